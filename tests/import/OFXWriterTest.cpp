/*
 * Builds small statements in memory, has the OFX writer turn them into lines, and checks those
 * lines. The document tests compare whole texts, so a line that is extra, missing or moved makes
 * them fail; most others pick out one tagged value with Tag and ignore the rest. The clock and the
 * zone offset reach the writer as functions in its settings, which makes dates and generated
 * references repeatable. A test changes the settings and then builds another writer, mostly
 * through WriteOne, so that the write takes place under the new values.
 */
#include "import/OFXWriter.h"
#include "import/UtilsCmd.h"

#include "StatementModelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace morvaine;
using namespace morvaine::test;

namespace {

// A zone five hours behind UTC in winter and four in summer (April to October), so that a date
// written shows the offset in force at that date.
int EasternOffset(runtime::TDateTime local) {
  const int month = runtime::DecodeDate(local).Month;
  // The offset is in minutes, local time minus UTC: -240 / 60 gives the [-4] seen after summer
  // dates, -300 / 60 the [-5] after winter ones.
  return month >= 4 && month <= 10 ? -240 : -300;
}

// The fixed clock has milliseconds because generated references show them: 14:07:09.123 on 5 March
// 2024 gives R20240305140709123, followed by a running number.
TOFXWriterSettings FixedSettings() {
  TOFXWriterSettings s;
  s.Now = [] { return At(2024, 3, 5, 14, 7, 9, 123); };
  s.ZoneOffset = EasternOffset;
  return s;
}

// The lines after the sign-on block.
std::vector<std::u16string> Body(const std::vector<std::u16string>& lines) {
  // Without the closing sign-on line the whole input comes back, so a comparison with the expected
  // body fails and shows everything that was written.
  const auto it = std::find(lines.begin(), lines.end(), u"</SIGNONMSGSRSV1>");
  return it == lines.end() ? lines : std::vector<std::u16string>(it + 1, lines.end());
}

// A new writer serves each call, so nothing counted by an earlier writer carries over. A test that
// needs the running number of references to go on must hold its own writer, as GeneratedReferences
// does.
std::vector<std::u16string> WriteOne(const TOFXWriterSettings& settings, const TParsedTransaction& t) {
  TOFXWriter writer(settings);
  std::vector<std::u16string> lines;
  writer.AddTransaction(lines, t);
  return lines;
}

// The value of the first line starting with tag; "(none)" when there is none.
std::u16string Tag(const std::vector<std::u16string>& lines, std::u16string_view tag) {
  // The match is by prefix, so the tag has to be passed with its closing bracket or colon. Where
  // tags are closed at the end of the line, the value returned still includes the closing tag.
  // Only the first match counts: clear the lines before they are used for a second write.
  for (const auto& l : lines)
    if (l.starts_with(tag)) return l.substr(tag.size());
  return u"(none)";
}

// The transactions stand out of date order on purpose of the range: they are written as added,
// while DTSTART and DTEND are the smallest and largest dates, here those of the first and second.
// The ledger balance is dated by the range end, not by the clock.
TEST(OFXWriter, BankStatementDocument) {
  StatementModel m;
  // The dashes go, so 12-34-56 is written as 123456. No bank number is set, and the writer puts
  // its default one into BANKID.
  TParsedAccount& a = m.Account(u"12-34-56", AccountTypeBank, u"CHECKING");
  a.Balance = 250.5;
  // In a name the ampersand turns into a blank, which with the blanks around it leaves three:
  // "Coffee   Co". The empty memo is filled from the payee.
  m.Add(&a, At(2024, 3, 5, 14, 7, 9), -42.1, u"Coffee & Co", u"", u"F1");
  // With no reference given, one is made from the clock plus the running number 1. With no payee,
  // the name is taken from the memo: "BILL PAYMENT TO " is dropped and the # becomes a blank,
  // leaving "ACME 55", while the memo line keeps the full text.
  m.Add(&a, At(2024, 7, 1), 1000, u"", u"BILL PAYMENT TO ACME#55");
  // A check number on a negative amount turns the type from DEBIT into CHECK and adds the CHECKNUM
  // line.
  m.Add(&a, At(2024, 3, 6), -80, u"Landlord", u"Rent", u"F3").SetCheckNum(u"1001");

  const TOFXWriterSettings settings = FixedSettings();
  TOFXWriter writer(settings);
  std::vector<std::u16string> lines;
  writer.AddOFXDocument(lines, {&a});
  EXPECT_EQ(Joined(lines), Joined(Expected(R"(
OFXHEADER:100
DATA:OFXSGML
VERSION:102
SECURITY:NONE
ENCODING:USASCII
CHARSET:1252
COMPRESSION:NONE
OLDFILEUID:NONE
NEWFILEUID:NONE

<OFX>
<SIGNONMSGSRSV1>
<SONRS>
<STATUS>
<CODE>0
<SEVERITY>INFO
<MESSAGE>OK
</STATUS>
<DTSERVER>20240305140709.000[-5]
<LANGUAGE>ENG
</SONRS>
</SIGNONMSGSRSV1>
<BANKMSGSRSV1>
<STMTTRNRS>
<TRNUID>0
<STATUS>
<CODE>0
<SEVERITY>INFO
<MESSAGE>OK
</STATUS>
<STMTRS>
<CURDEF>USD
<BANKACCTFROM>
<BANKID>122000661
<ACCTID>123456
<ACCTTYPE>CHECKING
</BANKACCTFROM>
<BANKTRANLIST>
<DTSTART>20240305140709.000[-5]
<DTEND>20240701130000.000[-4]
<STMTTRN>
<TRNTYPE>DEBIT
<DTPOSTED>20240305140709.000[-5]
<TRNAMT>-42.10
<FITID>F1
<NAME>Coffee   Co
<MEMO>Coffee   Co
</STMTTRN>
<STMTTRN>
<TRNTYPE>CREDIT
<DTPOSTED>20240701130000.000[-4]
<TRNAMT>1000.00
<FITID>R202403051407091231
<NAME>ACME 55
<MEMO>BILL PAYMENT TO ACME#55
</STMTTRN>
<STMTTRN>
<TRNTYPE>CHECK
<DTPOSTED>20240306130000.000[-5]
<TRNAMT>-80.00
<FITID>F3
<CHECKNUM>1001
<NAME>Landlord
<MEMO>Rent
</STMTTRN>
</BANKTRANLIST>
<LEDGERBAL>
<BALAMT>250.50
<DTASOF>20240701130000.000[-4]
</LEDGERBAL>
</STMTRS>
</STMTTRNRS>
</BANKMSGSRSV1>
</OFX>
)")));
}

// A card statement has its own message set, and its account block holds the number alone, without
// BANKID or ACCTTYPE. The balance may be negative and keeps its sign.
TEST(OFXWriter, CardStatementDocument) {
  StatementModel m;
  TParsedAccount& a = m.Account(u"4111-1111", AccountTypeCreditCard, u"CREDITCARD");
  // The currency is written in upper case whatever its case in the account.
  a.Currency = u"eur";
  a.Balance = -480.01;
  m.Add(&a, At(2024, 1, 10), 500, u"PAYMENT THANK YOU", u"", u"C1");
  m.Add(&a, At(2024, 1, 12), -19.99, u"Bookshop", u"Order 77", u"C2").SetCheckNum(u"77"); // no check on a card

  const TOFXWriterSettings settings = FixedSettings();
  TOFXWriter writer(settings);
  std::vector<std::u16string> lines;
  writer.AddOFXDocument(lines, {&a});
  EXPECT_EQ(Joined(Body(lines)), Joined(Expected(R"(
<CREDITCARDMSGSRSV1>
<CCSTMTTRNRS>
<TRNUID>0
<STATUS>
<CODE>0
<SEVERITY>INFO
<MESSAGE>OK
</STATUS>
<CCSTMTRS>
<CURDEF>EUR
<CCACCTFROM>
<ACCTID>41111111
</CCACCTFROM>
<BANKTRANLIST>
<DTSTART>20240110130000.000[-5]
<DTEND>20240112130000.000[-5]
<STMTTRN>
<TRNTYPE>CREDIT
<DTPOSTED>20240110130000.000[-5]
<TRNAMT>500.00
<FITID>C1
<NAME>PAYMENT THANK YOU
<MEMO>PAYMENT THANK YOU
</STMTTRN>
<STMTTRN>
<TRNTYPE>DEBIT
<DTPOSTED>20240112130000.000[-5]
<TRNAMT>-19.99
<FITID>C2
<NAME>Bookshop
<MEMO>Order 77
</STMTTRN>
</BANKTRANLIST>
<LEDGERBAL>
<BALAMT>-480.01
<DTASOF>20240112130000.000[-5]
</LEDGERBAL>
</CCSTMTRS>
</CCSTMTTRNRS>
</CREDITCARDMSGSRSV1>
</OFX>
)")));
}

// Identifiers, type identifiers and tickers are escaped like every other text.
TEST(OFXWriter, InvestmentStatementDocument) {
  StatementModel m;
  TParsedAccount& a = m.Account(u"INV-1", AccountTypeInvestment, u"INVESTMENT");
  // Angle brackets in this reference are escaped, giving B&lt;1&gt;. In a bank transaction they
  // are removed instead, see IdentifiersAreEscaped.
  TParsedTransaction& buy = m.Add(&a, At(2024, 1, 15), -1005, u"", u"", u"B<1>");
  buy.SetInvestmentAction(u"BUYSTOCK");
  buy.SetSecurityID(u"1234&56789");
  buy.SetSecurityType(u"CUSIP");
  buy.SetSecurityName(u"Acme & Sons");
  buy.SetTicker(u"AC&M");
  buy.SetQuantity(10);
  buy.SetPrice(100);
  // The amount already includes the commission: 10 * 100 + 5 = 1005. TOTAL repeats the amount, and
  // the commission has its own line besides.
  buy.SetCommission(5);
  TParsedTransaction& sell = m.Add(&a, At(2024, 2, 1), 495, u"", u"", u"S1");
  sell.SetInvestmentAction(u"SELLSTOCK");
  // The same identifier and type as the purchase, so the security list at the end holds one entry
  // for both. Its name and ticker come from the purchase, as the sale sets neither.
  sell.SetSecurityID(u"1234&56789");
  sell.SetSecurityType(u"CUSIP");
  // The sale keeps the negative quantity, -5.0000, while its total is positive: 5 * 99 = 495. A
  // commission that was not set is written as 0.00.
  sell.SetQuantity(-5);
  sell.SetPrice(99);
  // Income without a quantity is no trade: it goes out as an ordinary statement transaction
  // wrapped in INVBANKTRAN.
  m.Add(&a, At(2024, 6, 10), 25.5, u"Dividend", u"", u"D1").SetInvestmentAction(u"INCOME");

  const TOFXWriterSettings settings = FixedSettings();
  TOFXWriter writer(settings);
  std::vector<std::u16string> lines;
  writer.AddOFXDocument(lines, {&a});
  EXPECT_EQ(Joined(Body(lines)), Joined(Expected(R"(
<INVSTMTMSGSRSV1>
<INVSTMTTRNRS>
<TRNUID>0
<STATUS>
<CODE>0
<SEVERITY>INFO
<MESSAGE>OK
</STATUS>
<INVSTMTRS>
<DTASOF>20240610130000.000[-4]
<CURDEF>USD
<INVACCTFROM>
<BROKERID>1
<ACCTID>INV1
</INVACCTFROM>
<INVTRANLIST>
<DTSTART>20240115130000.000[-5]
<DTEND>20240610130000.000[-4]
<BUYMF>
<INVBUY>
<INVTRAN>
<FITID>B&lt;1&gt;
<DTTRADE>20240115130000.000[-5]
<DTSETTLE>20240115130000.000[-5]
</INVTRAN>
<SECID>
<UNIQUEID>1234&amp;56789
<UNIQUEIDTYPE>CUSIP
</SECID>
<UNITS>10.0000
<UNITPRICE>100.0000
<COMMISSION>5.00
<TOTAL>-1005.00
<SUBACCTSEC>CASH
<SUBACCTFUND>CASH
</INVBUY>
<BUYTYPE>BUY</BUYTYPE>
</BUYMF>
<SELLMF>
<INVSELL>
<INVTRAN>
<FITID>S1
<DTTRADE>20240201130000.000[-5]
<DTSETTLE>20240201130000.000[-5]
</INVTRAN>
<SECID>
<UNIQUEID>1234&amp;56789
<UNIQUEIDTYPE>CUSIP
</SECID>
<UNITS>-5.0000
<UNITPRICE>99.0000
<COMMISSION>0.00
<TOTAL>495.00
<SUBACCTSEC>CASH
<SUBACCTFUND>CASH
</INVSELL>
<SELLTYPE>SELL</SELLTYPE>
</SELLMF>
<INVBANKTRAN>
<STMTTRN>
<TRNTYPE>CREDIT
<DTPOSTED>20240610130000.000[-4]
<TRNAMT>25.50
<FITID>D1
<NAME>Dividend
<MEMO>Dividend
</STMTTRN>
<SUBACCTFUND>CASH</SUBACCTFUND>
</INVBANKTRAN>
</INVTRANLIST>
</INVSTMTRS>
</INVSTMTTRNRS>
</INVSTMTMSGSRSV1>
<SECLISTMSGSRSV1>
<SECLIST>
<MFINFO>
<SECINFO>
<SECID>
<UNIQUEID>1234&amp;56789
<UNIQUEIDTYPE>CUSIP
</SECID>
<SECNAME>Acme &amp; Sons
<TICKER>AC&amp;M
</SECINFO>
<MFTYPE>OTHER
</MFINFO>
</SECLIST>
</SECLISTMSGSRSV1>
</OFX>
)")));
}

// A check number makes the type CHECK when the amount is not above zero and the target is not
// Xero. In the other cases the sign decides, and zero counts as DEBIT.
TEST(OFXWriter, TransactionTypeAndCheckNumber) {
  struct Case {
    double amount;
    const char16_t* checkNum;
    int target;
    // When false, a check number that is not a number, such as ABC, is dropped, and so is "0"; the
    // type then falls back to DEBIT. When true, the text is kept, cut to 12 characters:
    // 1234567890123456 becomes 123456789012.
    bool nonNumericChecks;
    const char16_t* type;
    const char16_t* checkLine;
  } cases[] = {
      {0, u"", OFXTargetRegular, true, u"DEBIT", u"(none)"},
      {0, u"12", OFXTargetRegular, true, u"CHECK", u"12"},
      {-5, u"12", OFXTargetXero, true, u"DEBIT", u"12"},
      {5, u"12", OFXTargetRegular, true, u"CREDIT", u"12"},
      {-5, u"ABC", OFXTargetRegular, true, u"CHECK", u"ABC"},
      {-5, u"ABC", OFXTargetRegular, false, u"DEBIT", u"(none)"},
      {-5, u"0", OFXTargetRegular, false, u"DEBIT", u"(none)"},
      {-5, u"1234567890123456", OFXTargetRegular, true, u"CHECK", u"123456789012"},
  };
  for (const Case& c : cases) {
    StatementModel m;
    TParsedAccount& a = m.Account(u"1", AccountTypeBank);
    TParsedTransaction& t = m.Add(&a, At(2024, 3, 5), c.amount, u"P", u"M", u"X");
    t.SetCheckNum(c.checkNum);
    TOFXWriterSettings s = FixedSettings();
    s.SetOFXVersion(c.target);
    s.SetNonNumericChecks(c.nonNumericChecks);
    const auto lines = WriteOne(s, t);
    SCOPED_TRACE(runtime::Utf16ToUtf8(c.checkNum));
    EXPECT_EQ(Tag(lines, u"<TRNTYPE>"), c.type);
    EXPECT_EQ(Tag(lines, u"<CHECKNUM>"), c.checkLine);
  }
}

TEST(OFXWriter, IdentifiersAreEscaped) {
  StatementModel m;
  TParsedAccount& a = m.Account(u"1", AccountTypeBank);
  TParsedTransaction& t = m.Add(&a, At(2024, 3, 5), -5, u"P", u"M", u"F&1<2>");
  t.SetCheckNum(u"1&2");
  const auto lines = WriteOne(FixedSettings(), t);
  // The brackets are removed first and the ampersand is escaped after that: F&1<2> becomes F&12,
  // then F&amp;12.
  EXPECT_EQ(Tag(lines, u"<FITID>"), u"F&amp;12");
  EXPECT_EQ(Tag(lines, u"<CHECKNUM>"), u"1&amp;2");
  std::vector<std::u16string> list;
  // The value is trimmed as well as escaped, and the closing tag is formed from the opening one.
  TOFXWriter(FixedSettings()).AddOFXTag(list, u"<X>", u" a&b ", true);
  EXPECT_EQ(list, std::vector<std::u16string>{u"<X>a&amp;b</X>"});
}

TEST(OFXWriter, PayeeAndMemo) {
  // Eight characters beyond the 32 that a name may have for a regular target, so that the cut
  // shows. Choosing YNAB as either the OFX or the QFX target lifts the limit.
  const std::u16string forty(40, u'x');
  struct Case {
    std::u16string payee, memo, checkNum;
    // The name falls back step by step: payee, then memo without its leading date, then "CHECK"
    // with the check number, then "No Payee". The memo line falls back to the payee, and is left
    // out when there is none.
    int ofxTarget, qfxTarget;
    // Under Western, é is written as a question mark, and the two units of an emoji give one mark,
    // not two. UTF8 keeps the letter.
    std::u16string encoding;
    std::u16string name, memoLine;
  } cases[] = {
      {u"", u"", u"", OFXTargetRegular, QFXTargetNone, u"Western", u"No Payee", u"(none)"},
      {u"", u"", u"7", OFXTargetRegular, QFXTargetNone, u"Western", u"CHECK 7", u"(none)"},
      {u"", u"03/15/2024 ACME STORE", u"", OFXTargetRegular, QFXTargetNone, u"Western", u"ACME STORE",
       u"03/15/2024 ACME STORE"},
      {u"Shop", u"", u"", OFXTargetRegular, QFXTargetNone, u"Western", u"Shop", u"Shop"},
      {forty, u"m", u"", OFXTargetRegular, QFXTargetNone, u"Western", forty.substr(0, 32), u"m"},
      {forty, u"m", u"", OFXTargetYNAB, QFXTargetNone, u"Western", forty, u"m"},
      {forty, u"m", u"", OFXTargetRegular, QFXTargetYNAB, u"Western", forty, u"m"},
      {u"A&B <br>Caf\u00E9", u"x & y", u"", OFXTargetRegular, QFXTargetNone, u"Western", u"A B Caf?", u"x   y"},
      {u"Caf\u00E9 \U0001F600", u"m", u"", OFXTargetRegular, QFXTargetNone, u"Western", u"Caf? ?", u"m"},
      {u"Caf\u00E9", u"m", u"", OFXTargetRegular, QFXTargetNone, u"UTF8", u"Caf\u00E9", u"m"},
  };
  for (const Case& c : cases) {
    // Model and settings are made anew for each row, so no target or encoding carries over into
    // the next.
    StatementModel m;
    TParsedAccount& a = m.Account(u"1", AccountTypeBank);
    TParsedTransaction& t = m.Add(&a, At(2024, 3, 5), -1, c.payee, c.memo, u"X");
    t.SetCheckNum(c.checkNum);
    TOFXWriterSettings s = FixedSettings();
    s.SetOFXVersion(c.ofxTarget);
    s.SetQFXVersion(c.qfxTarget);
    s.SetEncoding(c.encoding);
    const auto lines = WriteOne(s, t);
    SCOPED_TRACE(runtime::Utf16ToUtf8(c.payee) + " / " + runtime::Utf16ToUtf8(c.memo));
    EXPECT_EQ(Tag(lines, u"<NAME>"), c.name);
    EXPECT_EQ(Tag(lines, u"<MEMO>"), c.memoLine);
  }
}

TEST(OFXWriter, PayeeSwitchAndDescription) {
  StatementModel m;
  TParsedAccount& a = m.Account(u"1", AccountTypeBank);
  TParsedTransaction& t = m.Add(&a, At(2024, 3, 5), -1, u"Payee", u"Memo", u"X");
  // The second reference is appended to whatever the memo line holds, so it shows below after the
  // payee, the memo and the shortened memo alike.
  t.SetReference2(u"R2");
  TOFXWriterSettings s = FixedSettings();
  s.SetSwitchPayeeDescription(true);
  auto lines = WriteOne(s, t);
  EXPECT_EQ(Tag(lines, u"<NAME>"), u"Memo");
  EXPECT_EQ(Tag(lines, u"<MEMO>"), u"Payee R2");
  // The switch must be off again here: otherwise the joined name would not start from the payee.
  s.SetSwitchPayeeDescription(false);
  s.SetAddDescriptionToPayee(true);
  lines = WriteOne(s, t);
  EXPECT_EQ(Tag(lines, u"<NAME>"), u"Payee Memo");
  // The limit applies to the memo before the second reference is added: "Memo" is cut to "Me", and
  // " R2" follows in full.
  s.SetLimitMemo(true, 2);
  EXPECT_EQ(Tag(WriteOne(s, t), u"<MEMO>"), u"Me R2");
}

TEST(OFXWriter, CloseAllTagsClosesTaggedLinesOnly) {
  StatementModel m;
  TParsedAccount& a = m.Account(u"1", AccountTypeBank);
  TParsedTransaction& t = m.Add(&a, At(2024, 3, 5), -1, u"Shop", u"Memo", u"X");
  TOFXWriterSettings s = FixedSettings();
  s.SetCloseAllTags(true);
  const auto lines = WriteOne(s, t);
  // A line that opens a block has no value, so it stays bare even with all tags closed; its
  // closing line comes at the end of the block.
  EXPECT_EQ(lines.front(), u"<STMTTRN>");
  EXPECT_EQ(lines.back(), u"</STMTTRN>");
  EXPECT_NE(std::find(lines.begin(), lines.end(), u"<NAME>Shop</NAME>"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), u"<TRNAMT>-1.00</TRNAMT>"), lines.end());
}

TEST(OFXWriter, AccountHeaderSettings) {
  StatementModel m;
  // Neither number nor type is known, so both must come from the settings.
  TParsedAccount& a = m.Account(u"", AccountTypeNotSet);
  a.BankID = u"999";
  a.Currency = u"cad";
  TOFXWriterSettings s = FixedSettings();
  s.SetDefaultAccountType(u"SAVINGS");
  // A default of blanks counts as none, and the writer falls back to its own number, 10000001.
  s.SetDefaultAccountID(u"  ");
  s.SetBranchID(u" 042 ");
  // Keeps the bank number of the account, 999, in place of the default.
  s.SetKeepAsInSource(true);
  // The forced currency wins over the account's own "cad".
  s.SetForceCurrency(true, u"gbp");
  TOFXWriter writer(s);
  std::vector<std::u16string> lines;
  writer.AddAccountHeader(lines, a);
  EXPECT_EQ(Tag(lines, u"<CURDEF>"), u"GBP");
  EXPECT_EQ(Tag(lines, u"<BANKID>"), u"999");
  EXPECT_EQ(Tag(lines, u"<BRANCHID>"), u"042");
  EXPECT_EQ(Tag(lines, u"<ACCTID>"), u"10000001");
  EXPECT_EQ(Tag(lines, u"<ACCTTYPE>"), u"SAVINGS");
  // No transactions: the range has no dates, and none is invented.
  EXPECT_EQ(Tag(lines, u"<DTSTART>"), u"(none)");
  s.SetDefaultBankID(u"");
  s.SetKeepAsInSource(false);
  a.TargetAccountID = u" 77-1 ";
  // Needed because Tag takes the first match and would otherwise find the lines of the first
  // header.
  lines.clear();
  // A target account number takes the place of the source one and is cleaned the same way: blanks
  // and dashes go, so " 77-1 " becomes 771.
  TOFXWriter(s).AddAccountHeader(lines, a);
  EXPECT_EQ(Tag(lines, u"<BANKID>"), u"122000661");
  EXPECT_EQ(Tag(lines, u"<ACCTID>"), u"771");
}

TEST(OFXWriter, SplitPartsWrittenUnderTheParent) {
  StatementModel m;
  TParsedAccount& a = m.Account(u"1", AccountTypeBank);
  // The parts add up to the parent: -60 + 0 - 40 = -100. The zero part is not written. The others
  // take the parent's date, and their names join category and parent payee, so a part without a
  // category gets "- Market".
  TParsedTransaction& parent = m.Add(&a, At(2024, 5, 2), -100, u"Market", u"Weekly", u"P1");
  TParsedTransaction& food = m.AddPart(parent, u"Food", u"", -60);
  m.AddPart(parent, u"Zero", u"", 0);
  m.AddPart(parent, u"", u"Own memo", -40);

  const TOFXWriterSettings s = FixedSettings();
  TOFXWriter writer(s);
  std::vector<std::u16string> lines;
  writer.AddTransaction(lines, parent);
  writer.AddTransaction(lines, parent); // writing twice gives the same parts: the model is left as it was
  // Keeps four kinds of line in the order written, so that the two passes can be compared as one
  // list; references are not part of this check.
  const std::vector<std::u16string> names = [&] {
    std::vector<std::u16string> r;
    for (const auto& l : lines)
      if (l.starts_with(u"<NAME>") || l.starts_with(u"<MEMO>") || l.starts_with(u"<TRNAMT>") ||
          l.starts_with(u"<DTPOSTED>"))
        r.push_back(l);
    return r;
  }();
  const std::vector<std::u16string> once = Expected(R"(
<DTPOSTED>20240502130000.000[-4]
<TRNAMT>-60.00
<NAME>Food- Market
<MEMO>Food - Weekly
<DTPOSTED>20240502130000.000[-4]
<TRNAMT>-40.00
<NAME>- Market
<MEMO>Own memo
)");
  std::vector<std::u16string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(Joined(names), Joined(twice));
  // The parent's date and payee appear in the output only: the part itself still has none, which
  // is why a second write gives the same text.
  EXPECT_EQ(food.Date(), 0);
  EXPECT_EQ(food.MappedPayee(), u"");

  TOFXWriterSettings together = FixedSettings();
  // Now the parent is written once, with its whole amount and its own payee.
  together.MakeSplitTransactionsSeparate(false);
  const auto whole = WriteOne(together, parent);
  EXPECT_EQ(Tag(whole, u"<TRNAMT>"), u"-100.00");
  EXPECT_EQ(Tag(whole, u"<NAME>"), u"Market");
}

TEST(OFXWriter, GeneratedReferences) {
  StatementModel m;
  TParsedAccount& a = m.Account(u"1", AccountTypeBank);
  TParsedTransaction& t = m.Add(&a, At(2024, 3, 5), -12.5, u"Shop", u"");
  TOFXWriterSettings s = FixedSettings();
  {
    // One writer for both calls, since the running number at the end must rise from 1 to 2 while
    // the clock stands still.
    TOFXWriter clock(s);
    std::vector<std::u16string> lines;
    clock.AddTransaction(lines, t);
    clock.AddTransaction(lines, t);
    std::vector<std::u16string> ids;
    for (const auto& l : lines)
      if (l.starts_with(u"<FITID>")) ids.push_back(l);
    EXPECT_EQ(ids, (std::vector<std::u16string>{u"<FITID>R202403051407091231", u"<FITID>R202403051407091232"}));
  }
  // From here the reference depends on the content alone, so moving the clock to 2030 must not
  // change it.
  s.SetDeterministicReference(true);
  const std::u16string first = Tag(WriteOne(s, t), u"<FITID>");
  s.Now = [] { return At(2030, 1, 1); };
  EXPECT_EQ(Tag(WriteOne(s, t), u"<FITID>"), first);
  // The hashed text is the written date, the amount with two decimals and the payee in upper case,
  // with nothing between them. A change to any of these formats changes the references of
  // transactions already exported.
  EXPECT_EQ(first, u"R" + FNV1aHash(u"20240305130000.000[-5]-12.50SHOP"));
  t.SetReference(u"OWN");
  EXPECT_EQ(Tag(WriteOne(s, t), u"<FITID>"), u"OWN");
  // This replaces even a reference the transaction brought along; as the deterministic mode is
  // still on, the hash from before comes back.
  s.SetGenerateUniqueReference(true);
  EXPECT_EQ(Tag(WriteOne(s, t), u"<FITID>"), first);
}

TEST(OFXWriter, InvestmentTransactionWithoutTradeWritesNothing) {
  StatementModel m;
  TParsedAccount& a = m.Account(u"1", AccountTypeInvestment);
  TParsedTransaction& t = m.Add(&a, At(2024, 3, 5), -12.5, u"Fee");
  t.SetInvestmentAction(u"INCOME");
  const TOFXWriterSettings s = FixedSettings();
  TOFXWriter writer(s);
  std::vector<std::u16string> lines;
  writer.AddInvestmentTransaction(lines, t);
  EXPECT_TRUE(lines.empty());
  t.SetQuantity(-3); // a quantity alone makes a sale
  writer.AddInvestmentTransaction(lines, t);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), u"<SELLMF>");
  lines.clear();
  // A zero amount is left out of the investment bank transactions, so no empty block appears.
  m.Add(&a, At(2024, 3, 5), 0, u"Nothing");
  writer.AddInvestmentBankTransaction(lines, *m.Owned.back());
  EXPECT_TRUE(lines.empty());
}

// A transaction without a date gets no date line instead of the current moment; the zone offset
// is the one in force at the date written, whatever its size.
TEST(OFXWriter, DatesAndZoneOffsets) {
  TOFXWriterSettings s = FixedSettings();
  TOFXWriter eastern(s);
  EXPECT_EQ(eastern.OFXDateToStr(At(2024, 1, 15, 8, 30, 0), u""), u"20240115083000.000[-5]");
  EXPECT_EQ(eastern.OFXDateToStr(At(2024, 7, 15, 8, 30, 0), u""), u"20240715083000.000[-4]");
  EXPECT_EQ(eastern.OFXDateToStrShort(At(2024, 7, 15)), u"20240715[-4]");
  // Zero stands for no date and gives an empty text, with no zone suffix either.
  EXPECT_EQ(eastern.OFXDateToStr(0, u""), u"");

  StatementModel m;
  TParsedAccount& a = m.Account(u"1", AccountTypeBank);
  const auto undated = WriteOne(s, m.Add(&a, 0, -1, u"Shop", u"", u"X"));
  EXPECT_EQ(Tag(undated, u"<DTPOSTED>"), u"(none)");
  EXPECT_EQ(Tag(undated, u"<TRNAMT>"), u"-1.00");

  // The suffix holds whole hours: 5 * 60 + 30 = 330 minutes is written as [5]. Offsets beyond
  // twelve hours are kept as they are.
  struct Case {
    int minutes;
    const char16_t* suffix;
  } zones[] = {{14 * 60, u"[14]"}, {13 * 60, u"[13]"}, {-12 * 60, u"[-12]"}, {5 * 60 + 30, u"[5]"}, {0, u"[0]"}};
  for (const Case& z : zones) {
    // The row is captured by reference, so this function may be called only within the current
    // pass; the next pass puts its own in place.
    s.ZoneOffset = [&](runtime::TDateTime) { return z.minutes; };
    EXPECT_EQ(TOFXWriter(s).OFXDateToStr(At(2024, 3, 5), u"YYYYMMDD"), std::u16string(u"20240305") + z.suffix);
  }
}

TEST(OFXWriter, TargetRules) {
  StatementModel m;
  TParsedAccount& a = m.Account(u"1", AccountTypeBank);
  TParsedTransaction& t = m.Add(&a, At(2024, 3, 5, 14, 7, 9), -1, u"Shop", u"Shop at the corner", u"X");
  // The row number is used for the check number of the Dominio target: date 20240305 followed by
  // row 4 gives 202403054.
  t.SetRow(4);
  TOFXWriterSettings s = FixedSettings();

  // Each target has its own date form: PeachTree the day alone, MSMoney99 day and time, Dominio
  // day, time and zone, all without milliseconds.
  s.SetOFXVersion(OFXTargetPeachTree);
  EXPECT_EQ(Tag(WriteOne(s, t), u"<DTPOSTED>"), u"20240305");
  s.SetOFXVersion(OFXTargetMSMoney99);
  EXPECT_EQ(Tag(WriteOne(s, t), u"<DTPOSTED>"), u"20240305140709");

  s.SetOFXVersion(OFXTargetDominioContabil);
  const auto lines = WriteOne(s, t);
  EXPECT_EQ(Tag(lines, u"<DTPOSTED>"), u"20240305140709[-5]");
  EXPECT_EQ(Tag(lines, u"<CHECKNUM>"), u"202403054");
  EXPECT_EQ(Tag(lines, u"<NAME>"), u"(none)"); // the memo begins with the payee
  std::vector<std::u16string> header;
  TOFXWriter(s).AddOFXHeader(header, u"");
  EXPECT_EQ(Tag(header, u"<MESSAGE>"), u"(none)");
  EXPECT_EQ(Tag(header, u"<LANGUAGE>"), u"POR");
}

// Only the Unicode encodings change the ENCODING line. For the others the code page goes into
// CHARSET, and Polish is announced as 1252.
TEST(OFXWriter, HeaderCharsetFollowsEncoding) {
  struct Case {
    const char16_t* encoding;
    const char16_t* encodingLine;
    const char16_t* charset;
  } cases[] = {{u"Western", u"USASCII", u"1252"}, {u"Polish", u"USASCII", u"1252"}, {u"UTF8", u"UTF-8", u"CSUNICODE"},
               {u"Unicode", u"UTF-8", u"CSUNICODE"}, {u"Hebrew", u"USASCII", u"1255"}, {u"Japanese", u"USASCII", u"932"}};
  for (const Case& c : cases) {
    TOFXWriterSettings s = FixedSettings();
    s.SetEncoding(c.encoding);
    std::vector<std::u16string> lines;
    TOFXWriter(s).AddOFXHeader(lines, u"");
    EXPECT_EQ(Tag(lines, u"ENCODING:"), c.encodingLine);
    EXPECT_EQ(Tag(lines, u"CHARSET:"), c.charset);
  }
  TOFXWriterSettings utf8 = FixedSettings();
  utf8.SetEncoding(u"UTF8");
  // Each line ends with CR LF. The same letter takes two bytes in UTF-8 and one in code page 1252.
  EXPECT_EQ(TOFXWriter(utf8).EncodeLines({u"Caf\u00E9"}), "Caf\xC3\xA9\r\n");
  EXPECT_EQ(TOFXWriter(FixedSettings()).EncodeLines({u"Caf\u00E9"}), "Caf\xE9\r\n");
}

TEST(OFXWriter, EscapingAndLists) {
  // Escaping does not recognise text that is already escaped: &amp; becomes &amp;amp;. It must
  // therefore run once per value.
  EXPECT_EQ(EscapeOFXString(u"a&b<c>&amp;"), u"a&amp;b&lt;c&gt;&amp;amp;");
  EXPECT_EQ(TOFXWriter::GetInvestmentAction(u" buystock "), u"BUY");
  EXPECT_EQ(TOFXWriter::GetInvestmentAction(u"sellmf"), u"SELL");
  EXPECT_EQ(TOFXWriter::GetInvestmentAction(u"reinvest"), u"REINVEST");
  // The old entry shows that filling replaces the list and does not append to it.
  std::vector<std::u16string> list{u"old"};
  FillOFXVersions(list);
  ASSERT_EQ(list.size(), 11u);
  // A target's constant is also its position in the list, so the order of the entries must follow
  // the constants.
  EXPECT_EQ(list[OFXTargetDominioContabil], u"Dom\u00EDnio Cont\u00E1bil");
  FillQFXVersions(list);
  EXPECT_EQ(list[QFXTargetYNAB], u"YNAB");
  FillCurrencies(list);
  EXPECT_EQ(list.size(), 174u);
  EXPECT_EQ(list.front(), u"USD");
  EXPECT_EQ(list.back(), u"ZWD");
}

} // namespace
