#pragma once
// Bare record streams built byte by byte, for tests of the readers of older files.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace sarvex::test {

using Bytes = std::vector<uint8_t>;

// Appends a record: id, body length, body.
inline void Add(Bytes& stream, uint16_t id, const Bytes& body) {
  stream.push_back(static_cast<uint8_t>(id));
  stream.push_back(static_cast<uint8_t>(id >> 8));
  stream.push_back(static_cast<uint8_t>(body.size()));
  stream.push_back(static_cast<uint8_t>(body.size() >> 8));
  stream.insert(stream.end(), body.begin(), body.end());
}

// A byte string with its 8-bit length in front.
inline Bytes Text8(const std::string& text) {
  Bytes out{static_cast<uint8_t>(text.size())};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// One record: id, body length, body.
inline Bytes Record(uint16_t id, const Bytes& body) {
  Bytes out;
  Add(out, id, body);
  return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

} // namespace sarvex::test
