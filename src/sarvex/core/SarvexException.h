#pragma once
// The exception classes of the spreadsheet library. Messages are kept as UTF-16 text;
// what() gives the same text in UTF-8.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace sarvex {

// Error codes of the message catalogue (VevMessages.h lists their texts).
enum class VevErr : int32_t;

// Base of the library's own exceptions.
class ESarvexException : public std::runtime_error {
public:
  explicit ESarvexException(std::u16string message);
  const std::u16string& Message() const noexcept { return FMessage; }

private:
  std::u16string FMessage;
};

// An error of the message catalogue: the formatted text and the code it came from
// (code 0 when created from a message alone).
class ESarvexCoreException : public ESarvexException {
public:
  explicit ESarvexCoreException(std::u16string message);
  ESarvexCoreException(std::u16string message, VevErr code);
  VevErr Code() const noexcept { return FCode; }

private:
  VevErr FCode;
};

// Errors of the runtime layer below the catalogue: conversions of text to numbers, values out
// of range, bad indexes into the library's collections and short stream reads or writes. Each
// keeps the standard class a caller would expect (std::invalid_argument for a conversion, and
// so on) so that generic handlers still catch them.
template <class TStdBase>
class TRuntimeError : public TStdBase {
public:
  explicit TRuntimeError(std::u16string message);
  const std::u16string& Message() const noexcept { return FMessage; }

private:
  std::u16string FMessage;
};

// Text that cannot be read as a number or date.
class EConvertError : public TRuntimeError<std::invalid_argument> {
  using TRuntimeError::TRuntimeError;
};
// A numeric result or argument outside the range the operation allows.
class ERangeError : public TRuntimeError<std::out_of_range> {
  using TRuntimeError::TRuntimeError;
};
// A bad index or argument given to a collection ("Index out of bounds").
class EArgumentOutOfRangeException : public TRuntimeError<std::out_of_range> {
  using TRuntimeError::TRuntimeError;
};
// Arithmetic on counts or sizes that would leave the integer range.
class EIntOverflow : public TRuntimeError<std::overflow_error> {
  using TRuntimeError::TRuntimeError;
};
// A stream that ended or refused bytes before the count asked for.
class EReadError : public TRuntimeError<std::runtime_error> {
  using TRuntimeError::TRuntimeError;
};
class EWriteError : public TRuntimeError<std::runtime_error> {
  using TRuntimeError::TRuntimeError;
};

extern template class TRuntimeError<std::invalid_argument>;
extern template class TRuntimeError<std::out_of_range>;
extern template class TRuntimeError<std::runtime_error>;
extern template class TRuntimeError<std::overflow_error>;

} // namespace sarvex
