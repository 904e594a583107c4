// The sarvex-cells tool, whose commands and output line the speed comparisons rely on: what it
// reads agrees with python3-xlrd on the sample workbooks, what it writes reads back the same in
// xlrd and openpyxl, and xls-dump streams the same cells of a large workbook.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "sarvex/xls/XlsInterop.h"

using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace fs = std::filesystem;

namespace {

const std::string Cells = morvaine::test::ToolsDir() + "/sarvex-cells";
const std::string Peers = "/usr/bin/python3 " + morvaine::test::SourceDir() + "/bench/scripts/";

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

bool HavePython(const char* module) {
  return Shell(std::string("/usr/bin/python3 -c 'import ") + module + "'").Status == 0;
}

// The 260,000 cells of the grid: 90,000 texts "Payee r/c", amounts and dates.
const std::string GridLine = "cells=260000 texts=90000 chars=1130046 sum=3828992300.00\n";

} // namespace

// Every sample workbook the library opens gives the counts and sum xlrd gives (blank cells
// included, formulas by their cached results); the others are refused with one line naming the
// file.
TEST(SarvexCells, ReadAgreesWithXlrdOnTheSampleWorkbooks) {
  if (!HavePython("xlrd")) MORVAINE_SKIP_MISSING() << "python3-xlrd is not installed";
  if (morvaine::test::CorpusXls().empty()) MORVAINE_SKIP_MISSING() << "no sample workbooks";
  int compared = 0;
  for (const fs::path& file : morvaine::test::CorpusXls()) {
    SCOPED_TRACE(file.filename().string());
    const TRun ours = Shell(Cells + " read " + Quoted(file), TStderr::Merge);
    if (ours.Status != 0) {
      EXPECT_EQ(ours.Status, 1) << ours.Out;
      EXPECT_EQ(ours.Out.find("sarvex-cells: " + file.string() + ": "), 0u) << ours.Out;
      EXPECT_EQ(std::count(ours.Out.begin(), ours.Out.end(), '\n'), 1) << ours.Out;
      continue;
    }
    const TRun xlrd = Shell(Peers + "xlrd_cells.py " + Quoted(file) + " --blanks");
    if (xlrd.Status != 0) continue; // a workbook xlrd cannot open (an encrypted one)
    EXPECT_EQ(ours.Out, xlrd.Out);
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

TEST(SarvexCells, RefusesWrongArgumentsAndUnreadableFiles) {
  EXPECT_EQ(Shell(Cells).Status, 2);
  EXPECT_EQ(Shell(Cells + " append /tmp/x.xls").Status, 2);
  morvaine::test::TTempDir dir;
  const TRun folder = Shell(Cells + " read " + Quoted(dir.Path), TStderr::Merge);
  EXPECT_EQ(folder.Status, 1);
  EXPECT_EQ(folder.Out.find("sarvex-cells: " + dir.Path.string() + ": "), 0u) << folder.Out;
  // A save that cannot be made fails with the reason and leaves nothing behind.
  const fs::path missing = dir.Path / "no-folder" / "out.xls";
  const TRun save = Shell(Cells + " write-xls " + Quoted(missing), TStderr::Merge);
  EXPECT_EQ(save.Status, 1) << save.Out;
  EXPECT_FALSE(fs::exists(missing));
}

// The written grid reads back whole in independent readers and in our own; xls-dump prints one
// line per cell of it, in order, however long its output grows.
TEST(SarvexCells, WrittenGridReadsBackTheSameEverywhere) {
  if (!HavePython("xlrd") || !HavePython("openpyxl"))
    MORVAINE_SKIP_MISSING() << "python3-xlrd or python3-openpyxl is not installed";
  morvaine::test::TTempDir dir;
  const fs::path xls = dir.Path / "grid.xls", xlsx = dir.Path / "grid.xlsx";
  ASSERT_EQ(Shell(Cells + " write-xls " + Quoted(xls)).Status, 0);
  ASSERT_EQ(Shell(Cells + " write-xlsx " + Quoted(xlsx)).Status, 0);
  EXPECT_EQ(Shell(Cells + " read " + Quoted(xls)).Out, GridLine);
  EXPECT_EQ(Shell(Peers + "xlrd_cells.py " + Quoted(xls)).Out, GridLine);
  EXPECT_EQ(Shell(Peers + "openpyxl_cells.py " + Quoted(xlsx)).Out, GridLine);

  const fs::path dump = dir.Path / "grid.jsonl";
  ASSERT_EQ(Shell(morvaine::test::ToolsDir() + "/xls-dump " + Quoted(xls) + " > " + Quoted(dump)).Status, 0);
  const std::string lines = morvaine::test::ReadAll(dump);
  // The workbook line, the sheet line, then the cells (the document's property lines follow them).
  const std::string cell = "{\"kind\":\"cell\"";
  size_t cells = 0, firstCell = std::string::npos, lastCell = std::string::npos;
  for (size_t at = 0; at < lines.size(); at = lines.find('\n', at) + 1) {
    if (lines.compare(at, cell.size(), cell) == 0) {
      if (cells++ == 0) firstCell = at;
      lastCell = at;
    }
    if (lines.find('\n', at) == std::string::npos) break;
  }
  EXPECT_EQ(cells, 260000u);
  EXPECT_EQ(firstCell, lines.find('\n', lines.find('\n') + 1) + 1);
  const std::string first = "{\"kind\":\"cell\",\"sheet\":0,\"row\":0,\"col\":0,\"type\":\"text\",\"value\":\"Payee 1/1\"";
  EXPECT_EQ(lines.compare(firstCell, first.size(), first), 0);
  ASSERT_NE(lastCell, std::string::npos);
  EXPECT_EQ(lines.substr(lastCell, lines.find('\n', lastCell) + 1 - lastCell),
            "{\"kind\":\"cell\",\"sheet\":0,\"row\":9999,\"col\":25,\"type\":\"number\",\"value\":"
            "2600.26,\"format\":\"General\",\"formatId\":0,\"bold\":false,\"italic\":false,\"fill\":\"none\"}\n");
}
