// Pocket Excel workbooks of both versions, built record by record, opened through the workbook
// object, saved as Pocket Excel again and reopened; damaged streams refused with their messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OpenBytes.h"
#include "PxlBytes.h"
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/VevFormat.h"
#include "sarvex/core/VirtualCellReadEventArgs.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/xls/PxlRecordLoader.h"

using namespace sarvex;

namespace {

using Bytes = std::vector<uint8_t>;
using test::TPxlBytes;

void Open(TXlsFile& xls, const Bytes& file, TFileFormats format = TFileFormats::Automatic) {
  test::OpenBytes(xls, file, format);
}

std::string OpenError(const Bytes& file, TFileFormats format = TFileFormats::Automatic) {
  return test::OpenBytesError(file, format);
}

std::string OpenErrorInto(TXlsFile& xls, const Bytes& file, TFileFormats format) {
  try {
    Open(xls, file, format);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "opened";
}

struct TTraced : ISarvexTraceListener {
  void OnError(const TSarvexErrorInfo& info) override { Messages.push_back(info.Message()); }
  std::vector<std::u16string> Messages;
};

Bytes Saved(TXlsFile& xls, TFileFormats format) {
  morvaine::runtime::TMemoryStream out;
  xls.Save(out, format, u'\t', nullptr);
  return Bytes(out.Memory().begin(), out.Memory().end());
}

// What the fixture of PxlBytes.h holds, as the workbook object gives it; column B's width when
// colBWidth is not -1.
void ExpectFixture(TXlsFile& xls, int version, int32_t colBWidth) {
  SCOPED_TRACE("version " + std::to_string(version));
  EXPECT_EQ(xls.Get_FileFormatWhenOpened(), TFileFormats::Pxl);
  ASSERT_EQ(xls.Get_SheetCount(), 2);
  EXPECT_EQ(xls.GetSheetName(1), u"First");
  EXPECT_EQ(xls.GetSheetName(2), u"Second");
  xls.Set_ActiveSheet(1);
  EXPECT_EQ(xls.GetCellValue(1, 1).ToString(), u"3.5");
  EXPECT_EQ(xls.GetCellValue(1, 2).ToString(), u"\u20ACuro");
  EXPECT_EQ(xls.GetCellValue(1, 3).ToString(), u"TRUE");
  EXPECT_EQ(xls.GetCellValue(1, 4).ToString(), u"#DIV/0!");
  EXPECT_EQ(xls.GetCellValue(2, 1).AsFormula().Text, u"=A1*2");
  EXPECT_EQ(xls.GetCellValue(2, 1).ToString(), u"7");
  EXPECT_EQ(xls.GetCellValue(3, 1).AsFormula().Text, u"=B1");
  EXPECT_EQ(xls.GetCellValue(3, 1).ToString(), u"\u20ACuro");
  const TVevFormat a1 = xls.GetCellVisibleFormatDef(1, 1);
  EXPECT_EQ(a1.Format, u"0.000");
  EXPECT_EQ(a1.HAlignment, THVevAlignment::Center);
  EXPECT_EQ(a1.VAlignment, TVVevAlignment::Bottom);
  EXPECT_EQ(a1.Font.Style & TVevFontStyles::Bold, TVevFontStyles::Bold);
  EXPECT_EQ(a1.FillPattern.Pattern, TVevPatternStyle::Solid);
  const TVevFormat e1 = xls.GetCellVisibleFormatDef(1, 5);
  EXPECT_EQ(e1.Format, u"#,##0.00");
  EXPECT_EQ(e1.Borders.Top.Style, TVevBorderStyle::Thin);
  EXPECT_EQ(e1.Borders.Bottom.Style, TVevBorderStyle::Thin);
  EXPECT_EQ(e1.Borders.Left.Style, TVevBorderStyle::None);
  EXPECT_EQ(e1.FillPattern.Pattern, TVevPatternStyle::None);
  EXPECT_EQ(xls.GetCellVisibleFormatDef(1, 2).Format, u"");
  EXPECT_EQ(xls.GetRowHeight(1), 300);
  if (colBWidth >= 0) EXPECT_EQ(xls.GetColWidth(2), colBWidth);
  ASSERT_EQ(xls.Get_NamedRangeCount(), 2);
  EXPECT_EQ(xls.GetNamedRange(1)->Name, u"MyRange");
  EXPECT_EQ(xls.GetNamedRange(1)->NameSheetIndex, 0);
  EXPECT_EQ(xls.GetNamedRange(1)->RangeFormula, u"=Second!$A$1:$B$2");
  EXPECT_EQ(xls.GetNamedRange(2)->Name, u"Here");
  EXPECT_EQ(xls.GetNamedRange(2)->NameSheetIndex, 2);
  EXPECT_EQ(xls.GetNamedRange(2)->RangeFormula, u"=First!$A$1");
  xls.Set_ActiveSheet(2);
  EXPECT_EQ(xls.GetCellValue(1, 1).ToString(), u"42");
  EXPECT_EQ(xls.GetCellValue(1, 2).AsFormula().Text, u"=First!A1");
  xls.Set_ActiveSheet(1);
}

} // namespace

TEST(PxlRecordLoader, BothVersionsOpenAndComeBackFromTheirPocketSave) {
  for (int version : {1, 2}) {
    TXlsFile xls;
    Open(xls, test::PxlWorkbook(version));
    // Version 2 stores 14 characters; version 1 100 pixels.
    TXlsFile plain;
    plain.NewFile(1, TExcelFileFormat::v2003);
    plain.SetColWidth(2, 2, 14 * 256);
    ExpectFixture(xls, version, version == 2 ? plain.GetColWidth(2) : -1);
    xls.Set_ActiveSheet(1);
    const int32_t width = xls.GetColWidth(2);
    EXPECT_GT(width, plain.GetColWidth(1));
    // Saved as Pocket Excel (version 2) and read again: the same cells, formats and names.
    const Bytes pxl = Saved(xls, TFileFormats::Pxl);
    ASSERT_GE(pxl.size(), 5u);
    EXPECT_EQ(Bytes(pxl.begin(), pxl.begin() + 5), (Bytes{0x09, 0x0F, 0x01, 0x05, 0x00}));
    TXlsFile again;
    Open(again, pxl, TFileFormats::Pxl);
    ExpectFixture(again, 2, width);
    // Saved as XLS, the workbook reads back the same.
    TXlsFile xlsCopy;
    Open(xlsCopy, Saved(again, TFileFormats::Xls));
    EXPECT_EQ(xlsCopy.GetCellValue(1, 2).ToString(), u"\u20ACuro");
    EXPECT_EQ(xlsCopy.GetCellVisibleFormatDef(1, 1).Format, u"0.000");
  }
}

TEST(PxlRecordLoader, TheHeaderDecidesWhatIsRead) {
  const struct {
    Bytes Start;
    bool Pocket;
  } cases[] = {
      {{0x09, 0x0F, 0x01, 0x05}, false},       // too short to tell
      {{0x09, 0x0F, 0x01, 0x05, 0x00}, true},  // version 2
      {{0x09, 0x0E, 0x01, 0x05, 0x00}, true},  // version 2, the older word
      {{0x09, 0x09, 0x00, 0x05, 0x00}, true},  // version 1
      {{0x09, 0x09, 0x00, 0x10, 0x00}, false}, // a worksheet first
      {{0x09, 0x08, 0x00, 0x05, 0x00}, false}, // no Pocket Excel version
      {{0x0A, 0x0F, 0x01, 0x05, 0x00}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(TPxlRecordLoader::CheckHeader(c.Start), c.Pocket);
  // Detection tries XLS, XLSX, then Pocket Excel; asked for by format, a stream that is no
  // Pocket Excel file is refused as such.
  EXPECT_EQ(OpenError(test::PxlWorkbook(2), TFileFormats::Automatic), "opened");
  EXPECT_EQ(OpenError(Bytes(100, 0x41), TFileFormats::Pxl),
            "The Pocket Excel file (pxl) is not on a format Sarvex can understand. ");
}

TEST(PxlRecordLoader, ColoursMapToThePalette) {
  const int cases[][2] = {{0, 8}, {119, 127}, {120, 0}, {127, 7}, {128, 64}, {255, 64}};
  for (const auto& c : cases) EXPECT_EQ(TPxlRecordLoader::GetColor(c[0]), c[1]) << c[0];
}

TEST(PxlRecordLoader, DamagedStreamsRefuseWithTheirMessages) {
  const auto globals = [](int version) {
    TPxlBytes p(version);
    p.Bof(0x0005).BoundSheet(u"S").Eof().Bof(0x0010);
    return p;
  };
  TPxlBytes unknown = globals(2);
  unknown.Byte(0x77);
  // A text whose count runs past the stream: nothing is allocated for it.
  TPxlBytes longText = globals(1);
  longText.Cell(0x04, 0, 0, 0).Word(60000).Raw({'a', 'b'});
  TPxlBytes longName(2);
  longName.Bof(0x0005).Byte(0x18).Raw({0, 0, 200, 0xFF, 0xFF, 0xFF, 0xFF});
  // A formula whose token count ends inside a reference.
  TPxlBytes cutFormula = globals(2);
  cutFormula.Formula(0, 0, 0, 1, {0x44, 0x00}).Eof();
  TPxlBytes password(2);
  password.Bof(0x0005).Byte(0x2F).Raw({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Eof();
  TPxlBytes nested = globals(2);
  nested.Bof(0x0010).Eof();
  TPxlBytes chartSheet(2);
  chartSheet.Bof(0x0005).BoundSheet(u"S").Eof().Bof(0x0020).Eof();
  const struct {
    const char* Name;
    Bytes File;
    std::string Message;
  } cases[] = {
      {"unknown id", unknown.Out,
       "The Pocket Excel file (pxl) is not on a format Sarvex can understand. Unknown Token: \"0x77\" "},
      {"text past the end", longText.Out, "End of stream reached with 59998 bytes left to read"},
      {"name past the end", longName.Out, "End of stream reached with 65935 bytes left to read"},
      {"formula cut", cutFormula.Out, "Error reading formula, Token Id: 0x44 is not supported"},
      {"password", password.Out, "File \"\" is password protected"},
      {"BOF in a sheet", nested.Out, "The Pocket Excel file (pxl) is not on a format Sarvex can understand. "},
      {"chart sheet", chartSheet.Out, "Error reading Excel records. File invalid"},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenError(c.File), c.Message) << c.Name;
}

// A formula or name the older token form cannot hold: the formula is saved as its value, the name
// is left out, as are cells past the format's grid, a long text is cut, and the trace names each.
TEST(PxlRecordLoader, WhatThePocketFormCannotHoldIsSavedAsValuesWithATrace) {
  TXlsFile xls;
  xls.NewFile(1, TExcelFileFormat::v2003);
  xls.SetCellValue(1, 1, 5.0, -1);
  xls.SetCellValue(1, 2, TCellValue(TFormula::Create(u"=A20000+1", 1.0)), -1);
  xls.SetCellValue(1, 3, TCellValue(TFormula::Create(u"=A1*2", 10.0)), -1);
  xls.SetCellValue(1, 4, TCellValue(TFormula::Create(u"=A:A", TSingleFormulaValue(u"text"))), -1);
  xls.SetNamedRange(TXlsNamedRange::Create(u"Far", 0, 0, u"=Sheet1!$A$20000"));
  xls.SetNamedRange(TXlsNamedRange::Create(u"Near", 0, 0, u"=Sheet1!$A$1"));
  xls.SetCellValue(16385, 1, 1.0, -1); // past the rows of the format
  xls.SetCellValue(1, 5, TCellValue(std::u16string(300, u'x')), -1);
  TTraced traced;
  Bytes pxl;
  {
    TSarvexTrace::TListenerScope scope(traced);
    pxl = Saved(xls, TFileFormats::Pxl);
  }
  EXPECT_EQ(traced.Messages, (std::vector<std::u16string>{
                        u"The cells of sheet \"Sheet1\" past row 16384 or column 256 have no place in Pocket Excel: "
                        u"they were left out.",
                        u"The name \"Far\" has no Pocket Excel form: it was left out.",
                        u"The formula in row 1, column 2 has no Pocket Excel form: its value was saved instead.",
                        u"The formula in row 1, column 4 has no Pocket Excel form: its value was saved instead.",
                        u"Cell texts longer than the 255 characters a Pocket Excel cell holds were cut: 1.",
                    }));
  TXlsFile again;
  Open(again, pxl);
  EXPECT_EQ(again.GetCellValue(1, 2).ToString(), u"1");
  EXPECT_FALSE(again.GetCellValue(1, 2).IsFormula());
  EXPECT_EQ(again.GetCellValue(1, 3).AsFormula().Text, u"=A1*2");
  EXPECT_EQ(again.GetCellValue(1, 4).ToString(), u"text");
  EXPECT_EQ(again.GetCellValue(1, 5).ToString(), std::u16string(255, u'x'));
  ASSERT_EQ(again.Get_NamedRangeCount(), 1);
  EXPECT_EQ(again.GetNamedRange(1)->Name, u"Near");
}

// In virtual mode the cells go to the events; a sheet chosen at the start is reached by reading
// forward past the sheets before it.
TEST(PxlRecordLoader, VirtualModeReadsFromTheChosenSheet) {
  TXlsFile xls;
  xls.VirtualCellMode = true;
  std::vector<std::string> cells;
  xls.VirtualCellStartReading = [](TSarvexObject*, TVirtualCellStartReadingEventArgs& e) { e.SheetToRead = u"Second"; };
  xls.VirtualCellRead = [&](TSarvexObject*, TVirtualCellReadEventArgs& e) {
    cells.push_back(std::to_string(e.Cell.Sheet) + "!" + std::to_string(e.Cell.Row) + ":" + std::to_string(e.Cell.Col));
  };
  Open(xls, test::PxlWorkbook(1));
  EXPECT_EQ(cells, (std::vector<std::string>{"2!1:1", "2!1:2"}));
  ASSERT_EQ(xls.Get_SheetCount(), 2);
  EXPECT_EQ(xls.GetRowCount(1), 0);
  EXPECT_EQ(xls.GetSheetName(2), u"Second");
}

// A Pocket Excel file that cannot be read leaves the object with the workbook it had, as a failed
// XLS or XLSX open does.
TEST(PxlRecordLoader, AFailedOpenKeepsTheWorkbookThatWasOpen) {
  TPxlBytes cut(2);
  cut.Bof(0x0005).BoundSheet(u"S").Eof().Bof(0x0010).Byte(0x77);
  for (const TFileFormats format : {TFileFormats::Pxl, TFileFormats::Automatic}) {
    TXlsFile xls;
    xls.NewFile(2, TExcelFileFormat::v2003);
    xls.Set_ActiveSheet(2);
    xls.SetCellValue(3, 3, TCellValue(u"kept"));
    EXPECT_NE(OpenErrorInto(xls, cut.Out, format), "opened");
    ASSERT_EQ(xls.Get_SheetCount(), 2);
    EXPECT_EQ(xls.Get_ActiveSheet(), 2);
    EXPECT_EQ(xls.GetCellValue(3, 3).ToString(), u"kept");
  }
}

// Opened and saved again, a Pocket Excel file keeps its cell formats and fonts: none of the new
// file's is added a second time, however often the file goes round.
TEST(PxlRecordLoader, ResavedFilesKeepTheirCellFormats) {
  TXlsFile xls;
  Open(xls, test::PxlWorkbook(2));
  const int32_t formats = xls.Get_FormatCount();
  TXlsFile again;
  Open(again, Saved(xls, TFileFormats::Pxl), TFileFormats::Pxl);
  EXPECT_EQ(again.Get_FormatCount(), formats);
  ExpectFixture(again, 2, -1);
  TXlsFile third;
  Open(third, Saved(again, TFileFormats::Pxl), TFileFormats::Pxl);
  EXPECT_EQ(third.Get_FormatCount(), formats);
  EXPECT_EQ(third.Get_FontCount(), again.Get_FontCount());
  ExpectFixture(third, 2, -1);
}
