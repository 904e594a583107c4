/*
 * Supplies the major and minor font of a theme and decides whether they are still the built-in
 * ones. Both setters replace null with a newly built default, so the two font pointers are always
 * set and can be dereferenced unchecked. The defaults and the lookup tables for the standard test
 * are built from the same script definitions in DefaultTheme.
 */
#include "sarvex/styles/ThemeFontScheme.h"

#include "sarvex/styles/DefaultTheme.h"

namespace sarvex {

namespace {

// Pitch 0, character set 1 and an empty panose are the values that TThemeTextFont::IsStandard
// tests for, so the two must change together.
TThemeTextFont StandardTextFont(std::u16string typeface) {
  return TThemeTextFont::Create(std::move(typeface), u"", TPitchFamily{0}, TFontCharSet{1});
}

std::unique_ptr<TThemeFont> CreateDefaultFont(const char16_t* latin, const std::array<TFontScriptDef, 30>& scripts) {
  auto font = std::make_unique<TThemeFont>(StandardTextFont(latin), StandardTextFont(u""), StandardTextFont(u""));
  // The table's order becomes the font's script order; AddFont skips a definition whose typeface
  // is empty.
  for (const auto& def : scripts) font->AddFont(def.Script, def.Typeface);
  return font;
}

// The caller owns the returned table; MajorDef and MinorDef put it into a unique_ptr at once.
StringStringHashtable* CreateDef(const std::array<TFontScriptDef, 30>& scripts) {
  auto* def = new StringStringHashtable();
  for (const auto& s : scripts) def->Add(s.Script, s.Typeface);
  return def;
}

} // namespace

TThemeFontScheme::TThemeFontScheme() : FName(DefaultTheme.SchemeName) {
  // Null asks the setter for the built-in font.
  Set_MajorFont(nullptr);
  Set_MinorFont(nullptr);
}

// Copies the given fonts, which stay with the caller; a null one becomes the default. Clone relies
// on this and passes its own fonts as plain pointers.
TThemeFontScheme::TThemeFontScheme(std::u16string name, const TThemeFont* majorFont, const TThemeFont* minorFont)
    : FName(std::move(name)) {
  Set_MajorFont(majorFont ? majorFont->Clone() : nullptr);
  Set_MinorFont(minorFont ? minorFont->Clone() : nullptr);
}

IThemeFontSchemePtr TThemeFontScheme::Clone() const {
  return std::make_shared<TThemeFontScheme>(FName, FMajorFont.get(), FMinorFont.get());
}

void TThemeFontScheme::Set_MajorFont(std::unique_ptr<TThemeFont> font) {
  FMajorFont = font ? std::move(font) : CreateDefaultMajorFont();
}

void TThemeFontScheme::Set_MinorFont(std::unique_ptr<TThemeFont> font) {
  FMinorFont = font ? std::move(font) : CreateDefaultMinorFont();
}

// Pairs each script with its major typeface; CreateMinorScripts does the same with the minor one.
// DefaultTheme.Scripts must have at least as many entries as the result, which sets the loop's
// limit.
std::array<TFontScriptDef, 30> TThemeFontScheme::CreateMajorScripts() {
  std::array<TFontScriptDef, 30> result;
  for (size_t i = 0; i < result.size(); ++i)
    result[i] = TFontScriptDef::Create(DefaultTheme.Scripts[i].Script, DefaultTheme.Scripts[i].Major);
  return result;
}

std::array<TFontScriptDef, 30> TThemeFontScheme::CreateMinorScripts() {
  std::array<TFontScriptDef, 30> result;
  for (size_t i = 0; i < result.size(); ++i)
    result[i] = TFontScriptDef::Create(DefaultTheme.Scripts[i].Script, DefaultTheme.Scripts[i].Minor);
  return result;
}

const StringStringHashtable& TThemeFontScheme::MajorDef() {
  // Built on the first call and then shared by all schemes, so it is handed out as const.
  static const std::unique_ptr<StringStringHashtable> def(CreateDef(CreateMajorScripts()));
  return *def;
}

const StringStringHashtable& TThemeFontScheme::MinorDef() {
  static const std::unique_ptr<StringStringHashtable> def(CreateDef(CreateMinorScripts()));
  return *def;
}

std::unique_ptr<TThemeFont> TThemeFontScheme::CreateDefaultMajorFont() {
  return CreateDefaultFont(DefaultTheme.MajorLatin, CreateMajorScripts());
}

std::unique_ptr<TThemeFont> TThemeFontScheme::CreateDefaultMinorFont() {
  return CreateDefaultFont(DefaultTheme.MinorLatin, CreateMinorScripts());
}

// Checks in one direction only: each script in the font must have its standard typeface, but
// scripts may be missing. A font without scripts passes, while an added script or a changed
// typeface fails.
bool TThemeFontScheme::IsScriptStandard(const TThemeFont& font, const StringStringHashtable& def) {
  for (const auto& script : font.GetFontScripts()) {
    std::u16string typeface;
    if (!def.TryGetValue(script, typeface) || typeface != font.GetFont(script)) return false;
  }
  return true;
}

// Whichever font is tested, both fonts' scripts are checked against their own tables.
bool TThemeFontScheme::IsStandardFont(const TThemeFont& font, std::u16string_view latin) const {
  // The East Asian and complex-script typefaces must be empty, as CreateDefaultFont leaves them.
  return font.Latin.IsStandard(latin) && font.EastAsian.IsStandard(u"") && font.ComplexScript.IsStandard(u"") &&
         IsScriptStandard(*FMajorFont, MajorDef()) && IsScriptStandard(*FMinorFont, MinorDef());
}

bool TThemeFontScheme::Get_IsStandard() const {
  return FName == DefaultTheme.SchemeName && IsStandardFont(*FMajorFont, DefaultTheme.MajorLatin) &&
         IsStandardFont(*FMinorFont, DefaultTheme.MinorLatin);
}

IThemeFontSchemePtr TThemeFontScheme_Create() { return std::make_shared<TThemeFontScheme>(); }

} // namespace sarvex
