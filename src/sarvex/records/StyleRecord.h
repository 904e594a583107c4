#pragma once
// Named cell styles: the STYLE record (0x0293) with the data of its STYLEEX record (0x0892),
// the STYLEEX record as read, and the list of a workbook's styles sorted by name.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "sarvex/records/BaseRecord.h"
#include "sarvex/records/FutureStorage.h"

namespace sarvex {

class TEncoding;
class TStyleExRecord;
class TBiff8XFMap;
class TXFRecordList;

class TStyleRecord : public TBaseRecord {
public:
  static constexpr int32_t RecordId = 0x0293;
  static constexpr int32_t StyleExId = 0x0892;
  static constexpr int32_t MaxNameLength = 255;
  static constexpr int32_t MaxXF = 4000;

  // The name is validated (raising).
  TStyleRecord(std::u16string name, int32_t xf, int32_t builtInId, int32_t level, bool hidden, bool customBuiltIn,
               int32_t category);
  // From a STYLE body; with an encoding a user style's name is the BIFF5 byte string. The XF is
  // the file's index, for the caller to map.
  TStyleRecord(std::span<const uint8_t> body, const TEncoding* encoding);
  // The same, with the file's XF index turned into a style-format index through the map.
  TStyleRecord(std::span<const uint8_t> body, const TBiff8XFMap* map, const TEncoding* encoding);
  static std::unique_ptr<TStyleRecord> CreateBuiltIn(int32_t id, int32_t xf, int32_t level);
  static std::unique_ptr<TStyleRecord> CreateUserDefined(std::u16string name, int32_t xf, bool hidden);
  static std::unique_ptr<TStyleRecord> CreateFromXlsx(std::u16string name, int32_t xf, int32_t builtInId,
                                                      int32_t level, bool hidden, bool customBuiltIn);

  // An empty or too long name raises, or gives the empty name when not raising.
  static std::u16string ValidateName(std::u16string_view name, bool raise);
  // One character below U+0020.
  static bool IsInternal(std::u16string_view name);
  std::u16string NormalizedName() const;
  void AddStyleEx(const TStyleExRecord& styleEx);
  // Keeps XLSX content of the style that is not interpreted, for writing back.
  void AddFutureStorage(std::unique_ptr<TFutureStorageRecord> content) {
    TFutureStorage::Add(FutureStorage, std::move(content));
  }

  bool IsBuiltInStyle() const { return BuiltInId >= 0; }
  bool Get_IsBiff8BuiltIn() const { return BuiltInId >= 0 && BuiltInId <= 9; }
  bool Get_NeedsStyleEx() const { return BuiltInId > 9 || !XFProps.empty(); }
  int32_t Get_iLevelBiff8() const { return Level < 0 ? 255 : Level; }
  const std::u16string& Get_Name() const { return Name; }
  void Set_Name(std::u16string_view name);

  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo* sheetInfo) const override { return MemberwiseClone(); }
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
  int32_t Get_GetId() const override { return RecordId; }
  // Nothing for an implicit style; else STYLE and, when needed, STYLEEX. The XF is written at
  // the BIFF8 position the XF table gave the style format (the save data's Offsets); an XF
  // outside 0 to 4000 raises "too many cell formats".
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  int32_t TotalSize() const override;
  int32_t TotalSizeNoHeaders() const override;
  // By name ignoring case; any other object sorts before a style.
  int32_t CompareTo(const TBaseRecord* other) const override;

  std::vector<uint8_t> StyleBody() const { return StyleBody(XF); }
  std::vector<uint8_t> StyleBody(int32_t biff8XF) const;
  std::vector<uint8_t> StyleExBody() const;

  std::u16string Name;
  int32_t Category = 0;
  int32_t XF = 0;
  int32_t BuiltInId = -1;
  int32_t Level = -1;
  bool Hidden = false;
  bool CustomBuiltIn = false;
  std::vector<uint8_t> XFProps;
  bool Implicit = false;
  // Unrecognised XLSX content of the style; none when there is none.
  std::unique_ptr<TFutureStorage> FutureStorage;

private:
  TStyleRecord() = default;
  // Copies every field, the kept content as a copy of its own.
  TStyleRecord(const TStyleRecord& other);
};

class TStyleExRecord : public TxBaseRecord {
public:
  static constexpr int32_t MaxXFPropsSize = 7000;
  using TxBaseRecord::TxBaseRecord;

  bool Get_IsBuiltIn() const { return (Byte(12) & 1) != 0; }
  bool Get_Hidden() const { return (Byte(12) & 2) != 0; }
  bool Get_CustomBuitIn() const { return (Byte(12) & 4) != 0; }
  int32_t Get_Category() const { return Byte(13); }
  int32_t Get_BuiltInId() const { return Byte(14); }
  int32_t Get_Level() const { return Byte(15) == 0xFF ? -1 : Byte(15); }
  // The built-in name for a built-in record, else the UTF-16 name at 18.
  std::u16string Get_Name() const;
  // The bytes after the name; empty when none or 7000 bytes or more.
  std::vector<uint8_t> Get_XFProps() const;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;

private:
  uint8_t Byte(int32_t pos) const;
  int32_t NameLength() const;
};

class TStyleRecordList : public TSarvexObject {
public:
  TStyleRecordList() = default;
  ~TStyleRecordList() override;
  TStyleRecordList(const TStyleRecordList&) = delete;
  TStyleRecordList& operator=(const TStyleRecordList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  TStyleRecord* GetItem(int32_t position) const { return FList.at(static_cast<size_t>(position)).get(); }
  TStyleRecord* Find(std::u16string_view name) const;
  bool HasStyle(std::u16string_view name) const { return Find(name) != nullptr; }
  int32_t GetStyle(int32_t position) const;
  // -1 for an empty or unknown name.
  int32_t GetStyle(std::u16string_view name) const;
  std::u16string GetStyleName(int32_t position) const;
  std::u16string GetStyleNameFromXF(int32_t xf) const;
  TStyleRecord* Get_NormalStyle() const { return FNormalStyle; }

  void SetStyle(std::u16string_view name, int32_t xf);
  void RenameStyle(std::u16string_view oldName, std::u16string_view newName);
  // Cell formats on the deleted style get the Normal style.
  void DeleteStyle(std::u16string_view name, TXFRecordList* cellFormats);
  void AddStyleEx(const TStyleExRecord& styleEx);
  // Adds the unwritten outline styles of style XFs 1 to 14 that the file did not name.
  void AddBiff8Outlines();

  void Add(std::unique_ptr<TStyleRecord> record);
  void Insert(int32_t position, std::unique_ptr<TStyleRecord> record);
  void Delete(int32_t position);
  void SortOptional();
  bool Get_Sorted() const { return FSorted; }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const;
  int32_t TotalSize() const;

private:
  static std::u16string Key(std::u16string_view name);
  void OnAdd(TStyleRecord* record);
  void OnDelete(TStyleRecord* record);
  // Sorts when needed; the position of the name, and whether a style there has it.
  bool Search(std::u16string_view name, int32_t& position);
  [[noreturn]] static void Raise(int32_t code, std::u16string_view name);

  std::vector<std::unique_ptr<TStyleRecord>> FList;
  std::unordered_map<std::u16string, TStyleRecord*> FByName;
  TStyleRecord* FNormalStyle = nullptr;
  bool FSorted = true;
};

} // namespace sarvex
