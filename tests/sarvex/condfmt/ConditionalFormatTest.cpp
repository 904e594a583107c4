/*
 * Tests the public conditional-format model: validity checks, cloning, equality and the small
 * lists and drawing results around it. Short builders make formats and rules with chosen counts,
 * so a test can break one rule of validity at a time. A table with one entry per rule kind pairs a
 * factory with a change to that kind's own data, and the clone and equality tests run over it. The
 * remaining tests pin down which fields of a definition count in equality and hashing, and which
 * indexes and enum values are refused.
 */
#include "sarvex/condfmt/ConditionalFormat.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sarvex/condfmt/DrawingConditionalFormat.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevConsts.h"

using namespace sarvex;

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_ConditionalFormatTest {

namespace {

// The two counts are independent so that callers can build scales that are too short or have
// unequal lists. The first threshold is 0 percent and the later ones are all 50. Colours count up
// from 0xFF0000FF, so the second is 0xFF000100 and no two are alike.
std::shared_ptr<TConditionalColorScaleRule> ColorScale(int32_t values, int32_t colors) {
  auto rule = TConditionalColorScaleRule_Create(1, u"");
  for (int32_t i = 0; i < values; ++i)
    rule->Get_FormatDef()->ValuesAndColors->Values->Add(
        TConditionalFormatValueObject::Create(true, TCfvoType::Percent, i == 0 ? u"=0" : u"=50"));
  for (int32_t i = 0; i < colors; ++i)
    rule->Get_FormatDef()->ValuesAndColors->Colors->Add(TExcelColor::FromArgb(0xFF0000FF + i));
  return rule;
}

// The number of thresholds is not derived from the set, so a test can ask for a wrong count. A
// valid rule needs one fewer than the set has icons.
std::shared_ptr<TConditionalIconSetRule> IconSet(TCondFmtIconSet set, int32_t values) {
  auto rule = TConditionalIconSetRule_Create(1, u"");
  rule->Get_FormatDef()->IconSet = set;
  for (int32_t i = 0; i < values; ++i)
    rule->Get_FormatDef()->Values->Add(TConditionalFormatValueObject::Create(true, TCfvoType::Number, u"1"));
  return rule;
}

// Takes both lists by value and moves them on. The rules are shared pointers, so the format refers
// to the caller's rule objects.
TConditionalFormat Format(std::vector<TXlsCellRange> ranges, std::vector<IConditionalFormatRulePtr> rules) {
  return TConditionalFormat::Create(std::move(ranges), std::move(rules), false);
}

} // namespace

TEST(ConditionalFormatValidity, FirstProblemGivesItsExactText) {
  // The limits are read at run time because they depend on the limits in force, and "one past the
  // sheet" must follow them.
  const int32_t maxRow = TVevConsts::Get_MaxRowCount();
  const int32_t maxCol = TVevConsts::Get_MaxColCount();
  // A valid rule shared by the range rows, so that only the range can cause the reported problem.
  const IConditionalFormatRulePtr good = TConditionalUniqueValuesRule_Create(1, false);
  struct Case {
    const char* name;
    TConditionalFormat format;
    const char16_t* text;
  };
  // The order of the checks matters, since only the first problem is reported. Ranges come before
  // rules: a format with neither reports the ranges. Cells count from 1, so row or column 0 is
  // refused, and a bad second range is found after a good first one. A null rule is treated like a
  // missing one.
  const std::vector<Case> cases{
      {"no ranges and no rules", Format({}, {}), u"There are no ranges."},
      {"no rules", Format({TXlsCellRange(1, 1, 2, 2)}, {}), u"There are no rules."},
      {"null rule", Format({TXlsCellRange(1, 1, 2, 2)}, {nullptr}), u"There are no rules."},
      {"top 0", Format({TXlsCellRange(0, 1, 2, 2)}, {good}), u"One range has a Top less than 0;"},
      {"bottom past the sheet", Format({TXlsCellRange(1, 1, maxRow + 1, 2)}, {good}),
       u"One range has bottom bigger than the maximum rows allowed in a sheet."},
      {"top after bottom", Format({TXlsCellRange(3, 1, 2, 2)}, {good}),
       u"One range has the top bigger than the bottom."},
      {"left 0", Format({TXlsCellRange(1, 0, 2, 2)}, {good}), u"One range has a Left less than 0;"},
      {"right past the sheet", Format({TXlsCellRange(1, 1, 2, maxCol + 1)}, {good}),
       u"One range has right bigger than the maximum columns allowed in a sheet."},
      {"left after right", Format({TXlsCellRange(1, 3, 2, 2)}, {good}),
       u"One range has the left bigger than the right."},
      {"second range bad", Format({TXlsCellRange(1, 1, 1, 1), TXlsCellRange(0, 1, 1, 1)}, {good}),
       u"One range has a Top less than 0;"},
      {"priority 0", Format({TXlsCellRange(1, 1, 1, 1)}, {TConditionalExpressionRule_Create(0, false, u"A1")}),
       u"Priority must be bigger than 0."},
      // Priority is checked before the definition.
      {"negative priority on a bad icon set",
       Format({TXlsCellRange(1, 1, 1, 1)},
              {[] {
                // This icon set is wrong too, with no icons and no values, so the expected text
                // proves that the priority is looked at first.
                auto r = IconSet(TCondFmtIconSet::NoIcons, 0);
                r->Set_Priority(-1);
                return IConditionalFormatRulePtr(r);
              }()}),
       u"Priority must be bigger than 0."},
      {"icon set none", Format({TXlsCellRange(1, 1, 1, 1)}, {IconSet(TCondFmtIconSet::NoIcons, 2)}),
       u"You can't specify an iconset of none. An iconset of none can only be used in custom icons."},
      {"3 arrows with 3 values", Format({TXlsCellRange(1, 1, 1, 1)}, {IconSet(TCondFmtIconSet::Icons3Arrows, 3)}),
       u"An iconset must have a list of values with a count of the number of icons -1. So if the iconset has 3 "
       u"icons, the values must be 2."},
      {"5 boxes with 3 values", Format({TXlsCellRange(1, 1, 1, 1)}, {IconSet(TCondFmtIconSet::Icons5Boxes, 3)}),
       u"An iconset must have a list of values with a count of the number of icons -1. So if the iconset has 3 "
       u"icons, the values must be 2."},
      {"scale of one value", Format({TXlsCellRange(1, 1, 1, 1)}, {ColorScale(1, 1)}),
       u"A color scale must have at least 2 values."},
      {"scale with too many colours", Format({TXlsCellRange(1, 1, 1, 1)}, {good, ColorScale(2, 3)}),
       u"The number of colors in the color scale must be the same as the number of values."},
      {"scale with too few colours", Format({TXlsCellRange(1, 1, 1, 1)}, {ColorScale(3, 2)}),
       u"The number of colors in the color scale must be the same as the number of values."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // CheckIsValid returns a code and GetString turns it into a text, so this covers both the
    // choice of code and the wording.
    EXPECT_EQ(TVevMessages::GetString(c.format.CheckIsValid()), std::u16string_view(c.text));
  }
}

TEST(ConditionalFormatValidity, ValidFormatsAtTheLimits) {
  const int32_t maxRow = TVevConsts::Get_MaxRowCount();
  const int32_t maxCol = TVevConsts::Get_MaxColCount();
  // Each graded rule has exactly the counts it needs: 2 thresholds for 3 icons, 4 for 5, and as
  // many colours as values. A data bar without ends is valid, and several rules may share priority
  // 1.
  const std::vector<IConditionalFormatRulePtr> rules{
      TConditionalDataBarRule_Create(1, u""),       IconSet(TCondFmtIconSet::Icons3Arrows, 2),
      IconSet(TCondFmtIconSet::Icons5Boxes, 4),     ColorScale(3, 3),
      TConditionalContainsTextRule_Create(2, true, u"x")};
  // The first and last cells of the sheet, each as a range of one cell, so equal top and bottom or
  // left and right are accepted.
  const TConditionalFormat format =
      Format({TXlsCellRange(1, 1, 1, 1), TXlsCellRange(maxRow, maxCol, maxRow, maxCol)}, rules);
  EXPECT_EQ(format.CheckIsValid(), CondFmtError::NoError);
  {
    // The XLS limits are smaller: the same last row is out of range there.
    TVevConsts::TLimitsScope older(1);
    // The format was built under the larger limits and is not changed, so the limits are applied
    // when checking, not when creating.
    EXPECT_EQ(format.CheckIsValid(), CondFmtError::BottomTooBig);
  }
}

namespace {

// One row of the table of kinds. Calling make gives a new rule each time, so tests can change what
// they get without affecting one another.
struct KindCase {
  TConditionalFormatKind kind;
  std::function<IConditionalFormatRulePtr()> make;
  // Changes one field of the rule's own (not the base's), so that it no longer equals the source.
  std::function<void(TConditionalFormatRule&)> change;
};

// Wraps a change written for one rule class so that it fits the common signature. T must be named
// by the caller, because it cannot be deduced from a generic lambda.
template <class T>
std::function<void(TConditionalFormatRule&)> On(std::function<void(T&)> f) {
  // The cast is to a reference, so a row that pairs a change with the wrong class throws
  // std::bad_cast instead of silently doing nothing.
  return [f](TConditionalFormatRule& r) { f(dynamic_cast<T&>(r)); };
}

// For kinds that have no field of their own to change besides the standard definition. The flag is
// set along with the pattern, because a definition may leave out a part that it does not apply.
void ChangeFill(TConditionalFormatStandardDefRule& r) {
  r.Get_FormatDef()->ApplyFill = TCondFmtApplyFill(true);
  r.Get_FormatDef()->Fill.Pattern = TVevPatternStyle::Solid;
}

// Every row must start valid, and its change must break equality. Most rows use priority 3 and the
// graded helpers use 1, so 4 is free for the test that changes the priority. The text changes
// include one of case only, "abc" to "ABC", which has to count as a difference.
std::vector<KindCase> AllKinds() {
  using K = TConditionalFormatKind;
  return {
      {K::Expression, [] { return TConditionalExpressionRule_Create(3, true, u"A1>0"); },
       On<TConditionalExpressionRule>([](auto& r) { r.Set_Formula(u"A1>1"); })},
      {K::CellIs,
       [] { return TConditionalCellIsRule_Create(3, true, TConditionType::Between, u"1", u"sum(B1:B2)"); },
       On<TConditionalCellIsRule>([](auto& r) { r.Set_ConditionType(TConditionType::NotBetween); })},
      {K::ColorScale, [] { return ColorScale(2, 2); },
       On<TConditionalColorScaleRule>([](auto& r) {
         r.Get_FormatDef()->ValuesAndColors->Colors->SetItems(0, TExcelColor::FromIndex(10));
       })},
      {K::DataBar,
       [] {
         // MinValue is null on a new data bar. It is set here because the row's change writes
         // through it.
         auto r = TConditionalDataBarRule_Create(3, u"");
         r->Get_FormatDef()->MinValue = TConditionalFormatValueObject::Create(false, TCfvoType::Min, u"");
         r->Get_FormatDef()->MaxLength = 90;
         return r;
       },
       On<TConditionalDataBarRule>([](auto& r) { r.Get_FormatDef()->MinValue->ValueType = TCfvoType::AutoMin; })},
      {K::IconSet, [] { return IconSet(TCondFmtIconSet::Icons3Flags, 2); },
       On<TConditionalIconSetRule>([](auto& r) { r.Get_FormatDef()->Values->Items(1).Value = u"2"; })},
      {K::TopN, [] { return TConditionalTopNRule_Create(3, true, 10, false, true); },
       On<TConditionalTopNRule>([](auto& r) { r.Set_IsBottom(true); })},
      {K::UniqueValues, [] { return TConditionalUniqueValuesRule_Create(3, true); },
       On<TConditionalFormatStandardDefRule>(ChangeFill)},
      {K::DuplicateValues, [] { return TConditionalDuplicateValuesRule_Create(3, true); },
       On<TConditionalFormatStandardDefRule>(ChangeFill)},
      {K::ContainsText, [] { return TConditionalContainsTextRule_Create(3, true, u"abc"); },
       On<TConditionalBaseTextRule>([](auto& r) { r.Set_Text(u"ABC"); })},
      {K::NotContainsText, [] { return TConditionalNotContainsTextRule_Create(3, true, u"abc"); },
       On<TConditionalBaseTextRule>([](auto& r) { r.Set_Text(u"abd"); })},
      {K::BeginsWith, [] { return TConditionalBeginsWithTextRule_Create(3, true, u"abc"); },
       On<TConditionalBaseTextRule>([](auto& r) { r.Set_Text(u""); })},
      {K::EndsWith, [] { return TConditionalEndsWithTextRule_Create(3, true, u"abc"); },
       On<TConditionalBaseTextRule>([](auto& r) { r.Set_Text(u"x"); })},
      {K::ContainsBlanks, [] { return TConditionalContainsBlanksRule_Create(3, true); },
       On<TConditionalFormatStandardDefRule>(ChangeFill)},
      {K::NotContainsBlanks, [] { return TConditionalNotContainsBlanksRule_Create(3, true); },
       On<TConditionalFormatStandardDefRule>(ChangeFill)},
      {K::ContainsErrors, [] { return TConditionalContainsErrorsRule_Create(3, true); },
       On<TConditionalFormatStandardDefRule>(ChangeFill)},
      {K::NotContainsErrors, [] { return TConditionalNotContainsErrorsRule_Create(3, true); },
       On<TConditionalFormatStandardDefRule>(ChangeFill)},
      {K::TimePeriod, [] { return TConditionalTimePeriodRule_Create(3, true, TTimePeriod::LastWeek); },
       On<TConditionalTimePeriodRule>([](auto& r) { r.Set_TimePeriod(TTimePeriod::NextWeek); })},
      {K::AboveAverage, [] { return TConditionalAboveAverageRule_Create(3, true, true, false, 2); },
       On<TConditionalAboveAverageRule>([](auto& r) { r.Set_StdDev(1); })},
  };
}

} // namespace

TEST(ConditionalFormatRule, CloneIsEqualAndIndependentForEveryKind) {
  const std::vector<KindCase> kinds = AllKinds();
  // Guards the table itself: a new kind needs a new row and a new number here, or it would go
  // untested.
  ASSERT_EQ(kinds.size(), 18u);
  for (const KindCase& k : kinds) {
    SCOPED_TRACE(static_cast<int>(k.kind));
    const IConditionalFormatRulePtr source = k.make();
    EXPECT_EQ(source->Get_Kind(), k.kind);
    EXPECT_EQ(source->CheckIsValid(), CondFmtError::NoError);
    const IConditionalFormatRulePtr clone = source->Clone();
    ASSERT_NE(clone, source);
    // The pointers are dereferenced to compare the actual classes; typeid of the pointers would
    // give the same interface type for both.
    EXPECT_EQ(typeid(*clone), typeid(*source));
    EXPECT_TRUE(clone->Equals(source.get()));
    EXPECT_TRUE(source->Equals(clone.get()));
    // Where a kind has a definition, the clone must own another one. A shared definition would let
    // a change to the clone reach the source.
    if (source->Get_Definition()) EXPECT_NE(clone->Get_Definition(), source->Get_Definition());

    // A change of the clone's own fields (its definition included) leaves the source alone.
    const IConditionalFormatRulePtr untouched = source->Clone();
    // The second copy is taken before this change and serves as a record of the source. Comparing
    // the source with it afterwards shows whether the change leaked through.
    k.change(*clone);
    EXPECT_FALSE(clone->Equals(source.get()));
    EXPECT_TRUE(source->Equals(untouched.get()));

    // The base fields take part for every kind.
    const IConditionalFormatRulePtr other = source->Clone();
    // No row of the table creates a rule with priority 4, so this is a real change for each kind.
    other->Set_Priority(4);
    EXPECT_FALSE(other->Equals(source.get()));
  }
}

TEST(ConditionalFormatRule, EqualityAcrossKindsAndCase) {
  const std::vector<KindCase> kinds = AllKinds();
  // No rule equals a rule of another kind, nor a non-rule.
  const TConditionalFormatValueObject notARule;
  for (const KindCase& a : kinds) {
    const IConditionalFormatRulePtr ra = a.make();
    EXPECT_FALSE(ra->Equals(&notARule));
    EXPECT_FALSE(ra->Equals(nullptr));
    // Covers all ordered pairs, 18 * 17 = 306, so each two kinds are compared in both directions.
    // The temporary rule lives until the end of the full expression, long enough for Equals to use
    // its raw pointer.
    for (const KindCase& b : kinds)
      if (a.kind != b.kind) EXPECT_FALSE(ra->Equals(b.make().get())) << int(a.kind) << " " << int(b.kind);
  }
  // Formulas compare without case, texts with it.
  EXPECT_TRUE(TConditionalCellIsRule_Create(1, false, TConditionType::Equal, u"sum(a1:a2)", u"")
                  ->Equals(TConditionalCellIsRule_Create(1, false, TConditionType::Equal, u"SUM(A1:A2)", u"").get()));
  // The formula attached to a data bar follows the same rule as the formulas of a cell comparison.
  EXPECT_TRUE(TConditionalDataBarRule_Create(1, u"a1")->Equals(TConditionalDataBarRule_Create(1, u"A1").get()));
  EXPECT_FALSE(TConditionalContainsTextRule_Create(1, false, u"abc")
                   ->Equals(TConditionalContainsTextRule_Create(1, false, u"ABC").get()));
  // Equal rules keep identity hashes.
  const auto a = TConditionalUniqueValuesRule_Create(1, false);
  const auto b = TConditionalUniqueValuesRule_Create(1, false);
  EXPECT_TRUE(a->Equals(b.get()));
  // Only the stability of one object's hash is checked. Two equal rules may hash differently, so a
  // hash container cannot be relied on to find a rule by its content.
  EXPECT_EQ(a->GetHashCode(), a->GetHashCode());
}

TEST(ConditionalFormatRule, FormatCopiesShareRulesAndGradedRulesNeverStop) {
  const auto rule = TConditionalExpressionRule_Create(1, true, u"TRUE");
  const TConditionalFormat format = Format({TXlsCellRange(1, 1, 1, 1)}, {rule});
  // Copying a format copies the shared pointers, not the rules. A rule changed through the copy is
  // changed in the original too; Clone is the way to get a separate rule.
  const TConditionalFormat copy = format;
  EXPECT_EQ(copy.Rules[0], format.Rules[0]);
  // The factory of a graded rule takes no such argument, and the property reads false.
  EXPECT_FALSE(TConditionalIconSetRule_Create(1, u"")->Get_StopIfTrue());
}

TEST(ConditionalFormatDefinitions, EqualityIgnoresWhatDoesNotTakePart) {
  TConditionalFormatDefDataBar a, b;
  b.Colors->FillColor = TExcelColor::FromIndex(12);
  b.Direction = TDataBarDirection::RightToLeft;
  b.AxisPosition = TDataBarAxisPosition::None;
  b.GradientFill = true;
  EXPECT_TRUE(a.Equals(&b));
  // The hash has to ignore the same fields as Equals, or equal definitions would get different
  // hashes.
  EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
  // ShowValue does take part, and a is still at its default, so this one field ends the equality.
  b.ShowValue = true;
  EXPECT_FALSE(a.Equals(&b));

  TConditionalFormatDefIconSet i1, i2;
  i1.IconSet = i2.IconSet = TCondFmtIconSet::Icons3Stars;
  // Only the second set has a custom icon, yet the two stay equal. Code that must notice custom
  // icons has to compare them itself.
  i2.CustomIcons.push_back(TConditionalFormatCustomIconDef::Create(TCondFmtIconSet::Icons3Flags, 2));
  i1.Values->Add(TConditionalFormatValueObject::Create(true, TCfvoType::Number, u"=1"));
  i2.Values->Add(TConditionalFormatValueObject::Create(true, TCfvoType::Number, u"=1"));
  EXPECT_TRUE(i1.Equals(&i2));
  EXPECT_EQ(i1.GetHashCode(), i2.GetHashCode());
  // Equal colour scales hash alike too (their lists hash by content, not identity).
  const auto c1 = ColorScale(2, 2), c2 = ColorScale(2, 2);
  EXPECT_TRUE(c1->Get_FormatDef()->Equals(c2->Get_FormatDef()));
  EXPECT_EQ(c1->Get_FormatDef()->GetHashCode(), c2->Get_FormatDef()->GetHashCode());

  // A standard definition compares only the font parts it applies.
  TConditionalFormatDefStandard s1, s2;
  // The sizes differ from the start, but neither definition applies its size yet, so the
  // difference does not count.
  s1.Font.Size20 = 200;
  s2.Font.Size20 = 240;
  EXPECT_TRUE(s1.Equals(&s2));
  EXPECT_EQ(s1.GetHashCode(), s2.GetHashCode());
  // The flag is set on both sides, so what now makes them differ is 200 against 240 and not the
  // flag.
  s1.ApplyFont.Size20 = s2.ApplyFont.Size20 = true;
  EXPECT_FALSE(s1.Equals(&s2));
  // Levels the sizes again, so that the number format set next is the only difference left. It too
  // is ignored until its flag is on.
  s2.Font.Size20 = 200;
  s1.NumberFormat = u"0.00";
  EXPECT_TRUE(s1.Equals(&s2));
  s1.ApplyNumberFormat = s2.ApplyNumberFormat = true;
  EXPECT_FALSE(s1.Equals(&s2));
  EXPECT_FALSE(s1.Equals(&a));
}

TEST(ConditionalFormatDefinitions, IconSetClonesAndCounts) {
  EXPECT_EQ(TConditionalFormatDefIconSet::GetIconCount(TCondFmtIconSet::Icons4Rating), 4);
  EXPECT_EQ(TConditionalFormatDefIconSet::GetIconCount(TCondFmtIconSet::NoIcons), 0);
  // Values outside the enum give 0, the same as NoIcons, so a caller can pass a number read from
  // elsewhere without checking it first.
  EXPECT_EQ(TConditionalFormatDefIconSet::GetIconCount(static_cast<TCondFmtIconSet>(21)), 0);
  EXPECT_EQ(TConditionalFormatDefIconSet::GetIconCount(static_cast<TCondFmtIconSet>(-1)), 0);

  TConditionalFormatDefIconSet source;
  source.IconSet = TCondFmtIconSet::Icons3Arrows;
  source.CustomIcons.push_back(TConditionalFormatCustomIconDef::Create(TCondFmtIconSet::Icons3Flags, 1));
  auto clone = source.Clone();
  // Clone returns the base type, hence the cast. The list of custom icons has to be copied with
  // its elements, so the source keeps index 1.
  static_cast<TConditionalFormatDefIconSet&>(*clone).CustomIcons[0].IconIndex = 2;
  EXPECT_EQ(source.CustomIcons[0].IconIndex, 1);
  // Three arrows need two thresholds and this definition has none. The custom icon does not lift
  // that requirement.
  EXPECT_EQ(source.CheckIsValid(), CondFmtError::IconSetValueCount);
}

TEST(ConditionalFormatDefinitions, ListsCheckTheirIndexes) {
  TConditionalFormatValueList values;
  // Null items are dropped without an error, so stored items can be used without a null check.
  values.Add(nullptr);
  EXPECT_EQ(values.Count(), 0);
  values.Add(TConditionalFormatValueObject::Create(true, TCfvoType::Percentile, u"50"));
  EXPECT_EQ(values.Items(0).Value, u"50");
  // With one item, 1 is the first index past the end. The check also covers negative indexes, and
  // in an empty list even 0 is refused.
  EXPECT_THROW(values.Items(1), EArgumentOutOfRangeException);
  EXPECT_THROW(values.Items(-1), EArgumentOutOfRangeException);
  TConditionalFormatColorList colors;
  EXPECT_THROW(colors.Items(0), EArgumentOutOfRangeException);
}

TEST(ConditionalFormatDrawing, InactiveIconIsZeroed) {
  // An inactive result drops the icon it is given, so no stale icon can be read from it. HideValue
  // is kept, because the value may have to be hidden even when no icon is drawn.
  const auto icon = TDrawingConditionalFormatIconSet::Create(
      false, TConditionalFormatCustomIconDef::Create(TCondFmtIconSet::Icons5Arrows, 3), true);
  EXPECT_EQ(icon.Icon.IconSet, TCondFmtIconSet::NoIcons);
  EXPECT_EQ(icon.Icon.IconIndex, 0);
  EXPECT_TRUE(icon.HideValue);
  const auto active = TDrawingConditionalFormatIconSet::Create(
      true, TConditionalFormatCustomIconDef::Create(TCondFmtIconSet::Icons5Arrows, 3), false);
  // A data bar built by default is inactive, so this result carries an icon only. Each part tells
  // by its own Active flag whether it applies.
  auto info = TDrawingConditionalFormat_Create(TDrawingConditionalFormatDataBar(), active);
  EXPECT_EQ(info->IconSet().Icon.IconIndex, 3);
  EXPECT_FALSE(info->DataBar().Active);
}

} // namespace file_ConditionalFormatTest
