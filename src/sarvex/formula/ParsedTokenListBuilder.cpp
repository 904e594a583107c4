/*
 * Gathers a formula's tokens in a vector and passes them on as a list, either giving them up or
 * lending them. While a token sits in the vector the builder frees it, so each way out must leave
 * exactly one owner. The two static factories do not touch that vector: one maps operator ids to
 * shared instances, the other looks in the function cache before it builds a token.
 */
#include "sarvex/formula/ParsedTokenListBuilder.h"

#include "sarvex/core/SarvexException.h"
#include "sarvex/formula/BaseFunctionToken.h"
#include "sarvex/formula/CellFunctionData.h"
#include "sarvex/formula/FunctionCache.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/StaticToken.h"
#include "sarvex/formula/XlsFunction.h"

namespace sarvex {

namespace {

[[noreturn]] void IndexOutOfBounds() { throw EArgumentOutOfRangeException(u"Index out of bounds"); }

// The largest function index that has an entry in the class table.
constexpr int32_t LastTabledFunctionIndex = 610;

} // namespace

TParsedTokenListBuilder::TParsedTokenListBuilder() { FTokens.reserve(4); }

TParsedTokenListBuilder::~TParsedTokenListBuilder() { Clear(); }

// Ownership passes at the call, not on success: if the vector cannot grow, the token is freed
// before the exception goes on, so the caller must not free it again.
void TParsedTokenListBuilder::Add(TBaseParsedToken* token) {
  try {
    FTokens.push_back(token);
  } catch (...) {
    TBaseParsedToken::FreeToken(token);
    throw;
  }
}

// Later tokens move down one index, but jump targets inside them are not adjusted here.
void TParsedTokenListBuilder::RemoveAt(int32_t index) {
  if (index < 0 || index >= Get_Count()) IndexOutOfBounds();
  TBaseParsedToken::FreeToken(FTokens[static_cast<size_t>(index)]);
  FTokens.erase(FTokens.begin() + index);
}

void TParsedTokenListBuilder::Clear() noexcept {
  // FreeToken rather than delete, because the vector may hold the process-wide operator instances.
  for (TBaseParsedToken* token : FTokens) TBaseParsedToken::FreeToken(token);
  FTokens.clear();
}

TBaseParsedToken* TParsedTokenListBuilder::Get_Item(int32_t index) const {
  if (index < 0 || index >= Get_Count()) IndexOutOfBounds();
  return FTokens[static_cast<size_t>(index)];
}

void TParsedTokenListBuilder::Set_Item(int32_t index, TBaseParsedToken* token) {
  if (index < 0 || index >= Get_Count()) IndexOutOfBounds();
  FTokens[static_cast<size_t>(index)] = token;
}

std::unique_ptr<TParsedTokenList> TParsedTokenListBuilder::ToParsedTokenList() {
  // The pointers are copied before the builder lets go, so if an allocation throws the builder
  // still owns every token. An empty builder gives a list that has an array of length 0, not an
  // absent one.
  auto list = std::make_unique<TParsedTokenList>(std::vector<TBaseParsedToken*>(FTokens.begin(), FTokens.end()));
  // Clears only the vector; calling Clear() here would free the tokens the new list now owns.
  FTokens.clear();
  return list;
}

// The pointer array is a copy: a later Add does not show in the list, and a later RemoveAt can
// leave it pointing at a freed token.
TParsedTokenList* TParsedTokenListBuilder::ToParsedTokenListNoClear() const {
  return new TParsedTokenList(std::vector<TBaseParsedToken*>(FTokens.begin(), FTokens.end()));
}

TBaseParsedToken* TParsedTokenListBuilder::GetParsedOp(uint8_t id) {
  switch (id) {
  case 0x03: return TAddToken::Instance();
  case 0x04: return TSubToken::Instance();
  case 0x05: return TMulToken::Instance();
  case 0x06: return TDivToken::Instance();
  case 0x07: return TPowerToken::Instance();
  case 0x08: return TConcatToken::Instance();
  case 0x09: return TLTToken::Instance();
  case 0x0A: return TLEToken::Instance();
  case 0x0B: return TEQToken::Instance();
  case 0x0C: return TGEToken::Instance();
  case 0x0D: return TGTToken::Instance();
  case 0x0E: return TNEToken::Instance();
  case 0x12: return TUPlusToken::Instance();
  case 0x13: return TNegToken::Instance();
  case 0x14: return TPercentToken::Instance();
  // Ids 0x0F to 0x11, for example, end here: each call allocates a two-operand token that keeps
  // the id, and the receiver owns it.
  default: return new TUnsupportedToken(2, id);
  }
}

TBaseParsedToken* TParsedTokenListBuilder::GetParsedFormula(uint8_t id, const TCellFunctionData* funcData,
                                                            uint8_t argCount, TFunctionCache* cache) {
  TBaseFunctionToken* token = nullptr;
  // A hit needs the same function index, id and argument count. With a null cache each call builds
  // a new token.
  if (cache && cache->TryGetValue(funcData->Index(), id, argCount, token)) return token;
  return GetNewParsedFunction(id, argCount, TFunctionParams::Create(funcData, cache));
}

TBaseFunctionToken* TParsedTokenListBuilder::GetNewParsedFunction(int32_t id, int32_t argCount,
                                                                  const TFunctionParams& params) {
  // The calculation engine's classes take the indexes it evaluates; SUM is the one held here.
  const int32_t index = params.FuncData->Index();
  // The token constructors take the argument count first and the id second, the reverse of this
  // method's own parameters.
  if (index == SumFunctionIndex) return new TSumToken(argCount, id, params);
  if (index == UserDefinedFunctionIndex) return new TUserDefinedToken(argCount, id, params);
  (void)LastTabledFunctionIndex;
  return new TUnsupportedFunction(argCount, id, params);
}

} // namespace sarvex
