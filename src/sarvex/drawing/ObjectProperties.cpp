/*
 * Gives drawing objects and comment boxes their deep copies, value comparison and standard
 * construction. A copy starts in the copy constructor; CloneObjectInto then replaces the pointers
 * that a memberwise copy would still share, and each class's DoClone fixes the concrete type that
 * comes out. Text alignment is allocated by the constructors, combo box data only on demand.
 */
#include "sarvex/drawing/ObjectProperties.h"

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/Hashing.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/drawing/WorkbookRowColSize.h"
#include "sarvex/styles/Fills.h"

namespace sarvex {

bool TBodyPr::Equals(const TSarvexObject* other) const {
  // Only Xml decides: bodies whose insets or anchor differ but whose XML matches are equal. A null
  // or foreign object makes the cast give null, so the result is false.
  const auto* o = dynamic_cast<const TBodyPr*>(other);
  return o && o->Xml == Xml;
}

// Hashes the one field Equals compares, so equal bodies get equal hashes.
int32_t TBodyPr::GetHashCode() const { return HashCoder::Hash(Xml); }

TCellAddressRange::TCellAddressRange(const TCellAddress& topLeft, const TCellAddress& bottomRight) {
  // Both corners pass through the setters, so a null one is refused here too, the top left first.
  Set_TopLeft(topLeft);
  Set_BottomRight(bottomRight);
}

void TCellAddressRange::Set_TopLeft(const TCellAddress& value) {
  if (value.IsNull()) TVevMessages::ThrowException(VevErr::ParameterNull, {u"TopLeft"});
  FTopLeft = value;
}

void TCellAddressRange::Set_BottomRight(const TCellAddress& value) {
  if (value.IsNull()) TVevMessages::ThrowException(VevErr::ParameterNull, {u"BottomRight"});
  FBottomRight = value;
}

// Get_TextProperties dereferences this pointer without a test, so a new constructor must fill it
// as well.
TObjectProperties::TObjectProperties() : FTextProperties(std::make_unique<TObjectTextProperties>()) {}

TObjectProperties::TObjectProperties(const TClientAnchor& anchor, std::u16string shapeName)
    : TImageProperties(anchor, u"", std::move(shapeName)),
      FTextProperties(std::make_unique<TObjectTextProperties>()) {}

TObjectProperties::~TObjectProperties() = default;

IObjectPropertiesPtr TObjectProperties_Create(const TClientAnchor& anchor, std::u16string shapeName, bool autoSize,
                                              bool hidden, IShapeFillPtr shapeFill, IShapeLinePtr shapeBorder) {
  auto result = std::make_shared<TObjectProperties>(anchor, std::move(shapeName));
  result->AutoSize = autoSize;
  result->Hidden = hidden;
  result->Set_ShapeFill(std::move(shapeFill));
  result->Set_ShapeBorder(std::move(shapeBorder));
  return result;
}

TRichString TObjectProperties::GetRichText(TExcelFile* workbook) const {
  if (Text.IsNull()) return TRichString();
  return Text.ToRichString(workbook, ShapeProperties ? ShapeProperties->ShapeThemeFont.get() : nullptr);
}

TComboBoxProperties& TObjectProperties::EnsureComboBoxProperties() {
  if (!FComboBoxProperties) FComboBoxProperties = std::make_unique<TComboBoxProperties>();
  return *FComboBoxProperties;
}

void TObjectProperties::CloneObjectInto(TObjectProperties& copy) const {
  CloneImageInto(copy);
  copy.FShapeFill = FShapeFill ? FShapeFill->Clone() : nullptr;
  copy.FShapeBorder = FShapeBorder ? FShapeBorder->Clone() : nullptr;
  copy.ShapeEffects = ShapeEffects ? ShapeEffects->Clone() : nullptr;
  // The memberwise copy still points at the original's nested objects, so the list is emptied and
  // refilled with clones. Null entries stay null and keep their positions.
  copy.NestedObjects.clear();
  for (const IObjectPropertiesPtr& nested : NestedObjects)
    copy.NestedObjects.push_back(nested ? IObjectPropertiesPtr(nested->Clone()) : nullptr);
}

std::unique_ptr<TBaseImageProperties> TObjectProperties::DoClone() const {
  // The copy constructor is protected, so make_unique cannot reach it.
  std::unique_ptr<TObjectProperties> copy(new TObjectProperties(*this));
  CloneObjectInto(*copy);
  return copy;
}

bool TObjectProperties::Equals(const TSarvexObject* other) const {
  if (!TImageProperties::Equals(other)) return false;
  // The cast itself checks nothing; it leans on the base Equals having returned true.
  const auto& o = static_cast<const TObjectProperties&>(*other);
  return FTextProperties->EqualValues(*o.FTextProperties) && AutoSize == o.AutoSize &&
         EqualsObj(FShapeFill.get(), o.FShapeFill.get()) && EqualsObj(FShapeBorder.get(), o.FShapeBorder.get()) &&
         EqualsObj(ShapeEffects.get(), o.ShapeEffects.get()) && EffectProperties == o.EffectProperties &&
         HLinkClick == o.HLinkClick && HLinkHover == o.HLinkHover && Text == o.Text &&
         EqualsObj(BodyPr.get(), o.BodyPr.get()) && LstStyleXml == o.LstStyleXml && Hidden == o.Hidden &&
         TextLocked == o.TextLocked;
}

std::unique_ptr<TBaseImageProperties> TCommentProperties::DoClone() const {
  // Must build a TCommentProperties, because Clone casts the result down to that type unchecked.
  std::unique_ptr<TCommentProperties> copy(new TCommentProperties(*this));
  CloneObjectInto(*copy);
  return copy;
}

std::unique_ptr<TCommentProperties> TCommentProperties_CreateStandard(int32_t row, int32_t col, TExcelFile& workbook) {
  const TXlsCellRange merged = workbook.CellMergedBounds(row, col);
  // Columns beyond the first: a merge over columns 2 to 4 gives 2, so for column 2 the anchor uses
  // column 2 + 2 + 1 = 5. A single cell gives 0, hence column 3.
  const int32_t mergedColumns = merged.Right > merged.Left ? merged.Right - merged.Left : 0;
  TWorkbookRowColSize sizes(workbook);
  const TClientAnchor anchor(TVevAnchorType::NoMoveNoResize, row - 1, 8, col + mergedColumns + 1, 14, 75, 130, &sizes);
  auto result = std::make_unique<TCommentProperties>(anchor, u"");
  result->DefaultsToLockedAspectRatio = false;
  result->Set_ShapeFill(TShapeFill_Create(true, TSolidFill_Create(TDrawingColor::FromSystem(TSystemColor::infoBk))));
  result->Set_ShapeBorder(TShapeLine_Create(true, TLineStyle_Create(nullptr)));
  return result;
}

} // namespace sarvex
