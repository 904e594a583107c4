#pragma once
// The workbook's drawing group (the Dgg record with its shape-id clusters, the blip store and the
// default options) and the Dg record of each sheet drawing. Shape ids are handed out in clusters
// of 1024, each owned by one drawing.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/drawing/EscherRecord.h"
#include "sarvex/workbook/DrawingLayer.h"

namespace sarvex {

class TEscherBStoreRecord;

class TEscherDggRecord : public TEscherDataRecord {
public:
  // Loaded.
  TEscherDggRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache,
                   TEscherContainerRecord* parent);
  // New: spidMax 2, one cluster entry counted, no shapes, no drawings.
  TEscherDggRecord(TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  ~TEscherDggRecord() override;
  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;
  std::unique_ptr<TEscherRecord> DoCopyTo(int32_t rowOfs, int32_t colOfs, TEscherDwgCache* dwgCache,
                                          TEscherDwgGroupCache* dwgGroupCache, TSheetInfo* sheetInfo) const override;

  void GetNewDgIdAndCluster(int64_t& dgId, int64_t& firstShapeId);
  void AddNewCluster(int64_t dgId, int64_t& firstShapeId, int64_t used);
  void GetNewCluster(int64_t& dgId, bool newDgId, int64_t& firstShapeId, int64_t used);
  void DestroyClusters(int64_t dgId);
  // A new shape id for the drawing, from the cluster of its current id or a new one.
  int64_t AddImage(int64_t dgId, int64_t lastShapeId);
  void RemoveImage(int64_t dgId);
  // No drawing counted; a record too short to count says no (it is asked while drawings are freed).
  bool IsEmpty() const { return Data.size() >= 16 && Get_DwgSaved() <= 0; }
  int64_t Get_DwgSaved() const;
  void Set_DwgSaved(int64_t value);
  int64_t SpidMax() const { return Field(0); }
  int64_t ClusterCount() const;

private:
  TEscherDggRecord(const TEscherDggRecord&) = default;
  void Register();
  int64_t Field(int32_t offset) const;
  void SetField(int32_t offset, int64_t value);
};

class TEscherDgRecord : public TEscherDataRecord {
public:
  TEscherDgRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache,
                  TEscherContainerRecord* parent);
  TEscherDgRecord(int64_t dgId, int64_t csp, int64_t firstShapeId, TEscherDwgGroupCache* dwgGroupCache,
                  TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  ~TEscherDgRecord() override;
  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;
  // The copy is a drawing of its own, with a new id and cluster and no shapes yet.
  std::unique_ptr<TEscherRecord> DoCopyTo(int32_t rowOfs, int32_t colOfs, TEscherDwgCache* dwgCache,
                                          TEscherDwgGroupCache* dwgGroupCache, TSheetInfo* sheetInfo) const override;
  int64_t IncMaxShapeId();
  void DecShapeCount();
  int64_t Csp() const;
  int64_t SpidCur() const;

private:
  TEscherDgRecord(const TEscherDgRecord&) = default;
  void Register();
};

class TDrawingGroup : public IDrawingGroup {
public:
  TDrawingGroup(int32_t recordId, int32_t prefixLength);
  ~TDrawingGroup() override;

  void Clear();
  void ClearIfEmpty();
  void StartDestroying();
  void LoadFromStream(TBaseRecordLoader& loader, std::unique_ptr<TxBaseRecord> first) override;
  void LoadFromStream(TBaseRecordLoader& loader, TxBaseRecord& rec, bool onChartSheet);
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) override;
  int64_t TotalSize() const override;
  int64_t TotalSize(TExcelFile* context) const;
  // The mandatory records before a drawing is added: the tree, its Dgg and its blip store.
  void EnsureDwgGroup();
  void AddDwg() {}
  void FixBSEPositions() override;
  bool IsEmpty() const override { return !DggContainer; }
  int32_t PictureCount() const override;
  bool Get_HeaderImage() const { return !RecordPrefix.empty(); }
  TEscherBStoreRecord* Get_BStore() const { return DwgGroupCache ? DwgGroupCache->BStore : nullptr; }

  std::unique_ptr<TEscherContainerRecord> DggContainer;
  std::unique_ptr<TEscherDwgGroupCache> DwgGroupCache;
  int32_t RecordId;
  std::vector<uint8_t> RecordPrefix;
  std::unique_ptr<TEscherDwgCache> DwgCache;

private:
  // The tree holds every mandatory record: set once EnsureDwgGroup has checked it, and cleared
  // whenever the tree is replaced, so that adding a shape does not search the tree again.
  bool FDwgGroupComplete = false;
};

} // namespace sarvex
