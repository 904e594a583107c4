#pragma once
// What a public conditional-format rule applies: the differential format of a standard rule, or
// the scale of a colour scale, data bar or icon set, with their thresholds, colours and icons.
// Every definition is owned by one rule; cloning never shares owned objects.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/CondFmtApplyFill.h"
#include "sarvex/core/ExcelColor.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/VevFont.h"
#include "sarvex/core/VevFormat.h"
#include "sarvex/core/VevMessages.h"

namespace sarvex {

// The kind of a threshold.
enum class TCfvoType : int32_t {
  Number = 0,
  Percent = 1,
  Max = 2,
  Min = 3,
  Formula = 4,
  Percentile = 5,
  AutoMin = 6,
  AutoMax = 7,
};

enum class TDataBarDirection : int32_t { Context = 0, LeftToRight = 1, RightToLeft = 2 };

enum class TDataBarAxisPosition : int32_t { Automatic = 0, Middle = 1, None = 2 };

// NoIcons is valid only inside a custom icon, where it means that no icon is shown.
enum class TCondFmtIconSet : int32_t {
  NoIcons = 0,
  Icons3Arrows = 1,
  Icons3ArrowsGray = 2,
  Icons3Flags = 3,
  Icons3TrafficLights1 = 4,
  Icons3TrafficLights2 = 5,
  Icons3Signs = 6,
  Icons3Symbols = 7,
  Icons3Symbols2 = 8,
  Icons4Arrows = 9,
  Icons4ArrowsGray = 10,
  Icons4RedToBlack = 11,
  Icons4Rating = 12,
  Icons4TrafficLights = 13,
  Icons5Arrows = 14,
  Icons5ArrowsGray = 15,
  Icons5Rating = 16,
  Icons5Quarters = 17,
  Icons3Triangles = 18,
  Icons3Stars = 19,
  Icons5Boxes = 20,
};

// Which parts of the font a differential format sets. StyleBoldAndItalic stands for both the bold
// and italic bits, StyleSubSuperscript for both the superscript and subscript bits.
struct TCondFmtApplyFont {
  bool Size20 = false;
  bool Color = false;
  bool StyleBoldAndItalic = false;
  bool StyleStrikeout = false;
  bool StyleSubSuperscript = false;
  bool Underline = false;

  bool IsEmpty() const {
    return !Size20 && !Color && !StyleBoldAndItalic && !StyleStrikeout && !StyleSubSuperscript && !Underline;
  }
  bool AnyStyle() const { return StyleBoldAndItalic || StyleStrikeout || StyleSubSuperscript; }
  int32_t GetHashCode() const;
  friend bool operator==(const TCondFmtApplyFont&, const TCondFmtApplyFont&) = default;
};

struct TCondFmtFont {
  int32_t Size20 = 0; // twentieths of a point
  TExcelColor Color;
  TVevFontStyle Style = TVevFontStyle::None;
  TVevUnderline Underline = TVevUnderline::None;
};

struct TCondFmtApplyBorders {
  bool Left = false;
  bool Top = false;
  bool Right = false;
  bool Bottom = false;

  bool IsEmpty() const { return !Left && !Top && !Right && !Bottom; }
  int32_t GetHashCode() const;
  friend bool operator==(const TCondFmtApplyBorders&, const TCondFmtApplyBorders&) = default;
};

struct TCondFmtBorders {
  TVevOneBorder Left;
  TVevOneBorder Top;
  TVevOneBorder Right;
  TVevOneBorder Bottom;
};

// One icon of a set: the set and the icon's position in it, from 0.
struct TConditionalFormatCustomIconDef {
  TCondFmtIconSet IconSet = TCondFmtIconSet::NoIcons;
  int32_t IconIndex = 0;

  static TConditionalFormatCustomIconDef Create(TCondFmtIconSet iconSet, int32_t iconIndex) {
    return {iconSet, iconIndex};
  }
  friend bool operator==(const TConditionalFormatCustomIconDef&, const TConditionalFormatCustomIconDef&) = default;
};

// One threshold: the value as formula text (empty for kinds that need none). With GreaterOrEqual
// a cell value equal to the threshold reaches it; otherwise it must exceed it.
class TConditionalFormatValueObject : public TSarvexObject {
public:
  bool GreaterOrEqual = false;
  TCfvoType ValueType = TCfvoType::Number;
  std::u16string Value;

  TConditionalFormatValueObject() = default;
  TConditionalFormatValueObject(bool greaterOrEqual, TCfvoType valueType, std::u16string value)
      : GreaterOrEqual(greaterOrEqual), ValueType(valueType), Value(std::move(value)) {}
  static std::unique_ptr<TConditionalFormatValueObject> Create(bool greaterOrEqual, TCfvoType valueType,
                                                               std::u16string value) {
    return std::make_unique<TConditionalFormatValueObject>(greaterOrEqual, valueType, std::move(value));
  }

  std::unique_ptr<TConditionalFormatValueObject> Clone() const {
    return std::make_unique<TConditionalFormatValueObject>(*this);
  }
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;
};

// An owning list of thresholds.
class TConditionalFormatValueList : public TSarvexObject {
public:
  // A null object is ignored.
  void Add(std::unique_ptr<TConditionalFormatValueObject> value) {
    if (value) FItems.push_back(std::move(value));
  }
  void Clear() { FItems.clear(); }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Raises EArgumentOutOfRangeException ("Index out of bounds") outside 0..Count-1.
  TConditionalFormatValueObject& Items(int32_t index) const;
  std::unique_ptr<TConditionalFormatValueList> Clone() const;

  bool Equals(const TSarvexObject* other) const override;
  // From the items, so that equal lists (and the definitions holding them) hash alike.
  int32_t GetHashCode() const override;

private:
  std::vector<std::unique_ptr<TConditionalFormatValueObject>> FItems;
};

class TConditionalFormatColorList : public TSarvexObject {
public:
  void Add(const TExcelColor& color) { FItems.push_back(color); }
  void Clear() { FItems.clear(); }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Raises EArgumentOutOfRangeException ("Index out of bounds") outside 0..Count-1.
  TExcelColor Items(int32_t index) const;
  void SetItems(int32_t index, const TExcelColor& color);
  // Replaces this list's colours by the other's.
  void CopyFrom(const TConditionalFormatColorList& other) { FItems = other.FItems; }
  std::unique_ptr<TConditionalFormatColorList> Clone() const {
    return std::make_unique<TConditionalFormatColorList>(*this);
  }

  bool Equals(const TSarvexObject* other) const override;
  // From the colours, so that equal lists hash alike.
  int32_t GetHashCode() const override;

private:
  std::vector<TExcelColor> FItems;
};

// Thresholds and their colours: colour i belongs to value i.
class TConditionalFormatValueAndColorList : public TSarvexObject {
public:
  std::unique_ptr<TConditionalFormatValueList> Values = std::make_unique<TConditionalFormatValueList>();
  std::unique_ptr<TConditionalFormatColorList> Colors = std::make_unique<TConditionalFormatColorList>();

  std::unique_ptr<TConditionalFormatValueAndColorList> Clone() const;
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;
};

// The colours of a data bar; a new object has every colour zero.
class TDataBarColors {
public:
  TExcelColor FillColor;
  TExcelColor BorderColor;
  TExcelColor NegativeFillColor;
  TExcelColor NegativeBorderColor;
  TExcelColor AxisColor;

  static std::unique_ptr<TDataBarColors> Create() { return std::make_unique<TDataBarColors>(); }
  void CopyFrom(const TDataBarColors& other) { *this = other; }
  std::unique_ptr<TDataBarColors> Clone() const { return std::make_unique<TDataBarColors>(*this); }
};

class TConditionalFormatDef : public TSarvexObject {
public:
  // A deep copy.
  virtual std::unique_ptr<TConditionalFormatDef> Clone() const = 0;
  virtual CondFmtError CheckIsValid() const = 0;
};

// The differential format of a standard rule; a new one applies nothing.
class TConditionalFormatDefStandard : public TConditionalFormatDef {
public:
  bool ApplyNumberFormat = false;
  std::u16string NumberFormat;
  TCondFmtApplyFont ApplyFont;
  TCondFmtFont Font;
  TCondFmtApplyFill ApplyFill;
  TVevFillPattern Fill;
  TCondFmtApplyBorders ApplyBorders;
  TCondFmtBorders Borders;

  bool HasFontBlock() const { return !ApplyFont.IsEmpty(); }
  bool HasBorderBlock() const { return !ApplyBorders.IsEmpty(); }

  std::unique_ptr<TConditionalFormatDef> Clone() const override;
  CondFmtError CheckIsValid() const override { return CondFmtError::NoError; }
  // Compares only what the apply flags select (the fill always).
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;
};

class TConditionalFormatDefColorScale : public TConditionalFormatDef {
public:
  std::unique_ptr<TConditionalFormatValueAndColorList> ValuesAndColors =
      std::make_unique<TConditionalFormatValueAndColorList>();

  std::unique_ptr<TConditionalFormatDef> Clone() const override;
  // At least two values and one colour per value.
  CondFmtError CheckIsValid() const override;
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;
};

class TConditionalFormatDefDataBar : public TConditionalFormatDef {
public:
  std::unique_ptr<TConditionalFormatValueObject> MinValue; // null until set
  std::unique_ptr<TConditionalFormatValueObject> MaxValue; // null until set
  std::unique_ptr<TDataBarColors> Colors = TDataBarColors::Create();
  int32_t MaxLength = 0; // percent of the cell width
  int32_t MinLength = 0;
  bool ShowValue = false;
  bool Border = false;
  bool GradientFill = false;
  TDataBarDirection Direction = TDataBarDirection::Context;
  bool NegativeBarColorSameAsPositive = false;
  bool NegativeBarBorderColorSameAsPositive = false;
  TDataBarAxisPosition AxisPosition = TDataBarAxisPosition::Automatic;

  std::unique_ptr<TConditionalFormatDef> Clone() const override;
  CondFmtError CheckIsValid() const override { return CondFmtError::NoError; }
  // Thresholds, lengths and ShowValue; colours, direction and axis do not take part.
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;
};

class TConditionalFormatDefIconSet : public TConditionalFormatDef {
public:
  // The thresholds between consecutive icons: one fewer than the icons.
  std::unique_ptr<TConditionalFormatValueList> Values = std::make_unique<TConditionalFormatValueList>();
  TCondFmtIconSet IconSet = TCondFmtIconSet::NoIcons;
  // Empty: the set's own icons.
  std::vector<TConditionalFormatCustomIconDef> CustomIcons;
  bool Reverse = false;
  bool ShowValue = false;

  // The number of icons of a set; 0 for NoIcons and values outside the enumeration.
  static int32_t GetIconCount(TCondFmtIconSet iconSet);

  std::unique_ptr<TConditionalFormatDef> Clone() const override;
  // A set other than NoIcons, with one value fewer than its icons.
  CondFmtError CheckIsValid() const override;
  // Custom icons do not take part.
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;
};

} // namespace sarvex
