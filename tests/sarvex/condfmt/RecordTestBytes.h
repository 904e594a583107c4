#pragma once
// What the conditional-format record tests share: little-endian fields of a body, the XLS error
// code an action raises, and a trace listener that collects the kinds reported.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/XlsMessages.h"

namespace sarvex::test {

inline uint32_t W(const std::vector<uint8_t>& d, size_t pos) { return d.at(pos) | (d.at(pos + 1) << 8); }
inline uint32_t D(const std::vector<uint8_t>& d, size_t pos) { return W(d, pos) | (W(d, pos + 2) << 16); }
inline double F(const std::vector<uint8_t>& d, size_t pos) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | d.at(pos + static_cast<size_t>(i));
  return std::bit_cast<double>(bits);
}

// A record body built field by field, little-endian.
struct TBytes {
  std::vector<uint8_t> D;
  TBytes& U8(uint32_t v) {
    D.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  TBytes& U16(uint32_t v) { return U8(v).U8(v >> 8); }
  TBytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  TBytes& Zeros(size_t n) {
    D.insert(D.end(), n, 0);
    return *this;
  }
  TBytes& Add(const std::vector<uint8_t>& more) {
    D.insert(D.end(), more.begin(), more.end());
    return *this;
  }
};

// The XLS error code the action raises; -1 when it raises none.
inline int32_t XlsErrorCodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESarvexXlsAdapterException& e) {
    return static_cast<int32_t>(e.ErrorCode());
  }
  return -1;
}

class TCollectTrace : public ISarvexTraceListener {
public:
  void OnError(const TSarvexErrorInfo& info) override { Kinds.push_back(info.ErrorKind()); }
  std::vector<SarvexError> Kinds;
};

} // namespace sarvex::test
