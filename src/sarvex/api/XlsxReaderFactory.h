#pragma once
// The XLSX package reader as the workbook object sees it. The reader lives in the package layer
// above this one, so a workbook object is handed one (XlsxReader of TXlsFile); without one, no
// package is recognised and an XLSX file is reported as of an unknown format.
#include "runtime/Stream.h"

namespace sarvex {

using morvaine::runtime::TStream;

class TXlsFile;
class TWorkbook;

// What a package said about itself besides the workbook.
struct TXlsxLoadInfo {
  bool Strict = false;
  bool Macros = false;
  bool FullCalcOnLoad = false;
};

class IXlsxReaderFactory {
public:
  virtual ~IXlsxReaderFactory() = default;
  // Reads the package (plain, or encrypted with the file's open password) into workbook, a new
  // model standing in for the file's while it loads. With tryOnly, a stream that is neither a
  // zip package nor an encrypted one gives false and is left at its position; everything else
  // raises.
  virtual bool LoadXlsx(TXlsFile& file, TWorkbook& workbook, TStream& stream, bool tryOnly,
                        TXlsxLoadInfo& info) const = 0;
};

} // namespace sarvex
