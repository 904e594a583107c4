#pragma once
// The shared string table: every distinct cell text once, with the number of cells using it,
// written as the SST record with its CONTINUE pieces and the EXTSST index.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/LargeBlock.h"
#include "sarvex/workbook/BulkRoom.h"
#include "sarvex/core/RichString.h"
#include "sarvex/records/CellRecord.h"
#include "sarvex/records/ExcelString.h"
#include "sarvex/records/FutureStorage.h"

namespace sarvex {

class TRichString;
class TExcelFile;

// Where the pieces of a record that are not read yet come from: the continuation records that
// follow it in the stream, read one at a time.
class IContinueSource {
public:
  virtual ~IContinueSource() = default;
  // The next continuation record, read and decoded; null once the next record is none.
  virtual std::unique_ptr<TContinueRecord> NextContinue() = 0;
  // At least the bytes the continuations still to come hold, known without reading them.
  virtual int64_t BytesLeftBound() = 0;
};

// The SST record as read, with its continuation pieces attached. Pieces may also come from a
// source as the strings reach them (a table of a large file is several megabytes of pieces), and
// the pieces behind the string being read can be let go, so that only a few are held at a time.
class TSSTRecord : public TxBaseRecord {
public:
  // source: where the pieces after those attached come from (none: the chain is complete).
  explicit TSSTRecord(std::vector<uint8_t> data, IContinueSource* source = nullptr)
      : TxBaseRecord(0x00FC, std::move(data)), FSource(source) {}
  // The declared number of distinct strings (0 when the body is too short to hold it).
  int64_t Get_Count() const { return Data.size() >= 8 ? GetCardinal(4) : 0; }

  // The piece after piece, taken from the source when none is attached yet; null after the last.
  TxBaseRecord* NextPiece(TxBaseRecord* piece) {
    return piece->Continue ? piece->Continue.get() : TakePiece() ? piece->Continue.get() : nullptr;
  }
  // Makes the chain hold the whole string that starts at pos of piece, as far as the pieces go:
  // as many pieces as the sizes in its header can need (a hostile header reads on to the last).
  void HoldString(const TxBaseRecord* piece, int32_t pos);
  // Lets go of the pieces between the record's own body and piece, one of the chain.
  void DropPiecesBefore(const TxBaseRecord* piece);
  // Reads the pieces the source has left, letting each go: the stream then stands after the
  // record, and StringBytes counts every piece.
  void TakeRest();
  // The bytes after the count fields of every piece read so far, those let go included.
  int64_t StringBytes() const;
  // At least the bytes after the count fields of every piece, those still in the source included.
  int64_t StringBytesBound() const { return StringBytes() + (FSource ? FSource->BytesLeftBound() : 0); }

private:
  // Attaches the source's next piece at the end of the chain; false when it has none.
  bool TakePiece();
  // Takes pieces until those from pos of piece on hold count bytes besides an option byte per
  // piece after piece, or the source has none left.
  void HoldAhead(const TxBaseRecord* piece, int32_t pos, int64_t count);

  IContinueSource* FSource;
  // The last piece of the chain once known (pieces are let go only before the one being read).
  TxBaseRecord* FLast = nullptr;
  int64_t FDroppedBytes = 0;
};

// One string of the table; it is also the value record of every LABELSST cell showing it. The
// string lives in one block: its formatting runs and phonetic block (which few strings have) after
// a header giving their sizes, then its characters, one byte each when all of them are below 256
// (most texts), else as UTF-16 units. The blocks of a table's entries are packed into the table's
// text blocks, so a string costs no allocation of its own; an entry made outside a table (or
// copied) owns its block.
class TSSTEntry : public TCellRecord {
public:
  explicit TSSTEntry(const TExcelString& value);
  TSSTEntry(const TSSTEntry& other);
  TSSTEntry& operator=(const TSSTEntry&) = delete;
  ~TSSTEntry() override;

  // Copying a text cell shares the string: one more reference, the entry itself.
  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo* sheetInfo) const override;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TSSTEntry>(*this); }
  int32_t Get_GetId() const override { return 0x00FD; }
  int32_t CellType() const override { return 4; }
  // A cell lets go of the string; the table frees unused entries itself.
  void ReleaseRecVirt() override { --RefCount; }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  int32_t TotalSizeNoHeaders() const override { return 10; }
  int32_t CompareTo(const TBaseRecord* other) const override;
  int32_t GetPxlId() const override { return 4; }
  void SaveToPxl(TPxlStream& pxlStream, int32_t row, TPxlSaveData& saveData) const override {
    PxlCellText(pxlStream, Text(), saveData);
  }
  TCellValue GetValue(TExcelFile* workbook) const override;
  double GetNumericValue(int32_t& kind, int32_t& err) const override;
  // t="s" with the index PrepareToSave gave the entry.
  void SaveToXlsx(IXlsxCellOutput& output, int32_t row, bool dates1904, const ICellList* cells) const override;

  bool Equals(const TSarvexObject* other) const override;
  // SarvexHash of the characters as UTF-16, worked out from them: entries keep no hash.
  int32_t GetHashCode() const override;

  // The characters as UTF-16, a copy however they are stored.
  std::u16string Text() const;
  // The number of characters (UTF-16 code units).
  size_t TextLength() const { return FLength; }
  // Calls chars with the characters as stored: a std::span<const uint8_t> of Latin-1 bytes when
  // every character is below 256, else a std::span<const char16_t> of UTF-16 units.
  template <class F>
  decltype(auto) VisitChars(F&& chars) const {
    const uint8_t* bytes = CharBytes();
    if (FStorage & NarrowChars) return chars(std::span<const uint8_t>(bytes, FLength));
    return chars(std::span<const char16_t>(reinterpret_cast<const char16_t*>(bytes), FLength));
  }
  // Sets out to the characters as UTF-16, reusing its room (no allocation once it is large enough).
  void GetText(std::u16string& out) const;
  // The stored option byte: bit 0 two-byte characters, bit 2 phonetic block, bit 3 runs.
  uint8_t OptionFlags() const { return FOptionFlags; }
  int32_t Get_CharSize() const { return (FOptionFlags & 0x01) ? 2 : 1; }
  bool Get_HasRichText() const { return (FOptionFlags & 0x08) != 0; }
  bool Get_HasFarInfo() const { return (FOptionFlags & 0x04) != 0; }
  // The stored 4-byte runs (first character, font index) and the phonetic block.
  std::span<const uint8_t> RichText() const;
  std::span<const uint8_t> FarInfo() const;
  // The string with its flags, runs and phonetic block as one value.
  TExcelString ToExcelString() const;

  mutable int32_t RefCount = 0;
  int32_t PosInTable = 0;

private:
  friend class TSST;
  // Bits of FStorage.
  static constexpr uint8_t NarrowChars = 0x01;  // one byte per character
  static constexpr uint8_t HasExtra = 0x02;     // the block starts with the runs and phonetic block
  static constexpr uint8_t OwnsBlock = 0x04;    // the block is the entry's own allocation

  // An entry of a table, its string stored at block by the table.
  TSSTEntry(const uint8_t* block, uint32_t length, uint8_t optionFlags, uint8_t storage)
      : FBlock(block), FLength(length), FOptionFlags(optionFlags), FStorage(storage) {}
  // The bytes of the block of text (its characters narrow when narrow is set), runs and
  // phonetic block; BlockSize of them are written at block by WriteBlock.
  static size_t BlockSize(size_t length, bool narrow, size_t runs, size_t far);
  static void WriteBlock(uint8_t* block, std::u16string_view text, bool narrow, std::span<const uint8_t> runs,
                         std::span<const uint8_t> far);
  // Whether every character fits in one byte.
  static bool FitsNarrow(std::u16string_view text);
  // Takes the string with its flags, runs and phonetic block into its own block.
  void SetOwned(std::u16string_view text, uint8_t optionFlags, std::span<const uint8_t> richText,
                std::span<const uint8_t> farInfo);
  // Takes a block written by WriteBlock, which stays where it is.
  void SetBlock(const uint8_t* block, uint32_t length, uint8_t optionFlags, uint8_t storage);
  void Clear();
  // The size of the entry's block.
  size_t OwnBlockSize() const;
  const uint8_t* CharBytes() const;
  // Same flags, characters (UTF-16 units or Latin-1 bytes), runs and phonetic block.
  template <class TUnit>
  bool SameAs(std::span<const TUnit> text, uint8_t optionFlags, std::span<const uint8_t> richText,
              std::span<const uint8_t> farInfo) const;

  const uint8_t* FBlock = nullptr;
  uint32_t FLength = 0;
  uint8_t FOptionFlags = 0;
  uint8_t FStorage = NarrowChars;
};

class TSST : public TSarvexObject {
public:
  TSST();
  ~TSST() override;
  TSST(const TSST&) = delete;
  TSST& operator=(const TSST&) = delete;

  int32_t Get_Count() const { return static_cast<int32_t>(EntryCount()); }

  // Fills the table from an SST record; duplicate strings of the file share one entry.
  void Load(TSSTRecord& sstRecord);
  // Makes room, before a file's strings are added, for as many strings as the file declares and
  // textBytes bytes of their characters, so that they fill it without growing lists and blocks
  // one doubling at a time. Both are only what the file says: callers cap them by its size.
  void ReserveForFile(size_t strings, size_t textBytes);
  // Adds the next string of an XLSX shared-strings part: text and formatting runs, whose fonts
  // join the workbook's font table (runs need the workbook). Duplicates share one entry, as in
  // Load.
  void LoadXml(TExcelFile* workbook, std::u16string_view text, std::span<const TRTFRun> runs);
  // The same for the next texts of the part, plain ones (no runs), as LoadXml adds each of them
  // but looked up in batches, which waits less for memory.
  void LoadXmlTexts(std::span<const std::u16string_view> texts);
  // Keeps the shared-strings part's extension data for writing back.
  void AddFutureStorage(std::unique_ptr<TFutureStorageRecord> storage) {
    TFutureStorage::Add(FutureStorage, std::move(storage));
  }
  // Whether index is one of the file's string indexes.
  bool IsFileIndex(int64_t index) const { return index >= 0 && static_cast<uint64_t>(index) < FFileCount; }
  // The entry of a file string index, with one more reference.
  TSSTEntry* AttachToSST(int32_t index);
  // The file's string index while loading: the entry of each string of the file, in the file's
  // order; refers to entries without owning them. A copy.
  std::vector<TSSTEntry*> IndexData() const;
  void ClearIndexData();
  // After the last string of a file: the lists lose the room their doubling left, which would
  // otherwise stay allocated for as long as the workbook (and the file index while cells load).
  // Nor is the index kept: cells find their strings by file position, and the first string added
  // after loading builds it again.
  void FinishLoading() {
    FFileIndex.shrink_to_fit();
    FOrder.shrink_to_fit();
    ReleaseIndex();
  }

  // The entry for a string, with one more reference; runs are the stored 4-byte runs. A string
  // already in the table costs no allocation.
  TSSTEntry* AddString(std::u16string_view text, std::span<const uint8_t> runs);
  TSSTEntry* AddString(const TRichString& text, TExcelFile& workbook);
  // The entry for a value copied from another workbook: rich text keeps its runs.
  TSSTEntry* CreateEntryFromOtherString(TExcelFile& workbook, const TCellValue& value);

  // Removes and frees every entry no cell uses. Every save starts here and needs no lookups, so
  // the index goes too (ReleaseIndex), leaving its room to the save's buffers.
  void FixRefs();
  // Frees the index of the strings; the next string added builds it again from the entries.
  void ReleaseIndex() { FSlots = TSlotTable(); }
  // Numbers the entries in writing order (sorted with sstFlag) and sums their references.
  std::vector<TSSTEntry*> PrepareToSave(bool sstFlag, uint32_t& totalRefs);
  // Numbers the entries in the given order and sums their references.
  static uint32_t Number(std::span<TSSTEntry* const> order);
  // The entries in the order they were added: the unsorted writing order, without a copy (but
  // the list of the entries made one after another, which is made now).
  std::span<TSSTEntry* const> EntriesInOrder() {
    ListTail();
    return FOrder;
  }

  void SaveToStream(IDataStream& dataStream, TSaveData& saveData);
  int64_t SSTRecordSize(bool sstFlag);
  int64_t ExtSSTRecordSize() const { return 6 + 8 * static_cast<int64_t>(BucketCount(Get_Count())); }
  int64_t TotalSize(bool sstFlag) { return SSTRecordSize(sstFlag) + ExtSSTRecordSize(); }

  static int32_t StringsPerBucket(int32_t count) { return std::max(8, count / 128 + 1); }
  static int32_t BucketCount(int32_t count) { return count == 0 ? 0 : (count - 1) / StringsPerBucket(count) + 1; }

  // Further blocks of a large table come from room, which outlives the table.
  void UseRoom(TBulkRoom* room) { FRoom = room; }

  // Extension data of the XLSX shared-strings part; none when there is none.
  std::unique_ptr<TFutureStorage> FutureStorage;

private:
  friend class TSSTEntryAreas;
  // One place of the open-addressing index: the entry's position in the order plus one (0: empty)
  // and the UnitsHash of its characters, so that probing compares hashes without reaching into
  // the entries.
  struct TSlot {
    uint32_t Order = 0;
    uint32_t Hash = 0;
  };

  // The entry with these flags, characters, runs and phonetic block, or a new one holding them.
  // narrow tells whether every character is below 256 (FitsNarrow).
  TSSTEntry* Intern(std::u16string_view text, bool narrow, uint8_t optionFlags, std::span<const uint8_t> richText,
                    std::span<const uint8_t> farInfo);
  // The same with the UnitsHash of the characters given.
  TSSTEntry* Intern(std::u16string_view text, bool narrow, uint8_t optionFlags, std::span<const uint8_t> richText,
                    std::span<const uint8_t> farInfo, uint32_t hash);
  // The same for a plain string of Latin-1 characters (no runs, no phonetic block) whose hash
  // is given, stored as they are: a string of the file is looked up and kept without widening it
  // first.
  TSSTEntry* InternNarrow(std::span<const uint8_t> chars, uint8_t optionFlags, uint32_t hash);
  // The entry in the index under hash that same accepts, else the one make adds, indexed there.
  template <class TSame, class TMake> TSSTEntry* FindOrAdd(uint32_t hash, TSame same, TMake make);
  // A new entry in the entry blocks (or in the place of one FixRefs dropped), added to the order,
  // its string stored in the text blocks.
  TSSTEntry* NewEntry(std::u16string_view text, bool narrow, uint8_t optionFlags, std::span<const uint8_t> richText,
                      std::span<const uint8_t> farInfo);
  // A new entry holding Latin-1 characters, copied as they are into the text blocks.
  TSSTEntry* NewNarrowEntry(std::span<const uint8_t> chars, uint8_t optionFlags);
  // The place of a new entry, where no entry lives: one FixRefs dropped, else the next of the
  // entry blocks.
  void* TakeEntryPlace() {
    if (FEntryRoom == 0 || !FFree.empty()) return TakeEntryPlaceSlow();
    --FEntryRoom;
    void* place = FEntryNext;
    FEntryNext += sizeof(TSSTEntry);
    return place;
  }
  void* TakeEntryPlaceSlow();
  // Makes room for entries more entries and textBytes more bytes of text in one block each, when
  // the blocks have less: a file's strings are stored without a block per 2,048 of them.
  void ReserveRoom(size_t entries, size_t textBytes);
  // Makes the entry of a string stored at block in the next place, and adds it to the order.
  TSSTEntry* AddEntry(const uint8_t* block, size_t length, uint8_t optionFlags, uint8_t storage);
  // Room for size bytes in the text blocks, at an even address when aligned (UTF-16 units).
  uint8_t* StoreBytes(size_t size, bool aligned) {
    if (size > FTextRoom || (aligned && (reinterpret_cast<uintptr_t>(FTextNext) & 1))) return StoreBytesSlow(size, aligned);
    uint8_t* stored = FTextNext;
    FTextNext += size;
    FTextRoom -= size;
    FTextBytes += size;
    return stored;
  }
  // The same when the bytes need a new block or the next place is at an odd address.
  uint8_t* StoreBytesSlow(size_t size, bool aligned);
  // Copies the texts of the entries in use into fresh blocks once most characters belong to
  // dropped strings.
  void CompactText();
  // A string read from the SST record: its option flags and, for a plain one-byte string lying
  // whole in its piece, its characters where they lie in the record; any other string is decoded
  // into FScratch and the run and phonetic buffers.
  struct TReadString {
    uint8_t OptionFlags = 0;
    bool InPlace = false;
    std::span<const uint8_t> Chars;
  };
  // Reads the string at pos of piece, a piece of record, taking the further pieces it needs.
  TReadString ReadString(TSSTRecord& record, TxBaseRecord*& piece, int32_t& pos);
  // The index place holding an entry with the hash that equal accepts, else the empty place
  // where such an entry goes.
  template <class TEqual> TSlot& FindSlot(uint32_t hash, TEqual equal);
  // Makes the index hold count entries without growing again; it is rebuilt from the order.
  // largePage: for a file's strings while they load (GrowIndex).
  void ReserveIndex(size_t count, bool largePage = false) {
    if (count > FSlots.size() / 4 * 3) GrowIndex(count, largePage);
  }
  void GrowIndex(size_t count, bool largePage = false);
  // Indexes the entry at the given position of the order under its hash.
  void Index(size_t order, uint32_t hash);
  int64_t Write(IDataStream* dataStream, bool sstFlag);

  // Adds the entry of the file's next string to the file index; expected is how many strings
  // the file index will likely hold in all (0: unknown).
  void AddToFileIndex(TSSTEntry* entry, size_t expected) {
    // A new entry right after the file's others keeps the index a part of the entries' order.
    if (FFileIndexShared && EntryCount() == FFileFirst + FFileCount + 1 && EntryAt(FFileFirst + FFileCount) == entry)
      ++FFileCount;
    else
      AddToFileIndexSlow(entry, expected);
  }
  // The same for the file's first string, a repeated one or one of an index no longer shared.
  void AddToFileIndexSlow(TSSTEntry* entry, size_t expected);
  // Gives the file index a list of its own, with room for expected entries.
  void UnshareFileIndex(size_t expected);

  // Entries in the order they were added, the unsorted writing order: those listed in FOrder,
  // then the FTailCount entries made one after another from FTail on. A file's strings are made
  // so, one after the other in one block, and a table that is only read never lists them: only a
  // save, a FixRefs or an entry made elsewhere lists the tail (ListTail).
  std::vector<TSSTEntry*> FOrder;
  std::byte* FTail = nullptr;
  size_t FTailCount = 0;
  size_t EntryCount() const { return FOrder.size() + FTailCount; }
  TSSTEntry* EntryAt(size_t order) const {
    return order < FOrder.size() ? FOrder[order] : TailEntry(order - FOrder.size());
  }
  // The entry at position i of the tail.
  TSSTEntry* TailEntry(size_t i) const {
    return std::launder(reinterpret_cast<TSSTEntry*>(FTail + i * sizeof(TSSTEntry)));
  }
  // Appends the tail to FOrder, which then holds every entry.
  void ListTail();
  // The file index. As long as no string of the file repeats an earlier one, as in most files,
  // the file's strings are the FFileCount entries in order from FFileFirst on, and the index is
  // that part of the order instead of a copy of it; a repeated string (or an entry added between
  // the file's strings) gives the index its own list, FFileIndex.
  bool FFileIndexShared = true;
  size_t FFileFirst = 0, FFileCount = 0;
  std::vector<TSSTEntry*> FFileIndex;
  // The places of the index, all empty when made. Room for a large index is mapped from the
  // system (TLargeBlock), so a file's many strings fill it with few page faults.
  class TSlotTable {
  public:
    TSlotTable() = default;
    explicit TSlotTable(size_t count) : FRoom(count * sizeof(TSlot)), FCount(count) {}
    TSlotTable(TSlotTable&& other) noexcept : FRoom(std::move(other.FRoom)), FCount(std::exchange(other.FCount, 0)) {}
    TSlotTable& operator=(TSlotTable&& other) noexcept {
      FRoom = std::move(other.FRoom);
      FCount = std::exchange(other.FCount, 0);
      return *this;
    }
    size_t size() const { return FCount; }
    bool empty() const { return FCount == 0; }
    TSlot& operator[](size_t i) { return reinterpret_cast<TSlot*>(FRoom.Data())[i]; }
    const TSlot* begin() const { return reinterpret_cast<const TSlot*>(FRoom.Data()); }
    const TSlot* end() const { return begin() + FCount; }

  private:
    morvaine::runtime::TLargeBlock FRoom;
    size_t FCount = 0;
  };
  // Linear probing over a power-of-two table kept at most three quarters full.
  TSlotTable FSlots;

  // The entries themselves, in blocks that never move (cells point at the entries): a table of
  // many strings costs one allocation per block, not one per string. Blocks grow from 16 to 2,048
  // entries (64 KB), so a small table stays small and the largest block still comes from the heap
  // rather than from a mapping of its own, made and unmade by the system for each block; the
  // strings of a file get one block of room for all of them (ReserveRoom). A block is room for
  // entries, each made in its place when a string needs it (nothing is written to a place
  // before); every place of a block holds an entry but the last block's FEntryRoom places and the
  // places a block had left when a file's block came after it. Entries made here never own their
  // strings' blocks, so nothing is left to free when the blocks go with the table.
  struct TEntryBlock {
    // Empty for a block that is a piece of FRoom.
    morvaine::runtime::TLargeBlock Room;
    std::byte* Data = nullptr;
    size_t Size = 0;
  };
  std::vector<TEntryBlock> FBlocks;
  // The next unused place of the last entry block, and how many follow it there.
  std::byte* FEntryNext = nullptr;
  size_t FEntryRoom = 0;
  // Entries FixRefs dropped, emptied; new strings take these places first.
  std::vector<TSSTEntry*> FFree;
  // The strings of the entries, appended to blocks that grow from 512 bytes to 64 KB (as the
  // entry blocks); a longer string gets a block of its own, and the strings of a file one block
  // of room for all of them.
  std::vector<morvaine::runtime::TLargeBlock> FTextBlocks;
  uint8_t* FTextNext = nullptr;
  size_t FTextRoom = 0, FTextBlockSize = 0;
  // Bytes in the text blocks, and those of them that belong to dropped strings.
  size_t FTextBytes = 0, FDeadBytes = 0;
  // The workbook's room for many small blocks (none for a table on its own): a table of many
  // strings added one by one takes its further entry and text blocks from it, not owned.
  TBulkRoom* FRoom = nullptr;
  // Blocks come from the heap while set: as texts move in CompactText (which is to give room
  // back), and while a file's strings load (LoadXml).
  bool FOnHeap = false;
  // The bytes of the text blocks taken from FRoom.
  size_t FTextPieceBytes = 0;
  // Room for a block of size bytes from FRoom, or null when it is to come from the heap.
  std::byte* TakePiece(size_t size) { return FRoom && !FOnHeap ? FRoom->Take(size) : nullptr; }
  // Buffers of the string being loaded, reused from one string to the next.
  std::u16string FScratch;
  std::vector<uint8_t> FScratchRuns, FScratchFar;
};

// Where a string table's entries lie (its entry blocks), so that a record is known to be one of
// them by its address alone, without reading it. A workbook released together with its table uses
// it to pass over the text cells, whose references the table no longer needs counted.
class TSSTEntryAreas {
public:
  explicit TSSTEntryAreas(const TSST& sst);
  // Cells mostly show strings of the table in the order it made them, so the area found last is
  // tried first.
  bool Holds(const void* record) const {
    const auto at = reinterpret_cast<uintptr_t>(record);
    if (FLast < FAreas.size() && at >= FAreas[FLast].First && at < FAreas[FLast].End) return true;
    return Find(at);
  }

private:
  struct TArea {
    uintptr_t First = 0, End = 0;
  };
  // Searches the areas, remembering the one found.
  bool Find(uintptr_t at) const;
  // Sorted by address.
  std::vector<TArea> FAreas;
  mutable size_t FLast = 0;
};

} // namespace sarvex
