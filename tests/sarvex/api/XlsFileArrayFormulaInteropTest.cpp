// Array formulas and what-if tables typed into a workbook, saved as XLS and XLSX, read back by
// independent readers: python3-openpyxl (the XLSX formula attributes), python3-xlrd (the XLS
// cells) and LibreOffice headless, which recalculates the arrays it reads from both saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LibreOffice.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

using namespace sarvex;
using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace {

// Per formula cell of the first sheet: cell, kind, ref and text; with "values", per cell its
// cached value instead.
const char* OpenpyxlScript = R"PY(
import re, sys, zipfile, openpyxl
values = len(sys.argv) > 2
book = openpyxl.load_workbook(sys.argv[1], data_only=values)
sheet = book.worksheets[0]
for row in sheet.iter_rows():
    for cell in row:
        v = cell.value
        if values:
            if isinstance(v, (int, float)) and not isinstance(v, bool):
                print("%s\t%g" % (cell.coordinate, v))
            continue
        attributes = sheet.formula_attributes.get(cell.coordinate, {})
        kind = attributes.get("t")
        if kind == "array":
            print("%s\tarray\t%s\t%s" % (cell.coordinate, attributes.get("ref"), v[1:]))
        elif isinstance(v, str) and v.startswith("=") and v != "=":
            print("%s\tnormal\t\t%s" % (cell.coordinate, v[1:]))
# openpyxl keeps no data tables: they are read from the sheet's XML.
if not values:
    with zipfile.ZipFile(sys.argv[1]) as z:
        xml = z.read("xl/worksheets/sheet1.xml").decode("utf-8")
    for cell, f in re.findall(r'<c r="([A-Z]+[0-9]+)"[^>]*><f ([^>]*t="dataTable"[^>]*)/?>', xml):
        a = dict(re.findall(r'(\w+)="([^"]*)"', f))
        print("%s\tdataTable\t%s\t%s,%s,%s" % (cell, a.get("ref"), a.get("r1"), a.get("r2"), a.get("dt2D")))
)PY";

// The type and value xlrd reads for each cell of the first sheet.
const char* XlrdScript = R"PY(
import sys, xlrd
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
for r in range(sheet.nrows):
    for c in range(sheet.ncols):
        cell = sheet.cell(r, c)
        if cell.ctype != xlrd.XL_CELL_EMPTY:
            print("%s%d\t%d\t%s" % (chr(65 + c), r + 1, cell.ctype, cell.value))
)PY";

std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A1:A3 = 1, 2, 3 and B1:B3 = 4, 5, 6; E1 the array {=SUM(A1:A3*B1:B3)}; D1:D3 the array
// {=A1:A3*2}; C27:E29 a what-if table over the inputs A1 and B1.
void Build(TXlsFile& xls) {
  xls.NewFile(1);
  for (int32_t row = 1; row <= 3; ++row) {
    xls.SetCellValue(1, row, 1, TCellValue(row * 1.0), -1);
    xls.SetCellValue(1, row, 2, TCellValue(row + 3.0), -1);
  }
  xls.SetCellFromString(1, 5, u"{=SUM(A1:A3*B1:B3)}");
  xls.SetCellValue(1, 1, 4, TCellValue(TFormula::Create(u"{=A1:A3*2}", {}, TFormulaSpan::Create(3, 1, true))), -1);
  xls.SetCellValue(1, 27, 3, TCellValue(TFormula::Create(u"{=TABLE(A1,B1)}", {}, TFormulaSpan::Create(3, 3, true))),
                   -1);
}

} // namespace

TEST(XlsFileArrayFormulaInterop, ArraysAndTablesReadBackInOpenpyxlXlrdAndLibreOffice) {
  if (Shell("/usr/bin/python3 -c 'import openpyxl, xlrd'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-openpyxl or python3-xlrd is not installed";
  morvaine::test::TTempDir dir;
  std::ofstream(dir.Path / "formulas.py") << OpenpyxlScript;
  std::ofstream(dir.Path / "cells.py") << XlrdScript;
  TXlsFile xls;
  Build(xls);
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.Save(dir.U16("arrays.xls"));
  xls.Save(dir.U16("arrays.xlsx"));

  // openpyxl: one array formula per array, written by its first cell; the table with its inputs.
  TRun run = Shell("/usr/bin/python3 " + (dir.Path / "formulas.py").string() + " " + (dir.Path / "arrays.xlsx").string(),
                   TStderr::Merge);
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_EQ(Lines(run.Out), (std::vector<std::string>{"C27\tdataTable\tC27:E29\tA1,B1,1",
                                                      "D1\tarray\tD1:D3\tA1:A3*2",
                                                      "E1\tarray\tE1\tSUM(A1:A3*B1:B3)"}))
      << run.Out;

  // xlrd: every cell of the arrays and of the table is there (with the cached result a formula
  // not yet calculated has).
  run = Shell("/usr/bin/python3 " + (dir.Path / "cells.py").string() + " " + (dir.Path / "arrays.xls").string(),
              TStderr::Merge);
  ASSERT_EQ(run.Status, 0) << run.Out;
  const std::vector<std::string> cells = Lines(run.Out);
  for (const char* cell : {"D1", "D2", "D3", "E1", "C27", "D28", "E29"})
    EXPECT_NE(run.Out.find(std::string(cell) + "\t"), std::string::npos) << cell << "\n" << run.Out;

  // LibreOffice reads both saves as the same arrays and recalculates them.
  if (!morvaine::test::HaveLibreOffice()) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  for (const char* saved : {"arrays.xls", "arrays.xlsx"}) {
    SCOPED_TRACE(saved);
    const auto out = dir.Path / (std::string("lo-") + (saved[7] == 'x' ? "xlsx" : "xls"));
    std::filesystem::create_directories(out);
    const TRun convert = morvaine::test::ConvertWithLibreOffice({dir.Path / saved}, "xlsx", out, dir.Path / "profile");
    ASSERT_EQ(convert.Status, 0) << convert.Out;
    const std::string converted = (out / "arrays.xlsx").string();
    run = Shell("/usr/bin/python3 " + (dir.Path / "formulas.py").string() + " " + converted, TStderr::Merge);
    ASSERT_EQ(run.Status, 0) << run.Out;
    const std::vector<std::string> formulas = Lines(run.Out);
    EXPECT_TRUE(Has(formulas, "D1\tarray\tD1:D3\tA1:A3*2")) << run.Out;
    EXPECT_TRUE(Has(formulas, "E1\tarray\tE1:E1\tSUM(A1:A3*B1:B3)")) << run.Out;
    // The table's cells hold LibreOffice's own form of a what-if table: the formula cell B26,
    // B1 the column input varied down column B, A1 the row input varied along row 26.
    EXPECT_TRUE(Has(formulas, "C27\tnormal\t\tTABLE($B$26,$B$1,$B27,$A$1,C$26)")) << run.Out;
    EXPECT_TRUE(Has(formulas, "E29\tnormal\t\tTABLE($B$26,$B$1,$B29,$A$1,E$26)")) << run.Out;
    run = Shell("/usr/bin/python3 " + (dir.Path / "formulas.py").string() + " " + converted + " values",
                TStderr::Merge);
    ASSERT_EQ(run.Status, 0) << run.Out;
    const std::vector<std::string> values = Lines(run.Out);
    for (const char* v : {"E1\t32", "D1\t2", "D2\t4", "D3\t6"}) EXPECT_TRUE(Has(values, v)) << v << "\n" << run.Out;
  }
}

// xls-dump follows each formula cell with its formula line: the text the cell shows, the text
// of the XLSX "f" element, and the range of an array or a what-if table on its first cell only.
TEST(XlsFileArrayFormulaInterop, XlsDumpPrintsFormulaLines) {
  morvaine::test::TTempDir dir;
  TXlsFile xls;
  Build(xls);
  xls.SetCellFromString(2, 6, u"=SUM(A1:A3)&\"x\"");
  xls.Save(dir.U16("arrays.xls"));
  const TRun run = Shell(morvaine::test::ToolsDir() + "/xls-dump " + (dir.Path / "arrays.xls").string(), TStderr::Merge);
  ASSERT_EQ(run.Status, 0) << run.Out;
  std::vector<std::string> formulas;
  for (const std::string& line : Lines(run.Out))
    if (line.rfind("{\"kind\":\"formula\"", 0) == 0) formulas.push_back(line);
  EXPECT_EQ(formulas, (std::vector<std::string>{
                          R"J({"kind":"formula","sheet":0,"cell":"C27","text":"{=TABLE(A1,B1)}","xlsx":"","table":"C27:E29"})J",
                          R"J({"kind":"formula","sheet":0,"cell":"D1","text":"{=A1:A3*2}","xlsx":"A1:A3*2","array":"D1:D3"})J",
                          R"J({"kind":"formula","sheet":0,"cell":"E1","text":"{=SUM(A1:A3*B1:B3)}","xlsx":"SUM(A1:A3*B1:B3)","array":"E1"})J",
                          R"J({"kind":"formula","sheet":0,"cell":"F2","text":"=SUM(A1:A3)&\"x\"","xlsx":"SUM(A1:A3)&\"x\""})J",
                      }))
      << run.Out;
  // Each formula line comes right after the line of its cell.
  const size_t cell = run.Out.find(R"J({"kind":"cell","sheet":0,"row":1,"col":5,)J");
  ASSERT_NE(cell, std::string::npos);
  EXPECT_EQ(run.Out.find(R"J({"kind":"formula","sheet":0,"cell":"F2")J", cell), run.Out.find('\n', cell) + 1);
}
