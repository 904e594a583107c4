// Header and footer texts split into sections and kept through saves, margins and printer-driver
// settings of the active sheet, and headers as HTML through the workbook.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/api/WorkbookFixtures.h"
#include "sarvex/records/PageSetup.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::Utf16ToUtf8;

namespace {

// Runs f and gives its outcome as text, so that a test can compare it in one expectation. Normal
// return gives "no error". The Sarvex type is caught first, since the general handler would
// otherwise take its exceptions too and add the "other: " prefix, which keeps a foreign exception
// from matching an expected Sarvex message.
std::string XlsFilePrintSetupMessage(const std::function<void()>& f) {
  try {
    f();
  } catch (const ESarvexException& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
  return "no error";
}

// The workbook saved in the format and opened again.
void XlsFilePrintSetupReopen(TXlsFile& xls, TFileFormats format) {
  // Set for both formats, so that callers can loop over them without a case for XLSX.
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.XlsxReader = &BuiltInXlsxReader();
  TMemoryStream stream;
  xls.Save(stream, format);
  // The stream is shared by both steps and goes back to its start, so that Open reads what Save
  // wrote.
  stream.SetPosition(0);
  // Opens into the same object, replacing its workbook, so a caller has to choose its active sheet
  // again.
  xls.Open(stream);
}

TEST(XlsFilePrintSetup, FillPageHeaderOrFooterSplitsTheSections) {
  struct TCase {
    std::u16string Text, Left, Center, Right;
  };
  // Text before the first section code belongs to the center. A section code met a second time
  // stays as text: in "&CA&LB&CC" the center is already "A", so the left section keeps "B&CC".
  // Ampersands pair from the left: in "&&&Rx" the first two are text and the third starts the
  // right section.
  const std::vector<TCase> cases = {
      {u"", u"", u"", u""},
      {u"Plain &P", u"", u"Plain &P", u""},
      {u"&LLeft&CCenter&RRight", u"Left", u"Center", u"Right"},
      {u"&RRight&LLeft", u"Left", u"", u"Right"},
      {u"&L&B&\"Arial\"Bold", u"&B&\"Arial\"Bold", u"", u""},
      {u"&CA&LB&CC", u"B&CC", u"A", u""},
      // "&&" is an ampersand, not the start of a section code.
      {u"Smith &&Lee", u"", u"Smith &&Lee", u""},
      {u"&LR&&D &&&Rx", u"R&&D &&", u"", u"x"},
  };
  TXlsFile xls; // no sheet needed
  for (const TCase& c : cases) {
    // The "?" marks make a section that the call leaves unassigned fail, even where an empty text
    // is expected.
    std::u16string left = u"?", center = u"?", right = u"?";
    xls.FillPageHeaderOrFooter(c.Text, left, center, right);
    EXPECT_EQ(Utf16ToUtf8(left), Utf16ToUtf8(c.Left)) << Utf16ToUtf8(c.Text);
    EXPECT_EQ(Utf16ToUtf8(center), Utf16ToUtf8(c.Center)) << Utf16ToUtf8(c.Text);
    EXPECT_EQ(Utf16ToUtf8(right), Utf16ToUtf8(c.Right)) << Utf16ToUtf8(c.Text);
  }
}

TEST(XlsFilePrintSetup, HeadersFootersMarginsAndDriverSettingsSurviveBothFormats) {
  // The six texts differ from one another, as do the six margins below, so two exchanged fields
  // would fail the comparison.
  THeaderAndFooter texts;
  texts.Set_DefaultHeader(u"&L&\"Arial,Bold\"Statement&RPage &P of &N");
  texts.Set_DefaultFooter(u"&C&F");
  texts.Set_EvenHeader(u"&LEven");
  texts.Set_EvenFooter(u"&REven foot");
  texts.Set_FirstHeader(u"&CFirst");
  texts.Set_FirstFooter(u"&CFirst foot");
  texts.DiffEvenPages = true;
  texts.DiffFirstPage = true;
  texts.ScaleWithDoc = true;
  texts.AlignMargins = true;
  const TXlsMargins margins = TXlsMargins::Create(0.5, 1.25, 0.75, 1.5, 0.3, 0.35);
  for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
    SCOPED_TRACE(static_cast<int>(format));
    TXlsFile xls;
    xls.NewFile(2);
    // Works on the second sheet, so that settings stored for the wrong sheet show up; the first
    // must still have an empty header at the end.
    xls.Set_ActiveSheet(2);
    xls.SetPageHeaderAndFooter(texts);
    xls.SetPrintMargins(margins);
    EXPECT_EQ(xls.GetPageHeaderAndFooter(), texts);
    XlsFilePrintSetupReopen(xls, format);
    xls.Set_ActiveSheet(2);
    EXPECT_EQ(xls.GetPageHeaderAndFooter(), texts);
    EXPECT_EQ(xls.GetPrintMargins(), margins);
    xls.Set_ActiveSheet(1);
    EXPECT_EQ(xls.GetPageHeaderAndFooter().Get_DefaultHeader(), u"");
  }
}

// A sheet read with some page margins only keeps them in an XLSX save, the others as defaults.
TEST(XlsFilePrintSetup, SomeMarginsSetSurviveAnXlsxSave) {
  TXlsFile xls;
  xls.NewFile(1);
  const TXlsMargins defaults = xls.GetPrintMargins();
  // Goes to the model, where sheets count from 0, because SetPrintMargins takes all six margins at
  // once and could not leave the others unset.
  sarvex::test::ModelOf(xls).Sheets->Get_Item(0)->PageSetup->TopMargin = 1.5;
  XlsFilePrintSetupReopen(xls, TFileFormats::Xlsx);
  const TXlsMargins read = xls.GetPrintMargins();
  EXPECT_EQ(read.Top, 1.5);
  // XLSX keeps 15 significant digits.
  EXPECT_NEAR(read.Left, defaults.Left, 1e-12);
  EXPECT_NEAR(read.Bottom, defaults.Bottom, 1e-12);
  EXPECT_EQ(read.Header, defaults.Header);
}

TEST(XlsFilePrintSetup, MarginsDefaultAndRefuseNonNumbers) {
  TXlsFile xls;
  xls.NewFile(1);
  const TXlsMargins defaults = xls.GetPrintMargins();
  EXPECT_NEAR(defaults.Left, 0.7480314960629921, 1e-12);
  EXPECT_NEAR(defaults.Top, 0.984251968503937, 1e-12);
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  for (const double b : bad) {
    // The other margins are valid, so only the footer can cause the refusal.
    TXlsMargins m = TXlsMargins::Create(1, 1, 1, 1, 0.5, 0.5);
    m.Footer = b;
    EXPECT_NE(XlsFilePrintSetupMessage([&] { xls.SetPrintMargins(m); }), "no error");
    // A refused call must leave the earlier margins whole, with none of the valid ones from m
    // stored.
    EXPECT_EQ(xls.GetPrintMargins(), defaults);
  }
}

TEST(XlsFilePrintSetup, PrinterDriverSettingsAreKeptByteForByte) {
  // The driver's data after the two reserved zero bytes of the record; longer than one record,
  // so that the XLS settings continue in a second one.
  std::vector<uint8_t> data(9000);
  // Starts at 2 to leave the reserved bytes zero. The product is cut to one byte, so 37 * 7 = 259
  // gives 3, and the values vary enough to reveal lost or shifted data.
  for (size_t i = 2; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
    SCOPED_TRACE(static_cast<int>(format));
    TXlsFile xls;
    xls.NewFile(1);
    xls.SetPrinterDriverSettings(TPrinterDriverSettings::Create(data));
    EXPECT_EQ(xls.GetPrinterDriverSettings().GetData(), data);
    XlsFilePrintSetupReopen(xls, format);
    EXPECT_EQ(xls.GetPrinterDriverSettings().GetData(), data);
    xls.SetPrinterDriverSettings(TPrinterDriverSettings::Null());
    EXPECT_TRUE(xls.GetPrinterDriverSettings().IsNull());
  }
}

TEST(XlsFilePrintSetup, HeaderAsHtmlNeedsASheet) {
  TXlsFile xls;
  EXPECT_EQ(XlsFilePrintSetupMessage([&] { xls.GetPageHeaderOrFooterAsHtml(u"&A", 1, 1); }), "There is no open file.");
  EXPECT_EQ(XlsFilePrintSetupMessage([&] { xls.GetPrintMargins(); }), "There is no open file.");
  EXPECT_EQ(XlsFilePrintSetupMessage([&] { xls.SetPageHeaderAndFooter(THeaderAndFooter::Create()); }), "There is no open file.");
  xls.NewFile(1);
  // A fixed clock makes the date independent of the day of the run. As a spreadsheet date,
  // 46000.75 is 18:00 on 9 December 2025; the check below looks only for the year.
  xls.LocalNow = [] { return 46000.75; };
  EXPECT_EQ(xls.GetPageHeaderOrFooterAsHtml(u"", 1, 1), u"");
  // The first &B opens the bold span and the second closes it; the arguments 3 and 4 fill &P and
  // &N.
  EXPECT_EQ(xls.GetPageHeaderOrFooterAsHtml(u"&B&A&B page &P/&N", 3, 4),
            u"<span style = 'font-weight:bold;'>Sheet1</span> page 3/4");
  const std::u16string dated = xls.GetPageHeaderOrFooterAsHtml(u"&D", 1, 1);
  EXPECT_NE(dated.find(u"2025"), std::u16string::npos) << Utf16ToUtf8(dated);
  EXPECT_EQ(xls.GetPageHeaderOrFooterAsHtml(u"a\nb&G", u"<img/>", 1, 1, THtmlVersion::XHTML_10, nullptr, nullptr),
            u"a<br />b<img/>");
}

} // namespace
