/*
 * Implements the description of a drawing object, which may hold child descriptions and so form a
 * tree. Cloning goes down that tree through the child list and back into each child. Options and
 * anchor of a group can be taken from its first child, and alternate text builds on the options
 * found that way. The texture picture comes either from bytes held in the shape's own options or
 * from the workbook, addressed by number and object path.
 */
#include "sarvex/drawing/ShapeProperties.h"

#include "runtime/Stream.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/drawing/EscherBlip.h"
#include "sarvex/styles/ImageUtils.h"

namespace sarvex {

// Children passes its 1-based index less one, so Children(0) arrives as -1 and raises here. The
// reference points into the vector, and a later Add may invalidate it.
const IShapePropertiesPtr& TShapePropertiesList::Get_Item(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= FItems.size()) TVevMessages::ThrowException(VevErr::InvalidIndex, {index});
  return FItems[static_cast<size_t>(index)];
}

// Null entries are copied as null so that the positions of the other children stay the same.
std::unique_ptr<TShapePropertiesList> TShapePropertiesList::Clone() const {
  auto result = std::make_unique<TShapePropertiesList>();
  for (const IShapePropertiesPtr& item : FItems) result->Add(item ? item->Clone() : nullptr);
  return result;
}

// The list exists from construction on; the child methods use it without a null test.
TShapeProperties::TShapeProperties() : FChildren(std::make_unique<TShapePropertiesList>()) {}
TShapeProperties::~TShapeProperties() = default;

IShapePropertiesPtr TShapeProperties_Create() { return std::make_shared<TShapeProperties>(); }

// Null text returns early and needs no workbook. The theme font may be null and is passed on as
// such.
TRichString TShapeProperties::TextAsRichString(TExcelFile* workbook) const {
  if (Text.IsNull()) return TRichString();
  return Text.ToRichString(workbook, ShapeThemeFont.get());
}

// The copy is written out field by field, so a field added to the class has to be added here too
// or clones will carry its default.
IShapePropertiesPtr TShapeProperties::Clone() const {
  auto result = std::make_shared<TShapeProperties>();
  // Every field; deep copies of what would otherwise be shared.
  auto children = FChildren->Clone();
  result->ShapeId = ShapeId;
  result->Text = Text;
  result->TextFlags = TextFlags;
  result->TextRotation = TextRotation;
  result->RotateTextWithShape = RotateTextWithShape;
  result->FlipH = FlipH;
  result->FlipV = FlipV;
  result->Anchor = Anchor.Clone();
  result->ShapeType = ShapeType;
  result->ObjectType = ObjectType;
  result->ShapeName = ShapeName;
  result->ObjectPathAbsolute = ObjectPathAbsolute;
  // The constructor gives every shape an option list, so a source without one must overwrite it
  // with null.
  result->ShapeOptions = ShapeOptions ? ShapeOptions->Clone() : nullptr;
  result->Print = Print;
  result->Visible = Visible;
  result->ShapeGeom = ShapeGeom ? ShapeGeom->Clone() : nullptr;
  result->ShapeThemeFont = ShapeThemeFont ? ShapeThemeFont->Clone() : nullptr;
  result->ShapeGeometry = ShapeGeometry;
  result->IsActiveX = IsActiveX;
  result->IsOleObject = IsOleObject;
  result->IsInternal = IsInternal;
  result->zOrder = zOrder;
  result->FChildren = std::move(children);
  return result;
}

// Drops the leading backslash and the first component: "\1\2\3" gives "2\3". A path with one
// component, or without the leading backslash, gives an empty string.
std::u16string TShapeProperties::Get_ObjectPath() const {
  if (ObjectPathAbsolute.empty() || ObjectPathAbsolute[0] != u'\\') return u"";
  const std::u16string rest = ObjectPathAbsolute.substr(1);
  const size_t slash = rest.find(u'\\');
  if (slash == std::u16string::npos || slash == 0) return u"";
  return rest.substr(slash + 1);
}

std::u16string TShapeProperties::Get_ObjectPathShapeId() const { return u"|" + Convert::ToString(ShapeId); }

// Follows first children down until a shape has an anchor or no children. The result refers to a
// member of the shape reached, so it is valid only while that shape lives.
const IShapeOptionListPtr& TShapeProperties::GetNestedOptions(const TShapeProperties& properties) {
  if (properties.Anchor.HasValue() || properties.Get_ChildrenCount() == 0) return properties.ShapeOptions;
  return GetNestedOptions(*properties.Children(1));
}

// Looks a single level down, unlike GetNestedOptions, and only when there are at least two
// children and the first is NotPrimitive; otherwise the shape's own anchor is returned, null or
// not.
TClientAnchor TShapeProperties::GetNestedAnchor(const TShapeProperties& properties) {
  if (properties.Anchor.IsNull() && properties.Get_ChildrenCount() >= 2 &&
      properties.Children(1)->ShapeType == TShapeType::NotPrimitive)
    return properties.Children(1)->Anchor;
  return properties.Anchor;
}

std::u16string TShapeProperties::GetAlternateText() const {
  const IShapeOptionListPtr& options = Get_NestedOptions();
  if (!options) return u"";
  std::u16string text = options->AsUnicodeString(TShapeOption::wzDescription, u"");
  if (text.empty()) text = options->AsUnicodeString(TShapeOption::gtextUNICODE, u"");
  // The shape's own name is the default of this last lookup. For a group the options may be a
  // child's while the name remains the group's.
  if (text.empty()) text = options->AsUnicodeString(TShapeOption::gtextRTF, ShapeName);
  return text;
}

// Both sizes are zeroed first and set only once there is a picture, so a null result always comes
// with 0 by 0.
std::unique_ptr<TStream> TShapeProperties::GetTextureImageStream(TExcelFile& workbook, double& widthInPoints,
                                                                 double& heightInPoints) const {
  widthInPoints = 0;
  heightInPoints = 0;
  if (!ShapeOptions) return nullptr;
  const TShapeOptionValue blip = ShapeOptions->Get_Item(TShapeOption::fillBlip);
  auto stream = std::make_unique<morvaine::runtime::TMemoryStream>();
  if (blip.Get_IsByteArray() || blip.Get_IsImageByteArray()) {
    const std::span<const uint8_t> bytes = blip.Get_AsByteArray();
    if (bytes.size() < 4) return nullptr;
    TXlsImgType type;
    // The first two bytes form a little-endian word whose low four bits are dropped: 0x00 0x6E
    // gives 0x6E00, then 0x6E0, which is PNG. An unlisted value means no picture.
    switch ((bytes[0] | bytes[1] << 8) >> 4) {
    case 0x3D4: type = TXlsImgType::Emf; break;
    case 0x216: type = TXlsImgType::Wmf; break;
    case 0x46A: type = TXlsImgType::Jpeg; break;
    case 0x6E0: type = TXlsImgType::Png; break;
    case 0x7A8: type = TXlsImgType::Bmp; break;
    default: return nullptr;
    }
    std::vector<uint8_t> picture;
    TEscherBSERecord::SaveGraphicToStream(bytes, 0, picture, type);
    stream->Write(picture.data(), static_cast<int32_t>(picture.size()));
  } else if (blip.Get_IsNumber() && blip.Number > 0 && blip.Number <= INT32_MAX) {
    // Here the fill holds a picture number instead of bytes. The range test in the condition
    // guarantees that it fits the cast.
    TXlsImgType type = TXlsImgType::Unknown;
    workbook.GetImage(static_cast<int32_t>(blip.Number), Get_ObjectPath(), type, *stream, false);
  } else {
    return nullptr;
  }
  if (stream->Size() == 0) return nullptr;
  // Writing left the position at the end; the caller expects to read from the first byte.
  stream->SetPosition(0);
  // Sizes are stored in EMU, 12700 to a point, so 914400 gives 72 points. A missing option gives
  // 0.
  widthInPoints = ShapeOptions->AsInt32(TShapeOption::fillWidth, 0) / 12700.0;
  heightInPoints = ShapeOptions->AsInt32(TShapeOption::fillHeight, 0) / 12700.0;
  return stream;
}

} // namespace sarvex
