#pragma once
// A size of two doubles; the empty size is all zeros.
namespace sarvex {

struct TUISize {
  double Width = 0;
  double Height = 0;

  static constexpr TUISize Create(double width, double height) { return {width, height}; }
  constexpr bool IsEmpty() const { return Width == 0 && Height == 0; }
  friend bool operator==(const TUISize&, const TUISize&) = default;
};

} // namespace sarvex
