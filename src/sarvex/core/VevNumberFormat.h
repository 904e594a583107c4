#pragma once
// Renders a cell value under a number-format code as the text and colour a spreadsheet shows:
// General, digit placeholders with grouping and scaling, percent, scientific notation,
// fractions, dates and times, elapsed times, conditions, colours, currency and locale tags.
#include <cstdint>
#include <string>
#include <string_view>

#include "sarvex/core/CellValue.h"
#include "sarvex/core/Fraction.h"
#include "sarvex/core/RichString.h"
#include "sarvex/core/SarvexFormatSettings.h"
#include "sarvex/core/UIColor.h"

namespace sarvex {

class TExcelFile;

// Nineteen "#": a number no section renders, or a date outside the workbook's date system.
inline constexpr std::u16string_view NumberFormatOverflow = u"###################";

class TVevNumberFormat {
public:
  // Parsed formats are kept per thread, so each format code is split once.
  static std::u16string FormatValue(const TCellValue& value, std::u16string_view format, TExcelFile* workbook,
                                    const TSarvexFormatSettings& settings = TSarvexFormatSettings::Current());
  static TRichString FormatValue(const TCellValue& value, std::u16string_view format, TUIColor& color,
                                 TExcelFile* workbook,
                                 const TSarvexFormatSettings& settings = TSarvexFormatSettings::Current());
  static TRichString FormatValue(const TCellValue& value, std::u16string_view format, TUIColor& color,
                                 TExcelFile* workbook, bool& hasDate, bool& hasTime,
                                 const TSarvexFormatSettings& settings = TSarvexFormatSettings::Current());
  // layout may be null when the caller does not need the fill and width records.
  static TRichString FormatValue(const TCellValue& value, std::u16string_view format, TUIColor& color,
                                 TExcelFile* workbook, bool& hasDate, bool& hasTime, TAdaptativeFormats* layout,
                                 const TSarvexFormatSettings& settings = TSarvexFormatSettings::Current());

  // Formatting 0 with the format renders a date part.
  static bool HasDateOrTime(std::u16string_view format,
                            const TSarvexFormatSettings& settings = TSarvexFormatSettings::Current());

  // Number-format codes of the regional short date and short date with time.
  static std::u16string Get_RegionalDateString(const TSarvexFormatSettings& settings = TSarvexFormatSettings::Current());
  static std::u16string Get_RegionalDateTimeString(
      const TSarvexFormatSettings& settings = TSarvexFormatSettings::Current());

  // The General text of a number: 10 significant digits (11 from 1E10, 6 from 1E11).
  static std::u16string FormatGeneral(double value, char16_t decimalSeparator);
};

} // namespace sarvex
