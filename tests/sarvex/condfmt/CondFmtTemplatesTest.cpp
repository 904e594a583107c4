// Rule kinds XLS has no condition for: the formula each is written with, and the template id with
// its 16 parameter bytes from which reading restores the kind.
#include "sarvex/condfmt/CondFmtTemplates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Unicode.h"
#include "sarvex/condfmt/ConditionalFormatRuleDXF.h"
#include "sarvex/formula/FormulaConvertBiff8ToInternal.h"
#include "sarvex/formula/FormulaConvertInternalToBiff8.h"
#include "sarvex/formula/FunctionCache.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/records/ExcelRange.h"

using namespace sarvex;
using morvaine::runtime::Utf16ToUtf8;

namespace {

using K = TConditionalFormatKind;
using TRule = TConditionalFormatRuleDXF;
using T = TCondFmtTemplates;

// The rule carries priority 1, an empty identifier and no formula, so a text kind built this way
// stands for a text rule without text.
std::unique_ptr<TRule> Rule(K kind) { return std::make_unique<TRule>(kind, u"", 0, 1, false); }

// With literal set, the text is stored as a string, so ab prints as "ab" in quotes; without it the
// text is read as a formula, so =$B$1 becomes a reference to that cell.
std::unique_ptr<TRule> TextRule(K kind, const std::u16string& text, bool literal) {
  return TRule::CreateText(kind, u"", 0, 1, false, nullptr, text, 0, 0, false, literal);
}

// Row and column are 0-based and name the cell from which relative references are printed. The
// default 0, 0 is A1, the top-left cell of the ranges used here, which is why the expected
// formulas speak of A1.
std::string CondFmtTemplatesText(const TParsedTokenList* tokens, int32_t row = 0, int32_t col = 0) {
  return Utf16ToUtf8(TRule::GenericFormulaText(tokens, nullptr, row, col, false));
}

// The tokens through BIFF8 bytes and back: jumps and classes must survive the encoder.
std::string ThroughBiff8(TParsedTokenList& tokens, TFunctionCache& cache) {
  int32_t rpn = 0;
  const std::vector<uint8_t> bytes =
      TFormulaConvertInternalToBiff8::GetTokenData(nullptr, tokens, TFormulaType::CondFmt, rpn);
  // The token length must cover the whole output: these formulas are expected to leave no bytes
  // after their tokens. A mismatch is reported, but the parse and the text comparison still run.
  EXPECT_EQ(static_cast<size_t>(rpn), bytes.size());
  auto back = TFormulaConvertBiff8ToInternal::Create().ParseRPN(nullptr, -1, -1, bytes, 0, rpn, true, &cache);
  return CondFmtTemplatesText(back.get());
}

} // namespace

// Builds the formula for each rule kind that has one, prints it, then sends it through BIFF8 and
// prints it again; both texts must equal the same expected string. Afterwards it checks that cell
// references stay relative and that building a formula leaves the rule's own tokens alone.
TEST(CondFmtTemplates, StandardFormulaOfEachKind) {
  TFunctionCache cache;
  const TExcelRange range(0, 0, 9, 0); // $A$1:$A$10
  // The white space follows the token order of the files other programs write; this printer
  // puts each space before the operand that follows it.
  struct TCase {
    // Goes into the failure messages, since one loop runs all the cases.
    const char* Name;
    std::unique_ptr<TRule> Rule;
    std::string Formula;
  };
  // The rank is capped by the count: with 4 numbers in the range, MIN(10,4) asks LARGE for the
  // 4th. The percent form rounds down, so 10 numbers give INT(1) and the largest one decides; 5
  // numbers give INT(0.5), which is 0, a rank LARGE and SMALL do not accept, and the formula falls
  // back to MAX or MIN.
  const auto topN = [](bool bottom, bool percent) {
    return TRule::CreateTopN(u"", 0, 1, false, 10, bottom, percent);
  };
  // A stdDev of 0 compares with the average itself, and include then chooses between > and >=. The
  // inner IFs turn errors and blanks into empty text, which AVERAGE skips in an array. Any other
  // stdDev compares the distance from the average with that many deviations: 2 gives *(2) above
  // and *(-2) below, with >= or <= even though include is false.
  const auto average = [](bool below, bool include, int32_t stdDev) {
    return TRule::CreateAboveAverage(u"", 0, 1, false, below, include, stdDev);
  };
  // The month formulas need a second branch at the turn of the year: in January MONTH(TODAY())-1
  // is 0, which no date has, so December of the year before is matched separately. Weeks run from
  // Sunday, weekday 1. On a Wednesday, weekday 4, this week reaches 3 days back and 3 days ahead,
  // last week covers 4 to 10 days back, and next week 4 to 10 days ahead.
  const auto period = [](TTimePeriod p) { return TRule::CreateTimePeriod(u"", 0, 1, false, p); };
  TCase cases[] = {
      {"top 10", topN(false, false), "=LARGE(($A$1:$A$10),MIN( 10,COUNT($A$1:$A$10)))<=A1"},
      {"bottom 10", topN(true, false), "=SMALL(($A$1:$A$10),MIN( 10,COUNT($A$1:$A$10)))>=A1"},
      {"top 10%", topN(false, true),
       "=IF(INT(COUNT($A$1:$A$10)*10%)>0,LARGE($A$1:$A$10,INT(COUNT($A$1:$A$10)*10%)),MAX( $A$1:$A$10))<=A1"},
      {"bottom 10%", topN(true, true),
       "=IF(INT(COUNT($A$1:$A$10)*10%)>0,SMALL($A$1:$A$10,INT(COUNT($A$1:$A$10)*10%)),MIN( $A$1:$A$10))>=A1"},
      {"unique", Rule(K::UniqueValues), "=AND(COUNTIF($A$1:$A$10, A1)=1,NOT(ISBLANK(A1)))"},
      {"duplicates", Rule(K::DuplicateValues), "=AND(COUNTIF($A$1:$A$10, A1)>1,NOT(ISBLANK(A1)))"},
      {"contains", TextRule(K::ContainsText, u"ab", true), "=NOT(ISERROR(SEARCH(\"ab\",A1)))"},
      {"not contains", TextRule(K::NotContainsText, u"ab", true), "=ISERROR(SEARCH(\"ab\",A1))"},
      {"begins", TextRule(K::BeginsWith, u"ab", true), "=LEFT(A1,LEN(\"ab\"))=\"ab\""},
      {"ends", TextRule(K::EndsWith, u"ab", true), "=RIGHT(A1,LEN(\"ab\"))=\"ab\""},
      {"contains a reference", TextRule(K::ContainsText, u"=$B$1", false), "=NOT(ISERROR(SEARCH($B$1,A1)))"},
      {"text rule without text", Rule(K::ContainsText), "=NOT(ISERROR(SEARCH(\"\",A1)))"},
      {"blanks", Rule(K::ContainsBlanks), "=LEN(TRIM(A1))=0"},
      {"no blanks", Rule(K::NotContainsBlanks), "=LEN(TRIM(A1))>0"},
      {"errors", Rule(K::ContainsErrors), "=ISERROR(A1)"},
      {"no errors", Rule(K::NotContainsErrors), "=NOT(ISERROR(A1))"},
      {"above average", average(false, false, 0),
       "=A1>AVERAGE( IF(ISERROR($A$1:$A$10), \"\", IF(ISBLANK($A$1:$A$10), \"\", $A$1:$A$10)))"},
      {"above or equal", average(false, true, 0),
       "=A1>=AVERAGE( IF(ISERROR($A$1:$A$10), \"\", IF(ISBLANK($A$1:$A$10), \"\", $A$1:$A$10)))"},
      {"below", average(true, false, 0),
       "=A1<AVERAGE( IF(ISERROR($A$1:$A$10), \"\", IF(ISBLANK($A$1:$A$10), \"\", $A$1:$A$10)))"},
      {"below or equal", average(true, true, 0),
       "=A1<=AVERAGE( IF(ISERROR($A$1:$A$10), \"\", IF(ISBLANK($A$1:$A$10), \"\", $A$1:$A$10)))"},
      {"2 deviations above", average(false, false, 2), "=(A1-AVERAGE($A$1:$A$10))>=STDEVP($A$1:$A$10)*(2)"},
      {"2 deviations below", average(true, false, 2), "=(A1-AVERAGE($A$1:$A$10))<=STDEVP($A$1:$A$10)*(-2)"},
      {"today", period(TTimePeriod::Today), "=FLOOR(A1,1)=TODAY()"},
      {"yesterday", period(TTimePeriod::Yesterday), "=FLOOR(A1,1)=TODAY()-1"},
      {"tomorrow", period(TTimePeriod::Tomorrow), "=FLOOR(A1,1)=TODAY()+1"},
      {"last 7 days", period(TTimePeriod::Last7Days), "=AND(TODAY()-FLOOR(A1,1)<=6,FLOOR(A1,1)<=TODAY())"},
      {"this month", period(TTimePeriod::ThisMonth), "=AND(MONTH(A1)=MONTH(TODAY()),YEAR(A1)=YEAR(TODAY()))"},
      {"last month", period(TTimePeriod::LastMonth),
       "=OR(AND(MONTH(A1)=MONTH(TODAY())-1,YEAR(A1)=YEAR(TODAY())),AND(MONTH(A1)=12,MONTH(TODAY())=1,YEAR(A1)="
       "YEAR(TODAY())-1))"},
      {"next month", period(TTimePeriod::NextMonth),
       "=OR(AND(MONTH(A1)=MONTH(TODAY())+1,YEAR(A1)=YEAR(TODAY())),AND(MONTH(A1)=1,MONTH(TODAY())=12,YEAR(A1)="
       "YEAR(TODAY())+1))"},
      {"this week", period(TTimePeriod::ThisWeek),
       "=AND(TODAY()-ROUNDDOWN(A1,0)<=WEEKDAY(TODAY())-1,ROUNDDOWN(A1,0)-TODAY()<=7-WEEKDAY(TODAY()))"},
      {"last week", period(TTimePeriod::LastWeek),
       "=AND(TODAY()-ROUNDDOWN(A1,0)>=(WEEKDAY(TODAY())),TODAY()-ROUNDDOWN(A1,0)<(WEEKDAY(TODAY())+7))"},
      {"next week", period(TTimePeriod::NextWeek),
       "=AND(ROUNDDOWN(A1,0)-TODAY()>(7-WEEKDAY(TODAY())),ROUNDDOWN(A1,0)-TODAY()<(15-WEEKDAY(TODAY())))"},
  };
  for (TCase& c : cases) {
    T::TStandardFormula f = T::GetStandardFormula(*c.Rule, &cache, range);
    // A built formula belongs to the result, and Tokens only points into it. This is asserted
    // because the next lines dereference Tokens.
    ASSERT_TRUE(f.Owned && f.Tokens == f.Owned.get()) << c.Name;
    EXPECT_EQ(CondFmtTemplatesText(f.Tokens), c.Formula) << c.Name;
    EXPECT_EQ(ThroughBiff8(*f.Tokens, cache), c.Formula) << c.Name;
  }
  // The cell reference is relative: printed for B3 it names B3.
  auto errors = Rule(K::ContainsErrors);
  // The temporary result lives until the end of the full expression, so its tokens are still there
  // while the text is printed. Row 2, column 1 is B3.
  EXPECT_EQ(CondFmtTemplatesText(T::GetStandardFormula(*errors, &cache, range).Tokens, 2, 1), "=ISERROR(B3)");
  // The text is copied: the rule keeps its own list.
  auto begins = TextRule(K::BeginsWith, u"ab", true);
  { T::TStandardFormula f = T::GetStandardFormula(*begins, &cache, range); }
  // The built formula has already been destroyed by the inner scope, so a token shared between the
  // two lists would be gone by now.
  EXPECT_EQ(CondFmtTemplatesText(begins->Formula1.get()), "=\"ab\"");
}

// Covers the kinds for which nothing is built. An expression rule hands out its own Formula1
// without giving up ownership, so Tokens is valid only as long as the rule keeps that list; the
// other kinds yield neither tokens nor an owned list.
TEST(CondFmtTemplates, KindsWithoutStandardFormula) {
  TFunctionCache cache;
  const TExcelRange range(0, 0, 0, 0);
  auto expression = TRule::CreateFormula(K::Expression, u"", 0, 1, false, nullptr, u"=A1>1", u"", 0, 0, false);
  T::TStandardFormula own = T::GetStandardFormula(*expression, &cache, range);
  EXPECT_FALSE(own.Owned);
  EXPECT_EQ(own.Tokens, expression->Formula1.get());
  for (K kind : {K::CellIs, K::ColorScale, K::DataBar, K::IconSet}) {
    auto rule = Rule(kind);
    T::TStandardFormula none = T::GetStandardFormula(*rule, &cache, range);
    EXPECT_TRUE(!none.Owned && !none.Tokens) << static_cast<int>(kind);
  }
}

// Takes each rule through writing and reading: the template id is computed, the parameter bytes
// are appended and compared, and a plain formula rule is then turned back into the original kind
// from the id, the bytes and the formula.
TEST(CondFmtTemplates, TemplatesRoundTripTheirParameters) {
  struct TCase {
    const char* Name;
    std::unique_ptr<TRule> Rule;
    int32_t Template;
    std::vector<uint8_t> Params; // the leading bytes; the rest are 0
  };
  // The rank is stored low byte first after the flags: 300 is 0x012C, hence 0x2C, 0x01. The flag
  // byte is 3 for top with percent and 0 for bottom without. The text kinds share id 8 and differ
  // only in the first byte, 0 to 3, whereas the averages have an id for each direction, with or
  // without equality, and keep the number of deviations in the first byte.
  TCase cases[] = {
      {"cell is", Rule(K::CellIs), 0, {}},
      {"expression", Rule(K::Expression), 1, {}},
      {"colour scale", Rule(K::ColorScale), 2, {}},
      {"top 300 percent", TRule::CreateTopN(u"", 0, 1, false, 300, false, true), 5, {0x03, 0x2C, 0x01}},
      {"bottom 5", TRule::CreateTopN(u"", 0, 1, false, 5, true, false), 5, {0x00, 0x05}},
      {"unique", Rule(K::UniqueValues), 7, {}},
      {"contains", TextRule(K::ContainsText, u"x", true), 8, {0}},
      {"not contains", TextRule(K::NotContainsText, u"x", true), 8, {1}},
      {"not contains a reference", TextRule(K::NotContainsText, u"=$B$1", false), 8, {1}},
      {"begins", TextRule(K::BeginsWith, u"x", true), 8, {2}},
      {"ends", TextRule(K::EndsWith, u"x", true), 8, {3}},
      {"blanks", Rule(K::ContainsBlanks), 9, {}},
      {"no errors", Rule(K::NotContainsErrors), 12, {}},
      {"yesterday", TRule::CreateTimePeriod(u"", 0, 1, false, TTimePeriod::Yesterday), 17, {1}},
      {"tomorrow", TRule::CreateTimePeriod(u"", 0, 1, false, TTimePeriod::Tomorrow), 16, {6}},
      {"this month", TRule::CreateTimePeriod(u"", 0, 1, false, TTimePeriod::ThisMonth), 24, {9}},
      {"next week", TRule::CreateTimePeriod(u"", 0, 1, false, TTimePeriod::NextWeek), 22, {7}},
      {"above", TRule::CreateAboveAverage(u"", 0, 1, false, false, false, 0), 25, {}},
      {"below, 3 deviations", TRule::CreateAboveAverage(u"", 0, 1, false, true, false, 3), 26, {3}},
      {"above or equal", TRule::CreateAboveAverage(u"", 0, 1, false, false, true, 0), 29, {}},
      {"below or equal", TRule::CreateAboveAverage(u"", 0, 1, false, true, true, 0), 30, {}},
      {"duplicates", Rule(K::DuplicateValues), 27, {}},
  };
  TFunctionCache cache;
  const TExcelRange range(0, 0, 9, 0);
  for (TCase& c : cases) {
    const int32_t id = T::CalcTemplate(*c.Rule);
    EXPECT_EQ(id, c.Template) << c.Name;
    // Three filler bytes make the offset matter: the block must be appended at position 3, giving
    // 19 bytes in all.
    std::vector<uint8_t> data(3, 0xEE); // the parameters follow other bytes
    T::WriteTemplateParams(*c.Rule, id, data, 3);
    // Asserted because the comparison below skips the first three bytes and needs them to exist.
    ASSERT_EQ(data.size(), 3u + T::ParamsSize) << c.Name;
    std::vector<uint8_t> expected(T::ParamsSize, 0);
    std::copy(c.Params.begin(), c.Params.end(), expected.begin());
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + 3, data.end()), expected) << c.Name;

    // What a reader sees: a formula rule holding the standard formula, then the template.
    auto read = Rule(c.Rule->Kind == K::CellIs ? K::CellIs : K::Expression);
    // The formula has to be in place before the parameters are read, since text rules get their
    // text back from it. Cell-is, colour scale and the bare expression rule have no owned formula,
    // so Formula1 stays null for them.
    read->Formula1 = std::move(T::GetStandardFormula(*c.Rule, &cache, range).Owned);
    T::ReadTemplateParams(data, *read, id, 3);
    EXPECT_EQ(read->Kind, c.Rule->Kind) << c.Name;
    EXPECT_EQ(read->IsBottom, c.Rule->IsBottom) << c.Name;
    EXPECT_EQ(read->IsPercent, c.Rule->IsPercent) << c.Name;
    EXPECT_EQ(read->Rank, c.Rule->Rank) << c.Name;
    EXPECT_EQ(read->TimePeriod, c.Rule->TimePeriod) << c.Name;
    EXPECT_EQ(read->IsBelowAverage, c.Rule->IsBelowAverage) << c.Name;
    EXPECT_EQ(read->IncludeAverage, c.Rule->IncludeAverage) << c.Name;
    EXPECT_EQ(read->StdDev, c.Rule->StdDev) << c.Name;
    // CondFmtTemplatesText rules come back with their text alone: the literal, or the reference.
    if (id == 8) EXPECT_EQ(CondFmtTemplatesText(read->Formula1.get()), CondFmtTemplatesText(c.Rule->Formula1.get())) << c.Name;
  }
}

// Checks what reading a template does to a formula that is already there: id 27 changes the kind
// and keeps it, id 7 changes the kind and drops it, and input that cannot be used changes neither
// kind nor formula.
TEST(CondFmtTemplates, ReadingKeepsOrDiscardsTheFormula) {
  std::vector<uint8_t> params(T::ParamsSize, 0);
  const auto formulaRule = [] {
    return TRule::CreateFormula(K::Expression, u"", 0, 1, false, nullptr, u"=A1>1", u"", 0, 0, false);
  };
  auto duplicates = formulaRule();
  T::ReadTemplateParams(params, *duplicates, 27, 0);
  EXPECT_EQ(duplicates->Kind, K::DuplicateValues);
  EXPECT_EQ(CondFmtTemplatesText(duplicates->Formula1.get()), "=A1>1");
  auto unique = formulaRule();
  T::ReadTemplateParams(params, *unique, 7, 0);
  EXPECT_EQ(unique->Kind, K::UniqueValues);
  EXPECT_FALSE(unique->Formula1);

  // Ids without a meaning, and parameters that are not all there, leave the rule as read.
  for (int32_t id : {6, 13, 14, 28, 31, 255}) {
    // A fresh rule for each id, so that one id cannot hide the effect of another.
    auto rule = formulaRule();
    T::ReadTemplateParams(params, *rule, id, 0);
    EXPECT_EQ(rule->Kind, K::Expression) << id;
    EXPECT_TRUE(rule->Formula1) << id;
  }
  // One rule goes through all three calls. Id 7 would change the kind and drop the formula, as
  // shown above, so a single accepted call would show. The block needs 16 bytes: the first call
  // offers 15, the second has 15 left after offset 1, and the third starts before the data.
  auto shortParams = formulaRule();
  T::ReadTemplateParams(std::span<const uint8_t>(params).first(15), *shortParams, 7, 0);
  T::ReadTemplateParams(params, *shortParams, 7, 1);
  T::ReadTemplateParams(params, *shortParams, 7, -1);
  EXPECT_EQ(shortParams->Kind, K::Expression);
  EXPECT_TRUE(shortParams->Formula1);
}

// Reading back a text rule depends on the operator byte and on the exact shape of the formula. A
// match changes the kind and leaves only the text; a mismatch must leave the rule untouched.
TEST(CondFmtTemplates, TextRecognitionNeedsTheStandardShape) {
  TFunctionCache cache;
  const TExcelRange range(0, 0, 0, 0);
  std::vector<uint8_t> params(T::ParamsSize, 0);
  // A text given as a reference is recognised where it appears once (contains, does not contain);
  // begins and ends with repeat it and keep the formula template.
  EXPECT_EQ(T::CalcTemplate(*TextRule(K::NotContainsText, u"=$B$1", false)), 8);
  // Kept in a variable because the same rule is moved into the cases below; it cannot be used
  // after that.
  auto byReference = TextRule(K::BeginsWith, u"=$B$1", false);
  EXPECT_EQ(T::CalcTemplate(*byReference), 1);

  // Formulas of the standard shapes, read back as formula rules.
  struct TCase {
    const char* Name;
    // Written to the first parameter byte: 0 contains, 1 does not contain, 2 begins with, 3 ends
    // with. The value is what the reader is told to look for, which need not fit the source
    // formula.
    uint8_t Operator;
    std::unique_ptr<TRule> Source;
    bool Recognised;
  };
  // The refusals each break one condition: RIGHT stands where LEFT is expected, a reference stands
  // where the repeated literal is expected, the contains formula has an outer NOT that operator 1
  // does not allow, and operator 4 is outside 0 to 3.
  TCase cases[] = {
      {"begins with", 2, TextRule(K::BeginsWith, u"ab", true), true},
      {"ends with, asked as begins", 2, TextRule(K::EndsWith, u"ab", true), false},
      {"reference for the text", 2, std::move(byReference), false},
      {"one token more", 1, TextRule(K::ContainsText, u"ab", true), false},
      {"unknown operator", 4, TextRule(K::NotContainsText, u"ab", true), false},
  };
  for (TCase& c : cases) {
    auto rule = Rule(K::Expression);
    rule->Formula1 = std::move(T::GetStandardFormula(*c.Source, &cache, range).Owned);
    // Printed before the call, so that a refused rule can be compared with its earlier formula.
    const std::string formula = CondFmtTemplatesText(rule->Formula1.get());
    params[0] = c.Operator;
    EXPECT_EQ(T::CalcTextTemplate(params, *rule, 0), c.Recognised) << c.Name;
    // The only case that is recognised uses operator 2, so BeginsWith is the one kind a match can
    // give here.
    EXPECT_EQ(rule->Kind, c.Recognised ? K::BeginsWith : K::Expression) << c.Name;
    EXPECT_EQ(CondFmtTemplatesText(rule->Formula1.get()), c.Recognised ? "=\"ab\"" : formula) << c.Name;
  }
  auto none = Rule(K::Expression);
  EXPECT_FALSE(T::CalcTextTemplate(params, *none, 0));
}
