/*
 * Creates, clones and compares font references by value: the scheme and the colour alone decide
 * equality and feed the hash, so a field added to the class has to go into Clone, Equals and
 * GetHashCode together.
 */
#include "sarvex/drawing/ShapeFont.h"

#include "sarvex/core/Hashing.h"

namespace sarvex {

IShapeFontPtr TShapeFont_Create(TFontScheme scheme, const TDrawingColor& color) {
  return std::make_shared<TShapeFont>(scheme, color);
}

IShapeFontPtr TShapeFont::Clone() const { return TShapeFont_Create(FThemeScheme, FThemeColor); }

bool TShapeFont::Equals(const TSarvexObject* other) const {
  const auto* font = dynamic_cast<const TShapeFont*>(other);
  return font && font->FThemeScheme == FThemeScheme && font->FThemeColor == FThemeColor;
}

int32_t TShapeFont::GetHashCode() const {
  return HashCoder::GetHashObj({static_cast<int32_t>(FThemeScheme), FThemeColor.GetHashCode()});
}

} // namespace sarvex
