#pragma once
// Amount texts of statements to numbers: currency signs and codes, debit and credit markers, signs in
// front or behind, parentheses for negatives, point or comma decimals with the other, a blank or an
// apostrophe for thousands.
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/FormatSettings.h"

namespace morvaine {

// True and the value when the text is recognised as an amount; false and 0 otherwise. The settings'
// decimal separator is the local one: a comma that the text itself does not settle as decimal or
// thousands separator ("1,234") counts as decimal only where the local separator is the comma.
bool TryConvertAmount(std::u16string_view text, double& value,
                      const runtime::TFormatSettings& settings = runtime::TFormatSettings::Invariant());

// The value of TryConvertAmount, 0 when the text is not recognised.
double ConvertAmount(std::u16string_view text,
                     const runtime::TFormatSettings& settings = runtime::TFormatSettings::Invariant());

// A number-format pattern with that many decimals (at most 13) for positive and negative values:
// 2 gives "0.00;-0.00".
std::u16string PrepareAmountFormat(uint8_t decimals);

} // namespace morvaine
