#pragma once
// A rectangle of four doubles: left, top, right and bottom edges.
namespace sarvex {

struct TUIRectangle {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;

  static constexpr TUIRectangle FromLTRB(double left, double top, double right, double bottom) {
    return {left, top, right, bottom};
  }
  static constexpr TUIRectangle Create(double x, double y, double width, double height) {
    return {x, y, x + width, y + height};
  }
  double Width() const { return Right - Left; }
  double Height() const { return Bottom - Top; }
  friend bool operator==(const TUIRectangle&, const TUIRectangle&) = default;
};

} // namespace sarvex
