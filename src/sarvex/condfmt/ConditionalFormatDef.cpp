/*
 * Implements validation, deep copying, equality and hashing for the definitions a public
 * conditional-format rule applies: the standard differential format, colour scale, data bar and
 * icon set. Copying runs downwards, a definition cloning the lists it owns and those cloning their
 * items, with a null member staying null. Equality casts the other object first, so null or
 * another type compares unequal, and for some types it then looks at part of the state only. Each
 * hash takes the same fields as the matching equality, and the two must be changed together or
 * equal objects would hash apart.
 */
#include "sarvex/condfmt/ConditionalFormatDef.h"

#include <array>

#include "sarvex/condfmt/CondFmtHelpers.h"
#include "sarvex/core/Hashing.h"

namespace sarvex {

namespace {

// Indexed by the numeric value of TCondFmtIconSet, so the order must follow the enumeration: entry
// 0 is NoIcons, 12 is Icons4Rating with 4 and 20 is Icons5Boxes with 5. An enumerator added after
// these needs an entry here, otherwise GetIconCount reports 0 for it.
constexpr std::array<int32_t, 21> IconCounts{0, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 5, 5, 5, 5, 3, 3, 5};

} // namespace

using condfmt::OwnedEquals;
using condfmt::OwnedHash;

int32_t TCondFmtApplyFont::GetHashCode() const {
  return HashCoder::GetHash({Size20 ? 1 : 0, Color ? 1 : 0, StyleBoldAndItalic ? 1 : 0, StyleStrikeout ? 1 : 0,
                             StyleSubSuperscript ? 1 : 0, Underline ? 1 : 0});
}

int32_t TCondFmtApplyBorders::GetHashCode() const {
  return HashCoder::GetHash({Left ? 1 : 0, Top ? 1 : 0, Right ? 1 : 0, Bottom ? 1 : 0});
}

// Value is compared as text, not as a number or parsed formula, so "1" and "1.0" are different
// thresholds.
bool TConditionalFormatValueObject::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TConditionalFormatValueObject*>(other);
  return o && GreaterOrEqual == o->GreaterOrEqual && ValueType == o->ValueType && Value == o->Value;
}

int32_t TConditionalFormatValueObject::GetHashCode() const {
  return HashCoder::GetHash({GreaterOrEqual ? 1 : 0, static_cast<int32_t>(ValueType), HashCoder::Hash(Value)});
}

TConditionalFormatValueObject& TConditionalFormatValueList::Items(int32_t index) const {
  condfmt::CheckIndex(index, Count());
  return *FItems[static_cast<size_t>(index)];
}

// The copies go straight into FItems without the null test of Add, because Add never lets a null
// object in.
std::unique_ptr<TConditionalFormatValueList> TConditionalFormatValueList::Clone() const {
  auto result = std::make_unique<TConditionalFormatValueList>();
  result->FItems.reserve(FItems.size());
  for (const auto& item : FItems) result->FItems.push_back(item->Clone());
  return result;
}

bool TConditionalFormatValueList::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TConditionalFormatValueList*>(other);
  return o && condfmt::ItemsEqual(FItems, o->FItems);
}

int32_t TConditionalFormatValueList::GetHashCode() const { return condfmt::ItemsHash(FItems); }

TExcelColor TConditionalFormatColorList::Items(int32_t index) const {
  condfmt::CheckIndex(index, Count());
  return FItems[static_cast<size_t>(index)];
}

void TConditionalFormatColorList::SetItems(int32_t index, const TExcelColor& color) {
  condfmt::CheckIndex(index, Count());
  FItems[static_cast<size_t>(index)] = color;
}

bool TConditionalFormatColorList::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TConditionalFormatColorList*>(other);
  return o && o->FItems == FItems;
}

// Folds the colours in one after another from a start value of 17, which is also the hash of an
// empty list.
int32_t TConditionalFormatColorList::GetHashCode() const {
  int32_t h = 17;
  for (const TExcelColor& color : FItems) h = HashCoder::GetHashIncremental(h, color.GetHashCode());
  return h;
}

std::unique_ptr<TConditionalFormatValueAndColorList> TConditionalFormatValueAndColorList::Clone() const {
  auto result = std::make_unique<TConditionalFormatValueAndColorList>();
  result->Values = Values ? Values->Clone() : nullptr;
  result->Colors = Colors ? Colors->Clone() : nullptr;
  return result;
}

bool TConditionalFormatValueAndColorList::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TConditionalFormatValueAndColorList*>(other);
  return o && OwnedEquals(Values, o->Values) && OwnedEquals(Colors, o->Colors);
}

int32_t TConditionalFormatValueAndColorList::GetHashCode() const {
  return HashCoder::GetHash({OwnedHash(Values), OwnedHash(Colors)});
}

// The copy constructor duplicates every member, then Fill is set again from its own Clone, which
// keeps the rule that cloned definitions share no owned object.
std::unique_ptr<TConditionalFormatDef> TConditionalFormatDefStandard::Clone() const {
  auto result = std::make_unique<TConditionalFormatDefStandard>(*this);
  result->Fill = Fill.Clone();
  return result;
}

namespace {

// The values a standard definition's equality looks at, in order, as hashes.
std::vector<int32_t> StandardDefKey(const TConditionalFormatDefStandard& d) {
  // The hash of the font flags goes in before the optional values they select. A value whose flag
  // is off must stay out: two definitions with Size20 of 200 and 240, neither applied, are equal,
  // and would hash apart if the sizes were added.
  std::vector<int32_t> key{d.ApplyFont.GetHashCode()};
  if (d.ApplyFont.Size20) key.push_back(d.Font.Size20);
  if (d.ApplyFont.Color) key.push_back(d.Font.Color.GetHashCode());
  if (d.ApplyFont.AnyStyle()) key.push_back(static_cast<int32_t>(d.Font.Style));
  if (d.ApplyFont.Underline) key.push_back(static_cast<int32_t>(d.Font.Underline));
  key.push_back(d.ApplyNumberFormat ? 1 : 0);
  if (d.ApplyNumberFormat) key.push_back(HashCoder::Hash(d.NumberFormat));
  key.push_back(d.ApplyFill.GetHashCode());
  // The fill goes in whether or not ApplyFill selects anything, because Equals compares it
  // unconditionally.
  key.push_back(d.Fill.GetHashCode());
  key.push_back(d.ApplyBorders.GetHashCode());
  if (d.ApplyBorders.Left) key.push_back(d.Borders.Left.GetHashCode());
  if (d.ApplyBorders.Top) key.push_back(d.Borders.Top.GetHashCode());
  if (d.ApplyBorders.Right) key.push_back(d.Borders.Right.GetHashCode());
  if (d.ApplyBorders.Bottom) key.push_back(d.Borders.Bottom.GetHashCode());
  return key;
}

} // namespace

bool TConditionalFormatDefStandard::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TConditionalFormatDefStandard*>(other);
  // The flags are compared before the values, so the font tests that follow can look at this
  // object's flags alone; the number format and borders work the same way.
  if (!o || ApplyFont != o->ApplyFont) return false;
  if (ApplyFont.Size20 && Font.Size20 != o->Font.Size20) return false;
  if (ApplyFont.Color && !(Font.Color == o->Font.Color)) return false;
  if (ApplyFont.AnyStyle() && Font.Style != o->Font.Style) return false;
  if (ApplyFont.Underline && Font.Underline != o->Font.Underline) return false;
  if (ApplyNumberFormat != o->ApplyNumberFormat) return false;
  if (ApplyNumberFormat && NumberFormat != o->NumberFormat) return false;
  if (ApplyFill != o->ApplyFill || !(Fill == o->Fill)) return false;
  if (ApplyBorders != o->ApplyBorders) return false;
  if (ApplyBorders.Left && !(Borders.Left == o->Borders.Left)) return false;
  if (ApplyBorders.Top && !(Borders.Top == o->Borders.Top)) return false;
  if (ApplyBorders.Right && !(Borders.Right == o->Borders.Right)) return false;
  if (ApplyBorders.Bottom && !(Borders.Bottom == o->Borders.Bottom)) return false;
  return true;
}

int32_t TConditionalFormatDefStandard::GetHashCode() const {
  const std::vector<int32_t> key = StandardDefKey(*this);
  return HashCoder::GetHash(std::span<const int32_t>(key));
}

std::unique_ptr<TConditionalFormatDef> TConditionalFormatDefColorScale::Clone() const {
  auto result = std::make_unique<TConditionalFormatDefColorScale>();
  result->ValuesAndColors = ValuesAndColors ? ValuesAndColors->Clone() : nullptr;
  return result;
}

// A missing list counts as empty. The number of values is tested first, so one value with three
// colours gives ColorScaleTooFewValues, while three values with two colours give
// ColorScaleColorCount.
CondFmtError TConditionalFormatDefColorScale::CheckIsValid() const {
  const int32_t values = ValuesAndColors && ValuesAndColors->Values ? ValuesAndColors->Values->Count() : 0;
  const int32_t colors = ValuesAndColors && ValuesAndColors->Colors ? ValuesAndColors->Colors->Count() : 0;
  if (values < 2) return CondFmtError::ColorScaleTooFewValues;
  if (colors != values) return CondFmtError::ColorScaleColorCount;
  return CondFmtError::NoError;
}

bool TConditionalFormatDefColorScale::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TConditionalFormatDefColorScale*>(other);
  return o && OwnedEquals(ValuesAndColors, o->ValuesAndColors);
}

int32_t TConditionalFormatDefColorScale::GetHashCode() const { return OwnedHash(ValuesAndColors); }

std::unique_ptr<TConditionalFormatDef> TConditionalFormatDefDataBar::Clone() const {
  auto result = std::make_unique<TConditionalFormatDefDataBar>();
  result->MinValue = MinValue ? MinValue->Clone() : nullptr;
  result->MaxValue = MaxValue ? MaxValue->Clone() : nullptr;
  result->Colors = Colors ? Colors->Clone() : nullptr;
  condfmt::CopyDataBarSettings(*this, *result);
  return result;
}

// Two bars that differ just in their colours, border or gradient count as equal, so this can't be
// used to detect such a change.
bool TConditionalFormatDefDataBar::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TConditionalFormatDefDataBar*>(other);
  return o && OwnedEquals(MinValue, o->MinValue) && OwnedEquals(MaxValue, o->MaxValue) &&
         MaxLength == o->MaxLength && MinLength == o->MinLength && ShowValue == o->ShowValue;
}

int32_t TConditionalFormatDefDataBar::GetHashCode() const {
  return HashCoder::GetHash({OwnedHash(MinValue), OwnedHash(MaxValue), MaxLength, MinLength, ShowValue ? 1 : 0});
}

// The range test keeps a value cast from outside the enumeration, such as 21 or -1, from indexing
// outside the table.
int32_t TConditionalFormatDefIconSet::GetIconCount(TCondFmtIconSet iconSet) {
  const auto i = static_cast<int32_t>(iconSet);
  return i >= 0 && i < static_cast<int32_t>(IconCounts.size()) ? IconCounts[static_cast<size_t>(i)] : 0;
}

std::unique_ptr<TConditionalFormatDef> TConditionalFormatDefIconSet::Clone() const {
  auto result = std::make_unique<TConditionalFormatDefIconSet>();
  result->Values = Values ? Values->Clone() : nullptr;
  result->IconSet = IconSet;
  result->CustomIcons = CustomIcons;
  result->Reverse = Reverse;
  result->ShowValue = ShowValue;
  return result;
}

CondFmtError TConditionalFormatDefIconSet::CheckIsValid() const {
  // Tested first so that NoIcons gets its own error; its count of 0 would otherwise ask for -1
  // values and report IconSetValueCount.
  if (IconSet == TCondFmtIconSet::NoIcons) return CondFmtError::IconSetNone;
  const int32_t values = Values ? Values->Count() : 0;
  // Icons3Arrows has 3 icons and so needs 2 values. A set outside the enumeration has count 0 and
  // would need -1, which no list can have, so it fails here too. CustomIcons are not looked at.
  if (values != GetIconCount(IconSet) - 1) return CondFmtError::IconSetValueCount;
  return CondFmtError::NoError;
}

bool TConditionalFormatDefIconSet::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TConditionalFormatDefIconSet*>(other);
  return o && OwnedEquals(Values, o->Values) && IconSet == o->IconSet && Reverse == o->Reverse &&
         ShowValue == o->ShowValue;
}

int32_t TConditionalFormatDefIconSet::GetHashCode() const {
  return HashCoder::GetHash(
      {OwnedHash(Values), static_cast<int32_t>(IconSet), Reverse ? 1 : 0, ShowValue ? 1 : 0});
}

} // namespace sarvex
