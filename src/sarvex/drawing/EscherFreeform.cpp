/*
 * Turns a shape's paths into byte arrays of vertices and segment words, with the rectangle they
 * are measured in. TFreeformBuilder takes the actions of each path in order, evaluates their
 * guides on the shape's size and collects points as fractions of the path's extent.
 * MakeEscherFreeform then picks the rectangle, multiplies the fractions by it and serialises them;
 * this waits until the last path, since only then is it known whether they share an extent. Points
 * and segment words must be added in the same order, because the words decide how many points each
 * segment consumes.
 */
#include "sarvex/drawing/EscherFreeform.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace sarvex {

namespace {

// Segment-info words: the kind in the top three bits, the count of segments below.
constexpr uint16_t SegLineTo = 0x0000;
constexpr uint16_t SegCurveTo = 0x2000;
constexpr uint16_t SegMoveTo = 0x4000;
constexpr uint16_t SegClose = 0x6001;
constexpr uint16_t SegEnd = 0x8000;
// Escapes: a path drawn without fill, or without outline.
constexpr uint16_t SegNoFill = 0xAA00;
constexpr uint16_t SegNoLine = 0xAB00;
constexpr uint16_t MaxRun = 0x1FFF;
constexpr size_t MaxItems = 0xFFFF;

struct TPoint {
  double X = 0, Y = 0;
};

class TFreeformBuilder {
public:
  TFreeformBuilder(double width, double height) : FEval(TDrawingRelativeRect::Create(0, 0, width, height)) {}

  void AddPath(const TShapePath& path) {
    // Coordinates relative to the path's extent, or to the shape's without one.
    const TDrawingRelativeRect& r = FEval.Rect();
    // Dividing by the scale gives fractions: x = 50 in a path 200 wide becomes 0.25, later 50
    // again in a rectangle 200 wide, or 5400 in one of 21600. The final 1 avoids a division by
    // zero.
    FScaleX = path.Width != 0 ? path.Width : (r.Get_Width() > 0 ? r.Get_Width() : 1);
    FScaleY = path.Height != 0 ? path.Height : (r.Get_Height() > 0 ? r.Get_Height() : 1);
    if (path.Fill == TPathFillMode::None) FSegments.push_back(SegNoFill);
    if (!path.Stroke) FSegments.push_back(SegNoLine);
    for (const auto& action : path.Actions) AddAction(*action);
    FSegments.push_back(SegEnd);
  }

  std::vector<TPoint> Points;
  std::vector<uint16_t> Segments() const { return FSegments; }

private:
  double Value(const IShapeGuidePtr& guide) { return guide ? guide->Value(0, FEval) : 0; }
  TPoint Raw(const TShapePoint& pt) { return {Value(pt.X), Value(pt.Y)}; }

  // FCurrent keeps the unscaled point, because arcs and quadratic curves continue from it in path
  // units.
  void Emit(TPoint raw) {
    Points.push_back({raw.X / FScaleX, raw.Y / FScaleY});
    FCurrent = raw;
  }
  // Neighbouring segments of one kind share a word: three lines give 0x0003. A full run starts a
  // new word, so the count cannot spill into the kind bits. Moves are not merged and carry no
  // count.
  void Segment(uint16_t kind) {
    if (!FSegments.empty() && (FSegments.back() & 0xE000) == kind && kind != SegMoveTo &&
        (FSegments.back() & MaxRun) < MaxRun) {
      ++FSegments.back();
      return;
    }
    FSegments.push_back(static_cast<uint16_t>(kind | (kind == SegMoveTo ? 0 : 1)));
  }
  // A curve takes three points but raises the segment count by one.
  void Curve(TPoint c1, TPoint c2, TPoint end) {
    Emit(c1);
    Emit(c2);
    Emit(end);
    Segment(SegCurveTo);
  }

  void AddAction(const TShapeAction& action) {
    switch (action.Kind) {
    case TShapeActionKind::Close:
      FSegments.push_back(SegClose);
      // Closing adds no point, yet a following arc or quadratic curve must begin at the subpath's
      // start.
      FCurrent = FStart;
      return;
    case TShapeActionKind::MoveTo:
      Emit(Raw(static_cast<const TShapeActionPointTo&>(action).Pt));
      FStart = FCurrent;
      Segment(SegMoveTo);
      return;
    case TShapeActionKind::LineTo:
      Emit(Raw(static_cast<const TShapeActionPointTo&>(action).Pt));
      Segment(SegLineTo);
      return;
    case TShapeActionKind::CubicBezierTo:
    case TShapeActionKind::QuadBezierTo: {
      const auto& pts = static_cast<const TShapeActionBezierTo&>(action).Pts;
      const bool cubic = action.Kind == TShapeActionKind::CubicBezierTo;
      if (pts.size() == (cubic ? 3u : 2u)) {
        if (cubic) {
          Curve(Raw(pts[0]), Raw(pts[1]), Raw(pts[2]));
        } else {
          // The cubic curve that draws the same quadratic one.
          const TPoint p0 = FCurrent, q = Raw(pts[0]), end = Raw(pts[1]);
          // Each control point lies two thirds of the way from an end to q: from (0,0) over (3,3)
          // to (6,0) they are (2,2) and (4,2).
          Curve({p0.X + 2.0 / 3 * (q.X - p0.X), p0.Y + 2.0 / 3 * (q.Y - p0.Y)},
                {end.X + 2.0 / 3 * (q.X - end.X), end.Y + 2.0 / 3 * (q.Y - end.Y)}, end);
        }
        return;
      }
      // A curve with the wrong number of points runs straight through them.
      for (const TShapePoint& pt : pts) {
        Emit(Raw(pt));
        Segment(SegLineTo);
      }
      return;
    }
    case TShapeActionKind::ArcTo: AddArc(static_cast<const TShapeActionArcTo&>(action)); return;
    }
  }

  // An arc of the ellipse through the current point, in curves of at most a quarter turn. The
  // angles are those seen on the ellipse; the curves need the ellipse's own parameter.
  void AddArc(const TShapeActionArcTo& arc) {
    const double wR = Value(arc.WR), hR = Value(arc.HR);
    const double st = Value(arc.StAng), sw = Value(arc.SwAng);
    // Converts a seen angle to the ellipse's parameter. With wR = 2 and hR = 1, 45 degrees becomes
    // about 63.4, where x and y are both about 0.894.
    const auto param = [&](double angle) {
      const double a = TShapeFormula::AngleRad(angle);
      return std::atan2(wR * std::sin(a), hR * std::cos(a));
    };
    const double t1 = param(st);
    double dt = param(st + sw) - t1;
    constexpr double Turn = 2 * std::numbers::pi;
    // atan2 stays within half a turn of zero, so the difference can have the wrong sign. On a
    // circle from 170 to 190 degrees it is -170 - 170 = -340, corrected to 20.
    if (sw > 0 && dt < 0) dt += Turn;
    if (sw < 0 && dt > 0) dt -= Turn;
    // Whole turns are lost in the difference and put back here: 27000000, or 450 degrees, from 0
    // gives 90 plus 360, hence five curves.
    const double turns = std::floor(std::abs(sw) / 21600000.0);
    dt += (sw < 0 ? -Turn : Turn) * turns;
    if (sw == 0 || !std::isfinite(dt)) return;
    // The small allowance keeps rounding from splitting a quarter turn in two.
    const double pieces = std::ceil(std::abs(dt) / (std::numbers::pi / 2) - 1e-9);
    // More curves than the arrays hold: the caller refuses the geometry by its point count.
    if (pieces > static_cast<double>(MaxItems)) {
      Points.resize(MaxItems + 1);
      return;
    }
    const int32_t n = std::max(1, static_cast<int32_t>(pieces));
    // The centre is worked out backwards from the current point, which lies at parameter t1.
    // Below, k is the handle length relative to the radii, about 0.5523 for a quarter turn; it
    // takes the sign of step, so backward arcs need no separate case.
    const double cx = FCurrent.X - wR * std::cos(t1), cy = FCurrent.Y - hR * std::sin(t1);
    const double step = dt / n, k = 4.0 / 3 * std::tan(step / 4);
    for (int32_t i = 0; i < n; ++i) {
      const double a = t1 + step * i, b = a + step;
      Curve({cx + wR * (std::cos(a) - k * std::sin(a)), cy + hR * (std::sin(a) + k * std::cos(a))},
            {cx + wR * (std::cos(b) + k * std::sin(b)), cy + hR * (std::sin(b) - k * std::cos(b))},
            {cx + wR * std::cos(b), cy + hR * std::sin(b)});
    }
  }

  TEvalId FEval;
  double FScaleX = 1, FScaleY = 1;
  TPoint FCurrent, FStart;
  std::vector<uint16_t> FSegments;
};

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// Non-finite values become 0, and clamping comes before the cast because an out-of-range
// conversion would not keep the value.
int32_t ToCoordinate(double v) {
  constexpr double Lo = std::numeric_limits<int32_t>::min(), Hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::llround(std::clamp(std::isfinite(v) ? v : 0.0, Lo, Hi)));
}

} // namespace

bool MakeEscherFreeform(const TShapeGeom& geom, double width, double height, TEscherFreeform& result) {
  result = TEscherFreeform();
  const TShapePathList& paths = geom.PathList();
  if (paths.Get_Count() == 0) return true;
  TFreeformBuilder builder(width, height);
  // Paths of one extent keep their own coordinates; others share the standard 21600 square.
  bool sameExtent = true;
  for (int32_t i = 0; i < paths.Get_Count(); ++i) {
    const TShapePath& path = paths.Get_Item(i);
    builder.AddPath(path);
    const TShapePath& first = paths.Get_Item(0);
    if (path.Width <= 0 || path.Height <= 0 || path.Width != first.Width || path.Height != first.Height)
      sameExtent = false;
  }
  const std::vector<uint16_t> segments = builder.Segments();
  // Counts are stored as 16-bit words, so larger ones are refused before the result is filled.
  if (builder.Points.size() > MaxItems || segments.size() > MaxItems) return false;
  if (sameExtent) {
    result.Right = paths.Get_Item(0).Width;
    result.Bottom = paths.Get_Item(0).Height;
  }

  std::vector<int32_t> coords;
  coords.reserve(builder.Points.size() * 2);
  bool small = true;
  for (const TPoint& p : builder.Points)
    for (const double v : {p.X * result.Right, p.Y * result.Bottom}) {
      coords.push_back(ToCoordinate(v));
      small = small && coords.back() >= INT16_MIN && coords.back() <= INT16_MAX;
    }
  // Two 16-bit coordinates a point where they fit (0xFFF0 says so), else two 32-bit ones.
  const size_t count = builder.Points.size();
  // The array header holds the elements in use, the elements allocated and the element size. Five
  // points take 6 + 20 bytes in the narrow form, 6 + 40 in the wide one.
  PutU16(result.Vertices, static_cast<uint32_t>(count));
  PutU16(result.Vertices, static_cast<uint32_t>(count));
  PutU16(result.Vertices, small ? 0xFFF0 : 8);
  for (const int32_t c : coords) {
    const auto u = static_cast<uint32_t>(c);
    PutU16(result.Vertices, u & 0xFFFF);
    if (!small) PutU16(result.Vertices, u >> 16);
  }
  PutU16(result.Segments, static_cast<uint32_t>(segments.size()));
  PutU16(result.Segments, static_cast<uint32_t>(segments.size()));
  PutU16(result.Segments, 2);
  for (const uint16_t s : segments) PutU16(result.Segments, s);
  return true;
}

} // namespace sarvex
