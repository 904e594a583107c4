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

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "JsonLine.h"

using namespace morvaine;

using morvaine::test::JsonString;

namespace {

using morvaine::test::AppendJsonString;

// The output, written to stdout in large pieces through one fixed buffer (static, so that nothing is
// allocated for it nor released at exit). Lines are built in place: texts that are plain printable
// ASCII (the usual case) are copied unit by unit, anything else takes the general JSON path.
class TOutput {
public:
  ~TOutput() { Flush(); }

  // Inlined, so that the copy of a literal is one of known length.
  [[gnu::always_inline]] void Put(std::string_view text) {
    if (text.size() > BufferSize) return putLarge(text);
    std::memcpy(room(text.size()), text.data(), text.size());
    FUsed += text.size();
  }

  void PutText(std::u16string_view value) {
    const size_t n = value.size();
    if (n + 2 > BufferSize) return putGeneralText(value);
    char* p = room(n + 2);
    *p++ = '"';
    size_t i = 0;
#if defined(__SSE2__)
    // Eight units at a time: each must be plain, from 0x20 to 0x7F (as signed 16-bit numbers, units from
    // 0x8000 on are below 0x20) and neither '"' nor '\\'; they are narrowed to their low bytes. The last
    // units of a text of eight or more are taken as its last eight, some of them again.
    const auto plainBlock = [&value](size_t at, char* out) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value.data() + at));
      const __m128i other = _mm_or_si128(
          _mm_or_si128(_mm_cmplt_epi16(v, _mm_set1_epi16(0x20)), _mm_cmpgt_epi16(v, _mm_set1_epi16(0x7F))),
          _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('"')), _mm_cmpeq_epi16(v, _mm_set1_epi16('\\'))));
      if (_mm_movemask_epi8(other) != 0) return false;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
      return true;
    };
    for (; i + 8 <= n; i += 8, p += 8)
      if (!plainBlock(i, p)) return putGeneralText(value);
    if (i < n && n >= 8) {
      if (!plainBlock(n - 8, p - (i - (n - 8)))) return putGeneralText(value);
      p += n - i;
      i = n;
    }
#endif
    for (; i < n; ++i) {
      const char16_t c = value[i];
      if (c < 0x20 || c >= 0x80 || c == u'"' || c == u'\\') return putGeneralText(value);
      *p++ = static_cast<char>(c);
    }
    *p = '"';
    FUsed += n + 2;
  }

  // As AppendJsonNumber writes it: the shortest text that reads back as v, zero always as "0".
  void PutNumber(double v) {
    if (v == 0) return Put("0");
    char* p = room(32); // the longest shortest form of a double has 24 characters
    if (putCents(v, p)) return;
    FUsed = static_cast<size_t>(std::to_chars(p, p + 32, v).ptr - FBuffer);
  }

  void PutInt(int value) {
    char* p = room(16);
    FUsed = static_cast<size_t>(std::to_chars(p, p + 16, value).ptr - FBuffer);
  }

  void EndLine() { Put("\n"); }

  void Flush() {
    if (FUsed) std::fwrite(FBuffer, 1, FUsed, stdout);
    FUsed = 0;
  }

private:
  static constexpr size_t BufferSize = 64 * 1024;

  // Room for n more bytes (at most BufferSize) at the end of the output: what the buffer holds is
  // written out first when they do not fit.
  char* room(size_t n) {
    if (FUsed + n > BufferSize) Flush();
    return FBuffer + FUsed;
  }
  // A piece larger than the buffer goes out as it stands, after what the buffer holds.
  [[gnu::noinline]] void putLarge(std::string_view text) {
    Flush();
    std::fwrite(text.data(), 1, text.size(), stdout);
  }

  // A whole number of cents, the usual amount, written at p without the general conversion. Its
  // digits with at most two decimals read back as v, and no text with fewer digits does (any other
  // such text is a cent away at least), so they are the shortest text; up to 99999 a whole number
  // is never shorter in exponent form. False, with nothing written, for any other value.
  bool putCents(double v, char* p) {
    if (!(std::fabs(v) < 1e12)) return false;
    const long long cents = std::llround(v * 100);
    if (static_cast<double>(cents) / 100 != v) return false;
    const unsigned long long n = static_cast<unsigned long long>(cents < 0 ? -cents : cents);
    if (n % 100 == 0 && n >= 100000 * 100ULL) return false;
    char* const start = p;
    if (cents < 0) *p++ = '-';
    p = std::to_chars(p, p + 16, n / 100).ptr;
    if (const unsigned fraction = static_cast<unsigned>(n % 100); fraction != 0) {
      *p++ = '.';
      *p++ = static_cast<char>('0' + fraction / 10);
      if (fraction % 10 != 0) *p++ = static_cast<char>('0' + fraction % 10);
    }
    FUsed += static_cast<size_t>(p - start);
    return true;
  }

  void putGeneralText(std::u16string_view value) {
    FGeneral.clear();
    AppendJsonString(FGeneral, value);
    Put(FGeneral);
  }

  char FBuffer[BufferSize]; // FUsed bytes of it written so far
  size_t FUsed = 0;
  std::string FGeneral;
};

TOutput Out;

[[gnu::always_inline]] inline void Put(std::string_view text) { Out.Put(text); }

// A date as its line shows it, "YYYY-MM-DD" in quotes; the undated as "".
class TDateText {
public:
  // Transactions come by date, mostly several to a day: the text of the date shown last is kept.
  std::string_view Of(runtime::TDateTime d) {
    if (d == 0) return "\"\"";
    if (FSize == 0 || d != FDate) {
      FDate = d;
      write(runtime::DecodeDate(d));
    }
    return {FText, FSize};
  }

private:
  void write(const runtime::TDateParts& p) {
    if (p.Year < 0 || p.Year > 9999 || p.Month < 0 || p.Month > 99 || p.Day < 0 || p.Day > 99) {
      FSize = static_cast<size_t>(std::snprintf(FText, sizeof FText, "\"%04d-%02d-%02d\"", p.Year, p.Month, p.Day));
      return;
    }
    const auto digits = [this](int at, int value, int count) {
      for (int i = count - 1; i >= 0; --i, value /= 10) FText[at + i] = static_cast<char>('0' + value % 10);
    };
    FText[0] = '"';
    digits(1, p.Year, 4);
    FText[5] = '-';
    digits(6, p.Month, 2);
    FText[8] = '-';
    digits(9, p.Day, 2);
    FText[11] = '"';
    FSize = 12;
  }

  runtime::TDateTime FDate = 0;
  char FText[48];
  size_t FSize = 0; // 0: no date shown yet
};

TDateText DateText;

void PutDate(runtime::TDateTime d) { Put(DateText.Of(d)); }

void PutInt(int value) { Out.PutInt(value); }

[[gnu::always_inline]] inline void PutText(std::string_view key, std::u16string_view value) {
  Out.Put(key);
  Out.PutText(value);
}

[[gnu::always_inline]] inline void PutNumber(std::string_view key, double value) {
  Out.Put(key);
  Out.PutNumber(value);
}

void EndLine() { Out.EndLine(); }

void PrintAccount(const std::string& file, const TParsedAccount& a) {
  Put("{\"kind\":\"account\",\"file\":");
  Put(file);
  PutText(",\"accountId\":", a.GetAccountID());
  PutText(",\"bankId\":", a.BankID);
  Put(",\"type\":");
  PutInt(static_cast<int>(a.AccountType));
  PutText(",\"rawType\":", a.AccountRawType);
  PutText(",\"currency\":", a.Currency);
  PutText(",\"balance\":", a.RawBalance);
  Put("}");
  EndLine();
}

// The start of a transaction's line, up to its row: the same for every transaction of one account.
std::string TransactionLineStart(const std::string& file, const std::string& accountId) {
  return "{\"kind\":\"transaction\",\"file\":" + file + ",\"accountId\":" + accountId + ",\"row\":";
}

// lineStart: as TransactionLineStart gives it for the transaction's file and account.
void PrintTransaction(const std::string& lineStart, const TParsedTransaction& t) {
  Put(lineStart);
  PutInt(t.Row());
  Put(",\"date\":");
  PutDate(t.Date());
  PutNumber(",\"amount\":", t.SplitPart() ? t.SplitAmount() : t.Amount());
  PutText(",\"reference\":", t.Reference());
  PutText(",\"payee\":", t.Payee());
  PutText(",\"memo\":", t.Memo());
  PutText(",\"checkNum\":", t.CheckNum());
  PutText(",\"transType\":", t.TransType());
  PutText(",\"investmentAction\":", t.InvestmentAction());
  PutText(",\"securityId\":", t.SecurityID());
  PutNumber(",\"quantity\":", t.Quantity());
  PutNumber(",\"price\":", t.Price());
  Put(t.SplitPart() ? std::string_view(",\"splitPart\":true}\n") : std::string_view("}\n"));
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
      const TParsedAccount* lastShown = nullptr; // the account of the transaction printed last, in shown
      // The line start of the transaction printed last, with its account id: nothing changes the
      // accounts while their file is printed.
      const TParsedAccount* lineAccount = nullptr;
      std::string lineStart = TransactionLineStart(file, JsonString(u""));
      const auto lineStartOf = [&](const TParsedTransaction& t) -> const std::string& {
        if (t.Account() != lineAccount) {
          lineAccount = t.Account();
          lineStart = TransactionLineStart(file, JsonString(t.AccountID()));
        }
        return lineStart;
      };
      // Each transaction (with the parts it owns) is released once written, while it is at hand.
      for (size_t k = first; k < transactions.size(); ++k) {
        const TParsedTransaction& t = *transactions[k];
        if (const TParsedAccount* a = t.Account(); a && a != lastShown) {
          if (shown.insert(a).second) PrintAccount(file, *a);
          lastShown = a;
        }
        PrintTransaction(lineStartOf(t), t);
        for (const TParsedTransaction* part : t.Split())
          if (part) PrintTransaction(lineStartOf(*part), *part);
        transactions[k].reset();
      }
    } catch (const runtime::EFileError& e) {
      Out.Flush();
      std::fprintf(stderr, "statement-dump: cannot read %s\n", e.what());
      rc = 1;
    } catch (const std::exception& e) {
      Out.Flush();
      std::fprintf(stderr, "statement-dump: %s: %s\n", path.c_str(), e.what());
      rc = 1;
    }
  }
  Out.Flush();
  std::fflush(stdout);
  return rc;
}
