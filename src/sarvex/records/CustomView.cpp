/*
 * Keeps each custom view of a sheet as an object of its own and writes it back as one bracketed
 * block. Add builds a view from its opening record; the other parts start at their defaults for
 * the caller to fill. The list owns the views in Views, while ByGuid only points at them, so a
 * change to one needs a matching change to the other. Views are written in the order in which they
 * were added.
 */
#include "sarvex/records/CustomView.h"

#include <algorithm>

namespace sarvex {

TCustomView::TCustomView(std::unique_ptr<TUserSViewBeginRecord> viewRecord)
    : ViewRecord(std::move(viewRecord)),
      Selection(std::make_unique<TSheetSelection>()),
      PageSetup(std::make_unique<TPageSetup>()),
      AutoFilter(std::make_unique<TAutoFilter>()) {}

// Bytes missing from a short or absent record stay zero in the result.
TViewId TCustomView::Get_ViewId() const {
  TViewId id{};
  if (ViewRecord) std::copy_n(ViewRecord->Data.begin(), std::min<size_t>(16, ViewRecord->Data.size()), id.begin());
  return id;
}

std::unique_ptr<TCustomView> TCustomView::Clone(TSheetInfo* sheetInfo) const {
  auto record = TBaseRecord::Clone(ViewRecord.get(), sheetInfo);
  auto copy = std::make_unique<TCustomView>(
      std::unique_ptr<TUserSViewBeginRecord>(static_cast<TUserSViewBeginRecord*>(record.release())));
  copy->Selection = TSheetSelection::Clone(Selection.get());
  copy->HPageBreaks.CopyFrom(&HPageBreaks);
  copy->VPageBreaks.CopyFrom(&VPageBreaks);
  copy->PageSetup = PageSetup->Clone(sheetInfo);
  copy->AutoFilter = AutoFilter->Clone(sheetInfo);
  return copy;
}

void TCustomView::SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range) const {
  ViewRecord->SaveToStream(dataStream, saveData, 0);
  Selection->SaveToStream(dataStream, saveData, nullptr);
  HPageBreaks.SaveToStream(dataStream, saveData, range);
  VPageBreaks.SaveToStream(dataStream, saveData, range);
  PageSetup->SaveToStream(dataStream, saveData, Get_ViewId());
  AutoFilter->SaveToStream(dataStream, saveData);
  TUserSViewEndRecord::SaveRecord(dataStream);
}

// Selection has no term here because saving it without a window writes nothing. Any part that
// starts to write bytes in SaveToStream needs its term here too.
int64_t TCustomView::TotalSize(const TXlsCellRange* range) const {
  return ViewRecord->TotalSize() + HPageBreaks.TotalSize(range) +
         VPageBreaks.TotalSize(range) + PageSetup->TotalSize() +
         AutoFilter->TotalSize() + TUserSViewEndRecord::StandardSize;
}

TCustomView* TCustomViewList::Add(std::unique_ptr<TUserSViewBeginRecord> viewRecord) {
  Views.push_back(std::make_unique<TCustomView>(std::move(viewRecord)));
  TCustomView* view = Views.back().get();
  ByGuid[view->Get_ViewId()] = view;
  return view;
}

bool TCustomViewList::Find(const TViewId& id, TCustomView*& view) const {
  const auto it = ByGuid.find(id);
  view = it == ByGuid.end() ? nullptr : it->second;
  return view != nullptr;
}

std::unique_ptr<TCustomViewList> TCustomViewList::Clone(TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TCustomViewList>();
  for (const auto& v : Views) {
    copy->Views.push_back(v->Clone(sheetInfo));
    // The entry points at the cloned view, so lookups in the copy never reach into the source
    // list. Among duplicate identifiers the last view wins, as in Add.
    copy->ByGuid[copy->Views.back()->Get_ViewId()] = copy->Views.back().get();
  }
  return copy;
}

void TCustomViewList::SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range) const {
  for (const auto& v : Views) v->SaveToStream(dataStream, saveData, range);
}

int64_t TCustomViewList::TotalSize(const TXlsCellRange* range) const {
  int64_t total = 0;
  for (const auto& v : Views) total += v->TotalSize(range);
  return total;
}

} // namespace sarvex
