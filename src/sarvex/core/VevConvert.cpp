/*
 * Turns cell values into text and XLSX words into bool; ToString answers empty and boolean values
 * itself and leaves the rest to ToSimpleString, to which ToStringWithArrays goes straight.
 */
#include "sarvex/core/VevConvert.h"

#include "sarvex/core/CoreSwitch.h"
#include "sarvex/core/VevMessages.h"

namespace sarvex {

std::u16string VevConvert::ToString(const TCellValue& value, const TSarvexFormatSettings& settings) {
  if (value.IsEmpty()) return {};
  if (value.IsBoolean())
    return std::u16string(TFormulaMessages::TokenString(value.AsBoolean() ? TFormulaToken::True : TFormulaToken::False));
  return value.ToSimpleString(settings);
}

std::u16string VevConvert::ToStringWithArrays(const TCellValue& value, const TSarvexFormatSettings& settings) {
  return value.ToSimpleString(settings);
}

bool VevConvert::ToXlsxBoolean(std::u16string_view text) {
  switch (CoreSwitch::HashToXlsxBoolean(text)) {
  case CoreSwitch::Case_1:
  case CoreSwitch::Case_true:
  case CoreSwitch::Case_on: return true;
  case CoreSwitch::Case_0:
  case CoreSwitch::Case_false:
  case CoreSwitch::Case_off: return false;
  // ThrowException always throws, so no path runs off the end without a result. "TRUE" lands here
  // too, since case counts.
  default: TVevMessages::ThrowException(VevErr::InvalidCellValue, {std::u16string(text)});
  }
}

} // namespace sarvex
