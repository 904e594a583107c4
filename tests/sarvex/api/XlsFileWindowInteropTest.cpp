// Frozen panes, a split, the selection and the protection set through the workbook object, saved
// as XLS (read by python3-xlrd) and as XLSX (read by python3-openpyxl): the readers see them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestTempDir.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/Protection.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

using namespace sarvex;
using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace {

// Python checker run once per saved file, printing what an independent reader finds as plain lines
// that the test compares whole. The suffix picks the reader: "window.xlsx" does not end in ".xls",
// so it falls through to openpyxl, while the xlrd branch exits before openpyxl is imported.
// Changing a print format here means changing the expected strings too.
const char* Script = R"PY(
import sys
path = sys.argv[1]
if path.endswith(".xls"):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    for s in book.sheets():
        print("%s frozen=%d rows=%d cols=%d" % (s.name, s.panes_are_frozen, s.horz_split_pos, s.vert_split_pos))
    sys.exit(0)
import openpyxl
book = openpyxl.load_workbook(path)
for ws in book.worksheets:
    pane = ws.sheet_view.pane
    print("%s pane=%s x=%s y=%s" % (ws.title, pane.state if pane else None, pane.xSplit if pane else None,
                                    pane.ySplit if pane else None))
    print("%s selection=%s" % (ws.title, [(s.pane, str(s.sqref)) for s in ws.sheet_view.selection]))
    p = ws.protection
    print("%s protected=%d objects=%d insertRows=%d hash=%s" % (ws.title, p.sheet, p.objects, p.insertRows, p.password))
print("structure=%d" % book.security.lockStructure)
)PY";

// Needs check.py already written into dir. Stderr is merged into the output, so a Python traceback
// shows up in the failure message. A failed run is recorded without stopping, and the caller still
// gets the text to compare.
std::string Read(const morvaine::test::TTempDir& dir, const std::filesystem::path& file) {
  const TRun run = Shell("/usr/bin/python3 " + (dir.Path / "check.py").string() + " '" + file.string() + "'",
                         TStderr::Merge);
  EXPECT_EQ(run.Status, 0) << run.Out;
  return run.Out;
}

} // namespace

TEST(XlsFileWindowInteropTest, ReadersSeePanesSelectionAndProtection) {
  // One command imports both modules, so lacking either one gives a nonzero status.
  if (Shell("/usr/bin/python3 -c 'import xlrd, openpyxl'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-xlrd or python3-openpyxl is not installed";
  morvaine::test::TTempDir dir;
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before Python opens it.
  std::ofstream(dir.Path / "check.py") << Script;

  TXlsFile xls;
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.NewFile(2);
  // The address is the first unfrozen cell: row 3, column 2 leaves 2 rows and 1 column frozen.
  xls.FreezePanes(TCellAddress(3, 2));
  // Top, left, bottom, right: rows 5 to 6 and columns 4 to 5, which openpyxl prints as D5:E6.
  // Selecting after the freeze puts it in the bottomRight pane.
  const TXlsCellRange selected[] = {TXlsCellRange(5, 4, 6, 5)};
  xls.SelectCells(selected);
  TSheetProtectionOptions options;
  options.Contents = true;
  options.Objects = true;
  options.InsertRows = true;
  xls.SetSheetProtection(u"walk", options);
  TWorkbookProtectionOptions book;
  book.Structure = true;
  // The empty password still leaves the structure locked, hence structure=1 below.
  xls.SetWorkbookProtection(u"", book);
  xls.Set_ActiveSheet(2);
  // Applies to the active sheet, so Sheet1 keeps its frozen panes. The column position comes
  // first.
  xls.SplitWindow(2400, 900);
  xls.Set_ActiveSheet(1);
  const std::filesystem::path xlsPath = dir.Path / "window.xls", xlsxPath = dir.Path / "window.xlsx";
  xls.Save(xlsPath.u16string(), TFileFormats::Xls, u'\t');
  xls.Save(xlsxPath.u16string(), TFileFormats::Xlsx, u'\t');

  // For the split Sheet2 the same two fields hold positions instead of counts: rows=900 is y and
  // cols=2400 is x.
  EXPECT_EQ(Read(dir, xlsPath), "Sheet1 frozen=1 rows=2 cols=1\nSheet2 frozen=0 rows=900 cols=2400\n");
  // In XLSX a frozen pane counts rows and columns; a protection flag set in XML locks the action
  // (inserting rows stays allowed); CAF5 is the legacy hash of "walk".
  EXPECT_EQ(Read(dir, xlsxPath),
            "Sheet1 pane=frozen x=1.0 y=2.0\n"
            "Sheet1 selection=[('bottomRight', 'D5:E6')]\n"
            "Sheet1 protected=1 objects=1 insertRows=0 hash=CAF5\n"
            "Sheet2 pane=split x=2400.0 y=900.0\n"
            "Sheet2 selection=[(None, 'A1')]\n"
            "Sheet2 protected=0 objects=0 insertRows=1 hash=None\n"
            "structure=1\n");
}
