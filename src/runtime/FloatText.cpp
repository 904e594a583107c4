/*
 * Checks decimal text by hand while copying it into a plain ASCII form, then lets from_chars
 * compute the number, so the result does not depend on the process locale.
 */
#include "runtime/FloatText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace morvaine::runtime {

bool TryStrToFloat(std::u16string_view s, double& value, char16_t decimalSeparator) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == u' ') ++b;
  while (e > b && s[e - 1] == u' ') --e;
  std::string ascii;
  ascii.reserve(e - b);
  size_t i = b;
  if (i < e && (s[i] == u'+' || s[i] == u'-')) {
    // A plus is dropped because from_chars accepts only a minus in front.
    if (s[i] == u'-') ascii += '-';
    ++i;
  }
  int digits = 0;
  while (i < e && s[i] >= u'0' && s[i] <= u'9') ascii += static_cast<char>(s[i++]), ++digits;
  if (i < e && s[i] == decimalSeparator) {
    ascii += '.';
    ++i;
    while (i < e && s[i] >= u'0' && s[i] <= u'9') ascii += static_cast<char>(s[i++]), ++digits;
  }
  // Digits on one side suffice, so "5." and ".5" pass but "." alone fails.
  if (digits == 0) return false;
  if (i < e && (s[i] == u'E' || s[i] == u'e')) {
    ascii += 'e';
    ++i;
    if (i < e && (s[i] == u'+' || s[i] == u'-')) ascii += static_cast<char>(s[i++]);
    int expDigits = 0;
    while (i < e && s[i] >= u'0' && s[i] <= u'9') ascii += static_cast<char>(s[i++]), ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != e) return false;
  double v = 0;
  const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  // An overflow such as "1e999" fails here, and value is written only on success.
  if (res.ec != std::errc() || res.ptr != ascii.data() + ascii.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

} // namespace morvaine::runtime
