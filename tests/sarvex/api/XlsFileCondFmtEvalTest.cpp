// The format a cell shows under its sheet's conditional formats: every rule kind against a column
// of values, precedence and stop-if-true, colour scales, data bars and icons, statistics going
// stale with the cells, the index after a format goes, and rules that cannot apply (formulas that
// need a calculation engine, differential formats the workbook lacks) traced once and kept.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/DateUtils.h"
#include "tools/CondFmtCellDump.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/condfmt/ConditionalFormat.h"
#include "sarvex/condfmt/ConditionalFormatDXFList.h"
#include "sarvex/condfmt/DrawingConditionalFormat.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

using namespace sarvex;

namespace {

const TExcelColor Red = TExcelColor::FromArgb(255, 0, 0);
const TExcelColor Blue = TExcelColor::FromArgb(0, 0, 255);

// Collects the messages of conditional-format recovery errors while a TListenerScope has it
// registered. Tests read Messages after the scope has closed, so the object is declared outside
// the scope's block.
class TCondFmtTrace : public ISarvexTraceListener {
public:
  void OnError(const TSarvexErrorInfo& e) override {
    // Errors of other kinds are dropped, so the size of Messages counts conditional-format entries
    // alone.
    if (e.ErrorKind() == SarvexError::RecoveryConditionalFormat) Messages.push_back(e.Message());
  }
  std::vector<std::u16string> Messages;
};

// A workbook whose column A holds the values (an empty value leaves the cell out).
std::unique_ptr<TXlsFile> Column(const std::vector<TCellValue>& values) {
  auto xls = std::make_unique<TXlsFile>();
  xls->NewFile(1);
  // Index i goes to row i + 1. A skipped value still uses up its row: in a ten-value column whose
  // index 6 is empty, A7 stays unset and index 7 lands in A8.
  for (size_t i = 0; i < values.size(); ++i)
    if (!values[i].IsEmpty()) xls->SetCellValue(static_cast<int32_t>(i) + 1, 1, values[i]);
  return xls;
}

// Gives the rule a solid fill by changing its own format definition in place. The same pointer
// comes back with its concrete type, so a caller can go on to set the font through Get_FormatDef.
template <class TRulePtr>
TRulePtr Filled(TRulePtr rule, const TExcelColor& color = Red) {
  TConditionalFormatDefStandard& def = *rule->Get_FormatDef();
  def.ApplyFill = TCondFmtApplyFill(true);
  def.Fill.Pattern = TVevPatternStyle::Solid;
  def.Fill.FgColor = color;
  def.Fill.BgColor = color;
  return rule;
}

// Puts all the rules into one conditional format over column A from row 1 to the given row.
// Precedence between them comes from the priority number each rule was created with.
void Add(TXlsFile& xls, int32_t rows, std::vector<IConditionalFormatRulePtr> rules) {
  xls.AddConditionalFormat(TConditionalFormat::Create({TXlsCellRange(1, 1, rows, 1)}, std::move(rules), false));
}

// Evaluates the cell starting from format 0. The result is null when no rule changed the format.
// Bars and icons come back through drawing instead, so a cell can have a null format and still
// have something to draw.
TVevFormat Shown(TXlsFile& xls, int32_t row, int32_t col, std::unique_ptr<TConditionalFormatDrawingInfo>& drawing) {
  return xls.ConditionallyModifyFormat(xls.GetFormat(0), row, col, false, drawing);
}

// One character per row of column A: x where a rule changed the format, . where none did.
std::string Marks(TXlsFile& xls, int32_t rows) {
  // The drawing is thrown away, so a data bar or icon on its own would show as a dot. This helper
  // suits only rules that change the format.
  std::string out;
  std::unique_ptr<TConditionalFormatDrawingInfo> drawing;
  for (int32_t r = 1; r <= rows; ++r) out += Shown(xls, r, 1, drawing).IsNull() ? '.' : 'x';
  return out;
}

TCellValue Err() { return TCellValue(TVevFormulaErrorValue::ErrDiv0); }

} // namespace

// Each rule kind runs alone over the same ten values, and its result is compared as a
// ten-character string in which character n stands for row n.
TEST(XlsFileCondFmtEval, EveryKindAgainstAColumn) {
  // 5, 7, 10, 12, "Abc", #DIV/0!, (empty), 3, 12, "xabcx"
  const std::vector<TCellValue> values{5, 7, 10, 12, u"Abc", Err(), TCellValue(), 3, 12, u"xabcx"};
  struct TCase {
    const char* Name;
    IConditionalFormatRulePtr Rule;
    const char* Marks;
  };
  // The statistics cases work on the six numbers 5, 7, 10, 12, 3 and 12. Their average is 49/6,
  // about 8.17, so 10 and both 12s lie above it and 5, 7 and 3 below. Ten percent of six cells is
  // 0.6, yet one cell is still marked, the 3 in row 8. Among the uniques the error cell counts as
  // a value and the empty cell does not.
  const TCase cases[] = {
      // Bounds in either order; never an error cell.
      {"between 10 and 5", Filled(TConditionalCellIsRule_Create(1, false, TConditionType::Between, u"=10", u"=5")),
       "xxx......."},
      {"not between", Filled(TConditionalCellIsRule_Create(1, false, TConditionType::NotBetween, u"=5", u"=10")),
       "...xx.xxxx"},
      {"greater than", Filled(TConditionalCellIsRule_Create(1, false, TConditionType::GreaterThan, u"=10", u"")),
       "...xx...xx"},
      // A sign before a number is a constant; empty cells count as 0 and texts above numbers.
      {"above a negative constant",
       Filled(TConditionalCellIsRule_Create(1, false, TConditionType::GreaterThan, u"=-1", u"")), "xxxxx.xxxx"},
      {"equal to a cell", Filled(TConditionalCellIsRule_Create(1, false, TConditionType::Equal, u"=$A$4", u"")),
       "...x....x."},
      {"top 2 with ties", Filled(TConditionalTopNRule_Create(1, false, 2, false, false)), "...x....x."},
      {"bottom 10 percent", Filled(TConditionalTopNRule_Create(1, false, 10, true, true)), ".......x.."},
      {"above average", Filled(TConditionalAboveAverageRule_Create(1, false, false, false, 0)), "..xx....x."},
      {"below average", Filled(TConditionalAboveAverageRule_Create(1, false, true, false, 0)), "xx.....x.."},
      {"duplicates", Filled(TConditionalDuplicateValuesRule_Create(1, false)), "...x....x."},
      {"uniques", Filled(TConditionalUniqueValuesRule_Create(1, false)), "xxx.xx.x.x"},
      {"contains, any case", Filled(TConditionalContainsTextRule_Create(1, false, u"ABC")), "....x....x"},
      {"contains a wildcard", Filled(TConditionalContainsTextRule_Create(1, false, u"a?c")), "....x....x"},
      {"not contains", Filled(TConditionalNotContainsTextRule_Create(1, false, u"abc")), "xxxx.xxxx."},
      {"begins with", Filled(TConditionalBeginsWithTextRule_Create(1, false, u"ab")), "....x....."},
      {"begins with nothing", Filled(TConditionalBeginsWithTextRule_Create(1, false, u"")), "xxxxxxxxxx"},
      {"ends with", Filled(TConditionalEndsWithTextRule_Create(1, false, u"BCX")), ".........x"},
      {"blanks", Filled(TConditionalContainsBlanksRule_Create(1, false)), "......x..."},
      {"not blanks", Filled(TConditionalNotContainsBlanksRule_Create(1, false)), "xxxxxx.xxx"},
      {"errors", Filled(TConditionalContainsErrorsRule_Create(1, false)), ".....x...."},
      {"not errors", Filled(TConditionalNotContainsErrorsRule_Create(1, false)), "xxxxx.xxxx"},
      {"expression of a constant", Filled(TConditionalExpressionRule_Create(1, false, u"=TRUE")), "xxxxxxxxxx"},
      {"expression of a relative cell", Filled(TConditionalExpressionRule_Create(1, false, u"=A1")),
       "xxxx...xx."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh workbook for each case keeps the rules of earlier cases from marking cells here.
    const auto xls = Column(values);
    Add(*xls, 10, {c.Rule});
    EXPECT_EQ(Marks(*xls, 10), c.Marks);
  }
}

// Checks each period as a span of days around a fixed today, with the workbook's clock replaced
// through LocalNow so that the result does not depend on the day the test runs.
TEST(XlsFileCondFmtEval, TimePeriodsFollowTheInjectedClock) {
  // Sunday 2024-03-10.
  morvaine::runtime::TDateTime today = 0, d = 0;
  ASSERT_TRUE(morvaine::runtime::TryEncodeDate(2024, 3, 10, today));
  // Day 1 is Sunday, so today opens its week: this week runs from day 0 to 6, last week from -7 to
  // -1 and next week from 7 to 13.
  ASSERT_EQ(morvaine::runtime::DayOfWeek(today), 1);
  // Days from today: -13 .. 14 in rows 1..28.
  std::vector<TCellValue> values;
  // The cells hold a time of day as well, three quarters through the day. Periods must compare
  // whole days, or the fraction would push a cell over a boundary.
  for (int32_t k = -13; k <= 14; ++k) values.emplace_back(today + k + 0.75);
  struct TCase {
    TTimePeriod Period;
    int32_t First, Last; // days from today
  };
  // The month spans are cut off by the column's ends. March 1 is day -9 and row 28 is March 24, so
  // this month covers -9 to 14. Last month covers -13 to -10, February 26 to 29 of a leap year.
  const TCase cases[] = {{TTimePeriod::Today, 0, 0},      {TTimePeriod::Yesterday, -1, -1},
                         {TTimePeriod::Tomorrow, 1, 1},   {TTimePeriod::Last7Days, -6, 0},
                         {TTimePeriod::ThisWeek, 0, 6},   {TTimePeriod::LastWeek, -7, -1},
                         {TTimePeriod::NextWeek, 7, 13},  {TTimePeriod::ThisMonth, -9, 14},
                         {TTimePeriod::LastMonth, -13, -10}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Period));
    const auto xls = Column(values);
    // The clock stands at 0.3 of the day while today's cell is at 0.75. A cell later than the
    // present moment still counts as today and as within the last seven days.
    xls->LocalNow = [today] { return today + 0.3; };
    Add(*xls, 28, {Filled(TConditionalTimePeriodRule_Create(1, false, c.Period))});
    std::string expected;
    for (int32_t k = -13; k <= 14; ++k) expected += k >= c.First && k <= c.Last ? 'x' : '.';
    EXPECT_EQ(Marks(*xls, 28), expected);
  }
  // The 28 rows end on March 24 and never reach the next month, so April 2 gets a column of its
  // own.
  ASSERT_TRUE(morvaine::runtime::TryEncodeDate(2024, 4, 2, d));
  const auto xls = Column({TCellValue(d)});
  xls->LocalNow = [today] { return today; };
  Add(*xls, 1, {Filled(TConditionalTimePeriodRule_Create(1, false, TTimePeriod::NextMonth))});
  EXPECT_EQ(Marks(*xls, 1), "x");
}

// Checks how rules on the same cell combine: attribute by attribute in order of priority, until a
// matching rule with the stop flag ends the evaluation.
TEST(XlsFileCondFmtEval, PrecedenceAndStopIfTrue) {
  const auto xls = Column({5});
  // Two rules set the font colour; the one with the smaller priority number wins, and the fill
  // that only the other sets is kept.
  auto first = TConditionalCellIsRule_Create(1, false, TConditionType::GreaterThan, u"=1", u"");
  first->Get_FormatDef()->ApplyFont.Color = true;
  first->Get_FormatDef()->Font.Color = Blue;
  auto second = Filled(TConditionalCellIsRule_Create(2, false, TConditionType::GreaterThan, u"=1", u""));
  second->Get_FormatDef()->ApplyFont.Color = true;
  second->Get_FormatDef()->Font.Color = Red;
  // The rule with priority 2 is added before the one with priority 1. If the order of adding
  // decided, the font would come out red, so blue shows that the priority number does.
  xls->AddConditionalFormat(TConditionalFormat::Create({TXlsCellRange(1, 1, 1, 1)}, {second}, false));
  xls->AddConditionalFormat(TConditionalFormat::Create({TXlsCellRange(1, 1, 1, 1)}, {first}, false));
  std::unique_ptr<TConditionalFormatDrawingInfo> drawing;
  TVevFormat shown = Shown(*xls, 1, 1, drawing);
  ASSERT_FALSE(shown.IsNull());
  EXPECT_EQ(shown.Font.Color.ToColor(xls.get()).ToArgb(), Blue.ToColor(xls.get()).ToArgb());
  EXPECT_EQ(shown.FillPattern.Pattern, TVevPatternStyle::Solid);
  EXPECT_EQ(shown.FillPattern.FgColor.ToColor(xls.get()).ToArgb(), Red.ToColor(xls.get()).ToArgb());
  EXPECT_EQ(drawing, nullptr);

  // The rule of highest precedence stops the others, a data bar included.
  auto stop = TConditionalCellIsRule_Create(1, true, TConditionType::GreaterThan, u"=1", u"");
  stop->Get_FormatDef()->ApplyFont.Color = true;
  stop->Get_FormatDef()->Font.Color = Blue;
  const auto other = Column({5});
  // All three rules apply to the value 5. Without the stop flag on the first, the second would
  // give a solid fill and the third a bar.
  other->AddConditionalFormat(TConditionalFormat::Create(
      {TXlsCellRange(1, 1, 1, 1)}, {stop, Filled(TConditionalCellIsRule_Create(2, false, TConditionType::GreaterThan, u"=1", u"")),
                                     TConditionalDataBarRule_Create(3, u"")},
      false));
  shown = Shown(*other, 1, 1, drawing);
  EXPECT_EQ(shown.FillPattern.Pattern, other->GetFormat(0).FillPattern.Pattern);
  EXPECT_EQ(drawing, nullptr);
}

// Checks a three-colour scale at a point between stops, beyond both ends, exactly on a stop, and
// on a text.
TEST(XlsFileCondFmtEval, ColorScaleStops) {
  const auto xls = Column({25, -5, 120, 50, u"text"});
  auto scale = TConditionalColorScaleRule_Create(1, u"");
  TConditionalFormatValueAndColorList& stops = *scale->Get_FormatDef()->ValuesAndColors;
  // Values and Colors are matched by position, so the colours below must be added in the same
  // order as these thresholds: 0 is red, 50 yellow and 100 green.
  for (const char16_t* v : {u"=0", u"=50", u"=100"}) stops.Values->Add(TConditionalFormatValueObject::Create(true, TCfvoType::Number, v));
  stops.Colors->Add(TExcelColor::FromArgb(255, 0, 0));
  stops.Colors->Add(TExcelColor::FromArgb(255, 255, 0));
  stops.Colors->Add(TExcelColor::FromArgb(0, 255, 0));
  Add(*xls, 5, {scale});
  // 25 is halfway from red to yellow, so green is 127.5, cut to 0x7F. -5 lies below the first stop
  // and keeps its red, 120 lies above the last and keeps its green, and 50 hits the yellow stop
  // exactly.
  const uint32_t expected[] = {0xFFFF7F00, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00};
  std::unique_ptr<TConditionalFormatDrawingInfo> drawing;
  for (int32_t r = 1; r <= 4; ++r) {
    const TVevFormat shown = Shown(*xls, r, 1, drawing);
    ASSERT_FALSE(shown.IsNull()) << r;
    EXPECT_EQ(shown.FillPattern.Pattern, TVevPatternStyle::Solid) << r;
    EXPECT_EQ(shown.FillPattern.FgColor.ToColor(xls.get()).ToArgb(), expected[r - 1]) << r;
  }
  // A text cell: the scale applies but changes nothing.
  const TVevFormat text = Shown(*xls, 5, 1, drawing);
  EXPECT_EQ(text.FillPattern.Pattern, xls->GetFormat(0).FillPattern.Pattern);
}

namespace {

// Builds a left-to-right bar with priority 1 between two fixed numbers. The lengths 10 and 90
// enter into the edges that the tests expect, so changing them changes those numbers.
std::shared_ptr<TConditionalDataBarRule> Bar(const char16_t* min, const char16_t* max, TDataBarAxisPosition axis) {
  auto bar = TConditionalDataBarRule_Create(1, u"");
  TConditionalFormatDefDataBar& def = *bar->Get_FormatDef();
  def.MinValue = TConditionalFormatValueObject::Create(true, TCfvoType::Number, min);
  def.MaxValue = TConditionalFormatValueObject::Create(true, TCfvoType::Number, max);
  def.MinLength = 10;
  def.MaxLength = 90;
  def.ShowValue = true;
  def.AxisPosition = axis;
  def.Direction = TDataBarDirection::LeftToRight;
  def.Colors->FillColor = Blue;
  def.Colors->AxisColor = Red;
  return bar;
}

} // namespace

// Checks the bar's edges as fractions of the cell width, then the icon picked for each value, and
// that a bar and an icon can share a cell.
TEST(XlsFileCondFmtEval, DataBarsAndIcons) {
  struct TCase {
    const char16_t *Min, *Max;
    double Value, Left, Right;
    bool Axis;
  };
  // Without an axis the right edge is 0.05 plus 0.8 times the value's place between the bounds,
  // 0.8 being the span from length 10 to 90. From -10 to 10 the axis sits at 0.5 and 5 is halfway
  // along the right half: 0.5 + (0.05 + 0.8 * 0.5) * 0.5 = 0.725. Equal bounds leave no range to
  // divide by, and the bar fills half the cell.
  const TCase cases[] = {{u"=0", u"=100", 100, 0, 0.85, false},
                         {u"=0", u"=100", 0, 0, 0.05, false},
                         {u"=-10", u"=10", 5, 0.5, 0.725, true},
                         {u"=5", u"=5", 5, 0, 0.5, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value);
    const auto xls = Column({c.Value});
    Add(*xls, 1, {Bar(c.Min, c.Max, TDataBarAxisPosition::Automatic)});
    std::unique_ptr<TConditionalFormatDrawingInfo> drawing;
    // A bar leaves the cell's format alone, so the format is null while the drawing is set.
    EXPECT_TRUE(Shown(*xls, 1, 1, drawing).IsNull());
    ASSERT_NE(drawing, nullptr);
    const TDrawingConditionalFormatDataBar bar = drawing->DataBar();
    EXPECT_TRUE(bar.Active);
    EXPECT_FALSE(drawing->IconSet().Active);
    EXPECT_NEAR(bar.BarRect.Left, c.Left, 1e-9);
    EXPECT_NEAR(bar.BarRect.Right, c.Right, 1e-9);
    // Bar gives every rule an axis colour, but the drawing carries it only when there is an axis
    // to draw, here for the bounds -10 and 10 on either side of zero.
    EXPECT_EQ(bar.AxisColor.IsEmpty(), !c.Axis);
  }

  // Percent thresholds 33 and 67 over 0..100; a bar on the same cells joins the icon.
  const auto xls = Column({0, 100, 67, 66});
  auto icons = TConditionalIconSetRule_Create(2, u"");
  TConditionalFormatDefIconSet& def = *icons->Get_FormatDef();
  def.IconSet = TCondFmtIconSet::Icons3Arrows;
  // Three icons need only two thresholds, because the first icon takes whatever lies below the
  // first of them.
  def.Values->Add(TConditionalFormatValueObject::Create(true, TCfvoType::Percent, u"=33"));
  def.Values->Add(TConditionalFormatValueObject::Create(true, TCfvoType::Percent, u"=67"));
  // The clone has a format definition of its own: reversing it leaves the original, used first
  // below, in normal order.
  auto reversed = std::static_pointer_cast<TConditionalIconSetRule>(icons->Clone());
  reversed->Get_FormatDef()->Reverse = true;
  Add(*xls, 4, {icons, Bar(u"=0", u"=100", TDataBarAxisPosition::Automatic)});
  // A value equal to a threshold belongs to the higher icon, so 67 gets index 2 while 66 stays at
  // 1.
  const int32_t expected[] = {0, 2, 2, 1};
  std::unique_ptr<TConditionalFormatDrawingInfo> drawing;
  for (int32_t r = 1; r <= 4; ++r) {
    EXPECT_TRUE(Shown(*xls, r, 1, drawing).IsNull());
    ASSERT_NE(drawing, nullptr);
    EXPECT_TRUE(drawing->DataBar().Active);
    EXPECT_TRUE(drawing->IconSet().Active);
    EXPECT_EQ(drawing->IconSet().Icon.IconSet, TCondFmtIconSet::Icons3Arrows);
    EXPECT_EQ(drawing->IconSet().Icon.IconIndex, expected[r - 1]) << r;
  }
  // The earlier rules must go first, or their bar and unreversed icon would still apply to the
  // same cells.
  xls->ClearConditionalFormatsInSheet();
  Add(*xls, 4, {reversed});
  // The drawing still holds the previous row's active bar when it is passed in, so this call must
  // replace it. In reverse order the icon of 67 moves from index 2 to 0.
  Shown(*xls, 3, 1, drawing);
  ASSERT_NE(drawing, nullptr);
  EXPECT_EQ(drawing->IconSet().Icon.IconIndex, 0);
  EXPECT_FALSE(drawing->DataBar().Active);
}

TEST(XlsFileCondFmtEval, StatisticsAndIndexFollowEdits) {
  const auto xls = Column({1, 2, 3, 4});
  Add(*xls, 4, {Filled(TConditionalTopNRule_Create(1, false, 1, false, false))});
  // This first pass is needed: it works out the top value from 1 to 4, which gives the edit below
  // some statistics to make stale.
  EXPECT_EQ(Marks(*xls, 4), "...x");
  // A changed value marks the statistics stale.
  xls->SetCellValue(1, 1, TCellValue(9));
  EXPECT_EQ(Marks(*xls, 4), "x...");
  // The last region's candidates go with the removed format.
  std::unique_ptr<TConditionalFormatDrawingInfo> drawing;
  // Formats are numbered from 1. Row 1 was marked by the pass just before, so a candidate left
  // over from it would still change the cell.
  xls->RemoveConditionalFormat(1);
  EXPECT_TRUE(Shown(*xls, 1, 1, drawing).IsNull());
  // Without formats nothing changes and there is no drawing.
  const auto plain = Column({1});
  EXPECT_TRUE(Shown(*plain, 1, 1, drawing).IsNull());
  EXPECT_EQ(drawing, nullptr);
}

// A rule that cannot be evaluated must not raise or flood the trace. It leaves the cells as they
// are, reports once and stays in the sheet.
TEST(XlsFileCondFmtEval, RulesThatCannotApplyAreTracedOnceAndKept) {
  const auto xls = Column({1, 2, 3, 4});
  // Needs a calculation engine: false for every cell, one entry for the rule.
  Add(*xls, 4, {Filled(TConditionalExpressionRule_Create(1, false, u"=A1+1>0"))});
  TCondFmtTrace trace;
  {
    TSarvexTrace::TListenerScope scope(trace);
    // Two passes over four cells ask for the rule eight times, and still only one message is
    // expected.
    EXPECT_EQ(Marks(*xls, 4), "....");
    EXPECT_EQ(Marks(*xls, 4), "....");
  }
  ASSERT_EQ(trace.Messages.size(), 1u);
  EXPECT_NE(trace.Messages[0].find(u"calculation engine"), std::u16string::npos);
  EXPECT_EQ(xls->Get_ConditionalFormatCount(), 1);

  // A differential format the workbook does not have: no format and one entry, no raise.
  const auto other = Column({1, 2});
  Add(*other, 2, {Filled(TConditionalCellIsRule_Create(1, false, TConditionType::GreaterThan, u"=0", u""))});
  // Goes past the workbook object to the sheet's own rule, where the lists count from 0, and
  // points it at a differential format number that does not exist.
  other->GetWorkbook().Sheets->Get_Item(0)->ConditionalFormats->Formats[0]->Rules[0]->DxfId = 999;
  TCondFmtTrace dxf;
  {
    TSarvexTrace::TListenerScope scope(dxf);
    std::unique_ptr<TConditionalFormatDrawingInfo> drawing;
    const TVevFormat shown = Shown(*other, 1, 1, drawing);
    EXPECT_EQ(shown.FillPattern.Pattern, other->GetFormat(0).FillPattern.Pattern);
    // The value 2 also meets the condition, so the missing format is asked for a second time,
    // without a second message.
    Shown(*other, 2, 1, drawing);
  }
  ASSERT_EQ(dxf.Messages.size(), 1u);
  EXPECT_NE(dxf.Messages[0].find(u"999"), std::u16string::npos);
}

// Checks the result with very many formats on one sheet. A lookup that walked every format for
// every cell would take 100 million steps here.
TEST(XlsFileCondFmtEval, ManyFormatsEvaluate) {
  // 10,000 single-cell formats, each marking its cell when it is above 0.
  constexpr int32_t n = 10000;
  TXlsFile xls;
  xls.NewFile(1);
  for (int32_t r = 1; r <= n; ++r) {
    // Odd rows hold 1 and even rows 0, so exactly half of the cells are above 0.
    xls.SetCellValue(r, 1, TCellValue(r % 2));
    xls.AddConditionalFormat(TConditionalFormat::Create(
        {TXlsCellRange(r, 1, r, 1)},
        {Filled(TConditionalCellIsRule_Create(r, false, TConditionType::GreaterThan, u"=0", u""))}, false));
  }
  int32_t marked = 0;
  std::unique_ptr<TConditionalFormatDrawingInfo> drawing;
  for (int32_t r = 1; r <= n; ++r) marked += Shown(xls, r, 1, drawing).IsNull() ? 0 : 1;
  EXPECT_EQ(marked, n / 2);
}

TEST(XlsFileCondFmtEval, ArgumentsAreChecked) {
  TXlsFile none;
  std::unique_ptr<TConditionalFormatDrawingInfo> drawing;
  // This object has no workbook yet. The call is made directly because Shown would first ask the
  // object for format 0, and an exception from there would hide whether this method checks.
  EXPECT_THROW(none.ConditionallyModifyFormat(TVevFormat::Create(), 1, 1, false, drawing), ESarvexException);
  const auto xls = Column({1});
  // Rows and columns count from 1, so 0 is the nearest value outside the sheet on either side.
  EXPECT_THROW(Shown(*xls, 0, 1, drawing), ESarvexException);
  EXPECT_THROW(Shown(*xls, 1, 0, drawing), ESarvexException);
}

TEST(XlsFileCondFmtEval, DumpLinesOfFormattedCells) {
  // xls-dump --cf-cells: a fill from a cell-is rule, a bar and an icon; the empty cell has none.
  const auto xls = Column({100, 0, TCellValue(), 60});
  auto icons = TConditionalIconSetRule_Create(3, u"");
  icons->Get_FormatDef()->IconSet = TCondFmtIconSet::Icons3Arrows;
  icons->Get_FormatDef()->Values->Add(TConditionalFormatValueObject::Create(true, TCfvoType::Percent, u"=33"));
  icons->Get_FormatDef()->Values->Add(TConditionalFormatValueObject::Create(true, TCfvoType::Percent, u"=67"));
  // None of the three rules stops the others, so a single cell can show a fill, a bar and an icon
  // together.
  Add(*xls, 4,
      {Filled(TConditionalCellIsRule_Create(1, false, TConditionType::GreaterThan, u"=50", u"")),
       Bar(u"=0", u"=100", TDataBarAxisPosition::Automatic), icons});
  std::string out;
  morvaine::test::DumpCondFmtCells(*xls, out);
  // The dump counts sheets, rows and columns from 0, so A4 appears as row 3, and the empty A3 has
  // no line. Its value 60 is above 50 and gets the fill, its bar ends at 0.05 + 0.8 * 0.6 = 0.53,
  // and it lies between 33 and 67 percent, which gives icon 1.
  EXPECT_EQ(out,
            "{\"kind\":\"cfcell\",\"sheet\":0,\"row\":0,\"col\":0,\"fill\":\"FF0000\",\"fontColor\":null,"
            "\"bold\":null,\"italic\":null,\"dataBar\":[0.0,0.85],\"icon\":\"3Arrows 2\"}\n"
            "{\"kind\":\"cfcell\",\"sheet\":0,\"row\":1,\"col\":0,\"fill\":null,\"fontColor\":null,"
            "\"bold\":null,\"italic\":null,\"dataBar\":[0.0,0.05],\"icon\":\"3Arrows 0\"}\n"
            "{\"kind\":\"cfcell\",\"sheet\":0,\"row\":3,\"col\":0,\"fill\":\"FF0000\",\"fontColor\":null,"
            "\"bold\":null,\"italic\":null,\"dataBar\":[0.0,0.53],\"icon\":\"3Arrows 1\"}\n");
}
