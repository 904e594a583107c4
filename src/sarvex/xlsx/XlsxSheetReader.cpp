// Worksheet parts of an XLSX package.
#include <memory>

#include "sarvex/core/Guid.h"
#include "sarvex/model/SheetList.h"
#include "sarvex/model/WorkSheet.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"

namespace sarvex {

void TXlsxRecordLoader::ReadSheet(const std::u16string& relationshipId, TSheetList& sheets,
                                  TWorkbookGlobals& globals) {
  // Placeholder until the sheet reader lands: every sheet loads empty.
  static_cast<void>(relationshipId);
  sheets.Add(std::make_unique<TWorkSheet>(&globals, false, false, NewGuid()));
}

} // namespace sarvex
