#pragma once
// The in-memory workbook: the globals section and the sheet sections in order. It loads a whole
// XLS workbook stream, prepares the model for saving, computes the stream position of every
// sheet before anything is written, writes the BIFF8 stream, and carries out the operations that
// touch the globals and every sheet at once.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sarvex/core/CoreWorkbook.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

class ISheetTemplateLoader;
class TBaseXlsxRecordLoader;
class TWorkSheet;
class TProtection;
class TVirtualReader;
class TDeletedRanges;
class TUnsupportedFormulaList;
struct TAutofitOptions;

class TWorkbook : public TCoreWorkbook {
public:
  // New globals for the owner (the workbook API object, not owned) and no sheets.
  explicit TWorkbook(TExcelFile* owner);
  // Frees the sheets first, then the globals.
  ~TWorkbook() override;
  TWorkbook(const TWorkbook&) = delete;
  TWorkbook& operator=(const TWorkbook&) = delete;
  // Held by a recalculation for its whole run, whichever object over the model runs it.
  std::recursive_mutex RecalcLock;

  // Replaces the sheets by an empty list and the globals by new ones for the same owner.
  void NewFile();
  // The workbook API object the model answers to from now on (another one over the same model).
  void SetOwner(TExcelFile* owner);

  // Reads a whole BIFF8 workbook stream: the globals, then one sheet per BOUNDSHEET entry.
  // protection receives the password that opened an encrypted file; it may be null.
  void LoadFromStream(TBaseRecordLoader& recordLoader, TProtection* protection);
  // Reads a whole XLSX package through the loader; hasMacros tells whether the workbook part is
  // macro-enabled.
  void LoadFromXlsx(TBaseXlsxRecordLoader& loader, bool& hasMacros);
  // Writes the whole workbook; the sheet positions are computed from the sizes first.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData);
  // Writes the globals and the one sheet (or its range).
  void SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, int32_t sheetIndex,
                         const TXlsCellRange* cellRange);
  void SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData);
  // Takes what a Pocket Excel loader read into other, a workbook with as many sheets as this one.
  void MergeFromPxlWorkbook(TWorkbook& other);

  // Before every save: code names, empty rows, picture positions, sheet visibility.
  void PrepareToSave();
  // Pictures in the blip stores of the sheet and header/footer drawing groups: XLSX media
  // numbers outside the stores start above them.
  int32_t FullDrawingCount() const;
  // Recalculates every sheet for the workbook API object, which holds the list of unsupported
  // formulas meanwhile. There is no calculation engine: the results stay as read; a verifying
  // run (with a list) evaluates what needs no engine (a constant, one reference) and lists every
  // other formula as needing "formula calculation".
  void Recalc(TExcelFile& workbook, TUnsupportedFormulaList* unsupported);
  // Fits the rows of every worksheet to their cells (CellListAutofit.cpp).
  void RecalcRowHeights(TExcelFile& workbook, bool forced, bool keepAutofit, const TAutofitOptions& options);
  // Stores in each BOUNDSHEET the stream position of its sheet: the globals' size with the
  // FILEPASS record of an enciphered stream, then each sheet's size in turn. The globals must
  // list as many sheets as there are.
  void FixBoundSheetsOffset(TEncryptionData* encryption, bool sstFlag, int64_t filePassSize = 0);

  // ---- sheets
  int32_t Get_SheetCount() const { return Sheets->Get_Count(); }
  bool IsWorkSheet(int32_t index) const;
  // Sheet index as a worksheet; a runtime cast error for another kind.
  TWorkSheet& WorkSheets(int32_t index) const;
  TSheetType SheetType(int32_t index) const;
  // The index of the sheet name, case-insensitive.
  bool FindSheet(std::u16string_view name, int32_t& index) const;
  int32_t Get_ActiveSheet() const { return Globals->Get_ActiveSheet(); }
  // Deselects every sheet, shows the first tab, makes the sheet active and selects it.
  void Set_ActiveSheet(int32_t value);
  bool Get_IsXltTemplate() const { return Globals->HasTemplate; }
  void Set_IsXltTemplate(bool value) { Globals->HasTemplate = value; }
  bool Get_R1C1() const;
  void Set_R1C1(bool value);

  // Count new sheets before beforeSheet: empty worksheets for copyFrom -1, else copies of sheet
  // copyFrom of sourceWorkbook (this workbook when null).
  void InsertSheets(int32_t copyFrom, int32_t beforeSheet, int32_t sheetCount, TWorkbook* sourceWorkbook = nullptr);
  // Replaces sheet destIndex by a sheet holding the settings (not the cells) of sheet sourceIndex
  // of source, which may be another workbook.
  void CopySheetMisc(TWorkbook& source, int32_t sourceIndex, int32_t destIndex);
  // The names that go with sheet sourceIndex of source, copied for its copy at destIndex.
  void CopySheetNames(TWorkbook& source, int32_t sourceIndex, int32_t destIndex);
  // Removes count sheets from sheetIndex on; the whole request is checked before anything is
  // removed, so the globals and the sheets stay in step.
  void DeleteSheets(int32_t sheetIndex, int32_t sheetCount);

  // ---- range operations: each checks its arguments before anything changes
  // Inserts rowCount copies of the source rows at destRow (or colCount copies of its columns at
  // destCol) on the sheet, copying with copyMode; the other sheets' formulas follow.
  void InsertAndCopyRange(int32_t sheetIndex, const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol,
                          int32_t rowCount, int32_t colCount, TVevInsertMode insertMode, int32_t copyMode = 0);
  // RepeatDown and RepeatRight clear the range (its formats too with clearFormats); the other
  // modes delete it, pulling the cells below up (whole rows, shift down) or those to the right
  // left.
  void DeleteRange(int32_t sheetIndex, const TXlsCellRange& range, TVevInsertMode mode, bool clearFormats = true);
  // With updateOthers the formulas of the other sheets that point into the range follow it.
  void MoveRange(int32_t sheetIndex, const TXlsCellRange& range, int32_t newRow, int32_t newCol,
                 bool updateOthers = false);

  // Refuses a range operation on the sheet while it holds a member that does not follow cells
  // that are inserted, deleted or moved, naming each such member.
  void CheckMembersFollow(int32_t sheetIndex) const;

  // ---- defined names in use
  // Marks in deletedRanges the names that formulas use: the formulas of the cells and names of
  // every sheet outside firstSheet .. firstSheet + count - 1 (count 0: none removed), and the
  // names those names use. While members kept as read may use names, every name counts as used.
  void FindUnreferencedRanges(int32_t firstSheet, int32_t count, TDeletedRanges& deletedRanges);
  // Renumbers the name tokens of every formula once names were removed.
  void UpdateDeletedRanges(int32_t firstSheet, int32_t count, TDeletedRanges& deletedRanges);

  // Once an XLS workbook is read and its references are complete: a formula that names an
  // external reference the workbook does not list refuses the file, naming its sheet and cell
  // or data validation. With recover, each such formula cell keeps its cached value in its place
  // (the cells of an array formula too) and such a validation is left out, with a trace entry
  // naming the file.
  void CheckFormulaReferences(bool recover, const std::u16string& fileName);

  // Every sheet drops its empty row records.
  void FixRows();
  // Whether a program that opens the saved workbook must calculate its formulas again: a formula
  // holds no result (typed through the workbook object, or copied), or the workbook object says
  // that cells changed after the results were calculated.
  bool FormulasNeedCalculation() const;

  // Virtual mode, before each sheet: false when the reader reads no further sheet (the rest are
  // added empty); otherwise next becomes the 0-based sheet it names, sheets skipped on the way
  // are added empty, and a sheet already read raises XlsErr 88. Without a reader: true, next the
  // number of sheets loaded.
  bool MoveToNextSheet(TVirtualReader* virtualReader, int32_t& next);
  // Appends empty worksheets until the workbook holds count sheets.
  void AddEmptySheets(int32_t count);

  std::unique_ptr<TWorkbookGlobals> Globals;
  std::unique_ptr<TSheetList> Sheets;
  bool GlobalsLoaded = false;
  // Members of an XLSX source that were met but not read (their readers come later): a save
  // would lose them.
  std::vector<TMemberUse> UnreadMembers;
  // Reads the empty sheets that insertion adds from the built-in empty workbook of the workbook's
  // version; not owned. Without one they are built from their required records alone.
  const ISheetTemplateLoader* SheetTemplates = nullptr;

private:
  void LoadBinWorkbook(TBaseRecordLoader& recordLoader);
  // Moves the sheets read in stream order, whose substreams started at sheetStarts, to the places of
  // the BOUNDSHEETs that point at them.
  void PlaceSheetsAtTheirOffsets(const std::vector<int64_t>& sheetStarts);
  // The parts of a package in their fixed order: theme, workbook, properties and kept parts,
  // external links, names, styles, connections, shared strings, sheets, macros.
  void LoadXlsxWorkbook(TBaseXlsxRecordLoader& loader, bool& hasMacros);
  // Around the reading of a package: the globals count as not loaded until EndLoading has
  // dropped the shared strings' lookup data and fixed the rows.
  void InitLoading();
  void EndLoading();
  void CheckSheetIndex(int32_t index) const;
  void FixCodeNames();
  void FixSheets();
  void FixSheetVisible();
  // After the pivot tables have marked the caches they use: drops the others.
  void FixPivotTables();
  // A new worksheet with its required records.
  std::unique_ptr<TSheet> NewWorkSheet();

  TExcelFile* FOwner;
};

} // namespace sarvex
