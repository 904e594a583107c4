/*
 * Turns a numeric error code into its message and throws it as ESarvexException. ThrowXlsError
 * gets the text from XlsErrorText, which looks it up in RawText and fills in the arguments.
 */
#include "sarvex/model/XlsThrow.h"

#include <string_view>

namespace sarvex {

namespace {
// The views point at string literals, so they stay valid after the return. A code without a case,
// InternalError (0) included, falls to the internal error text.
std::u16string_view RawText(int32_t code) {
  switch (code) {
  case 4: return u"Error reading Excel records. File invalid";
  case 7: return u"The file format is not xls 2 or up.";
  case 12: return u"Invalid OLE Stream operation on stream: \"{0}\"";
  case 13: return u"End of stream reached with {0} bytes left to read";
  case 14: return u"Error reading record";
  case 15: return u"Invalid String. Probably too long.";
  case 16: return u"File is saved on an old and unsupported Excel version.";
  case 29: return u"A section of the workbook is not loaded";
  case 49: return u"Too many rows ({0}): The maximum number of rows supported by this file format is {1}.";
  case 50: return u"Too many columns ({0}): The maximum number of columns supported by this file format is {1}.";
  case 60: return u"The string \"{0}\" is longer than the maximum allowed by Excel ({1} characters)\" ";
  case 65: return u"Sarvex can't read the properties of this file.\" ";
  case 72: return u"There are too many cell formats in this file. ";
  default: return u"Sarvex: Internal Error";
  }
}
} // namespace

std::u16string XlsErrorText(int32_t code, std::initializer_list<TFormatArg> args) {
  // Without arguments the text skips formatting, so a placeholder such as {0} would appear as it
  // is.
  if (args.size() == 0) return std::u16string(RawText(code));
  return StringFormat(RawText(code), args);
}

void ThrowXlsError(int32_t code, std::initializer_list<TFormatArg> args) {
  throw ESarvexException(XlsErrorText(code, args));
}

} // namespace sarvex
