/*
 * Compares and copies picture settings, and gathers the shape ids of object copies. Copying runs
 * through the virtual DoClone: the copy constructor duplicates the plain fields, then the
 * CloneInto helpers replace shared pointers with separate objects, so editing a copy leaves its
 * source alone. Equality starts in the base class, whose exact type check lets the derived
 * versions cast afterwards.
 */
#include "sarvex/drawing/ImageProperties.h"

#include <algorithm>
#include <typeinfo>

#include "sarvex/core/VevMessages.h"
#include "sarvex/drawing/ShapeProperties.h"

namespace sarvex {

// Two null anchors are equal, and a null one never equals a sized one.
bool THeaderOrFooterAnchor::EqualValues(const THeaderOrFooterAnchor& a, const THeaderOrFooterAnchor& b) {
  if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull();
  return a.Width == b.Width && a.Height == b.Height;
}

// Requires the same concrete class, not just a common base; the overrides rely on this for their
// casts.
bool TBaseImageProperties::Equals(const TSarvexObject* other) const {
  if (!other || typeid(*other) != typeid(*this)) return false;
  const auto& o = static_cast<const TBaseImageProperties&>(*other);
  return FileName == o.FileName && FCropArea == o.FCropArea && TransparentColor == o.TransparentColor &&
         Contrast == o.Contrast && Brightness == o.Brightness && Gamma == o.Gamma && Lock == o.Lock &&
         Print == o.Print && Published == o.Published && Macro == o.Macro &&
         PreferRelativeSize == o.PreferRelativeSize && LockAspectRatio == o.LockAspectRatio && BiLevel == o.BiLevel &&
         Grayscale == o.Grayscale;
}

// The copy constructor has only shared the BlipFill pointer; here the copy gets a fill of its own.
void TBaseImageProperties::CloneBaseInto(TBaseImageProperties& copy) const {
  copy.Set_CropArea(FCropArea);
  if (BlipFill) copy.BlipFill = std::static_pointer_cast<const TBlipFill>(BlipFill->Clone());
}

std::unique_ptr<TBaseImageProperties> TBaseImageProperties::DoClone() const {
  // The copy constructor is protected, so std::make_unique could not call it.
  std::unique_ptr<TBaseImageProperties> copy(new TBaseImageProperties(*this));
  CloneBaseInto(*copy);
  return copy;
}

TImageProperties::TImageProperties(const TClientAnchor& anchor, std::u16string fileName, std::u16string shapeName)
    : Anchor(anchor.Clone()), ShapeName(std::move(shapeName)) {
  FileName = std::move(fileName);
  DefaultsToLockedAspectRatio = true;
}

TImageProperties::~TImageProperties() = default;

bool TImageProperties::Equals(const TSarvexObject* other) const {
  if (!TBaseImageProperties::Equals(other)) return false;
  const auto& o = static_cast<const TImageProperties&>(*other);
  return Anchor == o.Anchor && ShapeName == o.ShapeName && AltText == o.AltText && Title == o.Title;
}

void TImageProperties::CloneImageInto(TImageProperties& copy) const {
  CloneBaseInto(copy);
  if (Anchor.HasValue()) copy.Anchor = Anchor.Clone();
  // Like the fill, the shape properties would otherwise stay shared between both objects.
  if (ShapeProperties) copy.ShapeProperties = ShapeProperties->Clone();
}

std::unique_ptr<TBaseImageProperties> TImageProperties::DoClone() const {
  std::unique_ptr<TImageProperties> copy(new TImageProperties(*this));
  CloneImageInto(*copy);
  return copy;
}

// Shifts a clone, so this object keeps its anchor.
std::unique_ptr<TImageProperties> TImageProperties::Inc() const {
  std::unique_ptr<TImageProperties> copy = Clone();
  copy->IncNoCopy();
  return copy;
}

std::unique_ptr<TImageProperties> TImageProperties::Dec() const {
  std::unique_ptr<TImageProperties> copy = Clone();
  copy->DecNoCopy();
  return copy;
}

TImageProperties& TImageProperties::IncNoCopy() {
  Anchor = Anchor.Inc();
  return *this;
}

TImageProperties& TImageProperties::DecNoCopy() {
  Anchor = Anchor.Dec();
  return *this;
}

// The cast is reached only after the base comparison has confirmed the class.
bool THeaderOrFooterImageProperties::Equals(const TSarvexObject* other) const {
  return TBaseImageProperties::Equals(other) &&
         THeaderOrFooterAnchor::EqualValues(Anchor, static_cast<const THeaderOrFooterImageProperties&>(*other).Anchor);
}

std::unique_ptr<THeaderOrFooterImageProperties> THeaderOrFooterImageProperties_Create() {
  return std::make_unique<THeaderOrFooterImageProperties>();
}

std::unique_ptr<TBaseImageProperties> THeaderOrFooterImageProperties::DoClone() const {
  std::unique_ptr<THeaderOrFooterImageProperties> copy(new THeaderOrFooterImageProperties(*this));
  CloneBaseInto(*copy);
  copy->Anchor = Anchor.Clone();
  return copy;
}

void TExcelObjectList::Reverse() { std::reverse(FItems.begin(), FItems.end()); }

// Ids must start at 0 and rise without gaps. After (0, 7), (0, 8), (1, 9), the list {7, 8} is
// finished and {9} is being filled; id 3 would then throw.
void TExcelObjectList::AddCopy(int32_t id, int64_t shapeId) {
  if (!FIncludeCopies) return;
  if (id == FFillingId) {
    FFilling.push_back(shapeId);
  } else if (id == FFillingId + 1) {
    // At the first id FFillingId is still -1, so no empty list is stored ahead of object 0.
    if (FFillingId >= 0) FCopies.push_back(std::move(FFilling));
    FFilling = {shapeId};
    FFillingId = id;
  } else {
    TVevMessages::ThrowException(VevErr::InternalError);
  }
}

// Works on a copy, so more ids can be added afterwards; before the first id the result is empty.
std::vector<std::vector<int64_t>> TExcelObjectList::Copies() const {
  std::vector<std::vector<int64_t>> result = FCopies;
  if (FFillingId >= 0) result.push_back(FFilling);
  return result;
}

} // namespace sarvex
