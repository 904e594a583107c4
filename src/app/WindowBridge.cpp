/*
 * Defines free date-format helpers with constant or pass-through results, and setters that store
 * nothing.
 */
#include "app/WindowBridge.h"

namespace morvaine {

std::u16string GetDateFormatByIndex(int) { return u"m/d/y"; }
std::u16string NormalizeDateFormat(const std::u16string& text) { return text; }
void SetPreferredDateFormat(const std::u16string&) {}
void SetCurrentYear(int) {}

} // namespace morvaine
