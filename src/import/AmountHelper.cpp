#include "import/AmountHelper.h"

#include <algorithm>
#include <string_view>

#include "runtime/AsciiText.h"
#include "runtime/FloatText.h"
#include "runtime/StrUtils.h"

namespace morvaine {

namespace {

using runtime::StringReplace;

// ISO 4217 currency codes. A trailing code names the currency; it must not be read as a debit ("CAD",
// "AUD") or credit ("SCR") marker.
constexpr std::u16string_view kCurrencyCodes[] = {
    u"AED", u"AFN", u"ALL", u"AMD", u"ANG", u"AOA", u"ARS", u"AUD", u"AWG", u"AZN", u"BAM", u"BBD", u"BDT",
    u"BGN", u"BHD", u"BIF", u"BMD", u"BND", u"BOB", u"BRL", u"BSD", u"BTN", u"BWP", u"BYN", u"BYR", u"BZD",
    u"CAD", u"CDF", u"CHF", u"CLP", u"CNY", u"COP", u"CRC", u"CUC", u"CUP", u"CVE", u"CZK", u"DJF", u"DKK",
    u"DOP", u"DZD", u"EGP", u"ERN", u"ETB", u"EUR", u"FJD", u"FKP", u"GBP", u"GEL", u"GHS", u"GIP", u"GMD",
    u"GNF", u"GTQ", u"GYD", u"HKD", u"HNL", u"HRK", u"HTG", u"HUF", u"IDR", u"ILS", u"INR", u"IQD", u"IRR",
    u"ISK", u"JMD", u"JOD", u"JPY", u"KES", u"KGS", u"KHR", u"KMF", u"KPW", u"KRW", u"KWD", u"KYD", u"KZT",
    u"LAK", u"LBP", u"LKR", u"LRD", u"LSL", u"LYD", u"MAD", u"MDL", u"MGA", u"MKD", u"MMK", u"MNT", u"MOP",
    u"MRO", u"MRU", u"MUR", u"MVR", u"MWK", u"MXN", u"MYR", u"MZN", u"NAD", u"NGN", u"NIO", u"NOK", u"NPR",
    u"NZD", u"OMR", u"PAB", u"PEN", u"PGK", u"PHP", u"PKR", u"PLN", u"PYG", u"QAR", u"RON", u"RSD", u"RUB",
    u"RWF", u"SAR", u"SBD", u"SCR", u"SDG", u"SEK", u"SGD", u"SHP", u"SLE", u"SLL", u"SOS", u"SRD", u"SSP",
    u"STD", u"STN", u"SVC", u"SYP", u"SZL", u"THB", u"TJS", u"TMT", u"TND", u"TOP", u"TRY", u"TTD", u"TWD",
    u"TZS", u"UAH", u"UGX", u"USD", u"UYU", u"UZS", u"VEF", u"VES", u"VND", u"VUV", u"WST", u"XAF", u"XCD",
    u"XOF", u"XPF", u"YER", u"ZAR", u"ZMW", u"ZWL",
};

bool isAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

bool endsWith(const std::u16string& t, std::u16string_view suffix) {
  return t.size() >= suffix.size() && std::u16string_view(t).substr(t.size() - suffix.size()) == suffix;
}

void trimRight(std::u16string& t) {
  while (!t.empty() && t.back() <= u' ') t.pop_back();
}

void removeAll(std::u16string& t, std::u16string_view what) {
  if (t.find(what) != std::u16string::npos) t = StringReplace(t, what, u"");
}

// Removes a currency code standing as a word of its own at the end ("10.00 CAD", "10.00CAD").
void removeTrailingCurrencyCode(std::u16string& t) {
  if (t.size() < 3) return;
  const std::u16string_view tail = std::u16string_view(t).substr(t.size() - 3);
  if (t.size() > 3 && isAsciiLetter(t[t.size() - 4])) return;
  if (std::find(std::begin(kCurrencyCodes), std::end(kCurrencyCodes), tail) == std::end(kCurrencyCodes)) return;
  t.resize(t.size() - 3);
  trimRight(t);
}

// The markers "DR", "DB", "OD", "D" and "CR" (after the number, or "CR" before it) turn into a minus, as
// the statement text reads them; a lone trailing "C" goes.
void applyDebitCreditMarkers(std::u16string& t) {
  auto dropSuffix = [&](size_t n) {
    t.resize(t.size() - n);
    trimRight(t);
  };
  if (endsWith(t, u"DR") || endsWith(t, u"DB") || endsWith(t, u"OD") || endsWith(t, u"CR")) {
    dropSuffix(2);
    t += u'-';
  } else if (endsWith(t, u"D")) {
    dropSuffix(1);
    t += u'-';
  } else if (endsWith(t, u"C")) {
    dropSuffix(1);
  }
  if (t.size() >= 3 && t.compare(0, 3, u"CR ") == 0) t.replace(0, 3, u"-");
}

bool isLeadingNumberChar(char16_t c) {
  return c == u'+' || c == u',' || c == u'-' || c == u'.' || runtime::IsDigit(c);
}

// What a text is as a plain number (an optional minus, digits, and optionally a point and more digits:
// the form most statements use).
enum class EPlainNumber { None, Read, Long };

// Reads a plain number of at most 15 digits, the usual amount, without the general conversion (Read):
// its digits as an integer and the power of ten of its decimals are both exact doubles, so one division
// gives the correctly rounded value, the same as the general conversion. Long for a plain number of more
// digits, None for any other text; value is set only for Read.
EPlainNumber readPlainNumber(std::u16string_view t, double& value) {
  static constexpr double powersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char16_t* const units = t.data();
  const size_t n = t.size();
  const bool negative = n > 0 && units[0] == u'-';
  size_t i = negative ? 1 : 0;
  uint64_t digits = 0; // exact while there are at most 15 of them
  const auto readDigits = [&] {
    const size_t from = i;
    for (; i < n && runtime::IsDigit(units[i]); ++i) digits = digits * 10 + static_cast<uint64_t>(units[i] - u'0');
    return i - from;
  };
  size_t count = readDigits(), decimals = 0;
  if (count == 0) return EPlainNumber::None;
  if (i < n) {
    if (units[i] != u'.') return EPlainNumber::None;
    ++i;
    decimals = readDigits();
    if (decimals == 0 || i != n) return EPlainNumber::None;
    count += decimals;
  }
  if (count > 15) return EPlainNumber::Long;
  const double v = static_cast<double>(digits) / powersOfTen[decimals];
  value = negative ? -v : v;
  return EPlainNumber::Read;
}

bool tryConvert(std::u16string_view text, double& value, char16_t d) {
  // 1-2: bounded, trimmed, upper case.
  if (text.size() > 120) return false;
  // A plain number comes through every step below unchanged (but for its point, which becomes the
  // local separator and is read back as such): read it at once.
  if (d == u'.' || d == u',') {
    double v = 0;
    if (const EPlainNumber plain = readPlainNumber(text, v); plain != EPlainNumber::None) {
      if (plain == EPlainNumber::Long && !runtime::TryStrToFloat(text, v, u'.')) return false;
      if (v > 999999999999.99) return false;
      value = v;
      return true;
    }
  }
  std::u16string t = runtime::UpperCase(runtime::Trim(text));
  // 3: parentheses mean a negative value.
  const bool parenthesised = t.find(u'(') != std::u16string::npos && t.find(u')') != std::u16string::npos;
  // 4: Windows-1252 dash read as Latin-1, signs, currency names and mis-decoded currency signs.
  std::replace(t.begin(), t.end(), u'\u0096', u'-');
  for (std::u16string_view noise :
       {u"--", u"+", u"(", u")", u"US$", u"USD", u"GBP", u"EUR", u"\u00E2\u201A\u00AC", u"$", u"\u20AC", u"\u00A3",
        u"\u00A5", u"\u00C2", u"\u00A8", u"\u00A4", u"POS"})
    removeAll(t, noise);
  trimRight(t);
  // 5: a trailing currency code, then the debit and credit markers.
  removeTrailingCurrencyCode(t);
  applyDebitCreditMarkers(t);
  // 6: remaining marker letters, no-break spaces and apostrophes.
  for (std::u16string_view noise : {u"R", u"KT", u"\u00A0", u"'"}) removeAll(t, noise);
  // 7: a comma two characters from the end is a decimal comma; points before it group thousands.
  size_t n = t.size();
  if (n >= 3 && t[n - 3] == u',') {
    std::u16string s;
    s.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      if (i == n - 3) s += u'.';
      else if (t[i] != u'.') s += t[i];
    }
    t = std::move(s);
  }
  // 8: a decimal point with another point before it and no comma after it ("1.234.56") is ambiguous.
  n = t.size();
  if (n >= 3 && t[n - 3] == u'.' && t.find(u',', n - 2) == std::u16string::npos && t.find(u'.') < n - 3)
    return false;
  // 9: a trailing sign moves to the front.
  if (n > 0 && n < 120 && t.back() == u'-') {
    t.pop_back();
    t.insert(t.begin(), u'-');
  }
  // 10: leading noise.
  size_t lead = 0;
  while (lead < t.size() && !isLeadingNumberChar(t[lead])) ++lead;
  t = runtime::Trim(std::u16string_view(t).substr(lead));
  // 11: thousands and decimal separators.
  n = t.size();
  const size_t p = t.find(u'.'), c = t.find(u','), b = t.find(u' ');
  const size_t npos = std::u16string::npos;
  if (p != npos && c != npos && c < p) {
    removeAll(t, u",");
  } else if (p != npos && c != npos && p < c) {
    removeAll(t, u".");
    std::replace(t.begin(), t.end(), u',', u'.');
  } else if (b != npos && c != npos && b < c) {
    removeAll(t, u" ");
    std::replace(t.begin(), t.end(), u',', u'.');
  } else if (c != npos && p == npos) {
    const size_t following = n - c - 1;
    if (following == 1 || following == 2 || following == 4) std::replace(t.begin(), t.end(), u',', u'.');
  }
  // 12: the local number format.
  if (d != u' ') removeAll(t, u" ");
  if (d != u',') removeAll(t, u",");
  if (d != u'.') {
    const size_t firstPoint = t.find(u'.');
    if (firstPoint != npos) t[firstPoint] = d;
  }
  // 13: trailing noise.
  while (!t.empty()) {
    const char16_t last = t.back();
    if (last == u'-' || (last >= u'0' && last <= u'9') || last == u'E' || last == u'e' || last == d) break;
    t.pop_back();
  }
  // 14: nothing left, or exponent notation.
  if (t.empty() || (t.size() == 1 && t[0] == d)) return false;
  if (t.find_first_of(u"Ee") != npos) return false;
  // 15: the value, bounded above.
  double v = 0;
  if (!runtime::TryStrToFloat(t, v, d) || v > 999999999999.99) return false;
  // 16
  if (parenthesised && v > 0) v = -v;
  value = v;
  return true;
}

} // namespace

bool TryConvertAmount(std::u16string_view text, double& value, const runtime::TFormatSettings& settings) {
  value = 0;
  double v = 0;
  try {
    if (!tryConvert(text, v, settings.DecimalSeparator)) return false;
  } catch (...) {
    return false;
  }
  value = v;
  return true;
}

double ConvertAmount(std::u16string_view text, const runtime::TFormatSettings& settings) {
  double v = 0;
  return TryConvertAmount(text, v, settings) ? v : 0;
}

std::u16string PrepareAmountFormat(uint8_t decimals) {
  const std::u16string zeros(std::min<size_t>(decimals, 13), u'0');
  return u"0." + zeros + u";-" + u"0." + zeros;
}

} // namespace morvaine
