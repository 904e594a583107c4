/*
 * Raises the shared error for unsupported members, with the member's name as argument.
 */
#include "sarvex/workbook/DrawingLayer.h"

#include <string>

namespace sarvex {

void ThrowUnsupportedMember(std::u16string_view member) {
  XlsMessages::ThrowException(XlsErr{26}, {std::u16string(member)});
}

} // namespace sarvex
