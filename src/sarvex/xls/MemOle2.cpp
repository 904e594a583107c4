/*
 * Serializes records as little-endian bytes into a memory stream of its own or a stream the caller
 * supplies. The writing methods here end in Put, which turns a short write into an error, and
 * GetBytes or SaveBytes hands the result back.
 */
#include "sarvex/xls/MemOle2.h"

#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/xls/Biff8Utils.h"

namespace sarvex {

// FOwned is declared before FStream and so initialized first, which makes FOwned.get() valid here.
MemOle2::MemOle2()
    : FOwned(std::make_unique<morvaine::runtime::TMemoryStream>()), FStream(FOwned.get()) {}

MemOle2::MemOle2(morvaine::runtime::TStream& stream) : FStream(&stream) {}

void MemOle2::Put(const void* data, int32_t count) {
  // A zero or negative count writes nothing and raises no error.
  if (count <= 0) return;
  if (FStream->Write(data, count) != count) XlsMessages::ThrowException(XlsErr::ErrInvalidOleStream, {u""});
}

void MemOle2::WriteHeader(uint16_t id, uint16_t size) {
  Write16(id);
  Write16(size);
}

void MemOle2::WriteRow(int32_t row) {
  Biff8Utils::CheckRow(row);
  Write16(static_cast<uint16_t>(row));
}

void MemOle2::WriteCol(int32_t col) {
  Biff8Utils::CheckCol(col);
  Write16(static_cast<uint16_t>(col));
}

void MemOle2::WriteColByte(int32_t col) {
  // The check must see the full column, since the cast keeps only its low byte.
  Biff8Utils::CheckCol(col);
  const auto b = static_cast<uint8_t>(col);
  Put(&b, 1);
}

void MemOle2::Write16(uint16_t value) {
  // Low byte first: 0x1234 is written as 34 12.
  const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  Put(b, 2);
}

void MemOle2::Write32(uint32_t value) {
  const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                        static_cast<uint8_t>(value >> 24)};
  Put(b, 4);
}

void MemOle2::Write32(int32_t value) { Write32(static_cast<uint32_t>(value)); }

void MemOle2::WriteMem(const void* source, int32_t count) { Put(source, count); }

void MemOle2::Write(std::span<const uint8_t> bytes, int32_t count) { Write(bytes, 0, count); }

void MemOle2::Write(std::span<const uint8_t> bytes, int32_t offset, int32_t count) {
  // Offset 4 with count 3 needs 7 bytes, so a 6-byte span raises the error. The sign tests come
  // first because a negative offset would turn huge as size_t.
  if (offset < 0 || count < 0 || static_cast<size_t>(offset) + count > bytes.size())
    XlsMessages::ThrowException(XlsErr::ErrInternal);
  Put(bytes.data() + offset, count);
}

std::vector<uint8_t> MemOle2::GetBytes() const {
  const auto* memory = dynamic_cast<const morvaine::runtime::TMemoryStream*>(FStream);
  if (!memory) TVevMessages::ThrowException(VevErr::InternalError);
  return {memory->Memory().begin(), memory->Memory().end()};
}

void MemOle2::SaveBytes(std::span<uint8_t> buffer, int32_t offset) {
  const int64_t size = FStream->Size();
  if (size == 0) return;
  if (offset < 0 || static_cast<int64_t>(offset) + size > static_cast<int64_t>(buffer.size()))
    XlsMessages::ThrowException(XlsErr::ErrInternal);
  // Reading starts at 0 and runs to the end, which leaves the position there, so later writes
  // append.
  FStream->SetPosition(0);
  int64_t done = 0;
  // Read may return fewer bytes than asked, hence the loop; no progress before size bytes is an
  // error.
  while (done < size) {
    const int32_t n = FStream->Read(buffer.data() + offset + done, static_cast<int32_t>(size - done));
    if (n <= 0) XlsMessages::ThrowException(XlsErr::ErrEofReached, {size - done});
    done += n;
  }
}

} // namespace sarvex
