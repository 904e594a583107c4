#include "runtime/DelimitedText.h"

namespace morvaine::runtime {

namespace {

bool isControl(char16_t c) { return c < u' '; }

} // namespace

std::vector<std::u16string> SplitDelimitedText(std::u16string_view text, char16_t delimiter) {
  std::vector<std::u16string> items;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && isControl(text[i])) ++i;
  while (i < n) {
    std::u16string item;
    if (text[i] == u'"') {
      // A quoted item ends at its closing quote; a doubled quote stands for one.
      ++i;
      while (i < n) {
        const size_t quote = text.find(u'"', i);
        const size_t end = quote == std::u16string_view::npos ? n : quote;
        item.append(text.substr(i, end - i));
        i = end;
        if (i == n) break;
        if (i + 1 < n && text[i + 1] == u'"') {
          item += u'"';
          i += 2;
          continue;
        }
        ++i;
        break;
      }
    } else {
      const size_t start = i;
      while (i < n && text[i] != delimiter && !isControl(text[i])) ++i;
      item.assign(text.substr(start, i - start));
    }
    items.push_back(std::move(item));
    // Control characters around a delimiter make one separator with it.
    while (i < n && isControl(text[i])) ++i;
    if (i < n && text[i] == delimiter) {
      if (i + 1 == n) items.emplace_back(); // a trailing delimiter ends with an empty item
      ++i;
      while (i < n && isControl(text[i])) ++i;
    }
  }
  return items;
}

} // namespace morvaine::runtime
