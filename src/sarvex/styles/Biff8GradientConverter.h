#pragma once
// Gradient data of the BIFF8 extension records (XFEXT, CF12) as a gradient value.
#include <cstdint>
#include <memory>
#include <span>

#include "sarvex/core/ExcelGradient.h"

namespace sarvex {

struct TBiff8GradientConverter {
  // The gradient whose data starts at offset: linear (type 0) or rectangular (type 1) with its
  // stops; any other type gives null. Data shorter than its stop count says raises ERangeError.
  static void FromBiff8(std::span<const uint8_t> data, int32_t offset, std::shared_ptr<IExcelGradient>& gradient);
};

} // namespace sarvex
