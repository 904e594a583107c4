#pragma once
// Whether a single-byte code page can take a text: writers that must not turn characters into "?"
// choose their encoding by it.
#include <string_view>

namespace morvaine::runtime {

// True when the code page holds every character of the text, so that encoding it (EncodeCodePage)
// loses nothing.
bool CodePageHolds(std::u16string_view text, const char* codePage);

} // namespace morvaine::runtime
