#pragma once
// The JSON number of an RK value, the number form XLS cells hold inline, written from the RK's
// own integer where that is exact: whole numbers and hundredths, most of a sheet's numbers.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "CellValueJson.h"
#include "JsonLine.h"
#include "sarvex/records/CellRecord.h"

namespace morvaine::test {

// Writes the number an RK value stands for as WriteJsonNumber writes it and returns the end.
// An RK is a whole number n, or n hundredths, whenever the number it holds before the division by
// 100 (an integer, or a double cut to its top 30 bits) is whole. Its double is then the one
// nearest that decimal, and a decimal of 15 digits or fewer is the only one that reads back as
// its double, so its digits are the shortest text. Below 100000 as a whole number, and below
// 100000 in its whole part as hundredths, fixed notation is never longer than scientific
// notation, so that text is written straight from n. Every other RK takes the general conversion.
inline char* WriteRKNumber(char* at, int32_t rk) {
  const bool hundredths = (rk & 1) != 0;
  const double base = (rk & 2) != 0
                          ? static_cast<double>(rk >> 2)
                          : std::bit_cast<double>(static_cast<uint64_t>(static_cast<uint32_t>(rk) & 0xFFFFFFFCu) << 32);
  if (std::fabs(base) < (hundredths ? 1e7 : 1e5) && base == static_cast<double>(static_cast<int32_t>(base))) {
    const auto n = static_cast<int32_t>(base);
    const uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    if (n < 0) *at++ = '-';
    if (!hundredths) return std::to_chars(at, at + 10, magnitude).ptr;
    at = std::to_chars(at, at + 10, magnitude / 100).ptr;
    if (const uint32_t cents = magnitude % 100; cents != 0) {
      *at++ = '.';
      *at++ = static_cast<char>('0' + cents / 10);
      if (cents % 10 != 0) *at++ = static_cast<char>('0' + cents % 10);
    }
    return at;
  }
  return WriteJsonNumber(at, sarvex::TRKRecord::GetValue(rk));
}

// "type":"number","value":... of an RK value; at most MaxNumberTypeAndValueBytes.
inline char* WriteRKTypeAndValue(char* at, int32_t rk) {
  return WriteRKNumber(detail::WriteLiteral(at, "\"type\":\"number\",\"value\":"), rk);
}

} // namespace morvaine::test
