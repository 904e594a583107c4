/*
 * Builds, checks and writes the BOF record of a section. Records read from a stream pass through
 * CheckBody, while the factories start from TemplateBody, a globals BOF, and overwrite the type
 * word at offset 2 or the version bytes. Both routes leave at least BodySize bytes in Data, which
 * the fixed offsets used by BiffFileFormat and SaveToStream depend on.
 */
#include "sarvex/records/BOFRecord.h"

#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/PxlStream.h"
#include "sarvex/records/SaveData.h"

namespace sarvex {

namespace {
constexpr uint8_t TemplateBody[TBOFRecord::BodySize] = {0x00, 0x06, 0x05, 0x00, 0xAA, 0x1F, 0xCD, 0x07,
                                                        0xC9, 0x00, 0x01, 0x00, 0x06, 0x04, 0x00, 0x00};
constexpr uint8_t Stamp[10] = {0xAA, 0x1F, 0xCD, 0x07, 0xC9, 0x00, 0x01, 0x00, 0x06, 0x04};
constexpr uint8_t OldStamp[10] = {0x1C, 0x20, 0xCD, 0x07, 0xC9, 0xC0, 0x00, 0x00, 0x06, 0x03};

void CheckBody(std::vector<uint8_t>& data) {
  // The size test comes first so that the two version bytes can be read; an empty body gets the
  // same error as a wrong version.
  if (data.size() < 2 || (data[0] | (data[1] << 8)) != 0x0600) XlsMessages::ThrowException(XlsErr::ErrFileIsNotSupported);
  // The stamp replaces bytes 4 to 13; a shorter body is completed so that the size the record
  // reports stays the size it writes.
  if (data.size() < TBOFRecord::BodySize) data.resize(TBOFRecord::BodySize, 0);
}
} // namespace

TBOFRecord::TBOFRecord(int32_t id, std::vector<uint8_t> data, std::unique_ptr<TContinueRecord>& continuation)
    : TxBaseRecord(id, std::move(data), continuation) {
  CheckBody(Data);
}

TBOFRecord::TBOFRecord(int32_t id, std::vector<uint8_t> data) : TxBaseRecord(id, std::move(data)) { CheckBody(Data); }

TBOFRecord::TBOFRecord(TTemplate) : TxBaseRecord(Id_BOF, std::vector<uint8_t>(TemplateBody, TemplateBody + BodySize)) {}

std::unique_ptr<TBaseRecord> TBOFRecord::MemberwiseClone() const {
  // The template only supplies an instance, because its constructor needs no checked body;
  // CopyBaseTo then replaces both Id and Data.
  auto copy = std::unique_ptr<TBOFRecord>(new TBOFRecord(TTemplate{}));
  CopyBaseTo(*copy);
  return copy;
}

std::unique_ptr<TBOFRecord> TBOFRecord::CreateFromBiff5(std::span<const uint8_t> body) {
  // A body too short to hold a type yields type 0, which goes into the new record as it is.
  const uint16_t type = body.size() >= 4 ? static_cast<uint16_t>(body[2] | (body[3] << 8)) : 0;
  // With these arguments no byte of the template changes, and the template is already a globals
  // BOF.
  if (type == Globals) return CreateEmptyWorkbook(4, -1);
  auto bof = std::unique_ptr<TBOFRecord>(new TBOFRecord(TTemplate{}));
  bof->SetWord(2, type);
  return bof;
}

std::unique_ptr<TBOFRecord> TBOFRecord::CreateSheetFromBiff2_4() {
  auto bof = std::unique_ptr<TBOFRecord>(new TBOFRecord(TTemplate{}));
  bof->SetWord(2, Worksheet);
  return bof;
}

std::unique_ptr<TBOFRecord> TBOFRecord::CreateEmptyWorkbook(int32_t lastEdited, int32_t rupBuild) {
  auto bof = std::unique_ptr<TBOFRecord>(new TBOFRecord(TTemplate{}));
  std::vector<uint8_t>& d = bof->Data;
  // A build of 0 or less means unknown and keeps the template's word. Build 9303 (0x2457) is
  // stored as 57 24.
  if (rupBuild >= 1) bof->SetWord(4, rupBuild);
  if (lastEdited == 5) d[13] = 6;
  else if (lastEdited >= 6) {
    // For lastEdited 6 or more the build decides: 14419 puts 7 in byte 13 and 14420 puts 8, which
    // BiffFileFormat reads back as v2013 and v2016. An unknown build of -1 falls in the first
    // group.
    if (rupBuild < 14420) {
      d[13] = 7;
      d[10] = 1;
      d[9] |= 0xC0;
    } else {
      d[13] = 8;
      d[10] = 2;
      d[9] &= 0x3F;
    }
  }
  return bof;
}

TExcelFileFormat TBOFRecord::BiffFileFormat() const {
  switch (Data[13]) {
  case 0:
  case 1:
  case 2:
  case 3: return TExcelFileFormat::v2003;
  case 4: return TExcelFileFormat::v2007;
  case 6: return TExcelFileFormat::v2010;
  case 7: return TExcelFileFormat::v2013;
  default: return TExcelFileFormat::v2016;
  }
}

std::unique_ptr<TBOFRecord> TBOFRecord::CreateEmptyWorksheet(int32_t sheetType) {
  auto bof = std::unique_ptr<TBOFRecord>(new TBOFRecord(TTemplate{}));
  switch (sheetType) {
  case 0:
  case 2: bof->SetWord(2, Worksheet); break;
  case 1: bof->SetWord(2, Chart); break;
  case 3: bof->SetWord(2, MacroSheet); break;
  // Other sheet types keep the template's type word, Globals.
  default: break;
  }
  return bof;
}

void TBOFRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const {
  if (saveData.ExcludedRecords & TExcludedRecords::BOF) return;
  // Every BOF stays in the clear in an enciphered stream.
  dataStream.WriteHeader(static_cast<uint16_t>(Id), static_cast<uint16_t>(Data.size()));
  // Version and type come from Data, but bytes 4 to 13 come from the stamp, so whatever Data holds
  // there is not written. The three parts, 4 + 10 + (size - 14), add up to the size announced in
  // the header.
  dataStream.WriteRaw(Data, 0, 4);
  const uint8_t* stamp = saveData.BiffVersion == 1 ? OldStamp : Stamp;
  dataStream.WriteRaw(std::span<const uint8_t>(stamp, 10), 10);
  dataStream.WriteRaw(Data, 14, static_cast<int32_t>(Data.size()) - 14);
  for (const TxBaseRecord* piece = Continue.get(); piece; piece = piece->Continue.get()) piece->SaveDataToStream(dataStream, piece->Data);
}

void TBOFRecord::SaveToPxl(TPxlStream& pxlStream, int32_t, TPxlSaveData&) const {
  const uint16_t type = Get_BOFType();
  // Only streams valid on Pocket Excel are globals and worksheets.
  if (type != Globals && type != Worksheet) XlsMessages::ThrowException(XlsErr::ErrInternal);
  pxlStream.WriteByte(0x09);
  pxlStream.Write16(0x010F);
  pxlStream.Write16(type);
}

} // namespace sarvex
