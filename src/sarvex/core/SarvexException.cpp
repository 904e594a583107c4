/*
 * Gives each exception its message twice, as UTF-8 for the standard base's what() and as UTF-16
 * for Message().
 */
#include "sarvex/core/SarvexException.h"

#include "runtime/Unicode.h"

namespace sarvex {

using morvaine::runtime::Utf16ToUtf8;

// The base is initialised before FMessage, so the text is converted before it is moved from.
ESarvexException::ESarvexException(std::u16string message)
    : std::runtime_error(Utf16ToUtf8(message)), FMessage(std::move(message)) {}

ESarvexCoreException::ESarvexCoreException(std::u16string message)
    : ESarvexCoreException(std::move(message), VevErr{0}) {}

ESarvexCoreException::ESarvexCoreException(std::u16string message, VevErr code)
    : ESarvexException(std::move(message)), FCode(code) {}

template <class TStdBase>
TRuntimeError<TStdBase>::TRuntimeError(std::u16string message)
    : TStdBase(Utf16ToUtf8(message)), FMessage(std::move(message)) {}

// The header declares these instantiations extern; a new base needs its line here too.
template class TRuntimeError<std::invalid_argument>;
template class TRuntimeError<std::out_of_range>;
template class TRuntimeError<std::runtime_error>;
template class TRuntimeError<std::overflow_error>;

} // namespace sarvex
