/*
 * Implements shared helpers that mostly turn on exact edge rules: unquoting, comparing byte ranges
 * and optional arrays, rounding, character tests, a list of doubles and a string comparer. They
 * are independent of each other, except that the comparer's order, equality and hash rest on one
 * ASCII upper-casing function and must keep doing so. The double list goes through a plain vector
 * to sort itself, and through a one-column array to become a formula value.
 */
#include "sarvex/core/VevUtils.h"

#include <algorithm>
#include <cmath>

#include "sarvex/core/FormulaValue.h"
#include "sarvex/core/Hashing.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMath.h"

namespace sarvex {

std::u16string VevUtils::UnQuote(std::u16string_view text, char16_t quote) {
  if (text.size() < 2 || text[0] != quote) return std::u16string(text);
  std::u16string r;
  // The loop stops before the last character, which is taken as the closing quote. With a single
  // quote as the quote character, 'a''b' gives a'b.
  const size_t last = text.size() - 1;
  size_t i = 1;
  while (i < last) {
    if (text[i] == quote) {
      // A pair counts as doubled only when both quotes lie before the last character; otherwise
      // the first one closes the text.
      if (i + 1 < last && text[i + 1] == quote) {
        r += quote;
        i += 2;
        continue;
      }
      // Closing quote: the rest follows unchanged.
      r.append(text.substr(i + 1));
      return r;
    }
    r += text[i++];
  }
  return r;
}

bool VevUtils::CompareMem(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool VevUtils::CompareMem(std::span<const uint8_t> a, int32_t startA, std::span<const uint8_t> b, int32_t startB,
                          int32_t count) {
  if (startA < 0 || startB < 0 || count < 0) return false;
  // Added in 64 bits, because start + count can exceed the int32_t range.
  if (static_cast<int64_t>(startA) + count > static_cast<int64_t>(a.size()) ||
      static_cast<int64_t>(startB) + count > static_cast<int64_t>(b.size()))
    return false;
  return std::equal(a.begin() + startA, a.begin() + startA + count, b.begin() + startB);
}

namespace {
template <class T>
int32_t CompareOptionalArrays(const std::optional<std::vector<T>>& a, const std::optional<std::vector<T>>& b) {
  // A missing array differs from an empty one: nullopt against an empty vector gives -1.
  if (!a) return b ? -1 : 0;
  if (!b) return 1;
  // Length outranks content, so {9} sorts before {1, 2}.
  if (a->size() != b->size()) return a->size() < b->size() ? -1 : 1;
  for (size_t i = 0; i < a->size(); ++i)
    if ((*a)[i] != (*b)[i]) return (*a)[i] < (*b)[i] ? -1 : 1;
  return 0;
}
} // namespace

int32_t VevUtils::CompareArray(const std::optional<std::vector<uint8_t>>& a,
                               const std::optional<std::vector<uint8_t>>& b) {
  return CompareOptionalArrays(a, b);
}

int32_t VevUtils::CompareArray(const std::optional<std::vector<int32_t>>& a,
                               const std::optional<std::vector<int32_t>>& b) {
  return CompareOptionalArrays(a, b);
}

// fmod is exact; a remainder computed through the quotient would give 0.9999999999999996 for (7, 3).
double VevUtils::MathMod(double a, double b) { return std::fmod(std::fmod(a, b) + b, b); }

// Values close together can still land on different sides of a rounding step: 0.000000004 becomes
// 0 and 0.000000006 becomes 0.00000001.
double VevUtils::RoundForCompare(double x) { return VevMath::Round(x, 8); }

bool CharUtils::IsSurrogatePair(std::u16string_view text, int32_t index) {
  // A high surrogate in the last position has no partner, so it is not a pair.
  if (index < 0 || static_cast<size_t>(index) + 1 >= text.size()) return false;
  const char16_t hi = text[index], lo = text[index + 1];
  return hi >= 0xD800 && hi <= 0xDBFF && lo >= 0xDC00 && lo <= 0xDFFF;
}

char16_t CharUtils::GetUniFromWin1252(uint8_t value) {
  // Bytes 128 to 159; the five undefined ones map to themselves.
  static constexpr char16_t High[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  // Byte 128 reads entry 0 and byte 159 entry 31. Outside that range the byte value already is the
  // code unit.
  if (value >= 128 && value <= 159) return High[value - 128];
  return value;
}

// Sorts a copy in ascending order and refills the list from it. The values must not include NaN,
// which breaks the ordering std::sort relies on.
void TDoubleList::Sort() {
  std::vector<double> values = ToArray();
  std::sort(values.begin(), values.end());
  FList.Clear();
  for (double v : values) FList.Add(v);
}

std::vector<double> TDoubleList::ToArray() const { return std::vector<double>(FList.begin(), FList.end()); }

TFormulaValue TDoubleList::ToFormulaValue() const {
  const int32_t n = Get_Count();
  TFormulaValueArray2 items = FormulaValueArrayCreate(n, 1);
  for (int32_t i = 0; i < n; ++i) (*items)[i][0] = TSingleFormulaValue(FList[i]);
  return TFormulaValue(items);
}

namespace {
// Only a to z change; an accented letter keeps its case, so its two forms stay different.
char16_t VevUtilsUpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }
} // namespace

// Compares code units after upper-casing, and a text that is a prefix of the other comes first.
// Folding upwards affects the order: "_" (0x5F) sorts after "a", which is compared as "A" (0x41).
int32_t TCaseInsensitiveStringComparer::Compare(const std::u16string& a, const std::u16string& b) const {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = VevUtilsUpperAscii(a[i]), y = VevUtilsUpperAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int32_t TCaseInsensitiveStringComparer::GetHashCode(const std::u16string& s) const {
  std::u16string upper(s);
  // Must fold exactly as Compare does, or equal keys would get different hashes and dictionary
  // lookups would miss them.
  for (auto& c : upper) c = VevUtilsUpperAscii(c);
  return HashCoder::Hash(upper);
}

const std::shared_ptr<const TCaseInsensitiveStringComparer>& TCaseInsensitiveStringComparer::Instance() {
  static const std::shared_ptr<const TCaseInsensitiveStringComparer> instance =
      std::make_shared<TCaseInsensitiveStringComparer>();
  return instance;
}

double TSarvexConfig::Get_DpiForReadingImages() { return TVevConsts::DpiForReadingImages; }

} // namespace sarvex
