/*
 * Renders a cell value through a number format code into display text, and builds date codes from
 * the regional settings. The public calls meet in FormatImpl, which gets the parsed format from a
 * per-thread cache, chooses the section for the value and passes a TScan to FormatNumber. That
 * loop lets the tag, literal, date and number scanners take turns on the section: they share the
 * cursor Pos, append to Out and report through the flags. Date codes become tokens first and text
 * afterwards; a number part becomes a template whose placeholders are then replaced by digits.
 * Rounding works on decimal digits rather than on binary values. Caches and scratch buffers are
 * thread_local, so threads do not share them.
 */
#include "sarvex/core/VevNumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "runtime/DateUtils.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/FormatSections.h"
#include "sarvex/core/LocaleNames.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/VevDateTime.h"
#include "sarvex/core/VevMessages.h"

namespace sarvex {

namespace {

using morvaine::runtime::DecodeDate;

// ---------------------------------------------------------------------------------------------
// Decimal digits of a double.

// value = 0 when Count is 0, else d[0].d[1]...d[Count-1] x 10^Exp.
struct TDigits {
  // Digit characters without a terminator. At most 18 are stored, the length of the long expansion
  // made by ExpandWith.
  char D[24];
  int Count = 0;
  // Power of ten of the first digit: 0.05 is stored as the digit 5 with Exp -2, and 1200 as the
  // digits 12 with Exp 3.
  int Exp = 0;
  bool Shortest = false; // the shortest digits that read back as the double, not its expansion
  int ExpShift = 0;      // subtracted from the value's own exponent
  // The absolute value the digits came from, kept so that Precise can expand it again.
  double Source = 0;
};

// The shortest digits of v (> 0) by integer arithmetic, for values with few decimals: the
// first count of decimals k at which round(v x 10^k) / 10^k reads back as v gives them. Below
// 2^50 a step of 10^-k is over four times the spacing of doubles, so that text is the only one of
// its length that reads back. False when the value needs the general conversion.
bool FastShortest(double v, TDigits& r) {
  // Powers of ten up to 1e22 are exact doubles, so the division below is rounded once, just as
  // reading the decimal text would be.
  static constexpr double Pow10[] = {1,    1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                     1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
  // The negated comparisons also send NaN to the general conversion.
  if (!(v >= 1e-6) || !(v < 0x1p50)) return false;
  // For 12.5, k = 0 gives m = 12, which does not read back; k = 1 gives m = 125 and 125 / 10 is
  // 12.5, so the digits are 125 with Exp = 3 - 1 - 1 = 1.
  for (int k = 0; k < 18; ++k) {
    const double scaled = v * Pow10[k];
    if (!(scaled < 0x1p50)) return false;
    const double m = std::nearbyint(scaled);
    if (m / Pow10[k] != v) continue;
    uint64_t n = static_cast<uint64_t>(m);
    if (n == 0) return false;
    char rev[24];
    int count = 0;
    while (n != 0) {
      rev[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    }
    // n has count digits, k of which are decimals, so its first digit stands at 10^(count - 1 -
    // k).
    r.Exp = count - 1 - k;
    // rev holds the last digit first, so zeros at its start are the trailing zeros of n. For 1200
    // two are skipped and 12 remains. The loop ends because n was not zero.
    int last = 0;
    while (rev[last] == '0') ++last;
    r.Count = 0;
    for (int i = count - 1; i >= last; --i) r.D[r.Count++] = rev[i];
    return true;
  }
  return false;
}

// Digits of |v|, either the shortest ones or the first 18 of the expansion. Both ways drop
// trailing zeros, and Count stays 0 for a zero value; RoundDigits and TieRisk count on that form.
TDigits ExpandWith(double v, bool shortest) {
  TDigits r;
  v = std::fabs(v);
  r.Source = v;
  r.Shortest = shortest;
  if (v == 0) return r;
  if (shortest && FastShortest(v, r)) return r;
  char buf[40];
  // The general conversion writes text such as 1.25e+01. A precision of 17 means 17 digits after
  // the point, hence 18 in total.
  const auto res = shortest ? std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::scientific)
                            : std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::scientific, 17);
  const char* p = buf;
  const char* end = res.ptr;
  // Stops at the exponent letter and steps over the point, so that D receives digits only.
  for (; p < end && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') r.D[r.Count++] = *p;
  int e = 0;
  // from_chars accepts a minus sign but no plus sign, so a plus has to be stepped over first.
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, e);
  r.Exp = e;
  while (r.Count > 0 && r.D[r.Count - 1] == '0') --r.Count;
  return r;
}

// The digits of |v|, first in their shortest form; rounding goes back to the first 18
// significant digits of the expansion (Precise) only where the shortest form ends exactly on a
// half, the one case in which the two can round differently.
TDigits Expand(double v) { return ExpandWith(v, true); }

// Expands the source value again and restores the exponent shift that a scientific mantissa
// carries. For 1.005 the shortest digits 1005 look like a half at two decimals, but the expansion
// starts with 1.00499999, so the value rounds to 1.00.
TDigits Precise(const TDigits& x) {
  TDigits r = ExpandWith(x.Source, false);
  r.Exp -= x.ExpShift;
  r.ExpShift = x.ExpShift;
  return r;
}

// True when the digit to be dropped is a lone final 5 of the shortest form. Any longer remainder
// already tells which side of the half the value is on.
bool TieRisk(const TDigits& x, int keep) {
  return x.Shortest && keep >= 0 && keep + 1 == x.Count && x.D[keep] == '5';
}

// Keeps `keep` significant digits, rounding half away from zero; drops trailing zeros.
void RoundDigits(TDigits& x, int keep) {
  // Trailing zeros are not stored, so there is nothing to round when no more than `keep` digits
  // exist.
  if (x.Count == 0 || keep >= x.Count) return;
  // The first digit lies at least two places below the last place kept, so the value is under a
  // tenth of that place and becomes zero.
  if (keep < 0) {
    x.Count = 0;
    return;
  }
  // With keep = 0 the first digit itself decides: 0.7 without decimals has the digit 7 and Exp -1,
  // rounds up and becomes 1 with Exp 0.
  const bool up = x.D[keep] >= '5';
  x.Count = keep;
  if (up) {
    // The carry runs left through nines. For 9.96 kept to two digits both nines turn into zeros, i
    // reaches -1, and the result is the single digit 1 with Exp raised from 0 to 1, that is 10.
    int i = keep - 1;
    while (i >= 0 && x.D[i] == '9') x.D[i--] = '0';
    if (i < 0) {
      x.D[0] = '1';
      x.Count = 1;
      ++x.Exp;
    } else {
      ++x.D[i];
    }
  }
  while (x.Count > 0 && x.D[x.Count - 1] == '0') --x.Count;
}

// General form with `precision` significant digits; fixed for -3 <= integer digits <= precision.
void AppendGeneral(std::u16string& out, double value, int precision, char16_t decimalSeparator, bool plusInExponent) {
  // Infinity and NaN have no digits and give the error literal. The test has to come before
  // Expand, whose parsing expects digits and an exponent.
  if (!std::isfinite(value)) {
    out += TFormulaMessages::ErrString(TVevFormulaErrorValue::ErrNum);
    return;
  }
  TDigits x = Expand(value);
  // The tie test must see the digits before RoundDigits changes them.
  if (TieRisk(x, precision)) x = Precise(x);
  RoundDigits(x, precision);
  // Returning here, before the sign is written, keeps a negative zero from showing as -0.
  if (x.Count == 0) {
    out += u'0';
    return;
  }
  // At most 17 digits, a sign, "0." with three zeros, or an exponent of three digits: the text
  // is written into a local buffer and appended once.
  char16_t buf[64];
  char16_t* w = buf;
  if (value < 0) *w++ = u'-';
  // The count of integer digits, zero or negative for small fractions. 0.00012 has e = -3 and
  // stays fixed, while 0.000012 has e = -4 and is written as 1.2E-5.
  const int e = x.Exp + 1;
  if (e >= -3 && e <= precision) {
    if (x.Exp >= 0) {
      // Places beyond the stored digits are the dropped trailing zeros: 1200 is held as 12 and
      // needs two of them back.
      for (int i = 0; i <= x.Exp; ++i) *w++ = static_cast<char16_t>(i < x.Count ? x.D[i] : '0');
      if (x.Count > x.Exp + 1) {
        *w++ = decimalSeparator;
        for (int i = x.Exp + 1; i < x.Count; ++i) *w++ = static_cast<char16_t>(x.D[i]);
      }
    } else {
      *w++ = u'0';
      *w++ = decimalSeparator;
      // Zeros between the separator and the first digit: 0.00012 has Exp -4 and gets three.
      for (int i = 0; i < -x.Exp - 1; ++i) *w++ = u'0';
      for (int i = 0; i < x.Count; ++i) *w++ = static_cast<char16_t>(x.D[i]);
    }
    out.append(buf, static_cast<size_t>(w - buf));
    return;
  }
  *w++ = static_cast<char16_t>(x.D[0]);
  if (x.Count > 1) {
    *w++ = decimalSeparator;
    for (int i = 1; i < x.Count; ++i) *w++ = static_cast<char16_t>(x.D[i]);
  }
  *w++ = u'E';
  // The flag is what tells the callers apart: FormatGeneral writes 1E+20, a General inside a
  // section writes 1E20.
  if (x.Exp < 0) *w++ = u'-';
  else if (plusInExponent) *w++ = u'+';
  char digits[8];
  const auto r = std::to_chars(digits, digits + sizeof(digits), std::abs(x.Exp));
  for (const char* p = digits; p < r.ptr; ++p) *w++ = static_cast<char16_t>(*p);
  out.append(buf, static_cast<size_t>(w - buf));
}

// Significant digits for the general form. 12345678901 is below 1e11 and is written whole with 11
// digits; 123456789012 gets 6 and becomes 1.23457E+11.
int GeneralPrecision(double v) {
  const double a = std::fabs(v);
  return a < 1e10 ? 10 : a < 1e11 ? 11 : 6;
}

// The fixed text of v with `decimals` decimals (at most 15 significant digits), "." as the
// separator and no leading zeros: ".5" for 0.5, "5." for 5 without decimals.
struct TFixed {
  // Room for the integer part, which FixedText cuts at 330 characters, the point and the decimals,
  // which RenderTemplate limits to 15.
  char S[400];
  int Len = 0;
  int Dot = 0;         // index of "."
  int LastNonZero = -1; // index of the last non-zero decimal digit, -1 for none
  bool NonZero = false;
};

// Rounds the digits and lays them out around the point. x is taken by value because it may be
// replaced by its precise form and is rounded in place.
void FixedText(TDigits x, int decimals, TFixed& f) {
  // Digits to keep are the integer digits plus the decimals, at most 15. For 1.005 with two
  // decimals that is 0 + 1 + 2 = 3, the remaining digit is a 5, and so the precise digits are
  // fetched before rounding.
  if (TieRisk(x, std::min(x.Exp + 1 + decimals, 15))) x = Precise(x);
  RoundDigits(x, std::min(x.Exp + 1 + decimals, 15));
  f.Len = 0;
  // Taken after rounding, so a value such as 0.004 with two decimals counts as zero and loses its
  // minus sign later.
  f.NonZero = x.Count > 0;
  // Integer digits.
  if (x.Count > 0 && x.Exp >= 0) {
    for (int i = 0; i <= x.Exp && f.Len < 330; ++i) f.S[f.Len++] = i < x.Count ? x.D[i] : '0';
  }
  f.Dot = f.Len;
  f.S[f.Len++] = '.';
  f.LastNonZero = -1;
  // For 0.05 Exp is -2: place 1 maps to index -1 and gives 0, place 2 maps to index 0 and gives 5.
  // Indexes outside the stored digits are zeros on either side.
  for (int k = 1; k <= decimals; ++k) {
    // Decimal place 10^-k holds digit index Exp + k of the expansion.
    const int i = x.Exp + k;
    char c = '0';
    if (x.Count > 0 && i >= 0 && i < x.Count) c = x.D[i];
    f.S[f.Len++] = c;
    if (c != '0') f.LastNonZero = f.Len - 1;
  }
}

void FixedText(double v, int decimals, TFixed& f) { FixedText(Expand(v), decimals, f); }

// The same text by integer arithmetic, for values whose scaled form is small enough that the
// product's error cannot move it across a half; false when the value needs the digit path.
bool FastFixedText(double v, int decimals, TFixed& f) {
  // Must give the same text as FixedText wherever it returns true. Scaled values stay below 1e11,
  // so the limit of 15 significant digits cannot matter here.
  static constexpr double Pow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11};
  if (decimals < 0 || decimals > 11) return false;
  const double scaled = std::fabs(v) * Pow10[decimals];
  // Written as a negation so that NaN is turned away together with infinity and large values.
  if (!(scaled < 1e11)) return false;
  // The product is within 1.2E-5 of the exact scaled value: decide the rounding only when the
  // fraction is clearly away from one half.
  const double whole = std::floor(scaled);
  const double frac = scaled - whole;
  // 2.5 without decimals has a fraction of exactly one half and goes to the digit path. 1234.567
  // with two decimals scales to 123456.7, is clear of the half and gives n = 123457.
  if (std::fabs(frac - 0.5) < 1e-4) return false;
  uint64_t n = static_cast<uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
  f.NonZero = n != 0;
  // Digits of n, last first, two at a time; the last `decimals` of them go after the point.
  static constexpr char Pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                  "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                  "8081828384858687888990919293949596979899";
  char digits[24];
  int count = 0;
  // Each step writes the units digit before the tens digit because the buffer runs from the last
  // digit to the first.
  while (n >= 100) {
    const auto pair = static_cast<size_t>(n % 100) * 2;
    n /= 100;
    digits[count++] = Pairs[pair + 1];
    digits[count++] = Pairs[pair];
  }
  if (n >= 10) {
    digits[count++] = Pairs[n * 2 + 1];
    digits[count++] = Pairs[n * 2];
  } else {
    // Also covers n = 0, so at least one digit is stored.
    digits[count++] = static_cast<char>('0' + n);
  }
  f.Len = 0;
  // Writes the integer digits. With 0.05 and two decimals n is 5 and count is 1, so the loop does
  // not run and the text starts with the point.
  for (int i = count - 1; i >= decimals; --i) f.S[f.Len++] = digits[i];
  // Leading zeros are not written: an integer part of 0 gives no digit.
  if (f.Len == 1 && f.S[0] == '0') f.Len = 0;
  f.Dot = f.Len;
  f.S[f.Len++] = '.';
  f.LastNonZero = -1;
  for (int i = decimals - 1; i >= 0; --i) {
    // Decimal places above the highest digit of n are zeros: 0.05 needs one between the point and
    // the 5.
    const char c = i < count ? digits[i] : '0';
    f.S[f.Len++] = c;
    if (c != '0') f.LastNonZero = f.Len - 1;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Cultures

// Names and patterns may come from a locale tag; separators and currency stay the current ones.
struct TCulture {
  const TFormatSettings* Names;
  const TFormatSettings* Seps;
};

// Returns the settings of a locale id, or null when it has no known name or its settings cannot be
// loaded; the caller then keeps its culture. The cache owns the returned object.
const TFormatSettings* LocaleSettings(uint32_t lcid) {
  thread_local std::unordered_map<uint32_t, std::unique_ptr<TFormatSettings>> cache;
  const auto it = cache.find(lcid);
  if (it != cache.end()) return it->second.get();
  std::unique_ptr<TFormatSettings> settings;
  const std::u16string name = GetLocaleNameFromLCID(static_cast<int32_t>(lcid));
  if (!name.empty()) {
    std::string icuName;
    // The settings loader is given an underscore where the locale name has a hyphen, as in de_DE.
    for (char16_t c : name) icuName += c == u'-' ? '_' : static_cast<char>(c);
    // A failed load ends as a null entry, so that an unusable locale in a file does not stop the
    // formatting.
    try {
      settings = std::make_unique<TFormatSettings>(FormatSettingsFromLocale(icuName));
    } catch (...) {
      settings.reset();
    }
  }
  // Clearing before the insertion bounds the cache. Null results are stored too, which saves
  // repeating a failed lookup for every cell.
  if (cache.size() > 512) cache.clear();
  return (cache[lcid] = std::move(settings)).get();
}

// Changes ASCII letters only and one unit at a time, so an upper-cased section keeps its length
// and indexes. TScan uses one position for both texts and depends on this.
char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// Gives the value of a hexadecimal digit; v is left untouched when the result is false.
bool IsHex(char16_t c, uint32_t& v) {
  if (c >= u'0' && c <= u'9') v = c - u'0';
  else if (c >= u'a' && c <= u'f') v = c - u'a' + 10;
  else if (c >= u'A' && c <= u'F') v = c - u'A' + 10;
  else return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// The scan of one section.

struct TNumberPart;

// The state of one pass over a section. A scanner that recognises something moves Pos past it and
// appends to Out; one that does not leaves Pos alone, which is how FormatNumber notices a lack of
// progress. The views point into texts that must outlive the scan.
struct TScan {
  std::u16string_view Section;
  // The same section in ASCII upper case, index for index. Codes are matched here, while literals
  // are copied from Section.
  std::u16string_view Upper;
  int32_t Pos = 0;
  std::u16string Out;
  TCulture Culture;
  const TFormatSettings* Current;
  // Stays true until a non-zero digit is rendered, and then suppresses the minus: -0.001 in 0.00
  // gives 0.00 and not -0.00.
  bool Zero = true;
  bool HasDate = false;
  bool HasTime = false;
  bool Overflow = false; // a date outside the date system: the whole text becomes nineteen "#"
  bool NumError = false;
  double Value = 0; // the value the section renders (sign included)
  bool Dates1904 = false;
  TExcelFile* Workbook = nullptr;
  TAdaptativeFormats* Layout = nullptr;
  TNumberPart* Part = nullptr; // the cached number part of the section, if any
  // False lets FormatNumber skip the date scan for a section that holds no date or time letter.
  bool MayHaveDate = true;

  int32_t Len() const { return static_cast<int32_t>(Section.size()); }
  char16_t At(int32_t i) const { return Section[static_cast<size_t>(i)]; }
  char16_t UpAt(int32_t i) const { return Upper[static_cast<size_t>(i)]; }
};

// Names are in upper case because they are compared with the upper-cased section.
struct TColorName {
  std::u16string_view Name;
  uint32_t Rgb;
};
constexpr TColorName ColorNames[] = {{u"BLACK", 0x000000}, {u"CYAN", 0x00FFFF},    {u"BLUE", 0x0000FF},
                                     {u"GREEN", 0x008000}, {u"MAGENTA", 0xFF00FF}, {u"RED", 0xFF0000},
                                     {u"WHITE", 0xFFFFFF}, {u"YELLOW", 0xFFFF00}};

// Colour tag at the start of a section.
void CheckColor(std::u16string_view section, std::u16string_view upper, int32_t& pos, TUIColor& color,
                TExcelFile* workbook) {
  // Moves pos only when the tag names a known colour. Any other bracket stays in place for the
  // scanners that follow, and color keeps its value.
  if (section.empty() || section[0] != u'[') return;
  const size_t close = section.find(u']');
  if (close == std::u16string_view::npos) return;
  const std::u16string_view name = upper.substr(1, close - 1);
  for (const TColorName& c : ColorNames)
    if (name == c.Name) {
      color = TUIColor::FromArgb(0xFF000000u | c.Rgb);
      pos = static_cast<int32_t>(close) + 1;
      return;
    }
  // COLOR with one to three digits picks an entry of the workbook's palette, so it needs a
  // workbook. A number outside the palette leaves the tag unconsumed.
  if (name.size() > 5 && name.size() <= 8 && name.substr(0, 5) == u"COLOR" && workbook) {
    int32_t n = 0;
    for (char16_t c : name.substr(5)) {
      if (c < u'0' || c > u'9') return;
      n = n * 10 + (c - u'0');
    }
    if (n >= 1 && n <= TExcelFile::ColorPaletteCount) {
      color = workbook->GetColorPalette(n);
      pos = static_cast<int32_t>(close) + 1;
    }
  }
}

// "[$currency-locale]" at the position. quoted: the currency text is literal date text.
// Returns true when the tag was consumed; the currency text is in `currency`.
bool CheckRegionalSettings(TScan& sc, std::u16string_view& currency, TCulture& culture) {
  const int32_t p = sc.Pos;
  // The shortest tag, with one character between its marks, has four characters.
  if (sc.Len() - p < 4 || sc.At(p) != u'[' || sc.At(p + 1) != u'$') return false;
  int32_t i = p + 2;
  while (i < sc.Len() && sc.At(i) != u'-' && sc.At(i) != u']') ++i;
  // Without a closing bracket the rest of the section is swallowed and gives no text.
  if (i >= sc.Len()) {
    currency = {};
    sc.Pos = sc.Len();
    return true;
  }
  // Text between the dollar sign and the hyphen: [$EUR-407] gives EUR, [$-407] an empty text.
  currency = sc.Section.substr(static_cast<size_t>(p + 2), static_cast<size_t>(i - p - 2));
  if (sc.At(i) == u']') {
    sc.Pos = i + 1;
    return true;
  }
  const int32_t codeStart = i + 1;
  int32_t close = codeStart;
  while (close < sc.Len() && sc.At(close) != u']') ++close;
  // A locale part that is not closed ends the section too, but the currency text found before it
  // is kept.
  if (close >= sc.Len()) {
    sc.Pos = sc.Len();
    return true;
  }
  sc.Pos = close + 1;
  uint32_t lcid = 0;
  bool valid = true;
  int shift = 0;
  // Reads the code from its right end and stops after four hexadecimal digits, the 16 bits of the
  // locale id: 1010407 gives 0407. Digits further left are not looked at.
  for (int32_t k = close - 1; k >= codeStart && shift < 16; --k, shift += 4) {
    uint32_t d;
    if (!IsHex(sc.At(k), d)) {
      valid = false;
      break;
    }
    lcid |= d << shift;
  }
  // A malformed or empty code, or a locale without settings, leaves the culture as it was; the tag
  // is consumed either way.
  if (valid && close > codeStart) {
    if (const TFormatSettings* names = LocaleSettings(lcid & 0xFFFF)) culture.Names = names;
  }
  return true;
}

// Other brackets: skipped; a "[$" outputs its currency text.
bool CheckOptional(TScan& sc) {
  // Reached for brackets that neither the locale tag nor the elapsed time scanner took, for
  // example the second of two locale tags in a row. Such a tag still writes its currency text but
  // does not change the culture.
  const int32_t p = sc.Pos;
  if (p >= sc.Len() || sc.At(p) != u'[') return false;
  const size_t close = sc.Section.find(u']', static_cast<size_t>(p));
  // A bracket without an end is not consumed here and is left to the later scanners.
  if (close == std::u16string_view::npos) return false;
  if (p + 1 < sc.Len() && sc.At(p + 1) == u'$') {
    int32_t i = p + 2;
    while (i < static_cast<int32_t>(close) && sc.At(i) != u'-') ++i;
    sc.Out.append(sc.Section.substr(static_cast<size_t>(p + 2), static_cast<size_t>(i - p - 2)));
  }
  sc.Pos = static_cast<int32_t>(close) + 1;
  return true;
}

// Characters that stand for themselves without quotes. The digits 1 to 9 belong to them, 0 does
// not because it is a placeholder.
bool IsLiteralChar(char16_t c) {
  switch (c) {
  case u' ': case u'$': case u'(': case u')': case u'!': case u'^': case u'&': case u'\'': case u'-':
  case u'\u00B4': case u'~': case u'{': case u'}': case u'=': case u'<': case u'>': case u'/':
    return true;
  default: return c >= u'1' && c <= u'9';
  }
}

// Length in UTF-16 units of the character at i. A surrogate pair counts two, so an escaped or
// filling character outside the basic plane is not cut in half.
int32_t CharLen(std::u16string_view s, int32_t i) {
  const char16_t c = s[static_cast<size_t>(i)];
  return (c >= 0xD800 && c <= 0xDBFF && static_cast<size_t>(i) + 1 < s.size()) ? 2 : 1;
}

// Literals, escapes, quoted text, fill and width marks.
bool CheckLiteral(TScan& sc) {
  // Consumes at most one literal item per call; FormatNumber and FormatText call it again in their
  // next round.
  const int32_t p = sc.Pos;
  if (p >= sc.Len()) return false;
  const char16_t c = sc.At(p);
  if (IsLiteralChar(c)) {
    sc.Out += c;
    sc.Pos = p + 1;
    return true;
  }
  switch (c) {
  case u'\\':
  case u'*':
  case u'_': {
    // An escape, fill or width mark at the very end has no character to act on and is dropped.
    if (p + 1 >= sc.Len()) {
      sc.Pos = sc.Len();
      return true;
    }
    const int32_t n = CharLen(sc.Section, p + 1);
    // A width mark writes one space. The layout is given the marked character and the index of
    // that space, so the size of Out must be read before the space is appended.
    if (c == u'_') {
      if (sc.Layout) sc.Layout->AddSeparator(sc.Section, p + 1, static_cast<int32_t>(sc.Out.size()));
      sc.Out += u' ';
    } else {
      // The fill character is written once, and FillPos remembers its index in the output.
      if (c == u'*' && sc.Layout) sc.Layout->FillPos = static_cast<int32_t>(sc.Out.size());
      sc.Out.append(sc.Section.substr(static_cast<size_t>(p + 1), static_cast<size_t>(n)));
    }
    sc.Pos = p + 1 + n;
    return true;
  }
  case u'"': {
    const size_t close = sc.Section.find(u'"', static_cast<size_t>(p + 1));
    // A quoted text that is not closed runs to the end of the section.
    const size_t end = close == std::u16string_view::npos ? sc.Section.size() : close;
    sc.Out.append(sc.Section.substr(static_cast<size_t>(p + 1), end - static_cast<size_t>(p + 1)));
    sc.Pos = close == std::u16string_view::npos ? sc.Len() : static_cast<int32_t>(close) + 1;
    return true;
  }
  default: return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Dates and times

struct TDateParts {
  int Year = 0, Month = 0, Day = 0, DayOfWeek = 0; // DayOfWeek 0 = Sunday
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// Date-time value (days since 1899-12-30) to its parts, the time rounded to the millisecond.
bool DecodeDateTime(double dt, TDateParts& p) {
  if (!std::isfinite(dt)) return false;
  // Rounding down keeps the time part positive for values before day 0: -1.25 is day -2 at 18:00.
  const double day = std::floor(dt);
  int64_t ms = std::llround((dt - day) * 86400000.0);
  double days = day;
  // Rounding can reach a full day: a fraction of 0.999999999 is 86399999.91 ms, becomes 86400000
  // and has to be shown as midnight of the next day.
  if (ms >= 86400000) {
    ms -= 86400000;
    days += 1;
  }
  const auto d = DecodeDate(days);
  // A year of 0 means that the day cannot be decoded; the callers then show the overflow text.
  if (d.Year == 0) return false;
  p.Year = d.Year;
  p.Month = d.Month;
  p.Day = d.Day;
  // 1899-12-30, day 0, was a Saturday.
  p.DayOfWeek = static_cast<int>(((static_cast<int64_t>(days) % 7) + 13) % 7);
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.Millisecond = static_cast<int>(ms % 1000);
  return true;
}

// Kinds of date and time tokens. Codes are collected before anything is written because a later
// AM/PM changes an hour that came earlier.
enum class TTok : uint8_t { Literal, DateSep, TimeSep, Year, Month, Minute, Day, Hour, Second, AmPm, ShortDate, LongDate, Millis };

struct TToken {
  TTok Kind;
  uint8_t Count = 0;     // letters
  bool Twelve = false;   // hours on the 12-hour clock
  bool Short = false;    // AM/PM: "A/P"
  char16_t CaseA = 0, CaseM = 0, CaseP = 0; // AM/PM letters as written
  // A view, not a copy: the section, pattern or settings it points into must live until
  // RenderTokens has run.
  std::u16string_view Text; // literal

  TToken(TTok kind, int count = 0) : Kind(kind), Count(static_cast<uint8_t>(count)) {}
  explicit TToken(std::u16string_view text) : Kind(TTok::Literal), Text(text) {}
};

// Pads with zeros to minDigits; the minus sign is not counted among them.
void AppendInt(std::u16string& out, int64_t v, int minDigits) {
  char buf[24];
  const bool neg = v < 0;
  const auto r = std::to_chars(buf, buf + sizeof(buf), neg ? -v : v);
  const int n = static_cast<int>(r.ptr - buf);
  if (neg) out += u'-';
  for (int i = n; i < minDigits; ++i) out += u'0';
  for (const char* p = buf; p < r.ptr; ++p) out += static_cast<char16_t>(*p);
}

// Gives the letter the case of the model. A model that is no ASCII letter leaves it as it is.
char16_t CaseLike(char16_t letter, char16_t model) {
  if (model >= u'a' && model <= u'z') return letter >= u'A' && letter <= u'Z' ? static_cast<char16_t>(letter + 32) : letter;
  if (model >= u'A' && model <= u'Z') return letter >= u'a' && letter <= u'z' ? static_cast<char16_t>(letter - 32) : letter;
  return letter;
}

// The first "a"/"A" (or "p"/"P") in the designator, 0 for none.
char16_t DesignatorCase(std::u16string_view designator, char16_t lower) {
  for (char16_t c : designator)
    if (c == lower || c == lower - 32) return c;
  return 0;
}

// Declared ahead because it and RenderTokens call each other. The recursion ends after one level:
// the tokens built from a classic pattern hold days of at most four letters and no ShortDate or
// LongDate.
void AppendClassicPattern(std::u16string& out, std::u16string_view pattern, const TDateParts& p, const TCulture& c);

void RenderTokens(std::u16string& out, const std::vector<TToken>& tokens, const TDateParts& p, const TCulture& c) {
  const TFormatSettings& n = *c.Names;
  for (const TToken& t : tokens) {
    switch (t.Kind) {
    case TTok::Literal: out.append(t.Text); break;
    case TTok::DateSep: out += c.Seps->DateSeparator; break;
    case TTok::TimeSep: out += c.Seps->TimeSeparator; break;
    case TTok::Year: {
      // Keeps the last Count digits of the year, so yy shows 2024 as 24. The bound in the loop
      // stops mod from growing without limit for long runs of y.
      int64_t mod = 1;
      for (int i = 0; i < t.Count && mod < 1000000000; ++i) mod *= 10;
      AppendInt(out, p.Year % mod, t.Count);
      break;
    }
    case TTok::Month:
      if (t.Count <= 2) AppendInt(out, p.Month, t.Count);
      else if (t.Count == 3) out += n.ShortMonthNames[static_cast<size_t>(p.Month - 1)];
      else if (t.Count == 5) {
        // Five letters stand for the first character of the month's long name, taken as a whole
        // surrogate pair if it is one.
        const std::u16string& name = n.LongMonthNames[static_cast<size_t>(p.Month - 1)];
        if (!name.empty()) out += name.substr(0, static_cast<size_t>(CharLen(name, 0)));
      } else out += n.LongMonthNames[static_cast<size_t>(p.Month - 1)];
      break;
    case TTok::Minute: AppendInt(out, p.Minute, t.Count >= 2 ? 2 : 1); break;
    case TTok::Second: AppendInt(out, p.Second, t.Count >= 2 ? 2 : 1); break;
    case TTok::Hour: {
      int h = p.Hour;
      if (t.Twelve) {
        // On the 12-hour clock 0 and 12 are both shown as 12, and 13 as 1.
        h %= 12;
        if (h == 0) h = 12;
      }
      AppendInt(out, h, t.Count >= 2 ? 2 : 1);
      break;
    }
    case TTok::Day:
      if (t.Count <= 2) AppendInt(out, p.Day, t.Count);
      else if (t.Count == 3) out += n.ShortDayNames[static_cast<size_t>(p.DayOfWeek)];
      else if (t.Count == 4) out += n.LongDayNames[static_cast<size_t>(p.DayOfWeek)];
      else if (t.Count == 5) AppendClassicPattern(out, n.ShortDateFormat, p, c);
      else AppendClassicPattern(out, n.LongDateFormat, p, c);
      break;
    case TTok::ShortDate: AppendClassicPattern(out, n.ShortDateFormat, p, c); break;
    case TTok::LongDate: AppendClassicPattern(out, n.LongDateFormat, p, c); break;
    case TTok::AmPm: {
      const bool am = p.Hour < 12;
      // The culture's designators supply only the case of the letters here, not the text. If one
      // of them is empty, the letters are upper case; if the designator has no a or p, they appear
      // as written in the format.
      const bool allUpper = n.TimeAMString.empty() || n.TimePMString.empty();
      const char16_t model = allUpper ? u'A' : DesignatorCase(am ? n.TimeAMString : n.TimePMString, am ? u'a' : u'p');
      const char16_t first = am ? t.CaseA : t.CaseP;
      out += model ? CaseLike(am ? u'A' : u'P', model) : first;
      if (!t.Short) out += model ? CaseLike(u'M', model) : t.CaseM;
      break;
    }
    case TTok::Millis: AppendInt(out, p.Millisecond, t.Count); break;
    }
  }
}

// The classic date-time pattern language of the culture records (short and long date, long time).
void AppendClassicPattern(std::u16string& out, std::u16string_view pattern, const TDateParts& p, const TCulture& c) {
  // Reads the pattern into tokens and renders them at the end, since AM/PM sets the 12-hour flag
  // on an hour token that is already stored.
  std::vector<TToken> tokens;
  int lastHour = -1;
  // Set by an hour and cleared by the next minutes or month, so that the mm in h:mm is read as
  // minutes and a further M as a month.
  bool afterHour = false;
  size_t i = 0;
  auto run = [&](char16_t up) {
    size_t n = 0;
    while (i + n < pattern.size() && UpperAscii(pattern[i + n]) == up) ++n;
    return n;
  };
  while (i < pattern.size()) {
    const char16_t ch = pattern[i];
    const char16_t up = UpperAscii(ch);
    // Either quote character opens a literal, and only the same one closes it. Without an end the
    // literal takes the rest of the pattern.
    if (ch == u'"' || ch == u'\'') {
      const size_t close = pattern.find(ch, i + 1);
      const size_t end = close == std::u16string_view::npos ? pattern.size() : close;
      tokens.push_back(TToken(pattern.substr(i + 1, end - i - 1)));
      i = close == std::u16string_view::npos ? pattern.size() : close + 1;
      continue;
    }
    if (up == u'A') {
      std::u16string up5;
      for (size_t k = i; k < pattern.size() && k < i + 5; ++k) up5 += UpperAscii(pattern[k]);
      if (up5.rfind(u"AM/PM", 0) == 0 || up5.rfind(u"A/P", 0) == 0 || up5.rfind(u"AMPM", 0) == 0) {
        const bool shortForm = up5.rfind(u"A/P", 0) == 0;
        TToken t(TTok::AmPm);
        t.Short = shortForm;
        t.CaseA = u'A';
        t.CaseM = u'M';
        t.CaseP = u'P';
        // The form without a slash writes the culture's designator text itself, chosen by the
        // hour, where the other two forms write the letters A or P.
        if (up5.rfind(u"AMPM", 0) == 0) {
          // The culture's own designator.
          tokens.push_back(TToken(p.Hour < 12 ? std::u16string_view(c.Names->TimeAMString)
                                              : std::u16string_view(c.Names->TimePMString)));
        } else {
          tokens.push_back(t);
        }
        // Applies to the last hour before the designator. An hour that comes after it keeps the
        // 24-hour clock.
        if (lastHour >= 0) tokens[static_cast<size_t>(lastHour)].Twelve = true;
        i += up5.rfind(u"AM/PM", 0) == 0 ? 5 : up5.rfind(u"AMPM", 0) == 0 ? 4 : 3;
        continue;
      }
    }
    size_t n;
    switch (up) {
    case u'Y':
      n = run(up);
      tokens.push_back(TToken(TTok::Year, static_cast<uint8_t>(n <= 2 ? 2 : 4)));
      i += n;
      continue;
    case u'M':
      n = run(up);
      // One or two letters after an hour are minutes. Otherwise it is a month, with runs beyond
      // four letters read as the long name.
      tokens.push_back(TToken(afterHour && n <= 2 ? TTok::Minute : TTok::Month, static_cast<uint8_t>(std::min<size_t>(n, 4))));
      afterHour = false;
      i += n;
      continue;
    case u'N':
      n = run(up);
      tokens.push_back(TToken(TTok::Minute, static_cast<uint8_t>(std::min<size_t>(n, 2))));
      afterHour = false;
      i += n;
      continue;
    case u'D':
      n = run(up);
      tokens.push_back(TToken(TTok::Day, static_cast<uint8_t>(std::min<size_t>(n, 4))));
      i += n;
      continue;
    case u'H':
      n = run(up);
      lastHour = static_cast<int>(tokens.size());
      tokens.push_back(TToken(TTok::Hour, static_cast<uint8_t>(std::min<size_t>(n, 2))));
      afterHour = true;
      i += n;
      continue;
    case u'S':
      n = run(up);
      tokens.push_back(TToken(TTok::Second, static_cast<uint8_t>(std::min<size_t>(n, 2))));
      i += n;
      continue;
    case u'Z':
      n = run(up);
      // Three or more letters pad to three digits, so 7 ms is 007; shorter runs write the number
      // without padding.
      tokens.push_back(TToken(TTok::Millis, static_cast<uint8_t>(n >= 3 ? 3 : 1)));
      i += n;
      continue;
    case u'/': tokens.push_back(TToken(TTok::DateSep)); ++i; continue;
    case u':': tokens.push_back(TToken(TTok::TimeSep)); ++i; continue;
    default: tokens.push_back(TToken(pattern.substr(i, 1))); ++i; continue;
    }
  }
  RenderTokens(out, tokens, p, c);
}

// Serial in the workbook's date system to a date-time value; false when out of range.
bool GetDateValue(double v, bool dates1904, double& dt) {
  // In the 1904 system a negative serial is a valid date shown with a minus in front. The sign is
  // dropped here and FormatNumber adds it.
  if (dates1904) return TVevDateTime::TryFromOADate(true, std::fabs(v), dt);
  // In the 1900 system a negative value is no date, and CheckDate turns the false into the
  // overflow text.
  if (v < 0 || !TVevDateTime::IsValidDate(false, v)) return false;
  return TVevDateTime::TryFromOADate(false, v, dt);
}

// The next letter S comes before any of [ ] D M Y H (quoted and escaped text skipped).
bool NextIsSecond(const TScan& sc, int32_t i) {
  // Decides whether an m without an hour before it means minutes: in mm:ss the search meets S and
  // answers true, in mm/dd it meets D and answers false.
  while (i < sc.Len()) {
    const char16_t c = sc.UpAt(i);
    if (c == u'"') {
      const size_t close = sc.Section.find(u'"', static_cast<size_t>(i + 1));
      if (close == std::u16string_view::npos) return false;
      i = static_cast<int32_t>(close) + 1;
      continue;
    }
    if (c == u'\\') {
      i += 2;
      continue;
    }
    if (c == u'S') return true;
    if (c == u'[' || c == u']' || c == u'D' || c == u'M' || c == u'Y' || c == u'H') return false;
    ++i;
  }
  return false;
}

// Elapsed hours, minutes or seconds in brackets. Returns 1 for an hour bracket, 2 for others,
// 0 when there is none at the position.
int CheckEllapsedTime(TScan& sc) {
  const int32_t p = sc.Pos;
  if (p >= sc.Len() || sc.At(p) != u'[') return 0;
  int32_t i = p + 1;
  if (i >= sc.Len()) return 0;
  const char16_t letter = sc.UpAt(i);
  // Other brackets return 0 with Pos unchanged and are left for CheckOptional.
  if (letter != u'H' && letter != u'M' && letter != u'S') return 0;
  while (i < sc.Len() && sc.UpAt(i) == letter) ++i;
  if (i >= sc.Len() || sc.At(i) != u']') return 0;
  // The number of letters is the least number of digits: [hh] shows 5 hours as 05.
  const int n = i - p - 1;
  sc.HasTime = true;
  const double v = sc.Value;
  double t = letter == u'H' ? v * 24 : letter == u'M' ? v * 1440 : v * 86400;
  if (letter != u'S') {
    // t raised by a tiny amount away from zero, to find totals that miss a whole number only
    // through the inexact fraction of a day. For 0.99999999999 days t is 23.9999999998 hours and r
    // is just over 24.
    const double r = (t < 0 ? -1 : 1) * (std::fabs(t) + 1.0 / 86400);
    if (std::floor(std::fabs(t)) != std::floor(std::fabs(r))) {
      // Just below a whole number: the clock's minutes (or seconds) decide.
      TDateParts parts;
      const double a = std::fabs(v);
      // The time rounded to the millisecond confirms it: if its minutes (or seconds) are 0, the
      // clock has already reached the next unit and the total must follow, giving 24 and not 23.
      if (DecodeDateTime(a < 60 ? a + 1 : a, parts) && (letter == u'H' ? parts.Minute : parts.Second) == 0) t = r;
    }
  }
  // In the 1904 system the minus is added by FormatNumber, so the total is written unsigned. In
  // the 1900 system FormatNumber adds none for dates and times, and the sign has to be written
  // here.
  const double whole = sc.Dates1904 ? std::floor(std::fabs(t)) : std::trunc(t);
  // Larger totals would not fit the 64-bit integer of the conversion.
  if (std::fabs(whole) < 9.2e18) AppendInt(sc.Out, static_cast<int64_t>(whole), n);
  else sc.Out += u"#NUM!";
  sc.Pos = i + 1;
  // The caller needs to know about an hour bracket so that the mm in [h]:mm is read as minutes.
  return letter == u'H' ? 1 : 2;
}

// A run of date and time codes from the position.
void CheckDate(TScan& sc, bool afterElapsedHour) {
  const int32_t start = sc.Pos;
  // The flags are set while scanning and must be put back if the run turns out to hold no code, or
  // FormatNumber would no longer look for a number.
  const bool hadDate = sc.HasDate, hadTime = sc.HasTime;
  // Reused between calls to save allocations. The nested call from RenderTokens has its own
  // vector, so it does not overwrite this one while it is being read.
  thread_local std::vector<TToken> tokens;
  tokens.clear();
  // A copy: a locale tag inside the run changes the names for this run and not for the rest of the
  // section.
  TCulture culture = sc.Culture;
  bool metCode = false;
  bool afterHour = afterElapsedHour;
  int lastHour = -1;
  int fracDigits = -1;
  int32_t i = start;
  const int32_t len = sc.Len();
  auto lit = [&](int32_t from, int32_t count) {
    tokens.push_back(TToken(sc.Section.substr(static_cast<size_t>(from), static_cast<size_t>(count))));
  };
  auto runLen = [&](char16_t up) {
    int32_t k = i;
    while (k < len && sc.UpAt(k) == up) ++k;
    return k - i;
  };
  while (i < len) {
    {
      // CheckRegionalSettings reads and moves sc.Pos, so the local index is stored there first and
      // taken back afterwards.
      sc.Pos = i;
      std::u16string_view currency;
      if (CheckRegionalSettings(sc, currency, culture)) {
        if (!currency.empty()) tokens.push_back(TToken(currency));
        i = sc.Pos;
        continue;
      }
    }
    const char16_t c = sc.UpAt(i);
    if (c == u'A') {
      const std::u16string_view rest = sc.Upper.substr(static_cast<size_t>(i));
      const bool longForm = rest.substr(0, 5) == u"AM/PM";
      if (longForm || rest.substr(0, 3) == u"A/P") {
        TToken t(TTok::AmPm);
        t.Short = !longForm;
        // The letters are kept in their original case, for cultures whose designators contain no a
        // or p.
        t.CaseA = sc.At(i);
        if (longForm) {
          t.CaseM = sc.At(i + 1);
          t.CaseP = sc.At(i + 3);
        } else {
          t.CaseP = sc.At(i + 2);
        }
        if (lastHour >= 0) tokens[static_cast<size_t>(lastHour)].Twelve = true;
        // Cleared so that a second AM/PM does not reach back to an hour that already has one.
        lastHour = -1;
        tokens.push_back(t);
        metCode = true;
        i += longForm ? 5 : 3;
        continue;
      }
    }
    int32_t n;
    switch (c) {
    case u'D':
    case u'Y':
      n = runLen(c);
      sc.HasDate = true;
      // The count is stored in one byte, so very long runs are capped before the conversion.
      tokens.push_back(TToken(c == u'D' ? TTok::Day : TTok::Year, static_cast<uint8_t>(std::min(n, 200))));
      metCode = true;
      i += n;
      continue;
    case u'M': {
      n = runLen(c);
      if (afterHour) sc.HasTime = true;
      else sc.HasDate = true;
      // Minutes come right after an hour, as in h:mm, or are one or two letters with seconds
      // ahead, as in mm:ss. Three or more letters without an hour before them are a month name.
      const bool minutes = afterHour || (n <= 2 && NextIsSecond(sc, i + n));
      if (minutes) {
        tokens.push_back(TToken(TTok::Minute, static_cast<uint8_t>(n >= 2 ? 2 : 1)));
        afterHour = false;
      } else {
        // Five letters give the first letter of the month; four, or more than five, give the long
        // name.
        tokens.push_back(TToken(TTok::Month, static_cast<uint8_t>(n == 5 ? 5 : n >= 4 ? 4 : n)));
      }
      metCode = true;
      i += n;
      continue;
    }
    case u'H':
      n = runLen(c);
      sc.HasTime = true;
      afterHour = true;
      lastHour = static_cast<int>(tokens.size());
      tokens.push_back(TToken(TTok::Hour, static_cast<uint8_t>(n >= 2 ? 2 : 1)));
      metCode = true;
      i += n;
      continue;
    case u'S':
      n = runLen(c);
      sc.HasTime = true;
      tokens.push_back(TToken(TTok::Second, static_cast<uint8_t>(n >= 2 ? 2 : 1)));
      metCode = true;
      i += n;
      continue;
    case u'\\':
      if (i + 1 < len) lit(i + 1, CharLen(sc.Section, i + 1));
      i += 1 + (i + 1 < len ? CharLen(sc.Section, i + 1) : 0);
      continue;
    case u'"': {
      const size_t close = sc.Section.find(u'"', static_cast<size_t>(i + 1));
      const int32_t end = close == std::u16string_view::npos ? len : static_cast<int32_t>(close);
      lit(i + 1, end - i - 1);
      i = close == std::u16string_view::npos ? len : end + 1;
      continue;
    }
    case u'_':
      // A width mark is a plain space here, without a layout record, and the marked character is
      // skipped.
      tokens.push_back(TToken(u" "));
      i += 1 + (i + 1 < len ? CharLen(sc.Section, i + 1) : 0);
      continue;
    case u'*':
      if (i + 1 < len) lit(i + 1, CharLen(sc.Section, i + 1));
      i += 1 + (i + 1 < len ? CharLen(sc.Section, i + 1) : 0);
      continue;
    case u'.':
      // After a date or time code, a point with zeros asks for fractions of a second, of which at
      // most three digits are shown: ss.00 gives two. The run ends here in either case, and the
      // rest of the section is scanned in the next round of FormatNumber.
      if (sc.HasDate || sc.HasTime) {
        if (i + 1 < len && sc.At(i + 1) == u'0') {
          int32_t k = i + 1;
          while (k < len && sc.At(k) == u'0') ++k;
          fracDigits = std::min(k - i - 1, 3);
          metCode = true;
          i = k;
        } else {
          lit(i, 1);
          ++i;
        }
        goto endRun;
      }
      lit(i, 1);
      ++i;
      continue;
    // The bracket may be an elapsed time, which FormatNumber has to try, so the run stops in front
    // of it.
    case u'[': goto endRun;
    case u'/': tokens.push_back(TToken(TTok::DateSep)); ++i; continue;
    case u':': tokens.push_back(TToken(TTok::TimeSep)); ++i; continue;
    default: lit(i, CharLen(sc.Section, i)); i += CharLen(sc.Section, i); continue;
    }
  }
endRun:
  // Nothing in the run was a date or time code: the position and flags go back, and the same text
  // is offered to CheckNumber. The tokens gathered so far are dropped.
  if (!metCode) {
    sc.Pos = start;
    sc.HasDate = hadDate;
    sc.HasTime = hadTime;
    return;
  }
  sc.Pos = i;
  double dt;
  TDateParts parts;
  // Moving to the end makes sure that nothing more is scanned; FormatNumber then replaces the
  // whole output.
  if (!GetDateValue(sc.Value, sc.Dates1904, dt) || !DecodeDateTime(dt, parts)) {
    sc.Overflow = true;
    sc.Pos = sc.Len();
    return;
  }
  RenderTokens(sc.Out, tokens, parts, culture);
  // The zeros ended the run, so the fraction belongs behind the tokens just rendered.
  if (fracDigits >= 0) {
    sc.Out += sc.Current->DecimalSeparator;
    if (fracDigits > 0) {
      // The milliseconds of the shown second, to fracDigits digits (halves to even). A fraction
      // that would round up to a whole second stays in the second shown.
      static constexpr int Scale[] = {1000, 100, 10, 1};
      // With two digits, 996 ms gives 99.6 and rounds to 100; the limit on the next line, Scale[1]
      // - 1 = 99, keeps the text at .99 instead of showing three digits.
      const double digits = std::nearbyint(static_cast<double>(parts.Millisecond) / Scale[fracDigits]);
      AppendInt(sc.Out, std::min(static_cast<int64_t>(digits), static_cast<int64_t>(Scale[3 - fracDigits]) - 1),
                fracDigits);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Number part

struct TDigitList {
  // Indexes into the template in ascending order. DecIndex is the number of placeholders before
  // the decimal point, DecPos the template index of the point.
  std::vector<int32_t> Pos; // template indexes
  int32_t DecIndex = -1;
  int32_t DecPos = -1;
};

// A number part with its syntax resolved: quotes, escapes, commas and the exponent's sign are gone
// from T, while placeholders remain to be replaced. It depends on the format and not on the value,
// so one template serves many cells.
struct TTemplate {
  std::u16string T;
  TDigitList Mant, Expo;
  // Where commas stood, given as the index of the next template character. RenderTemplate decides
  // from it whether a comma groups or scales.
  std::vector<int32_t> Commas;
  int32_t ExpLetter = -1;
  // True for E-, which shows a sign for negative exponents only; otherwise a plus is written for
  // the rest.
  bool ExpMinusOnly = false;
  int32_t Percent = 0;
  TAdaptativeFormats Layout;

  void Clear() {
    T.clear();
    Mant = TDigitList();
    Expo = TDigitList();
    Commas.clear();
    ExpLetter = -1;
    ExpMinusOnly = false;
    Percent = 0;
    Layout.Clear();
  }
};

// The number part of a section from a start position, with the culture's decimal separator.
struct TNumberPart {
  // Start, Decimal and WithLayout are the key under which the template was built. CheckNumber
  // rebuilds it when one of them differs.
  int32_t Start = -1;
  char16_t Decimal = 0;
  bool WithLayout = false;
  TTemplate Tpl;
  TFraction Fraction{std::u16string_view(), 0};
};

bool IsPlaceholder(char16_t c) { return c == u'0' || c == u'#' || c == u'?'; }

// Builds the template of text[from, end). fraction receives the bar and its groups (section
// indexes offset by `indexBase`); null when "/" is plain text.
void ScanFormat(std::u16string_view text, int32_t from, const TCulture& culture, TTemplate& tp, TFraction* fraction,
                bool withLayout) {
  // The template may be a reused one, so the remains of the last scan go first.
  tp.Clear();
  const auto len = static_cast<int32_t>(text.size());
  // Placeholders and the point are recorded for the mantissa until an exponent letter switches
  // this to the exponent.
  TDigitList* cur = &tp.Mant;
  int32_t i = from;
  while (i < len) {
    const char16_t c = text[static_cast<size_t>(i)];
    // Currency and locale tag.
    if (c == u'[' && len - i >= 4 && text[static_cast<size_t>(i) + 1] == u'$') {
      // Only the currency text of the tag enters the template; the locale part is skipped without
      // changing the culture.
      int32_t k = i + 2;
      while (k < len && text[static_cast<size_t>(k)] != u'-' && text[static_cast<size_t>(k)] != u']') ++k;
      if (k >= len) break;
      tp.T.append(text.substr(static_cast<size_t>(i + 2), static_cast<size_t>(k - i - 2)));
      while (k < len && text[static_cast<size_t>(k)] != u']') ++k;
      i = k >= len ? len : k + 1;
      continue;
    }
    // A digit from 1 to 9 after the bar is a fixed denominator, as in # ?/8, which gives FixedDen
    // 8. Further digits, zeros included, belong to it up to 15, and DenEnd is the index of the
    // last one. Elsewhere these digits are plain text.
    if (fraction && fraction->HasDiv() && !fraction->HasDen() && c >= u'1' && c <= u'9') {
      fraction->DenStart = i;
      double den = 0;
      int32_t k = i;
      while (k < len && k - i < 15 && text[static_cast<size_t>(k)] >= u'0' && text[static_cast<size_t>(k)] <= u'9') {
        den = den * 10 + (text[static_cast<size_t>(k)] - u'0');
        ++k;
      }
      fraction->FixedDen = den;
      fraction->DenEnd = k - 1;
      tp.T.append(text.substr(static_cast<size_t>(i), static_cast<size_t>(k - i)));
      i = k;
      continue;
    }
    if (IsPlaceholder(c)) {
      cur->Pos.push_back(static_cast<int32_t>(tp.T.size()));
      tp.T += c;
      if (fraction) {
        if (fraction->HasDiv()) fraction->AddToDen(i);
        else fraction->AddToNum(i);
      }
      ++i;
      continue;
    }
    switch (c) {
    case u'.':
      // The first point fixes the decimal place. Later ones still write the separator but do not
      // move it.
      if (cur->DecIndex < 0) {
        cur->DecIndex = static_cast<int32_t>(cur->Pos.size());
        cur->DecPos = static_cast<int32_t>(tp.T.size());
      }
      tp.T += culture.Seps->DecimalSeparator;
      ++i;
      continue;
    case u',':
      // Recorded but not written: in #,##0 the comma is stored as index 1, the place of the second
      // #.
      tp.Commas.push_back(static_cast<int32_t>(tp.T.size()));
      ++i;
      continue;
    case u'%':
      ++tp.Percent;
      tp.T += c;
      ++i;
      continue;
    case u'E':
    case u'e':
      // The character after the first E is taken as its sign and consumed with it. The sign stays
      // out of the template and is inserted by RenderTemplate once the exponent is known.
      if (tp.ExpLetter < 0 && i + 1 < len) {
        tp.ExpMinusOnly = text[static_cast<size_t>(i) + 1] == u'-';
        tp.ExpLetter = static_cast<int32_t>(tp.T.size());
        tp.T += c;
        cur = &tp.Expo;
        i += 2;
        continue;
      }
      if (tp.ExpLetter < 0) { // an "E" at the very end is dropped
        ++i;
        continue;
      }
      tp.T += c;
      ++i;
      continue;
    case u'_':
    case u'*':
    case u'\\':
      if (i + 1 < len) {
        const int32_t n = CharLen(text, i + 1);
        if (c == u'_') {
          if (withLayout) tp.Layout.AddSeparator(text, i + 1, static_cast<int32_t>(tp.T.size()));
          tp.T += u' ';
        } else {
          // As with separators, the index must be read before the character is appended.
          if (c == u'*' && withLayout) tp.Layout.FillPos = static_cast<int32_t>(tp.T.size());
          tp.T.append(text.substr(static_cast<size_t>(i + 1), static_cast<size_t>(n)));
        }
        i += 1 + n;
      } else {
        ++i;
      }
      continue;
    case u'"': {
      const size_t close = text.find(u'"', static_cast<size_t>(i + 1));
      const size_t end = close == std::u16string_view::npos ? text.size() : close;
      tp.T.append(text.substr(static_cast<size_t>(i + 1), end - static_cast<size_t>(i + 1)));
      i = close == std::u16string_view::npos ? len : static_cast<int32_t>(close) + 1;
      continue;
    }
    case u'/':
      if (fraction) fraction->DoDiv(i);
      tp.T += c;
      ++i;
      continue;
    default:
      tp.T += c;
      ++i;
      continue;
    }
  }
  // Without a point each placeholder of the mantissa is an integer digit.
  if (tp.Mant.DecIndex < 0) {
    tp.Mant.DecIndex = static_cast<int32_t>(tp.Mant.Pos.size());
    tp.Mant.DecPos = tp.ExpLetter >= 0 ? tp.ExpLetter - 1 : static_cast<int32_t>(tp.T.size());
  }
  // The exponent gets the same default, so ReplaceDigits can treat both lists alike.
  if (tp.Expo.DecIndex < 0) {
    tp.Expo.DecIndex = static_cast<int32_t>(tp.Expo.Pos.size());
    tp.Expo.DecPos = static_cast<int32_t>(tp.T.size());
  }
}

// What the replacement of one digit list needs. Text is changed in place, and Layout is kept in
// step with it when WithLayout is set.
struct TPlaceContext {
  std::u16string* Text;            // the template being rendered
  TAdaptativeFormats* Layout;      // its layout records
  const TFixed* S;
  int32_t Shift;
  bool Grouping;
  char16_t ThousandSep;
  bool AllPresent;  // scientific notation of 0
  bool DenMode;     // absent "?" are removed and a space goes to the end
  bool WithLayout;
};

// Digit of the rendered number at 10^place, and whether that place is present.
bool GetDigit(const TFixed& s, int32_t place, bool allPresent, char16_t& digit) {
  // Places count from the units digit at 0. In 12.5 the point is at index 2: place 1 reads index
  // 0, the 1, and place -1 reads index 3, the 5.
  int32_t i;
  if (place >= 0) i = s.Dot - 1 - place;
  else i = s.Dot - place;
  if (i >= 0 && i < s.Len && i != s.Dot) {
    digit = static_cast<char16_t>(s.S[i]);
    if (place >= 0) return true;
    // Trailing zero decimals count as absent, so 0.0# shows 1.5 as 1.5 while 0.00 still shows 1.50
    // through its own placeholder.
    return i <= s.LastNonZero || allPresent;
  }
  digit = u'0';
  return allPresent;
}

void InsertAt(TPlaceContext& c, int32_t index, std::u16string_view text) {
  // Text and layout records have to move together, or the recorded positions would point at other
  // characters.
  c.Text->insert(static_cast<size_t>(index), text);
  if (c.WithLayout) c.Layout->InsertedPosition(index, static_cast<int32_t>(text.size()));
}

// ReplaceDigits without layout records or denominator spaces, for templates whose leading
// digits go at or before the first placeholder: the text is built once, right to left, into a
// per-thread buffer instead of by an insertion or removal per place. False when it does not apply.
bool ReplaceDigitsFast(TPlaceContext& c, const TDigitList& list, std::u16string_view t) {
  const auto n = static_cast<int32_t>(list.Pos.size());
  if (c.WithLayout || c.DenMode || n == 0) return false;
  const int32_t decIndex = list.DecIndex;
  const int32_t first = list.Pos[0];
  // Place of the highest digit of the number. If it lies above the leftmost placeholder, the extra
  // digits must still be written: 0 shows 123 in full.
  const int32_t topPlace = c.S->Dot - 1 + c.Shift;
  const bool leading = topPlace >= decIndex && c.S->Dot > 0;
  const int32_t at = decIndex > 0 ? first : list.DecPos;
  // Writing from right to left needs the extra digits at or before the first placeholder;
  // otherwise the general path does the work.
  if (leading && (at < 0 || at > first)) return false;
  const bool canGroup = c.Grouping && c.ThousandSep != 0;
  // Room for the template, a separator per place and the leading digits with theirs.
  const size_t room = t.size() + static_cast<size_t>(n) + (leading ? 2 * static_cast<size_t>(topPlace - decIndex + 1) : 0);
  thread_local std::u16string buf;
  // The buffer only grows. The text is aligned to the end of the room computed for this call, not
  // to the end of the buffer.
  if (buf.size() < room) buf.resize(room);
  char16_t* const bufEnd = buf.data() + room;
  char16_t* w = bufEnd;
  // Raw pointers: every index below is within the template by construction.
  const char16_t* const src = t.data();
  const int32_t* const pos = list.Pos.data();
  auto copyBack = [&](int32_t from, int32_t to) { // t[from, to) in front of what is written
    for (int32_t k = to - 1; k >= from; --k) *--w = src[k];
  };
  // GetDigit, inline: integer places lie before the "." and decimal places after it.
  const TFixed& f = *c.S;
  auto digitAt = [&](int32_t p, char16_t& digit) {
    if (p >= 0) {
      const int32_t k = f.Dot - 1 - p;
      if (k >= 0) {
        digit = static_cast<char16_t>(f.S[k]);
        return true;
      }
    } else {
      const int32_t k = f.Dot - p;
      if (k < f.Len) {
        digit = static_cast<char16_t>(f.S[k]);
        return k <= f.LastNonZero || c.AllPresent;
      }
    }
    digit = u'0';
    return c.AllPresent;
  };
  int32_t end = static_cast<int32_t>(t.size());
  for (int32_t i = n - 1; i >= 0; --i) {
    const int32_t idx = pos[i];
    // First the literal text between this placeholder and the one to its right, then the
    // placeholder itself.
    copyBack(idx + 1, end);
    end = idx;
    // For 0.00 the point index is 1, so the three placeholders get the places 0, -1 and -2.
    const int32_t place = i < decIndex ? decIndex - 1 - i : -(i - decIndex + 1);
    char16_t digit;
    const bool present = digitAt(place - c.Shift, digit);
    const char16_t ph = src[idx];
    char16_t shown;
    // An absent digit depends on the placeholder: # writes nothing, 0 writes a zero and ? a space.
    // The first and last of these skip the separator too.
    if (present) shown = digit;
    else if (ph == u'#') continue;
    else if (ph == u'0') shown = ph;
    else {
      *--w = u' ';
      continue;
    }
    // Going right to left, the separator is written before the digit and so stands to its right.
    if (canGroup && place > 0 && place % 3 == 0) *--w = c.ThousandSep;
    *--w = shown;
  }
  // In #,##0 with 1234567 the placeholders cover the places 0 to 3. The places 4 to 6 are written
  // here, with a separator at place 6, giving 1,234,567.
  if (leading) {
    copyBack(at, end);
    end = at;
    if (decIndex >= c.Shift) {
      // Every leading place is an integer digit of the text: read them straight from it.
      const char* const digits = c.S->S;
      int32_t i = c.S->Dot - 1 - (decIndex - c.Shift);
      // Counts along with place % 3 to save a division per digit.
      int32_t group = decIndex % 3;
      for (int32_t place = decIndex; place <= topPlace; ++place, --i) {
        if (canGroup && place > 0 && group == 0) *--w = c.ThousandSep;
        *--w = static_cast<char16_t>(digits[i]);
        if (++group == 3) group = 0;
      }
    } else {
      for (int32_t place = decIndex; place <= topPlace; ++place) {
        if (canGroup && place > 0 && place % 3 == 0) *--w = c.ThousandSep;
        char16_t digit;
        GetDigit(*c.S, place - c.Shift, false, digit);
        *--w = digit;
      }
    }
  }
  copyBack(0, end);
  c.Text->assign(w, static_cast<size_t>(bufEnd - w));
  return true;
}

// The general form, which edits the text in place. It must give the same text as ReplaceDigitsFast
// wherever that applies.
void ReplaceDigits(TPlaceContext& c, const TDigitList& list) {
  if (ReplaceDigitsFast(c, list, *c.Text)) return;
  const auto n = static_cast<int32_t>(list.Pos.size());
  const int32_t decIndex = list.DecIndex;
  std::u16string& t = *c.Text;
  const char16_t sepText[1] = {c.ThousandSep};
  const bool canGroup = c.Grouping && c.ThousandSep != 0;
  // From the last placeholder to the first, because each insertion or removal shifts the text to
  // its right and would spoil the indexes still to be used.
  for (int32_t i = n - 1; i >= 0; --i) {
    const int32_t idx = list.Pos[static_cast<size_t>(i)];
    const int32_t place = i < decIndex ? decIndex - 1 - i : -(i - decIndex + 1);
    char16_t digit;
    const bool present = GetDigit(*c.S, place - c.Shift, c.AllPresent, digit);
    const char16_t ph = t[static_cast<size_t>(idx)];
    bool grouped = false;
    if (present) {
      t[static_cast<size_t>(idx)] = digit;
      grouped = true;
    } else if (ph == u'#') {
      t.erase(static_cast<size_t>(idx), 1);
      if (c.WithLayout) c.Layout->RemovedPosition(idx, 1);
    } else if (ph == u'0') {
      grouped = true;
    } else { // '?'
      if (c.DenMode) {
        t.erase(static_cast<size_t>(idx), 1);
        if (c.WithLayout) c.Layout->RemovedPosition(idx, 1);
        t += u' ';
      } else {
        t[static_cast<size_t>(idx)] = u' ';
        // The space stands in for a digit, so the layout records it with the width of a 0.
        if (c.WithLayout) c.Layout->AddSeparator(u"0", idx);
      }
    }
    // Inserted behind the digit just written. Positions to the left, which are still to be
    // handled, do not move.
    if (grouped && canGroup && place > 0 && place % 3 == 0) InsertAt(c, idx + 1, std::u16string_view(sepText, 1));
  }
  // Digits left of the leftmost integer placeholder.
  int32_t topPlace = c.S->Dot - 1 + c.Shift; // place of the first digit of s
  if (topPlace >= decIndex && c.S->Dot > 0) {
    thread_local std::u16string extra;
    extra.clear();
    for (int32_t place = topPlace; place >= decIndex; --place) {
      char16_t digit;
      GetDigit(*c.S, place - c.Shift, false, digit);
      extra += digit;
      if (canGroup && place > 0 && place % 3 == 0) extra += c.ThousandSep;
    }
    // A format without integer placeholders, such as .00, has no digit to stand before, so the
    // integer part goes in at the point.
    const int32_t at = decIndex > 0 ? list.Pos[0] : list.DecPos;
    InsertAt(c, std::clamp(at, 0, static_cast<int32_t>(t.size())), extra);
  }
}

// Renders value (>= 0) into a built template; false for a value that has no digits (infinite).
// The template's text and layout records are copied into text and layout and rendered there, so
// that a cached template serves every value.
bool RenderTemplate(const TTemplate& tp, double v, bool denMode, char16_t thousandSep, bool withLayout, bool& zero,
                    std::u16string& text, TAdaptativeFormats& layout) {
  // Scaling and grouping from the commas, last to first.
  bool grouping = false;
  // Commas after this placeholder scale, and the first one found before it turns on grouping. In
  // 0, the comma has index 1 and the placeholder 0, so 1234567 is divided by 1000 and shows as
  // 1235.
  const int32_t lastMant = tp.Mant.Pos.empty() ? -1 : tp.Mant.Pos.back();
  for (auto it = tp.Commas.rbegin(); it != tp.Commas.rend(); ++it) {
    if (lastMant >= *it) {
      grouping = true;
      break;
    }
    v /= 1000;
  }
  for (int32_t k = 0; k < tp.Percent; ++k) v *= 100;
  if (!std::isfinite(v)) return false;
  const bool scientific = tp.ExpLetter >= 0;
  // The decimal digits of v; in scientific notation the exponent only moves their point, so
  // the mantissa carries no error of a division.
  const TDigits digits = scientific ? Expand(v) : TDigits();
  // Exponents move in steps of the number of integer placeholders. With ##0.0E+0 the step is 3:
  // 12345 has Exp 4, takes the exponent 3 and shows as 12.3E+3.
  const int32_t k = std::max<int32_t>(1, tp.Mant.DecIndex);
  int32_t exp = 0;
  if (scientific && digits.Count > 0) {
    // Negative exponents are rounded away from zero to a multiple of k, so the mantissa stays at 1
    // or above: 0.00012 with a step of 3 goes from -4 to -6 and shows 120.
    exp = digits.Exp >= 0 ? digits.Exp / k * k : -((-digits.Exp + k - 1) / k) * k;
  }
  int32_t shift = scientific ? 0 : exp;
  int32_t d = static_cast<int32_t>(tp.Mant.Pos.size()) - tp.Mant.DecIndex + shift;
  while (d < 0) ++d, ++shift;
  d = std::min(d, 15);
  TFixed s;
  auto scaled = [&](int32_t e) {
    TDigits x = digits;
    x.Exp -= e;
    // Remembered so that Precise, which starts again from the unscaled source, can move the point
    // by the same amount.
    x.ExpShift = e;
    return x;
  };
  if (scientific || !FastFixedText(v, d, s)) FixedText(scientific ? scaled(exp) : Expand(v), d, s);
  // A mantissa rounded up to the next power of ten moves to the next exponent.
  if (scientific && digits.Count > 0 && s.Dot > k) {
    exp += k;
    FixedText(scaled(exp), d, s);
  }
  // Cleared but not set here, so a fraction whose quotient is zero and whose numerator is not
  // still counts as non-zero.
  if (s.NonZero) zero = false;

  TPlaceContext c{&text, &layout, &s, shift, grouping, thousandSep, scientific && v == 0, denMode, withLayout};
  // Without an exponent the digits go straight from the cached template into the text.
  if (!scientific && ReplaceDigitsFast(c, tp.Mant, tp.T)) return true;
  text.assign(tp.T);
  if (withLayout) layout = tp.Layout;
  // The exponent stands to the right of the mantissa and is finished first; replacing the mantissa
  // first would move ExpLetter and the exponent's indexes.
  if (scientific) {
    TFixed es;
    FixedText(std::fabs(static_cast<double>(exp)), 0, es);
    TPlaceContext ec{&text, &layout, &es, 0, false, 0, false, false, withLayout};
    ReplaceDigits(ec, tp.Expo);
    // The sign goes right behind the letter. A plus is left out when the format was written with
    // E-.
    if (exp < 0) InsertAt(c, tp.ExpLetter + 1, u"-");
    else if (!tp.ExpMinusOnly) InsertAt(c, tp.ExpLetter + 1, u"+");
  }
  ReplaceDigits(c, tp.Mant);
  return true;
}

// True for an empty text as well.
bool IsBlank(std::u16string_view s) {
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c == u' '; });
}

// Renders a sub-format of a fraction with a value; appends to out.
void RenderSub(TScan& sc, std::u16string_view fmt, double v, bool denMode, std::u16string& out,
               TAdaptativeFormats* layout) {
  TTemplate tp;
  ScanFormat(fmt, 0, sc.Culture, tp, nullptr, layout != nullptr);
  // Without placeholders there is nothing to render, and the text is copied as it stands.
  if (tp.Mant.Pos.empty()) {
    out += tp.T;
    if (layout) layout->Mix(tp.Layout, static_cast<int32_t>(out.size() - tp.T.size()));
    return;
  }
  std::u16string text;
  TAdaptativeFormats subLayout;
  if (!RenderTemplate(tp, v, denMode, sc.Culture.Seps->ThousandSeparator, layout != nullptr, sc.Zero, text,
                      subLayout)) {
    sc.NumError = true;
    return;
  }
  // The layout of the part counts from its own start, so Mix is told where that part begins in the
  // output.
  const auto offset = static_cast<int32_t>(out.size());
  out += text;
  if (layout) layout->Mix(subLayout, offset);
}

void CheckNumber(TScan& sc) {
  if (sc.Pos >= sc.Len()) {
    // The section ended before any number part. Clearing the flag keeps the minus of a negative
    // value that is shown by text alone.
    sc.Zero = false;
    return;
  }
  // The template of a section's number part is built once and kept with the parsed format.
  TNumberPart* part = sc.Part;
  const char16_t dec = sc.Culture.Seps->DecimalSeparator;
  // A cached template is reused only for the same start, decimal separator and layout choice,
  // since each of them changes what ScanFormat builds.
  if (!part || part->Start != sc.Pos || part->Decimal != dec || part->WithLayout != (sc.Layout != nullptr)) {
    thread_local TNumberPart scratch;
    // A scan that brings no cached part uses a per-thread one.
    if (!part) part = &scratch;
    part->Fraction = TFraction(sc.Section, sc.Pos);
    ScanFormat(sc.Section, sc.Pos, sc.Culture, part->Tpl, &part->Fraction, sc.Layout != nullptr);
    part->Start = sc.Pos;
    part->Decimal = dec;
    part->WithLayout = sc.Layout != nullptr;
  }
  const TTemplate& tp = part->Tpl;
  // No placeholder follows. Pos stays where it is, so FormatNumber either goes on with the next
  // item or takes its fallback.
  if (tp.Mant.Pos.empty() && tp.Expo.Pos.empty()) {
    sc.Zero = true;
    return;
  }
  // The sign is left out of the digits; FormatNumber places it once the text is complete.
  double v = std::fabs(sc.Value);
  if (part->Fraction.HasDiv()) {
    // Calc stores its results in the object, so it works on a copy and the cached one stays as
    // scanned.
    TFraction fraction = part->Fraction;
    for (int32_t k = 0; k < tp.Percent; ++k) v *= 100;
    if (!std::isfinite(v)) {
      sc.NumError = true;
      return;
    }
    fraction.Calc(v);
    TAdaptativeFormats* layout = sc.Layout;
    if (fraction.HasQuot) {
      const size_t before = sc.Out.size();
      RenderSub(sc, fraction.FormatQuot(), fraction.Quot, false, sc.Out, layout);
      // A zero whose quotient shows only blanks would leave the cell looking empty, so a 0 is
      // added.
      if (v == 0 && IsBlank(std::u16string_view(sc.Out).substr(before))) sc.Out += u'0';
    }
    const size_t numStart = sc.Out.size();
    RenderSub(sc, fraction.FormatNum(), fraction.Num, false, sc.Out, layout);
    if (!fraction.HasQuot && IsBlank(std::u16string_view(sc.Out).substr(numStart))) sc.Out += u'0';
    // A blank numerator means there is no fractional part to show, and the bar and denominator are
    // left out with it.
    if (!IsBlank(std::u16string_view(sc.Out).substr(numStart))) {
      sc.Out += u'/';
      RenderSub(sc, fraction.FormatDen(), fraction.Den, true, sc.Out, layout);
    }
    const std::u16string last = fraction.FormatLast();
    // The # gives no digit for the value 0, so it adds nothing to the text that follows the
    // denominator.
    if (!last.empty()) RenderSub(sc, u"#" + last, 0, false, sc.Out, layout);
    sc.Pos = sc.Len();
    return;
  }
  thread_local std::u16string text;
  thread_local TAdaptativeFormats layout;
  if (!RenderTemplate(tp, v, false, sc.Culture.Seps->ThousandSeparator, sc.Layout != nullptr, sc.Zero, text, layout)) {
    // Ends the section; FormatNumber replaces the output with the error literal.
    sc.NumError = true;
    sc.Pos = sc.Len();
    return;
  }
  const auto offset = static_cast<int32_t>(sc.Out.size());
  // A number that is the whole text so far becomes it; the buffers trade places, so neither is
  // allocated again.
  if (sc.Out.empty()) sc.Out.swap(text);
  else sc.Out += text;
  if (sc.Layout) sc.Layout->Mix(layout, offset);
  sc.Pos = sc.Len();
}

// ---------------------------------------------------------------------------------------------
// Parsed formats, cached per thread.

struct TParsedSection {
  // ASCII upper case of the section text, with the same indexes.
  std::u16string Upper;
  bool HasF800 = false;
  bool HasF400 = false;
  bool MayHaveDate = true; // some letter outside quotes could be a date or time code
  TNumberPart Part;        // the number part last built for this section
};

// A quick filter that may answer true without need, as for the A in GENERAL; CheckDate then finds
// no code and goes back. A false must be certain, because the date scan is skipped for it.
bool FindDateLetters(std::u16string_view upper) {
  for (size_t i = 0; i < upper.size(); ++i) {
    switch (upper[i]) {
    case u'"': {
      const size_t close = upper.find(u'"', i + 1);
      // The rest is quoted text to its end, in which no code can stand.
      if (close == std::u16string_view::npos) return false;
      i = close;
      break;
    }
    case u'\\': ++i; break;
    case u'D': case u'Y': case u'M': case u'H': case u'S': case u'A': return true;
    default: break;
    }
  }
  return false;
}

// A format split into its four sections, with what can be worked out before a value is known. The
// number parts inside are filled later by CheckNumber, which is why callers get it as a non-const
// reference.
struct TParsedFormat {
  TFormatSections Sections;
  std::array<TParsedSection, 4> Parsed;
  explicit TParsedFormat(std::u16string format) : Sections(std::move(format)) {
    for (size_t i = 0; i < 4; ++i) {
      TParsedSection& p = Parsed[i];
      p.Upper = Sections.Sections[i].Text;
      for (char16_t& c : p.Upper) c = UpperAscii(c);
      // Tags for the system's long date and long time. FormatImpl looks at them before it scans
      // the section.
      p.HasF800 = p.Upper.find(u"[$-F800]") != std::u16string::npos;
      p.HasF400 = p.Upper.find(u"[$-F400]") != std::u16string::npos;
      p.MayHaveDate = FindDateLetters(p.Upper);
    }
  }
};

// The transparent hash and comparison let the cache be searched with a view, without building a
// string first.
struct TU16Hash {
  using is_transparent = void;
  size_t operator()(std::u16string_view s) const noexcept { return std::hash<std::u16string_view>()(s); }
};

constexpr size_t MaxCachedFormatLength = 1024;

// Returns the parsed form of the code. The object belongs to this thread's cache, and a later call
// on the thread may discard it, so the reference is for use within the current formatting only.
TParsedFormat& GetParsedFormat(std::u16string_view format) {
  thread_local std::unordered_map<std::u16string, std::unique_ptr<TParsedFormat>, TU16Hash, std::equal_to<>> cache;
  thread_local std::u16string_view lastKey;
  thread_local TParsedFormat* last = nullptr;
  // The same code as the last call, compared as bytes rather than character by character.
  if (last && lastKey.size() == format.size() &&
      (format.empty() || std::memcmp(lastKey.data(), format.data(), format.size() * sizeof(char16_t)) == 0))
    return *last;
  // Codes far longer than any a spreadsheet writes are parsed for the call only, so that the
  // cache's memory stays bounded whatever a file holds.
  if (format.size() > MaxCachedFormatLength) {
    // Does not touch last or the cache; the next overlong code replaces it.
    thread_local std::unique_ptr<TParsedFormat> scratch;
    scratch = std::make_unique<TParsedFormat>(std::u16string(format));
    return *scratch;
  }
  auto it = cache.find(format);
  if (it == cache.end()) {
    // A full cache is emptied as a whole. last must be reset with it, because it and lastKey point
    // into the entries that are being destroyed.
    if (cache.size() >= 1024) {
      cache.clear();
      last = nullptr;
    }
    it = cache.emplace(std::u16string(format), std::make_unique<TParsedFormat>(std::u16string(format))).first;
  }
  // The view refers to the key inside the map and not to the caller's text. Entries of an
  // unordered_map keep their address when it grows, so it stays valid until the cache is cleared.
  lastKey = it->first;
  last = it->second.get();
  return *last;
}

bool StartsWithGeneral(const TScan& sc) {
  return sc.Upper.substr(static_cast<size_t>(sc.Pos), 7) == u"GENERAL";
}

// Scans a section for the value; returns the text (also the overflow and error texts).
void FormatNumber(TScan& sc, bool hideMinus, TUIColor& color) {
  // A colour counts only at the start of the section, so it is looked for once, before the loop.
  CheckColor(sc.Section, sc.Upper, sc.Pos, color, sc.Workbook);
  const int32_t len = sc.Len();
  while (sc.Pos < len) {
    // Kept to see whether any scanner moved on in this round; without that test an unknown
    // character would loop for ever.
    const int32_t start = sc.Pos;
    std::u16string_view currency;
    if (CheckRegionalSettings(sc, currency, sc.Culture)) sc.Out.append(currency);
    const int elapsed = CheckEllapsedTime(sc);
    const int32_t afterElapsed = sc.Pos;
    if (sc.Overflow || sc.NumError) break;
    // A bracket right after a skipped one waits for the next round, where it is skipped too.
    if (CheckOptional(sc) && sc.Pos < len && sc.At(sc.Pos) == u'[') continue;
    CheckLiteral(sc);
    // An m is read as minutes only directly after the hour bracket, which is the case when no
    // bracket or literal was consumed in between.
    if (sc.MayHaveDate) CheckDate(sc, elapsed == 1 && sc.Pos == afterElapsed);
    if (sc.Overflow) break;
    // Once a date or time code was met, the section is no longer searched for a number.
    if (!sc.HasDate && !sc.HasTime) CheckNumber(sc);
    if (sc.NumError) break;
    if (sc.Pos == start) {
      if (StartsWithGeneral(sc)) {
        // Written without its sign, since the minus is added after the loop. Zero is cleared with
        // it because no placeholder will do so.
        AppendGeneral(sc.Out, std::fabs(sc.Value), 15, sc.Culture.Seps->DecimalSeparator, false);
        sc.Zero = false;
        sc.Pos += 7;
        continue;
      }
      // A character that nobody understands makes the format unusable: the output so far is
      // dropped and the value appears in the general form with 15 digits.
      sc.Out.clear();
      if (sc.Layout) sc.Layout->Clear();
      AppendGeneral(sc.Out, std::fabs(sc.Value), 15, sc.Culture.Seps->DecimalSeparator, false);
      break;
    }
  }
  if (sc.Overflow) {
    sc.Out.assign(NumberFormatOverflow);
    if (sc.Layout) sc.Layout->Clear();
    return;
  }
  if (sc.NumError) {
    sc.Out.assign(TFormulaMessages::ErrString(TVevFormulaErrorValue::ErrNum));
    if (sc.Layout) sc.Layout->Clear();
    return;
  }
  const bool dateOrTime = sc.HasDate || sc.HasTime;
  // No minus when the section hides it, for dates and times of the 1900 system, or when a number
  // shows only zeros. It goes in front of the literals too, so -5 in $0.00 is -$5.00 if hideMinus
  // is false.
  if (sc.Value < 0 && !hideMinus && !(dateOrTime && !sc.Dates1904) && !(sc.Zero && !dateOrTime)) {
    sc.Out.insert(sc.Out.begin(), u'-');
    if (sc.Layout) sc.Layout->InsertedPosition(0, 1);
  }
}

// Text of a section for a text value.
std::u16string FormatText(const TParsedFormat& pf, const std::u16string& text, TUIColor& color, TExcelFile* workbook,
                          const TFormatSettings& current) {
  const TFormatSections& fs = pf.Sections;
  // Without a fourth section text is returned as it is. The colour of the first section applies
  // only when nothing but General follows its tag; a copy is used so that color is not changed
  // otherwise.
  if (fs.SectionCount < 4) {
    const std::u16string_view s0 = fs.Sections[0].Text;
    const std::u16string_view u0 = pf.Parsed[0].Upper;
    int32_t pos = 0;
    TUIColor c = color;
    CheckColor(s0, u0, pos, c, workbook);
    if (pos > 0 && (pos == static_cast<int32_t>(s0.size()) || u0.substr(static_cast<size_t>(pos)) == u"GENERAL"))
      color = c;
    return text;
  }
  TScan sc;
  sc.Section = fs.Sections[3].Text;
  sc.Upper = pf.Parsed[3].Upper;
  sc.Culture = TCulture{&current, &current};
  sc.Current = &current;
  sc.Workbook = workbook;
  CheckColor(sc.Section, sc.Upper, sc.Pos, color, workbook);
  while (sc.Pos < sc.Len()) {
    const int32_t start = sc.Pos;
    CheckOptional(sc);
    CheckLiteral(sc);
    // Each @ of the section is replaced by the whole text.
    if (sc.Pos < sc.Len() && sc.At(sc.Pos) == u'@') {
      sc.Out += text;
      ++sc.Pos;
    }
    // Something the text section cannot hold was met; what was built is dropped and the text is
    // returned alone.
    if (sc.Pos == start) return text;
  }
  return sc.Out;
}

// System long date or long time for "[$-F800]" and "[$-F400]".
std::u16string GetLocalDateTime(bool isDate, const TCellValue& value, double d, bool dates1904,
                                const TFormatSettings& current) {
  double dt = d;
  // A date-time value is already in the form DecodeDateTime expects. A number is a serial and
  // depends on the workbook's date system.
  if (!value.IsDateTime() && !TVevDateTime::TryFromOADate(dates1904, d, dt)) return std::u16string(NumberFormatOverflow);
  TDateParts parts;
  if (!DecodeDateTime(dt, parts)) return std::u16string(NumberFormatOverflow);
  std::u16string out;
  AppendClassicPattern(out, isDate ? current.LongDateFormat : current.LongTimeFormat, parts, TCulture{&current, &current});
  return out;
}

// The rendered text; a text with runs that is returned unchanged is handed back in passThrough instead.
std::u16string FormatImpl(const TCellValue& value0, std::u16string_view format, TUIColor& color, TExcelFile* workbook,
                          bool& hasDate, bool& hasTime, TAdaptativeFormats* layout, const TSarvexFormatSettings& settings,
                          const TRichString** passThrough) {
  hasDate = false;
  hasTime = false;
  if (layout) layout->Clear();
  const TCellValue* valuePtr = &value0;
  // Holds the value of a formula's result, so that valuePtr has something to point at for the rest
  // of the call.
  std::optional<TCellValue> result;
  if (value0.IsFormula()) {
    result = TCellValue::FromFormulaValue(value0.FormulaResult);
    valuePtr = &*result;
  }
  const TCellValue& value = *valuePtr;
  // Tests for exactly 0, before formatting. A small value that merely rounds to zero is still
  // shown.
  if (value.IsNumber() && value.Value == 0 && workbook && workbook->Get_HideZeroValues()) return {};
  const TFormatSettings& current = settings.FormatSettings();
  TParsedFormat& pf = GetParsedFormat(format);
  // Text with runs keeps its formatting by being handed back as the rich string, unless the format
  // asks for plain text.
  if (value.IsString() && value.Text.Get_RTFRunCount() > 0 && !pf.Sections.ConvertRichToString()) {
    if (passThrough) *passThrough = &value.Text;
    return {};
  }
  const bool dates1904 = workbook && workbook->Get_OptionsDates1904();
  if (format.empty()) {
    if (value.IsNumber()) return TVevNumberFormat::FormatGeneral(value.Value, current.DecimalSeparator);
    return value.ToSimpleString(settings);
  }
  double d;
  // Numbers and dates go on with a serial in d; the other kinds return from here.
  switch (value.Kind) {
  case TCellContentKind::Empty: return {};
  case TCellContentKind::Number: d = value.Value; break;
  case TCellContentKind::DateTime:
    if (!TVevDateTime::TryToOADate(dates1904, value.Value, d)) return std::u16string(NumberFormatOverflow);
    break;
  case TCellContentKind::StringValue:
    return FormatText(pf, value.Text.Value(), color, workbook, current);
  case TCellContentKind::Boolean: return VevBoolToStr(value.Value != 0);
  case TCellContentKind::Error: return value.ToSimpleString(settings);
  default: return value.ToSimpleString(settings);
  }
  bool found, hideMinus, useGeneral;
  int32_t index = -1;
  // index tells which section was chosen and so which parsed data belongs to it.
  const std::u16string& section = pf.Sections.GetSection(d, found, hideMinus, useGeneral, &index);
  if (!found) return std::u16string(NumberFormatOverflow);
  if (useGeneral) {
    if (value.IsNumber()) return TVevNumberFormat::FormatGeneral(d, current.DecimalSeparator);
    return value.ToSimpleString(settings);
  }
  TParsedSection& parsed = pf.Parsed[static_cast<size_t>(index)];
  // The system tags override whatever else the section contains.
  if (parsed.HasF800 || parsed.HasF400) {
    if (parsed.HasF800) hasDate = true;
    else hasTime = true;
    return GetLocalDateTime(parsed.HasF800, value, value.IsDateTime() ? value.Value : d, dates1904, current);
  }
  TScan sc;
  sc.Section = section;
  sc.Upper = parsed.Upper;
  sc.Culture = TCulture{&current, &current};
  sc.Current = &current;
  sc.Dates1904 = dates1904;
  sc.Workbook = workbook;
  sc.Layout = layout;
  // Lets CheckNumber keep its template with the cached format for the next cell.
  sc.Part = &parsed.Part;
  sc.MayHaveDate = parsed.MayHaveDate;
  sc.Out.reserve(sc.Section.size() + 24); // the result text is the one allocation of a call
  bool prefixMinus = false;
  // A negative date has no form in the 1900 system. In the 1904 system it is formatted as positive
  // with a minus in front, and since d is made positive FormatNumber does not add a second one.
  if (value.IsDateTime() && d < 0) {
    if (!dates1904) return std::u16string(NumberFormatOverflow);
    prefixMinus = true;
    d = -d;
  }
  sc.Value = d;
  FormatNumber(sc, hideMinus, color);
  hasDate = sc.HasDate;
  hasTime = sc.HasTime;
  if (prefixMinus) {
    sc.Out.insert(sc.Out.begin(), u'-');
    if (layout) layout->InsertedPosition(0, 1);
  }
  // Out is a member of a local object, so without std::move it would be copied.
  return std::move(sc.Out);
}

} // namespace

// The general form outside a section: the number of digits depends on the size of the value, and a
// positive exponent carries its plus sign.
std::u16string TVevNumberFormat::FormatGeneral(double value, char16_t decimalSeparator) {
  std::u16string out;
  out.reserve(24);
  AppendGeneral(out, value, GeneralPrecision(value), decimalSeparator, true);
  return out;
}

std::u16string TVevNumberFormat::FormatValue(const TCellValue& value, std::u16string_view format, TExcelFile* workbook,
                                             const TSarvexFormatSettings& settings) {
  TUIColor color = TUIColor::Empty();
  // The colour and flags are required by FormatImpl but not wanted here.
  bool hasDate, hasTime;
  const TRichString* passThrough = nullptr;
  std::u16string text = FormatImpl(value, format, color, workbook, hasDate, hasTime, nullptr, settings, &passThrough);
  // A plain string is asked for, so a text with runs gives up its formatting.
  if (passThrough) return passThrough->Value();
  return text; // moved, not copied
}

TRichString TVevNumberFormat::FormatValue(const TCellValue& value, std::u16string_view format, TUIColor& color,
                                          TExcelFile* workbook, const TSarvexFormatSettings& settings) {
  bool hasDate, hasTime;
  return FormatValue(value, format, color, workbook, hasDate, hasTime, nullptr, settings);
}

TRichString TVevNumberFormat::FormatValue(const TCellValue& value, std::u16string_view format, TUIColor& color,
                                          TExcelFile* workbook, bool& hasDate, bool& hasTime,
                                          const TSarvexFormatSettings& settings) {
  return FormatValue(value, format, color, workbook, hasDate, hasTime, nullptr, settings);
}

TRichString TVevNumberFormat::FormatValue(const TCellValue& value, std::u16string_view format, TUIColor& color,
                                          TExcelFile* workbook, bool& hasDate, bool& hasTime,
                                          TAdaptativeFormats* layout, const TSarvexFormatSettings& settings) {
  const TRichString* passThrough = nullptr;
  // The returned text is empty when passThrough is set, so the pointer has to be checked before
  // the text is used.
  std::u16string text = FormatImpl(value, format, color, workbook, hasDate, hasTime, layout, settings, &passThrough);
  if (passThrough) return *passThrough;
  return TRichString(std::move(text));
}

bool TVevNumberFormat::HasDateOrTime(std::u16string_view format, const TSarvexFormatSettings& settings) {
  TUIColor color = TUIColor::Empty();
  bool hasDate, hasTime;
  // Runs the formatter on 0 and keeps just the date flag, so the answer concerns the section
  // chosen for 0. No workbook is passed, so hidden zeros cannot end the call early.
  FormatImpl(TCellValue(0.0), format, color, nullptr, hasDate, hasTime, nullptr, settings, nullptr);
  return hasDate;
}

// Turns the culture's short date pattern into a format code with day, month and year in the
// culture's order. For dd.MM.yyyy the result is dd\.mm\.yyyy.
std::u16string TVevNumberFormat::Get_RegionalDateString(const TSarvexFormatSettings& settings) {
  const std::u16string& p = settings.FormatSettings().ShortDateFormat;
  auto isDmy = [](char16_t c) {
    const char16_t u = UpperAscii(c);
    return u == u'D' || u == u'M' || u == u'Y';
  };
  // Separator: the first character after the first run of d, m or y letters.
  std::u16string sep = u"/";
  size_t i = 0;
  while (i < p.size() && !isDmy(p[i])) ++i;
  if (i < p.size()) {
    const char16_t first = UpperAscii(p[i]);
    while (i < p.size() && UpperAscii(p[i]) == first) ++i;
    if (i < p.size()) {
      char16_t c = p[i];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
      // A slash is the code for the date separator and stays bare. Other characters are escaped so
      // that they are read as literals.
      sep = c == u'/' ? std::u16string(u"/") : std::u16string{u'\\', c};
    }
  }
  auto count = [&](char16_t up) {
    return std::count_if(p.begin(), p.end(), [&](char16_t c) { return UpperAscii(c) == up; });
  };
  // Letters are counted over the whole pattern, not per run: four y give a long year, two m or d a
  // padded number.
  const std::u16string year = count(u'Y') >= 4 ? u"yyyy" : u"yy";
  const std::u16string month = count(u'M') >= 2 ? u"mm" : u"m";
  const std::u16string day = count(u'D') >= 2 ? u"dd" : u"d";
  char16_t order = 0;
  // The first of the three letters settles the order: y gives year, month, day; m gives month,
  // day, year; d gives day, month, year.
  for (char16_t c : p)
    if (isDmy(c)) {
      order = UpperAscii(c);
      break;
    }
  if (order == u'Y') return year + sep + month + sep + day;
  if (order == u'M') return month + sep + day + sep + year;
  if (order == u'D') return day + sep + month + sep + year;
  // A pattern without any of the letters gives no order, and a fixed code is used.
  return u"mm/dd/yyyy";
}

std::u16string TVevNumberFormat::Get_RegionalDateTimeString(const TSarvexFormatSettings& settings) {
  const std::u16string& t = settings.FormatSettings().LongTimeFormat;
  // find returns the largest size_t for a missing letter, so the minimum is the first hour letter
  // of either case.
  const size_t h = std::min(t.find(u'h'), t.find(u'H'));
  bool doubleHour = true;
  std::u16string sep;
  if (!t.empty() && h != std::u16string::npos) {
    // Two hour letters in a row keep the padded form: H:mm:ss gives h:mm behind the date, HH:mm:ss
    // gives hh:mm.
    doubleHour = h + 1 < t.size() && UpperAscii(t[h + 1]) == u'H';
    size_t k = h;
    while (k < t.size() && UpperAscii(t[k]) == u'H') ++k;
    if (k < t.size()) {
      const char16_t c = t[k];
      const char16_t u = UpperAscii(c);
      // Another code letter directly after the hour means that the pattern has no separator. A
      // colon stays bare as the code for the time separator, and other characters are escaped.
      if (u == u'H' || u == u'M' || u == u'S' || u == u'T') sep.clear();
      else if (c == u':') sep = u":";
      else sep = std::u16string{u'\\', c};
    }
  }
  return Get_RegionalDateString(settings) + u" " + (doubleHour ? u"hh" : u"h") + sep + u"mm";
}

} // namespace sarvex
