#pragma once
// Value records of cells: the cell-record base and the blank, number, RK, boolean-or-error and
// text records. A record holds only the value; row, column and format live in the cell entry.
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/core/CellValue.h"
#include "sarvex/records/BaseRowColRecord.h"

namespace sarvex {

class TExcelFile;
class TPxlStream;
class TPxlSaveData;
class ICellList;
class IXlsxCellOutput;
// A cell text in Pocket Excel form: at most 255 characters with a 16-bit count.
void PxlCellText(TPxlStream& pxlStream, std::u16string_view text, TPxlSaveData& saveData);

class TCellRecord : public TBaseRowColRecord {
public:
  TCellRecord* AsCellRecord() override { return this; }
  // Row, column and cell format.
  int32_t TotalSizeNoHeaders() const override { return 6; }
  // The cell's value; workbook resolves the fonts of rich text and may be null.
  virtual TCellValue GetValue(TExcelFile* workbook) const { return TCellValue::Empty(); }
  // The value as a number; kind is the value kind (0 empty, 1 number, 3 text, 4 boolean,
  // 5 error), err the error code or 255.
  virtual double GetNumericValue(int32_t& kind, int32_t& err) const = 0;
  // Parts of a MULRK or MULBLANK record; cells that cannot be joined write nothing.
  virtual void SaveFirstMul(IDataStream& dataStream, TSaveData& saveData, int32_t row, int32_t firstCol, int32_t xf,
                            int32_t recordLength) const {}
  virtual void SaveMidMul(IDataStream& dataStream, int32_t xf, TSaveData& saveData) const {}
  virtual void SaveLastMul(IDataStream& dataStream, int32_t lastCol, int32_t xf, TSaveData& saveData) const {}
  virtual int32_t TotalSizeFirst() const { return TotalSize(); }
  virtual int32_t TotalSizeMid() const { return TotalSize(); }
  virtual int32_t TotalSizeLast() const { return TotalSize(); }
  // The type attribute and the value inside the XLSX "c" element the sheet writer opened.
  // A record with no XLSX form raises the internal error.
  virtual void SaveToXlsx(IXlsxCellOutput& output, int32_t row, bool dates1904, const ICellList* cells) const;
};

// The blank cell. All blank cells share one instance, which releasing never frees.
class TBlankRecord : public TCellRecord {
public:
  static TBlankRecord* Shared();

  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TBlankRecord>(); }
  int32_t Get_GetId() const override { return 0x0201; }
  void ReleaseRecVirt() override;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override {}
  int32_t GetPxlId() const override { return 1; }
  int32_t CellType() const override { return 2; }
  double GetNumericValue(int32_t& kind, int32_t& err) const override;
  void SaveFirstMul(IDataStream& dataStream, TSaveData& saveData, int32_t row, int32_t firstCol, int32_t xf,
                    int32_t recordLength) const override;
  void SaveMidMul(IDataStream& dataStream, int32_t xf, TSaveData& saveData) const override;
  void SaveLastMul(IDataStream& dataStream, int32_t lastCol, int32_t xf, TSaveData& saveData) const override;
  int32_t TotalSizeFirst() const override { return 10; }
  int32_t TotalSizeMid() const override { return 2; }
  int32_t TotalSizeLast() const override { return 4; }
  // A blank cell has no value: the element stays empty.
  void SaveToXlsx(IXlsxCellOutput&, int32_t, bool, const ICellList*) const override {}
};

class TNumberRecord final : public TCellRecord {
public:
  explicit TNumberRecord(double value) : Value(value) {}
  // A copy is its copier's own, from the heap, also of a record in lent room.
  TNumberRecord(const TNumberRecord& other) : TCellRecord(other), Value(other.Value) {}
  TNumberRecord& operator=(const TNumberRecord&) = delete;
  // The 8-byte double.
  void SaveToPxl(TPxlStream& pxlStream, int32_t row, TPxlSaveData& saveData) const override;
  // From the body of a NUMBER record.
  static std::unique_ptr<TNumberRecord> CreateFromBiff8(std::span<const uint8_t> data);
  // The value of a NUMBER record's body.
  static double ValueFromBiff8(std::span<const uint8_t> data);
  // A record in lent room only ends there.
  void ReleaseRecVirt() override {
    if (InLentRoom)
      this->~TNumberRecord();
    else
      TCellRecord::ReleaseRecVirt();
  }

  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TNumberRecord>(*this); }
  int32_t Get_GetId() const override { return 0x0203; }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  int32_t TotalSizeNoHeaders() const override { return 14; }
  int32_t GetPxlId() const override { return 3; }
  TCellValue GetValue(TExcelFile*) const override { return TCellValue(Value); }
  double GetNumericValue(int32_t& kind, int32_t& err) const override;
  void SaveToXlsx(IXlsxCellOutput& output, int32_t row, bool dates1904, const ICellList* cells) const override;

  double Value;
  // Made in room a sheet lends its file's cells (TCellList::NewLoadedNumber), which stays the
  // sheet's: a row given to another store takes a copy out of it.
  bool InLentRoom = false;
};

// A number in the 32-bit RK form. Cell entries keep RK values inline, so these objects only
// live until an entry takes their value.
class TRKRecord : public TCellRecord {
public:
  // Raises "Invalid cell value" when the number has no RK form.
  explicit TRKRecord(double value);
  static std::unique_ptr<TRKRecord> CreateFromRK(int32_t rk);
  static std::unique_ptr<TRKRecord> CreateFromBiff8(std::span<const uint8_t> data);

  // Succeeds only when decoding gives the identical double back (-0 is stored as +0).
  static bool EncodeRK(double value, int32_t& rk);
  static bool IsRK(double value) {
    int32_t rk;
    return EncodeRK(value, rk);
  }
  // Read for most numbers a walk visits, so decoded here without a call.
  static double GetValue(int32_t rk) {
    double d = rk & 2 ? static_cast<double>(rk >> 2)
                      : std::bit_cast<double>(static_cast<uint64_t>(static_cast<uint32_t>(rk) & 0xFFFFFFFCu) << 32);
    if (rk & 1) d /= 100;
    return d;
  }
  // An RK value goes to Pocket Excel as the 8-byte double it stands for.
  static void SaveToPxl(TPxlStream& pxlStream, int32_t rk);
  void SaveToPxl(TPxlStream& pxlStream, int32_t, TPxlSaveData&) const override { SaveToPxl(pxlStream, RK); }
  static void SaveFirstMul(IDataStream& dataStream, TSaveData& saveData, int32_t row, int32_t firstCol, int32_t xf,
                           int32_t recordLength, int32_t rk);
  static void SaveMidMul(IDataStream& dataStream, int32_t xf, TSaveData& saveData, int32_t rk);
  static void SaveLastMul(IDataStream& dataStream, int32_t lastCol, int32_t xf, TSaveData& saveData, int32_t rk);
  // An RK value goes to XLSX as the number it stands for.
  static void SaveToXlsx(IXlsxCellOutput& output, int32_t rk);
  void SaveToXlsx(IXlsxCellOutput& output, int32_t, bool, const ICellList*) const override { SaveToXlsx(output, RK); }

  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return CreateFromRK(RK); }
  int32_t Get_GetId() const override { return 0x027E; }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  int32_t TotalSizeNoHeaders() const override { return 10; }
  int32_t GetPxlId() const override { return 3; }
  int32_t CellType() const override { return 1; }
  TCellValue GetValue(TExcelFile*) const override { return TCellValue(GetValue(RK)); }
  double GetNumericValue(int32_t& kind, int32_t& err) const override;
  void SaveFirstMul(IDataStream& dataStream, TSaveData& saveData, int32_t row, int32_t firstCol, int32_t xf,
                    int32_t recordLength) const override {
    SaveFirstMul(dataStream, saveData, row, firstCol, xf, recordLength, RK);
  }
  void SaveMidMul(IDataStream& dataStream, int32_t xf, TSaveData& saveData) const override {
    SaveMidMul(dataStream, xf, saveData, RK);
  }
  void SaveLastMul(IDataStream& dataStream, int32_t lastCol, int32_t xf, TSaveData& saveData) const override {
    SaveLastMul(dataStream, lastCol, xf, saveData, RK);
  }
  int32_t TotalSizeFirst() const override { return 14; }
  int32_t TotalSizeMid() const override { return 6; }
  int32_t TotalSizeLast() const override { return 8; }

  int32_t RK = 0;

private:
  TRKRecord() = default;
};

// Maps a stored error byte to one of the eight error values; any other byte is #N/A.
TVevFormulaErrorValue ErrCodeToVevFormulaErrorValue(uint8_t code);

class TBoolErrRecord : public TCellRecord {
public:
  explicit TBoolErrRecord(bool value) : ValueByte(value ? 1 : 0), ErrorFlag(0) {}
  explicit TBoolErrRecord(TVevFormulaErrorValue error) : ValueByte(static_cast<uint8_t>(error)), ErrorFlag(1) {}
  TBoolErrRecord(uint8_t valueByte, uint8_t errorFlag) : ValueByte(valueByte), ErrorFlag(errorFlag) {}
  // The value byte and the error flag.
  void SaveToPxl(TPxlStream& pxlStream, int32_t row, TPxlSaveData& saveData) const override;
  static std::unique_ptr<TBoolErrRecord> CreateFromBiff8(std::span<const uint8_t> data);

  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TBoolErrRecord>(*this); }
  int32_t Get_GetId() const override { return 0x0205; }
  // A boolean is written as 1 or 0 whatever byte it was read with.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  int32_t TotalSizeNoHeaders() const override { return 8; }
  int32_t GetPxlId() const override { return 5; }
  TCellValue GetValue(TExcelFile*) const override;
  double GetNumericValue(int32_t& kind, int32_t& err) const override;
  // t="b" with 1 for any non-zero byte, or t="e" with the error literal.
  void SaveToXlsx(IXlsxCellOutput& output, int32_t row, bool dates1904, const ICellList* cells) const override;

  bool IsError() const { return ErrorFlag != 0; }
  // Any non-zero value byte is TRUE.
  bool Get_BoolValue() const { return ValueByte != 0; }
  // The byte every writer stores: 1 or 0 for booleans, the error code for errors.
  uint8_t Get_SavedValueByte() const { return IsError() ? ValueByte : (ValueByte != 0 ? 1 : 0); }

  uint8_t ValueByte;
  uint8_t ErrorFlag;
};

// A LABEL record kept as read (its body, row, column and format included).
class TLabelRecord : public TCellRecord {
public:
  // Raises "file invalid" for a body too short to hold a cell and its string count.
  explicit TLabelRecord(std::vector<uint8_t> data);

  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TLabelRecord>(*this); }
  int32_t Get_GetId() const override { return 0x0204; }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  // The text, at most 255 characters, with a 16-bit count.
  void SaveToPxl(TPxlStream& pxlStream, int32_t row, TPxlSaveData& saveData) const override;
  int32_t TotalSizeNoHeaders() const override { return static_cast<int32_t>(Data.size()); }
  int32_t GetPxlId() const override { return 4; }
  TCellValue GetValue(TExcelFile* workbook) const override;
  double GetNumericValue(int32_t& kind, int32_t& err) const override;
  // An inline string with the record's text (an RSTRING's runs are not part of it).
  void SaveToXlsx(IXlsxCellOutput& output, int32_t row, bool dates1904, const ICellList* cells) const override;

  std::vector<uint8_t> Data;

protected:
  // The string at offset 6 and the position after it.
  std::u16string ReadText(int32_t& endPos) const;
};

// An RSTRING record kept as read: a LABEL with formatting runs after the string.
class TRStringRecord : public TLabelRecord {
public:
  using TLabelRecord::TLabelRecord;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TRStringRecord>(*this); }
  int32_t Get_GetId() const override { return 0x00D6; }
  TCellValue GetValue(TExcelFile* workbook) const override;
};

// Plain text handed over by a reader that has no shared-string table; never written.
class TxLabelRecord : public TCellRecord {
public:
  explicit TxLabelRecord(std::u16string text) : Text(std::move(text)) {}
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TxLabelRecord>(*this); }
  int32_t Get_GetId() const override { return 0x0204; }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  int32_t GetPxlId() const override { return 4; }
  void SaveToPxl(TPxlStream& pxlStream, int32_t row, TPxlSaveData& saveData) const override;
  TCellValue GetValue(TExcelFile*) const override { return TCellValue(Text); }
  double GetNumericValue(int32_t& kind, int32_t& err) const override;

  std::u16string Text;
};

} // namespace sarvex
