#pragma once
// The stored form of thresholds and of the colour-scale, data-bar and icon-set definitions: every
// threshold value is a parsed formula, so it follows the sheet when cells and sheets move and can
// be evaluated. Converts to and from the public definitions.
//
// Contexts: formulas are parsed for a workbook (TExcelFile, may be null: no names or sheets to
// resolve) on its active sheet; printed with the workbook globals; copied with the sheet
// information of the copy; evaluated for a workbook and a 1-based sheet.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sarvex/condfmt/ConditionalFormat.h"
#include "sarvex/condfmt/ConditionalFormatDef.h"
#include "sarvex/core/SarvexObject.h"

namespace sarvex {

class TExcelFile;
class TParsedTokenList;
class TSheetInfo;
class TWorkbookGlobals;
class TDeletedRanges;

// The values of the cells under a conditional format that a threshold is computed from.
struct TCondFmtValueRange {
  std::span<const double> SortedValues; // ascending
  double Largest = 0;
  double Smallest = 0;
};

class TConditionalFormatValueObjectDXF : public TSarvexObject {
public:
  bool CachedValueValid = false;
  double CachedValue = 0;
  bool GreaterOrEqual = false;
  TCfvoType ValueType = TCfvoType::Number;
  // Null when the threshold has no value text (normal for Min, Max, AutoMin and AutoMax).
  std::unique_ptr<TParsedTokenList> FormulaTokens;
  bool HasExternRefs = false; // the formula refers to another workbook

  TConditionalFormatValueObjectDXF();
  // Takes the tokens.
  TConditionalFormatValueObjectDXF(bool greaterOrEqual, TCfvoType valueType,
                                   std::unique_ptr<TParsedTokenList> formulaTokens, bool hasExternRefs);
  // Parses the value text (see SetValue).
  TConditionalFormatValueObjectDXF(TExcelFile* context, bool greaterOrEqual, TCfvoType valueType,
                                   std::u16string_view valueText, int32_t firstRow, int32_t firstCol,
                                   bool readingXlsx);
  ~TConditionalFormatValueObjectDXF() override;
  TConditionalFormatValueObjectDXF(const TConditionalFormatValueObjectDXF&) = delete;
  TConditionalFormatValueObjectDXF& operator=(const TConditionalFormatValueObjectDXF&) = delete;

  // An empty text changes nothing. Otherwise the text is parsed in the conditional-format mode,
  // relative references based on the 0-based (firstRow, firstCol); XLSX texts come without the
  // leading "=" and in XLSX syntax. A parser error propagates and leaves the object unchanged.
  void SetValue(TExcelFile* context, std::u16string_view valueText, int32_t firstRow, int32_t firstCol,
                bool readingXlsx);
  // The formula as text (XLSX form: without "=", in XLSX syntax), relative references seen from
  // the 0-based (baseRow, baseCol); empty without tokens.
  std::u16string ValueText(const TWorkbookGlobals* globals, bool xlsxForm, int32_t baseRow = 0,
                           int32_t baseCol = 0) const;

  // Tokens copied for the copy's workbook; the cached value is not copied.
  std::unique_ptr<TConditionalFormatValueObjectDXF> Clone(const TSheetInfo* sheetInfo) const;
  // Tokens, GreaterOrEqual and ValueType; the cache and HasExternRefs do not take part.
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;

  // The threshold over the cells' values: false when it cannot be computed, and never a value
  // that is not finite (a NaN or infinite threshold counts as not computed).
  bool CalcValue(TExcelFile* workbook, int32_t sheet, const TCondFmtValueRange& values, double& result) const;
  void CacheValue(TExcelFile* workbook, int32_t sheet, const TCondFmtValueRange& values);
  bool GetCachedValue(double& value) const {
    value = CachedValue;
    return CachedValueValid;
  }

  std::unique_ptr<TConditionalFormatValueObject> ToPublicCFVO(const TWorkbookGlobals* globals) const;
  static std::unique_ptr<TConditionalFormatValueObjectDXF> FromPublicCFVO(TExcelFile* context,
                                                                          const TConditionalFormatValueObject& value);
};

// An owning list of stored thresholds.
class TConditionalFormatValueListDXF : public TSarvexObject {
public:
  // A null object is ignored.
  void Add(std::unique_ptr<TConditionalFormatValueObjectDXF> value) {
    if (value) FItems.push_back(std::move(value));
  }
  void Clear() { FItems.clear(); }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Raises EArgumentOutOfRangeException ("Index out of bounds") outside 0..Count-1.
  TConditionalFormatValueObjectDXF& Items(int32_t index) const;

  // Every item cloned, then its sheet references adjusted for the copy.
  std::unique_ptr<TConditionalFormatValueListDXF> Clone(TSheetInfo* sheetInfo) const;
  bool Equals(const TSarvexObject* other) const override;
  // From the items, so that equal lists (and the definitions holding them) hash alike.
  int32_t GetHashCode() const override;
  // Takes every item of the other list (null: nothing changes), freeing this list's own first.
  void MoveFrom(TConditionalFormatValueListDXF* other);
  // The public list becomes the items from start on.
  void CopyTo(const TWorkbookGlobals* globals, TConditionalFormatValueList& target, int32_t start) const;
  // Appends the public items (after clearing when asked); a null list changes nothing.
  void CopyFrom(TExcelFile* context, const TConditionalFormatValueList* source, bool clear);

  bool HasExternRefs() const;
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges);
  // Threshold formulas, for the range operations of the rule that owns them.
  std::vector<TParsedTokenList*> Formulas() const;

private:
  std::vector<std::unique_ptr<TConditionalFormatValueObjectDXF>> FItems;
};

// Thresholds and colours: colour i belongs to value i.
class TConditionalFormatValueAndColorListDXF : public TSarvexObject {
public:
  std::unique_ptr<TConditionalFormatValueListDXF> Values = std::make_unique<TConditionalFormatValueListDXF>();
  std::unique_ptr<TConditionalFormatColorList> Colors = std::make_unique<TConditionalFormatColorList>();

  std::unique_ptr<TConditionalFormatValueAndColorListDXF> Clone(TSheetInfo* sheetInfo) const;
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;
};

// Shared operations of the three stored graded definitions.
class TConditionalFormatDefDXF : public TSarvexObject {
public:
  virtual std::unique_ptr<TConditionalFormatDefDXF> CloneDef(TSheetInfo* sheetInfo) const = 0;
  // Any threshold refers to another workbook.
  virtual bool HasExternRefs() const = 0;
  virtual void UpdateDeletedRanges(TDeletedRanges& deletedRanges) = 0;
  // Every threshold, in order.
  virtual std::vector<TConditionalFormatValueObjectDXF*> Thresholds() const = 0;
};

class TConditionalFormatDefColorScaleDXF : public TConditionalFormatDefDXF {
public:
  std::unique_ptr<TConditionalFormatValueAndColorListDXF> ValuesAndColors =
      std::make_unique<TConditionalFormatValueAndColorListDXF>();

  std::unique_ptr<TConditionalFormatDefColorScaleDXF> Clone(TSheetInfo* sheetInfo) const;
  std::unique_ptr<TConditionalFormatDefDXF> CloneDef(TSheetInfo* sheetInfo) const override { return Clone(sheetInfo); }
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;
  bool HasExternRefs() const override;
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges) override;
  std::vector<TConditionalFormatValueObjectDXF*> Thresholds() const override;

  // Fills the rule's definition and returns the rule.
  std::shared_ptr<TConditionalColorScaleRule> ToPublicColorScale(const TWorkbookGlobals* globals,
                                                                  std::shared_ptr<TConditionalColorScaleRule> rule) const;
  // A definition of another class (or null) gives an empty one.
  static std::unique_ptr<TConditionalFormatDefColorScaleDXF> FromPublicColorScale(TExcelFile* context,
                                                                                  const TConditionalFormatDef* def);
};

class TConditionalFormatDefDataBarDXF : public TConditionalFormatDefDXF {
public:
  // Element 0 is the minimum threshold, element 1 the maximum.
  std::unique_ptr<TConditionalFormatValueListDXF> Values = std::make_unique<TConditionalFormatValueListDXF>();
  std::unique_ptr<TDataBarColors> Colors = TDataBarColors::Create();
  int32_t MaxLength = 0;
  int32_t MinLength = 0;
  bool ShowValue = false;
  bool Border = false;
  bool GradientFill = false;
  TDataBarDirection Direction = TDataBarDirection::Context;
  bool NegativeBarColorSameAsPositive = false;
  bool NegativeBarBorderColorSameAsPositive = false;
  TDataBarAxisPosition AxisPosition = TDataBarAxisPosition::Automatic;

  std::unique_ptr<TConditionalFormatDefDataBarDXF> Clone(TSheetInfo* sheetInfo) const;
  std::unique_ptr<TConditionalFormatDefDXF> CloneDef(TSheetInfo* sheetInfo) const override { return Clone(sheetInfo); }
  // Thresholds, lengths and ShowValue; colours, gradient, direction and axis do not take part.
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;
  bool HasExternRefs() const override;
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges) override;
  std::vector<TConditionalFormatValueObjectDXF*> Thresholds() const override;

  std::shared_ptr<TConditionalDataBarRule> ToPublicDataBar(const TWorkbookGlobals* globals,
                                                           std::shared_ptr<TConditionalDataBarRule> rule) const;
  // A missing public minimum or maximum becomes AutoMin or AutoMax.
  static std::unique_ptr<TConditionalFormatDefDataBarDXF> FromPublicDataBar(TExcelFile* context,
                                                                            const TConditionalFormatDef* def);
};

class TConditionalFormatDefIconSetDXF : public TConditionalFormatDefDXF {
public:
  // One threshold per icon, the first icon's included (the public list leaves that one out).
  std::unique_ptr<TConditionalFormatValueListDXF> Values = std::make_unique<TConditionalFormatValueListDXF>();
  TCondFmtIconSet IconSet = TCondFmtIconSet::NoIcons;
  std::vector<TConditionalFormatCustomIconDef> CustomIcons;
  bool Reverse = false;
  bool ShowValue = false;

  bool IsCustom() const { return !CustomIcons.empty(); }

  std::unique_ptr<TConditionalFormatDefIconSetDXF> Clone(TSheetInfo* sheetInfo) const;
  std::unique_ptr<TConditionalFormatDefDXF> CloneDef(TSheetInfo* sheetInfo) const override { return Clone(sheetInfo); }
  // Custom icons do not take part.
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;
  bool HasExternRefs() const override;
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges) override;
  std::vector<TConditionalFormatValueObjectDXF*> Thresholds() const override;

  std::shared_ptr<TConditionalIconSetRule> ToPublicIconSet(const TWorkbookGlobals* globals,
                                                           std::shared_ptr<TConditionalIconSetRule> rule) const;
  // The first icon's threshold (percent 0, greater or equal) comes first.
  static std::unique_ptr<TConditionalFormatDefIconSetDXF> FromPublicIconSet(TExcelFile* context,
                                                                            const TConditionalFormatDef* def);
};

} // namespace sarvex
