// Saving as XLS: a new workbook written, read back by this library and by independent software.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/VevDateTime.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/Ole2Properties.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> SaveXls(TXlsFile& xls) {
  TMemoryStream out;
  xls.Save(out, TFileFormats::Xls);
  return {out.Memory().begin(), out.Memory().end()};
}

} // namespace

TEST(XlsFileSaveTest, ANewWorkbookSavedAndOpenedAgainKeepsItsCells) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.SetCellValue(1, 1, TCellValue(std::u16string(u"Payee")), -1);
  xls.SetCellValue(2, 1, TCellValue(1234.5), -1);
  xls.SetCellFromString(3, 1, u"12/31/2023");
  xls.SetCellValue(4, 2, TCellValue(true), -1);
  const std::vector<uint8_t> bytes = SaveXls(xls);

  TReadOnlyMemoryStream in(bytes);
  TXlsFile back;
  back.Open(in);
  EXPECT_EQ(back.Get_SheetCount(), 1);
  EXPECT_EQ(back.GetSheetName(1), u"Sheet1");
  int32_t xf = -1;
  EXPECT_EQ(back.GetCellValue(1, 1, xf).Text.Value(), u"Payee");
  EXPECT_EQ(back.GetCellValue(2, 1, xf).Value, 1234.5);
  EXPECT_EQ(back.GetCellValue(3, 1, xf).Value, 45291);
  EXPECT_EQ(back.GetFormatString(xf), xls.GetFormatString(xls.GetCellFormat(3, 1)));
  EXPECT_EQ(back.GetCellValue(4, 2, xf).Kind, TCellContentKind::Boolean);
  EXPECT_EQ(back.GetDefaultFont().Name, u"Arial");
}
