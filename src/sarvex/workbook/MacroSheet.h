#pragma once
// An Excel 4.0 macro sheet: the common sheet with a macro-sheet cell list and its own
// international flag, which puts an INTL record right after the BOF.
#include <memory>

#include "sarvex/workbook/Sheet.h"

namespace sarvex {

class TMacroSheet : public TSheet {
public:
  TMacroSheet(TWorkbookGlobals* globals, bool skipSettings, bool skipAll, const TGuid& sheetGuid);

  std::unique_ptr<TSheet> CreateSheet(TWorkbookGlobals* globals, bool skipSettings, bool skipAll,
                                      const TGuid& sheetGuid) const override;
  TSheetType Get_SheetType() const override { return TSheetType::Macro; }
  bool Get_International() const override { return International; }
  void Set_International(bool value) override { International = value; }
  void DoExtraCopy(TSheet& dest, TSheetInfo* sheetInfo, bool copyAll) const override;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) override;
  void SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, int32_t sheetIndex,
                         const TXlsCellRange* cellRange) override;

  bool International = false;
};

} // namespace sarvex
