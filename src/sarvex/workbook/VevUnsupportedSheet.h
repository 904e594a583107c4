#pragma once
// A sheet substream the model does not understand (a module sheet, and chart sheets until charts
// are modelled): its records are kept as read, nested BOF/EOF blocks included, and written back
// byte for byte whatever the range.
#include <memory>

#include "sarvex/workbook/Sheet.h"

namespace sarvex {

class TVevUnsupportedSheet : public TSheet {
public:
  TVevUnsupportedSheet(TWorkbookGlobals* globals, bool skipSettings, bool skipAll, const TGuid& sheetGuid);

  std::unique_ptr<TSheet> CreateSheet(TWorkbookGlobals* globals, bool skipSettings, bool skipAll,
                                      const TGuid& sheetGuid) const override;
  TSheetType Get_SheetType() const override { return TSheetType::Other; }
  // BOF size plus the kept records.
  int64_t TotalSize(TEncryptionData* encryption, bool sstFlag) const override;
  int64_t TotalRangeSize(int32_t sheetIndex, const TXlsCellRange* cellRange, TEncryptionData* encryption,
                         bool sstFlag) const override;
  // Reads records up to the EOF that matches the given BOF.
  void LoadFromStream(TBaseRecordLoader& recordLoader, std::unique_ptr<TBOFRecord> first) override;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) override;
  void SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, int32_t sheetIndex,
                         const TXlsCellRange* cellRange) override;
};

} // namespace sarvex
