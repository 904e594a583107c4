#pragma once
// The base of the in-memory workbook, without behaviour of its own: what the layers below the
// model may hold a workbook as.
#include "sarvex/core/SarvexObject.h"

namespace sarvex {

class TCoreWorkbook : public TSarvexObject {};

} // namespace sarvex
