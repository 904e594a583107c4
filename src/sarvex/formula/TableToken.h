#pragma once
// The formula of a cell inside a what-if table: a pointer to the table's first result cell. The
// object variant stands in the formulas of drawing objects.
#include <cstdint>

#include "sarvex/formula/BaseParsedToken.h"

namespace sarvex {

class TTableToken : public TBaseParsedToken {
public:
  TTableToken(int32_t row, int32_t col) noexcept : TBaseParsedToken(0), Row(row), Col(col) {}
  int32_t Row;
  int32_t Col;
  int32_t Get_GetId() const override { return 0x02; }
  TBaseParsedToken* MemberwiseClone() const override { return new TTableToken(*this); }
  bool Same(const TBaseParsedToken* other) const override {
    return TBaseParsedToken::Same(other) && static_cast<const TTableToken*>(other)->Row == Row &&
           static_cast<const TTableToken*>(other)->Col == Col;
  }

protected:
  TTableToken(const TTableToken&) = default;
};

class TTableObjToken : public TBaseParsedToken {
public:
  TTableObjToken(int32_t row, int32_t col) noexcept : TBaseParsedToken(0), Row(row), Col(col) {}
  int32_t Row;
  int32_t Col;
  int32_t Get_GetId() const override { return 0x02; }
  TBaseParsedToken* MemberwiseClone() const override { return new TTableObjToken(*this); }
  bool Same(const TBaseParsedToken* other) const override {
    return TBaseParsedToken::Same(other) && static_cast<const TTableObjToken*>(other)->Row == Row &&
           static_cast<const TTableObjToken*>(other)->Col == Col;
  }

protected:
  TTableObjToken(const TTableObjToken&) = default;
};

} // namespace sarvex
