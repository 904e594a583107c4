/*
 * Turns formula text into a list of tokens. Parse creates a builder, runs Go and takes the
 * finished list; the AddParsed methods make one token each and append it, mostly through Push,
 * which first writes out any waiting white space. FLastOperand holds the index of the latest token
 * that counts as an operand or operator, so that ConvertLastRefValueType can still change its
 * class (reference, value or array) after it was added. Sheet and name texts are resolved through
 * the workbook, so they fail without one. Named ranges use the same converter to read their own
 * text.
 */
#include "sarvex/formula/FormulaConvertTextToInternal.h"

#include <cmath>
#include <memory>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/formula/AttrToken.h"
#include "sarvex/formula/BaseFunctionToken.h"
#include "sarvex/formula/BaseRefOpToken.h"
#include "sarvex/formula/BaseRefToken.h"
#include "sarvex/formula/DataToken.h"
#include "sarvex/formula/FormulaErrors.h"
#include "sarvex/formula/FunctionCache.h"
#include "sarvex/formula/INameRecordList.h"
#include "sarvex/formula/NameToken.h"
#include "sarvex/formula/ParsedTokenListBuilder.h"
#include "sarvex/formula/RefNToken.h"
#include "sarvex/formula/StaticToken.h"
#include "sarvex/formula/XlsFunction.h"
#include "sarvex/formula/XlsNamedRange.h"

namespace sarvex {

namespace {

// Frees a token that never reached the builder.
class TTokenGuard {
public:
  explicit TTokenGuard(TBaseParsedToken* token) noexcept : FToken(token) {}
  // After Release this receives null, because the token then belongs to whoever took it.
  ~TTokenGuard() { TBaseParsedToken::FreeToken(FToken); }
  TBaseParsedToken* Release() noexcept { return std::exchange(FToken, nullptr); }
  TTokenGuard(const TTokenGuard&) = delete;
  TTokenGuard& operator=(const TTokenGuard&) = delete;

private:
  TBaseParsedToken* FToken;
};

// Null without a workbook, or when its cache is of another type. Callers must test for it: white
// space is then dropped, while arrays and functions raise an error.
TFunctionCache* CacheOf(TExcelFile* xls) { return xls ? dynamic_cast<TFunctionCache*>(xls->Get_FunctionCache()) : nullptr; }

} // namespace

TFormulaConvertTextToInternal::TFormulaConvertTextToInternal(TExcelFile* xls, int32_t formulaSheet, bool flag,
                                                             std::u16string formulaText, bool raiseOnUnsupported)
    : TFormulaConvertTextToInternal(xls, formulaSheet, flag, std::move(formulaText), raiseOnUnsupported, false,
                                    false, u"", TFmReturnType::Value, false) {}

TFormulaConvertTextToInternal::TFormulaConvertTextToInternal(TExcelFile* xls, int32_t formulaSheet, bool flag,
                                                             std::u16string formulaText, bool raiseOnUnsupported,
                                                             bool relativeTokens)
    : TFormulaConvertTextToInternal(xls, formulaSheet, flag, std::move(formulaText), raiseOnUnsupported,
                                    relativeTokens, false, u"", TFmReturnType::Value, false) {}

// The text is passed on without a move because FMessageText, initialized after the base class,
// still has to copy it for error messages and for TextLength.
TFormulaConvertTextToInternal::TFormulaConvertTextToInternal(TExcelFile* xls, int32_t formulaSheet, bool flag,
                                                             std::u16string formulaText, bool raiseOnUnsupported,
                                                             bool relativeTokens, bool force3d,
                                                             std::u16string force3dSheetText,
                                                             TFmReturnType returnType, bool defaultAbsolute)
    : TBaseFormulaParser(xls, flag, formulaText, returnType, false, formulaSheet), FMessageText(formulaText),
      FRaiseOnUnsupported(raiseOnUnsupported), FForce3d(force3d), FRelativeTokens(relativeTokens),
      FForce3dSheetText(std::move(force3dSheetText)), FFunctionCache(CacheOf(xls)) {
  DefaultAbsolute = defaultAbsolute;
}

TFormulaConvertTextToInternal::~TFormulaConvertTextToInternal() = default;

// Expects a base id in the reference range, 0x20 to 0x3F, and moves it to another class by adding
// an offset: 0x24 stays 0x24 for a reference, becomes 0x44 for a value and 0x64 for an array.
int32_t TFormulaConvertTextToInternal::GetRealPtg(int32_t baseId, TFmReturnType returnType) noexcept {
  switch (returnType) {
  case TFmReturnType::Ref: return baseId;
  case TFmReturnType::Array: return baseId + 0x40;
  default: return baseId + 0x20;
  }
}

void TFormulaConvertTextToInternal::Parse() {
  // -1 means that no operand has been added yet; LastIsReference and ConvertLastRefValueType test
  // for it before they index the builder.
  FLastOperand = -1;
  FHasUnsupported = false;
  FBuilder = std::make_unique<TParsedTokenListBuilder>();
  try {
    Go();
  } catch (...) {
    // A failed run leaves neither a half-built list nor the result of an earlier run behind; the
    // caller gets the original exception.
    FBuilder.reset();
    FResult.reset();
    throw;
  }
  FResult = FBuilder->ToParsedTokenList();
  // Counted in UTF-16 units over the whole text given to the constructor, not over the tokens.
  FResult->TextLength = static_cast<int32_t>(FMessageText.size());
  FBuilder.reset();
}

// ---- Adding tokens

void TFormulaConvertTextToInternal::Push(TBaseParsedToken* token) {
  // The guard owns the token while PopWhiteSpace runs, so an exception there does not leak it.
  // White space has to enter the list before the token, since the text writer applies it to the
  // next item pushed.
  TTokenGuard guard(token);
  PopWhiteSpace();
  AddParsedNoPop(guard.Release());
}

void TFormulaConvertTextToInternal::AddParsedNoPop(TBaseParsedToken* token) {
  const int32_t id = token->GetId();
  // The count before Add is the index the new token will get. Ids 0x15 and 0x19 do not move
  // FLastOperand, so a class change still reaches the token in front of them.
  const int32_t index = FBuilder->Get_Count();
  FBuilder->Add(token);
  if (id != 0x15 && id != 0x19) FLastOperand = index;
}

void TFormulaConvertTextToInternal::AddParsedSpace(uint8_t count, int32_t kind) {
  // Without a workbook there is no cache to share white-space tokens through: it is dropped.
  if (!FFunctionCache) return;
  // Goes straight to the builder: Push would ask for the waiting white space again, and
  // FLastOperand has to stay on the real operand.
  FBuilder->Add(FFunctionCache->GetAttrSpaceToken(kind, count, false));
}

void TFormulaConvertTextToInternal::AddParsedUInt16(uint16_t value) { Push(new TIntDataToken(value)); }

void TFormulaConvertTextToInternal::AddParsed(double value) {
  // Whole numbers from 0 to 65535 take the integer token, the rest the floating-point one: 65535
  // is stored as an integer, while 65536, 1.5 and -1 are not. NaN fails the comparisons and also
  // ends up as floating point.
  if (value >= 0 && value <= 65535 && std::floor(value) == value)
    AddParsedUInt16(static_cast<uint16_t>(value));
  else
    Push(new TNumDataToken(value));
}

void TFormulaConvertTextToInternal::AddParsed(const std::u16string& value) {
  // The length limit is enforced only when a workbook exists and has this error action switched
  // on.
  const bool checkLength = Xls && Xls->ErrorActionActive(ErrorAction::ErrorOnFormulaStringTooLong);
  Push(new TStrDataToken(value, checkLength, FMessageText));
}

void TFormulaConvertTextToInternal::AddParsed(bool value) { Push(new TBoolDataToken(value)); }

void TFormulaConvertTextToInternal::AddParsedError(uint8_t errorCode) {
  Push(new TErrDataToken(static_cast<TVevFormulaErrorValue>(errorCode)));
}

void TFormulaConvertTextToInternal::AddParsedName(int32_t nameIndex) {
  // While macros are entered, a workbook name is written as an external name through sheet
  // reference 0xFFFF. The index is passed on unchanged there, because AddParsedExternName adds the
  // one itself.
  if (EnteringMacros && Xls) {
    AddParsedExternName(Xls->AddSheetRef(0xFFFF), nameIndex);
    return;
  }
  // Name indexes are 0-based in this class and 1-based in the token: index 0 is stored as 1.
  Push(new TNameToken(GetRealPtg(0x23, TFmReturnType::Ref), nameIndex + 1));
}

void TFormulaConvertTextToInternal::AddParsedExternName(int32_t externSheet, int32_t nameIndex) {
  Push(new TNameXToken(GetRealPtg(0x39, TFmReturnType::Ref), externSheet, nameIndex + 1));
}

void TFormulaConvertTextToInternal::AddParsedExternName(const std::u16string& sheetText, const std::u16string& name) {
  const std::u16string shown = sheetText + u"!" + name;
  if (!Xls) TVevMessages::ThrowException(FormulaErr::InvalidRefToOtherFile, {shown});
  // A package names the workbook itself "[0]": its names are this workbook's own.
  if (ReadingXlsx && sheetText == u"[0]") {
    bool isInternal = false;
    const std::u16string internal = TXlsNamedRange::GetInternal(name, isInternal);
    int32_t index = NameList ? NameList->GetNamedRangeIndex(internal, 0, true) : -1;
    // A name that is not found is added empty, so that the token has an index to point to.
    if (index < 0) index = Xls->AddEmptyName(internal, 0, 0);
    AddParsedName(index);
    return;
  }
  // GetExternSheet fills both: isLocal chooses between this workbook's names and those of another
  // one, and sheetIndex is the 0-based sheet that scopes a local name.
  int32_t sheetIndex = -1;
  bool isLocal = false;
  const int32_t externSheet =
      Xls->GetExternSheet(sheetText, false, sheetIndex, isLocal, true, InMacroSheet, ReadingCFsOrDVs, ReadingXlsx);
  if (externSheet < 0) TVevMessages::ThrowException(FormulaErr::InvalidRefToOtherFile, {shown});
  int32_t index = -1;
  if (isLocal) {
    // The scope is passed 1-based, as 0 stands for the whole workbook: sheetIndex 0 asks for scope
    // 1.
    if (NameList) index = NameList->GetNamedRangeIndex(name, sheetIndex + 1, true);
    // Only a file being read may create the missing name; in other text an unknown local name
    // keeps index -1 and raises the error below.
    if (index < 0 && ReadingXlsx) index = Xls->AddEmptyName(name, sheetIndex + 1, 0);
  } else {
    index = Xls->EnsureExternName(externSheet, name);
  }
  if (index < 0) TVevMessages::ThrowException(FormulaErr::InvalidRefToOtherFile, {shown});
  AddParsedExternName(externSheet, index);
}

// Every 3D reference, area and 3D error reference passes through here, so forcing 3D also requires
// a workbook.
int32_t TFormulaConvertTextToInternal::ExternSheetOf(const std::u16string& sheetText) {
  if (!Xls) TVevMessages::ThrowException(VevErr::SheetDoesNotExist, {sheetText});
  return Xls->GetExternSheet(sheetText, ReadingXlsx, ReadingCFsOrDVs, InMacroSheet);
}

void TFormulaConvertTextToInternal::AddParsedRef(int32_t row, int32_t col, bool rowAbs, bool colAbs) {
  // Forced 3D takes precedence over the other two forms. In relative mode each part without "$" is
  // stored as its distance from the formula's cell: with StartRow 4, row 6 becomes 2 and row 3
  // becomes -1. A fully absolute reference needs no distance and stays a plain token.
  if (FForce3d) {
    AddParsed3dRef(FForce3dSheetText, row, col, rowAbs, colAbs);
  } else if (FRelativeTokens && !(rowAbs && colAbs)) {
    Push(new TRefNToken(GetRealPtg(0x2C, TFmReturnType::Ref), rowAbs ? row : row - StartRow,
                        colAbs ? col : col - StartCol, rowAbs, colAbs, 2));
  } else {
    Push(new TRefToken(GetRealPtg(0x24, TFmReturnType::Ref), row, col, rowAbs, colAbs));
  }
}

void TFormulaConvertTextToInternal::AddParsedRefErr() {
  if (FForce3d)
    AddParsed3dRefErr(u"");
  else
    Push(new TRefToken(GetRealPtg(0x2A, TFmReturnType::Ref), 0, 0, false, false));
}

void TFormulaConvertTextToInternal::AddParsedArea(int32_t row1, int32_t row2, int32_t col1, int32_t col2,
                                                  bool row1Abs, bool row2Abs, bool col1Abs, bool col2Abs) {
  // The parameters come as both rows, then both columns, while the tokens take corner by corner.
  // The types match either way, so a swapped argument would still compile. A single relative part
  // out of four is enough to select the relative token.
  if (FForce3d) {
    AddParsed3dArea(FForce3dSheetText, row1, row2, col1, col2, row1Abs, row2Abs, col1Abs, col2Abs);
  } else if (FRelativeTokens && !(row1Abs && row2Abs && col1Abs && col2Abs)) {
    Push(new TAreaNToken(GetRealPtg(0x2D, TFmReturnType::Ref), row1Abs ? row1 : row1 - StartRow,
                         col1Abs ? col1 : col1 - StartCol, row1Abs, col1Abs, row2Abs ? row2 : row2 - StartRow,
                         col2Abs ? col2 : col2 - StartCol, row2Abs, col2Abs, 2));
  } else {
    Push(new TAreaToken(GetRealPtg(0x25, TFmReturnType::Ref), row1, col1, row1Abs, col1Abs, row2, col2, row2Abs,
                        col2Abs));
  }
}

void TFormulaConvertTextToInternal::AddParsed3dRef(const std::u16string& sheetText, int32_t row, int32_t col,
                                                   bool rowAbs, bool colAbs) {
  const int32_t externSheet = ExternSheetOf(sheetText);
  // Unlike AddParsedRef, relative mode uses the N token here even when both parts are absolute;
  // their values are then stored unchanged.
  if (FRelativeTokens)
    Push(new TRef3dNToken(GetRealPtg(0x3A, TFmReturnType::Ref), externSheet, rowAbs ? row : row - StartRow,
                          colAbs ? col : col - StartCol, rowAbs, colAbs, 2));
  else
    Push(new TRef3dToken(GetRealPtg(0x3A, TFmReturnType::Ref), externSheet, row, col, rowAbs, colAbs));
}

void TFormulaConvertTextToInternal::AddParsed3dRefErr(const std::u16string& sheetText) {
  const int32_t externSheet = ExternSheetOf(sheetText);
  Push(new TRef3dToken(GetRealPtg(0x3C, TFmReturnType::Ref), externSheet, 0, 0, false, false));
}

void TFormulaConvertTextToInternal::AddParsed3dArea(const std::u16string& sheetText, int32_t row1, int32_t row2,
                                                    int32_t col1, int32_t col2, bool row1Abs, bool row2Abs,
                                                    bool col1Abs, bool col2Abs) {
  const int32_t externSheet = ExternSheetOf(sheetText);
  if (FRelativeTokens)
    Push(new TArea3dNToken(GetRealPtg(0x3B, TFmReturnType::Ref), externSheet, row1Abs ? row1 : row1 - StartRow,
                           col1Abs ? col1 : col1 - StartCol, row1Abs, col1Abs, row2Abs ? row2 : row2 - StartRow,
                           col2Abs ? col2 : col2 - StartCol, row2Abs, col2Abs, 2));
  else
    Push(new TArea3dToken(GetRealPtg(0x3B, TFmReturnType::Ref), externSheet, row1, col1, row1Abs, col1Abs, row2,
                          col2, row2Abs, col2Abs));
}

void TFormulaConvertTextToInternal::AddParsedStructRef(int32_t externIndex, const std::u16string& tableName,
                                                       const std::u16string& bracketText, bool tableNameImplied) {
  auto owned =
      std::make_unique<TStructRefToken>(Xls, ReadingXlsx, ParsePos, FormulaText, bracketText, tableName, externIndex);
  // Set before Push, while the token is still solely owned here.
  owned->TableNameImplied = tableNameImplied;
  TStructRefToken* token = owned.get();
  Push(owned.release());
  // Recorded only after Push has succeeded. The record holds a plain pointer, as the token now
  // belongs to the list, together with a watch from its PendingMark and the cell and sheet of the
  // formula.
  if (FPendingStructRefs)
    FPendingStructRefs->push_back(
        TPendingStructRef{token, bracketText, StartCol, StartRow, FormulaSheet, token->PendingMark.Watch()});
}

void TFormulaConvertTextToInternal::AddParsedParen() { Push(TParenToken::Instance()); }

void TFormulaConvertTextToInternal::AddParsedSep(uint8_t tokenId) {
  switch (tokenId) {
  case 0x0F: Push(TISectToken::Instance()); return;
  case 0x10: Push(TUnionToken::Instance()); return;
  case 0x11: Push(TRangeToken::Instance()); return;
  default: DoError(tokenId);
  }
}

void TFormulaConvertTextToInternal::AddParsedOp(uint8_t tokenId) {
  // An id without an operator comes back as an unsupported token. It is freed and replaced through
  // DoError, so that the flag and the choice to raise apply here too.
  TBaseParsedToken* token = TParsedTokenListBuilder::GetParsedOp(tokenId);
  if (dynamic_cast<TUnsupportedToken*>(token)) {
    TBaseParsedToken::FreeToken(token);
    DoError(tokenId);
    return;
  }
  Push(token);
}

void TFormulaConvertTextToInternal::DoError(uint8_t tokenId) {
  // Set before the possible exception, so it is true on both paths. Without raising, a placeholder
  // token keeps the list going.
  FHasUnsupported = true;
  if (FRaiseOnUnsupported) TVevMessages::ThrowException(FormulaErr::CannotEvaluate, {FMessageText});
  Push(new TUnsupportedToken(2, tokenId));
}

void TFormulaConvertTextToInternal::AddParsedMissingArg() { Push(TMissingArgDataToken::Instance()); }

void TFormulaConvertTextToInternal::AddParsedArray(const TFormulaValueArray2& values) {
  // Array constants belong to a workbook's cache; a text read without a workbook cannot hold one.
  if (!FFunctionCache) TVevMessages::ThrowException(FormulaErr::CannotEvaluate, {FMessageText});
  auto owned = std::make_unique<TArrayDataToken>(GetRealPtg(0x20, TFmReturnType::Array), values);
  TArrayDataToken* token = owned.get();
  // The cache takes ownership before the list receives the same pointer. The id is 0x20 + 0x40 =
  // 0x60.
  FFunctionCache->AddArrayToken(owned.release());
  Push(token);
}

void TFormulaConvertTextToInternal::AddParsedFunction(const TCellFunctionData* funcData, uint8_t argCount) {
  // Function tokens belong to a workbook's cache; a text read without a workbook cannot hold one.
  if (!FFunctionCache) TVevMessages::ThrowException(FormulaErr::CannotEvaluate, {FMessageText});
  // Base id 0x21 is for functions whose argument count cannot vary; future functions take 0x22
  // even when their minimum and maximum agree. A fixed function returning a value gets 0x41, a
  // variable one 0x42.
  const bool fixed = funcData->MinArgCount() == funcData->MaxArgCount() && !funcData->IsFuture();
  const int32_t id = GetRealPtg(fixed ? 0x21 : 0x22, funcData->ReturnType());
  Push(TParsedTokenListBuilder::GetParsedFormula(static_cast<uint8_t>(id), funcData, argCount, FFunctionCache));
}

const TCellFunctionData* TFormulaConvertTextToInternal::FuncNameArray(std::u16string_view name) {
  return TXlsFunction::GetData(name);
}

// ---- Token classes

TFmReturnType TFormulaConvertTextToInternal::GetPtgMode(int32_t id) noexcept {
  // Range, intersection and union have no class bits, yet their result is a reference, so they are
  // tested before the mask.
  if (id == 0x11 || id == 0x0F || id == 0x10) return TFmReturnType::Ref;
  switch (id & 0x60) {
  case 0x20: return TFmReturnType::Ref;
  case 0x60: return TFmReturnType::Array;
  default: return TFmReturnType::Value;
  }
}

bool TFormulaConvertTextToInternal::LastIsReference() {
  return FLastOperand >= 0 && GetPtgMode(FBuilder->Get_Item(FLastOperand)->GetId()) == TFmReturnType::Ref;
}

void TFormulaConvertTextToInternal::SetLastRefOp(int32_t id, TFmReturnType mode) {
  // Ids without class bits have no class to change. For the others only these two bits are
  // replaced: 0x64 to value gives 0x04 | 0x40 = 0x44.
  if ((id & 0x60) == 0) return;
  const int32_t bits = mode == TFmReturnType::Value ? 0x40 : mode == TFmReturnType::Ref ? 0x20 : 0x60;
  const int32_t newId = (id & ~0x60) | bits;
  TBaseParsedToken* token = FBuilder->Get_Item(FLastOperand);
  TBaseParsedToken* kept = token->SetId(newId, FFunctionCache);
  // Shared tokens answer another shared token; the one replaced stays with its owner.
  if (kept != token) FBuilder->Set_Item(FLastOperand, kept);
}

// Fits the last token to what its consumer expects. Called with Value, 0x24 becomes 0x44, or 0x64
// inside an array context deeper than level 0. Called with Ref it never makes a reference out of a
// value; it only lifts a value to an array in such a context. Array applies unconditionally.
void TFormulaConvertTextToInternal::ConvertLastRefValueType(TFmReturnType mode, const TParseState& state,
                                                            bool keepArray) {
  if (FLastOperand < 0) {
    // The bounds test allows a position at the start or past the end; a space is then reported
    // instead of a character.
    const char16_t last = ParsePos > 0 && ParsePos <= FormulaLength ? FormulaText[static_cast<size_t>(ParsePos - 1)] : u' ';
    RaiseUnexpectedChar(last, ParsePos);
  }
  const int32_t id = FBuilder->Get_Item(FLastOperand)->GetId();
  if ((id & 0x60) == 0) return;
  const TFmReturnType current = GetPtgMode(id);
  TFmReturnType target = current;
  switch (mode) {
  case TFmReturnType::Value:
    if (state.ArrayContext && state.Level > 0)
      target = TFmReturnType::Array;
    else if (!(keepArray && current == TFmReturnType::Array))
      target = TFmReturnType::Value;
    break;
  case TFmReturnType::Ref:
    if (state.ArrayContext && state.Level > 0 && current == TFmReturnType::Value) target = TFmReturnType::Array;
    break;
  case TFmReturnType::Array:
    target = TFmReturnType::Array;
    break;
  }
  SetLastRefOp(id, target);
}

// A named range keeps its formula as text, which this converter reads.
std::unique_ptr<TParsedTokenList> TXlsNamedRange::GetFormulaData(TExcelFile* xls, int32_t indexBase) const {
  // Text takes precedence over the stored rectangle. Text made only of white space gives an empty
  // list without running the parser.
  if (!RangeFormula.empty()) {
    const auto first = RangeFormula.find_first_not_of(u" \t\r\n");
    if (first == std::u16string::npos) return std::make_unique<TParsedTokenList>(TParsedTokenList::TTokenArray{});
    // Becomes a 0-based sheet, and GetSheetName counts from 1: NameSheetIndex 2 with indexBase 1
    // gives 1, then sheet 2. Zero or less falls back to the first sheet. That name is forced onto
    // references written without a sheet, which makes them 3D.
    const int32_t scopeSheet = NameSheetIndex > 0 ? NameSheetIndex - indexBase : 0;
    TFormulaConvertTextToInternal converter(xls, xls->Get_ActiveSheet(), false, RangeFormula, true, true, true,
                                            xls->GetSheetName(scopeSheet + 1), TFmReturnType::Ref, false);
    converter.Parse();
    return converter.GetTokens();
  }
  // AddSheetRef receives a 1-based sheet, whereas the cell coordinates below become 0-based: with
  // indexBase 1, Top 3 and Left 2 are stored as row 2 and column 1. One cell gives a reference
  // token, anything larger an area, with all parts absolute.
  const int32_t externSheet = xls->AddSheetRef(SheetIndex + 1 - indexBase);
  TParsedTokenList::TTokenArray tokens;
  if (Top == Bottom && Left == Right)
    tokens.push_back(new TRef3dToken(0x3A, externSheet, Top - indexBase, Left - indexBase, true, true));
  else
    tokens.push_back(new TArea3dToken(0x3B, externSheet, Top - indexBase, Left - indexBase, true, true,
                                      Bottom - indexBase, Right - indexBase, true, true));
  return std::make_unique<TParsedTokenList>(std::move(tokens));
}

} // namespace sarvex
