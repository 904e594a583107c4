#pragma once
// Raising the file-format layer's numbered errors from the record and container code. Every
// such error goes through these two functions, so the message catalogue is used in one place.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/StringFormat.h"

namespace sarvex {

// Codes of the file-format error catalogue used by the container and record base.
namespace XlsErrCode {
inline constexpr int32_t InternalError = 0;
inline constexpr int32_t FileInvalid = 4;
inline constexpr int32_t NotXls = 7;
inline constexpr int32_t InvalidOleStream = 12;
inline constexpr int32_t EndOfStream = 13;
inline constexpr int32_t ErrorReadingRecord = 14;
inline constexpr int32_t InvalidString = 15;
inline constexpr int32_t OldVersion = 16;
inline constexpr int32_t SectionNotLoaded = 29;
inline constexpr int32_t TooManyRows = 49;
inline constexpr int32_t TooManyColumns = 50;
inline constexpr int32_t StringTooLong = 60;
inline constexpr int32_t CannotReadProperties = 65;
inline constexpr int32_t TooManyXF = 72;
} // namespace XlsErrCode

// The text of the code with the arguments put into its placeholders.
std::u16string XlsErrorText(int32_t code, std::initializer_list<TFormatArg> args = {});
// Raises the file-format layer's exception with the text and the code.
[[noreturn]] void ThrowXlsError(int32_t code, std::initializer_list<TFormatArg> args = {});

} // namespace sarvex
