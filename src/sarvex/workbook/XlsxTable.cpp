/*
 * Keeps the tables of a sheet in step with its cells and gives them names unique in the workbook.
 * A table list owns its tables and, when it has a registry, enters each one it registers there;
 * the registry holds plain pointers under upper-cased names and may rename a table as it enters. A
 * table is built from a definition by setting its range and row flags first, then reading column
 * names and totals from the cells. Cell edits adjust the column formulas first, then the range,
 * then the number of columns. Ranges here are 0-based, while definitions and cell references count
 * from 1.
 */
#include "sarvex/workbook/XlsxTable.h"
#include "sarvex/workbook/XlsxKeptSheetParts.h"

#include <algorithm>
#include <iterator>

#include "sarvex/core/CellAddress.h"
#include "sarvex/core/CellValue.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/StringFunctions.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/BaseFunctionToken.h"
#include "sarvex/formula/CellFunctionData.h"
#include "sarvex/formula/DataToken.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/StructRefToken.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/records/SortAndFilter.h"
#include "sarvex/workbook/ArrayRecord.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/FormulaRecord.h"
#include "sarvex/workbook/RangeShift.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/TokenManipulator.h"

namespace sarvex {

namespace {

constexpr XlsErr ErrHeaderNotString{94};
constexpr XlsErr ErrHeadersNotUnique{95};
constexpr XlsErr ErrInvalidTableName{96};
constexpr XlsErr ErrColumnCountDiffers{97};
constexpr VevErr ErrTableDoesNotExist{16};
constexpr int32_t SubtotalFunction = 344;

// Names that differ only in letter case get the same key, so lookups and duplicate checks built on
// it ignore case.
std::u16string Key(std::u16string_view name) { return String_ToUpperInvariant(name); }

// Takes 0-based positions, as ranges here hold them; TCellAddress counts from 1.
std::u16string A1(int32_t row, int32_t col) { return TCellAddress(row + 1, col + 1).Get_CellRef(); }

// A name split into the text before its trailing digits and their number (1 without digits).
// Runs too long for a 64-bit number count as text.
std::pair<std::u16string_view, int64_t> SplitNumber(std::u16string_view name) {
  // At most 18 digits are taken, which keeps the number below 10^18 and so within 64 bits. A run
  // of 20 digits leaves its first two in the prefix.
  size_t digits = name.size();
  while (digits > 0 && name[digits - 1] >= u'0' && name[digits - 1] <= u'9' && name.size() - digits < 18) --digits;
  // A name without digits counts as number 1, so the next name after "Sales" is "Sales2".
  if (digits == name.size()) return {name, 1};
  int64_t number = 0;
  for (size_t i = digits; i < name.size(); ++i) number = number * 10 + (name[i] - u'0');
  return {name.substr(0, digits), number};
}

// A null list gives null, so callers need no check of their own. The clone comes back as a raw
// pointer, and the unique_ptr takes ownership of it.
std::unique_ptr<TParsedTokenList> CloneTokens(const TParsedTokenList* tokens) {
  if (!tokens) return nullptr;
  return std::unique_ptr<TParsedTokenList>(tokens->Clone(false, nullptr));
}

// The function a SUBTOTAL code selects; Custom for the codes without a totals function.
TTotalsRowFunction SubtotalToFunction(int64_t code) {
  switch (code) {
  case 101: return TTotalsRowFunction::Average;
  case 102: return TTotalsRowFunction::CountNums;
  case 103: return TTotalsRowFunction::Count;
  case 104: return TTotalsRowFunction::Max;
  case 105: return TTotalsRowFunction::Min;
  case 107: return TTotalsRowFunction::StdDev;
  case 109: return TTotalsRowFunction::Sum;
  case 110: return TTotalsRowFunction::Var;
  // Codes such as 106 and 108 end here; SetTotalFunction then keeps the formula itself instead of
  // a function.
  default: return TTotalsRowFunction::Custom;
  }
}

} // namespace

// Reads the first tag in xml and drops a namespace prefix: "<a:ext uri=" gives "ext". The result
// is empty when there is no tag. It is a view into xml, so it is valid only as long as that text
// is.
std::u16string_view KeptElementName(std::u16string_view xml) {
  const size_t start = xml.find(u'<');
  if (start == std::u16string_view::npos) return {};
  size_t end = start + 1;
  while (end < xml.size() && xml[end] != u' ' && xml[end] != u'/' && xml[end] != u'>' && xml[end] != u'\t' &&
         xml[end] != u'\n' && xml[end] != u'\r')
    ++end;
  std::u16string_view name = xml.substr(start + 1, end - start - 1);
  const size_t colon = name.find(u':');
  return colon == std::u16string_view::npos ? name : name.substr(colon + 1);
}

// ---- formulas, XML properties, style

TTableTotalFormula::TTableTotalFormula(std::unique_ptr<TParsedTokenList> tokens, bool isArray)
    : Tokens(std::move(tokens)), Array(isArray) {}
// Defined where the token list's header is included, because unique_ptr needs the complete type to
// delete it.
TTableTotalFormula::~TTableTotalFormula() = default;

// The tokens are cloned as well, so shifting the formula of a copied table leaves the original's
// formula alone.
std::unique_ptr<TTableTotalFormula> TTableTotalFormula::Clone() const {
  return std::make_unique<TTableTotalFormula>(CloneTokens(Tokens.get()), Array);
}

bool TTableTotalFormula::IsEmpty() const { return !Tokens || Tokens->Count() == 0; }

TTableColumnXmlProp::TTableColumnXmlProp() = default;
TTableColumnXmlProp::~TTableColumnXmlProp() = default;

// Copies field by field, so a field added to the type has to be added here too or copies lose it.
std::unique_ptr<TTableColumnXmlProp> TTableColumnXmlProp::Clone() const {
  auto copy = std::make_unique<TTableColumnXmlProp>();
  copy->Denormalized = Denormalized;
  copy->Xml = TFutureStorage::Clone(Xml.get());
  copy->MapId = MapId;
  copy->XmlDataType = XmlDataType;
  copy->XPath = XPath;
  return copy;
}

TTableStyle TTableStyleInfo::ToTableStyle() const {
  return TTableStyle::Create(Name, ShowColumnStripes, ShowFirstColumn, ShowLastColumn, ShowRowStripes);
}

// Carries over the name and the four flags, the same five values that ToTableStyle reads, so a
// style survives the trip both ways.
std::unique_ptr<TTableStyleInfo> TTableStyleInfo::FromTableStyle(const TTableStyle& style) {
  auto info = std::make_unique<TTableStyleInfo>();
  info->Name = style.Name;
  info->ShowColumnStripes = style.ShowColumnStripes;
  info->ShowFirstColumn = style.ShowFirstColumn;
  info->ShowLastColumn = style.ShowLastColumn;
  info->ShowRowStripes = style.ShowRowStripes;
  return info;
}

// ---- columns

TXlsxTableColumn::TXlsxTableColumn() = default;
TXlsxTableColumn::~TXlsxTableColumn() = default;

// Formulas, future storage and XML properties are cloned, not shared. Format ids are copied as
// they are; CloneTable translates them afterwards when the copy goes through a TSheetInfo. A new
// field must be added here as well.
std::unique_ptr<TXlsxTableColumn> TXlsxTableColumn::Clone() const {
  auto copy = std::make_unique<TXlsxTableColumn>();
  copy->DataCellStyle = DataCellStyle;
  copy->DataDxfId = DataDxfId;
  copy->HeaderRowCellStyle = HeaderRowCellStyle;
  copy->HeaderRowDxfId = HeaderRowDxfId;
  copy->Id = Id;
  copy->Name = Name;
  copy->QueryTableFieldId = QueryTableFieldId;
  copy->TotalsRowCellStyle = TotalsRowCellStyle;
  copy->TotalsRowDxfId = TotalsRowDxfId;
  copy->TotalsRowFunction = TotalsRowFunction;
  copy->TotalsRowLabel = TotalsRowLabel;
  copy->UniqueName = UniqueName;
  if (TotalsRowFormula) copy->TotalsRowFormula = TotalsRowFormula->Clone();
  if (CalculatedColumnFormula) copy->CalculatedColumnFormula = CalculatedColumnFormula->Clone();
  copy->FutureStorage = TFutureStorage::Clone(FutureStorage.get());
  if (XmlColumnPr) copy->XmlColumnPr = XmlColumnPr->Clone();
  return copy;
}

// An index outside the list is pulled to its nearest end: -3 inserts at the front, 99 in a list of
// 4 appends.
void TXlsxTableColumnList::Insert(int32_t index, std::unique_ptr<TXlsxTableColumn> column) {
  FItems.insert(FItems.begin() + std::clamp<int32_t>(index, 0, Count()), std::move(column));
}

// The list is emptied before source is read, so source must be another list.
void TXlsxTableColumnList::CopyFrom(const TXlsxTableColumnList& source) {
  FItems.clear();
  for (const auto& column : source.FItems) FItems.push_back(column->Clone());
}

// Takes the column names from the header cells or, without a header row, from columns, then
// refreshes the totals from the bottom row. With recreate the list is rebuilt; otherwise it must
// already have one column per column of the range, and those columns keep their ids, styles and
// formulas. Raises on a wrong count, a missing name or a duplicate.
void TXlsxTableColumnList::UpdateColumns(const TXlsxTable& table, const std::vector<TTableColumnDefinition>* columns,
                                         bool recreate, const TCellList* cells) {
  const TXlsCellRange& range = table.GetRange();
  const int32_t width = range.ColCount();
  if (recreate) FItems.clear();
  else if (Count() != width) XlsMessages::ThrowException(ErrColumnCountDiffers, {table.Name});
  const bool header = table.HeaderRowCount > 0;
  // Without a header row the names can only come from columns, so there must be at least one for
  // each column of the range.
  if (!header && (!columns || static_cast<int32_t>(columns->size()) < width))
    XlsMessages::ThrowException(ErrColumnCountDiffers, {table.Name});
  // Names are checked before the list changes, so a refused update leaves it as it was.
  std::vector<std::u16string> names;
  // One key is added per column, so a key's position is also its column's offset from the left
  // edge.
  std::vector<std::u16string> keys;
  for (int32_t i = 0; i < width; ++i) {
    const int32_t col = range.Left + i;
    std::u16string name;
    if (header) {
      TCellValue value;
      int32_t xf = 0;
      if (cells) cells->GetValue(range.Top, col, -1, value, xf);
      // Only text counts as a header. A number, an empty cell or absent cells leave the name
      // empty, which raises below.
      if (value.IsString()) name = value.AsString().Value();
    } else {
      name = (*columns)[static_cast<size_t>(i)].Name;
    }
    if (name.empty()) XlsMessages::ThrowException(ErrHeaderNotString, {A1(range.Top, col)});
    std::u16string key = Key(name);
    const auto same = std::find(keys.begin(), keys.end(), key);
    // The error names both cells. With Left 2 and a match at position 1, the first one is column
    // 3, 0-based.
    if (same != keys.end())
      XlsMessages::ThrowException(ErrHeadersNotUnique,
                                  {A1(range.Top, range.Left + static_cast<int32_t>(same - keys.begin())),
                                   A1(range.Top, col)});
    names.push_back(std::move(name));
    keys.push_back(std::move(key));
  }
  for (int32_t i = 0; i < width; ++i) {
    if (recreate) {
      auto column = std::make_unique<TXlsxTableColumn>();
      // Ids of a rebuilt list run from 1 in column order.
      column->Id = i + 1;
      FItems.push_back(std::move(column));
    }
    // Names have to be in place before the totals are read, because SetTotalFunction compares a
    // formula's column reference with the column's name.
    Item(i).Name = names[static_cast<size_t>(i)];
  }
  // Without a totals row or without cells, whatever the columns already hold for totals is left
  // alone.
  if (table.TotalsRowRealCount() <= 0 || !cells) return;
  for (int32_t i = 0; i < width; ++i) {
    TXlsxTableColumn& column = Item(i);
    const int32_t col = range.Left + i;
    // A formula in the totals cell decides the function. Any other content becomes the label, and
    // the function and stored formula are cleared.
    if (const TFormulaRecord* formula = cells->GetFormula(range.Bottom, col)) {
      SetTotalFunction(table, i, *formula->Tokens, formula->Array != nullptr);
      continue;
    }
    TCellValue value;
    int32_t xf = 0;
    cells->GetValue(range.Bottom, col, -1, value, xf);
    column.TotalsRowLabel = value.IsEmpty() ? std::u16string() : value.ToStringInvariant().Value();
    column.TotalsRowFunction = TTotalsRowFunction::None;
    column.TotalsRowFormula.reset();
  }
}

// Recognises a total by its tokens, which stand in postfix order: an integer code, a reference to
// this very column, then SUBTOTAL. In column Sales, SUBTOTAL(109,[Sales]) becomes Sum and no
// formula is stored. SUBTOTAL(9,[Sales]), a reference to another column or a longer formula stays
// Custom and keeps a clone of its tokens.
void TXlsxTableColumnList::SetTotalFunction(const TXlsxTable& table, int32_t position, const TParsedTokenList& formula,
                                            bool isArray) {
  TXlsxTableColumn& column = Item(position);
  column.TotalsRowFormula.reset();
  column.TotalsRowFunction = TTotalsRowFunction::Custom;
  if (formula.Count() == 3) {
    const auto* code = dynamic_cast<const TIntDataToken*>(formula.GetToken(0));
    const auto* ref = dynamic_cast<const TStructRefToken*>(formula.GetToken(1));
    const auto* function = dynamic_cast<const TBaseFunctionToken*>(formula.GetToken(2));
    // The reference must lie in this workbook and name either no table or this one; otherwise the
    // total concerns other data and has to stay a formula.
    if (code && ref && function && function->FuncData && function->FuncData->Index() == SubtotalFunction &&
        ref->ExternIndex < 0 && (ref->TableName.empty() || ref->TableName == table.Name) &&
        IsStructRef(*ref, column.Name)) {
      const int64_t n = static_cast<int64_t>(code->GetData());
      // Codes below 100 are left as Custom, so their formula is kept.
      if (n >= 100 && n < 200) column.TotalsRowFunction = SubtotalToFunction(n);
    }
  }
  if (column.TotalsRowFunction == TTotalsRowFunction::Custom)
    column.TotalsRowFormula = std::make_unique<TTableTotalFormula>(CloneTokens(&formula), isArray);
}

// Accepts a reference to exactly one column with no special items. The name may be held with or
// without its outer brackets, so "[Sales]" and "Sales" both match Sales; letter case counts.
bool TXlsxTableColumnList::IsStructRef(const TStructRefToken& ref, std::u16string_view columnName) {
  if (ref.Args.Items != 0 || !ref.Args.LastColumnName.empty()) return false;
  std::u16string_view text = ref.Args.FirstColumnName;
  if (text.size() >= 2 && text.front() == u'[' && text.back() == u']') text = text.substr(1, text.size() - 2);
  return text == columnName;
}

std::u16string TXlsxTableColumnList::UniqueName(int32_t id) { return u"Column" + Convert::ToString(id); }

// Returns a number above the column count, above the ids in use and above the numbers in names of
// the form "ColumnN", in any letter case. Three columns with highest id 5 and one named "column12"
// give max(4, 6, 13) = 13, so UniqueName(13) cannot repeat an existing name, nor can the numbers
// after it.
int32_t TXlsxTableColumnList::CalcNewId() const {
  int64_t result = static_cast<int64_t>(Count()) + 1;
  for (const auto& column : FItems) {
    result = std::max<int64_t>(result, static_cast<int64_t>(column->Id) + 1);
    const std::u16string& name = column->Name;
    constexpr std::u16string_view prefix = u"column";
    if (name.size() <= prefix.size() || Key(name.substr(0, prefix.size())) != Key(prefix)) continue;
    int64_t number = 0;
    size_t i = prefix.size();
    // Stops once the number reaches the 32-bit limit, so a long run of digits cannot overflow the
    // 64-bit sum.
    for (; i < name.size() && name[i] >= u'0' && name[i] <= u'9' && number < 0x7FFFFFFF; ++i)
      number = number * 10 + (name[i] - u'0');
    if (i > prefix.size()) result = std::max(result, number + 1);
  }
  return static_cast<int32_t>(std::min<int64_t>(result, 0x7FFFFFFF));
}

// ---- one table

TXlsxTable::TXlsxTable() = default;
TXlsxTable::~TXlsxTable() = default;

// The text reference counts from 1; Dec brings it to the 0-based form of FRange.
void TXlsxTable::SetRef(std::u16string_view ref) { FRange = TXlsCellRange(ref).Dec(); }

void TXlsxTable::ValidateTableName(std::u16string_view name) {
  // A table name has to pass the test for defined names, and one the test flags as internal is
  // refused too.
  bool isInternal = false;
  if (!TXlsNamedRange::IsValidRangeName(name, isInternal) || isInternal)
    XlsMessages::ThrowException(ErrInvalidTableName, {std::u16string(name)});
}

// Builds a separate definition that the caller can change without touching the table. The range
// goes back to 1-based, and without StyleInfo the definition keeps its default style.
std::shared_ptr<TTableDefinition> TXlsxTable::ToTableDefinition() const {
  auto definition = std::make_shared<TTableDefinition>();
  definition->Set_Name(Name);
  definition->Set_Range(FRange.Inc());
  definition->Set_Comment(Comment);
  if (StyleInfo) definition->Set_Style(StyleInfo->ToTableStyle());
  definition->Set_HasHeaderRow(HeaderRowCount != 0);
  definition->Set_HasTotalsRow(TotalsRowCount != 0);
  definition->Set_HasAutofilter(AutoFilter != nullptr);
  for (int32_t i = 0; i < Columns.Count(); ++i)
    definition->AddColumn(TTableColumnDefinition::Create(Columns.Item(i).Name, Columns.Item(i).Id));
  return definition;
}

// Sets the range, style, row flags and filter but neither the name nor the columns, so the caller
// has to update the columns to fit the new range.
void TXlsxTable::ApplyDefinition(const ITableDefinition& definition) {
  FRange = definition.Get_Range().Dec();
  Comment = definition.Get_Comment();
  StyleInfo = TTableStyleInfo::FromTableStyle(definition.Get_Style());
  HeaderRowCount = definition.Get_HasHeaderRow() ? 1 : 0;
  TotalsRowCount = definition.Get_HasTotalsRow() ? 1 : 0;
  TotalsRowShown = definition.Get_HasTotalsRow();
  AutoFilter.reset();
  if (definition.Get_HasAutofilter()) {
    AutoFilter = std::make_unique<TXlsxAutoFilter>();
    AutoFilter->Range = FRange;
    // The filter leaves out the totals row: a table on rows 0 to 10 filters rows 0 to 9. A table
    // of one row keeps its range, so the filter never turns upside down.
    if (TotalsRowShown && AutoFilter->Range.Bottom > AutoFilter->Range.Top) --AutoFilter->Range.Bottom;
  }
}

namespace {
std::vector<TTableColumnDefinition> ColumnsOf(const ITableDefinition& definition) {
  std::vector<TTableColumnDefinition> columns;
  for (int32_t i = 0; i < definition.Get_ColumnCount(); ++i) columns.push_back(definition.ColumnFromPos(i));
  return columns;
}
} // namespace

// Raises on a bad name, header or column count before anything is handed out. The new table is not
// in a registry yet; AddAndRegister enters it and may change its name.
std::unique_ptr<TXlsxTable> TXlsxTable::FromTableDefinition(const ITableDefinition& definition, int32_t id,
                                                            TSheet* sheet, const TCellList* cells) {
  ValidateTableName(definition.Get_Name());
  auto table = std::make_unique<TXlsxTable>();
  table->DisplayName = table->Name = definition.Get_Name();
  table->Id = id;
  table->Sheet = sheet;
  // Has to come before UpdateColumns, which reads the range, the header flag and the totals flag
  // from the table.
  table->ApplyDefinition(definition);
  const std::vector<TTableColumnDefinition> columns = ColumnsOf(definition);
  table->Columns.UpdateColumns(*table, &columns, true, cells);
  return table;
}

void TXlsxTable::SetFromTableDefinition(const ITableDefinition& definition, const TCellList* cells) {
  // Built on a copy first: a refused definition leaves the table as it was.
  TXlsxTable probe;
  // The name is needed on the probe so that totals formulas naming this table are recognised, and
  // so that errors show it. The definition's own name is not applied to the table.
  probe.Name = Name;
  probe.ApplyDefinition(definition);
  const std::vector<TTableColumnDefinition> columns = ColumnsOf(definition);
  // With recreate set, the list is cleared before the checks that may raise. Running on the probe
  // keeps this table's columns out of that.
  probe.Columns.UpdateColumns(probe, &columns, true, cells);
  ApplyDefinition(definition);
  Columns.CopyFrom(probe.Columns);
}

// Clones the table with its range shifted by the offsets. The copy still has the source's id, name
// and sheet, so the caller sets the id and sheet and lets the registry pick a free name. Without
// sheetInfo, format ids stay as they are and formulas are not adjusted.
std::unique_ptr<TXlsxTable> TXlsxTable::CloneTable(int32_t rowOffset, int32_t colOffset,
                                                   TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TXlsxTable>();
  // Format ids go through CopyDXF, so that the copy refers to formats by the ids valid where it
  // lands.
  const auto dxf = [sheetInfo](int32_t id) { return sheetInfo ? sheetInfo->CopyDXF(id) : id; };
  copy->Comment = Comment;
  copy->Id = Id;
  copy->DisplayName = DisplayName;
  copy->Name = Name;
  // Remembers the source's name, because registering may rename the copy; FindCopiedTo uses it to
  // get from the old name to the new one.
  copy->CopiedFrom = DisplayName;
  copy->TableType = TableType;
  copy->HeaderRowCount = HeaderRowCount;
  copy->InsertRow = InsertRow;
  copy->InsertRowShift = InsertRowShift;
  copy->TotalsRowCount = TotalsRowCount;
  copy->TotalsRowShown = TotalsRowShown;
  copy->Published = Published;
  copy->HeaderRowDxfId = dxf(HeaderRowDxfId);
  copy->DataDxfId = dxf(DataDxfId);
  copy->TotalsRowDxfId = dxf(TotalsRowDxfId);
  copy->HeaderRowBorderDxfId = dxf(HeaderRowBorderDxfId);
  copy->TableBorderDxfId = dxf(TableBorderDxfId);
  copy->TotalsRowBorderDxfId = dxf(TotalsRowBorderDxfId);
  copy->HeaderRowCellStyle = HeaderRowCellStyle;
  copy->DataCellStyle = DataCellStyle;
  copy->TotalsRowCellStyle = TotalsRowCellStyle;
  copy->ConnectionId = ConnectionId;
  copy->FutureStorage = TFutureStorage::Clone(FutureStorage.get());
  if (StyleInfo) copy->StyleInfo = std::make_unique<TTableStyleInfo>(*StyleInfo);
  if (AutoFilter) copy->AutoFilter = AutoFilter->Clone(rowOffset, colOffset);
  if (SortState) copy->SortState = std::make_unique<TXlsxSortState>(*SortState);
  if (QueryTable) copy->QueryTable = QueryTable->Clone();
  copy->Sheet = Sheet;
  copy->FRange = FRange.Offset(FRange.Top + rowOffset, FRange.Left + colOffset);
  copy->Columns.CopyFrom(Columns);
  for (int32_t i = 0; i < copy->Columns.Count(); ++i) {
    TXlsxTableColumn& column = copy->Columns.Item(i);
    column.DataDxfId = dxf(column.DataDxfId);
    column.HeaderRowDxfId = dxf(column.HeaderRowDxfId);
    column.TotalsRowDxfId = dxf(column.TotalsRowDxfId);
  }
  // The column formulas move with the copy as copied cell formulas do.
  if (sheetInfo && (rowOffset != 0 || colOffset != 0)) {
    // No cells are inserted here, so the block is a dummy and the counts are 0; only the copy
    // offset acts. ForEachFormula reports the copy's new cells, and subtracting the offsets gives
    // back the cells the formulas came from.
    const TXlsCellRange none(-1, -1, -1, -1);
    copy->ForEachFormula([&](TParsedTokenList& tokens, int32_t row, int32_t col) {
      TTokenManipulator::ArrangeInsertAndCopyRange(tokens, none, row - rowOffset, col - colOffset, 0, 0, rowOffset,
                                                   colOffset, *sheetInfo, false, nullptr);
    });
  }
  return copy;
}

// Visits each stored formula with the cell it is anchored to: the first data row for a calculated
// column, the bottom row for a total. With Top 4 and one header row, a calculated formula belongs
// to row 5. The cells are derived from FRange and the column's position, so both must still fit
// the formulas when this runs.
void TXlsxTable::ForEachFormula(const std::function<void(TParsedTokenList&, int32_t, int32_t)>& action) {
  const int32_t firstData = FRange.Top + HeaderRowCount;
  for (int32_t i = 0; i < Columns.Count(); ++i) {
    TXlsxTableColumn& column = Columns.Item(i);
    const int32_t col = FRange.Left + i;
    if (column.CalculatedColumnFormula && column.CalculatedColumnFormula->Tokens)
      action(*column.CalculatedColumnFormula->Tokens, firstData, col);
    if (column.TotalsRowFormula && column.TotalsRowFormula->Tokens)
      action(*column.TotalsRowFormula->Tokens, FRange.Bottom, col);
  }
}

// Follows an insertion, or a deletion given by negative counts, then adds or removes columns until
// their number equals the width of the range.
void TXlsxTable::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                    TSheetInfo& sheetInfo) {
  // The formulas follow first, from the cells they belong to before the change.
  ForEachFormula([&](TParsedTokenList& tokens, int32_t row, int32_t col) {
    TTokenManipulator::ArrangeInsertAndCopyRange(tokens, range, row, col, rowCount, colCount, 0, 0, sheetInfo, false,
                                                 nullptr);
  });
  // The products are taken in 64 bits, because block size times count can exceed 32.
  const int64_t rows = static_cast<int64_t>(range.RowCount()) * rowCount;
  const int64_t cols = static_cast<int64_t>(range.ColCount()) * colCount;
  TXlsCellRange moved = FRange;
  if (ShiftRange(moved, range, rows, cols)) FRange = moved;
  if (AutoFilter && !AutoFilter->Range.IsNull()) {
    TXlsCellRange filter = AutoFilter->Range;
    if (ShiftRange(filter, range, rows, cols)) AutoFilter->Range = filter;
  }
  const int32_t width = FRange.ColCount();
  // The position where columns come or go, measured from the table's left edge after the shift and
  // kept within the list.
  int32_t p = std::clamp(range.Left - FRange.Left, 0, Columns.Count());
  if (width < Columns.Count()) {
    const int32_t extra = Columns.Count() - width;
    // Leaves enough columns from p on to remove. With 5 columns, a new width of 3 and p at 4, p
    // becomes 3 and the last two go.
    p = std::min(p, width);
    for (int32_t i = 0; i < extra && p < Columns.Count(); ++i) Columns.RemoveAt(p);
  } else if (width > Columns.Count() && Columns.Count() > 0) {
    // Taken once before the loop and counted up, so each new column has its own id and a name made
    // from it.
    int32_t id = Columns.CalcNewId();
    while (Columns.Count() < width) {
      // A new column takes the formats of the one on its left, or of the first column at the left
      // edge. Its formulas are dropped, since they were written for the other column. Growing from
      // 3 to 5 at p = 1 fills positions 1 and 2.
      auto column = Columns.Item(std::max(p - 1, 0)).Clone();
      column->Name = TXlsxTableColumnList::UniqueName(id);
      column->Id = id;
      column->TotalsRowFormula.reset();
      column->CalculatedColumnFormula.reset();
      Columns.Insert(p, std::move(column));
      ++id;
      ++p;
    }
  }
}

// Returns true when the block covers the whole table; nothing is changed then, and the caller has
// to remove the table. Otherwise the counts are negated and the table shrinks or moves.
bool TXlsxTable::DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo) {
  if (FRange.Top >= range.Top && FRange.Bottom <= range.Bottom && FRange.Left >= range.Left &&
      FRange.Right <= range.Right)
    return true;
  ArrangeInsertRange(range, -rowCount, -colCount, sheetInfo);
  return false;
}

// ---- the tables of a sheet

TXlsxTableList::~TXlsxTableList() { Clear(); }

// Only takes ownership. The registry is not told, so the name is neither checked nor made unique.
// The returned reference stays valid when the list grows, because the tables live on the heap.
TXlsxTable& TXlsxTableList::AddTable(std::unique_ptr<TXlsxTable> table) {
  FItems.push_back(std::move(table));
  return *FItems.back();
}

TXlsxTable& TXlsxTableList::AddAndRegister(std::unique_ptr<TXlsxTable> table) {
  TXlsxTable& added = AddTable(std::move(table));
  if (FCache) FCache->Add(added);
  return added;
}

// Returns the first table whose range holds the cell, or null.
TXlsxTable* TXlsxTableList::FindTable(int32_t row, int32_t col) const {
  for (const auto& table : FItems)
    if (table->GetRange().Contains(row, col)) return table.get();
  return nullptr;
}

std::u16string TXlsxTableList::FindTableName(int32_t row, int32_t col) const {
  const TXlsxTable* table = FindTable(row, col);
  return table ? table->DisplayName : std::u16string();
}

std::u16string TXlsxTableList::FindCopiedTo(std::u16string_view copiedFrom) const {
  for (const auto& table : FItems)
    if (Key(table->CopiedFrom) == Key(copiedFrom)) return table->DisplayName;
  return {};
}

// Looks for a copy that also covers the given cell, which tells several copies of one table apart.
std::u16string TXlsxTableList::FindCopiedTo(std::u16string_view copiedFrom, int32_t row, int32_t col) const {
  for (const auto& table : FItems)
    if (Key(table->CopiedFrom) == Key(copiedFrom) && table->GetRange().Contains(row, col)) return table->DisplayName;
  return {};
}

void TXlsxTableList::RemoveTable(int32_t index) {
  // An index outside the list is ignored.
  if (index < 0 || index >= Count()) return;
  // Only the registry entry of this very table goes.
  if (FCache && FCache->TryGetTable(Item(index).DisplayName) == &Item(index)) FCache->Remove(Item(index).DisplayName);
  FItems.erase(FItems.begin() + index);
}

// Compares the name exactly, letter case included, and raises when no table has it.
void TXlsxTableList::RemoveTable(std::u16string_view name) {
  for (int32_t i = 0; i < Count(); ++i)
    if (Item(i).Name == name) return RemoveTable(i);
  TVevMessages::ThrowException(ErrTableDoesNotExist, {std::u16string(name)});
}

// Goes through RemoveTable so that the registry keeps no pointer to a deleted table. The
// destructor calls this too, so the registry must outlive the list.
void TXlsxTableList::Clear() {
  while (!FItems.empty()) RemoveTable(Count() - 1);
}

// dest must be another list, since adding to this one would disturb the loop over it.
void TXlsxTableList::CopyTo(TXlsxTableList& dest, TSheet* destSheet, int32_t rowOffset, int32_t colOffset,
                            TSheetInfo* sheetInfo) const {
  for (const auto& table : FItems) {
    std::unique_ptr<TXlsxTable> copy = table->CloneTable(rowOffset, colOffset, sheetInfo);
    copy->Sheet = destSheet;
    // The registry does not assign ids when a table is added, so the id is taken before that.
    if (dest.FCache) copy->Id = dest.FCache->GetNextId();
    dest.AddAndRegister(std::move(copy));
  }
}

// Copies tables that lie wholly inside the source range and shifts the existing ones for the
// inserted cells. A table only partly inside is not copied.
void TXlsxTableList::InsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol,
                                        int32_t rowCount, int32_t colCount, int32_t copyMode,
                                        TVevInsertMode insertMode, TSheetInfo& sheetInfo) {
  const TXlsCellRange opened = sourceRange.OffsetForIns(destRow, destCol, insertMode);
  // For the two repeat modes the tables already on the sheet stay where they are.
  const bool follows = insertMode != TVevInsertMode::RepeatDown && insertMode != TVevInsertMode::RepeatRight;
  std::vector<std::unique_ptr<TXlsxTable>> copies;
  for (int32_t i = Count() - 1; i >= 0; --i) {
    TXlsxTable& table = Item(i);
    const TXlsCellRange& r = table.GetRange();
    const bool inside = r.Top >= sourceRange.Top && r.Bottom <= sourceRange.Bottom && r.Left >= sourceRange.Left &&
                        r.Right <= sourceRange.Right;
    if (!IsCopyMode(copyMode, TRangeCopyMode::Nothing) && inside) {
      // Copies land where the copied cells land, after the insertion.
      const int32_t rowBase = destRow - sourceRange.Top, colBase = destCol - sourceRange.Left;
      // With a source on rows 5 to 9, destRow 20 and two copies, the offsets are 15 and 20, so a
      // table starting at row 5 is copied to rows 20 and 25.
      for (int32_t k = 0; k < rowCount; ++k)
        copies.push_back(table.CloneTable(rowBase + k * sourceRange.RowCount(), colBase, &sheetInfo));
      for (int32_t k = 0; k < colCount; ++k)
        copies.push_back(table.CloneTable(rowBase, colBase + k * sourceRange.ColCount(), &sheetInfo));
    }
    // Has to follow the cloning, because it changes the range and formulas that the copies are
    // taken from.
    if (follows) table.ArrangeInsertRange(opened, rowCount, colCount, sheetInfo);
  }
  // Added only after the loop, so that the copies, already at their final place, are not shifted
  // or copied again.
  for (auto& copy : copies) {
    if (FCache) copy->Id = FCache->GetNextId();
    AddAndRegister(std::move(copy));
  }
}

void TXlsxTableList::DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                 TSheetInfo& sheetInfo) {
  // Runs from the end, because RemoveTable moves the later tables down by one.
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Item(i).DeleteRange(range, rowCount, colCount, sheetInfo)) RemoveTable(i);
}

// Adjusts the formulas alone; ranges, filters and columns of these tables stay as they are.
void TXlsxTableList::ArrangeFormulasInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                                TSheetInfo& sheetInfo) {
  for (const auto& table : FItems)
    table->ForEachFormula([&](TParsedTokenList& tokens, int32_t row, int32_t col) {
      TTokenManipulator::ArrangeInsertAndCopyRange(tokens, range, row, col, rowCount, colCount, 0, 0, sheetInfo,
                                                   false, nullptr);
    });
}

void TXlsxTableList::ArrangeInsertSheet(TSheetInfo& sheetInfo) {
  for (const auto& table : FItems)
    table->ForEachFormula(
        [&](TParsedTokenList& tokens, int32_t, int32_t) { TTokenManipulator::ArrangeInsertSheets(tokens, sheetInfo); });
}

void TXlsxTableList::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  for (const auto& table : FItems)
    table->ForEachFormula([&](TParsedTokenList& tokens, int32_t, int32_t) {
      TTokenManipulator::UpdateDeletedRanges(tokens, deletedRanges);
    });
}

// ---- the workbook's registry

std::u16string TXlsxTableCache::NextFreeName(std::u16string_view name, int64_t firstNumber,
                                             const std::function<bool(std::u16string_view)>& isUsed) {
  // A free name is returned unchanged. Otherwise numbers are tried upwards from the name's own
  // number plus 1, or from firstNumber if that is higher. Leading zeros are lost: when "T007" is
  // taken, "T8" is tried first.
  if (!isUsed(name)) return std::u16string(name);
  const auto [prefix, number] = SplitNumber(name);
  for (int64_t n = std::max(number + 1, firstNumber);; ++n) {
    std::u16string candidate(prefix);
    candidate += Convert::ToString(n);
    if (!isUsed(candidate)) return candidate;
  }
}

// Returns wanted itself when it is free, otherwise its prefix with a number above those found
// beside it in the registry. With Table1, Table2 and Table10 registered, asking for Table1 gives
// Table11; the gap at 3 is not filled.
std::u16string TXlsxTableCache::GetNewName(std::u16string_view wanted) const {
  const auto found = FTables.find(Key(wanted));
  if (found == FTables.end()) return std::u16string(wanted);
  // Not a structured binding: lambdas may not capture those on every compiler the project uses.
  const auto split = SplitNumber(wanted);
  const auto& prefix = split.first;
  int64_t largest = split.second;
  // The neighbours in the sorted registry that share the prefix raise the number.
  const auto raise = [&](const TXlsxTable* table) {
    const auto [p, n] = SplitNumber(table->DisplayName);
    if (p != prefix) return false;
    largest = std::max(largest, n);
    return true;
  };
  // Both walks stop at the first name with another prefix. Keys sort as text, TABLE1 before
  // TABLE10 before TABLE2, so the largest number may stand anywhere in the run.
  for (auto it = std::next(found); it != FTables.end() && raise(it->second); ++it) {
  }
  for (auto it = found; it != FTables.begin() && raise(std::prev(it)->second); --it) {
  }
  // A name of another prefix may sort between them: the next free number is taken.
  return NextFreeName(wanted, largest + 1, [this](std::u16string_view name) { return Contains(name); });
}

// May rename the table, and sets Name to the same text as DisplayName. The registry does not own
// the table, so the table has to be removed here before it is deleted.
void TXlsxTableCache::Add(TXlsxTable& table) {
  table.DisplayName = GetNewName(table.DisplayName);
  table.Name = table.DisplayName;
  // The name was made free just above, so this adds an entry and does not replace another table's.
  FTables[Key(table.DisplayName)] = &table;
  FHighestId = std::max(FHighestId, table.Id);
}

// An unknown name is ignored.
void TXlsxTableCache::Remove(std::u16string_view name) { FTables.erase(Key(name)); }

bool TXlsxTableCache::Contains(std::u16string_view name) const { return FTables.count(Key(name)) > 0; }

TXlsxTable* TXlsxTableCache::TryGetTable(std::u16string_view name) const {
  const auto found = FTables.find(Key(name));
  return found == FTables.end() ? nullptr : found->second;
}

// The position in name order, or -1. It is not the table's Id, and it can change whenever a table
// is added or removed. Finding it walks the map from the start.
int32_t TXlsxTableCache::GetId(std::u16string_view name) const {
  const auto found = FTables.find(Key(name));
  return found == FTables.end() ? -1 : static_cast<int32_t>(std::distance(FTables.begin(), found));
}

// Raises for an unknown name, unlike TryGetTable, which returns null.
TSheet* TXlsxTableCache::GetSheet(std::u16string_view name) const {
  const TXlsxTable* table = TryGetTable(name);
  if (!table) TVevMessages::ThrowException(ErrTableDoesNotExist, {std::u16string(name)});
  return table->Sheet;
}

} // namespace sarvex
