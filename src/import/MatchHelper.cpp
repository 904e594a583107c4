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

// Where "payment s" that starts at s[at] (a "p" in either case) ends, read across ignored characters;
// npos when it does not stand there.
inline size_t paymentSEnd(std::u16string_view s, size_t at) {
  static constexpr std::u16string_view payment = u"payment s";
  const char16_t* const units = s.data();
  size_t j = at + 1, k = 1;
  while (k < payment.size() && j < s.size()) {
    if (isIgnored(units[j])) {
      ++j;
      continue;
    }
    if (asciiLower(units[j]) != payment.data()[k]) break;
    ++j;
    ++k;
  }
  return k == payment.size() ? j : std::u16string_view::npos;
}

// The subject as NormaliseSubject gives it, in one pass, to out (a string or a walk over keywords):
// ignored characters go, "payment s" (ASCII letters in any case, read across ignored characters as the
// text without them) becomes "PAYMENT_S", the remaining blanks go and ASCII letters are upper-cased.
// Stops once out wants no more units. Returns false when a unit above ASCII was met: the caller then maps
// the text through the full case mapping. Upper-casing has no context, so mapping the ASCII letters
// first gives the same result as mapping the whole text.
template <class TOut>
bool normaliseAscii(std::u16string_view s, TOut& out) {
  bool ascii = true;
  const char16_t* const units = s.data();
  const size_t n = s.size();
  for (size_t i = 0; i < n && out.WantsMore();) {
    const char16_t c = units[i];
    if (c < 128) { // what becomes of an ASCII unit is in a table
      const char16_t u = kNormalisedAscii[c];
      if (u == u'P') {
        if (const size_t end = paymentSEnd(s, i); end != std::u16string_view::npos) {
          for (char16_t p : std::u16string_view(u"PAYMENT_S")) out.push_back(p);
          i = end;
          continue;
        }
      }
      ++i;
      if (u != kDropped && u != kBlank) out.push_back(u);
      continue;
    }
    ++i;
    if (isIgnoredAbove127(c)) continue;
    ascii = false;
    out.push_back(c);
  }
  return ascii;
}

// The whole normalised subject.
struct TSubjectText {
  std::u16string& Text;
  bool WantsMore() const { return true; }
  void push_back(char16_t c) { Text.push_back(c); }
};

// Reads the start of a normalised subject against keywords that must equal or start it, as far as that
// decides: the keywords that start with the units read so far lie together in the sorted list, and once
// none is left nothing further changes the answer; when only a start is asked for, neither does anything
// after the first keyword that is complete.
struct TKeywordWalk {
  const TMatchKeywords& Keywords;
  bool StartOnly;
  // [First, Last): the keywords that start with the units read.
  const std::u16string *First = nullptr, *Last = nullptr;
  size_t Count = 0;     // units read
  bool Started = false; // some keyword is the start of the units read

  TKeywordWalk(const TMatchKeywords& keywords, bool startOnly) : Keywords(keywords), StartOnly(startOnly) {}

  bool WantsMore() const { return Count == 0 || (First != Last && !(StartOnly && Started)); }
  void push_back(char16_t c) {
    if (Count == 0) {
      const auto [first, last] = Keywords.StartingWith(c);
      First = Keywords.SortedItems().data() + first;
      Last = Keywords.SortedItems().data() + last;
    } else if (Last - First == 1) { // one keyword left (the usual case): it goes on with c, or none does
      if (First->size() <= Count || First->data()[Count] != c) First = Last;
    } else {
      // Those of the range that go on with c: after any no longer than the units read and any that go on
      // with a lower unit.
      while (First != Last && (First->size() <= Count || First->data()[Count] < c)) ++First;
      const std::u16string* last = First;
      while (last != Last && last->data()[Count] == c) ++last;
      Last = last;
    }
    ++Count;
    // A keyword as long as the units read sorts first.
    if (First != Last && First->size() == Count) Started = true;
  }
  // Once the subject is read as far as it wants: whether a keyword equals the whole subject.
  bool Exact() const { return First != Last && First->size() == Count; }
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

// Whether the normalised subject equals a keyword (exact) and whether one starts it (start), read only as
// far as that decides (startOnly: only start is asked for). False, with neither set, when the subject
// holds a unit above ASCII: the whole normalised subject decides then.
bool walkKeywords(std::u16string_view s, const TMatchKeywords& keywords, bool startOnly, bool& exact, bool& start) {
  TKeywordWalk walk(keywords, startOnly);
  if (!normaliseAscii(s, walk)) return false;
  if (walk.Count == 0) { // an empty subject equals an empty keyword, and starts with none
    exact = keywords.MatchesNormalised({}, true, false);
    start = false;
    return true;
  }
  exact = walk.Exact();
  start = walk.Started;
  return true;
}

} // namespace

bool TMatchHelper::Match(std::u16string_view s, const TMatchKeywords& keywords, bool HasToBeExact,
                         bool HastoStartWith) {
  if (!HasToBeExact && !HastoStartWith) return keywords.MatchesNormalised(NormaliseSubject(s), false, false);
  bool exact = false, start = false;
  if (!walkKeywords(s, keywords, !HasToBeExact, exact, start))
    return keywords.MatchesNormalised(NormaliseSubject(s), HasToBeExact, HastoStartWith);
  return HasToBeExact ? exact : start;
}

void TMatchHelper::MatchExactAndStart(const std::u16string& s, const TMatchKeywords& keywords, bool& exact,
                                      bool& start) {
  if (walkKeywords(s, keywords, false, exact, start)) return;
  const std::u16string subject = NormaliseSubject(s);
  exact = keywords.MatchesNormalised(subject, true, false);
  start = keywords.MatchesNormalised(subject, false, true);
}

TMatchKeywords::TMatchKeywords(const std::u16string& MatchesAsString)
    : FItems(TMatchHelper::KeywordList(MatchesAsString)), FSorted(FItems) {
  std::sort(FSorted.begin(), FSorted.end());
  for (char16_t unit = 0; unit < 128; ++unit) FStartingWithAscii[unit] = findStartingWith(unit);
}

std::pair<size_t, size_t> TMatchKeywords::findStartingWith(char16_t unit) const {
  // The empty keywords sort first and start with no unit.
  const auto first = std::partition_point(FSorted.begin(), FSorted.end(),
                                          [unit](const std::u16string& k) { return k.empty() || k[0] < unit; });
  const auto last =
      std::partition_point(first, FSorted.end(), [unit](const std::u16string& k) { return k[0] == unit; });
  return {static_cast<size_t>(first - FSorted.begin()), static_cast<size_t>(last - FSorted.begin())};
}

std::pair<size_t, size_t> TMatchKeywords::StartingWith(char16_t unit) const {
  return unit < 128 ? FStartingWithAscii[unit] : findStartingWith(unit);
}

bool TMatchKeywords::MatchesNormalised(std::u16string_view subject, bool HasToBeExact, bool HastoStartWith) const {
  // No keyword starts with the subject's first unit: none equals or starts the subject.
  if ((HasToBeExact || HastoStartWith) && !subject.empty() && subject[0] < 128) {
    const auto [first, last] = FStartingWithAscii[subject[0]];
    if (first == last) return false;
  }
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
