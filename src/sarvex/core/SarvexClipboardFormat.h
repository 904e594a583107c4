#pragma once
// The forms in which a cell range goes to and comes from a clipboard.
#include <cstdint>

namespace sarvex {

enum class SarvexClipboardFormat : int32_t {
  Text = 0,      // tab-separated text
  Native = 1,    // a small XLS workbook holding the range
  Rendering = 2, // a picture of the range, made by a render engine
};

} // namespace sarvex
