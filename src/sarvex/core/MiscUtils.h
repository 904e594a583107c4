#pragma once
// Recognition of numbers, dates and durations in cell text. Every routine takes the format
// settings it reads (decimal, thousands and time separators, currency symbol, date patterns);
// none raises for text it does not recognise.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/core/NumberFormat.h"

namespace sarvex {

class TSarvexFormatSettings;
using TDateTime = double;

// A number under the settings, with its decoration. False (value 0) when the text is no finite number.
bool ConvertToNumber(std::u16string_view text, const TSarvexFormatSettings& settings, double& value,
                     TNumberFormat& format);
bool ConvertToNumber(std::u16string_view text, const TSarvexFormatSettings& settings, double& value);
// useCurrentSettings false: the invariant settings (formulas and files); true: TSarvexFormatSettings::Current().
bool ConvertToNumber(std::u16string_view text, bool useCurrentSettings, double& value, TNumberFormat& format);
bool ConvertToNumber(std::u16string_view text, bool useCurrentSettings, double& value);

// A date, time or duration under the settings; with patterns, only an exact match with one of
// them. The value must be a serial date in both the 1900 and the 1904 system; otherwise false
// (value: the lowest date value). today stands for the clock, for texts without a year.
bool ConvertDateToNumber(std::u16string_view text, const TSarvexFormatSettings& settings,
                         const std::vector<std::u16string>* patterns, TDateTime& value,
                         std::optional<TDateTime> today = std::nullopt);
bool ConvertDateToNumber(std::u16string_view text, const TSarvexFormatSettings& settings, TDateTime& value,
                         std::optional<TDateTime> today = std::nullopt);

// A duration hours:minutes[:seconds] (or minutes:seconds.fraction) that no clock time matches.
void CheckElapsedTime(std::u16string_view text, const TSarvexFormatSettings& settings, TDateTime& value, bool& found);
bool CalcWithoutDecimals(std::u16string_view text, int64_t& value);
bool CalcWithDecimals(std::u16string_view text, const TSarvexFormatSettings& settings, double& value);

} // namespace sarvex
