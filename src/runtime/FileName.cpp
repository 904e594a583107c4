/*
 * Cuts a path at the last slash and at the last dot of the name behind it, two positions from
 * which the text functions copy their part, while only the existence test asks the file system.
 */
#include "runtime/FileName.h"

#include "runtime/Unicode.h"

#include <sys/stat.h>

namespace morvaine::runtime {

namespace {

size_t nameStart(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  return slash == std::u16string_view::npos ? 0 : slash + 1;
}

// A dot before the last slash belongs to a folder, so "/a.d/b" has no extension and gives the
// path's size, where a substring is empty and a new extension is appended.
size_t extStart(std::u16string_view path) {
  const size_t dot = path.rfind(u'.');
  return dot == std::u16string_view::npos || dot < nameStart(path) ? path.size() : dot;
}

} // namespace

std::u16string ExtractFilePath(std::u16string_view path) { return std::u16string(path.substr(0, nameStart(path))); }

std::u16string ExtractFileDir(std::u16string_view path) {
  const size_t start = nameStart(path);
  if (start == 0) return {};
  return std::u16string(path.substr(0, start == 1 ? 1 : start - 1));
}

std::u16string ExtractFileName(std::u16string_view path) { return std::u16string(path.substr(nameStart(path))); }

std::u16string ExtractFileExt(std::u16string_view path) { return std::u16string(path.substr(extStart(path))); }

std::u16string ChangeFileExt(std::u16string_view path, std::u16string_view ext) {
  return std::u16string(path.substr(0, extStart(path))) + std::u16string(ext);
}

bool FileExists(std::u16string_view path) {
  struct stat st {};
  return ::stat(Utf16ToUtf8(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace morvaine::runtime
