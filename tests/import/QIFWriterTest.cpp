/*
 * Builds small statement models by hand, or reads them from QIF text, passes them to TQIFWriter
 * and compares the lines that come out. Some tests write a whole document, with account and
 * section headers before the records. Others write one record through Record and pick single
 * fields out of it with Line. Two tests also run TQIFParser, to check that written text reads back
 * with the same amounts and that parsed records land in suitable sections. Each test builds its
 * own model, so no state passes from one test to the next.
 */
#include "import/QIFWriter.h"

#include "import/DateHelper.h"
#include "import/QIFParser.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"

#include "StatementModelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace morvaine;
using namespace morvaine::test;

namespace {

// The output vector starts with a stray line because the writer is expected to replace what it
// finds there; SettingsAndTargets relies on this when it checks that the first line is the date.
// The 2 and 4 are decimal counts: amounts come out like T1010.00, prices and quantities like
// I100.5000.
std::vector<std::u16string> Record(const TParsedTransaction& t, uint8_t target = QIFTargetQuicken2018PC,
                                   bool decimalComma = false, const TQIFWriterSettings& settings = {}) {
  std::vector<std::u16string> lines{u"left over"};
  TQIFWriter(settings).TransactionToQIF(t, lines, decimalComma, 2, 4, false, target);
  return lines;
}

// Gives the value of the first line with this code letter, so T-42.10 asked for T gives -42.10. A
// letter that repeats, such as S in a split, shows just its first value. The text (none) keeps a
// missing line apart from a line with an empty value.
std::u16string Line(const std::vector<std::u16string>& lines, char16_t letter) {
  for (const auto& l : lines)
    if (!l.empty() && l[0] == letter) return l.substr(1);
  return u"(none)";
}

TEST(QIFWriter, BankDocument) {
  StatementModel m;
  TParsedAccount& a = m.Account(u"1234", AccountTypeBank, u"CHECKING");
  a.AccountName = u"Checking";
  // The payee, memo and category hold characters that the writer replaces or drops: Coffee*Shop's
  // becomes Coffee-Shop s, Latte! becomes Latte. and the category loses its final dot.
  TParsedTransaction& coffee = m.Add(&a, At(2024, 3, 5), -42.1, u"Coffee*Shop's", u"Latte!");
  coffee.SetCheckNum(u"101");
  coffee.SetCleared(u"X");
  coffee.SetRawCategory(u"Food:Coffee.");
  coffee.SetRawTag(u"Work, Home");
  coffee.SetAddress(u"1 Main St");
  TParsedTransaction& market = m.Add(&a, At(2024, 3, 10), -100, u"Market");
  // The parts add up to the parent's -100. The first has a memo and gets an E line before its S
  // line; the second has none and goes straight to S.
  m.AddPart(market, u"Groceries", u"veg", -60);
  m.AddPart(market, u"Household", u"", -40);
  // The category Transfer is not written as such: the account name after "Transfer to" in the
  // payee becomes the L line.
  m.Add(&a, At(2024, 3, 12), -500, u"Transfer to Savings").SetRawCategory(u"Transfer");

  TQIFWriterSettings settings;
  std::vector<std::u16string> lines;
  TQIFWriter(settings).AddQIFDocument(lines, {&a}, false, 2, 4, false, QIFTargetQuicken2014OrEarlier);
  EXPECT_EQ(Joined(lines), Joined(Expected(R"(
!ACCOUNT
NChecking
TBank
^
!Type:Bank
D03/05'2024
N101
T-42.10
A1 Main St
LFood:Coffee /Work /Home
CX
MLatte.
PCoffee-Shop s
^
D03/10'2024
T-100.00
PMarket
Eveg
SGroceries
$-60.00
SHousehold
$-40.00
^
D03/12'2024
T-500.00
LSavings
PTransfer to Savings
^
)")));
}

TEST(QIFWriter, CardDocumentWithDecimalComma) {
  StatementModel m;
  TParsedAccount& a = m.Account(u"4111", AccountTypeCreditCard, u"CREDIT CARD");
  a.AccountName = u"Visa";
  m.Add(&a, At(2024, 1, 12), -19.99, u"Bookshop", u"Order 77");
  m.Add(&a, At(2024, 1, 20), 1234.5, u"Payment");

  TQIFWriterSettings settings;
  std::vector<std::u16string> lines;
  // The first true asks for decimal commas. The second makes records without a cleared mark come
  // out with C*; the tests that pass false get no such line.
  TQIFWriter(settings).AddQIFDocument(lines, {&a}, true, 2, 4, true, QIFTargetQuicken2018PC);
  EXPECT_EQ(Joined(lines), Joined(Expected(R"(
!Type:CCard
D01/12'2024
T-19,99
C*
MOrder 77
PBookshop
^
D01/20'2024
T1234,50
C*
PPayment
^
)")));
}

TEST(QIFWriter, InvestmentDocument) {
  StatementModel m;
  TParsedAccount& a = m.Account(u"INV", AccountTypeInvestment, u"Investment");
  a.AccountName = u"Brokerage";
  // The cash amount is negative but the T line is written without the sign. The figures agree: 10
  // at 100.5 plus 5 commission is 1010.
  TParsedTransaction& buy = m.Add(&a, At(2024, 2, 1), -1010, u"Acme Corp", u"Monthly buy");
  buy.SetInvestmentAction(u"Buy");
  buy.SetSecurityName(u" Acme Corp ");
  buy.SetQuantity(10);
  buy.SetPrice(100.5);
  buy.SetCommission(5);
  TParsedTransaction& sell = m.Add(&a, At(2024, 2, 9), 495, u"Acme Corp");
  sell.SetInvestmentAction(u"SellX");
  sell.SetSecurityName(u"Acme Corp");
  // Unlike the amount of a purchase, a negative quantity keeps its sign, as Q-5.0000. No
  // commission is set, so no O line follows.
  sell.SetQuantity(-5);
  sell.SetPrice(99);
  // No action is set here, yet INTINC is expected, next to a memo that reads Interest income. The
  // check number gives a second N line, placed before the amount, while the action stands after
  // the security.
  TParsedTransaction& interest = m.Add(&a, At(2024, 2, 29), 3.2, u"Acme Corp", u"Interest income");
  interest.SetSecurityName(u"Acme Corp");
  interest.SetCheckNum(u"9");

  TQIFWriterSettings settings;
  std::vector<std::u16string> lines;
  TQIFWriter(settings).AddQIFDocument(lines, {&a}, false, 2, 4, false, QIFTargetQuicken2018PC);
  EXPECT_EQ(Joined(lines), Joined(Expected(R"(
!ACCOUNT
NBrokerage
TInvst
^
!Type:Invst
D02/01'2024
T1010.00
YAcme Corp
NBUY
I100.5000
Q10.0000
O5.0000
MMonthly buy
PAcme Corp
^
D02/09'2024
T495.00
YAcme Corp
NSELLX
I99.0000
Q-5.0000
PAcme Corp
^
D02/29'2024
N9
T3.20
YAcme Corp
NINTINC
I0.0000
Q0.0000
MInterest income
PAcme Corp
^
)")));
}

TEST(QIFWriter, DatePatternsByTarget) {
  StatementModel m;
  TParsedTransaction& t = m.Add(nullptr, At(2024, 3, 5), -1, u"P");
  TQIFWriterSettings dashed;
  // The stray quote must not reach the output. The Quicken, NetSuite, Reckon and MYOB cases ignore
  // this pattern and use their own; the last two cases follow it.
  dashed.SetDateFormat(u"YYYY-MM-\"DD");
  struct Case {
    uint8_t target;
    const char16_t* date;
  } cases[] = {
      {QIFTargetQuicken2018PC, u"03/05'2024"}, {QIFTargetQuicken2007Mac, u"03/05'2024"},
      {QIFTargetNetSuite, u"05/03/2024"},      {QIFTargetReckon, u"05/03/2024"},
      {QIFTargetMYOB, u"05/03/24"},            {QIFTargetMSMoneyOrOther, u"2024-03-05"},
      {QIFTargetYNAB, u"2024-03-05"},
  };
  // The target is a uint8_t, which a stream would print as a character, hence the cast to int.
  for (const Case& c : cases) EXPECT_EQ(Line(Record(t, c.target, false, dashed), u'D'), c.date) << int(c.target);
  // Without a date no date is invented.
  EXPECT_EQ(Line(Record(m.Add(nullptr, 0, -1, u"P")), u'D'), u"(none)");
}

TEST(QIFWriter, DecimalCommaIsPerCall) {
  StatementModel m;
  TParsedTransaction& t = m.Add(nullptr, At(2024, 3, 5), -12.5, u"P");
  // The same transaction is written with a comma and then with a point, so a separator remembered
  // from the first call would show up in the second.
  EXPECT_EQ(Line(Record(t, QIFTargetQuicken2018PC, true), u'T'), u"-12,50");
  EXPECT_EQ(Line(Record(t, QIFTargetQuicken2018PC, false), u'T'), u"-12.50");
  std::vector<std::u16string> lines;
  TQIFWriterSettings settings;
  // With counts of 3 and 0 the amount has three decimals, which shows that it follows the first
  // count.
  TQIFWriter(settings).TransactionToQIF(t, lines, true, 3, 0, false, QIFTargetQuicken2018PC);
  EXPECT_EQ(Line(lines, u'T'), u"-12,500");
}

// A transfer takes its account from the payee in either letter case, and gets no L line when the
// payee names none. Commas and dots are dropped from categories, and a tag that already starts
// with a slash gets no second one. In the last case the tag text is cut to 32 characters, 12 + 12
// + 8, after the 6 of Travel.
TEST(QIFWriter, CategoryAndTransferLines) {
  struct Case {
    const char16_t* category;
    const char16_t* tag;
    const char16_t* payee;
    const char16_t* line;
  } cases[] = {
      {u"Transfer", u"", u"Transfer to Savings", u"Savings"},
      {u"TRANSFER", u"", u"transfer from Brokerage", u"Brokerage"},
      {u"Transfer", u"", u"Move money", u"(none)"},
      {u"Bills, Misc.", u"", u"P", u"Bills Misc"},
      {u"Travel", u"/Trip,Work", u"P", u"Travel /Trip /Work"},
      {u"", u"Client", u"P", u" /Client"},
      {u"Travel", u"A123456789, B123456789, C123456789", u"P", u"Travel /A123456789 /B123456789 /C12345"},
  };
  for (const Case& c : cases) {
    StatementModel m;
    TParsedTransaction& t = m.Add(nullptr, At(2024, 3, 5), -1, c.payee);
    t.SetRawCategory(c.category);
    t.SetRawTag(c.tag);
    EXPECT_EQ(Line(Record(t), u'L'), c.line) << runtime::Utf16ToUtf8(c.payee);
  }
}

// Parts of -10 and 0 count as one non-zero part, so no split is written. Parts of -4, 0 and -6
// have two, and then the zero part is written as well, with $0.00.
TEST(QIFWriter, SplitLinesOnlyWithSeveralNonZeroParts) {
  StatementModel m;
  TParsedTransaction& one = m.Add(nullptr, At(2024, 3, 5), -10, u"P");
  m.AddPart(one, u"A", u"a", -10);
  m.AddPart(one, u"B", u"b", 0);
  const auto lines = Record(one);
  EXPECT_EQ(Line(lines, u'S'), u"(none)");
  EXPECT_EQ(Line(lines, u'$'), u"(none)");

  TParsedTransaction& two = m.Add(nullptr, At(2024, 3, 5), -10, u"P");
  m.AddPart(two, u"Cat*1!", std::u16string(70, u'm'), -4);
  m.AddPart(two, u"Zero", u"", 0);
  m.AddPart(two, std::u16string(50, u'c'), u"", -6);
  const auto split = Record(two);
  // The split block is the last eight lines, with the closing ^ included, and the record must have
  // at least that many. The memo is cut from 70 to 64 characters and the long category from 50 to
  // 40.
  std::vector<std::u16string> tail(split.end() - 8, split.end());
  EXPECT_EQ(Joined(tail), Joined({u"E" + std::u16string(64, u'm'), u"SCat-1.", u"$-4.00", u"SZero", u"$0.00",
                                  u"S" + std::u16string(40, u'c'), u"$-6.00", u"^"}));
}

// A part without category and memo still opens its own part when read back, keeping its amount.
TEST(QIFWriter, SplitPartWithoutCategoryKeepsItsAmount) {
  StatementModel m;
  TParsedAccount& a = m.Account(u"1", AccountTypeBank, u"Bank");
  a.AccountName = u"Main";
  TParsedTransaction& t = m.Add(&a, At(2024, 3, 5), -10, u"P");
  m.AddPart(t, u"Food", u"", -4);
  m.AddPart(t, u"", u"", -6);
  TQIFWriterSettings settings;
  std::vector<std::u16string> lines;
  TQIFWriter(settings).AddQIFDocument(lines, {&a}, false, 2, 4, false, QIFTargetQuicken2014OrEarlier);

  TParsedAccounts registry;
  std::vector<std::unique_ptr<TParsedTransaction>> read;
  TDateHelper dates;
  std::u16string text;
  for (const std::u16string& line : lines) (text += line) += u'\n';
  const runtime::TLineList list(text);
  // The pattern m/d/y matches the month-first dates written for this target.
  TQIFParser::ParseStrings(
      registry, list.Lines, u"back.qif", nullptr, [&](std::unique_ptr<TParsedTransaction> r) { read.push_back(std::move(r)); },
      nullptr, nullptr, [] {}, u"m/d/y", u"", dates);
  // Stops the test here if the count is wrong, since read[0] is used next.
  ASSERT_EQ(read.size(), 1u);
  std::vector<double> parts;
  for (const TParsedTransaction* p : read[0]->Split()) parts.push_back(p->SplitAmount());
  EXPECT_EQ(parts, (std::vector<double>{-4, -6}));
  ReleaseTransactions(read);
}

// Statements read back from QIF text, with the writer's document of them.
std::vector<std::u16string> ReadAndWrite(const std::string& qif, uint8_t target) {
  TParsedAccounts registry;
  std::vector<std::unique_ptr<TParsedTransaction>> read;
  TDateHelper dates;
  const runtime::TLineList list(runtime::Utf8ToUtf16(qif));
  TQIFParser::ParseStrings(
      registry, list.Lines, u"in.qif", nullptr, [&](std::unique_ptr<TParsedTransaction> r) { read.push_back(std::move(r)); },
      nullptr, nullptr, [] {}, u"m/d/y", u"", dates);
  std::vector<const TParsedAccount*> accounts;
  // Records share accounts, so each account is taken once, in order of first appearance; a
  // repeated one would be handed to the writer twice.
  for (const auto& t : read)
    if (std::find(accounts.begin(), accounts.end(), t->Account()) == accounts.end()) accounts.push_back(t->Account());
  std::vector<std::u16string> lines;
  // The writer receives just the accounts and reaches the records through them, so the records
  // must not be released before this call.
  TQIFWriter(TQIFWriterSettings{}).AddQIFDocument(lines, accounts, false, 2, 4, false, target);
  ReleaseTransactions(read);
  return lines;
}

// Without account headers, an asset section and an investment section are read as one account (whose
// type the writer names Bank); each record is written back under a section whose type allows its
// lines, the investment record with its action, and a cash record of an investment register keeps
// its action too.
TEST(QIFWriter, RecordsStandInSectionsThatAllowTheirLines) {
  // The order of the records is kept, so the Bank header appears again after the investment
  // record. N12 stays a check number there, while NBuy is written as the action NBUY.
  EXPECT_EQ(Joined(ReadAndWrite("!Type:Oth A\nD3/1/2024\nT250.00\nPHouse fund\n^\n"
                                "!Type:Invst\nD3/4/2024\nNBuy\nYAcme\nI20.00\nQ5\nO1.50\nT101.50\n^\n"
                                "!Type:Oth A\nD3/9/2024\nN12\nT-40.00\nPRepair\n^\n",
                                QIFTargetMSMoneyOrOther)),
            Joined(Expected(R"(
!Type:Bank
D03/01'2024
T250.00
PHouse fund
^
!Type:Invst
D03/04'2024
T101.50
YAcme
NBUY
I20.0000
Q5.0000
O1.5000
^
!Type:Bank
D03/09'2024
N12
T-40.00
PRepair
^
)")));
  EXPECT_EQ(Joined(ReadAndWrite("!Type:Invst\nD3/4/2024\nNXIn\nT500.00\nL[Checking]\n^\n", QIFTargetMSMoneyOrOther)),
            Joined(Expected(R"(
!Type:Invst
D03/04'2024
T500.00
L[Checking]
NXIN
^
)")));
}

TEST(QIFWriter, SettingsAndTargets) {
  StatementModel m;
  TParsedTransaction& t = m.Add(nullptr, At(2024, 3, 5), -1, std::u16string(300, u'p'), std::u16string(300, u'm'));
  t.SetReference(u"+AB+1");
  t.SetRawCategory(std::u16string(40, u'c'));
  t.SetCleared(u"R");
  t.SetReimbursed(u"1");
  auto lines = Record(t);
  EXPECT_EQ(Line(lines, u'N'), u"(none)");
  // Sizes leave out the code letter. By default 300 characters of payee are cut to 255 and a
  // category of 40 stays whole; with the limits set below they become 64 and 32.
  EXPECT_EQ(Line(lines, u'P').size(), 255u);
  EXPECT_EQ(Line(lines, u'L').size(), 40u);
  EXPECT_EQ(Line(lines, u'C'), u"R");
  EXPECT_EQ(Line(lines, u'F'), u"1");

  TQIFWriterSettings limited;
  limited.SetLimitMemo(true);
  limited.SetLimitCategory(true);
  limited.SetPassTransactionID(true);
  lines = Record(t, QIFTargetQuicken2018PC, false, limited);
  // The reference is written as the N line once passing it on is enabled, with its plus signs
  // removed.
  EXPECT_EQ(Line(lines, u'N'), u"AB1");
  EXPECT_EQ(t.Reference(), u"+AB+1"); // the model is left as it was
  EXPECT_EQ(Line(lines, u'P').size(), 64u);
  EXPECT_EQ(Line(lines, u'M').size(), 64u);
  EXPECT_EQ(Line(lines, u'L').size(), 32u);

  // The transaction is still marked R from above, so a missing C line comes from the target.
  for (uint8_t target : {QIFTargetNetSuite, QIFTargetMYOB, QIFTargetAccountEdge, QIFTargetOldMSMoneyNonUS})
    EXPECT_EQ(Line(Record(t, target), u'C'), u"(none)") << int(target);

  // Set last because it changes the records written afterwards. The amount keeps its minus sign
  // here, unlike that of the purchase in InvestmentDocument.
  t.SetInvestmentAction(u"reminder");
  lines = Record(t);
  EXPECT_EQ(lines[1], u"T-1.00");
  EXPECT_EQ(Line(lines, u'N'), u"REMINDER");
  EXPECT_EQ(lines.front(), u"D03/05'2024");
}

TEST(QIFWriter, AccountHeadersAndLists) {
  // The second argument is the fallback for an empty type. Savings and Money Market become Bank
  // even though the fallback is Cash.
  EXPECT_EQ(TQIFWriter::QIFAccountType(u"", u"Credit Card"), u"CCard");
  EXPECT_EQ(TQIFWriter::QIFAccountType(u"Investment", u"Bank"), u"Invst");
  EXPECT_EQ(TQIFWriter::QIFAccountType(u"Cash", u"Bank"), u"Cash");
  EXPECT_EQ(TQIFWriter::QIFAccountType(u"Savings", u"Cash"), u"Bank");
  EXPECT_EQ(TQIFWriter::QIFAccountType(u"Money Market", u"Cash"), u"Bank");
  EXPECT_EQ(TQIFWriter::GetInvestmentAction(u" buyx "), u"BUYX");
  EXPECT_EQ(TQIFWriter::GetInvestmentAction(u"BuyMF"), u"BUY");
  EXPECT_EQ(TQIFWriter::GetInvestmentAction(u"SELLX"), u"SELLX");
  EXPECT_EQ(TQIFWriter::Cleanup(u"a*b!c'd"), u"a-b.c d");

  StatementModel m;
  TParsedAccount& bank = m.Account(u"1", AccountTypeBank, u"CHECKING");
  bank.AccountName = u"Main";
  TParsedAccount& card = m.Account(u"2", AccountTypeCreditCard, u"VISA");
  card.TargetAccountName = u"Mapped";
  card.TargetAccountRawType = u"CASH";
  const TQIFWriterSettings settings;
  const TQIFWriter writer(settings);
  std::vector<std::u16string> lines{u"old"}, accountLines;
  // The target name and raw type win over the account's own name and type, and the old content of
  // lines is replaced.
  writer.QIFAccountInfo(card, lines, accountLines, u"Bank", u"Default", QIFTargetQuicken2017PC);
  EXPECT_EQ(Joined(lines), "!Type:Cash\n");
  EXPECT_EQ(Joined(accountLines), "!ACCOUNT\nNMapped\nTCash\n^\n");
  // Emptied first, so that an empty list after the next call proves that no header was added for
  // this target.
  accountLines.clear();
  writer.QIFAccountInfo(bank, lines, accountLines, u"Bank", u"Default", QIFTargetQuicken2018PC);
  EXPECT_TRUE(accountLines.empty());

  lines = {u"!Type:Bank"};
  TParsedAccount& unnamed = m.Account(u"3", AccountTypeNotSet);
  // The null entry is skipped, and the account without name or type takes both defaults. The list
  // goes in front of the line already there.
  writer.QIFAccountListInfo({&bank, nullptr, &card, &unnamed}, lines, u"Credit Card", u"Default");
  EXPECT_EQ(Joined(lines), Joined(Expected(R"(
!OPTION:AUTOSWITCH
NMain
TBank
^
NMapped
TCash
^
NDefault
TCCard
^
!CLEAR:AUTOSWITCH
!OPTION:AUTOSWITCH
!Type:Bank
)")));

  std::vector<std::u16string> targets{u"old"};
  AddQIFTargets(&targets);
  ASSERT_EQ(targets.size(), 14u);
  // The target constants index this list, so its order must follow their values.
  EXPECT_EQ(targets[QIFTargetMYOB], u"MYOB");
  EXPECT_EQ(targets.back(), u"Quicken French before 2015-16");
}

TEST(QIFWriter, EncodingKeepsEveryCharacter) {
  // All characters here fit in one byte, so é is the single byte E9. Lines end in CR LF.
  EXPECT_EQ(TQIFWriter::EncodeLines({u"Caf\u00E9", u"^"}), "Caf\xE9\r\n^\r\n");
  // Some characters here have no single-byte form, so the whole text becomes UTF-8, ó included.
  // The literal is split before d because d is a hex digit and would be taken into the escape.
  EXPECT_EQ(TQIFWriter::EncodeLines({u"\u0141\u00F3d\u017A"}), "\xC5\x81\xC3\xB3" "d\xC5\xBA\r\n");
}

} // namespace
