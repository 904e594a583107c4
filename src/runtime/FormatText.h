#pragma once
// Number and date text by picture patterns, with the conventions passed explicitly.
#include "runtime/DateUtils.h"
#include "runtime/FormatSettings.h"

#include <string>
#include <string_view>

namespace morvaine::runtime {

// Formats a number by a picture of up to three sections separated by ";" (positive; negative;
// zero). In a section "0" is a digit always shown, "#" a digit shown when significant, the
// first "." the decimal separator of the settings, any "," asks for the settings' thousands
// separator, text in single or double quotes is literal and every other character is copied.
// A negative value without its own section gets a leading "-". A value that rounds to zero
// takes the positive (or zero) section, so no "-0.00" appears. Rounding is half away from
// zero on the 15 significant digits of the value, so 2.675 gives 2.68 with two decimals.
// An empty pattern gives the general form of the number.
std::u16string FormatFloat(std::u16string_view pattern, double value, const TFormatSettings& settings);
// The same text appended to out.
void AppendFormatFloat(std::u16string& out, std::u16string_view pattern, double value, const TFormatSettings& settings);

// Formats a date-time by a picture whose letters ignore case: y/yy (two-digit year), yyy or
// more (four digits); d, dd, ddd (short day name), dddd (long day name); m, mm, mmm (short
// month name), mmmm (long month name), where m right after an hour means minutes; h, hh; n,
// nn; s, ss; z, zzz; am/pm, a/p and ampm. "/" is the settings' date separator and ":" its
// time separator; text in single or double quotes is literal; other characters are copied.
// A value outside the years 1 to 9999 (or not finite) gives the empty text.
std::u16string FormatDateTime(std::u16string_view pattern, TDateTime value, const TFormatSettings& settings);
// The same text appended to out.
void AppendFormatDateTime(std::u16string& out, std::u16string_view pattern, TDateTime value,
                          const TFormatSettings& settings);

} // namespace morvaine::runtime
