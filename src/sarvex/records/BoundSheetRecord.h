#pragma once
// The sheet list of the workbook globals: one BOUNDSHEET record (0x0085) per sheet, the list
// that keeps them, and the case-insensitive index of sheet names that keeps names unique.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/VevUtils.h"
#include "sarvex/records/RawRecord.h"

namespace sarvex {

// How the model sees a sheet's visibility.
enum class TXlsSheetVisible : int32_t { Hidden = 0, VeryHidden = 1, Visible = 2 };

class TBoundSheetRecord : public TxBaseRecord {
public:
  static constexpr int32_t RecordId = 0x0085;
  using TxBaseRecord::TxBaseRecord;
  // A new record: stream position, option flags and the name with a 1-byte count.
  TBoundSheetRecord(int32_t optionFlags, std::u16string_view sheetName, int64_t offset);
  // A sheet read from a package: position 0 and the part's relationship id.
  TBoundSheetRecord(int32_t optionFlags, std::u16string_view sheetName, std::u16string relationshipId);

  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
  // The stream position goes out unenciphered, the rest of the body through the normal path.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;

  // Pocket Excel BOUNDSHEET: worksheets only, with the name; other sheet types write nothing.
  void SaveToPxl(TPxlStream& pxlStream, int32_t row, TPxlSaveData& saveData) const override;

  int64_t GetOffset() const { return SafeCardinal(Data, 0); }
  void SetOffset(int64_t offset);
  int32_t Get_OptionFlags() const { return static_cast<int32_t>(SafeWord(Data, 4)); }
  int32_t Get_OptionFlags1() const { return Data.size() > 4 ? Data[4] : 0; }
  void Set_OptionFlags1(int32_t value);
  int32_t Get_OptionFlags2() const { return Data.size() > 5 ? Data[5] : 0; }
  std::u16string Get_SheetName() const;
  // Keeps the first 6 bytes; a name over 255 characters raises the invalid-string error.
  void Set_SheetName(std::u16string_view name);

  std::u16string RelationshipId;
};

class TBoundSheetRecordList {
public:
  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  TBoundSheetRecord* operator[](int32_t index) const { return FList.at(static_cast<size_t>(index)).get(); }
  void Add(std::unique_ptr<TBoundSheetRecord> record) { FList.push_back(std::move(record)); }
  void Insert(int32_t index, std::unique_ptr<TBoundSheetRecord> record);
  void Delete(int32_t index);

  std::u16string GetSheetName(int32_t index) const { return (*this)[index]->Get_SheetName(); }
  void SetSheetName(int32_t index, std::u16string_view name) { (*this)[index]->Set_SheetName(name); }
  TXlsSheetVisible GetSheetVisible(int32_t index) const;
  void SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) const {
    for (const auto& record : FList)
      if (record) record->SaveToPxl(pxlStream, 0, saveData);
  }
  void SetSheetVisible(int32_t index, TXlsSheetVisible value);

private:
  std::vector<std::unique_ptr<TBoundSheetRecord>> FList;
};

class TSheetNameList : public TSarvexObject {
public:
  // Raises XlsErr 35 when the name is present; otherwise moves up the positions of the names
  // held by records from firstToShift on and adds the name at position.
  void Add(const TBoundSheetRecordList& records, int32_t firstToShift, const std::u16string& name, int32_t position);
  // The prefix and the first free number from Count + 1 on; the name is added.
  std::u16string AddUniqueName(const TBoundSheetRecordList& records, int32_t firstToShift, std::u16string_view prefix,
                               int32_t position);
  void DeleteSheet(const std::u16string& name, const TBoundSheetRecordList& records, int32_t position);
  void Rename(const std::u16string& oldName, const std::u16string& newName);
  // The position; raises "Sheet does not exist" when absent.
  int32_t GetSheet(const std::u16string& name) const;
  // The position, or -1.
  int32_t Get_Item(const std::u16string& name) const;
  int32_t Count() const { return FNames.Count(); }
  // At most 31 characters, "/\?[]*" become "_", ":" becomes ".", empty becomes " ", a final
  // apostrophe becomes "_".
  static std::u16string MakeValidSheetName(std::u16string_view name);

private:
  void Shift(const TBoundSheetRecordList& records, int32_t from, int32_t delta);
  TCaseInsensitiveHashtableStrInt FNames;
};

} // namespace sarvex
