#pragma once
// Loads the first sheet of a built-in empty workbook with the BIFF8 record loader.
#include "sarvex/workbook/SheetTemplateLoader.h"

namespace sarvex {

class TXlsSheetTemplateLoader : public ISheetTemplateLoader {
public:
  void LoadFirstSheet(morvaine::runtime::TStream& workbookFile, TWorkbookGlobals& globals,
                      TSheet& sheet) const override;
};

} // namespace sarvex
