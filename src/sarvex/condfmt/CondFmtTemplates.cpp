/*
 * Translates a conditional format rule into its equivalent worksheet formula, and into a template
 * id with a small parameter block, and back. GetStandardFormula picks a builder by rule kind, and
 * the builders chain tokens through TFormulaBuilder in reverse Polish order. For writing,
 * CalcTemplate chooses the id and WriteTemplateParams fills the block that goes with it. For
 * reading, ReadTemplateParams sets the rule from both. Text rules also depend on the formula:
 * CalcTextTemplate matches it token by token against what the text builders produce, so the two
 * sides must change together.
 */
#include "sarvex/condfmt/CondFmtTemplates.h"

#include "sarvex/condfmt/ConditionalFormatRuleDXF.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/AttrToken.h"
#include "sarvex/formula/BaseFunctionToken.h"
#include "sarvex/formula/BaseRefOpToken.h"
#include "sarvex/formula/BaseRefToken.h"
#include "sarvex/formula/CellFunctionData.h"
#include "sarvex/formula/DataToken.h"
#include "sarvex/formula/FunctionCache.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/ParsedTokenListBuilder.h"
#include "sarvex/formula/RefNToken.h"
#include "sarvex/formula/StaticToken.h"
#include "sarvex/formula/XlsFunction.h"
#include "sarvex/records/ExcelRange.h"

namespace sarvex {

namespace {

// Token ids of function calls: fixed or variable argument count, value, reference or array class.
constexpr uint8_t FuncV = 0x41, FuncVarV = 0x42, FuncVarR = 0x22, FuncA = 0x61;
constexpr uint8_t OpAdd = 0x03, OpSub = 0x04, OpMul = 0x05, OpLT = 0x09, OpLE = 0x0A, OpEQ = 0x0B, OpGE = 0x0C,
                  OpGT = 0x0D, OpPercent = 0x14;
constexpr int32_t StrTokenId = 0x17;

// An unknown name raises an internal error instead of returning null, so callers use the result
// without a check.
const TCellFunctionData* Function(std::u16string_view name) {
  const TCellFunctionData* data = TXlsFunction::GetData(name);
  if (!data) XlsMessages::ThrowException(XlsErr::ErrInternal);
  return data;
}

// Builds one formula in reverse Polish order over the first range of a format.
class TFormulaBuilder {
public:
  TFormulaBuilder(TFunctionCache* cache, const TExcelRange& range) : FCache(cache), FRange(range) {
    // Func passes the cache on and Sp dereferences it, so a missing one is refused before a token
    // is added.
    if (!cache) XlsMessages::ThrowException(XlsErr::ErrInternal);
  }

  // The cell being evaluated.
  TFormulaBuilder& Cell() { return Add(new TRefNToken(0x4C, 0, 0, false, false, 2)); }
  // The first range, absolute.
  TFormulaBuilder& Range(int32_t id = 0x25) {
    // The id carries the token class: the default 0x25 is an area of reference class, and the
    // average formula passes 0x65 for array class.
    return Add(new TAreaToken(id, FRange.FirstRow, FRange.FirstCol, true, true, FRange.LastRow, FRange.LastCol, true,
                              true));
  }
  // The arguments must already have been added, in order, because the call takes the last argCount
  // operands before it.
  TFormulaBuilder& Func(std::u16string_view name, int32_t argCount, uint8_t id) {
    return Add(TParsedTokenListBuilder::GetParsedFormula(id, Function(name), static_cast<uint8_t>(argCount), FCache));
  }
  TFormulaBuilder& Op(uint8_t id) { return Add(TParsedTokenListBuilder::GetParsedOp(id)); }
  TFormulaBuilder& Int(int32_t value) { return Add(new TIntDataToken(value)); }
  TFormulaBuilder& Num(double value) { return Add(new TNumDataToken(value)); }
  TFormulaBuilder& Empty() { return Add(new TStrDataToken(u"", false, u"")); }
  TFormulaBuilder& Paren() { return Add(TParenToken::Instance()); }
  // A space does not alter the result, but it is a token of its own and so counts in the targets
  // given to If and Goto.
  TFormulaBuilder& Sp() { return Add(FCache->GetAttrSpaceToken(0, 1, false)); }
  TFormulaBuilder& Volatile() { return Add(TAttrVolatileToken::Instance()); }
  // The target is the zero-based index, in this formula's token list, of the first token of the
  // false branch.
  TFormulaBuilder& If(int32_t target) { return Add(new TAttrOptIfToken(target)); }
  // The target is the index of the token just after the IF call that the branch belongs to.
  TFormulaBuilder& Goto(int32_t target) { return Add(new TAttrGotoToken(target)); }
  TFormulaBuilder& Today() { return Func(u"TODAY", 0, FuncV); }
  // A text rule's tokens; the empty string when the rule has none, so the formula stays whole.
  TFormulaBuilder& Text(const TParsedTokenList* text) {
    if (!text || text->Count() == 0) return Empty();
    TCondFmtTemplates::CopyTokens(text, FBuilder);
    return *this;
  }
  std::unique_ptr<TParsedTokenList> Done() { return FBuilder.ToParsedTokenList(); }

private:
  TFormulaBuilder& Add(TBaseParsedToken* token) {
    FBuilder.Add(token);
    return *this;
  }
  TParsedTokenListBuilder FBuilder;
  TFunctionCache* FCache;
  TExcelRange FRange;
};

// Compares function indexes, not names, and gives false for a token that is not a function call.
bool IsFunction(const TBaseParsedToken* token, std::u16string_view name) {
  const auto* f = dynamic_cast<const TBaseFunctionToken*>(token);
  return f && f->GetFunctionData() && f->GetFunctionData()->Index() == Function(name)->Index();
}

bool IsString(const TBaseParsedToken* token) { return token->GetId() == StrTokenId; }
bool CondFmtTemplatesIsCellRef(const TBaseParsedToken* token) { return dynamic_cast<const TRefToken*>(token) != nullptr; }

// Asks for the whole block of ParamsSize bytes, even though the readers look only at its first
// few.
bool ParamsInside(std::span<const uint8_t> data, int32_t paramsPos) {
  return paramsPos >= 0 && static_cast<size_t>(paramsPos) + TCondFmtTemplates::ParamsSize <= data.size();
}

// Grows data if needed and clears the whole block, so bytes a rule kind does not set are written
// as 0. The pointer returned is valid only until data is next resized.
uint8_t* Params(std::vector<uint8_t>& data, int32_t paramsPos) {
  if (paramsPos < 0) XlsMessages::ThrowException(XlsErr::ErrInternal);
  const size_t end = static_cast<size_t>(paramsPos) + TCondFmtTemplates::ParamsSize;
  if (data.size() < end) data.resize(end, 0);
  std::fill(data.begin() + paramsPos, data.begin() + static_cast<std::ptrdiff_t>(end), uint8_t{0});
  return data.data() + paramsPos;
}

// These numbers are stored in the parameter block. They are spelled out case by case, so
// reordering TTimePeriod does not change them; they also follow a different order from the
// template ids.
int32_t DateOperator(TTimePeriod period) {
  switch (period) {
  case TTimePeriod::Today: return 0;
  case TTimePeriod::Yesterday: return 1;
  case TTimePeriod::Last7Days: return 2;
  case TTimePeriod::ThisWeek: return 3;
  case TTimePeriod::LastWeek: return 4;
  case TTimePeriod::LastMonth: return 5;
  case TTimePeriod::Tomorrow: return 6;
  case TTimePeriod::NextWeek: return 7;
  case TTimePeriod::NextMonth: return 8;
  case TTimePeriod::ThisMonth: return 9;
  }
  return 0;
}

} // namespace

// ---- Standard formulas

void TCondFmtTemplates::CopyTokens(const TParsedTokenList* source, TParsedTokenListBuilder& target) {
  if (!source) return;
  // Clones leave the source list intact, which lets one text be placed twice in the same formula.
  for (int32_t i = 0; i < source->Count(); ++i) target.Add(source->GetToken(i)->Clone());
}

// Tokens is what callers read; Owned is filled only when a formula had to be built. Cell value,
// color scale, data bar and icon set rules get no formula here.
TCondFmtTemplates::TStandardFormula TCondFmtTemplates::GetStandardFormula(TConditionalFormatRuleDXF& rule,
                                                                          TFunctionCache* cache,
                                                                          const TExcelRange& firstRange) {
  TStandardFormula result;
  using K = TConditionalFormatKind;
  switch (rule.Kind) {
  // Borrowed from the rule: the pointer holds only as long as rule.Formula1 is neither replaced
  // nor destroyed.
  case K::Expression: result.Tokens = rule.Formula1.get(); return result;
  case K::CellIs:
  case K::ColorScale:
  case K::DataBar:
  case K::IconSet: return result;
  case K::TopN: result.Owned = GetStandardFormulaTopN(rule, cache, firstRange); break;
  case K::UniqueValues:
  case K::DuplicateValues:
    result.Owned = GetStandardFormulaUniqueDuplicates(rule.Kind == K::DuplicateValues, cache, firstRange);
    break;
  case K::ContainsText:
  case K::NotContainsText:
    result.Owned = GetStandardFormulaContainsText(rule, rule.Kind == K::ContainsText, cache);
    break;
  case K::BeginsWith:
  case K::EndsWith:
    result.Owned = GetStandardFormulaBeginsOrEndsText(rule, rule.Kind == K::BeginsWith, cache);
    break;
  case K::ContainsBlanks:
  case K::NotContainsBlanks:
    result.Owned = GetStandardFormulaContainsBlanks(rule.Kind == K::ContainsBlanks, cache);
    break;
  case K::ContainsErrors:
  case K::NotContainsErrors:
    result.Owned = GetStandardFormulaContainsErrors(rule.Kind == K::ContainsErrors, cache);
    break;
  case K::TimePeriod: result.Owned = GetStandardFormulaTimePeriod(rule.TimePeriod, cache); break;
  case K::AboveAverage:
    // A StdDev of 0 means a comparison with the average itself; another value measures the
    // distance from it in standard deviations.
    result.Owned = rule.StdDev == 0 ? GetStandardFormulaAboveAverageNoStdDev(rule, cache, firstRange)
                                    : GetStandardFormulaAboveAverageStdDev(rule, cache, firstRange);
    break;
  }
  // Points at the list, not at the owner, so it stays valid when result is moved to the caller.
  result.Tokens = result.Owned.get();
  return result;
}

std::unique_ptr<TParsedTokenList> TCondFmtTemplates::GetStandardFormulaTopN(const TConditionalFormatRuleDXF& rule,
                                                                            TFunctionCache* cache,
                                                                            const TExcelRange& range) {
  TFormulaBuilder b(cache, range);
  // The limit stands on the left and the cell on the right, so the operators look reversed: a top
  // rule is LARGE(...)<=A1 and a bottom rule SMALL(...)>=A1.
  const uint8_t compare = rule.IsBottom ? OpGE : OpLE;
  // MIN keeps the rank within the count of numbers. With rank 10 and only 4 numbers it asks for
  // LARGE($R,4), the smallest of them, so all 4 match instead of the formula giving an error.
  if (!rule.IsPercent) {
    // LARGE(($R), MIN(N,COUNT($R)))<=A1
    b.Range().Paren().Sp().Int(rule.Rank).Range().Func(u"COUNT", 1, FuncVarV).Func(u"MIN", 2, FuncVarV);
    b.Func(rule.IsBottom ? u"SMALL" : u"LARGE", 2, FuncV).Cell().Op(compare);
    return b.Done();
  }
  // IF(INT(COUNT($R)*N%)>0,LARGE($R,INT(COUNT($R)*N%)), MAX($R))<=A1
  b.Range().Func(u"COUNT", 1, FuncVarV).Int(rule.Rank).Op(OpPercent).Op(OpMul).Func(u"INT", 1, FuncV);
  // Counting from 0, token 18 is the space that opens the MAX or MIN branch, and token 23 is the
  // cell after the IF. Adding or removing a token before them, even a space, means renumbering
  // these targets.
  b.Int(0).Op(OpGT).If(18);
  b.Range().Range().Func(u"COUNT", 1, FuncVarV).Int(rule.Rank).Op(OpPercent).Op(OpMul).Func(u"INT", 1, FuncV);
  b.Func(rule.IsBottom ? u"SMALL" : u"LARGE", 2, FuncV).Goto(23);
  // Used when the percentage comes to less than one item: 10% of 5 numbers is 0.5, which INT turns
  // into 0. The limit is then the maximum, or the minimum for a bottom rule, so the extreme value
  // still matches.
  b.Sp().Range().Func(rule.IsBottom ? u"MIN" : u"MAX", 1, FuncVarV).Goto(23).Func(u"IF", 3, FuncVarV);
  b.Cell().Op(compare);
  return b.Done();
}

std::unique_ptr<TParsedTokenList> TCondFmtTemplates::GetStandardFormulaUniqueDuplicates(bool duplicates,
                                                                                        TFunctionCache* cache,
                                                                                        const TExcelRange& range) {
  // AND(COUNTIF($R, A1)=1,NOT(ISBLANK(A1))), with > for duplicates
  TFormulaBuilder b(cache, range);
  // The count includes the cell itself, so a value found nowhere else gives 1 and a repeated one
  // gives 2 or more. The ISBLANK part keeps blank cells out of both rules.
  b.Range().Sp().Cell().Func(u"COUNTIF", 2, FuncV).Int(1).Op(duplicates ? OpGT : OpEQ);
  b.Cell().Func(u"ISBLANK", 1, FuncV).Func(u"NOT", 1, FuncV).Func(u"AND", 2, FuncVarV);
  return b.Done();
}

std::unique_ptr<TParsedTokenList> TCondFmtTemplates::GetStandardFormulaContainsText(
    const TConditionalFormatRuleDXF& rule, bool contains, TFunctionCache* cache) {
  // NOT(ISERROR(SEARCH(T,A1)))
  TFormulaBuilder b(cache, TExcelRange(0, 0, 0, 0));
  // SEARCH gives an error when the text is not found, so ISERROR alone already means "does not
  // contain" and NOT turns it round. With a text of one token this makes 5 tokens, or 4 without
  // NOT, which are the counts CalcTextTemplate expects. The range given to the builder is unused,
  // as Range is not called.
  b.Text(rule.Formula1.get()).Cell().Func(u"SEARCH", 2, FuncVarV).Func(u"ISERROR", 1, FuncV);
  if (contains) b.Func(u"NOT", 1, FuncV);
  return b.Done();
}

std::unique_ptr<TParsedTokenList> TCondFmtTemplates::GetStandardFormulaBeginsOrEndsText(
    const TConditionalFormatRuleDXF& rule, bool begins, TFunctionCache* cache) {
  // LEFT(A1,LEN(T))=T
  TFormulaBuilder b(cache, TExcelRange(0, 0, 0, 0));
  // The text goes in twice, once to measure it and once to compare. With a text of one token the
  // list is cell, text, LEN, LEFT or RIGHT, text, =, the six tokens CalcTextTemplate looks for.
  b.Cell().Text(rule.Formula1.get()).Func(u"LEN", 1, FuncV).Func(begins ? u"LEFT" : u"RIGHT", 2, FuncVarV);
  b.Text(rule.Formula1.get()).Op(OpEQ);
  return b.Done();
}

std::unique_ptr<TParsedTokenList> TCondFmtTemplates::GetStandardFormulaContainsBlanks(bool blanks,
                                                                                      TFunctionCache* cache) {
  // LEN(TRIM(A1))=0
  TFormulaBuilder b(cache, TExcelRange(0, 0, 0, 0));
  // TRIM makes a cell that holds only spaces count as blank. A length cannot be negative, so > 0
  // is the exact opposite of = 0.
  b.Cell().Func(u"TRIM", 1, FuncV).Func(u"LEN", 1, FuncV).Int(0).Op(blanks ? OpEQ : OpGT);
  return b.Done();
}

std::unique_ptr<TParsedTokenList> TCondFmtTemplates::GetStandardFormulaContainsErrors(bool errors,
                                                                                      TFunctionCache* cache) {
  // ISERROR(A1)
  TFormulaBuilder b(cache, TExcelRange(0, 0, 0, 0));
  b.Cell().Func(u"ISERROR", 1, FuncV);
  if (!errors) b.Func(u"NOT", 1, FuncV);
  return b.Done();
}

std::unique_ptr<TParsedTokenList> TCondFmtTemplates::GetStandardFormulaTimePeriod(TTimePeriod period,
                                                                                  TFunctionCache* cache) {
  TFormulaBuilder b(cache, TExcelRange(0, 0, 0, 0));
  // Has to come first: it marks the formula as volatile, since TODAY changes its result without a
  // change in any cell.
  b.Volatile();
  // Drops the time of day, so 45000.75 becomes 45000 and can equal TODAY(), which is a whole
  // number.
  const auto floorA1 = [&] { b.Cell().Int(1).Func(u"FLOOR", 2, FuncV); };
  const auto roundA1 = [&] { b.Cell().Int(0).Func(u"ROUNDDOWN", 2, FuncV); };
  const auto monthOf = [&](bool today) { (today ? b.Today() : b.Cell()).Func(u"MONTH", 1, FuncV); };
  const auto yearOf = [&](bool today) { (today ? b.Today() : b.Cell()).Func(u"YEAR", 1, FuncV); };
  // With one argument WEEKDAY runs from 1 for Sunday to 7 for Saturday, so the week rules below
  // run from Sunday to Saturday.
  const auto weekday = [&] { b.Today().Func(u"WEEKDAY", 1, FuncVarR); };
  // MONTH(A1)=MONTH(TODAY())+-1,YEAR(A1)=YEAR(TODAY()) and its year-end branch, joined by OR
  const auto nearMonth = [&](uint8_t step, int32_t monthA1, int32_t monthToday) {
    // The plain branch: the neighbouring month within the same year. For last month with today in
    // March it asks for month 2. In January it asks for month 0, which no date has, so only the
    // second branch can match.
    monthOf(false);
    monthOf(true);
    b.Int(1).Op(step).Op(OpEQ);
    yearOf(false);
    yearOf(true);
    b.Op(OpEQ).Func(u"AND", 2, FuncVarV);
    // The year-end branch. For last month it asks for month 12 in the cell, month 1 today and the
    // year before; for next month, month 1 in the cell, month 12 today and the year after.
    monthOf(false);
    b.Int(monthA1).Op(OpEQ);
    monthOf(true);
    b.Int(monthToday).Op(OpEQ);
    yearOf(false);
    yearOf(true);
    b.Int(1).Op(step).Op(OpEQ).Func(u"AND", 3, FuncVarV).Func(u"OR", 2, FuncVarV);
  };
  switch (period) {
  case TTimePeriod::Today:
    floorA1();
    b.Today().Op(OpEQ);
    break;
  case TTimePeriod::Yesterday:
  case TTimePeriod::Tomorrow:
    floorA1();
    // The 1 is applied to TODAY(), not to the cell, so yesterday reads FLOOR(A1,1)=TODAY()-1.
    b.Today().Int(1).Op(period == TTimePeriod::Yesterday ? OpSub : OpAdd).Op(OpEQ);
    break;
  case TTimePeriod::Last7Days:
    // AND(TODAY()-FLOOR(A1,1)<=6,FLOOR(A1,1)<=TODAY())
    b.Today();
    floorA1();
    // Today and the six days before it. With today at 45010, day 45004 gives 6 and matches, while
    // 45003 gives 7 and does not.
    b.Op(OpSub).Int(6).Op(OpLE);
    // A future date gives a negative difference and would pass the first test, so this second one
    // excludes it.
    floorA1();
    b.Today().Op(OpLE).Func(u"AND", 2, FuncVarV);
    break;
  case TTimePeriod::ThisMonth:
    monthOf(false);
    monthOf(true);
    b.Op(OpEQ);
    yearOf(false);
    yearOf(true);
    b.Op(OpEQ).Func(u"AND", 2, FuncVarV);
    break;
  // The arguments are the step, the cell's month and today's month in the branch that crosses the
  // year.
  case TTimePeriod::LastMonth: nearMonth(OpSub, 12, 1); break;
  case TTimePeriod::NextMonth: nearMonth(OpAdd, 1, 12); break;
  case TTimePeriod::ThisWeek:
    // AND(TODAY()-ROUNDDOWN(A1,0)<=WEEKDAY(TODAY())-1,ROUNDDOWN(A1,0)-TODAY()<=7-WEEKDAY(TODAY()))
    b.Today();
    roundA1();
    b.Op(OpSub);
    weekday();
    // On a Wednesday WEEKDAY is 4, so the cell may lie up to 3 days back, on Sunday. The other
    // half allows 7-4=3 days ahead, up to Saturday.
    b.Int(1).Op(OpSub).Op(OpLE);
    roundA1();
    b.Today().Op(OpSub).Int(7);
    weekday();
    b.Op(OpSub).Op(OpLE).Func(u"AND", 2, FuncVarV);
    break;
  case TTimePeriod::LastWeek:
    // AND(TODAY()-ROUNDDOWN(A1,0)>=(WEEKDAY(TODAY())),TODAY()-ROUNDDOWN(A1,0)<(WEEKDAY(TODAY())+7))
    b.Today();
    roundA1();
    b.Op(OpSub);
    weekday();
    // On a Wednesday the cell must lie at least 4 and fewer than 11 days back, which is the
    // Saturday just past to the Sunday six days before it.
    b.Paren().Op(OpGE).Today();
    roundA1();
    b.Op(OpSub);
    weekday();
    b.Int(7).Op(OpAdd).Paren().Op(OpLT).Func(u"AND", 2, FuncVarV);
    break;
  case TTimePeriod::NextWeek:
    // AND(ROUNDDOWN(A1,0)-TODAY()>(7-WEEKDAY(TODAY())),ROUNDDOWN(A1,0)-TODAY()<(15-WEEKDAY(TODAY())))
    roundA1();
    b.Today().Op(OpSub).Int(7);
    weekday();
    // On a Wednesday the cell must lie more than 3 and fewer than 11 days ahead, which is the
    // coming Sunday to the Saturday after it.
    b.Op(OpSub).Paren().Op(OpGT);
    roundA1();
    b.Today().Op(OpSub).Int(15);
    weekday();
    b.Op(OpSub).Paren().Op(OpLT).Func(u"AND", 2, FuncVarV);
    break;
  }
  return b.Done();
}

std::unique_ptr<TParsedTokenList> TCondFmtTemplates::GetStandardFormulaAboveAverageNoStdDev(
    const TConditionalFormatRuleDXF& rule, TFunctionCache* cache, const TExcelRange& range) {
  // A1>AVERAGE(IF(ISERROR($R), E, IF(ISBLANK($R), E, $R)))
  TFormulaBuilder b(cache, range);
  constexpr int32_t ArrayArea = 0x65;
  // The area and the inner functions are of array class, so each cell of the range is tested by
  // itself. Errors and blanks are replaced by text, which AVERAGE skips in an array; an error left
  // in would become the result. Target 7 is the start of the ISBLANK test and 21 is AVERAGE,
  // counting from 0.
  b.Cell().Range(ArrayArea).Func(u"ISERROR", 1, FuncA).If(7).Sp().Empty().Goto(21);
  // Here 13 is the space before the plain range and 18 the space after the inner IF, so both of
  // its branches meet there.
  b.Range(ArrayArea).Func(u"ISBLANK", 1, FuncA).If(13).Sp().Empty().Goto(18);
  b.Sp().Range(ArrayArea).Sp().Goto(18).Func(u"IF", 3, FuncVarR);
  b.Sp().Goto(21).Func(u"IF", 3, FuncVarR).Func(u"AVERAGE", 1, FuncVarV);
  uint8_t compare = OpGT;
  if (rule.IsBelowAverage)
    compare = rule.IncludeAverage ? OpLE : OpLT;
  else if (rule.IncludeAverage)
    compare = OpGE;
  b.Op(compare);
  return b.Done();
}

std::unique_ptr<TParsedTokenList> TCondFmtTemplates::GetStandardFormulaAboveAverageStdDev(
    const TConditionalFormatRuleDXF& rule, TFunctionCache* cache, const TExcelRange& range) {
  // (A1-AVERAGE($R))>=STDEVP($R)*(S)
  TFormulaBuilder b(cache, range);
  b.Cell().Range().Func(u"AVERAGE", 1, FuncVarV).Op(OpSub).Paren().Range().Func(u"STDEVP", 1, FuncVarV);
  // Below the average the factor is negative and is written as a floating-point number, because an
  // integer token holds only unsigned values. With average 50, deviation 5 and StdDev 2, a below
  // rule matches up to 40 and an above rule from 60. IncludeAverage plays no part here.
  if (rule.IsBelowAverage)
    b.Num(-static_cast<double>(rule.StdDev));
  else
    b.Int(rule.StdDev);
  b.Paren().Op(OpMul).Op(rule.IsBelowAverage ? OpLE : OpGE);
  return b.Done();
}

// ---- Templates

int32_t TCondFmtTemplates::CalcTemplateForPeriod(TTimePeriod period) {
  using T = TCondFmtTemplate;
  switch (period) {
  case TTimePeriod::Today: return static_cast<int32_t>(T::Today);
  case TTimePeriod::Yesterday: return static_cast<int32_t>(T::Yesterday);
  case TTimePeriod::Tomorrow: return static_cast<int32_t>(T::Tomorrow);
  case TTimePeriod::Last7Days: return static_cast<int32_t>(T::Last7Days);
  case TTimePeriod::ThisMonth: return static_cast<int32_t>(T::ThisMonth);
  case TTimePeriod::LastMonth: return static_cast<int32_t>(T::LastMonth);
  case TTimePeriod::NextMonth: return static_cast<int32_t>(T::NextMonth);
  case TTimePeriod::ThisWeek: return static_cast<int32_t>(T::ThisWeek);
  case TTimePeriod::LastWeek: return static_cast<int32_t>(T::LastWeek);
  case TTimePeriod::NextWeek: return static_cast<int32_t>(T::NextWeek);
  }
  // Reached only by a value outside the enumeration, which is treated as Today, just as
  // DateOperator does.
  return static_cast<int32_t>(T::Today);
}

// Gives the id only. Details the id cannot express, such as the rank, the number of deviations or
// the kind of text match, go into the block written by WriteTemplateParams.
int32_t TCondFmtTemplates::CalcTemplate(const TConditionalFormatRuleDXF& rule) {
  using K = TConditionalFormatKind;
  using T = TCondFmtTemplate;
  T result = T::CellValue;
  switch (rule.Kind) {
  case K::CellIs: result = T::CellValue; break;
  case K::Expression: result = T::Formula; break;
  case K::ColorScale: result = T::ColorScale; break;
  case K::DataBar: result = T::DataBar; break;
  case K::IconSet: result = T::IconSet; break;
  case K::TopN: result = T::Filter; break;
  case K::UniqueValues: result = T::UniqueValues; break;
  case K::DuplicateValues: result = T::DuplicateValues; break;
  case K::ContainsText:
  case K::NotContainsText:
  case K::BeginsWith:
  case K::EndsWith: {
    // Only a text of one token can be recognised again on reading: a literal, or a cell reference
    // where the text appears once.
    const bool once = rule.Kind == K::ContainsText || rule.Kind == K::NotContainsText;
    const TBaseParsedToken* text =
        rule.Formula1 && rule.Formula1->Count() == 1 ? rule.Formula1->GetToken(0) : nullptr;
    // A missing text or one of several tokens, such as a concatenation, gives the plain formula
    // template. Begins and ends rules need a literal, since CalcTextTemplate accepts only strings
    // in their two text positions.
    result = text && (IsString(text) || (once && CondFmtTemplatesIsCellRef(text))) ? T::ContainsText : T::Formula;
    break;
  }
  case K::ContainsBlanks: result = T::ContainsBlanks; break;
  case K::NotContainsBlanks: result = T::ContainsNoBlanks; break;
  case K::ContainsErrors: result = T::ContainsErrors; break;
  case K::NotContainsErrors: result = T::ContainsNoErrors; break;
  case K::TimePeriod: return CalcTemplateForPeriod(rule.TimePeriod);
  case K::AboveAverage:
    // StdDev does not influence the choice; it travels in the parameters and is read back by
    // GetStdDev.
    if (rule.IsBelowAverage)
      result = rule.IncludeAverage ? T::BelowOrEqualToAverage : T::BelowAverage;
    else
      result = rule.IncludeAverage ? T::AboveOrEqualToAverage : T::AboveAverage;
    break;
  }
  return static_cast<int32_t>(result);
}

// templateId should be the one CalcTemplate gave for the same rule, as the text kinds write their
// code only under the text template.
void TCondFmtTemplates::WriteTemplateParams(const TConditionalFormatRuleDXF& rule, int32_t templateId,
                                            std::vector<uint8_t>& data, int32_t paramsPos) {
  uint8_t* p = Params(data, paramsPos);
  using K = TConditionalFormatKind;
  switch (rule.Kind) {
  case K::TopN:
    // Bit 0 is set for top, not for bottom, and bit 1 for percent; the rank follows with its low
    // byte first. Top 10 percent gives 3, 10, 0, and bottom 300 items gives 0, 44, 1.
    p[0] = static_cast<uint8_t>((rule.IsBottom ? 0 : 1) | (rule.IsPercent ? 2 : 0));
    p[1] = static_cast<uint8_t>(rule.Rank);
    p[2] = static_cast<uint8_t>(rule.Rank >> 8);
    break;
  case K::ContainsText:
  case K::NotContainsText:
  case K::BeginsWith:
  case K::EndsWith:
    // The code is the distance from ContainsText in the enumeration, so the four text kinds must
    // stay adjacent and in this order. CalcTextTemplate reads 0 as contains, 1 as not contains, 2
    // as begins and 3 as ends.
    if (templateId == static_cast<int32_t>(TCondFmtTemplate::ContainsText))
      p[0] = static_cast<uint8_t>(static_cast<int32_t>(rule.Kind) - static_cast<int32_t>(K::ContainsText));
    break;
  case K::TimePeriod: WriteTimePeriodParams(rule, data, paramsPos); break;
  case K::AboveAverage:
    p[0] = static_cast<uint8_t>(rule.StdDev);
    p[1] = static_cast<uint8_t>(rule.StdDev >> 8);
    break;
  default: break;
  }
}

// Can be called without WriteTemplateParams, so it checks the position and grows data itself. It
// sets two bytes and leaves the rest of the block as it was. ReadTemplateParams takes the period
// from the template id, not from this code.
void TCondFmtTemplates::WriteTimePeriodParams(const TConditionalFormatRuleDXF& rule, std::vector<uint8_t>& data,
                                              int32_t paramsPos) {
  if (paramsPos < 0) XlsMessages::ThrowException(XlsErr::ErrInternal);
  if (data.size() < static_cast<size_t>(paramsPos) + ParamsSize)
    data.resize(static_cast<size_t>(paramsPos) + ParamsSize, 0);
  data[static_cast<size_t>(paramsPos)] = static_cast<uint8_t>(DateOperator(rule.TimePeriod));
  data[static_cast<size_t>(paramsPos) + 1] = 0;
}

// A block that does not fit gives 0, the same as a rule without standard deviations.
int32_t TCondFmtTemplates::GetStdDev(std::span<const uint8_t> data, int32_t paramsPos) {
  if (!ParamsInside(data, paramsPos)) return 0;
  return data[static_cast<size_t>(paramsPos)] | (data[static_cast<size_t>(paramsPos) + 1] << 8);
}

void TCondFmtTemplates::ClearFormulas(TConditionalFormatRuleDXF& rule) {
  rule.Formula1.reset();
  rule.Formula2.reset();
}

// The rule's formula must be read before this call, because the text template is recognised from
// Formula1. If the block does not fit in data, the rule stays as it is.
void TCondFmtTemplates::ReadTemplateParams(std::span<const uint8_t> data, TConditionalFormatRuleDXF& rule,
                                           int32_t templateId, int32_t paramsPos) {
  if (!ParamsInside(data, paramsPos)) return;
  const uint8_t* p = data.data() + paramsPos;
  using K = TConditionalFormatKind;
  // For kinds whose formula can be built again from the rule's other fields: GetStandardFormula
  // makes it anew, so the one read is dropped.
  const auto discarded = [&](K kind) {
    rule.Kind = kind;
    ClearFormulas(rule);
  };
  const auto period = [&](TTimePeriod value) {
    discarded(K::TimePeriod);
    rule.TimePeriod = value;
  };
  const auto average = [&](bool below, bool include) {
    rule.Kind = K::AboveAverage;
    rule.IsBelowAverage = below;
    rule.IncludeAverage = include;
    rule.StdDev = GetStdDev(data, paramsPos);
  };
  switch (static_cast<TCondFmtTemplate>(templateId)) {
  case TCondFmtTemplate::ColorScale: rule.Kind = K::ColorScale; break;
  case TCondFmtTemplate::DataBar: rule.Kind = K::DataBar; break;
  case TCondFmtTemplate::IconSet: rule.Kind = K::IconSet; break;
  // Reverses the packing in WriteTemplateParams: bytes 3, 10, 0 give a top rule with percent and
  // rank 10.
  case TCondFmtTemplate::Filter:
    rule.Kind = K::TopN;
    rule.IsBottom = (p[0] & 1) == 0;
    rule.IsPercent = (p[0] & 2) != 0;
    rule.Rank = p[1] | (p[2] << 8);
    break;
  case TCondFmtTemplate::UniqueValues: discarded(K::UniqueValues); break;
  // The result is ignored on purpose of the fallback: when the formula does not match, the rule
  // keeps the kind and formula it came with.
  case TCondFmtTemplate::ContainsText: CalcTextTemplate(data, rule, paramsPos); break;
  case TCondFmtTemplate::ContainsBlanks: discarded(K::ContainsBlanks); break;
  case TCondFmtTemplate::ContainsNoBlanks: discarded(K::NotContainsBlanks); break;
  case TCondFmtTemplate::ContainsErrors: discarded(K::ContainsErrors); break;
  case TCondFmtTemplate::ContainsNoErrors: discarded(K::NotContainsErrors); break;
  case TCondFmtTemplate::Today: period(TTimePeriod::Today); break;
  case TCondFmtTemplate::Tomorrow: period(TTimePeriod::Tomorrow); break;
  case TCondFmtTemplate::Yesterday: period(TTimePeriod::Yesterday); break;
  case TCondFmtTemplate::Last7Days: period(TTimePeriod::Last7Days); break;
  case TCondFmtTemplate::LastMonth: period(TTimePeriod::LastMonth); break;
  case TCondFmtTemplate::NextMonth: period(TTimePeriod::NextMonth); break;
  case TCondFmtTemplate::ThisWeek: period(TTimePeriod::ThisWeek); break;
  case TCondFmtTemplate::NextWeek: period(TTimePeriod::NextWeek); break;
  case TCondFmtTemplate::LastWeek: period(TTimePeriod::LastWeek); break;
  case TCondFmtTemplate::ThisMonth: period(TTimePeriod::ThisMonth); break;
  case TCondFmtTemplate::AboveAverage: average(false, false); break;
  case TCondFmtTemplate::BelowAverage: average(true, false); break;
  case TCondFmtTemplate::AboveOrEqualToAverage: average(false, true); break;
  case TCondFmtTemplate::BelowOrEqualToAverage: average(true, true); break;
  case TCondFmtTemplate::DuplicateValues: rule.Kind = K::DuplicateValues; break;
  default: break; // cell value, formula and unknown ids change nothing
  }
}

// Reduces a recognised text formula to its text alone, the form in which the text builders expect
// Formula1. It changes the rule only after all checks have passed, so false means the rule is
// untouched.
bool TCondFmtTemplates::CalcTextTemplate(std::span<const uint8_t> data, TConditionalFormatRuleDXF& rule,
                                         int32_t paramsPos) {
  if (!rule.Formula1 || !ParamsInside(data, paramsPos)) return false;
  const TParsedTokenList& f = *rule.Formula1;
  const auto at = [&](int32_t i) { return f.GetToken(i); };
  using K = TConditionalFormatKind;
  K kind = K::Expression;
  int32_t text = -1;
  switch (data[static_cast<size_t>(paramsPos)]) {
  case 0:
  case 1: {
    const bool contains = data[static_cast<size_t>(paramsPos)] == 0;
    // The count is checked first, so the indexes used below exist. The 5 tokens are text, cell,
    // SEARCH, ISERROR and NOT; without NOT there are 4.
    if (f.Count() != (contains ? 5 : 4)) return false;
    if (!(IsString(at(0)) || CondFmtTemplatesIsCellRef(at(0))) || !CondFmtTemplatesIsCellRef(at(1)) || !IsFunction(at(2), u"SEARCH") ||
        !IsFunction(at(3), u"ISERROR"))
      return false;
    if (contains && !IsFunction(at(4), u"NOT")) return false;
    kind = contains ? K::ContainsText : K::NotContainsText;
    text = 0;
    break;
  }
  case 2:
  case 3: {
    const bool begins = data[static_cast<size_t>(paramsPos)] == 2;
    if (f.Count() != 6) return false;
    // The order is that of LEFT(A1,LEN(T))=T in reverse Polish form, with the text at positions 1
    // and 4.
    if (!CondFmtTemplatesIsCellRef(at(0)) || !IsString(at(1)) || !IsFunction(at(2), u"LEN") ||
        !IsFunction(at(3), begins ? u"LEFT" : u"RIGHT") || !IsString(at(4)) ||
        dynamic_cast<const TEQToken*>(at(5)) == nullptr)
      return false;
    kind = begins ? K::BeginsWith : K::EndsWith;
    text = 1;
    break;
  }
  default: return false;
  }
  TParsedTokenListBuilder builder;
  // The token belongs to the list that the next assignment destroys, so it is cloned first. After
  // that assignment f and at refer to a list that is gone and must not be used.
  builder.Add(at(text)->Clone());
  rule.Formula1 = builder.ToParsedTokenList();
  rule.Kind = kind;
  return true;
}

} // namespace sarvex
