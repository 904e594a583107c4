/*
 * Turns numbers and date-times into text by walking picture patterns. A number's picture is cut
 * into sections, one is chosen by sign, parsed into counts and literals, and then filled with
 * decimal digits that were rounded as text rather than in binary. The chosen section can change
 * after rounding, since the digits depend on the section's decimals and may all turn out zero. A
 * date-time is decoded once, and its picture is then worked through by runs of equal letters. The
 * appending functions do the work, and the returning ones wrap them around an empty string.
 */
#include "runtime/FormatText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace morvaine::runtime {

namespace {

// Calls f(i) for every position of the picture outside single or double quotes, until f
// returns false.
template <class F> void ForEachUnquoted(std::u16string_view pattern, F f) {
  char16_t quote = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char16_t c = pattern[i];
    // Only the same kind of quote closes, so an apostrophe inside double quotes is text; an
    // unclosed quote hides the rest of the picture.
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (!f(i)) {
      return;
    }
  }
}

// Splits a picture into its sections at ";" outside quotes (at most three).
struct TSections {
  std::u16string_view Items[3];
  size_t Count = 0;
};

TSections Sections(std::u16string_view pattern) {
  TSections r;
  size_t start = 0;
  ForEachUnquoted(pattern, [&](size_t i) {
    // After two cuts a further ";" stays in the third section, where it is copied as a literal.
    if (pattern[i] == u';' && r.Count < 2) {
      r.Items[r.Count++] = pattern.substr(start, i - start);
      start = i + 1;
    }
    return true;
  });
  r.Items[r.Count++] = pattern.substr(start);
  return r;
}

// For "0.0##" MinInt is 1, MinDec 1 and MaxDec 3.
struct TNumberPicture {
  std::u16string Prefix, Suffix;
  int MinInt = 0, MinDec = 0, MaxDec = 0;
  bool Thousands = false;
  bool HasDigits = false;
};

// Literals wait in pending until the next placeholder or the end: those before the first
// placeholder form the prefix, all later ones the suffix. So "(0-0)" gives prefix "(", suffix "-)"
// and MinInt 2.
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
        // The place of the last 0 counts, not the number of zeros: "0.#0" keeps two decimals.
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

// The integer digits (no leading zeros) and exactly maxDec fraction digits of |value| rounded to
// maxDec decimals, half away from zero on its 15 significant digits.
void Digits(double value, int maxDec, std::string& intDigits, std::string& fracDigits) {
  // 2.675 with two decimals is written as 2.67500000000000e+00, so exp10 is 1 and keep is 3;
  // mant[3] is '5', 267 becomes 268, and the results are "2" and "68".
  char buf[64];
  // 15 significant digits: d.dddddddddddddde+XX
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
  const char* e = std::find(buf, res.ptr, 'e');
  char mant[18];
  int mlen = 0;
  mant[mlen++] = buf[0];
  for (const char* q = buf + 2; q < e; ++q) mant[mlen++] = *q;
  const char* expText = e + 1;
  const bool negativeExp = expText < res.ptr && *expText == '-';
  if (expText < res.ptr && (*expText == '-' || *expText == '+')) ++expText;
  int exp = 0;
  std::from_chars(expText, res.ptr, exp);
  int exp10 = (negativeExp ? -exp : exp) + 1; // value = 0.mant * 10^exp10
  const int keep = exp10 + maxDec;
  // The first digit is more than one place below the last decimal kept and cannot round up: 0.004
  // with one decimal has keep -1.
  if (keep < 0) {
    mant[0] = '0';
    mlen = 1;
  } else if (keep < mlen) {
    // With keep 0 the first digit decides alone: 0.05 with one decimal leaves no digits, the carry
    // then writes a 1 and raises exp10 from -1 to 0, which gives 0.1.
    const bool up = mant[keep] >= '5';
    mlen = keep;
    int carryAt = keep - 1;
    bool carry = up;
    while (carry && carryAt >= 0) {
      if (mant[carryAt] == '9') {
        mant[carryAt] = '0';
        --carryAt;
      } else {
        ++mant[carryAt];
        carry = false;
      }
    }
    if (carry) { // 0.999 -> 1.00: one more leading digit
      std::memmove(mant + 1, mant, static_cast<size_t>(mlen));
      mant[0] = '1';
      ++mlen;
      ++exp10;
    }
  }
  // The digits of 10^(exp10-1) ... 10^(-maxDec): the mantissa, then zeros.
  const auto digit = [&](int k) { return k < mlen ? mant[k] : '0'; };
  intDigits.clear();
  fracDigits.clear();
  if (exp10 > 0) {
    // Only zero itself has a leading zero here; skipping it leaves intDigits empty, as for values
    // below one.
    int k = 0;
    while (k < exp10 && digit(k) == '0') ++k;
    for (; k < exp10; ++k) intDigits += digit(k);
    for (int f = 0; f < maxDec; ++f) fracDigits += digit(exp10 + f);
  } else {
    // 0.05 has exp10 -1 and so one zero before its digits; the cap stops at maxDec.
    const int zeros = std::min(-exp10, maxDec);
    fracDigits.append(static_cast<size_t>(zeros), '0');
    for (int k = 0; static_cast<int>(fracDigits.size()) < maxDec; ++k) fracDigits += digit(k);
  }
}

void AppendGeneral(std::u16string& out, double value, char16_t decimalSeparator) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  for (const char* p = buf; p != res.ptr; ++p) out += *p == '.' ? decimalSeparator : static_cast<char16_t>(*p);
}

void AppendRendered(std::u16string& out, const TNumberPicture& p, const std::string& ints,
                    const std::string& frac, const TFormatSettings& settings) {
  // Trailing zeros beyond MinDec go: in "0.0##" the digits 500 shrink to 5, and in "0.##" a whole
  // number loses the separator too.
  size_t fracLen = frac.size();
  while (static_cast<int>(fracLen) > p.MinDec && frac[fracLen - 1] == '0') --fracLen;
  out += p.Prefix;
  const size_t pad = static_cast<int>(ints.size()) < p.MinInt ? static_cast<size_t>(p.MinInt) - ints.size() : 0;
  const size_t total = pad + ints.size();
  for (size_t i = 0; i < total; ++i) {
    // Counted from the right and over padding as well: 12 in "0,000" gives "0,012".
    if (p.Thousands && i > 0 && (total - i) % 3 == 0) out += settings.ThousandSeparator;
    out += i < pad ? u'0' : static_cast<char16_t>(ints[i - pad]);
  }
  if (fracLen > 0) {
    out += settings.DecimalSeparator;
    for (size_t i = 0; i < fracLen; ++i) out += static_cast<char16_t>(frac[i]);
  }
  out += p.Suffix;
}

} // namespace

void AppendFormatFloat(std::u16string& out, std::u16string_view pattern, double value, const TFormatSettings& settings) {
  if (std::isnan(value)) return void(out += u"NAN");
  if (std::isinf(value)) return void(out += value > 0 ? u"INF" : u"-INF");
  if (pattern.empty()) return AppendGeneral(out, value, settings.DecimalSeparator);
  const TSections sections = Sections(pattern);
  const auto pick = [&](size_t i) {
    return i < sections.Count && !sections.Items[i].empty() ? sections.Items[i] : sections.Items[0];
  };

  std::u16string_view section = sections.Items[0];
  bool addMinus = false;
  if (value < 0) {
    section = pick(1);
    // An empty negative section counts as missing, so "0;;'none'" shows -5 by the first section
    // with a minus.
    addMinus = sections.Count < 2 || sections.Items[1].empty();
  } else if (value == 0) {
    section = pick(2);
  }
  TNumberPicture p = ParsePicture(section);
  std::string ints, frac;
  Digits(value, p.MaxDec, ints, frac);
  // -0.004 in "0.00" yields only zeros, so the zero section is parsed afresh, with its own decimal
  // count, and the minus is dropped.
  const bool roundsToZero = ints.empty() && frac.find_first_not_of('0') == std::string::npos;
  if (value != 0 && roundsToZero) {
    p = ParsePicture(pick(2));
    Digits(0.0, p.MaxDec, ints, frac);
    addMinus = false;
  }
  // A section of literals alone prints neither digits nor an added minus: "0;0;'none'" shows zero
  // as none.
  if (!p.HasDigits) {
    out += p.Prefix;
    out += p.Suffix;
    return;
  }
  if (addMinus) out += u'-';
  AppendRendered(out, p, ints, frac, settings);
}

std::u16string FormatFloat(std::u16string_view pattern, double value, const TFormatSettings& settings) {
  std::u16string r;
  AppendFormatFloat(r, pattern, value, settings);
  return r;
}

namespace {

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// The decimal digits of v, with leading zeros up to width.
struct Pad {
  Pad(int value, int width) : Value(value), Width(width) {}
  int Value, Width;
};
std::u16string& operator+=(std::u16string& out, Pad p) {
  char buf[16];
  const auto res = std::to_chars(buf, buf + sizeof buf, p.Value);
  const int len = static_cast<int>(res.ptr - buf);
  if (len < p.Width) out.append(static_cast<size_t>(p.Width - len), u'0');
  for (const char* c = buf; c != res.ptr; ++c) out += static_cast<char16_t>(*c);
  return out;
}

// The position must not exceed the size of s, or the subtraction wraps, and word must be lower
// case, since only s is folded.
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
  // Set by an hour and cleared by the next run of m: in "h:mm m/d" the first run gives minutes,
  // the second the month.
  bool afterHour = false;
  // On the twelve-hour clock 0 and 12 both show as 12, and 13 as 1.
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
      // The name arrays begin at index 0, hence the -1. Five d insert the settings' short date and
      // six or more the long one, only at depth 0, so a settings format holding "ddddd" cannot
      // recurse endlessly.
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
      // The run counts equal letters only, so each marker is matched whole and skipped by its own
      // length; t.Hour, not the folded hour, tells morning from afternoon.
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

void AppendFormatDateTime(std::u16string& out, std::u16string_view pattern, TDateTime value,
                          const TFormatSettings& settings) {
  const TDateParts d = DecodeDate(value);
  // Year 0 marks a value without a usable date; leaving here keeps Month - 1 from indexing the
  // name arrays.
  if (d.Year == 0) return;
  AppendDateTime(out, pattern, value, d, DecodeTime(value), settings, 0);
}

std::u16string FormatDateTime(std::u16string_view pattern, TDateTime value, const TFormatSettings& settings) {
  std::u16string out;
  AppendFormatDateTime(out, pattern, value, settings);
  return out;
}

} // namespace morvaine::runtime
