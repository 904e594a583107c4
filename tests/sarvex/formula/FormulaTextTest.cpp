/*
 * Feeds formula texts to TFormulaConvertTextToInternal on top of a TFormulaWorkbook and compares
 * the tokens, printed as text in postfix order, or the failure with what is expected. Tables of
 * good texts go through CheckTable to Convert, which makes one converter per text, sets it up,
 * parses and takes the tokens; refused texts go through Failure, which wraps the same Convert. The
 * workbook of a test is shared by its rows and collects names and extern sheets as they are
 * parsed, so the printed indexes depend on the order of the rows. The later tests cover limits,
 * token ownership, parsing without a workbook and random text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "FormulaWorkbook.h"
#include "TokenText.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"

using namespace sarvex;
using namespace sarvex::test;

namespace {

// The defaults describe an ordinary formula with a value result. StartRow and StartCol are
// zero-based, so 9 and 2 stand for cell C10.
struct TOptions {
  bool Relative = false;
  int32_t StartRow = 0, StartCol = 0;
  bool Force3d = false;
  std::u16string Force3dSheet;
  TFmReturnType ReturnType = TFmReturnType::Value;
  bool DefaultAbsolute = false;
  bool Xlsx = false;
  bool RaiseOnUnsupported = true;
};

// The start cell and the XLSX mode must be set before Parse, since they change how the text is
// read. GetTokens is called once because it hands the list over.
std::string Convert(TFormulaWorkbook& wb, const std::u16string& text, const TOptions& o = {}) {
  TFormulaConvertTextToInternal c(&wb, 1, false, text, o.RaiseOnUnsupported, o.Relative, o.Force3d, o.Force3dSheet,
                                  o.ReturnType, o.DefaultAbsolute);
  c.SetStartForRelativeRefs(o.StartRow, o.StartCol);
  if (o.Xlsx) c.SetReadingXlsx(nullptr);
  c.Parse();
  auto tokens = c.GetTokens();
  // The stored length is that of the whole text, with the leading "=", any braces and any white
  // space counted.
  EXPECT_EQ(tokens->TextLength, static_cast<int32_t>(text.size()));
  return ListText(*tokens);
}

// The catalogue code and message of the failure, or -1.
std::pair<int32_t, std::string> Failure(TFormulaWorkbook& wb, const std::u16string& text, const TOptions& o = {}) {
  // Only ESarvexCoreException becomes a code. Another exception type leaves this function and
  // fails the calling test, so a row that expects one has to call Convert itself.
  try {
    Convert(wb, text, o);
  } catch (const ESarvexCoreException& e) {
    return {static_cast<int32_t>(e.Code()), Narrow(e.Message())};
  }
  return {-1, ""};
}

// In Tokens the hexadecimal digits after a word such as ref or func are the token id with its
// class: for a cell, 24 is reference, 44 value and 64 array. Coordinates are zero-based, row
// before column, and "$" marks an absolute one, so $B2 would be 1,$1.
struct TCase {
  std::u16string Text;
  std::string Tokens;
};

// A library exception is reported as a failure of its own row, so the remaining rows still run.
// They all use the same workbook, including what earlier rows added to it.
void CheckTable(TFormulaWorkbook& wb, std::initializer_list<TCase> cases, const TOptions& o = {}) {
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Text));
    try {
      EXPECT_EQ(Convert(wb, c.Text, o), c.Tokens);
    } catch (const ESarvexException& e) {
      ADD_FAILURE() << Narrow(e.Message());
    }
  }
}

} // namespace

TEST(FormulaText, OperatorsAndPrecedence) {
  TFormulaWorkbook wb;
  // Operators of equal rank group from the left, powers included: 2^3^2 is (2^3)^2 = 64, not 2^9 =
  // 512. A sign binds tighter than a power, so -2^2 is (-2)^2 = 4. An "n" marks a floating-point
  // token: 70000 needs one because the integer token holds 16 bits, while 1e3 is whole and small
  // enough to be the integer 1000.
  CheckTable(wb, {
      {u"=1", "1"},
      {u"=1.5", "n1.5"},
      {u"=70000", "n70000"},
      {u"=-1", "1 | u-"},
      {u"=1e3", "1000"},
      {u"=.5", "n0.5"},
      {u"=1+2*3", "1 | 2 | 3 | * | +"},
      {u"=(1+2)*3", "1 | 2 | + | paren | 3 | *"},
      {u"=2^3^2", "2 | 3 | ^ | 2 | ^"},
      {u"=-2^2", "2 | u- | 2 | ^"},
      {u"=50%%", "50 | % | %"},
      {u"=--A1", "ref44 0,0 | u- | u-"},
      {u"=+A1", "ref44 0,0 | u+"},
      {u"=1-2-3", "1 | 2 | - | 3 | -"},
      {u"=8/4*2", "8 | 4 | / | 2 | *"},
      {u"=\"a\"&\"b\"\"c\"", "\"a\" | \"b\"c\" | &"},
      {u"=1=2", "1 | 2 | ="},
      {u"=1<>2", "1 | 2 | <>"},
      {u"=1<=2", "1 | 2 | <="},
      {u"=1>=2", "1 | 2 | >="},
      {u"=1<2", "1 | 2 | <"},
      {u"=1>2", "1 | 2 | >"},
      {u"=1+2=3&4", "1 | 2 | + | 3 | 4 | & | ="},
      {u"=TRUE", "TRUE"},
      {u"=false", "FALSE"},
      {u"=#n/a", "#N/A"},
      {u"=#DIV/0!", "#DIV/0!"},
      {u"=#REF!", "ref4a 0,0"},
      // A reference into a deleted sheet, as files name it: the cell after the error is dropped.
      {u"=#REF!A1+#REF!$A$1:$B$2", "ref4a 0,0 | ref4a 0,0 | +"},
      {u"=\"\"", "\"\""},
  });
}

TEST(FormulaText, References) {
  TFormulaWorkbook wb;
  // The s numbers index extern sheets in the order of first use, so moving a sheet row changes the
  // numbers expected below it. Reversed corners stay as typed, and a whole column gets absolute
  // rows even when its column is relative. Operands of union, intersection and range take the
  // reference class, 24 or 25.
  CheckTable(wb, {
      {u"=A1", "ref44 0,0"},
      {u"=$A$1", "ref44 $0,$0"},
      {u"=A$1", "ref44 $0,0"},
      {u"=$A1", "ref44 0,$0"},
      {u"=a1+b2", "ref44 0,0 | ref44 1,1 | +"},
      {u"=A1:B2", "area45 0,0:1,1"},
      {u"=B2:A1", "area45 1,1:0,0"},
      {u"=A:A", "area45 $0,0:$1048575,0"},
      {u"=$1:$3", "area45 $0,$0:$2,$16383"},
      {u"=1:1", "area45 0,$0:0,$16383"},
      {u"=XFD1048576", "ref44 1048575,16383"},
      {u"=A1,B1:C2", "ref24 0,0 | area25 0,1:1,2 | union"},
      {u"=A1 B1", "ref24 0,0 | ref24 0,1 | isect"},
      {u"=A1:B2 B1:C3", "area25 0,0:1,1 | area25 0,1:2,2 | isect"},
      {u"=(A1:B2):C3", "area25 0,0:1,1 | paren | ref24 2,2 | range"},
      {u"=SUM(A1:B2)", "area25 0,0:1,1 | func42 SUM/1"},
      {u"=Sheet1!A1", "ref3d5a s0 0,0"},
      {u"=Data!$B$2:C3", "area3d5b s1 $1,$1:2,2"},
      {u"=Sheet1:Data!A1", "ref3d5a s2 0,0"},
      {u"='Data'!A1", "ref3d5a s1 0,0"},
      {u"=Sheet1!#REF!", "ref3d5c s0 0,0"},
      {u"=[Book.xlsx]Sheet1!A1", "ref3d5a s3 0,0"},
  });
  // The extern sheets made along the way: Sheet1, Data, Sheet1:Data, the book.
  ASSERT_GE(wb.ExternSheets.size(), 4u);
  EXPECT_EQ(wb.ExternSheets[3].Book, u"[Book.xlsx]Sheet1");
}

TEST(FormulaText, NotReferences) {
  TFormulaWorkbook wb;
  // The number with each name is its sheet, 0 meaning the whole workbook. XFE1 lies one column
  // past XFD and A1048577 one row past the last, so neither can be a cell and both are looked up
  // as names. "#n" is the one-based position in this list: a bare Local finds #5 because the
  // converter works for sheet 1, while Data!Local finds #6.
  wb.Names = {{u"XFE1", 0}, {u"A1048577", 0}, {u"A1B", 0}, {u"Total", 0}, {u"Local", 1}, {u"Local", 2}};
  CheckTable(wb, {
      {u"=XFE1", "name43 #1"},
      {u"=A1048577", "name43 #2"},
      {u"=A1B", "name43 #3"},
      {u"=total*2", "name43 #4 | 2 | *"},
      {u"=Local", "name43 #5"},
      {u"=Data!Local", "namex59 s0 #6"},
      {u"=Sheet1!Total", "namex59 s1 #4"},
  });
}

TEST(FormulaText, ClassesFollowTheirUse) {
  TFormulaWorkbook wb;
  wb.Names = {{u"Rng", 0}};
  // The class comes from where an operand stands: ROWS takes a reference (25) and MDETERM an array
  // (65). It reaches through operators, so A1:B2 inside SUMPRODUCT(A1:B2*2) is an array too, while
  // A1 in SUM(A1*2) becomes a value (44).
  CheckTable(wb, {
      {u"=A1+1", "ref44 0,0 | 1 | +"},
      {u"=Rng", "name43 #1"},
      {u"=ABS(A1)", "ref44 0,0 | func41 ABS/1"},
      {u"=ROWS(A1:B2)", "area25 0,0:1,1 | func41 ROWS/1"},
      {u"=MDETERM(A1:B2)", "area65 0,0:1,1 | func41 MDETERM/1"},
      {u"=SUMPRODUCT(A1:B2*2)", "area65 0,0:1,1 | 2 | * | func42 SUMPRODUCT/1"},
      {u"=INDEX(A1:B2,1)", "area25 0,0:1,1 | 1 | func42 INDEX/2"},
      {u"=SUM(A1*2)", "ref44 0,0 | 2 | * | func42 SUM/1"},
  });
  TOptions name;
  // With a reference result asked for, a lone cell or name keeps class 2x instead of the 4x seen
  // above.
  name.ReturnType = TFmReturnType::Ref;
  CheckTable(wb, {{u"=A1", "ref24 0,0"}, {u"=Rng", "name23 #1"}}, name);
  // The outer braces make this an array formula, so the operand of "*" gets the array class where
  // the plain SUM(A1*2) gave the value class.
  CheckTable(wb, {{u"{=SUM(A1:B2*2)}", "area65 0,0:1,1 | 2 | * | func42 SUM/1"}});
}

TEST(FormulaText, Functions) {
  TFormulaWorkbook wb;
  // func41 is the call with a fixed number of arguments and func42 the one that stores its count.
  // An empty place counts as an argument, so IF(1,,) has three. The inner parentheses of
  // SUM((A1,B1)) turn the comma into a union, which leaves one argument instead of two.
  CheckTable(wb, {
      {u"=PI()", "func41 PI/0"},
      {u"=SUM(1,2)", "1 | 2 | func42 SUM/2"},
      {u"=SUM((A1,B1))", "ref24 0,0 | ref24 0,1 | union | paren | func42 SUM/1"},
      {u"=IF(1,,)", "1 | miss | miss | func42 IF/3"},
      {u"=IF(1,)", "1 | miss | func42 IF/2"},
      {u"=sum(1)", "1 | func42 SUM/1"},
      {u"=ROUND(1.5,0)", "n1.5 | 0 | func41 ROUND/2"},
      {u"=NOW()", "func41 NOW/0"},
      {u"=COUNTIF(A1:A3,\">1\")", "area25 0,0:2,0 | \">1\" | func41 COUNTIF/2"},
  });
  // Future functions: written with their prefix in XLSX; the workbook gets their add-in name.
  TOptions xlsx;
  xlsx.Xlsx = true;
  CheckTable(wb, {{u"=_xlfn.CONCAT(\"a\")", "\"a\" | func42 CONCAT/1"}}, xlsx);
  ASSERT_FALSE(wb.AddInNames.empty());
  EXPECT_EQ(wb.AddInNames.back(), u"_xlfn.CONCAT");
  EXPECT_EQ(Failure(wb, u"=_xlfn.CONCAT(\"a\")").first, 24); // typed by a user, the prefix stays
}

TEST(FormulaText, UserDefinedFunctionsAndUnknownNames) {
  TFormulaWorkbook wb;
  // Both lookups have to fail before AddUdf registers MyFunc: an unknown function and an unknown
  // name give different codes.
  EXPECT_EQ(Failure(wb, u"=MyFunc(1)").first, 24);
  EXPECT_EQ(Failure(wb, u"=MyName").first, 13);
  wb.AddUdf(u"MyFunc", TUserDefinedFunctionLocation::Internal);
  // The name token is pushed first and counted, so one given argument makes a count of 2.
  CheckTable(wb, {{u"=MyFunc(1)", "name23 #1 | 1 | func42 USER.DEFINED/2"}});
  wb.AddUdf(u"Ext", TUserDefinedFunctionLocation::External);
  CheckTable(wb, {{u"=Ext()", "namex39 s0 #1 | func42 USER.DEFINED/1"}});
  // The function's name counts as an argument: 255 given ones are one too many.
  std::u16string many = u"=MyFunc(1";
  // The text already holds one argument and the loop adds 254, giving 255; with the name that is
  // 256.
  for (int i = 1; i < 255; ++i) many += u",1";
  EXPECT_EQ(Failure(wb, many + u")").first, 19);
  wb.AllowUnknown = true;
  // MyFunc took position 1, so the unknown name is appended to the workbook's names as #2.
  CheckTable(wb, {{u"=MyName+1", "name43 #2 | 1 | +"}});
  EXPECT_EQ(wb.Names.back().Name, u"MyName");
}

TEST(FormulaText, WhiteSpaceIsKeptBeforeItsToken) {
  TFormulaWorkbook wb;
  // In "spTxN", N is the repeat count and T the kind: 0 for spaces, 1 for line breaks, 4 for
  // spaces before a closing parenthesis. The token goes before the one it precedes in the text, so
  // the space of "A1 +B1" lands next to "+". Between two references one space is the intersection
  // itself, so two spaces leave a count of 1. A space before a comma is dropped, and the count
  // stops at 255.
  CheckTable(wb, {
      {u"= A1", "sp0x1 | ref44 0,0"},
      {u"=SUM( A1 )", "sp0x1 | ref24 0,0 | sp4x1 | func42 SUM/1"},
      {u"=SUM(A1 ,B1)", "ref24 0,0 | ref24 0,1 | func42 SUM/2"},
      {u"=A1 +B1", "ref44 0,0 | ref44 0,1 | sp0x1 | +"},
      {u"=A1  B1", "ref24 0,0 | ref24 0,1 | sp0x1 | isect"},
      {u"=1+\r\n  2", "1 | sp1x1 | sp0x2 | 2 | +"},
      {u"=( 1)", "sp0x1 | 1 | paren"},
      {u"=1 +(2 )", "1 | 2 | sp4x1 | paren | sp0x1 | +"},
      {u"=" + std::u16string(300, u' ') + u"1", "sp0x255 | 1"},
  });
}

TEST(FormulaText, Arrays) {
  TFormulaWorkbook wb;
  // The size is rows by columns. A comma before the closing brace adds an empty element, so the
  // second row has four columns.
  CheckTable(wb, {
      {u"={1,2;3,4}", "array40 2x2"},
      {u"={\"a\",TRUE,#N/A,}", "array40 1x4"},
      {u"={1;2;3}", "array40 3x1"},
      {u"=MDETERM({1,2;3,4})", "array60 2x2 | func41 MDETERM/1"},
  });
  TFormulaConvertTextToInternal c(&wb, 1, false, u"={1,\"x\"\"y\";true,#DIV/0!}", true);
  c.Parse();
  auto tokens = c.GetTokens();
  const auto* array = dynamic_cast<const TArrayDataToken*>(tokens->GetToken(0));
  ASSERT_NE(array, nullptr);
  // The elements are indexed by row, then column: a comma moves to the next column and a semicolon
  // to the next row. The token belongs to the list, so tokens has to stay alive while data is
  // read.
  const auto& data = *array->Data;
  EXPECT_EQ(data[0][0].AsNumber(), 1);
  EXPECT_EQ(data[0][1].AsString(), u"x\"y");
  EXPECT_TRUE(data[1][0].AsBoolean());
  EXPECT_EQ(data[1][1].AsError(), TVevFormulaErrorValue::ErrDiv0);
}

TEST(FormulaText, RelativeTokensAndForced3d) {
  TFormulaWorkbook wb;
  TOptions rel;
  rel.Relative = true;
  rel.StartRow = 9;
  rel.StartCol = 2;
  // Relative coordinates become offsets from C10: A1 gives 0-9 = -9 and 0-2 = -2, and B2 gives 1-9
  // = -8 and 1-2 = -1. Absolute ones keep their address.
  CheckTable(wb, {
      {u"=A1", "refN4c -9,-2"},
      {u"=$A$1", "ref44 $0,$0"},
      {u"=Sheet1!$A$1", "ref3dN5a s0 $0,$0"},
      {u"=A$1:B2", "areaN4d $0,-2:-8,-1"},
  }, rel);
  TOptions force;
  force.Force3d = true;
  force.Force3dSheet = u"Data";
  CheckTable(wb, {{u"=A1", "ref3d5a s1 0,0"}, {u"=A1:B2", "area3d5b s1 0,0:1,1"}}, force);
  wb.ActiveSheet = 2; // an empty sheet text is the active sheet here
  CheckTable(wb, {{u"=#REF!", "ref3d5c s1 0,0"}}, force);
  TOptions absolute;
  absolute.DefaultAbsolute = true;
  CheckTable(wb, {{u"=A1", "ref44 $0,$0"}}, absolute);
}

TEST(FormulaText, R1C1) {
  TFormulaWorkbook wb;
  wb.FormulaReferenceStyle = TReferenceStyle::R1C1;
  TOptions o;
  o.StartRow = 4;
  o.StartCol = 2;
  // The start cell is C5, so R[-1]C is row 4-1 = 3. An offset past the top edge wraps round the
  // sheet: 4-10 = -6 becomes 1048576-6 = 1048570. R2:R5 stays two whole rows joined by the range
  // operator, whereas R1C1:R2C2 merges into one area.
  CheckTable(wb, {
      {u"=R[-1]C", "ref44 3,2"},
      {u"=R2C3", "ref44 $1,$2"},
      {u"=r1c1", "ref44 $0,$0"},
      {u"=RC[1]", "ref44 4,3"},
      {u"=R[-10]C", "ref44 1048570,2"},
      {u"=R2", "area45 $1,$0:$1,$16383"},
      {u"=C3", "area45 $0,$2:$1048575,$2"},
      {u"=R2:R5", "area25 $1,$0:$1,$16383 | area25 $4,$0:$4,$16383 | range"},
      {u"=R1C1:R2C2", "area45 $0,$0:$1,$1"},
  }, o);
}

TEST(FormulaText, StructuredReferences) {
  TFormulaWorkbook wb;
  wb.Tables[u"Table1"] = u"Sheet1";
  auto table = std::make_shared<TTableDefinition>();
  table->Set_Range(TXlsCellRange(1, 1, 5, 2));
  table->AddColumn(TTableColumnDefinition::Create(u"Col", 1));
  table->AddColumn(TTableColumnDefinition::Create(u"[x", 2));
  wb.TableDefs[u"Table1"] = table;
  wb.TableAtCell = u"Table1";
  // An apostrophe inside the brackets escapes the next character, so '[x names the column "[x". A
  // reference without a table name takes the one the workbook reports for the cell, here Table1.
  CheckTable(wb, {
      {u"=Table1[Col]", "struct[Table1[Col]]"},
      {u"=Table1[[#This Row],[Col]]", "struct[Table1[@[Col]]]"},
      {u"=Table1['[x]", "struct[Table1[['[x]]]"},
      {u"=[@Col]*2", "struct[Table1[@[Col]]] | 2 | *"},
      {u"=[@Col]", "struct[Table1[@[Col]]]"},
  });
  // An unknown table is refused in typed text but kept by name when reading XLSX.
  EXPECT_EQ(Failure(wb, u"=Nosuch[Col]").first, 15);
  TOptions xlsx;
  xlsx.Xlsx = true;
  CheckTable(wb, {{u"=Nosuch[Col]", "struct[Nosuch[Col]]"}}, xlsx);
  // A table name is printed bare: one in quotes is a table only when a table can have that name.
  CheckTable(wb, {{u"=[1]!'Table1'[Col]", "struct[Table1[Col]]"}, {u"=[1]!Tbl[Col]", "struct[Tbl[Col]]"}}, xlsx);
  // These quoted names cannot belong to a table, so the bracket after them is the unexpected
  // character. The search finds the closing quote, index 9 in the first text, and adding 1 gives
  // the bracket's index, 10.
  for (const char16_t* text : {u"=[1]!'x y'[Col]", u"=[1]!'a[b'[Col]", u"=[1]!'T\u0001'[Col]", u"=[1]!'TRUE'[Col]"})
    EXPECT_EQ(Failure(wb, text, xlsx).second,
              "Unexpected character \"[\" at pos " + std::to_string(std::u16string_view(text).find(u"'[") + 1) +
                  " on formula: \"" + Narrow(text) + "\"");
}

TEST(FormulaText, Errors) {
  TFormulaWorkbook wb;
  const struct {
    std::u16string Text;
    int32_t Code;
  } cases[] = {
      {u"1+1", 21},
      {u" =1", 21},
      {u"", 21},
      {u"=", 20},
      {u"=1+", 20},
      {u"=1=>2", 14},
      {u"=A1 $B$1", 14},
      {u"=A1 ", 14},
      {u"=A1\n", 14},
      {u"=SUM (A1)", 13},
      {u"=#NUL", 13},
      {u"=#X", 13},
      {u"=$", 13},
      {u"=\"abc", 12},
      {u"=(1", 17},
      {u"=SUM(1", 20},
      {u"=SUM(1,", 20},
      {u"=SUM(1 2)", 14},
      {u"=ABS(1,2)", 19},
      {u"=ABS()", 19},
      {u"=NOSUCHFUNC(1)", 24},
      {u"={1,2;3}", 100},
      {u"={\"a\"\"b}", 17},
      {u"={1", 17},
      {u"={=1}", -2}, // the number conversion's own failure
      {u"={#BAD}", 103},
      {u"{=1", 20},
      {u"=1,2", 14},
      {u"=A1:1", 14},
      {u"=SUM(-)", 14},
      {u"=1)", 14},
      {u"=Nosheet!A1", 9},
      {u"=Nosheet!Name", 27},
      {u"='It''s'!A1", 9},
      {u"=@", 14},
      {u"=A\u0661", 13}, // only the digits 0 to 9 give a row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Text));
    // -2 is a marker of this table, not a catalogue code: the row expects another exception type,
    // which carries no code to compare.
    if (c.Code == -2) {
      EXPECT_THROW(Convert(wb, c.Text), EConvertError);
      continue;
    }
    EXPECT_EQ(Failure(wb, c.Text).first, c.Code);
  }
  // Messages carry the character, its position and the formula.
  EXPECT_EQ(Failure(wb, u"=1)").second, "Unexpected character \")\" at pos 2 on formula: \"=1)\"");
  EXPECT_EQ(Failure(wb, u"=@").second, "Unexpected character \"@\" at pos 2 on formula: \"=@\"");
  EXPECT_EQ(Failure(wb, u"=ABS(1,2)").second,
            "Invalid number of parameters to function \"ABS\": Expected between 1 and 1 parameters and found 2");
}

TEST(FormulaText, StringConstantLimit) {
  TFormulaWorkbook wb;
  // The limit counts the characters between the quotes, so 255 is the longest constant that passes
  // with the check on.
  const std::u16string ok = u"=\"" + std::u16string(255, u'x') + u"\"";
  const std::u16string longer = u"=\"" + std::u16string(256, u'x') + u"\"";
  EXPECT_NO_THROW(Convert(wb, ok));
  EXPECT_NO_THROW(Convert(wb, longer)); // the check is off unless the workbook asks for it
  wb.ErrorActions = ErrorAction::ErrorOnFormulaStringTooLong;
  EXPECT_NO_THROW(Convert(wb, ok));
  EXPECT_EQ(Failure(wb, longer).first, 164);
  // The flag set above stays on; this switch overrides it.
  wb.IgnoreErrorActions = true;
  EXPECT_NO_THROW(Convert(wb, longer));
}

TEST(FormulaText, LengthAndDepthLimits) {
  TFormulaWorkbook wb;
  // 8,191 characters pass; the 8,192nd is refused when consumed.
  std::u16string pass = u"=1";
  // The two characters of "=1" plus 4094 times two make 8190, and the extra digit below makes
  // 8191.
  for (int i = 0; i < 4094; ++i) pass += u"+1";
  pass += u"1";
  ASSERT_EQ(pass.size(), 8191u);
  EXPECT_EQ(Failure(wb, pass).first, -1);
  EXPECT_EQ(Failure(wb, pass + u"1").first, 10);
  // Deep nesting ends in an error, not in a stack overflow.
  std::u16string deep = u"=";
  // The text has only 6002 characters, so code 10 here comes from the depth and not from the
  // length limit.
  for (int i = 0; i < 3000; ++i) deep += u"(";
  deep += u"1";
  for (int i = 0; i < 3000; ++i) deep += u")";
  EXPECT_EQ(Failure(wb, deep).first, 10);
  std::u16string calls = u"=";
  // At 6001 characters with no closing parenthesis, the depth error must come before the end of
  // the text is reached, which would give code 20 instead.
  for (int i = 0; i < 1500; ++i) calls += u"ABS(";
  EXPECT_EQ(Failure(wb, calls).first, 10);
  // Moderate nesting and long operator chains are fine.
  std::u16string nested = u"=";
  for (int i = 0; i < 60; ++i) nested += u"ABS(";
  nested += u"1";
  for (int i = 0; i < 60; ++i) nested += u")";
  EXPECT_EQ(Failure(wb, nested).first, -1);
  std::u16string parens = u"=";
  for (int i = 0; i < 150; ++i) parens += u"(";
  parens += u"1";
  for (int i = 0; i < 150; ++i) parens += u")";
  EXPECT_EQ(Failure(wb, parens).first, -1);
  std::u16string chain = u"=1";
  for (int i = 0; i < 2000; ++i) chain += u"+1";
  EXPECT_EQ(Failure(wb, chain).first, -1);
  // Repeated signs do not use up the nesting depth: 4000 of them parse where 3000 parentheses do
  // not.
  EXPECT_EQ(Failure(wb, u"=" + std::u16string(4000, u'-') + u"1").first, -1);
}

TEST(FormulaText, FailedConversionLeavesNothing) {
  TFormulaWorkbook wb;
  // The text breaks off after a comma, when a reference, an array and a string have already been
  // read; none of them may show up in GetTokens.
  TFormulaConvertTextToInternal c(&wb, 1, false, u"=SUM(A1,{1,2},\"x\",", true);
  EXPECT_THROW(c.Parse(), ESarvexCoreException);
  EXPECT_EQ(c.GetTokens(), nullptr);
  TFormulaConvertTextToInternal ok(&wb, 1, false, u"=1", true);
  ok.Parse();
  // The first call gives the list away, so a second one returns null.
  EXPECT_NE(ok.GetTokens(), nullptr);
  EXPECT_EQ(ok.GetTokens(), nullptr);
}

TEST(FormulaText, SharedTokensComeFromTheWorkbook) {
  TFormulaWorkbook wb;
  TFormulaConvertTextToInternal a(&wb, 1, false, u"=SUM(A1)+(B1)", true);
  TFormulaConvertTextToInternal b(&wb, 1, false, u"=SUM(B2)+(C1)", true);
  a.Parse();
  b.Parse();
  auto la = a.GetTokens();
  auto lb = b.GetTokens();
  // Each list holds reference, SUM, reference, parenthesis, plus. The pointers are compared, not
  // the contents: equal tokens must be one shared object even across two converters.
  EXPECT_EQ(la->GetToken(1), lb->GetToken(1)); // SUM of one argument
  EXPECT_EQ(la->GetToken(3), lb->GetToken(3)); // parenthesis
  EXPECT_EQ(la->GetToken(4), TAddToken::Instance());
  // Dropping one list must not free the shared tokens; the other list still reads its SUM
  // afterwards.
  la.reset();
  EXPECT_EQ(TokenText(lb->GetToken(1)), "func42 SUM/1");
}

TEST(FormulaText, UnsupportedOperatorsWithoutRaising) {
  // Every operator the grammar reads has a token: nothing is unsupported.
  TFormulaWorkbook wb;
  // The last argument turns raising off, so an unsupported operator would only show in the flag
  // read below.
  TFormulaConvertTextToInternal c(&wb, 1, false, u"=A1 B1+1%", false);
  c.Parse();
  EXPECT_FALSE(c.Get_HasUnsupported());
}

TEST(FormulaText, WithoutWorkbook) {
  // R1C1 references read without a workbook.
  TFormulaConvertTextToInternal c(nullptr, -1, false, u"=A1:B2+1", true);
  c.Parse();
  EXPECT_EQ(ListText(*c.GetTokens()), "area45 0,0:1,1 | 1 | +");
  TFormulaConvertTextToInternal f(nullptr, -1, false, u"=SUM(1)", true);
  // References and operators need nothing from a workbook, but a function call does and is refused
  // with a library exception.
  EXPECT_THROW(f.Parse(), ESarvexCoreException);
}

TEST(FormulaText, ArbitraryTextNeverCrashes) {
  TFormulaWorkbook wb;
  wb.Names = {{u"N", 0}};
  wb.Tables[u"T"] = u"Sheet1";
  const std::u16string alphabet = u"=={}()[]!:;,'\"#$%&*+-/^<> \n\r.eE0123456789ABCRCabxSUMIF_\\?\x0006\x00E9";
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 rng(1234);
  for (int i = 0; i < 20000; ++i) {
    std::u16string text = u"=";
    // At most 23 characters follow the "=", which keeps the texts far below the length limit.
    const int len = static_cast<int>(rng() % 24);
    for (int k = 0; k < len; ++k) text += alphabet[rng() % alphabet.size()];
    // Refusals of these two types are fine; another exception type fails the test. For a text that
    // parses, Convert still checks the stored length and prints each token.
    try {
      Convert(wb, text);
    } catch (const ESarvexException&) {
    } catch (const EConvertError&) {
      // array elements that are no numbers
    }
  }
}
