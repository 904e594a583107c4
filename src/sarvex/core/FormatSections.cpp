/*
 * Splits a number format at its semicolons and picks the section that renders a number. The
 * constructor parses once: ParseSections fills the slots and notes where a condition stands, then
 * MakeAtSectionLast moves a text section to slot 3 and marks the slots fit for numbers. GetSection
 * asks GetTargetedSection, which evaluates the conditions against the value each time. Format must
 * not change after construction, because the stored condition positions are indexes into it.
 */
#include "sarvex/core/FormatSections.h"

#include <algorithm>
#include <cmath>

#include "sarvex/core/MiscUtils.h"
#include "sarvex/core/SarvexFormatSettings.h"

namespace sarvex {

namespace {
// Lives for the whole program, so that GetSection can return a reference when no section matches.
const std::u16string EmptyText;

bool ConditionNumber(std::u16string_view text, double& value) {
  return ConvertToNumber(text, TSarvexFormatSettings::Invariant(), value) && std::isfinite(value);
}

enum class TOp { Eq, Ne, Lt, Le, Gt, Ge };
} // namespace

int32_t FindFrom(std::u16string_view sub, std::u16string_view s, int32_t start) {
  if (start < 0 || static_cast<size_t>(start) > s.size()) return -1;
  const size_t i = s.find(sub, static_cast<size_t>(start));
  return i == std::u16string_view::npos ? -1 : static_cast<int32_t>(i) - start;
}

std::u16string_view FormatSubstring(std::u16string_view s, int32_t start, int32_t count) {
  if (start < 0 || count <= 0 || static_cast<size_t>(start) >= s.size()) return {};
  return s.substr(static_cast<size_t>(start), static_cast<size_t>(count));
}

TFormatSections::TFormatSections(std::u16string format) : Format(std::move(format)) {
  if (!Format.empty()) ParseSections();
}

bool TFormatSections::EvalCondition(int32_t p, double v, bool& holds, bool& hideSignInSection,
                                    bool& hideSignInComplement) const {
  const std::u16string_view f = Format;
  if (p < 0 || static_cast<size_t>(p) + 3 > f.size()) return false;
  const char16_t c = f[static_cast<size_t>(p)];
  if (c != u'<' && c != u'=' && c != u'>') return false;
  const size_t close = f.find(u']', static_cast<size_t>(p));
  if (close == std::u16string_view::npos) return false;
  TOp op;
  size_t numStart = static_cast<size_t>(p) + 1;
  const char16_t c2 = f[static_cast<size_t>(p) + 1];
  if (c == u'<' && c2 == u'=') op = TOp::Le, ++numStart;
  else if (c == u'<' && c2 == u'>') op = TOp::Ne, ++numStart;
  else if (c == u'>' && c2 == u'=') op = TOp::Ge, ++numStart;
  else op = c == u'<' ? TOp::Lt : c == u'>' ? TOp::Gt : TOp::Eq;
  if (numStart > close) return false;
  double n;
  if (!ConditionNumber(f.substr(numStart, close - numStart), n)) return false;
  // With a limit of 0 or less, every v below it is negative, so [<-5] hides the sign in its own
  // section. [<100] keeps it, as both signs can match. The > operators use the same reasoning for
  // the values that fail them.
  const bool nNotPositive = n <= 0;
  switch (op) {
  case TOp::Eq: holds = v == n, hideSignInSection = true, hideSignInComplement = false; break;
  case TOp::Ne: holds = v != n, hideSignInSection = false, hideSignInComplement = true; break;
  case TOp::Lt: holds = v < n, hideSignInSection = nNotPositive, hideSignInComplement = true; break;
  case TOp::Le: holds = v <= n, hideSignInSection = nNotPositive, hideSignInComplement = true; break;
  case TOp::Gt: holds = v > n, hideSignInSection = false, hideSignInComplement = nNotPositive; break;
  case TOp::Ge: holds = v >= n, hideSignInSection = false, hideSignInComplement = nNotPositive; break;
  }
  return true;
}

void TFormatSections::ParseSections() {
  const std::u16string_view f = Format;
  const size_t len = f.size();
  size_t s = 0;
  int32_t k = 0;
  bool inQuotes = false;
  size_t i = 0;
  auto endSection = [&](size_t end) {
    // A section with no characters keeps its empty text but still counts: 0; gives two sections.
    if (s < end) Sections[static_cast<size_t>(k)].Text.assign(f.substr(s, end - s));
    ++k;
    ++SectionCount;
  };
  while (i < len) {
    const char16_t c = f[i];
    if (c == u'"') {
      inQuotes = !inQuotes;
      ++i;
      continue;
    }
    if (inQuotes) {
      ++i;
      continue;
    }
    // These take the next character with them, so a semicolon after a backslash does not end the
    // section. The step may pass the end; the loop then stops and the last section is closed at
    // len.
    if (c == u'*' || c == u'_' || c == u'\\') {
      i += 2;
      continue;
    }
    if (c == u'[') {
      bool holds, h1, h2;
      // Evaluated with 0 only to learn whether the bracket holds a condition; [Red], for one, does
      // not and is just skipped.
      if (EvalCondition(static_cast<int32_t>(i) + 1, 0, holds, h1, h2))
        Sections[static_cast<size_t>(k)].ConditionPos = static_cast<int32_t>(i) + 1;
      const size_t close = f.find(u']', i);
      i = close == std::u16string_view::npos ? len : close + 1;
      continue;
    }
    if (c == u';') {
      endSection(i);
      s = i + 1;
      // There are four slots, so whatever follows the fourth semicolon is dropped.
      if (SectionCount >= 4) {
        MakeAtSectionLast();
        return;
      }
    }
    ++i;
  }
  endSection(len);
  MakeAtSectionLast();
}

void TFormatSections::MakeAtSectionLast() {
  for (int32_t i = 0; i < SectionCount && i < 3; ++i) {
    const std::u16string& text = Sections[static_cast<size_t>(i)].Text;
    if (!text.empty() && text.find(u'@') != std::u16string::npos) {
      // Copied before the loop clears the slot. For 0;@ the text section goes to slot 3, slots 1
      // and 2 are emptied and closed to numbers, and slot 0 renders negatives too.
      Sections[3] = Sections[static_cast<size_t>(i)];
      UsableForNumbers[3] = true;
      for (int32_t j = i; j <= 2; ++j) {
        UsableForNumbers[static_cast<size_t>(j)] = false;
        Sections[static_cast<size_t>(j)] = TFormatSection();
      }
      SectionCount = 4;
      return;
    }
    UsableForNumbers[static_cast<size_t>(i)] = true;
  }
}

int32_t TFormatSections::GetTargetedSection(double v, bool& hideMinus) const {
  const int32_t count = std::min<int32_t>(SectionCount, 4);
  bool anyCondition = false;
  for (int32_t i = 0; i < count; ++i) anyCondition |= Sections[static_cast<size_t>(i)].ConditionPos > 0;
  if (!anyCondition) {
    // The choice below when no section has a condition.
    const int32_t n = SectionCount;
    hideMinus = false;
    if (v > 0 || n <= 1 || (v == 0 && n <= 2)) return 0;
    if ((v < 0 || n <= 2) && UsableForNumbers[1]) {
      hideMinus = true;
      return 1;
    }
    return UsableForNumbers[2] ? 2 : 0;
  }
  std::array<TResultCondition, 4> results{};
  for (int32_t i = 0; i < SectionCount && i < 4; ++i) {
    const int32_t cp = Sections[static_cast<size_t>(i)].ConditionPos;
    bool holds, inSection, inComplement;
    // The first condition that holds wins; one that fails is remembered, so its slot is passed
    // over below.
    if (cp > 0 && EvalCondition(cp, v, holds, inSection, inComplement)) {
      results[static_cast<size_t>(i)] = TResultCondition::Create(inSection, inComplement, !holds);
      if (holds) {
        hideMinus = inSection;
        return i;
      }
    }
  }
  const int32_t n = SectionCount;
  int32_t section;
  if (results[0].IsNull() && (v > 0 || n <= 1 || (v == 0 && n <= 2))) {
    section = 0;
    hideMinus = false;
  } else if (results[1].IsNull() && (v < 0 || n <= 2) && UsableForNumbers[1]) {
    section = 1;
    // In [>100]0;0 the second section gets everything up to 100, of either sign, so the condition
    // decides: -5 keeps its minus.
    hideMinus = (n == 2 && results[0].HasValue()) ? results[0].HideSignInComplement : true;
  } else {
    section = results[2].IsNull() ? 2 : 3;
    if (!UsableForNumbers[static_cast<size_t>(section)]) section = 0;
    hideMinus = false;
  }
  // A failed condition can leave no section: [>100]0 with 5 ends at slot 0, whose condition
  // failed, and gives -1.
  if (results[static_cast<size_t>(section)].HasValue()) return -1;
  return section;
}

const std::u16string& TFormatSections::GetSection(double v, bool& found, bool& hideMinus, bool& useGeneral,
                                                  int32_t* sectionIndex) const {
  found = false;
  hideMinus = false;
  useGeneral = false;
  const int32_t i = GetTargetedSection(v, hideMinus);
  if (sectionIndex) *sectionIndex = i;
  if (i < 0 || i >= SectionCount) return EmptyText;
  found = true;
  // With the format @ alone, slot 0 is chosen but closed to numbers, so the caller gets an empty
  // text and useGeneral set.
  useGeneral = !UsableForNumbers[static_cast<size_t>(i)];
  return Sections[static_cast<size_t>(i)].Text;
}

bool TFormatSections::ConvertRichToString() const { return SectionCount >= 4 && Sections[3].Text != u"@"; }

} // namespace sarvex
