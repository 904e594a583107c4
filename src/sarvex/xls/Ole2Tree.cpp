/*
 * Holds a compound file as a vector of nodes, lets another file's contents be put under a named
 * storage, and writes the result as a new file. Nodes refer to their children by index into that
 * vector, with the root at 0. Load appends nodes, SetStorage copies a foreign subtree in through
 * CopyFrom, and Save reads them without change. Save works in stages: it numbers the directory
 * entries, gives out sectors while building the allocation tables, and fills in bytes once the
 * final size is known. Links, start sectors and sizes are therefore computed afresh.
 */
#include "sarvex/xls/Ole2Tree.h"

#include <algorithm>
#include <functional>
#include <map>

#include "runtime/Stream.h"
#include "sarvex/core/StringFunctions.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/Ole2Header.h"

namespace sarvex {

namespace {

constexpr int32_t SectorSize = 512;
constexpr int32_t MiniSectorSize = 64;
constexpr int64_t MiniCutoff = 4096;
constexpr int32_t PerFatSector = SectorSize / 4;
constexpr int32_t EntriesPerSector = SectorSize / TOle2Directory::EntrySize;
constexpr size_t MaxDepth = 256;

void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The cast keeps the low 32 bits, so a negative value such as -1 is written as FF FF FF FF.
void PutU32(uint8_t* p, int64_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::u16string UpperName(std::u16string_view name) {
  std::u16string upper(name);
  for (char16_t& c : upper) c = Char_ToUpperInvariant(c);
  return upper;
}

// The order of siblings in a directory tree: shorter names first, then by the upper-case names.
bool NameLess(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return UpperName(a) < UpperName(b);
}

// Rounds up to whole units: 513 bytes in units of 512 give (513 + 511) / 512 = 2.
int64_t Sectors(int64_t bytes, int64_t unit) { return (bytes + unit - 1) / unit; }

} // namespace

TOle2Tree TOle2Tree::Load(std::span<const uint8_t> bytes) {
  morvaine::runtime::TReadOnlyMemoryStream stream(bytes);
  TOle2File file(stream);
  const TDirEntryList dirs = file.ListDirs(true);
  TOle2Tree tree;
  TNode root;
  std::copy_n(dirs[0]->Dir->Bytes().begin(), TOle2Directory::EntrySize, root.Entry.begin());
  tree.FNodes.push_back(std::move(root));
  // Entries come in tree order, every storage before what it holds.
  std::map<std::vector<std::u16string>, int32_t> byPath;
  // Streams of a sound file share no sector, so together they are no larger than the file; the
  // chains of a corrupt one may overlap and would make the copy many times its size.
  int64_t total = 0;
  for (const TOle2Entry& entry : file.ListEntries()) {
    // Storages nested this deep come only from corrupt files; the walks over the tree recurse.
    if (entry.Path.size() > MaxDepth)
      ThrowBadCompoundFile(u"storages are nested more than " + NumberText(MaxDepth) + u" levels deep", u"directory");
    // An empty parent path means the root. A path missing from byPath gives -1, which also catches
    // an entry placed below a stream, since only storages are recorded there.
    std::vector<std::u16string> parentPath(entry.Path.begin(), entry.Path.end() - 1);
    const auto parent = byPath.find(parentPath);
    const int32_t parentNode = parentPath.empty() ? 0 : parent == byPath.end() ? -1 : parent->second;
    if (parentNode < 0)
      ThrowBadCompoundFile(u"it lies in a storage that the directory does not list",
                           EntryPart(u"entry", entry.Path.back()));
    TNode node;
    std::copy_n(dirs[static_cast<size_t>(entry.Index)]->Dir->Bytes().begin(), TOle2Directory::EntrySize,
                node.Entry.begin());
    if (entry.Type == STGTY::Stream) {
      total += entry.Size;
      if (total > static_cast<int64_t>(bytes.size()))
        ThrowBadCompoundFile(u"the streams up to " + EntryPart(u"stream", entry.Path.back()) + u" come to " +
                             NumberText(total) + u" bytes, more than the file's " +
                             NumberText(static_cast<int64_t>(bytes.size())));
      file.SelectStreamAt(entry.Index);
      node.Data.resize(static_cast<size_t>(file.Length()));
      file.Read(node.Data);
    }
    const auto index = static_cast<int32_t>(tree.FNodes.size());
    tree.FNodes.push_back(std::move(node));
    tree.FNodes[static_cast<size_t>(parentNode)].Children.push_back(index);
    // emplace keeps the first of two storages with the same path, so entries below that path go to
    // the first.
    if (entry.Type == STGTY::Storage) byPath.emplace(entry.Path, index);
  }
  return tree;
}

// Copies each node before its children. The list of children starts empty because the indices in
// source belong to the other tree.
int32_t TOle2Tree::CopyFrom(const TOle2Tree& other, int32_t node) {
  const TNode& source = other.FNodes[static_cast<size_t>(node)];
  const auto index = static_cast<int32_t>(FNodes.size());
  FNodes.push_back(TNode{source.Entry, source.Data, {}});
  for (int32_t child : source.Children) {
    // Held in a local first: the recursive call grows FNodes, which could leave a reference to
    // this node's Children dangling.
    const int32_t copied = CopyFrom(other, child);
    FNodes[static_cast<size_t>(index)].Children.push_back(copied);
  }
  return index;
}

void TOle2Tree::SetStorage(std::u16string_view name, const TOle2Tree& contents) {
  // The name field has 64 bytes, room for 31 UTF-16 units and the closing zero.
  if (name.empty() || name.size() > 31) XlsMessages::ThrowException(XlsErr::ErrInvalidOleStream, {name});
  std::vector<int32_t>& rootChildren = FNodes[0].Children;
  const std::u16string upper = UpperName(name);
  // This drops the root's link to the old entry. The nodes stay in FNodes so that other indices
  // remain valid, and Save leaves them out because it follows Children from the root.
  std::erase_if(rootChildren, [&](int32_t child) {
    return UpperName(TOle2Directory::GetName(FNodes[static_cast<size_t>(child)].Entry, 0)) == upper;
  });
  TNode storage;
  TOle2Directory::Clear(storage.Entry, 0);
  for (size_t i = 0; i < name.size(); ++i) PutU16(storage.Entry.data() + 2 * i, name[i]);
  // The length is in bytes and includes the closing zero: 3 units give (3 + 1) * 2 = 8.
  storage.Entry[64] = static_cast<uint8_t>((name.size() + 1) * 2);
  storage.Entry[66] = static_cast<uint8_t>(STGTY::Storage);
  // The class id and state bits of the other file's root go with its contents.
  const TNode& otherRoot = contents.FNodes[0];
  std::copy_n(otherRoot.Entry.begin() + 80, 20, storage.Entry.begin() + 80);
  const auto index = static_cast<int32_t>(FNodes.size());
  FNodes.push_back(std::move(storage));
  for (int32_t child : otherRoot.Children) {
    const int32_t copied = CopyFrom(contents, child);
    FNodes[static_cast<size_t>(index)].Children.push_back(copied);
  }
  // Reached through FNodes again, since its growth may have invalidated rootChildren.
  FNodes[0].Children.push_back(index);
}

std::vector<uint8_t> TOle2Tree::Save() const {
  // Directory numbers in tree order; each storage's children as a balanced search tree whose
  // deepest level is red when it is not full, which keeps the red-black rules.
  struct TOut {
    // Node indexes FNodes, while Left, Right and Child are positions in out, which are the
    // directory numbers written to the file; -1 means none. Color is 1 for black and 0 for red.
    int32_t Node;
    int32_t Left = -1, Right = -1, Child = -1;
    uint8_t Color = 1;
    int64_t Start = ENDOFCHAIN, Size = 0;
  };
  std::vector<TOut> out;
  // Numbers a node before everything below it, so the root becomes 0. Positions are used because
  // the recursion grows out and may invalidate references into it.
  std::function<void(int32_t)> place = [&](int32_t node) {
    const auto at = static_cast<int32_t>(out.size());
    out.push_back({node});
    std::vector<int32_t> children = FNodes[static_cast<size_t>(node)].Children;
    std::sort(children.begin(), children.end(), [&](int32_t a, int32_t b) {
      return NameLess(TOle2Directory::GetName(FNodes[static_cast<size_t>(a)].Entry, 0),
                      TOle2Directory::GetName(FNodes[static_cast<size_t>(b)].Entry, 0));
    });
    std::vector<int32_t> numbers;
    for (int32_t child : children) {
      // Descendants are numbered between siblings: if the first child holds two streams, it is 1
      // and the next child is 4.
      numbers.push_back(static_cast<int32_t>(out.size()));
      place(child);
    }
    int32_t deepest = 0;
    // The middle of the sorted range becomes the top and both halves recurse. Of four children,
    // index 2 lands at depth 0, 1 and 3 at depth 1, and 0 at depth 2.
    std::function<int32_t(size_t, size_t, int32_t)> build = [&](size_t lo, size_t hi, int32_t depth) -> int32_t {
      if (lo >= hi) return -1;
      const size_t mid = lo + (hi - lo) / 2;
      TOut& entry = out[static_cast<size_t>(numbers[mid])];
      entry.Color = static_cast<uint8_t>(depth); // the depth for now; the colour below
      deepest = std::max(deepest, depth);
      const int32_t left = build(lo, mid, depth + 1), right = build(mid + 1, hi, depth + 1);
      out[static_cast<size_t>(numbers[mid])].Left = left;
      out[static_cast<size_t>(numbers[mid])].Right = right;
      return numbers[mid];
    };
    out[static_cast<size_t>(at)].Child = build(0, numbers.size(), 0);
    // A full tree holds 2^(deepest + 1) - 1 entries. Three children fill two levels (3 + 1 = 4),
    // so all are black; four reach depth 2 without filling it (5 against 8), so the one at that
    // depth is red.
    const bool full = numbers.size() + 1 == (size_t{1} << (deepest + 1));
    for (int32_t n : numbers) {
      TOut& entry = out[static_cast<size_t>(n)];
      entry.Color = !full && entry.Color == deepest ? 0 : 1;
    }
  };
  place(0);

  // Sectors after the header: the large streams, the mini stream, the directory, the MiniFAT,
  // then the FAT and the DIFAT.
  std::vector<int64_t> fat;
  // Gives out consecutive sectors, each linked to the next. With 5 already given out, chain(3)
  // appends 6, 7 and ENDOFCHAIN and returns 5. A count of 0 still returns a number, so possibly
  // empty data is tested first.
  const auto chain = [&](int64_t count) {
    const auto first = static_cast<int64_t>(fat.size());
    for (int64_t i = 0; i < count; ++i) fat.push_back(i + 1 < count ? first + i + 1 : ENDOFCHAIN);
    return first;
  };
  std::vector<int64_t> miniFat;
  for (TOut& entry : out) {
    const TNode& node = FNodes[static_cast<size_t>(entry.Node)];
    if (TOle2Directory::GetType(node.Entry, 0) != STGTY::Stream) continue;
    entry.Size = static_cast<int64_t>(node.Data.size());
    // A stream of 4096 bytes takes 8 sectors here; one of 4095 bytes takes 64 mini sectors in the
    // next loop.
    if (entry.Size >= MiniCutoff) entry.Start = chain(Sectors(entry.Size, SectorSize));
  }
  for (TOut& entry : out) {
    if (entry.Size == 0 || entry.Size >= MiniCutoff) continue;
    const auto first = static_cast<int64_t>(miniFat.size());
    const int64_t count = Sectors(entry.Size, MiniSectorSize);
    for (int64_t i = 0; i < count; ++i) miniFat.push_back(i + 1 < count ? first + i + 1 : ENDOFCHAIN);
    entry.Start = first;
  }
  const auto miniBytes = static_cast<int64_t>(miniFat.size()) * MiniSectorSize;
  const int64_t miniStart = miniBytes > 0 ? chain(Sectors(miniBytes, SectorSize)) : ENDOFCHAIN;
  // The root entry carries the start and length of the mini stream. They are set after the loop
  // above, which tells small streams by their nonzero Size.
  out[0].Start = miniStart;
  out[0].Size = miniBytes;
  const int64_t dirSectors = Sectors(static_cast<int64_t>(out.size()), EntriesPerSector);
  const int64_t dirStart = chain(dirSectors);
  const int64_t miniFatSectors = Sectors(static_cast<int64_t>(miniFat.size()), PerFatSector);
  const int64_t miniFatStart = miniFatSectors > 0 ? chain(miniFatSectors) : ENDOFCHAIN;
  const auto dataSectors = static_cast<int64_t>(fat.size());
  int64_t fatSectors = 0, difSectors = 0;
  // The FAT also maps its own sectors and those of the DIFAT, so the counts are repeated until
  // they settle. With 128 data sectors the passes need 1 FAT sector, then 2 for 129 sectors, then
  // again 2 for 130.
  for (;;) {
    const int64_t f = Sectors(dataSectors + fatSectors + difSectors, PerFatSector);
    const int64_t x = f > TOle2Header::HeaderDifatEntries ? Sectors(f - TOle2Header::HeaderDifatEntries, PerFatSector - 1) : 0;
    if (f == fatSectors && x == difSectors) break;
    fatSectors = f;
    difSectors = x;
  }
  const int64_t fatStart = dataSectors, difStart = dataSectors + fatSectors;
  for (int64_t i = 0; i < fatSectors; ++i) fat.push_back(FATSECT);
  for (int64_t i = 0; i < difSectors; ++i) fat.push_back(DIFSECT);
  // The rest of the last FAT sector is marked free, since a zero would read as a link to sector 0.
  fat.resize(static_cast<size_t>(fatSectors * PerFatSector), FREESECT);

  const int64_t totalSectors = dataSectors + fatSectors + difSectors;
  std::vector<uint8_t> file(static_cast<size_t>((totalSectors + 1) * SectorSize), 0);
  const auto sector = [&](int64_t s) { return file.data() + (s + 1) * SectorSize; };

  // The header.
  static constexpr uint8_t Signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(std::begin(Signature), std::end(Signature), file.begin());
  // The minor version, major version 3, the byte order mark, and the sector sizes as powers of
  // two: 2^9 = 512 and 2^6 = 64, which must agree with the constants above.
  PutU16(file.data() + 24, 0x003E);
  PutU16(file.data() + 26, 0x0003);
  PutU16(file.data() + 28, 0xFFFE);
  PutU16(file.data() + 30, 9);
  PutU16(file.data() + 32, 6);
  PutU32(file.data() + 44, fatSectors);
  PutU32(file.data() + 48, dirStart);
  PutU32(file.data() + 56, MiniCutoff);
  PutU32(file.data() + 60, miniFatStart);
  PutU32(file.data() + 64, miniFatSectors);
  PutU32(file.data() + 68, difSectors > 0 ? difStart : ENDOFCHAIN);
  PutU32(file.data() + 72, difSectors);
  // The numbers of the FAT sectors fill the header's slots first, then DIFAT sectors of 127
  // numbers and a link each. Slots left over stay FREESECT.
  std::vector<int64_t> difat(static_cast<size_t>(TOle2Header::HeaderDifatEntries + difSectors * (PerFatSector - 1)), FREESECT);
  for (int64_t i = 0; i < fatSectors; ++i) difat[static_cast<size_t>(i)] = fatStart + i;
  for (int32_t i = 0; i < TOle2Header::HeaderDifatEntries; ++i) PutU32(file.data() + 76 + 4 * i, difat[i]);
  for (int64_t d = 0; d < difSectors; ++d) {
    uint8_t* p = sector(difStart + d);
    for (int32_t i = 0; i < PerFatSector - 1; ++i)
      PutU32(p + 4 * i, difat[static_cast<size_t>(TOle2Header::HeaderDifatEntries + d * (PerFatSector - 1) + i)]);
    PutU32(p + 4 * (PerFatSector - 1), d + 1 < difSectors ? difStart + d + 1 : ENDOFCHAIN);
  }
  for (size_t i = 0; i < fat.size(); ++i) PutU32(sector(fatStart) + 4 * i, fat[i]);

  // Streams, the mini stream, the directory and the MiniFAT.
  uint8_t* mini = miniBytes > 0 ? sector(miniStart) : nullptr;
  for (const TOut& entry : out) {
    // The root's Size is that of the mini stream, whose bytes come from the small streams
    // themselves.
    if (entry.Size == 0 || entry.Node == 0) continue;
    const std::vector<uint8_t>& data = FNodes[static_cast<size_t>(entry.Node)].Data;
    uint8_t* at = entry.Size >= MiniCutoff ? sector(entry.Start) : mini + entry.Start * MiniSectorSize;
    std::copy(data.begin(), data.end(), at);
  }
  for (size_t i = 0; i < out.size(); ++i) {
    const TOut& entry = out[i];
    std::span<uint8_t> bytes(sector(dirStart) + i * TOle2Directory::EntrySize, TOle2Directory::EntrySize);
    // The stored bytes supply the name, class id, state bits and times; the fields that depend on
    // the layout are overwritten next.
    std::copy(FNodes[static_cast<size_t>(entry.Node)].Entry.begin(), FNodes[static_cast<size_t>(entry.Node)].Entry.end(),
              bytes.begin());
    if (i == 0) bytes[66] = static_cast<uint8_t>(STGTY::Root);
    TOle2Directory::SetLeftSid(bytes, 0, entry.Left);
    TOle2Directory::SetRightSid(bytes, 0, entry.Right);
    TOle2Directory::SetChildSid(bytes, 0, entry.Child);
    TOle2Directory::SetColor(bytes, 0, i == 0 ? 1 : entry.Color);
    const bool storage = i != 0 && TOle2Directory::GetType(bytes, 0) != STGTY::Stream;
    // A storage has no data of its own and gets start 0, while an empty stream keeps ENDOFCHAIN.
    TOle2Directory::SetSectStart(bytes, 0, storage ? 0 : entry.Start);
    TOle2Directory::SetSize(bytes, 0, entry.Size);
    std::fill_n(bytes.begin() + 124, 4, uint8_t{0});
  }
  // The directory takes whole sectors: five entries need two sectors of four, and the last three
  // slots are cleared.
  for (size_t i = out.size(); i < static_cast<size_t>(dirSectors * EntriesPerSector); ++i)
    TOle2Directory::Clear(std::span<uint8_t>(sector(dirStart) + i * TOle2Directory::EntrySize, TOle2Directory::EntrySize), 0);
  if (miniFatSectors > 0) {
    uint8_t* p = sector(miniFatStart);
    std::fill_n(p, miniFatSectors * SectorSize, uint8_t{0xFF});
    for (size_t i = 0; i < miniFat.size(); ++i) PutU32(p + 4 * i, miniFat[i]);
  }
  return file;
}

} // namespace sarvex
