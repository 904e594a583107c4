/*
 * Turns a chart's linked data between BRAI bytes, token lists, definition text and the values a
 * chart draws. Reading fills the link type, reference type, flags and format index, plus either
 * Tokens or, without a function cache, the raw formula bytes; saving rebuilds the body from
 * whichever of the two is present. Values come from resolving the tokens to areas of this workbook
 * and reading their cells, and from the chart's cached SIINDEX cells when the formula does not
 * resolve or covers too much. Edits go through TChartFormulaEdits, which adjusts the tokens in
 * place and keeps the bounds that let a later insert skip the walk. Whatever replaces the tokens
 * must therefore drop the bounds too.
 */
#include "sarvex/chart/ChartAIRecord.h"

#include <algorithm>

#include "sarvex/chart/ChartRecords.h"
#include "sarvex/chart/ChartSIIndexRecord.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/VevNumberFormat.h"
#include "sarvex/formula/AttrToken.h"
#include "sarvex/formula/BaseRefToken.h"
#include "sarvex/formula/FormulaBounds.h"
#include "sarvex/formula/FormulaConvertInternalToBiff8.h"
#include "sarvex/formula/FormulaConvertInternalToText.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"
#include "sarvex/formula/NameToken.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/TokenManipulator.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {

// Two single bytes (link type, reference type) and three words (flags, format index, formula
// length) precede the formula: 1 + 1 + 2 + 2 + 2 = 8.
constexpr int32_t FixedSize = 8;
// The most bytes a record body may hold.
constexpr int32_t MaxBodySize = 8224;
// Names that name names are followed this deep, no further.
constexpr int32_t MaxNameDepth = 16;
// An area larger than this (the most points a series draws) is read only as far as the sheet has cells.
constexpr int64_t MaxPointsBeforeClip = 32000;
// The most cells a formula's values are read from; a larger formula is treated as one that cannot be
// read (its cached values stand for it), so a hostile union of large areas costs no unbounded memory.
constexpr int64_t MaxLinkedCells = 1 << 20;

// The text of the last SERIESTEXT of a list, if any.
const TChartSeriesTextRecord* LastSeriesText(const TChartBaseRecordList* list) {
  TChartSeriesTextRecord* text = nullptr;
  if (list) list->FindRec(text);
  return text;
}

// One area a chart formula refers to: 0-based sheets and cells.
struct TLinkedArea {
  int32_t FirstSheet;
  int32_t LastSheet;
  TXlsCellRange Cells;
};

// The areas of a formula made only of references to this workbook: cells, areas, 3-D areas,
// unions and names of those. False for anything else (functions, operators, errors, other workbooks).
bool ResolveReferences(const TParsedTokenList& tokens, TExcelFile& workbook, int32_t sheet, int32_t depth,
                       std::vector<TLinkedArea>& result) {
  // The tokens are in postfix order, so a stack of area lists evaluates them: a reference pushes a
  // list, a union merges two. The depth check also ends names that refer to themselves, which
  // would otherwise recurse without end.
  if (depth > MaxNameDepth) return false;
  std::vector<std::vector<TLinkedArea>> stack;
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    const TBaseParsedToken* token = tokens.GetToken(i);
    switch (token->GetBaseId()) {
    case 0x15: case 0x26: case 0x27: case 0x28: case 0x29: continue; // parentheses, memory wrappers
    case 0x19:
      // Spacing inside the formula has no effect on its areas; other attribute tokens belong to
      // functions and make the formula unreadable here.
      if (dynamic_cast<const TAttrSpaceToken*>(token)) continue;
      return false;
    case 0x24: case 0x25: case 0x3A: case 0x3B: {
      int32_t first = sheet, last = sheet;
      // A reference without a sheet of its own means the chart's sheet, so it cannot be resolved
      // when the caller gave none that exists in the workbook.
      if (token->Get_ExternSheet() < 0 && (sheet < 0 || sheet >= workbook.Get_SheetCount())) return false;
      if (token->Get_ExternSheet() >= 0) {
        bool otherWorkbook = false;
        std::u16string fileName;
        workbook.GetSheetsFromExternSheet(token->Get_ExternSheet(), first, last, otherWorkbook, fileName);
        if (otherWorkbook || first < 0 || last < first || last >= workbook.Get_SheetCount()) return false;
      }
      TXlsCellRange cells;
      if (const auto* area = dynamic_cast<const TAreaToken*>(token))
        cells = TXlsCellRange(area->GetRow1(0), area->GetCol1(0), area->GetRow2(0), area->GetCol2(0));
      else if (const auto* ref = dynamic_cast<const TRefToken*>(token))
        cells = TXlsCellRange(ref->GetRow1(0), ref->GetCol1(0), ref->GetRow1(0), ref->GetCol1(0));
      else
        return false;
      // The row and column counts computed later assume ordered, non-negative corners, so anything
      // else ends the resolution.
      if (cells.Top < 0 || cells.Left < 0 || cells.Top > cells.Bottom || cells.Left > cells.Right) return false;
      // Each operand is a list of its own, even with a single area, so that the union below can
      // join operands of any length.
      stack.push_back({TLinkedArea{first, last, cells}});
      continue;
    }
    case 0x23: {
      const auto* name = dynamic_cast<const TNameToken*>(token);
      if (!name) return false;
      std::u16string addInName;
      bool notFound = false, isAddIn = false;
      const TParsedTokenList* named = workbook.GetNamedRangeData(name->NameIndex, addInName, notFound, isAddIn);
      std::vector<TLinkedArea> areas;
      // The name is resolved against the same chart sheet and must itself come down to references;
      // one that holds a function or a constant makes the whole formula fail.
      if (!named || notFound || isAddIn || !ResolveReferences(*named, workbook, sheet, depth + 1, areas)) return false;
      stack.push_back(std::move(areas));
      continue;
    }
    case 0x10: {
      if (stack.size() < 2) return false;
      // The right operand is on top of the stack and goes behind the left one, which keeps the
      // written order: for (A1:A3,C1) the cells of A1:A3 are the first points and C1 the fourth.
      std::vector<TLinkedArea> right = std::move(stack.back());
      stack.pop_back();
      stack.back().insert(stack.back().end(), right.begin(), right.end());
      continue;
    }
    default: return false;
    }
  }
  // Exactly one operand must remain. An empty list, or one with nothing but spaces, leaves none
  // and is refused, so a true result comes with at least one area.
  if (stack.size() != 1) return false;
  result = std::move(stack.back());
  return true;
}

// The cells of the areas as a grid: one area of one sheet keeps its rows and columns; several
// areas or sheets give one row of every cell, area by area, sheet by sheet, row by row.
struct TLinkedGrid {
  int32_t Rows = 0;
  int32_t Cols = 0;
  std::vector<TCellValue> Values;
  std::vector<std::u16string> Formats;
};

// The cells of an area read on one sheet: past the last used row or column there is nothing
// stored, so a large area (a whole column) costs what the sheet holds, not the grid.
TXlsCellRange CellsToRead(const TLinkedArea& area, int32_t sheet, TExcelFile& workbook) {
  TXlsCellRange cells = area.Cells;
  // The product is taken in 64 bits: a full sheet of 1048576 rows by 16384 columns would overflow
  // 32.
  const int64_t count = static_cast<int64_t>(cells.Bottom - cells.Top + 1) * (cells.Right - cells.Left + 1);
  if (count > MaxPointsBeforeClip) {
    // The inner max keeps at least the first row, so the range never turns inside out. A1:A1048576
    // on a sheet with 200 used rows ends at min(1048575, max(0, 199)) = 199, so 200 rows are read;
    // an area that starts below the used rows shrinks to one row. Areas up to the threshold keep
    // their full size, and so their trailing blank points.
    cells.Bottom = std::min(cells.Bottom, std::max(cells.Top, workbook.GetRowCount(sheet + 1) - 1));
    cells.Right = std::min(cells.Right, std::max(cells.Left, workbook.GetColCount(sheet + 1, false) - 1));
  }
  return cells;
}

// False when the areas hold more cells than are read for a chart.
bool WithinReadLimit(const std::vector<TLinkedArea>& areas, TExcelFile& workbook) {
  int64_t total = 0;
  for (const TLinkedArea& area : areas)
    for (int32_t s = area.FirstSheet; s <= area.LastSheet; ++s) {
      // Counts the clipped cells, the same ones ReadGrid visits, so the limit applies to the
      // reading really done and a whole-column reference on a small sheet passes. Leaving at the
      // first excess also keeps the sum far from overflow.
      const TXlsCellRange cells = CellsToRead(area, s, workbook);
      total += static_cast<int64_t>(cells.Bottom - cells.Top + 1) * (cells.Right - cells.Left + 1);
      if (total > MaxLinkedCells) return false;
    }
  return true;
}

// Expects areas that passed WithinReadLimit, because it stores an entry for each cell, blank ones
// included.
TLinkedGrid ReadGrid(const std::vector<TLinkedArea>& areas, TExcelFile& workbook) {
  TLinkedGrid grid;
  for (const TLinkedArea& area : areas) {
    for (int32_t s = area.FirstSheet; s <= area.LastSheet; ++s) {
      const TXlsCellRange cells = CellsToRead(area, s, workbook);
      for (int32_t r = cells.Top; r <= cells.Bottom; ++r)
        for (int32_t c = cells.Left; c <= cells.Right; ++c) {
          int32_t xf = -1;
          TCellValue value = workbook.GetCellValue(s + 1, r + 1, c + 1, xf);
          // Nothing is calculated: a formula cell counts as the result stored with it.
          if (value.IsFormula()) value = TCellValue::FromFormulaValue(value.FormulaResult);
          grid.Values.push_back(std::move(value));
          // One format is stored per value, so the same index serves both lists.
          grid.Formats.push_back(workbook.GetCellVisibleFormatDef(s + 1, r + 1, c + 1).Format);
        }
      // A shape makes sense for a single rectangle only; otherwise Rows stays 0 and marks the grid
      // for the flattening below.
      if (areas.size() == 1 && area.FirstSheet == area.LastSheet) {
        grid.Rows = cells.Bottom - cells.Top + 1;
        grid.Cols = cells.Right - cells.Left + 1;
      }
    }
  }
  // The union A1:A3,C1 becomes 1 row by 4 columns, which CalcValues reads as four points with one
  // level.
  if (grid.Rows == 0) {
    grid.Rows = grid.Values.empty() ? 0 : 1;
    grid.Cols = static_cast<int32_t>(grid.Values.size());
  }
  return grid;
}

// Each non-empty cell the sheet stores in the cells, row by row (the value of a formula cell is
// its result): rows without cells cost one lookup.
template <class F> void ForStoredCells(TExcelFile& workbook, int32_t sheet, const TXlsCellRange& cells, F&& take) {
  // Rows and columns are 0-based here and in the callback, while the workbook's calls take 1-based
  // numbers, hence the + 1 and - 1 around each call.
  for (int32_t r = cells.Top; r <= cells.Bottom; ++r) {
    const int32_t count = workbook.ColCountInRow(sheet + 1, r + 1);
    if (count == 0) continue;
    // The loop runs over positions among the row's stored cells, not over columns, so a gap
    // between two cells costs nothing; ColFromIndex turns a position back into its column.
    for (int32_t i = workbook.ColToIndex(sheet + 1, r + 1, cells.Left + 1); i >= 1 && i <= count; ++i) {
      const int32_t c = workbook.ColFromIndex(sheet + 1, r + 1, i) - 1;
      if (c < cells.Left) continue;
      if (c > cells.Right) break;
      int32_t xf = -1;
      TCellValue value = workbook.GetCellValue(sheet + 1, r + 1, c + 1, xf);
      if (value.IsFormula()) value = TCellValue::FromFormulaValue(value.FormulaResult);
      // Tested after the formula was replaced by its result, so a formula cell with an empty
      // result is left out as well.
      if (!value.IsEmpty()) take(r, c, std::move(value));
    }
  }
}

} // namespace

std::u16string TChartAIRecord::FormattedText(const TCellValue& value, const std::u16string& format,
                                             TExcelFile* workbook) {
  // Text bypasses the number format, so a multi-level label already joined is not formatted a
  // second time.
  if (value.IsString()) return value.Text.Value();
  return TVevNumberFormat::FormatValue(value, format.empty() ? u"General" : std::u16string_view(format), workbook);
}

// ---- the cached values of a chart

const TChartSIIndexRecord* TChartCachedData::ForKind(int32_t kind) const {
  // Kind 0, which CachedKind gives for a series name, has no cache and ends in null, so a name
  // never falls back to cached values.
  switch (kind) {
  case 1: return Values;
  case 2: return Categories;
  case 3: return BubbleSizes;
  default: return nullptr;
  }
}

// In the cache a row is a point and a column is a series.
std::vector<TCellValue> TChartCachedData::SeriesValues(int32_t kind, int32_t seriesIndex, TExcelFile* workbook) const {
  std::vector<TCellValue> result;
  const TChartSIIndexRecord* cache = ForKind(kind);
  if (!cache || seriesIndex < 0) return result;
  for (const auto& [row, list] : cache->Cells->Rows()) {
    int32_t index = 0;
    if (!list->Find(seriesIndex, index)) continue;
    const TCell cell = list->Get_Item(index);
    // Growing to the current row leaves the skipped points as empty values: cells at rows 0 and 3
    // give four values with 1 and 2 empty. This relies on rows coming in ascending order, since a
    // smaller row later on would cut off values already placed.
    result.resize(static_cast<size_t>(row) + 1);
    result[static_cast<size_t>(row)] = cell.GetValue(workbook);
  }
  return result;
}

// ---- construction

const TChartSeriesTextRecord* TChartAIRecord::LiteralText(const TChartBaseRecordList* literalList) const {
  // A text set through the API is the record's child; one read from a file follows it in its block.
  const TChartSeriesTextRecord* own = LastSeriesText(Children.get());
  // The record's own text wins, so a definition set after reading hides the text that still
  // follows in the block.
  return own ? own : LastSeriesText(literalList);
}

// The base gets an empty body because the fields and tokens hold the state; BuildBody makes the
// bytes when they are asked for.
TChartAIRecord::TChartAIRecord() : TChartBaseRecord(Id_BRAI, std::vector<uint8_t>{}) {}

// Defined here because Tokens and Bounds own types the header only declares, and a unique_ptr
// needs the complete type to delete it.
TChartAIRecord::~TChartAIRecord() = default;

std::unique_ptr<TChartAIRecord> TChartAIRecord::CreateFromBiff8(INameRecordList* names, TFunctionCache* functionCache,
                                                                int32_t id, std::span<const uint8_t> body) {
  if (id != Id_BRAI || body.size() < FixedSize) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  auto record = std::make_unique<TChartAIRecord>();
  record->LinkType = body[0];
  record->ReferenceType = body[1];
  record->Flags = BitOps::GetWord(body, 2);
  record->FormatIndex = BitOps::GetWord(body, 4);
  const int32_t length = BitOps::GetWord(body, 6);
  // The length covers the formula proper, so a body may go on after it but not end before it.
  if (FixedSize + static_cast<size_t>(length) > body.size()) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  if (length == 0) {
    // No formula is an empty list here, not null; the code that uses Tokens treats the two alike.
    record->Tokens = std::make_unique<TParsedTokenList>(TParsedTokenList::TTokenArray{});
    return record;
  }
  if (!functionCache) {
    // Read without a workbook: the formula is kept as its bytes and written back as it was.
    record->Tokens = std::make_unique<TParsedTokenList>(TParsedTokenList::TTokenArray{});
    // Takes everything up to the end of the body, including data behind the formula proper. The
    // stated length is kept apart for that reason: the two can differ, and both are needed to
    // write the record back unchanged.
    record->FRawFormula.assign(body.begin() + FixedSize, body.end());
    record->FRawLength = length;
    return record;
  }
  bool hasSubtotal = false, hasAggregate = false;
  record->Tokens = TTokenManipulator::CreateFromBiff8(names, 0, 0, functionCache, false, body, FixedSize, length,
                                                     hasSubtotal, hasAggregate);
  return record;
}

std::unique_ptr<TChartAIRecord> TChartAIRecord::CreateFromBiff8(TWorkbookGlobals* globals, int32_t id,
                                                                std::span<const uint8_t> body) {
  // Without globals there is no function cache, so a formula ends up as raw bytes.
  return CreateFromBiff8(globals ? globals->Names.get() : nullptr, globals ? globals->FunctionCache.get() : nullptr,
                         id, body);
}

std::unique_ptr<TChartAIRecord> TChartAIRecord::CreateFromData(TExcelFile* workbook, int32_t linkType,
                                                               std::u16string_view definition, bool linkedFormat,
                                                               int32_t formatIndex, TChartCache* cache) {
  auto record = std::make_unique<TChartAIRecord>();
  record->LinkType = linkType;
  // Starts the record with an empty list, so SetDefinition works on a complete record whatever the
  // definition is; if that call throws, the new record is destroyed with the exception.
  record->Tokens = std::make_unique<TParsedTokenList>(TParsedTokenList::TTokenArray{});
  record->SetDefinition(workbook, definition, cache, formatIndex, linkedFormat);
  return record;
}

// ---- definitions

void TChartAIRecord::SetDefinition(TExcelFile* workbook, std::u16string_view definition, TChartCache* cache,
                                   int32_t formatIndex, bool linkedFormat) {
  // The formula is parsed before anything changes, so a bad one leaves the record as it was.
  std::unique_ptr<TParsedTokenList> formula;
  if (!definition.empty() && definition.front() == u'=') formula = ParseDefinition(workbook, definition);
  if (Children) {
    // Runs backwards so that a deletion does not shift the items still to be visited. The old text
    // has to go whatever the new definition is, because LiteralText would still find it and
    // SaveToStream would still write it.
    for (int32_t i = Children->Get_Count() - 1; i >= 0; --i)
      if (dynamic_cast<const TChartSeriesTextRecord*>(Children->Get_Item(i))) Children->Delete(i);
  }
  // FormulaSize and BuildBody prefer the raw bytes to the tokens, so bytes left here would be
  // saved in place of the new definition.
  FRawFormula.clear();
  FRawLength = 0;
  // A text or nothing keeps no formula: it would be written and follow edits otherwise.
  if (!formula) formula = std::make_unique<TParsedTokenList>(TParsedTokenList::TTokenArray{});
  Tokens = std::move(formula);
  // The old bounds describe the old references; kept, they could make an insert skip the new
  // formula.
  Bounds.reset();
  if (definition.empty()) {
    ReferenceType = RefDefault;
  } else if (definition.front() == u'=') {
    ReferenceType = RefFormula;
  } else {
    ReferenceType = RefLiteral;
    // The child list is created when the first text needs it; the cache is handed on to that list.
    if (!Children) CreateChildren(std::make_unique<TChartRecordList>(cache));
    Children->Add(TChartSeriesTextRecord::CreateFromData(std::u16string(definition)));
  }
  FormatIndex = formatIndex;
  // Bit 0 set means the record's own format index applies, clear means the format of the source
  // cells. Other bits survive: flags 4 become 5 with an own format and go back to 4 when linked.
  Flags = linkedFormat ? (Flags & ~1) : (Flags | 1);
}

void TChartAIRecord::SetFormulaDefinition(TExcelFile* workbook, std::u16string_view definition) {
  // Parsing comes first, so an error leaves the old tokens in place. The reference type, flags and
  // format index are not touched; GetDefinition shows the new formula only if the reference type
  // is already RefFormula.
  Tokens = ParseDefinition(workbook, definition);
  Bounds.reset();
}

void TChartAIRecord::CheckDefinition(TExcelFile* workbook, std::u16string_view definition) {
  // The parsed tokens are thrown away, only the exception matters. Texts and empty definitions
  // have nothing to parse and pass.
  if (!definition.empty() && definition.front() == u'=') ParseDefinition(workbook, definition);
}

std::unique_ptr<TParsedTokenList> TChartAIRecord::ParseDefinition(TExcelFile* workbook,
                                                                  std::u16string_view definition) {
  // Without a workbook the parser gets -1 as its sheet. The tokens it returns are also measured:
  // with the 8 fixed bytes they must fit into 8224, which leaves 8216 for the formula, and a
  // larger one is refused at once instead of at saving.
  const int32_t sheet = workbook ? workbook->Get_ActiveSheet() : -1;
  TFormulaConvertTextToInternal parser(workbook, sheet, false, std::u16string(definition), true);
  parser.Parse();
  std::unique_ptr<TParsedTokenList> tokens = parser.GetTokens();
  if (!tokens) XlsMessages::ThrowException(XlsErr::ErrInternal);
  // A BRAI holds its formula in one record.
  if (FixedSize + TTokenManipulator::TotalSizeWithArray(*tokens, TFormulaType::Chart) > MaxBodySize)
    XlsMessages::ThrowException(XlsErr::ErrBadChartFormula,
                                {tokens->Count() > 0 ? tokens->GetToken(tokens->Count() - 1)->GetId() : 0});
  return tokens;
}

std::u16string TChartAIRecord::GetDefinition(const IFormulaCellList* cellList,
                                             const TChartBaseRecordList* literalList) const {
  if (ReferenceType == RefLiteral) {
    const TChartSeriesTextRecord* text = LiteralText(literalList);
    return text ? text->Get_Text() : std::u16string();
  }
  // A record read as raw bytes has an empty token list, so its definition comes back empty
  // although it has a formula.
  if (ReferenceType == RefFormula && Tokens && Tokens->Count() > 0)
    return TFormulaConvertInternalToText::AsString(Tokens.get(), 0, 0, cellList, nullptr);
  return {};
}

// ---- values

TChartLinkedValues TChartAIRecord::GetValues(int32_t referenceType, TExcelFile* workbook, int32_t sheet,
                                             const TChartBaseRecordList* literalList, bool wantFormats,
                                             bool fixedOrientation, bool& byRows,
                                             const TChartValueSource& source) const {
  // Goes by the type passed in, not by the record's field, so a caller can ask for either reading.
  // A literal gives one value at most and leaves byRows as it was.
  if (referenceType == RefLiteral) {
    TChartLinkedValues result;
    if (const TChartSeriesTextRecord* text = LiteralText(literalList)) result.Values.emplace_back(text->Get_Text());
    return result;
  }
  if (referenceType == RefFormula)
    return CalcValues(Tokens.get(), workbook, sheet, wantFormats, fixedOrientation, byRows, CachedKind(), source);
  return {};
}

TChartLinkedValues TChartAIRecord::GetValues(int32_t referenceType, TExcelFile* workbook, int32_t sheet,
                                             const TChartBaseRecordList* literalList, bool wantFormats,
                                             const TChartValueSource& source) const {
  // For callers that do not care about orientation: a two-dimensional reference gives one point
  // per row, and the reported direction is dropped.
  bool byRows = true;
  return GetValues(referenceType, workbook, sheet, literalList, wantFormats, false, byRows, source);
}

TChartLinkedValues TChartAIRecord::CalcValues(const TParsedTokenList* tokens, TExcelFile* workbook, int32_t sheet,
                                              bool wantFormats, bool fixedOrientation, bool& byRows,
                                              int32_t cachedKind, const TChartValueSource& source) {
  TChartLinkedValues result;
  if (!tokens || tokens->Count() == 0 || !workbook) return result;
  std::vector<TLinkedArea> areas;
  // The sheet arrives 1-based and is resolved 0-based. An unreadable formula and one with too many
  // cells take the same way out: the cached values, or none without a cache. Their source formats
  // are unknown, so one empty string per value keeps the two lists equally long.
  if (!ResolveReferences(*tokens, *workbook, sheet - 1, 0, areas) || !WithinReadLimit(areas, *workbook)) {
    if (source.Cached) result.Values = source.Cached->SeriesValues(cachedKind, source.SeriesIndex, workbook);
    if (wantFormats) result.Formats.assign(result.Values.size(), std::u16string());
    return result;
  }
  TLinkedGrid grid = ReadGrid(areas, *workbook);
  if (grid.Rows == 0 || grid.Cols == 0) {
    result.Empty = true;
    return result;
  }
  // Single rows and single columns decide for themselves: 1 x 5 and 5 x 1 both give five points
  // whatever byRows says. For 3 rows by 2 columns, byRows true gives 3 points of 2 levels, false
  // gives 2 points of 3 levels.
  const bool alongColumns = grid.Rows == 1 || (grid.Cols > 1 && !byRows);
  if (!fixedOrientation) byRows = !alongColumns;
  const int32_t points = alongColumns ? grid.Cols : grid.Rows;
  const int32_t levels = alongColumns ? grid.Rows : grid.Cols;
  // The grid is stored row by row. In a grid of 3 rows by 2 columns, point 2 of level 1 is at 2 *
  // 2 + 1 = 5 when points are rows; when points are columns, point 1 of level 2 lands on the same
  // cell.
  const auto at = [&](int32_t point, int32_t level) {
    return static_cast<size_t>(alongColumns ? level * grid.Cols + point : point * grid.Cols + level);
  };
  result.Values.reserve(static_cast<size_t>(points));
  for (int32_t p = 0; p < points; ++p) {
    if (levels == 1) {
      // With one level the value keeps its type, so numbers stay numbers; only joined levels
      // become text.
      result.Values.push_back(grid.Values[at(p, 0)]);
      continue;
    }
    // Multi-level categories: the last level comes first.
    std::u16string text;
    for (int32_t l = 0; l < levels; ++l) {
      const std::u16string part = FormattedText(grid.Values[at(p, l)], grid.Formats[at(p, l)], workbook);
      // Each further level is put in front: a row with 2023 and Q1 gives "Q1", a blank line, then
      // "2023".
      text = l == 0 ? part : part + u"\n\n" + text;
    }
    result.Values.emplace_back(std::move(text));
  }
  if (wantFormats) {
    result.Formats = std::move(grid.Formats);
    // The grid has a format for each cell, more than there are points; the cut makes Formats as
    // long as Values. The joined values are texts, which FormattedText shows without a format.
    if (levels > 1) result.Formats.resize(static_cast<size_t>(points));
  }
  return result;
}

TChartStoredValues TChartAIRecord::CalcStoredValues(const TParsedTokenList* tokens, TExcelFile* workbook,
                                                    int32_t sheet) {
  TChartStoredValues result;
  if (!tokens || tokens->Count() == 0 || !workbook) return result;
  std::vector<TLinkedArea> areas;
  // On any failure FromCells stays false and the rest is unset, so the caller can tell an
  // unreadable formula from a range of blank cells, which has a Count but no Points.
  if (!ResolveReferences(*tokens, *workbook, sheet - 1, 0, areas) || !WithinReadLimit(areas, *workbook) ||
      areas.empty())
    return result;
  result.FromCells = true;
  const TLinkedArea& first = areas.front();
  result.FirstFormat =
      workbook->GetCellVisibleFormatDef(first.FirstSheet + 1, first.Cells.Top + 1, first.Cells.Left + 1).Format;
  if (areas.size() == 1 && first.FirstSheet == first.LastSheet) {
    const TXlsCellRange cells = CellsToRead(first, first.FirstSheet, *workbook);
    // A single row or column is left to the general loop below, where each cell is a point and
    // keeps its type.
    if (cells.RowCount() > 1 && cells.ColCount() > 1) {
      // One point per row, its columns joined as levels, the last level first.
      result.Count = cells.RowCount();
      // The value -1 means that no row has been collected yet, so the first call of flush adds
      // nothing.
      int32_t row = -1;
      std::vector<TCellValue> levels;
      const auto flush = [&] {
        if (row < 0) return;
        std::u16string text;
        for (int32_t l = 0; l < cells.ColCount(); ++l) {
          const std::u16string format =
              levels[static_cast<size_t>(l)].IsEmpty()
                  ? std::u16string()
                  : workbook->GetCellVisibleFormatDef(first.FirstSheet + 1, row + 1, cells.Left + l + 1).Format;
          const std::u16string part = FormattedText(levels[static_cast<size_t>(l)], format, workbook);
          text = l == 0 ? part : part + u"\n\n" + text;
        }
        result.Points.emplace_back(row - cells.Top, TCellValue(std::move(text)));
      };
      ForStoredCells(*workbook, first.FirstSheet, cells, [&](int32_t r, int32_t c, TCellValue value) {
        // Cells arrive row by row, so a change of row means the previous one is complete. The
        // levels are then reset to empty, which leaves a missing column as an empty level instead
        // of the value of the row before.
        if (r != row) {
          flush();
          row = r;
          levels.assign(static_cast<size_t>(cells.ColCount()), TCellValue());
        }
        levels[static_cast<size_t>(c - cells.Left)] = std::move(value);
      });
      // No further row follows to trigger it, so the last collected row is added here; with no
      // stored cells at all this does nothing.
      flush();
      return result;
    }
  }
  // Every cell one point: area by area, sheet by sheet, row by row.
  int64_t offset = 0;
  for (const TLinkedArea& area : areas)
    for (int32_t s = area.FirstSheet; s <= area.LastSheet; ++s) {
      const TXlsCellRange cells = CellsToRead(area, s, *workbook);
      ForStoredCells(*workbook, s, cells, [&](int32_t r, int32_t c, TCellValue value) {
        // The index counts blank cells too. For A1:A3,C1:C2 the second area starts at offset 3, so
        // C2 gets 3 + 1 * 1 + 0 = 4 of 5 points, even if A2 is blank and not listed.
        const int64_t index =
            offset + static_cast<int64_t>(r - cells.Top) * cells.ColCount() + (c - cells.Left);
        result.Points.emplace_back(static_cast<int32_t>(index), std::move(value));
      });
      // Moves on by the size of the whole clipped area, not by the cells found, to keep the
      // indexes in step with the order in which ReadGrid lists the cells.
      offset += static_cast<int64_t>(cells.RowCount()) * cells.ColCount();
    }
  result.Count = static_cast<int32_t>(offset); // at most MaxLinkedCells
  return result;
}

// ---- reference edits

namespace {
template <class F>
void AdjustTokens(TParsedTokenList* tokens, std::unique_ptr<TFormulaBounds>& bounds, F&& adjust) {
  // The shared guard for null and empty tokens, on which CopySheet and UpdateDeletedRanges rely.
  if (!tokens || tokens->Count() == 0) return;
  try {
    adjust(*tokens);
  } catch (const ETokenException& e) {
    bounds.reset(); // what was recorded may be partial: the next edit walks the tokens again
    XlsMessages::ThrowException(XlsErr::ErrBadChartFormula, {e.Token()});
  }
}

// Fresh bounds for an edit to fill.
TFormulaBounds* ClearedBounds(std::unique_ptr<TFormulaBounds>& bounds) {
  // The returned pointer is borrowed: bounds keeps the ownership, and the edit fills the object
  // through it while it walks the tokens.
  if (!bounds) bounds = std::make_unique<TFormulaBounds>();
  bounds->Clear();
  return bounds.get();
}
} // namespace

void TChartFormulaEdits::InsertRange(TParsedTokenList* tokens, std::unique_ptr<TFormulaBounds>& bounds,
                                     const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                     TSheetInfo& sheetInfo) {
  // Checked before ClearedBounds, so that a record without a formula does not get a bounds object
  // that describes nothing.
  if (!tokens || tokens->Count() == 0) return;
  // When the insert cannot reach the recorded area, no reference moves, so both the tokens and the
  // bounds stay valid as they are. Null bounds mean that nothing is known yet and the tokens must
  // be walked.
  if (bounds && bounds->OutBounds(range, sheetInfo, rowCount, colCount)) return;
  TFormulaBounds* filled = ClearedBounds(bounds);
  AdjustTokens(tokens, bounds, [&](TParsedTokenList& list) {
    // An insert passes the row and column counts and zero offsets; CopyRange calls the same
    // routine the other way round.
    TTokenManipulator::ArrangeInsertAndCopyRange(list, range, -1, -1, rowCount, colCount, 0, 0, sheetInfo, true,
                                                 filled);
  });
}

void TChartFormulaEdits::MoveRange(TParsedTokenList* tokens, std::unique_ptr<TFormulaBounds>& bounds,
                                   const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) {
  if (!tokens || tokens->Count() == 0) return;
  // A move has no shortcut through the bounds: the tokens are walked each time and the bounds are
  // recorded anew.
  TFormulaBounds* filled = ClearedBounds(bounds);
  AdjustTokens(tokens, bounds, [&](TParsedTokenList& list) {
    TTokenManipulator::ArrangeMoveRange(list, range, -1, -1, newRow, newCol, sheetInfo, filled);
  });
}

void TChartFormulaEdits::CopyRange(TParsedTokenList* tokens, std::unique_ptr<TFormulaBounds>& bounds,
                                   int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo) {
  if (!tokens || tokens->Count() == 0) return;
  TFormulaBounds* filled = ClearedBounds(bounds);
  AdjustTokens(tokens, bounds, [&](TParsedTokenList& list) {
    // There is no inserted range and both counts are 0, so the two offsets are all that this call
    // asks for.
    TTokenManipulator::ArrangeInsertAndCopyRange(list, TXlsCellRange(-1, -1, -1, -1), -1, -1, 0, 0, rowOffset,
                                                 colOffset, sheetInfo, true, filled);
  });
}

void TChartFormulaEdits::CopySheet(TParsedTokenList* tokens, std::unique_ptr<TFormulaBounds>& bounds,
                                   TSheetInfo& sheetInfo) {
  // Records no bounds of its own; they are passed along so that a failure half way can drop them.
  AdjustTokens(tokens, bounds, [&](TParsedTokenList& list) { TTokenManipulator::ArrangeInsertSheets(list, sheetInfo); });
}

void TChartFormulaEdits::UpdateDeletedRanges(TParsedTokenList* tokens, std::unique_ptr<TFormulaBounds>& bounds,
                                             TDeletedRanges& deletedRanges) {
  AdjustTokens(tokens, bounds,
               [&](TParsedTokenList& list) { TTokenManipulator::UpdateDeletedRanges(list, deletedRanges); });
}

bool TChartFormulaEdits::HasExternRefs(const TParsedTokenList* tokens) {
  if (!tokens || tokens->Count() == 0) return false;
  // Changes nothing, but reports a token it cannot follow with the same chart formula error as the
  // edits do.
  try {
    return TTokenManipulator::HasExternRefs(*tokens, false);
  } catch (const ETokenException& e) {
    XlsMessages::ThrowException(XlsErr::ErrBadChartFormula, {e.Token()});
  }
}

void TChartAIRecord::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                        TSheetInfo& sheetInfo) {
  // This and the edits below hand over the record's own tokens and bounds. A literal, a default or
  // a formula kept as raw bytes has an empty token list and passes through unchanged.
  TChartFormulaEdits::InsertRange(Tokens.get(), Bounds, range, rowCount, colCount, sheetInfo);
}

void TChartAIRecord::ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol,
                                      TSheetInfo& sheetInfo) {
  TChartFormulaEdits::MoveRange(Tokens.get(), Bounds, range, newRow, newCol, sheetInfo);
}

void TChartAIRecord::ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo) {
  TChartFormulaEdits::CopyRange(Tokens.get(), Bounds, rowOffset, colOffset, sheetInfo);
}

void TChartAIRecord::ArrangeCopySheet(TSheetInfo& sheetInfo) {
  TChartFormulaEdits::CopySheet(Tokens.get(), Bounds, sheetInfo);
}

void TChartAIRecord::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  TChartFormulaEdits::UpdateDeletedRanges(Tokens.get(), Bounds, deletedRanges);
}

bool TChartAIRecord::HasExternRefs() const { return TChartFormulaEdits::HasExternRefs(Tokens.get()); }

// ---- saving and copying

int32_t TChartAIRecord::FormulaSize() const {
  // Must choose its source in the same order as BuildBody, raw bytes before tokens, because the
  // total sizes are built on it and have to match what is written.
  if (!FRawFormula.empty()) return static_cast<int32_t>(FRawFormula.size());
  if (!Tokens || Tokens->Count() == 0) return 0;
  return TTokenManipulator::TotalSizeWithArray(*Tokens, TFormulaType::Chart);
}

std::vector<uint8_t> TChartAIRecord::BuildBody(INameRecordList* names) const {
  int32_t rpnLength = 0;
  std::vector<uint8_t> formula = FRawFormula;
  // The length field holds what the record stated when it was read, or what the converter reports,
  // and not the size of the byte vector, which may include data behind the formula proper.
  if (!FRawFormula.empty()) rpnLength = FRawLength;
  else if (Tokens && Tokens->Count() > 0)
    formula = TFormulaConvertInternalToBiff8::GetTokenData(names, *Tokens, TFormulaType::Chart, rpnLength);
  // Checked again here because edits and raw bytes do not pass through ParseDefinition. The error
  // carries the id of the last token, or 0 when there is none.
  if (FixedSize + formula.size() > MaxBodySize)
    XlsMessages::ThrowException(XlsErr::ErrBadChartFormula,
                                {Tokens && Tokens->Count() > 0 ? Tokens->GetToken(Tokens->Count() - 1)->GetId() : 0});
  std::vector<uint8_t> body(FixedSize + formula.size());
  body[0] = static_cast<uint8_t>(LinkType);
  body[1] = static_cast<uint8_t>(ReferenceType);
  BitOps::SetWord(body, 2, Flags);
  BitOps::SetWord(body, 4, FormatIndex);
  BitOps::SetWord(body, 6, rpnLength);
  std::copy(formula.begin(), formula.end(), body.begin() + FixedSize);
  return body;
}

void TChartAIRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const {
  // The body is built in full before anything is written, so a formula that is too long throws
  // with no part of this record in the stream. A literal text is not in the body but follows it as
  // a child record.
  const std::vector<uint8_t> body = BuildBody(saveData.Globals ? saveData.Globals->Names.get() : nullptr);
  SaveDataToStream(dataStream, body);
  if (Children) Children->SaveToStream(dataStream, saveData, row);
}

int32_t TChartAIRecord::TotalSizeNoHeaders() const {
  return FixedSize + FormulaSize() + (Children ? static_cast<int32_t>(Children->Get_TotalSizeNoHeaders()) : 0);
}

int32_t TChartAIRecord::TotalSize() const {
  // The 4 is the record header (id and length). A formula of 11 bytes makes 8 + 11 = 19 without it
  // and 23 with it, before the children.
  return 4 + FixedSize + FormulaSize() + (Children ? static_cast<int32_t>(Children->Get_TotalSize()) : 0);
}

std::unique_ptr<TBaseRecord> TChartAIRecord::MemberwiseClone() const {
  // The tokens have one owner: a member-wise clone gets its own copy of them.
  auto copy = std::make_unique<TChartAIRecord>();
  copy->LinkType = LinkType;
  copy->ReferenceType = ReferenceType;
  copy->Flags = Flags;
  copy->FormatIndex = FormatIndex;
  // Bounds are not copied and stay null, so the first insert on the clone walks its tokens and
  // records them anew.
  if (Tokens) copy->Tokens.reset(Tokens->Clone(false, nullptr));
  copy->FRawFormula = FRawFormula;
  copy->FRawLength = FRawLength;
  return copy;
}

std::unique_ptr<TChartBaseRecord> TChartAIRecord::CopyTo(TChartCache* cache, TSheetInfo* sheetInfo) const {
  std::unique_ptr<TChartBaseRecord> base = TChartBaseRecord::CopyTo(cache, sheetInfo);
  auto* copy = dynamic_cast<TChartAIRecord*>(base.get());
  if (!copy) XlsMessages::ThrowException(XlsErr::ErrInternal);
  TWorkbookGlobals* source = sheetInfo ? sheetInfo->SourceGlobals : nullptr;
  TWorkbookGlobals* dest = sheetInfo ? sheetInfo->DestGlobals : nullptr;
  // The copy may go into another workbook, where the functions of the formula belong to another
  // cache; within one workbook no cache is passed.
  const bool otherWorkbook = sheetInfo && sheetInfo->DiffWorkbook();
  TFunctionCache* functions = otherWorkbook && dest ? dest->FunctionCache.get() : nullptr;
  // Replaces whatever tokens the copy has with a clone made for the destination, so source and
  // copy never share tokens.
  if (Tokens) copy->Tokens.reset(Tokens->Clone(otherWorkbook, functions));
  // A format index counts in the list of its own workbook. The format itself is looked up in the
  // source and added to the destination, and the copy takes the index it gets there.
  if (source && dest && source != dest && source->Formats && dest->Formats)
    copy->FormatIndex = dest->Formats->AddFormat(source->Formats->Format(FormatIndex));
  // The copy starts without bounds, so its first insert looks at the tokens themselves.
  copy->Bounds.reset();
  return base;
}

} // namespace sarvex
