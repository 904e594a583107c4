/*
 * Implements raw records and the byte-level helpers the other records build on. A record owns its
 * first body in Data and the rest as a singly linked chain through Continue; copying, sizing and
 * saving walk that chain in order. The word and cardinal accessors of TxBaseRecord forward to
 * BitOps, which checks the range before touching a byte. BitOps::ReadMem lets a caller read across
 * the chain as if it were one block, moving the caller's record and pos along.
 */
#include "sarvex/records/BaseRecord.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/records/BaseRecordLoader.h"
#include "sarvex/core/XlsMessages.h"

namespace sarvex {

namespace {
void CheckRange(size_t size, int32_t pos, int32_t width) {
  // The negative test must precede the cast, which would turn -1 into a huge size. In a 16-byte
  // body a word fits at 14 but not at 15.
  if (pos < 0 || static_cast<size_t>(pos) + width > size) throw ERangeError(u"Range check error");
}

int32_t BaseRecordCheckedAdd(int64_t a, int64_t b) {
  // Added in 64 bits so that the overflow can be seen before narrowing. Callers pass only sizes,
  // so there is no lower bound to test.
  const int64_t sum = a + b;
  if (sum > std::numeric_limits<int32_t>::max()) throw EIntOverflow(u"Arithmetic overflow");
  return static_cast<int32_t>(sum);
}
} // namespace

std::unique_ptr<TBaseRecord> TBaseRecord::Clone(const TBaseRecord* record, TSheetInfo* sheetInfo) {
  return record ? record->DoCopyTo(sheetInfo) : nullptr;
}

TxBaseRecord::TxBaseRecord(int32_t id, std::vector<uint8_t> data, std::unique_ptr<TContinueRecord>& continuation)
    : Id(id), Data(std::move(data)), Continue(std::move(continuation)) {}

TxBaseRecord::TxBaseRecord(int32_t id, std::vector<uint8_t> data) : Id(id), Data(std::move(data)) {}

// Each move empties a piece's Continue before that piece is destroyed, so recursion depth stays
// constant however long the chain is.
TxBaseRecord::~TxBaseRecord() {
  // Long chains are freed one piece at a time, not by nested destructors.
  std::unique_ptr<TContinueRecord> next = std::move(Continue);
  while (next) next = std::move(next->Continue);
}

// Continue is not copied: a clone has no chain until DoCopyTo builds one.
void TxBaseRecord::CopyBaseTo(TxBaseRecord& target) const {
  target.Id = Id;
  target.Data = Data;
}

std::unique_ptr<TBaseRecord> TxBaseRecord::MemberwiseClone() const { return std::make_unique<TxBaseRecord>(Id, Data); }

std::unique_ptr<TBaseRecord> TContinueRecord::MemberwiseClone() const {
  return std::make_unique<TContinueRecord>(Id, Data);
}

std::unique_ptr<TBaseRecord> TxBaseRecord::DoCopyTo(TSheetInfo* sheetInfo) const {
  std::unique_ptr<TBaseRecord> copy = MemberwiseClone();
  // The cast requires every subclass's MemberwiseClone to return an object derived from
  // TxBaseRecord, never null.
  auto* raw = static_cast<TxBaseRecord*>(copy.get());
  raw->Data = Data;
  // The continuation pieces are copied one by one, in order.
  TxBaseRecord* tail = raw;
  for (const TContinueRecord* piece = Continue.get(); piece; piece = piece->Continue.get()) {
    std::unique_ptr<TBaseRecord> pieceCopy = piece->MemberwiseClone();
    // Ownership passes from the base-typed pointer to the chain; the cast holds because a piece
    // clones itself as a TContinueRecord.
    tail->Continue.reset(static_cast<TContinueRecord*>(pieceCopy.release()));
    tail = tail->Continue.get();
  }
  return copy;
}

void TxBaseRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const {
  // Each piece goes out as a record of its own, with its own Id and a 4-byte header.
  for (const TxBaseRecord* piece = this; piece; piece = piece->Continue.get()) {
    dataStream.WriteHeader(static_cast<uint16_t>(piece->Id), static_cast<uint16_t>(piece->Data.size()));
    dataStream.Write(piece->Data, static_cast<int32_t>(piece->Data.size()));
  }
}

// A 10-byte body with one 6-byte piece gives (4 + 10) + (4 + 6) = 24; TotalSizeNoHeaders gives 16.
int32_t TxBaseRecord::TotalSize() const {
  int32_t total = 0;
  for (const TxBaseRecord* piece = this; piece; piece = piece->Continue.get())
    total = BaseRecordCheckedAdd(total, 4 + static_cast<int64_t>(piece->Data.size()));
  return total;
}

int32_t TxBaseRecord::TotalSizeNoHeaders() const {
  int32_t total = 0;
  for (const TxBaseRecord* piece = this; piece; piece = piece->Continue.get())
    total = BaseRecordCheckedAdd(total, static_cast<int64_t>(piece->Data.size()));
  return total;
}

uint16_t TxBaseRecord::GetWord(int32_t pos) const { return BitOps::GetWord(Data, pos); }
int16_t TxBaseRecord::GetInt16(int32_t pos) const { return static_cast<int16_t>(BitOps::GetWord(Data, pos)); }
void TxBaseRecord::SetWord(int32_t pos, int32_t value) { BitOps::SetWord(Data, pos, value); }
int64_t TxBaseRecord::GetCardinal(int32_t pos) const { return BitOps::GetCardinal(Data, pos); }
void TxBaseRecord::SetCardinal(int32_t pos, int64_t value) { BitOps::SetCardinal(Data, pos, value); }

void TxBaseRecord::GetArray(int32_t pos, int32_t count, std::vector<uint8_t>& result) const {
  if (count < 0) throw ERangeError(u"Range check error");
  CheckRange(Data.size(), pos, count);
  // Earlier contents of result are replaced; a count of 0 leaves it empty.
  result.assign(Data.begin() + pos, Data.begin() + pos + count);
}

void TxBaseRecord::SaveDataToStream(IDataStream& dataStream, std::span<const uint8_t> bytes) const {
  dataStream.WriteHeader(static_cast<uint16_t>(Id), static_cast<uint16_t>(bytes.size()));
  dataStream.Write(bytes, static_cast<int32_t>(bytes.size()));
}

void TxBaseRecord::AddContinue(std::unique_ptr<TContinueRecord> piece) {
  // Replacing an existing piece would destroy the rest of the chain, so callers must add to the
  // last piece.
  if (Continue) TVevMessages::ThrowException(VevErr::InternalError);
  Continue = std::move(piece);
}

// ---- BitOps ----

uint16_t BitOps::GetWord(std::span<const uint8_t> data, int32_t pos) {
  CheckRange(data.size(), pos, 2);
  return static_cast<uint16_t>(data[pos] | (data[pos + 1] << 8));
}

void BitOps::SetWord(std::span<uint8_t> data, int32_t pos, int32_t value) {
  CheckRange(data.size(), pos, 2);
  // Only the low 16 bits are kept: 0x12345 is stored as 45 23.
  data[pos] = static_cast<uint8_t>(value);
  data[pos + 1] = static_cast<uint8_t>(value >> 8);
}

int64_t BitOps::GetCardinal(std::span<const uint8_t> data, int32_t pos) {
  CheckRange(data.size(), pos, 4);
  // The top byte is widened before its shift so that the result stays unsigned: FF FF FF FF reads
  // as 4294967295, which GetInt32 turns into -1.
  return data[pos] | (data[pos + 1] << 8) | (data[pos + 2] << 16) | (static_cast<int64_t>(data[pos + 3]) << 24);
}

int32_t BitOps::GetInt32(std::span<const uint8_t> data, int32_t pos) {
  return static_cast<int32_t>(static_cast<uint32_t>(GetCardinal(data, pos)));
}

void BitOps::SetCardinal(std::span<uint8_t> data, int32_t pos, int64_t value) {
  CheckRange(data.size(), pos, 4);
  for (int i = 0; i < 4; ++i) data[pos + i] = static_cast<uint8_t>(value >> (8 * i));
}

void BitOps::IncWord(std::span<uint8_t> data, int32_t pos, int32_t delta, int32_t max, XlsErr errorId) {
  const int64_t v = static_cast<int64_t>(GetWord(data, pos)) + delta;
  // Checked before the write, so a refused change leaves the word as it was. With 65535 stored,
  // delta 1 and max 65535, v is 65536 and the message receives 65537 and 65536.
  if (v < 0 || v > max) XlsMessages::ThrowException(errorId, {v + 1, static_cast<int64_t>(max) + 1});
  SetWord(data, pos, static_cast<int32_t>(v));
}

void BitOps::IncWord(int32_t& value, int32_t delta, int32_t max, XlsErr errorId) {
  const int64_t v = static_cast<int64_t>(value) + delta;
  if (v < 0 || v > max) XlsMessages::ThrowException(errorId, {v + 1, static_cast<int64_t>(max) + 1});
  value = static_cast<int32_t>(v);
}

void BitOps::IncCardinal(std::span<uint8_t> data, int32_t pos, int64_t delta) {
  const int64_t current = GetCardinal(data, pos);
  int64_t sum = 0;
  if (__builtin_add_overflow(current, delta, &sum)) throw EIntOverflow(u"Arithmetic overflow");
  SetCardinal(data, pos, sum);
}

// Clamps instead of throwing: 65530 + 10 with max 65535 gives 65535. The 64-bit sum keeps the
// addition itself from overflowing.
int32_t BitOps::GetIncMaxMin(int32_t value, int32_t delta, int32_t max, int32_t min) {
  const int64_t sum = static_cast<int64_t>(value) + delta;
  if (sum > max) return max;
  if (sum < min) return min;
  return static_cast<int32_t>(sum);
}

int32_t BitOps::GetBool(std::span<const bool> flags) {
  int32_t result = 0;
  for (size_t i = 0; i < flags.size(); ++i)
    if (flags[i]) result |= 1 << i;
  return result;
}

void BitOps::ReadMem(TxBaseRecord*& record, int32_t& pos, uint8_t* dest, int32_t destOffset, int32_t count,
                     TBaseRecordLoader* loader) {
  // With 3 bytes left and a count of 8, the first pass copies 3, the second enters the next piece
  // and copies 5, leaving pos at 5 there. An empty piece copies nothing and the loop moves on. The
  // body runs once even for a count of 0, so pos is still checked.
  do {
    const int64_t remaining = static_cast<int64_t>(record->Data.size()) - pos;
    if (remaining < 0) XlsMessages::ThrowException(XlsErr::ErrReadingRecord);
    if (remaining == 0 && count >= 1) {
      int32_t nextPos = 0;
      // The loader is asked only when the chain is used up; a record with another id at that point
      // is an error, not the end of the data.
      if (!record->Continue && loader) {
        std::unique_ptr<TxBaseRecord> next = loader->LoadxBaseRecord();
        if (!next || next->Id != record->Id) XlsMessages::ThrowException(XlsErr::ErrReadingRecord);
        // Its own continuation pieces come along.
        record->Continue = std::make_unique<TContinueRecord>(next->Id, std::move(next->Data), next->Continue);
        // Pieces of the header/footer picture record repeat their 12-byte future header and flags.
        if (next->Id == 0x0866) nextPos = 14;
      }
      if (!record->Continue) XlsMessages::ThrowException(XlsErr::ErrReadingRecord);
      record = record->Continue.get();
      pos = nextPos;
      // A piece shorter than the prefix to be skipped is refused here, before the remaining length
      // could turn negative.
      if (static_cast<int64_t>(record->Data.size()) < pos) XlsMessages::ThrowException(XlsErr::ErrReadingRecord);
    }
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(record->Data.size()) - pos));
    if (dest && n > 0) std::memcpy(dest + destOffset, record->Data.data() + pos, static_cast<size_t>(n));
    pos += n;
    destOffset += n;
    count -= n;
  } while (count > 0);
}

void BitOps::ReadMem(TxBaseRecord*& record, int32_t& pos, std::vector<uint8_t>& dest, int32_t destOffset,
                     int32_t count, TBaseRecordLoader* loader) {
  if (count == 0) return;
  // The whole destination is checked up front, since the pointer version cannot know its size. A
  // count of 0 has already returned, without looking at record or pos.
  if (destOffset < 0 || count < 0 || static_cast<size_t>(destOffset) + count > dest.size())
    throw ERangeError(u"Range check error");
  ReadMem(record, pos, dest.data(), destOffset, count, loader);
}

void BitOps::ReadMem(TxBaseRecord*& record, int32_t& pos, std::vector<uint8_t>& dest) {
  // The size of dest sets how much is read, so it must be sized beforehand; without a loader, only
  // pieces already attached are used.
  ReadMem(record, pos, dest, 0, static_cast<int32_t>(dest.size()), nullptr);
}

bool BitOps::CompareMem(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool BitOps::CompareMem(std::span<const uint8_t> a, std::span<const uint8_t> b, int32_t offsetInB) {
  // Here b may be longer than a: only the a.size() bytes from offsetInB on have to match.
  if (offsetInB < 0 || static_cast<size_t>(offsetInB) + a.size() > b.size()) return false;
  return std::equal(a.begin(), a.end(), b.begin() + offsetInB);
}

bool BitOps::CompareMem(const uint8_t* p1, int32_t len1, const uint8_t* p2, int32_t len2) {
  if (len1 != len2) return false;
  // Two empty blocks are equal even when a pointer is null, so this comes before the null test.
  if (len1 == 0) return true;
  if (!p1 || !p2) return false;
  return std::memcmp(p1, p2, static_cast<size_t>(len1)) == 0;
}

int32_t BitOps::CompareMemOrdinal(const uint8_t* p1, int32_t len1, const uint8_t* p2, int32_t len2) {
  if (!p1) return p2 && len2 != 0 ? -1 : 0;
  if (!p2) return len1 != 0 ? 1 : 0;
  // Length outranks content, so {9} sorts before {1, 2}; bytes decide only between equal lengths.
  // A null block ranks as an empty one.
  if (len1 != len2) return len1 < len2 ? -1 : 1;
  for (int32_t i = 0; i < len1; ++i)
    if (p1[i] != p2[i]) return p1[i] < p2[i] ? -1 : 1;
  return 0;
}

} // namespace sarvex
