/*
 * Holds the workbook's sheets in order and spreads a range change on one of them to the rest. An
 * insert or delete first changes the sheet at InsSheet and then lets the other sheets adjust; a
 * move does the second part only when asked. The caller's TSheetInfo is pointed at each of those
 * sheets in turn. Saving to a data stream follows list order and sets the current sheet before
 * each one writes.
 */
#include "sarvex/workbook/SheetList.h"

#include "sarvex/core/SarvexException.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/SheetInfo.h"

namespace sarvex {

void TSheetList::CheckIndex(int32_t index, int32_t count) const {
  if (index < 0 || index >= count) throw EArgumentOutOfRangeException(u"Index out of bounds");
}

int32_t TSheetList::Add(std::unique_ptr<TSheet> sheet) {
  FList.push_back(std::move(sheet));
  return Get_Count() - 1;
}

void TSheetList::Insert(int32_t index, std::unique_ptr<TSheet> sheet) {
  // One more than the count is allowed so that a sheet can go at the end: with 3 sheets, index 3
  // appends and index 4 throws.
  CheckIndex(index, Get_Count() + 1);
  FList.insert(FList.begin() + index, std::move(sheet));
}

void TSheetList::Reorder(const std::vector<int32_t>& places) {
  if (places.size() != FList.size()) XlsMessages::ThrowException(XlsErr::ErrInternal);
  std::vector<std::unique_ptr<TSheet>> moved(FList.size());
  for (size_t k = 0; k < places.size(); ++k) {
    const int32_t place = places[k];
    // A slot that is already filled means a place was given twice. As the sizes match, refusing
    // repeats and places out of range also ensures that no slot is left empty.
    if (place < 0 || place >= Get_Count() || moved[static_cast<size_t>(place)])
      XlsMessages::ThrowException(XlsErr::ErrInternal);
    // With places {2, 0, 1}, sheet 0 goes to position 2, sheet 1 to position 0 and sheet 2 to
    // position 1.
    moved[static_cast<size_t>(place)] = std::move(FList[k]);
  }
  FList = std::move(moved);
}

void TSheetList::Set_Item(int32_t index, std::unique_ptr<TSheet> sheet) {
  CheckIndex(index, Get_Count());
  FList[static_cast<size_t>(index)] = std::move(sheet);
}

void TSheetList::DeleteSheets(int32_t index, int32_t count) {
  if (index < 0) return;
  // Each erase moves the later sheets down, so the same index is erased again. With 4 sheets,
  // index 3 and count 5, one sheet is freed and the loop stops.
  for (int32_t i = 0; i < count && index < Get_Count(); ++i) FList.erase(FList.begin() + index);
}

namespace {
// Runs each on every sheet but the changed one, with the formula sheets pointed at that sheet,
// and puts the context back afterwards.
template <class F>
void ForOtherSheets(const std::vector<std::unique_ptr<TSheet>>& sheets, TSheetInfo& sheetInfo, F&& each) {
  const int32_t source = sheetInfo.SourceFormulaSheet, dest = sheetInfo.DestFormulaSheet;
  for (int32_t i = 0; i < static_cast<int32_t>(sheets.size()); ++i) {
    if (i == sheetInfo.InsSheet) continue;
    // The context is changed in place because the callbacks pass this same object on to the sheet,
    // which reads its own position from it.
    sheetInfo.SourceFormulaSheet = i;
    sheetInfo.DestFormulaSheet = i;
    each(*sheets[static_cast<size_t>(i)]);
  }
  sheetInfo.SourceFormulaSheet = source;
  sheetInfo.DestFormulaSheet = dest;
}
} // namespace

void TSheetList::InsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol,
                                    int32_t rowCount, int32_t colCount, int32_t copyMode, TVevInsertMode insertMode,
                                    TSheetInfo& sheetInfo) {
  CheckIndex(sheetInfo.InsSheet, Get_Count());
  Get_Item(sheetInfo.InsSheet)
      ->InsertAndCopyRange(sourceRange, destRow, destCol, rowCount, colCount, copyMode, insertMode, sheetInfo);
  // The other sheets are told about the range where cells were opened at the destination, not
  // about the source range the cells were copied from.
  const TXlsCellRange opened = sourceRange.OffsetForIns(destRow, destCol, insertMode);
  ForOtherSheets(FList, sheetInfo, [&](TSheet& sheet) { sheet.ArrangeInsertRange(opened, rowCount, colCount, sheetInfo); });
}

void TSheetList::DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo) {
  CheckIndex(sheetInfo.InsSheet, Get_Count());
  Get_Item(sheetInfo.InsSheet)->DeleteRange(range, rowCount, colCount, sheetInfo);
  // A deletion is passed on as an insertion with negative counts: removing 2 rows arrives as -2.
  ForOtherSheets(FList, sheetInfo, [&](TSheet& sheet) { sheet.ArrangeInsertRange(range, -rowCount, -colCount, sheetInfo); });
}

void TSheetList::MoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo,
                           bool updateOthers) {
  CheckIndex(sheetInfo.InsSheet, Get_Count());
  Get_Item(sheetInfo.InsSheet)->MoveRange(range, newRow, newCol, sheetInfo);
  if (updateOthers)
    ForOtherSheets(FList, sheetInfo, [&](TSheet& sheet) { sheet.ArrangeMoveRange(range, newRow, newCol, sheetInfo); });
}

void TSheetList::SaveToStream(IDataStream& dataStream, TSaveData& saveData) {
  for (const auto& sheet : FList) {
    saveData.CurrentSheet = sheet.get();
    sheet->SaveToStream(dataStream, saveData);
  }
}

void TSheetList::SaveToStream(IDataStream& dataStream, TSaveData& saveData, std::vector<int64_t>& starts) {
  for (const auto& sheet : FList) {
    // The position is taken before the sheet writes, so starts gains one entry per sheet, in list
    // order, after whatever it already held.
    starts.push_back(dataStream.Position());
    saveData.CurrentSheet = sheet.get();
    sheet->SaveToStream(dataStream, saveData);
  }
}

void TSheetList::SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) {
  for (const auto& sheet : FList) sheet->SaveToPxl(pxlStream, saveData);
}

void TSheetList::MergeFromPxlSheets(TSheetList& other) {
  // Sheets are paired by position and the shorter list sets the end, so extra sheets on either
  // side are left as they are.
  for (int32_t i = 0; i < Get_Count() && i < other.Get_Count(); ++i) Get_Item(i)->MergeFromPxlSheet(*other.Get_Item(i));
}

int32_t TSheetList::FindSheetID(const TGuid& sheetGuid) const {
  for (int32_t i = 0; i < Get_Count(); ++i)
    if (SameGuid(FList[static_cast<size_t>(i)]->SheetGuid, sheetGuid)) return i;
  return -1;
}

void TSheetList::ConditionalFormatsNeedRecalc() {
  for (const std::unique_ptr<TSheet>& sheet : FList)
    if (sheet) sheet->InvalidateConditionalFormatsRecalc();
}

} // namespace sarvex
