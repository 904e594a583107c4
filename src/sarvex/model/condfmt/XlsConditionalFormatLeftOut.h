#pragma once
// The parts of a conditional-format rule that BIFF8 records have no place for. The XLS writer
// leaves them out and reports each with one trace entry per rule and property.
#include <string>
#include <vector>

namespace sarvex {

class TConditionalFormatRuleDXF;
class TDXFRecordList;

class TXlsConditionalFormatLeftOut {
public:
  // What the records will not hold of the rule; asCF12 says whether the rule goes into a CF12
  // record (the only one that carries a number format).
  static std::vector<std::u16string> Find(const TConditionalFormatRuleDXF& rule, const TDXFRecordList* dxfTable,
                                          bool asCF12);
  // One trace entry for each of them.
  static void TraceRule(const TConditionalFormatRuleDXF& rule, const TDXFRecordList* dxfTable, bool asCF12);
};

} // namespace sarvex
