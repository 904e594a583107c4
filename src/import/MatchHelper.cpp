#include "import/MatchHelper.h"

#include <algorithm>
#include <array>

#include "runtime/DelimitedText.h"
#include "runtime/StrUtils.h"

namespace morvaine {

using runtime::AnsiUpperCase;

namespace {

// kMatchIgnoredChars below U+0080 as a table, so the common case needs no search.
constexpr auto kIgnoredAscii = [] {
  std::array<bool, 128> t{};
  for (char16_t c : kMatchIgnoredChars)
    if (c < 128) t[c] = true;
  return t;
}();

bool isIgnored(char16_t c) {
  return c < 128 ? kIgnoredAscii[c] : kMatchIgnoredChars.find(c) != std::u16string_view::npos;
}

char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool containsTextFull(const std::vector<std::u16string>& list, const std::u16string& item) {
  const std::u16string upper = AnsiUpperCase(item);
  return std::any_of(list.begin(), list.end(),
                     [&](const std::u16string& x) { return x == item || AnsiUpperCase(x) == upper; });
}

bool matchItems(const std::vector<std::u16string>& items, std::u16string_view subject, bool HasToBeExact,
                bool HastoStartWith) {
  for (const std::u16string& item : items) {
    if (HasToBeExact) {
      if (item == subject) return true;
      continue;
    }
    // An empty keyword occurs nowhere.
    if (item.empty()) continue;
    // Its first occurrence must be at the start: the subject starts with it.
    if (HastoStartWith ? subject.starts_with(item) : subject.find(item) != std::u16string_view::npos) return true;
  }
  return false;
}

} // namespace

std::u16string TMatchHelper::NormaliseSubject(const std::u16string& s) {
  // One pass over the subject without its ignored characters: "payment s" (ASCII letters in any case)
  // becomes "PAYMENT_S", the remaining blanks go, ASCII letters are upper-cased at once and anything
  // else is left to the full case mapping at the end. Upper-casing has no context, so mapping the ASCII
  // letters first gives the same result as mapping the whole text.
  static constexpr std::u16string_view payment = u"payment s";
  std::u16string filtered;
  const std::u16string* src = &s;
  if (std::any_of(s.begin(), s.end(), [](char16_t c) { return c != u' ' && isIgnored(c); })) {
    filtered.reserve(s.size());
    for (char16_t c : s)
      if (!isIgnored(c)) filtered += c;
    src = &filtered;
  }
  const std::u16string_view f = *src;
  std::u16string t;
  t.reserve(f.size());
  bool ascii = true;
  for (size_t i = 0; i < f.size();) {
    const char16_t c = f[i];
    if (asciiLower(c) == u'p' && f.size() - i >= payment.size()) {
      size_t k = 1;
      while (k < payment.size() && asciiLower(f[i + k]) == payment[k]) ++k;
      if (k == payment.size()) {
        t += u"PAYMENT_S";
        i += payment.size();
        continue;
      }
    }
    ++i;
    if (c == u' ') continue;
    if (c >= 128) ascii = false;
    t += c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  }
  return ascii ? t : AnsiUpperCase(t);
}

std::vector<std::u16string> TMatchHelper::KeywordList(const std::u16string& MatchesAsString) {
  std::u16string k = AnsiUpperCase(MatchesAsString);
  k.erase(std::remove_if(k.begin(), k.end(), [](char16_t c) { return c == u' ' || c == u'.'; }), k.end());
  return runtime::SplitDelimitedText(k, u',');
}

bool TMatchHelper::Match(const std::u16string& s, const std::u16string& MatchesAsString, bool HasToBeExact,
                         bool HastoStartWith, const std::u16string& ExtraValue) {
  std::vector<std::u16string> items = KeywordList(MatchesAsString);
  if (!ExtraValue.empty()) {
    std::u16string extra = AnsiUpperCase(ExtraValue);
    if (!containsTextFull(items, extra)) items.push_back(std::move(extra));
  }
  return matchItems(items, NormaliseSubject(s), HasToBeExact, HastoStartWith);
}

bool TMatchHelper::Match(const std::u16string& s, const TMatchKeywords& keywords, bool HasToBeExact,
                         bool HastoStartWith) {
  return keywords.MatchesNormalised(NormaliseSubject(s), HasToBeExact, HastoStartWith);
}

bool TMatchKeywords::MatchesNormalised(std::u16string_view subject, bool HasToBeExact, bool HastoStartWith) const {
  return matchItems(FItems, subject, HasToBeExact, HastoStartWith);
}

int TMatchHelper::MatchList(const std::vector<std::u16string>& list, const std::u16string& MatchesAsString,
                            bool HasToBeExact, bool HastoStartWith, const std::u16string& ExtraValue,
                            std::vector<std::u16string>* ExcludeList, const std::u16string& NegativeMatch,
                            bool NegativeMatchStart, bool dry) {
  int result = -1;
  std::u16string best;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::u16string item = AnsiUpperCase(list[i]);
    if (ExcludeList && containsTextFull(*ExcludeList, item)) continue;
    if (!NegativeMatch.empty() && Match(item, NegativeMatch, false, NegativeMatchStart, u"")) continue;
    if ((result == -1 || item.size() > best.size()) &&
        Match(item, MatchesAsString, HasToBeExact, HastoStartWith, ExtraValue)) {
      result = static_cast<int>(i);
      best = item;
    }
  }
  if (result != -1 && ExcludeList && !best.empty() && !dry) ExcludeList->push_back(best);
  return result;
}

} // namespace morvaine
