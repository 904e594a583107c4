/*
 * Runs the statement loader on files written to a temporary folder and checks its transactions,
 * row count, status text and notifications. The fixture turns the loader's events into strings in
 * one list, so a test can compare their exact order, while the recording platform keeps the
 * messages shown to the user. A test writes its files, calls a loading method and then reads the
 * loader's state, which carries over from one call to the next. The last test runs over the sample
 * corpus instead of generated statements.
 */
#include "app/StatementLoader.h"
#include "runtime/DateUtils.h"

#include "MissingRequirement.h"
#include "RecordingPlatform.h"
#include "StatementFixture.h"
#include "TestPaths.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace morvaine;
using namespace morvaine::test;

namespace {

// Members are built in the order they are declared: Dates takes FormatSettings, and Loader takes
// Platform, Accounts, Dates and FormatSettings. Loader must therefore stay below all four, or it
// would be handed objects not yet constructed.
class StatementLoaderTest : public ::testing::Test {
protected:
  TTempDir Dir;
  TRecordingPlatform Platform;
  TParsedAccounts Accounts;
  runtime::TFormatSettings FormatSettings;
  // The clock is fixed so that no result depends on the day of the run: 46188 counts days and .5
  // is noon, here on 15 June 2026.
  TDateHelper Dates{FormatSettings, [] { return 46188.5; }};
  TStatementLoader Loader{Platform, Accounts, Dates, FormatSettings};
  // What the window would show, in order.
  std::vector<std::string> Shown;

  void SetUp() override {
    auto& e = Loader.Events;
    e.FileNameShown = [this](const std::u16string& p) { Shown.push_back("file " + runtime::Utf16ToUtf8(ExtractName(p))); };
    e.SourceChanged = [this] { Shown.push_back("source"); };
    e.RowCountChanged = [this](int n) { Shown.push_back("rows " + std::to_string(n)); };
    e.DateOrderChanged = [this](int i) { Shown.push_back("order " + std::to_string(i)); };
  }
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is returned.
  static std::u16string ExtractName(const std::u16string& p) { return p.substr(p.rfind(u'/') + 1); }
};

} // namespace

TEST_F(StatementLoaderTest, ChosenFilesAccumulateAndTheRowCountFollowsLoadsThatFoundTransactions) {
  Dir.Write("a.ofx", OfxStatement(10, "1"));
  Dir.Write("b.ofx", OfxStatement(0, "2"));
  Dir.Write("c.qfx", OfxStatement(5, "3", "LAST "));
  Loader.LoadFiles({Dir.U16("a.ofx"), Dir.U16("b.ofx"), Dir.U16("c.qfx")});
  EXPECT_EQ(Loader.Transactions().size(), 15u);
  EXPECT_EQ(Loader.RowCount(), 15);
  // The list is emptied first, hence "rows 0" before the first file name. b.ofx holds no
  // transactions, so it announces its name and source but no row count; c.qfx then reports the
  // total, 10 + 5 = 15, not its own 5.
  EXPECT_EQ(Shown, (std::vector<std::string>{"rows 0", "file a.ofx", "source", "rows 10", "file b.ofx", "source",
                                             "file c.qfx", "source", "rows 15"}));
  EXPECT_EQ(Loader.Source().Lines.at(0), u"OFXHEADER:100");
  EXPECT_EQ(Loader.Transactions().back()->Payee(), u"LAST 4");
  // The status text speaks of the last file alone, so it says 5 while RowCount is 15.
  EXPECT_EQ(Loader.StatusText(), u"The file is loaded and 5 bank and credit card transactions are found.");
  EXPECT_EQ(Loader.PrepareTransactionList().size(), 15u);
  // The prepared list points at the loader's own transaction objects, not at copies.
  EXPECT_EQ(Loader.PrepareTransactionList().front(), Loader.Transactions().front().get());

  // A load that finds nothing leaves the row count; a new choice of files starts from an empty list.
  Loader.LoadFile(Dir.U16("b.ofx"));
  EXPECT_EQ(Loader.RowCount(), 15);
  EXPECT_EQ(Loader.StatusText(), u"The file is loaded, but no bank or credit card transactions are found.");
  Loader.LoadFiles({Dir.U16("b.ofx")});
  EXPECT_TRUE(Loader.Transactions().empty());
  EXPECT_EQ(Loader.RowCount(), 0);
  EXPECT_TRUE(Platform.Calls.empty());
}

TEST_F(StatementLoaderTest, AFileThatCannotBeReadIsNamedAndKeepsTheLinesOfTheLastGoodOne) {
  Dir.Write("a.ofx", OfxStatement(2, "1"));
  Loader.LoadFiles({Dir.U16("a.ofx"), Dir.U16("missing.ofx")});
  EXPECT_EQ(Platform.TextsOf("ShowMessage"),
            std::vector<std::u16string>{u"Could not load file " + Dir.U16("missing.ofx") + u": No such file or directory"});
  // The failed file came last, so the status text is empty although a.ofx loaded before it.
  EXPECT_EQ(Loader.StatusText(), u"");
  EXPECT_EQ(Loader.Transactions().size(), 2u);
  EXPECT_EQ(Loader.RowCount(), 2);
  EXPECT_EQ(Loader.Source().Lines.at(0), u"OFXHEADER:100");
}

TEST_F(StatementLoaderTest, AFileItsReaderRefusesIsNamedWithTheLineAndTheOthersStillLoad) {
  Dir.Write("a.ofx", OfxStatement(2, "1"));
  // The third line is P plus 40000 letters, beyond the limit of 32767 characters. The refused file
  // comes first in the choice, so the test also shows that loading goes on after it.
  Dir.Write("long.qif", "!Type:Bank\nD01/02/2024\nP" + std::string(40000, 'p') + "\n^\n");
  Loader.LoadFiles({Dir.U16("long.qif"), Dir.U16("a.ofx")});
  EXPECT_EQ(Platform.TextsOf("ShowMessage"),
            std::vector<std::u16string>{u"Could not load file " + Dir.U16("long.qif") +
                                        u": line 3: the line is longer than a statement field can be (32767 characters)"});
  EXPECT_EQ(Loader.Transactions().size(), 2u);
  EXPECT_EQ(Loader.RowCount(), 2);
}

TEST_F(StatementLoaderTest, ReloadReadsTheLastChoiceAgainOrTheShownFileAlone) {
  Dir.Write("a.ofx", OfxStatement(3, "1"));
  Dir.Write("b.ofx", OfxStatement(2, "2"));
  Loader.Reload(u""); // nothing shown: nothing happens
  EXPECT_TRUE(Shown.empty());
  Loader.LoadFiles({Dir.U16("a.ofx"), Dir.U16("b.ofx")});
  // b.ofx is the last file shown, so both files of the choice are read again. The list is
  // replaced, not extended: 3 + 2 = 5 transactions, not 10.
  Loader.Reload(Dir.U16("b.ofx"));
  EXPECT_EQ(Loader.Transactions().size(), 5u);
  EXPECT_EQ(Loader.LoadedPaths().size(), 2u);
  Loader.Reload(Dir.U16("a.ofx")); // a path typed since: read alone
  EXPECT_EQ(Loader.Transactions().size(), 3u);
  EXPECT_EQ(Loader.LoadedPaths(), std::vector<std::u16string>{Dir.U16("a.ofx")});
}

TEST_F(StatementLoaderTest, TheResetCallbackMovesTheDateOrderRoundAndClearsTheList) {
  Dir.Write("a.ofx", OfxStatement(3, "1"));
  Loader.LoadFiles({Dir.U16("a.ofx")});
  // Drops the notifications of the load, so that only those of the date order changes are
  // compared.
  Shown.clear();
  // Three steps take the index from 0 through 1 and 2 back to 0. Each step announces the new order
  // before the emptied list.
  for (int i = 0; i < 3; ++i) Loader.ChangeDateFormat();
  EXPECT_EQ(Shown, (std::vector<std::string>{"order 1", "rows 0", "order 2", "rows 0", "order 0", "rows 0"}));
  EXPECT_TRUE(Loader.Transactions().empty());

  // A QIF file is read under the loader's date order.
  Dir.Write("a.qif", "!Type:Bank\nD03/04/2024\nT-1,234.50\nPCoffee\n^\n");
  Loader.SetDateOrderIndex(1);
  Loader.LoadFiles({Dir.U16("a.qif")});
  ASSERT_EQ(Loader.Transactions().size(), 1u);
  // Order 1 puts the day first, so 03/04/2024 is 3 April; a month-first reading would give 4 March
  // and fail both checks.
  const runtime::TDateParts date = runtime::DecodeDate(Loader.Transactions()[0]->Date());
  EXPECT_EQ(date.Month, 4);
  EXPECT_EQ(date.Day, 3);
  Loader.SetDateOrderIndex(3); // no such order: unchanged
  EXPECT_EQ(Loader.DateOrderIndex(), 1);
}

// Every corpus statement is whole, and loads without the warning of a file cut short, except the
// files made broken on purpose (fuzzer cases, a truncated skeleton), which are named here.
TEST_F(StatementLoaderTest, CorpusStatementsAreWholeButThoseBrokenOnPurpose) {
  const std::filesystem::path corpus = CorpusDir();
  if (!std::filesystem::is_directory(corpus / "ofx")) MORVAINE_SKIP_MISSING() << "the sample corpus is missing: " << corpus;
  // A fuzzer case whose body stops inside its credit-card statement.
  const std::set<std::string> cutShort = {"ofx/libofx-use-after-free.ofx"};
  std::set<std::string> warned;
  size_t files = 0;
  for (const char* folder : {"ofx", "qif"}) {
    for (const auto& entry : std::filesystem::directory_iterator(corpus / folder)) {
      const std::string name = std::string(folder) + "/" + entry.path().filename().string();
      // Calls pile up across loads, so they are cleared to compare each file's messages with its
      // own warnings.
      Platform.Calls.clear();
      Loader.LoadFiles({runtime::Utf8ToUtf16(entry.path().string())});
      ++files;
      if (!Loader.Warnings().empty()) warned.insert(name);
      // Messages and warnings must agree in text and order, so a message that is not a warning
      // fails here too.
      EXPECT_EQ(Platform.TextsOf("ShowMessage"), Loader.Warnings()) << name;
    }
  }
  EXPECT_GT(files, 100u);
  // Comparing whole sets works both ways: a new warning fails, and so does a listed file that no
  // longer warns.
  EXPECT_EQ(warned, cutShort);
}
