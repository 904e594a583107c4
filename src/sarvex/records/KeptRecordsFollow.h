#pragma once
// Records kept as read whose bodies hold cell positions follow inserted, deleted and moved
// cells: the changing cells of scenarios with the result cells of the scenario manager, and the
// first cells that custom views show, the areas of XLS tables, the ranges of web-publishing items.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sarvex/core/XlsCellRange.h"

namespace sarvex {

class TCustomViewList;
class TMiscRecordList;
class TScenarios;

// Gives an area its new place, or returns false when its cells are gone.
using TAreaFollow = std::function<bool(TXlsCellRange&)>;

// Every changing cell follows; a cell that is gone leaves its scenario with its value, and a
// scenario left without changing cells goes, the manager's count and indexes with it.
void ScenariosFollow(TScenarios& scenarios, const TAreaFollow& follow);
// Scenario records whose changing cells cannot be read (short, or continued in more records).
int32_t ScenariosNotRead(const TScenarios& scenarios);

// The first cell of each view, its frozen panes and the first cells shown past them follow whole rows
// (rows true) or columns inserted (count > 0) or deleted (count < 0) at first.
void CustomViewsFollow(TCustomViewList& views, bool rows, int32_t first, int64_t count);

// The areas of the label-range record (row labels, then column labels, each a count and areas)
// follow; an area that is gone is dropped. False when no area is left, or the record cannot be
// read as such (then it is not changed).
bool LabelRangesFollow(std::vector<uint8_t>& body, const TAreaFollow& follow);
bool LabelRangesReadable(const std::vector<uint8_t>& body);

// How an edit moves cells: rows or columns shifted from a block, or a block moved.
enum class TTableEdit { Rows, Columns, Move };
// The tables of an XLS sheet, kept as their records: why follow cannot take them along (a whole
// table or its first row deleted, its columns changed, the table left without data rows, only
// part of its cells shifted or moved with block), or empty when it can.
std::u16string XlsTablesCannotFollow(const TMiscRecordList* records, const TAreaFollow& follow,
                                     const TXlsCellRange& block, TTableEdit edit);
// The areas of the tables' records follow; check first with XlsTablesCannotFollow.
void XlsTablesFollow(TMiscRecordList* records, const TAreaFollow& follow);

// Web-publishing items (WEBPUB) that publish a range of cells hold it as A1 text, which follows;
// an item whose cells are all deleted goes with them. Other items name what they publish, which
// has no cell position here.
void WebPublishItemsFollow(TMiscRecordList* records, const TAreaFollow& follow);
// Items whose record cannot be read so (cut short, continued, or a range that is not A1 text
// of this sheet's cells): they cannot follow.
int32_t WebPublishItemsNotRead(const TMiscRecordList* records);

// The pivot tables of an XLS sheet, kept as their records (SXVIEW and the records after it): a
// pivot table moves whole with its cells, page fields included, or stays; an edit that would
// change some of its cells and not the others, or move cells onto it, cannot be followed (why),
// as the application refuses it. A pivot table whose cells are all deleted goes with them.
// `moveDest`: where a move puts the moved cells.
std::u16string XlsPivotTablesCannotFollow(const TMiscRecordList* records, const TAreaFollow& follow,
                                          const TXlsCellRange* moveDest);
void XlsPivotTablesFollow(TMiscRecordList& records, const TAreaFollow& follow);

// The source ranges (DCONREF) of pivot caches and of data consolidation that lie on the sheet
// named `sheet` (a reference into the workbook, or, with `own`, one naming no sheet) follow its
// cells: they grow and shrink with rows and columns inserted and deleted through them. Why one
// cannot follow (all of it deleted, or moved past the columns XLS holds), or empty.
std::u16string SourceRangesCannotFollow(const TMiscRecordList* records, std::u16string_view sheet, bool own,
                                        const TAreaFollow& follow);
void SourceRangesFollow(TMiscRecordList* records, std::u16string_view sheet, bool own, const TAreaFollow& follow);

} // namespace sarvex
