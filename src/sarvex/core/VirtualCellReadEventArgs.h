#pragma once
// Virtual mode: a reader hands each cell it reads to the caller instead of storing it. These are
// the value of one cell and the arguments of the start, per-cell and end events.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/CellValue.h"
#include "sarvex/core/EventArgs.h"

namespace sarvex {

class TExcelFile;

struct TVirtualCellValue {
  int32_t Sheet = 0;
  int32_t Row = 0;
  int32_t Col = 0;
  TCellValue Value;
  int32_t XF = 0;

  static TVirtualCellValue Create(int32_t sheet, int32_t row, int32_t col, TCellValue value, int32_t xf) {
    return {sheet, row, col, std::move(value), xf};
  }
};

using TSheetNames = std::shared_ptr<const std::vector<std::u16string>>;

// One object serves every cell of a read. A handler sets NextSheet to the sheet it wants next
// and Stop to end the reading of the current sheet.
class TVirtualCellReadEventArgs : public EventArgs {
public:
  TVirtualCellReadEventArgs() = default;
  TVirtualCellReadEventArgs(TVirtualCellValue cell, std::u16string nextSheet, TSheetNames sheetNames)
      : Cell(std::move(cell)), NextSheet(std::move(nextSheet)), FSheetNames(std::move(sheetNames)) {}

  TVirtualCellValue Cell;
  std::u16string NextSheet;
  bool Stop = false;

  const TSheetNames& SheetNames() const { return FSheetNames; }
  // The names are shared, not copied.
  void SetSheetNames(TSheetNames names) { FSheetNames = std::move(names); }

  // Stores the cell and clears Stop; when the sheet stored before was not index + 1, the next
  // sheet becomes the name at index.
  void SetData(int32_t sheet, int32_t row, int32_t col, TCellValue value, int32_t xf, int32_t index);
  // The name at index, or empty when index is not below the number of names.
  void SetNextSheetFromIndex(int32_t index);

private:
  TSheetNames FSheetNames;
};

class TVirtualCellStartReadingEventArgs : public EventArgs {
public:
  // Takes the names of the file's sheets 1..n, the first one as the sheet to read.
  explicit TVirtualCellStartReadingEventArgs(TExcelFile& xls);
  // Sheet i at position i - 1.
  std::vector<std::u16string> SheetNames;
  std::u16string SheetToRead;
};

class TVirtualCellEndReadingEventArgs : public EventArgs {};

} // namespace sarvex
