/*
 * Reads the streams of a compound file and writes a copy of it in which one stream has new
 * contents. The constructor loads the header, both allocation tables and the directory; then a
 * stream is selected and read through a sector buffer, with its chain checked against its size
 * first. PrepareForWrite turns the reader into a writer: it copies the kept streams and directory
 * to the output and leaves the target stream open at the end, where the write calls append.
 * FinishStream pads that stream, completes its directory entry and writes the tables and header
 * last, because their contents depend on the final size. GetStorages works apart from this and
 * builds a separate file from one storage.
 */
#include "sarvex/xls/Ole2File.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/StringFunctions.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/xls/Biff8Utils.h"

namespace sarvex {

namespace {

// Compares UTF-16 units one at a time without regard to case. Units that are already equal skip
// the upper-case conversion.
bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && Char_ToUpperInvariant(a[i]) != Char_ToUpperInvariant(b[i])) return false;
  return true;
}

// Takes a 64-bit value so that sector numbers and negative marks go the same way: only the low 32
// bits are stored, and -2 becomes FE FF FF FF.
void PutU32(uint8_t* p, int64_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

[[noreturn]] void Assertion(const char16_t* text) { throw ESarvexException(text); }

// Deep trees come only from corrupt files; a walk that goes this deep stops with an error
// instead of running out of stack.
constexpr int32_t MaxTreeDepth = 4096;

constexpr std::u16string_view DirectoryPart = u"directory";
constexpr std::u16string_view MiniStreamPart = u"mini stream";

[[noreturn]] void ThrowBadDirectory(std::u16string detail) { ThrowBadCompoundFile(std::move(detail), DirectoryPart); }

// A link of the directory tree to an entry the directory does not have.
[[noreturn]] void ThrowLinkPastEnd(int64_t entry, int64_t count) {
  ThrowBadDirectory(u"a link leads to entry " + NumberText(entry) + u", and the directory has " +
                    Counted(count, u"entry", u"entries"));
}

[[noreturn]] void ThrowEntryTwice(int64_t entry) {
  ThrowBadDirectory(u"the tree reaches entry " + NumberText(entry) + u" twice");
}

[[noreturn]] void ThrowTreeTooDeep() {
  ThrowBadDirectory(u"the tree is nested more than " + NumberText(MaxTreeDepth) + u" levels deep");
}

} // namespace

// Works out a deletion on copies of the directory's links, indexed by entry number. FDirBytes is
// left untouched, so an error raised midway leaves the reader's directory as it was. The links and
// flags are applied to the output sectors as they are written.
struct TOle2File::TDeletePlan {
  std::vector<bool> Deleted;
  std::vector<int32_t> Left, Right, Child;
  bool Recolor = false;

  // Returns a usable entry number or -1 for no link, and raises an error for anything else, so
  // results of zero or more can index the vectors directly.
  int32_t Valid(int32_t sid) const {
    if (sid == -1) return -1;
    if (sid < 0 || sid >= static_cast<int32_t>(Deleted.size())) ThrowLinkPastEnd(sid, static_cast<int64_t>(Deleted.size()));
    return sid;
  }

  // Marks entries from the first child of a deleted storage on, following siblings as well as
  // children. An entry already marked is not expanded again, which also ends the walk in a tree
  // that loops. The explicit stack keeps deep trees off the call stack.
  void MarkSubtree(int32_t first) {
    std::vector<int32_t> stack;
    if (Valid(first) >= 0) stack.push_back(first);
    while (!stack.empty()) {
      const int32_t e = stack.back();
      stack.pop_back();
      if (Deleted[e]) continue;
      Deleted[e] = true;
      for (int32_t next : {Child[e], Left[e], Right[e]})
        if (Valid(next) >= 0) stack.push_back(next);
    }
  }

  // Takes the deleted entry out of the sibling tree that link points into.
  void RemoveAt(int32_t& link) {
    const int32_t d = link;
    const int32_t l = Valid(Left[d]), r = Valid(Right[d]);
    if (l < 0 && r < 0) link = -1;
    else if (l < 0) link = r;
    else if (r < 0) link = l;
    else {
      // With two subtrees, the leftmost entry of the right one takes the place of d, which keeps
      // the sibling order. Say d has left 2 and right 7, 7 has left 5, and 5 has right 6. Then m =
      // 5 and parent = 7; 5 gets left 2 and right 7, 7 gets left 6, and link becomes 5.
      int32_t parent = d, m = r;
      for (size_t steps = 0; Valid(Left[m]) >= 0; ++steps) {
        if (steps > Deleted.size()) ThrowBadDirectory(u"the tree loops");
        parent = m;
        m = Left[m];
      }
      Left[m] = l;
      // Right[m] has to be handed to the parent before it is overwritten. When m is the right
      // child of d itself, its own right subtree already hangs in the correct place.
      if (parent != d) {
        Left[parent] = Right[m];
        Right[m] = r;
      }
      link = m;
    }
  }

  // Walks the tree from entry and takes deleted entries out of each link before following it, so
  // only kept entries are visited. The entry that moves up may be deleted too, hence the loop.
  // RemoveAt changes elements but never resizes the vectors, so the reference to the link stays
  // valid.
  void Repair(int32_t entry, std::vector<bool>& visited, int32_t depth) {
    if (depth > MaxTreeDepth) ThrowTreeTooDeep();
    if (visited[entry]) ThrowEntryTwice(entry);
    visited[entry] = true;
    for (std::vector<int32_t>* links : {&Child, &Left, &Right}) {
      int32_t& link = (*links)[entry];
      for (size_t steps = 0; Valid(link) >= 0 && Deleted[link]; ++steps) {
        // Each removal uses up one entry, so more rounds than there are entries can only mean a
        // loop.
        if (steps > Deleted.size()) ThrowBadDirectory(u"the tree loops");
        RemoveAt(link);
      }
      if (link >= 0) Repair(link, visited, depth + 1);
    }
  }
};

namespace {

// Some writers (JExcelAPI when it copies a workbook) give the root entry a mini stream larger
// than the sectors its chain has. The mini stream is the sectors that are there: the root entry's
// size in dirBytes is lowered to them, and a small stream that lies past them is refused as
// before. A chain that breaks off anywhere but at its end mark is left for the reads to refuse.
void FitMiniStreamToItsChain(std::vector<uint8_t>& dirBytes, const TOle2Header& header, const TOle2FAT& fat) {
  // With 512-byte sectors, a size of 5000 needs (5000 + 511) / 512 = 10 sectors. If the chain ends
  // properly after 8, the size is lowered to 8 * 512 = 4096.
  const int64_t size = TOle2Directory::GetSize(dirBytes, 0);
  const int32_t sectorSize = header.FSectorSize();
  if (size <= 0) return;
  // A chain longer than the table has sectors meets one of its own again.
  const int64_t needed = std::min((size + sectorSize - 1) / sectorSize, fat.Count() + 1);
  int64_t sector = TOle2Directory::GetSectStart(dirBytes, 0);
  int64_t found = 0;
  try {
    while (found < needed && sector >= 0 && sector < fat.Count()) {
      ++found;
      // The link of the last needed sector is not followed, so what comes after it has no
      // influence on the result.
      if (found < needed) sector = fat.GetNextSector(sector);
    }
  } catch (const std::exception&) {
    return;
  }
  // Either the chain covers the size, or it stopped at something other than the end mark; in both
  // cases the size stays as recorded.
  if (found == needed || sector != ENDOFCHAIN) return;
  const int64_t fitted = found * sectorSize;
  TOle2Directory::SetSize(dirBytes, 0, fitted);
  TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
      SarvexError::RecoveryInvalidRecordProperty,
      u"The root entry gives a mini stream of " + NumberText(size) + u" bytes, but its chain has " +
          NumberText(found) + u" sectors; the " + NumberText(fitted) + u" bytes there were read."));
}

} // namespace

// Keeps a pointer to the stream and goes on reading from it, so the stream must outlive the
// object's use as a reader. For a file that is not of the expected kind, the stream is put back
// where it was and no tables or directory are loaded; the empty FDirBytes is what CheckOpen later
// recognizes.
TOle2File::TOle2File(TStream& stream, bool avoidExceptions) : FSource(&stream) {
  const int64_t start = stream.Position();
  FHeader = std::make_unique<TOle2Header>(stream, avoidExceptions);
  if (FHeader->NotXls97()) {
    FNotXls97 = true;
    stream.SetPosition(start);
    return;
  }
  try {
    FFat = TOle2FAT::CreateNew(*FHeader, &stream);
  } catch (const EXlsReadError&) {
    RethrowBadCompoundFileIn(u"allocation table");
  }
  try {
    // The MiniFAT's own sectors are chained through the FAT, so this step has to follow the one
    // above.
    FMiniFat = TOle2MiniFAT::CreateNew(*FHeader, &stream, *FFat);
  } catch (const EXlsReadError&) {
    RethrowBadCompoundFileIn(u"mini allocation table");
  }
  const int32_t sectorSize = FHeader->FSectorSize();
  int64_t sector = FHeader->sectDirStart();
  try {
    while (sector != ENDOFCHAIN) {
      // Limits the chain to the number of sectors in the file, which ends the loop however the
      // links run. FDirBytes and FDirSectors grow together, one sector's bytes for each sector
      // number, and later code relies on that match.
      if (static_cast<int64_t>(FDirSectors.size()) >= FHeader->SectorsInFile())
        ThrowBadDirectory(u"its sector chain is longer than the file's " +
                          Counted(FHeader->SectorsInFile(), u"sector", u"sectors"));
      const size_t at = FDirBytes.size();
      FDirBytes.resize(at + sectorSize);
      ReadSourceSector(stream, *FHeader, sector, FDirBytes.data() + at);
      FDirSectors.push_back(sector);
      sector = FFat->GetNextSector(sector);
    }
  } catch (const EXlsReadError&) {
    RethrowBadCompoundFileIn(DirectoryPart);
  }
  if (FDirBytes.empty()) ThrowBadDirectory(u"the header gives it no sector");
  // Has to run before FRoot is made, because FRoot copies entry 0 and with it the size that may be
  // lowered here.
  FitMiniStreamToItsChain(FDirBytes, *FHeader, *FFat);
  FRoot = std::make_unique<TOle2Directory>(EntryBytes(0));
  FBuffer = std::make_unique<TSectorBuffer>(*FHeader, stream);
  FEncryption = std::make_unique<TEncryptionData>();
}

// An unfinished output is completed here, so the output stream must still exist when a writing
// object is destroyed.
TOle2File::~TOle2File() {
  if (FWriting) {
    try {
      FinishStream();
    } catch (...) {
      // Destruction cannot report; callers that need to know call FinishStream themselves.
    }
  }
}

// Returns a view into FDirBytes, which becomes invalid when AddStream enlarges the directory. The
// index is not checked here.
std::span<const uint8_t> TOle2File::EntryBytes(int32_t index) const {
  return std::span<const uint8_t>(FDirBytes).subspan(static_cast<size_t>(index) * TOle2Directory::EntrySize,
                                                     TOle2Directory::EntrySize);
}

// Looks through the whole sibling tree under parent and does not rely on its order, so a badly
// sorted directory still gives up its names. When several siblings have the same name, the lowest
// entry number wins. Children of the siblings are not searched. The result is -1 when nothing
// matches.
int32_t TOle2File::FindChild(int32_t parent, std::u16string_view name) const {
  const int32_t count = EntryCount();
  std::vector<bool> visited(static_cast<size_t>(count), false);
  std::vector<int32_t> stack;
  int32_t found = -1;
  // The parent and the root count as visited from the start, so a link back to either is reported
  // as an entry reached twice.
  visited[parent] = true;
  visited[0] = true;
  const int32_t first = TOle2Directory::GetChildSid(FDirBytes, parent * TOle2Directory::EntrySize);
  if (first != -1) stack.push_back(first);
  while (!stack.empty()) {
    const int32_t e = stack.back();
    stack.pop_back();
    if (e < 0 || e >= count) ThrowLinkPastEnd(e, count);
    if (visited[e]) ThrowEntryTwice(e);
    visited[e] = true;
    const int32_t off = e * TOle2Directory::EntrySize;
    // An entry of type Invalid is never a match, but its left and right links are still followed.
    if (TOle2Directory::GetType(FDirBytes, off) != STGTY::Invalid &&
        SameName(TOle2Directory::GetName(FDirBytes, off), name) && (found < 0 || e < found))
      found = e;
    for (int32_t next : {TOle2Directory::GetRightSid(FDirBytes, off), TOle2Directory::GetLeftSid(FDirBytes, off)})
      if (next != -1) stack.push_back(next);
  }
  return found;
}

void TOle2File::CheckOpen() const {
  // An object made on something that is not a compound file has no directory to look in.
  if (FDirBytes.empty()) XlsMessages::ThrowException(XlsErr::ErrFileFormatNotSupported);
}

void TOle2File::CheckReading(std::u16string_view name) const {
  if (FWriting) XlsMessages::ThrowException(XlsErr::ErrInvalidOleStream, {name});
}

// Searches only the root's direct children. The result is a copy, so changing it does not change
// the directory.
std::unique_ptr<TOle2Directory> TOle2File::FindDir(std::u16string_view name) {
  CheckOpen();
  const int32_t found = FindChild(0, name);
  if (found < 0) return nullptr;
  return std::make_unique<TOle2Directory>(EntryBytes(found));
}

int32_t TOle2File::FindPathIndex(std::u16string_view path) const {
  CheckOpen();
  // A path is the names joined by zero characters, starting with one: "\0Root Entry\0A\0B" splits
  // into an empty string, the root's name, A and B. The separator view is given its length of 1
  // explicitly, because a view made from the bare literal would be empty.
  const std::vector<std::u16string> names = StrSplit(path, std::u16string_view(u"\0", 1));
  if (names.size() < 2 || !names[0].empty() || !SameName(names[1], TOle2Directory::GetName(FDirBytes, 0))) return -1;
  // The loop starts at the third part, as the first two are the empty one and the root. A path
  // with just the root's name therefore returns 0.
  int32_t current = 0;
  for (size_t level = 2; level < names.size(); ++level) {
    current = FindChild(current, names[level]);
    if (current < 0) return -1;
  }
  return current;
}

std::unique_ptr<TOle2Directory> TOle2File::FindDirWithPath(std::u16string_view path) {
  const int32_t found = FindPathIndex(path);
  return found < 0 ? nullptr : std::make_unique<TOle2Directory>(EntryBytes(found));
}

TOneDirEntry* TOle2File::FindDirWithPath(std::u16string_view path, TDirEntryList& dirs) {
  const int32_t found = FindPathIndex(path);
  // The entry number can be used as the list index because ListDirs adds an item for every entry,
  // unused ones included. The returned pointer belongs to dirs and lasts only as long as that item
  // does.
  dirs = ListDirs(true);
  return found < 0 ? nullptr : dirs[static_cast<size_t>(found)].get();
}

std::unique_ptr<TOle2Directory> TOle2File::FindRoot() {
  CheckOpen();
  return std::make_unique<TOle2Directory>(EntryBytes(0)); }

// A name that starts with a zero character is taken as a full path, and any other name is looked
// up directly below the root. The old selection is dropped first, so nothing is selected after a
// failure. With avoidExceptions, a missing entry or one that is not a stream gives false, but a
// damaged directory or chain still raises an error.
bool TOle2File::SelectStream(std::u16string_view name, bool avoidExceptions) {
  CheckReading(name);
  FSelected.reset();
  if (FDirBytes.empty() && avoidExceptions) return false;
  std::unique_ptr<TOle2Directory> dir =
      !name.empty() && name[0] == u'\0' ? FindDirWithPath(name) : FindDir(name);
  if (!dir || dir->ObjType() != STGTY::Stream) {
    if (avoidExceptions) return false;
    XlsMessages::ThrowException(XlsErr::ErrFileFormatNotSupported);
  }
  FSelected = std::move(dir);
  FPosition = 0;
  FHeldTo = 0; // the held sector belongs to the stream selected before
  CheckSelectedSize();
  return true;
}

// Selects by entry number, as ListEntries reports it, which reaches nested streams and those whose
// name is not unique.
void TOle2File::SelectStreamAt(int32_t index) {
  CheckReading(u"");
  CheckOpen();
  FSelected.reset();
  // The range is tested first, since GetType would otherwise read outside FDirBytes.
  if (index < 0 || index >= EntryCount() || TOle2Directory::GetType(FDirBytes, index * TOle2Directory::EntrySize) != STGTY::Stream)
    XlsMessages::ThrowException(XlsErr::ErrFileFormatNotSupported);
  FSelected = std::make_unique<TOle2Directory>(EntryBytes(index));
  FPosition = 0;
  FHeldTo = 0;
  CheckSelectedSize();
}

void TOle2File::CheckSelectedSize() const {
  // A size larger than the bytes that can hold it is refused before anyone allocates for it, and
  // a chain that meets one of its own sectors again before the size is covered is refused too.
  const int64_t fileBytes = FHeader->SectorsInFile() << FHeader->FuSectorShift();
  const int64_t size = FSelected->CurrentSize();
  const std::u16string part = EntryPart(u"stream", FSelected->Name());
  try {
    const std::u16string fileText = u"the file's " + NumberText(fileBytes) + u" bytes of sectors";
    if (size > fileBytes)
      ThrowBadCompoundFile(u"its size of " + NumberText(size) + u" bytes is more than " + fileText, part);
    // A stream at or above the cutoff has its own sectors in the FAT. A smaller one lies in mini
    // sectors inside the root's mini stream, so that stream's size and chain are checked before
    // the small stream's own chain. An empty stream needs no chain and passes unchecked.
    if (size >= FHeader->FulMiniSectorCutoff()) {
      CheckChain(FSelected->SectStart(), size, false, part);
    } else if (size > 0) {
      if (FRoot->CurrentSize() > fileBytes)
        ThrowBadCompoundFile(u"its size of " + NumberText(FRoot->CurrentSize()) + u" bytes is more than " + fileText,
                             MiniStreamPart);
      CheckMiniStreamHolds(size, part);
      CheckChain(FRoot->SectStart(), FRoot->CurrentSize(), false, MiniStreamPart);
      CheckChain(FSelected->SectStart(), size, true, part);
    }
  } catch (...) {
    // Drops the selection, so a caller that catches the error is not left with a stream whose
    // chain failed; Read then does nothing and Length gives 0.
    const_cast<TOle2File*>(this)->FSelected.reset();
    throw;
  }
}

void TOle2File::CheckMiniStreamHolds(int64_t size, std::u16string_view part) const {
  if (size > FRoot->CurrentSize())
    ThrowBadCompoundFile(u"its size of " + NumberText(size) + u" bytes is more than the mini stream's " +
                             NumberText(FRoot->CurrentSize()) + u" bytes that hold it",
                         part);
}

// Follows a chain for as many sectors as size needs and raises an error if it ends early, leaves
// the table or meets a sector twice. Code that later walks the same chain for that size can do so
// without repeating these tests.
void TOle2File::CheckChain(int64_t start, int64_t size, bool mini, std::u16string_view part) const {
  const int32_t unit = mini ? FHeader->MiniSectorSize() : FHeader->FSectorSize();
  // Rounds up: 5000 bytes in 512-byte sectors take (5000 + 511) / 512 = 10 steps, and 150 bytes in
  // 64-byte mini sectors take 3.
  const int64_t steps = (size + unit - 1) / unit;
  // A mini sector lies in the mini stream, whose size the root entry gives: one past it would be
  // read from whatever follows in the root's chain and would be lost when the file is written.
  const int64_t miniStreamSectors = (FRoot->CurrentSize() + unit - 1) / unit;
  const int64_t tableSize = mini ? std::min(FMiniFat->Count(), miniStreamSectors) : FFat->Count();
  const std::u16string kind = mini ? u"mini " : u"";
  std::vector<bool> seen(static_cast<size_t>(std::max<int64_t>(tableSize, 0)), false);
  int64_t sector = start;
  try {
    for (int64_t i = 0; i < steps; ++i) {
      // The end mark is tested first for its own message, then the other negative marks, and only
      // then the table's range. The range test also has to come before seen is indexed.
      if (sector == ENDOFCHAIN)
        ThrowBadCompoundFile(u"its chain ends after " + NumberText(i) + u" " + kind + u"sectors, and its " +
                                 NumberText(size) + u" bytes need " + NumberText(steps),
                             part);
      if (sector < 0 && sector >= DIFSECT) ThrowBadCompoundFile(u"its chain leads to " + SectorName(sector), part);
      if (sector < 0 || sector >= tableSize) {
        const std::u16string limit = !mini ? u"the allocation table's " + Counted(tableSize, u"entry", u"entries")
                                     : tableSize == miniStreamSectors
                                         ? u"the mini stream's " + Counted(tableSize, u"sector", u"sectors")
                                         : u"the mini allocation table's " + Counted(tableSize, u"entry", u"entries");
        ThrowBadCompoundFile(u"its chain leads to " + kind + SectorName(sector) + u", past " + limit, part);
      }
      if (seen[sector]) ThrowBadCompoundFile(u"its chain reaches " + kind + SectorName(sector) + u" twice", part);
      seen[sector] = true;
      // The last sector's link is not followed, so a chain that goes on beyond the size is
      // accepted.
      if (i + 1 < steps) sector = mini ? FMiniFat->GetNextSector(sector) : FFat->GetNextSector(sector);
    }
  } catch (const EXlsReadError&) {
    // Errors from GetNextSector, such as for a poisoned entry, don't know which stream was being
    // followed; the part is added here.
    RethrowBadCompoundFileIn(part);
  }
}

TDirEntryList TOle2File::ListDirs(bool withCopies) {
  CheckOpen();
  TDirEntryList list;
  for (int32_t i = 0; i < EntryCount(); ++i) {
    const int32_t off = i * TOle2Directory::EntrySize;
    list.push_back(std::make_unique<TOneDirEntry>(
        TOle2Directory::GetName(FDirBytes, off), withCopies ? std::make_unique<TOle2Directory>(EntryBytes(i)) : nullptr,
        TOle2Directory::GetType(FDirBytes, off), TOle2Directory::GetColor(FDirBytes, off),
        TOle2Directory::GetChildSid(FDirBytes, off), TOle2Directory::GetRightSid(FDirBytes, off),
        TOle2Directory::GetLeftSid(FDirBytes, off)));
  }
  return list;
}

// Lists the streams and storages below the root with their paths, which leave out the root's name.
// Each entry comes before its left siblings, then its right siblings, then its own children, as
// the stack hands back last what was pushed first. Siblings share the prefix of the entry, while
// children get the path including its name.
std::vector<TOle2Entry> TOle2File::ListEntries() {
  CheckReading(u"");
  CheckOpen();
  struct TItem {
    int32_t Entry;
    std::vector<std::u16string> Prefix;
  };
  const int32_t count = EntryCount();
  std::vector<bool> visited(static_cast<size_t>(count), false);
  std::vector<TOle2Entry> result;
  std::vector<TItem> stack;
  visited[0] = true;
  const int32_t first = FRoot->ChildSid();
  if (first != -1) stack.push_back({first, {}});
  while (!stack.empty()) {
    TItem item = std::move(stack.back());
    stack.pop_back();
    const int32_t e = item.Entry;
    if (e < 0 || e >= count) ThrowLinkPastEnd(e, count);
    if (visited[e]) ThrowEntryTwice(e);
    visited[e] = true;
    const int32_t off = e * TOle2Directory::EntrySize;
    const STGTY type = TOle2Directory::GetType(FDirBytes, off);
    std::vector<std::u16string> path = item.Prefix;
    path.push_back(TOle2Directory::GetName(FDirBytes, off));
    const int32_t child = TOle2Directory::GetChildSid(FDirBytes, off);
    const int32_t right = TOle2Directory::GetRightSid(FDirBytes, off);
    const int32_t left = TOle2Directory::GetLeftSid(FDirBytes, off);
    // The children must be pushed before path is moved into the result further down. Only a
    // storage's child link is followed; one on any other type is ignored.
    if (child != -1 && type == STGTY::Storage) stack.push_back({child, path});
    if (right != -1) stack.push_back({right, item.Prefix});
    if (left != -1) stack.push_back({left, item.Prefix});
    if (type == STGTY::Stream || type == STGTY::Storage)
      result.push_back({std::move(path), type, type == STGTY::Stream ? TOle2Directory::GetSize(FDirBytes, off) : 0, e});
  }
  return result;
}

std::vector<std::u16string> TOle2File::ListStreams() {
  std::vector<std::u16string> result;
  const std::u16string sep(1, u'\0');
  for (const TOle2Entry& entry : ListEntries()) {
    if (entry.Type != STGTY::Stream) continue;
    // Builds the path form that FindPathIndex splits, root name included, so the results can be
    // passed to SelectStream.
    std::u16string path = sep + FRoot->Name();
    for (const std::u16string& name : entry.Path) path += sep + name;
    result.push_back(std::move(path));
  }
  return result;
}

int64_t TOle2File::Length() const {
  if (!FSelected || FSelected->ObjType() != STGTY::Stream) return 0;
  return FSelected->CurrentSize();
}

// Copies count bytes from the current position and moves past them; a null destination skips them
// instead. The size decides the route: large streams go through the FAT alone, small ones through
// the MiniFAT and then the root's chain. Without a selected stream or with a count of zero or
// less, it does nothing.
void TOle2File::Read(uint8_t* destination, int64_t count) {
  // Most records lie inside the sector the read before loaded: they are copied from it without
  // looking at the stream's entry or following the allocation table again (which does not change
  // while a file is read).
  if (count > 0 && FSelected && !FWriting && FPosition >= FHeldFrom && FPosition + count <= FHeldTo &&
      FBuffer->Sector() == FHeldSector) {
    if (destination) std::memcpy(destination, FBuffer->Bytes() + (FPosition - FHeldFrom), static_cast<size_t>(count));
    FPosition += count;
    return;
  }
  if (count <= 0 || !FSelected) return;
  CheckReading(u"");
  const int64_t size = FSelected->CurrentSize();
  // The error carries the number of missing bytes: at position 90 of 100, a read of 20 reports 10.
  // The test comes before any copying, so the position has not moved.
  if (FPosition + count > size) XlsMessages::ThrowException(XlsErr::ErrEofReached, {FPosition + count - size});
  const int32_t sectorSize = FHeader->FSectorSize();
  const int32_t shift = FHeader->FuSectorShift();
  const int32_t miniShift = FHeader->uMiniSectorShift();
  const int32_t miniSize = FHeader->MiniSectorSize();
  const int64_t start = FSelected->SectStart();
  const bool big = size >= FHeader->FulMiniSectorCutoff();
  int64_t offset = 0;
  // A sector that cannot be read says which stream it belongs to.
  try {
    while (count > 0) {
      int64_t got = 0;
      if (big) {
        // The sector's place in the chain is the position divided by the sector size: with
        // 512-byte sectors, position 1300 lies in the third one, index 2, at offset 276.
        const int64_t index = FPosition >> shift;
        const int64_t sector = FFat->FindSector(start, index);
        if (destination && !FWriting && (FPosition & (sectorSize - 1)) == 0 && count >= sectorSize) {
          // Whole sectors that follow one another in the file, as a stream's sectors mostly do, go
          // straight to the destination in one read, without passing through the sector buffer.
          // The chain is followed from the sector found without moving the table's place, which stays
          // at the window's start, where the next read looks up from.
          int64_t run = 1;
          while (((run + 1) << shift) <= count && FFat->GetNextSector(sector + run - 1) == sector + run) ++run;
          // One call reads run sectors. With 512-byte sectors and 1300 bytes wanted at a sector
          // start, run reaches at most 2, and the last 276 bytes go through the buffer in the next
          // round.
          ReadSourceSectors(*FSource, *FHeader, sector, run, destination + offset);
          got = run << shift;
          FPosition += got;
          offset += got;
          count -= got;
          continue;
        }
        FBuffer->Load(sector);
        // Records which stretch of the stream the buffer now holds, for the shortcut at the top.
        // Small streams never set it, so their reads take the full route each time.
        FHeldStart = start;
        FHeldSector = sector;
        FHeldFrom = FPosition & ~static_cast<int64_t>(sectorSize - 1);
        // The last sector of a stream holds bytes past its end, which are never read.
        FHeldTo = std::min(FHeldFrom + sectorSize, size);
        FBuffer->Read(destination, got, offset, static_cast<int32_t>(FPosition & (sectorSize - 1)), count, sectorSize);
      } else {
        // With 512-byte sectors and 64-byte mini sectors, position 200 is 3 steps along the mini
        // chain. If that leads to mini sector 13, its bytes lie in sector 13 >> 3 = 1 of the
        // root's chain, starting at (13 & 7) * 64 = 320. The read begins at 320 + 8 = 328 and must
        // stop at 384, where another stream's data may begin.
        const int64_t mini = FMiniFat->FindSector(start, FPosition >> miniShift);
        FBuffer->Load(FFat->FindSector(FRoot->SectStart(), mini >> (shift - miniShift)));
        const int32_t sectorStart = static_cast<int32_t>((mini & ((sectorSize >> miniShift) - 1)) << miniShift);
        FBuffer->Read(destination, got, offset, sectorStart + static_cast<int32_t>(FPosition & (miniSize - 1)), count,
                      sectorStart + miniSize);
      }
      FPosition += got;
      offset += got;
      count -= got;
    }
  } catch (const EXlsReadError&) {
    RethrowBadCompoundFileIn(EntryPart(u"stream", FSelected->Name()));
  }
}

// Moves ahead by reading without a destination, so a target past the stream's end raises the same
// error as a read would. A target equal to the position does nothing.
void TOle2File::SeekForward(int64_t target) {
  if (FPosition > target)
    ThrowBadCompoundFile(u"offset " + NumberText(target) + u" lies before the read position " + NumberText(FPosition) +
                             u", and the stream is read forward only",
                         FSelected ? EntryPart(u"stream", FSelected->Name()) : std::u16string());
  if (FPosition < target) Read(nullptr, target - FPosition);
}

// True when count more bytes would reach the end or pass it: at position 96 of 100, a count of 4
// already gives true.
bool TOle2File::NextEof(int64_t count) {
  if (FWriting) XlsMessages::ThrowException(XlsErr::ErrInvalidOleStream, {u""});
  return FPosition + count >= Length();
}

// The end itself is a valid position. The held window can stay, because Read tests both its ends
// against the new position.
void TOle2File::SetPosition(int64_t value) {
  if (FWriting || value < 0 || value > Length()) XlsMessages::ThrowException(XlsErr::ErrInvalidOleStream, {u""});
  FPosition = value;
}

// Replaces bytes of the selected stream from the read position on, without moving that position or
// changing the size. The span must fit within the stream, so no sectors are added and the tables
// stay as they are.
void TOle2File::OverWrite(std::span<const uint8_t> bytes) {
  if (!FSelected || bytes.empty()) return;
  CheckReading(u"");
  const int64_t size = FSelected->CurrentSize();
  const auto count = static_cast<int64_t>(bytes.size());
  if (FPosition + count > size) XlsMessages::ThrowException(XlsErr::ErrEofReached, {FPosition + count - size});
  const int32_t sectorSize = FHeader->FSectorSize();
  const int32_t shift = FHeader->FuSectorShift();
  const int32_t miniShift = FHeader->uMiniSectorShift();
  const int32_t miniSize = FHeader->MiniSectorSize();
  const int64_t start = FSelected->SectStart();
  // Every piece is written into the sector (or mini sector) that really holds it.
  int64_t pos = FPosition;
  int64_t done = 0;
  while (done < count) {
    // Both count bytes within the loaded sector: inSector is where the piece starts, and limit is
    // where its sector or mini sector ends.
    int32_t inSector = 0, limit = 0;
    if (size >= FHeader->FulMiniSectorCutoff()) {
      FBuffer->Load(FFat->FindSector(start, pos >> shift));
      inSector = static_cast<int32_t>(pos & (sectorSize - 1));
      limit = sectorSize;
    } else {
      const int64_t mini = FMiniFat->FindSector(start, pos >> miniShift);
      FBuffer->Load(FFat->FindSector(FRoot->SectStart(), mini >> (shift - miniShift)));
      const int32_t sectorStart = static_cast<int32_t>((mini & ((sectorSize >> miniShift) - 1)) << miniShift);
      inSector = sectorStart + static_cast<int32_t>(pos & (miniSize - 1));
      limit = sectorStart + miniSize;
    }
    // At position 500 with 512-byte sectors, 20 bytes are split into a piece of 12 and, in the
    // next sector, one of 8.
    const auto piece = static_cast<int32_t>(std::min<int64_t>(count - done, limit - inSector));
    FBuffer->Modify(bytes.data() + done, piece, inSector);
    FBuffer->Save();
    done += piece;
    pos += piece;
  }
}

// ---- Writing ----

void TOle2File::AppendFatLinked(int64_t& previous, bool& first, int64_t& headerField) {
  // The output's sectors are written one after another, so the table's length is the number of the
  // sector just written. Call this once for each such sector. The new entry starts as the chain's
  // end, and the one before it is then changed to point here: directory sectors written as 0 and 5
  // leave 0 leading to 5, 5 ending the chain, and headerField at 0.
  const int64_t sector = FNewFat->Count();
  FNewFat->Add(ENDOFCHAIN);
  if (first) headerField = sector;
  else FNewFat->Set(previous, sector);
  first = false;
  previous = sector;
}

// Copies a source chain to consecutive output sectors and adds their entries to FNewFat. Links are
// followed in the old table, while new ones simply lead to the next number. Callers have the chain
// checked for this size beforehand.
void TOle2File::CopyChain(int64_t start, int64_t size, bool isMiniStream, const std::vector<uint8_t>& miniKeep) {
  const int32_t sectorSize = FHeader->FSectorSize();
  const int32_t miniSize = FHeader->MiniSectorSize();
  const int32_t perSector = sectorSize / miniSize;
  std::vector<uint8_t> sector(static_cast<size_t>(sectorSize));
  const int64_t sectors = (size + sectorSize - 1) / sectorSize;
  int64_t current = start;
  for (int64_t i = 0; i < sectors; ++i) {
    ReadSourceSector(*FSource, *FHeader, current, sector.data());
    const int64_t copied = i * sectorSize;
    // Nothing of the source that the output does not describe is carried over: the tail after
    // the stream's end, and mini sectors that no kept stream uses.
    if (size - copied < sectorSize) std::fill(sector.begin() + (size - copied), sector.end(), uint8_t{0});
    if (isMiniStream) {
      for (int32_t m = 0; m < perSector; ++m) {
        // With 8 mini sectors to a sector, m = 3 in the copy's third sector (i = 2) is mini sector
        // 19. Its first keep bytes stay and the rest is zeroed; a number beyond miniKeep is zeroed
        // whole.
        const int64_t mini = i * perSector + m;
        const int32_t keep = mini < static_cast<int64_t>(miniKeep.size()) ? miniKeep[mini] : 0;
        std::fill(sector.begin() + m * miniSize + keep, sector.begin() + (m + 1) * miniSize, uint8_t{0});
      }
    }
    // New sector numbers come from the table's length alone, so the output position has to agree
    // with it before each write. Otherwise the links would lead to the wrong bytes.
    if (FOut->Position() != FHeader->SectToStPos(FNewFat->Count(), FOutStart)) Assertion(u"New Stream IO Error");
    if (FOut->Write(sector.data(), sectorSize) != sectorSize) XlsMessages::ThrowException(XlsErr::ErrInvalidOleStream, {u""});
    const bool more = i + 1 < sectors;
    // Count() is taken before the entry is added and is thus this sector's own number; one more is
    // the sector written next.
    FNewFat->Add(more ? FNewFat->Count() + 1 : ENDOFCHAIN);
    if (more) current = FFat->GetNextSector(current);
  }
}

// Adds an empty stream below the root, in the directory held in memory only; it reaches a file
// through PrepareForWrite. If the root already has a child of that name, nothing changes.
void TOle2File::AddStream(std::u16string_view name) {
  CheckOpen();
  CheckReading(name);
  // The name field has 64 bytes, which leaves room for 31 characters and the terminating zero.
  if (name.empty() || name.size() > 31) XlsMessages::ThrowException(XlsErr::ErrInvalidOleStream, {name});
  if (FindChild(0, name) >= 0) return;
  constexpr int32_t size = TOle2Directory::EntrySize;
  // A free entry that no tree links to.
  std::vector<bool> linked(static_cast<size_t>(EntryCount()), false);
  // An entry marked unused may still be linked from a damaged tree. Taking it would make the new
  // stream reachable from two places, so linked ones are passed over.
  for (int32_t i = 0; i < EntryCount(); ++i)
    for (const int32_t sid : {TOle2Directory::GetLeftSid(FDirBytes, i * size), TOle2Directory::GetRightSid(FDirBytes, i * size),
                              TOle2Directory::GetChildSid(FDirBytes, i * size)})
      if (sid >= 0 && sid < EntryCount()) linked[static_cast<size_t>(sid)] = true;
  int32_t slot = -1;
  for (int32_t i = 1; i < EntryCount() && slot < 0; ++i)
    if (TOle2Directory::GetType(FDirBytes, i * size) == STGTY::Invalid && !linked[static_cast<size_t>(i)]) slot = i;
  if (slot < 0) {
    // A new directory sector, written with the others by PrepareForWrite.
    slot = EntryCount();
    FDirBytes.resize(FDirBytes.size() + static_cast<size_t>(FHeader->FSectorSize()));
    for (int32_t i = slot; i < EntryCount(); ++i) TOle2Directory::Clear(FDirBytes, i * size);
    // Stands in for a source sector that doesn't exist. It keeps one item in FDirSectors for each
    // directory sector; when writing, only the number of items is used.
    FDirSectors.push_back(ENDOFCHAIN);
    if (FHeader->FuSectorShift() == 12) FHeader->csectDir(static_cast<int64_t>(FDirSectors.size()));
  }
  const int32_t off = slot * size;
  TOle2Directory::Clear(FDirBytes, off);
  for (size_t i = 0; i < name.size(); ++i) {
    FDirBytes[off + 2 * i] = static_cast<uint8_t>(name[i]);
    FDirBytes[off + 2 * i + 1] = static_cast<uint8_t>(name[i] >> 8);
  }
  // Counts bytes with the terminating zero: four characters give (4 + 1) * 2 = 10. Clear has
  // already zeroed the bytes after the name, so the terminator is there.
  const size_t nameSize = (name.size() + 1) * 2;
  FDirBytes[off + 64] = static_cast<uint8_t>(nameSize);
  FDirBytes[off + 66] = static_cast<uint8_t>(STGTY::Stream);
  TOle2Directory::SetSectStart(FDirBytes, off, ENDOFCHAIN);
  // Siblings are ordered by name length, then by the upper-case names.
  const auto less = [](std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return a.size() < b.size();
    for (size_t i = 0; i < a.size(); ++i) {
      const char16_t x = Char_ToUpperInvariant(a[i]), y = Char_ToUpperInvariant(b[i]);
      if (x != y) return x < y;
    }
    return false;
  };
  int32_t node = TOle2Directory::GetChildSid(FDirBytes, 0);
  if (node == -1) TOle2Directory::SetChildSid(FDirBytes, 0, slot);
  // Goes down the tree to the first empty link on the side where the name belongs and hangs the
  // new entry there. The step limit ends the walk if the links form a loop. In an empty tree the
  // new entry has already become the root's child, and the loop does not run.
  for (int32_t steps = 0; node != -1; ++steps) {
    if (node < 0 || node >= EntryCount()) ThrowLinkPastEnd(node, EntryCount());
    if (steps > EntryCount()) ThrowBadDirectory(u"the tree loops");
    const int32_t at = node * size;
    const bool left = less(name, TOle2Directory::GetName(FDirBytes, at));
    const int32_t next = left ? TOle2Directory::GetLeftSid(FDirBytes, at) : TOle2Directory::GetRightSid(FDirBytes, at);
    if (next == -1) {
      if (left) TOle2Directory::SetLeftSid(FDirBytes, at, slot);
      else TOle2Directory::SetRightSid(FDirBytes, at, slot);
    }
    node = next;
  }
  // The new entry is added without rebalancing the tree, so the old colours may no longer fit.
  // With all entries in use made black (1), no red entry can have a red child.
  for (int32_t i = 0; i < EntryCount(); ++i)
    if (TOle2Directory::GetType(FDirBytes, i * size) != STGTY::Invalid) TOle2Directory::SetColor(FDirBytes, i * size, 1);
}

// Starts the output and makes the object a writer for streamName. Entries whose names are in
// deleteNames are left out, along with what lies below them. The real work is in
// DoPrepareForWrite; this wrapper undoes its state when it fails. A null FFat means that no
// compound file was opened.
void TOle2File::PrepareForWrite(TStream& output, std::u16string_view streamName,
                                const std::vector<std::u16string>& deleteNames) {
  if (FWriting || !FFat) XlsMessages::ThrowException(XlsErr::ErrInvalidOleStream, {u""});
  try {
    DoPrepareForWrite(output, streamName, deleteNames);
  } catch (...) {
    // The object stays a reader; nothing of the half-made output is kept.
    FNewFat.reset();
    FSelected.reset();
    FOut = nullptr;
    FTargetEntryPos = -1;
    throw;
  }
}

// Works in a fixed order: plan the deletions, find the target, decide which mini sectors stay,
// copy the directory with the large streams, rebuild the MiniFAT, and only then switch to writing.
// The target's data comes last in the file, so it can grow without anything having to move.
void TOle2File::DoPrepareForWrite(TStream& output, std::u16string_view streamName,
                                  const std::vector<std::u16string>& deleteNames) {
  FTargetEntryPos = -1;
  FNewFat = TOle2FAT::CreateNew(*FHeader, nullptr);
  FSelected.reset();
  FOut = &output;
  FOutStart = output.Position();
  const int32_t count = EntryCount();
  const int32_t sectorSize = FHeader->FSectorSize();
  const int32_t entriesPerSector = sectorSize / TOle2Directory::EntrySize;
  const int64_t cutoff = FHeader->FulMiniSectorCutoff();
  const int32_t miniSize = FHeader->MiniSectorSize();

  std::unique_ptr<TDeletePlan> plan;
  if (!deleteNames.empty()) {
    plan = std::make_unique<TDeletePlan>();
    plan->Deleted.assign(static_cast<size_t>(count), false);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t off = i * TOle2Directory::EntrySize;
      plan->Left.push_back(TOle2Directory::GetLeftSid(FDirBytes, off));
      plan->Right.push_back(TOle2Directory::GetRightSid(FDirBytes, off));
      plan->Child.push_back(TOle2Directory::GetChildSid(FDirBytes, off));
    }
    // Starts at 1, so the root's name is not compared. Names must match exactly, case included,
    // and entries at any level are considered, not just the root's children.
    for (int32_t i = 1; i < count; ++i) {
      const int32_t off = i * TOle2Directory::EntrySize;
      if (TOle2Directory::GetType(FDirBytes, off) == STGTY::Invalid || plan->Deleted[i]) continue;
      const std::u16string name = TOle2Directory::GetName(FDirBytes, off);
      if (std::find(deleteNames.begin(), deleteNames.end(), name) == deleteNames.end()) continue;
      plan->Deleted[i] = true;
      plan->MarkSubtree(plan->Child[i]);
      // Taking out a black entry changes the number of black entries on the paths through it. In
      // that case all entries are written black.
      if (TOle2Directory::GetColor(FDirBytes, off) == 1) plan->Recolor = true;
    }
    // The loop above can't pick the root itself, but a damaged link from inside a deleted storage
    // can lead to entry 0.
    if (plan->Deleted[0]) Assertion(u"Can't delete root");
    std::vector<bool> visited(static_cast<size_t>(count), false);
    plan->Repair(0, visited, 0);
  }

  // FindChild reads the unchanged directory, so it can still return an entry that the plan
  // deletes; that case is tested separately.
  const int32_t target = FindChild(0, streamName);
  if (target < 0 || TOle2Directory::GetType(FDirBytes, target * TOle2Directory::EntrySize) != STGTY::Stream ||
      (plan && plan->Deleted[target])) {
    FNewFat.reset();
    XlsMessages::ThrowException(XlsErr::ErrInvalidOleStream, {u""});
  }

  auto isKeptStream = [&](int32_t i) {
    const int32_t off = i * TOle2Directory::EntrySize;
    return i != target && TOle2Directory::GetType(FDirBytes, off) == STGTY::Stream && !(plan && plan->Deleted[i]);
  };

  // Which bytes of each mini sector belong to a stream that is kept. The rebuilt MiniFAT links
  // exactly those sectors as the source did; a chain's last sector ends there unless another
  // (overlapping) chain goes on from it.
  const int64_t miniCount = FMiniFat->Count();
  std::vector<uint8_t> miniKeep(static_cast<size_t>(miniCount), 0);
  std::vector<int64_t> newMiniFat(static_cast<size_t>(miniCount), FREESECT);
  std::vector<bool> inner(static_cast<size_t>(miniCount), false);
  std::vector<int64_t> lasts;
  bool miniStreamKept = false;
  for (int32_t i = 1; i < count; ++i) {
    if (!isKeptStream(i)) continue;
    const int32_t off = i * TOle2Directory::EntrySize;
    const int64_t size = TOle2Directory::GetSize(FDirBytes, off);
    // Only streams held in mini sectors matter here; large ones are copied by their own chains
    // further down.
    if (size >= cutoff || size == 0) continue;
    const std::u16string part = EntryPart(u"stream", TOle2Directory::GetName(FDirBytes, off));
    CheckMiniStreamHolds(size, part);
    // The mini stream's chain is shared by all small streams, so checking it for the first kept
    // one is enough. The flag set next also spares the directory loop from checking it again.
    if (!miniStreamKept) CheckChain(FRoot->SectStart(), FRoot->CurrentSize(), false, MiniStreamPart);
    miniStreamKept = true;
    const int64_t start = TOle2Directory::GetSectStart(FDirBytes, off);
    CheckChain(start, size, true, part);
    int64_t remaining = size;
    int64_t mini = start;
    while (remaining > 0) {
      // A stream of 150 bytes in 64-byte mini sectors uses 64, 64 and 22 bytes, so the last 42
      // bytes of its third mini sector are not kept. Where streams overlap, the larger figure
      // stays.
      const auto used = static_cast<uint8_t>(std::min<int64_t>(remaining, miniSize));
      miniKeep[mini] = std::max(miniKeep[mini], used);
      remaining -= used;
      if (remaining > 0) {
        const int64_t next = FMiniFat->GetNextSector(mini);
        newMiniFat[mini] = next;
        inner[mini] = true;
        mini = next;
      } else {
        lasts.push_back(mini);
      }
    }
  }
  // Runs after all streams have been walked, because only then is it known whether a last sector
  // is also in the middle of another chain.
  for (int64_t last : lasts)
    if (!inner[last]) newMiniFat[last] = ENDOFCHAIN;

  // Leaves one sector for the header, which WriteAllocationTables fills in when the stream is
  // finished.
  output.SetPosition(FOutStart + sectorSize);
  int64_t previousDir = -1, dirStart = ENDOFCHAIN;
  bool firstDir = true;
  std::vector<uint8_t> dirSector(static_cast<size_t>(sectorSize));
  int32_t targetOffset = -1;
  // For each directory sector, the large streams it describes are written first and the sector
  // itself after them, since only then are their new start sectors known. Directory sectors and
  // stream data therefore alternate in the output.
  for (size_t d = 0; d < FDirSectors.size(); ++d) {
    std::copy_n(FDirBytes.begin() + d * sectorSize, sectorSize, dirSector.begin());
    for (int32_t k = 0; k < entriesPerSector; ++k) {
      // With 4 entries to a sector, entry k = 1 of directory sector d = 2 is number 9, which is
      // the index used by the plan and target.
      const int32_t i = static_cast<int32_t>(d) * entriesPerSector + k;
      const int32_t off = k * TOle2Directory::EntrySize;
      if (plan && plan->Recolor) TOle2Directory::SetColor(dirSector, off, 1);
      if (plan) {
        if (plan->Deleted[i]) {
          TOle2Directory::Clear(dirSector, off);
          continue;
        }
        TOle2Directory::SetLeftSid(dirSector, off, plan->Left[i]);
        TOle2Directory::SetRightSid(dirSector, off, plan->Right[i]);
        TOle2Directory::SetChildSid(dirSector, off, plan->Child[i]);
      }
      const STGTY type = TOle2Directory::GetType(dirSector, off);
      const int64_t size = TOle2Directory::GetSize(dirSector, off);
      if (i == target) {
        TOle2Directory::SetSectStart(dirSector, off, ENDOFCHAIN);
        TOle2Directory::SetSize(dirSector, off, 0);
        // Copied after the new links are set, because FinishStream writes this whole entry over
        // the one in the output.
        FSelected = std::make_unique<TOle2Directory>(std::span<const uint8_t>(dirSector).subspan(off, 128));
        targetOffset = off;
      } else if (i == 0 || (type == STGTY::Stream && size >= cutoff)) {
        const int64_t start = TOle2Directory::GetSectStart(dirSector, off);
        if (size == 0 || start == ENDOFCHAIN) {
          TOle2Directory::SetSectStart(dirSector, off, ENDOFCHAIN);
          continue;
        }
        // A chain is copied only once it is known to hold its size without meeting a sector twice:
        // a loop would otherwise be copied round until the size is met. A broken mini stream that
        // no kept stream lives in is written empty; a kept stream's broken chain refuses the copy.
        if (i == 0 && !miniStreamKept) {
          try {
            CheckChain(start, size, false, MiniStreamPart);
          } catch (const EXlsReadError&) {
            TOle2Directory::SetSectStart(dirSector, off, ENDOFCHAIN);
            TOle2Directory::SetSize(dirSector, off, 0);
            continue;
          }
        } else if (i != 0) {
          CheckChain(start, size, false, EntryPart(u"stream", TOle2Directory::GetName(dirSector, off)));
        }
        // The table's length is the number of the next sector to be written, so the start has to
        // be taken before CopyChain adds entries.
        TOle2Directory::SetSectStart(dirSector, off, FNewFat->Count());
        CopyChain(start, size, i == 0, miniKeep);
      }
    }
    // Taken just before the sector is written, while the output position is still its start.
    // FinishStream returns to this place to fill in the target's start and size.
    if (targetOffset >= 0 && FTargetEntryPos < 0) FTargetEntryPos = output.Position() + targetOffset;
    if (output.Position() != FHeader->SectToStPos(FNewFat->Count(), FOutStart)) Assertion(u"New Stream IO Error");
    if (output.Write(dirSector.data(), sectorSize) != sectorSize) XlsMessages::ThrowException(XlsErr::ErrInvalidOleStream, {u""});
    AppendFatLinked(previousDir, firstDir, dirStart);
  }
  FHeader->sectDirStart(dirStart);

  // The MiniFAT, rebuilt so that it chains exactly the kept small streams.
  int64_t previousMini = -1, miniStart = ENDOFCHAIN;
  bool firstMini = true;
  const int32_t perFatSector = sectorSize / 4;
  // Writes as many MiniFAT sectors as the source had, so the header's count stays correct. The
  // 0xFF filling makes entries beyond miniCount free.
  for (int64_t s = 0; s < FHeader->csectMiniFat(); ++s) {
    std::vector<uint8_t> bytes(static_cast<size_t>(sectorSize), 0xFF);
    for (int32_t e = 0; e < perFatSector; ++e) {
      const int64_t index = s * perFatSector + e;
      if (index < miniCount) PutU32(bytes.data() + 4 * e, newMiniFat[index]);
    }
    if (output.Write(bytes.data(), sectorSize) != sectorSize) XlsMessages::ThrowException(XlsErr::ErrInvalidOleStream, {u""});
    AppendFatLinked(previousMini, firstMini, miniStart);
  }
  FHeader->sectMiniFatStart(miniStart);

  FHeader->SetStartPos(FOutStart);
  // From here on FFat describes the output and no longer the source, so the source's streams can't
  // be read any more. That is why the switch comes after the last copy.
  FFat = std::move(FNewFat);
  FHeldTo = 0; // the new table maps positions afresh
  FBuffer.reset();
  FRoot.reset();
  FWriting = true;
  FWriteBuffer.assign(16 * 1024, 0);
  FWriteUsed = 0;
  // The next free sector becomes the target's first one, and its size counts up from 0 as data is
  // written.
  FSelected->SectStart(FFat->Count());
  FSelected->CurrentSize(0);
  FStreamOutStart = output.Position();
}

void TOle2File::CheckWritingForData() {
  if (!FWriting) XlsMessages::ThrowException(XlsErr::ErrInvalidOleStream, {u""});
}

// Counts the bytes into the stream's size at once, even while they wait in the buffer, so Position
// is right for the next enciphered piece. Data passed here is written as it is.
void TOle2File::WriteBytes(const uint8_t* data, int32_t count) {
  if (count <= 0) return;
  const auto n = static_cast<size_t>(count);
  FSelected->CurrentSize(FSelected->CurrentSize() + count);
  // A block of whole records is large already: it goes to the output without another copy.
  if (n >= DirectWriteSize) {
    // The buffered bytes come earlier in the stream and must be written before the block.
    FlushWrites();
    if (FOut->Write(data, count) != count) XlsMessages::ThrowException(XlsErr::ErrInvalidOleStream, {u""});
    return;
  }
  // A piece that doesn't fit empties the buffer first. Pieces reaching this line are smaller than
  // DirectWriteSize, which therefore must not be larger than the buffer, or the copy would run
  // past its end.
  if (FWriteUsed + n > FWriteBuffer.size()) FlushWrites();
  std::memcpy(FWriteBuffer.data() + FWriteUsed, data, n);
  FWriteUsed += n;
}

void TOle2File::FlushWrites() {
  if (FWriteUsed == 0) return;
  const auto count = static_cast<int32_t>(FWriteUsed);
  // Reset before the write, so that bytes whose write failed are not written again when the
  // destructor finishes the stream.
  FWriteUsed = 0;
  if (FOut->Write(FWriteBuffer.data(), count) != count) XlsMessages::ThrowException(XlsErr::ErrInvalidOleStream, {u""});
}

// Writes a record's id and size, low byte first: id 0x0809 with size 16 becomes 09 08 10 00. The
// header is not enciphered, but its size is kept because the engine needs it for the data that
// follows. Each record must therefore start with this call before its data is written.
void TOle2File::WriteHeader(uint16_t id, uint16_t size) {
  if (!FSelected) return;
  CheckWritingForData();
  const uint8_t bytes[4] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(size),
                            static_cast<uint8_t>(size >> 8)};
  FEncryption->ActualRecordLen = size;
  WriteBytes(bytes, 4);
}

void TOle2File::WriteRow(int32_t row) {
  Biff8Utils::CheckRow(row);
  Write16(static_cast<uint16_t>(row));
}

void TOle2File::WriteCol(int32_t col) {
  Biff8Utils::CheckCol(col);
  Write16(static_cast<uint16_t>(col));
}

void TOle2File::WriteColByte(int32_t col) {
  Biff8Utils::CheckCol(col);
  const uint8_t b = static_cast<uint8_t>(col);
  Write(std::span<const uint8_t>(&b, 1), 1);
}

void TOle2File::Write16(uint16_t value) {
  if (!FSelected) return;
  CheckWritingForData();
  // Position has to be read before WriteBytes counts the two bytes, since the engine enciphers for
  // the place where the value will start.
  if (FEncryption->Engine) value = FEncryption->Engine->Encode(value, FEncryption->ActualRecordLen, Position());
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  WriteBytes(bytes, 2);
}

void TOle2File::Write32(uint32_t value) {
  if (!FSelected) return;
  CheckWritingForData();
  if (FEncryption->Engine) value = FEncryption->Engine->Encode(value, FEncryption->ActualRecordLen, Position());
  uint8_t bytes[4];
  PutU32(bytes, value);
  WriteBytes(bytes, 4);
}

void TOle2File::Write32(int32_t value) { Write32(static_cast<uint32_t>(value)); }

void TOle2File::WriteMem(const void* source, int32_t count) {
  if (!FSelected || count <= 0) return;
  CheckWritingForData();
  if (FEncryption->Engine) {
    // Enciphered a piece at a time at its own stream position, as the key stream depends on it
    // alone; a longer block (the path of a file link) is no fault.
    const auto* bytes = static_cast<const uint8_t*>(source);
    uint8_t work[64];
    for (int32_t done = 0; done < count;) {
      // A block of 150 bytes goes out as 64, 64 and 22. WriteBytes moves Position on after each
      // piece, and the work buffer keeps the caller's bytes unchanged.
      const int32_t piece = std::min<int32_t>(count - done, static_cast<int32_t>(sizeof work));
      std::memcpy(work, bytes + done, static_cast<size_t>(piece));
      FEncryption->Engine->EncodeInPlace(work, piece, Position(), FEncryption->ActualRecordLen);
      WriteBytes(work, piece);
      done += piece;
    }
    return;
  }
  WriteBytes(static_cast<const uint8_t*>(source), count);
}

void TOle2File::Write(std::span<const uint8_t> bytes, int32_t count) { Write(bytes, 0, count); }

void TOle2File::Write(std::span<const uint8_t> bytes, int32_t offset, int32_t count) {
  if (!FSelected) return;
  CheckWritingForData();
  // The negative cases are tested first, because the cast to size_t would turn them into huge
  // numbers.
  if (offset < 0 || count < 0 || static_cast<size_t>(offset) + count > bytes.size())
    XlsMessages::ThrowException(XlsErr::ErrInternal);
  if (FEncryption->Engine) {
    const std::vector<uint8_t> coded =
        FEncryption->Engine->Encode(bytes, offset, Position(), count, FEncryption->ActualRecordLen);
    // The engine returns an array of the input's length with only the span filled.
    WriteBytes(coded.data() + offset, count);
    return;
  }
  WriteBytes(bytes.data() + offset, count);
}

void TOle2File::WriteRaw(std::span<const uint8_t> bytes, int32_t count) { WriteRaw(bytes, 0, count); }

// Writes the bytes as given even when an engine is set. They still count towards the stream
// position, so data enciphered afterwards is coded for its true place.
void TOle2File::WriteRaw(std::span<const uint8_t> bytes, int32_t offset, int32_t count) {
  if (!FSelected) return;
  CheckWritingForData();
  if (offset < 0 || count < 0 || static_cast<size_t>(offset) + count > bytes.size())
    XlsMessages::ThrowException(XlsErr::ErrInternal);
  WriteBytes(bytes.data() + offset, count);
}

void TOle2File::WriteRecords(std::span<const uint8_t> records) {
  if (!FSelected || records.empty()) return;
  CheckWritingForData();
  // Enciphering needs each record's size and start: record by record.
  if (FEncryption->Engine) {
    IDataStream::WriteRecords(records);
    return;
  }
  WriteBytes(records.data(), static_cast<int32_t>(records.size()));
}

// Replaces bytes already written to the open stream, as they are and without enciphering. The span
// must lie within what has been written; the size does not change.
void TOle2File::OverwriteRaw(int64_t position, std::span<const uint8_t> bytes) {
  CheckWritingForData();
  const auto count = static_cast<int64_t>(bytes.size());
  const int64_t written = FSelected->CurrentSize();
  if (position < 0 || position + count > written) XlsMessages::ThrowException(XlsErr::ErrInternal);
  // Bytes still in the buffer are replaced there, the others in the output.
  const int64_t buffered = written - static_cast<int64_t>(FWriteUsed);
  const int64_t done = std::clamp<int64_t>(buffered - position, 0, count);
  if (done > 0) {
    const int64_t end = FOut->Position();
    FOut->SetPosition(FStreamOutStart + position);
    if (FOut->Write(bytes.data(), static_cast<int32_t>(done)) != done)
      XlsMessages::ThrowException(XlsErr::ErrInvalidOleStream, {u""});
    // Later writes append at the current output position, so it has to return to the end.
    FOut->SetPosition(end);
  }
  if (done < count)
    std::memcpy(FWriteBuffer.data() + (position + done - buffered), bytes.data() + done, static_cast<size_t>(count - done));
}

int64_t TOle2File::Position() {
  if (FWriting) return FSelected ? FSelected->CurrentSize() : 0;
  return FPosition;
}

// Appends the DIFAT and FAT sectors after the used ones and then fills in the header at the front.
// entries must have one item for each sector written so far. The sectors lie in the order data,
// DIFAT, FAT, and all numbers below follow from that.
void TOle2File::WriteAllocationTables(TStream& out, int64_t outStart, std::vector<int64_t> entries) {
  const int32_t sectorSize = FHeader->FSectorSize();
  const int32_t shift = FHeader->FuSectorShift();
  const int64_t perSector = sectorSize / 4;
  const auto used = static_cast<int64_t>(entries.size());
  const int64_t difStart = used;
  int64_t fat = 0, dif = 0, previousDif = -1;
  // The FAT must also describe its own sectors and the DIFAT's, so the counts depend on each other
  // and are repeated until they settle. With 512-byte sectors and 20000 used ones, 157 FAT sectors
  // would do for the data, but counting themselves they need 158. That is more than the header's
  // 109 slots, so one DIFAT sector is added, and 158 is still enough.
  while (dif != previousDif) {
    previousDif = dif;
    const int64_t total = used + dif;
    fat = ((total - 1) >> (shift - 2)) + 1;
    for (;;) {
      const int64_t next = ((total + fat - 1) >> (shift - 2)) + 1;
      if (next == fat) break;
      fat = next;
    }
    // A 512-byte DIFAT sector lists 127 FAT sectors besides its link. So 110 to 236 FAT sectors
    // need one DIFAT sector, and 237 give 127 / 127 + 1 = 2.
    dif = fat <= TOle2Header::HeaderDifatEntries ? 0 : (fat - 110) / (perSector - 1) + 1;
  }
  FHeader->csectFat(fat);
  FHeader->csectDif(dif);
  FHeader->sectDifStart(dif > 0 ? difStart : ENDOFCHAIN);
  auto writeOut = [&](const uint8_t* data, int64_t n) {
    if (n > 0 && out.Write(data, static_cast<int32_t>(n)) != n) XlsMessages::ThrowException(XlsErr::ErrInvalidOleStream, {u""});
  };

  out.SetPosition(outStart);
  // Saved only now, as the counts and the DIFAT start were set just above and the directory and
  // MiniFAT starts by the caller.
  FHeader->Save(out);
  std::vector<uint8_t> headerDifat(static_cast<size_t>(sectorSize - TOle2Header::HeaderBytes), 0);
  for (int64_t i = 0; i < TOle2Header::HeaderDifatEntries; ++i)
    PutU32(headerDifat.data() + 4 * i, i < fat ? difStart + dif + i : FREESECT);
  writeOut(headerDifat.data(), static_cast<int64_t>(headerDifat.size()));

  out.SetPosition(FHeader->SectToStPos(difStart, outStart));
  std::vector<uint8_t> bytes(static_cast<size_t>(sectorSize));
  for (int64_t d = 0; d < dif; ++d) {
    for (int64_t k = 0; k < perSector - 1; ++k) {
      // The first 109 FAT sectors are listed in the header, so slot k = 0 of the second 512-byte
      // DIFAT sector stands for FAT sector 109 + 127 = 236.
      const int64_t index = TOle2Header::HeaderDifatEntries + (perSector - 1) * d + k;
      PutU32(bytes.data() + 4 * k, index < fat ? difStart + dif + index : FREESECT);
    }
    PutU32(bytes.data() + sectorSize - 4, d + 1 < dif ? difStart + d + 1 : ENDOFCHAIN);
    writeOut(bytes.data(), sectorSize);
  }
  // The marks have to follow the order of the sectors in the file, DIFAT before FAT. The padding
  // then fills the last table sector, without which the loop below would not write it.
  for (int64_t i = 0; i < dif; ++i) entries.push_back(DIFSECT);
  for (int64_t i = 0; i < fat; ++i) entries.push_back(FATSECT);
  while (static_cast<int64_t>(entries.size()) % perSector != 0) entries.push_back(FREESECT);
  for (size_t i = 0; i < entries.size(); ++i) {
    PutU32(bytes.data() + 4 * (i % perSector), entries[i]);
    if ((i + 1) % perSector == 0) writeOut(bytes.data(), sectorSize);
  }
  out.SetPosition(out.Size());
}

// Completes the output, and does nothing when no stream is being written. The flag is cleared
// first, so a failure here isn't followed by a second attempt from the destructor.
void TOle2File::FinishStream() {
  if (!FWriting) return;
  FWriting = false;
  FlushWrites();
  FWriteBuffer = std::vector<uint8_t>();
  const int32_t sectorSize = FHeader->FSectorSize();
  const int32_t shift = FHeader->FuSectorShift();
  int64_t size = FSelected->CurrentSize();
  const std::vector<uint8_t> zeros(static_cast<size_t>(std::max<int64_t>(FHeader->FulMiniSectorCutoff(), sectorSize)), 0);
  auto writeOut = [&](const uint8_t* data, int64_t n) {
    if (n > 0 && FOut->Write(data, static_cast<int32_t>(n)) != n) XlsMessages::ThrowException(XlsErr::ErrInvalidOleStream, {u""});
  };
  // A stream below the cutoff is filled with zeros up to it, in whole empty records (four zero
  // bytes each): readers that walk the records to the stream's end (decrypting ones do) would
  // otherwise meet a header cut short.
  if (size < FHeader->FulMiniSectorCutoff()) {
    // Filling up to the cutoff keeps the stream out of the mini stream, whose layout is already
    // written. The amount is rounded up to whole groups of four: a size of 4001 with a cutoff of
    // 4096 gets 96 bytes and ends at 4097.
    const int64_t filling = (FHeader->FulMiniSectorCutoff() - size + 3) / 4 * 4;
    writeOut(zeros.data(), filling);
    size += filling;
    FSelected->CurrentSize(size);
  }
  // Completes the last sector. Unlike the filling above, these zeros are not counted in the
  // stream's size.
  if (size % sectorSize != 0) writeOut(zeros.data(), sectorSize - size % sectorSize);
  const int64_t last = (size - 1) >> shift;
  const int64_t newCount = FFat->Count();

  // Goes back to the entry that was written with size 0 and replaces it. Save stores the running
  // size, so it must include the filling by now.
  FOut->SetPosition(FTargetEntryPos);
  FSelected->SectStart(newCount);
  FSelected->Save(*FOut);

  std::vector<int64_t> entries;
  // Room as well for the DIFAT and FAT sectors and the padding WriteAllocationTables adds, so
  // that the table is not copied while it grows (a large file has a large table).
  const int64_t used = newCount + last + 1;
  const int64_t perSector = sectorSize / 4;
  entries.reserve(static_cast<size_t>(used + used / (perSector / 2) + 2 * perSector + 16));
  // The table kept so far covers the copied sectors, and the target's sectors follow it in one
  // unbroken chain. A size of 4096 with 512-byte sectors gives last = 7, which makes 8 entries.
  for (int64_t i = 0; i < newCount; ++i) entries.push_back(SectorFromStored((*FFat)[i]));
  for (int64_t i = 0; i <= last; ++i) entries.push_back(i < last ? newCount + i + 1 : ENDOFCHAIN);
  WriteAllocationTables(*FOut, FOutStart, std::move(entries));
}

// Writes the contents of one storage as a compound file of its own, in which the storage's
// children hang below the root. The output is laid out from its position 0. A path that isn't
// found writes nothing, and the current selection is dropped either way.
void TOle2File::GetStorages(std::u16string_view path, TStream& output) {
  CheckReading(u"");
  FSelected.reset();
  const int32_t storage = FindPathIndex(path);
  if (storage < 0) return;
  if (TOle2Directory::GetType(FDirBytes, storage * TOle2Directory::EntrySize) != STGTY::Storage)
    Assertion(u"This method must be called only for a directory");
  const int32_t count = EntryCount();
  const int32_t sectorSize = FHeader->FSectorSize();
  const int32_t miniSize = FHeader->MiniSectorSize();
  const int32_t miniPerSector = sectorSize / miniSize;
  const int64_t cutoff = FHeader->FulMiniSectorCutoff();
  // The header object is reused to describe the output, so its bytes are saved here and put back
  // at the end for further reading.
  const std::array<uint8_t, TOle2Header::HeaderBytes> savedHeader = FHeader->Bytes();
  auto link = [&](int32_t e, int32_t which) {
    const int32_t off = e * TOle2Directory::EntrySize;
    const int32_t sid = which == 0 ? TOle2Directory::GetLeftSid(FDirBytes, off)
                        : which == 1 ? TOle2Directory::GetRightSid(FDirBytes, off)
                                     : TOle2Directory::GetChildSid(FDirBytes, off);
    if (sid != -1 && (sid < 0 || sid >= count)) ThrowLinkPastEnd(sid, count);
    return sid;
  };

  // The entries below the storage, numbered in post-order (child, left, right, entry) from 1.
  std::vector<int32_t> newIndex(static_cast<size_t>(count), -1);
  std::vector<int32_t> order;
  std::vector<bool> visited(static_cast<size_t>(count), false);
  // Marks the root and the storage itself, so a link from below that leads back to either is
  // refused as a loop.
  visited[0] = visited[storage] = true;
  std::function<void(int32_t, int32_t)> post = [&](int32_t e, int32_t depth) {
    if (e == -1) return;
    if (depth > MaxTreeDepth) ThrowTreeTooDeep();
    if (visited[e]) ThrowEntryTwice(e);
    visited[e] = true;
    post(link(e, 2), depth + 1);
    post(link(e, 0), depth + 1);
    post(link(e, 1), depth + 1);
    order.push_back(e);
    newIndex[e] = static_cast<int32_t>(order.size());
  };
  post(link(storage, 2), 0);
  // Streams of a sound file share no sector, so together they are no larger than the file; the
  // chains of a corrupt one may overlap and would make the copy many times its size.
  int64_t total = 0;
  for (const int32_t e : order)
    if (TOle2Directory::GetType(FDirBytes, e * TOle2Directory::EntrySize) == STGTY::Stream)
      total += TOle2Directory::GetSize(FDirBytes, e * TOle2Directory::EntrySize);
  if (total > FSource->Size())
    ThrowBadCompoundFile(u"its streams come to " + NumberText(total) + u" bytes, more than the file's " +
                             NumberText(FSource->Size()),
                         EntryPart(u"storage", TOle2Directory::GetName(FDirBytes, storage * TOle2Directory::EntrySize)));

  std::vector<int64_t> fat;
  std::vector<int64_t> miniFat;
  std::vector<uint8_t> miniStream;
  std::vector<std::array<uint8_t, TOle2Directory::EntrySize>> entries(order.size());
  std::vector<uint8_t> sector(static_cast<size_t>(sectorSize));
  output.SetPosition(sectorSize);
  for (size_t k = 0; k < order.size(); ++k) {
    const int32_t e = order[k];
    std::copy_n(EntryBytes(e).begin(), TOle2Directory::EntrySize, entries[k].begin());
    std::span<uint8_t> entry(entries[k]);
    TOle2Directory::SetColor(entry, 0, 1);
    for (int which = 0; which < 3; ++which) {
      const int32_t sid = link(e, which);
      // Each entry linked from here was numbered by the walk above, so newIndex holds a real
      // number for it. The shape of the tree stays the same; only the numbers change.
      const int32_t mapped = sid == -1 ? -1 : newIndex[sid];
      if (which == 0) TOle2Directory::SetLeftSid(entry, 0, mapped);
      else if (which == 1) TOle2Directory::SetRightSid(entry, 0, mapped);
      else TOle2Directory::SetChildSid(entry, 0, mapped);
    }
    if (TOle2Directory::GetType(entry, 0) != STGTY::Stream) continue;
    const int64_t size = TOle2Directory::GetSize(entry, 0);
    const int64_t start = TOle2Directory::GetSectStart(entry, 0);
    if (size == 0) {
      TOle2Directory::SetSectStart(entry, 0, ENDOFCHAIN);
      continue;
    }
    const std::u16string part = EntryPart(u"stream", TOle2Directory::GetName(entry, 0));
    if (size >= cutoff) {
      CheckChain(start, size, false, part);
      // Sectors are written in order from 0, so the table's length is the number of this stream's
      // first sector.
      TOle2Directory::SetSectStart(entry, 0, static_cast<int64_t>(fat.size()));
      const int64_t sectors = (size + sectorSize - 1) / sectorSize;
      int64_t current = start;
      for (int64_t i = 0; i < sectors; ++i) {
        ReadSourceSector(*FSource, *FHeader, current, sector.data());
        const int64_t copied = i * sectorSize;
        if (size - copied < sectorSize) std::fill(sector.begin() + (size - copied), sector.end(), uint8_t{0});
        if (output.Write(sector.data(), sectorSize) != sectorSize) XlsMessages::ThrowException(XlsErr::ErrInvalidOleStream, {u""});
        fat.push_back(i + 1 < sectors ? static_cast<int64_t>(fat.size()) + 1 : ENDOFCHAIN);
        if (i + 1 < sectors) current = FFat->GetNextSector(current);
      }
    } else {
      CheckChain(FRoot->SectStart(), FRoot->CurrentSize(), false, MiniStreamPart);
      CheckChain(start, size, true, part);
      // Unlike PrepareForWrite, this packs the small streams one after another in a new mini
      // stream, so each gets a new start and a new chain.
      TOle2Directory::SetSectStart(entry, 0, static_cast<int64_t>(miniFat.size()));
      const int64_t minis = (size + miniSize - 1) / miniSize;
      int64_t mini = start;
      for (int64_t i = 0; i < minis; ++i) {
        // With 8 mini sectors to a sector, mini sector 13 lies in the second sector of the root's
        // chain (13 / 8 = 1), at place 13 % 8 = 5, which is byte 320.
        ReadSourceSector(*FSource, *FHeader, FFat->FindSector(FRoot->SectStart(), mini / miniPerSector), sector.data());
        const size_t at = miniStream.size();
        const auto from = sector.begin() + (mini % miniPerSector) * miniSize;
        miniStream.insert(miniStream.end(), from, from + miniSize);
        // The last mini sector may be used only in part: the third one of a 150-byte stream has
        // 150 - 128 = 22 bytes, and the remaining 42 are zeroed.
        const int64_t used = std::min<int64_t>(miniSize, size - i * miniSize);
        std::fill(miniStream.begin() + at + used, miniStream.end(), uint8_t{0});
        miniFat.push_back(i + 1 < minis ? static_cast<int64_t>(miniFat.size()) + 1 : ENDOFCHAIN);
        if (i + 1 < minis) mini = FMiniFat->GetNextSector(mini);
      }
    }
  }

  std::array<uint8_t, TOle2Directory::EntrySize> root{};
  // The source's root entry serves as the base, so its name and other fields carry over; links,
  // colour, start and size are set anew.
  std::copy_n(EntryBytes(0).begin(), TOle2Directory::EntrySize, root.begin());
  TOle2Directory::SetColor(root, 0, 1);
  TOle2Directory::SetLeftSid(root, 0, -1);
  TOle2Directory::SetRightSid(root, 0, -1);
  const int32_t topChild = link(storage, 2);
  TOle2Directory::SetChildSid(root, 0, topChild == -1 ? -1 : newIndex[topChild]);
  // Adds a chain for consecutive sectors and returns its first number, or the end mark when there
  // are none. Numbers come from the table's length, so the calls must be made in the order in
  // which the parts are written: mini stream, MiniFAT, directory.
  auto appendChain = [&](int64_t sectors) {
    const auto first = static_cast<int64_t>(fat.size());
    for (int64_t i = 0; i < sectors; ++i) fat.push_back(i + 1 < sectors ? first + i + 1 : ENDOFCHAIN);
    return sectors > 0 ? first : ENDOFCHAIN;
  };
  if (miniStream.empty()) {
    TOle2Directory::SetSectStart(root, 0, ENDOFCHAIN);
    TOle2Directory::SetSize(root, 0, 0);
  } else {
    // The size is taken before padding, so the root records only the mini sectors in use: three of
    // 64 bytes give 192, though a full 512-byte sector is written.
    const auto size = static_cast<int64_t>(miniStream.size());
    miniStream.resize(static_cast<size_t>((size + sectorSize - 1) / sectorSize * sectorSize), 0);
    if (output.Write(miniStream.data(), static_cast<int32_t>(miniStream.size())) != static_cast<int32_t>(miniStream.size()))
      XlsMessages::ThrowException(XlsErr::ErrInvalidOleStream, {u""});
    TOle2Directory::SetSectStart(root, 0, appendChain(static_cast<int64_t>(miniStream.size()) / sectorSize));
    TOle2Directory::SetSize(root, 0, size);
  }

  // The MiniFAT, filled up with free entries.
  const int64_t perFat = sectorSize / 4;
  const int64_t miniFatSectors = miniFat.empty() ? 0 : (static_cast<int64_t>(miniFat.size()) + perFat - 1) / perFat;
  while (static_cast<int64_t>(miniFat.size()) < miniFatSectors * perFat) miniFat.push_back(FREESECT);
  // The same sector buffer is filled again and again and written at each sector's last entry. The
  // free entries added above make sure the last sector is complete as well.
  for (size_t i = 0; i < miniFat.size(); ++i) {
    PutU32(sector.data() + 4 * (i % perFat), miniFat[i]);
    if ((i + 1) % perFat == 0 && output.Write(sector.data(), sectorSize) != sectorSize)
      XlsMessages::ThrowException(XlsErr::ErrInvalidOleStream, {u""});
  }
  FHeader->sectMiniFatStart(appendChain(miniFatSectors));
  FHeader->csectMiniFat(miniFatSectors);

  // The directory: the root copy, then the entries in post-order, then unused entries.
  const int32_t perDir = sectorSize / TOle2Directory::EntrySize;
  // Room for the entries and the root, rounded up: 5 entries and the root at 4 to a sector take (5
  // + 1 + 3) / 4 = 2 sectors.
  const int64_t dirSectors = (static_cast<int64_t>(entries.size()) + 1 + perDir - 1) / perDir;
  std::vector<uint8_t> dir(static_cast<size_t>(dirSectors * sectorSize), 0);
  std::copy(root.begin(), root.end(), dir.begin());
  for (size_t k = 0; k < entries.size(); ++k) std::copy(entries[k].begin(), entries[k].end(), dir.begin() + (k + 1) * 128);
  // Unused entries can't stay all zero, because a link of 0 would name the root; Clear sets their
  // links to -1.
  for (size_t k = entries.size() + 1; k < dir.size() / 128; ++k) TOle2Directory::Clear(dir, static_cast<int32_t>(k * 128));
  if (output.Write(dir.data(), static_cast<int32_t>(dir.size())) != static_cast<int32_t>(dir.size()))
    XlsMessages::ThrowException(XlsErr::ErrInvalidOleStream, {u""});
  FHeader->sectDirStart(appendChain(dirSectors));
  FHeader->csectDir(FHeader->FuSectorShift() == 12 ? dirSectors : 0);

  // Must come after the header's starts and counts are set, as it saves the header to the output,
  // and before the saved bytes are put back.
  WriteAllocationTables(output, 0, std::move(fat));
  FHeader->Bytes() = savedHeader;
}

// Reads from the current position and then goes to 0, so it is meant to be called right after a
// stream is selected. A stream shorter than 8 bytes gives false without being read. The bytes 09
// 08 10 00 00 06 05 00 give true; the record size in bytes 2 and 3 is not tested.
bool TOle2File::StartsWithBiff8Globals() {
  // The first record is a BOF (0x0809) of version 0x0600 for the workbook globals (type 5).
  if (Length() < 8) return false;
  uint8_t head[8];
  Read(head, 8);
  SetPosition(0);
  const auto word = [&](int i) { return static_cast<uint16_t>(head[i] | (head[i + 1] << 8)); };
  return word(0) == 0x0809 && word(4) == 0x0600 && word(6) == 0x0005;
}

} // namespace sarvex
