#pragma once
// Splitting of delimited text as the classic string lists read it: items are separated by the delimiter
// and by control characters, empty items count (also after a trailing delimiter), and an item that starts
// with a double quote runs to the closing quote, a doubled quote standing for one. An empty text gives
// no item.
#include <string>
#include <string_view>
#include <vector>

namespace morvaine::runtime {

std::vector<std::u16string> SplitDelimitedText(std::u16string_view text, char16_t delimiter);

} // namespace morvaine::runtime
