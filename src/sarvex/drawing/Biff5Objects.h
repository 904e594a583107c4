#pragma once
// The pictures of BIFF5 and older sheets: an OBJ record in the old fixed layout (object type and
// anchor) followed by an IMDATA record holding a Windows metafile or a device-independent
// bitmap. Both are read only; a picture read this way becomes an ordinary picture of the sheet
// drawing.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/records/BaseRecord.h"
#include "sarvex/styles/ImageUtils.h"

namespace sarvex {

class ISheetObjects;
class TExcelFile;
class TImageProperties;

class RUrObj95 : public TxBaseRecord {
public:
  static constexpr int32_t RecordId = 0x005D;
  // Takes the continuation chain over (the variable is left empty).
  RUrObj95(std::vector<uint8_t> data, TExcelFile* excelFile, std::unique_ptr<TContinueRecord>& continuation)
      : TxBaseRecord(RecordId, std::move(data), continuation), FExcelFile(excelFile) {}
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;

  // The object type (0..9, 11..20); -1 for 10 and anything above 20. Every reader below raises
  // ERangeError when the record ends before its field.
  int32_t ObjType() const;
  TVevAnchorType Get_AnchorType() const;
  int32_t Get_Col1() const { return Word(10); }
  int32_t Get_Dx1() const { return Word(12); }
  int32_t Get_Row1() const { return Word(14); }
  int32_t Get_Dy1() const { return Word(16); }
  int32_t Get_Col2() const { return Word(18); }
  int32_t Get_Dx2() const { return Word(20); }
  int32_t Get_Row2() const { return Word(22); }
  int32_t Get_Dy2() const { return Word(24); }
  // The anchor as stored, checked against the sheet's limits, its offsets clamped.
  TClientAnchor Anchor() const;
  TExcelFile* ExcelFile() const { return FExcelFile; }

private:
  int32_t Word(int32_t pos) const;
  TExcelFile* FExcelFile;
};

class TImDataRecord : public TxBaseRecord {
public:
  static constexpr int32_t RecordId = 0x007F;
  // Takes the continuation chain and the picture object (may be null) over.
  TImDataRecord(std::vector<uint8_t> data, std::unique_ptr<RUrObj95> pictureObj,
                std::unique_ptr<TContinueRecord>& continuation)
      : TxBaseRecord(RecordId, std::move(data), continuation), FPictureObj(std::move(pictureObj)) {}
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;

  // Wmf for format 2 in environment 1, Png for a bitmap (format 9), Unknown otherwise.
  TXlsImgType ImgType() const;
  // The picture data from the record and its continuations: a bitmap behind a 14-byte file header
  // whose size is the declared length + 14 and whose pixel offset is 0, or a metafile without the
  // first 16 bytes of the record. Raises ERangeError when the data end before the picture or a
  // continuation is empty. Its size is that of the records, never the declared length.
  std::vector<uint8_t> GetDataStream(bool asBitmap) const;
  // The picture ready to add: a bitmap decoded and saved as PNG (type Png), or, when it cannot be
  // decoded, as a BMP file (type Bmp); a metafile as it is (type Wmf); empty for anything else.
  std::vector<uint8_t> ImgData(TXlsImgType& type) const;
  // A picture over the picture object's anchor; needs the picture object.
  std::unique_ptr<TImageProperties> GetImgProps() const;
  const RUrObj95* PictureObj() const { return FPictureObj.get(); }

private:
  std::unique_ptr<RUrObj95> FPictureObj;
};

// The sheet's step for an IMDATA record: its picture goes to the sheet drawing's objects. A
// record without picture object, of another format or without a usable picture adds nothing and
// leaves a trace entry naming the sheet (and the anchor when there is one).
void AddBiff5Picture(ISheetObjects& objects, const TImDataRecord& record, std::u16string_view sheetName);

} // namespace sarvex
