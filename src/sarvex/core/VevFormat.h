#pragma once
// The complete description of how a cell or a named cell style looks: font, borders, fill,
// number format, alignment, text control, protection and the link to a parent style. All plain
// value records; the only shared member is the gradient of a fill, which is never changed in
// place and which Clone duplicates.
#include <cstdint>
#include <memory>
#include <string>

#include "sarvex/core/ExcelColor.h"
#include "sarvex/core/ExcelGradient.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/VevFont.h"

namespace sarvex {

class TExcelFile;

enum class TVevBorderStyle : int32_t {
  None = 0,
  Thin = 1,
  Medium = 2,
  Dashed = 3,
  Dotted = 4,
  Thick = 5,
  Double = 6,
  Hair = 7,
  MediumDashed = 8,
  DashDot = 9,
  MediumDashDot = 10,
  DashDotDot = 11,
  MediumDashDotDot = 12,
  SlantDashDot = 13,
};

// Which diagonals the diagonal line draws.
enum class TVevDiagonalBorder : int32_t { None = 0, DiagDown = 1, DiagUp = 2, Both = 3 };

struct TVevOneBorder {
  TVevBorderStyle Style = TVevBorderStyle::None;
  TExcelColor Color;

  static TVevOneBorder Create(TVevBorderStyle style, const TExcelColor& color) { return {style, color}; }
  // Two sides without a line are equal whatever their colours; otherwise style and colour,
  // with every automatic colour counting as the same.
  bool Equals(const TVevOneBorder& other) const;
  int32_t GetHashCode() const;
  friend bool operator==(const TVevOneBorder& a, const TVevOneBorder& b) { return a.Equals(b); }
};

// The four borders and the diagonal. A default-constructed set is the null set.
struct TVevBorders {
  TVevOneBorder Left, Right, Top, Bottom, Diagonal;
  TVevDiagonalBorder DiagonalStyle = TVevDiagonalBorder::None;

  // No lines, automatic colours.
  static TVevBorders Create();
  void SetAllBorders(TVevBorderStyle style, const TExcelColor& color);
  TVevBorders Clone() const { return *this; }
  bool IsNull() const { return !FHasValue; }
  bool HasValue() const { return FHasValue; }
  bool Equals(const TVevBorders& other) const;
  int32_t GetHashCode() const;
  friend bool operator==(const TVevBorders& a, const TVevBorders& b) { return a.Equals(b); }

private:
  bool FHasValue = false;
};

class TBorderEqualityComparer : public TRefCountObject {
public:
  using TRefCountObject::Equals;
  using TRefCountObject::GetHashCode;
  bool Equals(const TVevBorders& a, const TVevBorders& b) const { return a.Equals(b); }
  int32_t GetHashCode(const TVevBorders& b) const { return b.GetHashCode(); }
  bool operator()(const TVevBorders& a, const TVevBorders& b) const { return a.Equals(b); }
  size_t operator()(const TVevBorders& b) const { return static_cast<uint32_t>(b.GetHashCode()); }
};

// Fill kinds, named after their XLSX names; 0 is no kind (written like None).
enum class TVevPatternStyle : int32_t {
  None = 1,
  Solid = 2,
  MediumGray = 3,
  DarkGray = 4,
  LightGray = 5,
  DarkHorizontal = 6,
  DarkVertical = 7,
  DarkDown = 8,
  DarkUp = 9,
  DarkGrid = 10,
  DarkTrellis = 11,
  LightHorizontal = 12,
  LightVertical = 13,
  LightDown = 14,
  LightUp = 15,
  LightGrid = 16,
  LightTrellis = 17,
  Gray125 = 18,
  Gray0625 = 19,
  Gradient = 40,
};

struct TVevFillPattern {
  TVevPatternStyle Pattern = static_cast<TVevPatternStyle>(0);
  TExcelColor FgColor;
  TExcelColor BgColor;

  // No fill, automatic colours, no gradient.
  static TVevFillPattern Create();
  // The gradient when the pattern is the gradient kind, else null.
  const IExcelGradient* Get_Gradient() const;
  std::shared_ptr<const IExcelGradient> Get_GradientRef() const;
  // Null drops the gradient and keeps the pattern; otherwise a copy of the gradient is kept and
  // the pattern becomes the gradient kind.
  void Set_Gradient(const IExcelGradient* gradient);
  // Shares the given gradient as it is (for copies that keep sharing it).
  void ShareGradient(std::shared_ptr<const IExcelGradient> gradient) { FGradient = std::move(gradient); }
  // An independent copy; a gradient is copied only for the gradient kind.
  TVevFillPattern Clone() const;

  bool Equals(const TVevFillPattern& other) const;
  int32_t GetHashCode() const;
  friend bool operator==(const TVevFillPattern& a, const TVevFillPattern& b) { return a.Equals(b); }

private:
  std::shared_ptr<const IExcelGradient> FGradient;
};

class TPatternEqualityComparer : public TRefCountObject {
public:
  using TRefCountObject::Equals;
  using TRefCountObject::GetHashCode;
  bool Equals(const TVevFillPattern& a, const TVevFillPattern& b) const { return a.Equals(b); }
  int32_t GetHashCode(const TVevFillPattern& p) const { return p.GetHashCode(); }
  bool operator()(const TVevFillPattern& a, const TVevFillPattern& b) const { return a.Equals(b); }
  size_t operator()(const TVevFillPattern& p) const { return static_cast<uint32_t>(p.GetHashCode()); }
};

// Which attribute groups of a cell format follow its parent style.
struct TLinkedStyle {
  bool AutoLinks = true;
  bool NumberFormatFromStyle = true;
  bool FontFromStyle = true;
  bool AlignmentFromStyle = true;
  bool BorderFromStyle = true;
  bool FillFromStyle = true;
  bool ProtectionFromStyle = true;

  static TLinkedStyle Create() { return {}; }
  // Copies the six group flags; AutoLinks stays.
  void Assign(const TLinkedStyle& source);
  bool SameData(const TLinkedStyle& other) const;
  bool Equals(const TLinkedStyle& other) const;
  TLinkedStyle Clone() const { return *this; }
  int32_t GetHashCode() const;
  friend bool operator==(const TLinkedStyle& a, const TLinkedStyle& b) { return a.Equals(b); }
};

enum class THVevAlignment : int32_t {
  General = 0,
  Left = 1,
  Center = 2,
  Right = 3,
  Fill = 4,
  Justify = 5,
  CenterAcrossSelection = 6,
  Distributed = 7,
};

enum class TVVevAlignment : int32_t { Top = 0, Center = 1, Bottom = 2, Justify = 3, Distributed = 4 };

enum class TVevReadingOrder : int32_t { Context = 0, LeftToRight = 1, RightToLeft = 2 };

struct TVevFormat {
  TVevFillPattern FillPattern;
  bool IsStyle = false;
  TVevFont Font = TVevFont::Null();
  TVevBorders Borders;
  // Number-format code; empty is "General".
  std::u16string Format;
  THVevAlignment HAlignment = THVevAlignment::General;
  TVVevAlignment VAlignment = TVVevAlignment::Top;
  bool Locked = false;
  bool Hidden = false;
  bool WrapText = false;
  bool ShrinkToFit = false;
  // 0-90 counter-clockwise, 91-180 for 1-90 clockwise, 255 stacked letters.
  uint8_t Rotation = 0;
  uint8_t Indent = 0;
  bool QuotePrefix = false;
  // Name of the parent cell style; empty is "Normal".
  std::u16string Parent;
  TLinkedStyle LinkedStyle;
  TVevReadingOrder ReadingOrder = TVevReadingOrder::Context;

  // A bare format: all groups linked, everything else zero, the font and borders null.
  static TVevFormat Create() { return {}; }
  // The default cell format of a new workbook.
  static TVevFormat CreateStandard2007();
  static TVevFormat Null();
  bool IsNull() const { return !FHasValue; }
  bool HasValue() const { return FHasValue; }
  // A deep copy: the fill's gradient is never shared with the copy.
  TVevFormat Clone() const;
  void CloneTo(TVevFormat& dest) const { dest = Clone(); }
  std::u16string Get_NotNullParentStyle() const { return Parent.empty() ? u"Normal" : Parent; }
  // Palette-indexed colours whose entry differs between the workbooks become the RGB value
  // they had in the source workbook.
  void FixColors(TExcelFile* source, TExcelFile* destination);

private:
  bool FHasValue = true;
};

} // namespace sarvex
