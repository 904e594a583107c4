#pragma once
// Writes the conditional formats of a sheet as BIFF8 records, or counts their bytes: each format
// as a CONDFMT with up to three CF records, or as a CONDFMT12 with CF12 records when none of its
// rules fits a CF record; long range lists split over several headers. After the last header come
// the CFEX records of every CONDFMT header: one per rule of its format, and for a rule that no CF
// record holds a second-form CFEX followed by the rule as a CF12 record.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/condfmt/ExcelRangeAndRules.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/records/Biff8Utils.h"

namespace sarvex {

class IDataStream;
class TConditionalFormatDXF;
class TConditionalFormatDXFList;
class TConditionalFormatRuleDXF;
class TDXFRecordList;
class TRangeValuesList;
class TWorkbookGlobals;
struct TSaveData;

// What the CFEX records after the headers need of one CONDFMT header.
class TPendingCFEx : public TSarvexObject {
public:
  // position 0, 1 or 2; any other raises the internal error.
  void SetRule(int32_t position, const TConditionalFormatRuleDXF* rule);
  // The slot holding exactly this rule object, or -1.
  int32_t CFPos(const TConditionalFormatRuleDXF* rule) const;
  std::unique_ptr<TPendingCFEx> Clone() const { return std::make_unique<TPendingCFEx>(*this); }

  int32_t NID = 0;
  const TConditionalFormatDXF* Format = nullptr;
  // The format's ranges as written (cut to the XLS grid).
  const TRangeValuesList* Ranges = nullptr;
  std::array<const TConditionalFormatRuleDXF*, 3> Rules{};
};

class TXlsConditionalFormatWriter {
public:
  // Writes the formats whose ranges lie in savedRange (all with null) and returns 0, or with a
  // null dataStream returns the bytes they take. Without saveData.Workbook the record builders
  // only size.
  static int64_t SaveToStream(const TConditionalFormatDXFList& list, IDataStream* dataStream, TSaveData& saveData,
                              const TXlsCellRange* savedRange);
  // The bytes SaveToStream writes for the same list and range.
  static int64_t TotalSize(const TConditionalFormatDXFList& list, TWorkbookGlobals* globals,
                           const TXlsCellRange* savedRange);

  // The ranges of a format that an XLS save writes (Biff8Utils::FitInXlsGrid: its formulas count
  // from the first range's top-left cell).
  static Biff8Utils::TXlsFit XlsRanges(const TRangeValuesList& ranges, std::vector<TXlsCellRange>& inGrid);
  // Whether a rule of a format over ranges can only be written as a CF12 record.
  static bool CalcNeedsCondFmt12(const TDXFRecordList* dxfTable, const TConditionalFormatRuleDXF& rule,
                                 const TRangeValuesList& ranges);
  // Whether every rule of a format needs one (a CONDFMT12 header).
  static bool CalcNeedsCondFmt12(const TDXFRecordList* dxfTable, const TConditionalFormatRuleArray& rules,
                                 const TRangeValuesList& ranges);
  // The rule count of the header: all rules under a CONDFMT12, else those a CF record holds (3 at most).
  static int32_t CountRules(const TDXFRecordList* dxfTable, const TConditionalFormatRuleArray& rules,
                            const TRangeValuesList& ranges, bool is12);

  static constexpr int32_t CFExId = 0x087B;
  static constexpr int32_t CF12Id = 0x087A;
  static constexpr int32_t CFId = 0x01B1;
  static constexpr int32_t CondFmtId = 0x01B0;
  static constexpr int32_t CondFmt12Id = 0x0879;
};

} // namespace sarvex
