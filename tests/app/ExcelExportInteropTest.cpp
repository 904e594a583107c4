// The "XLS Excel" target read back by independent software: python3-xlrd finds the same rows as
// the "Regular CSV" target writes, with texts as texts, amounts as numbers and dates as date
// cells; python3-olefile lists the container's streams; LibreOffice converts the workbook to CSV
// with the same rows.
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "app/StatementFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace morvaine::test;
namespace fs = std::filesystem;

namespace {

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// argv: the workbook, the CSV of the same statement, the strftime form of the output date
// format, and optionally LibreOffice's CSV copy of the workbook. Prints the transaction count.
constexpr const char* CheckScript = R"PY(
import csv, datetime, sys
import xlrd, olefile
xls_path, csv_path, date_fmt = sys.argv[1:4]
# Windows-1252, or UTF-8 after a byte-order mark when that code page cannot hold the text.
utf8 = open(csv_path, 'rb').read(3) == b'\xef\xbb\xbf'
rows = list(csv.reader(open(csv_path, encoding='utf-8-sig' if utf8 else 'cp1252', newline='')))
NUMBERS = {'Row #', 'Amount', 'Deposit', 'Withdrawal', 'Price', 'Quantity of Shares', 'Commission', 'Balance'}
DATES = {'Date', 'Initiated', 'Settle Date', 'Trade Date'}

book = xlrd.open_workbook(xls_path, formatting_info=True)
assert book.nsheets == 1 and book.sheet_names() == ['Sheet1'], book.sheet_names()
sheet = book.sheet_by_index(0)
header = [sheet.cell_value(0, c) for c in range(sheet.ncols)]
assert len(header) == 26 and header == rows[0], (header, rows[0])
assert all(sheet.cell_type(0, c) == xlrd.XL_CELL_TEXT for c in range(26))
assert sheet.nrows == len(rows), (sheet.nrows, len(rows))
for r in range(1, sheet.nrows):
    for c, name in enumerate(header):
        want = rows[r][c]
        kind = sheet.cell_type(r, c) if c < sheet.row_len(r) else xlrd.XL_CELL_EMPTY
        value = sheet.cell_value(r, c) if c < sheet.row_len(r) else ''
        where = (r, name, want, kind, value)
        if want == '':
            assert kind in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK), where
        elif name in DATES:
            assert kind == xlrd.XL_CELL_DATE, where
            day = datetime.datetime(*xlrd.xldate_as_tuple(value, book.datemode))
            assert day.strftime(date_fmt) == want and day.time() == datetime.time(0), where
        elif name in NUMBERS:
            assert kind == xlrd.XL_CELL_NUMBER and value == float(want.replace(',', '')), where
        else:
            # Both keep every character.
            assert kind == xlrd.XL_CELL_TEXT and value == want, where

ole = olefile.OleFileIO(xls_path)
streams = ['/'.join(s) for s in ole.listdir()]
for s in ('Workbook', '\x05SummaryInformation', '\x05DocumentSummaryInformation'):
    assert s in streams, streams
ole.close()

if len(sys.argv) > 4:
    lo = list(csv.reader(open(sys.argv[4], encoding='utf-8', newline='')))
    assert len(lo) == len(rows), (len(lo), len(rows))
    for r, (got, want) in enumerate(zip(lo, rows)):
        got = got + [''] * (26 - len(got))
        for c, name in enumerate(header):
            if r > 0 and name in NUMBERS and want[c] != '':
                assert float(got[c]) == float(want[c].replace(',', '')), (r, name, got[c], want[c])
            else:
                assert got[c] == want[c], (r, name, got[c], want[c])
print(len(rows) - 1)
)PY";

struct TConverted {
  fs::path Xls, Csv;
};

class ExcelExportInterop : public ::testing::Test {
protected:
  void SetUp() override {
    if (Shell("/usr/bin/python3 -c 'import xlrd, olefile'").Status != 0)
      MORVAINE_SKIP_MISSING() << "python3-xlrd or python3-olefile is not installed";
  }

  // Converts the statement to "Regular CSV" and to "XLS Excel" with the same output date format.
  TConverted Convert(const fs::path& input, const std::string& dates, const std::string& name) {
    const std::string tool = morvaine::test::ToolsDir() + "/statement-convert --dates '" + dates + "' ";
    TConverted r{dir.Path / (name + ".xls"), dir.Path / (name + ".CSV")};
    const TRun csv = Shell(tool + "--target 'Regular CSV' --out " + Quoted(r.Csv) + " " + Quoted(input), TStderr::Merge);
    EXPECT_EQ(csv.Status, 0) << csv.Out;
    const TRun xls = Shell(tool + "--target 'XLS Excel' --out " + Quoted(r.Xls) + " " + Quoted(input), TStderr::Merge);
    EXPECT_EQ(xls.Status, 0) << xls.Out;
    return r;
  }

  // The checker's output: the transaction count, or the failed assertion.
  TRun Check(const TConverted& c, const std::string& strftime, const fs::path& libreOfficeCsv = {}) {
    if (!fs::exists(dir.Path / "check.py")) dir.Write("check.py", CheckScript);
    std::string cmd = "/usr/bin/python3 " + Quoted(dir.Path / "check.py") + " " + Quoted(c.Xls) + " " + Quoted(c.Csv) +
                      " '" + strftime + "'";
    if (!libreOfficeCsv.empty()) cmd += " " + Quoted(libreOfficeCsv);
    return Shell(cmd, TStderr::Merge);
  }

  TTempDir dir;
};

} // namespace

TEST_F(ExcelExportInterop, CorpusStatementsReadTheSameInXlrdAsTheCsvTarget) {
  const fs::path corpus = morvaine::test::CorpusDir();
  if (!fs::is_directory(corpus)) MORVAINE_SKIP_MISSING() << "the sample corpus is missing: " << corpus;
  struct Case {
    const char* file;
    const char* dates;
    const char* strftime;
  };
  // Bank, credit-card and investment statements, OFX 1 and 2, and QIF with splits and
  // investments; each with one of the window's output date formats.
  const Case cases[] = {
      {"ofx/ofxparse-checking.ofx", "YYYY-MM-DD", "%Y-%m-%d"},
      {"ofx/ofxtools-stmtrs.ofx", "MM/DD/YYYY", "%m/%d/%Y"},
      {"ofx/ofxparse-fidelity.ofx", "DD/MM/YYYY", "%d/%m/%Y"},
      {"ofx/ofxgo-inv_v202.ofx", "YYYY/MM/DD", "%Y/%m/%d"},
      {"ofx/ofxparse-anzcc.ofx", "YYYY-MM-DD", "%Y-%m-%d"},
      {"qif/csv2ofx-default_w_splits.qif", "MM/DD/YYYY", "%m/%d/%Y"},
      {"qif/csv2ofx-investment_example.qif", "YYYY-MM-DD", "%Y-%m-%d"},
      {"qif/gnucash-abc-all.qif", "DD/MM/YYYY", "%d/%m/%Y"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path input = corpus / c.file;
    if (!fs::exists(input)) MORVAINE_SKIP_MISSING() << "missing corpus file " << input;
    const TConverted converted = Convert(input, c.dates, "out" + std::to_string(index++));
    const TRun check = Check(converted, c.strftime);
    EXPECT_EQ(check.Status, 0) << check.Out;
    EXPECT_GT(std::atoi(check.Out.c_str()), 0) << check.Out;
  }
}

TEST_F(ExcelExportInterop, TextsThatLookLikeNumbersOrFormulasComeBackUnchanged) {
  // A leading-zero account number, 20-digit references and payees that start with "=".
  std::string ofx = OfxStatement(3, "000123456", "=SUM(A1:A9)+");
  for (size_t at = 0; (at = ofx.find("<FITID>F", at)) != std::string::npos;) ofx.replace(at + 7, 1, "1234567890123456789");
  dir.Write("tricky.ofx", ofx);
  const TConverted converted = Convert(dir.Path / "tricky.ofx", "MM/DD/YYYY", "tricky");
  const TRun check = Check(converted, "%m/%d/%Y");
  ASSERT_EQ(check.Status, 0) << check.Out;
  EXPECT_EQ(check.Out, "3\n");
  const TRun texts = Shell("/usr/bin/python3 -c \"import xlrd; s = xlrd.open_workbook('" + converted.Xls.string() +
                               "').sheet_by_index(0); print(s.cell_value(1, 20), s.cell_value(1, 18), s.cell_value(2, 5))\"",
                           TStderr::Merge);
  EXPECT_EQ(texts.Out, "000123456 12345678901234567890 =SUM(A1:A9)+1\n");

  if (Shell("command -v soffice").Status != 0) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  // UTF-8 CSV, every cell as shown, so the dates come out in the output date format.
  const fs::path lo = dir.Path / "lo";
  const TRun run = Shell("cd " + Quoted(dir.Path) + " && soffice --headless -env:UserInstallation=file://" +
                             (dir.Path / "profile").string() +
                             " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true' --outdir " +
                             Quoted(lo) + " " + Quoted(converted.Xls),
                         TStderr::Merge);
  ASSERT_EQ(run.Status, 0) << run.Out;
  const TRun again = Check(converted, "%m/%d/%Y", lo / "tricky.csv");
  EXPECT_EQ(again.Status, 0) << again.Out << run.Out;
}

// Payees with emoji, 600 to a statement such as "Café 12 😀🍕", one statement for each number of
// emoji from 0 to 15: wherever the shared strings continue into another record, no record ends
// between the two halves of an emoji, so xlrd (which decodes each record's characters on their
// own) reads every payee.
TEST_F(ExcelExportInterop, EmojiPayeesOfEveryLengthReadInXlrd) {
  const std::string statement = OfxStatement(600, "1234", "Caf\xC3\xA9 ");
  for (size_t emoji = 0; emoji < 16; ++emoji) {
    SCOPED_TRACE(std::to_string(emoji) + " emoji");
    std::string ofx = statement;
    for (size_t at = 0; (at = ofx.find("\n<MEMO>", at)) != std::string::npos; at += 7) {
      std::string tail = emoji > 0 ? " " : "";
      for (size_t k = 0; k < emoji; ++k) tail += k % 2 == 0 ? "\xF0\x9F\x98\x80" : "\xF0\x9F\x8D\x95";
      ofx.insert(at, tail);
      at += tail.size();
    }
    const std::string name = "emoji" + std::to_string(emoji);
    dir.Write(name + ".ofx", ofx);
    const TConverted converted = Convert(dir.Path / (name + ".ofx"), "YYYY-MM-DD", name);
    const TRun check = Check(converted, "%Y-%m-%d");
    EXPECT_EQ(check.Status, 0) << check.Out;
    EXPECT_EQ(check.Out, "600\n");
  }
}

TEST_F(ExcelExportInterop, LibreOfficeConvertsACorpusWorkbookToTheSameRows) {
  const fs::path input = fs::path(morvaine::test::CorpusDir()) / "qif/csv2ofx-default_w_splits.qif";
  if (!fs::exists(input)) MORVAINE_SKIP_MISSING() << "missing corpus file " << input;
  if (Shell("command -v soffice").Status != 0) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  const TConverted converted = Convert(input, "YYYY-MM-DD", "splits");
  const fs::path lo = dir.Path / "lo";
  const TRun run = Shell("cd " + Quoted(dir.Path) + " && soffice --headless -env:UserInstallation=file://" +
                             (dir.Path / "profile").string() +
                             " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true' --outdir " +
                             Quoted(lo) + " " + Quoted(converted.Xls),
                         TStderr::Merge);
  ASSERT_EQ(run.Status, 0) << run.Out;
  const TRun check = Check(converted, "%Y-%m-%d", lo / "splits.csv");
  EXPECT_EQ(check.Status, 0) << check.Out << run.Out;
}
