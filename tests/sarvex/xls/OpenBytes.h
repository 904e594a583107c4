#pragma once
// Opening a workbook held in bytes, for the tests of the file readers.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"

namespace sarvex::test {

inline void OpenBytes(TXlsFile& xls, const std::vector<uint8_t>& file, TFileFormats format = TFileFormats::Automatic) {
  morvaine::runtime::TReadOnlyMemoryStream input(file);
  xls.Open(input, format, u'\t', 1, 1, {});
}

// The message the open fails with, or "opened".
inline std::string OpenBytesError(const std::vector<uint8_t>& file, TFileFormats format = TFileFormats::Automatic) {
  TXlsFile xls;
  try {
    OpenBytes(xls, file, format);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "opened";
}

} // namespace sarvex::test
