// The Excel-to-IIF command with the library's workbook object on a workbook the library wrote,
// holding zero amounts.
#include "app/ExcelToIIF.h"
#include "RecordingPlatform.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "sarvex/api/XlsFile.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace morvaine::test {
namespace {

// The workbook goes through a real file: the library saves it and Convert opens it again by path.
// A cell holding 0.0 must not be taken for an empty one, so row 2 gives "TRNS\t0\t0" and not
// "TRNS\t\t".
TEST(ExcelToIIFLibrary, ZeroAmountsAreWrittenAsZeros) {
  TTempDir dir;
  {
    // The block ends the book's life before Convert opens the saved file.
    sarvex::TXlsFile book;
    book.NewFile(1);
    const char16_t* const header[] = {u"!TRNS", u"TRNSID", u"AMOUNT"};
    // Cells count from 1 and the array from 0, so column 3 takes header[2], "AMOUNT".
    for (int32_t col = 1; col <= 3; ++col) book.SetCellValue(1, col, sarvex::TCellValue(std::u16string(header[col - 1])), -1);
    book.SetCellValue(2, 1, sarvex::TCellValue(std::u16string(u"TRNS")), -1);
    book.SetCellValue(2, 2, sarvex::TCellValue(0.0), -1);
    book.SetCellValue(2, 3, sarvex::TCellValue(0.0), -1);
    book.Save(dir.U16("zero.xls"));
  }
  TRecordingPlatform platform;
  TExcelToIIF::Convert(platform, dir.U16("zero.xls"));
  EXPECT_EQ(platform.TextsOf("MesBox"), std::vector<std::u16string>{dir.U16("zero.IIF") + u" is created."});
  EXPECT_EQ(ReadAll(dir.Path / "zero.IIF"), "!TRNS\tTRNSID\tAMOUNT\nTRNS\t0\t0\n");
}

// An Excel 95 workbook (BIFF5, written by another program) of IIF rows becomes the same IIF text.
TEST(ExcelToIIFLibrary, Biff5WorkbookOfIIFRowsIsConverted) {
  TTempDir dir;
  // The IIF file is written beside its workbook, so converting a copy keeps rows.IIF out of the
  // test data folder.
  std::filesystem::copy_file(TestDataDir() + "/old-formats/sheetjs-iif-biff5.xls", dir.Path / "rows.xls");
  TRecordingPlatform platform;
  TExcelToIIF::Convert(platform, dir.U16("rows.xls"));
  EXPECT_EQ(platform.TextsOf("MesBox"), std::vector<std::u16string>{dir.U16("rows.IIF") + u" is created."});
  // Short rows are padded to the six used columns: "ENDTRNS" fills one cell and is followed by
  // five TABs.
  EXPECT_EQ(ReadAll(dir.Path / "rows.IIF"),
            "!TRNS\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\tMEMO\n"
            "!SPL\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\tMEMO\n"
            "!ENDTRNS\t\t\t\t\t\n"
            "TRNS\tCHECK\t03/15/2024\tChecking\t-125.5\tRent March\n"
            "SPL\tCHECK\t03/15/2024\tRent\t125.5\tRent March\n"
            "ENDTRNS\t\t\t\t\t\n");
}

} // namespace
} // namespace morvaine::test
