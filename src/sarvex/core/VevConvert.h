#pragma once
// Cell values as text, and XLSX attribute text as booleans.
#include <string>
#include <string_view>

#include "sarvex/core/CellValue.h"
#include "sarvex/core/SarvexFormatSettings.h"

namespace sarvex {

struct VevConvert {
  // Empty for the empty value, the formula language's TRUE or FALSE for a boolean, otherwise the
  // plain text form.
  static std::u16string ToString(const TCellValue& value,
                                 const TSarvexFormatSettings& settings = TSarvexFormatSettings::Current());
  // The plain text form, booleans included.
  static std::u16string ToStringWithArrays(const TCellValue& value,
                                           const TSarvexFormatSettings& settings = TSarvexFormatSettings::Current());
  // "1", "true", "on" and "0", "false", "off", case-sensitive; anything else raises "Invalid cell
  // value".
  static bool ToXlsxBoolean(std::u16string_view text);
};

} // namespace sarvex
