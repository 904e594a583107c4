#pragma once
// Helpers shared by the tests that compare our reading of .xls files with python3's.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "TestPaths.h"

namespace morvaine::test {

// The .xls files of the sample corpus, sorted; none when the corpus is not there.
inline std::vector<std::filesystem::path> CorpusXls() {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  const fs::path dir = fs::path(morvaine::test::CorpusDir()) / "xls";
  if (!fs::exists(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".xls") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The non-empty lines of a script's output.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// Text as the upper-case hex of its UTF-16LE bytes, the form the scripts print names in.
inline std::string HexUtf16Le(std::u16string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char16_t c : text)
    for (int b : {c & 0xFF, c >> 8}) {
      out += digits[b >> 4];
      out += digits[b & 15];
    }
  return out;
}

// Bytes as lower-case hex.
inline std::string HexBytes(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string r;
  for (unsigned char c : s) {
    r += digits[c >> 4];
    r += digits[c & 15];
  }
  return r;
}

} // namespace morvaine::test
