#pragma once
// One data validation of a sheet: what a cell may hold, the messages shown, and the cells it
// covers. Read from and written to DV records; converted to and from TDataValidationInfo.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sarvex/core/DataValidationInfo.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/formula/CellFunctionData.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/records/BaseRecord.h"
#include "sarvex/records/Biff8Utils.h"
#include "sarvex/records/RangeRecord.h"
#include "sarvex/workbook/RangeEntry.h"

namespace sarvex {

class IDataStream;
class TExcelFile;
class TDeletedRanges;
class TSheetInfo;
class TWorkbookGlobals;
struct TSaveData;

// One rule of a sheet; its area is the range entry's list: up to 432 rectangles per DV record,
// single cells kept, rectangles fitted to the BIFF8 grid, touching ones joined.
// A DV record as loaded, its CONTINUE bytes appended: the validation reads its body.
class TDVRecord : public TRangeRecord {
public:
  using TRangeRecord::TRangeRecord;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TDVRecord>(Id, Data); }
};

class TDataValidation : public TRangeEntry {
public:
  static constexpr int32_t RecordId = 0x01BE;
  static constexpr int32_t MaxRangesPerRecord = 432;
  static constexpr int32_t MaxPromptTitleLen = TVevConsts::Get_Max_DvInputTitleLen();
  static constexpr int32_t MaxErrorTitleLen = TVevConsts::Get_Max_DvErrorTitleLen();
  static constexpr int32_t MaxPromptTextLen = TVevConsts::Get_Max_DvInputTextLen();
  static constexpr int32_t MaxErrorTextLen = TVevConsts::Get_Max_DvErrorTextLen();
  static constexpr int32_t MaxFormulaTextLen = 255;

  TDataValidation();
  TDataValidation(const TDataValidation&) = delete;
  TDataValidation& operator=(const TDataValidation&) = delete;

  int32_t DataType = 0;
  int32_t ConditionType = 0;
  std::unique_ptr<TParsedTokenList> Formula1;
  std::unique_ptr<TParsedTokenList> Formula2;
  bool AllowBlank = false;
  bool CellDropDown = false;
  bool StringList = false;
  bool ShowErrorMessage = false;
  std::u16string ErrorTitle, ErrorText;
  bool ShowInputMessage = false;
  std::u16string PromptTitle, PromptText;
  int32_t ErrorStyle = 2;
  int32_t ImeMode = 0;
  uint16_t Formula1Reserved = 0;
  uint16_t Formula2Reserved = 0;

  void Clear();

  // ---- BIFF8
  // Fills the validation from a whole DV body (continuations joined). Reads past the body raise
  // "Error reading record".
  void LoadFromBiff8(TWorkbookGlobals* globals, std::span<const uint8_t> data);
  void LoadFromStream(TBaseRecordLoader* loader, TxBaseRecord& record) override;
  // Raises when a formula the type and operator need is absent.
  void CheckNullFormulas() const;
  // Flags, texts and formulas: the bytes every DV record of this validation repeats.
  int32_t HeaderSize() const;
  // The DV records for the whole area, or for the rectangles wholly inside range.
  int32_t RecordCount(const TXlsCellRange* range) const;
  int64_t TotalSize() const override { return TotalSize(nullptr); }
  int64_t TotalRangeSize(const TXlsCellRange& cellRange) const override { return TotalSize(&cellRange); }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const override {
    SaveToStream(dataStream, saveData, nullptr);
  }
  void SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange& cellRange) const override {
    SaveToStream(dataStream, saveData, &cellRange);
  }
  int64_t TotalSize(const TXlsCellRange* range) const;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range) const;

  // ---- settings
  // A new validation from the API's settings. Workbook parses the formulas for the 1-based
  // sheet; baseRow/baseCol (0-based, -1 for none) anchor relative references of XLSX texts.
  // Texts that do not parse raise unless isXlsx or apiFlag is set.
  static std::unique_ptr<TDataValidation> CreateFromData(const TDataValidationInfo& info, TExcelFile* workbook,
                                                         int32_t sheet, bool isXlsx, bool apiFlag, int32_t baseRow,
                                                         int32_t baseCol);
  // The settings; formulas printed relative to A1, or with isXlsx to the area's base cell, in
  // the XLSX form (no "=") when isXlsx.
  TDataValidationInfo GetDataValidationInfo(const TWorkbookGlobals* globals, bool isXlsx) const;
  // Same settings and formulas; the covered cells do not count.
  bool IsDvInfo(const TDataValidation& other) const;
  // A list whose values come from another sheet: XLSX keeps it in the x14 extension.
  bool Is2010Entry() const;
  // A formula holds a text longer than the 255 characters a DV record holds.
  bool HasLongTexts() const;
  // What a DV record cannot hold (the above): left out of XLS files. References to other sheets
  // are written as 3-D references.
  bool NotInXls() const { return HasLongTexts(); }
  // The rectangles an XLS save writes: those that start past the last row or column of an XLS
  // sheet are left out and those that end past it are cut (Biff8Utils::FitInXlsGrid); the fit of
  // the whole rule, which is left out when nothing is left or its formulas' base cell would move.
  Biff8Utils::TXlsFit XlsRanges(std::vector<TXlsCellRange>& ranges) const;
  static TFmReturnType GetDvReturnType(int32_t dataType) {
    return dataType == 3 ? TFmReturnType::Ref : TFmReturnType::Value;
  }

  std::unique_ptr<TDataValidation> Clone(TSheetInfo* sheetInfo) const {
    return std::unique_ptr<TDataValidation>(static_cast<TDataValidation*>(DoCopyTo(sheetInfo).release()));
  }
  // The range entry's copy, with formulas made for the destination workbook and sheets.
  std::unique_ptr<TRangeEntry> DoCopyTo(TSheetInfo* sheetInfo) const override;
  std::unique_ptr<TRangeEntry> MemberwiseClone() const override;

  // ---- area (0-based rectangles)
  std::vector<TXlsCellRange> Ranges() const { return RangeValueList->GetXlsCellRanges(false); }
  bool IsEmpty() const { return RangeValueList->Get_Count() == 0; }
  // Appended, or joined into a rectangle it extends in one direction.
  void AddRange(const TXlsCellRange& range);
  // A rectangle as read, without joining.
  void AddRangeForced(const TXlsCellRange& range);
  // The last rectangle that contains the cell, 1-based; false when none does.
  bool Contains(int32_t row, int32_t col, TXlsCellRange& range) const;
  // The base cell of the area: the one relative references count from.
  void MinCell(int32_t& row, int32_t& col) const;

  // ---- following the sheet: the area and the formulas
  void ArrangeInsertRange(const TXlsCellRange& block, int32_t rowCount, int32_t colCount,
                          TSheetInfo& sheetInfo) override;
  void InsertAndCopyRange(const TXlsCellRange& source, int32_t destRow, int32_t destCol, int32_t rowCount,
                          int32_t colCount, int32_t copyMode, TVevInsertMode insertMode,
                          TSheetInfo& sheetInfo) override;
  void MoveRange(const TXlsCellRange& block, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) override;
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges) override;
  // Only the formulas follow cells inserted or deleted.
  void ArrangeFormulasInsert(const TXlsCellRange& block, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);

protected:
  // The shift, then, unless copyMode is 2, the parts of the area inside the source copied into
  // every inserted copy.
  void InsertAndCopyArea(TRangeValuesList& list, const TXlsCellRange& source, int32_t destRow, int32_t destCol,
                         int32_t rowCount, int32_t colCount, int32_t copyMode, TVevInsertMode insertMode,
                         TSheetInfo& sheetInfo) const override;

private:
  void WriteHeader(TWorkbookGlobals* globals, IDataStream* dataStream, int32_t& headerSize) const;
  std::vector<TXlsCellRange> RangesInside(const TXlsCellRange* range) const;
};

} // namespace sarvex
