// The tests' own LibreOffice command (tests/libreoffice/soffice) keeps each file's conversion by
// its name, bytes and format. Here it stands in front of a fake LibreOffice that records its starts,
// converts a file to "converted <bytes>", leaves out files named bad* and fails for files named
// fail*: a kept conversion must never hide a changed file or a failed run.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"

namespace morvaine::test {
namespace {

class KeptLibreOfficeConversionsTest : public ::testing::Test {
protected:
  TTempDir Dir;

  void SetUp() override {
    const std::string starts = (Dir.Path / "starts").string();
    Dir.Write("fake/soffice",
              "#!/bin/sh\n"
              "echo \"$*\" >> '" + starts + "'\n"
              "fmt=; out=.; status=0\n"
              "while [ $# -gt 0 ]; do\n"
              "  case \"$1\" in\n"
              "  --convert-to) fmt=$2; shift ;;\n"
              "  --outdir) out=$2; shift ;;\n"
              "  -*) ;;\n"
              "  *) name=$(basename \"$1\")\n"
              "     case \"$name\" in\n"
              "     bad*) ;;\n"
              "     *) { printf 'converted '; cat \"$1\"; } > \"$out/${name%.*}.$fmt\"\n"
              "        case \"$name\" in fail*) status=1 ;; esac ;;\n"
              "     esac ;;\n"
              "  esac\n"
              "  shift\n"
              "done\n"
              "exit $status\n");
    std::filesystem::permissions(Dir.Path / "fake/soffice", std::filesystem::perms::owner_all);
  }

  // Runs the wrapper with ARGS (the store in the test's folder unless KEEP is false).
  TRun Soffice(const std::string& args, bool keep = true) {
    const std::string store = keep ? (Dir.Path / "store").string() : "";
    return Shell("cd '" + Dir.Path.string() + "' && PATH='" + SourceDir() + "/tests/libreoffice:" +
                     (Dir.Path / "fake").string() + ":/usr/bin:/bin' MORVAINE_LIBREOFFICE_CACHE='" + store +
                     "' soffice " + args,
                 TStderr::Merge);
  }
  TRun Convert(const std::string& format, const std::string& files, bool keep = true) {
    return Soffice("--headless --convert-to " + format + " --outdir out " + files, keep);
  }

  // The fake LibreOffice's starts, one line of arguments each.
  std::vector<std::string> Starts() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(Dir.Path / "starts"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string Out(const std::string& name) const { return ReadAll(Dir.Path / "out" / name); }
};

TEST_F(KeptLibreOfficeConversionsTest, AKeptConversionIsGivenAgainUntilItsFileOrFormatChanges) {
  Dir.Write("a.xlsx", "one");
  Dir.Write("bad.xlsx", "x");
  TRun run = Convert("csv", "a.xlsx bad.xlsx");
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_EQ(Out("a.csv"), "converted one");
  EXPECT_FALSE(std::filesystem::exists(Dir.Path / "out/bad.csv"));
  ASSERT_EQ(Starts().size(), 1u);

  // a.xlsx comes from the store; bad.xlsx, which LibreOffice could not convert, is tried again.
  std::filesystem::remove_all(Dir.Path / "out");
  run = Convert("csv", "a.xlsx bad.xlsx");
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_EQ(Out("a.csv"), "converted one");
  ASSERT_EQ(Starts().size(), 2u);
  EXPECT_EQ(Starts()[1].find("a.xlsx"), std::string::npos) << Starts()[1];
  EXPECT_NE(Starts()[1].find("bad.xlsx"), std::string::npos) << Starts()[1];

  // Every file kept: LibreOffice does not start at all.
  run = Convert("csv", "a.xlsx");
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_EQ(Starts().size(), 2u);

  // New bytes, or another format, convert again.
  Dir.Write("a.xlsx", "two");
  run = Convert("csv", "a.xlsx");
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_EQ(Out("a.csv"), "converted two");
  EXPECT_EQ(Starts().size(), 3u);
  run = Convert("txt", "a.xlsx");
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_EQ(Out("a.txt"), "converted two");
  EXPECT_EQ(Starts().size(), 4u);
}

TEST_F(KeptLibreOfficeConversionsTest, AFailedRunKeepsNothingAndOtherCommandsPassThrough) {
  Dir.Write("fail.xlsx", "f");
  Dir.Write("b.xlsx", "b");
  for (int i = 1; i <= 2; ++i) {
    const TRun run = Convert("csv", "fail.xlsx b.xlsx");
    EXPECT_EQ(run.Status, 1) << run.Out;  // LibreOffice's status, every time
    EXPECT_EQ(Starts().size(), size_t(i));
  }
  EXPECT_FALSE(std::filesystem::exists(Dir.Path / "store") && !std::filesystem::is_empty(Dir.Path / "store"));

  // Without a store nothing is kept; commands that are not conversions go to LibreOffice as they are.
  EXPECT_EQ(Convert("csv", "b.xlsx", false).Status, 0);
  EXPECT_EQ(Convert("csv", "b.xlsx", false).Status, 0);
  EXPECT_EQ(Soffice("--version").Status, 0);
  ASSERT_EQ(Starts().size(), 5u);
  EXPECT_EQ(Starts()[4], "--version");
  EXPECT_EQ(Out("b.csv"), "converted b");
}

} // namespace
} // namespace morvaine::test
