#include "runtime/FormatText.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace morvaine::runtime {

namespace {

// Calls f(i) for every position of the picture outside single or double quotes, until f
// returns false.
template <class F> void ForEachUnquoted(std::u16string_view pattern, F f) {
  char16_t quote = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char16_t c = pattern[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (!f(i)) {
      return;
    }
  }
}

// Splits a picture into its sections at ";" outside quotes.
std::vector<std::u16string_view> Sections(std::u16string_view pattern) {
  std::vector<std::u16string_view> r;
  size_t start = 0;
  ForEachUnquoted(pattern, [&](size_t i) {
    if (pattern[i] == u';' && r.size() < 2) {
      r.push_back(pattern.substr(start, i - start));
      start = i + 1;
    }
    return true;
  });
  r.push_back(pattern.substr(start));
  return r;
}

struct TNumberPicture {
  std::u16string Prefix, Suffix;
  int MinInt = 0, MinDec = 0, MaxDec = 0;
  bool Thousands = false;
  bool HasDigits = false;
};

TNumberPicture ParsePicture(std::u16string_view section) {
  TNumberPicture p;
  bool afterPoint = false;
  std::u16string pending; // literals since the last placeholder
  for (size_t i = 0; i < section.size(); ++i) {
    const char16_t c = section[i];
    if (c == u'"' || c == u'\'') {
      const size_t end = section.find(c, i + 1);
      const size_t stop = end == std::u16string_view::npos ? section.size() : end;
      pending.append(section.substr(i + 1, stop - i - 1));
      i = stop;
    } else if (c == u'0' || c == u'#') {
      (p.HasDigits ? p.Suffix : p.Prefix) += pending; // a literal inside the number trails it
      pending.clear();
      p.HasDigits = true;
      if (afterPoint) {
        ++p.MaxDec;
        if (c == u'0') p.MinDec = p.MaxDec;
      } else if (c == u'0') {
        ++p.MinInt;
      }
    } else if (c == u'.' && !afterPoint) {
      afterPoint = true;
    } else if (c == u',') {
      p.Thousands = true;
    } else {
      pending += c;
    }
  }
  (p.HasDigits ? p.Suffix : p.Prefix) += pending;
  return p;
}

// The integer and fraction digits of |value| rounded to maxDec decimals.
void Digits(double value, int maxDec, std::string& intDigits, std::string& fracDigits) {
  char buf[64];
  // 15 significant digits: d.dddddddddddddde+XX
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
  std::string s(buf, res.ptr);
  const size_t ePos = s.find('e');
  std::string mant = s.substr(0, 1) + s.substr(2, ePos - 2);
  int exp10 = std::stoi(s.substr(ePos + 1)) + 1; // value = 0.mant * 10^exp10
  int keep = exp10 + maxDec;
  if (keep < 0) {
    mant = "0";
    keep = 0;
  } else if (keep < static_cast<int>(mant.size())) {
    const bool up = mant[static_cast<size_t>(keep)] >= '5';
    mant.resize(static_cast<size_t>(keep));
    int carryAt = keep - 1;
    bool carry = up;
    while (carry && carryAt >= 0) {
      if (mant[static_cast<size_t>(carryAt)] == '9') {
        mant[static_cast<size_t>(carryAt)] = '0';
        --carryAt;
      } else {
        ++mant[static_cast<size_t>(carryAt)];
        carry = false;
      }
    }
    if (carry) { // 0.999 -> 1.00: one more leading digit
      mant.insert(mant.begin(), '1');
      ++exp10;
    }
  }
  // Digits of 10^(exp10-1) ... 10^(-maxDec).
  std::string all = mant;
  const int have = static_cast<int>(all.size());
  const int want = exp10 + maxDec;
  if (want > have) all.append(static_cast<size_t>(want - have), '0');
  if (exp10 > 0) {
    intDigits = all.substr(0, static_cast<size_t>(exp10));
    fracDigits = all.substr(static_cast<size_t>(exp10));
  } else {
    intDigits.clear();
    fracDigits = std::string(static_cast<size_t>(std::min(-exp10, maxDec)), '0') + all;
    fracDigits.resize(static_cast<size_t>(maxDec), '0');
  }
  fracDigits.resize(static_cast<size_t>(maxDec), '0');
  const size_t nz = intDigits.find_first_not_of('0');
  intDigits = nz == std::string::npos ? std::string() : intDigits.substr(nz);
}

std::u16string General(double value, char16_t decimalSeparator) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  std::u16string r;
  for (const char* p = buf; p != res.ptr; ++p) r += *p == '.' ? decimalSeparator : static_cast<char16_t>(*p);
  return r;
}

std::u16string Render(const TNumberPicture& p, const std::string& intDigits, const std::string& fracDigitsIn,
                      const TFormatSettings& settings) {
  std::string frac = fracDigitsIn;
  while (static_cast<int>(frac.size()) > p.MinDec && frac.back() == '0') frac.pop_back();
  std::string ints = intDigits;
  if (static_cast<int>(ints.size()) < p.MinInt) ints.insert(0, static_cast<size_t>(p.MinInt) - ints.size(), '0');
  std::u16string r = p.Prefix;
  for (size_t i = 0; i < ints.size(); ++i) {
    if (p.Thousands && i > 0 && (ints.size() - i) % 3 == 0) r += settings.ThousandSeparator;
    r += static_cast<char16_t>(ints[i]);
  }
  if (!frac.empty()) {
    r += settings.DecimalSeparator;
    for (char c : frac) r += static_cast<char16_t>(c);
  }
  return r + p.Suffix;
}

} // namespace

std::u16string FormatFloat(std::u16string_view pattern, double value, const TFormatSettings& settings) {
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value > 0 ? u"INF" : u"-INF";
  if (pattern.empty()) return General(value, settings.DecimalSeparator);
  const auto sections = Sections(pattern);
  const auto pick = [&](size_t i) { return i < sections.size() && !sections[i].empty() ? sections[i] : sections[0]; };

  std::u16string_view section = sections[0];
  bool addMinus = false;
  if (value < 0) {
    section = pick(1);
    addMinus = sections.size() < 2 || sections[1].empty();
  } else if (value == 0) {
    section = pick(2);
  }
  TNumberPicture p = ParsePicture(section);
  std::string ints, frac;
  Digits(value, p.MaxDec, ints, frac);
  const bool roundsToZero = ints.empty() && frac.find_first_not_of('0') == std::string::npos;
  if (value != 0 && roundsToZero) {
    p = ParsePicture(pick(2));
    Digits(0.0, p.MaxDec, ints, frac);
    addMinus = false;
  }
  if (!p.HasDigits) return p.Prefix + p.Suffix;
  std::u16string r = Render(p, ints, frac, settings);
  return addMinus ? u"-" + r : r;
}

namespace {

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

std::u16string Pad(int v, int width) {
  std::u16string s;
  const std::string d = std::to_string(v);
  if (static_cast<int>(d.size()) < width) s.assign(static_cast<size_t>(width) - d.size(), u'0');
  for (char c : d) s += static_cast<char16_t>(c);
  return s;
}

bool StartsWithNoCase(std::u16string_view s, size_t at, std::u16string_view word) {
  if (s.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (Lower(s[at + i]) != word[i]) return false;
  return true;
}

// True when the picture holds an am/pm marker outside quotes: hours then count 1 to 12.
bool HasAmPm(std::u16string_view pattern) {
  bool found = false;
  ForEachUnquoted(pattern, [&](size_t i) {
    found = StartsWithNoCase(pattern, i, u"am/pm") || StartsWithNoCase(pattern, i, u"a/p") ||
            StartsWithNoCase(pattern, i, u"ampm");
    return !found;
  });
  return found;
}

void AppendDateTime(std::u16string& out, std::u16string_view pattern, TDateTime value, const TDateParts& d,
                    const TTimeParts& t, const TFormatSettings& fs, int depth) {
  bool afterHour = false;
  const int hour = HasAmPm(pattern) ? (t.Hour % 12 == 0 ? 12 : t.Hour % 12) : t.Hour;
  for (size_t i = 0; i < pattern.size();) {
    const char16_t c = pattern[i];
    const char16_t lc = Lower(c);
    size_t run = 1;
    while (i + run < pattern.size() && Lower(pattern[i + run]) == lc) ++run;
    switch (lc) {
    case u'"':
    case u'\'': {
      const size_t end = pattern.find(c, i + 1);
      const size_t stop = end == std::u16string_view::npos ? pattern.size() : end;
      out.append(pattern.substr(i + 1, stop - i - 1));
      i = stop + 1;
      continue;
    }
    case u'y':
      out += run <= 2 ? Pad(d.Year % 100, 2) : Pad(d.Year, 4);
      break;
    case u'm':
      if (afterHour && run <= 2) out += Pad(t.Minute, static_cast<int>(run));
      else if (run <= 2) out += Pad(d.Month, static_cast<int>(run));
      else if (run == 3) out += fs.ShortMonthNames[static_cast<size_t>(d.Month - 1)];
      else out += fs.LongMonthNames[static_cast<size_t>(d.Month - 1)];
      afterHour = false;
      i += run;
      continue;
    case u'd':
      if (run <= 2) out += Pad(d.Day, static_cast<int>(run));
      else if (run == 3) out += fs.ShortDayNames[static_cast<size_t>(DayOfWeek(value) - 1)];
      else if (run == 4) out += fs.LongDayNames[static_cast<size_t>(DayOfWeek(value) - 1)];
      else if (depth == 0) AppendDateTime(out, run == 5 ? fs.ShortDateFormat : fs.LongDateFormat, value, d, t, fs, 1);
      break;
    case u'h':
      out += Pad(hour, run >= 2 ? 2 : 1);
      afterHour = true;
      i += run;
      continue;
    case u'n':
      out += Pad(t.Minute, run >= 2 ? 2 : 1);
      break;
    case u's':
      out += Pad(t.Second, run >= 2 ? 2 : 1);
      break;
    case u'z':
      out += Pad(t.Millisecond, run >= 3 ? 3 : 1);
      break;
    case u'a':
      if (StartsWithNoCase(pattern, i, u"am/pm")) {
        out += t.Hour < 12 ? u"am" : u"pm";
        i += 5;
      } else if (StartsWithNoCase(pattern, i, u"a/p")) {
        out += t.Hour < 12 ? u"a" : u"p";
        i += 3;
      } else if (StartsWithNoCase(pattern, i, u"ampm")) {
        out += t.Hour < 12 ? fs.TimeAMString : fs.TimePMString;
        i += 4;
      } else {
        out += c;
        ++i;
      }
      continue;
    case u'/':
      out += fs.DateSeparator;
      ++i;
      continue;
    case u':':
      out += fs.TimeSeparator;
      ++i;
      continue;
    default:
      out += c;
      ++i;
      continue;
    }
    i += run;
  }
}

} // namespace

std::u16string FormatDateTime(std::u16string_view pattern, TDateTime value, const TFormatSettings& settings) {
  const TDateParts d = DecodeDate(value);
  if (d.Year == 0) return {};
  std::u16string out;
  AppendDateTime(out, pattern, value, d, DecodeTime(value), settings, 0);
  return out;
}

} // namespace morvaine::runtime
