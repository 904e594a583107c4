/*
 * Turns a parsed formula, held as tokens in reverse Polish order, back into formula text, either
 * for display or for XLSX. AsString gathers its options in one context, and Convert walks the
 * tokens from left to right. Evaluate pops the operand texts a token needs from a stack and pushes
 * the joined text, so the text on top at the end is the formula. Spacing tokens only add to
 * pending strings on that stack for later tokens to print, so the order of evaluation matters.
 * Sheet and name texts come from the globals, array and what-if formulas from the cell list;
 * without them placeholders are printed.
 */
#include "sarvex/formula/FormulaConvertInternalToText.h"

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/FormulaValue.h"
#include "sarvex/core/StringFunctions.h"
#include "sarvex/core/UserDefinedFunction.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/AttrToken.h"
#include "sarvex/formula/BaseFunctionToken.h"
#include "sarvex/formula/BaseRefToken.h"
#include "sarvex/formula/CellFunctionData.h"
#include "sarvex/formula/DataToken.h"
#include "sarvex/formula/FormulaErrors.h"
#include "sarvex/formula/NameToken.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/StructRefToken.h"
#include "sarvex/formula/TableToken.h"
#include "sarvex/formula/XlsFunction.h"

namespace sarvex {

namespace {

// Marks a deleted target both as an EXTERNSHEET index and as a sheet number inside an entry;
// IsInvalidSheet tests the second use.
constexpr int32_t DeletedSheet = 0xFFFF;
// The placeholders keep a conversion going when the globals or the cell list cannot supply the
// real text. They are not valid formula syntax, so such a result cannot be parsed again.
const std::u16string NamePlaceholder = u" <Name> ";
const std::u16string RefPlaceholder = u" <Ref> ";
const std::u16string TablePlaceholder = u" <Table> ";

// Must not return: after a failed dynamic_cast the callers go straight on to use the pointer,
// relying on the exception to stop them.
[[noreturn]] void BadToken(int32_t baseId) { XlsMessages::ThrowException(XlsErr::ErrBadToken, {baseId}); }

// Builds the digits from the last to the first. The magnitude is taken in unsigned arithmetic, so
// the smallest int64_t, whose positive value does not fit the signed type, is still printed
// correctly.
std::u16string Decimal(int64_t value) {
  std::u16string digits;
  const bool negative = value < 0;
  uint64_t v = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // The loop body runs at least once, so 0 gives "0" and not an empty text.
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + v % 10));
    v /= 10;
  } while (v != 0);
  if (negative) digits.insert(digits.begin(), u'-');
  return digits;
}

} // namespace

// The settings of one conversion, passed by reference through all the helpers. DropPrefix is the
// one field written while tokens are evaluated; the rest are set before Convert starts. CellList,
// Globals and State may be null, and a MaxStringLength of 0 or less means no limit.
struct TFormulaConvertInternalToText::TContext {
  int32_t BaseRow = 0;
  int32_t BaseCol = 0;
  const IFormulaCellList* CellList = nullptr;
  const IFormulaGlobals* Globals = nullptr;
  int32_t MaxStringLength = -1;
  bool XlsxOutput = false;
  bool ExternalsByFileName = false;
  bool SelfReferenceAsBang = false;
  const TWState* State = nullptr;
  bool R1C1 = false;
  // Set by an array-formula or what-if table member: its text brings its own "=".
  bool DropPrefix = false;
  // True while the formula of an array is printed: a member token inside it is not followed again.
  bool InsideArray = false;
};

std::u16string TFormulaConvertInternalToText::fts(TFormulaToken Token) {
  // The intersection operator is one space.
  if (Token == TFormulaToken::Space) return u" ";
  return std::u16string(TFormulaMessages::TokenString(Token));
}

// ---- Whole formula

std::u16string TFormulaConvertInternalToText::AsString(const TParsedTokenList* Tokens, int32_t BaseRow,
                                                       int32_t BaseCol, const IFormulaCellList* CellList,
                                                       const IFormulaGlobals* Globals, int32_t MaxStringLength,
                                                       bool XlsxOutput, bool ExternalsByFileName,
                                                       bool SelfReferenceAsBang, bool OmitEquals,
                                                       const TWState* State) {
  TContext ctx;
  ctx.BaseRow = BaseRow;
  ctx.BaseCol = BaseCol;
  ctx.CellList = CellList;
  ctx.Globals = Globals;
  ctx.MaxStringLength = MaxStringLength;
  ctx.XlsxOutput = XlsxOutput;
  ctx.ExternalsByFileName = ExternalsByFileName;
  ctx.SelfReferenceAsBang = SelfReferenceAsBang;
  ctx.State = State;
  // R1C1 needs a cell list and a state that asks for it, and XLSX text is written in A1 style
  // whatever the state says. Deciding it once here keeps every reference of the formula in the
  // same style.
  ctx.R1C1 = CellList && !XlsxOutput && State && State->IsR1C1();
  return Convert(Tokens, OmitEquals, ctx);
}

// Runs the tokens through one fresh stack and adds the leading "=" where it is wanted. AddArray
// calls it again with a context of its own for the formula of an array, so it must keep no state
// between calls.
std::u16string TFormulaConvertInternalToText::Convert(const TParsedTokenList* Tokens, bool OmitEquals,
                                                      TContext& Ctx) {
  TFormulaStack stack;
  const int32_t count = Tokens ? Tokens->Count() : 0;
  for (int32_t i = 0; i < count; ++i) Evaluate(Tokens->GetToken(i), stack, Ctx);
  // A null or empty list, or one whose tokens all print nothing, gives an empty text without "=".
  if (stack.Count() == 0) return {};
  std::u16string text = stack.Pop();
  // DropPrefix can be tested only now, because evaluating the tokens is what sets it.
  if (Ctx.XlsxOutput || OmitEquals || Ctx.DropPrefix) return text;
  return fts(TFormulaToken::FormulaStart) + text;
}

// Keeps the leading "=" outside XLSX text, and leaves externals by file name and the bare "!" form
// for self references switched off.
std::u16string TFormulaConvertInternalToText::AsString(const TParsedTokenList* Tokens, int32_t BaseRow,
                                                       int32_t BaseCol, const IFormulaCellList* CellList,
                                                       const IFormulaGlobals* Globals, int32_t MaxStringLength,
                                                       bool XlsxOutput, const TWState* State) {
  return AsString(Tokens, BaseRow, BaseCol, CellList, Globals, MaxStringLength, XlsxOutput, false, false, false,
                  State);
}

// Display text with no string limit. The globals come from the cell list, so with a null cell list
// names and 3-D references print as placeholders.
std::u16string TFormulaConvertInternalToText::AsString(const TParsedTokenList* Tokens, int32_t BaseRow,
                                                       int32_t BaseCol, const IFormulaCellList* CellList,
                                                       const TWState* State) {
  return AsString(Tokens, BaseRow, BaseCol, CellList, CellList ? CellList->Get_FormulaGlobals() : nullptr, -1, false,
                  State);
}

// ---- One token

void TFormulaConvertInternalToText::Evaluate(const TBaseParsedToken* Token, TFormulaStack& Stack, TContext& Ctx) {
  const int32_t baseId = Token->GetBaseId();
  // The right operand was pushed last and so is popped first: for the tokens 1, 2, minus it pops
  // "2", then "1", and pushes "1-2". No parentheses are added here; they come from their own
  // token, 0x15.
  const auto binary = [&](std::u16string_view op) {
    std::u16string right = Stack.Pop();
    std::u16string left = Stack.Pop();
    Stack.Push(left + Stack.SpaceBefore + std::u16string(op) + right);
  };
  // Each case must pop exactly the operands its token takes and push one text, or push nothing if
  // the token has no text. One entry too many or too few shifts the operands of every later
  // operator.
  switch (baseId) {
  case 0x01: {
    const auto* exp = dynamic_cast<const TExp_Token*>(Token);
    if (!exp) BadToken(baseId);
    // Set even when AddArray returns a placeholder, so " <Ref> " is not preceded by "=" either.
    Ctx.DropPrefix = true;
    Stack.Push(AddArray(exp->Row, exp->Col, Ctx));
    return;
  }
  case 0x02:
    Ctx.DropPrefix = true;
    // Cell tables and object tables share this id, and only the token's class tells them apart;
    // the object form has no formula to look up and ends as a placeholder.
    if (const auto* table = dynamic_cast<const TTableToken*>(Token))
      Stack.Push(AddTable(table->Row, table->Col, false, Ctx));
    else if (const auto* obj = dynamic_cast<const TTableObjToken*>(Token))
      Stack.Push(AddTable(obj->Row, obj->Col, true, Ctx));
    else
      BadToken(baseId);
    return;
  case 0x03: binary(fts(TFormulaToken::Plus)); return;
  case 0x04: binary(fts(TFormulaToken::Minus)); return;
  case 0x05: binary(fts(TFormulaToken::Mul)); return;
  case 0x06: binary(fts(TFormulaToken::Div)); return;
  case 0x07: binary(fts(TFormulaToken::Power)); return;
  case 0x08: binary(fts(TFormulaToken::Concat)); return;
  case 0x09: binary(fts(TFormulaToken::LessThan)); return;
  case 0x0A: binary(fts(TFormulaToken::LessOrEqual)); return;
  case 0x0B: binary(fts(TFormulaToken::Equal)); return;
  case 0x0C: binary(fts(TFormulaToken::GreaterOrEqual)); return;
  case 0x0D: binary(fts(TFormulaToken::GreaterThan)); return;
  case 0x0E: binary(fts(TFormulaToken::NotEqual)); return;
  case 0x0F: binary(fts(TFormulaToken::Space)); return;
  case 0x10: binary(fts(TFormulaToken::Comma5)); return;
  case 0x11: binary(fts(TFormulaToken::RangeSep)); return;
  case 0x12: {
    std::u16string operand = Stack.Pop();
    Stack.Push(Stack.SpaceBefore + fts(TFormulaToken::Plus) + operand);
    return;
  }
  case 0x13: {
    std::u16string operand = Stack.Pop();
    Stack.Push(Stack.SpaceBefore + fts(TFormulaToken::Minus) + operand);
    return;
  }
  // Percent follows its operand, so the pending space goes between the two, whereas unary plus and
  // minus put it in front of the sign.
  case 0x14: {
    std::u16string operand = Stack.Pop();
    Stack.Push(operand + Stack.SpaceBefore + fts(TFormulaToken::Percent));
    return;
  }
  // Grouping already lies in the token order, so this token matters only for the text. The tokens
  // 1, 2, plus, parenthesis, 3, times give "(1+2)*3"; without the parenthesis token the text would
  // read "1+2*3", which means something else.
  case 0x15: {
    std::u16string inner = Stack.Pop();
    Stack.Push(Stack.SpaceAtOpen + fts(TFormulaToken::OpenParen) + inner + Stack.SpaceAtClose +
               fts(TFormulaToken::CloseParen));
    return;
  }
  // An omitted argument still needs an entry on the stack, because AddFunction pops one text per
  // argument. IF(A1,,2) has three arguments, and the middle one is pushed here as an empty or
  // blank text.
  case 0x16: Stack.Push(Stack.SpaceBefore); return;
  case 0x17: {
    const auto* str = dynamic_cast<const TStrDataToken*>(Token);
    if (!str) BadToken(baseId);
    Stack.Push(Stack.SpaceBefore + GetString(str->GetData(), Ctx.MaxStringLength));
    return;
  }
  // The sum attribute is a function call in short form and pops its argument, so it must be told
  // apart before ProcessAttr, which never touches the operands.
  case 0x19:
    if (const auto* sum = dynamic_cast<const TAttrSumToken*>(Token)) {
      AddFunction(*sum, Stack, Ctx);
      return;
    }
    ProcessAttr(Token, Stack);
    return;
  case 0x1C: {
    const auto* err = dynamic_cast<const TErrDataToken*>(Token);
    if (!err) BadToken(baseId);
    Stack.Push(Stack.SpaceBefore + GetErrorText(static_cast<int32_t>(err->GetData())));
    return;
  }
  case 0x1D: {
    const auto* b = dynamic_cast<const TBoolDataToken*>(Token);
    if (!b) BadToken(baseId);
    Stack.Push(Stack.SpaceBefore + GetBoolText(b->GetData()));
    return;
  }
  // Integer and floating-point constants share one token class and are formatted alike, so the id
  // they were stored under makes no difference to the text.
  case 0x1E:
  case 0x1F: {
    const auto* d = dynamic_cast<const TDataToken*>(Token);
    if (!d) BadToken(baseId);
    Stack.Push(Stack.SpaceBefore + TFormulaMessages::FloatToString(d->Value.AsNumber()));
    return;
  }
  case 0x20: Stack.Push(Stack.SpaceBefore + GetArrayText(Token, Ctx.MaxStringLength)); return;
  case 0x21:
  case 0x22: {
    const auto* f = dynamic_cast<const TBaseFunctionToken*>(Token);
    if (!f || !f->FuncData) BadToken(baseId);
    AddFunction(*f, Stack, Ctx);
    return;
  }
  case 0x23: Stack.Push(Stack.SpaceBefore + GetName(Token, Ctx)); return;
  case 0x24:
  case 0x2C: {
    const auto* ref = dynamic_cast<const TRefToken*>(Token);
    if (!ref) BadToken(baseId);
    Stack.Push(Stack.SpaceBefore + GetRef(*ref, Ctx.BaseRow, Ctx.BaseCol, Ctx.R1C1));
    return;
  }
  case 0x25:
  case 0x2D: {
    const auto* area = dynamic_cast<const TAreaToken*>(Token);
    if (!area) BadToken(baseId);
    Stack.Push(Stack.SpaceBefore + GetArea(*area, Ctx.BaseRow, Ctx.BaseCol, Ctx.R1C1));
    return;
  }
  // References whose target is lost print the bare error. The 3-D forms 0x3C and 0x3D go through
  // GetRef3D and GetArea3D instead, because they may still have a sheet to show.
  case 0x2A:
  case 0x2B: Stack.Push(Stack.SpaceBefore + GetErrorText(static_cast<int32_t>(TVevFormulaErrorValue::ErrRef))); return;
  case 0x39: Stack.Push(Stack.SpaceBefore + GetNameX(Token, Ctx)); return;
  case 0x3A:
  case 0x3C: {
    const auto* ref = dynamic_cast<const TRefToken*>(Token);
    if (!ref) BadToken(baseId);
    Stack.Push(Stack.SpaceBefore + GetRef3D(*ref, baseId == 0x3C, Ctx));
    return;
  }
  case 0x3B:
  case 0x3D: {
    const auto* area = dynamic_cast<const TAreaToken*>(Token);
    if (!area) BadToken(baseId);
    Stack.Push(Stack.SpaceBefore + GetArea3D(*area, baseId == 0x3D, Ctx));
    return;
  }
  // Structured references have no BIFF8 token, so they carry an id outside the byte range of the
  // others.
  case -1: {
    const auto* structRef = dynamic_cast<const TStructRefToken*>(Token);
    if (!structRef) BadToken(baseId);
    Stack.Push(Stack.SpaceBefore + GetStructRef(*structRef, Ctx));
    return;
  }
  // These ids have no text of their own. They must leave the stack as it is, since a pushed text
  // would be taken as an operand by the next operator.
  case 0x1A:
  case 0x1B:
  case 0x26:
  case 0x27:
  case 0x28:
  case 0x29:
  case 0x2E:
  case 0x2F: return;
  // An unknown id stops the conversion: how many operands it takes is not known, so any text built
  // after it could be wrong.
  default: BadToken(baseId);
  }
}

// Collects white space for a later token. Attributes other than spacing, unknown kinds and counts
// of 0 or less are ignored without an error.
void TFormulaConvertInternalToText::ProcessAttr(const TBaseParsedToken* Token, TFormulaStack& Stack) {
  const auto* space = dynamic_cast<const TAttrSpaceToken*>(Token);
  if (!space || space->Kind < 0 || space->Kind > 5 || space->Count <= 0) return;
  // Even kinds are spaces and odd kinds line breaks, while Kind / 2 picks the place. Kind 3 with
  // Count 2 therefore adds two line breaks to SpaceAtOpen. The text is appended, so several
  // spacing tokens in a row add up in their order.
  const std::u16string text(static_cast<size_t>(space->Count), space->Kind % 2 == 0 ? u' ' : u'\n');
  switch (space->Kind / 2) {
  case 0: Stack.SpaceBefore += text; break;
  case 1: Stack.SpaceAtOpen += text; break;
  default: Stack.SpaceAtClose += text; break;
  }
}

// ---- Functions

std::u16string TFormulaConvertInternalToText::GetFuncName(const TBaseFunctionToken& Token, int32_t& ArgumentCount,
                                                          bool UseFutureNames, bool& IsUserDefined) {
  // For a user-defined function the token also counts the operand that holds its name. With
  // ArgCount 3 there are two real arguments, and the empty name returned tells AddFunction to take
  // the name from the stack.
  ArgumentCount = Token.ArgCount;
  IsUserDefined = Token.FuncData && Token.FuncData->Index() == UserDefinedFunctionIndex;
  if (IsUserDefined) {
    --ArgumentCount;
    return {};
  }
  if (!Token.FuncData) return {};
  // The future name is used only when the caller asks for it, which AddFunction does for XLSX
  // text, and only for functions that need it there; display text keeps the plain name.
  if (UseFutureNames && Token.FuncData->IsFuture() && Token.FuncData->FutureInXlsx())
    return Token.FuncData->FutureName();
  return Token.FuncData->Name();
}

void TFormulaConvertInternalToText::AddFunction(const TBaseFunctionToken& Token, TFormulaStack& Stack,
                                                TContext& Ctx) {
  int32_t argCount = 0;
  bool isUserDefined = false;
  // The pending space is copied before the arguments are popped, so that it ends up in front of
  // the function name.
  std::u16string head = Stack.SpaceBefore + GetFuncName(Token, argCount, Ctx.XlsxOutput, isUserDefined);
  std::u16string args;
  for (int32_t i = 0; i < argCount; ++i) {
    std::u16string arg = Stack.Pop();
    // Arguments come off the stack last one first, so each is put in front of those already
    // joined: "3", then "2,3", then "1,2,3".
    args = i == 0 ? std::move(arg) : arg + fts(TFormulaToken::Comma6) + args;
  }
  // The name was pushed before the arguments, so it is on top only after all of them have been
  // popped.
  if (isUserDefined) head += ConvertInternalFunctionName(Stack.Pop(), Ctx);
  Stack.Push(head + fts(TFormulaToken::OpenParen) + Stack.SpaceAtOpen + args + Stack.SpaceAtClose +
             fts(TFormulaToken::CloseParen));
}

// Gives the name under which the workbook's function is registered in place of the stored one.
// Without a workbook or a matching function the stored name is printed unchanged.
std::u16string TFormulaConvertInternalToText::ConvertInternalFunctionName(const std::u16string& Name,
                                                                          TContext& Ctx) {
  TExcelFile* workbook = Ctx.Globals ? Ctx.Globals->Get_FormulaWorkbook() : nullptr;
  if (!workbook) return Name;
  TUserDefinedFunctionContainer* udf = workbook->GetUserDefinedFunction(Name);
  return udf ? udf->Function().Name() : Name;
}

// ---- Constants

std::u16string TFormulaConvertInternalToText::GetString(const std::u16string& Value, int32_t MaxStringLength) {
  // Inner quotes are doubled, so a"b becomes "a""b".
  const std::u16string quote = u"\"";
  const std::u16string doubled = String_Replace(Value, quote, quote + quote);
  // The limit applies to the value itself, not to its quoted form: a"b has length 3 and passes a
  // limit of 3, although doubling makes it longer.
  if (MaxStringLength > 0 && static_cast<int64_t>(Value.size()) > MaxStringLength)
    TVevMessages::ThrowException(FormulaErr::StringConstantTooLong, {doubled, std::u16string()});
  return quote + doubled + quote;
}

std::u16string TFormulaConvertInternalToText::GetErrorText(int32_t ErrorValue) {
  return std::u16string(TFormulaMessages::ErrString(ErrorValue));
}

std::u16string TFormulaConvertInternalToText::GetBoolText(bool Value) {
  return fts(Value ? TFormulaToken::True : TFormulaToken::False);
}

// Prints one value of an array constant with the same helpers as the constant tokens, so strings
// are quoted and limited here too. Value types not listed cannot be written as a constant and
// throw.
std::u16string TFormulaConvertInternalToText::ReadCachedValueTxt(const TSingleFormulaValue& Value,
                                                                 int32_t MaxStringLength) {
  switch (Value.ValueType()) {
  case TFormulaValueType::Number: return TFormulaMessages::FloatToString(Value.AsNumber());
  case TFormulaValueType::StringValue: return GetString(Value.AsString(), MaxStringLength);
  case TFormulaValueType::Boolean: return GetBoolText(Value.AsBoolean());
  case TFormulaValueType::Error: return GetErrorText(static_cast<int32_t>(Value.AsError()));
  case TFormulaValueType::Empty: return {};
  default: XlsMessages::ThrowException(XlsErr::ErrBadToken, {Value.ToStringInvariant()});
  }
}

std::u16string TFormulaConvertInternalToText::GetArrayText(const TBaseParsedToken* Token, int32_t MaxStringLength) {
  const auto* array = dynamic_cast<const TArrayDataToken*>(Token);
  if (!array) BadToken(Token->GetBaseId());
  std::u16string text = fts(TFormulaToken::OpenArray);
  if (array->Data && !array->Data->empty()) {
    const auto& rows = *array->Data;
    // The first row sets the number of columns for the whole constant, so that every printed row
    // has the same number of separators, as array syntax requires.
    const size_t width = rows.front().size();
    for (size_t r = 0; r < rows.size(); ++r) {
      if (r > 0) text += fts(TFormulaToken::Semicolon);
      for (size_t c = 0; c < width; ++c) {
        if (c > 0) text += fts(TFormulaToken::Comma14);
        // A row shorter than the first prints its missing values empty.
        if (c < rows[r].size()) text += ReadCachedValueTxt(rows[r][c], MaxStringLength);
      }
    }
  }
  return text + fts(TFormulaToken::CloseArray);
}

// ---- References on the formula's sheet

std::u16string TFormulaConvertInternalToText::Get1Ref(int32_t Row, int32_t Col, bool RowAbs, bool ColAbs,
                                                      int32_t BaseRow, int32_t BaseCol, bool R1C1) {
  // Rows and columns are 1-based here. An offset that leads off the sheet from the base cell is
  // caught by this test and prints as #REF!, not as an address that does not exist.
  if (Row < 1 || Row > TVevConsts::Get_MaxRowCount() || Col < 1 || Col > TVevConsts::Get_MaxColCount())
    return GetErrorText(static_cast<int32_t>(TVevFormulaErrorValue::ErrRef));
  if (R1C1) return TCellAddress::GetR1C1Ref(Row, Col, BaseRow, BaseCol, RowAbs, ColAbs);
  std::u16string text;
  // Each part has its own "$": row 5, column 3 with only the column absolute gives "$C5".
  if (ColAbs) text += fts(TFormulaToken::Absolute);
  text += TCellAddress::EncodeColumn(Col);
  if (RowAbs) text += fts(TFormulaToken::Absolute);
  return text + Decimal(Row);
}

std::u16string TFormulaConvertInternalToText::GetRef(const TRefToken& Token, int32_t BaseRow, int32_t BaseCol,
                                                     bool R1C1) {
  // Tokens hold 0-based positions, and the base cell turns relative ones into real positions; the
  // + 1 moves them to the 1-based range Get1Ref checks.
  return Get1Ref(Token.GetRow1(BaseRow) + 1, Token.GetCol1(BaseCol) + 1, Token.RowAbs, Token.ColAbs, BaseRow, BaseCol,
                 R1C1);
}

std::u16string TFormulaConvertInternalToText::GetArea(const TAreaToken& Token, int32_t BaseRow, int32_t BaseCol,
                                                      bool R1C1) {
  const int32_t row1 = Token.GetRow1(BaseRow) + 1;
  const int32_t col1 = Token.GetCol1(BaseCol) + 1;
  const int32_t row2 = Token.GetRow2(BaseRow) + 1;
  const int32_t col2 = Token.GetCol2(BaseCol) + 1;
  // An area over every column prints as rows alone, such as "2:5", and one over every row as
  // columns alone, such as "B:D". The rows are tested first, so an area over the whole sheet
  // prints as a row range.
  if (col1 == 1 && col2 == TVevConsts::Get_MaxColCount())
    return GetRowRange(row1, row2, Token.Row1Abs, Token.Row2Abs, BaseRow, R1C1);
  if (row1 == 1 && row2 == TVevConsts::Get_MaxRowCount())
    return GetColRange(col1, col2, Token.Col1Abs, Token.Col2Abs, BaseCol, R1C1);
  return Get1Ref(row1, col1, Token.Row1Abs, Token.Col1Abs, BaseRow, BaseCol, R1C1) + fts(TFormulaToken::RangeSep) +
         Get1Ref(row2, col2, Token.Row2Abs, Token.Col2Abs, BaseRow, BaseCol, R1C1);
}

// One end off the sheet turns the whole range into a single #REF!. Both ends are printed even when
// equal, as in "3:3", because "3" alone would read as a number.
std::u16string TFormulaConvertInternalToText::GetRowRange(int32_t Row1, int32_t Row2, bool Row1Abs, bool Row2Abs,
                                                          int32_t BaseRow, bool R1C1) {
  const std::u16string ref = GetErrorText(static_cast<int32_t>(TVevFormulaErrorValue::ErrRef));
  if (Row1 < 1 || Row1 > TVevConsts::Get_MaxRowCount() || Row2 < 1 || Row2 > TVevConsts::Get_MaxRowCount())
    return ref;
  if (R1C1) return GetFullR1C1Range(fts(TFormulaToken::R1C1Row), Row1, Row2, Row1Abs, Row2Abs, BaseRow);
  const std::u16string dollar = fts(TFormulaToken::Absolute);
  return (Row1Abs ? dollar : u"") + Decimal(Row1) + fts(TFormulaToken::RangeSep) + (Row2Abs ? dollar : u"") +
         Decimal(Row2);
}

std::u16string TFormulaConvertInternalToText::GetColRange(int32_t Col1, int32_t Col2, bool Col1Abs, bool Col2Abs,
                                                          int32_t BaseCol, bool R1C1) {
  const std::u16string ref = GetErrorText(static_cast<int32_t>(TVevFormulaErrorValue::ErrRef));
  if (Col1 < 1 || Col1 > TVevConsts::Get_MaxColCount() || Col2 < 1 || Col2 > TVevConsts::Get_MaxColCount())
    return ref;
  if (R1C1) return GetFullR1C1Range(fts(TFormulaToken::R1C1Col), Col1, Col2, Col1Abs, Col2Abs, BaseCol);
  const std::u16string dollar = fts(TFormulaToken::Absolute);
  return (Col1Abs ? dollar : u"") + TCellAddress::EncodeColumn(Col1) + fts(TFormulaToken::RangeSep) +
         (Col2Abs ? dollar : u"") + TCellAddress::EncodeColumn(Col2);
}

std::u16string TFormulaConvertInternalToText::GetFullR1C1Range(std::u16string_view Prefix, int32_t Value1,
                                                               int32_t Value2, bool Abs1, bool Abs2, int32_t Base) {
  std::u16string text = std::u16string(Prefix) + TCellAddress::GetR1SimpleRef(Value1, Base, Abs1);
  // One row or column is written once, as "R3" and not "R3:R3". If only one end is absolute both
  // are kept, because they would move differently when the formula is copied.
  if (Value1 != Value2 || Abs1 != Abs2)
    text += fts(TFormulaToken::RangeSep) + std::u16string(Prefix) + TCellAddress::GetR1SimpleRef(Value2, Base, Abs2);
  return text;
}

// ---- References to other sheets and workbooks

bool TFormulaConvertInternalToText::IsInvalidSheet(int32_t Sheet) { return Sheet == DeletedSheet || Sheet < 0; }

// In XLSX text an entry the table does not hold prints "#N/A" alone: "#N/A" in front of a cell
// would make a formula no reader can read.
bool TFormulaConvertInternalToText::IsMissingEntry(int32_t ExternSheet, TContext& Ctx) {
  // Indexes are 0-based, so with 3 entries index 3 is the first one missing. Deleted and negative
  // indexes are left out because they print #REF!, not #N/A. Globals must not be null here; the
  // callers test it first.
  return Ctx.XlsxOutput && ExternSheet >= 0 && ExternSheet != DeletedSheet &&
         ExternSheet >= Ctx.Globals->Get_ExternRefsCount();
}

// In XLSX text a reference into sheets that were deleted is "#REF!" alone: with its cell after it
// ("#REF!A1") few readers can read the formula.
bool TFormulaConvertInternalToText::IsXlsxDeletedSheets(int32_t ExternSheet, TContext& Ctx) {
  // An index outside the table is refused before the lookup. Both ends of the sheet range must be
  // deleted: while one is still valid, the reference keeps its sheet text.
  if (!Ctx.XlsxOutput || ExternSheet < 0 || ExternSheet >= Ctx.Globals->Get_ExternRefsCount()) return false;
  int32_t first = 0, last = 0;
  Ctx.Globals->GetExternSheetRange(ExternSheet, first, last);
  return IsInvalidSheet(first) && IsInvalidSheet(last);
}

std::u16string TFormulaConvertInternalToText::GetSheetName(int32_t ExternSheet, bool NameForm, TContext& Ctx) {
  // Deleted sheets are handled before the globals are used, since such an index names no entry of
  // the table.
  if (ExternSheet == DeletedSheet || ExternSheet < 0)
    return GetErrorText(static_cast<int32_t>(TVevFormulaErrorValue::ErrRef));
  if (Ctx.XlsxOutput && ExternSheet >= Ctx.Globals->Get_ExternRefsCount())
    return GetErrorText(static_cast<int32_t>(TVevFormulaErrorValue::ErrNA));
  return Ctx.Globals->GetSheetName(ExternSheet, NameForm && Ctx.SelfReferenceAsBang, Ctx.ExternalsByFileName,
                                   Ctx.XlsxOutput);
}

std::u16string TFormulaConvertInternalToText::GetRef3D(const TRefToken& Token, bool IsError, TContext& Ctx) {
  if (!Ctx.Globals) return RefPlaceholder;
  const int32_t externSheet = Token.Get_ExternSheet();
  const std::u16string ref = GetErrorText(static_cast<int32_t>(TVevFormulaErrorValue::ErrRef));
  // With no sheet left, the text is one #REF! for normal and error tokens alike. This has to come
  // before GetSheetName, whose own #REF! would otherwise be followed by the cell.
  if (externSheet == DeletedSheet || IsXlsxDeletedSheets(externSheet, Ctx)) return ref;
  const std::u16string prefix = GetSheetName(externSheet, true, Ctx);
  // GetSheetName has already returned #N/A for a missing entry, so its text stands alone, even for
  // an error token.
  if (IsMissingEntry(externSheet, Ctx)) return prefix;
  if (IsError) return prefix + ref;
  return prefix + GetRef(Token, Ctx.BaseRow, Ctx.BaseCol, Ctx.R1C1);
}

std::u16string TFormulaConvertInternalToText::GetArea3D(const TAreaToken& Token, bool IsError, TContext& Ctx) {
  if (!Ctx.Globals) return RefPlaceholder;
  const int32_t externSheet = Token.Get_ExternSheet();
  const std::u16string ref = GetErrorText(static_cast<int32_t>(TVevFormulaErrorValue::ErrRef));
  if (externSheet == DeletedSheet || IsXlsxDeletedSheets(externSheet, Ctx)) return ref;
  const std::u16string prefix = GetSheetName(externSheet, true, Ctx);
  if (IsMissingEntry(externSheet, Ctx)) return prefix;
  // The sheet is still known although the area is lost, so the text takes the form "Sheet1!#REF!".
  if (IsError) return prefix + ref;
  return prefix + GetArea(Token, Ctx.BaseRow, Ctx.BaseCol, Ctx.R1C1);
}

// ---- Names and structured references

std::u16string TFormulaConvertInternalToText::GetName(const TBaseParsedToken* Token, TContext& Ctx) {
  const auto* name = dynamic_cast<const TNameToken*>(Token);
  if (!name) BadToken(Token->GetBaseId());
  if (!Ctx.Globals) return NamePlaceholder;
  // Tokens number names from 1 and the globals from 0: NameIndex 1 asks for name 0. The -1 stands
  // where GetNameX passes an EXTERNSHEET index, as this name has no sheet prefix.
  return Ctx.Globals->GetName(-1, name->NameIndex - 1, Ctx.XlsxOutput);
}

std::u16string TFormulaConvertInternalToText::GetNameX(const TBaseParsedToken* Token, TContext& Ctx) {
  const auto* name = dynamic_cast<const TNameXToken*>(Token);
  if (!name) BadToken(Token->GetBaseId());
  if (!Ctx.Globals) return NamePlaceholder;
  return GetSheetName(name->ExternSheet, true, Ctx) +
         Ctx.Globals->GetName(name->ExternSheet, name->NameIndex - 1, Ctx.XlsxOutput);
}

std::u16string TFormulaConvertInternalToText::GetStructRef(const TStructRefToken& Token, TContext& Ctx) {
  // Column names as the table now has them, when the workbook holds it.
  TExcelFile* workbook = Ctx.Globals ? Ctx.Globals->Get_FormulaWorkbook() : nullptr;
  // The short form depends on the cell the formula is in and is considered only for XLSX; display
  // text is always asked for in full.
  const bool shortForm = Ctx.XlsxOutput && Token.ShortFormAt(workbook, Ctx.BaseRow, Ctx.BaseCol);
  std::u16string text = Token.GetText(Ctx.XlsxOutput, workbook, !shortForm);
  // A negative ExternIndex means no sheet prefix, so the text is complete even without globals.
  if (Token.ExternIndex < 0) return text;
  if (!Ctx.Globals) return RefPlaceholder;
  return GetSheetName(Token.ExternIndex, true, Ctx) + text;
}

// ---- Array formulas and what-if tables

std::u16string TFormulaConvertInternalToText::AddArray(int32_t Row, int32_t Col, TContext& Ctx) {
  // Inside an array's own formula the lookup is skipped. A member token there could lead back to
  // the same array, and following it would never end.
  const TParsedTokenList* formula = Ctx.CellList && !Ctx.InsideArray ? Ctx.CellList->ArrayFormula(Row, Col) : nullptr;
  if (!formula) return RefPlaceholder;
  // A separate context keeps the inner DropPrefix apart from the outer one. The base cell stays
  // that of the cell being printed.
  TContext inner;
  inner.BaseRow = Ctx.BaseRow;
  inner.BaseCol = Ctx.BaseCol;
  inner.CellList = Ctx.CellList;
  inner.Globals = Ctx.Globals;
  inner.MaxStringLength = Ctx.MaxStringLength;
  inner.XlsxOutput = Ctx.XlsxOutput;
  inner.State = Ctx.State;
  inner.R1C1 = Ctx.R1C1;
  inner.InsideArray = true;
  const std::u16string text = Convert(formula, false, inner);
  // Convert has already left out "=" for XLSX, and no braces are added there; display text gets
  // both, as in "{=A1*2}".
  if (Ctx.XlsxOutput) return text;
  return fts(TFormulaToken::OpenArray) + text + fts(TFormulaToken::CloseArray);
}

std::u16string TFormulaConvertInternalToText::AddTable(int32_t Row, int32_t Col, bool IsObject, TContext& Ctx) {
  if (!Ctx.CellList || IsObject) return TablePlaceholder;
  const std::optional<TTableFormulaInputs> table = Ctx.CellList->TableFormula(Row, Col);
  // A cell with no what-if table prints the same placeholder as a missing cell list.
  if (!table) return TablePlaceholder;
  return fts(TFormulaToken::OpenArray) + fts(TFormulaToken::FormulaStart) + fts(TFormulaToken::Table) +
         fts(TFormulaToken::OpenParen) + GetTableText(*table, Ctx.R1C1) + fts(TFormulaToken::CloseParen) +
         fts(TFormulaToken::CloseArray);
}

std::u16string TFormulaConvertInternalToText::GetTableText(const TTableFormulaInputs& Table, bool R1C1) {
  // Input cells are stored 0-based. The absolute flags follow the style: A1 text has no "$", while
  // R1C1 text needs absolute positions, because the base given here is only 0, 0 and not a real
  // cell.
  const auto input = [&](int32_t row, int32_t col) { return Get1Ref(row + 1, col + 1, R1C1, R1C1, 0, 0, R1C1); };
  const std::u16string comma = fts(TFormulaToken::Comma6);
  const std::u16string first = input(Table.FirstInputRow, Table.FirstInputCol);
  // The two-input bit is tested first and wins if both bits are set. Otherwise the comma shows
  // which input is absent: for cell B1, bit 0x04 gives "B1," and neither bit gives ",B1". Dropping
  // the comma would lose that difference.
  if ((Table.OptionFlags & 0x08) != 0) return first + comma + input(Table.SecondInputRow, Table.SecondInputCol);
  if ((Table.OptionFlags & 0x04) != 0) return first + comma;
  return comma + first;
}

} // namespace sarvex
