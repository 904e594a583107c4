#pragma once
// Tables (list objects) of a sheet: named rectangles with a header row, an optional totals row,
// named columns, a style and an optional auto-filter. Each sheet owns its tables in a list; the
// workbook keeps one registry of their display names (unique ignoring case) and their ids.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/core/ExcelColor.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/VevFormat.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/formula/TableDefinition.h"

namespace sarvex {

class TCellList;
class TDXFRecordList;
class TXlsxTableStyleRecord;
class TDeletedRanges;
class TFutureStorage;
class TParsedTokenList;
class TStructRefToken;
class TSheet;
class TSheetInfo;
class TXlsxAutoFilter;
struct TXlsxSortState;
class TXlsxTableCache;
class TXlsxQueryTable;

// The local name of the first element of a kept XML text ("sortState" for "<x:sortState ...>").
std::u16string_view KeptElementName(std::u16string_view xml);

// Finds a table style by name: its record and the differential formats its elements point to.
using TTableStyleLookup =
    std::function<bool(std::u16string_view, const TXlsxTableStyleRecord*&, const TDXFRecordList*&)>;

enum class TTableType : int32_t { Worksheet = 0, Xml = 1, QueryTable = 2 };

// The function a column's totals cell shows, in the order of the file's names.
enum class TTotalsRowFunction : int32_t {
  None = 0,
  Sum = 1,
  Min = 2,
  Max = 3,
  Average = 4,
  Count = 5,
  CountNums = 6,
  StdDev = 7,
  Var = 8,
  Custom = 9,
};

// A totals-row or calculated-column formula; tokens as for a formula in the cell it belongs to.
class TTableTotalFormula {
public:
  TTableTotalFormula(std::unique_ptr<TParsedTokenList> tokens, bool isArray);
  ~TTableTotalFormula();
  std::unique_ptr<TTableTotalFormula> Clone() const;
  bool IsEmpty() const;

  std::unique_ptr<TParsedTokenList> Tokens;
  bool Array = false;
};

class TTableColumnXmlProp {
public:
  TTableColumnXmlProp();
  ~TTableColumnXmlProp();
  std::unique_ptr<TTableColumnXmlProp> Clone() const;

  bool Denormalized = false;
  std::unique_ptr<TFutureStorage> Xml;
  int32_t MapId = 0;
  std::u16string XmlDataType;
  std::u16string XPath;
};

class TTableStyleInfo : public TSarvexObject {
public:
  TTableStyle ToTableStyle() const;
  static std::unique_ptr<TTableStyleInfo> FromTableStyle(const TTableStyle& style);

  std::u16string Name;
  bool ShowColumnStripes = false;
  bool ShowFirstColumn = false;
  bool ShowLastColumn = false;
  bool ShowRowStripes = false;
};

// Which edges of the styled area a cell lies on.
struct TTableCorners {
  bool FirstRow = false;
  bool FirstColumn = false;
  bool LastRow = false;
  bool LastColumn = false;
};

class TXlsxTableColumn : public TSarvexObject {
public:
  TXlsxTableColumn();
  ~TXlsxTableColumn() override;
  std::unique_ptr<TXlsxTableColumn> Clone() const;

  std::u16string DataCellStyle;
  int32_t DataDxfId = -1;
  std::u16string HeaderRowCellStyle;
  int32_t HeaderRowDxfId = -1;
  int32_t Id = 0;
  std::u16string Name;
  int32_t QueryTableFieldId = -1;
  std::u16string TotalsRowCellStyle;
  int32_t TotalsRowDxfId = -1;
  TTotalsRowFunction TotalsRowFunction = TTotalsRowFunction::None;
  std::u16string TotalsRowLabel;
  std::u16string UniqueName;
  std::unique_ptr<TTableTotalFormula> TotalsRowFormula;
  std::unique_ptr<TTableTotalFormula> CalculatedColumnFormula;
  std::unique_ptr<TFutureStorage> FutureStorage;
  std::unique_ptr<TTableColumnXmlProp> XmlColumnPr;
};

class TXlsxTable;

class TXlsxTableColumnList : public TSarvexObject {
public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TXlsxTableColumn& Item(int32_t index) const { return *FItems.at(static_cast<size_t>(index)); }
  void Add(std::unique_ptr<TXlsxTableColumn> column) { FItems.push_back(std::move(column)); }
  void Insert(int32_t index, std::unique_ptr<TXlsxTableColumn> column);
  void RemoveAt(int32_t index) { FItems.erase(FItems.begin() + index); }
  void Clear() { FItems.clear(); }
  // Copies of every column with their formulas and XML properties.
  void CopyFrom(const TXlsxTableColumnList& source);

  // Column names from the header cells (or, without a header row, from columns; messages 94, 95
  // and 97) and the totals from the totals row; recreate builds the list anew.
  void UpdateColumns(const TXlsxTable& table, const std::vector<TTableColumnDefinition>* columns, bool recreate,
                     const TCellList* cells);
  // The totals function of the column at position for the formula in its totals cell.
  void SetTotalFunction(const TXlsxTable& table, int32_t position, const TParsedTokenList& formula, bool isArray);
  // Whether the reference's arguments name exactly that column (case-sensitive; one pair of
  // brackets around the name is allowed) and no special item.
  static bool IsStructRef(const TStructRefToken& ref, std::u16string_view columnName);
  // "Column" and the number.
  static std::u16string UniqueName(int32_t id);
  // An id above every column's id and every number that follows "column" at the start of a name.
  int32_t CalcNewId() const;

private:
  std::vector<std::unique_ptr<TXlsxTableColumn>> FItems;
};

class TXlsxTable : public TSarvexObject {
public:
  TXlsxTable();
  ~TXlsxTable() override;

  // The cells of the table, 0-based.
  const TXlsCellRange& GetRange() const { return FRange; }
  void SetRange(const TXlsCellRange& range) { FRange = range; }
  // From the "ref" text (A1 form, 1-based).
  void SetRef(std::u16string_view ref);
  int32_t TotalsRowRealCount() const { return TotalsRowShown ? TotalsRowCount : 0; }

  // Raises message 96 for a text that cannot name a table.
  static void ValidateTableName(std::u16string_view name);
  std::shared_ptr<TTableDefinition> ToTableDefinition() const;
  // A table from a definition (the definition's range 1-based); columns come from the header
  // cells, or from the definition without a header row.
  static std::unique_ptr<TXlsxTable> FromTableDefinition(const ITableDefinition& definition, int32_t id, TSheet* sheet,
                                                         const TCellList* cells);
  void SetFromTableDefinition(const ITableDefinition& definition, const TCellList* cells);

  // A copy moved by the offsets, with its own columns, formats copied into the destination
  // workbook; not registered yet.
  std::unique_ptr<TXlsxTable> CloneTable(int32_t rowOffset, int32_t colOffset, TSheetInfo* sheetInfo) const;
  // Follows inserted (counts > 0) or deleted (counts < 0) cells of its sheet: range, auto-filter,
  // columns, and the references in its column formulas as in cell formulas.
  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  // True when the deleted range holds the whole table; else the table shrinks.
  bool DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  // The cell's format under the table's style (0-based cell inside the table); null when the
  // style is unknown or changes nothing. A font colour of the style replaces only the normal one.
  TVevFormat ModifyFormat(int32_t row, int32_t col, const TVevFormat& format, const TTableStyleLookup& lookup,
                          const TExcelColor& normalFontColor) const;
  // Runs on each column formula with the cell it belongs to (0-based row and column).
  void ForEachFormula(const std::function<void(TParsedTokenList&, int32_t, int32_t)>& action);

  std::u16string Comment;
  int32_t Id = -1;
  std::u16string DisplayName;
  std::u16string Name;
  std::u16string CopiedFrom;
  TTableType TableType = TTableType::Worksheet;
  int32_t HeaderRowCount = 1;
  bool InsertRow = false;
  bool InsertRowShift = false;
  int32_t TotalsRowCount = 0;
  bool TotalsRowShown = true;
  bool Published = false;
  int32_t HeaderRowDxfId = -1;
  int32_t DataDxfId = -1;
  int32_t TotalsRowDxfId = -1;
  int32_t HeaderRowBorderDxfId = -1;
  int32_t TableBorderDxfId = -1;
  int32_t TotalsRowBorderDxfId = -1;
  std::u16string HeaderRowCellStyle;
  std::u16string DataCellStyle;
  std::u16string TotalsRowCellStyle;
  int32_t ConnectionId = -1;
  std::unique_ptr<TFutureStorage> FutureStorage;
  TXlsxTableColumnList Columns;
  std::unique_ptr<TTableStyleInfo> StyleInfo;
  std::unique_ptr<TXlsxAutoFilter> AutoFilter;
  std::unique_ptr<TXlsxSortState> SortState;
  // The query table that fills the table (an XLSX query-table part kept as read); null for none.
  std::unique_ptr<TXlsxQueryTable> QueryTable;
  // The sheet that holds the table; not owned.
  TSheet* Sheet = nullptr;

private:
  void ApplyDefinition(const ITableDefinition& definition);
  TXlsCellRange FRange;
};

class TXlsxTableList : public TSarvexObject {
public:
  explicit TXlsxTableList(TXlsxTableCache* cache) : FCache(cache) {}
  // Releases the names of its tables.
  ~TXlsxTableList() override;
  TXlsxTableList(const TXlsxTableList&) = delete;
  TXlsxTableList& operator=(const TXlsxTableList&) = delete;

  // Appends a table; the caller registers it in the cache.
  TXlsxTable& AddTable(std::unique_ptr<TXlsxTable> table);
  // Appends and registers a table (unique display name, highest id).
  TXlsxTable& AddAndRegister(std::unique_ptr<TXlsxTable> table);
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TXlsxTable& Item(int32_t index) const { return *FItems.at(static_cast<size_t>(index)); }
  TXlsxTable* Last() const { return FItems.empty() ? nullptr : FItems.back().get(); }
  TXlsxTableCache* Cache() const { return FCache; }

  // The first table holding the cell (0-based), or null.
  TXlsxTable* FindTable(int32_t row, int32_t col) const;
  std::u16string FindTableName(int32_t row, int32_t col) const;
  // The display name of the table copied from the named one; with withCell only one holding
  // the cell (0-based). Empty when there is none.
  std::u16string FindCopiedTo(std::u16string_view copiedFrom) const;
  std::u16string FindCopiedTo(std::u16string_view copiedFrom, int32_t row, int32_t col) const;

  // The format of the cell under the style of the first table that holds it; null when none
  // applies.
  TVevFormat ModifyFormat(int32_t row, int32_t col, const TVevFormat& format, const TTableStyleLookup& lookup,
                          const TExcelColor& normalFontColor) const;

  void RemoveTable(int32_t index);
  // The first table whose name equals the text exactly; message 16 when there is none.
  void RemoveTable(std::u16string_view name);
  void Clear();

  // Copies of every table into dest (another sheet's list), moved by the offsets.
  void CopyTo(TXlsxTableList& dest, TSheet* destSheet, int32_t rowOffset, int32_t colOffset,
              TSheetInfo* sheetInfo) const;
  void InsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol, int32_t rowCount,
                          int32_t colCount, int32_t copyMode, TVevInsertMode insertMode, TSheetInfo& sheetInfo);
  void DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  // Cells inserted or deleted on another sheet: the column formulas follow.
  void ArrangeFormulasInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                  TSheetInfo& sheetInfo);
  // A copied or inserted sheet: sheet references in the column formulas follow.
  void ArrangeInsertSheet(TSheetInfo& sheetInfo);
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges);

private:
  TXlsxTableCache* FCache;
  std::vector<std::unique_ptr<TXlsxTable>> FItems;
};

// The workbook's registry of tables by display name (ignoring case) and the highest id.
class TXlsxTableCache : public TSarvexObject {
public:
  // Gives the table a unique display name, makes its name the same and registers it.
  void Add(TXlsxTable& table);
  // The wanted name when free; else its prefix with the next number free after its neighbours'.
  std::u16string GetNewName(std::u16string_view wanted) const;
  int32_t GetNextId() { return ++FHighestId; }
  int32_t HighestId() const { return FHighestId; }
  void Remove(std::u16string_view name);
  bool Contains(std::u16string_view name) const;
  TXlsxTable* TryGetTable(std::u16string_view name) const;
  // The position in the sorted registry, -1 when absent.
  int32_t GetId(std::u16string_view name) const;
  // The sheet of the named table; message 16 when none is registered.
  TSheet* GetSheet(std::u16string_view name) const;
  int32_t Count() const { return static_cast<int32_t>(FTables.size()); }

  // The name when isUsed says it is free; else its prefix (the name less its trailing digits)
  // followed by the first free number above both its own and firstNumber - 1.
  static std::u16string NextFreeName(std::u16string_view name, int64_t firstNumber,
                                     const std::function<bool(std::u16string_view)>& isUsed);

private:
  // Upper-cased display name -> table, in ordinal order.
  std::map<std::u16string, TXlsxTable*> FTables;
  int32_t FHighestId = 0;
};

} // namespace sarvex
