// Parts an XLSX source keeps as read that an XLS file has a form for (connections, query tables,
// OLE objects and ActiveX controls): the XLS writer does not write them yet, so an XLS save is
// refused before anything is written, naming each.
#include "sarvex/api/XlsFile.h"

#include <vector>

#include "sarvex/model/MemberGuard.h"
#include "sarvex/model/Sheet.h"
#include "sarvex/model/SheetList.h"
#include "sarvex/model/Workbook.h"
#include "sarvex/model/WorkbookGlobals.h"
#include "sarvex/model/XlsxKeptSheetParts.h"
#include "sarvex/model/XlsxTable.h"

namespace sarvex {

void TXlsFile::RefuseKeptPartsInXls() const {
  std::vector<TMemberUse> uses;
  const TWorkbookGlobals& g = *FWorkbook->Globals;
  // Slicer and timeline caches have no XLS form: the save leaves them out (TMemberGuard::NotInXls).
  TMemberGuard::Add(uses, u"data connections", -1, g.XlsxConnections.empty() ? 0 : 1);
  for (int32_t i = 0; i < FWorkbook->Get_SheetCount(); ++i) {
    const TSheet& sheet = *FWorkbook->Sheets->Get_Item(i);
    if (sheet.XlsxParts) sheet.XlsxParts->AddNotInXls(uses, i);
    int32_t fed = 0;
    for (int32_t k = 0; k < sheet.TableCount(); ++k)
      if (sheet.Tables->Item(k).QueryTable) ++fed;
    TMemberGuard::Add(uses, u"query tables feeding tables", i, fed);
  }
  TMemberGuard::RefuseAny(*FWorkbook, uses, u"not written to XLS yet");
}

} // namespace sarvex
