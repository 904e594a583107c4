// The output of the sarvex-format tool, which other checks read: one JSON object per input line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestPaths.h"
#include "TestTempDir.h"

using morvaine::test::ReadAll;
using morvaine::test::TTempDir;

namespace {

// Returns the status from std::system, which is 0 when the command ran and succeeded.
int Shell(const std::string& command) { return std::system(command.c_str()); }
// The quotes keep the shell from splitting a path at its spaces.
std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Feeds the lines to the tool on standard input and returns what it wrote. A failing exit status
// is reported here, so callers compare just the text.
std::string Format(const TTempDir& dir, const std::string& lines, const std::string& options = "") {
  const auto in = dir.Write("in.txt", lines);
  const auto out = dir.Path / "out.jsonl";
  EXPECT_EQ(Shell(morvaine::test::ToolsDir() + "/sarvex-format " + options + " < " + Quoted(in) + " > " +
                  Quoted(out)),
            0);
  return ReadAll(out);
}

TEST(SarvexFormatTool, PrintsTextAndColour) {
  TTempDir dir;
  // An input line is a value, a tab and a format; "1.5" shows that the format may be missing. The
  // leading apostrophe marks text and isn't printed. -5 takes the second section, whose own minus
  // sign gives "-5". The line ending in \r\n must not leave a \r in the output.
  EXPECT_EQ(Format(dir, "-1234567.891\t#,##0.00\n-5\t[Red]0;[Blue]-0\n5\t[Color10]0\n1.5\n'say \"hi\"\t@\r\n"
                        "TRUE\t0.00\n#DIV/0!\t0\n\t0.00\n0\tyyyy-mm-dd\n"),
            "{\"text\": \"-1,234,567.89\", \"color\": \"\"}\n"
            "{\"text\": \"-5\", \"color\": \"Blue\"}\n"
            "{\"text\": \"5\", \"color\": \"Green\"}\n"
            "{\"text\": \"1.5\", \"color\": \"\"}\n"
            "{\"text\": \"say \\\"hi\\\"\", \"color\": \"\"}\n"
            "{\"text\": \"TRUE\", \"color\": \"\"}\n"
            "{\"text\": \"#DIV/0!\", \"color\": \"\"}\n"
            "{\"text\": \"\", \"color\": \"\"}\n"
            "{\"text\": \"1899-12-31\", \"color\": \"\"}\n");
  // With this option day 0 is 1 January 1904. A negative serial prints the date that many days
  // after it with a minus sign in front, so -1 gives -1904-01-02.
  EXPECT_EQ(Format(dir, "0\tyyyy-mm-dd\n-1\tyyyy-mm-dd\n", "--1904"),
            "{\"text\": \"1904-01-01\", \"color\": \"\"}\n{\"text\": \"-1904-01-02\", \"color\": \"\"}\n");
  // The format keeps its comma and point whatever the locale; just the output changes.
  EXPECT_EQ(Format(dir, "1234.5\t#,##0.00\n", "--locale de-DE"), "{\"text\": \"1.234,50\", \"color\": \"\"}\n");
  // An unknown option has to end with an error status, so that a script notices it.
  EXPECT_NE(Shell(morvaine::test::ToolsDir() + "/sarvex-format --bad < /dev/null 2> /dev/null"), 0);
}

} // namespace
