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

// The output, gathered on its way to stdout in one fixed buffer (static: a large block released at exit
// would make the allocator sweep up every small block freed before it). A line asks for room for its
// longest form once and writes its pieces at the cursor; a line longer than the buffer is built on its
// own.
class TOutput {
public:
  // The cursor, with room for n more bytes.
  char* Room(size_t n) {
    if (FUsed + n <= BufferSize) return FBuffer + FUsed;
    Flush();
    FLong = n > BufferSize;
    if (!FLong) return FBuffer;
    FLongLine.resize(n);
    return FLongLine.data();
  }
  // The bytes up to end (in the room Room gave) are written.
  void Commit(const char* end) {
    if (!FLong) {
      FUsed = static_cast<size_t>(end - FBuffer);
      return;
    }
    std::fwrite(FLongLine.data(), 1, static_cast<size_t>(end - FLongLine.data()), stdout);
    FLong = false;
  }
  void Flush() {
    if (FUsed) std::fwrite(FBuffer, 1, FUsed, stdout);
    FUsed = 0;
  }

private:
  static constexpr size_t BufferSize = 64 * 1024;

  char FBuffer[BufferSize]; // FUsed bytes of it written so far
  size_t FUsed = 0;
  bool FLong = false; // the room given last is in FLongLine
  std::string FLongLine;
};

TOutput Out;

// A piece of known text, such as a key: with its length known where the text is a literal.
[[gnu::always_inline]] inline char* put(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// A text as a JSON string. Texts that are plain printable ASCII (the usual case) are narrowed unit by
// unit, eight at a time where the processor allows; anything else takes the general JSON path, which
// fits the room MaxJsonStringBytes asked for. Inlined: a line has seven texts.
[[gnu::always_inline]] inline char* putText(char* p, std::u16string_view value) {
  const size_t n = value.size();
  char* const start = p;
  *p++ = '"';
  size_t i = 0;
#if defined(__SSE2__)
  // Each unit must be plain, from 0x20 to 0x7F (as signed 16-bit numbers, units from 0x8000 on are
  // below 0x20) and neither '"' nor '\\'; they are narrowed to their low bytes. The last units of a text
  // of eight or more are taken as its last eight, some of them again.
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
    if (!plainBlock(i, p)) return morvaine::test::WriteJsonString(start, value);
  if (i < n && n >= 8) {
    if (!plainBlock(n - 8, p - (i - (n - 8)))) return morvaine::test::WriteJsonString(start, value);
    p += n - i;
    i = n;
  }
#endif
  for (; i < n; ++i) {
    const char16_t c = value[i];
    if (c < 0x20 || c >= 0x80 || c == u'"' || c == u'\\') return morvaine::test::WriteJsonString(start, value);
    *p++ = static_cast<char>(c);
  }
  *p++ = '"';
  return p;
}

// A whole number of cents, the usual amount, written at p without the general conversion. Its digits
// with at most two decimals read back as v, and no text with fewer digits does (any other such text is
// a cent away at least), so they are the shortest text; up to 99999 a whole number is never shorter in
// exponent form. Null, with nothing written, for any other value.
char* putCents(char* p, double v) {
  if (!(std::fabs(v) < 1e12)) return nullptr;
  const long long cents = std::llround(v * 100);
  if (static_cast<double>(cents) / 100 != v) return nullptr;
  const unsigned long long n = static_cast<unsigned long long>(cents < 0 ? -cents : cents);
  if (n % 100 == 0 && n >= 100000 * 100ULL) return nullptr;
  if (cents < 0) *p++ = '-';
  p = std::to_chars(p, p + 16, n / 100).ptr;
  if (const unsigned fraction = static_cast<unsigned>(n % 100); fraction != 0) {
    *p++ = '.';
    *p++ = static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) *p++ = static_cast<char>('0' + fraction % 10);
  }
  return p;
}

// As AppendJsonNumber writes it: the shortest text that reads back as v, zero always as "0"; at most
// MaxNumberBytes.
constexpr size_t MaxNumberBytes = 32;
char* putNumber(char* p, double v) {
  if (v == 0) return put(p, "0");
  if (char* end = putCents(p, v)) return end;
  return std::to_chars(p, p + MaxNumberBytes, v).ptr;
}

constexpr size_t MaxIntBytes = 11;
char* putInt(char* p, int value) { return std::to_chars(p, p + MaxIntBytes, value).ptr; }

// A date as its line shows it, "YYYY-MM-DD" in quotes; the undated as "".
class TDateText {
public:
  static constexpr size_t MaxBytes = 48;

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
  char FText[MaxBytes];
  size_t FSize = 0; // 0: no date shown yet
};

TDateText DateText;

// The most bytes of a JSON string of each text.
size_t maxTextBytes(std::initializer_list<std::u16string_view> texts) {
  size_t bytes = 0;
  for (std::u16string_view text : texts) bytes += morvaine::test::MaxJsonStringBytes(text.size());
  return bytes;
}

void PrintAccount(const std::string& file, const TParsedAccount& a) {
  static constexpr std::string_view keys = "{\"kind\":\"account\",\"file\":,\"accountId\":,\"bankId\":,\"type\":"
                                           ",\"rawType\":,\"currency\":,\"balance\":}\n";
  const std::u16string accountId = a.GetAccountID();
  char* p = Out.Room(keys.size() + file.size() + MaxIntBytes +
                     maxTextBytes({accountId, a.BankID, a.AccountRawType, a.Currency, a.RawBalance}));
  p = put(p, "{\"kind\":\"account\",\"file\":");
  p = put(p, file);
  p = putText(put(p, ",\"accountId\":"), accountId);
  p = putText(put(p, ",\"bankId\":"), a.BankID);
  p = putInt(put(p, ",\"type\":"), static_cast<int>(a.AccountType));
  p = putText(put(p, ",\"rawType\":"), a.AccountRawType);
  p = putText(put(p, ",\"currency\":"), a.Currency);
  p = putText(put(p, ",\"balance\":"), a.RawBalance);
  Out.Commit(put(p, "}\n"));
}

// The start of a transaction's line, up to its row: the same for every transaction of one account.
std::string TransactionLineStart(const std::string& file, const std::string& accountId) {
  return "{\"kind\":\"transaction\",\"file\":" + file + ",\"accountId\":" + accountId + ",\"row\":";
}

// lineStart: as TransactionLineStart gives it for the transaction's file and account.
void PrintTransaction(const std::string& lineStart, const TParsedTransaction& t) {
  static constexpr std::string_view keys = ",\"date\":,\"amount\":,\"reference\":,\"payee\":,\"memo\":"
                                           ",\"checkNum\":,\"transType\":,\"investmentAction\":,\"securityId\":"
                                           ",\"quantity\":,\"price\":,\"splitPart\":true}\n";
  char* p = Out.Room(lineStart.size() + keys.size() + MaxIntBytes + TDateText::MaxBytes + 3 * MaxNumberBytes +
                     maxTextBytes({t.Reference(), t.Payee(), t.Memo(), t.CheckNum(), t.TransType(),
                                   t.InvestmentAction(), t.SecurityID()}));
  p = put(p, lineStart);
  p = putInt(p, t.Row());
  p = put(put(p, ",\"date\":"), DateText.Of(t.Date()));
  p = putNumber(put(p, ",\"amount\":"), t.SplitPart() ? t.SplitAmount() : t.Amount());
  p = putText(put(p, ",\"reference\":"), t.Reference());
  p = putText(put(p, ",\"payee\":"), t.Payee());
  p = putText(put(p, ",\"memo\":"), t.Memo());
  p = putText(put(p, ",\"checkNum\":"), t.CheckNum());
  p = putText(put(p, ",\"transType\":"), t.TransType());
  p = putText(put(p, ",\"investmentAction\":"), t.InvestmentAction());
  p = putText(put(p, ",\"securityId\":"), t.SecurityID());
  p = putNumber(put(p, ",\"quantity\":"), t.Quantity());
  p = putNumber(put(p, ",\"price\":"), t.Price());
  Out.Commit(put(p, t.SplitPart() ? std::string_view(",\"splitPart\":true}\n") : std::string_view("}\n")));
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
