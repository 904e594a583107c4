#pragma once
// The workbook's font table: FONT records (0x0031), a view over their bodies, and the list that
// numbers them with BIFF8 font indices (there is no index 4), finds equal fonts and writes them.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "sarvex/core/ExcelColor.h"
#include "sarvex/core/VevFont.h"
#include "sarvex/records/BaseRecord.h"

namespace sarvex {

class TEncoding;
class TExcelFile;
class TFontRecordList;

namespace TFontRecordIds {
inline constexpr int32_t Font = 0x0031;
inline constexpr int32_t NormalWeight = 400;
inline constexpr int32_t BoldWeight = 700;
} // namespace TFontRecordIds

// Reads and writes the fields of a FONT body in place.
class TFontDat : public TSarvexObject {
public:
  explicit TFontDat(std::vector<uint8_t>& data) : FData(data) {}
  static constexpr int32_t Get_StaticLength() { return 14; }

  TVevFontStyles GetStyle() const;
  TVevUnderline GetUnderline() const;
  // BIFF8 short string at offset 14; with an encoding, the BIFF5 byte string in that code page.
  std::u16string GetName(const TEncoding* encoding) const;
  int32_t Get_Height() const { return Word(0); }
  int32_t Get_ColorIndex() const { return Word(4); }
  int32_t Get_Weight() const { return Word(6); }
  uint8_t Get_Family() const { return Byte(11); }
  uint8_t Get_CharSet() const { return Byte(12); }
  uint8_t Get_Reserved() const { return Byte(13); }
  bool Get_Reserved1() const { return (Word(2) & 1) != 0; }

  void Set_Height(int32_t value) { SetWord(0, value); }
  void Set_GrBit(int32_t value) { SetWord(2, value); }
  void Set_ColorIndex(int32_t value) { SetWord(4, value); }
  void Set_BoldStyle(int32_t value) { SetWord(6, value); }
  void Set_SuperSub(int32_t value) { SetWord(8, value); }
  void Set_Underline(uint8_t value) { FData.at(10) = value; }
  void Set_Family(uint8_t value) { FData.at(11) = value; }
  void Set_CharSet(uint8_t value) { FData.at(12) = value; }
  void Set_Reserved(uint8_t value) { FData.at(13) = value; }

  static uint8_t UnderlineCode(TVevUnderline underline);

private:
  int32_t Word(int32_t pos) const;
  uint8_t Byte(int32_t pos) const;
  void SetWord(int32_t pos, int32_t value);

  std::vector<uint8_t>& FData;
};

class TFontRecord : public TBaseRecord {
public:
  // From a FONT body read from a file; with an encoding the name is in the BIFF5 form. A body
  // shorter than its fixed part or name raises ERangeError.
  TFontRecord(int32_t id, std::span<const uint8_t> body, const TEncoding* encoding = nullptr);
  explicit TFontRecord(const TVevFont& font, bool reusable = true);

  TVevFont VevFont() const;
  // Same name (case-sensitive), height, colour, style, underline, family, character set,
  // scheme and written weight.
  bool SameFont(const TFontRecord& other) const;
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;
  // Changes of a font that is in a list go through these, so the list's lookup stays right.
  void SetColor(TFontRecordList* list, const TExcelColor& color);
  void SetScheme(TFontRecordList* list, TFontScheme scheme);
  // The weight word written: the one read while it still agrees with the bold flag, else 700
  // for bold and 400 for regular.
  int32_t Get_Weight() const;
  std::vector<uint8_t> SaveToBiff8(TExcelFile* workbook) const;

  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo* sheetInfo) const override;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
  int32_t Get_GetId() const override { return Id; }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  // Pocket Excel FONT: id 0x31, the first 14 BIFF8 body bytes with a Pocket Excel colour, the name.
  void SaveToPxl(TPxlStream& pxlStream, int32_t row, TPxlSaveData& saveData) const override;
  int32_t TotalSize() const override { return TotalSizeNoHeaders() + 4; }
  int32_t TotalSizeNoHeaders() const override;

  int32_t Id = TFontRecordIds::Font;
  std::u16string Name;
  int32_t Height = 200;
  TExcelColor Color;
  TVevFontStyles Style = TVevFontStyles::None;
  TVevUnderline Underline = TVevUnderline::None;
  uint8_t Family = 0;
  uint8_t CharSet = 0;
  TFontScheme Scheme = TFontScheme::None;
  bool Reserved1 = false;
  uint8_t Reserved = 0;
  bool Reusable = true;
  int32_t CopyIndex = -1;
  // The weight word of a loaded body (semi-bold 600, heavy 900, ...); -1 for fonts not read.
  int32_t Weight = -1;
  mutable TColorIndexCache ColorCache;

private:
  TFontRecord() = default;
};

class TFontRecordList : public TSarvexObject {
public:
  TFontRecordList() = default;
  ~TFontRecordList() override;
  TFontRecordList(const TFontRecordList&) = delete;
  TFontRecordList& operator=(const TFontRecordList&) = delete;

  // Position p is font index p below 4 and p + 1 from 4 on.
  static int32_t PositionToIndex(int32_t position) { return position < 4 ? position : position + 1; }
  // Index 4 and indices outside the list give position 0.
  int32_t IndexToPosition(int32_t fontIndex) const;

  // The index of a reusable font equal to the value, appending one when there is none.
  int32_t AddFont(const TVevFont& font);
  // Appends without looking for an equal font; the caller clears Reusable first.
  int32_t AddNotReusableFont(std::unique_ptr<TFontRecord> record);
  // The font at the index; the default font on an empty list.
  TVevFont GetFont(int32_t fontIndex) const;
  // The record at the index; the list must not be empty.
  TFontRecord* GetFontRecord(int32_t fontIndex) const;
  // Replaces the font at the index, keeping its Reusable flag; index 4 and indices outside the
  // list are ignored.
  void SetFont(int32_t fontIndex, const TVevFont& font);
  void InvalidateCache() { FCache.reset(); }
  // The other list is left empty.
  // Takes the fonts of a Pocket Excel file: its first replaces this list's first, each other one
  // is found here or added. Returns the font index each source position now has.
  std::vector<int32_t> MergeFromPxlFont(TFontRecordList& source);

  void Add(std::unique_ptr<TFontRecord> record);
  void Delete(int32_t position);
  int32_t Get_Count() const { return static_cast<int32_t>(FList.size()); }
  TFontRecord* Get_Item(int32_t position) const { return FList.at(static_cast<size_t>(position)).get(); }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const;
  void SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) const;
  int32_t TotalSize() const;

private:
  // The lookup hashes and compares fonts by the fields SameFont reads, so a font value is found
  // without building a record for it. The hash leaves the colour out: equal fonts still agree.
  struct THash {
    using is_transparent = void;
    size_t operator()(const TFontRecord* r) const;
    size_t operator()(const TVevFont& f) const;
  };
  struct TEqual {
    using is_transparent = void;
    bool operator()(const TFontRecord* a, const TFontRecord* b) const {
      return a == nullptr || b == nullptr ? a == b : a->SameFont(*b);
    }
    bool operator()(const TVevFont& f, const TFontRecord* r) const;
    bool operator()(const TFontRecord* r, const TVevFont& f) const { return (*this)(f, r); }
  };
  // Every key is the record at the position whose index it maps to.
  using TCache = std::unordered_map<const TFontRecord*, int32_t, THash, TEqual>;

  void CacheFonts();
  void OnAdd(const TFontRecord* record, int32_t position);
  void OnDelete(const TFontRecord* record, int32_t position);
  void Replace(int32_t position, std::unique_ptr<TFontRecord> record);

  std::vector<std::unique_ptr<TFontRecord>> FList;
  std::unique_ptr<TCache> FCache;
};

} // namespace sarvex
