// api-walk over a new workbook, an XLS and an XLSX file: every operation of the workbook API
// answers or raises the library's own message. The internal error is allowed only for the
// operations listed in tests/tools/api-walk-pending.txt, and an entry that no longer raises must
// leave that list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The operations the abstract API leaves to the implementation: one per use of the macro that
// declares them, less its definition.
size_t AbstractOperationCount() {
  const std::string header = ReadText(fs::path(morvaine::test::SourceDir()) / "src/sarvex/core/ExcelFile.h");
  size_t count = 0;
  for (size_t at = header.find("SARVEX_ABSTRACT("); at != std::string::npos; at = header.find("SARVEX_ABSTRACT(", at + 1))
    ++count;
  return count - 1;
}

// Signature -> issue, from the pending list.
std::map<std::string, std::string> PendingOperations() {
  std::map<std::string, std::string> pending;
  std::istringstream in(ReadText(fs::path(morvaine::test::SourceDir()) / "tests/tools/api-walk-pending.txt"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t bar = line.find(" | ");
    EXPECT_NE(bar, std::string::npos) << "pending entry without its issue: " << line;
    if (bar != std::string::npos) pending.emplace(line.substr(0, bar), line.substr(bar + 3));
  }
  return pending;
}

bool IsInternalError(const std::string& message) {
  return message.starts_with("Sarvex: Internal Error") || message.starts_with("The operation TExcelFile.");
}

} // namespace

TEST(ApiWalkTest, OnlyPendingOperationsRaiseTheInternalError) {
  const std::string corpus = morvaine::test::CorpusDir();
  const std::vector<std::string> inputs = {"--new", corpus + "/xls/poi-DrawingAndComments.xls",
                                           corpus + "/xlsx/poi-WithDrawing.xlsx"};
  for (size_t i = 1; i < inputs.size(); ++i)
    if (!fs::exists(inputs[i])) MORVAINE_SKIP_MISSING() << "no sample " << inputs[i];

  const std::map<std::string, std::string> pending = PendingOperations();
  const size_t operations = AbstractOperationCount();
  const std::regex lineForm(R"re(^\{"op":"([^"]+)","result":"(ok|error)","message":"(.*)"\}$)re");
  std::set<std::string> raised;
  for (const std::string& input : inputs) {
    const morvaine::test::TRun run = morvaine::test::Shell(morvaine::test::ToolsDir() + "/api-walk '" + input + "'");
    ASSERT_EQ(run.Status, 0) << input;
    std::istringstream out(run.Out);
    std::set<std::string> seen;
    size_t lines = 0;
    for (std::string line; std::getline(out, line); ++lines) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(line, m, lineForm)) << input << ": " << line;
      EXPECT_TRUE(seen.insert(m[1]).second) << input << ": called twice: " << m[1];
      if (m[2] == "error") EXPECT_NE(m[3], "") << input << ": an error without its message: " << m[1];
      if (m[2] == "error" && IsInternalError(m[3])) {
        raised.insert(m[1]);
        EXPECT_TRUE(pending.contains(m[1])) << input << ": raises the internal error: " << m[1];
      }
    }
    EXPECT_EQ(lines, operations) << input << ": the walk misses operations of the workbook API";
  }
  for (const auto& [op, issue] : pending)
    EXPECT_TRUE(raised.contains(op)) << "listed as pending (" << issue << ") but no longer raises: " << op;
  std::cout << "api-walk: " << raised.size() << " of " << operations << " operations raise the internal error\n";
}
