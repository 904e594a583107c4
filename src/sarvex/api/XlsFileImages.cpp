// The pictures of the active sheet: 1-based picture indexes checked here, the sheet drawing reads
// and changes them.
#include "sarvex/api/XlsFile.h"

#include "sarvex/core/VevParam.h"
#include "sarvex/styles/ImageUtils.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetObjects.h"

namespace sarvex {

// Reads and changes the pictures of the active sheet by handing each call to the sheet's drawing
// objects. Those may be absent, which counts as no pictures; only AddImage asks for a drawing to
// be created. Indexes are checked from 1 here and passed on from 0. A picture can also be reached
// by its object index, a separate numbering that the last two methods convert to and from.
int32_t TXlsFile::Get_ImageCount() {
  const ISheetObjects* objects = ActiveObjects();
  return objects ? objects->ImageCount() : 0;
}

std::u16string TXlsFile::GetImageName(int32_t imageIndex) {
  return CheckedImages(imageIndex).ImageName(imageIndex - 1);
}

void TXlsFile::GetImage(int32_t imageIndex, std::u16string_view objectPath, TXlsImgType& imageType, TStream& output,
                        bool byObjectIndex) {
  ISheetObjects* objects = ActiveObjects();
  // Both numberings are reported as the picture index.
  const int32_t count = !objects ? 0 : byObjectIndex ? objects->ObjectCount() : objects->ImageCount();
  // The object path takes part only with object indexes, so only that check is given it for its
  // message.
  if (byObjectIndex)
    CheckRangeObjPath(objectPath, imageIndex, 1, count, TVevParam::ImageIndex);
  else
    CheckRange(imageIndex, 1, count, TVevParam::ImageIndex);
  // Gives the output a definite value before anything below can throw.
  imageType = TXlsImgType::Unknown;
  // Without drawing objects the count is 0 and the range 1 to 0, so the check above already
  // refuses the index; this guards the pointer used next.
  if (!objects) XlsMessages::ThrowException(XlsErr{56}, {std::u16string(objectPath)});
  // With a picture index the path is replaced by an empty one and so has no effect.
  imageType = objects->GetImage(imageIndex - 1, byObjectIndex ? objectPath : u"", byObjectIndex, output);
}

void TXlsFile::SetImageProperties(int32_t imageIndex, const TImageProperties& properties) {
  CheckedImages(imageIndex).SetImageProperties(imageIndex - 1, properties);
}

void TXlsFile::SetImage(int32_t imageIndex, std::u16string_view objectPath, std::span<const uint8_t> data) {
  ISheetObjects* objects = ActiveObjects();
  CheckRangeObjPath(objectPath, imageIndex, 1, objects ? objects->ImageCount() : 0, TVevParam::ImageIndex);
  if (!objects) XlsMessages::ThrowException(XlsErr{56}, {std::u16string(objectPath)});
  // The type check takes a vector, so the span is copied for it; the type comes from the bytes
  // themselves and not from the caller.
  const std::vector<uint8_t> bytes(data.begin(), data.end());
  // A path that is not empty also sets the flag beside it, so the caller has no separate argument
  // for that.
  objects->SetImage(imageIndex - 1, objectPath, !objectPath.empty(), data, TImageUtils::GetImageType(bytes));
}

void TXlsFile::AddImage(std::span<const uint8_t> data, const TImageProperties& properties) {
  TSheet& sheet = Sheet(FActiveSheet);
  const std::vector<uint8_t> bytes(data.begin(), data.end());
  const TXlsImgType type = TImageUtils::GetImageType(bytes);
  // A sheet that has no drawing yet gets one here; this happens after the type has been read from
  // the data.
  ISheetObjects* objects = sheet.EnsureDrawing(false).Objects();
  if (!objects) ThrowUnsupportedMember(u"drawing objects");
  // A JPEG passes its EXIF orientation (1 upright).
  const int32_t orientation =
      type == TXlsImgType::Jpeg ? static_cast<int32_t>(TImageUtils::GetJPEGOrientation(bytes)) + 1 : 1;
  objects->AddImage(data, type, properties, orientation, *this);
}

void TXlsFile::DeleteImage(int32_t imageIndex) { CheckedImages(imageIndex).DeleteImage(imageIndex - 1); }

void TXlsFile::ClearImage(int32_t imageIndex) { CheckedImages(imageIndex).ClearImage(imageIndex - 1); }

int32_t TXlsFile::ImageIndexToObjectIndex(int32_t imageIndex) {
  const int32_t index = CheckedImages(imageIndex).ImageIndexToObjectIndex(imageIndex - 1);
  // A negative answer becomes -1, and any other is raised to count from 1, so 0 comes back as 1.
  return index < 0 ? -1 : index + 1;
}

int32_t TXlsFile::ObjectIndexToImageIndex(int32_t objectIndex) {
  // The index is checked against the objects here and not the pictures, as the two counts can
  // differ.
  const int32_t index = CheckedObjects(objectIndex, u"").ObjectIndexToImageIndex(objectIndex - 1);
  return index < 0 ? -1 : index + 1;
}

} // namespace sarvex
