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
  // True when the entry points to the add-in book, whose names are add-in functions; false for an
  // index outside the table.
  virtual bool IsAddinSheet(int32_t) const { return false; }
  // Whether the 0-based index is inside the table (a reader keeps a reference outside it as read,
  // for the checks after the read to name).
  virtual bool IsListedSheet(int32_t) const { return true; }
};

} // namespace sarvex
