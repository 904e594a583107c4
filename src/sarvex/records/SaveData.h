#pragma once
// The state that one save pass hands to every record writer.
#include <cstdint>
#include <vector>

#include "sarvex/records/RecordGlobals.h"

namespace sarvex {

class TExcelFile;
class TSheet;
class TBorderList;
class TWorkbookGlobals;

// Records left out of a repeatable save.
namespace TExcludedRecords {
// The last writer's user name (WRITEACCESS).
inline constexpr uint8_t WriteAccess = 0x01;
// The workbook window records (WINDOW1).
inline constexpr uint8_t WindowSettings = 0x04;
inline constexpr uint8_t BOF = 0x08;
// The cell selections of every sheet (SELECTION).
inline constexpr uint8_t CellSelections = 0x02;
} // namespace TExcludedRecords

struct TSaveData {
  // Defined with the workbook globals, which they see as the record globals.
  TSaveData(uint8_t errorActions, TExcelFile* workbook, TBorderList* borders, TWorkbookGlobals* globals,
            int32_t biffVersion);
  TSaveData(uint8_t errorActions, TExcelFile* workbook, TBorderList* borders, TWorkbookGlobals* globals,
            int32_t biffVersion, bool sstFlag, uint8_t excludedRecords);

  bool Get_ThrowExceptionOnTooManyPageBreaks() const { return (ErrorActions & 1) != 0; }
  // The BIFF8 XF index a cell, row or column with this cell format writes.
  int32_t GetBiff8FromCellXF(int32_t cellXF) const;

  uint8_t ErrorActions = 0;
  TExcelFile* Workbook = nullptr;
  TSheet* CurrentSheet = nullptr;
  TBorderList* Borders = nullptr;
  TWorkbookGlobals* Globals = nullptr;
  // The same globals as the record writers read them.
  const IRecordGlobals* RecordGlobals = nullptr;
  bool SstFlag = false;
  uint8_t ExcludedRecords = 0;
  // 1 selects the older application stamp of BOF records.
  int32_t BiffVersion = 0;
  int32_t Counter1 = 0;
  int32_t Counter2 = 0;
  bool Flag = false;
  // The BIFF8 position of each style format, as the XF table was written.
  std::vector<int32_t> Offsets;
  // The first element is added to every cell format index written.
  std::vector<int32_t> XFOffsets = std::vector<int32_t>(1, 0);
  // With CollectSheetOffsets, the BOUNDSHEET records add where their sheet offset lies in the
  // stream, to be filled in once the sheets are written.
  bool CollectSheetOffsets = false;
  std::vector<int64_t> SheetOffsetPositions;
  // While a list box's OBJ record is written: its height on the sheet in twips, from which it
  // stores how many lines it shows.
  bool HasObjectHeight = false;
  int32_t ObjectHeight = 0;
};

} // namespace sarvex
