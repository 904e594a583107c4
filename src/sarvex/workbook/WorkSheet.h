#pragma once
// A worksheet: the common sheet with a worksheet column list; a worksheet whose WSBOOL dialog
// bit is set reports itself as a dialog sheet.
#include <memory>

#include "runtime/Stream.h"
#include "sarvex/workbook/Sheet.h"

namespace sarvex {

class ISheetTemplateLoader;

class TWorkSheet : public TSheet {
public:
  TWorkSheet(TWorkbookGlobals* globals, bool skipSettings, bool skipAll, const TGuid& sheetGuid);

  // A new stream, positioned at 0, holding the built-in empty workbook of the file format (the
  // 97-2003 one for a value other than v2007 to v2016).
  static std::unique_ptr<morvaine::runtime::TMemoryStream> GetEmptyWorkbook(TExcelFileFormat fileFormat);

  // A new worksheet with a new random id, filled from the first sheet of the built-in empty
  // workbook of the file format, its print settings reset and not selected. A failed load lets
  // the error through and returns nothing.
  static std::unique_ptr<TWorkSheet> CreateFromData(TWorkbookGlobals* globals, const ISheetTemplateLoader& loader,
                                                    TExcelFileFormat fileFormat);

  std::unique_ptr<TSheet> CreateSheet(TWorkbookGlobals* globals, bool skipSettings, bool skipAll,
                                      const TGuid& sheetGuid) const override;
  TSheetType Get_SheetType() const override;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) override;
  void SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, int32_t sheetIndex,
                         const TXlsCellRange* cellRange) override;
  // BOF, settings, columns, cells, window, selection and EOF in their Pocket Excel forms.
  void SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) override;
};

} // namespace sarvex
