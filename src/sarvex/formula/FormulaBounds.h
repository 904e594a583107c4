#pragma once
// The box of sheets, rows and columns that a formula's references reached when they were last
// adjusted, so that a later insertion or move that cannot touch any of them skips the formula;
// and the value a formula cell keeps for one evaluation of a what-if table.
#include <cstdint>

#include "sarvex/core/CellValue.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/XlsCellRange.h"

namespace sarvex {

class TCoreSheetInfo;

class TFormulaBounds : public TSarvexObject {
public:
  TFormulaBounds() noexcept { Clear(); }

  // -1: nothing recorded. FirstSheet -2: the bounds rule nothing out.
  int32_t FirstSheet;
  int32_t LastSheet;
  int32_t FirstRow;
  int32_t LastRow;
  int32_t FirstCol;
  int32_t LastCol;

  void Clear() noexcept;
  void AddSheet(int32_t sheet) noexcept { Add(FirstSheet, LastSheet, sheet); }
  void AddRow(int32_t row) noexcept { Add(FirstRow, LastRow, row); }
  void AddCol(int32_t col) noexcept { Add(FirstCol, LastCol, col); }
  // Every sheet of the span; nothing for a span that ends before it starts.
  void AddSheets(const TSheetRange& sheets) noexcept;

  // True when inserting RowCount copies of Range's rows (shifting down) or ColCount copies of
  // its columns (shifting right), on the sheet the information names, cannot touch any recorded
  // reference of a formula on the information's formula sheet.
  bool OutBounds(const TXlsCellRange& range, const TCoreSheetInfo& sheetInfo, int32_t rowCount,
                 int32_t colCount) const;

private:
  static void Add(int32_t& first, int32_t& last, int32_t value) noexcept;
};

// The result of a formula cell under one what-if evaluation, identified by three keys.
class TWhatIfData : public TSarvexObject {
public:
  int32_t Key1 = 0;
  int32_t Key2 = 0;
  int32_t Key3 = 0;
  TCellValue Value;
};

} // namespace sarvex
