#pragma once
// The save format a tool's output path names by its extension.
#include <string>

#include "sarvex/core/ExcelFile.h"

namespace morvaine::test {

// Xls for ".xls", Xlsx for ".xlsx", Pxl for ".pxl" (any case); Automatic for any other or none.
inline sarvex::TFileFormats OutputFormat(const std::string& path) {
  const size_t slash = path.rfind('/'), dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return sarvex::TFileFormats::Automatic;
  std::string ext = path.substr(dot);
  for (char& ch : ext)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  if (ext == ".xls") return sarvex::TFileFormats::Xls;
  if (ext == ".xlsx") return sarvex::TFileFormats::Xlsx;
  if (ext == ".pxl") return sarvex::TFileFormats::Pxl;
  return sarvex::TFileFormats::Automatic;
}

} // namespace morvaine::test
