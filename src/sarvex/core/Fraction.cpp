/*
 * Keeps track of marked positions in rendered text and splits a value into the parts of a
 * fraction. The layout records move their positions as text is inserted or removed. For fractions,
 * AddToNum and AddToDen must collect the placeholder indexes first; Calc then derives its
 * denominator limit from them, and the Format methods cut the section text at the same indexes.
 */
#include "sarvex/core/Fraction.h"

#include <algorithm>
#include <cmath>

#include "sarvex/core/VevMath.h"

namespace sarvex {

// ---- layout records ----

void TAdaptativeFormats::AddSeparator(std::u16string_view section, int32_t charIndex, int32_t outputIndex) {
  if (section.empty() || charIndex < 0 || static_cast<size_t>(charIndex) >= section.size()) return;
  size_t n = 1;
  const char16_t c = section[static_cast<size_t>(charIndex)];
  // A high surrogate is only half a character, so its partner is taken along.
  if (c >= 0xD800 && c <= 0xDBFF && static_cast<size_t>(charIndex) + 1 < section.size()) n = 2;
  AddSeparator(section.substr(static_cast<size_t>(charIndex), n), outputIndex);
}

// Keeps the list ordered by Pos with one entry per position: with 2 and 5 present, 3 goes between
// them and 5 replaces the old text.
void TAdaptativeFormats::AddSeparator(std::u16string_view chars, int32_t outputIndex) {
  auto it = Separators.begin();
  for (; it != Separators.end(); ++it) {
    if (it->Pos == outputIndex) {
      it->Chars.assign(chars);
      return;
    }
    if (it->Pos > outputIndex) break;
  }
  Separators.insert(it, TCharAndPos{outputIndex, std::u16string(chars)});
}

void TAdaptativeFormats::InsertedPosition(int32_t outputIndex, int32_t count) {
  if (FillPos >= outputIndex) FillPos += count;
  for (TCharAndPos& s : Separators)
    if (s.Pos >= outputIndex) s.Pos += count;
}

void TAdaptativeFormats::RemovedPosition(int32_t outputIndex, int32_t count) {
  if (FillPos >= outputIndex && FillPos < outputIndex + count) FillPos = -1;
  else if (FillPos >= outputIndex + count) FillPos -= count;
  std::erase_if(Separators, [&](const TCharAndPos& s) { return s.Pos == outputIndex; });
  for (TCharAndPos& s : Separators)
    if (s.Pos > outputIndex) s.Pos -= count;
}

void TAdaptativeFormats::Mix(const TAdaptativeFormats& other, int32_t offset) {
  if (FillPos < 0 && other.FillPos >= 0) FillPos = other.FillPos + offset;
  // Appending keeps the order AddSeparator relies on only if the shifted positions come after
  // those already here.
  for (const TCharAndPos& s : other.Separators) Separators.push_back(TCharAndPos{s.Pos + offset, s.Chars});
}

// ---- fractions ----

void MathUtils::CalcFraction(double maxDen, double value, double& num, double& den) {
  // For 3.14159 and a limit of 9 the convergents are 3/1 and 22/7; the next denominator, 106, is
  // too large, so 22/7 stays.
  double a = value, b = 1;
  double h = 1, k = 0, h1 = 0, k1 = 1;
  // Each step at least doubles the denominator after two steps, so 200 steps pass any limit a
  // double can hold.
  for (int step = 0; step < 200; ++step) {
    const double q = std::floor(a / b);
    const double r = a - q * b;
    const double k2 = k * q + k1;
    // Negated so that a NaN, as from an infinite value, also ends the loop.
    if (!(k2 <= maxDen)) break;
    const double h2 = h * q + h1;
    h1 = h;
    k1 = k;
    h = h2;
    k = k2;
    if (r == 0 || !std::isfinite(r)) break;
    a = b;
    b = r;
  }
  if (k == 0) { // not even the first convergent fits
    h = 0;
    k = 1;
  }
  num = h;
  den = k;
}

void MathUtils::CalcFraction(bool withIntegerPart, double maxDen, double value, double& quot, double& num,
                             double& den) {
  double x = value;
  quot = 0;
  if (withIntegerPart) {
    quot = std::floor(value);
    x = value - quot;
  }
  CalcFraction(maxDen, x, num, den);
}

double TFraction::MaxDen() const {
  if (DenStart < 0 || DenEnd < DenStart) return 9;
  // Two placeholders, such as indexes 4 to 5, give 10^2 - 1 = 99.
  return std::pow(10.0, DenEnd - DenStart + 1) - 1;
}

void TFraction::AddToNum(int32_t index) {
  if (NumEnd >= 0 && NumEnd != index - 1) {
    HasQuot = true;
    NumStart = index;
  }
  if (NumStart < 0) NumStart = index;
  NumEnd = index;
}

void TFraction::AddToDen(int32_t index) {
  if (DenStart < 0) {
    DenStart = index;
    DenEnd = index;
  } else if (DenEnd == index - 1) {
    DenEnd = index;
  }
}

void TFraction::Calc(double v) {
  if (IsFixed()) {
    Den = FixedDen;
    if (HasQuot) {
      Quot = std::floor(v);
      Num = VevMath::Round((v - Quot) * Den);
      // Rounding can fill the fraction: 2.99 in eighths gives 7.92, rounded to 8, which becomes 3
      // and 0/8.
      if (Num >= Den) {
        Quot += 1;
        Num -= Den;
      }
    } else {
      Quot = 0;
      Num = VevMath::Round(v * Den);
    }
    return;
  }
  MathUtils::CalcFraction(HasQuot, MaxDen(), v, Quot, Num, Den);
}

std::u16string TFraction::Sub(int32_t from, int32_t to) const {
  const auto len = static_cast<int32_t>(Format.size());
  // Clamping turns unset or reversed bounds into an empty or shortened piece instead of an
  // exception from substr.
  from = std::clamp(from, 0, len);
  to = std::clamp(to, from, len);
  return std::u16string(Format.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
}

std::u16string TFraction::FormatQuot() const { return Sub(StartPos, NumStart); }

std::u16string TFraction::FormatNum() const { return Sub(HasQuot ? NumStart : StartPos, DivPos); }

std::u16string TFraction::FormatDen() const {
  if (DenStart < 0 || DenStart < DivPos) return {};
  // One placeholder stands in for the fixed denominator's own digits.
  if (IsFixed()) return Sub(DivPos + 1, DenStart) + u"#";
  return Sub(DivPos + 1, DenEnd + 1);
}

std::u16string TFraction::FormatLast() const {
  if (DenEnd < 0 || DenEnd >= static_cast<int32_t>(Format.size())) return {};
  return Sub(DenEnd + 1, static_cast<int32_t>(Format.size()));
}

} // namespace sarvex
