#pragma once
// The XLS form of a DrawingML custom geometry: the paths as the vertices and segment-info arrays
// of the shape's option table, in a geometry rectangle of their own. Arcs and quadratic curves
// become cubic curves, which draw them as the application does.
#include <cstdint>
#include <vector>

#include "sarvex/drawing/ShapeGeom.h"

namespace sarvex {

struct TEscherFreeform {
  // IMSO arrays as the options pVertices and pSegmentInfo hold them.
  std::vector<uint8_t> Vertices;
  std::vector<uint8_t> Segments;
  // geoRight and geoBottom; the rectangle starts at 0, 0.
  int32_t Right = 21600;
  int32_t Bottom = 21600;
};

// The paths of geom evaluated on a shape of width x height EMU. False when they do not fit the
// arrays (more than 65,535 points or segments); a geometry without paths gives empty arrays.
bool MakeEscherFreeform(const TShapeGeom& geom, double width, double height, TEscherFreeform& result);

} // namespace sarvex
