/*
 * Walks the sheets of a workbook and appends one JSON line per conditional-format rule to a
 * string. DumpConditionalFormats drives it: it takes the top-left cell of each format as the base
 * for formulas, writes the fields all rules share, then adds the text of FormatParts, KindFields
 * and XlsxForm. Helpers in cfdump return finished JSON text, except Ranges, whose plain UTF-16
 * still has to go through JsonString. Enum values become words through arrays indexed by the
 * enum's number. The workbook is only read.
 */
#pragma once
// xls-dump lines for conditional formats, one per rule, formats in list order and rules in their
// stored order:
//   {"kind":"cfrule","sheet":0,"format":0,"ranges":"A1:A20 D2:D4","priority":1,"stopIfTrue":b,
//    "type":"cellIs","operator":"greaterThan","formula1":"10","formula2":null,"fillFg":null,
//    "fillBg":"indexed:10","fontColor":null,"bold":null,"italic":null}
// with XLSX words; formulas as XLSX writes them (no "="), relative to the top-left cell of the
// ranges, null when absent; operator null but for cell-is rules with a comparison. The format
// parts are null unless the rule's differential format applies them; colours as ColorText.h
// prints them. Graded rules add "thresholds" (["min","percentile 50","max"]: the XLSX type word,
// then the value text when there is one), "colors" (a colour scale's colours; a data bar's fill)
// and, as they apply, "iconSet", "reverse", "showValue", "minLength", "maxLength"; top N rules
// "rank", "bottom", "percent"; text rules "text"; time-period rules "timePeriod"; above-average
// rules "below", "equalAverage", "stdDev". Last, "form": the section an XLSX save writes the rule
// in: "2006", "x14" (the extension alone) or "both" (a data bar and its x14 twin).
#include <cstdint>
#include <string>

#include "ColorText.h"
#include "JsonLine.h"
#include "sarvex/condfmt/ConditionalFormatDXFList.h"
#include "sarvex/condfmt/ConditionalFormatDefDXF.h"
#include "sarvex/records/DXFRecord.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xlsx/XlsxCellWriter.h"

namespace morvaine::test {

namespace cfdump {

// Indexed by the number of the rule's Kind, so the order must follow the enum: a word inserted in
// the middle would rename the kinds after it.
inline constexpr const char* KindWords[] = {
    "expression",   "cellIs",         "colorScale",       "dataBar",     "iconSet",           "top10",
    "uniqueValues", "duplicateValues", "containsText",    "notContainsText", "beginsWith",    "endsWith",
    "containsBlanks", "notContainsBlanks", "containsErrors", "notContainsErrors", "timePeriod", "aboveAverage"};
// Entry 0 is a null pointer, so a cell-is rule with condition type 0 prints null; 1 prints
// "between".
inline constexpr const char* OperatorWords[] = {nullptr,    "between",     "notBetween",         "equal",
                                                "notEqual", "greaterThan", "lessThan", "greaterThanOrEqual",
                                                "lessThanOrEqual"};
inline constexpr const char* TimePeriodWords[] = {"today",     "yesterday", "tomorrow",  "last7Days", "thisMonth",
                                                  "lastMonth", "nextMonth", "thisWeek", "lastWeek",  "nextWeek"};
// Thresholds tests against a literal 8, the length of this array; change both together.
inline constexpr const char* CfvoWords[] = {"num",     "percent",    "max",     "min",
                                            "formula", "percentile", "autoMin", "autoMax"};
// IconSetName in the cell dump reads this table too, so a changed word shows up in the cfcell
// lines as well.
inline constexpr const char* IconSetWords[] = {
    "NoIcons",   "3Arrows",      "3ArrowsGray", "3Flags",         "3TrafficLights1", "3TrafficLights2",
    "3Signs",    "3Symbols",     "3Symbols2",   "4Arrows",        "4ArrowsGray",     "4RedToBlack",
    "4Rating",   "4TrafficLights", "5Arrows",   "5ArrowsGray",    "5Rating",         "5Quarters",
    "3Triangles", "3Stars",      "5Boxes"};

// N is deduced from the array, so the bound follows a table that grows. With OperatorWords (9
// entries), 5 gives "greaterThan" in quotes, while -1, 0 and 9 give null. Words are copied without
// escaping, so a table must not hold quotes or backslashes.
template <size_t N>
std::string Word(const char* const (&words)[N], int32_t value) {
  // The range tests come first because the last test already reads the array.
  if (value < 0 || static_cast<size_t>(value) >= N || !words[value]) return "null";
  return std::string("\"") + words[value] + "\"";
}

inline std::string Flag(bool b) { return b ? "true" : "false"; }
// An empty text and an absent one look the same in the output: both print null without quotes.
inline std::string TextOrNull(const std::u16string& text) { return text.empty() ? "null" : JsonString(text); }

inline std::u16string Ranges(const sarvex::TRangeValuesList& ranges) {
  std::u16string text;
  for (const sarvex::TXlsCellRange& r : ranges.GetXlsCellRanges(false)) {
    if (!text.empty()) text += u' ';
    sarvex::TXlsxCellWriter::AppendCellRef(text, r.Top, r.Left);
    // A one-cell range is written as a single reference: D2, not D2:D2.
    if (r.Top != r.Bottom || r.Left != r.Right) {
      text += u':';
      sarvex::TXlsxCellWriter::AppendCellRef(text, r.Bottom, r.Right);
    }
  }
  return text;
}

// Builds a JSON array of strings in list order. The row and column are the cell that relative
// references in a threshold formula are written for.
inline std::string Thresholds(const sarvex::TConditionalFormatValueListDXF& values,
                              const sarvex::TWorkbookGlobals& globals, int32_t row, int32_t col) {
  std::string text = "[";
  for (int32_t i = 0; i < values.Count(); ++i) {
    const sarvex::TConditionalFormatValueObjectDXF& v = values.Items(i);
    const auto type = static_cast<int32_t>(v.ValueType);
    const char* word = type >= 0 && type < 8 ? CfvoWords[type] : "?";
    // Widens the word char by char, which is correct only because the words are plain ASCII.
    std::u16string item(word, word + std::char_traits<char>::length(word));
    const std::u16string value = v.ValueText(&globals, true, row, col);
    // A percentile with value text 50 becomes "percentile 50"; a type without value text stays a
    // bare word such as "min".
    if (!value.empty()) item += u" " + value;
    text += (i > 0 ? "," : "") + JsonString(item);
  }
  return text + "]";
}

// The differential format's parts the rule applies, null where it applies none.
inline std::string FormatParts(const sarvex::TConditionalFormatRuleDXF& rule, const sarvex::TWorkbookGlobals& globals) {
  using namespace sarvex;
  std::string fillFg = "null", fillBg = "null", fontColor = "null", bold = "null", italic = "null";
  // An index that is negative or past the end of the list leaves all five parts null instead of
  // reading outside it.
  if (rule.DxfId >= 0 && globals.DXFList && rule.DxfId < globals.DXFList->Get_Count()) {
    const TDXFRecord& dxf = *globals.DXFList->Get_Item(rule.DxfId);
    if (dxf.ApplyFill.FgColor) fillFg = "\"" + ColorText(dxf.Fill.FgColor) + "\"";
    if (dxf.ApplyFill.BgColor) fillBg = "\"" + ColorText(dxf.Fill.BgColor) + "\"";
    if (!dxf.Font.IsNull() && dxf.ApplyFont.HasValue()) {
      if (dxf.ApplyFont.ApplyColor) fontColor = "\"" + ColorText(dxf.Font.Color) + "\"";
      // The mask tells whether the rule sets a style, the style bits tell to what. Mask 1 with
      // style 0 prints bold false, so the rule turns bold off; mask 0 prints null whatever the
      // style holds.
      const auto mask = static_cast<uint16_t>(dxf.ApplyFont.StyleMask);
      const auto style = static_cast<uint16_t>(dxf.Font.Style);
      if (mask & 1) bold = Flag((style & 1) != 0);
      if (mask & 2) italic = Flag((style & 2) != 0);
    }
  }
  return ",\"fillFg\":" + fillFg + ",\"fillBg\":" + fillBg + ",\"fontColor\":" + fontColor + ",\"bold\":" + bold +
         ",\"italic\":" + italic;
}

// The fields of the rule's kind.
inline std::string KindFields(const sarvex::TConditionalFormatRuleDXF& rule, const sarvex::TWorkbookGlobals& globals,
                              int32_t row, int32_t col) {
  using namespace sarvex;
  using K = TConditionalFormatKind;
  // Stays empty for kinds without fields of their own, and for a graded rule whose definition is
  // null. Each field starts with its own comma, so an empty result still leaves the line valid
  // JSON.
  std::string s;
  switch (rule.Kind) {
  case K::ColorScale:
    if (const auto* def = rule.ColorScaleDef.get()) {
      s += ",\"thresholds\":" + Thresholds(*def->ValuesAndColors->Values, globals, row, col) + ",\"colors\":[";
      for (int32_t i = 0; i < def->ValuesAndColors->Colors->Count(); ++i)
        s += (i > 0 ? ",\"" : "\"") + ColorText(def->ValuesAndColors->Colors->Items(i)) + "\"";
      s += "]";
    }
    break;
  case K::DataBar:
    if (const auto* def = rule.DataBarDef.get())
      s += ",\"thresholds\":" + Thresholds(*def->Values, globals, row, col) + ",\"colors\":[\"" +
           ColorText(def->Colors->FillColor) + "\"],\"showValue\":" + Flag(def->ShowValue) +
           ",\"minLength\":" + std::to_string(def->MinLength) + ",\"maxLength\":" + std::to_string(def->MaxLength);
    break;
  case K::IconSet:
    if (const auto* def = rule.IconSetDef.get())
      s += ",\"thresholds\":" + Thresholds(*def->Values, globals, row, col) +
           ",\"iconSet\":" + Word(IconSetWords, static_cast<int32_t>(def->IconSet)) +
           ",\"reverse\":" + Flag(def->Reverse) + ",\"showValue\":" + Flag(def->ShowValue);
    break;
  case K::TopN:
    s += ",\"rank\":" + std::to_string(rule.Rank) + ",\"bottom\":" + Flag(rule.IsBottom) +
         ",\"percent\":" + Flag(rule.IsPercent);
    break;
  case K::ContainsText:
  case K::NotContainsText:
  case K::BeginsWith:
  case K::EndsWith: s += ",\"text\":" + JsonString(rule.Formula1TextOrString(&globals, row, col, true)); break;
  case K::TimePeriod: s += ",\"timePeriod\":" + Word(TimePeriodWords, static_cast<int32_t>(rule.TimePeriod)); break;
  case K::AboveAverage:
    s += ",\"below\":" + Flag(rule.IsBelowAverage) + ",\"equalAverage\":" + Flag(rule.IncludeAverage) +
         ",\"stdDev\":" + std::to_string(rule.StdDev);
    break;
  default: break;
  }
  return s;
}

inline std::string XlsxForm(const sarvex::TConditionalFormatRuleDXF& rule) {
  // The flag picks the section asked about: false the base one, true the extension.
  const bool base = rule.NeedsToBeSaved(false), extension = rule.NeedsToBeSaved(true);
  return base && extension ? "\"both\"" : extension ? "\"x14\"" : "\"2006\"";
}

} // namespace cfdump

// Appends to the string without clearing it. The workbook's globals and sheet list must exist, as
// they are dereferenced unchecked.
inline void DumpConditionalFormats(const sarvex::TWorkbook& workbook, std::string& out) {
  using namespace sarvex;
  using namespace cfdump;
  const TWorkbookGlobals& globals = *workbook.Globals;
  for (int32_t s = 0; s < workbook.Sheets->Get_Count(); ++s) {
    const TSheet* sheet = workbook.Sheets->Get_Item(s);
    // Skipped sheets still count: if only the third sheet has formats, its lines say sheet 2.
    if (!sheet || !sheet->ConditionalFormats) continue;
    const TConditionalFormatDXFList& list = *sheet->ConditionalFormats;
    for (int32_t f = 0; f < list.Get_Count(); ++f) {
      const TConditionalFormatDXF& format = *list.Get_Item(f);
      // Formulas are stored once per rule, so their relative references need one base cell;
      // thresholds and text rules use the same one.
      const int32_t row = format.AllRange.FirstRow, col = format.AllRange.FirstCol;
      for (const auto& rule : format.Rules) {
        if (!rule) continue;
        const auto formula = [&](const TParsedTokenList* tokens) {
          return TextOrNull(TConditionalFormatRuleDXF::GenericFormulaText(tokens, &globals, row, col, true));
        };
        // For other kinds the condition type is ignored and the operator prints null.
        const bool cellIs = rule->Kind == TConditionalFormatKind::CellIs;
        out += "{\"kind\":\"cfrule\",\"sheet\":" + std::to_string(s) + ",\"format\":" + std::to_string(f) +
               ",\"ranges\":" + JsonString(Ranges(*format.Ranges)) +
               ",\"priority\":" + std::to_string(rule->Priority) + ",\"stopIfTrue\":" + Flag(rule->StopIfTrue) +
               ",\"type\":" + Word(KindWords, static_cast<int32_t>(rule->Kind)) +
               ",\"operator\":" + (cellIs ? Word(OperatorWords, static_cast<int32_t>(rule->ConditionType)) : "null") +
               ",\"formula1\":" + formula(rule->Formula1.get()) + ",\"formula2\":" + formula(rule->Formula2.get()) +
               FormatParts(*rule, globals) + KindFields(*rule, globals, row, col) +
               ",\"form\":" + XlsxForm(*rule) + "}\n";
      }
    }
  }
}

} // namespace morvaine::test
