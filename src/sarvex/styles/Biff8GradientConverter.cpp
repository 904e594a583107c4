/*
 * Decodes a gradient from raw little-endian bytes, checking bounds before reading so that
 * truncated data raises ERangeError. The type word decides which fields are read, then the stops
 * that follow the 48-byte header are decoded in order. The caller's pointer is cleared first and
 * set last, so after a failure or an unknown type it is null, never a partly filled gradient.
 */
#include "sarvex/styles/Biff8GradientConverter.h"

#include <cstring>
#include <vector>

#include "sarvex/core/SarvexException.h"

namespace sarvex {

namespace {
constexpr int32_t StopsOffset = 48;
constexpr int32_t StopSize = 22;

// Positions are widened to 64 bits before they get here, so adding a count to an offset cannot
// wrap ahead of the comparison.
void Need(std::span<const uint8_t> data, int64_t pos, int64_t count) {
  if (pos < 0 || count < 0 || pos + count > static_cast<int64_t>(data.size())) throw ERangeError(u"Range check error");
}

uint16_t Word(std::span<const uint8_t> data, int64_t pos) {
  Need(data, pos, 2);
  return static_cast<uint16_t>(data[pos] | (data[pos + 1] << 8));
}

double Real(std::span<const uint8_t> data, int64_t pos) {
  Need(data, pos, 8);
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | data[pos + i];
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
} // namespace

void TBiff8GradientConverter::FromBiff8(std::span<const uint8_t> data, int32_t offset,
                                        std::shared_ptr<IExcelGradient>& gradient) {
  gradient.reset();
  const int64_t base = offset;
  const uint16_t type = Word(data, base);
  std::shared_ptr<IExcelGradient> result;
  if (type == 0) {
    auto linear = std::make_shared<TExcelLinearGradient>();
    linear->RotationAngle = Real(data, base + 4);
    result = linear;
  } else if (type == 1) {
    auto rectangular = std::make_shared<TExcelRectangularGradient>();
    rectangular->Set_Left(Real(data, base + 12));
    rectangular->Set_Right(Real(data, base + 20));
    rectangular->Set_Top(Real(data, base + 28));
    rectangular->Set_Bottom(Real(data, base + 36));
    result = rectangular;
  } else {
    return;
  }
  // Three stops, for example, need 48 + 3 * 22 = 114 bytes from base.
  const int32_t count = Word(data, base + 44);
  // The stops must be there before anything is allocated for them.
  Need(data, base + StopsOffset, static_cast<int64_t>(count) * StopSize);
  auto stops = std::make_shared<std::vector<TGradientStop>>();
  stops->reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    // Stop i takes 22 bytes from s: its position is the double in bytes 6 to 13, and the colour is
    // decoded from the fields at 0, 2 and 14 around it.
    const auto s = static_cast<int32_t>(base + StopsOffset + static_cast<int64_t>(i) * StopSize);
    const TExcelColor color = TExcelColor::FromBiff8(data, s, s + 14, -1, false, s + 2, s + 2);
    stops->push_back(TGradientStop::Create(color, Real(data, s + 6)));
  }
  result->Set_Stops(std::move(stops));
  gradient = std::move(result);
}

} // namespace sarvex
