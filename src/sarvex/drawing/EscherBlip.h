#pragma once
// The blip store of a drawing group and its entries: each distinct picture is kept once, with a
// 36-byte description (types, digest, size, reference count), an optional name and the embedded
// blip record that holds the picture. Shapes refer to entries by their 1-based position.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sarvex/drawing/EscherRecord.h"

namespace sarvex {

class TEscherBStoreRecord : public TEscherContainerRecord {
public:
  // Registers as the group's blip store; a second one is refused.
  TEscherBStoreRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache,
                      TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  ~TEscherBStoreRecord() override;
  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;
  std::unique_ptr<TEscherRecord> DoCopyTo(int32_t rowOfs, int32_t colOfs, TEscherDwgCache* dwgCache,
                                          TEscherDwgGroupCache* dwgGroupCache, TSheetInfo* sheetInfo) const override;
  void FixBSEPositions();
  int32_t Get_Count() const { return ContainedRecords->Get_Count(); }

private:
  TEscherBStoreRecord(const TEscherBStoreRecord&) = default;
  void Register();
};

class TEscherBSERecord : public TEscherDataRecord {
public:
  static constexpr int32_t DescriptionSize = 36;

  TEscherBSERecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache,
                   TEscherContainerRecord* parent, bool allocate = false);
  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;
  // The copy starts without references.
  std::unique_ptr<TEscherRecord> DoCopyTo(int32_t rowOfs, int32_t colOfs, TEscherDwgCache* dwgCache,
                                          TEscherDwgGroupCache* dwgGroupCache, TSheetInfo* sheetInfo) const override;
  int32_t CompareRec(const TEscherRecord* other) const override;
  // Compares the bodies beyond their descriptions.
  int32_t CompareFullData(const TEscherBSERecord& other) const;

  // Fills the body from a description, the embedded blip header and body; the lengths must add
  // up to the record's.
  void CopyFromData(std::span<const uint8_t> bseData, std::span<const uint8_t> blipHeader,
                    std::span<const uint8_t> blipBody);
  // A loaded entry starts without references: the option tables that use it count them.
  void AfterCreate() override;
  void AddRef();
  // One reference less; at none the entry leaves the store, which frees it.
  void Release();
  int64_t Get_References() const;
  TXlsImgType ImageType() const { return GetImageType(Data); }
  static TXlsImgType GetImageType(std::span<const uint8_t> body);
  // Where the embedded blip record starts (after the name), or -1 when there is none.
  static int32_t BlipOffset(std::span<const uint8_t> body);
  // The picture as a file appended to stream; nothing for an entry without a blip.
  void SaveGraphicToStream(std::vector<uint8_t>& stream, TXlsImgType& imageType) const;
  static void SaveGraphicToStream(std::span<const uint8_t> body, std::vector<uint8_t>& stream, TXlsImgType& imageType);
  static void SaveGraphicToStream(std::span<const uint8_t> body, int32_t blipOffset, std::vector<uint8_t>& stream,
                                  TXlsImgType imageType);

  int32_t BStorePos = 0;

private:
  TEscherBSERecord(const TEscherBSERecord&) = default;
};

} // namespace sarvex
