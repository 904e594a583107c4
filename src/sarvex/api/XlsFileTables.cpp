// Tables (list objects) of the workbook: lookups for formulas and the API, and adding, replacing
// and removing them.
#include "sarvex/api/XlsFile.h"

#include "sarvex/core/VevMessages.h"
#include "sarvex/formula/TableDefinition.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/workbook/XlsxTable.h"

namespace sarvex {

namespace {
// Answers table questions by two routes: a name goes through the workbook-wide TableCache, while a
// sheet number with a position or index goes through that sheet's own Tables collection. Name
// lookups report an unknown table as null, false or -1, whereas replacing and deleting raise an
// error for it. Callers pass 1-based sheets, rows, columns and indexes, which are lowered by one
// before they reach the model. Adding and clearing work on the active sheet; replacing and
// deleting follow the table to the sheet it belongs to.
const TXlsxTable* Registered(const std::shared_ptr<TWorkbook>& workbook, std::u16string_view name) {
  if (!workbook || !workbook->Globals || !workbook->Globals->TableCache) return nullptr;
  return workbook->Globals->TableCache->TryGetTable(name);
}
constexpr VevErr ErrTableDoesNotExist{16};

// Dereferences the workbook, its globals and the cache without testing them, unlike the lookup
// above, so callers must run CheckFileOpen first.
TXlsxTable& RegisteredOrRaise(const std::shared_ptr<TWorkbook>& workbook, std::u16string_view name) {
  TXlsxTable* table = workbook->Globals->TableCache->TryGetTable(name);
  if (!table) TVevMessages::ThrowException(ErrTableDoesNotExist, {std::u16string(name)});
  return *table;
}
} // namespace

bool TXlsFile::HasTable(std::u16string_view tableName) { return Registered(FWorkbook, tableName) != nullptr; }

std::shared_ptr<TTableDefinition> TXlsFile::GetTable(std::u16string_view tableName) {
  const TXlsxTable* table = Registered(FWorkbook, tableName);
  return table ? table->ToTableDefinition() : nullptr;
}

// Finds the sheet by comparing pointers with the table's owner; the second -1 covers a table whose
// sheet is not in the list.
int32_t TXlsFile::GetTableSheet(std::u16string_view tableName) {
  const TXlsxTable* table = Registered(FWorkbook, tableName);
  if (!table) return -1;
  for (int32_t i = 0; i < FWorkbook->Sheets->Get_Count(); ++i)
    if (FWorkbook->Sheets->Get_Item(i) == table->Sheet) return i + 1;
  return -1;
}

void TXlsFile::GetTableName(int32_t sheet, int32_t row, int32_t col, std::u16string& name) {
  // Cleared before any test, so every early return leaves an empty name and not the caller's old
  // text.
  name.clear();
  if (!FWorkbook || sheet < 1 || sheet > FWorkbook->Sheets->Get_Count()) return;
  const TSheet& s = *FWorkbook->Sheets->Get_Item(sheet - 1);
  if (s.Tables) name = s.Tables->FindTableName(row - 1, col - 1);
}

int32_t TXlsFile::Get_TableCountInWorkbook() {
  CheckFileOpen();
  int32_t count = 0;
  for (int32_t i = 0; i < FWorkbook->Sheets->Get_Count(); ++i) count += FWorkbook->Sheets->Get_Item(i)->TableCount();
  return count;
}

int32_t TXlsFile::Get_TableCountInSheet() {
  CheckFileOpen();
  return Sheet(FActiveSheet).TableCount();
}

std::shared_ptr<TTableDefinition> TXlsFile::GetTable(int32_t sheet, int32_t tableIndex) {
  CheckFileOpen();
  CheckSheet(sheet);
  const TSheet& s = Sheet(sheet);
  // Must precede the use of Tables, which is dereferenced below without a null test.
  CheckRange(tableIndex, 1, s.TableCount(), TVevParam::Index);
  return s.Tables->Item(tableIndex - 1).ToTableDefinition();
}

std::u16string TXlsFile::GetTableName(int32_t sheet, int32_t tableIndex) {
  CheckFileOpen();
  CheckSheet(sheet);
  const TSheet& s = Sheet(sheet);
  CheckRange(tableIndex, 1, s.TableCount(), TVevParam::Index);
  return s.Tables->Item(tableIndex - 1).Name;
}

std::shared_ptr<TTableDefinition> TXlsFile::GetTableAtCell(int32_t sheet, int32_t row, int32_t col) {
  CheckFileOpen();
  CheckSheet(sheet);
  CheckRowAndCol(row, col);
  const TSheet& s = Sheet(sheet);
  const TXlsxTable* table = s.Tables ? s.Tables->FindTable(row - 1, col - 1) : nullptr;
  return table ? table->ToTableDefinition() : nullptr;
}

void TXlsFile::AddTable(const TTableDefinition& table) {
  CheckFileOpen();
  const TXlsCellRange& range = table.Get_Range();
  CheckRowAndCol(range.Top, range.Left);
  CheckRowAndCol(range.Bottom, range.Right);
  TSheet& sheet = Sheet(FActiveSheet);
  TXlsxTableCache& cache = *Globals().TableCache;
  // The id is taken only once the table is built: a refused definition leaves the cache as it was.
  std::unique_ptr<TXlsxTable> built =
      TXlsxTable::FromTableDefinition(table, cache.HighestId() + 1, &sheet, sheet.Cells.get());
  // The table already carries HighestId() + 1, so the number taken here has to be that same one;
  // with a highest id of 4 the table was built as 5.
  cache.GetNextId();
  sheet.EnsureTables().AddAndRegister(std::move(built));
}

void TXlsFile::SetTable(std::u16string_view tableName, const TTableDefinition& table) {
  CheckFileOpen();
  // Looked up before the range is checked, so an unknown name is the error reported when both are
  // wrong.
  TXlsxTable& target = RegisteredOrRaise(FWorkbook, tableName);
  const TXlsCellRange& range = table.Get_Range();
  CheckRowAndCol(range.Top, range.Left);
  CheckRowAndCol(range.Bottom, range.Right);
  target.SetFromTableDefinition(table, target.Sheet ? target.Sheet->Cells.get() : nullptr);
}

void TXlsFile::DeleteTable(std::u16string_view tableName) {
  CheckFileOpen();
  const TXlsxTable& target = RegisteredOrRaise(FWorkbook, tableName);
  TSheet* sheet = target.Sheet;
  if (!sheet || !sheet->Tables) return;
  // RemoveTable wants a position, so the registered object is located by address. The loop ends
  // with the removal, after which neither target nor the index may be used.
  for (int32_t i = 0; i < sheet->Tables->Count(); ++i)
    if (&sheet->Tables->Item(i) == &target) return sheet->Tables->RemoveTable(i);
}

void TXlsFile::DeleteAllTablesInSheet() {
  CheckFileOpen();
  Sheet(FActiveSheet).ClearXlsxTables();
}

} // namespace sarvex
