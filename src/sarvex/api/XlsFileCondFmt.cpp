// The conditional formats of the active sheet through the workbook API: public formats are
// checked and converted to the stored form on the way in, and built anew on the way out.
#include <memory>

#include "sarvex/api/XlsFile.h"
#include "sarvex/condfmt/ConditionalFormat.h"
#include "sarvex/condfmt/ConditionalFormatDXFList.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/VevParam.h"
#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {

// Every range must lie on the sheet, one row or column past the end allowed.
void CheckRanges(const TConditionalFormat& format) {
  for (const TXlsCellRange& r : format.Ranges) {
    if (r.IsNull()) TVevMessages::ThrowException(VevErr{28}, {u"nil"});
    for (const int32_t row : {r.Top, r.Bottom})
      if (row < 1 || row > TVevConsts::Get_Max_Rows() + 1) TVevMessages::ThrowException(VevErr::InvalidRow, {row});
    for (const int32_t col : {r.Left, r.Right})
      if (col < 1 || col > TVevConsts::Get_Max_Columns() + 1)
        TVevMessages::ThrowException(VevErr::InvalidColumn, {col});
  }
}

} // namespace

int32_t TXlsFile::Get_ConditionalFormatCount() {
  return Sheet(FActiveSheet).ConditionalFormats->Get_Count();
}

std::unique_ptr<TConditionalFormat> TXlsFile::GetConditionalFormat(int32_t index) {
  TConditionalFormatDXFList& list = *Sheet(FActiveSheet).ConditionalFormats;
  CheckRange(index, 1, list.Get_Count(), TVevParam::ConditionalFormatIndex);
  return std::make_unique<TConditionalFormat>(list.Get_Item(index - 1)->ToConditionalFormat(Globals()));
}

void TXlsFile::SetConditionalFormat(int32_t index, const TConditionalFormat& conditionalFormat) {
  TConditionalFormatDXFList& list = *Sheet(FActiveSheet).ConditionalFormats;
  CheckRange(index, 1, list.Get_Count(), TVevParam::ConditionalFormatIndex);
  CheckRanges(conditionalFormat);
  list.SetEntry(index - 1, TConditionalFormatDXF::FromConditionalFormat(this, Globals(), conditionalFormat));
}

void TXlsFile::AddConditionalFormat(const TConditionalFormat& conditionalFormat) {
  TConditionalFormatDXFList& list = *Sheet(FActiveSheet).ConditionalFormats;
  CheckRanges(conditionalFormat);
  list.Add(TConditionalFormatDXF::FromConditionalFormat(this, Globals(), conditionalFormat));
}

void TXlsFile::RemoveConditionalFormat(int32_t index) {
  Sheet(FActiveSheet).ConditionalFormats->RemoveAt(index - 1);
}

void TXlsFile::ClearConditionalFormatsInSheet() {
  Sheet(FActiveSheet).ConditionalFormats->Clear();
}

} // namespace sarvex
