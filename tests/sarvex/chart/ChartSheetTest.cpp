// Chart sheets and the charts of drawing objects in the workbook: read from the corpus, written
// back in the chart-sheet record order, kept through an XLS save, left out (named) of an XLSX
// save, and following cell and sheet edits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "MissingRequirement.h"
#include "TestPaths.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/WorkbookFixtures.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartDef.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/chart/ChartRecords.h"
#include "sarvex/chart/ChartSIIndexRecord.h"
#include "sarvex/chart/VevChart.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/records/MemoryDataStream.h"
#include "sarvex/records/PageSetup.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/SheetObjects.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xls/Ole2File.h"
#include "tools/templates/CompoundFileBuilder.h"
#include "tools/templates/EmptyWorkbooks.h"

namespace sarvex::test {
namespace {

namespace fs = std::filesystem;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;

constexpr int32_t BofId = 0x0809, EofId = 0x000A, FbiId = 0x1060, UnitsId = 0x1001, SIIndexId = 0x1065;
constexpr int32_t BraiId = 0x1051;

void Prepare(TXlsFile& xls) {
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.Drawings = &BuiltInDrawings();
  xls.Charts = &BuiltInCharts();
  xls.AllowOverwrite = true;
}

struct TRecord {
  int32_t Id;
  std::vector<uint8_t> Body;
};
// One chart substream, BOF to EOF, nested substreams included.
using TSubstream = std::vector<TRecord>;

// The records of the "Workbook" stream of an XLS file.
std::vector<TRecord> Records(std::span<const uint8_t> file) {
  TReadOnlyMemoryStream input(file);
  TOle2File ole(input);
  EXPECT_TRUE(ole.SelectStream(u"Workbook"));
  std::vector<uint8_t> data(static_cast<size_t>(ole.Length()));
  ole.Read(data);
  std::vector<TRecord> records;
  for (size_t pos = 0; pos + 4 <= data.size();) {
    const int32_t id = data[pos] | (data[pos + 1] << 8);
    const size_t size = data[pos + 2] | (data[pos + 3] << 8);
    pos += 4;
    if (pos + size > data.size()) break;
    records.push_back({id, std::vector<uint8_t>(data.begin() + pos, data.begin() + pos + size)});
    pos += size;
  }
  return records;
}

// Every chart substream of the stream (chart sheets and charts of drawing objects) in file order.
std::vector<TSubstream> ChartSubstreams(std::span<const uint8_t> file) {
  std::vector<TSubstream> charts;
  TSubstream* current = nullptr;
  int depth = 0, chartDepth = 0;
  for (TRecord& record : Records(file)) {
    if (record.Id == BofId) {
      ++depth;
      if (!current && record.Body.size() >= 4 && (record.Body[2] | (record.Body[3] << 8)) == 0x20) {
        current = &charts.emplace_back();
        chartDepth = depth;
      }
    }
    if (current) current->push_back(record);
    if (record.Id == EofId) {
      if (current && depth == chartDepth) current = nullptr;
      --depth;
    }
  }
  return charts;
}

std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Saved(TXlsFile& xls, TFileFormats format) {
  TMemoryStream out;
  xls.Save(out, format);
  return {out.Memory().begin(), out.Memory().end()};
}

fs::path Sample(const std::string& name) { return fs::path(morvaine::test::CorpusDir()) / "xls" / name; }

int Count(const TSubstream& chart, int32_t id) {
  return static_cast<int>(std::count_if(chart.begin(), chart.end(), [id](const TRecord& r) { return r.Id == id; }));
}

// Chart sheets and charts of drawing objects of the model.
std::pair<int, int> ChartsOf(TXlsFile& xls) {
  int sheets = 0, embedded = 0;
  TWorkbook& model = ModelOf(xls);
  for (int32_t s = 0; s < model.Sheets->Get_Count(); ++s) {
    TSheet& sheet = *model.Sheets->Get_Item(s);
    if (dynamic_cast<TVevChart*>(&sheet)) ++sheets;
    if (ISheetObjects* objects = sheet.Drawing ? sheet.Drawing->Objects() : nullptr)
      for (int32_t i = 0; i < objects->ObjectCount(); ++i)
        if (objects->GetObjectType(i, u"") == TObjType::Chart) ++embedded;
  }
  return {sheets, embedded};
}

struct TCorpusChart {
  const char* File;
  int ChartSheets;
  int Embedded;
};
constexpr TCorpusChart CorpusCharts[] = {
    {"edr-Test_git_issue_467_sst_empty_continue.xls", 0, 1},
    {"gnumeric-chart-tests-excel.xls", 0, 48},
    {"phpss-chartsheet.xls", 1, 0},
    {"poi-44010-TwoCharts.xls", 2, 0},
    {"poi-SimpleChart.xls", 0, 1},
    {"sheetjs-BlankSheetTypes.xls", 1, 0},
    {"xlrd-Formate.xls", 0, 1},
};

TEST(ChartSheet, CorpusChartsComeBackFromAnXlsSave) {
  for (const TCorpusChart& c : CorpusCharts) {
    SCOPED_TRACE(c.File);
    if (!fs::exists(Sample(c.File))) MORVAINE_SKIP_MISSING() << "corpus missing";
    const std::vector<uint8_t> original = FileBytes(Sample(c.File));
    TXlsFile xls;
    Prepare(xls);
    xls.Open(Sample(c.File).u16string());
    EXPECT_EQ(ChartsOf(xls), std::make_pair(c.ChartSheets, c.Embedded));
    const std::vector<uint8_t> saved = Saved(xls, TFileFormats::Xls);

    TXlsFile reopened;
    Prepare(reopened);
    TReadOnlyMemoryStream input(saved);
    reopened.Open(input);
    EXPECT_EQ(ChartsOf(reopened), std::make_pair(c.ChartSheets, c.Embedded));
    EXPECT_EQ(reopened.Get_SheetCount(), xls.Get_SheetCount());

    // Every chart is written, with its font bases, units and chart block in place; what the
    // records around the block hold is the model's (required records may be added).
    const std::vector<TSubstream> before = ChartSubstreams(original), after = ChartSubstreams(saved);
    ASSERT_EQ(before.size(), after.size());
    for (size_t k = 0; k < before.size(); ++k) {
      EXPECT_EQ(Count(after[k], FbiId), Count(before[k], FbiId)) << "chart " << k;
      EXPECT_EQ(Count(after[k], UnitsId), 1) << "chart " << k;
      EXPECT_GE(Count(after[k], SIIndexId), 3) << "chart " << k;
      // The chart block (CHART to its END) keeps its records in order.
      const auto blockIds = [](const TSubstream& chart) {
        std::vector<int32_t> ids;
        bool in = false;
        int depth = 0;
        for (const TRecord& r : chart) {
          in = in || r.Id == 0x1002;
          if (!in) continue;
          ids.push_back(r.Id);
          if (r.Id == 0x1033) ++depth;
          if (r.Id == 0x1034 && --depth == 0) break;
        }
        return ids;
      };
      EXPECT_EQ(blockIds(after[k]), blockIds(before[k])) << "chart " << k;
    }
  }
}

TEST(ChartSheet, FontBasesStandAfterThePageSetupOfTheirSheet) {
  // Both corpus chart sheets of this file hold font bases at sheet level, where writers put them.
  if (!fs::exists(Sample("poi-44010-TwoCharts.xls"))) MORVAINE_SKIP_MISSING() << "corpus missing";
  TXlsFile xls;
  Prepare(xls);
  xls.Open(Sample("poi-44010-TwoCharts.xls").u16string());
  const std::vector<TSubstream> charts = ChartSubstreams(Saved(xls, TFileFormats::Xls));
  ASSERT_EQ(charts.size(), 2u);
  for (const TSubstream& chart : charts) {
    const auto at = [&](int32_t id) {
      return std::find_if(chart.begin(), chart.end(), [id](const TRecord& r) { return r.Id == id; }) - chart.begin();
    };
    ASSERT_GT(Count(chart, FbiId), 0);
    EXPECT_LT(at(0x00A1), at(FbiId));  // SETUP
    EXPECT_LT(at(FbiId), at(UnitsId));
    EXPECT_LT(at(UnitsId), at(0x1002));
  }
}

TEST(ChartSheet, ACopiedChartSheetGetsFontsOfItsOwn) {
  if (!fs::exists(Sample("poi-44010-TwoCharts.xls"))) MORVAINE_SKIP_MISSING() << "corpus missing";
  TXlsFile xls;
  Prepare(xls);
  xls.Open(Sample("poi-44010-TwoCharts.xls").u16string());
  TWorkbook& model = ModelOf(xls);
  int32_t chartSheet = -1;
  for (int32_t s = 0; s < model.Sheets->Get_Count() && chartSheet < 0; ++s)
    if (dynamic_cast<TVevChart*>(model.Sheets->Get_Item(s))) chartSheet = s;
  ASSERT_GE(chartSheet, 0);
  const auto& source = dynamic_cast<TVevChart&>(*model.Sheets->Get_Item(chartSheet));
  const size_t bases = source.FontBases.size();
  ASSERT_GT(bases, 0u);
  const int32_t fonts = model.Globals->Fonts->Get_Count();

  xls.InsertAndCopySheets(chartSheet + 1, model.Sheets->Get_Count() + 1, 1);
  const auto& copy = dynamic_cast<TVevChart&>(*model.Sheets->Get_Item(model.Sheets->Get_Count() - 1));
  ASSERT_EQ(copy.FontBases.size(), bases);
  EXPECT_EQ(model.Globals->Fonts->Get_Count(), fonts + static_cast<int32_t>(bases));
  for (size_t k = 0; k < bases; ++k) {
    EXPECT_NE(copy.FontBases[k]->Get_FontId(), source.FontBases[k]->Get_FontId());
    EXPECT_EQ(copy.FontBases[k]->Globals, model.Globals.get());
  }
  EXPECT_EQ(copy.Units, source.Units);
  EXPECT_FALSE(copy.Embedded);
  ASSERT_TRUE(copy.Chart);
  EXPECT_EQ(copy.Chart->TotalSize(), source.Chart->TotalSize());

  // The copy is written and read back as a chart sheet.
  const std::vector<uint8_t> saved = Saved(xls, TFileFormats::Xls);
  TXlsFile reopened;
  Prepare(reopened);
  TReadOnlyMemoryStream input(saved);
  reopened.Open(input);
  EXPECT_EQ(ChartsOf(reopened).first, 3);
}

// The first area a linked-data record of the chart names: first row, last row (0-based).
std::pair<int, int> FirstSeriesRows(const TSubstream& chart) {
  for (const TRecord& r : chart) {
    // BRAI: link type, reference type 2 (formula), flags, format, formula size, tokens.
    if (r.Id != BraiId || r.Body.size() < 8 + 11 || r.Body[1] != 2) continue;
    const uint8_t token = r.Body[8];
    if (token != 0x3B && token != 0x5B && token != 0x7B) continue; // ptgArea3d
    return {r.Body[11] | (r.Body[12] << 8), r.Body[13] | (r.Body[14] << 8)};
  }
  return {-1, -1};
}

TEST(ChartSheet, SeriesFormulasFollowRowsInsertedOnTheirDataSheet) {
  // The chart sheets of this file plot areas of the first sheet; the charts of the others plot
  // their own sheet's cells.
  struct TCase {
    const char* File;
    int32_t DataSheet;
  };
  for (const TCase& c : {TCase{"poi-44010-TwoCharts.xls", 1}, TCase{"poi-SimpleChart.xls", 1}}) {
    SCOPED_TRACE(c.File);
    if (!fs::exists(Sample(c.File))) MORVAINE_SKIP_MISSING() << "corpus missing";
    TXlsFile xls;
    Prepare(xls);
    xls.Open(Sample(c.File).u16string());
    const std::pair<int, int> before = FirstSeriesRows(ChartSubstreams(Saved(xls, TFileFormats::Xls)).at(0));
    ASSERT_GE(before.first, 0);
    xls.Set_ActiveSheet(c.DataSheet);
    // Two rows above the plotted area move it down; rows below it change nothing.
    xls.InsertAndCopyRange(TXlsCellRange(1, 1, 2, 1), 1, 1, 1, TVevInsertMode::InsertWholeRows);
    const std::pair<int, int> after = FirstSeriesRows(ChartSubstreams(Saved(xls, TFileFormats::Xls)).at(0));
    EXPECT_EQ(after.first, before.first + 2);
    EXPECT_EQ(after.second, before.second + 2);
    xls.InsertAndCopyRange(TXlsCellRange(after.second + 10, 1, after.second + 10, 1), after.second + 10, 1, 1,
                           TVevInsertMode::InsertWholeRows);
    EXPECT_EQ(FirstSeriesRows(ChartSubstreams(Saved(xls, TFileFormats::Xls)).at(0)), after);
  }
}

// The EXTERNSHEET index of the first area a linked-data record of the chart names.
int FirstSeriesSheetRef(const TSubstream& chart) {
  for (const TRecord& r : chart)
    if (r.Id == BraiId && r.Body.size() >= 8 + 11 && r.Body[1] == 2 &&
        (r.Body[8] == 0x3B || r.Body[8] == 0x5B || r.Body[8] == 0x7B))
      return r.Body[9] | (r.Body[10] << 8);
  return -1;
}

TEST(ChartSheet, ACopiedSheetCarriesItsChartsOverItsOwnCells) {
  if (!fs::exists(Sample("poi-SimpleChart.xls"))) MORVAINE_SKIP_MISSING() << "corpus missing";
  TXlsFile xls;
  Prepare(xls);
  xls.Open(Sample("poi-SimpleChart.xls").u16string());
  xls.InsertAndCopySheets(1, xls.Get_SheetCount() + 1, 1);
  const std::vector<uint8_t> saved = Saved(xls, TFileFormats::Xls);
  const std::vector<TSubstream> charts = ChartSubstreams(saved);
  ASSERT_EQ(charts.size(), 2u);
  // The copy's series name the copied sheet, not the source.
  EXPECT_GE(FirstSeriesSheetRef(charts[0]), 0);
  EXPECT_GE(FirstSeriesSheetRef(charts[1]), 0);
  EXPECT_NE(FirstSeriesSheetRef(charts[1]), FirstSeriesSheetRef(charts[0]));
  TXlsFile reopened;
  Prepare(reopened);
  TReadOnlyMemoryStream input(saved);
  reopened.Open(input);
  EXPECT_EQ(ChartsOf(reopened), std::make_pair(0, 2));
}

// Collects the trace reports of members an XLSX save leaves out.
struct TLeftOut : ISarvexTraceListener {
  std::vector<std::pair<std::string, std::string>> Members; // member, sheet
  void OnError(const TSarvexErrorInfo& info) override {
    if (const auto* left = dynamic_cast<const TSaveMemberLeftOutError*>(&info))
      Members.emplace_back(morvaine::runtime::Utf16ToUtf8(left->Member),
                           morvaine::runtime::Utf16ToUtf8(left->SheetName));
  }
  // A chart sheet's chart ("chart") and the charts of drawing objects ("chart \"name\"").
  static bool IsChart(const std::string& member) { return member == "chart" || member.rfind("chart \"", 0) == 0; }
  int Charts() const {
    return static_cast<int>(std::count_if(Members.begin(), Members.end(), [](const auto& m) { return IsChart(m.first); }));
  }
};

TEST(ChartSheet, AnXlsxSaveLeavesEachChartOutNamingItsSheet) {
  for (const TCorpusChart& c : CorpusCharts) {
    SCOPED_TRACE(c.File);
    if (!fs::exists(Sample(c.File))) MORVAINE_SKIP_MISSING() << "corpus missing";
    TXlsFile xls;
    Prepare(xls);
    xls.Open(Sample(c.File).u16string());
    TLeftOut trace;
    TSarvexTrace::TListenerScope scope(trace);
    std::vector<uint8_t> saved;
    try {
      saved = Saved(xls, TFileFormats::Xlsx);
    } catch (const ESarvexException& e) {
      // Refused for a member other than charts (the dialog sheet's controls of one file).
      EXPECT_EQ(morvaine::runtime::Utf16ToUtf8(e.Message()).find("chart"), std::string::npos);
      continue;
    }
    EXPECT_EQ(trace.Charts(), c.ChartSheets + c.Embedded);
    for (const auto& [member, sheet] : trace.Members)
      if (TLeftOut::IsChart(member)) EXPECT_FALSE(sheet.empty()) << member;
    // A chart sheet stays a sheet of the package.
    TXlsFile reopened;
    Prepare(reopened);
    TReadOnlyMemoryStream input(saved);
    reopened.Open(input);
    EXPECT_EQ(reopened.Get_SheetCount(), xls.Get_SheetCount());
  }
}

TEST(ChartSheet, ARepeatedBofOfAChartSheetOpensNoSubstreamOfItsOwn) {
  // Gnumeric opens a chart sheet's substream with its BOF twice and closes it once. The chart is
  // the sheet's, and a save writes the substream with one BOF and its EOF.
  const fs::path path = fs::path(morvaine::test::TestDataDir()) / "writers/gnumeric/writeexcel-charts.biff8.xls";
  const std::vector<uint8_t> original = FileBytes(path);
  ASSERT_FALSE(original.empty());
  const std::vector<TSubstream> before = ChartSubstreams(original);
  ASSERT_EQ(before.size(), 7u);
  ASSERT_EQ(Count(before[6], BofId), 2);

  struct TMessages : ISarvexTraceListener {
    std::vector<std::u16string> Items;
    void OnError(const TSarvexErrorInfo& info) override { Items.push_back(info.Message()); }
  } trace;
  TXlsFile xls;
  Prepare(xls);
  {
    TSarvexTrace::TListenerScope scope(trace);
    xls.Open(path.u16string());
  }
  EXPECT_EQ(std::count(trace.Items.begin(), trace.Items.end(),
                       u"A chart's BOF record is repeated before its chart; the repetition is left out"),
            1);
  EXPECT_EQ(ChartsOf(xls), std::make_pair(1, 6));
  xls.Set_ActiveSheet(2);
  EXPECT_EQ(xls.GetChart(1, u"")->Get_SeriesCount(), 2);

  const std::vector<uint8_t> saved = Saved(xls, TFileFormats::Xls);
  const std::vector<TRecord> records = Records(saved);
  const auto count = [&records](int32_t id) {
    return std::count_if(records.begin(), records.end(), [id](const TRecord& r) { return r.Id == id; });
  };
  EXPECT_EQ(count(BofId), count(EofId));
  const std::vector<TSubstream> after = ChartSubstreams(saved);
  ASSERT_EQ(after.size(), 7u);
  EXPECT_EQ(Count(after[6], BofId), 1);
  EXPECT_EQ(Count(after[6], EofId), 1);
  EXPECT_EQ(Count(after[6], 0x1002), 1); // CHART
  EXPECT_EQ(Count(after[6], 0x1003), 2); // SERIES
}

// The built-in empty workbook with a chart sheet "Chart1" after its sheet, whose substream is a
// chart BOF, the given records and an EOF (the fuzz harness of charts opens its inputs so).
std::vector<uint8_t> WorkbookWithChartSheet(std::span<const uint8_t> chart) {
  constexpr int32_t BoundSheetId = 0x0085;
  std::vector<TRecord> records = Records(templates::TCompoundFileBuilder::Build(
      {{u"Workbook", templates::Workbook2003Stream()}}));
  // Up to the sheet's EOF (padding may follow).
  const auto eofs = [&](size_t n) {
    size_t seen = 0;
    for (size_t i = 0; i < records.size(); ++i)
      if (records[i].Id == EofId && ++seen == n) return i;
    return records.size();
  };
  records.resize(eofs(2) + 1);
  const std::u16string name = u"Chart1";
  std::vector<uint8_t> entry = {0, 0, 0, 0, 0, 2, static_cast<uint8_t>(name.size()), 0};
  for (const char16_t c : name) entry.push_back(static_cast<uint8_t>(c));
  size_t last = 0;
  for (size_t i = 0; i < eofs(1); ++i)
    if (records[i].Id == BoundSheetId) last = i;
  records.insert(records.begin() + static_cast<std::ptrdiff_t>(last) + 1, {BoundSheetId, entry});
  // Each sheet entry points at its BOF.
  std::vector<uint32_t> bofs;
  uint32_t pos = 0;
  for (const TRecord& r : records) {
    if (r.Id == BofId) bofs.push_back(pos);
    pos += 4 + static_cast<uint32_t>(r.Body.size());
  }
  bofs.push_back(pos);
  size_t k = 1;
  for (TRecord& r : records)
    if (r.Id == BoundSheetId && k < bofs.size()) {
      for (int b = 0; b < 4; ++b) r.Body[static_cast<size_t>(b)] = static_cast<uint8_t>(bofs[k] >> (8 * b));
      ++k;
    }
  templates::TRecordWriter out;
  for (const TRecord& r : records) out.Rec(static_cast<uint16_t>(r.Id), r.Body);
  out.Rec(BofId, templates::TRecordWriter::Words({0x0600, 0x0020, 0x0DBB, 0x07CC, 0, 0, 0x0006, 0}));
  out.Bytes.insert(out.Bytes.end(), chart.begin(), chart.end());
  out.Rec(EofId, {});
  return templates::TCompoundFileBuilder::Build({{u"Workbook", out.Bytes}});
}

TEST(ChartSheet, ASecondBlockAfterARecordOpensAndSavesWithBoth) {
  // CHART, BEGIN, BEGIN, BRAI, END, BEGIN, END, END (cut short): the outer BEGIN is followed by
  // two blocks, the first holding the linked data. A save walks the chart's linked data.
  const fs::path input =
      fs::path(morvaine::test::SourceDir()) / "tests/fuzz/regressions/fuzz_chart/second-block-frees-linked-data";
  const std::vector<uint8_t> chart = FileBytes(input);
  ASSERT_EQ(chart.size(), 60u);
  TXlsFile xls;
  Prepare(xls);
  const std::vector<uint8_t> file = WorkbookWithChartSheet(chart);
  TReadOnlyMemoryStream stream(file);
  xls.Open(stream);
  TChartDef* def = nullptr;
  for (int32_t s = 0; s < ModelOf(xls).Sheets->Get_Count() && !def; ++s)
    def = dynamic_cast<TChartDef*>(ModelOf(xls).Sheets->Get_Item(s)->Chart.get());
  ASSERT_NE(def, nullptr);
  ASSERT_EQ(def->Get_Cache()->AIRecords->Get_Count(), 1);

  const std::vector<uint8_t> saved = Saved(xls, TFileFormats::Xls);
  const std::vector<TSubstream> charts = ChartSubstreams(saved);
  ASSERT_EQ(charts.size(), 1u);
  EXPECT_EQ(Count(charts[0], BraiId), 1);
  EXPECT_EQ(Count(charts[0], 0x1033), 3); // BEGIN
  EXPECT_EQ(Count(charts[0], 0x1034), 3); // END
  TXlsFile reopened;
  Prepare(reopened);
  TReadOnlyMemoryStream again(saved);
  reopened.Open(again);
  EXPECT_EQ(reopened.Get_SheetCount(), 2);
}

TEST(ChartSheet, ChartObjectWithoutItsSubstreamIsInvalid) {
  // The chart BOF after the chart's OBJ record becomes another record.
  if (!fs::exists(Sample("poi-SimpleChart.xls"))) MORVAINE_SKIP_MISSING() << "corpus missing";
  std::vector<uint8_t> bytes = FileBytes(Sample("poi-SimpleChart.xls"));
  const uint8_t chartBof[] = {0x09, 0x08, 0x10, 0x00, 0x00, 0x06, 0x20, 0x00};
  const auto at = std::search(bytes.begin(), bytes.end(), std::begin(chartBof), std::end(chartBof));
  ASSERT_NE(at, bytes.end());
  at[0] = 0x12; // PROTECT
  at[1] = 0x00;
  TXlsFile xls;
  Prepare(xls);
  TReadOnlyMemoryStream input(bytes);
  try {
    xls.Open(input);
    ADD_FAILURE() << "opened";
  } catch (const ESarvexException& e) {
    // The message goes on to name the record and where it stands.
    EXPECT_EQ(morvaine::runtime::Utf16ToUtf8(e.Message()).rfind("Error reading Excel records. File invalid", 0), 0u);
  }
}

std::vector<int32_t> Kinds(const TSeriesData& data) {
  std::vector<int32_t> kinds;
  for (int32_t i = 0; i < data.Count(); ++i) kinds.push_back(data.Get_Item(i)->Kind);
  return kinds;
}

TEST(SeriesData, MissingKindsAreAddedInOrder) {
  const std::vector<std::pair<std::vector<int32_t>, std::vector<int32_t>>> cases{
      {{}, {1, 2, 3}}, {{2}, {2, 1, 3}}, {{3, 1}, {3, 1, 2}}, {{1, 2, 3}, {1, 2, 3}}, {{2, 2, 2}, {2, 2, 2}}};
  for (const auto& [read, expected] : cases) {
    TSeriesData data;
    for (const int32_t kind : read) data.Add(std::make_unique<TChartSIIndexRecord>(kind));
    data.EnsureRequiredRecords();
    EXPECT_EQ(Kinds(data), expected);
    EXPECT_EQ(data.Range, TXlsCellRange(0, 0, 0, 0));
  }
  // A null range is copied as A1:A1, with every record.
  TSeriesData data;
  data.Add(std::make_unique<TChartSIIndexRecord>(2));
  const std::unique_ptr<TSeriesData> copy = data.Clone(nullptr);
  EXPECT_EQ(copy->Range, TXlsCellRange(0, 0, 0, 0));
  EXPECT_EQ(Kinds(*copy), std::vector<int32_t>{2});
}

std::vector<int32_t> Ids(std::span<const uint8_t> bytes) {
  std::vector<int32_t> ids;
  for (size_t pos = 0; pos + 4 <= bytes.size(); pos += 4 + (bytes[pos + 2] | (bytes[pos + 3] << 8)))
    ids.push_back(bytes[pos] | (bytes[pos + 1] << 8));
  return ids;
}

TEST(ChartSheet, NewChartsHaveTheirRequiredRecordsAndOnlySheetsAWindow) {
  TXlsFile xls;
  Prepare(xls);
  xls.NewFile(1);
  TWorkbookGlobals* globals = ModelOf(xls).Globals.get();
  for (const bool embedded : {false, true}) {
    SCOPED_TRACE(embedded);
    TVevChart chart(globals, embedded, BuiltInCharts().CreateChartDef(globals), TGuid{});
    // No PRINTSIZE was read: the chart is printed in its own size.
    EXPECT_EQ(chart.PageSetup->PrintSize, 3);
    TMemoryDataStream out;
    TSaveData saveData(0, &xls, nullptr, globals, 8);
    chart.SaveToStream(out, saveData);
    EXPECT_EQ(chart.TotalSize(nullptr, false), static_cast<int64_t>(out.Bytes.size()));
    const std::vector<int32_t> ids = Ids(out.Bytes);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), BofId);
    EXPECT_EQ(ids.back(), EofId);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), SIIndexId), 3);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x0033), 1); // PRINTSIZE
    // WINDOW2, SCL, PLV, PANE, SELECTION and custom views only on a chart sheet.
    for (const int32_t window : {0x023E, 0x00A0, 0x088B, 0x0041, 0x001D, 0x01AA})
      if (embedded) EXPECT_EQ(std::count(ids.begin(), ids.end(), window), 0) << std::hex << window;
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x023E), embedded ? 0 : 1);
  }
}

} // namespace
} // namespace sarvex::test
