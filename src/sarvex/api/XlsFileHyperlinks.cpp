// The hyperlinks of the active sheet through the workbook object. A hyperlink always covers
// whole merged areas.
#include <algorithm>
#include <vector>

#include "sarvex/api/XlsFile.h"
#include "sarvex/core/VevParam.h"
#include "sarvex/records/Biff8Utils.h"
#include "sarvex/workbook/HLinkList.h"
#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

namespace sarvex {

namespace {
// A 1-based range with its corners in order, as a 0-based range widened to the merged areas at
// its two corners.
TXlsCellRange Widened(const TSheet& sheet, const TXlsCellRange& range) {
  // Top 5, Left 3, Bottom 2, Right 1 becomes rows 1 to 4 and columns 0 to 2.
  const TXlsCellRange r(std::min(range.Top, range.Bottom) - 1, std::min(range.Left, range.Right) - 1,
                        std::max(range.Top, range.Bottom) - 1, std::max(range.Left, range.Right) - 1);
  TXlsCellRange result = sheet.CellMergedBounds(r.Top, r.Left);
  // For a single cell both corners are the same, and the first lookup is enough.
  if (r.Top != r.Bottom || r.Left != r.Right) {
    const TXlsCellRange last = sheet.CellMergedBounds(r.Bottom, r.Right);
    // Takes the smallest range holding both areas. For A1:B2 with B2 merged into B2:D3, the
    // corners give (0,0) to (0,0) and (1,1) to (2,3), so the link covers A1:D3.
    result = TXlsCellRange(std::min(result.Top, last.Top), std::min(result.Left, last.Left),
                           std::max(result.Bottom, last.Bottom), std::max(result.Right, last.Right));
  }
  return result;
}
} // namespace

int32_t TXlsFile::Get_HyperLinkCount() { return Sheet(FActiveSheet).Hyperlinks->Get_Count(); }

std::unique_ptr<THyperLink> TXlsFile::GetHyperLink(int32_t hyperLinkIndex) {
  THLinkList& links = *Sheet(FActiveSheet).Hyperlinks;
  CheckRange(hyperLinkIndex, 1, links.Get_Count(), TVevParam::HyperLinkIndex);
  // The caller gets an object of its own; changes to it reach the sheet only through SetHyperLink.
  return std::make_unique<THyperLink>(links.Get_Item(hyperLinkIndex - 1)->GetProperties());
}

void TXlsFile::SetHyperLink(int32_t hyperLinkIndex, const THyperLink& value) {
  THLinkList& links = *Sheet(FActiveSheet).Hyperlinks;
  CheckRange(hyperLinkIndex, 1, links.Get_Count(), TVevParam::HyperLinkIndex);
  // Goes to the properties of the existing record; its cells are changed separately, by
  // SetHyperLinkCellRange.
  links.Get_Item(hyperLinkIndex - 1)->SetProperties(value);
}

TXlsCellRange TXlsFile::GetHyperLinkCellRange(int32_t hyperLinkIndex) {
  THLinkList& links = *Sheet(FActiveSheet).Hyperlinks;
  CheckRange(hyperLinkIndex, 1, links.Get_Count(), TVevParam::HyperLinkIndex);
  // Records hold 0-based cells, so the range is raised by one for the caller.
  return links.Get_Item(hyperLinkIndex - 1)->GetCellRange().Inc();
}

void TXlsFile::SetHyperLinkCellRange(int32_t hyperLinkIndex, const TXlsCellRange& cellRange) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckRange(hyperLinkIndex, 1, sheet.Hyperlinks->Get_Count(), TVevParam::HyperLinkIndex);
  // Both corners are checked before widening, because Widened looks up merged areas at them. They
  // may come in either order, since each is checked by itself.
  CheckRowAndCol(cellRange.Top, cellRange.Left);
  CheckRowAndCol(cellRange.Bottom, cellRange.Right);
  sheet.Hyperlinks->SetCellRange(hyperLinkIndex - 1, Widened(sheet, cellRange));
}

void TXlsFile::AddHyperLink(const TXlsCellRange& cellRange, const THyperLink& value) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckRowAndCol(cellRange.Top, cellRange.Left);
  CheckRowAndCol(cellRange.Bottom, cellRange.Right);
  // The record is created with its cells already 0-based and widened, so it obeys the same rule as
  // one moved by SetHyperLinkCellRange.
  sheet.Hyperlinks->Add(THLinkRecord::CreateNew(Widened(sheet, cellRange), value));
}

void TXlsFile::DeleteHyperLink(int32_t hyperLinkIndex) {
  THLinkList& links = *Sheet(FActiveSheet).Hyperlinks;
  CheckRange(hyperLinkIndex, 1, links.Get_Count(), TVevParam::HyperLinkIndex);
  links.Delete(hyperLinkIndex - 1);
}

void TXlsFile::LoopHyperLinks(const TXlsCellRange& range, const TLoopHyperLinksAction& action) {
  THLinkList& links = *Sheet(FActiveSheet).Hyperlinks;
  // Only the order and the base are changed here; the range is not widened to merged areas as it
  // is when a link is stored.
  const TXlsCellRange r(std::min(range.Top, range.Bottom) - 1, std::min(range.Left, range.Right) - 1,
                        std::max(range.Top, range.Bottom) - 1, std::max(range.Left, range.Right) - 1);
  // The links met are gathered first, so the action may change the list.
  std::vector<std::pair<TXlsCellRange, THyperLink>> found;
  links.Loop(r, true, [&found](THLinkRecord& link) {
    // Cells and properties are copied out of the record, so nothing in the list is referred to
    // once the loop ends.
    found.emplace_back(link.GetCellRange().Inc(), link.GetProperties());
  });
  // The action sees the links as they were when gathered: one that it deletes or changes on the
  // way is still passed on in its earlier state.
  for (const auto& [cells, link] : found) action(cells, link);
}

// Checks all sheets before an XLS save. Links reaching past the grid are counted per sheet and
// refused together at the end, while a link too long for a record raises at once from the length
// calculation.
void TXlsFile::RefuseHyperlinksOutsideXls(bool outsideToo) const {
  std::vector<TMemberUse> uses;
  for (int32_t i = 0; i < FWorkbook->Sheets->Get_Count(); ++i) {
    const THLinkList* links = FWorkbook->Sheets->Get_Item(i)->Hyperlinks.get();
    int32_t outside = 0;
    // A sheet without a link list skips the loop and counts 0.
    for (int32_t k = 0; links && k < links->Get_Count(); ++k) {
      const THLinkRecord& link = *links->Get_Item(k);
      // The end of the link decides here and its start decides below, so a link that begins inside
      // the grid and ends outside is both counted and measured.
      if (link.LastRow > Biff8Utils::MaxRow || link.LastCol > Biff8Utils::MaxCol) ++outside;
      // Raises for a link longer than a record holds, naming its text; a link that starts past
      // the grid is not written.
      if (link.FirstRow <= Biff8Utils::MaxRow && link.FirstCol <= Biff8Utils::MaxCol) link.CalcBiff8Len();
    }
    // Without outsideToo nothing is gathered, so RefuseAny gets an empty list and only the length
    // check can stop the save.
    if (outsideToo) TMemberGuard::Add(uses, u"hyperlinks", i, outside);
  }
  TMemberGuard::RefuseAny(*FWorkbook, uses, u"beyond the last row or column of an XLS sheet");
}

} // namespace sarvex
