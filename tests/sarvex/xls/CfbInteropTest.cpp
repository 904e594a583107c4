// The compound-file reader and writer against an independent reader (python3-olefile) and
// LibreOffice, over the public sample workbooks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "LibreOffice.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Unicode.h"
#include "sarvex/xls/Ole2Properties.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "XlsInterop.h"

namespace fs = std::filesystem;

using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::CorpusXls;

namespace {

// Runs the command-line tools cfb-dump and cfb-copy over sample workbooks and compares their
// results with what olefile and LibreOffice see. The helpers build quoted shell commands and
// return the scripts' listings as text, so most checks are plain string comparisons. Two tests use
// the library directly instead, to load summary properties and to extract a macro storage. Tests
// that loop over the corpus count the files they really compared, so that a run which skips nearly
// everything fails.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

bool HaveOlefile() { return Shell("/usr/bin/python3 -c 'import olefile'").Status == 0; }

// Only the output is returned, not the exit status, so callers that need to know of a failure run
// the script themselves or check for empty text.
std::string Listing(const fs::path& file) {
  return Shell("/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/xls/scripts/ole_listing.py " + Quote(file)).Out;
}

// The listing without the workbook stream's line, whose size a copy may pad.
std::string WithoutWorkbook(const std::string& listing) {
  std::string out, line;
  // Lines are gathered up to their newline; a last line without one is dropped.
  for (char c : listing) {
    line += c;
    if (c != '\n') continue;
    // The closing quote is part of the match and the path starts right after the opening one, so
    // only a top-level stream is left out. A path such as "Storage/Workbook" stays in the
    // comparison.
    if (line.find("\"path\": \"Workbook\"") == std::string::npos && line.find("\"path\": \"Book\"") == std::string::npos &&
        line.find("\"path\": \"BOOK\"") == std::string::npos)
      out += line;
    line.clear();
  }
  return out;
}

const std::string Tools = morvaine::test::ToolsDir();

} // namespace

TEST(CfbInteropTest, DumpAndCopyAgreeWithOlefile) {
  if (!HaveOlefile()) MORVAINE_SKIP_MISSING() << "python3-olefile is not installed";
  const std::vector<fs::path> files = CorpusXls();
  if (files.empty()) MORVAINE_SKIP_MISSING() << "no sample files";
  morvaine::test::TTempDir temp;
  int read = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const TRun ours = Shell(Tools + "/cfb-dump " + Quote(file));
    const TRun theirs = Shell("/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/xls/scripts/ole_listing.py " + Quote(file));
    // A file the other reader cannot list is still a check: our tool has to exit with 1. It is not
    // copied and does not count as read.
    if (theirs.Status != 0 || theirs.Out.empty()) {
      // What the other reader refuses or finds empty, ours refuses with a message.
      EXPECT_EQ(ours.Status, 1);
      continue;
    }
    ASSERT_EQ(ours.Status, 0);
    EXPECT_EQ(ours.Out, theirs.Out);
    const fs::path copy = temp.Path / file.filename();
    ASSERT_EQ(Shell(Tools + "/cfb-copy " + Quote(file) + " " + Quote(copy)).Status, 0);
    // The workbook line is removed from both sides, as its size may differ in the copy; the other
    // lines must match exactly.
    EXPECT_EQ(WithoutWorkbook(Listing(copy)), WithoutWorkbook(theirs.Out));
    // The copy's own listing through our reader matches olefile's view of the copy.
    EXPECT_EQ(Shell(Tools + "/cfb-dump " + Quote(copy)).Out, Listing(copy));
    ++read;
  }
  // Without a lower bound the test would pass even if olefile refused every file. At least 41
  // files must get through the dump and the copy.
  EXPECT_GT(read, 40);
}

TEST(CfbInteropTest, CopiesOpenInLibreOffice) {
  if (!morvaine::test::HaveLibreOffice()) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  morvaine::test::TTempDir temp;
  const std::vector<const char*> names = {"poi-SimpleMacro.xls", "sheetjs-merge_cells.xls"};
  std::vector<fs::path> originals, copies;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const fs::path file = fs::path(morvaine::test::CorpusDir()) / "xls" / name;
    if (!fs::exists(file)) MORVAINE_SKIP_MISSING() << "no sample files";
    // Copies keep their file names in a directory of their own, so both sides convert to the same
    // CSV name.
    const fs::path copyDir = temp.Path / "copy";
    fs::create_directories(copyDir);
    ASSERT_EQ(Shell(Tools + "/cfb-copy " + Quote(file) + " " + Quote(copyDir / name)).Status, 0);
    originals.push_back(file);
    copies.push_back(copyDir / name);
  }
  // One LibreOffice run per side.
  for (const auto& [in, out] : {std::pair{originals, temp.Path / "orig"}, std::pair{copies, temp.Path / "copied"}})
    morvaine::test::ConvertWithLibreOffice(in, "csv", out, temp.Path / "profile");
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string csv = fs::path(name).replace_extension(".csv").string();
    const std::string original = morvaine::test::ReadAll(temp.Path / "orig" / csv);
    // ReadAll output is checked first, because two empty texts would compare equal and hide a
    // failed conversion.
    ASSERT_FALSE(original.empty());
    EXPECT_EQ(morvaine::test::ReadAll(temp.Path / "copied" / csv), original);
  }
}

TEST(CfbInteropTest, SummaryInformationAgreesWithOlefile) {
  if (!HaveOlefile()) MORVAINE_SKIP_MISSING() << "python3-olefile is not installed";
  int compared = 0;
  for (const fs::path& file : CorpusXls()) {
    SCOPED_TRACE(file.filename().string());
    const TRun theirs = Shell("/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/xls/scripts/ole_summary.py " + Quote(file));
    // Files for which the script prints nothing have nothing to compare and are not counted.
    if (theirs.Out.empty()) continue;
    const std::string bytes = morvaine::test::ReadAll(file);
    const std::vector<uint8_t> data(bytes.begin(), bytes.end());
    morvaine::runtime::TReadOnlyMemoryStream stream(data);
    sarvex::TOle2File ole(stream);
    // The hex escape ends at the S, which is no hex digit, so the name begins with the single
    // character 5.
    ole.SelectStream(u"\x05SummaryInformation");
    sarvex::TOle2Properties props;
    props.Load(ole, false);
    // Builds the line in the script's form: code page, property 2 (title) and property 4 (author),
    // separated by tabs.
    const std::string ours = std::to_string(props.CodePage()) + "\t" +
                             morvaine::runtime::Utf16ToUtf8(props.GetValueAsString(2)) + "\t" +
                             morvaine::runtime::Utf16ToUtf8(props.GetValueAsString(4)) + "\n";
    EXPECT_EQ(ours, theirs.Out);
    ++compared;
  }
  EXPECT_GT(compared, 30);
}

TEST(CfbInteropTest, ExtractedMacroStorageAgreesWithOlefile) {
  if (!HaveOlefile()) MORVAINE_SKIP_MISSING() << "python3-olefile is not installed";
  const fs::path file = fs::path(morvaine::test::CorpusDir()) / "xls" / "poi-SimpleMacro.xls";
  if (!fs::exists(file)) MORVAINE_SKIP_MISSING() << "no sample files";
  const std::string bytes = morvaine::test::ReadAll(file);
  const std::vector<uint8_t> data(bytes.begin(), bytes.end());
  morvaine::runtime::TReadOnlyMemoryStream stream(data);
  morvaine::runtime::TMemoryStream out;
  {
    sarvex::TOle2File ole(stream);
    // The path has embedded null characters, so its length must be given: 1 + 10 + 1 + 16 = 28.
    // Without it the string would end at the leading null and be empty.
    ole.GetStorages(std::u16string(u"\0Root Entry\0_VBA_PROJECT_CUR", 28), out);
  }
  morvaine::test::TTempDir temp;
  const fs::path extracted = temp.Write("macros.bin", std::string(out.Memory().begin(), out.Memory().end()));
  // The storage's lines of the original listing, without their first path part.
  std::string expected, line;
  for (char c : Listing(file)) {
    line += c;
    if (c != '\n') continue;
    // The extracted storage becomes the root of its own file, so a line for
    // "_VBA_PROJECT_CUR/VBA/dir" is expected there as "VBA/dir". A line for the storage itself has
    // no slash after the name and is left out.
    const std::string prefix = "{\"path\": \"_VBA_PROJECT_CUR/";
    if (line.rfind(prefix, 0) == 0) expected += "{\"path\": \"" + line.substr(prefix.size());
    line.clear();
  }
  // Guards against a listing with no macro lines, which would make an empty result look right.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Listing(extracted), expected);
}
