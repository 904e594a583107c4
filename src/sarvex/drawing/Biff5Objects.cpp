/*
 * Turns the picture records of old-format sheets into ordinary pictures of the sheet drawing.
 * CreateOldObject keeps an object record only when its type is 8; LoadOldPicture later joins that
 * object with the image data, and AddBiff5Picture decodes the data and passes them to the sheet's
 * objects. The object supplies the anchor and the workbook, so an image without one cannot be
 * placed. Reads past the end of a record throw ERangeError; inside AddBiff5Picture this becomes a
 * trace entry, so one bad picture does not stop the load.
 */
#include "sarvex/drawing/Biff5Objects.h"

#include <string>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetObjects.h"

namespace sarvex {

namespace {

[[noreturn]] void PastTheRecord() { throw ERangeError(u"The record ends before the field read."); }

// The record's data from offset on, then the whole data of each continuation.
std::vector<uint8_t> DataFrom(const TxBaseRecord& record, size_t offset) {
  // At least one byte after the offset must lie in the first record itself, even when
  // continuations follow, so the result is never empty.
  if (record.Data.size() <= offset) PastTheRecord();
  std::vector<uint8_t> out(record.Data.begin() + static_cast<std::ptrdiff_t>(offset), record.Data.end());
  for (const TxBaseRecord* piece = record.Continue.get(); piece; piece = piece->Continue.get()) {
    if (piece->Data.empty()) PastTheRecord();
    out.insert(out.end(), piece->Data.begin(), piece->Data.end());
  }
  return out;
}

// Widens byte by byte, which is right only for ASCII text such as the digits from std::to_string.
std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

void TraceLeftOut(std::u16string_view sheetName, const RUrObj95* obj, std::u16string_view why) {
  std::u16string where = u"on sheet \"" + std::u16string(sheetName) + u"\"";
  if (obj) {
    // The row and column reads can throw on a short record, and this function runs while such a
    // record is being reported. The whole position is built before it is appended, so a throw
    // leaves the text without a half-written position.
    try {
      where += u" at row " + Ascii(std::to_string(obj->Get_Row1() + 1)) + u", column " +
               Ascii(std::to_string(obj->Get_Col1() + 1));
    } catch (const ERangeError&) {
      where += u" (its anchor cut short)";
    }
  }
  TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
      SarvexError::RecoveryInvalidRecordProperty,
      u"An old-format picture " + where + u" was left out: " + std::u16string(why) + u"."));
}

} // namespace

// ---- OBJ

int32_t RUrObj95::Word(int32_t pos) const {
  // Both bytes of the word must be present: the last anchor field, at 24, needs a record of 26
  // bytes.
  if (pos + 2 > Get_DataSize()) PastTheRecord();
  return GetWord(pos);
}

std::unique_ptr<TBaseRecord> RUrObj95::MemberwiseClone() const {
  // The constructor takes the chain by non-const reference, so an empty named variable is needed;
  // CopyBaseTo then fills in the base part. The workbook pointer is shared with the copy, not
  // cloned.
  std::unique_ptr<TContinueRecord> none;
  auto copy = std::make_unique<RUrObj95>(std::vector<uint8_t>{}, FExcelFile, none);
  CopyBaseTo(*copy);
  return copy;
}

int32_t RUrObj95::ObjType() const {
  const int32_t type = Word(4);
  return type <= 20 && type != 10 ? type : -1;
}

TVevAnchorType RUrObj95::Get_AnchorType() const {
  // Only the low byte counts. 0x06 gives MoveAndResize and 0x04 MoveNoResize, while 0x02 alone
  // gives NoMoveNoResize, because resizing without moving has no anchor type here.
  const int32_t flags = Word(8) & 0xFF;
  const bool sizes = (flags & 0x02) != 0, moves = (flags & 0x04) != 0;
  if (moves) return sizes ? TVevAnchorType::MoveAndResize : TVevAnchorType::MoveNoResize;
  return TVevAnchorType::NoMoveNoResize;
}

TClientAnchor RUrObj95::Anchor() const {
  // The leading false means "not on a chart sheet", which turns on the row and column checks of
  // the constructor, so a bad cell throws here.
  return TClientAnchor(false, Get_AnchorType(), Get_Row1(), Get_Dy1(), Get_Col1(), Get_Dx1(), Get_Row2(), Get_Dy2(),
                       Get_Col2(), Get_Dx2());
}

// ---- IMDATA

std::unique_ptr<TBaseRecord> TImDataRecord::MemberwiseClone() const {
  std::unique_ptr<TContinueRecord> none;
  std::unique_ptr<RUrObj95> obj;
  // The downcast holds because RUrObj95's clone makes an RUrObj95. The copy gets its own picture
  // object, since each record is the single owner of its object.
  if (FPictureObj) obj.reset(static_cast<RUrObj95*>(FPictureObj->MemberwiseClone().release()));
  auto copy = std::make_unique<TImDataRecord>(std::vector<uint8_t>{}, std::move(obj), none);
  CopyBaseTo(*copy);
  return copy;
}

TXlsImgType TImDataRecord::ImgType() const {
  // A record too short for both words is reported as Unknown instead of throwing.
  if (Get_DataSize() < 4) return TXlsImgType::Unknown;
  const int32_t format = GetWord(0), environment = GetWord(2);
  if (format == 2 && environment == 1) return TXlsImgType::Wmf;
  if (format == 9) return TXlsImgType::Png;
  return TXlsImgType::Unknown;
}

std::vector<uint8_t> TImDataRecord::GetDataStream(bool asBitmap) const {
  // The bitmap starts after 8 bytes, the last four of them its declared length; the metafile
  // starts 8 bytes later.
  const std::vector<uint8_t> data = DataFrom(*this, asBitmap ? 8 : 16);
  if (!asBitmap) return data;
  if (Get_DataSize() < 8) PastTheRecord();
  // Adding in 64 bits keeps the sum from wrapping before its low four bytes are written, lowest
  // first: a length of 1000 gives 1014, stored as F6 03 00 00.
  const uint64_t fileSize = static_cast<uint64_t>(GetCardinal(4)) + 14;
  std::vector<uint8_t> out = {'B', 'M'};
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(fileSize >> (8 * i)));
  // These eight zeros complete the 14-byte file header (2 + 4 + 8); the last four are the pixel
  // offset.
  out.insert(out.end(), 8, 0);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<uint8_t> TImDataRecord::ImgData(TXlsImgType& type) const {
  type = ImgType();
  if (type == TXlsImgType::Wmf) return GetDataStream(false);
  if (type != TXlsImgType::Png) return {};
  // The codec reads the bitmap with a file header that finds its pixels; one it cannot decode
  // is kept as that bitmap.
  const std::vector<uint8_t> bmp = TImageUtils::DibToBmp(DataFrom(*this, 8), 0);
  // Resetting the type makes AddBiff5Picture report an unsupported format, not unreadable data.
  if (bmp.empty()) {
    type = TXlsImgType::Unknown;
    return {};
  }
  // Goes in as the source format and comes back as the format of the result, so the bytes count as
  // PNG only when both the data and this value say so.
  TXlsImgType converted = TXlsImgType::Bmp;
  std::vector<uint8_t> png = TImageUtils::ImgConvert(bmp, converted);
  if (!png.empty() && converted == TXlsImgType::Png) return png;
  type = TXlsImgType::Bmp;
  return bmp;
}

std::unique_ptr<TImageProperties> TImDataRecord::GetImgProps() const {
  if (!FPictureObj) XlsMessages::ThrowException(XlsErr::ErrInternal);
  auto props = std::make_unique<TImageProperties>(FPictureObj->Anchor(), u"");
  props->DefaultsToLockedAspectRatio = true;
  return props;
}

void AddBiff5Picture(ISheetObjects& objects, const TImDataRecord& record, std::u16string_view sheetName) {
  const RUrObj95* obj = record.PictureObj();
  // AddImage takes the workbook by reference, so an object without one is refused before the
  // dereference.
  if (!obj || !obj->ExcelFile()) {
    TraceLeftOut(sheetName, nullptr, u"no picture object comes before it");
    return;
  }
  TXlsImgType type = TXlsImgType::Unknown;
  // A picture the record or the picture adder cannot read is left out like a record cut short.
  try {
    // ImgData sets the type before it reads the picture, so after a throw the type still selects
    // the right reason for the trace below.
    const std::vector<uint8_t> data = record.ImgData(type);
    if (!data.empty()) {
      std::unique_ptr<TImageProperties> props = record.GetImgProps();
      // The workbook API adds pictures over 1-based anchors.
      props->Anchor = props->Anchor.Inc();
      objects.AddImage(data, type, *props, 1, *obj->ExcelFile());
      return;
    }
  } catch (const ESarvexException&) {
  } catch (const ERangeError&) {
  }
  TraceLeftOut(sheetName, obj, type == TXlsImgType::Unknown ? u"its format is not a metafile or a bitmap"
                                                             : u"its picture data cannot be read");
}

// ---- The hook of the old-format loaders

std::unique_ptr<TxBaseRecord> TDrawingFactory::CreateOldObject(std::vector<uint8_t> data, TExcelFile* workbook,
                                                               std::unique_ptr<TContinueRecord>& continuation) const {
  // The data and the chain are taken over before the type is known; for another type they are
  // destroyed with the record and the caller gets null.
  auto obj = std::make_unique<RUrObj95>(std::move(data), workbook, continuation);
  if (obj->ObjType() != 8) return nullptr;
  return obj;
}

void TDrawingFactory::LoadOldPicture(TSheet& sheet, std::u16string_view sheetName,
                                     std::unique_ptr<TxBaseRecord> pictureObject, std::vector<uint8_t> data,
                                     std::unique_ptr<TContinueRecord>& continuation) const {
  std::unique_ptr<RUrObj95> obj;
  // Ownership moves only once the cast has succeeded. A record of another class stays with
  // pictureObject, which frees it, and the picture is then treated as having no object.
  if (auto* made = dynamic_cast<RUrObj95*>(pictureObject.get())) {
    pictureObject.release();
    obj.reset(made);
  }
  const TImDataRecord record(std::move(data), std::move(obj), continuation);
  // Checked before the sheet is asked for its drawing, so a picture without an object does not
  // touch it.
  if (!record.PictureObj()) {
    TraceLeftOut(sheetName, nullptr, u"no picture object comes before it");
    return;
  }
  ISheetObjects* objects = sheet.EnsureDrawing(false).Objects();
  if (!objects) ThrowUnsupportedMember(u"drawing objects");
  AddBiff5Picture(*objects, record, sheetName);
}

} // namespace sarvex
