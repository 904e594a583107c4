#pragma once
// One planned replacement of a search-and-replace run.
#include <cstdint>

#include "sarvex/core/CellValue.h"
#include "sarvex/core/SarvexObject.h"

namespace sarvex {

class TReplaceAction : public TSarvexObject {
public:
  // The fourth number is stored before the third.
  TReplaceAction(int32_t first, int32_t second, int32_t third, int32_t fourth, TCellValue value)
      : First(first), Second(second), Third(fourth), Fourth(third), Value(std::move(value)) {}

  int32_t First;
  int32_t Second;
  int32_t Third;
  int32_t Fourth;
  TCellValue Value;
  bool Done = false;
};

} // namespace sarvex
