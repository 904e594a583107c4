// Pictures of page headers and footers: shapes of the sheet's header drawing, found by the name
// of their section. Also the cells a camera picture shows.
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/drawing/OptionTemplates.h"
#include "sarvex/drawing/UrObj.h"

namespace sarvex {

namespace {

// The shape type fills the upper 12 bits of the shape record's first word, above version 2: (75 <<
// 4) | 2 is 0x4B2.
constexpr int32_t PictureFrame = 75;
constexpr int32_t OptRotation = 0x004;

// Folds only a to z, so "lhfirst" matches "LHFIRST" while letters beyond ASCII must be identical.
bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

} // namespace

// A section outside 0 to 5 yields an empty string, which GetSectionString takes as "no such
// section".
std::u16string TDrawing::GetSString(int32_t section) {
  static constexpr const char16_t* Names[] = {u"LH", u"CH", u"RH", u"LF", u"CF", u"RF"};
  return section >= 0 && section <= 5 ? Names[section] : u"";
}

// The suffix chooses the page kind: kind 2 with section 4 gives "CFEVEN", and kinds other than 1
// and 2 use the plain name. An empty name returns early, so a bad section never turns into a bare
// "FIRST" or "EVEN".
std::u16string TDrawing::GetSectionString(int32_t kind, int32_t section) {
  const std::u16string name = GetSString(section);
  if (name.empty()) return name;
  switch (kind) {
  case 1: return name + u"FIRST";
  case 2: return name + u"EVEN";
  default: return name;
  }
}

// Searches from the end, so when two shapes share a name the one with the higher index wins. The
// result still belongs to the drawing; null means there is no cache or no match.
TEscherOPTRecord* TDrawing::FindHeaderOrFooterOpt(int32_t kind, int32_t section) const {
  if (!DwgCache || !DwgCache->Blip) return nullptr;
  const std::u16string name = GetSectionString(kind, section);
  for (int32_t i = DwgCache->Blip->Count() - 1; i >= 0; --i)
    if (SameName(DwgCache->Blip->Item(i)->Get_ShapeName(), name)) return DwgCache->Blip->Item(i);
  return nullptr;
}

// An existing picture of the section keeps its shape and other options: only its image and its
// anchor are replaced. The remaining settings in properties are used when a new shape has to be
// built.
void TDrawing::AssignHeaderOrFooterDrawing(int32_t kind, int32_t section, std::span<const uint8_t> data,
                                           TXlsImgType type, const THeaderOrFooterImageProperties& properties) {
  if (!Get_HeaderImage() || !DrawingGroup) XlsMessages::ThrowException(XlsErr::ErrInternal);
  std::span<const uint8_t> bytes = data;
  // The type is switched together with the bytes, because StorablePicture below judges the data by
  // both.
  if (bytes.empty()) {
    bytes = BlankPicture;
    type = TXlsImgType::Bmp;
  }
  // Converted, or refused, before anything changes.
  std::vector<uint8_t> png;
  // png is the buffer for a converted picture and must live as long as bytes, which may point into
  // it.
  bytes = StorablePicture(bytes, type, png);
  if (TEscherOPTRecord* opt = FindHeaderOrFooterOpt(kind, section)) {
    opt->ReplaceImg(bytes, type);
    opt->SetAnchor(properties.Anchor);
    return;
  }
  const std::u16string name = GetSectionString(kind, section);
  // The group has to exist before Get_DwgGroupCache is read, since each new record is built with
  // that pointer.
  DrawingGroup->EnsureDwgGroup();
  // DgContainer is tested first, so DwgCache is dereferenced here only when there is a drawing
  // container.
  if (!DgContainer || !DwgCache->Anchor) CreateBasicDrawingInfo();
  CheckPatriarch();
  TEscherDwgGroupCache* group = Get_DwgGroupCache();
  TEscherDwgCache* cache = DwgCache.get();
  auto container =
      std::make_unique<TEscherSpContainerRecord>(TEscherRecordHeader(0x000F, 0xF004, 0), group, cache, DwgCache->Patriarch);
  // Plain pointers to the shape, and below to its option table, stay usable after the owning
  // pointers are moved, because a move does not relocate the records.
  TEscherSpContainerRecord* shape = container.get();
  std::unique_ptr<TEscherOPTRecord> opt =
      TOptionTemplates::CreateFromDataImg(bytes, type, properties, name, group, cache, shape);
  TEscherOPTRecord* table = opt.get();
  // A header picture has a size, no cell anchor and no OBJ record.
  shape->ContainedRecords->Add(std::make_unique<TEscherSpRecord>((PictureFrame << 4) | 2, DwgCache->Dg->IncMaxShapeId(),
                                                                 group, cache, shape, false, false, false, true, true));
  shape->ContainedRecords->Add(std::move(opt));
  auto anchor = std::make_unique<TEscherHeaderAnchorRecord>(
      TEscherRecordHeader(0, 0xF010, TEscherHeaderAnchorRecord::DataLength), group, cache, shape);
  // The payload starts as zeros with both size counters at full length, as in a completely loaded
  // record; the picture size is set through SetAnchor below.
  anchor->Data.assign(TEscherHeaderAnchorRecord::DataLength, 0);
  anchor->TotalDataSize = anchor->LoadedDataSize = TEscherHeaderAnchorRecord::DataLength;
  shape->ContainedRecords->Add(std::move(anchor));
  table->SetAnchor(properties.Anchor);
  // A JPEG shows upright as its Exif orientation asks.
  if (const TJpegOrientation jpeg = TImageUtils::GetJPEGOrientation(bytes); jpeg != TJpegOrientation::Normal) {
    // Rotation is 16.16 fixed point: 90 degrees is stored as 90 * 65536 = 5898240.
    table->SetIntProperty(OptRotation, GetJpegAngle(jpeg) * 65536);
    Mirror(GetJpegFlipH(jpeg), GetJpegFlipV(jpeg), *shape);
  }
  if (DwgCache->OptByName) DwgCache->OptByName->AddShapeId(table);
  // Ownership passes to the patriarch last; if building a record throws earlier, container frees
  // the unfinished shape.
  DwgCache->Patriarch->ContainedRecords->Add(std::move(container));
}

// Without a drawing or a matching picture the result is Unknown and stream is left as it was.
TXlsImgType TDrawing::GetDrawingFromStream(int32_t kind, int32_t section, std::vector<uint8_t>& stream) const {
  if (IsEmpty()) return TXlsImgType::Unknown;
  CheckPatriarch();
  const TEscherOPTRecord* opt = FindHeaderOrFooterOpt(kind, section);
  TXlsImgType type = TXlsImgType::Unknown;
  if (opt) opt->GetImageFromStream(stream, type);
  return type;
}

std::unique_ptr<THeaderOrFooterImageProperties> TDrawing::GetHeaderOrFooterImageProperties(int32_t kind,
                                                                                           int32_t section) const {
  if (IsEmpty()) return nullptr;
  const TEscherOPTRecord* opt = FindHeaderOrFooterOpt(kind, section);
  return opt ? HeaderOrFooterProps(*opt) : nullptr;
}

// Macro and BlipFill are not read from the options and keep their defaults.
std::unique_ptr<THeaderOrFooterImageProperties> TDrawing::HeaderOrFooterProps(const TEscherOPTRecord& opt) {
  auto result = THeaderOrFooterImageProperties_Create();
  result->Anchor = opt.GetHeaderAnchor();
  result->FileName = opt.Get_FileName();
  result->Set_CropArea(opt.Get_CropArea());
  result->TransparentColor = opt.Get_TransparentColor();
  result->Brightness = opt.Get_Brightness();
  result->Contrast = opt.Get_Contrast();
  result->Gamma = opt.Get_Gamma();
  result->Grayscale = opt.Get_Grayscale();
  result->BiLevel = opt.Get_BiLevel();
  result->PreferRelativeSize = opt.Get_PreferRelativeSize();
  result->LockAspectRatio = opt.Get_LockAspectRatio();
  // A header picture has no OBJ record: the flags are fixed.
  result->Lock = true;
  result->Print = true;
  result->AutoPic = true;
  result->Published = result->Disabled = result->DefaultSize = result->AutoFill = result->AutoLine = false;
  return result;
}

void TDrawing::DeleteHeaderOrFooterImage(int32_t kind, int32_t section) {
  if (!DwgCache || !DwgCache->Blip) return;
  CheckPatriarch();
  // Removes the whole top-level shape that holds the options, not just the image; a section
  // without a picture is left alone.
  if (TEscherOPTRecord* opt = FindHeaderOrFooterOpt(kind, section)) RemoveTopLevel(opt->FindRoot());
}

// The null range stands for a picture that was not found.
TCellAddressRange TDrawing::GetImageLink(int32_t index, std::u16string_view path, bool byObject,
                                         TExcelFile& workbook) const {
  CheckPatriarch();
  const TEscherOPTRecord* opt = PictureOpt(index, path, byObject);
  return opt ? opt->GetImageLink(workbook) : TCellAddressRange::Null();
}

} // namespace sarvex
