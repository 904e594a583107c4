// Conditional formats of XLS files end to end: the samples open with all their rules, an XLS save
// reads back the same through this library, Apache POI, LibreOffice and xlrd, a file that
// LibreOffice exported loads and saves into one POI reads, and range edits follow such formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "../../tools/CondFmtDump.h"
#include "LibreOffice.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "WorkbookFixtures.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/condfmt/ConditionalFormat.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

using namespace sarvex;
namespace fs = std::filesystem;
using morvaine::test::Shell;
using morvaine::test::TTempDir;

namespace {

// Checks XLS conditional formats by comparing two views of the same rules: this library's dump
// before and after a save, or the text that an outside program prints for the original and for the
// save. The helpers turn a workbook or a file into such text or into rule counts, and the tests
// compare the results. Outside programs run through shell commands built here, so paths and
// scripts pass through Quote first. Files the tests write go to a temporary folder that also holds
// the compiled Java reader, so it has to exist before that reader is built. Absent programs or
// samples lead to a skip.
const fs::path XlsFileCondFmtInteropCorpus(const std::string& name) { return fs::path(morvaine::test::CorpusDir()) / "xls" / name; }

// Makes one POSIX shell word. Inside single quotes only the quote itself is special, so it is
// written by closing the word, adding an escaped quote and opening it again: it's becomes
// 'it'\''s'. The Python scripts below contain such quotes and rely on this.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Both sides of a comparison must come from here, because FixPriorities runs on the sheets before
// the text is made. It works on the workbook passed in, not on a copy. Model sheets count from 0,
// unlike the sheets of the public interface.
std::string Dump(TXlsFile& xls) {
  std::string out;
  for (int32_t s = 0; s < test::ModelOf(xls).Sheets->Get_Count(); ++s)
    test::ModelOf(xls).Sheets->Get_Item(s)->ConditionalFormats->FixPriorities();
  morvaine::test::DumpConditionalFormats(test::ModelOf(xls), out);
  return out;
}

// Returns the rules of all sheets and overwrites formats with the number of formats. The format
// calls work on the active sheet, so the loop has to activate each sheet in turn.
int32_t RuleCount(TXlsFile& xls, int32_t& formats) {
  int32_t rules = 0;
  formats = 0;
  for (int32_t s = 1; s <= xls.Get_SheetCount(); ++s) {
    xls.Set_ActiveSheet(s);
    formats += xls.Get_ConditionalFormatCount();
    for (int32_t f = 1; f <= xls.Get_ConditionalFormatCount(); ++f)
      rules += static_cast<int32_t>(xls.GetConditionalFormat(f)->Rules.size());
  }
  // Sheet 1 becomes active whatever was active before, so a caller that needs another sheet must
  // select it after this call.
  xls.Set_ActiveSheet(1);
  return rules;
}

// The POI reader compiled once per test run into dir; empty when Java or POI is missing.
std::string PoiCommand(const fs::path& dir) {
  // A Java class path, joined with colons. Compiling needs poi.jar alone, while the run gets all
  // four jars and the folder with the compiled class.
  const std::string jars = "/usr/share/java/poi.jar:/usr/share/java/commons-collections4.jar:"
                           "/usr/share/java/commons-math3.jar:/usr/share/java/commons-codec.jar";
  if (!fs::exists("/usr/share/java/poi.jar") || Shell("command -v javac").Status != 0) return {};
  const std::string source = morvaine::test::SourceDir() + "/tests/tools/poi/CondFmtPoi.java";
  // A failed compile gives the same empty string as a missing JDK, so callers skip in both cases.
  if (Shell("javac -d " + Quote(dir.string()) + " -cp /usr/share/java/poi.jar " + Quote(source)).Status != 0)
    return {};
  // The trailing space lets callers append a quoted file name directly. The class lies in dir, so
  // that folder must outlive the last use of the command.
  return "java -cp " + Quote(dir.string() + ":" + jars) + " CondFmtPoi ";
}

// openpyxl's view of the conditional formats of an XLSX file: one line per rule.
std::string OpenpyxlRules(const fs::path& xlsx) {
  // Prints the sheet, ranges, type, operator and formulas of a rule. Priorities and differential
  // formats are not printed, so a difference in them does not show in a comparison.
  const std::string script =
      "import sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "for ws in wb.worksheets:\n"
      "  for cf in ws.conditional_formatting:\n"
      "    for r in cf.rules:\n"
      "      print(ws.title, str(cf.sqref), r.type, r.operator, r.formula)\n";
  // The exit status is dropped here. The caller's check for empty text is what notices a script
  // that printed nothing.
  return Shell("/usr/bin/python3 -c " + Quote(script) + " " + Quote(xlsx.string())).Out;
}

struct TSample {
  const char* Name;
  // Totals over all sheets, as RuleCount gives them. A format can hold several rules, hence 3
  // formats with 5 rules in the first sample.
  int32_t Formats, Rules;
};

// A sample added here also goes through the POI, xlrd and LibreOffice test, so LibreOffice must
// keep at least one of its rules.
const TSample Samples[] = {
    {"poi-WithConditionalFormatting.xls", 3, 5},
    {"poi-NewStyleConditionalFormattings.xls", 18, 19},
};

} // namespace

TEST(XlsFileCondFmtInterop, SamplesOpenWithEveryRuleAndTheXlsSaveReadsBackTheSame) {
  TTempDir temp;
  for (const TSample& sample : Samples) {
    SCOPED_TRACE(sample.Name);
    TXlsFile xls;
    if (!test::OpenSample(xls, sample.Name)) MORVAINE_SKIP_MISSING() << "corpus sample missing";
    int32_t formats = 0;
    EXPECT_EQ(RuleCount(xls, formats), sample.Rules);
    EXPECT_EQ(formats, sample.Formats);
    // Taken before the save, so it describes what was loaded.
    const std::string before = Dump(xls);
    xls.Save(temp.U16(sample.Name));
    TXlsFile back;
    back.Open(temp.U16(sample.Name));
    EXPECT_EQ(Dump(back), before);
    EXPECT_EQ(RuleCount(back, formats), sample.Rules);
  }
}

TEST(XlsFileCondFmtInterop, NewStyleSampleKeepsTheCF12JoinedThroughACFEx) {
  TXlsFile xls;
  if (!test::OpenSample(xls, "poi-NewStyleConditionalFormattings.xls")) MORVAINE_SKIP_MISSING() << "corpus sample missing";
  const std::string dump = Dump(xls);
  // T2:T17 holds a formula rule of its CONDFMT and a second rule from the CF12 after a CFEX.
  size_t count = 0;
  // The closing quote in the pattern keeps out ranges such as T2:T170 and lists with further
  // ranges. Stepping pos by one after a match stops find from returning the same place again.
  for (size_t pos = 0; (pos = dump.find("\"ranges\":\"T2:T17\"", pos)) != std::string::npos; ++pos) ++count;
  EXPECT_EQ(count, 2u) << dump;
}

// Each reader's output for the save is compared with its output for the original, not with fixed
// text, so rules that a reader does not know drop out on both sides.
TEST(XlsFileCondFmtInterop, PoiLibreOfficeAndXlrdReadTheSaveAsTheOriginal) {
  if (!morvaine::test::HaveLibreOffice()) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  if (Shell("/usr/bin/python3 -c 'import xlrd, openpyxl'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-xlrd or python3-openpyxl is not installed";
  TTempDir temp;
  const std::string poi = PoiCommand(temp.Path);
  if (poi.empty()) MORVAINE_SKIP_MISSING() << "a JDK or libapache-poi-java is not installed";
  // Both folders hold files of the same names, which lets the converted results be paired by name
  // later.
  fs::create_directories(temp.Path / "orig");
  fs::create_directories(temp.Path / "save");
  for (const TSample& sample : Samples) {
    SCOPED_TRACE(sample.Name);
    const fs::path original = XlsFileCondFmtInteropCorpus(sample.Name);
    if (!fs::exists(original)) MORVAINE_SKIP_MISSING() << "corpus sample missing";
    const fs::path saved = temp.Path / "save" / sample.Name;
    fs::copy_file(original, temp.Path / "orig" / sample.Name);
    TXlsFile xls;
    xls.Open(morvaine::runtime::Utf8ToUtf16(original.string()));
    xls.Save(morvaine::runtime::Utf8ToUtf16(saved.string()));

    // Error output is merged in, so it appears in the failure message and also takes part in the
    // comparison below.
    const morvaine::test::TRun poiOriginal = Shell(poi + Quote(original.string()), morvaine::test::TStderr::Merge);
    const morvaine::test::TRun poiSaved = Shell(poi + Quote(saved.string()), morvaine::test::TStderr::Merge);
    // Without a good reading of the original there is nothing to compare with, so this one ends
    // the test, while a failure on the save lets the other checks go on.
    ASSERT_EQ(poiOriginal.Status, 0) << poiOriginal.Out;
    EXPECT_EQ(poiSaved.Status, 0) << poiSaved.Out;
    // Two empty outputs would compare equal and prove nothing.
    EXPECT_FALSE(poiOriginal.Out.empty());
    EXPECT_EQ(poiSaved.Out, poiOriginal.Out);
    std::cout << sample.Name << ": POI reads "
              << std::count(poiOriginal.Out.begin(), poiOriginal.Out.end(), '\n') << " rules in both\n";

    // xlrd only has to open the save without an error; formatting_info makes it read the
    // formatting records too.
    const morvaine::test::TRun xlrd = Shell("/usr/bin/python3 -c " +
                                                Quote("import sys, xlrd; xlrd.open_workbook(sys.argv[1], "
                                                      "formatting_info=True)") +
                                                " " + Quote(saved.string()),
                                            morvaine::test::TStderr::Merge);
    EXPECT_EQ(xlrd.Status, 0) << xlrd.Out;
  }
  // LibreOffice keeps the classic rules only: the same ones from the original and the save.
  for (const char* folder : {"orig", "save"}) {
    // One LibreOffice run converts all samples of a folder. Its results go to orig-xlsx or
    // save-xlsx, the names read back below.
    std::vector<fs::path> files;
    for (const TSample& sample : Samples) files.push_back(temp.Path / folder / sample.Name);
    fs::create_directories(temp.Path / (std::string(folder) + "-xlsx"));
    const morvaine::test::TRun run =
        morvaine::test::ConvertWithLibreOffice(files, "xlsx", temp.Path / (std::string(folder) + "-xlsx"),
                                               temp.Path / "profile");
    ASSERT_EQ(run.Status, 0) << run.Out;
  }
  for (const TSample& sample : Samples) {
    const std::string xlsxName = fs::path(sample.Name).replace_extension(".xlsx").string();
    const std::string a = OpenpyxlRules(temp.Path / "orig-xlsx" / xlsxName);
    const std::string b = OpenpyxlRules(temp.Path / "save-xlsx" / xlsxName);
    EXPECT_FALSE(a.empty()) << sample.Name;
    EXPECT_EQ(b, a) << sample.Name;
    std::cout << sample.Name << ": LibreOffice keeps " << std::count(a.begin(), a.end(), '\n')
              << " rules in both\n";
  }
}

// LibreOffice writes rules of kinds without a BIFF8 condition as CF records of type 0, and headers
// with no rules at all: such a file loads, and the save is one POI reads.
TEST(XlsFileCondFmtInterop, ALibreOfficeExportLoadsAndSavesIntoAFilePoiReads) {
  if (!morvaine::test::HaveLibreOffice()) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  if (Shell("/usr/bin/python3 -c 'import openpyxl, olefile'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-openpyxl or python3-olefile is not installed";
  TTempDir temp;
  const std::string poi = PoiCommand(temp.Path);
  if (poi.empty()) MORVAINE_SKIP_MISSING() << "a JDK or libapache-poi-java is not installed";
  // Column A holds 1 to 10 and column B alternates ab and cd. Five rules lie over them, mixing a
  // plain cell comparison with kinds such as top10 and duplicateValues.
  const std::string script =
      "import sys, openpyxl\n"
      "from openpyxl.formatting.rule import Rule, CellIsRule\n"
      "from openpyxl.styles.differential import DifferentialStyle\n"
      "from openpyxl.styles import Font\n"
      "wb = openpyxl.Workbook(); ws = wb.active\n"
      "for r in range(1, 11): ws.cell(r, 1, r); ws.cell(r, 2, 'ab' if r % 2 else 'cd')\n"
      "d = DifferentialStyle(font=Font(bold=True))\n"
      "ws.conditional_formatting.add('A1:A10', CellIsRule(operator='greaterThan', formula=['5'], font=Font(bold=True)))\n"
      "ws.conditional_formatting.add('A1:A10', Rule(type='top10', rank=3, dxf=d))\n"
      "ws.conditional_formatting.add('A1:A10', Rule(type='aboveAverage', dxf=d))\n"
      "ws.conditional_formatting.add('B1:B10', Rule(type='containsText', operator='containsText', text='a', "
      "formula=['NOT(ISERROR(SEARCH(\"a\",B1)))'], dxf=d))\n"
      "ws.conditional_formatting.add('B1:B10', Rule(type='duplicateValues', dxf=d))\n"
      "wb.save(sys.argv[1])\n";
  const fs::path xlsx = temp.Path / "lo-export.xlsx";
  ASSERT_EQ(Shell("/usr/bin/python3 -c " + Quote(script) + " " + Quote(xlsx.string())).Status, 0);
  fs::create_directories(temp.Path / "xls");
  const morvaine::test::TRun run =
      morvaine::test::ConvertWithLibreOffice({xlsx}, "xls", temp.Path / "xls", temp.Path / "profile");
  const fs::path exported = temp.Path / "xls" / "lo-export.xls";
  // Goes by the exported file itself and not by the exit status; the output of the run is shown if
  // the file is absent.
  ASSERT_TRUE(fs::exists(exported)) << run.Out;
  // LibreOffice adds an empty drawing, whose records this library does not read yet: they are
  // renamed to an id no program knows, which is kept as read.
  const std::string unDraw =
      "import sys, struct, olefile\n"
      "ole = olefile.OleFileIO(sys.argv[1], write_mode=True)\n"
      "data = bytearray(ole.openstream('Workbook').read())\n"
      "pos = 0\n"
      "while pos + 4 <= len(data):\n"
      "  rid, size = struct.unpack_from('<HH', data, pos)\n"
      "  if rid in (0xEB, 0xEC): struct.pack_into('<H', data, pos, 0x0FFF)\n"
      "  pos += 4 + size\n"
      "ole.write_stream('Workbook', bytes(data))\n"
      "ole.close()\n";
  // The script walks the stream record by record: a 4-byte header holds the id and the size, so a
  // record of size 10 moves pos by 14. Overwriting the id alone keeps the stream's length, which
  // olefile requires when it writes a stream in place.
  ASSERT_EQ(Shell("/usr/bin/python3 -c " + Quote(unDraw) + " " + Quote(exported.string())).Status, 0);
  TXlsFile xls;
  xls.Open(morvaine::runtime::Utf8ToUtf16(exported.string()));
  int32_t formats = 0;
  const int32_t rules = RuleCount(xls, formats);
  // How many rules arrive depends on what LibreOffice exports, so no exact number is expected
  // here; the count taken before the save becomes the figure that POI's output must match.
  EXPECT_GE(rules, 1);
  const fs::path saved = temp.Path / "saved.xls";
  xls.Save(morvaine::runtime::Utf8ToUtf16(saved.string()));
  const morvaine::test::TRun poiSaved = Shell(poi + Quote(saved.string()), morvaine::test::TStderr::Merge);
  EXPECT_EQ(poiSaved.Status, 0) << poiSaved.Out;
  // Counts one line per rule. Error output is merged in, so a warning from Java would add to the
  // count.
  EXPECT_EQ(static_cast<int32_t>(std::count(poiSaved.Out.begin(), poiSaved.Out.end(), '\n')), rules) << poiSaved.Out;
  std::cout << "LibreOffice export: " << formats << " formats, " << rules << " rules; POI reads "
            << std::count(poiSaved.Out.begin(), poiSaved.Out.end(), '\n') << " in our save\n";
}

// Formats read from an XLS file follow inserted rows, are carried by copied sheets and go to XLSX.
TEST(XlsFileCondFmtInterop, FormatsReadFromXlsFollowRangeEditsAndGoToXlsx) {
  TXlsFile xls;
  if (!test::OpenSample(xls, "poi-WithConditionalFormatting.xls")) MORVAINE_SKIP_MISSING() << "corpus sample missing";
  for (int32_t s = 1; s <= xls.Get_SheetCount(); ++s)
    if (xls.GetSheetName(s) == u"CF") xls.Set_ActiveSheet(s);
  // The loop leaves the active sheet as it was when no name matches, so this check is needed
  // before formats are read by index.
  ASSERT_EQ(xls.GetSheetName(xls.Get_ActiveSheet()), u"CF");
  // Held by value, so it still has the old rows after the insert.
  const TXlsCellRange first = xls.GetConditionalFormat(1)->Ranges.at(0);
  // Inserts two whole rows above row 1, so everything moves down by two: a range over rows 2 to 5
  // would end up on rows 4 to 7.
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 2, 1), 1, 1, 1, TVevInsertMode::InsertWholeRows, 2);
  const TXlsCellRange moved = xls.GetConditionalFormat(1)->Ranges.at(0);
  EXPECT_EQ(moved.Top, first.Top + 2);
  EXPECT_EQ(moved.Bottom, first.Bottom + 2);

  TXlsFile copy;
  copy.NewFile(1);
  // The new workbook has one sheet, so the sheet copied from xls lands behind it as sheet 2.
  copy.InsertAndCopySheets(1, 2, 1, &xls);
  copy.Set_ActiveSheet(2);
  EXPECT_EQ(copy.Get_ConditionalFormatCount(), xls.Get_ConditionalFormatCount());

  xls.XlsxWriter = &BuiltInXlsxWriter();
  morvaine::runtime::TMemoryStream out;
  xls.Save(out, TFileFormats::Xlsx);
  TXlsFile back;
  back.XlsxReader = &BuiltInXlsxReader();
  // Writing leaves the position at the end of the stream, so it is set back before reading.
  out.SetPosition(0);
  back.Open(out);
  for (int32_t s = 1; s <= back.Get_SheetCount(); ++s)
    if (back.GetSheetName(s) == u"CF") back.Set_ActiveSheet(s);
  ASSERT_EQ(back.GetSheetName(back.Get_ActiveSheet()), u"CF");
  EXPECT_EQ(back.Get_ConditionalFormatCount(), xls.Get_ConditionalFormatCount());
  // Compares with the moved row, so the shift made by the insert must survive the XLSX save as
  // well.
  EXPECT_EQ(back.GetConditionalFormat(1)->Ranges.at(0).Top, moved.Top);
}

// Damaged conditional-format records: a rule before any header and a range count past its record
// refuse the file with the record's error; a CF12 of an unknown type, a CFEX for an unknown
// header and a CF12 with a bad operator are left out, and the rest of the file loads.
TEST(XlsFileCondFmtInterop, DamagedRecordsRefuseTheFileClearlyOrAreLeftOut) {
  const fs::path seeds = fs::path(morvaine::test::SourceDir()) / "tests" / "fuzz" / "seeds" / "fuzz_xls";
  struct TCase {
    const char* File;
    const char* Error;  // null: the file opens
  };
  const TCase cases[] = {
      {"seed-condfmt-rule-first.xls", "Invalid conditional format record."},
      {"seed-condfmt-range-count.xls", "Invalid conditional format record."},
      {"seed-condfmt-cf12-cfex.xls", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    TXlsFile xls;
    std::string error;
    try {
      xls.Open(morvaine::runtime::Utf8ToUtf16((seeds / c.File).string()));
    } catch (const std::exception& e) {
      // Stays empty when the file opens, so a case that expects an error fails at the search below
      // if nothing was thrown.
      error = e.what();
    }
    if (!c.Error) {
      EXPECT_EQ(error, "");
      int32_t formats = 0;
      EXPECT_GT(RuleCount(xls, formats), 0);
      continue;
    }
    // Looks for the message inside the text, so the error may carry more words around it.
    EXPECT_NE(error.find(c.Error), std::string::npos) << error;
  }
}
