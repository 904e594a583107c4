/*
 * Answers size and font queries for one sheet by passing them to the sheet, its column list, its
 * window and the workbook globals. Nothing is stored here, so a setter changes the workbook's own
 * state.
 */
#include "sarvex/workbook/RowColSize.h"

#include "sarvex/records/FontRecord.h"
#include "sarvex/records/Window.h"
#include "sarvex/records/XFRecord.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

int32_t RowColSize::DefaultRowHeightVisual(bool) const { return Sheet->VisualDefRowHeight(false); }

// Callers count rows from 1 and the sheet from 0, so row 1 asks for row 0; the size getters below
// shift in the same way.
bool RowColSize::IsEmptyRow(int32_t row) const { return !Sheet->Cells->HasRow(row - 1); }

int32_t RowColSize::GetRowHeight(int32_t row, bool hiddenIsZero) const { return Sheet->GetRowHeight(row - 1, hiddenIsZero); }

int32_t RowColSize::GetColWidth(int32_t col, bool hiddenIsZero) const { return Sheet->GetColWidth(col - 1, hiddenIsZero); }

TCachedFontWidth RowColSize::GetCachedFont0() const { return Sheet->Globals->FontWidthCache; }

// The cache lives in the workbook globals, so sheets sharing those globals also share the value
// set here.
void RowColSize::SetCachedFont0(const TCachedFontWidth& value) { Sheet->Globals->FontWidthCache = value; }

int32_t RowColSize::Get_DefaultColWidth() const { return Sheet->Columns->Get_DefColWidth(); }

void RowColSize::Set_DefaultColWidth(int32_t value) { Sheet->Columns->Set_DefColWidth(value); }

bool RowColSize::Get_ShowFormulaText() const {
  return Sheet->Window && Sheet->Window->Window2 && Sheet->Window->Window2->Get_ShowFormulaText();
}

void RowColSize::Set_ShowFormulaText(bool value) {
  if (!Sheet->Window || !Sheet->Window->Window2) XlsMessages::ThrowException(XlsErr::ErrInternal);
  Sheet->Window->Window2->Set_ShowFormulaText(value);
}

TVevFont RowColSize::GetDefaultFont() const {
  const TWorkbookGlobals& globals = *Sheet->Globals;
  // Font 0 serves when there is no cell format to take an index from.
  const int32_t fontIndex = globals.CellXF && globals.CellXF->Get_Count() > 0 ? globals.CellXF->Get_Item(0)->FontIndex : 0;
  return globals.Fonts->GetFont(fontIndex);
}

} // namespace sarvex
