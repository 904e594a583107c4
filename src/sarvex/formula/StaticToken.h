/*
 * Two kinds of token with opposite lifetimes. Operators carry nothing but their class, id and
 * operand count, so the macros below give each class one instance, and every kind of copy returns
 * that same object. The unsupported token carries its id as data, so it is allocated for each use
 * and can be changed and copied. Code that frees or edits tokens has to keep the two apart, which
 * IsStatic allows.
 */
#pragma once
// Operator tokens: data-less tokens with one process-wide instance per class, shared by every
// formula; and the token that holds a BIFF8 token id the model has no class for.
#include <cstdint>

#include "sarvex/formula/BaseParsedToken.h"

namespace sarvex {

// Subclasses must stay without per-formula state: a field set through one formula would change in
// every other formula that uses the operator.
class TStaticToken : public TBaseParsedToken {
public:
  explicit TStaticToken(int32_t argCount) noexcept : TBaseParsedToken(argCount) {}
  // The instances are function-local statics, so applying delete to one would be undefined
  // behaviour.
  bool IsStatic() const override { return true; }
  // The const_cast only satisfies the return type. The result is this very object, so a caller
  // must not treat it as a private copy to modify or delete.
  TBaseParsedToken* Clone() const override { return const_cast<TStaticToken*>(this); }
  TBaseParsedToken* MemberwiseClone() const override { return const_cast<TStaticToken*>(this); }
  // The cache is ignored because an operator holds nothing tied to a workbook; the same instance
  // serves the copy in another one.
  TBaseParsedToken* FullClone(TFunctionCache*) const override { return const_cast<TStaticToken*>(this); }
};

// Adds no behaviour, only a common type. TConcatToken and TUPlusToken derive from TStaticToken
// directly, so a type test against this class leaves them out. The inherited constructor passes on
// the operand count, which is 1 for negation and percent.
class TBaseArithOpToken : public TStaticToken {
public:
  using TStaticToken::TStaticToken;
};

// Comparisons always take two operands, so the count is fixed here and their macro has no operand
// parameter.
class TEqualityToken : public TStaticToken {
public:
  TEqualityToken() noexcept : TStaticToken(2) {}
};

// One operator class with its constant id, operand count and single shared instance.
#define SARVEX_STATIC_TOKEN(Name, Parent, TokenId, Operands)                                                    \
  class Name : public Parent {                                                                                  \
  public:                                                                                                       \
    static Name* Instance() {                                                                                   \
      static Name instance;                                                                                     \
      return &instance;                                                                                         \
    }                                                                                                           \
    int32_t Get_GetId() const override { return TokenId; }                                                      \
                                                                                                                \
  private:                                                                                                      \
    Name() noexcept : Parent(Operands) {}                                                                       \
  };

// Ids here must agree with the switch in TParsedTokenListBuilder::GetParsedOp. For example, 0x14
// there returns TPercentToken::Instance(), which reports 0x14 again and was built with one
// operand. The instance is created on the first call and the constructor is private, so other code
// obtains the token through Instance().
SARVEX_STATIC_TOKEN(TAddToken, TBaseArithOpToken, 0x03, 2)
SARVEX_STATIC_TOKEN(TSubToken, TBaseArithOpToken, 0x04, 2)
SARVEX_STATIC_TOKEN(TMulToken, TBaseArithOpToken, 0x05, 2)
SARVEX_STATIC_TOKEN(TDivToken, TBaseArithOpToken, 0x06, 2)
SARVEX_STATIC_TOKEN(TPowerToken, TBaseArithOpToken, 0x07, 2)
SARVEX_STATIC_TOKEN(TConcatToken, TStaticToken, 0x08, 2)
SARVEX_STATIC_TOKEN(TUPlusToken, TStaticToken, 0x12, 1)
SARVEX_STATIC_TOKEN(TNegToken, TBaseArithOpToken, 0x13, 1)
SARVEX_STATIC_TOKEN(TPercentToken, TBaseArithOpToken, 0x14, 1)
#undef SARVEX_STATIC_TOKEN

#define SARVEX_EQUALITY_TOKEN(Name, TokenId)                                                                    \
  class Name : public TEqualityToken {                                                                          \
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

SARVEX_EQUALITY_TOKEN(TLTToken, 0x09)
SARVEX_EQUALITY_TOKEN(TLEToken, 0x0A)
SARVEX_EQUALITY_TOKEN(TEQToken, 0x0B)
SARVEX_EQUALITY_TOKEN(TGEToken, 0x0C)
SARVEX_EQUALITY_TOKEN(TGTToken, 0x0D)
SARVEX_EQUALITY_TOKEN(TNEToken, 0x0E)
#undef SARVEX_EQUALITY_TOKEN

// A token id without a class of its own, kept so that the formula can be written back.
class TUnsupportedToken : public TBaseParsedToken {
public:
  // The operand count is the caller's claim, since nothing here derives it from the id;
  // GetParsedOp passes 2.
  TUnsupportedToken(int32_t argCount, int32_t id) noexcept : TBaseParsedToken(argCount), Id(id) {}
  int32_t Id;
  int32_t Get_GetId() const override { return Id; }
  // Changes this object in place, which works because the token is not shared as the operators
  // are. The cache plays no part.
  TBaseParsedToken* SetId(int32_t newId, TFunctionCache*) override {
    Id = newId;
    return this;
  }
  TBaseParsedToken* MemberwiseClone() const override { return new TUnsupportedToken(*this); }
  // Two tokens of this class can stand for different ids, so the class alone does not make them
  // equal.
  bool Same(const TBaseParsedToken* other) const override;

protected:
  TUnsupportedToken(const TUnsupportedToken&) = default;
};

} // namespace sarvex
