#pragma once
// Reference tokens: one cell, a rectangle, and both on other sheets. Coordinates are 0-based; an
// absolute flag means the coordinate was written with "$". Each class serves the reference,
// value and array variants of its id and a "#REF!" form that keeps the coordinates.
#include <cstdint>

#include "sarvex/formula/BaseParsedToken.h"

namespace sarvex {

struct TXlsCellRange;

class TBaseRefToken : public TBaseParsedToken {
public:
  explicit TBaseRefToken(int32_t id) noexcept : TBaseParsedToken(0), Id(id) {}

  int32_t Id;

  int32_t Get_GetId() const override { return Id; }
  TBaseParsedToken* SetId(int32_t newId, TFunctionCache*) override {
    Id = newId;
    return this;
  }

  // True for the relative tokens of shared formulas.
  virtual bool Get_CanHaveRelativeOffsets() const { return false; }
  virtual int32_t GetRow(int32_t row, bool rowAbs, int32_t baseRow, int32_t displacement) const;
  virtual int32_t GetCol(int32_t col, bool colAbs, int32_t baseCol, int32_t displacement) const;
  // Only relative tokens can be unshared; this raises the internal error.
  virtual TBaseRefToken* UnShare(int32_t baseRow, int32_t baseCol, int32_t limits) const;
  virtual void ArrangeRelativeRef(int32_t, int32_t, int32_t) {}
  // Turns the token into its "#REF!" form; coordinates stay.
  virtual void CreateInvalidRef() = 0;

  bool IsErr() const noexcept;
  // Moves one coordinate of this token, or turns the token into its error form (see the .cpp).
  void IncRowCol(int32_t& value, int32_t deletedFrom, int32_t delta, int32_t maxValue, bool checkDeleted);

  // Limits: 0 for 16,384 x 256, 1 for the BIFF8 sheet, 2 for the current limits.
  static int32_t GetMaxRow(int32_t limits);
  static int32_t GetMaxCol(int32_t limits);
  static int32_t WrapRow(int32_t row, int32_t limits);
  static int32_t WrapColumn(int32_t col, int32_t limits);
  static int32_t WrapRowSigned(int32_t row, bool rowAbs, int32_t limits);
  static int32_t WrapColumnSigned(int32_t col, bool colAbs, int32_t limits);
  static int32_t WrapSigned(int32_t value, int32_t maxValue);

protected:
  TBaseRefToken(const TBaseRefToken&) = default;
};

class TRefToken : public TBaseRefToken {
public:
  TRefToken(int32_t id, int32_t row, int32_t col, bool rowAbs, bool colAbs) noexcept
      : TBaseRefToken(id), Row(row), Col(col), RowAbs(rowAbs), ColAbs(colAbs) {}

  int32_t Row;
  int32_t Col;
  bool RowAbs;
  bool ColAbs;

  TBaseParsedToken* MemberwiseClone() const override { return new TRefToken(*this); }
  TBaseParsedToken* Clone() const override { return new TRefToken(Id, Row, Col, RowAbs, ColAbs); }
  bool Same(const TBaseParsedToken* other) const override;
  void CreateInvalidRef() override;

  int32_t GetRow1(int32_t baseRow) const { return GetRow(Row, RowAbs, baseRow, 0); }
  int32_t GetCol1(int32_t baseCol) const { return GetCol(Col, ColAbs, baseCol, 0); }

protected:
  TRefToken(const TRefToken&) = default;
};

class TRef3dToken : public TRefToken {
public:
  TRef3dToken(int32_t id, int32_t externSheet, int32_t row, int32_t col, bool rowAbs, bool colAbs) noexcept
      : TRefToken(id, row, col, rowAbs, colAbs), ExternSheet(externSheet) {}

  int32_t ExternSheet;

  TBaseParsedToken* MemberwiseClone() const override { return new TRef3dToken(*this); }
  TBaseParsedToken* Clone() const override {
    return new TRef3dToken(Id, Get_ExternSheet(), Row, Col, RowAbs, ColAbs);
  }
  int32_t Get_ExternSheet() const override { return ExternSheet; }
  void Set_ExternSheet(int32_t value) override { ExternSheet = value; }
  bool Same(const TBaseParsedToken* other) const override;
  void CreateInvalidRef() override;

protected:
  TRef3dToken(const TRef3dToken&) = default;
};

class TAreaToken : public TBaseRefToken {
public:
  TAreaToken(int32_t id, int32_t row1, int32_t col1, bool row1Abs, bool col1Abs, int32_t row2, int32_t col2,
             bool row2Abs, bool col2Abs) noexcept
      : TBaseRefToken(id), Row1(row1), Col1(col1), Row2(row2), Col2(col2), Row1Abs(row1Abs), Col1Abs(col1Abs),
        Row2Abs(row2Abs), Col2Abs(col2Abs) {}

  int32_t Row1, Col1;
  int32_t Row2, Col2;
  bool Row1Abs, Col1Abs, Row2Abs, Col2Abs;

  TBaseParsedToken* MemberwiseClone() const override { return new TAreaToken(*this); }
  TBaseParsedToken* Clone() const override {
    return new TAreaToken(Id, Row1, Col1, Row1Abs, Col1Abs, Row2, Col2, Row2Abs, Col2Abs);
  }
  bool Same(const TBaseParsedToken* other) const override;
  void CreateInvalidRef() override;

  int32_t GetRow1(int32_t baseRow) const { return GetRow(Row1, Row1Abs, baseRow, 0); }
  int32_t GetCol1(int32_t baseCol) const { return GetCol(Col1, Col1Abs, baseCol, 0); }
  int32_t GetRow2(int32_t baseRow) const { return GetRow(Row2, Row2Abs, baseRow, 0); }
  int32_t GetCol2(int32_t baseCol) const { return GetCol(Col2, Col2Abs, baseCol, 0); }

  void IncRow1(int32_t deletedFrom, int32_t delta, int32_t maxValue, bool checkDeleted) {
    IncRowCol(Row1, deletedFrom, delta, maxValue, checkDeleted);
  }
  void IncCol1(int32_t deletedFrom, int32_t delta, int32_t maxValue, bool checkDeleted) {
    IncRowCol(Col1, deletedFrom, delta, maxValue, checkDeleted);
  }
  void IncRow2(int32_t deletedFrom, int32_t delta, int32_t maxValue, bool checkDeleted) {
    IncRowCol(Row2, deletedFrom, delta, maxValue, checkDeleted);
  }
  void IncCol2(int32_t deletedFrom, int32_t delta, int32_t maxValue, bool checkDeleted) {
    IncRowCol(Col2, deletedFrom, delta, maxValue, checkDeleted);
  }

  // Shrinks or invalidates the area when -Count times the rows (columns) of Range are deleted
  // from Range's first row (column).
  void DeleteRowsArea(int32_t baseRow, int32_t count, const TXlsCellRange& range);
  void DeleteColsArea(int32_t baseCol, int32_t count, const TXlsCellRange& range);

protected:
  TAreaToken(const TAreaToken&) = default;
};

class TArea3dToken : public TAreaToken {
public:
  TArea3dToken(int32_t id, int32_t externSheet, int32_t row1, int32_t col1, bool row1Abs, bool col1Abs,
               int32_t row2, int32_t col2, bool row2Abs, bool col2Abs) noexcept
      : TAreaToken(id, row1, col1, row1Abs, col1Abs, row2, col2, row2Abs, col2Abs), ExternSheet(externSheet) {}

  int32_t ExternSheet;

  TBaseParsedToken* MemberwiseClone() const override { return new TArea3dToken(*this); }
  TBaseParsedToken* Clone() const override {
    return new TArea3dToken(Id, Get_ExternSheet(), Row1, Col1, Row1Abs, Col1Abs, Row2, Col2, Row2Abs, Col2Abs);
  }
  int32_t Get_ExternSheet() const override { return ExternSheet; }
  void Set_ExternSheet(int32_t value) override { ExternSheet = value; }
  bool Same(const TBaseParsedToken* other) const override;
  void CreateInvalidRef() override;

protected:
  TArea3dToken(const TArea3dToken&) = default;
};

// The 1-based key with which cell lists find the formula or the comment of a cell.
struct TOneCellRef {
  int32_t Row = 0;
  int32_t Col = 0;

  static TOneCellRef Create(int32_t row, int32_t col) noexcept { return TOneCellRef{row, col}; }
  bool IsCell(int32_t row, int32_t col) const noexcept { return Row == row && Col == col; }
  bool IsEmpty() const noexcept { return Row <= 0 || Col <= 0; }
  bool operator==(const TOneCellRef&) const = default;
};

} // namespace sarvex
