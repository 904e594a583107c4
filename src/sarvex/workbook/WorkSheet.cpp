/*
 * Builds worksheets, either bare or filled from the built-in empty workbook, and writes them out.
 * Both stream saves go through the inherited SaveGenericSheet and differ only in the range they
 * pass. The Pocket Excel save instead writes its sections here, one by one.
 */
#include "sarvex/workbook/WorkSheet.h"

#include "sarvex/core/Guid.h"
#include "sarvex/records/Window.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/workbook/EmptyWorkbooks.h"
#include "sarvex/workbook/SheetGlobals.h"
#include "sarvex/workbook/SheetTemplateLoader.h"

namespace sarvex {

TWorkSheet::TWorkSheet(TWorkbookGlobals* globals, bool skipSettings, bool skipAll, const TGuid& sheetGuid)
    : TSheet(globals, skipSettings, skipAll, sheetGuid, false) {
  if (Columns) Columns->IsWorksheet = true;
}

std::unique_ptr<morvaine::runtime::TMemoryStream> TWorkSheet::GetEmptyWorkbook(TExcelFileFormat fileFormat) {
  const std::span<const uint8_t> bytes = GetEmptyWorkbookBytes(fileFormat);
  // The stream gets its own copy of the bytes, so it does not depend on the built-in data.
  return std::make_unique<morvaine::runtime::TMemoryStream>(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::unique_ptr<TWorkSheet> TWorkSheet::CreateFromData(TWorkbookGlobals* globals, const ISheetTemplateLoader& loader,
                                                       TExcelFileFormat fileFormat) {
  const std::unique_ptr<morvaine::runtime::TMemoryStream> data = GetEmptyWorkbook(fileFormat);
  auto sheet = std::make_unique<TWorkSheet>(globals, false, false, NewGuid());
  loader.LoadFirstSheet(*data, *globals, *sheet);
  // Both adjustments must follow the load, since they change what the template has just put into
  // the sheet. If the load throws, the unique_ptr frees the partly filled sheet.
  sheet->ResetSheetSettings();
  sheet->Set_Selected(false);
  return sheet;
}

std::unique_ptr<TSheet> TWorkSheet::CreateSheet(TWorkbookGlobals* globals, bool skipSettings, bool skipAll,
                                                const TGuid& sheetGuid) const {
  return std::make_unique<TWorkSheet>(globals, skipSettings, skipAll, sheetGuid);
}

TSheetType TWorkSheet::Get_SheetType() const {
  // Without a SheetGlobals the dialog bit cannot be read, and the sheet counts as a plain
  // worksheet.
  return SheetGlobals && SheetGlobals->WsBool.Dialog ? TSheetType::Dialog : TSheetType::Worksheet;
}

void TWorkSheet::SaveToStream(IDataStream& dataStream, TSaveData& saveData) {
  // A null range stands for the whole sheet, so SaveRangeToStream called with a null cellRange
  // writes the same as this.
  SaveGenericSheet(dataStream, saveData, nullptr);
}

void TWorkSheet::SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, int32_t,
                                   const TXlsCellRange* cellRange) {
  SaveGenericSheet(dataStream, saveData, cellRange);
}

void TWorkSheet::SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) {
  // Tested before the first write, so a sheet without its BOF or EOF leaves the stream untouched.
  if (!BOF || !EOF_) XlsMessages::ThrowException(XlsErr::ErrSectionNotLoaded);
  BOF->SaveToPxl(pxlStream, 0, saveData);
  SheetGlobals->SaveToPxl(pxlStream, saveData);
  Columns->SaveToPxl(pxlStream, saveData);
  Cells->SaveToPxl(pxlStream, saveData);
  Window->SaveToPxl(pxlStream, saveData);
  Window->Selection->SaveToPxl(pxlStream);
  EOF_->SaveToPxl(pxlStream, 0, saveData);
}

} // namespace sarvex
