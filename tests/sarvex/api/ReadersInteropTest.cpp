// The readers that reach most users read our workbooks as the reference readers do: R's readxl,
// Go's tealeg/xlsx, Ruby's spreadsheet gem, Perl's Spreadsheet::ParseExcel and
// Spreadsheet::ParseXLSX, liborcus and exceljs, over statements converted to both Excel targets
// and over workbooks of other programs (openpyxl, XlsxWriter, xlwt, JExcelAPI) saved by xls-resave
// in both formats. Each reader prints every cell (sheet, reference, kind, value) in the line
// format of scripts/readers/readings.md, and scripts/readers/compare.py compares that with
// openpyxl's (XLSX) or xlrd's (XLS) reading of the same file. A reader's limit is accepted only
// where LibreOffice's file of the same content shows it too.
// Each reader runs once over all the files, which are made once for the whole suite.
// Then one test for each fault a reader showed in our files, with the file that showed it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "LibreOffice.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"

namespace fs = std::filesystem;
using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace {

std::string ShellQuoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Scripts() { return morvaine::test::SourceDir() + "/tests/sarvex/api/scripts/readers"; }

// A reader: its name in the comparison and the formats it reads.
struct TReader {
  const char* Name;
  bool Xls, Xlsx;
};
const TReader Readers[] = {
    {"readxl", true, true},      {"tealeg", false, true},           {"ruby-spreadsheet", true, false},
    {"parseexcel", true, false}, {"parsexlsx", false, true},        {"orcus", false, true},
    {"exceljs", false, true},    {"spreadsheet-xlsx", false, true},
};

// Spreadsheet::XLSX reads only the file of its fault: its regular-expression parse of the XML
// misreads far too much of any workbook for a comparison to say anything.
const char* SpreadsheetXlsxFile = "trailing-blank.xlsx";

// The statements converted to both Excel targets.
const char* Statements[] = {"ofx/jgnash-Sample.ofx", "qif/gnucash-abc-all.qif", "ofx/actual-utf-8.qfx",
                            "qif/csv2ofx-investment_example.qif"};
// Workbooks of other programs from tests/data/writers, saved in both formats beside the inputs
// make_inputs.py writes: (folder/file, name of ours).
const std::pair<const char*, const char*> ReaderInputFixtures[] = {
    {"jexcelapi/encoding-cp1252.xls", "jexcel-cp1252.xls"},
    {"jexcelapi/dates.xls", "jexcel-dates.xls"},
    {"writeexcel/cells-formats.xls", "writeexcel-cells.xls"},
    {"openxlsx/formulas.xlsx", "openxlsx-formulas.xlsx"},
};

struct TBatch {
  morvaine::test::TTempDir Dir;
  std::string Missing; // what the batch as a whole lacks (python3 packages)
  std::string Problem; // a step that failed
  bool HaveStatements = false, HaveLibreOffice = false;
  std::map<std::string, std::string> ReaderMissing; // reader → what is missing
  std::map<std::string, std::string> Readings;      // reader → its reading
  std::map<std::string, std::string> ReaderErrors;  // reader → its standard error when it failed
  fs::path Reference, Pairs;
  fs::path Ours() const { return Dir.Path / "ours"; }
};

// The reader's availability: empty when installed, else what is missing.
std::string ReaderMissing(const std::string& name) {
  const auto have = [](const std::string& command) { return Shell(command + " >/dev/null 2>&1").Status == 0; };
  if (name == "readxl")
    return have("Rscript -e 'quit(status = !requireNamespace(\"readxl\", quietly = TRUE))'") ? ""
                                                                                             : "r-cran-readxl missing";
  if (name == "tealeg")
    return have("command -v go") && fs::exists("/usr/share/gocode/src/github.com/tealeg/xlsx/lib.go")
               ? ""
               : "golang-go or golang-github-tealeg-xlsx-dev missing";
  if (name == "ruby-spreadsheet") return have("ruby -e \"require 'spreadsheet'\"") ? "" : "ruby-spreadsheet missing";
  if (name == "parseexcel")
    return have("perl -MSpreadsheet::ParseExcel -e1") ? "" : "libspreadsheet-parseexcel-perl missing";
  if (name == "parsexlsx")
    return have("perl -MSpreadsheet::ParseXLSX -e1") ? "" : "libspreadsheet-parsexlsx-perl missing";
  if (name == "spreadsheet-xlsx") return have("perl -MSpreadsheet::XLSX -e1") ? "" : "libspreadsheet-xlsx-perl missing";
  if (name == "orcus") return have("/usr/bin/python3 -c 'import orcus.xlsx'") ? "" : "python3-orcus missing";
  if (name == "exceljs")
    return have("command -v node") && fs::exists(morvaine::test::BuildDir() + "/npm/node_modules/exceljs/package.json")
               ? ""
               : "node or exceljs (scripts/install-npm-peers.sh BUILD/npm) missing";
  return "unknown reader";
}

// The Go reader, built offline from the Debian package's sources into the build tree, again only
// when its source is newer.
std::string BuildTealeg(std::string& program) {
  const fs::path dir = fs::path(morvaine::test::BuildDir()) / "readers";
  const fs::path source = fs::path(Scripts()) / "tealeg.go";
  program = (dir / "tealeg").string();
  std::error_code ec;
  if (fs::exists(program, ec) && fs::last_write_time(program, ec) >= fs::last_write_time(source, ec)) return "";
  fs::create_directories(dir / "gopath", ec);
  const std::string built = program + ".new." + std::to_string(::getpid());
  const TRun go =
      Shell("cd " + ShellQuoted(dir.string()) + " && env GO111MODULE=off GOFLAGS= GOPROXY=off GOTOOLCHAIN=local" +
                " GOPATH=" + ShellQuoted((dir / "gopath").string()) + ":/usr/share/gocode" +
                " GOCACHE=" + ShellQuoted((dir / "gocache").string()) + " HOME=" + ShellQuoted(dir.string()) +
                " go build -o " + ShellQuoted(built) + " " + ShellQuoted(source.string()),
            TStderr::Merge);
  if (go.Status != 0) return "go build failed: " + go.Out;
  fs::rename(built, program, ec);
  return ec ? "cannot place the Go reader: " + ec.message() : "";
}

std::string ReaderCommand(const std::string& name, const std::string& list, std::string& problem) {
  const std::string scripts = Scripts();
  if (name == "readxl") return "Rscript " + ShellQuoted(scripts + "/readxl.R") + " " + list;
  if (name == "tealeg") {
    std::string program;
    problem = BuildTealeg(program);
    return ShellQuoted(program) + " " + list;
  }
  if (name == "ruby-spreadsheet") return "ruby " + ShellQuoted(scripts + "/ruby_spreadsheet.rb") + " " + list;
  if (name == "parseexcel" || name == "parsexlsx")
    return "perl " + ShellQuoted(scripts + "/perl_readers.pl") + " " + name + " " + list;
  if (name == "spreadsheet-xlsx") return "perl " + ShellQuoted(scripts + "/perl_readers.pl") + " xlsx " + list;
  if (name == "orcus") return "/usr/bin/python3 " + ShellQuoted(scripts + "/orcus_cells.py") + " " + list;
  return "env NODE_PATH=" + ShellQuoted(morvaine::test::BuildDir() + "/npm/node_modules") + " node " +
         ShellQuoted(scripts + "/exceljs.js") + " " + list;
}

void WriteList(const fs::path& path, const std::vector<fs::path>& files) {
  std::ofstream out(path);
  for (const fs::path& f : files) out << f.string() << '\n';
}

std::vector<fs::path> FilesIn(const fs::path& dir, const std::string& extension) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == extension) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

void MakeBatch(TBatch& b) {
  const fs::path in = b.Dir.Path / "in", ours = b.Ours(), loXls = b.Dir.Path / "lo-xls",
                 loXlsx = b.Dir.Path / "lo-xlsx";
  for (const fs::path& d : {in, ours, loXls, loXlsx}) fs::create_directories(d);
  if (Shell("/usr/bin/python3 -c 'import openpyxl, xlrd, xlsxwriter, xlwt'").Status != 0) {
    b.Missing = "python3-openpyxl, -xlrd, -xlsxwriter or -xlwt missing";
    return;
  }
  const fs::path corpus(morvaine::test::CorpusDir());
  b.HaveStatements = fs::exists(corpus / "ofx");
  // Inputs of other programs: made now, and fixtures (a JExcelAPI workbook whose CODEPAGE says
  // 1252 among them).
  TRun run = Shell("/usr/bin/python3 " + ShellQuoted(Scripts() + "/make_inputs.py") + " " + ShellQuoted(in.string()),
                   TStderr::Merge);
  if (run.Status != 0) {
    b.Problem = "make_inputs.py: " + run.Out;
    return;
  }
  for (const auto& [fixture, name] : ReaderInputFixtures)
    fs::copy_file(morvaine::test::TestDataDir() + "/writers/" + fixture, in / name);
  std::vector<fs::path> originals = FilesIn(in, ".xlsx"), xlsOriginals = FilesIn(in, ".xls");
  originals.insert(originals.end(), xlsOriginals.begin(), xlsOriginals.end());
  const std::string tools = morvaine::test::ToolsDir();
  std::vector<fs::path> toLibreOffice = originals;
  for (const fs::path& original : originals)
    for (const char* extension : {".xls", ".xlsx"}) {
      const fs::path out = ours / (original.stem().string() + extension);
      run = Shell(tools + "/xls-resave " + ShellQuoted(original.string()) + " " + ShellQuoted(out.string()),
                  TStderr::Merge);
      if (run.Status != 0) {
        b.Problem = "xls-resave " + original.filename().string() + " " + out.filename().string() + ": " + run.Out;
        return;
      }
    }
  for (const char* statement : Statements) {
    if (!b.HaveStatements) break;
    const std::string stem = "st-" + fs::path(statement).stem().string();
    for (const char* target : {"XLS Excel", "XLSX Excel"}) {
      const fs::path out = ours / (stem + (std::string(target) == "XLS Excel" ? ".xls" : ".xlsx"));
      run = Shell(tools + "/statement-convert --target " + ShellQuoted(target) + " --dates YYYY-MM-DD --out " +
                      ShellQuoted(out.string()) + " " + ShellQuoted((corpus / statement).string()),
                  TStderr::Merge);
      if (run.Status != 0) {
        b.Problem = "statement-convert " + std::string(statement) + ": " + run.Out;
        return;
      }
    }
    // LibreOffice's files of the same content: ours converted, as there is no original.
    toLibreOffice.push_back(ours / (stem + ".xlsx"));
  }
  // LibreOffice's files of the same content, in both formats: one run per format.
  b.HaveLibreOffice = morvaine::test::HaveLibreOffice();
  if (b.HaveLibreOffice) {
    for (const auto& [format, dir] : {std::pair{"xls", loXls}, std::pair{"xlsx", loXlsx}}) {
      run = morvaine::test::ConvertWithLibreOffice(toLibreOffice, format, dir, b.Dir.Path / "lo-profile");
      if (run.Status != 0) {
        b.Problem = std::string("LibreOffice to ") + format + ": " + run.Out;
        return;
      }
    }
  }
  // The files each reader reads: ours, LibreOffice's and the originals; and the pairs to compare.
  std::vector<fs::path> xls = FilesIn(ours, ".xls"), xlsx = FilesIn(ours, ".xlsx");
  std::ofstream pairs(b.Pairs = b.Dir.Path / "pairs.txt");
  for (const std::vector<fs::path>* list : {&xls, &xlsx})
    for (const fs::path& f : *list) {
      const std::string extension = f.extension().string();
      pairs << f.string() << '\t' << ((extension == ".xls" ? loXls : loXlsx) / f.filename()).string();
      if (f.filename().string().rfind("st-", 0) != 0)
        for (const char* e : {".xls", ".xlsx"})
          if (fs::exists(in / (f.stem().string() + e))) pairs << '\t' << (in / (f.stem().string() + e)).string();
      pairs << '\n';
    }
  pairs.close();
  for (const fs::path& dir : {loXls, in}) {
    const std::vector<fs::path> more = FilesIn(dir, ".xls");
    xls.insert(xls.end(), more.begin(), more.end());
  }
  for (const fs::path& dir : {loXlsx, in}) {
    for (const fs::path& f : FilesIn(dir, ".xlsx"))
      if (dir != in || f.filename().string().rfind("st-", 0) != 0) xlsx.push_back(f);
  }
  std::vector<fs::path> all = xls;
  all.insert(all.end(), xlsx.begin(), xlsx.end());
  const fs::path xlsList = b.Dir.Path / "xls.txt", xlsxList = b.Dir.Path / "xlsx.txt", allList = b.Dir.Path / "all.txt",
                 oneList = b.Dir.Path / "one.txt";
  WriteList(xlsList, xls);
  WriteList(xlsxList, xlsx);
  WriteList(allList, all);
  WriteList(oneList, {ours / SpreadsheetXlsxFile});
  b.Reference = b.Dir.Path / "reference.txt";
  run = Shell("/usr/bin/python3 " + ShellQuoted(Scripts() + "/reference.py") + " " + ShellQuoted(allList.string()) +
                  " > " + ShellQuoted(b.Reference.string()),
              TStderr::Merge);
  if (run.Status != 0) {
    b.Problem = "reference.py: " + run.Out;
    return;
  }
  // Each reader once, over every file of its formats.
  for (const TReader& reader : Readers) {
    const std::string missing = ReaderMissing(reader.Name);
    if (!missing.empty()) {
      b.ReaderMissing[reader.Name] = missing;
      continue;
    }
    const fs::path list = std::string(reader.Name) == "spreadsheet-xlsx" ? oneList
                          : reader.Xls && reader.Xlsx                    ? allList
                          : reader.Xls                                   ? xlsList
                                                                         : xlsxList;
    std::string problem;
    const std::string command = ReaderCommand(reader.Name, ShellQuoted(list.string()), problem);
    if (!problem.empty()) {
      b.ReaderErrors[reader.Name] = problem;
      continue;
    }
    const fs::path reading = b.Dir.Path / (std::string("reading-") + reader.Name + ".txt");
    const fs::path errors = b.Dir.Path / (std::string("errors-") + reader.Name + ".txt");
    run = Shell(command + " > " + ShellQuoted(reading.string()) + " 2> " + ShellQuoted(errors.string()));
    if (run.Status != 0) b.ReaderErrors[reader.Name] = morvaine::test::ReadAll(errors);
    b.Readings[reader.Name] = morvaine::test::ReadAll(reading);
  }
}

const TBatch& Batch() {
  static const std::unique_ptr<TBatch> batch = [] {
    auto b = std::make_unique<TBatch>();
    MakeBatch(*b);
    return b;
  }();
  return *batch;
}

// The lines of the reader's reading of our file NAME (without the file's own line); empty when the
// reader did not read it.
std::vector<std::string> ReadingOf(const std::string& reader, const std::string& name) {
  const TBatch& b = Batch();
  std::vector<std::string> lines;
  const auto found = b.Readings.find(reader);
  if (found == b.Readings.end()) return lines;
  std::istringstream in(found->second);
  const std::string start = "F\t" + (b.Ours() / name).string();
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("F\t", 0) == 0)
      inside = line == start;
    else if (inside)
      lines.push_back(line);
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class ReadersInterop : public ::testing::Test {
protected:
  // False (the test ended: skipped or failed) when the batch or the reader is missing.
  bool Ready(const std::string& reader) {
    const TBatch& b = Batch();
    if (!b.Missing.empty()) {
      GTEST_MESSAGE_(("Missing test requirement: " + b.Missing).c_str(), morvaine::test::MissingRequirementResult());
      return false;
    }
    EXPECT_EQ(b.Problem, "");
    if (!b.Problem.empty()) return false;
    const auto missing = b.ReaderMissing.find(reader);
    if (missing != b.ReaderMissing.end()) {
      GTEST_MESSAGE_(("Missing test requirement: " + missing->second).c_str(),
                     morvaine::test::MissingRequirementResult());
      return false;
    }
    const auto error = b.ReaderErrors.find(reader);
    EXPECT_TRUE(error == b.ReaderErrors.end()) << reader << " failed: " << error->second;
    return error == b.ReaderErrors.end();
  }

  // Expects each of LINES in the reader's reading of our file NAME, and no refusal.
  void ExpectLines(const std::string& reader, const std::string& name, const std::vector<std::string>& lines) {
    SCOPED_TRACE(reader + " reading " + name);
    const std::vector<std::string> reading = ReadingOf(reader, name);
    for (const std::string& line : reading) EXPECT_NE(line.rfind("X\t", 0), 0u) << "refused: " << line;
    for (const std::string& line : lines)
      EXPECT_TRUE(std::find(reading.begin(), reading.end(), line) != reading.end()) << "missing: " << line << "\n"
                                                                                    << Joined(reading);
  }
};

} // namespace

// Every reader, on every file of its formats: the same sheets, and each cell with the same kind and
// value as the reference reads, but for the reader's accepted limits. Prints one summary line per
// reader (files, cells compared, mismatches).
TEST_F(ReadersInterop, EachReaderReadsOurFilesAsTheReferenceDoes) {
  const TBatch& b = Batch();
  if (!b.Missing.empty()) MORVAINE_SKIP_MISSING() << b.Missing;
  ASSERT_EQ(b.Problem, "");
  if (!b.HaveLibreOffice) MORVAINE_SKIP_MISSING() << "LibreOffice missing (it shows which limits a reader has)";
  std::string missing = b.HaveStatements ? "" : "no sample statements; ";
  for (const TReader& reader : Readers) {
    const std::string name = reader.Name;
    if (name == "spreadsheet-xlsx") continue;
    SCOPED_TRACE(name);
    if (b.ReaderMissing.count(name)) {
      missing += b.ReaderMissing.at(name) + "; ";
      continue;
    }
    EXPECT_EQ(b.ReaderErrors.count(name), 0u) << b.ReaderErrors.at(name);
    const fs::path reading = b.Dir.Path / ("reading-" + name + ".txt");
    const TRun compare = Shell("/usr/bin/python3 " + ShellQuoted(Scripts() + "/compare.py") + " " + name + " " +
                                   ShellQuoted(b.Reference.string()) + " " + ShellQuoted(reading.string()) + " " +
                                   ShellQuoted(b.Pairs.string()),
                               TStderr::Merge);
    std::printf("%s", compare.Out.substr(0, compare.Out.find('\n') + 1).c_str());
    EXPECT_EQ(compare.Status, 0) << compare.Out;
  }
  if (!missing.empty()) MORVAINE_SKIP_MISSING() << missing;
}

// tealeg/xlsx refused every workbook whose styles list a built-in style with an outline level
// (iLevel="2" is no boolean to it): each statement of the "XLSX Excel" target and each XLSX saved
// from an XLS.
TEST_F(ReadersInterop, TealegOpensConvertedStatementsAndXlsxSavedFromXls) {
  if (!Ready("tealeg")) return;
  ExpectLines(
      "tealeg", "values-xlwt.xlsx",
      {"S\tÜbersicht", "C\tÜbersicht\tA1\ts\tText äöü", "C\tÜbersicht\tB1\tn\t1234.5", "C\tÜbersicht\tC1\tb\tTRUE"});
  if (!Batch().HaveStatements) MORVAINE_SKIP_MISSING() << "no sample statements";
  ExpectLines("tealeg", "st-jgnash-Sample.xlsx", {"S\tSheet1", "C\tSheet1\tA1\ts\tRow #", "C\tSheet1\tA2\tn\t1"});
}

// readxl (libxls) refused an XLS whose merged range holds no cell.
TEST_F(ReadersInterop, ReadxlReadsAnXlsWhoseMergedRangeHoldsNoCell) {
  if (!Ready("readxl")) return;
  ExpectLines("readxl", "merged-empty.xls", {"S\tMerged", "C\tMerged\tA1\ts\ta"});
}

// Ruby's spreadsheet gem decodes sheet names by the CODEPAGE record: a workbook opened from a
// CODEPAGE 1252 file had its sheet names read as UTF-16 bytes. Sheet names beyond ASCII of an XLS
// saved from an XLS of each code page and from an XLSX.
TEST_F(ReadersInterop, RubySpreadsheetReadsSheetNamesOfEachOrigin) {
  if (!Ready("ruby-spreadsheet")) return;
  const struct {
    const char* File;
    std::vector<std::string> Lines;
  } cases[] = {
      {"jexcel-cp1252.xls", {"S\tSheet éè", "C\tSheet éè\tA1\ts\tCafé crème brûlée"}},
      {"values-xlwt.xls", {"S\tÜbersicht", "S\tSecond", "C\tÜbersicht\tA1\ts\tText äöü"}},
      {"values.xls", {"S\tValues", "S\tGröße €", "S\tEmpty", "C\tGröße €\tA1\ts\tsecond"}},
  };
  for (const auto& c : cases) ExpectLines("ruby-spreadsheet", c.File, c.Lines);
}

// Ruby's spreadsheet gem gave a linked cell the link's address when the XLS kept no text for it.
TEST_F(ReadersInterop, RubySpreadsheetReadsALinkedCellsText) {
  if (!Ready("ruby-spreadsheet")) return;
  ExpectLines("ruby-spreadsheet", "hyperlink.xls", {"C\tLinks\tA1\ts\tExample", "C\tLinks\tA2\ts\tafter"});
}

// Spreadsheet::XLSX reads a value only from a bare <v>: with xml:space="preserve" on it, the
// formula's text ending in a blank was lost.
TEST_F(ReadersInterop, SpreadsheetXlsxReadsAFormulaTextEndingInABlank) {
  if (!Ready("spreadsheet-xlsx")) return;
  ExpectLines("spreadsheet-xlsx", SpreadsheetXlsxFile, {"C\tBlank\tA1\ts\t12 346 ", "C\tBlank\tA2\ts\t lead"});
}
