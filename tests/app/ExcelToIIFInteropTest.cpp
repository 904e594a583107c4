// The Excel-to-IIF command end to end with the library's workbook object, on a workbook made by
// an independent writer (Python's xlwt).
#include "TestPaths.h"
#include "app/ExcelToIIF.h"
#include "MissingRequirement.h"
#include "RecordingPlatform.h"
#include "ShellRun.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

namespace morvaine::test {
namespace {

TEST(ExcelToIIFInterop, AnXlwtWorkbookBecomesTabSeparatedAnsiText) {
  TTempDir dir;
  const std::string book = (dir.Path / "q1.xls").string();
  if (Shell("/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/app/scripts/iif_workbook.py '" + book + "'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-xlwt is not installed";
  TRecordingPlatform platform;
  TExcelToIIF::Convert(platform, dir.U16("q1.xls"));
  EXPECT_EQ(platform.TextsOf("MesBox"), std::vector<std::u16string>{dir.U16("q1.IIF") + u" is created."});
  // The active sheet only; every line as wide as the used range, numbers as General shows them,
  // "é" as one ANSI byte, and the memo quoted for its quotes, which are doubled.
  EXPECT_EQ(ReadAll(dir.Path / "q1.IIF"), "!TRNS\tTRNSID\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\tMEMO\n"
                                          "!SPL\tSPLID\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\tMEMO\n"
                                          "!ENDTRNS\t\t\t\t\t\t\n"
                                          "TRNS\t1\tCHECK\t6/1/2026\tChecking\t-12.5\t\"Caf\xE9 \"\"Rive\"\", Paris\"\n"
                                          "SPL\t2\tCHECK\t6/1/2026\tMeals\t12.5\t\n"
                                          "ENDTRNS\t\t\t\t\t\t\n");
}

TEST(ExcelToIIFInterop, AnOpenpyxlWorkbookGivesTheTextOfItsXlwtTwin) {
  TTempDir dir;
  const std::string script = "/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/app/scripts/iif_workbook.py '";
  if (Shell(script + (dir.Path / "twin.xls").string() + "'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-xlwt is not installed";
  if (Shell(script + (dir.Path / "book.xlsx").string() + "'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-openpyxl is not installed";
  TRecordingPlatform platform;
  TExcelToIIF::Convert(platform, dir.U16("twin.xls"));
  TExcelToIIF::Convert(platform, dir.U16("book.xlsx"));
  EXPECT_EQ(platform.TextsOf("MesBox"),
            (std::vector<std::u16string>{dir.U16("twin.IIF") + u" is created.", dir.U16("book.IIF") + u" is created."}));
  const std::string text = ReadAll(dir.Path / "book.IIF");
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text, ReadAll(dir.Path / "twin.IIF"));
}

} // namespace
} // namespace morvaine::test
