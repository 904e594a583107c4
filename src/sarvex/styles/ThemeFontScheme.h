#pragma once
// The font scheme of a theme: the major (headings) and the minor (body) theme font.
#include <array>
#include <memory>
#include <string>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/styles/ThemeFont.h"

namespace sarvex {

struct TFontScriptDef {
  std::u16string Script;
  std::u16string Typeface;

  static TFontScriptDef Create(std::u16string script, std::u16string typeface) {
    return {std::move(script), std::move(typeface)};
  }
};

class TThemeFontScheme;
using IThemeFontScheme = TThemeFontScheme;
using IThemeFontSchemePtr = std::shared_ptr<IThemeFontScheme>;

class TThemeFontScheme : public TRefCountObject {
public:
  // "Office" with the two default fonts.
  TThemeFontScheme();
  // Copies of the given fonts; a null font gives the default font of its kind.
  TThemeFontScheme(std::u16string name, const TThemeFont* majorFont, const TThemeFont* minorFont);

  IThemeFontSchemePtr Clone() const;
  const std::u16string& Get_Name() const { return FName; }
  void Set_Name(std::u16string name) { FName = std::move(name); }
  // The owned fonts themselves; callers change them in place.
  TThemeFont* Get_MajorFont() const { return FMajorFont.get(); }
  TThemeFont* Get_MinorFont() const { return FMinorFont.get(); }
  // Takes the font over; null installs the default font of that kind.
  void Set_MajorFont(std::unique_ptr<TThemeFont> font);
  void Set_MinorFont(std::unique_ptr<TThemeFont> font);
  bool Get_IsStandard() const;

  static std::unique_ptr<TThemeFont> CreateDefaultMajorFont();
  static std::unique_ptr<TThemeFont> CreateDefaultMinorFont();
  // The per-script typefaces of the default fonts, in table order.
  static std::array<TFontScriptDef, 30> CreateMajorScripts();
  static std::array<TFontScriptDef, 30> CreateMinorScripts();
  // Script to typeface of the default fonts, built once.
  static const StringStringHashtable& MajorDef();
  static const StringStringHashtable& MinorDef();

private:
  bool IsStandardFont(const TThemeFont& font, std::u16string_view latin) const;
  static bool IsScriptStandard(const TThemeFont& font, const StringStringHashtable& def);

  std::unique_ptr<TThemeFont> FMajorFont;
  std::unique_ptr<TThemeFont> FMinorFont;
  std::u16string FName;
};

IThemeFontSchemePtr TThemeFontScheme_Create();

} // namespace sarvex
