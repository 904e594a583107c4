#pragma once
// A workbook object's saves as bytes in memory: the XLS file and the repeatable image for hashing.
#include <cstdint>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"

namespace sarvex::test {

inline std::vector<uint8_t> SaveXls(TXlsFile& xls) {
  morvaine::runtime::TMemoryStream out;
  xls.Save(out, TFileFormats::Xls);
  return {out.Memory().begin(), out.Memory().end()};
}

inline std::vector<uint8_t> Hash(TXlsFile& xls) {
  morvaine::runtime::TMemoryStream out;
  xls.SaveForHashing(out);
  return {out.Memory().begin(), out.Memory().end()};
}

} // namespace sarvex::test
