#pragma once
// Shape containers and shape records: the group container (the first is the drawing's
// patriarch), the shape container with its shape record, the group-shape record and child
// anchor, the client-data record that owns a shape's OBJ or TXO data, the base of that client
// data and the value of one shape option.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/drawing/EscherRecord.h"

namespace sarvex {

class TDeletedRanges;
class TEscherBSERecord;
class TWorkbookGlobals;

class TEscherSpgrContainerRecord : public TEscherContainerRecord {
public:
  TEscherSpgrContainerRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache,
                             TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  ~TEscherSpgrContainerRecord() override;
  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;
  std::unique_ptr<TEscherRecord> DoCopyTo(int32_t rowOfs, int32_t colOfs, TEscherDwgCache* dwgCache,
                                          TEscherDwgGroupCache* dwgGroupCache, TSheetInfo* sheetInfo) const override;

private:
  TEscherSpgrContainerRecord(const TEscherSpgrContainerRecord&) = default;
  // Becomes the drawing's patriarch when it has none.
  void Register();
};

class TEscherSpRecord;
class TEscherChildAnchorRecord;

class TEscherSpContainerRecord : public TEscherContainerRecord {
public:
  using TEscherContainerRecord::TEscherContainerRecord;
  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;
  // A chart kept only for XLSX is left out of the BIFF8 stream.
  bool IsXlsxChart() const;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, TBreakList* breakList) const override;
  int64_t TotalSizeNoSplit() const override { return IsXlsxChart() ? 0 : TEscherContainerRecord::TotalSizeNoSplit(); }
  void SplitRecords(TExcelFile* context, int32_t& nextPos, int64_t& realSize, int32_t& nextDwg, TBreakList* breakList,
                    int32_t continueId, int32_t extraLen) const override;

  TEscherSpRecord* Sp = nullptr;
  TEscherChildAnchorRecord* ChildAnchor = nullptr;

private:
  TEscherSpContainerRecord(const TEscherSpContainerRecord&) = default;
};

// Shape record flags.
namespace TSpFlags {
inline constexpr int64_t Group = 0x001;
inline constexpr int64_t Child = 0x002;
inline constexpr int64_t Patriarch = 0x004;
inline constexpr int64_t Deleted = 0x008;
inline constexpr int64_t OleShape = 0x010;
inline constexpr int64_t HaveMaster = 0x020;
inline constexpr int64_t FlipH = 0x040;
inline constexpr int64_t FlipV = 0x080;
inline constexpr int64_t Connector = 0x100;
inline constexpr int64_t HaveAnchor = 0x200;
inline constexpr int64_t Background = 0x400;
inline constexpr int64_t HaveSpt = 0x800;
} // namespace TSpFlags

class TEscherSpRecord : public TEscherDataRecord {
public:
  TEscherSpRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache,
                  TEscherContainerRecord* parent);
  // A new shape record, complete.
  TEscherSpRecord(int32_t pre, int64_t shapeId, TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache,
                  TEscherContainerRecord* parent, bool isGroup, bool isChild, bool isPatriarch, bool hasShapeType,
                  bool hasAnchor);
  ~TEscherSpRecord() override;
  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;
  std::unique_ptr<TEscherRecord> DoCopyTo(int32_t rowOfs, int32_t colOfs, TEscherDwgCache* dwgCache,
                                          TEscherDwgGroupCache* dwgGroupCache, TSheetInfo* sheetInfo) const override;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, TBreakList* breakList) const override;

  int64_t Get_ShapeId() const;
  void Set_ShapeId(int64_t value);
  int64_t Get_Flags() const;
  void Set_Flags(int64_t value);
  int32_t Get_ShapeType() const { return (Pre >> 4) & 0xFFF; }

  // The library's own shape types above the OfficeArt range.
  static constexpr int32_t RightArrow = 1021;
  static constexpr int32_t Trapezoid2007 = 1047;

private:
  TEscherSpRecord(const TEscherSpRecord&) = default;
  // Joins the shape cache and tells the shape container.
  void Init();
};

// Left, top, right and bottom of a rectangle in a group's coordinate space, parsed once all 16
// bytes have arrived and written back from the fields, clamped to 32 bits. A record of another
// size keeps its bytes, and its size, as read.
class TEscherBaseChildAnchorRecord : public TEscherDataRecord {
public:
  using TEscherDataRecord::TEscherDataRecord;
  void AfterCreate() override;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, TBreakList* breakList) const override;
  int32_t CompareRec(const TEscherRecord* other) const override;
  std::vector<int64_t> Get_Bounds64() const { return {Left, Top, Right, Bottom}; }
  // The value within the signed 32-bit range.
  static int32_t MakeBounds(int64_t value);

  int64_t Left = 0, Top = 0, Right = 0, Bottom = 0;

protected:
  TEscherBaseChildAnchorRecord(const TEscherBaseChildAnchorRecord&) = default;
  // Sets the four values and the 16 data bytes.
  void SetRect(int64_t left, int64_t top, int64_t width, int64_t height);
};

class TEscherSpgrRecord : public TEscherBaseChildAnchorRecord {
public:
  using TEscherBaseChildAnchorRecord::TEscherBaseChildAnchorRecord;
  // A new group-shape record for the rectangle at (x, y).
  TEscherSpgrRecord(TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache, TEscherContainerRecord* parent,
                    int64_t x, int64_t y, int64_t height, int64_t width);
  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;

private:
  TEscherSpgrRecord(const TEscherSpgrRecord&) = default;
};

class TEscherChildAnchorRecord : public TEscherBaseChildAnchorRecord {
public:
  TEscherChildAnchorRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache,
                           TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  ~TEscherChildAnchorRecord() override;
  static std::unique_ptr<TEscherChildAnchorRecord> CreateFromData(TEscherDwgGroupCache* dwgGroupCache,
                                                                  TEscherDwgCache* dwgCache,
                                                                  TEscherContainerRecord* parent, int64_t x, int64_t y,
                                                                  int64_t height, int64_t width);
  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;
  std::unique_ptr<TEscherRecord> DoCopyTo(int32_t rowOfs, int32_t colOfs, TEscherDwgCache* dwgCache,
                                          TEscherDwgGroupCache* dwgGroupCache, TSheetInfo* sheetInfo) const override;

private:
  TEscherChildAnchorRecord(const TEscherChildAnchorRecord&) = default;
  void Init();
};

// The OBJ or TXO data of a shape.
class TBaseClientData : public TSarvexObject {
public:
  ~TBaseClientData() override;
  virtual int32_t GetId() const { return 0; }
  virtual void SetId(int32_t value) {}
  virtual std::unique_ptr<TBaseClientData> DoCopyTo(TSheetInfo* sheetInfo) const = 0;
  // Takes a new id above maxId and raises maxId.
  virtual void ArrangeId(int32_t& maxId) {}
  // Reads itself from record (the OBJ or TXO just read) and what follows it.
  virtual void LoadFromStream(TBaseRecordLoader& loader, TWorkbookGlobals* globals, std::unique_ptr<TxBaseRecord> record) = 0;
  virtual void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const = 0;
  virtual int64_t TotalSize(TExcelFile* context) const = 0;
  virtual void ArrangeCopyRange(int32_t rowOfs, int32_t colOfs, TSheetInfo* sheetInfo) {}
  // Formulas follow inserted, deleted and moved cells and deleted sheets.
  virtual void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                  TSheetInfo& sheetInfo) {}
  virtual void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) {}
  virtual void UpdateDeletedRanges(TDeletedRanges& deletedRanges) {}
  // The sheet was copied: references to the source sheet name the copy.
  virtual void ArrangeCopySheet(TSheetInfo& sheetInfo) {}
  virtual bool HasExternRefs() const { return false; }
  virtual TClientType ObjRecord() const { return TClientType::None; }
  virtual bool IsXlsxChart() const { return false; }

  static std::unique_ptr<TBaseClientData> Clone(const TBaseClientData* data, TSheetInfo* sheetInfo) {
    return data ? data->DoCopyTo(sheetInfo) : nullptr;
  }

  // The continuation records that followed the client record and carry more drawing data.
  std::unique_ptr<TxBaseRecord> RemainingData;
};

class TEscherClientDataRecord : public TEscherDataRecord {
public:
  TEscherClientDataRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache,
                          TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  ~TEscherClientDataRecord() override;
  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;
  std::unique_ptr<TEscherRecord> DoCopyTo(int32_t rowOfs, int32_t colOfs, TEscherDwgCache* dwgCache,
                                          TEscherDwgGroupCache* dwgGroupCache, TSheetInfo* sheetInfo) const override;
  bool WaitingClientData(TClientType& clientType) const override;
  void AssignClientData(std::unique_ptr<TBaseClientData> data, bool isCopy) override;
  void SplitRecords(TExcelFile* context, int32_t& nextPos, int64_t& realSize, int32_t& nextDwg, TBreakList* breakList,
                    int32_t continueId, int32_t extraLen) const override;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, TBreakList* breakList) const override;
  bool HasExternRefs() const override { return !ClientData || ClientData->HasExternRefs(); }
  // The height on the sheet of a list box object, in twips; 0 for any other object.
  int32_t ListBoxHeight(const TSaveData& saveData) const;
  int32_t Get_ObjId() const { return ClientData ? ClientData->GetId() : 0; }

  std::unique_ptr<TBaseClientData> ClientData;

protected:
  TEscherClientDataRecord(const TEscherClientDataRecord& other);
  // The kind of client record this record takes.
  virtual TClientType ExpectedClient() const { return TClientType::Obj; }

private:
  void Init();
};

class TTXO;

// The text box of a shape: client data that takes a TXO record.
class TEscherClientTextBoxRecord : public TEscherClientDataRecord {
public:
  using TEscherClientDataRecord::TEscherClientDataRecord;
  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;
  // The text object; null while none was read or set.
  TTXO* Txo() const;
  // The text as stored (empty without a text object) and its replacement.
  std::u16string GetValue() const;
  void SetValue(const std::u16string& text);
  bool Get_LockText() const;
  void Set_LockText(bool value);
  // Alignment codes as stored: 1 left/top, 2 centre, 3 right/bottom, 4 justify, 7 distributed.
  int32_t Get_HAlign() const;
  int32_t Get_VAlign() const;
  void Set_HAlign(int32_t code);
  void Set_VAlign(int32_t code);
  int32_t Get_TextRotation() const;
  void Set_TextRotation(int32_t value);

protected:
  TClientType ExpectedClient() const override { return TClientType::Txo; }

private:
  TEscherClientTextBoxRecord(const TEscherClientTextBoxRecord&) = default;
};

enum class TEscherSubRecordValueType : int32_t { Empty = 0, Number = 1, BSE = 2, ComplexData = 3, EmptyBlip = 4 };

// The value of one option of a shape's option table.
struct TEscherSubRecordValue {
  TEscherSubRecordValueType ValueType = TEscherSubRecordValueType::Empty;
  uint32_t Number = 0;
  std::vector<uint8_t> ComplexData;
  TEscherBSERecord* BSE = nullptr;

  TEscherSubRecordValue() = default;
  explicit TEscherSubRecordValue(bool isEmptyBlip)
      : ValueType(isEmptyBlip ? TEscherSubRecordValueType::EmptyBlip : TEscherSubRecordValueType::Empty) {}
  explicit TEscherSubRecordValue(uint32_t number) : ValueType(TEscherSubRecordValueType::Number), Number(number) {}
  explicit TEscherSubRecordValue(TEscherBSERecord* bse) : ValueType(TEscherSubRecordValueType::BSE), BSE(bse) {}
  TEscherSubRecordValue(std::vector<uint8_t> data, bool setBlip)
      : ValueType(TEscherSubRecordValueType::ComplexData), Number(setBlip ? 1 : 0), ComplexData(std::move(data)) {}

  static TEscherSubRecordValue Get_EmptyBlip() { return TEscherSubRecordValue(true); }
  TEscherSubRecordValue Clone() const { return *this; }
  bool IsNull() const { return ValueType == TEscherSubRecordValueType::Empty; }
  bool Get_IsNumber() const { return ValueType == TEscherSubRecordValueType::Number; }
  bool Get_IsBSE() const { return ValueType == TEscherSubRecordValueType::BSE; }
  bool Get_IsComplexData() const { return ValueType == TEscherSubRecordValueType::ComplexData; }
  bool Get_IsEmptyBlip() const { return ValueType == TEscherSubRecordValueType::EmptyBlip; }
  uint32_t Get_AsNumber() const;
  TEscherBSERecord* Get_AsBSE() const;
  const std::vector<uint8_t>& Get_AsComplexDataArray() const;
  bool Get_AsComplexDataSetBlip() const;
  // Raises the incompatible-types message when the value is of another type.
  void CheckValueType(TEscherSubRecordValueType expected) const;
};

// "Empty", "Number", "BSE", "ComplexData", "EmptyBlip"; empty for another value.
std::u16string TEscherSubRecordValueTypeRTTI(TEscherSubRecordValueType type);

} // namespace sarvex
