// Workbooks made by other writers, edited through the workbook object: whole rows and columns
// inserted and deleted, saved as XLS and XLSX. python3-openpyxl reads the XLSX saves and the
// copies LibreOffice headless makes of every save: frozen splits, cells and the cell metadata of
// dynamic arrays have moved with the edits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "LibreOffice.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "sarvex/api/WorkbookFixtures.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

using namespace sarvex;
using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;
namespace fs = std::filesystem;

namespace {

// Makes the fixtures in the folder given: numbers r*10+c in A1:C6 of every one; the xlsxwriter
// one has a picture over B9.
const char* MakeScript = R"PY(
import os, sys
out = sys.argv[1]
import xlwt, openpyxl, xlsxwriter
from PIL import Image
Image.new("RGB", (8, 6), (40, 200, 40)).save(os.path.join(out, "p.png"))
def numbers(write):
    for r in range(6):
        for c in range(3):
            write(r, c, (r + 1) * 10 + c + 1)
# xlwt writes WINDOWPROTECT in every sheet; the first one is set.
def xlwt_book(path, rows, cols, protect):
    book = xlwt.Workbook()
    ws = book.add_sheet("S")
    numbers(ws.write)
    ws.set_panes_frozen(True)
    ws.set_horz_split_pos(rows)
    ws.set_vert_split_pos(cols)
    ws.set_remove_splits(True)
    ws.set_wnd_protect(protect)
    book.save(path)
xlwt_book(os.path.join(out, "xlwt.xls"), 1, 0, True)
book = openpyxl.Workbook()
numbers(lambda r, c, v: book.active.cell(r + 1, c + 1, v))
book.active.freeze_panes = "A2"
book.save(os.path.join(out, "openpyxl.xlsx"))
# LibreOffice turns this one into the fixture with a frozen first column.
os.makedirs(os.path.join(out, "lo"), exist_ok=True)
xlwt_book(os.path.join(out, "lo", "libreoffice-source.xls"), 0, 1, False)
book = xlsxwriter.Workbook(os.path.join(out, "dynamic.xlsx"))
ws = book.add_worksheet("S")
numbers(ws.write)
ws.write_dynamic_array_formula("E1:E3", "=SORT(A1:A3)")
ws.insert_image("B9", os.path.join(out, "p.png"))
book.close()
)PY";

// Per workbook given: the frozen top-left cell of the first sheet, where 11 and 63 are, the
// cells with cell metadata with their formulas, and the top-left cells of the pictures.
const char* ReadScript = R"PY(
import re, sys, zipfile, openpyxl
for path in sys.argv[1:]:
    book = openpyxl.load_workbook(path)
    ws = book.worksheets[0]
    at = {}
    for row in ws.iter_rows():
        for cell in row:
            if cell.value in (11, 63):
                at[cell.value] = cell.coordinate
    with zipfile.ZipFile(path) as z:
        xml = z.read("xl/worksheets/sheet1.xml").decode("utf-8")
    meta = ["%s:%s" % (ref, f) for ref, f in re.findall(r'<c r="([A-Z]+[0-9]+)"[^>]*cm="1"[^>]*>\s*<f[^>]*>([^<]*)</f>', xml)]
    images = ["%s%d" % (openpyxl.utils.get_column_letter(i.anchor._from.col + 1), i.anchor._from.row + 1)
              for i in ws._images]
    print("%s freeze=%s 11=%s 63=%s meta=%s img=%s" % (path.split("/")[-1], ws.freeze_panes, at.get(11), at.get(63),
                                                       ",".join(meta), ",".join(images)))
)PY";

// Two rows inserted at row 1, one deleted; two columns inserted at A, one deleted: every cell
// ends one row down and one column right.
void Edit(TXlsFile& xls) {
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 2, 1), 1, 1, 1, TVevInsertMode::InsertWholeRows, 2);
  xls.DeleteRange(TXlsCellRange(1, 1, 1, 1), TVevInsertMode::InsertWholeRows);
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 2), 1, 1, 1, TVevInsertMode::InsertWholeColumns, 2);
  xls.DeleteRange(TXlsCellRange(1, 1, 1, 1), TVevInsertMode::InsertWholeColumns);
}

} // namespace

TEST(EditFollowInteropTest, PanesCellsAndMetadataOfOtherWritersFollowRowAndColumnEdits) {
  if (Shell("/usr/bin/python3 -c 'import xlwt, openpyxl, xlsxwriter'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-xlwt, python3-openpyxl or python3-xlsxwriter is not installed";
  if (!morvaine::test::HaveLibreOffice()) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  morvaine::test::TTempDir dir;
  std::ofstream(dir.Path / "make.py") << MakeScript;
  std::ofstream(dir.Path / "read.py") << ReadScript;
  const TRun made = Shell("/usr/bin/python3 " + (dir.Path / "make.py").string() + " " + dir.Path.string(),
                          TStderr::Merge);
  ASSERT_EQ(made.Status, 0) << made.Out;
  const fs::path profile = dir.Path / "profile";
  const TRun lo = morvaine::test::ConvertWithLibreOffice({dir.Path / "lo" / "libreoffice-source.xls"}, "xls", dir.Path,
                                                         profile);
  ASSERT_TRUE(fs::exists(dir.Path / "libreoffice-source.xls")) << lo.Out;

  fs::create_directories(dir.Path / "saved");
  std::vector<fs::path> saves;
  for (const char* name : {"xlwt.xls", "openpyxl.xlsx", "libreoffice-source.xls", "dynamic.xlsx"}) {
    SCOPED_TRACE(name);
    TXlsFile xls;
    xls.XlsxReader = &BuiltInXlsxReader();
    xls.XlsxWriter = &BuiltInXlsxWriter();
    xls.Drawings = &BuiltInDrawings();
    xls.Charts = &BuiltInCharts();
    xls.Open((dir.Path / name).u16string());
    Edit(xls);
    const std::string stem = fs::path(name).stem().string().substr(0, fs::path(name).stem().string().find('-'));
    // The XLS writer does not write the document properties of an XLSX source yet: those are
    // saved as XLSX alone.
    for (const auto& [ext, format] : {std::pair{".xls", TFileFormats::Xls}, std::pair{".xlsx", TFileFormats::Xlsx}}) {
      if (format == TFileFormats::Xls && fs::path(name).extension() != ".xls") continue;
      const fs::path out = dir.Path / "saved" / (stem + "-" + std::string(ext + 1) + ext);
      xls.Save(out.u16string(), format, u'\t');
      saves.push_back(out);
    }
  }
  // The sheet-level window protection xlwt set is kept in the XLS save.
  TXlsFile again;
  again.Drawings = &BuiltInDrawings();
  again.Open((dir.Path / "saved" / "xlwt-xls.xls").u16string());
  const TSheet& sheet = *sarvex::test::ModelOf(again).Sheets->Get_Item(0);
  ASSERT_TRUE(sheet.Protection->WindowProtect);
  EXPECT_TRUE(sheet.Protection->WindowProtect->Get_Protected());

  fs::create_directories(dir.Path / "lo-read");
  const TRun read = morvaine::test::ConvertWithLibreOffice(saves, "xlsx", dir.Path / "lo-read", profile);
  std::string ourFiles, theirFiles;
  for (const fs::path& save : saves) {
    if (save.extension() == ".xlsx") ourFiles += " '" + save.string() + "'";
    const fs::path copy = dir.Path / "lo-read" / (save.stem().string() + ".xlsx");
    ASSERT_TRUE(fs::exists(copy)) << read.Out;
    theirFiles += " '" + copy.string() + "'";
  }
  const std::string script = "/usr/bin/python3 " + (dir.Path / "read.py").string();
  const TRun ours = Shell(script + ourFiles);
  ASSERT_EQ(ours.Status, 0) << ours.Out;
  const TRun theirs = Shell(script + theirFiles);
  ASSERT_EQ(theirs.Status, 0) << theirs.Out;
  // Our XLSX saves: the metadata of the dynamic array moved with its cell (E1 to F2).
  EXPECT_EQ(ours.Out.substr(0, ours.Out.find("meta=F2:")),
            "xlwt-xlsx.xlsx freeze=A3 11=B2 63=D7 meta= img=\n"
            "openpyxl-xlsx.xlsx freeze=A3 11=B2 63=D7 meta= img=\n"
            "libreoffice-xlsx.xlsx freeze=C1 11=B2 63=D7 meta= img=\n"
            "dynamic-xlsx.xlsx freeze=None 11=B2 63=D7 ")
      << ours.Out;
  EXPECT_NE(ours.Out.find("SORT(B2:B4) img=C10\n"), std::string::npos) << ours.Out;
  // LibreOffice reads both saves of each with the cells and pictures where the edits put them,
  // and the split of the XLS saves (it takes no frozen panes from any XLSX file).
  for (const std::string stem : {"xlwt-xls", "xlwt-xlsx", "openpyxl-xlsx", "libreoffice-xls", "libreoffice-xlsx",
                                 "dynamic-xlsx"}) {
    const std::string freeze = stem.ends_with("xlsx") ? "None" : stem.starts_with("libreoffice") ? "C1" : "A3";
    const std::string image = stem.starts_with("dynamic") ? "C10" : "";
    const std::string line = stem + ".xlsx freeze=" + freeze + " 11=B2 63=D7 meta=";
    const size_t at = theirs.Out.find(line);
    ASSERT_NE(at, std::string::npos) << line << "\n" << theirs.Out;
    const std::string rest = theirs.Out.substr(at + line.size(), theirs.Out.find('\n', at) - at - line.size());
    EXPECT_TRUE(rest.ends_with(" img=" + image)) << stem << ": " << rest;
  }
}

namespace {
// A sheet S with numbers in B2:B3 and a scenario "Best" changing them to 20 and 30.
const char* ScenarioFods = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet>
<table:table table:name="S">
<table:table-row><table:table-cell office:value-type="float" office:value="1"/></table:table-row>
<table:table-row><table:table-cell/><table:table-cell office:value-type="float" office:value="2"/></table:table-row>
<table:table-row><table:table-cell/><table:table-cell office:value-type="float" office:value="3"/></table:table-row>
</table:table>
<table:table table:name="Best">
<table:scenario table:display-border="true" table:border-color="#c0c0c0" table:copy-back="true" table:copy-styles="true"
 table:copy-formulas="true" table:is-active="false" table:scenario-ranges="S.B2:S.B3" table:comment="good case"/>
<table:table-row><table:table-cell/></table:table-row>
<table:table-row><table:table-cell/><table:table-cell office:value-type="float" office:value="20"/></table:table-row>
<table:table-row><table:table-cell/><table:table-cell office:value-type="float" office:value="30"/></table:table-row>
</table:table>
</office:spreadsheet></office:body></office:document>
)XML";
} // namespace

// A scenario LibreOffice wrote into an XLS file: two rows inserted at the top and column A
// deleted, its changing cells B2:B3 are A4:A5 when LibreOffice reads the XLS save.
TEST(EditFollowInteropTest, ScenarioCellsFollowEditsAsLibreOfficeReadsThem) {
  if (!morvaine::test::HaveLibreOffice()) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  morvaine::test::TTempDir dir;
  std::ofstream(dir.Path / "scenario.fods") << ScenarioFods;
  const fs::path profile = dir.Path / "profile";
  const TRun made = morvaine::test::ConvertWithLibreOffice({dir.Path / "scenario.fods"}, "xls", dir.Path, profile);
  ASSERT_TRUE(fs::exists(dir.Path / "scenario.xls")) << made.Out;

  TXlsFile xls;
  xls.Drawings = &BuiltInDrawings();
  xls.Open((dir.Path / "scenario.xls").u16string());
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 2, 1), 1, 1, 1, TVevInsertMode::InsertWholeRows, 2);
  xls.DeleteRange(TXlsCellRange(1, 1, 1, 1), TVevInsertMode::InsertWholeColumns);
  fs::create_directories(dir.Path / "saved");
  xls.Save((dir.Path / "saved" / "edited.xls").u16string(), TFileFormats::Xls, u'\t');

  const TRun read = morvaine::test::ConvertWithLibreOffice({dir.Path / "saved" / "edited.xls"}, "fods", dir.Path, profile);
  std::ifstream in(dir.Path / "edited.fods");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty()) << read.Out;
  EXPECT_NE(text.find("table:scenario-ranges=\"Best.A4:Best.A5\""), std::string::npos) << read.Out;
}

// The pivot table of a public sample, on B32 of its "Database" sheet with its cache's source
// A24:E30 there: two rows inserted at the top, LibreOffice reads the XLS save with both two rows
// further down.
TEST(EditFollowInteropTest, PivotTableAndItsSourceFollowEditsAsLibreOfficeReadsThem) {
  if (!morvaine::test::HaveLibreOffice()) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  const fs::path sample = fs::path(morvaine::test::CorpusDir()) / "xls" / "sheetjs-formula_stress_test.xls";
  if (!fs::exists(sample)) MORVAINE_SKIP_MISSING() << "no sample files";
  morvaine::test::TTempDir dir;
  TXlsFile xls;
  xls.Drawings = &BuiltInDrawings();
  xls.Open(sample.u16string());
  ASSERT_EQ(xls.GetSheetName(1), u"Database");
  xls.Set_ActiveSheet(1);
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 2, 1), 1, 1, 1, TVevInsertMode::InsertWholeRows, 2);
  xls.Save((dir.Path / "edited.xls").u16string(), TFileFormats::Xls, u'\t');

  const TRun read = morvaine::test::ConvertWithLibreOffice({dir.Path / "edited.xls"}, "fods", dir.Path / "lo",
                                                           dir.Path / "profile");
  std::ifstream in(dir.Path / "lo" / "edited.fods");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty()) << read.Out;
  EXPECT_NE(text.find("table:target-range-address=\"Database.B34:"), std::string::npos) << read.Out;
  EXPECT_NE(text.find("table:cell-range-address=\"Database.A26:Database.E32\""), std::string::npos) << read.Out;
}
