#pragma once
// How the formula readers reach a workbook's table of sheet references (the EXTERNSHEET entries
// that 3-D references and external names point through).
#include <cstdint>

namespace sarvex {

class IReferences {
public:
  virtual ~IReferences() = default;
  // True when the entry at the 0-based index points to sheets of this workbook.
  virtual bool IsLocalSheet(int32_t externSheet) const = 0;
};

} // namespace sarvex
