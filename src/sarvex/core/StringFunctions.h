#pragma once
// Text functions of the library, all with one convention: positions are 0-based UTF-16
// code-unit indexes, a search that finds nothing returns -1, and comparisons take a
// comparison kind (TStringComparison). A bad position raises EArgumentOutOfRangeException
// ("Index out of bounds"); a text longer than 2^31-1 units raises std::length_error.
#include "sarvex/core/SarvexFormatSettings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sarvex {

// Comparison kinds. Kinds 2 and 3 compare with the locale of the settings passed (Current by
// default); callers may pass any integer, values outside 0..5 have their own documented results.
namespace TStringComparison {
inline constexpr int32_t CurrentCulture = 0;
inline constexpr int32_t CurrentCultureIgnoreCase = 1;
inline constexpr int32_t InvariantCulture = 2;
inline constexpr int32_t InvariantCultureIgnoreCase = 3;
inline constexpr int32_t Ordinal = 4;
inline constexpr int32_t OrdinalIgnoreCase = 5;
} // namespace TStringComparison

// ---- Search ----
// Kinds 1 and 5 upper-case ASCII letters of both strings first, kind 3 every letter (a mapping
// that keeps lengths, so positions stay true); other kinds search exactly. An empty value is
// found at 0 (or at start).
int32_t IndexOf0(std::u16string_view text, std::u16string_view value, int32_t kind,
                 const TSarvexFormatSettings& culture = TSarvexFormatSettings::Current());
// First match at or after start; -1 when start is past the end.
int32_t IndexOf0(std::u16string_view text, std::u16string_view value, int32_t start, int32_t kind,
                 const TSarvexFormatSettings& culture = TSarvexFormatSettings::Current());
// As above, but a match must begin before start + count (it may run past the window).
int32_t IndexOf0(std::u16string_view text, std::u16string_view value, int32_t start, int32_t count, int32_t kind,
                 const TSarvexFormatSettings& culture = TSarvexFormatSettings::Current());
int32_t IndexOf0Invariant(std::u16string_view text, std::u16string_view value);
// Last occurrence lying wholly within 0..start (start past the end: the whole text).
int32_t LastIndexOf0(std::u16string_view text, std::u16string_view value, int32_t kind,
                     const TSarvexFormatSettings& culture = TSarvexFormatSettings::Current());
int32_t LastIndexOf0(std::u16string_view text, std::u16string_view value, int32_t start, int32_t kind,
                     const TSarvexFormatSettings& culture = TSarvexFormatSettings::Current());
int32_t IndexOfAny0(std::u16string_view text, std::u16string_view characters);
int32_t IndexOfAny0(std::u16string_view text, std::u16string_view characters, int32_t start);
// Searches backwards from start; -1 (or any start past the end) means from the last character.
int32_t LastIndexOfAny0(std::u16string_view text, std::u16string_view characters, int32_t start);
bool StartsWith(std::u16string_view text, std::u16string_view value);
bool EndsWith(std::u16string_view text, std::u16string_view value);
// Odd kinds ignore case (Unicode case folding), all others compare exactly.
bool StartsWith(std::u16string_view text, std::u16string_view value, int32_t kind);
bool EndsWith(std::u16string_view text, std::u16string_view value, int32_t kind);

// ---- Editing and extraction ----
std::u16string Substring0(std::u16string_view text, int32_t start);
std::u16string Substring0(std::u16string_view text, int32_t start, int32_t length);
std::u16string String_Remove(std::u16string_view text, int32_t start, int32_t count);
std::u16string String_Insert(std::u16string_view text, int32_t start, std::u16string_view value);
// Every occurrence, left to right, without overlap; an empty old value changes nothing.
std::u16string String_Replace(std::u16string_view text, std::u16string_view oldValue, std::u16string_view newValue);
std::u16string PadLeft(std::u16string_view text, int32_t totalWidth, char16_t padChar);
bool String_IsNullOrEmpty(std::u16string_view text);
std::u16string IntToString(int32_t value);
// Splits at every separator character keeping empty parts; an empty text gives one empty part.
std::vector<std::u16string> StrSplit(std::u16string_view text, std::u16string_view separators);
// Without removeEmpty as above, except that an empty text gives no parts. With it: only the
// non-empty parts (separators default to white space); no part at all gives one empty part.
std::vector<std::u16string> StrSplit(std::u16string_view text, std::u16string_view separators, bool removeEmpty);
// A 32-bit key of the low bytes of the first up to 8 characters, for switches over short texts.
uint32_t SwitchString(std::u16string_view text);

// ---- Comparison ----
bool String_Equals(std::u16string_view a, std::u16string_view b, int32_t kind,
                   const TSarvexFormatSettings& culture = TSarvexFormatSettings::Current());
int32_t String_Compare(std::u16string_view a, std::u16string_view b, int32_t kind,
                       const TSarvexFormatSettings& culture = TSarvexFormatSettings::Current());
int32_t String_Compare(std::u16string_view a, int32_t startA, std::u16string_view b, int32_t startB, int32_t length,
                       int32_t kind, const TSarvexFormatSettings& culture = TSarvexFormatSettings::Current());

// ---- Case and characters ----
// With a culture: full case mapping of its locale; with nullptr: ASCII letters only.
std::u16string String_ToLower(std::u16string_view text, const TSarvexFormatSettings* culture);
std::u16string String_ToUpper(std::u16string_view text, const TSarvexFormatSettings* culture);
std::u16string String_ToLowerInvariant(std::u16string_view text);
std::u16string String_ToUpperInvariant(std::u16string_view text);
// Mode 0: ASCII letters only; mode 1: full upper-casing of the culture's locale.
std::u16string ToUpper(std::u16string_view text, int32_t mode,
                       const TSarvexFormatSettings& culture = TSarvexFormatSettings::Current());
char16_t Char_ToLower(char16_t c);
char16_t Char_ToLowerInvariant(char16_t c);
char16_t Char_ToUpper(char16_t c);
char16_t Char_ToUpperInvariant(char16_t c);
bool Char_IsLetter(char16_t c);
bool Char_IsDigit(char16_t c);
bool Char_IsLetterOrDigit(char16_t c);
bool Char_IsWhitespace(char16_t c);
bool Char_IsSurrogatePair0(char16_t high, char16_t low);
// Raise EArgumentOutOfRangeException for a pair that is not a surrogate pair / a value that is no code point.
int32_t Char_ConvertToUtf32(char16_t high, char16_t low);
std::u16string Char_ConvertFromUtf32(int32_t codePoint);

} // namespace sarvex
