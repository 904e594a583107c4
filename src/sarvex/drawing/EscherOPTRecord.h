#pragma once
// The option table of one drawing shape (OfficeArt record 0xF00B): option ids to typed values
// (numbers, complex bytes, references to pictures of the blip store), read once and written back
// sorted by id. A shape read from XLSX also carries, without a record of its own, its cell
// anchor and OBJ data for the XLSX drawing writer.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/UrObj.h"

namespace sarvex {

class TEscherOPTRecord : public TEscherDataRecord {
public:
  static constexpr int32_t RecordType = 0xF00B;

  // Loaded: the table is read from the bytes once they are complete (AfterCreate).
  TEscherOPTRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache,
                   TEscherContainerRecord* parent);
  // An empty table of a new shape.
  TEscherOPTRecord(TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  // A shape described by an XLSX package: its anchor and OBJ data, no table.
  TEscherOPTRecord(const TClientAnchor& anchor, std::unique_ptr<RUrObj> obj);
  ~TEscherOPTRecord() override;

  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;
  std::unique_ptr<TEscherRecord> DoCopyTo(int32_t rowOfs, int32_t colOfs, TEscherDwgCache* dwgCache,
                                          TEscherDwgGroupCache* dwgGroupCache, TSheetInfo* sheetInfo) const override;
  void AfterCreate() override;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, TBreakList* breakList) const override;
  // The table as stored: fixed entries by ascending id, then the complex data in that order.
  std::vector<uint8_t> GetBiff8Data() const;

  static bool IsIMSOArray(int32_t id);
  // The bytes of a complex entry: its value, or for an IMSO array the size its header gives.
  static int64_t GetComplexLen(int32_t id, std::span<const uint8_t> data, int64_t valueOffset, int64_t complexOffset);

  // ---- typed getters (an absent id gives the default; another kind raises)
  int32_t GetInt(int32_t id, int32_t defaultValue) const;
  uint32_t GetUInt(int32_t id, uint32_t defaultValue) const;
  double Get1616(int32_t id, double defaultValue) const;
  bool GetBool(int32_t groupId, uint16_t mask, std::optional<bool> defaultValue) const;
  bool GetBool(int32_t groupId, uint32_t mask) const;
  TEscherBSERecord* GetBlip(int32_t id) const;
  std::vector<uint8_t> GetByteArrayProp(int32_t id) const;
  std::u16string GetString(int32_t id) const;
  int32_t PropLen(int32_t id) const;
  bool HasFill(bool defaultValue) const { return GetBool(0x1BF, uint16_t{0x10}, defaultValue); }
  bool Has(int32_t id) const { return Options.count(id) != 0; }
  const TEscherSubRecordValue* Get(int32_t id) const;

  // ---- typed setters
  void SetIntProperty(int32_t id, int32_t value, std::optional<int32_t> defaultValue = std::nullopt);
  void SetUIntProperty(int32_t id, uint32_t value, std::optional<uint32_t> defaultValue = std::nullopt);
  void SetLongProperty(int32_t id, int64_t value) { SetIntProperty(id, static_cast<int32_t>(value)); }
  void SetInt1616Property(int32_t id, std::optional<double> defaultValue, double value);
  static uint32_t To1616(double value);
  void SetBoolProperty(int32_t groupId, uint32_t bits, bool andCurrent, bool orCurrent);
  void SetByteArrayProperty(int32_t id, std::vector<uint8_t> bytes);
  void SetStringProperty(int32_t id, const std::u16string& text);
  void RemoveProperty(int32_t id);
  void RemoveProperties(int32_t firstId, int32_t lastId);
  int32_t Get_Count() const { return static_cast<int32_t>(Options.size()); }
  // The shape name (wzName); empty without one.
  std::u16string Get_ShapeName() const;
  // Renames the shape, keeping the name index current.
  void Set_ShapeName(const std::u16string& name);
  // The id of the shape record beside the table; -1 without one.
  int64_t GetShapeId() const;

  // ---- the shape as the XLSX drawing writer sees it
  TClientAnchor GetAnchor() const { return FAnchor; }
  const RUrObj* GetObj() const { return FObj.get(); }
  bool HasBlip() const { return Blip || !BlipIds.empty(); }
  bool GetRelatedParts() const { return RelatedParts; }

  // Read or set an entry with only the blip-id flag: the shape shows a picture.
  std::optional<bool> IsPicture;
  // The ids whose picture this table counts in its entry's references, once per reference.
  std::vector<int32_t> BlipIds;
  // Kept sorted by id: written in this order.
  std::map<int32_t, TEscherSubRecordValue> Options;
  std::u16string Title;
  int64_t ImagePosition = 0;

  bool Blip = false;
  bool RelatedParts = false;
  // -1 without a shape record.
  int64_t ShapeId = -1;

private:
  TEscherOPTRecord(const TEscherOPTRecord&) = default;
  // Header instance, sizes and bytes follow the table.
  void Sync();
  // Joins the name, id and image indexes of its drawing.
  void Register();
  void SetValue(int32_t id, TEscherSubRecordValue value);

  TClientAnchor FAnchor;
  std::shared_ptr<RUrObj> FObj;
};

// UTF-16LE text with its terminator for most options; ASCII for gtextRTF, UTF-8 for
// wzEquationXML.
std::vector<uint8_t> EncodeOptionString(int32_t id, const std::u16string& text);
std::u16string DecodeOptionString(int32_t id, std::span<const uint8_t> bytes);

} // namespace sarvex
