/*
 * Keeps a single sector in memory and delays writing: Modify only marks the buffer changed, and
 * the stream is written when Save runs, either directly or through Load. Load has to come first,
 * since Read and Modify work on whatever sector is held.
 */
#include "sarvex/xls/SectorBuffer.h"

#include <algorithm>
#include <cstring>

#include "sarvex/core/XlsMessages.h"

namespace sarvex {

TSectorBuffer::TSectorBuffer(const TOle2Header& header, TStream& stream)
    : FHeader(&header), FStream(&stream), FData(static_cast<size_t>(header.FSectorSize())) {}

void TSectorBuffer::Load(int64_t sector) {
  // Must come before the read, which overwrites FData while FSector still names where the changes
  // belong.
  Save();
  if (sector == FSector) return;
  // Stays -1 if the read throws, so a partly filled buffer is not taken for a loaded sector.
  FSector = -1;
  ReadSourceSector(*FStream, *FHeader, sector, FData.data());
  FSector = sector;
}

void TSectorBuffer::Save() {
  if (!FChanged) return;
  FStream->SetPosition(FHeader->SectToStPos(FSector));
  const auto size = static_cast<int32_t>(FData.size());
  if (FStream->Write(FData.data(), size) != size) XlsMessages::ThrowException(XlsErr::ErrInvalidOleStream, {u""});
  FChanged = false;
}

void TSectorBuffer::Read(uint8_t* dest, int64_t& bytesRead, int64_t destOffset, int32_t startInSector, int64_t count,
                         int32_t limit) {
  // With limit 512, startInSector 500 and count 40 this gives 12, and the caller fetches the rest
  // from another sector.
  bytesRead = std::min<int64_t>(count, limit - startInSector);
  if (dest && bytesRead > 0) std::memcpy(dest + destOffset, FData.data() + startInSector, static_cast<size_t>(bytesRead));
}

void TSectorBuffer::Modify(const uint8_t* bytes, int32_t count, int32_t startInSector) {
  if (startInSector < 0 || startInSector + static_cast<int64_t>(count) > static_cast<int64_t>(FData.size())) return;
  std::memcpy(FData.data() + startInSector, bytes, static_cast<size_t>(count));
  FChanged = true;
}

} // namespace sarvex
