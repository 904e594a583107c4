#pragma once
// The reader of formula text ("=SUM(A1:B2)*2", "{=...}" for an array formula): a recursive-descent
// parser with one routine per precedence level, which reports operands and operators in reverse
// Polish order through abstract operations. It records the white space before each token so
// that the formula can be written back, checks argument counts, and reads references in A1 and
// R1C1 form, sheet-qualified, quoted, external and structured.
#include <cstdint>
#include <string>
#include <string_view>

#include "sarvex/core/FormulaValue.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/uStack.h"
#include "sarvex/formula/CellFunctionData.h"

namespace sarvex {

class TExcelFile;
class INameRecordList;

struct TParseState {
  // Set for an array formula and inside an argument whose parameter is an array.
  bool ArrayContext = false;
  // The depth of function calls.
  int32_t Level = 0;
  // The expression is a function argument itself, not inside parentheses of its own.
  bool DirectlyInFunction = false;

  static TParseState Create(bool arrayContext, int32_t level, bool directlyInFunction) noexcept {
    return TParseState{arrayContext, level, directlyInFunction};
  }
  TParseState WithDirectlyInFunction(bool value) const noexcept { return {ArrayContext, Level, value}; }
  TParseState WithOneMoreLevel() const noexcept { return {ArrayContext, Level + 1, DirectlyInFunction}; }
};

struct TParseNumState {
  bool StillNumber = true;
  bool WasNumber = false;
  bool SignAllowed = false;
  bool AtStart = true;
  int32_t ExponentCount = 0;
  int32_t DecimalPointCount = 0;
  static TParseNumState Create() noexcept { return TParseNumState{}; }
};

// The white space in front of one token, with the BIFF8 attribute kinds it is written with.
struct TWhiteSpace {
  uint8_t LineBreaks = 0;
  int32_t LineBreakKind = 1;
  uint8_t Spaces = 0;
  int32_t SpaceKind = 0;
  static TWhiteSpace Create(uint8_t lineBreaks, int32_t lineBreakKind, uint8_t spaces, int32_t spaceKind) noexcept {
    return TWhiteSpace{lineBreaks, lineBreakKind, spaces, spaceKind};
  }
  static TWhiteSpace Empty() noexcept { return TWhiteSpace{0, 1, 0, 0}; }
};

class TWhiteSpaceStack : public TSarvexObject {
public:
  virtual void Push(const TWhiteSpace& value) { FStack.Push(value); }
  TWhiteSpace Pop() { return FStack.Pop(); }
  int32_t Get_Count() const noexcept { return FStack.Count(); }
  // White space on top is made white space before an ordinary token.
  void NormalizeLastWhiteSpace();
  void Clear() { FStack.Clear(); }

private:
  TuStack<TWhiteSpace> FStack;
};

class TBaseFormulaParser : public TSarvexObject {
public:
  // Nesting of parentheses, function calls and signs deeper than this is refused.
  static constexpr int32_t MaxNestingDepth = 200;

  TBaseFormulaParser(TExcelFile* xls, bool flag, std::u16string formulaText, TFmReturnType returnType,
                     bool readingXlsx, int32_t formulaSheet);
  ~TBaseFormulaParser() override;

  // Reads the whole formula and reports it.
  void Go();
  std::u16string Get_RemainingFormula() const;

  // Reads one R1C1 reference part ("R2C3", "R[-1]C", "C[1]"...), relative to the start cell.
  bool ReadR1C1Ref(bool defaultAbsolute, bool& rowAbs, bool& colAbs, int32_t& row, int32_t& col, bool& noCol,
                   bool& noRow);

  // The character and the text of a formula token.
  static char16_t ft(TFormulaToken token) { return TFormulaMessages::TokenChar(token); }
  static std::u16string_view fts(TFormulaToken token) { return TFormulaMessages::TokenString(token); }

protected:
  // ---- What the parser reports; implemented by the text-to-token conversion.
  virtual void AddParsedUInt16(uint16_t value) = 0;
  virtual void AddParsed(double value) = 0;
  virtual void AddParsed(const std::u16string& value) = 0;
  virtual void AddParsed(bool value) = 0;
  virtual void AddParsedError(uint8_t errorCode) = 0;
  virtual void AddParsedName(int32_t nameIndex) = 0;
  virtual void AddParsedExternName(int32_t externSheet, int32_t nameIndex) = 0;
  virtual void AddParsedExternName(const std::u16string& sheetText, const std::u16string& name) = 0;
  virtual void AddParsedRef(int32_t row, int32_t col, bool rowAbs, bool colAbs) = 0;
  virtual void AddParsedRefErr() = 0;
  void SkipRefAfterRefErr();
  virtual void AddParsedArea(int32_t row1, int32_t row2, int32_t col1, int32_t col2, bool row1Abs, bool row2Abs,
                             bool col1Abs, bool col2Abs) = 0;
  virtual void AddParsed3dRef(const std::u16string& sheetText, int32_t row, int32_t col, bool rowAbs,
                              bool colAbs) = 0;
  virtual void AddParsed3dRefErr(const std::u16string& sheetText) = 0;
  virtual void AddParsed3dArea(const std::u16string& sheetText, int32_t row1, int32_t row2, int32_t col1,
                               int32_t col2, bool row1Abs, bool row2Abs, bool col1Abs, bool col2Abs) = 0;
  // tableNameImplied: the text named no table, tableName is the one holding the formula's cell.
  virtual void AddParsedStructRef(int32_t externIndex, const std::u16string& tableName,
                                  const std::u16string& bracketText, bool tableNameImplied) = 0;
  virtual void AddParsedSpace(uint8_t count, int32_t kind) = 0;
  virtual void AddParsedParen() = 0;
  virtual void AddParsedSep(uint8_t tokenId) = 0;
  virtual void AddParsedOp(uint8_t tokenId) = 0;
  virtual void AddParsedFunction(const TCellFunctionData* funcData, uint8_t argCount) = 0;
  virtual void AddParsedMissingArg() = 0;
  virtual void AddParsedArray(const TFormulaValueArray2& values) = 0;
  virtual void ConvertLastRefValueType(TFmReturnType mode, const TParseState& state, bool keepArray) = 0;
  virtual bool LastIsReference() = 0;
  virtual const TCellFunctionData* FuncNameArray(std::u16string_view name) = 0;
  virtual bool DoExtraToken(char16_t) { return false; }

  // Takes the white-space record of the next token and reports it.
  void PopWhiteSpace();
  [[noreturn]] void RaiseUnexpectedChar(char16_t c, int32_t position) const;

  // ---- State the conversion reads
  int32_t FormulaLength;
  TWhiteSpaceStack WhiteSpaceStack;
  int32_t MaxFormulaLen;
  int32_t ParsePos = 0;
  std::u16string FormulaText;
  TFmReturnType ReturnType;
  INameRecordList* NameList = nullptr;
  TExcelFile* Xls;
  bool DefaultAbsolute = false;
  bool ReadingXlsx;
  bool EnteringMacros = false;
  bool ReadingCFsOrDVs = false;
  bool InMacroSheet = false;
  int32_t FormulaSheet;
  bool R1C1 = false;
  int32_t StartRow = 0;
  int32_t StartCol = 0;
  bool ArrayFormula = false;

private:
  // ---- Reading primitives; -1 stands for the end of the text.
  int32_t PeekChar() const noexcept { return ParsePos < FormulaLength ? FormulaText[static_cast<size_t>(ParsePos)] : -1; }
  int32_t Peek2Char() const noexcept {
    return ParsePos + 1 < FormulaLength ? FormulaText[static_cast<size_t>(ParsePos + 1)] : -1;
  }
  int32_t PeekCharWs() const noexcept;
  void NextCharPc();
  void NextChar();
  bool AtEnd() const noexcept { return ParsePos >= FormulaLength; }

  void SkipWhiteSpace();
  void UndoSkipWhiteSpace(int32_t savedPos);
  void DiscardNormalWhiteSpace();
  void MakeLastWhitespaceNormal() { WhiteSpaceStack.NormalizeLastWhiteSpace(); }

  // ---- Grammar
  void Expression(const TParseState& state);
  void ComTerm(const TParseState& state);
  void AndTerm(const TParseState& state);
  void AddTerm(const TParseState& state);
  void MulTerm(const TParseState& state);
  void ExpTerm(const TParseState& state);
  void PerTerm(const TParseState& state);
  void NegTerm(const TParseState& state);
  void RefTerm(const TParseState& state);
  void ISectTerm(const TParseState& state);
  void Factor(const TParseState& state);
  bool NextIsReference() const;
  bool IsMissingArg(int32_t savedPos, const TParseState& state) const;
  uint8_t FindComTerm();

  void GetString();
  void GetError();
  void GetArray();
  TSingleFormulaValue GetSimpleValue(const std::u16string& text) const;
  void GetAlpha(const TParseState& state);
  bool IsNumber(int32_t c, TParseNumState& ns) const;
  bool GetNumber(const std::u16string& text);
  void GetFunction(std::u16string name, const std::u16string& externalPart, const TParseState& state);
  int32_t GetFunctionArgs(const TCellFunctionData& funcData, const TParseState& state);
  int32_t GetNamedRange(const std::u16string& name, int32_t sheet, bool withGlobalNames) const;
  bool MayEnterUndefined() const;

  // ---- References
  bool GetReference(int32_t identifierStart);
  void GetReference();
  bool ReadReference(int32_t endPos);
  void GetOneReference(bool& rowAbs, bool& colAbs, int32_t& row, int32_t& col, bool& noCol, bool& noRow,
                       bool& refErr);
  void ReadA1Ref(bool& rowAbs, bool& colAbs, int32_t& row, int32_t& col, bool& noCol, bool& noRow);
  bool ReadRowOrCol(char16_t letter, int32_t& value, int32_t start, bool& absolute, int32_t count);
  bool GetSecondAreaPart(const std::u16string* sheetText, int32_t row1, int32_t col1, bool rowAbs1, bool colAbs1,
                         bool noRow1, bool noCol1, int32_t endPos);
  bool IsValidEndPos(int32_t endPos) const;
  bool GetRefErr();
  void GetRef3d(const std::u16string& sheetText, const TParseState& state);
  void GetGeneric3dRef(const std::u16string& sheetText, const TParseState& state);
  void GetQuotedRef3d(const TParseState& state);
  std::u16string GetQuotedWord();
  std::u16string ReadWord();
  void GetExternRef3d(const TParseState& state);
  void DoExternNamedRange(const std::u16string& sheetText, const std::u16string& name);
  void GetTable2007Ref(const std::u16string& externalPart, const std::u16string& tableName, const TParseState& state);
  bool ReadStructRef(const std::u16string& bracketText);
  // A table name is printed back bare, so one that came in quotes names a table only when it is
  // a name a table can have.
  static bool IsValidTableName(std::u16string_view name, bool quoted = false);
  void ReportWholeRowOrCol(const std::u16string* sheetText, int32_t row, int32_t col, bool rowAbs, bool colAbs,
                           bool noRow);

  int32_t FDepth = 0;
};

} // namespace sarvex
