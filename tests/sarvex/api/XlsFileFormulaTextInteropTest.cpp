// Sample workbooks with references to other sheets, defined names, add-in and newer functions,
// array formulas and what-if tables, saved as XLSX, read in python3-openpyxl with the formula
// texts the workbook object shows; names carried into another workbook by copied cells read back
// in python3-xlrd.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FormulaCells.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/XlsxWriterFactory.h"
#include "sarvex/core/CellAddress.h"

using namespace sarvex;
using morvaine::runtime::Utf16ToUtf8;
using morvaine::runtime::Utf8ToUtf16;
using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace {

// One line per cell whose "f" element holds text: sheet!cell, the formula kind, the text.
const char* FormulasScript = R"PY(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
for sheet in book.worksheets:
    for row in sheet.iter_rows():
        for cell in row:
            if isinstance(cell.value, str) and cell.value.startswith("=") and cell.value != "=":
                kind = sheet.formula_attributes.get(cell.coordinate, {}).get("t", "normal")
                print("%s!%s\t%s\t%s" % (sheet.title, cell.coordinate, kind, cell.value[1:]))
)PY";

// The defined names: text, scope sheet and the rectangle they refer to.
const char* NamesScript = R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
for name in book.name_obj_list:
    sheet, r1, r2, c1, c2 = name.area2d(clipped=False)
    print(name.name, name.scope, sheet.number, r1, r2, c1, c2)
)PY";

// The same lines from the texts the workbook object shows: array formulas written once, by
// their first cell, what-if tables with no text.
std::vector<std::string> ExpectedLines(TXlsFile& xls) {
  std::vector<std::string> lines;
  for (int32_t sheet = 1; sheet <= xls.Get_SheetCount(); ++sheet) {
    const std::string sheetName = Utf16ToUtf8(xls.GetSheetName(sheet));
    for (int32_t row = 1; row <= xls.GetRowCount(sheet); ++row)
      for (int32_t col = 1; col <= xls.GetColCount(sheet, false); ++col) {
        int32_t xf = -1;
        const TCellValue value = xls.GetCellValue(sheet, row, col, xf);
        if (!value.IsFormula()) continue;
        const std::string text = Utf16ToUtf8(value.Text.Value());
        const std::string cell = sheetName + "!" + Utf16ToUtf8(TCellAddress::EncodeColumn(col)) + std::to_string(row);
        if (text.rfind("{=TABLE(", 0) == 0) continue;
        if (text.rfind("{=", 0) == 0) {
          if (value.FormulaSpan.Get_IsTopLeft()) lines.push_back(cell + "\tarray\t" + text.substr(2, text.size() - 3));
          continue;
        }
        lines.push_back(cell + "\tnormal\t" + text.substr(1));
      }
  }
  return lines;
}

std::vector<std::string> SortedLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The lines with every "_xlfn." removed, sorted.
std::vector<std::string> WithoutFuturePrefix(std::vector<std::string> lines) {
  for (std::string& line : lines)
    for (size_t at = line.find("_xlfn."); at != std::string::npos; at = line.find("_xlfn.", at)) line.erase(at, 6);
  std::sort(lines.begin(), lines.end());
  return lines;
}

} // namespace

TEST(XlsFileFormulaTextInteropTest, CorpusFormulasSavedAsXlsxReadTheSameInOpenpyxl) {
  if (Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-openpyxl is not installed";
  morvaine::test::TTempDir dir;
  std::ofstream(dir.Path / "formulas.py") << FormulasScript;
  struct TCase {
    const char* File;
    const char* Sample; // one line the file must give; null for none
  };
  // Workbooks an XLSX save writes whole: their formulas read back in openpyxl as the workbook
  // object shows them.
  const TCase saved[] = {
      {"poi-testArraysAndTables.xls", "Sheet1!B19\tarray\t{3;4}*{5,6}"},
      {"gnumeric-complex-parsing.xls", nullptr},
      {"sheetjs-number_format.xls", nullptr},
  };
  for (const TCase& c : saved) {
    TXlsFile xls;
    xls.Open(Utf8ToUtf16(morvaine::test::CorpusDir() + "/xls/" + c.File));
    xls.XlsxWriter = &BuiltInXlsxWriter();
    const std::string name = std::string(c.File) + "x";
    xls.Save(dir.U16(name));
    const TRun run =
        Shell("/usr/bin/python3 " + (dir.Path / "formulas.py").string() + " " + (dir.Path / name).string(),
              TStderr::Merge);
    ASSERT_EQ(run.Status, 0) << c.File << "\n" << run.Out;
    const std::vector<std::string> read = SortedLines(run.Out);
    EXPECT_FALSE(read.empty()) << c.File;
    if (c.Sample) EXPECT_NE(std::find(read.begin(), read.end(), c.Sample), read.end()) << c.File << "\n" << run.Out;
    for (const std::string& line : read)
      for (const char* placeholder : {"<Ref>", "<Name>", "<Table>"})
        EXPECT_EQ(line.find(placeholder), std::string::npos) << c.File << ": " << line;
    // Apart from the stored prefix of newer functions, the texts the workbook object shows.
    EXPECT_EQ(WithoutFuturePrefix(read), WithoutFuturePrefix(ExpectedLines(xls))) << c.File;
  }

  // Workbooks with defined names: an XLSX save cannot write the names yet and is refused naming
  // them, while the workbook object prints their 3-D references, names and newer functions.
  const TCase named[] = {
      {"poi-3dFormulas.xls", "Sheet1!A7\tnormal\tSUM('Sh3'!A1:A4)"},
      {"poi-testNames.xls", "Sheet1!A9\tnormal\tSUM(nr_B2_D3)/nr_A1"},
      {"sheetjs-formula_stress_test.xls", "Math!B5\tnormal\tAGGREGATE(A1,B1,C1:K1)"},
  };
  for (const TCase& c : named) {
    TXlsFile xls;
    xls.Open(Utf8ToUtf16(morvaine::test::CorpusDir() + "/xls/" + c.File));
    xls.XlsxWriter = &BuiltInXlsxWriter();
    const std::string name = std::string(c.File) + "x";
    try {
      xls.Save(dir.U16(name));
      ADD_FAILURE() << c.File << ": saved with its defined names";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("defined names"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path / name)) << c.File;
    const std::vector<std::string> shown = WithoutFuturePrefix(ExpectedLines(xls));
    EXPECT_NE(std::find(shown.begin(), shown.end(), c.Sample), shown.end()) << c.File;
    for (const std::string& line : shown)
      for (const char* placeholder : {"<Ref>", "<Name>", "<Table>"})
        EXPECT_EQ(line.find(placeholder), std::string::npos) << c.File << ": " << line;
  }
}

TEST(XlsFileFormulaTextInteropTest, NamesCopiedIntoAnotherWorkbookReadBackInXlrd) {
  if (Shell("/usr/bin/python3 -c 'import xlrd'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-xlrd is not installed";
  morvaine::test::TTempDir dir;
  std::ofstream(dir.Path / "names.py") << NamesScript;
  TXlsFile dest;
  dest.NewFile(2);
  sarvex::test::CopyNamedFormulas(dest, 2);
  dest.Save(dir.U16("copied.xls"));
  const TRun run =
      Shell("/usr/bin/python3 " + (dir.Path / "names.py").string() + " " + (dir.Path / "copied.xls").string(),
            TStderr::Merge);
  ASSERT_EQ(run.Status, 0) << run.Out;
  // Local to the second sheet, each once, over the cells of the sheet they were copied to.
  EXPECT_EQ(SortedLines(run.Out), (std::vector<std::string>{"nr_A1 1 1 0 1 0 1", "nr_B2_D3 1 1 1 3 1 4"})) << run.Out;
}
