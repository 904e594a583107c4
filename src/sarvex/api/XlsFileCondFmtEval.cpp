// The format a cell of the active sheet shows under its conditional formats, and the statistics
// of those formats going stale when cell values may have changed.
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/model/MiscRecordList.h"
#include "sarvex/model/Sheet.h"
#include "sarvex/model/Window.h"
#include "sarvex/model/SheetList.h"
#include "sarvex/model/Workbook.h"
#include "sarvex/model/XlsxTable.h"
#include "sarvex/model/condfmt/ConditionalFormatDXFList.h"
#include "sarvex/model/condfmt/ConditionalFormatEvaluation.h"
#include "sarvex/model/condfmt/DrawingConditionalFormat.h"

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
  // Table styles are not applied yet: a cell inside a table is refused rather than shown without
  // its table's format.
  if (applyTableStyles && sheet.Tables) {
    for (int32_t i = 0; i < sheet.Tables->Count(); ++i)
      if (sheet.Tables->Item(i).GetRange().HasRow(row - 1) && sheet.Tables->Item(i).GetRange().HasCol(col - 1))
        XlsMessages::ThrowException(XlsErr::ErrNotImplementedRecord, {u"table styles"});
  }
  if (!sheet.ConditionalFormats) return TVevFormat::Null();
  TConditionalFormatDXFList& list = *sheet.ConditionalFormats;
  TCondFmtEvalContext context;
  context.Xls = this;
  context.Sheet = FActiveSheet;
  context.Cells = sheet.Cells.get();
  context.Globals = &Globals();
  context.Dates1904 = Get_OptionsDates1904();
  context.SheetRightToLeft = SheetRightToLeft(sheet);
  context.Clock = LocalNow;
  return TConditionalFormatEvaluation::ConditionallyModifyFormat(list, context, format, row - 1, col - 1, drawingInfo);
}

void TXlsFile::ConditionalFormatsNeedRecalc() {
  if (!FWorkbook || !FWorkbook->Sheets) return;
  for (int32_t i = 0; i < FWorkbook->Sheets->Get_Count(); ++i) {
    TSheet* sheet = FWorkbook->Sheets->Get_Item(i);
    if (sheet && sheet->ConditionalFormats) sheet->ConditionalFormats->InvalidateRecalc();
  }
}

} // namespace sarvex
