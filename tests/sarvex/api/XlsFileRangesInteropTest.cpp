// A workbook built by copying sheets and cells of another workbook, saved as XLS and as XLSX,
// reads back in python3-xlrd and python3-openpyxl with the same cells and formats.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestTempDir.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

using namespace sarvex;
using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace {

// Source: a bold "0.00" amount, a date, a text in a red italic font, a merged heading, a tall row
// and a wide column. The destination copies the sheet whole, then single cells beside it.
void Build(TXlsFile& source, TXlsFile& dest) {
  // Fills both workbooks in memory and saves neither. The order matters: source has to be complete
  // before dest copies from it, and dest's own sheet is written first so that the insertion can
  // push it to second place.
  source.NewFile(1);
  // Each format starts from format 0 and changes only what is under test, so a difference seen by
  // the readers comes from these few lines. AddFormat returns the index that SetCellValue takes as
  // its last argument.
  TVevFormat amount = source.GetFormat(0);
  amount.Format = u"0.00";
  amount.Font.Style = TVevFontStyles::Bold;
  const int32_t amountXF = source.AddFormat(amount);
  TVevFormat date = source.GetFormat(0);
  date.Format = u"yyyy-mm-dd";
  const int32_t dateXF = source.AddFormat(date);
  TVevFormat note = source.GetFormat(0);
  note.Font.Style = TVevFontStyles::Italic;
  note.Font.Color = TExcelColor::FromArgb(0xFF0000);
  const int32_t noteXF = source.AddFormat(note);
  source.SetCellValue(1, 1, TCellValue(std::u16string(u"Statement")), -1);
  source.MergeCells(1, 1, 1, 3);
  source.SetCellValue(2, 1, TCellValue(1234.5), amountXF);
  // Dates are stored as day counts: 45366 days after 1899-12-30 is 2024-03-15. The script turns
  // openpyxl's datetime back into this count so that both readers print 45366.0.
  source.SetCellValue(2, 2, TCellValue(45366.0), dateXF);
  source.SetCellValue(2, 3, TCellValue(std::u16string(u"0042 memo")), noteXF);
  // Heights are in twentieths of a point, so 600 is 30 points. openpyxl reports points, which is
  // why the script multiplies by 20.
  source.SetRowHeight(2, 600);
  source.SetColWidth(3, 6000);

  dest.NewFile(1);
  dest.SetCellValue(1, 1, TCellValue(std::u16string(u"own sheet")), -1);
  dest.InsertAndCopySheets(1, 1, 1, &source);
  // Runs after the insertion, so sheet 1 of dest is already the copy of source's sheet. A2:C2 of
  // source land in E5:G5, clear of the copied rows 1 and 2.
  for (int c = 1; c <= 3; ++c) dest.CopyCell(source, 1, 1, 2, c, 5, c + 4);
}

// Both branches print the same line shapes, so one list of expected lines serves both file kinds.
// xlrd counts from 0 and ends merged ranges one past the last cell, so only the start gets + 1:
// (0, 1, 0, 3) prints as "1 1 1 3". Cell types 0 and 6 are empty and blank cells, skipped as
// openpyxl's None values are.
const char* XlsFileRangesInteropScript = R"PY(
import sys
kind, path = sys.argv[1], sys.argv[2]
if kind == "xls":
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    print("sheets", book.nsheets)
    sheet = book.sheet_by_index(0)
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype in (0, 6):
                continue
            xf = book.xf_list[cell.xf_index]
            font = book.font_list[xf.font_index]  # BIFF8 marks bold by weight only
            print("cell", r + 1, c + 1, repr(cell.value), book.format_map[xf.format_key].format_str,
                  "bold" if font.weight >= 700 else "-", "italic" if font.italic else "-")
    for r1, r2, c1, c2 in sheet.merged_cells:
        print("merged", r1 + 1, c1 + 1, r2, c2)
    print("height", sheet.rowinfo_map[1].height)
    print("width", sheet.colinfo_map[2].width)
    print("second", book.sheet_by_index(1).cell_value(0, 0))
else:
    import openpyxl
    book = openpyxl.load_workbook(path)
    print("sheets", len(book.worksheets))
    sheet = book.worksheets[0]
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None:
                continue
            value = cell.value
            if hasattr(value, "year"):
                value = float((value - __import__("datetime").datetime(1899, 12, 30)).days)
            print("cell", cell.row, cell.column, repr(value), cell.number_format,
                  "bold" if cell.font.b else "-", "italic" if cell.font.i else "-")
    for merged in sheet.merged_cells.ranges:
        print("merged", merged.min_row, merged.min_col, merged.max_row, merged.max_col)
    print("height", int(round(sheet.row_dimensions[2].height * 20)))
    print("second", book.worksheets[1]["A1"].value)
)PY";

} // namespace

TEST(XlsFileRangesInteropTest, CopiedSheetsAndCellsReadBackInXlrdAndOpenpyxl) {
  // Importing both modules in one probe means that lacking either one skips the test instead of
  // failing it.
  if (Shell("/usr/bin/python3 -c 'import xlrd, openpyxl'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-xlrd or python3-openpyxl is not installed";
  morvaine::test::TTempDir dir;
  // The temporary stream closes at the end of this statement, so the script is completely on disk
  // before Python runs it.
  std::ofstream(dir.Path / "check.py") << XlsFileRangesInteropScript;
  TXlsFile source, dest;
  Build(source, dest);
  dest.XlsxWriter = &BuiltInXlsxWriter();
  // The two calls differ only in the extension, and both write the same dest, so any difference
  // between the readers' output comes from the saved format.
  dest.Save(dir.U16("copied.xls"));
  dest.Save(dir.U16("copied.xlsx"));

  // The first four lines come from the whole-sheet copy and the last three from CopyCell, for
  // instance A2 arriving at row 5, column 5 with its bold "0.00".
  const std::string expectedCells[] = {
      "cell 1 1 'Statement' General - -", "cell 2 1 1234.5 0.00 bold -", "cell 2 2 45366.0 yyyy-mm-dd - -",
      "cell 2 3 '0042 memo' General - italic", "cell 5 5 1234.5 0.00 bold -", "cell 5 6 45366.0 yyyy-mm-dd - -",
      "cell 5 7 '0042 memo' General - italic"};
  // The kind is both the script's first argument and the file's extension.
  for (const char* kind : {"xls", "xlsx"}) {
    // Merging stderr into Out puts a Python traceback into the failure message below.
    const TRun run = Shell("/usr/bin/python3 " + (dir.Path / "check.py").string() + " " + kind + " " +
                               (dir.Path / (std::string("copied.") + kind)).string(),
                           TStderr::Merge);
    ASSERT_EQ(run.Status, 0) << run.Out;
    // The newline in the search ties each match to the end of a line, so extra text after the last
    // flag fails. The order of the lines is not checked.
    for (const std::string& line : expectedCells)
      EXPECT_NE(run.Out.find(line + "\n"), std::string::npos) << kind << ": " << line << "\n" << run.Out;
    for (const char* line : {"sheets 2\n", "merged 1 1 1 3\n", "height 600\n", "second own sheet\n"})
      EXPECT_NE(run.Out.find(line), std::string::npos) << kind << ": " << line << "\n" << run.Out;
  }
  // The width is printed by the xlrd branch alone, so it is checked outside the loop, in a further
  // run.
  const TRun xls = Shell("/usr/bin/python3 " + (dir.Path / "check.py").string() + " xls " +
                         (dir.Path / "copied.xls").string());
  EXPECT_NE(xls.Out.find("width 6000\n"), std::string::npos) << xls.Out;
}
