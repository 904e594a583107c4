// Truth, number and order of formula values, and the rounding rule, shared by validation rules,
// conditional formats, form controls and formula cells.
#include <algorithm>
#include <cmath>
#include <exception>

#include "sarvex/core/MiscUtils.h"
#include "sarvex/core/SarvexFormatSettings.h"
#include "sarvex/core/VevDateTime.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/formula/BaseParsedToken.h"

namespace sarvex {

namespace {

bool SameTextAs(const TFormulaValue& value, TFormulaToken token, const TSarvexFormatSettings& settings) {
  return settings.CompareText(value.AsString(), TFormulaMessages::TokenString(token), true) == 0;
}

int32_t CompareNumbers(double a, double b) {
  // The tolerance is 1e-12 up to magnitude 1 and grows with the smaller operand above that. Near
  // 1000 it is 1e-9, so 1000 and 1000.0000000005 count as equal, while 0 and 1e-11 do not.
  const double tolerance = std::max(1e-12, 1e-12 * std::min(std::fabs(a), std::fabs(b)));
  if (std::fabs(a - b) <= tolerance) return 0;
  return a < b ? -1 : 1;
}

int32_t CompareTexts(const std::u16string& a, const std::u16string& b, const TSarvexFormatSettings& settings) {
  // Single control characters order by their codes, which a collator ignores.
  if (a.size() == 1 && b.size() == 1 && a[0] < u' ') return static_cast<int32_t>(a[0]) - static_cast<int32_t>(b[0]);
  return settings.CompareText(a, b, true);
}

} // namespace

// The return value tells whether the value has a truth value at all, and result holds it. Text
// counts only when it matches the True or False word; the text "1" is not read as a number and
// gives false.
bool TBaseParsedToken::ExtToBool(const TFormulaValue& value, bool& result, const TSarvexFormatSettings& settings) {
  result = false;
  if (value.IsNumber()) {
    result = value.AsNumber() != 0;
    return true;
  }
  if (value.IsString()) {
    if (SameTextAs(value, TFormulaToken::True, settings)) {
      result = true;
      return true;
    }
    // No assignment is needed, as result was set to false at the start.
    if (SameTextAs(value, TFormulaToken::False, settings)) return true;
  }
  if (value.IsMissingArg()) return true;
  if (value.IsBoolean()) {
    result = value.AsBoolean();
    return true;
  }
  return false;
}

// Booleans are settled here as 1 or 0, so only the other kinds reach GetDouble.
bool TBaseParsedToken::ExtToDouble(const TFormulaValue& value, double& result, bool dates1904,
                                   const TSarvexFormatSettings& settings) {
  result = 0;
  if (value.IsBoolean()) {
    result = value.AsBoolean() ? 1 : 0;
    return true;
  }
  return GetDouble(value, result, dates1904, settings);
}

// Answers errors and plain numbers directly and leaves the costlier conversions, which may throw,
// to GetDoubleSlow.
bool TBaseParsedToken::GetDouble(const TFormulaValue& value, double& result, bool dates1904,
                                 const TSarvexFormatSettings& settings) {
  result = 0;
  if (value.IsError()) return false;
  if (value.IsNumber()) {
    result = value.AsNumber();
    return true;
  }
  return GetDoubleSlow(value, result, dates1904, settings);
}

bool TBaseParsedToken::GetDoubleSlow(const TFormulaValue& value, double& result, bool dates1904,
                                     const TSarvexFormatSettings& settings) {
  result = 0;
  try {
    if (value.IsError()) return false;
    if (value.IsString()) {
      const std::u16string text = value.AsString();
      if (text.empty()) return false;
      // The number reading comes first, so text that could be read both as a number and as a date
      // becomes the number.
      if (ConvertToNumber(text, settings, result)) return true;
      TDateTime date = 0;
      // The serial number of a date depends on the workbook's date system, so dates1904 has to
      // match the workbook being evaluated.
      if (ConvertDateToNumber(text, settings, date)) return TVevDateTime::TryToOADate(dates1904, date, result);
      return false;
    }
    return value.TryToDouble(result, true, settings);
  } catch (const std::exception&) {
    // A conversion that throws counts as not convertible; callers must go by the return value and
    // not by result.
    return false;
  }
}

// Answers a negative number, zero or a positive number for the order, or an error value. Numbers
// sort before text and text before Booleans; an error operand is returned as it is, the first one
// winning.
TFormulaValue TBaseParsedToken::CompareValues(const TFormulaValue& first, const TFormulaValue& second,
                                              const TSarvexFormatSettings& settings) {
  if (first.IsError()) return first;
  if (second.IsError()) return second;
  TFormulaValue a = first;
  TFormulaValue b = second;
  // An empty operand takes the neutral value of the other's kind, so empty equals 0, an empty
  // string and false. Against 5 it compares as 0 and gives -1.
  if (a.IsEmpty()) {
    if (b.IsEmpty()) return TFormulaValue(0.0);
    if (b.IsNumber()) a = TFormulaValue(0.0);
    else if (b.IsString()) a = TFormulaValue(std::u16string());
    else if (b.IsBoolean()) a = TFormulaValue(false);
  } else if (b.IsEmpty()) {
    if (a.IsNumber()) b = TFormulaValue(0.0);
    else if (a.IsString()) b = TFormulaValue(std::u16string());
    else if (a.IsBoolean()) b = TFormulaValue(false);
  }
  if (a.IsNumber()) return TFormulaValue(b.IsNumber() ? CompareNumbers(a.AsNumber(), b.AsNumber()) : -1);
  if (a.IsString()) {
    if (b.IsString()) return TFormulaValue(CompareTexts(a.AsString(), b.AsString(), settings));
    return TFormulaValue(b.IsNumber() ? 1 : -1);
  }
  if (a.IsBoolean()) {
    if (b.IsBoolean()) return TFormulaValue(static_cast<int32_t>(a.AsBoolean()) - static_cast<int32_t>(b.AsBoolean()));
    if (b.IsNumber() || b.IsString()) return TFormulaValue(1);
  }
  // Reached by kinds that have no order here, such as an empty value against one that is not a
  // number, text or Boolean.
  return TFormulaValue(TVevFormulaErrorValue::ErrNA);
}

// Answers 10 to the power of digits, cut toward zero and held within -15 to 15: 2.9 gives 100. For
// zero digits it answers 0 rather than 1, a mark that UpRound tests to skip the scaling.
double TBaseParsedToken::CalcFactor(double digits) {
  const int32_t n = digits > 15 ? 15 : digits < -15 ? -15 : static_cast<int32_t>(std::trunc(digits));
  if (n == 0) return 0;
  double factor = n > 0 ? 10.0 : 0.1;
  // The first power is already in factor, so the loop starts at 1: n = 3 goes 10, 100, 1000.
  for (int32_t i = 1; i < std::abs(n); ++i) factor = n > 0 ? factor * 10 : factor / 10;
  return factor;
}

// Rounds halves away from zero. The sign is taken off first because floor goes downward: -2.5 with
// 0 digits becomes -(floor(3.0)) = -3. With digits -2, 1234 is scaled to 12.34, rounded to 12 and
// scaled back to 1200.
double TBaseParsedToken::UpRound(double value, double digits) {
  const double sign = value > 0 ? 1.0 : value < 0 ? -1.0 : 0.0;
  const double factor = CalcFactor(digits);
  if (factor == 0) return sign * std::floor(std::fabs(value) + 0.5);
  return sign * std::floor(std::fabs(value) * factor + 0.5) / factor;
}

} // namespace sarvex
