#pragma once
// The header of a compound file: the first 76 bytes kept in memory (the 109 header DIFAT entries
// that follow are read by the FAT loader and written by the writer), plus the sector geometry.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "runtime/Stream.h"
#include "sarvex/core/SarvexObject.h"

namespace sarvex {

using morvaine::runtime::TStream;

// Special sector numbers, as signed values.
inline constexpr int64_t FREESECT = -1;
inline constexpr int64_t NOSTREAM = -1;
inline constexpr int64_t ENDOFCHAIN = -2;
inline constexpr int64_t FATSECT = -3;
inline constexpr int64_t DIFSECT = -4;

// A sector number as stored (unsigned 32 bits) read back as a signed value.
inline int64_t SectorFromStored(uint32_t value) { return static_cast<int32_t>(value); }

class TOle2Header : public TSarvexObject {
public:
  static constexpr int32_t HeaderBytes = 76;
  static constexpr int32_t HeaderDifatEntries = 109;

  // Reads the header at the stream's position. A stream that is too short or has the wrong
  // signature raises "not xls", or, with avoidExceptions, only sets NotXls97.
  TOle2Header(TStream& stream, bool avoidExceptions);

  bool NotXls97() const { return FNotXls97; }
  // True when both arrays have the same length and bytes.
  static bool CompareArray(std::span<const uint8_t> a, std::span<const uint8_t> b);
  void Save(TStream& stream) const;
  std::array<uint8_t, HeaderBytes>& Bytes() { return FData; }

  // Stream position of a sector; the second form measures from another header start.
  int64_t SectToStPos(int64_t sector) const { return SectToStPos(sector, FStartPos); }
  int64_t SectToStPos(int64_t sector, int64_t base) const { return base + ((sector + 1) << FSectorShift); }

  int64_t StartPos() const { return FStartPos; }
  void SetStartPos(int64_t value) { FStartPos = value; }
  // Whole or partial sectors present in the source stream after the header.
  int64_t SectorsInFile() const { return FSectorsInFile; }

  int32_t FuSectorShift() const { return FSectorShift; }
  int32_t FSectorSize() const { return 1 << FSectorShift; }
  int32_t uMiniSectorShift() const { return FMiniSectorShift; }
  int32_t MiniSectorSize() const { return 1 << FMiniSectorShift; }
  int64_t FulMiniSectorCutoff() const { return FCutoff; }

  int64_t csectFat() const { return GetU32(44); }
  void csectFat(int64_t v) { SetU32(44, v); }
  int64_t sectDirStart() const { return SectorFromStored(GetU32(48)); }
  void sectDirStart(int64_t v) { SetU32(48, v); }
  int64_t sectMiniFatStart() const { return SectorFromStored(GetU32(60)); }
  void sectMiniFatStart(int64_t v) { SetU32(60, v); }
  int64_t csectMiniFat() const { return GetU32(64); }
  void csectMiniFat(int64_t v) { SetU32(64, v); }
  int64_t sectDifStart() const { return SectorFromStored(GetU32(68)); }
  void sectDifStart(int64_t v) { SetU32(68, v); }
  int64_t csectDif() const { return GetU32(72); }
  void csectDif(int64_t v) { SetU32(72, v); }
  void csectDir(int64_t v) { SetU32(40, v); }

private:
  uint32_t GetU32(int32_t pos) const;
  void SetU32(int32_t pos, int64_t value);

  std::array<uint8_t, HeaderBytes> FData{};
  bool FNotXls97 = false;
  int64_t FStartPos = 0;
  int64_t FSectorsInFile = 0;
  int32_t FSectorShift = 9;
  int32_t FMiniSectorShift = 6;
  int64_t FCutoff = 4096;
};

// A damaged compound file is refused with the catalogue's "file invalid" text, the place
// ("The compound file", or the part of it named: a table, the directory, a stream) and what is
// wrong there.
inline constexpr std::u16string_view CompoundFilePlace = u"The compound file";
[[noreturn]] void ThrowBadCompoundFile(std::u16string detail, std::u16string_view part = {});
// Called in a handler of EXlsReadError: a refusal that names no part of the compound file yet
// is raised again naming part; any other error goes on as it is.
[[noreturn]] void RethrowBadCompoundFileIn(std::u16string_view part);
// The part name of a stream or storage: stream "Workbook".
std::u16string EntryPart(std::u16string_view kind, std::u16string_view name);
// "sector 12", or what the special number a chain holds in a sector's place stands for.
std::u16string SectorName(int64_t sector);
std::u16string NumberText(int64_t value);
// "1 sector", "3 sectors".
std::u16string Counted(int64_t value, std::u16string_view one, std::u16string_view many);

// Reads one whole sector of the source into buffer (sector-size bytes). A sector that is only
// partly present is padded with zeros; one that is not present at all, or a special number,
// raises "file invalid".
void ReadSourceSector(TStream& stream, const TOle2Header& header, int64_t sector, uint8_t* buffer);
// The same for count sectors that follow one another in the source, read in one go into buffer
// (count × sector-size bytes): each is checked and padded as ReadSourceSector does it.
void ReadSourceSectors(TStream& stream, const TOle2Header& header, int64_t first, int64_t count, uint8_t* buffer);

} // namespace sarvex
