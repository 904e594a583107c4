// xls-dump [--password P] [--cf-cells] FILE: what the library reads from an XLS or XLSX workbook
// (decrypted with the open password P when it is encrypted), one JSON object per line: first
//   {"kind":"workbook","format":"xlsx"|"xlsm"|"xls"|"pxl","activeSheet":i,"date1904":b,
//    "calcMode":"auto"|"manual"|"autoNoTable","strict":b[,"biff":2|3|4|5|8]} (biff for XLS), then
//   {"kind":"sheet","index":i,"name":...,"visible":"visible"|"hidden"|"veryhidden","zoom":N,
//    "gridlines":b,"rtl":b,"selected":b} per sheet (zoom in percent, 100 when the sheet stores
// none), then {"kind":"break","sheet":i,"row":r} per manual horizontal break and
// {"kind":"break","sheet":i,"col":c} per vertical one, in sheet and then position order (a break
// at row r lies between rows r and r + 1 of the workbook API's 1-based numbering), then
//   {"kind":"cell","sheet":i,"row":r,"col":c,"type":"number"|"text"|"boolean"|"error"|"blank",
//    "value":...,"format":"number-format code","formatId":N,"bold":b,"italic":b,"fill":F} per stored
// cell in row-major order (0-based row and column; blank cells have the value null, error cells
// their error text; the format is the file's own code, or the published code of a built-in format
// the file does not store; formatId is the cell's format index, bold and italic those of its
// font, F its fill: none without a pattern, else the pattern colour as xlsx-styles-dump prints
// colours), each formula
// cell followed by
//   {"kind":"formula","sheet":i,"cell":"E1","text":"=SUM(A1:A10)","xlsx":"SUM(A1:A10)"} (the text
// as the cell value gives it, and the text of the XLSX "f" element; the first cell of an array
// formula adds "array":"D1:D3", that of a what-if table "table":"C27:E29"; their other cells have
// no formula line).
// After the cells, {"kind":"merged","sheet":i,"range":"F1:G2"} per merged area (MergedDump.h), then
// the hyperlinks as HyperlinkDump.h describes, then
// the validation lines of ValidationDump.h, then the protected ranges and auto-filters as
// FilterDump.h describes, then {"kind":"background",...} per sheet with a background picture, as
// BackgroundDump.h describes, then {"kind":"cfrule",...} per conditional-format rule, as
// CondFmtDump.h describes (an XLS file's rules with the priorities the workbook numbers), then
// with --cf-cells the cfcell lines of CondFmtCellDump.h, then the table lines of TableDump.h, then
// the pivot lines of PivotDump.h; then
// {"kind":"name","scope":s,"name":...,"formula":...} per defined name in list
// order (scope: the 0-based sheet or -1; name and formula as an XLSX file writes them, built-in
// names as "_xlnm." names, "" for no formula), then {"kind":"link","index":n,"book":...,
// "sheets":[...]} per linked workbook (n: its number in XLSX formulas, from 1), then
//   {"kind":"protection","sheet":-1|i,"algorithm":...,"hash":...,"salt":...,"spinCount":N} for the
// workbook (-1) and each sheet whose protection has a hashed password.
// Then {"kind":"property","set":"core"|"extended"|"custom","name":N,"value":...} per document
// property as an XLSX package or the property sets of an XLS file gave it (N: the
// XLSX element's local name, or the custom property's name; the value as stored, a string; a
// custom value kept as XML is that XML), core ones in the order title, subject, creator,
// description, created, modified, category, contentStatus, keywords, lastModifiedBy, revision,
// version, extended ones Application, Manager, Company, Template, HyperlinkBase, custom ones by
// id; and {"kind":"customxml","index":i,"id":"{GUID}","schemas":[...]} per custom XML item
// (i from 0; the id upper-case as the item's properties give it, "" when they give none).
// Then the parts kept as read, as KeptPartDump.h describes.
// Then the OfficeArt trees and pictures of the drawing layer, as EscherDump.h describes, and the
// drawing objects and notes, as ObjectDump.h describes, then the objects as the workbook object
// gives them, as ApiObjectDump.h describes, then the charts and their series as the workbook
// object gives them, as ChartDump.h describes, then the pictures of page headers and footers, as
// HeaderImageDump.h describes. Last, for an encrypted input, the encryption line of
// EncryptionDump.h.
// Exits with 1 and a one-line message naming the file and the reason when it cannot read the file.
#include "ApiObjectDump.h"
#include "BackgroundDump.h"
#include "CellValueJson.h"
#include "ChartDump.h"
#include "ColorText.h"
#include "CondFmtCellDump.h"
#include "CondFmtDump.h"
#include "EncryptionDump.h"
#include "EscherDump.h"
#include "FilterDump.h"
#include "JsonLine.h"
#include "HeaderImageDump.h"
#include "KeptPartDump.h"
#include "HyperlinkDump.h"
#include "MergedDump.h"
#include "ObjectDump.h"
#include "PivotDump.h"
#include "RKNumberJson.h"
#include "TableDump.h"
#include "ValidationDump.h"
#include "runtime/FileStream.h"
#include "runtime/Stream.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/core/Protection.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/CustomDataStorage.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/records/PageBreakList.h"
#include "sarvex/workbook/SheetGlobals.h"
#include "sarvex/records/Window.h"
#include "sarvex/records/Window2Record.h"
#include "sarvex/xls/FileProps.h"
#include "sarvex/formula/FormulaConvertInternalToText.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/workbook/FormulaRecord.h"
#include "sarvex/workbook/NameRecord.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/workbook/References.h"
#include "sarvex/workbook/RowRecord.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/records/XFRecord.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/xls/EncryptionData.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/XlsRecordLoader.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace sarvex;
using morvaine::test::JsonNumber;
using morvaine::test::JsonString;
using morvaine::test::MaxNumberTypeAndValueBytes;
using morvaine::test::MaxTextTypeAndValueBytes;
using morvaine::test::MaxTypeAndValueBytes;
using morvaine::test::TLineOutput;
using morvaine::test::WriteRKTypeAndValue;
using morvaine::test::WriteTextTypeAndValue;
using morvaine::test::WriteTypeAndValue;

namespace {

// Loads the workbook stream the way an XLS file is opened, keeping the model for the dump; an
// older "Book" stream is read when it holds BIFF8.
std::unique_ptr<TWorkbook> LoadWorkbook(morvaine::runtime::TStream& input, TXlsFile& owner) {
  // Refuses what an open refuses (no compound file, no BIFF8 workbook stream) with its message.
  input.SetPosition(0);
  TXlsFile::CheckInvalidStream(input);
  TOle2File file(input);
  if (file.NotXls97() || !(file.SelectStream(u"Workbook", true) || (file.SelectStream(u"Book", true) && file.StartsWithBiff8Globals())))
    XlsMessages::ThrowException(XlsErr::ErrFileFormatNotSupported);
  // The model is read on its own: no workbook API object answers for it while it loads.
  auto workbook = std::make_unique<TWorkbook>(nullptr);
  TWorkbookGlobals& globals = *workbook->Globals;
  globals.DrawingFactory = &BuiltInDrawings();
  globals.ChartFactory = &BuiltInCharts();
  globals.InitBiff8X();
  try {
    TEncryptionData encryption(&owner.Protection(), &owner);
    TXlsRecordLoader loader(file, globals.XFMap.get(), globals.SST.get(), &encryption, &globals);
    workbook->LoadFromStream(loader, &owner.Protection());
    loader.FinishLoading();
    loader.AfterLoaded();
  } catch (...) {
    globals.DestroyBiff8X();
    throw;
  }
  globals.DestroyBiff8X();
  if (workbook->Get_SheetCount() != globals.Get_SheetCount()) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  return workbook;
}

// Whether the bytes are an XLS workbook: a compound file with a workbook stream. Anything else
// goes to the workbook object's own detection (XLSX packages, plain or encrypted).
bool IsXls(morvaine::runtime::TStream& input) {
  input.SetPosition(0);
  TOle2File file(input, true);
  return !file.NotXls97() &&
         (file.SelectStream(u"Workbook", true) || (file.SelectStream(u"Book", true) && file.StartsWithBiff8Globals()));
}

// The record dialect of an XLS file by its content: 8 for BIFF8, 5 for any other "Book" stream, 2
// to 4 for a bare record stream by its first BOF; 0 for anything else.
int32_t BiffVersion(morvaine::runtime::TStream& input) {
  input.SetPosition(0);
  TOle2File file(input, true);
  if (!file.NotXls97()) {
    if (file.SelectStream(u"Workbook", true) || (file.SelectStream(u"Book", true) && file.StartsWithBiff8Globals())) return 8;
    return file.SelectStream(u"Book", true) ? 5 : 0;
  }
  std::vector<uint8_t> bytes(8);
  input.SetPosition(0);
  if (input.Size() < 8 || input.Read(bytes.data(), 8) != 8 || bytes[0] != 0x09) return 0;
  switch (bytes[1]) {
  case 0x00: return 2;
  case 0x02: return 3;
  case 0x04: return 4;
  case 0x08: return bytes[7] == 0x05 ? 5 : bytes[7] == 0x06 ? 8 : 4;
  default: return 0;
  }
}

const char* CalcMode(int32_t mode) { return mode == 0 ? "manual" : mode == 1 ? "auto" : "autoNoTable"; }

// The first line: the format the file was read as, the active sheet, the date system and the
// calculation mode.
void DumpWorkbook(const TWorkbook& workbook, std::string_view format, bool strict, int32_t biff, std::string& out) {
  const TWorkbookGlobals& g = *workbook.Globals;
  out += "{\"kind\":\"workbook\",\"format\":\"" + std::string(format) + "\",\"activeSheet\":" +
         std::to_string(g.Get_ActiveSheet()) + ",\"date1904\":" + (g.Dates1904 ? "true" : "false") +
         ",\"calcMode\":\"" + CalcMode(g.CalcOptions->CalcMode) + "\",\"strict\":" + (strict ? "true" : "false") +
         (biff > 0 ? ",\"biff\":" + std::to_string(biff) : std::string()) + "}\n";
}

const char* Bool(bool value) { return value ? "true" : "false"; }

// The window settings of a sheet line.
std::string WindowFields(const TSheet* sheet) {
  const TWindow2Record* w = sheet && sheet->Window ? sheet->Window->Window2.get() : nullptr;
  return ",\"zoom\":" + std::to_string(sheet ? sheet->Get_Zoom() : 100) + ",\"gridlines\":" +
         Bool(!w || w->Get_ShowGridLines()) + ",\"rtl\":" + Bool(w && (w->Get_Options() & 0x40) != 0) +
         ",\"selected\":" + Bool(w && w->Get_Selected());
}

void DumpBreaks(int32_t sheet, const TPageBreakList& breaks, const char* key, std::string& out) {
  breaks.Sort();
  for (int32_t i = 0; i < breaks.RealCount(); ++i)
    out += "{\"kind\":\"break\",\"sheet\":" + std::to_string(sheet) + ",\"" + key +
           "\":" + std::to_string(breaks.Item(i).Id()) + "}\n";
}

void DumpPasswordHash(int32_t sheet, const TXlsxPasswordHash& hash, std::string& out) {
  if (hash.IsEmpty()) return;
  out += "{\"kind\":\"protection\",\"sheet\":" + std::to_string(sheet) + ",\"algorithm\":" +
         JsonString(hash.Algorithm) + ",\"hash\":" + JsonString(hash.Hash) + ",\"salt\":" + JsonString(hash.Salt) +
         ",\"spinCount\":" + std::to_string(hash.SpinCount) + "}\n";
}

// The hashed passwords of the workbook and of each sheet.
void DumpProtection(const TWorkbook& workbook, std::string& out) {
  if (workbook.Globals->WorkbookProtection) DumpPasswordHash(-1, workbook.Globals->WorkbookProtection->WorkbookHash, out);
  for (int32_t i = 0; i < workbook.Get_SheetCount(); ++i) {
    const TSheet* sheet = workbook.Sheets->Get_Item(i);
    if (sheet && sheet->Protection) DumpPasswordHash(i, sheet->Protection->Hash, out);
  }
}

// The codes of the built-in number formats a file does not store, as the published BIFF8 format
// lists them (independent of the reader's locale); ids without an entry have no code.
constexpr std::pair<int32_t, std::u16string_view> BuiltInFormats[] = {
    {0, u"General"},
    {1, u"0"},
    {2, u"0.00"},
    {3, u"#,##0"},
    {4, u"#,##0.00"},
    {5, u"$#,##0_);($#,##0)"},
    {6, u"$#,##0_);[Red]($#,##0)"},
    {7, u"$#,##0.00_);($#,##0.00)"},
    {8, u"$#,##0.00_);[Red]($#,##0.00)"},
    {9, u"0%"},
    {10, u"0.00%"},
    {11, u"0.00E+00"},
    {12, u"# ?/?"},
    {13, u"# ??/??"},
    {14, u"m/d/yy"},
    {15, u"d-mmm-yy"},
    {16, u"d-mmm"},
    {17, u"mmm-yy"},
    {18, u"h:mm AM/PM"},
    {19, u"h:mm:ss AM/PM"},
    {20, u"h:mm"},
    {21, u"h:mm:ss"},
    {22, u"m/d/yy h:mm"},
    {37, u"#,##0_);(#,##0)"},
    {38, u"#,##0_);[Red](#,##0)"},
    {39, u"#,##0.00_);(#,##0.00)"},
    {40, u"#,##0.00_);[Red](#,##0.00)"},
    {41, u"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)"},
    {42, u"_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)"},
    {43, u"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)"},
    {44, u"_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)"},
    {45, u"mm:ss"},
    {46, u"[h]:mm:ss"},
    {47, u"mm:ss.0"},
    {48, u"##0.0E+0"},
    {49, u"@"},
};

// The code of a format id: the file's own FORMAT record, else the built-in code.
std::u16string FormatCode(const TFormatRecordList& formats, int32_t id) {
  if (formats.Get_Item(id)) return formats.Format(id);
  for (const auto& [builtIn, code] : BuiltInFormats)
    if (builtIn == id) return std::u16string(code);
  return {};
}

const char* Visibility(TXlsSheetVisible visible) {
  switch (visible) {
  case TXlsSheetVisible::Hidden: return "\"hidden\"";
  case TXlsSheetVisible::VeryHidden: return "\"veryhidden\"";
  default: return "\"visible\"";
  }
}

std::string CellName(int32_t row, int32_t col) {
  return morvaine::runtime::Utf16ToUtf8(TCellAddress::EncodeColumn(col + 1)) + std::to_string(row + 1);
}

// As an XLSX "ref" attribute writes it: one cell alone, else both corners.
std::string RangeName(const TXlsCellRange& range) {
  if (range.Top == range.Bottom && range.Left == range.Right) return CellName(range.Top, range.Left);
  return CellName(range.Top, range.Left) + ":" + CellName(range.Bottom, range.Right);
}

// The formula line of a formula cell; nothing for other cells and for members of an array
// formula or a what-if table.
std::string FormulaLine(const TCellList& cells, int32_t sheet, int32_t row, int32_t col, const TCellValue& value) {
  const TFormulaRecord* formula = cells.GetFormula(row, col);
  if (!formula || (formula->Get_IsArrayFormula() && !formula->Array) ||
      (formula->Get_IsTableFormula() && !formula->Table))
    return {};
  std::string line = "{\"kind\":\"formula\",\"sheet\":" + std::to_string(sheet) + ",\"cell\":\"" +
                     CellName(row, col) + "\",\"text\":" + JsonString(value.Text.Value()) +
                     ",\"xlsx\":" + JsonString(formula->XlsxText(&cells));
  if (formula->Array) line += ",\"array\":\"" + RangeName(formula->Array->Get_Range()) + "\"";
  if (formula->Table)
    line += ",\"table\":\"" +
            RangeName(TXlsCellRange(formula->Table->FirstRow, formula->Table->FirstCol, formula->Table->LastRow,
                                    formula->Table->LastCol)) +
            "\"";
  return line + "}\n";
}

// The defined names and the linked workbooks.
void DumpNamesAndLinks(const TWorkbook& workbook, std::string& out) {
  TWorkbookGlobals& globals = *workbook.Globals;
  const TNameRecordList& names = *globals.Names;
  for (int32_t i = 0; i < names.Get_Count(); ++i) {
    const TNameRecord& name = *names.Get_Item(i);
    const TParsedTokenList* formula = name.Get_Formula();
    const std::u16string text =
        formula ? TFormulaConvertInternalToText::AsString(formula, 0, 0, nullptr, &globals, 0, true, false, false, true,
                                                          nullptr)
                : std::u16string();
    out += "{\"kind\":\"name\",\"scope\":" + std::to_string(name.Get_ScopeSheet() < 0 ? -1 : name.Get_ScopeSheet()) +
           ",\"name\":" + JsonString(TXlsNamedRange::GetXlsxInternal(name.Get_Name())) + ",\"formula\":" +
           JsonString(text) + "}\n";
  }
  const TReferences& references = *globals.References;
  int32_t index = 0;
  for (int32_t sb = 0; sb < references.Get_SupBookCount(); ++sb) {
    const TSupBookRecord& book = references.GetSupBookRecord(sb);
    if (!book.NeedsSavingXlsx()) continue;
    const std::u16string link = book.Get_OleOrDdeLink();
    std::string sheets;
    for (int32_t k = 0; link.empty() && !book.Get_IsAddin() && k < book.SheetCount(); ++k)
      sheets += (k > 0 ? "," : "") + JsonString(book.SheetName(k, &globals));
    out += "{\"kind\":\"link\",\"index\":" + std::to_string(++index) + ",\"book\":" +
           JsonString(link.empty() ? book.BookName() : link) + ",\"sheets\":[" + sheets + "]}\n";
  }
}

// ,"formatId":N,"bold":b,"italic":b,"fill":F of a cell format.
std::string CellStyleFields(const TWorkbookGlobals& globals, int32_t xf) {
  bool bold = false, italic = false;
  std::string fill = "none";
  if (xf >= 0 && xf < globals.CellXF->Get_Count()) {
    const TVevFormat format = globals.CellXF->Get_Item(xf)->VevFormat(*globals.Styles, *globals.Fonts, *globals.Formats,
                                                                      *globals.Borders, *globals.Patterns);
    bold = HasStyles(format.Font.Style, TVevFontStyles::Bold);
    italic = HasStyles(format.Font.Style, TVevFontStyles::Italic);
    if (format.FillPattern.Pattern != TVevPatternStyle::None)
      fill = morvaine::test::ColorText(format.FillPattern.Get_Gradient() ? format.FillPattern.BgColor
                                                                          : format.FillPattern.FgColor);
  }
  return ",\"formatId\":" + std::to_string(xf) + ",\"bold\":" + (bold ? "true" : "false") +
         ",\"italic\":" + (italic ? "true" : "false") + ",\"fill\":\"" + fill + "\"";
}

// The end of a cell line from its format fields on, made once per cell format: a table by format
// index, as cells mostly use few formats and look them up once each.
class TCellLineTails {
public:
  explicit TCellLineTails(const TWorkbookGlobals& globals)
      : FGlobals(globals), FTails(static_cast<size_t>(globals.CellXF->Get_Count())) {}

  const std::string& Of(int32_t xf) {
    if (xf < 0 || static_cast<size_t>(xf) >= FTails.size()) {
      // A format index outside the table is rare and not kept.
      FUnknown = ",\"format\":\"\"" + CellStyleFields(FGlobals, xf) + "}\n";
      return FUnknown;
    }
    std::string& tail = FTails[static_cast<size_t>(xf)];
    if (tail.empty())
      tail = ",\"format\":" + JsonString(FormatCode(*FGlobals.Formats, FGlobals.CellXF->Get_Item(xf)->FormatIndex)) +
             CellStyleFields(FGlobals, xf) + "}\n";
    return tail;
  }

private:
  const TWorkbookGlobals& FGlobals;
  std::vector<std::string> FTails;
  std::string FUnknown;
};

// The cell lines of a sheet, written straight into the output: a cell's line is made in one
// place with the pieces known per sheet and per format made once, and numbers and shared texts
// are read from the cell without building a cell value.
void DumpCells(const TCellList& cells, int32_t sheet, TCellLineTails& tails, TLineOutput& lines) {
  const std::string prefix = "{\"kind\":\"cell\",\"sheet\":" + std::to_string(sheet) + ",\"row\":";
  // The line up to the column's number, the same for the whole row: the prefix, the row's number
  // of at most 11 characters and the column's key.
  std::string rowPrefix;
  rowPrefix.reserve(prefix.size() + 11 + 7);
  std::u16string text; // a shared text's characters, the buffer reused cell after cell
  for (int32_t row = 0; row < cells.Get_Count(); ++row) {
    const TCellAndRowRecordList* list = cells.Cells(row);
    if (!list) continue;
    char number[12];
    rowPrefix.assign(prefix).append(number, std::to_chars(number, number + sizeof number, row).ptr).append(",\"col\":");
    for (int32_t index = 0; index < list->Count(); ++index) {
      const TCell cell = list->Get_Item(index);
      const int32_t col = cell.Get_Col();
      const std::string& tail = tails.Of(cell.Get_XF());
      // The line up to its value, with room for the rest: the column takes at most 11 characters
      // and a comma.
      const auto start = [&](size_t valueBytes) {
        char* at = lines.Room(rowPrefix.size() + 12 + valueBytes + tail.size());
        at = std::copy(rowPrefix.begin(), rowPrefix.end(), at);
        at = std::to_chars(at, at + 11, col).ptr;
        *at++ = ',';
        return at;
      };
      const auto finish = [&](char* at) { lines.Commit(std::copy(tail.begin(), tail.end(), at)); };
      if (cell.IsRK()) {
        finish(WriteRKTypeAndValue(start(MaxNumberTypeAndValueBytes), cell.Get_RK()));
      } else if (const TSSTEntry* entry = cell.Get_AsLabel()) {
        entry->GetText(text);
        finish(WriteTextTypeAndValue(start(MaxTextTypeAndValueBytes(text.size())), text));
      } else {
        // Any other record gives its value as the cell store reads it; a formula shows its result.
        int32_t xf = -1;
        const TCellValue value = cells.StoredValue(*list, index, xf);
        const TCellValue shown = value.IsFormula() ? TCellValue::FromFormulaValue(value.FormulaResult) : value;
        finish(WriteTypeAndValue(start(MaxTypeAndValueBytes(shown)), shown));
        if (value.IsFormula()) lines.Append(FormulaLine(cells, sheet, row, col, value));
      }
    }
  }
}

// cfCells: the workbook object over the same file, for the cfcell lines; null for none. The
// lines go to the output section by section.
void Dump(const TWorkbook& workbook, TXlsFile* cfCells, std::string& out, TLineOutput& lines) {
  const TWorkbookGlobals& globals = *workbook.Globals;
  const int32_t sheetCount = workbook.Get_SheetCount();
  for (int32_t i = 0; i < sheetCount; ++i) {
    out += "{\"kind\":\"sheet\",\"index\":" + std::to_string(i) + ",\"name\":" + JsonString(globals.GetSheetName(i)) +
           ",\"visible\":" + Visibility(globals.GetSheetVisible(i)) + WindowFields(workbook.Sheets->Get_Item(i)) + "}\n";
  }
  for (int32_t i = 0; i < sheetCount; ++i) {
    const TSheet* sheet = workbook.Sheets->Get_Item(i);
    if (!sheet || !sheet->SheetGlobals) continue;
    DumpBreaks(i, sheet->SheetGlobals->HPageBreaks, "row", out);
    DumpBreaks(i, sheet->SheetGlobals->VPageBreaks, "col", out);
  }
  lines.Take(out);
  TCellLineTails tails(globals);
  for (int32_t i = 0; i < sheetCount; ++i) {
    const TSheet* sheet = workbook.Sheets->Get_Item(i);
    if (sheet && sheet->Cells) DumpCells(*sheet->Cells, i, tails, lines);
  }
  morvaine::test::DumpMerged(workbook, out);
  morvaine::test::DumpHyperlinks(workbook, out);
  morvaine::test::DumpValidations(workbook, out);
  morvaine::test::DumpProtectedRangesAndAutoFilters(workbook, out);
  morvaine::test::DumpBackgrounds(workbook, out);
  morvaine::test::DumpConditionalFormats(workbook, out);
  lines.Take(out);
  if (cfCells) morvaine::test::DumpCondFmtCells(*cfCells, out);
  lines.Take(out);
  morvaine::test::DumpTables(workbook, out);
  morvaine::test::DumpPivots(workbook, out);
  DumpNamesAndLinks(workbook, out);
  lines.Take(out);
}

// The document properties of an XLS file as the workbook object gives them: core and extended
// ones from its property sets (a set that cannot be read gives none), the custom ones read at
// its open.
std::unique_ptr<TFileProps> XlsFileProps(TXlsFile& xls) {
  const auto ole = [&xls](int32_t id) -> std::u16string {
    try {
      return xls.GetStandardOLEProperty(static_cast<TPropertyId>(id));
    } catch (const std::exception&) {
      return {};
    }
  };
  auto props = std::make_unique<TFileProps>();
  props->Core = TCoreFileProps::FromOle2(ole);
  props->Extended = TExtendedFileProps::FromOle2(ole);
  props->Extended->HyperlinkBase = xls.OleHyperlinkBase();
  if (const TCustomFileProps* custom = xls.FileProps().Custom.get()) {
    props->Custom = std::make_unique<TCustomFileProps>();
    for (const TDocumentCustomProperty& p : custom->GetSortedProperties()) props->Custom->Add(p);
  }
  return props;
}

// The document properties of the file and the custom XML items of the workbook.
void DumpPropertiesAndCustomXml(const TFileProps& props, const TWorkbook& workbook, std::string& out) {
  const auto line = [&out](const char* set, std::u16string_view name, std::u16string_view value) {
    if (value.empty()) return;
    out += std::string("{\"kind\":\"property\",\"set\":\"") + set + "\",\"name\":" + JsonString(name) +
           ",\"value\":" + JsonString(value) + "}\n";
  };
  if (const TCoreFileProps* c = props.Core.get()) {
    const std::pair<std::u16string_view, const std::u16string*> fields[] = {
        {u"title", &c->Title},           {u"subject", &c->Subject},     {u"creator", &c->Creator},
        {u"description", &c->Description}, {u"created", &c->Created},   {u"modified", &c->Modified},
        {u"category", &c->Category},     {u"contentStatus", &c->ContentStatus}, {u"keywords", &c->Keywords},
        {u"lastModifiedBy", &c->LastModifiedBy}, {u"revision", &c->Revision}, {u"version", &c->Version}};
    for (const auto& [name, value] : fields) line("core", name, *value);
    line("extended", u"Application", c->ApplicationName);
  }
  if (const TExtendedFileProps* e = props.Extended.get()) {
    line("extended", u"Manager", e->Manager);
    line("extended", u"Company", e->Company);
    line("extended", u"Template", e->Template);
    line("extended", u"HyperlinkBase", e->HyperlinkBase);
  }
  if (props.Custom)
    for (const TDocumentCustomProperty& p : props.Custom->GetSortedProperties())
      out += "{\"kind\":\"property\",\"set\":\"custom\",\"name\":" + JsonString(p.Name) +
             ",\"value\":" + JsonString(p.Value) + "}\n";
  int32_t index = 0;
  for (const auto& item : *workbook.Globals->CustomXMLData) {
    TGuid first, second;
    std::vector<std::u16string> schemas;
    std::u16string id;
    try {
      // Properties without an id give a new random one each time.
      item->ParseProps(first, schemas);
      item->ParseProps(second, schemas);
      if (SameGuid(first, second)) id = GuidToStringB(first);
    } catch (const EConvertError&) {
      schemas.clear();
    }
    for (char16_t& ch : id)
      if (ch >= u'a' && ch <= u'f') ch = static_cast<char16_t>(ch - 32);
    out += "{\"kind\":\"customxml\",\"index\":" + std::to_string(index++) + ",\"id\":" + JsonString(id) +
           ",\"schemas\":[";
    for (size_t i = 0; i < schemas.size(); ++i) out += (i ? "," : "") + JsonString(schemas[i]);
    out += "]}\n";
  }
}

} // namespace

int main(int argc, char** argv) {
  std::u16string password;
  int arg = 1;
  if (arg + 1 < argc && std::string_view(argv[arg]) == "--password") {
    password = morvaine::runtime::Utf8ToUtf16(argv[arg + 1]);
    arg += 2;
  }
  bool cfCells = false;
  if (arg < argc && std::string_view(argv[arg]) == "--cf-cells") {
    cfCells = true;
    ++arg;
  }
  if (argc - arg != 1) {
    std::fprintf(stderr, "usage: xls-dump [--password P] [--cf-cells] FILE\n");
    return 2;
  }
  const std::string path = argv[arg];
  try {
    // Refuses folders, pipes and devices with the system's reason. The file is read as the
    // readers go, never held whole.
    morvaine::runtime::TFileReadStream input(path);
    const bool isXls = IsXls(input);
    TXlsFile owner;
    owner.XlsxReader = &BuiltInXlsxReader();
    owner.Drawings = &BuiltInDrawings();
    owner.Charts = &BuiltInCharts();
    // Asked for only by an encrypted file.
    if (!password.empty())
      owner.Protection().OnPassword = [&password](TSarvexObject*, TOnPasswordEventArgs& e) { e.Password = password; };
    std::unique_ptr<TWorkbook> xlsWorkbook;
    const TWorkbook* workbook = nullptr;
    // An XLS file is read record by record above; its formats and objects are shown through a
    // workbook object that opens it as callers do.
    TXlsFile xlsFile;
    TXlsFile* cfFile = cfCells ? &owner : nullptr;
    std::string out;
    TLineOutput lines(stdout);
    if (isXls) {
      xlsWorkbook = LoadWorkbook(input, owner);
      // CF records carry no priorities: the rules show the ones the workbook gives them.
      for (int32_t s = 0; s < xlsWorkbook->Sheets->Get_Count(); ++s)
        if (TSheet* sheet = xlsWorkbook->Sheets->Get_Item(s); sheet && sheet->ConditionalFormats)
          sheet->ConditionalFormats->FixPriorities();
      workbook = xlsWorkbook.get();
      DumpWorkbook(*workbook, "xls", false, 8, out);
      // Its document properties and objects are shown as the workbook object sees them. A file
      // the workbook object refuses still shows what the records give, unless conditional formats
      // were asked for or it has drawings or charts.
      bool drawings = false;
      for (int32_t i = 0; i < workbook->Get_SheetCount(); ++i)
        drawings = drawings || workbook->Sheets->Get_Item(i)->HasDrawing() || workbook->Sheets->Get_Item(i)->Chart;
      xlsFile.Drawings = owner.Drawings;
      xlsFile.Charts = owner.Charts;
      xlsFile.Protection().OnPassword = owner.Protection().OnPassword;
      input.SetPosition(0);
      try {
        xlsFile.Open(input);
      } catch (const std::exception&) {
        if (cfCells || drawings) throw;
      }
      if (cfCells) cfFile = &xlsFile;
    } else {
      // A BIFF2-4 sheet is named after its file: such a file is opened by its name.
      const int32_t biff = BiffVersion(input);
      input.SetPosition(0);
      if (biff > 0 && biff < 5) owner.Open(morvaine::runtime::Utf8ToUtf16(path));
      else owner.Open(input);
      workbook = &owner.GetWorkbook();
      // Older XLS dialects are read by the workbook object alone.
      const TFileFormats format = owner.Get_FileFormatWhenOpened();
      DumpWorkbook(*workbook,
                   format == TFileFormats::Xls    ? "xls"
                   : format == TFileFormats::Pxl  ? "pxl"
                   : format == TFileFormats::Xlsm ? "xlsm"
                                                  : "xlsx",
                   owner.Get_StrictOpenXml(), format == TFileFormats::Xls ? biff : 0, out);
    }
    // The lines go out block by block as the sections make them.
    Dump(*workbook, cfFile, out, lines);
    DumpProtection(*workbook, out);
    DumpPropertiesAndCustomXml(isXls ? *XlsFileProps(xlsFile) : owner.FileProps(), *workbook, out);
    morvaine::test::DumpKeptParts(*workbook, out);
    lines.Take(out);
    morvaine::test::DumpDrawings(*workbook, out);
    lines.Take(out);
    morvaine::test::DumpObjects(*workbook, out);
    lines.Take(out);
    if (!isXls || xlsFile.Get_SheetCount() > 0) {
      morvaine::test::DumpApiObjects(isXls ? xlsFile : owner, out);
      lines.Take(out);
      morvaine::test::DumpCharts(isXls ? xlsFile : owner, out);
      lines.Take(out);
      morvaine::test::DumpHeaderImages(isXls ? xlsFile : owner, out);
    }
    morvaine::test::DumpEncryption(input, out);
    lines.Take(out);
    lines.Flush();
    return 0;
  } catch (const morvaine::runtime::EFileError& e) {
    std::fprintf(stderr, "xls-dump: %s: %s\n", path.c_str(), e.Reason().c_str());
    return 1;
  } catch (const std::exception& e) {
    const auto* fileError = dynamic_cast<const morvaine::runtime::EFileError*>(&e);
    std::string reason = fileError ? fileError->Reason() : e.what();
    for (char& ch : reason)
      if (ch == '\n' || ch == '\r') ch = ' ';
    std::fprintf(stderr, "xls-dump: %s: %s\n", path.c_str(), reason.c_str());
    return 1;
  }
}
