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
#include <sys/stat.h>
#include <unistd.h>

#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "XlsInterop.h"
#include "runtime/Unicode.h"
#include "sarvex/core/XlsMessages.h"

using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace fs = std::filesystem;

namespace {

const std::string XlsToolsInteropTools = morvaine::test::ToolsDir();
const std::string Scripts = morvaine::test::SourceDir() + "/tests/sarvex/xls/scripts";

std::string XlsToolsInteropQuoted(const fs::path& p) { return "'" + p.string() + "'"; }

// "plain" for a BIFF8 workbook without drawings or encryption, "chart" for one that also holds a
// chart sheet (which xlrd does not list), else "refused".
std::string KindOf(const fs::path& file) {
  const TRun run = Shell("/usr/bin/python3 " + Scripts + "/xls_kind.py " + XlsToolsInteropQuoted(file));
  return run.Out.substr(0, run.Out.find('\n'));
}

struct TDumped {
  fs::path File;
  fs::path Dump;
};

// Dumps every corpus file into dir; the files that loaded, with their dumps. Each refusal must
// be one line on stderr naming the file, with exit status 1.
std::vector<TDumped> DumpCorpus(const fs::path& dir, int& unsupportedRefusals) {
  std::vector<TDumped> loaded;
  unsupportedRefusals = 0;
  const std::string unsupported =
      morvaine::runtime::Utf16ToUtf8(sarvex::XlsMessages::GetString(sarvex::XlsErr::ErrNotImplementedRecord, {u""}));
  for (const fs::path& file : morvaine::test::CorpusXls()) {
    SCOPED_TRACE(file.filename().string());
    const fs::path dump = dir / (file.filename().string() + ".jsonl");
    const fs::path err = dir / (file.filename().string() + ".err");
    // Grouped, so the helper's own redirection of stderr does not replace ours.
    const TRun run = Shell("{ " + XlsToolsInteropTools + "/xls-dump " + XlsToolsInteropQuoted(file) + " > " + XlsToolsInteropQuoted(dump) + " 2> " + XlsToolsInteropQuoted(err) + "; }");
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
    // A kind of record not supported yet is refused naming it.
    if (message.find(unsupported) != std::string::npos) ++unsupportedRefusals;
  }
  return loaded;
}

// CSV text without the rows of the samples' volatile functions (RAND, RANDBETWEEN, NOW), which
// LibreOffice recalculates at every load.
std::string WithoutVolatileRows(const std::string& csv) {
  std::string out;
  std::istringstream in(csv);
  for (std::string line; std::getline(in, line);)
    // CELL("filename") gives the path of the file read.
    if (line.rfind("RAND,", 0) != 0 && line.rfind("RANDBETWEEN,", 0) != 0 && line.rfind("NOW,", 0) != 0 &&
        line.rfind("'file://", 0) != 0)
      out += line + "\n";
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

TEST(XlsToolsInterop, DumpAgreesWithXlrdAndRefusesWhatTheModelCannotHold) {
  if (!HaveXlrd()) MORVAINE_SKIP_MISSING() << "python3-xlrd is not installed";
  if (morvaine::test::CorpusXls().empty()) MORVAINE_SKIP_MISSING() << "no sample workbooks";
  morvaine::test::TTempDir temp;
  int unsupported = 0;
  const std::vector<TDumped> loaded = DumpCorpus(temp.Path, unsupported);
  // The workbooks with drawings and charts load; none is refused as not supported.
  EXPECT_EQ(unsupported, 0);
  int compared = 0;
  for (const TDumped& d : loaded) {
    SCOPED_TRACE(d.File.filename().string());
    if (KindOf(d.File) == "chart") continue; // xlrd leaves chart sheets out
    const TRun xlrd = Shell("/usr/bin/python3 " + Scripts + "/xlrd_dump.py " + XlsToolsInteropQuoted(d.File) + " --compare " +
                            XlsToolsInteropQuoted(d.Dump), TStderr::Merge);
    // Status 2: xlrd cannot read the file (an encrypted workbook the library opens on its own).
    if (xlrd.Status == 2) continue;
    EXPECT_EQ(xlrd.Status, 0) << xlrd.Out;
    ++compared;
  }
  // Every plain workbook loads; a dozen of the samples are such.
  EXPECT_GE(compared, 10);
}

// Both tools name the input and the reason when they cannot read it: the system's for a missing
// file, a folder or a pipe (which is refused, not waited on), the library's for the rest.
TEST(XlsTools, ToolsNameTheFileAndTheReasonWhenTheyCannotRead) {
  morvaine::test::TTempDir temp;
  const fs::path text = temp.Write("text.xls", "not a workbook\n"), pipe = temp.Path / "pipe.xls";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    fs::path File;
    std::string Reason; // empty: the library's message
  } cases[] = {
      {temp.Path / "missing.xls", "No such file or directory"},
      {temp.Path, "Is a directory"},
      {pipe, "Not a regular file"},
      {text, ""},
  };
  for (const std::string tool : {"xls-dump", "xls-resave"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(tool + " " + c.File.string());
      const std::string out = tool == "xls-resave" ? " " + XlsToolsInteropQuoted(temp.Path / "out.xls") : "";
      const TRun run = Shell("timeout 60 " + XlsToolsInteropTools + "/" + tool + " " + XlsToolsInteropQuoted(c.File) + out, TStderr::Merge);
      EXPECT_EQ(run.Status, 1);
      const std::string prefix = tool + ": " + c.File.string() + ": ";
      if (c.Reason.empty()) {
        EXPECT_EQ(run.Out.find(prefix), 0u) << run.Out;
        EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 1) << run.Out;
      } else {
        EXPECT_EQ(run.Out, prefix + c.Reason + "\n");
      }
      EXPECT_FALSE(fs::exists(temp.Path / "out.xls"));
    }
  }
}

// Every workbook that loads is saved again; xlrd reads the same sheets, cells and formats from the
// copy, LibreOffice the same CSV text of every sheet, and a second save gives the same bytes.
// A dump without the dialect field of its workbook line. The one sheet of a BIFF2-4 file has no
// selected flag; a save marks the active sheet selected.
static std::string WithoutDialect(std::string dump) {
  const size_t at = dump.find(",\"biff\":");
  if (at == std::string::npos || at > dump.find('\n')) return dump;
  const bool oneSheetFile = dump.compare(at, 9, ",\"biff\":5") < 0;
  dump.erase(at, dump.find('}', at) - at);
  const size_t selected = dump.find("\"selected\":false");
  if (oneSheetFile && selected != std::string::npos) dump.replace(selected, 16, "\"selected\":true");
  return dump;
}

// A dump without the document-property lines a save writes anew: the creation and modification
// dates it stamps, and for a source without property sets the application of the sets it adds.
static std::string WithoutSaveStamps(const std::string& dump, bool sourceHasProperties) {
  std::string out;
  for (size_t at = 0; at < dump.size();) {
    const size_t end = std::min(dump.find('\n', at), dump.size() - 1) + 1;
    const std::string_view line(dump.data() + at, end - at);
    const bool stamped = line.starts_with("{\"kind\":\"property\",\"set\":\"core\",\"name\":\"created\"") ||
                         line.starts_with("{\"kind\":\"property\",\"set\":\"core\",\"name\":\"modified\"") ||
                         (!sourceHasProperties && line.starts_with("{\"kind\":\"property\","));
    if (!stamped) out += line;
    at = end;
  }
  return out;
}

// The CSV of a copy's sheet, by name; for a workbook of one sheet its only CSV, as LibreOffice may
// name the sheet of an older file otherwise than the file does (a BIFF3 or BIFF4 sheet "Sheet1",
// a BIFF5 name in another code page).
static fs::path CopyCsv(const fs::path& dir, const fs::path& original, const std::vector<std::string>& stems) {
  const fs::path same = dir / original.filename();
  if (fs::exists(same)) return same;
  const std::string name = original.filename().string();
  std::string stem;
  for (const std::string& s : stems)
    if (name.rfind(s + "-", 0) == 0 && s.size() > stem.size()) stem = s;
  auto sheetsOf = [&](const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename().string().rfind(stem + "-", 0) == 0) found.push_back(e.path());
    return found;
  };
  const std::vector<fs::path> copies = sheetsOf(dir);
  if (stem.empty() || copies.size() != 1 || sheetsOf(original.parent_path()).size() != 1) return same;
  return copies.front();
}

TEST(XlsToolsInterop, ResavedWorkbooksReadTheSameInXlrdAndLibreOffice) {
  if (!HaveXlrd()) MORVAINE_SKIP_MISSING() << "python3-xlrd is not installed";
  if (Shell("command -v soffice").Status != 0) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  if (morvaine::test::CorpusXls().empty()) MORVAINE_SKIP_MISSING() << "no sample workbooks";
  morvaine::test::TTempDir temp;
  fs::create_directories(temp.Path / "dump");
  fs::create_directories(temp.Path / "orig");
  fs::create_directories(temp.Path / "again");
  int unsupported = 0;
  const std::vector<TDumped> loaded = DumpCorpus(temp.Path / "dump", unsupported);
  ASSERT_FALSE(loaded.empty());
  std::string originals, copies;
  for (const TDumped& d : loaded) {
    SCOPED_TRACE(d.File.filename().string());
    const fs::path copy = temp.Path / "again" / d.File.filename();
    const TRun save = Shell(XlsToolsInteropTools + "/xls-resave " + XlsToolsInteropQuoted(d.File) + " " + XlsToolsInteropQuoted(copy), TStderr::Merge);
    ASSERT_EQ(save.Status, 0) << save.Out;
    const TRun twice = Shell(XlsToolsInteropTools + "/xls-resave " + XlsToolsInteropQuoted(d.File) + " " + XlsToolsInteropQuoted(temp.Path / "twice.xls"));
    EXPECT_EQ(twice.Status, 0);
    EXPECT_EQ(morvaine::test::ReadAll(temp.Path / "twice.xls"), morvaine::test::ReadAll(copy)) << "unstable output";
    const TRun dumpAgain = Shell(XlsToolsInteropTools + "/xls-dump " + XlsToolsInteropQuoted(copy) + " > " + XlsToolsInteropQuoted(temp.Path / "copy.jsonl"));
    EXPECT_EQ(dumpAgain.Status, 0);
    // An older dialect is saved as BIFF8: the workbook lines differ by the dialect alone.
    const std::string original = WithoutDialect(morvaine::test::ReadAll(d.Dump));
    const bool properties = original.find("{\"kind\":\"property\",") != std::string::npos;
    EXPECT_EQ(WithoutSaveStamps(WithoutDialect(morvaine::test::ReadAll(temp.Path / "copy.jsonl")), properties),
              WithoutSaveStamps(original, properties));
    if (KindOf(d.File) != "chart" &&
        Shell("/usr/bin/python3 " + Scripts + "/xlrd_dump.py " + XlsToolsInteropQuoted(d.File) + " > /dev/null").Status == 0) {
      const fs::path expected = temp.Path / "expected.jsonl";
      std::ofstream(expected, std::ios::binary) << WithoutDialect(morvaine::test::ReadAll(d.Dump));
      const TRun xlrd = Shell("/usr/bin/python3 " + Scripts + "/xlrd_dump.py " + XlsToolsInteropQuoted(copy) + " --compare " +
                              XlsToolsInteropQuoted(expected), TStderr::Merge);
      EXPECT_EQ(xlrd.Status, 0) << xlrd.Out;
    }
    originals += " " + XlsToolsInteropQuoted(d.File);
    copies += " " + XlsToolsInteropQuoted(copy);
  }
  // One LibreOffice run per side; sheet -1 writes every sheet as FILE-SHEET.csv.
  const std::string profile = "-env:UserInstallation=file://" + (temp.Path / "profile").string();
  const std::string filter = "'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1'";
  Shell("soffice " + profile + " --headless --convert-to " + filter + " --outdir " + XlsToolsInteropQuoted(temp.Path / "orig") + originals);
  Shell("soffice " + profile + " --headless --convert-to " + filter + " --outdir " + XlsToolsInteropQuoted(temp.Path / "csv") + copies);
  std::vector<std::string> stems;
  for (const TDumped& d : loaded) stems.push_back(d.File.stem().string());
  int sheets = 0;
  for (const auto& entry : fs::directory_iterator(temp.Path / "orig")) {
    if (entry.path().extension() != ".csv") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const fs::path other = CopyCsv(temp.Path / "csv", entry.path(), stems);
    ASSERT_TRUE(fs::exists(other));
    // LibreOffice reads two older originals wrongly, where xlrd agrees with the library: the BIFF2
    // file's dates without its 1904 date system, the Mac BIFF5 file's texts in another code page.
    const std::string csvName = entry.path().filename().string();
    const bool misreadOriginal = csvName.rfind("edr-as3xls_BIFF2-", 0) == 0 || csvName.rfind("phpss-maccentraleurope", 0) == 0;
    if (entry.path().filename() == "phpss-chartsheet-Data.csv" || misreadOriginal)
      EXPECT_EQ(LabelsAndShape(morvaine::test::ReadAll(other)), LabelsAndShape(morvaine::test::ReadAll(entry.path())));
    else
      EXPECT_EQ(WithoutVolatileRows(morvaine::test::ReadAll(other)), WithoutVolatileRows(morvaine::test::ReadAll(entry.path())));
    ++sheets;
  }
  EXPECT_GE(sheets, static_cast<int>(loaded.size()));
}

namespace {

const std::string SampleXls = "xlwt-mini.xls";

fs::path Sample(const std::string& name) { return fs::path(morvaine::test::CorpusDir()) / "xls" / name; }

// The names in a folder, sorted.
std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace

// xls-resave writes the format its output's name gives (in any case); any other name is refused
// before the input is read, and nothing is written.
TEST(XlsTools, ResaveWritesTheFormatTheOutputNameGives) {
  if (!fs::exists(Sample(SampleXls))) MORVAINE_SKIP_MISSING() << "no sample workbooks";
  morvaine::test::TTempDir temp;
  const struct {
    const char* Name;
    std::string Magic; // the first bytes of the file written; empty when the name is refused
  } cases[] = {
      {"copy.xls", "\xD0\xCF\x11\xE0"}, {"copy.XLS", "\xD0\xCF\x11\xE0"}, {"copy.xlsx", "PK\x03\x04"},
      {"copy.Xlsx", "PK\x03\x04"},      {"copy.csv", ""},                 {"copy.xlsm", "PK\x03\x04"},
      {"copy.xltx", "PK\x03\x04"},      {"copy.XLTM", "PK\x03\x04"},      {"copy", ""},
      {"copy.xls.txt", ""},
      {"copy.PXL", "\x09\x0F\x01\x05"}, // Pocket Excel version 2: its workbook BOF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path out = temp.Path / c.Name;
    const TRun run = Shell(XlsToolsInteropTools + "/xls-resave " + XlsToolsInteropQuoted(Sample(SampleXls)) + " " + XlsToolsInteropQuoted(out), TStderr::Merge);
    if (c.Magic.empty()) {
      EXPECT_EQ(run.Status, 1);
      EXPECT_EQ(run.Out, "xls-resave: " + out.string() +
                             ": cannot save in this format: the output name must end in .xls, .xlsx, .xlsm, .xltx, .xltm or .pxl\n");
      EXPECT_FALSE(fs::exists(out));
    } else {
      EXPECT_EQ(run.Status, 0) << run.Out;
      EXPECT_EQ(morvaine::test::ReadAll(out).substr(0, 4), c.Magic);
    }
  }
  // The name is refused before the input is read.
  const TRun missingInput = Shell(XlsToolsInteropTools + "/xls-resave " + XlsToolsInteropQuoted(temp.Path / "missing.xls") + " " +
                                  XlsToolsInteropQuoted(temp.Path / "out.ods"), TStderr::Merge);
  EXPECT_EQ(missingInput.Out.find("xls-resave: " + (temp.Path / "out.ods").string() + ": "), 0u) << missingInput.Out;
}

// What a save leaves out, as the target format has no form for it, is printed by xls-resave and
// xls-edit on standard error, one "left out:" line per item, and the save goes on (exit 0): XLSX
// charts and tables in XLS, XLS charts in XLSX, a macro project in a .xlsx file (kept in .xlsm).
TEST(XlsTools, SavesPrintEachMemberLeftOut) {
  if (Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-openpyxl is not installed";
  morvaine::test::TTempDir temp;
  const TRun made = Shell("/usr/bin/python3 " + Scripts + "/left_out_fixtures.py " + Quoted(temp.Path), TStderr::Merge);
  ASSERT_EQ(made.Status, 0) << made.Out;
  const std::string sales = Quoted(temp.Path / "sales.xlsx"), macros = Quoted(temp.Path / "macros.xlsm");
  const std::string xlsxTable = "left out: table \"Totals\" on sheet \"Sales\" (Sarvex does not convert XLSX tables to XLS yet)\n";
  const std::string xlsxChart = "left out: chart \"Chart 1\" on sheet \"Sales\" (Sarvex does not convert charts between the formats)\n";
  const std::string noMacros = "left out: macros (a .xlsx file holds no macros; .xlsm does)\n";
  const struct {
    const char* Name;
    std::string Command, Out; // Out: the whole of standard error
  } cases[] = {
      {"xlsx to xls", Tools + "/xls-resave " + sales + " " + Quoted(temp.Path / "a.xls"), xlsxChart + xlsxTable},
      {"xlsx to xls by xls-edit", Tools + "/xls-edit " + sales + " " + Quoted(temp.Path / "b.xls") + " zoom:90",
       xlsxChart + xlsxTable},
      {"xlsm to xlsx", Tools + "/xls-resave " + macros + " " + Quoted(temp.Path / "c.xlsx"), noMacros},
      {"xlsm to xlsm", Tools + "/xls-resave " + macros + " " + Quoted(temp.Path / "d.xlsm"), ""},
      {"xlsm to xltm", Tools + "/xls-resave " + macros + " " + Quoted(temp.Path / "e.xltm"), ""},
      {"xlsm to xltx", Tools + "/xls-resave " + macros + " " + Quoted(temp.Path / "f.xltx"), noMacros},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRun run = Shell("{ " + c.Command + " 2>&1 >/dev/null; }");
    EXPECT_EQ(run.Status, 0) << run.Out;
    EXPECT_EQ(run.Out, c.Out);
  }
  // The macro-enabled outputs keep the project, the others do not.
  for (const auto& [name, kept] : {std::pair{"c.xlsx", false}, {"d.xlsm", true}, {"e.xltm", true}, {"f.xltx", false}}) {
    const TRun list = Shell("unzip -l " + Quoted(temp.Path / name));
    EXPECT_EQ(list.Out.find("xl/vbaProject.bin") != std::string::npos, kept) << name << list.Out;
  }
  // The charts of an XLS file have no XLSX form.
  const fs::path chartXls = Sample("poi-SimpleChart.xls");
  if (!fs::exists(chartXls)) return;
  const TRun xlsCharts =
      Shell("{ " + Tools + "/xls-resave " + Quoted(chartXls) + " " + Quoted(temp.Path / "g.xlsx") + " 2>&1 >/dev/null; }");
  EXPECT_EQ(xlsCharts.Status, 0) << xlsCharts.Out;
  EXPECT_EQ(xlsCharts.Out, "left out: chart on sheet \"Sheet1\" (Sarvex does not convert charts between the formats)\n");
}

// An XLSX of payees such as "Café 12 😀🍕", with every number of emoji from 0 to 15, and a
// comment of 5,000 emoji, saved as XLS: no record of the shared strings or of the comment's text ends between the
// two halves of an emoji, so xlrd (which decodes each record on its own) reads every text.
TEST(XlsToolsInterop, ResavedEmojiTextsReadInXlrd) {
  if (!HaveXlrd() || Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-xlrd or python3-openpyxl is not installed";
  morvaine::test::TTempDir temp;
  const std::string script = "/usr/bin/python3 " + Scripts + "/emoji_texts.py ";
  const fs::path xlsx = temp.Path / "emoji.xlsx", xls = temp.Path / "emoji.xls";
  const TRun made = Shell(script + "make " + XlsToolsInteropQuoted(xlsx), TStderr::Merge);
  ASSERT_EQ(made.Status, 0) << made.Out;
  const TRun save = Shell(XlsToolsInteropTools + "/xls-resave " + XlsToolsInteropQuoted(xlsx) + " " +
                              XlsToolsInteropQuoted(xls),
                          TStderr::Merge);
  ASSERT_EQ(save.Status, 0) << save.Out;
  const TRun check = Shell(script + "check " + XlsToolsInteropQuoted(xls), TStderr::Merge);
  EXPECT_EQ(check.Status, 0) << check.Out;
  EXPECT_EQ(check.Out, std::to_string(600 * 16 + 1) + "\n");
}

// A save that fails (a full disk, a folder in the output's place, a missing or unwritable folder)
// leaves a previous output byte for byte and no temporary file beside it, and the one-line
// message gives the system's reason.
TEST(XlsTools, ResaveThatFailsKeepsThePreviousOutputAndSaysWhy) {
  if (!fs::exists(Sample(SampleXls))) MORVAINE_SKIP_MISSING() << "no sample workbooks";
  morvaine::test::TTempDir temp;
  const std::string previous = "the previous output\n";
  struct TCase {
    std::string What, Prefix;
    fs::path Out;
    std::string Reason;
  };
  std::vector<TCase> cases = {
      // The shell's file-size limit stands for a full disk: writes past it fail with EFBIG.
      {"a full disk", "trap '' XFSZ; ulimit -f 2; exec ", temp.Write("full/out.xls", previous), "File too large"},
      {"a folder in its place", "", temp.Path / "folder.xlsx", "Is a directory"},
      {"a missing folder", "", temp.Path / "missing" / "out.xls", "No such file or directory"},
  };
  fs::create_directories(temp.Path / "folder.xlsx");
  temp.Write("folder.xlsx/inside.txt", previous);
  // Permissions do not bind the superuser.
  if (::geteuid() != 0) {
    cases.push_back({"a folder it cannot write", "", temp.Write("locked/out.xls", previous), "Permission denied"});
    fs::permissions(temp.Path / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const fs::path dir = c.Out.parent_path();
    const std::vector<std::string> before = fs::exists(dir) ? Listing(dir) : std::vector<std::string>{};
    const TRun run =
        Shell("{ " + c.Prefix + XlsToolsInteropTools + "/xls-resave " + XlsToolsInteropQuoted(Sample(SampleXls)) + " " + XlsToolsInteropQuoted(c.Out) + "; }",
              TStderr::Merge);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "xls-resave: " + c.Out.string() + ": " + c.Reason + "\n");
    if (fs::is_regular_file(c.Out)) EXPECT_EQ(morvaine::test::ReadAll(c.Out), previous);
    if (fs::exists(dir)) EXPECT_EQ(Listing(dir), before);
  }
  EXPECT_EQ(morvaine::test::ReadAll(temp.Path / "folder.xlsx" / "inside.txt"), previous);
  if (::geteuid() != 0) fs::permissions(temp.Path / "locked", fs::perms::owner_all);
  // The same save with room to write replaces the previous output.
  const fs::path full = temp.Path / "full" / "out.xls";
  const TRun room = Shell(XlsToolsInteropTools + "/xls-resave " + XlsToolsInteropQuoted(Sample(SampleXls)) + " " + XlsToolsInteropQuoted(full), TStderr::Merge);
  EXPECT_EQ(room.Status, 0) << room.Out;
  EXPECT_EQ(morvaine::test::ReadAll(full).substr(0, 4), "\xD0\xCF\x11\xE0");
}

// Both tools open an encrypted workbook with the password given, and refuse it without, naming
// the file and the library's reason; a file in the clear ignores the password.
TEST(XlsTools, ToolsOpenEncryptedWorkbooksWithThePasswordGiven) {
  const fs::path encrypted = Sample("sheetjs-password_2002_40_xor.xls");
  if (!fs::exists(encrypted)) MORVAINE_SKIP_MISSING() << "no sample workbooks";
  morvaine::test::TTempDir temp;
  const std::string invalid =
      morvaine::runtime::Utf16ToUtf8(sarvex::XlsMessages::GetString(sarvex::XlsErr::ErrInvalidPassword));
  for (const std::string tool : {"xls-dump", "xls-resave"}) {
    SCOPED_TRACE(tool);
    const std::string out = tool == "xls-resave" ? " " + XlsToolsInteropQuoted(temp.Path / "copy.xls") : "";
    const TRun without = Shell(XlsToolsInteropTools + "/" + tool + " " + XlsToolsInteropQuoted(encrypted) + out, TStderr::Merge);
    EXPECT_EQ(without.Status, 1);
    EXPECT_EQ(without.Out, tool + ": " + encrypted.string() + ": " + invalid + "\n");
    const TRun wrong = Shell(XlsToolsInteropTools + "/" + tool + " --password wrong " + XlsToolsInteropQuoted(encrypted) + out, TStderr::Merge);
    EXPECT_EQ(wrong.Out, without.Out);
    const TRun with = Shell(XlsToolsInteropTools + "/" + tool + " --password password " + XlsToolsInteropQuoted(encrypted) + out, TStderr::Merge);
    EXPECT_EQ(with.Status, 0) << with.Out;
    if (tool == "xls-dump")
      EXPECT_EQ(with.Out.rfind("{\"kind\":\"workbook\",\"format\":\"xls\",\"activeSheet\":0,\"date1904\":false,"
                               "\"calcMode\":\"auto\",\"strict\":false,\"biff\":8}\n"
                               "{\"kind\":\"sheet\",\"index\":0,\"name\":\"Sheet1\"",
                               0),
                0u)
          << with.Out;
  }
  // A workbook in the clear reads the same with a password, and is saved in the clear.
  const TRun plain = Shell(XlsToolsInteropTools + "/xls-dump " + XlsToolsInteropQuoted(Sample(SampleXls)));
  const TRun withPassword = Shell(XlsToolsInteropTools + "/xls-dump --password unused " + XlsToolsInteropQuoted(Sample(SampleXls)));
  EXPECT_EQ(withPassword.Status, 0);
  EXPECT_EQ(withPassword.Out, plain.Out);
  const fs::path copy = temp.Path / "plain.xls";
  const TRun resaved = Shell(XlsToolsInteropTools + "/xls-resave --password unused " + XlsToolsInteropQuoted(Sample(SampleXls)) + " " + XlsToolsInteropQuoted(copy));
  EXPECT_EQ(resaved.Status, 0);
  const TRun again = Shell(XlsToolsInteropTools + "/xls-dump " + XlsToolsInteropQuoted(copy));
  EXPECT_EQ(again.Status, 0);
  EXPECT_EQ(again.Out, plain.Out);
}

// xls-edit applies sheet operations to a sample in order and saves the format the output's name
// gives: a sheet of another sample copied in under a free name ("Sheet1 (2)", renamed), a copy
// cleared and deleted, window settings and page breaks; xls-dump shows the result as xlrd reads it.
// A refused operation exits with 1 naming it and writes nothing; an unknown one is bad usage.
TEST(XlsTools, EditAppliesSheetOperationsAndDumpShowsThem) {
  const fs::path book = fs::path(morvaine::test::CorpusDir()) / "xls" / "poi-3dFormulas.xls";
  const fs::path names = fs::path(morvaine::test::CorpusDir()) / "xls" / "poi-testNames.xls";
  if (!fs::exists(book) || !fs::exists(names)) MORVAINE_SKIP_MISSING() << "no sample workbooks";
  morvaine::test::TTempDir temp;
  const std::string ops = " --from " + XlsToolsInteropQuoted(names) +
                          " copy-sheet-list:1,1 copy-sheets:1,1,1 active:1 clear-sheet delete-sheet:1 rename:Front"
                          " zoom:150 gridlines:0 hbreak:10 vbreak:3 active:2 visible:hidden active:1";
  for (const std::string name : {"edited.xls", "edited.xlsx"}) {
    SCOPED_TRACE(name);
    const fs::path out = temp.Path / name;
    const TRun edit = Shell(XlsToolsInteropTools + "/xls-edit " + XlsToolsInteropQuoted(book) + " " + XlsToolsInteropQuoted(out) + ops, TStderr::Merge);
    ASSERT_EQ(edit.Status, 0) << edit.Out;
    const TRun dump = Shell(XlsToolsInteropTools + "/xls-dump " + XlsToolsInteropQuoted(out));
    ASSERT_EQ(dump.Status, 0);
    EXPECT_NE(dump.Out.find("\"activeSheet\":0,"), std::string::npos) << dump.Out.substr(0, 400);
    EXPECT_NE(dump.Out.find("{\"kind\":\"sheet\",\"index\":0,\"name\":\"Front\",\"visible\":\"visible\",\"zoom\":150,"
                            "\"gridlines\":false,\"rtl\":false,\"selected\":true}\n"),
              std::string::npos)
        << dump.Out.substr(0, 600);
    EXPECT_NE(dump.Out.find("\"index\":1,\"name\":\"Sheet1\",\"visible\":\"hidden\""), std::string::npos)
        << dump.Out.substr(0, 600);
    EXPECT_NE(dump.Out.find("{\"kind\":\"break\",\"sheet\":0,\"row\":10}\n{\"kind\":\"break\",\"sheet\":0,\"col\":3}\n"),
              std::string::npos);
    if (name == "edited.xls") {
      std::ofstream(temp.Path / "dump.jsonl") << dump.Out;
      const TRun xlrd = Shell("/usr/bin/python3 " + Scripts + "/xlrd_dump.py " + XlsToolsInteropQuoted(out) + " --compare " +
                              XlsToolsInteropQuoted(temp.Path / "dump.jsonl"));
      EXPECT_EQ(xlrd.Status, 0) << xlrd.Out;
    }
  }
  const fs::path refused = temp.Path / "refused.xls";
  const TRun run = Shell(XlsToolsInteropTools + "/xls-edit " + XlsToolsInteropQuoted(book) + " " + XlsToolsInteropQuoted(refused) + " delete-sheet:99", TStderr::Merge);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Out, "xls-edit: delete-sheet:99: There are not visible sheets on the file\n");
  EXPECT_FALSE(fs::exists(refused));
  EXPECT_EQ(Shell(XlsToolsInteropTools + "/xls-edit " + XlsToolsInteropQuoted(book) + " " + XlsToolsInteropQuoted(refused) + " turn:1", TStderr::Merge).Status, 2);
  EXPECT_EQ(Shell(XlsToolsInteropTools + "/xls-edit " + XlsToolsInteropQuoted(book) + " " + XlsToolsInteropQuoted(refused) + " copy-sheet-list:1,1", TStderr::Merge)
                .Status,
            2);
  EXPECT_FALSE(fs::exists(refused));
}

// The workbook line names the record dialect that was read.
TEST(XlsTools, DumpNamesTheDialectOfOlderFiles) {
  const struct {
    const char* File;
    int Biff;
  } cases[] = {{"edr-as3xls_BIFF2.xls", 2}, {"edr-as3xls_BIFF3.xls", 3}, {"edr-as3xls_BIFF4.xls", 4},
               {"edr-as3xls_BIFF5.xls", 5}, {SampleXls.c_str(), 8}};
  for (const auto& c : cases) {
    if (!fs::exists(Sample(c.File))) MORVAINE_SKIP_MISSING() << "no sample workbooks";
    const TRun run = Shell(XlsToolsInteropTools + "/xls-dump " + XlsToolsInteropQuoted(Sample(c.File)), TStderr::Merge);
    EXPECT_EQ(run.Status, 0) << run.Out;
    const std::string first = run.Out.substr(0, run.Out.find('\n'));
    EXPECT_NE(first.find(",\"biff\":" + std::to_string(c.Biff) + "}"), std::string::npos) << c.File << ": " << first;
  }
}
