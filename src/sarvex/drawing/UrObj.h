#pragma once
// The OBJ client data of a drawing object: the OBJ record with its subrecords, the IMDATA record
// that may follow a picture, the object type and the flags that decide whether and how the XLSX
// drawing writer writes the object, and the templates new objects are made from.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/ObjRecord.h"

namespace sarvex {

class TBaseImageProperties;
class TCellAddress;
class TCellAddressRange;
class TComboBoxProperties;
class TExcelFile;
class TObjectProperties;
class TSheet;
class TXlsxObjectExtension;
class IFormulaGlobals;
struct TEditBoxProperties;
struct TSpinProperties;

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
// The frame of a dialog sheet, which holds its title.
inline constexpr int32_t Dialog = 15;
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
  explicit RUrObj(int32_t objType);
  RUrObj();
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
  void ArrangeCopySheet(TSheetInfo& sheetInfo) override;
  bool HasExternRefs() const override;
  TClientType ObjRecord() const override { return TClientType::Obj; }
  bool IsXlsxChart() const override { return XlsxChart; }

  // ---- templates: a new object with the next id of the drawing. With properties, the common
  // flags follow them (the automatic fill and line only where fillAndLine says so).
  static std::unique_ptr<RUrObj> CreateEmpty(int32_t& maxId, std::span<const uint8_t> objTemplate,
                                             const TBaseImageProperties* props = nullptr, bool fillAndLine = false);
  static std::unique_ptr<RUrObj> CreateEmptyImg(int32_t& maxId, const TBaseImageProperties* props = nullptr);
  static std::unique_ptr<RUrObj> CreateEmptyShape(int32_t& maxId, const TBaseImageProperties* props = nullptr,
                                                  bool fillAndLine = false);
  // A chart object of an XLSX drawing; chart is the chart sheet over its chart part.
  static std::unique_ptr<RUrObj> CreateEmptyChart(int32_t& maxId, std::unique_ptr<TSheet> chart,
                                                  const TBaseImageProperties* props = nullptr,
                                                  bool fillAndLine = false);
  static std::unique_ptr<RUrObj> CreateEmptyGroup(int32_t& maxId, const TBaseImageProperties* props = nullptr,
                                                  bool fillAndLine = false);
  static std::unique_ptr<RUrObj> CreateEmptyNote(int32_t& maxId, const TBaseImageProperties* props = nullptr,
                                                 bool fillAndLine = false);
  static std::unique_ptr<RUrObj> CreateEmptyAutoFilter(int32_t& maxId);
  static std::unique_ptr<RUrObj> CreateEmptyCheckbox(int32_t& maxId, const TBaseImageProperties* props = nullptr);
  static std::unique_ptr<RUrObj> CreateEmptyRadioButton(int32_t& maxId, const TBaseImageProperties* props = nullptr);
  static std::unique_ptr<RUrObj> CreateEmptyGroupBox(int32_t& maxId, const TBaseImageProperties* props = nullptr);
  static std::unique_ptr<RUrObj> CreateEmptyButton(int32_t& maxId, const TBaseImageProperties* props = nullptr);
  static std::unique_ptr<RUrObj> CreateEmptyComboBox(int32_t& maxId, const TBaseImageProperties* props = nullptr);
  static std::unique_ptr<RUrObj> CreateEmptyListBox(int32_t& maxId, const TBaseImageProperties* props = nullptr);
  static std::unique_ptr<RUrObj> CreateEmptyLabel(int32_t& maxId, const TBaseImageProperties* props = nullptr);
  static std::unique_ptr<RUrObj> CreateEmptyEditBox(int32_t& maxId, const TBaseImageProperties* props = nullptr);
  static std::unique_ptr<RUrObj> CreateEmptyDialog(int32_t& maxId, const TBaseImageProperties* props = nullptr);
  static std::unique_ptr<RUrObj> CreateEmptySpinner(int32_t& maxId, const TBaseImageProperties* props = nullptr);
  static std::unique_ptr<RUrObj> CreateEmptyScrollBar(int32_t& maxId, const TBaseImageProperties* props = nullptr);
  // An ActiveX control with its class, package parts, cell link and list range (each may be
  // empty or null).
  static std::unique_ptr<RUrObj> CreateEmptyActiveX(int32_t& maxId, const TBaseImageProperties* props,
                                                    const std::u16string& className,
                                                    std::unique_ptr<TPartsAndRelationships> relatedParts,
                                                    std::unique_ptr<TParsedTokenList> linkFormula,
                                                    std::unique_ptr<TParsedTokenList> rangeFormula);
  // An embedded OLE object: icon, link and automatic-load flags and the OLE texts from the
  // properties, the first text being the class.
  static std::unique_ptr<RUrObj> CreateEmptyOleObject(int32_t& maxId, const TObjectProperties& props,
                                                      std::unique_ptr<TPartsAndRelationships> relatedParts,
                                                      std::unique_ptr<TParsedTokenList> linkFormula,
                                                      std::unique_ptr<TParsedTokenList> rangeFormula);
  // A picture showing the cells of the source formula.
  static std::unique_ptr<RUrObj> CreateEmptyCamera(int32_t& maxId, const TBaseImageProperties* props,
                                                   std::unique_ptr<TParsedTokenList> sourceFormula);

  // The OBJ data of a shape container (its text box aside); null for none.
  static RUrObj* OfShape(const TEscherRecord* container);

  // ---- the object
  // -1 without OBJ record and type.
  int32_t Get_ObjType() const { return FObj ? FObj->Get_ObjType() : FObjType; }
  int32_t Get_ObjFlags() const { return FObj ? FObj->Get_ObjFlags() : 0; }
  TObjRecord* Obj() const { return FObj.get(); }
  const TxBaseRecord* ImData() const { return FImData.get(); }
  // The chart of a chart object, read from the chart substream after its OBJ record; null for
  // other objects.
  TSheet* Chart() const { return FChart.get(); }
  // Frees the current chart sheet and takes chart over.
  void SetChart(std::unique_ptr<TSheet> chart);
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
  bool Get_IsActiveXOrFormControlOrOle() const { return Get_IsActiveXOrFormControl() || Get_IsOleObject(); }
  // An ActiveX control that carries its package parts.
  bool Get_IsActiveXWithData() const { return ActiveXWithData || (Get_IsActiveX() && GetRelatedParts()); }
  // An embedded object with its data or a link to it.
  bool Get_IsOleObject() const;
  // The package parts of the picture formula; null without.
  const TPartsAndRelationships* GetRelatedParts() const { return FObj ? FObj->GetRelatedParts() : nullptr; }
  // Class, then the other two OLE texts of a new OLE object (not copied with it).
  const std::array<std::u16string, 3>& OleTexts() const { return FOleTexts; }
  bool Get_IsWebExtension() const;
  // The XLSX-only data the object came with: a slicer's or timeline's kept XML, a web extension.
  const TXlsxObjectExtension* Get_Extension() const { return Extension.get(); }
  // Set, with kept XML, and of a kind other than none.
  bool IsExtension() const;
  bool Get_IsLocked() const { return FObj ? (Get_ObjFlags() & 0x0001) != 0 : Locked; }
  // Slicers, timelines and other objects keeping extension XML do not print.
  bool Get_IsPrintable() const { return (FObj ? (Get_ObjFlags() & 0x0010) != 0 : Printable) && !IsExtension(); }
  bool Get_IsFormControl() const;
  bool Get_IsActiveXOrFormControl() const { return Get_IsActiveXWithData() || Get_IsFormControl(); }

  // ---- common flags and picture options; false without an OBJ record (but the automatic picture)
  bool Get_IsDefaultSize() const { return (Get_ObjFlags() & 0x0004) != 0; }
  bool Get_IsPublished() const { return (Get_ObjFlags() & 0x0008) != 0; }
  bool Get_IsDisabled() const { return (Get_ObjFlags() & 0x0080) != 0; }
  bool Get_IsAutoFill() const { return (Get_ObjFlags() & 0x2000) != 0; }
  bool Get_IsAutoLine() const { return (Get_ObjFlags() & 0x4000) != 0; }
  bool Get_IsAutoPic() const { return !FObj || FObj->Get_IsAutoPic(); }
  bool Get_HasPictFormula() const { return FObj && FObj->HasPictFormula(); }
  bool Get_IsOleIcon() const { return FObj && FObj->GetPioGrBit(0x0008); }
  bool Get_IsOleDDE() const { return FObj && FObj->GetPioGrBit(0x0002); }
  bool Get_IsOleAutoLoad() const { return FObj && FObj->GetPioGrBit(0x0200); }
  bool Get_IsActiveX() const { return FObj && FObj->Get_IsActiveX(); }
  bool Get_IsCamera() const { return FObj && FObj->Get_IsCamera(); }

  // ---- control state; setters do nothing where the object lacks the subrecord
  bool GetObject3D() const { return !FObj || FObj->Get_Obj3D(); }
  void SetObject3D(bool value) {
    if (FObj) FObj->Set_Obj3D(value);
  }
  bool GetRbFirstInGroup() const;
  void SetRbFirstInGroup(bool value);
  int32_t GetRbNextId() const;
  void SetRbNextId(int32_t value);
  bool HasSpinProps() const { return FObj && FObj->recx(TObjFt::Sbs); }
  // Null properties without scroll data.
  TSpinProperties GetSpinProps() const;
  // Minimum and maximum are kept but for spinners and scroll bars.
  void SetSpinProps(const TSpinProperties& props);
  // With fix, the value is first brought within its limits (and a list box's page to height).
  int32_t GetObjectSpinValue(bool fix, int32_t height) const;
  void SetObjectSpinValue(int32_t value);
  int32_t GetObjectSelection() const;
  void SetObjectSelection(int32_t value);
  std::vector<bool> GetObjectMultiSelection() const;
  void SetObjectMultiSelection(std::vector<bool> value);
  // 0 single, 1 multi, 2 extended.
  int32_t Get_SelectionType() const;
  void Set_SelectionType(int32_t value);
  // An edit box's data; the defaults without it.
  TEditBoxProperties GetEditBoxProps() const;
  void SetEditBoxProps(const TEditBoxProperties& props);
  // Null without list data; the selections are read on their own.
  std::unique_ptr<TComboBoxProperties> GetComboProps() const;
  void SetComboProps(const TComboBoxProperties* props);

  // ---- cell link, input range and macro
  // The 1-based linked cell; empty without one.
  TCellAddress GetObjectLink(TExcelFile& xls) const;
  TCellAddressRange GetObjectInputRange(TExcelFile& xls) const;
  TCellAddressRange GetObjectInputRange(TExcelFile& xls, int32_t ft) const;
  // The macro as formula text; empty without one.
  std::u16string GetObjectMacro(const IFormulaGlobals* globals) const;
  // Sets the tokens of a formula subrecord; null tokens remove it. For the picture formula,
  // isRange chooses its range over its cell link.
  void SetObjFormula(int32_t ft, std::unique_ptr<TParsedTokenList> tokens, bool isRange = false);
  // Tokens win over the address; with neither the link goes. The range goes into an embedded
  // control's picture formula, else into the list data.
  void SetObjFormulaLink(TExcelFile& xls, const TCellAddress& address, std::unique_ptr<TParsedTokenList> tokens);
  void SetObjFormulaRange(TExcelFile& xls, const TCellAddressRange& range, std::unique_ptr<TParsedTokenList> tokens);
  void SetObjFormulaMacro(std::unique_ptr<TParsedTokenList> tokens) { SetObjFormula(TObjFt::Macro, std::move(tokens)); }
  // One reference token for a 1-based address or range, 3-D when it names a sheet.
  static std::unique_ptr<TParsedTokenList> GetTokensFromAddress(TExcelFile& xls, const TCellAddress& address);
  static std::unique_ptr<TParsedTokenList> GetTokensFromRange(TExcelFile& xls, const TCellAddressRange& range);
  // Removes a formula subrecord, handing its tokens to receiver when one is given.
  void RemoveObjectFmlas(int32_t ft, RUrObj* receiver);
  // Formulas as the XLSX writers write them (no "="); empty when missing or without tokens.
  std::u16string GetObjFmlaXlsx(const IFormulaGlobals* globals, int32_t ft) const;
  // The picture formula's list range (range) or cell link.
  std::u16string GetObjPicFmlaXlsx(const IFormulaGlobals* globals, bool range) const;
  // An embedded object's link is its control's cell link (none for OLE objects); a camera's is
  // the cells it shows.
  std::u16string GetFmlaLinkXlsx(const IFormulaGlobals* globals) const;
  std::u16string GetFmlaRangeXlsx(const IFormulaGlobals* globals) const;
  std::u16string GetFmlaMacroXlsx(const IFormulaGlobals* globals) const { return GetObjFmlaXlsx(globals, TObjFt::Macro); }

  // The object keeps the XML of a chart read from an XLSX package.
  bool XlsxChart = false;
  bool SpecialDropdown = false;
  bool ActiveXOrFormControlOrCameraOrOle = false;
  bool ActiveXWithData = false;
  bool OleObject = false;
  bool WebExtension = false;
  // Shared by copies: nothing changes it once read.
  std::shared_ptr<const TXlsxObjectExtension> Extension;
  bool Locked = true;
  bool Printable = true;

private:
  // The new object over obj (a template's OBJ), its common flags set from props.
  static std::unique_ptr<RUrObj> FromTemplate(int32_t& maxId, std::unique_ptr<TObjRecord> obj,
                                              const TBaseImageProperties* props, bool fillAndLine);

  // The chart substream after a chart's OBJ record, read into FChart.
  void LoadChart(TBaseRecordLoader& loader, TWorkbookGlobals* globals);

  int32_t FObjType;
  std::unique_ptr<TObjRecord> FObj;
  std::unique_ptr<TxBaseRecord> FImData;
  std::unique_ptr<TSheet> FChart;
  std::array<std::u16string, 3> FOleTexts;
};

} // namespace sarvex
