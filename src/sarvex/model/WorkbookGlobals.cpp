/*
 * Creates the empty format stores, sheet directory and calculation options with the workbook, so
 * they exist before anything is read. The XF map alone is made on request and dropped again.
 */
#include "sarvex/model/WorkbookGlobals.h"

#include "sarvex/model/BoundSheetList.h"
#include "sarvex/model/FontRecord.h"
#include "sarvex/model/FormatRecord.h"
#include "sarvex/model/MiscRecordList.h"
#include "sarvex/model/StyleRecord.h"
#include "sarvex/model/XFRecordList.h"
#include "sarvex/styles/BorderList.h"
#include "sarvex/styles/PatternList.h"

namespace sarvex {

TWorkbookGlobals::TWorkbookGlobals()
    : BoundSheets(std::make_unique<TBoundSheetList>()), Fonts(std::make_unique<TFontRecordList>()),
      Formats(std::make_unique<TFormatRecordList>()), StyleXF(std::make_unique<TXFRecordList>()),
      CellXF(std::make_unique<TXFRecordList>()), Styles(std::make_unique<TStyleRecordList>()),
      Borders(std::make_unique<TBorderList>()), Patterns(std::make_unique<TPatternList>()),
      UnknownRecords(std::make_unique<TMiscRecordList>()), CalcOptions(std::make_unique<TCalcOptions>()) {}

// Defined here because the header only forward-declares the member types, and unique_ptr needs
// them complete to delete them.
TWorkbookGlobals::~TWorkbookGlobals() = default;

// The map is built over both lists, so they must exist first.
void TWorkbookGlobals::InitBiff8X() { XFMap = std::make_unique<TBiff8XFMap>(*StyleXF, *CellXF); }

void TWorkbookGlobals::DestroyBiff8X() { XFMap.reset(); }

} // namespace sarvex
