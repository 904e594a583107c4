// The round-trip check. Every workbook of the sample corpus (its xls and xlsx folders) that the
// library opens, and workbooks written from scratch through the workbook object, is opened and
// saved as XLS and as XLSX; scripts/roundtrip_compare.py reads the original and each save with
// independent readers and names what differs. It prints one line per workbook: name, status
// (passed, failed, refused, unchecked) and details. A file the library refuses, or a save that
// it refuses naming what it cannot write yet, is listed as refused with the library's message,
// never as passed; the recoverable-problem reports of each step are counted. The charts of each
// workbook, as the workbook object reads them (xls-dump's chart and series lines), go to the
// comparison with the rest; workbooks with charts written by python3-openpyxl and LibreOffice
// (scripts/chart_fixtures.py) are originals too, and so are the workbooks of other writers in
// tests/data/writers (counted per writer in the WRITER lines). The test fails on any difference,
// on a save that fails otherwise, and when the comparison misses a planted one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "CondFmtKinds.h"
#include "KeptPartsPackage.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/Protection.h"
#include "sarvex/core/SarvexClipboardFormat.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/styles/ImageCodec.h"
#include "sarvex/api/WorkbookFixtures.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/records/SheetSettingsRecords.h"
#include "sarvex/records/SortAndFilter.h"
#include "sarvex/workbook/Workbook.h"
#include "tools/ChartDump.h"
#include "tools/JsonLine.h"

using namespace sarvex;
using morvaine::test::JsonString;
using morvaine::test::Shell;
using morvaine::test::TRun;

namespace fs = std::filesystem;

namespace {

// The corpus folders the check reads every file of.
constexpr std::string_view CorpusFolders[] = {"xls", "xlsx"};

// The open passwords of the encrypted samples.
constexpr struct {
  std::string_view File;
  std::u16string_view Password;
} Passwords[] = {
    {"edr-Test_git_issue_242_std_rc4_pwd_password.xls", u"password"},
    {"msoffcrypto-rc4cryptoapi_password.xls", u"Password1234_"},
    {"sheetjs-password_2002_40_xor.xls", u"password"},
    {"edr-agile_AES256_SHA512_CBC_pwd_password.xlsx", u"password"},
    {"edr-standard_AES128_SHA1_ECB_pwd_password.xlsx", u"password"},
    {"poi-protected_passtika.xlsx", u"tika"},
    {"encrypted-morvaine.xlsx", u"morvaine"},
};

std::u16string PasswordOf(const fs::path& file) {
  for (const auto& p : Passwords)
    if (file.filename() == p.File) return std::u16string(p.Password);
  return {};
}

// 2000-01-01 as a date-time serial of the 1900 system: saves do not depend on the clock.
constexpr double FixedSaveTime = 36526.0;

// ---- Workbooks written from scratch ------------------------------------------------------------

// Runs one step of building a workbook; a step the library fails is noted and the rest goes on.
struct TBuildLog {
  std::vector<std::string> Failures;
  template <class TStep>
  void Step(const char* what, TStep step) {
    try {
      step();
    } catch (const std::exception& e) {
      Failures.push_back(std::string(what) + ": " + e.what());
    }
  }
};

// A format like the default one with another number format.
int32_t NumberFormat(TXlsFile& xls, std::u16string code) {
  TVevFormat format = xls.GetFormat(0);
  format.Format = std::move(code);
  return xls.AddFormat(format);
}

// Every kind of cell value, with number formats of every kind, a text in two fonts and a merged
// area. With `planted` one value, one format and one merged area differ: the comparison must
// find them.
void BuildCellKinds(TXlsFile& xls, bool planted, TBuildLog& log) {
  xls.NewFile(2);
  const struct {
    const char* What;
    TCellValue Value;
    std::u16string Format;
  } cells[] = {
      {"zero", TCellValue(0.0), u""},
      {"negative number", TCellValue(-1234.5678), u"#,##0.00"},
      {"inexact sum", TCellValue(0.1 + 0.2), u"0.000000000000000"},
      {"huge number", TCellValue(1e300), u"0.00E+00"},
      {"smallest number", TCellValue(-4.9e-324), u""},
      {"15 digits", TCellValue(123456789012345.0), u"0"},
      {"percentage", TCellValue(0.25), u"0%"},
      {"fraction", TCellValue(1.0 / 3.0), u"# ?/?"},
      {"date and time", TCellValue::CreateDateTime(45366.75), u"yyyy-mm-dd hh:mm:ss"},
      {"time", TCellValue::CreateDateTime(0.5), u"h:mm AM/PM"},
      {"currency in colour", TCellValue(1234.5), u"#,##0.00 \"\u20ac\";[Red]-#,##0.00 \"\u20ac\""},
      {"text format", TCellValue(u"plain text"), u"@"},
      {"empty text", TCellValue(u""), u""},
      {"spaces", TCellValue(u"  spaces at both ends  "), u""},
      {"line break", TCellValue(u"two\nlines"), u""},
      {"non-ASCII text", TCellValue(u"\u00e9t\u00e9 \u65e5\u672c\u8a9e \U0001F600"), u""},
      {"escape-like text", TCellValue(u"_x0041_ looks escaped"), u""},
      {"true", TCellValue(true), u""},
      {"false", TCellValue(false), u""},
      {"#NULL!", TCellValue(TVevFormulaErrorValue::ErrNull), u""},
      {"#DIV/0!", TCellValue(TVevFormulaErrorValue::ErrDiv0), u""},
      {"#VALUE!", TCellValue(TVevFormulaErrorValue::ErrValue), u""},
      {"#REF!", TCellValue(TVevFormulaErrorValue::ErrRef), u""},
      {"#NAME?", TCellValue(TVevFormulaErrorValue::ErrName), u""},
      {"#NUM!", TCellValue(TVevFormulaErrorValue::ErrNum), u""},
      {"#N/A", TCellValue(TVevFormulaErrorValue::ErrNA), u""},
      {"formatted blank", TCellValue(), u"0.00"},
  };
  int32_t row = 1;
  for (const auto& cell : cells) {
    log.Step(cell.What, [&] {
      xls.SetCellValue(1, row, 1, cell.Value, cell.Format.empty() ? -1 : NumberFormat(xls, cell.Format));
    });
    ++row;
  }
  log.Step("rich text", [&] {
    TVevFont bold = xls.GetDefaultFont();
    bold.Style = TVevFontStyles::Bold;
    const TRTFRun runs[] = {TRTFRun::Create(5, bold)};
    xls.SetCellValue(1, row, 1, TCellValue(TRichString(u"rich text", runs)), -1);
  });
  log.Step("merged cells", [&] {
    xls.SetCellValue(1, 1, 3, TCellValue(u"heading"), -1);
    xls.MergeCells(1, 3, 2, planted ? 4 : 5);
  });
  log.Step("second sheet", [&] {
    xls.SetCellValue(2, 1, 1, TCellValue(planted ? 8.0 : 7.0), planted ? NumberFormat(xls, u"0.0") : -1);
  });
}

// Formulas: within a sheet, to other sheets (3-D references, over a range of sheets too), with
// operators and functions of several kinds, absolute and relative references and a union. With
// `planted` one formula differs.
void BuildFormulas(TXlsFile& xls, bool planted, TBuildLog& log) {
  xls.NewFile(3);
  log.Step("values", [&] {
    for (int32_t sheet = 1; sheet <= 3; ++sheet)
      for (int32_t row = 1; row <= 4; ++row) xls.SetCellValue(sheet, row, 1, TCellValue(row * 10.0 + sheet), -1);
    xls.SetCellValue(2, 1, 2, TCellValue(u"text"), -1);
  });
  const std::u16string_view formulas[] = {
      u"=A1*2",
      u"=$A$1+A$2-$A3",
      u"=SUM(A1:A4)/COUNT(A1:A4)",
      u"=Sheet2!A1+Sheet3!A2",
      u"=SUM(Sheet2:Sheet3!A1:A4)",
      u"=IF(A1>10,\"big\",\"small\")",
      u"=A1&\" and \"&Sheet2!B1",
      u"=-A1^2%",
      u"=A1<>A2",
      u"=ROUND(PI(),4)",
      u"=DATE(2024,2,29)",
      u"=ISERROR(1/0)",
      u"=AND(TRUE,NOT(FALSE))",
      u"=VLOOKUP(21,Sheet2!A1:B4,1,FALSE)",
      u"=SUM((A1:A4,A2))",
  };
  int32_t row = 1;
  for (std::u16string_view f : formulas) {
    std::u16string text(planted && row == 2 ? u"=$A$1+A$2-$A4" : f);
    const std::string what = morvaine::runtime::Utf16ToUtf8(text);
    log.Step(what.c_str(), [&] { xls.SetCellValue(1, row, 3, TCellValue(TFormula::Create(text)), -1); });
    ++row;
  }
}

// An outline over rows and columns and a background picture. With `planted` one row's level and
// the picture's size differ.
void BuildOutlineAndBackground(TXlsFile& xls, bool planted, TBuildLog& log) {
  xls.NewFile(2);
  log.Step("values", [&] {
    for (int32_t row = 1; row <= 6; ++row) xls.SetCellValue(1, row, 1, TCellValue(row * 1.0), -1);
  });
  log.Step("outline", [&] {
    xls.SetRowOutlineLevel(2, 5, 1);
    xls.SetRowOutlineLevel(3, 4, planted ? 3 : 2);
    xls.SetColOutlineLevel(2, 3, 1);
  });
  log.Step("background", [&] {
    const int64_t width = planted ? 4 : 3;
    TDecodedImage image{width, 2, std::vector<uint8_t>(static_cast<size_t>(width * 2 * 4), 0x80)};
    xls.SetSheetBackground(BuiltInImageCodec().EncodePng(image));
  });
}

// Protected ranges and an auto-filter with criteria of the kinds both formats hold. With
// `planted` the filter covers one column less and the range's password differs.
void BuildFilterAndRanges(TXlsFile& xls, bool planted, TBuildLog& log) {
  xls.NewFile(1);
  for (int32_t c = 1; c <= 4; ++c) {
    xls.SetCellValue(1, c, TCellValue(u"Head"), -1);
    for (int32_t r = 2; r <= 10; ++r) xls.SetCellValue(r, c, TCellValue(static_cast<double>(r * c)), -1);
  }
  log.Step("protected ranges", [&] {
    TProtectedRange range;
    range.Name = u"Entry";
    const TXlsCellRange areas[] = {TXlsCellRange(1, 14, 5, 14), TXlsCellRange(2, 16, 2, 16)};
    range.Set_Ranges(areas);
    range.Set_PasswordHash(planted ? u"CC1B" : u"CC1A");
    xls.AddProtectedRange(range);
  });
  log.Step("auto-filter", [&] { xls.SetAutoFilter(1, 1, planted ? 3 : 4); });
  log.Step("criteria", [&] {
    TAutoFilter& filter = *sarvex::test::ModelOf(xls).Sheets->Get_Item(0)->SortAndFilter->AutoFilter;
    TAutoFilterCriteria value, between, top;
    value.Conditions[0] = {TAutoFilterCondition::String, 2, 0, u"Rent"};
    between.Column = 1;
    between.Conditions[0] = {TAutoFilterCondition::Number, 4, 10, u""};
    between.Conditions[1] = {TAutoFilterCondition::Number, 1, 50, u""};
    top.Column = 2;
    top.TopN = true;
    top.TopCount = 5;
    for (const TAutoFilterCriteria* c : {&value, &between, &top})
      filter.Records.Add(std::make_unique<TAutoFilterRecord>(TAutoFilterCriteria::RecordId, c->ToBody()));
  });
}

// Data validations of every kind, with prompts, error messages and styles; one rule covers two
// areas. With `planted` one limit differs.
void BuildValidations(TXlsFile& xls, bool planted, TBuildLog& log) {
  xls.NewFile(1);
  log.Step("values", [&] {
    for (int32_t row = 1; row <= 4; ++row) xls.SetCellValue(1, row, 1, TCellValue(row * 1.0), -1);
  });
  const auto rule = [](int32_t type, int32_t op, std::u16string f1, std::u16string f2, int32_t icon) {
    TDataValidationInfo info;
    info.ValidationType = type;
    info.Condition = op;
    info.FirstFormula = std::move(f1);
    info.SecondFormula = std::move(f2);
    info.IgnoreEmptyCells = type != 6;
    info.InCellDropDown = type == 3;
    info.ShowErrorBox = true;
    info.ErrorIcon = icon;
    return info;
  };
  TDataValidationInfo whole = rule(1, 0, u"1", planted ? u"11" : u"10", 0);
  whole.ShowInputBox = true;
  whole.InputBoxCaption = u"Count";
  whole.InputBoxText = u"A whole number from 1 to 10";
  whole.ErrorBoxCaption = u"Out of range";
  whole.ErrorBoxText = u"Try again";
  const struct {
    const char* What;
    TXlsCellRange Range;
    TDataValidationInfo Info;
  } rules[] = {
      {"whole number", TXlsCellRange(1, 13, 5, 13), whole},
      {"the same rule elsewhere", TXlsCellRange(1, 15, 1, 15), whole},
      {"decimal", TXlsCellRange(1, 2, 3, 2), rule(2, 4, u"=A1", u"", 1)},
      {"explicit list", TXlsCellRange(1, 3, 10, 3), rule(3, 0, u"=\"Yes,No\"", u"", 0)},
      {"list from cells", TXlsCellRange(1, 4, 1, 4), rule(3, 0, u"=$A$1:$A$4", u"", 0)},
      {"text length", TXlsCellRange(1, 5, 1, 5), rule(6, 7, u"5", u"", 1)},
      {"date", TXlsCellRange(1, 6, 2, 6), rule(4, 1, u"43831", u"44197", 2)},
      {"custom", TXlsCellRange(1, 7, 1, 7), rule(7, 0, u"=A1>0", u"", 2)},
  };
  for (const auto& r : rules) log.Step(r.What, [&] { xls.AddDataValidation(r.Range, r.Info); });
}

// Conditional formats of every kind: one format per kind over one range (kinds without a BIFF8
// condition go as formulas of their templates), and all kinds over two ranges (CF12 records).
void BuildConditionalFormats(TXlsFile& xls, bool planted, TBuildLog& log) {
  xls.NewFile(1);
  log.Step("values", [&] {
    for (int32_t row = 1; row <= 12; ++row)
      for (int32_t col = 1; col <= 20; ++col) xls.SetCellValue(1, row, col, TCellValue(row * 3.0 - col), -1);
  });
  std::vector<IConditionalFormatRulePtr> rules = test::AllKinds();
  // With a text rule whose text is a cell reference, LibreOffice's conversion of the XLS and
  // openpyxl's reading of the XLSX count different numbers of rules: its literal form stands in.
  rules[9] = test::Filled(TConditionalNotContainsTextRule_Create(10, false, u"xyz"), 0x444444);
  // The planted difference: the cell-is rule compares with 2 instead of 1.
  if (planted)
    rules[1] = test::Filled(TConditionalCellIsRule_Create(2, false, TConditionType::Between, u"=2", u"=$B$1"), 0x00FF00);
  for (size_t i = 0; i < rules.size(); ++i)
    log.Step("one kind over one range", [&] {
      xls.AddConditionalFormat(
          TConditionalFormat({TXlsCellRange(1, int32_t(i) + 1, 12, int32_t(i) + 1)}, {rules[i]}, false));
    });
  log.Step("every kind over two ranges", [&] {
    xls.AddConditionalFormat(
        TConditionalFormat({TXlsCellRange(14, 1, 20, 2), TXlsCellRange(22, 4, 23, 4)}, rules, false));
  });
}

void PrepareForSave(TXlsFile& xls);

// The sample workbooks with formulas into other sheets and with names, edited sheet by sheet: a
// sheet of the second copied twice into the first (taken names get a number), a copy within it
// cleared and deleted, and the window settings and page breaks of the sheets changed. Without the samples,
// a workbook of three sheets stands in. With `planted` one zoom, one page break and one
// visibility differ.
void BuildSheetEdits(TXlsFile& xls, bool planted, TBuildLog& log) {
  const fs::path samples = fs::path(morvaine::test::CorpusDir()) / "xls";
  TXlsFile names;
  PrepareForSave(names);
  try {
    xls.Open((samples / "poi-3dFormulas.xls").u16string());
    names.Open((samples / "poi-testNames.xls").u16string());
  } catch (const std::exception&) {
    xls.NewFile(3);
    xls.SetCellFromString(1, 1, u"=SUM(Sheet2:Sheet3!A1)");
    names.NewFile(2);
    names.SetNamedRange(TXlsNamedRange::Create(u"Local", 1, 0, u"=Sheet1!$A$1:$B$2"));
  }
  log.Step("copies of another workbook's sheets", [&] {
    const int32_t list[] = {1, 1};
    xls.InsertAndCopySheets(list, xls.Get_SheetCount() + 1, &names);
  });
  log.Step("a copy within the workbook", [&] { xls.InsertAndCopySheets(1, 2, 1, nullptr); });
  log.Step("the copy cleared", [&] {
    xls.Set_ActiveSheet(2);
    xls.SetCellValue(1, 1, TCellValue(1.0), -1);
    xls.ClearSheet();
  });
  log.Step("the copy deleted", [&] { xls.DeleteSheet(1); });
  log.Step("window settings", [&] {
    xls.Set_ActiveSheet(1);
    xls.Set_SheetZoom(planted ? 80 : 75);
    xls.Set_ShowGridLines(false);
    xls.InsertHPageBreak(planted ? 11 : 10, false);
    xls.InsertVPageBreak(3, false);
  });
  log.Step("a hidden sheet", [&] {
    xls.Set_ActiveSheet(planted ? 3 : 2);
    xls.Set_SheetVisible(TXlsSheetVisible::Hidden);
    xls.Set_ActiveSheet(1);
  });
}

// A sample with notes edited through the workbook object: new comments (one on the corner cell),
// one replaced with a new box and author, one removed. Without the sample a new workbook stands
// in. With `planted` one new comment's text differs.
void BuildComments(TXlsFile& xls, bool planted, TBuildLog& log) {
  try {
    xls.Open((fs::path(morvaine::test::CorpusDir()) / "xls" / "poi-DrawingAndComments.xls").u16string());
  } catch (const std::exception&) {
    xls.NewFile(1);
  }
  log.Step("new comments", [&] {
    xls.SetComment(1, 1, u"Corner", u"Ann", nullptr);
    xls.SetComment(12, 6, planted ? u"Planted text" : u"Added text", u"Bea", nullptr);
  });
  log.Step("a comment with a new box", [&] {
    std::unique_ptr<TCommentProperties> box = xls.GetCommentProperties(4, 2);
    if (!box) box = TCommentProperties_CreateStandard(4, 2, xls);
    box->Hidden = false;
    xls.SetComment(4, 2, u"Replaced", u"Cid", box.get());
  });
  log.Step("a comment removed", [&] { xls.SetComment(6, 3, u"", u"", nullptr); });
}

// Page headers and footers of every kind, margins, names, and cells pasted as text and as a
// copied range. With `planted` the odd header, the top margin and one pasted value differ.
void BuildPrintSetupAndPaste(TXlsFile& xls, bool planted, TBuildLog& log) {
  xls.NewFile(2);
  xls.Set_ActiveSheet(1);
  log.Step("cells", [&] {
    xls.SetCellValue(1, 1, TCellValue(std::u16string(u"Payee")));
    xls.SetCellValue(1, 2, TCellValue(std::u16string(u"Amount")));
    xls.SetCellValue(2, 1, TCellValue(std::u16string(u"Rent")));
    xls.SetCellValue(2, 2, TCellValue(-700.0));
    xls.SetCellValue(3, 1, TCellValue(std::u16string(u"Food & drink")));
    xls.SetCellValue(3, 2, TCellValue(-54.25));
  });
  log.Step("headers and footers", [&] {
    THeaderAndFooter texts;
    texts.Set_DefaultHeader(planted ? u"&LPlanted" : u"&L&\"Arial,Bold\"Statement&RPage &P of &N");
    texts.Set_DefaultFooter(u"&C&F &&Co");
    texts.Set_EvenHeader(u"&LEven pages");
    texts.Set_EvenFooter(u"&R&D");
    texts.Set_FirstHeader(u"&CFirst page");
    texts.DiffEvenPages = true;
    texts.DiffFirstPage = true;
    xls.SetPageHeaderAndFooter(texts);
  });
  log.Step("margins",
           [&] { xls.SetPrintMargins(TXlsMargins::Create(0.5, planted ? 1.3 : 1.25, 0.75, 1.5, 0.3, 0.35)); });
  log.Step("names", [&] {
    xls.SetNamedRange(TXlsNamedRange::Create(u"Amounts", 0, 0, u"=Sheet1!$B$2:$B$3"));
    xls.SetNamedRange(TXlsNamedRange::Create(u"Payees", 2, 0, u"=Sheet1!$A$2:$A$3"));
  });
  log.Step("pasted text", [&] {
    xls.Set_ActiveSheet(2);
    xls.Set_PageFooter(u"Plain footer");
    xls.PasteFromTextClipboardFormat(1, 1, TVevInsertMode::InsertShiftDown,
                                     planted ? u"Tax\t-12\nFee\t-4" : u"Tax\t-12\nFee\t-3");
  });
  log.Step("pasted range", [&] {
    xls.Set_ActiveSheet(1);
    morvaine::runtime::TMemoryStream clip;
    xls.CopyToClipboardFormat(TXlsCellRange(1, 1, 3, 2), SarvexClipboardFormat::Native, &clip);
    xls.Set_ActiveSheet(2);
    clip.SetPosition(0);
    xls.PasteFromXlsClipboardFormat(4, 3, clip, TVevInsertMode::InsertShiftDown, false);
  });
}

// Pictures in page headers and footers: one on all pages and one on the first page of the first
// sheet, one on the even pages of the second. With `planted` the first sheet's picture for all
// pages sits in the centre section instead of the left one, and the even-page one is wider.
void BuildHeaderPictures(TXlsFile& xls, bool planted, TBuildLog& log) {
  xls.NewFile(2);
  const auto png = [](int64_t width, int64_t height) {
    TDecodedImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height * 4), 0x80)};
    return BuiltInImageCodec().EncodePng(image);
  };
  using Kind = THeaderAndFooterKind;
  using Pos = THeaderAndFooterPos;
  log.Step("texts", [&] {
    THeaderAndFooter texts;
    texts.Set_DefaultHeader(u"&L&G&RStatement");
    texts.Set_FirstFooter(u"&C&G");
    texts.DiffFirstPage = true;
    xls.Set_ActiveSheet(1);
    xls.SetPageHeaderAndFooter(texts);
    THeaderAndFooter even;
    even.Set_EvenHeader(u"&R&G");
    even.DiffEvenPages = true;
    xls.Set_ActiveSheet(2);
    xls.SetPageHeaderAndFooter(even);
  });
  log.Step("pictures", [&] {
    xls.Set_ActiveSheet(1);
    xls.SetHeaderOrFooterImage(Kind::Default, planted ? Pos::HeaderCenter : Pos::HeaderLeft, png(3, 2), nullptr);
    xls.SetHeaderOrFooterImage(Kind::FirstPage, Pos::FooterCenter, png(4, 2), nullptr);
    xls.Set_ActiveSheet(2);
    xls.SetHeaderOrFooterImage(Kind::EvenPages, Pos::HeaderRight, png(planted ? 6 : 5, 3), nullptr);
    xls.Set_ActiveSheet(1);
  });
}

// Auto shapes added through the workbook object: a named rectangle and an oval. With `planted`
// the rectangle starts a row lower.
void BuildShapes(TXlsFile& xls, bool planted, TBuildLog& log) {
  xls.NewFile(1);
  log.Step("shapes", [&] {
    const struct {
      const char16_t* Name;
      TShapeType Type;
      int32_t Row;
    } shapes[] = {{u"Box", TShapeType::Rectangle, planted ? 4 : 3}, {u"Oval", TShapeType::Ellipse, 9}};
    for (const auto& s : shapes) {
      const IShapePropertiesPtr shape = TShapeProperties_Create();
      shape->ShapeName = s.Name;
      shape->ShapeType = s.Type;
      shape->Anchor = TClientAnchor(TVevAnchorType::MoveAndResize, s.Row, 0, 2, 0, s.Row + 3, 0, 4, 0);
      xls.AddAutoShape(*shape);
    }
  });
}

// A check box linked to A1 and a group of two option buttons added through the workbook object.
// With `planted` the check box reads "Planted".
void BuildControls(TXlsFile& xls, bool planted, TBuildLog& log) {
  xls.NewFile(1);
  log.Step("controls", [&] {
    const TCellAddress a1(u"A1");
    const TClientAnchor check(TVevAnchorType::MoveAndResize, 2, 0, 2, 0, 3, 0, 4, 0);
    xls.AddCheckbox(&check, TRichString(planted ? u"Planted" : u"Check me"), TCheckboxState::Checked, &a1, u"Check 1");
    const TClientAnchor box(TVevAnchorType::MoveAndResize, 5, 0, 2, 0, 10, 0, 6, 0);
    xls.AddGroupBox(&box, TRichString(u"Choices"), u"Group 1");
    for (int32_t k = 0; k < 2; ++k) {
      const TClientAnchor option(TVevAnchorType::MoveAndResize, 6 + 2 * k, 0, 3, 0, 7 + 2 * k, 0, 5, 0);
      xls.AddRadioButton(&option, TRichString(k == 0 ? u"One" : u"Two"), k == 0 ? u"Option 1" : u"Option 2");
    }
  });
}

// A sample workbook with a chart held by a drawing object. With `planted` the series' values
// lose their last cell.
void BuildChart(TXlsFile& xls, bool planted, TBuildLog& log) {
  log.Step("chart sample", [&] {
    xls.Open((fs::path(morvaine::test::CorpusDir()) / "xls" / "poi-SimpleChart.xls").u16string());
  });
  if (!planted) return;
  log.Step("series", [&] {
    xls.Set_ActiveSheet(1);
    const std::shared_ptr<IExcelChart> chart = xls.GetChart(1, u"");
    IChartSeriesPtr series = chart->GetSeries(1, true, false, false);
    series->Set_DataDefinition(u"=Sheet1!$B$1:$B$24");
    chart->SetSeries(1, *series);
  });
}

// The window of two sheets and the protection of a sheet and of the workbook, set through the
// workbook object: frozen panes with a selection in the frozen window and a scroll, a split window,
// a sheet password with some of its options, workbook structure protection. With `planted` the
// first sheet freezes one column more.
void BuildWindowAndProtection(TXlsFile& xls, bool planted, TBuildLog& log) {
  xls.NewFile(2);
  log.Step("values", [&] {
    for (int32_t row = 1; row <= 20; ++row) xls.SetCellValue(1, row, 1, TCellValue(row * 1.0), -1);
  });
  log.Step("frozen panes", [&] {
    xls.FreezePanes(TCellAddress(3, planted ? 3 : 2));
    const TXlsCellRange selected[] = {TXlsCellRange(5, 4, 6, 5), TXlsCellRange(9, 2, 9, 2)};
    xls.SelectCells(selected);
    xls.ScrollWindow(12, 4);
  });
  log.Step("sheet protection", [&] {
    TSheetProtectionOptions options;
    options.Contents = true;
    options.Objects = true;
    options.SelectLockedCells = true;
    options.SelectUnlockedCells = true;
    options.InsertRows = true;
    xls.SetSheetProtection(u"walk", options);
  });
  log.Step("workbook protection", [&] {
    TWorkbookProtectionOptions options;
    options.Structure = true;
    // Without a password: an XLS save of a workbook password is encrypted with the default one.
    xls.SetWorkbookProtection(u"", options);
  });
  log.Step("split window", [&] {
    xls.Set_ActiveSheet(2);
    xls.SplitWindow(2400, 900);
    xls.Set_ActiveSheet(1);
  });
}

struct TGenerated {
  const char* Name;
  void (*Build)(TXlsFile&, bool planted, TBuildLog& log);
  // How the comparison names the planted differences; one starting "xls:" is looked for in the
  // XLS save only (Apache POI reads only XLS files).
  std::vector<const char*> Planted;
};

const TGenerated Generated[] = {
    {"cell-kinds", BuildCellKinds,
     {"Sheet2!A1 n 7.0 != n 8.0", "Sheet2!A1 'General' != '0.0'", "Sheet1 [(0, 2, 1, 4)] != [(0, 2, 1, 3)]"}},
    {"formulas", BuildFormulas, {"Sheet1!C2 ('=$A$1+A$2-$A3', None) != ('=$A$1+A$2-$A4', None)"}},
    {"outline-background", BuildOutlineAndBackground,
     {"Sheet1 [('row', 2, 2), ('row', 3, 2)] != [('row', 2, 3), ('row', 3, 3)]", "Sheet1 (3, 2) != (4, 2)"}},
    {"filter-and-ranges", BuildFilterAndRanges, {"auto-filters 1: Sheet1 ('A1:D1', ", "'CC1A')] != [('Entry', "}},
    {"validations", BuildValidations, {"'whole', 'between', '1', '10')] != ["}},
    {"window-and-protection", BuildWindowAndProtection, {"panes 1: Sheet1 ('frozen', 2, 1) != ('frozen', 2, 2)"}},
    {"sheet-edits", BuildSheetEdits, {"(75, False) != (80, False)", "([10], [3]) != ([11], [3])", "sheets 1: "}},
    {"conditional-formats", BuildConditionalFormats, {"xls:condfmts 1: POI "}},
    {"comments", BuildComments, {"'Added text'"}},
    {"print-setup-and-paste", BuildPrintSetupAndPaste,
     {"headers and footers 1: Sheet1 ('&L&\"Arial,Bold\"Statement&RPage &P of &N', ",
      "print margins 1: Sheet1 (0.5, 0.75, 1.25, 1.5, 0.3, 0.35) != (0.5, 0.75, 1.3, ", "Sheet2!B2 n -3.0 != n -4.0"}},
    {"header-pictures", BuildHeaderPictures,
     {"header pictures 2: Sheet1 {'LH': (3, 2)} != {'CH': (3, 2)}; Sheet2 {'RHEVEN': (5, 3)} != {'RHEVEN': (6, 3)}"}},
    {"shapes", BuildShapes, {"xls:shapes 1: ['0 sp 1 2 "}},
    {"controls", BuildControls, {"xls:forms 1: ['checkbox label=Check me "}},
    {"chart", BuildChart,
     {"xls:openpyxl [('Sheet1', 'bar', 1, None, [('', 'Sheet1!$B$1:$B$25', ",
      "xls:POI [('Sheet1', 'bar', 1, None, [('', 'Sheet1!$B$1:$B$25', 'Sheet1!$A$1:$A$25', '25')])]",
      "xls:chart block 0: record "}},
};

// ---- The check ---------------------------------------------------------------------------------

class TTraceCount : public ISarvexTraceListener {
public:
  int Count = 0;
  // The members a save left out: (member, sheet) of each entry.
  std::vector<std::pair<std::string, std::string>> LeftOut;
  void OnError(const TSarvexErrorInfo& info) override {
    ++Count;
    if (const auto* left = dynamic_cast<const TSaveMemberLeftOutError*>(&info))
      LeftOut.emplace_back(morvaine::runtime::Utf16ToUtf8(left->Member), morvaine::runtime::Utf16ToUtf8(left->SheetName));
  }
};

struct TSaved {
  std::string Path;     // written
  std::string Refused;  // the library's refusal, naming what it cannot write yet
  std::string Failed;   // any other failure
  int Trace = 0;
  std::vector<std::pair<std::string, std::string>> LeftOut;
  // What the library reads back from the save that differs from what it read from the original:
  // sheet names, cells and merged areas (XLS saves).
  std::string SarvexDiffers;
};

struct TEntry {
  std::string Name;
  fs::path Path;
  std::string Format; // "xls" or "xlsx"
  std::u16string Password;
  std::string OpenRefused, OpenFailed;
  int OpenTrace = 0;
  std::map<std::string, TSaved> Saves;
  std::vector<std::string> BuildFailures; // steps of writing it from scratch that failed
  std::string Expected;                   // "failed" for the self-check
  std::vector<const char*> Planted;       // the self-check's planted differences
  std::string Charts;                     // the chart and series lines of the original
  bool ChartsRead = false;                // whether Charts was filled (the original opened)
  std::string ChartsFailed;               // why they could not be read
};

std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\t', ' ');
  return text;
}

std::string FormatOf(const fs::path& file) { return file.extension() == ".xls" ? "xls" : "xlsx"; }

TFileFormats FileFormat(const std::string& format) { return format == "xls" ? TFileFormats::Xls : TFileFormats::Xlsx; }

// Also what opening needs: the drawing layer reads the drawings of a file.
void PrepareForSave(TXlsFile& xls) {
  xls.UtcNow = [] { return FixedSaveTime; };
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.Drawings = &BuiltInDrawings();
  xls.Charts = &BuiltInCharts();
}

// The internal error of an operation the library does not provide yet: a fault, not a refusal.
bool IsInternalError(const std::exception& e) {
  const auto* adapter = dynamic_cast<const ESarvexXlsAdapterException*>(&e);
  return dynamic_cast<const EAbstractCall*>(&e) || (adapter && adapter->ErrorCode() == XlsErr::ErrInternal);
}

// Saves the open workbook in one format, counting the trace; a library exception that is not an
// internal error is a refusal, anything else a failure.
TSaved SaveAs(TXlsFile& xls, const fs::path& path, const std::string& format) {
  TSaved saved;
  TTraceCount trace;
  {
    TSarvexTrace::TListenerScope scope(trace);
    try {
      // A workbook with macros is saved as a macro-enabled package, whose extension says so.
      xls.Save(path.u16string(), path.extension() == ".xlsm" ? TFileFormats::Xlsm : FileFormat(format), u',');
      saved.Path = path.string();
    } catch (const ESarvexException& e) {
      (IsInternalError(e) ? saved.Failed : saved.Refused) = OneLine(e.what());
    } catch (const std::exception& e) {
      saved.Failed = OneLine(e.what());
    }
  }
  saved.Trace = trace.Count;
  saved.LeftOut = std::move(trace.LeftOut);
  return saved;
}

// A cell value as text: its kind and value; a formula by its result.
std::string ValueText(const TCellValue& value) {
  char number[32];
  const auto num = [&number](double v) {
    std::snprintf(number, sizeof number, "%.17g", v);
    return std::string(number);
  };
  switch (value.Kind) {
  case TCellContentKind::Number:
  case TCellContentKind::DateTime: return "n:" + num(value.Value);
  case TCellContentKind::StringValue: return "s:" + morvaine::runtime::Utf16ToUtf8(value.Text.Value());
  case TCellContentKind::Boolean: return value.Value != 0 ? "b:1" : "b:0";
  case TCellContentKind::Error: return "e:" + num(value.Value);
  case TCellContentKind::Formula: {
    const TSingleFormulaValue& r = value.FormulaResult;
    if (r.IsNumber()) return "f:n:" + num(r.AsNumber());
    if (r.IsDateTime()) return "f:n:" + num(r.AsDateTime());
    if (r.IsString()) return "f:s:" + morvaine::runtime::Utf16ToUtf8(r.AsString());
    if (r.IsBoolean()) return r.AsBoolean() ? "f:b:1" : "f:b:0";
    if (r.IsError()) return "f:e:" + num(static_cast<double>(r.AsError()));
    return "f:";
  }
  default: return {};
  }
}

// The sheet names, cells and merged areas of a workbook as the library reads them: what -> value.
using TView = std::map<std::string, std::string>;

TView SarvexView(TXlsFile& xls) {
  TView view;
  for (int32_t s = 1; s <= xls.Get_SheetCount(); ++s) {
    const std::string sheet = morvaine::runtime::Utf16ToUtf8(xls.GetSheetName(s));
    view["sheet " + std::to_string(s)] = sheet;
    for (int32_t r = 1; r <= xls.GetRowCount(s); ++r)
      for (int32_t i = 1; i <= xls.ColCountInRow(s, r); ++i) {
        int32_t xf = 0;
        const std::string value = ValueText(xls.GetCellValueIndexed(s, r, i, xf));
        if (!value.empty())
          view[sheet + "!" + morvaine::runtime::Utf16ToUtf8(TCellAddress::EncodeColumn(xls.ColFromIndex(s, r, i))) +
               std::to_string(r)] = value;
      }
    // From the model: making each sheet the active one would change which tabs are selected.
    for (const TXlsCellRange& a : sarvex::test::ModelOf(xls).Sheets->Get_Item(s - 1)->MergedAreas())
      view[sheet + " merged " + std::to_string(a.Top) + "," + std::to_string(a.Left) + ":" + std::to_string(a.Bottom) +
           "," + std::to_string(a.Right)] = "";
  }
  return view;
}

// The first differences between the library's reading of the original and of a save. A formula
// the original keeps no result for may have any result in the save.
std::string ViewDifferences(const TView& orig, const TView& saved) {
  std::vector<std::string> differ;
  const auto note = [&differ](const std::string& what, const std::string* a, const std::string* b) {
    differ.push_back(what + " " + (a ? "[" + *a + "]" : "none") + " != " + (b ? "[" + *b + "]" : "none"));
  };
  for (const auto& [what, value] : orig) {
    const auto at = saved.find(what);
    if (at == saved.end()) note(what, &value, nullptr);
    else if (at->second != value && !(value == "f:" && at->second.starts_with("f:"))) note(what, &value, &at->second);
  }
  for (const auto& [what, value] : saved)
    if (!orig.contains(what)) note(what, nullptr, &value);
  if (differ.empty()) return {};
  std::string text = std::to_string(differ.size()) + " differ:";
  for (size_t i = 0; i < differ.size() && i < 3; ++i) text += " " + differ[i] + ";";
  return OneLine(text);
}

// A range of A1 references ("IU10:IX11" or "B2") as 0-based top, left, bottom, right; false when
// it is none.
bool ParseA1Range(const std::string& text, std::array<int64_t, 4>& area) {
  size_t at = 0;
  for (int corner = 0; corner < 2; ++corner) {
    int64_t col = 0, row = 0;
    const size_t start = at;
    for (; at < text.size() && std::isupper(static_cast<unsigned char>(text[at])); ++at) col = col * 26 + (text[at] - 'A' + 1);
    const size_t digits = at;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) row = row * 10 + (text[at] - '0');
    if (at == start || digits == start || at == digits || col == 0 || row == 0) return false;
    area[corner * 2] = row - 1;
    area[corner * 2 + 1] = col - 1;
    if (corner == 0 && at == text.size()) {
      area[2] = area[0];
      area[3] = area[1];
      return true;
    }
    if (corner == 0 && text[at++] != ':') return false;
  }
  return at == text.size();
}

// The view without the cells past the XLS grid of the sheets whose XLS save left them out with an
// entry, and with the merged areas an entry names as the XLS save holds them: gone when they start
// past the grid, cut at its edge when they cross it.
TView WithinXlsGrid(const TView& view, const std::vector<std::pair<std::string, std::string>>& leftOut) {
  TView areas = view;
  const std::string prefix = "merged cells \"";
  for (const auto& [member, sheet] : leftOut) {
    std::array<int64_t, 4> a{};
    if (!member.starts_with(prefix) || member.back() != '"' ||
        !ParseA1Range(member.substr(prefix.size(), member.size() - prefix.size() - 1), a))
      continue;
    const auto key = [&sheet = sheet](int64_t top, int64_t left, int64_t bottom, int64_t right) {
      return sheet + " merged " + std::to_string(top) + "," + std::to_string(left) + ":" + std::to_string(bottom) + "," +
             std::to_string(right);
    };
    if (areas.erase(key(a[0], a[1], a[2], a[3])) == 0) continue;
    if (a[0] < 65536 && a[1] < 256) areas[key(a[0], a[1], std::min<int64_t>(a[2], 65535), std::min<int64_t>(a[3], 255))] = "";
  }
  std::set<std::string> sheets;
  for (const auto& [member, sheet] : leftOut)
    if (member == "cells past row 65,536 or column 256") sheets.insert(sheet);
  if (sheets.empty()) return areas;
  TView kept;
  for (const auto& [what, value] : areas) {
    const size_t bang = what.rfind('!');
    if (bang != std::string::npos && sheets.contains(what.substr(0, bang))) {
      size_t at = bang + 1;
      int64_t col = 0, row = 0;
      for (; at < what.size() && std::isupper(static_cast<unsigned char>(what[at])); ++at) col = col * 26 + (what[at] - 'A' + 1);
      for (; at < what.size() && std::isdigit(static_cast<unsigned char>(what[at])); ++at) row = row * 10 + (what[at] - '0');
      if (at == what.size() && (row > 65536 || col > 256)) continue;
    }
    kept.emplace(what, value);
  }
  return kept;
}

// Opens the original and saves it in both formats into dir.
void OpenAndSave(TEntry& entry, const fs::path& dir, int index) {
  TXlsFile xls;
  PrepareForSave(xls);
  const std::u16string password = entry.Password;
  if (!password.empty())
    xls.Protection().OnPassword = [password](TSarvexObject*, TOnPasswordEventArgs& e) { e.Password = password; };
  TTraceCount trace;
  {
    TSarvexTrace::TListenerScope scope(trace);
    try {
      xls.Open(entry.Path.u16string());
    } catch (const std::exception& e) {
      (IsInternalError(e) ? entry.OpenFailed : entry.OpenRefused) = OneLine(e.what());
    }
  }
  entry.OpenTrace = trace.Count;
  if (!entry.OpenRefused.empty() || !entry.OpenFailed.empty()) return;
  entry.ChartsRead = true;
  try {
    morvaine::test::DumpCharts(xls, entry.Charts);
  } catch (const std::exception& e) {
    entry.ChartsFailed = OneLine(e.what());
  }
  TView view;
  try {
    view = SarvexView(xls);
  } catch (const std::exception& e) {
    view = {{"the original's cells cannot be walked", OneLine(e.what())}};
  }
  const bool macros = xls.HasMacros();
  for (const std::string format : {"xls", "xlsx"})
    entry.Saves[format] =
        SaveAs(xls, dir / (std::to_string(index) + "." + (format == "xlsx" && macros ? "xlsm" : format)), format);
  // The library reads its own XLS save as it read the original.
  TSaved& xlsSave = entry.Saves["xls"];
  if (xlsSave.Path.empty()) return;
  TXlsFile back;
  PrepareForSave(back);
  if (!password.empty())
    back.Protection().OnPassword = [password](TSarvexObject*, TOnPasswordEventArgs& e) { e.Password = password; };
  try {
    back.Open(fs::path(xlsSave.Path).u16string());
    xlsSave.SarvexDiffers = ViewDifferences(WithinXlsGrid(view, xlsSave.LeftOut), SarvexView(back));
  } catch (const std::exception& e) {
    xlsSave.SarvexDiffers = "the library cannot read its save: " + OneLine(e.what());
  }
}

std::string ManifestLine(const TEntry& e) {
  auto str = [](const std::string& s) { return JsonString(morvaine::runtime::Utf8ToUtf16(s)); };
  std::string open = "null";
  if (!e.OpenRefused.empty()) open = "{\"refused\":" + str(e.OpenRefused) + "}";
  if (!e.OpenFailed.empty()) open = "{\"failed\":" + str(e.OpenFailed) + "}";
  std::string saves, trace = "\"open\":" + std::to_string(e.OpenTrace);
  for (const auto& [format, s] : e.Saves) {
    if (!saves.empty()) saves += ",";
    saves += "\"" + format + "\":{";
    if (!s.Path.empty()) saves += "\"path\":" + str(s.Path);
    if (!s.Refused.empty()) saves += "\"refused\":" + str(s.Refused);
    if (!s.Failed.empty()) saves += "\"failed\":" + str(s.Failed);
    std::string leftOut;
    for (const auto& [member, sheet] : s.LeftOut)
      leftOut += (leftOut.empty() ? "[" : ",[") + str(member) + "," + str(sheet) + "]";
    saves += ",\"left_out\":[" + leftOut + "]";
    if (!s.SarvexDiffers.empty()) saves += ",\"sarvex\":" + str(s.SarvexDiffers);
    saves += "}";
    trace += ",\"" + format + "\":" + std::to_string(s.Trace);
  }
  std::string build;
  for (const std::string& f : e.BuildFailures) build += (build.empty() ? "" : ",") + str(OneLine(f));
  // The chart lines are JSON objects already: one array of them.
  std::string charts;
  std::istringstream lines(e.Charts);
  for (std::string line; std::getline(lines, line);) charts += (charts.empty() ? "" : ",") + line;
  return "{\"name\":" + str(e.Name) + ",\"path\":" + str(e.Path.string()) + ",\"format\":\"" + e.Format +
         "\",\"password\":" + JsonString(e.Password) + ",\"open\":" + open + ",\"saves\":{" + saves +
         "},\"trace\":{" + trace + "},\"build\":[" + build + "]" +
         (e.ChartsRead ? ",\"charts\":[" + charts + "]" : "") +
         (e.ChartsFailed.empty() ? "" : ",\"charts_failed\":" + str(e.ChartsFailed)) +
         ",\"expect\":" + str(e.Expected.empty() ? "passed" : e.Expected) + "}\n";
}

// The workbooks written from scratch, saved in both formats as originals; a planted variant of
// the first is the self-check's save.
std::vector<TEntry> GenerateOriginals(const fs::path& dir, std::vector<TEntry>& selfCheck) {
  std::vector<TEntry> entries;
  for (const TGenerated& g : Generated) {
    for (const std::string format : {"xls", "xlsx"}) {
      TEntry entry;
      entry.Name = std::string("generated/") + g.Name + "." + format;
      entry.Format = format;
      entry.Path = dir / (std::string(g.Name) + "." + format);
      TXlsFile xls;
      PrepareForSave(xls);
      TBuildLog log;
      g.Build(xls, false, log);
      entry.BuildFailures = log.Failures;
      const TSaved saved = SaveAs(xls, entry.Path, format);
      // A workbook that cannot be written cannot be read back: listed as the save's outcome.
      if (!saved.Refused.empty()) entry.OpenRefused = "written from scratch, the save was refused: " + saved.Refused;
      if (!saved.Failed.empty()) entry.OpenFailed = "written from scratch, the save failed: " + saved.Failed;
      entries.push_back(std::move(entry));
    }
  }
  // The self-check: the original against saves that hold planted differences.
  for (const TGenerated& g : Generated) {
    TEntry entry;
    entry.Name = std::string("self-check/") + g.Name + ".xls";
    entry.Format = "xls";
    entry.Path = dir / (std::string(g.Name) + ".xls");
    TXlsFile planted;
    PrepareForSave(planted);
    TBuildLog log;
    g.Build(planted, true, log);
    entry.Expected = "failed";
    entry.Planted = g.Planted;
    for (const std::string format : {"xls", "xlsx"})
      entry.Saves[format] = SaveAs(planted, dir / (std::string("planted-") + g.Name + "." + format), format);
    selfCheck.push_back(std::move(entry));
  }
  return entries;
}

// The package of parts a workbook keeps as read, written as an original: no sample file has them.
TEntry KeptPartsOriginal(const fs::path& dir) {
  TEntry entry;
  entry.Name = "generated/kept-parts.xlsx";
  entry.Format = "xlsx";
  entry.Path = dir / "kept-parts.xlsx";
  const std::vector<uint8_t> bytes = sarvex::test::KeptPartsPackage();
  std::ofstream(entry.Path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
  return entry;
}

// Workbooks with charts that other software wrote (scripts/chart_fixtures.py): python3-openpyxl's,
// and LibreOffice's conversion of it. Listed as failed to open when they cannot be made.
std::vector<TEntry> ChartFixtureOriginals(const fs::path& dir) {
  const std::string script = morvaine::test::SourceDir() + "/tests/sarvex/api/scripts/chart_fixtures.py";
  const TRun run = Shell("/usr/bin/python3 '" + script + "' '" + dir.string() + "' 2>&1");
  std::vector<TEntry> entries;
  for (const char* name : {"openpyxl-charts.xlsx", "libreoffice-charts.xlsx"}) {
    TEntry entry;
    entry.Name = std::string("generated/") + name;
    entry.Format = "xlsx";
    entry.Path = dir / name;
    if (run.Status != 0 || !fs::exists(entry.Path)) entry.OpenFailed = "not made: " + OneLine(run.Out);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Small workbooks as other programs write them (scripts/peer_fixtures.py), each with something
// valid that once kept it from opening or saving. Those whose saves this comparison reads as
// changed are checked by PeerFilesOpenTest instead: a list validation an XLS save leaves out,
// structured references (printed with their table's name, and as ranges in XLS), a picture of the
// older OBJ form (a drawing once saved) and LibreOffice's check box data (its own sub-record).
std::vector<TEntry> PeerFixtureOriginals(const fs::path& dir) {
  const std::string script = morvaine::test::SourceDir() + "/tests/sarvex/api/scripts/peer_fixtures.py";
  const TRun run = Shell("/usr/bin/python3 '" + script + "' '" + dir.string() + "' 2>&1");
  std::vector<TEntry> entries;
  for (const char* name : {"last-row-anchors.xlsx", "text-file-version.xlsx", "gif-picture.xlsx"}) {
    TEntry entry;
    entry.Name = std::string("generated/peer/") + name;
    entry.Path = dir / name;
    entry.Format = "xlsx";
    if (run.Status != 0 || !fs::exists(entry.Path)) entry.OpenFailed = "not made: " + OneLine(run.Out);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  for (std::string_view folder : CorpusFolders) {
    const fs::path dir = fs::path(morvaine::test::CorpusDir()) / folder;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Workbooks of the older XLS formats written by another program, committed with their script.
std::vector<fs::path> OldFormatFixtures() {
  std::vector<fs::path> files;
  const fs::path dir = fs::path(morvaine::test::TestDataDir()) / "old-formats";
  if (fs::is_directory(dir))
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.is_regular_file() && entry.path().extension() == ".xls") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Workbooks written by other programs (tests/writers/make-corpus.sh), one folder per writer.
std::vector<fs::path> WriterFixtures() {
  std::vector<fs::path> files;
  const fs::path dir = fs::path(morvaine::test::TestDataDir()) / "writers";
  if (fs::is_directory(dir))
    for (const auto& entry : fs::recursive_directory_iterator(dir))
      if (entry.is_regular_file() && (entry.path().extension() == ".xls" || entry.path().extension() == ".xlsx"))
        files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

struct TResult {
  std::string Name, Status, Details;
};

std::vector<TResult> Results(const std::string& out, std::string& summary) {
  std::vector<TResult> results;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (a == std::string::npos) continue;
    if (line.compare(0, a, "SUMMARY") == 0 || line.compare(0, a, "REFUSALS") == 0 ||
        line.compare(0, a, "WRITER") == 0 || line.compare(0, a, "WRITER-REFUSALS") == 0) {
      summary += line + "\n";
      continue;
    }
    results.push_back(
        {line.substr(0, a), line.substr(a + 1, b - a - 1), b == std::string::npos ? "" : line.substr(b + 1)});
  }
  return results;
}

// What a line's details say of one save: "xls: ..." or "xls (trace n): ..." up to the next " || ".
std::string SaveDetails(const std::string& details, const std::string& format) {
  for (size_t start = 0; (start = details.find(format, start)) != std::string::npos; start += format.size()) {
    const bool first = start == 0 || (start >= 4 && details.compare(start - 4, 4, " || ") == 0);
    const std::string rest = details.substr(start + format.size(), 7);
    if (first && (rest.rfind(": ", 0) == 0 || rest == " (trace"))
      return details.substr(start, details.find(" || ", start) - start);
  }
  return {};
}

} // namespace

TEST(RoundTrip, EveryWorkbookThatOpensReadsTheSameInIndependentReadersAfterSavingAsXlsAndXlsx) {
  if (Shell("/usr/bin/python3 -c 'import xlrd, openpyxl, msoffcrypto'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-xlrd, python3-openpyxl or python3-msoffcrypto-tool is not installed";
  if (Shell("command -v soffice").Status != 0) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  const std::vector<fs::path> corpus = CorpusFiles();
  if (corpus.empty()) MORVAINE_SKIP_MISSING() << "no sample workbooks in " << morvaine::test::CorpusDir();

  morvaine::test::TTempDir temp;
  fs::create_directories(temp.Path / "generated");
  fs::create_directories(temp.Path / "saves");
  fs::create_directories(temp.Path / "work");
  std::vector<TEntry> selfCheck;
  std::vector<TEntry> entries = GenerateOriginals(temp.Path / "generated", selfCheck);
  entries.push_back(KeptPartsOriginal(temp.Path / "generated"));
  for (TEntry& entry : ChartFixtureOriginals(temp.Path / "generated")) entries.push_back(std::move(entry));
  for (TEntry& entry : PeerFixtureOriginals(temp.Path / "generated" / "peer")) entries.push_back(std::move(entry));
  for (const fs::path& file : corpus) {
    TEntry entry;
    entry.Name = file.parent_path().filename().string() + "/" + file.filename().string();
    entry.Path = file;
    entry.Format = FormatOf(file);
    entry.Password = PasswordOf(file);
    entries.push_back(std::move(entry));
  }
  for (const fs::path& file : OldFormatFixtures()) {
    TEntry entry;
    entry.Name = "data/old-formats/" + file.filename().string();
    entry.Path = file;
    entry.Format = FormatOf(file);
    entries.push_back(std::move(entry));
  }
  for (const fs::path& file : WriterFixtures()) {
    TEntry entry;
    entry.Name = "data/writers/" + file.parent_path().filename().string() + "/" + file.filename().string();
    entry.Path = file;
    entry.Format = FormatOf(file);
    entry.Password = PasswordOf(file);
    entries.push_back(std::move(entry));
  }
  int index = 0;
  for (TEntry& entry : entries)
    if (entry.OpenRefused.empty() && entry.OpenFailed.empty()) OpenAndSave(entry, temp.Path / "saves", index++);

  {
    std::ofstream manifest(temp.Path / "manifest.jsonl", std::ios::binary);
    for (const TEntry& e : entries) manifest << ManifestLine(e);
    for (const TEntry& e : selfCheck) manifest << ManifestLine(e);
  }
  const std::string script = morvaine::test::SourceDir() + "/tests/sarvex/api/scripts/roundtrip_compare.py";
  // The comparison's edit check runs xls-resave from the tools folder.
  const TRun run = Shell("{ MORVAINE_TOOLS_DIR='" + morvaine::test::ToolsDir() + "' /usr/bin/python3 '" + script + "' '" + (temp.Path / "manifest.jsonl").string() + "' '" +
                         (temp.Path / "work").string() + "' 2> '" + (temp.Path / "stderr.txt").string() + "'; }");
  ASSERT_EQ(run.Status, 0) << morvaine::test::ReadAll(temp.Path / "stderr.txt");
  std::cout << run.Out << std::flush;

  std::string summary;
  const std::vector<TResult> results = Results(run.Out, summary);
  ASSERT_EQ(results.size(), entries.size() + selfCheck.size()) << run.Out;
  // Open faults of XLS saves of XLSX workbooks, found once their document properties no longer
  // stopped those saves; each is to be mended. Their XLSX saves must still read back as they were,
  // and a listed file whose XLS save reads back right fails, so the list cannot go stale.
  const std::set<std::string> openXlsFaults = {};
  // Open faults found by the workbooks of other writers, each to be mended (or its comparison
  // taught what legitimately differs); a listed file that no longer fails fails the test, so the
  // list cannot go stale.
  const std::map<std::string, std::string> writerFaults = {};
  for (size_t i = 0; i < entries.size(); ++i) {
    const TResult& r = results[i];
    EXPECT_EQ(r.Name, entries[i].Name);
    if (const auto fault = writerFaults.find(r.Name); fault != writerFaults.end()) {
      EXPECT_EQ(r.Status, "failed") << r.Name << " is listed as an open fault (" << fault->second << ") but "
                                    << r.Status << ": " << r.Details;
      continue;
    }
    if (openXlsFaults.count(r.Name)) {
      EXPECT_EQ(r.Status, "failed") << r.Name << " is listed as an open fault but passes";
      EXPECT_NE(r.Details.find("|| same: xlsx"), std::string::npos) << r.Name << ": " << r.Details;
      continue;
    }
    EXPECT_NE(r.Status, "failed") << r.Name << ": " << r.Details;
  }
  // The planted differences are found in both saves.
  for (size_t i = 0; i < selfCheck.size(); ++i) {
    const TResult& r = results[entries.size() + i];
    EXPECT_EQ(r.Name, selfCheck[i].Name);
    EXPECT_EQ(r.Status, "failed") << r.Details;
    for (const std::string format : {"xls", "xlsx"}) {
      const std::string part = SaveDetails(r.Details, format);
      // A save refused (XLSX and conditional formats) holds nothing to find.
      if (r.Details.find(format + " save refused") != std::string::npos) continue;
      for (std::string planted : selfCheck[i].Planted) {
        if (planted.starts_with("xls:")) {
          if (format != "xls") continue;
          planted.erase(0, 4);
        }
        EXPECT_NE(part.find(planted), std::string::npos) << format << ": " << planted << " in " << r.Details;
      }
    }
  }
  EXPECT_NE(summary.find("planted-missed=0"), std::string::npos) << summary;
}
