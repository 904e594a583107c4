#include "import/MatchHelper.h"

#include <gtest/gtest.h>

#include "import/DateHelper.h"
#include "import/UtilsCmd.h"
#include "runtime/Unicode.h"

using namespace morvaine;

TEST(MatchHelper, Match) {
  const struct {
    const char16_t *subject, *keywords;
    bool exact, start;
    const char16_t* extra;
    bool want;
  } cases[] = {
      {u"STARBUCKS #123", u"\"STARBUCKS\",\"SHELL\"", false, false, u"", true},
      {u"STARBUCKS #123", u"\"STARBUCKS\",\"SHELL\"", true, false, u"", false},
      {u"STARBUCKS #123", u"STARBUCKS123", true, false, u"", true},
      {u"Debit Purchase - Store #12", u"\"DEBIT PURCHASE\"", false, true, u"", true},
      {u"Store debit purchase", u"\"DEBIT PURCHASE\"", false, true, u"", false},
      {u"Store debit purchase", u"\"DEBIT PURCHASE\"", false, false, u"", true},
      {u"anything", u"", false, false, u"", false},
      {u"", u"", true, false, u"", false},
      {u"PAYMENT SENT", u"PAYMENTS", false, false, u"", false}, // kept apart as PAYMENT_SENT
      {u"PAYMENTS RECEIVED", u"PAYMENTS", false, false, u"", true},
      {u"Caf\u00E9 M.R. (Paris)", u"CAF\u00C9MR", false, true, u"", true},
      {u"ACME", u"SHELL", false, false, u"acm", true},        // the extra value joins the list
      {u"A,B STORE", u"\"A,B\"", false, true, u"", true},    // a quoted item keeps its comma
      {u"SAY \"HI\"", u"\"SAY\"\"HI\"\"\"", true, false, u"", true},
      {u"ACME", u"X,,Y", false, false, u"", false},         // an empty item occurs nowhere
      {u"Stra\u00DFe Payment. S", u"STRASSEPAYMENT_S", true, false, u"", true},
      {u"xpayment s", u"XPAYMENT_S", true, false, u"", true},
      {u"pAyMeNt sent", u"PAYMENTSENT", false, false, u"", false},
      {u"PAY#MENT. SENT", u"PAYMENT_SENT", true, false, u"", true}, // read across ignored characters
      // Long subjects: the start and the whole of them count.
      {u"POS PURCHASE 0123456789012345678901234567890123456789012345678901234567890123456789", u"POSPURCHASE",
       false, true, u"", true},
      {u"POS PURCHASE 0123456789012345678901234567890123456789012345678901234567890123456789", u"POSPURCHASE",
       true, false, u"", false},
      {u"X POS PURCHASE 0123456789012345678901234567890123456789012345678901234567890123456789\u00E9",
       u"POSPURCHASE", false, true, u"", false},
      {u"\u00DFtra\u00DFe", u"SSTRASSE", true, false, u"", true},
      // One keyword the start of another: the subject's start is read as far as either may reach.
      {u"POS PURCH 12", u"POS,POSPURCHASE", false, true, u"", true},
      {u"POS PURCHASE", u"POS,POSPURCHASE", true, false, u"", true},
      {u"POS PURCHASEX", u"POSPURCHASE,POS", true, false, u"", false},
      {u"PO", u"POS,POSPURCHASE", false, true, u"", false},
      {u"", u"X,,Y", true, false, u"", true}, // an empty subject equals an empty item
      // Only the keywords that start with the subject's first letter count, however long the others.
      {u"AB", u"AB,BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB", true, false, u"", true},
      {u"ABC", u"AB,BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB", true, false, u"", false},
      {u"A B C", u"ABC,XYZXYZXYZ", false, true, u"", true},
      {u"Payment sent", u"A,PAYMENT_SENT", true, false, u"", true},
      // The start is read only while some keyword starts with all of it (and, for a start alone, until
      // one is complete): keywords sharing a start, a subject leaving them at its last unit or one later,
      // a keyword the subject runs past, and what follows the point of decision (a unit above ASCII,
      // "payment s") never change the result.
      {u"POSX", u"POSPURCHASE,POSTAGE,POS", false, true, u"", true},
      {u"POSX", u"POSPURCHASE,POSTAGE,POS", true, false, u"", false},
      {u"POS", u"POSPURCHASE,POSTAGE,POS", true, false, u"", true},
      {u"POST", u"POSPURCHASE,POSTAGE", false, true, u"", false},
      {u"POSTAGE", u"POSPURCHASE,POSTAGE", true, false, u"", true},
      {u"POSTAGES", u"POSPURCHASE,POSTAGE", true, false, u"", false},
      {u"POSTAGES", u"POSPURCHASE,POSTAGE", false, true, u"", true},
      {u"POSTAG", u"POSPURCHASE,POSTAGE", false, true, u"", false},
      {u"POSTAG", u"POSPURCHASE,POSTAGE,,P", true, false, u"", false},
      {u"ACME \u00E9 payment s", u"ACHELECTRONICCREDIT,ACM", false, true, u"", true},
      {u"ACX \u00E9 payment s", u"ACHELECTRONICCREDIT,ACM", false, true, u"", false},
      {u"\u00C9CU", u"\u00C9CU,ECU", true, false, u"", true},
      {u"payment s\u00E9", u"PAYMENT_S", false, true, u"", true},
      {u"payment s\u00E9", u"PAYMENT_S\u00C9", true, false, u"", true},
      {u"payment s", u"PAYMENT,PAYMENT_SX", false, true, u"", true},
      {u"payment s", u"PAYMENT_,PAYMENT_SX", true, false, u"", false},
      {u"zebra", u"B,A,C", false, true, u"", false},
      {u"(.)", u"X,,Y", false, true, u"", false}, // nothing left of the subject
      {u"(.)", u"X,,Y", true, false, u"", true},
      // More keywords than the start reader follows: the whole subject is read.
      {u"K40 START", u"K1,K2,K3,K4,K5,K6,K7,K8,K9,K10,K11,K12,K13,K14,K15,K16,K17,K18,K19,K20,K21,K22,K23,K24,"
                     u"K25,K26,K27,K28,K29,K30,K31,K32,K33,K34,K35,K36,K37,K38,K39,K40",
       false, true, u"", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TMatchHelper::Match(c.subject, c.keywords, c.exact, c.start, c.extra), c.want)
        << runtime::Utf16ToUtf8(c.subject) << " / " << runtime::Utf16ToUtf8(c.keywords);
    // A list parsed beforehand matches the same way.
    if (*c.extra == 0) {
      EXPECT_EQ(TMatchHelper::Match(c.subject, TMatchKeywords(c.keywords), c.exact, c.start), c.want)
          << runtime::Utf16ToUtf8(c.subject) << " / " << runtime::Utf16ToUtf8(c.keywords);
      bool exact = false, start = false;
      TMatchHelper::MatchExactAndStart(c.subject, TMatchKeywords(c.keywords), exact, start);
      EXPECT_EQ(exact, TMatchHelper::Match(c.subject, c.keywords, true, false, u"")) << runtime::Utf16ToUtf8(c.subject);
      EXPECT_EQ(start, TMatchHelper::Match(c.subject, c.keywords, false, true, u"")) << runtime::Utf16ToUtf8(c.subject);
    }
  }
}

TEST(MatchHelper, MatchListPrefersTheLongestItem) {
  const std::vector<std::u16string> items{u"SHELL", u"SHELL OIL", u"EXXON"};
  EXPECT_EQ(TMatchHelper::MatchList(items, u"SHELLOIL", false, false, u"", nullptr, u"", false, false), 1);
  EXPECT_EQ(TMatchHelper::MatchList(items, u"SHELL", false, false, u"", nullptr, u"", false, false), 1);
  EXPECT_EQ(TMatchHelper::MatchList(items, u"BP", false, false, u"", nullptr, u"", false, false), -1);
  // The negative match skips items; the winner joins the exclude list unless dry.
  EXPECT_EQ(TMatchHelper::MatchList(items, u"SHELL", false, false, u"", nullptr, u"OIL", false, false), 0);
  std::vector<std::u16string> exclude;
  EXPECT_EQ(TMatchHelper::MatchList(items, u"SHELL", false, false, u"", &exclude, u"", false, true), 1);
  EXPECT_TRUE(exclude.empty());
  EXPECT_EQ(TMatchHelper::MatchList(items, u"SHELL", false, false, u"", &exclude, u"", false, false), 1);
  EXPECT_EQ(exclude, std::vector<std::u16string>{u"SHELL OIL"});
  EXPECT_EQ(TMatchHelper::MatchList(items, u"SHELL", false, false, u"", &exclude, u"", false, false), 0);
  EXPECT_EQ(TMatchHelper::MatchList(items, u"SHELL", false, false, u"", &exclude, u"", false, false), -1);
}

TEST(UtilsCmd, SmallUtilities) {
  EXPECT_EQ(iif(true, u"yes", u""), u"yes");
  EXPECT_EQ(iif(false, u"yes", u""), u"");
  EXPECT_EQ(join(u",", {u"a", u"b", u"c"}), u"a,b,c");
  EXPECT_EQ(join(u",", {}), u"");
  EXPECT_EQ(join(u"; ", {u"a", u"b"}, [](const std::u16string& s) { return u"\"" + s + u"\""; }),
            u"\"a\"; \"b\"");
  EXPECT_EQ(mymaxint(3, 7), 7);
  EXPECT_EQ(mymaxint(7, 3), 7);
  EXPECT_EQ(FNV1aHash(u"a"), u"3826002220");
  EXPECT_EQ(FNV1aHash(u""), u"2166136261");
  EXPECT_EQ(FNV1aHash(u"\u20AC"), FNV1aHash(runtime::Utf8ToUtf16("\xE2\x82\xAC")));
}

TEST(UtilsCmd, CleanupMemoForPayee) {
  TDateHelper dates(runtime::TFormatSettings::Invariant(), [] { return 46188.0; }); // 15 June 2026
  const struct {
    const char16_t *memo, *want;
  } cases[] = {
      {u"BILL PAYMENT TO ACME#55", u"ACME 55"},
      {u"03/15/2024 ACME STORE", u"ACME STORE"},
      {u"ACME STORE 03/15/2024", u"ACME STORE"},
      {u"3/5/24 ACME", u"3/5/24 ACME"},
      {u"debit card purchase at Corner Shop^", u"Corner Shop"},
      {u"WAREHOUSE STORE", u"WAREHOUSE STORE"},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanupMemoForPayee(c.memo, dates), c.want) << runtime::Utf16ToUtf8(c.memo);
}
