/*
 * Four variants of the plain reference tokens, for a cell and an area, each with and without a
 * sheet. They keep the base classes' fields but change how a coordinate is read: its absolute flag
 * decides between position and offset, so a stored value means nothing without its flag and a base
 * cell. Constructors take the limits that bound the offsets, GetRow and GetCol read a coordinate
 * against a base, and UnShare does so for a whole token.
 */
#pragma once
// Relative references of formulas written once for many cells (shared formulas, names,
// conditional formats, validations): a coordinate whose absolute flag is false holds a signed
// offset from the base cell instead of a row or column.
#include <cstdint>

#include "sarvex/formula/BaseRefToken.h"

namespace sarvex {

// With RowAbs false, Row = -1 means the row above the base cell, so Row and Col may be negative
// and must not be used directly as grid positions.
class TRefNToken : public TRefToken {
public:
  // Relative coordinates are wrapped into the signed offset range of Limits.
  TRefNToken(int32_t id, int32_t row, int32_t col, bool rowAbs, bool colAbs, int32_t limits) noexcept;
  // True even when both flags are absolute: it speaks for the class, not for this token's
  // coordinates.
  bool Get_CanHaveRelativeOffsets() const override { return true; }
  int32_t GetRow(int32_t row, bool rowAbs, int32_t baseRow, int32_t displacement) const override;
  int32_t GetCol(int32_t col, bool colAbs, int32_t baseCol, int32_t displacement) const override;
  void ArrangeRelativeRef(int32_t rowDelta, int32_t colDelta, int32_t limits) override;
  // Const, so the offsets stay as stored and the same token can be resolved again for another base
  // cell.
  TBaseRefToken* UnShare(int32_t baseRow, int32_t baseCol, int32_t limits) const override;
  void CreateInvalidRef() override;
  TBaseParsedToken* MemberwiseClone() const override { return new TRefNToken(*this); }
  // Goes through the public constructor, so relative coordinates are wrapped again, with limits 2
  // whatever value this token was built with. MemberwiseClone copies the fields as they are.
  TBaseParsedToken* Clone() const override { return new TRefNToken(Id, Row, Col, RowAbs, ColAbs, 2); }

protected:
  TRefNToken(const TRefNToken&) = default;
};

class TAreaNToken : public TAreaToken {
public:
  // Each corner has its own flags, so one can stay fixed while the other moves. With Row1 = 5
  // absolute, Row2 = -1 relative and base row 3, the corners lie at rows 5 and 2: the stored order
  // does not tell which is higher.
  TAreaNToken(int32_t id, int32_t row1, int32_t col1, bool row1Abs, bool col1Abs, int32_t row2, int32_t col2,
              bool row2Abs, bool col2Abs, int32_t limits) noexcept;
  bool Get_CanHaveRelativeOffsets() const override { return true; }
  // Coordinate and flag come as arguments, so one method serves both corners; pass Row1 with
  // Row1Abs and Row2 with Row2Abs.
  int32_t GetRow(int32_t row, bool rowAbs, int32_t baseRow, int32_t displacement) const override;
  int32_t GetCol(int32_t col, bool colAbs, int32_t baseCol, int32_t displacement) const override;
  void ArrangeRelativeRef(int32_t rowDelta, int32_t colDelta, int32_t limits) override;
  TBaseRefToken* UnShare(int32_t baseRow, int32_t baseCol, int32_t limits) const override;
  void CreateInvalidRef() override;
  TBaseParsedToken* MemberwiseClone() const override { return new TAreaNToken(*this); }
  TBaseParsedToken* Clone() const override {
    return new TAreaNToken(Id, Row1, Col1, Row1Abs, Col1Abs, Row2, Col2, Row2Abs, Col2Abs, 2);
  }

protected:
  TAreaNToken(const TAreaNToken&) = default;
};

// ExternSheet has no absolute flag and is never an offset; only the row and column depend on the
// base cell.
class TRef3dNToken : public TRef3dToken {
public:
  TRef3dNToken(int32_t id, int32_t externSheet, int32_t row, int32_t col, bool rowAbs, bool colAbs,
               int32_t limits) noexcept;
  bool Get_CanHaveRelativeOffsets() const override { return true; }
  int32_t GetRow(int32_t row, bool rowAbs, int32_t baseRow, int32_t displacement) const override;
  int32_t GetCol(int32_t col, bool colAbs, int32_t baseCol, int32_t displacement) const override;
  void ArrangeRelativeRef(int32_t rowDelta, int32_t colDelta, int32_t limits) override;
  TBaseRefToken* UnShare(int32_t baseRow, int32_t baseCol, int32_t limits) const override;
  TBaseParsedToken* MemberwiseClone() const override { return new TRef3dNToken(*this); }
  TBaseParsedToken* Clone() const override {
    return new TRef3dNToken(Id, ExternSheet, Row, Col, RowAbs, ColAbs, 2);
  }

protected:
  TRef3dNToken(const TRef3dNToken&) = default;
};

class TArea3dNToken : public TArea3dToken {
public:
  TArea3dNToken(int32_t id, int32_t externSheet, int32_t row1, int32_t col1, bool row1Abs, bool col1Abs,
                int32_t row2, int32_t col2, bool row2Abs, bool col2Abs, int32_t limits) noexcept;
  bool Get_CanHaveRelativeOffsets() const override { return true; }
  int32_t GetRow(int32_t row, bool rowAbs, int32_t baseRow, int32_t displacement) const override;
  int32_t GetCol(int32_t col, bool colAbs, int32_t baseCol, int32_t displacement) const override;
  void ArrangeRelativeRef(int32_t rowDelta, int32_t colDelta, int32_t limits) override;
  TBaseRefToken* UnShare(int32_t baseRow, int32_t baseCol, int32_t limits) const override;
  TBaseParsedToken* MemberwiseClone() const override { return new TArea3dNToken(*this); }
  // A field added to this class must also be passed here, or Clone loses it while MemberwiseClone
  // still copies it.
  TBaseParsedToken* Clone() const override {
    return new TArea3dNToken(Id, ExternSheet, Row1, Col1, Row1Abs, Col1Abs, Row2, Col2, Row2Abs, Col2Abs, 2);
  }

protected:
  TArea3dNToken(const TArea3dNToken&) = default;
};

} // namespace sarvex
