#pragma once
// Brings cell and formula values into the kinds a cell may hold, and reads the number a cell
// contributes to a numeric context.
#include <cstdint>

#include "sarvex/core/CellValue.h"
#include "sarvex/core/FormulaValue.h"

namespace sarvex {

struct TExcelTypes {
  // The error code reported for a value that is no error.
  static constexpr int32_t NoError = 255;

  // A date-time becomes its serial in the given date system; a formula is rebuilt from its
  // formula; anything else is returned unchanged.
  static TCellValue ConvertToAllowedObject(const TCellValue& value, bool dates1904);
  // An array gives its top-left element (empty without rows or columns), a date-time its serial,
  // a missing argument the number 0.
  static TSingleFormulaValue ConvertToAllowedObject(const TFormulaValue& value, bool dates1904);
  static TSingleFormulaValue ConvertToAllowedObject(const TSingleFormulaValue& value, bool dates1904);

  // Numbers give themselves, errors 0 with their code, booleans 1 or 0, strings 1 unless empty,
  // anything else 0. Date-times count in the 1900 date system.
  static double GetNumberFromObject(const TCellValue& value, TCellContentKind& kind, int32_t& errorCode);
};

} // namespace sarvex
