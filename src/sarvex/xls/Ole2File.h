#pragma once
// A compound file opened on a seekable stream. Reading: select one stream by name or path and
// read it sequentially, patching bytes in place when asked. Writing: PrepareForWrite copies the
// source into an output stream, leaving one stream empty, and the object then writes that stream
// through the record output interface; FinishStream (or destruction) completes the file.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sarvex/records/DataStream.h"
#include "sarvex/xls/EncryptionData.h"
#include "sarvex/xls/Ole2Directory.h"
#include "sarvex/xls/Ole2FAT.h"
#include "sarvex/xls/Ole2Header.h"
#include "sarvex/xls/SectorBuffer.h"

namespace sarvex {

// One storage or stream below the root, with the names from the root's child down to it.
struct TOle2Entry {
  std::vector<std::u16string> Path;
  STGTY Type = STGTY::Invalid;
  int64_t Size = 0;
  int32_t Index = -1;
};

class TOle2File : public TSarvexObject, public IDataStream {
public:
  explicit TOle2File(TStream& stream) : TOle2File(stream, false) {}
  TOle2File(TStream& stream, bool avoidExceptions);
  ~TOle2File() override;

  bool NotXls97() const { return FNotXls97; }
  // Whether the selected stream begins with a BIFF8 workbook-globals BOF (an old "Book" stream
  // holding BIFF8); the position is left at the start.
  bool StartsWithBiff8Globals();

  // ---- Reading ----
  bool SelectStream(std::u16string_view name) { return SelectStream(name, false); }
  // A name starting with U+0000 is a path from the root; any other name is looked up among the
  // root's children. Only streams are selected.
  bool SelectStream(std::u16string_view name, bool avoidExceptions);
  // Selects the stream of that directory entry (as ListEntries numbers them).
  void SelectStreamAt(int32_t index);
  std::unique_ptr<TOle2Directory> FindDir(std::u16string_view name);
  std::unique_ptr<TOle2Directory> FindDirWithPath(std::u16string_view path);
  // Fills dirs with the flat directory list (with entry copies) and returns its line for the
  // entry named by the path, or null.
  TOneDirEntry* FindDirWithPath(std::u16string_view path, TDirEntryList& dirs);
  std::unique_ptr<TOle2Directory> FindRoot();
  TDirEntryList ListDirs(bool withCopies);
  // Paths (U+0000 "Root Entry" U+0000 ... name) of every stream.
  std::vector<std::u16string> ListStreams();
  // Every storage and stream below the root, in tree order.
  std::vector<TOle2Entry> ListEntries();

  void Read(uint8_t* destination, int64_t count);
  void Read(std::span<uint8_t> destination) { Read(destination.data(), static_cast<int64_t>(destination.size())); }
  void SeekForward(int64_t target);
  bool NextEof(int64_t count);
  int64_t Length() const;
  // The read position, for a reader that holds the selected stream's bytes in memory and moves the
  // position over them itself (value stays within 0..Length; nothing is read or checked).
  int64_t ReadPosition() const { return FPosition; }
  void MoveReadPosition(int64_t value) { FPosition = value; }
  void SetPosition(int64_t value);
  // Replaces bytes of the selected stream at the read position; the position does not move.
  void OverWrite(std::span<const uint8_t> bytes);

  // ---- Writing ----
  // Adds an empty stream of that name below the root when the root has none, for the
  // PrepareForWrite that follows to write. The root's entries become one plain binary tree, all
  // black.
  void AddStream(std::u16string_view name);
  void PrepareForWrite(TStream& output, std::u16string_view streamName, const std::vector<std::u16string>& deleteNames);
  void FinishStream();
  // Writes into the empty output a compound file whose root holds the contents of the storage
  // named by path (nothing when there is none).
  void GetStorages(std::u16string_view path, TStream& output);

  // IDataStream
  void WriteHeader(uint16_t id, uint16_t size) override;
  void WriteRow(int32_t row) override;
  void WriteCol(int32_t col) override;
  void WriteColByte(int32_t col) override;
  void Write16(uint16_t value) override;
  void Write32(uint32_t value) override;
  void Write32(int32_t value) override;
  void WriteMem(const void* source, int32_t count) override;
  void Write(std::span<const uint8_t> bytes, int32_t count) override;
  void Write(std::span<const uint8_t> bytes, int32_t offset, int32_t count) override;
  void WriteRaw(std::span<const uint8_t> bytes, int32_t count) override;
  void WriteRaw(std::span<const uint8_t> bytes, int32_t offset, int32_t count) override;
  void WriteRecords(std::span<const uint8_t> records) override;
  bool CanOverwrite() override { return FWriting; }
  void OverwriteRaw(int64_t position, std::span<const uint8_t> bytes) override;
  int64_t Position() override;
  std::u16string FileName() override { return {}; }
  TEncryptionData* Encryption() override { return FEncryption.get(); }
  std::vector<uint8_t> FilePassRecord() override { return FEncryption->FilePassRecord(); }

  const TOle2Header& Header() const { return *FHeader; }

private:
  struct TDeletePlan;
  int32_t EntryCount() const { return static_cast<int32_t>(FDirBytes.size() / TOle2Directory::EntrySize); }
  std::span<const uint8_t> EntryBytes(int32_t index) const;
  // The entry among the children of parent (its child tree) whose name matches, or -1.
  int32_t FindChild(int32_t parent, std::u16string_view name) const;
  void CheckSelectedSize() const;
  void CheckOpen() const;
  void DoPrepareForWrite(TStream& output, std::u16string_view streamName, const std::vector<std::u16string>& deleteNames);
  void CheckChain(int64_t start, int64_t size, bool mini, std::u16string_view part) const;
  // Refuses a small stream (part names it) larger than the mini stream.
  void CheckMiniStreamHolds(int64_t size, std::u16string_view part) const;
  int32_t FindPathIndex(std::u16string_view path) const;
  // Header, DIFAT and FAT of an output whose sectors before the tables have these entries.
  void WriteAllocationTables(TStream& out, int64_t outStart, std::vector<int64_t> entries);
  void CheckReading(std::u16string_view name) const;
  void CheckWritingForData();
  void WriteBytes(const uint8_t* data, int32_t count);
  // Hands the bytes gathered by WriteBytes to the output.
  void FlushWrites();
  void CopyChain(int64_t start, int64_t size, bool isMiniStream, const std::vector<uint8_t>& miniKeep);
  void AppendFatLinked(int64_t& previous, bool& first, int64_t& headerField);

  TStream* FSource;
  std::unique_ptr<TOle2Header> FHeader;
  std::unique_ptr<TOle2FAT> FFat;
  std::unique_ptr<TOle2MiniFAT> FMiniFat;
  std::unique_ptr<TSectorBuffer> FBuffer;
  std::unique_ptr<TOle2Directory> FRoot;
  std::unique_ptr<TEncryptionData> FEncryption;
  std::vector<uint8_t> FDirBytes;
  std::vector<int64_t> FDirSectors;
  std::unique_ptr<TOle2Directory> FSelected;
  int64_t FPosition = 0;
  // The stream bytes [FHeldFrom, FHeldTo) of the big stream starting at sector FHeldStart lie in
  // sector FHeldSector, which the buffer held after the last read; empty when FHeldTo is 0.
  int64_t FHeldStart = -1, FHeldSector = -1, FHeldFrom = 0, FHeldTo = 0;
  bool FWriting = false;
  bool FNotXls97 = false;
  int64_t FTargetEntryPos = -1;
  // Writing state.
  TStream* FOut = nullptr;
  int64_t FOutStart = 0;
  std::unique_ptr<TOle2FAT> FNewFat;
  // The stream's bytes are gathered here and reach the output in large writes, not one call per
  // field of a record.
  std::vector<uint8_t> FWriteBuffer;
  size_t FWriteUsed = 0;
  // Where the selected stream's first byte lies in the output.
  int64_t FStreamOutStart = 0;
  // Writes at least this long bypass the buffer.
  static constexpr size_t DirectWriteSize = 4096;
};

} // namespace sarvex
