#pragma once
// Where an evaluation takes place: the workbook, the 1-based sheet, the 0-based cell, and the
// shape of the array being evaluated.
#include <cstdint>

namespace sarvex {

class TExcelFile;

class TWorkbookInfo {
public:
  // The workbook's 1904 date option is read here, once.
  static TWorkbookInfo Create(TExcelFile* workbook, int32_t sheetIndex, int32_t row, int32_t col,
                              int32_t arrayColCount, int32_t arrayRowCount, int32_t extra1, int32_t extra2,
                              bool isArray);

  TExcelFile* Xls = nullptr;
  int32_t SheetIndex = 1;
  int32_t Row = 0;
  int32_t Col = 0;
  int32_t ArrayColCount = 1;
  int32_t ArrayRowCount = 1;
  int32_t Extra1 = 0;
  int32_t Extra2 = 0;
  bool IsArray = false;
  bool Dates1904 = false;
};

} // namespace sarvex
