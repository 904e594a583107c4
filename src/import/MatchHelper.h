#pragma once
// Keyword matching that ignores letter case, blanks, common punctuation and currency signs. Keywords come
// as one comma-separated text; an item may be double-quoted (a doubled quote stands for one).
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvaine {

class TMatchKeywords;

// Characters the subject of a match loses before it is compared (blanks go as well).
inline constexpr std::u16string_view kMatchIgnoredChars = u"():/$\u20AC\u00A3\u00A5\u00C2\u2122\u00AE*&\\|.=#";

class TMatchHelper {
public:
  TMatchHelper() = delete;

  // True when a keyword of MatchesAsString (or ExtraValue, when not empty) matches the subject s: equals
  // the normalised subject with HasToBeExact, otherwise occurs in it (at its start with HastoStartWith).
  static bool Match(const std::u16string& s, const std::u16string& MatchesAsString, bool HasToBeExact,
                    bool HastoStartWith, const std::u16string& ExtraValue);
  // The same with a keyword list parsed beforehand (no extra value).
  static bool Match(std::u16string_view s, const TMatchKeywords& keywords, bool HasToBeExact, bool HastoStartWith);
  // Both Match with HasToBeExact and Match with HastoStartWith, normalising the subject once.
  static void MatchExactAndStart(const std::u16string& s, const TMatchKeywords& keywords, bool& exact, bool& start);

  // The index of the longest item of list that matches the keywords (ties keep the earlier item), -1 when
  // none. Items already in ExcludeList, and items matching NegativeMatch, are skipped; unless dry, the
  // winning item is appended to ExcludeList (when given) so that the next call skips it.
  static int MatchList(const std::vector<std::u16string>& list, const std::u16string& MatchesAsString,
                       bool HasToBeExact, bool HastoStartWith, const std::u16string& ExtraValue,
                       std::vector<std::u16string>* ExcludeList, const std::u16string& NegativeMatch,
                       bool NegativeMatchStart, bool dry);

  // The subject as Match compares it: punctuation and currency signs removed, "payment s" kept apart as
  // "payment_s", blanks removed, upper case.
  static std::u16string NormaliseSubject(std::u16string_view s);
  // The keyword list as Match uses it: upper case, blanks and points removed, split at commas.
  static std::vector<std::u16string> KeywordList(const std::u16string& MatchesAsString);
};

// A keyword list parsed once, for matching many subjects against the same keywords: a constant list
// is best held in a function-local static.
class TMatchKeywords {
public:
  explicit TMatchKeywords(const std::u16string& MatchesAsString);

  const std::vector<std::u16string>& Items() const { return FItems; }
  // The items in order of their units: those that start with the same text lie together.
  const std::vector<std::u16string>& SortedItems() const { return FSorted; }
  // The range [first, last) of SortedItems that start with the unit.
  std::pair<size_t, size_t> StartingWith(char16_t unit) const;
  // Match against a subject already normalised by NormaliseSubject, so that one subject can be tried
  // against several lists or modes without normalising it again.
  bool MatchesNormalised(std::u16string_view subject, bool HasToBeExact, bool HastoStartWith) const;

private:
  friend class TMatchHelper;
  std::pair<size_t, size_t> findStartingWith(char16_t unit) const;

  std::vector<std::u16string> FItems;
  std::vector<std::u16string> FSorted;
  std::array<std::pair<size_t, size_t>, 128> FStartingWithAscii{}; // StartingWith for the ASCII units
};

} // namespace morvaine
