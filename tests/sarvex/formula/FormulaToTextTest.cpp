/*
 * Checks how lists of formula tokens print as text, for display in A1 or R1C1 style and for XLSX.
 * The tokens come either from text read by the fixture's Parse or from lists built by hand. They
 * go to the printer with a cell list, which leads on to the globals for sheet and name text, or
 * through Bare with neither. One workbook serves reading and printing, so an extern-sheet entry
 * that Parse adds is the one the printer later looks up by index. Workbook state lives in each
 * test's own fixture, so no test relies on another.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "FormulaWorkbook.h"
#include "TokenText.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/AttrToken.h"
#include "sarvex/formula/BaseRefOpToken.h"
#include "sarvex/formula/FormulaConvertInternalToText.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"
#include "sarvex/formula/ParsedTokenListBuilder.h"
#include "sarvex/formula/TableToken.h"
#include "sarvex/formula/XlsFunction.h"

using namespace sarvex;
using namespace sarvex::test;

namespace {

// The globals of the test workbook: its names and its extern-sheet table, printed as the
// workbook's reference table prints them.
class TTextGlobals : public IFormulaGlobals {
public:
  explicit TTextGlobals(TFormulaWorkbook& wb) : Wb(wb) {}
  TFormulaWorkbook& Wb;

  TExcelFile* Get_FormulaWorkbook() const override { return &Wb; }
  int32_t Get_ExternRefsCount() const override { return static_cast<int32_t>(Wb.ExternSheets.size()); }
  void GetExternSheetRange(int32_t xs, int32_t& first, int32_t& last) const override {
    first = Entry(xs).First;
    last = Entry(xs).Last;
  }
  // The text ends in "!" so that the reference can follow it directly. The 0xFFFE entry and the
  // add-in entry are dealt with first: 0xFFFE is no index into Sheets, and the add-in text has no
  // "]" to split at.
  std::u16string GetSheetName(int32_t xs, bool nameForm, bool keepBookNames, bool xlsxForm) const override {
    const auto& e = Entry(xs);
    if (xlsxForm && nameForm && e.First == 0xFFFE && e.Last == 0xFFFE) return u"!";
    if (e.Book == u"<addin>") return {};
    std::u16string text;
    if (e.Book.empty()) {
      text = Wb.Sheets.at(static_cast<size_t>(e.First));
      if (e.Last != e.First) text += u":" + Wb.Sheets.at(static_cast<size_t>(e.Last));
    } else {
      // The test workbook keeps "[Book]Sheet" as the book text.
      const size_t close = e.Book.find(u']');
      const std::u16string book = e.Book.substr(1, close - 1);
      const std::u16string sheet = e.Book.substr(close + 1);
      // XLSX refers to other books by number, so "[Book2.xlsx]Sheet1" becomes "[1]Sheet1" when it
      // is the first book; keepBookNames holds on to the file name. The number is written as a
      // single character, so it has to stay within 1 to 9.
      if (xlsxForm && !keepBookNames)
        text = u"[" + std::u16string(1, static_cast<char16_t>(u'0' + BookNumber(e.Book))) + u"]" + sheet;
      else
        text = u"[" + book + u"]" + sheet;
    }
    return TCellAddress::QuoteSheet(text) + u"!";
  }
  std::u16string GetName(int32_t xs, int32_t index, bool forXlsx) const override {
    // A negative xs means the workbook's own name list, and so does an entry with an empty book;
    // names of other books and add-ins are kept per extern sheet. The index is 0-based in both
    // lists, and at() throws when it is out of range.
    std::u16string name = xs < 0 || Entry(xs).Book.empty() ? Wb.Names.at(static_cast<size_t>(index)).Name
                                                           : Wb.ExternNames.at(xs).at(static_cast<size_t>(index));
    if (forXlsx) name = TXlsNamedRange::GetXlsxInternal(name);
    bool internal = false;
    return TXlsNamedRange::IsValidRangeName(name, internal) ? name : TCellAddress::QuoteSheet(name);
  }

private:
  const TFormulaWorkbook::TExternSheet& Entry(int32_t xs) const {
    // Each lookup by extern-sheet index passes through this check, so a bad index ends in error
    // 31, the code that ErrorFormsAndOtherSheets expects, and not in a read past the vector.
    if (xs < 0 || xs >= Get_ExternRefsCount())
      XlsMessages::ThrowException(XlsErr{31}, {xs, u"Sheet Reference", 0, Get_ExternRefsCount() - 1});
    return Wb.ExternSheets[static_cast<size_t>(xs)];
  }
  // 1-based position of the book among the other books, in the order they were first referenced.
  int32_t BookNumber(const std::u16string& book) const {
    std::vector<std::u16string> books;
    for (const auto& e : Wb.ExternSheets) {
      if (e.Book.empty() || e.Book == u"<addin>") continue;
      // Cuts the text before "]" so that sheets of one book share a number: "[Book2.xlsx]Sheet1"
      // and "[Book2.xlsx]Data" both give "[Book2.xlsx". Entries of this workbook and of add-ins
      // take no number.
      const std::u16string name = e.Book.substr(0, e.Book.find(u']'));
      if (std::find(books.begin(), books.end(), name) == books.end()) books.push_back(name);
    }
    const std::u16string name = book.substr(0, book.find(u']'));
    return static_cast<int32_t>(std::find(books.begin(), books.end(), name) - books.begin()) + 1;
  }
};

// Stands in for the sheet that holds the formulas. Both maps are keyed by 0-based row and column,
// and tests fill them directly. The printer comes here to turn a token that only points at a cell
// into the array formula or what-if table kept there; no entry gives nullptr or nullopt. The map
// keeps ownership of the array formulas it hands out.
class TTextCells : public IFormulaCellList {
public:
  explicit TTextCells(const IFormulaGlobals* globals) : Globals(globals) {}
  const IFormulaGlobals* Globals;
  std::map<std::pair<int32_t, int32_t>, std::unique_ptr<TParsedTokenList>> Arrays;
  std::map<std::pair<int32_t, int32_t>, TTableFormulaInputs> Tables;

  const TParsedTokenList* ArrayFormula(int32_t row, int32_t col) const override {
    auto it = Arrays.find({row, col});
    return it == Arrays.end() ? nullptr : it->second.get();
  }
  std::optional<TTableFormulaInputs> TableFormula(int32_t row, int32_t col) const override {
    auto it = Tables.find({row, col});
    if (it == Tables.end()) return std::nullopt;
    return it->second;
  }
  IFormulaGlobals* Get_FormulaGlobals() const override { return const_cast<IFormulaGlobals*>(Globals); }
};

// The test workbook with its user-defined functions found by their registered names as well.
class TTextWorkbook : public TFormulaWorkbook {
public:
  // The map key is the upper-cased name given to AddUdf, so this goes through the functions
  // themselves and compares their own names, ignoring case. The container returned still belongs
  // to Udfs.
  TUserDefinedFunctionContainer* GetUserDefinedFunction(std::u16string_view name) override {
    for (auto& [key, udf] : Udfs)
      if (Up(udf->Function().Name()) == Up(name)) return udf.get();
    return nullptr;
  }
};

// The member order matters: Globals keeps a reference to Wb and Cells a pointer to Globals, so
// each must be built after, and destroyed before, the one it uses.
struct TFixture {
  TTextWorkbook Wb;
  TTextGlobals Globals{Wb};
  TTextCells Cells{&Globals};

  TFixture() {
    Wb.Sheets = {u"Sheet1", u"Data", u"My Sheet", u"Sheet3"};
    // The number is a 1-based sheet, with 0 for global: Total is seen everywhere, while Local
    // belongs to sheet 2, Data, and is therefore written as Data!Local in the tests.
    Wb.Names = {{u"Total", 0}, {u"Local", 2}};
  }

  // Formula text read in the A1 or R1C1 style for the 0-based cell (row, col), or from XLSX.
  std::unique_ptr<TParsedTokenList> Parse(const std::u16string& text, int32_t row = 0, int32_t col = 0,
                                          TReferenceStyle style = TReferenceStyle::A1, bool xlsx = false) {
    // The style is a setting of the workbook, not of the converter, so it is set before the
    // converter is made and goes back to A1 after the parse. Each call sets it anew, whatever the
    // call before left there.
    Wb.FormulaReferenceStyle = style;
    TFormulaConvertTextToInternal c(&Wb, 1, false, text, true);
    // Has to come before Parse, because offsets such as R[1]C[-1] only mean something against a
    // starting cell.
    c.SetStartForRelativeRefs(row, col);
    if (xlsx) c.SetReadingXlsx(nullptr);
    c.Parse();
    Wb.FormulaReferenceStyle = TReferenceStyle::A1;
    return c.GetTokens();
  }

  std::u16string Print(const TParsedTokenList& tokens, int32_t row = 0, int32_t col = 0,
                       TReferenceStyle style = TReferenceStyle::A1) {
    TWState state{static_cast<int32_t>(style)};
    return TFormulaConvertInternalToText::AsString(&tokens, row, col, &Cells, &state);
  }
  // Prints for cell A1 with the globals passed in directly. byFileName keeps "[Book2.xlsx]" where
  // the default writes "[1]". The two false flags after it are switched on by other tests: the
  // first asks for the bare "!" before names, the second leaves out "=".
  std::u16string PrintXlsx(const TParsedTokenList& tokens, int32_t maxString = 8192, bool byFileName = false) {
    return TFormulaConvertInternalToText::AsString(&tokens, 0, 0, &Cells, &Globals, maxString, true, byFileName, false,
                                                   false, nullptr);
  }
};

// Tokens are given in postfix order, operands before their operator: 1, 2, TAddToken stands for
// 1+2. Tokens made with new and shared Instance() tokens may be mixed.
std::unique_ptr<TParsedTokenList> List(std::initializer_list<TBaseParsedToken*> tokens) {
  return std::make_unique<TParsedTokenList>(TParsedTokenList::TTokenArray(tokens));
}

// With neither cells nor globals the printer can't look anything up, so references, names and
// tables come out as placeholders such as " <Ref> ".
std::u16string Bare(const TParsedTokenList& tokens) {
  return TFormulaConvertInternalToText::AsString(&tokens, 0, 0, nullptr, nullptr, -1, false, nullptr);
}

} // namespace

TEST(FormulaToText, TextReadBackPrintsTheSame) {
  TFixture f;
  f.Wb.AddUdf(u"MyFunc", TUserDefinedFunctionLocation::Internal);
  // Each text must already be in the form the printer writes, since the comparison is exact. That
  // is why a thousandth appears as 1E-03, and why blanks and line breaks are part of some cases:
  // they have to survive as tokens of their own.
  const std::u16string cases[] = {
      u"=1+2*3", u"=(1+2)*3", u"=-A1", u"=+A1", u"=--A1", u"=50%", u"=(1)%", u"=-2^2", u"=1-2-3",
      u"=((1+2))", u"=\"a\"&\"b\"\"c\"", u"=\"\"", u"=1=2", u"=1<>2", u"=1<=2", u"=1>=2", u"=1<2", u"=1>2",
      u"=TRUE", u"=FALSE", u"=#N/A", u"=#DIV/0!", u"=#NULL!", u"=#VALUE!", u"=#NUM!", u"=#NAME?",
      u"=#REF!", u"=1.5", u"=70000", u"=0.0011", u"=1E-03", u"=1E+20",
      u"=A1", u"=$A$1", u"=A$1", u"=$A1", u"=A1:B2", u"=$B$2:C3", u"=XFD1048576", u"=A:C", u"=$A:$C",
      u"=1:3", u"=$3:5", u"=A1,B1:C2", u"=A1 B1", u"=(A1:B2):C3", u"=SUM((A1,B1))",
      u"=Sheet1!A1", u"=Data!$B$2:C3", u"='Sheet1:Data'!A1", u"='My Sheet'!A1", u"=Sheet1!#REF!",
      u"=[Book2.xlsx]Sheet1!A1", u"=SUM(Data!A:A)",
      u"=Total*2", u"=Data!Local", u"=Data!Local+1",
      u"=SUM(A1:B2)", u"=PI()", u"=IF(A1,,2)", u"=IF(1,)", u"=ROUND(1.5,0)", u"=SUM(1,2,3)",
      u"=IFERROR(A1,0)", u"=CONCAT(\"a\",\"b\")", u"=MyFunc(1,2)",
      u"={1,2;3,4}", u"={\"a\",TRUE;#N/A,-1.5}", u"=SUM({1,2,3})", u"={\"a,b;c}\",\"\"\"\"}",
      u"= A1", u"=1 + 2", u"=SUM( A1 )", u"=A1  B1", u"=( 1)", u"=1 +(2 )", u"=1+\n  2",
      u"=IF(A1>0,SUM(A1:A3),\"none\")",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(Narrow(text));
    // Catching here turns a parse or print error into a failure of this one case, so the cases
    // after it still run.
    try {
      auto tokens = f.Parse(text);
      EXPECT_EQ(Narrow(f.Print(*tokens)), Narrow(text)) << ListText(*tokens);
    } catch (const ESarvexException& e) {
      ADD_FAILURE() << Narrow(e.Message());
    }
  }
}

TEST(FormulaToText, R1C1TextReadBackPrintsTheSame) {
  TFixture f;
  // Read and printed in the R1C1 style for the cell at 0-based row 4, column 2.
  const std::u16string cases[] = {
      u"=R1C1", u"=RC", u"=R[1]C[-1]", u"=R5C[2]", u"=R[-3]C3", u"=R1C1:R[2]C[2]", u"=R2:R4", u"=R[1]",
      u"=C3", u"=C[-1]:C[1]", u"=Sheet1!R1C1", u"=SUM(R[-4]C:R[-1]C)",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(Narrow(text));
    try {
      // Reading and printing must use the same cell, or the offsets would shift. From row 4, R[-4]
      // reaches row 0, the first row of the sheet, and R[-3]C3 is row 1 with a fixed third column.
      auto tokens = f.Parse(text, 4, 2, TReferenceStyle::R1C1);
      EXPECT_EQ(Narrow(f.Print(*tokens, 4, 2, TReferenceStyle::R1C1)), Narrow(text)) << ListText(*tokens);
    } catch (const ESarvexException& e) {
      ADD_FAILURE() << Narrow(e.Message());
    }
  }
}

TEST(FormulaToText, ReferencesAgainstTheFormulaCell) {
  TFixture f;
  // Row 5, column 3 (1-based) in a formula at 0-based row 1, column 4.
  auto rel = List({new TRefToken(0x44, 4, 2, false, false)});
  auto abs = List({new TRefToken(0x44, 4, 2, true, true)});
  EXPECT_EQ(Narrow(f.Print(*rel, 1, 4)), "=C5");
  // The offset is the target minus the formula cell: row 4 - 1 = 3 and column 2 - 4 = -2. The
  // absolute token ignores the formula cell and only turns to 1-based numbers, R5C3.
  EXPECT_EQ(Narrow(f.Print(*rel, 1, 4, TReferenceStyle::R1C1)), "=R[3]C[-2]");
  EXPECT_EQ(Narrow(f.Print(*abs, 1, 4)), "=$C$5");
  EXPECT_EQ(Narrow(f.Print(*abs, 1, 4, TReferenceStyle::R1C1)), "=R5C3");
  // R1C1 needs a cell list and display text.
  TWState r1c1{1};
  EXPECT_EQ(Narrow(TFormulaConvertInternalToText::AsString(rel.get(), 1, 4, nullptr, &r1c1)), "=C5");

  // Relative tokens of shared formulas hold offsets from the cell they are printed for.
  auto shared = List({new TRefNToken(0x4C, -1, 2, false, false, 2)});
  // Here the sum goes the other way: row 3 - 1 = 2 and column 0 + 2 = 2 give C3 in A1 style, while
  // R1C1 can print the stored offsets as they are.
  EXPECT_EQ(Narrow(f.Print(*shared, 3, 0)), "=C3");
  EXPECT_EQ(Narrow(f.Print(*shared, 3, 0, TReferenceStyle::R1C1)), "=R[-1]C[2]");

  // Both values are the last 0-based index, not a count: lastRow is 1048575, which prints as row
  // 1048576, and lastRow + 1 is already off the sheet.
  const int32_t lastRow = TVevConsts::Get_Max_Rows(), lastCol = TVevConsts::Get_Max_Columns();
  // An area over all rows prints as columns, and one over all columns as rows; the whole sheet
  // counts as rows. R1C1 shortens a single row to R5, where A1 repeats it as $5:$5. For the cell
  // at row 1, column 4, columns 0 to 2 become C[-4]:C[-2]. If only the end corner is off the
  // sheet, only that corner turns into #REF!.
  struct TAreaCase {
    int32_t Row1, Col1, Row2, Col2;
    bool Abs;
    std::string A1, R1C1;
  } areas[] = {
      {0, 0, lastRow, 2, false, "=A:C", "=C[-4]:C[-2]"},
      {1, 0, 3, lastCol, true, "=$2:$4", "=R2:R4"},
      {4, 0, 4, lastCol, true, "=$5:$5", "=R5"},
      {0, 0, lastRow, lastCol, false, "=1:1048576", "=R[-1]:R[1048574]"},
      {0, 0, lastRow + 1, 1, false, "=A1:#REF!", "=R[-1]C[-4]:#REF!"},
  };
  for (const auto& a : areas) {
    SCOPED_TRACE(a.A1);
    auto area = List({new TAreaToken(0x45, a.Row1, a.Col1, a.Abs, a.Abs, a.Row2, a.Col2, a.Abs, a.Abs)});
    EXPECT_EQ(Narrow(f.Print(*area, 1, 4)), a.A1);
    EXPECT_EQ(Narrow(f.Print(*area, 1, 4, TReferenceStyle::R1C1)), a.R1C1);
  }
}

TEST(FormulaToText, ErrorFormsAndOtherSheets) {
  TFixture f;
  // Filled by hand because the tokens below name entries by position: 0 is Sheet1, 1 is My Sheet,
  // 2 runs from Sheet1 to Sheet3, 3 is another book and 4 has lost its sheets. Index 9 is left
  // outside the table on purpose.
  f.Wb.ExternSheets = {{u"", 0, 0}, {u"", 2, 2}, {u"", 0, 3}, {u"[Book2.xlsx]Sheet1", 0, 0},
                       {u"", 0xFFFF, 0xFFFF}};
  // Two values of Display are special: "-" skips the display check, and an empty text means that
  // printing for display must throw. Each token goes into a list just once, in the loop below.
  struct TCase {
    TBaseParsedToken* Token;
    std::string Display, Xlsx;
  } cases[] = {
      {new TRefToken(0x4A, 3, 3, false, false), "=#REF!", "#REF!"},
      {new TAreaToken(0x4B, 3, 3, false, false, 4, 4, false, false), "=#REF!", "#REF!"},
      {new TRef3dToken(0x5A, 1, 0, 0, false, false), "='My Sheet'!A1", "'My Sheet'!A1"},
      {new TRef3dToken(0x5A, 2, 0, 0, false, false), "='Sheet1:Sheet3'!A1", "'Sheet1:Sheet3'!A1"},
      {new TRef3dToken(0x5A, 3, 0, 0, false, false), "=[Book2.xlsx]Sheet1!A1", "[1]Sheet1!A1"},
      {new TRef3dToken(0x5C, 0, 0, 0, false, false), "=Sheet1!#REF!", "Sheet1!#REF!"},
      {new TArea3dToken(0x5D, 0, 0, 0, false, false, 1, 1, false, false), "=Sheet1!#REF!", "Sheet1!#REF!"},
      // Both sheets of the entry deleted: XLSX has no prefix to write.
      {new TRef3dToken(0x5C, 4, 0, 0, false, false), "-", "#REF!"},
      {new TRef3dToken(0x5A, 0xFFFF, 0, 0, false, false), "=#REF!", "#REF!"},
      // An entry the table does not hold.
      {new TRef3dToken(0x5A, 9, 0, 0, false, false), "", "#N/A"},
      {new TArea3dToken(0x5B, 9, 0, 0, false, false, 1, 1, false, false), "", "#N/A"},
  };
  for (auto& c : cases) {
    auto tokens = List({c.Token});
    SCOPED_TRACE(c.Xlsx);
    EXPECT_EQ(Narrow(f.PrintXlsx(*tokens)), c.Xlsx);
    if (c.Display == "-") continue;
    if (c.Display.empty()) {
      // The two outputs differ for an index outside the table: XLSX writes #N/A and carries on,
      // while display lets the error 31 thrown by Entry through.
      try {
        f.Print(*tokens);
        ADD_FAILURE() << "no error for an entry outside the table";
      } catch (const ESarvexXlsAdapterException& e) {
        EXPECT_EQ(static_cast<int32_t>(e.ErrorCode()), 31);
      }
    } else {
      EXPECT_EQ(Narrow(f.Print(*tokens)), c.Display);
    }
  }
  auto book = List({new TRef3dToken(0x5A, 3, 0, 0, false, false)});
  EXPECT_EQ(Narrow(f.PrintXlsx(*book, 0, true)), "[Book2.xlsx]Sheet1!A1");

  // A name reached through the entry of the workbook itself: a bare "!" in XLSX on request.
  f.Wb.ExternSheets.push_back({u"", 0xFFFE, 0xFFFE});
  // The table held five entries before the one just added, so its index is 5. The name number in
  // the token is 1-based: 1 prints Total, which sits at position 0 in Names.
  auto self = List({new TNameXToken(0x39, 5, 1)});
  EXPECT_EQ(Narrow(TFormulaConvertInternalToText::AsString(self.get(), 0, 0, &f.Cells, &f.Globals, 0, true, false,
                                                           true, false, nullptr)),
            "!Total");
}

TEST(FormulaToText, XlsxOutput) {
  TFixture f;
  struct TCase {
    std::u16string Text;
    std::string Display, Xlsx;
  } cases[] = {
      {u"=STDEV.S(A1:A3)", "=STDEV.S(A1:A3)", "_xlfn.STDEV.S(A1:A3)"},
      // Part of the XLSX function set: stored without the prefix.
      {u"=IFERROR(A1,0)", "=IFERROR(A1,0)", "IFERROR(A1,0)"},
      {u"=A1", "=A1", "A1"},
      {u"=[Book2.xlsx]Sheet1!A1+1", "=[Book2.xlsx]Sheet1!A1+1", "[1]Sheet1!A1+1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Display);
    auto tokens = f.Parse(c.Text);
    EXPECT_EQ(Narrow(f.Print(*tokens)), c.Display);
    EXPECT_EQ(Narrow(f.PrintXlsx(*tokens)), c.Xlsx);
    // What XLSX output writes reads back to the same tokens (link indexes aside).
    if (c.Xlsx.front() == '[') continue;
    // XLSX text is written without "=", so it is put back before the text is read in XLSX mode.
    auto again = f.Parse(u"=" + f.PrintXlsx(*tokens), 0, 0, TReferenceStyle::A1, true);
    EXPECT_EQ(ListText(*again), ListText(*tokens));
  }
  // No R1C1 in XLSX output, whatever the state says.
  auto ref = f.Parse(u"=B2");
  TWState r1c1{1};
  EXPECT_EQ(Narrow(TFormulaConvertInternalToText::AsString(ref.get(), 0, 0, &f.Cells, &f.Globals, 0, true, &r1c1)),
            "B2");
  // Leaving out "=" on request.
  EXPECT_EQ(Narrow(TFormulaConvertInternalToText::AsString(ref.get(), 0, 0, &f.Cells, &f.Globals, 0, false, false,
                                                           false, true, nullptr)),
            "B2");
}

TEST(FormulaToText, ArrayFormulasAndTables) {
  TFixture f;
  // The formula is kept at its first cell, and each member holds only a pointer to it. Printed for
  // row 1, the member still shows A1:A3, not shifted by a row, with braces in display text but not
  // in XLSX.
  f.Cells.Arrays[{0, 0}] = f.Parse(u"=A1:A3*2");
  auto member = List({new TExp_Token(0, 0)});
  EXPECT_EQ(Narrow(f.Print(*member, 1, 0)), "{=A1:A3*2}");
  EXPECT_EQ(Narrow(f.PrintXlsx(*member)), "A1:A3*2");
  EXPECT_EQ(Narrow(Bare(*member)), " <Ref> ");
  // A member pointing at no array formula, or an array formula pointing at itself.
  auto stray = List({new TExp_Token(5, 5)});
  EXPECT_EQ(Narrow(f.Print(*stray)), " <Ref> ");
  // Only one step is followed: the outer token finds the array formula and adds the braces, and
  // the pointer inside prints as a placeholder. Without that limit this pair would recurse without
  // end.
  f.Cells.Arrays[{7, 7}] = List({new TExp_Token(7, 7)});
  auto loop = List({new TExp_Token(7, 7)});
  EXPECT_EQ(Narrow(f.Print(*loop)), "{ <Ref> }");

  // What-if tables: a column input, a row input and two inputs; A1 text relative, R1C1 absolute.
  f.Cells.Tables[{2, 2}] = {0x00, 4, 1, -1, -1};
  f.Cells.Tables[{3, 3}] = {0x04, 4, 1, -1, -1};
  f.Cells.Tables[{4, 4}] = {0x08, 4, 1, 4, 2};
  f.Cells.Tables[{5, 5}] = {0x18, -1, -1, 4, 2};
  // At is both the row and the column of the table's key. In the entries above, the last four
  // numbers are two 0-based input cells: 4, 1 is B5 and 4, 2 is C5. An input the table doesn't use
  // leaves its place empty, while the lost one in the last entry prints #REF!.
  struct TCase {
    int32_t At;
    std::string A1, R1C1;
  } tables[] = {
      {2, "{=TABLE(,B5)}", "{=TABLE(,R5C2)}"},
      {3, "{=TABLE(B5,)}", "{=TABLE(R5C2,)}"},
      {4, "{=TABLE(B5,C5)}", "{=TABLE(R5C2,R5C3)}"},
      {5, "{=TABLE(#REF!,C5)}", "{=TABLE(#REF!,R5C3)}"},
  };
  for (const auto& t : tables) {
    auto tokens = List({new TTableToken(t.At, t.At)});
    // Printing for a cell far from the table shows that the input cells don't move with the
    // formula cell, not even in R1C1 style.
    EXPECT_EQ(Narrow(f.Print(*tokens, 9, 9)), t.A1);
    EXPECT_EQ(Narrow(f.Print(*tokens, 9, 9, TReferenceStyle::R1C1)), t.R1C1);
    EXPECT_EQ(Narrow(f.PrintXlsx(*tokens)), t.A1); // braces and "=" stay in XLSX text
  }
  // This token prints the placeholder although a table is stored at (2, 2); only TTableToken is
  // looked up.
  auto obj = List({new TTableObjToken(2, 2)});
  EXPECT_EQ(Narrow(f.Print(*obj)), " <Table> ");
  auto nowhere = List({new TTableToken(8, 8)});
  EXPECT_EQ(Narrow(f.Print(*nowhere)), " <Table> ");
  EXPECT_EQ(Narrow(Bare(*List({new TTableToken(2, 2)}))), " <Table> ");
}

TEST(FormulaToText, WithoutContext) {
  TFixture f;
  auto name = f.Parse(u"=Total+Sheet1!A1+Data!Local");
  // A sheet prefix needs the globals too, so Data!Local shrinks to the same placeholder as Total.
  // Operators need no context and print as usual.
  EXPECT_EQ(Narrow(Bare(*name)), "= <Name> + <Ref> + <Name> ");
  EXPECT_EQ(Narrow(Bare(TParsedTokenList())), "");
  EXPECT_EQ(Narrow(TFormulaConvertInternalToText::AsString(nullptr, 0, 0, nullptr, nullptr)), "");
  // A user-defined function without a workbook prints under the name its name token gives.
  auto udf = List({new TStrDataToken(u"x", false, u""), new TStrDataToken(u"y", false, u""),
                   TParsedTokenListBuilder::GetParsedFormula(0x22, &TXlsFunction::GetData(UserDefinedFunctionIndex),
                                                             2, &f.Wb.Cache)});
  // The count of 2 covers the name token and one argument. The name is the deepest operand, x, and
  // as a string token it keeps its quotes when printed before the parentheses.
  EXPECT_EQ(Narrow(Bare(*udf)), "=\"x\"(\"y\")");
}

TEST(FormulaToText, WhiteSpaceAndParentheses) {
  TFunctionCache cache;
  // The kind says where the blanks go and the count how many. In the cases below, kind 0 puts
  // spaces and kind 1 line breaks before the token that follows, and 2 and 4 put spaces before the
  // opening and the closing parenthesis. So 1, space(4, 2), space(2, 1), paren gives " (1  )".
  const auto space = [&](int32_t kind, int32_t count) { return cache.GetAttrSpaceToken(kind, count, false); };
  struct TCase {
    std::unique_ptr<TParsedTokenList> Tokens;
    std::string Text;
  };
  TCase cases[] = {
      {List({new TIntDataToken(1), space(0, 1), new TIntDataToken(2), space(0, 1), TAddToken::Instance()}),
       "=1 + 2"},
      {List({new TIntDataToken(1), TParenToken::Instance(), TPercentToken::Instance()}), "=(1)%"},
      {List({new TIntDataToken(1), space(4, 2), space(2, 1), TParenToken::Instance()}), "= (1  )"},
      {List({new TIntDataToken(1), space(3, 1), space(5, 1), TAttrSumToken::Instance()}), "=SUM(\n1\n)"},
      {List({new TIntDataToken(1), space(1, 2), TNegToken::Instance()}), "=\n\n-1"},
      // Kind 6 and the volatile mark print nothing.
      {List({space(6, 3), TAttrVolatileToken::Instance(), new TIntDataToken(1)}), "=1"},
      {List({new TStrDataToken(u"a\"b", false, u"")}), "=\"a\"\"b\""},
      {List({new TNumDataToken(0.5), new TBoolDataToken(false), TConcatToken::Instance()}), "=0.5&FALSE"},
      {List({new TErrDataToken(TVevFormulaErrorValue::ErrDiv0)}), "=#DIV/0!"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Narrow(Bare(*c.Tokens)), c.Text);
  }
}

TEST(FormulaToText, ArrayConstants) {
  using TRow = TSingleFormulaValueArray;
  const auto array = [](std::vector<TRow> rows) {
    return new TArrayDataToken(0x60, std::make_shared<std::vector<TRow>>(std::move(rows)));
  };
  struct TCase {
    std::unique_ptr<TParsedTokenList> Tokens;
    std::string Text;
  } cases[] = {
      {List({array({{1.5, u"a\"b"}, {true, TVevFormulaErrorValue::ErrNA}})}), "={1.5,\"a\"\"b\";TRUE,#N/A}"},
      {List({array({{TSingleFormulaValue(), 2.0}})}), "={,2}"},
      // Every row prints as many values as the first; a shorter row prints the rest empty.
      {List({array({{1.0, 2.0, 3.0}, {4.0}})}), "={1,2,3;4,,}"},
      {List({array({})}), "={}"},
      {List({new TArrayDataToken(0x60, nullptr)}), "={}"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Narrow(Bare(*c.Tokens)), c.Text);
    for (int32_t i = 0; i < c.Tokens->Count(); ++i) delete c.Tokens->GetToken(i); // array tokens are cached ones
    // The tokens were just deleted by hand, so the list must drop its pointers without touching
    // them. Deleting comes first because GetToken needs the list still filled.
    c.Tokens->ClearAndNotDestroy();
  }
  auto other = List({array({{TSingleFormulaValue::CreateDateTime(1)}})});
  try {
    Bare(*other);
    ADD_FAILURE() << "no error for a date in an array constant";
  } catch (const ESarvexXlsAdapterException& e) {
    // A date has no written form inside an array constant, so the printer must refuse it with
    // error 10 and not print its number.
    EXPECT_EQ(static_cast<int32_t>(e.ErrorCode()), 10);
  }
  delete other->GetToken(0);
  other->ClearAndNotDestroy();
}

TEST(FormulaToText, StringConstantLimit) {
  TFixture f;
  auto ok = List({new TStrDataToken(std::u16string(255, u'a'), false, u"")});
  // The limit counts the characters of the string, not the quotes around it: 255 letters pass, and
  // the text is 255 + 2 = 257 long.
  EXPECT_EQ(f.PrintXlsx(*ok, 255).size(), 257u);
  auto longer = List({new TStrDataToken(std::u16string(255, u'a') + u"\"", false, u"")});
  try {
    f.PrintXlsx(*longer, 255);
    ADD_FAILURE() << "no error for a string of 256 characters";
  } catch (const ESarvexCoreException& e) {
    EXPECT_EQ(static_cast<int32_t>(e.Code()), 164);
    EXPECT_NE(Narrow(e.Message()).find(std::string(255, 'a') + "\"\""), std::string::npos) << Narrow(e.Message());
  }
  // The inner quote is doubled, so the length is 255 + 2 + 2 = 259. The message checked above
  // shows the string in this doubled form as well.
  EXPECT_EQ(f.PrintXlsx(*longer, 0).size(), 259u); // no limit
  // Strings inside array constants are held to the same limit.
  auto array = f.Parse(u"={\"" + std::u16string(300, u'b') + u"\"}");
  EXPECT_THROW(f.PrintXlsx(*array, 255), ESarvexCoreException);
}

TEST(FormulaToText, TokensWithoutTextFail) {
  TFunctionCache cache;
  // These tokens have no text form, and leaving them out silently would change the formula, so
  // each must end in error 10.
  const int32_t ids[] = {0x00, 0x18, 0x30, 0x38};
  for (int32_t id : ids) {
    auto tokens = List({new TUnsupportedToken(0, id)});
    try {
      Bare(*tokens);
      ADD_FAILURE() << "no error for token 0x" << std::hex << id;
    } catch (const ESarvexXlsAdapterException& e) {
      EXPECT_EQ(static_cast<int32_t>(e.ErrorCode()), 10);
    }
  }
  // Memory tokens and sheet markers print nothing.
  auto mem = List({new TMemFuncToken(0x29, 2), new TIntDataToken(1)});
  EXPECT_EQ(Narrow(Bare(*mem)), "=1");
  // An operator that finds too few operands: a malformed list fails, it does not crash.
  auto shortList = List({new TIntDataToken(1), TAddToken::Instance()});
  EXPECT_ANY_THROW(Bare(*shortList));
  auto noArgs = List({TParsedTokenListBuilder::GetParsedFormula(0x22, &TXlsFunction::GetData(4), 3, &cache)});
  // The function token asks for three arguments with nothing before it in the list. Only the fact
  // that it throws is checked, not the type of error.
  EXPECT_ANY_THROW(Bare(*noArgs));
}
