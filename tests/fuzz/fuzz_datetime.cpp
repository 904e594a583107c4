// Feeds arbitrary text to the free date-time parser. The first byte picks the settings (English,
// German, invariant, or a short date pattern without a day) and the style bits; the second byte
// says whether the rest is UTF-8 or raw UTF-16 code units, and whether its first line is also an
// exact pattern for the rest. A parse must end in a value inside the calendar or a plain failure,
// and Parse must agree with TryParse.
#include "runtime/Unicode.h"
#include "sarvex/core/DateTimeParser.h"
#include "sarvex/core/SarvexException.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace sarvex;

namespace {

const TSarvexFormatSettings& Settings(uint8_t pick) {
  static const auto english = TSarvexFormatSettings::CreateCurrent("en_US");
  static const auto german = TSarvexFormatSettings::CreateCurrent("de_DE");
  static const auto noDay = [] {
    TFormatSettings f = english->FormatSettings();
    f.ShortDateFormat = u"yyyy/MM";
    return std::make_unique<TSarvexFormatSettings>(f, "en_US");
  }();
  switch (pick % 4) {
  case 0: return *english;
  case 1: return *german;
  case 2: return TSarvexFormatSettings::Invariant();
  default: return *noDay;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const TSarvexFormatSettings& settings = Settings(data[0] & 3);
  const uint32_t styles = (data[0] >> 2) & 31;
  std::u16string text;
  if (data[1] & 1) {
    for (size_t i = 2; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  } else {
    text = morvaine::runtime::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
  }
  const TDateTime today = 44000.25; // a fixed clock keeps runs reproducible
  TDateTime value = 0;
  const bool ok = TDateTimeParser::TryParse(text, settings, styles, value, today);
  // Between 1 January 0001 (a time of day moves that day's value further from zero) and 1 January 10000.
  if (ok && !(value > -693594.0 && value < 2958466.0)) std::abort();
  bool raised = false;
  try {
    const TDateTime parsed = TDateTimeParser::Parse(text, settings, styles, today);
    if (!ok || parsed != value) std::abort();
  } catch (const EConvertError&) {
    raised = true;
  }
  if (raised == ok) std::abort();

  // With bit 1 of the second byte, the text up to its first line feed is also tried as an exact
  // pattern against the rest.
  if (data[1] & 2) {
    const size_t cut = text.find(u'\n');
    if (cut != std::u16string::npos) {
      const std::vector<std::u16string> patterns = {text.substr(0, cut)};
      if (TDateTimeParser::TryParseExact(std::u16string_view(text).substr(cut + 1), patterns, settings, styles, value,
                                         today)) {
        if (!(value > -693594.0 && value < 2958466.0)) std::abort();
      } else if (value != MinDateTimeValue) {
        std::abort();
      }
    }
  }
  return 0;
}
