/*
 * Finds the percent sign, currency symbol and exponent in typed text and produces the text left to
 * read as a number. Create looks for the exponent in the raw text, then calls CheckPercent, which
 * fills strippedText, and calls CheckCurrency on that text only when there was no percent sign.
 * Nothing here decides whether the remainder is a number.
 */
#include "sarvex/core/NumberFormat.h"

#include "sarvex/core/SarvexFormatSettings.h"

namespace sarvex {

namespace {

std::u16string_view Trim(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return s.substr(b, e - b);
}

bool OnlyOf(std::u16string_view s, char16_t a, char16_t b) {
  for (char16_t c : s)
    if (c != a && c != b) return false;
  return true;
}

// The first occurrence of the currency symbol in the trimmed text, when it stands where a
// currency symbol may stand; npos otherwise.
size_t CurrencyPosition(std::u16string_view text, std::u16string_view symbol) {
  if (symbol.empty()) return std::u16string_view::npos;
  const std::u16string_view trimmed = Trim(text);
  const size_t i = trimmed.find(symbol);
  if (i == std::u16string_view::npos) return i;
  // At most two characters may precede the symbol, so "-($5" passes here, while "5$" goes on to
  // the test for the end.
  if (i < 3 && OnlyOf(trimmed.substr(0, i), u'-', u'(')) return i;
  // Signed arithmetic matters for short texts: with "5$" the bound is 2 - 3 - 1 = -2, which would
  // wrap round to a huge value in size_t.
  if (static_cast<int64_t>(i) > static_cast<int64_t>(text.size()) - 3 - static_cast<int64_t>(symbol.size()) &&
      OnlyOf(trimmed.substr(i + symbol.size()), u'-', u')'))
    return i;
  return std::u16string_view::npos;
}

} // namespace

void TNumberFormat::CheckPercent(TNumberFormat& format, std::u16string_view text, std::u16string& strippedText) {
  const std::u16string_view trimmed = Trim(text);
  // One sign is removed and a leading one wins, so "%5%" leaves "5%".
  if (!trimmed.empty() && trimmed.front() == u'%') {
    format.HasPercent = true;
    strippedText = std::u16string(trimmed.substr(1));
  } else if (!trimmed.empty() && trimmed.back() == u'%') {
    format.HasPercent = true;
    strippedText = std::u16string(trimmed.substr(0, trimmed.size() - 1));
  } else {
    format.HasPercent = false;
    strippedText = std::u16string(text);
  }
}

void TNumberFormat::CheckCurrency(TNumberFormat& format, std::u16string_view text,
                                  const TSarvexFormatSettings& settings) {
  format.HasCurrency =
      CurrencyPosition(text, settings.FormatSettings().CurrencyString) != std::u16string_view::npos;
}

TNumberFormat TNumberFormat::Create(std::u16string_view text, const TSarvexFormatSettings& settings,
                                    std::u16string& strippedText) {
  TNumberFormat format;
  strippedText.clear();
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == u'e' || text[i] == u'E') {
      // Only the first e or E is looked at, and one at the very start does not count: "1e5" sets
      // the flag, "e5" does not.
      format.HasExponent = i > 0;
      break;
    }
  CheckPercent(format, text, strippedText);
  if (!format.HasPercent) {
    CheckCurrency(format, strippedText, settings);
    if (format.HasCurrency) {
      // The symbol is taken out so that the number can be read and shown with a currency format.
      const std::u16string_view symbol = settings.FormatSettings().CurrencyString;
      std::u16string trimmed(Trim(strippedText));
      // CurrencyPosition answers an index into the trimmed text, so the symbol is erased from a
      // trimmed copy: in "-$5" it stands at 1, which leaves "-5".
      trimmed.erase(CurrencyPosition(strippedText, symbol), symbol.size());
      strippedText = std::move(trimmed);
    }
  }
  return format;
}

} // namespace sarvex
