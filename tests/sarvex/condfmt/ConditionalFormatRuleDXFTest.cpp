// A stored conditional-format rule: its formulas and literal texts, the section of an XLSX sheet
// it is written in, the merging of its 2010 extension data, and the adjustment of its formulas
// and thresholds when cells move.
#include "sarvex/condfmt/ConditionalFormatRuleDXF.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/Unicode.h"
#include "sarvex/condfmt/ConditionalFormatDefDXF.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/WorkbookGlobals.h"

using namespace sarvex;
using morvaine::runtime::Utf16ToUtf8;

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_ConditionalFormatRuleDXFTest {

namespace {

using K = TConditionalFormatKind;
using TRule = TConditionalFormatRuleDXF;

std::unique_ptr<TRule> Text(const std::u16string& text, bool literal) {
  return TRule::CreateText(K::ContainsText, u"", 0, 1, false, nullptr, text, 0, 0, false, literal);
}

std::unique_ptr<TConditionalFormatValueObjectDXF> Threshold(TCfvoType type, std::u16string_view text) {
  return std::make_unique<TConditionalFormatValueObjectDXF>(nullptr, false, type, text, 0, 0, false);
}

std::unique_ptr<TRule> DataBar(bool externThreshold) {
  auto def = std::make_unique<TConditionalFormatDefDataBarDXF>();
  def->Values->Add(Threshold(TCfvoType::Min, u""));
  def->Values->Add(Threshold(TCfvoType::Number, u"=$C$1"));
  def->Values->Items(1).HasExternRefs = externThreshold;
  return TRule::CreateDataBar(u"{B}", -1, 1, false, nullptr, u"", std::move(def), 0, 0, false);
}

std::unique_ptr<TRule> IconSet(TCondFmtIconSet set) {
  auto def = std::make_unique<TConditionalFormatDefIconSetDXF>();
  def->IconSet = set;
  return TRule::CreateIconSet(u"", -1, 1, false, nullptr, u"", std::move(def), 0, 0, false);
}

} // namespace

TEST(ConditionalFormatRuleDXF, TextRulesKeepALiteralTextAndPrintAFormula) {
  struct TCase {
    const char* Name;
    std::unique_ptr<TRule> Rule;
    std::string TextOrString;
    bool Needs2010;
  };
  TCase cases[] = {
      {"literal", Text(u"abc", true), "abc", false},
      // An empty literal is one empty string constant, which prints as a formula.
      {"empty literal", Text(u"", true), "=\"\"", false},
      {"literal starting with =", Text(u"=x", true), "=\"=x\"", true},
      {"formula", Text(u"=$B$2", false), "=$B$2", true},
  };
  for (TCase& c : cases) {
    ASSERT_TRUE(c.Rule->Formula1) << c.Name;
    EXPECT_EQ(Utf16ToUtf8(c.Rule->Formula1TextOrString(nullptr, 0, 0, false)), c.TextOrString) << c.Name;
    EXPECT_EQ(c.Rule->RuleNeeds2010(), c.Needs2010) << c.Name;
    EXPECT_EQ(c.Rule->NeedsToBeSaved(false), !c.Needs2010) << c.Name;
    EXPECT_EQ(c.Rule->NeedsToBeSaved(true), c.Needs2010) << c.Name;
  }
  // A text rule without a formula needs no extension.
  EXPECT_FALSE(TRule(K::BeginsWith, u"", 0, 1, false).RuleNeeds2010());
}

TEST(ConditionalFormatRuleDXF, GradedRulesChooseTheirSections) {
  // A data bar goes to both sections, but only to the extension with an external threshold.
  const auto bar = DataBar(false), externBar = DataBar(true);
  EXPECT_TRUE(bar->NeedsToBeSaved(false) && bar->NeedsToBeSaved(true));
  EXPECT_FALSE(externBar->NeedsToBeSaved(false));
  EXPECT_TRUE(externBar->NeedsToBeSaved(true));
  // Icon sets only the 2010 extension knows.
  EXPECT_TRUE(IconSet(TCondFmtIconSet::Icons3Stars)->RuleNeeds2010());
  EXPECT_TRUE(IconSet(TCondFmtIconSet::Icons5Boxes)->RuleNeeds2010());
  EXPECT_FALSE(IconSet(TCondFmtIconSet::Icons3Arrows)->RuleNeeds2010());
  auto custom = IconSet(TCondFmtIconSet::Icons3Arrows);
  custom->IconSetDef->CustomIcons.push_back(TConditionalFormatCustomIconDef::Create(TCondFmtIconSet::Icons3Flags, 1));
  EXPECT_TRUE(custom->RuleNeeds2010());
  EXPECT_FALSE(TRule(K::IconSet, u"", -1, 1, false).RuleNeeds2010());
}

TEST(ConditionalFormatRuleDXF, ExtensionDataMergesIntoTheBaseRule) {
  auto base = DataBar(false);
  base->DataBarDef->Colors->FillColor = TExcelColor::FromArgb(0xFF112233);
  base->DataBarDef->ShowValue = true;
  auto extension = DataBar(false);
  extension->DataBarDef->Values->Items(1).ValueType = TCfvoType::Percent;
  extension->DataBarDef->Colors->FillColor = TExcelColor::FromArgb(0xFF000000);
  extension->DataBarDef->Colors->AxisColor = TExcelColor::FromArgb(0xFF445566);
  extension->DataBarDef->Direction = TDataBarDirection::RightToLeft;
  extension->DataBarDef->MinLength = 5;
  extension->DataBarDef->ShowValue = false;
  base->MixWith2010(extension.get());
  const TConditionalFormatDefDataBarDXF& def = *base->DataBarDef;
  EXPECT_EQ(def.Values->Items(1).ValueType, TCfvoType::Percent);
  EXPECT_EQ(extension->DataBarDef->Values->Count(), 0);
  EXPECT_EQ(def.Colors->AxisColor, TExcelColor::FromArgb(0xFF445566));
  EXPECT_EQ(def.Direction, TDataBarDirection::RightToLeft);
  EXPECT_EQ(def.MinLength, 5);
  // The fill colour and ShowValue stay the base rule's.
  EXPECT_EQ(def.Colors->FillColor, TExcelColor::FromArgb(0xFF112233));
  EXPECT_TRUE(def.ShowValue);

  // An extension without thresholds leaves the base's; another kind changes nothing.
  auto empty = DataBar(false);
  empty->DataBarDef->Values->Clear();
  empty->DataBarDef->MinLength = 5;
  base->MixWith2010(empty.get());
  EXPECT_EQ(def.Values->Count(), 2);
  auto icons = IconSet(TCondFmtIconSet::Icons3Stars);
  base->MixWith2010(icons.get());
  EXPECT_EQ(def.MinLength, 5);
  auto baseIcons = IconSet(TCondFmtIconSet::Icons3Arrows);
  baseIcons->MixWith2010(icons.get());
  EXPECT_EQ(baseIcons->IconSetDef->IconSet, TCondFmtIconSet::Icons3Stars);
}

TEST(ConditionalFormatRuleDXF, ThresholdFormulasFollowCellsWithTheRule) {
  TWorkbookGlobals globals;
  TSheetInfo info(0, 0, 0, &globals, &globals, nullptr, nullptr, false);
  auto bar = DataBar(false);
  bar->ArrangeInsertRange(TXlsCellRange(0, 0, 0, 16383), 0, 0, 3, 0, info);
  EXPECT_EQ(Utf16ToUtf8(bar->DataBarDef->Values->Items(1).ValueText(&globals, true)), "$C$4");
  bar->ArrangeMoveRange(TXlsCellRange(3, 2, 3, 2), 0, 0, 9, 9, info);
  EXPECT_EQ(Utf16ToUtf8(bar->DataBarDef->Values->Items(1).ValueText(&globals, true)), "$J$10");
  // The copy of the rule owns copies of its formulas and took the identifier.
  auto copy = bar->Clone(&info);
  EXPECT_EQ(copy->Id, u"{B}");
  EXPECT_TRUE(bar->Id.empty());
  EXPECT_NE(&copy->DataBarDef->Values->Items(1), &bar->DataBarDef->Values->Items(1));
  EXPECT_EQ(Utf16ToUtf8(copy->DataBarDef->Values->Items(1).ValueText(&globals, true)), "$J$10");
}

TEST(ConditionalFormatRuleDXF, AFormulaThatDoesNotParseBuildsNoRule) {
  EXPECT_THROW(TRule::CreateCellIs(u"", 0, 1, false, nullptr, TConditionType::Equal, u"=1+(", u"", 0, 0, false),
               ESarvexException);
  EXPECT_THROW(TRule::CreateFormula(K::Expression, u"", 0, 1, false, nullptr, u"SUM(", u"", 0, 0, true),
               ESarvexException);
}

} // namespace file_ConditionalFormatRuleDXFTest
