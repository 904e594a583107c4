// The README's account of the product stays true: its list of what Morvaine does not do names no
// output target that converts a statement today, and it shows the two commands.
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "app/CSVHelper.h"
#include "runtime/Unicode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace morvaine;

namespace {

std::string Quote(const fs::path& p) {
  std::string r = "'";
  for (char c : p.string()) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

TEST(Readme, LimitsNameNothingTheProductDoes) {
  const std::string readme = test::ReadAll(fs::path(test::SourceDir()) / "README.md");
  const size_t from = readme.find("## What Morvaine does not do");
  ASSERT_NE(from, std::string::npos);
  const size_t to = readme.find("\n## ", from + 1);
  const std::string limits = readme.substr(from, to == std::string::npos ? std::string::npos : to - from);

  test::TTempDir tmp;
  const fs::path in = tmp.Write("in.qif", "!Type:Bank\nD3/5/2024\nT-12.50\nPShop\n^\n");
  for (int target = 0; target < TCSVHelper::TargetCount; ++target) {
    const std::string name = runtime::Utf16ToUtf8(TCSVHelper::TargetNames[static_cast<size_t>(target)]);
    SCOPED_TRACE(name);
    const fs::path out = tmp.Path / ("out" + runtime::Utf16ToUtf8(OutputExtension(target)));
    fs::remove(out);
    const test::TRun run = test::Shell(Quote(fs::path(test::ToolsDir()) / "statement-convert") + " --target " +
                                           Quote(name) + " --dates YYYY-MM-DD --out " + Quote(out) + " " + Quote(in),
                                       test::TStderr::Merge);
    ASSERT_EQ(run.Status, 0) << run.Out;
    ASSERT_GT(fs::file_size(out), 0u);
    EXPECT_EQ(limits.find('"' + name + '"'), std::string::npos) << "the target converts, yet the README lists it";
  }
  for (const char* command : {"make run", "make test"}) EXPECT_NE(readme.find(command), std::string::npos) << command;
}

} // namespace
