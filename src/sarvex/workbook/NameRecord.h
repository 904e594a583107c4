#pragma once
// A defined name (NAME, 0x0018): its text — one character for a built-in name — scope, options,
// formula, comment and optional texts, read from and written to BIFF8, with its comment written
// as a NAMECMT record (0x0894) behind it. TNameCmtRecord is a NAMECMT as read, alive only until
// the name list attaches its comment.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/records/BaseRecord.h"

namespace sarvex {

class TParsedTokenList;
class TWorkbookGlobals;
class INameRecordList;
class IReferences;
class TFunctionCache;
class TDeletedRanges;
struct TXlsCellRange;
class TExcelFile;
struct TXlsNamedRange;

class TNameRecord : public TBaseRecord {
public:
  static constexpr int32_t RecordId = 0x0018;
  // Option bits.
  static constexpr int32_t OptionHidden = 0x0001;
  static constexpr int32_t OptionFunction = 0x0002;
  static constexpr int32_t OptionVBProc = 0x0004;
  static constexpr int32_t OptionProc = 0x0008;
  static constexpr int32_t OptionBuiltIn = 0x0020;
  static constexpr int32_t MaxScopeSheet = 65531;
  static constexpr int32_t MaxTextLength = 255;

  TNameRecord();
  ~TNameRecord() override;

  // The name as stored in a BIFF8 body; a count or formula size past the body raises the range
  // error, naming the field, which the loader reports as an invalid file. Texts stored without
  // their option bytes are read as 8-bit characters and set the flag when one is given.
  static std::unique_ptr<TNameRecord> CreateFromBiff8(int32_t id, std::span<const uint8_t> body,
                                                      bool* textsWithoutOptionBytes = nullptr);
  // The API's named range; the formula comes from its text or rectangle.
  static std::unique_ptr<TNameRecord> Create(const TXlsNamedRange& range, TExcelFile* xls, TWorkbookGlobals* globals);
  // Every field as passed (readers of XLSX and of the older formats); the formula is taken.
  static std::unique_ptr<TNameRecord> Create(int32_t id, std::unique_ptr<TParsedTokenList> formula,
                                             int32_t optionFlags, std::u16string name, std::u16string shortcut,
                                             int32_t scopeSheet, std::u16string customMenu, std::u16string description,
                                             std::u16string helpTopic, std::u16string statusBar,
                                             std::u16string comment);
  static std::unique_ptr<TNameRecord> CreateTempName(std::u16string_view name, int32_t scopeSheet);
  // A workbook name for an add-in function: with error, a #NAME? formula.
  static std::unique_ptr<TNameRecord> CreateAddin(std::u16string_view name, bool withError);
  std::unique_ptr<TNameRecord> CopyWithoutFormulaData() const;
  // A copy for the destination workbook of the copy context, scoped to newScope: the formula is
  // read in the source workbook, its sheet references and names are carried into the
  // destination, and the references that follow a copy move by the offsets. A token that cannot
  // follow raises "Error in Worksheet name".
  std::unique_ptr<TNameRecord> CopyTo(int32_t newScope, int32_t rowOffset, int32_t colOffset,
                                      TSheetInfo& sheetInfo) const;

  const std::u16string& Get_Name() const { return FName; }
  // A text that equals the current one without regard to case changes nothing.
  void Set_Name(std::u16string_view value);
  int32_t Get_NameLength() const { return static_cast<int32_t>(FName.size()); }
  int32_t Get_OptionFlags() const { return FOptionFlags; }
  void Set_OptionFlags(int32_t value) { FOptionFlags = value; }
  bool Get_IsAddin() const { return (FOptionFlags & (OptionFunction | OptionProc)) == (OptionFunction | OptionProc); }
  bool Get_IsBuiltIn() const { return (FOptionFlags & OptionBuiltIn) != 0; }
  int32_t Get_ScopeSheet() const { return FScopeSheet; }
  void Set_ScopeSheet(int32_t value) { FScopeSheet = value; }
  const std::u16string& Get_Comment() const { return FComment; }
  void Set_Comment(std::u16string value) { FComment = std::move(value); }
  const std::u16string& Get_Shortcut() const { return FShortcut; }
  const std::u16string& Get_CustomMenu() const { return FCustomMenu; }
  const std::u16string& Get_Description() const { return FDescription; }
  const std::u16string& Get_HelpTopic() const { return FHelpTopic; }
  const std::u16string& Get_StatusBar() const { return FStatusBar; }
  bool Get_HasFormulaData() const;
  // Whether the name's formula reaches another workbook through the workbook's references.
  bool HasExternRefs(const IReferences* references) const;
  // The formula as tokens; null while it is only held as the BIFF8 bytes it was read from.
  const TParsedTokenList* Get_Formula() const { return FFormula.get(); }
  TParsedTokenList* Get_Formula() { return FFormula.get(); }
  // The formula parsed from the text of a package, once every name is known.
  void Set_Formula(std::unique_ptr<TParsedTokenList> formula);
  // Reads the BIFF8 bytes kept since loading into tokens, once every name of the workbook is
  // known (a formula may call newer functions through names that come after it).
  void ParseFormula(INameRecordList* names, TFunctionCache* cache);

  // A scope at or beyond firstSheet (and not 0xFFFF) moves by count.
  void ArrangeInsertSheets(int32_t firstSheet, int32_t count);
  // The formula follows cells inserted or deleted (counts negative) on the context's changed
  // sheet, as a formula that belongs to no cell.
  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);
  // The formula as after a copy of the whole sheet moved by the offsets.
  void ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo);
  // The name copied with its sheet: the formula follows the copy and the scope becomes the
  // context's inserted sheet.
  TNameRecord& ArrangeCopySheet(TSheetInfo& sheetInfo);
  // Marks the names the formula uses, or renumbers them once names were removed.
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges);
  // The cells the name's formula denotes as a reference (references of one or more sheets with
  // the union, intersection and range operators): the 0-based sheet and corners when that is one
  // cell or one area of one sheet; -1 for all five otherwise (several areas, an area across
  // sheets, anything that is no reference).
  void CalcRC(const TWorkbookGlobals& globals, int32_t& sheet, int32_t& row1, int32_t& col1, int32_t& row2,
              int32_t& col2) const;
  // The sheet of CalcRC.
  int32_t RefersToSheet(const TWorkbookGlobals& globals) const;

  // The name's 0-based position in its list, kept by the list.
  int32_t Position = 0;
  // Made for a function a formula calls that the workbook had no name for (a binary formula
  // calls it through a name; a package's formula text names it itself, so it is not written
  // there).
  bool MadeForFormula = false;
  // Without a formula only for the formulas that use it (a name deleted while in use, or one added
  // for a formula that names an undefined name): it goes with their last use. A name read from a
  // file without a formula is a name of its own and stays.
  bool Placeholder = false;

  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo* sheetInfo) const override;
  int32_t Get_GetId() const override { return FId; }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  // A name whose formula has no form in Pocket Excel is left out, with a trace entry.
  void SaveToPxl(TPxlStream& pxlStream, int32_t row, TPxlSaveData& saveData) const override;
  int32_t TotalSize() const override;
  int32_t TotalSizeNoHeaders() const override;

private:
  int32_t FormulaSize() const;
  int32_t CommentRecordSize() const;
  // The formula in BIFF8: the tokens and their extra data; the length of the tokens alone.
  std::vector<uint8_t> FormulaData(INameRecordList* names, int32_t& rpnLength) const;
  // The NAME body: the fixed part, the name, the formula bytes and the optional texts.
  std::vector<uint8_t> BuildBody(INameRecordList* names) const;
  // Runs an adjustment of the formula; a token that cannot follow becomes "Error in Worksheet name".
  template <class F> void Adjust(F&& adjust);
  std::vector<uint8_t> BuildCommentBody() const;
  void CopyFieldsTo(TNameRecord& target) const;

  int32_t FId = RecordId;
  std::u16string FName;
  int32_t FOptionFlags = 0;
  std::u16string FComment;
  std::unique_ptr<TParsedTokenList> FFormula;
  // The formula as read, until ParseFormula: the token bytes (FFormulaRpnSize of them) then the
  // extra data.
  std::vector<uint8_t> FFormulaBytes;
  int32_t FFormulaRpnSize = 0;
  std::u16string FShortcut;
  int32_t FScopeSheet = -1;
  std::u16string FCustomMenu;
  std::u16string FDescription;
  std::u16string FHelpTopic;
  std::u16string FStatusBar;
};

class TNameCmtRecord : public TBaseRecord {
public:
  static constexpr int32_t RecordId = 0x0894;
  // Reads the name and the comment; a length past the body raises the range error.
  explicit TNameCmtRecord(std::span<const uint8_t> body);

  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo*) const override { return nullptr; }
  int32_t Get_GetId() const override { return RecordId; }
  void SaveToStream(IDataStream&, TSaveData&, int32_t) const override {}
  int32_t TotalSize() const override { return 0; }
  int32_t TotalSizeNoHeaders() const override { return 0; }

  std::u16string Comment;
  std::u16string Name;
};

} // namespace sarvex
