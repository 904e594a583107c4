#include "import/MatchHelper.h"

#include <algorithm>

#include "runtime/StrUtils.h"

namespace morvaine {

using runtime::AnsiUpperCase;

namespace {

constexpr std::u16string_view kIgnoredChars = u"():/$€£¥Â™®*&\\|.=#";


bool containsTextFull(const std::vector<std::u16string>& list, const std::u16string& item) {
  const std::u16string upper = AnsiUpperCase(item);
  return std::any_of(list.begin(), list.end(),
                     [&](const std::u16string& x) { return x == item || AnsiUpperCase(x) == upper; });
}

// Comma-separated items; a double-quoted item keeps its commas and reads a doubled quote as one. An empty
// text gives no item.
std::vector<std::u16string> splitCommaText(const std::u16string& text) {
  std::vector<std::u16string> items;
  if (text.empty()) return items;
  size_t i = 0;
  const size_t n = text.size();
  while (true) {
    std::u16string item;
    if (i < n && text[i] == u'"') {
      ++i;
      while (i < n) {
        if (text[i] == u'"') {
          if (i + 1 < n && text[i + 1] == u'"') {
            item += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    }
    while (i < n && text[i] != u',') item += text[i++];
    items.push_back(std::move(item));
    if (i >= n) break;
    ++i; // the comma
    if (i >= n) {
      items.emplace_back();
      break;
    }
  }
  return items;
}

} // namespace

std::u16string TMatchHelper::NormaliseSubject(const std::u16string& s) {
  std::u16string t;
  t.reserve(s.size());
  for (char16_t c : s)
    if (kIgnoredChars.find(c) == std::u16string_view::npos) t += c;
  t = runtime::StringReplace(t, u"payment s", u"payment_s", true, true);
  t.erase(std::remove(t.begin(), t.end(), u' '), t.end());
  return AnsiUpperCase(t);
}

std::vector<std::u16string> TMatchHelper::KeywordList(const std::u16string& MatchesAsString) {
  std::u16string k = AnsiUpperCase(MatchesAsString);
  k.erase(std::remove_if(k.begin(), k.end(), [](char16_t c) { return c == u' ' || c == u'.'; }), k.end());
  return splitCommaText(k);
}

bool TMatchHelper::Match(const std::u16string& s, const std::u16string& MatchesAsString, bool HasToBeExact,
                         bool HastoStartWith, const std::u16string& ExtraValue) {
  const std::u16string subject = NormaliseSubject(s);
  std::vector<std::u16string> items = KeywordList(MatchesAsString);
  if (!ExtraValue.empty()) {
    std::u16string extra = AnsiUpperCase(ExtraValue);
    if (!containsTextFull(items, extra)) items.push_back(std::move(extra));
  }
  for (const std::u16string& item : items) {
    if (HasToBeExact) {
      if (item == subject) return true;
      continue;
    }
    // An empty keyword occurs nowhere.
    if (item.empty()) continue;
    const size_t pos = subject.find(item);
    if (pos == std::u16string::npos) continue;
    if (!HastoStartWith || pos == 0) return true;
  }
  return false;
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
