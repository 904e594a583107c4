/*
 * Loads the sector tables of a compound file and follows sector chains through them. The header's
 * DIFAT, and then any DIFAT sectors, name the sectors that hold the FAT; the MiniFAT is itself a
 * chain in the FAT, so the FAT has to be loaded first. While entries are loaded, a cycle detector
 * collects those that link to themselves, to a sector already taken or out of range. Such entries
 * do not stop the load: an error is raised only when a chain is followed through one.
 */
#include "sarvex/xls/Ole2FAT.h"

#include <algorithm>

#include "runtime/LargeBlock.h"
#include "sarvex/core/XlsMessages.h"

namespace sarvex {

namespace {
uint32_t U32At(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The refusal of a chain that goes on from sector where the table (table entries, poisoned or
// not) cannot follow it.
[[noreturn]] void ThrowBadLink(int64_t sector, int64_t entries, bool poisoned, bool mini) {
  const std::u16string unit = mini ? u"mini " : u"";
  const std::u16string table = mini ? u"the mini allocation table" : u"the allocation table";
  if (poisoned)
    ThrowBadCompoundFile(table + u"'s entry for " + unit + SectorName(sector) +
                         u" leads to itself, to a sector already in a chain or past the file");
  // A negative sector is one of the special marks. The end mark has its own message, the other
  // marks are named by the next test, and what is left is a plain number outside the table.
  if (sector == ENDOFCHAIN) ThrowBadCompoundFile(u"a " + unit + u"sector chain ends before its stream does");
  if (sector < 0 && sector >= DIFSECT) ThrowBadCompoundFile(u"a " + unit + u"sector chain leads to " + SectorName(sector));
  ThrowBadCompoundFile(u"a " + unit + u"sector chain leads to " + unit + SectorName(sector) + u", past " + table + u"'s " +
                       Counted(entries, u"entry", u"entries"));
}
} // namespace

TOleCycleDetector::TOleCycleDetector(int64_t size, const TOle2Header* header)
    : FSeen(static_cast<size_t>(std::max<int64_t>(size, 0)), false) {
  // No entry should link to the first sector of a chain, so the starts known from the header count
  // as taken before loading begins. Mark ignores a start that is a negative mark or lies past the
  // file.
  if (header) {
    Mark(header->sectDirStart());
    Mark(header->sectDifStart());
    Mark(header->sectMiniFatStart());
  }
}

void TOleCycleDetector::Mark(int64_t value) {
  if (value >= 0 && value < static_cast<int64_t>(FSeen.size())) FSeen[static_cast<size_t>(value)] = true;
}

void TOleCycleDetector::CheckTaken(int64_t value, int64_t count) {
  if (value < 0) return;
  // An entry that names itself is a loop of one sector. Here value equals the entry's own index,
  // so either could go into the set.
  if (value == count - 1) {
    FPoisoned->insert(static_cast<uint32_t>(value));
    return;
  }
  // The first entry to link to a sector keeps it and the later one is poisoned. If entries 3 and 7
  // both hold 9, entry 7 is the one that can't be followed.
  if (value >= static_cast<int64_t>(FSeen.size()) || FSeen[static_cast<size_t>(value)]) {
    FPoisoned->insert(static_cast<uint32_t>(count - 1));
    return;
  }
  FSeen[static_cast<size_t>(value)] = true;
}

// Gives the set away, so Check must not be called on this detector afterwards.
std::unique_ptr<TPoisonedSet> TOleCycleDetector::GetPoisoned() {
  if (FPoisoned->empty()) return nullptr;
  return std::move(FPoisoned);
}

std::unique_ptr<TOle2FAT> TOle2FAT::CreateNew(const TOle2Header& header, TStream* stream) {
  std::unique_ptr<TOle2FAT> fat(new TOle2FAT(header));
  if (!stream) return fat;
  const int32_t sectorSize = header.FSectorSize();
  const int64_t perSector = sectorSize / 4;
  // Chains can only use sectors that are in the file; entries beyond the file plus the header's
  // own DIFAT share describe nothing and are not kept, so a hostile DIFAT cannot grow the table.
  const int64_t sectors = header.SectorsInFile();
  // With 512-byte sectors a table sector has 128 entries. A file of 1000 sectors then gets a limit
  // of (7 + 1 + 109) * 128 = 14976 entries.
  fat->FMaxEntries = (sectors / perSector + 1 + TOle2Header::HeaderDifatEntries) * perSector;
  if (header.csectDif() > sectors)
    ThrowBadCompoundFile(u"the header counts " + NumberText(header.csectDif()) + u" DIFAT sectors, and the file has " +
                         Counted(sectors, u"sector", u"sectors"));
  // Every slot of the header's DIFAT adds a sector's entries (a free slot adds free ones), so the
  // table holds at least that many: reserved at once rather than grown by doubling.
  const int64_t fatSectors = std::max<int64_t>(header.csectFat(), TOle2Header::HeaderDifatEntries);
  const int64_t capacity = std::min(fat->FMaxEntries, (fatSectors << (header.FuSectorShift() - 2)) + 125);
  fat->FEntries.reserve(static_cast<size_t>(capacity));
  morvaine::runtime::PrefaultForWriting(fat->FEntries.data(), static_cast<size_t>(capacity) * sizeof(uint32_t));
  TOleCycleDetector detector(sectors, &header);

  uint8_t headerDifat[512 - TOle2Header::HeaderBytes];
  stream->SetPosition(header.StartPos() + TOle2Header::HeaderBytes);
  const auto headerEnds = [] {
    ThrowBadCompoundFile(u"the file ends inside the header's list of allocation table sectors");
  };
  // The length is tested before reading, and the loop below still handles a Read that returns
  // fewer bytes than asked; a result of zero or less counts as the end of the file.
  if (stream->Size() - stream->Position() < static_cast<int64_t>(sizeof headerDifat)) headerEnds();
  int32_t done = 0;
  while (done < static_cast<int32_t>(sizeof headerDifat)) {
    const int32_t n = stream->Read(headerDifat + done, static_cast<int32_t>(sizeof headerDifat) - done);
    if (n <= 0) headerEnds();
    done += n;
  }
  fat->LoadDifSector(*stream, headerDifat, sizeof headerDifat, detector);

  std::vector<uint8_t> sector(static_cast<size_t>(sectorSize));
  int64_t dif = header.sectDifStart();
  // The header's count drives the loop, so a DIFAT chain that loops still ends. The last four
  // bytes of a DIFAT sector are the link to the next one and not a FAT sector, which is why only
  // sectorSize - 4 bytes are loaded.
  for (int64_t i = 0; i < header.csectDif(); ++i) {
    if (dif == ENDOFCHAIN)
      ThrowBadCompoundFile(u"the DIFAT chain ends after " + NumberText(i) + u" of the " + NumberText(header.csectDif()) +
                           u" sectors the header counts");
    ReadSourceSector(*stream, header, dif, sector.data());
    fat->LoadDifSector(*stream, sector.data(), sectorSize - 4, detector);
    dif = SectorFromStored(U32At(sector.data() + sectorSize - 4));
  }
  fat->FPoisoned = detector.GetPoisoned();
  return fat;
}

void TOle2FAT::LoadDifSector(TStream& stream, const uint8_t* bytes, int32_t length, TOleCycleDetector& detector) {
  const int32_t sectorSize = FHeader->FSectorSize();
  std::vector<uint8_t> sector(static_cast<size_t>(sectorSize));
  for (int32_t pos = 0; pos + 4 <= length; pos += 4) {
    // Reaching the limit ends the load quietly; the slots that remain are not read.
    if (Count() >= FMaxEntries) return;
    const int64_t value = SectorFromStored(U32At(bytes + pos));
    if (value == ENDOFCHAIN) return;
    // An entry's index is its sector number, so a free slot must still take up a full sector of
    // entries. Skipping it would shift all entries loaded after it.
    if (value == FREESECT) {
      FEntries.insert(FEntries.end(), static_cast<size_t>(sectorSize / 4), 0xFFFFFFFFu);
      continue;
    }
    ReadSourceSector(stream, *FHeader, value, sector.data());
    LoadFatSector(sector.data(), detector);
  }
}

void TOle2FAT::LoadFatSector(const uint8_t* bytes, TOleCycleDetector& detector) {
  const int32_t entries = FHeader->FSectorSize() / 4;
  const size_t first = FEntries.size();
  FEntries.resize(first + static_cast<size_t>(entries));
  for (int32_t i = 0; i < entries; ++i) {
    const uint32_t entry = U32At(bytes + 4 * i);
    FEntries[first + static_cast<size_t>(i)] = entry;
    // The detector expects the index plus one. The first entry of the second 512-byte FAT sector
    // has first = 128 and i = 0, so it passes 129 for index 128.
    detector.Check(SectorFromStored(entry), static_cast<int64_t>(first) + i + 1);
  }
}

int64_t TOle2FAT::GetNextSector(int64_t sector) const {
  if (sector < 0 || sector >= Count()) ThrowBadLink(sector, Count(), false, false);
  if (FPoisoned && FPoisoned->contains(static_cast<uint32_t>(sector))) ThrowBadLink(sector, Count(), true, false);
  return SectorFromStored(FEntries[static_cast<size_t>(sector)]);
}

// Remembers the last place reached, so that reading a stream in order doesn't follow its chain
// from the start again. After FindSector(10, 5), a call with (10, 8) follows three links, while
// (10, 3) starts over from sector 10. The place is stored only after the walk succeeds, so an
// error leaves the old one in use.
int64_t TOle2FAT::FindSector(int64_t start, int64_t steps) {
  int64_t sector = start;
  int64_t done = 0;
  if (start == FCacheStart && steps >= FCacheSteps) {
    sector = FCacheSector;
    done = FCacheSteps;
  }
  for (; done < steps; ++done) sector = GetNextSector(sector);
  FCacheStart = start;
  FCacheSteps = steps;
  FCacheSector = sector;
  return sector;
}

std::unique_ptr<TOle2MiniFAT> TOle2MiniFAT::CreateNew(const TOle2Header& header, TStream* stream, const TOle2FAT& fat) {
  std::unique_ptr<TOle2MiniFAT> mini(new TOle2MiniFAT());
  // Without a stream or MiniFAT sectors the table stays empty, and GetNextSector then refuses any
  // sector.
  if (!stream || header.csectMiniFat() == 0) return mini;
  if (header.csectMiniFat() > header.SectorsInFile())
    ThrowBadCompoundFile(u"the header counts " + NumberText(header.csectMiniFat()) +
                         u" mini allocation table sectors, and the file has " +
                         Counted(header.SectorsInFile(), u"sector", u"sectors"));
  const int32_t sectorSize = header.FSectorSize();
  const int64_t capacity = (header.csectMiniFat() << (header.FuSectorShift() - 2)) + 16;
  mini->FEntries.reserve(static_cast<size_t>(capacity));
  // Mini sectors are numbered separately from file sectors, so the header's chain starts mean
  // nothing here and no header is passed.
  TOleCycleDetector detector(capacity, nullptr);
  std::vector<uint8_t> sector(static_cast<size_t>(sectorSize));
  int64_t current = header.sectMiniFatStart();
  for (int64_t i = 0; i < header.csectMiniFat(); ++i) {
    if (current == ENDOFCHAIN)
      ThrowBadCompoundFile(u"the mini allocation table's chain ends after " + NumberText(i) + u" of the " +
                           NumberText(header.csectMiniFat()) + u" sectors the header counts");
    ReadSourceSector(*stream, header, current, sector.data());
    for (int32_t e = 0; e < sectorSize / 4; ++e) {
      const uint32_t entry = U32At(sector.data() + 4 * e);
      mini->FEntries.push_back(entry);
      // Called after push_back, so Count() - 1 is the index of the entry just added, as Check
      // requires.
      detector.Check(SectorFromStored(entry), mini->Count());
    }
    // The link of the last counted sector is not followed, so a chain longer than the header's
    // count goes unnoticed here.
    if (i + 1 < header.csectMiniFat()) current = fat.GetNextSector(current);
  }
  mini->FPoisoned = detector.GetPoisoned();
  return mini;
}

int64_t TOle2MiniFAT::GetNextSector(int64_t sector) const {
  if (sector < 0 || sector >= Count()) ThrowBadLink(sector, Count(), false, true);
  if (FPoisoned && FPoisoned->contains(static_cast<uint32_t>(sector))) ThrowBadLink(sector, Count(), true, true);
  return SectorFromStored(FEntries[static_cast<size_t>(sector)]);
}

// Keeps no place between calls: each one walks from start and costs as many lookups as there are
// steps.
int64_t TOle2MiniFAT::FindSector(int64_t start, int64_t steps) const {
  int64_t sector = start;
  for (int64_t i = 0; i < steps; ++i) sector = GetNextSector(sector);
  return sector;
}

} // namespace sarvex
