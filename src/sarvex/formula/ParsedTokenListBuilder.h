#pragma once
// Collects the tokens of one formula in the order they are added and hands them over as a
// TParsedTokenList. Also the one factory of shared operator and function tokens.
#include <cstdint>
#include <vector>

#include <memory>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/formula/BaseParsedToken.h"

namespace sarvex {

class TParsedTokenList;
class TCellFunctionData;
class TFunctionCache;
struct TFunctionParams;
class TBaseFunctionToken;

class TParsedTokenListBuilder : public TSarvexObject {
public:
  TParsedTokenListBuilder();
  ~TParsedTokenListBuilder() override;

  // The builder owns the token until ToParsedTokenList.
  void Add(TBaseParsedToken* token);
  // Frees the token at the index and removes it.
  void RemoveAt(int32_t index);
  void Clear() noexcept;
  int32_t Get_Count() const noexcept { return static_cast<int32_t>(FTokens.size()); }
  TBaseParsedToken* Get_Item(int32_t index) const;
  // Replaces the reference at the index; the token that was there is not freed.
  void Set_Item(int32_t index, TBaseParsedToken* token);
  // A list that owns the tokens; the builder is left empty and reusable.
  std::unique_ptr<TParsedTokenList> ToParsedTokenList();
  // A list over the same tokens, which the builder keeps owning: release it with
  // ClearAndNotDestroy before deleting it.
  TParsedTokenList* ToParsedTokenListNoClear() const;

  // The shared operator token of an operator id; any other id gives a new unsupported token.
  static TBaseParsedToken* GetParsedOp(uint8_t id);
  // The function token of (function, id, argument count), shared through Cache.
  static TBaseParsedToken* GetParsedFormula(uint8_t id, const TCellFunctionData* funcData, uint8_t argCount,
                                            TFunctionCache* cache);

private:
  static TBaseFunctionToken* GetNewParsedFunction(int32_t id, int32_t argCount, const TFunctionParams& params);
  std::vector<TBaseParsedToken*> FTokens;
};

} // namespace sarvex
