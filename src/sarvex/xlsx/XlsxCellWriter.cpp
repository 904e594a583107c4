#include "sarvex/xlsx/XlsxCellWriter.h"

#include <charconv>
#include <cmath>

#include "sarvex/core/VevConsts.h"
#include "sarvex/model/Cell.h"
#include "sarvex/model/CellList.h"
#include "sarvex/model/SST.h"
#include "sarvex/model/RowRecord.h"
#include "sarvex/model/Sheet.h"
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

template <class TText>
void AppendCellRefTo(TText& text, int32_t row, int32_t col) {
  using TChar = typename TText::value_type;
  TChar letters[4];
  int32_t n = 0;
  for (int32_t c = col + 1; c > 0; c = (c - 1) / 26) letters[n++] = static_cast<TChar>('A' + (c - 1) % 26);
  while (n > 0) text += letters[--n];
  AppendInt(text, static_cast<int64_t>(row) + 1);
}
} // namespace

bool TXlsxCellOutput::AppendNumber(std::u16string& text, double value) {
  std::string ascii;
  if (!AppendNumber(ascii, value)) return false;
  AppendAscii(text, ascii.data(), ascii.data() + ascii.size());
  return true;
}

bool TXlsxCellOutput::AppendNumber(std::string& text, double value) {
  if (value > -2147483648.0 && value < 2147483647.0 && value == std::trunc(value)) {
    AppendInt(text, static_cast<int32_t>(value));
    return true;
  }
  // In this range the general form is positional with 15 significant digits when those read
  // back as the value; a double has one such 15-digit text at most, so when the shortest
  // round-trip text has no more digits, the two are the same.
  const double magnitude = std::fabs(value);
  if (!(magnitude > 0.001 && magnitude < 1e14)) return false;
  char buf[64];
  const char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed).ptr;
  int digits = 0;
  bool leading = true;
  for (const char* p = buf; p < end; ++p) {
    if (*p < '0' || *p > '9') continue;
    leading = leading && *p == '0';
    if (!leading) ++digits;
  }
  if (digits > 15) return false;
  AppendAscii(text, buf, end);
  return true;
}

bool TXlsxCellOutput::WritePlainCell(int32_t row, const TCell& cell) {
  if (!FWriter.DefaultNamespacePrefix.empty()) return false;
  std::string& text = FCellText;
  text.assign("<c r=\"");
  AppendCellRefTo(text, row, cell.Get_Col());
  text += '"';
  if (cell.Get_XF() != 0) {
    text += " s=\"";
    AppendInt(text, cell.Get_XF());
    text += '"';
  }
  double number = 0;
  if (cell.IsRK()) {
    number = TRKRecord::GetValue(cell.Get_RK());
  } else if (const TBaseRowColRecord* rec = cell.Get_Rec(); !rec) {
    return false;
  } else if (rec->CellType() == 2) {
    text += " />";
    FWriter.WriteRawUtf8(text);
    return true;
  } else if (rec->CellType() == 4) {
    text += " t=\"s\"><v>";
    AppendInt(text, static_cast<const TSSTEntry*>(rec)->PosInTable);
    text += "</v></c>";
    FWriter.WriteRawUtf8(text);
    return true;
  } else if (rec->Get_GetId() == 0x0203) {
    number = static_cast<const TNumberRecord*>(rec)->Value;
  } else {
    return false;
  }
  text += "><v>";
  if (!AppendNumber(text, number)) return false;
  text += "</v></c>";
  FWriter.WriteRawUtf8(text);
  return true;
}

void TXlsxCellWriter::AppendCellRef(std::u16string& text, int32_t row, int32_t col) {
  AppendCellRefTo(text, row, col);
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
  writer.WriteStartElement(u"row");
  writer.WriteAtt(u"r", row + 1);
  if (rec.Get_XF() != 0) writer.WriteAtt(u"s", rec.Get_XF());
  writer.WriteAtt(u"customFormat", rec.IsFormatted(), false);
  if (rec.Get_Height() != sheet.Get_DefRowHeight())
    writer.WriteAtt(u"ht", std::min<int32_t>(rec.Get_Height(), TVevConsts::Get_MaxRowHeight()) / 20.0);
  writer.WriteAtt(u"customHeight", !rec.IsAutoHeight(), false);
  writer.WriteAtt(u"collapsed", rec.IsCollapsed(), false);
  writer.WriteAtt(u"hidden", rec.IsHidden(), false);
  if (rec.GetRowOutlineLevel() > 0) writer.WriteAtt(u"outlineLevel", rec.GetRowOutlineLevel());
  writer.WriteAtt(u"ph", rec.Phonetic, false);
  writer.WriteAtt(u"thickTop", rec.ThickTop, false);
  writer.WriteAtt(u"thickBot", rec.ThickBottom, false);
  if (rowCells.Count() > 0) WriteCells(writer, output, row, rowCells, formulaValues, cells, sheet.CellMetadata.get());
  writer.WriteFutureStorage(rec.FutureStorage.get());
  writer.WriteEndElement();
}

void TXlsxCellWriter::WriteCells(TOpenXmlWriter& writer, TXlsxCellOutput& output, int32_t row,
                                 const TCellAndRowRecordList& rowCells, bool formulaValues, const TCellList& cells,
                                 const TCellMetadataRefs* metadata) {
  for (int32_t i = 0; i < rowCells.Count(); ++i)
    WriteCell(writer, output, row, rowCells.Get_Item(i), formulaValues, cells, metadata);
}

void TXlsxCellWriter::WriteCell(TOpenXmlWriter& writer, TXlsxCellOutput& output, int32_t row, const TCell& cell,
                                bool formulaValues, const TCellList& cells, const TCellMetadataRefs* metadata) {
  const TCellMetadataRef* meta = metadata ? metadata->Find(row, cell.Get_Col()) : nullptr;
  if (!meta && output.WritePlainCell(row, cell)) return;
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
  writer.WriteEndElement();
}

} // namespace sarvex
