/*
 * Checks the conversion between stored formula tokens and the public token objects in both
 * directions. A formula text is parsed into a stored list, converted to public tokens, converted
 * back and compared token by token; other tests build public tokens by hand to see what they
 * become or why they are refused. One TTokenWorkbook serves each test as workbook and as source of
 * sheet and name texts. Conversions can add extern-sheet entries to it, so checks on those entries
 * must come after the conversion.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../core/ErrorOf.h"
#include "FormulaWorkbook.h"
#include "TokenText.h"
#include "runtime/Unicode.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"
#include "sarvex/formula/FormulaConverterInternalToToken.h"
#include "sarvex/formula/IFormulaCellList.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/Token.h"

using namespace sarvex;
using namespace sarvex::test;

namespace {

// The formula workbook with what the public tokens ask besides: names by index and scope, the
// sheets of an extern-sheet entry by name, and the texts of external names.
class TTokenWorkbook : public TFormulaWorkbook, public IFormulaGlobals {
public:
  // Three sheets let a 3-D range from Sheet1 to Sheet3 span one in between.
  TTokenWorkbook() { Sheets = {u"Sheet1", u"Data", u"Sheet3"}; }

  // Indexes count from 1, and one outside the list gives null. The caller gets a new object with
  // just the name and its sheet filled in.
  std::unique_ptr<TXlsNamedRange> GetNamedRange(int32_t index) override {
    if (index < 1 || index > static_cast<int32_t>(Names.size())) return nullptr;
    auto range = std::make_unique<TXlsNamedRange>();
    range->Name = Names[static_cast<size_t>(index - 1)].Name;
    range->NameSheetIndex = Names[static_cast<size_t>(index - 1)].Sheet;
    return range;
  }
  // The result is the 1-based index that GetNamedRange takes, or -1. The sheet must match exactly:
  // a name of another scope is not used as a substitute, so callers have to ask for the global
  // scope themselves.
  int32_t FindNamedRange(std::u16string_view name, int32_t sheet) override {
    for (size_t i = 0; i < Names.size(); ++i)
      if (Names[i].Sheet == sheet && Up(Names[i].Name) == Up(name)) return static_cast<int32_t>(i + 1);
    return -1;
  }
  // Entries store 0-based sheets, while the results count from 1. For an external entry the text
  // holds book and sheet together: "[Book.xls]Sheet1" is split at the bracket into "Book.xls" and
  // "Sheet1", and that one sheet name serves as both ends.
  void GetSheetsFromExternSheet(int32_t externSheet, int32_t& sheet1, int32_t& sheet2, bool& externalFile,
                                std::u16string& book, bool, std::u16string& name1, std::u16string& name2) override {
    const TExternSheet& e = ExternSheets.at(static_cast<size_t>(externSheet));
    externalFile = !e.Book.empty();
    book = externalFile ? e.Book.substr(1, e.Book.find(u']') - 1) : std::u16string();
    sheet1 = e.First + 1;
    sheet2 = e.Last + 1;
    name1 = externalFile ? e.Book.substr(e.Book.find(u']') + 1) : Sheets.at(static_cast<size_t>(e.First));
    name2 = externalFile ? name1 : Sheets.at(static_cast<size_t>(e.Last));
  }
  using TFormulaWorkbook::GetExternSheet;
  // Builds the text that the four-argument overload looks up: "[Book.xls]Sheet1" for another book,
  // "Sheet1:Sheet3" for a span in this one, and a single name when both ends are equal. The using
  // declaration above is needed because this override would otherwise hide that overload.
  int32_t GetExternSheet(std::u16string_view file, std::u16string_view sheet1, std::u16string_view sheet2) override {
    std::u16string text = file.empty() ? std::u16string() : u"[" + std::u16string(file) + u"]";
    text += sheet1;
    if (file.empty() && sheet2 != sheet1) text += u":" + std::u16string(sheet2);
    return GetExternSheet(text, false, false, false);
  }

  // IFormulaGlobals: external names by extern sheet.
  TExcelFile* Get_FormulaWorkbook() const override { return nullptr; }
  int32_t Get_ExternRefsCount() const override { return static_cast<int32_t>(ExternSheets.size()); }
  // The outputs are left as the caller set them, and GetSheetName gives an empty text. Sheet texts
  // for the tests come from GetSheetsFromExternSheet instead.
  void GetExternSheetRange(int32_t, int32_t&, int32_t&) const override {}
  std::u16string GetSheetName(int32_t, bool, bool, bool) const override { return {}; }
  // Looks up by extern-sheet entry first, then by position within it. An unknown entry or position
  // throws instead of giving an empty name.
  std::u16string GetName(int32_t externSheet, int32_t nameIndex, bool) const override {
    return ExternNames.at(externSheet).at(static_cast<size_t>(nameIndex));
  }
  using TFormulaWorkbook::GetSheetName;
};

// GetTokens hands over the result, so Parse must run first. The workbook is not const because
// references to other sheets may need new entries in it.
std::unique_ptr<TParsedTokenList> Parse(TTokenWorkbook& xls, const std::u16string& text) {
  TFormulaConvertTextToInternal parser(&xls, 1, false, text, true);
  parser.Parse();
  return parser.GetTokens();
}

// The workbook is passed twice, once as the workbook and once for its IFormulaGlobals side. The
// stored list is freed on return, so the public tokens must not point into it.
std::shared_ptr<ITokenList> Public(TTokenWorkbook& xls, const std::u16string& text) {
  auto stored = Parse(xls, text);
  return TFormulaConverterInternalToToken::Convert(&xls, *stored, &xls);
}

// The tokens come in a vector taken by value because they can only be moved, which an initializer
// list does not allow.
std::shared_ptr<ITokenList> ListOf(std::vector<std::unique_ptr<TToken>> tokens) {
  auto list = TTokenList_Create(static_cast<int32_t>(tokens.size()));
  for (auto& t : tokens) list->Add(std::move(t));
  return list;
}

} // namespace

TEST(PublicTokens, ConstructorsCheckThroughTheirSetters) {
  // The constructor takes up to 255 arguments, one more than the conversion to stored tokens
  // accepts.
  EXPECT_NO_THROW(TTokenFunction(u"SUM", 255));
  EXPECT_EQ(ErrorOf([] { TTokenFunction(u"SUM", 256); }),
            u"Invalid value for parameter \"ArgumentCount\": 256 is not on the range 0 - 255");
  EXPECT_EQ(ErrorOf([] { TTokenFunction(u"NOSUCHFUNCTION", 1); }),
            u"Function not found: \"NOSUCHFUNCTION\" on formula \"\"");
  EXPECT_EQ(ErrorOf([] { TTokenFunction(u"", 1); }), u"The parameter \"FunctionName\" cannot be null.");
  // "A1" would read as a cell reference, so it cannot serve as a name. Only the start of the
  // message is compared.
  EXPECT_NE(ErrorOf([] { TTokenName(u"A1", u"", u""); }).find(u"The range name \"A1\" contains invalid"),
            std::u16string::npos);
  // The cast to void makes this an expression; without it the statement would parse as a
  // declaration.
  EXPECT_EQ(ErrorOf([] { (void)TTokenData(TFormulaValue::Empty()); }), u"The parameter \"Data\" cannot be null.");
  EXPECT_EQ(ErrorOf([] { TTokenDataArray(nullptr); }), u"The parameter \"Data\" cannot be null.");
  EXPECT_EQ(ErrorOf([] { TTokenCellAddress(u"", TCellAddress()); }), u"The parameter \"Address\" cannot be null.");
  EXPECT_NE(ErrorOf([] { TTokenWhitespace(0, TTokenWhitespaceCharacter::Space, TTokenWhitespacePosition::BeforeToken); })
                .find(u"WhitespaceCount"),
            std::u16string::npos);
  // A refused value leaves the field as it was.
  TTokenFunction f(u"SUM", 2);
  EXPECT_THROW(f.Set_ArgumentCount(-1), ESarvexException);
  EXPECT_EQ(f.ArgumentCount(), 2);

  auto list = TTokenList_Create(2);
  list->Add(std::make_unique<TTokenMissingArgument>());
  // Inserting at 0 moves the missing argument to index 1, and removing index 0 brings it back.
  // Inserting may go up to Count, so 3 is refused for two tokens.
  list->Insert(0, std::make_unique<TTokenParenthesis>());
  EXPECT_EQ(list->Get_Item(0)->TokenType(), TTokenType::Parenthesis);
  EXPECT_THROW(list->Insert(3, std::make_unique<TTokenParenthesis>()), std::exception);
  list->RemoveAt(0);
  EXPECT_EQ(list->Count(), 1);
  EXPECT_THROW(list->RemoveAt(1), std::exception);
}

TEST(PublicTokens, StoredFormulasReadAsPublicTokens) {
  TTokenWorkbook xls;
  auto list = Public(xls, u"=A1+$B$2");
  // The count is asserted because the lines below index the list and cast without a check. The
  // order is postfix: both operands, then the plus. Public rows and columns count from 1.
  ASSERT_EQ(list->Count(), 3);
  const auto& a1 = static_cast<const TTokenCellAddress&>(*list->Get_Item(0));
  EXPECT_EQ(a1.Address().Row(), 1);
  EXPECT_EQ(a1.Address().Col(), 1);
  EXPECT_FALSE(a1.Address().RowAbsolute);
  const auto& b2 = static_cast<const TTokenCellAddress&>(*list->Get_Item(1));
  EXPECT_EQ(b2.Address().Row(), 2);
  EXPECT_TRUE(b2.Address().RowAbsolute && b2.Address().ColAbsolute);
  EXPECT_EQ(static_cast<const TTokenOperator&>(*list->Get_Item(2)).Operator, TOperator::Add);

  // A 3-D area names the first and last sheet; an integer is a number; spaces keep their place.
  list = Public(xls, u"=SUM(Sheet1:Sheet3!A1:C4, 5 )");
  // The five tokens are the area, the space before 5, the 5, the space before the closing
  // parenthesis and SUM. White space takes up places in the list but is not counted as an
  // argument, so SUM still has two.
  ASSERT_EQ(list->Count(), 5);
  const auto& area = static_cast<const TTokenCellRange&>(*list->Get_Item(0));
  EXPECT_EQ(area.Sheet1, u"Sheet1");
  EXPECT_EQ(area.Sheet2, u"Sheet3");
  EXPECT_EQ(area.Row2, 4);
  EXPECT_EQ(list->Get_Item(1)->TokenType(), TTokenType::Whitespace);
  EXPECT_EQ(static_cast<const TTokenData&>(*list->Get_Item(2)).Data().AsNumber(), 5.0);
  const auto& space = static_cast<const TTokenWhitespace&>(*list->Get_Item(3));
  EXPECT_EQ(space.Position, TTokenWhitespacePosition::BeforeCloseParen);
  const auto& sum = static_cast<const TTokenFunction&>(*list->Get_Item(4));
  EXPECT_EQ(sum.FunctionName(), u"SUM");
  EXPECT_EQ(sum.ArgumentCount(), 2);

  // A stored list without any tokens gives an empty public list, not null.
  EXPECT_EQ(TFormulaConverterInternalToToken::Convert(&xls, *std::make_unique<TParsedTokenList>(), &xls)->Count(), 0);
}

// Stored -> public -> stored gives the same tokens, names, user-defined calls, external names
// and empty strings included.
TEST(PublicTokens, StoredPublicStoredGivesTheSameTokens) {
  TTokenWorkbook xls;
  // Sheet 0 makes the name global, and 2 ties it to the second sheet, Data, which is why the
  // formula below writes Data!Local.
  xls.Names.push_back({u"Prices", 0});
  xls.Names.push_back({u"Local", 2});
  xls.AddUdf(u"MYUDF", TUserDefinedFunctionLocation::Internal);
  xls.AddUdf(u"EXTUDF", TUserDefinedFunctionLocation::External);
  const std::u16string texts[] = {
      u"=A1+$B$2",
      u"=SUM(A1:B2)*-C3%",
      u"=Data!A1*2",
      u"=SUM(Sheet1:Sheet3!$A$1:C4)",
      u"=Prices+Data!Local",
      u"=\"\"&A1&\"x\"",
      u"=MYUDF(1,2)+EXTUDF()",
      u"=SUM(MYUDF(A1),3)",
      u"=[Book.xls]Sheet1!Rate*2",
      u"=IF(A1,,\n2)+ 1",
      u"={1,2;3,4}",
      u"=(A1:B2 B2:C3)",
      u"=SUM((A1,B2))",
      u"=#REF!+TRUE+#N/A",
      u"=PI()+70000+3.5",
  };
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(morvaine::runtime::Utf16ToUtf8(text));
    auto stored = Parse(xls, text);
    auto list = TFormulaConverterInternalToToken::Convert(&xls, *stored, &xls);
    auto back = TFormulaConverterTokenToInternal::Convert(&xls, *list);
    // The counts have to agree before the loop, since it reads both lists at the same index. The
    // workbook is shared by all the texts, so the way back must find the entries that parsing
    // made.
    ASSERT_EQ(back->Count(), stored->Count()) << ListText(*back) << " vs " << ListText(*stored);
    for (int32_t i = 0; i < stored->Count(); ++i)
      EXPECT_TRUE(stored->GetToken(i)->Same(back->GetToken(i))) << i << ": " << ListText(*back);
  }
}

TEST(PublicTokens, PublicTokensBecomeStoredTokens) {
  TTokenWorkbook xls;
  // A sheet name makes a 3-D reference through the extern-sheet entry of that sheet.
  auto stored = TFormulaConverterTokenToInternal::Convert(
      &xls, *ListOf([] {
        std::vector<std::unique_ptr<TToken>> t;
        // The sheet is given inside the address and not as a separate argument. Data is the second
        // sheet, so the entry expected below has 0-based ends of 1 and 1.
        t.push_back(std::make_unique<TTokenCellAddress>(u"", TCellAddress(u"Data", 1, 1, false, false)));
        return t;
      }()));
  ASSERT_EQ(stored->Count(), 1);
  EXPECT_EQ(stored->GetToken(0)->GetBaseId(), 0x3A); // in the value class a cell formula gives it
  EXPECT_EQ(xls.ExternSheets.at(static_cast<size_t>(stored->GetToken(0)->Get_ExternSheet())),
            (TFormulaWorkbook::TExternSheet{u"", 1, 1}));

  // Whole numbers up to 65535 are integers; SUM is a variable call, PI a fixed one.
  struct Case {
    TFormulaValue Value;
    int32_t Id;
  } data[] = {{TFormulaValue(3.0), 0x1E}, {TFormulaValue(3.5), 0x1F}, {TFormulaValue(70000.0), 0x1F},
              {TFormulaValue(-1.0), 0x1F}, {TFormulaValue(u""), 0x17}};
  // One operand alone is a complete formula, so each value can be converted without an operator.
  // Besides the upper limit, a negative or fractional value also falls back to the number token.
  for (const Case& c : data) {
    std::vector<std::unique_ptr<TToken>> t;
    t.push_back(std::make_unique<TTokenData>(c.Value));
    EXPECT_EQ(TFormulaConverterTokenToInternal::Convert(&xls, *ListOf(std::move(t)))->GetToken(0)->GetId(), c.Id);
  }
  std::vector<std::unique_ptr<TToken>> t;
  // PI leaves one operand and SUM takes it, so the two tokens form SUM(PI()). The mask 0x1F drops
  // the class bits, as 0x22 and 0x42 both give 0x02, so the test does not depend on the class
  // chosen.
  t.push_back(std::make_unique<TTokenFunction>(u"PI", 0));
  t.push_back(std::make_unique<TTokenFunction>(u"SUM", 1));
  stored = TFormulaConverterTokenToInternal::Convert(&xls, *ListOf(std::move(t)));
  EXPECT_EQ(stored->GetToken(0)->GetId() & 0x1F, 0x01);
  EXPECT_EQ(stored->GetToken(1)->GetId() & 0x1F, 0x02);
}

// Tokens off the grid, calls with too many arguments, unknown names and lists that are no
// formula are refused with a message and no result.
TEST(PublicTokens, BadPublicTokensAreRefused) {
  TTokenWorkbook xls;
  // Lets each case fill its vector in place and returns the finished list. The list is built
  // before refusal is entered, so a constructor that throws fails the test instead of counting as
  // a refusal.
  const auto one = [](auto make) {
    std::vector<std::unique_ptr<TToken>> t;
    make(t);
    return ListOf(std::move(t));
  };
  // Turns the outcome into text: the message of the exception, or "accepted" when the conversion
  // returns. Other exception types are not caught and fail the test.
  const auto refusal = [&](const std::shared_ptr<ITokenList>& list) {
    try {
      TFormulaConverterTokenToInternal::Convert(&xls, *list);
    } catch (const ESarvexException& e) {
      return std::string(e.what());
    }
    return std::string("accepted");
  };
  // Starts from a valid address and then sets row and column, so a row of 0 gets into the token
  // and is left for the conversion to refuse.
  const auto cell = [](int32_t row, int32_t col) {
    TCellAddress a(1, 1);
    a.Set_Row(row);
    a.Set_Col(col);
    return a;
  };
  EXPECT_NE(refusal(one([&](auto& t) { t.push_back(std::make_unique<TTokenCellAddress>(u"", cell(0, 1))); })),
            "accepted");
  EXPECT_NE(refusal(one([](auto& t) {
              // The last row is 1048577, one past the 1048576 rows of the grid when counted from
              // 1.
              t.push_back(std::make_unique<TTokenCellRange>(u"", u"", u"", 1, 1, 1048577, 1, false, false, false, false));
            })),
            "accepted");
  EXPECT_NE(refusal(one([](auto& t) {
              t.push_back(std::make_unique<TTokenRelativeCellAddress>(u"", u"", 5000000, 0));
            })),
            "accepted");
  // 254 arguments are accepted, 255 refused with message 32.
  for (const int32_t count : {254, 255}) {
    auto list = one([&](auto& t) {
      // The operands match the argument count exactly, so 255 is refused for the limit and not for
      // missing operands.
      for (int32_t i = 0; i < count; ++i) t.push_back(std::make_unique<TTokenData>(TFormulaValue(1.0)));
      t.push_back(std::make_unique<TTokenFunction>(u"SUM", count));
    });
    EXPECT_EQ(refusal(list), count == 254 ? "accepted" : "Too much arguments on function: \"SUM\"");
  }
  // A call that takes more operands than there are, and operands left over.
  EXPECT_NE(refusal(one([](auto& t) {
              t.push_back(std::make_unique<TTokenData>(TFormulaValue(1.0)));
              t.push_back(std::make_unique<TTokenFunction>(u"SUM", 3));
            })),
            "accepted");
  EXPECT_NE(refusal(one([](auto& t) {
              t.push_back(std::make_unique<TTokenData>(TFormulaValue(1.0)));
              t.push_back(std::make_unique<TTokenData>(TFormulaValue(2.0)));
            })),
            "accepted");
  // The token can be made without knowing the workbook; the name is looked up during conversion,
  // where an unknown one is refused.
  EXPECT_EQ(refusal(one([](auto& t) { t.push_back(std::make_unique<TTokenName>(u"Missing", u"", u"")); })),
            "Can't find named range \"Missing\"");
  EXPECT_NE(refusal(one([](auto& t) { t.push_back(std::make_unique<TTokenUnsupported>()); })), "accepted");
  // The token itself accepts a count of 300, but a stored white-space token holds at most 255. The
  // number after it makes the list a whole formula, so the count is the only reason to refuse it.
  EXPECT_NE(refusal(one([](auto& t) {
              t.push_back(std::make_unique<TTokenWhitespace>(300, TTokenWhitespaceCharacter::Space,
                                                             TTokenWhitespacePosition::BeforeToken));
              t.push_back(std::make_unique<TTokenData>(TFormulaValue(1.0)));
            })),
            "accepted");
}
