/*
 * Raises the library's not-implemented error, naming formula calculation as the feature.
 */
#include "sarvex/formula/CalcState.h"

#include "sarvex/core/XlsMessages.h"

namespace sarvex {

void RaiseCalculationNotSupported() {
  XlsMessages::ThrowException(XlsErr::ErrNotImplementedRecord, {u"formula calculation"});
}

} // namespace sarvex
