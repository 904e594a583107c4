// Values after Sort and Replace, saved as XLS and XLSX, read the same in python3-xlrd and
// python3-openpyxl: a new workbook with exact expectations, and a corpus workbook whose data rows
// come back as the original's rows (as xlrd reads them), replaced and in the sorted order.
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
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/core/CellComparer.h"
#include "sarvex/core/VevConsts.h"

using namespace sarvex;
using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace {

// Prints every row of the first sheet as reprs of its values (dates as serials, formulas by
// their cached results); with an original file, checks the rows instead (see below).
const char* XlsFileSortReplaceInteropScript = R"PY(
import sys, datetime
kind, path = sys.argv[1], sys.argv[2]

def rows_of(kind, path):
    if kind == "xls":
        import xlrd
        sheet = xlrd.open_workbook(path).sheet_by_index(0)
        return [[None if c.ctype in (0, 6) else c.value for c in sheet.row(r)] for r in range(sheet.nrows)]
    import openpyxl
    sheet = openpyxl.load_workbook(path, data_only=True).worksheets[0]
    out = []
    for row in sheet.iter_rows():
        values = []
        for cell in row:
            v = cell.value
            if isinstance(v, datetime.datetime):
                v = (v - datetime.datetime(1899, 12, 30)).total_seconds() / 86400.0
            elif isinstance(v, bool) or isinstance(v, int):
                v = float(v) if not isinstance(v, bool) else v
            if v == "":
                v = None
            values.append(v)
        out.append(values)
    return out

def trimmed(row):
    row = list(row)
    while row and row[-1] is None:
        row.pop()
    return tuple(row)

rows = [trimmed(r) for r in rows_of(kind, path)]
if len(sys.argv) == 3:
    for r in rows:
        print("row", repr(r))
    sys.exit(0)

# Corpus check: header kept, data rows are the original's (with the replacement) as a multiset,
# and the first column descends: texts before numbers, empty cells last.
original = [trimmed(r) for r in rows_of("xls", sys.argv[3])]
old, new = sys.argv[4], sys.argv[5]
original = [tuple(new if v == old else v for v in r) for r in original]
while rows and not rows[-1]:
    rows.pop()
while original and not original[-1]:
    original.pop()
print("header", "same" if rows[:1] == original[:1] else "differs %r %r" % (rows[:1], original[:1]))
key = lambda r: repr(r)
same = sorted(rows[1:], key=key) == sorted(original[1:], key=key)
print("rows", "same" if same else "differ\n%r\n%r" % (rows[1:], original[1:]))
def rank(r):
    v = r[0] if r else None
    return 2 if v is None else 0 if isinstance(v, str) else 1
firsts = [r for r in rows[1:]]
ok = all(rank(a) <= rank(b) for a, b in zip(firsts, firsts[1:]))
nums = [r[0] for r in firsts if r and isinstance(r[0], float)]
ok = ok and nums == sorted(nums, reverse=True)
print("order", "descending" if ok else "wrong %r" % [r[:1] for r in firsts])
)PY";

// Imports both readers in one child process, so the status is nonzero when the interpreter or
// either module is absent, and the tests skip instead of failing.
bool HavePython() { return Shell("/usr/bin/python3 -c 'import xlrd, openpyxl'").Status == 0; }

// Needs check.py already written to dir, and puts args on the command line as they stand,
// separated by spaces. With stderr merged, a Python traceback shows up in the failure message. The
// status is an EXPECT because the ASSERT macros of gtest cannot be used in a function that returns
// a value.
std::string RunCheck(const morvaine::test::TTempDir& dir, const std::string& args) {
  const TRun run = Shell("/usr/bin/python3 " + (dir.Path / "check.py").string() + " " + args, TStderr::Merge);
  EXPECT_EQ(run.Status, 0) << run.Out;
  return run.Out;
}

// Saves as sorted.xls and sorted.xlsx in the directory.
void SaveBoth(TXlsFile& xls, const morvaine::test::TTempDir& dir) {
  // The writer is attached before the XLSX save; the two saves differ only in the extension of the
  // name.
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.Save(dir.U16("sorted.xls"));
  xls.Save(dir.U16("sorted.xlsx"));
}

} // namespace

TEST(XlsFileSortReplaceInteropTest, NewWorkbookAfterSortAndReplace) {
  if (!HavePython()) MORVAINE_SKIP_MISSING() << "python3-xlrd or python3-openpyxl is not installed";
  morvaine::test::TTempDir dir;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python runs it.
  std::ofstream(dir.Path / "check.py") << XlsFileSortReplaceInteropScript;
  TXlsFile xls;
  xls.NewFile(1);
  const char16_t* names[] = {u"rent old", u"food", u"old car", u"gift"};
  const double amounts[] = {700, 80, 700, 25};
  for (int r = 1; r <= 4; ++r) {
    xls.SetCellValue(r, 1, TCellValue(std::u16string(names[r - 1])), -1);
    xls.SetCellValue(r, 2, TCellValue(amounts[r - 1]), -1);
    const std::u16string row = morvaine::runtime::Utf8ToUtf16(std::to_string(r));
    // The formula carries its result, 1400 for =B1*2 in row 1, because both readers report stored
    // results and do not calculate.
    xls.SetCellValue(r, 3, TCellValue(TFormula::Create(u"=B" + row + u"*2", TSingleFormulaValue(amounts[r - 1] * 2))),
                     -1);
  }
  // Amount descending, the two 700s in their old order; then "old" becomes "new" inside texts.
  const int32_t key[] = {2};
  const TSortOrder desc = TSortOrder::Descending;
  // Column 2 holds 700, 80, 700, 25, so the rows end up in the old order 1, 3, 2, 4. The third
  // column moves along, which the doubled amounts in the expected rows confirm.
  xls.Sort(TXlsCellRange(1, 1, 4, 3), true, key, std::span(&desc, 1), nullptr, TSortFormulaMode::AdjustOtherSheets);
  // The two hits are "rent old" and "old car". The last argument is false here, so a match may be
  // part of a longer text; the corpus test passes true to match whole values.
  EXPECT_EQ(xls.Replace(TCellValue(std::u16string(u"old")), TCellValue(std::u16string(u"new")), TXlsCellRange::Null(),
                        false, false, false),
            2);
  SaveBoth(xls, dir);
  // These are Python reprs of tuples. The script turns the integers of openpyxl into floats, so
  // 700 prints as 700.0 from both files and one expectation serves both.
  const std::string expected = "row ('rent new', 700.0, 1400.0)\n"
                               "row ('new car', 700.0, 1400.0)\n"
                               "row ('food', 80.0, 160.0)\n"
                               "row ('gift', 25.0, 50.0)\n";
  // The kind is both the script's reader choice and the file's extension. With just these two
  // arguments the script prints the rows instead of comparing them with an original.
  for (const char* kind : {"xls", "xlsx"})
    EXPECT_EQ(RunCheck(dir, std::string(kind) + " " + (dir.Path / (std::string("sorted.") + kind)).string()), expected)
        << kind;
}

// Sorts and replaces in a real workbook, then lets the script compare each save with the untouched
// sample. No cell values are written down here: the script applies the same replacement to the
// original's rows and compares the data rows regardless of order, then checks the order
// separately.
TEST(XlsFileSortReplaceInteropTest, CorpusSheetAfterSortAndReplace) {
  if (!HavePython()) MORVAINE_SKIP_MISSING() << "python3-xlrd or python3-openpyxl is not installed";
  const std::filesystem::path sample =
      std::filesystem::path(morvaine::test::CorpusDir()) / "xls" / "edr-Test_OpenOffice.xls";
  if (!std::filesystem::exists(sample)) MORVAINE_SKIP_MISSING() << "corpus sample missing";
  morvaine::test::TTempDir dir;
  std::ofstream(dir.Path / "check.py") << XlsFileSortReplaceInteropScript;
  TXlsFile xls;
  xls.Drawings = &BuiltInDrawings(); // the sample's drawing objects follow the moved rows
  xls.Open(morvaine::runtime::Utf8ToUtf16(sample.string()));
  // Sheets count from 1 here; this is the sheet the script reads as index 0.
  xls.Set_ActiveSheet(1);
  // The data rows under the header, whole columns, by the first column descending.
  const int32_t key[] = {1};
  const TSortOrder desc = TSortOrder::Descending;
  // Starting at row 2 keeps the header out of the sort, which the script's header check relies on.
  xls.Sort(TXlsCellRange(2, 1, TVevConsts::Get_Max_Rows() + 1, xls.Get_ColCount()), true, key, std::span(&desc, 1),
           nullptr, TSortFormulaMode::AdjustOtherSheets);
  // Requiring at least one replacement keeps the row comparison from passing on a workbook where
  // nothing was replaced. Whole values are matched, as in the script, which swaps a value only
  // when it equals "b". Replacing after the sort does not upset the order check, since that ranks
  // texts as one group and compares only numbers by value.
  EXPECT_GT(xls.Replace(TCellValue(std::u16string(u"b")), TCellValue(std::u16string(u"bee")), TXlsCellRange::Null(),
                        false, false, true),
            0);
  SaveBoth(xls, dir);
  for (const char* kind : {"xls", "xlsx"}) {
    // The three extra arguments, the sample, the old text and the new text, switch the script to
    // its comparing mode.
    const std::string out = RunCheck(dir, std::string(kind) + " " + (dir.Path / (std::string("sorted.") + kind)).string() +
                                         " " + sample.string() + " b bee");
    // The script exits with 0 even when a comparison fails, so the verdict has to be read from its
    // output. Looking for each line separately shows which of the three checks failed.
    for (const char* line : {"header same\n", "rows same\n", "order descending\n"})
      EXPECT_NE(out.find(line), std::string::npos) << kind << ": " << line << "\n" << out;
  }
}
