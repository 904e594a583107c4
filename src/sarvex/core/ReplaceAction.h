#pragma once
// One planned replacement of a search-and-replace run.
#include <cstdint>
#include <functional>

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

// Sees one replacement of a search-and-replace run before it is written: the cell's row and
// column, the replacement's number (1 for the first), the new value and the cell format, both of
// which it may change. Returns true when it wrote the cell itself.
using TReplaceCallback =
    std::function<bool(int32_t row, int32_t col, int32_t count, TCellValue& value, int32_t& xf)>;

} // namespace sarvex
