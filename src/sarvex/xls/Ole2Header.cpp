#include "sarvex/xls/Ole2Header.h"

#include <algorithm>

#include "sarvex/core/XlsMessages.h"

namespace sarvex {

namespace {
constexpr uint8_t Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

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
  if ((shift != 9 && shift != 12) || miniShift != 6) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  FSectorShift = shift;
  FMiniSectorShift = miniShift;
  FCutoff = GetU32(56);
  if (FCutoff != 4096) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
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
  if (first < 0 || count > header.SectorsInFile() || first > header.SectorsInFile() - count)
    XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  stream.SetPosition(header.SectToStPos(first));
  const int64_t bytes = count << header.FuSectorShift();
  int64_t got = 0;
  while (got < bytes) {
    const auto want = static_cast<int32_t>(std::min<int64_t>(bytes - got, 1 << 30));
    const int32_t n = ReadUpTo(stream, buffer + got, want);
    got += n;
    if (n < want) break;
  }
  // Only the last sector present can be partial; a sector with no byte at all is no sector.
  if (got <= ((count - 1) << header.FuSectorShift())) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  std::fill(buffer + got, buffer + bytes, uint8_t{0});
}

} // namespace sarvex
