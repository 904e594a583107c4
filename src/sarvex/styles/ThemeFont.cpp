/*
 * Resolves typeface names that refer to a theme font and keeps the per-script typefaces of such a
 * font. TypefaceName reads the scheme from the prefix, fetches the major or minor font from the
 * workbook and picks the typeface by the suffix. A theme font keeps its scripts twice, in a
 * dictionary for lookup and in a list for order, and AddFont changes both together.
 */
#include "sarvex/styles/ThemeFont.h"

#include <algorithm>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/Hashing.h"
#include "sarvex/core/VevMath.h"
#include "sarvex/core/VevStringComparer.h"

namespace sarvex {

namespace {

// String comparison may return any positive or negative number; this reduces it to -1, 0 or 1.
int32_t Sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

} // namespace

StringStringHashtable::StringStringHashtable() : TFDictionary<std::u16string, std::u16string>(TVevStringComparer::Ordinal()) {}

TFontScheme TThemeTextFont::Get_Scheme() const {
  if (Typeface.starts_with(u"+mj-")) return TFontScheme::Major;
  if (Typeface.starts_with(u"+mn-")) return TFontScheme::Minor;
  return TFontScheme::None;
}

Nullable<TThemeTextFont> TThemeTextFont::GetThemeFontFromTypeFace(const TThemeFont* themeFont) const {
  // substr(4) throws on a shorter string. A name of exactly four characters gives an empty slot
  // and so falls through to null.
  if (Typeface.size() < 4 || !themeFont) return {};
  // Skips the prefix without checking it: "+mn-lt" and "+mj-lt" both leave "lt", and the caller
  // must have chosen the matching font.
  const std::u16string_view slot = std::u16string_view(Typeface).substr(4);
  if (slot == u"lt") return themeFont->Latin;
  if (slot == u"ea") return themeFont->EastAsian;
  if (slot == u"cs") return themeFont->ComplexScript;
  return {};
}

std::u16string TThemeTextFont::TypefaceName(TExcelFile* workbook) const {
  const TFontScheme scheme = Get_Scheme();
  if (Typeface.empty() || !workbook || scheme == TFontScheme::None) return Typeface;
  const auto* themeFont = dynamic_cast<const TThemeFont*>(workbook->GetThemeFont(scheme));
  const Nullable<TThemeTextFont> resolved = GetThemeFontFromTypeFace(themeFont);
  // An unresolved reference is returned as written, for example when the cast above gave null or
  // the suffix is unknown.
  return resolved.GetHasValue() ? resolved.GetValue().Typeface : Typeface;
}

bool TThemeTextFont::IsStandard(std::u16string_view typeface) const {
  return Typeface == typeface && static_cast<int32_t>(PitchFamily) == 0 && static_cast<int32_t>(CharSet) == 1 &&
         Panose.empty();
}

int32_t TThemeTextFont::CompareTo(const TThemeTextFont& other) const {
  // The first field that differs decides the order. Equality is built on this method, so a new
  // field must be added here and to GetHashCode.
  if (int32_t c = Sign(Typeface.compare(other.Typeface))) return c;
  if (int32_t c = Sign(Panose.compare(other.Panose))) return c;
  if (int32_t c = CompareToValues(static_cast<int32_t>(PitchFamily), static_cast<int32_t>(other.PitchFamily))) return c;
  return CompareToValues(static_cast<int32_t>(CharSet), static_cast<int32_t>(other.CharSet));
}

int32_t TThemeTextFont::GetHashCode() const {
  return HashCoder::GetHashObj(
      {Typeface, Panose, static_cast<int32_t>(PitchFamily), static_cast<int32_t>(CharSet)});
}

void TThemeFont::AddFont(const std::u16string& script, const std::u16string& typeface) {
  if (typeface.empty()) {
    if (!FFonts.ContainsKey(script)) return;
    FFonts.Remove(script);
    std::erase(FFontScripts, script);
    return;
  }
  // Must run before SetItem: afterwards the dictionary would already contain the script and the
  // list would never receive it.
  if (!FFonts.ContainsKey(script)) FFontScripts.push_back(script);
  FFonts.SetItem(script, typeface);
}

std::u16string TThemeFont::GetFont(const std::u16string& script) const {
  std::u16string typeface;
  return FFonts.TryGetValue(script, typeface) ? typeface : std::u16string();
}

std::unique_ptr<TThemeFont> TThemeFont::Clone() const {
  auto copy = std::make_unique<TThemeFont>(Latin, EastAsian, ComplexScript);
  // Adding in list order gives the copy the same script order.
  for (const auto& script : FFontScripts) copy->AddFont(script, GetFont(script));
  return copy;
}

bool TThemeFont::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TThemeFont*>(other);
  if (!o || !(Latin == o->Latin) || !(EastAsian == o->EastAsian) || !(ComplexScript == o->ComplexScript)) return false;
  // With equal counts, finding each script of this font in the other one proves that the two sets
  // are the same.
  if (FFonts.Count() != o->FFonts.Count()) return false;
  for (const auto& script : FFontScripts) {
    std::u16string typeface;
    if (!o->FFonts.TryGetValue(script, typeface) || typeface != GetFont(script)) return false;
  }
  return true;
}

// Fonts that differ only in their scripts share a hash value; Equals tells them apart.
int32_t TThemeFont::GetHashCode() const {
  return HashCoder::GetHashObj({Latin.GetHashCode(), EastAsian.GetHashCode(), ComplexScript.GetHashCode()});
}

} // namespace sarvex
