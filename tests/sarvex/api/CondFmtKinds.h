/*
 * Builds a list of conditional-format rules in memory, numbered from 1 in list order. Rules with a
 * standard format go through Filled, which gives them the same bold font and solid fill in a
 * colour of their own. The colour scale, data bar and icon set have other format definitions, so
 * they are filled in by hand with thresholds made by Cfvo.
 */
#pragma once
// Conditional-format rules of every kind, each with something of its own set, for the tests that
// build workbooks holding them.
#include <memory>
#include <string>
#include <vector>

#include "sarvex/condfmt/ConditionalFormat.h"
#include "sarvex/core/ExcelColor.h"

namespace sarvex::test {

// Changes the given rule through its format definition and returns that same rule, so a call can
// wrap a rule as it is created. The colour is 0xRRGGBB without alpha.
inline IConditionalFormatRulePtr Filled(std::shared_ptr<TConditionalFormatStandardDefRule> rule, int32_t color) {
  TConditionalFormatDefStandard& def = *rule->Get_FormatDef();
  def.ApplyFill = TCondFmtApplyFill(true);
  def.Fill.Pattern = TVevPatternStyle::Solid;
  // Adds full opacity: 0x00FF00 becomes 0xFF00FF00.
  def.Fill.FgColor = TExcelColor::FromArgb(0xFF000000 | color);
  def.Fill.BgColor = TExcelColor::FromIndex(3);
  def.ApplyFont.StyleBoldAndItalic = true;
  def.Font.Style = TVevFontStyles::Bold;
  return rule;
}

// Makes one threshold for a scale, bar or icon set; the caller owns it until it is handed to a
// format definition.
inline std::unique_ptr<TConditionalFormatValueObject> Cfvo(TCfvoType type, std::u16string value) {
  return TConditionalFormatValueObject::Create(true, type, std::move(value));
}

// One rule of every kind, each with something of its own set.
inline std::vector<IConditionalFormatRulePtr> AllKinds() {
  std::vector<IConditionalFormatRulePtr> rules;
  // Goes up by one with each rule created, so a rule put in the middle renumbers those after it.
  int32_t p = 1;
  rules.push_back(Filled(TConditionalExpressionRule_Create(p++, true, u"=MOD(ROW(),2)=0"), 0xFF0000));
  // Between takes two operands, here a constant and an absolute cell reference.
  rules.push_back(Filled(TConditionalCellIsRule_Create(p++, false, TConditionType::Between, u"=1", u"=$B$1"), 0x00FF00));
  auto scale = TConditionalColorScaleRule_Create(p++, u"");
  // Three thresholds need three colours, added below in the same order; the lowest and highest
  // value carry no text of their own.
  scale->Get_FormatDef()->ValuesAndColors->Values->Add(Cfvo(TCfvoType::Min, u""));
  scale->Get_FormatDef()->ValuesAndColors->Values->Add(Cfvo(TCfvoType::Percentile, u"=50"));
  scale->Get_FormatDef()->ValuesAndColors->Values->Add(Cfvo(TCfvoType::Max, u""));
  // With the alpha byte set these values exceed int32_t, hence the 64-bit loop variable.
  for (const int64_t c : {0xFFF8696B, 0xFFFFEB84, 0xFF63BE7B})
    scale->Get_FormatDef()->ValuesAndColors->Colors->Add(TExcelColor::FromArgb(c));
  rules.push_back(scale);
  auto bar = TConditionalDataBarRule_Create(p++, u"");
  // The two ends differ in type as well as value, so swapping them would show.
  bar->Get_FormatDef()->MinValue = Cfvo(TCfvoType::Number, u"=0");
  bar->Get_FormatDef()->MaxValue = Cfvo(TCfvoType::Percent, u"=90");
  bar->Get_FormatDef()->MinLength = 10;
  bar->Get_FormatDef()->MaxLength = 90;
  bar->Get_FormatDef()->ShowValue = true;
  bar->Get_FormatDef()->Colors->FillColor = TExcelColor::FromArgb(0xFF638EC6);
  rules.push_back(bar);
  auto icons = TConditionalIconSetRule_Create(p++, u"");
  icons->Get_FormatDef()->IconSet = TCondFmtIconSet::Icons3Arrows;
  // Two cut points, 33 and 67 percent, divide the values among three arrows.
  icons->Get_FormatDef()->Values->Add(Cfvo(TCfvoType::Percent, u"=33"));
  icons->Get_FormatDef()->Values->Add(Cfvo(TCfvoType::Percent, u"=67"));
  icons->Get_FormatDef()->Reverse = true;
  rules.push_back(icons);
  rules.push_back(Filled(TConditionalTopNRule_Create(p++, false, 10, true, true), 0x0000FF));
  // From here the fills step from 0x111111 to 0xCCCCCC, so that a rule can be told by its colour.
  rules.push_back(Filled(TConditionalUniqueValuesRule_Create(p++, false), 0x111111));
  rules.push_back(Filled(TConditionalDuplicateValuesRule_Create(p++, false), 0x222222));
  rules.push_back(Filled(TConditionalContainsTextRule_Create(p++, false, u"abc"), 0x333333));
  rules.push_back(Filled(TConditionalNotContainsTextRule_Create(p++, false, u"=$B$2"), 0x444444));
  rules.push_back(Filled(TConditionalBeginsWithTextRule_Create(p++, false, u"Ab"), 0x555555));
  rules.push_back(Filled(TConditionalEndsWithTextRule_Create(p++, false, u"z"), 0x666666));
  rules.push_back(Filled(TConditionalContainsBlanksRule_Create(p++, false), 0x777777));
  rules.push_back(Filled(TConditionalNotContainsBlanksRule_Create(p++, false), 0x888888));
  rules.push_back(Filled(TConditionalContainsErrorsRule_Create(p++, false), 0x999999));
  rules.push_back(Filled(TConditionalNotContainsErrorsRule_Create(p++, false), 0xAAAAAA));
  rules.push_back(Filled(TConditionalTimePeriodRule_Create(p++, false, TTimePeriod::LastWeek), 0xBBBBBB));
  rules.push_back(Filled(TConditionalAboveAverageRule_Create(p++, false, true, true, 2), 0xCCCCCC));
  return rules;
}

} // namespace sarvex::test
