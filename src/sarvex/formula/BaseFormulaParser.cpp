/*
 * Turns the text of a spreadsheet formula into a postfix stream of AddParsed calls by recursive
 * descent. Go resets the state and calls Expression, which descends one method per precedence
 * level, from ComTerm for comparisons to Factor for a single operand, and reports an operator
 * after its operands. ParsePos is the shared cursor; where one reading of the text fails, it is
 * set back so that another can be tried. WhiteSpaceStack runs beside it: SkipWhiteSpace pushes a
 * record in front of a token, and it must be consumed when that token is reported, since Go ends
 * by demanding an empty stack. Cell references are read one-based and reported zero-based.
 */
#include "sarvex/formula/BaseFormulaParser.h"

#include <algorithm>
#include <array>
#include <vector>

#include "sarvex/core/CellAddress.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/MiscUtils.h"
#include "sarvex/core/StringFunctions.h"
#include "sarvex/core/UserDefinedFunction.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/formula/FormulaErrors.h"
#include "sarvex/formula/INameRecordList.h"
#include "sarvex/formula/XlsFunction.h"
#include "sarvex/formula/XlsNamedRange.h"

namespace sarvex {

namespace {

// Negative, so it cannot collide with a UTF-16 code unit; the character tests below take int32_t
// and answer false for it.
constexpr int32_t EndOfText = -1;

bool IsWhite(int32_t c) { return c == u' ' || c == u'\n' || c == u'\r'; }
bool IsLineBreak(int32_t c) { return c == u'\n' || c == u'\r'; }
// The sign test has to come before the cast, which would turn EndOfText into the character 0xFFFF.
bool IsAlpha(int32_t c) { return c >= 0 && (Char_IsLetter(static_cast<char16_t>(c)) || c == u'_' || c == u'\\'); }
bool IsDigit(int32_t c) { return c >= 0 && Char_IsDigit(static_cast<char16_t>(c)); }
// Digits whose value a reference reads.
bool IsAsciiDigit(int32_t c) { return c >= u'0' && c <= u'9'; }
bool IsAZ(int32_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
// Value of a column letter in either case: 'A' and 'a' give 1, 'Z' gives 26. The argument must
// have passed IsAZ.
int32_t ATo1(int32_t c) { return (c >= u'a' ? c - (u'a' - u'A') : c) - u'A' + 1; }
bool IsInternalName(int32_t c) { return c >= 0 && c <= 13; }
int32_t UpperChar(int32_t c) { return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c; }

std::u16string Upper(std::u16string_view text) { return String_ToUpperInvariant(text); }

// The error values that have a literal, in the order tried.
constexpr std::array<int32_t, 8> ErrorCodes = {0, 7, 15, 23, 29, 36, 42, 43};

// Caps a count so that it fits in one byte: 300 spaces are recorded as 255, where a bare cast
// would wrap to 44.
uint8_t Saturate(int32_t count) { return static_cast<uint8_t>(std::min(count, 255)); }

// Counts one level of nesting for as long as it lives.
class TDepthGuard {
public:
  // Throws when the new level would go past the limit. A constructor that throws has no destructor
  // run for it, so the count must be taken back here first.
  TDepthGuard(int32_t& depth, int32_t limit, const std::u16string& formula) : FDepth(depth) {
    if (++FDepth > limit) {
      --FDepth;
      TVevMessages::ThrowException(FormulaErr::FormulaTooLong, {formula});
    }
  }
  ~TDepthGuard() { --FDepth; }
  // A copy would count down a second time for the same level.
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;

private:
  int32_t& FDepth;
};

} // namespace

// ---- White space

void TWhiteSpaceStack::NormalizeLastWhiteSpace() {
  // Keeps the counts of the top record but resets its kinds to 1 and 0, the ones SkipWhiteSpace
  // gives to white space that does not stand before a parenthesis. An empty stack or an empty
  // record is left alone.
  if (FStack.Count() == 0) return;
  const TWhiteSpace top = FStack.Peek();
  if (top.Spaces == 0 && top.LineBreaks == 0) return;
  FStack.Pop();
  FStack.Push(TWhiteSpace::Create(top.LineBreaks, 1, top.Spaces, 0));
}

// The length is taken from the parameter before that is moved into FormulaText. Members are
// initialised in the order the class declares them, so FormulaLength has to stay declared ahead of
// FormulaText.
TBaseFormulaParser::TBaseFormulaParser(TExcelFile* xls, bool, std::u16string formulaText, TFmReturnType returnType,
                                       bool readingXlsx, int32_t formulaSheet)
    : FormulaLength(static_cast<int32_t>(std::min<size_t>(formulaText.size(), INT32_MAX))),
      MaxFormulaLen(TVevConsts::Get_Max_FormulaLen()), FormulaText(std::move(formulaText)), ReturnType(returnType),
      Xls(xls), ReadingXlsx(readingXlsx), FormulaSheet(formulaSheet) {
  // Without a workbook there is no name list to search and the R1C1 flag keeps its default; the
  // later uses of Xls and NameList test for null.
  if (Xls) {
    NameList = Xls->GetNameRecordList();
    R1C1 = Xls->Get_FormulaReferenceStyle() == TReferenceStyle::R1C1;
  }
}

TBaseFormulaParser::~TBaseFormulaParser() = default;

std::u16string TBaseFormulaParser::Get_RemainingFormula() const {
  if (ParsePos >= FormulaLength) return {};
  return FormulaText.substr(static_cast<size_t>(ParsePos));
}

// Looks past white space without moving. The operator loops decide with this whether to go on, so
// that when no operator follows, the white space is still there for the caller to record.
int32_t TBaseFormulaParser::PeekCharWs() const noexcept {
  for (int32_t i = ParsePos; i < FormulaLength; ++i)
    if (!IsWhite(FormulaText[static_cast<size_t>(i)])) return FormulaText[static_cast<size_t>(i)];
  return EndOfText;
}

void TBaseFormulaParser::NextCharPc() {
  // The limit is tested after the step, so a formula can be read to its end only if it has fewer
  // than MaxFormulaLen characters.
  ++ParsePos;
  if (ParsePos >= MaxFormulaLen) TVevMessages::ThrowException(FormulaErr::FormulaTooLong, {FormulaText});
}

void TBaseFormulaParser::NextChar() {
  // Does nothing at the end of the text, which keeps ParsePos from running past FormulaLength.
  if (ParsePos < FormulaLength) NextCharPc();
}

void TBaseFormulaParser::RaiseUnexpectedChar(char16_t c, int32_t position) const {
  TVevMessages::ThrowException(FormulaErr::UnexpectedChar, {c, position, FormulaText});
}

// Pushes one record for the white space in front of the next token, an empty one if there is none,
// so that the stack stays in step with the tokens. At the end of the text no token follows and
// nothing is pushed.
void TBaseFormulaParser::SkipWhiteSpace() {
  int32_t lineBreaks = 0;
  int32_t spaces = 0;
  for (;;) {
    while (IsLineBreak(PeekChar())) {
      // A CR LF pair counts as one line break: the CR is counted and the LF right after it is not.
      // Spaces in front of a break are forgotten, so two spaces, CR LF and three spaces give one
      // break and three spaces.
      const bool afterCr = ParsePos > 0 && FormulaText[static_cast<size_t>(ParsePos - 1)] == u'\r';
      if (PeekChar() == u'\r' || !afterCr) ++lineBreaks;
      spaces = 0;
      NextChar();
    }
    while (PeekChar() == u' ') {
      ++spaces;
      NextChar();
    }
    if (!IsLineBreak(PeekChar())) break;
  }
  if (AtEnd()) return;
  if (lineBreaks == 0 && spaces == 0) {
    WhiteSpaceStack.Push(TWhiteSpace::Empty());
    return;
  }
  // The kinds depend on what follows: 3 and 2 before an opening parenthesis, 5 and 4 before a
  // closing one, otherwise 1 and 0. DiscardNormalWhiteSpace relies on these values.
  const int32_t next = PeekChar();
  const int32_t lineKind = next == u'(' ? 3 : next == u')' ? 5 : 1;
  const int32_t spaceKind = next == u'(' ? 2 : next == u')' ? 4 : 0;
  WhiteSpaceStack.Push(TWhiteSpace::Create(Saturate(lineBreaks), lineKind, Saturate(spaces), spaceKind));
}

void TBaseFormulaParser::PopWhiteSpace() {
  // A record may be missing only on the way to a failure at the end of the text.
  if (WhiteSpaceStack.Get_Count() == 0) return;
  // Line breaks are reported before spaces, the order in which SkipWhiteSpace leaves them in the
  // text. A count of zero reports nothing.
  const TWhiteSpace ws = WhiteSpaceStack.Pop();
  if (ws.LineBreaks > 0) AddParsedSpace(ws.LineBreaks, ws.LineBreakKind);
  if (ws.Spaces > 0) AddParsedSpace(ws.Spaces, ws.SpaceKind);
}

void TBaseFormulaParser::UndoSkipWhiteSpace(int32_t savedPos) {
  // The record has to go together with the move back, or reading the same white space again would
  // leave two records for it.
  if (WhiteSpaceStack.Get_Count() > 0) WhiteSpaceStack.Pop();
  ParsePos = savedPos;
}

void TBaseFormulaParser::DiscardNormalWhiteSpace() {
  if (WhiteSpaceStack.Get_Count() == 0) return;
  // Drops kinds 1 and 0 but still reports white space tied to a parenthesis. After an argument,
  // the space in "A1 ," is therefore lost, while the one in "A1 )" is reported.
  const TWhiteSpace ws = WhiteSpaceStack.Pop();
  if (ws.LineBreaks > 0 && ws.LineBreakKind != 1) AddParsedSpace(ws.LineBreaks, ws.LineBreakKind);
  if (ws.Spaces > 0 && ws.SpaceKind != 0) AddParsedSpace(ws.Spaces, ws.SpaceKind);
}

// ---- The whole formula

void TBaseFormulaParser::Go() {
  // Everything that a run changes here is reset first, so an earlier run that ended in an
  // exception leaves no depth or white space records behind.
  ParsePos = 0;
  FDepth = 0;
  ArrayFormula = false;
  WhiteSpaceStack.Clear();
  // An array formula is wrapped in braces outside the start sign, as in "{=A1:A3*2}". The closing
  // brace is then required after the expression.
  if (PeekChar() == ft(TFormulaToken::OpenArray)) {
    ArrayFormula = true;
    NextChar();
  }
  if (PeekChar() != ft(TFormulaToken::FormulaStart))
    TVevMessages::ThrowException(FormulaErr::FormulaStart, {FormulaText});
  NextChar();
  Expression(TParseState::Create(ArrayFormula, 0, false));
  // The last operand is converted to the type wanted for the whole formula, with a state outside
  // any array or function, since the operator methods convert only operands of an operator.
  ConvertLastRefValueType(ReturnType, TParseState::Create(false, 0, false), false);
  if (ArrayFormula) {
    if (PeekChar() != ft(TFormulaToken::CloseArray))
      TVevMessages::ThrowException(FormulaErr::UnexpectedEof, {FormulaText});
    NextChar();
  }
  if (!AtEnd()) RaiseUnexpectedChar(static_cast<char16_t>(PeekChar()), ParsePos);
  // A record left over means that a token was reported without consuming its white space, or that
  // white space was skipped for no token.
  if (WhiteSpaceStack.Get_Count() != 0) TVevMessages::ThrowException(FormulaErr::InternalError);
}

// ---- Operators by precedence

void TBaseFormulaParser::Expression(const TParseState& state) {
  // Parentheses and function arguments come back through here, so the guard bounds the recursion:
  // a long run of "(" ends in an exception instead of exhausting the call stack.
  TDepthGuard guard(FDepth, MaxNestingDepth, FormulaText);
  ComTerm(state);
}

uint8_t TBaseFormulaParser::FindComTerm() {
  // The cursor must be on one of the three comparison characters. A second character is consumed
  // only when it completes a pair, so in "A1<-1" the minus is left for NegTerm.
  const int32_t first = PeekChar();
  NextChar();
  const int32_t second = PeekChar();
  if (first == u'<' && second == u'=') { NextChar(); return 0x0A; }
  if (first == u'<' && second == u'>') { NextChar(); return 0x0E; }
  if (first == u'>' && second == u'=') { NextChar(); return 0x0C; }
  return first == u'<' ? 0x09 : first == u'>' ? 0x0D : 0x0B;
}

// The pattern shared by the binary levels below: parse an operand of the next tighter level, then
// loop while an operator of this level follows. The loop makes operators group from the left, and
// reporting the operator last gives postfix order.
void TBaseFormulaParser::ComTerm(const TParseState& state) {
  AndTerm(state);
  bool first = true;
  for (;;) {
    const int32_t c = PeekCharWs();
    if (c != u'=' && c != u'<' && c != u'>') break;
    // The left operand is converted only once an operator is seen, because an operand standing
    // alone may still have to stay a reference for the caller. It is done before the right operand
    // is parsed, while the left one is still the last item. Later rounds have an operator result
    // on the left, so the flag skips them.
    if (first) ConvertLastRefValueType(TFmReturnType::Value, state, false);
    first = false;
    SkipWhiteSpace();
    const uint8_t op = FindComTerm();
    AndTerm(state);
    ConvertLastRefValueType(TFmReturnType::Value, state, false);
    AddParsedOp(op);
  }
}

// Binds tighter than the comparisons and looser than addition: "1+2&3" reports 1, 2, 0x03, 3,
// 0x08, so the sum is formed before the join.
void TBaseFormulaParser::AndTerm(const TParseState& state) {
  AddTerm(state);
  bool first = true;
  while (PeekCharWs() == ft(TFormulaToken::Concat)) {
    if (first) ConvertLastRefValueType(TFmReturnType::Value, state, false);
    first = false;
    SkipWhiteSpace();
    NextChar();
    AddTerm(state);
    ConvertLastRefValueType(TFmReturnType::Value, state, false);
    AddParsedOp(0x08);
  }
}

// Groups from the left: "1-2-3" reports 1, 2, 0x04, 3, 0x04, which is (1-2)-3, or -4.
void TBaseFormulaParser::AddTerm(const TParseState& state) {
  MulTerm(state);
  bool first = true;
  for (;;) {
    const int32_t c = PeekCharWs();
    if (c != u'+' && c != u'-') break;
    if (first) ConvertLastRefValueType(TFmReturnType::Value, state, false);
    first = false;
    SkipWhiteSpace();
    NextChar();
    MulTerm(state);
    ConvertLastRefValueType(TFmReturnType::Value, state, false);
    AddParsedOp(c == u'+' ? 0x03 : 0x04);
  }
}

void TBaseFormulaParser::MulTerm(const TParseState& state) {
  ExpTerm(state);
  bool first = true;
  for (;;) {
    const int32_t c = PeekCharWs();
    if (c != u'*' && c != u'/') break;
    if (first) ConvertLastRefValueType(TFmReturnType::Value, state, false);
    first = false;
    SkipWhiteSpace();
    NextChar();
    ExpTerm(state);
    ConvertLastRefValueType(TFmReturnType::Value, state, false);
    AddParsedOp(c == u'*' ? 0x05 : 0x06);
  }
}

// Powers also group from the left here, unlike in common mathematical notation: "2^3^2" is
// (2^3)^2, or 64, and not 2^9.
void TBaseFormulaParser::ExpTerm(const TParseState& state) {
  PerTerm(state);
  bool first = true;
  while (PeekCharWs() == ft(TFormulaToken::Power)) {
    if (first) ConvertLastRefValueType(TFmReturnType::Value, state, false);
    first = false;
    SkipWhiteSpace();
    NextChar();
    PerTerm(state);
    ConvertLastRefValueType(TFmReturnType::Value, state, false);
    AddParsedOp(0x07);
  }
}

// A postfix operator, so there is no right operand to parse, and it may be repeated: "50%%"
// reports 0x14 twice.
void TBaseFormulaParser::PerTerm(const TParseState& state) {
  NegTerm(state);
  while (PeekCharWs() == ft(TFormulaToken::Percent)) {
    ConvertLastRefValueType(TFmReturnType::Value, state, false);
    SkipWhiteSpace();
    NextChar();
    AddParsedOp(0x14);
  }
}

// Signs bind tighter than percent and power, so "-2^2" reports 2, 0x13, 2, 0x07 and gives 4. They
// are gathered in a loop rather than by recursion, so a long run of signs does not deepen the call
// stack.
void TBaseFormulaParser::NegTerm(const TParseState& state) {
  std::vector<uint8_t> signs;
  for (;;) {
    const int32_t c = PeekCharWs();
    if (c != u'+' && c != u'-') break;
    SkipWhiteSpace();
    NextChar();
    signs.push_back(c == u'+' ? 0x12 : 0x13);
  }
  RefTerm(state);
  if (signs.empty()) return;
  ConvertLastRefValueType(TFmReturnType::Value, state, false);
  // The sign nearest the operand applies first: "-+5" reports 5, 0x12, 0x13. The reverse order
  // also matches the stack, where the white space of the last sign read is on top.
  for (auto it = signs.rbegin(); it != signs.rend(); ++it) AddParsedOp(*it);
}

// Handles the union and range operators, whose operands must both be references. A plain area such
// as "A1:B2" is normally taken whole by ReadReference; the range operator here serves cases such
// as "A1:INDEX(B1:B9,2)", where the right side has to be parsed as an operand.
void TBaseFormulaParser::RefTerm(const TParseState& state) {
  ISectTerm(state);
  bool first = true;
  // LibreOffice writes its union operator "~" into packages, also as a function argument of its
  // own, where the union needs the parentheses that it is printed with.
  bool unionInArgument = false;
  for (;;) {
    const int32_t c = PeekCharWs();
    const bool tilde = c == u'~' && ReadingXlsx;
    // Directly inside a function a comma separates arguments, so "SUM(A1,B1)" has two. Parentheses
    // clear the flag, so "SUM((A1,B1))" has one argument that is a union.
    const bool isUnion = tilde || (c == ft(TFormulaToken::Comma5) && !state.DirectlyInFunction);
    if (!isUnion && c != ft(TFormulaToken::RangeSep)) break;
    if (tilde && state.DirectlyInFunction) unionInArgument = true;
    if (first) ConvertLastRefValueType(TFmReturnType::Ref, state, false);
    first = false;
    SkipWhiteSpace();
    NextChar();
    // The left side is checked before the right one is parsed, since LastIsReference looks at the
    // item parsed last.
    if (!LastIsReference()) RaiseUnexpectedChar(static_cast<char16_t>(c), ParsePos);
    ISectTerm(state);
    if (!LastIsReference()) RaiseUnexpectedChar(static_cast<char16_t>(c), ParsePos);
    ConvertLastRefValueType(TFmReturnType::Ref, state, false);
    AddParsedSep(isUnion ? 0x10 : 0x11);
  }
  if (unionInArgument) {
    // The added parentheses have no text of their own, so an empty record is pushed for
    // AddParsedParen to consume, in place of the one that Factor pushes at a real "(".
    WhiteSpaceStack.Push(TWhiteSpace::Empty());
    AddParsedParen();
  }
}

bool TBaseFormulaParser::NextIsReference() const {
  const int32_t c = PeekCharWs();
  return IsAlpha(c) || IsDigit(c) || c == u'#' || c == u'\'' || c == u'(';
}

// A space is an operator only between two references: "A1:C3 B2" is an intersection, while in "A1
// + B2" the plus cannot start a reference and the space is mere layout.
void TBaseFormulaParser::ISectTerm(const TParseState& state) {
  Factor(state);
  bool first = true;
  while (PeekChar() == u' ' && LastIsReference() && NextIsReference()) {
    if (first) ConvertLastRefValueType(TFmReturnType::Ref, state, false);
    first = false;
    // One space is consumed as the operator itself; further ones go into the record for it. With
    // two spaces between the references, the record holds one.
    NextChar();
    SkipWhiteSpace();
    Factor(state);
    ConvertLastRefValueType(TFmReturnType::Ref, state, false);
    AddParsedSep(0x0F);
  }
}

// An argument may be empty only where its text would begin, right after the parenthesis or the
// separator. In "SUM(+)" the character before is the sign, so the missing operand is an error.
bool TBaseFormulaParser::IsMissingArg(int32_t savedPos, const TParseState& state) const {
  if (!state.DirectlyInFunction || savedPos <= 0) return false;
  const char16_t before = FormulaText[static_cast<size_t>(savedPos - 1)];
  return before == u'(' || before == ft(TFormulaToken::Comma7);
}

// Reads one operand, choosing by its first character. The record pushed by SkipWhiteSpace belongs
// to that operand and waits on the stack until the operand is reported, below any records pushed
// while reading its inner parts.
void TBaseFormulaParser::Factor(const TParseState& state) {
  if (PeekCharWs() == EndOfText) TVevMessages::ThrowException(FormulaErr::UnexpectedEof, {FormulaText});
  // Taken before the white space, because an empty argument has to leave the cursor exactly where
  // it was; GetFunctionArgs recognises it by that.
  const int32_t savedPos = ParsePos;
  SkipWhiteSpace();
  const int32_t c = PeekChar();
  if (c == u'(') {
    NextChar();
    Expression(state.WithDirectlyInFunction(false));
    if (PeekCharWs() != u')') TVevMessages::ThrowException(FormulaErr::MissingParen, {FormulaText});
    SkipWhiteSpace();
    NextChar();
    // Two records are on the stack at this point. The upper one, from in front of ")", is reported
    // here; the one from in front of "(" is left for AddParsedParen. Swapping the two calls would
    // exchange them.
    PopWhiteSpace();
    AddParsedParen();
  } else if (c == u'"') {
    GetString();
  } else if (c == ft(TFormulaToken::OpenArray)) {
    GetArray();
  } else if (c == ft(TFormulaToken::ErrorStart)) {
    GetError();
  } else if (IsAlpha(c) || IsDigit(c) || c == u'.' || (c == u'!' && ReadingXlsx && InMacroSheet)) {
    GetAlpha(state);
  } else if (c == ft(TFormulaToken::Absolute)) {
    GetReference();
  } else if (c == ft(TFormulaToken::SheetQuote)) {
    GetQuotedRef3d(state);
  } else if (c == ft(TFormulaToken::OpenBracket)) {
    GetExternRef3d(state);
  } else if (IsInternalName(c)) {
    const int32_t index = GetNamedRange(std::u16string(1, static_cast<char16_t>(c)), FormulaSheet, true);
    if (index >= 0) {
      NextChar();
      AddParsedName(index);
    }
  } else if ((c == u')' || c == ft(TFormulaToken::Comma7)) && IsMissingArg(savedPos, state)) {
    UndoSkipWhiteSpace(savedPos);
  } else if (!DoExtraToken(static_cast<char16_t>(c))) {
    RaiseUnexpectedChar(static_cast<char16_t>(c), ParsePos + 1);
  }
}

// ---- Constants

void TBaseFormulaParser::GetString() {
  if (PeekChar() != u'"') TVevMessages::ThrowException(FormulaErr::StringExpected, {FormulaText});
  NextChar();
  std::u16string text;
  for (;;) {
    if (AtEnd()) TVevMessages::ThrowException(FormulaErr::UnterminatedString, {FormulaText});
    const int32_t c = PeekChar();
    if (c == u'"') {
      // A doubled quote stands for one quote inside the text: "a""b" yields a"b. A single one ends
      // it.
      if (Peek2Char() == u'"') {
        text += u'"';
        NextChar();
        NextChar();
        continue;
      }
      NextChar();
      break;
    }
    text += static_cast<char16_t>(c);
    NextChar();
  }
  AddParsed(text);
}

void TBaseFormulaParser::GetError() {
  std::u16string read;
  // Reads one character at a time until the text equals a literal, ignoring case, and gives up
  // once no literal starts with it. The first full match ends the reading, so a literal must not
  // be the beginning of another one.
  for (;;) {
    if (AtEnd()) TVevMessages::ThrowException(FormulaErr::UnexpectedId, {Upper(read), FormulaText});
    read += static_cast<char16_t>(PeekChar());
    NextChar();
    const std::u16string upper = Upper(read);
    bool isStart = false;
    for (int32_t code : ErrorCodes) {
      const std::u16string_view literal = TFormulaMessages::ErrString(code);
      if (upper == literal) {
        if (code == static_cast<int32_t>(TVevFormulaErrorValue::ErrRef)) {
          SkipRefAfterRefErr();
          AddParsedRefErr();
        } else
          AddParsedError(static_cast<uint8_t>(code));
        return;
      }
      if (literal.starts_with(upper)) isStart = true;
    }
    if (!isStart) TVevMessages::ThrowException(FormulaErr::UnexpectedId, {upper, FormulaText});
  }
}

// Files name a reference into a deleted sheet "#REF!A1" or "#REF!$A$1:$B$2": the reference after
// the error carries nothing the error does not, so it is read and dropped.
void TBaseFormulaParser::SkipRefAfterRefErr() {
  if (R1C1) return;
  const auto startsRef = [this] { return PeekChar() == ft(TFormulaToken::Absolute) || IsAZ(PeekChar()) || IsAsciiDigit(PeekChar()); };
  // Applies only when the reference touches the error: in "#REF!+1" nothing is dropped and the
  // plus is left for AddTerm.
  if (!startsRef()) return;
  bool rowAbs = false, colAbs = false, noCol = true, noRow = true;
  int32_t row = 0, col = 0;
  ReadA1Ref(rowAbs, colAbs, row, col, noCol, noRow);
  if (PeekChar() != ft(TFormulaToken::RangeSep)) return;
  NextChar();
  // ReadA1Ref clears these flags but does not set them, so they must be true again before the
  // second corner.
  noCol = noRow = true;
  ReadA1Ref(rowAbs, colAbs, row, col, noCol, noRow);
}

// Works in two passes: the text is first split into rows of raw elements, then GetSimpleValue
// converts them. Rows must have equal lengths, so an array of one row with two elements and one
// with three is rejected.
void TBaseFormulaParser::GetArray() {
  if (PeekChar() != ft(TFormulaToken::OpenArray)) RaiseUnexpectedChar(static_cast<char16_t>(std::max(PeekChar(), 0)), ParsePos);
  NextChar();
  std::vector<std::vector<std::u16string>> rows;
  std::vector<std::u16string> row;
  std::u16string element;
  const char16_t rowSep = ft(TFormulaToken::Semicolon);
  const char16_t colSep = ft(TFormulaToken::Comma14);
  auto endRow = [&]() {
    row.push_back(std::move(element));
    // A moved-from string has an unspecified value, so it is cleared before it collects the next
    // element.
    element.clear();
    if (!rows.empty() && row.size() != rows.front().size())
      TVevMessages::ThrowException(FormulaErr::ArrayColumns, {FormulaText});
    rows.push_back(std::move(row));
    row.clear();
  };
  // Separators and the closing brace inside a quoted text are part of the text.
  bool quoted = false;
  for (;;) {
    if (AtEnd()) TVevMessages::ThrowException(FormulaErr::MissingParen, {FormulaText});
    const int32_t c = PeekChar();
    // The quotes stay in the element, since GetSimpleValue tells text from other values by them. A
    // doubled quote flips the flag twice and so leaves it as it was.
    if (c == u'"') quoted = !quoted;
    if (quoted) {
      element += static_cast<char16_t>(c);
    } else if (c == ft(TFormulaToken::CloseArray)) {
      endRow();
      NextChar();
      break;
    } else if (c == rowSep) {
      endRow();
    } else if (c == colSep) {
      row.push_back(std::move(element));
      element.clear();
    } else {
      element += static_cast<char16_t>(c);
    }
    NextChar();
  }
  auto values = std::make_shared<std::vector<TSingleFormulaValueArray>>();
  values->reserve(rows.size());
  for (const auto& r : rows) {
    TSingleFormulaValueArray items;
    items.reserve(r.size());
    for (const auto& e : r) items.push_back(GetSimpleValue(e));
    values->push_back(std::move(items));
  }
  AddParsedArray(values);
}

// Converts the raw text of one array element. Text in quotes loses them and has its doubled quotes
// halved, so "1" in quotes stays text while a bare 1 becomes a number. An empty element gives the
// empty value.
TSingleFormulaValue TBaseFormulaParser::GetSimpleValue(const std::u16string& text) const {
  if (text.empty()) return TSingleFormulaValue::Empty();
  if (text.front() == u'"') {
    if (text.size() < 2 || text.back() != u'"') TVevMessages::ThrowException(FormulaErr::UnterminatedString, {text});
    const std::u16string inside = text.substr(1, text.size() - 2);
    std::u16string value;
    for (size_t i = 0; i < inside.size(); ++i) {
      if (inside[i] == u'"') {
        if (i + 1 >= inside.size() || inside[i + 1] != u'"')
          TVevMessages::ThrowException(FormulaErr::UnterminatedString, {inside});
        ++i;
      }
      value += inside[i];
    }
    return TSingleFormulaValue(std::move(value));
  }
  const std::u16string upper = Upper(text);
  if (upper == fts(TFormulaToken::True)) return TSingleFormulaValue(true);
  if (upper == fts(TFormulaToken::False)) return TSingleFormulaValue(false);
  if (text.front() == ft(TFormulaToken::ErrorStart)) return TSingleFormulaValue(TFormulaMessages::StringToErrCode(text, true));
  return TSingleFormulaValue(TFormulaMessages::StringToFloat(text));
}

// ---- Identifiers: functions, references, numbers, booleans and names

bool TBaseFormulaParser::IsNumber(int32_t c, TParseNumState& ns) const {
  // Keeps the verdict on the characters before this one. When "12+" stops at the plus, StillNumber
  // turns false but WasNumber stays true, and that is what GetAlpha tests.
  ns.WasNumber = ns.StillNumber;
  if (!ns.StillNumber) return IsDigit(c);
  if (ns.AtStart) {
    if (c == u'.' || IsDigit(c)) {
      if (c == u'.') ++ns.DecimalPointCount;
      ns.AtStart = false;
      ns.SignAllowed = false;
      return true;
    }
    ns.StillNumber = false;
    return false;
  }
  if (IsDigit(c)) {
    ns.SignAllowed = false;
    return true;
  }
  if (c == u'e' || c == u'E') {
    if (++ns.ExponentCount > 1) {
      ns.StillNumber = false;
      return false;
    }
    ns.SignAllowed = true;
    return true;
  }
  if (c == u'+' || c == u'-') {
    if (!ns.SignAllowed) {
      ns.StillNumber = false;
      return false;
    }
    ns.SignAllowed = false;
    return true;
  }
  if (c == u'.' && ns.DecimalPointCount < 2) {
    ++ns.DecimalPointCount;
    return true;
  }
  ns.StillNumber = false;
  return false;
}

bool TBaseFormulaParser::MayEnterUndefined() const {
  return ReadingXlsx || EnteringMacros || (Xls && Xls->Get_AllowEnteringUnknownFunctionsAndNames());
}

// Takes the longest run that could be a word, then decides what it is. The order matters: a
// following "(" or sheet separator settles it first, and references are tried before numbers and
// names, so that "1:3" is not read as the number 1 and "A1" is not looked up as a name.
void TBaseFormulaParser::GetAlpha(const TParseState& state) {
  const int32_t start = ParsePos;
  int32_t colonPos = -1;
  TParseNumState ns = TParseNumState::Create();
  for (;;) {
    const int32_t c = PeekChar();
    if (c == EndOfText) {
      // At the end of the text IsNumber is not called again, so the verdict on the last character
      // is copied here; otherwise "2A" would still pass as a number.
      ns.WasNumber = ns.StillNumber;
      break;
    }
    const bool numberGoesOn = IsNumber(c, ns) && ns.StillNumber;
    bool valid = c > 0x7F || IsAlpha(c) || IsDigit(c) || numberGoesOn || c == u'$' || c == u'.' || c == u'?';
    // One colon is let into the word so that an area such as "A1:B2" or "A:C" is seen whole. A
    // second one ends the word and is left for RefTerm.
    if (c == u':') {
      valid = colonPos < 0;
      if (valid) colonPos = ParsePos;
    }
    if (!valid) break;
    NextChar();
  }
  std::u16string word = FormulaText.substr(static_cast<size_t>(start), static_cast<size_t>(ParsePos - start));
  std::u16string upper = Upper(word);
  const bool hasColon = colonPos >= 0;

  if (PeekChar() == u'(' && !hasColon) {
    GetFunction(upper, u"", state);
    return;
  }
  if (PeekChar() == ft(TFormulaToken::SheetSep)) {
    GetRef3d(upper, state);
    return;
  }
  if (GetReference(start)) return;
  if (PeekChar() == ft(TFormulaToken::OpenBracket) && IsValidTableName(word)) {
    GetTable2007Ref(u"", word, state);
    return;
  }
  if (ns.WasNumber && GetNumber(upper)) return;
  if (upper == fts(TFormulaToken::True) || upper == fts(TFormulaToken::False)) {
    AddParsed(upper == fts(TFormulaToken::True));
    return;
  }
  // No area was found, so the word is cut at the colon and only its left part is looked up as a
  // name. The cursor goes back to the colon, which RefTerm then reads as the range operator.
  if (hasColon) {
    ParsePos = colonPos;
    word.resize(static_cast<size_t>(colonPos - start));
    upper.resize(word.size());
  }
  bool isInternal = false;
  const std::u16string internal = TXlsNamedRange::GetInternal(word, isInternal);
  const int32_t index = GetNamedRange(internal, FormulaSheet, true);
  if (index >= 0) {
    AddParsedName(index);
    return;
  }
  bool validIsInternal = false;
  if (Xls && MayEnterUndefined() && TXlsNamedRange::IsValidRangeName(upper, validIsInternal) && !validIsInternal) {
    AddParsedName(Xls->AddEmptyName(internal, 0, 0));
    return;
  }
  TVevMessages::ThrowException(FormulaErr::UnexpectedId, {upper, FormulaText});
}

bool TBaseFormulaParser::GetNumber(const std::u16string& text) {
  // Answers false instead of throwing, so that GetAlpha can go on to try a boolean or a name.
  if (text.empty() || !(IsDigit(text.front()) || text.front() == u'.')) return false;
  double value = 0;
  if (!ConvertToNumber(text, false, value)) return false;
  AddParsed(value);
  return true;
}

// A negative result means that there is no such name; the callers test for an index of at least
// zero.
int32_t TBaseFormulaParser::GetNamedRange(const std::u16string& name, int32_t sheet, bool withGlobalNames) const {
  if (!NameList) return -1;
  return NameList->GetNamedRangeIndex(name, sheet, withGlobalNames);
}

// Reports the arguments first and then the call. A function that is not built in is reported as a
// user-defined one, with its name added in front as an extra argument. The cursor must be on the
// opening parenthesis.
void TBaseFormulaParser::GetFunction(std::u16string name, const std::u16string& externalPart,
                                     const TParseState& state) {
  // "_xlfn." is dropped only for a function known by the rest of the name; any other name keeps
  // it, so that it is written back as read.
  const TCellFunctionData* funcData = nullptr;
  if (ReadingXlsx && name.size() >= FutureFunctionPrefix.size() &&
      Upper(name.substr(0, FutureFunctionPrefix.size())) == Upper(FutureFunctionPrefix)) {
    // The callers pass the name in upper case, so a name that stays unknown gets the prefix put
    // back in the letter case of FutureFunctionPrefix.
    funcData = FuncNameArray(name.substr(FutureFunctionPrefix.size()));
    if (funcData) name.erase(0, FutureFunctionPrefix.size());
    else name.replace(0, FutureFunctionPrefix.size(), FutureFunctionPrefix);
  } else {
    funcData = FuncNameArray(name);
  }
  int32_t extraArgs = 0;
  if (!funcData && Xls && !name.empty()) {
    TUserDefinedFunctionContainer* udf = Xls->GetUserDefinedFunctionFromDisplayName(name);
    const bool mayEnter = MayEnterUndefined();
    if (udf || mayEnter) {
      funcData = &TXlsFunction::GetData(UserDefinedFunctionIndex);
      const std::u16string functionName = udf ? udf->Function().Name() : name;
      // A package's formula calls a function of the workbook's macro project through the macro
      // name the package defines, when it has one.
      INameRecordList* names = ReadingXlsx && !udf ? Xls->GetNameRecordList() : nullptr;
      const int32_t macroName = names ? names->GetNamedRangeIndex(functionName, 0, true) : -1;
      const bool ownMacro = macroName >= 0 && names->GetNameIsAddin(macroName);
      // Chooses where the function's name is reported: as a name of this workbook, as a name in
      // the sheet or book written before it, or as an external add-in name. The first covers
      // functions registered as internal and unknown ones, but while a package is read an unknown
      // one needs an add-in name defined there.
      if ((udf && udf->Location == TUserDefinedFunctionLocation::Internal) ||
          (!udf && mayEnter && (!ReadingXlsx || ownMacro))) {
        int32_t index = -1;
        Xls->EnsureAddInInternalName(functionName, false, index);
        AddParsedName(index);
      } else if (!externalPart.empty()) {
        AddParsedExternName(externalPart, functionName);
      } else {
        int32_t externSheet = -1;
        int32_t index = -1;
        Xls->EnsureAddInExternalName(functionName, externSheet, index);
        AddParsedExternName(externSheet, index);
      }
      // The reported name counts as one argument and has consumed the record meant for the
      // function. The cursor is still on "(", so SkipWhiteSpace pushes a new record for the call
      // itself.
      extraArgs = 1;
      SkipWhiteSpace();
    }
  }
  if (!funcData) TVevMessages::ThrowException(FormulaErr::FunctionNotFound, {name, FormulaText});
  // The workbook must hold an internal name for such a function; the returned index is not needed
  // here.
  if (funcData->IsFuture() && Xls) {
    int32_t index = -1;
    Xls->EnsureAddInInternalName(funcData->FutureName(), true, index);
  }
  const int32_t argCount = GetFunctionArgs(*funcData, state.WithDirectlyInFunction(true)) + extraArgs;
  // A call holds at most 255 arguments, the added name of a user-defined function included.
  if (argCount > 255)
    TVevMessages::ThrowException(FormulaErr::InvalidParamCount, {funcData->Name(), funcData->MinArgCount(),
                                                                 funcData->MaxArgCount(), argCount});
  AddParsedFunction(funcData, static_cast<uint8_t>(argCount));
}

// Reads up to and including the closing parenthesis and returns the count of arguments, which is
// checked against the function's limits without the extra name that GetFunction adds.
int32_t TBaseFormulaParser::GetFunctionArgs(const TCellFunctionData& funcData, const TParseState& state) {
  NextChar(); // "("
  TParseState argState = state;
  int32_t count = 0;
  for (int32_t i = 0;; ++i) {
    // Once a parameter asks for an array the flag stays set for the remaining arguments too,
    // because argState lives through the whole loop.
    if (!argState.ArrayContext && funcData.ParamType(i) == TFmReturnType::Array) argState.ArrayContext = true;
    const int32_t start = ParsePos;
    Expression(argState.WithOneMoreLevel());
    // An unmoved cursor means an empty argument. "F()" has none, since nothing precedes the ")"
    // and no separator follows; "F(,)" has two missing ones, and "F(1,)" has one value and one
    // missing.
    if (ParsePos == start) {
      SkipWhiteSpace();
      if (i > 0 || PeekChar() == ft(TFormulaToken::Comma6)) {
        // White space before ")" was recorded with the closing parenthesis kinds, but here it
        // stands in front of the missing argument, so it is made normal before that is reported.
        MakeLastWhitespaceNormal();
        AddParsedMissingArg();
        ++count;
      } else {
        PopWhiteSpace();
      }
    } else {
      ConvertLastRefValueType(funcData.ParamType(i), argState, funcData.KeepArrayArgs());
      SkipWhiteSpace();
      DiscardNormalWhiteSpace();
      ++count;
    }
    const int32_t c = PeekChar();
    if (c == EndOfText) TVevMessages::ThrowException(FormulaErr::UnexpectedEof, {FormulaText});
    if (c == ft(TFormulaToken::Comma6)) {
      NextChar();
      if (AtEnd()) TVevMessages::ThrowException(FormulaErr::UnexpectedEof, {FormulaText});
      continue;
    }
    if (c == u')') break;
    RaiseUnexpectedChar(static_cast<char16_t>(c), ParsePos);
  }
  NextChar(); // ")"
  if (count < funcData.MinArgCount() || count > funcData.MaxArgCount())
    TVevMessages::ThrowException(FormulaErr::InvalidParamCount,
                                 {funcData.Name(), funcData.MinArgCount(), funcData.MaxArgCount(), count});
  return count;
}

// ---- References

bool TBaseFormulaParser::GetRefErr() {
  // May stop with part of the literal consumed. The callers of GetOneReference put the cursor back
  // themselves when the reading is rejected.
  const std::u16string_view literal = TFormulaMessages::ErrString(TVevFormulaErrorValue::ErrRef);
  for (char16_t expected : literal) {
    if (PeekChar() != expected) return false;
    NextChar();
  }
  return true;
}

// Reads one corner in the current reference style. When nothing fits, both "no" flags stay true
// and the cursor may have moved, so the caller decides whether to go back. Limits are not checked
// here.
void TBaseFormulaParser::GetOneReference(bool& rowAbs, bool& colAbs, int32_t& row, int32_t& col, bool& noCol,
                                         bool& noRow, bool& refErr) {
  rowAbs = colAbs = DefaultAbsolute;
  refErr = false;
  noRow = noCol = true;
  row = col = 0;
  if (PeekChar() == ft(TFormulaToken::ErrorStart)) {
    refErr = GetRefErr();
    // With the "no" flags false the corner looks complete, and the value -1 then makes the range
    // checks of the callers refuse it if the error literal did not match in full.
    row = col = -1;
    noRow = noCol = false;
  } else if (R1C1) {
    if (!ReadR1C1Ref(DefaultAbsolute, rowAbs, colAbs, row, col, noCol, noRow)) row = col = -1;
  } else {
    ReadA1Ref(rowAbs, colAbs, row, col, noCol, noRow);
  }
  // A missing half means that the whole row or column is spanned, so there is nothing relative
  // about it.
  if (noRow) rowAbs = true;
  if (noCol) colAbs = true;
}

// Reads an optional "$", letters, an optional "$" and digits, giving one-based numbers: "ABC12"
// has column ((1*26)+2)*26+3 = 731 and row 12. The caller must have set noCol and noRow to true.
void TBaseFormulaParser::ReadA1Ref(bool& rowAbs, bool& colAbs, int32_t& row, int32_t& col, bool& noCol,
                                   bool& noRow) {
  const int32_t colCount = TVevConsts::Get_MaxColCount();
  const int32_t rowCount = TVevConsts::Get_MaxRowCount();
  bool colDollar = false;
  if (PeekChar() == ft(TFormulaToken::Absolute)) {
    colAbs = true;
    colDollar = true;
    NextChar();
  }
  col = 0;
  // The loop stops as soon as the value is past the limit, which prevents overflow and still
  // leaves a number that the callers reject. The row loop below does the same.
  while (IsAZ(PeekChar()) && col <= colCount) {
    noCol = false;
    col = col * 26 + ATo1(PeekChar());
    NextChar();
  }
  // In "$1:$3" no letter follows the dollar, so it belongs to the row and the flags are moved
  // over.
  if (colDollar && noCol) {
    colAbs = false;
    rowAbs = true;
  } else if (PeekChar() == ft(TFormulaToken::Absolute)) {
    rowAbs = true;
    NextChar();
  }
  row = 0;
  while (IsAsciiDigit(PeekChar()) && row <= rowCount) {
    noRow = false;
    row = row * 10 + (PeekChar() - u'0');
    NextChar();
  }
}

// Reads "R5", "R[-1]" or a bare "R", with the given letter in either case. A plain number is
// absolute; brackets give an offset from start, which is zero-based, and a bare letter means an
// offset of zero. The result is one-based, and value is left unchanged on failure.
bool TBaseFormulaParser::ReadRowOrCol(char16_t letter, int32_t& value, int32_t start, bool& absolute,
                                      int32_t count) {
  absolute = true;
  if (UpperChar(PeekChar()) != letter) return false;
  const int32_t saved = ParsePos;
  NextChar();
  bool relative = false;
  bool negative = false;
  if (PeekChar() == ft(TFormulaToken::R1C1Open)) {
    relative = true;
    NextChar();
    if (PeekChar() == u'-') {
      negative = true;
      NextChar();
    }
  }
  int64_t v = 0;
  bool digits = false;
  while (IsAsciiDigit(PeekChar()) && v <= count) {
    v = v * 10 + (PeekChar() - u'0');
    digits = true;
    NextChar();
  }
  if (relative) {
    if (PeekChar() != ft(TFormulaToken::R1C1Close)) {
      // Without the closing bracket this is no reference, so the letter is given back to be read
      // as something else.
      ParsePos = saved;
      return false;
    }
    NextChar();
  }
  if (!digits) {
    relative = true;
    v = 0;
  }
  if (relative) {
    absolute = false;
    v = (negative ? -v : v) + start + 1;
    // The remainder can be negative in C++, hence the added count. With start 0 and an offset of
    // -1, v is 0 and becomes count, the last row or column.
    v = ((v - 1) % count + count) % count + 1; // offsets wrap around the sheet
  }
  value = static_cast<int32_t>(v);
  return true;
}

bool TBaseFormulaParser::ReadR1C1Ref(bool defaultAbsolute, bool& rowAbs, bool& colAbs, int32_t& row, int32_t& col,
                                     bool& noCol, bool& noRow) {
  row = col = -1;
  bool rAbs = true;
  bool cAbs = true;
  const bool hasRow = ReadRowOrCol(ft(TFormulaToken::R1C1Row), row, StartRow, rAbs, TVevConsts::Get_MaxRowCount());
  const bool hasCol = ReadRowOrCol(ft(TFormulaToken::R1C1Col), col, StartCol, cAbs, TVevConsts::Get_MaxColCount());
  // One half is enough: "R3" alone is a whole row and "C2" a whole column. The absolute flags are
  // passed on only without defaultAbsolute, where the values set by GetOneReference would be
  // wrong.
  if (!hasRow && !hasCol) return false;
  if (!defaultAbsolute) {
    rowAbs = rAbs;
    colAbs = cAbs;
  }
  noRow = !hasRow;
  noCol = !hasCol;
  return true;
}

// Checks that a reference ended at a sensible place. If the reading reached endPos, or there is
// none, no letter or digit may follow. If it stopped inside the word, only a range separator may:
// "A1:INDEX(" gives A1 and leaves the colon, while "A1B" is refused and can still be a name.
bool TBaseFormulaParser::IsValidEndPos(int32_t endPos) const {
  if (endPos < 0 || endPos <= ParsePos) {
    const int32_t c = PeekChar();
    return c == EndOfText || !(IsAlpha(c) || IsDigit(c));
  }
  return PeekChar() == ft(TFormulaToken::RangeSep);
}

// Exactly one of row and column must be missing, which the callers check. The spanned direction
// runs from 0 to a limit used directly as a zero-based last index, so nothing is subtracted from
// it.
void TBaseFormulaParser::ReportWholeRowOrCol(const std::u16string* sheetText, int32_t row, int32_t col, bool rowAbs,
                                             bool colAbs, bool noRow) {
  const int32_t maxRow = TVevConsts::Get_Max_Rows();
  const int32_t maxCol = TVevConsts::Get_Max_Columns();
  int32_t r1, r2, c1, c2;
  bool r1Abs, r2Abs, c1Abs, c2Abs;
  if (noRow) { // a whole column
    r1 = 0, r2 = maxRow, r1Abs = r2Abs = true;
    c1 = c2 = col - 1, c1Abs = c2Abs = colAbs;
  } else { // a whole row
    r1 = r2 = row - 1, r1Abs = r2Abs = rowAbs;
    c1 = 0, c2 = maxCol, c1Abs = c2Abs = true;
  }
  if (sheetText)
    AddParsed3dArea(*sheetText, r1, r2, c1, c2, r1Abs, r2Abs, c1Abs, c2Abs);
  else
    AddParsedArea(r1, r2, c1, c2, r1Abs, r2Abs, c1Abs, c2Abs);
}

// Tries to read a cell, an area or, in R1C1 style, a whole row or column, and reports it on
// success. On false nothing has been reported, but the cursor may have moved. A negative endPos
// means that no word was scanned beforehand.
bool TBaseFormulaParser::ReadReference(int32_t endPos) {
  bool rowAbs, colAbs, noCol, noRow, refErr;
  int32_t row, col;
  GetOneReference(rowAbs, colAbs, row, col, noCol, noRow, refErr);
  if (refErr) TVevMessages::ThrowException(FormulaErr::InternalError);
  if (noRow && noCol) return false;
  const int32_t rowCount = TVevConsts::Get_MaxRowCount();
  const int32_t colCount = TVevConsts::Get_MaxColCount();
  if (!noRow && !noCol && (row < 1 || row > rowCount || col < 1 || col > colCount)) return false;
  // In R1C1 style a single row or column is complete by itself, so "R3:R5" is reported as two
  // areas that RefTerm joins with its range operator.
  if (R1C1 && noRow != noCol) {
    if (!IsValidEndPos(endPos)) return false;
    ReportWholeRowOrCol(nullptr, row, col, rowAbs, colAbs, noRow);
    return true;
  }
  // If the second corner fails, the cursor is back on the colon and the first cell is reported
  // alone below. A half reference such as "A" in A1 style is refused, as it needs its second part.
  if (PeekChar() == ft(TFormulaToken::RangeSep) &&
      GetSecondAreaPart(nullptr, row, col, rowAbs, colAbs, noRow, noCol, endPos))
    return true;
  if (noRow || noCol) return false;
  if (!IsValidEndPos(endPos)) return false;
  AddParsedRef(row - 1, col - 1, rowAbs, colAbs);
  return true;
}

// Reads the corner after the colon and reports the area. On failure it returns the cursor to the
// colon and reports nothing. The corners are passed on in the order written, without sorting.
bool TBaseFormulaParser::GetSecondAreaPart(const std::u16string* sheetText, int32_t row1, int32_t col1,
                                           bool rowAbs1, bool colAbs1, bool noRow1, bool noCol1, int32_t endPos) {
  const int32_t saved = ParsePos;
  NextChar(); // ":"
  bool rowAbs2, colAbs2, noCol2, noRow2, refErr;
  int32_t row2, col2;
  GetOneReference(rowAbs2, colAbs2, row2, col2, noCol2, noRow2, refErr);
  const int32_t rowCount = TVevConsts::Get_MaxRowCount();
  const int32_t colCount = TVevConsts::Get_MaxColCount();
  // Rows such as "1:3" have no column on either side and get the full width; columns such as "A:C"
  // get the full height. In a mixed form such as "A1:B" row2 remains 0 and the check below refuses
  // it.
  if (noCol1 && noCol2) {
    col1 = 1;
    col2 = colCount;
  }
  if (noRow1 && noRow2) {
    row1 = 1;
    row2 = rowCount;
  }
  const auto inside = [&](int32_t r, int32_t c) { return r >= 1 && r <= rowCount && c >= 1 && c <= colCount; };
  if (refErr || !inside(row1, col1) || !inside(row2, col2) || !IsValidEndPos(endPos)) {
    ParsePos = saved;
    return false;
  }
  if (sheetText)
    AddParsed3dArea(*sheetText, row1 - 1, row2 - 1, col1 - 1, col2 - 1, rowAbs1, rowAbs2, colAbs1, colAbs2);
  else
    AddParsedArea(row1 - 1, row2 - 1, col1 - 1, col2 - 1, rowAbs1, rowAbs2, colAbs1, colAbs2);
  return true;
}

bool TBaseFormulaParser::GetReference(int32_t identifierStart) {
  const int32_t end = ParsePos;
  // Reads again from the start of the word, with its end as the limit for IsValidEndPos. On
  // failure the cursor returns to the end of the word, where GetAlpha goes on with its other
  // readings.
  ParsePos = identifierStart;
  if (ReadReference(end)) return true;
  ParsePos = end;
  return false;
}

void TBaseFormulaParser::GetReference() {
  // Serves references that begin with "$". No other reading is possible for those, so a failure
  // throws, quoting the text consumed so far.
  const int32_t start = ParsePos;
  if (!ReadReference(-1))
    TVevMessages::ThrowException(
        FormulaErr::UnexpectedId,
        {Upper(std::u16string_view(FormulaText).substr(static_cast<size_t>(start), static_cast<size_t>(ParsePos - start))),
         FormulaText});
}

std::u16string TBaseFormulaParser::ReadWord() {
  const int32_t start = ParsePos;
  for (int32_t c = PeekChar(); IsAlpha(c) || IsDigit(c) || c == u'.' || c == u':'; c = PeekChar()) NextChar();
  return FormulaText.substr(static_cast<size_t>(start), static_cast<size_t>(ParsePos - start));
}

std::u16string TBaseFormulaParser::GetQuotedWord() {
  const char16_t quote = ft(TFormulaToken::SheetQuote);
  if (PeekChar() != quote) RaiseUnexpectedChar(static_cast<char16_t>(std::max(PeekChar(), 0)), ParsePos);
  NextChar();
  std::u16string word;
  for (;;) {
    if (AtEnd()) TVevMessages::ThrowException(FormulaErr::UnterminatedString, {FormulaText});
    const int32_t c = PeekChar();
    NextChar();
    if (c == quote) {
      // A quote directly followed by another stands for one quote in the word, so 'It''s' gives
      // It's; any other follower means that the word has ended.
      if (PeekChar() != quote) break;
      NextChar();
    }
    word += static_cast<char16_t>(c);
  }
  return word;
}

void TBaseFormulaParser::GetRef3d(const std::u16string& sheetText, const TParseState& state) {
  if (PeekChar() != ft(TFormulaToken::SheetSep))
    RaiseUnexpectedChar(static_cast<char16_t>(std::max(PeekChar(), 0)), ParsePos);
  NextChar();
  GetGeneric3dRef(sheetText, state);
}

void TBaseFormulaParser::DoExternNamedRange(const std::u16string& sheetText, const std::u16string& name) {
  AddParsedExternName(sheetText, name);
}

// Reads what follows a sheet prefix. The word is scanned first to see whether "(" makes it a
// function, then the cursor returns and a reference is tried; if that does not fit, the scanned
// word is used as a table or a name.
void TBaseFormulaParser::GetGeneric3dRef(const std::u16string& sheetText, const TParseState& state) {
  const int32_t start = ParsePos;
  std::u16string word = ReadWord();
  const bool quoted = word.empty() && PeekChar() == ft(TFormulaToken::SheetQuote);
  if (quoted) word = GetQuotedWord();
  const int32_t wordEnd = ParsePos;
  if (PeekChar() == u'(') {
    GetFunction(Upper(word), sheetText, state);
    return;
  }
  ParsePos = start;
  bool rowAbs, colAbs, noCol, noRow, refErr;
  int32_t row, col;
  GetOneReference(rowAbs, colAbs, row, col, noCol, noRow, refErr);
  if (refErr) {
    AddParsed3dRefErr(sheetText);
    return;
  }
  const auto asName = [&]() {
    // The failed reference may have stopped in the middle of the word, so the cursor is set to the
    // end found by the first scan.
    ParsePos = wordEnd;
    if (PeekChar() == ft(TFormulaToken::OpenBracket) && IsValidTableName(word, quoted))
      GetTable2007Ref(sheetText, word, state);
    else
      DoExternNamedRange(sheetText, word);
  };
  const int32_t next = PeekChar();
  // Cases that cannot be a reference: a number outside the sheet, a word that goes on after it as
  // in "A1_x", or no row and no column. A lone colon is let through to GetSecondAreaPart.
  if ((!noRow && row <= 0) || (!noCol && col <= 0) || row > TVevConsts::Get_MaxRowCount() ||
      col > TVevConsts::Get_MaxColCount() || IsAlpha(next) || IsDigit(next) || next == u'.' ||
      (noRow && noCol && PeekChar() != ft(TFormulaToken::RangeSep))) {
    asName();
    return;
  }
  if (PeekChar() == ft(TFormulaToken::RangeSep) &&
      GetSecondAreaPart(&sheetText, row, col, rowAbs, colAbs, noRow, noCol, -1))
    return;
  // One half alone is a whole row or column in R1C1 style, but in A1 style a word such as "abc"
  // without digits is a name.
  if (noRow || noCol) {
    if (R1C1 && noRow != noCol)
      ReportWholeRowOrCol(&sheetText, row, col, rowAbs, colAbs, noRow);
    else
      asName();
    return;
  }
  AddParsed3dRef(sheetText, row - 1, col - 1, rowAbs, colAbs);
}

void TBaseFormulaParser::GetQuotedRef3d(const TParseState& state) {
  const std::u16string word = GetQuotedWord();
  // A quoted word without a sheet separator is reported as a name with an empty sheet text.
  if (PeekChar() == ft(TFormulaToken::SheetSep))
    GetRef3d(word, state);
  else
    AddParsedExternName(u"", word);
}

// A leading bracket can open a workbook prefix, as in "[1]Sheet1!A1", or a table reference without
// a table name, as in "[Price]*2". The balanced brackets are read first and the next character
// helps to tell them apart.
void TBaseFormulaParser::GetExternRef3d(const TParseState& state) {
  if (PeekChar() != ft(TFormulaToken::OpenBracket))
    RaiseUnexpectedChar(static_cast<char16_t>(std::max(PeekChar(), 0)), ParsePos);
  const int32_t start = ParsePos;
  int32_t depth = 0;
  do {
    if (AtEnd()) TVevMessages::ThrowException(FormulaErr::UnterminatedString, {FormulaText});
    const int32_t c = PeekChar();
    if (c == u'[') ++depth;
    if (c == u']') --depth;
    NextChar();
    // A column name escapes brackets, '#' and the quote itself with a quote.
    if (c == u'\'' && depth > 0 && !AtEnd()) NextChar();
  } while (depth > 0);
  std::u16string text = FormulaText.substr(static_cast<size_t>(start), static_cast<size_t>(ParsePos - start));
  const int32_t next = PeekChar();
  if (!IsAlpha(next) && next != ft(TFormulaToken::SheetSep) && ReadStructRef(text)) return;
  while (!AtEnd() && PeekChar() != ft(TFormulaToken::SheetSep)) {
    text += static_cast<char16_t>(PeekChar());
    NextChar();
  }
  if (AtEnd()) TVevMessages::ThrowException(FormulaErr::UnterminatedString, {FormulaText});
  GetRef3d(text, state);
}

bool TBaseFormulaParser::ReadStructRef(const std::u16string& bracketText) {
  // Finds the table from the formula's own cell, which is passed one-based. Outside of package
  // reading that table must exist, otherwise false is returned with the cursor unmoved. The
  // surrounding brackets are cut off before the text is passed on.
  if (!Xls) return false;
  std::u16string tableName;
  Xls->GetTableName(FormulaSheet, StartRow + 1, StartCol + 1, tableName);
  if (!ReadingXlsx && (tableName.empty() || !Xls->HasTable(tableName))) return false;
  AddParsedStructRef(-1, tableName, bracketText.substr(1, bracketText.size() - 2), true);
  return true;
}

bool TBaseFormulaParser::IsValidTableName(std::u16string_view name, bool quoted) {
  // An unquoted name is held to less, since it has already been scanned as a word; a quoted one
  // can contain arbitrary characters and must pass the full test for range names.
  if (!quoted) return !name.empty() && !TCellAddress::NameIsReserved(name);
  bool isInternal = false;
  return TXlsNamedRange::IsValidRangeName(name, isInternal) && !isInternal;
}

void TBaseFormulaParser::GetTable2007Ref(const std::u16string& externalPart, const std::u16string& tableName,
                                         const TParseState&) {
  // An unknown table is an error only for a table of this workbook outside of package reading;
  // with a sheet or book prefix the lookup is not made.
  if (!ReadingXlsx && externalPart.empty() && (!Xls || !Xls->HasTable(tableName)))
    TVevMessages::ThrowException(FormulaErr::TableDoesNotExist, {tableName, ParsePos, FormulaText});
  if (PeekChar() != ft(TFormulaToken::OpenBracket))
    RaiseUnexpectedChar(static_cast<char16_t>(std::max(PeekChar(), 0)), ParsePos);
  NextChar();
  // The first bracket is already consumed, so the depth starts at 1 and the text ends at its
  // partner: "T[[#All],[A]]" collects "[#All],[A]" plus the final bracket, which is removed later.
  int32_t depth = 1;
  std::u16string collected;
  while (depth > 0 && !AtEnd()) {
    const int32_t c = PeekChar();
    collected += static_cast<char16_t>(c);
    NextChar();
    // A quote escapes the character after it. Both are kept in the text, but an escaped bracket
    // must not change the depth, or the reference would end in the wrong place.
    if (c == u'\'') {
      if (AtEnd()) TVevMessages::ThrowException(FormulaErr::UnexpectedEof, {FormulaText});
      collected += static_cast<char16_t>(PeekChar());
      NextChar();
      continue;
    }
    if (c == u'[') ++depth;
    if (c == u']') --depth;
  }
  if (depth > 0 || collected.empty() || collected.back() != u']')
    RaiseUnexpectedChar(collected.empty() ? u' ' : collected.back(), ParsePos);
  // Stays -1 for a table without a prefix, the same value that ReadStructRef passes.
  int32_t externIndex = -1;
  if (!externalPart.empty()) {
    if (!Xls) TVevMessages::ThrowException(VevErr::SheetDoesNotExist, {externalPart});
    externIndex = Xls->GetExternSheet(externalPart, ReadingXlsx, ReadingCFsOrDVs, InMacroSheet);
  }
  collected.pop_back();
  AddParsedStructRef(externIndex, tableName, collected, false);
}

} // namespace sarvex
