#pragma once
// The workbook's number-format table: FORMAT records (0x041E) kept by id, the built-in formats
// of cell formats, differential formats and Pocket Excel files, and the lookup of a format text
// to its id.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "sarvex/records/BaseRecord.h"

namespace sarvex {

class TSarvexFormatSettings;

namespace TFormatRecordIds {
inline constexpr int32_t Format = 0x041E;
inline constexpr int32_t FirstCustomId = 164;
inline constexpr int32_t MaxXlsId = 382;
inline constexpr int32_t FirstPxlCustomIndex = 233;
} // namespace TFormatRecordIds

class TFormatRecord : public TBaseRecord {
public:
  // From a FORMAT body; a body shorter than its string raises ERangeError.
  explicit TFormatRecord(std::span<const uint8_t> body);
  // A text over 255 characters raises unless recovering; a negative id raises.
  TFormatRecord(std::u16string format, int32_t formatId, bool recovery, std::u16string_view location);

  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo* sheetInfo) const override;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
  int32_t Get_GetId() const override { return TFormatRecordIds::Format; }
  // An id outside 0 to 382 raises "too many custom numeric formats".
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  // Pocket Excel FORMAT: id 0x1E and the text; formats are numbered by their order there.
  void SaveToPxl(TPxlStream& pxlStream, int32_t row, TPxlSaveData& saveData) const override;
  int32_t TotalSize() const override { return TotalSizeNoHeaders() + 4; }
  int32_t TotalSizeNoHeaders() const override;
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;

  int32_t FormatId = 0;
  std::u16string Format;

private:
  TFormatRecord() = default;
};

// Which date conventions the built-in formats 14 and 22 (and differential formats 19 and 27)
// follow: null for the fixed culture-neutral codes, else the short date and long time patterns
// of the given settings.
class TFormatRecordList : public TSarvexObject {
public:
  explicit TFormatRecordList(const TSarvexFormatSettings* settings = nullptr);
  ~TFormatRecordList() override;
  TFormatRecordList(const TFormatRecordList&) = delete;
  TFormatRecordList& operator=(const TFormatRecordList&) = delete;

  // Stores the record at its id, replacing (and freeing) any record there.
  void SetBucket(std::unique_ptr<TFormatRecord> record);
  // The id of the text: stored, built in, or a new record from 164 up.
  int32_t AddFormat(std::u16string_view format);
  // The stored text of the id, else the built-in text for 0 to 49, else empty.
  std::u16string Format(int32_t formatId) const;
  std::u16string GetInternalFormat(int32_t formatId) const { return XlsBuiltInFormats(formatId); }
  std::u16string DxfFormat(int32_t index) const { return XlsDxfBuiltInFormats(index); }
  std::u16string XlsBuiltInFormats(int32_t formatId) const;
  std::u16string XlsDxfBuiltInFormats(int32_t index) const;
  static std::u16string XlsBuiltInFormats(int32_t formatId, const TSarvexFormatSettings* settings);
  static std::u16string XlsDxfBuiltInFormats(int32_t index, const TSarvexFormatSettings* settings);
  // Codes standing for the short date and the date with time under the settings.
  static std::u16string RegionalDateString(const TSarvexFormatSettings* settings);
  static std::u16string RegionalDateTimeString(const TSarvexFormatSettings* settings);

  int32_t GetPxlIndex(std::u16string_view format) const;
  std::u16string FormatFromPxl(int32_t index) const;

  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const;
  void SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) const;
  int32_t Get_TotalSize() const;
  // Highest id + 1, or 0.
  int32_t Get_Count() const { return static_cast<int32_t>(FRecords.size()); }
  bool Get_IsEmpty() const { return FRecords.empty(); }
  TFormatRecord* Get_Item(int32_t formatId) const;
  int32_t Get_LowestId() const { return FLowestId; }

private:
  const TSarvexFormatSettings* FSettings;
  int32_t FLowestId = -1;
  std::unordered_map<std::u16string, int32_t> FByText;
  std::unique_ptr<std::unordered_map<std::u16string, int32_t>> FBuiltInByText;
  std::vector<std::unique_ptr<TFormatRecord>> FRecords;
};

} // namespace sarvex
