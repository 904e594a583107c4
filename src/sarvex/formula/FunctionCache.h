#pragma once
// The per-workbook owner of shared formula tokens: function calls keyed by (function index, id,
// argument count), white-space attributes keyed by (kind, count, volatile) and array constants.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "sarvex/core/CoreFunctionCache.h"
#include "sarvex/core/SarvexObject.h"

namespace sarvex {

class TBaseFunctionToken;
class TArrayDataToken;
class TAttrSpaceToken;
class TCellFunctionData;

struct TFunctionKey {
  int32_t FuncIndex = 0;
  int32_t Id = 0;
  int32_t ArgCount = 0;
  static TFunctionKey Create(int32_t funcIndex, int32_t id, int32_t argCount) noexcept {
    return TFunctionKey{funcIndex, id, argCount};
  }
  bool operator==(const TFunctionKey&) const = default;
};

struct TFunctionKeyHash {
  size_t operator()(const TFunctionKey& k) const noexcept {
    return std::hash<int64_t>()((static_cast<int64_t>(k.FuncIndex) << 24) ^ (static_cast<int64_t>(k.Id) << 16) ^
                                k.ArgCount);
  }
};

class TFunctionCache;

struct TFunctionParams {
  const TCellFunctionData* FuncData = nullptr;
  TFunctionCache* Cache = nullptr;
  static TFunctionParams Create(const TCellFunctionData* funcData, TFunctionCache* cache) noexcept {
    return TFunctionParams{funcData, cache};
  }
};

class TAttrSpaceCache : public TSarvexObject {
public:
  static constexpr int32_t KindCount = 7;
  static constexpr int32_t CountLimit = 256;
  TAttrSpaceCache();
  ~TAttrSpaceCache() override;
  // Kind 0 .. 6 and count 0 .. 255; anything else is a range failure.
  bool TryGetValue(int32_t kind, int32_t count, bool isVolatile, TAttrSpaceToken*& token) const;
  void Add(int32_t kind, int32_t count, bool isVolatile, std::unique_ptr<TAttrSpaceToken> token);

private:
  // The place of a key in the table; raises ERangeError outside the kinds and counts.
  static size_t SlotIndex(int32_t kind, int32_t count, bool isVolatile);
  // [volatile][kind][count]; made on the first Add (28 KB a workbook, which most never use).
  std::unique_ptr<std::unique_ptr<TAttrSpaceToken>[]> FTable;
};

class TFunctionCache : public TCoreFunctionCache {
public:
  TFunctionCache();
  ~TFunctionCache() override;
  bool TryGetValue(int32_t funcIndex, int32_t id, int32_t argCount, TBaseFunctionToken*& token) const;
  // The cache now owns the token; a key already present raises "Duplicated key in uDictionary".
  void Add(int32_t funcIndex, int32_t id, int32_t argCount, TBaseFunctionToken* token);
  void AddArrayToken(TArrayDataToken* token);
  TAttrSpaceToken* GetAttrSpaceToken(int32_t kind, int32_t count, bool isVolatile);
  int32_t FunctionCount() const noexcept { return static_cast<int32_t>(FFunctions.size()); }
  int32_t ArrayTokenCount() const noexcept { return static_cast<int32_t>(FArrayTokens.size()); }

private:
  std::unordered_map<TFunctionKey, std::unique_ptr<TBaseFunctionToken>, TFunctionKeyHash> FFunctions;
  TAttrSpaceCache FAttrSpaceCache;
  std::unordered_map<const TArrayDataToken*, std::unique_ptr<TArrayDataToken>> FArrayTokens;
};

} // namespace sarvex
