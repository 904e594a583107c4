// Number formats rendered here and by LibreOffice: openpyxl writes each value (a number, a text
// after a quote, a boolean or an error) with its format
// into an XLSX, LibreOffice exports the cells as shown to CSV, and sarvex-format renders the same
// pairs. Where the renderer deliberately differs from LibreOffice the case says why and carries
// the text expected here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "TestPaths.h"
#include "TestTempDir.h"
#include "MissingRequirement.h"

using morvaine::test::ReadAll;
using morvaine::test::TTempDir;

namespace {

// Returns the status of system unchanged, so callers only compare it with 0, which means that the
// command ran and succeeded.
int Shell(const std::string& command) { return std::system(command.c_str()); }
// Single quotes stop the shell from splitting or expanding the path; the path itself must not
// contain one.
std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// One value and format to render. Without Ours, the text must equal LibreOffice's. With Ours, it
// must equal Ours and LibreOffice's must be different, and Why then appears in the failure
// message.
struct TInteropCase {
  // A leading apostrophe marks a text, a leading # an error, and TRUE or FALSE a boolean; the rest
  // must parse as a Python float. Neither this nor the format may contain a tab or line break,
  // since each case becomes one tab-separated line.
  const char* Value;
  const char* Format;
  const char* Ours = nullptr; // set where the text deliberately differs from LibreOffice's
  const char* Why = nullptr;
};

const TInteropCase Cases[] = {
    {"-1234567.891", "#,##0.00"},
    {"12345", "0.00E+00"},
    {"1.5", "# ?/?"},
    {"1.5", "[h]:mm:ss"},
    {"-5", "$#,##0"},
    {"0.125", "0%"},
    {"0.01", "0.0%"},
    {"5", "#.##", "5.", "the decimal separator stays when no decimal digit shows"},
    {"0.5", "#.##"},
    {"0.5", "0.##"},
    {"1.5", "???.??"},
    {"12345", "000"},
    {"12345", "0,"},
    {"999999", "0,,"},
    {"1234567", "#,##0,,"},
    {"1234", "#,##0"},
    {"12345", "##0.0E+0"},
    {"0", "0.00E+00"},
    {"0.05", "0.0E+0"},
    {"500", "0.0E+0"},
    {"-0.00012", "0.00E+00"},
    {"9.999", "0.00E+00"},
    {"0.5", "# ?/?"},
    {"3", "# ?/?", "3  ", "a blank numerator writes one blank per placeholder and no denominator"},
    {"-1.25", "# ?/?"},
    {"1.5", "?/?"},
    {"2.3", "# ?\?/16"},
    {"0.96", "# ?/?", " 1/1", "the convergent 1/1 is not carried into the integer part"},
    {"3.14159", "# ?\?/??", "3  1/7 ", "the last continued-fraction convergent, not the closest fraction"},
    {"3.14159", "?\?/??", "22/7 ", "the last continued-fraction convergent, not the closest fraction"},
    {"0.75", "# ?/8"},
    {"-5", "0;0"},
    {"0", "0;0;\"zero\""},
    {"-5", "0"},
    {"-5", "[>100]0;0", "-5", "the second section shows the minus after a failed > condition with a positive bound"},
    {"500", "[>100]\"big\";0"},
    {"-200", "[<-100]0;[>100]0;0", "200", "a section chosen by a < condition with a negative bound hides the minus"},
    {"-5", "[<-100]0;[>100]0;0", "-5", "the third section shows the minus when the first two have conditions"},
    {"5", "[Red]0;[Blue]-0"},
    {"-5", "[Red]0;[Blue]-0"},
    {"1234.5", "[$€-407]#,##0.00"},
    {"5", "[$USD] 0"},
    {"5", "0 \"units\""},
    {"7", "(000)"},
    {"12.5", ".00"},
    {"-1234.5", "#,##0.00_);(#,##0.00)"},
    {"1234.5", "#,##0.00_);(#,##0.00)"},
    {"0", "#,##0.00_);(#,##0.00);\"-\""},
    {"45000.5", "yyyy-mm-dd"},
    {"45000.5", "mm/dd/yy"},
    {"45000.5", "d-mmm-yy"},
    {"45000.5", "dddd, mmmm d, yyyy"},
    {"45000.5", "ddd mmm d"},
    {"45000.5", "mmmm"},
    {"45000.5", "mmm-yy"},
    {"45000.5", "yyyy-mm-dd hh:mm:ss"},
    {"45000.5", "h:mm AM/PM"},
    {"45000.02083333333", "h:mm AM/PM"},
    {"45000.5451388888", "hh:mm:ss", "13:05:00", "times are rounded to the millisecond before they are shown"},
    {"45000.5451388888", "h:mm", "13:05", "times are rounded to the millisecond before they are shown"},
    {"45000.5451388888", "mm:ss", "05:00", "times are rounded to the millisecond before they are shown"},
    {"1.5", "[mm]:ss"},
    {"0.5", "[mm]:ss"},
    {"2.75", "[h]:mm"},
    {"0.0625", "[h]:mm:ss"},
    {"45000.5", "dd/mm/yyyy hh:mm"},
    {"45000.75", "h:mm:ss AM/PM"},
    {"1", "0.00"},
    {"-1", "0.00"},
    {"1000000", "#,##0"},
    {"0.333333333", "0.000"},
    {"123.456", "0.0"},
    {"2.5", "0"},
    {"3.5", "0"},
    {"-2.5", "0"},
    {"1e-10", "0.00E+00"},
    {"1e100", "0.00E+00"},
    {"123456789", "#,##0.00"},
    {"0.001", "0.0%"},
    {"42", "\"Total: \"0"},
    {"42", "0\" pcs\""},
    {"42", "\\$0"},
    {"42", "0_);[Red](0)"},
    {"-42", "0_);[Red](0)"},
    {"'abc", "@"},
    {"'abc", "0;0;0;\"<\"@\">\""},
    {"'abc", "\"x\"@"},
    {"'abc", "0.00"},
    {"'abc", "0;0;0;@_)"},
    {"'a b", "@\" end\""},
    {"TRUE", "0.00", "TRUE", "booleans show their word whatever the format"},
    {"FALSE", "General"},
    {"#DIV/0!", "0.00"},
    {"#N/A", "@"},
    {"0.1", "# ?/10"},
    {"0.25", "# ?\?/??"},
    {"100", "0.00,"},
    {"1234567.891", "#,##0.000,"},
};

// The same in a workbook counting dates in the 1904 system.
const TInteropCase Cases1904[] = {
    {"0", "yyyy-mm-dd"},
    {"1000.25", "yyyy-mm-dd hh:mm"},
    {"-1", "yyyy-mm-dd", "-1904-01-02", "a negative 1904 serial shows a minus and the date of its absolute value"},
    {"-0.25", "[h]:mm"},
    {"45000.5", "d-mmm-yyyy"},
    {"1.5", "[h]:mm:ss"},
};

// Writes line n of the input to row n of column A, which keeps the rows in the order of the cases.
// A third argument, whatever its text, selects the 1904 dates. An unmarked value that is not a
// number makes float raise an error, so the script fails and the test stops there. The error type
// is set by hand after the cell is created.
constexpr const char* MakeScript = R"PY(
import sys, openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904
wb = openpyxl.Workbook(); ws = wb.active
if len(sys.argv) > 3: wb.epoch = CALENDAR_MAC_1904
for r, line in enumerate(open(sys.argv[1], encoding='utf-8').read().splitlines(), start=1):
    value, fmt = line.split('\t')
    if value.startswith("'"): v = value[1:]
    elif value in ('TRUE', 'FALSE'): v = value == 'TRUE'
    elif value.startswith('#'): v = value
    else: v = float(value)
    c = ws.cell(row=r, column=1, value=v)
    if value.startswith('#'): c.data_type = 'e'
    c.number_format = fmt
wb.save(sys.argv[2])
)PY";

// The first column of LibreOffice's CSV, one line per row, quotes removed.
constexpr const char* ReadScript = R"PY(
import csv, sys
for row in csv.reader(open(sys.argv[1], encoding='utf-8')):
    print(row[0] if row else '')
)PY";

// The "text" member of each line of sarvex-format's output.
constexpr const char* TextsScript = R"PY(
import json, sys
for line in open(sys.argv[1], encoding='utf-8'):
    print(json.loads(line)['text'])
)PY";

// A final line break adds no extra entry, but empty lines in between are kept. Entry i therefore
// still belongs to case i when a cell shows no text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Renders the cases both ways and compares them; agreeing receives the number of agreeing cases.
void Compare(const TInteropCase* cases, size_t count, bool dates1904, size_t& agreeing) {
  // Cleared first because a failed ASSERT returns from this function early, and the caller checks
  // the count afterwards. ASSERT also requires a void function, hence the result by reference.
  agreeing = 0;
  TTempDir dir;
  std::string pairs;
  // The same file feeds both sides, so the two renderers get identical values and formats in
  // identical order.
  for (const TInteropCase& c : std::span(cases, count)) pairs += std::string(c.Value) + "\t" + c.Format + "\n";
  dir.Write("cases.tsv", pairs);
  dir.Write("make.py", MakeScript);
  dir.Write("read.py", ReadScript);
  dir.Write("texts.py", TextsScript);
  ASSERT_EQ(Shell("/usr/bin/python3 " + Quoted(dir.Path / "make.py") + " " + Quoted(dir.Path / "cases.tsv") + " " +
                  Quoted(dir.Path / "t.xlsx") + (dates1904 ? " 1904" : "")),
            0);
  // Runs inside the temporary directory because the input and lo.txt are given as bare names and
  // t.csv is expected there afterwards. The separate profile keeps the user's own LibreOffice
  // settings out of the result. The program's output goes to lo.txt, which is shown if the
  // conversion fails.
  ASSERT_EQ(Shell("cd " + Quoted(dir.Path) + " && LC_ALL=C.UTF-8 LANG=en_US.UTF-8 libreoffice --headless -env:UserInstallation=file://" +
                  (dir.Path / "profile").string() +
                  " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true' t.xlsx > lo.txt 2>&1"),
            0)
      << ReadAll(dir.Path / "lo.txt");
  // Parsing the CSV removes its quoting, so a text with a comma, such as 1,234, comes back whole.
  ASSERT_EQ(Shell("/usr/bin/python3 " + Quoted(dir.Path / "read.py") + " " + Quoted(dir.Path / "t.csv") + " > " +
                  Quoted(dir.Path / "lo-texts.txt")),
            0);
  // Reads the pairs from standard input and writes one JSON object per line. The date system must
  // be passed here as well as to make.py, or the two sides would count days from different starts.
  ASSERT_EQ(Shell(std::string("'") + morvaine::test::ToolsDir() + "/sarvex-format'" + (dates1904 ? " --1904" : "") + " < " + Quoted(dir.Path / "cases.tsv") +
                  " > " + Quoted(dir.Path / "ours.json")),
            0);
  ASSERT_EQ(Shell("/usr/bin/python3 " + Quoted(dir.Path / "texts.py") + " " + Quoted(dir.Path / "ours.json") + " > " +
                  Quoted(dir.Path / "ours.txt")),
            0);
  const std::vector<std::string> theirs = Lines(ReadAll(dir.Path / "lo-texts.txt"));
  const std::vector<std::string> ours = Lines(ReadAll(dir.Path / "ours.txt"));
  EXPECT_EQ(theirs.size(), count);
  EXPECT_EQ(ours.size(), count);
  // Texts are matched by index, so one missing line would shift the rest or run past the end. The
  // checks above have already recorded the failure.
  if (theirs.size() != count || ours.size() != count) return;
  for (size_t i = 0; i < count; ++i) {
    const TInteropCase& c = cases[i];
    if (c.Ours) {
      EXPECT_EQ(ours[i], c.Ours) << c.Value << " with " << c.Format;
      // Fails once LibreOffice gives the same text as Ours, so a listed difference cannot outlive
      // its reason unnoticed.
      EXPECT_NE(theirs[i], c.Ours) << c.Value << " with " << c.Format << " now agrees: " << c.Why;
    } else {
      EXPECT_EQ(ours[i], theirs[i]) << c.Value << " with " << c.Format;
      ++agreeing;
    }
  }
}

// Only the exit status counts, so all output is discarded. Python is called by the same fixed path
// as in Compare, while LibreOffice is looked up in the search path. The sarvex-format program is
// not looked for, so without it the test fails in Compare.
bool ToolsPresent() {
  return Shell("/usr/bin/python3 -c 'import openpyxl' > /dev/null 2>&1") == 0 &&
         Shell("command -v libreoffice > /dev/null 2>&1") == 0;
}

} // namespace

TEST(NumberFormatInterop, RenderedTextsAgreeWithLibreOffice) {
  if (!ToolsPresent()) MORVAINE_SKIP_MISSING() << "openpyxl or LibreOffice is not installed";
  size_t agreeing = 0;
  Compare(Cases, std::size(Cases), false, agreeing);
  // The count leaves out the cases with their own text, so this limits how many of the table's
  // cases may be exempted. It is 0 if Compare returned before its loop.
  EXPECT_GE(agreeing, 60u);
}

TEST(NumberFormatInterop, DatesOfThe1904SystemAgreeWithLibreOffice) {
  if (!ToolsPresent()) MORVAINE_SKIP_MISSING() << "openpyxl or LibreOffice is not installed";
  size_t agreeing = 0;
  Compare(Cases1904, std::size(Cases1904), true, agreeing);
  // One of the six cases, the serial -1, has its own text, which leaves five. Another case with
  // Ours needs this number lowered.
  EXPECT_EQ(agreeing, std::size(Cases1904) - 1);
}
