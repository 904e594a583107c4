// Workbook and sheet settings of the workbook object: the checks of the setters, the computed
// ones (file version, paper size), both saves carrying what was set, and settings out of range in
// files brought into range with a trace entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/api/SavedBytes.h"
#include "sarvex/api/WorkbookFixtures.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/Formula.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/records/PageSetup.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xlsx/OpenXmlManager.h"
#include "sarvex/xlsx/PackageWriter.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_XlsFileOptionsTest {

namespace {

// Keeps the text of each trace entry in order of arrival. It receives entries while a
// TListenerScope built on it is alive, so it must be declared before that scope.
struct TCollect : ISarvexTraceListener {
  std::vector<std::u16string> Messages;
  void OnError(const TSarvexErrorInfo& info) override { Messages.push_back(info.Message()); }
};

// Narrows each UTF-16 unit to one char, which gives the right text for ASCII messages only.
std::string Utf8(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Gives a one-sheet workbook with the XLSX reader and writer attached, so the same object can be
// saved in either format.
void NewXls(TXlsFile& xls) {
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.NewFile(1, TExcelFileFormat::v2016);
}

// Saves in the format and opens the bytes again in a new object.
void Reopen(TXlsFile& xls, TFileFormats format, TXlsFile& back) {
  TMemoryStream out;
  xls.Save(out, format);
  // Saving leaves the position behind the written bytes; Open has to start at the first one.
  out.SetPosition(0);
  back.XlsxReader = &BuiltInXlsxReader();
  back.XlsxWriter = &BuiltInXlsxWriter();
  // Open isn't told the format, so it has to be recognised from the bytes.
  back.Open(out);
}

// Turns a call into a comparable string. The fixed text for a call that doesn't throw makes a
// missing exception fail as an ordinary mismatch; exceptions of other types pass through to
// GoogleTest.
std::string CoreMessage(const std::function<void()>& call) {
  try {
    call();
  } catch (const ESarvexException& e) {
    return e.what();
  }
  return "no exception";
}

// Replaces the first occurrence of pattern in the bytes; false when it is missing.
bool Patch(std::vector<uint8_t>& bytes, const std::vector<uint8_t>& pattern, const std::vector<uint8_t>& replacement) {
  // Only the replacement's bytes are overwritten, so the data keeps its length and its offsets.
  // The replacement must not be longer than the pattern; if it is shorter, the rest of the matched
  // bytes stay as they were.
  const auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
  if (at == bytes.end()) return false;
  std::copy(replacement.begin(), replacement.end(), at);
  return true;
}

// Printer-driver data: the two-byte prefix, a DEVMODE with the field mask and the paper fields.
std::vector<uint8_t> DriverData(size_t size, uint32_t fields, uint16_t paperSize, uint16_t length, uint16_t width) {
  // Bytes that aren't set below stay zero, including the prefix.
  std::vector<uint8_t> data(size, 0);
  const auto put16 = [&](size_t at, uint16_t v) {
    // A field that doesn't fit completely is left out, so short buffers can be built with the same
    // call.
    if (at + 1 < data.size()) {
      data[at] = static_cast<uint8_t>(v);
      data[at + 1] = static_cast<uint8_t>(v >> 8);
    }
  };
  // Offsets count the two prefix bytes: the field mask is at 72 in a wide-character DEVMODE, so it
  // lands at 74, or 0x4A. It is 32 bits wide and is written as two little-endian halves.
  put16(0x4A, static_cast<uint16_t>(fields));
  put16(0x4C, static_cast<uint16_t>(fields >> 16));
  put16(0x50, paperSize);
  put16(0x52, length);
  put16(0x54, width);
  return data;
}

} // namespace

TEST(XlsFileOptionsTest, FileObjectSettingsKeepTheirLimits) {
  TXlsFile xls;
  EXPECT_EQ(xls.Get_HeightCorrection(), 1.0);
  // The upper limit is exclusive: 2.0 is ignored without an exception and the old value stays,
  // while 1.99 is accepted.
  xls.Set_HeightCorrection(2.0);
  EXPECT_EQ(xls.Get_HeightCorrection(), 1.0);
  xls.Set_HeightCorrection(1.99);
  EXPECT_EQ(xls.Get_HeightCorrection(), 1.99);
  // Zero, negative and too large values are dropped for both corrections. The height keeps 1.99
  // and the width its initial 1.0.
  for (const double ignored : {0.0, -0.5, 2.5}) {
    xls.Set_HeightCorrection(ignored);
    xls.Set_WidthCorrection(ignored);
  }
  EXPECT_EQ(xls.Get_HeightCorrection(), 1.99);
  EXPECT_EQ(xls.Get_WidthCorrection(), 1.0);

  EXPECT_EQ(xls.Get_ScreenScaling(), 100);
  // Unlike the corrections, the screen scaling rejects a bad value with an exception. Both ends of
  // the range are allowed, as the 500 below shows.
  EXPECT_EQ(CoreMessage([&] { xls.Set_ScreenScaling(99); }),
            "Invalid value for parameter \"ScreenScaling\": 99 is not on the range 100 - 500");
  xls.Set_ScreenScaling(500);
  EXPECT_EQ(xls.Get_ScreenScaling(), 500);

  // The recalculation mode is a choice made before any file is opened.
  xls.Set_RecalcMode(static_cast<TRecalcMode>(2));
  EXPECT_EQ(static_cast<int>(xls.Get_RecalcMode()), 2);
  xls.NewFile(1);
  // NewFile counts as opening a file here, and the refused call leaves the earlier mode 2 in
  // place.
  EXPECT_EQ(CoreMessage([&] { xls.Set_RecalcMode(static_cast<TRecalcMode>(0)); }),
            "Property \"RecalcMode\" can only be changed before opening any file.");
  EXPECT_EQ(static_cast<int>(xls.Get_RecalcMode()), 2);

  // Another object over the same model takes the settings along.
  std::unique_ptr<TExcelFile> clone = xls.MemberwiseClone();
  EXPECT_EQ(clone->Get_HeightCorrection(), 1.99);
  EXPECT_EQ(clone->Get_ScreenScaling(), 500);
}

TEST(XlsFileOptionsTest, WorkbookAndSheetSettingsNeedAnOpenFile) {
  TXlsFile xls;
  // Getters and setters are mixed because both must refuse to work without a workbook. The lambdas
  // hold xls by reference and drop the getters' results.
  const std::vector<std::function<void()>> calls = {
      [&] { xls.Set_OptionsDates1904(true); },      [&] { xls.Get_OptionsR1C1(); },
      [&] { xls.Get_OptionsRecalcMaxIterations(); }, [&] { xls.Get_ExcelFileFormat(); },
      [&] { xls.Get_WriteAccess(); },                [&] { xls.Get_PrintScale(); },
      [&] { xls.Set_PageHeader(u"x"); },             [&] { xls.Get_PrintPaperDimensions(); },
  };
  for (size_t i = 0; i < calls.size(); ++i)
    EXPECT_EQ(CoreMessage(calls[i]), "There is no open file.") << "call " << i;
}

TEST(XlsFileOptionsTest, ExcelFileFormatComesFromTheLastSavedVersionOfTheBof) {
  TXlsFile xls;
  xls.NewFile(1);
  struct TCase {
    uint8_t Version;
    TExcelFileFormat Expected;
  };
  // The version byte doesn't rise in step with the formats: 5 gives v2016, while 6 and 7 give
  // v2010 and v2013. A comparison by size would therefore go wrong. Both 0 and 3 give v2003.
  const TCase cases[] = {{0, TExcelFileFormat::v2003}, {3, TExcelFileFormat::v2003}, {4, TExcelFileFormat::v2007},
                         {5, TExcelFileFormat::v2016}, {6, TExcelFileFormat::v2010}, {7, TExcelFileFormat::v2013},
                         {8, TExcelFileFormat::v2016}};
  // A reference into the live model: changing byte 13 takes effect on the next call, without
  // saving and opening again.
  std::vector<uint8_t>& bof = xls.GetWorkbook().Globals->BOF->Data;
  ASSERT_GT(bof.size(), 13u);
  for (const TCase& c : cases) {
    bof[13] = c.Version;
    EXPECT_EQ(xls.Get_ExcelFileFormat(), c.Expected) << int(c.Version);
  }
}

TEST(XlsFileOptionsTest, PageSettingsOfTheActiveSheet) {
  TXlsFile xls;
  xls.NewFile(1);
  // Refers to the page setup of the only sheet, so the effects of the setters can be checked in
  // the model itself.
  TPageSetup& page = *xls.GetWorkbook().Sheets->Get_Item(0)->PageSetup;
  // A stored scale of 0 reads as 100.
  xls.Set_PrintScale(0);
  EXPECT_EQ(xls.Get_PrintScale(), 100);

  // With these flags on, first and even pages would use texts of their own. Setting the header
  // must clear both so that the one text applies to every page.
  page.HeaderAndFooter.DiffFirstPage = true;
  page.HeaderAndFooter.DiffEvenPages = true;
  xls.Set_PageHeader(u"&CTitle");
  EXPECT_EQ(xls.Get_PageHeader(), u"&CTitle");
  EXPECT_FALSE(page.HeaderAndFooter.DiffFirstPage);
  EXPECT_FALSE(page.HeaderAndFooter.DiffEvenPages);

  EXPECT_TRUE(xls.Get_DefaultRowHeightAutomatic());
  xls.Set_DefaultRowHeightAutomatic(false);
  xls.Set_DefaultRowHidden(true);
  EXPECT_FALSE(xls.Get_DefaultRowHeightAutomatic());
  EXPECT_TRUE(xls.Get_DefaultRowHidden());
  // Automatic height and hidden are separate flags: switching the first back on must not unhide
  // the rows.
  xls.Set_DefaultRowHeightAutomatic(true);
  EXPECT_TRUE(xls.Get_DefaultRowHeightAutomatic());
  EXPECT_TRUE(xls.Get_DefaultRowHidden());
}

TEST(XlsFileOptionsTest, PaperDimensionsFallBackToThePrinterDriver) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.Set_PrintPaperSize(TPaperSize::A3);
  EXPECT_EQ(xls.Get_PrintPaperDimensions().PaperName, u"A3");

  // With no paper size of its own, the sheet falls back to the printer-driver data, which the
  // cases below vary.
  xls.Set_PrintPaperSize(TPaperSize::Undefined);
  TSheet& sheet = *xls.GetWorkbook().Sheets->Get_Item(0);
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Driver;
    std::u16string Paper;
    double WidthMm, HeightMm;
  };
  // A4 is the fallback, applied to width and height separately: when only a width of 1000 tenths
  // is given, the result is 100 mm by 297 mm.
  const double a4w = 210, a4h = 297;
  // Names A3 correctly, but the second prefix byte is 1, so the whole block has to be disregarded.
  std::vector<uint8_t> prefixed = DriverData(200, 0x2, 8, 0, 0);
  prefixed[1] = 1;
  // Mask bit 0x2 marks the paper number, 0x4 the length and 0x8 the width, so 0xC means a custom
  // size. DriverData takes the length before the width, while the expected values have the width
  // first: 2970 and 2100 tenths become 210 by 297 mm. In the 86-byte case all the fields still
  // fit, the width taking bytes 84 and 85, yet the block is rejected for its length.
  const TCase cases[] = {
      {"custom size in tenths of a millimetre", DriverData(200, 0xC, 0, 2970, 2100), u"Custom", 210, 297},
      {"named size", DriverData(200, 0x2, 8, 0, 0), u"A3", 297, 420},
      {"unknown size", DriverData(200, 0x2, 999, 0, 0), u"", a4w, a4h},
      {"only the width", DriverData(200, 0x8, 0, 0, 1000), u"Custom", 100, a4h},
      {"zero width", DriverData(200, 0x8, 0, 0, 0), u"", a4w, a4h},
      {"no size field", DriverData(200, 0, 0, 0, 0), u"", a4w, a4h},
      {"86 bytes are too short", DriverData(86, 0xC, 0, 2970, 2100), u"", a4w, a4h},
      {"a non-zero prefix", prefixed, u"", a4w, a4h},
      {"no driver data", {}, u"", a4w, a4h},
  };
  for (const TCase& c : cases) {
    sheet.Set_PrinterDriverSettings(TPrinterDriverSettings::Create(c.Driver));
    const TPaperDimensions paper = xls.Get_PrintPaperDimensions();
    EXPECT_EQ(paper.PaperName, c.Paper) << c.Name;
    // Both sides are in the unit that TPaperDimensions::mm returns, and the tolerance of 0.5 is in
    // that unit too.
    EXPECT_NEAR(paper.Width, TPaperDimensions::mm(c.WidthMm), 0.5) << c.Name;
    EXPECT_NEAR(paper.Height, TPaperDimensions::mm(c.HeightMm), 0.5) << c.Name;
  }
}

TEST(XlsFileOptionsTest, BothSavesCarryTheSettings) {
  for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
    // Adds the format to each failure message, since both rounds run the same checks.
    SCOPED_TRACE(format == TFileFormats::Xls ? "xls" : "xlsx");
    TXlsFile xls;
    NewXls(xls);
    xls.SetCellValue(1, 1, TCellValue(1.0));
    xls.Set_OptionsDates1904(true);
    xls.Set_OptionsR1C1(true);
    xls.Set_OptionsPrecisionAsDisplayed(true);
    xls.Set_OptionsRecalcMode(static_cast<TRecalcMode>(0));
    xls.Set_OptionsRecalcCircularReferences(true);
    xls.Set_OptionsRecalcMaxIterations(250);
    xls.Set_OptionsRecalcMaxChange(0.25);
    xls.Set_OptionsBackup(true);
    xls.Set_OptionsSaveExternalLinkValues(false);
    xls.Set_OptionsForceFullRecalc(true);
    xls.Set_OptionsMultithreadRecalc(3);
    xls.Set_RecommendReadOnly(true);
    // The first member is Window and the second Structure, as the checks after reopening show.
    // Different values reveal a swap.
    xls.Set_WorkbookProtectionOptions(TWorkbookProtectionOptions{false, true});
    xls.Set_PrintLandscape(true);
    xls.Set_PrintScale(77);
    // Scale and fit to pages are set on the same sheet on purpose: the scale of 77 must survive
    // although fitting is on.
    xls.Set_PrintToFit(true);
    xls.Set_PrintNumberOfHorizontalPages(2);
    xls.Set_PrintNumberOfVerticalPages(3);
    xls.Set_PrintGridLines(true);
    xls.Set_PrintHeadings(true);
    xls.Set_PrintHCentered(true);
    xls.Set_PrintVCentered(true);
    xls.Set_PrintCopies(4);
    xls.Set_PrintFirstPageNumber(5);
    xls.Set_PrintPaperSize(TPaperSize::Legal);
    xls.Set_PageHeader(u"&CHead");
    xls.Set_PageFooter(u"&RPage &P");
    xls.Set_DefaultRowHidden(true);

    TXlsFile back;
    // From here on only the reopened object is read, so each check depends on what the file
    // carried.
    Reopen(xls, format, back);
    EXPECT_TRUE(back.Get_OptionsDates1904());
    EXPECT_TRUE(back.Get_OptionsR1C1());
    EXPECT_TRUE(back.Get_OptionsPrecisionAsDisplayed());
    EXPECT_EQ(static_cast<int>(back.Get_OptionsRecalcMode()), 0);
    EXPECT_TRUE(back.Get_OptionsRecalcCircularReferences());
    EXPECT_EQ(back.Get_OptionsRecalcMaxIterations(), 250);
    EXPECT_DOUBLE_EQ(back.Get_OptionsRecalcMaxChange(), 0.25);
    EXPECT_TRUE(back.Get_OptionsBackup());
    EXPECT_FALSE(back.Get_OptionsSaveExternalLinkValues());
    EXPECT_TRUE(back.Get_OptionsForceFullRecalc());
    EXPECT_EQ(back.Get_OptionsMultithreadRecalc(), 3);
    EXPECT_TRUE(back.Get_RecommendReadOnly());
    EXPECT_TRUE(back.Get_WorkbookProtectionOptions().Structure);
    EXPECT_FALSE(back.Get_WorkbookProtectionOptions().Window);
    EXPECT_TRUE(back.Get_PrintLandscape());
    EXPECT_EQ(back.Get_PrintScale(), 77);
    EXPECT_TRUE(back.Get_PrintToFit());
    EXPECT_EQ(back.Get_PrintNumberOfHorizontalPages(), 2);
    EXPECT_EQ(back.Get_PrintNumberOfVerticalPages(), 3);
    EXPECT_TRUE(back.Get_PrintGridLines());
    EXPECT_TRUE(back.Get_PrintHeadings());
    EXPECT_TRUE(back.Get_PrintHCentered());
    EXPECT_TRUE(back.Get_PrintVCentered());
    EXPECT_EQ(back.Get_PrintCopies(), 4);
    EXPECT_EQ(back.Get_PrintFirstPageNumber(), 5);
    EXPECT_EQ(back.Get_PrintPaperSize(), TPaperSize::Legal);
    EXPECT_EQ(back.Get_PageHeader(), u"&CHead");
    EXPECT_EQ(back.Get_PageFooter(), u"&RPage &P");
    EXPECT_TRUE(back.Get_DefaultRowHidden());
  }
}

TEST(XlsFileOptionsTest, FullRecalcOnLoadModeDecidesWhatSavesAsk) {
  // 0: only when formulas need it; 1: always; 2: never.
  for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
    for (const int32_t mode : {0, 1, 2}) {
      TXlsFile xls;
      NewXls(xls);
      // The formula is stored together with its result 2.0, so the workbook has a formula whose
      // value could be taken as current.
      xls.SetCellValue(1, 1, TCellValue(TFormula::Create(u"=2", TSingleFormulaValue(2.0))));
      xls.Set_NeedsRecalc(false);
      xls.Set_OptionsFullRecalcOnLoadMode(mode);
      // With nothing marked as needing calculation, only mode 1 asks for it. With the mark set
      // below, modes 0 and 1 ask and mode 2 still doesn't.
      EXPECT_EQ(xls.GetWorkbook().FormulasNeedCalculation(), mode == 1) << mode;
      xls.Set_NeedsRecalc(true);
      EXPECT_EQ(xls.GetWorkbook().FormulasNeedCalculation(), mode != 2) << mode;
      // The request is followed through a file only where mode 1 meets XLSX; opening it must set
      // both the option and the recalculation mark.
      if (format == TFileFormats::Xlsx && mode == 1) {
        TXlsFile back;
        Reopen(xls, format, back);
        EXPECT_TRUE(back.Get_OptionsFullRecalcOnLoad());
        EXPECT_TRUE(back.Get_NeedsRecalc());
      }
    }
  }
  TXlsFile xls;
  xls.NewFile(1);
  // The modes end at 2; the next value is refused with an exception and not clamped.
  EXPECT_THROW(xls.Set_OptionsFullRecalcOnLoadMode(3), ESarvexException);
}

TEST(XlsFileOptionsTest, XlsSettingsOutOfRangeAreClampedWithATraceEntry) {
  TXlsFile xls;
  NewXls(xls);
  // These three values are valid and known, so their records can be found in the saved bytes and
  // then changed to values the setters weren't given.
  xls.GetWorkbook().Sheets->Get_Item(0)->Set_Zoom(400);
  xls.Set_OptionsRecalcMaxIterations(100);
  xls.Set_PrintScale(123);
  std::vector<uint8_t> bytes = sarvex::test::SaveXls(xls);
  // SCL 400/100 becomes 5000/100; CALCCOUNT 100 becomes 0; SETUP scale 123 becomes 60000.
  ASSERT_TRUE(Patch(bytes, {0xA0, 0x00, 0x04, 0x00, 0x90, 0x01, 0x64, 0x00}, {0xA0, 0x00, 0x04, 0x00, 0x88, 0x13}));
  ASSERT_TRUE(Patch(bytes, {0x0C, 0x00, 0x02, 0x00, 0x64, 0x00}, {0x0C, 0x00, 0x02, 0x00, 0x00, 0x00}));
  // Only the record number and the length of 34 bytes are searched for. The scale is the second
  // 16-bit field after this four-byte header, so it sits at bytes 6 and 7.
  const std::vector<uint8_t> setupHeader{0xA1, 0x00, 0x22, 0x00};
  const auto setup = std::search(bytes.begin(), bytes.end(), setupHeader.begin(), setupHeader.end());
  ASSERT_NE(setup, bytes.end());
  // Finding 123 here confirms that the match is the real SETUP record and not the same four bytes
  // elsewhere.
  ASSERT_EQ(setup[6], 123);
  // Little-endian 0xEA60, which is 60000.
  setup[6] = 0x60;
  setup[7] = 0xEA;

  TCollect trace;
  // Listening starts after the save, so just the entries from opening the changed bytes are
  // collected.
  TSarvexTrace::TListenerScope scope(trace);
  TXlsFile back;
  morvaine::runtime::TReadOnlyMemoryStream input(bytes);
  back.Open(input);
  // Each value goes to the nearest limit: 5000 % becomes 400, 0 iterations become 1 and scale
  // 60000 becomes 400.
  EXPECT_EQ(back.GetWorkbook().Sheets->Get_Item(0)->Get_Zoom(), 400);
  EXPECT_EQ(back.Get_OptionsRecalcMaxIterations(), 1);
  EXPECT_EQ(back.Get_PrintScale(), 400);
  // Must stop the test on a mismatch, because the next line indexes the list. One entry is
  // expected per changed record, and CALCCOUNT is the first one reported.
  ASSERT_EQ(trace.Messages.size(), 3u);
  EXPECT_EQ(Utf8(trace.Messages[0]), "CALCCOUNT 0 is outside 1 - 32767; 1 is used.");
}

TEST(XlsFileOptionsTest, XlsxSettingsOutOfRangeAreClampedWithATraceEntry) {
  // The package is written by hand, as the values needed here are outside what a normal save of
  // these settings would hold.
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const TOpenXmlNamespaces& ns = TOpenXmlNamespaces::GetNamespaces(false);
  TMemoryStream package;
  {
    // The writer lives in its own block, so it is closed and destroyed before the stream is
    // rewound and read.
    TPackageWriter p(package);
    // Creates a part and writes its XML as raw bytes; the content type passed in tells a reader
    // what the part is.
    const auto part = [&](std::u16string_view name, std::u16string_view type, const std::string& xml) {
      auto created = p.CreatePart(name, type);
      created->GetStream().Write(xml.data(), static_cast<int32_t>(xml.size()));
    };
    part(u"/xl/workbook.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
         "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
             "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
             "<calcPr iterate=\"1\" iterateCount=\"99999999\"/></workbook>");
    // The empty source name stands for the package itself; this is the link by which a reader
    // finds the workbook part.
    p.CreateRelationship(u"", u"xl/workbook.xml", 0, ns.OfficeDocumentRelType, u"rId1");
    part(u"/xl/worksheets/sheet1.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
         "<worksheet xmlns=\"" + main + "\"><sheetViews><sheetView workbookViewId=\"0\" zoomScale=\"1\"/></sheetViews>"
             "<sheetData/><pageSetup scale=\"4000\" orientation=\"landscape\"/></worksheet>");
    // Resolves the r:id of the sheet element above. The target is relative to the workbook's
    // folder, and rId1 may be used again because relationship ids are unique only within their
    // source part.
    p.CreateRelationship(u"/xl/workbook.xml", u"worksheets/sheet1.xml", 0, ns.WorksheetRelType, u"rId1");
    p.Close();
  }
  package.SetPosition(0);
  TCollect trace;
  TSarvexTrace::TListenerScope scope(trace);
  TXlsFile xls;
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.Open(package);
  // 99999999 iterations drop to the upper limit and zoom 1 rises to the lower limit of 10, the end
  // that the XLS test doesn't reach. Scale 4000 drops to 400.
  EXPECT_EQ(xls.Get_OptionsRecalcMaxIterations(), 32767);
  EXPECT_EQ(xls.GetWorkbook().Sheets->Get_Item(0)->Get_Zoom(), 10);
  EXPECT_EQ(xls.Get_PrintScale(), 400);
  // The orientation is in the same element as the bad scale and must still be read.
  EXPECT_TRUE(xls.Get_PrintLandscape());
  // One entry for each of the three corrected values, and none for the valid attributes beside
  // them.
  EXPECT_EQ(trace.Messages.size(), 3u);
}

} // namespace file_XlsFileOptionsTest
