// Tables (list objects) of the workbook as formulas see them.
#include "sarvex/api/XlsFile.h"

#include "sarvex/formula/TableDefinition.h"
#include "sarvex/model/Sheet.h"
#include "sarvex/model/SheetList.h"
#include "sarvex/model/Workbook.h"
#include "sarvex/model/WorkbookGlobals.h"
#include "sarvex/model/XlsxTable.h"

namespace sarvex {

namespace {
const TXlsxTable* Registered(const std::shared_ptr<TWorkbook>& workbook, std::u16string_view name) {
  if (!workbook || !workbook->Globals || !workbook->Globals->TableCache) return nullptr;
  return workbook->Globals->TableCache->TryGetTable(name);
}
} // namespace

bool TXlsFile::HasTable(std::u16string_view tableName) { return Registered(FWorkbook, tableName) != nullptr; }

std::shared_ptr<TTableDefinition> TXlsFile::GetTable(std::u16string_view tableName) {
  const TXlsxTable* table = Registered(FWorkbook, tableName);
  return table ? table->ToTableDefinition() : nullptr;
}

int32_t TXlsFile::GetTableSheet(std::u16string_view tableName) {
  const TXlsxTable* table = Registered(FWorkbook, tableName);
  if (!table) return -1;
  for (int32_t i = 0; i < FWorkbook->Sheets->Get_Count(); ++i)
    if (FWorkbook->Sheets->Get_Item(i) == table->Sheet) return i + 1;
  return -1;
}

void TXlsFile::GetTableName(int32_t sheet, int32_t row, int32_t col, std::u16string& name) {
  name.clear();
  if (!FWorkbook || sheet < 1 || sheet > FWorkbook->Sheets->Get_Count()) return;
  const TSheet& s = *FWorkbook->Sheets->Get_Item(sheet - 1);
  if (s.Tables) name = s.Tables->FindTableName(row - 1, col - 1);
}

} // namespace sarvex
