#pragma once
// Reads the first sheet of a built-in empty workbook into a new sheet. The XLS reader implements
// it: the model cannot see the record loader, so whoever inserts empty sheets hands one in.
#include "runtime/Stream.h"

namespace sarvex {

class TSheet;
class TWorkbookGlobals;

class ISheetTemplateLoader {
public:
  virtual ~ISheetTemplateLoader() = default;
  // workbookFile holds a compound file with a "Workbook" stream. Its globals section is skipped
  // (the workbook keeps its own) and its first sheet section is loaded into sheet.
  virtual void LoadFirstSheet(morvaine::runtime::TStream& workbookFile, TWorkbookGlobals& globals,
                              TSheet& sheet) const = 0;
};

} // namespace sarvex
