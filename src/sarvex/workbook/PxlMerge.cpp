// A Pocket Excel workbook, read into a workbook of its own, merged into a new file.
#include "sarvex/records/FontRecord.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/workbook/BoundSheetList.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/Workbook.h"

namespace sarvex {

void TWorkbook::MergeFromPxlWorkbook(TWorkbook& other) {
  if (other.Sheets->Get_Count() != Sheets->Get_Count() || other.Globals->Get_SheetCount() != Globals->Get_SheetCount())
    XlsMessages::ThrowException(XlsErr::ErrInternal);
  Globals->MergeFromPxlGlobals(*other.Globals);
  Sheets->MergeFromPxlSheets(*other.Sheets);
}

void TWorkbookGlobals::MergeFromPxlGlobals(TWorkbookGlobals& other) {
  // The first font of the file replaces this one's first; each other one is found in this list or
  // added to it.
  const std::vector<int32_t> fontIndexes = Fonts->MergeFromPxlFont(*other.Fonts);
  const TXFGlobals source = other.XFGlobals();
  TXFGlobals dest = XFGlobals();
  // The file's cell formats take the place of this new file's, so that its format n stays n and a
  // file saved from a workbook does not bring that workbook's formats back twice.
  if (other.CellXF->Get_Count() > 0) CellXF->Clear();
  CellXF->MergeFromPxlXF(*other.CellXF, fontIndexes, source, dest);
  // Sheet names are given in two steps, so that no new name meets an old one still in place.
  const int32_t count = std::min(Get_SheetCount(), other.Get_SheetCount());
  for (int32_t i = 0; i < count; ++i) {
    std::u16string placeholder = u"\x01";
    placeholder += static_cast<char16_t>(u'0' + i % 10);
    placeholder += static_cast<char16_t>(0x100 + i);
    BoundSheets->SheetNames.Rename(BoundSheets->BoundSheets.GetSheetName(i), placeholder);
    BoundSheets->BoundSheets.SetSheetName(i, placeholder);
  }
  for (int32_t i = 0; i < count; ++i) SetSheetName(i, other.GetSheetName(i));
  Names->MergeFromPxlNames(*other.Names);
}

} // namespace sarvex
