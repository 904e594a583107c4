#pragma once
#include <string_view>

namespace sarvex {

struct TFFile {
  // Deletes a file. A file that is not there is no error; one that cannot be deleted (or a
  // folder) raises std::filesystem::filesystem_error.
  static void Delete(std::u16string_view path);
};

} // namespace sarvex
