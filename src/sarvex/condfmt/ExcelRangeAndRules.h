#pragma once
// One rectangle of a conditional format as the sheet's range index holds it: the bounds, and the
// format's own rule array (referred to, not copied or owned).
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/records/ExcelRange.h"

namespace sarvex {

class TConditionalFormatRuleDXF;
using TConditionalFormatRuleArray = std::vector<std::unique_ptr<TConditionalFormatRuleDXF>>;

class TExcelRangeAndRules : public TExcelRange {
public:
  // Note the order: first row, last row, first column, last column.
  TExcelRangeAndRules(int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol,
                      const TConditionalFormatRuleArray* rules)
      : TExcelRange(firstRow, firstCol, lastRow, lastCol), Rules(rules) {}

  const TConditionalFormatRuleArray* Rules;
};

} // namespace sarvex
