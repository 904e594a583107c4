#include "sarvex/xlsx/XlsxCellReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "runtime/AsciiText.h"
#include "runtime/LargeBlock.h"
#include "runtime/StrUtils.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/core/RichString.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevConvert.h"
#include "sarvex/core/VevDateTime.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/AttrToken.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/TableToken.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/FormulaRecord.h"
#include "sarvex/workbook/RowRecord.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/VirtualReader.h"
#include "sarvex/workbook/XlsxKeptSheetParts.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/PlainMarkup.h"
#include "sarvex/xlsx/XlsxFormulaText.h"
#include "sarvex/xlsx/xSSTRecord.h"

namespace sarvex {

namespace {

using morvaine::runtime::IntToStr;

constexpr int32_t XlsxCellReaderInvariantCulture = 0;
// The grid of an XLSX sheet.
constexpr int64_t XlsxRowCount = 1048576;
constexpr int32_t XlsxColCount = 16384;
// The most cells an array formula or a data table may span.
constexpr int64_t MaxFormulaRangeCells = int64_t{1} << 20;

// Refuses the file for what is wrong with a row (0-based) or with a cell in it.
[[noreturn]] void RowInvalid(const TOpenXmlReader& r, int64_t row, std::u16string_view what) {
  r.FileInvalid(u"row " + IntToStr(row + 1) + u": " + std::u16string(what));
}
[[noreturn]] void CellInvalid(const TOpenXmlReader& r, int32_t row, int32_t col, std::u16string_view what) {
  r.FileInvalid(u"cell " + TCellAddress(row + 1, col + 1).Get_CellRef() + u": " + std::u16string(what));
}

// Called while the error of a cell value that does not read is handled: raises it again naming
// the cell (0-based row and column).
[[noreturn]] void ValueUnread(const TOpenXmlReader& r, int32_t row, int32_t col) {
  r.ValueUnread(u"the value of cell " + TCellAddress(row + 1, col + 1).Get_CellRef(), u"v");
}

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t' || s.front() == u'\r' || s.front() == u'\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t' || s.back() == u'\r' || s.back() == u'\n'))
    s.remove_suffix(1);
  return s;
}

// A cell-format index as the cell entries hold it.
int32_t FormatIndex(TOpenXmlReader& r, int32_t row) {
  const int32_t xf = r.GetAttributeAsInt(u"s", 0);
  if (xf < 0 || xf > 0xFFFF) RowInvalid(r, row, u"its style index " + IntToStr(xf) + u" is outside 0 to 65535");
  return xf;
}

// A decimal of at most 15 digits ("-12.5"), as files write most numbers: the digits are exact as
// an integer and so is the power of ten, and dividing rounds once, which gives the correctly
// rounded value a full conversion gives. False for any other text.
bool ParseShortDecimal(std::u16string_view text, double& value) {
  static constexpr double Powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char16_t* p = text.data();
  const char16_t* const end = p + text.size();
  const bool negative = p != end && *p == u'-';
  if (negative) ++p;
  uint64_t digits = 0;
  int count = 0, decimals = 0;
  const auto takeDigits = [&](int& taken) {
    for (; p != end && *p >= u'0' && *p <= u'9'; ++p, ++taken) digits = digits * 10 + static_cast<uint64_t>(*p - u'0');
  };
  takeDigits(count);
  if (count == 0) return false;
  if (p != end && *p == u'.') {
    ++p;
    takeDigits(decimals);
    if (decimals == 0) return false;
  }
  if (p != end || count + decimals > 15) return false;
  value = static_cast<double>(digits) / Powers[decimals];
  if (negative) value = -value;
  return true;
}

// Plain decimal numbers, as files write them, are read straight; anything else (signs in odd
// places, blanks, "INF") goes through the runtime's conversion, which gives its error. A number
// just past the range of a double, as programs print the largest one, is that one, with a trace
// entry naming the cell (0-based row and column).
double ParseNumber(std::u16string_view text, int32_t row, int32_t col) {
  if (double value; ParseShortDecimal(text, value)) return value;
  char buf[40];
  if (text.size() < sizeof buf) {
    size_t n = 0;
    for (const char16_t c : text) {
      if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E')) {
        n = 0;
        break;
      }
      buf[n++] = static_cast<char>(c);
    }
    double value = 0;
    // from_chars takes no leading plus.
    if (n > 0 && buf[0] != '+') {
      const auto [end, error] = std::from_chars(buf, buf + n, value);
      if (error == std::errc() && end == buf + n) return value;
    }
  }
  double value = 0;
  bool beyond = false;
  if (!Convert::TryXmlToDouble(Trim(text), value, beyond)) return Convert::ToDouble(Trim(text), XlsxCellReaderInvariantCulture);
  if (beyond) TOpenXmlReader::ReportValueBeyondRange(u"cell " + TCellAddress(row + 1, col + 1).Get_CellRef(), Trim(text));
  return value;
}

std::u16string MissingSharedString(int64_t index) {
  return u"it names shared string " + IntToStr(index) + u", which the shared-string table does not hold";
}

// A shared-string index: plain digits, as files write them, are read straight; anything else goes
// through the runtime's conversion, which gives its error.
int64_t ParseIndex(std::u16string_view text) {
  const int64_t value = morvaine::runtime::DigitsValue(text, 10);
  return value >= 0 ? value : Convert::ToInt64(Trim(text));
}

// A number cell, in the inline RK form when the value has one; a record for any other value comes
// from the room the sheet's cells take while it loads (cells is null for cells not stored).
TCell NumberCell(TCellList* cells, int32_t col, int32_t xf, double value) {
  int32_t rk = 0;
  if (TRKRecord::EncodeRK(value, rk)) return TCell::Create(col, xf, rk);
  return TCell::Hold(col, xf, cells ? cells->NewLoadedNumber(value) : std::make_unique<TNumberRecord>(value).release());
}

// The store a cell read goes to; null for the cells a virtual reader is given instead.
TCellList* StoredCells(const TXlsxSheetDataContext& ctx) { return ctx.VirtualReader ? nullptr : ctx.Sheet.Cells.get(); }

uint32_t MetadataIndex(TOpenXmlReader& r, std::u16string_view name, int32_t row, int32_t col) {
  const int64_t v = r.GetAttributeAsLong(name, 0);
  if (v < 0 || v > 0xFFFFFFFFLL)
    CellInvalid(r, row, col, u"its metadata index " + std::u16string(name) + u"=" + IntToStr(v) + u" is out of range");
  return static_cast<uint32_t>(v);
}

std::unique_ptr<TParsedTokenList> OneToken(TBaseParsedToken* token) {
  return std::make_unique<TParsedTokenList>(TParsedTokenList::TTokenArray{token});
}

// The cell of an "r1" or "r2" input reference, 1-based; row 0 column 0 when absent. The data
// table's own cell (0-based) names the place of an error.
void ReadCellInput(TOpenXmlReader& r, std::u16string_view name, int32_t tableRow, int32_t tableCol, int32_t& row,
                   int32_t& col) {
  const std::u16string text = r.GetAttribute(name);
  row = 0;
  col = 0;
  if (Trim(text).empty()) return;
  TExcelFile* book = nullptr;
  int32_t s1 = 0, s2 = 0, r2 = 0, c2 = 0;
  const auto invalid = [&](std::u16string_view what) {
    CellInvalid(r, tableRow, tableCol,
                u"the data table's input cell " + std::u16string(name) + u"=" + TOpenXmlReader::Quoted(text) + u" " +
                                         std::u16string(what));
  };
  if (!TCellAddress::TryParseAddress(nullptr, Trim(text), 1, book, s1, s2, row, col, r2, c2))
    invalid(u"is no cell reference");
  if (row < 1 || row > XlsxRowCount || col < 1 || col > XlsxColCount) invalid(u"lies outside the sheet");
}

// A "c" element in the form spreadsheet programs write nearly every cell in: attributes r, s and t
// at most once each, and at most one child, "v", whose text needs no decoding; whitespace
// between tags. Read straight from the XML reader's buffer, so that a cell costs no names,
// attribute strings or value copies.
struct TPlainCell {
  std::u16string_view Ref, Style, Type, Value;
  bool HasValue = false;
  bool Empty = false; // written as an empty element
};

// Reads the plain cell at the start of text (after whitespace); returns its length, or 0 when the
// text does not start with a whole plain cell (another element, an end tag, anything the general
// path decodes or checks, or a cell cut off by the end of text).
size_t ScanPlainCell(std::u16string_view text, TPlainCell& cell) {
  using namespace PlainMarkup;
  cell = TPlainCell();
  const char16_t* const begin = text.data();
  const char16_t* const end = begin + text.size();
  const char16_t* p = SkipSpace(begin, end);
  if (!At(p, end, u"<c")) return 0;
  p += 2;
  bool seen[3] = {false, false, false};
  for (;;) {
    const char16_t* const before = p;
    p = SkipSpace(p, end);
    if (p == end) return 0;
    if (*p == u'>') {
      ++p;
      break;
    }
    if (*p == u'/') {
      if (!At(p, end, u"/>")) return 0;
      cell.Empty = true;
      return static_cast<size_t>(p + 2 - begin);
    }
    // An attribute starts after whitespace (this also refuses names longer than "c").
    if (p == before || end - p < 4 || p[1] != u'=') return 0;
    const int slot = *p == u'r' ? 0 : *p == u's' ? 1 : *p == u't' ? 2 : -1;
    const char16_t quote = p[2];
    if (slot < 0 || seen[slot] || (quote != u'"' && quote != u'\'')) return 0;
    seen[slot] = true;
    const char16_t* const close = Find(p + 3, end, quote);
    if (close == end) return 0;
    (slot == 0 ? cell.Ref : slot == 1 ? cell.Style : cell.Type) =
        std::u16string_view(p + 3, static_cast<size_t>(close - p - 3));
    p = close + 1;
  }
  p = SkipSpace(p, end);
  if (At(p, end, u"<v>")) {
    const char16_t* const start = p + 3;
    const char16_t* q = start;
    for (; q != end && *q != u'<'; ++q)
      // References, escapes and carriage returns are the general path's to decode.
      if (*q == u'&' || *q == u'_' || *q == u'\r') return 0;
    if (!At(q, end, u"</v>")) return 0;
    cell.Value = std::u16string_view(start, static_cast<size_t>(q - start));
    cell.HasValue = true;
    p = SkipSpace(q + 4, end);
  }
  if (!At(p, end, u"</c>")) return 0;
  return static_cast<size_t>(p + 4 - begin);
}

// The 0-based column of a reference of letters and digits ("AB12"), or -1 for any other text and
// for a column past the grid.
int32_t PlainColumn(std::u16string_view ref) {
  int32_t col = 0;
  size_t i = 0;
  for (; i < ref.size() && ref[i] >= u'A' && ref[i] <= u'Z'; ++i) {
    col = col * 26 + (ref[i] - u'A' + 1);
    if (col > XlsxColCount) return -1;
  }
  if (i == 0) return -1;
  for (; i < ref.size(); ++i)
    if (ref[i] < u'0' || ref[i] > u'9') return -1;
  return col - 1;
}

// A cell-format index of at most five digits, or -1 for any other text or a value past 0xFFFF.
int32_t PlainFormatIndex(std::u16string_view text) {
  const int64_t value = morvaine::runtime::DigitsValue(text, 5);
  return value <= 0xFFFF ? static_cast<int32_t>(value) : -1;
}

bool AllLetters(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); });
}

// The cells of one row read so far and not yet placed: they go to the row in one step, in the
// order read, as if added one by one. Whatever is left when reading fails is placed then, as the
// cells before a failing one would have been.
class TRowRun {
public:
  TRowRun(TCellList& cells, int32_t row, std::vector<TCell>& buffer) : FCells(cells), FRow(row), FBuffer(buffer) {
    FBuffer.clear();
  }
  ~TRowRun() {
    // Only reached with cells left when an exception leaves the row.
    if (FBuffer.empty()) return;
    try {
      Place();
    } catch (...) {
      // Placing frees what it cannot place; the first failure is the one reported.
    }
  }
  TRowRun(const TRowRun&) = delete;
  TRowRun& operator=(const TRowRun&) = delete;

  void Add(TCell cell) {
    try {
      FBuffer.push_back(cell);
    } catch (...) {
      cell.FreeRec();
      throw;
    }
  }
  // The run belongs to the row from here on, placed or freed.
  void Place() {
    if (FBuffer.empty()) return;
    struct TClear {
      std::vector<TCell>& Buffer;
      ~TClear() { Buffer.clear(); }
    } clear{FBuffer};
    FCells.AddLoadedRun(FRow, FBuffer, false);
  }

private:
  TCellList& FCells;
  int32_t FRow;
  std::vector<TCell>& FBuffer; // the sheet's, so that its room serves every row
};

// Reads the plain cells after the current tag into the run, up to the first one that is not
// plain (or not whole in the window); the cursor keeps standing on its tag.
void ReadPlainCells(TXlsxSheetDataContext& ctx, int32_t row, int32_t& lastCol, TRowRun& run) {
  TOpenXmlReader& r = ctx.Reader;
  TPlainCell plain;
  for (;;) {
    const std::u16string_view text = r.Ahead(PlainMarkup::Window);
    const size_t length = ScanPlainCell(text, plain);
    if (length == 0) return;
    int32_t col;
    if (!plain.Ref.empty()) {
      col = PlainColumn(plain.Ref);
      if (col < 0) return;
    } else {
      if (lastCol + 1 >= XlsxColCount) return;
      col = lastCol + 1;
    }
    const int32_t xf = plain.Style.empty() ? 0 : PlainFormatIndex(plain.Style);
    if (xf < 0 || !AllLetters(plain.Type)) return;
    // A member of an array formula's range is read by the general path, which keeps the formula.
    if (!plain.Empty && ctx.MultiCellArray && ctx.Sheet.Cells->GetFormula(row, col)) return;
    lastCol = col;
    if (plain.Empty) {
      run.Add(TCell::CreateBlank(col, xf));
    } else {
      try {
        run.Add(TXlsxCellReader::GetSimpleCell(ctx, col, xf, plain.Value, plain.HasValue, nullptr, plain.Type));
      } catch (const EConvertError&) {
        ValueUnread(r, row, col);
      } catch (const ESarvexCoreException&) {
        ValueUnread(r, row, col);
      }
    }
    r.PassOver(length);
  }
}

} // namespace

TSharedFmlaData::TSharedFmlaData() = default;
TSharedFmlaData::TSharedFmlaData(int32_t row, int32_t col, std::unique_ptr<TParsedTokenList> tokens)
    : Row(row), Col(col), Tokens(std::move(tokens)) {}
TSharedFmlaData::TSharedFmlaData(TSharedFmlaData&&) noexcept = default;
TSharedFmlaData& TSharedFmlaData::operator=(TSharedFmlaData&&) noexcept = default;
TSharedFmlaData::~TSharedFmlaData() = default;

double TXlsxCellReader::GetDefaultRowHeight(const TSheet& sheet) { return sheet.Get_DefRowHeight() / 20.0; }

void TXlsxCellReader::ReadRow(TXlsxSheetDataContext& ctx) {
  TOpenXmlReader& r = ctx.Reader;
  int64_t row = ctx.LastRow + 1;
  const std::u16string rowText = r.GetAttribute(u"r");
  if (!Trim(rowText).empty()) {
    try {
      row = Convert::ToInt64(Trim(rowText)) - 1;
    } catch (const EConvertError&) {
      r.ValueUnread(u"attribute r");
    }
  }
  if (row < 0 || row >= XlsxRowCount)
    r.FileInvalid(u"row number " + IntToStr(row + 1) + u" is outside 1 to " + IntToStr(XlsxRowCount));
  ctx.LastRow = static_cast<int32_t>(row);
  const int32_t rowIndex = ctx.LastRow;

  // A row record each, made from the heap.
  morvaine::runtime::PrefaultHeapEnd();
  const int32_t xf = FormatIndex(r, rowIndex);
  const bool customFormat = r.GetAttributeAsBool(u"customFormat", false);
  double height = r.GetAttributeAsDouble(u"ht", GetDefaultRowHeight(ctx.Sheet));
  if (!std::isfinite(height)) RowInvalid(r, rowIndex, u"its height is not a finite number");
  // Heights past what a row can show are kept at the largest one.
  height = std::clamp(std::round(height * 20), 0.0, static_cast<double>(TVevConsts::Get_MaxRowHeight()));
  auto rowRecord = std::make_unique<TRowRecord>(
      xf, customFormat, static_cast<int32_t>(height), r.GetAttributeAsBool(u"customHeight", false),
      r.GetAttributeAsBool(u"collapsed", false), r.GetAttributeAsBool(u"hidden", false),
      std::clamp(r.GetAttributeAsInt(u"outlineLevel", 0), 0, 7), r.GetAttributeAsBool(u"ph", false),
      r.GetAttributeAsBool(u"thickTop", false), r.GetAttributeAsBool(u"thickBot", false));
  TCellList& cells = *ctx.Sheet.Cells;
  TRowRecord* rowRec = rowRecord.get();
  if (!ctx.VirtualReader) cells.AddRowRecord(rowIndex, std::move(rowRecord));

  if (r.IsSimpleTag()) {
    r.NextTag();
    return;
  }
  const std::u16string raw = r.RecordRawName();
  int32_t lastCol = -1;
  TArrayAndTableFmlaData arrayData;
  TRowRun run(cells, rowIndex, ctx.RowCells);
  // The cursor stands on the row's start tag or on the last tag of a cell read: the plain cells
  // after it are read in place, the rest one tag at a time.
  bool onNextTag = false;
  for (;;) {
    if (!onNextTag) {
      if (!ctx.VirtualReader) ReadPlainCells(ctx, rowIndex, lastCol, run);
      r.NextTag();
    }
    onNextTag = false;
    if (r.AtEndElement(raw)) break;
    run.Place();
    if (r.RecordNameChar() != u'c') {
      std::u16string xml;
      r.GetXml(xml);
      rowRec->AddFutureStorage(std::make_unique<TFutureStorageRecord>(xml));
      onNextTag = true;
      continue;
    }
    const TCell cell = GetCell(ctx, rowIndex, lastCol, arrayData);
    const int32_t cellXF = cell.Get_XF();
    cells.AddRecord(cell, rowIndex, false, ctx.VirtualReader);
    if (ctx.VirtualReader && ctx.VirtualReader->Get_StopReading()) {
      // The rest of the row is not wanted: pass over it.
      r.NextTag();
      while (!r.AtEndElement(raw)) r.FinishTagAndIgnoreChildren();
      return;
    }
    if (!arrayData.ArrayRange.IsNull())
      PopulateArrayFormula(ctx, arrayData.ArrayRange, cellXF);
    else if (!arrayData.TableRange.IsNull())
      PopulateArrayFormula(ctx, arrayData.TableRange, cellXF);
  }
  run.Place();
}

TCell TXlsxCellReader::GetCell(TXlsxSheetDataContext& ctx, int32_t row, int32_t& lastCol,
                               TArrayAndTableFmlaData& arrayData) {
  TOpenXmlReader& r = ctx.Reader;
  arrayData = TArrayAndTableFmlaData();
  const std::u16string ref = r.GetAttribute(u"r");
  const std::u16string_view refText = Trim(ref);
  if (!refText.empty()) {
    // Only the column letters count: the row comes from the row element.
    int64_t col = 0;
    size_t i = 0;
    for (; i < refText.size(); ++i) {
      const char16_t c = refText[i];
      if (c == u'$') continue;
      const char16_t u = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
      if (u < u'A' || u > u'Z') break;
      col = col * 26 + (u - u'A' + 1);
      if (col > XlsxColCount)
        RowInvalid(r, row, u"the cell reference " + TOpenXmlReader::Quoted(refText) + u" lies past the last column");
    }
    if (col < 1) TVevMessages::ThrowException(VevErr{26}, {std::u16string(refText)});
    lastCol = static_cast<int32_t>(col - 1);
  } else {
    if (lastCol + 1 >= XlsxColCount) RowInvalid(r, row, u"a cell without a reference would lie past the last column");
    ++lastCol;
  }
  const int32_t col = lastCol;
  const std::u16string format = r.GetAttribute(u"s");
  int32_t xf = 0;
  try {
    if (!format.empty()) xf = Convert::ToInt32(Trim(format));
  } catch (const EConvertError&) {
    r.ValueUnread(u"attribute s");
  }
  if (xf < 0 || xf > 0xFFFF) CellInvalid(r, row, col, u"its style index " + IntToStr(xf) + u" is outside 0 to 65535");
  const std::u16string type = r.GetAttribute(u"t");
  // Most cells have no attribute beyond r, s and t: the metadata indexes are looked for only when
  // there are more.
  const int32_t known = (ref.empty() ? 0 : 1) + (type.empty() ? 0 : 1) + (format.empty() ? 0 : 1);
  const bool more = r.AttributeCount() > known;
  const uint32_t cellMeta = more ? MetadataIndex(r, u"cm", row, col) : 0;
  const uint32_t valueMeta = more ? MetadataIndex(r, u"vm", row, col) : 0;
  if (cellMeta != 0 || valueMeta != 0) {
    if (!ctx.Sheet.CellMetadata) ctx.Sheet.CellMetadata = std::make_unique<TCellMetadataRefs>();
    ctx.Sheet.CellMetadata->Add(row, col, cellMeta, valueMeta);
  }

  if (r.IsSimpleTag()) return TCell::CreateBlank(col, xf);
  const std::u16string raw = r.RecordRawName();
  if (!r.NextTag()) CellInvalid(r, row, col, u"the part ends inside the cell");

  std::unique_ptr<TFormulaRecord> formula;
  bool hasFormula = false;
  std::u16string value;
  bool hasValue = false;
  std::unique_ptr<TRichString> inlineString;
  while (!r.OnEndElement(raw)) {
    const char16_t c = r.RecordNameChar();
    if (c == u'f') {
      formula = GetFormula(ctx, row, col, arrayData);
      hasFormula = formula != nullptr;
    } else if (c == u'v') {
      value = r.ReadValueAsString();
      hasValue = true;
    } else if (r.RecordLocalName() == u"is" && r.RecordName() == u"is") {
      inlineString = std::make_unique<TRichString>();
      TxSSTRecord::LoadRichStringFromXml(r, *inlineString, MaxCellTextLength);
    } else {
      // Kept by the cell's position and written back inside the same cell.
      std::u16string xml;
      r.GetXml(xml);
      if (!ctx.Sheet.XlsxParts) ctx.Sheet.XlsxParts = std::make_unique<TXlsxKeptSheetParts>();
      ctx.Sheet.XlsxParts->CellXml.Add(row, col, TFutureStorageRecord::RemoveIncompatible(xml));
    }
  }

  // A value that does not read names its cell.
  try {
    if (!hasFormula) {
      // A later cell of an array formula's (or data table's) range holds the formula's result
      // there: it stays a member of the range, with its own format and that value as the result.
      // Only a sheet with such a range has members to look for.
      uint64_t anchor = 0;
      if (const TFormulaRecord* member =
              ctx.VirtualReader || !ctx.MultiCellArray ? nullptr : ctx.Sheet.Cells->GetFormula(row, col);
          member && member->IsExp(anchor) && type != u"s" && type != u"inlineStr") {
        auto kept = TFormulaRecord::Create(row, col, TXlsCellRange::Null(), member->CloneData(), nullptr,
                                           TFormula::Create(), member->OptionFlags, ctx.Dates1904, 0, member->Get_bx());
        SetFormulaValue(ctx, row, col, *kept, value, hasValue, type);
        return TCell::Create(col, xf, kept.release());
      }
      return GetSimpleCell(ctx, col, xf, value, hasValue, inlineString.get(), type);
    }
    if (type == u"s" && hasValue && !value.empty() && ctx.SST) {
      // Gnumeric gives a formula's text result as a shared string: that string is the result.
      const int64_t index = ParseIndex(value);
      if (!ctx.SST->IsFileIndex(index)) CellInvalid(r, row, col, MissingSharedString(index));
      TSSTEntry* entry = ctx.SST->AttachToSST(static_cast<int32_t>(index));
      const std::u16string text = entry->Text();
      entry->ReleaseRecVirt();
      if (!ctx.FormulaResultAsSharedString && TSarvexTrace::Get_HasListeners())
        TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
            SarvexError::RecoveryInvalidRecordProperty,
            u"The formula at " + TCellAddress(row + 1, col + 1).Get_CellRef() +
                u" gives its text result as a shared string; it is read as the formula's text result."));
      ctx.FormulaResultAsSharedString = true;
      SetFormulaValue(ctx, row, col, *formula, text, true, u"str");
      return TCell::Create(col, xf, formula.release());
    }
    SetFormulaValue(ctx, row, col, *formula, value, hasValue, type);
    return TCell::Create(col, xf, formula.release());
  } catch (const EConvertError&) {
    ValueUnread(r, row, col);
  } catch (const ESarvexCoreException&) {
    ValueUnread(r, row, col);
  }
}

TCell TXlsxCellReader::GetSimpleCell(TXlsxSheetDataContext& ctx, int32_t col, int32_t xf, std::u16string_view value,
                                     bool hasValue, const TRichString* inlineString, std::u16string_view type) {
  // Numbers and shared strings, nearly every cell, first: without a value they hold nothing.
  const char16_t kind = type.size() == 1 ? type[0] : type.empty() ? u'n' : u'\0';
  if (kind == u'n' || kind == u's') {
    if (!hasValue || value.empty()) return TCell::CreateBlank(col, xf);
    if (kind == u'n') return NumberCell(StoredCells(ctx), col, xf, ParseNumber(value, ctx.LastRow, col));
    if (!ctx.SST)
      CellInvalid(ctx.Reader, ctx.LastRow, col, u"it names a shared string, but no shared-string table is read");
    const int64_t index = ParseIndex(value);
    if (!ctx.SST->IsFileIndex(index)) CellInvalid(ctx.Reader, ctx.LastRow, col, MissingSharedString(index));
    return TCell::Hold(col, xf, ctx.SST->AttachToSST(static_cast<int32_t>(index)));
  }
  // An empty "v" of a text cell is an empty text; an inline-string cell without its "is" element
  // holds nothing.
  if ((!hasValue || value.empty()) && type != u"inlineStr" && !(hasValue && type == u"str"))
    return TCell::CreateBlank(col, xf);
  if (type == u"inlineStr" && !inlineString) return TCell::CreateBlank(col, xf);
  switch (kind) {
  case u'b': return TCell::Create(col, xf, new TBoolErrRecord(VevConvert::ToXlsxBoolean(Trim(value))));
  case u'e': return TCell::Create(col, xf, new TBoolErrRecord(TFormulaMessages::StringToErrCode(Trim(value), true)));
  case u'd': {
    const TDateTime date = Convert::ToISODateTime(Trim(value));
    return NumberCell(StoredCells(ctx), col, xf, TVevDateTime::ToOADate(ctx.Dates1904, date));
  }
  default: break;
  }
  if (type == u"inlineStr" || type == u"str") {
    if (!ctx.SST || !ctx.Workbook)
      CellInvalid(ctx.Reader, ctx.LastRow, col, u"it holds text, but no shared-string table is read to keep it");
    // A plain text cell goes to the shared strings as well: the model has no other text cell
    // that both file formats can write.
    if (type == u"str") return TCell::Create(col, xf, ctx.SST->AddString(value, {}));
    const TRichString empty;
    return TCell::Create(col, xf, ctx.SST->AddString(inlineString ? *inlineString : empty, *ctx.Workbook));
  }
  // Any other type reads as a number.
  return NumberCell(StoredCells(ctx), col, xf, ParseNumber(value, ctx.LastRow, col));
}

TXlsCellRange TXlsxCellReader::ReadFormulaReferences(TOpenXmlReader& r, int32_t row, int32_t col) {
  const std::u16string text = r.GetAttribute(u"ref");
  const auto invalid = [&](std::u16string_view what) {
    CellInvalid(r, row, col, u"the formula's range " + TOpenXmlReader::Quoted(text) + u" " + std::u16string(what));
  };
  TExcelFile* book = nullptr;
  int32_t s1 = -1, s2 = -1, r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  if (!TCellAddress::TryParseAddress(nullptr, Trim(text), -1, book, s1, s2, r1, c1, r2, c2))
    invalid(u"is no range reference");
  if (book != nullptr || s1 != -1 || s2 != -1 || std::u16string_view(text).find(u'!') != std::u16string_view::npos)
    invalid(u"names a sheet or a book");
  if (r1 < 1 || c1 < 1 || r2 < r1 || c2 < c1 || r2 > XlsxRowCount || c2 > XlsxColCount)
    invalid(u"lies outside the sheet");
  if (static_cast<int64_t>(r2 - r1 + 1) * (c2 - c1 + 1) > MaxFormulaRangeCells)
    invalid(u"spans more than " + IntToStr(MaxFormulaRangeCells) + u" cells");
  return TXlsCellRange(r1 - 1, c1 - 1, r2 - 1, c2 - 1);
}

std::unique_ptr<TFormulaRecord> TXlsxCellReader::GetFormula(TXlsxSheetDataContext& ctx, int32_t row, int32_t col,
                                                            TArrayAndTableFmlaData& arrayData) {
  TOpenXmlReader& r = ctx.Reader;
  const std::u16string type = r.GetAttribute(u"t");
  const int64_t si = r.GetAttributeAsLong(u"si", -1);
  const bool ca = r.GetAttributeAsBool(u"ca", false);
  const bool aca = r.GetAttributeAsBool(u"aca", false);
  const bool bx = r.GetAttributeAsBool(u"bx", false);
  const int32_t options = ca ? 1 : 0;
  const int32_t arrayOptions = aca ? 1 : 0;
  const TFormula noValue = TFormula::Create();

  if (type == u"dataTable") {
    const TXlsCellRange range = ReadFormulaReferences(r, row, col);
    if (range.Top != row || range.Left != col) CellInvalid(r, row, col, u"the data table's range does not start at it");
    const bool dtr = r.GetAttributeAsBool(u"dtr", false);
    const bool dt2D = r.GetAttributeAsBool(u"dt2D", false);
    const bool del1 = r.GetAttributeAsBool(u"del1", false);
    const bool del2 = r.GetAttributeAsBool(u"del2", false);
    int32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    ReadCellInput(r, u"r1", row, col, r1, c1);
    ReadCellInput(r, u"r2", row, col, r2, c2);
    if (del1) r1 = c1 = 0;
    if (del2) r2 = c2 = 0;
    r.FinishTag();
    arrayData.TableRange = range;
    auto formula = TFormulaRecord::Create(row, col, TXlsCellRange::Null(), OneToken(new TTableToken(range.Top, range.Left)),
                                          nullptr, noValue, options, ctx.Dates1904, 0, bx);
    const int32_t tableOptions = options | (dtr ? 0x04 : 0) | (dt2D ? 0x08 : 0) | (del1 ? 0x10 : 0) | (del2 ? 0x20 : 0);
    formula->Table = std::make_unique<TTableRecord>(0x0236, tableOptions, range.Top, range.Left, range.Bottom,
                                                    range.Right, r1 - 1, c1 - 1, r2 - 1, c2 - 1);
    return formula;
  }

  bool newShared = false;
  if (type == u"array") {
    arrayData.ArrayRange = ReadFormulaReferences(r, row, col);
    if (arrayData.ArrayRange.Top != row || arrayData.ArrayRange.Left != col)
      CellInvalid(r, row, col, u"the array formula's range does not start at it");
  } else if (type == u"shared" && si >= 0) {
    if (si > INT32_MAX) CellInvalid(r, row, col, u"its shared formula index " + IntToStr(si) + u" is out of range");
    const auto found = ctx.Shared.find(static_cast<int32_t>(si));
    if (found != ctx.Shared.end()) {
      r.FinishTag();
      auto formula = TFormulaRecord::Create(row, col, TXlsCellRange::Null(),
                                            std::unique_ptr<TParsedTokenList>(found->second.Tokens->Clone(false, nullptr)),
                                            nullptr, noValue, options, ctx.Dates1904, arrayOptions, bx);
      formula->MixShared(*formula->Tokens, row, col);
      return formula;
    }
    newShared = true;
  }

  std::u16string text = r.ReadValueAsString();
  if (text.empty()) {
    // No formula, as when the element is absent: an empty array formula spans no range either.
    arrayData.ArrayRange = TXlsCellRange::Null();
    return nullptr;
  }
  if (text[0] == u'=') text.erase(0, 1);
  text.insert(0, 1, u'=');

  std::unique_ptr<TParsedTokenList> tokens;
  // Left out, the cell keeps the value the file caches for it; the cells of its array range, and
  // those that share it, keep theirs too.
  const auto leaveOut = [&] {
    LeaveOutInvalidFormula(ctx.Workbook, FormulaCellPlace(ctx.Workbook, ctx.SheetNumber, row, col));
    arrayData.ArrayRange = TXlsCellRange::Null();
  };
  try {
    TFormulaConvertTextToInternal parser(ctx.Workbook, ctx.SheetNumber, false, std::move(text), true, newShared);
    parser.SetReadingXlsx(ctx.StructRefs);
    if (ctx.Workbook && ctx.Sheet.Get_SheetType() == TSheetType::Macro) parser.SetInMacroSheet();
    parser.SetStartForRelativeRefs(row, col);
    parser.Parse();
    tokens = parser.GetTokens();
  } catch (const ESarvexException&) {
    leaveOut();
    return nullptr;
  } catch (const EConvertError&) {
    leaveOut();
    return nullptr;
  }
  if (!tokens) CellInvalid(r, row, col, u"its formula reads as nothing");
  if (newShared)
    ctx.Shared[static_cast<int32_t>(si)] =
        TSharedFmlaData(row, col, std::unique_ptr<TParsedTokenList>(tokens->Clone(false, nullptr)));

  std::unique_ptr<TParsedTokenList> arrayTokens;
  if (!arrayData.ArrayRange.IsNull()) {
    arrayTokens = std::move(tokens);
    tokens = OneToken(new TExp_Token(row, col));
  }
  auto formula = TFormulaRecord::Create(row, col, arrayData.ArrayRange, std::move(tokens), std::move(arrayTokens),
                                        noValue, options, ctx.Dates1904, arrayOptions, bx);
  if (newShared) formula->MixShared(*formula->Tokens, row, col);
  return formula;
}

void TXlsxCellReader::SetFormulaValue(TXlsxSheetDataContext& ctx, int32_t row, int32_t col, TFormulaRecord& formula,
                                      const std::u16string& value, bool hasValue, const std::u16string& type) {
  // An empty value (openpyxl writes <v></v> after every formula) is no result, as no value is;
  // only a text result can be empty.
  if (!hasValue || (value.empty() && type != u"str")) {
    formula.Result = TSingleFormulaValue();
    return;
  }
  const auto trace = [&](std::u16string what) {
    if (!TSarvexTrace::Get_HasListeners()) return;
    TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
        SarvexError::RecoveryInvalidRecordProperty,
        u"The formula in cell " + TCellAddress(row + 1, col + 1).Get_CellRef() + u" " + what));
  };
  if (type == u"b")
    formula.Result = TSingleFormulaValue(VevConvert::ToXlsxBoolean(Trim(value)));
  else if (type == u"e") {
    const std::u16string_view text = Trim(value);
    const TVevFormulaErrorValue error = TFormulaMessages::StringToErrCode(text, false);
    if (TFormulaMessages::ErrString(error) == text)
      formula.Result = TSingleFormulaValue(error);
    else {
      formula.Result = TSingleFormulaValue();
      trace(u"caches the unknown error \"" + std::u16string(text) + u"\"; it is read without a result.");
    }
  } else if (type == u"str")
    formula.Result = TSingleFormulaValue(value);
  else if (type == u"s")
    CellInvalid(ctx.Reader, row, col, u"its formula result names a shared string, but no shared-string table is read");
  else if (type == u"inlineStr")
    CellInvalid(ctx.Reader, row, col, u"its formula result is given as an inline string, which a formula cannot hold");
  else
    formula.Result = TSingleFormulaValue(ParseNumber(value, row, col));
}

void TXlsxCellReader::PopulateArrayFormula(TXlsxSheetDataContext& ctx, const TXlsCellRange& range, int32_t masterXF) {
  if (range.Bottom > range.Top || range.Right > range.Left) ctx.MultiCellArray = true;
  TCellList& cells = *ctx.Sheet.Cells;
  TFormulaRecord* master = nullptr;
  if (!ctx.VirtualReader) master = cells.GetFormula(range.Top, range.Left);
  if (ctx.VirtualReader) return; // the reader keeps what it needs of the master itself
  if (!master) TVevMessages::ThrowException(VevErr::InternalError);
  for (int32_t row = range.Top; row <= range.Bottom; ++row)
    for (int32_t col = range.Left; col <= range.Right; ++col) {
      if (row == range.Top && col == range.Left) continue;
      auto member = TFormulaRecord::Create(row, col, TXlsCellRange::Null(), master->CloneData(), nullptr,
                                           TFormula::Create(), master->OptionFlags, ctx.Dates1904, 0, master->Get_bx());
      cells.AddRecord(TCell::Create(col, masterXF, member.release()), row, false, nullptr);
    }
}

} // namespace sarvex
