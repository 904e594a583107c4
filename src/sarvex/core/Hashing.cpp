/*
 * Computes the hash codes that need run-time work: numbers, lower-cased text and lists of mixed
 * values. Numbers are first laid out as little-endian bytes, so the codes do not depend on the
 * byte order of the machine. Lists are chained by passing the hash so far as the seed of the next
 * step, which makes the order of the items matter.
 */
#include "sarvex/core/Hashing.h"

#include <cmath>
#include <cstring>

#include "runtime/StrUtils.h"
#include "runtime/Unicode.h"
#include "sarvex/core/SarvexObject.h"

namespace sarvex {

namespace {

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutLe64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t HashInt32(int32_t value, int32_t seed) {
  uint8_t b[4];
  PutLe32(b, static_cast<uint32_t>(value));
  return SarvexHash(std::span<const uint8_t>(b, 4), static_cast<uint32_t>(seed));
}

} // namespace

int32_t SarvexHash(const void* data, size_t byteLength, uint32_t seed) {
  if (byteLength == 0) return SarvexHash(std::span<const uint8_t>(), seed);
  return SarvexHash(std::span<const uint8_t>(static_cast<const uint8_t*>(data), byteLength), seed);
}

std::u16string LowerCaseForHash(std::u16string_view s) {
  bool ascii = true;
  for (char16_t c : s)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  // One character outside ASCII sends the whole text to the Unicode mapping; pure ASCII text takes
  // the cheap loop below.
  if (!ascii) return morvaine::runtime::AnsiLowerCase(s);
  std::u16string r(s);
  for (auto& c : r)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return r;
}

int32_t HashCoder::HashCaseInsensitive(std::u16string_view s) {
  return s.empty() ? 0 : SarvexHash(LowerCaseForHash(s));
}

int32_t HashCoder::Hash(int64_t value) {
  uint8_t b[8];
  PutLe64(b, static_cast<uint64_t>(value));
  return SarvexHash(std::span<const uint8_t>(b, 8), 0);
}

int32_t HashCoder::Hash(double value) {
  int e = 0;
  double m = value;
  // 8.0 splits into mantissa 0.5 and exponent 4. Infinities and NaN skip frexp, which leaves their
  // exponent unspecified, and keep e = 0.
  if (std::isfinite(value)) m = std::frexp(value, &e);
  if (m == 0.0) {
    m = 0.0; // -0.0 becomes +0.0
    e = 0;
  }
  uint64_t bits = 0;
  static_assert(sizeof(bits) == sizeof(m));
  std::memcpy(&bits, &m, sizeof(bits));
  uint8_t b[8];
  PutLe64(b, bits);
  const int32_t h = SarvexHash(std::span<const uint8_t>(b, 8), 0);
  return HashInt32(static_cast<int32_t>(e), h);
}

int32_t HashCoder::Hash(std::span<const std::u16string> strings) {
  // An empty list gives 7. An empty string still adds a step, with the value 0.
  int32_t h = 7;
  for (const auto& s : strings) h = GetHashIncremental(h, Hash(s));
  return h;
}

int32_t HashCoder::GetHash(std::span<const int32_t> values) {
  int32_t h = 17;
  for (int32_t v : values) h = HashInt32(v, h);
  return h;
}

int32_t HashCoder::GetHashIncremental(int32_t h, int32_t value) { return HashInt32(value, h); }

int32_t THashObjItem::Code() const {
  switch (FKind) {
  // These are their own codes, so true and the integer 1 hash alike.
  case TKind::Integer:
  case TKind::Boolean: return FInt;
  case TKind::Char: {
    // An 8-bit character is text in the ANSI code page.
    const char c = static_cast<char>(FInt);
    return HashCoder::Hash(morvaine::runtime::DecodeCodePage(std::string_view(&c, 1), morvaine::runtime::AnsiCodePage));
  }
  case TKind::Double: return HashCoder::Hash(FDouble);
  case TKind::String: return HashCoder::Hash(FString);
  case TKind::Object: return FObject ? FObject->GetHashCode() : 0;
  case TKind::Int64: return HashCoder::Hash(FInt64);
  case TKind::Other: return 0;
  }
  return 0;
}

int32_t HashCoder::GetHashObj(std::span<const THashObjItem> items) {
  // The kind of an item is not mixed in: a list of integers gives the same result here as in
  // GetHash, and an empty list gives 17.
  int32_t h = 17;
  for (const auto& item : items) h = HashInt32(item.Code(), h);
  return h;
}

int32_t HashCoder::GetHashObj(std::initializer_list<THashObjItem> items) {
  return GetHashObj(std::span<const THashObjItem>(items.begin(), items.size()));
}

} // namespace sarvex
