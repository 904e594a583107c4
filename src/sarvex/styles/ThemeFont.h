#pragma once
// Theme fonts: the major and minor font of a theme with their Latin, East Asian, complex-script
// and per-script typefaces, and the typeface value that text runs use, which may refer to a
// theme font ("+mn-lt" is the minor font's Latin typeface).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/core/CoreThemeFont.h"
#include "sarvex/core/Nullable.h"
#include "sarvex/core/VevFont.h"
#include "sarvex/core/uDictionary.h"

namespace sarvex {

class TExcelFile;
class TThemeFont;

// Pitch in bits 0-1, family in bits 4-7; the number is stored as it stands.
enum class TPitchFamily : int32_t {};
// Character-set number as in the XLS FONT record; 1 is the default character set.
enum class TFontCharSet : int32_t {};

// A dictionary from string to string with ordinal (case-sensitive) keys.
class StringStringHashtable : public TFDictionary<std::u16string, std::u16string> {
public:
  StringStringHashtable();
};

struct TThemeTextFont {
  std::u16string Typeface;
  std::u16string Panose;
  TPitchFamily PitchFamily{};
  TFontCharSet CharSet{};

  static TThemeTextFont Create(std::u16string typeface, std::u16string panose, TPitchFamily pitchFamily,
                               TFontCharSet charSet) {
    return {std::move(typeface), std::move(panose), pitchFamily, charSet};
  }
  // Major for "+mj-...", minor for "+mn-...", else none.
  TFontScheme Get_Scheme() const;
  // The typeface that a reference such as "+mn-lt" names in the given theme font; null when
  // there is no font, the typeface is too short or names no slot.
  Nullable<TThemeTextFont> GetThemeFontFromTypeFace(const TThemeFont* themeFont) const;
  // The name to show and measure: a theme reference resolved through the workbook's theme.
  std::u16string TypefaceName(TExcelFile* workbook) const;
  // Exactly this typeface with no other attributes (no panose, pitch-and-family 0, charset 1).
  bool IsStandard(std::u16string_view typeface) const;
  static bool EqualTypeFace(std::u16string_view a, std::u16string_view b) { return a == b; }

  int32_t CompareTo(const TThemeTextFont& other) const;
  friend bool operator==(const TThemeTextFont& a, const TThemeTextFont& b) { return a.CompareTo(b) == 0; }
  int32_t GetHashCode() const;
};

class TThemeFont : public TCoreThemeFont {
public:
  TThemeFont() = default;
  TThemeFont(const TThemeTextFont& latin, const TThemeTextFont& eastAsian, const TThemeTextFont& complexScript)
      : Latin(latin), EastAsian(eastAsian), ComplexScript(complexScript) {}
  TThemeFont(const TThemeFont&) = delete;
  TThemeFont& operator=(const TThemeFont&) = delete;

  TThemeTextFont Latin;
  TThemeTextFont EastAsian;
  TThemeTextFont ComplexScript;

  // Maps the script to the typeface, keeping a known script's place; an empty typeface removes
  // the script.
  void AddFont(const std::u16string& script, const std::u16string& typeface);
  // The script's typeface, empty when the script is not present.
  std::u16string GetFont(const std::u16string& script) const;
  // The scripts in the order they were first added.
  std::vector<std::u16string> GetFontScripts() const { return FFontScripts; }
  std::unique_ptr<TThemeFont> Clone() const;

  // Same three typefaces and the same scripts with the same typefaces, in any order.
  bool Equals(const TSarvexObject* other) const override;
  // The per-script typefaces take no part.
  int32_t GetHashCode() const override;

private:
  StringStringHashtable FFonts;
  std::vector<std::u16string> FFontScripts;
};

} // namespace sarvex
