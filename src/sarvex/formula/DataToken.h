/*
 * Each constant token keeps its payload in the one TFormulaValue of TDataToken, while the subclass
 * fixes the payload's type through its constructor and GetData and supplies the token id. The
 * BIFF8 reader creates these tokens from the same ids. Copies come in two forms: MemberwiseClone
 * goes through the copy constructor, and Clone builds a new token from the payload alone. The
 * empty argument carries no payload and is shared instead of created for each use.
 */
#pragma once
// Constants written inside a formula, and the shared placeholder of an empty function argument.
#include <cstdint>
#include <string>

#include "sarvex/core/FormulaValue.h"
#include "sarvex/formula/BaseParsedToken.h"
#include "sarvex/formula/StaticToken.h"

namespace sarvex {

class TDataToken : public TBaseParsedToken {
public:
  explicit TDataToken(TFormulaValue value) : TBaseParsedToken(0), Value(std::move(value)) {}
  // Writable from outside, but the subclass getters each ask for one kind of value, so a
  // replacement must be of the kind the constructor stored.
  TFormulaValue Value;
  bool Same(const TBaseParsedToken* other) const override;

protected:
  // Protected, so that outside code cannot slice a token by copying it as its base;
  // MemberwiseClone reaches it through the subclass.
  TDataToken(const TDataToken&) = default;
};

class TStrDataToken : public TDataToken {
public:
  // With CheckLength, a text longer than 255 characters raises error 164 naming FormulaText.
  TStrDataToken(std::u16string value, bool checkLength, std::u16string_view formulaText);
  std::u16string GetData() const { return Value.AsString(); }
  int32_t Get_GetId() const override { return 0x17; }
  TBaseParsedToken* MemberwiseClone() const override { return new TStrDataToken(*this); }
  // Passes false for the length check, so copying a long text that was accepted without the check
  // does not raise an error.
  TBaseParsedToken* Clone() const override { return new TStrDataToken(GetData(), false, u""); }

protected:
  TStrDataToken(const TStrDataToken&) = default;
};

class TErrDataToken : public TDataToken {
public:
  explicit TErrDataToken(TVevFormulaErrorValue value) : TDataToken(TFormulaValue(value)) {}
  TVevFormulaErrorValue GetData() const { return Value.AsError(); }
  int32_t Get_GetId() const override { return 0x1C; }
  TBaseParsedToken* MemberwiseClone() const override { return new TErrDataToken(*this); }
  TBaseParsedToken* Clone() const override { return new TErrDataToken(GetData()); }

protected:
  TErrDataToken(const TErrDataToken&) = default;
};

class TBoolDataToken : public TDataToken {
public:
  explicit TBoolDataToken(bool value) : TDataToken(TFormulaValue(value)) {}
  bool GetData() const { return Value.AsBoolean(); }
  int32_t Get_GetId() const override { return 0x1D; }
  TBaseParsedToken* MemberwiseClone() const override { return new TBoolDataToken(*this); }
  TBaseParsedToken* Clone() const override { return new TBoolDataToken(GetData()); }

protected:
  TBoolDataToken(const TBoolDataToken&) = default;
};

// Whole numbers 0 to 65535, the range of the BIFF8 integer constant.
class TIntDataToken : public TDataToken {
public:
  explicit TIntDataToken(int32_t value) : TDataToken(TFormulaValue(value)) {}
  double GetData() const { return Value.AsNumber(); }
  int32_t Get_GetId() const override { return 0x1E; }
  TBaseParsedToken* MemberwiseClone() const override { return new TIntDataToken(*this); }
  // Goes back to int32_t, the constructor's type, because GetData returns the number as a double.
  TBaseParsedToken* Clone() const override { return new TIntDataToken(Value.AsInt32()); }

protected:
  TIntDataToken(const TIntDataToken&) = default;
};

// Kept apart from TIntDataToken even when the numbers are equal: the reader makes 5 stored under
// 0x1F this type and 5 stored under 0x1E the integer one, so the id survives.
class TNumDataToken : public TDataToken {
public:
  explicit TNumDataToken(double value) : TDataToken(TFormulaValue(value)) {}
  double GetData() const { return Value.AsNumber(); }
  int32_t Get_GetId() const override { return 0x1F; }
  TBaseParsedToken* MemberwiseClone() const override { return new TNumDataToken(*this); }
  TBaseParsedToken* Clone() const override { return new TNumDataToken(GetData()); }

protected:
  TNumDataToken(const TNumDataToken&) = default;
};

// An argument left empty in a function call; one process-wide instance.
class TMissingArgDataToken : public TStaticToken {
public:
  static TMissingArgDataToken* Instance() {
    // Built on the first call, and C++ makes that initialization happen once even with several
    // threads. The object has static storage, so callers must not delete the pointer.
    static TMissingArgDataToken instance;
    return &instance;
  }
  int32_t Get_GetId() const override { return 0x16; }

private:
  TMissingArgDataToken() noexcept : TStaticToken(0) {}
};

} // namespace sarvex
