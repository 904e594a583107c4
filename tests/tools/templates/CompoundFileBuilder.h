#pragma once
// A small compound-file writer of our own for the built-in empty workbooks: version 3 files with
// 512-byte sectors, streams below 4096 bytes in the mini stream (64-byte mini sectors), every
// stream a child of the root storage. Layout: FAT sectors, directory, MiniFAT, mini stream, then
// the regular streams, each chain contiguous.
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace sarvex::templates {

struct TStreamEntry {
  std::u16string Name;
  std::vector<uint8_t> Data;
};

class TCompoundFileBuilder {
public:
  static constexpr uint32_t SectorSize = 512, MiniSectorSize = 64, MiniCutoff = 4096;
  static constexpr uint32_t FreeSect = 0xFFFFFFFF, EndOfChain = 0xFFFFFFFE, FatSect = 0xFFFFFFFD, NoStream = 0xFFFFFFFF;

  // The whole file. Names are at most 31 UTF-16 units and unique ignoring case.
  static std::vector<uint8_t> Build(const std::vector<TStreamEntry>& streams) {
    for (const TStreamEntry& s : streams)
      if (s.Name.empty() || s.Name.size() > 31) throw std::invalid_argument("stream name length");

    // Mini stream: small streams one after another, each padded to whole mini sectors.
    std::vector<uint32_t> miniFat, miniStart(streams.size(), EndOfChain);
    std::vector<uint8_t> miniStream;
    for (size_t i = 0; i < streams.size(); ++i) {
      const auto& data = streams[i].Data;
      if (data.size() >= MiniCutoff || data.empty()) continue;
      const uint32_t first = static_cast<uint32_t>(miniFat.size());
      const uint32_t count = Sectors(data.size(), MiniSectorSize);
      for (uint32_t k = 0; k < count; ++k) miniFat.push_back(k + 1 < count ? first + k + 1 : EndOfChain);
      miniStart[i] = first;
      miniStream.insert(miniStream.end(), data.begin(), data.end());
      miniStream.resize(static_cast<size_t>(miniFat.size()) * MiniSectorSize, 0);
    }

    const uint32_t dirSectors = Sectors((streams.size() + 1) * 128, SectorSize);
    const uint32_t miniFatSectors = Sectors(miniFat.size() * 4, SectorSize);
    const uint32_t miniStreamSectors = Sectors(miniStream.size(), SectorSize);
    uint32_t bigSectors = 0;
    for (const TStreamEntry& s : streams)
      if (s.Data.size() >= MiniCutoff) bigSectors += Sectors(s.Data.size(), SectorSize);
    const uint32_t others = dirSectors + miniFatSectors + miniStreamSectors + bigSectors;
    uint32_t fatSectors = 1;
    while (fatSectors * (SectorSize / 4) < others + fatSectors) ++fatSectors;
    if (fatSectors > 109) throw std::length_error("file too large for the header's FAT list");

    std::vector<uint32_t> fat(static_cast<size_t>(fatSectors) * (SectorSize / 4), FreeSect);
    uint32_t next = 0;
    for (; next < fatSectors; ++next) fat[next] = FatSect;
    auto chain = [&](uint32_t count) {
      const uint32_t first = count ? next : EndOfChain;
      for (uint32_t k = 0; k < count; ++k, ++next) fat[next] = k + 1 < count ? next + 1 : EndOfChain;
      return first;
    };
    const uint32_t dirStart = chain(dirSectors);
    const uint32_t miniFatStart = chain(miniFatSectors);
    const uint32_t miniStreamStart = chain(miniStreamSectors);
    std::vector<uint32_t> start(streams.size(), EndOfChain);
    for (size_t i = 0; i < streams.size(); ++i) {
      if (streams[i].Data.size() >= MiniCutoff) start[i] = chain(Sectors(streams[i].Data.size(), SectorSize));
      else start[i] = miniStart[i];
    }

    std::vector<uint8_t> out(SectorSize, 0);
    WriteHeader(out, fatSectors, dirStart, miniFatStart, miniFatSectors);
    for (uint32_t v : fat) Put32(out, v);

    // Directory: the root, then the streams in the order given, linked as a balanced tree.
    std::vector<uint8_t> dir;
    std::vector<size_t> order(streams.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return Less(streams[a].Name, streams[b].Name); });
    std::vector<uint32_t> left(streams.size(), NoStream), right(streams.size(), NoStream);
    std::vector<int> depth(streams.size(), 0);
    const uint32_t top = Link(order, 0, order.size(), 0, left, right, depth);
    const int maxDepth = streams.empty() ? 0 : *std::max_element(depth.begin(), depth.end());
    const bool lastLevelFull = streams.size() + 1 == (size_t{1} << (maxDepth + 1));
    Entry(dir, u"Root Entry", 5, 1, NoStream, NoStream, top, miniStream.empty() ? EndOfChain : miniStreamStart,
          miniStream.size());
    for (size_t i = 0; i < streams.size(); ++i) {
      const bool red = !lastLevelFull && depth[i] == maxDepth && maxDepth > 0;
      Entry(dir, streams[i].Name, 2, red ? 0 : 1, left[i], right[i], NoStream, start[i], streams[i].Data.size());
    }
    while (dir.size() % SectorSize) Entry(dir, u"", 0, 0, NoStream, NoStream, NoStream, 0, 0);
    Append(out, dir);

    std::vector<uint8_t> miniFatBytes;
    for (uint32_t v : miniFat) Put32(miniFatBytes, v);
    while (miniFatBytes.size() % SectorSize) Put32(miniFatBytes, FreeSect);
    Append(out, miniFatBytes);
    Append(out, miniStream);
    for (const TStreamEntry& s : streams)
      if (s.Data.size() >= MiniCutoff) Append(out, s.Data);
    return out;
  }

  // Directory order: shorter names first, then by upper-cased UTF-16 units.
  static bool Less(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    for (size_t i = 0; i < a.size(); ++i) {
      const char16_t x = Upper(a[i]), y = Upper(b[i]);
      if (x != y) return x < y;
    }
    return false;
  }

private:
  static char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }
  static uint32_t Sectors(size_t bytes, uint32_t size) { return static_cast<uint32_t>((bytes + size - 1) / size); }
  static void Put16(std::vector<uint8_t>& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); }
  static void Put32(std::vector<uint8_t>& v, uint32_t x) {
    v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)});
  }
  // Appends whole sectors.
  static void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& data) {
    out.insert(out.end(), data.begin(), data.end());
    out.resize((out.size() + SectorSize - 1) / SectorSize * SectorSize, 0);
  }
  // Middle element of each range as the subtree's root: leaf depths differ by one at most, so
  // painting an incomplete last level red keeps the tree a valid red-black tree.
  static uint32_t Link(const std::vector<size_t>& order, size_t lo, size_t hi, int d, std::vector<uint32_t>& left,
                       std::vector<uint32_t>& right, std::vector<int>& depth) {
    if (lo >= hi) return NoStream;
    const size_t mid = lo + (hi - lo) / 2;
    const size_t item = order[mid];
    depth[item] = d;
    left[item] = Link(order, lo, mid, d + 1, left, right, depth);
    right[item] = Link(order, mid + 1, hi, d + 1, left, right, depth);
    return static_cast<uint32_t>(item + 1);
  }
  static void WriteHeader(std::vector<uint8_t>& out, uint32_t fatSectors, uint32_t dirStart, uint32_t miniFatStart,
                          uint32_t miniFatSectors) {
    std::vector<uint8_t> h = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    h.resize(24, 0);                 // class id: zero
    Put16(h, 0x003E);                // minor version
    Put16(h, 0x0003);                // major version 3
    Put16(h, 0xFFFE);                // little-endian
    Put16(h, 9);                     // 512-byte sectors
    Put16(h, 6);                     // 64-byte mini sectors
    h.resize(44, 0);                 // reserved; directory sector count is 0 in version 3
    Put32(h, fatSectors);
    Put32(h, dirStart);
    Put32(h, 0);                     // transaction signature
    Put32(h, MiniCutoff);
    Put32(h, miniFatSectors ? miniFatStart : EndOfChain);
    Put32(h, miniFatSectors);
    Put32(h, EndOfChain);            // no DIFAT sectors
    Put32(h, 0);
    for (uint32_t i = 0; i < 109; ++i) Put32(h, i < fatSectors ? i : FreeSect);
    std::copy(h.begin(), h.end(), out.begin());
  }
  static void Entry(std::vector<uint8_t>& dir, const std::u16string& name, uint8_t type, uint8_t color, uint32_t left,
                    uint32_t right, uint32_t child, uint32_t start, size_t size) {
    const size_t at = dir.size();
    for (char16_t c : name) Put16(dir, c);
    dir.resize(at + 64, 0);
    Put16(dir, name.empty() ? 0 : static_cast<uint32_t>((name.size() + 1) * 2));
    dir.push_back(type);
    dir.push_back(color);
    Put32(dir, left);
    Put32(dir, right);
    Put32(dir, child);
    dir.resize(at + 116, 0);         // class id, state bits and both times: zero
    Put32(dir, start);
    Put32(dir, static_cast<uint32_t>(size));
    Put32(dir, 0);
  }
};

} // namespace sarvex::templates
