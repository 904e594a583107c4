#include "import/MatchHelper.h"

#include <algorithm>

#include "runtime/DelimitedText.h"
#include "runtime/StrUtils.h"

namespace morvaine {

using runtime::AnsiUpperCase;

namespace {



bool containsTextFull(const std::vector<std::u16string>& list, const std::u16string& item) {
  const std::u16string upper = AnsiUpperCase(item);
  return std::any_of(list.begin(), list.end(),
                     [&](const std::u16string& x) { return x == item || AnsiUpperCase(x) == upper; });
}

} // namespace

std::u16string TMatchHelper::NormaliseSubject(const std::u16string& s) {
  std::u16string t;
  t.reserve(s.size());
  for (char16_t c : s)
    if (kMatchIgnoredChars.find(c) == std::u16string_view::npos) t += c;
  t = runtime::StringReplace(t, u"payment s", u"payment_s", true, true);
  t.erase(std::remove(t.begin(), t.end(), u' '), t.end());
  return AnsiUpperCase(t);
}

std::vector<std::u16string> TMatchHelper::KeywordList(const std::u16string& MatchesAsString) {
  std::u16string k = AnsiUpperCase(MatchesAsString);
  k.erase(std::remove_if(k.begin(), k.end(), [](char16_t c) { return c == u' ' || c == u'.'; }), k.end());
  return runtime::SplitDelimitedText(k, u',');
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
