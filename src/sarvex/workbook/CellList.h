#pragma once
// The cell store of one sheet: its rows, each with its ROW record and its cells sorted by
// column. Values set through the workbook API and cells loaded from files land here, and the
// BIFF8 writer takes the sheet's cell table (DIMENSIONS, then ROW records and cells in blocks
// of 32 rows) from here.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

#include "runtime/LargeBlock.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/core/CellValue.h"
#include "sarvex/core/SheetView.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/formula/IFormulaCellList.h"
#include "sarvex/workbook/AutofitCalc.h"
#include "sarvex/workbook/MultipleValueRecord.h"
#include "sarvex/workbook/RowRecord.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

class TColInfoList;
class TSheetGlobals;
class TGutsRecord;
class TCalcState;
class TExcelFile;
class TSheet;
class TMiscRecordList;
class TNoteList;
class TVirtualReader;

class TArrayRecord;
class TTableRecord;
class TFormulaCache;
class TFormulaRecord;
class TParsedTokenList;

// What cell records reach of their sheet while producing values. Formula text reads the same
// through IFormulaCellList: the array formulas and what-if tables of the sheet and the globals.
class ICellList : public IFormulaCellList {
public:
  // The ARRAY or TABLE record of the formula at a 0-based cell; false (and null) when there is
  // none, also for a cell outside the sheet. They never raise.
  virtual bool FoundArrayFormula(int32_t row, int32_t col, TArrayRecord*& arrayRecord) const = 0;
  virtual bool FoundTableFormula(int32_t row, int32_t col, TTableRecord*& tableRecord) const = 0;
  virtual TWorkbookGlobals* Get_Globals() const = 0;

  const TParsedTokenList* ArrayFormula(int32_t row, int32_t col) const override;
  std::optional<TTableFormulaInputs> TableFormula(int32_t row, int32_t col) const override;
  IFormulaGlobals* Get_FormulaGlobals() const override { return Get_Globals(); }
};

class TCellList : public TBaseRowColList, public ICellList {
public:
  static constexpr int32_t DimensionsSize = 18;

  // colInfo and sheetGlobals may be null (the temporary store of a chart).
  TCellList(TWorkbookGlobals* globals, TColInfoList* colInfo, TSheetGlobals* sheetGlobals);
  ~TCellList() override;

  TRowListPtr CreateRecord(int32_t capacity) const override;
  void Clear() override;
  // Clears the store when the string table goes with it (the workbook is released): text cells
  // leave their strings' reference counts as they are, which the table does not read again.
  void ReleaseBeside(const TSSTEntryAreas& strings);

  TWorkbookGlobals* Get_Globals() const override { return FGlobals; }
  TExcelFile* Workbook() const { return FGlobals ? FGlobals->Workbook : nullptr; }
  bool Dates1904() const { return FGlobals && FGlobals->Dates1904; }

  // The row list of a row below Count (null when the row holds nothing); raises "Index out of
  // bounds" from Count on.
  TCellAndRowRecordList* Cells(int32_t row) const { return static_cast<TCellAndRowRecordList*>(Get_Item(row)); }
  bool HasRow(int32_t row) const;
  // One past the highest column holding a cell.
  int32_t Get_ColCount() const;

  // Values and formats; an xf below 0 keeps the format of an existing cell, and a new cell takes
  // the row's format, else the column's, else 0. A formula value is parsed from its text as seen
  // from its cell; a text that does not parse raises and leaves the cell as it was.
  // The workbook API's entry for every value: an array formula or what-if table text fills its
  // rectangle (from the top-left cell; other cells of the span only take the format).
  void SetValueWithArrays(int32_t row, int32_t col, const TCellValue& value, int32_t xf);
  void SetValue(int32_t row, int32_t col, const TCellValue& value, int32_t xf);
  void SetValue(int32_t row, int32_t col, double number, int32_t xf);
  void SetValue(int32_t row, int32_t col, const std::u16string& text, int32_t xf);
  void SetValue(int32_t row, int32_t col, const TRichString& text, int32_t xf);
  // A number or a text at a position the caller checked against the grid (0-based), without a
  // TCellValue; the workbook API checks its 1-based positions itself.
  void SetNumberChecked(int32_t row, int32_t col, double number, int32_t xf);
  void SetTextChecked(int32_t row, int32_t col, const TRichString& text, int32_t xf);
  void SetFormat(int32_t row, int32_t col, int32_t xf);
  // index is the cell's position in its row, or -1 to look the column up.
  void GetValue(int32_t row, int32_t col, int32_t index, TCellValue& value, int32_t& xf) const;
  // The value and format of the cell at a valid index of a stored row, built straight into the
  // caller's value: walking every cell costs no empty value assigned over per cell, and a number
  // held in the row no call.
  TCellValue StoredValue(const TCellAndRowRecordList& list, int32_t index, int32_t& xf) const {
    return StoredValue(list.Get_Item(index), xf);
  }
  // The same for a cell of a stored row the caller found.
  TCellValue StoredValue(const TCell& cell, int32_t& xf) const {
    xf = cell.Get_XF();
    return CellValueOf(cell);
  }
  int32_t GetXFFormat(int32_t row, int32_t col, int32_t index) const;
  // The value of a cell as the calculation reads it (index: 1-based position in the row, or 0 to
  // look the column up); a missing cell is empty. A formula cell would be recalculated first
  // under calcState; the store holds no formula cells yet, so the stored value is the value.
  void GetValueAndRecalc(int32_t sheetIndex, int32_t row, int32_t col, int32_t index, TExcelFile* workbook,
                         TCalcState* calcState, TCellValue& value) const;
  // The same as a number with its kind (TCellContentKind) and error code (255: none); a missing
  // cell gives 0, kind empty.
  double GetNumericValueAndRecalc(int32_t sheetIndex, int32_t row, int32_t col, int32_t index, TExcelFile* workbook,
                                  TCalcState* calcState, int32_t& kind, int32_t& errorCode) const;
  void GetCell(int32_t row, int32_t col, TCell& cell) const;
  void ClearCell(int32_t row, int32_t col);

  // Loading.
  void AddRecord(TCell cell, int32_t row) { AddRecord(cell, row, false); }
  void AddRecord(TCell cell, int32_t row, bool checkValue);
  void AddRowRecord(int32_t row, std::unique_ptr<TRowRecord> rowRecord);
  // The same for a BIFF8 ROW record's body (at least 16 bytes), read into the room the rows of a
  // file take (ReserveLoadingRoom) when it has some for row records.
  void AddRowRecord(int32_t row, std::span<const uint8_t> biff8, const IBiff8XFMap* xfMap);
  // Makes room for about count cells of a file's rows in one large block, when they need a block
  // that large (TLargeBlock): rows loaded afterwards take the room for their cells from it while
  // it lasts, instead of a heap allocation each. Once per store; the room goes with the store.
  // The list of rows gets room for rows rows, so it does not grow a row at a time, and the block
  // room for the lists of as many rows: the rows made while loading take theirs from it too.
  // With rowRecords, each of those rows has room for its row record too (AddRowRecord).
  void ReserveLoadingRoom(size_t count, size_t rows = 0, bool rowRecords = false);
  // Splits a loaded MULRK or MULBLANK record into single cells; the record stays the caller's.
  void AddMultipleCells(TMultipleValueRecord& mulRecord, int32_t row);
  void AddMultipleCells(std::unique_ptr<TMultipleValueRecord> mulRecord, int32_t row) { AddMultipleCells(*mulRecord, row); }
  // Adds the loaded cells of one row, in column order (a MULRK or MULBLANK record), as
  // AddMultipleCells does; records of cells not added are freed when it fails.
  void AddLoadedCells(int32_t row, std::span<const TCell> cells);
  // Adds one loaded cell that is no formula, as AddRecord with checkValue does; its record stays
  // the caller's to free when this fails.
  void AddLoadedValue(int32_t row, TCell cell);
  // Adds loaded cells of one row that are no formulas, in the order read, as AddLoadedValue would
  // one by one (or, without checkValue, AddRecord); cells right of the row's last one in rising
  // columns (a row read from a file) are appended in one go. Records of cells not added are freed
  // when it fails.
  void AddLoadedRun(int32_t row, std::span<const TCell> cells, bool checkValue = true);
  // Moves every row of the source after this store's rows, leaving the source empty.
  void MergeFromPxlCells(TCellList& source);

  // Rows.
  void AddRow(int32_t row);
  int32_t RowHeight(int32_t row, bool hiddenIsZero) const;
  void SetRowHeight(int32_t row, int32_t height);
  void AutoRowHeight(int32_t row, bool isAuto);
  bool IsAutoRowHeight(int32_t row) const;
  int32_t RowOptions(int32_t row) const;
  void SetRowOptions(int32_t row, int32_t options);
  void CollapseRows(int32_t row, int32_t level, int32_t childrenMode, bool isNode);
  void CalcRowGuts(TGutsRecord& guts) const;
  int32_t DefRowHeightVisual() const;
  void KeepRowsTogeher(int32_t firstRow, int32_t endRow, int32_t level, bool replace);
  int32_t GetKeepRowsTogeher(int32_t row) const;
  bool HasKeepRowsTogether() const;
  void BreakPages(int32_t row, int32_t count);

  // ---- Automatic row heights and column widths (0-based rows and columns; sheetIndex 1-based)
  // On an existing row only: the has-merged-cell mark (isMerged) or the autofit mark, and the
  // adjustments a fit of marked rows uses for it.
  void MarkRowForAutofit(int32_t row, bool value, double adjustment, int32_t adjustmentFixed, int32_t minHeight,
                         int32_t maxHeight, bool isMerged);
  bool IsRowMarkedForAutofit(int32_t row) const;
  // Fits the existing rows firstRow..lastRow to the cells of columns firstCol..lastCol (lastCol
  // below 0: to the end): forced also fits rows of manual height, onlyMarked only marked rows,
  // keepAutofit leaves fitted rows automatic. Hidden rows keep their height. sheet owns this store.
  void RecalcRowHeights(TExcelFile& workbook, TSheet& sheet, int32_t sheetIndex, int32_t firstCol, int32_t lastCol,
                        int32_t firstRow, int32_t lastRow, bool forced, bool keepAutofit, bool onlyMarked,
                        const TAutofitOptions& options);
  // Fits the columns firstCol..lastCol to the cells of rows firstRow..lastRow (lastRow below 0:
  // to the last row); ignoreStrings leaves text values out. The widths are set through the
  // workbook's SetColWidthInternal, so sheet must be its active sheet. Hidden columns and
  // columns with nothing to measure keep their width.
  void RecalcColWidths(TExcelFile& workbook, TSheet& sheet, int32_t sheetIndex, int32_t firstRow, int32_t lastRow,
                       int32_t firstCol, int32_t lastCol, bool ignoreStrings, bool onlyMarked,
                       const TAutofitOptions& options);

  // Used range: rows with ROW records and the columns of their cells, widened by the notes and
  // merged areas of the sheet (when given) and by formatted columns. Computing it also sets the
  // column bounds of each 16-row group.
  void UsedRange(const TSheet* sheet, TXlsCellRange& range) const;
  void CalcUsedRange(const TSheet* sheet, TXlsCellRange& range) const;
  // The used range of the cells and formatted columns alone.
  void UsedRange(TXlsCellRange& range) const { UsedRange(nullptr, range); }
  void CalcUsedRange(TXlsCellRange& range) const { CalcUsedRange(nullptr, range); }

  // The BIFF8 cell table; a null range saves the used range of the save context's sheet. The
  // empty cells of the sheet's merged areas are written too, as readers of the format expect
  // them (see TMergedFill), without entering the store.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range) const override;
  // The same for the sheet whose cell store this is, whatever the save context's sheet.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range,
                    const TSheet* sheet) const;
  // The cell table in Pocket Excel layout: per 32-row block the ROW records, then the cells;
  // no DIMENSIONS record.
  void SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) const;
  void SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange& range) const {
    SaveToStream(dataStream, saveData, &range);
  }
  // A whole-sheet BIFF8 save writes the rows and cells inside the XLS grid only.
  int64_t TotalSizeAll() const override;
  int64_t TotalRangeSize(const TXlsCellRange& range) const override;
  // The size SaveToStream writes for the sheet (null range: the whole sheet), its merged areas'
  // empty cells included.
  int64_t TotalSheetSize(const TSheet* sheet, const TXlsCellRange* range) const;
  // Rows or cells past the last row or column of an XLS sheet.
  bool HasCellsOutsideXls() const;

  // Before saving: rows with cells get a ROW record; rows without cells lose a ROW record that
  // says nothing beyond the defaults and whose row holds no note (notes may be null), and
  // trailing such rows disappear.
  void DeleteEmptyRowRecords(int32_t defRowHeight, int32_t defRowFlags, const TNoteList* notes = nullptr);
  void FixRows(int32_t firstRow);

  // ---- Range operations: insert, copy, delete, move and clear cells (0-based ranges) --------
  // Copy modes: 0 and 4 everything, 1 and 3 only cells a formulas-only copy carries, 2 nothing
  // (only room is made), 5 formats only (blank cells with the source formats).
  // Each operation checks that no cell would leave the grid before any cell moves, so a refused
  // operation leaves the store as it was.
  // Inserts rowCopies copies of the source rows at destRow, or colCopies copies of its columns at
  // destCol (one of the two counts is 0), moving what lay there down or right.
  void InsertAndCopyRange(const TXlsCellRange& sourceRange, TVevInsertMode insertMode, int32_t destRow,
                          int32_t destCol, int32_t rowCopies, int32_t colCopies, int32_t copyMode,
                          TSheetInfo& sheetInfo);
  // Removes rowCount (colCount) times the range's rows (columns) and pulls what lay after up
  // (left).
  void DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  // Moves the cells of the range so that its first cell lands on (newRow, newCol); cells already
  // there are replaced. Whole rows moved to column 0 take their row settings along.
  void MoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);
  void ClearRange(const TXlsCellRange& range);
  // Cells that are not blank become blanks with their format.
  void ClearDataButNoFormats(const TXlsCellRange& range);
  // Blank cells go; the others keep their values with format 0.
  void ClearFormats(const TXlsCellRange& range);
  // Follows a change made on this sheet (sheetInfo's InsSheet) or another: the stored formulas
  // and, for whole columns, the column information.
  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);
  void ArrangeInsertSheet(TSheetInfo& sheetInfo);
  // Copies one cell (or only its format) of the source store, possibly of another workbook, to
  // (destRow, destCol); formats of another workbook are mapped into this one's format list.
  // formats, when given, remembers the formats of another workbook already mapped into this one
  // during one copy, so that each is mapped once.
  void CopyCell(int32_t sourceSheetIndex, int32_t destSheetIndex, const TCellList& sourceCells, int32_t sourceRow,
                int32_t sourceCol, int32_t destRow, int32_t destCol, int32_t copyMode, TSheet* sourceSheet,
                TSheet* destSheet, std::unordered_map<int32_t, int32_t>* formats = nullptr);
  void CopyFmt(int32_t sourceSheetIndex, int32_t destSheetIndex, const TCellList& sourceCells, int32_t sourceRow,
               int32_t sourceCol, int32_t destRow, int32_t destCol, TSheet* sourceSheet, TSheet* destSheet);
  // The index in destGlobals of cell format xf of sourceGlobals: an equal format is reused, else
  // one is added (with its parent style when the destination lacks it). The same index when
  // the globals are the same or sourceGlobals is null.
  static void FixCopyFormat(TWorkbookGlobals* sourceGlobals, TWorkbookGlobals* destGlobals, int32_t xf,
                            int32_t& newXF);
  // The font index at offset of sourceData as the destination workbook knows it, written at the
  // same offset of destData (copied records that name fonts): within one workbook a reusable font
  // keeps its index, a font copied before takes its copy, anything else is added to the
  // destination's fonts. Nothing happens without source globals.
  static void FixCopyFont(int32_t offset, TWorkbookGlobals* sourceGlobals, TWorkbookGlobals* destGlobals,
                          std::vector<uint8_t>& destData, const std::vector<uint8_t>& sourceData);
  // DIMENSIONS for the block of cells that is written (0-based, rows and columns clamped to the
  // XLS grid).
  static void WriteDimensions(IDataStream& dataStream, const TXlsCellRange& range);

  // Whether the copy mode carries the cell.
  static bool CopyModeAdmits(int32_t copyMode, const TCell& cell);

private:
  // The copy itself (a blank for formats only).
  static TCell CopyOf(const TCell& cell, int32_t copyMode, TSheetInfo* sheetInfo, int32_t newCol);
  // The copy's formulas follow it rowOffset and colOffset away; a copy that cannot follow is
  // freed and the failure raised.
  static TCell AdjustedCopy(const TCell& cell, int32_t copyMode, TSheetInfo& sheetInfo, int32_t newCol,
                            int32_t rowOffset, int32_t colOffset);
  static void AdjustCopy(const TCell& copy, int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo);
  // Takes the cells of the row inside the columns out of the row (not freed), in column order.
  std::vector<TCell> TakeCells(int32_t row, int32_t firstCol, int32_t lastCol);
  // Puts a cell into a row, replacing (and freeing) a cell of the same column.
  void PutCell(int32_t row, TCell cell);
  void RemoveCells(int32_t row, int32_t firstCol, int32_t lastCol);
  // Refuses, before anything moves, a shift that would carry a cell or row past the grid.
  void CheckRowShift(int32_t fromRow, int32_t firstCol, int32_t lastCol, int64_t delta) const;
  void CheckColShift(int32_t firstRow, int32_t lastRow, int32_t fromCol, int64_t delta) const;
  // Moves the cells of rows fromRow on inside the columns by delta rows (delta may be negative;
  // the rows it lands on hold no cell there).
  void ShiftCellsDown(int32_t fromRow, int32_t firstCol, int32_t lastCol, int32_t delta);
  // Renumbers whole rows from fromRow on by delta.
  void ShiftRows(int32_t fromRow, int32_t delta);
  // The stored formulas follow an insertion (negative counts: a deletion) or a move.
  void ArrangeFormulasForInsert(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  void ArrangeFormulasForMove(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);

public:
  // ---- Virtual mode: loaded cells go to the reader's events instead of the store.
  // With a reader the cell is handed over and never stored; the call owns the cell in every case
  // (it is freed when it fails). Without one this is the plain AddRecord.
  void AddRecord(TCell cell, int32_t row, bool checkValue, TVirtualReader* virtualReader);
  // The same for each cell of a MULRK or MULBLANK record; with a reader it stops at the first
  // cell after which the reader asks to stop.
  void AddMultipleCells(TMultipleValueRecord& mulRecord, int32_t row, TVirtualReader* virtualReader);
  void AddMultipleCells(std::unique_ptr<TMultipleValueRecord> mulRecord, int32_t row, TVirtualReader* virtualReader) {
    AddMultipleCells(*mulRecord, row, virtualReader);
  }
  // Hands a loaded cell to the reader (row 0-based): a value that a waiting array member
  // formula takes as its result becomes that formula; owners of arrays and tables are kept by
  // the reader for their members. Owns the cell in every case.
  void AddVirtualRecord(TCell cell, int32_t row, bool checkValue, TVirtualReader& virtualReader);

public:
  // ---- Formula cells
  TFormulaCache& FormulaCache() const { return *FFormulaCache; }
  // Makes the cell a formula with the tokens (taken by the store), an empty result and the
  // given format (below 0: the cell's or the default format).
  void SetValue(int32_t row, int32_t col, const TCellValue& value, int32_t xf,
                std::unique_ptr<TParsedTokenList> tokens);
  // The token list of the formula at a cell; null without one.
  TParsedTokenList* GetFormulaTokens(int32_t row, int32_t col) const;
  // The formula record at a cell; null without one.
  TFormulaRecord* GetFormula(int32_t row, int32_t col) const;
  bool FoundArrayFormula(int32_t row, int32_t col, TArrayRecord*& arrayRecord) const override;
  bool FoundTableFormula(int32_t row, int32_t col, TTableRecord*& tableRecord) const override;
  // Clears the cached result of every formula of the sheet.
  void ClearFormulaResults();

  // ---- Array formulas and what-if tables (0-based cells)
  // A formula text in braces.
  static bool IsArray(std::u16string_view text);
  // "{=TABLE(row input, column input)}" in the workbook's reference style; the inputs are
  // 1-based, empty for an empty or invalid part (and both empty when the text is no table).
  bool IsWhatIf(std::u16string_view text, TCellAddress& rowInput, TCellAddress& colInput) const;
  // Parses the array formula as seen from (row, col), then fills its span with pointers to
  // that cell, which owns the ARRAY record. A text that does not parse changes nothing.
  void AddArrayFmla(int32_t row, int32_t col, int32_t xf, const TFormula& formula);
  // Fills the range with pointers to its first cell, which owns the TABLE record; a reversed
  // range is ignored.
  void AddWhatIfTable(const TXlsCellRange& range, const TCellAddress& rowInput, const TCellAddress& colInput,
                      int32_t xf);
  // The tokens of the array formula, or the TABLE record, of the formula at the cell: an
  // invalid row or column, a cell without formula or a formula without one raise.
  const TParsedTokenList& GetArrayFormula(int32_t row, int32_t col) const;
  const TTableRecord& GetTableFormula(int32_t row, int32_t col) const;
  // The what-if table whose first cell is (row, col), 1-based: its inputs (empty when deleted or
  // unused) and range; a null range when there is none.
  void GetTable(int32_t row, int32_t col, TCellAddress& rowInput, TCellAddress& colInput, TXlsCellRange& range) const;
  // Appends the 1-based first cells of the sheet's what-if tables.
  void GetTables(std::vector<TCellAddress>& list) const;

  // ---- Evaluating texts and walking ranges (sheetIndex, row and col 1-based)
  // A formula text evaluated as if it stood in the cell, without storing it; with relativeRefs,
  // references are offsets from A1 applied from the cell. An empty text gives an empty value.
  // Only constants and plain references evaluate: the rest raises the unsupported-feature message.
  void CalcExpression(TExcelFile* workbook, int32_t sheetIndex, int32_t row, int32_t col,
                      std::u16string_view expression, bool relativeRefs, TCellValue& value) const;
  // A formula with relative references rewritten as seen from the cell.
  void OffsetRelativeFormula(TExcelFile* workbook, int32_t sheetIndex, int32_t row, int32_t col,
                             std::u16string_view formula, std::u16string& text) const;
  // The areas a formula text refers to, first and last cell each (sheet names set); none for an
  // empty text or a result that is no reference.
  void CalcRange(TExcelFile* workbook, int32_t sheetIndex, int32_t row, int32_t col, std::u16string_view expression,
                 bool relativeRefs, std::vector<std::pair<TCellAddress, TCellAddress>>& ranges) const;
  // Minimum, maximum, count and sum of the numeric cells of the ranges (1-based; null ranges
  // skipped); all 0 without numbers.
  void GetRangeStatistics(std::span<const TXlsCellRange> ranges, double& min, double& max, int64_t& count,
                          double& sum) const;
  // Appends the numbers of the ranges to numbers (when given) and returns sum plus them; with
  // duplicates, also the 0-based positions of every cell whose value occurs more than once
  // (texts compared ignoring case).
  double GetListOfValues(std::span<const TXlsCellRange> ranges, std::vector<double>* numbers,
                         std::vector<TCellRowAndCol>* duplicates, double sum) const;

private:
  // A loaded value cell for a cell that holds a formula: the value becomes the formula's cached
  // result and the formula takes the cell's format. True when the value was taken.
  bool SetRecordValue(TCellAndRowRecordList& list, int32_t index, const TCell& cell);
  // The value a reader of the workbook API sees: a formula with its text and span. Most numbers
  // are inline RK values, built here without asking a record.
  TCellValue CellValueOf(const TCell& cell) const {
    if (cell.IsRK()) return TCellValue(TRKRecord::GetValue(cell.Get_RK()));
    return RecordValueOf(cell.Get_Rec());
  }
  // The value of a cell held by its record; empty for none.
  TCellValue RecordValueOf(TBaseRowColRecord* rec) const;
  // The record of a formula value, its text parsed as seen from (row, col).
  TFormulaRecord* CreateFormulaRecord(int32_t row, int32_t col, const TCellValue& value);

  // Raises the invalid-row or invalid-column message for a 0-based cell outside the grid. Asked
  // for every cell set or loaded, so the comparisons are made here and only a failure calls.
  void CheckRowCol(int32_t row, int32_t col) const {
    if (row < 0 || row > TVevConsts::Get_Max_Rows() || col < 0 || col > TVevConsts::Get_Max_Columns())
      RaiseInvalidRowCol(row, col);
  }
  [[noreturn]] static void RaiseInvalidRowCol(int32_t row, int32_t col);
  // A fitted size after the adjustments (those stored with paramRow or paramCol in a fit of
  // marked ones) and limits, stored in the row or column.
  void ResizeRow(int32_t row, int32_t height, bool keepAutofit, bool onlyMarked, const TAutofitOptions& options,
                 int32_t paramRow);
  void ResizeCol(TExcelFile& workbook, TSheet& sheet, int32_t col, int32_t width, bool onlyMarked,
                 const TAutofitOptions& options, int32_t paramCol);
  // Merged areas over several rows that need more height grow as the options' merged mode says.
  void FixCellsWithMergedRows(TSheet& sheet, const TMultipleCellAutofitList& autofitList, bool keepAutofit,
                              bool onlyMarked, const TAutofitOptions& options);
  TCellAndRowRecordList& RowList(int32_t row);
  // The row list a file's cells are added to. When the row changes, a new row makes room for as
  // many cells as the row before (the row then neither grows step by step nor is copied again
  // when trimmed) and the row before lets go of its spare room.
  // A row without cells yet makes room for atLeast cells when more than the row before has.
  TCellAndRowRecordList& LoadingRow(int32_t row, int32_t atLeast = 0) {
    if (row == LastAddedRow) {
      if (TCellAndRowRecordList* list = StoredRowAt(LoadingSlot, row)) return *list;
    }
    return NextLoadingRow(row, atLeast);
  }
  // LoadingRow when the row is not the one loaded last (or its list moved).
  TCellAndRowRecordList& NextLoadingRow(int32_t row, int32_t atLeast);
  // The row list stored at position slot of the stored rows when it is the list of row, else null.
  TCellAndRowRecordList* StoredRowAt(size_t slot, int32_t row) const {
    if (slot >= FRows.size() || FRows[slot].first != row || !FRows[slot].second) return nullptr;
    return static_cast<TCellAndRowRecordList*>(FRows[slot].second.get());
  }
  // Adds a loaded cell to its row list; with checkValue, a value loaded after a formula of the
  // same cell only supplies the formula's cached result.
  void AddLoadedCell(TCellAndRowRecordList& list, TCell cell, bool checkValue);
  // The row list of a cell being set (made with its row record when missing), where the cell sits
  // or would sit, and the format it takes: the given one, else its own, else the default (its
  // row's, else its column's).
  TCellAndRowRecordList& PlaceCell(int32_t row, int32_t col, int32_t xf, int32_t& index, bool& found, int32_t& useXF,
                                   int32_t& defaultXF);
  // The row list of a cell being set, made with its row record when missing. Cells are mostly
  // set row by row: the row set last is found at its remembered place without a call.
  TCellAndRowRecordList& SettingRow(int32_t row) {
    TCellAndRowRecordList* list = StoredRowAt(SettingSlot, row);
    return list && list->RowRecord ? *list : FindSettingRow(row);
  }
  // SettingRow for a row other than the one set last, or one without its row record yet.
  TCellAndRowRecordList& FindSettingRow(int32_t row);
  // The format a new cell of the row takes when none is given: the row's, else the column's.
  int32_t DefaultXF(const TCellAndRowRecordList& list, int32_t col) const;
  // Whether the row holds a cell of the column; index is its position or where it belongs.
  static bool FindForSet(const TCellAndRowRecordList& list, int32_t col, int32_t& index);
  // Sets the cell at (row, col), checked, to what make(cell, useXF, defaultXF) builds; when make
  // builds nothing (false), the cell is removed. formula: the cell built may be a formula. Made
  // part of each setter (a call per cell costs more than the append itself).
  template <class TMake>
  [[gnu::always_inline]] inline void PutCell(int32_t row, int32_t col, int32_t xf, TMake&& make, bool formula = false);
  // PutCell for a cell that is not appended after the row's last one: found and replaced (or
  // removed), or inserted in its place.
  template <class TMake>
  void PutCellAmong(TCellAndRowRecordList& list, int32_t col, int32_t xf, TMake& make);
  TRowRecord& EnsureRow(int32_t row);
  bool AllowEnteringEmptyStrings() const;
  void SetCellValue(int32_t row, int32_t col, const TCellValue& value, int32_t xf);
  TBaseRowColRecord* CreateCellRecord(const TCellValue& value, int32_t xf, int32_t defaultXF);
  TBaseRowColRecord* CreateStringRecord(const TRichString& text, int32_t xf, int32_t defaultXF);
  // Writes (with a stream) and measures the cell table of the sheet (null when the store has no
  // sheet) inside range (null: the sheet's used range in the XLS grid).
  int64_t SaveOrCalc(IDataStream* dataStream, TSaveData* saveData, const TXlsCellRange* range,
                     const TSheet* sheet) const;
  // The empty cells of merged areas a save writes; defined with SaveOrCalc.
  class TMergedFill;
  struct TFillRun {
    int32_t First, Last, XF;
  };
  // Writes (with a buffer) and measures the cells of one row inside the saved range's columns:
  // the stored ones (list may be null) and blanks for the columns of runs that hold none.
  int64_t SaveRowWithFill(TRecordBuffer* buffer, TSaveData* saveData, const TXlsCellRange& range, int32_t row,
                          const TCellAndRowRecordList* list, std::span<const TFillRun> runs) const;
  // The format a cell without a record shows: its row's, else its column's, else 0.
  int32_t ShownXF(int32_t row, int32_t col) const;
  // The format of the stored cell at (row, col); false when none is stored there.
  bool StoredXF(int32_t row, int32_t col, int32_t& xf) const;
  static TXlsCellRange InXlsGrid(const TXlsCellRange& used);
  // The sheet of the save context when this store is its cell store.
  const TSheet* SavedSheet(const TSaveData* saveData) const;

  TWorkbookGlobals* FGlobals;
  // Every formula of the store; the rows link their formula records into it.
  std::unique_ptr<TFormulaCache> FFormulaCache;
  TColInfoList* FColInfo;
  TSheetGlobals* FSheetGlobals;
  int32_t LastAddedRow = -1;
  // Where the list of LastAddedRow stood among the stored rows: loaded cells mostly go to that row
  // or the next, found there without a search (the place is checked before it is used).
  size_t LoadingSlot = 0;
  // Where the list of the row a cell was set in last stood among the stored rows (checked before use).
  size_t SettingSlot = 0;
  // The room ReserveLoadingRoom made, and the part of it no row took yet.
  morvaine::runtime::TLargeBlock FLoadingRoom;
  TCell* FLoadingNext = nullptr;
  size_t FLoadingLeft = 0;
  // The end of FLoadingRoom kept for the lists of rows made while it lasts (NewRow): one heap
  // allocation less per row. The rows are released (TRowListPtr) before the room goes.
  std::byte* FHeadsNext = nullptr;
  size_t FHeadsLeft = 0, FHeadSize = 0;
  // A new row's list: in FLoadingRoom while it has room for one, else from the heap.
  TRowListPtr NewRow(int32_t capacity);

public:
  // A number cell's record for a file being loaded: from the top of the room FLoadingRoom still
  // has for cells (which large pages round up, so that it mostly has some to spare), else from
  // the heap.
  TNumberRecord* NewLoadedNumber(double value);

private:
  // Cells of new rows taken from the workbook's room (TBulkRoom): bytes, and rows. A row of a
  // large sheet built cell by cell takes its first room there, as a loaded row takes it from
  // FLoadingRoom. The room is given back when the rows go; rows removed one by one keep theirs
  // until then, so that no more rows take room than the sheet has held at once.
  size_t FRoomBytes = 0, FRoomRows = 0;
  // Room for capacity cells for a new row without room, taken from the workbook's room when it
  // gives some; false when the row is to take room of its own.
  bool TakeRowRoom(TCellAndRowRecordList& list, int32_t capacity);
  // The rows are gone: their room goes back to the workbook's room.
  void GiveBackRowRoom();
  // Makes room for count cells in a loaded row: lent from FLoadingRoom while it lasts when the
  // row has no room yet.
  void ReserveLoadedRow(TCellAndRowRecordList& list, int32_t count);
  // The row loaded before gives back the room it did not fill: to FLoadingRoom when the room
  // was the last one lent.
  void TrimLoadedRow(TCellAndRowRecordList& list);
};

} // namespace sarvex
