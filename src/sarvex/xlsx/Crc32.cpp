#include "sarvex/xlsx/Crc32.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace sarvex {

namespace {

uint32_t ZlibCrc(uint32_t crc, const uint8_t* data, size_t count) {
  return static_cast<uint32_t>(crc32_z(crc, data, count));
}

#if defined(__x86_64__)
#define SARVEX_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

SARVEX_FOLD_TARGET inline __m128i Load(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x times the two halves of k, plus the next 16 bytes.
SARVEX_FOLD_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), _mm_clmulepi64_si128(x, k, 0x00)), next);
}

// Folds 64 bytes at a time with carry-less multiplication and reduces the remainder by Barrett's
// method (Gopal, Ozturk et al., "Fast CRC Computation for Generic Polynomials Using PCLMULQDQ
// Instruction", Intel 2009; the constants are the paper's for the bit-reflected CRC-32).
// Takes and gives the inverted running value; count is at least 64 and a multiple of 16.
SARVEX_FOLD_TARGET uint32_t FoldedCrc(uint32_t crc, const uint8_t* p, size_t count) {
  alignas(16) static const uint64_t K1K2[2] = {0x0154442bd4, 0x01c6e41596}; // folding by 512 bits
  alignas(16) static const uint64_t K3K4[2] = {0x01751997d0, 0x00ccaa009e}; // folding by 128 bits
  alignas(16) static const uint64_t K5K0[2] = {0x0163cd6124, 0};            // 96 bits to 64
  alignas(16) static const uint64_t Poly[2] = {0x01db710641, 0x01f7011641}; // the polynomial, Barrett's quotient

  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48);
  p += 64;
  count -= 64;
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(K1K2));
  for (; count >= 64; p += 64, count -= 64) {
    x1 = Fold(x1, k, Load(p));
    x2 = Fold(x2, k, Load(p + 16));
    x3 = Fold(x3, k, Load(p + 32));
    x4 = Fold(x4, k, Load(p + 48));
  }
  // Four lanes into one, then the remaining 16-byte pieces.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(K3K4));
  x1 = Fold(x1, k, x2);
  x1 = Fold(x1, k, x3);
  x1 = Fold(x1, k, x4);
  for (; count >= 16; p += 16, count -= 16) x1 = Fold(x1, k, Load(p));

  // 128 bits to 64.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x2 = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(K5K0));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00), x2);
  // Barrett reduction to 32 bits.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(Poly));
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), k, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, x2), 1));
}

#undef SARVEX_FOLD_TARGET

bool CanFold() {
  static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return can;
}
#endif

} // namespace

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t count) {
#if defined(__x86_64__)
  if (count >= 64 && CanFold()) {
    const size_t folded = count & ~size_t{15};
    crc = ~FoldedCrc(~crc, data, folded);
    data += folded;
    count -= folded;
  }
#endif
  return count == 0 ? crc : ZlibCrc(crc, data, count);
}

} // namespace sarvex
