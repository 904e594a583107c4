#include "sarvex/xlsx/XlsxCellWriter.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "sarvex/core/VevConsts.h"
#include "sarvex/workbook/Cell.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/workbook/RowRecord.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/XlsxKeptSheetParts.h"
#include "sarvex/xlsx/XlsxRichStringWriter.h"

namespace sarvex {

void TXlsxCellOutput::WriteInlineString(const TExcelString& text) {
  FWriter.WriteStartElement(u"is", false);
  TXlsxRichStringWriter::WriteRichOrPlainText(FWriter, FXls, text);
  FWriter.WriteEndElement();
}

namespace {
template <class TText>
void AppendAscii(TText& text, const char* first, const char* last) {
  text.append(first, last);
}

template <class TText>
void AppendInt(TText& text, int64_t value) {
  char buf[24];
  AppendAscii(text, buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

// The letters of a 0-based column ("A" to "XFD"); columns past the sheet's get as many letters
// as they need, a negative one none.
char* PutColumn(char* out, int32_t col) {
  if (col < 0) return out;
  if (col < 26) {
    *out++ = static_cast<char>('A' + col);
  } else if (col < 26 + 26 * 26) {
    col -= 26;
    *out++ = static_cast<char>('A' + col / 26);
    *out++ = static_cast<char>('A' + col % 26);
  } else {
    char letters[8];
    int n = 0;
    for (int64_t c = static_cast<int64_t>(col) + 1; c > 0; c = (c - 1) / 26)
      letters[n++] = static_cast<char>('A' + (c - 1) % 26);
    while (n > 0) *out++ = letters[--n];
  }
  return out;
}

template <size_t N>
char* PutText(char* out, const char (&text)[N]) {
  std::memcpy(out, text, N - 1);
  return out + N - 1;
}

char* PutInt(char* out, int64_t value) { return std::to_chars(out, out + 20, value).ptr; }

// "00" to "99": the digits of a number are written two per division.
constexpr auto DigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The decimal digits of value, as std::to_chars writes them. Every cell writes one or two such
// numbers (format, string index, whole number of an RK value), most of them short: the count of
// digits comes from comparisons, then the digits from the last, two at a time.
char* PutDigits(char* out, uint32_t value) {
  const int count = value < 10          ? 1
                    : value < 100       ? 2
                    : value < 1000      ? 3
                    : value < 10000     ? 4
                    : value < 100000    ? 5
                    : value < 1000000   ? 6
                    : value < 10000000  ? 7
                    : value < 100000000 ? 8
                    : value < 1000000000 ? 9
                                         : 10;
  char* p = out + count;
  while (value >= 100) {
    p -= 2;
    std::memcpy(p, DigitPairs.data() + 2 * (value % 100), 2);
    value /= 100;
  }
  if (value >= 10)
    std::memcpy(p - 2, DigitPairs.data() + 2 * value, 2);
  else
    p[-1] = static_cast<char>('0' + value);
  return out + count;
}

// Most numbers written (formats, string indexes, whole numbers of RK values) fit 32 bits.
char* PutInt(char* out, int32_t value) {
  if (value >= 0) return PutDigits(out, static_cast<uint32_t>(value));
  *out++ = '-';
  return PutDigits(out, 0 - static_cast<uint32_t>(value));
}

// The letters of a 0-based column, the one-letter columns without a call.
char* PutColumnLetters(char* out, int32_t col) {
  if (col >= 0 && col < 26) {
    *out = static_cast<char>('A' + col);
    return out + 1;
  }
  return PutColumn(out, col);
}

// n / 10^places with the point put in: the whole part (0 below 1), then exactly places digits.
char* PutScaled(char* out, int64_t n, int places) {
  if (n < 0) *out++ = '-';
  const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  uint64_t unit = 1;
  for (int i = 0; i < places; ++i) unit *= 10;
  out = std::to_chars(out, out + 20, magnitude / unit).ptr;
  if (places > 0) {
    *out++ = '.';
    uint64_t fraction = magnitude % unit;
    for (int i = places - 1; i >= 0; --i, fraction /= 10) out[i] = static_cast<char>('0' + fraction % 10);
    out += places;
  }
  return out;
}

// PutScaled of a 32-bit whole number with a number of places known where it is called (the
// tenths and hundredths of RK numbers), whose divisions then take no loop.
template <int Places>
char* PutScaled(char* out, int32_t n) {
  static_assert(Places > 0 && Places < 10);
  if (n < 0) *out++ = '-';
  constexpr uint32_t Unit = [] {
    uint32_t unit = 1;
    for (int i = 0; i < Places; ++i) unit *= 10;
    return unit;
  }();
  const uint32_t magnitude = n < 0 ? 0 - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  out = PutDigits(out, magnitude / Unit);
  *out++ = '.';
  uint32_t fraction = magnitude % Unit;
  for (int i = Places - 1; i >= 0; --i, fraction /= 10) out[i] = static_cast<char>('0' + fraction % 10);
  return out + Places;
}

constexpr double PowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// A number that a few decimals give exactly, as the shortest text that reads back: for the
// fewest places k where n / 10^k is the value, n's digits with the point put in. Kept to |n| below
// 10^15, where a unit in the last place of the value is below 10^-k: any other text with at most k
// places (so any shorter one) is then at least 10^-k away and reads back as another number. Null
// when no such k exists.
char* PutDecimal(char* out, double value) {
  const double magnitude = std::fabs(value);
  // Amounts in hundredths first, the common case: any fewer places that give the value show as
  // trailing zeros of the hundredths.
  if (const double cents = magnitude * 100; cents < 1e15) {
    auto n = static_cast<int64_t>(cents + 0.5);
    if (static_cast<double>(n) / 100 == magnitude) {
      int places = 2;
      for (; places > 0 && n % 10 == 0; --places) n /= 10;
      return PutScaled(out, value < 0 ? -n : n, places);
    }
  }
  for (int k = 0; k < static_cast<int>(std::size(PowersOfTen)); ++k) {
    const double scaled = magnitude * PowersOfTen[k];
    if (!(scaled < 1e15)) return nullptr;
    const auto n = static_cast<int64_t>(scaled + 0.5);
    if (static_cast<double>(n) / PowersOfTen[k] != magnitude) continue;
    return PutScaled(out, value < 0 ? -n : n, k);
  }
  return nullptr;
}

// Room for the longest number PutNumber writes: 15 digits, sign, point and the zeros of a value
// just above 0.001.
constexpr size_t MaxNumberChars = 24;

// A number as WriteElement writes it; null, with nothing written, when only the general
// formatting gives its text (see AppendNumber).
char* PutNumber(char* out, double value) {
  if (value > -2147483648.0 && value < 2147483647.0 && static_cast<int32_t>(value) == value)
    return PutInt(out, static_cast<int32_t>(value));
  // In this range the general form is positional with 15 significant digits when those read
  // back as the value; a double has one such 15-digit text at most, so when the shortest
  // round-trip text has no more digits, the two are the same.
  const double magnitude = std::fabs(value);
  if (!(magnitude > 0.001 && magnitude < 1e14)) return nullptr;
  if (char* end = PutDecimal(out, value)) return end;
  char buf[64];
  const char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed).ptr;
  int digits = 0;
  bool leading = true;
  for (const char* p = buf; p < end; ++p) {
    if (*p < '0' || *p > '9') continue;
    leading = leading && *p == '0';
    if (!leading) ++digits;
  }
  if (digits > 15 || end - buf > static_cast<ptrdiff_t>(MaxNumberChars)) return nullptr;
  std::memcpy(out, buf, static_cast<size_t>(end - buf));
  return out + (end - buf);
}

// An RK number as PutNumber writes the value it stands for. One whose whole number (the value,
// or the value in hundredths) lies in 30 bits is written from that whole number n: n / 100 is the
// double nearest to it, whose shortest text is n's digits with the point put in (see PutDecimal).
char* PutRK(char* out, int32_t rk) {
  const double whole = rk & 2 ? static_cast<double>(rk >> 2)
                              : std::bit_cast<double>(static_cast<uint64_t>(static_cast<uint32_t>(rk) & 0xFFFFFFFCu) << 32);
  constexpr double Limit = 536870912.0;
  if (!(whole >= -Limit && whole < Limit) || static_cast<int32_t>(whole) != whole)
    return PutNumber(out, TRKRecord::GetValue(rk));
  const int32_t n = static_cast<int32_t>(whole);
  if (!(rk & 1)) return PutInt(out, n);
  if (n % 100 == 0) return PutInt(out, n / 100);
  return n % 10 == 0 ? PutScaled<1>(out, n / 10) : PutScaled<2>(out, n);
}

template <size_t N>
char* PutFlag(char* out, bool value, const char (&attribute)[N]) {
  return value ? PutText(out, attribute) : out;
}

// Longest start tag of a row element.
constexpr size_t MaxRowStartChars = 160 + MaxNumberChars;

// The start tag of a row element, without its closing '>', as the element writer writes it;
// null when its height needs the general number formatting.
char* PutRowStart(char* out, const TSheet& sheet, const TRowRecord& rec, int32_t row) {
  out = PutText(out, "<row r=\"");
  out = PutInt(out, static_cast<int64_t>(row) + 1);
  *out++ = '"';
  if (rec.Get_XF() != 0) {
    out = PutText(out, " s=\"");
    out = PutInt(out, rec.Get_XF());
    *out++ = '"';
  }
  out = PutFlag(out, rec.IsFormatted(), " customFormat=\"1\"");
  // A custom height is written even when it equals the default: readers take no height without ht.
  if (rec.Get_Height() != sheet.Get_DefRowHeight() || !rec.IsAutoHeight()) {
    out = PutText(out, " ht=\"");
    out = PutNumber(out, std::min<int32_t>(rec.Get_Height(), TVevConsts::Get_MaxRowHeight()) / 20.0);
    if (!out) return nullptr;
    *out++ = '"';
  }
  out = PutFlag(out, !rec.IsAutoHeight(), " customHeight=\"1\"");
  out = PutFlag(out, rec.IsCollapsed(), " collapsed=\"1\"");
  out = PutFlag(out, rec.IsHidden(), " hidden=\"1\"");
  if (rec.GetRowOutlineLevel() > 0) {
    out = PutText(out, " outlineLevel=\"");
    out = PutInt(out, rec.GetRowOutlineLevel());
    *out++ = '"';
  }
  out = PutFlag(out, rec.Phonetic, " ph=\"1\"");
  out = PutFlag(out, rec.ThickTop, " thickTop=\"1\"");
  out = PutFlag(out, rec.ThickBottom, " thickBot=\"1\"");
  return out;
}

// Longest plain "c" element: reference "XFD1048576", style 65535, and a number or a shared
// string index.
constexpr size_t MaxPlainCellChars = 48 + MaxNumberChars;
} // namespace

bool TXlsxCellOutput::AppendNumber(std::u16string& text, double value) {
  char buf[MaxNumberChars];
  const char* end = PutNumber(buf, value);
  if (!end) return false;
  AppendAscii(text, buf, end);
  return true;
}

bool TXlsxCellOutput::AppendNumber(std::string& text, double value) {
  char buf[MaxNumberChars];
  const char* end = PutNumber(buf, value);
  if (!end) return false;
  AppendAscii(text, buf, end);
  return true;
}

TXlsxCellOutput::TXlsxCellOutput(TOpenXmlWriter& writer, TExcelFile& xls)
    : FWriter(writer), FXls(xls), FRun(std::make_unique_for_overwrite<char[]>(RunCapacity)) {}

TXlsxCellOutput::~TXlsxCellOutput() = default;

void TXlsxCellOutput::SetRunRow(int32_t row) {
  if (row == FRunRow) return;
  FRunRow = row;
  FRowDigitCount = static_cast<size_t>(PutInt(FRowDigits, static_cast<int64_t>(row) + 1) - FRowDigits);
}

// Part of the loop of AddPlainCells, which runs it for nearly every cell of a sheet.
[[gnu::always_inline]] inline char* TXlsxCellOutput::PutPlainCell(char* out, const TCell& cell) const {
  // What follows the reference: the cell's kind decides before anything is composed.
  enum class TKind { Blank, Shared, RK, Number } kind;
  double number = 0;
  int32_t stringIndex = 0;
  if (cell.IsRK()) {
    kind = TKind::RK;
  } else if (const TBaseRowColRecord* rec = cell.Get_Rec(); !rec) {
    return nullptr;
  } else if (const int32_t type = rec->CellType(); type == 2) {
    kind = TKind::Blank;
  } else if (type == 4) {
    kind = TKind::Shared;
    stringIndex = static_cast<const TSSTEntry*>(rec)->PosInTable;
  } else if (rec->Get_GetId() == 0x0203) {
    kind = TKind::Number;
    number = static_cast<const TNumberRecord*>(rec)->Value;
  } else {
    return nullptr;
  }
  out = PutText(out, "<c r=\"");
  out = PutColumnLetters(out, cell.Get_Col());
  // All of the digits' buffer at once, a copy of fixed size: after "<c r=\"" and at most three
  // letters the run still has room for it.
  static_assert(6 + 3 + sizeof FRowDigits <= MaxPlainCellChars);
  std::memcpy(out, FRowDigits, sizeof FRowDigits);
  out += FRowDigitCount;
  *out++ = '"';
  if (cell.Get_XF() != 0) {
    out = PutText(out, " s=\"");
    out = PutInt(out, cell.Get_XF());
    *out++ = '"';
  }
  switch (kind) {
  case TKind::Blank: out = PutText(out, " />"); break;
  case TKind::Shared:
    out = PutText(out, " t=\"s\"><v>");
    out = PutInt(out, stringIndex);
    out = PutText(out, "</v></c>");
    break;
  case TKind::RK:
    out = PutText(out, "><v>");
    out = PutRK(out, cell.Get_RK());
    if (!out) return nullptr;
    out = PutText(out, "</v></c>");
    break;
  case TKind::Number:
    out = PutText(out, "><v>");
    out = PutNumber(out, number);
    if (!out) return nullptr;
    out = PutText(out, "</v></c>");
    break;
  }
  return out;
}

bool TXlsxCellOutput::AddPlainCell(int32_t row, const TCell& cell) {
  if (!FWriter.DefaultNamespacePrefix.empty()) return false;
  SetRunRow(row);
  if (FRunLength + MaxPlainCellChars > RunCapacity) FlushPlainCells();
  char* const start = FRun.get() + FRunLength;
  char* const end = PutPlainCell(start, cell);
  if (!end) return false;
  FRunLength += static_cast<size_t>(end - start);
  return true;
}

int32_t TXlsxCellOutput::AddPlainCells(int32_t row, const TCellAndRowRecordList& cells, int32_t first) {
  if (!FWriter.DefaultNamespacePrefix.empty()) return first;
  SetRunRow(row);
  const int32_t count = cells.Count();
  // The end of the run is kept here while the row's cells are composed.
  char* const run = FRun.get();
  char* out = run + FRunLength;
  int32_t i = first;
  for (; i < count; ++i) {
    if (static_cast<size_t>(out - run) + MaxPlainCellChars > RunCapacity) {
      FRunLength = static_cast<size_t>(out - run);
      FlushPlainCells();
      out = run;
    }
    char* const end = PutPlainCell(out, *cells.CellAt(i));
    if (!end) break;
    out = end;
  }
  FRunLength = static_cast<size_t>(out - run);
  return i;
}

bool TXlsxCellOutput::AddPlainRow(const TSheet& sheet, const TRowRecord& rec, int32_t row, bool hasCells) {
  if (!FWriter.DefaultNamespacePrefix.empty() || rec.FutureStorage()) return false;
  if (FRunLength + MaxRowStartChars > RunCapacity) FlushPlainCells();
  char* const start = FRun.get() + FRunLength;
  char* out = PutRowStart(start, sheet, rec, row);
  if (!out) return false;
  out = hasCells ? PutText(out, ">") : PutText(out, " />");
  FRunLength += static_cast<size_t>(out - start);
  return true;
}

void TXlsxCellOutput::AddPlainRowEnd() {
  static constexpr size_t EndChars = 6;
  if (FRunLength + EndChars > RunCapacity) FlushPlainCells();
  char* out = PutText(FRun.get() + FRunLength, "</row>");
  FRunLength = static_cast<size_t>(out - FRun.get());
}

void TXlsxCellOutput::FlushPlainCells() {
  if (FRunLength == 0) return;
  FWriter.WriteRawUtf8(std::string_view(FRun.get(), FRunLength));
  FRunLength = 0;
}

bool TXlsxCellOutput::WritePlainCell(int32_t row, const TCell& cell) {
  if (!AddPlainCell(row, cell)) return false;
  FlushPlainCells();
  return true;
}

void TXlsxCellWriter::AppendCellRef(std::u16string& text, int32_t row, int32_t col) {
  char buf[32];
  char* end = PutColumn(buf, col);
  end = PutInt(end, static_cast<int64_t>(row) + 1);
  AppendAscii(text, buf, end);
}

void TXlsxCellWriter::AppendRangeRef(std::u16string& text, const TXlsCellRange& range) {
  AppendCellRef(text, range.Top, range.Left);
  if (range.Top != range.Bottom || range.Left != range.Right) {
    text += u':';
    AppendCellRef(text, range.Bottom, range.Right);
  }
}

std::u16string TXlsxCellWriter::SqrefText(std::span<const TXlsCellRange> ranges) {
  std::u16string text;
  for (const TXlsCellRange& range : ranges) {
    if (!text.empty()) text += u' ';
    AppendRangeRef(text, range);
  }
  return text;
}

void TXlsxCellWriter::WriteRow(TOpenXmlWriter& writer, TXlsxCellOutput& output, const TSheet& sheet,
                               const TCellList& cells, int32_t row, bool formulaValues) {
  if (!cells.HasRow(row)) return;
  const TCellAndRowRecordList& rowCells = *cells.Cells(row);
  const TRowRecord& rec = *rowCells.RowRecord;
  const TCellMetadataRefs* metadata = sheet.CellMetadata.get();
  const TKeptCellXml* cellXml =
      sheet.XlsxParts && sheet.XlsxParts->CellXml.Count() > 0 ? &sheet.XlsxParts->CellXml : nullptr;
  // A row with nothing kept from the file is composed with its cells, joining the run.
  if (output.AddPlainRow(sheet, rec, row, rowCells.Count() > 0)) {
    if (rowCells.Count() > 0) {
      AddCells(writer, output, row, rowCells, formulaValues, cells, metadata, cellXml);
      output.AddPlainRowEnd();
    }
    return;
  }
  // The composed rows before this one go first.
  output.FlushPlainCells();
  writer.WriteStartElement(u"row");
  writer.WriteAtt(u"r", row + 1);
  if (rec.Get_XF() != 0) writer.WriteAtt(u"s", rec.Get_XF());
  writer.WriteAtt(u"customFormat", rec.IsFormatted(), false);
  if (rec.Get_Height() != sheet.Get_DefRowHeight() || !rec.IsAutoHeight())
    writer.WriteAtt(u"ht", std::min<int32_t>(rec.Get_Height(), TVevConsts::Get_MaxRowHeight()) / 20.0);
  writer.WriteAtt(u"customHeight", !rec.IsAutoHeight(), false);
  writer.WriteAtt(u"collapsed", rec.IsCollapsed(), false);
  writer.WriteAtt(u"hidden", rec.IsHidden(), false);
  if (rec.GetRowOutlineLevel() > 0) writer.WriteAtt(u"outlineLevel", rec.GetRowOutlineLevel());
  writer.WriteAtt(u"ph", rec.Phonetic, false);
  writer.WriteAtt(u"thickTop", rec.ThickTop, false);
  writer.WriteAtt(u"thickBot", rec.ThickBottom, false);
  if (rowCells.Count() > 0) WriteCells(writer, output, row, rowCells, formulaValues, cells, metadata, cellXml);
  writer.WriteFutureStorage(rec.FutureStorage());
  writer.WriteEndElement();
}

void TXlsxCellWriter::WriteCells(TOpenXmlWriter& writer, TXlsxCellOutput& output, int32_t row,
                                 const TCellAndRowRecordList& rowCells, bool formulaValues, const TCellList& cells,
                                 const TCellMetadataRefs* metadata, const TKeptCellXml* cellXml) {
  AddCells(writer, output, row, rowCells, formulaValues, cells, metadata, cellXml);
  output.FlushPlainCells();
}

void TXlsxCellWriter::AddCells(TOpenXmlWriter& writer, TXlsxCellOutput& output, int32_t row,
                               const TCellAndRowRecordList& rowCells, bool formulaValues, const TCellList& cells,
                               const TCellMetadataRefs* metadata, const TKeptCellXml* cellXml) {
  // Plain cells gather in the output's run; any other cell writes the run out before itself.
  // Without metadata or kept XML, runs of plain cells are composed in one call.
  const bool perCell = metadata || cellXml;
  const int32_t count = rowCells.Count();
  for (int32_t i = 0; i < count; ++i) {
    if (!perCell && (i = output.AddPlainCells(row, rowCells, i)) >= count) break;
    const TCell& cell = rowCells.Get_Item(i);
    const TCellMetadataRef* meta = metadata ? metadata->Find(row, cell.Get_Col()) : nullptr;
    const std::u16string_view xml = cellXml ? cellXml->Find(row, cell.Get_Col()) : std::u16string_view();
    // Otherwise the cell is one AddPlainCells has just refused.
    if (perCell && !meta && xml.empty() && output.AddPlainCell(row, cell)) continue;
    output.FlushPlainCells();
    WriteCellElement(writer, output, row, cell, formulaValues, cells, meta, xml);
  }
}

void TXlsxCellWriter::WriteCell(TOpenXmlWriter& writer, TXlsxCellOutput& output, int32_t row, const TCell& cell,
                                bool formulaValues, const TCellList& cells, const TCellMetadataRefs* metadata,
                                const TKeptCellXml* cellXml) {
  const TCellMetadataRef* meta = metadata ? metadata->Find(row, cell.Get_Col()) : nullptr;
  const std::u16string_view xml = cellXml ? cellXml->Find(row, cell.Get_Col()) : std::u16string_view();
  if (!meta && xml.empty() && output.WritePlainCell(row, cell)) return;
  WriteCellElement(writer, output, row, cell, formulaValues, cells, meta, xml);
}

void TXlsxCellWriter::WriteCellElement(TOpenXmlWriter& writer, TXlsxCellOutput& output, int32_t row,
                                       const TCell& cell, bool formulaValues, const TCellList& cells,
                                       const TCellMetadataRef* meta, std::u16string_view keptXml) {
  std::u16string ref;
  AppendCellRef(ref, row, cell.Get_Col());
  writer.WriteStartElement(u"c");
  writer.WriteAtt(u"r", std::u16string_view(ref));
  if (cell.Get_XF() != 0) writer.WriteAtt(u"s", cell.Get_XF());
  // The cell's indexes into the workbook's metadata part, as read.
  if (meta) {
    if (meta->CellMeta != 0) writer.WriteAtt(u"cm", static_cast<int64_t>(meta->CellMeta));
    if (meta->ValueMeta != 0) writer.WriteAtt(u"vm", static_cast<int64_t>(meta->ValueMeta));
  }
  cell.SaveToXlsx(output, row, cells.Dates1904(), &cells);
  if (!keptXml.empty()) writer.WriteRaw(keptXml);
  writer.WriteEndElement();
}

} // namespace sarvex
