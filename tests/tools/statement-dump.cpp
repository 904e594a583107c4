// statement-dump FILE...: reads each statement file the way the window does (line reading with
// encoding detection and the ANSI fallback, then the reader dispatch) and prints one JSON object
// per line, in reading order: each account before its first transaction, then the transactions,
// each split parent followed by its parts (marked "splitPart":true; a part's amount is its split
// amount). Accounts are printed as they stand once their file is read.
// A test tool only; exits non-zero with a message on stderr when a file cannot be read.
#include "import/DateHelper.h"
#include "import/ParserHelper.h"
#include "runtime/DateUtils.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "JsonLine.h"

using namespace morvaine;

using morvaine::test::JsonNumber;
using morvaine::test::JsonString;

namespace {

std::string JsonDate(runtime::TDateTime d) {
  if (d == 0) return "\"\"";
  const runtime::TDateParts p = runtime::DecodeDate(d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "\"%04d-%02d-%02d\"", p.Year, p.Month, p.Day);
  return buf;
}

void PrintAccount(const std::string& file, const TParsedAccount& a) {
  std::printf("{\"kind\":\"account\",\"file\":%s,\"accountId\":%s,\"bankId\":%s,\"type\":%d,\"rawType\":%s,"
              "\"currency\":%s,\"balance\":%s}\n",
              file.c_str(), JsonString(a.GetAccountID()).c_str(), JsonString(a.BankID).c_str(),
              static_cast<int>(a.AccountType), JsonString(a.AccountRawType).c_str(), JsonString(a.Currency).c_str(),
              JsonString(a.RawBalance).c_str());
}

void PrintTransaction(const std::string& file, const TParsedTransaction& t) {
  std::printf("{\"kind\":\"transaction\",\"file\":%s,\"accountId\":%s,\"row\":%d,\"date\":%s,\"amount\":%s,"
              "\"reference\":%s,\"payee\":%s,\"memo\":%s,\"checkNum\":%s,\"transType\":%s,"
              "\"investmentAction\":%s,\"securityId\":%s,\"quantity\":%s,\"price\":%s%s}\n",
              file.c_str(), JsonString(t.AccountID()).c_str(), t.Row(), JsonDate(t.Date()).c_str(),
              JsonNumber(t.SplitPart() ? t.SplitAmount() : t.Amount()).c_str(), JsonString(t.Reference()).c_str(), JsonString(t.Payee()).c_str(),
              JsonString(t.Memo()).c_str(), JsonString(t.CheckNum()).c_str(), JsonString(t.TransType()).c_str(),
              JsonString(t.InvestmentAction()).c_str(), JsonString(t.SecurityID()).c_str(),
              JsonNumber(t.Quantity()).c_str(), JsonNumber(t.Price()).c_str(),
              t.SplitPart() ? ",\"splitPart\":true" : "");
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: statement-dump FILE...\n");
    return 2;
  }
  int rc = 0;
  TParsedAccounts accounts;
  TDateHelper dates; // fixed conventions, so that the output does not depend on the user's locale
  // Declared after the registry so that the transactions are released before their accounts.
  std::vector<std::unique_ptr<TParsedTransaction>> transactions;
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    const std::string file = JsonString(runtime::Utf8ToUtf16(path));
    const size_t first = transactions.size();
    try {
      const runtime::TLineList lines = runtime::LoadLineListFromFile(path, runtime::AnsiCodePage);
      TParserHelper::GetImportTransactions(
          accounts, lines.Lines, runtime::Utf8ToUtf16(path), u"m/d/y", [](int, int) { return true; },
          [&](std::unique_ptr<TParsedTransaction> t) {
            if (t) transactions.push_back(std::move(t));
          },
          nullptr, nullptr, [] {}, u"", dates);
      std::set<const TParsedAccount*> shown;
      for (size_t k = first; k < transactions.size(); ++k) {
        const TParsedTransaction& t = *transactions[k];
        if (const TParsedAccount* a = t.Account(); a && shown.insert(a).second) PrintAccount(file, *a);
        PrintTransaction(file, t);
        for (const TParsedTransaction* part : t.Split())
          if (part) PrintTransaction(file, *part);
      }
    } catch (const runtime::EFileError& e) {
      std::fprintf(stderr, "statement-dump: cannot read %s\n", e.what());
      rc = 1;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "statement-dump: %s: %s\n", path.c_str(), e.what());
      rc = 1;
    }
  }
  std::fflush(stdout);
  return rc;
}
