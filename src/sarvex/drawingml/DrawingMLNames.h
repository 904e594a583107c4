#pragma once
// The DrawingML texts of colours, colour transforms, fills and lines, shared by the drawing
// reader and writer.
#include <array>
#include <cstdint>
#include <string_view>

#include "sarvex/core/DrawingColor.h"
#include "sarvex/core/ExcelColor.h"
#include "sarvex/styles/Fills.h"
#include "sarvex/styles/LineStyle.h"

namespace sarvex::DrawingMLNames {

enum class TTransformValue : uint8_t { None, Percent, Angle };
struct TTransformName {
  std::u16string_view Name;
  TTransformValue Value;
};
// Indexed by TColorTransformType.
extern const std::array<TTransformName, 28> ColorTransforms;
// Indexed by TThemeColor 0..11.
extern const std::array<std::u16string_view, 12> ThemeColors;
// Indexed by TSystemColor; 0 is the empty name.
extern const std::array<std::u16string_view, 31> SystemColors;
// Indexed by TPresetColor; 0 is the empty name.
extern const std::array<std::u16string_view, 141> PresetColors;
extern const std::array<std::u16string_view, 54> Patterns;
extern const std::array<std::u16string_view, 4> FlipModes;
extern const std::array<std::u16string_view, 9> RectAligns;
extern const std::array<std::u16string_view, 3> PathShadeTypes;
extern const std::array<std::u16string_view, 2> PenAlignments;
extern const std::array<std::u16string_view, 3> LineCaps;
extern const std::array<std::u16string_view, 5> CompoundLineTypes;
extern const std::array<std::u16string_view, 3> LineJoins;
extern const std::array<std::u16string_view, 11> LineDashings;
extern const std::array<std::u16string_view, 6> ArrowStyles;
extern const std::array<std::u16string_view, 3> ArrowSizes;

// The position of the name in the table, -1 when absent.
template <size_t N>
int32_t Find(const std::array<std::u16string_view, N>& table, std::u16string_view name) {
  for (size_t i = 0; i < N; ++i)
    if (table[i] == name && !name.empty()) return static_cast<int32_t>(i);
  return -1;
}
// The text of a value, or the fallback outside the table.
template <size_t N>
std::u16string_view Name(const std::array<std::u16string_view, N>& table, int32_t value, std::u16string_view fallback) {
  return value >= 0 && static_cast<size_t>(value) < N ? table[static_cast<size_t>(value)] : fallback;
}

// Name to index, also accepting "bg1", "tx1", "bg2", "tx2"; -1 (placeholder) for anything else.
TThemeColor ThemeColorFromName(std::u16string_view name);
// Also accepts the long and "Grey" forms of the standard's list; None when unknown.
TPresetColor PresetColorFromName(std::u16string_view name);

} // namespace sarvex::DrawingMLNames
