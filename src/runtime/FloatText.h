#pragma once
// Decimal text to floating point with an explicit decimal separator, as the classic runtime's
// TryStrToFloat reads it: optional blanks around, an optional sign, digits with at most one decimal
// separator, and an optional exponent. No thousands separators.
#include <string_view>

namespace morvaine::runtime {

bool TryStrToFloat(std::u16string_view s, double& value, char16_t decimalSeparator = u'.');

} // namespace morvaine::runtime
