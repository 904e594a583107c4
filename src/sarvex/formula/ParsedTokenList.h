#pragma once
// A formula as an array of tokens in reverse Polish order, with a read position that walks it
// backwards (ResetPositionToLast, LightPop until Bof) or forwards (ResetPositionToStart,
// ForwardPop until Eof). The list owns its ordinary tokens and drops them through FreeToken, so
// the shared ones it holds stay alive.
#include <cstdint>
#include <optional>
#include <vector>

#include "sarvex/formula/BaseParsedToken.h"

namespace sarvex {

class TWorkbookInfo;
class TCalcState;
struct TCalcStack;

class TParsedTokenList {
public:
  using TTokenArray = std::vector<TBaseParsedToken*>;

  TParsedTokenList() = default; // an absent array
  // Takes the tokens as its own.
  explicit TParsedTokenList(TTokenArray tokens) : FTokens(std::move(tokens)) {}
  ~TParsedTokenList();
  TParsedTokenList(const TParsedTokenList&) = delete;
  TParsedTokenList& operator=(const TParsedTokenList&) = delete;

  // Forgets the tokens without freeing any: for a temporary list over tokens another owner keeps.
  void ClearAndNotDestroy() noexcept { FTokens.reset(); }

  int32_t Count() const noexcept { return FTokens ? static_cast<int32_t>(FTokens->size()) : 0; }
  int32_t Get_Count() const noexcept { return Count(); }
  bool IsEmpty() const noexcept { return Count() == 0; }
  bool Get_IsEmpty() const noexcept { return IsEmpty(); }
  bool HasArray() const noexcept { return FTokens.has_value(); }
  // Raises a range failure outside 0 .. Count - 1.
  TBaseParsedToken* GetToken(int32_t index) const;

  void ResetPositionToStart() noexcept { FPosition = -1; }
  void ResetPositionToLast() noexcept { FPosition = Count(); }
  int32_t SavePosition() const noexcept { return FPosition; }
  void RestorePosition(int32_t position) noexcept { FPosition = position; }
  void MoveTo(int32_t position) noexcept { FPosition = position; }
  void MoveBack() noexcept { --FPosition; }
  TBaseParsedToken* LightPop();
  TBaseParsedToken* ForwardPop();
  bool Bof() const noexcept { return !FTokens || FPosition <= 0; }
  bool Eof() const noexcept { return !FTokens || FPosition >= Count() - 1; }

  // Steps backwards over one complete sub-expression.
  void Flush();
  // Removes the token at the position; later jump targets drop by one.
  void RemoveToken();
  // Drops each jump target of Token above Threshold by one.
  static void FixJumps(TBaseParsedToken* token, int32_t threshold);
  // A new list over copies: shared tokens are shared, cached ones are taken from Cache when
  // FullClone is set (a copy into another workbook); without a cache they stay shared.
  TParsedTokenList* Clone(bool fullClone, TFunctionCache* cache) const;
  bool SameTokens(const TParsedTokenList* other) const;

  // The token at the position must be a reference token.
  void UnShare(int32_t baseRow, int32_t baseCol, int32_t limits);
  void ArrangeRelativeRefs(int32_t rowDelta, int32_t colDelta, int32_t limits);
  void ConvertTokenToErrRef();
  bool IsArrayFormula() const;

  // The calculation engine's entry points: the formula's value, or (EvaluateAllRef) the
  // references it gives. There is no calculation engine: a call of a user-defined function is
  // handed to that call's own evaluation, anything else raises "formula calculation" as not
  // supported.
  TFormulaValue EvaluateAll(const TWorkbookInfo& info, TCalcState& state, TCalcStack stack) const;
  TFormulaValue EvaluateAllRef(const TWorkbookInfo& info, TCalcState& state, TCalcStack stack) const;

  // The length in UTF-16 code units of the text the list was parsed from.
  int32_t TextLength = 0;

private:
  std::optional<TTokenArray> FTokens;
  int32_t FPosition = 0;
};

} // namespace sarvex
