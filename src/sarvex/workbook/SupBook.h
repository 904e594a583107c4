#pragma once
// SUPBOOK (0x01AE): one book that formulas can point at — the workbook itself, the pseudo-book
// of add-in functions, another workbook file with the sheet names formulas use, or an OLE/DDE
// link — with the EXTERNNAME records that follow it and the external cell caches (XCT, CRN)
// kept as read.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/records/MiscRecordList.h"
#include "sarvex/records/RawRecord.h"
#include "sarvex/workbook/ExternName.h"

namespace sarvex {

class TFutureStorage;
class TFutureStorageRecord;
class TWorkbookGlobals;

class TSupBookRecord : public TxBaseRecord {
public:
  static constexpr int32_t RecordId = 0x01AE;
  // The sheet value that stands for the book itself, without a sheet.
  static constexpr int32_t BookItself = 0xFFFE;
  static constexpr int32_t MaxSheetCount = 65530;

  TSupBookRecord(int32_t id, std::vector<uint8_t> data, std::unique_ptr<TContinueRecord>& continuation);
  TSupBookRecord(int32_t id, std::vector<uint8_t> data);
  // The local book of a workbook with sheetCount sheets.
  explicit TSupBookRecord(int32_t sheetCount);
  ~TSupBookRecord() override;

  static std::unique_ptr<TSupBookRecord> CreateAddin();
  static std::unique_ptr<TSupBookRecord> CreateExternalRef(std::u16string_view fileName, std::u16string_view sheetName);
  static std::unique_ptr<TSupBookRecord> CreateOleOrDdeLink(std::u16string_view application,
                                                            std::u16string_view topic);

  // The path syntax of a file name as control characters, and back (without the leading 0x01).
  static std::u16string EncodeFileName(std::u16string_view fileName);
  static std::u16string DecodeFileName(std::u16string_view path);

  bool Get_IsLocal() const;
  bool Get_IsAddin() const;
  std::u16string BookName() const;
  void SetBookName(std::u16string_view fileName);
  int32_t SheetCount() const { return static_cast<int32_t>(SafeWord(Data, 0)); }
  // "#REF!" out of range, "INVALID" for a body that cannot be read.
  std::u16string SheetName(int32_t sheet, const TWorkbookGlobals* globals) const;
  void AddExternalSheets(const std::vector<std::u16string>& sheetNames);
  int32_t EnsureExternalSheet(std::u16string_view sheetName);
  void AddExternName(std::unique_ptr<TExternNameRecord> record) { FExternNames->Add(std::move(record)); }
  // One cached value of an external cell: Kind 0 empty, 1 number, 2 text, 4 Boolean (Number 0
  // or 1), 16 error (Number the BIFF8 error code).
  struct TCachedValue {
    int32_t Sheet = 0;
    int32_t Row = 0;
    int32_t Col = 0;
    uint8_t Kind = 0;
    double Number = 0;
    std::u16string Text;
  };
  // The values of the XCT and CRN records, in record order, each for the sheet of the XCT before
  // it. A count or text that runs past its record raises the file-invalid error.
  std::vector<TCachedValue> CachedValues() const;
  // The values of one CRN body for the sheet (appended to out when given); raises as above.
  static void ReadCrn(std::span<const uint8_t> body, int32_t sheet, std::vector<TCachedValue>* out);
  // An XCT or CRN record of this book, written back after the external names.
  void AddCachedCells(std::unique_ptr<TBaseRecord> record) { FCachedCells->Add(std::move(record)); }
  void AddFutureStorage(std::unique_ptr<TFutureStorageRecord> fragment);
  void InsertSheets(int32_t sheetDelta);
  TExternalSheetData* GetSheet(int32_t sheet);
  bool NeedsSavingXlsx() const;
  std::u16string Get_OleOrDdeLink() const;

  TExternNameRecordList& ExternNames() const { return *FExternNames; }
  const TFutureStorage* FutureStorage() const { return FFutureStorage.get(); }
  const TMiscRecordList& CachedCells() const { return *FCachedCells; }

  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo* sheetInfo) const override;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  int32_t TotalSize() const override;
  int32_t TotalSizeNoHeaders() const override;

private:
  // The path string and the first nameCount sheet names (all of them for -1); false for a body
  // that cannot hold them.
  bool ReadStrings(std::u16string& path, std::vector<std::u16string>* names, int32_t nameCount = -1) const;
  static std::vector<uint8_t> BuildBody(int32_t sheetCount, std::u16string_view path,
                                        const std::vector<std::u16string>& names);

  std::unique_ptr<TFutureStorage> FFutureStorage;
  std::unique_ptr<TExternNameRecordList> FExternNames;
  std::unique_ptr<TSheetDataSet> FSheetData;
  std::unique_ptr<TMiscRecordList> FCachedCells;
};

// The SUPBOOK records of a workbook in file order; owns them.
class TSupBookRecordList : public TSarvexObject {
public:
  void Add(std::unique_ptr<TSupBookRecord> record) { FList.push_back(std::move(record)); }
  int32_t Get_Count() const { return static_cast<int32_t>(FList.size()); }
  // Drops the records from position count on.
  void Truncate(int32_t count) {
    if (count >= 0 && count < Get_Count()) FList.resize(static_cast<size_t>(count));
  }
  TSupBookRecord* Get_Item(int32_t index) const { return FList.at(static_cast<size_t>(index)).get(); }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const;
  // Each SUPBOOK with its EXTERNNAME records.
  int64_t TotalSize() const;

private:
  std::vector<std::unique_ptr<TSupBookRecord>> FList;
};

} // namespace sarvex
