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
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/workbook/References.h"
#include "sarvex/workbook/Workbook.h"
#include "WorkbookFixtures.h"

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

// The defined names of an XLSX file: scope sheet (or "-"), name, formula.
const char* XlsxNamesScript = R"PY(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
titles = [ws.title for ws in book.worksheets]
for n in book.defined_names.definedName:
    print("%s\t%s\t%s" % ("-" if n.localSheetId is None else titles[n.localSheetId], n.name, n.value))
for ws in book.worksheets:
    if ws.print_area:
        print("%s\t_xlnm.Print_Area\t%s" % (ws.title, ",".join(ws.print_area) if not isinstance(ws.print_area, str) else ws.print_area))
    if ws.print_titles:
        print("%s\t_xlnm.Print_Titles\t%s" % (ws.title, ws.print_titles))
)PY";

// The same lines from the names the workbook object gives: macro names without a formula read as
// None; the stand-ins for newer functions are no defined names of an XLSX file.
std::vector<std::string> ExpectedNames(TXlsFile& xls) {
  std::vector<std::string> lines;
  for (int32_t i = 1; i <= xls.Get_NamedRangeCount(); ++i) {
    const std::unique_ptr<TXlsNamedRange> range = xls.GetNamedRange(i);
    const bool addin = (range->OptionFlags & 0x0A) == 0x0A;
    if ((addin && range->Name.starts_with(u"_xlfn.")) || (!addin && range->RangeFormula.empty())) continue;
    const std::string scope = range->NameSheetIndex > 0 ? Utf16ToUtf8(xls.GetSheetName(range->NameSheetIndex)) : "-";
    const std::string name = Utf16ToUtf8(TXlsNamedRange::GetXlsxInternal(range->Name));
    std::string formula = range->RangeFormula.empty() ? "None" : Utf16ToUtf8(range->RangeFormula.substr(1));
    // openpyxl gives a sheet's print area and titles without the sheet in front of each part.
    if (name == "_xlnm.Print_Area" || name == "_xlnm.Print_Titles") {
      std::string parts;
      for (size_t start = 0; start <= formula.size();) {
        const size_t comma = std::min(formula.find(',', start), formula.size());
        const std::string part = formula.substr(start, comma - start);
        parts += (parts.empty() ? "" : ",") + part.substr(part.rfind('!') == std::string::npos ? 0 : part.rfind('!') + 1);
        start = comma + 1;
      }
      formula = parts;
    }
    lines.push_back(scope + "\t" + name + "\t" + formula);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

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

  // Workbooks with defined names, 3-D references and newer functions: saved with their names, the
  // formulas read back in openpyxl as the workbook object shows them, and so do the names.
  std::ofstream(dir.Path / "names.py") << XlsxNamesScript;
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
    xls.Save(dir.U16(name));
    const std::string saved = (dir.Path / name).string();
    const TRun formulas = Shell("/usr/bin/python3 " + (dir.Path / "formulas.py").string() + " " + saved, TStderr::Merge);
    ASSERT_EQ(formulas.Status, 0) << c.File << "\n" << formulas.Out;
    const std::vector<std::string> read = WithoutFuturePrefix(SortedLines(formulas.Out));
    EXPECT_NE(std::find(read.begin(), read.end(), c.Sample), read.end()) << c.File << "\n" << formulas.Out;
    EXPECT_EQ(read, WithoutFuturePrefix(ExpectedLines(xls))) << c.File;
    const TRun names = Shell("/usr/bin/python3 " + (dir.Path / "names.py").string() + " " + saved, TStderr::Merge);
    ASSERT_EQ(names.Status, 0) << c.File << "\n" << names.Out;
    EXPECT_EQ(SortedLines(names.Out), ExpectedNames(xls)) << c.File;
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

// A workbook linked to another one, saved as XLSX: openpyxl reads the link's sheet names and the
// cached values of its cells (the XLS file's CRN records) from the external-link part, and the
// names and formulas that use it.
TEST(XlsFileFormulaTextInteropTest, ExternalLinksSavedAsXlsxKeepTheirCachedValues) {
  if (Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-openpyxl is not installed";
  morvaine::test::TTempDir dir;
  std::ofstream(dir.Path / "links.py") << R"PY(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
for link in book._external_links:
    ext = link.externalBook
    print("book", link.file_link.Target)
    print("sheets", ",".join(s if isinstance(s, str) else s.val for s in ext.sheetNames.sheetName))
    for data in ext.sheetDataSet.sheetData:
        for row in data.row:
            for cell in row.cell:
                value = repr(float(cell.v)) if cell.t in (None, "n") else cell.v
                print(data.sheetId, cell.r, cell.t or "n", value)
)PY";
  TXlsFile xls;
  xls.Open(Utf8ToUtf16(morvaine::test::CorpusDir() + "/xls/poi-XRefCalc.xls"));
  EXPECT_EQ(xls.Get_LinkCount(), 1);
  EXPECT_EQ(xls.GetLink(1), u"XRefCalcData.xls");
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.Save(dir.U16("linked.xlsx"));
  const TRun run = Shell("/usr/bin/python3 " + (dir.Path / "links.py").string() + " " + (dir.Path / "linked.xlsx").string(),
                         TStderr::Merge);
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_EQ(SortedLines(run.Out),
            (std::vector<std::string>{"0 B1 n 1.8", "1 A2 str x123", "1 A3 str x321", "1 B1 str Cost", "1 B2 n 12.3",
                                      "1 B3 n 31.2", "1 B5 n 1.5", "2 B1 n 1.9", "book XRefCalcData.xls",
                                      "sheets MarkupSheet,CostSheet,MarkupTestSheet"}))
      << run.Out;
}

// DDE and OLE links are written as their own kinds of external-link part, with their items.
TEST(XlsFileFormulaTextInteropTest, DdeAndOleLinksSavedAsXlsxKeepTheirItems) {
  morvaine::test::TTempDir dir;
  std::ofstream(dir.Path / "parts.py") << R"PY(
import sys, zipfile
from xml.etree import ElementTree
ns = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
with zipfile.ZipFile(sys.argv[1]) as z:
    for n in (1, 2):
        link = ElementTree.fromstring(z.read("xl/externalLinks/externalLink%d.xml" % n))[0]
        attrs = {k: v for k, v in link.attrib.items() if not k.startswith("{")}
        print(link.tag.replace(ns, ""), sorted(attrs.items()))
        for item in link.iter():
            if item.tag.endswith("Item"):
                print(" ", item.tag.replace(ns, ""), sorted(item.attrib.items()))
    rels = ElementTree.fromstring(z.read("xl/externalLinks/_rels/externalLink2.xml.rels"))
    for rel in rels:
        print("ole target", rel.get("Target"), rel.get("TargetMode"))
)PY";
  TXlsFile xls;
  xls.NewFile(1, TExcelFileFormat::v2010);
  TReferences& references = *sarvex::test::ModelOf(xls).Globals->References;
  references.AddSupBook(TSupBookRecord::CreateOleOrDdeLink(u"Excel", u"Prices"));
  references.AddExternName(TExternNameRecord::CreateDdeLink(u"R1C1", false, true, false));
  references.AddSupBook(TSupBookRecord::CreateOleOrDdeLink(u"Package", u"C:\\x.doc"));
  references.AddExternName(TExternNameRecord::CreateOleLink(u"obj", true, false, false));
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.Save(dir.U16("links.xlsx"));
  const TRun run =
      Shell("/usr/bin/python3 " + (dir.Path / "parts.py").string() + " " + (dir.Path / "links.xlsx").string(),
            TStderr::Merge);
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_EQ(run.Out, "ddeLink [('ddeService', 'Excel'), ('ddeTopic', 'Prices')]\n"
                     "  ddeItem [('advise', '1'), ('name', 'R1C1')]\n"
                     "oleLink [('progId', 'Package')]\n"
                     "  oleItem [('icon', '1'), ('name', 'obj')]\n"
                     "ole target file:///C:\\x.doc External\n");
}
