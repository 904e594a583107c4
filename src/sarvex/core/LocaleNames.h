#pragma once
// Culture names of Windows locale identifiers, from a fixed table (no system locale service).
#include <cstdint>
#include <string>

namespace sarvex {

// The culture name of a whole 32-bit LCID (exact match), or empty when it is not known.
std::u16string GetLocaleNameFromLCID(int32_t lcid);

} // namespace sarvex
