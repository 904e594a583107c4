/*
 * Converts colour scales, data bars and icon sets between the public form, where thresholds are
 * text, and the stored form, where they are parsed token lists, and works out the number a
 * threshold stands for. Text enters through ParseThreshold and leaves through ValueText; the
 * FromPublic and ToPublic methods carry whole definitions across. CacheValue keeps the outcome of
 * CalcValue on the threshold together with a validity flag. Position in the threshold list carries
 * meaning: a data bar stores its minimum before its maximum, and an icon set built from a public
 * one starts with an extra threshold.
 */
#include "sarvex/condfmt/ConditionalFormatDefDXF.h"

#include <algorithm>
#include <cmath>

#include "sarvex/condfmt/CondFmtHelpers.h"
#include "sarvex/condfmt/ConditionalFormatRuleDXF.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/Hashing.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/formula/DataToken.h"
#include "sarvex/formula/FormulaConvertInternalToText.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/Token.h"
#include "sarvex/workbook/FormulaRecord.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/TokenManipulator.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {

bool NoTokens(const TParsedTokenList* tokens) { return !tokens || tokens->Count() == 0; }

bool SameTokens(const TParsedTokenList* a, const TParsedTokenList* b) {
  if (NoTokens(a) || NoTokens(b)) return NoTokens(a) == NoTokens(b);
  return a->SameTokens(b);
}

using condfmt::OwnedEquals;
using condfmt::OwnedHash;

// The value of a threshold formula without the calculation engine: constants, one cell of this
// workbook (formula cells give their cached result), each with any number of signs in front.
// Anything else, and any result but a number or nothing, fails.
bool EvaluateThreshold(TExcelFile* workbook, int32_t sheet, const TParsedTokenList& tokens, double& value) {
  // No tokens is a valid formula with the value 0, not a failure.
  value = 0;
  if (tokens.Count() == 0) return true;
  TParsedTokenList::TTokenArray operand;
  bool negate = false;
  // Signs are taken out of the list and only their parity is kept: two Neg tokens cancel out, one
  // turns a result of 7 into -7, and UPlus changes nothing. What is left in operand goes to the
  // evaluator.
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    TBaseParsedToken* token = tokens.GetToken(i);
    const int32_t base = token->GetBaseId();
    if (base == static_cast<int32_t>(TOperator::Neg)) negate = !negate;
    else if (base != static_cast<int32_t>(TOperator::UPlus)) operand.push_back(token);
  }
  // A list over the same tokens, which it must never free.
  struct TBorrowed {
    TParsedTokenList List;
    // The destructor body runs before List itself is destroyed, so the list has already let go of
    // the tokens, which still belong to the caller's list.
    ~TBorrowed() { List.ClearAndNotDestroy(); }
  } view{TParsedTokenList(std::move(operand))};
  bool ok = false;
  try {
    const TFormulaValue result = TFormulaRecord::EvaluateFormula(workbook, view.List, sheet, 0, 0, false);
    // An empty result counts as 0 and succeeds; value still holds the 0 from the start. A result
    // that is neither empty nor a number leaves ok false.
    if (result.IsEmpty()) {
      ok = true;
    } else if (result.IsNumber()) {
      value = negate ? -result.AsNumber() : result.AsNumber();
      ok = true;
    }
  } catch (const std::exception&) {
    // Needs the calculation engine, or the reference leads nowhere: no value.
    ok = false;
  }
  if (!ok) value = 0;
  return ok;
}

// Turns threshold text into tokens without calculating anything. Text from an XLSX file gets the
// formula start token put in front; other text is parsed as it stands.
std::unique_ptr<TParsedTokenList> ParseThreshold(TExcelFile* context, std::u16string_view valueText, int32_t firstRow,
                                                 int32_t firstCol, bool readingXlsx) {
  std::u16string text;
  if (readingXlsx) text = std::u16string(TFormulaMessages::TokenString(TFormulaToken::FormulaStart));
  text += valueText;
  const int32_t sheet = context ? context->Get_ActiveSheet() : 1;
  TFormulaConvertTextToInternal parser(context, sheet, false, std::move(text), false, true, false, std::u16string(),
                                       TFmReturnType::Value, false);
  parser.SetReadingCFsOrDVs();
  if (readingXlsx) parser.SetReadingXlsx(nullptr);
  // Relative references are read from this cell; a negative row or column is raised to 0.
  parser.SetStartForRelativeRefs(std::max(firstRow, 0), std::max(firstCol, 0));
  parser.Parse();
  return parser.GetTokens();
}

} // namespace

// ---- one threshold

TConditionalFormatValueObjectDXF::TConditionalFormatValueObjectDXF() = default;

TConditionalFormatValueObjectDXF::TConditionalFormatValueObjectDXF(bool greaterOrEqual, TCfvoType valueType,
                                                                   std::unique_ptr<TParsedTokenList> formulaTokens,
                                                                   bool hasExternRefs)
    : GreaterOrEqual(greaterOrEqual), ValueType(valueType), FormulaTokens(std::move(formulaTokens)),
      HasExternRefs(hasExternRefs) {}

TConditionalFormatValueObjectDXF::TConditionalFormatValueObjectDXF(TExcelFile* context, bool greaterOrEqual,
                                                                   TCfvoType valueType, std::u16string_view valueText,
                                                                   int32_t firstRow, int32_t firstCol,
                                                                   bool readingXlsx)
    : GreaterOrEqual(greaterOrEqual), ValueType(valueType) {
  SetValue(context, valueText, firstRow, firstCol, readingXlsx);
}

TConditionalFormatValueObjectDXF::~TConditionalFormatValueObjectDXF() = default;

// Parses the text and replaces the formula. HasExternRefs has to be worked out before the tokens
// are moved away, and both members change only after the parser has returned, so a text it refuses
// with an exception leaves the threshold as it was.
void TConditionalFormatValueObjectDXF::SetValue(TExcelFile* context, std::u16string_view valueText, int32_t firstRow,
                                                int32_t firstCol, bool readingXlsx) {
  // An empty text keeps the present formula instead of clearing it; on a new threshold that means
  // no formula at all.
  if (valueText.empty()) return;
  std::unique_ptr<TParsedTokenList> tokens = ParseThreshold(context, valueText, firstRow, firstCol, readingXlsx);
  HasExternRefs = tokens && TConditionalFormatRuleDXF::FormulaHasExternRefs(*tokens, context);
  FormulaTokens = std::move(tokens);
}

// Writes the tokens back as text, with relative references taken from baseRow and baseCol. No
// formula gives an empty text, which SetValue turns into no formula again on a new threshold.
std::u16string TConditionalFormatValueObjectDXF::ValueText(const TWorkbookGlobals* globals, bool xlsxForm,
                                                           int32_t baseRow, int32_t baseCol) const {
  if (NoTokens(FormulaTokens.get())) return {};
  return TFormulaConvertInternalToText::AsString(FormulaTokens.get(), baseRow, baseCol, nullptr,
                                                 const_cast<TWorkbookGlobals*>(globals),
                                                 xlsxForm ? TVevConsts::Get_Max_FormulaStringConstant() : 0, xlsxForm,
                                                 false, false, xlsxForm, nullptr);
}

// A null sheetInfo gives a plain deep copy. The tokens are cloned for another workbook only when
// sheetInfo says the workbooks differ, and then with the target's function cache if there is one.
// The cached value isn't handed to the copy, so CacheValue has to run on it before that value is
// used.
std::unique_ptr<TConditionalFormatValueObjectDXF> TConditionalFormatValueObjectDXF::Clone(
    const TSheetInfo* sheetInfo) const {
  std::unique_ptr<TParsedTokenList> tokens;
  if (FormulaTokens) {
    const bool otherWorkbook = sheetInfo && sheetInfo->DiffWorkbook();
    TFunctionCache* cache =
        otherWorkbook && sheetInfo->DestGlobals ? sheetInfo->DestGlobals->FunctionCache.get() : nullptr;
    tokens.reset(FormulaTokens->Clone(otherWorkbook, cache));
  }
  return std::make_unique<TConditionalFormatValueObjectDXF>(GreaterOrEqual, ValueType, std::move(tokens),
                                                            HasExternRefs);
}

bool TConditionalFormatValueObjectDXF::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TConditionalFormatValueObjectDXF*>(other);
  return o && SameTokens(FormulaTokens.get(), o->FormulaTokens.get()) && GreaterOrEqual == o->GreaterOrEqual &&
         ValueType == o->ValueType;
}

// A null list counts 0 like an empty one, which it must because SameTokens treats the two as
// equal.
int32_t TConditionalFormatValueObjectDXF::GetHashCode() const {
  // Equal token lists have the same length; the tokens themselves have no hash.
  const int32_t tokenCount = FormulaTokens ? FormulaTokens->Count() : 0;
  return HashCoder::GetHash({tokenCount, static_cast<int32_t>(ValueType), GreaterOrEqual ? 1 : 0});
}

// Turns the threshold into a number for the given cell values. The result is 0 whenever this
// returns false, so callers have to go by the return value and not by the number.
bool TConditionalFormatValueObjectDXF::CalcValue(TExcelFile* workbook, int32_t sheet,
                                                 const TCondFmtValueRange& values, double& result) const {
  result = 0;
  const auto formula = [&](double& v) {
    return FormulaTokens ? EvaluateThreshold(workbook, sheet, *FormulaTokens, v) : (v = 0, true);
  };
  double r = 0;
  bool ok = false;
  switch (ValueType) {
  case TCfvoType::Number:
  case TCfvoType::Formula: ok = formula(r); break;
  case TCfvoType::Percent: {
    double p = 0;
    // A percentage outside 0 to 100 gives no value rather than being clamped; a NaN fails the
    // comparisons and is refused as well. With values from 10 to 50, 25 percent gives 10 + 40 * 25
    // / 100 = 20.
    ok = formula(p) && p >= 0 && p <= 100;
    if (ok) r = values.Smallest + (values.Largest - values.Smallest) * p / 100;
    break;
  }
  case TCfvoType::Max:
    r = values.Largest;
    ok = true;
    break;
  case TCfvoType::Min:
    r = values.Smallest;
    ok = true;
    break;
  case TCfvoType::Percentile: {
    double p = 0;
    const auto n = static_cast<int64_t>(values.SortedValues.size());
    // SortedValues must be in ascending order, and n > 0 keeps the indexing below off an empty
    // list.
    ok = formula(p) && p >= 0 && p <= 100 && n > 0;
    if (ok) {
      // k is the fractional position among the sorted values. For 10, 20, 40, 80 and p = 50, k is
      // 3 * 50 / 100 = 1.5 and i is 1, so the result is 20 * 0.5 + 40 * 0.5 = 30.
      const double k = static_cast<double>(n - 1) * p / 100;
      const auto i = static_cast<int64_t>(k); // k is never negative: truncation is toward zero
      const auto& v = values.SortedValues;
      // An exact position needs no interpolation, and the second test keeps v[i + 1] inside the
      // list; p = 100 lands on the last value, as does any p with a single value.
      if (static_cast<double>(i) == k || i + 1 >= n)
        r = v[static_cast<size_t>(i)];
      else
        r = v[static_cast<size_t>(i)] * (static_cast<double>(i + 1) - k) +
            v[static_cast<size_t>(i + 1)] * (k - static_cast<double>(i));
    }
    break;
  }
  // The automatic minimum never lies above zero: a smallest value of 5 gives 0, one of -3 gives
  // -3.
  case TCfvoType::AutoMin:
    r = std::min(values.Smallest, 0.0);
    ok = true;
    break;
  // The mirror case: a largest value of -2 gives 0, one of 20 gives 20.
  case TCfvoType::AutoMax:
    r = std::max(values.Largest, 0.0);
    ok = true;
    break;
  default: ok = false;
  }
  // A NaN or infinite threshold would reach colours and bar lengths: it counts as no value.
  if (!ok || !std::isfinite(r)) return false;
  result = r;
  return true;
}

// A failed calculation stores 0 with CachedValueValid false, so the flag has to be read before the
// number.
void TConditionalFormatValueObjectDXF::CacheValue(TExcelFile* workbook, int32_t sheet,
                                                  const TCondFmtValueRange& values) {
  CachedValueValid = CalcValue(workbook, sheet, values, CachedValue);
}

std::unique_ptr<TConditionalFormatValueObject> TConditionalFormatValueObjectDXF::ToPublicCFVO(
    const TWorkbookGlobals* globals) const {
  return TConditionalFormatValueObject::Create(GreaterOrEqual, ValueType, ValueText(globals, false));
}

// Parses relative references from row 0, column 0 and without the XLSX form, since public text is
// what ValueText writes with xlsxForm false.
std::unique_ptr<TConditionalFormatValueObjectDXF> TConditionalFormatValueObjectDXF::FromPublicCFVO(
    TExcelFile* context, const TConditionalFormatValueObject& value) {
  return std::make_unique<TConditionalFormatValueObjectDXF>(context, value.GreaterOrEqual, value.ValueType,
                                                            value.Value, 0, 0, false);
}

// ---- lists

TConditionalFormatValueObjectDXF& TConditionalFormatValueListDXF::Items(int32_t index) const {
  condfmt::CheckIndex(index, Count());
  return *FItems[static_cast<size_t>(index)];
}

std::unique_ptr<TConditionalFormatValueListDXF> TConditionalFormatValueListDXF::Clone(TSheetInfo* sheetInfo) const {
  auto result = std::make_unique<TConditionalFormatValueListDXF>();
  result->FItems.reserve(FItems.size());
  for (const auto& item : FItems) {
    auto copy = item->Clone(sheetInfo);
    // Sheet references are adjusted on the copy after cloning, so the source formulas stay
    // untouched; without sheetInfo the copy keeps them as they are.
    if (sheetInfo && copy->FormulaTokens) TTokenManipulator::ArrangeInsertSheets(*copy->FormulaTokens, *sheetInfo);
    result->FItems.push_back(std::move(copy));
  }
  return result;
}

bool TConditionalFormatValueListDXF::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TConditionalFormatValueListDXF*>(other);
  return o && condfmt::ItemsEqual(FItems, o->FItems);
}

int32_t TConditionalFormatValueListDXF::GetHashCode() const { return condfmt::ItemsHash(FItems); }

// Takes over the items and leaves the other list empty. A null list keeps the present items, and
// the self test is needed because the clear at the end would otherwise empty this very list.
void TConditionalFormatValueListDXF::MoveFrom(TConditionalFormatValueListDXF* other) {
  if (!other || other == this) return;
  FItems = std::move(other->FItems);
  other->FItems.clear();
}

// Replaces the content of target with the public form of the items from start on. A negative start
// counts as 0, and one past the end leaves target empty.
void TConditionalFormatValueListDXF::CopyTo(const TWorkbookGlobals* globals, TConditionalFormatValueList& target,
                                            int32_t start) const {
  target.Clear();
  for (size_t i = static_cast<size_t>(std::max(start, 0)); i < FItems.size(); ++i)
    target.Add(FItems[i]->ToPublicCFVO(globals));
}

void TConditionalFormatValueListDXF::CopyFrom(TExcelFile* context, const TConditionalFormatValueList* source,
                                              bool clear) {
  // A null source changes nothing, even with clear set.
  if (!source) return;
  // Every text is parsed before anything changes, so a text the parser refuses leaves the list.
  std::vector<std::unique_ptr<TConditionalFormatValueObjectDXF>> added;
  added.reserve(static_cast<size_t>(source->Count()));
  for (int32_t i = 0; i < source->Count(); ++i)
    added.push_back(TConditionalFormatValueObjectDXF::FromPublicCFVO(context, source->Items(i)));
  // Without clear the new thresholds go behind the present ones, which FromPublicIconSet needs to
  // keep its first one.
  if (clear) FItems.clear();
  for (auto& item : added) FItems.push_back(std::move(item));
}

bool TConditionalFormatValueListDXF::HasExternRefs() const {
  for (const auto& item : FItems)
    if (item->HasExternRefs) return true;
  return false;
}

void TConditionalFormatValueListDXF::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  for (const auto& item : FItems)
    if (!NoTokens(item->FormulaTokens.get())) TTokenManipulator::UpdateDeletedRanges(*item->FormulaTokens, deletedRanges);
}

// The pointers are borrowed from the thresholds and end with them or with a SetValue that replaces
// the formula. Thresholds without a formula are left out, so an index here isn't the index in the
// list: when the first of two has no formula, entry 0 belongs to the second.
std::vector<TParsedTokenList*> TConditionalFormatValueListDXF::Formulas() const {
  std::vector<TParsedTokenList*> result;
  for (const auto& item : FItems)
    if (!NoTokens(item->FormulaTokens.get())) result.push_back(item->FormulaTokens.get());
  return result;
}

std::unique_ptr<TConditionalFormatValueAndColorListDXF> TConditionalFormatValueAndColorListDXF::Clone(
    TSheetInfo* sheetInfo) const {
  auto result = std::make_unique<TConditionalFormatValueAndColorListDXF>();
  result->Values = Values ? Values->Clone(sheetInfo) : nullptr;
  result->Colors = Colors ? Colors->Clone() : nullptr;
  return result;
}

bool TConditionalFormatValueAndColorListDXF::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TConditionalFormatValueAndColorListDXF*>(other);
  return o && OwnedEquals(Values, o->Values) && OwnedEquals(Colors, o->Colors);
}

int32_t TConditionalFormatValueAndColorListDXF::GetHashCode() const {
  return HashCoder::GetHash({OwnedHash(Values), OwnedHash(Colors)});
}

namespace {

// Unlike Formulas this keeps every threshold, so positions match the list. The pointers are
// borrowed; a null list gives an empty result.
std::vector<TConditionalFormatValueObjectDXF*> ItemsOf(const TConditionalFormatValueListDXF* list) {
  std::vector<TConditionalFormatValueObjectDXF*> result;
  if (list)
    for (int32_t i = 0; i < list->Count(); ++i) result.push_back(&list->Items(i));
  return result;
}

} // namespace

// ---- colour scale

std::unique_ptr<TConditionalFormatDefColorScaleDXF> TConditionalFormatDefColorScaleDXF::Clone(
    TSheetInfo* sheetInfo) const {
  auto result = std::make_unique<TConditionalFormatDefColorScaleDXF>();
  result->ValuesAndColors = ValuesAndColors ? ValuesAndColors->Clone(sheetInfo) : nullptr;
  return result;
}

bool TConditionalFormatDefColorScaleDXF::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TConditionalFormatDefColorScaleDXF*>(other);
  return o && OwnedEquals(ValuesAndColors, o->ValuesAndColors);
}

int32_t TConditionalFormatDefColorScaleDXF::GetHashCode() const { return OwnedHash(ValuesAndColors); }

bool TConditionalFormatDefColorScaleDXF::HasExternRefs() const {
  return ValuesAndColors && ValuesAndColors->Values && ValuesAndColors->Values->HasExternRefs();
}

void TConditionalFormatDefColorScaleDXF::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  if (ValuesAndColors && ValuesAndColors->Values) ValuesAndColors->Values->UpdateDeletedRanges(deletedRanges);
}

std::vector<TConditionalFormatValueObjectDXF*> TConditionalFormatDefColorScaleDXF::Thresholds() const {
  return ItemsOf(ValuesAndColors ? ValuesAndColors->Values.get() : nullptr);
}

// Fills the definition inside the rule passed in and returns that same rule, null included.
// Thresholds and colours are written into the lists the definition already has, so those must
// exist.
std::shared_ptr<TConditionalColorScaleRule> TConditionalFormatDefColorScaleDXF::ToPublicColorScale(
    const TWorkbookGlobals* globals, std::shared_ptr<TConditionalColorScaleRule> rule) const {
  if (!rule) return rule;
  TConditionalFormatDefColorScale* def = rule->Get_FormatDef();
  if (def && ValuesAndColors) {
    if (ValuesAndColors->Values) ValuesAndColors->Values->CopyTo(globals, *def->ValuesAndColors->Values, 0);
    if (ValuesAndColors->Colors) def->ValuesAndColors->Colors->CopyFrom(*ValuesAndColors->Colors);
  }
  return rule;
}

// A null or differently typed definition gives a new, empty colour scale, never null.
std::unique_ptr<TConditionalFormatDefColorScaleDXF> TConditionalFormatDefColorScaleDXF::FromPublicColorScale(
    TExcelFile* context, const TConditionalFormatDef* def) {
  auto result = std::make_unique<TConditionalFormatDefColorScaleDXF>();
  const auto* scale = dynamic_cast<const TConditionalFormatDefColorScale*>(def);
  if (!scale || !scale->ValuesAndColors) return result;
  if (scale->ValuesAndColors->Colors) result->ValuesAndColors->Colors->CopyFrom(*scale->ValuesAndColors->Colors);
  result->ValuesAndColors->Values->CopyFrom(context, scale->ValuesAndColors->Values.get(), true);
  return result;
}

// ---- data bar

std::unique_ptr<TConditionalFormatDefDataBarDXF> TConditionalFormatDefDataBarDXF::Clone(TSheetInfo* sheetInfo) const {
  auto result = std::make_unique<TConditionalFormatDefDataBarDXF>();
  result->Values = Values ? Values->Clone(sheetInfo) : nullptr;
  result->Colors = Colors ? Colors->Clone() : nullptr;
  condfmt::CopyDataBarSettings(*this, *result);
  return result;
}

bool TConditionalFormatDefDataBarDXF::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TConditionalFormatDefDataBarDXF*>(other);
  return o && OwnedEquals(Values, o->Values) && MaxLength == o->MaxLength && MinLength == o->MinLength &&
         ShowValue == o->ShowValue;
}

int32_t TConditionalFormatDefDataBarDXF::GetHashCode() const {
  return HashCoder::GetHash({OwnedHash(Values), MaxLength, MinLength, ShowValue ? 1 : 0});
}

bool TConditionalFormatDefDataBarDXF::HasExternRefs() const { return Values && Values->HasExternRefs(); }

void TConditionalFormatDefDataBarDXF::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  if (Values) Values->UpdateDeletedRanges(deletedRanges);
}

std::vector<TConditionalFormatValueObjectDXF*> TConditionalFormatDefDataBarDXF::Thresholds() const {
  return ItemsOf(Values.get());
}

std::shared_ptr<TConditionalDataBarRule> TConditionalFormatDefDataBarDXF::ToPublicDataBar(
    const TWorkbookGlobals* globals, std::shared_ptr<TConditionalDataBarRule> rule) const {
  if (!rule) return rule;
  TConditionalFormatDefDataBar* def = rule->Get_FormatDef();
  if (!def) return rule;
  // Position decides the role: item 0 is the minimum, item 1 the maximum, later ones are ignored.
  // With fewer items the rule keeps whatever threshold it already had.
  const int32_t count = Values ? Values->Count() : 0;
  if (count > 0) def->MinValue = Values->Items(0).ToPublicCFVO(globals);
  if (count > 1) def->MaxValue = Values->Items(1).ToPublicCFVO(globals);
  if (Colors) def->Colors->CopyFrom(*Colors);
  condfmt::CopyDataBarSettings(*this, *def);
  return rule;
}

std::unique_ptr<TConditionalFormatDefDataBarDXF> TConditionalFormatDefDataBarDXF::FromPublicDataBar(
    TExcelFile* context, const TConditionalFormatDef* def) {
  auto result = std::make_unique<TConditionalFormatDefDataBarDXF>();
  const auto* bar = dynamic_cast<const TConditionalFormatDefDataBar*>(def);
  if (!bar) return result;
  // A missing threshold is filled in with an automatic one, so the list always gets two items.
  // Leaving it out would put a lone maximum at position 0, where ToPublicDataBar reads the
  // minimum.
  const auto threshold = [&](const std::unique_ptr<TConditionalFormatValueObject>& value, TCfvoType automatic) {
    if (value) return TConditionalFormatValueObjectDXF::FromPublicCFVO(context, *value);
    return std::make_unique<TConditionalFormatValueObjectDXF>(false, automatic, nullptr, false);
  };
  result->Values->Add(threshold(bar->MinValue, TCfvoType::AutoMin));
  result->Values->Add(threshold(bar->MaxValue, TCfvoType::AutoMax));
  if (bar->Colors) result->Colors->CopyFrom(*bar->Colors);
  condfmt::CopyDataBarSettings(*bar, *result);
  return result;
}

// ---- icon set

std::unique_ptr<TConditionalFormatDefIconSetDXF> TConditionalFormatDefIconSetDXF::Clone(TSheetInfo* sheetInfo) const {
  auto result = std::make_unique<TConditionalFormatDefIconSetDXF>();
  result->Values = Values ? Values->Clone(sheetInfo) : nullptr;
  result->IconSet = IconSet;
  result->CustomIcons = CustomIcons;
  result->Reverse = Reverse;
  result->ShowValue = ShowValue;
  return result;
}

bool TConditionalFormatDefIconSetDXF::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TConditionalFormatDefIconSetDXF*>(other);
  return o && OwnedEquals(Values, o->Values) && IconSet == o->IconSet && Reverse == o->Reverse &&
         ShowValue == o->ShowValue;
}

int32_t TConditionalFormatDefIconSetDXF::GetHashCode() const {
  return HashCoder::GetHash({OwnedHash(Values), static_cast<int32_t>(IconSet), Reverse ? 1 : 0, ShowValue ? 1 : 0});
}

bool TConditionalFormatDefIconSetDXF::HasExternRefs() const { return Values && Values->HasExternRefs(); }

void TConditionalFormatDefIconSetDXF::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  if (Values) Values->UpdateDeletedRanges(deletedRanges);
}

std::vector<TConditionalFormatValueObjectDXF*> TConditionalFormatDefIconSetDXF::Thresholds() const {
  return ItemsOf(Values.get());
}

std::shared_ptr<TConditionalIconSetRule> TConditionalFormatDefIconSetDXF::ToPublicIconSet(
    const TWorkbookGlobals* globals, std::shared_ptr<TConditionalIconSetRule> rule) const {
  if (!rule) return rule;
  TConditionalFormatDefIconSet* def = rule->Get_FormatDef();
  if (!def) return rule;
  // Starts at 1 to leave out the first threshold, because the public definition holds one value
  // fewer than the icons: three stored thresholds for Icons3Arrows give the two values
  // CheckIsValid asks for.
  if (Values) Values->CopyTo(globals, *def->Values, 1);
  def->IconSet = IconSet;
  def->CustomIcons = CustomIcons;
  def->Reverse = Reverse;
  def->ShowValue = ShowValue;
  return rule;
}

std::unique_ptr<TConditionalFormatDefIconSetDXF> TConditionalFormatDefIconSetDXF::FromPublicIconSet(
    TExcelFile* context, const TConditionalFormatDef* def) {
  auto result = std::make_unique<TConditionalFormatDefIconSetDXF>();
  const auto* icons = dynamic_cast<const TConditionalFormatDefIconSet*>(def);
  if (!icons) return result;
  // The stored list starts with a threshold the public one lacks: greater than or equal to 0
  // percent. By CalcValue that is the smallest value, so every value in the range reaches the
  // first icon.
  TParsedTokenList::TTokenArray zero{new TIntDataToken(0)};
  result->Values->Add(std::make_unique<TConditionalFormatValueObjectDXF>(
      true, TCfvoType::Percent, std::make_unique<TParsedTokenList>(std::move(zero)), false));
  // Passing false appends behind that first threshold; with true it would be lost, and
  // ToPublicIconSet would then skip a real one.
  result->Values->CopyFrom(context, icons->Values.get(), false);
  result->IconSet = icons->IconSet;
  result->CustomIcons = icons->CustomIcons;
  result->Reverse = icons->Reverse;
  result->ShowValue = icons->ShowValue;
  return result;
}

} // namespace sarvex
