/*
 * Implements comparison, hashing and copying for table styles, from the apply masks up through
 * element formats and sections to the whole style. Each level builds on the one below: a style
 * compares, hashes and clones its sections, and a section does the same with its format. Equals
 * and GetHashCode are written as pairs, so whatever one ignores the other must ignore too;
 * otherwise equal objects could hash differently and be missed in hashed containers.
 */
#include "sarvex/core/CustomTableStyle.h"

#include "sarvex/core/Hashing.h"
#include "sarvex/core/VevMessages.h"

namespace sarvex {

// ---- Masks ----

bool TTableApplyFont::Equals(const TTableApplyFont& o) const {
  return ApplyColor == o.ApplyColor && ApplyBoldAndItalic == o.ApplyBoldAndItalic &&
         ApplyStrikeout == o.ApplyStrikeout && ApplyUnderline == o.ApplyUnderline;
}

int32_t TTableApplyFont::GetHashCode() const {
  return HashCoder::GetHashObj({ApplyColor, ApplyBoldAndItalic, ApplyStrikeout, ApplyUnderline});
}

bool TTableApplyFill::Equals(const TTableApplyFill& o) const {
  return ApplyPattern == o.ApplyPattern && ApplyFgColor == o.ApplyFgColor && ApplyBgColor == o.ApplyBgColor;
}

int32_t TTableApplyFill::GetHashCode() const { return HashCoder::GetHashObj({ApplyPattern, ApplyFgColor, ApplyBgColor}); }

bool TTableApplyBorders::Get_IsEmpty() const {
  return !ApplyLeft && !ApplyTop && !ApplyRight && !ApplyBottom && !ApplyVertical && !ApplyHorizontal;
}

bool TTableApplyBorders::Equals(const TTableApplyBorders& o) const {
  return ApplyLeft == o.ApplyLeft && ApplyTop == o.ApplyTop && ApplyRight == o.ApplyRight &&
         ApplyBottom == o.ApplyBottom && ApplyVertical == o.ApplyVertical && ApplyHorizontal == o.ApplyHorizontal;
}

int32_t TTableApplyBorders::GetHashCode() const {
  return HashCoder::GetHashObj({ApplyLeft, ApplyTop, ApplyRight, ApplyBottom, ApplyVertical, ApplyHorizontal});
}

// ---- Element format ----

namespace {

// Pairs a border's apply flag with the border itself through member pointers, so that Equals and
// GetHashCode can loop over the sides.
struct TSelectedSide {
  bool TTableApplyBorders::*Apply;
  TVevOneBorder TTableBorders::*Side;
};

// The order fixes which hash slot each side fills in TTableFormat::GetHashCode. That loop counts
// to 6 and its array has 13 places, so another side here means changing both.
constexpr TSelectedSide Sides[] = {
    {&TTableApplyBorders::ApplyLeft, &TTableBorders::Left},
    {&TTableApplyBorders::ApplyRight, &TTableBorders::Right},
    {&TTableApplyBorders::ApplyTop, &TTableBorders::Top},
    {&TTableApplyBorders::ApplyBottom, &TTableBorders::Bottom},
    {&TTableApplyBorders::ApplyVertical, &TTableBorders::Vertical},
    {&TTableApplyBorders::ApplyHorizontal, &TTableBorders::Horizontal},
};

} // namespace

bool TTableFormat::Equals(const TSarvexObject* other) const {
  // A null pointer or an object of another class makes the cast return null, and so compares
  // unequal.
  const auto* o = dynamic_cast<const TTableFormat*>(other);
  if (!o) return false;
  if (!(ApplyFont == o->ApplyFont)) return false;
  if (ApplyFont.ApplyColor && !(Font.Color == o->Font.Color)) return false;
  // Bold, italic and strike-out share the one Style value, so either flag brings the whole value
  // into the comparison.
  if ((ApplyFont.ApplyBoldAndItalic || ApplyFont.ApplyStrikeout) && Font.Style != o->Font.Style) return false;
  if (ApplyFont.ApplyUnderline && Font.Underline != o->Font.Underline) return false;
  // Fill is compared even when no fill flag is set, unlike the fonts and borders around it.
  if (!(ApplyFill == o->ApplyFill) || !(Fill == o->Fill)) return false;
  if (!(ApplyBorders == o->ApplyBorders)) return false;
  for (const TSelectedSide& s : Sides)
    if (ApplyBorders.*s.Apply && !(Borders.*s.Side == o->Borders.*s.Side)) return false;
  return true;
}

int32_t TTableFormat::GetHashCode() const {
  // Seven values for the masks, font parts and fill, then six for the sides. A part that is not
  // selected contributes 0, so two formats that differ only in an unselected colour hash alike,
  // just as Equals finds them equal.
  std::array<int32_t, 13> h{};
  h[0] = ApplyFont.GetHashCode();
  h[1] = ApplyFont.ApplyColor ? Font.Color.GetHashCode() : 0;
  h[2] = ApplyFont.ApplyBoldAndItalic || ApplyFont.ApplyStrikeout ? static_cast<int32_t>(Font.Style) : 0;
  h[3] = ApplyFont.ApplyUnderline ? static_cast<int32_t>(Font.Underline) : 0;
  h[4] = ApplyFill.GetHashCode();
  h[5] = Fill.GetHashCode();
  h[6] = ApplyBorders.GetHashCode();
  // Side hashes in the order Left, Right, Top, Bottom, Vertical, Horizontal.
  for (size_t i = 0; i < 6; ++i)
    h[7 + i] = ApplyBorders.*Sides[i].Apply ? (Borders.*Sides[i].Side).GetHashCode() : 0;
  return HashCoder::GetHash(std::span<const int32_t>(h));
}

// ---- Sections ----

std::unique_ptr<TCustomTableStyleSection> TCustomTableStyleSection::Clone() const {
  auto s = std::make_unique<TCustomTableStyleSection>();
  // Replaces the default format made by the constructor. Format is a public pointer and may be
  // null, and the copy then has none as well.
  s->Format = Format ? Format->Clone() : nullptr;
  s->StripeSize = StripeSize;
  return s;
}

bool TCustomTableStyleSection::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TCustomTableStyleSection*>(other);
  // EqualsObj takes the two pointers, since a member call on Format would fail when it is null.
  return o && StripeSize == o->StripeSize && TSarvexObject::EqualsObj(Format.get(), o->Format.get());
}

int32_t TCustomTableStyleSection::GetHashCode() const {
  return HashCoder::GetHash({StripeSize, Format ? Format->GetHashCode() : 0});
}

// ---- Styles ----

std::shared_ptr<TCustomTableStyle> TCustomTableStyle_Create() { return std::make_shared<TCustomTableStyle>(); }

void TCustomTableStyle::CheckSection(int32_t index) {
  // Valid indexes run from 0 to 27; 28 already raises, with 27 given as the upper limit.
  if (index < 0 || index >= SectionCount)
    TVevMessages::ThrowException(VevErr::ParameterNotInRange, {u"section", index, 0, SectionCount - 1});
}

TCustomTableStyleSection* TCustomTableStyle::Get_Item(int32_t index) const {
  CheckSection(index);
  return FSections[static_cast<size_t>(index)].get();
}

TCustomTableStyleSection* TCustomTableStyle::CreateSection(int32_t index) {
  CheckSection(index);
  auto& slot = FSections[static_cast<size_t>(index)];
  // Assigning destroys the previous section, so pointers obtained earlier from Get_Item or
  // CreateSection for this slot are dangling afterwards.
  slot = std::make_unique<TCustomTableStyleSection>();
  return slot.get();
}

void TCustomTableStyle::DeleteSection(int32_t index) {
  CheckSection(index);
  FSections[static_cast<size_t>(index)].reset();
}

std::shared_ptr<TCustomTableStyle> TCustomTableStyle::Clone() const {
  auto s = TCustomTableStyle_Create();
  s->FName = FName;
  s->FCanBeUsedAsPivotTable = FCanBeUsedAsPivotTable;
  s->FCanBeUsedAsTable = FCanBeUsedAsTable;
  // Sections are cloned rather than shared, so editing a section of the copy leaves the source
  // alone; empty slots stay null.
  for (size_t i = 0; i < FSections.size(); ++i)
    if (FSections[i]) s->FSections[i] = FSections[i]->Clone();
  return s;
}

bool TCustomTableStyle::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TCustomTableStyle*>(other);
  if (!o) return false;
  // The same lower-casing as the hash, so that equal names always hash alike.
  if (LowerCaseForHash(FName) != LowerCaseForHash(o->FName)) return false;
  if (FCanBeUsedAsPivotTable != o->FCanBeUsedAsPivotTable || FCanBeUsedAsTable != o->FCanBeUsedAsTable) return false;
  // Slot by slot, so the same section in a different slot makes the styles unequal.
  for (size_t i = 0; i < FSections.size(); ++i)
    if (!TSarvexObject::EqualsObj(FSections[i].get(), o->FSections[i].get())) return false;
  return true;
}

int32_t TCustomTableStyle::GetHashCode() const {
  int32_t sections = 0;
  // Empty slots are skipped and the slot number is not mixed in, so one section hashes the same in
  // slot 0 as in slot 5. Such styles merely collide; Equals still tells them apart.
  for (const auto& s : FSections)
    if (s) sections = HashCoder::IncrementalHash(sections, s->GetHashCode());
  return HashCoder::GetHash({HashCoder::HashCaseInsensitive(FName), HashCoder::Hash(FCanBeUsedAsPivotTable),
                             HashCoder::Hash(FCanBeUsedAsTable), sections});
}

} // namespace sarvex
