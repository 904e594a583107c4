#pragma once
// The OBJ client data of a drawing object: the OBJ record with its subrecords, the IMDATA record
// that may follow a picture, the object type and the flags that decide whether and how the XLSX
// drawing writer writes the object, and the templates new objects are made from.
#include <cstdint>
#include <memory>
#include <span>

#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/ObjRecord.h"

namespace sarvex {

// OBJ object types the drawing layer distinguishes.
namespace TObjType {
inline constexpr int32_t Group = 0;
inline constexpr int32_t Line = 1;
inline constexpr int32_t Rectangle = 2;
inline constexpr int32_t Oval = 3;
inline constexpr int32_t Arc = 4;
inline constexpr int32_t Chart = 5;
inline constexpr int32_t Text = 6;
inline constexpr int32_t Button = 7;
inline constexpr int32_t Picture = 8;
inline constexpr int32_t Polygon = 9;
inline constexpr int32_t CheckBox = 11;
inline constexpr int32_t OptionButton = 12;
inline constexpr int32_t EditBox = 13;
inline constexpr int32_t Label = 14;
inline constexpr int32_t Spinner = 16;
inline constexpr int32_t ScrollBar = 17;
inline constexpr int32_t ListBox = 18;
inline constexpr int32_t GroupBox = 19;
inline constexpr int32_t ComboBox = 20;
inline constexpr int32_t Comment = 25;
inline constexpr int32_t MsoDrawing = 30;
} // namespace TObjType

class RUrObj : public TBaseClientData {
public:
  // An object without OBJ record, of the given type (objects the XLSX reader describes).
  explicit RUrObj(int32_t objType) : FObjType(objType) {}
  RUrObj() : FObjType(-1) {}
  ~RUrObj() override;

  // ---- client data
  int32_t GetId() const override { return FObj ? FObj->Get_ObjId() : 0; }
  void SetId(int32_t value) override {
    if (FObj) FObj->Set_ObjId(value);
  }
  // The next id of the drawing; past the 16 bits of an object id the drawing renumbers on save.
  void ArrangeId(int32_t& maxId) override;
  std::unique_ptr<TBaseClientData> DoCopyTo(TSheetInfo* sheetInfo) const override;
  void LoadFromStream(TBaseRecordLoader& loader, TWorkbookGlobals* globals, std::unique_ptr<TxBaseRecord> record) override;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const override;
  int64_t TotalSize(TExcelFile* context) const override;
  void ArrangeCopyRange(int32_t rowOfs, int32_t colOfs, TSheetInfo* sheetInfo) override;
  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                          TSheetInfo& sheetInfo) override;
  void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) override;
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges) override;
  bool HasExternRefs() const override { return FObj && FObj->ObjsHaveExternRefs(); }
  TClientType ObjRecord() const override { return TClientType::Obj; }
  bool IsXlsxChart() const override { return XlsxChart; }

  // ---- templates: a new object with the next id of the drawing
  static std::unique_ptr<RUrObj> CreateEmpty(int32_t& maxId, std::span<const uint8_t> objTemplate);
  static std::unique_ptr<RUrObj> CreateEmptyImg(int32_t& maxId);
  static std::unique_ptr<RUrObj> CreateEmptyShape(int32_t& maxId);
  static std::unique_ptr<RUrObj> CreateEmptyGroup(int32_t& maxId);
  static std::unique_ptr<RUrObj> CreateEmptyNote(int32_t& maxId);
  static std::unique_ptr<RUrObj> CreateEmptyAutoFilter(int32_t& maxId);
  static std::unique_ptr<RUrObj> CreateEmptyCheckbox(int32_t& maxId);
  static std::unique_ptr<RUrObj> CreateEmptyRadioButton(int32_t& maxId);
  static std::unique_ptr<RUrObj> CreateEmptyGroupBox(int32_t& maxId);
  static std::unique_ptr<RUrObj> CreateEmptyButton(int32_t& maxId);
  static std::unique_ptr<RUrObj> CreateEmptyComboBox(int32_t& maxId);
  static std::unique_ptr<RUrObj> CreateEmptyListBox(int32_t& maxId);
  static std::unique_ptr<RUrObj> CreateEmptyLabel(int32_t& maxId);
  static std::unique_ptr<RUrObj> CreateEmptySpinner(int32_t& maxId);
  static std::unique_ptr<RUrObj> CreateEmptyScrollBar(int32_t& maxId);

  // The OBJ data of a shape container (its text box aside); null for none.
  static RUrObj* OfShape(const TEscherRecord* container);

  // ---- the object
  // -1 without OBJ record and type.
  int32_t Get_ObjType() const { return FObj ? FObj->Get_ObjType() : FObjType; }
  int32_t Get_ObjFlags() const { return FObj ? FObj->Get_ObjFlags() : 0; }
  TObjRecord* Obj() const { return FObj.get(); }
  const TxBaseRecord* ImData() const { return FImData.get(); }
  TCheckboxState GetCheckbox() const { return FObj ? FObj->GetCheckbox() : TCheckboxState::Indeterminate; }
  bool SetCheckbox(TCheckboxState state) { return FObj && FObj->SetCheckbox(state); }
  // Which subrecord holds the cell link.
  int32_t GetFmlaLinkId() const;
  // The link, input range and macro tokens; null without them.
  TParsedTokenList* GetLinkTokens() const;
  TParsedTokenList* GetInputRangeTokens() const;
  TParsedTokenList* GetMacroTokens() const;

  // An auto-filter or data-validation arrow.
  bool Get_IsSpecialDropdown() const { return FObj ? FObj->IsSpecialDropdown() : SpecialDropdown; }
  bool Get_IsActiveXOrFormControlOrCameraOrOle() const;
  bool Get_IsActiveXWithData() const { return ActiveXWithData; }
  bool Get_IsOleObject() const { return OleObject; }
  bool Get_IsWebExtension() const { return WebExtension; }
  bool Get_IsLocked() const { return FObj ? (Get_ObjFlags() & 0x0001) != 0 : Locked; }
  bool Get_IsPrintable() const { return FObj ? (Get_ObjFlags() & 0x0010) != 0 : Printable; }
  bool Get_IsFormControl() const;

  // The object keeps the XML of a chart read from an XLSX package.
  bool XlsxChart = false;
  bool SpecialDropdown = false;
  bool ActiveXOrFormControlOrCameraOrOle = false;
  bool ActiveXWithData = false;
  bool OleObject = false;
  bool WebExtension = false;
  bool Locked = true;
  bool Printable = true;

private:
  int32_t FObjType;
  std::unique_ptr<TObjRecord> FObj;
  std::unique_ptr<TxBaseRecord> FImData;
};

} // namespace sarvex
