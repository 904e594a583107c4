// Feeds arbitrary text to the cell-text recognisers, the reference readers and the wildcard
// matcher. The first byte picks the settings and the reference style; the rest is UTF-8. For the
// wildcard matcher the text up to the first line feed is the pattern and the rest the text.
// A number must be finite, a date a serial of both date systems, and every reader must answer
// or raise its own error; nothing may crash or hang.
#include "runtime/Unicode.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/core/MiscUtils.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/StringFunctions.h"
#include "sarvex/core/VevDateTime.h"
#include "sarvex/core/WildcardMatch.h"
#include "sarvex/core/XlsCellRange.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

using namespace sarvex;

namespace {

const TSarvexFormatSettings& Settings(uint8_t pick) {
  static const auto english = TSarvexFormatSettings::CreateCurrent("en_US");
  static const auto german = TSarvexFormatSettings::CreateCurrent("de_DE");
  static const auto french = TSarvexFormatSettings::CreateCurrent("fr_FR");
  switch (pick % 4) {
  case 0: return *english;
  case 1: return *german;
  case 2: return *french;
  default: return TSarvexFormatSettings::Invariant();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const TSarvexFormatSettings& settings = Settings(data[0]);
  const std::u16string text =
      morvaine::runtime::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

  double number = 0;
  TNumberFormat format;
  if (ConvertToNumber(text, settings, number, format) && !std::isfinite(number)) std::abort();
  TDateTime date = 0;
  const double today = 44000.25;
  if (ConvertDateToNumber(text, settings, date, today)) {
    double serial = 0;
    if (!TVevDateTime::TryToOADate(false, date, serial) || !TVevDateTime::TryToOADate(true, date, serial)) std::abort();
  }

  TCellAddress address;
  bool noCol = false, noRow = false;
  const auto style = (data[0] & 4) ? TReferenceStyle::R1C1 : TReferenceStyle::A1;
  if (address.TrySetCellRef(text, style, 5, 3, noCol, noRow) && style == TReferenceStyle::A1) {
    // An A1 reference read back prints a text that reads to the same address.
    TCellAddress again;
    if (!again.TrySetCellRef(address.Get_CellRef()) || !(again == address)) std::abort();
  }
  try {
    TXlsCellRange range(text);
  } catch (const ESarvexCoreException&) {
  }

  const size_t lf = text.find(u'\n');
  const std::u16string_view pattern = std::u16string_view(text).substr(0, lf == std::u16string::npos ? 0 : lf);
  const std::u16string_view subject =
      lf == std::u16string::npos ? std::u16string_view(text) : std::u16string_view(text).substr(lf + 1);
  const bool whole = TWildcardMatch::Matches(pattern, subject, TStringComparison::Ordinal, (data[0] & 8) != 0);
  const int32_t at = TWildcardMatch::IndexOf(pattern, subject, 0, TStringComparison::Ordinal);
  if (at < -1 || at > static_cast<int32_t>(subject.size())) std::abort();
  // A whole-text match is also found by the search when escapes mean the same in both.
  if (whole && (data[0] & 8) && at < 0) std::abort();
  return 0;
}
