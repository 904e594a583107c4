// Every sample statement that the readers load is written back as OFX or QIF and read again: the
// same accounts, amounts, dates, payees and (QIF) splits come back, allowing only for what the
// writers change by design (characters a format cannot carry, the sign rule of investment trades).
#include "TestPaths.h"
#include "import/DateHelper.h"
#include "import/OFXWriter.h"
#include "import/ParserHelper.h"
#include "import/QIFWriter.h"
#include "runtime/StrUtils.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"
#include "MissingRequirement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace morvaine;
namespace fs = std::filesystem;

namespace {

enum class Format { OFX, QIF };

// What a reader handed over: the registry, the transactions (released before the registry) and
// the accounts in the order their first transaction came.
struct Loaded {
  TParsedAccounts Registry;
  std::vector<std::unique_ptr<TParsedTransaction>> Owned;
  std::vector<const TParsedAccount*> Order;
  TDateHelper Dates;
  ~Loaded() { ReleaseTransactions(Owned); }

  void Read(const std::vector<std::u16string>& lines, const std::u16string& name) {
    std::u16string text;
    for (const std::u16string& line : lines) (text += line) += u'\n';
    const runtime::TLineList list(text);
    Read(list.Lines, name);
  }
  void Read(const runtime::TLines& lines, const std::u16string& name) {
    std::set<const TParsedAccount*> seen;
    TParserHelper::GetImportTransactions(
        Registry, lines, name, u"m/d/y", [](int, int) { return true; },
        [&](std::unique_ptr<TParsedTransaction> t) {
          if (!t) return;
          if (const TParsedAccount* a = t->Account(); a && seen.insert(a).second) Order.push_back(a);
          Owned.push_back(std::move(t));
        },
        nullptr, nullptr, [] {}, u"", Dates);
  }
};

// Payee and memo texts as both sides can hold them: markup and characters the formats replace are
// dropped, blanks collapsed.
std::u16string Comparable(const std::u16string& s, Format format) {
  std::u16string t = runtime::StringReplace(s, u"<br>", u"", true, true);
  std::u16string r;
  for (char16_t ch : t) {
    if (ch == u'<' || ch == u'>') continue;
    if (format == Format::OFX && ch == u'&') ch = u' ';
    if (format == Format::QIF) {
      if (ch == u'*') ch = u'-';
      else if (ch == u'!') ch = u'.';
      else if (ch == u'\'') ch = u' ';
    }
    if (ch <= u' ') ch = u' ';
    if (ch == u' ' && (r.empty() || r.back() == u' ')) continue;
    r += ch;
  }
  while (!r.empty() && r.back() == u' ') r.pop_back();
  return r.substr(0, 255);
}

long long Cents(double v) { return std::llround(v * 100); }

bool IsTrade(const TParsedTransaction& t) {
  const std::u16string a = runtime::AnsiUpperCase(runtime::Trim(t.InvestmentAction()));
  return a.starts_with(u"BUY") || a.starts_with(u"SELL") || t.Quantity() != 0;
}

// One written transaction: account, day and amount; payee; the parts.
struct Row {
  std::string Key, Payee, Parts;
};

std::vector<Row> Describe(const Loaded& l, Format format) {
  std::vector<Row> out;
  for (const TParsedAccount* a : l.Order) {
    std::u16string account;
    if (format == Format::OFX) {
      account = runtime::Trim(a->TargetAccountID).empty() ? runtime::Trim(a->AccountID) : runtime::Trim(a->TargetAccountID);
      account = runtime::StringReplace(account, u"-", u"");
      if (account.empty()) account = u"10000001";
    } else {
      account = !a->TargetAccountName.empty() ? a->TargetAccountName : !a->AccountName.empty() ? a->AccountName : u"Default";
      account += u" " + TQIFWriter::QIFAccountType(a->FinalAccountType(), u"Bank");
    }
    const bool investment = a->AccountType == AccountTypeInvestment;
    for (const TParsedTransaction* t : a->Transactions()) {
      if (t->SplitPart()) continue;
      const bool trade = investment && IsTrade(*t);
      // The OFX writer leaves out an investment account's cash movement of 0.
      if (format == Format::OFX && investment && !trade && t->Amount() == 0) continue;
      // An investment trade is written with the sign of its action.
      const double amount = trade ? std::fabs(t->Amount()) : t->Amount();
      Row row;
      std::ostringstream key;
      key << runtime::Utf16ToUtf8(account) << " | " << static_cast<long long>(std::floor(t->Date())) << " | "
          << Cents(amount);
      row.Key = key.str();
      row.Payee = runtime::Utf16ToUtf8(Comparable(t->MappedPayee(), format));
      if (format == Format::QIF) {
        int nonZero = 0;
        for (const TParsedTransaction* p : t->Split())
          if (p->SplitAmount() != 0) ++nonZero;
        if (nonZero > 1)
          for (const TParsedTransaction* p : t->Split())
            row.Parts += "[" + runtime::Utf16ToUtf8(Comparable(p->RawCategory().substr(0, 40), format)) + " " +
                         std::to_string(Cents(p->SplitAmount())) + "]";
      }
      out.push_back(std::move(row));
    }
  }
  return out;
}

void RoundTrip(Format format, const char* folder) {
  const fs::path dir = fs::path(morvaine::test::CorpusDir()) / folder;
  if (!fs::exists(dir)) MORVAINE_SKIP_MISSING() << "no sample corpus at " << dir;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  int compared = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    Loaded original;
    try {
      const runtime::TLineList lines = runtime::LoadLineListFromFile(file.string(), runtime::AnsiCodePage);
      original.Read(lines.Lines, file.u16string());
    } catch (const std::exception&) {
      continue; // not loaded by the readers
    }
    if (original.Owned.empty()) continue;

    std::vector<std::u16string> written;
    std::u16string name;
    TOFXWriterSettings ofxSettings;
    ofxSettings.SetOFXVersion(OFXTargetYNAB); // payees as long as the model holds them
    ofxSettings.SetEncoding(u"UTF8");
    TQIFWriterSettings qifSettings;
    if (format == Format::OFX) {
      TOFXWriter writer(ofxSettings);
      writer.AddOFXDocument(written, original.Order);
      name = u"roundtrip.ofx";
    } else {
      TQIFWriter(qifSettings).AddQIFDocument(written, original.Order, false, 2, 6, false, QIFTargetQuicken2014OrEarlier);
      name = u"roundtrip.qif";
    }
    // Through the bytes of a file, as a program reading it would get them.
    const std::string bytes =
        format == Format::OFX ? TOFXWriter(ofxSettings).EncodeLines(written) : TQIFWriter::EncodeLines(written);
    const runtime::TDecodedText decoded = runtime::DecodeText(bytes, runtime::AnsiCodePage);
    Loaded again;
    again.Read(runtime::SplitLines(decoded.Text), name);

    const std::vector<Row> expected = Describe(original, format);
    const std::vector<Row> actual = Describe(again, format);
    EXPECT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
      EXPECT_EQ(actual[i].Key, expected[i].Key) << i;
      // An OFX transaction without a payee is written with one made from its memo.
      if (!(format == Format::OFX && expected[i].Payee.empty())) {
        EXPECT_EQ(actual[i].Payee, expected[i].Payee) << i;
      }
      EXPECT_EQ(actual[i].Parts, expected[i].Parts) << i;
    }
    ++compared;
  }
  EXPECT_GT(compared, 10);
}

TEST(StatementWriterRoundTrip, OFXCorpus) { RoundTrip(Format::OFX, "ofx"); }

TEST(StatementWriterRoundTrip, QIFCorpus) { RoundTrip(Format::QIF, "qif"); }

} // namespace
