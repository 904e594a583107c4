/*
 * Works out which conditional-format rules hold for a cell and what they change in its look. The
 * work has two stages. Recalc reads the numbers in a format's ranges once and leaves the results
 * in the rules: cached thresholds, averages, the top-n limit and the set of duplicate cells.
 * ConditionallyModifyFormat then tests single cells against those results, so Recalc must have run
 * first; the dirty flags of the list see to that. Between calls the list keeps the region last
 * used, and the context remembers the last cell read.
 */
#include "sarvex/condfmt/ConditionalFormatEvaluation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>

#include "runtime/DateUtils.h"
#include "runtime/StrUtils.h"
#include "sarvex/condfmt/CondFmtFormulaValue.h"
#include "sarvex/condfmt/CondFmtMath.h"
#include "sarvex/condfmt/ConditionalFormatDXFList.h"
#include "sarvex/condfmt/ConditionalFormatDefDXF.h"
#include "sarvex/condfmt/DrawingConditionalFormat.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/ExcelTypes.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/StringFunctions.h"
#include "sarvex/core/VevConvert.h"
#include "sarvex/core/VevDateTime.h"
#include "sarvex/core/WildcardMatch.h"
#include "sarvex/formula/BaseParsedToken.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/records/DXFRecord.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {

using TRule = TConditionalFormatRuleDXF;
using K = TConditionalFormatKind;

// Texts are compared without regard to case, culture-independently.
constexpr int32_t IgnoreCaseInvariant = 3;
// Stored as the error code before a cell is read. A code still equal to it afterwards is what the
// ContainsErrors and NotContainsErrors rules take as "no error".
constexpr int32_t NoErrorCode = 0xFF;

// Invariant settings keep the text conversions and comparisons below independent of the user's
// locale.
const TSarvexFormatSettings& Settings() { return TSarvexFormatSettings::Invariant(); }

// Graded kinds take their look from their own definition and not from a differential format, which
// is why RecalcRule does not check their DxfId.
bool IsGraded(K kind) { return kind == K::ColorScale || kind == K::DataBar || kind == K::IconSet; }

// ---- Thresholds -------------------------------------------------------------------------------

const TConditionalFormatValueListDXF* Thresholds(const TRule& rule) {
  // Null for kinds without thresholds and for a graded rule that has no definition. Callers treat
  // null as an empty list.
  switch (rule.Kind) {
  case K::ColorScale: return rule.ColorScaleDef ? rule.ColorScaleDef->ValuesAndColors->Values.get() : nullptr;
  case K::DataBar: return rule.DataBarDef ? rule.DataBarDef->Values.get() : nullptr;
  case K::IconSet: return rule.IconSetDef ? rule.IconSetDef->Values.get() : nullptr;
  default: return nullptr;
  }
}

// The cached thresholds of a list, without an allocation for the usual few.
class TCachedThresholds {
public:
  // Takes a snapshot of validity, value and comparison flag, so CacheValue must have run on the
  // thresholds before. FLarge gets its full size before its address is taken; growing it later
  // would leave FValues pointing at freed memory.
  explicit TCachedThresholds(const TConditionalFormatValueListDXF* list) {
    const size_t n = list ? static_cast<size_t>(list->Count()) : 0;
    if (n > FSmall.size()) FLarge.resize(n);
    TCondFmtThresholdValue* out = n > FSmall.size() ? FLarge.data() : FSmall.data();
    for (size_t i = 0; i < n; ++i) {
      const TConditionalFormatValueObjectDXF& v = list->Items(static_cast<int32_t>(i));
      out[i] = {v.CachedValueValid, v.CachedValue, v.GreaterOrEqual};
    }
    FValues = std::span<const TCondFmtThresholdValue>(out, n);
  }
  // FValues may point into this object's own FSmall, so a member-wise copy would refer to the
  // array of the source.
  TCachedThresholds(const TCachedThresholds&) = delete;
  TCachedThresholds& operator=(const TCachedThresholds&) = delete;
  operator std::span<const TCondFmtThresholdValue>() const { return FValues; }
  // The index is not checked. ModifyFormatDataBar makes sure of two thresholds before it uses
  // this.
  const TCondFmtThresholdValue& operator[](size_t i) const { return FValues[i]; }
  size_t size() const { return FValues.size(); }

private:
  // Up to six thresholds stay in place; a seventh moves the whole list to FLarge.
  std::array<TCondFmtThresholdValue, 6> FSmall{};
  std::vector<TCondFmtThresholdValue> FLarge;
  std::span<const TCondFmtThresholdValue> FValues;
};

// Sets flags but does not clear them, so that Recalc can call it for one rule after another and
// collect the needs of all. Threshold types not listed here need no statistics of the cells.
void NeedsOf(const TConditionalFormatValueListDXF* list, bool& needsMinMax, bool& needsAllValues) {
  if (!list) return;
  for (int32_t i = 0; i < list->Count(); ++i) {
    switch (list->Items(i).ValueType) {
    case TCfvoType::Percent:
    case TCfvoType::Max:
    case TCfvoType::Min:
    case TCfvoType::AutoMin:
    case TCfvoType::AutoMax: needsMinMax = true; break;
    case TCfvoType::Percentile: needsAllValues = true; break;
    default: break;
    }
  }
}

// ---- Trace ------------------------------------------------------------------------------------

void Report(const TCondFmtEvalContext& context, const TRule& rule, std::u16string_view what) {
  // Tested first, so that the sheet name is looked up and the message built only when somebody
  // listens.
  if (!TSarvexTrace::Get_HasListeners()) return;
  std::u16string sheet;
  if (context.Xls) sheet = context.Xls->GetSheetName(context.Sheet);
  TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
      SarvexError::RecoveryConditionalFormat,
      u"The conditional-format rule with priority " + morvaine::runtime::IntToStr(rule.Priority) + u" on sheet \"" + sheet + u"\" " +
          std::u16string(what) + u"; it does not apply and is kept as it is."));
}

// The formulas the rule's kind evaluates for a cell, all computable.
bool RuleFormulasSupported(const TRule& rule) {
  // Formula2 is tested whatever the operator of a CellIs rule, so a second formula that an Equal
  // rule does not use still counts. Kinds that evaluate no formula of their own give true.
  switch (rule.Kind) {
  case K::Expression:
  case K::CellIs:
    return TCondFmtFormulaValue::IsSupported(rule.Formula1.get()) &&
           TCondFmtFormulaValue::IsSupported(rule.Formula2.get());
  case K::ColorScale:
  case K::DataBar:
  case K::IconSet:
  case K::ContainsText:
  case K::NotContainsText:
  case K::BeginsWith:
  case K::EndsWith: return TCondFmtFormulaValue::IsSupported(rule.Formula1.get());
  default: return true;
  }
}

// ---- Values -----------------------------------------------------------------------------------

TCellValue Resolved(TCellValue value) {
  // A formula cell is replaced by its result, so that the tests for error, empty and text that
  // follow look at the result and not at the formula.
  if (value.IsFormula()) value = TCellValue::FromFormulaValue(value.FormulaResult);
  return value;
}

// Gives the memory for one cell, emptied when another cell is asked for. The sheet is not part of
// the key, so a context has to stay on one sheet while the memory is in use.
TCondFmtEvalContext::TLastCell& LastCell(const TCondFmtEvalContext& context, int32_t row, int32_t col) {
  TCondFmtEvalContext::TLastCell& last = context.Last;
  if (last.Row != row || last.Col != col) {
    // Replacing the whole object drops HasValue and HasNumber together; clearing just one would
    // pair the new position with data of the old cell.
    last = TCondFmtEvalContext::TLastCell();
    last.Row = row;
    last.Col = col;
  }
  return last;
}

// Several rules often test the same cell, so its value is read once and kept. The returned
// reference points into the context and holds good until another cell is asked for. Rows and
// columns are 0-based here and 1-based in the workbook calls, hence the + 1.
const TCellValue& CellValue(const TCondFmtEvalContext& context, int32_t row, int32_t col) {
  TCondFmtEvalContext::TLastCell& last = LastCell(context, row, col);
  if (!last.HasValue) {
    last.Value = Resolved(context.Xls->GetCellValueAndRecalc(context.Sheet, row + 1, col + 1, nullptr));
    last.HasValue = true;
  }
  return last.Value;
}

// The cell as a number: false when it holds no number (dates count as numbers).
bool CellNumber(const TCondFmtEvalContext& context, int32_t row, int32_t col, double& value, TCellContentKind& kind,
                int32_t& errorCode) {
  // The number is remembered apart from the value of CellValue, because the two come from
  // different workbook calls and a rule may need just one of them.
  TCondFmtEvalContext::TLastCell& last = LastCell(context, row, col);
  if (!last.HasNumber) {
    last.ErrorCode = NoErrorCode;
    last.Number = context.Xls->GetCellValueNumericAndRecalc(context.Sheet, row + 1, col + 1, nullptr, last.Kind,
                                                            last.ErrorCode);
    last.HasNumber = true;
  }
  // The outputs are filled even when the result is false: the blank and error rules ignore the
  // result and read kind and errorCode.
  value = last.Number;
  kind = last.Kind;
  errorCode = last.ErrorCode;
  return kind == TCellContentKind::Number || kind == TCellContentKind::DateTime;
}

bool CellNumber(const TCondFmtEvalContext& context, int32_t row, int32_t col, double& value) {
  TCellContentKind kind;
  int32_t errorCode = 0;
  return CellNumber(context, row, col, value, kind, errorCode);
}

// A rule formula's value at the cell; #N/A without a formula, false when it is not computable.
bool FormulaValue(const TCondFmtEvalContext& context, const TParsedTokenList* formula, int32_t row, int32_t col,
                  TFormulaValue& value) {
  // #N/A is an error, which ToBool turns into false and Compare rejects. An Expression or CellIs
  // rule without its formula therefore holds for no cell, although the call itself succeeds.
  if (!formula) {
    value = TFormulaValue(TVevFormulaErrorValue::ErrNA);
    return true;
  }
  return TCondFmtFormulaValue::Evaluate(context.Xls, formula, context.Sheet, row, col, value);
}

bool ToBool(const TFormulaValue& value) {
  // A condition that gives an empty value or an error does not hold.
  if (value.IsEmpty() || value.IsError()) return false;
  bool result = false;
  try {
    // Two things must be true: the value could be converted, and the converted value is true.
    return TBaseParsedToken::ExtToBool(value, result, Settings()) && result;
  } catch (const ESarvexException&) {
    // A value whose conversion raises counts as false, so that one odd result does not end the
    // formatting of the cell.
    return false;
  }
}

// The order of the formula's value against the cell's: negative when the formula's is smaller.
bool Compare(const TFormulaValue& formulaValue, const TCellValue& cell, bool dates1904, int32_t& result) {
  // False means that the two have no order, which the caller must not mistake for equal; result is
  // 0 in that case as well.
  result = 0;
  if (formulaValue.IsError()) return false;
  // Both sides go through the same conversion with the workbook's date base, so that they are
  // compared like for like.
  const TFormulaValue a(TExcelTypes::ConvertToAllowedObject(formulaValue, dates1904));
  const TFormulaValue b(TExcelTypes::ConvertToAllowedObject(cell.ToFormulaValue(), dates1904));
  const TFormulaValue order = TBaseParsedToken::CompareValues(a, b, Settings());
  if (!order.IsNumber()) return false;
  const double d = std::trunc(order.AsNumber());
  // Reduced to -1, 0 or 1, so that EvaluateCellIs can multiply two orders and rely on the sign of
  // the product.
  result = d < 0 ? -1 : (d > 0 ? 1 : 0);
  return true;
}

bool EvaluateCellIs(const TRule& rule, const TCondFmtEvalContext& context, int32_t row, int32_t col) {
  const TCellValue& cell = CellValue(context, row, col);
  // A cell with an error fails all operators, NotEqual and NotBetween included.
  if (cell.IsError()) return false;
  TFormulaValue f1, f2;
  int32_t c1 = 0, c2 = 0;
  if (!FormulaValue(context, rule.Formula1.get(), row, col, f1) || !Compare(f1, cell, context.Dates1904, c1))
    return false;
  // The second formula is evaluated just for the operators with two bounds, so for the others its
  // absence or failure has no effect.
  const bool twoBounds = rule.ConditionType == TConditionType::Between || rule.ConditionType == TConditionType::NotBetween;
  if (twoBounds &&
      (!FormulaValue(context, rule.Formula2.get(), row, col, f2) || !Compare(f2, cell, context.Dates1904, c2)))
    return false;
  switch (rule.ConditionType) {
  // The product is positive only when both bounds lie on the same side of the cell. Bounds 10 and
  // 20 with cell 15 give -1 * 1 = -1, which holds; cell 20 gives -1 * 0 = 0, so the bounds are
  // included; cell 25 gives -1 * -1 = 1, which is NotBetween. Bounds in reverse order give the
  // same products.
  case TConditionType::Between: return c1 * c2 <= 0;
  case TConditionType::NotBetween: return c1 * c2 > 0;
  case TConditionType::Equal: return c1 == 0;
  case TConditionType::NotEqual: return c1 != 0;
  // The signs look turned round because c1 is the order of the formula against the cell: formula
  // 10 and cell 15 give -1, and the cell is greater.
  case TConditionType::GreaterThan: return c1 < 0;
  case TConditionType::LessThan: return c1 > 0;
  case TConditionType::GreaterThanOrEqual: return c1 <= 0;
  case TConditionType::LessThanOrEqual: return c1 >= 0;
  default: return false;
  }
}

// The text a text rule looks for; false when it is not computable.
bool RuleText(const TRule& rule, const TCondFmtEvalContext& context, int32_t row, int32_t col, std::u16string& text) {
  // The formula's value becomes text by the same conversion as the cell in EvaluateText, so a
  // number searched for in a number is matched by its digits.
  TFormulaValue value;
  if (!FormulaValue(context, rule.Formula1.get(), row, col, value)) return false;
  text = VevConvert::ToString(TCellValue::FromFormulaValue(value), Settings());
  return true;
}

// 1 holds, 0 does not, -1 not computable.
int32_t EvaluateText(const TRule& rule, const TCondFmtEvalContext& context, int32_t row, int32_t col) {
  // Three results are needed because NotContainsText holds on 0 and the other text rules on 1.
  // With -1 neither a rule nor its opposite holds.
  const bool contains = rule.Kind == K::ContainsText || rule.Kind == K::NotContainsText;
  // A missing formula acts like an empty text below: ContainsText, BeginsWith and EndsWith hold
  // for all cells, NotContainsText for none.
  if (!rule.Formula1) return 1;
  std::u16string text;
  if (!RuleText(rule, context, row, col, text)) return -1;
  // Decided before the cell is read, so an empty text is found in empty and error cells too.
  if (text.empty()) return 1;
  const TCellValue& cell = CellValue(context, row, col);
  // Such a cell has no text to search, and the answer 0 makes NotContainsText hold for it.
  if (cell.IsError() || cell.IsEmpty()) return 0;
  const std::u16string cellText = VevConvert::ToString(cell, Settings());
  // Wildcards work in the contains rules alone; the begins and ends tests below do not go through
  // the wildcard matcher.
  if (contains) return TWildcardMatch::IndexOf(text, cellText, 0, IgnoreCaseInvariant, Settings()) >= 0 ? 1 : 0;
  if (rule.Kind == K::BeginsWith) return StartsWith(cellText, text, IgnoreCaseInvariant) ? 1 : 0;
  return EndsWith(cellText, text, IgnoreCaseInvariant) ? 1 : 0;
}

// Months since year 0, for comparing calendar months.
int32_t MonthNumber(double date) {
  const morvaine::runtime::TDateParts d = morvaine::runtime::DecodeDate(date);
  // Neighbouring months differ by 1 across a year's end too: December 2023 gives 2023 * 12 + 11 =
  // 24287 and January 2024 gives 2024 * 12 + 0 = 24288.
  return d.Year * 12 + d.Month - 1;
}

bool EvaluateTimePeriod(const TRule& rule, const TCondFmtEvalContext& context, int32_t row, int32_t col) {
  double number = 0, dateTime = 0;
  // Plain numbers pass as well as dates, so a cell with an unformatted number is tested as the day
  // it stands for.
  if (!CellNumber(context, row, col, number)) return false;
  if (!TVevDateTime::TryFromOADate(context.Dates1904, number, dateTime)) return false;
  // A clock in the context replaces the system time, which lets a caller fix what counts as today.
  const double now = context.Clock ? context.Clock() : SystemLocalNow();
  // The current time is decoded into a date below, so a value from the clock that is not finite or
  // not strictly inside the limits makes the rule fail instead.
  if (!std::isfinite(now) || now <= TVevDateTime::LowerLimit || now >= TVevDateTime::UpperLimit) return false;
  // Whole days are compared; the time of day would otherwise make a date of today differ from now.
  const double d = std::trunc(dateTime), t = std::trunc(now);
  // The week tests take w as 1 on the first day of the week up to 7 on the last.
  const int32_t w = morvaine::runtime::DayOfWeek(t);
  // One is the negative of the other, so a test on the side where the date does not lie passes by
  // itself in ThisWeek.
  const double back = t - d, ahead = d - t;
  switch (rule.TimePeriod) {
  case TTimePeriod::Today: return d == t;
  case TTimePeriod::Yesterday: return back == 1;
  case TTimePeriod::Tomorrow: return ahead == 1;
  // Today and the six days before it; dates in the future have a negative back and fail.
  case TTimePeriod::Last7Days: return back >= 0 && back <= 6;
  case TTimePeriod::ThisMonth: return MonthNumber(d) == MonthNumber(t);
  case TTimePeriod::LastMonth: return MonthNumber(d) == MonthNumber(t) - 1;
  case TTimePeriod::NextMonth: return MonthNumber(d) == MonthNumber(t) + 1;
  // With w = 3 this week runs from 2 days back to 4 ahead, last week from 3 to 9 back and next
  // week from 5 to 11 ahead: seven days each, without gap or overlap.
  case TTimePeriod::ThisWeek: return back <= w - 1 && ahead <= 7 - w;
  case TTimePeriod::LastWeek: return back >= w && back <= w + 6;
  case TTimePeriod::NextWeek: return ahead >= 8 - w && ahead <= 14 - w;
  default: return false;
  }
}

// False without a set as well. The UniqueValues rule must test for null itself, or all cells would
// look unique when nothing was gathered.
bool ContainsCell(const TCellRowAndColSet* cells, int32_t row, int32_t col) {
  return cells && cells->contains(TCellRowAndCol::Create(row, col));
}

// ---- Statistics -------------------------------------------------------------------------------

// The stored cells the ranges can hold at most (rows beyond the last stored one hold none), for
// reserving the list of numbers once; bounded so that a whole-sheet range reserves nothing huge.
size_t EstimatedCells(const TCellList& cells, const std::vector<TXlsCellRange>& ranges) {
  // About 4.2 million numbers. This limits the reservation, not the list, which can still grow
  // past it.
  constexpr int64_t Bound = int64_t{1} << 22;
  int64_t total = 0;
  for (const TXlsCellRange& r : ranges) {
    // Whole columns shrink to the stored rows: rows 1 to 1048576 over two columns with 100 stored
    // rows give 100 * 2 = 200. A range that starts below the last stored row gives zero or less
    // and is skipped.
    const int64_t rows = std::min<int64_t>(r.Bottom, cells.Get_Count()) - std::max(r.Top, 1) + 1;
    if (rows > 0 && r.Right >= r.Left) total += rows * (r.Right - r.Left + 1);
    if (total >= Bound) return static_cast<size_t>(Bound);
  }
  return static_cast<size_t>(total);
}

// The numbers of one format's ranges, shared by all its rules. Values is borrowed and ascending,
// and stays null when no rule needs the list; the other fields stay 0 when the ranges hold no
// numbers.
struct TStatistics {
  const std::vector<double>* Values = nullptr;
  double Min = 0, Max = 0, Sum = 0, StdDev = 0;
  int64_t Count = 0;
};

// Stores in the rule what Evaluate and the ModifyFormat functions read later for each cell.
void RecalcRule(TRule& rule, const TCondFmtEvalContext& context, const TStatistics& s,
                const TCellRowAndColSet* duplicates) {
  // Borrowed from the format that owns the set. It is assigned even when null, because the pointer
  // from an earlier pass refers to a set that Recalc has already freed.
  rule.DuplicateCells = duplicates;
  // Collected over the rule's formulas and its thresholds, so that a rule with several such
  // formulas is reported once.
  bool unsupported = !RuleFormulasSupported(rule);
  if (const TConditionalFormatValueListDXF* list = Thresholds(rule)) {
    TCondFmtValueRange range;
    if (s.Values) range.SortedValues = *s.Values;
    range.Largest = s.Max;
    range.Smallest = s.Min;
    for (int32_t i = 0; i < list->Count(); ++i) {
      TConditionalFormatValueObjectDXF& t = list->Items(i);
      t.CacheValue(context.Xls, context.Sheet, range);
      if (!TCondFmtFormulaValue::IsSupported(t.FormulaTokens.get())) unsupported = true;
    }
  }
  switch (rule.Kind) {
  case K::TopN:
    if (s.Values && !s.Values->empty())
      TCondFmtMath::TopNThreshold(*s.Values, rule.Rank, rule.IsPercent, rule.IsBottom, rule.TopNThreshold);
    break;
  case K::AboveAverage:
    // Without numbers the flag keeps the division from running on a count of 0 and makes the rule
    // hold for no cell.
    rule.HasAverage = s.Count > 0;
    rule.Average = rule.HasAverage ? s.Sum / static_cast<double>(s.Count) : 0;
    // StandardDeviation is the computed value, and stays 0 unless some rule of the format has a
    // StdDev other than 0; StdDev is the rule's own setting.
    rule.StandardDeviation = s.StdDev;
    break;
  default: break;
  }
  // Reported here and not while cells are evaluated, so a recalculation gives one message and not
  // one for each cell.
  if (unsupported) Report(context, rule, u"holds a formula that only a calculation engine could compute");
  const TDXFRecordList* dxfs = context.Globals ? context.Globals->DXFList.get() : nullptr;
  if (!IsGraded(rule.Kind) && rule.DxfId >= 0 && (!dxfs || rule.DxfId >= dxfs->Get_Count()))
    Report(context, rule, u"refers to differential format " + morvaine::runtime::IntToStr(rule.DxfId) + u", which the workbook does not have");
}

// ---- Applying ---------------------------------------------------------------------------------

void ModifyFormatDXF(const TRule& rule, const TCondFmtEvalContext& context, TVevFormat& format) {
  // Changes the given format in place. A number format is taken over only when the differential
  // format has one; otherwise that of the base or of a rule applied earlier stays.
  const TDXFRecordList* dxfs = context.Globals ? context.Globals->DXFList.get() : nullptr;
  // An index outside the list was reported with the statistics.
  if (rule.DxfId < 0 || !dxfs || rule.DxfId >= dxfs->Get_Count()) return;
  const TDXFRecord& dxf = *dxfs->Get_Item(rule.DxfId);
  dxf.ModifyFont(format.Font);
  dxf.ModifyBorders(format.Borders);
  dxf.ModifyPattern(format.FillPattern);
  if (dxf.NumFormat) format.Format = dxf.NumFormat->Format;
}

void ModifyFormatColorScale(const TRule& rule, const TCondFmtEvalContext& context, int32_t row, int32_t col,
                            TVevFormat& format) {
  if (!rule.ColorScaleDef) return;
  double value = 0;
  // Cells without a number keep their format, even though the rule itself holds.
  if (!CellNumber(context, row, col, value)) return;
  const auto& scale = *rule.ColorScaleDef->ValuesAndColors;
  const TCachedThresholds t(scale.Values.get());
  double fraction = 0;
  int32_t low = 0, high = 0;
  // low and high index the thresholds and the colours alike. Any result but 1 means there is no
  // colour to give.
  if (TCondFmtMath::CalcColorScaleRange(value, t, fraction, low, high) != 1) return;
  const TConditionalFormatColorList& colors = *scale.Colors;
  // The two lists are filled separately, so there may be fewer colours than thresholds.
  if (low < 0 || high < 0 || low >= colors.Count() || high >= colors.Count()) return;
  const TUIColor mixed = TCondFmtMath::InterpolateColors(colors.Items(low).ToColor(context.Xls),
                                                         colors.Items(high).ToColor(context.Xls), fraction);
  // In a solid pattern the foreground colour is the one that fills the cell.
  format.FillPattern.Pattern = TVevPatternStyle::Solid;
  format.FillPattern.FgColor = TExcelColor::FromArgb(mixed.R(), mixed.G(), mixed.B());
}

// Context follows the direction of the sheet; a direction set in the rule overrides it.
bool IsRightToLeft(TDataBarDirection direction, bool sheetRightToLeft) {
  switch (direction) {
  case TDataBarDirection::Context: return sheetRightToLeft;
  case TDataBarDirection::RightToLeft: return true;
  default: return false;
  }
}

void CalcDataBarDrawingRectRaw(const TConditionalFormatDefDataBarDXF& bar, double value, double min, double max,
                               double& left, double& right) {
  // Requires min <= max, which std::clamp needs; the caller swaps them. left and right are
  // fractions of the cell's width for a left-to-right bar, and mirroring is left to the caller.
  const double x = std::clamp(value, min, max);
  double minLen = bar.MinLength / 200.0, maxLen = bar.MaxLength / 100.0;
  // With an axis and thresholds on both sides of zero, the room left over is split evenly and
  // MinLength plays no part: MaxLength 90 gives 0.05 to 0.95. Otherwise MinLength 10 and MaxLength
  // 90 give 0.05 and 0.9 - 0.05 = 0.85.
  if (max > 0 && min < 0 && bar.AxisPosition != TDataBarAxisPosition::None) {
    minLen = (1 - maxLen) / 2;
    maxLen = 1 - minLen;
  } else {
    maxLen = maxLen - minLen;
  }
  const double span = maxLen - minLen;
  left = minLen;
  right = maxLen;
  switch (bar.AxisPosition) {
  case TDataBarAxisPosition::Automatic: {
    // Equal thresholds would make the division below one by zero.
    if (min == max) {
      TCondFmtMath::CalcDataBarWhenMinEqualsMax(value, min, left, right);
      break;
    }
    // The place of the axis. For min -20 and max 80 it is 20 / 100 = 0.2. With MaxLength 100,
    // value 30 gives p = 50 / 100 = 0.5 and a bar from 0.2 to 0.5; value -10 gives p = 0.1 and a
    // bar from 0.1 to 0.2.
    const double zero = min >= 0 ? 0 : (max <= 0 ? 1 : -min / (max - min));
    const double p = (x - min) / (max - min) * span + minLen;
    if (x < 0) {
      left = p;
      right = zero;
    } else {
      left = zero;
      right = p;
    }
    break;
  }
  case TDataBarAxisPosition::Middle: {
    // The larger magnitude sets the scale on both sides, so that the axis can stay at 0.5. With
    // min -20, max 80 and MaxLength 100, value 40 gives (40 + 80) / 160 = 0.75 and a bar from 0.5
    // to 0.75.
    const double m = std::max(std::fabs(min), std::fabs(max));
    // m is 0 when both thresholds are 0. The value chosen then just avoids the division, as the
    // min == max cases below do not use q.
    const double q = m == 0 ? minLen : (x + m) / (2 * m) * span + minLen;
    if (x < 0) {
      right = 0.5;
      left = min == max ? minLen : q;
    } else {
      left = 0.5;
      right = min == max ? maxLen : q;
    }
    break;
  }
  case TDataBarAxisPosition::None:
    // Without an axis left stays at minLen and the bar grows from there, for negative values too.
    if (min == max) TCondFmtMath::CalcDataBarWhenMinEqualsMax(value, min, left, right);
    else right = (x - min) / (max - min) * span + minLen;
    break;
  default: break;
  }
}

void ModifyFormatDataBar(const TRule& rule, const TCondFmtEvalContext& context, int32_t row, int32_t col,
                         std::unique_ptr<TConditionalFormatDrawingInfo>& drawing) {
  const TConditionalFormatDefDataBarDXF* bar = rule.DataBarDef.get();
  // Exactly two thresholds are required; the unchecked t[0] and t[1] below depend on it.
  if (!bar || !bar->Values || bar->Values->Count() != 2) return;
  double v = 0;
  if (!CellNumber(context, row, col, v)) return;
  const TCachedThresholds t(bar->Values.get());
  if (!t[0].Usable() || !t[1].Usable()) return;
  double min = t[0].Value, max = t[1].Value;
  // Formula thresholds can come out in reverse order, and the drawing calculation needs them
  // ascending.
  if (max < min) std::swap(min, max);
  const TDataBarColors& c = *bar->Colors;
  const TExcelColor fill = v < 0 && !bar->NegativeBarColorSameAsPositive ? c.NegativeFillColor : c.FillColor;
  // An empty colour stands for a part that is not drawn.
  TUIColor border = TUIColor::Empty(), axis = TUIColor::Empty();
  if (bar->Border)
    border = (v < 0 && !bar->NegativeBarBorderColorSameAsPositive ? c.NegativeBorderColor : c.BorderColor)
                 .ToColor(context.Xls);
  // Automatic has an axis only when the thresholds lie on both sides of zero; Middle has one
  // whatever they are.
  if (bar->AxisPosition == TDataBarAxisPosition::Middle ||
      (bar->AxisPosition == TDataBarAxisPosition::Automatic && min < 0 && max > 0))
    axis = c.AxisColor.ToColor(context.Xls);
  const bool rightToLeft = IsRightToLeft(bar->Direction, context.SheetRightToLeft);
  // A negative bar grows away from the axis, against the direction of the others. Without an axis
  // all bars run the same way.
  const bool barRightToLeft = v < 0 && bar->AxisPosition != TDataBarAxisPosition::None ? !rightToLeft : rightToLeft;
  double left = 0, right = 0;
  CalcDataBarDrawingRectRaw(*bar, v, min, max, left, right);
  // Right to left mirrors the fractions: a bar from 0.2 to 0.5 becomes one from 0.5 to 0.8. The
  // height is always the full cell.
  const TUIRectangle rect = rightToLeft ? TUIRectangle::FromLTRB(1 - right, 0, 1 - left, 1)
                                        : TUIRectangle::FromLTRB(left, 0, right, 1);
  const TDrawingConditionalFormatDataBar record = TDrawingConditionalFormatDataBar::Create(
      true, !bar->ShowValue, rect, fill.ToColor(context.Xls), border, axis, bar->GradientFill, barRightToLeft);
  // The drawing is shared with the icon sets, so an existing one gets its data-bar part replaced
  // and keeps its icon.
  if (!drawing) drawing = TDrawingConditionalFormat_Create(record, TDrawingConditionalFormatIconSet());
  else drawing->SetDataBar(record);
}

void ModifyFormatIconSet(const TRule& rule, const TCondFmtEvalContext& context, int32_t row, int32_t col,
                         std::unique_ptr<TConditionalFormatDrawingInfo>& drawing) {
  const TConditionalFormatDefIconSetDXF* set = rule.IconSetDef.get();
  if (!set) return;
  double v = 0;
  if (!CellNumber(context, row, col, v)) return;
  const TCachedThresholds t(set->Values.get());
  int32_t number = 0;
  // No icon can be chosen from these thresholds, so the drawing stays as it was.
  if (!TCondFmtMath::CalcDrawingIconNumber(v, t, number)) return;
  TConditionalFormatCustomIconDef icon;
  if (set->IsCustom()) {
    // A custom list shorter than the icon number falls back to the icon of the built-in set.
    // Reverse has no effect on custom icons.
    icon = static_cast<size_t>(number) < set->CustomIcons.size()
               ? set->CustomIcons[static_cast<size_t>(number)]
               : TConditionalFormatCustomIconDef::Create(set->IconSet, number);
  } else {
    // Counted from the other end: with three thresholds icon 0 becomes 3 - 1 - 0 = 2.
    const int32_t index = set->Reverse ? static_cast<int32_t>(t.size()) - 1 - number : number;
    icon = TConditionalFormatCustomIconDef::Create(set->IconSet, index);
  }
  const TDrawingConditionalFormatIconSet record = TDrawingConditionalFormatIconSet::Create(true, icon, !set->ShowValue);
  if (!drawing) drawing = TDrawingConditionalFormat_Create(TDrawingConditionalFormatDataBar(), record);
  else drawing->SetIconSet(record);
}

void FillQuadtree(TConditionalFormatDXFList& list, const TCondFmtEvalContext& context) {
  // Rebuilds the index and recalculates all formats in the same pass, which is why the caller may
  // clear both dirty flags afterwards.
  list.RangeIndex.Clear();
  TCondFmtGathered gathered;
  for (const auto& format : list.Formats) {
    TConditionalFormatEvaluation::Recalc(*format, context, &gathered);
    for (int32_t i = 0; i < format->Ranges->Get_Count(); ++i) {
      const TExcelRange& r = *format->Ranges->Get_Item(i);
      // The entries of a format's ranges all point to its one rule list, so the index must be
      // rebuilt before a format that it refers to goes away.
      list.RangeIndex.Add(new TExcelRangeAndRules(r.FirstRow, r.LastRow, r.FirstCol, r.LastCol, &format->Rules));
    }
  }
}

std::unique_ptr<TCondFmtRegion> CalcSortedRulesToApply(const std::vector<TExcelRangeAndRules*>& nodes,
                                                       const TExcelRange& box) {
  // Collects the rules that can apply somewhere in the box, with the range each came from, because
  // a range may cover just a part of it.
  auto region = std::make_unique<TCondFmtRegion>(box);
  for (const TExcelRangeAndRules* node : nodes) {
    if (!node || !node->Rules || !node->Intersects(box)) continue;
    for (const auto& rule : *node->Rules)
      if (rule) region->Candidates.emplace_back(node->FirstRow, node->LastRow, node->FirstCol, node->LastCol, rule.get());
  }
  // Smaller priority numbers come first. The stable sort keeps rules of equal priority in the
  // order of the index, so the outcome does not vary.
  std::stable_sort(region->Candidates.begin(), region->Candidates.end(),
                   [](const TRuleAndExcelRange& a, const TRuleAndExcelRange& b) {
                     return a.Rule->Priority < b.Rule->Priority;
                   });
  return region;
}

} // namespace

void TConditionalFormatEvaluation::Recalc(TConditionalFormatDXF& format, const TCondFmtEvalContext& context,
                                          TCondFmtGathered* gathered) {
  // The rules still point to the freed set until RecalcRule replaces their pointers at the end, so
  // nothing may evaluate them in between.
  format.DuplicateCells.reset();
  bool needsMinMax = false, needsAllValues = false, needsDuplicates = false, needsStdDev = false;
  for (const auto& rule : format.Rules) {
    if (!rule) continue;
    switch (rule->Kind) {
    case K::ColorScale:
    case K::DataBar:
    case K::IconSet: NeedsOf(Thresholds(*rule), needsMinMax, needsAllValues); break;
    case K::TopN: needsAllValues = needsMinMax = true; break;
    case K::UniqueValues:
    case K::DuplicateValues: needsDuplicates = true; break;
    case K::AboveAverage:
      // Asks for the minimum and maximum because the same pass over the cells also gives the sum
      // and the count that the average needs.
      needsMinMax = true;
      if (rule->StdDev != 0) needsStdDev = true;
      break;
    default: break;
    }
  }
  TStatistics s;
  std::vector<double> own;
  // Without cells or ranges the statistics stay empty, but the rules are still recalculated, since
  // number and formula thresholds do not need them.
  if (context.Cells && format.Ranges) {
    const std::vector<TXlsCellRange> ranges = format.Ranges->GetXlsCellRanges(true);
    if (needsAllValues || needsDuplicates || needsStdDev) {
      // False when duplicates alone are wanted. A standard deviation is covered, because the rule
      // that asks for it sets needsMinMax too.
      const bool keepValues = needsAllValues || needsMinMax;
      // Formats over the same ranges share the numbers gathered in this pass.
      std::vector<double>& values = gathered ? gathered->Values : own;
      // The shared numbers do not include the duplicate cells, so a format that needs those reads
      // its ranges again.
      if (gathered && keepValues && !needsDuplicates && gathered->Valid && gathered->Ranges == ranges) {
        s.Sum = gathered->Sum;
      } else {
        // Cleared before the shared list is touched, so that a failed read, or one that keeps no
        // values, cannot pass for the numbers of the old ranges.
        if (gathered) gathered->Valid = false;
        values.clear();
        if (keepValues) values.reserve(EstimatedCells(*context.Cells, ranges));
        std::vector<TCellRowAndCol> duplicates;
        s.Sum = context.Cells->GetListOfValues(ranges, keepValues ? &values : nullptr,
                                               needsDuplicates ? &duplicates : nullptr, 0);
        if (needsDuplicates)
          format.DuplicateCells = std::make_unique<TCellRowAndColSet>(duplicates.begin(), duplicates.end());
        if (keepValues) {
          // Percentiles and the top-n limit rely on ascending order, and so do front() and back()
          // as minimum and maximum below.
          std::sort(values.begin(), values.end());
          if (gathered) {
            gathered->Ranges = ranges;
            gathered->Sum = s.Sum;
            gathered->Valid = true;
          }
        }
      }
      if (keepValues) {
        s.Values = &values;
        if (!values.empty()) {
          s.Min = values.front();
          s.Max = values.back();
          s.Count = static_cast<int64_t>(values.size());
          if (needsStdDev) s.StdDev = TCondFmtMath::CalcStdDev(values, s.Sum / static_cast<double>(s.Count));
        }
      }
    } else if (needsMinMax) {
      // No rule needs the single numbers, so the totals are taken without building a list.
      context.Cells->GetRangeStatistics(ranges, s.Min, s.Max, s.Count, s.Sum);
    }
  }
  for (const auto& rule : format.Rules)
    if (rule) RecalcRule(*rule, context, s, format.DuplicateCells.get());
}

// Tells whether the rule holds at the 0-based cell, using what Recalc left in the rule. The
// position must lie in the rule's ranges, which the caller checks.
bool TConditionalFormatEvaluation::Evaluate(const TConditionalFormatRuleDXF& rule, const TCondFmtEvalContext& context,
                                            int32_t row, int32_t col) {
  double number = 0;
  TCellContentKind kind;
  int32_t errorCode = 0;
  TFormulaValue value;
  switch (rule.Kind) {
  case K::Expression:
    return FormulaValue(context, rule.Formula1.get(), row, col, value) && ToBool(value);
  case K::CellIs: return EvaluateCellIs(rule, context, row, col);
  case K::ColorScale:
  case K::DataBar:
  case K::IconSet:
    // Graded rules hold unless a formula forbids it; whether the cell has a number to draw from is
    // decided when the format is modified.
    if (!rule.Formula1 || rule.Formula1->Count() == 0) return true;
    return FormulaValue(context, rule.Formula1.get(), row, col, value) && ToBool(value);
  case K::TopN:
    return CellNumber(context, row, col, number) && TCondFmtMath::TopNHolds(number, rule.TopNThreshold, rule.IsBottom);
  case K::UniqueValues: {
    // Without a gathered set nothing is known about duplicates, so the cell is not called unique.
    if (!rule.DuplicateCells || ContainsCell(rule.DuplicateCells, row, col)) return false;
    int32_t xf = 0;
    // A blank cell that is not in the duplicate set would otherwise count as unique.
    return !context.Xls->GetCellValue(context.Sheet, row + 1, col + 1, xf).IsEmpty();
  }
  case K::DuplicateValues: return ContainsCell(rule.DuplicateCells, row, col);
  case K::ContainsText:
  case K::BeginsWith:
  case K::EndsWith: return EvaluateText(rule, context, row, col) == 1;
  // Compared with 0 and not "other than 1", so that a text that cannot be computed does not make
  // the rule hold.
  case K::NotContainsText: return EvaluateText(rule, context, row, col) == 0;
  case K::ContainsBlanks:
    CellNumber(context, row, col, number, kind, errorCode);
    return kind == TCellContentKind::Empty;
  case K::NotContainsBlanks:
    CellNumber(context, row, col, number, kind, errorCode);
    return kind != TCellContentKind::Empty;
  case K::ContainsErrors:
    CellNumber(context, row, col, number, kind, errorCode);
    return errorCode != NoErrorCode;
  case K::NotContainsErrors:
    CellNumber(context, row, col, number, kind, errorCode);
    return errorCode == NoErrorCode;
  case K::TimePeriod: return EvaluateTimePeriod(rule, context, row, col);
  case K::AboveAverage:
    return rule.HasAverage && CellNumber(context, row, col, number) &&
           TCondFmtMath::AboveAverageHolds(number, rule.Average, rule.StandardDeviation, rule.StdDev,
                                           rule.IsBelowAverage, rule.IncludeAverage);
  default: return false;
  }
}

// Returns the changed format, or a null one when no rule touched it; data bars and icons go to
// drawing alone, so drawing can be set while the format is null. It first brings index and
// statistics up to date, then finds the region of the cell, evaluates its rules by priority and
// applies those that hold.
TVevFormat TConditionalFormatEvaluation::ConditionallyModifyFormat(
    TConditionalFormatDXFList& list, const TCondFmtEvalContext& context, const TVevFormat& baseFormat, int32_t row,
    int32_t col, std::unique_ptr<TConditionalFormatDrawingInfo>& drawing) {
  drawing.reset();
  if (list.Formats.empty()) return TVevFormat::Null();
  // Priorities are fixed before any region is sorted by them, and the old region is dropped
  // because it holds pointers to rules. The flags are cleared last, so an exception leaves the
  // work to be done again at the next call.
  if (list.IndexDirty) {
    list.FixPriorities();
    list.LastBox.reset();
    FillQuadtree(list, context);
    list.IndexDirty = list.RecalcDirty = false;
  } else if (list.RecalcDirty) {
    TCondFmtGathered gathered;
    for (const auto& format : list.Formats) Recalc(*format, context, &gathered);
    list.RecalcDirty = false;
  }
  // Neighbouring cells usually fall in the same region and reuse its sorted candidates without a
  // search. A mere recalculation keeps the region, as it changes the rules' results but not their
  // ranges or order.
  auto* region = dynamic_cast<TCondFmtRegion*>(list.LastBox.get());
  if (!region || !region->Contains(row, col)) {
    list.LastBox.reset();
    std::unique_ptr<TExcelRange> box;
    const std::unique_ptr<std::vector<TExcelRangeAndRules*>> nodes = list.RangeIndex.Find(row, col, box);
    if (!box || !nodes) return TVevFormat::Null();
    if (!box->Contains(row, col))
      throw ESarvexException(u"The Spatial Index Range should contain the row and column.");
    list.LastBox = CalcSortedRulesToApply(*nodes, *box);
    region = static_cast<TCondFmtRegion*>(list.LastBox.get());
  }

  // The cell may have changed since the last call even when the position is the same, so the
  // memory lasts for one call only.
  context.Last = TCondFmtEvalContext::TLastCell();
  std::vector<const TConditionalFormatRuleDXF*>& holding = region->Holding;
  // The list lives in the region so that its storage is reused from cell to cell.
  holding.clear();
  for (const TRuleAndExcelRange& candidate : region->Candidates) {
    // The range is tested first, which spares the evaluation of rules that cover another part of
    // the region.
    if (!candidate.Contains(row, col) || !Evaluate(*candidate.Rule, context, row, col)) continue;
    holding.push_back(candidate.Rule);
    // The stopping rule itself still applies; those after it are not even evaluated.
    if (candidate.Rule->StopIfTrue) break;
  }
  TVevFormat result = TVevFormat::Null();
  // Lowest precedence first, so that a rule of higher precedence overrides what it set.
  for (auto it = holding.rbegin(); it != holding.rend(); ++it) {
    const TConditionalFormatRuleDXF& rule = **it;
    switch (rule.Kind) {
    case K::DataBar: ModifyFormatDataBar(rule, context, row, col, drawing); break;
    case K::IconSet: ModifyFormatIconSet(rule, context, row, col, drawing); break;
    case K::ColorScale:
      // The base is cloned at the first rule that changes the format, so the caller's own format
      // stays untouched and later rules build on the same copy.
      if (result.IsNull()) result = baseFormat.Clone();
      ModifyFormatColorScale(rule, context, row, col, result);
      break;
    default:
      if (result.IsNull()) result = baseFormat.Clone();
      ModifyFormatDXF(rule, context, result);
      break;
    }
  }
  return result;
}

} // namespace sarvex
