#pragma once
// The decoration of a number typed into a cell: percent sign, currency symbol, exponent.
#include <string>
#include <string_view>

namespace sarvex {

class TSarvexFormatSettings;

struct TNumberFormat {
  bool HasPercent = false;
  bool HasCurrency = false;
  bool HasExponent = false;

  // Classifies the text under the settings; strippedText is the text to read as a number.
  static TNumberFormat Create(std::u16string_view text, const TSarvexFormatSettings& settings,
                              std::u16string& strippedText);
  // A leading or trailing "%" on the trimmed text; strippedText loses it.
  static void CheckPercent(TNumberFormat& format, std::u16string_view text, std::u16string& strippedText);
  // The regional currency symbol at the start (after nothing but "-" and "(") or at the end
  // (before nothing but "-" and ")").
  static void CheckCurrency(TNumberFormat& format, std::u16string_view text, const TSarvexFormatSettings& settings);
};

} // namespace sarvex
