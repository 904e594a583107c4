#pragma once
// Differential formats: partial cell formats whose groups carry apply flags, used by conditional
// formats and table styles; the BIFF8 DXF record (0x088D) that stores one as a property list;
// and the workbook's de-duplicating list of them.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "sarvex/core/CondFmtApplyFill.h"
#include "sarvex/core/VevApplyFormat.h"
#include "sarvex/core/VevFormat.h"
#include "sarvex/records/BaseRecord.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/styles/VevCellAlignment.h"

namespace sarvex {

class TExcelFile;

class TDXFRecord : public TBaseRecord {
public:
  static constexpr int32_t RecordId = 0x088D;
  static constexpr int32_t FixedSize = 18;

  TDXFRecord();
  // From a DXF record body. A property shorter than its header or running past the body ends
  // the read with a trace entry; what was read before it is kept.
  TDXFRecord(int32_t id, std::span<const uint8_t> body);
  ~TDXFRecord() override;

  void EnsureFont();
  void EnsureBorders();
  void EnsureAllBorders();
  void SetFormat(int32_t formatId, std::u16string_view code);
  void SetFill(const TVevFillPattern& fill, const TCondFmtApplyFill& applyFill);
  void AddFutureStorage(std::unique_ptr<TFutureStorageRecord> content) {
    TFutureStorage::Add(FutureStorage, std::move(content));
  }
  bool HasAnyFill() const { return !ApplyFill.Get_IsEmpty(); }
  // The weight to write for the font: the one read while the bold flag still agrees with it.
  int32_t Get_FontWeight() const;

  void ModifyPattern(TVevFillPattern& target) const;
  void ModifyBorders(TVevBorders& target) const;
  void ModifyFont(TVevFont& target) const;

  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo* sheetInfo) const override;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return DoCopyTo(nullptr); }
  int32_t Get_GetId() const override { return RecordId; }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  int32_t TotalSize() const override { return TotalSizeNoHeaders() + 4; }
  int32_t TotalSizeNoHeaders() const override;
  // The record body; colours are resolved with the workbook when one is given.
  std::vector<uint8_t> Body(TExcelFile* workbook) const;
  // The property list alone and its count, as conditional-format records embed it.
  int32_t WriteProps(std::vector<uint8_t>& out, TExcelFile* workbook) const;

  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;

  TVevFont Font = TVevFont::Null();
  TVevApplyFont ApplyFont = TVevApplyFont::Null();
  std::unique_ptr<TFormatRecord> NumFormat;
  TVevFillPattern Fill = TVevFillPattern::Create();
  TCondFmtApplyFill ApplyFill;
  TVevCellAlignment CellAlignment;
  TVevApplyCellAlignment ApplyCellAlignment;
  TVevBorders Borders;
  TVevApplyBorders ApplyBorders = TVevApplyBorders::Null();
  std::unique_ptr<TVevOutsideBorders> OutsideBorders;
  TVevProtection Protection{true, false};
  bool ApplyLocked = false;
  bool ApplyHidden = false;
  // XML of the XLSX element kept for writing back; none when there is none.
  std::unique_ptr<TFutureStorage> FutureStorage;
  // The weight word read from a DXF record (semi-bold 600, heavy 900, ...); -1 when none.
  int32_t FontWeight = -1;

private:
  void LoadBiff(std::span<const uint8_t> body);
};

// The differential-format list as the copy context needs it; TDXFRecordList implements it.
class IDxfList {
public:
  virtual ~IDxfList() = default;
  // A copy of the record at index, or null when there is none.
  virtual std::unique_ptr<TBaseRecord> CloneDxf(int32_t index) const = 0;
  // The position of an equal record, or the record appended at the end and its position.
  // A record that was not appended is freed.
  virtual int32_t AddUnique(std::unique_ptr<TBaseRecord> dxf) = 0;
};

class TDXFRecordList : public TSarvexObject, public IDxfList {
public:
  TDXFRecordList() = default;
  TDXFRecordList(const TDXFRecordList&) = delete;
  TDXFRecordList& operator=(const TDXFRecordList&) = delete;

  int32_t Get_Count() const { return static_cast<int32_t>(FList.size()); }
  TDXFRecord* Get_Item(int32_t position) const { return FList.at(static_cast<size_t>(position)).get(); }
  void Add(std::unique_ptr<TDXFRecord> record);
  void Delete(int32_t position);
  void Clear();
  // The position of an equal DXF (existed true; the caller keeps dxf), or dxf appended (taken).
  int32_t AddIfNotExists(std::unique_ptr<TDXFRecord>& dxf, bool& existed);
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const;
  int32_t TotalSize() const;

  // What the copy context of sheets uses to bring a differential format into this workbook.
  std::unique_ptr<TBaseRecord> CloneDxf(int32_t index) const override;
  int32_t AddUnique(std::unique_ptr<TBaseRecord> dxf) override;

private:
  struct THash {
    size_t operator()(const TDXFRecord* r) const { return static_cast<uint32_t>(r->GetHashCode()); }
  };
  struct TEqual {
    bool operator()(const TDXFRecord* a, const TDXFRecord* b) const { return a->Equals(b); }
  };

  std::vector<std::unique_ptr<TDXFRecord>> FList;
  std::unordered_map<const TDXFRecord*, int32_t, THash, TEqual> Cache;
};

} // namespace sarvex
