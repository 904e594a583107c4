#pragma once
// Tokens that take no part in calculation: the BIFF8 attributes (jumps of IF and CHOOSE, white
// space, the volatile mark), the memory tokens in front of pre-computed sub-expressions and the
// pointer from a cell into its array formula. Jump targets are token positions in the list.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/formula/BaseParsedToken.h"

namespace sarvex {

class TAttrToken : public TIgnoreInCalcToken {
public:
  TAttrToken() noexcept : TIgnoreInCalcToken(0) {}
  TBaseParsedToken* MemberwiseClone() const override { return new TAttrToken(*this); }
  int32_t Get_GetId() const override { return 0x19; }

protected:
  TAttrToken(const TAttrToken&) = default;
};

class TAttrGotoToken : public TAttrToken {
public:
  explicit TAttrGotoToken(int32_t target) noexcept : Target(target) {}
  int32_t Target;
  TBaseParsedToken* MemberwiseClone() const override { return new TAttrGotoToken(*this); }
  bool Same(const TBaseParsedToken* other) const override;

protected:
  TAttrGotoToken(const TAttrGotoToken&) = default;
};

// The jump of an IF.
class TAttrOptIfToken : public TAttrGotoToken {
public:
  explicit TAttrOptIfToken(int32_t target) noexcept : TAttrGotoToken(target) {}
  TBaseParsedToken* MemberwiseClone() const override { return new TAttrOptIfToken(*this); }

protected:
  TAttrOptIfToken(const TAttrOptIfToken&) = default;
};

// The jumps of a CHOOSE: one per alternative and one for the end. A copy has its own list.
class TAttrOptChooseToken : public TAttrToken {
public:
  explicit TAttrOptChooseToken(std::vector<int32_t> targets) : Targets(std::move(targets)), HasTargets(true) {}
  TAttrOptChooseToken() = default; // no list
  std::vector<int32_t> Targets;
  bool HasTargets = false;
  TBaseParsedToken* MemberwiseClone() const override { return new TAttrOptChooseToken(*this); }
  bool Same(const TBaseParsedToken* other) const override;

protected:
  TAttrOptChooseToken(const TAttrOptChooseToken&) = default;
};

// White space before a token. Kind: 0 spaces and 1 line breaks before the next token, 2 and 3
// before "(", 4 and 5 before ")", 6 spaces after the leading "=". Shared through the workbook's
// function cache.
class TAttrSpaceToken : public TAttrToken {
public:
  TAttrSpaceToken(int32_t kind, int32_t count, bool isVolatile) noexcept
      : Volatile(isVolatile), Kind(kind), Count(count) {}
  bool Volatile;
  int32_t Kind;
  int32_t Count;
  TBaseParsedToken* MemberwiseClone() const override { return new TAttrSpaceToken(*this); }
  TBaseParsedToken* Clone() const override { return const_cast<TAttrSpaceToken*>(this); }
  TBaseParsedToken* FullClone(TFunctionCache* cache) const override;
  bool IsCached() const override { return true; }
  bool IsStatic() const override { return true; }
  bool Same(const TBaseParsedToken* other) const override;

protected:
  TAttrSpaceToken(const TAttrSpaceToken&) = default;
};

// The volatile mark alone; one process-wide instance.
class TAttrVolatileToken : public TAttrToken {
public:
  static TAttrVolatileToken* Instance();
  TBaseParsedToken* Clone() const override { return const_cast<TAttrVolatileToken*>(this); }
  bool IsStatic() const override { return true; }
  TBaseParsedToken* MemberwiseClone() const override { return const_cast<TAttrVolatileToken*>(this); }

private:
  TAttrVolatileToken() = default;
};

class TSimpleMemToken : public TIgnoreInCalcToken {
public:
  TSimpleMemToken(int32_t id, int32_t nextPosition) noexcept
      : TIgnoreInCalcToken(0), Id(id), NextPosition(nextPosition) {}
  int32_t Id;
  // The position of the first token after the covered sub-expression.
  int32_t NextPosition;
  TBaseParsedToken* MemberwiseClone() const override { return new TSimpleMemToken(*this); }
  int32_t Get_GetId() const override { return Id; }
  TBaseParsedToken* SetId(int32_t newId, TFunctionCache*) override {
    Id = newId;
    return this;
  }
  bool Same(const TBaseParsedToken* other) const override;

protected:
  TSimpleMemToken(const TSimpleMemToken&) = default;
};

// tMemNoMem: a sub-expression whose value Excel could not keep.
class TMemNoMemToken : public TSimpleMemToken {
public:
  TMemNoMemToken(int32_t id, int32_t nextPosition) noexcept : TSimpleMemToken(id, nextPosition) {}
  TBaseParsedToken* MemberwiseClone() const override { return new TMemNoMemToken(*this); }

protected:
  TMemNoMemToken(const TMemNoMemToken&) = default;
};

// tMemFunc: a sub-expression whose value Excel computes each time.
class TMemFuncToken : public TSimpleMemToken {
public:
  TMemFuncToken(int32_t id, int32_t nextPosition) noexcept : TSimpleMemToken(id, nextPosition) {}
  TBaseParsedToken* MemberwiseClone() const override { return new TMemFuncToken(*this); }

protected:
  TMemFuncToken(const TMemFuncToken&) = default;
};

// tMemAreaN: a tMemArea of a relative (shared or named) formula.
class TMemAreaNToken : public TSimpleMemToken {
public:
  TMemAreaNToken(int32_t id, int32_t nextPosition) noexcept : TSimpleMemToken(id, nextPosition) {}
  TBaseParsedToken* MemberwiseClone() const override { return new TMemAreaNToken(*this); }

protected:
  TMemAreaNToken(const TMemAreaNToken&) = default;
};

// tMemNoMemN: a tMemNoMem of a relative (shared or named) formula.
class TMemNoMemNToken : public TSimpleMemToken {
public:
  TMemNoMemNToken(int32_t id, int32_t nextPosition) noexcept : TSimpleMemToken(id, nextPosition) {}
  TBaseParsedToken* MemberwiseClone() const override { return new TMemNoMemNToken(*this); }

protected:
  TMemNoMemNToken(const TMemNoMemNToken&) = default;
};

// One rectangle of a pre-computed memory area, 0-based.
struct TRefRange {
  int32_t FirstRow = 0;
  int32_t FirstCol = 0;
  int32_t LastRow = 0;
  int32_t LastCol = 0;
  bool operator==(const TRefRange&) const = default;
};

// A sub-expression whose value Excel stored as a list of rectangles. A memberwise copy shares the
// rectangles; Clone copies them.
class TMemAreaToken : public TSimpleMemToken {
public:
  TMemAreaToken(int32_t id, int32_t nextPosition, std::vector<TRefRange> ranges)
      : TSimpleMemToken(id, nextPosition), Ranges(std::make_shared<std::vector<TRefRange>>(std::move(ranges))) {}
  std::shared_ptr<std::vector<TRefRange>> Ranges;
  TBaseParsedToken* MemberwiseClone() const override { return new TMemAreaToken(*this); }
  TBaseParsedToken* Clone() const override { return new TMemAreaToken(Id, NextPosition, *Ranges); }
  // Equal base data and the same number of rectangles; the rectangles are not compared.
  bool Same(const TBaseParsedToken* other) const override;

protected:
  TMemAreaToken(const TMemAreaToken&) = default;
};

// A sub-expression whose stored value is an error.
class TMemErrToken : public TSimpleMemToken {
public:
  TMemErrToken(int32_t id, int32_t nextPosition, int32_t errorCode) noexcept
      : TSimpleMemToken(id, nextPosition), ErrorCode(errorCode) {}
  int32_t ErrorCode;
  TBaseParsedToken* MemberwiseClone() const override { return new TMemErrToken(*this); }
  bool Same(const TBaseParsedToken* other) const override;

protected:
  TMemErrToken(const TMemErrToken&) = default;
};

// The whole formula of a cell inside an array formula: the top-left cell that holds the tokens.
class TExp_Token : public TIgnoreInCalcToken {
public:
  TExp_Token(int32_t row, int32_t col) noexcept : TIgnoreInCalcToken(0), Row(row), Col(col) {}
  int32_t Row;
  int32_t Col;
  TBaseParsedToken* MemberwiseClone() const override { return new TExp_Token(*this); }
  int32_t Get_GetId() const override { return 0x01; }
  bool Same(const TBaseParsedToken* other) const override;

protected:
  TExp_Token(const TExp_Token&) = default;
};

} // namespace sarvex
