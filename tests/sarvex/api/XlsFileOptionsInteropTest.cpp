// Workbook and print settings set through the workbook object, saved as XLSX (read by
// python3-openpyxl) and as XLS (read by xlrd for the date system, and by LibreOffice headless,
// whose XLSX conversion openpyxl then reads): every reader sees the settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "LibreOffice.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestTempDir.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

using namespace sarvex;
using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace {

const char* Script = R"PY(
import sys, openpyxl
path = sys.argv[1]
if path.endswith(".xls"):
    import xlrd
    print("date1904 %d" % xlrd.open_workbook(path).datemode)
    sys.exit(0)
book = openpyxl.load_workbook(path)
calc = book.calculation
print("date1904 %d" % int(book.epoch.year == 1904))
print("iterate %d %s" % (int(bool(calc.iterate)), calc.iterateCount))
if len(sys.argv) > 2:
    print("calcMode %s" % (calc.calcMode or "auto"))
first, second = book.worksheets[0], book.worksheets[1]
print("orientation %s %s" % (first.page_setup.orientation, second.page_setup.orientation))
print("scale %s" % first.page_setup.scale)
fit = second.sheet_properties.pageSetUpPr
print("fit %d %s %s" % (int(bool(fit and fit.fitToPage)), second.page_setup.fitToWidth, second.page_setup.fitToHeight))
print("header %s" % first.oddHeader.center.text)
print("footer %s" % first.oddFooter.right.text)
print("centered %d %d" % (int(bool(first.print_options.horizontalCentered)), int(bool(first.print_options.verticalCentered))))
m = first.page_margins
print("margins %.3f %.3f %.3f %.3f %.3f %.3f" % (m.left, m.top, m.right, m.bottom, m.header, m.footer))
)PY";

// withCalcMode: also the calculation mode, which LibreOffice leaves out of the files it writes.
std::string Read(const morvaine::test::TTempDir& dir, const std::filesystem::path& file, bool withCalcMode = false) {
  // Standard error is merged into the output, so a Python traceback shows up in the failure
  // message below.
  const TRun run = Shell("/usr/bin/python3 " + (dir.Path / "check.py").string() + " '" + file.string() + "'" +
                             (withCalcMode ? " calcMode" : ""),
                         TStderr::Merge);
  // EXPECT and not ASSERT, since the fatal GoogleTest macros can't be used in a function that
  // returns a value.
  EXPECT_EQ(run.Status, 0) << run.Out;
  return run.Out;
}

} // namespace

TEST(XlsFileOptionsInteropTest, OtherReadersSeeTheSettingsOfBothSaves) {
  // One import probe covers both modules; if either is missing, the status is non-zero and the
  // test is skipped.
  if (Shell("/usr/bin/python3 -c 'import xlrd, openpyxl'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-xlrd or python3-openpyxl is not installed";
  if (!morvaine::test::HaveLibreOffice()) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  morvaine::test::TTempDir dir;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python runs it.
  std::ofstream(dir.Path / "check.py") << Script;

  TXlsFile xls;
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
  // Two sheets, as the script compares the first with the second.
  xls.NewFile(2);
  xls.SetCellValue(1, 1, TCellValue(1.0));
  xls.Set_OptionsDates1904(true);
  // Value 0 is the one openpyxl reports as "manual" in the direct XLSX.
  xls.Set_OptionsRecalcMode(static_cast<TRecalcMode>(0));
  xls.Set_OptionsRecalcCircularReferences(true);
  xls.Set_OptionsRecalcMaxIterations(250);
  xls.Set_PrintLandscape(true);
  xls.Set_PrintScale(77);
  xls.Set_PageHeader(u"&CQuarterly");
  xls.Set_PageFooter(u"&RConfidential");
  xls.Set_PrintHCentered(true);
  xls.Set_PrintVCentered(true);
  // The order is left, top, right, bottom, header, footer. All six values differ, so a swapped
  // pair would change the margins line.
  xls.SetPrintMargins(TXlsMargins::Create(0.5, 1.25, 0.75, 1.5, 0.4, 0.6));
  // A page count to fit in replaces the scale: on a sheet of its own.
  xls.Set_ActiveSheet(2);
  xls.Set_PrintLandscape(false);
  xls.Set_PrintToFit(true);
  // Horizontal pages come back as fitToWidth and vertical ones as fitToHeight, hence "fit 1 2 3".
  xls.Set_PrintNumberOfHorizontalPages(2);
  xls.Set_PrintNumberOfVerticalPages(3);
  xls.Save(dir.U16("ours.xlsx"));
  xls.Save(dir.U16("ours.xls"));

  // The &C and &R codes select the section, so the readers return the bare text from the centre
  // and right parts.
  const std::string expected = "date1904 1\n"
                               "iterate 1 250\n"
                               "orientation landscape portrait\n"
                               "scale 77\n"
                               "fit 1 2 3\n"
                               "header Quarterly\n"
                               "footer Confidential\n"
                               "centered 1 1\n"
                               "margins 0.500 1.250 0.750 1.500 0.400 0.600\n";
  // The copy gets the extra line at offset 25, the 11 characters of the date line plus the 14 of
  // the iterate line; expected itself stays unchanged for the converted file.
  EXPECT_EQ(Read(dir, dir.Path / "ours.xlsx", true),
            std::string(expected).insert(std::string("date1904 1\niterate 1 250\n").size(), "calcMode manual\n"));
  EXPECT_EQ(Read(dir, dir.Path / "ours.xls"), "date1904 1\n");

  // The converted file is also called ours.xlsx, so it needs its own folder to be kept apart from
  // the direct save.
  const std::filesystem::path converted = dir.Path / "lo";
  std::filesystem::create_directories(converted);
  const TRun run = morvaine::test::ConvertWithLibreOffice({dir.Path / "ours.xls"}, "xlsx", converted, dir.Path / "profile");
  // Stops here with the converter's output if nothing was written, instead of failing later inside
  // the script.
  ASSERT_TRUE(std::filesystem::exists(converted / "ours.xlsx")) << run.Out;
  EXPECT_EQ(Read(dir, converted / "ours.xlsx"), expected);
}
