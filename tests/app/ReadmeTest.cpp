// The README's account of the product stays true: its list of what Morvaine does not do names no
// output target that converts a statement today, and it shows the two commands; the output date
// formats it lists are the window's, the settings file is where it says, the sample statements it
// names convert whole, and an XLS file encrypted with RC4 CryptoAPI does not open.
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "app/CSVHelper.h"
#include "app/Storage.h"
#include "runtime/Stream.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

namespace fs = std::filesystem;
using namespace morvaine;

namespace {

// Quotes a path or name as one shell word. Inside single quotes the shell takes everything
// literally except the quote itself, so each one closes the word, adds an escaped quote and
// reopens it: it's becomes 'it'\''s'. Target names need this too, since "Quicken Mac (CSV Mint)"
// has spaces and parentheses.
std::string Quote(const fs::path& p) {
  std::string r = "'";
  for (char c : p.string()) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

std::string ReadmeText() { return test::ReadAll(fs::path(test::SourceDir()) / "README.md"); }

// The statement-convert run of one input with the given output date format.
test::TRun Convert(const fs::path& in, const fs::path& out, const std::string& dates,
                   const std::string& target = "Regular CSV") {
  // Error output is merged into Out, so callers can print the tool's complaints and search them
  // for warnings.
  return test::Shell(Quote(fs::path(test::ToolsDir()) / "statement-convert") + " --target " + Quote(target) +
                         " --dates " + Quote(dates) + " --out " + Quote(out) + " " + Quote(in),
                     test::TStderr::Merge);
}

// Runs every target on a small statement, then looks for its name in the limits section. A target
// added to TargetNames and counted in TargetCount is covered without a change here.
TEST(Readme, LimitsNameNothingTheProductDoes) {
  const std::string readme = ReadmeText();
  const size_t from = readme.find("## What Morvaine does not do");
  ASSERT_NE(from, std::string::npos);
  // The search starts one past the heading, and the section ends at the next heading of the same
  // level, or at the end of the text when none follows.
  const size_t to = readme.find("\n## ", from + 1);
  const std::string limits = readme.substr(from, to == std::string::npos ? std::string::npos : to - from);

  test::TTempDir tmp;
  const fs::path in = tmp.Write("in.qif", "!Type:Bank\nD3/5/2024\nT-12.50\nPShop\n^\n");
  for (int target = 0; target < TCSVHelper::TargetCount; ++target) {
    const std::string name = runtime::Utf16ToUtf8(TCSVHelper::TargetNames[static_cast<size_t>(target)]);
    SCOPED_TRACE(name);
    const fs::path out = tmp.Path / ("out" + runtime::Utf16ToUtf8(OutputExtension(target)));
    // Targets may share an extension and so a file name; without the removal, output of an earlier
    // target could satisfy the size check.
    fs::remove(out);
    const test::TRun run = test::Shell(Quote(fs::path(test::ToolsDir()) / "statement-convert") + " --target " +
                                           Quote(name) + " --dates YYYY-MM-DD --out " + Quote(out) + " " + Quote(in),
                                       test::TStderr::Merge);
    ASSERT_EQ(run.Status, 0) << run.Out;
    ASSERT_GT(fs::file_size(out), 0u);
    // The name is looked for with its double quotes, so the same words in running text do not
    // count as a listing.
    EXPECT_EQ(limits.find('"' + name + '"'), std::string::npos) << "the target converts, yet the README lists it";
  }
  for (const char* command : {"make run", "make test"}) EXPECT_NE(readme.find(command), std::string::npos) << command;
}

TEST(Readme, OutputDateFormatsAreTheWindowsOwn) {
  const std::string readme = ReadmeText();
  test::TTempDir tmp;
  // March 5 has a different day and month, so an exchange of the two shows in the output.
  const fs::path in = tmp.Write("in.qif", "!Type:Bank\nD3/5/2024\nT-12.50\nPShop\n^\n");
  const struct {
    const char* Format;
    const char* Date;
  } listed[] = {{"YYYY-MM-DD", "2024-03-05"}, {"MM/DD/YYYY", "03/05/2024"}, {"DD/MM/YYYY", "05/03/2024"},
                {"YYYY/MM/DD", "2024/03/05"}};
  for (const auto& f : listed) {
    SCOPED_TRACE(f.Format);
    EXPECT_NE(readme.find(std::string("\"") + f.Format + "\""), std::string::npos);
    const fs::path out = tmp.Path / "out.CSV";
    ASSERT_EQ(Convert(in, out, f.Format).Status, 0);
    // Regular CSV puts the row number first, so the date is looked for right after "\n1,", at the
    // start of the first transaction's line.
    EXPECT_NE(test::ReadAll(out).find(std::string("\n1,") + f.Date + ","), std::string::npos);
  }
  // None beyond those four.
  EXPECT_NE(Convert(in, tmp.Path / "x.CSV", "DD.MM.YYYY").Status, 0);
  // Mint and POSH keep their own, whatever the choice.
  for (const auto& [target, line] : {std::pair<std::string, std::string>{"Quicken Mac (CSV Mint)", "\n3/05/2024,"},
                                     {"POSH", "\n05/03/2024,"}}) {
    // These layouts begin with the date, without a row number. The run asks for YYYY-MM-DD, so
    // finding 3/05/2024 or 05/03/2024 shows that the choice was not applied.
    const fs::path out = tmp.Path / "own.CSV";
    ASSERT_EQ(Convert(in, out, "YYYY-MM-DD", target).Status, 0);
    EXPECT_NE(test::ReadAll(out).find(line), std::string::npos) << target;
  }
  EXPECT_NE(readme.find("always writes M/DD/YYYY"), std::string::npos);
}

TEST(Readme, SettingsFileIsWhereItSays) {
  EXPECT_NE(ReadmeText().find("`~/.config/Vantorel/Morvaine.ini`"), std::string::npos);
  test::TTempDir tmp;
  {
    // The storages are destroyed at the end of this block, so the check below reads what they left
    // on disk. The temporary folder takes the place of the home folder, which keeps the user's own
    // settings untouched.
    TStorages storages;
    storages.InitStorage(u"Morvaine", runtime::Utf8ToUtf16((tmp.Path / ".config").string() + "/"));
    storages.Storage().WriteString(u"csvtarget", u"POSH");
  }
  EXPECT_NE(test::ReadAll(tmp.Path / ".config" / "Vantorel" / "Morvaine.ini").find("csvtarget=POSH"), std::string::npos);
}

TEST(Readme, SampleStatementsConvertWhole) {
  const fs::path corpus = test::CorpusDir();
  if (!fs::is_directory(corpus)) MORVAINE_SKIP_MISSING() << "the sample corpus is missing: " << corpus;
  const std::string readme = ReadmeText();
  // Group 1 is the path below the corpus folder, without the backquotes, ready to be joined to it.
  const std::regex sample("`shared/corpus/((ofx|qif)/[^`]+)`");
  std::set<std::string> names;
  // The iterator refers to the text and the regex without copying them, so both must be named
  // objects that outlive the loop. The set drops samples the README names twice.
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), sample); it != std::sregex_iterator(); ++it)
    names.insert((*it)[1].str());
  // Without a minimum, a README whose paths no longer match the pattern would leave the loop below
  // empty and the test passing.
  EXPECT_GE(names.size(), 4u);
  test::TTempDir tmp;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const test::TRun run = Convert(corpus / name, tmp.Path / "out.CSV", "YYYY-MM-DD");
    ASSERT_EQ(run.Status, 0) << run.Out;
    // Transactions found, and no warning of a statement cut short.
    EXPECT_TRUE(std::regex_search(run.Out, std::regex("(^|\n)[1-9][0-9]* transactions\n$"))) << run.Out;
    // A status of 0 does not settle it: the tool can succeed and still print a warning.
    EXPECT_EQ(run.Out.find("warning:"), std::string::npos) << run.Out;
  }
}

TEST(Readme, AnXlsEncryptedWithRc4CryptoApiDoesNotOpen) {
  EXPECT_NE(ReadmeText().find("does not open XLS files encrypted with RC4 CryptoAPI"), std::string::npos);
  const fs::path file = fs::path(test::CorpusDir()) / "xls" / "msoffcrypto-rc4cryptoapi_password.xls";
  if (!fs::is_regular_file(file)) MORVAINE_SKIP_MISSING() << "the sample corpus is missing: " << file;
  const std::string bytes = runtime::ReadFileBytes(file.string());
  runtime::TMemoryStream input(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  const auto book = NewLibraryWorkbook();
  // Only Open stands inside the check, so an exception while reading the file fails the test
  // instead of passing for a refusal. Any exception type is accepted.
  EXPECT_ANY_THROW(book->Open(input));
}

} // namespace
