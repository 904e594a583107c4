// Tables (list objects) in a workbook: structured references typed in cells resolve through the
// workbook's table registry, are saved to XLS as the areas they denote, and follow inserted,
// deleted and copied cells and sheets; the tables follow too. XLS saves leave tables out, naming them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FormulaCells.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/WorkbookFixtures.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/condfmt/DrawingConditionalFormat.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/formula/BaseRefToken.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/TableDefinition.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/FormulaRecord.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/workbook/XlsxTable.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_XlsFileTablesTest {

using namespace sarvex;
using sarvex::test::FormulaAt;
using sarvex::test::ModelOf;
using sarvex::test::Reopened;

namespace {

TSheet& SheetOf(TXlsFile& xls, int32_t sheet) { return *ModelOf(xls).Sheets->Get_Item(sheet - 1); }

// Adds a table over the 1-based range of the sheet, its column names from the header cells.
TXlsxTable& AddTable(TXlsFile& xls, int32_t sheet, std::u16string name, const TXlsCellRange& range,
                     bool totals = false) {
  TSheet& s = SheetOf(xls, sheet);
  TTableDefinition definition;
  definition.Set_Name(std::move(name));
  definition.Set_Range(range);
  definition.Set_HasHeaderRow(true);
  definition.Set_HasTotalsRow(totals);
  auto table = TXlsxTable::FromTableDefinition(definition, s.Globals->TableCache->GetNextId(), &s, s.Cells.get());
  return s.EnsureTables().AddAndRegister(std::move(table));
}

// Sheet1: Item / Amount in A1:B1, three rows of data below, the table Sales over A1:B4.
void BuildSales(TXlsFile& xls, int32_t sheets = 2) {
  xls.NewFile(sheets, TExcelFileFormat::v2010);
  xls.SetCellFromString(1, 1, u"Item");
  xls.SetCellFromString(1, 2, u"Amount");
  for (int32_t r = 2; r <= 4; ++r) {
    xls.SetCellFromString(r, 1, u"item" + std::u16string(1, static_cast<char16_t>(u'0' + r)));
    xls.SetCellValue(1, r, 2, TCellValue(r * 10.0), -1);
  }
  AddTable(xls, 1, u"Sales", TXlsCellRange(1, 1, 4, 2));
}

std::vector<std::u16string> ColumnNames(const TXlsxTable& table) {
  std::vector<std::u16string> names;
  for (int32_t i = 0; i < table.Columns.Count(); ++i) names.push_back(table.Columns.Item(i).Name);
  return names;
}

struct TLeftOut : ISarvexTraceListener {
  std::vector<std::u16string> Members;
  void OnError(const TSarvexErrorInfo& e) override {
    if (const auto* left = dynamic_cast<const TSaveMemberLeftOutError*>(&e)) Members.push_back(left->Member);
  }
};

} // namespace

// Formulas see the tables of the workbook; saved as XLS, a structured reference is the area it
// denotes: on the table's own sheet, from another sheet, and one row of "this row".
TEST(XlsFileTables, StructuredReferencesAreSavedAsTheAreasTheyDenote) {
  TXlsFile xls;
  BuildSales(xls);
  EXPECT_TRUE(xls.HasTable(u"SALES"));
  EXPECT_EQ(xls.GetTableSheet(u"sales"), 1);
  std::u16string name;
  xls.GetTableName(1, 3, 2, name);
  EXPECT_EQ(name, u"Sales");
  xls.GetTableName(1, 5, 2, name);
  EXPECT_EQ(name, u"");

  xls.SetCellFromString(1, 4, u"=SUM(Sales[Amount])");
  xls.SetCellFromString(3, 3, u"=Sales[@Amount]*2");
  xls.Set_ActiveSheet(2);
  xls.SetCellFromString(1, 1, u"=COUNT(Sales[[#All],[Item]:[Amount]])");
  EXPECT_EQ(FormulaAt(xls, 1, 1, 4), "=SUM(Sales[Amount])");
  EXPECT_EQ(FormulaAt(xls, 2, 1, 1), "=COUNT(Sales[[#All],[Item]:[Amount]])");

  TLeftOut listener;
  TSarvexTrace::TListenerScope scope(listener);
  auto back = Reopened(xls);
  EXPECT_EQ(FormulaAt(*back, 1, 1, 4), "=SUM(Sheet1!$B$2:$B$4)");
  // One size for every reference: a single cell is a one-cell area.
  EXPECT_EQ(FormulaAt(*back, 1, 3, 3), "=Sheet1!$B$3:$B$3*2");
  EXPECT_EQ(FormulaAt(*back, 2, 1, 1), "=COUNT(Sheet1!$A$1:$B$4)");
  // The tables themselves have no place in XLS: reported, once per table.
  EXPECT_EQ(listener.Members, std::vector<std::u16string>{u"table \"Sales\""});
}

// A reference that denotes no cells is written as #REF! and reported: its table was removed, or
// "this row" stands outside the data rows.
TEST(XlsFileTables, UnresolvedReferencesAreSavedAsRefErrorsAndReported) {
  TXlsFile xls;
  BuildSales(xls);
  xls.SetCellFromString(1, 4, u"=SUM(Sales[Amount])");
  xls.SetCellFromString(8, 3, u"=Sales[@Amount]");
  TLeftOut listener;
  TSarvexTrace::TListenerScope scope(listener);
  auto back = Reopened(xls);
  EXPECT_EQ(FormulaAt(*back, 1, 1, 4), "=SUM(Sheet1!$B$2:$B$4)");
  EXPECT_EQ(FormulaAt(*back, 1, 8, 3), "=Sheet1!#REF!");
  EXPECT_EQ(listener.Members, (std::vector<std::u16string>{u"table \"Sales\"", u"structured reference Sales[@[Amount]]"}));

  listener.Members.clear();
  SheetOf(xls, 1).Tables->RemoveTable(u"Sales");
  EXPECT_FALSE(xls.HasTable(u"Sales"));
  back = Reopened(xls);
  EXPECT_EQ(FormulaAt(*back, 1, 1, 4), "=SUM(Sheet1!#REF!)");
  EXPECT_EQ(listener.Members, (std::vector<std::u16string>{u"structured reference Sales[Amount]",
                                                           u"structured reference Sales[@[Amount]]"}));
}

// Rows and columns inserted into a table widen it, new columns get free "Column" names, and the
// formulas over it denote the wider area; rows deleted shrink it; a deletion covering the whole
// table removes it and frees its name.
TEST(XlsFileTables, TablesAndTheirReferencesFollowInsertedAndDeletedCells) {
  TXlsFile xls;
  BuildSales(xls);
  xls.SetCellFromString(1, 4, u"=SUM(Sales[Amount])");
  xls.InsertAndCopyRange(TXlsCellRange(3, 1, 4, 1), 3, 1, 1, TVevInsertMode::InsertWholeRows);
  const TXlsxTable& sales = SheetOf(xls, 1).Tables->Item(0);
  EXPECT_TRUE(sales.GetRange().Equals(TXlsCellRange(0, 0, 5, 1)));
  EXPECT_EQ(FormulaAt(*Reopened(xls), 1, 1, 4), "=SUM(Sheet1!$B$2:$B$6)");

  // Two columns inserted inside the table, between Item and Amount.
  xls.InsertAndCopyRange(TXlsCellRange(1, 2, 1, 3), 1, 2, 1, TVevInsertMode::InsertWholeColumns);
  EXPECT_TRUE(sales.GetRange().Equals(TXlsCellRange(0, 0, 5, 3)));
  EXPECT_EQ(ColumnNames(sales), (std::vector<std::u16string>{u"Item", u"Column3", u"Column4", u"Amount"}));
  EXPECT_EQ(FormulaAt(*Reopened(xls), 1, 1, 6), "=SUM(Sheet1!$D$2:$D$6)");

  xls.DeleteRange(TXlsCellRange(2, 1, 3, 1), TVevInsertMode::InsertWholeRows);
  EXPECT_TRUE(sales.GetRange().Equals(TXlsCellRange(0, 0, 3, 3)));
  EXPECT_EQ(FormulaAt(*Reopened(xls), 1, 1, 6), "=SUM(Sheet1!$D$2:$D$4)");

  xls.DeleteRange(TXlsCellRange(1, 1, 4, 1), TVevInsertMode::InsertWholeRows);
  EXPECT_FALSE(xls.HasTable(u"Sales"));
  EXPECT_EQ(SheetOf(xls, 1).TableCount(), 0);
  xls.Set_ActiveSheet(2);
  xls.SetCellFromString(1, 1, u"Head");
  EXPECT_EQ(AddTable(xls, 2, u"Sales", TXlsCellRange(1, 1, 2, 1)).DisplayName, u"Sales");
}

// A sheet copied within the workbook takes copies of its tables under free names (Sales counts
// as Sales1), with new ids; its formulas name the copies, other sheets' formulas the originals.
TEST(XlsFileTables, CopiedSheetsTakeCopiesOfTheirTablesAndTheirFormulasFollow) {
  TXlsFile xls;
  BuildSales(xls);
  const int32_t firstId = SheetOf(xls, 1).Tables->Item(0).Id;
  xls.SetCellFromString(1, 4, u"=SUM(Sales[Amount])");
  xls.Set_ActiveSheet(2);
  xls.SetCellFromString(1, 1, u"=SUM(Sales[Amount])");
  xls.InsertAndCopySheets(1, 3, 1);
  EXPECT_TRUE(xls.HasTable(u"Sales2"));
  EXPECT_EQ(xls.GetTableSheet(u"Sales2"), 3);
  const TXlsxTable& copy = SheetOf(xls, 3).Tables->Item(0);
  EXPECT_EQ(copy.Name, u"Sales2");
  EXPECT_EQ(copy.CopiedFrom, u"Sales");
  EXPECT_EQ(copy.Id, firstId + 1);
  EXPECT_EQ(FormulaAt(xls, 3, 1, 4), "=SUM(Sales2[Amount])");
  EXPECT_EQ(FormulaAt(xls, 1, 1, 4), "=SUM(Sales[Amount])");
  EXPECT_EQ(FormulaAt(xls, 2, 1, 1), "=SUM(Sales[Amount])");
  EXPECT_EQ(FormulaAt(*Reopened(xls), 3, 1, 4), "=SUM(Sheet3!$B$2:$B$4)");

  // Deleting the copied sheet frees the name of its table.
  xls.Set_ActiveSheet(3);
  xls.DeleteSheet(1);
  EXPECT_FALSE(xls.HasTable(u"Sales2"));
  EXPECT_TRUE(xls.HasTable(u"Sales"));
}

// Rows holding a table copied below it: the copy is a table of its own, and a formula copied
// with the rows names the copy.
TEST(XlsFileTables, RowsCopiedWithATableCopyItAndTheirFormulasNameTheCopy) {
  TXlsFile xls;
  BuildSales(xls);
  xls.SetCellFromString(5, 2, u"=SUM(Sales[Amount])");
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 5, 2), 7, 1, 1, TVevInsertMode::InsertShiftDown);
  ASSERT_TRUE(xls.HasTable(u"Sales2"));
  const TXlsxTable& copy = SheetOf(xls, 1).Tables->Item(1);
  EXPECT_TRUE(copy.GetRange().Equals(TXlsCellRange(6, 0, 9, 1)));
  EXPECT_EQ(ColumnNames(copy), (std::vector<std::u16string>{u"Item", u"Amount"}));
  EXPECT_EQ(FormulaAt(xls, 1, 5, 2), "=SUM(Sales[Amount])");
  EXPECT_EQ(FormulaAt(xls, 1, 11, 2), "=SUM(Sales2[Amount])");
  EXPECT_EQ(FormulaAt(*Reopened(xls), 1, 11, 2), "=SUM(Sheet1!$B$8:$B$10)");
}

// An XLSX save writes the tables; an XLS save leaves each out with one trace entry. Copies that
// would leave a table behind (cells from its sheet into another sheet or workbook) are refused,
// naming the tables.
TEST(XlsFileTables, SavesAndCopiesThatCannotCarryTablesAreRefused) {
  TXlsFile xls;
  BuildSales(xls);
  const auto message = [](const std::function<void()>& action) {
    try {
      action();
    } catch (const ESarvexException& e) {
      return morvaine::runtime::Utf16ToUtf8(e.Message());
    }
    return std::string();
  };
  xls.XlsxWriter = &BuiltInXlsxWriter();
  morvaine::runtime::TMemoryStream out;
  EXPECT_EQ(message([&] { xls.Save(out, TFileFormats::Xlsx); }), "");
  {
    TLeftOut left;
    TSarvexTrace::TListenerScope scope(left);
    morvaine::runtime::TMemoryStream xlsOut;
    EXPECT_EQ(message([&] { xls.Save(xlsOut, TFileFormats::Xls); }), "");
    EXPECT_EQ(left.Members, std::vector<std::u16string>{u"table \"Sales\""});
  }
  TXlsFile other;
  other.NewFile(1, TExcelFileFormat::v2010);
  EXPECT_NE(message([&] { other.InsertAndCopySheets(std::vector<int32_t>{1}, 1, &xls); }).find("tables"),
            std::string::npos);
  EXPECT_EQ(other.Get_SheetCount(), 1);
  xls.Set_ActiveSheet(2);
  EXPECT_NE(message([&] { xls.InsertAndCopyRange(TXlsCellRange(1, 1, 4, 2), 1, 1, 1, TVevInsertMode::InsertShiftDown,
                                                 0, &xls, 1, false); })
                .find("tables"),
            std::string::npos);
}

// The formulas of a table's totals row and calculated columns follow inserted rows like cell
// formulas, on the table's own sheet and from another sheet.
TEST(XlsFileTables, ColumnFormulasFollowInsertedRows) {
  TXlsFile xls;
  BuildSales(xls);
  // Formulas typed in scratch cells lend their tokens to the table's columns.
  xls.SetCellFromString(20, 1, u"=SUM(Sheet2!A1:A3)");
  xls.SetCellFromString(20, 2, u"=B2*2");
  TSheet& sheet = SheetOf(xls, 1);
  TXlsxTable& sales = sheet.Tables->Item(0);
  const auto tokensAt = [&](int32_t row, int32_t col) {
    return std::unique_ptr<TParsedTokenList>(sheet.Cells->GetFormula(row - 1, col - 1)->Tokens->Clone(false, nullptr));
  };
  sales.Columns.Item(0).TotalsRowFormula = std::make_unique<TTableTotalFormula>(tokensAt(20, 1), false);
  sales.Columns.Item(1).CalculatedColumnFormula = std::make_unique<TTableTotalFormula>(tokensAt(20, 2), false);
  const auto area = [&] { return dynamic_cast<const TAreaToken*>(sales.Columns.Item(0).TotalsRowFormula->Tokens->GetToken(0)); };
  const auto ref = [&] { return dynamic_cast<const TRefToken*>(sales.Columns.Item(1).CalculatedColumnFormula->Tokens->GetToken(0)); };
  ASSERT_NE(area(), nullptr);
  ASSERT_NE(ref(), nullptr);

  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 1), 1, 1, 1, TVevInsertMode::InsertWholeRows);
  EXPECT_EQ(ref()->Row, 2); // B3 now
  xls.Set_ActiveSheet(2);
  xls.InsertAndCopyRange(TXlsCellRange(2, 1, 3, 1), 2, 1, 1, TVevInsertMode::InsertWholeRows);
  EXPECT_EQ(area()->Row1, 0);
  EXPECT_EQ(area()->Row2, 4); // Sheet2!A1:A5 now
}

// Column names come from the header cells, which must be distinct texts; a totals row gives each
// column a label, a totals function (SUBTOTAL of its own column) or a custom formula.
TEST(XlsFileTables, ColumnsComeFromHeaderCellsAndTotalsFromTheTotalsRow) {
  TXlsFile xls;
  BuildSales(xls);
  const auto refusal = [&](const TXlsCellRange& range) {
    try {
      AddTable(xls, 1, u"Other", range);
    } catch (const ESarvexException& e) {
      return morvaine::runtime::Utf16ToUtf8(e.Message());
    }
    return std::string();
  };
  xls.SetCellFromString(1, 3, u"amount");
  xls.SetCellValue(1, 1, 4, TCellValue(5.0), -1);
  EXPECT_EQ(refusal(TXlsCellRange(1, 2, 4, 3)),
            "Cells used for table headers must be unique ignoring the case. The cells B1 and C1 have the same value.");
  EXPECT_EQ(refusal(TXlsCellRange(1, 4, 4, 4)),
            "The value at cell \"D1\" must be a string. Table headers can't have formulas or numbers or be empty.");
  EXPECT_EQ(refusal(TXlsCellRange(1, 5, 4, 5)),
            "The value at cell \"E1\" must be a string. Table headers can't have formulas or numbers or be empty.");
  EXPECT_FALSE(xls.HasTable(u"Other"));

  // Sales grows by the column "Note" and a totals row.
  xls.SetCellFromString(1, 3, u"Note");
  xls.SetCellFromString(5, 1, u"=SUBTOTAL(103,Sales[Amount])");
  xls.SetCellFromString(5, 2, u"=SUBTOTAL(109,Sales[Amount])");
  xls.SetCellFromString(5, 3, u"all");
  TXlsxTable& sales = SheetOf(xls, 1).Tables->Item(0);
  std::shared_ptr<TTableDefinition> definition = sales.ToTableDefinition();
  definition->Set_Range(TXlsCellRange(1, 1, 5, 3));
  definition->Set_HasTotalsRow(true);
  sales.SetFromTableDefinition(*definition, SheetOf(xls, 1).Cells.get());
  ASSERT_EQ(ColumnNames(sales), (std::vector<std::u16string>{u"Item", u"Amount", u"Note"}));
  EXPECT_EQ(sales.Columns.Item(0).TotalsRowFunction, TTotalsRowFunction::Custom);
  ASSERT_NE(sales.Columns.Item(0).TotalsRowFormula, nullptr);
  EXPECT_EQ(sales.Columns.Item(0).TotalsRowFormula->Tokens->Count(), 3);
  EXPECT_EQ(sales.Columns.Item(1).TotalsRowFunction, TTotalsRowFunction::Sum);
  EXPECT_EQ(sales.Columns.Item(1).TotalsRowFormula, nullptr);
  EXPECT_EQ(sales.Columns.Item(2).TotalsRowFunction, TTotalsRowFunction::None);
  EXPECT_EQ(sales.Columns.Item(2).TotalsRowLabel, u"all");
  // The definition the formulas see has the new shape; the data rows stop above the totals.
  EXPECT_TRUE(xls.GetTable(u"Sales")->Get_HasTotalsRow());
  xls.SetCellFromString(1, 6, u"=SUM(Sales[Amount])");
  EXPECT_EQ(FormulaAt(*Reopened(xls), 1, 1, 6), "=SUM(Sheet1!$B$2:$B$4)");

  // A definition whose columns do not fit leaves the table as it was.
  definition->Set_Range(TXlsCellRange(1, 1, 5, 4));
  EXPECT_THROW(sales.SetFromTableDefinition(*definition, SheetOf(xls, 1).Cells.get()), ESarvexException);
  EXPECT_EQ(sales.Columns.Count(), 3);
  EXPECT_TRUE(sales.GetRange().Equals(TXlsCellRange(0, 0, 4, 2)));
}

// The workbook API lists, finds, replaces and removes tables by sheet, index, cell and name;
// unknown names raise the table message and change nothing.
TEST(XlsFileTables, TablesAreListedReplacedAndRemovedThroughTheApi) {
  TXlsFile xls;
  BuildSales(xls);
  xls.SetCellFromString(1, 3, u"Note");
  EXPECT_EQ(xls.Get_TableCountInWorkbook(), 1);
  EXPECT_EQ(xls.Get_TableCountInSheet(), 1);
  EXPECT_EQ(xls.GetTableName(1, 1), u"Sales");
  EXPECT_EQ(xls.GetTable(1, 1)->Get_Range(), TXlsCellRange(1, 1, 4, 2));
  EXPECT_EQ(xls.GetTableAtCell(1, 3, 2)->Get_Name(), u"Sales");
  EXPECT_EQ(xls.GetTableAtCell(1, 5, 2), nullptr);
  EXPECT_THROW(xls.GetTable(1, 2), ESarvexException);

  std::shared_ptr<TTableDefinition> wider = xls.GetTable(u"Sales");
  wider->Set_Range(TXlsCellRange(1, 1, 4, 3));
  xls.SetTable(u"sales", *wider);
  EXPECT_EQ(ColumnNames(SheetOf(xls, 1).Tables->Item(0)), (std::vector<std::u16string>{u"Item", u"Amount", u"Note"}));
  try {
    xls.SetTable(u"Nope", *wider);
    ADD_FAILURE();
  } catch (const ESarvexException& e) {
    EXPECT_EQ(e.Message(), u"Table \"Nope\" doesn't exist.\"");
  }
  EXPECT_THROW(xls.DeleteTable(u"Nope"), ESarvexException);

  xls.DeleteTable(u"SALES");
  EXPECT_FALSE(xls.HasTable(u"Sales"));
  EXPECT_EQ(xls.Get_TableCountInWorkbook(), 0);
  xls.AddTable(*wider);
  xls.Set_ActiveSheet(2);
  xls.SetCellFromString(1, 1, u"Head");
  TTableDefinition other;
  other.Set_Name(u"Other");
  other.Set_Range(TXlsCellRange(1, 1, 2, 1));
  other.Set_HasHeaderRow(true);
  xls.AddTable(other);
  EXPECT_EQ(xls.Get_TableCountInWorkbook(), 2);
  xls.DeleteAllTablesInSheet();
  EXPECT_FALSE(xls.HasTable(u"Other"));
  EXPECT_TRUE(xls.HasTable(u"Sales"));
}

// Asked for, a cell inside a table shows the table's style first: row stripes alternate over
// the data rows, the header row is bold; a fill or font colour of the cell's own stays, and a
// style nobody defines leaves the cell as it is.
TEST(XlsFileTables, CellsShowTheStyleOfTheirTable) {
  TXlsFile xls;
  xls.XlsxReader = &BuiltInXlsxReader();
  BuildSales(xls);
  TXlsxTable& sales = SheetOf(xls, 1).Tables->Item(0);
  sales.StyleInfo = TTableStyleInfo::FromTableStyle(TTableStyle::Create(u"TableStyleMedium9", false, false, false, true));
  std::unique_ptr<TConditionalFormatDrawingInfo> drawing;
  const auto shown = [&](int32_t row, int32_t col) {
    int32_t xf = 0;
    xls.GetCellValue(1, row, col, xf);
    return xls.ConditionallyModifyFormat(xls.GetFormat(std::max(xf, 0)), row, col, true, drawing);
  };
  const TVevFormat header = shown(1, 1), first = shown(2, 1), second = shown(3, 1), third = shown(4, 1);
  ASSERT_FALSE(header.IsNull());
  EXPECT_NE((header.Font.Style & TVevFontStyles::Bold), TVevFontStyles::None);
  ASSERT_FALSE(first.IsNull());
  EXPECT_EQ(first.FillPattern.Pattern, TVevPatternStyle::Solid);
  EXPECT_FALSE(first.FillPattern.FgColor == (second.IsNull() ? xls.GetFormat(0) : second).FillPattern.FgColor);
  EXPECT_TRUE(first.FillPattern.FgColor == (third.IsNull() ? xls.GetFormat(0) : third).FillPattern.FgColor);
  EXPECT_TRUE(shown(6, 1).IsNull()); // outside the table

  TVevFormat own = xls.GetFormat(0);
  own.FillPattern.Pattern = TVevPatternStyle::Solid;
  own.FillPattern.FgColor = TExcelColor::FromArgb(0, 0xFF, 0);
  own.Font.Color = TExcelColor::FromArgb(0xFF, 0, 0);
  const int32_t ownXf = xls.AddFormat(own);
  xls.SetCellFormat(2, 2, ownXf);
  xls.SetCellFormat(1, 2, ownXf);
  const TVevFormat kept = shown(2, 2), redHeader = shown(1, 2);
  EXPECT_TRUE((kept.IsNull() ? own : kept).FillPattern.FgColor == own.FillPattern.FgColor);
  EXPECT_TRUE((redHeader.IsNull() ? own : redHeader).Font.Color == own.Font.Color);

  sales.StyleInfo->Name = u"NoSuchStyle";
  EXPECT_TRUE(shown(2, 1).IsNull());
}

} // namespace file_XlsFileTablesTest
