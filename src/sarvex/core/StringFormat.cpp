/*
 * Expands composite format strings in one pass from left to right. InternalStringFormat copies
 * plain text and hands each "{" that is not doubled to ReplaceParameter, which parses the
 * placeholder and appends what TFormatArg::ToText returns. The four public wrappers differ only in
 * the argument container and the invariant flag, which affects floats alone. A malformed
 * placeholder never raises.
 */
#include "sarvex/core/StringFormat.h"

#include "runtime/Unicode.h"
#include "sarvex/core/SarvexConvert.h"

namespace sarvex {

TFormatArg::TFormatArg(std::string_view value)
    : FKind(TKind::Text), FText(morvaine::runtime::Utf8ToUtf16(value)) {}

std::u16string TFormatArg::ToText(std::u16string_view format, bool invariant) const {
  switch (FKind) {
  // The cast loses nothing, because the constructors give this tag only to integers that fit 32
  // bits.
  case TKind::Int32: return FormatInt(format, static_cast<int32_t>(FInt));
  case TKind::Int64: return Convert::ToString(FInt);
  // A uint32_t argument also carries this tag, so it prints in decimal whatever format the
  // placeholder gives.
  case TKind::UInt64: {
    const std::string s = std::to_string(FUInt);
    return std::u16string(s.begin(), s.end());
  }
  case TKind::Boolean: return VevBoolToStr(FInt != 0);
  case TKind::Char: return std::u16string(1, static_cast<char16_t>(FInt));
  case TKind::Float: {
    const TFormatSettings& fs = SettingsForCulture(invariant ? 0 : 1).FormatSettings();
    if (format.empty()) return FloatToStrGeneralRaw(FFloat, 15, 0, fs.DecimalSeparator);
    return FormatFloatPicture(format, FFloat, fs);
  }
  case TKind::Text: return FText;
  case TKind::Nothing: break;
  }
  return {};
}

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads the placeholder whose "{" stands at `start`. On success appends the argument's text and
// returns the position after the closing "}"; returns 0 for an invalid placeholder.
size_t ReplaceParameter(bool invariant, std::u16string_view format, size_t start, TFormatArgs args,
                        std::u16string& out) {
  // For "{1:X4}" at start 0 the index is 1, the colon stands at 2 and the closing brace at 5;
  // ToText gets "X4" and the result is 6. With no digits the index stays 0, so "{}" takes the
  // first argument.
  size_t i = start + 1;
  int32_t index = 0;
  while (i + 1 < format.size() && IsDigit(format[i])) {
    // Checked before each further digit, which keeps index at 1009 or less and so clear of
    // overflow.
    if (index > 100) return 0;
    index = index * 10 + (format[i] - u'0');
    ++i;
  }
  std::u16string_view itemFormat;
  if (i < format.size() && format[i] == u':') {
    // The item format ends at the first "}", so it cannot contain one itself.
    const size_t close = format.find(u'}', i + 1);
    if (close == std::u16string_view::npos) return 0;
    itemFormat = format.substr(i + 1, close - i - 1);
    i = close;
  }
  if (i >= format.size() || format[i] != u'}') return 0;
  // Nothing has been appended to out up to here, so a failed placeholder leaves no partial text
  // behind.
  if (static_cast<size_t>(index) >= args.size()) return 0;
  out += args[static_cast<size_t>(index)].ToText(itemFormat, invariant);
  return i + 1;
}

} // namespace

std::u16string InternalStringFormat(bool invariant, std::u16string_view format, TFormatArgs args) {
  std::u16string out;
  out.reserve(format.size());
  for (size_t i = 0; i < format.size();) {
    const char16_t c = format[i];
    if (c != u'{') {
      // A "}" outside a placeholder is copied like other text and needs no doubling.
      out += c;
      ++i;
    } else if (i + 1 < format.size() && format[i + 1] == u'{') {
      out += u'{';
      i += 2;
    } else if (const size_t next = ReplaceParameter(invariant, format, i, args, out); next != 0) {
      // Scanning resumes after the placeholder in format, so braces inside an argument's text are
      // not expanded again.
      i = next;
    } else {
      // With two arguments, "{9}" comes out as "9}".
      ++i; // an invalid placeholder loses its "{"; the rest reads as plain text
    }
  }
  return out;
}

std::u16string StringFormat(std::u16string_view format, std::initializer_list<TFormatArg> args) {
  return InternalStringFormat(false, format, TFormatArgs(args.begin(), args.size()));
}

std::u16string StringFormat(std::u16string_view format, TFormatArgs args) {
  return InternalStringFormat(false, format, args);
}

std::u16string StringFormatInvariant(std::u16string_view format, std::initializer_list<TFormatArg> args) {
  return InternalStringFormat(true, format, TFormatArgs(args.begin(), args.size()));
}

std::u16string StringFormatInvariant(std::u16string_view format, TFormatArgs args) {
  return InternalStringFormat(true, format, args);
}

} // namespace sarvex
