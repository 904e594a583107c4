/*
 * Checks stored conditional-format thresholds and the graded definitions built from them, using
 * workbooks so that cell references and sheet names resolve. A threshold's text is parsed into
 * formula tokens, and the tests follow these through calculating, caching, printing, cloning and
 * comparing. A range of sorted values feeds the kinds that depend on the formatted cells, while
 * the number and formula kinds read the tokens. The later tests take colour scales, icon sets and
 * data bars from the public model to the stored one and back, and copy thresholds into another
 * workbook.
 */
#include "sarvex/condfmt/ConditionalFormatDefDXF.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "../api/WorkbookFixtures.h"
#include "../core/ErrorOf.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/Workbook.h"

using namespace sarvex;

namespace {

// A workbook whose first sheet holds 7 in A1, a text in A2 and a formula with a cached 3 in A3.
class Thresholds : public ::testing::Test {
protected:
  // Runs before each test, so every test starts from a new workbook. It needs two sheets because
  // several tests refer to Sheet2. Rows come before columns, so (2, 1) is A2.
  void SetUp() override {
    xls.NewFile(2, TExcelFileFormat::v2010);
    xls.SetCellValue(1, 1, TCellValue(7.0));
    xls.SetCellValue(2, 1, TCellValue(u"text"));
    xls.SetCellValue(3, 1, TCellValue(TFormula::Create(u"=1+2", TSingleFormulaValue(3.0))));
  }

  // The last argument is false, so a text that isn't empty must start with "="; without it the
  // constructor throws. Relative references are anchored at the zero-based cell (0, 0), which is
  // A1.
  std::unique_ptr<TConditionalFormatValueObjectDXF> Make(TCfvoType type, std::u16string_view text) {
    return std::make_unique<TConditionalFormatValueObjectDXF>(&xls, true, type, text, 0, 0, false);
  }

  TXlsFile xls;
};

// The input must be in ascending order, since the ends are taken from the front and back without a
// search. For {10, 20, 30} they become 10 and 30; for an empty list they keep their defaults.
TCondFmtValueRange Over(const std::vector<double>& sorted) {
  TCondFmtValueRange r;
  r.SortedValues = sorted;
  if (!sorted.empty()) {
    r.Smallest = sorted.front();
    r.Largest = sorted.back();
  }
  return r;
}

} // namespace

TEST_F(Thresholds, CalcValueByKind) {
  // Case holds references to these lists, so they are named here and outlive the table.
  const std::vector<double> tenToThirty{10, 20, 30}, oneToFour{1, 2, 3, 4}, one{5}, none{}, fiveToNine{5, 9},
      minusThreeToNine{-3, 9}, minusNineToMinusTwo{-9, -2};
  struct Case {
    const char* name;
    TCfvoType type;
    const char16_t* text;
    const std::vector<double>& values;
    bool ok;
    double result;
  };
  // Percent interpolates between the ends: 50 over 10 to 30 gives 10 + 20 * 0.5 = 20. Percentile
  // interpolates between neighbouring positions: 50 over four values lands at 0.5 * 3 = 1.5,
  // halfway between 2 and 3, so 2.5. The automatic ends include zero, so 5 to 9 starts at 0, but
  // -3 to 9 starts at -3. Formulas are not calculated: constants, signs and single cells give a
  // value, while SUM(1,2) and A1+1 give none.
  const Case cases[] = {
      {"percent", TCfvoType::Percent, u"=50", tenToThirty, true, 20},
      {"percent above 100", TCfvoType::Percent, u"=150", tenToThirty, false, 0},
      {"percent below 0", TCfvoType::Percent, u"=-1", tenToThirty, false, 0},
      {"percentile between values", TCfvoType::Percentile, u"=50", oneToFour, true, 2.5},
      {"percentile on a value", TCfvoType::Percentile, u"=100", oneToFour, true, 4},
      {"percentile 0", TCfvoType::Percentile, u"=0", oneToFour, true, 1},
      {"percentile of one value", TCfvoType::Percentile, u"=30", one, true, 5},
      {"percentile of no values", TCfvoType::Percentile, u"=50", none, false, 0},
      {"min", TCfvoType::Min, u"", tenToThirty, true, 10},
      {"max", TCfvoType::Max, u"", tenToThirty, true, 30},
      {"auto min above 0", TCfvoType::AutoMin, u"", fiveToNine, true, 0},
      {"auto min below 0", TCfvoType::AutoMin, u"", minusThreeToNine, true, -3},
      {"auto max below 0", TCfvoType::AutoMax, u"", minusNineToMinusTwo, true, 0},
      {"number without formula", TCfvoType::Number, u"", none, true, 0},
      {"number with a sign", TCfvoType::Number, u"=-2.5", none, true, -2.5},
      {"number with two signs", TCfvoType::Number, u"=-(+-4)", none, true, 4},
      {"text", TCfvoType::Number, u"=\"a\"", none, false, 0},
      {"boolean", TCfvoType::Formula, u"=TRUE", none, false, 0},
      {"cell", TCfvoType::Formula, u"=$A$1", none, true, 7},
      {"negated cell", TCfvoType::Number, u"=-A1", none, true, -7},
      {"formula cell gives its cached result", TCfvoType::Formula, u"=A3", none, true, 3},
      {"text cell", TCfvoType::Formula, u"=A2", none, false, 0},
      {"empty cell", TCfvoType::Number, u"=B9", none, true, 0},
      {"cell of another sheet", TCfvoType::Number, u"=Sheet1!A1", none, true, 7},
      {"needs calculation", TCfvoType::Formula, u"=SUM(1,2)", none, false, 0},
      {"arithmetic", TCfvoType::Number, u"=A1+1", none, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto threshold = Make(c.type, c.text);
    // Starts at a value no row expects, so a row with result 0 also proves that CalcValue writes
    // its output when it fails.
    double result = -1;
    // Sheet 1 is where references without a sheet name are looked up, which is why =A1 finds the
    // 7.
    EXPECT_EQ(threshold->CalcValue(&xls, 1, Over(c.values), result), c.ok);
    EXPECT_DOUBLE_EQ(result, c.result);
  }
}

TEST_F(Thresholds, NoValueThatIsNotFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const std::vector<double> values{nan};
  TCondFmtValueRange range;
  // Filled by hand instead of through Over, which would take both ends from the single NaN and
  // could not give an infinite Largest.
  range.SortedValues = values;
  range.Smallest = nan;
  range.Largest = inf;
  for (TCfvoType type : {TCfvoType::Min, TCfvoType::Max, TCfvoType::Percent, TCfvoType::Percentile,
                         TCfvoType::AutoMin, TCfvoType::AutoMax}) {
    SCOPED_TRACE(static_cast<int>(type));
    // 50 is a valid percentage, so the percent and percentile kinds can fail here only because of
    // the values in the range.
    auto threshold = Make(type, u"=50");
    double result = -1;
    EXPECT_FALSE(threshold->CalcValue(&xls, 1, range, result));
    EXPECT_EQ(result, 0);
    // Caching a failed calculation must leave the cache without a value, not with the 0 that
    // CalcValue wrote.
    threshold->CacheValue(&xls, 1, range);
    EXPECT_FALSE(threshold->GetCachedValue(result));
  }
  // An unknown kind has no value either.
  double unknown = -1;
  // The formula and the range are both usable, so only the kind can be the cause of the failure.
  EXPECT_FALSE(Make(static_cast<TCfvoType>(8), u"=1")->CalcValue(&xls, 1, Over({1, 2}), unknown));
  auto cached = Make(TCfvoType::Max, u"");
  // The counterpart of the loop above: with finite values the maximum of {1, 2} is cached and read
  // back.
  cached->CacheValue(&xls, 1, Over({1, 2}));
  double value = 0;
  EXPECT_TRUE(cached->GetCachedValue(value));
  EXPECT_EQ(value, 2);
}

TEST_F(Thresholds, TextsParseAndPrintInBothForms) {
  // XLSX texts come without "=" and relative to the format's first cell.
  const auto fromXlsx =
      std::make_unique<TConditionalFormatValueObjectDXF>(&xls, true, TCfvoType::Number, u"B3*2", 2, 1, true);
  // The parser's anchor (2, 1) is zero-based and so is B3 itself. Printing from the same anchor
  // must therefore give B3 back.
  EXPECT_EQ(fromXlsx->ValueText(nullptr, true, 2, 1), u"B3*2");
  EXPECT_EQ(fromXlsx->ValueText(nullptr, false, 2, 1), u"=B3*2");
  // Relative references are kept as distances from the anchor, so the same tokens printed one row
  // lower give B4 while the constant stays.
  EXPECT_EQ(fromXlsx->ValueText(nullptr, true, 3, 1), u"B4*2");
  EXPECT_FALSE(fromXlsx->HasExternRefs);
  EXPECT_TRUE(Make(TCfvoType::Number, u"=Sheet2!A1")->HasExternRefs);
  // A threshold without a formula prints nothing at all, not a lone "=", even in the form that
  // adds the sign.
  EXPECT_EQ(Make(TCfvoType::Min, u"")->ValueText(nullptr, false), u"");

  // A text the parser refuses raises its message and leaves the object as it was.
  auto threshold = Make(TCfvoType::Number, u"=5");
  // The new text has to be parsed before any field is replaced; otherwise the old =5 would be lost
  // when the parser throws.
  EXPECT_NE(test::ErrorOf([&] { threshold->SetValue(&xls, u"=5+", 0, 0, false); }), u"(no error)");
  EXPECT_EQ(threshold->ValueText(nullptr, false), u"=5");
  EXPECT_NE(test::ErrorOf([&] { Make(TCfvoType::Number, u"5"); }), u"(no error)");
}

TEST_F(Thresholds, CloneAndEquality) {
  auto source = Make(TCfvoType::Percentile, u"=A1");
  source->CacheValue(&xls, 1, Over({}));
  // An empty range gives a percentile no value, so the flag is set by hand. The clone must not
  // take it over, and the two must still be equal, so cache state stays out of equality.
  source->CachedValueValid = true;
  const auto clone = source->Clone(nullptr);
  EXPECT_TRUE(clone->Equals(source.get()));
  EXPECT_EQ(clone->GetHashCode(), source->GetHashCode());
  EXPECT_FALSE(clone->CachedValueValid);
  // Each threshold owns its token list, so adjusting the formula of one cannot change the other.
  EXPECT_NE(clone->FormulaTokens.get(), source->FormulaTokens.get());
  EXPECT_FALSE(Make(TCfvoType::Percentile, u"=A2")->Equals(source.get()));
  EXPECT_FALSE(Make(TCfvoType::Percent, u"=A1")->Equals(source.get()));
  // No tokens and an empty token list are the same threshold.
  TConditionalFormatValueObjectDXF none(true, TCfvoType::Min, nullptr, false);
  TConditionalFormatValueObjectDXF empty(true, TCfvoType::Min, std::make_unique<TParsedTokenList>(), false);
  EXPECT_TRUE(none.Equals(&empty));
}

TEST_F(Thresholds, ListsMoveAndKeepTheirItemsOnBadTexts) {
  TConditionalFormatValueListDXF target;
  target.Add(Make(TCfvoType::Number, u"=1"));
  // A null item is ignored, so the count stays 1 and index 1 is past the end.
  target.Add(nullptr);
  EXPECT_EQ(target.Count(), 1);
  EXPECT_THROW(target.Items(1), EArgumentOutOfRangeException);

  // A null source leaves the list alone, unlike an empty source, which clears it further down.
  target.MoveFrom(nullptr);
  EXPECT_EQ(target.Count(), 1);
  TConditionalFormatValueListDXF source;
  source.Add(Make(TCfvoType::Number, u"=2"));
  source.Add(Make(TCfvoType::Number, u"=3"));
  // Moving replaces the target's items instead of appending: 1 item and 2 moved ones leave 2, not
  // 3. The source ends up empty.
  target.MoveFrom(&source);
  EXPECT_EQ(target.Count(), 2);
  EXPECT_EQ(source.Count(), 0);
  target.MoveFrom(&source);
  EXPECT_EQ(target.Count(), 0);

  // The first text is good and the second is not, so the copy fails halfway. The target must keep
  // its old =1, which means all items are converted before any is replaced.
  TConditionalFormatValueList bad;
  bad.Add(TConditionalFormatValueObject::Create(true, TCfvoType::Number, u"=4"));
  bad.Add(TConditionalFormatValueObject::Create(true, TCfvoType::Number, u"=SUM("));
  target.Add(Make(TCfvoType::Number, u"=1"));
  EXPECT_NE(test::ErrorOf([&] { target.CopyFrom(&xls, &bad, true); }), u"(no error)");
  ASSERT_EQ(target.Count(), 1);
  EXPECT_EQ(target.Items(0).ValueText(nullptr, false), u"=1");
}

namespace {

// Builds a public threshold. Its text is only stored here; parsing happens on conversion to the
// stored form, which is where a bad formula throws.
std::unique_ptr<TConditionalFormatValueObject> Cfvo(TCfvoType type, std::u16string value, bool ge = true) {
  return TConditionalFormatValueObject::Create(ge, type, std::move(value));
}

} // namespace

TEST_F(Thresholds, GradedDefinitionsConvertBothWays) {
  // Needed on the way back, where tokens are printed as texts again and a reference such as
  // Sheet2!$B$2 needs its sheet name.
  TWorkbookGlobals* globals = test::ModelOf(xls).Globals.get();

  // Colour scale: values and colours in order.
  auto scale = TConditionalColorScaleRule_Create(1, u"");
  scale->Get_FormatDef()->ValuesAndColors->Values->Add(Cfvo(TCfvoType::Min, u""));
  scale->Get_FormatDef()->ValuesAndColors->Values->Add(Cfvo(TCfvoType::Percentile, u"=50"));
  // One threshold that refers to another sheet is enough to make the whole definition report
  // external references.
  scale->Get_FormatDef()->ValuesAndColors->Values->Add(Cfvo(TCfvoType::Number, u"=Sheet2!$B$2", false));
  for (int i = 0; i < 3; ++i) scale->Get_FormatDef()->ValuesAndColors->Colors->Add(TExcelColor::FromIndex(10 + i));
  const auto scaleDxf = TConditionalFormatDefColorScaleDXF::FromPublicColorScale(&xls, scale->Get_FormatDef());
  EXPECT_TRUE(scaleDxf->HasExternRefs());
  ASSERT_EQ(scaleDxf->Thresholds().size(), 3u);
  // The receiving rule is created with the same priority and formula as the source, because rule
  // equality compares those as well as the definition.
  const auto scaleBack = scaleDxf->ToPublicColorScale(globals, TConditionalColorScaleRule_Create(1, u""));
  EXPECT_TRUE(scaleBack->Equals(scale.get()));

  // Icon set: the stored list starts with the first icon's threshold, which the public one omits.
  auto icons = TConditionalIconSetRule_Create(1, u"");
  icons->Get_FormatDef()->IconSet = TCondFmtIconSet::Icons3Arrows;
  // Three icons need two public thresholds. The stored list puts "percent, at least 0" in front,
  // giving 3, and the way back drops it again, giving 2.
  icons->Get_FormatDef()->Values->Add(Cfvo(TCfvoType::Percent, u"=33"));
  icons->Get_FormatDef()->Values->Add(Cfvo(TCfvoType::Percent, u"=67"));
  icons->Get_FormatDef()->Reverse = true;
  icons->Get_FormatDef()->CustomIcons = {TConditionalFormatCustomIconDef::Create(TCondFmtIconSet::Icons3Flags, 1),
                                         TConditionalFormatCustomIconDef::Create(TCondFmtIconSet::NoIcons, 0),
                                         TConditionalFormatCustomIconDef::Create(TCondFmtIconSet::Icons3Stars, 2)};
  const auto iconsDxf = TConditionalFormatDefIconSetDXF::FromPublicIconSet(&xls, icons->Get_FormatDef());
  ASSERT_EQ(iconsDxf->Values->Count(), 3);
  const TConditionalFormatValueObjectDXF& first = iconsDxf->Values->Items(0);
  EXPECT_EQ(first.ValueType, TCfvoType::Percent);
  EXPECT_TRUE(first.GreaterOrEqual);
  EXPECT_EQ(first.ValueText(globals, true), u"0");
  EXPECT_TRUE(iconsDxf->IsCustom());
  const auto iconsBack = iconsDxf->ToPublicIconSet(globals, TConditionalIconSetRule_Create(1, u""));
  EXPECT_TRUE(iconsBack->Equals(icons.get()));
  // Compared separately because equality of icon sets ignores custom icons, so the check above
  // would pass without them.
  EXPECT_EQ(iconsBack->Get_FormatDef()->CustomIcons, icons->Get_FormatDef()->CustomIcons);
  EXPECT_EQ(iconsBack->Get_FormatDef()->Values->Count(), 2);

  // Data bar: missing ends become the automatic ones; every field comes back.
  auto bar = TConditionalDataBarRule_Create(1, u"");
  TConditionalFormatDefDataBar& b = *bar->Get_FormatDef();
  b.MaxLength = 90;
  b.MinLength = 10;
  b.ShowValue = true;
  b.Border = true;
  b.GradientFill = true;
  b.Direction = TDataBarDirection::RightToLeft;
  b.NegativeBarBorderColorSameAsPositive = true;
  b.AxisPosition = TDataBarAxisPosition::Middle;
  b.Colors->AxisColor = TExcelColor::FromIndex(8);
  const auto barDxf = TConditionalFormatDefDataBarDXF::FromPublicDataBar(&xls, &b);
  ASSERT_EQ(barDxf->Values->Count(), 2);
  EXPECT_EQ(barDxf->Values->Items(0).ValueType, TCfvoType::AutoMin);
  EXPECT_EQ(barDxf->Values->Items(1).ValueType, TCfvoType::AutoMax);
  EXPECT_FALSE(barDxf->Values->Items(0).GreaterOrEqual);
  const auto barBack = barDxf->ToPublicDataBar(globals, TConditionalDataBarRule_Create(1, u""));
  const TConditionalFormatDefDataBar& back = *barBack->Get_FormatDef();
  ASSERT_TRUE(back.MinValue && back.MaxValue);
  EXPECT_EQ(back.MinValue->ValueType, TCfvoType::AutoMin);
  EXPECT_EQ(back.MaxValue->Value, u"");
  // Direction, axis position, gradient and colours take no part in data bar equality, so each is
  // checked by itself.
  EXPECT_EQ(back.Direction, TDataBarDirection::RightToLeft);
  EXPECT_EQ(back.AxisPosition, TDataBarAxisPosition::Middle);
  EXPECT_TRUE(back.Border && back.GradientFill && back.NegativeBarBorderColorSameAsPositive);
  EXPECT_EQ(back.Colors->AxisColor, TExcelColor::FromIndex(8));
  // The source still has null ends while the converted rule has automatic ones. Giving the source
  // the same ends lets the rest of the two rules be compared.
  b.MinValue = Cfvo(TCfvoType::AutoMin, u"", false);
  b.MaxValue = Cfvo(TCfvoType::AutoMax, u"", false);
  EXPECT_TRUE(barBack->Equals(bar.get()));

  // A definition of another class converts to an empty one.
  EXPECT_EQ(TConditionalFormatDefIconSetDXF::FromPublicIconSet(&xls, &b)->Values->Count(), 0);
  EXPECT_EQ(TConditionalFormatDefDataBarDXF::FromPublicDataBar(&xls, nullptr)->Values->Count(), 0);
}

TEST_F(Thresholds, StoredDefinitionsCloneAndCompare) {
  auto bar = TConditionalDataBarRule_Create(1, u"");
  bar->Get_FormatDef()->MinValue = Cfvo(TCfvoType::Number, u"=A1");
  const auto a = TConditionalFormatDefDataBarDXF::FromPublicDataBar(&xls, bar->Get_FormatDef());
  const auto b = a->Clone(nullptr);
  EXPECT_TRUE(a->Equals(b.get()));
  EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
  // The fill colour and the gradient are left out of stored equality too, so changing them keeps
  // the two definitions equal.
  b->Colors->FillColor = TExcelColor::FromIndex(20);
  b->GradientFill = !a->GradientFill;
  EXPECT_TRUE(a->Equals(b.get()));
  // The threshold kind does count. The source must keep Number afterwards, which shows that the
  // clone has its own thresholds.
  b->Values->Items(0).ValueType = TCfvoType::Formula;
  EXPECT_FALSE(a->Equals(b.get()));
  EXPECT_EQ(a->Values->Items(0).ValueType, TCfvoType::Number);
}

TEST_F(Thresholds, CopiesIntoAnotherWorkbookKeepTheirReferences) {
  TXlsFile dest;
  dest.NewFile(3, TExcelFileFormat::v2010);
  TWorkbookGlobals* from = test::ModelOf(xls).Globals.get();
  TWorkbookGlobals* to = test::ModelOf(dest).Globals.get();
  TConditionalFormatValueListDXF list;
  list.Add(Make(TCfvoType::Number, u"=Sheet2!$B$2"));
  list.Add(Make(TCfvoType::Percent, u"=$A$1"));
  list.Add(std::make_unique<TConditionalFormatValueObjectDXF>(false, TCfvoType::Max, nullptr, false));
  // Gives the clone both workbooks, source first, so that a reference to another sheet can be
  // carried over to the destination.
  TSheetInfo info(-1, 0, 0, from, to, nullptr, nullptr, false);
  const auto copy = list.Clone(&info);
  ASSERT_EQ(copy->Count(), 3);
  // Printed with the destination's globals, so the name must be found through that workbook, not
  // the source.
  EXPECT_EQ(copy->Items(0).ValueText(to, true), u"Sheet2!$B$2");
  EXPECT_TRUE(copy->Items(0).HasExternRefs);
  EXPECT_EQ(copy->Items(1).ValueText(to, true), u"$A$1");
  // A threshold without tokens stays without them; the copy does not create an empty list.
  EXPECT_EQ(copy->Items(2).FormulaTokens, nullptr);
  EXPECT_TRUE(copy->Equals(&list));
}
