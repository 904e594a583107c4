#pragma once
// One conditional format of a sheet as the sheet keeps it: the cell ranges and the rules that
// apply to them, with the ranges' bounding box. Follows the sheet when cells are inserted,
// deleted, copied and moved, and converts to and from the public format.
#include <cstdint>
#include <memory>

#include "sarvex/condfmt/ConditionalFormatRuleDXF.h"
#include "sarvex/condfmt/ExcelRangeAndRules.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/records/ExcelRange.h"
#include "sarvex/workbook/RangeValuesList.h"

namespace sarvex {

class TConditionalFormatDXF : public TSarvexObject {
public:
  // Ranges a BIFF8 CONDFMT record holds before the list goes on in another.
  static constexpr int32_t MaxRangesPerRecord = 513;

  // Takes the rules and ranges and computes the bounding box.
  TConditionalFormatDXF(bool pivot, TConditionalFormatRuleArray rules, std::unique_ptr<TRangeValuesList> ranges);
  // Takes all four unchanged.
  TConditionalFormatDXF(bool pivot, TConditionalFormatRuleArray rules, std::unique_ptr<TRangeValuesList> ranges,
                        const TExcelRange& allRange);
  ~TConditionalFormatDXF() override;
  TConditionalFormatDXF(const TConditionalFormatDXF&) = delete;
  TConditionalFormatDXF& operator=(const TConditionalFormatDXF&) = delete;

  // An empty range list with the settings of conditional formats.
  static std::unique_ptr<TRangeValuesList> NewRangeList();

  void FixAllRange();
  bool NeedsToBeCopied() const;
  bool IncludesCellsFromRange(const TXlsCellRange& sourceRange) const;
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges);

  // ---- Range operations (0-based). A failure leaves this format partly changed: the list runs
  // them on duplicates and keeps the duplicates only when every format succeeded.
  void ArrangeInsertRange(const TXlsCellRange& cellRange, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  void InsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol, int32_t rowCount,
                          int32_t colCount, int32_t copyMode, int32_t insertMode, TSheetInfo& sheetInfo);
  void ReplaceCopiedRanges(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol, int32_t rowCount,
                           int32_t colCount, int32_t insertMode);
  void DeleteRange(const TXlsCellRange& cellRange, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo,
                   bool& empty);
  void ArrangeMoveRange(const TXlsCellRange& cellRange, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);
  void MoveRange(const TXlsCellRange& cellRange, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) {
    ArrangeMoveRange(cellRange, newRow, newCol, sheetInfo);
  }

  // A deep copy for the sheet and workbook of sheetInfo (rules as TConditionalFormatRuleDXF::Clone).
  std::unique_ptr<TConditionalFormatDXF> Clone(TSheetInfo* sheetInfo);
  // A deep copy in the same workbook, identifiers kept (see TConditionalFormatRuleDXF::Duplicate).
  std::unique_ptr<TConditionalFormatDXF> Duplicate() const;

  // ---- The public model
  TConditionalFormat ToConditionalFormat(const TWorkbookGlobals& globals) const;
  // Checks the public format first (its error's message, nothing built), then converts it.
  static std::unique_ptr<TConditionalFormatDXF> FromConditionalFormat(TExcelFile* context, TWorkbookGlobals& globals,
                                                                      const TConditionalFormat& publicFormat);

  TConditionalFormatRuleArray Rules;
  bool Pivot;
  std::unique_ptr<TRangeValuesList> Ranges;
  TExcelRange AllRange;
  // Evaluation cache of the duplicate-value rules; null until the first recalculation.
  std::unique_ptr<TCellRowAndColSet> DuplicateCells;

private:
  // A copy with the ranges copied and each rule copied by copyRule.
  template <class F>
  std::unique_ptr<TConditionalFormatDXF> CopyWith(F&& copyRule) const;
};

} // namespace sarvex
