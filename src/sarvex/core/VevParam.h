/*
 * Maps parameter numbers to the text shown for them. An enumeration value is used directly as the
 * position in the name array, so the two lists form one table and must change together.
 * VevParamName is the range-checked way from one to the other, and it can run at compile time.
 */
#pragma once
// The parameters named in the workbook API's range-check messages.
#include <array>
#include <cstdint>
#include <string_view>

namespace sarvex {

enum class TVevParam : int32_t {
  ActiveSheet = 0, SheetFrom, SheetDest, SheetCount, CellMergedIndex, NamedRangeIndex, ImageIndex,
  ObjectIndex, CommentIndex, SourceSheet, HyperLinkIndex, OutlineLevel, IgnoreCase, AutoShapeIndex,
  ChartIndex, SeriesIndex, ConditionalFormatIndex, PercentOfUsedSheet, Level, PageScale,
  DataValidationIndex, FormatIndex, NumberOfThreads, Index, FirstSheetVisible, ScreenScaling, Position,
};

// Kept in the order of TVevParam: SheetDest is 2 and reads the third entry. With fewer than 27
// names the remaining entries would be empty and still compile.
inline constexpr std::array<std::u16string_view, 27> VevParamNames = {
    u"ActiveSheet",   u"SheetFrom",      u"SheetDest",    u"SheetCount",         u"CellMergedIndex",
    u"NamedRangeIndex", u"ImageIndex",   u"ObjectIndex",  u"CommentIndex",       u"SourceSheet",
    u"HyperLinkIndex", u"OutlineLevel",  u"IgnoreCase",   u"AutoShapeIndex",     u"ChartIndex",
    u"SeriesIndex",   u"ConditionalFormatIndex", u"PercentOfUsedSheet", u"Level", u"PageScale",
    u"DataValidationIndex", u"FormatIndex", u"NumberOfThreads", u"Index",       u"FirstSheetVisible",
    u"ScreenScaling", u"Position"};

// The parameter's name; empty for a value outside the enumeration.
constexpr std::u16string_view VevParamName(TVevParam value) {
  const auto i = static_cast<int32_t>(value);
  return i >= 0 && i < static_cast<int32_t>(VevParamNames.size()) ? VevParamNames[static_cast<size_t>(i)]
                                                                   : std::u16string_view();
}

} // namespace sarvex
