/*
 * Converts lengths between units and a whole count of EMU. The unit's numeric value picks a factor
 * and the product is rounded once; pixels go through points, so 96 pixels are 72 points, or 914400
 * EMU.
 */
#include "sarvex/styles/DrawingCoordinate.h"

#include "sarvex/core/Hashing.h"
#include "sarvex/core/VevMath.h"
#include "sarvex/core/VevMessages.h"

namespace sarvex {

namespace {

// EMU per unit in the order of TDrawingUnit; a new unit needs its factor here and a wider range
// check in Create.
constexpr long double UnitFactors[] = {1.0L, 360000.0L, 36000.0L, 914400.0L, 12700.0L, 152400.0L, 152400.0L};

} // namespace

TDrawingCoordinate TDrawingCoordinate::Create(TDrawingUnit unit, double value) {
  const auto u = static_cast<int32_t>(unit);
  if (u < 0 || u > 6) TVevMessages::ThrowException(VevErr::InternalError);
  const double product = static_cast<double>(static_cast<long double>(value) * UnitFactors[u]);
  return {static_cast<int64_t>(VevMath::Round(product))};
}

TDrawingCoordinate TDrawingCoordinate::FromPixels(double value) { return FromPoints(value / (4.0 / 3.0)); }

double TDrawingCoordinate::Get_Pixels() const { return static_cast<double>(Emu) / 12700.0 * 4.0 / 3.0; }

int32_t TDrawingCoordinate::CompareTo(const TDrawingCoordinate& other) const {
  const auto a = static_cast<double>(Emu);
  const auto b = static_cast<double>(other.Emu);
  return a < b ? -1 : (a > b ? 1 : 0);
}

int32_t TDrawingCoordinate::GetHashCode() const { return HashCoder::GetHash({static_cast<int32_t>(Emu)}); }

} // namespace sarvex
