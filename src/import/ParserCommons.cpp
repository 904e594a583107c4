/*
 * Cuts file-name parts out of a path as new strings, searching from the end.
 */
#include "import/ParserCommons.h"

namespace morvaine {

std::u16string ExtractFileName(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

std::u16string ExtractFileExt(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  // The folder is dropped first, so its dots never count: "a.b/c" has no extension.
  const std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string_view::npos ? std::u16string() : std::u16string(name.substr(dot));
}

} // namespace morvaine
