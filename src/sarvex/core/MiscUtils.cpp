/*
 * Reads cell text as numbers, dates or durations. Numbers go through TNumberFormat::Create, which
 * takes off a percent sign or currency symbol before the float reader sees the text. Dates go to
 * TDateTimeParser, and when no patterns were given, text that it rejects may still be a duration,
 * which CheckElapsedTime splits at the time separator and reads with CalcWithoutDecimals and
 * CalcWithDecimals.
 */
#include "sarvex/core/MiscUtils.h"

#include <cmath>

#include "sarvex/core/DateTimeParser.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexFormatSettings.h"
#include "sarvex/core/VevDateTime.h"

namespace sarvex {

namespace {

constexpr uint32_t DateStyles = TDateTimeStyles::NoCurrentDateDefault;

// Serials in both date systems; a value outside either is no date for a cell.
bool IsSerialInBothSystems(TDateTime value) {
  double serial = 0;
  return TVevDateTime::TryToOADate(false, value, serial) && TVevDateTime::TryToOADate(true, value, serial);
}

} // namespace

bool ConvertToNumber(std::u16string_view text, const TSarvexFormatSettings& settings, double& value,
                     TNumberFormat& format) {
  value = 0;
  std::u16string stripped;
  format = TNumberFormat::Create(text, settings, stripped);
  double v = 0;
  if (!Convert::TryStrToFloatEx(stripped, v, settings)) return false;
  // The float reader also takes "INF" and "NAN"; no cell holds those as numbers.
  if (!std::isfinite(v)) return false;
  // The sign is already gone from the text, so its effect is applied here: "12%" is read as 12 and
  // gives 0.12.
  if (format.HasPercent) v /= 100;
  value = v;
  return true;
}

bool ConvertToNumber(std::u16string_view text, const TSarvexFormatSettings& settings, double& value) {
  TNumberFormat format;
  return ConvertToNumber(text, settings, value, format);
}

bool ConvertToNumber(std::u16string_view text, bool useCurrentSettings, double& value, TNumberFormat& format) {
  return ConvertToNumber(text, useCurrentSettings ? TSarvexFormatSettings::Current() : TSarvexFormatSettings::Invariant(),
                         value, format);
}

bool ConvertToNumber(std::u16string_view text, bool useCurrentSettings, double& value) {
  TNumberFormat format;
  return ConvertToNumber(text, useCurrentSettings, value, format);
}

bool ConvertDateToNumber(std::u16string_view text, const TSarvexFormatSettings& settings,
                         const std::vector<std::u16string>* patterns, TDateTime& value,
                         std::optional<TDateTime> today) {
  value = MinDateTimeValue;
  if (text.empty()) return false;
  TDateTime v = MinDateTimeValue;
  bool ok = false;
  if (!patterns) {
    ok = TDateTimeParser::TryParse(text, settings, DateStyles, v, today);
    const char16_t timeSeparator = settings.FormatSettings().TimeSeparator;
    // Durations are tried only after the parser has failed, so a text that is also a clock time
    // keeps that reading.
    if (!ok && timeSeparator != 0 && text.find(timeSeparator) != std::u16string_view::npos)
      CheckElapsedTime(text, settings, v, ok);
  } else {
    ok = TDateTimeParser::TryParseExact(text, *patterns, settings, DateStyles, v, today);
  }
  if (!ok || !IsSerialInBothSystems(v)) return false;
  value = v;
  return true;
}

bool ConvertDateToNumber(std::u16string_view text, const TSarvexFormatSettings& settings, TDateTime& value,
                         std::optional<TDateTime> today) {
  return ConvertDateToNumber(text, settings, nullptr, value, today);
}

bool CalcWithoutDecimals(std::u16string_view text, int64_t& value) {
  value = 0;
  // Three or more characters starting with 0 are refused, so "05" passes and "007" does not.
  if (text.size() > 2 && text[0] == u'0') return false;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    // Refuses while v * 10 + 9 still fits in int64_t, so the next step cannot overflow.
    if (v > (INT64_MAX - 9) / 10) return false;
    v = v * 10 + (text[i] - u'0');
  }
  value = negative ? -v : v;
  return true;
}

bool CalcWithDecimals(std::u16string_view text, const TSarvexFormatSettings& settings, double& value) {
  value = 0;
  // An empty part counts as zero, which makes "5:" five hours.
  if (text.empty()) return true;
  const char16_t decimal = settings.FormatSettings().DecimalSeparator;
  const size_t point = text.find(decimal);
  if (point == 0) return false;
  if (point != std::u16string_view::npos && point >= 3 && text[0] == u'0') return false;
  double v = 0;
  if (!Convert::TryStrToFloatEx(text, v, settings) || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// Minutes and seconds may pass 59, since the parts are added up: "1:90" is 2.5 hours. On every
// early return value and found keep what the caller put in them, so found must be false
// beforehand.
void CheckElapsedTime(std::u16string_view text, const TSarvexFormatSettings& settings, TDateTime& value, bool& found) {
  const char16_t sep = settings.FormatSettings().TimeSeparator;
  if (sep == 0) return;
  const size_t p = text.find(sep);
  if (p == 0 || p == std::u16string_view::npos) return;
  int64_t hoursInt = 0;
  if (!CalcWithoutDecimals(text.substr(0, p), hoursInt) || hoursInt < 0 || hoursInt > 9999) return;
  double hours = static_cast<double>(hoursInt), minutes = 0, seconds = 0;
  const std::u16string_view rest = text.substr(p + 1);
  const size_t q = rest.find(sep);
  bool minutesOk = false;
  if (q != std::u16string_view::npos && q > 0) {
    int64_t m = 0;
    minutesOk = CalcWithoutDecimals(rest.substr(0, q), m);
    minutes = static_cast<double>(m);
    if (!CalcWithDecimals(rest.substr(q + 1), settings, seconds) || seconds < 0 || seconds >= 10000) return;
  } else {
    minutesOk = CalcWithDecimals(rest, settings, minutes);
    const size_t point = rest.find(settings.FormatSettings().DecimalSeparator);
    // A fraction after a single time separator means minutes and seconds, so the parts move down
    // one place: "90:30.5" is first taken as 90 hours and 30.5 minutes, then becomes 90 minutes
    // and 30.5 seconds.
    if (point != std::u16string_view::npos && point > 0 && point + 1 < rest.size()) {
      // minutes:seconds.fraction
      seconds = minutes;
      minutes = hours;
      hours = 0;
    }
  }
  if (!minutesOk || minutes < 0 || minutes >= 10000) return;
  // The parts were bounded one by one; their sum must also stay below 10000 hours, so "9999:60" is
  // refused.
  if (hours + minutes / 60 + seconds / 3600 >= 10000) return;
  double v = 0;
  // A serial counts days: "25:30" gives 25/24 + 30/1440 = 1.0625.
  if (!TVevDateTime::TryFromOADate(false, hours / 24 + minutes / 1440 + seconds / 86400, v)) return;
  found = true;
  value = v;
}

} // namespace sarvex
