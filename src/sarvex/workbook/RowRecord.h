#pragma once
// The row record (height, format, hidden and outline state of a row) and the row list of a
// worksheet, which holds the row's cells and its row record.
#include <cstdint>
#include <memory>
#include <span>

#include "sarvex/records/FutureStorage.h"
#include "sarvex/workbook/BaseRowColList.h"

namespace sarvex {

class IBiff8XFMap;

class TRowRecord : public TBaseRowColRecord {
public:
  // A plain row of the given height.
  explicit TRowRecord(int32_t height);
  TRowRecord(int32_t xf, bool formatted, int32_t height, bool customHeight, bool collapsed, bool hidden,
             int32_t outlineLevel, bool phonetic, bool thickTop, bool thickBottom);
  // From the body of a ROW record; xfMap may be null.
  static std::unique_ptr<TRowRecord> CreateFromBiff8(std::span<const uint8_t> data, const IBiff8XFMap* xfMap);
  // The same into a plain row record (as made by TRowRecord(0)); data holds at least 16 bytes.
  void LoadFromBiff8(std::span<const uint8_t> data, const IBiff8XFMap* xfMap);
  // Every field, the autofit ones included; the preserved XML as a copy of its own.
  TRowRecord(const TRowRecord& other);
  TRowRecord& operator=(const TRowRecord&) = delete;

  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TRowRecord>(*this); }
  int32_t Get_GetId() const override { return 0x0208; }
  // Rows are written only through the forms that know the row and its column span.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  // Pocket Excel ROW: row, height (at most 8192), hidden flag (formatted rows only) and format.
  void SaveToPxl(TPxlStream& pxlStream, int32_t row, TPxlSaveData& saveData) const override;
  // The ROW record with its header.
  static constexpr int32_t RecordSize = 20;
  int32_t TotalSizeNoHeaders() const override { return RecordSize - 4; }
  int32_t GetPxlId() const override { return 8; }

  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row, int32_t firstCol, int32_t colLimit) const;
  void SaveToBuffer(TRecordBuffer& buffer, TSaveData& saveData, int32_t row, int32_t firstCol, int32_t colLimit) const;
  // The span is the used columns of the row's group (first, one past the last), cut to the
  // saved range's columns.
  void SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, int32_t groupMinCol, int32_t groupMaxCol,
                         int32_t row, int32_t rangeLeft, int32_t rangeRight) const;
  void SaveRangeToBuffer(TRecordBuffer& buffer, TSaveData& saveData, int32_t groupMinCol, int32_t groupMaxCol,
                         int32_t row, int32_t rangeLeft, int32_t rangeRight) const;

  int32_t Get_Height() const { return Height; }
  void Set_Height(int32_t value);
  void ManualHeight() { Options |= 0x40; }
  void AutoHeight() { Options &= static_cast<uint8_t>(~0x40); }
  bool IsAutoHeight() const { return (Options & 0x40) == 0; }
  void Hide(bool value);
  bool IsHidden() const { return (Options & 0x20) != 0; }
  bool IsCollapsed() const { return (Options & 0x10) != 0; }
  bool IsFormatted() const { return (Options & 0x80) != 0; }
  int32_t Get_XF() const { return IsFormatted() ? XF : 0; }
  void Set_XF(int32_t value) {
    XF = value;
    Options |= 0x80;
  }
  int32_t GetOptions() const { return Options + 0x100; }
  void SetOptions(int32_t value) { Options = static_cast<uint8_t>(value); }
  int32_t GetRowOutlineLevel() const { return Options & 0x07; }
  void SetRowOutlineLevel(int32_t level) { Options = static_cast<uint8_t>((Options & ~0x07) | (level & 0x07)); }
  // Mode 0 keeps the collapsed mark, 1 sets it, 2 clears it.
  void Collapse(int32_t level, int32_t childrenMode, bool isNode);
  bool IsModified(int32_t defaultHeight, bool defaultHidden) const;
  // Keeps an unrecognised child of the XLSX row element for writing back.
  void AddFutureStorage(std::unique_ptr<TFutureStorageRecord> content) {
    if (content) TFutureStorage::Add(Extras().FutureStorage, std::move(content));
  }
  // Unrecognised children of the XLSX row element; null when there are none.
  const TFutureStorage* FutureStorage() const { return FExtras ? FExtras->FutureStorage.get() : nullptr; }

  // The options a fit of marked rows uses for this row (MarkRowForAutofit).
  struct TAutofitSettings {
    double Adjustment = 0;
    int32_t AdjustmentFixed = 0;
    int32_t MinHeight = 0;
    int32_t MaxHeight = 0;
    bool operator==(const TAutofitSettings&) const = default;
  };
  TAutofitSettings AutofitSettings() const { return FExtras ? FExtras->Autofit : TAutofitSettings(); }
  void SetAutofitSettings(const TAutofitSettings& value);
  // The level of the rows kept together on one printed page that this row belongs to (0: none).
  int32_t KeepTogether() const { return FExtras ? FExtras->KeepTogether : 0; }
  void SetKeepTogether(int32_t level);

  // Ordered so the fields pack without holes: a sheet holds one of these for every row.
  uint8_t Options = 0;
  bool ThickTop = false;
  bool ThickBottom = false;
  bool Phonetic = false;
  bool MarkForAutofit = false;
  bool HasMergedCell = false;
  uint16_t Height = 0;
  int32_t XF = 0;
  uint16_t Reserved = 0;
  // Made in room its sheet lends (TCellList): it ends there when released (TRowRecordPtr). Not
  // copied: a copy is made on the heap.
  bool InLentRoom = false;

private:
  // What few rows have, kept apart so that a row record takes 32 bytes.
  struct TExtras {
    TAutofitSettings Autofit;
    int32_t KeepTogether = 0;
    std::unique_ptr<TFutureStorage> FutureStorage;
  };
  TExtras& Extras() {
    if (!FExtras) FExtras = std::make_unique<TExtras>();
    return *FExtras;
  }
  std::unique_ptr<TExtras> FExtras;
};
static_assert(sizeof(void*) != 8 || sizeof(TRowRecord) == 32, "a row record is 32 bytes on 64-bit targets");

// Owns a row record: deletes it, or only ends it when it lies in lent room.
struct TRowRecordRelease {
  TRowRecordRelease() = default;
  template <class U>
  TRowRecordRelease(const std::default_delete<U>&) noexcept {}
  void operator()(TRowRecord* record) const noexcept {
    if (record->InLentRoom)
      record->~TRowRecord();
    else
      std::unique_ptr<TRowRecord> owned(record);
  }
};
using TRowRecordPtr = std::unique_ptr<TRowRecord, TRowRecordRelease>;

class TCellAndRowRecordList : public TCellRecordList {
public:
  explicit TCellAndRowRecordList(TFormulaCache* formulaCache, int32_t capacity = 0)
      : TCellRecordList(formulaCache, capacity) {}

  bool Get_CanJoinRecords() const override { return true; }
  bool HasData() const override { return Count() > 0 || RowRecord != nullptr; }
  int64_t TotalRangeSize(const TXlsCellRange& range) const override;
  void CopyFrom(const TBaseRowColRecordList* source, TSheetInfo* sheetInfo) override;
  void UpdateCopy(TBaseRowColRecordList* source, TSheetInfo* sheetInfo, bool withRow) override;
  void UpdateRow(TBaseRowColRecordList* source) override;

  int32_t Get_rMinCol() const { return static_cast<int32_t>((FColSpan >> 16) & 0x3FFF); }
  void Set_rMinCol(int32_t value) { FColSpan = (FColSpan & 0xC000FFFFu) | (static_cast<uint32_t>(value & 0x3FFF) << 16); }
  int32_t Get_rMaxCol() const { return static_cast<int32_t>(FColSpan & 0x3FFF); }
  void Set_rMaxCol(int32_t value) { FColSpan = (FColSpan & 0xFFFFC000u) | static_cast<uint32_t>(value & 0x3FFF); }

  TRowRecordPtr RowRecord;

  // A row made in room its sheet lends (TCellList), which stays the sheet's: it ends there when
  // released, and a row given to another store moves out of it first (TakenOutOfRoom), its row
  // record and its cells' number records too when they lie there.
  void MarkInLentRoom() { FInLentRoom = true; }
  void Release() noexcept override;
  TRowListPtr TakenOutOfRoom() override;

private:
  uint32_t FColSpan = 0;
  bool FInLentRoom = false;
};

} // namespace sarvex
