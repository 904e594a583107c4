// The "XLSX Excel" target end to end: statement-convert writes workbooks from the sample
// statements that openpyxl reads with the same rows, texts, amounts and days as the CSV target
// gives, that unzip tests clean and that LibreOffice converts to the same rows.
#include "LibreOffice.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace {

// Single quotes keep spaces and the shell's special characters literal. The path itself must hold
// no single quote, as that would end the quoting.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Both targets run with the same date format, so their outputs can be compared day by day.
// Standard error is merged into Out, which lets a failed check print the converter's own message.
TRun Convert(const std::string& target, const fs::path& in, const fs::path& out) {
  return Shell(morvaine::test::ToolsDir() + "/statement-convert --target '" + target +
                   "' --dates YYYY-MM-DD --out " + Quote(out) + " " + Quote(in),
               TStderr::Merge);
}

// With a LibreOffice conversion, that file is compared with the CSV target's instead.
TRun Check(const fs::path& xlsx, const fs::path& csv, const fs::path& libreOfficeCsv = {}) {
  // The script's exit status is the verdict, 0 for a match. The third argument is left out
  // altogether when no LibreOffice file is given, since an empty quoted one would still count as
  // an argument.
  return Shell("/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/app/scripts/xlsx_export_check.py " + Quote(xlsx) + " " +
                   Quote(csv) + (libreOfficeCsv.empty() ? "" : " " + Quote(libreOfficeCsv)),
               TStderr::Merge);
}

// Gives each test a folder of its own for every file it makes, including the LibreOffice profile,
// so one recursive removal cleans up after it.
class XlsxExportInteropTest : public ::testing::Test {
protected:
  fs::path dir;
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "xlsxexport.XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the string itself, so tmpl must be writable and holds the
    // real folder name only after the call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  // Importing the module is the test: Python exits with a nonzero status when it is not installed.
  bool HaveOpenpyxl() { return Shell("/usr/bin/python3 -c 'import openpyxl'").Status == 0; }
};

} // namespace

TEST_F(XlsxExportInteropTest, SampleStatementsReadBackAsTheCsvTargetWritesThem) {
  const fs::path corpus(morvaine::test::CorpusDir());
  if (!fs::exists(corpus / "ofx")) MORVAINE_SKIP_MISSING() << "no sample statements";
  if (!HaveOpenpyxl()) MORVAINE_SKIP_MISSING() << "python3-openpyxl missing";
  // With -v and no archive, unzip only prints its version, so a nonzero status means it cannot be
  // run.
  if (Shell("unzip -v").Status != 0) MORVAINE_SKIP_MISSING() << "unzip missing";
  std::vector<fs::path> inputs;
  for (const char* folder : {"ofx", "qif"})
    for (const auto& e : fs::directory_iterator(corpus / folder)) inputs.push_back(e.path());
  // Directory iteration has no defined order; sorting makes each run handle the statements in the
  // same sequence.
  std::sort(inputs.begin(), inputs.end());
  // Each statement's pair of files is named after it; one openpyxl run checks them all.
  std::ofstream pairs(dir / "pairs.txt");
  int checked = 0;
  for (const fs::path& in : inputs) {
    SCOPED_TRACE(in.filename().string());
    // The folder and the full file name both go into the new name, so ofx/a.ofx and qif/a.qif
    // become ofx-a.ofx and qif-a.qif and do not overwrite each other's output.
    const std::string name = in.parent_path().filename().string() + "-" + in.filename().string();
    const fs::path csv = dir / (name + ".csv"), xlsx = dir / (name + ".xlsx");
    // A statement the converter refuses is refused by both targets alike.
    const TRun csvRun = Convert("Regular CSV", in, csv);
    const TRun xlsxRun = Convert("XLSX Excel", in, xlsx);
    // Only the success of the two runs is compared, not their exit codes. A statement refused by
    // one target alone stops the test, with both outputs printed.
    ASSERT_EQ(csvRun.Status == 0, xlsxRun.Status == 0) << csvRun.Out << xlsxRun.Out;
    if (csvRun.Status != 0) continue;
    // unzip -t unpacks each entry and compares its checksum without writing files, which finds a
    // damaged archive apart from what openpyxl makes of it.
    const TRun zip = Shell("unzip -t " + Quote(xlsx), TStderr::Merge);
    EXPECT_EQ(zip.Status, 0) << zip.Out;
    // One pair to a line, workbook first, separated by a tab.
    pairs << xlsx.string() << '\t' << csv.string() << '\n';
    ++checked;
  }
  // The script reads this file from another process, so buffered lines must be flushed before it
  // starts.
  pairs.close();
  // Refused statements are skipped above, so this floor keeps a converter that refuses nearly
  // everything from passing.
  EXPECT_GT(checked, 60);
  const TRun check = Shell("/usr/bin/python3 " + morvaine::test::SourceDir() +
                               "/tests/app/scripts/xlsx_export_check.py --pairs " + Quote(dir / "pairs.txt"),
                           TStderr::Merge);
  EXPECT_EQ(check.Status, 0) << check.Out;
}

TEST_F(XlsxExportInteropTest, LibreOfficeConvertsTheWorkbookToTheSameRows) {
  const fs::path corpus(morvaine::test::CorpusDir());
  if (!fs::exists(corpus / "ofx")) MORVAINE_SKIP_MISSING() << "no sample statements";
  if (!morvaine::test::HaveLibreOffice()) MORVAINE_SKIP_MISSING() << "LibreOffice missing";
  // Each statement's workbook and CSV file get a name of their own, so that one LibreOffice run
  // converts all the workbooks.
  std::vector<std::pair<fs::path, fs::path>> converted;  // workbook, our CSV file
  for (const char* name : {"ofx/jgnash-Sample.ofx", "ofx/csv2ofx-default.ofx", "qif/gnucash-abc-all.qif",
                           "qif/csv2ofx-investment_example.qif"}) {
    SCOPED_TRACE(name);
    const fs::path in = corpus / name;
    if (!fs::exists(in)) continue;
    // The number is the count of pairs so far, so samples that are absent leave no gap: book0,
    // book1 and so on.
    const std::string book = "book" + std::to_string(converted.size());
    // LibreOffice names its output after the workbook, so book0.xlsx becomes book0.csv in the same
    // folder. The "-ours" suffix keeps our CSV file from being overwritten by it, which would
    // leave the comparison with nothing of ours.
    const fs::path csv = dir / (book + "-ours.csv"), xlsx = dir / (book + ".xlsx");
    ASSERT_EQ(Convert("Regular CSV", in, csv).Status, 0);
    ASSERT_EQ(Convert("XLSX Excel", in, xlsx).Status, 0);
    converted.emplace_back(xlsx, csv);
  }
  std::vector<fs::path> books;
  for (const auto& c : converted) books.push_back(c.first);
  // The filter options ask for a comma (44) as separator, a double quote (34) around texts and
  // UTF-8 (76).
  const TRun lo = morvaine::test::ConvertWithLibreOffice(books, "csv:Text - txt - csv (StarCalc):44,34,76", dir,
                                                         dir / "lo-profile");
  // The comparisons need the converted files, so a failed conversion ends the test here.
  ASSERT_EQ(lo.Status, 0) << lo.Out;
  int compared = 0;
  for (const auto& [xlsx, csv] : converted) {
    SCOPED_TRACE(xlsx.filename().string());
    // replace_extension changes the path it is called on, so it works on a copy; book0.xlsx gives
    // book0.csv, the file LibreOffice wrote.
    const TRun same = Check(xlsx, csv, fs::path(xlsx).replace_extension(".csv"));
    EXPECT_EQ(same.Status, 0) << same.Out;
    ++compared;
  }
  // Absent samples are skipped, so one of the four may be missing, but no more.
  EXPECT_GE(compared, 3);
}

// Texts a spreadsheet would take for a number, a long number or a formula stay texts.
TEST_F(XlsxExportInteropTest, TextsThatLookLikeNumbersOrFormulasComeBackUnchanged) {
  if (!HaveOpenpyxl()) MORVAINE_SKIP_MISSING() << "python3-openpyxl missing";
  const fs::path in = dir / "tricky.ofx";
  // Each field is one a spreadsheet tends to alter: the account number would lose its leading
  // zeros, the 20-digit id exceeds the precision of a double, the name starts like a formula and
  // the memo spells a boolean.
  std::ofstream(in) << "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\nCHARSET:1252\n"
                       "COMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n"
                       "<OFX><BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS>"
                       "<STMTRS><CURDEF>USD<BANKACCTFROM><BANKID>021000021<ACCTID>000123456<ACCTTYPE>CHECKING"
                       "</BANKACCTFROM><BANKTRANLIST><DTSTART>20240301<DTEND>20240331"
                       "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20240315<TRNAMT>1234.50"
                       "<FITID>12345678901234567890<NAME>=SUM(1,2)<MEMO>TRUE</STMTTRN>"
                       "</BANKTRANLIST><LEDGERBAL><BALAMT>1234.50<DTASOF>20240331</LEDGERBAL>"
                       "</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
  const fs::path csv = dir / "t.csv", xlsx = dir / "t.xlsx";
  ASSERT_EQ(Convert("Regular CSV", in, csv).Status, 0);
  const TRun run = Convert("XLSX Excel", in, xlsx);
  ASSERT_EQ(run.Status, 0) << run.Out;
  const TRun check = Check(xlsx, csv);
  EXPECT_EQ(check.Status, 0) << check.Out;
  // Row 2 is the first below the header, as openpyxl counts rows from 1. repr puts quotes around
  // texts and leaves numbers bare, so the printed line shows the type of a value as well as its
  // content.
  const TRun values = Shell("/usr/bin/python3 -c \"import openpyxl,sys; s=openpyxl.load_workbook(sys.argv[1]).active; "
                            "print('|'.join(repr(c.value) for c in s[2]))\" " +
                                Quote(xlsx),
                            TStderr::Merge);
  ASSERT_EQ(values.Status, 0) << values.Out;
  // The quotes around the account number, the id and TRUE belong to the check: a number or boolean
  // cell would print without them. The amount is sought as 1234.5 because a float drops the final
  // zero of 1234.50.
  for (const char* piece : {"'000123456'", "'12345678901234567890'", "'=SUM(1,2)'", "'TRUE'", "1234.5"})
    EXPECT_NE(values.Out.find(piece), std::string::npos) << piece << "\n" << values.Out;
}
