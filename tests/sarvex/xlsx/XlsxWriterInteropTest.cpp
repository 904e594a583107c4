// A workbook saved as XLSX with more than cells (column widths, row heights, a hidden row, frozen
// panes, margins, a header, sheet protection, page breaks, a date format) reads back in openpyxl
// with every one of them, and LibreOffice converts it.
#include "MissingRequirement.h"
#include "ShellRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/HeaderAndFooter.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/records/PageBreakList.h"
#include "sarvex/records/PageSetup.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetGlobals.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_XlsxWriterInteropTest {

using namespace sarvex;
using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace {

// Slips sheet settings into a save: the test installs it as the file's XLSX writer, so Save calls
// it with the finished workbook, and it changes sheet 0 before handing everything to the built-in
// writer. Rows and columns here count from zero, unlike the cell calls in the test, so row index 2
// reads back as row 3.
class TRicherSheet : public IXlsxWriterFactory {
public:
  void SaveAsXlsx(TXlsFile& file, TWorkbook& workbook, TFileProps& properties, TStream& target, bool macros,
                  bool isTemplate) const override {
    TSheet& sheet = *workbook.Sheets->Get_Item(0);
    // Widths are in 1/256 of a character: 20 * 256 = 5120 on column index 1 reads back as "col B
    // 20.0000".
    sheet.SetColWidth(1, 1, 20 * 256);
    // Heights are in twentieths of a point, so 600 reads back as 30.0.
    sheet.SetRowHeight(2, 600);
    sheet.SetRowHidden(3, true);
    sheet.FreezePanes(1, 1);
    // The script prints the second and third values the other way round: 0.5, 0.75, 0.6 here comes
    // back as 0.50 0.60 0.75.
    sheet.Set_Margins(TXlsMargins::Create(0.5, 0.75, 0.6, 0.8, 0.3, 0.35));
    // &C puts the text in the centre section; it is a code, so it is absent from the text read
    // back.
    sheet.PageSetup->HeaderAndFooter.SetAllHeaders(u"&CMonthly report");
    TSheetProtectionOptions options;
    options.Contents = true;
    sheet.SetSheetProtectionOptions(options);
    sheet.SheetGlobals->HPageBreaks.AddBreak(20, 0, 16383, false);
    // Has to come last, since only what the sheet holds by now can reach the target.
    BuiltInXlsxWriter().SaveAsXlsx(file, workbook, properties, target, macros, isTemplate);
  }
};

} // namespace

TEST(XlsxWriterInteropTest, RicherSheetReadsBackInOpenpyxlAndLibreOffice) {
  if (Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-openpyxl missing";
  morvaine::test::TTempDir dir;
  const std::filesystem::path file = dir.Path / "richer.xlsx";
  {
    TXlsFile xls;
    const TRicherSheet writer;
    xls.XlsxWriter = &writer;
    xls.NewFile(1);
    // Starts from an existing format so that only the number format differs.
    TVevFormat date = xls.GetFormat(0);
    date.Format = u"yyyy-mm-dd";
    const int32_t dateXF = xls.AddFormat(date);
    xls.SetCellValue(1, 1, TCellValue(u"  padded text "));
    // Serial 45366 is 15 March 2024 in the 1900 date system; without dateXF it would read back as
    // a plain number.
    xls.SetCellValue(1, 2, TCellValue(45366.0), dateXF);
    xls.SetCellValue(2, 1, TCellValue(-12.25));
    xls.SetCellValue(2, 2, TCellValue(false));
    xls.SetCellValue(3, 1, TCellValue(u"0042"));
    xls.Save(morvaine::runtime::Utf8ToUtf16(file.string()));
  }
  const TRun read = Shell("/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/xlsx/scripts/xlsx_sheet_openpyxl.py '" +
                              file.string() + "'",
                          TStderr::Merge);
  ASSERT_EQ(read.Status, 0) << read.Out;
  // Each line is searched for on its own, so the order of the script's output is free, while the
  // closing newline stops a longer value from matching.
  for (const char* line : {"sheet Sheet1\n", "cell A1 str '  padded text ' General\n",
                           "cell B1 datetime datetime.datetime(2024, 3, 15, 0, 0) yyyy-mm-dd\n",
                           "cell A2 float -12.25 General\n", "cell B2 bool False General\n",
                           "cell A3 str '0042' General\n", "col B 20.0000\n", "row 3 30.0 False\n",
                           "row 4 None True\n", "freeze B2\n", "margins 0.50 0.60 0.75 0.80 0.30 0.35\n",
                           "header Monthly report\n", "protected True\n", "rowbreaks [20]\n"})
    EXPECT_NE(read.Out.find(line), std::string::npos) << line << "\n" << read.Out;

  // Checked only now, so the openpyxl half has already run on a machine without LibreOffice.
  if (Shell("soffice --version").Status != 0) MORVAINE_SKIP_MISSING() << "LibreOffice missing";
  // A profile inside the temporary directory keeps the conversion apart from the user's own
  // settings and any running instance; the cd makes richer.csv land there too.
  const TRun lo = Shell("cd '" + dir.Path.string() + "' && soffice -env:UserInstallation=file://" +
                            (dir.Path / "profile").string() + " --headless --convert-to csv richer.xlsx",
                        TStderr::Merge);
  ASSERT_EQ(lo.Status, 0) << lo.Out;
  const std::string csv = morvaine::runtime::ReadFileBytes((dir.Path / "richer.csv").string());
  EXPECT_EQ(csv, "  padded text ,2024-03-15\n-12.25,FALSE\n0042,\n") << csv;
}

} // namespace file_XlsxWriterInteropTest
