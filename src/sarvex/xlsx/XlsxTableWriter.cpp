// The tables of a sheet: the tableParts element of the sheet part and one table part per table,
// numbered across the package. Column names follow the header cells when those name every
// column; the filter criteria and the other kept XML are written back as read.
#include <algorithm>
#include <set>

#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/StringFunctions.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/formula/FormulaConvertInternalToText.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/FeatureTables.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/records/SortAndFilter.h"
#include "sarvex/workbook/XlsxTable.h"
#include "sarvex/xlsx/XlsxRecordWriter.h"

namespace sarvex {

namespace {

constexpr std::u16string_view TableContentType = u"application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml";

// The position in the array is the numeric value of the enum, so the order must match the enum and
// the names array in GetTotalsRowFunction: value 4 gives "average" here and "average" reads back
// as 4. None gives empty text here, and empty text reads back as None. A value past the end also
// gives empty text.
std::u16string_view TotalsRowFunctionText(TTotalsRowFunction function) {
  static constexpr std::u16string_view names[] = {u"",      u"sum",       u"min",    u"max", u"average",
                                                  u"count", u"countNums", u"stdDev", u"var", u"custom"};
  const auto i = static_cast<size_t>(function);
  return i < std::size(names) ? names[i] : std::u16string_view();
}

// Worksheet falls to the empty default, which GetTableType turns back into Worksheet, since it
// takes any text but the two named here for that type.
std::u16string_view TableTypeText(TTableType type) {
  switch (type) {
  case TTableType::Xml: return u"xml";
  case TTableType::QueryTable: return u"queryTable";
  default: return {};
  }
}

// The differential formats and the cell styles of the header, data and totals rows: a table's
// and a column's attributes of the same names.
template <class T> void WriteRowDxfIds(TOpenXmlWriter& w, const T& area) {
  // The -1 in these calls is the value ReadRowDxfIds stores for an absent attribute, so the two
  // sides have to change together. 0 is an index like the others, not a sign of absence.
  w.WriteAtt(u"headerRowDxfId", area.HeaderRowDxfId, -1);
  w.WriteAtt(u"dataDxfId", area.DataDxfId, -1);
  w.WriteAtt(u"totalsRowDxfId", area.TotalsRowDxfId, -1);
}

template <class T> void WriteRowCellStyles(TOpenXmlWriter& w, const T& area) {
  w.WriteAtt(u"headerRowCellStyle", std::u16string_view(area.HeaderRowCellStyle));
  w.WriteAtt(u"dataCellStyle", std::u16string_view(area.DataCellStyle));
  w.WriteAtt(u"totalsRowCellStyle", std::u16string_view(area.TotalsRowCellStyle));
}

// Table names are unique ignoring case, as the workbook's registry compares them.
std::u16string TableNameKey(std::u16string_view name) { return String_ToUpperInvariant(name); }

} // namespace

// Turns the Features11 records of worksheets into tables held in FFeatureTables, keyed by sheet.
// It has to run before WriteTableParts and WriteTablePartDefs, which both look the sheet up there.
// The first pass collects the names and ids of the ordinary tables of all sheets, so that a
// converted table on the first sheet cannot take a name or id used on a later one; the second pass
// converts and adjusts.
void TXlsxRecordWriter::PrepareFeatureTables() {
  FFeatureTables.clear();
  std::set<std::u16string> names;
  std::set<int32_t> ids;
  const TSheetList& sheets = *FWorkbook.Sheets;
  for (int32_t s = 0; s < sheets.Get_Count(); ++s) {
    const TSheet& sheet = *sheets.Get_Item(s);
    for (int32_t i = 0; i < sheet.TableCount(); ++i) {
      names.insert(TableNameKey(sheet.Tables->Item(i).DisplayName));
      ids.insert(sheet.Tables->Item(i).Id);
    }
  }
  // The set is ordered, so its last element is the largest id: ids 2 and 7 start the search at 8.
  // When the only id is -1, which ReadTable stores for a missing one, the lower bound gives 1.
  int32_t nextId = ids.empty() ? 1 : std::max(1, *ids.rbegin() + 1);
  for (int32_t s = 0; s < sheets.Get_Count(); ++s) {
    TSheet& sheet = *sheets.Get_Item(s);
    if (!sheet.Features11 || sheet.Get_SheetType() != TSheetType::Worksheet) continue;
    TFeatureTables made = TablesFromFeatureRecords(*sheet.Features11);
    for (std::unique_ptr<TXlsxTable>& table : made.Tables) {
      table->Sheet = &sheet;
      // The insert both tests and claims the id: a free positive id is kept and marked as used in
      // one step. Ids of 0 or below are never inserted, because the first condition already sends
      // them to renumbering.
      if (table->Id <= 0 || !ids.insert(table->Id).second) {
        while (ids.contains(nextId)) ++nextId;
        table->Id = nextId;
        // nextId itself is not advanced here; the while loop steps over it next time because it is
        // now in the set. With ids 2 and 7 taken, a converted table with id 2 gets 8, and a
        // further one with id 2 starts at 8 and gets 9.
        ids.insert(nextId);
      }
      // A name the package cannot hold, or one another table has, gives way to a free one.
      std::u16string name = table->DisplayName;
      try {
        TXlsxTable::ValidateTableName(name);
      } catch (const ESarvexException&) {
        // Uses the id settled above, so the id has to be assigned before the name: a table given
        // id 8 falls back to "Table8".
        name = u"Table" + Convert::ToString(table->Id);
      }
      // The callback answers for both the ordinary tables and those converted so far, since names
      // is captured by reference and grows with each turn. Comparing keys makes "Sales" and
      // "SALES" the same name.
      name = TXlsxTableCache::NextFreeName(name, 1, [&names](std::u16string_view n) {
        return names.contains(TableNameKey(n));
      });
      names.insert(TableNameKey(name));
      table->Name = table->DisplayName = name;
    }
    // The map takes ownership of the tables. A sheet that yields none gets no entry.
    if (!made.Tables.empty()) FFeatureTables[&sheet] = std::move(made.Tables);
  }
}

// Writes only the references; WriteTablePartDefs creates the relationships they point to. Both
// raise relCounter once per table before using it, so they must start from the same value and see
// the same tables. Starting at 4 with two tables, this writes ids 5 and 6, and the other method
// must create 5 and 6.
void TXlsxRecordWriter::WriteTableParts(TSheet& sheet, int32_t& relCounter) {
  const auto feature = FFeatureTables.find(&sheet);
  const int32_t count =
      sheet.TableCount() + (feature == FFeatureTables.end() ? 0 : static_cast<int32_t>(feature->second.size()));
  // Without tables the element is left out and relCounter stays as it was.
  if (count == 0) return;
  FDataStream.WriteStartElement(u"tableParts", false);
  FDataStream.WriteAtt(u"count", count);
  for (int32_t i = 0; i < count; ++i) {
    FDataStream.WriteStartElement(u"tablePart", false);
    FDataStream.WriteRelationship(u"id", ++relCounter);
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

// The list borrows its pointers: ordinary tables stay owned by the sheet and converted ones by
// FFeatureTables. Each turn finishes one table part before the query table parts that belong to
// it.
void TXlsxRecordWriter::WriteTablePartDefs(TSheet& sheet, int32_t& relCounter) {
  std::vector<TXlsxTable*> tables;
  for (int32_t i = 0; i < sheet.TableCount(); ++i) tables.push_back(&sheet.Tables->Item(i));
  if (const auto feature = FFeatureTables.find(&sheet); feature != FFeatureTables.end())
    for (const std::unique_ptr<TXlsxTable>& table : feature->second) tables.push_back(table.get());
  for (TXlsxTable* each : tables) {
    TXlsxTable& table = *each;
    ++relCounter;
    // Two counters run here: the part number goes on across all sheets, while relCounter numbers
    // the relationships of the sheet part.
    const std::u16string partName = TOpenXmlWriter::GetFileUri(u"/xl/tables/table", ++FPartNames.Tables);
    FDataStream.CreatePart(partName, TableContentType);
    FDataStream.CreateRelationshipFromUri(FSheetUri, FDataStream.Namespaces().TableRelType, relCounter);
    // Column names follow the header cells; a header row that cannot name the columns (a number,
    // an empty or a repeated cell) leaves the names the table holds.
    if (table.HeaderRowCount > 0) {
      try {
        // This changes the workbook's own table, not a copy, and has to come before
        // WriteTablePartDef, which writes the column names.
        table.Columns.UpdateColumns(table, nullptr, false, sheet.Cells.get());
      } catch (const ESarvexException&) {
      }
    }
    WriteTablePartDef(sheet, table);
    WriteQueryTablePartsForTable(partName, table);
  }
}

// The child elements go out in the order the file format's schema fixes: autoFilter, sortState,
// tableColumns, tableStyleInfo, then the rest. Moving a block changes that order.
void TXlsxRecordWriter::WriteTablePartDef(TSheet& sheet, const TXlsxTable& table) {
  FDataStream.WriteStartDocument(u"table", false);
  FDataStream.WriteAtt(u"id", table.Id, -1);
  FDataStream.WriteAtt(u"name", std::u16string_view(table.Name));
  FDataStream.WriteAtt(u"displayName", std::u16string_view(table.DisplayName), false);
  FDataStream.WriteAtt(u"comment", std::u16string_view(table.Comment));
  FDataStream.WriteAttAsRange(u"ref", table.GetRange(), false);
  FDataStream.WriteAtt(u"tableType", TableTypeText(table.TableType));
  // The defaults passed here mirror those in ReadTable, and not all are zero or false:
  // headerRowCount is 1 and totalsRowShown is true when absent.
  FDataStream.WriteAtt(u"headerRowCount", table.HeaderRowCount, 1);
  FDataStream.WriteAtt(u"insertRow", table.InsertRow, false);
  FDataStream.WriteAtt(u"insertRowShift", table.InsertRowShift, false);
  FDataStream.WriteAtt(u"totalsRowCount", table.TotalsRowCount, 0);
  FDataStream.WriteAtt(u"totalsRowShown", table.TotalsRowShown, true);
  FDataStream.WriteAtt(u"published", table.Published, false);
  WriteRowDxfIds(FDataStream, table);
  FDataStream.WriteAtt(u"headerRowBorderDxfId", table.HeaderRowBorderDxfId, -1);
  FDataStream.WriteAtt(u"tableBorderDxfId", table.TableBorderDxfId, -1);
  FDataStream.WriteAtt(u"totalsRowBorderDxfId", table.TotalsRowBorderDxfId, -1);
  WriteRowCellStyles(FDataStream, table);
  FDataStream.WriteAtt(u"connectionId", table.ConnectionId, -1);

  // A filter with a null range is skipped whole, together with the criteria kept in its storage.
  if (table.AutoFilter && !table.AutoFilter->Range.IsNull()) {
    FDataStream.WriteStartElement(u"autoFilter", false);
    FDataStream.WriteAttAsRange(u"ref", table.AutoFilter->Range, false);
    FDataStream.WriteFutureStorage(table.AutoFilter->FutureStorage.get());
    FDataStream.WriteEndElement();
  }

  // The sort state is kept with the table's other XML, which follows the style information.
  std::vector<const TFutureStorageRecord*> sortState, others;
  // One storage is split in two, keeping the order within each group. If it holds an extLst
  // followed by a sortState, the sortState is written before the columns and the extLst after the
  // style. The pointers refer into the storage, which must stay unchanged until both groups are
  // written.
  if (table.FutureStorage)
    for (int32_t i = 0; i < table.FutureStorage->Count(); ++i) {
      const TFutureStorageRecord& item = table.FutureStorage->Item(i);
      (KeptElementName(item.Xml()) == u"sortState" ? sortState : others).push_back(&item);
    }
  for (const TFutureStorageRecord* item : sortState) FDataStream.WriteRaw(item->Xml());

  FDataStream.WriteStartElement(u"tableColumns", false);
  FDataStream.WriteAtt(u"count", table.Columns.Count());
  // The top left cell of the range is the base for relative references in column formulas.
  // ReadTableFormula parses with the same base, so a different cell here would shift those
  // references.
  const TXlsCellRange& range = table.GetRange();
  for (int32_t i = 0; i < table.Columns.Count(); ++i) WriteTableColumn(sheet, table.Columns.Item(i), range.Top, range.Left);
  FDataStream.WriteEndElement();

  if (table.StyleInfo) {
    const TTableStyleInfo& info = *table.StyleInfo;
    FDataStream.WriteStartElement(u"tableStyleInfo", false);
    FDataStream.WriteAtt(u"name", std::u16string_view(info.Name));
    FDataStream.WriteAtt(u"showFirstColumn", info.ShowFirstColumn);
    FDataStream.WriteAtt(u"showLastColumn", info.ShowLastColumn);
    FDataStream.WriteAtt(u"showRowStripes", info.ShowRowStripes);
    FDataStream.WriteAtt(u"showColumnStripes", info.ShowColumnStripes);
    FDataStream.WriteEndElement();
  }
  for (const TFutureStorageRecord* item : others) FDataStream.WriteRaw(item->Xml());
  FDataStream.WriteEndDocument();
}

void TXlsxRecordWriter::WriteTableColumn(TSheet& sheet, const TXlsxTableColumn& column, int32_t firstRow,
                                         int32_t firstCol) {
  FDataStream.WriteStartElement(u"tableColumn", false);
  FDataStream.WriteAtt(u"id", column.Id, 0);
  FDataStream.WriteAtt(u"uniqueName", std::u16string_view(column.UniqueName));
  FDataStream.WriteAtt(u"name", std::u16string_view(column.Name), false);
  FDataStream.WriteAtt(u"totalsRowFunction", TotalsRowFunctionText(column.TotalsRowFunction));
  FDataStream.WriteAtt(u"totalsRowLabel", std::u16string_view(column.TotalsRowLabel));
  FDataStream.WriteAtt(u"queryTableFieldId", column.QueryTableFieldId, -1);
  WriteRowDxfIds(FDataStream, column);
  WriteRowCellStyles(FDataStream, column);
  // Shared by both formula elements; a null or empty formula writes no element at all. The text is
  // built before the element is started, so a conversion that throws leaves no element half
  // written.
  const auto formula = [&](std::u16string_view element, const TTableTotalFormula* f) {
    if (!f || f->IsEmpty()) return;
    const std::u16string text = TFormulaConvertInternalToText::AsString(
        f->Tokens.get(), firstRow, firstCol, sheet.Cells.get(), sheet.Cells ? sheet.Cells->Get_FormulaGlobals() : nullptr,
        TVevConsts::Get_Max_FormulaStringConstant(), true, false, false, true, nullptr);
    FDataStream.WriteStartElement(element, false);
    FDataStream.WriteAtt(u"array", f->Array, false);
    FDataStream.WriteString(text);
    FDataStream.WriteEndElement();
  };
  // The calculated formula, the totals formula, xmlColumnPr and the kept XML follow the schema's
  // order for a column.
  formula(u"calculatedColumnFormula", column.CalculatedColumnFormula.get());
  formula(u"totalsRowFormula", column.TotalsRowFormula.get());
  if (column.XmlColumnPr) {
    const TTableColumnXmlProp& prop = *column.XmlColumnPr;
    FDataStream.WriteStartElement(u"xmlColumnPr", false);
    FDataStream.WriteAtt(u"mapId", prop.MapId, 0);
    FDataStream.WriteAtt(u"xpath", std::u16string_view(prop.XPath));
    FDataStream.WriteAtt(u"denormalized", prop.Denormalized, false);
    FDataStream.WriteAtt(u"xmlDataType", std::u16string_view(prop.XmlDataType));
    // Children kept inside xmlColumnPr go back inside it, apart from the column's own kept XML,
    // which is written last.
    FDataStream.WriteFutureStorage(prop.Xml.get());
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteFutureStorage(column.FutureStorage.get());
  FDataStream.WriteEndElement();
}

} // namespace sarvex
