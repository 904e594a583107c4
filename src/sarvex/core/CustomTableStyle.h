#pragma once
// Custom table styles: how a table or pivot table is painted, element by element, each element
// carrying a partial format that says which of its font, fill and border parts are set.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sarvex/core/ExcelColor.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/VevFont.h"
#include "sarvex/core/VevFormat.h"

namespace sarvex {

enum class TTableStyleType : int32_t {
  WholeTable, HeaderRow, TotalRow, FirstColumn, LastColumn, FirstRowStripe, SecondRowStripe, FirstColumnStripe,
  SecondColumnStripe, FirstHeaderCell, LastHeaderCell, FirstTotalCell, LastTotalCell, FirstSubtotalColumn,
  SecondSubtotalColumn, ThirdSubtotalColumn, FirstSubtotalRow, SecondSubtotalRow, ThirdSubtotalRow, BlankRow,
  FirstColumnSubheading, SecondColumnSubheading, ThirdColumnSubheading, FirstRowSubheading, SecondRowSubheading,
  ThirdRowSubheading, PageFieldLabels, PageFieldValues
};

// The XLSX element names, in the order of TTableStyleType.
inline constexpr std::array<std::u16string_view, 28> TableStyleElementNames = {
    u"wholeTable",           u"headerRow",              u"totalRow",              u"firstColumn",
    u"lastColumn",           u"firstRowStripe",         u"secondRowStripe",       u"firstColumnStripe",
    u"secondColumnStripe",   u"firstHeaderCell",        u"lastHeaderCell",        u"firstTotalCell",
    u"lastTotalCell",        u"firstSubtotalColumn",    u"secondSubtotalColumn",  u"thirdSubtotalColumn",
    u"firstSubtotalRow",     u"secondSubtotalRow",      u"thirdSubtotalRow",      u"blankRow",
    u"firstColumnSubheading", u"secondColumnSubheading", u"thirdColumnSubheading", u"firstRowSubheading",
    u"secondRowSubheading",  u"thirdRowSubheading",     u"pageFieldLabels",       u"pageFieldValues"};

// A table-style element's font: no face name or size.
struct TTableFont {
  TExcelColor Color;
  TVevFontStyles Style = TVevFontStyles::None;
  TVevUnderline Underline = TVevUnderline::None;
};

struct TTableApplyFont {
  bool ApplyColor = false;
  // The bold and italic flags of Style are set.
  bool ApplyBoldAndItalic = false;
  // The strike-out flag is set.
  bool ApplyStrikeout = false;
  bool ApplyUnderline = false;

  bool Get_IsEmpty() const { return !ApplyColor && !ApplyBoldAndItalic && !ApplyStrikeout && !ApplyUnderline; }
  bool Equals(const TTableApplyFont& other) const;
  int32_t GetHashCode() const;
  friend bool operator==(const TTableApplyFont& a, const TTableApplyFont& b) { return a.Equals(b); }
};

struct TTableApplyFill {
  bool ApplyPattern = false;
  bool ApplyFgColor = false;
  bool ApplyBgColor = false;

  static TTableApplyFill Create() { return {}; }
  static TTableApplyFill Create(bool pattern, bool fgColor, bool bgColor) { return {pattern, fgColor, bgColor}; }
  bool Equals(const TTableApplyFill& other) const;
  int32_t GetHashCode() const;
  friend bool operator==(const TTableApplyFill& a, const TTableApplyFill& b) { return a.Equals(b); }
};

// Vertical and Horizontal are the inside lines.
struct TTableBorders {
  TVevOneBorder Left, Top, Right, Bottom, Vertical, Horizontal;
};

struct TTableApplyBorders {
  bool ApplyLeft = false;
  bool ApplyTop = false;
  bool ApplyRight = false;
  bool ApplyBottom = false;
  bool ApplyVertical = false;
  bool ApplyHorizontal = false;

  bool Get_IsEmpty() const;
  bool Equals(const TTableApplyBorders& other) const;
  int32_t GetHashCode() const;
  friend bool operator==(const TTableApplyBorders& a, const TTableApplyBorders& b) { return a.Equals(b); }
};

// One element's partial format.
class TTableFormat : public TSarvexObject {
public:
  TTableApplyFont ApplyFont;
  TTableFont Font;
  TTableApplyFill ApplyFill;
  TVevFillPattern Fill;
  TTableApplyBorders ApplyBorders;
  TTableBorders Borders;

  static std::unique_ptr<TTableFormat> Create() { return std::make_unique<TTableFormat>(); }
  // A copy of every field; a fill gradient is shared with the source.
  virtual std::unique_ptr<TTableFormat> MemberwiseClone() const { return std::make_unique<TTableFormat>(*this); }
  std::unique_ptr<TTableFormat> Clone() const { return MemberwiseClone(); }
  bool Get_HasFontBlock() const { return !ApplyFont.Get_IsEmpty(); }
  bool Get_HasBorderBlock() const { return !ApplyBorders.Get_IsEmpty(); }
  // Only the selected font parts and border sides count; the fill always does.
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;
};

class TCustomTableStyleSection : public TSarvexObject {
public:
  TCustomTableStyleSection() : Format(TTableFormat::Create()) {}
  std::unique_ptr<TTableFormat> Format;
  // Rows or columns in one band of a stripe element.
  int32_t StripeSize = 0;

  std::unique_ptr<TCustomTableStyleSection> Clone() const;
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;
};

class TCustomTableStyle : public TRefCountObject {
public:
  static constexpr int32_t SectionCount = 28;

  const std::u16string& Get_Name() const { return FName; }
  void Set_Name(std::u16string value) { FName = std::move(value); }
  bool Get_CanBeUsedAsPivotTable() const { return FCanBeUsedAsPivotTable; }
  void Set_CanBeUsedAsPivotTable(bool value) { FCanBeUsedAsPivotTable = value; }
  bool Get_CanBeUsedAsTable() const { return FCanBeUsedAsTable; }
  void Set_CanBeUsedAsTable(bool value) { FCanBeUsedAsTable = value; }
  int32_t Get_SectionCount() const { return SectionCount; }

  // The section in a slot, or null when the slot is empty.
  TCustomTableStyleSection* Get_Item(int32_t index) const;
  TCustomTableStyleSection* Get_Item(TTableStyleType type) const { return Get_Item(static_cast<int32_t>(type)); }
  // Puts a new empty section into the slot, freeing the one it held.
  TCustomTableStyleSection* CreateSection(int32_t index);
  void DeleteSection(int32_t index);
  // Raises the range message unless 0 <= index < 28.
  static void CheckSection(int32_t index);

  std::shared_ptr<TCustomTableStyle> Clone() const;
  // Names compare ignoring case.
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;

private:
  std::u16string FName;
  bool FCanBeUsedAsPivotTable = false;
  bool FCanBeUsedAsTable = false;
  std::array<std::unique_ptr<TCustomTableStyleSection>, SectionCount> FSections;
};

// A new style: empty name, both usage flags false, every slot empty.
std::shared_ptr<TCustomTableStyle> TCustomTableStyle_Create();

} // namespace sarvex
