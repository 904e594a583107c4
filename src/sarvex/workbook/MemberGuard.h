#pragma once
// Members of the workbook model that a save or an edit cannot carry yet. A save that cannot
// write a member, and an edit that a member cannot follow, is refused before anything is written
// or changed, with a message that names every such member; a member for which the target format
// has no place is left out and reported on the trace, once per item.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/core/XlsCellRange.h"
#include "sarvex/records/Biff8Utils.h"

namespace sarvex {

class TMiscRecordList;
class TSheet;
class TWorkbook;

// Why a chart of a BIFF5/BIFF7 source is left out of either save.
inline constexpr std::u16string_view OldChartsNotRead = u"Sarvex does not read the charts of BIFF5 and BIFF7 files";

// One kind of member found in a workbook.
struct TMemberUse {
  std::u16string Member;
  // The 0-based sheet that holds it; -1 for the workbook.
  int32_t Sheet = -1;
  // Items of that kind (one trace report each when they are left out).
  int32_t Count = 1;
  // Why the format saved has no place for it; empty for the plain "FORMAT has no place for it".
  std::u16string Reason;
};

// Reasons of left-out reports that both saves give: members both formats hold, in forms Sarvex
// converts in neither direction, and records it keeps without reading them.
namespace LeftOutReason {
inline constexpr std::u16string_view ConnectionsNotConverted =
    u"Sarvex does not convert data connections between the formats";
inline constexpr std::u16string_view PivotCachesNotConverted =
    u"Sarvex does not convert pivot caches between the formats";
inline constexpr std::u16string_view PivotTablesNotConverted =
    u"Sarvex does not convert pivot tables between the formats";
inline constexpr std::u16string_view QueryTablesNotConverted =
    u"Sarvex does not convert query tables between the formats";
inline constexpr std::u16string_view TableStylesNotConverted =
    u"Sarvex does not convert custom table styles between the formats";
inline constexpr std::u16string_view KeptUnread = u"Sarvex does not read it, so it does not convert it";
} // namespace LeftOutReason

class TMemberGuard {
public:
  // Members kept as records: the records whose id is one of heads count as items; a list with
  // records but none of the heads counts each record.
  static int32_t CountItems(const TMiscRecordList* list, std::initializer_list<int32_t> heads = {});
  // Scenarios of the sheet; the scenario manager alone counts as one.
  static int32_t ScenarioCount(const TSheet& sheet);
  // Appends a use when count > 0.
  static void Add(std::vector<TMemberUse>& uses, std::u16string_view member, int32_t sheet, int32_t count,
                  std::u16string_view reason = {});

  // Raises "This file has a not implemented kind of record: {0}" with every member, its sheet
  // and the reason.
  [[noreturn]] static void Refuse(const TWorkbook& workbook, const std::vector<TMemberUse>& uses,
                                  std::u16string_view reason);
  // Refuses when there is any use.
  static void RefuseAny(const TWorkbook& workbook, const std::vector<TMemberUse>& uses, std::u16string_view reason);
  // One trace report per item, naming the format that has no place for it (or the use's reason).
  static void ReportLeftOut(const TWorkbook& workbook, const std::vector<TMemberUse>& uses,
                            std::u16string_view format);

  // Members of the sheet whose positions do not follow cells that are inserted, deleted or moved.
  static std::vector<TMemberUse> NotFollowingRanges(const TWorkbook& workbook, int32_t sheetIndex);
  // Members of the sheet that a copy of its cells leaves behind. A copy carries cells, merged
  // areas, hyperlinks, drawing objects and notes, and with settingsCopied the sheet's settings and the members kept with
  // them; tables only when tablesCarried (cells copied within their own sheet).
  static std::vector<TMemberUse> NotCopied(const TWorkbook& workbook, int32_t sheetIndex, bool settingsCopied,
                                           bool tablesCarried = false);
  // Members of the sheet that cannot follow the sheet being cleared or copied within its
  // workbook: slicers and timelines, whose names and caches are the workbook's.
  static std::vector<TMemberUse> NotFollowingSheetEdits(const TWorkbook& workbook, int32_t sheetIndex);
  // Members an XLS save leaves out: those a BIFF8 stream has no place for, and those Sarvex does
  // not convert to it (each use gives its reason).
  static std::vector<TMemberUse> NotInXls(const TWorkbook& workbook);
  // A rule of the sheet (member "data validation", "conditional format") whose area fits the XLS
  // grid as fit says: one use, named by its area, unless it fits whole.
  static void AddAreaPastXlsGrid(std::vector<TMemberUse>& uses, std::u16string_view member,
                                 const std::vector<TXlsCellRange>& area, Biff8Utils::TXlsFit fit, int32_t sheetIndex);
  // The conditional formats of the sheet that reach past the XLS grid (with the sheet's code,
  // which reaches them).
  static void AddConditionalFormatsPastXlsGrid(std::vector<TMemberUse>& uses, const TSheet& sheet, int32_t sheetIndex);
  // Features of XLSX sheet parts that were met but not read: every save refuses them.
  static std::vector<TMemberUse> NotRead(const TWorkbook& workbook);
  // Refuses a save while the workbook holds features that were not read.
  static void RefuseNotRead(const TWorkbook& workbook);
  // The features of one sheet that were not read, added to uses.
  static void AddNotRead(std::vector<TMemberUse>& uses, const TSheet& sheet, int32_t sheetIndex);
};

} // namespace sarvex
