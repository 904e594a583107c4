#pragma once
// Formula text to tokens: implements what the text parser reports, turning each report into a
// token of the right class (reference, value or array; plain, relative or 3-D) in a builder, and
// resolving sheet texts and names through the workbook.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/formula/BaseFormulaParser.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/StructRefToken.h"

namespace sarvex {

class TFunctionCache;
class TParsedTokenListBuilder;

class TFormulaConvertTextToInternal : public TBaseFormulaParser {
public:
  // The workbook may be null; FormulaSheet is 1-based, -1 for a formula of no sheet.
  TFormulaConvertTextToInternal(TExcelFile* xls, int32_t formulaSheet, bool flag, std::u16string formulaText,
                                bool raiseOnUnsupported);
  TFormulaConvertTextToInternal(TExcelFile* xls, int32_t formulaSheet, bool flag, std::u16string formulaText,
                                bool raiseOnUnsupported, bool relativeTokens);
  TFormulaConvertTextToInternal(TExcelFile* xls, int32_t formulaSheet, bool flag, std::u16string formulaText,
                                bool raiseOnUnsupported, bool relativeTokens, bool force3d,
                                std::u16string force3dSheetText, TFmReturnType returnType, bool defaultAbsolute);
  ~TFormulaConvertTextToInternal() override;

  // The 0-based cell the formula belongs to: the base of relative tokens and R1C1 references.
  void SetStartForRelativeRefs(int32_t row, int32_t col) {
    StartRow = row;
    StartCol = col;
  }
  void SetReadingXlsx(std::vector<TPendingStructRef>* pendingStructRefs) {
    ReadingXlsx = true;
    R1C1 = false;
    FPendingStructRefs = pendingStructRefs;
  }
  void SetEnteringMacros() { EnteringMacros = true; }
  void SetReadingCFsOrDVs() { ReadingCFsOrDVs = true; }
  void SetInMacroSheet() { InMacroSheet = true; }

  virtual void Parse();
  // The result, handed over; null on a second call.
  std::unique_ptr<TParsedTokenList> GetTokens() { return std::move(FResult); }
  bool Get_HasUnsupported() const noexcept { return FHasUnsupported; }

  // The token id of a reference-class base id in a class.
  static int32_t GetRealPtg(int32_t baseId, TFmReturnType returnType) noexcept;

protected:
  void AddParsedUInt16(uint16_t value) override;
  void AddParsed(double value) override;
  void AddParsed(const std::u16string& value) override;
  void AddParsed(bool value) override;
  void AddParsedError(uint8_t errorCode) override;
  void AddParsedName(int32_t nameIndex) override;
  void AddParsedExternName(int32_t externSheet, int32_t nameIndex) override;
  void AddParsedExternName(const std::u16string& sheetText, const std::u16string& name) override;
  void AddParsedRef(int32_t row, int32_t col, bool rowAbs, bool colAbs) override;
  void AddParsedRefErr() override;
  void AddParsedArea(int32_t row1, int32_t row2, int32_t col1, int32_t col2, bool row1Abs, bool row2Abs,
                     bool col1Abs, bool col2Abs) override;
  void AddParsed3dRef(const std::u16string& sheetText, int32_t row, int32_t col, bool rowAbs, bool colAbs) override;
  void AddParsed3dRefErr(const std::u16string& sheetText) override;
  void AddParsed3dArea(const std::u16string& sheetText, int32_t row1, int32_t row2, int32_t col1, int32_t col2,
                       bool row1Abs, bool row2Abs, bool col1Abs, bool col2Abs) override;
  void AddParsedStructRef(int32_t externIndex, const std::u16string& tableName, const std::u16string& bracketText,
                          bool tableNameImplied) override;
  void AddParsedSpace(uint8_t count, int32_t kind) override;
  void AddParsedParen() override;
  void AddParsedSep(uint8_t tokenId) override;
  void AddParsedOp(uint8_t tokenId) override;
  void AddParsedFunction(const TCellFunctionData* funcData, uint8_t argCount) override;
  void AddParsedMissingArg() override;
  void AddParsedArray(const TFormulaValueArray2& values) override;
  void ConvertLastRefValueType(TFmReturnType mode, const TParseState& state, bool keepArray) override;
  bool LastIsReference() override;
  const TCellFunctionData* FuncNameArray(std::u16string_view name) override;

private:
  void Push(TBaseParsedToken* token);
  void AddParsedNoPop(TBaseParsedToken* token);
  void DoError(uint8_t tokenId);
  int32_t ExternSheetOf(const std::u16string& sheetText);
  static TFmReturnType GetPtgMode(int32_t id) noexcept;
  void SetLastRefOp(int32_t id, TFmReturnType mode);

  std::u16string FMessageText;
  bool FRaiseOnUnsupported;
  int32_t FLastOperand = -1;
  bool FForce3d = false;
  bool FRelativeTokens = false;
  std::u16string FForce3dSheetText;
  bool FHasUnsupported = false;
  TFunctionCache* FFunctionCache = nullptr;
  std::vector<TPendingStructRef>* FPendingStructRefs = nullptr;
  std::unique_ptr<TParsedTokenListBuilder> FBuilder;
  std::unique_ptr<TParsedTokenList> FResult;
};

} // namespace sarvex
