/*
 * Turns the arguments of user functions into numbers, dates, texts, ranges and arrays. Single
 * values pass through GetSingleParameter, which resolves a one-cell range by recalculating that
 * cell, and dates are then built on the number reading. Number lists walk ranges, arrays and
 * single values in parameter order and hand each number to a callback. The first failure ends the
 * work with false and a formula error.
 */
#include "sarvex/core/UserDefinedFunction.h"

#include <cmath>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexFormatSettings.h"
#include "sarvex/core/VevDateTime.h"

namespace sarvex {

namespace {

// A failing argument may itself be #N/A, so error alone cannot tell success from failure; only the
// return value does.
constexpr TVevFormulaErrorValue Ok = TVevFormulaErrorValue::ErrNA;
constexpr TVevFormulaErrorValue ValueError = TVevFormulaErrorValue::ErrValue;

// An argument as a number: numbers, date-times as serials of the workbook's date system,
// booleans as 1 or 0, nothing as 0, and texts that read as numbers.
bool ArgumentToDouble(const TFormulaValue& value, bool dates1904, double& number) {
  number = 0;
  // Date-times branch off first because their serial depends on dates1904, which TryToDouble is
  // not given.
  if (value.IsDateTime()) return TVevDateTime::TryToOADate(dates1904, value.AsDateTime(), number);
  return value.TryToDouble(number, false, TSarvexFormatSettings::Current());
}

} // namespace

bool TUserDefinedFunction::CheckParameters(std::span<const TFormulaValue> parameters, int32_t expectedCount,
                                           TVevFormulaErrorValue& error) {
  // The count is tested before the contents, so a wrong count gives #VALUE! even when a parameter
  // holds another error.
  if (expectedCount >= 0 && parameters.size() != static_cast<size_t>(expectedCount)) {
    error = ValueError;
    return false;
  }
  for (const TFormulaValue& p : parameters)
    if (p.IsError()) {
      error = p.AsError();
      return false;
    }
  error = Ok;
  return true;
}

TFormulaValue TUserDefinedFunction::GetSingleParameter(TExcelFile& xls, const TFormulaValue& value) {
  if (!value.IsRange3D()) return value;
  const TXls3DRange range = value.AsRange3D();
  if (!range.IsOneCell()) return TFormulaValue(ValueError);
  const TCellValue cell = xls.GetCellValueAndRecalc(range.Sheet1, range.Top, range.Left, xls.CurrentCalcState());
  // A formula cell carries its value in FormulaResult, so that is unwrapped; other contents
  // convert directly.
  return cell.IsFormula() ? TFormulaValue(cell.FormulaResult) : cell.ToFormulaValue();
}

bool TUserDefinedFunction::TryGetDouble(TExcelFile& xls, const TFormulaValue& value, double& number,
                                        TVevFormulaErrorValue& error) {
  number = 0;
  const TFormulaValue single = GetSingleParameter(xls, value);
  // The argument's own error is passed on; #VALUE! is kept for values that do not convert.
  if (single.IsError()) {
    error = single.AsError();
    return false;
  }
  if (!ArgumentToDouble(single, xls.Get_OptionsDates1904(), number)) {
    number = 0;
    error = ValueError;
    return false;
  }
  error = Ok;
  return true;
}

bool TUserDefinedFunction::TryGetDate(TExcelFile& xls, const TFormulaValue& value, bool truncate, double& date,
                                      TVevFormulaErrorValue& error) {
  date = 0;
  error = Ok;
  double number = 0;
  if (!TryGetDouble(xls, value, number, error)) return false;
  // The fraction of a serial is the time of day: 45000.75 becomes 45000.
  if (truncate) number = std::floor(number);
  double result = 0;
  // Negative serials are refused before conversion, and date stays 0 on every failure.
  if (number < 0 || !TVevDateTime::TryFromOADate(xls.Get_OptionsDates1904(), number, result)) {
    error = ValueError;
    return false;
  }
  date = result;
  return true;
}

bool TUserDefinedFunction::TryGetString(TExcelFile& xls, const TFormulaValue& value, std::u16string& text,
                                        TVevFormulaErrorValue& error) {
  text.clear();
  const TFormulaValue single = GetSingleParameter(xls, value);
  if (single.IsError()) {
    error = single.AsError();
    return false;
  }
  text = single.ToString(TSarvexFormatSettings::Current());
  error = Ok;
  return true;
}

// Hands over the reference without reading its cells, so errors inside the range do not surface
// here.
bool TUserDefinedFunction::TryGetCellRange(const TFormulaValue& value, TXls3DRange& range,
                                           TVevFormulaErrorValue& error) {
  if (value.IsRange3D()) {
    range = value.AsRange3D();
    error = Ok;
    return true;
  }
  range = TXls3DRange::Null();
  error = ValueError;
  return false;
}

// Accepts array values only; a range is not expanded and gives #VALUE!.
bool TUserDefinedFunction::TryGetArray(TExcelFile&, const TFormulaValue& value, TFormulaValueArray2& array,
                                       TVevFormulaErrorValue& error) {
  if (value.IsArray()) {
    array = value.AsArray();
    error = Ok;
    return true;
  }
  array = nullptr;
  error = ValueError;
  return false;
}

// Numbers reach action before later parameters are examined, so whatever action has accumulated is
// meaningful only when the result is true.
bool TUserDefinedFunction::TryGetDoubleList(TExcelFile& xls, std::span<const TFormulaValue> parameters, int32_t first,
                                            int32_t end, const TDoubleAction& action, TVevFormulaErrorValue& error) {
  const auto count = static_cast<int32_t>(parameters.size());
  // With five parameters, an end of -1 or 9 both give 5. If first is not below last, the call
  // succeeds without invoking action.
  const int32_t last = end < 0 || end > count ? count : end;
  for (int32_t i = std::max(first, 0); i < last; ++i) {
    const TFormulaValue& p = parameters[static_cast<size_t>(i)];
    if (p.IsRange3D()) {
      if (!ProcessRange(xls, p.AsRange3D(), error, action)) return false;
    } else if (p.IsArray()) {
      const TFormulaValueArray2 items = p.AsArray();
      // An array value without data contributes no numbers and is not an error.
      if (!items) continue;
      for (const auto& row : *items)
        for (const TSingleFormulaValue& item : row) {
          const TFormulaValue element(item);
          if (element.IsError()) {
            error = element.AsError();
            return false;
          }
          double number = 0;
          // Array elements convert like single arguments, so a text that reads as a number is
          // accepted here, unlike a text cell in ProcessRange.
          if (!ArgumentToDouble(element, xls.Get_OptionsDates1904(), number)) {
            error = ValueError;
            return false;
          }
          if (!action(number, error)) return false;
        }
    } else {
      double number = 0;
      if (!TryGetDouble(xls, p, number, error)) return false;
      if (!action(number, error)) return false;
    }
  }
  error = Ok;
  return true;
}

bool TUserDefinedFunction::ProcessRange(TExcelFile& xls, const TXls3DRange& range, TVevFormulaErrorValue& error,
                                        const TDoubleAction& action) {
  TCalcState* state = xls.CurrentCalcState();
  for (int32_t sheet = range.Sheet1; sheet <= range.Sheet2; ++sheet) {
    // Clipping keeps whole-column ranges cheap: rows 1 to 1048576 on a sheet with a row count of
    // 10 give ten calls per column. Empty rows below that are not reported as 0, which matters to
    // an action that counts.
    const int32_t lastRow = std::min(range.Bottom, xls.GetRowCount(sheet));
    for (int32_t row = range.Top; row <= lastRow; ++row)
      for (int32_t col = range.Left; col <= range.Right; ++col) {
        TCellContentKind kind = TCellContentKind::Empty;
        // 255 stands for no error; any other code left by the call stops the walk.
        int32_t errorCode = 255;
        const double number = xls.GetCellValueNumericAndRecalc(sheet, row, col, state, kind, errorCode);
        if (errorCode != 255 || kind == TCellContentKind::Error) {
          error = TVevFormulaErrorValueFromByte(static_cast<uint8_t>(errorCode));
          return false;
        }
        if (kind == TCellContentKind::Number) {
          if (!action(number, error)) return false;
        } else if (kind == TCellContentKind::Empty) {
          if (!action(0, error)) return false;
        } else {
          error = ValueError;
          return false;
        }
      }
  }
  error = Ok;
  return true;
}

} // namespace sarvex
