#pragma once
// Finished ARGB colours and the colour spaces the library computes in: HSL for tints, linear
// light (scRGB) for the DrawingML transforms and CIE L*a*b* for the nearest palette entry.
#include <cstdint>

namespace sarvex {

// A finished ARGB colour, or the empty colour (all 64 bits set), which differs from every ARGB
// value including 0xFFFFFFFF.
class TUIColor {
public:
  constexpr TUIColor() = default;

  static constexpr TUIColor Create(int64_t value) { return TUIColor(static_cast<uint32_t>(value)); }
  static constexpr TUIColor FromArgb(int32_t a, int32_t r, int32_t g, int32_t b) {
    return TUIColor(((uint32_t(a) & 0xFF) << 24) | ((uint32_t(r) & 0xFF) << 16) | ((uint32_t(g) & 0xFF) << 8) |
                    (uint32_t(b) & 0xFF));
  }
  static constexpr TUIColor FromArgb(int32_t r, int32_t g, int32_t b) { return FromArgb(255, r, g, b); }
  // The colour's red, green and blue with another alpha.
  static constexpr TUIColor FromArgb(int32_t alpha, TUIColor color) {
    return FromArgb(alpha, color.R(), color.G(), color.B());
  }
  static constexpr TUIColor FromArgb(uint32_t argb) { return TUIColor(argb); }
  // A colour in the legacy integer form: 0x00BBGGRR, a system-colour number with the top byte
  // set, or 0x1FFFFFFF for no colour.
  static TUIColor FromLegacy(int32_t value);

  static constexpr TUIColor Empty() {
    TUIColor c;
    c.FValue = ~uint64_t(0);
    return c;
  }
  constexpr bool IsEmpty() const { return FValue == ~uint64_t(0); }

  constexpr uint8_t A() const { return IsEmpty() ? 0 : uint8_t(FValue >> 24); }
  constexpr uint8_t R() const { return uint8_t(FValue >> 16); }
  constexpr uint8_t G() const { return uint8_t(FValue >> 8); }
  constexpr uint8_t B() const { return uint8_t(FValue); }
  constexpr double Rd() const { return R() / 255.0; }
  constexpr double Gd() const { return G() / 255.0; }
  constexpr double Bd() const { return B() / 255.0; }
  // The 32-bit value; the empty colour gives transparent white 0x00FFFFFF.
  constexpr uint32_t ToArgb() const { return IsEmpty() ? 0x00FFFFFFu : uint32_t(FValue); }
  explicit constexpr operator int32_t() const { return static_cast<int32_t>(ToArgb()); }
  explicit constexpr operator int64_t() const { return static_cast<int32_t>(ToArgb()); }

  // Swaps bytes 0 and 2, keeps byte 1 and clears the rest.
  static constexpr int64_t BgrToRgb(int64_t value) {
    return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
  }

  friend constexpr bool operator==(TUIColor a, TUIColor b) { return a.FValue == b.FValue; }

private:
  constexpr explicit TUIColor(uint32_t argb) : FValue(argb) {}
  uint64_t FValue = 0;
};

// Every conversion of a 0..1 value to a byte: clamped, times 255, rounded half to even.
uint8_t ColorTo255(double x);

// Hue in degrees (0 <= hue < 360), saturation and lightness in 0..1, with the RGB bytes the
// colour was made from or computes to.
struct THSLColor {
  double Hue = 0;
  double Saturation = 0;
  double Lightness = 0;
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;

  THSLColor() = default;
  // From a colour's bytes; alpha is ignored.
  THSLColor(TUIColor color) { *this = Create(color); }
  static THSLColor Create(TUIColor color);
  static THSLColor Create(double hue, double saturation, double lightness);
  // The bytes, opaque.
  operator TUIColor() const { return TUIColor::FromArgb(Red, Green, Blue); }

  static double CheckBoundsHue(double h);
  static double CheckBounds01(double x);
  static double CheckBoundsTint(double x);
  static double ApplyTint(double lightness, double tint);
  static double GetTint(double originalLightness, double targetLightness);
  // Distance of two colours in the hue/saturation plane, lightness left out.
  static double DistanceSquared(double hue1, double saturation1, double hue2, double saturation2);

  int32_t CompareTo(const THSLColor& other) const;
  int32_t GetHashCode() const;
  friend bool operator==(const THSLColor& a, const THSLColor& b) { return a.CompareTo(b) == 0; }
};

// Linear-light components, nominally 0..1; clamped only when turned back into bytes.
struct TScRGBColor {
  double R = 0;
  double G = 0;
  double B = 0;

  TScRGBColor() = default;
  TScRGBColor(TUIColor color) { *this = Create(color); }
  static TScRGBColor Create(TUIColor color);
  static TScRGBColor Create(double r, double g, double b);
  uint8_t Get_R() const { return To255(SRGBtoRGB(R)); }
  uint8_t Get_G() const { return To255(SRGBtoRGB(G)); }
  uint8_t Get_B() const { return To255(SRGBtoRGB(B)); }
  operator TUIColor() const { return TUIColor::FromArgb(Get_R(), Get_G(), Get_B()); }

  // sRGB-encoded value to linear light.
  static double RGBtoSRGB(double x);
  // Linear light to an sRGB-encoded value.
  static double SRGBtoRGB(double x);
  static uint8_t To255(double x) { return ColorTo255(x); }

  int32_t CompareTo(const TScRGBColor& other) const;
  int32_t GetHashCode() const;
  friend bool operator==(const TScRGBColor& a, const TScRGBColor& b) { return a.CompareTo(b) == 0; }
};

// CIE L*a*b* of a colour's bytes (alpha ignored).
struct TLabColor {
  double L = 0;
  double A = 0;
  double B = 0;
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;

  TLabColor() = default;
  TLabColor(TUIColor color) { *this = Create(color); }
  static TLabColor Create(TUIColor color);
  // Squared distance in which a change of sign of a* (or b*), or a zero on either side,
  // weighs 100000 times: such colours count as far apart even when they look alike.
  double DistanceSquared(const TLabColor& other) const;
};

} // namespace sarvex
