// Fonts, fills, borders, colours and rich shared strings of every public sample workbook, read here and by
// openpyxl's element readers, printed in one format and compared line by line.
#include "MissingRequirement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include "ShellRun.h"
#include "TestPaths.h"

namespace fs = std::filesystem;

using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace {

// Merging stderr into Out lets the test find the tool's error text there and shows it in failure
// messages.
TRun Shell(const std::string& command) { return morvaine::test::Shell(command, TStderr::Merge); }

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

} // namespace

TEST(XlsxStylesInteropTest, SampleStylesColoursAndStringsMatchOpenpyxl) {
  const fs::path dir = fs::path(morvaine::test::CorpusDir()) / "xlsx";
  if (!fs::exists(dir)) MORVAINE_SKIP_MISSING() << "no sample files";
  if (Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-openpyxl missing";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() != ".md") files.push_back(e.path());
  // Directory iteration has no defined order; sorting makes runs repeatable.
  std::sort(files.begin(), files.end());
  std::string all;
  for (const fs::path& file : files) all += " " + Quote(file);
  // One Python run handles all files, and its output is cut into sections at the "=== path"
  // headings below.
  const TRun python =
      Shell("/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/xlsx/scripts/xlsx_styles_openpyxl.py" + all);
  ASSERT_EQ(python.Status, 0) << python.Out;
  int compared = 0, fonts = 0, fills = 0, runs = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const TRun ours = Shell(morvaine::test::ToolsDir() + "/xlsx-styles-dump " + Quote(file));
    const std::string head = "=== " + file.string();
    // The newline belongs to the search: a failed file's heading continues with " failed" and must
    // not match as a good one.
    const size_t start = python.Out.find(head + "\n");
    const size_t failed = python.Out.find(head + " failed\n");
    if (failed != std::string::npos) {
      // Not readable there (empty, encrypted, hostile): refused here with a clear message.
      EXPECT_EQ(ours.Status, 1) << ours.Out;
      EXPECT_NE(ours.Out.find("error: "), std::string::npos) << ours.Out;
      continue;
    }
    ASSERT_NE(start, std::string::npos);
    // The section starts after the heading and its newline, and runs to the next heading or, for
    // the last file, to the end of the output.
    const size_t begin = start + head.size() + 1;
    const size_t end = python.Out.find("=== ", begin);
    ASSERT_EQ(ours.Status, 0) << ours.Out;
    EXPECT_EQ(ours.Out, python.Out.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    // The leading newline restricts matches to line starts, and ++p moves past the last match so
    // the search advances.
    for (size_t p = 0; (p = ours.Out.find("\nfont ", p)) != std::string::npos; ++p) ++fonts;
    for (size_t p = 0; (p = ours.Out.find("\nrun ", p)) != std::string::npos; ++p) ++runs;
    for (size_t p = 0; (p = ours.Out.find("\nfill ", p)) != std::string::npos; ++p) ++fills;
    ++compared;
  }
  // These floors keep the test from passing when both sides print next to nothing or most files
  // are refused.
  EXPECT_GT(compared, 50);
  EXPECT_GT(fonts, 50);
  EXPECT_GT(runs, 10);
  EXPECT_GT(fills, 50);
}
