#pragma once
// The parts of a conditional-format rule that the XLS writer leaves out: those BIFF8 records have
// no place for, and those of the differential format that the records could hold but the writer
// does not write yet. Each is reported with one trace entry per rule and property.
#include <string>
#include <vector>

namespace sarvex {

class TConditionalFormatRuleDXF;
class TDXFRecordList;

// One part left out, and whether BIFF8 could hold it (a format block the writer does not write).
struct TCondFmtPartLeftOut {
  std::u16string What;
  bool NotWrittenYet = false;
};

class TXlsConditionalFormatLeftOut {
public:
  // What the records will not hold of the rule; asCF12 says whether the rule goes into a CF12
  // record (the only one the writer gives a number format).
  static std::vector<TCondFmtPartLeftOut> Find(const TConditionalFormatRuleDXF& rule, const TDXFRecordList* dxfTable,
                                              bool asCF12);
  // One trace entry for each of them.
  static void TraceRule(const TConditionalFormatRuleDXF& rule, const TDXFRecordList* dxfTable, bool asCF12);
};

} // namespace sarvex
