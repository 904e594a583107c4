#pragma once
// Base of the argument objects that the library's events hand to their handlers.
#include "sarvex/core/SarvexObject.h"

namespace sarvex {

class EventArgs : public TSarvexObject {};

} // namespace sarvex
