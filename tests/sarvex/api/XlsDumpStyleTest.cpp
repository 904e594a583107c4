// xls-dump's cell lines carry the cell's format index, the bold and italic of its font and its
// fill colour, as the XLSX comparisons with openpyxl read them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "sarvex/api/XlsFile.h"

using namespace sarvex;
using morvaine::test::Shell;

// Writes three cells down column A, each with its own font and fill, saves them as an XLS file,
// runs the xls-dump tool on it and looks up each cell's line in the output. The case table drives
// both halves: its first four members build the format, and Fields is the expected end of the
// line. The format indexes are kept in ids between the two loops, so the dump must print the same
// numbers the workbook was given.
TEST(XlsDumpStyleTest, CellLinesCarryFontAndFill) {
  TXlsFile xls;
  xls.NewFile(1, TExcelFileFormat::v2016);
  struct Case {
    bool Bold, Italic;
    TVevPatternStyle Pattern;
    TExcelColor Color;
    std::string Fields;
  };
  const Case cases[] = {
      {false, false, TVevPatternStyle::None, TExcelColor::Automatic(), "\"bold\":false,\"italic\":false,\"fill\":\"none\""},
      {true, false, TVevPatternStyle::Solid, TExcelColor::FromArgb(0xFF, 0, 0),
       "\"bold\":true,\"italic\":false,\"fill\":\"rgb:FFFF0000\""},
      {false, true, TVevPatternStyle::Solid, TExcelColor::FromTheme(TThemeColor::accent1),
       "\"bold\":false,\"italic\":true,\"fill\":\"theme:4\""},
  };
  std::vector<int32_t> ids;
  for (size_t i = 0; i < std::size(cases); ++i) {
    TVevFormat f = xls.GetFormat(0);
    if (cases[i].Bold) f.Font.Style = f.Font.Style | TVevFontStyles::Bold;
    if (cases[i].Italic) f.Font.Style = f.Font.Style | TVevFontStyles::Italic;
    f.FillPattern.Pattern = cases[i].Pattern;
    f.FillPattern.FgColor = cases[i].Color;
    const int32_t xf = i == 0 ? 0 : xls.AddFormat(f);
    ids.push_back(xf);
    xls.SetCellValue(static_cast<int32_t>(i) + 1, 1, TCellValue(1.0), xf);
  }
  morvaine::test::TTempDir dir;
  const std::filesystem::path file = dir.Path / "styles.xls";
  xls.Save(file.u16string());
  const std::string out = Shell(morvaine::test::ToolsDir() + "/xls-dump '" + file.string() + "'").Out;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The workbook counts rows and columns from 1 and the dump from 0, so the cell set at row i +
    // 1, column 1 is looked up as row i, col 0.
    const std::string line = "\"row\":" + std::to_string(i) + ",\"col\":0,";
    const size_t at = out.find(line);
    ASSERT_NE(at, std::string::npos) << out;
    const std::string text = out.substr(at, out.find('\n', at) - at);
    // The closing brace pins these fields to the end of an object.
    EXPECT_NE(text.find(",\"formatId\":" + std::to_string(ids[i]) + "," + cases[i].Fields + "}"), std::string::npos)
        << text;
  }
}
