#include "sarvex/drawing/Drawing.h"

#include "sarvex/core/XlsMessages.h"

namespace sarvex {

const TEscherOPTRecord* TDrawing::GetOPT(int32_t index) const {
  if (index < 0 || index >= Get_ObjectCount()) XlsMessages::ThrowException(XlsErr::ErrInternal);
  return FObjects[static_cast<size_t>(index)].get();
}

} // namespace sarvex
