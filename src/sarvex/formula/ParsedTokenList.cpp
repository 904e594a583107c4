/*
 * Keeps the token sequence of one formula together with a read position that moves back or forward
 * through it. The popping methods move that position, and the editing methods work on the token it
 * stands on, so callers must place it first. Jump targets inside tokens are list indexes and are
 * corrected when a token is removed. Tokens are released through FreeToken rather than deleted
 * directly, since some belong to a cache.
 */
#include "sarvex/formula/ParsedTokenList.h"

#include <memory>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/formula/AttrToken.h"
#include "sarvex/formula/BaseFunctionToken.h"
#include "sarvex/formula/BaseRefToken.h"
#include "sarvex/formula/CalcState.h"

namespace sarvex {

namespace {

[[noreturn]] void RangeFailure() { throw ERangeError(u"Index out of bounds"); }

TBaseRefToken& RefAt(TBaseParsedToken* token) {
  auto* ref = dynamic_cast<TBaseRefToken*>(token);
  if (!ref) throw std::bad_cast();
  return *ref;
}

} // namespace

TParsedTokenList::~TParsedTokenList() {
  if (!FTokens) return;
  for (TBaseParsedToken* token : *FTokens) TBaseParsedToken::FreeToken(token);
}

TBaseParsedToken* TParsedTokenList::GetToken(int32_t index) const {
  if (index < 0 || index >= Count()) RangeFailure();
  return (*FTokens)[static_cast<size_t>(index)];
}

// The position stands one past the token to be read: at 3 this returns token 2 and leaves the
// position at 2. At 0 it raises and the position stays.
TBaseParsedToken* TParsedTokenList::LightPop() {
  if (FPosition - 1 < 0 || FPosition - 1 >= Count()) RangeFailure();
  --FPosition;
  return (*FTokens)[static_cast<size_t>(FPosition)];
}

// Moves first and then reads, so from position 0 it returns token 1.
TBaseParsedToken* TParsedTokenList::ForwardPop() {
  if (FPosition + 1 < 0 || FPosition + 1 >= Count()) RangeFailure();
  ++FPosition;
  return (*FTokens)[static_cast<size_t>(FPosition)];
}

void TParsedTokenList::Flush() { LightPop()->Flush(*this); }

// The position keeps its value and so names the token that followed the removed one, or the end of
// the list.
void TParsedTokenList::RemoveToken() {
  const int32_t count = Count();
  if (FPosition < 0 || FPosition >= count) TVevMessages::ThrowException(VevErr::InternalError);
  TTokenArray& tokens = *FTokens;
  TBaseParsedToken* removed = tokens[static_cast<size_t>(FPosition)];
  // Threshold -1 lowers every non-negative target in the tokens behind the gap, which takes their
  // jumps to land beyond it. Tokens before the gap lower only targets past it: with token 2
  // removed, target 5 becomes 4 and target 2 stays.
  for (int32_t i = FPosition + 1; i < count; ++i) FixJumps(tokens[static_cast<size_t>(i)], -1);
  for (int32_t i = 0; i < FPosition; ++i) FixJumps(tokens[static_cast<size_t>(i)], FPosition);
  tokens.erase(tokens.begin() + FPosition);
  TBaseParsedToken::FreeToken(removed);
}

void TParsedTokenList::FixJumps(TBaseParsedToken* token, int32_t threshold) {
  if (auto* go = dynamic_cast<TAttrGotoToken*>(token)) {
    if (go->Target > threshold) --go->Target;
  } else if (auto* choose = dynamic_cast<TAttrOptChooseToken*>(token)) {
    for (int32_t& target : choose->Targets)
      if (target > threshold) --target;
  } else if (auto* mem = dynamic_cast<TSimpleMemToken*>(token)) {
    if (mem->NextPosition > threshold) --mem->NextPosition;
  }
}

// Cached tokens go through FullClone only when a full clone is asked for and a cache is given; all
// others use Clone. If a copy fails, those already made are released before the exception goes on.
TParsedTokenList* TParsedTokenList::Clone(bool fullClone, TFunctionCache* cache) const {
  if (!FTokens) return new TParsedTokenList();
  TTokenArray copy;
  copy.reserve(FTokens->size());
  try {
    for (const TBaseParsedToken* token : *FTokens)
      copy.push_back(fullClone && cache && token->IsCached() ? token->FullClone(cache) : token->Clone());
  } catch (...) {
    for (TBaseParsedToken* token : copy) TBaseParsedToken::FreeToken(token);
    throw;
  }
  return new TParsedTokenList(std::move(copy));
}

bool TParsedTokenList::SameTokens(const TParsedTokenList* other) const {
  if (!other || other->Count() != Count()) return false;
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const TBaseParsedToken* a = GetToken(i);
    const TBaseParsedToken* b = other->GetToken(i);
    // Shared tokens are often the same object, so the pointer test spares the deeper comparison.
    if (a != b && !a->Same(b)) return false;
  }
  return true;
}

void TParsedTokenList::UnShare(int32_t baseRow, int32_t baseCol, int32_t limits) {
  TBaseParsedToken*& slot = (*FTokens).at(static_cast<size_t>(FPosition));
  TBaseParsedToken* unshared = RefAt(slot).UnShare(baseRow, baseCol, limits);
  TBaseParsedToken::FreeToken(slot);
  slot = unshared;
}

void TParsedTokenList::ArrangeRelativeRefs(int32_t rowDelta, int32_t colDelta, int32_t limits) {
  RefAt(GetToken(FPosition)).ArrangeRelativeRef(rowDelta, colDelta, limits);
}

void TParsedTokenList::ConvertTokenToErrRef() {
  TBaseParsedToken*& slot = (*FTokens).at(static_cast<size_t>(FPosition));
  // Built before the old token is freed, so a failed allocation leaves the slot intact.
  auto err = std::make_unique<TRefToken>(0x2A, 0, 0, false, false);
  TBaseParsedToken::FreeToken(slot);
  slot = err.release();
}

bool TParsedTokenList::IsArrayFormula() const {
  return Count() == 1 && dynamic_cast<const TExp_Token*>(GetToken(0)) != nullptr;
}

// Tokens ignored in calculation are skipped from the end. Only a user-defined call is then
// evaluated; any other token, or an empty list, raises.
TFormulaValue TParsedTokenList::EvaluateAll(const TWorkbookInfo& info, TCalcState& state, TCalcStack stack) const {
  // The token that gives the formula its value: the last one that takes part in calculation.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const TBaseParsedToken* token = GetToken(i);
    if (dynamic_cast<const TIgnoreInCalcToken*>(token)) continue;
    if (const auto* call = dynamic_cast<const TUserDefinedToken*>(token)) return call->Evaluate(info, state, stack);
    break;
  }
  RaiseCalculationNotSupported();
}

TFormulaValue TParsedTokenList::EvaluateAllRef(const TWorkbookInfo&, TCalcState&, TCalcStack) const {
  RaiseCalculationNotSupported();
}

} // namespace sarvex
