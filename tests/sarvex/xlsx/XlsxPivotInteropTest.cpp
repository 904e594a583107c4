// Pivot tables of sample workbooks through independent readers: python3-openpyxl reads the same
// pivot tables from the original and the XLSX save (the saved caches refreshing on load), and
// LibreOffice shows the same cells on their sheets; rows inserted above a pivot table move it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

using namespace sarvex;
using morvaine::test::Shell;
using morvaine::test::TRun;
namespace fs = std::filesystem;

namespace {

// Single quotes keep spaces and shell characters in a path literal; the path itself must hold no
// single quote, since none is escaped here.
std::string XlsxPivotInteropQuote(const fs::path& p) { return "'" + p.string() + "'"; }

// Runs the script on one file and returns what it printed. A failing exit status is recorded
// without stopping the test, so a caller can still receive empty or partial text.
std::string Summary(const fs::path& file) {
  const TRun run = Shell("/usr/bin/python3 " + morvaine::test::SourceDir() +
                         "/tests/sarvex/xlsx/scripts/pivot_summary.py " + XlsxPivotInteropQuote(file));
  EXPECT_EQ(run.Status, 0) << file;
  return run.Out;
}

// The summary with every cache's refresh flag taken out.
std::string WithoutRefresh(std::string text, const std::string& flag) {
  // The match includes the line end, so a flag word elsewhere in a line stays. Five characters go
  // for "True", the space and the word, and the newline is kept: "None) True\n" becomes "None)\n".
  for (size_t at; (at = text.find(" " + flag + "\n")) != std::string::npos;) text.replace(at, flag.size() + 1, "");
  return text;
}

// The edit runs between loading and saving; null means a plain round trip. It is a bare function
// pointer, so a lambda passed here can capture nothing.
void OpenAndSave(const fs::path& from, const fs::path& to, void (*edit)(TXlsFile&) = nullptr) {
  TXlsFile xls;
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.Open(from.u16string());
  if (edit) edit(xls);
  xls.Save(to.u16string());
}

// The status is nonzero both when the interpreter cannot run and when the import fails, so either
// case skips the test.
bool HaveReaders() { return Shell("/usr/bin/python3 -c 'import openpyxl'").Status == 0; }

} // namespace

TEST(XlsxPivotInterop, SamplePivotsSaveWholeAndShowTheSameCells) {
  if (!HaveReaders()) MORVAINE_SKIP_MISSING() << "python3-openpyxl is not installed";
  if (Shell("command -v soffice").Status != 0) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  const struct {
    const char* File;
    // Only these sheets are compared as CSV; the summaries compare the pivot tables themselves.
    std::vector<std::string> PivotSheets;
  } samples[] = {{"poi-ExcelPivotTableSample", {"Tabelle2", "Tabelle3"}},
                 {"sheetjs-formula_stress_test", {"Database"}}};
  morvaine::test::TTempDir dir;
  for (const auto& s : samples) {
    SCOPED_TRACE(s.File);
    const fs::path original = fs::path(morvaine::test::CorpusDir()) / "xlsx" / (std::string(s.File) + ".xlsx");
    if (!fs::exists(original)) MORVAINE_SKIP_MISSING() << original << " is not in the corpus";
    // The copy puts both files in one directory under names that differ only by "-saved", which
    // the CSV names below are built from.
    const fs::path orig = dir.Path / (std::string(s.File) + ".xlsx");
    const fs::path saved = dir.Path / (std::string(s.File) + "-saved.xlsx");
    fs::copy_file(original, orig);
    OpenAndSave(orig, saved);

    const std::string before = Summary(orig), after = Summary(saved);
    // Two empty summaries would compare equal, so an unreadable original has to stop the test
    // here.
    ASSERT_FALSE(before.empty());
    // A different flag is taken from each side because the save turns the refresh on. An original
    // cache already at True would keep its flag and make the texts differ.
    EXPECT_EQ(WithoutRefresh(before, "False"), WithoutRefresh(after, "True"));
    EXPECT_EQ(after.find(" False\n"), std::string::npos) << after;

    // Every sheet to its own CSV file, "<file>-<sheet>.csv".
    const fs::path out = dir.Path / "csv";
    // A profile inside the temporary directory keeps the run apart from the user's settings and
    // from an office instance already open. A conversion that hangs is ended after 300 seconds
    // with a nonzero status.
    const TRun convert =
        Shell("timeout 300 soffice -env:UserInstallation=file://" + (dir.Path / "profile").string() +
                  " --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1'"
                  " --outdir " + XlsxPivotInteropQuote(out) + " " + XlsxPivotInteropQuote(orig) + " " + XlsxPivotInteropQuote(saved),
              morvaine::test::TStderr::Merge);
    ASSERT_EQ(convert.Status, 0) << convert.Out;
    for (const std::string& sheet : s.PivotSheets) {
      // For "Tabelle2" of the first sample this pairs "poi-ExcelPivotTableSample-Tabelle2.csv"
      // with "poi-ExcelPivotTableSample-saved-Tabelle2.csv".
      const fs::path a = out / (std::string(s.File) + "-" + sheet + ".csv");
      const fs::path b = out / (std::string(s.File) + "-saved-" + sheet + ".csv");
      ASSERT_TRUE(fs::exists(a) && fs::exists(b)) << sheet << ": " << convert.Out;
      EXPECT_EQ(morvaine::test::ReadAll(a), morvaine::test::ReadAll(b)) << sheet;
    }
  }
}

TEST(XlsxPivotInterop, RowsInsertedAboveAPivotTableMoveItsLocation) {
  if (!HaveReaders()) MORVAINE_SKIP_MISSING() << "python3-openpyxl is not installed";
  const fs::path original = fs::path(morvaine::test::CorpusDir()) / "xlsx" / "poi-ExcelPivotTableSample.xlsx";
  if (!fs::exists(original)) MORVAINE_SKIP_MISSING() << original << " is not in the corpus";
  morvaine::test::TTempDir dir;
  const fs::path saved = dir.Path / "inserted.xlsx";
  OpenAndSave(original, saved, [](TXlsFile& xls) {
    // Sheets count from 1 here, so this is "Tabelle2". Two rows go in above its pivot table, which
    // moves from A3:D7 to A5:D9.
    xls.Set_ActiveSheet(2);
    xls.InsertAndCopyRange(TXlsCellRange(1, 1, 2, 1), 1, 1, 1, TVevInsertMode::InsertWholeRows);
    // Rows inserted on the source sheet move the source of the other cache.
    xls.Set_ActiveSheet(1);
    // One more row on "Tabelle1" takes the source from A1:C4 to A2:C5.
    xls.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 1), 1, 1, 1, TVevInsertMode::InsertWholeRows);
  });
  // The "Tabelle3" table keeps A3:B6 because its own sheet was not edited, and its source has no
  // cell range to move.
  EXPECT_EQ(Summary(saved), "'Tabelle2' 'PivotTable1' 0 A5:D9 ('Tabelle1', 'A2:C5', None) True\n"
                            "'Tabelle3' 'PivotTable1' 2 A3:B6 (None, None, 'Tabelle1') True\n");
}

// xls-dump names each pivot table with its cache id, location and source.
TEST(XlsxPivotInterop, XlsDumpListsThePivotTables) {
  const fs::path original = fs::path(morvaine::test::CorpusDir()) / "xlsx" / "poi-ExcelPivotTableSample.xlsx";
  if (!fs::exists(original)) MORVAINE_SKIP_MISSING() << original << " is not in the corpus";
  // The pipeline's status is that of grep, so the exact text below is the real check; a dump
  // without pivot lines gives empty output and fails it.
  const TRun dump = Shell(XlsxPivotInteropQuote(fs::path(morvaine::test::ToolsDir()) / "xls-dump") + " " + XlsxPivotInteropQuote(original) +
                          " | grep '\"kind\":\"pivot\"'");
  // Sheets count from 0 in the dump: sheet 1 is the "Tabelle2" that the test above reaches as
  // active sheet 2.
  EXPECT_EQ(dump.Out,
            "{\"kind\":\"pivot\",\"sheet\":1,\"name\":\"PivotTable1\",\"cacheId\":0,\"location\":\"A3:D7\","
            "\"source\":\"Tabelle1!A1:C4\"}\n"
            "{\"kind\":\"pivot\",\"sheet\":2,\"name\":\"PivotTable1\",\"cacheId\":2,\"location\":\"A3:B6\","
            "\"source\":\"Tabelle1\"}\n");
}
