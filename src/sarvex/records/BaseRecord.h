#pragma once
// The base of every BIFF8 record object of the model, the raw-body record that keeps its bytes
// and continuation pieces as read, and BitOps, the little-endian accessors of record bodies.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/DataStream.h"

namespace sarvex {

class TSheetInfo;
class TPxlStream;
class TPxlSaveData;
class TBaseRecordLoader;
struct TSaveData;

class TBaseRecord : public TSarvexObject {
public:
  // A new record equal to this one; sheetInfo lets records with formulas adapt them.
  virtual std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo* sheetInfo) const = 0;
  // A new instance of the same class; the base copies nothing.
  virtual std::unique_ptr<TBaseRecord> MemberwiseClone() const { return nullptr; }
  virtual int32_t Get_GetId() const = 0;
  // Gives up the owner's hold: the record, handed over by ReleaseRec's unique_ptr, goes. Shared
  // records drop one reference instead.
  virtual void ReleaseRecVirt() { std::unique_ptr<TBaseRecord> self(this); }
  virtual void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const = 0;
  virtual void SaveToPxl(TPxlStream& pxlStream, int32_t row, TPxlSaveData& saveData) const {}
  // Bytes SaveToStream writes, headers included.
  virtual int32_t TotalSize() const = 0;
  virtual int32_t TotalSizeNoHeaders() const = 0;
  virtual int32_t CompareTo(const TBaseRecord* other) const { return 0; }

  // Null for null, otherwise DoCopyTo.
  static std::unique_ptr<TBaseRecord> Clone(const TBaseRecord* record, TSheetInfo* sheetInfo);
  // Owners release records only through here; the variable is left empty.
  template <class T>
  static void ReleaseRec(std::unique_ptr<T>& record) {
    if (!record) return;
    T* taken = record.release();
    taken->ReleaseRecVirt();
  }
};

class TContinueRecord;

class TxBaseRecord : public TBaseRecord {
public:
  // Takes the body as it is and the continuation chain (the variable is left empty).
  TxBaseRecord(int32_t id, std::vector<uint8_t> data, std::unique_ptr<TContinueRecord>& continuation);
  TxBaseRecord(int32_t id, std::vector<uint8_t> data);
  ~TxBaseRecord() override;

  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo* sheetInfo) const override;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
  int32_t Get_GetId() const override { return Id; }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  int32_t TotalSize() const override;
  int32_t TotalSizeNoHeaders() const override;

  uint16_t GetWord(int32_t pos) const;
  int16_t GetInt16(int32_t pos) const;
  void SetWord(int32_t pos, int32_t value);
  int64_t GetCardinal(int32_t pos) const;
  void SetCardinal(int32_t pos, int64_t value);
  void GetArray(int32_t pos, int32_t count, std::vector<uint8_t>& result) const;
  int32_t Get_DataSize() const { return static_cast<int32_t>(Data.size()); }
  // One record: a header with Id and the byte count, then the bytes.
  void SaveDataToStream(IDataStream& dataStream, std::span<const uint8_t> bytes) const;
  // Attaches the next piece; a record that already has one raises the internal error.
  void AddContinue(std::unique_ptr<TContinueRecord> piece);

  int32_t Id;
  std::vector<uint8_t> Data;
  std::unique_ptr<TContinueRecord> Continue;

protected:
  // The fields of this record copied into a fresh instance; subclasses with fields of their
  // own override MemberwiseClone and call this for the base part.
  void CopyBaseTo(TxBaseRecord& target) const;
};

class TContinueRecord : public TxBaseRecord {
public:
  using TxBaseRecord::TxBaseRecord;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
};

struct BitOps {
  static uint16_t GetWord(std::span<const uint8_t> data, int32_t pos);
  static void SetWord(std::span<uint8_t> data, int32_t pos, int32_t value);
  static int64_t GetCardinal(std::span<const uint8_t> data, int32_t pos);
  static int32_t GetInt32(std::span<const uint8_t> data, int32_t pos);
  static void SetCardinal(std::span<uint8_t> data, int32_t pos, int64_t value);
  static void IncWord(std::span<uint8_t> data, int32_t pos, int32_t delta, int32_t max, XlsErr errorId);
  static void IncWord(int32_t& value, int32_t delta, int32_t max, XlsErr errorId);
  static void IncCardinal(std::span<uint8_t> data, int32_t pos, int64_t delta);
  static int32_t GetIncMaxMin(int32_t value, int32_t delta, int32_t max, int32_t min);
  static int32_t BoolToBit(bool flag, int32_t bit) { return flag ? 1 << bit : 0; }
  static int32_t GetBool(std::span<const bool> flags);
  // Copies count bytes across continuation pieces to dest + destOffset (skips them with a null
  // dest). With a loader, a piece that runs out takes the next record of the stream when it has
  // the same id. On return record and pos designate the byte after the last one read.
  static void ReadMem(TxBaseRecord*& record, int32_t& pos, uint8_t* dest, int32_t destOffset, int32_t count,
                      TBaseRecordLoader* loader);
  static void ReadMem(TxBaseRecord*& record, int32_t& pos, std::vector<uint8_t>& dest, int32_t destOffset,
                      int32_t count, TBaseRecordLoader* loader);
  static void ReadMem(TxBaseRecord*& record, int32_t& pos, std::vector<uint8_t>& dest);
  static bool CompareMem(std::span<const uint8_t> a, std::span<const uint8_t> b);
  static bool CompareMem(std::span<const uint8_t> a, std::span<const uint8_t> b, int32_t offsetInB);
  static bool CompareMem(const uint8_t* p1, int32_t len1, const uint8_t* p2, int32_t len2);
  static int32_t CompareMemOrdinal(const uint8_t* p1, int32_t len1, const uint8_t* p2, int32_t len2);
};

} // namespace sarvex
