#pragma once
// Virtual-mode reading: a workbook is read without keeping its cells. Each cell a loader
// produces goes to the workbook's cell-read event with its sheet, row, column, value and format
// and is then dropped. The handler can stop the current sheet, stop the whole read, or name the
// sheet to read next. Each cell is held back until the next one arrives, so that its event can
// already say which sheet follows it.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "sarvex/core/VirtualCellReadEventArgs.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/workbook/Cell.h"
#include "sarvex/workbook/CellList.h"

namespace sarvex {

class TExcelFile;
class TWorkbook;
class TFormulaRecord;

// The member cells of the array formulas of the sheet being read (XLSX files store the owning
// formula once, in the top-left cell), each answered with the formula that owns its array.
// Ranges are kept as given, so a huge array costs no more than a small one. Owns nothing.
class T2dCellList {
public:
  // Every cell of range but its top-left one (the owner's own cell) belongs to formula; a cell
  // that an array added before already holds refuses the file.
  void Add(const TXlsCellRange& range, TFormulaRecord* formula);
  // The owning formula of a member cell (0-based), or null.
  TFormulaRecord* Get(int32_t row, int32_t col) const;
  void ClearSheet() { FArrays.clear(); }

private:
  struct TArray {
    TXlsCellRange Range;
    TFormulaRecord* Formula;
    bool Holds(int32_t row, int32_t col) const {
      return Range.Contains(row, col) && !(row == Range.Top && col == Range.Left);
    }
  };
  std::vector<TArray> FArrays;
};

// Answers the questions cell records ask of their sheet while a sheet is read in virtual mode.
class TVirtualCellList : public ICellList {
public:
  TVirtualCellList(TExcelFile* workbook, TWorkbook* workbookModel);
  ~TVirtualCellList() override;
  TVirtualCellList(const TVirtualCellList&) = delete;
  TVirtualCellList& operator=(const TVirtualCellList&) = delete;

  TWorkbookGlobals* Get_Globals() const override;
  // The ARRAY or TABLE record of a formula kept at the cell (0-based); false and null when none.
  bool FoundArrayFormula(int32_t row, int32_t col, TArrayRecord*& arrayRecord) const override;
  bool FoundTableFormula(int32_t row, int32_t col, TTableRecord*& tableRecord) const override;
  // Keeps the formula that owns an array (the list frees it) or a table (the list only points
  // at it; an owner of a table is kept as an array owner too). A second formula at the same
  // cell refuses the file.
  void AddArray(int32_t row, int32_t col, std::unique_ptr<TFormulaRecord> formula);
  void AddTable(int32_t row, int32_t col, TFormulaRecord* formula);
  // Whether a formula kept for its array or table members sits at the cell (0-based).
  bool HasRecord(int32_t row, int32_t col) const;
  // Forgets (and frees) the formulas kept for the current sheet.
  void ClearSheet();

private:
  static uint64_t Key(int32_t row, int32_t col) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32) | static_cast<uint32_t>(col);
  }
  TWorkbook* FWorkbookModel;
  std::unordered_map<uint64_t, std::unique_ptr<TFormulaRecord>> FArrays;
  std::unordered_map<uint64_t, TFormulaRecord*> FTables; // not owned
};

// The event protocol of one virtual-mode read.
class TVirtualReader {
public:
  // workbook raises the events and names the sheets; workbookModel answers for the globals.
  // Neither is owned.
  TVirtualReader(TExcelFile* workbook, TWorkbook* workbookModel);
  ~TVirtualReader();
  TVirtualReader(const TVirtualReader&) = delete;
  TVirtualReader& operator=(const TVirtualReader&) = delete;

  // Raises the start event: its handler picks the first sheet to read, or none.
  void StartReading();
  // The current sheet (or the whole read) is to end.
  bool Get_StopReading() const { return FStopAll || FStopSheet; }
  // Hands over one loaded cell: sheet and row 1-based. The reader owns the cell from here on,
  // unless reporting the held-back cell fails first (the caller then still owns it).
  void Read(int32_t sheet, int32_t row, TCell cell);
  // Reports the held-back cell, if any; nextSheet is the 0-based index of the sheet of the next
  // cell, or of the sheet after the last one read.
  void Flush(int32_t nextSheet);
  // Forgets the formulas kept for the sheet; called when the loader moves to another sheet.
  void ClearSheet();
  // Whether the held-back cell's record is dropped once reported: everything but a formula that
  // the reader keeps for its array or table members.
  bool NeedsFreeing() const { return FHasPending && NeedsFreeing(FPendingCell, FPendingRow); }
  void EnsureSheetNames();

  // Read by the workbook's loading loop before each sheet.
  bool Get_StopAll() const { return FStopAll; }
  const std::u16string& Get_NextSheet() const { return FNextSheet; }
  // The loading loop moved to the next sheet to read.
  void ClearStopSheet() { FStopSheet = false; }

  TVirtualCellList& CellList() const { return *FVirtualCellList; }
  // Registers the member cells of an XLSX array formula with the formula that owns them.
  void AddArray(const TXlsCellRange& range, TFormulaRecord* formula) { FArrayMembers.Add(range, formula); }
  // A new formula for a member cell (0-based) of an XLSX array: the owner's tokens, options and
  // bx flag with an empty result; null when the cell is no member.
  std::unique_ptr<TFormulaRecord> GetArray(int32_t row, int32_t col) const;
  // The formula held back at the 0-based cell, which the records after a FORMULA (STRING,
  // SHRFMLA) complete; null when the held-back cell is another.
  TFormulaRecord* PendingFormula(int32_t row, int32_t col) const;

private:
  // The same for any cell; row 1-based.
  bool NeedsFreeing(const TCell& cell, int32_t row) const;

  int32_t FPendingSheet = 0;
  int32_t FPendingRow = 0;
  TCell FPendingCell;
  bool FHasPending = false;
  TSheetNames FSheetNames;
  TExcelFile* FWorkbook;
  std::unique_ptr<TVirtualCellReadEventArgs> FEventArgs;
  bool FStopAll = false;
  bool FStopSheet = false;
  std::u16string FNextSheet;
  T2dCellList FArrayMembers;
  std::unique_ptr<TVirtualCellList> FVirtualCellList;
};

} // namespace sarvex
