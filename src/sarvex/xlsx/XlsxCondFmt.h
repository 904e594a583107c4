#pragma once
// Conditional formats in a worksheet part: the words XLSX uses for rule kinds and settings, and
// the reading of the 2006 "conditionalFormatting" elements and of their x14 form in the sheet's
// extension list, where data bars get their 2010 settings and rules that the 2006 form cannot
// hold live on their own.
#include <array>
#include <cstdint>
#include <string_view>

namespace sarvex {

class TOpenXmlReader;
class TSheet;
class TXlsxRecordLoader;

namespace XlsxCondFmt {

inline constexpr std::u16string_view ExtUri = u"{78C0D931-6437-407d-A8EE-F0AAD7539E65}";
// The extension of a 2006 data-bar rule that names its x14 twin.
inline constexpr std::u16string_view DataBarExtUri = u"{B025F937-C7B1-47D3-B67F-A62EFF666E3E}";

// By model value.
inline constexpr std::array<std::u16string_view, 18> TypeWords{
    u"expression",     u"cellIs",          u"colorScale",     u"dataBar",         u"iconSet",
    u"top10",          u"uniqueValues",    u"duplicateValues", u"containsText",   u"notContainsText",
    u"beginsWith",     u"endsWith",        u"containsBlanks", u"notContainsBlanks", u"containsErrors",
    u"notContainsErrors", u"timePeriod",   u"aboveAverage"};
// Value 0 (no comparison) has no word.
inline constexpr std::array<std::u16string_view, 9> OperatorWords{
    u"", u"between", u"notBetween", u"equal", u"notEqual", u"greaterThan", u"lessThan", u"greaterThanOrEqual",
    u"lessThanOrEqual"};
inline constexpr std::array<std::u16string_view, 10> TimePeriodWords{
    u"today",     u"yesterday", u"tomorrow", u"last7Days", u"thisMonth",
    u"lastMonth", u"nextMonth", u"thisWeek", u"lastWeek",  u"nextWeek"};
inline constexpr std::array<std::u16string_view, 8> CfvoWords{u"num",     u"percent",    u"max",     u"min",
                                                               u"formula", u"percentile", u"autoMin", u"autoMax"};
// Value 0 (no icons) has no set name of its own.
inline constexpr std::array<std::u16string_view, 21> IconSetWords{
    u"",           u"3Arrows",    u"3ArrowsGray",    u"3Flags",          u"3TrafficLights1", u"3TrafficLights2",
    u"3Signs",     u"3Symbols",   u"3Symbols2",      u"4Arrows",         u"4ArrowsGray",     u"4RedToBlack",
    u"4Rating",    u"4TrafficLights", u"5Arrows",    u"5ArrowsGray",     u"5Rating",         u"5Quarters",
    u"3Triangles", u"3Stars",     u"5Boxes"};
inline constexpr std::array<std::u16string_view, 3> DirectionWords{u"context", u"leftToRight", u"rightToLeft"};
inline constexpr std::array<std::u16string_view, 3> AxisPositionWords{u"automatic", u"middle", u"none"};

// The cursor stands on a "conditionalFormatting" element of the sheet (2006 form); the format
// joins the sheet's list and the cursor ends after the element.
void Read(TOpenXmlReader& r, TXlsxRecordLoader& loader, TSheet& sheet);
// The cursor stands on the sheet's "ext" element of the conditional-format extension; its
// formats complete the 2006 data bars they name or join the list on their own. The reader's
// default namespace is restored also on failure.
void ReadExtension(TOpenXmlReader& r, TXlsxRecordLoader& loader, TSheet& sheet);

} // namespace XlsxCondFmt

} // namespace sarvex
