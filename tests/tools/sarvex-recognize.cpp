// sarvex-recognize [--locale TAG] [--date-pattern P]...: reads one cell text per line (UTF-8)
// from standard input and prints one JSON object per line:
//   {"text": ..., "kind": "empty"|"number"|"boolean"|"date"|"text",
//    "value": number or true/false or null, "format": "number-format code or empty"}
// It runs the cell-text conversion of the spreadsheet library without the formula step, under
// the locale given (default en-US): number, then TRUE/FALSE, then date, time or elapsed time
// (only the given exact patterns when any are given). A date's value is its 1900-system serial.
// The format is the code the workbook attaches: 0.00E+00, 0% or 0.00%, the regional currency
// format, or the built-in date or time format chosen from the text; empty for plain numbers.
// A test tool only; exits 2 with a message on stderr for bad options.
#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "runtime/Unicode.h"
#include "sarvex/core/MiscUtils.h"
#include "sarvex/core/SarvexFormatSettings.h"
#include "sarvex/core/VevDateTime.h"
#include "JsonLine.h"

using namespace sarvex;
using morvaine::runtime::Utf16ToUtf8;
using morvaine::runtime::Utf8ToUtf16;

using morvaine::test::JsonNumber;
using morvaine::test::JsonString;

namespace {

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// The regional short-date code (built-in format 14) from the short date pattern.
std::u16string RegionalDateString(const TFormatSettings& fs) {
  const std::u16string& p = fs.ShortDateFormat;
  size_t first = std::u16string::npos;
  int ys = 0, ms = 0, ds = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const char16_t c = LowerAscii(p[i]);
    if (c == u'y') ++ys;
    if (c == u'm') ++ms;
    if (c == u'd') ++ds;
    if ((c == u'y' || c == u'm' || c == u'd') && first == std::u16string::npos) first = i;
  }
  if (first == std::u16string::npos) return u"mm/dd/yyyy";
  std::u16string sep = u"/";
  size_t i = first;
  while (i < p.size() && LowerAscii(p[i]) == LowerAscii(p[first])) ++i;
  if (i < p.size() && p[i] != u'/') sep = std::u16string(u"\\") + p[i];
  const std::u16string y = ys >= 4 ? u"yyyy" : u"yy", m = ms >= 2 ? u"mm" : u"m", d = ds >= 2 ? u"dd" : u"d";
  switch (LowerAscii(p[first])) {
  case u'y': return y + sep + m + sep + d;
  case u'm': return m + sep + d + sep + y;
  default: return d + sep + m + sep + y;
  }
}

// The regional date-and-time code (built-in format 22).
std::u16string RegionalDateTimeString(const TFormatSettings& fs) {
  const std::u16string& t = fs.LongTimeFormat;
  size_t h = std::u16string::npos;
  for (size_t i = 0; i < t.size(); ++i)
    if (LowerAscii(t[i]) == u'h') {
      h = i;
      break;
    }
  const bool doubleHour = h == std::u16string::npos || (h + 1 < t.size() && LowerAscii(t[h + 1]) == u'h');
  std::u16string sep;
  if (h != std::u16string::npos) {
    size_t i = h;
    while (i < t.size() && LowerAscii(t[i]) == u'h') ++i;
    if (i < t.size()) {
      const char16_t c = LowerAscii(t[i]);
      if (c == u':') sep = u":";
      else if (c != u'm' && c != u's' && c != u't') sep = std::u16string(u"\\") + t[i];
    }
  }
  return RegionalDateString(fs) + u" " + (doubleHour ? u"hh" : u"h") + sep + u"mm";
}

// The currency format built from the regional currency settings.
std::u16string CurrencyFormat(const TFormatSettings& fs, bool hasDecimal) {
  const std::u16string& c = fs.CurrencyString;
  std::u16string n = u"###,###";
  if (hasDecimal) n += u"." + std::u16string(fs.CurrencyDecimals, u'0');
  const std::u16string s = u"\\ ", r = u";[Red]", p = u"_);[Red]\\(", q = u"\\)";
  std::u16string out;
  switch (fs.CurrencyFormat) {
  case 1: out = n + c; break;
  case 2: out = c + s + n; break;
  case 3: out = n + s + c; break;
  default: out = c + n; break;
  }
  switch (fs.NegCurrFormat) {
  case 1: return out + r + u"-" + c + n;
  case 2: return out + r + c + u"-" + n;
  case 3: return out + r + c + n + u"-";
  case 4: return out + p + n + c + q;
  case 5: return out + r + u"-" + n + c;
  case 6: return out + r + n + u"-" + c;
  case 7: return out + r + n + c + u"-";
  case 8: return out + r + u"-" + n + s + c;
  case 9: return out + r + u"-" + c + s + n;
  case 10: return out + r + n + s + c + u"-";
  case 11: return out + r + c + s + n + u"-";
  case 12: return out + r + c + s + u"-" + n;
  case 13: return out + r + n + u"-" + s + c;
  case 14: return out + p + c + s + n + q;
  case 15: return out + p + n + s + c + q;
  default: return out + p + c + n + q;
  }
}

std::u16string UpperAscii(std::u16string s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

// The built-in date or time format for a typed date, chosen from the separators in the text.
std::u16string DateFormatFor(std::u16string_view text, const TFormatSettings& fs) {
  int dates = 0, times = 0;
  for (char16_t c : text) {
    if (c == fs.DateSeparator && dates < 3) ++dates;
    if (c == fs.TimeSeparator && times < 3) ++times;
  }
  const std::u16string upper = UpperAscii(std::u16string(text));
  const std::u16string am = fs.TimeAMString.empty() ? u"AM" : UpperAscii(fs.TimeAMString);
  const std::u16string pm = fs.TimePMString.empty() ? u"PM" : UpperAscii(fs.TimePMString);
  const bool designator = upper.find(am) != std::u16string::npos || upper.find(pm) != std::u16string::npos;
  if (dates >= 2) return times > 0 ? RegionalDateTimeString(fs) : RegionalDateString(fs);
  if (dates == 1) return times > 0 ? RegionalDateTimeString(fs) : u"mmm-yy";
  if (times >= 2) return designator ? u"h:mm:ss AM/PM" : u"h:mm:ss";
  if (times == 1) return designator ? u"h:mm AM/PM" : u"h:mm";
  return RegionalDateTimeString(fs);
}

std::string Recognize(std::u16string_view text, const TSarvexFormatSettings& settings,
                      const std::vector<std::u16string>& patterns) {
  const TFormatSettings& fs = settings.FormatSettings();
  std::string kind = "text", value = "null";
  std::u16string format;
  double number = 0;
  TNumberFormat decoration;
  TDateTime date = 0;
  if (text.empty()) {
    kind = "empty";
  } else if (ConvertToNumber(text, settings, number, decoration)) {
    kind = "number";
    value = JsonNumber(number);
    if (decoration.HasExponent) format = u"0.00E+00";
    else if (decoration.HasPercent) format = text.find(fs.DecimalSeparator) != std::u16string_view::npos ? u"0.00%" : u"0%";
    else if (decoration.HasCurrency)
      format = CurrencyFormat(fs, text.find(fs.DecimalSeparator) != std::u16string_view::npos);
  } else if (UpperAscii(std::u16string(text)) == u"TRUE" || UpperAscii(std::u16string(text)) == u"FALSE") {
    kind = "boolean";
    value = UpperAscii(std::u16string(text)) == u"TRUE" ? "true" : "false";
  } else if (ConvertDateToNumber(text, settings, patterns.empty() ? nullptr : &patterns, date)) {
    kind = "date";
    value = JsonNumber(TVevDateTime::ToOADate(false, date));
    format = DateFormatFor(text, fs);
  }
  return "{\"text\": " + JsonString(text) + ", \"kind\": \"" + kind + "\", \"value\": " + value +
         ", \"format\": " + JsonString(format) + "}";
}

} // namespace

int main(int argc, char** argv) {
  std::string locale = "en-US";
  std::vector<std::u16string> patterns;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--locale" || arg == "--date-pattern") && i + 1 < argc) {
      if (arg == "--locale") locale = argv[++i];
      else patterns.push_back(Utf8ToUtf16(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: sarvex-recognize [--locale TAG] [--date-pattern P]...\n");
      return 2;
    }
  }
  std::string icuName = locale;
  for (auto& c : icuName)
    if (c == '-') c = '_';
  const auto settings = TSarvexFormatSettings::CreateCurrent(icuName);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::cout << Recognize(Utf8ToUtf16(line), *settings, patterns) << '\n';
  }
  return 0;
}
