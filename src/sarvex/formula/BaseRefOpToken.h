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

// The intersection operator (a space between two references).
class TISectToken : public TBaseRefOpToken {
public:
  static TISectToken* Instance() {
    static TISectToken instance;
    return &instance;
  }
  int32_t Get_GetId() const override { return 0x0F; }

private:
  TISectToken() noexcept = default;
};

// The range operator (":" between two references).
class TRangeToken : public TBaseRefOpToken {
public:
  static TRangeToken* Instance() {
    static TRangeToken instance;
    return &instance;
  }
  int32_t Get_GetId() const override { return 0x11; }

private:
  TRangeToken() noexcept = default;
};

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
