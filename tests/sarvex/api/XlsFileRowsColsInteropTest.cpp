// Row and column settings made through the workbook object, saved as XLS and as XLSX: the
// library reads back what it wrote, and python3-xlrd and python3-openpyxl read the same row
// heights, column widths, hidden flags and row and column styles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestTempDir.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/workbook/ExcelMetrics.h"

using namespace sarvex;
using morvaine::test::Shell;
using morvaine::test::TRun;

namespace {

// "row R height TWIPS hidden H bold B" and "col C width UNITS hidden H bold B" for the rows and
// columns 0..9 a file gives settings of their own (0-based).
const char* Script = R"PY(
import sys
path = sys.argv[1]
if path.endswith(".xls"):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    sheet = book.sheet_by_index(0)
    # BIFF8 marks bold by the weight; the old bold bit is not written.
    bold = lambda xf: int(book.font_list[book.xf_list[xf].font_index].weight >= 700)
    for r, info in sorted(sheet.rowinfo_map.items()):
        if r < 10:
            print("row", r, "height", info.height, "hidden", int(info.hidden), "bold", bold(info.xf_index) if info.has_default_xf_index else 0)
    for c, info in sorted(sheet.colinfo_map.items()):
        if c < 10:
            print("col", c, "width", info.width, "hidden", int(info.hidden), "bold", bold(info.xf_index))
else:
    import openpyxl
    from openpyxl.utils import get_column_letter
    sheet = openpyxl.load_workbook(path).worksheets[0]
    for r in range(1, 11):
        d = sheet.row_dimensions.get(r)
        if d is not None and (d.ht is not None or d.hidden or d.customFormat):
            height = round(d.ht * 20) if d.ht is not None else 255
            print("row", r - 1, "height", height, "hidden", int(bool(d.hidden)), "bold", int(bool(d.customFormat and d.font.b)))
    for key, d in sheet.column_dimensions.items():
        for c in range(d.min or 1, (d.max or d.min or 1) + 1):
            if c <= 10:
                print("col", c - 1, "width", round(d.width * 256), "hidden", int(bool(d.hidden)), "bold", int(bool(d.style_id and d.font.b)))
)PY";

// One row's or column's settings, as read from a file or as held by a workbook. Size is a row
// height in twips or a column width in 1/256 of a character. Hidden and Bold are 0 or 1, the form
// in which the script prints them.
struct TLine {
  int Size = 0;
  int Hidden = 0;
  int Bold = 0;
};
using TLines = std::map<std::string, TLine>;

// Runs the script on a saved file and keys its lines by kind and 0-based index: "row 1 height 255
// hidden 0 bold 1" becomes lines["row 1"] = {255, 0, 1}. A script that fails is reported here, but
// what it printed is still parsed, so the caller must expect missing keys.
TLines Read(const morvaine::test::TTempDir& dir, const std::string& path) {
  const TRun run = Shell("/usr/bin/python3 " + (dir.Path / "rowcol.py").string() + " '" + path + "'");
  EXPECT_EQ(run.Status, 0) << run.Out;
  TLines lines;
  std::istringstream in(run.Out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind, sizeWord, hiddenWord, boldWord;
    int index = 0;
    TLine l;
    // The label words are read only to step over them. A line that lacks a field or has text where
    // a number belongs is dropped whole.
    if (words >> kind >> index >> sizeWord >> l.Size >> hiddenWord >> l.Hidden >> boldWord >> l.Bold)
      lines[kind + " " + std::to_string(index)] = l;
  }
  return lines;
}

// A negative index counts as not bold, and the test for it comes first so that GetFormat is never
// asked for one.
bool IsBold(TXlsFile& xls, int32_t xf) {
  return xf >= 0 && (xls.GetFormat(xf).Font.Style & TVevFontStyles::Bold) != TVevFontStyles::None;
}

// What the library holds for a row or column (1-based).
TLine RowHeld(TXlsFile& xls, int32_t row) {
  // The values follow the field order of TLine: size, hidden, bold.
  return {xls.GetRowHeight(row), xls.GetRowHidden(row) ? 1 : 0, IsBold(xls, xls.GetRowFormat(row)) ? 1 : 0};
}
TLine ColHeld(TXlsFile& xls, int32_t col) {
  return {xls.GetColWidth(col), xls.GetColHidden(col) ? 1 : 0, IsBold(xls, xls.GetColFormat(col)) ? 1 : 0};
}

// The tolerance covers the size alone: with 2, a held width of 1800 accepts 1798 to 1802. The
// flags must match exactly.
void ExpectSame(const TLine& read, const TLine& held, int tolerance, const std::string& what) {
  EXPECT_NEAR(read.Size, held.Size, tolerance) << what;
  EXPECT_EQ(read.Hidden, held.Hidden) << what;
  EXPECT_EQ(read.Bold, held.Bold) << what;
}

} // namespace

TEST(XlsFileRowsColsInteropTest, RowAndColumnSettingsReadBackAlikeFromBothSaves) {
  if (Shell("/usr/bin/python3 -c 'import xlrd, openpyxl'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-xlrd or python3-openpyxl is not installed";
  morvaine::test::TTempDir dir;
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before Python runs it.
  std::ofstream(dir.Path / "rowcol.py") << Script;

  TXlsFile xls;
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.NewFile(1);
  TVevFormat f = xls.GetFormat(0);
  f.Font.Style = TVevFontStyles::Bold;
  const int32_t bold = xls.AddFormat(f);
  // Starts again from format 0, so the wrapping format does not inherit bold.
  f = xls.GetFormat(0);
  f.WrapText = true;
  const int32_t wrap = xls.AddFormat(f);

  xls.SetCellValue(1, 2, TCellValue(u"A description long enough to need a wide column"), -1);
  xls.SetCellValue(2, 1, TCellValue(u"bold row"), -1);
  xls.SetRowFormat(2, bold);
  xls.SetColFormat(3, bold);
  xls.SetRowHidden(4, true);
  xls.SetColHidden(5, true);
  // Set before row 6 is autofitted, since the width of column 6 decides how many lines its wrapped
  // text takes.
  xls.SetColWidth(6, 1800);
  xls.SetCellValue(6, 6, TCellValue(u"wrapped text over several lines"), wrap);
  xls.AutofitCol(2, 2, false, 1.0);
  xls.AutofitRow(6, 6, true, false, 1.0);
  if (TExcelFont::HasGraphics()) {
    EXPECT_GT(xls.GetColWidth(2), xls.GetColWidth(1));
    EXPECT_GT(xls.GetRowHeight(6), 255);
  }

  // Taken after the autofits, so their results are compared too. The keys are 0-based like the
  // script's output, while the calls are 1-based: "row 1" holds row 2.
  const std::map<std::string, TLine> held = {
      {"row 1", RowHeld(xls, 2)}, {"row 3", RowHeld(xls, 4)}, {"row 5", RowHeld(xls, 6)},
      {"col 1", ColHeld(xls, 2)}, {"col 2", ColHeld(xls, 3)}, {"col 4", ColHeld(xls, 5)},
      {"col 5", ColHeld(xls, 6)},
  };
  // The script picks its library by the ending; "rowcol.xlsx" does not end in ".xls", so openpyxl
  // reads it.
  for (const char* extension : {".xls", ".xlsx"}) {
    const std::string path = (dir.Path / (std::string("rowcol") + extension)).string();
    xls.Save(morvaine::runtime::Utf8ToUtf16(path));
    TXlsFile back;
    back.XlsxReader = &BuiltInXlsxReader();
    back.Open(morvaine::runtime::Utf8ToUtf16(path));
    const TLines read = Read(dir, path);
    for (const auto& [key, line] : held) {
      // Both prefixes, "row " and "col ", are four characters long: "col 4" gives 4, then column
      // 5.
      const int32_t index = std::stoi(key.substr(4)) + 1;
      const TLine ours = key[0] == 'r' ? RowHeld(back, index) : ColHeld(back, index);
      ExpectSame(ours, line, 0, std::string("ours ") + extension + " " + key);
      // Must stop the test here, because read.at below would throw on a missing key.
      ASSERT_TRUE(read.count(key)) << extension << " " << key;
      // openpyxl keeps widths in characters, rounded in the file to what they show.
      ExpectSame(read.at(key), line, key[0] == 'c' ? 2 : 0, extension + std::string(" ") + key);
    }
  }
}
