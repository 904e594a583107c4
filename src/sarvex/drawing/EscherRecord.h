#pragma once
// The OfficeArt (Escher) record tree: the 8-byte record header, the record base with its
// container and data-record forms, the owning child list, the caches through which the records of
// one drawing and of one drawing group find each other, and the plan (break list) by which a tree
// is cut into BIFF8 records on save, with the loader that reads a tree back from them.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/EscherRecordCache.h"
#include "sarvex/records/BaseRecord.h"
#include "sarvex/styles/ImageUtils.h"

namespace sarvex {

class TEscherContainerRecord;
class TEscherDwgCache;
class TEscherDwgGroupCache;
class TEscherDgRecord;
class TEscherDggRecord;
class TEscherBStoreRecord;
class TEscherSpRecord;
class TEscherSpgrContainerRecord;
class TEscherClientDataRecord;
class TRadioButtonCache;
class TBaseClientData;
class TBreakList;
class TExcelFile;
class TSheetInfo;
struct TXlsCellRange;
class TBaseRecordLoader;
struct TSaveData;

// What a record header holds, as stored: ver/inst (version in bits 0-3, instance above), type,
// data length.
struct TEscherRecordHeader {
  uint16_t Pre = 0;
  uint16_t Id = 0;
  uint32_t Size = 0;

  TEscherRecordHeader() = default;
  // Each value outside its width raises the range error.
  TEscherRecordHeader(int64_t pre, int64_t id, int64_t size);
  // From 8 stored bytes.
  explicit TEscherRecordHeader(std::span<const uint8_t> bytes);
};

// Which client record a shape expects or holds.
enum class TClientType : int32_t { None = 0, Txo = 1, Obj = 2 };

class TEscherRecord : public TSarvexObject {
public:
  TEscherRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache,
                TEscherContainerRecord* parent);
  ~TEscherRecord() override;

  // A copy of this record (and of what it holds) bound to the target caches. Records copied in
  // one generation find the copies of their parents through CopiedTo.
  virtual std::unique_ptr<TEscherRecord> DoCopyTo(int32_t rowOfs, int32_t colOfs, TEscherDwgCache* dwgCache,
                                                  TEscherDwgGroupCache* dwgGroupCache, TSheetInfo* sheetInfo) const;
  // A new record of the same class with the base fields copied (no children).
  virtual std::unique_ptr<TEscherRecord> MemberwiseClone() const = 0;
  // Called once a loaded record is complete.
  virtual void AfterCreate() {}
  virtual bool HasExternRefs() const { return false; }
  // The data bytes (empty but for data records).
  virtual std::span<const uint8_t> GetData() const { return {}; }
  // Writes the record through the plan.
  virtual void SaveToStream(IDataStream& dataStream, TSaveData& saveData, TBreakList* breakList) const;
  virtual int64_t TotalSizeNoSplit() const { return 8; }
  // True, with the kind expected, when the last record read waits for its OBJ or TXO.
  virtual bool WaitingClientData(TClientType& clientType) const;
  virtual void AssignClientData(std::unique_ptr<TBaseClientData> data, bool isCopy);
  // Adds the record to the plan (a null break list only counts).
  virtual void SplitRecords(TExcelFile* context, int32_t& nextPos, int64_t& realSize, int32_t& nextDwg,
                            TBreakList* breakList, int32_t continueId, int32_t extraLen) const;
  virtual void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                  TSheetInfo* sheetInfo, bool force) {}
  virtual void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo* sheetInfo) {}
  // Orders by type, ver/inst and length (data records then by their bytes).
  virtual int32_t CompareRec(const TEscherRecord* other) const;
  virtual bool IsContainer() const { return false; }

  bool Loaded() const;
  int32_t Instance() const { return (Pre >> 4) & 0xFFF; }
  int32_t Version() const { return Pre & 0xF; }
  TEscherContainerRecord* Get_Parent() const { return Parent; }
  void Set_Parent(TEscherContainerRecord* value) { Parent = value; }
  // Null for null, else DoCopyTo.
  static std::unique_ptr<TEscherRecord> Clone(const TEscherRecord* record, int32_t rowOfs, int32_t colOfs,
                                              TEscherDwgCache* dwgCache, TEscherDwgGroupCache* dwgGroupCache,
                                              TSheetInfo* sheetInfo);
  // The copy made in generation gen, or null.
  TEscherRecord* CopiedTo(const TCopiedGen& gen) const;
  // The ancestor (or this record) whose parent is the drawing's patriarch.
  TEscherRecord* FindRoot();
  TEscherSpgrContainerRecord* Patriarch() const;
  // Copies the whole top-level shape holding this record into the same drawing, appended to the
  // patriarch; returns the copy of this record.
  TEscherRecord* CopyDwg(int32_t rowOfs, int32_t colOfs, TSheetInfo* sheetInfo);
  int32_t CompareTo(const TEscherRecord* other) const { return CompareRec(other); }

  // Plan and writing helpers shared by every record that writes bytes of its own.
  static void IncNextPos(int32_t& nextPos, int64_t size, int64_t& realSize, TBreakList* breakList,
                         int32_t continueId, int32_t extraLen);
  static void CheckSplit(IDataStream& dataStream, TBreakList& breakList);
  static void WriteNewRecord(IDataStream& dataStream, TBreakList& breakList);
  // Writes bytes, opening new BIFF records where the plan cuts them.
  static void WriteSplit(IDataStream& dataStream, TBreakList& breakList, std::span<const uint8_t> bytes);

  mutable TEscherRecord* CopiedToRec = nullptr;
  mutable TCopiedGen CopiedGen;
  TEscherContainerRecord* Parent = nullptr;
  TEscherDwgCache* DwgCache = nullptr;
  TEscherDwgGroupCache* DwgGroupCache = nullptr;
  int32_t Pre = 0;
  int32_t Id = 0;
  int32_t TotalDataSize = 0;
  int32_t LoadedDataSize = 0;

protected:
  TEscherRecord(const TEscherRecord&) = default;
  // The header as written: the length recomputed from what the record holds.
  void SaveHeader(IDataStream& dataStream, TBreakList* breakList, int32_t pre) const;
};

class TEscherRecordList : public TSarvexObject {
public:
  int32_t Get_Count() const { return static_cast<int32_t>(FList.size()); }
  // A negative index reads item 0; one at or past the count raises the index error.
  TEscherRecord* Get_Item(int32_t index) const;
  void Add(std::unique_ptr<TEscherRecord> rec);
  void Insert(int32_t index, std::unique_ptr<TEscherRecord> rec);
  void Delete(int32_t index);
  void Remove(const TEscherRecord* rec);
  int32_t IndexOf(const TEscherRecord* rec) const;
  void Swap(int32_t index1, int32_t index2);
  void Sort();
  // Sorts first when needed; index is the position found or where rec would go.
  bool Find(const TEscherRecord* rec, int32_t& index);
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, TBreakList* breakList) const;
  int64_t TotalSizeNoSplit() const;
  // Appends a copy of each item of source; the list itself as source is an internal error.
  void CopyFrom(int32_t rowOfs, int32_t colOfs, const TEscherRecordList* source, TEscherDwgCache* dwgCache,
                TEscherDwgGroupCache* dwgGroupCache, TSheetInfo* sheetInfo);
  bool Get_Sorted() const { return FSorted; }

private:
  std::vector<std::unique_ptr<TEscherRecord>> FList;
  bool FSorted = false;
};

class TEscherContainerRecord : public TEscherRecord {
public:
  TEscherContainerRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache,
                         TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  std::unique_ptr<TEscherRecord> DoCopyTo(int32_t rowOfs, int32_t colOfs, TEscherDwgCache* dwgCache,
                                          TEscherDwgGroupCache* dwgGroupCache, TSheetInfo* sheetInfo) const override;
  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;
  bool HasExternRefs() const override;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, TBreakList* breakList) const override;
  int64_t TotalSizeNoSplit() const override { return LeftOutOfXls ? 0 : 8 + ContainedRecords->TotalSizeNoSplit(); }
  bool WaitingClientData(TClientType& clientType) const override;
  void AssignClientData(std::unique_ptr<TBaseClientData> data, bool isCopy) override;
  void SplitRecords(TExcelFile* context, int32_t& nextPos, int64_t& realSize, int32_t& nextDwg, TBreakList* breakList,
                    int32_t continueId, int32_t extraLen) const override;
  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo* sheetInfo,
                          bool force) override;
  void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo* sheetInfo) override;
  bool IsContainer() const override { return true; }

  // The last child; none raises "Error loading Escher record".
  TEscherRecord* Get_LastRecord() const;
  // The first direct child that is a T.
  template <class T>
  T* FindRec() const {
    for (int32_t i = 0; i < ContainedRecords->Get_Count(); ++i)
      if (auto* found = dynamic_cast<T*>(ContainedRecords->Get_Item(i))) return found;
    return nullptr;
  }

  std::unique_ptr<TEscherRecordList> ContainedRecords;
  // Set for the length of an XLS save on a top-level object past the XLS grid: the container and
  // what it holds are not written.
  bool LeftOutOfXls = false;

protected:
  TEscherContainerRecord(const TEscherContainerRecord& other);
  // A fresh empty child list.
  void Init() { ContainedRecords = std::make_unique<TEscherRecordList>(); }
};

class TEscherDataRecord : public TEscherRecord {
public:
  // Loaded records start empty and grow as their bytes arrive; records built in code pass
  // allocate to get their zero bytes at once, complete.
  TEscherDataRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache,
                    TEscherContainerRecord* parent, bool allocate = false);
  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;
  std::span<const uint8_t> GetData() const override { return Data; }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, TBreakList* breakList) const override;
  int64_t TotalSizeNoSplit() const override { return 8 + static_cast<int64_t>(TotalDataSize); }
  void SplitRecords(TExcelFile* context, int32_t& nextPos, int64_t& realSize, int32_t& nextDwg, TBreakList* breakList,
                    int32_t continueId, int32_t extraLen) const override;
  int32_t CompareRec(const TEscherRecord* other) const override;
  void ClearData() { std::fill(Data.begin(), Data.end(), uint8_t{0}); }
  // The next bytes of a loaded record.
  void AppendData(std::span<const uint8_t> bytes);

  std::vector<uint8_t> Data;

protected:
  TEscherDataRecord(const TEscherDataRecord&) = default;
};

// The records of one sheet drawing find their key records here.
class TCoreEscherDwgCache : public TSarvexObject {
public:
  virtual TEscherSpgrContainerRecord* GetPatriarch() const = 0;
};

// Shape records of a drawing, in registration order until Find sorts them by shape id.
class TEscherShapeCache {
public:
  void Add(TEscherSpRecord* rec) {
    Items.push_back(rec);
    Sorted = false;
  }
  void Remove(const TEscherSpRecord* rec);
  // The index of the shape with the id, or false and where it would go.
  bool Find(int64_t shapeId, int32_t& index);
  std::vector<TEscherSpRecord*> Items;
  bool Sorted = false;
};

// Client-data records of a drawing, by registration order, with an index by object id that is
// brought up to date on lookup (the records get their ids after they join).
class TEscherObjCache {
public:
  void Add(TEscherClientDataRecord* rec) { Records.Add(rec); }
  void Remove(const TEscherClientDataRecord* rec);
  // The record whose client data has the id, or null; among records sharing an id and indexed
  // in one go, the earliest.
  TEscherClientDataRecord* GetObj(int32_t id);
  int32_t Get_Count() const { return Records.Count(); }
  TEscherClientDataRecord* Get_Item(int32_t index) const { return Records.Item(index); }
  const std::vector<TEscherClientDataRecord*>& Items() const { return Records.Items(); }

private:
  TEscherRecordCache<TEscherClientDataRecord> Records;
  std::unique_ptr<std::unordered_map<int32_t, TEscherClientDataRecord*>> ById;
  // Guards building ById, so that lookups from several threads may run together.
  std::mutex Lock;
  int32_t Indexed = 0;
};

class TEscherDwgCache : public TCoreEscherDwgCache {
public:
  TEscherDwgCache();
  ~TEscherDwgCache() override;
  TEscherSpgrContainerRecord* GetPatriarch() const override { return Patriarch; }

  // The owner is being freed: records skip their bookkeeping.
  bool Destroying = false;
  int32_t MaxObjId = 0;
  TEscherDgRecord* Dg = nullptr;
  TEscherRecord* Solver = nullptr;
  TEscherSpgrContainerRecord* Patriarch = nullptr;
  std::unique_ptr<TEscherShapeCache> Shape;
  std::unique_ptr<TEscherObjCache> Obj;
  std::unique_ptr<TEscherAnchorCache> Anchor;
  std::unique_ptr<TEscherOPTCache> Blip;
  std::unique_ptr<TEscherOptByNameCache> OptByName;
  // The radio-button groups (DrawingRadio.cpp).
  std::unique_ptr<TRadioButtonCache> RadioButtons;
};

class TCoreEscherDwgGroupCache : public TSarvexObject {};

class TEscherDwgGroupCache : public TCoreEscherDwgGroupCache {
public:
  TEscherBStoreRecord* BStore = nullptr;
  TEscherDggRecord* Dgg = nullptr;
};

// One cut of the plan: the id of the BIFF record that starts after it and the size of the one
// that ends at it (prefix included).
struct TRBreak {
  int32_t Id = 0;
  int32_t Size = 0;
  int64_t AcumSize = 0;
};

class TBreakList : public TSarvexObject {
public:
  // extraData: the prefix of the first record; every later one carries a copy whose flags word
  // (byte 12) gains bit 2, marking a continuation.
  TBreakList(std::vector<uint8_t> extraData, int64_t zeroPos);

  void Add(int32_t id, int32_t size);
  // Stream position where the BIFF record being written ends.
  int64_t AcumSize() const;
  void AddToZeroPos(int64_t delta) { ZeroPos += delta; }
  void IncCurrent() { ++Current; }
  int32_t ExtraDataLen() const { return static_cast<int32_t>(ExtraData.size()); }
  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  int32_t CurrentId() const;
  int32_t CurrentSize() const;
  const std::vector<uint8_t>& GetExtraData() const { return Current == 0 ? ExtraData : ContinueExtraData; }
  const TRBreak& Item(int32_t index) const;

  int32_t Current = 0;
  int64_t ZeroPos = 0;
  std::vector<uint8_t> ExtraData;
  std::vector<uint8_t> ContinueExtraData;

private:
  std::vector<TRBreak> FList;
};

// The blip kinds of the picture types 0..4 (EMF, WMF, JPEG, PNG, DIB).
struct XlsEscherConsts {
  static int32_t XlsImgConv(TXlsImgType type);
  static int32_t XlsBlipHeaderConv(TXlsImgType type);
  static int32_t XlsBlipSignConv(TXlsImgType type);
};

// What loading one tree shares between calls.
struct TEscherLoadContext {
  TBaseRecordLoader* Loader = nullptr;
  TEscherDwgGroupCache* DwgGroupCache = nullptr;
  TEscherDwgCache* DwgCache = nullptr;
  bool IsHeaderImage = false;
  bool OnChartSheet = false;
  // The BIFF record id of the tree's records; a record of this id may carry on a record whose
  // bytes run past the chain at hand.
  int32_t RecordId = 0;
  int32_t Depth = 0;
};

// Reads OfficeArt records from BIFF records, choosing the class of each record from its header.
struct TEscherLoader {
  static constexpr int32_t MaxDepth = 64;
  static bool IsContainer(int32_t pre) { return (pre & 0xF) == 0xF; }
  // Reads records into container until it is complete or the bytes at hand are used up.
  static void LoadContainerRecord(TEscherContainerRecord& container, TxBaseRecord*& rec, int32_t& pos,
                                  TEscherLoadContext& context);
  // Reads the next part of one data record.
  static void LoadDataRecord(TEscherDataRecord& record, TxBaseRecord*& rec, int32_t& pos,
                             TEscherLoadContext& context);
  // The record of the factory table for header, appended to parent.
  static TEscherRecord& CreateRecord(const TEscherRecordHeader& header, TEscherContainerRecord& parent,
                                     const TEscherLoadContext& context);
  // Bytes of rec's own data from pos on plus those of its continuation pieces.
  static int64_t ChainSize(const TxBaseRecord* rec, int32_t pos);
};

// A whole tree as BIFF records: its size, and the tree written through its plan.
struct TEscherTree {
  static int64_t TotalSize(const TEscherContainerRecord& root, TExcelFile* context, int32_t recordId,
                           int32_t prefixLength, int32_t continueId);
  static void SaveToStream(const TEscherContainerRecord& root, IDataStream& dataStream, TSaveData& saveData,
                           int32_t recordId, const std::vector<uint8_t>& prefix, int32_t continueId);
};

} // namespace sarvex
