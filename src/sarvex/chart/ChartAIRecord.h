#pragma once
// The linked data of a chart (BRAI): a series name, its values, categories or bubble sizes, or a
// linked title; either nothing of its own, a literal text (a SERIESTEXT child) or a reference
// formula kept as tokens, which follow cell and sheet edits like any stored formula.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sarvex/chart/ChartRecordBase.h"
#include "sarvex/core/CellValue.h"

namespace sarvex {

class IFormulaCellList;
class INameRecordList;
class TChartSIIndexRecord;
class TChartSeriesTextRecord;
class TDeletedRanges;
class TExcelFile;
class TFormulaBounds;
class TFunctionCache;
class TParsedTokenList;
class TSheetInfo;
class TWorkbookGlobals;
struct TXlsCellRange;

// The SIINDEX records of one chart by kind (null when the chart has none of that kind): the values
// the file keeps for formulas that cannot be read from this workbook's cells.
struct TChartCachedData {
  const TChartSIIndexRecord* Values = nullptr;      // kind 1
  const TChartSIIndexRecord* Categories = nullptr;  // kind 2
  const TChartSIIndexRecord* BubbleSizes = nullptr; // kind 3

  // The record of a SIINDEX kind, or null.
  const TChartSIIndexRecord* ForKind(int32_t kind) const;
  // The cached cells of a series (its column), one value per point up to the last cached point;
  // points without a cell are empty values.
  std::vector<TCellValue> SeriesValues(int32_t kind, int32_t seriesIndex, TExcelFile* workbook) const;
};

// Where a linked-data record reads cached values when its formula is not made of references of
// this workbook: the chart's caches and the series' column in them (null cached: none).
struct TChartValueSource {
  const TChartCachedData* Cached = nullptr;
  int32_t SeriesIndex = -1;
};

// The values of a linked-data record for the chart API.
struct TChartLinkedValues {
  std::vector<TCellValue> Values;
  // The number-format strings of the source cells, when asked for.
  std::vector<std::u16string> Formats;
  // The reference denotes no cells.
  bool Empty = false;
};

// A formula's values as the stored cells give them, without an entry per empty cell: what a data
// cache is written from, in time and memory that follow the cells the sheet holds (a reference
// to a whole column costs its used rows).
struct TChartStoredValues {
  // The formula is made only of references to this workbook's cells; nothing else is set when not.
  bool FromCells = false;
  // The points, empty ones included.
  int32_t Count = 0;
  // The number format of the first point's cell.
  std::u16string FirstFormat;
  // The non-empty points by 0-based index, in order.
  std::vector<std::pair<int32_t, TCellValue>> Points;
};

// Reference edits of a chart formula's tokens, shared by linked data and the formulas of XLSX
// charts. Bounds (null until the first edit) spare a formula an insert that cannot reach it. A
// token the adjusters cannot follow raises "Error in Chart formula" with its id; null or empty
// tokens are left alone.
struct TChartFormulaEdits {
  static void InsertRange(TParsedTokenList* tokens, std::unique_ptr<TFormulaBounds>& bounds,
                          const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  static void MoveRange(TParsedTokenList* tokens, std::unique_ptr<TFormulaBounds>& bounds, const TXlsCellRange& range,
                        int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);
  static void CopyRange(TParsedTokenList* tokens, std::unique_ptr<TFormulaBounds>& bounds, int32_t rowOffset,
                        int32_t colOffset, TSheetInfo& sheetInfo);
  static void CopySheet(TParsedTokenList* tokens, std::unique_ptr<TFormulaBounds>& bounds, TSheetInfo& sheetInfo);
  static void UpdateDeletedRanges(TParsedTokenList* tokens, std::unique_ptr<TFormulaBounds>& bounds,
                                  TDeletedRanges& deletedRanges);
  // A 3-D reference or an external name.
  static bool HasExternRefs(const TParsedTokenList* tokens);
};

class TChartAIRecord : public TChartBaseRecord {
public:
  static constexpr int32_t Id_BRAI = 0x1051;
  // Link types.
  static constexpr int32_t LinkName = 0, LinkValues = 1, LinkCategories = 2, LinkBubbles = 3;
  // Reference types.
  static constexpr int32_t RefDefault = 0, RefLiteral = 1, RefFormula = 2;

  TChartAIRecord();
  ~TChartAIRecord() override;

  // Reads the fields and the formula of a BRAI body; a body shorter than its fields, or a formula
  // length that runs past it, is an invalid file. Errors of the formula reader propagate. Without
  // a function cache (no workbook) the formula is kept as bytes.
  static std::unique_ptr<TChartAIRecord> CreateFromBiff8(INameRecordList* names, TFunctionCache* functionCache,
                                                         int32_t id, std::span<const uint8_t> body);
  // The same with the names and function cache of the workbook (null: none).
  static std::unique_ptr<TChartAIRecord> CreateFromBiff8(TWorkbookGlobals* globals, int32_t id,
                                                         std::span<const uint8_t> body);
  // A record of the link type set to the definition (see SetDefinition).
  static std::unique_ptr<TChartAIRecord> CreateFromData(TExcelFile* workbook, int32_t linkType,
                                                        std::u16string_view definition, bool linkedFormat,
                                                        int32_t formatIndex, TChartCache* cache);

  // Empty: no data of its own. "=..." a reference formula on the workbook's active sheet (the
  // parser's errors propagate). Anything else: a literal text, kept as a SERIESTEXT child. The
  // number format is the source cells' when linkedFormat, else formatIndex.
  void SetDefinition(TExcelFile* workbook, std::u16string_view definition, TChartCache* cache, int32_t formatIndex,
                     bool linkedFormat);
  void SetFormulaDefinition(TExcelFile* workbook, std::u16string_view definition);
  // Raises what SetDefinition would raise for the definition; changes nothing.
  static void CheckDefinition(TExcelFile* workbook, std::u16string_view definition);
  // The literal text, or the formula with its "=" as seen from the first cell; else empty. A
  // literal read from a file is the SERIESTEXT after the record in its block (literalList).
  std::u16string GetDefinition(const IFormulaCellList* cellList,
                               const TChartBaseRecordList* literalList = nullptr) const;

  // The values the record stands for, of the given reference type. A literal is the text of the
  // record's own SERIESTEXT, else of the last one in literalList. byRows (in and out) tells
  // whether points run along rows of a two-dimensional reference; unless fixedOrientation it
  // reports how they ran. sheet: the 1-based sheet of the chart.
  TChartLinkedValues GetValues(int32_t referenceType, TExcelFile* workbook, int32_t sheet,
                               const TChartBaseRecordList* literalList, bool wantFormats, bool fixedOrientation,
                               bool& byRows, const TChartValueSource& source) const;
  TChartLinkedValues GetValues(int32_t referenceType, TExcelFile* workbook, int32_t sheet,
                               const TChartBaseRecordList* literalList, bool wantFormats,
                               const TChartValueSource& source) const;
  // A formula's values without a calculation engine: a formula made only of references to this
  // workbook (cells, areas, 3-D areas, unions, names of those) reads the cells' stored values (the
  // cached results of formula cells); any other formula gives the cached values of cachedKind
  // (a SIINDEX kind; 0: none) of the source's series. Nothing opens another file.
  static TChartLinkedValues CalcValues(const TParsedTokenList* tokens, TExcelFile* workbook, int32_t sheet,
                                       bool wantFormats, bool fixedOrientation, bool& byRows, int32_t cachedKind,
                                       const TChartValueSource& source);

  // The same values as CalcValues reads from cells (points along rows of a two-dimensional
  // reference, its columns joined as levels), with only the non-empty points listed.
  static TChartStoredValues CalcStoredValues(const TParsedTokenList* tokens, TExcelFile* workbook, int32_t sheet);

  // A value as a chart shows it: a text as it is, anything else in the number format (General
  // when empty).
  static std::u16string FormattedText(const TCellValue& value, const std::u16string& format, TExcelFile* workbook);

  // Reference edits; a token the adjusters cannot follow raises "Error in Chart formula".
  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);
  void ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo);
  void ArrangeCopySheet(TSheetInfo& sheetInfo);
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges);
  bool HasExternRefs() const;

  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  int32_t TotalSize() const override;
  int32_t TotalSizeNoHeaders() const override;
  std::unique_ptr<TChartBaseRecord> CopyTo(TChartCache* cache, TSheetInfo* sheetInfo) const override;

  // The body as SaveToStream writes it (names: the workbook's, for newer functions).
  std::vector<uint8_t> BuildBody(INameRecordList* names) const;
  // The SIINDEX kind whose cache stands for this link (0 for a name).
  int32_t CachedKind() const { return LinkType >= LinkValues && LinkType <= LinkBubbles ? LinkType : 0; }

  int32_t LinkType = 0;
  int32_t ReferenceType = 0;
  int32_t Flags = 0;
  int32_t FormatIndex = 0;
  std::unique_ptr<TParsedTokenList> Tokens;
  // The area the references covered after the last adjustment; null until the first one.
  std::unique_ptr<TFormulaBounds> Bounds;

private:
  const TChartSeriesTextRecord* LiteralText(const TChartBaseRecordList* literalList) const;
  // The tokens of a "=..." definition on the workbook's active sheet.
  static std::unique_ptr<TParsedTokenList> ParseDefinition(TExcelFile* workbook, std::u16string_view definition);
  int32_t FormulaSize() const;
  // The formula bytes of a record read without a workbook (no function cache): kept and written
  // back as they are; the tokens are empty then.
  std::vector<uint8_t> FRawFormula;
  int32_t FRawLength = 0;
};

} // namespace sarvex
