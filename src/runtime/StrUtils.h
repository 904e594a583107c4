#pragma once
// Small text helpers on UTF-16 strings, with the semantics of the classic runtime functions:
// Trim drops characters up to U+0020, UpperCase/LowerCase touch ASCII letters only, the
// Ansi* variants map every letter through ICU.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvaine::runtime {

std::u16string Trim(std::u16string_view s);
std::u16string TrimLeft(std::u16string_view s);
std::u16string TrimRight(std::u16string_view s);

std::u16string UpperCase(std::u16string_view s);     // ASCII letters only
std::u16string LowerCase(std::u16string_view s);     // ASCII letters only
std::u16string AnsiUpperCase(std::u16string_view s); // full Unicode case mapping
std::u16string AnsiLowerCase(std::u16string_view s);

bool SameText(std::u16string_view a, std::u16string_view b); // ASCII case-insensitive equality
bool StartsText(std::u16string_view prefix, std::u16string_view s);
bool EndsText(std::u16string_view suffix, std::u16string_view s);
bool ContainsText(std::u16string_view s, std::u16string_view sub);

// Replaces every occurrence (or the first only); ignoreCase compares ASCII letters without case.
std::u16string StringReplace(std::u16string_view s, std::u16string_view from, std::u16string_view to,
                             bool all = true, bool ignoreCase = false);

std::u16string IntToStr(int64_t value);
// Decimal integers with an optional sign and surrounding blanks; false on anything else or overflow.
bool TryStrToInt(std::u16string_view s, int32_t& value);
bool TryStrToInt64(std::u16string_view s, int64_t& value);
int32_t StrToIntDef(std::u16string_view s, int32_t def);

// Splits at every delimiter; an empty input gives one empty item.
std::vector<std::u16string> SplitString(std::u16string_view s, char16_t delimiter);

// ASCII-only convenience for literals and tests: u"" from "" without a conversion table.
std::u16string FromAscii(std::string_view s);

} // namespace morvaine::runtime
