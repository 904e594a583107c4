/*
 * Holds the message texts of the file-format layer and turns a code plus arguments into a string
 * or a thrown exception. The throwing calls go through GetString, which picks the text by the
 * code's numeric value and fills its placeholders when arguments are given, so an exception
 * carries both the finished text and the code. Read errors take the text unformatted and join
 * detail and place to it in ReadErrorText, while the three parts are also kept apart in the
 * exception. The table is constant and the functions keep no state. The two limits at the end are
 * computed on each call from the settings in TVevConsts.
 */
#include "sarvex/core/XlsMessages.h"

#include <array>
#include <string_view>

#include "sarvex/core/TableText.h"
#include "sarvex/core/VevConsts.h"

namespace sarvex {

namespace {

// The table, indexed by code. Trailing blanks and quotes belong to the texts.
constexpr auto XlsErrTexts = MakeTextList<[] {
  // An entry's position is its code, so inserting or removing a line shifts the meaning of each
  // later code. The array has XlsErrCount elements: one text too many does not compile, but one
  // too few leaves an empty text at the end. The placeholder numbers are a contract with the
  // callers: for code 60, TXmlReader passes the start of the string as {0} and the limit as {1}.
  return std::array<std::u16string_view, XlsErrCount>{
      u"Sarvex: Internal Error", // 0
      u"Too many entries for this kind of record ({0} out of a maximum of {1})", // 1
      u"Trying to add more than one CONTINUE record to the same record", // 2
      u"Record with ID 0x{0:X} is invalid", // 3
      u"Error reading Excel records. File invalid", // 4
      u"File \"{0}\" is password protected", // 5
      u"Feature not supported on Windows CE", // 6
      u"The file format is not xls 2 or up.", // 7
      u"Formula at Row {0}, column {1}  is not supported. Token Id: 0x{2:X2}", // 8
      u"Error in Worksheet name: \"{0}\". Token Id: 0x{1:X2}", // 9
      u"Error reading formula, Token Id: 0x{0:X2} is not supported", // 10
      u"Invalid type on collection: \"{0}\"", // 11
      u"Invalid OLE Stream operation on stream: \"{0}\"", // 12
      u"End of stream reached with {0} bytes left to read", // 13
      u"Error reading record", // 14
      u"Invalid String. Probably too long.", // 15
      u"File is saved on an old and unsupported Excel version.", // 16
      u"Duplicated ROW record", // 17
      u"Missing ROW Record for row {0}", // 18
      u"Escher record is not fully loaded", // 19
      u"Error loading Escher record", // 20
      u"Error loading Escher record. Duplicated BStore", // 21
      u"Error loading Escher record. Duplicated Dg", // 22
      u"Error loading Escher record. Duplicated Dgg", // 23
      u"Error loading Escher record. Duplicated Solver container", // 24
      u"Error processing Escher record", // 25
      u"This file has a not implemented kind of record: {0}", // 26
      u"Can't copy OLE objects embedded on a sheet", // 27
      u"Error in Chart formula. Token Id: 0x{0:X2}", // 28
      u"A section of the workbook is not loaded", // 29
      u"The file has an unsupported drawing record", // 30
      u"The index \"{0}\" of the property \"{1}\" is not in the range {2}-{3}", // 31
      u"Bad Conditional format. Token Id: 0x{0:X2}", // 32
      u"Invalid conditional format record.", // 33
      u"Sheet number \"{0}\" invalid. Must be between {1} and {2}", // 34
      u"Sheet name already exists: \"{0}\"", // 35
      u"Too many manual Page breaks for this sheet. If you want to ignore this error, please set the ErrorAction property to the right value.", // 36
      u"Invalid Row ({0})", // 37
      u"Invalid Column ({0})", // 38
      u"Number of ROW record is not the same that the cell count", // 39
      u"Can't find Shared Formula", // 40
      u"To save this file, you must select a visible sheet", // 41
      u"There are not visible sheets on the file", // 42
      u"Invalid number of rows. Verify you are not trying to insert more than {0} rows.", // 43
      u"Invalid number of columns. Verify you are not trying to insert more than {0} columns.", // 44
      u"Invalid arguments to call MoveRange", // 45
      u"Sheet", // 46
      u"Can't delete sheets on files containing macros.", // 47
      u"Can't rename a sheet code name on files containing macros.", // 48
      u"Too many rows ({0}): The maximum number of rows supported by this file format is {1}.", // 49
      u"Too many columns ({0}): The maximum number of columns supported by this file format is {1}.", // 50
      u"Too many sheets in the file ({0}): Maximum is {1}.", // 51
      u"Invalid password to open or create a file.", // 52
      u"Password is too long. It must be less than 16 characters.", // 53
      u"This encryption method is not currently supported by Sarvex.", // 54
      u"The name \"{0}\" is not valid for a named range. It should have no more than 255 characters, must no start with a number, and must not contain special characters.", // 55
      u"Can't find the ObjectPath \"{0}\". ", // 56
      u"The array contains an invalid element: \"{0}\". ", // 57
      u"The Pocket Excel file (pxl) is not on a format Sarvex can understand. ", // 58
      u"The Pocket Excel file (pxl) is not on a format Sarvex can understand. Unknown Token: \"0x{0:X}\" ", // 59
      u"The string \"{0}\" is longer than the maximum allowed by Excel ({1} characters)\" ", // 60
      u"The string in method \"{0}\" can't be null or empty\" ", // 61
      u"The header or footer \"{0}\" is longer than the maximum allowed by Excel ({1} characters)\" ", // 62
      u"The file is not on any on the formats supported by Sarvex (Excel 2 or newer, pxl, text or xlsx).\" ", // 63
      u"Pocket Excel does not have support for formulas that reference external files.\" ", // 64
      u"Sarvex can't read the properties of this file.\" ", // 65
      u"The file contains a chart that is invalid.\" ", // 66
      u"When TVevInsertMode is not NoneDown or NoneRight, dest row and dest col cannot be inside the original range.\" ", // 67
      u"Cannot change part of a table.\" ", // 68
      u"Cannot change part of an Array Formula.\" ", // 69
      u"Cannot move a range outside the spreadsheet.\" ", // 70
      u"There are too many rules for a conditional format. The maximum number of rules you can have on one cell for Excel 97-2000 is 4.\" ", // 71
      u"There are too many cell formats in this file. ", // 72
      u"The first formula in the data validation has more than 255 characters: \"{0}\".", // 73
      u"The second formula in the data validation has more than 255 characters: \"{0}\".", // 74
      u"The first formula in the data validation cannot be null with the stated conditions.", // 75
      u"The second formula in the data validation cannot be null with the stated conditions.", // 76
      u"There is an invalid hyperlink in the file.", // 77
      u"The type of Hyperlink is invalid: \"{0}\".", // 78
      u"The format string is longer than 255 characters: \"{0}\".", // 79
      u"There are too many custom numeric formats in this file.", // 80
      u"In order to save as xlsx, you need to specify a stream with FileAccess equal to FileAccess.ReadWrite.", // 81
      u"The file has zero bytes.", // 82
      u"The stream you are trying to open is at the end, with no bytes left to read. Try setting Stream.Position = 0 before opening the stream.", // 83
      u"If you specify a Gradient pattern style, then you need to ensure Pattern.Gradient property is not null.", // 84
      u"This object doesn't support ranges spanning more than one sheet. Sheets {0} and {1} must be the same.", // 85
      u"The file \"{0}\" doesn't contain the part \"{1}\".", // 86
      u"The file contains invalid XML. Excel can sometimes create those files (normally when there is a button or object with a carriage return in its text), and the XmlReader in .NET 3.5 can't read them. You should be able to read this file in .NET 4.0", // 87
      u"Sheet \"{0}\" has already been processed and can't be read again.", // 88
      u"The file has an invalid name.", // 89
      u"The file has an invalid formula.", // 90
      u"The file has an invalid format.", // 91
      u"There is more than one custom property with the same id \"{0}\". Every custom property must have an unique id.", // 92
      u"The id \"{0}\" for the custom property \"{1}\" is invalid. It must be bigger than 1.", // 93
      u"The value at cell \"{0}\" must be a string. Table headers can't have formulas or numbers or be empty.", // 94
      u"Cells used for table headers must be unique ignoring the case. The cells {0} and {1} have the same value.", // 95
      u"The name \"{0}\" is not valid for a table. Make sure the name starts with a letter or underscore, contains only valid characters, and it doesn't conflict with existing names or cell references.", // 96
      u"The number of columns for table \"{0}\" is different from the number of columns in the table range.", // 97
  };
}>();

} // namespace

std::u16string XlsMessages::GetString(XlsErr code, std::initializer_list<TFormatArg> args) {
  // The arguments are viewed in place, not copied. The list's array outlives this call, so the
  // view stays valid until the text is made.
  return GetString(code, TFormatArgs(args.begin(), args.size()));
}

std::u16string XlsMessages::GetString(XlsErr code, TFormatArgs args) {
  // Codes without an enumerator, such as XlsErr{60}, are valid here, so the lookup works on the
  // number and not on the named values.
  const auto i = static_cast<int32_t>(code);
  // Both ends are checked before indexing: -1 and 98 both give the text of code 0, while 97 is the
  // last code with its own text.
  const std::u16string_view text = i >= 0 && i < XlsErrCount ? XlsErrTexts[static_cast<size_t>(i)] : XlsErrTexts[0];
  // Skipping StringFormat here matters to ThrowReadError, which passes no arguments: a text such
  // as code 5 then keeps its "{0}" literally and is not formatted against an empty list.
  if (args.empty()) return std::u16string(text);
  return StringFormat(text, args);
}

void XlsMessages::ThrowException(XlsErr code, std::initializer_list<TFormatArg> args) {
  // Forwards to the overload below while the caller's list is still alive; the text is built there
  // before anything is thrown, so the exception does not depend on the arguments afterwards.
  ThrowException(code, TFormatArgs(args.begin(), args.size()));
}

void XlsMessages::ThrowException(XlsErr code, TFormatArgs args) {
  // The code stored is the one passed in, even when it lies outside the table and the text is
  // therefore that of code 0.
  throw ESarvexXlsAdapterException(GetString(code, args), code);
}

// Takes a finished message: no lookup or formatting happens here, so a caller that builds the
// exception directly must supply the final text itself.
ESarvexXlsAdapterException::ESarvexXlsAdapterException(std::u16string message, XlsErr code)
    : ESarvexException(std::move(message)), FErrorCode(code) {}

namespace {

// "<base>. <place>: <detail>." with the base's own full stop kept.
std::u16string ReadErrorText(const std::u16string& base, const std::u16string& detail, const std::u16string& place) {
  // Place and detail are joined with a colon only when both are there; otherwise whichever is
  // present stands alone. Place "Sheet1" and detail "bad length" give "Sheet1: bad length".
  std::u16string tail = place.empty() ? detail : detail.empty() ? place : place + u": " + detail;
  // With neither place nor detail the catalogue's text is returned untouched, without an added
  // full stop.
  if (tail.empty()) return base;
  // The tail gets a full stop only if it lacks one, so a detail that is already a sentence does
  // not end in two.
  if (tail.back() != u'.') tail += u'.';
  // A base ending in a full stop needs only a blank. "Error reading record" with the tail above
  // becomes "Error reading record. Sheet1: bad length.", and "The file has an invalid name." is
  // not given a second stop.
  return base + (!base.empty() && base.back() == u'.' ? u" " : u". ") + tail;
}

} // namespace

// The base class is initialised before the members, so ReadErrorText reads the three strings while
// they are still whole; only then are they moved into the fields. The message is composed once, so
// a place learned later needs a new exception built from BaseText, Detail and Place.
EXlsReadError::EXlsReadError(XlsErr code, std::u16string baseText, std::u16string detail, std::u16string place)
    : ESarvexXlsAdapterException(ReadErrorText(baseText, detail, place), code), FBaseText(std::move(baseText)),
      FDetail(std::move(detail)), FPlace(std::move(place)) {}

void XlsMessages::ThrowReadError(XlsErr code, std::u16string detail) {
  // No place is passed, so Located() is false on the exception raised here and the message holds
  // only the catalogue's text and the detail.
  throw EXlsReadError(code, GetString(code), std::move(detail));
}

// The token is only stored for the handler; it is not worked into the message, which the caller
// has to format beforehand.
ETokenException::ETokenException(std::u16string message, XlsErr code, int32_t token)
    : ESarvexXlsAdapterException(std::move(message), code), FToken(token) {}

// Asked for on each call and not kept here, so this layer follows whatever TVevConsts reports at
// that moment.
int32_t XlsConsts::Get_MaxRowHeight() noexcept { return TVevConsts::Get_MaxRowHeight(); }

// The switch is compared with exactly 1 at each call. Code that compares several indexes against
// this limit should not assume a constant.
int32_t XlsConsts::Get_MaxXFDefs() noexcept { return TVevConsts::Get_OlderLimits() == 1 ? 4000 : 65535; }

} // namespace sarvex
