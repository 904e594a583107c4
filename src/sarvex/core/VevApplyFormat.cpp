/*
 * Copies the parts of fonts, borders, fills and whole formats that a mask selects, and reports
 * whether the destination changed. Simple fields go through Take, so a selected field that already
 * matches does not count as a change. The format-level Apply runs the font, border and fill
 * versions on its nested members and merges their results with those of its own fields. Emptiness,
 * equality and hashing look at the selectors and not at the presence flag.
 */
#include "sarvex/core/VevApplyFormat.h"

#include "sarvex/core/Hashing.h"

namespace sarvex {

namespace {

// Copies a selected field that differs; true when it changed.
template <class T>
bool Take(bool selected, T& dest, const T& source) {
  // Equality is that of the field's type, so a difference its operator== ignores is neither copied
  // nor reported.
  if (!selected || dest == source) return false;
  dest = source;
  return true;
}

bool Any(TVevFontStyles set, TVevFontStyles flags) { return (set & flags) != TVevFontStyles::None; }

} // namespace

// ---- Font mask ----

TVevApplyFont TVevApplyFont::Null() {
  // Only presence differs from Create(), so the two compare equal, and applying either changes
  // nothing.
  TVevApplyFont m;
  m.HasFontValue = false;
  return m;
}

bool TVevApplyFont::Get_IsEmpty() const {
  return !ApplyName && !ApplySize && !ApplyColor && StyleMask == TVevFontStyles::None && !ApplyUnderline &&
         !ApplyFamily && !ApplyCharSet && !ApplyScheme;
}

// True when either flag is selected; both are not required.
bool TVevApplyFont::HasStyleBoldAndItalic() const { return Any(StyleMask, TVevFontStyles::Bold | TVevFontStyles::Italic); }
bool TVevApplyFont::HasStyleStrikeout() const { return Any(StyleMask, TVevFontStyles::StrikeOut); }
bool TVevApplyFont::HasStyleSubSuperscript() const {
  return Any(StyleMask, TVevFontStyles::Subscript | TVevFontStyles::Superscript);
}

bool TVevApplyFont::Equals(const TVevApplyFont& o) const {
  return ApplyName == o.ApplyName && ApplySize == o.ApplySize && ApplyColor == o.ApplyColor &&
         StyleMask == o.StyleMask && ApplyUnderline == o.ApplyUnderline && ApplyFamily == o.ApplyFamily &&
         ApplyCharSet == o.ApplyCharSet && ApplyScheme == o.ApplyScheme;
}

// Hashes the same selectors that Equals compares. A new selector belongs in both, and in
// Get_IsEmpty, or equal masks could hash differently.
int32_t TVevApplyFont::GetHashCode() const {
  return HashCoder::GetHashObj({ApplyName, ApplySize, ApplyColor, static_cast<int32_t>(StyleMask), ApplyUnderline,
                                ApplyFamily, ApplyCharSet, ApplyScheme});
}

bool TVevApplyFont::Apply(const TVevApplyFont& mask, TVevFont& dest, const TVevFont& source) {
  bool changed = Take(mask.ApplyName, dest.Name, source.Name);
  // The |= form runs every Take; a short-circuiting || would skip the remaining copies after the
  // first change.
  changed |= Take(mask.ApplySize, dest.Size20, source.Size20);
  changed |= Take(mask.ApplyColor, dest.Color, source.Color);
  if (dest.Style != source.Style) {
    // Covers bits 0 to 8, so a style flag above bit 8 would be ignored until this bound grows.
    for (int bit = 0; bit < 9; ++bit) {
      const auto flag = static_cast<TVevFontStyles>(1 << bit);
      // With only Bold selected, a destination of Italic and a source of Bold and StrikeOut give
      // Italic and Bold: unselected flags keep their destination state.
      if (!Any(mask.StyleMask, flag) || Any(dest.Style, flag) == Any(source.Style, flag)) continue;
      // A selected flag that the source lacks is cleared, so applying a mask can also remove a
      // style.
      dest.Style = Any(source.Style, flag) ? dest.Style | flag : dest.Style & ~flag;
      changed = true;
    }
  }
  changed |= Take(mask.ApplyUnderline, dest.Underline, source.Underline);
  changed |= Take(mask.ApplyFamily, dest.Family, source.Family);
  changed |= Take(mask.ApplyCharSet, dest.CharSet, source.CharSet);
  changed |= Take(mask.ApplyScheme, dest.Scheme, source.Scheme);
  return changed;
}

// ---- Border mask ----

TVevApplyBorders TVevApplyBorders::Create(bool all) {
  TVevApplyBorders m;
  m.SetAllMembers(all);
  return m;
}

// Presence is information for callers only: Apply does not test it, so a null mask whose selectors
// are set later still copies those parts.
TVevApplyBorders TVevApplyBorders::Null() {
  TVevApplyBorders m;
  m.HasBorderValue = false;
  return m;
}

void TVevApplyBorders::SetAllMembers(bool value) {
  ApplyLeft = ApplyRight = ApplyTop = ApplyBottom = ApplyDiagonal = ApplyDiagonalStyle = value;
}

bool TVevApplyBorders::Get_IsEmpty() const {
  return !ApplyLeft && !ApplyRight && !ApplyTop && !ApplyBottom && !ApplyDiagonal && !ApplyDiagonalStyle;
}

// Presence is left out, as in the font mask, so Null() equals Create().
bool TVevApplyBorders::Equals(const TVevApplyBorders& o) const {
  return ApplyLeft == o.ApplyLeft && ApplyRight == o.ApplyRight && ApplyTop == o.ApplyTop &&
         ApplyBottom == o.ApplyBottom && ApplyDiagonal == o.ApplyDiagonal && ApplyDiagonalStyle == o.ApplyDiagonalStyle;
}

int32_t TVevApplyBorders::GetHashCode() const {
  return HashCoder::GetHashObj(
      {ApplyLeft, ApplyRight, ApplyTop, ApplyBottom, ApplyDiagonal, static_cast<int32_t>(ApplyDiagonalStyle)});
}

bool TVevApplyBorders::Apply(const TVevApplyBorders& mask, TVevBorders& dest, const TVevBorders& source) {
  // Sides compare with the side equality: a side without a line equals any other such side.
  bool changed = Take(mask.ApplyLeft, dest.Left, source.Left);
  changed |= Take(mask.ApplyRight, dest.Right, source.Right);
  changed |= Take(mask.ApplyTop, dest.Top, source.Top);
  changed |= Take(mask.ApplyBottom, dest.Bottom, source.Bottom);
  // The diagonal line and its style have separate selectors; choosing one leaves the other as it
  // was in the destination.
  changed |= Take(mask.ApplyDiagonal, dest.Diagonal, source.Diagonal);
  changed |= Take(mask.ApplyDiagonalStyle, dest.DiagonalStyle, source.DiagonalStyle);
  return changed;
}

// ---- Fill mask ----

bool TVevApplyFillPattern::Apply(const TVevApplyFillPattern& mask, TVevFillPattern& dest,
                                 const TVevFillPattern& source) {
  bool changed = Take(mask.ApplyPattern, dest.Pattern, source.Pattern);
  changed |= Take(mask.ApplyFgColor, dest.FgColor, source.FgColor);
  changed |= Take(mask.ApplyBgColor, dest.BgColor, source.BgColor);
  // The gradient is written through a setter and compared with GradientEquals, so Take, which
  // assigns through a reference, does not fit.
  if (mask.ApplyGradient && !GradientEquals(dest.Get_Gradient(), source.Get_Gradient())) {
    dest.Set_Gradient(source.Get_Gradient());
    changed = true;
  }
  return changed;
}

// ---- Format mask ----

bool TVevApplyFormat::IsEmptyWithBorders(bool includeBorders) const {
  // With includeBorders false, a mask that selects nothing at all also passes, so
  // Get_HasOnlyBorders does not prove that a border is selected. A new selector must be added to
  // this test, or a mask holding only that selector would look empty.
  return Font.Get_IsEmpty() && !ApplyFormat && FillPattern.Get_IsEmpty() && (!includeBorders || Borders.Get_IsEmpty()) &&
         !ApplyHAlignment && !ApplyVAlignment && !ApplyLocked && !ApplyHidden && !ApplyParentStyle && !ApplyWrapText &&
         !ApplyShrinkToFit && !ApplyRotation && !ApplyIndent && !ApplyReadingOrder && !ApplyQuotePrefix;
}

bool TVevApplyFormat::Apply(const TVevApplyFormat& mask, TVevFormat& dest, const TVevFormat& source) {
  bool changed = TVevApplyFont::Apply(mask.Font, dest.Font, source.Font);
  changed |= TVevApplyBorders::Apply(mask.Borders, dest.Borders, source.Borders);
  // ApplyFormat selects just the Format member, not the format as a whole.
  changed |= Take(mask.ApplyFormat, dest.Format, source.Format);
  changed |= TVevApplyFillPattern::Apply(mask.FillPattern, dest.FillPattern, source.FillPattern);
  changed |= Take(mask.ApplyHAlignment, dest.HAlignment, source.HAlignment);
  changed |= Take(mask.ApplyVAlignment, dest.VAlignment, source.VAlignment);
  changed |= Take(mask.ApplyLocked, dest.Locked, source.Locked);
  changed |= Take(mask.ApplyHidden, dest.Hidden, source.Hidden);
  // Parent and linked flags travel together: a difference in either one copies both. The names are
  // compared through Get_NotNullParentStyle, while the copy takes Parent itself.
  if (mask.ApplyParentStyle && (dest.Get_NotNullParentStyle() != source.Get_NotNullParentStyle() ||
                                !dest.LinkedStyle.SameData(source.LinkedStyle))) {
    dest.Parent = source.Parent;
    dest.LinkedStyle.Assign(source.LinkedStyle);
    changed = true;
  }
  changed |= Take(mask.ApplyWrapText, dest.WrapText, source.WrapText);
  changed |= Take(mask.ApplyShrinkToFit, dest.ShrinkToFit, source.ShrinkToFit);
  changed |= Take(mask.ApplyRotation, dest.Rotation, source.Rotation);
  changed |= Take(mask.ApplyIndent, dest.Indent, source.Indent);
  changed |= Take(mask.ApplyReadingOrder, dest.ReadingOrder, source.ReadingOrder);
  changed |= Take(mask.ApplyQuotePrefix, dest.QuotePrefix, source.QuotePrefix);
  return changed;
}

} // namespace sarvex
