#pragma once
// The client anchor (OfficeArt record 0xF010) that places a top-level shape: two cell corners
// with offsets and the placement flags on a sheet, or the two values of a header or footer
// picture's place. Read once its bytes are complete, written from its fields.
#include <cstdint>

#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/EscherRecord.h"

namespace sarvex {

class TEscherBaseClientAnchorRecord : public TEscherDataRecord {
public:
  using TEscherDataRecord::TEscherDataRecord;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, TBreakList* breakList) const override;
  // The data bytes as written.
  virtual std::vector<uint8_t> GetBiff8Data() const = 0;

  int32_t Row1 = 0;
  int32_t Col1 = 0;

protected:
  TEscherBaseClientAnchorRecord(const TEscherBaseClientAnchorRecord&) = default;
  // The bytes follow the fields.
  void Sync();
};

class TEscherImageAnchorRecord : public TEscherBaseClientAnchorRecord {
public:
  static constexpr int32_t DataLength = 18;

  TEscherImageAnchorRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache,
                           TEscherDwgCache* dwgCache, TEscherContainerRecord* parent, bool onChartSheet);
  // A complete anchor for a new object.
  static std::unique_ptr<TEscherImageAnchorRecord> CreateFromData(const TClientAnchor& anchor,
                                                                  TEscherDwgGroupCache* dwgGroupCache,
                                                                  TEscherDwgCache* dwgCache,
                                                                  TEscherContainerRecord* parent, bool onChartSheet);
  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;
  // Reads the fields; an anchor of another length is refused.
  void AfterCreate() override;
  std::vector<uint8_t> GetBiff8Data() const override;
  int32_t CompareRec(const TEscherRecord* other) const override;

  TVevAnchorType AnchorType() const;
  TClientAnchor GetAnchor() const;
  void SetAnchor(const TClientAnchor& anchor);

  int32_t Flags = 0;
  int32_t Row2 = 0;
  int32_t Col2 = 0;
  int32_t Dx1 = 0;
  int32_t Dy1 = 0;
  int32_t Dx2 = 0;
  int32_t Dy2 = 0;
  bool OnChartSheet = false;
  TCellAnchorType CellAnchorType = TCellAnchorType::TwoCell;

private:
  TEscherImageAnchorRecord(const TEscherImageAnchorRecord&) = default;
};

class TEscherHeaderAnchorRecord : public TEscherBaseClientAnchorRecord {
public:
  static constexpr int32_t DataLength = 8;

  TEscherHeaderAnchorRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache,
                            TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;
  void AfterCreate() override;
  std::vector<uint8_t> GetBiff8Data() const override;
  int32_t CompareRec(const TEscherRecord* other) const override;

  uint32_t HFValue1 = 0;
  uint32_t HFValue2 = 0;

private:
  TEscherHeaderAnchorRecord(const TEscherHeaderAnchorRecord&) = default;
};

} // namespace sarvex
