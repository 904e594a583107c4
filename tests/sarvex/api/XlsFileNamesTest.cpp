// Defined names and references to other sheets through the workbook object: they follow
// inserted, deleted and moved cells and sheets, survive copies into other workbooks and XLS saves,
// and the name services give and take them 1-based.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FormulaCells.h"
#include "LeftOutEntries.h"
#include "MissingRequirement.h"
#include "TestPaths.h"
#include "WorkbookFixtures.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/NameRecord.h"
#include "sarvex/records/OtherRecords.h"
#include "sarvex/workbook/References.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/workbook/Workbook.h"

using namespace sarvex;
using morvaine::runtime::Utf16ToUtf8;
using sarvex::test::FormulaAt;
using sarvex::test::ModelOf;
using sarvex::test::Reopened;

namespace {

void RenameSheet(TXlsFile& xls, int32_t sheet, std::u16string_view name) {
  ModelOf(xls).Globals->SetSheetName(sheet - 1, name);
}

void Type(TXlsFile& xls, int32_t sheet, int32_t row, int32_t col, std::u16string_view text) {
  const int32_t active = xls.Get_ActiveSheet();
  xls.Set_ActiveSheet(sheet);
  xls.SetCellFromString(row, col, TRichString(std::u16string(text)), -1, {});
  xls.Set_ActiveSheet(active);
}

// Data holds 1..10 in B1:B10; Calc uses it through a reference, an area and the name Prices.
void DataAndCalc(TXlsFile& xls) {
  xls.NewFile(2, TExcelFileFormat::v2010);
  RenameSheet(xls, 1, u"Data");
  RenameSheet(xls, 2, u"Calc");
  for (int r = 1; r <= 10; ++r) xls.SetCellValue(1, r, 2, TCellValue(double(r)), -1);
  xls.SetNamedRange(TXlsNamedRange::Create(u"Prices", 0, 0, u"=Data!$B$1:$B$10"));
  Type(xls, 2, 1, 1, u"=Data!B3*2");
  Type(xls, 2, 2, 1, u"=SUM(Prices)");
  Type(xls, 2, 3, 1, u"=SUM(Data!B1:B10)");
  xls.Set_ActiveSheet(1);
}

std::string NameText(TXlsFile& xls, int32_t index) {
  const std::unique_ptr<TXlsNamedRange> range = xls.GetNamedRange(index);
  return Utf16ToUtf8(TXlsNamedRange::GetXlsxInternal(range->Name)) + "@" + std::to_string(range->NameSheetIndex) + " " + Utf16ToUtf8(range->RangeFormula);
}

std::string Names(TXlsFile& xls) {
  std::string all;
  for (int32_t i = 1; i <= xls.Get_NamedRangeCount(); ++i) all += (i > 1 ? "|" : "") + NameText(xls, i);
  return all;
}

std::string Message(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

struct TExpected {
  int32_t Sheet, Row, Col;
  const char* Text;
};

// The formulas and names in the workbook and in what it saves as XLS.
void Expect(TXlsFile& xls, const std::vector<TExpected>& cells, const std::string& names, const std::string& what) {
  const std::unique_ptr<TXlsFile> back = Reopened(xls);
  for (TXlsFile* book : {&xls, back.get()}) {
    const std::string where = what + (book == &xls ? "" : ", after an XLS save");
    for (const TExpected& e : cells)
      EXPECT_EQ(FormulaAt(*book, e.Sheet, e.Row, e.Col), e.Text)
          << where << ": sheet " << e.Sheet << " row " << e.Row << " col " << e.Col;
    EXPECT_EQ(Names(*book), names) << where;
  }
}

} // namespace

// The reported case and its neighbours: references on other sheets and the names follow rows
// and columns inserted, deleted and moved on the sheet they point into.
TEST(XlsFileNamesTest, ReferencesAndNamesFollowCellsOfTheirSheet) {
  struct TCase {
    const char* What;
    std::function<void(TXlsFile&)> Edit;
    std::vector<TExpected> Cells;
    const char* Names;
  };
  const TCase cases[] = {
      {"two rows inserted into Data",
       [](TXlsFile& x) {
         x.InsertAndCopyRange(TXlsCellRange(1, 1, 2, 1), 1, 1, 1, TVevInsertMode::InsertWholeRows, 2);
       },
       {{2, 1, 1, "=Data!B5*2"}, {2, 2, 1, "=SUM(Prices)"}, {2, 3, 1, "=SUM(Data!B3:B12)"}},
       "Prices@0 =Data!$B$3:$B$12"},
      {"rows 2 to 3 deleted",
       [](TXlsFile& x) { x.DeleteRange(TXlsCellRange(2, 1, 3, 1), TVevInsertMode::InsertWholeRows); },
       {{2, 1, 1, "=Data!#REF!*2"}, {2, 3, 1, "=SUM(Data!B1:B8)"}},
       "Prices@0 =Data!$B$1:$B$8"},
      {"a column inserted before B",
       [](TXlsFile& x) {
         x.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 1), 1, 1, 1, TVevInsertMode::InsertWholeColumns, 2);
       },
       {{2, 1, 1, "=Data!C3*2"}, {2, 3, 1, "=SUM(Data!C1:C10)"}},
       "Prices@0 =Data!$C$1:$C$10"},
      {"B1:B10 moved to D1, others told",
       [](TXlsFile& x) { x.MoveRange(TXlsCellRange(1, 2, 10, 2), 1, 4, TVevInsertMode::RepeatDown, true); },
       {{2, 1, 1, "=Data!D3*2"}, {2, 3, 1, "=SUM(Data!D1:D10)"}},
       "Prices@0 =Data!$D$1:$D$10"},
      {"rows inserted on Calc",
       [](TXlsFile& x) {
         x.Set_ActiveSheet(2);
         x.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 1), 1, 1, 1, TVevInsertMode::InsertWholeRows, 2);
       },
       {{2, 2, 1, "=Data!B3*2"}, {2, 3, 1, "=SUM(Prices)"}},
       "Prices@0 =Data!$B$1:$B$10"},
  };
  for (const TCase& c : cases) {
    TXlsFile xls;
    DataAndCalc(xls);
    c.Edit(xls);
    Expect(xls, c.Cells, c.Names, c.What);
  }
}

// Sheets inserted, copied and deleted: 3-D references keep naming the same sheets, scopes of
// local names move, a copied sheet gets its own copies of its names.
TEST(XlsFileNamesTest, ReferencesAndNamesFollowSheets) {
  {
    TXlsFile xls;
    DataAndCalc(xls);
    xls.SetNamedRange(TXlsNamedRange::Create(u"Rate", 2, 0, u"=Calc!$C$1"));
    xls.InsertAndCopySheets(0, 1, 2, nullptr);
    Expect(xls, {{4, 1, 1, "=Data!B3*2"}, {4, 2, 1, "=SUM(Prices)"}},
           "Prices@0 =Data!$B$1:$B$10|Rate@4 =Calc!$C$1", "two sheets inserted in front");
  }
  {
    TXlsFile xls;
    DataAndCalc(xls);
    xls.SetNamedRange(TXlsNamedRange::Create(u"Rate", 2, 0, u"=Calc!$C$1"));
    Type(xls, 2, 4, 1, u"=Rate*Calc!A1");
    xls.InsertAndCopySheets(2, 3, 1, nullptr);
    RenameSheet(xls, 3, u"Calc2");
    // The copy's own name points at the copy, and so does its formula.
    Expect(xls, {{3, 1, 1, "=Data!B3*2"}, {3, 4, 1, "=Rate*Calc2!A1"}, {2, 4, 1, "=Rate*Calc!A1"}},
           "Prices@0 =Data!$B$1:$B$10|Rate@2 =Calc!$C$1|Rate@3 =Calc2!$C$1", "Calc copied behind itself");
    // Each sheet's formula uses its own Rate.
    EXPECT_EQ(xls.GetUsedNamedRanges(), (std::vector<bool>{true, true, true}));
  }
  {
    TXlsFile xls;
    DataAndCalc(xls);
    xls.InsertAndCopySheets(0, 3, 1, nullptr);
    RenameSheet(xls, 3, u"Notes");
    xls.SetNamedRange(TXlsNamedRange::Create(u"Unused", 3, 0, u"=Notes!$A$1"));
    xls.SetNamedRange(TXlsNamedRange::Create(u"Used", 1, 0, u"=Data!$A$1"));
    xls.SetNamedRange(TXlsNamedRange::Create(u"Last", 0, 0, u"=Calc!$A$1"));
    Type(xls, 2, 5, 1, u"=Last+1");
    Type(xls, 3, 1, 1, u"=Calc!A1");
    // Deleting Data: references into it break, its unused names go, the others move down.
    xls.Set_ActiveSheet(1);
    xls.DeleteSheet(1);
    Expect(xls, {{1, 1, 1, "=#REF!B3*2"}, {1, 5, 1, "=Last+1"}, {2, 1, 1, "=Calc!A1"}},
           "Prices@0 =#REF!$B$1:$B$10|Unused@2 =Notes!$A$1|Last@0 =Calc!$A$1", "Data deleted");
  }
}

// Deleting a name removes it when nothing uses it (the later names move down in every formula)
// and keeps a used one, without formula, where it is.
TEST(XlsFileNamesTest, DeletedNamesRenumberTheFormulasThatFollow) {
  TXlsFile xls;
  DataAndCalc(xls);
  xls.SetNamedRange(TXlsNamedRange::Create(u"Spare", 0, 0, u"=Data!$C$1"));
  xls.SetNamedRange(TXlsNamedRange::Create(u"Tax", 0, 0, u"=Data!$B$2"));
  xls.SetNamedRange(TXlsNamedRange::Create(u"Both", 0, 0, u"=Tax+Prices"));
  Type(xls, 2, 4, 1, u"=Tax*Both");
  EXPECT_EQ(xls.GetUsedNamedRanges(), (std::vector<bool>{true, false, true, true}));
  EXPECT_EQ(xls.FindNamedRange(u"tax", 0), 3);
  EXPECT_EQ(xls.FindNamedRange(u"Tax", 1), -1);
  xls.DeleteNamedRange(2);
  Expect(xls, {{2, 4, 1, "=Tax*Both"}, {2, 2, 1, "=SUM(Prices)"}},
         "Prices@0 =Data!$B$1:$B$10|Tax@0 =Data!$B$2|Both@0 =Tax+Prices", "an unused name deleted");
  xls.DeleteNamedRange(2);
  Expect(xls, {{2, 4, 1, "=Tax*Both"}}, "Prices@0 =Data!$B$1:$B$10|Tax@0 |Both@0 =Tax+Prices",
         "a used name deleted");
  EXPECT_NE(Message([&] { xls.DeleteNamedRange(4); }).find("NamedRangeIndex"), std::string::npos);

  // Names that use each other stay while either is used; cleaning removes the unused empty ones.
  xls.AddEmptyName(u"Loop2", 0, 0);
  xls.SetNamedRange(TXlsNamedRange::Create(u"Loop1", 0, 0, u"=Loop2+1"));
  xls.SetNamedRange(xls.FindNamedRange(u"Loop2", 0), TXlsNamedRange::Create(u"Loop2", 0, 0, u"=Loop1+1"));
  xls.AddEmptyName(u"Spare", 0, 0);
  EXPECT_EQ(xls.GetUsedNamedRanges(), (std::vector<bool>{true, true, true, true, true, false}));
  ModelOf(xls).Globals->Names->CleanUnusedNames(ModelOf(xls));
  Expect(xls, {{2, 4, 1, "=Tax*Both"}},
         "Prices@0 =Data!$B$1:$B$10|Tax@0 |Both@0 =Tax+Prices|Loop2@0 =Loop1+1|Loop1@0 =Loop2+1",
         "names using each other, unused ones cleaned");
}

// A name a file holds without a formula (Gnumeric's for a table) is a name of its own: the XLS save
// writes it though no formula uses it, as the placeholders above are not.
TEST(XlsFileNamesTest, ANameReadWithoutAFormulaStaysInTheXlsSave) {
  const std::filesystem::path file = std::filesystem::path(morvaine::test::TestDataDir()) / "writers" / "gnumeric" /
                                     "exceljs-filters-panes.biff8.xls";
  if (!std::filesystem::exists(file)) MORVAINE_SKIP_MISSING() << file;
  TXlsFile xls;
  sarvex::test::WithEveryLayer(xls);
  xls.Open(file.u16string());
  ASSERT_GT(xls.FindNamedRange(u"Sales", 0), 0);
  morvaine::runtime::TMemoryStream out;
  xls.Save(out, TFileFormats::Xls);
  morvaine::runtime::TReadOnlyMemoryStream in(out.Memory());
  TXlsFile back;
  sarvex::test::WithEveryLayer(back);
  back.Open(in);
  const int32_t index = back.FindNamedRange(u"Sales", 0);
  ASSERT_GT(index, 0);
  EXPECT_EQ(NameText(back, index), "Sales@0 ");
  EXPECT_EQ(back.Get_NamedRangeCount(), xls.Get_NamedRangeCount());
}

// The name services: 1-based names with their rectangle, lookups by scope, replacing, empty
// names and the sheet references behind 3-D references.
TEST(XlsFileNamesTest, NameServicesGiveAndTakeNamesOneBased) {
  TXlsFile xls;
  DataAndCalc(xls);
  xls.SetNamedRange(TXlsNamedRange::Create(u"Cell", 2, 1, 3, 4, 3, 4, 0, u""));
  const std::unique_ptr<TXlsNamedRange> prices = xls.GetNamedRange(1);
  EXPECT_EQ(prices->SheetIndex, 1);
  EXPECT_EQ(prices->Top, 1);
  EXPECT_EQ(prices->Left, 2);
  EXPECT_EQ(prices->Bottom, 10);
  EXPECT_EQ(prices->Right, 2);
  EXPECT_EQ(NameText(xls, 2), "Cell@2 =Data!$D$3");
  EXPECT_EQ(xls.GetNamedRange(u"CELL", 2)->Name, u"Cell");
  EXPECT_TRUE(xls.GetNamedRange(u"Cell", 0)->IsNull());
  EXPECT_EQ(xls.GetNamedRange(u"Cell", 1, 2)->Name, u"Cell");
  EXPECT_TRUE(xls.GetNamedRange(u"Cell", 2, 2)->IsNull());
  xls.SetNamedRange(2, TXlsNamedRange::Create(u"Cell", 2, 0, u"=Data!$A$1:$A$2"));
  EXPECT_EQ(NameText(xls, 2), "Cell@2 =Data!$A$1:$A$2");
  EXPECT_EQ(xls.AddEmptyName(u"Later", 0, 0), 2);
  EXPECT_EQ(NameText(xls, 3), "Later@0 ");
  EXPECT_NE(Message([&] { xls.GetNamedRange(4); }).find("NamedRangeIndex"), std::string::npos);
  EXPECT_NE(Message([&] { xls.SetNamedRange(TXlsNamedRange::Create(u"1bad", 0, 0, u"=Data!A1")); }).find("1bad"),
            std::string::npos);

  int32_t first = 0, last = 0;
  bool other = true;
  std::u16string file, name1, name2;
  const int32_t both = xls.GetExternSheet(u"", u"Data", u"Calc");
  xls.GetSheetsFromExternSheet(both, first, last, other, file, true, name1, name2);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 1);
  EXPECT_FALSE(other);
  EXPECT_EQ(name2, u"Calc");
  EXPECT_EQ(xls.AddSheetRef(2), xls.GetExternSheet(1, 1));
  EXPECT_NE(Message([&] { xls.GetExternSheet(u"", u"Nowhere", u""); }).find("Nowhere"), std::string::npos);

  // Links: the workbooks other than this one.
  EXPECT_EQ(xls.Get_LinkCount(), 0);
  xls.GetExternSheet(u"Rates Book.xls", u"Rates", u"");
  EXPECT_EQ(xls.Get_LinkCount(), 1);
  EXPECT_EQ(xls.GetLink(1), u"Rates Book.xls");
  xls.SetLink(1, u"C:\\Books\\New.xls");
  EXPECT_EQ(xls.GetLink(1), u"C:\\Books\\New.xls");
  EXPECT_NE(Message([&] { xls.GetLink(2); }).find("Index"), std::string::npos);
}

// Typed text that reads as a formula is one, other sheets and newer functions included; text
// the parser cannot read, or names it does not know, stays text.
TEST(XlsFileNamesTest, TypedFormulasAreFormulasAndOtherTextStaysText) {
  struct TCase {
    const char* Typed;
    bool Formula;
  };
  const TCase cases[] = {
      {"=Data!B1", true},       {"=IFERROR(A1,0)", true}, {"=SUM(Prices)", true}, {"=CONCAT(A1,\"x\")", true},
      {"=NOSUCHNAME", false},   {"=== total ===", false}, {"=SUM(", false},       {"=Nowhere!A1", false},
      {"=NOSUCHFUNC(1)", false}, {"=\"open", false},
  };
  TXlsFile xls;
  DataAndCalc(xls);
  for (const TCase& c : cases) {
    Type(xls, 2, 9, 1, morvaine::runtime::Utf8ToUtf16(c.Typed));
    EXPECT_EQ(FormulaAt(xls, 2, 9, 1) != "-", c.Formula) << c.Typed;
  }
  // With unknown names allowed, the name is added empty and the text is a formula.
  xls.Set_AllowEnteringUnknownFunctionsAndNames(true);
  Type(xls, 2, 9, 1, u"=NOSUCHNAME");
  EXPECT_EQ(FormulaAt(xls, 2, 9, 1), "=NOSUCHNAME");
  EXPECT_GT(xls.FindNamedRange(u"NOSUCHNAME", 0), 0);
}

// Sheets whose formulas reach each other and a name, copied into another workbook, keep their
// references there and after an XLS save; the source workbook is left as it was. A workbook name
// that points into a copied sheet, and one a copied formula uses, arrive local to the copies.
TEST(XlsFileNamesTest, SheetsCopiedIntoAnotherWorkbookKeepTheirReferences) {
  TXlsFile source;
  DataAndCalc(source);
  source.SetNamedRange(TXlsNamedRange::Create(TXlsNamedRange::GetInternalName(6), 2, 0, u"=Calc!$A$1:$C$3"));
  // The source keeps its COUNTRY record through the copy of its built-in name.
  ModelOf(source).Globals->Country = std::make_unique<TCountryRecord>();
  const std::unique_ptr<TXlsFile> sourceBefore = Reopened(source);
  TXlsFile dest;
  dest.NewFile(1, TExcelFileFormat::v2010);
  const int32_t sheets[] = {1, 2};
  dest.InsertAndCopySheets(sheets, 2, &source);
  Expect(dest, {{3, 1, 1, "=Data!B3*2"}, {3, 2, 1, "=SUM(Prices)"}, {3, 3, 1, "=SUM(Data!B1:B10)"}},
         "Prices@2 =Data!$B$1:$B$10|_xlnm.Print_Area@3 =Calc!$A$1:$C$3|Prices@3 =Data!$B$1:$B$10", "copied");
  EXPECT_EQ(Names(source), Names(*sourceBefore));
  EXPECT_NE(ModelOf(source).Globals->Country, nullptr);
  EXPECT_EQ(FormulaAt(source, 2, 1, 1), "=Data!B3*2");
}

// Sample workbooks with names, 3-D references and a linked workbook: their names and formulas
// follow rows and sheets inserted and deleted, and come back from an XLS save.
TEST(XlsFileNamesTest, CorpusNamesAndReferencesFollowEdits) {
  {
    TXlsFile xls;
    if (!sarvex::test::OpenSample(xls, "poi-testNames.xls")) MORVAINE_SKIP_MISSING() << "no sample files";
    EXPECT_EQ(FormulaAt(xls, 1, 9, 1), "=SUM(nr_B2_D3)/nr_A1");
    xls.InsertAndCopyRange(TXlsCellRange(1, 1, 2, 1), 1, 1, 1, TVevInsertMode::InsertWholeRows, 2);
    Expect(xls, {{1, 11, 1, "=SUM(nr_B2_D3)/nr_A1"}},
           "crapName@0 |myFunc@0 |myFunc2@0 |n_array@0 ={\"A\",\"CC\",\"BBB\"}|n_K234@0 =234|"
           "nr_A1@0 =Sheet1!$A$3|nr_B2_D3@0 =Sheet1!$B$4:$D$5|nr_OFFSET@0 =OFFSET(Sheet1!$A$3, 3, Sheet1!$A$4)",
           "poi-testNames, two rows inserted");
  }
  {
    TXlsFile xls;
    if (!sarvex::test::OpenSample(xls, "poi-3dFormulas.xls")) MORVAINE_SKIP_MISSING() << "no sample files";
    xls.InsertAndCopySheets(0, 3, 1, nullptr);
    EXPECT_EQ(FormulaAt(xls, 1, 7, 1), "=SUM('Sh3'!A1:A4)");
    xls.Set_ActiveSheet(2);
    xls.DeleteSheet(1);
    Expect(xls, {{1, 5, 1, "=#REF!A1"}, {1, 7, 1, "=SUM('Sh3'!A1:A4)"}},
           "_xlnm.Sheet_Title@1 =\"Sheet1\"|_xlnm.Print_Area@1 =Sheet1!$1:$1048576|"
           "_xlnm.Sheet_Title@3 =\"Sh3\"|_xlnm.Print_Area@3 ='Sh3'!$1:$1048576",
           "poi-3dFormulas, a sheet inserted and S2 deleted");
  }
  {
    TXlsFile xls;
    if (!sarvex::test::OpenSample(xls, "poi-XRefCalc.xls")) MORVAINE_SKIP_MISSING() << "no sample files";
    ASSERT_EQ(xls.Get_LinkCount(), 1);
    xls.SetLink(1, u"C:\\Data\\Moved.xls");
    const std::unique_ptr<TXlsFile> back = Reopened(xls);
    EXPECT_EQ(back->GetLink(1), u"C:\\Data\\Moved.xls");
    EXPECT_EQ(Names(*back), Names(xls));
  }
}

TEST(XlsFileNamesTest, NamesTellWhetherTheyReachAnotherWorkbook) {
  TXlsFile xls;
  DataAndCalc(xls);
  const struct {
    const char16_t* Name;
    const char16_t* Formula;
    bool External;
  } cases[] = {
      {u"Local", u"=Data!$A$1", false},
      {u"LocalArea", u"=Data!$A$1:$B$2", false},
      {u"Constant", u"=42", false},
      {u"Outside", u"='[Other.xlsx]Sheet1'!$A$1", true},
      {u"OutsideArea", u"='[Other.xlsx]Sheet1'!$A$1:$C$3", true},
  };
  for (const auto& c : cases) xls.SetNamedRange(TXlsNamedRange::Create(c.Name, 0, 0, c.Formula));
  const TWorkbookGlobals& globals = *ModelOf(xls).Globals;
  for (const auto& c : cases) {
    const TNameRecord* found = nullptr;
    for (int32_t i = 0; i < globals.Names->Get_Count(); ++i)
      if (globals.Names->Get_Item(i)->Get_Name() == c.Name) found = globals.Names->Get_Item(i);
    ASSERT_NE(found, nullptr) << Utf16ToUtf8(c.Name);
    EXPECT_EQ(found->HasExternRefs(globals.References.get()), c.External) << Utf16ToUtf8(c.Name);
  }
}
