#pragma once
// One sector of a compound file held in memory: reads are served from it and in-place changes
// are written back when another sector is loaded or on request.
#include <cstdint>
#include <vector>

#include "sarvex/xls/Ole2Header.h"

namespace sarvex {

class TSectorBuffer : public TSarvexObject {
public:
  TSectorBuffer(const TOle2Header& header, TStream& stream);
  void Load(int64_t sector);
  void Save();
  // bytesRead = min(count, limit - startInSector); copies them when dest is given.
  void Read(uint8_t* dest, int64_t& bytesRead, int64_t destOffset, int32_t startInSector, int64_t count,
            int32_t limit);
  // Replaces bytes of the held sector; nothing happens when they would run past its end.
  void Modify(const uint8_t* bytes, int32_t count, int32_t startInSector);
  // The bytes of the held sector.
  const uint8_t* Bytes() const { return FData.data(); }
  // The sector held, or -1.
  int64_t Sector() const { return FSector; }

private:
  const TOle2Header* FHeader;
  TStream* FStream;
  std::vector<uint8_t> FData;
  bool FChanged = false;
  int64_t FSector = -1;
};

} // namespace sarvex
