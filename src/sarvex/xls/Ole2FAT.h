#pragma once
// The file allocation tables of a compound file (FAT with its DIFAT, and the MiniFAT) and the
// cycle detector that marks entries whose chains must not be followed.
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "sarvex/core/HashSet.h"
#include "sarvex/xls/Ole2Header.h"

namespace sarvex {

using TPoisonedSet = std::unordered_set<uint32_t>;

class TOleCycleDetector : public TSarvexObject {
public:
  // With a header, the starts of the directory, DIFAT and MiniFAT chains are marked taken.
  TOleCycleDetector(int64_t size, const TOle2Header* header);
  // count - 1 is the index of the entry that holds value. Made for every entry of the table, so
  // a sector met the first time is taken here without a call.
  void Check(int64_t value, int64_t count) {
    if (value >= 0 && value != count - 1 && value < static_cast<int64_t>(FSeen.size()) &&
        !FSeen[static_cast<size_t>(value)]) {
      FSeen[static_cast<size_t>(value)] = true;
      return;
    }
    CheckTaken(value, count);
  }
  // The poisoned set when it holds anything (ownership passes to the caller), else null.
  std::unique_ptr<TPoisonedSet> GetPoisoned();

private:
  void Mark(int64_t value);
  // Check for a free entry, the entry's own sector, a sector beyond the file or one taken before.
  void CheckTaken(int64_t value, int64_t count);
  TBits FSeen;
  std::unique_ptr<TPoisonedSet> FPoisoned = std::make_unique<TPoisonedSet>();
};

class TOle2FAT : public TSarvexObject {
public:
  // An empty table without a stream; otherwise the table loaded through the header's DIFAT.
  static std::unique_ptr<TOle2FAT> CreateNew(const TOle2Header& header, TStream* stream);

  // The entry of the sector; a sector outside the table, a special number or a poisoned entry
  // raises "file invalid".
  int64_t GetNextSector(int64_t sector) const;
  // The sector reached after following the chain from start that many steps.
  int64_t FindSector(int64_t start, int64_t steps);
  int32_t uFATEntryShift() const { return FHeader->FuSectorShift() - 2; }

  int64_t Count() const { return static_cast<int64_t>(FEntries.size()); }
  void Add(int64_t value) { FEntries.push_back(static_cast<uint32_t>(value)); }
  uint32_t operator[](int64_t index) const { return FEntries[static_cast<size_t>(index)]; }
  void Set(int64_t index, int64_t value) { FEntries[static_cast<size_t>(index)] = static_cast<uint32_t>(value); }
  const std::vector<uint32_t>& Entries() const { return FEntries; }

private:
  explicit TOle2FAT(const TOle2Header& header) : FHeader(&header) {}
  void LoadDifSector(TStream& stream, const uint8_t* bytes, int32_t length, TOleCycleDetector& detector);
  void LoadFatSector(const uint8_t* bytes, TOleCycleDetector& detector);

  const TOle2Header* FHeader;
  std::vector<uint32_t> FEntries;
  std::unique_ptr<TPoisonedSet> FPoisoned;
  int64_t FMaxEntries = 0;
  int64_t FCacheStart = -1, FCacheSteps = -1, FCacheSector = 0;
};

class TOle2MiniFAT : public TSarvexObject {
public:
  static std::unique_ptr<TOle2MiniFAT> CreateNew(const TOle2Header& header, TStream* stream, const TOle2FAT& fat);
  int64_t GetNextSector(int64_t sector) const;
  int64_t FindSector(int64_t start, int64_t steps) const;
  int64_t Count() const { return static_cast<int64_t>(FEntries.size()); }
  const std::vector<uint32_t>& Entries() const { return FEntries; }

private:
  TOle2MiniFAT() = default;
  std::vector<uint32_t> FEntries;
  std::unique_ptr<TPoisonedSet> FPoisoned;
};

} // namespace sarvex
