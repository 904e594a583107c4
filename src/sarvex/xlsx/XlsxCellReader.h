#pragma once
// Reads the rows and cells of a worksheet's "sheetData": numbers, shared and inline strings,
// booleans, errors, dates and formulas with their cached results, shared formulas (parsed once
// per master, expanded from tokens for every dependent), array formulas and data tables.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sarvex/core/XlsCellRange.h"
#include "sarvex/workbook/Cell.h"

namespace sarvex {

class TExcelFile;
class TSST;
class TSheet;
class TVirtualReader;
class TOpenXmlReader;
class TParsedTokenList;
class TFormulaRecord;
struct TPendingStructRef;

// The master cell of a shared formula and its tokens in cell-relative form.
struct TSharedFmlaData {
  int32_t Row = 0;
  int32_t Col = 0;
  std::unique_ptr<TParsedTokenList> Tokens;
  TSharedFmlaData();
  TSharedFmlaData(int32_t row, int32_t col, std::unique_ptr<TParsedTokenList> tokens);
  TSharedFmlaData(TSharedFmlaData&&) noexcept;
  TSharedFmlaData& operator=(TSharedFmlaData&&) noexcept;
  ~TSharedFmlaData();
};

// Shared formulas of one sheetData by their "si" index.
using TSharedFormulas = std::unordered_map<int32_t, TSharedFmlaData>;

// The range of an array formula or of a data table read from one "f" element; at most one is set.
struct TArrayAndTableFmlaData {
  TXlsCellRange ArrayRange = TXlsCellRange::Null();
  TXlsCellRange TableRange = TXlsCellRange::Null();
};

// What every row of one sheetData is read with; the counters and the dictionary live for the
// whole sheetData.
struct TXlsxSheetDataContext {
  TOpenXmlReader& Reader;
  TExcelFile* Workbook;
  TSST* SST;
  TVirtualReader* VirtualReader;
  std::vector<TPendingStructRef>* StructRefs;
  TSheet& Sheet;
  // 1-based position of the sheet in the sheet list.
  int32_t SheetNumber;
  bool Dates1904 = false;
  // Cells of the sheet may be members of an array formula's or data table's range: one spanning
  // several cells was read, or the sheet held cells before this sheetData.
  bool MultiCellArray = false;
  int32_t LastRow = -1;
  TSharedFormulas Shared;
  // The cells of the row being read that wait to be placed, their room kept from row to row.
  std::vector<TCell> RowCells;
  // A formula's result was given as a shared string, which is reported once per sheet.
  bool FormulaResultAsSharedString = false;
};

class TXlsxCellReader {
public:
  // The cursor stands on a "row" start tag and ends after the element.
  static void ReadRow(TXlsxSheetDataContext& ctx);
  // The sheet's default row height in points.
  static double GetDefaultRowHeight(const TSheet& sheet);
  // The cursor stands on a "c" start tag and ends on the element's last tag (its end tag, or the
  // start tag itself when the element is empty).
  static TCell GetCell(TXlsxSheetDataContext& ctx, int32_t row, int32_t& lastCol, TArrayAndTableFmlaData& arrayData);
  // The record of a cell without formula: a blank marker, an RK cell, or a value record.
  static TCell GetSimpleCell(TXlsxSheetDataContext& ctx, int32_t col, int32_t xf, std::u16string_view value,
                             bool hasValue, const class TRichString* inlineString, std::u16string_view type);
  // The formula of an "f" element, or null when its text is empty; the cursor ends after it.
  static std::unique_ptr<TFormulaRecord> GetFormula(TXlsxSheetDataContext& ctx, int32_t row, int32_t col,
                                                    TArrayAndTableFmlaData& arrayData);
  // The cached result of a formula cell at row, col (0-based). An error literal the application
  // does not know (other writers make some up) reads as no result, with a trace entry.
  static void SetFormulaValue(TXlsxSheetDataContext& ctx, int32_t row, int32_t col, TFormulaRecord& formula,
                              const std::u16string& value, bool hasValue, const std::u16string& type);
  // The 0-based range of the "ref" attribute of the formula in cell row, col (0-based); names of
  // sheets or books make the file invalid, and so does a range over 2^20 cells.
  static TXlsCellRange ReadFormulaReferences(TOpenXmlReader& reader, int32_t row, int32_t col);
  // Every other cell of an array or data-table range gets a copy of the master's tokens.
  static void PopulateArrayFormula(TXlsxSheetDataContext& ctx, const TXlsCellRange& range, int32_t masterXF);
};

} // namespace sarvex
