#pragma once
// Byte-array and stream helpers. Offsets and counts are checked against the arrays; a bad one
// raises "Index out of bounds" before anything is copied.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "runtime/Stream.h"

namespace sarvex {

using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TStream;

// count bytes from source[sourceOffset] to dest[destOffset].
void ValueArray_Copy(std::span<const uint8_t> source, int32_t sourceOffset, std::span<uint8_t> dest,
                     int32_t destOffset, int32_t count);
// count bytes from the start of source to the start of dest.
void ValueArray_Copy(std::span<const uint8_t> source, std::span<uint8_t> dest, int32_t count);
// count bytes from the start of source to dest[destOffset].
void ValueArray_Copy(std::span<const uint8_t> source, std::span<uint8_t> dest, int32_t destOffset, int32_t count);
// count bytes from a raw memory block at sourceOffset (the caller vouches for its size).
void ValueArray_Copy(const void* source, int32_t sourceOffset, std::span<uint8_t> dest, int32_t destOffset,
                     int32_t count);
// The 8 bytes of value, little-endian, to dest[destOffset].
void ValueArray_Copy(int64_t value, std::span<uint8_t> dest, int32_t destOffset);

// Same length and same bytes; two empty arrays are the same.
bool SameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b);

std::vector<uint8_t> MakeDynArray(std::initializer_list<uint8_t> bytes);
std::vector<uint8_t> MakeDynArray(const void* data, int32_t count);
std::vector<std::u16string> MakeDynArray(std::initializer_list<std::u16string> strings);

// A new stream holding a copy of the bytes (or of count bytes from offset), at position 0.
std::unique_ptr<TMemoryStream> TMemoryStream_Create(std::span<const uint8_t> bytes);
std::unique_ptr<TMemoryStream> TMemoryStream_Create(std::span<const uint8_t> bytes, int32_t offset, int32_t count);
// A copy of the stream's whole content.
std::vector<uint8_t> TMemoryStream_ToArray(const TMemoryStream& stream);

void Stream_WriteByte(TStream& stream, uint8_t value);

// Reads until count bytes are in the buffer; a read answering 0 or less first raises
// EReadError "Stream read error".
void StreamReadAll(TStream& stream, void* buffer, int32_t count);
// Writes until count bytes are written; a write answering 0 or less raises EWriteError
// "Stream write Error".
void StreamWriteAll(TStream& stream, const void* buffer, int32_t count);

struct TStreamAux {
  static void ReadAll(TStream& stream, void* buffer, int32_t count) { StreamReadAll(stream, buffer, count); }
  static void WriteAll(TStream& stream, const void* buffer, int32_t count) { StreamWriteAll(stream, buffer, count); }
};

} // namespace sarvex
