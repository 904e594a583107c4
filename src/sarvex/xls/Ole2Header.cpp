/*
 * Checks the fixed front part of a compound file, derives the sector geometry from it and reads
 * whole source sectors by number. The constructor works from the stream's current position;
 * ReadSourceSectors later relies on the start position, shift and sector count it stored. Damage
 * is raised through ThrowBadCompoundFile, and outer callers can add the damaged part with
 * RethrowBadCompoundFileIn. The text helpers supply the wording of those messages.
 */
#include "sarvex/xls/Ole2Header.h"

#include <algorithm>

#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/XlsMessages.h"

namespace sarvex {

namespace {
constexpr uint8_t Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// One Read may deliver fewer bytes than asked, so it is repeated until count is reached or nothing
// more comes. Callers detect the end of the stream by a result below count.
int32_t ReadUpTo(TStream& stream, uint8_t* buffer, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    const int32_t n = stream.Read(buffer + done, count - done);
    if (n <= 0) break;
    done += n;
  }
  return done;
}
} // namespace

void ThrowBadCompoundFile(std::u16string detail, std::u16string_view part) {
  std::u16string place(CompoundFilePlace);
  if (!part.empty()) place += u", " + std::u16string(part);
  throw EXlsReadError(XlsErr::ErrExcelInvalid, XlsMessages::GetString(XlsErr::ErrExcelInvalid), std::move(detail),
                      std::move(place));
}

// Must run while an exception is being handled, since the bare throw raises that one again to
// inspect it. Once a part has been added, the place no longer equals CompoundFilePlace, so the
// innermost part named stays.
void RethrowBadCompoundFileIn(std::u16string_view part) {
  try {
    throw;
  } catch (const EXlsReadError& e) {
    if (e.Place() != CompoundFilePlace) throw;
    ThrowBadCompoundFile(e.Detail(), part);
  }
}

std::u16string EntryPart(std::u16string_view kind, std::u16string_view name) {
  // Names come from the file: cut long ones and keep control characters out of the message.
  std::u16string shown;
  for (const char16_t c : name.substr(0, 31)) shown += c < 0x20 ? u'?' : c;
  return std::u16string(kind) + u" \"" + shown + u"\"";
}

std::u16string NumberText(int64_t value) { return Convert::ToString(value); }

std::u16string Counted(int64_t value, std::u16string_view one, std::u16string_view many) {
  return NumberText(value) + u" " + std::u16string(value == 1 ? one : many);
}

std::u16string SectorName(int64_t sector) {
  switch (sector) {
    case FREESECT: return u"the free-sector mark";
    case ENDOFCHAIN: return u"the end-of-chain mark";
    case FATSECT: return u"the allocation-table-sector mark";
    case DIFSECT: return u"the DIFAT-sector mark";
    // Sector numbers are unsigned; the last few stand for the marks above.
    default: return u"sector " + NumberText(sector < 0 ? sector + (int64_t{1} << 32) : sector);
  }
}

// With avoidExceptions a short stream or wrong signature returns early, leaving FSectorsInFile at
// 0; a bad sector size or cutoff raises either way.
TOle2Header::TOle2Header(TStream& stream, bool avoidExceptions) {
  FStartPos = stream.Position();
  const int64_t available = stream.Size() - FStartPos;
  if (available < HeaderBytes || ReadUpTo(stream, FData.data(), HeaderBytes) < HeaderBytes ||
      !CompareArray(std::span<const uint8_t>(FData).first(sizeof Signature), Signature)) {
    if (avoidExceptions) {
      FNotXls97 = true;
      return;
    }
    XlsMessages::ThrowException(XlsErr::ErrFileFormatNotSupported);
  }
  const int32_t shift = FData[30] | (FData[31] << 8);
  const int32_t miniShift = FData[32] | (FData[33] << 8);
  // Only the two sector sizes of the format (512 and 4096 bytes) and 64-byte mini sectors
  // are read; anything else would place every sector wrongly.
  if ((shift != 9 && shift != 12) || miniShift != 6)
    ThrowBadCompoundFile(u"the header gives sectors of 2^" + NumberText(shift) + u" bytes and mini sectors of 2^" +
                         NumberText(miniShift) + u"; sectors of 2^9 or 2^12 bytes with mini sectors of 2^6 are read");
  FSectorShift = shift;
  FMiniSectorShift = miniShift;
  FCutoff = GetU32(56);
  if (FCutoff != 4096)
    ThrowBadCompoundFile(u"the header gives a mini stream cutoff of " + NumberText(FCutoff) +
                         u" bytes; the format has 4096");
  // The header takes up one whole sector, and a partial last sector counts. With 512-byte sectors
  // and 1300 bytes available, 788 follow the header and (788 + 511) >> 9 gives 2.
  const int64_t afterHeader = available - FSectorSize();
  FSectorsInFile = afterHeader <= 0 ? 0 : (afterHeader + FSectorSize() - 1) >> FSectorShift;
}

bool TOle2Header::CompareArray(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

uint32_t TOle2Header::GetU32(int32_t pos) const {
  return FData[pos] | (FData[pos + 1] << 8) | (FData[pos + 2] << 16) | (static_cast<uint32_t>(FData[pos + 3]) << 24);
}

void TOle2Header::SetU32(int32_t pos, int64_t value) {
  // Keeping the low 32 bits stores the negative marks in unsigned form: ENDOFCHAIN (-2) becomes FE
  // FF FF FF, which SectorFromStored turns back into -2.
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) FData[pos + i] = static_cast<uint8_t>(v >> (8 * i));
}

void TOle2Header::Save(TStream& stream) const {
  if (stream.Write(FData.data(), HeaderBytes) != HeaderBytes) XlsMessages::ThrowException(XlsErr::ErrInvalidOleStream, {u""});
}

void ReadSourceSector(TStream& stream, const TOle2Header& header, int64_t sector, uint8_t* buffer) {
  ReadSourceSectors(stream, header, sector, 1, buffer);
}

void ReadSourceSectors(TStream& stream, const TOle2Header& header, int64_t first, int64_t count, uint8_t* buffer) {
  if (count <= 0) return;
  if (first < 0 && first >= DIFSECT) ThrowBadCompoundFile(u"a chain names " + SectorName(first) + u" as a sector to read");
  // The whole run must lie in the file. With 10 sectors, first 8 and count 4 are refused because 8
  // > 6, and the message names sector 10, the first one missing.
  if (first < 0 || count > header.SectorsInFile() || first > header.SectorsInFile() - count)
    ThrowBadCompoundFile(SectorName(first < 0 ? first : std::max(first, header.SectorsInFile())) +
                         u" lies past the end of the file, which has " +
                         Counted(header.SectorsInFile(), u"sector", u"sectors"));
  stream.SetPosition(header.SectToStPos(first));
  const int64_t bytes = count << header.FuSectorShift();
  int64_t got = 0;
  while (got < bytes) {
    // Read takes a 32-bit count, so long runs are read in pieces of at most 1 GiB.
    const auto want = static_cast<int32_t>(std::min<int64_t>(bytes - got, 1 << 30));
    const int32_t n = ReadUpTo(stream, buffer + got, want);
    got += n;
    if (n < want) break;
  }
  // Only the last sector present can be partial; a sector with no byte at all is no sector.
  if (got <= ((count - 1) << header.FuSectorShift()))
    ThrowBadCompoundFile(u"the file ends before " +
                         SectorName(first + ((got + header.FSectorSize() - 1) >> header.FuSectorShift())));
  // Reached only when the last sector has at least one byte: for 3 sectors of 512 bytes, 1025
  // bytes pass and 511 zeros are added, while 1024 are refused.
  std::fill(buffer + got, buffer + bytes, uint8_t{0});
}

} // namespace sarvex
