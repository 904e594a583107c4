/*
 * Reduces values to what a cell may hold and turns a cell value into a number. The conversions
 * share one rule, that a date-time becomes its serial number; an array is first reduced to its
 * top-left item, which then goes through the single-value overload.
 */
#include "sarvex/core/ExcelTypes.h"

#include "sarvex/core/VevDateTime.h"

namespace sarvex {

TCellValue TExcelTypes::ConvertToAllowedObject(const TCellValue& value, bool dates1904) {
  if (value.IsDateTime()) return TCellValue(TVevDateTime::ToOADate(dates1904, value.AsDateTime()));
  if (value.IsFormula()) return TCellValue(value.AsFormula());
  return value;
}

TSingleFormulaValue TExcelTypes::ConvertToAllowedObject(const TFormulaValue& value, bool dates1904) {
  if (value.IsArray()) {
    const TFormulaValueArray2 items = value.AsArray();
    // The column count is what catches an array without rows: GetArrayLength then gives 1 for
    // dimension 0 but 0 for dimension 1.
    if (GetArrayLength(items, 0) < 1 || GetArrayLength(items, 1) < 1) return TSingleFormulaValue::Empty();
    return ConvertToAllowedObject(value.GetItems(0, 0), dates1904);
  }
  if (value.IsMissingArg()) return TSingleFormulaValue(0.0);
  return ConvertToAllowedObject(value.AsSingleValue(), dates1904);
}

TSingleFormulaValue TExcelTypes::ConvertToAllowedObject(const TSingleFormulaValue& value, bool dates1904) {
  if (value.IsDateTime()) return TSingleFormulaValue(TVevDateTime::ToOADate(dates1904, value.AsDateTime()));
  return value;
}

double TExcelTypes::GetNumberFromObject(const TCellValue& value, TCellContentKind& kind, int32_t& errorCode) {
  // Converting first means a date-time is read as its serial, and kind reports the converted
  // value.
  const TCellValue v = ConvertToAllowedObject(value, false);
  kind = v.Kind;
  errorCode = NoError;
  switch (v.Kind) {
  case TCellContentKind::Number: return v.AsNumber();
  case TCellContentKind::Error: errorCode = static_cast<int32_t>(v.AsError()); return 0;
  case TCellContentKind::Boolean: return v.AsBoolean() ? 1 : 0;
  case TCellContentKind::StringValue: return v.AsString().Value().empty() ? 0 : 1;
  default: return 0;
  }
}

} // namespace sarvex
