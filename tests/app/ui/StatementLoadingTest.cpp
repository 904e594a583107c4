#include "app/StatementFixture.h"
#include "WindowFixture.h"

#include "runtime/Unicode.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>

using namespace morvaine;
using namespace morvaine::test;

namespace {

class LoadingTest : public WindowTest {
protected:
  TfmMain& Started() {
    TfmMain& w = Open();
    w.AppIdle(); // the start-up Browse, cancelled: nothing loaded
    return w;
  }
  void Browse(TfmMain& w, std::vector<std::u16string> paths) {
    Platform.OpenDialogAnswers.push_back(std::move(paths));
    w.btBrowseClick();
  }
  std::vector<std::u16string> Payees(const TfmMain& w) const {
    std::vector<std::u16string> p;
    for (const auto& T : w.Transactions()) p.push_back(T->Payee());
    return p;
  }
};

} // namespace

TEST_F(LoadingTest, FilesOfOneBrowseAccumulateAndTheLastOneIsShown) {
  TfmMain& w = Started();
  Dir.Write("a.ofx", OfxStatement(10, "1"));
  Dir.Write("b.ofx", OfxStatement(0, "2"));
  Dir.Write("c.qfx", OfxStatement(5, "3", "LAST "));
  Browse(w, {Dir.U16("a.ofx"), Dir.U16("b.ofx"), Dir.U16("c.qfx")});
  EXPECT_EQ(w.Transactions().size(), 15u);
  EXPECT_EQ(w.GridRowCount(), 15);
  EXPECT_EQ(w.edFileName->text().toStdU16String(), Dir.U16("c.qfx"));
  EXPECT_EQ(w.SourceLines().at(0), u"OFXHEADER:100");
  EXPECT_TRUE(w.meSource->toPlainText().isEmpty()); // laid out once its tab is shown
  w.tcMain->setCurrentWidget(w.meSource);
  EXPECT_NE(w.meSource->toPlainText().indexOf("LAST 4"), -1);
  w.tcMain->setCurrentIndex(0);
  EXPECT_EQ(w.StatusText(), u"The file is loaded and 5 bank and credit card transactions are found.");
  EXPECT_EQ(w.grTransactionsGetValue(5, 14), u"LAST 4");
  EXPECT_EQ(w.grTransactionsGetValue(5, 15), u""); // outside the list
  EXPECT_TRUE(Platform.CallsOf("ShowMessage").empty());

  // A cancelled dialog keeps everything; a confirmed one starts from an empty list.
  w.btBrowseClick();
  EXPECT_EQ(w.GridRowCount(), 15);
  Browse(w, {Dir.U16("b.ofx")});
  EXPECT_EQ(w.Transactions().size(), 0u);
  EXPECT_EQ(w.GridRowCount(), 0);
  EXPECT_EQ(w.StatusText(), u"The file is loaded, but no bank or credit card transactions are found.");
  EXPECT_EQ(w.OpenDialogFileName(), Dir.U16("b.ofx"));
}

TEST_F(LoadingTest, UnreadableFileIsNamedWithTheReasonAndTheOthersStillLoad) {
  TfmMain& w = Started();
  Dir.Write("a.ofx", OfxStatement(2, "1"));
  std::filesystem::create_directory(Dir.Path / "folder.ofx");
  Browse(w, {Dir.U16("missing.ofx"), Dir.U16("folder.ofx"), Dir.U16("a.ofx")});
  EXPECT_EQ(Platform.TextsOf("ShowMessage"),
            (std::vector<std::u16string>{u"Could not load file " + Dir.U16("missing.ofx") + u": No such file or directory",
                                         u"Could not load file " + Dir.U16("folder.ofx") + u": Is a directory"}));
  EXPECT_EQ(w.Transactions().size(), 2u);
  EXPECT_EQ(w.GridRowCount(), 2);
}

TEST_F(LoadingTest, FilesThatAreNotUtf8AreReadInTheChosenCodePageAndAChangeReloadsEveryFile) {
  TfmMain& w = Started();
  // 0xB9 is "¹" in Windows-1252 and "ą" in Windows-1250; 0xE9 is "é" in Windows-1252.
  Dir.Write("pl.ofx", OfxStatement(1, "1", "Pi\xB9tek "));
  Dir.Write("bom.ofx", "\xEF\xBB\xBF" + OfxStatement(1, "2", "Caf\xC3\xA9 "));
  std::string utf16 = "\xFF\xFE";
  for (char c : OfxStatement(1, "3", "Wide ")) utf16 += std::string{c, '\0'};
  Dir.Write("wide.ofx", utf16);
  // A UTF-8 mark in front of Windows-1252 bytes: 0xEF is "ï" there and "ď" in Windows-1250.
  Dir.Write("badbom.ofx", "\xEF\xBB\xBF" + OfxStatement(1, "4", "Na\xEFve "));
  Dir.Write("notes.csv", "Date,Amount\n2024-01-01,5\n");
  Browse(w, {Dir.U16("pl.ofx"), Dir.U16("bom.ofx"), Dir.U16("wide.ofx"), Dir.U16("badbom.ofx"), Dir.U16("notes.csv")});
  EXPECT_EQ(Payees(w), (std::vector<std::u16string>{u"Pi\u00b9tek 0", u"Caf\u00e9 0", u"Wide 0", u"Na\u00efve 0"}));
  EXPECT_EQ(w.SourceLines().back(), u"2024-01-01,5"); // the CSV file is shown, adds nothing
  EXPECT_TRUE(Platform.CallsOf("ShowMessage").empty());

  w.cbOFXEncoding->setCurrentText("Polish"); // runs the change handler
  EXPECT_EQ(Payees(w), (std::vector<std::u16string>{u"Pi\u0105tek 0", u"Caf\u00e9 0", u"Wide 0", u"Na\u010fve 0"}));
  EXPECT_EQ(w.GridRowCount(), 4);

  // A path typed into the box since the last Browse is the one read again.
  w.edFileName->setText(QString::fromStdU16String(Dir.U16("pl.ofx")));
  w.cbOFXEncoding->setCurrentText("Western (ANSI)");
  EXPECT_EQ(Payees(w), (std::vector<std::u16string>{u"Pi\u00b9tek 0"}));
  EXPECT_EQ(w.GridRowCount(), 1);
}

TEST_F(LoadingTest, EncodingChangeWithoutAFileDoesNothing) {
  TfmMain& w = Started();
  w.cbOFXEncoding->setCurrentIndex(2);
  EXPECT_EQ(w.GridRowCount(), 0);
  EXPECT_EQ(Platform.CallsOf("OpenFilesDialog").size(), 1u);
}

TEST_F(LoadingTest, SignSwapExchangesDepositAndWithdrawalAndTwiceRestores) {
  TfmMain& w = Started();
  Dir.Write("a.ofx", OfxStatement(2));
  Browse(w, {Dir.U16("a.ofx")});
  const int before = w.GridRefreshCount();
  w.btChangeAmountSignClick();
  EXPECT_EQ(w.Transactions()[0]->AmountOut(), 1.0);
  EXPECT_EQ(w.Transactions()[0]->AmountIn(), 0.0);
  EXPECT_EQ(w.Transactions()[1]->AmountIn(), 2.5);
  EXPECT_EQ(w.GridRefreshCount(), before + 1);
  w.btChangeAmountSignClick();
  EXPECT_EQ(w.Transactions()[0]->AmountIn(), 1.0);
  EXPECT_EQ(w.Transactions()[1]->AmountOut(), 2.5);
}

TEST_F(LoadingTest, AccountMappingMergesLabelsThatDifferOnlyInCase) {
  TfmMain& w = Started();
  Dir.Write("a.ofx", OfxStatement(2, "1234"));
  Dir.Write("b.ofx", OfxStatement(2, "5678"));
  Browse(w, {Dir.U16("a.ofx"), Dir.U16("b.ofx")});
  TParsedAccount* first = w.Transactions()[0]->Account();
  TParsedAccount* second = w.Transactions()[2]->Account();
  ASSERT_NE(first, second);
  // Two accounts whose labels differ only in letter case: Checking:1234 and CHECKING:1234.
  first->AccountName = u"Checking";
  second->AccountName = u"CHECKING";
  second->AccountID = u"1234";
  w.UpdateAccountMapping();
  for (const auto& T : w.Transactions()) EXPECT_EQ(T->Account(), first);
  EXPECT_TRUE(w.MappedAccounts().empty());

  // Different labels stay apart.
  second->AccountName = u"Savings";
  w.Transactions()[2]->SwitchAccount(second);
  w.UpdateAccountMapping();
  EXPECT_EQ(w.Transactions()[2]->Account(), second);

  // The mapping handlers ignore a tag outside the (empty) mapping list and write nothing.
  w.AccountTypeMappingChange(0, u"Bank");
  w.edQIFAccountMappingChange(0, u"99");
  Close();
  std::ifstream in(SettingsFile());
  const std::string ini((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(ini.find("DefaultAccount"), std::string::npos);
}

TEST_F(LoadingTest, RowTextHelpersFollowTheGridColumns) {
  TfmMain& w = Started();
  Dir.Write("a.ofx", OfxStatement(1, "1", "Smith, John "));
  Browse(w, {Dir.U16("a.ofx")});
  const TParsedTransaction& T = *w.Transactions()[0];
  std::vector<std::u16string> list;
  w.PrepareTransactionView(T, list, false);
  EXPECT_EQ(list.size(), 25u);
  w.PrepareTransactionView(T, list, true);
  ASSERT_EQ(list.size(), 26u);
  EXPECT_EQ(list[5], u"Smith, John 0");
  EXPECT_EQ(w.grTransactions2GetCellData(5, 0), u"Smith, John 0");

  std::u16string tabbed;
  for (size_t i = 0; i < list.size(); ++i) tabbed += (i ? u"\t" : u"") + list[i];
  EXPECT_EQ(w.PopulateTransactionLine(u"\t", T, nullptr), tabbed);
  const std::u16string quoted = w.PopulateTransactionLine(u",", T, [](const std::u16string& v) {
    return v.find(u',') == std::u16string::npos ? v : u"\"" + v + u"\"";
  });
  EXPECT_NE(quoted.find(u",\"Smith, John 0\","), std::u16string::npos);

  w.TransactionColumns(list);
  EXPECT_EQ(list, w.ColumnNames());
  EXPECT_EQ(std::count(list.begin(), list.end(), u"Unique Trans. ID"), 2);

  // One mapping row per column but "Row #", each offering "Do not use".
  w.CreateMappingControls();
  const auto combos = w.Scrollbox1->findChildren<QComboBox*>();
  ASSERT_EQ(combos.size(), 25);
  EXPECT_EQ(combos[0]->currentText(), "Do not use");
  EXPECT_EQ(combos[24]->property("tag").toInt(), 25);

  list = {u"stale"};
  EXPECT_THROW(w.TransactionColumnValues(1, list), std::out_of_range);
  EXPECT_TRUE(list.empty());
  EXPECT_THROW(w.grTransactions2GetCellData(0, 1), std::out_of_range);
}

TEST_F(LoadingTest, DateOrderBoxesDriveQifDatesAndTheInputOrder) {
  TfmMain& w = Started();
  EXPECT_EQ(w.edYear->minimum(), 2006);
  EXPECT_EQ(w.edYear->maximum(), 2026);
  EXPECT_EQ(w.edYear->value(), 2026);
  EXPECT_EQ(w.Dates().DefaultYearToUse(), 2026);

  // A QIF file is read under the order of the (hidden) QIF date-order box: "M/D/Y" at start.
  Dir.Write("a.qif", "!Type:Bank\nD03/04/2024\nT-1,234.50\nPCoffee\n^\n");
  Browse(w, {Dir.U16("a.qif")});
  ASSERT_EQ(w.Transactions().size(), 1u);
  EXPECT_EQ(w.grTransactionsGetValue(1, 0), u"2024-Mar-04");
  EXPECT_EQ(w.grTransactionsGetValue(2, 0), u"-1,234.50");

  // The reset callback moves to the next order and clears the list.
  w.ChangeDateFormat();
  EXPECT_EQ(w.cbQIFDateFormat->currentText(), "D/M/Y");
  EXPECT_EQ(w.GridRowCount(), 0);
  Browse(w, {Dir.U16("a.qif")});
  EXPECT_EQ(w.grTransactionsGetValue(1, 0), u"2024-Apr-03");
  w.ChangeDateFormat();
  w.ChangeDateFormat();
  EXPECT_EQ(w.cbQIFDateFormat->currentText(), "M/D/Y");

  // The row helper writes dates in the input order and amounts without thousands separators.
  Browse(w, {Dir.U16("a.qif")});
  std::vector<std::u16string> list;
  w.TransactionColumnValues(0, list);
  ASSERT_EQ(list.size(), 26u);
  EXPECT_EQ(list[1], u"3/4/24");
  EXPECT_EQ(list[2], u"-1234.50");

  w.cbInputDateFormat->setCurrentText("D/M/Y");
  EXPECT_EQ(w.Dates().PreferredDateFormat(), u"d/m/y");
}

TEST_F(LoadingTest, IntuBidButtonsSetTheTextAndLeaveAnEmptyCurrencyBoxUnselected) {
  TfmMain& w = Started();
  w.edINTUBID->setText("x");
  w.btINTUBIDCanadaClick();
  EXPECT_EQ(w.edINTUBID->text(), "2");
  w.btINTUBIDUSClick();
  EXPECT_EQ(w.edINTUBID->text(), "3000");
  EXPECT_EQ(w.cbCurrency->currentIndex(), -1);
}

// A statement cut short loads with what it holds, and the window names the file in a warning: an OFX
// body that ends inside its statement (in a transaction, or after one), a QIF whose last record has
// no "^". Whole files, also one that lacks closing tags after its statement, warn of nothing.
TEST_F(LoadingTest, AStatementCutShortLoadsWhatItHoldsWithAWarning) {
  const std::string whole = OfxStatement(6);
  const std::string qif = "!Type:Bank\nD3/1/2024\nT-1.00\nPOne\n^\nD3/2/2024\nT-2.00\nPTwo\n";
  struct TCase {
    const char* Name;
    std::string Text;
    size_t Transactions;
    bool Warned;
  };
  const TCase cases[] = {
      {"inside.ofx", whole.substr(0, whole.find("<STMTTRN>", whole.find("PAYEE 3")) + 20), 4, true},
      // The text's last tag is not read, so the record it closes is not either.
      {"between.qfx", whole.substr(0, whole.find("<STMTTRN>", whole.find("PAYEE 2"))), 2, true},
      {"lists-end.ofx", whole.substr(0, whole.find("<LEDGERBAL>")), 6, true},
      {"whole.ofx", whole, 6, false},
      {"closed.ofx", whole.substr(0, whole.find("</BANKMSGSRSV1>")), 6, false},
      {"open.qif", qif, 2, true},
      {"closed.qif", qif + "^\n", 2, false},
      {"blank-end.qif", qif + "^\n\n\n", 2, false},
  };
  TfmMain& w = Started();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Platform.Calls.clear();
    Dir.Write(c.Name, c.Text);
    Browse(w, {Dir.U16(c.Name)});
    EXPECT_EQ(w.Transactions().size(), c.Transactions);
    EXPECT_EQ(w.GridRowCount(), static_cast<int>(c.Transactions));
    const std::vector<std::u16string> warning = {
        Dir.U16(c.Name) + u" ends before its statement closes; the transactions read so far are shown"};
    EXPECT_EQ(Platform.TextsOf("ShowMessage"), c.Warned ? warning : std::vector<std::u16string>{});
    EXPECT_EQ(w.LoadWarnings(), c.Warned ? warning : std::vector<std::u16string>{});
  }
  // Files of one Browse: only the one cut short is named; a new Browse forgets the warning.
  Platform.Calls.clear();
  Browse(w, {Dir.U16("whole.ofx"), Dir.U16("open.qif"), Dir.U16("closed.qif")});
  EXPECT_EQ(w.Transactions().size(), 10u);
  EXPECT_EQ(Platform.TextsOf("ShowMessage"), w.LoadWarnings());
  ASSERT_EQ(w.LoadWarnings().size(), 1u);
  EXPECT_EQ(w.LoadWarnings()[0].rfind(Dir.U16("open.qif") + u" ends before", 0), 0u);
  Browse(w, {Dir.U16("whole.ofx")});
  EXPECT_TRUE(w.LoadWarnings().empty());
}
