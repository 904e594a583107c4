#include "TestPaths.h"
#include "import/QIFParser.h"

#include "import/DateHelper.h"
#include "import/ParserHelper.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"
#include "MissingRequirement.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace morvaine;

namespace {

std::vector<std::u16string> linesOf(std::string_view text) {
  return runtime::SplitLines(runtime::Utf8ToUtf16(text));
}

runtime::TDateTime dateAt13(int y, int m, int d) {
  runtime::TDateTime v = 0;
  EXPECT_TRUE(runtime::TryEncodeDate(y, m, d, v));
  return v + 13.0 / 24.0;
}

// One call of the reader with everything it hands over kept. The registry is declared first so that
// it ends last, after the host's transactions, as in the program.
struct QIFRead {
  TParsedAccounts accounts{[] { return 7u; }};
  TDateHelper dates{runtime::TFormatSettings::Invariant(), [] { return dateAt13(2026, 6, 15); }};
  std::vector<std::unique_ptr<TParsedTransaction>> items;
  std::vector<std::unique_ptr<TParsedTransaction>> memorized;
  std::vector<std::unique_ptr<TParsedCategory>> categories;
  std::vector<std::pair<int, int>> progress;
  int resets = 0;
  int result = -1;
  int stopAtStep = -1;       // the LoadCallback step (counted from 1) that answers false
  bool withCategories = true; // assign the category callback
  bool withMemorized = true;  // assign the memorized callback
  TQIFRemap remap;
  std::function<void(TParsedTransaction&)> onItem;

  QIFRead& run(std::string_view text, const std::u16string& order = u"m/d/y") {
    return runLines(linesOf(text), order);
  }

  QIFRead& runLines(const std::vector<std::u16string>& lines, const std::u16string& order = u"m/d/y") {
    int steps = 0;
    TLoadCallback load = [&](int mode, int value) {
      progress.emplace_back(mode, value);
      return !(mode == 1 && ++steps == stopAtStep);
    };
    TImportItemCallback view = [&](std::unique_ptr<TParsedTransaction> t) {
      if (onItem) onItem(*t);
      items.push_back(std::move(t));
    };
    TImportCategoryItemCallback viewCategory = [&](std::unique_ptr<TParsedCategory> c) {
      categories.push_back(std::move(c));
    };
    TImportMemorizedItemCallback viewMemorized = [&](std::unique_ptr<TParsedTransaction> t) {
      memorized.push_back(std::move(t));
    };
    TImportResetCallback reset = [&] { ++resets; };
    std::u16string text;
    for (const std::u16string& line : lines) (text += line) += u'\n';
    const runtime::TLineList list(text);
    result = TQIFParser::ParseStrings(accounts, list.Lines, u"/home/user/statements/march.qif", load, view,
                                      withCategories ? viewCategory : TImportCategoryItemCallback{},
                                      withMemorized ? viewMemorized : TImportMemorizedItemCallback{}, reset,
                                      order, u"CAD", dates, runtime::TFormatSettings::Invariant(), remap);
    return *this;
  }

  const TParsedTransaction& item(size_t i) const { return *items.at(i); }
};

TagValue tagValue(std::u16string_view line) {
  TagValue v;
  getQIFValue(line, v);
  return v;
}

} // namespace

TEST(QIFParser, LineRecordParts) {
  struct Case {
    const char16_t* line;
    const char16_t *tag, *subTag, *value, *fullValue;
  } cases[] = {
      {u"!Type:Bank", u"!", u"Type", u"Bank", u"Type:Bank"},
      {u"  !Type : Oth A  ", u"!", u"Type", u"Oth A", u"Type : Oth A"},
      {u"!Account", u"!", u"", u"Account", u"Account"},
      {u"MRef: 123", u"M", u"Ref", u"123", u"Ref: 123"},
      {u"LFood:Groceries", u"L", u"", u"Food:Groceries", u"Food:Groceries"},
      {u"KC", u"KC", u"", u"", u""},
      {u"KEpayee", u"KE", u"", u"payee", u"payee"},
      {u"K", u"K", u"", u"", u""},
      {u"\"PAcme, Inc.\"", u"P", u"", u"Acme, Inc.", u"Acme, Inc."},
      {u"\"T12", u"T", u"", u"12", u"12"},
      {u"\"", u"", u"", u"", u""},
      {u"\"\"", u"", u"", u"", u""},
      {u"   ", u"", u"", u"", u""},
      {u"^", u"^", u"", u"", u""},
  };
  for (const Case& c : cases) {
    const TagValue v = tagValue(c.line);
    SCOPED_TRACE(runtime::Utf16ToUtf8(c.line));
    EXPECT_EQ(v.Tag, c.tag);
    EXPECT_EQ(v.SubTag, c.subTag);
    EXPECT_EQ(v.Value, c.value);
    EXPECT_EQ(v.FullValue, c.fullValue);
  }
}

TEST(QIFParser, BankRegisterMainPath) {
  QIFRead r;
  r.run("!Type:Bank\n"
        "D03/15/2020\n"
        "T-10.00\n"
        "PCoffee Shop\n"
        "N1001\n"
        "MRef: 123\n"
        "LFood:Dining\n"
        "CX\n"
        "^\n"
        "D03/16/2020\n"
        "T25.00\n"
        "PEmployer\n"
        "^\n");
  EXPECT_EQ(r.result, 2);
  EXPECT_EQ(r.resets, 0);
  ASSERT_EQ(r.items.size(), 2u);
  const TParsedTransaction& a = r.item(0);
  EXPECT_EQ(a.Row(), 1);
  EXPECT_EQ(a.RawDate(), u"03/15/2020");
  EXPECT_DOUBLE_EQ(a.Date(), dateAt13(2020, 3, 15));
  EXPECT_EQ(a.AmountOut(), 10);
  EXPECT_EQ(a.AmountIn(), 0);
  EXPECT_EQ(a.Payee(), u"Coffee Shop");
  EXPECT_EQ(a.CheckNum(), u"1001");
  EXPECT_EQ(a.Memo(), u"Ref: 123");
  EXPECT_EQ(a.RawCategory(), u"Food:Dining");
  EXPECT_EQ(a.Cleared(), u"X");
  EXPECT_EQ(a.Balance(), -10);
  EXPECT_EQ(r.item(1).Row(), 2);
  EXPECT_EQ(r.item(1).AmountIn(), 25);
  EXPECT_EQ(r.item(1).Balance(), 15);

  ASSERT_EQ(r.accounts.Count(), 1);
  const TParsedAccount& acc = *r.accounts[0];
  EXPECT_EQ(a.Account(), &acc);
  EXPECT_EQ(acc.AccountType, AccountTypeBank);
  EXPECT_EQ(acc.AccountRawType, u"Bank");
  EXPECT_EQ(acc.AccountName, u"Bank");
  EXPECT_EQ(acc.Currency, u"CAD");
  EXPECT_EQ(acc.FileName, u"march.qif");
  EXPECT_EQ(acc.Balance, 15);

  // Progress: start, one step before each line with the records completed so far, end.
  ASSERT_EQ(r.progress.size(), 15u);
  EXPECT_EQ(r.progress.front(), std::make_pair(0, 0));
  EXPECT_EQ(r.progress[1], std::make_pair(1, 0));
  EXPECT_EQ(r.progress[10], std::make_pair(1, 1)); // the line after the first "^"
  EXPECT_EQ(r.progress.back(), std::make_pair(2, 0));
}

TEST(QIFParser, TransactionFields) {
  struct Case {
    const char* name;
    const char* record;
    std::function<void(const TParsedTransaction&)> check;
  } cases[] = {
      {"T then U keeps T", "T-5.00\nU-7.00",
       [](const TParsedTransaction& t) { EXPECT_EQ(t.AmountOut(), 5); }},
      {"U alone", "U-5.00", [](const TParsedTransaction& t) { EXPECT_EQ(t.AmountOut(), 5); }},
      {"U then T replaces", "U-5.00\nT3", [](const TParsedTransaction& t) {
         EXPECT_EQ(t.AmountIn(), 3);
         EXPECT_EQ(t.AmountOut(), 0);
       }},
      {"$ without amount is the amount", "$12.50", [](const TParsedTransaction& t) {
         EXPECT_EQ(t.Amount(), 12.5);
         EXPECT_EQ(t.AmountTransferred(), 0);
       }},
      {"$ after an amount is transferred", "T5\n$7", [](const TParsedTransaction& t) {
         EXPECT_EQ(t.Amount(), 5);
         EXPECT_EQ(t.AmountTransferred(), 7);
       }},
      {"unreadable amount is 0", "Tabc\nPx", [](const TParsedTransaction& t) {
         EXPECT_EQ(t.Amount(), 0);
         EXPECT_TRUE(t.HasAmount());
       }},
      {"memo keeps colons", "MNote: a:b", [](const TParsedTransaction& t) { EXPECT_EQ(t.Memo(), u"Note: a:b"); }},
      {"address lines joined", "A12 Main St\nASpringfield",
       [](const TParsedTransaction& t) { EXPECT_EQ(t.Address(), u"12 Main StSpringfield"); }},
      {"reimbursed", "F*", [](const TParsedTransaction& t) { EXPECT_EQ(t.Reimbursed(), u"*"); }},
      {"lower-case letters ignored", "d01/02/2020\nt5\npShop\nPReal", [](const TParsedTransaction& t) {
         EXPECT_EQ(t.RawDate(), u"");
         EXPECT_EQ(t.Amount(), 0);
         EXPECT_EQ(t.Payee(), u"Real");
       }},
      {"date with blanks and apostrophe", "D2/10' 2020", [](const TParsedTransaction& t) {
         EXPECT_EQ(t.RawDate(), u"2/10' 2020");
         EXPECT_DOUBLE_EQ(t.Date(), dateAt13(2020, 2, 10));
       }},
      {"check transaction", "KC", [](const TParsedTransaction& t) { EXPECT_EQ(t.TransType(), u"Check transaction"); }},
      {"deposit transaction", "KD",
       [](const TParsedTransaction& t) { EXPECT_EQ(t.TransType(), u"Deposit transaction"); }},
      {"payment transaction", "KP",
       [](const TParsedTransaction& t) { EXPECT_EQ(t.TransType(), u"Payment transaction"); }},
      {"investment transaction", "KI",
       [](const TParsedTransaction& t) { EXPECT_EQ(t.TransType(), u"Investment transaction"); }},
      {"electronic payee transaction", "KE",
       [](const TParsedTransaction& t) { EXPECT_EQ(t.TransType(), u"Electronic payee transaction"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QIFRead r;
    r.run(std::string("!Type:Bank\n") + c.record + "\n^\n");
    ASSERT_EQ(r.items.size(), 1u);
    c.check(r.item(0));
  }
}

TEST(QIFParser, UnreadableDateLeavesTransactionUndated) {
  QIFRead r;
  r.run("!Type:Bank\nDnot a date\nT-1\n^\nD\nT-2\n^\n");
  ASSERT_EQ(r.items.size(), 2u);
  EXPECT_EQ(r.item(0).Date(), 0);
  EXPECT_EQ(r.item(0).InitiatedDate(), 0);
  EXPECT_EQ(r.item(0).RawDate(), u"not a date");
  EXPECT_EQ(r.item(1).Date(), 0);
  EXPECT_EQ(r.accounts[0]->MinDate(), 0);
}

TEST(QIFParser, DateFollowedByText) {
  // Some bank downloads glue the description to the date; a date at the start of the text is read.
  struct Case {
    const char* line;
    runtime::TDateTime date;
  } cases[] = {
      {"D03/25/099Share Withdrawal", dateAt13(1999, 3, 25)},
      {"D03/22/2020-Check Number: 200", dateAt13(2020, 3, 22)},
      {"DRent 03/25/2020", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    QIFRead r;
    r.run(std::string("!Type:Bank\n") + c.line + "\nT-1\n^\n");
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_DOUBLE_EQ(r.item(0).Date(), c.date);
    EXPECT_EQ(runtime::Utf16ToUtf8(r.item(0).RawDate()), std::string(c.line + 1));
  }
}

TEST(QIFParser, DateOrderChosenByHost) {
  const char* text = "!Type:Bank\nD03/04/2020\nT1\n^\n";
  EXPECT_DOUBLE_EQ(QIFRead().run(text, u"m/d/y").item(0).Date(), dateAt13(2020, 3, 4));
  EXPECT_DOUBLE_EQ(QIFRead().run(text, u"d/m/y").item(0).Date(), dateAt13(2020, 4, 3));
}

// A file whose dates prove day-first order is read under that order throughout, also for the dates
// read before the proof, and nothing is handed over from the first reading.
TEST(QIFParser, OneDateOrderPerFile) {
  const char* text = "!Type:Bank\nD11/10/2013\nT-1\n^\nD23/10/2013\nT-2\n^\n!Type:Cat\nNFood\n^\n";
  QIFRead r;
  r.run(text, u"m/d/y");
  EXPECT_EQ(r.result, 2);
  ASSERT_EQ(r.items.size(), 2u);
  EXPECT_DOUBLE_EQ(r.item(0).Date(), dateAt13(2013, 10, 11));
  EXPECT_DOUBLE_EQ(r.item(1).Date(), dateAt13(2013, 10, 23));
  EXPECT_EQ(r.item(0).Row(), 1);
  EXPECT_EQ(r.categories.size(), 1u);
  EXPECT_EQ(r.accounts.Count(), 1); // the first reading's account is gone
  EXPECT_EQ(r.item(0).Account()->Transactions().size(), 2u);
  EXPECT_EQ(r.resets, 0);
  EXPECT_EQ(r.progress.front(), std::make_pair(0, 0));
  EXPECT_EQ(r.progress.back(), std::make_pair(2, 0));
  EXPECT_EQ(std::count(r.progress.begin(), r.progress.end(), std::make_pair(2, 0)), 1);
  // Without proof the host's order holds, also for the next file read with the same recogniser.
  r.items.clear();
  r.run("!Type:Bank\nD11/10/2013\nT-1\n^\n", u"m/d/y");
  ASSERT_EQ(r.items.size(), 1u);
  EXPECT_DOUBLE_EQ(r.item(0).Date(), dateAt13(2013, 11, 10));
}

TEST(QIFParser, RecordBoundaries) {
  // "^" glued to the next field line, also on the last line of the file.
  QIFRead glued;
  glued.run("!Type:Bank\nT-1\n^PSecond\nT-2\n^PThird\n");
  ASSERT_EQ(glued.items.size(), 3u);
  EXPECT_EQ(glued.item(1).Payee(), u"Second");
  EXPECT_EQ(glued.item(2).Payee(), u"Third");
  EXPECT_EQ(glued.result, 3);

  // A blank line followed by a cleared-status line ends the record before it.
  QIFRead blank;
  blank.run("!Type:Bank\nT-1\nPFirst\n\nCX\nT-2\n^\n");
  ASSERT_EQ(blank.items.size(), 2u);
  EXPECT_EQ(blank.item(0).Cleared(), u"");
  EXPECT_EQ(blank.item(1).Cleared(), u"X");
  EXPECT_EQ(blank.item(1).AmountOut(), 2);

  // Any other blank line does not.
  QIFRead other;
  other.run("!Type:Bank\nT-1\n\nPFirst\n\n^\n\n");
  ASSERT_EQ(other.items.size(), 1u);
  EXPECT_EQ(other.item(0).Payee(), u"First");

  // A record that received no value is dropped without a number; so is its account.
  QIFRead empty;
  empty.run("!Type:Bank\nXunknown\nt5\n^\n^\n");
  EXPECT_EQ(empty.result, 0);
  EXPECT_TRUE(empty.items.empty());
  EXPECT_EQ(empty.accounts.Count(), 0);
}

TEST(QIFParser, HeaderEndsTheRecordBeforeIt) {
  // A record left without "^" is completed in its own account and section, not overwritten by the
  // next section's first record.
  QIFRead r;
  r.run("!Type:Bank\nD01/02/2020\nT-1\nPFirst\n"
        "!Account\nNSavings\nTBank\n^\n"
        "!Type:Bank\nD01/03/2020\nT-2\n^\n"
        "PThird\nT-3\n"
        "!Type:Memorized\nPRent\nT-50\n^\n");
  EXPECT_EQ(r.result, 4);
  ASSERT_EQ(r.items.size(), 3u);
  EXPECT_EQ(r.item(0).Payee(), u"First");
  EXPECT_EQ(r.item(0).AmountOut(), 1);
  EXPECT_EQ(r.item(0).AccountName(), u"Bank");
  EXPECT_EQ(r.item(1).AccountName(), u"Savings");
  EXPECT_EQ(r.item(1).AmountOut(), 2);
  EXPECT_EQ(r.item(2).Payee(), u"Third");
  EXPECT_EQ(r.item(2).Balance(), -5);
  ASSERT_EQ(r.memorized.size(), 1u);
  EXPECT_EQ(r.memorized[0]->Payee(), u"Rent");

  // A stray line before the first header opens no record that would take in the first real one.
  QIFRead stray;
  stray.run("# exported by hand\n"
            "!Account\nNPortfolio\nTInvst\n^\n"
            "!Type:Invst\nD01/02/2001\nNBuy\nT-5\n^\n");
  ASSERT_EQ(stray.items.size(), 1u);
  EXPECT_EQ(stray.item(0).AccountName(), u"Portfolio");
  EXPECT_EQ(stray.item(0).InvestmentAction(), u"Buy");
  EXPECT_EQ(stray.item(0).CheckNum(), u"");
  EXPECT_EQ(stray.accounts.Count(), 1);
}

TEST(QIFParser, NoHeaderReadsTransactionsIntoAnUntypedAccount) {
  QIFRead r;
  r.run("D01/02/2020\nT-3\n^\n");
  ASSERT_EQ(r.items.size(), 1u);
  ASSERT_EQ(r.accounts.Count(), 1);
  EXPECT_EQ(r.accounts[0]->AccountType, AccountTypeNotSet);
  EXPECT_EQ(r.accounts[0]->FileName, u"march.qif");
  EXPECT_EQ(r.accounts[0]->Currency, u"CAD");
}

TEST(QIFParser, SplitTransactions) {
  QIFRead r;
  r.run("!Type:Bank\n"
        "D03/15/2020\nT-30\nPMarket\nLFood\n"
        "SFood\nEbread\n$-10\n"
        "SGas\n$-20\n"
        "^\n"
        "D03/16/2020\nT-5\nPNobody\n"
        "SFood\n$0\nSGas\n"
        "^\n");
  ASSERT_EQ(r.items.size(), 2u);
  EXPECT_EQ(r.result, 2);
  const TParsedTransaction& t = r.item(0);
  EXPECT_TRUE(t.SplitParent());
  EXPECT_EQ(t.Row(), 1);
  EXPECT_EQ(t.Balance(), -30);
  // The parts are compact until their transactions or the account's list are asked for; the account
  // then lists them after the transactions it had, so a caller walking the list never sees it change.
  EXPECT_EQ(t.SplitCount(), 2);
  EXPECT_EQ(t.GetSplitAmounts(1), -20);
  EXPECT_EQ(t.GetSplitCategory(0), u"Food");
  const std::vector<TParsedTransaction*> listed = r.accounts[0]->Transactions();
  ASSERT_EQ(listed.size(), 4u);
  for (const TParsedTransaction* l : listed) (void)l->Split(); // building nothing more
  EXPECT_EQ(r.accounts[0]->Transactions(), listed);
  ASSERT_EQ(t.Split().size(), 2u);
  EXPECT_EQ(listed[2], t.Split()[0]);
  const TParsedTransaction& p0 = *t.Split()[0];
  const TParsedTransaction& p1 = *t.Split()[1];
  EXPECT_TRUE(p0.SplitPart());
  EXPECT_EQ(p0.RawCategory(), u"Food");
  EXPECT_EQ(p0.Memo(), u"bread");
  EXPECT_EQ(p0.SplitAmount(), -10);
  EXPECT_EQ(p1.RawCategory(), u"Gas");
  EXPECT_EQ(p1.SplitAmount(), -20);
  EXPECT_EQ(p0.Row(), 0);
  EXPECT_EQ(p0.Payee(), u"Market");
  EXPECT_DOUBLE_EQ(p0.Date(), t.Date());
  EXPECT_EQ(p0.RawDate(), u"03/15/2020");
  EXPECT_EQ(t.GetSplitAmounts(1), -20);
  EXPECT_EQ(t.GetSplitCategory(0), u"Food");

  // Parts whose amounts are all 0 leave an ordinary transaction.
  const TParsedTransaction& plain = r.item(1);
  EXPECT_FALSE(plain.SplitParent());
  EXPECT_TRUE(plain.Split().empty());
  EXPECT_EQ(plain.Row(), 2);
  EXPECT_EQ(plain.Balance(), -35);

  // The parts made are listed by the account; those of the ordinary transaction are gone.
  EXPECT_EQ(r.accounts[0]->Transactions().size(), 4u);
  EXPECT_EQ(r.accounts[0]->Balance, -35);
}

TEST(QIFParser, SplitPartsOpenOnRepeatedCategoryOrMemo) {
  QIFRead r;
  r.run("!Type:Bank\nT-10\nEfirst half\n$-5\nEsecond half\n$-5\nSOnly\n^\n");
  ASSERT_EQ(r.items.size(), 1u);
  const auto& parts = r.item(0).Split();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0]->Memo(), u"first half");
  EXPECT_EQ(parts[1]->Memo(), u"second half");
  EXPECT_EQ(parts[1]->RawCategory(), u"Only"); // the open part had no category yet
}

TEST(QIFParser, InvestmentRegisterAndSecurities) {
  QIFRead r;
  r.run("!Type:Security\n"
        "NApple Inc\nSAAPL\nTStock\n^\n"
        "NNo Symbol Fund\nTFund\n^\n"
        "NBond Fund\n^\n"
        "!Type:Invst\n"
        "D01/15/2024\nNBuy\nYApple Inc\nI150.25\nQ10\nO4.95\nT-1507.45\n^\n"
        "D01/16/2024\nNDiv\nYApple Inc\nT12.00\n");
  ASSERT_EQ(r.items.size(), 2u);
  const TParsedTransaction& buy = r.item(0);
  EXPECT_EQ(buy.InvestmentAction(), u"Buy");
  EXPECT_EQ(buy.RawInvestmentAction(), u"Buy");
  EXPECT_EQ(buy.CheckNum(), u"");
  EXPECT_EQ(buy.SecurityName(), u"Apple Inc");
  EXPECT_EQ(buy.Price(), 150.25);
  EXPECT_EQ(buy.Quantity(), 10);
  EXPECT_DOUBLE_EQ(buy.Commission(), 4.95);
  EXPECT_EQ(buy.AccountType(), AccountTypeInvestment);
  // Completed by "^": its security fields are left to the host.
  EXPECT_EQ(buy.Ticker(), u"");
  // Completed by the end of the lines: filled from the security list.
  EXPECT_EQ(r.item(1).Ticker(), u"AAPL");
  EXPECT_EQ(r.item(1).SecurityType(), u"Stock");

  // Only the entry with name and symbol is registered; the next one does not inherit the symbol.
  TSecurityList* list = r.accounts.SecuritiesIfCreated();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count(), 1);
  EXPECT_EQ((*list)[0].Name, u"Apple Inc");
}

TEST(QIFParser, CategoryRecords) {
  QIFRead r;
  r.run("!Type:Cat\n"
        "NIncome:Salary\nDPay\nI\nT\nRW-2\nB1,000.00\n^\n"
        "NFood\nE\n"
        "!Type:Bank\nT-1\n^\n");
  ASSERT_EQ(r.categories.size(), 2u);
  const TParsedCategory& c1 = *r.categories[0];
  EXPECT_EQ(c1.Row, 1);
  EXPECT_EQ(c1.Name, u"Income:Salary");
  EXPECT_EQ(c1.Description, u"Pay");
  EXPECT_EQ(c1.CategoryType, u"I");
  EXPECT_TRUE(c1.Tax);
  EXPECT_EQ(c1.TaxSchedule, u"W-2");
  EXPECT_EQ(c1.Budget, 1000);
  // The second record, not closed by "^", is handed over when the register begins.
  EXPECT_EQ(r.categories[1]->Row, 2);
  EXPECT_EQ(r.categories[1]->Name, u"Food");
  EXPECT_EQ(r.categories[1]->CategoryType, u"E");
  EXPECT_FALSE(r.categories[1]->Tax);
  EXPECT_EQ(r.items.size(), 1u);
  EXPECT_EQ(r.result, 1); // categories are not counted

  // An empty section and blank lines give no category; without a callback nothing is delivered.
  QIFRead empty;
  empty.run("!Type:Cat\n!Type:Class\nNclass\n^\n!Type:Cat\n\n");
  EXPECT_TRUE(empty.categories.empty());
  QIFRead unassigned;
  unassigned.withCategories = false;
  unassigned.run("!Type:Cat\nNFood\n^\nNRent\n");
  EXPECT_EQ(unassigned.result, 0);
}

TEST(QIFParser, MemorizedTransactions) {
  const char* text = "!Type:Memorized\nKC\nT-50.00\nPJoe Hayes\nMRent\n^\nKP\nT-25.00\nLTelephone\n^\n";
  QIFRead r;
  r.run(text);
  EXPECT_EQ(r.result, 2);
  EXPECT_TRUE(r.items.empty());
  ASSERT_EQ(r.memorized.size(), 2u);
  EXPECT_EQ(r.memorized[0]->Payee(), u"Joe Hayes");
  EXPECT_EQ(r.memorized[0]->TransType(), u"Check transaction");
  EXPECT_EQ(r.memorized[1]->Row(), 2);
  EXPECT_EQ(r.memorized[1]->Account()->FileName, u"Memorized(Internal)");

  // Without a callback the records stay with their account, which releases them.
  QIFRead kept;
  kept.withMemorized = false;
  kept.run(text);
  EXPECT_EQ(kept.result, 2);
  ASSERT_EQ(kept.accounts.Count(), 1);
  EXPECT_EQ(kept.accounts[0]->Transactions().size(), 2u);
}

TEST(QIFParser, AccountBlocks) {
  QIFRead r;
  r.run("!Option:AutoSwitch\n"
        "!Account\nNUnused\nTBank\n^\n"
        "!Clear:AutoSwitch\n"
        "!Account\nNChecking\nTBank\nDmain account\n^\n"
        "D01/02/2020\nT-99\n^\n" // after the account block, before a register header: ignored
        "!Type:Bank\nD01/03/2020\nT-10\n^\nD01/04/2020\nT25\n^\n"
        "!Account\nNSavings\nTOth A\n^\n"
        "!type:oth a\nD01/05/2020\nT100\n^\nD01/06/2020\nT-40\n^\n"
        "!Account\nNBrokerage\nTInvestment\n^\n"
        "!Type:Invst\nNBuy\nT-5\n^\n");
  ASSERT_EQ(r.items.size(), 5u);
  // Accounts without transactions are released; the others stay in the registry.
  ASSERT_EQ(r.accounts.Count(), 3);
  const TParsedAccount& checking = *r.accounts[0];
  EXPECT_EQ(checking.AccountName, u"Checking");
  EXPECT_EQ(checking.AccountType, AccountTypeBank);
  EXPECT_EQ(checking.Balance, 15);
  const TParsedAccount& savings = *r.accounts[1];
  EXPECT_EQ(savings.AccountName, u"Savings");
  EXPECT_EQ(savings.AccountRawType, u"Oth A");
  EXPECT_EQ(savings.AccountType, AccountTypeOtherAsset);
  // Each account keeps the running balances computed as its records were read.
  EXPECT_EQ(r.item(0).Balance(), -10);
  EXPECT_EQ(r.item(1).Balance(), 15);
  EXPECT_EQ(r.item(2).Balance(), 100);
  EXPECT_EQ(r.item(3).Balance(), 60);
  EXPECT_EQ(r.item(2).Account(), &savings);
  // An account type the reader does not know takes the register's type; its name stays.
  const TParsedAccount& brokerage = *r.accounts[2];
  EXPECT_EQ(brokerage.AccountName, u"Brokerage");
  EXPECT_EQ(brokerage.AccountRawType, u"Invst");
  EXPECT_EQ(brokerage.AccountType, AccountTypeInvestment);
  EXPECT_EQ(r.item(4).InvestmentAction(), u"Buy");
}

TEST(QIFParser, SkippedSections) {
  QIFRead r;
  r.run("!Type:Class\nNclass\nDdesc\n^\n"
        "!Type:Tag\nNtag\n^\n"
        "!Type:Prices\n\"AAPL\",150.00,\"01/02/2020\"\n^\n"
        "!Type:Budget\nNFood\nB100\n^\n"
        "!Type:Invitem\nNitem\n^\n"
        "!Type:Template\nT5\n^\n"
        "!Unknown:Header\n");
  EXPECT_EQ(r.result, 0);
  EXPECT_TRUE(r.items.empty());
  EXPECT_TRUE(r.categories.empty());
  EXPECT_EQ(r.accounts.Count(), 0);
}

TEST(QIFParser, StopRequestStillCompletesTheOpenRecord) {
  QIFRead r;
  r.stopAtStep = 7; // before the line "T-2"
  r.run("!Type:Bank\nT-1\n^\nPSecond\nN7\nMmemo\nT-2\n^\nT-3\n^\n");
  EXPECT_EQ(r.result, 2);
  ASSERT_EQ(r.items.size(), 2u);
  EXPECT_EQ(r.item(1).Payee(), u"Second");
  EXPECT_EQ(r.item(1).Amount(), 0);
  EXPECT_EQ(r.progress.back(), std::make_pair(2, 0));
}

TEST(QIFParser, FailureInCallbackPassesOnAfterCleanUp) {
  QIFRead r;
  r.onItem = [](TParsedTransaction&) { throw std::runtime_error("host failed"); };
  EXPECT_THROW(r.run("!Type:Bank\nT-1\n^\n!Account\nNOther\n^\n"), std::runtime_error);
  EXPECT_EQ(r.progress.back(), std::make_pair(2, 0));
  EXPECT_EQ(r.accounts.Count(), 0); // the failed record was dropped, its account released
}

TEST(QIFParser, RemapStep) {
  struct Case {
    TQIFRemap remap;
    const char16_t *payee, *memo, *check, *category;
  } cases[] = {
      {{0, 0, 0, 0}, u"P", u"M", u"N", u"L"},
      {{1, 3, 2, 4}, u"N", u"P", u"M", u"L"},
      {{4, 5, 3, 1}, u"L", u"", u"P", u"N"},
      {{9, 0, 5, 2}, u"P", u"M", u"", u"M"},
  };
  for (const Case& c : cases) {
    TParsedTransaction t;
    t.SetPayee(u"P");
    t.SetMemo(u"M");
    t.SetCheckNum(u"N");
    t.SetRawCategory(u"L");
    RemapTransaction(t, c.remap.PayeeAs, c.remap.MemoAs, c.remap.CheckAs, c.remap.CategoryAs);
    EXPECT_EQ(t.Payee(), c.payee);
    EXPECT_EQ(t.MappedPayee(), c.payee);
    EXPECT_EQ(t.Memo(), c.memo);
    EXPECT_EQ(t.CheckNum(), c.check);
    EXPECT_EQ(t.RawCategory(), c.category);
  }
  QIFRead r;
  r.remap = {2, 0, 0, 0};
  r.run("!Type:Bank\nPShop\nMInvoice 12\nT-1\n^\n");
  EXPECT_EQ(r.item(0).Payee(), u"Invoice 12");
}

TEST(QIFParser, HostileInputEndsCleanly) {
  struct Case {
    const char* name;
    std::vector<std::u16string> lines;
    size_t refusedLine = 0; // the line named by the refusal; 0 when the lines are read
  } cases[] = {
      {"empty", {}},
      {"only blanks", {u"", u"  ", u"\t"}},
      {"binary", {std::u16string(u"\0\x01\xFFFD\xD800!\x7F^", 8), u"\"", u"K", u"!", u"!:", u"M:"}},
      {"caret line", {std::u16string(1 << 20, u'^')}, 1},
      {"long field", {u"!Type:Bank", u"D" + std::u16string(1 << 20, u'1'), u"P" + std::u16string(10 << 20, u'x'),
                      u"T" + std::u16string(1 << 20, u'9'), u"^"}, 2},
      {"many address lines", std::vector<std::u16string>(200000, u"A" + std::u16string(50, u'a'))},
      {"truncated split", {u"!Type:Bank", u"T-1", u"S", u"E", u"$"}},
      {"headers only", {u"!Account", u"!Type:Memorized", u"!Type:Cat", u"!Type:Security", u"!Option:AutoSwitch"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QIFRead r;
    if (c.refusedLine == 0) {
      r.runLines(c.lines);
      EXPECT_GE(r.result, 0);
      EXPECT_EQ(r.progress.back(), std::make_pair(2, 0));
    } else {
      try {
        r.runLines(c.lines);
        ADD_FAILURE() << "read";
      } catch (const runtime::EFileError& e) {
        EXPECT_NE(e.Reason().find("line " + std::to_string(c.refusedLine) + ":"), std::string::npos) << e.what();
      }
      EXPECT_TRUE(r.items.empty());
    }
  }
}

// A field may be as long as a field can be; a longer line refuses the file, naming it and the line,
// before anything is handed over or any account is made.
TEST(QIFParser, LineLongerThanAFieldCanBeRefusesTheFile) {
  const std::u16string longest(MaxStatementFieldLength, u'p');
  QIFRead read;
  read.runLines({u"!Type:Bank", u"D01/02/2024", u"T-1.00", u"P" + longest, u"^"});
  ASSERT_EQ(read.items.size(), 1u);
  EXPECT_EQ(read.items[0]->Payee(), longest);

  QIFRead refused;
  try {
    refused.runLines({u"!Type:Bank", u"D01/02/2024", u"T-1.00", u"^", u"D01/03/2024", u"  P" + longest + u"pppppppp  ", u"^"});
    ADD_FAILURE() << "read";
  } catch (const runtime::EFileError& e) {
    EXPECT_EQ(std::string(e.what()),
              "/home/user/statements/march.qif: line 6: the line is longer than a statement field can be (32767 characters)");
  }
  EXPECT_TRUE(refused.items.empty());
  EXPECT_EQ(refused.accounts.Count(), 0);
}

// Every corpus file through the window's road (line list, reader dispatch, the window's callbacks and
// date order): each transaction handed over is numbered in order, belongs to an account of its file and
// is no split part of its own; and a few files give the transactions their text holds.
TEST(QIFParser, CorpusFilesThroughTheProductsRoad) {
  const std::filesystem::path dir = std::filesystem::path(morvaine::test::CorpusDir()) / "qif";
  if (!std::filesystem::is_directory(dir)) MORVAINE_SKIP_MISSING() << "corpus not present";
  struct TLoaded {
    TParsedAccounts accounts{[] { return 7u; }};
    std::vector<std::unique_ptr<TParsedTransaction>> items;
    int result = 0;
  };
  auto load = [](const std::filesystem::path& path) {
    auto r = std::make_unique<TLoaded>();
    TDateHelper dates(runtime::TFormatSettings::Invariant(), [] { return dateAt13(2026, 6, 15); });
    const runtime::TLineList lines = runtime::LoadLineListFromFile(path.string(), runtime::AnsiCodePage);
    r->result = TParserHelper::GetImportTransactions(
        r->accounts, lines.Lines, runtime::Utf8ToUtf16(path.string()), u"m/d/y", [](int, int) { return true; },
        [&](std::unique_ptr<TParsedTransaction> t) { r->items.push_back(std::move(t)); }, nullptr, nullptr, [] {},
        u"", dates);
    return r;
  };
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".qif") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const auto r = load(entry.path());
    EXPECT_GE(r->result, static_cast<int>(r->items.size()));
    int lastRow = 0;
    for (const auto& t : r->items) {
      EXPECT_GT(t->Row(), lastRow);
      lastRow = t->Row();
      EXPECT_FALSE(t->SplitPart());
      ASSERT_NE(t->Account(), nullptr);
      EXPECT_EQ(runtime::Utf16ToUtf8(t->FileName()), entry.path().filename().string());
    }
    ++files;
  }
  EXPECT_GT(files, 40);

  // Day-first dates proved by 23/10/2013 hold for the whole file, under the window's month-first order.
  const auto proven = load(dir / "qifparse-file.qif");
  ASSERT_EQ(proven->items.size(), 5u);
  EXPECT_DOUBLE_EQ(proven->items[0]->Date(), dateAt13(2013, 10, 23));
  EXPECT_DOUBLE_EQ(proven->items[1]->Date(), dateAt13(2013, 10, 11));
  EXPECT_DOUBLE_EQ(proven->items[3]->Date(), dateAt13(1993, 7, 25));
  const auto bank = load(dir / "jgnash-bank1.qif");
  ASSERT_EQ(bank->items.size(), 6u);
  EXPECT_EQ(bank->items[1]->Payee(), u"WALLY-WORLD");
  EXPECT_EQ(bank->items[1]->Amount(), -140);
  EXPECT_EQ(bank->items[1]->CheckNum(), u"2");
  const auto split = load(dir / "quiffen-test_split.qif");
  ASSERT_EQ(split->items.size(), 1u);
  EXPECT_EQ(split->items[0]->Amount(), -10);
  EXPECT_EQ(split->items[0]->GetSplitAmounts(0), -9);
  EXPECT_EQ(split->items[0]->GetSplitAmounts(1), -1);
}

TEST(QIFParser, CorpusSamples) {
  const std::filesystem::path dir = std::filesystem::path(morvaine::test::CorpusDir()) / "qif";
  if (!std::filesystem::is_directory(dir)) MORVAINE_SKIP_MISSING() << "corpus not present";
  auto load = [&](const char* name, const std::u16string& order = u"m/d/y") {
    auto r = std::make_unique<QIFRead>();
    const runtime::TLineList lines = runtime::LoadLineListFromFile((dir / name).string(), "windows-1252");
    r->runLines(std::vector<std::u16string>(lines.Lines.begin(), lines.Lines.end()), order);
    return r;
  };
  // Categories, splits, an investment register and a security list in one file.
  auto q = load("quiffen-test.qif");
  EXPECT_EQ(q->categories.size(), 2u);
  ASSERT_EQ(q->items.size(), 7u);
  EXPECT_EQ(q->item(1).Split().size(), 2u);
  EXPECT_EQ(q->item(5).Split().size(), 4u);
  EXPECT_DOUBLE_EQ(q->item(0).Date(), dateAt13(2020, 2, 10));
  EXPECT_EQ(q->item(6).Quantity(), 376);

  // Cash and investment accounts, categories and memorized records; day-first dates.
  auto p = load("qifparse-file.qif", u"d/m/y");
  EXPECT_EQ(p->categories.size(), 2u);
  EXPECT_EQ(p->memorized.size(), 2u);
  ASSERT_EQ(p->items.size(), 5u);
  EXPECT_EQ(p->item(0).Account()->AccountName, u"My Cash");
  EXPECT_DOUBLE_EQ(p->item(0).Date(), dateAt13(2013, 10, 23));
  EXPECT_EQ(p->item(2).Address(), u"via Roma44100, FerraraItaly");
  EXPECT_EQ(p->item(3).Account()->AccountType, AccountTypeInvestment);

  // Dates with three-digit years glued to the description.
  auto web = load("gnucash-web.qif");
  ASSERT_EQ(web->items.size(), 7u);
  EXPECT_DOUBLE_EQ(web->item(0).Date(), dateAt13(1999, 3, 25));

  // Comment lines before the account list; the register belongs to the account defined last.
  auto port = load("quiffen-test_unknown_account_type.qif");
  ASSERT_EQ(port->items.size(), 1u);
  EXPECT_EQ(port->item(0).AccountName(), u"Portfolio Account");
  EXPECT_EQ(port->item(0).InvestmentAction(), u"Cash");

  // Lines separated by CR only.
  auto cr = load("moneyguru-chr13_line_sep.qif");
  EXPECT_FALSE(cr->items.empty());
}

// A Latin-1 file read the window's way: not UTF-8, so the ANSI code page.
TEST(QIFParser, FileReadInTheAnsiCodePage) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("qif-latin1-" + std::to_string(::getpid()) + ".qif");
  runtime::WriteFileAtomically(file.string(), "!Type:Bank\nT-1\nPCaf\xE9\n^\n");
  const runtime::TLineList lines = runtime::LoadLineListFromFile(file.string(), runtime::AnsiCodePage);
  std::filesystem::remove(file);
  QIFRead r;
  r.runLines(std::vector<std::u16string>(lines.Lines.begin(), lines.Lines.end()));
  ASSERT_EQ(r.items.size(), 1u);
  EXPECT_EQ(r.item(0).Payee(), u"Caf\u00E9");
}
