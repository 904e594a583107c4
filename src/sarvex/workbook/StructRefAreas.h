#pragma once
// Structured references written to BIFF8 as the 3-D areas their tables denote.
#include <cstdint>

#include "sarvex/formula/FormulaConvertInternalToBiff8.h"

namespace sarvex {

class TParsedTokenList;
class TWorkbook;
class TWorkbookGlobals;

class TStructRefAreas : public IStructRefAreas {
public:
  // row: the formula's 0-based row (-1 for a formula of no cell); report: one trace entry for
  // each reference that resolves to no area.
  TStructRefAreas(TWorkbookGlobals* globals, int32_t row, bool report)
      : FGlobals(globals), FRow(row), FReport(report) {}
  bool Resolve(TStructRefToken& token, int32_t& externSheet, TXlsCellRange& area) override;

  // Adds, before a save, the EXTERNSHEET entries that the structured references of every formula
  // of the workbook (cells, array formulas, names) will name: the sheets of their tables, and the
  // first sheet for the error areas.
  static void EnsureSheets(TWorkbook& workbook);

private:
  // The 0-based sheet and area of the reference; false when it denotes none.
  bool Locate(TStructRefToken& token, int32_t& sheet, TXlsCellRange& area) const;
  // Entries for the references of one formula.
  void EnsureSheets(TParsedTokenList& tokens);

  TWorkbookGlobals* FGlobals;
  int32_t FRow;
  bool FReport;
};

} // namespace sarvex
