#pragma once
// Names that live outside the workbook (EXTERNNAME records: defined names of other books, add-in
// functions, DDE and OLE items), the list a SUPBOOK keeps of them, and the cached cell values of
// external sheets that an XLSX external-link part carries.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sarvex/records/RawRecord.h"

namespace sarvex {

class TCellRecord;

// EXTERNNAME (0x0023): the body as read or built; every accessor reads the body.
class TExternNameRecord : public TRawRecordOf<TExternNameRecord> {
public:
  static constexpr int32_t RecordId = 0x0023;
  using TRawRecordOf::TRawRecordOf;

  static std::unique_ptr<TExternNameRecord> CreateAddin(std::u16string_view name);
  static std::unique_ptr<TExternNameRecord> CreateExternName(int32_t sheetIndex, std::u16string_view name);
  static std::unique_ptr<TExternNameRecord> CreateOleLink(std::u16string_view name, bool icon, bool advise,
                                                          bool preferPicture);
  static std::unique_ptr<TExternNameRecord> CreateDdeLink(std::u16string_view name, bool ole, bool advise,
                                                          bool preferPicture);

  int32_t Get_OptionFlags() const { return static_cast<int32_t>(SafeWord(Data, 0)); }
  bool Get_IsDdeLink() const { return (Get_OptionFlags() & 0x0010) == 0; }
  // 1-based sheet of the owning book, 0 for a name of the whole book.
  int32_t Get_SheetIndexInOtherFile() const { return static_cast<int32_t>(SafeWord(Data, 2)); }
  int32_t Get_NameLength() const { return Data.size() > 6 ? Data[6] : 0; }
  // The characters that the body holds; a name cut short by the body is cut here too.
  std::u16string Get_Name() const;

private:
  static std::unique_ptr<TExternNameRecord> Build(int32_t options, int32_t sheetIndex, std::u16string_view name,
                                                  std::span<const uint8_t> formula);
};

// The EXTERNNAME records of one book, in file order; a record's position + 1 is its name index.
class TExternNameRecordList : public TSarvexObject {
public:
  void Add(std::unique_ptr<TExternNameRecord> record) { FList.push_back(std::move(record)); }
  int32_t Get_Count() const { return static_cast<int32_t>(FList.size()); }
  TExternNameRecord* Get_Item(int32_t index) const { return FList.at(static_cast<size_t>(index)).get(); }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const;
  int64_t TotalSize() const;
  int64_t TotalSizeNoHeaders() const;
  // Copies of every record, in order.
  void CopyFrom(const TExternNameRecordList& source);

private:
  std::vector<std::unique_ptr<TExternNameRecord>> FList;
};

// The cached cells of one external sheet, by row and column.
class TExternalSheetData : public TSarvexObject {
public:
  TExternalSheetData();
  ~TExternalSheetData() override;
  // A record already stored at the cell is released.
  void Add(int32_t row, int32_t col, std::unique_ptr<TCellRecord> cell);
  // The record at the cell, or null.
  TCellRecord* Get(int32_t row, int32_t col) const;
  int32_t Count() const { return static_cast<int32_t>(FCells.size()); }

private:
  std::map<std::pair<int32_t, int32_t>, std::unique_ptr<TCellRecord>> FCells;
};

// The cached sheets of one book, by 0-based sheet position in the book.
class TSheetDataSet : public TSarvexObject {
public:
  static constexpr int32_t MaxSheet = 65530;
  TSheetDataSet();
  ~TSheetDataSet() override;
  // Created empty on first use; null for a position below 0 or above 65530.
  TExternalSheetData* GetSheet(int32_t sheet);
  int32_t Count() const { return static_cast<int32_t>(FSheets.size()); }

private:
  std::vector<std::unique_ptr<TExternalSheetData>> FSheets;
};

} // namespace sarvex
