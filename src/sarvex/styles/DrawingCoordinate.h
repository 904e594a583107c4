#pragma once
// A DrawingML length in English Metric Units: 914400 per inch, 360000 per centimetre, 12700 per
// point.
#include <cstdint>

namespace sarvex {

enum class TDrawingUnit : int32_t { EMU = 0, Cm = 1, Mm = 2, Inches = 3, Points = 4, Pc = 5, Pi = 6 };

struct TDrawingCoordinate {
  int64_t Emu = 0;

  static TDrawingCoordinate Create() { return {}; }
  static TDrawingCoordinate Create(int64_t emu) { return {emu}; }
  // The value in that unit, rounded to whole EMU with halves to even. A unit outside the
  // enumeration raises the internal error.
  static TDrawingCoordinate Create(TDrawingUnit unit, double value);
  static TDrawingCoordinate FromCm(double value) { return Create(TDrawingUnit::Cm, value); }
  static TDrawingCoordinate FromMm(double value) { return Create(TDrawingUnit::Mm, value); }
  static TDrawingCoordinate FromInches(double value) { return Create(TDrawingUnit::Inches, value); }
  static TDrawingCoordinate FromPoints(double value) { return Create(TDrawingUnit::Points, value); }
  static TDrawingCoordinate FromPc(double value) { return Create(TDrawingUnit::Pc, value); }
  static TDrawingCoordinate FromPi(double value) { return Create(TDrawingUnit::Pi, value); }
  // Pixels at 96 per inch.
  static TDrawingCoordinate FromPixels(double value);
  double Get_Pixels() const;

  int32_t CompareTo(const TDrawingCoordinate& other) const;
  friend bool operator==(const TDrawingCoordinate&, const TDrawingCoordinate&) = default;
  // Hash of the low 32 bits of the count.
  int32_t GetHashCode() const;
};

} // namespace sarvex
