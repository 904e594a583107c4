/*
 * Implements equality, hashing, copying and the standard values of the format records. Equality
 * skips attributes that have no visible effect, such as the colour of a side without a line, and
 * each hash skips the same ones, so the records can serve as keys in hash tables. Copies are plain
 * member copies except for the gradient of a fill, which is held by shared pointer and needs Clone
 * to become independent.
 */
#include "sarvex/core/VevFormat.h"

#include "sarvex/core/Hashing.h"

namespace sarvex {

// ---- Borders ----

bool TVevOneBorder::Equals(const TVevOneBorder& other) const {
  if (Style == TVevBorderStyle::None) return other.Style == TVevBorderStyle::None;
  return Style == other.Style && TExcelColor::EqualsAutomaticIsSame(Color, other.Color);
}

int32_t TVevOneBorder::GetHashCode() const {
  // One fixed hash for all sides without a line, because Equals ignores their colours.
  if (Style == TVevBorderStyle::None) return HashCoder::GetHash({0});
  return HashCoder::GetHash({static_cast<int32_t>(Style), Color.GetHashCodeAutomaticIsSame()});
}

TVevBorders TVevBorders::Create() {
  TVevBorders b;
  // Just this method turns the flag on; SetAllBorders on a null set fills the sides but leaves it
  // null.
  b.FHasValue = true;
  for (TVevOneBorder* side : {&b.Left, &b.Right, &b.Top, &b.Bottom})
    *side = TVevOneBorder::Create(TVevBorderStyle::None, TExcelColor::Get_Automatic());
  return b;
}

void TVevBorders::SetAllBorders(TVevBorderStyle style, const TExcelColor& color) {
  for (TVevOneBorder* side : {&Left, &Right, &Top, &Bottom}) *side = TVevOneBorder::Create(style, color);
}

bool TVevBorders::Equals(const TVevBorders& other) const {
  // FHasValue takes no part, so a null set equals one from Create: both have no lines and no
  // diagonal.
  return Left == other.Left && Right == other.Right && Top == other.Top && Bottom == other.Bottom &&
         Diagonal == other.Diagonal && DiagonalStyle == other.DiagonalStyle;
}

int32_t TVevBorders::GetHashCode() const {
  return HashCoder::GetHashObj({Left.GetHashCode(), Right.GetHashCode(), Top.GetHashCode(), Bottom.GetHashCode(),
                                Diagonal.GetHashCode(), static_cast<int32_t>(DiagonalStyle)});
}

// ---- Fills ----

TVevFillPattern TVevFillPattern::Create() {
  TVevFillPattern f;
  f.Pattern = TVevPatternStyle::None;
  f.FgColor = TExcelColor::Automatic();
  f.BgColor = TExcelColor::Automatic();
  return f;
}

const IExcelGradient* TVevFillPattern::Get_Gradient() const {
  // Pattern can be assigned directly while a gradient is still held, so the kind decides whether
  // it counts.
  return Pattern == TVevPatternStyle::Gradient ? FGradient.get() : nullptr;
}

std::shared_ptr<const IExcelGradient> TVevFillPattern::Get_GradientRef() const {
  return Pattern == TVevPatternStyle::Gradient ? FGradient : nullptr;
}

void TVevFillPattern::Set_Gradient(const IExcelGradient* gradient) {
  if (!gradient) {
    FGradient.reset();
    return;
  }
  FGradient = gradient->Clone();
  Pattern = TVevPatternStyle::Gradient;
}

TVevFillPattern TVevFillPattern::Clone() const {
  TVevFillPattern f = *this;
  // Also drops a gradient left over from an earlier gradient pattern.
  f.FGradient = Pattern == TVevPatternStyle::Gradient && FGradient ? FGradient->Clone() : nullptr;
  return f;
}

bool TVevFillPattern::Equals(const TVevFillPattern& other) const {
  if (Pattern == TVevPatternStyle::None) return other.Pattern == TVevPatternStyle::None;
  if (Pattern != other.Pattern) return false;
  if (Pattern == TVevPatternStyle::Gradient) return GradientEquals(FGradient.get(), other.FGradient.get());
  if (!(FgColor == other.FgColor)) return false;
  // A solid fill shows its foreground only, so the background is left out here and in GetHashCode.
  if (Pattern == TVevPatternStyle::Solid) return true;
  return BgColor == other.BgColor;
}

int32_t TVevFillPattern::GetHashCode() const {
  if (Pattern == TVevPatternStyle::None) return HashCoder::GetHash({1});
  // The inner hash follows equality: a gradient fill by its gradient alone, a solid fill by its
  // foreground, any other pattern by both colours.
  int32_t inner;
  if (Pattern == TVevPatternStyle::Gradient)
    inner = FGradient ? FGradient->GetHashCode() : 0;
  else if (Pattern == TVevPatternStyle::Solid)
    inner = HashCoder::GetHash({FgColor.GetHashCode()});
  else
    inner = HashCoder::GetHash({FgColor.GetHashCode(), BgColor.GetHashCode()});
  return HashCoder::GetHash({static_cast<int32_t>(Pattern), inner});
}

// ---- Linked style ----

void TLinkedStyle::Assign(const TLinkedStyle& source) {
  // The whole record is copied and AutoLinks put back, so a new group flag is carried along by
  // itself; SameData and GetHashCode need it added by hand.
  const bool autoLinks = AutoLinks;
  *this = source;
  AutoLinks = autoLinks;
}

bool TLinkedStyle::SameData(const TLinkedStyle& o) const {
  return NumberFormatFromStyle == o.NumberFormatFromStyle && FontFromStyle == o.FontFromStyle &&
         AlignmentFromStyle == o.AlignmentFromStyle && BorderFromStyle == o.BorderFromStyle &&
         FillFromStyle == o.FillFromStyle && ProtectionFromStyle == o.ProtectionFromStyle;
}

bool TLinkedStyle::Equals(const TLinkedStyle& other) const { return AutoLinks == other.AutoLinks && SameData(other); }

int32_t TLinkedStyle::GetHashCode() const {
  return HashCoder::GetHashObj({AutoLinks, NumberFormatFromStyle, FontFromStyle, AlignmentFromStyle, BorderFromStyle,
                                FillFromStyle, ProtectionFromStyle});
}

// ---- Format ----

TVevFormat TVevFormat::CreateStandard2007() {
  TVevFormat f;
  // Size20 counts twentieths of a point, so 220 is 11 pt.
  f.Font = TVevFont::Create(u"Calibri", 220, TExcelColor::FromTheme(TThemeColor::dk1), TVevFontStyles::None,
                            TVevUnderline::None, 2, 0, TFontScheme::Minor);
  f.FillPattern.Pattern = TVevPatternStyle::None;
  // The default member is the null set; Create makes it a present set without lines.
  f.Borders = TVevBorders::Create();
  f.VAlignment = TVVevAlignment::Bottom;
  f.Locked = true;
  return f;
}

TVevFormat TVevFormat::Null() {
  TVevFormat f;
  f.FHasValue = false;
  return f;
}

TVevFormat TVevFormat::Clone() const {
  TVevFormat f = *this;
  // The member copy above still shares the gradient pointer; this replaces it with a duplicate.
  f.FillPattern = FillPattern.Clone();
  return f;
}

// Rewrites the colours of this format in place, so call it on a Clone when the original must keep
// its own.
void TVevFormat::FixColors(TExcelFile* source, TExcelFile* destination) {
  for (TExcelColor* c : {&Font.Color, &FillPattern.FgColor, &FillPattern.BgColor, &Borders.Left.Color,
                         &Borders.Top.Color, &Borders.Right.Color, &Borders.Bottom.Color, &Borders.Diagonal.Color})
    *c = c->Copy(source, destination);
}

} // namespace sarvex
