#pragma once
// The records of a sheet's settings block and the other small sheet records: print flags,
// outline gutters, default row height, WSBOOL options, SYNC, LPR, DIMENSIONS, the auto-filter
// records, FILTERMODE and UNITS.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sarvex/core/Guid.h"
#include "sarvex/records/BaseRecord.h"

namespace sarvex {

struct TPrintHeadersRecord {
  static void SaveRecord(IDataStream& dataStream, bool value);
};

struct TPrintGridLinesRecord {
  static void SaveRecord(IDataStream& dataStream, bool value);
};

// GUTS: sizes of the outline gutters and the numbers of outline levels.
class TGutsRecord : public TxBaseRecord {
public:
  // Created empty: all zeros, to be recomputed before saving.
  TGutsRecord();
  // Loaded: kept as read until an outline level changes.
  TGutsRecord(int32_t id, std::vector<uint8_t> data);

  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;

  int32_t Get_RowLevel() const { return GetWord(4); }
  int32_t Get_ColLevel() const { return GetWord(6); }
  // Level 0 or below clears the gutter; 1..7 stores (L + 1) × 12 + 17 and L + 1 levels; 8 and
  // above store the values of 7.
  void Set_RowLevel(int32_t level) { SetLevel(0, 4, level); }
  void Set_ColLevel(int32_t level) { SetLevel(2, 6, level); }

  bool RecalcGuts = false;

private:
  void SetLevel(int32_t gutterPos, int32_t levelPos, int32_t level);
};

// DEFAULTROWHEIGHT: option flags (bit 1: empty rows are hidden) and height in twips.
class TDefaultRowHeightRecord : public TxBaseRecord {
public:
  TDefaultRowHeightRecord();
  TDefaultRowHeightRecord(int32_t id, std::vector<uint8_t> data);

  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;

  // Pocket Excel DEFAULTROWHEIGHT: 1 when rows are hidden by default (flag bit 1), and the height.
  void SaveToPxl(TPxlStream& pxlStream, int32_t row, TPxlSaveData& saveData) const override;

  int32_t Get_Height() const { return GetWord(2); }
  void Set_Height(int32_t value) { SetWord(2, value); }
  int32_t Get_Flags() const { return GetWord(0); }
  void Set_Flags(int32_t value) { SetWord(0, value); }
};

// The WSBOOL options of a sheet.
struct TWsBool {
  bool ShowAutoBreaks = true;
  bool Dialog = false;
  bool ApplyStyles = false;
  bool RowSumsBelow = true;
  bool ColSumsRight = true;
  bool FitToPage = false;
  bool DisplayGuts = true;
  bool SyncHoriz = false;
  bool SyncVert = false;
  bool AltExprEval = false;
  bool AltFormulaEntry = false;

  void Init() { *this = TWsBool(); }
  uint16_t ToWord() const;
};

struct TWsBoolRecord {
  static constexpr int32_t StandardSize = 6;
  // Outline symbols are read from either of bits 10 and 11; raises a range error on a body
  // shorter than two bytes.
  static TWsBool GetData(std::span<const uint8_t> data);
  static void SaveWsBool(IDataStream& dataStream, const TWsBool& value);
};

// SYNC: the top-left cell of synchronised scrolling.
class TSyncRecord : public TBaseRecord {
public:
  // Raises the invalid-file error on a body shorter than four bytes.
  explicit TSyncRecord(std::span<const uint8_t> data);
  TSyncRecord(int32_t row, int32_t col) : Row(row), Col(col) {}

  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo*) const override { return std::make_unique<TSyncRecord>(Row, Col); }
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TSyncRecord>(Row, Col); }
  int32_t Get_GetId() const override { return 0x0097; }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  int32_t TotalSize() const override { return 8; }
  int32_t TotalSizeNoHeaders() const override { return 4; }

  int32_t Row;
  int32_t Col;
};

class TLprRecord : public TxBaseRecord {
public:
  using TxBaseRecord::TxBaseRecord;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TLprRecord>(Id, Data); }
};

// A loaded DIMENSIONS record; the cell store writes its own from the used range.
class TDimensionsRecord : public TxBaseRecord {
public:
  // Raises the invalid-file error on a body shorter than 14 bytes.
  TDimensionsRecord(int32_t id, std::vector<uint8_t> data);
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TDimensionsRecord>(Id, Data); }

  int64_t FirstRow() const { return GetCardinal(0); }
  int64_t LastRow() const { return GetCardinal(4); }
  int32_t FirstCol() const { return GetWord(8); }
  int32_t LastCol() const { return GetWord(10); }

  // Rows are cut to 0..65535 (first) and 0..65536 (last + 1), columns to 0..255 and 0..256.
  static void WriteDimensions(IDataStream& dataStream, int32_t firstRow, int32_t lastRow, int32_t firstCol,
                              int32_t lastCol);
  static constexpr int32_t DimensionsSize = 18;
};

struct TAutoFilterInfoRecord {
  static void SaveRecord(IDataStream& dataStream, int32_t count);
};

class TAutoFilterRecord : public TxBaseRecord {
public:
  using TxBaseRecord::TxBaseRecord;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TAutoFilterRecord>(Id, Data); }
};

class TAutoFilter12Record : public TxBaseRecord {
public:
  using TxBaseRecord::TxBaseRecord;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TAutoFilter12Record>(Id, Data); }
  // False for a body too short to say.
  bool Get_IsSheetAutoFilter() const;
  // The custom view's identifier; the empty identifier for a body too short to hold one.
  TGuid Get_CustomView() const;
};

struct TFilterModeRecord {
  static constexpr int32_t StandardSize = 4;
  static void SaveRecord(IDataStream& dataStream);
};

struct TUnitsRecord {
  static void SaveRecord(IDataStream& dataStream, int32_t value);
};

} // namespace sarvex
