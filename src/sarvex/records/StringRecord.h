#pragma once
// The text result of a formula in BIFF8: the STRING record right after the FORMULA record, with
// CONTINUE records when the text is long. TStringRecord is the record as read, which only hands
// its text to the formula; TStringRecordData is the record set a formula writes for its text.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/records/BaseRecord.h"

namespace sarvex {

class TPxlStream;
class TPxlSaveData;

class TStringRecord : public TxBaseRecord {
public:
  using TxBaseRecord::TxBaseRecord;
  // A STRING record for the text, for loaders of older formats.
  explicit TStringRecord(std::u16string_view text);

  // Never copied and never written by itself: the formula writes its own result.
  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo*) const override { return nullptr; }
  void SaveToStream(IDataStream&, TSaveData&, int32_t) const override {}
  int32_t TotalSize() const override { return 0; }
  int32_t TotalSizeNoHeaders() const override { return 0; }

  // The text, read across the CONTINUE records; a body that does not hold it makes the file
  // invalid.
  std::u16string Value() const;
};

class TStringRecordData : public TSarvexObject {
public:
  static constexpr int32_t MaxFirstRecord = 8223;
  static constexpr int32_t MaxContinueData = 8218;

  explicit TStringRecordData(std::u16string text);

  // Every record in order, each header as built.
  void SaveToStream(IDataStream& dataStream) const;
  // One record only: the id byte 7 and the text; a text that needed CONTINUE records writes
  // nothing.
  void SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) const;
  // All records, headers included.
  int32_t Get_Length() const;
  const std::vector<std::vector<uint8_t>>& Records() const { return FRecords; }

private:
  std::u16string FText;
  std::vector<std::vector<uint8_t>> FRecords;
};

} // namespace sarvex
