#pragma once
// Builds small compound files in memory for tests: a flat or one-level tree of storages and
// streams, one FAT sector, the directory, a MiniFAT sector, the mini stream, then the regular
// streams. The layout is recorded so that tests can damage a chosen structure.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sarvex::test {

struct TCfbItem {
  std::u16string Name;
  int Type = 2; // 1 storage, 2 stream
  std::vector<uint8_t> Data;
  int Parent = 0; // directory index of the parent (0 = root)
};

struct TCfbLayout {
  std::vector<uint8_t> Bytes;
  int32_t SectorSize = 512;
  int64_t FatSector = 0;
  int64_t FirstDirSector = 0;
  int64_t MiniFatSector = -1;
  std::vector<int64_t> StreamStart; // per item: first sector (regular) or mini sector
  // Byte offset of a sector and of an item's directory entry (item i is entry i + 1).
  size_t SectorOffset(int64_t s) const { return static_cast<size_t>((s + 1) * SectorSize); }
  size_t EntryOffset(int item) const { return SectorOffset(FirstDirSector) + 128 * (item + 1); }
  size_t FatEntryOffset(int64_t s) const { return SectorOffset(FatSector) + 4 * s; }
  void PutU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) Bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  uint32_t GetU32(size_t at) const {
    return Bytes[at] | (Bytes[at + 1] << 8) | (Bytes[at + 2] << 16) | (uint32_t(Bytes[at + 3]) << 24);
  }
};

inline std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> v(size);
  // A different pseudo-random run for each seed, so that runs of two seeds never match.
  uint32_t x = 0x9E3779B9u * (seed + 1u);
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v[i] = static_cast<uint8_t>(x >> 24);
  }
  return v;
}

inline TCfbLayout BuildCfb(const std::vector<TCfbItem>& items, int sectorShift = 9) {
  TCfbLayout L;
  const int32_t ss = 1 << sectorShift;
  L.SectorSize = ss;
  const int32_t perFat = ss / 4;
  const size_t n = items.size();
  std::vector<uint32_t> fat;
  auto alloc = [&](int64_t count) {
    const int64_t first = static_cast<int64_t>(fat.size());
    for (int64_t i = 0; i < count; ++i) fat.push_back(i + 1 < count ? uint32_t(first + i + 1) : 0xFFFFFFFEu);
    return first;
  };
  fat.push_back(0xFFFFFFFDu); // the FAT sector itself
  L.FatSector = 0;
  const int64_t dirSectors = static_cast<int64_t>((n + 1 + ss / 128 - 1) / (ss / 128));
  L.FirstDirSector = alloc(dirSectors);
  // Mini stream content and MiniFAT.
  std::vector<uint8_t> mini;
  std::vector<uint32_t> miniFat;
  L.StreamStart.assign(n, -2);
  for (size_t i = 0; i < n; ++i) {
    if (items[i].Type != 2 || items[i].Data.size() >= 4096 || items[i].Data.empty()) continue;
    const int64_t count = (items[i].Data.size() + 63) / 64;
    const int64_t first = static_cast<int64_t>(miniFat.size());
    for (int64_t k = 0; k < count; ++k) miniFat.push_back(k + 1 < count ? uint32_t(first + k + 1) : 0xFFFFFFFEu);
    L.StreamStart[i] = first;
    std::vector<uint8_t> padded = items[i].Data;
    padded.resize(count * 64, 0);
    mini.insert(mini.end(), padded.begin(), padded.end());
  }
  int64_t miniFatSectors = miniFat.empty() ? 0 : static_cast<int64_t>((miniFat.size() * 4 + ss - 1) / ss);
  if (miniFatSectors) L.MiniFatSector = alloc(miniFatSectors);
  const int64_t miniStreamStart = mini.empty() ? -2 : alloc(static_cast<int64_t>((mini.size() + ss - 1) / ss));
  for (size_t i = 0; i < n; ++i)
    if (items[i].Type == 2 && items[i].Data.size() >= 4096)
      L.StreamStart[i] = alloc(static_cast<int64_t>((items[i].Data.size() + ss - 1) / ss));
  const int64_t totalSectors = static_cast<int64_t>(fat.size());
  L.Bytes.assign(static_cast<size_t>((totalSectors + 1) * ss), 0);
  // Header.
  const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(L.Bytes.data(), sig, 8);
  L.Bytes[24] = 0x3E;
  L.Bytes[26] = sectorShift == 12 ? 4 : 3;
  L.Bytes[28] = 0xFE;
  L.Bytes[29] = 0xFF;
  L.Bytes[30] = static_cast<uint8_t>(sectorShift);
  L.Bytes[32] = 6;
  L.PutU32(40, sectorShift == 12 ? uint32_t(dirSectors) : 0);
  L.PutU32(44, 1);
  L.PutU32(48, uint32_t(L.FirstDirSector));
  L.PutU32(56, 4096);
  L.PutU32(60, miniFatSectors ? uint32_t(L.MiniFatSector) : 0xFFFFFFFEu);
  L.PutU32(64, uint32_t(miniFatSectors));
  L.PutU32(68, 0xFFFFFFFEu);
  L.PutU32(72, 0);
  L.PutU32(76, 0);
  for (int i = 1; i < 109; ++i) L.PutU32(76 + 4 * i, 0xFFFFFFFFu);
  // FAT.
  for (int32_t i = 0; i < perFat; ++i)
    L.PutU32(L.FatEntryOffset(i), i < totalSectors ? fat[i] : 0xFFFFFFFFu);
  // MiniFAT.
  if (miniFatSectors)
    for (int64_t i = 0; i < miniFatSectors * ss / 4; ++i)
      L.PutU32(L.SectorOffset(L.MiniFatSector) + 4 * i, i < int64_t(miniFat.size()) ? miniFat[i] : 0xFFFFFFFFu);
  // Mini stream and regular streams.
  if (!mini.empty()) std::memcpy(L.Bytes.data() + L.SectorOffset(miniStreamStart), mini.data(), mini.size());
  for (size_t i = 0; i < n; ++i)
    if (items[i].Type == 2 && items[i].Data.size() >= 4096)
      std::memcpy(L.Bytes.data() + L.SectorOffset(L.StreamStart[i]), items[i].Data.data(), items[i].Data.size());
  // Directory: entry 0 the root; the children of one parent are chained through right siblings.
  auto writeEntry = [&](size_t at, const std::u16string& name, int type, int64_t start, int64_t size) {
    for (size_t c = 0; c < name.size(); ++c) {
      L.Bytes[at + 2 * c] = static_cast<uint8_t>(name[c]);
      L.Bytes[at + 2 * c + 1] = static_cast<uint8_t>(name[c] >> 8);
    }
    L.Bytes[at + 64] = static_cast<uint8_t>((name.size() + 1) * 2);
    L.Bytes[at + 66] = static_cast<uint8_t>(type);
    L.Bytes[at + 67] = 1;
    L.PutU32(at + 68, 0xFFFFFFFFu);
    L.PutU32(at + 72, 0xFFFFFFFFu);
    L.PutU32(at + 76, 0xFFFFFFFFu);
    L.PutU32(at + 116, static_cast<uint32_t>(start));
    L.PutU32(at + 120, static_cast<uint32_t>(size));
  };
  const size_t dir0 = L.SectorOffset(L.FirstDirSector);
  writeEntry(dir0, u"Root Entry", 5, miniStreamStart, static_cast<int64_t>(mini.size()));
  for (size_t i = 0; i < n; ++i)
    writeEntry(L.EntryOffset(static_cast<int>(i)), items[i].Name, items[i].Type, items[i].Type == 2 ? L.StreamStart[i] : 0,
               items[i].Type == 2 ? static_cast<int64_t>(items[i].Data.size()) : 0);
  for (size_t i = 0; i < n; ++i) {
    const size_t parentAt = items[i].Parent == 0 ? dir0 : L.EntryOffset(items[i].Parent - 1);
    // Append to the parent's chain: the parent's child, or the right sibling of the last one.
    size_t at = parentAt + 76;
    while (L.GetU32(at) != 0xFFFFFFFFu) at = dir0 + 128 * L.GetU32(at) + 72;
    L.PutU32(at, static_cast<uint32_t>(i + 1));
  }
  // Unused entries of the last directory sector.
  for (size_t e = n + 1; e < static_cast<size_t>(dirSectors * ss / 128); ++e) {
    L.PutU32(dir0 + 128 * e + 68, 0xFFFFFFFFu);
    L.PutU32(dir0 + 128 * e + 72, 0xFFFFFFFFu);
    L.PutU32(dir0 + 128 * e + 76, 0xFFFFFFFFu);
  }
  return L;
}

} // namespace sarvex::test
