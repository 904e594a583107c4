/*
 * Builds statements in memory for tests and turns expected text and produced lines into comparable
 * forms. A test creates an account first, then transactions on it, then parts on a transaction.
 * Expected splits a literal into lines, and Joined turns a list of lines back into one UTF-8
 * string.
 */
#pragma once
// A small statement model built in a test: a registry, its accounts and the transactions a host
// would own (released before the registry).
#include "import/ParsedTransaction.h"
#include "runtime/DateUtils.h"
#include "runtime/StrUtils.h"
#include "runtime/Unicode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvaine::test {

// A date or time that cannot be encoded fails the test without stopping it. The sum works because
// days are whole numbers and the time is a fraction: 18:00 adds 0.75.
inline runtime::TDateTime At(int y, int m, int d, int hh = 13, int mm = 0, int ss = 0, int ms = 0) {
  runtime::TDateTime date = 0, time = 0;
  EXPECT_TRUE(runtime::TryEncodeDate(y, m, d, date));
  EXPECT_TRUE(runtime::TryEncodeTime(hh, mm, ss, ms, time));
  return date + time;
}

// Lines written one per line of a raw literal, for comparing whole documents.
inline std::vector<std::u16string> Expected(std::string_view text) {
  std::vector<std::u16string> lines;
  // Drops a single newline, so the literal can start below its opening quote; a second one yields
  // an empty line.
  if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    // An unterminated last line still counts, while a final newline adds no empty line: "a\n\nb\n"
    // gives a, an empty line and b.
    if (nl == std::string_view::npos) nl = text.size();
    lines.push_back(runtime::Utf8ToUtf16(text.substr(start, nl - start)));
    start = nl + 1;
  }
  return lines;
}

inline std::string Joined(const std::vector<std::u16string>& lines) {
  std::string r;
  for (const auto& l : lines) r += runtime::Utf16ToUtf8(l) + "\n";
  return r;
}

class StatementModel {
public:
  TParsedAccounts Registry;
  std::vector<std::unique_ptr<TParsedTransaction>> Owned;

  // Runs while both members are still alive.
  ~StatementModel() { ReleaseTransactions(Owned); }

  TParsedAccount& Account(const std::u16string& id, uint8_t type, const std::u16string& rawType = u"") {
    TParsedAccount* a = TParsedAccount::Create(Registry, u"stmt.ofx");
    a->AccountID = id;
    a->AccountType = type;
    a->AccountRawType = rawType;
    return *a;
  }

  TParsedTransaction& Add(TParsedAccount* a, runtime::TDateTime date, double amount, const std::u16string& payee,
                          const std::u16string& memo = u"", const std::u16string& reference = u"") {
    // Each transaction has its own heap object, so returned references survive growth of the
    // vector.
    Owned.push_back(std::make_unique<TParsedTransaction>(a));
    TParsedTransaction& t = *Owned.back();
    // A date of 0 leaves the transaction without SetDate ever being called, as empty texts do for
    // their setters.
    if (date != 0) t.SetDate(date);
    t.SetAmount(amount);
    if (!payee.empty()) t.SetPayee(payee);
    if (!memo.empty()) t.SetMemo(memo);
    if (!reference.empty()) t.SetReference(reference);
    return t;
  }

  // A part of parent with its own category, memo and amount.
  TParsedTransaction& AddPart(TParsedTransaction& parent, const std::u16string& category, const std::u16string& memo,
                              double amount) {
    Owned.push_back(std::make_unique<TParsedTransaction>(parent.Account()));
    TParsedTransaction& p = *Owned.back();
    p.SetSplitPart(true);
    p.SetSplitAmount(amount);
    if (!category.empty()) p.SetRawCategory(category);
    if (!memo.empty()) p.SetMemo(memo);
    // The parent receives a plain pointer; Owned keeps the part alive.
    parent.AddSplitTransaction(&p);
    return p;
  }
};

} // namespace morvaine::test
