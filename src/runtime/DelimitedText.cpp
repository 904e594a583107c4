#include "runtime/DelimitedText.h"

namespace morvaine::runtime {

std::vector<std::u16string> SplitDelimitedText(std::u16string_view text, char16_t delimiter) {
  std::vector<std::u16string> items;
  if (text.empty()) return items;
  const size_t n = text.size();
  size_t i = 0;
  while (true) {
    std::u16string item;
    if (i < n && text[i] == u'"') {
      ++i;
      while (i < n) {
        if (text[i] == u'"') {
          if (i + 1 < n && text[i + 1] == u'"') {
            item += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    }
    while (i < n && text[i] != delimiter && text[i] >= u' ') item += text[i++];
    items.push_back(std::move(item));
    if (i >= n) break;
    if (++i >= n) {
      items.emplace_back();
      break;
    }
  }
  return items;
}

} // namespace morvaine::runtime
