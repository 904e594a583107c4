#include "app/ParsedTransactionView.h"
#include "import/DateHelper.h"

#include <gtest/gtest.h>

#include <memory>

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_OutputLayoutTest {

using namespace morvaine;
using Texts = std::vector<std::u16string>;

namespace {

TDate D(int y, int m, int d) {
  TDate r = 0;
  EXPECT_TRUE(runtime::TryEncodeDate(y, m, d, r));
  return r + 13.0 / 24; // dates read from statements carry 13:00
}

runtime::TFormatSettings German() {
  runtime::TFormatSettings fs;
  fs.DecimalSeparator = u',';
  fs.ThousandSeparator = u'.';
  fs.DateSeparator = u'.';
  fs.ShortMonthNames[2] = u"M\u00e4r";
  return fs;
}

class OutputLayout : public ::testing::Test {
protected:
  TParsedAccounts accounts{[] { return 7u; }};
  TParsedAccount* account = nullptr;
  std::vector<std::unique_ptr<TParsedTransaction>> list;

  void SetUp() override {
    account = TParsedAccount::Create(accounts, u"bank.ofx");
    account->AccountName = u"Checking";
    account->AccountID = u"1234";
    account->BankID = u"021000021";
    account->AccountRawType = u"CHECKING";
    account->Currency = u"USD";
  }
  TParsedTransaction& Add(double amount, TDate date = 0) {
    list.push_back(std::make_unique<TParsedTransaction>(account));
    auto& t = *list.back();
    t.SetRow(static_cast<int>(list.size()));
    t.SetAmount(amount);
    if (date != 0) t.SetDate(date);
    return t;
  }
};

} // namespace

TEST_F(OutputLayout, RegularRowWithOutputFormats) {
  auto& t = Add(1234.5, D(2024, 3, 15));
  t.SetPayee(u"ACME");
  t.SetMappedPayee(u"Acme Corp");
  t.SetMemo(u"Invoice 7, paid");
  t.SetCheckNum(u"101");
  t.SetReference(u"FIT123");
  t.SetTransType(u"CREDIT");
  t.SetQuantity(7);
  t.SetCommission(10);
  t.SetBalance(5000.25);
  t.SetSettleDate(D(2024, 3, 18));
  const TParsedTransactionView view;
  const Texts expected{u"1", u"03/15/2024", u"1234.50", u"1234.50", u"", u"Acme Corp", u"Invoice 7, paid", u"101",
                       u"USD", u"" /* the first "Unique Trans. ID" stays empty */, u"", u"", u"", u"",
                       u"174.928600" /* computed price, 4 decimals */, u"7.000000", u"10.00", u"CREDIT", u"FIT123", u"021000021", u"1234",
                       u"CHECKING", u"5000.25", u"03/15/2024", u"03/18/2024",
                       u"" /* no trade date: empty, not 12/30/1899 */};
  EXPECT_EQ(view.Row(t, true), expected);
  EXPECT_EQ(TParsedTransactionView::Header().size(), 26u);

  auto& w = Add(-20);
  const Texts row = view.Row(w, true);
  EXPECT_EQ(row[2], u"-20.00");
  EXPECT_EQ(row[3], u"");
  EXPECT_EQ(row[4], u"20.00");
  EXPECT_EQ(row[1], u""); // no date at all
  EXPECT_EQ(row[14], u"0.000000");
}

TEST_F(OutputLayout, ViewAndOutputFormatsFollowTheLocaleWhereThePatternAsks) {
  auto& t = Add(1234.5, D(2024, 3, 15));
  TParsedTransactionView us;
  EXPECT_EQ(us.Row(t, false)[1], u"2024-Mar-15");
  EXPECT_EQ(us.Row(t, false)[2], u"1,234.50");

  TParsedTransactionView de(German());
  EXPECT_EQ(de.Row(t, false)[1], u"2024-M\u00e4r-15");
  EXPECT_EQ(de.Row(t, false)[2], u"1.234,50");
  // A chosen output date format with quoted separators is the same in every locale.
  de.SetOutputDateFormat(u"DD\"/\"MM\"/\"YYYY");
  EXPECT_EQ(de.Row(t, true)[1], u"15/03/2024");

  // Every choice of "Output Dates:" writes the same text in every locale.
  const std::pair<std::u16string, std::u16string> choices[] = {{u"YYYY-MM-DD", u"2024-03-15"},
                                                               {u"MM/DD/YYYY", u"03/15/2024"},
                                                               {u"DD/MM/YYYY", u"15/03/2024"},
                                                               {u"YYYY/MM/DD", u"2024/03/15"}};
  for (const auto& [choice, text] : choices) {
    de.SetOutputDateFormat(TDateHelper::NormalizeDateFormat(choice));
    EXPECT_EQ(de.Row(t, true)[1], text);
    EXPECT_EQ(de.Row(t, true)[23], text); // the initiated date follows the same format
  }

  // ColumnValue uses the current set, which SetFormats chooses; Row leaves it alone.
  EXPECT_EQ(us.ColumnValue(t, 2), u"1,234.50");
  us.SetFormats(true);
  EXPECT_EQ(us.ColumnValue(t, 2), u"1234.50");
  (void)us.Row(t, false);
  EXPECT_EQ(us.ColumnValue(t, 2), u"1234.50");
  EXPECT_EQ(us.ColumnValue(t, 9), u"");
  EXPECT_EQ(us.ColumnValue(t, 26), u"");
  EXPECT_EQ(us.ColumnValue(t, -1), u"");
}

TEST_F(OutputLayout, ProductLayouts) {
  auto& t = Add(-42.5, D(2024, 3, 15));
  t.SetPayee(u"  Coffee Shop ");
  t.SetMemo(u"Latte");
  t.SetRawCategory(u"Dining");
  t.SetReference2(u"R2");
  t.SetCheckNum(u"55");
  const TParsedTransactionView us;
  EXPECT_EQ(us.MintRow(t), (Texts{u"3/15/2024", u"Coffee Shop", u"Coffee Shop", u"42.50", u"debit", u"Dining",
                                  u"Checking", u"", u"Latte R2"}));
  EXPECT_EQ(us.QBRow(t), (Texts{u"03/15/2024", u"Latte R2", u"-42.50"}));
  EXPECT_EQ(us.XeroRow(t), (Texts{u"03/15/2024", u"-42.50", u"  Coffee Shop ", u"Latte", u"R2", u"55"}));
  EXPECT_EQ(us.POSHRow(t), (Texts{u"15/03/2024", u"-42.50", u"Latte R2"}));

  // Mint and POSH dates keep "/" in a locale whose date separator is a point.
  const TParsedTransactionView de(German());
  EXPECT_EQ(de.MintRow(t)[0], u"3/15/2024");
  EXPECT_EQ(de.POSHRow(t)[0], u"15/03/2024");

  // Description falls back to the memo, then to the category; a zero amount is a debit.
  auto& z = Add(0, D(2024, 1, 2));
  z.SetRawCategory(u"Groceries");
  auto mint = us.MintRow(z);
  EXPECT_EQ(mint[1], u"Groceries");
  EXPECT_EQ(mint[2], u"Groceries");
  EXPECT_EQ(mint[3], u"0.00");
  EXPECT_EQ(mint[4], u"debit");
  z.SetMemo(u" Bread ");
  EXPECT_EQ(us.MintRow(z)[1], u"Bread");
  EXPECT_EQ(us.MintRow(Add(3))[4], u"credit");
  EXPECT_EQ(us.QBRow(z)[2], u"0.00");
}

TEST_F(OutputLayout, GridTexts) {
  auto& t = Add(-1234.5, D(2024, 1, 5));
  t.SetPayee(u"ACME");
  t.SetMappedPayee(u"Acme Corp");
  TParsedTransactionView view;
  EXPECT_EQ(view.GridValue(t, 1, u""), u"2024-Jan-05");
  // The grid's own date pattern, whatever the view date format holds.
  view.SetViewDateFormat(u"dd/mm/yy");
  EXPECT_EQ(view.GridValue(t, 1, u""), u"2024-Jan-05");
  EXPECT_EQ(view.GridValue(t, 2, u""), u"-1,234.50");
  EXPECT_EQ(view.GridValue(t, 3, u""), u"");
  EXPECT_EQ(view.GridValue(t, 4, u""), u"1,234.50");
  EXPECT_EQ(view.GridValue(t, 5, u""), u"ACME");
  EXPECT_EQ(view.Row(t, true)[5], u"Acme Corp");
  EXPECT_EQ(view.GridValue(t, 24, u""), u""); // no settle date
  t.SetQuantity(1234.5);
  EXPECT_EQ(view.GridValue(t, 15, u""), u"1,234.500000");
  EXPECT_EQ(view.GridValue(t, 15, u"yyyy"), u"1234.500000");
  EXPECT_EQ(view.GridValue(t, 2, u"yyyy"), u"-1234.50");
  EXPECT_EQ(view.GridValue(t, 1, u"yyyy"), u"2024");
}

TEST_F(OutputLayout, ChangeAmountSignSwapsAmountsAndSplitParts) {
  auto& t = Add(10);
  auto& part1 = Add(0);
  auto& part2 = Add(0);
  t.AddSplitTransaction(&part1);
  t.AddSplitTransaction(&part2);
  part1.SetSplitAmount(4);
  part2.SetSplitAmount(-6);
  ChangeAmountSign(t);
  EXPECT_EQ(t.AmountIn(), 0);
  EXPECT_EQ(t.AmountOut(), 10);
  EXPECT_EQ(part1.SplitAmount(), -4);
  EXPECT_EQ(part2.SplitAmount(), 6);
  const TParsedTransactionView view;
  EXPECT_EQ(view.Row(t, true)[2], u"-10.00");
  EXPECT_EQ(view.Row(t, true)[4], u"10.00");
  ChangeAmountSign(t);
  EXPECT_EQ(t.Amount(), 10);
  EXPECT_EQ(part1.SplitAmount(), 4);
}

} // namespace file_OutputLayoutTest
