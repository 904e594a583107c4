#pragma once
// The DrawingML preset shapes: their geometries, read once from the library's compressed resource
// and shared read-only by every workbook, the conversion of adjust values between the XLS scale
// (1/21600 of the shape) and the DrawingML one (1/100000), and the table between shape types and
// preset names.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "sarvex/core/StreamAux.h"
#include "sarvex/drawing/ShapeGeom.h"
#include "sarvex/styles/ShapeType.h"

namespace sarvex {

class TShapePresets {
public:
  using TShapeList = std::unordered_map<std::u16string, std::shared_ptr<const TShapeGeom>>;

  // The shared presets by name, read on the first call. A failed read publishes nothing and the
  // next call reads again.
  static const TShapeList& ShapeList();
  // Reads a preset document (root "presetShapeDefinitons", one child per preset).
  static std::unique_ptr<TShapeList> ReadShapes(TStream& xml);

  // "adj" and "adj1" give the first adjust-value option (327), "adj10" the tenth (336).
  static bool GetBiff8Adjust(std::u16string_view name, int32_t& propertyId);
  static int32_t ConvertAdjustFromBiff8(int64_t value);
  static int64_t ConvertAdjustToBiff8(int32_t propertyId, TShapeType shapeType, int64_t& defaultValue, int64_t value);
  // Arrows keep a second adjust value beyond the shape.
  static bool IsArrow(TShapeType shapeType);
};

// Shape types and preset names. Type 13 and 1021 are both "rightArrow", which maps back to 1021.
struct TDrawingPresetGeom {
  static std::optional<std::u16string_view> ShapeTypeToString(TShapeType shapeType);
  static std::optional<TShapeType> StringToShapeType(std::u16string_view name);
};

} // namespace sarvex
