#pragma once
// Records that the model carries from the file it read to the file it writes: raw-body record
// classes that tag what was read so that it is placed in the right slot, and the few with
// behaviour of their own (CODENAME, INTERFACEHDR, COUNTRY, SHEETEXT, BGPIC).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/ExcelColor.h"
#include "sarvex/records/RawRecord.h"
#include "sarvex/styles/ImageUtils.h"

namespace sarvex {

#define SARVEX_RAW_RECORD(Name)                                                                                       \
  class Name : public TRawRecordOf<Name> {                                                                            \
  public:                                                                                                             \
    using TRawRecordOf::TRawRecordOf;                                                                                 \
  };

SARVEX_RAW_RECORD(TInterfaceEndRecord)
SARVEX_RAW_RECORD(TExcel9FileRecord)
SARVEX_RAW_RECORD(TObNoMacrosRecord)
SARVEX_RAW_RECORD(TObProjRecord)
SARVEX_RAW_RECORD(TOleObjectSizeRecord)
SARVEX_RAW_RECORD(TDocRouteRecord)
SARVEX_RAW_RECORD(TRecipNameRecord)
SARVEX_RAW_RECORD(TUserBViewRecord)
SARVEX_RAW_RECORD(TWebPubRecord)
SARVEX_RAW_RECORD(TWOptRecord)
SARVEX_RAW_RECORD(TLelRecord)
SARVEX_RAW_RECORD(TFnGroupRecord)
SARVEX_RAW_RECORD(TMetaDataRecord)
SARVEX_RAW_RECORD(TRTDRecord)
SARVEX_RAW_RECORD(TDConnRecord)
SARVEX_RAW_RECORD(TTabIdRecord)
SARVEX_RAW_RECORD(TGUIDTypeLibRecord)
SARVEX_RAW_RECORD(TBigNameRecord)
SARVEX_RAW_RECORD(TScenManRecord)
SARVEX_RAW_RECORD(TScenarioRecord)
SARVEX_RAW_RECORD(TRRSortRecord)
SARVEX_RAW_RECORD(TLRngRecord)
SARVEX_RAW_RECORD(TDConRecord)
SARVEX_RAW_RECORD(TDConNameRecord)
SARVEX_RAW_RECORD(TDConBinRecord)
SARVEX_RAW_RECORD(TDConRefRecord)
SARVEX_RAW_RECORD(TFeatRecord)
SARVEX_RAW_RECORD(TFeat1112Record)
SARVEX_RAW_RECORD(TFeatHdr11Record)
SARVEX_RAW_RECORD(TList12Record)
SARVEX_RAW_RECORD(TFrtInfoRecord)
SARVEX_RAW_RECORD(TPhoneticRecord)
SARVEX_RAW_RECORD(TPivotTableRecord)

// The sort settings of the sheet's last sort, kept as read in the sort-and-filter block.
class TSortRecord : public TRawRecordOf<TSortRecord> {
public:
  static constexpr int32_t RecordId = 0x0090;
  using TRawRecordOf::TRawRecordOf;
};

// The ids of the auto-filter drop-down objects, kept as read in the sort-and-filter block.
class TDropDownObjIdsRecord : public TRawRecordOf<TDropDownObjIdsRecord> {
public:
  static constexpr int32_t RecordId = 0x0874;
  using TRawRecordOf::TRawRecordOf;
};

#define SARVEX_PIVOT_RECORD(Name)                                                                                     \
  class Name : public TRawRecordOf<Name, TPivotTableRecord> {                                                         \
  public:                                                                                                             \
    using TRawRecordOf::TRawRecordOf;                                                                                 \
  };

SARVEX_PIVOT_RECORD(TSxViewRecord)
SARVEX_PIVOT_RECORD(TSxViewLinkRecord)
SARVEX_PIVOT_RECORD(TPivotChartBitsRecord)
SARVEX_PIVOT_RECORD(TChartSBaseRefRecord)
SARVEX_PIVOT_RECORD(TPivotCacheRecord)
SARVEX_PIVOT_RECORD(TPivotSheetRecord)

#undef SARVEX_RAW_RECORD
#undef SARVEX_PIVOT_RECORD

class TQSIRecord : public TRawRecordOf<TQSIRecord> {
public:
  using TRawRecordOf::TRawRecordOf;
  // Whether the id belongs to a query-table block.
  static bool IsQuery(int32_t recordId);
};

class TSortDataRecord : public TRawRecordOf<TSortDataRecord> {
public:
  using TRawRecordOf::TRawRecordOf;
  // What the sort settings belong to: bits 3-5 of the word at 12.
  int32_t spf() const { return static_cast<int32_t>((SafeWord(Data, 12) >> 3) & 7); }
};

// CODENAME (0x01BA): the code name of the workbook or of a sheet.
class TCodeNameRecord : public TRawRecordOf<TCodeNameRecord> {
public:
  static constexpr int32_t RecordId = 0x01BA;
  using TRawRecordOf::TRawRecordOf;
  explicit TCodeNameRecord(std::u16string_view name);
  std::u16string Get_SheetName() const;
};

// CODEPAGE (0x0042): the code page of the file's 8-bit texts. The record read is kept as read; a
// BIFF8 save writes 1200 (UTF-16) whatever was read, as BIFF8 texts carry their own encoding and
// readers that trust the record would take them for texts of another code page.
class TCodePageRecord : public TRawRecordOf<TCodePageRecord> {
public:
  static constexpr int32_t RecordId = 0x0042;
  static constexpr uint16_t Utf16CodePage = 1200;
  static constexpr int32_t StandardSize = 6;
  using TRawRecordOf::TRawRecordOf;
  static void SaveBiff8Record(IDataStream& dataStream);
};

// INTERFACEHDR (0x00E1): a code page; the body is never enciphered.
class TInterfaceHdrRecord : public TRawRecordOf<TInterfaceHdrRecord> {
public:
  static constexpr int32_t RecordId = 0x00E1;
  // An empty body becomes B0 04 (code page 1200).
  TInterfaceHdrRecord(int32_t id, std::vector<uint8_t> data, std::unique_ptr<TContinueRecord>& continuation);
  TInterfaceHdrRecord(int32_t id, std::vector<uint8_t> data);
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
};

// COUNTRY (0x008C): the default country and the country of the system settings.
class TCountryRecord : public TRawRecordOf<TCountryRecord> {
public:
  static constexpr int32_t RecordId = 0x008C;
  using TRawRecordOf::TRawRecordOf;
  // The record written when the workbook has none: 01 00 01 00.
  TCountryRecord() : TRawRecordOf(RecordId, {1, 0, 1, 0}) {}
};

// SHEETEXT (0x0862): the tab colour of a sheet.
class TSheetExtRecord : public TBaseRecord {
public:
  static constexpr int32_t RecordId = 0x0862;
  static constexpr int32_t BodySize = 40;
  // From a body read from a file.
  TSheetExtRecord(int32_t id, std::span<const uint8_t> data);
  explicit TSheetExtRecord(const TExcelColor& tabColor);

  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo* sheetInfo) const override { return MemberwiseClone(); }
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TSheetExtRecord>(*this); }
  int32_t Get_GetId() const override { return FId; }
  // The palette index is that of the workbook being written.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  int32_t TotalSize() const override { return BodySize + 4; }
  int32_t TotalSizeNoHeaders() const override { return BodySize; }

  const TExcelColor& GetTabColor() const { return FTabColor; }
  void SetTabColor(const TExcelColor& color) { FTabColor = color; }
  bool Calculated = true;
  bool NotPublished = false;

  TSheetExtRecord(const TSheetExtRecord&) = default;

private:
  int32_t FId = RecordId;
  TExcelColor FTabColor;
};

// BGPIC (0x00E9): the background picture of a sheet. Its body is the picture format 9 (bitmap),
// the environment 1, the size of the picture data, then the data: a device-independent bitmap
// with a 12-byte core header. A record read from a file is written back as read; a picture given
// as a file is turned into that form when written, decoded to 24 bits per pixel unless it is a
// bitmap that takes a core header as it is.
class TBgPicRecord : public TBaseRecord {
public:
  static constexpr int32_t RecordId = 0x00E9;
  static constexpr int32_t ContinueId = 0x003C;
  static constexpr int32_t MaxFirstBody = 0x201C;
  static constexpr int32_t MaxContinueBody = 0x2014;
  static constexpr int32_t HeaderSize = 8;

  // From a file: the body and its CONTINUE chain joined (the variable is left empty). A body too
  // short for its header, or pieces longer than the size it declares, fail with XlsErr 4; pieces
  // shorter than it load and fail when written.
  TBgPicRecord(int32_t id, std::vector<uint8_t> data, std::unique_ptr<TContinueRecord>& continuation);
  // A picture file as given, of the given type.
  TBgPicRecord(TXlsImgType imageType, std::vector<uint8_t> picture);

  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo*) const override { return MemberwiseClone(); }
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TBgPicRecord>(*this); }
  int32_t Get_GetId() const override { return RecordId; }
  // The body of ToBitmap in a BGPIC record of at most 8220 bytes and CONTINUE records of at most
  // 8212; nothing when the body is empty.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  int32_t TotalSize() const override;
  int32_t TotalSizeNoHeaders() const override { return static_cast<int32_t>(ToBitmap().size()); }

  // The body to write, built once: empty when the picture cannot be decoded into a bitmap with a
  // core header (saves refuse such a picture before writing). Fails with XlsErr 4 when the bytes
  // held disagree with the size the record declared.
  const std::vector<uint8_t>& ToBitmap() const;
  // The picture for an XLSX package: a picture file of another type than bitmap as given, with its
  // type; a bitmap converted to PNG (built once), or empty bytes and Unknown when it cannot be.
  std::vector<uint8_t> GetXlsxData(TXlsImgType& imageType) const;
  // The picture as a file: as given, or the bitmap of a record read from a file as a BMP file
  // (empty when its body is cut short).
  std::vector<uint8_t> GetPicture(TXlsImgType& imageType) const;
  // Appends the bodies of the chain that starts at first.
  void LoadContinues(const TContinueRecord* first);

  TXlsImgType Get_ImageType() const { return FImageType; }
  // Bytes of the picture held: the file as given, or the bitmap after the 8-byte header of a
  // record read from a file.
  int64_t PictureSize() const {
    const int64_t size = static_cast<int64_t>(FData.size());
    return FFromFile ? std::max<int64_t>(0, size - HeaderSize) : size;
  }
  bool Get_FromFile() const { return FFromFile; }

  TBgPicRecord(const TBgPicRecord&) = default;

private:
  std::vector<uint8_t> FData;
  int64_t FBufferLength = 0; // the size the record declares plus its header, or the picture's size
  bool FFromFile = false;
  TXlsImgType FImageType = TXlsImgType::Bmp;
  mutable std::vector<uint8_t> FBody;
  mutable bool FBodyMade = false;
  mutable std::vector<uint8_t> FXlsxData;
  mutable bool FXlsxMade = false;
};

} // namespace sarvex
