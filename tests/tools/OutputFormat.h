#pragma once
// The save format a tool's output path names by its extension.
#include <string>

#include "sarvex/core/ExcelFile.h"

namespace morvaine::test {

// The extension of the path in lower case; empty without one.
inline std::string LowerExtension(const std::string& path) {
  const size_t slash = path.rfind('/'), dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  for (char& ch : ext)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return ext;
}

// Xls for ".xls", Xlsx for ".xlsx", Pxl for ".pxl" (any case); Automatic for any other or none.
inline sarvex::TFileFormats OutputFormat(const std::string& path) {
  const std::string ext = LowerExtension(path);
  if (ext == ".xls") return sarvex::TFileFormats::Xls;
  if (ext == ".xlsx") return sarvex::TFileFormats::Xlsx;
  if (ext == ".pxl") return sarvex::TFileFormats::Pxl;
  return sarvex::TFileFormats::Automatic;
}

// OutputFormat, and the other packages: Xlsx for the template ".xltx", Xlsm for the macro-enabled
// ".xlsm" and ".xltm" (the library takes a template from the name).
inline sarvex::TFileFormats PackageOutputFormat(const std::string& path) {
  const std::string ext = LowerExtension(path);
  if (ext == ".xltx") return sarvex::TFileFormats::Xlsx;
  if (ext == ".xlsm" || ext == ".xltm") return sarvex::TFileFormats::Xlsm;
  return OutputFormat(path);
}

} // namespace morvaine::test
