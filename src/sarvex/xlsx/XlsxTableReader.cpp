// The table parts a worksheet lists in tableParts: each becomes a table of the sheet, registered
// in the workbook under a display name unique ignoring case. Unknown children are kept as read;
// a table's filter criteria and sort state are kept with its auto-filter. A table without a
// usable range is left out with a trace entry naming its part.
#include <algorithm>
#include <memory>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/records/SortAndFilter.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/workbook/XlsxTable.h"
#include "sarvex/xlsx/XlsxFormulaText.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"
#include "sarvex/workbook/XlsxKeptSheetParts.h"

namespace sarvex {

namespace {

constexpr int32_t MaxXlsxRow = 1048575;
constexpr int32_t MaxXlsxCol = 16383;

bool OnGrid(const TXlsCellRange& r) {
  return !r.IsNull() && r.Top >= 0 && r.Left >= 0 && r.Bottom >= r.Top && r.Right >= r.Left &&
         r.Bottom <= MaxXlsxRow && r.Right <= MaxXlsxCol;
}

// A range attribute; null when absent or not a range.
TXlsCellRange RangeAttribute(TOpenXmlReader& r, std::u16string_view name) {
  if (r.GetAttribute(name).empty()) return TXlsCellRange::Null();
  try {
    return r.GetAttributeAsRange(name, false);
  } catch (const ESarvexException&) {
    return TXlsCellRange::Null();
  }
}

// "the calculated formula of table column \"N\" of sheet \"Data\"".
std::u16string TablePlace(std::u16string_view kind, const std::u16string& column, int32_t sheetIndex,
                          TExcelFile* workbook) {
  return u"the " + std::u16string(kind) + u" formula of table column \"" + column + u"\"" +
         OfSheetText(workbook, sheetIndex + 1);
}

void KeepChild(TOpenXmlReader& r, std::unique_ptr<TFutureStorage>& storage) {
  TFutureStorage::Add(storage, std::make_unique<TFutureStorageRecord>(TXlsxRecordLoader::CurrentXml(r)));
}

// The differential formats and the cell styles of the header, data and totals rows: a table's
// and a column's attributes of the same names.
template <class T> void ReadRowDxfIds(TOpenXmlReader& r, T& area) {
  area.HeaderRowDxfId = r.GetAttributeAsInt(u"headerRowDxfId", -1);
  area.DataDxfId = r.GetAttributeAsInt(u"dataDxfId", -1);
  area.TotalsRowDxfId = r.GetAttributeAsInt(u"totalsRowDxfId", -1);
}

template <class T> void ReadRowCellStyles(TOpenXmlReader& r, T& area) {
  area.HeaderRowCellStyle = r.GetAttribute(u"headerRowCellStyle");
  area.DataCellStyle = r.GetAttribute(u"dataCellStyle");
  area.TotalsRowCellStyle = r.GetAttribute(u"totalsRowCellStyle");
}

} // namespace

TTableType TXlsxRecordLoader::GetTableType(std::u16string_view text) {
  if (text == u"queryTable") return TTableType::QueryTable;
  if (text == u"xml") return TTableType::Xml;
  return TTableType::Worksheet;
}

TTotalsRowFunction TXlsxRecordLoader::GetTotalsRowFunction(std::u16string_view text) {
  static constexpr std::u16string_view names[] = {u"none",  u"sum",       u"min",    u"max", u"average",
                                                  u"count", u"countNums", u"stdDev", u"var", u"custom"};
  for (size_t i = 0; i < std::size(names); ++i)
    if (names[i] == text) return static_cast<TTotalsRowFunction>(i);
  return TTotalsRowFunction::None;
}

void TXlsxRecordLoader::ReadTableParts(TSheet& sheet, int32_t sheetIndex) {
  TOpenXmlReader& r = FDataStream;
  ForEachChild(u"tablePart", [&] {
    const std::u16string id = r.GetRelationship(u"id");
    r.FinishTagAndIgnoreChildren();
    // An id that names no relationship of the sheet adds nothing.
    if (id.empty() || !r.CurrentPart() || !r.CurrentPart()->FindRelationship(id)) return;
    const std::u16string ns = Namespaces().MainNamespace;
    r.SelectFromCurrentPartAndPush(id, ns);
    struct TPop {
      TOpenXmlReader& R;
      ~TPop() { R.PopPart(); }
    } pop{r};
    // A relationship to a part the package lacks selects nothing: no table.
    if (!r.CurrentPart()) return;
    const std::u16string partName(r.CurrentPart()->PartName());
    ReadOneTable(sheet, sheetIndex, partName);
  });
}

void TXlsxRecordLoader::ReadOneTable(TSheet& sheet, int32_t sheetIndex, const std::u16string& partName) {
  TOpenXmlReader& r = FDataStream;
  if (!r.NextTag()) return;
  while (!r.Eof()) {
    if (r.RecordName() != u"table") {
      r.FinishTagAndIgnoreChildren();
      continue;
    }
    std::unique_ptr<TXlsxTable> table = ReadTable(sheet, sheetIndex);
    const TXlsCellRange range = table->GetRange();
    if (!OnGrid(range)) {
      TraceTable(partName, u"has no range on the sheet; it is left out.");
      continue;
    }
    // Header and totals rows lie inside the range: larger or negative counts would put the
    // table's row arithmetic past the grid.
    const int32_t rows = range.RowCount();
    if (table->HeaderRowCount < 0 || table->HeaderRowCount > rows || table->TotalsRowCount < 0 ||
        table->TotalsRowCount > rows) {
      table->HeaderRowCount = std::clamp(table->HeaderRowCount, 0, rows);
      table->TotalsRowCount = std::clamp(table->TotalsRowCount, 0, rows);
      TraceTable(partName, u"counts more header or totals rows than its range holds; the counts are cut to the range.");
    }
    sheet.EnsureTables().AddAndRegister(std::move(table));
  }
}

void TXlsxRecordLoader::TraceTable(const std::u16string& partName, std::u16string_view what) const {
  if (!TSarvexTrace::Get_HasListeners()) return;
  const std::u16string fileName = FWorkbook ? FWorkbook->Get_ActiveFileName() : std::u16string();
  TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
      SarvexError::RecoveryInvalidRange,
      u"The table in part \"" + partName + u"\" of file \"" + fileName + u"\" " + std::u16string(what)));
}

std::unique_ptr<TXlsxTable> TXlsxRecordLoader::ReadTable(TSheet& sheet, int32_t sheetIndex) {
  TOpenXmlReader& r = FDataStream;
  auto table = std::make_unique<TXlsxTable>();
  table->Sheet = &sheet;
  table->Id = r.GetAttributeAsInt(u"id", -1);
  table->Name = r.GetAttribute(u"name");
  table->DisplayName = r.GetAttribute(u"displayName");
  table->Comment = r.GetAttribute(u"comment");
  table->SetRange(RangeAttribute(r, u"ref"));
  table->TableType = GetTableType(r.GetAttribute(u"tableType"));
  table->HeaderRowCount = r.GetAttributeAsInt(u"headerRowCount", 1);
  table->InsertRow = r.GetAttributeAsBool(u"insertRow", false);
  table->InsertRowShift = r.GetAttributeAsBool(u"insertRowShift", false);
  table->TotalsRowCount = r.GetAttributeAsInt(u"totalsRowCount", 0);
  table->TotalsRowShown = r.GetAttributeAsBool(u"totalsRowShown", true);
  table->Published = r.GetAttributeAsBool(u"published", false);
  ReadRowDxfIds(r, *table);
  table->HeaderRowBorderDxfId = r.GetAttributeAsInt(u"headerRowBorderDxfId", -1);
  table->TableBorderDxfId = r.GetAttributeAsInt(u"tableBorderDxfId", -1);
  table->TotalsRowBorderDxfId = r.GetAttributeAsInt(u"totalsRowBorderDxfId", -1);
  ReadRowCellStyles(r, *table);
  table->ConnectionId = r.GetAttributeAsInt(u"connectionId", -1);
  table->QueryTable = ReadQueryTableForTable();
  std::u16string raw;
  if (!EnterChildren(r, raw)) return table;
  const TXlsCellRange range = table->GetRange();
  while (!r.AtEndElement(raw)) {
    const std::u16string name = r.RecordName();
    if (name == u"autoFilter") ReadTableAutoFilter(*table);
    else if (name == u"sortState") KeepChild(r, table->FutureStorage);
    else if (name == u"tableColumns") ReadTableColumns(*table, sheetIndex, range.Top, range.Left);
    else if (name == u"tableStyleInfo") ReadTableStyleInfo(*table);
    else KeepChild(r, table->FutureStorage);
  }
  return table;
}

void TXlsxRecordLoader::ReadTableAutoFilter(TXlsxTable& table) {
  TOpenXmlReader& r = FDataStream;
  const TXlsCellRange range = RangeAttribute(r, u"ref");
  if (!OnGrid(range)) {
    r.FinishTagAndIgnoreChildren();
    return;
  }
  auto filter = std::make_unique<TXlsxAutoFilter>();
  filter->Range = range;
  // Criteria and sort state are kept as read with everything else, so that they are written back.
  std::u16string raw;
  if (EnterChildren(r, raw))
    while (!r.AtEndElement(raw)) KeepChild(r, filter->FutureStorage);
  table.AutoFilter = std::move(filter);
}

void TXlsxRecordLoader::ReadTableColumns(TXlsxTable& table, int32_t sheetIndex, int32_t firstRow, int32_t firstCol) {
  ForEachChild(u"tableColumn", [&] { table.Columns.Add(ReadTableColumn(sheetIndex, firstRow, firstCol)); });
}

std::unique_ptr<TXlsxTableColumn> TXlsxRecordLoader::ReadTableColumn(int32_t sheetIndex, int32_t firstRow,
                                                                    int32_t firstCol) {
  TOpenXmlReader& r = FDataStream;
  auto column = std::make_unique<TXlsxTableColumn>();
  column->Id = r.GetAttributeAsInt(u"id", 0);
  column->UniqueName = r.GetAttribute(u"uniqueName");
  column->Name = r.GetAttribute(u"name");
  column->TotalsRowFunction = GetTotalsRowFunction(r.GetAttribute(u"totalsRowFunction"));
  column->TotalsRowLabel = r.GetAttribute(u"totalsRowLabel");
  column->QueryTableFieldId = r.GetAttributeAsInt(u"queryTableFieldId", -1);
  ReadRowDxfIds(r, *column);
  ReadRowCellStyles(r, *column);
  std::u16string raw;
  if (!EnterChildren(r, raw)) return column;
  while (!r.AtEndElement(raw)) {
    const std::u16string name = r.RecordName();
    if (name == u"calculatedColumnFormula")
      column->CalculatedColumnFormula = ReadTableFormula(sheetIndex, firstRow, firstCol, u"calculated", column->Name);
    else if (name == u"totalsRowFormula")
      column->TotalsRowFormula = ReadTableFormula(sheetIndex, firstRow, firstCol, u"totals row", column->Name);
    else if (name == u"xmlColumnPr") column->XmlColumnPr = ReadTableColumnXmlProp();
    else KeepChild(r, column->FutureStorage);
  }
  return column;
}

std::unique_ptr<TTableTotalFormula> TXlsxRecordLoader::ReadTableFormula(int32_t sheetIndex, int32_t firstRow,
                                                                       int32_t firstCol, std::u16string_view kind,
                                                                       const std::u16string& column) {
  TOpenXmlReader& r = FDataStream;
  // The element is read whole before its text is parsed: markup that does not read is refused,
  // and a formula left out below has moved the reader past its element.
  const bool isArray = r.GetAttributeAsBool(u"array", false);
  std::u16string text = r.ReadValueAsString();
  if (text.empty()) return nullptr;
  text.insert(0, 1, u'=');
  // A formula that does not read is left out with the workbook's recovery on: the column's
  // cells keep their own formulas and values.
  try {
    TFormulaConvertTextToInternal parser(FWorkbook, sheetIndex + 1, false, std::move(text), true, false);
    parser.SetReadingXlsx(FPendingStructRefs.get());
    parser.SetStartForRelativeRefs(firstRow, firstCol);
    parser.Parse();
    std::unique_ptr<TParsedTokenList> tokens = parser.GetTokens();
    if (!tokens) return nullptr;
    return std::make_unique<TTableTotalFormula>(std::move(tokens), isArray);
  } catch (const ESarvexException&) {
    LeaveOutInvalidFormula(FWorkbook, TablePlace(kind, column, sheetIndex, FWorkbook));
  } catch (const EConvertError&) {
    LeaveOutInvalidFormula(FWorkbook, TablePlace(kind, column, sheetIndex, FWorkbook));
  }
  return nullptr;
}

std::unique_ptr<TTableColumnXmlProp> TXlsxRecordLoader::ReadTableColumnXmlProp() {
  TOpenXmlReader& r = FDataStream;
  auto prop = std::make_unique<TTableColumnXmlProp>();
  prop->MapId = r.GetAttributeAsInt(u"mapId", 0);
  prop->XPath = r.GetAttribute(u"xpath");
  prop->Denormalized = r.GetAttributeAsBool(u"denormalized", false);
  prop->XmlDataType = r.GetAttribute(u"xmlDataType");
  std::u16string raw;
  if (EnterChildren(r, raw))
    while (!r.AtEndElement(raw)) KeepChild(r, prop->Xml);
  return prop;
}

void TXlsxRecordLoader::ReadTableStyleInfo(TXlsxTable& table) {
  TOpenXmlReader& r = FDataStream;
  auto info = std::make_unique<TTableStyleInfo>();
  info->Name = r.GetAttribute(u"name");
  info->ShowFirstColumn = r.GetAttributeAsBool(u"showFirstColumn", false);
  info->ShowLastColumn = r.GetAttributeAsBool(u"showLastColumn", false);
  info->ShowRowStripes = r.GetAttributeAsBool(u"showRowStripes", false);
  info->ShowColumnStripes = r.GetAttributeAsBool(u"showColumnStripes", false);
  r.FinishTagAndIgnoreChildren();
  table.StyleInfo = std::move(info);
}

} // namespace sarvex
