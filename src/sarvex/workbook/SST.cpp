#include "sarvex/workbook/SST.h"

#include <algorithm>
#include <compare>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "runtime/AsciiText.h"
#include "sarvex/core/Hashing.h"
#include "sarvex/core/RichString.h"
#include "sarvex/records/Biff8Text.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/records/XlsxCellOutput.h"
#include "sarvex/core/XlsMessages.h"

namespace sarvex {

// ---- entry

namespace {

// The block of a string: with runs or a phonetic block, a header of their two byte counts, the
// runs and the phonetic block, then (at an even offset) the characters.
constexpr size_t ExtraHeaderSize = 8;

size_t CharsOffset(size_t runs, size_t far) { return (ExtraHeaderSize + runs + far + 1) & ~size_t(1); }

// MurmurHash3 of the characters as UTF-16LE, the same as SarvexHash of the UTF-16 text whichever
// way the characters are stored.
template <class TUnit>
int32_t HashUnits(std::span<const TUnit> s) {
  uint32_t h = 0;
  const size_t pairs = s.size() / 2;
  for (size_t i = 0; i < pairs; ++i) h = detail::MixHead(h, uint32_t(s[2 * i]) | (uint32_t(s[2 * i + 1]) << 16));
  if (s.size() & 1) h ^= detail::MixBlock(uint32_t(s.back()));
  return static_cast<int32_t>(detail::Finalise(h, static_cast<uint32_t>(s.size() * 2)));
}

} // namespace

TSSTEntry::TSSTEntry(const TExcelString& value) {
  const auto bytes = [](const std::vector<uint8_t>& block, int32_t size) {
    return std::span<const uint8_t>(block.data(), std::min<size_t>(block.size(), size > 0 ? size_t(size) : 0));
  };
  SetOwned(value.Text, value.OptionFlags, bytes(value.RichText, value.RichTextSize), bytes(value.FarInfo, value.FarInfoSize));
}

TSSTEntry::TSSTEntry(const TSSTEntry& other) : TCellRecord(other), RefCount(other.RefCount), PosInTable(other.PosInTable) {
  SetOwned(other.Text(), other.FOptionFlags, other.RichText(), other.FarInfo());
}

TSSTEntry::~TSSTEntry() { Clear(); }

size_t TSSTEntry::BlockSize(size_t length, bool narrow, size_t runs, size_t far) {
  const size_t chars = length * (narrow ? 1 : 2);
  return runs == 0 && far == 0 ? chars : CharsOffset(runs, far) + chars;
}

void TSSTEntry::WriteBlock(uint8_t* block, std::u16string_view text, bool narrow, std::span<const uint8_t> runs,
                           std::span<const uint8_t> far) {
  uint8_t* chars = block;
  if (!runs.empty() || !far.empty()) {
    const auto runsSize = static_cast<uint32_t>(runs.size()), farSize = static_cast<uint32_t>(far.size());
    std::memcpy(block, &runsSize, 4);
    std::memcpy(block + 4, &farSize, 4);
    std::copy(runs.begin(), runs.end(), block + ExtraHeaderSize);
    std::copy(far.begin(), far.end(), block + ExtraHeaderSize + runs.size());
    chars = block + CharsOffset(runs.size(), far.size());
  }
  if (narrow)
    for (const char16_t c : text) *chars++ = static_cast<uint8_t>(c);
  else
    std::copy(text.begin(), text.end(), reinterpret_cast<char16_t*>(chars));
}

bool TSSTEntry::FitsNarrow(std::u16string_view text) {
  // Without a branch per character: the bits of all characters together, four at a time.
  uint64_t bits = 0;
  size_t i = 0;
  for (; i + 4 <= text.size(); i += 4) {
    uint64_t four;
    std::memcpy(&four, text.data() + i, 8);
    bits |= four;
  }
  for (; i < text.size(); ++i) bits |= text[i];
  return (bits & 0xFF00FF00FF00FF00ull) == 0;
}

void TSSTEntry::SetOwned(std::u16string_view text, uint8_t optionFlags, std::span<const uint8_t> richText,
                         std::span<const uint8_t> farInfo) {
  const bool narrow = FitsNarrow(text);
  const size_t size = BlockSize(text.size(), narrow, richText.size(), farInfo.size());
  uint8_t* block = size == 0 ? nullptr : new uint8_t[size];
  if (block) WriteBlock(block, text, narrow, richText, farInfo);
  const bool extra = !richText.empty() || !farInfo.empty();
  SetBlock(block, static_cast<uint32_t>(text.size()), optionFlags,
           static_cast<uint8_t>((narrow ? NarrowChars : 0) | (extra ? HasExtra : 0) | (block ? OwnsBlock : 0)));
}

void TSSTEntry::SetBlock(const uint8_t* block, uint32_t length, uint8_t optionFlags, uint8_t storage) {
  if (FStorage & OwnsBlock) delete[] FBlock;
  FBlock = block;
  FLength = length;
  FOptionFlags = optionFlags;
  FStorage = storage;
}

void TSSTEntry::Clear() {
  SetBlock(nullptr, 0, 0, NarrowChars);
  RefCount = 0;
  PosInTable = 0;
}

size_t TSSTEntry::OwnBlockSize() const {
  return BlockSize(FLength, (FStorage & NarrowChars) != 0, RichText().size(), FarInfo().size());
}

const uint8_t* TSSTEntry::CharBytes() const {
  if (!(FStorage & HasExtra)) return FBlock;
  uint32_t runs = 0, far = 0;
  std::memcpy(&runs, FBlock, 4);
  std::memcpy(&far, FBlock + 4, 4);
  return FBlock + CharsOffset(runs, far);
}

std::span<const uint8_t> TSSTEntry::RichText() const {
  if (!(FStorage & HasExtra)) return {};
  uint32_t runs = 0;
  std::memcpy(&runs, FBlock, 4);
  return {FBlock + ExtraHeaderSize, runs};
}

std::span<const uint8_t> TSSTEntry::FarInfo() const {
  if (!(FStorage & HasExtra)) return {};
  uint32_t runs = 0, far = 0;
  std::memcpy(&runs, FBlock, 4);
  std::memcpy(&far, FBlock + 4, 4);
  return {FBlock + ExtraHeaderSize + runs, far};
}

std::u16string TSSTEntry::Text() const {
  std::u16string text(FLength, u'\0');
  if (FLength == 0) return text;
  if (FStorage & NarrowChars)
    morvaine::runtime::WidenAscii(reinterpret_cast<const char*>(CharBytes()), FLength, text.data());
  else
    std::memcpy(text.data(), CharBytes(), FLength * sizeof(char16_t));
  return text;
}

void TSSTEntry::GetText(std::u16string& out) const {
  // Latin-1 bytes widen by zero extension, as WidenAscii does with any byte.
  out.resize(FLength);
  if (FLength == 0) return;
  if (FStorage & NarrowChars)
    morvaine::runtime::WidenAscii(reinterpret_cast<const char*>(CharBytes()), FLength, out.data());
  else
    std::memcpy(out.data(), CharBytes(), FLength * sizeof(char16_t));
}

template <class TUnit>
bool TSSTEntry::SameAs(std::span<const TUnit> text, uint8_t optionFlags, std::span<const uint8_t> richText,
                       std::span<const uint8_t> farInfo) const {
  if (FOptionFlags != optionFlags || FLength != text.size()) return false;
  if (!VisitChars([&](auto chars) { return std::equal(chars.begin(), chars.end(), text.begin()); })) return false;
  const std::span<const uint8_t> runs = RichText(), far = FarInfo();
  return std::equal(runs.begin(), runs.end(), richText.begin(), richText.end()) &&
         std::equal(far.begin(), far.end(), farInfo.begin(), farInfo.end());
}

TExcelString TSSTEntry::ToExcelString() const {
  TExcelString s;
  s.LengthSize = 2;
  s.OptionFlags = FOptionFlags;
  s.Text = Text();
  const std::span<const uint8_t> runs = RichText(), far = FarInfo();
  s.RichText.assign(runs.begin(), runs.end());
  s.RichTextSize = static_cast<int32_t>(runs.size());
  s.FarInfo.assign(far.begin(), far.end());
  s.FarInfoSize = static_cast<int32_t>(far.size());
  s.Hash = GetHashCode();
  return s;
}

std::unique_ptr<TBaseRecord> TSSTEntry::DoCopyTo(TSheetInfo*) const {
  ++RefCount;
  return std::unique_ptr<TBaseRecord>(const_cast<TSSTEntry*>(this));
}

void TSSTEntry::SaveToStream(IDataStream& dataStream, TSaveData&, int32_t) const { dataStream.Write32(PosInTable); }

void TSSTEntry::SaveToXlsx(IXlsxCellOutput& output, int32_t, bool, const ICellList*) const {
  output.WriteAtt(u"t", u"s");
  output.WriteElement(u"v", static_cast<double>(PosInTable));
}

int32_t TSSTEntry::CompareTo(const TBaseRecord* other) const {
  const auto* o = dynamic_cast<const TSSTEntry*>(other);
  if (!o) return -1;
  if (FOptionFlags != o->FOptionFlags) return FOptionFlags < o->FOptionFlags ? -1 : 1;
  // Characters compare as unsigned 16-bit code units, whichever way each side stores them.
  const std::strong_ordering byChars = VisitChars([&](auto chars) {
    return o->VisitChars([&](auto otherChars) {
      return std::lexicographical_compare_three_way(chars.begin(), chars.end(), otherChars.begin(), otherChars.end(),
                                                    [](auto a, auto b) { return uint32_t(a) <=> uint32_t(b); });
    });
  });
  if (byChars != 0) return byChars < 0 ? -1 : 1;
  const std::span<const uint8_t> runs = RichText(), otherRuns = o->RichText();
  const int32_t byRuns = BitOps::CompareMemOrdinal(runs.data(), static_cast<int32_t>(runs.size()), otherRuns.data(),
                                                   static_cast<int32_t>(otherRuns.size()));
  if (byRuns != 0) return byRuns;
  const std::span<const uint8_t> far = FarInfo(), otherFar = o->FarInfo();
  return BitOps::CompareMemOrdinal(far.data(), static_cast<int32_t>(far.size()), otherFar.data(),
                                   static_cast<int32_t>(otherFar.size()));
}

TCellValue TSSTEntry::GetValue(TExcelFile* workbook) const {
  if (workbook && Get_HasRichText() && !RichText().empty())
    return TCellValue(TRichString::Create(Text(), RichText(), *workbook));
  return TCellValue(Text());
}

double TSSTEntry::GetNumericValue(int32_t& kind, int32_t& err) const {
  kind = 3;
  err = 255;
  return FLength == 0 ? 0 : 1;
}

int32_t TSSTEntry::GetHashCode() const {
  return VisitChars([](auto chars) { return HashUnits(chars); });
}

bool TSSTEntry::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TSSTEntry*>(other);
  return o && o->VisitChars([&](auto chars) { return SameAs(chars, o->FOptionFlags, o->RichText(), o->FarInfo()); });
}

// ---- table

TSST::TSST() = default;

// An entry made in the blocks holds nothing of its own: its string lies in the text blocks (only
// entries made outside a table own theirs) and a dropped one is emptied. So the blocks go with the
// table without each entry being ended first, which would read every entry of the table once more
// only to find nothing to free.
TSST::~TSST() = default;

TSSTEntryAreas::TSSTEntryAreas(const TSST& sst) {
  FAreas.reserve(sst.FBlocks.size());
  for (const TSST::TEntryBlock& block : sst.FBlocks) {
    const auto first = reinterpret_cast<uintptr_t>(block.Data);
    FAreas.push_back({first, first + block.Size * sizeof(TSSTEntry)});
  }
  std::sort(FAreas.begin(), FAreas.end(), [](const TArea& a, const TArea& b) { return a.First < b.First; });
}

bool TSSTEntryAreas::Find(uintptr_t at) const {
  // The last area starting at or before the address.
  const auto next =
      std::upper_bound(FAreas.begin(), FAreas.end(), at, [](uintptr_t a, const TArea& area) { return a < area.First; });
  if (next == FAreas.begin() || at >= std::prev(next)->End) return false;
  FLast = static_cast<size_t>(std::prev(next) - FAreas.begin());
  return true;
}

template <class TEqual> TSST::TSlot& TSST::FindSlot(uint32_t hash, TEqual equal) {
  const size_t mask = FSlots.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    TSlot& slot = FSlots[i];
    if (slot.Order == 0 || (slot.Hash == hash && equal(*EntryAt(slot.Order - 1)))) return slot;
  }
}

void TSST::GrowIndex(size_t count, bool largePage) {
  size_t capacity = 16;
  while (capacity / 4 * 3 < count) capacity *= 2;
  // The index of a file's strings (ReserveForFile) that reaches half a megabyte goes at once to a
  // whole large page (TLargeBlock maps it so): its places are filled at random, which in small
  // pages costs a page fault for nearly every one of them. It goes once the strings are read,
  // before the file's cells take their room, so the page raises no peak.
  constexpr size_t largePageSlots = morvaine::runtime::TLargeBlock::LargePage / sizeof(TSlot);
  if (largePage && capacity >= largePageSlots / 4 && capacity < largePageSlots) capacity = largePageSlots;
  if (capacity <= FSlots.size()) return;
  // Growing moves the entries with the hashes the old places hold; an index dropped (after a load
  // or FixRefs) is rebuilt from the characters.
  const bool fromSlots = !FSlots.empty();
  TSlotTable old = std::exchange(FSlots, TSlotTable(capacity));
  // The entries moved in land all over the new places: their pages are backed in one call.
  if (EntryCount() >= capacity / 8) morvaine::runtime::PrefaultForWriting(FSlots.begin(), capacity * sizeof(TSlot));
  if (fromSlots) {
    for (const TSlot& s : old)
      if (s.Order != 0) Index(s.Order - 1, s.Hash);
  } else {
    for (size_t i = 0; i < EntryCount(); ++i)
      Index(i, EntryAt(i)->VisitChars([](auto chars) { return UnitsHash(chars); }));
  }
}

void TSST::Index(size_t order, uint32_t hash) {
  TSlot& slot = FindSlot(hash, [](const TSSTEntry&) { return false; });
  slot.Order = static_cast<uint32_t>(order + 1);
  slot.Hash = hash;
}

uint8_t* TSST::StoreBytesSlow(size_t size, bool aligned) {
  if (aligned && FTextRoom > 0 && (reinterpret_cast<uintptr_t>(FTextNext) & 1)) {
    ++FTextNext;
    --FTextRoom;
    ++FTextBytes;
  }
  if (size > FTextRoom) {
    FTextBlockSize = FTextBlockSize == 0 ? 512 : std::min<size_t>(FTextBlockSize * 2, 1 << 16);
    const size_t blockSize = std::max(FTextBlockSize, size);
    if (std::byte* piece = TakePiece(blockSize)) {
      FTextNext = reinterpret_cast<uint8_t*>(piece);
      FTextRoom = blockSize;
      FTextPieceBytes += blockSize;
    } else {
      FTextBlocks.emplace_back(blockSize);
      FTextNext = FTextBlocks.back().Bytes();
      FTextRoom = FTextBlocks.back().Size();
    }
  }
  uint8_t* stored = FTextNext;
  FTextNext += size;
  FTextRoom -= size;
  FTextBytes += size;
  return stored;
}

void TSST::CompactText() {
  std::vector<morvaine::runtime::TLargeBlock> old = std::move(FTextBlocks);
  FTextBlocks.clear();
  FTextNext = nullptr;
  FTextRoom = FTextBlockSize = FTextBytes = FDeadBytes = 0;
  // The texts leave the room's pieces too, which stay unused.
  if (FRoom) FRoom->GiveBack(std::exchange(FTextPieceBytes, 0));
  FOnHeap = true;
  for (size_t i = 0; i < EntryCount(); ++i) {
    TSSTEntry* const e = EntryAt(i);
    // Entries made outside the table keep their own blocks.
    if ((e->FStorage & TSSTEntry::OwnsBlock) || !e->FBlock) continue;
    const size_t size = e->OwnBlockSize();
    uint8_t* block = StoreBytes(size, !(e->FStorage & TSSTEntry::NarrowChars));
    std::copy(e->FBlock, e->FBlock + size, block);
    e->FBlock = block;
  }
  FOnHeap = false;
}

void* TSST::TakeEntryPlaceSlow() {
  if (!FFree.empty()) {
    // A dropped entry, emptied, is ended; its place takes the new one.
    TSSTEntry* entry = FFree.back();
    FFree.pop_back();
    entry->~TSSTEntry();
    return entry;
  }
  const size_t size = FBlocks.empty() ? 16 : std::min<size_t>(FBlocks.back().Size * 2, 2048);
  static_assert(alignof(TSSTEntry) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  if (std::byte* piece = TakePiece(size * sizeof(TSSTEntry))) {
    FBlocks.push_back({morvaine::runtime::TLargeBlock(), piece, size});
  } else {
    morvaine::runtime::TLargeBlock room(size * sizeof(TSSTEntry));
    std::byte* const data = room.Data();
    FBlocks.push_back({std::move(room), data, size});
  }
  FEntryNext = FBlocks.back().Data + sizeof(TSSTEntry);
  FEntryRoom = size - 1;
  return FBlocks.back().Data;
}

void TSST::ReserveRoom(size_t entries, size_t textBytes) {
  const size_t entryBytes = FEntryRoom < entries ? entries * sizeof(TSSTEntry) : 0;
  const size_t textRoom = FTextRoom < textBytes ? textBytes : 0;
  if (entryBytes == 0 && textRoom == 0) return;
  // Entries and characters share one block, the characters after the entries: the last part of a
  // block fills a small page at a time (TLargeBlock), so one block costs fewer page faults than two.
  morvaine::runtime::TLargeBlock room(entryBytes + textRoom);
  uint8_t* const text = room.Bytes() + entryBytes;
  const size_t textSize = room.Size() - entryBytes;
  if (entryBytes > 0) {
    const size_t size = textRoom > 0 ? entries : room.Size() / sizeof(TSSTEntry);
    std::byte* const data = room.Data();
    FBlocks.push_back({std::move(room), data, size});
    FEntryNext = data;
    FEntryRoom = size;
  } else {
    FTextBlocks.push_back(std::move(room));
  }
  if (textRoom > 0) {
    FTextNext = text;
    FTextRoom = textSize;
  }
}

inline TSSTEntry* TSST::AddEntry(const uint8_t* block, size_t length, uint8_t optionFlags, uint8_t storage) {
  auto* const place = static_cast<std::byte*>(TakeEntryPlace());
  // Not right after the tail (a new block, or a dropped entry's place): the tail is listed and a
  // new one starts here. Should listing fail, the place stays unused.
  if (place != FTail + FTailCount * sizeof(TSSTEntry)) {
    ListTail();
    FTail = place;
  }
  TSSTEntry* const entry = new (place) TSSTEntry(block, static_cast<uint32_t>(length), optionFlags, storage);
  ++FTailCount;
  return entry;
}

void TSST::ListTail() {
  if (FTailCount == 0) return;
  // Tails come one per block of entries as strings are added: the list doubles, as by push_back.
  const size_t count = FOrder.size() + FTailCount;
  if (FOrder.capacity() < count) FOrder.reserve(std::max(count, 2 * FOrder.capacity()));
  for (size_t i = 0; i < FTailCount; ++i) FOrder.push_back(TailEntry(i));
  FTailCount = 0;
}

TSSTEntry* TSST::NewEntry(std::u16string_view text, bool narrow, uint8_t optionFlags, std::span<const uint8_t> richText,
                          std::span<const uint8_t> farInfo) {
  const bool extra = !richText.empty() || !farInfo.empty();
  uint8_t* block = nullptr;
  if (extra) {
    block = StoreBytes(TSSTEntry::BlockSize(text.size(), narrow, richText.size(), farInfo.size()), !narrow);
    TSSTEntry::WriteBlock(block, text, narrow, richText, farInfo);
  } else if (narrow && !text.empty()) {
    block = StoreBytes(text.size(), false);
    morvaine::runtime::NarrowLatin1(text.data(), text.size(), block);
  } else if (!text.empty()) {
    block = StoreBytes(2 * text.size(), true);
    std::memcpy(block, text.data(), 2 * text.size());
  }
  return AddEntry(block, text.size(), optionFlags,
                  static_cast<uint8_t>((narrow ? TSSTEntry::NarrowChars : 0) | (extra ? TSSTEntry::HasExtra : 0)));
}

inline TSSTEntry* TSST::NewNarrowEntry(std::span<const uint8_t> chars, uint8_t optionFlags) {
  uint8_t* block = nullptr;
  if (!chars.empty()) {
    block = StoreBytes(chars.size(), false);
    std::memcpy(block, chars.data(), chars.size());
  }
  return AddEntry(block, chars.size(), optionFlags, TSSTEntry::NarrowChars);
}

template <class TSame, class TMake> TSSTEntry* TSST::FindOrAdd(uint32_t hash, TSame same, TMake make) {
  ReserveIndex(EntryCount() + 1);
  TSlot& slot = FindSlot(hash, same);
  if (slot.Order != 0) return EntryAt(slot.Order - 1);
  TSSTEntry* const entry = make();
  slot.Order = static_cast<uint32_t>(EntryCount());
  slot.Hash = hash;
  return entry;
}

TSSTEntry* TSST::Intern(std::u16string_view text, bool narrow, uint8_t optionFlags, std::span<const uint8_t> richText,
                        std::span<const uint8_t> farInfo) {
  return Intern(text, narrow, optionFlags, richText, farInfo, UnitsHash(std::span<const char16_t>(text.data(), text.size())));
}

TSSTEntry* TSST::Intern(std::u16string_view text, bool narrow, uint8_t optionFlags, std::span<const uint8_t> richText,
                        std::span<const uint8_t> farInfo, uint32_t hash) {
  const std::span<const char16_t> chars(text.data(), text.size());
  return FindOrAdd(
      hash, [&](const TSSTEntry& e) { return e.SameAs(chars, optionFlags, richText, farInfo); },
      [&] { return NewEntry(text, narrow, optionFlags, richText, farInfo); });
}

inline TSSTEntry* TSST::InternNarrow(std::span<const uint8_t> chars, uint8_t optionFlags, uint32_t hash) {
  return FindOrAdd(
      hash, [&](const TSSTEntry& e) { return e.SameAs(chars, optionFlags, {}, {}); },
      [&] { return NewNarrowEntry(chars, optionFlags); });
}

namespace {

// Reads count bytes at pos of the string pieces: straight from the piece when they lie inside it,
// as nearly all do, else across pieces.
void ReadPieceBytes(TxBaseRecord*& piece, int32_t& pos, uint8_t* dest, int32_t count) {
  if (pos >= 0 && static_cast<size_t>(pos) + static_cast<size_t>(count) <= piece->Data.size()) {
    std::memcpy(dest, piece->Data.data() + pos, static_cast<size_t>(count));
    pos += count;
    return;
  }
  BitOps::ReadMem(piece, pos, dest, 0, count, nullptr);
}

// Copies count bytes from pos of piece on, across pieces as ReadPieceBytes reads them, without
// moving; false when the chain ends first.
bool PeekPieceBytes(const TxBaseRecord* piece, int32_t pos, uint8_t* dest, int32_t count) {
  while (count > 0) {
    if (static_cast<size_t>(pos) >= piece->Data.size()) {
      if (!piece->Continue) return false;
      piece = piece->Continue.get();
      pos = 0;
      continue;
    }
    *dest++ = piece->Data[static_cast<size_t>(pos++)];
    --count;
  }
  return true;
}

} // namespace

bool TSSTRecord::TakePiece() {
  if (!FSource) return false;
  std::unique_ptr<TContinueRecord> piece = FSource->NextContinue();
  if (!piece) {
    FSource = nullptr;
    return false;
  }
  if (!FLast) FLast = this;
  while (FLast->Continue) FLast = FLast->Continue.get();
  FLast->AddContinue(std::move(piece));
  FLast = FLast->Continue.get();
  return true;
}

void TSSTRecord::HoldAhead(const TxBaseRecord* piece, int32_t pos, int64_t count) {
  if (!FSource) return;
  int64_t held = static_cast<int64_t>(piece->Data.size()) - pos;
  for (const TxBaseRecord* p = piece->Continue.get(); p; p = p->Continue.get())
    held += static_cast<int64_t>(p->Data.size()) - 1;
  while (held < count && TakePiece()) held += static_cast<int64_t>(FLast->Data.size()) - 1;
}

void TSSTRecord::HoldString(const TxBaseRecord* piece, int32_t pos) {
  if (!FSource) return;
  // The count and the option byte, then the sizes of the runs and the phonetic block they announce.
  HoldAhead(piece, pos, 3);
  uint8_t head[9] = {};
  if (!PeekPieceBytes(piece, pos, head, 3)) return;
  const int32_t runsAt = 3, farAt = (head[2] & 0x08) ? 5 : 3, headSize = farAt + ((head[2] & 0x04) ? 4 : 0);
  HoldAhead(piece, pos, headSize);
  if (!PeekPieceBytes(piece, pos, head, headSize)) return;
  int64_t size = headSize + 2 * static_cast<int64_t>(head[0] | (head[1] << 8));
  if (head[2] & 0x08) size += 4 * static_cast<int64_t>(head[runsAt] | (head[runsAt + 1] << 8));
  if (head[2] & 0x04)
    size += static_cast<int64_t>(head[farAt] | (head[farAt + 1] << 8) | (head[farAt + 2] << 16) |
                                 (static_cast<uint32_t>(head[farAt + 3]) << 24));
  HoldAhead(piece, pos, size);
}

void TSSTRecord::DropPiecesBefore(const TxBaseRecord* piece) {
  TxBaseRecord* before = Continue.get();
  if (!before || before == piece || piece == this) return;
  int64_t bytes = 0;
  while (before->Continue.get() != piece) {
    // A piece that is not one of the chain lets nothing go.
    if (!before->Continue) return;
    bytes += static_cast<int64_t>(before->Data.size());
    before = before->Continue.get();
  }
  FDroppedBytes += bytes + static_cast<int64_t>(before->Data.size());
  Continue = std::move(before->Continue);
}

void TSSTRecord::TakeRest() {
  while (TakePiece()) DropPiecesBefore(FLast);
}

int64_t TSSTRecord::StringBytes() const {
  int64_t bytes = static_cast<int64_t>(Data.size()) - 8 + FDroppedBytes;
  for (const TxBaseRecord* p = Continue.get(); p; p = p->Continue.get()) bytes += static_cast<int64_t>(p->Data.size());
  return bytes;
}

TSST::TReadString TSST::ReadString(TSSTRecord& record, TxBaseRecord*& piece, int32_t& pos) {
  // A plain string that lies whole in its piece, as nearly all do, is read straight from it: its
  // one-byte characters stay where they are, two-byte ones are decoded.
  const std::vector<uint8_t>& data = piece->Data;
  if (pos >= 0 && static_cast<size_t>(pos) + 3 <= data.size()) {
    const uint8_t* head = data.data() + pos;
    const size_t count = head[0] | (head[1] << 8);
    const uint8_t flags = head[2];
    const size_t width = (flags & 0x01) ? 2 : 1;
    const bool endsPieceUnflagged = count == 0 && data.size() == 8 && !record.NextPiece(piece);
    if (!(flags & 0x0C) && !endsPieceUnflagged && static_cast<size_t>(pos) + 3 + count * width <= data.size()) {
      const uint8_t* chars = head + 3;
      pos += static_cast<int32_t>(3 + count * width);
      if (width == 1) return {flags, true, std::span<const uint8_t>(chars, count)};
      FScratch.resize(count);
      char16_t* out = FScratch.data();
      for (size_t i = 0; i < count; ++i) out[i] = static_cast<char16_t>(chars[2 * i] | (chars[2 * i + 1] << 8));
      FScratchRuns.clear();
      FScratchFar.clear();
      return {flags};
    }
  }
  // The string runs on into the next pieces, or has runs or a phonetic block: the pieces it can
  // need are taken first, as the general readers below walk the chain.
  record.HoldString(piece, pos);
  TxBaseRecord* const startPiece = piece;
  const int32_t startPos = pos;
  uint8_t head[2] = {0, 0};
  ReadPieceBytes(piece, pos, head, 2);
  const int32_t count = head[0] | (head[1] << 8);
  FScratch.clear();
  FScratchRuns.clear();
  FScratchFar.clear();
  // An empty string may end a piece without its option byte.
  if (count == 0 && piece->Data.size() == 8 && !record.NextPiece(piece)) return {};
  uint8_t optionFlags = 0;
  ReadPieceBytes(piece, pos, &optionFlags, 1);
  if (optionFlags & 0x0C) {
    // Runs and phonetic blocks, which few strings have, go through the general string reader.
    piece = startPiece;
    pos = startPos;
    TExcelString value = TExcelString::Create(2, piece, pos, true);
    FScratch = std::move(value.Text);
    FScratchRuns = std::move(value.RichText);
    FScratchFar = std::move(value.FarInfo);
    return {value.OptionFlags};
  }
  // A plain string is decoded straight into the reused buffer.
  uint8_t pieceOptions = optionFlags;
  TExcelString::ReadStr(piece, pos, FScratch, pieceOptions, optionFlags, count);
  return {optionFlags};
}

void TSST::Load(TSSTRecord& sstRecord) {
  if (sstRecord.Data.size() < 8) XlsMessages::ThrowException(XlsErr::ErrReadingRecord);
  // The declared count is only a hint: no more strings can follow than the bytes allow
  // (each takes at least a count and an option byte). The bytes of pieces still to come are
  // bounded by what is left of the stream, which needs no reading ahead.
  const int64_t available = sstRecord.StringBytesBound();
  const int64_t capacity = std::min(sstRecord.Get_Count(), available / 3);
  // The characters of one-byte strings take at most the bytes the record has.
  ReserveForFile(static_cast<size_t>(capacity), static_cast<size_t>(available));
  const size_t fileStrings = FFileCount + static_cast<size_t>(capacity);

  // Probing the index for a string nearly always waits for memory: the places of a file's strings
  // lie all over it. So the plain strings read in place are looked up a batch at a time: each
  // one's place is fetched as it is read and hashed, and by the time the batch is looked up, in
  // the file's order, most places have arrived. The index does not grow inside a batch, so the
  // places fetched stay the places probed.
  constexpr size_t Batch = 16;
  struct TPending {
    std::span<const uint8_t> Chars;
    uint8_t OptionFlags;
    uint32_t Hash;
  };
  TPending pending[Batch];
  size_t pendingCount = 0;
  const auto lookUpPending = [&] {
    for (size_t i = 0; i < pendingCount; ++i)
      AddToFileIndex(InternNarrow(pending[i].Chars, pending[i].OptionFlags, pending[i].Hash), fileStrings);
    pendingCount = 0;
  };
  const auto queue = [&](std::span<const uint8_t> chars, uint8_t optionFlags) {
    if (pendingCount == 0) ReserveIndex(EntryCount() + Batch);
    const uint32_t hash = UnitsHash(chars);
    __builtin_prefetch(&FSlots[hash & (FSlots.size() - 1)]);
    pending[pendingCount++] = {chars, optionFlags, hash};
    if (pendingCount == Batch) lookUpPending();
  };

  TxBaseRecord* piece = &sstRecord;
  const TxBaseRecord* held = piece;
  int32_t pos = 8;
  // Strings read before a bad one stay in the table.
  try {
    for (;;) {
      // At the end of a piece the strings go on in the next piece with bytes; empty pieces to the
      // last end them.
      if (static_cast<size_t>(pos) >= piece->Data.size()) {
        TxBaseRecord* next = sstRecord.NextPiece(piece);
        while (next && next->Data.empty()) next = sstRecord.NextPiece(next);
        if (!next) break;
        piece = next;
        pos = 0;
      }
      // The pieces behind go once the strings queued from them are looked up.
      if (piece != held) {
        lookUpPending();
        sstRecord.DropPiecesBefore(piece);
        held = piece;
      }
      // Plain one-byte strings lying whole in their piece, nearly all of a file's, are taken where
      // they lie, one after the other; any other string, or the end of the piece, ends the run.
      const std::vector<uint8_t>& data = piece->Data;
      const int32_t runStart = pos;
      size_t at = static_cast<size_t>(pos);
      while (pos >= 0 && at + 3 <= data.size()) {
        const uint8_t* head = data.data() + at;
        const size_t count = head[0] | (head[1] << 8);
        if (count == 0 || (head[2] & 0x0D) != 0 || at + 3 + count > data.size()) break;
        queue(std::span<const uint8_t>(head + 3, count), head[2]);
        at += 3 + count;
        pos = static_cast<int32_t>(at);
      }
      // The strings taken may have ended the piece or the strings: the loop's checks come first.
      if (pos != runStart) continue;
      const TReadString read = ReadString(sstRecord, piece, pos);
      if (!read.InPlace) {
        // Decoded into the buffers the next string reuses: looked up at once, after the batch.
        lookUpPending();
        AddToFileIndex(Intern(FScratch, TSSTEntry::FitsNarrow(FScratch), read.OptionFlags, FScratchRuns, FScratchFar),
                       fileStrings);
        continue;
      }
      queue(read.Chars, read.OptionFlags);
    }
  } catch (...) {
    lookUpPending();
    throw;
  }
  lookUpPending();
  // Nor is the index: cells find their strings by file position (AttachToSST), and the first string
  // added after loading builds the index again, so a workbook that is only read never holds it
  // beside its cells.
  ReleaseIndex();
  // The buffers of one string are not kept past the load.
  FScratch = std::u16string();
  FScratchRuns = std::vector<uint8_t>();
  FScratchFar = std::vector<uint8_t>();
}

void TSST::ReserveForFile(size_t strings, size_t textBytes) {
  // Repeated strings share one entry, so the room is made for at most a million up front and
  // grows past that only with strings that are really distinct.
  const size_t expected = std::min<size_t>(strings, 1 << 20);
  ReserveIndex(EntryCount() + expected, true);
  ReserveRoom(expected, textBytes);
}

void TSST::LoadXml(TExcelFile* workbook, std::u16string_view text, std::span<const TRTFRun> runs) {
  // Fonts of runs live in the workbook; without one they would be lost silently.
  if (!runs.empty() && !workbook) XlsMessages::ThrowException(XlsErr::ErrInternal);
  const bool narrow = TSSTEntry::FitsNarrow(text);
  uint8_t optionFlags = narrow ? 0 : 0x01;
  std::vector<uint8_t> raw;
  if (!runs.empty()) raw = TRTFRun::ToRawByteArray(*workbook, runs);
  if (!raw.empty()) optionFlags |= 0x08;
  // A file's strings keep to the heap, as a binary file's do: the room is for workbooks built
  // cell by cell.
  FOnHeap = true;
  TSSTEntry* entry = nullptr;
  try {
    entry = Intern(text, narrow, optionFlags, raw, {});
  } catch (...) {
    FOnHeap = false;
    throw;
  }
  FOnHeap = false;
  AddToFileIndex(entry, 0);
}

void TSST::LoadXmlTexts(std::span<const std::u16string_view> texts) {
  // As Load looks up its strings: each one's index place is fetched as it is hashed, and by the
  // time the batch is looked up, in the file's order, most places have arrived.
  constexpr size_t Batch = 16;
  uint32_t hashes[Batch];
  // A file's strings keep to the heap, as in LoadXml.
  FOnHeap = true;
  struct TLeaveHeap {
    bool& OnHeap;
    ~TLeaveHeap() { OnHeap = false; }
  } leaveHeap{FOnHeap};
  while (!texts.empty()) {
    const size_t count = std::min(texts.size(), Batch);
    ReserveIndex(EntryCount() + count);
    for (size_t i = 0; i < count; ++i) {
      hashes[i] = UnitsHash(std::span<const char16_t>(texts[i].data(), texts[i].size()));
      __builtin_prefetch(&FSlots[hashes[i] & (FSlots.size() - 1)]);
    }
    for (size_t i = 0; i < count; ++i) {
      const bool narrow = TSSTEntry::FitsNarrow(texts[i]);
      AddToFileIndex(Intern(texts[i], narrow, narrow ? 0 : 0x01, {}, {}, hashes[i]), 0);
    }
    texts = texts.subspan(count);
  }
}

void TSST::AddToFileIndexSlow(TSSTEntry* entry, size_t expected) {
  if (FFileIndexShared && FFileCount == 0) {
    // The file's first string: the index starts at its entry, whether new or found.
    FFileFirst = EntryCount() - 1;
    if (EntryAt(FFileFirst) == entry) {
      FFileCount = 1;
      return;
    }
  }
  UnshareFileIndex(expected);
  FFileIndex.push_back(entry);
  ++FFileCount;
}

void TSST::UnshareFileIndex(size_t expected) {
  if (!FFileIndexShared) return;
  std::vector<TSSTEntry*> index = IndexData();
  index.reserve(std::max(expected, FFileCount + 1));
  FFileIndex = std::move(index);
  FFileIndexShared = false;
}

std::vector<TSSTEntry*> TSST::IndexData() const {
  if (!FFileIndexShared) return FFileIndex;
  std::vector<TSSTEntry*> index;
  index.reserve(FFileCount);
  for (size_t i = 0; i < FFileCount; ++i) index.push_back(EntryAt(FFileFirst + i));
  return index;
}

void TSST::ClearIndexData() {
  FFileIndex = std::vector<TSSTEntry*>();
  FFileIndexShared = true;
  FFileFirst = FFileCount = 0;
}

TSSTEntry* TSST::AttachToSST(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= FFileCount) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  TSSTEntry* entry =
      FFileIndexShared ? EntryAt(FFileFirst + static_cast<size_t>(index)) : FFileIndex[static_cast<size_t>(index)];
  ++entry->RefCount;
  return entry;
}

TSSTEntry* TSST::AddString(std::u16string_view text, std::span<const uint8_t> runs) {
  // The flags TExcelString::Create would give the string.
  const bool narrow = TSSTEntry::FitsNarrow(text);
  const uint8_t flags = static_cast<uint8_t>((narrow ? 0 : 0x01) | (runs.empty() ? 0 : 0x08));
  TSSTEntry* entry = Intern(text, narrow, flags, runs, {});
  ++entry->RefCount;
  return entry;
}

TSSTEntry* TSST::AddString(const TRichString& text, TExcelFile& workbook) {
  const std::vector<uint8_t> runs = TRTFRun::ToRawByteArray(workbook, text.GetRuns());
  return AddString(text.Value(), runs);
}

TSSTEntry* TSST::CreateEntryFromOtherString(TExcelFile& workbook, const TCellValue& value) {
  if (value.Kind == TCellContentKind::StringValue && value.Text.Get_RTFRunCount() > 0)
    return AddString(value.Text, workbook);
  if (value.Kind == TCellContentKind::StringValue) return AddString(value.Text.Value(), {});
  return AddString(value.ToStringInvariant().Value(), {});
}

void TSST::FixRefs() {
  // The index would point at dropped places; it is rebuilt when a string is next added.
  ReleaseIndex();
  // A file index that is a part of the order would lose its places with the dropped entries.
  if (FFileCount > 0) UnshareFileIndex(0);
  ListTail();
  const size_t before = FOrder.size();
  std::erase_if(FOrder, [&](TSSTEntry* e) {
    if (e->RefCount >= 1) return false;
    if (!(e->FStorage & TSSTEntry::OwnsBlock)) FDeadBytes += e->OwnBlockSize();
    e->Clear();  // the place waits for the next new string
    FFree.push_back(e);
    return true;
  });
  if (FOrder.size() == before) return;
  // Characters of dropped strings are given back once they are most of the text blocks.
  if (FDeadBytes > 8192 && FDeadBytes * 2 > FTextBytes) CompactText();
}

std::vector<TSSTEntry*> TSST::PrepareToSave(bool sstFlag, uint32_t& totalRefs) {
  ListTail();
  std::vector<TSSTEntry*> order;
  order.assign(FOrder.begin(), FOrder.end());
  if (sstFlag)
    std::stable_sort(order.begin(), order.end(), [](const TSSTEntry* a, const TSSTEntry* b) { return a->CompareTo(b) < 0; });
  totalRefs = Number(order);
  return order;
}

uint32_t TSST::Number(std::span<TSSTEntry* const> order) {
  uint32_t totalRefs = 0;
  int32_t index = 0;
  for (TSSTEntry* e : order) {
    if (e->RefCount <= 0) XlsMessages::ThrowException(XlsErr::ErrInternal);
    e->PosInTable = index++;
    totalRefs += static_cast<uint32_t>(e->RefCount);
  }
  return totalRefs;
}

namespace {

// The record buffer of the SST writer: 4 header bytes and at most 8,223 body bytes. Without a
// stream it only counts, which is how the size is computed by the same code that writes.
struct TStringPosition {
  int64_t StreamPos = 0;
  uint16_t RecordOffset = 0;
};

class TSSTWriter {
public:
  static constexpr int32_t BufferSize = 8227;

  explicit TSSTWriter(IDataStream* stream) : FStream(stream) {
    FRecordStart = StreamPos();
    PutWord(0, 0x00FC);
  }

  int64_t StreamPos() const { return FStream ? FStream->Position() : FTotal; }
  int32_t Free() const { return BufferSize - FPos; }

  void Flush() {
    PutWord(2, static_cast<uint32_t>(FPos - 4));
    if (FStream) {
      FStream->WriteHeader(static_cast<uint16_t>(FBuffer[0] | (FBuffer[1] << 8)), static_cast<uint16_t>(FPos - 4));
      FStream->Write(FBuffer, 4, FPos - 4);
    }
    FTotal += FPos;
    FRecordStart = StreamPos();
    PutWord(0, 0x003C);
    FBuffer[4] = 0;
    FBuffer[5] = 0;
    FPos = 4;
  }

  void Put8(uint8_t v) { FBuffer[static_cast<size_t>(FPos++)] = v; }
  void Put16(uint32_t v) {
    PutWord(FPos, v);
    FPos += 2;
  }
  void Put32(uint32_t v) {
    Put16(v & 0xFFFF);
    Put16(v >> 16);
  }

  // Writes one string; where is its stream position and its offset in the record that holds it
  // (for the EXTSST index), when asked.
  void WriteEntry(const TSSTEntry& s, TStringPosition* where) {
    if (Free() < 32) Flush();
    if (where) {
      where->StreamPos = StreamPos() + FPos;
      where->RecordOffset = static_cast<uint16_t>(where->StreamPos - FRecordStart);
    }
    const size_t length = s.TextLength();
    if (length > 32767) XlsMessages::ThrowException(XlsErr{60}, {s.Text(), 32767});
    // Most strings are plain texts that fit in the record: count, options, characters.
    if ((s.OptionFlags() & 0x0D) == 0 && static_cast<int64_t>(length) + 3 <= Free()) {
      Put16(static_cast<uint32_t>(length));
      Put8(s.OptionFlags());
      s.VisitChars([&](auto text) { PutChars(text, false); });
      return;
    }
    const std::span<const uint8_t> runs = s.RichText(), far = s.FarInfo();
    Put16(static_cast<uint32_t>(length));
    const int32_t optionPos = FPos;
    Put8(s.OptionFlags());
    if (s.Get_HasRichText()) Put16(static_cast<uint32_t>(runs.size() / 4));
    if (s.Get_HasFarInfo()) Put32(static_cast<uint32_t>(far.size()));
    s.VisitChars([&](auto text) { PutText(text, optionPos, s.Get_CharSize() == 2); });
    WriteBlock(s.Get_HasRichText() ? runs : std::span<const uint8_t>());
    WriteBlock(s.Get_HasFarInfo() ? far : std::span<const uint8_t>());
  }

  int64_t Finish() {
    Flush();
    return FTotal;
  }

private:
  void PutWord(int32_t pos, uint32_t v) {
    FBuffer[static_cast<size_t>(pos)] = static_cast<uint8_t>(v);
    FBuffer[static_cast<size_t>(pos) + 1] = static_cast<uint8_t>(v >> 8);
  }

  // The characters of a string whose option byte is at optionPos, split across records where the
  // buffer fills: each piece is 8-bit when that holds at least as many characters as 16-bit, with
  // its own width flag. Only a string flagged wide can hold characters above 255; a 16-bit piece
  // never ends inside a surrogate pair.
  template <class TUnit>
  void PutText(std::span<const TUnit> text, int32_t optionPos, bool wide) {
    size_t done = 0;
    const size_t length = text.size();
    while (done < length) {
      const int64_t left = static_cast<int64_t>(length - done);
      int64_t n8 = std::min<int64_t>(left, Free());
      int64_t n16 = std::min<int64_t>(left, Free() / 2);
      if constexpr (std::is_same_v<TUnit, char16_t>)
        n16 = static_cast<int64_t>(WholeCharacterPiece(
            std::u16string_view(text.data() + done, length - done), static_cast<size_t>(n16)));
      if (wide) {
        int64_t narrow = 0;
        while (narrow < n8 && text[done + static_cast<size_t>(narrow)] <= 0xFF) ++narrow;
        n8 = narrow;
      }
      if (n8 >= n16) {
        PutChars(text.subspan(done, static_cast<size_t>(n8)), false);
        FBuffer[static_cast<size_t>(optionPos)] &= static_cast<uint8_t>(~0x01);
        done += static_cast<size_t>(n8);
      } else {
        PutChars(text.subspan(done, static_cast<size_t>(n16)), true);
        FBuffer[static_cast<size_t>(optionPos)] |= 0x01;
        done += static_cast<size_t>(n16);
      }
      if (done < length) {
        Flush();
        optionPos = FPos;
        Put8(0);
      }
    }
  }

  // Characters as one or two bytes each; a pass that only measures (no stream) moves past them
  // without copying.
  template <class TUnit>
  void PutChars(std::span<const TUnit> chars, bool wide) {
    uint8_t* out = FBuffer + FPos;
    FPos += static_cast<int32_t>(chars.size()) * (wide ? 2 : 1);
    if (!FStream) return;
    if (wide) {
      for (const TUnit ch : chars) {
        *out++ = static_cast<uint8_t>(ch);
        *out++ = static_cast<uint8_t>(ch >> 8);
      }
    } else if constexpr (sizeof(TUnit) == 1) {
      if (!chars.empty()) std::memcpy(out, chars.data(), chars.size()); // an empty text has no characters at all
    } else {
      for (const TUnit ch : chars) *out++ = static_cast<uint8_t>(ch);
    }
  }

  void WriteBlock(std::span<const uint8_t> block) {
    const auto size = static_cast<int32_t>(block.size());
    int32_t done = 0;
    while (done < size) {
      const int32_t chunk = std::min(size - done, (Free() / 4) * 4);
      if (chunk > 0) std::memcpy(FBuffer + FPos, block.data() + done, static_cast<size_t>(chunk));
      FPos += chunk;
      done += chunk;
      if (done < size) Flush();
    }
  }

  IDataStream* FStream;
  // The record being filled: its header, then FPos - 4 bytes of body.
  uint8_t FBuffer[BufferSize];
  int32_t FPos = 4;
  int64_t FTotal = 0;
  int64_t FRecordStart = 0;
};

} // namespace

int64_t TSST::Write(IDataStream* dataStream, bool sstFlag) {
  TSSTWriter writer(dataStream);
  uint32_t totalRefs = 0;
  // Unsorted, the strings are written in the order they were added, without a copy of the list.
  std::vector<TSSTEntry*> sorted;
  ListTail();
  std::span<TSSTEntry* const> order = FOrder;
  if (sstFlag) {
    sorted = PrepareToSave(true, totalRefs);
    order = sorted;
  } else {
    totalRefs = Number(FOrder);
  }
  writer.Put32(totalRefs);
  writer.Put32(static_cast<uint32_t>(order.size()));
  // The EXTSST index points at the first string of each bucket.
  const auto perBucket = static_cast<size_t>(StringsPerBucket(Get_Count()));
  std::vector<TStringPosition> firsts(dataStream ? static_cast<size_t>(BucketCount(Get_Count())) : 0);
  size_t bucket = 0, leftInBucket = 0;
  for (TSSTEntry* entry : order) {
    TStringPosition* where = nullptr;
    if (leftInBucket == 0) {
      if (bucket < firsts.size()) where = &firsts[bucket];
      ++bucket;
      leftInBucket = perBucket;
    }
    --leftInBucket;
    writer.WriteEntry(*entry, where);
  }
  const int64_t total = writer.Finish();
  if (dataStream) {
    dataStream->WriteHeader(0x00FF, static_cast<uint16_t>(8 * firsts.size() + 2));
    dataStream->Write16(static_cast<uint16_t>(perBucket));
    for (const TStringPosition& first : firsts) {
      dataStream->Write32(static_cast<uint32_t>(first.StreamPos));
      dataStream->Write32(static_cast<uint32_t>(first.RecordOffset));
    }
  }
  return total;
}

void TSST::SaveToStream(IDataStream& dataStream, TSaveData& saveData) { Write(&dataStream, saveData.SstFlag); }

int64_t TSST::SSTRecordSize(bool sstFlag) { return Write(nullptr, sstFlag); }

} // namespace sarvex
