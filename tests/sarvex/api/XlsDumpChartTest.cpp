// xls-dump's chart and series lines (a contract the round-trip check compares with independent
// readers), and xls-resave's row insertion moving the series formulas of the charts it saves.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"

using morvaine::test::Shell;
namespace fs = std::filesystem;

namespace {

fs::path Sample(const std::string& name) { return fs::path(morvaine::test::CorpusDir()) / "xls" / name; }

// The chart and series lines of xls-dump's output for a file.
std::vector<std::string> ChartLines(const fs::path& file) {
  const morvaine::test::TRun run = Shell(morvaine::test::ToolsDir() + "/xls-dump '" + file.string() + "'");
  EXPECT_EQ(run.Status, 0) << run.Out;
  std::vector<std::string> lines;
  std::istringstream in(run.Out);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("{\"kind\":\"chart\"") || line.starts_with("{\"kind\":\"series\"")) lines.push_back(line);
  return lines;
}

} // namespace

// A chart sheet (no object, after the data sheet), charts held by drawing objects (object index,
// no title), and two chart sheets with and without a title.
TEST(XlsDumpChartTest, PrintsEveryChartAndSeriesAsTheWorkbookObjectGivesThem) {
  const struct {
    const char* File;
    std::vector<std::string> Lines;
  } cases[] = {
      {"phpss-chartsheet.xls",
       {R"({"kind":"chart","sheet":1,"chart":0,"object":null,"type":"area","series":1,"title":"Sales"})",
        R"({"kind":"series","sheet":1,"chart":0,"index":1,"name":"=Data!$A$6","values":"=Data!$B$6:$M$6","categories":"","points":12})"}},
      {"poi-SimpleChart.xls",
       {R"({"kind":"chart","sheet":0,"chart":0,"object":1,"type":"bar","series":1,"title":null})",
        R"({"kind":"series","sheet":0,"chart":0,"index":1,"name":"","values":"=Sheet1!$B$1:$B$25","categories":"=Sheet1!$A$1:$A$25","points":25})"}},
      {"poi-44010-TwoCharts.xls",
       {R"({"kind":"chart","sheet":1,"chart":0,"object":null,"type":"scatter","series":1,"title":""})",
        R"({"kind":"series","sheet":1,"chart":0,"index":1,"name":"=auto_1!$D$1","values":"=auto_1!$D$2:$D$10","categories":"=auto_1!$C$2:$C$10","points":9})",
        R"({"kind":"chart","sheet":2,"chart":0,"object":null,"type":"line","series":2,"title":"TEST"})",
        R"({"kind":"series","sheet":2,"chart":0,"index":1,"name":"=auto_1!$C$1","values":"=auto_1!$C$2:$C$10","categories":"","points":9})",
        R"({"kind":"series","sheet":2,"chart":0,"index":2,"name":"=auto_1!$D$1","values":"=auto_1!$D$2:$D$10","categories":"","points":9})"}},
  };
  for (const auto& c : cases) {
    if (!fs::exists(Sample(c.File))) MORVAINE_SKIP_MISSING() << "no sample " << c.File;
    EXPECT_EQ(ChartLines(Sample(c.File)), c.Lines) << c.File;
  }
}

// Rows inserted into the hidden data sheet of a chart move the series formulas that lie at or
// below them and grow none above; the save keeps a visible sheet active.
TEST(XlsDumpChartTest, InsertedRowsMoveSeriesFormulas) {
  const fs::path file = Sample("edr-Test_git_issue_467_sst_empty_continue.xls");
  if (!fs::exists(file)) MORVAINE_SKIP_MISSING() << "no sample " << file;
  morvaine::test::TTempDir dir;
  const fs::path edited = dir.Path / "edited.xls";
  const morvaine::test::TRun run = Shell(morvaine::test::ToolsDir() + "/xls-resave --insert-rows 2 2 3 '" +
                                         file.string() + "' '" + edited.string() + "'");
  ASSERT_EQ(run.Status, 0) << run.Out;
  const std::vector<std::string> lines = ChartLines(edited);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1], R"({"kind":"series","sheet":0,"chart":0,"index":1,"name":"=_Hidden2!$B$1:$B$1","values":"=_Hidden2!$B$5:$B$54","categories":"=_Hidden2!$A$5:$A$54","points":50})");
  EXPECT_EQ(lines[5], R"({"kind":"series","sheet":0,"chart":0,"index":5,"name":"=_Hidden2!$F$1:$F$1","values":"=_Hidden2!$F$5:$F$54","categories":"=_Hidden2!$A$5:$A$54","points":50})");
}

// Charts of XLSX files give their lines from the chart XML: charts of drawing objects in sheet and
// drawing order (literal series names as they are, linked ones as formulas) and the chart of a
// chart sheet; points are the values a save writes in the caches.
TEST(XlsDumpChartTest, PrintsTheChartsOfXlsxFilesFromTheirChartParts) {
  const struct {
    const char* File;
    std::vector<std::string> Lines;
  } cases[] = {
      {"poi-WithThreeCharts.xlsx",
       {R"({"kind":"chart","sheet":1,"chart":0,"object":1,"type":"line","series":2,"title":null})",
        R"({"kind":"series","sheet":1,"chart":0,"index":1,"name":"1st Column","values":"=Sheet1!$A$1:$A$6","categories":"","points":6})",
        R"({"kind":"series","sheet":1,"chart":0,"index":2,"name":"2nd Column","values":"=Sheet1!$B$1:$B$6","categories":"","points":6})",
        R"({"kind":"chart","sheet":1,"chart":1,"object":2,"type":"pie","series":1,"title":"Pie Chart Title Thingy"})",
        R"({"kind":"series","sheet":1,"chart":1,"index":1,"name":"","values":"=Sheet1!$B$1:$B$6","categories":"","points":6})",
        R"({"kind":"chart","sheet":2,"chart":0,"object":1,"type":"area","series":2,"title":"Sheet 3 Chart with Title"})",
        R"({"kind":"series","sheet":2,"chart":0,"index":1,"name":"Squares","values":"=Sheet1!$E$1:$E$6","categories":"","points":6})",
        R"({"kind":"series","sheet":2,"chart":0,"index":2,"name":"Base Numbers","values":"=Sheet1!$D$1:$D$6","categories":"","points":6})"}},
      {"poi-chart_sheet.xlsx",
       {R"({"kind":"chart","sheet":2,"chart":0,"object":null,"type":"bar","series":2,"title":null})",
        R"({"kind":"series","sheet":2,"chart":0,"index":1,"name":"=Sheet1!$A$1","values":"=Sheet1!$B$1:$E$1","categories":"","points":4})",
        R"({"kind":"series","sheet":2,"chart":0,"index":2,"name":"=Sheet1!$A$2","values":"=Sheet1!$B$2:$E$2","categories":"","points":4})"}},
  };
  for (const auto& c : cases) {
    const fs::path file = fs::path(morvaine::test::CorpusDir()) / "xlsx" / c.File;
    if (!fs::exists(file)) MORVAINE_SKIP_MISSING() << "no sample " << c.File;
    EXPECT_EQ(ChartLines(file), c.Lines) << c.File;
  }
}
