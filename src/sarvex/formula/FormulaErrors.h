#pragma once
// Codes of the message catalogue that the formula model raises.
#include "sarvex/core/VevMessages.h"

namespace sarvex::FormulaErr {

inline constexpr VevErr InternalError = VevErr::InternalError;
inline constexpr VevErr FormulaTooLong = VevErr::FormulaTooLong;                // 10
inline constexpr VevErr StringExpected = static_cast<VevErr>(11);
inline constexpr VevErr UnterminatedString = static_cast<VevErr>(12);
inline constexpr VevErr UnexpectedId = static_cast<VevErr>(13);
inline constexpr VevErr UnexpectedChar = static_cast<VevErr>(14);
inline constexpr VevErr TableDoesNotExist = static_cast<VevErr>(15);
inline constexpr VevErr MissingParen = static_cast<VevErr>(17);
inline constexpr VevErr InvalidParamCount = static_cast<VevErr>(19);
inline constexpr VevErr UnexpectedEof = static_cast<VevErr>(20);
inline constexpr VevErr FormulaStart = static_cast<VevErr>(21);
inline constexpr VevErr CannotEvaluate = static_cast<VevErr>(22);
inline constexpr VevErr FunctionNotFound = static_cast<VevErr>(24);
inline constexpr VevErr InvalidRefToOtherFile = static_cast<VevErr>(27);
inline constexpr VevErr ArrayColumns = static_cast<VevErr>(100);
inline constexpr VevErr StringConstantTooLong = static_cast<VevErr>(164);
// Nesting deeper than this is refused: each level of the recursive reader uses stack.
inline constexpr VevErr TooDeep = static_cast<VevErr>(10);

} // namespace sarvex::FormulaErr
