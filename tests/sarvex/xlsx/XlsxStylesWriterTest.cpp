// The named styles of a saved package: the built-in styles every workbook holds (the outline
// levels, Comma, Currency, ...) are listed only when something uses them, the style formats they
// leave behind are dropped and every xfId renumbered; the model keeps them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "XlsxBytes.h"
#include "runtime/Unicode.h"
#include "sarvex/api/WorkbookFixtures.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/formula/TableDefinition.h"
#include "sarvex/records/StyleRecord.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/workbook/XlsxTable.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_XlsxStylesWriterTest {

using namespace sarvex;
using sarvex::test::ModelOf;
using sarvex::test::Open;
using sarvex::test::PartText;
using sarvex::test::Saved;

namespace {

// What the styles part lists: the cellStyle elements as name=xfId, and the xfId of every cell
// format, with the number of style formats.
struct TListedStyles {
  std::vector<std::string> Styles;
  std::vector<int32_t> CellParents;
  int32_t StyleFormats = 0;
  bool HasLevels = false;
};

std::string Element(const std::string& xml, const std::string& name) {
  const size_t start = xml.find("<" + name + " ");
  const size_t end = xml.find("</" + name + ">", start);
  return start == std::string::npos || end == std::string::npos ? std::string() : xml.substr(start, end - start);
}

TListedStyles Listed(const std::vector<uint8_t>& package) {
  const std::string xml = PartText(package, u"/xl/styles.xml");
  TListedStyles r;
  const std::string styleXfs = Element(xml, "cellStyleXfs");
  const std::regex xf("<xf ");
  r.StyleFormats = static_cast<int32_t>(std::distance(std::sregex_iterator(styleXfs.begin(), styleXfs.end(), xf),
                                                      std::sregex_iterator()));
  EXPECT_NE(styleXfs.find("count=\"" + std::to_string(r.StyleFormats) + "\""), std::string::npos) << styleXfs;
  const std::string cellXfs = Element(xml, "cellXfs");
  const std::regex parent("<xf [^>]*xfId=\"(\\d+)\"");
  for (auto m = std::sregex_iterator(cellXfs.begin(), cellXfs.end(), parent); m != std::sregex_iterator(); ++m)
    r.CellParents.push_back(std::stoi((*m)[1]));
  const std::string cellStyles = Element(xml, "cellStyles");
  const std::regex style("<cellStyle name=\"([^\"]*)\" xfId=\"(\\d+)\"");
  for (auto m = std::sregex_iterator(cellStyles.begin(), cellStyles.end(), style); m != std::sregex_iterator(); ++m)
    r.Styles.push_back((*m)[1].str() + "=" + (*m)[2].str());
  r.HasLevels = cellStyles.find("iLevel") != std::string::npos;
  return r;
}

std::vector<std::string> Names(const TListedStyles& listed) {
  std::vector<std::string> names;
  for (const std::string& s : listed.Styles) names.push_back(s.substr(0, s.find('=')));
  std::sort(names.begin(), names.end());
  return names;
}

// Every xfId the part writes points at a style format it lists.
void ExpectLinksInside(const TListedStyles& listed) {
  for (int32_t parent : listed.CellParents) EXPECT_LT(parent, listed.StyleFormats);
  for (const std::string& s : listed.Styles) EXPECT_LT(std::stoi(s.substr(s.find('=') + 1)), listed.StyleFormats) << s;
}

int32_t CellFormatOnStyle(TXlsFile& xls, const std::u16string& style, const std::u16string& numberFormat) {
  TVevFormat format = xls.GetStyle(style, true);
  format.Format = numberFormat;
  return xls.AddFormat(format);
}

void SetStyleWithFormat(TXlsFile& xls, const std::u16string& style, const std::u16string& numberFormat) {
  TVevFormat format = xls.GetStyle(style, false);
  format.Format = numberFormat;
  xls.SetStyle(style, format);
}

} // namespace

// A converted statement: a new workbook with a few values and a date format. Saved directly and
// saved from its XLS, the package lists the Normal style alone, on the one style format.
TEST(XlsxStylesWriter, NewWorkbookListsOnlyTheNormalStyle) {
  for (const bool throughXls : {false, true}) {
    SCOPED_TRACE(throughXls ? "saved from XLS" : "saved directly");
    TXlsFile xls;
    xls.XlsxWriter = &BuiltInXlsxWriter();
    xls.NewFile(1);
    xls.SetCellValue(1, 1, TCellValue(u"Date"));
    TVevFormat date = xls.GetFormat(0);
    date.Format = u"yyyy-mm-dd";
    xls.SetCellValue(1, 2, 1, TCellValue(46000.0), xls.AddFormat(date));
    xls.SetCellValue(2, 2, TCellValue(-1.55));
    const int32_t styles = xls.Get_StyleCount();
    ASSERT_GE(styles, 15) << "a new workbook holds the outline styles";
    std::vector<uint8_t> package;
    if (throughXls) {
      TXlsFile fromXls;
      Open(fromXls, Saved(xls, TFileFormats::Xls));
      package = Saved(fromXls);
    } else {
      package = Saved(xls);
    }
    const TListedStyles listed = Listed(package);
    EXPECT_EQ(listed.Styles, std::vector<std::string>{"Normal=0"});
    EXPECT_FALSE(listed.HasLevels);
    EXPECT_EQ(listed.StyleFormats, 1);
    ExpectLinksInside(listed);
    EXPECT_EQ(xls.Get_StyleCount(), styles) << "the model keeps every style";
  }
}

// Styles in use by cells, rows or tables, user-defined styles and a changed built-in style are
// listed; the others are not. Their links stay right through a read and save and a second one:
// each cell and row keeps its named style, each style its own format.
TEST(XlsxStylesWriter, StylesInUseKeepTheirLinksThroughReadAndSave) {
  TXlsFile xls;
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.NewFile(1, TExcelFileFormat::v2016);
  SetStyleWithFormat(xls, u"Mine", u"0.0");     // user-defined, unused
  SetStyleWithFormat(xls, u"Marked", u"0.00");  // user-defined, on a cell
  SetStyleWithFormat(xls, u"Good", u"0.000");   // built-in, on a cell
  SetStyleWithFormat(xls, u"Neutral", u"0.0%"); // built-in, on a row
  SetStyleWithFormat(xls, u"Bad", u"0.0000");   // built-in, changed, unused
  xls.SetCellValue(1, 1, 1, TCellValue(u"Item"), CellFormatOnStyle(xls, u"Marked", u"0.00"));
  xls.SetCellValue(1, 1, 2, TCellValue(u"Amount"), CellFormatOnStyle(xls, u"Good", u"0.000"));
  // An outline level a cell uses, on the style format the new workbook gave it.
  xls.SetCellValue(1, 1, 3, TCellValue(3.0), CellFormatOnStyle(xls, u"RowLevel_3", u""));
  xls.SetRowFormat(4, CellFormatOnStyle(xls, u"Neutral", u"0.0%"));
  xls.SetCellValue(2, 1, TCellValue(u"a"));
  xls.SetCellValue(2, 2, TCellValue(1.0));
  // A table names Comma for its data cells; the user changed Percent.
  TWorkbook& model = ModelOf(xls);
  TSheet& sheet = *model.Sheets->Get_Item(0);
  TTableDefinition definition;
  definition.Set_Name(u"Sales");
  definition.Set_Range(TXlsCellRange(1, 1, 2, 2));
  definition.Set_HasHeaderRow(true);
  auto table = TXlsxTable::FromTableDefinition(definition, sheet.Globals->TableCache->GetNextId(), &sheet,
                                               sheet.Cells.get());
  table->Columns.Item(1).DataCellStyle = u"Comma";
  sheet.EnsureTables().AddAndRegister(std::move(table));
  model.Globals->Styles->Find(u"Percent")->CustomBuiltIn = true;

  const std::vector<std::string> expected{"Bad",     "Comma",  "Good",    "Marked",    "Mine",
                                          "Neutral", "Normal", "Percent", "RowLevel_3"};
  const auto check = [&](TXlsFile& back) {
    EXPECT_EQ(back.GetFormat(back.GetCellFormat(1, 1)).Parent, u"Marked");
    EXPECT_EQ(back.GetFormat(back.GetCellFormat(1, 2)).Parent, u"Good");
    EXPECT_EQ(back.GetFormat(back.GetCellFormat(1, 3)).Parent, u"RowLevel_3");
    EXPECT_EQ(back.GetFormat(back.GetRowFormat(4)).Parent, u"Neutral");
    EXPECT_EQ(back.GetFormat(back.GetCellFormat(2, 1)).Get_NotNullParentStyle(), u"Normal");
    for (const auto& [name, format] : std::vector<std::pair<std::u16string, std::u16string>>{
             {u"Mine", u"0.0"}, {u"Marked", u"0.00"}, {u"Good", u"0.000"}, {u"Neutral", u"0.0%"}, {u"Bad", u"0.0000"}})
      EXPECT_EQ(back.GetStyle(name, false).Format, format) << morvaine::runtime::Utf16ToUtf8(name);
    EXPECT_EQ(back.GetStyle(u"Good", false).FillPattern.FgColor, xls.GetStyle(u"Good", false).FillPattern.FgColor);
    EXPECT_EQ(back.GetStyle(u"Comma", false).Format, xls.GetStyle(u"Comma", false).Format);
    const TWorkbook& backModel = ModelOf(back);
    ASSERT_NE(backModel.Globals->Styles->Find(u"Percent"), nullptr);
    EXPECT_TRUE(backModel.Globals->Styles->Find(u"Percent")->CustomBuiltIn);
    EXPECT_EQ(backModel.Globals->Styles->Find(u"Currency"), nullptr);
    EXPECT_EQ(backModel.Globals->Styles->Find(u"RowLevel_1"), nullptr);
  };

  std::vector<uint8_t> package = Saved(xls);
  for (int32_t generation = 1; generation <= 2; ++generation) {
    SCOPED_TRACE("save " + std::to_string(generation));
    const TListedStyles listed = Listed(package);
    EXPECT_EQ(Names(listed), expected);
    ExpectLinksInside(listed);
    TXlsFile back;
    Open(back, package);
    check(back);
    package = Saved(back);
  }
  EXPECT_GE(xls.Get_StyleCount(), 20) << "the model keeps every style";
}

} // namespace file_XlsxStylesWriterTest
