// The format a cell of the active sheet shows under its conditional formats, and the statistics
// of those formats going stale when cell values may have changed.
#include "sarvex/api/XlsFile.h"
#include "sarvex/api/XlsxReaderFactory.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/records/Window.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/TableStyle.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/workbook/XlsxTable.h"
#include "sarvex/condfmt/ConditionalFormatDXFList.h"
#include "sarvex/condfmt/ConditionalFormatEvaluation.h"
#include "sarvex/condfmt/DrawingConditionalFormat.h"

namespace sarvex {

namespace {

// The sheet is shown right to left (the window's display flag).
bool SheetRightToLeft(const TSheet& sheet) {
  constexpr int32_t DisplayRightToLeft = 0x0040;
  return sheet.Window && sheet.Window->Window2 && (sheet.Window->Window2->Get_Flags() & DisplayRightToLeft) != 0;
}

} // namespace

TVevFormat TXlsFile::ConditionallyModifyFormat(const TVevFormat& format, int32_t row, int32_t col,
                                               bool applyTableStyles,
                                               std::unique_ptr<TConditionalFormatDrawingInfo>& drawingInfo) {
  drawingInfo.reset();
  CheckFileOpen();
  CheckRowAndCol(row, col);
  TSheet& sheet = Sheet(FActiveSheet);
  // Table styles by name: the workbook's own first, then those the applications provide.
  const TWorkbookGlobals& g = Globals();
  const TTableStyleLookup lookup = [this, &g](std::u16string_view name, const TXlsxTableStyleRecord*& style,
                                              const TDXFRecordList*& dxfs) {
    if (g.XlsxTableStyles && g.DXFList) {
      if (const TXlsxTableStyleRecord* custom = g.XlsxTableStyles->TryGetValue(name)) {
        style = custom;
        dxfs = g.DXFList.get();
        return true;
      }
    }
    return XlsxReader && XlsxReader->TryGetBuiltinTableStyle(name, style, dxfs);
  };
  TCondFmtEvalContext context;
  context.Xls = this;
  context.Sheet = FActiveSheet;
  context.Cells = sheet.Cells.get();
  context.Globals = &Globals();
  context.Dates1904 = Get_OptionsDates1904();
  context.SheetRightToLeft = SheetRightToLeft(sheet);
  context.Clock = LocalNow;
  return sheet.ConditionallyModifyFormatXlsx(format, row - 1, col - 1, applyTableStyles, lookup,
                                             GetFormat(0).Font.Color, context, drawingInfo);
}

void TXlsFile::ConditionalFormatsNeedRecalc() {
  if (FWorkbook && FWorkbook->Sheets) FWorkbook->Sheets->ConditionalFormatsNeedRecalc();
}

} // namespace sarvex
