// Subtotals saved as XLS and XLSX read back by independent readers: the group rows with their
// values, the inserted total rows with their SUBTOTAL formulas, and the outline levels (details
// 2, group totals 1, the grand total 0). python3-xlrd reads the XLS save and python3-openpyxl the
// XLSX save. The library has no calculation engine: the total rows are saved without results
// and the file asks to be calculated on opening, so LibreOffice opens each save (converting it
// to XLSX), calculates, and openpyxl reads its results and, for the XLS save, the formula texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "LibreOffice.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestTempDir.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

using namespace sarvex;
using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace {

// check.py KIND FILE CALCULATED: one line per row of the first sheet of FILE, "ROW LEVEL A B
// RESULT FORMULA": the 1-based row, its outline level, the values of columns A and B as FILE
// holds them (read by xlrd for KIND xls, by openpyxl for xlsx; an error value as 'error'), the
// result of B that LibreOffice calculated (CALCULATED, its XLSX conversion of FILE) and the
// formula of B without "=" and spaces, or "-". The formula comes from FILE for xlsx, from
// CALCULATED for xls (xlrd reads no formulas). A last line tells whether FILE asks to be
// calculated on opening (xlsx only).
const char* XlsFileSubtotalInteropScript = R"PY(
import sys
kind, path, calculated_path = sys.argv[1], sys.argv[2], sys.argv[3]
import openpyxl
rows = []
if kind == "xls":
    import xlrd
    sheet = xlrd.open_workbook(path, formatting_info=True).sheet_by_index(0)
    for r in range(sheet.nrows):
        info = sheet.rowinfo_map.get(r)
        values = ["error" if c.ctype == 5 else None if c.ctype in (0, 6) else c.value for c in sheet.row(r)[:2]]
        rows.append((info.outline_level if info else 0, values))
    formulas = openpyxl.load_workbook(calculated_path).worksheets[0]
else:
    book = openpyxl.load_workbook(path, data_only=True)
    sheet = book.worksheets[0]
    for r in range(1, sheet.max_row + 1):
        values = [sheet.cell(r, c).value for c in (1, 2)]
        values = [float(v) if isinstance(v, int) and not isinstance(v, bool) else v for v in values]
        rows.append((sheet.row_dimensions[r].outline_level or 0, values))
    formulas = openpyxl.load_workbook(path).worksheets[0]
calculated = openpyxl.load_workbook(calculated_path, data_only=True).worksheets[0]
for r, (level, values) in enumerate(rows, 1):
    f = formulas.cell(r, 2).value
    f = f[1:].replace(" ", "") if isinstance(f, str) and f.startswith("=") else "-"
    result = calculated.cell(r, 2).value
    result = float(result) if isinstance(result, int) else result
    values += [None] * (2 - len(values))
    print(r, level, repr(values[0]), repr(values[1]), repr(result), f)
if kind == "xlsx":
    print("fullCalcOnLoad", bool(book.calculation.fullCalcOnLoad))
)PY";

} // namespace

TEST(XlsFileSubtotalInteropTest, TotalsFormulasAndLevelsReadBackFromBothSaves) {
  if (Shell("/usr/bin/python3 -c 'import xlrd, openpyxl'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-xlrd or python3-openpyxl is not installed";
  if (!morvaine::test::HaveLibreOffice()) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  morvaine::test::TTempDir dir;
  std::ofstream(dir.Path / "check.py") << XlsFileSubtotalInteropScript;

  TXlsFile xls;
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.NewFile(1);
  const char16_t* groups[] = {u"rent", u"rent", u"food", u"food", u"food", u"gift"};
  const double amounts[] = {700, 650, 80, 20, 5, 25};
  for (int32_t r = 1; r <= 6; ++r) {
    xls.SetCellValue(r, 1, TCellValue(std::u16string(groups[r - 1])), -1);
    xls.SetCellValue(r, 2, TCellValue(amounts[r - 1]), -1);
  }
  const int32_t columns[] = {2};
  xls.Subtotal(TXlsCellRange(1, 1, 6, 2), 1, 9, columns, nullptr, u"Grand Total", nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr);
  xls.Save(dir.U16("ours.xls"));
  xls.Save(dir.U16("ours.xlsx"));
  // One LibreOffice run for both; the outputs are named after the extension they come from.
  std::filesystem::copy_file(dir.Path / "ours.xls", dir.Path / "from-xls.xls");
  std::filesystem::copy_file(dir.Path / "ours.xlsx", dir.Path / "from-xlsx.xlsx");
  const TRun converted = morvaine::test::ConvertWithLibreOffice(
      {dir.Path / "from-xls.xls", dir.Path / "from-xlsx.xlsx"}, "xlsx", dir.Path / "lo", dir.Path / "profile");
  ASSERT_TRUE(std::filesystem::exists(dir.Path / "lo" / "from-xls.xlsx")) << converted.Out;
  ASSERT_TRUE(std::filesystem::exists(dir.Path / "lo" / "from-xlsx.xlsx")) << converted.Out;

  // The rows as each reader should see them; UNCACHED is how a save without a result reads.
  const auto expected = [](const std::string& uncached) {
    return "1 2 'rent' 700.0 700.0 -\n"
           "2 2 'rent' 650.0 650.0 -\n"
           "3 1 'rent Total' " + uncached + " 1350.0 SUBTOTAL(9,B1:B2)\n"
           "4 2 'food' 80.0 80.0 -\n"
           "5 2 'food' 20.0 20.0 -\n"
           "6 2 'food' 5.0 5.0 -\n"
           "7 1 'food Total' " + uncached + " 105.0 SUBTOTAL(9,B4:B6)\n"
           "8 2 'gift' 25.0 25.0 -\n"
           "9 1 'gift Total' " + uncached + " 25.0 SUBTOTAL(9,B8:B8)\n"
           "10 0 'Grand Total' " + uncached + " 1480.0 SUBTOTAL(9,B1:B9)\n";
  };
  const std::string script = (dir.Path / "check.py").string();
  const struct {
    const char* Kind;
    std::filesystem::path File, Calculated;
    std::string Expected;
  } saves[] = {{"xls", dir.Path / "ours.xls", dir.Path / "lo" / "from-xls.xlsx", expected("'error'")},
               {"xlsx", dir.Path / "ours.xlsx", dir.Path / "lo" / "from-xlsx.xlsx",
                expected("None") + "fullCalcOnLoad True\n"}};
  for (const auto& save : saves) {
    const TRun run = Shell("/usr/bin/python3 '" + script + "' " + save.Kind + " '" + save.File.string() + "' '" +
                               save.Calculated.string() + "'",
                           TStderr::Merge);
    EXPECT_EQ(run.Status, 0) << run.Out;
    EXPECT_EQ(run.Out, save.Expected) << save.Kind;
  }
}
