#pragma once
// The OBJ record of a drawing object: a list of typed subrecords (common data, control data and
// the formulas that tie the object to cells), kept in their canonical order and written back.
// Subrecords the model does not read are kept byte for byte; formulas are token lists that follow
// range, sheet and deletion edits.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/records/BaseRecord.h"
#include "sarvex/xlsx/OpenXmlManager.h"

namespace sarvex {

class TWorkbookGlobals;
class TDeletedRanges;
class TFunctionCache;
struct TXlsCellRange;

// Subrecord types of an OBJ record.
namespace TObjFt {
inline constexpr int32_t End = 0x0000;
inline constexpr int32_t Macro = 0x0004;
inline constexpr int32_t Gmo = 0x0006;
inline constexpr int32_t Cf = 0x0007;
inline constexpr int32_t PioGrbit = 0x0008;
inline constexpr int32_t PictFmla = 0x0009;
inline constexpr int32_t Cbls = 0x000A;
inline constexpr int32_t Rbo = 0x000B;
inline constexpr int32_t Sbs = 0x000C;
inline constexpr int32_t Nts = 0x000D;
inline constexpr int32_t SbsFmla = 0x000E;
inline constexpr int32_t GboData = 0x000F;
inline constexpr int32_t EdoData = 0x0010;
inline constexpr int32_t RboData = 0x0011;
inline constexpr int32_t CblsData = 0x0012;
inline constexpr int32_t LbsData = 0x0013;
inline constexpr int32_t CblsFmla = 0x0014;
inline constexpr int32_t Cmo = 0x0015;
} // namespace TObjFt

enum class TCheckboxState : int32_t { Unchecked = 0, Checked = 1, Indeterminate = 2 };
// The state a file gives as 0, 1 or 2; any other number is taken as unchecked.
constexpr TCheckboxState CheckboxState(int32_t value) {
  return value == 1 ? TCheckboxState::Checked : value == 2 ? TCheckboxState::Indeterminate : TCheckboxState::Unchecked;
}

class TObjSubrecord : public TSarvexObject {
public:
  virtual int32_t Get_SubrecordType() const = 0;
  // offset: where the subrecord starts, counted from the start of the record data; the save state
  // gives a list box's height.
  virtual void SaveToStream(IDataStream& dataStream, int32_t offset, const TSaveData& saveData) = 0;
  // Bytes written, ft and cb included.
  virtual int32_t TotalSize() const = 0;
  virtual std::unique_ptr<TObjSubrecord> Clone(TSheetInfo* sheetInfo) const = 0;
  virtual bool HasExternRefs() const = 0;
  virtual void ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo) {}
  virtual void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                  TSheetInfo& sheetInfo) {}
  virtual void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) {}
  virtual void ArrangeCopySheet(TSheetInfo& sheetInfo) {}
  virtual void UpdateDeletedRanges(TDeletedRanges& deletedRanges) {}
};

// A subrecord kept as its bytes (ft and cb included).
class TxObjSubrecord : public TObjSubrecord {
public:
  explicit TxObjSubrecord(std::vector<uint8_t> data) : Data(std::move(data)) {}
  int32_t Get_SubrecordType() const override;
  void SaveToStream(IDataStream& dataStream, int32_t offset, const TSaveData& saveData) override;
  int32_t TotalSize() const override { return static_cast<int32_t>(Data.size()); }
  std::unique_ptr<TObjSubrecord> Clone(TSheetInfo* sheetInfo) const override;
  bool HasExternRefs() const override { return false; }
  // A word of the bytes; 0 past their end. Setters do nothing past the end.
  int32_t GetWord(int32_t offset) const;
  void SetWord(int32_t offset, int32_t value);
  void SetBoolWord(int32_t offset, int32_t mask, bool value);
  // Scroll data kept within its limits before every write; a list box's page follows its height.
  void FixValues(bool isListBox, int32_t height);

  std::vector<uint8_t> Data;
};

// One formula block: size, token length, 4 reserved bytes, the tokens and extra bytes.
class TObjFormula {
public:
  TObjFormula();
  explicit TObjFormula(std::unique_ptr<TParsedTokenList> tokens, std::vector<uint8_t> extra = {});
  // Reads the block at pos (its size word) within data; pos ends after the block. A block that
  // runs past the data makes the file invalid. The tokens use the names and functions of
  // globals, or without globals the function cache given (which must outlive them).
  static std::unique_ptr<TObjFormula> Read(TWorkbookGlobals* globals, TFunctionCache* cache,
                                           std::span<const uint8_t> data, int32_t& pos);
  std::unique_ptr<TObjFormula> Clone(TSheetInfo* sheetInfo) const;
  // The tokens as BIFF8 bytes (tokens, then their extra data); tokenLength, when given, gets the
  // length of the tokens alone.
  std::vector<uint8_t> Encoded(int32_t* tokenLength = nullptr) const;
  // Bytes the block writes, its size word included.
  int32_t BlockSize() const;
  void Write(IDataStream& dataStream) const;
  // One table-reference token: the object is an embedded control.
  bool IsTable() const;

  std::unique_ptr<TParsedTokenList> Tokens;
  std::vector<uint8_t> Extra;
};

class TFmlaObjSubrecord : public TObjSubrecord {
public:
  TFmlaObjSubrecord(int32_t ft, std::unique_ptr<TObjFormula> formula, std::vector<uint8_t> before,
                    std::vector<uint8_t> after);
  int32_t Get_SubrecordType() const override { return Ft; }
  void SaveToStream(IDataStream& dataStream, int32_t offset, const TSaveData& saveData) override;
  int32_t TotalSize() const override;
  std::unique_ptr<TObjSubrecord> Clone(TSheetInfo* sheetInfo) const override;
  bool HasExternRefs() const override;
  void ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo) override;
  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                          TSheetInfo& sheetInfo) override;
  void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) override;
  void ArrangeCopySheet(TSheetInfo& sheetInfo) override;
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges) override;
  // Fixes the bytes before the formula for a write at offset.
  virtual void CalcBefOffs(int32_t offset);

  int32_t GetAfterWord(int32_t offset) const;
  void SetAfterWord(int32_t offset, int32_t value);
  void SetAfterBoolWord(int32_t offset, int32_t mask, bool value);
  void SetFormula(std::unique_ptr<TParsedTokenList> tokens);
  TParsedTokenList* Get_Tokens() const { return Formula->Tokens.get(); }
  // Takes the tokens away (their new owner has them) and leaves an empty list.
  std::unique_ptr<TParsedTokenList> ReleaseTokens();
  bool CanBeFullyRemoved() const { return Before.empty() && After.empty(); }
  void RemoveTokens();
  // Empties each formula of the subrecord for which drop answers true; whether one was.
  bool DropFormulas(const std::function<bool(const TParsedTokenList&)>& drop);
  bool IsAutoFilter() const;
  bool IsSpecialDropdown() const;

  int32_t Ft;
  std::unique_ptr<TObjFormula> Formula;
  std::vector<uint8_t> Before;
  std::vector<uint8_t> After;

protected:
  // Every formula of the subrecord, for the reference edits.
  virtual std::vector<TObjFormula*> Formulas() const { return {Formula.get()}; }
  void CopyTo(TFmlaObjSubrecord& target, TSheetInfo* sheetInfo) const;
};

// The picture formula: an embedded object's table reference or a camera's source, with the key
// of a control and its cell link and list range.
class TPicFmlaObjSubrecord : public TFmlaObjSubrecord {
public:
  TPicFmlaObjSubrecord(std::unique_ptr<TObjFormula> formula, std::vector<uint8_t> before, std::vector<uint8_t> after);
  void SaveToStream(IDataStream& dataStream, int32_t offset, const TSaveData& saveData) override;
  int32_t TotalSize() const override;
  std::unique_ptr<TObjSubrecord> Clone(TSheetInfo* sheetInfo) const override;
  void CalcBefOffs(int32_t offset) override;
  bool Get_IsCamera() const;

  // A new embedded control: a table reference whose extra bytes name the control's class (none
  // for an empty name), empty table position, data size and key. Its cell link and list range
  // are always written (empty when not given) so that the record reads back. A class name whose
  // BIFF8 form passes 255 bytes raises the internal error.
  static std::unique_ptr<TPicFmlaObjSubrecord> CreateBlank(const std::u16string& className,
                                                           std::unique_ptr<TPartsAndRelationships> relatedParts,
                                                           std::unique_ptr<TParsedTokenList> addressFormula,
                                                           std::unique_ptr<TParsedTokenList> rangeFormula);
  // A camera picture showing the cells of the formula.
  static std::unique_ptr<TPicFmlaObjSubrecord> CreateCamera(std::unique_ptr<TParsedTokenList> formula);
  // The cell link and list range; null when absent.
  TParsedTokenList* AddressTokens() const { return AddressFormula ? AddressFormula->Tokens.get() : nullptr; }
  TParsedTokenList* RangeTokens() const { return RangeFormula ? RangeFormula->Tokens.get() : nullptr; }
  // Replace the tokens of the optional formula; nothing when it is absent. Null tokens empty it.
  void SetAddressFormula(std::unique_ptr<TParsedTokenList> tokens);
  void SetRangeFormula(std::unique_ptr<TParsedTokenList> tokens);

  std::unique_ptr<TObjFormula> AddressFormula;
  std::unique_ptr<TObjFormula> RangeFormula;
  // The package parts of an ActiveX control, kept for the XLSX side; null for none.
  std::unique_ptr<TPartsAndRelationships> RelatedParts;
  // Bytes inside the subrecord's size after what it reads; kept and written back.
  std::vector<uint8_t> Tail;

protected:
  std::vector<TObjFormula*> Formulas() const override;
};

// The list data: its source range and the list-box fields up to the end of the record.
class TLbsDataSubrecord : public TFmlaObjSubrecord {
public:
  TLbsDataSubrecord(std::unique_ptr<TObjFormula> formula, std::vector<uint8_t> before, std::vector<uint8_t> after);
  std::unique_ptr<TObjSubrecord> Clone(TSheetInfo* sheetInfo) const override;

  std::vector<bool> MultiSelection;
};

class TObjRecord : public TBaseRecord {
public:
  // From the record data. globals (may be null) reads the formulas' names and functions; without
  // globals, formulas need the function cache given. The continuation chain, taken over, is kept
  // but not written.
  TObjRecord(std::span<const uint8_t> data, TWorkbookGlobals* globals, std::unique_ptr<TContinueRecord> continuation,
             TFunctionCache* cache = nullptr);
  ~TObjRecord() override;

  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo* sheetInfo) const override;
  int32_t Get_GetId() const override { return 0x005D; }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  int32_t TotalSize() const override { return TotalSizeNoHeaders() + 4; }
  int32_t TotalSizeNoHeaders() const override;

  // Inserts at the canonical place; a type already present is an internal error.
  void Add(std::unique_ptr<TObjSubrecord> subrecord);
  TObjSubrecord* rec(int32_t ft) const;
  TxObjSubrecord* recx(int32_t ft) const { return dynamic_cast<TxObjSubrecord*>(rec(ft)); }
  TFmlaObjSubrecord* recf(int32_t ft) const { return dynamic_cast<TFmlaObjSubrecord*>(rec(ft)); }
  TPicFmlaObjSubrecord* recpf() const { return dynamic_cast<TPicFmlaObjSubrecord*>(rec(TObjFt::PictFmla)); }

  TxObjSubrecord* Get_cmo() const { return recx(TObjFt::Cmo); }
  // -1 without the common data.
  int32_t Get_ObjType() const;
  int32_t Get_ObjId() const;
  void Set_ObjId(int32_t value);
  int32_t Get_ObjFlags() const;

  bool GetPioGrBit(int32_t mask) const;
  void SetPioGrBit(int32_t mask, bool value);
  bool Get_IsAutoPic() const;
  bool Get_IsActiveX() const;
  bool Get_IsOleObject() const;
  bool Get_IsCamera() const;
  bool HasPictFormula() const { return rec(TObjFt::PictFmla) != nullptr; }
  bool Get_IsOleDDE() const { return GetPioGrBit(0x0002); }
  void Set_IsOleDDE(bool value) { SetPioGrBit(0x0002, value); }
  bool Get_IsOleAutoLoad() const { return GetPioGrBit(0x0200); }
  void Set_IsOleAutoLoad(bool value) { SetPioGrBit(0x0200, value); }
  bool Get_IsOleIcon() const { return GetPioGrBit(0x0008); }
  void Set_IsOleIcon(bool value) { SetPioGrBit(0x0008, value); }
  TCheckboxState GetCheckbox() const;
  bool SetCheckbox(TCheckboxState state);
  bool Get_Obj3D() const;
  void Set_Obj3D(bool value);
  bool IsAutoFilter() const;
  bool IsSpecialDropdown() const;

  // Replaces the tokens of a formula subrecord, or adds one.
  void SetObjectFormula(int32_t ft, std::unique_ptr<TParsedTokenList> tokens);
  void RemoveFmla(int32_t ft);
  // Leaves out each formula for which drop answers true, as RemoveFmla does.
  void DropFormulas(const std::function<bool(const TParsedTokenList&)>& drop);
  static std::vector<uint8_t> CalcBefore(int32_t ft);
  static std::vector<uint8_t> CalcAfter(int32_t ft);
  // The picture formula's cell link (isRange false) or list range: set, or emptied (null
  // tokens); nothing without a picture formula or that optional formula.
  void SetPictFormula(std::unique_ptr<TParsedTokenList> tokens, bool isRange);
  void RemovePictFmla(bool isRange) { SetPictFormula(nullptr, isRange); }
  // Add the picture formula of a new embedded control or camera.
  void AddPicFmla(const std::u16string& className, std::unique_ptr<TPartsAndRelationships> relatedParts,
                  std::unique_ptr<TParsedTokenList> addressFormula, std::unique_ptr<TParsedTokenList> rangeFormula);
  void AddPicFmlaCamera(std::unique_ptr<TParsedTokenList> formula);
  // Null without a picture formula or parts.
  const TPartsAndRelationships* GetRelatedParts() const;

  bool ObjsHaveExternRefs() const;
  void ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo);
  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);
  void ArrangeCopySheet(TSheetInfo& sheetInfo);
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges);

  // The canonical rank of a subrecord type; -1 for ftEnd and types without one.
  static int32_t ObjPos(int32_t ft);

  std::vector<std::unique_ptr<TObjSubrecord>> Subrecords;
  std::map<int32_t, int32_t> Positions;
  std::unique_ptr<TContinueRecord> Continue;

private:
  TObjRecord() = default;
  void RefreshPositions(size_t from);
};

} // namespace sarvex
