#pragma once
// The shared string table: every distinct cell text once, with the number of cells using it,
// written as the SST record with its CONTINUE pieces and the EXTSST index.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/core/RichString.h"
#include "sarvex/model/CellRecord.h"
#include "sarvex/model/ExcelString.h"
#include "sarvex/model/FutureStorage.h"

namespace sarvex {

class TRichString;
class TExcelFile;

// The SST record as read, with its continuation pieces attached.
class TSSTRecord : public TxBaseRecord {
public:
  explicit TSSTRecord(std::vector<uint8_t> data) : TxBaseRecord(0x00FC, std::move(data)) {}
  // The declared number of distinct strings (0 when the body is too short to hold it).
  int64_t Get_Count() const { return Data.size() >= 8 ? GetCardinal(4) : 0; }
};

// One string of the table; it is also the value record of every LABELSST cell showing it. The
// characters of an entry in a table live in the table's text blocks, so a plain text costs no
// allocation of its own; formatting runs and the phonetic block, which few strings have, sit in a
// separate part. An entry made outside a table (or copied) holds its characters in that part.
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
  // Worked out from the characters: the table's index keeps the hashes, the entries do not.
  int32_t GetHashCode() const override;

  std::u16string_view Text() const { return {FText, FLength}; }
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
  struct TExtra {
    std::vector<uint8_t> RichText, FarInfo;
    std::u16string OwnText;  // the characters of an entry outside a table
  };

  TSSTEntry() = default;
  // Takes text (which stays where it is) with its flags, runs and phonetic block.
  void Set(std::u16string_view text, uint8_t optionFlags, std::span<const uint8_t> richText,
           std::span<const uint8_t> farInfo);
  void Clear();
  // Same flags, characters, runs and phonetic block.
  bool SameAs(std::u16string_view text, uint8_t optionFlags, std::span<const uint8_t> richText,
              std::span<const uint8_t> farInfo) const;

  const char16_t* FText = u"";
  uint32_t FLength = 0;
  uint8_t FOptionFlags = 0;
  std::unique_ptr<TExtra> FExtra;
};

class TSST : public TSarvexObject {
public:
  TSST();
  ~TSST() override;
  TSST(const TSST&) = delete;
  TSST& operator=(const TSST&) = delete;

  int32_t Get_Count() const { return static_cast<int32_t>(FOrder.size()); }

  // Fills the table from an SST record; duplicate strings of the file share one entry.
  void Load(TSSTRecord& sstRecord);
  // Adds the next string of an XLSX shared-strings part: text and formatting runs, whose fonts
  // join the workbook's font table (runs need the workbook). Duplicates share one entry, as in
  // Load.
  void LoadXml(TExcelFile* workbook, std::u16string text, std::span<const TRTFRun> runs);
  // Keeps the shared-strings part's extension data for writing back.
  void AddFutureStorage(std::unique_ptr<TFutureStorageRecord> storage) {
    TFutureStorage::Add(FutureStorage, std::move(storage));
  }
  // The entry of a file string index, with one more reference.
  TSSTEntry* AttachToSST(int32_t index);
  void ClearIndexData() { IndexData.clear(); IndexData.shrink_to_fit(); }
  // After the last string of a file: the lists lose the room their doubling left, which would
  // otherwise stay allocated for as long as the workbook (and the file index while cells load).
  void FinishLoading() {
    IndexData.shrink_to_fit();
    FOrder.shrink_to_fit();
  }

  // The entry for a string, with one more reference; runs are the stored 4-byte runs. A string
  // already in the table costs no allocation.
  TSSTEntry* AddString(std::u16string_view text, std::span<const uint8_t> runs);
  TSSTEntry* AddString(const TRichString& text, TExcelFile& workbook);
  // The entry for a value copied from another workbook: rich text keeps its runs.
  TSSTEntry* CreateEntryFromOtherString(TExcelFile& workbook, const TCellValue& value);

  // Removes and frees every entry no cell uses.
  void FixRefs();
  // Numbers the entries in writing order (sorted with sstFlag) and sums their references.
  std::vector<TSSTEntry*> PrepareToSave(bool sstFlag, uint32_t& totalRefs);
  // Numbers the entries in the given order and sums their references.
  static uint32_t Number(std::span<TSSTEntry* const> order);
  // The entries in the order they were added: the unsorted writing order, without a copy.
  std::span<TSSTEntry* const> EntriesInOrder() const { return FOrder; }

  void SaveToStream(IDataStream& dataStream, TSaveData& saveData);
  int64_t SSTRecordSize(bool sstFlag);
  int64_t ExtSSTRecordSize() const { return 6 + 8 * static_cast<int64_t>(BucketCount(Get_Count())); }
  int64_t TotalSize(bool sstFlag) { return SSTRecordSize(sstFlag) + ExtSSTRecordSize(); }

  static int32_t StringsPerBucket(int32_t count) { return std::max(8, count / 128 + 1); }
  static int32_t BucketCount(int32_t count) { return count == 0 ? 0 : (count - 1) / StringsPerBucket(count) + 1; }

  // The file's string index while loading; refers to entries without owning them.
  std::vector<TSSTEntry*> IndexData;
  // Extension data of the XLSX shared-strings part; none when there is none.
  std::unique_ptr<TFutureStorage> FutureStorage;

private:
  // One place of the open-addressing index: the entry's position in FOrder plus one (0: empty)
  // and its hash, so that probing compares hashes without reaching into the entries.
  struct TSlot {
    uint32_t Order = 0;
    uint32_t Hash = 0;
  };

  // The entry with these flags, characters, runs and phonetic block, or a new one holding them.
  TSSTEntry* Intern(std::u16string_view text, uint8_t optionFlags, std::span<const uint8_t> richText,
                    std::span<const uint8_t> farInfo);
  // A new entry in the entry blocks (or in the place of one FixRefs dropped), added to FOrder,
  // its characters copied into the text blocks.
  TSSTEntry* NewEntry(std::u16string_view text, uint8_t optionFlags, std::span<const uint8_t> richText,
                      std::span<const uint8_t> farInfo);
  // A lasting copy of text in the text blocks.
  std::u16string_view StoreText(std::u16string_view text);
  // Copies the texts of the entries in use into fresh blocks once most characters belong to
  // dropped strings.
  void CompactText();
  // Reads the string at pos of the SST record and its continuations into FScratch and the run and
  // phonetic buffers, returning its option flags.
  uint8_t ReadString(TxBaseRecord*& piece, int32_t& pos);
  // The index place holding an entry with the hash that equal accepts, else the empty place
  // where such an entry goes.
  template <class TEqual> TSlot& FindSlot(uint32_t hash, TEqual equal);
  // Makes the index hold count entries without growing again; it is rebuilt from FOrder.
  void ReserveIndex(size_t count);
  // Indexes the entry at position order of FOrder under its hash.
  void Index(size_t order, uint32_t hash);
  int64_t Write(IDataStream* dataStream, bool sstFlag);

  // Linear probing over a power-of-two table kept at most three quarters full.
  std::vector<TSlot> FSlots;
  // Entries in the order they were added: the unsorted writing order.
  std::vector<TSSTEntry*> FOrder;
  // The entries themselves, in blocks that never move (cells point at the entries): a table of
  // many strings costs one allocation per block, not one per string. Blocks grow from 16 to 4,096
  // entries, so a small table stays small.
  struct TEntryBlock {
    std::unique_ptr<TSSTEntry[]> Entries;
    size_t Size = 0, Used = 0;
  };
  std::vector<TEntryBlock> FBlocks;
  // Entries FixRefs dropped, emptied; new strings take these places first.
  std::vector<TSSTEntry*> FFree;
  // The characters of the entries, appended to blocks that grow from 256 to 64K characters; a
  // longer text gets a block of its own.
  std::vector<std::unique_ptr<char16_t[]>> FTextBlocks;
  char16_t* FTextNext = nullptr;
  size_t FTextRoom = 0, FTextBlockSize = 0;
  // Characters in the text blocks, and those of them that belong to dropped strings.
  size_t FTextChars = 0, FDeadChars = 0;
  // Buffers of the string being loaded, reused from one string to the next.
  std::u16string FScratch;
  std::vector<uint8_t> FScratchRuns, FScratchFar;
};

} // namespace sarvex
