#include "sarvex/chart/ChartDef.h"

#include <gtest/gtest.h>

#include "ChartBlock.h"
#include "sarvex/chart/ChartRecords.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/chart/ChartAIRecord.h"
#include "sarvex/chart/ChartSeriesRecord.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/WorkbookGlobals.h"

using namespace sarvex;
using namespace sarvex::test;

namespace {

const TChartRec Chart{0x1002, std::vector<uint8_t>(16, 0)};
const TChartRec Begin{0x1033, {}};
const TChartRec End{0x1034, {}};
const TChartRec Eof{0x000A, {}};

TChartRec Series() { return {0x1003, std::vector<uint8_t>(12, 0)}; }
TChartRec DataFormat(int point, int series) { return {0x1006, Words({point, series, series, 0})}; }
TChartRec SerParent(int oneBased) { return {0x104A, Words({oneBased})}; }
TChartRec Text() { return {0x1025, std::vector<uint8_t>(32, 0)}; }
TChartRec ObjectLink(int type, int series) { return {0x1027, Words({type, series, 0})}; }
TChartRec AxisParent() { return {0x1041, std::vector<uint8_t>(18, 0)}; }
TChartRec ChartFormat() { return {0x1014, std::vector<uint8_t>(20, 0)}; }
TChartRec Legend() { return {0x1015, std::vector<uint8_t>(20, 0)}; }
TChartRec Pos(int x1) { return {0x104F, Words({2, 2, x1, 0, 0, 0, 0, 0, 0, 0})}; }
TChartRec StartBlock(int kind) { return {0x0852, Words({0x0852, 0, kind, 0, 0, 0})}; }
TChartRec EndBlock(int kind) { return {0x0853, Words({0x0853, 0, kind, 0, 0, 0})}; }

std::vector<TChartRec> Concat(std::initializer_list<std::vector<TChartRec>> parts) {
  std::vector<TChartRec> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The ids of a list, nested blocks as they are written.
std::vector<int32_t> Ids(const TChartBaseRecordList& list) {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < list.Get_Count(); ++i) ids.push_back(list.Get_Item(i)->Get_GetId());
  return ids;
}

TChartBaseRecord* Child(const TChartBaseRecord* record, int32_t i) {
  return dynamic_cast<TChartBaseRecord*>(record->Children->Get_Item(i));
}

} // namespace

TEST(ChartDef, ReadsTheBlockAsATreeAndWritesItBackUnchanged) {
  const std::vector<TChartRec> block = {
      Chart, Begin, {0x10FF, {1, 2, 3}}, StartBlock(5), AxisParent(), Begin, Pos(7), Pos(9), ChartFormat(), Begin,
      {0x1017, Words({0, 150, 0})}, End, End, EndBlock(5), {0x0850, {4, 5}}, End};
  TChartRead read(Concat({block, {{0x0200, std::vector<uint8_t>(14, 0)}, Eof}}));
  read.Load();
  TChartDef& chart = *read.Chart;

  // The block ends at its closing END; the next record is left to the sheet loader.
  EXPECT_EQ(read.Loader->RecordHeader.Id, 0x0200);
  const std::vector<uint8_t> written = SavedBytes(chart);
  EXPECT_EQ(written, RecordBytes(block));
  EXPECT_EQ(chart.TotalSize(), static_cast<int64_t>(written.size()));

  ASSERT_NE(chart.ChartRecord, nullptr);
  EXPECT_EQ(Ids(*chart.Records), (std::vector<int32_t>{0x1002}));
  EXPECT_EQ(Ids(*chart.ChartRecord->Children), (std::vector<int32_t>{0x1033, 0x10FF, 0x0852, 0x1041, 0x0853, 0x0850, 0x1034}));
  EXPECT_NE(dynamic_cast<TxChartBaseRecord*>(chart.ChartRecord->Children->Get_Item(1)), nullptr);
  EXPECT_EQ(dynamic_cast<TxChartBaseRecord*>(chart.ChartRecord->Children->Get_Item(5)), nullptr);
  EXPECT_EQ(chart.ChartRecord->Depth(), 3);

  // Lookups give the last record of a class.
  auto* axisParent = chart.ChartRecord->FindRec<TChartAxisParentRecord>();
  ASSERT_NE(axisParent, nullptr);
  EXPECT_EQ(axisParent->FindRecPos<TChartPosRecord>(), 2);
  EXPECT_EQ(axisParent->FindRec<TChartPosRecord>()->Get_X1(), 9);
  EXPECT_EQ(axisParent->FindAllRec<TChartPosRecord>().size(), 2u);
  const TChartPosRecord* pos = axisParent->FindRec<TChartPosRecord>();
  EXPECT_EQ(pos->FindRec<TChartPosRecord>(), nullptr);
  EXPECT_EQ(pos->FindRecPos<TChartPosRecord>(), -1);
  EXPECT_TRUE(pos->FindAllRec<TChartPosRecord>().empty());
  TChartBarRecord* bar = nullptr;
  EXPECT_FALSE(chart.ChartRecord->Children->FindRec(bar));
}

TEST(ChartDef, RefusesBlocksThatDoNotCloseOrNestTooDeep) {
  const TChartRec plain{0x0850, {4, 5}};
  const TChartRec crtMlFrt{0x089E, std::vector<uint8_t>(30, 0)};
  const TChartRec bof{0x0809, std::vector<uint8_t>(16, 0)};
  std::vector<TChartRec> deep{Chart};
  for (int i = 0; i < MaxChartDepth + 1; ++i) deep.push_back(Begin);
  for (int i = 0; i < MaxChartDepth + 1; ++i) deep.push_back(End);
  const struct {
    const char* Name;
    std::vector<TChartRec> Records;
    XlsErr Expected;
  } cases[] = {
      {"EOF inside the block", {Chart, Begin, AxisParent(), Eof, {0x0200, {}}, End}, XlsErr::ErrExcelInvalid},
      {"stream ends inside the block", {Chart, Begin, AxisParent()}, XlsErr::ErrExcelInvalid},
      {"BOF inside the block", {Chart, Begin, bof, End, Eof}, XlsErr::ErrExcelInvalid},
      {"END closing more than was opened", {Chart, End, Eof}, XlsErr::ErrExcelInvalid},
      {"BEGIN after a plain record", {Chart, Begin, plain, Begin, End, End, Eof}, XlsErr{66}},
      {"BEGIN after CRTMLFRT", {Chart, Begin, crtMlFrt, Begin, End, End, Eof}, XlsErr{66}},
      {"nesting one level too deep", deep, XlsErr::ErrExcelInvalid},
  };
  for (const auto& c : cases) {
    TChartRead read(c.Records);
    EXPECT_EQ(XlsErrorOf([&] { read.Load(); }), c.Expected) << c.Name;
  }

  // The deepest nesting allowed reads and writes back.
  deep.erase(deep.begin() + MaxChartDepth + 1);
  deep.pop_back();
  TChartRead read(Concat({deep, {Eof}}));
  read.Load();
  EXPECT_EQ(SavedBytes(*read.Chart), RecordBytes(deep));
  EXPECT_EQ(read.Chart->ChartRecord->Depth(), MaxChartDepth);
  // A series added to it leaves it as deep as it was.
  read.Chart->AddSeries(std::make_unique<TxChartBaseRecord>(0x1003, std::vector<uint8_t>(12, 0)));
  EXPECT_EQ(Ids(*read.Chart->ChartRecord->Children), (std::vector<int32_t>{0x1033, 0x1003, 0x1034}));
  EXPECT_EQ(read.Chart->ChartRecord->Depth(), MaxChartDepth);
}

TEST(ChartDef, FontBasisMarksItsFontNotReusable) {
  // FBI font index i > 4 is font position i - 1; index 0 and indexes past the fonts mark nothing.
  for (const auto& [index, marked] : std::vector<std::pair<int, int>>{{5, 4}, {3, 3}, {0, -1}, {7, -1}, {8, -1}}) {
    TWorkbookGlobals globals;
    for (int i = 0; i < 6; ++i) globals.Fonts->Add(std::make_unique<TFontRecord>(TVevFont::Create()));
    const std::vector<TChartRec> block = {Chart, Begin, {0x1060, Words({0, 0, 0, 0, index})}, End};
    TChartRead read(Concat({block, {Eof}}), &globals);
    read.Load();
    EXPECT_EQ(SavedBytes(*read.Chart), RecordBytes(block));
    for (int p = 0; p < 6; ++p) EXPECT_EQ(globals.Fonts->Get_Item(p)->Reusable, p != marked) << index << " " << p;
    auto* fbi = read.Chart->ChartRecord->FindRec<TChartFBIRecord>();
    ASSERT_NE(fbi, nullptr);
    EXPECT_EQ(fbi->Globals, &globals);
  }
}

TEST(ChartDef, AddSeriesGoesAfterTheLastSeriesOrFirstInTheBlock) {
  TChartRead read({Chart, Begin, AxisParent(), End, Eof});
  read.Load();
  TChartDef& chart = *read.Chart;
  chart.AddSeries(std::make_unique<TxChartBaseRecord>(0x1003, std::vector<uint8_t>(12, 1)));
  chart.AddSeries(std::make_unique<TxChartBaseRecord>(0x1003, std::vector<uint8_t>(12, 2)));
  EXPECT_EQ(Ids(*chart.ChartRecord->Children), (std::vector<int32_t>{0x1033, 0x1003, 0x1003, 0x1041, 0x1034}));
  EXPECT_EQ(Child(chart.ChartRecord, 2)->Data[0], 2);
}

TEST(ChartDef, DeleteSeriesRenumbersWhatFollowsAndTakesItsTrendLinesAndLabels) {
  // File order: S0, S1, S2 with two data formats, trend line T3 of S1, trend line T4 of S2; data
  // labels of S1 and S2, and a title whose link names series 0 without being a label.
  auto series = [](std::vector<TChartRec> children) {
    return Concat({{Series(), Begin}, children, {End}});
  };
  const std::vector<TChartRec> block = Concat({
      {Chart, Begin},
      series({DataFormat(0xFFFF, 0)}),
      series({DataFormat(0xFFFF, 1)}),
      series({DataFormat(0xFFFF, 2), DataFormat(3, 2)}),
      series({DataFormat(0xFFFF, 3), SerParent(2)}),
      series({DataFormat(0xFFFF, 4), SerParent(3)}),
      {Text(), Begin, ObjectLink(4, 1), End},
      {Text(), Begin, ObjectLink(4, 2), End},
      {Text(), Begin, ObjectLink(1, 0), End},
      {End, Eof},
  });
  TChartRead read(block);
  read.Load();
  TChartDef& chart = *read.Chart;
  chart.DeleteSeries(1);

  TChartRecordList& children = *chart.ChartRecord->Children;
  EXPECT_EQ(Ids(children), (std::vector<int32_t>{0x1033, 0x1003, 0x1003, 0x1003, 0x1025, 0x1025, 0x1034}));
  auto word = [&](int32_t child, int32_t grandChild, int32_t pos) {
    return static_cast<TxBaseRecord*>(Child(Child(chart.ChartRecord, child), grandChild))->GetWord(pos);
  };
  EXPECT_EQ(word(1, 1, 2), 0);  // S0 keeps index 0
  EXPECT_EQ(word(2, 1, 2), 1);  // S2 becomes 1, every data format of it
  EXPECT_EQ(word(2, 2, 2), 1);
  EXPECT_EQ(word(3, 1, 2), 2);  // T4 becomes 2 and still names S2, now 1-based 2
  EXPECT_EQ(word(3, 2, 0), 2);
  EXPECT_EQ(word(4, 1, 2), 1);  // the label of S2 follows it
  EXPECT_EQ(word(5, 1, 2), 0);  // the title is no label and stays

  // The API index counts series without a parent: index 1 is now S2, which goes with T4.
  chart.DeleteSeries(1);
  EXPECT_EQ(Ids(children), (std::vector<int32_t>{0x1033, 0x1003, 0x1025, 0x1034}));
  // Out of range and on a chart without a CHART record: nothing changes.
  chart.DeleteSeries(5);
  EXPECT_EQ(children.Get_Count(), 4);
  TChartDef empty(nullptr);
  empty.DeleteSeries(0);
  empty.RemoveChartLegend();
  empty.AddSeries(std::make_unique<TxChartBaseRecord>(0x1003, std::vector<uint8_t>(12, 0)));
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(ChartDef, RemoveChartLegendTakesTheEndBlocksOfBlocksOpenedInside) {
  // The legend opens blocks 4 and 6 and closes 6 itself; the ENDBLOCKs after it close 4, then a
  // block of kind 9 that was opened before it.
  const std::vector<TChartRec> block = {
      Chart, Begin, AxisParent(), Begin, ChartFormat(), Begin, StartBlock(9), Legend(), Begin, Pos(1),
      StartBlock(4), StartBlock(6), Pos(2), EndBlock(6), End, EndBlock(4), EndBlock(9), {0x1017, Words({0, 0, 0})},
      End, ChartFormat(), Begin, Legend(), Begin, End, End, End, End, Eof};
  TChartRead read(block);
  read.Load();
  read.Chart->RemoveChartLegend();
  TChartBaseRecord* axisParent = read.Chart->ChartRecord->FindRec<TChartAxisParentRecord>();
  const auto formats = axisParent->FindAllRec<TChartChartFormatRecord>();
  ASSERT_EQ(formats.size(), 2u);
  EXPECT_EQ(Ids(*formats[0]->Children), (std::vector<int32_t>{0x1033, 0x0852, 0x0853, 0x1017, 0x1034}));
  EXPECT_EQ(static_cast<TEndBlockRecord*>(formats[0]->Children->Get_Item(2))->Get_ObjectKind(), 9);
  EXPECT_EQ(Ids(*formats[1]->Children), (std::vector<int32_t>{0x1033, 0x1034}));
}

TEST(ChartDef, CloneCopiesTheTreeForAnotherWorkbook) {
  TWorkbookGlobals source;
  TWorkbookGlobals dest;
  for (int i = 0; i < 3; ++i) source.Fonts->Add(std::make_unique<TFontRecord>(TVevFont::Create()));
  dest.Fonts->Add(std::make_unique<TFontRecord>(TVevFont::Create()));
  const std::vector<TChartRec> block = {Chart, Begin, AxisParent(), Begin, Pos(3), End, {0x1060, Words({0, 0, 0, 0, 2})}, End};
  TChartRead read(Concat({block, {Eof}}), &source);
  read.Load();
  TSheetInfo info(0, 0, 0, &source, &dest, nullptr, nullptr, false);
  std::unique_ptr<TCoreChartDef> copy = read.Chart->Clone(info);
  auto& chart = static_cast<TChartDef&>(*copy);
  EXPECT_EQ(chart.Globals, &dest);
  ASSERT_NE(chart.ChartRecord, nullptr);
  EXPECT_NE(chart.ChartRecord, read.Chart->ChartRecord);
  EXPECT_EQ(chart.ChartRecord->Depth(), 2);
  // Every child list of the copy uses the copy's cache.
  EXPECT_EQ(chart.ChartRecord->Children->GetCache(), chart.Get_Cache());
  EXPECT_EQ(chart.ChartRecord->FindRec<TChartAxisParentRecord>()->Children->GetCache(), chart.Get_Cache());
  // The font basis now names a font of its own in the destination.
  auto* fbi = chart.ChartRecord->FindRec<TChartFBIRecord>();
  EXPECT_EQ(fbi->Globals, &dest);
  EXPECT_EQ(fbi->Get_FontId(), 1);
  EXPECT_EQ(dest.Fonts->Get_Count(), 2);
  // Apart from that font index the bytes are those of the source.
  std::vector<uint8_t> expected = RecordBytes(block);
  std::vector<uint8_t> written = SavedBytes(chart);
  ASSERT_EQ(written.size(), expected.size());
  expected[expected.size() - 4 - 2] = 1;
  EXPECT_EQ(written, expected);
}

TEST(ChartDef, CachesIndexSeriesAndLinkedDataWhereverTheyAre) {
  const TChartRec brai{0x1051, std::vector<uint8_t>(8, 0)};
  auto series = [&](std::vector<TChartRec> children) { return Concat({{Series(), Begin, brai, brai}, children, {End}}); };
  const std::vector<TChartRec> block = Concat({
      {Chart, Begin},
      series({DataFormat(0xFFFF, 0)}),
      series({DataFormat(0xFFFF, 1)}),
      series({DataFormat(0xFFFF, 2), SerParent(1)}),
      {Text(), Begin, brai, End},
      {End, Eof},
  });
  TChartRead read(block);
  read.Load();
  TChartDef& chart = *read.Chart;
  TChartCache& cache = *chart.Get_Cache();
  // The trend line hangs under the first series; the API sees two.
  ASSERT_EQ(cache.SeriesRecords->Get_Count(), 2);
  TChartSeriesRecord* first = cache.SeriesRecords->Get_Item(0);
  ASSERT_EQ(first->Related.size(), 1u);
  EXPECT_EQ(first->Related[0]->ParentSeries(), 0);
  EXPECT_EQ(cache.AIRecords->Get_Count(), 7);
  EXPECT_EQ(SavedBytes(chart), RecordBytes(std::vector<TChartRec>(block.begin(), block.end() - 1)));

  // Deleting a series takes its linked data and its trend line out of the caches.
  chart.DeleteSeries(0);
  EXPECT_EQ(cache.SeriesRecords->Get_Count(), 1);
  EXPECT_EQ(cache.AIRecords->Get_Count(), 3);

  // A copy has caches of its own, filled as the records are copied.
  TSheetInfo info(0, 0, 0, nullptr, nullptr, nullptr, nullptr, false);
  std::unique_ptr<TCoreChartDef> copy = chart.Clone(info);
  TChartCache& copied = *static_cast<TChartDef&>(*copy).Get_Cache();
  EXPECT_EQ(copied.SeriesRecords->Get_Count(), 1);
  EXPECT_EQ(copied.AIRecords->Get_Count(), 3);
  EXPECT_NE(copied.SeriesRecords->Get_Item(0), cache.SeriesRecords->Get_Item(0));
}

TEST(ChartDef, ASecondBlockAfterARecordJoinsTheFirst) {
  // The outer BEGIN is followed by two blocks; the linked data of the first stays in the tree and
  // in the cache, and both blocks are written back.
  const TChartRec brai{0x1051, std::vector<uint8_t>(8, 0)};
  const std::vector<TChartRec> block = {Chart, Begin, Begin, brai, End, Begin, End, End};
  TChartRead read(Concat({block, {Eof}}));
  read.Load();
  TChartDef& chart = *read.Chart;
  EXPECT_EQ(SavedBytes(chart), RecordBytes(block));
  const TChartBaseRecord* outer = Child(chart.ChartRecord, 0);
  EXPECT_EQ(Ids(*outer->Children), (std::vector<int32_t>{0x1033, 0x1051, 0x1034, 0x1033, 0x1034}));
  ASSERT_EQ(chart.Get_Cache()->AIRecords->Get_Count(), 1);
  EXPECT_EQ(chart.Get_Cache()->AIRecords->Get_Item(0), outer->Children->Get_Item(1));
}

// Records freed by their owner, however it lets them go, leave the chart's caches: no cache
// keeps a record that was freed.
TEST(ChartDef, FreedRecordsLeaveTheCaches) {
  TChartRead read({Chart, Begin, AxisParent(), End, Eof});
  read.Load();
  TChartDef& chart = *read.Chart;
  TChartCache& cache = *chart.Get_Cache();
  // A series with linked data, in a list of the chart's cache.
  const auto seriesWithLink = [&] {
    auto series = std::make_unique<TChartSeriesRecord>(0x1003, std::vector<uint8_t>(12, 0));
    series->CreateChildren(std::make_unique<TChartRecordList>(&cache));
    series->Children->Add(std::make_unique<TBeginRecord>());
    series->Children->Add(std::make_unique<TChartAIRecord>());
    series->Children->Add(std::make_unique<TEndRecord>());
    return series;
  };

  // A block replaced by another.
  TChartBaseRecord* axisParent = Child(chart.ChartRecord, 1);
  axisParent->CreateChildren(std::make_unique<TChartRecordList>(&cache));
  axisParent->Children->Add(seriesWithLink());
  EXPECT_EQ(cache.AIRecords->Get_Count(), 1);
  EXPECT_EQ(cache.SeriesRecords->Get_Count(), 1);
  axisParent->CreateChildren(std::make_unique<TChartRecordList>(&cache));
  EXPECT_EQ(cache.AIRecords->Get_Count(), 0);
  EXPECT_EQ(cache.SeriesRecords->Get_Count(), 0);

  // A series built for the chart that never joins it: its linked data was listed as it was added.
  seriesWithLink();
  EXPECT_EQ(cache.AIRecords->Get_Count(), 0);
  TChartDef noChart(nullptr);
  noChart.AddSeries(seriesWithLink());
  EXPECT_EQ(cache.AIRecords->Get_Count(), 0);
}

TEST(ChartDef, DeletedSeriesLeaveTheRelatedSeriesOfOthers) {
  // S0 names file series 2 as its parent and S1 names S0. Grouping runs on the shrinking list, so
  // S0 lands under S3; deleting the first series of the API (S2) also deletes S0, whose parent S2
  // is: S3 must not keep it.
  auto series = [](std::vector<TChartRec> children) { return Concat({{Series(), Begin}, children, {End}}); };
  const std::vector<TChartRec> block = Concat({
      {Chart, Begin},
      series({DataFormat(0xFFFF, 0), SerParent(3)}),
      series({DataFormat(0xFFFF, 1), SerParent(1)}),
      series({DataFormat(0xFFFF, 2)}),
      series({DataFormat(0xFFFF, 3)}),
      {End, Eof},
  });
  TChartRead read(block);
  read.Load();
  TChartCache& cache = *read.Chart->Get_Cache();
  ASSERT_EQ(cache.SeriesRecords->Get_Count(), 2);
  TChartSeriesRecord* last = cache.SeriesRecords->Get_Item(1);
  ASSERT_EQ(last->Related.size(), 1u);
  read.Chart->DeleteSeries(0);
  ASSERT_EQ(cache.SeriesRecords->Get_Count(), 1);
  EXPECT_EQ(cache.SeriesRecords->Get_Item(0), last);
  EXPECT_TRUE(last->Related.empty());
}

TEST(ChartDef, AxesAndLegendReadTheirRecords) {
  TXlsFile xls;
  xls.NewFile(1);
  TWorkbookGlobals* globals = xls.GetWorkbook().Globals.get();
  auto lineFormat = [](int color, int flags) { return TChartRec{0x1007, Words({color, 0, 0, 1, flags, 8})}; };
  std::vector<uint8_t> tick(30, 0);
  tick[0] = 3, tick[1] = 1, tick[2] = 1, tick[3] = 2, tick[4] = 0x11, tick[5] = 0x22, tick[6] = 0x33, tick[28] = 45;
  std::vector<uint8_t> valueRange(42, 0);
  valueRange[7] = 0x40;  // minimum 2.0
  valueRange[40] = 0x1E;
  std::vector<uint8_t> legend(20, 0);
  legend[0] = 100, legend[8] = 44, legend[16] = 3;
  const std::vector<TChartRec> block = Concat({
      {Chart, Begin, {0x1041, Words({0, 10, 0, 20, 0, 30, 0, 40, 0})}, Begin},
      {{0x101D, Words({0, 0, 0, 0, 0, 0, 0, 0, 0})}, Begin, {0x1020, Words({2, 3, 4, 5})},
       {0x1062, Words({1, 2, 3, 0, 4, 0, 0, 0, 0xEF})}, {0x101E, tick}, {0x1021, Words({0})}, lineFormat(0xFF, 0),
       {0x1021, Words({1})}, lineFormat(0xFF00, 4), End},
      {{0x101D, Words({1, 0, 0, 0, 0, 0, 0, 0, 0})}, Begin, {0x101F, valueRange}, {0x104E, Words({10})},
       {0x1026, Words({0})}, End},
      {ChartFormat(), Begin, {0x1017, Words({0, 0, 0})}, End},
      // The title of the category axis comes last in the group.
      {Text(), Begin, ObjectLink(3, 0), End},
      {End},
      {{0x1041, Words({1, 0, 0, 0, 0, 0, 0, 0, 0})}, Begin, ChartFormat(), Begin, {0x1017, Words({0, 0, 0})},
       {0x1015, legend}, Begin, Pos(0), Text(), {0x1032, Words({0, 0})}, Begin, lineFormat(0, 0),
       {0x100A, std::vector<uint8_t>(16, 0)}, End, End, End, End},
      {End, Eof},
  });
  TChartRead read(block, globals);
  read.Load();
  const std::vector<IChartAxisPtr> axes = read.Chart->GetChartAxis(&xls, 1, nullptr, 1.0, TChartValueSource{});
  ASSERT_EQ(axes.size(), 2u);
  const TChartAxis& primary = *axes[0];
  EXPECT_EQ(primary.Get_Index(), 0);
  EXPECT_EQ(primary.Get_AxisLocation().Right, 40);
  const TCategoryAxis& category = primary.Get_CategoryAxis();
  EXPECT_EQ(category.Max, 2);
  EXPECT_EQ(category.CrossCategory, 2);
  EXPECT_EQ(category.RangeOptions->LabelFrequency, 3);
  EXPECT_TRUE(category.RangeOptions->ValueAxisBetweenCategories);
  EXPECT_TRUE(category.RangeOptions->ReverseCategories);
  EXPECT_EQ(category.TickOptions->MajorTickType, TTickType::Cross);
  EXPECT_EQ(category.TickOptions->LabelColor, TUIColor::FromArgb(0x11, 0x22, 0x33));
  EXPECT_EQ(category.TickOptions->Rotation, 45);
  ASSERT_TRUE(category.LineOptions->AxisLine);
  EXPECT_TRUE(category.LineOptions->AxisHidden);
  ASSERT_TRUE(category.LineOptions->MajorGridLines);
  EXPECT_EQ(category.LineOptions->MajorGridLines->Color, TUIColor::FromArgb(0, 0xFF, 0));
  ASSERT_TRUE(category.Caption);
  EXPECT_EQ(category.Caption->Get_LinkedTo(), TLinkOption::CategoryAxisTitle);
  const TValueAxis& value = primary.Get_ValueAxis();
  EXPECT_EQ(value.Min, 2.0);
  EXPECT_EQ(value.AxisOptions, static_cast<TValueAxisOptions>(0x1E));
  EXPECT_EQ(value.NumberFormat, globals->Formats->Format(10));
  EXPECT_EQ(value.Font.Scale, 1.0);
  // A value axis without defaults of its own keeps the tick defaults.
  EXPECT_EQ(value.TickOptions->MajorTickType, TTickType::Outside);
  EXPECT_FALSE(value.Caption);
  EXPECT_EQ(axes[1]->Get_Index(), 1);

  const IChartLegendPtr legendValue = read.Chart->GetChartLegend(&xls, 1.0);
  ASSERT_TRUE(legendValue);
  EXPECT_EQ(legendValue->Get_X(), 100);
  EXPECT_EQ(legendValue->WidthInPoints(4000), 44);
  EXPECT_EQ(legendValue->Get_Placement(), TChartLegendPos::Right);
  EXPECT_NE(legendValue->Get_TextOptions(), nullptr);
  EXPECT_TRUE(legendValue->Get_Frame());

  // The legend goes; a chart without one gives none.
  read.Chart->RemoveChartLegend();
  EXPECT_FALSE(read.Chart->GetChartLegend(&xls, 1.0));
  TChartDef empty(globals);
  EXPECT_TRUE(empty.GetChartAxis(&xls, 1, nullptr, 1.0, TChartValueSource{}).empty());
}
