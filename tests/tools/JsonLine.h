#pragma once
// JSON values for the test tools that print one JSON object per line. Each value has a writer
// that puts its text at a cursor (the caller made room for the value's longest form) and an
// appending form built on it.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/Unicode.h"

namespace morvaine::test {

// The most bytes WriteJsonString writes for a text of `units` UTF-16 units: the quotes and six
// bytes a unit (a control character as \u00XX; a unit beyond ASCII takes at most three).
constexpr size_t MaxJsonStringBytes(size_t units) { return 6 * units + 2; }

// Writes the JSON string of the text in UTF-8 at `at` and returns its end; control characters
// other than \n, \r and \t as \u00XX. A run of plain ASCII is copied in one loop, a run beyond
// ASCII converted in one go.
inline char* WriteJsonString(char* at, std::u16string_view text) {
  const auto plain = [](char16_t c) { return c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\'; };
  *at++ = '"';
  const char16_t* p = text.data();
  const char16_t* const end = p + text.size();
  while (p < end) {
    while (p < end && plain(*p)) *at++ = static_cast<char>(*p++);
    if (p == end) break;
    if (*p >= 0x80) {
      const char16_t* const from = p;
      while (p < end && *p >= 0x80) ++p;
      at += morvaine::runtime::Utf16ToUtf8(std::u16string_view(from, static_cast<size_t>(p - from)), at);
      continue;
    }
    const char16_t c = *p++;
    *at++ = '\\';
    switch (c) {
    case u'"': *at++ = '"'; break;
    case u'\\': *at++ = '\\'; break;
    case u'\n': *at++ = 'n'; break;
    case u'\r': *at++ = 'r'; break;
    case u'\t': *at++ = 't'; break;
    default: {
      constexpr char Hex[] = "0123456789abcdef";
      at = std::copy_n("u00", 3, at);
      *at++ = Hex[c >> 4];
      *at++ = Hex[c & 0xF];
    }
    }
  }
  *at++ = '"';
  return at;
}

// Appends a JSON string of the text in UTF-8, as WriteJsonString writes it.
inline void AppendJsonString(std::string& out, std::u16string_view text) {
  const size_t from = out.size();
  out.resize(from + MaxJsonStringBytes(text.size()));
  out.resize(static_cast<size_t>(WriteJsonString(out.data() + from, text) - out.data()));
}

inline std::string JsonString(std::u16string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

// The most bytes WriteJsonNumber writes ("-1.7976931348623157e+308" and the like).
constexpr size_t MaxJsonNumberBytes = 32;

namespace detail {

// The number whose shortest round-trip text has few digits, written in fixed notation without a
// general conversion: v is n / 10^k for an integer n below 10^15 and k <= 8 (found by trying each
// k). Doubles keep 15 decimal digits, so n / 10^k is then the only decimal of 15 digits or fewer
// that reads back as v: it is what the shortest text shows. That text is fixed notation unless
// scientific notation is shorter (std::to_chars prefers fixed on a tie); then, and for every other
// number, null is returned and the general conversion writes it.
inline char* WriteShortDecimal(char* at, double v) {
  static constexpr double Pow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  const double a = std::fabs(v);
  if (!(a > 0 && a < 1e15)) return nullptr;
  for (int k = 0; k < static_cast<int>(std::size(Pow10)); ++k) {
    const double scaled = a * Pow10[k];
    if (scaled >= 1e15) return nullptr;
    const auto n = static_cast<int64_t>(scaled + 0.5);
    // Both operands are exact and the division rounds correctly: equality means v is the double
    // nearest n / 10^k.
    if (static_cast<double>(n) / Pow10[k] != a) continue;
    char digits[24];
    int count = static_cast<int>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
    int decimals = k;
    while (decimals > 0 && digits[count - 1] == '0') {
      --count;
      --decimals;
    }
    int significant = count;
    while (significant > 1 && digits[significant - 1] == '0') --significant;
    // The exponent of scientific notation has two digits here: v lies between 1e-9 and 1e15.
    const int fixedLength = decimals == 0 ? count : count > decimals ? count + 1 : decimals + 2;
    const int scientificLength = significant + (significant > 1 ? 1 : 0) + 4;
    if (fixedLength > scientificLength) return nullptr;
    if (v < 0) *at++ = '-';
    if (decimals == 0) return std::copy_n(digits, count, at);
    if (count > decimals) {
      at = std::copy_n(digits, count - decimals, at);
      *at++ = '.';
      return std::copy_n(digits + count - decimals, decimals, at);
    }
    *at++ = '0';
    *at++ = '.';
    at = std::fill_n(at, decimals - count, '0');
    return std::copy_n(digits, count, at);
  }
  return nullptr;
}

} // namespace detail

// Writes the shortest text that reads back as v, std::to_chars' text; zero is always "0", never
// "-0". Whole numbers and amounts with few decimals take the direct path.
inline char* WriteJsonNumber(char* at, double v) {
  if (v == 0) {
    *at++ = '0';
    return at;
  }
  if (char* end = detail::WriteShortDecimal(at, v)) return end;
  return std::to_chars(at, at + MaxJsonNumberBytes, v).ptr;
}

inline void AppendJsonNumber(std::string& out, double v) {
  char buf[MaxJsonNumberBytes];
  out.append(buf, WriteJsonNumber(buf, v));
}

inline std::string JsonNumber(double v) {
  std::string out;
  AppendJsonNumber(out, v);
  return out;
}

// Lines on their way to a file, gathered in one buffer that goes out whenever it holds a block,
// so the output is never held whole. A line asks for room for its longest form, writes its pieces
// at the cursor and hands back where it ended.
class TLineOutput {
public:
  static constexpr size_t BlockSize = 1 << 16;

  explicit TLineOutput(std::FILE* file) : FFile(file) {}
  TLineOutput(const TLineOutput&) = delete;
  TLineOutput& operator=(const TLineOutput&) = delete;

  // The cursor, with room for `bytes` more.
  char* Room(size_t bytes) {
    if (FCapacity - FUsed < bytes) Grow(bytes);
    return FData.get() + FUsed;
  }
  // The bytes up to `end` are written; a full block goes to the file.
  void Commit(const char* end) {
    FUsed = static_cast<size_t>(end - FData.get());
    if (FUsed >= BlockSize) Flush();
  }
  void Append(std::string_view text) { Commit(std::copy(text.begin(), text.end(), Room(text.size()))); }
  // Hands over lines gathered elsewhere and empties their string.
  void Take(std::string& lines) {
    Append(lines);
    lines.clear();
  }
  void Flush() {
    if (FUsed > 0) std::fwrite(FData.get(), 1, FUsed, FFile);
    FUsed = 0;
  }

private:
  void Grow(size_t bytes) {
    const size_t capacity = std::max(FUsed + bytes, BlockSize * 2);
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    std::copy_n(FData.get(), FUsed, data.get());
    FData = std::move(data);
    FCapacity = capacity;
  }

  std::FILE* FFile;
  std::unique_ptr<char[]> FData;
  size_t FUsed = 0, FCapacity = 0;
};

} // namespace morvaine::test
