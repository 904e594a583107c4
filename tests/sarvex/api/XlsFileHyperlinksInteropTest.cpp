// The hyperlink samples of the corpus, edited (rows inserted above the links) and saved as XLS
// and as XLSX: python3-xlrd and python3-openpyxl (reading each link's multi-cell ref from the
// sheet part, as openpyxl copies a link to every cell) find every link at its new place with its
// target, location, text and tip.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

using namespace sarvex;
using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace {

// One line per link: "range|target#location|description|tooltip".
const char* Script = R"PY(
import sys, zipfile, xml.etree.ElementTree as ET
kind, path = sys.argv[1], sys.argv[2]
if kind == "xls":
    import xlrd
    sheet = xlrd.open_workbook(path, formatting_info=True).sheet_by_index(0)
    for h in sheet.hyperlink_list:
        path_ = h.url_or_path.decode("latin-1") if isinstance(h.url_or_path, bytes) else (h.url_or_path or "")
        ref = "%d,%d:%d,%d" % (h.frowx + 1, h.fcolx + 1, h.lrowx + 1, h.lcolx + 1)
        print("link %s|%s#%s|%s|%s" % (ref, path_, h.textmark or "", h.desc or "", h.quicktip or ""))
else:
    import openpyxl
    from openpyxl.utils.cell import range_boundaries
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    z = zipfile.ZipFile(path)
    main = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    rid = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"
    rels = {r.get("Id"): r.get("Target") for r in ET.fromstring(z.read("xl/worksheets/_rels/sheet1.xml.rels"))}
    for link in ET.fromstring(z.read("xl/worksheets/sheet1.xml")).iter(main + "hyperlink"):
        c1, r1, c2, r2 = range_boundaries(link.get("ref"))
        cell = sheet.cell(r1, c1).hyperlink  # openpyxl's own copy agrees with the part
        assert cell is not None and (cell.target or "") == rels.get(link.get(rid), "")
        print("link %d,%d:%d,%d|%s#%s|%s|%s" % (r1, c1, r2, c2, rels.get(link.get(rid), ""), link.get("location") or "",
                                                 link.get("display") or "", link.get("tooltip") or ""))
)PY";

std::string LinksRead(const morvaine::test::TTempDir& dir, const std::string& kind, const std::filesystem::path& file) {
  const TRun run = Shell("/usr/bin/python3 " + (dir.Path / "check.py").string() + " " + kind + " " + file.string(),
                         TStderr::Merge);
  EXPECT_EQ(run.Status, 0) << run.Out;
  return run.Out;
}

} // namespace

TEST(XlsFileHyperlinksInteropTest, SampleLinksFollowInsertedRowsInBothFormats) {
  if (Shell("/usr/bin/python3 -c 'import xlrd, openpyxl'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-xlrd or python3-openpyxl is not installed";
  const std::filesystem::path corpus = morvaine::test::CorpusDir();
  const std::filesystem::path xlsx = corpus / "xlsx" / "sheetjs-hyperlink_stress_test_2011.xlsx";
  const std::filesystem::path xls = corpus / "xls" / "sheetjs-hyperlink_stress_test_2011.xls";
  if (!std::filesystem::exists(xlsx) || !std::filesystem::exists(xls)) MORVAINE_SKIP_MISSING() << "no sample files";
  morvaine::test::TTempDir dir;
  std::ofstream(dir.Path / "check.py") << Script;

  // The XLSX sample, with two rows inserted above its third link.
  TXlsFile fromXlsx;
  fromXlsx.XlsxReader = &BuiltInXlsxReader();
  fromXlsx.XlsxWriter = &BuiltInXlsxWriter();
  fromXlsx.Open(morvaine::runtime::Utf8ToUtf16(xlsx.string()));
  fromXlsx.InsertAndCopyRange(TXlsCellRange(3, 1, 4, 1), 3, 1, 1, TVevInsertMode::InsertWholeRows, 2);
  fromXlsx.Save(dir.U16("edited.xlsx"));
  const std::string xlsxLinks = LinksRead(dir, "xlsx", dir.Path / "edited.xlsx");
  for (const char* line : {"link 1,1:1,1|http://www.sheetjs.com#||", "link 2,1:2,1|http://oss.sheetjs.com#||",
                           "link 5,1:5,1|http://oss.sheetjs.com#foo||", "link 9,1:9,1|http://sheetjs.com#||foo bar baz",
                           "link 8,1:8,1|../../sheetjs/Documents/Test.xlsx#||"})
    EXPECT_NE(xlsxLinks.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << xlsxLinks;

  // The XLS sample keeps a record this library does not read, which refuses inserted rows on its
  // sheet: its cells are inserted, links with them, one row down into a new workbook's sheet.
  TXlsFile source;
  source.Open(morvaine::runtime::Utf8ToUtf16(xls.string()));
  TXlsFile fromXls;
  fromXls.XlsxWriter = &BuiltInXlsxWriter();
  fromXls.NewFile(1);
  fromXls.SetCellValue(1, 1, TCellValue(std::u16string(u"Links")), -1);
  fromXls.InsertAndCopyRange(TXlsCellRange(1, 1, 10, 5), 2, 1, 1, TVevInsertMode::InsertWholeRows, 0, &source, 1,
                             false);
  fromXls.Save(dir.U16("edited.xls"));
  fromXls.Save(dir.U16("edited2.xlsx"));
  const std::string expected[] = {
      "link 2,1:2,1|http://www.sheetjs.com#|http://www.sheetjs.com|",
      "link 4,1:4,1|http://oss.sheetjs.com#foo|OSS#foo|",
      "link 6,1:6,1|mailto:dev@sheetjs.com?subject=hyperlink#|dev at sheetjs.com subject hyperlink|",
      "link 7,1:7,1|..\\..\\sheetjs\\Documents\\Test.xlsx#|file://localhost/Users/sheetjs/Documents/Test.xlsx|",
      "link 8,1:8,1|http://sheetjs.com#|http://sheetjs.com screentip foo bar baz|foo bar baz",
  };
  const std::string xlsLinks = LinksRead(dir, "xls", dir.Path / "edited.xls");
  const std::string xlsxFromXls = LinksRead(dir, "xlsx", dir.Path / "edited2.xlsx");
  for (const std::string& line : expected) {
    EXPECT_NE(xlsxFromXls.find(line + "\n"), std::string::npos) << line << "\n" << xlsxFromXls;
    // xlrd reads the path of a file link without a Unicode part as given.
    EXPECT_NE(xlsLinks.find(line + "\n"), std::string::npos) << line << "\n" << xlsLinks;
  }
}
