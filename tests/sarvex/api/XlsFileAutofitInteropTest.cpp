// Column widths fitted by AutofitCol agree with LibreOffice's optimal widths: texts in the
// metric-compatible free fonts (Liberation Sans, Serif and Mono, Carlito) at a few sizes, bold,
// numbers and dates in their formats. The workbook is saved as XLSX and as XLS; LibreOffice
// (through python3-uno, scripts/lo_optimal_widths.py) opens each save, reads the width the file
// gives every column, sets OptimalWidth and reads its own width. Both are in LibreOffice's units,
// so its conversion of the file's width is the same on both sides; they must agree within 10%.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LibreOffice.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/workbook/ExcelMetrics.h"

using namespace sarvex;
using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace {

// One column of the sheet: its font, number format and the values of its rows.
struct TAutofitColumn {
  const char16_t* Font;
  int32_t Size20;
  bool Bold;
  const char16_t* NumberFormat;
  std::vector<TCellValue> Values;
};

std::vector<TAutofitColumn> Columns() {
  const auto text = [](const char16_t* s) { return TCellValue(std::u16string(s)); };
  return {
      {u"Liberation Sans", 200, false, u"General",
       {text(u"Card payment"), text(u"Opening balance brought forward"), text(u"Fee")}},
      {u"Liberation Sans", 280, true, u"General", {text(u"Total"), text(u"Closing balance")}},
      {u"Liberation Serif", 240, false, u"General",
       {text(u"Standing order to savings account"), text(u"Interest")}},
      {u"Liberation Serif", 160, true, u"General", {text(u"Direct debit: electricity, quarterly")}},
      {u"Liberation Mono", 180, false, u"General", {text(u"REF 00452-XK-2026"), text(u"ID")}},
      {u"Carlito", 220, false, u"General", {text(u"Transfer from joint account, monthly"), text(u"Salary")}},
      {u"Carlito", 320, true, u"General", {text(u"Balance"), text(u"Withdrawals")}},
      {u"Liberation Sans", 200, false, u"#,##0.00", {TCellValue(1234567.891), TCellValue(-42.5), TCellValue(7.0)}},
      {u"Carlito", 220, true, u"0.00%", {TCellValue(0.12345), TCellValue(12.5)}},
      {u"Liberation Serif", 220, false, u"0.000E+00", {TCellValue(123456789.0), TCellValue(0.5)}},
      {u"Liberation Sans", 200, false, u"yyyy-mm-dd", {TCellValue(46370.0), TCellValue(46000.0)}},
      {u"Liberation Mono", 200, false, u"dd/mm/yyyy hh:mm", {TCellValue(46370.75), TCellValue(46001.5)}},
  };
}

struct TWidths {
  int File = 0;
  int Optimal = 0;
};

// LibreOffice's "col INDEX file WIDTH optimal WIDTH" lines by 0-based column.
std::map<int, TWidths> ReadWidths(const std::string& out) {
  std::map<int, TWidths> widths;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string col, file, optimal;
    int index = 0;
    TWidths w;
    if (words >> col >> index >> file >> w.File >> optimal >> w.Optimal && col == "col") widths[index] = w;
  }
  return widths;
}

} // namespace

TEST(XlsFileAutofitInteropTest, FittedWidthsAgreeWithLibreOfficeOptimalWidths) {
  if (!TExcelFont::HasGraphics()) MORVAINE_SKIP_MISSING() << "no font service to measure text with";
  if (!morvaine::test::HaveLibreOffice()) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  if (Shell("/usr/bin/python3 -c 'import uno'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-uno is not installed";
  if (Shell("fc-list | grep -q 'Liberation Mono' && fc-list | grep -q Carlito").Status != 0)
    MORVAINE_SKIP_MISSING() << "fonts-liberation2 or fonts-crosextra-carlito is not installed";
  morvaine::test::TTempDir dir;

  TXlsFile xls;
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.NewFile(1);
  const std::vector<TAutofitColumn> columns = Columns();
  const int32_t count = static_cast<int32_t>(columns.size());
  for (int32_t c = 1; c <= count; ++c) {
    const TAutofitColumn& column = columns[static_cast<size_t>(c - 1)];
    TVevFormat format = xls.GetFormat(0);
    format.Font.Name = column.Font;
    format.Font.Size20 = column.Size20;
    format.Font.Style = column.Bold ? TVevFontStyles::Bold : TVevFontStyles::None;
    format.Format = column.NumberFormat;
    const int32_t xf = xls.AddFormat(format);
    for (size_t r = 0; r < column.Values.size(); ++r)
      xls.SetCellValue(static_cast<int32_t>(r) + 1, c, column.Values[r], xf);
  }
  xls.AutofitCol(1, count, false, 1.0);
  xls.Save(dir.U16("fitted.xlsx"));
  xls.Save(dir.U16("fitted.xls"));

  const std::string script = morvaine::test::SourceDir() + "/tests/sarvex/api/scripts/lo_optimal_widths.py";
  for (const char* name : {"fitted.xlsx", "fitted.xls"}) {
    // The script stops LibreOffice itself within four minutes; timeout is the last guard.
    const TRun run = Shell("timeout -k 10 300 /usr/bin/python3 '" + script + "' '" + (dir.Path / name).string() +
                               "' " + std::to_string(count) + " '" + (dir.Path / "profile").string() + "'",
                           TStderr::Merge);
    ASSERT_EQ(run.Status, 0) << name << "\n" << run.Out;
    const std::map<int, TWidths> widths = ReadWidths(run.Out);
    ASSERT_EQ(static_cast<int32_t>(widths.size()), count) << name << "\n" << run.Out;
    for (const auto& [index, w] : widths) {
      const TAutofitColumn& column = columns[static_cast<size_t>(index)];
      EXPECT_LE(std::abs(w.File - w.Optimal), 0.10 * w.Optimal)
          << name << " column " << index + 1 << " (" << morvaine::runtime::Utf16ToUtf8(column.Font)
          << ") ours " << w.File << " LibreOffice " << w.Optimal << " (1/100 mm)";
    }
  }
}
