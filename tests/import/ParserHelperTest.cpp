/*
 * Checks that the file name alone decides which statement reader runs, and how names are cut into
 * parts. Dispatch feeds the same two-format text through the import entry point under a given name
 * and condenses the callbacks into a TDispatchResult. The payee in that result identifies the
 * reader, the call count shows whether anything ran, and the currency shows what the reader did
 * with the argument. The last test exercises the path functions directly, without an import.
 */
#include "import/ParserHelper.h"

#include "import/DateHelper.h"
#include "runtime/FileName.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace morvaine;

namespace {

// Lines that either reader can read: a QIF register, then an OFX statement on its own line. The
// payee received tells which reader ran.
const runtime::TLineList BothForms(u"!Type:Bank\nD01/02/2024\nT-7.00\nPQIF PAYEE\n^\n"
                                  u"<OFX><STMTRS><STMTTRN><TRNAMT>5<NAME>OFX PAYEE</STMTTRN></STMTRS></OFX>");

struct TDispatchResult {
  int Count = 0;
  int Calls = 0; // every callback call, progress included
  std::u16string Payee;
  std::u16string Currency;
};

TDispatchResult Dispatch(const std::u16string& filename) {
  TDispatchResult r;
  TParsedAccounts accounts;
  TDateHelper dates;
  std::vector<std::unique_ptr<TParsedTransaction>> received;
  // The lines, date order and currency are fixed, so two results can differ only because of the
  // name.
  r.Count = TParserHelper::GetImportTransactions(
      accounts, BothForms.Lines, filename, u"m/d/y",
      [&](int, int) {
        ++r.Calls;
        return true;
      },
      [&](std::unique_ptr<TParsedTransaction> t) {
        ++r.Calls;
        received.push_back(std::move(t));
      },
      [&](std::unique_ptr<TParsedCategory>) { ++r.Calls; }, [&](std::unique_ptr<TParsedTransaction>) { ++r.Calls; },
      [&] { ++r.Calls; }, u"EUR", dates);
  // When no reader ran nothing was received, so payee and currency stay empty, as the tables
  // expect.
  if (!received.empty()) {
    r.Payee = received[0]->Payee();
    r.Currency = received[0]->Currency();
  }
  received.clear();
  return r;
}

TEST(ParserHelperTest, ReaderIsChosenByTheExtension) {
  // Case is ignored and only the last suffix counts: "x.ofx.bak" ends in ".bak", and the dot in
  // "/home/u.ofx/statement" belongs to a directory, so neither gets a reader.
  const struct {
    std::u16string FileName;
    std::u16string Payee; // empty: no reader
  } cases[] = {
      {u"statement.Qfx", u"OFX PAYEE"},    {u"/home/u/x.OFX", u"OFX PAYEE"}, {u"x.ofc", u"OFX PAYEE"},
      {u"x.qbo", u"OFX PAYEE"},            {u"x.aso", u"OFX PAYEE"},         {u"statement.QMTF", u"QIF PAYEE"},
      {u"/home/u/x.qif", u"QIF PAYEE"},    {u"statement", u""},              {u"x.FX", u""},
      {u"x.csv", u""},                     {u"x.ofx.bak", u""},              {u"/home/u.ofx/statement", u""},
      {u"x.", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(runtime::Utf16ToUtf8(c.FileName));
    const TDispatchResult r = Dispatch(c.FileName);
    EXPECT_EQ(r.Payee, c.Payee);
    if (c.Payee.empty()) {
      EXPECT_EQ(r.Count, 0);
      EXPECT_EQ(r.Calls, 0); // not even the start of progress
    } else {
      // The text holds one record in each format, so a count of 1 means the other format's record
      // was not taken in.
      EXPECT_EQ(r.Count, 1);
    }
  }
}

TEST(ParserHelperTest, CurrencyArgumentReachesQifAccountsOnly) {
  EXPECT_EQ(Dispatch(u"a.qif").Currency, u"EUR");
  EXPECT_EQ(Dispatch(u"a.ofx").Currency, u""); // OFX accounts take theirs from the file
}

TEST(ParserHelperTest, FileNamePartsOfStatementPaths) {
  // Extensions keep their dot and start at the last one, so "x.tar.gz" gives ".gz"; a path ending
  // in a slash has an empty name.
  const struct {
    std::u16string Path, Name, Ext;
  } cases[] = {
      {u"/a/b/stmt.ofx", u"stmt.ofx", u".ofx"}, {u"stmt", u"stmt", u""},
      {u"/a.b/stmt", u"stmt", u""},             {u"/a/b/", u"", u""},
      {u"x.tar.gz", u"x.tar.gz", u".gz"},       {u"", u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runtime::ExtractFileName(c.Path), c.Name) << runtime::Utf16ToUtf8(c.Path);
    EXPECT_EQ(runtime::ExtractFileExt(c.Path), c.Ext) << runtime::Utf16ToUtf8(c.Path);
  }
}

} // namespace
