#pragma once
// What the conditional formats of a sheet make of one cell. Statistics are gathered once per
// format and recalculation (sorted numbers, minimum and maximum, sum, standard deviation,
// duplicated cells) and cached in the rules; each rule then answers for one cell; the rules that
// hold for a cell change its format in priority order and give its data bar and icon.
//
// Rule and threshold formulas are computed only as far as TCondFmtFormulaValue goes; a rule
// whose formula needs more, and a rule whose differential format is not in the workbook's list,
// get one trace entry per statistics pass and do not apply. Nothing here raises for data.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/condfmt/CondFmtClock.h"
#include "sarvex/core/CellValue.h"
#include "sarvex/core/VevFormat.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/records/ExcelRange.h"

namespace sarvex {

class TExcelFile;
class TCellList;
class TWorkbookGlobals;
class TConditionalFormatDXF;
class TConditionalFormatDXFList;
class TConditionalFormatRuleDXF;
class TConditionalFormatDrawingInfo;

// The workbook, sheet and day an evaluation runs for.
struct TCondFmtEvalContext {
  TExcelFile* Xls = nullptr;
  // 1-based, as the workbook API counts sheets.
  int32_t Sheet = 1;
  // The sheet's cells, for the statistics.
  const TCellList* Cells = nullptr;
  // The differential formats rules refer to.
  const TWorkbookGlobals* Globals = nullptr;
  bool Dates1904 = false;
  bool SheetRightToLeft = false;
  // Today's local date for time-period rules; the system clock when empty.
  TCondFmtClock Clock;

  // The cell last read, so that the rules of one cell read it once; forgotten for every new call.
  struct TLastCell {
    int32_t Row = -1, Col = -1;
    bool HasNumber = false, HasValue = false;
    double Number = 0;
    TCellContentKind Kind = TCellContentKind::Empty;
    int32_t ErrorCode = 0;
    TCellValue Value;
  };
  mutable TLastCell Last;
};

// One rule of a format with one of that format's rectangles; the rule is referred to.
class TRuleAndExcelRange : public TExcelRange {
public:
  TRuleAndExcelRange(int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol,
                     TConditionalFormatRuleDXF* rule)
      : TExcelRange(firstRow, firstCol, lastRow, lastCol), Rule(rule) {}
  TConditionalFormatRuleDXF* Rule;
};

// The region of the range index the last cell fell in, with its candidate rules sorted by
// priority: every cell of the region has the same candidates. Kept as the list's last box, so
// that it goes whenever the list drops that box.
class TCondFmtRegion : public TExcelRange {
public:
  explicit TCondFmtRegion(const TExcelRange& box) : TExcelRange(box) {}
  std::vector<TRuleAndExcelRange> Candidates;
  // Scratch room for the rules that hold for one cell, kept to spare an allocation per cell.
  std::vector<const TConditionalFormatRuleDXF*> Holding;
};

// The sorted numbers of the ranges last gathered in one statistics pass, for the next format over
// the same ranges.
struct TCondFmtGathered {
  std::vector<TXlsCellRange> Ranges;
  std::vector<double> Values;
  double Sum = 0;
  bool Valid = false;
};

class TConditionalFormatEvaluation {
public:
  // The cell's format after the sheet's conditional formats (row, col 0-based): null when no
  // rule changes it; drawing gets the data bar and icon, null when there are none. Brings the
  // list's priorities, range index and statistics up to date first when they are stale.
  static TVevFormat ConditionallyModifyFormat(TConditionalFormatDXFList& list, const TCondFmtEvalContext& context,
                                              const TVevFormat& baseFormat, int32_t row, int32_t col,
                                              std::unique_ptr<TConditionalFormatDrawingInfo>& drawing);

  // The statistics of one format, cached in its rules; gathered, when given, shares the numbers
  // with the other formats of the same pass.
  static void Recalc(TConditionalFormatDXF& format, const TCondFmtEvalContext& context,
                     TCondFmtGathered* gathered = nullptr);
  // Whether the rule holds for the cell (row, col 0-based), from the caches of the last Recalc.
  static bool Evaluate(const TConditionalFormatRuleDXF& rule, const TCondFmtEvalContext& context, int32_t row,
                       int32_t col);
};

} // namespace sarvex
