#include "import/OFXParser.h"

#include "runtime/StrUtils.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace morvaine;
using morvaine::runtime::TDateTime;

namespace {

// The text's lines as the window hands them to the readers.
runtime::TLineList Lines(std::string_view text) { return runtime::TLineList(runtime::Utf8ToUtf16(text)); }

std::string U8(const std::u16string& s) { return runtime::Utf16ToUtf8(s); }

TDateTime Date(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0, int ms = 0) {
  TDateTime date = 0, time = 0;
  EXPECT_TRUE(runtime::TryEncodeDate(y, m, d, date));
  EXPECT_TRUE(runtime::TryEncodeTime(hh, mm, ss, ms, time));
  return date + time;
}

// The host side of one read: the registry, the transactions handed over (released before the
// registry, as the window does) and the progress reports seen.
class OFXParserTest : public ::testing::Test {
protected:
  TParsedAccounts Accounts;
  std::vector<std::unique_ptr<TParsedTransaction>> Received;
  std::vector<std::pair<int, int>> Progress;
  std::function<bool(int, int)> Answer = [](int, int) { return true; };
  runtime::TFormatSettings Settings = runtime::TFormatSettings::Invariant();

  int Parse(std::string_view text, const std::u16string& fileName = u"/home/user/stmt.ofx") {
    const runtime::TLineList lines = Lines(text);
    return TOFXParser::ParseStrings(
        Accounts, lines.Lines, fileName,
        [this](int mode, int progress) {
          Progress.emplace_back(mode, progress);
          return Answer(mode, progress);
        },
        [this](std::unique_ptr<TParsedTransaction> t) { Received.push_back(std::move(t)); }, Settings);
  }
  TParsedTransaction& T(size_t i) { return *Received.at(i); }
};

// ---------------------------------------------------------------------------------------------

TEST(OFXTagScannerTest, CutsLinesIntoTagsAndValues) {
  struct Case {
    const char* Text;
    std::vector<std::pair<std::string, std::string>> Pairs;
  };
  const Case cases[] = {
      // Header lines are skipped; the rest of the marker line stays in play.
      {"OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><SONRS>\n<CODE>0\n</SONRS>\n</OFX>",
       {{"<SONRS>", ""}, {"<CODE>", "0"}, {"</SONRS>", ""}}},
      // Lines are trimmed and joined without a separator; tags are put in upper case.
      {"<OFX>\n  <name>ACME  \n  STORE \n<Memo>x\n</OFX>", {{"<NAME>", "ACMESTORE"}, {"<MEMO>", "x"}}},
      // Only ASCII letters are put in upper case, whatever stands around them.
      {"<OFX><intu.bid>x<ab`{@z[\u00e9\uff5a\u8061q>y\u3c3c\u3e3e z<c>1",
       {{"<INTU.BID>", "x"}, {"<AB`{@Z[\u00e9\uff5a\u8061Q>", "y\u3c3c\u3e3e z"}, {"<C>", "1"}}},
      // A value at the very end runs to the end of the text.
      {"<OFC><TRNAMT>-1.5", {{"<TRNAMT>", "-1.5"}}},
      // Text up to a ">" that comes before any "<" is dropped.
      {"<OFX>junk>more\n<A>1<B>2", {{"<A>", "1"}, {"<B>", "2"}}},
      // A tag ending the text, or one without ">", is not handled.
      {"<OFX><A>1<B>", {{"<A>", "1"}}},
      {"<OFX><A>1<B", {{"<A>", "1"}}},
      // CDATA sections are value text as they stand, also over lines and when left open.
      {"<OFX><NAME><![CDATA[A <b> & C  ]]><MEMO>x<![CDA\nTA[y]]>z\n<FITID>1<![CDATA[2",
       {{"<NAME>", "A <b> & C"}, {"<MEMO>", "xyz"}, {"<FITID>", "12"}}},
      // Where a value ends with its line: blank lines, a line going on with text, a tag cut by
      // the line end, a "<" ending a line, a "<!" that opens no CDATA section, the text's end.
      {"<OFX><A>1\n\n  \n<B>2\nx<C>3", {{"<A>", "1"}, {"<B>", "2x"}, {"<C>", "3"}}},
      {"<OFX><A\nb>1<\nC>2\n<\nD>3\n\n", {{"<AB>", "1"}, {"<C>", "2"}, {"<D>", "3"}}},
      {"<OFX><A>1\n<!-- c -->\n<B>2", {{"<A>", "1"}, {"<!-- C -->", ""}, {"<B>", "2"}}},
      // After a CDATA section the rest of its line and the next lines read on as usual.
      {"<OFX><A><![CDATA[x]]>y<B>2<C>3\n<D>4\n<E><![CDATA[\nz]]>\n<F>5",
       {{"<A>", "xy"}, {"<B>", "2"}, {"<C>", "3"}, {"<D>", "4"}, {"<E>", "z"}, {"<F>", "5"}}},
      // The markers are matched with case; without one there is nothing.
      {"<ofx><A>1<B>2", {}},
      {"no markup at all", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    const runtime::TLineList lines = Lines(c.Text);
    TOFXTagScanner scanner(lines.Lines);
    std::vector<std::pair<std::string, std::string>> got, raw;
    while (scanner.Next()) {
      raw.emplace_back(U8(runtime::UpperCase(scanner.RawTag())), U8(std::u16string(scanner.RawValue())));
      got.emplace_back(U8(scanner.Tag()), U8(scanner.Value()));
    }
    EXPECT_EQ(got, c.Pairs) << c.Text;
    EXPECT_EQ(raw, c.Pairs) << c.Text; // the views without a copy hold the same
  }
}

// Tags and values of every length up to a few times the width of a fast search, on one line and one
// pair a line (with a ">" inside some values), so that every "<" and ">" falls on every position.
TEST(OFXTagScannerTest, TagsAndValuesOfEveryLengthAndPlace) {
  std::string oneLine = "<OFX>", perLine = "<OFX>\n";
  std::vector<std::pair<std::string, std::string>> expected;
  for (size_t t = 1; t <= 12; ++t)
    for (size_t v = 0; v <= 19; ++v) {
      const std::string tag = "<" + std::string(t, static_cast<char>('A' + t)) + ">";
      std::string value(v, static_cast<char>('a' + v));
      if (v % 3 == 2) value[v / 2] = '>';
      oneLine += tag + value;
      perLine += tag + value + "\n";
      expected.emplace_back(tag, value);
    }
  for (const std::string& text : {oneLine, perLine}) {
    const runtime::TLineList lines = Lines(text);
    TOFXTagScanner scanner(lines.Lines);
    std::vector<std::pair<std::string, std::string>> got;
    while (scanner.Next()) got.emplace_back(U8(scanner.Tag()), U8(scanner.Value()));
    EXPECT_EQ(got, expected) << text;
  }
}

TEST(OFXTagScannerTest, LongLinesAndLongValuesStayLinear) {
  // One 10 MB line of repeated records, and a 10 MB value without any further tag.
  std::u16string big = u"<OFX>";
  for (int i = 0; i < 400000; ++i) big += u"<FITID>123456<X>";
  const runtime::TLineList lines(big + u"\n<NAME>" + std::u16string(10'000'000, u'a') + u"\n<Z>");
  TOFXTagScanner scanner(lines.Lines);
  size_t pairs = 0, longest = 0;
  while (scanner.Next()) {
    ++pairs;
    longest = std::max(longest, scanner.Value().size());
  }
  EXPECT_EQ(pairs, 800001u);
  EXPECT_EQ(longest, 10'000'000u);
}

TEST(OFXParserTextTest, ConvertSpecialCharactersDecodesEveryReference) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"A &amp; B", u"A & B"},
      {u"A &AMP; B &Amp; C", u"A & B & C"},
      {u"&lt;x&gt; &quot;q&quot; &apos;a&apos;", u"<x> \"q\" 'a'"},
      {u"caf&#233; caf&#xE9; caf&#XE9;", u"café café café"},
      {u"&#x1F600;", u"\U0001F600"},
      {u"TPAY &amp;lt;DEFTPYMT&amp;gt;", u"TPAY &lt;DEFTPYMT&gt;"}, // one pass only
      // Not references: kept as written.
      {u"AT&T K&L Wines & more &", u"AT&T K&L Wines & more &"},
      {u"&nbsp; &#; &#x; &#12a; &#0; &#xD800; &#x110000; &#99999999999;",
       u"&nbsp; &#; &#x; &#12a; &#0; &#xD800; &#x110000; &#99999999999;"},
      {u"&amp", u"&amp"},
      // A reference found past the first few units, and long texts without one.
      {u"ABCDEFG&amp;", u"ABCDEFG&"},
      {u"ABCDEFGH&amp;", u"ABCDEFGH&"},
      {u"ABCDEFGHIJKLMNOPQRSTUVW&amp;X", u"ABCDEFGHIJKLMNOPQRSTUVW&X"},
      {u"ABCDEFGHIJKLMNOPQRSTUVWX", u"ABCDEFGHIJKLMNOPQRSTUVWX"},
      {u"ABCDEFG\u0126\uFF06", u"ABCDEFG\u0126\uFF06"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ConvertSpecialCharacters(in), out) << U8(in);
}

TEST(OFXParserTextTest, OFXStrToDate) {
  const std::pair<std::u16string, TDateTime> cases[] = {
      {u"20240315", Date(2024, 3, 15)},
      {u"2024031512", Date(2024, 3, 15, 12)},
      {u"20240315120000.5[+1]", Date(2024, 3, 15, 12, 0, 0, 500)},
      {u"20240315235959.123[-5:EST]", Date(2024, 3, 15, 23, 59, 59, 123)},
      {u"20240315120000.9999", Date(2024, 3, 15, 12, 0, 0, 999)},
      {u"20240315120000[-3:BRT]", Date(2024, 3, 15, 12)},
      {u"20240229", Date(2024, 2, 29)},
      {u"20240230", 0}, // no such day
      {u"20241301", 0},
      {u"20240315250000", 0},
      {u"2024", 0},
      {u"", 0},
      {u"garbage", 0},
      {u"[-5:EST]", 0},
      // Digit runs of every length around the fields, and what may follow them.
      {u"2024031512345", Date(2024, 3, 15, 12, 34, 5)},
      {u"202403151234567", Date(2024, 3, 15, 12, 34, 56)}, // a 15th digit: read field by field all the same
      {u"20240315123456.", Date(2024, 3, 15, 12, 34, 56)},
      {u"20240315123456.12x", Date(2024, 3, 15, 12, 34, 56)}, // fractions with other characters count nothing
      {u"20240315123456.07[0:GMT].5", Date(2024, 3, 15, 12, 34, 56, 70)},
      {u"20240315.250", Date(2024, 3, 15, 0, 0, 0, 250)},
      {u"20240315[x", Date(2024, 3, 15)},
      {u"2024031512 ", Date(2024, 3, 15, 12)}, // a field with a blank goes through the general conversion
      {u"2024-03-15", 0},
      // The units next to the digits ("/" and ":") are not read as digits.
      {u"2024031/", 0},
      {u"2024031:", 0},
  };
  for (const auto& [text, expected] : cases) EXPECT_DOUBLE_EQ(TOFXParser::OFXStrToDate(text), expected) << U8(text);
}

// ---------------------------------------------------------------------------------------------

constexpr const char* SgmlStatement = R"(OFXHEADER:100
DATA:OFXSGML
VERSION:102

<OFX>
<BANKMSGSRSV1><STMTTRNRS><STMTRS>
<CURDEF>USD
<BANKACCTFROM><BANKID>121000248<ACCTID>1234<ACCTTYPE>CHECKING</BANKACCTFROM>
<BANKTRANLIST>
<STMTTRN>
<TRNTYPE>DEBIT
<DTPOSTED>20240315120000.000[-5:EST]
<TRNAMT>-12.50
<FITID>A1
<CHECKNUM>101
<NAME>ACME &amp; SONS
<MEMO>Groceries &lt;weekly&gt;
</BANKTRANLIST>
<LEDGERBAL><BALAMT>100.00<DTASOF>20240316</LEDGERBAL>
</STMTRS></STMTTRNRS></BANKMSGSRSV1>
</OFX>
)";

constexpr const char* XmlStatement = R"(<?xml version="1.0" encoding="UTF-8"?>
<?OFX OFXHEADER="200" VERSION="211"?>
<OFX>
  <BANKMSGSRSV1>
    <STMTTRNRS>
      <STMTRS>
        <CURDEF>USD</CURDEF>
        <BANKACCTFROM>
          <BANKID>121000248</BANKID>
          <ACCTID>1234</ACCTID>
          <ACCTTYPE>CHECKING</ACCTTYPE>
        </BANKACCTFROM>
        <BANKTRANLIST>
          <STMTTRN>
            <TRNTYPE>DEBIT</TRNTYPE>
            <DTPOSTED>20240315120000.000[-5:EST]</DTPOSTED>
            <TRNAMT>-12.50</TRNAMT>
            <FITID>A1</FITID>
            <CHECKNUM>101</CHECKNUM>
            <NAME>ACME &amp; SONS</NAME>
            <MEMO>Groceries &lt;weekly&gt;</MEMO>
          </STMTTRN>
        </BANKTRANLIST>
        <LEDGERBAL><BALAMT>100.00</BALAMT><DTASOF>20240316</DTASOF></LEDGERBAL>
      </STMTRS>
    </STMTTRNRS>
  </BANKMSGSRSV1>
</OFX>
)";

TEST_F(OFXParserTest, SgmlAndXmlFormsGiveTheSameTransaction) {
  ASSERT_EQ(Parse(SgmlStatement), 1); // the record is completed by the statement's end
  ASSERT_EQ(Parse(XmlStatement), 1);
  ASSERT_EQ(Received.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const TParsedTransaction& t = T(i);
    EXPECT_EQ(t.Row(), 1);
    EXPECT_EQ(t.AmountIn(), 0);
    EXPECT_EQ(t.AmountOut(), 12.5);
    EXPECT_EQ(t.Date(), Date(2024, 3, 15, 12));
    EXPECT_EQ(t.InitiatedDate(), t.Date());
    EXPECT_EQ(t.SettleDate(), t.Date());
    EXPECT_EQ(t.TradeDate(), t.Date());
    EXPECT_EQ(t.Reference(), u"A1");
    EXPECT_EQ(t.CheckNum(), u"101");
    EXPECT_EQ(t.TransType(), u"DEBIT");
    EXPECT_EQ(t.Payee(), u"ACME & SONS");
    EXPECT_EQ(t.Memo(), u"Groceries <weekly>");
    EXPECT_EQ(t.InvestmentAction(), u"");
    EXPECT_EQ(t.Balance(), 100.0);
    const TParsedAccount* a = t.Account();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->FileName, u"stmt.ofx");
    EXPECT_EQ(a->AccountID, u"1234");
    EXPECT_EQ(a->BankID, u"121000248");
    EXPECT_EQ(a->AccountName, u"CHECKING");
    EXPECT_EQ(a->AccountRawType, u"CHECKING");
    EXPECT_EQ(a->AccountType, AccountTypeBank);
    EXPECT_EQ(a->Currency, u"USD");
    EXPECT_EQ(a->RawBalance, u"100.00");
  }
  EXPECT_EQ(Accounts.Count(), 2);
}

// Tag names are known in any letter case; names that only come close to a known one are skipped.
TEST_F(OFXParserTest, TagNamesInAnyCaseAndNearMisses) {
  ASSERT_EQ(Parse(R"(<OFX><bankmsgsrsv1><stmttrnrs><StmtRs><CurDef>EUR<BankTranList>
<stmttrn><trntype>CREDIT<dtposted>20240301<trnamt>7.25<TrnAmtX>99<TRNAM>98<fitid>Z9<nam>no<Name>Shop<NAXE>no<nAxE>no<MEMOS>no<mEmO>Note
<UNITS>3<Z>x<intu.bid>77</StmtTrn>
</banktranlist></stmtrs></stmttrnrs></bankmsgsrsv1></OFX>)"),
            1);
  const TParsedTransaction& t = T(0);
  EXPECT_EQ(t.AmountIn(), 7.25);
  EXPECT_EQ(t.Date(), Date(2024, 3, 1));
  EXPECT_EQ(t.TransType(), u"CREDIT");
  EXPECT_EQ(t.Reference(), u"Z9");
  EXPECT_EQ(t.Payee(), u"Shop");
  EXPECT_EQ(t.Memo(), u"Note");
  EXPECT_EQ(t.Quantity(), 3);
  ASSERT_NE(t.Account(), nullptr);
  EXPECT_EQ(t.Account()->Currency, u"EUR");
  EXPECT_EQ(t.Account()->IntuBID, u"77");
}

// Payees and memos take their final form as their record is read: references decoded, bank phrases
// given way to or joined, blank runs collapsed (also in a payee without a memo).
TEST_F(OFXParserTest, PayeesAndMemosAreDecodedAndEnhanced) {
  ASSERT_EQ(Parse(R"(<OFX><STMTRS>
<STMTTRN><TRNAMT>1<NAME>ACME &amp; CO<MEMO>POS PURCHASE &lt;12&gt;  X</STMTTRN>
<STMTTRN><TRNAMT>2<NAME>POS PURCHASE<MEMO>CAF&#233;  BAR</STMTTRN>
<STMTTRN><TRNAMT>3<NAME>SHOP<MEMO>PLAIN  NOTE</STMTTRN>
<STMTTRN><TRNAMT>4<MEMO>BILL PAYMENT</STMTTRN>
<STMTTRN><TRNAMT>5<NAME>BILL PAYMENT 7</STMTTRN>
<STMTTRN><TRNAMT>6<NAME>JOE  &amp;   SON</STMTTRN>
</STMTRS></OFX>)"),
            6);
  const std::pair<std::u16string, std::u16string> expected[] = {
      {u"ACME & CO", u"ACME & CO POS PURCHASE <12> X"}, {u"CAF\u00E9 BAR", u"CAF\u00E9 BAR"},
      {u"SHOP", u"PLAIN NOTE"},                          {u"", u" BILL PAYMENT"},
      {u"BILL PAYMENT 7", u""},                          {u"JOE & SON", u""}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(T(i).Payee(), expected[i].first) << i;
    EXPECT_EQ(T(i).Memo(), expected[i].second) << i;
  }
}

TEST_F(OFXParserTest, TextsOfOneRecordDoNotPassToTheNext) {
  ASSERT_EQ(Parse(R"(<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST>
<STMTTRN><TRNTYPE>CHECK<DTPOSTED>20240301<DTUSER>20240229<TRNAMT>-5<FITID>F1<CHECKNUM>101<NAME>Shop<MEMO>Note</STMTTRN>
<STMTTRN><DTPOSTED>20240302<TRNAMT>7</STMTTRN>
</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>)"),
            2);
  const TParsedTransaction& second = T(1);
  EXPECT_EQ(second.AmountIn(), 7);
  EXPECT_EQ(second.InitiatedDate(), Date(2024, 3, 2));
  for (const std::u16string& text : {second.TransType(), second.Reference(), second.CheckNum(), second.Payee(),
                                     second.Memo()})
    EXPECT_EQ(text, u"");
  EXPECT_EQ(T(0).CheckNum(), u"101");
}

TEST_F(OFXParserTest, RecordsWithoutClosingTagsAndValuesOverTwoLines) {
  ASSERT_EQ(Parse("<OFX><STMTRS>\n"
                  "<STMTTRN><DTUSER>20240102<TRNAMT>5<NAME>ACME\nSTORE\n"
                  "<STMTTRN><DTPOSTED>20240103<DTSETTLE>20240105<TRNAMT>-1,50<NAME>B\n"
                  "</STMTRS></OFX>"),
            2);
  ASSERT_EQ(Received.size(), 2u);
  EXPECT_EQ(T(0).Payee(), u"ACMESTORE");
  EXPECT_EQ(T(0).Date(), Date(2024, 1, 2));
  EXPECT_EQ(T(0).AmountIn(), 5.0);
  EXPECT_EQ(T(1).Date(), Date(2024, 1, 3));
  EXPECT_EQ(T(1).InitiatedDate(), Date(2024, 1, 3));
  EXPECT_EQ(T(1).SettleDate(), Date(2024, 1, 5));
  EXPECT_EQ(T(1).AmountOut(), 1.5);
  EXPECT_EQ(T(0).Account(), T(1).Account());
  EXPECT_EQ(T(0).Account()->AccountType, AccountTypeBank);
  EXPECT_EQ(T(0).Account()->AccountRawType, u"Bank");
}

// Texts of a record read from joined lines or CDATA sections stay as read while later lines are joined.
TEST_F(OFXParserTest, RecordTextsFromJoinedLinesAndCData) {
  std::string text = "<OFX><STMTRS>\n<STMTTRN><NAME>AC\nME<MEMO><![CDATA[no\nte]]><FITID>F\n1<TRNAMT>2\n<DTPOSTED>20240105\n";
  for (int i = 0; i < 200; ++i) text += "<X" + std::to_string(i) + ">" + std::string(50, 'x') + "\ny"; // joined on
  text += "\n<CHECKNUM>7\n8</STMTTRN></STMTRS></OFX>";
  ASSERT_EQ(Parse(text), 1);
  const TParsedTransaction& t = T(0);
  EXPECT_EQ(t.Payee(), u"ACME");
  EXPECT_EQ(t.Memo(), u"note"); // lines are joined without a separator
  EXPECT_EQ(t.Reference(), u"F1");
  EXPECT_EQ(t.AmountIn(), 2);
  EXPECT_EQ(t.Date(), Date(2024, 1, 5));
  EXPECT_EQ(t.CheckNum(), u"78");
}

TEST_F(OFXParserTest, StatementsMakeTheirOwnAccountsAndEmptyOnesAreReleased) {
  ASSERT_EQ(Parse("<OFX>"
                  "<STMTRS><ACCTID>111<STMTTRN><TRNAMT>1<FITID>a</STMTTRN></STMTRS>"
                  "<STMTRS><ACCTID>222</STMTRS>" // no transactions
                  "<CCSTMTRS><CCACCTFROM><ACCTID>333</CCACCTFROM><STMTTRN><TRNAMT>2<FITID>b</STMTTRN>"
                  "<INVSTMTRS><INVACCTFROM><ACCTID>444</INVACCTFROM>" // opens while a statement is open
                  "<INVBANKTRAN><STMTTRN><TRNAMT>3<FITID>c</STMTTRN></INVBANKTRAN></INVSTMTRS>"
                  "<STMTRS><ACCTID>555</STMTRS>" // empty at the end of the text
                  "</OFX>"),
            3);
  ASSERT_EQ(Received.size(), 3u);
  ASSERT_EQ(Accounts.Count(), 3);
  const std::pair<const char16_t*, uint8_t> expected[] = {
      {u"111", AccountTypeBank}, {u"333", AccountTypeCreditCard}, {u"444", AccountTypeInvestment}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Accounts[i]->AccountID, expected[i].first);
    EXPECT_EQ(Accounts[i]->AccountType, expected[i].second);
    ASSERT_EQ(Accounts[i]->Transactions().size(), 1u);
    EXPECT_EQ(Accounts[i]->Transactions()[0], Received[i].get());
  }
}

TEST_F(OFXParserTest, TransactionListWithoutStatementAndStrayStatementEnds) {
  // Sign-on data counts only inside a statement; a bare transaction list opens a bank statement;
  // a statement end with no statement open goes back into the current account's statement.
  ASSERT_EQ(Parse("<OFX><SONRS><FI><ORG>Outside<FID>1</FI><INTU.BID>2</SONRS>"
                  "<BANKTRANLIST><ORG>Inside<STMTTRN><TRNAMT>1</STMTTRN></BANKTRANLIST></STMTRS>"
                  "</STMTRS><STMTTRN><TRNAMT>2</STMTTRN></OFX>"),
            2);
  ASSERT_EQ(Accounts.Count(), 1);
  const TParsedAccount& a = *Accounts[0];
  EXPECT_EQ(a.AccountType, AccountTypeBank);
  EXPECT_EQ(a.AccountRawType, u"Bank");
  EXPECT_EQ(a.FinancialOrganization, u"Inside");
  EXPECT_EQ(a.FinancialOrganizationID, u"");
  EXPECT_EQ(a.IntuBID, u"");
  EXPECT_EQ(a.Transactions().size(), 2u);
}

TEST_F(OFXParserTest, SecondCardNumberOfACreditCardStatementGetsItsOwnAccount) {
  ASSERT_EQ(Parse("<OFX><CCSTMTRS><CURDEF>USD<CCACCTFROM><ACCTID>9999</CCACCTFROM>"
                  "<STMTTRN><TRNAMT>-1<CCACCTTO><ACCTID>1111</CCACCTTO></STMTTRN>"
                  "<STMTTRN><TRNAMT>-2<CCACCTTO><ACCTID>1111</CCACCTTO></STMTTRN>"
                  "<STMTTRN><TRNAMT>-3<CCACCTTO><ACCTID>2222</CCACCTTO></STMTTRN>"
                  "</CCSTMTRS></OFX>"),
            3);
  ASSERT_EQ(Accounts.Count(), 2);
  const TParsedAccount& first = *Accounts[0];
  const TParsedAccount& second = *Accounts[1];
  EXPECT_EQ(first.AccountID, u"9999");
  EXPECT_EQ(first.SubAccountID, u"1111");
  EXPECT_EQ(first.Transactions().size(), 2u);
  EXPECT_EQ(second.AccountID, u"9999");
  EXPECT_EQ(second.SubAccountID, u"2222");
  EXPECT_EQ(second.Currency, u"USD");
  EXPECT_EQ(second.AccountType, AccountTypeCreditCard);
  // A record goes to the account current when it is completed, after its card number was read.
  EXPECT_EQ(T(2).Account(), &second);
}

TEST_F(OFXParserTest, CardAccountLeftWithoutRecordsIsReleased) {
  // The first card number gets no record before the second one appears.
  ASSERT_EQ(Parse("<OFX><CCSTMTRS><CCACCTFROM><ACCTID>9999</CCACCTFROM>"
                  "<CCACCTTO><ACCTID>1111</CCACCTTO><CCACCTTO><ACCTID>2222</CCACCTTO>"
                  "<STMTTRN><TRNAMT>-1</STMTTRN></CCSTMTRS></OFX>"),
            1);
  ASSERT_EQ(Accounts.Count(), 1);
  EXPECT_EQ(Accounts[0]->SubAccountID, u"2222");

  // Card numbers switching back and forth without records keep no empty accounts alive while
  // reading (they would make a hostile file slow and large).
  std::string text = "<OFX><CCSTMTRS><ACCTID>9";
  for (int i = 0; i < 1000; ++i) text += i % 2 ? "<CCACCTTO><ACCTID>1</CCACCTTO>" : "<CCACCTTO><ACCTID>2</CCACCTTO>";
  text += "<STMTTRN><TRNAMT>-1</STMTTRN></CCSTMTRS></OFX>";
  const int before = Accounts.Count();
  int most = 0;
  Answer = [&](int, int) {
    most = std::max(most, Accounts.Count() - before);
    return true;
  };
  ASSERT_EQ(Parse(text), 1);
  EXPECT_LE(most, 2);
  EXPECT_EQ(Accounts.Count() - before, 1);
}

TEST_F(OFXParserTest, RunningBalancesFollowTheOrderOfTheRecords) {
  // Newest first: the newest record carries the ledger balance.
  Parse("<OFX><STMTRS>"
        "<STMTTRN><DTPOSTED>20240303<TRNAMT>10</STMTTRN>"
        "<STMTTRN><DTPOSTED>20240302<TRNAMT>-5</STMTTRN>"
        "<STMTTRN><DTPOSTED>20240301<TRNAMT>20</STMTTRN>"
        "<LEDGERBAL><BALAMT>100</LEDGERBAL><AVAILBAL><BALAMT>999</AVAILBAL></STMTRS></OFX>");
  // Oldest first: the last record carries it.
  Parse("<OFX><STMTRS>"
        "<STMTTRN><DTPOSTED>20240301<TRNAMT>20</STMTTRN>"
        "<STMTTRN><DTPOSTED>20240302<TRNAMT>-5</STMTTRN>"
        "<STMTTRN><DTPOSTED>20240303<TRNAMT>10</STMTTRN>"
        "<LEDGERBAL><BALAMT>100</LEDGERBAL></STMTRS></OFX>");
  ASSERT_EQ(Received.size(), 6u);
  const double expected[] = {100, 90, 95, 95, 90, 100};
  for (size_t i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(T(i).Balance(), expected[i]) << i;
  EXPECT_EQ(Accounts[0]->RawBalance, u"100");
}

TEST_F(OFXParserTest, LedgerBalanceUnderDecimalComma) {
  Settings.DecimalSeparator = u',';
  Settings.ThousandSeparator = u'.';
  Parse("<OFX><STMTRS><STMTTRN><TRNAMT>1234.56</STMTTRN>"
        "<LEDGERBAL><BALAMT>1234.56</LEDGERBAL></STMTRS></OFX>");
  ASSERT_EQ(Received.size(), 1u);
  EXPECT_EQ(Accounts[0]->RawBalance, u"1234,56");
  EXPECT_DOUBLE_EQ(Accounts[0]->Balance, 1234.56);
  EXPECT_DOUBLE_EQ(T(0).AmountIn(), 1234.56);
}

TEST_F(OFXParserTest, InvestmentRecordsAndSecurities) {
  ASSERT_EQ(Parse(R"(<OFX>
<INVSTMTMSGSRSV1><INVSTMTTRNRS><INVSTMTRS><CURDEF>USD
<INVACCTFROM><BROKERID>example.com<ACCTID>X-1</INVACCTFROM>
<INVTRANLIST>
<BUYSTOCK><INVBUY><INVTRAN><FITID>T1<DTTRADE>20240105<DTSETTLE>20240108</INVTRAN>
<SECID><UNIQUEID>123456789<UNIQUEIDTYPE>CUSIP</SECID>
<UNITS>7<UNITPRICE>141.25<COMMISSION>10<FEES>1.5<MARKUP>0.25<TOTAL>-1000</INVBUY><BUYTYPE>BUY</BUYSTOCK>
<BUYOPT><INVBUY><INVTRAN><FITID>T2<DTTRADE>20240106</INVTRAN><SECID><UNIQUEID>OPT1</SECID>
<UNITS>1<TOTAL>-5</INVBUY><OPTBUYTYPE>BUYTOOPEN
<INCOME><INVTRAN><FITID>T3<DTTRADE>20240107<MEMO>Dividend</INVTRAN><TOTAL>12</INCOME>
</INVTRANLIST></INVSTMTRS></INVSTMTTRNRS></INVSTMTMSGSRSV1>
<SECLISTMSGSRSV1><SECLIST>
<STOCKINFO><SECINFO><SECID><UNIQUEID>123456789<UNIQUEIDTYPE>CUSIP</SECID><SECNAME>AT&amp;T INC<TICKER>T</SECINFO></STOCKINFO>
</SECLIST></SECLISTMSGSRSV1>
</OFX>)"),
            3);
  ASSERT_EQ(Received.size(), 3u);
  const TParsedTransaction& buy = T(0);
  EXPECT_EQ(buy.InvestmentAction(), u"BUYSTOCK");
  EXPECT_EQ(buy.Reference(), u"T1");
  EXPECT_EQ(buy.Date(), Date(2024, 1, 8)); // no posted or user date: the settlement date
  EXPECT_EQ(buy.TradeDate(), Date(2024, 1, 5));
  EXPECT_EQ(buy.SecurityID(), u"123456789");
  EXPECT_EQ(buy.SecurityType(), u"CUSIP");
  EXPECT_EQ(buy.SecurityName(), u"AT&T INC"); // the securities list comes after the statement
  EXPECT_EQ(buy.Ticker(), u"T");
  EXPECT_EQ(buy.Quantity(), 7);
  EXPECT_EQ(buy.Price(), 141.25);
  EXPECT_EQ(buy.Commission(), 10);
  EXPECT_EQ(buy.Fees(), 1.5);
  EXPECT_EQ(buy.Markup(), 0.25);
  EXPECT_EQ(buy.AmountOut(), 1000);
  const TParsedTransaction& opt = T(1); // completed by the next record's opening tag
  EXPECT_EQ(opt.InvestmentAction(), u"BUYOPT");
  EXPECT_EQ(opt.OptionBuyType(), u"BUYTOOPEN");
  EXPECT_EQ(opt.SecurityID(), u"OPT1");
  EXPECT_EQ(opt.SecurityType(), u"");
  EXPECT_EQ(T(2).InvestmentAction(), u"INCOME");
  EXPECT_EQ(T(2).Memo(), u"Dividend");
  EXPECT_EQ(T(2).AmountIn(), 12);
  EXPECT_EQ(T(2).Account()->AccountType, AccountTypeInvestment);
  ASSERT_NE(Accounts.SecuritiesIfCreated(), nullptr);
  EXPECT_EQ(Accounts.SecuritiesIfCreated()->Count(), 1);
}

TEST_F(OFXParserTest, ProgressAndStopRequest) {
  // Not OFX at all: no account, no transaction, but the start and the end are reported.
  EXPECT_EQ(Parse("Date,Amount\n2024-01-01,5\n"), 0);
  EXPECT_EQ(Progress.front(), std::make_pair(0, 0));
  EXPECT_EQ(Progress.back(), std::make_pair(2, 0));
  EXPECT_EQ(Accounts.Count(), 0);

  // A stop during reading: the records completed so far are still balanced and handed over.
  Progress.clear();
  Answer = [this](int mode, int progress) { return !(mode == 1 && progress == 2 && Received.empty()); };
  EXPECT_EQ(Parse("<OFX><STMTRS>"
                  "<STMTTRN><TRNAMT>1</STMTTRN><STMTTRN><TRNAMT>2</STMTTRN><STMTTRN><TRNAMT>3</STMTTRN>"
                  "</STMTRS></OFX>"),
            2);
  EXPECT_EQ(Received.size(), 2u);
  EXPECT_EQ(Progress.front(), std::make_pair(0, 0));
  EXPECT_EQ(Progress.back(), std::make_pair(2, 0));
  EXPECT_EQ(Accounts[0]->Transactions().size(), 2u);
}

TEST_F(OFXParserTest, StopDuringHandOverKeepsTheRestWithTheirAccount) {
  Answer = [this](int mode, int progress) { return !(mode == 1 && Received.size() == 1); };
  EXPECT_EQ(Parse("<OFX><STMTRS><STMTTRN><TRNAMT>1</STMTTRN><STMTTRN><TRNAMT>2</STMTTRN></STMTRS>"
                  "<STMTRS><STMTTRN><TRNAMT>3</STMTTRN></STMTRS></OFX>"),
            3);
  // The first account stops after one; the next account is still handed over.
  ASSERT_EQ(Received.size(), 2u);
  EXPECT_EQ(T(1).AmountIn(), 3);
  EXPECT_EQ(Accounts[0]->Transactions().size(), 2u); // the second stays with (and is released by) its account
}

TEST_F(OFXParserTest, OpenRecordAtTheEndOfTheTextIsDropped) {
  EXPECT_EQ(Parse("<OFX><STMTRS><STMTTRN><TRNAMT>1</STMTTRN><STMTTRN><TRNAMT>2<FITID>x"), 1);
  EXPECT_EQ(Received.size(), 1u);
}

TEST_F(OFXParserTest, FailureOfTheHostPassesToTheCaller) {
  const runtime::TLineList lines =
      Lines("<OFX><STMTRS><STMTTRN><TRNAMT>1</STMTTRN><STMTTRN><TRNAMT>2</STMTTRN></STMTRS></OFX>");
  EXPECT_THROW(TOFXParser::ParseStrings(
                   Accounts, lines.Lines, u"a.ofx",
                   [this](int mode, int progress) {
                     Progress.emplace_back(mode, progress);
                     return true;
                   },
                   [](std::unique_ptr<TParsedTransaction>) { throw std::runtime_error("host failed"); }),
               std::runtime_error);
  EXPECT_EQ(Progress.back(), std::make_pair(2, 0));
  // The dropped transaction left its account; the other one stays listed until the account ends.
  ASSERT_EQ(Accounts.Count(), 1);
  EXPECT_EQ(Accounts[0]->Transactions().size(), 1u);
}

TEST_F(OFXParserTest, BadInputNeverCrashes) {
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 7919) & 0xFF));
  const std::string cases[] = {
      "",
      "<OFX>",
      "<OFX><STMTRS><STMTTRN><TRNAMT>",
      "<OFX><STMTRS><STMTTRN><TRNAMT>12<DTPOSTED>2024",
      "<OFX></STMTRS></STMTRS></CCSTMTRS><ACCTID>1<STMTTRN></STMTTRN></INVSTMTRS>",
      "<OFX><SECLIST></SECINFO><UNIQUEID></SECLIST></SECLIST>",
      "<OFX>" + binary,
      "<OFX><STMTRS><STMTTRN><NAME>" + std::string(1 << 20, '<') + "</STMTTRN>",
      "<OFX><STMTRS><STMTTRN><NAME>" + std::string(1 << 20, '>') + "</STMTTRN>",
  };
  for (const std::string& text : cases) {
    try {
      Parse(text);
    } catch (const runtime::EFileError&) {
      // A clear refusal (a value longer than a field can be) ends cleanly too.
    }
    EXPECT_EQ(Progress.back(), std::make_pair(2, 0));
  }
}

// A value the reader keeps may be as long as a field can be; a longer one refuses the file, naming the
// line, with nothing handed over and no account left. A long value the reader does not keep costs
// nothing and is read past, and so is one line holding the whole statement.
TEST_F(OFXParserTest, ValueLongerThanAFieldCanBeRefusesTheFile) {
  const std::string head = "OFXHEADER:100\n\n<OFX><STMTRS><ACCTID>9<BANKTRANLIST>";
  const auto record = [](const std::string& memo) {
    return "<STMTTRN><DTPOSTED>20240315<TRNAMT>-1.25<NAME>Shop<MEMO>" + memo + "</STMTTRN>";
  };
  const std::string longest(MaxStatementFieldLength, 'm'), tooLong(MaxStatementFieldLength + 1, 'm');
  struct Case {
    const char* Name;
    std::string Text;
    std::string Refusal; // empty: read
    size_t Read = 0;
  };
  const Case cases[] = {
      {"longest memo", head + record("a") + record(longest) + "</BANKTRANLIST></STMTRS></OFX>", "", 2},
      {"memo one too long", head + record("a") + record(tooLong) + "</BANKTRANLIST></STMTRS></OFX>",
       "line 3: the value of <MEMO> is longer than a statement field can be (32767 characters)"},
      {"on a later line", head + "\n" + record("a") + "\n" + record(tooLong) + "\n</STMTRS></OFX>",
       "line 5: the value of <MEMO>"},
      {"long value of another tag", head + "<SIGNATURE>" + std::string(4 << 20, 's') + record("a") + "</STMTRS></OFX>",
       "", 1},
      {"piece over lines", head + record("a") + "<MEMO>\n" + std::string(600'000, 'x') + "\n" +
                               std::string(600'000, 'y') + "\n</STMTRS>",
       "line 5: a tag and its value running over several lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const int accounts = Accounts.Count();
    try {
      EXPECT_EQ(Parse(c.Text), static_cast<int>(c.Read));
      EXPECT_TRUE(c.Refusal.empty());
      ASSERT_EQ(Received.size(), c.Read);
      if (c.Read == 2) EXPECT_EQ(T(1).Memo().size(), MaxStatementFieldLength);
    } catch (const runtime::EFileError& e) {
      EXPECT_EQ(e.Path(), "/home/user/stmt.ofx");
      EXPECT_FALSE(c.Refusal.empty());
      EXPECT_TRUE(e.Reason().starts_with(c.Refusal)) << e.Reason();
      EXPECT_TRUE(Received.empty());
      EXPECT_EQ(Accounts.Count(), accounts);
    }
    EXPECT_EQ(Progress.back(), std::make_pair(2, 0));
    Received.clear();
  }
}

// A file read the window's way: UTF-8 or, failing that, the ANSI code page.
TEST_F(OFXParserTest, FileReadAsUtf8OrAnsi) {
  const std::string dir = ::testing::TempDir();
  const std::pair<std::string, std::string> files[] = {
      {dir + "/ofx-utf8.ofx", "<OFX><STMTRS><STMTTRN><TRNAMT>1<NAME>caf\xC3\xA9</STMTTRN></STMTRS></OFX>"},
      {dir + "/ofx-ansi.ofx", "<OFX><STMTRS><STMTTRN><TRNAMT>1<NAME>caf\xE9</STMTTRN></STMTRS></OFX>"},
  };
  for (const auto& [path, bytes] : files) {
    runtime::WriteFileAtomically(path, bytes);
    const runtime::TLineList lines = runtime::LoadLineListFromFile(path, runtime::AnsiCodePage);
    EXPECT_EQ(TOFXParser::ParseStrings(
                  Accounts, lines.Lines, runtime::Utf8ToUtf16(path), nullptr,
                  [this](std::unique_ptr<TParsedTransaction> t) { Received.push_back(std::move(t)); }),
              1);
    std::remove(path.c_str());
  }
  ASSERT_EQ(Received.size(), 2u);
  EXPECT_EQ(T(0).Payee(), u"café");
  EXPECT_EQ(T(1).Payee(), u"café");
  EXPECT_EQ(T(1).Account()->FileName, u"ofx-ansi.ofx");
}

} // namespace
