/*
 * Checks parsed transactions together with the accounts, the registry and the security lists they
 * are tied to. A transaction made with an account enters itself in that account's list and leaves
 * it when destroyed. The registry owns the accounts, while a transaction belongs to whoever holds
 * its pointer: the test, a split parent, or an account asked to keep it. Much of what is tested
 * follows from this: date ranges that move as transactions come and go, and links that must be
 * cleared whichever side is released first. The remaining tests cover derived values, text
 * clean-up and lookup of securities.
 */
#include "import/ParsedTransaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace morvaine;

namespace {

// The function supplies the number that ends each list identifier, so with 12345 the first account
// is always A1-12345. The registry is returned without a copy or a move.
TParsedAccounts fixedAccounts() {
  return TParsedAccounts([] { return 12345u; });
}

} // namespace

TEST(ParsedTransaction, SetAmountSplitsIntoInAndOut) {
  TParsedTransaction t;
  EXPECT_FALSE(t.isTouched());
  // Zero is an amount like any other: HasAmount turns true although both sides stay 0.
  t.SetAmount(0);
  EXPECT_EQ(t.AmountIn(), 0);
  EXPECT_EQ(t.AmountOut(), 0);
  EXPECT_EQ(t.Amount(), 0);
  EXPECT_TRUE(t.HasAmount());
  EXPECT_TRUE(t.isTouched());
  // The outgoing side is stored without its sign, and each new amount clears the other side: after
  // -12.5 only AmountOut is set, after 7 only AmountIn.
  t.SetAmount(-12.5);
  EXPECT_EQ(t.AmountIn(), 0);
  EXPECT_EQ(t.AmountOut(), 12.5);
  EXPECT_EQ(t.Amount(), -12.5);
  t.SetAmount(7);
  EXPECT_EQ(t.AmountIn(), 7);
  EXPECT_EQ(t.AmountOut(), 0);
}

TEST(ParsedTransaction, SettersKeepDerivedFields) {
  TParsedTransaction t;
  // Not every setter marks the transaction as touched: the raw investment action and the raw tag
  // leave the flag alone.
  t.SetRawInvestmentAction(u"BUY");
  t.SetRawTag(u"tag");
  EXPECT_FALSE(t.isTouched());

  // The first date set also becomes the initiated date; a later one changes only the date itself.
  t.SetDate(45000);
  t.SetDate(45010);
  EXPECT_EQ(t.InitiatedDate(), 45000);
  EXPECT_EQ(t.Date(), 45010);

  // The link goes one way: setting the payee sets the mapped payee too, but setting the mapped
  // payee leaves the payee alone. A custom mapping must therefore be set after the payee.
  t.SetPayee(u"ACME");
  EXPECT_EQ(t.MappedPayee(), u"ACME");
  t.SetMappedPayee(u"Acme Inc");
  EXPECT_EQ(t.Payee(), u"ACME");

  EXPECT_FALSE(t.HasCategoryOrMemo());
  // The raw category also fills the category-only text, and that alone makes HasCategory true.
  t.SetRawCategory(u"Food");
  EXPECT_EQ(t.RawJustCategory(), u"Food");
  EXPECT_TRUE(t.HasCategory());
  t.SetMemo(u"lunch");
  EXPECT_TRUE(t.HasMemo());
  EXPECT_TRUE(t.isTouched());
  t.SetNotTouched();
  EXPECT_FALSE(t.isTouched());
}

TEST(ParsedTransaction, TextViews) {
  TParsedTransaction t;
  EXPECT_EQ(t.Description(), u"");
  EXPECT_EQ(t.NotesWithoutCategory(), u"");
  // While there is no payee the memo serves as description, and the notes without category are the
  // memo alone. With a payee they become "payee: memo".
  t.SetMemo(u"memo");
  EXPECT_EQ(t.Description(), u"memo");
  EXPECT_EQ(t.NotesWithoutCategory(), u"memo");
  EXPECT_EQ(t.Notes(), u"memo");
  t.SetReference2(u"ref2");
  EXPECT_EQ(t.Notes(), u"memo ref2");
  t.SetPayee(u"payee");
  EXPECT_EQ(t.Description(), u"payee");
  EXPECT_EQ(t.DescriptionOriginal(), u"payee");
  EXPECT_EQ(t.NotesWithoutCategory(), u"payee: memo");
  // The tag stands in for the class only until a class is set.
  t.SetRawTag(u"tag");
  EXPECT_EQ(t.ClassTag(), u"tag");
  t.SetRawClass(u"class");
  EXPECT_EQ(t.ClassTag(), u"class");
  // Without an account every account field is empty.
  EXPECT_EQ(t.AccountID(), u"");
  EXPECT_EQ(t.AccountType(), 0);
  EXPECT_EQ(t.AccountBalance(), 0);
  EXPECT_EQ(t.ParentAccountName(), u"");
}

TEST(ParsedTransaction, PriceComputedWhenNotStored) {
  TParsedTransaction t;
  t.SetAmount(-1000);
  t.SetCommission(10);
  t.SetQuantity(7);
  // The price is worked out from the size of the amount less the commission, rounded to four
  // places: (1000 - 10) / 7 = 141.42857, so 141.4286.
  EXPECT_DOUBLE_EQ(t.Price(), 141.4286);
  t.SetPrice(12.5);
  // A stored price wins, even though amount and quantity are still there.
  EXPECT_EQ(t.Price(), 12.5);
  TParsedTransaction noQuantity;
  noQuantity.SetAmount(5);
  // Without a quantity the price is 0, and no division takes place.
  EXPECT_EQ(noQuantity.Price(), 0);
  // Halves round to even: 0.00125 * 10000 = 12.5 -> 12.
  TParsedTransaction half;
  half.SetAmount(0.0125);
  half.SetQuantity(10);
  EXPECT_DOUBLE_EQ(half.Price(), 0.0012);
}

TEST(ParsedTransaction, SplitParts) {
  auto accounts = fixedAccounts();
  TParsedAccount* a = TParsedAccount::Create(accounts, u"f.qif");
  auto parent = std::make_unique<TParsedTransaction>(a);
  parent->SetAmount(-30);
  // Split parts are owned by their parent and listed by the account.
  TParsedTransaction* p1 = parent->AddSplitPart(std::make_unique<TParsedTransaction>(a));
  // This part is a local variable and is only linked to the parent, unlike the first, which the
  // parent owns.
  TParsedTransaction p2(a);
  p1->SetSplitAmount(-10);
  p1->SetRawCategory(u"Food");
  p2.SetSplitAmount(-20);
  p2.SetRawCategory(u"Gas");
  // A null part is refused with -1. Otherwise the result is the position of the part, here 1 as
  // the owned part already holds 0.
  EXPECT_EQ(parent->AddSplitTransaction(nullptr), -1);
  EXPECT_EQ(parent->AddSplitTransaction(&p2), 1);
  EXPECT_TRUE(parent->SplitParent());
  EXPECT_TRUE(p1->SplitPart());
  // A parent reports no split amount of its own, so parent and parts are not counted twice; its
  // full amount stays readable through Amount. A transaction without parts reports its amount
  // here, see the 4 below.
  EXPECT_EQ(parent->SplitAmount(), 0);
  EXPECT_EQ(parent->Amount(), -30);
  EXPECT_EQ(parent->GetSplitAmounts(1), -20);
  EXPECT_EQ(parent->GetSplitCategory(0), u"Food");
  // A position outside the list, negative or too large, gives 0 or an empty text.
  EXPECT_EQ(parent->GetSplitAmounts(2), 0);
  EXPECT_EQ(parent->GetSplitAmounts(-1), 0);
  EXPECT_EQ(parent->GetSplitCategory(5), u"");
  TParsedTransaction plain;
  plain.SetAmount(4);
  EXPECT_EQ(plain.SplitAmount(), 4);
  parent.reset(); // the part it owns goes with it and leaves the account
  // The linked part remains in the account because the parent never owned it; only the owned part
  // was destroyed.
  EXPECT_EQ(a->Transactions(), std::vector<TParsedTransaction*>{&p2});
}

TEST(ParsedAccount, LabelsAndIdentifiers) {
  // Name and number are joined by a colon. If one is missing the other stands alone, then the type
  // is used, and last the word Default.
  EXPECT_EQ(TParsedAccount::GetAccountLabel(u"Checking", u"1234", u"BANK"), u"Checking:1234");
  EXPECT_EQ(TParsedAccount::GetAccountLabel(u"", u"1234", u"BANK"), u"1234");
  EXPECT_EQ(TParsedAccount::GetAccountLabel(u"Checking", u"", u"BANK"), u"Checking");
  EXPECT_EQ(TParsedAccount::GetAccountLabel(u"", u"", u"BANK"), u"BANK");
  EXPECT_EQ(TParsedAccount::GetAccountLabel(u"", u"", u""), u"Default");

  auto accounts = fixedAccounts();
  TParsedAccount* a = TParsedAccount::Create(accounts, u"x.ofx");
  // The list identifier is built from the letter A, a count that rises with each account created,
  // and the registry's number.
  EXPECT_EQ(a->ListID(), u"A1-12345");
  EXPECT_EQ(a->FileName, u"x.ofx");
  a->AccountID = u"1234";
  // A sub-account number equal to the account number adds nothing and is not repeated. A different
  // one is joined with a dash, and it stands alone when the account number is empty.
  a->SubAccountID = u"1234";
  EXPECT_EQ(a->GetAccountID(), u"1234");
  a->SubAccountID = u"9876";
  EXPECT_EQ(a->GetAccountID(), u"1234-9876");
  a->AccountID = u"";
  EXPECT_EQ(a->GetAccountID(), u"9876");

  a->AccountID = u"55";
  EXPECT_EQ(a->QBJAccountName(), u"55");
  a->AccountName = u"Visa";
  // The name is put in upper case and followed by # and the number; without a name the number is
  // used by itself.
  EXPECT_EQ(a->QBJAccountName(), u"VISA#55");
  a->AccountRawType = u"CREDITCARD";
  EXPECT_EQ(a->FinalAccountType(), u"CREDITCARD");
  a->TargetAccountRawType = u"Bank";
  // A target type set for the account wins over the type read from the file.
  EXPECT_EQ(a->FinalAccountType(), u"Bank");
  EXPECT_EQ(TParsedAccount::Create(accounts, u"y.ofx")->ListID(), u"A2-12345");
}

TEST(ParsedAccount, AccountTypeFromText) {
  // Texts that hold several keywords fix the order of the tests: "SAVINGS BANK" counts as bank (1)
  // and not as savings (8), "DEBIT CARD" as 1 and not as a credit card (2), and "CREDITLINE" as 7.
  // Case does not matter, and unknown or empty text gives 0.
  const struct {
    const char16_t* text;
    int code;
  } cases[] = {
      {u"DEBIT CARD", 1}, {u"SAVINGS BANK", 1}, {u"Checking", 1}, {u"cash", 3},   {u"CREDITLINE", 7},
      {u"Savings", 8},    {u"Invst", 4},        {u"Credit Card", 2}, {u"MasterCard", 2}, {u"Money Market", 0},
      {u"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TParsedAccount::GetAccountType(c.text), c.code);
}

TEST(ParsedAccount, DateRangeFollowsTransactions) {
  auto accounts = fixedAccounts();
  TParsedAccount* a = TParsedAccount::Create(accounts, u"f");
  auto t1 = std::make_unique<TParsedTransaction>(a);
  // The date is set after the transaction has joined the account, so the setter has to update the
  // account's range. Here the dates 100, 50 and 200 give 50 to 200.
  t1->SetDate(100);
  auto t2 = std::make_unique<TParsedTransaction>(a);
  t2->SetDate(50);
  auto t3 = std::make_unique<TParsedTransaction>(a);
  t3->SetDate(200);
  EXPECT_EQ(a->MinDate(), 50);
  EXPECT_EQ(a->MaxDate(), 200);
  // When the transaction at the edge leaves, the range is worked out again from those that remain:
  // the maximum falls from 200 to 100.
  t3.reset();
  EXPECT_EQ(a->Transactions().size(), 2u);
  EXPECT_EQ(a->MaxDate(), 100);
  // An undated transaction (readers add it before they set its date) leaves the range alone.
  auto t0 = std::make_unique<TParsedTransaction>(a);
  a->RefreshMinMaxDate();
  EXPECT_EQ(a->MinDate(), 50);
  EXPECT_EQ(a->MaxDate(), 100);
  t0.reset();
  t1.reset();
  // The last transaction leaving keeps the range as it was.
  t2.reset();
  EXPECT_FALSE(a->HasTransactions());
  EXPECT_EQ(a->MinDate(), 50);
  EXPECT_EQ(a->MaxDate(), 50);
}

TEST(ParsedAccount, AddTransactionOnceAndSwitching) {
  auto accounts = fixedAccounts();
  TParsedAccount* a = TParsedAccount::Create(accounts, u"f");
  a->AccountName = u"Checking";
  a->AccountID = u"1";
  TParsedAccount* b = TParsedAccount::Create(accounts, u"f");
  b->AccountName = u"Visa";
  auto t = std::make_unique<TParsedTransaction>(a);
  // The constructor has already entered the transaction, so this second call must not list it
  // twice.
  a->AddTransaction(t.get());
  EXPECT_EQ(a->Transactions().size(), 1u);

  t->SetNotTouched();
  // A null target changes nothing: the transaction stays with its account and is not marked as
  // touched.
  EXPECT_EQ(t->SwitchAccount(nullptr), nullptr);
  EXPECT_FALSE(t->isTouched());
  // Switching takes the transaction out of the old list, enters it in the new one and marks it as
  // touched.
  EXPECT_EQ(t->SwitchAccount(b), b);
  EXPECT_TRUE(t->isTouched());
  EXPECT_FALSE(a->HasTransactions());
  EXPECT_EQ(t->Account(), b);
  EXPECT_EQ(t->AccountName(), u"Visa");

  // The label "Checking:1" is name and number joined, and it matches the first account. The file
  // name given is not needed then, and no account is added.
  EXPECT_EQ(t->AssignAccount(accounts, u"Checking:1", u"g"), a);
  EXPECT_EQ(b->Transactions().size(), 0u);
  EXPECT_EQ(accounts.Count(), 2);
  // An unknown label creates an account for the file (the label itself is not stored).
  TParsedAccount* c = t->AssignAccount(accounts, u"Savings", u"g.qif");
  EXPECT_EQ(accounts.Count(), 3);
  EXPECT_EQ(c->FileName, u"g.qif");
  EXPECT_EQ(t->Account(), c);

  auto u = std::make_unique<TParsedTransaction>(accounts, u"Visa", u"h");
  EXPECT_EQ(u->Account(), b);

  // The parent is found by label, like any account, so no new account is made for a known name.
  TParsedAccount* parent = a->AssignParentAccount(u"Visa", u"h");
  EXPECT_EQ(parent, b);
  // Type and number are set on the parent after the link was made, yet the child's transactions
  // see them: the values are read through the link and not copied when it is set.
  b->AccountRawType = u"CREDITCARD";
  b->AccountID = u"77";
  auto v = std::make_unique<TParsedTransaction>(a);
  EXPECT_EQ(v->ParentAccountName(), u"Visa");
  EXPECT_EQ(v->ParentAccountID(), u"77");
  EXPECT_EQ(v->ParentAccountType(), u"CREDITCARD");
}

TEST(ParsedAccount, ApplyBalanceBothDirections) {
  auto accounts = fixedAccounts();
  // Makes an account with one transaction per amount and a balance text of 100. The transactions
  // go to the end of the shared list, so the positions run on: 0 to 2 for the first account, 3 to
  // 5 for the second, 6 and 7 for the third.
  auto build = [&](std::initializer_list<double> amounts, std::vector<std::unique_ptr<TParsedTransaction>>& own) {
    TParsedAccount* a = TParsedAccount::Create(accounts, u"f");
    for (double x : amounts) {
      own.push_back(std::make_unique<TParsedTransaction>(a));
      own.back()->SetAmount(x);
    }
    a->RawBalance = u"100";
    return a;
  };
  std::vector<std::unique_ptr<TParsedTransaction>> own;
  TParsedAccount* newestFirst = build({10, -5, 20}, own);
  // With the newest first, the final balance belongs to the first row, and each next row is the
  // balance above less the amount above: 100, 100 - 10 = 90, 90 - (-5) = 95.
  newestFirst->ApplyBalance(true, true);
  EXPECT_EQ(newestFirst->Balance, 100);
  EXPECT_EQ(own[0]->Balance(), 100);
  EXPECT_EQ(own[1]->Balance(), 90);
  EXPECT_EQ(own[2]->Balance(), 95);

  TParsedAccount* oldestFirst = build({20, -5, 10}, own);
  // With the oldest first the walk starts at the end: the last row gets 100, the one before 100 -
  // 10 = 90, and the first 90 - (-5) = 95.
  oldestFirst->ApplyBalance(false, false);
  EXPECT_EQ(own[3]->Balance(), 95);
  EXPECT_EQ(own[4]->Balance(), 90);
  EXPECT_EQ(own[5]->Balance(), 100);

  // A balance text that does not convert keeps the current balance as the start; (true, false) adds.
  TParsedAccount* qif = build({1, 2}, own);
  qif->RawBalance = u"";
  qif->Balance = 3;
  qif->ApplyBalance(true, false);
  // The first row shows the starting balance and the next adds the amount of the row before it: 3
  // + 1 = 4. Its own amount of 2 is not yet included.
  EXPECT_EQ(own[6]->Balance(), 3);
  EXPECT_EQ(own[7]->Balance(), 4);

  // The number conventions are explicit: with a decimal comma "1,5" is read, "1.5" is not.
  runtime::TFormatSettings comma;
  comma.DecimalSeparator = u',';
  qif->RawBalance = u"1,5";
  qif->ApplyBalance(true, false, comma);
  EXPECT_EQ(qif->Balance, 1.5);
  qif->RawBalance = u"1.5";
  qif->ApplyBalance(true, false, comma);
  // The text could not be read, so the balance of 1.5 from the call before is still in place.
  EXPECT_EQ(qif->Balance, 1.5);
  qif->RawBalance = u"2.5";
  qif->ApplyBalance(true, false);
  EXPECT_EQ(qif->Balance, 2.5);
}

TEST(ParsedTransaction, EnhanceMemo) {
  // A payee that only names the kind of payment gives way to the memo. Its text is added to the
  // memo only when it carries something more, such as #44. A real payee stays, and can be put in
  // front of a memo that names only the payment: "ACME BILL PAYMENT 55". Equal texts are not
  // doubled.
  const struct {
    const char16_t *payee, *memo, *wantPayee, *wantMemo;
  } cases[] = {
      {u"POS PURCHASE", u"COFFEE SHOP 123", u"COFFEE SHOP 123", u"COFFEE SHOP 123"},
      {u"POS PURCHASE", u"", u"POS PURCHASE", u""}, // no memo to take: the only description stays
      {u"POS PURCHASE #44", u"COFFEE SHOP 123", u"COFFEE SHOP 123", u"COFFEE SHOP 123 POS PURCHASE #44"},
      {u"Debit Purchase - Store #12", u"", u"Debit Purchase - Store #12", u""},
      {u"ACME", u"BILL PAYMENT 55", u"ACME", u"ACME BILL PAYMENT 55"},
      {u"ACME  STORE", u"a   b", u"ACME STORE", u"a b"},
      {u"ACME", u"ACME", u"ACME", u"ACME"},
  };
  for (const auto& c : cases) {
    TParsedTransaction t;
    t.SetPayee(c.payee);
    t.SetMemo(c.memo);
    // Setting payee and memo marks the transaction as touched, so the flag is cleared here to show
    // that enhancing leaves it unchanged.
    t.SetNotTouched();
    t.EnhanceMemo();
    EXPECT_EQ(t.Payee(), c.wantPayee);
    EXPECT_EQ(t.Memo(), c.wantMemo);
    EXPECT_EQ(t.MappedPayee(), c.payee); // the payee as the file gave it
    EXPECT_FALSE(t.isTouched());
    // Setting the memo and enhancing in one step gives the same, the memo set as SetMemo sets it.
    TParsedTransaction u;
    u.SetPayee(c.payee);
    u.SetNotTouched();
    u.SetMemoAndEnhance(c.memo);
    EXPECT_EQ(u.Payee(), c.wantPayee);
    EXPECT_EQ(u.Memo(), c.wantMemo);
    EXPECT_EQ(u.MappedPayee(), c.payee);
    EXPECT_TRUE(u.HasMemo());
    // Here the flag is set, because this call also sets the memo, where EnhanceMemo alone only
    // reworks texts that were already present.
    EXPECT_TRUE(u.isTouched());
  }
}

// Every run of blanks in a payee or memo becomes one blank, wherever the runs stand: every text of up to
// ten units made of blanks and letters.
TEST(ParsedTransaction, EnhanceMemoCollapsesEveryRunOfBlanks) {
  // A plain model to compare with: it removes one blank of the first pair until no pair is left,
  // so three blanks take two passes. Blanks at either end are reduced to one but not trimmed.
  const auto collapsed = [](std::u16string text) {
    for (size_t at; (at = text.find(u"  ")) != std::u16string::npos;) text.erase(at, 1);
    return text;
  };
  // All patterns of each length are tried, 1 + 2 + 4 and so on up to 1024, which makes 2047 texts.
  for (size_t length = 0; length <= 10; ++length)
    for (unsigned bits = 0; bits < (1u << length); ++bits) {
      std::u16string text;
      // Bit i of the pattern decides place i: pattern 5 (binary 101) at length 3 gives blank, x,
      // blank.
      for (size_t i = 0; i < length; ++i) text += (bits >> i & 1) ? u' ' : u'x';
      TParsedTransaction t;
      // The blank after ACME meets a text that may begin with blanks itself, so runs that cross
      // the join are covered too.
      t.SetPayee(u"ACME " + text);
      t.SetMemo(text);
      t.EnhanceMemo();
      EXPECT_EQ(t.Memo(), collapsed(text)) << bits << " of " << length;
      EXPECT_EQ(t.Payee(), collapsed(u"ACME " + text)) << bits << " of " << length;
    }
  // Longer texts, with the first run of blanks at every place and of every length up to four.
  for (size_t at = 0; at < 40; ++at)
    for (size_t run = 1; run <= 4; ++run) {
      std::u16string text(40, u'x');
      // Only the units left in the text are replaced, but the full run is put in. At place 39 with
      // a run of 4, one x makes way for four blanks, and the text grows to 43 units.
      text.replace(at, std::min(run, text.size() - at), run, u' ');
      // The tail adds a second run, so the scan has to go on after the first one it finds.
      text += u" y  z";
      TParsedTransaction t;
      t.SetPayee(u"ACME");
      t.SetMemo(text);
      t.EnhanceMemo();
      EXPECT_EQ(t.Memo(), collapsed(text)) << at << ", " << run;
    }
}

// Every stored text and number keeps its own value, whether set on a new transaction or after others.
TEST(ParsedTransaction, EachPropertyKeepsItsOwnValue) {
  using TText = std::pair<const std::u16string& (TParsedTransaction::*)() const,
                          void (TParsedTransaction::*)(std::u16string)>;
  // Positions in this table matter. The check below names payee (7) and mapped payee (25) by
  // number, and the raw category must stay second to receive "value b". The mapped payee also has
  // to come after the payee, whose setter would overwrite it when all are set in turn.
  const TText texts[] = {
      {&TParsedTransaction::RawDate, &TParsedTransaction::SetRawDate},
      {&TParsedTransaction::RawCategory, &TParsedTransaction::SetRawCategory},
      {&TParsedTransaction::RawClass, &TParsedTransaction::SetRawClass},
      {&TParsedTransaction::ParentClass, &TParsedTransaction::SetParentClass},
      {&TParsedTransaction::IIFType, &TParsedTransaction::SetIIFType},
      {&TParsedTransaction::RawTag, &TParsedTransaction::SetRawTag},
      {&TParsedTransaction::Memo, &TParsedTransaction::SetMemo},
      {&TParsedTransaction::Payee, &TParsedTransaction::SetPayee},
      {&TParsedTransaction::NameType, &TParsedTransaction::SetNameType},
      {&TParsedTransaction::Reference, &TParsedTransaction::SetReference},
      {&TParsedTransaction::Reference2, &TParsedTransaction::SetReference2},
      {&TParsedTransaction::CheckNum, &TParsedTransaction::SetCheckNum},
      {&TParsedTransaction::TransType, &TParsedTransaction::SetTransType},
      {&TParsedTransaction::Address, &TParsedTransaction::SetAddress},
      {&TParsedTransaction::Cleared, &TParsedTransaction::SetCleared},
      {&TParsedTransaction::Reimbursed, &TParsedTransaction::SetReimbursed},
      {&TParsedTransaction::InvestmentAction, &TParsedTransaction::SetInvestmentAction},
      {&TParsedTransaction::RawInvestmentAction, &TParsedTransaction::SetRawInvestmentAction},
      {&TParsedTransaction::SecurityName, &TParsedTransaction::SetSecurityName},
      {&TParsedTransaction::SecurityID, &TParsedTransaction::SetSecurityID},
      {&TParsedTransaction::Ticker, &TParsedTransaction::SetTicker},
      {&TParsedTransaction::SecurityType, &TParsedTransaction::SetSecurityType},
      {&TParsedTransaction::OptionSellType, &TParsedTransaction::SetOptionSellType},
      {&TParsedTransaction::OptionBuyType, &TParsedTransaction::SetOptionBuyType},
      {&TParsedTransaction::Entry, &TParsedTransaction::SetEntry},
      {&TParsedTransaction::MappedPayee, &TParsedTransaction::SetMappedPayee},
      {&TParsedTransaction::InvItem, &TParsedTransaction::SetInvItem},
  };
  using TNumber = std::pair<double (TParsedTransaction::*)() const, void (TParsedTransaction::*)(double)>;
  // Only numbers that read back as stored belong here. Price qualifies because it is set along
  // with the others; left unset, it would be computed from amount and quantity.
  const TNumber numbers[] = {
      {&TParsedTransaction::Price, &TParsedTransaction::SetPrice},
      {&TParsedTransaction::Quantity, &TParsedTransaction::SetQuantity},
      {&TParsedTransaction::Commission, &TParsedTransaction::SetCommission},
      {&TParsedTransaction::AmountTransferred, &TParsedTransaction::SetAmountTransferred},
      {&TParsedTransaction::Fees, &TParsedTransaction::SetFees},
      {&TParsedTransaction::Markup, &TParsedTransaction::SetMarkup},
  };
  // Each property alone on a new transaction: read back, and every other one still empty / 0.
  for (size_t i = 0; i < std::size(texts); ++i) {
    TParsedTransaction t;
    (t.*texts[i].second)(u"v" + std::u16string(1, static_cast<char16_t>(u'a' + i)));
    // Each getter is read after a single setter, so two properties sharing one place would show up
    // as a value where an empty text is expected.
    for (size_t k = 0; k < std::size(texts); ++k) {
      const bool alias = (i == 7 && k == 25); // SetPayee sets MappedPayee as well
      if (k == i || alias) EXPECT_EQ((t.*texts[k].first)().size(), 2u) << i << " " << k;
      else EXPECT_EQ((t.*texts[k].first)(), u"") << i << " " << k;
    }
    for (const TNumber& n : numbers) EXPECT_EQ((t.*n.first)(), 0) << i;
  }
  // All of them together.
  TParsedTransaction all;
  for (size_t i = 0; i < std::size(texts); ++i)
    (all.*texts[i].second)(u"value " + std::u16string(1, static_cast<char16_t>(u'a' + i)));
  // The values 1.5, 2.5 and so on up to 6.5 have exact binary forms, so comparing them without a
  // tolerance is correct.
  for (size_t i = 0; i < std::size(numbers); ++i) (all.*numbers[i].second)(1.5 + static_cast<double>(i));
  for (size_t i = 0; i < std::size(texts); ++i)
    EXPECT_EQ((all.*texts[i].first)(), u"value " + std::u16string(1, static_cast<char16_t>(u'a' + i))) << i;
  for (size_t i = 0; i < std::size(numbers); ++i) EXPECT_EQ((all.*numbers[i].first)(), 1.5 + static_cast<double>(i));
  // The category-only text follows the raw category, the second entry of the table, and must
  // survive all the later setters.
  EXPECT_EQ(all.RawJustCategory(), u"value b");
  // Clearing a text or a number reads back empty / 0, and a negative zero keeps its sign.
  all.SetTicker(u"");
  all.SetFees(0);
  EXPECT_EQ(all.Ticker(), u"");
  EXPECT_EQ(all.Fees(), 0);
  TParsedTransaction negativeZero;
  // Negative zero compares equal to zero, so only the sign bit can tell that it was kept.
  negativeZero.SetQuantity(-0.0);
  EXPECT_TRUE(std::signbit(negativeZero.Quantity()));
}

TEST(ParsedTransaction, NeedReverse) {
  const struct {
    const char16_t *payee, *memo;
    double amount;
    // 1 means the sign looks reversed, -1 that it looks right, and 0 that nothing can be told.
    // Starbucks is expected as spending, so 4.5 gives 1 and -4.5 gives -1; a card payment is
    // expected as positive, so the results swap. A zero amount and an unknown payee give 0.
    int want;
  } cases[] = {
      {u"STARBUCKS #1", u"", 4.5, 1},     {u"Starbucks", u"", -4.5, -1}, {u"SHELL OIL", u"", 250, 0},
      {u"ACME", u"", 4.5, 0},             {u"PAYMENT THANK YOU", u"", -100, 1},
      {u"PAYMENT THANK YOU", u"", 100, -1}, {u"STARBUCKS", u"", 0, 0},
  };
  for (const auto& c : cases) {
    TParsedTransaction t;
    t.SetPayee(c.payee);
    t.SetMemo(c.memo);
    t.SetAmount(c.amount);
    EXPECT_EQ(t.NeedReverse(), c.want);
  }
}

TEST(Securities, ByTypeAndIdentifier) {
  auto accounts = fixedAccounts();
  // The security list is made on first use; asking through this method does not create it.
  EXPECT_EQ(accounts.SecuritiesIfCreated(), nullptr);
  accounts.RegisterSecurityLookup(u"123456789", u"", u"Acme", u"ACM");
  accounts.RegisterSecurityLookup(u"999", u"cusip", u"Other", u"OTH");
  // The type is compared without regard to case, so this updates the entry made just before. Both
  // name and ticker are replaced, and the empty ticker clears the old one.
  accounts.RegisterSecurityLookup(u"999", u"CUSIP", u"Other Corp", u"");
  TSecurityList& list = accounts.Securities();
  ASSERT_EQ(list.Count(), 2);
  // An empty type is stored as INTERNAL, and the key is type and identifier joined by a colon. In
  // this form of registration the entry numbers start at 0.
  EXPECT_EQ(list.Key(0), u"INTERNAL:123456789");
  EXPECT_EQ(list[0].TypeID, u"INTERNAL");
  EXPECT_EQ(list[0].ID, u"0");
  EXPECT_EQ(list[1].ID, u"1");
  EXPECT_EQ(list[1].Name, u"Other Corp");
  EXPECT_EQ(list[1].Ticker, u"");

  TParsedAccount* a = TParsedAccount::Create(accounts, u"f");
  auto t = std::make_unique<TParsedTransaction>(a);
  t->SetSecurityID(u"999");
  t->SetSecurityType(u"Cusip");
  // Fills in the name by type and identifier; "Cusip" finds the entry despite the different case.
  a->PopulateSecurities();
  EXPECT_EQ(t->SecurityName(), u"Other Corp");
}

TEST(Securities, ByName) {
  TSecurityList list;
  list.RegisterSecurityLookup(u"Acme Corp", u"ACM", u"");
  list.RegisterSecurityLookup(u"Beta", u"", u"Stock");
  // The same name in another case updates the first entry: the new spelling is taken, but the
  // empty ticker leaves ACM in place, unlike registration by identifier. Entry numbers start at 1
  // here.
  list.RegisterSecurityLookup(u"ACME CORP", u"", u"");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0].ID, u"1");
  EXPECT_EQ(list[0].Name, u"ACME CORP");
  EXPECT_EQ(list[0].Ticker, u"ACM");
  EXPECT_EQ(list[0].TypeID, u"INTERNAL");
  EXPECT_EQ(list[1].ID, u"2");
  EXPECT_EQ(list[1].TypeID, u"Stock");

  TParsedTransaction t;
  // The blank at the end is ignored in the lookup. Identifier, type and ticker are then all taken
  // from the entry found.
  t.SetSecurityName(u"ACME CORP ");
  t.PopulateSecurityByName(&list);
  EXPECT_EQ(t.SecurityID(), u"1");
  EXPECT_EQ(t.SecurityType(), u"INTERNAL");
  EXPECT_EQ(t.Ticker(), u"ACM");
  TParsedTransaction unnamed;
  unnamed.SetSecurityID(u"x");
  // Without a list nothing changes, while a list that has no match clears the identifier. The two
  // cases must stay apart.
  unnamed.PopulateSecurityByName(nullptr);
  EXPECT_EQ(unnamed.SecurityID(), u"x");
  unnamed.PopulateSecurityByName(&list);
  EXPECT_EQ(unnamed.SecurityID(), u"");

  // Registering through a transaction: a new name gets the next position; a known one lends its ticker.
  TParsedTransaction n;
  n.SetSecurityName(u"Gamma");
  n.SetTicker(u"GAM");
  n.RegisterSecurityByName(list);
  EXPECT_EQ(n.SecurityID(), u"3");
  EXPECT_EQ(list[2].Ticker, u"GAM");
  TParsedTransaction k;
  k.SetSecurityName(u"acme corp");
  // The name is already known, so no entry is added: the transaction receives the number 1 and the
  // ticker that it lacked.
  k.RegisterSecurityByName(list);
  EXPECT_EQ(k.Ticker(), u"ACM");
  EXPECT_EQ(k.SecurityID(), u"1");
}

// Host and registry may be released in any order: each object is freed once (the sanitizer build
// proves it), whoever goes first leaves the other side detached, and an account frees only what it
// kept.
TEST(ParsedAccount, ReleaseInEveryOrder) {
  enum class TOrder { HostFirst, RegistryFirst, Mixed, HostFirstToLast };
  for (TOrder order : {TOrder::HostFirst, TOrder::RegistryFirst, TOrder::Mixed, TOrder::HostFirstToLast}) {
    SCOPED_TRACE(static_cast<int>(order));
    std::vector<std::unique_ptr<TParsedTransaction>> host;
    // Declared before the registry because the callbacks write into it when the registry is
    // released; it must outlive the accounts.
    std::vector<TParsedAccount*> notified;
    auto accounts = std::make_unique<TParsedAccounts>([] { return 1u; });
    TParsedAccount* a = TParsedAccount::Create(*accounts, u"a");
    TParsedAccount* b = TParsedAccount::Create(*accounts, u"b");
    TParsedAccount* empty = TParsedAccount::Create(*accounts, u"c");
    empty->AccountName = u"c";
    b->AssignParentAccount(u"c", u"c"); // the parent is released first: b must not keep it
    a->AddViewNotify([&](TParsedAccount* s) { notified.push_back(s); });
    b->AddViewNotify([&](TParsedAccount* s) { notified.push_back(s); });
    for (int i = 0; i < 4; ++i) {
      // Even numbers go to a and odd ones to b, two each. Every one brings a split part, made with
      // the same account and so listed there as well.
      auto t = std::make_unique<TParsedTransaction>(i % 2 ? b : a);
      t->SetDate(45000 + i);
      t->AddSplitPart(std::make_unique<TParsedTransaction>(t->Account()));
      host.push_back(std::move(t));
    }
    b->KeepTransaction(std::make_unique<TParsedTransaction>()); // a memorized record never handed over
    TParsedTransaction* handed = a->KeepTransaction(std::make_unique<TParsedTransaction>());
    // Ownership passes from the account to the host, but the transaction stays in the account's
    // list. The raw pointer remains usable for the check below because the host now holds the
    // object.
    host.push_back(a->HandOver(handed));
    EXPECT_EQ(a->HandOver(handed), nullptr); // handed over once only
    accounts->RegisterSecurityLookup(u"1", u"", u"n", u"t");
    accounts->Release(empty); // a reader releases an account that ended without transactions
    EXPECT_EQ(accounts->Count(), 2);
    EXPECT_EQ(b->ParentAccount(), nullptr);
    EXPECT_EQ(a->Transactions().size(), 5u); // 2 + their parts + the handed-over one
    switch (order) {
    case TOrder::HostFirst:
      ReleaseTransactions(host);
      EXPECT_EQ(a->Transactions().size(), 0u);
      // The host never owned this record, so releasing the host's transactions leaves it in place;
      // it goes with the registry.
      EXPECT_EQ(b->Transactions().size(), 1u); // the kept record
      accounts.reset();
      break;
    // Releases from the front, so the vector shifts the remaining pointers after each erase, and
    // every part goes with its parent.
    case TOrder::HostFirstToLast:
      while (!host.empty()) host.erase(host.begin());
      EXPECT_FALSE(a->HasTransactions());
      accounts.reset();
      break;
    case TOrder::RegistryFirst:
      // The accounts go first, so they must clear the link in each transaction still alive, split
      // parts included. The account name then reads as empty instead of reaching a freed account.
      accounts.reset();
      for (const auto& t : host) {
        EXPECT_EQ(t->Account(), nullptr);
        for (const TParsedTransaction* part : t->Split()) EXPECT_EQ(part->Account(), nullptr);
        EXPECT_EQ(t->AccountName(), u"");
      }
      host.clear();
      break;
    case TOrder::Mixed:
      // Removes the first transaction of each account, each with its part, so a falls from 5
      // entries to 3.
      host.erase(host.begin(), host.begin() + 2);
      EXPECT_EQ(a->Transactions().size(), 3u);
      accounts.reset();
      EXPECT_EQ(host.front()->GetSplitAmounts(0), 0); // the part lives on with its parent
      host.clear();
      break;
    }
    // Each account tells its views once as the registry is released, and the account created last
    // goes first.
    EXPECT_EQ(notified, (std::vector<TParsedAccount*>{b, a})); // newest first
  }
}

// Transactions made by the thousand and released in any order keep their own values, and a
// place released is taken again: a statement's worth several times over, through blocks from
// the smallest to whole large pages, each released as it empties.
TEST(ParsedTransaction, ManyMadeAndReleasedInAnyOrderKeepTheirValues) {
  // The text differs in letter and in length, from 8 to 14 units, and repeats only after 182
  // numbers. Together with the row number it shows when two transactions have been mixed up.
  const auto payee = [](int i) { return u"Payee " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + u"/" +
                                        std::u16string(static_cast<size_t>(i % 7), u'x'); };
  std::vector<std::unique_ptr<TParsedTransaction>> made;
  for (int round = 0; round < 3; ++round) {
    // Fills up to 20,000: all of them in the first round, and 15,000 in each later one beside the
    // 5,000 kept.
    for (int i = static_cast<int>(made.size()); i < 20'000; ++i) {
      made.push_back(std::make_unique<TParsedTransaction>());
      made.back()->SetPayee(payee(i));
      made.back()->SetRow(i);
    }
    // Counts distinct addresses: with all 20,000 alive at once, a place given out twice would make
    // the set smaller.
    std::set<const TParsedTransaction*> places;
    for (int i = 0; i < 20'000; ++i) {
      ASSERT_EQ(made[static_cast<size_t>(i)]->Row(), i);
      ASSERT_EQ(made[static_cast<size_t>(i)]->Payee(), payee(i));
      places.insert(made[static_cast<size_t>(i)].get());
    }
    EXPECT_EQ(places.size(), 20'000u);
    // Every other one, then the last half whole: some blocks empty, others keep a few.
    for (size_t i = 0; i < made.size(); i += 2) made[i].reset();
    // Removing the emptied pointers keeps the order of the rest, which the check on row numbers
    // below relies on.
    made.erase(std::remove(made.begin(), made.end(), nullptr), made.end());
    // Shrinking destroys the second half: of the 10,000 left after the first step, 5,000 remain.
    made.resize(made.size() / 2);
    for (int i = 0; i < static_cast<int>(made.size()); ++i) {
      // The survivor at place i stood at 2 * i + 1 before, as the even places were released: place
      // 0 holds row 1, place 4999 row 9999.
      ASSERT_EQ(made[static_cast<size_t>(i)]->Row(), 2 * i + 1);
      // Row and payee are renewed to match the new place, since the next round checks old and new
      // transactions by the same rule.
      made[static_cast<size_t>(i)]->SetRow(i);
      made[static_cast<size_t>(i)]->SetPayee(payee(i));
    }
  }
}
