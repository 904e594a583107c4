/*
 * Converts numbers, booleans and date-times to text and back, taking separators and names from
 * either the current or the invariant settings. Doubles are written in two ways, a general form
 * with a fixed number of significant digits and a picture form such as "0.00"; both get bare
 * digits from to_chars and then add sign, separators and exponent themselves. Convert::ToString
 * picks between the two by magnitude. Reading a double ends in one strict parser, TextToFloat,
 * which the other readers prepare text for or fall back from. Date-times are written by one
 * pattern renderer and read by TDateTimeParser.
 */
#include "sarvex/core/SarvexConvert.h"

#include "sarvex/core/MimeWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "runtime/DateUtils.h"
#include "runtime/StrUtils.h"
#include "sarvex/core/DateTimeParser.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevMath.h"
#include "sarvex/core/VevMessages.h"

namespace sarvex {

namespace {

// Significant digits of |x| rounded to `count` digits, with the power of ten of the first one:
// |x| = 0.d1d2d3... * 10^(exponent + 1).
struct TDigits {
  std::string Digits;
  int Exponent = 0;
};

// Prints x in scientific form and takes the text apart, so rounding has already carried into the
// exponent: 1234.5 with count 3 prints as 1.23e+03 and gives Digits "123" and Exponent 3. The
// callers turn away infinities and NaN first, since their text has no digits to collect.
TDigits Significant(double x, int count) {
  count = std::clamp(count, 1, 40);
  char buf[128];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, count - 1);
  TDigits d;
  const char* p = buf;
  for (; p < res.ptr && *p != 'e'; ++p)
    if (*p != '.') d.Digits += *p;
  // from_chars reads a minus but refuses a plus, so a plus is skipped along with the 'e'.
  if (p < res.ptr) std::from_chars(p + (p[1] == '+' ? 2 : 1), res.ptr, d.Exponent);
  return d;
}

// Copies char by char without decoding, so it is right for ASCII only; the callers here pass
// digits, signs and hex letters.
std::u16string Widen(std::string_view s) {
  return std::u16string(s.begin(), s.end());
}

// TextToFloat reads these same texts back, so the two must change together. A NaN loses its sign.
std::u16string NonFiniteText(double x) {
  if (std::isnan(x)) return u"NAN";
  return x < 0 ? u"-INF" : u"INF";
}

// The width counts digits only and the sign is put in front afterwards: -5 with width 2 gives
// "-05". Longer numbers are not cut.
std::u16string PaddedInt(long long v, int width) {
  std::u16string r = Widen(std::to_string(v < 0 ? -v : v));
  if (static_cast<int>(r.size()) < width) r.insert(0, static_cast<size_t>(width) - r.size(), u'0');
  if (v < 0) r.insert(0, 1, u'-');
  return r;
}

// The exponent part of scientific text: "E", a sign ("+" only when asked) and at least minDigits digits.
std::u16string ExponentText(int exponent, bool plusSign, int minDigits) {
  std::u16string r = u"E";
  if (exponent < 0) r += u'-';
  else if (plusSign) r += u'+';
  std::u16string digits = PaddedInt(std::abs(exponent), minDigits);
  return r + digits;
}

// Any character other than 1 to 9 counts as zero, so text that already holds thousand separators
// can be tested too. Empty text is all zero.
bool IsAllZero(std::u16string_view digits) {
  return std::all_of(digits.begin(), digits.end(), [](char16_t c) { return c == u'0' || !(c >= u'1' && c <= u'9'); });
}

// What a picture format asks for.
struct TPicture {
  // Views into the format text given to ParsePicture, so that text must outlive the picture.
  std::u16string_view Prefix, Suffix;
  int IntCount = 0;     // integer placeholders
  int MinInt = 0;       // integer digits always shown
  int DecCount = 0;     // decimal placeholders
  int MinDec = 0;       // decimals always shown
  bool Grouping = false;
  bool Scientific = false;
  bool ExpPlus = false;
  int ExpDigits = 0;
};

// Splits a picture into literal prefix, placeholders, optional exponent and literal suffix.
// "#,##0.00" gives IntCount 4, MinInt 1, DecCount 2, MinDec 2 and Grouping. The first character
// that fits no placeholder rule ends the number, and everything from there on is suffix.
TPicture ParsePicture(std::u16string_view f) {
  TPicture p;
  size_t i = 0;
  while (i < f.size() && f[i] != u'0' && f[i] != u'#' && f[i] != u'.') ++i;
  p.Prefix = f.substr(0, i);
  bool seenPoint = false;
  int firstIntZero = -1;
  for (; i < f.size(); ++i) {
    const char16_t c = f[i];
    if (c == u'0' || c == u'#') {
      if (!seenPoint) {
        if (c == u'0' && firstIntZero < 0) firstIntZero = p.IntCount;
        ++p.IntCount;
      } else {
        ++p.DecCount;
        // The last zero decides, so a '#' before it is shown as well: "0.0#0" has MinDec 3.
        if (c == u'0') p.MinDec = p.DecCount;
      }
    } else if (c == u'.' && !seenPoint) {
      seenPoint = true;
    } else if (c == u',' && !seenPoint) {
      p.Grouping = true;
    } else if ((c == u'E' || c == u'e') && i + 2 < f.size() && (f[i + 1] == u'+' || f[i + 1] == u'-') &&
               f[i + 2] == u'0') {
      p.Scientific = true;
      p.ExpPlus = f[i + 1] == u'+';
      i += 2;
      while (i < f.size() && f[i] == u'0') {
        ++p.ExpDigits;
        ++i;
      }
      break;
    } else {
      break;
    }
  }
  p.Suffix = f.substr(std::min(i, f.size()));
  // Every place from the first zero to the point must be shown, even where it is written '#':
  // "0##" gives 3, "##0" gives 1 and "###" gives 0.
  p.MinInt = firstIntZero < 0 ? 0 : p.IntCount - firstIntZero;
  // Bound the work a hostile format can ask for; doubles carry at most 17 significant digits.
  p.DecCount = std::min(p.DecCount, 100);
  p.MinDec = std::min(p.MinDec, p.DecCount);
  p.ExpDigits = std::min(p.ExpDigits, 10);
  return p;
}

// Puts a separator wherever the number of digits still to come is a multiple of three, so
// "1234567" is cut before 6 and before 3 remaining digits. The text must hold digits only.
std::u16string Grouped(std::u16string_view intDigits, char16_t separator) {
  std::u16string r;
  for (size_t i = 0; i < intDigits.size(); ++i) {
    if (i > 0 && (intDigits.size() - i) % 3 == 0) r += separator;
    r += intDigits[i];
  }
  return r;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

} // namespace

// Only 1 selects the current settings; any other number gives the invariant ones.
const TSarvexFormatSettings& SettingsForCulture(int32_t culture) {
  return culture == 1 ? TSarvexFormatSettings::Current() : TSarvexFormatSettings::Invariant();
}

// An X format writes hexadecimal with a minimum width, and the case of the X sets the case of the
// digits: "X4" turns 255 into "00FF". Negative values show their 32-bit two's complement pattern,
// so -1 is "ffffffff" with "x". Any other format is ignored and gives plain decimal.
std::u16string FormatInt(std::u16string_view format, int32_t value) {
  if (!format.empty() && (format[0] == u'X' || format[0] == u'x')) {
    int32_t width = 1;
    if (!morvaine::runtime::TryStrToInt(format.substr(1), width) || width < 1) width = 1;
    width = std::min(width, 64); // a longer run of zeros carries no information
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<uint32_t>(value), 16);
    std::u16string r = Widen(std::string_view(buf, static_cast<size_t>(res.ptr - buf)));
    if (format[0] == u'X')
      for (auto& c : r)
        if (c >= u'a' && c <= u'f') c = static_cast<char16_t>(c - u'a' + u'A');
    if (static_cast<int32_t>(r.size()) < width) r.insert(0, static_cast<size_t>(width) - r.size(), u'0');
    return r;
  }
  return Widen(std::to_string(value));
}

// Rounds to `precision` significant digits, drops trailing zeros and then chooses the notation;
// `digits` is the least number of exponent digits. The choice uses the exponent after rounding:
// 999.9 at precision 3 becomes 1.00e+03, and as 3 is not below the precision the result is "1E3".
std::u16string FloatToStrGeneralRaw(double value, int precision, int digits, char16_t decimalSeparator) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  if (value == 0) return u"0";
  precision = std::clamp(precision, 1, 40);
  digits = std::clamp(digits, 0, 4);
  TDigits d = Significant(value, precision);
  while (d.Digits.size() > 1 && d.Digits.back() == '0') d.Digits.pop_back();
  const int e = d.Exponent;
  std::u16string r = value < 0 ? u"-" : u"";
  if (e < precision && e >= -5) {
    if (e >= 0) {
      const size_t intLen = static_cast<size_t>(e) + 1;
      // Zeros trimmed above may belong to the integer part and must come back: 1500 is left as
      // "15" with exponent 3, so two zeros are added.
      if (d.Digits.size() <= intLen) {
        r += Widen(d.Digits);
        r.append(intLen - d.Digits.size(), u'0');
      } else {
        r += Widen(std::string_view(d.Digits).substr(0, intLen));
        r += decimalSeparator;
        r += Widen(std::string_view(d.Digits).substr(intLen));
      }
    } else {
      r += u'0';
      r += decimalSeparator;
      // The first significant digit of 10^e stands e places after the point, so -e - 1 zeros go
      // before it: 0.00001234 has e = -5 and gets four.
      r.append(static_cast<size_t>(-e - 1), u'0');
      r += Widen(d.Digits);
    }
    return r;
  }
  r += static_cast<char16_t>(d.Digits[0]);
  if (d.Digits.size() > 1) {
    r += decimalSeparator;
    r += Widen(std::string_view(d.Digits).substr(1));
  }
  return r + ExponentText(e, false, digits);
}

// Works out integer digits, decimals and exponent separately, trims optional decimals, settles the
// sign and only then joins the parts. The minus goes after the prefix, so "$0" shows -5 as "$-5".
// Grouping and the minimum of integer digits apply only to pictures without an exponent.
std::u16string FormatFloatPicture(std::u16string_view format, double value, const TFormatSettings& settings) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  const TPicture p = ParsePicture(format);
  std::u16string intDigits, decDigits, exponent;
  if (p.Scientific) {
    const int intCount = std::max(p.IntCount, 1);
    const size_t wanted = static_cast<size_t>(intCount + p.DecCount);
    TDigits d = Significant(value, intCount + p.DecCount);
    // Significant gives at most 40 digits; placeholders beyond them show zeros.
    if (d.Digits.size() < wanted) d.Digits.append(wanted - d.Digits.size(), '0');
    // Makes the exponent shown for zero 0 however many integer places the picture has; the
    // subtraction below would otherwise give -1 for two places.
    if (value == 0) d.Exponent = intCount - 1;
    intDigits = Widen(std::string_view(d.Digits).substr(0, static_cast<size_t>(intCount)));
    decDigits = Widen(std::string_view(d.Digits).substr(static_cast<size_t>(intCount)));
    // With several integer places the point moves right and the exponent shrinks to match:
    // "00.0E+00" takes the digits "123" with exponent 4 from 12345 and shows "12.3E+03".
    exponent = ExponentText(d.Exponent - (intCount - 1), p.ExpPlus, p.ExpDigits);
  } else {
    // The largest double has 309 integer digits, so 400 characters beyond the decimals leave room
    // for them and the point.
    std::string buf(static_cast<size_t>(p.DecCount) + 400, '\0');
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value), std::chars_format::fixed,
                                   p.DecCount);
    const std::string_view text(buf.data(), static_cast<size_t>(res.ptr - buf.data()));
    const size_t point = text.find('.');
    intDigits = Widen(text.substr(0, point));
    if (point != std::string_view::npos) decDigits = Widen(text.substr(point + 1));
    // to_chars writes a lone 0 before the point for values below one. It is dropped here and
    // returns only if the picture asks for it: 0.5 is ".5" with "#.##" and "0.5" with "0.##".
    if (intDigits == u"0") intDigits.clear();
    if (static_cast<int>(intDigits.size()) < p.MinInt)
      intDigits.insert(0, static_cast<size_t>(p.MinInt) - intDigits.size(), u'0');
    // Grouping comes after padding so that filled-in zeros are grouped too: "0,000" shows 7 as
    // "0,007" where the separator is a comma.
    if (p.Grouping && settings.ThousandSeparator != 0) intDigits = Grouped(intDigits, settings.ThousandSeparator);
  }
  while (static_cast<int>(decDigits.size()) > p.MinDec && decDigits.back() == u'0') decDigits.pop_back();
  // The sign is judged on the digits left after rounding, so -0.001 with "0.00" shows "0.00" and
  // negative zero shows no minus.
  const bool negative = std::signbit(value) && !(IsAllZero(intDigits) && IsAllZero(decDigits));
  std::u16string r(p.Prefix);
  if (negative) r += u'-';
  r += intDigits;
  if (!decDigits.empty()) {
    r += settings.DecimalSeparator;
    r += decDigits;
  }
  r += exponent;
  r += p.Suffix;
  return r;
}

std::u16string FormatFloatCulture(std::u16string_view format, bool invariant, double value) {
  return FormatFloatPicture(format, value, SettingsForCulture(invariant ? 0 : 1).FormatSettings());
}

std::u16string VevBoolToStr(bool value) {
  return std::u16string(TFormulaMessages::TokenString(value ? TFormulaToken::True : TFormulaToken::False));
}

namespace {

// Whether a number text that the parser found out of range is too small rather than too large:
// the power of ten of its first significant digit is negative.
bool IsBelowSmallestDouble(std::string_view ascii) {
  // Expects the text as TextToFloat builds it, with a lowercase 'e' and no leading sign. For
  // "0.001e-400" the first significant digit has power -3, and -403 means too small; "1e400" gives
  // 400, too large.
  const size_t e = ascii.find('e');
  const std::string_view mantissa = ascii.substr(0, e);
  int32_t exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view exp = ascii.substr(e + 1);
    const bool negativeExp = !exp.empty() && exp[0] == '-';
    if (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) exp.remove_prefix(1);
    // An exponent beyond 32 bits decides by its sign alone.
    if (std::from_chars(exp.data(), exp.data() + exp.size(), exponent).ec != std::errc()) return negativeExp;
    if (negativeExp) exponent = -exponent;
  }
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  const size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return true;
  const int64_t power = first < point ? static_cast<int64_t>(point - first - 1) : -static_cast<int64_t>(first - point);
  return power + exponent < 0;
}

// Strict text to double: optional blanks around, a sign, digits with the given decimal separator
// and an exponent; the whole text must be read. The texts "INF", "-INF" and "NAN" that the
// formatters write for non-finite numbers are read back.
bool TextToFloat(std::u16string_view s, char16_t decimalSeparator, double& value) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  // The sign is taken off here and put back at the end because from_chars accepts no leading plus.
  // A second sign is then refused by the loop below.
  bool negative = false;
  if (!s.empty() && (s[0] == u'+' || s[0] == u'-')) {
    negative = s[0] == u'-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  std::string ascii;
  ascii.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c >= u'0' && c <= u'9') ascii += static_cast<char>(c);
    else if (c == decimalSeparator) ascii += '.';
    else if (c == u'e' || c == u'E') ascii += 'e';
    else if ((c == u'+' || c == u'-') && i > 0 && (s[i - 1] == u'e' || s[i - 1] == u'E')) ascii += static_cast<char>(c);
    else if (c < 128 && std::isalpha(static_cast<int>(c))) ascii += static_cast<char>(std::toupper(static_cast<int>(c)));
    else return false;
  }
  double v = 0;
  if (ascii == "INF") v = std::numeric_limits<double>::infinity();
  else if (ascii == "NAN") v = std::numeric_limits<double>::quiet_NaN();
  else {
    // Only digits, one point and an exponent may reach the parser.
    if (ascii.find_first_not_of("0123456789.e+-") != std::string::npos) return false;
    const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v, std::chars_format::general);
    // from_chars stops quietly at what it can't use, so "1.2.3" or a bare "1e" is caught only by
    // checking that it reached the end.
    if (res.ptr != ascii.data() + ascii.size()) return false;
    // A number too small for a double reads as zero, while one too large is refused. `value` is
    // written only on success, so callers keep their old value after a failure.
    if (res.ec == std::errc::result_out_of_range && IsBelowSmallestDouble(ascii)) v = 0;
    else if (res.ec != std::errc()) return false;
  }
  value = negative ? -v : v;
  return true;
}

// Whether the unsigned text (blanks trimmed) is the largest double rounded to 15 or 16 significant
// digits (trailing zeros aside), as programs print it at their precision; 17 digits read as it.
bool RoundsLargestDouble(std::u16string_view s) {
  size_t i = 0;
  std::string digits;
  // The number of digits before the point, or -1 until a point is found.
  int64_t pointAt = -1;
  for (; i < s.size(); ++i) {
    if (s[i] >= u'0' && s[i] <= u'9') digits += static_cast<char>(s[i]);
    else if (s[i] == u'.' && pointAt < 0) pointAt = static_cast<int64_t>(digits.size());
    else break;
    if (digits.size() > 400) return false;
  }
  if (digits.empty()) return false;
  if (pointAt < 0) pointAt = static_cast<int64_t>(digits.size());
  int64_t exponent = 0;
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    ++i;
    const bool negative = i < s.size() && s[i] == u'-';
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) ++i;
    const size_t start = i;
    // Takes at most six exponent digits, which keeps the sum small; a longer exponent leaves text
    // unread and fails the check for the end below.
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9' && i - start < 6; ++i) exponent = exponent * 10 + (s[i] - u'0');
    if (i == start) return false;
    if (negative) exponent = -exponent;
  }
  if (i != s.size()) return false;
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return false;
  // The power of ten of the first significant digit must be that of the largest double. For
  // "1.79769313486232E+308" it is 1 - 1 - 0 + 308 = 308.
  if (pointAt - 1 - static_cast<int64_t>(first) + exponent != 308) return false;
  std::string significant = digits.substr(first);
  while (significant.back() == '0') significant.pop_back();
  if (significant.size() < 15 || significant.size() > 16) return false;
  char printed[40];
  // Prints the largest double with as many digits as the text has, so both were rounded at the
  // same place. The loop below starts at the third character to pass over the first digit and the
  // point.
  std::snprintf(printed, sizeof printed, "%.*e", static_cast<int>(significant.size()) - 1,
                std::numeric_limits<double>::max());
  std::string largest(1, printed[0]);
  for (const char* p = printed + 2; *p >= '0' && *p <= '9'; ++p) largest += *p;
  while (largest.back() == '0') largest.pop_back();
  return largest == significant;
}

} // namespace

// Tries the strict reading first and only then the rounded forms of the largest double, which lie
// above the double range and are refused as overflow. Those give the largest double itself with
// the text's sign, and `beyond` tells the caller that this replacement took place. On false,
// `value` is unchanged.
bool Convert::TryXmlToDouble(std::u16string_view text, double& value, bool& beyond) {
  beyond = false;
  if (TextToFloat(text, u'.', value)) return true;
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  const bool negative = !text.empty() && text[0] == u'-';
  if (!text.empty() && (text[0] == u'-' || text[0] == u'+')) text.remove_prefix(1);
  if (!RoundsLargestDouble(text)) return false;
  value = negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
  beyond = true;
  return true;
}

// Shows up to 15 significant digits. Both limits are exclusive, so 0.001 is written "1E-03" and
// 1e14 "1E+14". Inside them rounding reaches exponent 14 at most, below the precision of 15, so
// the first form never adds an exponent. NaN fails the comparisons and gets its text from the
// picture formatter.
std::u16string Convert::ToString(int32_t culture, double x) {
  const TFormatSettings& fs = SettingsForCulture(culture).FormatSettings();
  const double a = std::fabs(x);
  if (x == 0 || (a > 0.001 && a < 1e14)) return FloatToStrGeneralRaw(x, 15, 0, fs.DecimalSeparator);
  return FormatFloatPicture(u"#.##############E+00", x, fs);
}

// Keeps the short 15-digit text if it reads back as exactly x, and otherwise writes 17 digits,
// which are enough to identify a double. The sum 0.1 + 0.2 would show as "0.3", which reads back
// as another value, so "0.30000000000000004" is returned. The limits match those of ToString, so
// both use the same notation for a value.
std::u16string Convert::ToStringRoundtrip(int32_t culture, double x) {
  std::u16string s = ToString(culture, x);
  const TFormatSettings& fs = SettingsForCulture(culture).FormatSettings();
  double back = 0;
  if (!std::isfinite(x) || (TextToFloat(s, fs.DecimalSeparator, back) && back == x)) return s;
  const double a = std::fabs(x);
  if (x == 0 || (a > 0.001 && a < 1e14)) return FloatToStrGeneralRaw(x, 17, 0, fs.DecimalSeparator);
  return FormatFloatPicture(u"#.################E+00", x, fs);
}

std::u16string Convert::ToString(int32_t value) { return Widen(std::to_string(value)); }
std::u16string Convert::ToString(int64_t value) { return Widen(std::to_string(value)); }

double Convert::ToDouble(std::u16string_view text, int32_t culture) {
  double v = 0;
  if (!TextToFloat(text, SettingsForCulture(culture).FormatSettings().DecimalSeparator, v))
    throw EConvertError(u"\"" + std::u16string(text) + u"\" is not a valid floating point value");
  return v;
}

int32_t Convert::ToInt32(std::u16string_view text) {
  int32_t v = 0;
  if (!morvaine::runtime::TryStrToInt(text, v))
    throw EConvertError(u"\"" + std::u16string(text) + u"\" is not a valid integer value");
  return v;
}

int64_t Convert::ToInt64(std::u16string_view text) {
  int64_t v = 0;
  if (!morvaine::runtime::TryStrToInt64(text, v))
    throw EConvertError(u"\"" + std::u16string(text) + u"\" is not a valid integer value");
  return v;
}

int32_t Convert::ToInt32(double value) {
  const double r = VevMath::Round(value);
  // Written as a negated range so that NaN, which fails every comparison, is thrown out too;
  // converting it or an out-of-range value to an integer is undefined.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) throw ERangeError(u"Range check error");
  return static_cast<int32_t>(r);
}

int64_t Convert::ToInt64(double value) {
  const double r = VevMath::Round(value);
  // 2^63 is exactly representable; every double below it converts without overflow.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) throw ERangeError(u"Range check error");
  return static_cast<int64_t>(r);
}

bool Convert::TryParse(std::u16string_view text, int32_t& value) {
  return morvaine::runtime::TryStrToInt(text, value);
}

namespace {

std::u16string TwoDigits(int v, int run) { return PaddedInt(v, run >= 2 ? 2 : 1); }

// Renders a date-time by a pattern of the settings' letters: d dd ddd dddd, M MM MMM MMMM,
// yy yyyy, h hh (12-hour), H HH, m mm, s ss, t tt or AMPM (the AM/PM text), "/" and ":" (the
// settings' separators) and quoted literals.
std::u16string FormatDateTimePattern(std::u16string_view p, TDateTime value, const TFormatSettings& fs) {
  using namespace morvaine::runtime;
  if (!std::isfinite(value) || std::fabs(value) > 3e6) return {}; // beyond the calendar of years 1 to 9999
  const TDateParts date = DecodeDate(value);
  if (date.Month < 1 || date.Month > 12) return {}; // before year 1 or after year 9999
  const TTimeParts time = DecodeTime(value);
  const bool pm = time.Hour >= 12;
  std::u16string r;
  for (size_t i = 0; i < p.size();) {
    const char16_t c = p[i];
    if (c == u'\'' || c == u'"') {
      const size_t close = p.find(c, i + 1);
      // A quote without a partner takes the rest of the pattern as literal text.
      const size_t end = close == std::u16string_view::npos ? p.size() : close;
      r.append(p.substr(i + 1, end - i - 1));
      i = std::min(end + 1, p.size());
      continue;
    }
    // Must be tested before the letter runs, where the M in it would be taken for a month.
    if (p.substr(i, 4) == u"AMPM") {
      r += pm ? fs.TimePMString : fs.TimeAMString;
      i += 4;
      continue;
    }
    size_t j = i;
    while (j < p.size() && p[j] == c) ++j;
    // The length of a run of equal letters picks the form: "M" gives 3, "MM" gives 03, and three
    // or more letters give a name.
    const int run = static_cast<int>(j - i);
    switch (c) {
    case u'd':
      if (run <= 2) r += TwoDigits(date.Day, run);
      else r += (run == 3 ? fs.ShortDayNames : fs.LongDayNames)[static_cast<size_t>(DayOfWeek(value) - 1) % 7];
      break;
    case u'M':
      if (run <= 2) r += TwoDigits(date.Month, run);
      else r += (run == 3 ? fs.ShortMonthNames : fs.LongMonthNames)[static_cast<size_t>(date.Month - 1) % 12];
      break;
    // One or two letters give the year within its century, so 2005 is "5" or "05"; three or more
    // give at least four digits.
    case u'y': r += run <= 2 ? TwoDigits(date.Year % 100, run) : PaddedInt(date.Year, 4); break;
    // On the 12-hour clock both midnight and noon show as 12.
    case u'h': r += TwoDigits(time.Hour % 12 == 0 ? 12 : time.Hour % 12, run); break;
    case u'H': r += TwoDigits(time.Hour, run); break;
    case u'm': r += TwoDigits(time.Minute, run); break;
    case u's': r += TwoDigits(time.Second, run); break;
    case u't': {
      const std::u16string& s = pm ? fs.TimePMString : fs.TimeAMString;
      r += run == 1 ? s.substr(0, 1) : s;
      break;
    }
    case u'/':
      r.append(static_cast<size_t>(run), fs.DateSeparator);
      break;
    case u':':
      r.append(static_cast<size_t>(run), fs.TimeSeparator);
      break;
    default: r.append(p.substr(i, j - i)); break;
    }
    i = j;
  }
  return r;
}

} // namespace

bool Convert::TryToDateTimeCurrentCulture(std::u16string_view text, TDateTime& value) {
  return TDateTimeParser::TryParse(text, TSarvexFormatSettings::Current(), TDateTimeStyles::NoCurrentDateDefault, value);
}

bool Convert::TryToDateTimeCurrentCultureExact(std::u16string_view text, const std::vector<std::u16string>& patterns,
                                               TDateTime& value) {
  return TDateTimeParser::TryParseExact(text, patterns, TSarvexFormatSettings::Current(),
                                        TDateTimeStyles::NoCurrentDateDefault, value);
}

// Passes the invariant settings, where the two methods above pass the current ones.
TDateTime Convert::ToISODateTime(std::u16string_view text) {
  return TDateTimeParser::Parse(text, TSarvexFormatSettings::Invariant(), TDateTimeStyles::NoCurrentDateDefault);
}

// Like the two time methods below, returns empty text for a value that is not finite or lies
// outside years 1 to 9999.
std::u16string Convert::ToShortDateString(const TSarvexFormatSettings& settings, TDateTime value) {
  return FormatDateTimePattern(settings.FormatSettings().ShortDateFormat, value, settings.FormatSettings());
}

std::u16string Convert::ToShortTimeString(const TSarvexFormatSettings& settings, TDateTime value) {
  return FormatDateTimePattern(settings.FormatSettings().ShortTimeFormat, value, settings.FormatSettings());
}

std::u16string Convert::ToLongTimeString(const TSarvexFormatSettings& settings, TDateTime value) {
  return FormatDateTimePattern(settings.FormatSettings().LongTimeFormat, value, settings.FormatSettings());
}

// Removes thousand separators only where a group of three can end, counting left from the decimal
// separator or the end of the text, and leaves the rest to TextToFloat. "1,234,567.5" loses the
// commas at positions 5 and 1. In "12,34" the comma is at no such place, stays in and makes the
// parse fail, unless it is also the decimal separator.
bool Convert::TryStrToFloatEx(std::u16string_view text, double& value, const TFormatSettings& settings) {
  std::u16string s(text);
  const char16_t thousand = settings.ThousandSeparator;
  if (thousand != 0 && text.size() > 3) {
    const size_t point = text.find(settings.DecimalSeparator);
    // Positions refer to the text as given; removals are marked and applied afterwards.
    std::vector<bool> drop(text.size(), false);
    for (ptrdiff_t pos = static_cast<ptrdiff_t>(point == std::u16string_view::npos ? text.size() : point) - 4;
         pos >= 0;) {
      if (text[static_cast<size_t>(pos)] == thousand && pos != 0) {
        drop[static_cast<size_t>(pos)] = true;
        pos -= 4;
      } else {
        // No separator here, so the next possible place is three digits further left; groups may
        // be left unseparated, as in "1,234567".
        pos -= 3;
      }
    }
    s.clear();
    for (size_t i = 0; i < text.size(); ++i)
      if (!drop[i]) s += text[i];
  }
  return TextToFloat(s, settings.DecimalSeparator, value);
}

bool Convert::TryStrToFloatEx(std::u16string_view text, double& value, const TSarvexFormatSettings& settings) {
  return TryStrToFloatEx(text, value, settings.FormatSettings());
}

// The namespace is needed: the bare name would find this member first and call itself without end.
std::u16string Convert::ToBase64String(std::span<const uint8_t> bytes) { return sarvex::ToBase64String(bytes); }

} // namespace sarvex
