#pragma once
// Splitting of delimited text as the classic string lists read it: items are separated by the delimiter
// and by control characters (a run of control characters, with or without one delimiter in it, is one
// separator; leading and trailing ones separate nothing), empty items between two delimiters count (also
// after a trailing delimiter), and an item that starts with a double quote ends at the closing quote, a
// doubled quote standing for one. An empty text gives no item.
#include <string>
#include <string_view>
#include <vector>

namespace morvaine::runtime {

std::vector<std::u16string> SplitDelimitedText(std::u16string_view text, char16_t delimiter);

} // namespace morvaine::runtime
