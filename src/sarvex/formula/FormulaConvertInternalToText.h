#pragma once
// Token lists back to formula text: the text a user types (with "=", in the A1 or the R1C1
// style, "{=...}" for an array formula) and the text an XLSX file stores (no "=", no braces,
// future functions under their stored names, other workbooks as link indexes). A stack machine
// over the reverse Polish list: operands push their text, operators and functions pop theirs.
// The white space that the text reader recorded as attribute tokens is put back where it was.
#include <cstdint>
#include <string>

#include "sarvex/core/CellAddress.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/SheetView.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/uStack.h"
#include "sarvex/formula/IFormulaCellList.h"

namespace sarvex {

class TParsedTokenList;
class TBaseParsedToken;
class TBaseFunctionToken;
class TRefToken;
class TAreaToken;
class TStructRefToken;
class TSingleFormulaValue;

class TStringStack : public TSarvexObject {
public:
  virtual void Push(const std::u16string& text) { FStack.Push(text); }
  // The top text, removed; an empty stack raises the container's argument failure.
  std::u16string Pop() { return FStack.Pop(); }
  int32_t Count() const { return FStack.Count(); }

private:
  TuStack<std::u16string> FStack;
};

// A string stack with the white space waiting for the next pushed item: before it (P), at the
// next opening parenthesis (O) and before the next closing one (K). A push uses it up.
class TFormulaStack : public TStringStack {
public:
  void Push(const std::u16string& text) override {
    TStringStack::Push(text);
    SpaceBefore.clear();
    SpaceAtOpen.clear();
    SpaceAtClose.clear();
  }
  std::u16string SpaceBefore;
  std::u16string SpaceAtOpen;
  std::u16string SpaceAtClose;
};

class TFormulaConvertInternalToText {
public:
  TFormulaConvertInternalToText() = delete;

  // Tokens may be null or empty (empty text, without "="). BaseRow, BaseCol: the 0-based cell
  // of the formula. CellList and Globals may be null. MaxStringLength 0 or less: no limit.
  // State may be null (A1); R1C1 text needs a cell list, no XLSX output and an R1C1 state.
  static std::u16string AsString(const TParsedTokenList* Tokens, int32_t BaseRow, int32_t BaseCol,
                                 const IFormulaCellList* CellList, const IFormulaGlobals* Globals,
                                 int32_t MaxStringLength, bool XlsxOutput, bool ExternalsByFileName,
                                 bool SelfReferenceAsBang, bool OmitEquals, const TWState* State);
  static std::u16string AsString(const TParsedTokenList* Tokens, int32_t BaseRow, int32_t BaseCol,
                                 const IFormulaCellList* CellList, const IFormulaGlobals* Globals,
                                 int32_t MaxStringLength, bool XlsxOutput, const TWState* State);
  // Globals from the cell list, no string limit, display text.
  static std::u16string AsString(const TParsedTokenList* Tokens, int32_t BaseRow, int32_t BaseCol,
                                 const IFormulaCellList* CellList, const TWState* State);

  // The name a function token prints under, the number of arguments it shows and whether it
  // calls a user-defined function (empty name, the first operand naming the function).
  static std::u16string GetFuncName(const TBaseFunctionToken& Token, int32_t& ArgumentCount, bool UseFutureNames,
                                    bool& IsUserDefined);

private:
  struct TContext;

  static std::u16string Convert(const TParsedTokenList* Tokens, bool OmitEquals, TContext& Ctx);
  static void Evaluate(const TBaseParsedToken* Token, TFormulaStack& Stack, TContext& Ctx);
  static void ProcessAttr(const TBaseParsedToken* Token, TFormulaStack& Stack);
  static void AddFunction(const TBaseFunctionToken& Token, TFormulaStack& Stack, TContext& Ctx);
  static std::u16string AddArray(int32_t Row, int32_t Col, TContext& Ctx);
  static std::u16string AddTable(int32_t Row, int32_t Col, bool IsObject, TContext& Ctx);
  static std::u16string GetTableText(const TTableFormulaInputs& Table, bool R1C1);
  static std::u16string GetString(const std::u16string& Value, int32_t MaxStringLength);
  static std::u16string GetErrorText(int32_t ErrorValue);
  static std::u16string GetBoolText(bool Value);
  static std::u16string ReadCachedValueTxt(const TSingleFormulaValue& Value, int32_t MaxStringLength);
  static std::u16string GetArrayText(const TBaseParsedToken* Token, int32_t MaxStringLength);
  static std::u16string Get1Ref(int32_t Row, int32_t Col, bool RowAbs, bool ColAbs, int32_t BaseRow, int32_t BaseCol,
                                bool R1C1);
  static std::u16string GetRef(const TRefToken& Token, int32_t BaseRow, int32_t BaseCol, bool R1C1);
  static std::u16string GetArea(const TAreaToken& Token, int32_t BaseRow, int32_t BaseCol, bool R1C1);
  static std::u16string GetRowRange(int32_t Row1, int32_t Row2, bool Row1Abs, bool Row2Abs, int32_t BaseRow,
                                    bool R1C1);
  static std::u16string GetColRange(int32_t Col1, int32_t Col2, bool Col1Abs, bool Col2Abs, int32_t BaseCol,
                                    bool R1C1);
  static std::u16string GetFullR1C1Range(std::u16string_view Prefix, int32_t Value1, int32_t Value2, bool Abs1,
                                         bool Abs2, int32_t Base);
  static std::u16string GetRef3D(const TRefToken& Token, bool IsError, TContext& Ctx);
  static std::u16string GetArea3D(const TAreaToken& Token, bool IsError, TContext& Ctx);
  static bool IsInvalidSheet(int32_t Sheet);
  static bool IsMissingEntry(int32_t ExternSheet, TContext& Ctx);
  static bool IsXlsxDeletedSheets(int32_t ExternSheet, TContext& Ctx);
  static std::u16string GetSheetName(int32_t ExternSheet, bool NameForm, TContext& Ctx);
  static std::u16string GetName(const TBaseParsedToken* Token, TContext& Ctx);
  static std::u16string GetNameX(const TBaseParsedToken* Token, TContext& Ctx);
  static std::u16string GetStructRef(const TStructRefToken& Token, TContext& Ctx);
  static std::u16string ConvertInternalFunctionName(const std::u16string& Name, TContext& Ctx);
  static std::u16string fts(TFormulaToken Token);
};

} // namespace sarvex
