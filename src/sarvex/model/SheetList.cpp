/*
 * Keeps the sheets in order in one vector that owns them, and passes saving and merging on to the
 * sheets in that order. Positions start at zero. Reading, replacing and inserting throw on a bad
 * index through CheckIndex, while DeleteSheets ignores whatever lies outside the list.
 */
#include "sarvex/model/SheetList.h"

#include "sarvex/core/SarvexException.h"
#include "sarvex/model/SaveData.h"

namespace sarvex {

void TSheetList::CheckIndex(int32_t index, int32_t count) const {
  if (index < 0 || index >= count) throw EArgumentOutOfRangeException(u"Index out of bounds");
}

int32_t TSheetList::Add(std::unique_ptr<TSheet> sheet) {
  FList.push_back(std::move(sheet));
  return Get_Count() - 1;
}

void TSheetList::Insert(int32_t index, std::unique_ptr<TSheet> sheet) {
  // The limit is one above the count, so an index equal to the count appends.
  CheckIndex(index, Get_Count() + 1);
  FList.insert(FList.begin() + index, std::move(sheet));
}

void TSheetList::Set_Item(int32_t index, std::unique_ptr<TSheet> sheet) {
  CheckIndex(index, Get_Count());
  FList[static_cast<size_t>(index)] = std::move(sheet);
}

TSheet* TSheetList::Get_Item(int32_t index) const {
  CheckIndex(index, Get_Count());
  return FList[static_cast<size_t>(index)].get();
}

void TSheetList::DeleteSheets(int32_t index, int32_t count) {
  if (index < 0) return;
  // The next sheet slides into index after each erase, so index stays put; with 3 sheets, index 1
  // and count 5 remove two.
  for (int32_t i = 0; i < count && index < Get_Count(); ++i) FList.erase(FList.begin() + index);
}

void TSheetList::SaveToStream(IDataStream& dataStream, TSaveData& saveData) {
  for (const auto& sheet : FList) {
    // Must be set before the sheet writes itself, since saveData is shared by the whole loop.
    saveData.CurrentSheet = sheet.get();
    sheet->SaveToStream(dataStream, saveData);
  }
}

void TSheetList::SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) {
  for (const auto& sheet : FList) sheet->SaveToPxl(pxlStream, saveData);
}

void TSheetList::MergeFromPxlSheets(TSheetList& other) {
  // Sheets pair up by position; the surplus of the longer list is left out.
  for (int32_t i = 0; i < Get_Count() && i < other.Get_Count(); ++i) Get_Item(i)->MergeFromPxlSheet(*other.Get_Item(i));
}

int32_t TSheetList::FindSheetID(const TGuid& sheetGuid) const {
  for (int32_t i = 0; i < Get_Count(); ++i)
    if (SameGuid(FList[static_cast<size_t>(i)]->SheetGuid, sheetGuid)) return i;
  return -1;
}

} // namespace sarvex
