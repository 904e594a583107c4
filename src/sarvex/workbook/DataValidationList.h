#pragma once
// The data validations of a sheet and the sheet-wide settings of its DVAL record.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "sarvex/workbook/DataValidation.h"

namespace sarvex {

// A DVAL record: the sheet-wide validation settings and the number of DV records after it.
class TDValRecord : public TxBaseRecord {
public:
  using TxBaseRecord::TxBaseRecord;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TDValRecord>(Id, Data); }
};

class TDataValidationList : public TSarvexObject {
public:
  static constexpr int32_t DValRecordId = 0x01B2;
  static constexpr size_t HeaderDataSize = 14;

  TDataValidationList() = default;
  TDataValidationList(const TDataValidationList&) = delete;
  TDataValidationList& operator=(const TDataValidationList&) = delete;

  // Keeps the first 14 bytes of a DVAL body (flags, window position, drop-down object).
  void LoadDVal(std::span<const uint8_t> body);
  int32_t Add(std::unique_ptr<TDataValidation> validation);
  int32_t Get_Count() const { return static_cast<int32_t>(FItems.size()); }
  TDataValidation* Get_Item(int32_t index) const;
  // Validations with a rectangle wholly inside range.
  int32_t GetCount(const TXlsCellRange& range) const;
  void Clear();
  // Drops the validation at the index (0 .. Count - 1).
  void RemoveAt(int32_t index);
  // The cells of range lose their validation; validations left without cells go.
  void ClearRange(const TXlsCellRange& range, bool dropHeaderWhenEmpty);
  void ShrinkList();
  // Validates range (0-based) with the settings: the new rule is built first, so a formula that
  // does not parse leaves the cells' former validation as it was. Equal settings share one rule.
  void AddRange(const TXlsCellRange& range, const TDataValidationInfo& info, TExcelFile* workbook, int32_t sheet,
                bool dropHeaderWhenEmpty, bool isXlsx, bool apiFlag, int32_t baseRow, int32_t baseCol);
  // Adds an already built validation to range: it joins a rule with the same settings.
  void AddRange(const TXlsCellRange& range, std::unique_ptr<TDataValidation> validation);
  // The first validation containing the 0-based cell, -1 for none; range becomes its rectangle,
  // 1-based.
  int32_t Find(int32_t row, int32_t col, TXlsCellRange& range) const;

  // Following the sheet.
  void InsertAndCopyRange(const TXlsCellRange& source, int32_t destRow, int32_t destCol, int32_t rowCount,
                          int32_t colCount, int32_t copyMode, TVevInsertMode insertMode, TSheetInfo& sheetInfo);
  // Raises what InsertAndCopyRange would raise (a copy outside the grid) and changes nothing.
  void CheckInsertAndCopyRange(const TXlsCellRange& source, int32_t destRow, int32_t destCol, int32_t rowCount,
                               int32_t colCount, int32_t copyMode, TVevInsertMode insertMode,
                               TSheetInfo& sheetInfo) const;
  void DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  void MoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges);
  // The cells of source (0-based) copied so that its first cell lands on (destRow, destCol):
  // the copied cells take the validation of their source cells, or lose theirs.
  void CopyRange(const TXlsCellRange& source, int32_t destRow, int32_t destCol);
  // CopyRange in two steps, for copies of a source that the copies themselves overwrite: the
  // validated pieces of source are taken once, as they are, and put at each destination. The
  // pieces name validations of this list, which keep their cells until the last copy is put.
  struct TRangeCopy {
    TXlsCellRange Source;
    // Each validation with a piece of source, in absolute cells.
    std::vector<std::pair<TDataValidation*, TXlsCellRange>> Pieces;
  };
  TRangeCopy TakeRange(const TXlsCellRange& source) const;
  void PutRange(const TRangeCopy& copy, int32_t destRow, int32_t destCol);

  std::unique_ptr<TDataValidationList> Clone(TSheetInfo* sheetInfo) const;
  // Appends copies of source's validations and takes its header; a source that is this list
  // raises the internal error.
  void CopyFrom(const TDataValidationList& source, TSheetInfo* sheetInfo);
  // The drop-down object of another sheet does not exist here.
  void ClearObjId();

  int32_t Get_xWindow() const { return HeaderInt(2); }
  int32_t Get_yWindow() const { return HeaderInt(6); }
  void Set_xWindow(int32_t value) { SetWindow(2, value); }
  void Set_yWindow(int32_t value) { SetWindow(6, value); }
  bool Get_DisablePrompts() const { return FHeaderData && ((*FHeaderData)[0] & 1) != 0; }
  void Set_DisablePrompts(bool value);
  bool HasHeaderData() const { return FHeaderData.has_value(); }

  // DVAL and the DV records for the whole sheet (null range) or the part inside range.
  int64_t TotalSize(const TXlsCellRange* range) const;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range) const;

  // Validations of one XLSX group: lists drawing on other sheets (x14) or the others.
  int32_t CountVersion(bool is2010) const;
  // Rules with cells whose texts are longer than a DV record holds: XLS files have no place for them.
  int32_t CountLongTexts() const;

private:
  int32_t HeaderInt(size_t pos) const;
  void SetWindow(size_t pos, int32_t value);
  std::vector<uint8_t>& HeaderData();

  std::vector<std::unique_ptr<TDataValidation>> FItems;
  std::optional<std::vector<uint8_t>> FHeaderData;
};

} // namespace sarvex
