// Structured references saved to XLS read back in LibreOffice headless as the areas of their
// tables, which it recalculates; xlrd reads the cells around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LibreOffice.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestTempDir.h"
#include "sarvex/api/WorkbookFixtures.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/formula/TableDefinition.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/workbook/XlsxTable.h"

using namespace sarvex;
using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace {

// Formula text and cached value of every formula cell of every sheet, in openpyxl's reading of
// an XLSX file; xlrd's sheet names and cell counts with "xls".
const char* XlsFileTablesInteropScript = R"PY(
import sys
if sys.argv[2] == "xls":
    import xlrd
    book = xlrd.open_workbook(sys.argv[1])
    for s in book.sheets():
        print("%s\t%d\t%d" % (s.name, s.nrows, s.ncols))
    sys.exit(0)
import openpyxl
formulas = openpyxl.load_workbook(sys.argv[1])
values = openpyxl.load_workbook(sys.argv[1], data_only=True)
for sheet in formulas.worksheets:
    for row in sheet.iter_rows():
        for cell in row:
            if isinstance(cell.value, str) and cell.value.startswith("="):
                v = values[sheet.title][cell.coordinate].value
                print("%s!%s\t%s\t%s" % (sheet.title, cell.coordinate, cell.value, v))
)PY";

} // namespace

// Builds a table with formulas that refer to it by name, changes its size by inserting a row, and
// saves it as XLS. xlrd first checks the sheet sizes; LibreOffice then converts the file to XLSX,
// from which openpyxl reads the formula texts and their results.
TEST(XlsFileTablesInterop, LibreOfficeReadsStructuredReferencesAsAreas) {
  if (Shell("/usr/bin/python3 -c 'import openpyxl, xlrd'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-openpyxl or python3-xlrd is not installed";
  morvaine::test::TTempDir dir;
  std::ofstream(dir.Path / "read.py") << XlsFileTablesInteropScript;
  TXlsFile xls;
  xls.NewFile(2, TExcelFileFormat::v2010);
  xls.SetCellFromString(1, 1, u"Item");
  xls.SetCellFromString(1, 2, u"Amount");
  for (int32_t r = 2; r <= 4; ++r) {
    xls.SetCellFromString(r, 1, u"item");
    // The first argument of this overload is the sheet, so column B of sheet 1 gets 20, 30 and 40.
    xls.SetCellValue(1, r, 2, TCellValue(r * 10.0), -1);
  }
  // The model's sheet list counts from 0, so this is the sheet the calls above address as 1.
  TSheet& sheet = *sarvex::test::ModelOf(xls).Sheets->Get_Item(0);
  TTableDefinition definition;
  definition.Set_Name(u"Sales");
  // One header row and three data rows, A1:B4. The formulas in columns C and D stay outside the
  // table.
  definition.Set_Range(TXlsCellRange(1, 1, 4, 2));
  definition.Set_HasHeaderRow(true);
  // The table is registered before the formulas that name Sales are entered. Its id comes from the
  // workbook's globals, not from the sheet.
  sheet.EnsureTables().AddAndRegister(
      TXlsxTable::FromTableDefinition(definition, sheet.Globals->TableCache->GetNextId(), &sheet, sheet.Cells.get()));
  xls.SetCellFromString(1, 4, u"=SUM(Sales[Amount])");
  xls.SetCellFromString(3, 3, u"=Sales[@Amount]*2");
  // A copy of row 3 inserted above it, inside the table: the references follow, and the copied
  // "this row" reference denotes its own row.
  xls.InsertAndCopyRange(TXlsCellRange(3, 1, 3, 1), 3, 1, 1, TVevInsertMode::InsertWholeRows);
  // Gives the copy in row 3 a value different from the original, now in row 4, so that their
  // formulas yield 10 and 60. With 30 in both rows, a reference to the wrong row would go
  // unnoticed.
  xls.SetCellValue(1, 3, 2, TCellValue(5.0), -1);
  xls.Set_ActiveSheet(2);
  // Refers to the table from another sheet and includes its header cell, which COUNT passes over
  // because it is text.
  xls.SetCellFromString(1, 1, u"=COUNT(Sales[[#All],[Amount]])");
  xls.Save(dir.U16("tables.xls"));

  // This check comes before the LibreOffice one, so it still runs where LibreOffice is not
  // installed.
  TRun run = Shell("/usr/bin/python3 " + (dir.Path / "read.py").string() + " " + (dir.Path / "tables.xls").string() +
                       " xls",
                   TStderr::Merge);
  ASSERT_EQ(run.Status, 0) << run.Out;
  // Five rows after the insertion, and four columns because of the formula in D1.
  EXPECT_EQ(run.Out, "Sheet1\t5\t4\nSheet2\t1\t1\n");

  if (!morvaine::test::HaveLibreOffice()) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  const auto out = dir.Path / "lo";
  std::filesystem::create_directories(out);
  const TRun convert =
      morvaine::test::ConvertWithLibreOffice({dir.Path / "tables.xls"}, "xlsx", out, dir.Path / "profile");
  ASSERT_EQ(convert.Status, 0) << convert.Out;
  run = Shell("/usr/bin/python3 " + (dir.Path / "read.py").string() + " " + (out / "tables.xlsx").string() + " xlsx",
              TStderr::Merge);
  ASSERT_EQ(run.Status, 0) << run.Out;
  std::vector<std::string> lines;
  std::istringstream in(run.Out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The script prints row by row, D1 before C3; sorting makes the comparison independent of that
  // order.
  std::sort(lines.begin(), lines.end());
  // Each structured reference has become a plain area that includes the inserted row. The sum is
  // 20 + 5 + 30 + 40 = 95, and the count over B1:B5 is 4, the header left out.
  EXPECT_EQ(lines, (std::vector<std::string>{"Sheet1!C3\t=Sheet1!$B$3:$B$3*2\t10", "Sheet1!C4\t=Sheet1!$B$4:$B$4*2\t60",
                                             "Sheet1!D1\t=SUM(Sheet1!$B$2:$B$5)\t95",
                                             "Sheet2!A1\t=COUNT(Sheet1!$B$1:$B$5)\t4"}))
      << run.Out;
}
