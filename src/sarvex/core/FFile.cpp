/*
 * Deletes one file by its UTF-16 path, which is converted to UTF-8 for the standard filesystem
 * library.
 */
#include "sarvex/core/FFile.h"

#include <filesystem>
#include <system_error>

#include "runtime/Unicode.h"

namespace sarvex {

void TFFile::Delete(std::u16string_view path) {
  const std::filesystem::path p(morvaine::runtime::Utf16ToUtf8(path));
  // remove would also take away an empty folder, so folders are turned down first.
  if (std::filesystem::is_directory(p))
    throw std::filesystem::filesystem_error("Cannot delete a folder as a file", p,
                                            std::make_error_code(std::errc::is_a_directory));
  std::filesystem::remove(p);
}

} // namespace sarvex
