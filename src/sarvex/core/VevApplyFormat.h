#pragma once
// Apply masks: which parts of a font, border set, fill or whole format are meant. Applying a
// mask copies exactly the selected parts from a source into a destination and tells whether
// anything changed.
#include <cstdint>

#include "sarvex/core/VevFont.h"
#include "sarvex/core/VevFormat.h"

namespace sarvex {

struct TVevApplyFont {
  // False only in the null mask.
  bool HasFontValue = true;
  bool ApplyName = false;
  bool ApplySize = false;
  bool ApplyColor = false;
  // Flag n selects flag n of the font's style.
  TVevFontStyles StyleMask = TVevFontStyles::None;
  bool ApplyUnderline = false;
  bool ApplyFamily = false;
  bool ApplyCharSet = false;
  bool ApplyScheme = false;

  // Present, nothing selected.
  static TVevApplyFont Create() { return {}; }
  static TVevApplyFont Null();
  bool HasValue() const { return HasFontValue; }
  bool IsNull() const { return !HasFontValue; }
  // Nothing selected; presence is not looked at.
  bool Get_IsEmpty() const;
  // Every style flag selected.
  bool GetFullStyle() const { return StyleMask == TVevFontStyles::All; }
  bool HasStyleBoldAndItalic() const;
  bool HasStyleStrikeout() const;
  bool HasStyleSubSuperscript() const;
  TVevApplyFont Clone() const { return *this; }
  // Presence takes no part.
  bool Equals(const TVevApplyFont& other) const;
  int32_t GetHashCode() const;
  friend bool operator==(const TVevApplyFont& a, const TVevApplyFont& b) { return a.Equals(b); }

  static bool Apply(const TVevApplyFont& mask, TVevFont& dest, const TVevFont& source);
};

struct TVevApplyBorders {
  bool HasBorderValue = true;
  bool ApplyLeft = false;
  bool ApplyRight = false;
  bool ApplyTop = false;
  bool ApplyBottom = false;
  bool ApplyDiagonal = false;
  bool ApplyDiagonalStyle = false;

  static TVevApplyBorders Create() { return {}; }
  static TVevApplyBorders Create(bool all);
  static TVevApplyBorders Null();
  // Sets the six selectors; presence stays.
  void SetAllMembers(bool value);
  bool HasValue() const { return HasBorderValue; }
  bool IsNull() const { return !HasBorderValue; }
  bool Get_IsEmpty() const;
  TVevApplyBorders Clone() const { return *this; }
  bool Equals(const TVevApplyBorders& other) const;
  int32_t GetHashCode() const;
  friend bool operator==(const TVevApplyBorders& a, const TVevApplyBorders& b) { return a.Equals(b); }

  static bool Apply(const TVevApplyBorders& mask, TVevBorders& dest, const TVevBorders& source);
};

struct TVevApplyFillPattern {
  bool ApplyPattern = false;
  bool ApplyFgColor = false;
  bool ApplyBgColor = false;
  bool ApplyGradient = false;

  bool Get_IsEmpty() const { return !ApplyPattern && !ApplyFgColor && !ApplyBgColor && !ApplyGradient; }

  static bool Apply(const TVevApplyFillPattern& mask, TVevFillPattern& dest, const TVevFillPattern& source);
};

struct TVevApplyFormat {
  bool ApplyFormat = false;
  bool ApplyHAlignment = false;
  bool ApplyVAlignment = false;
  bool ApplyLocked = false;
  bool ApplyHidden = false;
  // The parent style name together with the six group flags of the linked style.
  bool ApplyParentStyle = false;
  bool ApplyWrapText = false;
  bool ApplyShrinkToFit = false;
  bool ApplyRotation = false;
  bool ApplyIndent = false;
  bool ApplyReadingOrder = false;
  bool ApplyQuotePrefix = false;
  TVevApplyFillPattern FillPattern;
  TVevApplyFont Font;
  TVevApplyBorders Borders;

  // Nothing selected, the border mask looked at only when includeBorders is true.
  bool IsEmptyWithBorders(bool includeBorders) const;
  // Nothing selected apart, possibly, from borders.
  bool Get_HasOnlyBorders() const { return IsEmptyWithBorders(false); }
  TVevApplyFormat Clone() const { return *this; }

  // Never applies IsStyle or the AutoLinks flag.
  static bool Apply(const TVevApplyFormat& mask, TVevFormat& dest, const TVevFormat& source);
};

} // namespace sarvex
