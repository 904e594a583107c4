// The pictures of a sheet drawing for the workbook API: their properties and their bytes.
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/styles/ImageUtils.h"

namespace sarvex {

namespace {

constexpr int32_t OptCropTop = 0x100, OptCropBottom = 0x101, OptCropLeft = 0x102, OptCropRight = 0x103;
constexpr int32_t OptFileName = 0x105, OptTransparent = 0x107, OptContrast = 0x108, OptBrightness = 0x109;
// The picture flags and the lock group each pack several booleans into one property, so they are
// read with a bit mask.
constexpr int32_t OptGamma = 0x10A, OptPictureFlags = 0x13F, OptAltText = 0x381, OptLockGroup = 0x7F;

// The option table and the anchor are both records of the shape container, so the anchor is looked
// up through the parent. The result is null when the table has no parent or the shape has no such
// anchor.
TEscherImageAnchorRecord* AnchorOfOpt(const TEscherOPTRecord& opt) {
  const TEscherContainerRecord* shape = opt.Get_Parent();
  return shape ? shape->FindRec<TEscherImageAnchorRecord>() : nullptr;
}

} // namespace

std::unique_ptr<TImageProperties> TDrawing::GetImageProperties(int32_t imageIndex, TExcelFile&) {
  const TEscherOPTRecord* opt = GetBlip(imageIndex);
  auto result = std::make_unique<TImageProperties>();
  // Inc here is paired with Dec in SetImageProperties, so an anchor that is read and written back
  // keeps its position.
  if (const TEscherImageAnchorRecord* anchor = AnchorOfOpt(*opt)) result->Anchor = anchor->GetAnchor().Inc();
  result->Set_ShapeName(opt->Get_ShapeName());
  result->AltText = opt->Has(OptAltText) ? opt->GetString(OptAltText) : std::u16string();
  result->FileName = opt->Has(OptFileName) ? opt->GetString(OptFileName) : std::u16string();
  result->Set_CropArea(TCropArea::Create(opt->GetInt(OptCropTop, 0), opt->GetInt(OptCropBottom, 0),
                                         opt->GetInt(OptCropLeft, 0), opt->GetInt(OptCropRight, 0)));
  // -1 stands for no transparent colour. Colours are read as unsigned values, so none of them can
  // be mistaken for it, not even 0.
  result->TransparentColor = opt->Has(OptTransparent) ? static_cast<int64_t>(opt->GetUInt(OptTransparent, 0)) : -1;
  result->Contrast = opt->GetInt(OptContrast, 0x10000);
  result->Brightness = opt->GetInt(OptBrightness, 0);
  result->Gamma = opt->GetInt(OptGamma, 0);
  result->Grayscale = opt->GetBool(OptPictureFlags, uint16_t{0x04}, false);
  result->BiLevel = opt->GetBool(OptPictureFlags, uint16_t{0x02}, false);
  result->LockAspectRatio = opt->GetBool(OptLockGroup, uint16_t{0x80}, true);
  // Without an object record, Lock and Print keep the defaults of TImageProperties.
  if (const RUrObj* obj = RUrObj::OfShape(opt->Get_Parent())) {
    result->Lock = obj->Get_IsLocked();
    result->Print = obj->Get_IsPrintable();
  }
  return result;
}

// Writes only the anchor, the shape name and the alternative text; the other properties are not
// applied. A null anchor leaves the picture where it is.
void TDrawing::SetImageProperties(int32_t imageIndex, const TImageProperties& properties) {
  TEscherOPTRecord* opt = GetBlip(imageIndex);
  if (TEscherImageAnchorRecord* anchor = AnchorOfOpt(*opt); anchor && !properties.Anchor.IsNull())
    anchor->SetAnchor(properties.Anchor.Dec());
  opt->Set_ShapeName(properties.ShapeName);
  // An empty text removes the property, which GetImageProperties then reads back as an empty
  // string.
  if (properties.AltText.empty())
    opt->RemoveProperty(OptAltText);
  else
    opt->SetStringProperty(OptAltText, properties.AltText);
}

void TDrawing::SetImage(int32_t index, std::u16string_view path, bool byObject, std::span<const uint8_t> data,
                        TXlsImgType type) {
  TEscherOPTRecord* opt = PictureOpt(index, path, byObject);
  // An object that shows no picture has none to replace.
  if (!opt) XlsMessages::ThrowException(XlsErr{25});
  // Empty data blanks the picture. The check comes after the lookup, so an object without a
  // picture raises the error in this case too.
  if (data.empty()) {
    ClearImage(*opt);
    return;
  }
  // The span below is a view and may point into this buffer, which must therefore live until
  // ReplaceImg returns.
  std::vector<uint8_t> png;
  const std::span<const uint8_t> stored = StorablePicture(data, type, png);
  opt->ReplaceImg(stored, type);
}

void TDrawing::ClearImage(int32_t imageIndex) { ClearImage(*GetBlip(imageIndex)); }

// The shape stays in the drawing and shows a blank bitmap instead.
void TDrawing::ClearImage(TEscherOPTRecord& opt) { opt.ReplaceImg(BlankPicture, TXlsImgType::Bmp); }

} // namespace sarvex
