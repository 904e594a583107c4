/*
 * Converts colours between packed ARGB, hue/saturation/lightness, linear-light components and
 * L*a*b*, and measures how far apart two colours are. Conversions start from a colour's bytes
 * scaled to 0..1; the way back rounds through ColorTo255. The L*a*b* path first decodes the bytes
 * with TScRGBColor::RGBtoSRGB, and the clamps of THSLColor serve the linear-light code too.
 * Nothing here keeps state between calls.
 */
#include "sarvex/core/UIColor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "sarvex/core/Hashing.h"
#include "sarvex/core/VevMath.h"

namespace sarvex {

namespace {

// The classic system-colour numbers of the operating system with their fixed values.
constexpr std::array<uint32_t, 31> SystemColors = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000, 0xB4B4B4,
    0xF4F7FC, 0xABABAB, 0x3399FF, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x434E54, 0xFFFFFF, 0x696969,
    0xE3E3E3, 0x000000, 0xFFFFE1, 0xFFFFFF, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};

double CalcComponent(double t, double p, double q) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6.0) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3.0) return p + (q - p) * 6 * (2.0 / 3.0 - t);
  return p;
}

// The straight line replaces the cube root near zero and meets it at the cutoff, both giving about
// 0.2069. At t = 0 it gives 16/116, which makes L exactly cancel to about 0 for black.
double FLab(double t) { return t > 0.008856 ? std::pow(t, 1.0 / 3.0) : 7.787 * t + 16.0 / 116.0; }

} // namespace

uint8_t ColorTo255(double x) {
  if (!(x > 0)) return 0; // NaN counts as 0
  if (x > 1) x = 1;
  return static_cast<uint8_t>(VevMath::Round(x * 255));
}

TUIColor TUIColor::FromLegacy(int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  // Must come first: this value also has a non-zero top byte and would otherwise end as white.
  if (v == 0x1FFFFFFFu) return Empty();
  if ((v >> 24) != 0) {
    // The unsigned sum wraps, so 0xFF00000D becomes 13 and gives 0x3399FF. Other top bytes leave a
    // number above 30 and yield white. The table is in RGB order, unlike the plain form below.
    const uint32_t i = v + 0x01000000u;
    return FromArgb(0xFF000000u | (i <= 30 ? SystemColors[i] : 0xFFFFFFu));
  }
  return FromArgb(int32_t(v & 0xFF), int32_t((v >> 8) & 0xFF), int32_t((v >> 16) & 0xFF));
}

// ---- THSLColor ----

THSLColor THSLColor::Create(TUIColor color) {
  THSLColor c;
  c.Red = color.R();
  c.Green = color.G();
  c.Blue = color.B();
  const double r = c.Red / 255.0, g = c.Green / 255.0, b = c.Blue / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const double delta = mx - mn;
  c.Lightness = (mx + mn) / 2;
  // Greys stop here with hue and saturation 0, which keeps delta out of the divisions below.
  if (!(delta > 1e-323)) return c;
  c.Saturation = c.Lightness < 0.5 ? delta / (mx + mn) : delta / (2 - mx - mn);
  // Exact equality is sound, as mx is a copy of one of the three. Adding 360 keeps the hue from
  // going negative: magenta (1, 0, 1) gives -60 + 360 = 300.
  if (r == mx)
    c.Hue = std::fmod((g - b) * 60 / delta + 360, 360.0);
  else if (g == mx)
    c.Hue = (b - r) * 60 / delta + 120;
  else
    c.Hue = (r - g) * 60 / delta + 240;
  return c;
}

THSLColor THSLColor::Create(double hue, double saturation, double lightness) {
  THSLColor c;
  c.Hue = CheckBoundsHue(hue);
  c.Saturation = CheckBounds01(saturation);
  c.Lightness = CheckBounds01(lightness);
  const double l = c.Lightness, s = c.Saturation;
  // Hue 120, saturation 1, lightness 0.5 give q = 1 and p = 0, so green becomes 255 and the others
  // 0.
  const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const double p = 2 * l - q;
  const double h = c.Hue / 360;
  c.Red = ColorTo255(CalcComponent(h + 1.0 / 3.0, p, q));
  c.Green = ColorTo255(CalcComponent(h, p, q));
  c.Blue = ColorTo255(CalcComponent(h - 1.0 / 3.0, p, q));
  return c;
}

double THSLColor::CheckBoundsHue(double h) {
  // Adding 360 until the hue is positive, done in one step so that a huge negative hue read
  // from a file cannot keep the loop running.
  if (h < 0) {
    h = std::fmod(h, 360.0);
    if (h < 0) h += 360;
  }
  // Drops whole turns: 750 becomes 30. It also turns a 360 rounded up from a tiny negative hue
  // into 0.
  const double turns = h / 360;
  return (turns - std::trunc(turns)) * 360;
}

double THSLColor::CheckBounds01(double x) { return x < 0 ? 0 : x > 1 ? 1 : x; }
double THSLColor::CheckBoundsTint(double x) { return x < -1 ? -1 : x > 1 ? 1 : x; }

// A negative tint scales towards black, a positive one moves towards white: 0.4 becomes 0.2 at
// -0.5 and 0.7 at 0.5.
double THSLColor::ApplyTint(double lightness, double tint) {
  lightness = CheckBounds01(lightness);
  tint = CheckBoundsTint(tint);
  return tint < 0 ? lightness * (1 + tint) : lightness + (1 - lightness) * tint;
}

// Inverse of ApplyTint: 0.4 to 0.7 gives 0.3 / 0.6 = 0.5.
double THSLColor::GetTint(double originalLightness, double targetLightness) {
  const double l0 = CheckBounds01(originalLightness), l1 = CheckBounds01(targetLightness);
  if (l1 == l0) return 0;
  if (l1 > l0) return 1 - l0 == 0 ? 0 : (l1 - l0) / (1 - l0);
  return l0 == 0 ? 0 : l1 / l0 - 1;
}

double THSLColor::DistanceSquared(double hue1, double saturation1, double hue2, double saturation2) {
  const double d = std::fabs(hue1 - hue2) * std::numbers::pi / 180;
  // Saturation becomes a radius; the fifth root spreads out weak colours, 0.03125 becoming 0.5.
  // The first colour sets the axis, so swapping the two colours can change the result.
  const double r1 = std::pow(saturation1, 0.2), r2 = std::pow(saturation2, 0.2);
  const double x = r2 * std::sin(d), y = r1 - r2 * std::cos(d);
  return 100 * x * x + 32 * y * y;
}

namespace {
// Exact comparison, so that equal values also hash alike.
int32_t CompareExact(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }
} // namespace

// The RGB bytes take no part, so colours with equal bytes can still differ. GetHashCode must use
// the same three fields.
int32_t THSLColor::CompareTo(const THSLColor& other) const {
  if (int32_t r = CompareExact(Hue, other.Hue)) return r;
  if (int32_t r = CompareExact(Saturation, other.Saturation)) return r;
  return CompareExact(Lightness, other.Lightness);
}

int32_t THSLColor::GetHashCode() const { return HashCoder::GetHashObj({Hue, Saturation, Lightness}); }

// ---- TScRGBColor ----

TScRGBColor TScRGBColor::Create(TUIColor color) {
  return Create(RGBtoSRGB(color.Rd()), RGBtoSRGB(color.Gd()), RGBtoSRGB(color.Bd()));
}

TScRGBColor TScRGBColor::Create(double r, double g, double b) {
  TScRGBColor c;
  c.R = r;
  c.G = g;
  c.B = b;
  return c;
}

double TScRGBColor::RGBtoSRGB(double x) {
  // Clamping comes before the power, so a component outside 0..1 is cut here, not in Create.
  x = THSLColor::CheckBounds01(x);
  return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

double TScRGBColor::SRGBtoRGB(double x) {
  x = THSLColor::CheckBounds01(x);
  return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
}

int32_t TScRGBColor::CompareTo(const TScRGBColor& other) const {
  if (int32_t r = CompareExact(R, other.R)) return r;
  if (int32_t r = CompareExact(G, other.G)) return r;
  return CompareExact(B, other.B);
}

int32_t TScRGBColor::GetHashCode() const { return HashCoder::GetHashObj({R, G, B}); }

// ---- TLabColor ----

TLabColor TLabColor::Create(TUIColor color) {
  TLabColor c;
  c.Red = color.R();
  c.Green = color.G();
  c.Blue = color.B();
  const double r = TScRGBColor::RGBtoSRGB(c.Red / 255.0);
  const double g = TScRGBColor::RGBtoSRGB(c.Green / 255.0);
  const double b = TScRGBColor::RGBtoSRGB(c.Blue / 255.0);
  const double x = 0.412453 * r + 0.357580 * g + 0.180423 * b;
  const double y = 0.212671 * r + 0.715160 * g + 0.072169 * b;
  const double z = 0.019334 * r + 0.119193 * g + 0.950227 * b;
  // Dividing by the white point brings white close to 1 on each axis, so its L is about 100 and
  // its A and B are near 0.
  const double fx = FLab(x / 0.9505), fy = FLab(y / 1.0), fz = FLab(z / 1.089);
  c.L = 116 * fy - 16;
  c.A = 500 * (fx - fy);
  c.B = 200 * (fy - fz);
  return c;
}

double TLabColor::DistanceSquared(const TLabColor& other) const {
  // A of 1 against 3 adds 4, but 1 against -1 adds 400000. Black has A and B of 0, so it always
  // gets the heavy weights.
  const double wa = A * other.A <= 0 ? 100000 : 1;
  const double wb = B * other.B <= 0 ? 100000 : 1;
  const double dl = L - other.L, da = A - other.A, db = B - other.B;
  return dl * dl + wa * da * da + wb * db * db;
}

} // namespace sarvex
