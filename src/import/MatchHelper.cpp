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

[[gnu::noinline]] bool isIgnoredAbove127(char16_t c) { return kMatchIgnoredChars.find(c) != std::u16string_view::npos; }

inline bool isIgnored(char16_t c) { return c < 128 ? kIgnoredAscii[c] : isIgnoredAbove127(c); }

char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Each ASCII unit as a normalised subject takes it: ignored ones dropped, blanks marked (they count in
// "payment s"), letters in upper case.
constexpr char16_t kDropped = 0xFFFF, kBlank = 0xFFFE;
constexpr auto kNormalisedAscii = [] {
  std::array<char16_t, 128> t{};
  for (char16_t c = 0; c < 128; ++c)
    t[c] = kIgnoredAscii[c] ? kDropped : c == u' ' ? kBlank : c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  return t;
}();

bool containsTextFull(const std::vector<std::u16string>& list, const std::u16string& item) {
  const std::u16string upper = AnsiUpperCase(item);
  return std::any_of(list.begin(), list.end(),
                     [&](const std::u16string& x) { return x == item || AnsiUpperCase(x) == upper; });
}

bool matchItems(const std::vector<std::u16string>& items, std::u16string_view subject, bool HasToBeExact,
                bool HastoStartWith) {
  // An item that equals or starts the subject has the subject's first unit first.
  if ((HasToBeExact || HastoStartWith) && !subject.empty()) {
    const char16_t first = subject[0];
    for (const std::u16string& item : items)
      if (!item.empty() && item[0] == first && (HasToBeExact ? item == subject : subject.starts_with(item)))
        return true;
    return false;
  }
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

namespace {

// The subject as NormaliseSubject gives it, in one pass, to out (a string or a prefix buffer): ignored
// characters go, "payment s" (ASCII letters in any case, read across ignored characters as the text
// without them) becomes "PAYMENT_S", the remaining blanks go and ASCII letters are upper-cased. Stops
// once out wants no more units. Returns false when a unit above ASCII was met: the caller then maps
// the text through the full case mapping. Upper-casing has no context, so mapping the ASCII letters
// first gives the same result as mapping the whole text.
template <class TOut>
bool normaliseAscii(std::u16string_view s, TOut& out) {
  static constexpr std::u16string_view payment = u"payment s";
  bool ascii = true;
  const size_t n = s.size();
  for (size_t i = 0; i < n && out.WantsMore();) {
    const char16_t c = s[i];
    if (c < 128) { // what becomes of an ASCII unit is in a table
      const char16_t u = kNormalisedAscii[c];
      if (u == kDropped) {
        ++i;
        continue;
      }
      if (u != u'P') {
        ++i;
        if (u != kBlank) out.push_back(u);
        continue;
      }
    }
    if (isIgnored(c)) {
      ++i;
      continue;
    }
    if (asciiLower(c) == u'p') {
      size_t j = i + 1, k = 1;
      while (k < payment.size() && j < n) {
        if (isIgnored(s[j])) {
          ++j;
          continue;
        }
        if (asciiLower(s[j]) != payment[k]) break;
        ++j;
        ++k;
      }
      if (k == payment.size()) {
        for (char16_t u : std::u16string_view(u"PAYMENT_S")) out.push_back(u);
        i = j;
        continue;
      }
    }
    ++i;
    if (c == u' ') continue;
    if (c >= 128) ascii = false;
    out.push_back(c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c);
  }
  return ascii;
}

// The whole normalised subject.
struct TSubjectText {
  std::u16string& Text;
  bool WantsMore() const { return true; }
  void push_back(char16_t c) { Text.push_back(c); }
};

// The start of a subject, as much as decides whether it equals or starts with one of keywords: one
// unit more than the longest keyword that starts with its first unit (only those can match). When no
// keyword starts with it, that unit alone decides.
struct TSubjectStart {
  static constexpr size_t Capacity = 64;

  const TMatchKeywords& Keywords;
  size_t Limit;
  char16_t Units[Capacity];
  size_t Count = 0;

  explicit TSubjectStart(const TMatchKeywords& keywords) : Keywords(keywords), Limit(keywords.Longest() + 1) {}

  bool WantsMore() const { return Count < Limit; }
  void push_back(char16_t c) {
    if (Count == Capacity) return;
    Units[Count++] = c;
    if (Count == 1) Limit = Keywords.LongestStartingWith(c) + 1;
  }
  std::u16string_view view() const { return {Units, Count}; }
};

} // namespace

std::u16string TMatchHelper::NormaliseSubject(std::u16string_view s) {
  std::u16string t;
  t.reserve(s.size());
  TSubjectText out{t};
  const bool ascii = normaliseAscii(s, out);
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

namespace {

// Calls f with the normalised subject, or with as much of its start as decides a match that needs
// equality or a start (see TSubjectStart), normalised into a fixed buffer while the text is plain
// ASCII.
template <class F>
void withSubjectStart(std::u16string_view s, const TMatchKeywords& keywords, F f) {
  if (keywords.Longest() < TSubjectStart::Capacity) {
    TSubjectStart prefix(keywords);
    if (normaliseAscii(s, prefix)) return f(prefix.view());
  }
  f(std::u16string_view(TMatchHelper::NormaliseSubject(s)));
}

} // namespace

bool TMatchHelper::Match(std::u16string_view s, const TMatchKeywords& keywords, bool HasToBeExact,
                         bool HastoStartWith) {
  if (!HasToBeExact && !HastoStartWith) return keywords.MatchesNormalised(NormaliseSubject(s), false, false);
  bool r = false;
  withSubjectStart(s, keywords,
                   [&](std::u16string_view subject) { r = keywords.MatchesNormalised(subject, HasToBeExact, HastoStartWith); });
  return r;
}

void TMatchHelper::MatchExactAndStart(const std::u16string& s, const TMatchKeywords& keywords, bool& exact,
                                      bool& start) {
  withSubjectStart(s, keywords, [&](std::u16string_view subject) {
    exact = keywords.MatchesNormalised(subject, true, false);
    start = keywords.MatchesNormalised(subject, false, true);
  });
}

TMatchKeywords::TMatchKeywords(const std::u16string& MatchesAsString)
    : FItems(TMatchHelper::KeywordList(MatchesAsString)) {
  for (const std::u16string& item : FItems) {
    FLongest = std::max(FLongest, item.size());
    if (!item.empty() && item[0] < 128) FLongestFrom[item[0]] = std::max(FLongestFrom[item[0]], item.size());
  }
}

size_t TMatchKeywords::LongestStartingWith(char16_t unit) const {
  return unit < 128 ? FLongestFrom[unit] : FLongest;
}

bool TMatchKeywords::MatchesNormalised(std::u16string_view subject, bool HasToBeExact, bool HastoStartWith) const {
  // No keyword starts with the subject's first unit: none equals or starts the subject.
  if ((HasToBeExact || HastoStartWith) && !subject.empty() && subject[0] < 128 && FLongestFrom[subject[0]] == 0)
    return false;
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
