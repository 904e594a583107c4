/*
 * Checks the export of parsed transactions: the exact bytes of each CSV layout, the choice between
 * the ANSI code page and UTF-8, the clipboard text, and the failure messages. The fixture keeps
 * the transactions and a private folder, while a recording platform stands in for dialogs, message
 * boxes and opening files, so a test queues answers first and reads the recorded calls afterwards.
 * The later tests cover field quoting, the proposed and final file names, the overwrite question
 * and the target list.
 */
#include "app/CSVHelper.h"
#include "RecordingPlatform.h"

#include "runtime/TextFile.h"
#include "runtime/Unicode.h"
#include "MissingRequirement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace morvaine;
namespace fs = std::filesystem;

namespace {

// Adds 13/24 of a day, so each date carries the time 13:00. The expected output shows the date
// alone, which proves that the time part does not leak into a field.
TDate D(int y, int m, int d) {
  TDate r = 0;
  EXPECT_TRUE(runtime::TryEncodeDate(y, m, d, r));
  return r + 13.0 / 24;
}

// A view in a locale whose decimal separator is a comma and date separator a point.
TParsedTransactionView GermanView() {
  // These separators differ from the ones in the expected files. An amount of 1234.5 must still
  // come out as 1234.50 and a date with slashes, so a writer that followed the view's locale would
  // fail the byte comparisons.
  runtime::TFormatSettings fs;
  fs.DecimalSeparator = u',';
  fs.ThousandSeparator = u'.';
  fs.DateSeparator = u'.';
  return TParsedTransactionView(fs);
}

// Reads bytes without any decoding, so byte-order marks and code page bytes can be compared as
// they are.
std::string ReadAll(const fs::path& p) { return runtime::ReadFileBytes(p.string()); }

void WriteAll(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::u16string U(const fs::path& p) { return runtime::Utf8ToUtf16(p.string()); }

// Gives each test a fresh folder, an empty transaction list and a platform with no recorded calls.
class CSVHelperTest : public ::testing::Test {
protected:
  // Declared before the transactions, so it is destroyed after them: they refer to accounts
  // created in it.
  TParsedAccounts accounts{[] { return 1u; }};
  // Keeps the transactions alive, while the list below holds the plain pointers that SaveCSV
  // takes. A transaction has to be added to both.
  std::vector<std::unique_ptr<TParsedTransaction>> owned;
  std::vector<TParsedTransaction*> list;
  TRecordingPlatform platform;
  fs::path dir;

  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the template must be a writable string,
    // and the folder's real name is read from it afterwards.
    std::string tmpl = (fs::temp_directory_path() / "csvhelper.XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  // A deposit whose texts need quoting and a code page, and a dateless withdrawal.
  void AddTwoTransactions() {
    TParsedAccount* a = TParsedAccount::Create(accounts, u"bank.ofx");
    a->AccountName = u"Checking";
    // Eleven digits, the longest run of digits that is written without quotes. The 15-digit
    // reference below falls on the other side of that limit.
    a->AccountID = u"12345678901";
    a->BankID = u"021000021";
    a->AccountRawType = u"CHECKING";
    a->Currency = u"USD";
    auto t = std::make_unique<TParsedTransaction>(a);
    t->SetRow(1);
    t->SetDate(D(2024, 3, 15));
    t->SetAmount(1234.5);
    t->SetPayee(u"Smith, John");
    // Mixes characters outside ASCII that Windows-1252 can hold with quotes that must be doubled.
    t->SetMemo(u"Caf\u00e9 \u20ac5 \u00bb \"hi\"");
    t->SetReference(u"123456789012345");
    t->SetTransType(u"CREDIT");
    // The plain pointer is taken before the move, which leaves t empty and ready for the second
    // transaction.
    list.push_back(t.get());
    owned.push_back(std::move(t));
    t = std::make_unique<TParsedTransaction>(a);
    t->SetRow(2);
    t->SetAmount(-20);
    t->SetPayee(u"Shop");
    // The line feed belongs to the value, so the field must be quoted and the row spans two lines
    // of the file.
    t->SetMemo(u"line1\nline2");
    t->SetTransType(u"DEBIT");
    list.push_back(t.get());
    owned.push_back(std::move(t));
  }

  // Each call replaces the same out.CSV, so the returned bytes belong to the latest target only.
  // The last argument is false, so the file is not opened after saving.
  std::string Write(int target) {
    const fs::path out = dir / "out.CSV";
    EXPECT_TRUE(TCSVHelper::SaveCSV(platform, GermanView(), target, list, U(out), false));
    return ReadAll(out);
  }
};

// There are 26 columns, and "Unique Trans. ID" appears twice, at positions 10 and 19. The
// reference is expected in the second one, so the columns can't be looked up by name alone.
const std::string RegularHeader =
    "Row #,Date,Amount,Deposit,Withdrawal,Name,Memo,Doc #,Currency,Unique Trans. ID,Investment Action,"
    "Security ID,Security Name,Ticker,Price,Quantity of Shares,Commission,DEBIT/CREDIT,Unique Trans. ID,"
    "Bank ID,Account #,Account Type,Balance,Initiated,Settle Date,Trade Date\n";
// The memo in Windows-1252: e-acute E9, euro 80, right guillemet BB.
const std::string Memo1252 = "\"Caf\xE9 \x80" "5 \xBB \"\"hi\"\"\"";

} // namespace

// Compares whole files, so a change in column order, number format, quoting or line ends shows up
// in the layout it touches.
TEST_F(CSVHelperTest, ExactBytesOfEveryLayout) {
  AddTwoTransactions();
  struct Case {
    int target;
    std::string bytes;
  };
  // The same two transactions look different in each layout. The withdrawal of -20 is -20.00 under
  // Amount and 20.00 under Withdrawal in the regular file, but an unsigned 20.00 marked debit in
  // the Mint one. March 15 is 03/15/2024, 3/15/2024 for Mint and 15/03/2024 for POSH. A
  // transaction without a date leaves its date field empty.
  const Case cases[] = {
      {TCSVHelper::RegularCSVIndex,
       RegularHeader +
           "1,03/15/2024,1234.50,1234.50,,\"Smith, John\"," + Memo1252 +
           ",,USD,,,,,,0.000000,0.000000,0.00,CREDIT,\"123456789012345\",021000021,12345678901,CHECKING,0.00,"
           "03/15/2024,,\n"
           "2,,-20.00,,20.00,Shop,\"line1\nline2\",,USD,,,,,,0.000000,0.000000,0.00,DEBIT,,021000021,12345678901,"
           "CHECKING,0.00,,,\n"},
      {TCSVHelper::QBOnlineIndex,
       "Date,Description,Amount\n"
       "03/15/2024," + Memo1252 + ",1234.50\n"
       ",\"line1\nline2\",-20.00\n"},
      {TCSVHelper::XeroIndex,
       "Date,Amount,Payee,Description,Reference,Check Number\n"
       "03/15/2024,1234.50,\"Smith, John\"," + Memo1252 + ",,\n"
       ",-20.00,Shop,\"line1\nline2\",,\n"},
      {TCSVHelper::MintIndex,
       "Date,Description,Original Description,Amount,Transaction Type,Category,Account Name,Labels,Notes\n"
       "3/15/2024,\"Smith, John\",\"Smith, John\",1234.50,credit,,Checking,," + Memo1252 + "\n"
       ",Shop,Shop,20.00,debit,,Checking,,\"line1\nline2\"\n"},
      {TCSVHelper::POSHIndex,
       "tran_date,tran_amount,description\n"
       "15/03/2024,1234.50," + Memo1252 + "\n"
       ",-20.00,\"line1\nline2\"\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Write(c.target), c.bytes) << c.target;
  EXPECT_TRUE(platform.CallsOf("OpenFile").empty());
}

// Parses the file with Python's csv module, so the quoting is judged by a reader that shares no
// code with the writer.
TEST_F(CSVHelperTest, AnIndependentCsvReaderGetsTheFieldsBack) {
  const char* python = "/usr/bin/python3";
  if (!fs::exists(python)) MORVAINE_SKIP_MISSING() << "no /usr/bin/python3";
  // The memo with the line feed matters most here: split at the wrong place, it would change the
  // number of rows and fields.
  AddTwoTransactions();
  const std::string csv = Write(TCSVHelper::RegularCSVIndex);
  const fs::path out = dir / "fields.txt";
  // One line per row: the field count, then field 7 (the memo) and field 19 (the reference),
  // with line feeds shown as "|".
  const std::string script =
      "import csv,sys\n"
      "rows=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline='')))\n"
      "open(sys.argv[2],'w',encoding='utf-8').write(''.join("
      "'%d;%s;%s\\n'%(len(r),r[6].replace('\\n','|'),r[18]) for r in rows))\n";
  // The shell gets the script in double quotes, so the script itself uses only single quotes. The
  // two paths follow in single quotes as its arguments.
  const std::string cmd = std::string(python) + " -c \"" + script + "\" '" + (dir / "out.CSV").string() + "' '" +
                          out.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // All three rows must have 26 fields. The script writes UTF-8, so the euro sign, one byte in the
  // CSV file, is three bytes here. The literal is split before the 5 because a hex escape would
  // otherwise take that digit in.
  EXPECT_EQ(ReadAll(out), "26;Memo;Unique Trans. ID\n"
                          "26;Caf\xC3\xA9 \xE2\x82\xAC" "5 \xC2\xBB \"hi\";123456789012345\n"
                          "26;line1|line2;\n");
}

// Text the ANSI code page cannot hold (Japanese payees, an arrow) would become "?": such a file is
// written whole in UTF-8 after a byte-order mark, in every CSV layout, and the status says so. Text
// it holds keeps the ANSI bytes (ExactBytesOfEveryLayout).
TEST_F(CSVHelperTest, TextTheCodePageLacksIsWrittenInUtf8WithAByteOrderMark) {
  AddTwoTransactions();
  // Only some layouts show the payee, so the arrow in the other transaction's memo is what forces
  // UTF-8 in all five.
  list[0]->SetPayee(u"\u30de\u30a4\u30af\u30ed\u30bd\u30d5\u30c8\u682a\u5f0f\u4f1a\u793e");
  list[1]->SetMemo(u"Caf\u00e9 \u2192 Shop");
  const TParsedTransactionView view = GermanView();
  for (const int target : {TCSVHelper::RegularCSVIndex, TCSVHelper::QBOnlineIndex, TCSVHelper::XeroIndex,
                           TCSVHelper::MintIndex, TCSVHelper::POSHIndex}) {
    SCOPED_TRACE(target);
    const fs::path out = dir / "out.CSV";
    std::vector<std::u16string> status;
    // The callback collects the status texts, so the check below also proves that exactly one is
    // sent for each save.
    ASSERT_TRUE(TCSVHelper::SaveCSV(platform, view, target, list, U(out), false,
                                    [&](const std::u16string& text) { status.push_back(text); }));
    const std::string bytes = ReadAll(out);
    // The file must equal the mark EF BB BF followed by the whole text in UTF-8, header included,
    // so one unsupported character changes the encoding of every row.
    EXPECT_EQ(bytes, "\xEF\xBB\xBF" + runtime::Utf16ToUtf8(TCSVHelper::OutputText(view, target, list)));
    // None of the test data contains a question mark, so one in the file could only be a replaced
    // character.
    EXPECT_EQ(bytes.find('?'), std::string::npos);
    EXPECT_NE(bytes.find("Caf\xC3\xA9 \xE2\x86\x92 Shop"), std::string::npos);
    EXPECT_EQ(status, std::vector<std::u16string>{TCSVHelper::WrittenInUtf8Status(U(out))});
  }
  // The Japanese payee reaches the layouts that show the payee.
  std::vector<std::u16string> status;
  ASSERT_TRUE(TCSVHelper::SaveCSV(platform, view, TCSVHelper::XeroIndex, list, U(dir / "x.CSV"), false));
  // These twelve bytes are the first four characters of the payee, three bytes each in UTF-8.
  EXPECT_NE(ReadAll(dir / "x.CSV").find("\xE3\x83\x9E\xE3\x82\xA4\xE3\x82\xAF\xE3\x83\xAD"), std::string::npos);
  // Held by the code page again: ANSI bytes, no mark, and the status names the ANSI code page.
  list[0]->SetPayee(u"Soci\u00e9t\u00e9 G\u00e9n\u00e9rale");
  // The oe ligature is in Windows-1252 but not in Latin-1, so this text also tells those two
  // apart.
  list[1]->SetMemo(u"\u00c0 la cr\u00e8me br\u00fbl\u00e9e \u0153uvre");
  ASSERT_TRUE(TCSVHelper::SaveCSV(platform, view, TCSVHelper::XeroIndex, list, U(dir / "fr.CSV"), false,
                                  [&](const std::u16string& text) { status.push_back(text); }));
  // Comparing the whole file also shows that no byte-order mark precedes the ANSI text.
  EXPECT_EQ(ReadAll(dir / "fr.CSV"),
            runtime::EncodeCodePage(TCSVHelper::OutputText(view, TCSVHelper::XeroIndex, list), runtime::AnsiCodePage));
  // Each accented e is the single byte E9, where UTF-8 would use two.
  EXPECT_NE(ReadAll(dir / "fr.CSV").find("Soci\xE9t\xE9 G\xE9n\xE9rale"), std::string::npos);
  EXPECT_EQ(status, std::vector<std::u16string>{TCSVHelper::WrittenInAnsiStatus(U(dir / "fr.CSV"))});
}

// With no transactions the save still succeeds and leaves a header line ended by its line feed.
TEST_F(CSVHelperTest, EmptyListWritesTheHeaderOnly) {
  EXPECT_EQ(Write(TCSVHelper::RegularCSVIndex), RegularHeader);
  EXPECT_TRUE(platform.Calls.empty()); // no hint for the regular target
}

// The clipboard target takes an empty path and separates fields with tabs. Its text stays UTF-16,
// so the code page plays no part.
TEST_F(CSVHelperTest, ClipboardGetsTabSeparatedTextAndOpensNothing) {
  AddTwoTransactions();
  // Passes true for opening the result, yet no file exists to open; the checks below expect only
  // the hint.
  EXPECT_TRUE(TCSVHelper::SaveCSV(platform, GermanView(), TCSVHelper::ClipboardIndex, list, u"", true));
  const std::u16string text = platform.ClipboardText;
  EXPECT_EQ(text.substr(0, 15), u"Row #\tDate\tAmou");
  // The comma no longer separates fields, but the payee is quoted all the same, and quotes inside
  // the memo are still doubled.
  EXPECT_NE(text.find(u"\n1\t03/15/2024\t1234.50\t1234.50\t\t\"Smith, John\"\t\"Caf\u00e9 \u20ac5 \u00bb \"\"hi\"\"\"\t"),
            std::u16string::npos);
  EXPECT_EQ(text.back(), u'\n');
  // Line feeds alone: one after the header and each of the two rows, one inside a quoted memo.
  EXPECT_EQ(text.find(u'\r'), std::u16string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), u'\n'), 4);
  EXPECT_NE(text.find(u"\t\"line1\nline2\"\t"), std::u16string::npos);
  EXPECT_TRUE(platform.CallsOf("OpenFile").empty());
  EXPECT_EQ(platform.TextsOf("ShowMessage"), std::vector<std::u16string>{std::u16string(
                                                 TCSVHelper::SuccessHint(TCSVHelper::ClipboardIndex))});

  // A TAB inside a value would split its cell and shift the rest of the row: the field is quoted.
  auto tabbed = std::make_unique<TParsedTransaction>(list[0]->Account());
  tabbed->SetMemo(u"a\tb");
  list.push_back(tabbed.get());
  owned.push_back(std::move(tabbed));
  // Drops the hint recorded by the first save. The queues and the clipboard text are separate
  // members and stay as they are.
  platform.Calls.clear();
  EXPECT_TRUE(TCSVHelper::SaveCSV(platform, GermanView(), TCSVHelper::ClipboardIndex, list, u"", false));
  const std::u16string& all = platform.ClipboardText;
  // The text ends with a line feed, so the search starts one character before it and finds the
  // line feed that ends the previous row. What follows that is the last row.
  const std::u16string last = all.substr(all.rfind(u'\n', all.size() - 2) + 1);
  // An unset row number gives 0 and an unset amount 0.00, while Date, Deposit, Withdrawal and Name
  // stay empty. A zero amount therefore counts as neither a deposit nor a withdrawal.
  EXPECT_EQ(last.substr(0, 17), u"0\t\t0.00\t\t\t\t\"a\tb\"\t");

  // A clipboard that could not be set is reported, not counted as written.
  TRecordingPlatform broken;
  // The platform still records the attempt but returns false and leaves its clipboard text alone.
  broken.ClipboardAvailable = false;
  // The message appears even though the last argument is false: that flag does not silence
  // failures.
  EXPECT_FALSE(TCSVHelper::SaveCSV(broken, GermanView(), TCSVHelper::ClipboardIndex, list, u"", false));
  EXPECT_EQ(broken.TextsOf("ShowMessage"), std::vector<std::u16string>{u"Cannot copy to the clipboard"});
}

// The list is empty, so the file holds just a header, which is enough to check what happens after
// a save.
TEST_F(CSVHelperTest, OpensTheWrittenFileThenShowsTheHint) {
  // The space and the # would be escaped in a URL. The platform must receive the plain path
  // instead.
  const fs::path out = dir / "my statements #1.CSV";
  EXPECT_TRUE(TCSVHelper::SaveCSV(platform, GermanView(), TCSVHelper::XeroIndex, list, U(out), true));
  // The exact count matters as much as the order: one file opened, then one hint, and no other
  // call.
  ASSERT_EQ(platform.Calls.size(), 2u);
  EXPECT_EQ(platform.Calls[0].Kind, "OpenFile");
  EXPECT_EQ(platform.Calls[0].Args[0], U(out));
  EXPECT_EQ(platform.Calls[1].Kind, "ShowMessage");
  EXPECT_EQ(platform.Calls[1].Args[0], u"Open Xero and import the CSV file.");
}

TEST_F(CSVHelperTest, FailedWritesAreReportedAndKeepTheExistingFile) {
  AddTwoTransactions();
  // A folder that does not exist: the message names the path, nothing is opened.
  const fs::path missing = dir / "no such folder" / "out.CSV";
  // Opening is requested here, so the missing OpenFile call below comes from the failure and not
  // from the flag.
  EXPECT_FALSE(TCSVHelper::SaveCSV(platform, GermanView(), TCSVHelper::RegularCSVIndex, list, U(missing), true));
  auto messages = platform.TextsOf("ShowMessage");
  ASSERT_EQ(messages.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the message.
  EXPECT_EQ(messages[0].rfind(u"Cannot save to this file", 0), 0u);
  EXPECT_NE(messages[0].find(U(missing)), std::u16string::npos);
  EXPECT_TRUE(platform.CallsOf("OpenFile").empty());

  // The name of an existing folder cannot be replaced: the folder and its content survive.
  const fs::path taken = dir / "taken.CSV";
  fs::create_directory(taken);
  // A file inside makes any removal of the folder visible, since an empty folder could be deleted
  // and recreated unnoticed.
  WriteAll(taken / "keep.txt", "data");
  EXPECT_FALSE(TCSVHelper::SaveCSV(platform, GermanView(), TCSVHelper::RegularCSVIndex, list, U(taken), false));
  EXPECT_EQ(ReadAll(taken / "keep.txt"), "data");
  // The one entry left is taken.CSV itself; the earlier failed save created neither a file nor its
  // missing folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1); // no temporary left

  // A workbook target that cannot be written names the file and the reason, and writes nothing.
  platform.Calls.clear();
  const fs::path xlsx = dir / "missing" / "out.xlsx";
  EXPECT_FALSE(TCSVHelper::SaveCSV(platform, GermanView(), TCSVHelper::XLSXExcelIndex, list, U(xlsx), true));
  const auto shown = platform.TextsOf("ShowMessage");
  ASSERT_EQ(shown.size(), 1u);
  // The message has the fixed text, then the path on its own line, then a line feed after which
  // the reason follows.
  EXPECT_EQ(shown[0].rfind(u"Cannot save to this file:\n" + U(xlsx) + u"\n", 0), 0u);
  EXPECT_FALSE(fs::exists(xlsx));
}

// A comma, a quote, a carriage return or a line feed makes a field quoted, and so do 12 or more
// characters that are all digits.
TEST(PrepareCSVValue, QuotesOnlyWhatNeedsIt) {
  struct Case {
    const char16_t* value;
    const char16_t* field;
  };
  // Inner quotes are doubled and then enclosed, so a single quote character becomes four. A tab
  // alone does not cause quoting here; the clipboard output, where tabs separate the fields, has
  // to handle it in addition.
  const Case cases[] = {
      {u"12.50", u"12.50"},
      {u"", u""},
      {u"Smith, John", u"\"Smith, John\""},
      {u"\"", u"\"\"\"\""},
      {u"say \"hi\"", u"\"say \"\"hi\"\"\""},
      {u"a\rb", u"\"a\rb\""},
      {u"a\nb", u"\"a\nb\""},
      {u"a\tb", u"a\tb"},
      {u"12345678901", u"12345678901"},         // 11 digits: no quotes
      {u"123456789012", u"\"123456789012\""},   // 12 digits: quoted
      {u"123456789012345", u"\"123456789012345\""},
      {u"-123456789012", u"-123456789012"},     // not digits only
  };
  // Printing the index of the failing case identifies it even when the value is empty.
  for (const auto& c : cases) EXPECT_EQ(PrepareCSVValue(c.value), c.field) << (&c - cases);
}

// Two steps are covered: the folder and name proposed for a loaded file, then the name finally
// written for what the user typed.
TEST(OutputFileNaming, ProposalAndFinalName) {
  struct Case {
    const char16_t* loaded;
    int target;
    const char16_t* folder;
    const char16_t* name;
  };
  // When the loaded file already has the target's extension, in either case, "-new" keeps the
  // proposal from naming the loaded file: data.csv gives data-new.CSV. The proposal cuts the name
  // at its first point, so stmt.2024.ofx gives stmt.CSV. A point in a folder name does not count,
  // and a file in the root keeps "/" as its folder.
  const Case cases[] = {
      {u"/Users/a/bank.qfx", TCSVHelper::RegularCSVIndex, u"/Users/a", u"bank.CSV"},
      {u"/Users/a/bank.qfx", TCSVHelper::XLSXExcelIndex, u"/Users/a", u"bank.xlsx"},
      {u"/Users/a/bank.qfx", TCSVHelper::XLSExcelIndex, u"/Users/a", u"bank.xls"},
      {u"/d/data.csv", TCSVHelper::MintIndex, u"/d", u"data-new.CSV"},
      {u"/d/old.XLS", TCSVHelper::XLSExcelIndex, u"/d", u"old-new.xls"},
      {u"/d/stmt.2024.ofx", TCSVHelper::POSHIndex, u"/d", u"stmt.CSV"},
      {u"/bank.qif", TCSVHelper::RegularCSVIndex, u"/", u"bank.CSV"},
      {u"/my.dir/noext", TCSVHelper::RegularCSVIndex, u"/my.dir", u"noext.CSV"},
  };
  for (const auto& c : cases) {
    const TOutputFileProposal p = ProposeOutputFile(c.loaded, c.target);
    EXPECT_EQ(p.Folder, c.folder) << (&c - cases);
    EXPECT_EQ(p.FileName, c.name) << (&c - cases);
  }
  EXPECT_EQ(ProposeOutputFile(u"/a/b.ofx", TCSVHelper::RegularCSVIndex).Filter, u"(*.CSV)|*.CSV");
  // The name written for the name typed: an extension that already matches, in any case, stays.
  const Case written[] = {
      {u"/tmp/out.txt", TCSVHelper::RegularCSVIndex, nullptr, u"/tmp/out.CSV"},
      {u"/tmp/out", TCSVHelper::XeroIndex, nullptr, u"/tmp/out.CSV"},
      {u"/tmp/my.dir/out", TCSVHelper::XLSXExcelIndex, nullptr, u"/tmp/my.dir/out.xlsx"},
      {u"/tmp/out.csv", TCSVHelper::RegularCSVIndex, nullptr, u"/tmp/out.csv"},
      {u"/tmp/out.Csv", TCSVHelper::MintIndex, nullptr, u"/tmp/out.Csv"},
      {u"/tmp/out.XLSX", TCSVHelper::XLSXExcelIndex, nullptr, u"/tmp/out.XLSX"},
      {u"/tmp/out.xlsx", TCSVHelper::XLSExcelIndex, nullptr, u"/tmp/out.xls"},
      {u"/tmp/out.csv.txt", TCSVHelper::RegularCSVIndex, nullptr, u"/tmp/out.csv.CSV"},
  };
  for (const auto& c : written) EXPECT_EQ(OutputFileName(c.loaded, c.target), c.name) << (&c - written);
}

// The typed name can differ from the written one, so the existence check has to run on the final
// name: out.txt becomes out.CSV.
TEST_F(CSVHelperTest, OverwriteQuestionNamesTheFileReallyWritten) {
  const std::u16string typed = U(dir / "out.txt");
  const std::u16string written = U(dir / "out.CSV");
  // Nothing to replace: no question. out.txt existing does not matter either.
  WriteAll(dir / "out.txt", "x");
  // Queues one answer for one dialog. A second dialog would find the queue empty and be answered
  // as cancelled.
  platform.SaveDialogAnswers = {typed};
  EXPECT_EQ(ChooseOutputFile(platform, u"/Users/a/bank.qfx", TCSVHelper::RegularCSVIndex), written);
  EXPECT_TRUE(platform.CallsOf("MesBox").empty());
  // The dialog receives the proposal for bank.qfx: its folder, the name bank.CSV and the matching
  // filter.
  const auto dialog = platform.CallsOf("SaveFileDialog").at(0);
  EXPECT_EQ(dialog.Args, (std::vector<std::u16string>{u"Please select folder and filename to save", u"(*.CSV)|*.CSV",
                                                      u"/Users/a", u"bank.CSV"}));

  // out.CSV exists: the question names it; No writes nothing, Yes goes ahead.
  WriteAll(dir / "out.CSV", "old");
  // The same name is typed twice, so only the answer to the question differs between the two
  // calls.
  platform.SaveDialogAnswers = {typed, typed};
  platform.MesBoxAnswers = {mrNo, mrYes};
  EXPECT_EQ(ChooseOutputFile(platform, u"/Users/a/bank.qfx", TCSVHelper::RegularCSVIndex), std::nullopt);
  EXPECT_EQ(ChooseOutputFile(platform, u"/Users/a/bank.qfx", TCSVHelper::RegularCSVIndex), written);
  const auto questions = platform.CallsOf("MesBox");
  // The first choice asked nothing, so both recorded questions come from the calls made after
  // out.CSV existed.
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_NE(questions[0].Args[0].find(written), std::u16string::npos);
  // Without these flags the recording platform would answer an empty queue with OK instead of No.
  EXPECT_EQ(questions[0].Flags & MB_YESNO, MB_YESNO);

  // Cancelled dialog.
  EXPECT_EQ(ChooseOutputFile(platform, u"/Users/a/bank.qfx", TCSVHelper::RegularCSVIndex), std::nullopt);

  // A typed out.csv is the file written, and the one asked about; out.CSV beside it is no matter.
  const std::u16string lower = U(dir / "out.csv");
  // On a case-sensitive file system this is a second file beside out.CSV, and the question must
  // name the one that was typed.
  WriteAll(dir / "out.csv", "old");
  // Clears the two earlier questions, so the comparison below sees only the new one.
  platform.Calls.clear();
  platform.SaveDialogAnswers = {lower};
  platform.MesBoxAnswers = {mrYes};
  EXPECT_EQ(ChooseOutputFile(platform, u"/Users/a/bank.qfx", TCSVHelper::RegularCSVIndex), lower);
  EXPECT_EQ(platform.TextsOf("MesBox"), std::vector<std::u16string>{OverwriteQuestion(lower)});
}

TEST(CSVTargets, NamesAndHints) {
  // The stale entry shows that filling replaces the old content and does not append to it.
  std::vector<std::u16string> items{u"stale"};
  TCSVHelper::FillCSVTargets(items);
  // The comparison fixes the order as well as the wording of the eight names.
  EXPECT_EQ(items, (std::vector<std::u16string>{u"Regular CSV", u"XLSX Excel", u"XLS Excel", u"CSV Quickbooks Online",
                                                u"CSV Xero", u"Quicken Mac (CSV Mint)", u"POSH", u"Clipboard"}));
  // These targets need no follow-up instructions. The numbers -1, 8 and 255 show that a value
  // outside the list gives an empty hint too.
  for (int target : {TCSVHelper::RegularCSVIndex, TCSVHelper::XLSXExcelIndex, TCSVHelper::XLSExcelIndex,
                     TCSVHelper::POSHIndex, -1, 8, 255})
    EXPECT_TRUE(TCSVHelper::SuccessHint(target).empty()) << target;
  EXPECT_NE(TCSVHelper::SuccessHint(TCSVHelper::MintIndex).find(u"Quicken 2015"), std::u16string_view::npos);
}
