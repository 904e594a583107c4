#pragma once
// Settings read from a file that lie outside what spreadsheet programs accept (a zoom of 5000 %,
// a print scale of 0, a million calculation iterations) are brought into range with a trace
// entry, so that a corrupt file neither fails nor passes the value on.
#include <cstdint>
#include <string_view>

namespace sarvex {

struct TReadLimit {
  int32_t Min;
  int32_t Max;
};

inline constexpr TReadLimit ZoomLimit{10, 400};
inline constexpr TReadLimit PrintScaleLimit{10, 400};
inline constexpr TReadLimit IterationLimit{1, 32767};

// value clamped to the limit; a value outside it adds a trace entry naming what was read.
int32_t ClampRead(int64_t value, TReadLimit limit, std::u16string_view what);

} // namespace sarvex
