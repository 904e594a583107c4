// The sheet background picture in XLSX: the "picture" element and the image part it names.
#include "sarvex/xlsx/XlsxBackground.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/OtherRecords.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/XlsxRecordWriter.h"

namespace sarvex {

namespace {

struct TImagePart {
  std::u16string_view ContentType;
  std::u16string_view Extension;
};

// In the order of TXlsImgType.
constexpr std::array<TImagePart, 8> ImageParts{{{u"image/x-emf", u".emf"},
                                                {u"image/x-wmf", u".wmf"},
                                                {u"image/jpeg", u".jpeg"},
                                                {u"image/png", u".png"},
                                                {u"image/bmp", u".bmp"},
                                                {u"image/pict", u".pict"},
                                                {u"image/tiff", u".tiff"},
                                                {u"image/gif", u".gif"}}};

const TImagePart* PartOf(TXlsImgType type) {
  const auto i = static_cast<size_t>(type);
  return i < ImageParts.size() ? &ImageParts[i] : nullptr;
}

} // namespace

std::u16string_view BackgroundContentType(TXlsImgType type) {
  const TImagePart* p = PartOf(type);
  return p ? p->ContentType : std::u16string_view();
}

std::u16string_view BackgroundExtension(TXlsImgType type) {
  const TImagePart* p = PartOf(type);
  return p ? p->Extension : std::u16string_view();
}

void ReadBackgroundPicture(TOpenXmlReader& reader, TSheet& sheet) {
  std::u16string target, contentType;
  std::vector<uint8_t> data = reader.GetRelationshipData(u"id", 0, 0, target, contentType);
  reader.FinishTagAndIgnoreChildren();
  // No part (the reader has reported it), or an empty one: there is no picture to keep.
  if (data.empty()) return;
  const TXlsImgType type = TImageUtils::GetImageType(data);
  if (type == TXlsImgType::Unknown) {
    sheet.NoteUnreadFeature(u"background picture");
    return;
  }
  sheet.Set_BgPic(std::make_unique<TBgPicRecord>(type, std::move(data)));
}

// ---- writing

bool TXlsxRecordWriter::HasBackgroundPicture(const TSheet& sheet) {
  return sheet.Get_SheetType() != TSheetType::Dialog && sheet.BackgroundPicture != nullptr;
}

// The element names the image part, which comes with the parts the sheet relates to.
void TXlsxRecordWriter::WritePicture(TSheet& sheet, int32_t& relCounter) {
  if (!HasBackgroundPicture(sheet)) return;
  FDataStream.WriteStartElement(u"picture", false);
  FDataStream.WriteRelationship(u"id", ++relCounter);
  FDataStream.WriteEndElement();
}

// The save has checked beforehand that the picture converts (a bitmap read from an XLS file
// becomes PNG), so a picture without bytes here is a fault of the writer.
void TXlsxRecordWriter::WriteBackgroundPart(TSheet& sheet, int32_t& relCounter) {
  if (!HasBackgroundPicture(sheet)) return;
  const auto* record = dynamic_cast<const TBgPicRecord*>(sheet.BackgroundPicture.get());
  TXlsImgType type = TXlsImgType::Unknown;
  const std::vector<uint8_t> data = record ? record->GetXlsxData(type) : std::vector<uint8_t>();
  if (data.empty() || BackgroundContentType(type).empty()) XlsMessages::ThrowException(XlsErr::ErrInternal);
  ++relCounter;
  // A name of its own, apart from the media the drawing parts number.
  const std::u16string part =
      FDataStream.CreateUniqueUri(u"/xl/media/background1" + std::u16string(BackgroundExtension(type)));
  FDataStream.WritePart(part, BackgroundContentType(type), data);
  FDataStream.CreateRelationshipToUri(FSheetUri, TOpenXmlWriter::MakeRelativeUri(FSheetUri, part), 0,
                                      FDataStream.Namespaces().ImageRelType, FDataStream.GetRId(relCounter));
}

} // namespace sarvex
