/*
 * Copies, re-identifies and compares formula tokens, and implements the workbook cache through
 * which formulas can share them. A function token built with a cache registers itself there;
 * cloning it or changing its id looks up function index, id and argument count first and adds a
 * copy only on a miss. White-space tokens are made on demand by the cache, while a cloned array
 * constant is a new token that the cache merely owns. Callers must go on with the pointer that a
 * clone or id change returns, as it may be another token.
 */
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "sarvex/core/SarvexException.h"
#include "sarvex/formula/AttrToken.h"
#include "sarvex/formula/BaseFunctionToken.h"
#include "sarvex/formula/CalcState.h"
#include "sarvex/formula/CellFunctionData.h"
#include "sarvex/formula/FunctionCache.h"
#include "sarvex/formula/XlsFunction.h"

namespace sarvex {

// ---- Function tokens

TBaseFunctionToken::TBaseFunctionToken(int32_t argCount, int32_t id, const TFunctionParams& params)
    : TBaseParsedToken(argCount), Id(id), FuncData(params.FuncData) {
  // Registration hands ownership of this object to the cache, so a token built with a cache must
  // live on the heap and must not be deleted by its creator. A key already present raises, so look
  // it up before constructing.
  if (params.Cache && FuncData) params.Cache->Add(FuncData->Index(), Id, ArgCount, this);
}

// Without a cache the token itself is returned, not a copy. With one, the result belongs to that
// cache, whether found or newly added.
TBaseParsedToken* TBaseFunctionToken::FullClone(TFunctionCache* cache) const {
  if (!cache) return const_cast<TBaseFunctionToken*>(this);
  TBaseFunctionToken* found = nullptr;
  if (cache->TryGetValue(FuncData->Index(), Id, ArgCount, found)) return found;
  auto* copy = static_cast<TBaseFunctionToken*>(MemberwiseClone());
  copy->Id = Id;
  cache->Add(FuncData->Index(), Id, ArgCount, copy);
  return copy;
}

// The id is part of the cache key, so this token is left unchanged and a token with the new id is
// found or made. Without a cache the copy has no owner but the caller.
TBaseParsedToken* TBaseFunctionToken::SetId(int32_t newId, TFunctionCache* cache) {
  if (newId == Id) return this;
  TBaseFunctionToken* found = nullptr;
  if (cache && cache->TryGetValue(FuncData->Index(), newId, ArgCount, found)) return found;
  auto* copy = static_cast<TBaseFunctionToken*>(MemberwiseClone());
  copy->Id = newId;
  if (cache) cache->Add(FuncData->Index(), newId, ArgCount, copy);
  return copy;
}

bool TBaseFunctionToken::Same(const TBaseParsedToken* other) const {
  const auto* o = dynamic_cast<const TBaseFunctionToken*>(other);
  return o && o->Id == Id && o->ArgCount == ArgCount && o->FuncData == FuncData;
}

TFormulaValue TUserDefinedToken::Evaluate(const TWorkbookInfo&, TCalcState&, TCalcStack) const {
  RaiseCalculationNotSupported();
}

// The null cache keeps the constructor from registering the token: the single instance is a static
// object, which a cache's unique_ptr must not delete.
TAttrSumToken::TAttrSumToken()
    : TSumToken(1, 0x19, TFunctionParams::Create(&TXlsFunction::GetData(SumFunctionIndex), nullptr)) {}

TAttrSumToken* TAttrSumToken::Instance() {
  static TAttrSumToken instance;
  return &instance;
}

// ---- Array constants

TBaseParsedToken* TArrayDataToken::FullClone(TFunctionCache* cache) const {
  auto* copy = static_cast<TArrayDataToken*>(MemberwiseClone());
  if (cache) cache->AddArrayToken(copy);
  return copy;
}

// Release comes after registration so that the local unique_ptr does not delete the token now held
// by the cache.
TBaseParsedToken* TArrayDataToken::SetId(int32_t newId, TFunctionCache* cache) {
  if (newId == Id) return this;
  auto copy = std::make_unique<TArrayDataToken>(newId, Data);
  if (cache) cache->AddArrayToken(copy.get());
  return copy.release();
}

// Compares contents row by row, and rows may differ in length within one array. Two null arrays
// are equal through the pointer test; a single null one is unequal. Id takes no part.
bool TArrayDataToken::Same(const TBaseParsedToken* other) const {
  const auto* o = dynamic_cast<const TArrayDataToken*>(other);
  if (!o) return false;
  if (Data == o->Data) return true;
  if (!Data || !o->Data) return false;
  if (Data->size() != o->Data->size()) return false;
  for (size_t r = 0; r < Data->size(); ++r) {
    const auto& a = (*Data)[r];
    const auto& b = (*o->Data)[r];
    if (a.size() != b.size()) return false;
    for (size_t c = 0; c < a.size(); ++c)
      if (!(a[c] == b[c])) return false;
  }
  return true;
}

// ---- Attribute and special tokens

bool TAttrGotoToken::Same(const TBaseParsedToken* other) const {
  // The static_cast needs the base comparison to have settled the class of the other token, so
  // that test must stay first.
  return TBaseParsedToken::Same(other) && static_cast<const TAttrGotoToken*>(other)->Target == Target;
}

bool TAttrOptChooseToken::Same(const TBaseParsedToken* other) const {
  if (!TBaseParsedToken::Same(other)) return false;
  const auto* o = static_cast<const TAttrOptChooseToken*>(other);
  if (HasTargets != o->HasTargets) return false;
  return Targets == o->Targets;
}

// With a cache, equal kind, count and volatility lead to one token per workbook, owned by that
// cache.
TBaseParsedToken* TAttrSpaceToken::FullClone(TFunctionCache* cache) const {
  if (!cache) return const_cast<TAttrSpaceToken*>(this);
  return cache->GetAttrSpaceToken(Kind, Count, Volatile);
}

bool TAttrSpaceToken::Same(const TBaseParsedToken* other) const {
  if (!TBaseParsedToken::Same(other)) return false;
  const auto* o = static_cast<const TAttrSpaceToken*>(other);
  return o->Volatile == Volatile && o->Count == Count && o->Kind == Kind;
}

TAttrVolatileToken* TAttrVolatileToken::Instance() {
  static TAttrVolatileToken instance;
  return &instance;
}

bool TSimpleMemToken::Same(const TBaseParsedToken* other) const {
  if (!TBaseParsedToken::Same(other)) return false;
  const auto* o = static_cast<const TSimpleMemToken*>(other);
  return o->Id == Id && o->NextPosition == NextPosition;
}

bool TMemAreaToken::Same(const TBaseParsedToken* other) const {
  if (!TSimpleMemToken::Same(other)) return false;
  return static_cast<const TMemAreaToken*>(other)->Ranges->size() == Ranges->size();
}

bool TMemErrToken::Same(const TBaseParsedToken* other) const {
  if (!TSimpleMemToken::Same(other)) return false;
  return static_cast<const TMemErrToken*>(other)->ErrorCode == ErrorCode;
}

bool TExp_Token::Same(const TBaseParsedToken* other) const {
  if (!TBaseParsedToken::Same(other)) return false;
  const auto* o = static_cast<const TExp_Token*>(other);
  return o->Row == Row && o->Col == Col;
}

// ---- The cache

TAttrSpaceCache::TAttrSpaceCache() = default;

TAttrSpaceCache::~TAttrSpaceCache() = default;

// Lays the three-part key out flat, the volatile half after the other. Kind 2, count 5, volatile
// gives 7 * 256 + 2 * 256 + 5 = 2309; the highest slot is 3583, the last of the 3584 that Add
// allocates.
size_t TAttrSpaceCache::SlotIndex(int32_t kind, int32_t count, bool isVolatile) {
  if (kind < 0 || kind >= KindCount || count < 0 || count >= CountLimit)
    throw ERangeError(u"White-space attribute out of range");
  return static_cast<size_t>((isVolatile ? KindCount * CountLimit : 0) + kind * CountLimit + count);
}

bool TAttrSpaceCache::TryGetValue(int32_t kind, int32_t count, bool isVolatile, TAttrSpaceToken*& token) const {
  // The range check runs before the table test, so a bad key raises even while the cache is still
  // empty.
  const size_t slot = SlotIndex(kind, count, isVolatile);
  token = FTable ? FTable[slot].get() : nullptr;
  return token != nullptr;
}

void TAttrSpaceCache::Add(int32_t kind, int32_t count, bool isVolatile, std::unique_ptr<TAttrSpaceToken> token) {
  const size_t slot = SlotIndex(kind, count, isVolatile);
  if (!FTable) FTable = std::make_unique<std::unique_ptr<TAttrSpaceToken>[]>(2 * KindCount * CountLimit);
  // Assigning over a filled slot deletes the token there and leaves pointers to it dangling;
  // GetAttrSpaceToken therefore adds only after a failed lookup.
  FTable[slot] = std::move(token);
}

TFunctionCache::TFunctionCache() = default;
TFunctionCache::~TFunctionCache() = default;

bool TFunctionCache::TryGetValue(int32_t funcIndex, int32_t id, int32_t argCount, TBaseFunctionToken*& token) const {
  const auto it = FFunctions.find(TFunctionKey::Create(funcIndex, id, argCount));
  token = it == FFunctions.end() ? nullptr : it->second.get();
  return token != nullptr;
}

void TFunctionCache::Add(int32_t funcIndex, int32_t id, int32_t argCount, TBaseFunctionToken* token) {
  const auto key = TFunctionKey::Create(funcIndex, id, argCount);
  // Tested before the unique_ptr takes the token: emplace with a present key would delete it,
  // although the caller, possibly its own constructor, still uses it. On this exception ownership
  // stays with the caller.
  if (FFunctions.contains(key)) throw std::invalid_argument("Duplicated key in uDictionary");
  FFunctions.emplace(key, std::unique_ptr<TBaseFunctionToken>(token));
}

// The key is the token's address, not its contents, so equal arrays stay separate tokens and only
// registering the same object twice raises.
void TFunctionCache::AddArrayToken(TArrayDataToken* token) {
  if (FArrayTokens.contains(token)) throw std::invalid_argument("Duplicated key in uDictionary");
  FArrayTokens.emplace(token, std::unique_ptr<TArrayDataToken>(token));
}

TAttrSpaceToken* TFunctionCache::GetAttrSpaceToken(int32_t kind, int32_t count, bool isVolatile) {
  TAttrSpaceToken* token = nullptr;
  if (FAttrSpaceCache.TryGetValue(kind, count, isVolatile, token)) return token;
  auto made = std::make_unique<TAttrSpaceToken>(kind, count, isVolatile);
  // The raw pointer is taken before the move, which leaves made empty.
  token = made.get();
  FAttrSpaceCache.Add(kind, count, isVolatile, std::move(made));
  return token;
}

} // namespace sarvex
