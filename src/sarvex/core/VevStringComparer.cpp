/*
 * Orders, equates and hashes UTF-16 text by its stored bytes, with or without case. The flag given
 * to the constructor decides whether the text is lower-cased first; comparison, equality and hash
 * share that one step, so texts that are equal also hash alike. Two shared instances, one per
 * setting, are created on first use.
 */
#include "sarvex/core/VevStringComparer.h"

#include <algorithm>

namespace sarvex {

namespace {

int32_t CompareBytes(std::u16string_view a, std::u16string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    // The low byte is looked at first, so U+0100 sorts before "A" (U+0041): 0x00 - 0x41 gives -65.
    const int lo = int(a[i] & 0xff) - int(b[i] & 0xff);
    if (lo != 0) return lo;
    return int(a[i] >> 8) - int(b[i] >> 8);
  }
  // Lengths are bounded by memory, far below 2^31 code units for any real string.
  const int64_t diff = static_cast<int64_t>(a.size()) - static_cast<int64_t>(b.size());
  // Clamped so that the narrowing to 32 bits can't flip the sign.
  return diff < 0 ? static_cast<int32_t>(std::max<int64_t>(diff, INT32_MIN))
                  : static_cast<int32_t>(std::min<int64_t>(diff, INT32_MAX));
}

} // namespace

int32_t TVevOrdinalStringComparer::CompareText(std::u16string_view a, std::u16string_view b) const {
  if (FCaseSensitive) return CompareBytes(a, b);
  return CompareBytes(LowerCaseForHash(a), LowerCaseForHash(b));
}

bool TVevOrdinalStringComparer::EqualsText(std::u16string_view a, std::u16string_view b) const {
  if (FCaseSensitive) return a == b;
  return LowerCaseForHash(a) == LowerCaseForHash(b);
}

int32_t TVevOrdinalStringComparer::HashText(std::u16string_view s) const {
  return FCaseSensitive ? SarvexHash(s) : SarvexHash(LowerCaseForHash(s));
}

const TVevOrdinalStringComparerPtr& TVevStringComparer::Ordinal() {
  static const TVevOrdinalStringComparerPtr instance = std::make_shared<const TVevOrdinalStringComparer>(true);
  return instance;
}

const TVevOrdinalStringComparerPtr& TVevIStringComparer::Ordinal() {
  static const TVevOrdinalStringComparerPtr instance = std::make_shared<const TVevOrdinalStringComparer>(false);
  return instance;
}

} // namespace sarvex
