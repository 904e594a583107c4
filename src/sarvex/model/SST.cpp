/*
 * Keeps each distinct string once, counts the cells that use it and writes the table with its
 * index. Load and LoadXml intern the strings of a file and list them in IndexData without counting
 * a reference; AttachToSST and AddString then hand entries to cells and count one each. Lookups go
 * through a hash index over the entries in FOrder. Before saving, FixRefs has to drop unused
 * entries, because PrepareToSave refuses them. Cells write the number PrepareToSave gave their
 * entry, so the table must be numbered before the cells are written.
 */
#include "sarvex/model/SST.h"

#include <algorithm>

#include "sarvex/core/Hashing.h"
#include "sarvex/core/RichString.h"
#include "sarvex/model/SaveData.h"
#include "sarvex/model/XlsxCellOutput.h"
#include "sarvex/core/XlsMessages.h"

namespace sarvex {

// ---- entry

std::unique_ptr<TBaseRecord> TSSTEntry::DoCopyTo(TSheetInfo*) const {
  // The pointer returned is this same entry, whose memory belongs to the table. A holder gives it
  // up through ReleaseRecVirt, which takes back the reference counted here.
  ++RefCount;
  return std::unique_ptr<TBaseRecord>(const_cast<TSSTEntry*>(this));
}

void TSSTEntry::SaveToStream(IDataStream& dataStream, TSaveData&, int32_t) const { dataStream.Write32(PosInTable); }

void TSSTEntry::SaveToXlsx(IXlsxCellOutput& output, int32_t, bool, const ICellList*) const {
  output.WriteAtt(u"t", u"s");
  output.WriteElement(u"v", static_cast<double>(PosInTable));
}

// Flags weigh more than characters, so a one-byte "z" with flags 0 sorts before a two-byte text
// with flags 1, whatever its letters. Runs and then the phonetic block settle equal texts.
int32_t TSSTEntry::CompareTo(const TBaseRecord* other) const {
  const auto* o = dynamic_cast<const TSSTEntry*>(other);
  if (!o) return -1;
  if (Value.OptionFlags != o->Value.OptionFlags) return Value.OptionFlags < o->Value.OptionFlags ? -1 : 1;
  // char16_t compares as unsigned 16-bit code units.
  if (const int c = Value.Text.compare(o->Value.Text); c != 0) return c < 0 ? -1 : 1;
  const int32_t runs = BitOps::CompareMemOrdinal(Value.RichText.data(), static_cast<int32_t>(Value.RichText.size()),
                                                 o->Value.RichText.data(), static_cast<int32_t>(o->Value.RichText.size()));
  if (runs != 0) return runs;
  return BitOps::CompareMemOrdinal(Value.FarInfo.data(), static_cast<int32_t>(Value.FarInfo.size()),
                                   o->Value.FarInfo.data(), static_cast<int32_t>(o->Value.FarInfo.size()));
}

TCellValue TSSTEntry::GetValue(TExcelFile* workbook) const {
  // Runs refer to fonts of the workbook, so without one the value falls back to plain text.
  if (workbook && Value.Get_HasRichText() && !Value.RichText.empty())
    return TCellValue(TRichString::Create(Value.Text, Value.RichText, *workbook));
  return TCellValue(Value.Text);
}

// The text is not parsed: "25" gives 1 just as "abc" does, and only an empty text gives 0.
double TSSTEntry::GetNumericValue(int32_t& kind, int32_t& err) const {
  kind = 3;
  err = 255;
  return Value.Text.empty() ? 0 : 1;
}

bool TSSTEntry::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TSSTEntry*>(other);
  return o && Value.Equals(o->Value);
}

// ---- table

TSST::TSST() = default;

TSST::~TSST() = default;

// Linear probing: with 16 slots, hash 0x2F starts at slot 15 and goes on at slot 0. The mask needs
// a power-of-two size, and the loop ends only at a match or an empty slot, so callers run
// ReserveIndex first to keep some slots free.
template <class TEqual> TSST::TSlot& TSST::FindSlot(uint32_t hash, TEqual equal) {
  const size_t mask = FSlots.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    TSlot& slot = FSlots[i];
    if (!slot.Entry || (slot.Hash == hash && equal(*slot.Entry))) return slot;
  }
}

// Sixteen slots hold 12 entries; asking for 13 doubles the table to 32, which holds 24. Growing
// replaces all slots, so a TSlot reference must not be kept across this call.
void TSST::ReserveIndex(size_t count) {
  if (count <= FSlots.size() / 4 * 3) return;
  size_t capacity = 16;
  while (capacity / 4 * 3 < count) capacity *= 2;
  if (capacity <= FSlots.size()) return;
  FSlots.assign(capacity, TSlot());
  for (TSSTEntry* e : FOrder) Index(e);
}

void TSST::Index(TSSTEntry* entry) {
  const auto hash = static_cast<uint32_t>(entry->GetHashCode());
  // Entries in FOrder are already distinct, so nothing is compared and the probe runs on to the
  // first empty slot.
  TSlot& slot = FindSlot(hash, [](const TSSTEntry&) { return false; });
  slot.Entry = entry;
  slot.Hash = hash;
}

TSSTEntry* TSST::NewEntry(TExcelString value) {
  TSSTEntry* entry = nullptr;
  if (!FFree.empty()) {
    entry = FFree.back();
    FFree.pop_back();
    *entry = TSSTEntry(std::move(value));
  } else {
    // A block is filled only up to its reserved capacity, so adding an entry never moves those
    // that cells already point at. Requested sizes double from 16 to 4,096.
    if (FBlocks.empty() || FBlocks.back().size() == FBlocks.back().capacity()) {
      const size_t size = FBlocks.empty() ? 16 : std::min<size_t>(FBlocks.back().capacity() * 2, 4096);
      FBlocks.emplace_back().reserve(size);
    }
    entry = &FBlocks.back().emplace_back(std::move(value));
  }
  // Only the order list is updated here; the caller must store the entry in its slot, or later
  // lookups would miss it.
  FOrder.push_back(entry);
  return entry;
}

// Counts no reference: a loaded string that no cell attaches to stays at zero and is dropped by
// FixRefs.
TSSTEntry* TSST::Intern(TExcelString value) {
  ReserveIndex(FOrder.size() + 1);
  const auto hash = static_cast<uint32_t>(value.GetHashCode());
  TSlot& slot = FindSlot(hash, [&](const TSSTEntry& e) { return e.Value.Equals(value); });
  if (!slot.Entry) {
    slot.Entry = NewEntry(std::move(value));
    slot.Hash = hash;
  }
  return slot.Entry;
}

void TSST::Load(TSSTRecord& sstRecord) {
  if (sstRecord.Data.size() < 8) XlsMessages::ThrowException(XlsErr::ErrReadingRecord);
  // The declared count is only a hint: no more strings can follow than the bytes allow
  // (each takes at least a count and an option byte).
  int64_t available = static_cast<int64_t>(sstRecord.Data.size()) - 8;
  for (const TxBaseRecord* p = sstRecord.Continue.get(); p; p = p->Continue.get())
    available += static_cast<int64_t>(p->Data.size());
  // A body of 308 bytes that declares a million strings has 300 bytes available, so room is
  // reserved for 100.
  const int64_t capacity = std::min(sstRecord.Get_Count(), available / 3);
  // Repeated strings share one entry, so the index is sized for at most a million up front and
  // grows past that only with strings that are really distinct.
  ReserveIndex(FOrder.size() + static_cast<size_t>(std::min<int64_t>(capacity, 1 << 20)));
  IndexData.reserve(IndexData.size() + static_cast<size_t>(capacity));

  // piece and pos form the read position, starting after the two 4-byte counts. Reading a string
  // moves both on, possibly into a later piece.
  TxBaseRecord* piece = &sstRecord;
  int32_t pos = 8;
  while (piece->Continue || static_cast<size_t>(pos) < piece->Data.size()) {
    // An empty last piece ends the strings.
    if (static_cast<size_t>(pos) >= piece->Data.size()) {
      bool more = false;
      // At the end of a piece the loop goes on only if some later piece holds bytes; otherwise it
      // would try to read a string from nothing.
      for (const TxBaseRecord* p = piece->Continue.get(); p; p = p->Continue.get()) more |= !p->Data.empty();
      if (!more) break;
    }
    // Duplicates are listed again so that file indexes stay right: strings A, B, A give three
    // places in IndexData but two entries in FOrder.
    IndexData.push_back(Intern(TExcelString::Create(2, piece, pos, true)));
  }
}

void TSST::LoadXml(TExcelFile* workbook, std::u16string text, std::span<const TRTFRun> runs) {
  // Fonts of runs live in the workbook; without one they would be lost silently.
  if (!runs.empty() && !workbook) XlsMessages::ThrowException(XlsErr::ErrInternal);
  if (IndexData.capacity() == 0) IndexData.reserve(4);
  TExcelString value = runs.empty() ? TExcelString::Create(2, std::move(text), std::span<const uint8_t>(), false)
                                    : TExcelString::Create(*workbook, 2, std::move(text), runs, false);
  IndexData.push_back(Intern(std::move(value)));
}

// The index counts strings as the file lists them, not PosInTable, so this works only until
// ClearIndexData; afterwards any index throws.
TSSTEntry* TSST::AttachToSST(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= IndexData.size()) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  TSSTEntry* entry = IndexData[static_cast<size_t>(index)];
  ++entry->RefCount;
  return entry;
}

TSSTEntry* TSST::AddString(std::u16string_view text, std::span<const uint8_t> runs) {
  ReserveIndex(FOrder.size() + 1);
  // The fields TExcelString::Create would give the string, compared without building it.
  const uint8_t flags = static_cast<uint8_t>((TExcelString::IsWide(text) ? 0x01 : 0) | (runs.empty() ? 0 : 0x08));
  // This must be the hash GetHashCode gives for the same string, since Intern and Index store that
  // one; a different value would let duplicates in. Runs take no part in it and are told apart by
  // the comparison.
  const auto hash = static_cast<uint32_t>(SarvexHash(text));
  TSlot& slot = FindSlot(hash, [&](const TSSTEntry& e) {
    const TExcelString& v = e.Value;
    return v.OptionFlags == flags && v.FarInfoSize == 0 && v.FarInfo.empty() && v.Text == text &&
           v.RichTextSize == static_cast<int32_t>(runs.size()) &&
           std::equal(v.RichText.begin(), v.RichText.end(), runs.begin(), runs.end());
  });
  if (!slot.Entry) {
    slot.Entry = NewEntry(TExcelString::Create(2, std::u16string(text), runs, false));
    slot.Hash = hash;
  }
  // Found or new, the entry gains one reference for the cell that asked.
  ++slot.Entry->RefCount;
  return slot.Entry;
}

TSSTEntry* TSST::AddString(const TRichString& text, TExcelFile& workbook) {
  const std::vector<uint8_t> runs = TRTFRun::ToRawByteArray(workbook, text.GetRuns());
  return AddString(text.Value(), runs);
}

TSSTEntry* TSST::CreateEntryFromOtherString(TExcelFile& workbook, const TCellValue& value) {
  if (value.Kind == TCellContentKind::StringValue && value.Text.Get_RTFRunCount() > 0)
    return AddString(value.Text, workbook);
  if (value.Kind == TCellContentKind::StringValue) return AddString(value.Text.Value(), {});
  // Values of other kinds are stored as their invariant text.
  return AddString(value.ToStringInvariant().Value(), {});
}

// Run this only after cells have attached to their strings: IndexData is not updated, so a place
// that refers to a dropped entry would hand out an emptied or reused one.
void TSST::FixRefs() {
  const size_t before = FOrder.size();
  std::erase_if(FOrder, [&](TSSTEntry* e) {
    if (e->RefCount >= 1) return false;
    e->Value = TExcelString();  // the text goes now; the place waits for the next new string
    FFree.push_back(e);
    return true;
  });
  if (FOrder.size() == before) return;
  // Emptying single slots would break probe chains that pass over them, so the index is rebuilt
  // from FOrder. With no entries left it stays empty until the next string is added.
  FSlots.clear();
  ReserveIndex(FOrder.size());
}

std::vector<TSSTEntry*> TSST::PrepareToSave(bool sstFlag, uint32_t& totalRefs) {
  std::vector<TSSTEntry*> order;
  order.assign(FOrder.begin(), FOrder.end());
  if (sstFlag)
    std::stable_sort(order.begin(), order.end(), [](const TSSTEntry* a, const TSSTEntry* b) { return a->CompareTo(b) < 0; });
  totalRefs = 0;
  int32_t index = 0;
  for (TSSTEntry* e : order) {
    // An entry without references means FixRefs was not run since its last cell let go.
    if (e->RefCount <= 0) XlsMessages::ThrowException(XlsErr::ErrInternal);
    e->PosInTable = index++;
    totalRefs += static_cast<uint32_t>(e->RefCount);
  }
  return order;
}

namespace {

// The record buffer of the SST writer: 4 header bytes and at most 8,223 body bytes. Without a
// stream it only counts, which is how the size is computed by the same code that writes.
class TSSTWriter {
public:
  static constexpr int32_t BufferSize = 8227;

  explicit TSSTWriter(IDataStream* stream) : FStream(stream), FBuffer(BufferSize, 0) {
    FRecordStart = StreamPos();
    BitOps::SetWord(FBuffer, 0, 0x00FC);
  }

  // Where the current record starts, as its bytes are still in the buffer. Without a stream,
  // positions count from 0.
  int64_t StreamPos() const { return FStream ? FStream->Position() : FTotal; }
  int32_t Free() const { return BufferSize - FPos; }

  void Flush() {
    BitOps::SetWord(FBuffer, 2, FPos - 4);
    if (FStream) {
      FStream->WriteHeader(BitOps::GetWord(FBuffer, 0), static_cast<uint16_t>(FPos - 4));
      FStream->Write(FBuffer, 4, FPos - 4);
    }
    // FTotal has to grow before StreamPos is read, because without a stream it is the position.
    // Header bytes are included.
    FTotal += FPos;
    FRecordStart = StreamPos();
    BitOps::SetWord(FBuffer, 0, 0x003C);
    FBuffer[4] = 0;
    FBuffer[5] = 0;
    FPos = 4;
  }

  void Put8(uint8_t v) { FBuffer[static_cast<size_t>(FPos++)] = v; }
  void Put16(uint32_t v) {
    Put8(static_cast<uint8_t>(v));
    Put8(static_cast<uint8_t>(v >> 8));
  }
  void Put32(uint32_t v) {
    Put16(v & 0xFFFF);
    Put16(v >> 16);
  }

  void WriteEntry(TSSTEntry& entry) {
    // Keeps the fixed fields of a string, at most 2 + 1 + 2 + 4 = 9 bytes, together in one record.
    if (Free() < 32) Flush();
    entry.AbsStreamPos = StreamPos() + FPos;
    // Counted from the record header: the first string follows 4 header bytes and two 4-byte
    // counts, so its offset is 12.
    entry.RecordOffset = static_cast<uint16_t>(entry.AbsStreamPos - FRecordStart);
    const TExcelString& s = entry.Value;
    if (s.Text.size() > 32767) XlsMessages::ThrowException(XlsErr{60}, {s.Text, 32767});
    Put16(static_cast<uint32_t>(s.Text.size()));
    // The width bit is settled only when the characters are written, so the place of the option
    // byte is remembered for patching.
    int32_t optionPos = FPos;
    Put8(s.OptionFlags);
    if (s.Get_HasRichText()) Put16(static_cast<uint32_t>(s.RichTextSize / 4));
    if (s.Get_HasFarInfo()) Put32(static_cast<uint32_t>(s.FarInfoSize));

    const bool wide = s.Get_CharSize() == 2;
    size_t done = 0;
    const size_t length = s.Text.size();
    while (done < length) {
      const int64_t left = static_cast<int64_t>(length - done);
      // n8 and n16 are the characters that fit in this record as bytes and as words, and the form
      // that takes more wins. With 100 bytes free and 80 wide characters left, n16 is 50: if the
      // first 60 are at most 0xFF they go out as bytes, if only the first 40 are, 50 go out as
      // words.
      int64_t n8 = std::min<int64_t>(left, Free());
      const int64_t n16 = std::min<int64_t>(left, Free() / 2);
      if (wide) {
        int64_t narrow = 0;
        while (narrow < n8 && s.Text[done + static_cast<size_t>(narrow)] <= 0xFF) ++narrow;
        n8 = narrow;
      }
      if (n8 >= n16) {
        for (int64_t i = 0; i < n8; ++i) Put8(static_cast<uint8_t>(s.Text[done + static_cast<size_t>(i)]));
        FBuffer[static_cast<size_t>(optionPos)] &= static_cast<uint8_t>(~0x01);
        done += static_cast<size_t>(n8);
      } else {
        for (int64_t i = 0; i < n16; ++i) Put16(s.Text[done + static_cast<size_t>(i)]);
        FBuffer[static_cast<size_t>(optionPos)] |= 0x01;
        done += static_cast<size_t>(n16);
      }
      if (done < length) {
        // Characters that run on into a new record need an option byte of their own. Just the
        // width bit is set in it; the flags for runs and phonetic block stay in the first one.
        Flush();
        optionPos = FPos;
        Put8(0);
      }
    }
    WriteBlock(s.RichText, s.Get_HasRichText() ? s.RichTextSize : 0);
    WriteBlock(s.FarInfo, s.Get_HasFarInfo() ? s.FarInfoSize : 0);
  }

  int64_t Finish() {
    Flush();
    return FTotal;
  }

private:
  void WriteBlock(const std::vector<uint8_t>& block, int32_t size) {
    int32_t done = 0;
    while (done < size) {
      // Whole groups of four keep a run from being split: with 10 bytes free and 12 to write, 8 go
      // here and 4 into the next record, which gets no option byte.
      const int32_t chunk = std::min(size - done, (Free() / 4) * 4);
      for (int32_t i = 0; i < chunk; ++i)
        Put8(static_cast<size_t>(done + i) < block.size() ? block[static_cast<size_t>(done + i)] : 0);
      done += chunk;
      if (done < size) Flush();
    }
  }

  IDataStream* FStream;
  std::vector<uint8_t> FBuffer;
  // The next free place in the buffer, past the 4 header bytes.
  int32_t FPos = 4;
  int64_t FTotal = 0;
  int64_t FRecordStart = 0;
};

} // namespace

// Even without a stream this renumbers the entries and resets their positions, so a size request
// with another sstFlag changes what cells would write. The returned total leaves out the index
// record.
int64_t TSST::Write(IDataStream* dataStream, bool sstFlag) {
  TSSTWriter writer(dataStream);
  uint32_t totalRefs = 0;
  const std::vector<TSSTEntry*> order = PrepareToSave(sstFlag, totalRefs);
  writer.Put32(totalRefs);
  writer.Put32(static_cast<uint32_t>(order.size()));
  for (TSSTEntry* e : order) writer.WriteEntry(*e);
  const int64_t total = writer.Finish();
  if (dataStream) {
    const int32_t perBucket = StringsPerBucket(Get_Count());
    const int32_t buckets = BucketCount(Get_Count());
    dataStream->WriteHeader(0x00FF, static_cast<uint16_t>(8 * buckets + 2));
    dataStream->Write16(static_cast<uint16_t>(perBucket));
    for (int32_t k = 0; k < buckets; ++k) {
      // Points at the first string of each bucket: 20 strings make 3 buckets of up to 8, starting
      // at entries 0, 8 and 16. The positions were set by WriteEntry, so the table has to be
      // written first.
      const TSSTEntry* e = order[static_cast<size_t>(k) * static_cast<size_t>(perBucket)];
      dataStream->Write32(static_cast<uint32_t>(e->AbsStreamPos));
      dataStream->Write32(static_cast<uint32_t>(e->RecordOffset));
    }
  }
  return total;
}

void TSST::SaveToStream(IDataStream& dataStream, TSaveData& saveData) { Write(&dataStream, saveData.SstFlag); }

int64_t TSST::SSTRecordSize(bool sstFlag) { return Write(nullptr, sstFlag); }

} // namespace sarvex
