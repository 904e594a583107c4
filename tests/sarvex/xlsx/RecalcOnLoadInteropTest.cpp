// Formulas typed through the workbook object have no calculated result: the XLSX save asks for a
// full calculation on load (fullCalcOnLoad in calcPr) and the XLS save names calculation build 0
// in RECALCID, older than any engine, so spreadsheet programs show real values on opening. The
// workbook part also carries the theme version.
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sarvex/api/WorkbookFixtures.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

using namespace sarvex;
using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;
namespace fs = std::filesystem;

namespace {

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

TRun CalcFlags(const std::string& files) {
  return Shell("/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/xlsx/scripts/calc_flags.py " + files,
               TStderr::Merge);
}

bool HavePythonReaders() {
  return Shell("/usr/bin/python3 -c 'import olefile, openpyxl'").Status == 0;
}

} // namespace

TEST(RecalcOnLoadInteropTest, TypedFormulasAreCalculatedWhenTheSavedFileOpens) {
  if (!HavePythonReaders()) MORVAINE_SKIP_MISSING() << "python3-olefile or python3-openpyxl missing";
  if (Shell("command -v soffice").Status != 0) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  morvaine::test::TTempDir dir;
  TXlsFile xls;
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.NewFile(1, TExcelFileFormat::v2010);
  xls.SetCellValue(1, 1, TCellValue(21.0));
  xls.SetCellFromString(1, 2, u"=A1*2");
  xls.SetCellFromString(2, 2, u"=SUM(A1:B1)");
  xls.SetCellFromString(3, 2, u"=\"x\"&A1");
  const fs::path asXls = dir.Path / "typed.xls", asXlsx = dir.Path / "typed-x.xlsx";
  xls.Save(asXls.u16string());
  xls.Save(asXlsx.u16string());

  const TRun flags = CalcFlags(Quote(asXlsx) + " " + Quote(asXls));
  ASSERT_EQ(flags.Status, 0) << flags.Out;
  EXPECT_EQ(flags.Out, "fullCalcOnLoad True theme 124226\nrecalcid 0\n");

  // One LibreOffice run converts both saves; each shows the computed values.
  const fs::path out = dir.Path / "csv";
  const TRun convert = Shell("timeout 180 soffice -env:UserInstallation=file://" + (dir.Path / "profile").string() +
                                 " --headless --convert-to csv --outdir " + Quote(out) + " " + Quote(asXls) + " " +
                                 Quote(asXlsx),
                             TStderr::Merge);
  ASSERT_EQ(convert.Status, 0) << convert.Out;
  for (const char* csv : {"typed.csv", "typed-x.csv"}) {
    SCOPED_TRACE(csv);
    EXPECT_EQ(morvaine::test::ReadAll(out / csv), "21,42\n,63\n,x21\n");
  }
}

// Only formulas without a calculated result, or whose cells changed, ask for the calculation:
// values alone and formulas opened with their results keep the files as they were.
TEST(RecalcOnLoadInteropTest, CalculatedOrAbsentFormulasAskForNothing) {
  if (!HavePythonReaders()) MORVAINE_SKIP_MISSING() << "python3-olefile or python3-openpyxl missing";
  morvaine::test::TTempDir dir;
  TXlsFile values;
  values.XlsxWriter = &BuiltInXlsxWriter();
  values.NewFile(1, TExcelFileFormat::v2003);
  values.SetCellValue(1, 1, TCellValue(21.0));
  values.Save((dir.Path / "values.xlsx").u16string());
  values.Save((dir.Path / "values.xls").u16string());

  TXlsFile opened;
  opened.XlsxWriter = &BuiltInXlsxWriter();
  if (!sarvex::test::OpenSample(opened, "poi-testArraysAndTables.xls")) MORVAINE_SKIP_MISSING() << "no sample files";
  opened.Save((dir.Path / "opened.xlsx").u16string());
  opened.Save((dir.Path / "opened.xls").u16string());

  const TRun flags = CalcFlags(Quote(dir.Path / "values.xlsx") + " " + Quote(dir.Path / "values.xls") + " " +
                                        Quote(dir.Path / "opened.xlsx") + " " + Quote(dir.Path / "opened.xls"));
  ASSERT_EQ(flags.Status, 0) << flags.Out;
  EXPECT_EQ(flags.Out,
            "fullCalcOnLoad False theme 124226\nrecalcid none\nfullCalcOnLoad False theme 124226\nrecalcid none\n");

  // A changed input makes the stored results stale.
  opened.SetCellValue(1, 1, TCellValue(5.0));
  opened.Save((dir.Path / "changed.xlsx").u16string());
  const TRun changed = CalcFlags(Quote(dir.Path / "changed.xlsx"));
  EXPECT_EQ(changed.Out, "fullCalcOnLoad True theme 124226\n");
}
