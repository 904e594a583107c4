/*
 * Fills a colour scheme from the built-in table and guards access to its slots by theme colour
 * number. The constructor and Reset load the same standard colours, and Get_IsStandard compares
 * against them again. Get_Item and Set_Item check the slot first, while Get_Colors and Set_Colors
 * reach the array directly and can change its size.
 */
#include "sarvex/styles/ThemeColorScheme.h"

#include "sarvex/core/VevMessages.h"
#include "sarvex/styles/DefaultTheme.h"

namespace sarvex {

TThemeColorScheme::TThemeColorScheme() { Reset(); }

TDrawingColor TThemeColorScheme::StandardColors(TThemeColor theme) {
  const auto slot = static_cast<int32_t>(theme);
  if (slot < 0 || slot >= static_cast<int32_t>(DefaultTheme.Colors.size())) return TDrawingColor::Transparent();
  const TDefaultThemeColor& c = DefaultTheme.Colors[static_cast<size_t>(slot)];
  // A system colour takes precedence, and the entry's Rgb value is then ignored.
  if (c.System != TSystemColor::None) return TDrawingColor::FromSystem(c.System);
  // The table's RGB value gets a full alpha byte, so 0x123456 would become the opaque 0xFF123456.
  return TDrawingColor::FromColor(TUIColor::FromArgb(0xFF000000u | c.Rgb));
}

void TThemeColorScheme::FillStandardColors(std::vector<TDrawingColor>& colors) {
  colors.resize(12);
  for (int32_t i = 0; i < 12; ++i) colors[static_cast<size_t>(i)] = StandardColors(static_cast<TThemeColor>(i));
}

void TThemeColorScheme::Reset() {
  FName = DefaultTheme.SchemeName;
  FillStandardColors(FColors);
}

IThemeColorSchemePtr TThemeColorScheme::Clone() const {
  auto copy = TThemeColorScheme_Create();
  copy->Set_Name(FName);
  // Set_Colors takes its argument by value, so the copy gets its own array in place of the
  // standard one it was created with.
  copy->Set_Colors(FColors);
  return copy;
}

bool TThemeColorScheme::Get_IsStandard() const {
  // The size test must precede the loop, which reads twelve elements.
  if (FName != DefaultTheme.SchemeName || FColors.size() != 12) return false;
  for (int32_t i = 0; i < 12; ++i)
    if (!FColors[static_cast<size_t>(i)].Equals(StandardColors(static_cast<TThemeColor>(i)))) return false;
  return true;
}

void TThemeColorScheme::CheckSlot(TThemeColor theme) const {
  const auto slot = static_cast<int32_t>(theme);
  // Beyond the enum range, the actual array length is tested too, since it may hold fewer than
  // twelve colours.
  if (slot < 0 || slot > static_cast<int32_t>(TThemeColor::folHlink) || slot >= static_cast<int32_t>(FColors.size()))
    TVevMessages::ThrowException(VevErr::ColorNotEnumMember, {u"Theme"});
}

TDrawingColor TThemeColorScheme::Get_Item(TThemeColor theme) const {
  CheckSlot(theme);
  return FColors[static_cast<size_t>(theme)];
}

void TThemeColorScheme::Set_Item(TThemeColor theme, const TDrawingColor& color) {
  CheckSlot(theme);
  // Theme colours are looked up in this scheme, so a slot holding one would refer back to the
  // scheme.
  if (color.ColorType() == TDrawingColorType::Theme) TVevMessages::ThrowException(VevErr::ThemedColorInTheme);
  FColors[static_cast<size_t>(theme)] = color;
}

IThemeColorSchemePtr TThemeColorScheme_Create() { return std::make_shared<TThemeColorScheme>(); }

} // namespace sarvex
