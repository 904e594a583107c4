// Parts an XLSX source keeps as read (connections, query tables, OLE objects and ActiveX controls)
// are not converted to their XLS forms. An XLS save leaves them out, one trace report each (TMemberGuard::NotInXls); a
// copy in the native clipboard form, which reports nothing, is refused naming them.
#include "sarvex/api/XlsFile.h"

#include <vector>

#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/workbook/XlsxKeptSheetParts.h"
#include "sarvex/workbook/XlsxTable.h"

namespace sarvex {

void TXlsFile::RefuseKeptPartsInXls() const {
  std::vector<TMemberUse> uses;
  const TWorkbookGlobals& g = *FWorkbook->Globals;
  TMemberGuard::Add(uses, u"data connections", -1, g.XlsxConnections.empty() ? 0 : 1);
  for (int32_t i = 0; i < FWorkbook->Get_SheetCount(); ++i) {
    const TSheet& sheet = *FWorkbook->Sheets->Get_Item(i);
    if (sheet.XlsxParts) sheet.XlsxParts->AddNotInXls(uses, i);
    int32_t fed = 0;
    for (int32_t k = 0; k < sheet.TableCount(); ++k)
      if (sheet.Tables->Item(k).QueryTable) ++fed;
    TMemberGuard::Add(uses, u"query tables feeding tables", i, fed);
  }
  TMemberGuard::RefuseAny(*FWorkbook, uses, u"Sarvex does not convert them to the native clipboard form");
}

} // namespace sarvex
