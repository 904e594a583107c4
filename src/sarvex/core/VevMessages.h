#pragma once
// The library's message catalogue and the texts of the formula language: error codes with their
// messages, the conditional-format validation results, the formula error literals and tokens.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/StringFormat.h"

namespace sarvex {

// Message codes 0 to 201. Codes without a name here are used as VevErr{n}; every code keeps its
// number and text.
enum class VevErr : int32_t {
  InternalError = 0,
  InvalidCellValue = 1,
  NoOpenFile = 2,
  InvalidRow = 3,
  InvalidColumn = 4,
  ParameterNotInRange = 5,
  ParameterListEmpty = 6,
  ParameterInvalid = 7,
  SheetDoesNotExist = 9,
  FormulaTooLong = 10,
  EndOfStreamReached = 99,
  InvalidErrorCode = 103,
  WorkspaceDuplicateFile = 144,
  NameEmpty = 153,
  NameTooLong = 154,
  ColorPropertyOfOtherKind = 161,
  ColorValueNotInRange = 162,
  ColorNotEnumMember = 163,
  ThemedColorInTheme = 166,
  ParameterNull = 167,
  ParameterNullOrEmpty = 168,
  InvalidXlsxFile = 179,
  InvalidContentType = 180,
  InvalidZipFile = 181,
  CompressionNotSupported = 182,
  ReadPastEndOfStream = 183,
  InvalidZipLocalHeader = 184,
  ZipFileNameTooLong = 185,
  InvalidIndex = 186,
  IncompatibleTypes = 190,
  ConditionalFormatNull = 193,
  TableStyleNameEmpty = 198,
  TableStyleDoesNotExist = 199,
  TableStyleAlreadyExists = 200,
  StrictXlsxWithMacros = 201,
};
inline constexpr int32_t VevErrCount = 202;

// Words used in generated text.
enum class VevMessage : int32_t { Custom = 0, Series = 1, AM = 2, PM = 3 };

// Results of conditional-format validation.
enum class CondFmtError : int32_t {
  NoError = 0,
  NoRanges = 1,
  NoRules = 2,
  TopTooSmall = 3,
  BottomTooBig = 4,
  TopAfterBottom = 5,
  LeftTooSmall = 6,
  RightTooBig = 7,
  LeftAfterRight = 8,
  BadPriority = 9,
  IconSetValueCount = 10,
  IconSetNone = 11,
  ColorScaleTooFewValues = 12,
  ColorScaleColorCount = 13,
};

class TVevMessages {
public:
  // The text of the code; with one or more arguments it is formatted by StringFormat, without
  // any it is returned as it stands, braces included. A code outside the catalogue gives the
  // text of code 0.
  static std::u16string GetString(VevErr code, std::initializer_list<TFormatArg> args = {});
  static std::u16string GetString(VevErr code, TFormatArgs args);
  static std::u16string_view GetString(VevMessage value);
  static std::u16string_view GetString(CondFmtError value);

  // Raises ESarvexCoreException with the formatted text and the code.
  [[noreturn]] static void ThrowException(VevErr code, std::initializer_list<TFormatArg> args = {});
  [[noreturn]] static void ThrowException(VevErr code, TFormatArgs args);
  // Raises ESarvexException with the text of the validation result.
  [[noreturn]] static void ThrowException(CondFmtError value);
};

// Formula error values, stored as one byte with the codes of the spreadsheet file formats.
enum class TVevFormulaErrorValue : uint8_t {
  ErrNull = 0,
  ErrDiv0 = 7,
  ErrValue = 15,
  ErrRef = 23,
  ErrName = 29,
  ErrNum = 36,
  ErrNA = 42,
  ErrGettingData = 43,
};

// True exactly for the eight error values.
bool TVevFormulaErrorValueRTTI(uint8_t value);
// The literal of an error value ("#DIV/0!"); empty for any other value.
std::u16string_view TVevFormulaErrorValueMap(uint8_t value);
// An error byte read from a file: a value that is no error value becomes #N/A.
TVevFormulaErrorValue TVevFormulaErrorValueFromByte(uint8_t value);

// The 39 tokens of the formula language, 0 to 38, by their text.
enum class TFormulaToken : uint8_t {
  ErrorStart = 0,      // #
  True = 1,            // TRUE
  False = 2,           // FALSE
  FormulaStart = 3,    // =
  DecimalPoint = 4,    // .
  Comma5 = 5,          // ,
  Comma6 = 6,          // ,
  Comma7 = 7,          // ,
  Space = 8,           // one space
  OpenArray = 9,       // {
  CloseArray = 10,     // }
  OpenParen = 11,      // (
  CloseParen = 12,     // )
  Semicolon = 13,      // ;
  Comma14 = 14,        // ,
  Absolute = 15,       // $
  RangeSep = 16,       // :
  SheetQuote = 17,     // '
  SheetSep = 18,       // !
  OpenBracket = 19,    // [
  CloseBracket = 20,   // ]
  Table = 21,          // TABLE
  Plus = 22,           // +
  Minus = 23,          // -
  Mul = 24,            // *
  Div = 25,            // /
  Power = 26,          // ^
  Percent = 27,        // %
  Concat = 28,         // &
  LessThan = 29,       // <
  LessOrEqual = 30,    // <=
  Equal = 31,          // =
  GreaterOrEqual = 32, // >=
  GreaterThan = 33,    // >
  NotEqual = 34,       // <>
  R1C1Row = 35,        // R
  R1C1Col = 36,        // C
  R1C1Open = 37,       // [
  R1C1Close = 38,      // ]
};
inline constexpr int32_t FormulaTokenCount = 39;

class TFormulaMessages {
public:
  static std::u16string_view TokenString(TFormulaToken token);
  static char16_t TokenChar(TFormulaToken token);
  // The error literal of an error value 0 to 43; empty at the other indexes.
  static std::u16string_view ErrString(int32_t errorValue);
  static std::u16string_view ErrString(TVevFormulaErrorValue errorValue) {
    return ErrString(static_cast<int32_t>(errorValue));
  }
  // The error value whose literal equals the text exactly. No match: with raiseIfInvalid the
  // core exception of code 103, otherwise #N/A.
  static TVevFormulaErrorValue StringToErrCode(std::u16string_view text, bool raiseIfInvalid);
  // Number text of the formula language (invariant settings).
  static std::u16string FloatToString(double number);
  static double StringToFloat(std::u16string_view text);
};

} // namespace sarvex
