// Merged cells of sample workbooks, end to end: opened, edited with rows inserted and deleted
// through merged areas, saved as XLS and as XLSX; python3-xlrd and python3-openpyxl read the same
// merged areas from the saves as the library holds, and from the originals as it read.
// Also the workbook API's unmerging of a range and its walk over the merged ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

using namespace sarvex;
using morvaine::runtime::Utf8ToUtf16;
using morvaine::test::Shell;
using morvaine::test::TRun;

namespace {

// "sheet top left bottom right" per merged area, 0-based, or "unreadable" when the reader
// cannot read the file.
const char* Script = R"PY(
import sys
path = sys.argv[1]
try:
    if path.endswith(".xls"):
        import xlrd
        book = xlrd.open_workbook(path, formatting_info=True)
        for s in range(book.nsheets):
            for r1, r2, c1, c2 in book.sheet_by_index(s).merged_cells:
                print(s, r1, c1, r2 - 1, c2 - 1)
    else:
        import openpyxl, re, zipfile
        with zipfile.ZipFile(path) as z:
            workbook = z.read("xl/workbook.xml").decode("utf-8")
            if "purl.oclc.org/ooxml" in workbook:
                # openpyxl reads no sheet of a strict package: the sheets' mergeCell elements, read
                # here in the workbook's sheet order.
                rels = z.read("xl/_rels/workbook.xml.rels").decode("utf-8")
                targets = dict((m.group(2), m.group(1)) for m in re.finditer(r'<Relationship[^>]*?Target="([^"]+)"[^>]*?Id="([^"]+)"', rels))
                targets.update(dict((m.group(1), m.group(2)) for m in re.finditer(r'<Relationship[^>]*?Id="([^"]+)"[^>]*?Target="([^"]+)"', rels)))
                ids = re.findall(r'<(?:\w+:)?sheet\b[^>]*?\bid="([^"]+)"', workbook)
                for s, rid in enumerate(ids):
                    target = targets[rid].lstrip("/")
                    name = target if target.startswith("xl/") else "xl/" + target
                    for ref in re.findall(r'<(?:\w+:)?mergeCell\b[^>]*?ref="([^"]+)"', z.read(name).decode("utf-8")):
                        (c1, r1, c2, r2) = openpyxl.utils.cell.range_boundaries(ref)
                        print(s, r1 - 1, c1 - 1, r2 - 1, c2 - 1)
                sys.exit(0)
        book = openpyxl.load_workbook(path)
        for s, ws in enumerate(book.worksheets):
            for m in ws.merged_cells.ranges:
                print(s, m.min_row - 1, m.min_col - 1, m.max_row - 1, m.max_col - 1)
except Exception as e:
    print("unreadable", type(e).__name__)
)PY";

using TAreas = std::set<std::tuple<int, int, int, int, int>>;

TAreas Held(TXlsFile& xls) {
  TAreas areas;
  const int32_t active = xls.Get_ActiveSheet();
  for (int32_t s = 1; s <= xls.Get_SheetCount(); ++s) {
    xls.Set_ActiveSheet(s);
    for (int32_t i = 1; i <= xls.Get_CellMergedListCount(); ++i) {
      const TXlsCellRange r = xls.CellMergedList(i);
      areas.insert({s - 1, r.Top - 1, r.Left - 1, r.Bottom - 1, r.Right - 1});
    }
  }
  xls.Set_ActiveSheet(active);
  return areas;
}

struct TReadBack {
  bool Readable = true;
  TAreas Areas;
};

TReadBack Read(const morvaine::test::TTempDir& dir, const std::string& path) {
  const TRun run = Shell("/usr/bin/python3 " + (dir.Path / "merged.py").string() + " '" + path + "'");
  TReadBack result;
  EXPECT_EQ(run.Status, 0) << run.Out;
  std::istringstream lines(run.Out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("unreadable", 0) == 0) {
      result.Readable = false;
      continue;
    }
    int s, t, l, b, r;
    if (std::istringstream(line) >> s >> t >> l >> b >> r) result.Areas.insert({s, t, l, b, r});
  }
  return result;
}

void Prepare(TXlsFile& xls) {
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.XlsxReader = &BuiltInXlsxReader();
}

} // namespace

TEST(MergedCellsInteropTest, SampleWorkbooksEditedThroughMergedAreasReadBackAlike) {
  if (Shell("/usr/bin/python3 -c 'import xlrd, openpyxl'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-xlrd or python3-openpyxl is not installed";
  morvaine::test::TTempDir dir;
  std::ofstream(dir.Path / "merged.py") << Script;
  const char* files[] = {"xls/sheetjs-merge_cells.xls", "xlsx/sheetjs-merge_cells.xlsx",
                         "xls/phpss-RichTextFontSize.xls", "xlsx/edr-strict-Test_MergedCell.xlsx"};
  int editedFiles = 0, saves = 0, checkedSaves = 0;
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const std::string path = morvaine::test::CorpusDir() + "/" + file;
    if (!std::ifstream(path)) MORVAINE_SKIP_MISSING() << path << " is missing";
    TXlsFile xls;
    Prepare(xls);
    xls.Open(Utf8ToUtf16(path));
    const TAreas read = Held(xls);
    ASSERT_FALSE(read.empty());
    const TReadBack original = Read(dir, path);
    if (original.Readable) EXPECT_EQ(original.Areas, read);

    // Row 1 copied in below itself: areas of row 1 alone are repeated, areas reaching into row 2
    // grow by a row; then row 4 deleted, shrinking the areas through it.
    // A sheet holding a member that cannot follow the edit yet refuses it, changing nothing; the
    // file is then saved as read.
    xls.Set_ActiveSheet(1);
    const int32_t lastCol = TVevConsts::Get_Max_Columns() + 1;
    try {
      xls.InsertAndCopyRange(TXlsCellRange(1, 1, 1, lastCol), 2, 1, 1, TVevInsertMode::InsertWholeRows);
      xls.DeleteRange(TXlsCellRange(4, 1, 4, lastCol), TVevInsertMode::InsertWholeRows);
      ++editedFiles;
      EXPECT_NE(Held(xls), read);
    } catch (const ESarvexException& e) {
      EXPECT_EQ(std::string(e.what()).find("merged"), std::string::npos) << e.what();
      EXPECT_EQ(Held(xls), read);
    }
    const TAreas edited = Held(xls);
    for (const char* ext : {".xls", ".xlsx"}) {
      const std::string saved = (dir.Path / ("edited" + std::to_string(editedFiles) + "-" + std::to_string(++saves) + ext)).string();
      try {
        xls.Save(Utf8ToUtf16(saved));
      } catch (const ESarvexException& e) {
        // Refused for a member the format's writer cannot write yet (not the merged cells).
        EXPECT_EQ(std::string(e.what()).find("merged"), std::string::npos) << e.what();
        continue;
      }
      ++checkedSaves;
      const TReadBack back = Read(dir, saved);
      ASSERT_TRUE(back.Readable) << saved;
      EXPECT_EQ(back.Areas, edited) << ext;
      // And the library reads its own save back the same.
      TXlsFile again;
      Prepare(again);
      again.Open(Utf8ToUtf16(saved));
      EXPECT_EQ(Held(again), edited) << ext;
    }
  }
  EXPECT_GE(editedFiles, 3);
  EXPECT_GE(checkedSaves, 6);
}

TEST(MergedCellsInteropTest, UnmergingARangeAndWalkingTheMergedRanges) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.MergeCells(1, 1, 2, 2);
  xls.MergeCells(4, 1, 6, 3); // sticks out of rows 1-5
  xls.MergeCells(8, 8, 8, 9);
  std::vector<TXlsCellRange> seen;
  TMergedCellPosition position;
  for (TXlsCellRange r = xls.CellMergedNext(position); !r.IsNull(); r = xls.CellMergedNext(position))
    seen.push_back(r);
  EXPECT_EQ(seen, (std::vector<TXlsCellRange>{TXlsCellRange(1, 1, 2, 2), TXlsCellRange(4, 1, 6, 3),
                                              TXlsCellRange(8, 8, 8, 9)}));
  // Corners given bottom-right first; only the areas wholly inside go.
  xls.UnMergeAllCellsInRange(5, 5, 1, 1, true);
  EXPECT_EQ(xls.Get_CellMergedListCount(), 2);
  // The range form removes every area touching the range.
  xls.UnMergeAllCellsInRange(TXlsCellRange(5, 1, 8, 8));
  EXPECT_EQ(xls.Get_CellMergedListCount(), 0);
  EXPECT_ANY_THROW(xls.UnMergeAllCellsInRange(0, 1, 2, 2, false));
}
