/*
 * Builds lines, blocks and whole texts out of the one-character Read and Peek that a derived
 * reader supplies, and lets the string reader hand over its rest in one copy.
 */
#include "runtime/TextReader.h"

namespace morvaine::runtime {

int32_t TTextReader::Read(char16_t* buffer, int32_t index, int32_t count) {
  int32_t n = 0;
  for (; n < count; ++n) {
    const int32_t c = Read();
    if (c < 0) break;
    buffer[index + n] = static_cast<char16_t>(c);
  }
  return n;
}

// A break at the very end starts no extra line: "a\r\n" gives "a", then none.
std::optional<std::u16string> TTextReader::ReadLine() {
  if (Peek() < 0) return std::nullopt;
  std::u16string line;
  for (int32_t c = Read(); c >= 0; c = Read()) {
    if (c == u'\n') break;
    if (c == u'\r') {
      if (Peek() == u'\n') Read();
      break;
    }
    line.push_back(static_cast<char16_t>(c));
  }
  return line;
}

std::u16string TTextReader::ReadToEnd() {
  std::u16string text;
  for (int32_t c = Read(); c >= 0; c = Read()) text.push_back(static_cast<char16_t>(c));
  return text;
}

std::u16string TStringReader::ReadToEnd() {
  // FPos never passes FText.size(), so substr cannot throw here.
  std::u16string rest = FText.substr(FPos);
  FPos = FText.size();
  return rest;
}

} // namespace morvaine::runtime
