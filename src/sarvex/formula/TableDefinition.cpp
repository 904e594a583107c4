/*
 * Keeps a table's columns in a list plus an index from id to position, and answers lookups by id,
 * position or name. AddColumn and ClearColumns change both containers together, so every position
 * in the index is valid in the list. Given a workbook and a header row, lookups by id and name
 * read the header cells live instead of the stored names; a column that is not found comes back
 * with id -1. Equality and hashing work on the stored fields alone and never read a workbook.
 */
#include "sarvex/formula/TableDefinition.h"

#include <algorithm>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/Hashing.h"
#include "sarvex/core/SarvexFormatSettings.h"
#include "sarvex/core/VevMessages.h"

namespace sarvex {

namespace {

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  return LowerCaseForHash(a) == LowerCaseForHash(b);
}

} // namespace

int32_t TTableColumnDefinition::GetHashCode() const {
  return HashCoder::GetHash({HashCoder::Hash(Name), Id});
}

int32_t TTableStyle::GetHashCode() const {
  return HashCoder::GetHash({Name.empty() ? 7393 : HashCoder::Hash(Name), HashCoder::Hash(ShowColumnStripes),
                             HashCoder::Hash(ShowFirstColumn), HashCoder::Hash(ShowLastColumn),
                             HashCoder::Hash(ShowRowStripes)});
}

// The position is taken after the push, hence the minus 1. When id 5 is added twice, both columns
// stay in the list, but the index holds only position 1; the older one can still be reached by
// position or name.
void TTableDefinition::AddColumn(const TTableColumnDefinition& column) {
  FColumns.push_back(column);
  FColumnIndex[column.Id] = static_cast<int32_t>(FColumns.size()) - 1;
}

void TTableDefinition::ClearColumns() {
  FColumns.clear();
  FColumnIndex.clear();
}

// The format and colour results are discarded. The top row of the range holds headers only while
// FHasHeaderRow is set, so callers must test that first.
std::u16string TTableDefinition::HeaderText(TExcelFile& workbook, int32_t sheetIndex, int32_t col) const {
  int32_t xf = -1;
  TUIColor color = TUIColor::Empty();
  return workbook.GetStringFromCell(sheetIndex, FRange.Top, col, xf, color).Value();
}

TTableColumnDefinition TTableDefinition::ColumnFromId(int32_t id, TExcelFile* workbook, int32_t sheetIndex) const {
  const auto found = FColumnIndex.find(id);
  if (found == FColumnIndex.end()) return TTableColumnDefinition::Create(u"", -1);
  if (!workbook || !FHasHeaderRow) return FColumns[static_cast<size_t>(found->second)];
  // The position counts from 0 at the left edge: with Left 3 and position 2 the name is read from
  // column 5.
  return TTableColumnDefinition::Create(HeaderText(*workbook, sheetIndex, FRange.Left + found->second), id);
}

TTableColumnDefinition TTableDefinition::ColumnFromPos(int32_t position) const {
  if (position < 0 || position >= Get_ColumnCount())
    TVevMessages::ThrowException(VevErr::ParameterNotInRange, {u"columnPosition", position, 0, Get_ColumnCount() - 1});
  return FColumns[static_cast<size_t>(position)];
}

int32_t TTableDefinition::ColumnInGridFromId(int32_t id) const {
  const auto found = FColumnIndex.find(id);
  return found == FColumnIndex.end() ? -1 : FRange.Left + found->second;
}

TTableColumnDefinition TTableDefinition::ColumnFromName(std::u16string_view name, TExcelFile* workbook,
                                                        int32_t sheetIndex) const {
  if (workbook && FHasHeaderRow) {
    // The smaller bound keeps the scan inside both the range and FColumns: with Left 2, Right 4
    // and four columns it stops at 4, not 5. Without columns it ends before Left and the loop does
    // not run.
    const int32_t last = std::min(FRange.Left + Get_ColumnCount() - 1, FRange.Right);
    for (int32_t col = FRange.Left; col <= last; ++col) {
      std::u16string text = HeaderText(*workbook, sheetIndex, col);
      // The leftmost match wins when headers repeat, and the answer carries the cell's spelling,
      // not the caller's.
      if (SameIgnoringCase(text, name))
        return TTableColumnDefinition::Create(std::move(text), FColumns[static_cast<size_t>(col - FRange.Left)].Id);
    }
    // There is no fallback to the stored names, so a name that was overwritten in its header cell
    // is no longer found.
    return TTableColumnDefinition::Create(u"", -1);
  }
  for (const TTableColumnDefinition& column : FColumns)
    if (SameIgnoringCase(column.Name, name)) return column;
  return TTableColumnDefinition::Create(u"", -1);
}

// A null or a different type fails the cast and gives false. FColumnIndex is left out because it
// follows from FColumns.
bool TTableDefinition::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TTableDefinition*>(other);
  if (!o) return false;
  return FName == o->FName && FRange.Equals(o->FRange) && FComment == o->FComment && FStyle == o->FStyle &&
         FHasHeaderRow == o->FHasHeaderRow && FHasTotalsRow == o->FHasTotalsRow &&
         FHasAutofilter == o->FHasAutofilter && FColumns == o->FColumns;
}

// Covers the same fields as Equals; a field hashed here but not compared there would let equal
// tables have different hashes.
int32_t TTableDefinition::GetHashCode() const {
  int32_t columns = HashCoder::GetHash({Get_ColumnCount()});
  for (const TTableColumnDefinition& column : FColumns)
    columns = HashCoder::GetHashIncremental(columns, column.GetHashCode());
  return HashCoder::GetHash({HashCoder::Hash(FName), FRange.GetHashCode(), HashCoder::Hash(FComment),
                             FStyle.GetHashCode(), HashCoder::Hash(FHasHeaderRow), HashCoder::Hash(FHasTotalsRow),
                             HashCoder::Hash(FHasAutofilter), columns});
}

std::shared_ptr<ITableDefinition> TTableDefinition_Create() { return std::make_shared<TTableDefinition>(); }

} // namespace sarvex
