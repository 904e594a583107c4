#pragma once
// Named custom views of a sheet, each with its own selection, page breaks, page setup and
// auto-filter, bracketed by USERSVIEWBEGIN and USERSVIEWEND.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "sarvex/records/PageBreakList.h"
#include "sarvex/records/PageSetup.h"
#include "sarvex/records/SortAndFilter.h"
#include "sarvex/records/Window.h"

namespace sarvex {

class TCustomView : public TSarvexObject {
public:
  explicit TCustomView(std::unique_ptr<TUserSViewBeginRecord> viewRecord);

  std::unique_ptr<TCustomView> Clone(TSheetInfo* sheetInfo) const;
  // The view's identifier: the first 16 bytes of its USERSVIEWBEGIN record.
  TViewId Get_ViewId() const;
  // Selections are kept but never written to BIFF8: without a window no pane is written.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range) const;
  int64_t TotalSize(const TXlsCellRange* range) const;

  std::unique_ptr<TUserSViewBeginRecord> ViewRecord;
  std::unique_ptr<TSheetSelection> Selection;
  THPageBreakList HPageBreaks;
  TVPageBreakList VPageBreaks;
  std::unique_ptr<TPageSetup> PageSetup;
  std::unique_ptr<TAutoFilter> AutoFilter;
};

class TCustomViewList : public TSarvexObject {
public:
  // A view for the record; a later view with the same identifier is the one Find answers.
  TCustomView* Add(std::unique_ptr<TUserSViewBeginRecord> viewRecord);
  bool Find(const TViewId& id, TCustomView*& view) const;
  std::unique_ptr<TCustomViewList> Clone(TSheetInfo* sheetInfo) const;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range) const;
  int64_t TotalSize(const TXlsCellRange* range) const;

  std::vector<std::unique_ptr<TCustomView>> Views;

private:
  std::map<TViewId, TCustomView*> ByGuid;
};

} // namespace sarvex
