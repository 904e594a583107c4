#pragma once
// The library's single hash function, 32-bit MurmurHash3 (x86 variant), and the hash helpers
// that value records and keys build their hash codes from. String switches of the XML readers
// compare SwitchHash results against constants computed at compile time, so the string forms
// are constexpr and every value is bit-exact.
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace sarvex {

class TSarvexObject;

namespace detail {

constexpr uint32_t Rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }
constexpr uint64_t Rotl64(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

constexpr uint32_t MixBlock(uint32_t k) {
  k *= 0xcc9e2d51u;
  k = Rotl32(k, 15);
  k *= 0x1b873593u;
  return k;
}

constexpr uint32_t MixHead(uint32_t h, uint32_t k) {
  h ^= MixBlock(k);
  h = Rotl32(h, 13);
  return h * 5u + 0xe6546b64u;
}

constexpr uint32_t Finalise(uint32_t h, uint32_t byteLength) {
  h ^= byteLength;
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

} // namespace detail

// MurmurHash3 of a byte block with the given seed; the 32 result bits read as signed.
constexpr int32_t SarvexHash(std::span<const uint8_t> data, uint32_t seed) {
  uint32_t h = seed;
  const size_t blocks = data.size() / 4;
  for (size_t i = 0; i < blocks; ++i) {
    const size_t p = i * 4;
    const uint32_t k = uint32_t(data[p]) | (uint32_t(data[p + 1]) << 8) | (uint32_t(data[p + 2]) << 16) |
                       (uint32_t(data[p + 3]) << 24);
    h = detail::MixHead(h, k);
  }
  const size_t tail = blocks * 4;
  uint32_t k = 0;
  switch (data.size() & 3) {
  case 3: k ^= uint32_t(data[tail + 2]) << 16; [[fallthrough]];
  case 2: k ^= uint32_t(data[tail + 1]) << 8; [[fallthrough]];
  case 1:
    k ^= uint32_t(data[tail]);
    h ^= detail::MixBlock(k);
  }
  return static_cast<int32_t>(detail::Finalise(h, static_cast<uint32_t>(data.size())));
}

// Same as above for a raw block (data may be null when byteLength is 0).
int32_t SarvexHash(const void* data, size_t byteLength, uint32_t seed);

// MurmurHash3, seed 0, of the string's UTF-16LE bytes (two bytes per code unit).
constexpr int32_t SarvexHash(std::u16string_view s) {
  uint32_t h = 0;
  const size_t pairs = s.size() / 2;
  for (size_t i = 0; i < pairs; ++i)
    h = detail::MixHead(h, uint32_t(s[2 * i]) | (uint32_t(s[2 * i + 1]) << 16));
  if (s.size() & 1) h ^= detail::MixBlock(uint32_t(s.back()));
  return static_cast<int32_t>(detail::Finalise(h, static_cast<uint32_t>(s.size() * 2)));
}

// A hash of a text's UTF-16 code units for in-memory indexes, the same whether the units come as
// UTF-16 or, all below 256, as Latin-1 bytes: a string can be looked up in either form without
// converting it. Four units make one 64-bit word, multiplied into the hash, which takes about
// half the work of SarvexHash; nothing stores it, so it may change between versions.
template <class TUnit>
  requires(sizeof(TUnit) <= 2)
uint32_t UnitsHash(std::span<const TUnit> units) {
  static_assert(std::endian::native == std::endian::little, "units are read as little-endian words");
  // Four units as 16-bit lanes of a word, the first lowest.
  const auto word = [&](size_t at) {
    if constexpr (sizeof(TUnit) == 2) {
      uint64_t w;
      std::memcpy(&w, units.data() + at, 8);
      return w;
    } else {
      uint32_t bytes;
      std::memcpy(&bytes, units.data() + at, 4);
      uint64_t w = bytes;
      w = (w | (w << 16)) & 0x0000FFFF0000FFFFull;
      return (w | (w << 8)) & 0x00FF00FF00FF00FFull;
    }
  };
  constexpr uint64_t K = 0x9E3779B97F4A7C15ull;
  uint64_t h = (units.size() + 1) * K;
  size_t i = 0;
  for (; i + 4 <= units.size(); i += 4) h = (detail::Rotl64(h, 23) ^ word(i)) * K;
  if (i < units.size()) {
    uint64_t last = 0;
    for (size_t j = 0; i + j < units.size(); ++j) last |= uint64_t(uint16_t(units[i + j])) << (16 * j);
    h = (detail::Rotl64(h, 23) ^ last) * K;
  }
  // The high bits, which the multiplications mixed best, reach the low ones that pick a place.
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  return static_cast<uint32_t>(h);
}

// The value string switches compare with their precomputed case constants.
constexpr int32_t SwitchHash(std::u16string_view s) { return SarvexHash(s); }

// One item of GetHashObj: a value tagged with its kind. Kinds without a hash of their own
// (wide characters, raw pointers) hash as 0. A string item refers to its text, which must
// outlive the item.
class THashObjItem {
public:
  enum class TKind { Integer, Boolean, Char, Double, String, Object, Int64, Other };

  THashObjItem(int32_t v) : FKind(TKind::Integer), FInt(v) {}
  template <std::same_as<bool> B>
  THashObjItem(B v) : FKind(TKind::Boolean), FInt(v ? 1 : 0) {}
  THashObjItem(char v) : FKind(TKind::Char), FInt(static_cast<unsigned char>(v)) {}
  THashObjItem(double v) : FKind(TKind::Double), FDouble(v) {}
  THashObjItem(long double v) : FKind(TKind::Double), FDouble(static_cast<double>(v)) {}
  THashObjItem(std::u16string_view v) : FKind(TKind::String), FString(v) {}
  THashObjItem(const char16_t* v) : FKind(TKind::String), FString(v ? std::u16string_view(v) : std::u16string_view()) {}
  THashObjItem(const std::u16string& v) : FKind(TKind::String), FString(v) {}
  THashObjItem(const TSarvexObject* v) : FKind(TKind::Object), FObject(v) {}
  THashObjItem(int64_t v) : FKind(TKind::Int64), FInt64(v) {}
  THashObjItem(char16_t) : FKind(TKind::Other) {}
  THashObjItem(const void*) : FKind(TKind::Other) {}

  int32_t Code() const;

private:
  TKind FKind;
  int32_t FInt = 0;
  int64_t FInt64 = 0;
  double FDouble = 0;
  std::u16string_view FString;
  const TSarvexObject* FObject = nullptr;
};

// Lower-casing used by every case-insensitive hash and comparison of the library: full Unicode
// case mapping independent of the process locale, so hash codes never change with the environment.
std::u16string LowerCaseForHash(std::u16string_view s);

struct HashCoder {
  // 0 for the empty string, otherwise SarvexHash.
  static int32_t Hash(std::u16string_view s) { return s.empty() ? 0 : SarvexHash(s); }
  static int32_t Hash(const char16_t* s) { return s ? Hash(std::u16string_view(s)) : 0; }
  static int32_t Hash(const std::u16string& s) { return Hash(std::u16string_view(s)); }
  // Hash of the string lower-cased by full Unicode case mapping.
  static int32_t HashCaseInsensitive(std::u16string_view s);
  // Exactly bool: a pointer or a number must not silently pick this overload.
  template <std::same_as<bool> B>
  static int32_t Hash(B value) { return value ? 1 : 0; }
  static int32_t Hash(int64_t value);
  static int32_t Hash(std::span<const uint8_t> bytes) { return bytes.empty() ? 0 : SarvexHash(bytes, 0); }
  // Mantissa and exponent hashed separately, so -0.0 and +0.0 agree.
  static int32_t Hash(double value);
  // h = 7, then GetHashIncremental(h, Hash(s)) for each string.
  static int32_t Hash(std::span<const std::u16string> strings);
  // h = 17, then each integer hashed with the previous result as seed.
  static int32_t GetHash(std::span<const int32_t> values);
  static int32_t GetHash(std::initializer_list<int32_t> values) {
    return GetHash(std::span<const int32_t>(values.begin(), values.size()));
  }
  static int32_t GetHashIncremental(int32_t h, int32_t value);
  static int32_t IncrementalHash(int32_t h, int32_t value) { return GetHashIncremental(h, value); }
  static int32_t GetHashObj(std::initializer_list<THashObjItem> items);
  static int32_t GetHashObj(std::span<const THashObjItem> items);
};

} // namespace sarvex
