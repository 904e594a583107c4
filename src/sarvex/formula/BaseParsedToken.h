#pragma once
// The base of every formula token. Tokens stand in a TParsedTokenList in reverse Polish order and
// report their BIFF8 token id. Ordinary tokens belong to the one list that holds them; static
// tokens (operators and the like) are process-wide and cached tokens (function calls, white space,
// array constants) belong to a workbook's function cache. FreeToken is the only way to drop a
// token: it leaves shared tokens alone.
#include <cstdint>

namespace sarvex {

class TParsedTokenList;
class TFunctionCache;

// The base id of a token id: the reference, value and array variants fold into 0x00 to 0x3F.
constexpr int32_t CalcBaseToken(int32_t id) noexcept {
  return (id & 0x40) != 0 ? ((id | 0x20) & 0x3F) : (id & 0x3F);
}

class TBaseParsedToken {
public:
  explicit TBaseParsedToken(int32_t argCount) noexcept : ArgCount(argCount) {}
  virtual ~TBaseParsedToken() = default;

  // The number of complete sub-expressions before this token that it consumes.
  int32_t ArgCount;

  // A copy of the same class with every field copied.
  virtual TBaseParsedToken* MemberwiseClone() const = 0;
  virtual int32_t Get_GetId() const = 0;
  virtual int32_t Get_GetBaseId() const { return CalcBaseToken(Get_GetId()); }
  int32_t GetId() const { return Get_GetId(); }
  int32_t GetBaseId() const { return Get_GetBaseId(); }
  virtual int32_t Get_ExternSheet() const { return -1; }
  virtual void Set_ExternSheet(int32_t) {}
  // Steps List backwards over this token's operands.
  virtual void Flush(TParsedTokenList& list);
  virtual TBaseParsedToken* Clone() const { return MemberwiseClone(); }
  virtual TBaseParsedToken* FullClone(TFunctionCache* cache) const;
  virtual bool IsCached() const { return false; }
  virtual bool IsStatic() const { return false; }
  // The token to keep with the new id: this token changed in place, or another shared token.
  virtual TBaseParsedToken* SetId(int32_t newId, TFunctionCache* cache);
  virtual bool Same(const TBaseParsedToken* other) const;

  // Releases the token unless it is shared.
  static void FreeToken(TBaseParsedToken* token) noexcept;


protected:
  TBaseParsedToken(const TBaseParsedToken&) = default;
  TBaseParsedToken& operator=(const TBaseParsedToken&) = delete;
};

// Tokens that calculation steps over: attributes, parentheses, memory tokens and the pointer into
// an array formula. Flushing one flushes the sub-expression before it.
class TIgnoreInCalcToken : public TBaseParsedToken {
public:
  explicit TIgnoreInCalcToken(int32_t argCount) noexcept : TBaseParsedToken(argCount) {}
  void Flush(TParsedTokenList& list) override;
};

} // namespace sarvex
