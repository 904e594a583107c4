/*
 * Creates, copies and saves macro sheets, leaving the shared work to TSheet and adding only a
 * column-list flag and the International value.
 */
#include "sarvex/workbook/MacroSheet.h"

#include "sarvex/workbook/ColInfoList.h"

namespace sarvex {

TMacroSheet::TMacroSheet(TWorkbookGlobals* globals, bool skipSettings, bool skipAll, const TGuid& sheetGuid)
    : TSheet(globals, skipSettings, skipAll, sheetGuid, true) {
  // Runs after the base constructor, which may leave no column list to mark.
  if (Columns) Columns->IsWorksheet = true;
}

std::unique_ptr<TSheet> TMacroSheet::CreateSheet(TWorkbookGlobals* globals, bool skipSettings, bool skipAll,
                                                 const TGuid& sheetGuid) const {
  return std::make_unique<TMacroSheet>(globals, skipSettings, skipAll, sheetGuid);
}

// Dest is known only as a TSheet, so the flag goes through the virtual setter.
void TMacroSheet::DoExtraCopy(TSheet& dest, TSheetInfo*, bool) const { dest.Set_International(International); }

void TMacroSheet::SaveToStream(IDataStream& dataStream, TSaveData& saveData) {
  SaveGenericSheet(dataStream, saveData, nullptr);
}

// The sheet index is ignored; a null cellRange makes the same call as SaveToStream.
void TMacroSheet::SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, int32_t,
                                    const TXlsCellRange* cellRange) {
  SaveGenericSheet(dataStream, saveData, cellRange);
}

} // namespace sarvex
