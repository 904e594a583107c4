// The chart API values: ordering of chart groups, copies independent of their source, and one
// owner for every option object (a replaced one is freed once, a released one survives).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "sarvex/core/ChartValues.h"
#include "sarvex/core/ChartValuesAxes.h"
#include "sarvex/core/ChartValuesGroups.h"

using namespace sarvex;

namespace {

// Option objects that count their deaths, to see who frees what and how often.
int deaths = 0;
// The override on the destructor compiles only if the base destructor is virtual, so a deletion
// through a base pointer is counted too.
struct CountedSeriesOptions : TChartSeriesOptions {
  explicit CountedSeriesOptions(int32_t point) : TChartSeriesOptions(point, nullptr, nullptr, nullptr, nullptr, nullptr) {}
  ~CountedSeriesOptions() override { ++deaths; }
};
// The Dot style also identifies this line once it has been released from its error bars.
struct CountedLine : TChartLineOptions {
  CountedLine() : TChartLineOptions(TUIColor::FromArgb(1, 2, 3), TChartLineStyle::Dot, 2) {}
  ~CountedLine() override { ++deaths; }
};
struct CountedLegendList : TLegendOptionsList {
  ~CountedLegendList() { ++deaths; }
};

// Takes over the line, which may be null. The bars then own it and free it with themselves, which
// is how CountedLine shows when the bars die.
std::unique_ptr<TChartErrorBars> ErrorBars(std::unique_ptr<TChartLineOptions> line) {
  return std::make_unique<TChartErrorBars>(TChartErrorBarDirection::Horizontal, TChartErrorBarBarType::Both,
                                           TChartErrorBarErrorType::Custom, true, 0, std::move(line), u"=A1",
                                           std::vector<TCellValue>{}, u"=B1", std::vector<TCellValue>{});
}

// Sets both optional parts, so a clone has something to copy at each level. The four coordinates
// differ, and Y2 is the last of them, 4.
std::unique_ptr<TChartTextOptions> TextWithParts() {
  auto text = std::make_unique<TChartTextOptions>();
  text->X = 10;
  text->TextFill = std::make_unique<TChartFillOptions>(TUIColor::FromArgb(255, 0, 0), TUIColor::Empty(),
                                                       TChartPatternStyle::Solid);
  text->Position = std::make_unique<TChartLabelPosition>(TChartLabelPositionMode{2}, TChartLabelPositionMode{3}, 1,
                                                         2, 3, 4);
  return text;
}

// The line and fill are of the series kinds, passed where a frame takes its general parts. A clone
// that copied them as the base type would lose the automatic flags, all of which are true here.
IChartFrameOptionsPtr FrameWithSeriesFill() {
  return TChartFrameOptions_Create(
      std::make_unique<TChartSeriesLineOptions>(TUIColor::FromArgb(0, 0, 255), TChartLineStyle::Dash, 1, true),
      std::make_unique<TChartSeriesFillOptions>(TUIColor::FromArgb(0, 255, 0), TUIColor::Empty(),
                                                TChartPatternStyle::Solid, true, true),
      nullptr, true);
}

} // namespace

TEST(ChartGroups, SortByZOrderWithUnknownFirstAndCompareByZOrderAlone) {
  // The ZOrder values are 2 for the bar, 1 for the pie and 0 for the line, so the expected order
  // reverses the list. The line has 1 as its first argument, where the bar and pie have 0, and
  // still comes before them: that argument plays no part.
  std::vector<IChartOptionsPtr> groups = {
      TBarChartOptions_Create(0, false, 2, 0, 1.5, false, TStackedMode::NotStacked, false, nullptr, nullptr, nullptr,
                              nullptr),
      TPieChartOptions_Create(0, false, 1, 0, 0, false, false, nullptr, nullptr, nullptr, nullptr),
      TLineChartOptions_Create(1, false, 0, TStackedMode::Stacked, false, nullptr, nullptr, nullptr, nullptr),
      TUnknownChartOptions_Create(),
  };
  std::stable_sort(groups.begin(), groups.end(), TChartOptionsComparer());
  std::vector<TChartType> types;
  for (const auto& g : groups) types.push_back(g->Get_ChartType());
  EXPECT_EQ(types, (std::vector<TChartType>{TChartType::Unknown, TChartType::Line, TChartType::Pie, TChartType::Bar}));

  // Same ZOrder, different kinds: equal, hashed alike, compared as 0.
  auto area = TAreaChartOptions_Create(0, false, 5, TStackedMode::NotStacked, false, nullptr, nullptr, nullptr, nullptr);
  auto scatter = TScatterChartOptions_Create(0, false, 5, nullptr, nullptr, 100, TBubbleSizeType::Area, false, false,
                                             false, nullptr);
  EXPECT_TRUE(area->Equals(scatter.get()));
  // Equal objects must have equal hashes, or a hashed container would keep both of them.
  EXPECT_EQ(area->GetHashCode(), scatter->GetHashCode());
  EXPECT_EQ(area->CompareTo(static_cast<const TChartOptions*>(scatter.get())), 0);

  // Nothing and objects of other kinds come after every group, and are never equal to one.
  TChartFillOptions notAGroup;
  // The casts choose the overload of CompareTo; a bare nullptr would fit either pointer type.
  EXPECT_EQ(area->CompareTo(static_cast<const TChartOptions*>(nullptr)), -1);
  EXPECT_EQ(area->CompareTo(static_cast<const TSarvexObject*>(&notAGroup)), -1);
  EXPECT_FALSE(area->Equals(&notAGroup));
  // The same rule seen from the other side, with the sign reversed, as a sort needs. A missing
  // group thus goes last, whereas a group of unknown kind goes first.
  EXPECT_EQ(TChartOptionsComparer::Compare(nullptr, area), 1);
  EXPECT_EQ(TChartOptionsComparer::Compare(area, nullptr), -1);
}

TEST(ChartGroups, StackingOnlyThroughTheKindsThatStack) {
  struct Case {
    IChartOptionsPtr group;
    bool stacks;
  };
  // Each kind that stacks starts as Stacked100, so the first check below sees the value given at
  // creation and the second one a real change.
  const Case cases[] = {
      {TAreaChartOptions_Create(0, false, 0, TStackedMode::Stacked100, false, nullptr, nullptr, nullptr, nullptr), true},
      {TLineChartOptions_Create(0, false, 0, TStackedMode::Stacked100, false, nullptr, nullptr, nullptr, nullptr), true},
      {TBarChartOptions_Create(0, false, 0, 0, 0, true, TStackedMode::Stacked100, false, nullptr, nullptr, nullptr,
                               nullptr),
       true},
      {TPieChartOptions_Create(0, false, 0, 0, 0, false, false, nullptr, nullptr, nullptr, nullptr), false},
      {TScatterChartOptions_Create(0, false, 0, nullptr, nullptr, 0, TBubbleSizeType::Width, true, false, false,
                                   nullptr),
       false},
      {TUnknownChartOptions_Create(), false},
  };
  for (const auto& c : cases) {
    // Asks the object itself whether it has the stacking interface. For the other kinds the result
    // is null, and the loop then goes on to the next case.
    auto* stacked = dynamic_cast<IStackedOptions*>(c.group.get());
    ASSERT_EQ(stacked != nullptr, c.stacks) << static_cast<int>(c.group->Get_ChartType());
    if (!stacked) continue;
    EXPECT_EQ(stacked->Get_StackedMode(), TStackedMode::Stacked100);
    stacked->Set_StackedMode(TStackedMode::Stacked);
    EXPECT_EQ(stacked->Get_StackedMode(), TStackedMode::Stacked);
  }
}

TEST(ChartGroups, FirstSliceAngleSetterKeepsTheRemainderWithItsSign) {
  auto pie = TPieChartOptions_Create(0, false, 0, 400, 50, false, false, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(pie->Get_FirstSliceAngle(), 400); // the constructor stores the angle as given
  // The setter keeps the remainder after division by 360, and in C++ this has the sign of the
  // angle: -400 gives -40, not 320. An angle already within one turn, such as -30, is stored
  // unchanged.
  const std::pair<int32_t, int32_t> cases[] = {{400, 40}, {370, 10}, {-30, -30}, {720, 0}, {-400, -40}};
  for (auto [angle, stored] : cases) {
    pie->Set_FirstSliceAngle(angle);
    EXPECT_EQ(pie->Get_FirstSliceAngle(), stored) << angle;
  }
}

TEST(ChartValueCopies, SeriesOptionsHoldTheirOwnClones) {
  auto fill = std::make_unique<TChartSeriesFillOptions>(TUIColor::FromArgb(1, 2, 3), TUIColor::Empty(),
                                                        TChartPatternStyle::Solid, true, false);
  auto marker = std::make_unique<TChartSeriesMarkerOptions>(
      std::make_unique<TChartLineOptions>(TUIColor::FromArgb(9, 9, 9), TChartLineStyle::Solid, 1), nullptr,
      TChartMarkerType::Diamond, true, false, false, false, 100, TUISize());
  // The constructor takes plain pointers and clones what they point to, so the caller still owns
  // the fill and the marker. A null argument leaves that part absent.
  TChartSeriesOptions options(3, fill.get(), nullptr, nullptr, marker.get(), nullptr);
  // Both sources are freed before the first check, so options that had kept the pointers would
  // read freed memory.
  fill.reset();
  marker.reset();
  ASSERT_TRUE(options.FillOptions && options.MarkerOptions && options.MarkerOptions->LineOptions);
  EXPECT_TRUE(options.FillOptions->AutomaticColors);
  EXPECT_EQ(options.FillOptions->FgColor.ToArgb(), TUIColor::FromArgb(1, 2, 3).ToArgb());
  // The marker's border is an object inside an object; finding its colour shows that the clone
  // went down to that level.
  EXPECT_EQ(options.MarkerOptions->LineOptions->Color.ToArgb(), TUIColor::FromArgb(9, 9, 9).ToArgb());
  EXPECT_FALSE(options.LineOptions || options.PieOptions || options.MiscOptions || options.ExtraOptions);

  // A clone of the marker outlives its source with its own border.
  auto clone = options.MarkerOptions->Clone();
  // Frees the marker that was cloned, so the clone must now live on its own border line.
  options.MarkerOptions.reset();
  ASSERT_TRUE(clone->LineOptions);
  EXPECT_EQ(clone->LineOptions->Style, TChartLineStyle::Solid);
  EXPECT_EQ(clone->MarkerSize, 100);
}

TEST(ChartValueCopies, FramesLabelsLegendsAndTextsAreIndependentOfTheirSource) {
  // A frame cloned keeps the series kinds of its parts, in new objects.
  auto frame = FrameWithSeriesFill();
  auto frameClone = frame->Clone();
  // The casts give null if the clone holds parts of the base type, so they check the kind of
  // object as well as its presence.
  auto* fillClone = dynamic_cast<TChartSeriesFillOptions*>(frameClone->Get_FillOptions());
  auto* lineClone = dynamic_cast<TChartSeriesLineOptions*>(frameClone->Get_LineOptions());
  ASSERT_TRUE(fillClone && lineClone);
  EXPECT_NE(fillClone, frame->Get_FillOptions());
  EXPECT_TRUE(fillClone->InvertIfNegative && fillClone->AutomaticColors && lineClone->AutomaticColor);
  EXPECT_TRUE(frameClone->Get_RoundedCorners());

  // Data labels: parts absent stay absent; parts present are distinct and equal.
  auto bare = TDataLabel_Create()->Clone();
  // Cloning a label without parts must not dereference the null pointers or create empty parts in
  // their place.
  EXPECT_FALSE(bare->Get_TextOptions() || bare->Get_LabelOptions() || bare->Get_Frame());
  auto label = TDataLabel_Create();
  label->Set_TextOptions(TextWithParts());
  auto labelOptions = std::make_unique<TDataLabelOptions>();
  labelOptions->ShowPercent = true;
  labelOptions->Separator = u"; ";
  label->Set_LabelOptions(std::move(labelOptions));
  // The frame is passed without a move and the local pointer stays valid. The text and label
  // options above are moved in and belong to the label.
  label->Set_Frame(frame);
  label->Set_LabelDefinition(u"=Sheet1!$A$1");
  auto labelClone = label->Clone();
  ASSERT_TRUE(labelClone->Get_TextOptions() && labelClone->Get_LabelOptions() && labelClone->Get_Frame());
  // Different addresses at both levels: a clone with its own text options could still share the
  // fill inside them.
  EXPECT_NE(labelClone->Get_TextOptions(), label->Get_TextOptions());
  EXPECT_NE(labelClone->Get_TextOptions()->TextFill.get(), label->Get_TextOptions()->TextFill.get());
  EXPECT_NE(labelClone->Get_Frame(), label->Get_Frame());
  EXPECT_EQ(labelClone->Get_TextOptions()->Position->Y2, 4);
  EXPECT_EQ(labelClone->Get_LabelOptions()->Separator, u"; ");
  EXPECT_EQ(labelClone->Get_LabelDefinition(), u"=Sheet1!$A$1");

  // Legends, freed in either order, leave the other one whole.
  for (bool freeSourceFirst : {true, false}) {
    auto legend = TChartLegend_Create(100, 200, 2000, 0, 0, 0, TChartLegendPos::Right, true, FrameWithSeriesFill(),
                                      TextWithParts());
    auto legendClone = legend->Clone();
    // The swap leaves the legend to be freed in legendClone and the survivor in legend, so the
    // checks below are the same for both orders.
    if (freeSourceFirst) std::swap(legend, legendClone);
    legendClone.reset();
    ASSERT_TRUE(legend->Get_Frame() && legend->Get_TextOptions() && legend->Get_TextOptions()->TextFill);
    EXPECT_EQ(legend->Get_TextOptions()->X, 10);
    EXPECT_EQ(legend->Get_Frame()->Get_LineOptions()->Style, TChartLineStyle::Dash);
    // Sizes are in 4000ths of the chart: 2000 / 4000 * 300 gives 150 points. The height was given
    // as 0 and stays 0.
    EXPECT_DOUBLE_EQ(legend->WidthInPoints(300), 150.0);
    EXPECT_DOUBLE_EQ(legend->HeightInPoints(300), 0.0);
  }

  // Text options without fill or position clone without them.
  TChartTextOptions plain;
  auto plainClone = plain.Clone();
  EXPECT_FALSE(plainClone->TextFill || plainClone->Position);
  // A font that was never set stays null in the clone, with its scale of 0.
  EXPECT_TRUE(plainClone->Font.IsNull());
  EXPECT_EQ(plainClone->Font.Scale, 0);
}

TEST(ChartValueOwnership, ReplacedObjectsAreFreedOnceReleasedOnesSurvive) {
  // The counter is shared by the whole file, so each part of the test starts it again from zero.
  deaths = 0;
  {
    TSeriesOptionsList list;
    // The list holds one entry per point number, so the second entry for -1 replaces the first and
    // frees it at once.
    list.Add(std::make_unique<CountedSeriesOptions>(-1));
    list.Add(std::make_unique<CountedSeriesOptions>(-1));
    EXPECT_EQ(deaths, 1); // the first one, replaced
    // Adding null changes nothing: the count stays at 1 and the entry for -1 is kept.
    list.Add(nullptr);
    EXPECT_EQ(list.Get_Count(), 1);
    list.Add(std::make_unique<CountedSeriesOptions>(4));
    EXPECT_EQ(list.Get_Count(), 2);
    EXPECT_EQ(list.Find(4)->PointNumber, 4);
  }
  // One death from the replacement and two from the entries still in the list when it went out of
  // scope.
  EXPECT_EQ(deaths, 3); // all, once each, with the list

  deaths = 0;
  // Declared outside the block so that it can outlive the series it is taken from.
  std::unique_ptr<TChartLineOptions> released;
  {
    auto series = TChartSeries_Create();
    series->Set_HorizontalErrorBars(ErrorBars(std::make_unique<CountedLine>()));
    // The new bars have no line, so the single death counted next can only be that of the replaced
    // bars' line.
    series->Set_HorizontalErrorBars(ErrorBars(nullptr));
    EXPECT_EQ(deaths, 1); // the replaced bars took their line with them
    series->Set_VerticalErrorBars(ErrorBars(std::make_unique<CountedLine>()));
    // Hands the line over to the caller. The bars stay in the series without it and must not free
    // it later.
    released = series->Get_VerticalErrorBars()->ReleaseLineOptions();
    series->Set_LegendOptions(std::make_unique<CountedLegendList>());
    // Setting null frees the old list but does not leave the series without one: the getter below
    // still gives a list, an empty one.
    series->Set_LegendOptions(nullptr);
    EXPECT_EQ(deaths, 2); // the replaced legend list, its one owner being the series
    EXPECT_EQ(series->Get_LegendOptions().Get_Count(), 0);
  }
  // The series is gone now and the count has not moved, so it did not free the line it had given
  // up.
  EXPECT_EQ(deaths, 2);
  ASSERT_TRUE(released);
  EXPECT_EQ(released->Style, TChartLineStyle::Dot);
  released.reset();
  EXPECT_EQ(deaths, 3);
}

TEST(ChartValueOwnership, AxisGroupsAlwaysHoldBothAxes) {
  auto axis = TChartAxis_Create(1, TUIRectangle::Create(10, 20, 100, 50), nullptr, nullptr);
  // The two axes exist although the group was created without any, and they start with different
  // default options. The casts allow a comparison with plain numbers.
  EXPECT_EQ(static_cast<uint8_t>(axis->Get_CategoryAxis().AxisOptions), 0xEF);
  EXPECT_EQ(static_cast<uint8_t>(axis->Get_ValueAxis().AxisOptions), 0x1F);
  EXPECT_TRUE(axis->Get_CategoryAxis().Font.IsNull() && axis->Get_ValueAxis().Font.IsNull());
  // The font of a new axis is null as well, but its scale is -1, unlike the 0 of new text options.
  EXPECT_EQ(axis->Get_CategoryAxis().Font.Scale, -1.0);
  EXPECT_FALSE(axis->Get_CategoryAxis().Caption || axis->Get_ValueAxis().Caption);
  // The rectangle is created from a corner and a size, so its right edge is 10 + 100.
  EXPECT_DOUBLE_EQ(axis->Get_AxisLocation().Right, 110);

  auto valueAxis = std::make_unique<TValueAxis>();
  valueAxis->Max = 42;
  // The group takes over the new axis in place of its default one; the getter returns a reference,
  // so there has to be an axis behind it at all times.
  axis->Set_ValueAxis(std::move(valueAxis));
  EXPECT_EQ(axis->Get_ValueAxis().Max, 42);
}
