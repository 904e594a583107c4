/*
 * Reads, copies, compares and writes the tree of drawing records stored in BIFF records and their
 * continuations. Loading walks down from a container: a header makes a child, its bytes or its own
 * children fill it, and AfterCreate runs once it is complete; a tree cut off by the end of a chain
 * is resumed at its last child. Saving takes two passes that must visit the same records in the
 * same order: SplitRecords plans in a TBreakList where the BIFF records end, then SaveToStream
 * writes and opens a new record at each planned position. Copies find their new parent through the
 * copy mark each source record keeps for the current generation.
 */
#include "sarvex/drawing/EscherRecord.h"

#include <algorithm>

#include "sarvex/core/SarvexException.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/records/BaseRecordLoader.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/SheetInfo.h"

namespace sarvex {

namespace {

[[noreturn]] void EscherRecordLoadError() { XlsMessages::ThrowException(XlsErr{20}); }
[[noreturn]] void Internal() { XlsMessages::ThrowException(XlsErr::ErrInternal); }

// The most data one BIFF8 record can hold. The planning in IncNextPos and the check in
// WriteNewRecord both use it.
constexpr int32_t MaxBiffRecord = 8224;

} // namespace

// ---- header

TEscherRecordHeader::TEscherRecordHeader(int64_t pre, int64_t id, int64_t size) {
  // Checked before narrowing, since a cast alone would drop the upper bits: an id of 0x1F00B would
  // pass as 0xF00B.
  if (pre < 0 || pre > 0xFFFF || id < 0 || id > 0xFFFF || size < 0 || size > UINT32_MAX)
    throw ERangeError(u"Range check error");
  Pre = static_cast<uint16_t>(pre);
  Id = static_cast<uint16_t>(id);
  Size = static_cast<uint32_t>(size);
}

// The fields are little-endian: the bytes 0F 00 02 F0 give Pre 0x000F and Id 0xF002. Bytes after
// the eighth are ignored.
TEscherRecordHeader::TEscherRecordHeader(std::span<const uint8_t> bytes) {
  if (bytes.size() < 8) throw ERangeError(u"Range check error");
  Pre = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  Id = static_cast<uint16_t>(bytes[2] | bytes[3] << 8);
  // The top byte is made unsigned before the shift, as 0x80 or more shifted by 24 would not fit a
  // signed int.
  Size = static_cast<uint32_t>(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<uint32_t>(bytes[7]) << 24);
}

// ---- record

TEscherRecord::TEscherRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache,
                             TEscherDwgCache* dwgCache, TEscherContainerRecord* parent)
    : Parent(parent), DwgCache(dwgCache), DwgGroupCache(dwgGroupCache), Pre(header.Pre), Id(header.Id) {
  // A length beyond what a signed 32-bit count holds cannot be real in a BIFF8 file.
  if (header.Size > INT32_MAX) EscherRecordLoadError();
  TotalDataSize = static_cast<int32_t>(header.Size);
}

TEscherRecord::~TEscherRecord() = default;

// Clones the record's own fields, then replaces the links that belong to the source's place. The
// caller owns the copy and has to put it into a list; the offsets are for overrides that hold cell
// positions.
std::unique_ptr<TEscherRecord> TEscherRecord::DoCopyTo(int32_t, int32_t, TEscherDwgCache* dwgCache,
                                                       TEscherDwgGroupCache* dwgGroupCache,
                                                       TSheetInfo* sheetInfo) const {
  std::unique_ptr<TEscherRecord> result = MemberwiseClone();
  result->DwgGroupCache = dwgGroupCache;
  result->DwgCache = dwgCache;
  result->Parent = nullptr;
  result->CopiedToRec = nullptr;
  const TCopiedGen gen = sheetInfo ? sheetInfo->CopiedGen() : TCopiedGen{};
  // A parent already copied in this generation becomes the parent of the copy. Without one the
  // copy keeps the source's parent, as when a single shape is duplicated inside its container.
  if (Parent) {
    TEscherRecord* parentCopy = Parent->CopiedTo(gen);
    result->Parent = parentCopy ? static_cast<TEscherContainerRecord*>(parentCopy) : Parent;
  }
  // The source remembers its copy without owning it. CopyDwg and the children copied next look it
  // up through CopiedTo, so it must be set before they run.
  CopiedToRec = result.get();
  CopiedGen = gen;
  return result;
}

// True once the data read equals the size from the header, at once for a size of 0. More data than
// announced means the counts have gone wrong, and that raises.
bool TEscherRecord::Loaded() const {
  if (LoadedDataSize > TotalDataSize) Internal();
  return LoadedDataSize == TotalDataSize;
}

// A plain record does not wait for client data, and AssignClientData raises for it. Record types
// that take client data override both.
bool TEscherRecord::WaitingClientData(TClientType& clientType) const {
  clientType = TClientType::None;
  return false;
}

void TEscherRecord::AssignClientData(std::unique_ptr<TBaseClientData>, bool) { EscherRecordLoadError(); }

// Orders by id, then Pre, then size, and puts null before any record. TEscherDataRecord goes on to
// the bytes when all of these are equal.
int32_t TEscherRecord::CompareRec(const TEscherRecord* other) const {
  if (!other) return 1;
  if (Id != other->Id) return Id < other->Id ? -1 : 1;
  if (Pre != other->Pre) return Pre < other->Pre ? -1 : 1;
  if (TotalDataSize != other->TotalDataSize) return TotalDataSize < other->TotalDataSize ? -1 : 1;
  return 0;
}

std::unique_ptr<TEscherRecord> TEscherRecord::Clone(const TEscherRecord* record, int32_t rowOfs, int32_t colOfs,
                                                    TEscherDwgCache* dwgCache, TEscherDwgGroupCache* dwgGroupCache,
                                                    TSheetInfo* sheetInfo) {
  return record ? record->DoCopyTo(rowOfs, colOfs, dwgCache, dwgGroupCache, sheetInfo) : nullptr;
}

// A mark from another generation is forgotten here, so a copy made by an earlier operation is not
// taken for one of this operation.
TEscherRecord* TEscherRecord::CopiedTo(const TCopiedGen& gen) const {
  if (!(CopiedGen == gen)) CopiedToRec = nullptr;
  return CopiedToRec;
}

// Climbs to the record directly below the patriarch, which is the whole top-level shape this one
// belongs to. Without a drawing cache the record is its own root; the patriarch itself, or a
// record outside its tree, gives null.
TEscherRecord* TEscherRecord::FindRoot() {
  if (!DwgCache) return this;
  const TEscherRecord* patriarch = DwgCache->GetPatriarch();
  for (TEscherRecord* r = this; r; r = r->Parent)
    if (patriarch && r->Parent == patriarch) return r;
  return nullptr;
}

TEscherSpgrContainerRecord* TEscherRecord::Patriarch() const { return DwgCache ? DwgCache->GetPatriarch() : nullptr; }

// Duplicates the whole top-level shape around this record, but returns the copy of this very
// record, found by the mark that cloning left on it. The patriarch's list owns the copy.
TEscherRecord* TEscherRecord::CopyDwg(int32_t rowOfs, int32_t colOfs, TSheetInfo* sheetInfo) {
  TEscherSpgrContainerRecord* patriarch = DwgCache ? DwgCache->GetPatriarch() : nullptr;
  TEscherRecord* root = FindRoot();
  if (!patriarch || !root) EscherRecordLoadError();
  std::unique_ptr<TEscherRecord> copy = Clone(root, rowOfs, colOfs, DwgCache, DwgGroupCache, sheetInfo);
  patriarch->ContainedRecords->Add(std::move(copy));
  return CopiedTo(sheetInfo ? sheetInfo->CopiedGen() : TCopiedGen{});
}

void TEscherRecord::SaveHeader(IDataStream& dataStream, TBreakList* breakList, int32_t pre) const {
  if (!Loaded()) XlsMessages::ThrowException(XlsErr{19});
  // The size field leaves out the 8 bytes of the header itself: a record of 40 bytes in all stores
  // 32. It is worked out at saving, so a container's size follows its present children.
  const int64_t length = TotalSizeNoSplit() - 8;
  if (length > UINT32_MAX) Internal();
  const uint32_t size = static_cast<uint32_t>(length);
  const uint8_t header[8] = {uint8_t(pre), uint8_t(pre >> 8), uint8_t(Id), uint8_t(Id >> 8),
                             uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
  if (!breakList) Internal();
  WriteSplit(dataStream, *breakList, header);
}

void TEscherRecord::SaveToStream(IDataStream& dataStream, TSaveData&, TBreakList* breakList) const {
  SaveHeader(dataStream, breakList, Pre);
}

// Counts what saving will write, without writing. nextPos is the fill of the current BIFF record
// and realSize the running total with BIFF headers; a null breakList gives the size alone.
void TEscherRecord::SplitRecords(TExcelFile*, int32_t& nextPos, int64_t& realSize, int32_t& nextDwg,
                                 TBreakList* breakList, int32_t continueId, int32_t extraLen) const {
  // A positive nextDwg asks for a new BIFF record of that id here. The break stores the size of
  // the record that ends, the 4 bytes are the new header, and -1 keeps the following records from
  // opening another.
  if (nextDwg > 0) {
    if (breakList) breakList->Add(nextDwg, nextPos);
    realSize += 4;
    nextPos = 0;
    nextDwg = -1;
  }
  IncNextPos(nextPos, 8, realSize, breakList, continueId, extraLen);
}

// Moves the fill on by size bytes, adding a break for each BIFF record that gets full. With
// extraLen 0, a fill of 8000 and 500 more bytes, one break is added at 8224, nextPos becomes 276
// and realSize grows by 504. extraLen must stay below 8224, so that each turn takes something off
// pos.
void TEscherRecord::IncNextPos(int32_t& nextPos, int64_t size, int64_t& realSize, TBreakList* breakList,
                               int32_t continueId, int32_t extraLen) {
  const int32_t maxLen = MaxBiffRecord - extraLen;
  if (nextPos > maxLen) Internal();
  int64_t pos = nextPos + size;
  realSize += size;
  // A record filled exactly to the limit is not broken yet; the break comes with the next byte.
  // CheckSplit likewise opens a record only when there is more to write.
  while (pos > maxLen) {
    pos -= maxLen;
    realSize += extraLen + 4;
    if (breakList) breakList->Add(continueId, maxLen);
  }
  nextPos = static_cast<int32_t>(pos);
}

// Opens the next BIFF record when the stream stands exactly at the planned end of the current one.
// A position past that end means that the bytes written do not follow the plan, and raises.
void TEscherRecord::CheckSplit(IDataStream& dataStream, TBreakList& breakList) {
  const int64_t pos = dataStream.Position();
  const int64_t end = breakList.AcumSize();
  if (end < pos) Internal();
  if (end == pos) {
    // IncCurrent has to come after the header is written, because CurrentId and CurrentSize
    // describe the new record relative to the old position in the list.
    WriteNewRecord(dataStream, breakList);
    breakList.IncCurrent();
  }
}

void TEscherRecord::WriteNewRecord(IDataStream& dataStream, TBreakList& breakList) {
  const int32_t size = breakList.CurrentSize();
  if (size < 0 || size > MaxBiffRecord) Internal();
  dataStream.WriteHeader(static_cast<uint16_t>(breakList.CurrentId()), static_cast<uint16_t>(size));
  // The extra data repeated at the start of a record is already part of the size in its header, as
  // TBreakList::Add counts it.
  const std::vector<uint8_t>& extra = breakList.GetExtraData();
  if (!extra.empty()) dataStream.Write(extra, static_cast<int32_t>(extra.size()));
}

// Writes as much as the current BIFF record has room for, then lets CheckSplit open the next. With
// 224 bytes left, 500 bytes go out as 224, a new header, and 276. An empty span opens nothing.
void TEscherRecord::WriteSplit(IDataStream& dataStream, TBreakList& breakList, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    CheckSplit(dataStream, breakList);
    const int64_t room = breakList.AcumSize() - dataStream.Position();
    if (room <= 0) Internal();
    const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(room, static_cast<int64_t>(bytes.size() - done)));
    dataStream.Write(bytes, static_cast<int32_t>(done), chunk);
    done += static_cast<size_t>(chunk);
  }
}

// ---- list

TEscherRecord* TEscherRecordList::Get_Item(int32_t index) const {
  // A negative index reads the first record; an empty list raises all the same.
  if (index < 0) index = 0;
  if (index >= Get_Count()) throw EArgumentOutOfRangeException(u"Index out of bounds");
  return FList[static_cast<size_t>(index)].get();
}

namespace {
// The records of a shape: shape, options, anchor, client data, text box and one more.
constexpr size_t ShapeRecordRoom = 6;
} // namespace

void TEscherRecordList::Add(std::unique_ptr<TEscherRecord> rec) {
  // A shape holds a handful of records: room for them at once rather than growing by doubling.
  if (FList.capacity() == 0) FList.reserve(ShapeRecordRoom);
  FList.push_back(std::move(rec));
  FSorted = false;
}

// An index equal to the count appends. The neighbours are compared before the insertion, because
// rec is moved away by it.
void TEscherRecordList::Insert(int32_t index, std::unique_ptr<TEscherRecord> rec) {
  if (index < 0 || index > Get_Count()) throw EArgumentOutOfRangeException(u"Index out of bounds");
  // An item put where it sorts (as Find gives the place) keeps a sorted list sorted, so that
  // adding many pictures one by one does not sort the store again for each.
  const auto at = static_cast<size_t>(index);
  FSorted = FSorted && (at == 0 || FList[at - 1]->CompareTo(rec.get()) <= 0) &&
            (at == FList.size() || rec->CompareTo(FList[at].get()) <= 0);
  FList.insert(FList.begin() + index, std::move(rec));
}

void TEscherRecordList::Delete(int32_t index) {
  if (index < 0 || index >= Get_Count()) throw EArgumentOutOfRangeException(u"Index out of bounds");
  // Taken out first, so that the record's destructor finds the list without it.
  std::unique_ptr<TEscherRecord> gone = std::move(FList[static_cast<size_t>(index)]);
  // Taking one record out leaves the order of the others, so FSorted can stand.
  FList.erase(FList.begin() + index);
}

void TEscherRecordList::Remove(const TEscherRecord* rec) {
  const int32_t index = IndexOf(rec);
  if (index >= 0) Delete(index);
}

// Looks for the very object, not for one that compares equal, so two pictures with the same bytes
// stay apart.
int32_t TEscherRecordList::IndexOf(const TEscherRecord* rec) const {
  for (size_t i = 0; i < FList.size(); ++i)
    if (FList[i].get() == rec) return static_cast<int32_t>(i);
  return -1;
}

void TEscherRecordList::Swap(int32_t index1, int32_t index2) {
  std::swap(FList.at(static_cast<size_t>(index1)), FList.at(static_cast<size_t>(index2)));
  FSorted = false;
}

// Stable, so records that compare equal keep their order. Positions taken before a sort no longer
// hold after it.
void TEscherRecordList::Sort() {
  std::stable_sort(FList.begin(), FList.end(), [](const auto& a, const auto& b) { return a->CompareTo(b.get()) < 0; });
  FSorted = true;
}

// Binary search that sorts first when needed, so it may reorder the list. When nothing equal is
// there, index is the place for Insert: among 2, 4, 6 a search for 5 ends with index 2. A record
// changed in place after sorting would mislead the search.
bool TEscherRecordList::Find(const TEscherRecord* rec, int32_t& index) {
  if (!FSorted) Sort();
  int32_t lo = 0, hi = Get_Count() - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int32_t c = FList[static_cast<size_t>(mid)]->CompareTo(rec);
    if (c == 0) {
      index = mid;
      return true;
    }
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  index = lo;
  return false;
}

void TEscherRecordList::SaveToStream(IDataStream& dataStream, TSaveData& saveData, TBreakList* breakList) const {
  for (const auto& rec : FList) rec->SaveToStream(dataStream, saveData, breakList);
}

// Sizes with record headers but without the BIFF headers and extra data that splitting adds.
int64_t TEscherRecordList::TotalSizeNoSplit() const {
  int64_t size = 0;
  for (const auto& rec : FList) size += rec->TotalSizeNoSplit();
  return size;
}

void TEscherRecordList::CopyFrom(int32_t rowOfs, int32_t colOfs, const TEscherRecordList* source,
                                 TEscherDwgCache* dwgCache, TEscherDwgGroupCache* dwgGroupCache,
                                 TSheetInfo* sheetInfo) {
  if (!source) return;
  // Add grows the list being walked if both are the same, which would invalidate the loop.
  if (source == this) Internal();
  for (const auto& rec : source->FList)
    Add(TEscherRecord::Clone(rec.get(), rowOfs, colOfs, dwgCache, dwgGroupCache, sheetInfo));
}

// ---- container

TEscherContainerRecord::TEscherContainerRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache,
                                               TEscherDwgCache* dwgCache, TEscherContainerRecord* parent)
    : TEscherRecord(header, dwgGroupCache, dwgCache, parent) {
  Init();
}

// Only the base fields are taken over from the other record. The children are left to DoCopyTo,
// which copies each with its offsets and caches.
TEscherContainerRecord::TEscherContainerRecord(const TEscherContainerRecord& other) : TEscherRecord(other) { Init(); }

std::unique_ptr<TEscherRecord> TEscherContainerRecord::MemberwiseClone() const {
  return std::unique_ptr<TEscherRecord>(new TEscherContainerRecord(*this));
}

std::unique_ptr<TEscherRecord> TEscherContainerRecord::DoCopyTo(int32_t rowOfs, int32_t colOfs,
                                                                TEscherDwgCache* dwgCache,
                                                                TEscherDwgGroupCache* dwgGroupCache,
                                                                TSheetInfo* sheetInfo) const {
  // The base copy comes first: it marks this container as copied, and the children cloned by
  // CopyFrom then find the new container as their parent.
  std::unique_ptr<TEscherRecord> result = TEscherRecord::DoCopyTo(rowOfs, colOfs, dwgCache, dwgGroupCache, sheetInfo);
  auto& copy = static_cast<TEscherContainerRecord&>(*result);
  copy.Init();
  copy.ContainedRecords->CopyFrom(rowOfs, colOfs, ContainedRecords.get(), dwgCache, dwgGroupCache, sheetInfo);
  return result;
}

bool TEscherContainerRecord::HasExternRefs() const {
  for (int32_t i = 0; i < ContainedRecords->Get_Count(); ++i)
    if (ContainedRecords->Get_Item(i)->HasExternRefs()) return true;
  return false;
}

void TEscherContainerRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData, TBreakList* breakList) const {
  // The same test stands in SplitRecords. Both passes must skip the same containers, or the stream
  // would no longer meet the planned breaks.
  if (LeftOutOfXls) return;
  SaveHeader(dataStream, breakList, Pre);
  ContainedRecords->SaveToStream(dataStream, saveData, breakList);
}

// Only the last child is asked, and a container passes the question on to its own last child, so
// the answer comes from the record read most recently.
bool TEscherContainerRecord::WaitingClientData(TClientType& clientType) const {
  clientType = TClientType::None;
  if (ContainedRecords->Get_Count() == 0) return false;
  return Get_LastRecord()->WaitingClientData(clientType);
}

// Goes down the same path as WaitingClientData. An empty container raises in Get_LastRecord.
void TEscherContainerRecord::AssignClientData(std::unique_ptr<TBaseClientData> data, bool isCopy) {
  Get_LastRecord()->AssignClientData(std::move(data), isCopy);
}

void TEscherContainerRecord::SplitRecords(TExcelFile* context, int32_t& nextPos, int64_t& realSize, int32_t& nextDwg,
                                          TBreakList* breakList, int32_t continueId, int32_t extraLen) const {
  if (LeftOutOfXls) return;
  TEscherRecord::SplitRecords(context, nextPos, realSize, nextDwg, breakList, continueId, extraLen);
  // The header comes first and the children follow in list order, just as SaveToStream writes
  // them.
  for (int32_t i = 0; i < ContainedRecords->Get_Count(); ++i)
    ContainedRecords->Get_Item(i)->SplitRecords(context, nextPos, realSize, nextDwg, breakList, continueId, extraLen);
}

// A container has no cells of its own to move here; each child adjusts what it holds.
void TEscherContainerRecord::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                                TSheetInfo* sheetInfo, bool force) {
  for (int32_t i = 0; i < ContainedRecords->Get_Count(); ++i)
    ContainedRecords->Get_Item(i)->ArrangeInsertRange(range, rowCount, colCount, sheetInfo, force);
}

void TEscherContainerRecord::ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol,
                                              TSheetInfo* sheetInfo) {
  for (int32_t i = 0; i < ContainedRecords->Get_Count(); ++i)
    ContainedRecords->Get_Item(i)->ArrangeMoveRange(range, newRow, newCol, sheetInfo);
}

TEscherRecord* TEscherContainerRecord::Get_LastRecord() const {
  if (ContainedRecords->Get_Count() == 0) EscherRecordLoadError();
  return ContainedRecords->Get_Item(ContainedRecords->Get_Count() - 1);
}

// ---- data record

TEscherDataRecord::TEscherDataRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache,
                                     TEscherDwgCache* dwgCache, TEscherContainerRecord* parent, bool allocate)
    : TEscherRecord(header, dwgGroupCache, dwgCache, parent) {
  // An allocated record starts with zeroed data of its full size and counts as loaded. Otherwise
  // the data starts empty and comes in through AppendData.
  if (allocate) {
    Data.assign(static_cast<size_t>(TotalDataSize), 0);
    LoadedDataSize = TotalDataSize;
  }
}

std::unique_ptr<TEscherRecord> TEscherDataRecord::MemberwiseClone() const {
  return std::unique_ptr<TEscherRecord>(new TEscherDataRecord(*this));
}

void TEscherDataRecord::AppendData(std::span<const uint8_t> bytes) {
  // Added in 64 bits so that the sum cannot overflow. Loading may bring the bytes in several
  // pieces, but not more than the header announced.
  if (static_cast<int64_t>(LoadedDataSize) + static_cast<int64_t>(bytes.size()) > TotalDataSize) Internal();
  Data.insert(Data.end(), bytes.begin(), bytes.end());
  LoadedDataSize += static_cast<int32_t>(bytes.size());
}

void TEscherDataRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData, TBreakList* breakList) const {
  // The header is written first, and SaveHeader raises on a null breakList, so it can be
  // dereferenced below.
  TEscherRecord::SaveToStream(dataStream, saveData, breakList);
  // SplitRecords planned with TotalDataSize, so a buffer of another length would shift every later
  // break.
  if (static_cast<int64_t>(Data.size()) != TotalDataSize) Internal();
  WriteSplit(dataStream, *breakList, Data);
}

void TEscherDataRecord::SplitRecords(TExcelFile* context, int32_t& nextPos, int64_t& realSize, int32_t& nextDwg,
                                     TBreakList* breakList, int32_t continueId, int32_t extraLen) const {
  TEscherRecord::SplitRecords(context, nextPos, realSize, nextDwg, breakList, continueId, extraLen);
  IncNextPos(nextPos, TotalDataSize, realSize, breakList, continueId, extraLen);
}

// Records with equal id, Pre and size are ordered by their first differing byte, compared as
// unsigned. A null other is settled by the base, which returns 1, so it is not dereferenced. This
// lets a sorted list find a record with the same content.
int32_t TEscherDataRecord::CompareRec(const TEscherRecord* other) const {
  const int32_t c = TEscherRecord::CompareRec(other);
  if (c != 0 || Data.empty()) return c;
  const std::span<const uint8_t> b = other->GetData();
  const size_t n = std::min<size_t>(static_cast<size_t>(TotalDataSize), std::min(Data.size(), b.size()));
  for (size_t i = 0; i < n; ++i)
    if (Data[i] != b[i]) return Data[i] < b[i] ? -1 : 1;
  return 0;
}

// ---- caches

void TEscherShapeCache::Remove(const TEscherSpRecord* rec) { std::erase(Items, rec); }

// Sorts by shape id when needed. index is the first place whose id is not below shapeId, so with
// 1025 and 1027 a search for 1026 returns false and index 1.
bool TEscherShapeCache::Find(int64_t shapeId, int32_t& index) {
  const auto byId = [](const TEscherSpRecord* a, const TEscherSpRecord* b) { return a->Get_ShapeId() < b->Get_ShapeId(); };
  if (!Sorted) {
    std::stable_sort(Items.begin(), Items.end(), byId);
    Sorted = true;
  }
  const auto at = std::lower_bound(Items.begin(), Items.end(), shapeId,
                                   [](const TEscherSpRecord* a, int64_t id) { return a->Get_ShapeId() < id; });
  index = static_cast<int32_t>(at - Items.begin());
  return at != Items.end() && (*at)->Get_ShapeId() == shapeId;
}
void TEscherObjCache::Remove(const TEscherClientDataRecord* rec) {
  if (!rec) return;
  Records.Remove(rec);
  if (ById) {
    const auto found = ById->find(rec->Get_ObjId());
    // Another record with the same id may hold the entry by now; it is erased only when it points
    // at the record going away.
    if (found != ById->end() && found->second == rec) ById->erase(found);
  }
  // Indexed must shrink with the list. Left at 3 after one of three records goes, it would make
  // GetObj skip the next one added. A count that is too low only indexes a record again.
  if (Indexed > 0) --Indexed;
}

// The index is built on demand and each call adds just the records that came since the last one.
// The lock is needed because even a lookup writes to the index.
TEscherClientDataRecord* TEscherObjCache::GetObj(int32_t id) {
  const std::lock_guard<std::mutex> guard(Lock);
  if (!ById) ById = std::make_unique<std::unordered_map<int32_t, TEscherClientDataRecord*>>();
  const std::vector<TEscherClientDataRecord*>& items = Records.Items();
  // Runs backwards, so that among records with the same id added in one run the earliest is stored
  // last and wins.
  for (int32_t i = Records.Count() - 1; i >= Indexed; --i) (*ById)[items[static_cast<size_t>(i)]->Get_ObjId()] = items[static_cast<size_t>(i)];
  Indexed = Records.Count();
  const auto found = ById->find(id);
  return found == ById->end() ? nullptr : found->second;
}

// ---- break list

TBreakList::TBreakList(std::vector<uint8_t> extraData, int64_t zeroPos)
    : ZeroPos(zeroPos), ExtraData(std::move(extraData)), ContinueExtraData(ExtraData) {
  // The copy for continuations differs from the first one in a single bit of byte 12; shorter
  // extra data has no such byte and stays as it is. ContinueExtraData has to be declared after
  // ExtraData, since it is copied from it.
  if (ContinueExtraData.size() > 12) ContinueExtraData[12] = static_cast<uint8_t>(ContinueExtraData[12] | 4);
}

// An entry pairs the id of the record that starts at the break with the size of the one that ends
// there. Each size but the first includes the extra data; AcumSize adds the sizes up without the
// 4-byte headers.
void TBreakList::Add(int32_t id, int32_t size) {
  TRBreak item{id, size, 0};
  if (!FList.empty()) item.Size += ExtraDataLen();
  item.AcumSize = item.Size + (FList.empty() ? 0 : FList.back().AcumSize);
  FList.push_back(item);
}

const TRBreak& TBreakList::Item(int32_t index) const {
  if (index < 0 || index >= Count()) Internal();
  return FList[static_cast<size_t>(index)];
}

// The stream position where the current record ends. With ZeroPos 1000, no extra data and sizes 0,
// 8224 and 276, the ends are 1000, 9228 and 9508: one 4-byte header is added for each record
// opened so far.
int64_t TBreakList::AcumSize() const { return ZeroPos + Item(Current).AcumSize + 4 * static_cast<int64_t>(Current); }

int32_t TBreakList::CurrentId() const { return Item(Current).Id; }

// The size of the record about to open is kept in the entry after the one with its id. The last
// record therefore needs a closing entry, without which Item raises.
int32_t TBreakList::CurrentSize() const { return Item(Current + 1).Size; }

// ---- constants

int32_t XlsEscherConsts::XlsImgConv(TXlsImgType type) {
  switch (type) {
  case TXlsImgType::Emf: return 2;
  case TXlsImgType::Wmf: return 3;
  case TXlsImgType::Jpeg: return 5;
  case TXlsImgType::Png: return 6;
  case TXlsImgType::Bmp: return 7;
  default: return 1;
  }
}

// Each value is 0xF018 plus the number XlsImgConv gives for the same type: a PNG has 6 there and
// 0xF01E here. A new type has to keep the two in step.
int32_t XlsEscherConsts::XlsBlipHeaderConv(TXlsImgType type) {
  switch (type) {
  case TXlsImgType::Emf: return 0xF01A;
  case TXlsImgType::Wmf: return 0xF01B;
  case TXlsImgType::Jpeg: return 0xF01D;
  case TXlsImgType::Png: return 0xF01E;
  case TXlsImgType::Bmp: return 0xF01F;
  default: return 0xF019;
  }
}

int32_t XlsEscherConsts::XlsBlipSignConv(TXlsImgType type) {
  switch (type) {
  case TXlsImgType::Emf: return 0x3D4;
  case TXlsImgType::Wmf: return 0x216;
  case TXlsImgType::Jpeg: return 0x46A;
  case TXlsImgType::Png: return 0x6E0;
  case TXlsImgType::Bmp: return 0x7A8;
  // A type without a case gives 0 here, while the other two conversions fall back to a value of
  // their own.
  default: return 0;
  }
}

// ---- loading

int64_t TEscherLoader::ChainSize(const TxBaseRecord* rec, int32_t pos) {
  int64_t size = static_cast<int64_t>(rec->Data.size()) - pos;
  for (const TxBaseRecord* p = rec->Continue.get(); p; p = p->Continue.get()) size += static_cast<int64_t>(p->Data.size());
  return size;
}

void TEscherLoader::LoadContainerRecord(TEscherContainerRecord& container, TxBaseRecord*& rec, int32_t& pos,
                                        TEscherLoadContext& context) {
  // Containers nest by recursion, so the depth is limited to keep a deeply nested file from using
  // up the stack.
  if (++context.Depth > MaxDepth) EscherRecordLoadError();
  const int64_t size = ChainSize(rec, 0);
  if (pos > size) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  while (!container.Loaded()) {
    // The chain may end before the container is complete. It then stays unloaded, and a later call
    // with the next record goes on from here.
    if (!rec->Continue && pos == static_cast<int32_t>(rec->Data.size())) break;
    TEscherRecord* last = container.ContainedRecords->Get_Count() > 0 ? container.Get_LastRecord() : nullptr;
    // A new header is read only when the last child is complete; an unfinished child takes the
    // next bytes instead.
    if (!last || last->Loaded()) {
      uint8_t bytes[8];
      // The 8 header bytes may lie across two records of the chain, so they are read through
      // ReadMem rather than straight from rec.
      BitOps::ReadMem(rec, pos, bytes, 0, 8, context.Loader);
      const TEscherRecordHeader header{std::span<const uint8_t>(bytes)};
      // A child never claims more than its container has left.
      if (static_cast<int64_t>(container.LoadedDataSize) + 8 + header.Size > container.TotalDataSize) EscherRecordLoadError();
      last = &CreateRecord(header, container, context);
    }
    if (last->IsContainer()) {
      LoadContainerRecord(static_cast<TEscherContainerRecord&>(*last), rec, pos, context);
    } else {
      auto* data = dynamic_cast<TEscherDataRecord*>(last);
      if (!data) Internal();
      LoadDataRecord(*data, rec, pos, context);
    }
    if (last->Loaded()) {
      // Counted only when the child is complete, so a child resumed in a later call is not counted
      // twice. The size includes the child's header: two children with 8 and 16 data bytes fill a
      // container of 40.
      container.LoadedDataSize += static_cast<int32_t>(last->TotalSizeNoSplit());
      // A child whose size once read is larger than its header said runs past its container.
      if (container.LoadedDataSize > container.TotalDataSize) EscherRecordLoadError();
      // Runs after the child's own children have had theirs, as a nested container is filled
      // before control comes back here.
      last->AfterCreate();
    } else {
      // An unfinished child means that the chain is used up, so the container waits for more as
      // well.
      break;
    }
  }
  --context.Depth;
}

void TEscherLoader::LoadDataRecord(TEscherDataRecord& record, TxBaseRecord*& rec, int32_t& pos,
                                   TEscherLoadContext& context) {
  // A record without data is complete already. It returns before the check below, since it may
  // stand at the very end of the chain.
  if (record.TotalDataSize == 0) return;
  int64_t avail = ChainSize(rec, pos);
  if (avail <= 0) EscherRecordLoadError();
  // Takes what the record still lacks or what the chain still has, whichever is less: with 300
  // bytes missing and 200 there, 200 are read and the record stays unfinished.
  avail = std::min<int64_t>(avail, record.TotalDataSize - record.LoadedDataSize);
  // Read in pieces as the chain gives them, so the record never holds more than arrived.
  std::vector<uint8_t> buffer(static_cast<size_t>(avail));
  BitOps::ReadMem(rec, pos, buffer.data(), 0, static_cast<int32_t>(avail), nullptr);
  record.AppendData(buffer);
  // A record that needs more than the chain holds goes on only in a record of the tree's own id.
  if (!record.Loaded() && context.Loader && context.Loader->RecordHeader.Id != context.RecordId) EscherRecordLoadError();
}

} // namespace sarvex
