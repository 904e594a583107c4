#pragma once
// Messages and exceptions of the file-format layer (XLS records, XLSX parts, Pocket Excel,
// drawings, charts, the compound file), the limits its record classes share, the copy
// generation and the field-less bases through which the core refers to that layer's objects.
// This table is independent of the core catalogue in VevMessages.h.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/StringFormat.h"

namespace sarvex {

// Message codes 0 to 97. Codes without a name here are used as XlsErr{n}; every code keeps its
// number and text.
enum class XlsErr : int32_t {
  ErrInternal = 0,
  ErrTooManyEntries = 1,
  ErrExcelInvalid = 4,
  ErrFileIsPasswordProtected = 5,
  ErrFileFormatNotSupported = 7,
  ErrBadFormula = 8,
  ErrBadName = 9,
  ErrBadToken = 10,
  ErrInvalidOleStream = 12,
  ErrEofReached = 13,
  ErrReadingRecord = 14,
  ErrInvalidString = 15,
  ErrFileIsNotSupported = 16,
  // "This file has a not implemented kind of record: {0}", naming a feature not supported yet.
  ErrNotImplementedRecord = 26,
  ErrBadChartFormula = 28,
  ErrSectionNotLoaded = 29,
  ErrBadCF = 32,
  ErrTooManyPageBreaks = 36,
  ErrSheet = 46,
  ErrInvalidPassword = 52,
  ErrPasswordTooLong = 53,
  ErrEncryptionNotSupported = 54,
  ErrInvalidFileFormat = 63,
  ErrTooManyXFs = 72,
  ErrFileIsEmpty = 82,
  ErrStreamAtEnd = 83,
  ErrMissingPart = 86,
  ErrInvalidName = 89,
  ErrInvalidFormula = 90,
  ErrInvalidFormat = 91,
};
inline constexpr int32_t XlsErrCount = 98;

class XlsMessages {
public:
  // The text of the code; with one or more arguments it is formatted by StringFormat, without
  // any it is returned as it stands, braces included. A code outside the table gives the text
  // of code 0.
  static std::u16string GetString(XlsErr code, std::initializer_list<TFormatArg> args = {});
  static std::u16string GetString(XlsErr code, TFormatArgs args);

  // Raises ESarvexXlsAdapterException with the formatted text and the code.
  [[noreturn]] static void ThrowException(XlsErr code, std::initializer_list<TFormatArg> args = {});
  [[noreturn]] static void ThrowException(XlsErr code, TFormatArgs args);
  // Raises EXlsReadError: the text of the code (without arguments) followed by what could not be
  // read; the loader adds where.
  [[noreturn]] static void ThrowReadError(XlsErr code, std::u16string detail);
};

// An error of the file-format layer: the formatted text and its code.
class ESarvexXlsAdapterException : public ESarvexException {
public:
  ESarvexXlsAdapterException(std::u16string message, XlsErr code);
  XlsErr ErrorCode() const noexcept { return FErrorCode; }

private:
  XlsErr FErrorCode;
};

// A refusal of a file that says what could not be read and, once the loader has added it, where:
// its message is the catalogue's text, then "<where>: <detail>." The code and the catalogue's
// text stay, so callers that look at either go on working.
class EXlsReadError : public ESarvexXlsAdapterException {
public:
  EXlsReadError(XlsErr code, std::u16string baseText, std::u16string detail, std::u16string place = {});
  const std::u16string& BaseText() const noexcept { return FBaseText; }
  const std::u16string& Detail() const noexcept { return FDetail; }
  const std::u16string& Place() const noexcept { return FPlace; }
  bool Located() const noexcept { return !FPlace.empty(); }

private:
  std::u16string FBaseText, FDetail, FPlace;
};

// An error about one formula token; the code that rearranges stored formulas catches it and
// raises the message of the formula's holder in its place.
class ETokenException : public ESarvexXlsAdapterException {
public:
  ETokenException(std::u16string message, XlsErr code, int32_t token);
  int32_t Token() const noexcept { return FToken; }

private:
  int32_t FToken;
};

// Limits the record classes share.
class XlsConsts {
public:
  // Largest row height a row record keeps (twentieths of a point).
  static int32_t Get_MaxRowHeight() noexcept;
  // Largest cell-format index a row record keeps: 4000 while the older-limits switch is 1,
  // 65535 for every other value.
  static int32_t Get_MaxXFDefs() noexcept;
};

// Identifies one copy operation: its number within the current level and the nesting depth.
struct TCopiedGen {
  int64_t Generation = 0;
  int32_t Level = 0;

  static TCopiedGen Create(int32_t n) noexcept { return TCopiedGen{n, 0}; }
  static void IncGeneration(TCopiedGen& value) noexcept { ++value.Generation; }
  static void Push(TCopiedGen& value) noexcept {
    ++value.Level;
    value.Generation = 0;
  }
  bool operator==(const TCopiedGen&) const = default;
};

// Bases that let the core hold objects of the file-format layer without knowing it.
class TCoreSheetInfo : public TSarvexObject {
public:
  virtual TCopiedGen CopiedGen() const = 0;
  // 0-based index of the sheet into which cells are being inserted.
  virtual int32_t GetInsSheet() const = 0;
  // 0-based index of the sheet holding the formula being processed.
  virtual int32_t GetSourceFormulaSheet() const = 0;
};

class TCorePxlSaveData : public TSarvexObject {};
class TCoreWorkbookLoader : public TSarvexObject {};
class TCoreBaseRecordLoader : public TSarvexObject {};

} // namespace sarvex
