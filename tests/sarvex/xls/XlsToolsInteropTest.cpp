// The xls-dump and xls-resave tools on the sample workbooks: what the library reads agrees with
// python3-xlrd, files it cannot hold are refused with a one-line message, and what it saves reads
// the same in xlrd and in LibreOffice.
#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestTempDir.h"
#include "XlsInterop.h"
#include "runtime/Unicode.h"
#include "sarvex/core/XlsMessages.h"

using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace fs = std::filesystem;

namespace {

const std::string Tools = MORVAINE_TOOLS_DIR;
const std::string Scripts = MORVAINE_SOURCE_DIR "/tests/sarvex/xls/scripts";

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// "plain" for a BIFF8 workbook without drawings or encryption, "chart" for one that also holds a
// chart sheet (which xlrd does not list), else "refused".
std::string KindOf(const fs::path& file) {
  const TRun run = Shell("/usr/bin/python3 " + Scripts + "/xls_kind.py " + Quoted(file));
  return run.Out.substr(0, run.Out.find('\n'));
}

struct TDumped {
  fs::path File;
  fs::path Dump;
};

// Dumps every corpus file into dir; the files that loaded, with their dumps. Each refusal must
// be one line on stderr naming the file, with exit status 1.
std::vector<TDumped> DumpCorpus(const fs::path& dir, int& invalidRefusals) {
  std::vector<TDumped> loaded;
  invalidRefusals = 0;
  for (const fs::path& file : morvaine::test::CorpusXls()) {
    SCOPED_TRACE(file.filename().string());
    const fs::path dump = dir / (file.filename().string() + ".jsonl");
    const fs::path err = dir / (file.filename().string() + ".err");
    // Grouped, so the helper's own redirection of stderr does not replace ours.
    const TRun run = Shell("{ " + Tools + "/xls-dump " + Quoted(file) + " > " + Quoted(dump) + " 2> " + Quoted(err) + "; }");
    const std::string kind = KindOf(file);
    const std::string message = morvaine::test::ReadAll(err);
    if (run.Status == 0) {
      loaded.push_back({file, dump});
      EXPECT_TRUE(message.empty()) << message;
      continue;
    }
    EXPECT_EQ(run.Status, 1) << "no clean refusal";
    EXPECT_EQ(kind, "refused") << "a workbook without drawings is refused: " << message;
    EXPECT_EQ(message.find("xls-dump: " + file.string() + ": "), 0u) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    ++invalidRefusals;
  }
  return loaded;
}

// CSV text without the rows of the samples' volatile functions (RAND, RANDBETWEEN, NOW), which
// LibreOffice recalculates at every load.
std::string WithoutVolatileRows(const std::string& csv) {
  std::string out;
  std::istringstream in(csv);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("RAND,", 0) != 0 && line.rfind("RANDBETWEEN,", 0) != 0 && line.rfind("NOW,", 0) != 0) out += line + "\n";
  return out;
}

// A sheet whose numbers come from RANDBETWEEN formulas, which LibreOffice recalculates on every
// open: only its labels and its shape can be compared.
std::string LabelsAndShape(const std::string& csv) {
  std::string out;
  std::istringstream in(csv);
  for (std::string line; std::getline(in, line);) {
    const size_t fields = static_cast<size_t>(std::count(line.begin(), line.end(), ',')) + 1;
    out += line.substr(0, line.find(',')) + "/" + std::to_string(fields) + "\n";
  }
  return out;
}

bool HaveXlrd() { return Shell("/usr/bin/python3 -c 'import xlrd'").Status == 0; }

} // namespace

TEST(XlsTools, DumpAgreesWithXlrdAndRefusesWhatTheModelCannotHold) {
  if (!HaveXlrd()) MORVAINE_SKIP_MISSING() << "python3-xlrd is not installed";
  if (morvaine::test::CorpusXls().empty()) MORVAINE_SKIP_MISSING() << "no sample workbooks";
  morvaine::test::TTempDir temp;
  int invalid = 0;
  const std::vector<TDumped> loaded = DumpCorpus(temp.Path, invalid);
  EXPECT_GT(invalid, 10);
  int compared = 0;
  for (const TDumped& d : loaded) {
    SCOPED_TRACE(d.File.filename().string());
    if (KindOf(d.File) == "chart") continue; // xlrd leaves chart sheets out
    const TRun xlrd = Shell("/usr/bin/python3 " + Scripts + "/xlrd_dump.py " + Quoted(d.File) + " --compare " +
                            Quoted(d.Dump), TStderr::Merge);
    // Status 2: xlrd cannot read the file (an encrypted workbook the library opens on its own).
    if (xlrd.Status == 2) continue;
    EXPECT_EQ(xlrd.Status, 0) << xlrd.Out;
    ++compared;
  }
  // Every plain workbook loads; a dozen of the samples are such.
  EXPECT_GE(compared, 10);
}

TEST(XlsTools, DumpNamesTheFileAndTheReasonWhenItCannotRead) {
  morvaine::test::TTempDir temp;
  const fs::path missing = temp.Path / "missing.xls", text = temp.Path / "text.xls";
  std::ofstream(text) << "not a workbook\n";
  for (const fs::path& file : {missing, text}) {
    const TRun run = Shell(Tools + "/xls-dump " + Quoted(file), TStderr::Merge);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out.find("xls-dump: " + file.string() + ": "), 0u) << run.Out;
    EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 1) << run.Out;
  }
}

// Every workbook that loads is saved again; xlrd reads the same sheets, cells and formats from the
// copy, LibreOffice the same CSV text of every sheet, and a second save gives the same bytes.
TEST(XlsTools, ResavedWorkbooksReadTheSameInXlrdAndLibreOffice) {
  if (!HaveXlrd()) MORVAINE_SKIP_MISSING() << "python3-xlrd is not installed";
  if (Shell("command -v soffice").Status != 0) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  if (morvaine::test::CorpusXls().empty()) MORVAINE_SKIP_MISSING() << "no sample workbooks";
  morvaine::test::TTempDir temp;
  fs::create_directories(temp.Path / "dump");
  fs::create_directories(temp.Path / "orig");
  fs::create_directories(temp.Path / "again");
  int invalid = 0;
  const std::vector<TDumped> loaded = DumpCorpus(temp.Path / "dump", invalid);
  ASSERT_FALSE(loaded.empty());
  std::string originals, copies;
  for (const TDumped& d : loaded) {
    SCOPED_TRACE(d.File.filename().string());
    const fs::path copy = temp.Path / "again" / d.File.filename();
    const TRun save = Shell(Tools + "/xls-resave " + Quoted(d.File) + " " + Quoted(copy), TStderr::Merge);
    ASSERT_EQ(save.Status, 0) << save.Out;
    const TRun twice = Shell(Tools + "/xls-resave " + Quoted(d.File) + " " + Quoted(temp.Path / "twice.xls"));
    EXPECT_EQ(twice.Status, 0);
    EXPECT_EQ(morvaine::test::ReadAll(temp.Path / "twice.xls"), morvaine::test::ReadAll(copy)) << "unstable output";
    const TRun dumpAgain = Shell(Tools + "/xls-dump " + Quoted(copy) + " > " + Quoted(temp.Path / "copy.jsonl"));
    EXPECT_EQ(dumpAgain.Status, 0);
    EXPECT_EQ(morvaine::test::ReadAll(temp.Path / "copy.jsonl"), morvaine::test::ReadAll(d.Dump));
    if (KindOf(d.File) != "chart" &&
        Shell("/usr/bin/python3 " + Scripts + "/xlrd_dump.py " + Quoted(d.File) + " > /dev/null").Status == 0) {
      const TRun xlrd = Shell("/usr/bin/python3 " + Scripts + "/xlrd_dump.py " + Quoted(copy) + " --compare " +
                              Quoted(d.Dump), TStderr::Merge);
      EXPECT_EQ(xlrd.Status, 0) << xlrd.Out;
    }
    originals += " " + Quoted(d.File);
    copies += " " + Quoted(copy);
  }
  // One LibreOffice run per side; sheet -1 writes every sheet as FILE-SHEET.csv.
  const std::string profile = "-env:UserInstallation=file://" + (temp.Path / "profile").string();
  const std::string filter = "'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1'";
  Shell("soffice " + profile + " --headless --convert-to " + filter + " --outdir " + Quoted(temp.Path / "orig") + originals);
  Shell("soffice " + profile + " --headless --convert-to " + filter + " --outdir " + Quoted(temp.Path / "csv") + copies);
  int sheets = 0;
  for (const auto& entry : fs::directory_iterator(temp.Path / "orig")) {
    if (entry.path().extension() != ".csv") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const fs::path other = temp.Path / "csv" / entry.path().filename();
    ASSERT_TRUE(fs::exists(other));
    if (entry.path().filename() == "phpss-chartsheet-Data.csv")
      EXPECT_EQ(LabelsAndShape(morvaine::test::ReadAll(other)), LabelsAndShape(morvaine::test::ReadAll(entry.path())));
    else
      EXPECT_EQ(WithoutVolatileRows(morvaine::test::ReadAll(other)), WithoutVolatileRows(morvaine::test::ReadAll(entry.path())));
    ++sheets;
  }
  EXPECT_GE(sheets, static_cast<int>(loaded.size()));
}
