#pragma once
// The sheets of a workbook in sheet order; sheet i belongs to BOUNDSHEET entry i of the globals.
// The list owns its sheets.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/core/Guid.h"
#include "sarvex/workbook/Sheet.h"

namespace sarvex {

class TSheetList : public TSarvexObject {
public:
  // Appends the sheet and returns its position.
  int32_t Add(std::unique_ptr<TSheet> sheet);
  // Inserts the sheet before the position (0..count).
  void Insert(int32_t index, std::unique_ptr<TSheet> sheet);
  // Replaces (and frees) the sheet at the position.
  void Set_Item(int32_t index, std::unique_ptr<TSheet> sheet);
  void SetThis(int32_t index, std::unique_ptr<TSheet> sheet) { Set_Item(index, std::move(sheet)); }
  // Asked for on every cell a caller reads by sheet number, so answered here without a call.
  TSheet* Get_Item(int32_t index) const {
    if (index < 0 || index >= Get_Count()) CheckIndex(index, Get_Count());
    return FList[static_cast<size_t>(index)].get();
  }
  int32_t Get_Count() const { return static_cast<int32_t>(FList.size()); }
  // Moves sheet k to position places[k]; places holds each position of the list once.
  void Reorder(const std::vector<int32_t>& places);
  // Frees count sheets from the position on; repetitions past the end do nothing.
  void DeleteSheets(int32_t index, int32_t count);
  // Every sheet in order, each stored in saveData as the current sheet while it writes.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData);
  // The same, adding to starts the stream position where each sheet begins.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, std::vector<int64_t>& starts);
  void SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData);
  // Each sheet takes over what a Pocket Excel reader put in the sheet at its position.
  void MergeFromPxlSheets(TSheetList& other);
  // Range operations: the sheet at sheetInfo's InsSheet changes; every other sheet, with the
  // context's formula sheets set to its own position, follows the change.
  void InsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol, int32_t rowCount,
                          int32_t colCount, int32_t copyMode, TVevInsertMode insertMode, TSheetInfo& sheetInfo);
  void DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  // With updateOthers, the formulas of the other sheets that point into the range follow it.
  void MoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo, bool updateOthers);
  // The position of the first sheet with the id, -1 when none has it.
  int32_t FindSheetID(const TGuid& sheetGuid) const;
  // Every sheet's conditional formats are evaluated again when next asked for.
  void ConditionalFormatsNeedRecalc();

private:
  // Raises "Index out of bounds" outside 0..count-1.
  void CheckIndex(int32_t index, int32_t count) const;
  std::vector<std::unique_ptr<TSheet>> FList;
};

} // namespace sarvex
