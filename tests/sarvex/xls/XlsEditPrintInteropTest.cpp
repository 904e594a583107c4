// xls-edit's print orientation and recalculation: "landscape:1" turns the active sheet's page to
// landscape in both saves (LibreOffice's reading of the XLS, openpyxl's of the XLSX), and
// "recalc", with no calculation engine, keeps every cached result the sample holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "LibreOffice.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"

namespace fs = std::filesystem;
using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace {

const std::string Tools = morvaine::test::ToolsDir();

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The cell and formula lines of xls-dump's output: the values shown are the cached results.
std::string Cells(const fs::path& file) {
  const TRun dump = Shell(Tools + "/xls-dump " + Quoted(file));
  EXPECT_EQ(dump.Status, 0) << file;
  std::istringstream in(dump.Out);
  std::string cells;
  for (std::string line; std::getline(in, line);)
    if (line.find("\"kind\":\"cell\"") != std::string::npos || line.find("\"kind\":\"formula\"") != std::string::npos)
      cells += line + "\n";
  return cells;
}

std::string Orientation(const fs::path& xlsx) {
  const TRun run = Shell("/usr/bin/python3 -c 'import openpyxl, sys; "
                         "print(openpyxl.load_workbook(sys.argv[1]).worksheets[0].page_setup.orientation)' " +
                             Quoted(xlsx),
                         TStderr::Merge);
  EXPECT_EQ(run.Status, 0) << run.Out;
  return run.Out;
}

} // namespace

TEST(XlsEditPrint, LandscapeInBothSavesAndRecalcKeepsResults) {
  const fs::path book = fs::path(morvaine::test::CorpusDir()) / "xls" / "poi-3dFormulas.xls";
  if (!fs::exists(book)) MORVAINE_SKIP_MISSING() << "no sample workbooks";
  if (Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-openpyxl is not installed";
  if (!morvaine::test::HaveLibreOffice()) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  morvaine::test::TTempDir temp;
  for (const std::string name : {"wide.xls", "wide.xlsx"}) {
    const TRun edit =
        Shell(Tools + "/xls-edit " + Quoted(book) + " " + Quoted(temp.Path / name) + " landscape:1 recalc", TStderr::Merge);
    ASSERT_EQ(edit.Status, 0) << edit.Out;
  }
  EXPECT_EQ(Orientation(temp.Path / "wide.xlsx"), "landscape\n");
  const fs::path converted = temp.Path / "lo";
  fs::create_directories(converted);
  const TRun lo = morvaine::test::ConvertWithLibreOffice({temp.Path / "wide.xls"}, "xlsx", converted, temp.Path / "profile");
  ASSERT_TRUE(fs::exists(converted / "wide.xlsx")) << lo.Out;
  EXPECT_EQ(Orientation(converted / "wide.xlsx"), "landscape\n");

  // The results the sample's formulas hold survive the recalculation and both saves.
  const std::string source = Cells(book);
  ASSERT_NE(source.find("\"kind\":\"formula\""), std::string::npos) << source.substr(0, 400);
  EXPECT_EQ(Cells(temp.Path / "wide.xls"), source);

  // Back to portrait.
  const TRun back = Shell(Tools + "/xls-edit " + Quoted(temp.Path / "wide.xlsx") + " " + Quoted(temp.Path / "tall.xlsx") +
                              " landscape:0",
                          TStderr::Merge);
  ASSERT_EQ(back.Status, 0) << back.Out;
  EXPECT_EQ(Orientation(temp.Path / "tall.xlsx"), "portrait\n");
}
