#pragma once
// The pointer from a result cell of a what-if data table to the table's first cell (tTbl), in a
// cell formula and in the formula of a drawing object. Both carry the id 0x02 and no variants.
#include <cstdint>

#include "sarvex/formula/BaseParsedToken.h"

namespace sarvex {

class TTableToken : public TBaseParsedToken {
public:
  TTableToken(int32_t row, int32_t col) noexcept : TBaseParsedToken(0), Row(row), Col(col) {}
  int32_t Row;
  int32_t Col;
  TBaseParsedToken* MemberwiseClone() const override { return new TTableToken(*this); }
  int32_t Get_GetId() const override { return 0x02; }
  int32_t Get_GetBaseId() const override { return 0x02; }
  // Another token of this very class with the same row and column.
  bool Same(const TBaseParsedToken* other) const override;

protected:
  TTableToken(const TTableToken&) = default;
};

// The table pointer as it stands in a drawing object's formula; it evaluates to #N/A.
class TTableObjToken : public TBaseParsedToken {
public:
  TTableObjToken(int32_t row, int32_t col) noexcept : TBaseParsedToken(0), Row(row), Col(col) {}
  int32_t Row;
  int32_t Col;
  TBaseParsedToken* MemberwiseClone() const override { return new TTableObjToken(*this); }
  int32_t Get_GetId() const override { return 0x02; }
  int32_t Get_GetBaseId() const override { return 0x02; }
  bool Same(const TBaseParsedToken* other) const override;

protected:
  TTableObjToken(const TTableObjToken&) = default;
};

} // namespace sarvex
