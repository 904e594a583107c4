#include "sarvex/core/ExcelFile.h"

namespace sarvex {

TExcelFile::~TExcelFile() = default;

} // namespace sarvex
