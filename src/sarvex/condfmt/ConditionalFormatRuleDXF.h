#pragma once
// One conditional-format rule as a sheet keeps it: kind, precedence, differential format,
// formulas as token lists anchored at a cell, the graded definition or the kind's own settings,
// the link to its 2010 extension data, and the caches evaluation fills. Built by the file
// readers and from the public rule model; formulas follow the sheet when cells move.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "sarvex/condfmt/ConditionalFormat.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/SheetView.h"
#include "sarvex/core/XlsCellRange.h"

namespace sarvex {

class TExcelFile;
class IFormulaGlobals;
class TParsedTokenList;
class TSheetInfo;
class TDeletedRanges;
class TDXFRecordList;
class TWorkbookGlobals;
class TConditionalFormatDefDataBarDXF;
class TConditionalFormatDefIconSetDXF;
class TConditionalFormatDefColorScaleDXF;
class TConditionalFormatValueListDXF;

struct TCellRowAndColHash {
  size_t operator()(const TCellRowAndCol& c) const noexcept {
    return std::hash<int64_t>()((static_cast<int64_t>(c.Row) << 32) ^ static_cast<uint32_t>(c.Col));
  }
};
// Cells (0-based) whose value occurs more than once in a format's ranges.
using TCellRowAndColSet = std::unordered_set<TCellRowAndCol, TCellRowAndColHash>;

class TConditionalFormatRuleDXF : public TSarvexObject {
public:
  // The plain form: the common fields only.
  TConditionalFormatRuleDXF(TConditionalFormatKind kind, std::u16string id, int32_t dxfId, int32_t priority,
                            bool stopIfTrue);
  ~TConditionalFormatRuleDXF() override;
  TConditionalFormatRuleDXF(const TConditionalFormatRuleDXF&) = delete;
  TConditionalFormatRuleDXF& operator=(const TConditionalFormatRuleDXF&) = delete;

  // ---- The other forms. context parses the texts (may be null); relative references are
  // anchored at (anchorRow, anchorCol), 0-based; readingXlsx selects XLSX syntax (no "=").
  // A text the parser rejects raises its message and builds nothing.
  static std::unique_ptr<TConditionalFormatRuleDXF> CreateFormula(TConditionalFormatKind kind, std::u16string id,
                                                                  int32_t dxfId, int32_t priority, bool stopIfTrue,
                                                                  TExcelFile* context, const std::u16string& formula1,
                                                                  const std::u16string& formula2, int32_t anchorRow,
                                                                  int32_t anchorCol, bool readingXlsx);
  static std::unique_ptr<TConditionalFormatRuleDXF>
  CreateCellIs(std::u16string id, int32_t dxfId, int32_t priority, bool stopIfTrue, TExcelFile* context,
               TConditionType conditionType, const std::u16string& formula1, const std::u16string& formula2,
               int32_t anchorRow, int32_t anchorCol, bool readingXlsx);
  // Graded rules take over their definition (null for none).
  static std::unique_ptr<TConditionalFormatRuleDXF>
  CreateColorScale(std::u16string id, int32_t dxfId, int32_t priority, bool stopIfTrue, TExcelFile* context,
                   const std::u16string& formula, std::unique_ptr<TConditionalFormatDefColorScaleDXF> def,
                   int32_t anchorRow, int32_t anchorCol, bool readingXlsx);
  static std::unique_ptr<TConditionalFormatRuleDXF>
  CreateDataBar(std::u16string id, int32_t dxfId, int32_t priority, bool stopIfTrue, TExcelFile* context,
                const std::u16string& formula, std::unique_ptr<TConditionalFormatDefDataBarDXF> def,
                int32_t anchorRow, int32_t anchorCol, bool readingXlsx);
  static std::unique_ptr<TConditionalFormatRuleDXF>
  CreateIconSet(std::u16string id, int32_t dxfId, int32_t priority, bool stopIfTrue, TExcelFile* context,
                const std::u16string& formula, std::unique_ptr<TConditionalFormatDefIconSetDXF> def,
                int32_t anchorRow, int32_t anchorCol, bool readingXlsx);
  static std::unique_ptr<TConditionalFormatRuleDXF> CreateTopN(std::u16string id, int32_t dxfId, int32_t priority,
                                                               bool stopIfTrue, int32_t rank, bool isBottom,
                                                               bool isPercent);
  // A literal text becomes one string constant (even when empty); otherwise it is parsed.
  static std::unique_ptr<TConditionalFormatRuleDXF> CreateText(TConditionalFormatKind kind, std::u16string id,
                                                               int32_t dxfId, int32_t priority, bool stopIfTrue,
                                                               TExcelFile* context, const std::u16string& text,
                                                               int32_t anchorRow, int32_t anchorCol, bool readingXlsx,
                                                               bool textIsLiteral);
  static std::unique_ptr<TConditionalFormatRuleDXF> CreateTimePeriod(std::u16string id, int32_t dxfId,
                                                                     int32_t priority, bool stopIfTrue,
                                                                     TTimePeriod timePeriod);
  static std::unique_ptr<TConditionalFormatRuleDXF> CreateAboveAverage(std::u16string id, int32_t dxfId,
                                                                       int32_t priority, bool stopIfTrue,
                                                                       bool isBelowAverage, bool includeAverage,
                                                                       int32_t stdDev);

  // A copy of every field; owned objects are left out (the caller fills them).
  std::unique_ptr<TConditionalFormatRuleDXF> MemberwiseClone() const;

  // ---- Formulas
  // Null for an empty text; a reference to another sheet or workbook sets hasExternRefs.
  static std::unique_ptr<TParsedTokenList> GetFormulaTokens(TExcelFile* context, const std::u16string& text,
                                                            int32_t anchorRow, int32_t anchorCol, bool readingXlsx,
                                                            bool& hasExternRefs);
  // The formula printed for the cell (row, col) (0-based), without "=" in XLSX form; empty when
  // there is none.
  std::u16string Formula1Text(const IFormulaGlobals* globals, int32_t row, int32_t col, bool forXlsx) const;
  std::u16string Formula2Text(const IFormulaGlobals* globals, int32_t row, int32_t col, bool forXlsx) const;
  static std::u16string GenericFormulaText(const TParsedTokenList* formula, const IFormulaGlobals* globals,
                                           int32_t row, int32_t col, bool forXlsx);
  // A text rule's literal text as it stands; otherwise the printed formula.
  std::u16string Formula1TextOrString(const IFormulaGlobals* globals, int32_t row, int32_t col, bool forXlsx) const;
  bool IsEmptyFormula1() const;
  bool IsEmptyFormula2() const;

  // ---- Queries
  bool IsRangeFormat() const;
  bool NeedsToBeCopied() const;
  bool HasNumericBlock(const TDXFRecordList& dxfList) const;
  int32_t CompareTo(const TSarvexObject* other) const;
  // Every token list the rule holds: its formulas and its thresholds' formulas (null slots
  // included for the rule's own two).
  std::vector<std::unique_ptr<TParsedTokenList>*> FormulaSlots();

  // ---- The 2010 extension
  // Whether a formula refers to another workbook (the tokens TTokenManipulator::HasExternRefs
  // counts), which sends its rule to the 2010 form. A name of an add-in is no such reference: it is
  // an add-in function (ISODD, say), which XLSX writes as a plain call in either form.
  // isAddinName(extern sheet, 1-based name index) tells the add-in names.
  static bool FormulaHasExternRefs(const TParsedTokenList& tokens,
                                   const std::function<bool(int32_t, int32_t)>& isAddinName);
  // The same, with the names looked up in the workbook (none: every name counts).
  static bool FormulaHasExternRefs(const TParsedTokenList& tokens, TExcelFile* context);
  bool RuleNeeds2010() const;
  static bool StringIsFormula(const std::u16string& text);
  static bool IsIconSet2010(TCondFmtIconSet iconSet);
  bool NeedsToBeSaved(bool inExtension) const;
  void MixWith2010(TConditionalFormatRuleDXF* extensionRule);

  // ---- Following the sheet. A token that cannot follow raises "Bad Conditional format.
  // Token Id: 0x.." and leaves the tokens of that list unspecified (callers work on copies).
  void ArrangeInsertRange(const TXlsCellRange& cellRange, int32_t fmlaRow, int32_t fmlaCol, int32_t rowCount,
                          int32_t colCount, TSheetInfo& sheetInfo);
  void ArrangeMoveRange(const TXlsCellRange& cellRange, int32_t fmlaRow, int32_t fmlaCol, int32_t newRow,
                        int32_t newCol, TSheetInfo& sheetInfo);
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges);
  void ArrangeRelativeRefs(int32_t rowOffset, int32_t colOffset);
  static void ArrangeTokensInsertRange(TParsedTokenList* tokens, const TXlsCellRange& cellRange, int32_t fmlaRow,
                                       int32_t fmlaCol, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  static void ArrangeTokensMoveRange(TParsedTokenList* tokens, const TXlsCellRange& cellRange, int32_t fmlaRow,
                                     int32_t fmlaCol, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);

  // ---- Copies
  // A copy for the sheet and workbook of sheetInfo: formulas and definitions copied, the DXF
  // brought into the target workbook. The copy takes the identifier; this rule's becomes empty.
  std::unique_ptr<TConditionalFormatRuleDXF> Clone(TSheetInfo* sheetInfo);
  // A deep copy within the same workbook, identifier included: the staging copy of a range
  // operation that replaces this rule only once every change succeeded.
  std::unique_ptr<TConditionalFormatRuleDXF> Duplicate() const;

  // ---- The public model
  static std::unique_ptr<TConditionalFormatRuleDXF> FromPublicRule(const IConditionalFormatRule& publicRule,
                                                                   TExcelFile* context, TWorkbookGlobals& globals);
  std::shared_ptr<IConditionalFormatRule> ToPublicRule(const TWorkbookGlobals& globals) const;
  static int32_t GetFormatDXF(const TConditionalFormatDefStandard& formatDef, TWorkbookGlobals& globals);
  void FormatDefault(const TWorkbookGlobals& globals, IConditionalFormatStandardDefRule& publicRule) const;
  static int32_t GetApplyFontStyle(bool boldAndItalic, bool strikeout, bool subSuperscript);

  // Evaluation caches (filled by the statistics of the format).
  double TopNThreshold = 0;
  double Average = 0;
  bool HasAverage = false;
  double StandardDeviation = 0;
  bool HasExternRefs = false;
  const TCellRowAndColSet* DuplicateCells = nullptr;

  TConditionalFormatKind Kind;
  int32_t DxfId;
  int32_t Priority;
  bool StopIfTrue;
  std::unique_ptr<TConditionalFormatDefDataBarDXF> DataBarDef;
  std::unique_ptr<TConditionalFormatDefIconSetDXF> IconSetDef;
  std::unique_ptr<TConditionalFormatDefColorScaleDXF> ColorScaleDef;
  std::unique_ptr<TParsedTokenList> Formula1;
  std::unique_ptr<TParsedTokenList> Formula2;
  TConditionType ConditionType{};
  bool IsBottom = false;
  bool IsPercent = false;
  int32_t Rank = 0;
  TTimePeriod TimePeriod{};
  bool IsBelowAverage = false;
  bool IncludeAverage = false;
  int32_t StdDev = 0;
  std::u16string Id;

private:
  // The threshold list of whichever definition the rule has, or null.
  TConditionalFormatValueListDXF* Thresholds() const;
  bool DefHasExternRefs() const;
};

} // namespace sarvex
