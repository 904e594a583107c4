/*
 * Keeps the workbook-wide bookkeeping of drawings and shape ids, and loads, sizes, saves and
 * completes the record tree that holds it. Each sheet drawing's Dg record asks the single Dgg
 * record for its ids; the two find each other through the shared caches, where each registers
 * itself on construction or copying and takes itself out on destruction. The Dgg must therefore
 * exist before a Dg is copied or a shape added. TDrawingGroup owns the tree and both caches, and
 * EnsureDwgGroup fills in whatever records the tree lacks.
 */
#include "sarvex/drawing/DrawingGroup.h"

#include "sarvex/drawing/EscherSolver.h"
#include "sarvex/drawing/OptionTemplates.h"

#include "sarvex/drawing/EscherBlip.h"
#include "sarvex/records/BaseRecordLoader.h"
#include "sarvex/records/SaveData.h"

namespace sarvex {

namespace {

[[noreturn]] void LoadError() { XlsMessages::ThrowException(XlsErr{20}); }
[[noreturn]] void DrawingGroupInvalid() { XlsMessages::ThrowException(XlsErr::ErrExcelInvalid); }

constexpr int32_t ClusterSize = 1024;

} // namespace

// ---- Dgg

TEscherDggRecord::TEscherDggRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache,
                                   TEscherDwgCache* dwgCache, TEscherContainerRecord* parent)
    : TEscherDataRecord(header, dwgGroupCache, dwgCache, parent) {
  Register();
}

TEscherDggRecord::TEscherDggRecord(TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache,
                                   TEscherContainerRecord* parent)
    : TEscherDataRecord(TEscherRecordHeader(0, 0xF006, 16), dwgGroupCache, dwgCache, parent, true) {
  SetField(0, 2);
  // This field runs one ahead of the cluster table: it is 1 while the table is empty and becomes 2
  // when GetNewCluster appends the first entry.
  SetField(4, 1);
  Register();
}

// Only the registered record clears the cache entry. A memberwise clone is never registered, so
// freeing it leaves the original in place.
TEscherDggRecord::~TEscherDggRecord() {
  if (DwgGroupCache && DwgGroupCache->Dgg == this) DwgGroupCache->Dgg = nullptr;
}

// A group cache holds at most one Dgg. A second one raises an error instead of silently replacing
// the record that has been handing out the ids.
void TEscherDggRecord::Register() {
  if (!DwgGroupCache) return;
  if (DwgGroupCache->Dgg) XlsMessages::ThrowException(XlsErr{23});
  DwgGroupCache->Dgg = this;
}

std::unique_ptr<TEscherRecord> TEscherDggRecord::MemberwiseClone() const {
  return std::unique_ptr<TEscherRecord>(new TEscherDggRecord(*this));
}

std::unique_ptr<TEscherRecord> TEscherDggRecord::DoCopyTo(int32_t rowOfs, int32_t colOfs, TEscherDwgCache* dwgCache,
                                                          TEscherDwgGroupCache* dwgGroupCache,
                                                          TSheetInfo* sheetInfo) const {
  std::unique_ptr<TEscherRecord> result =
      TEscherDataRecord::DoCopyTo(rowOfs, colOfs, dwgCache, dwgGroupCache, sheetInfo);
  static_cast<TEscherDggRecord&>(*result).Register();
  return result;
}

// The sum is done in size_t, so a large offset cannot wrap round and pass the check. A record cut
// short by the file raises a load error instead of being read past its end.
int64_t TEscherDggRecord::Field(int32_t offset) const {
  if (offset < 0 || static_cast<size_t>(offset) + 4 > Data.size()) LoadError();
  return BitOps::GetCardinal(Data, offset);
}

void TEscherDggRecord::SetField(int32_t offset, int64_t value) {
  if (offset < 0 || static_cast<size_t>(offset) + 4 > Data.size()) LoadError();
  BitOps::SetCardinal(Data, offset, value);
}

// The table follows a 16-byte head, with 8 bytes per entry: the owning drawing id, then the number
// of ids used. A 32-byte record has 2 clusters; an incomplete entry at the end is not counted.
int64_t TEscherDggRecord::ClusterCount() const {
  if (Data.size() < 16) LoadError();
  return static_cast<int64_t>(Data.size() - 16) / 8;
}

// The cast makes the count signed, so stored bits of 0xFFFFFFFF read as -1 and IsEmpty still takes
// the group as having no drawings.
int64_t TEscherDggRecord::Get_DwgSaved() const { return static_cast<int32_t>(Field(12)); }
void TEscherDggRecord::Set_DwgSaved(int64_t value) { SetField(12, value); }

// Claims a table entry for a drawing and returns the first id of its cluster. An entry with
// drawing id 0 is free for reuse. With newDgId the drawing id is chosen here, one above the
// highest in use: owners {1, 0, 3} give id 4, entry 1 and first shape id 1024 * 2 = 2048.
void TEscherDggRecord::GetNewCluster(int64_t& dgId, bool newDgId, int64_t& firstShapeId, int64_t used) {
  const int64_t count = ClusterCount();
  int64_t free = -1;
  if (newDgId) {
    dgId = 1;
    for (int64_t k = 0; k < count; ++k) {
      const int64_t id = Field(static_cast<int32_t>(16 + 8 * k));
      if (id == 0 && free < 0) free = k;
      if (id >= dgId) dgId = id + 1;
    }
  } else {
    // For an existing drawing the search runs backwards and stops at its last cluster, so only
    // free entries behind that one qualify. Its later clusters thus have higher ids than its
    // earlier ones. With owners {0, 1} and drawing 1, entry 0 is passed over and a new entry is
    // appended.
    for (int64_t k = count - 1; k >= 0; --k) {
      const int64_t id = Field(static_cast<int32_t>(16 + 8 * k));
      if (id == dgId) break;
      if (id == 0 && free < 0) free = k;
    }
  }
  if (free < 0) {
    free = count;
    // The record grows by one entry, and both size fields must grow with Data to stay in step with
    // it.
    Data.resize(Data.size() + 8, 0);
    TotalDataSize += 8;
    LoadedDataSize += 8;
    SetField(4, Field(4) + 1);
  }
  const int32_t at = static_cast<int32_t>(16 + 8 * free);
  SetField(at, dgId);
  // A reused entry still has the used count of its former owner, so it is overwritten here.
  SetField(at + 4, used);
  firstShapeId = ClusterSize * (free + 1);
}

// The drawing count raised here is the one DestroyClusters lowers when the Dg record is freed. The
// cluster starts with no ids used.
void TEscherDggRecord::GetNewDgIdAndCluster(int64_t& dgId, int64_t& firstShapeId) {
  GetNewCluster(dgId, true, firstShapeId, 0);
  Set_DwgSaved(Get_DwgSaved() + 1);
}

void TEscherDggRecord::AddNewCluster(int64_t dgId, int64_t& firstShapeId, int64_t used) {
  GetNewCluster(dgId, false, firstShapeId, used);
}

// Frees the entries by zeroing their owner; the table never shrinks, since an entry's position
// determines its shape ids. It runs from the Dg destructor, so a short record is passed over
// quietly instead of raising. The drawing count drops by one however many clusters the drawing
// had.
void TEscherDggRecord::DestroyClusters(int64_t dgId) {
  if (Data.size() < 16) return;
  for (int64_t k = 0; k < ClusterCount(); ++k) {
    const int32_t at = static_cast<int32_t>(16 + 8 * k);
    if (Field(at) == dgId) SetField(at, 0);
  }
  Set_DwgSaved(Get_DwgSaved() - 1);
}

int64_t TEscherDggRecord::AddImage(int64_t dgId, int64_t lastShapeId) {
  // Entry k covers the ids from 1024 * (k + 1), so id 2050 belongs to entry 1. An id below 1024
  // gives -1, which the range check below sends to a new cluster.
  const int64_t k = lastShapeId / ClusterSize - 1;
  int64_t newId = 0;
  if (k >= 0 && k < ClusterCount() && Field(static_cast<int32_t>(16 + 8 * k)) == dgId &&
      Field(static_cast<int32_t>(20 + 8 * k)) < ClusterSize) {
    const int32_t at = static_cast<int32_t>(20 + 8 * k);
    const int64_t used = Field(at);
    // If entry 1 has 3 ids used, the new id is 2048 + 3 = 2051. Once all 1024 are used, the other
    // branch takes a new cluster, returns its first id and marks that one as used.
    newId = ClusterSize * (k + 1) + used;
    SetField(at, used + 1);
  } else {
    AddNewCluster(dgId, newId, 1);
  }
  SetField(8, Field(8) + 1);
  // The first field stays above every id given out here and never goes down.
  if (newId + 1 > SpidMax()) SetField(0, newId + 1);
  return newId;
}

void TEscherDggRecord::RemoveImage(int64_t) {
  // Called while shapes are freed: a short record is left as it is rather than raising.
  if (Data.size() < 16) return;
  // Only the total number of shapes drops. The cluster's used count stays, so the id of a removed
  // shape is not given out again from that cluster.
  SetField(8, Field(8) - 1);
}

// ---- Dg

TEscherDgRecord::TEscherDgRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache,
                                 TEscherDwgCache* dwgCache, TEscherContainerRecord* parent)
    : TEscherDataRecord(header, dwgGroupCache, dwgCache, parent) {
  Register();
}

// The drawing id is kept in the record header, above the low four bits: id 3 gives 0x30.
// Instance() is what the Dgg calls receive as the drawing id.
TEscherDgRecord::TEscherDgRecord(int64_t dgId, int64_t csp, int64_t firstShapeId, TEscherDwgGroupCache* dwgGroupCache,
                                 TEscherDwgCache* dwgCache, TEscherContainerRecord* parent)
    : TEscherDataRecord(TEscherRecordHeader(dgId << 4, 0xF008, 8), dwgGroupCache, dwgCache, parent, true) {
  BitOps::SetCardinal(Data, 0, csp);
  BitOps::SetCardinal(Data, 4, firstShapeId + 1);
  Register();
}

// Returns the drawing's clusters to the Dgg. When the Dgg was freed first, its destructor has
// cleared the cache entry and there is nothing to return them to.
TEscherDgRecord::~TEscherDgRecord() {
  if (DwgGroupCache && DwgGroupCache->Dgg)
    DwgGroupCache->Dgg->DestroyClusters(Instance());
  if (DwgCache && DwgCache->Dg == this) DwgCache->Dg = nullptr;
}

void TEscherDgRecord::Register() {
  if (!DwgCache) return;
  if (DwgCache->Dg) XlsMessages::ThrowException(XlsErr{22});
  DwgCache->Dg = this;
}

std::unique_ptr<TEscherRecord> TEscherDgRecord::MemberwiseClone() const {
  return std::unique_ptr<TEscherRecord>(new TEscherDgRecord(*this));
}

int64_t TEscherDgRecord::Csp() const { return Data.size() >= 8 ? BitOps::GetCardinal(Data, 0) : 0; }
int64_t TEscherDgRecord::SpidCur() const { return Data.size() >= 8 ? BitOps::GetCardinal(Data, 4) : 0; }

std::unique_ptr<TEscherRecord> TEscherDgRecord::DoCopyTo(int32_t rowOfs, int32_t colOfs, TEscherDwgCache* dwgCache,
                                                         TEscherDwgGroupCache* dwgGroupCache,
                                                         TSheetInfo* sheetInfo) const {
  std::unique_ptr<TEscherRecord> result =
      TEscherDataRecord::DoCopyTo(rowOfs, colOfs, dwgCache, dwgGroupCache, sheetInfo);
  auto& copy = static_cast<TEscherDgRecord&>(*result);
  copy.Register();
  if (copy.Data.size() < 8 || !dwgGroupCache || !dwgGroupCache->Dgg) LoadError();
  int64_t dgId = 0, firstShapeId = 0;
  dwgGroupCache->Dgg->GetNewDgIdAndCluster(dgId, firstShapeId);
  // The copied data still has the source's shape count and current id. Both are reset, because
  // with an id from the source's cluster AddImage would find another owner there and take a second
  // cluster.
  BitOps::SetCardinal(copy.Data, 0, 0);
  copy.Pre = static_cast<int32_t>(dgId << 4);
  BitOps::SetCardinal(copy.Data, 4, firstShapeId + 1);
  return result;
}

// Counts one more shape and returns its id. The new id is stored as the current one so that the
// next call looks in the newest cluster. In a fresh cluster at 1024 the current id starts as 1025,
// yet the first id returned is 1024, because AddImage takes only the cluster from it.
int64_t TEscherDgRecord::IncMaxShapeId() {
  if (Data.size() < 8 || !DwgGroupCache || !DwgGroupCache->Dgg) LoadError();
  BitOps::SetCardinal(Data, 0, Csp() + 1);
  const int64_t newId = DwgGroupCache->Dgg->AddImage(Instance(), SpidCur());
  BitOps::SetCardinal(Data, 4, newId);
  return newId;
}

// Lowers the drawing's own count and the group's total together. The current id stays, as ids are
// not taken back.
void TEscherDgRecord::DecShapeCount() {
  if (Data.size() < 8) return;
  BitOps::SetCardinal(Data, 0, Csp() - 1);
  if (DwgGroupCache && DwgGroupCache->Dgg) DwgGroupCache->Dgg->RemoveImage(Instance());
}

// ---- drawing group

TDrawingGroup::TDrawingGroup(int32_t recordId, int32_t prefixLength)
    : DwgGroupCache(std::make_unique<TEscherDwgGroupCache>()), RecordId(recordId),
      RecordPrefix(static_cast<size_t>(prefixLength), 0) {
  // Byte 12 is written, so the prefix needs at least 13 bytes; a shorter one stays all zero. Any
  // non-empty prefix makes Get_HeaderImage true.
  if (prefixLength > 12) {
    RecordPrefix[0] = 0x66;
    RecordPrefix[1] = 0x08;
    RecordPrefix[12] = 2;
  }
}

TDrawingGroup::~TDrawingGroup() {
  StartDestroying();
  // Members are destroyed in reverse order of declaration, which would free both caches before the
  // tree. The record destructors use those caches, so the tree has to go first.
  DggContainer.reset();
}

// The tree is freed before DwgCache because its records reach into that cache while they are
// destroyed.
void TDrawingGroup::Clear() {
  FDwgGroupComplete = false;
  DggContainer.reset();
  DwgCache.reset();
  // The cache stays the same object: the records of the sheet drawings still point at it.
  DwgGroupCache->BStore = nullptr;
  DwgGroupCache->Dgg = nullptr;
}

void TDrawingGroup::ClearIfEmpty() {
  if (DggContainer && DwgGroupCache && DwgGroupCache->Dgg && DwgGroupCache->Dgg->IsEmpty()) Clear();
}

void TDrawingGroup::StartDestroying() {
  if (DwgCache) DwgCache->Destroying = true;
}

// The parameter owns the first record until the load returns, as the other overload works on it by
// reference. It must not be null.
void TDrawingGroup::LoadFromStream(TBaseRecordLoader& loader, std::unique_ptr<TxBaseRecord> first) {
  LoadFromStream(loader, *first, false);
}

void TDrawingGroup::LoadFromStream(TBaseRecordLoader& loader, TxBaseRecord& first, bool onChartSheet) {
  if (!DwgCache) DwgCache = std::make_unique<TEscherDwgCache>();
  // A second group is not merged into a loaded one; Clear has to come first.
  if (DggContainer) DrawingGroupInvalid();
  FDwgGroupComplete = false;
  TEscherLoadContext context{&loader, DwgGroupCache.get(), DwgCache.get(), Get_HeaderImage(), onChartSheet, RecordId, 0};
  TxBaseRecord* rec = &first;
  int32_t pos = 0;
  const int32_t prefix = static_cast<int32_t>(RecordPrefix.size());
  // The prefix is skipped here, and again in each further record, before any drawing data is read.
  BitOps::ReadMem(rec, pos, nullptr, 0, prefix, nullptr);
  uint8_t bytes[8];
  BitOps::ReadMem(rec, pos, bytes, 0, 8, &loader);
  const TEscherRecordHeader header{std::span<const uint8_t>(bytes)};
  if (!TEscherLoader::IsContainer(header.Pre)) LoadError();
  DggContainer = std::make_unique<TEscherContainerRecord>(header, DwgGroupCache.get(), DwgCache.get(), nullptr);
  // Records fetched for the rest of the tree; freed with the load.
  std::vector<std::unique_ptr<TxBaseRecord>> fetched;
  while (!DggContainer->Loaded()) {
    // The group can span several records of the same id. When the current one is used up and has
    // no continuation, the next must have that id too, otherwise the tree is incomplete and the
    // load fails.
    if (!rec->Continue && pos == static_cast<int32_t>(rec->Data.size())) {
      if (loader.RecordHeader.Id != RecordId) DrawingGroupInvalid();
      std::unique_ptr<TxBaseRecord> next = loader.LoadxBaseRecord();
      if (!next || next->Id != RecordId) DrawingGroupInvalid();
      rec = next.get();
      fetched.push_back(std::move(next));
      pos = 0;
      BitOps::ReadMem(rec, pos, nullptr, 0, prefix, nullptr);
    }
    TEscherLoader::LoadContainerRecord(*DggContainer, rec, pos, context);
  }
}

int64_t TDrawingGroup::TotalSize() const { return TotalSize(nullptr); }

int64_t TDrawingGroup::TotalSize(TExcelFile* context) const {
  if (!DggContainer) return 0;
  // The size depends on the prefix and on the id of the continuation records, so this choice must
  // match the one in SaveToStream.
  const int32_t continueId = Get_HeaderImage() ? TDrawingRecordId::HeaderImage : TDrawingRecordId::Continue;
  return TEscherTree::TotalSize(*DggContainer, context, RecordId, static_cast<int32_t>(RecordPrefix.size()), continueId);
}

void TDrawingGroup::SaveToStream(IDataStream& dataStream, TSaveData& saveData) {
  if (!DggContainer) return;
  const int32_t continueId = Get_HeaderImage() ? TDrawingRecordId::HeaderImage : TDrawingRecordId::Continue;
  TEscherTree::SaveToStream(*DggContainer, dataStream, saveData, RecordId, RecordPrefix, continueId);
}

void TDrawingGroup::EnsureDwgGroup() {
  // The group's own records are only ever taken out with the whole tree.
  if (FDwgGroupComplete && DggContainer && DwgGroupCache->Dgg && DwgGroupCache->BStore) return;
  if (!DwgCache) DwgCache = std::make_unique<TEscherDwgCache>();
  if (!DggContainer) {
    DggContainer = std::make_unique<TEscherContainerRecord>(TEscherRecordHeader(0x000F, 0xF000, 0),
                                                            DwgGroupCache.get(), DwgCache.get(), nullptr);
  }
  if (!DggContainer->FindRec<TEscherDggRecord>()) {
    DggContainer->ContainedRecords->Insert(
        0, std::make_unique<TEscherDggRecord>(DwgGroupCache.get(), DwgCache.get(), DggContainer.get()));
  }
  if (!DwgGroupCache->BStore) {
    auto store = std::make_unique<TEscherBStoreRecord>(TEscherRecordHeader(0x002F, 0xF001, 0), DwgGroupCache.get(),
                                                       DwgCache.get(), DggContainer.get());
    // Index 1 places the blip store behind the Dgg inserted at 0; the minimum keeps the index
    // within the list.
    DggContainer->ContainedRecords->Insert(std::min(1, DggContainer->ContainedRecords->Get_Count()), std::move(store));
  }
  // The defaults of the drawing tools: an option table and the split-menu colours.
  if (!DggContainer->FindRec<TEscherOPTRecord>())
    DggContainer->ContainedRecords->Add(
        TOptionTemplates::CreateFromDataGlobalGroup(DwgGroupCache.get(), DwgCache.get(), DggContainer.get()));
  if (!DggContainer->FindRec<TEscherSplitMenuRecord>())
    DggContainer->ContainedRecords->Add(
        std::make_unique<TEscherSplitMenuRecord>(DwgGroupCache.get(), DwgCache.get(), DggContainer.get()));
  // Set last, so that if a step above throws, the next call checks the tree again.
  FDwgGroupComplete = true;
}

// Counts the entries of the blip store, not the shapes that show them; without a store the answer
// is 0.
int32_t TDrawingGroup::PictureCount() const {
  const TEscherBStoreRecord* store = Get_BStore();
  return store ? store->ContainedRecords->Get_Count() : 0;
}

void TDrawingGroup::FixBSEPositions() {
  if (TEscherBStoreRecord* store = Get_BStore()) store->FixBSEPositions();
}

} // namespace sarvex
