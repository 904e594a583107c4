#pragma once
// The parenthesis token and the reference operators (intersection, union, range): shared
// process-wide instances, added right after the tokens of what they enclose or combine.
#include "sarvex/formula/BaseParsedToken.h"
#include "sarvex/formula/StaticToken.h"

namespace sarvex {

class TParenToken : public TIgnoreInCalcToken {
public:
  static TParenToken* Instance() {
    static TParenToken instance;
    return &instance;
  }
  int32_t Get_GetId() const override { return 0x15; }
  bool IsStatic() const override { return true; }
  TBaseParsedToken* Clone() const override { return const_cast<TParenToken*>(this); }
  TBaseParsedToken* MemberwiseClone() const override { return const_cast<TParenToken*>(this); }
  TBaseParsedToken* FullClone(TFunctionCache*) const override { return const_cast<TParenToken*>(this); }

private:
  TParenToken() noexcept : TIgnoreInCalcToken(0) {}
};

class TBaseRefOpToken : public TStaticToken {
public:
  TBaseRefOpToken() noexcept : TStaticToken(2) {}
};

#define SARVEX_REF_OP_TOKEN(Name, Parent, TokenId)                                                              \
  class Name : public Parent {                                                                                  \
  public:                                                                                                       \
    static Name* Instance() {                                                                                   \
      static Name instance;                                                                                     \
      return &instance;                                                                                         \
    }                                                                                                           \
    int32_t Get_GetId() const override { return TokenId; }                                                      \
                                                                                                                \
  private:                                                                                                      \
    Name() noexcept = default;                                                                                  \
  };

SARVEX_REF_OP_TOKEN(TISectToken, TBaseRefOpToken, 0x0F)
SARVEX_REF_OP_TOKEN(TRangeToken, TBaseRefOpToken, 0x11)
#undef SARVEX_REF_OP_TOKEN

class TUnionToken : public TStaticToken {
public:
  static TUnionToken* Instance() {
    static TUnionToken instance;
    return &instance;
  }
  int32_t Get_GetId() const override { return 0x10; }

private:
  TUnionToken() noexcept : TStaticToken(2) {}
};

} // namespace sarvex
