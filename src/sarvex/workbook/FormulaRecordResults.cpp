// Results of formula cells: storing under the workbook's options, array elements, and the
// evaluation the library can do without a calculation engine.
#include <cmath>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/FormatSections.h"
#include "sarvex/formula/BaseParsedToken.h"
#include "sarvex/formula/BaseRefToken.h"
#include "sarvex/formula/CalcState.h"
#include "sarvex/formula/DataToken.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/WorkbookInfo.h"
#include "sarvex/workbook/FormulaRecord.h"

namespace sarvex {

// The steps run in this order because rounding can change what the later ones see: a value turned
// into text skips the finite check, and a number that rounding leaves non-finite still becomes
// #NUM!. The three-argument overload then does the actual storing. A null workbook skips only the
// rounding.
void TFormulaRecord::SetFormulaResult(const TCellValue& value, bool dates1904, int32_t sheetIndex,
                                      TExcelFile* workbook) {
  TCellValue v = value;
  if (workbook && v.Kind == TCellContentKind::Number && workbook->Get_OptionsPrecisionAsDisplayed())
    v = TrimPrecisionAsDisplayed(v, workbook, sheetIndex);
  if (v.Kind == TCellContentKind::Number && !std::isfinite(v.Value)) v = TCellValue(TVevFormulaErrorValue::ErrNum);
  SetFormulaResult(v, dates1904);
}

// Reads the decimals off the format section that applies to this value. With "0.00%" the scan
// finds two decimals and one percent sign, so UpRound gets 2 * 1 + 2 = 4 and 0.5 stays 0.5, shown
// as 50.00%.
TCellValue TFormulaRecord::TrimPrecisionAsDisplayed(const TCellValue& value, TExcelFile* workbook,
                                                    int32_t sheetIndex) const {
  if (value.Kind != TCellContentKind::Number || !workbook) return value;
  // Row and Col are 0-based while this call takes 1-based positions; sheetIndex is 1-based
  // already.
  const std::u16string format = workbook->GetCellVisibleFormatDef(sheetIndex, Row + 1, Col + 1).Format;
  if (format.empty()) return value;
  const TFormatSections sections(format);
  bool found = false, hideMinus = false, useGeneral = false;
  const std::u16string section = sections.GetSection(value.Value, found, hideMinus, useGeneral);
  // Tested before found, so a General section keeps the full value even when no explicit section
  // matched.
  if (useGeneral) return value;
  if (!found) return TCellValue(TRichString(u"###################"));
  bool showsDigits = false, afterPoint = false;
  int32_t decimals = 0, percents = 0;
  for (const char16_t c : section) {
    if (c == u'.') {
      afterPoint = true;
      // Each point restarts the count, so only digits after the last point add decimals.
      decimals = 0;
    } else if (c == u'#' || c == u'0') {
      showsDigits = true;
      if (afterPoint) ++decimals;
    } else if (c == u'%') {
      ++percents;
    }
  }
  // A section without # or 0, such as yyyy-mm-dd, says nothing about decimals. Rounding to zero
  // places here would cut the time off a date.
  if (!showsDigits) return value;
  return TCellValue(TBaseParsedToken::UpRound(value.Value, 2 * percents + decimals));
}

// Goes through the Is accessors, so in what-if mode only the what-if flags change and the stored
// ones keep their state.
void TFormulaRecord::Recalc() {
  Set_IsRecalculating(false);
  Set_IsRecalculated(true);
}

void TFormulaRecord::SetWhatIf(int32_t key1, int32_t key2, int32_t key3) {
  if (key1 <= 0 || key2 <= 0) {
    FWhatIf.reset();
    return;
  }
  // Repeating the same keys must keep the value already computed for them; a change in any of the
  // three starts afresh.
  if (FWhatIf && FWhatIf->Key1 == key1 && FWhatIf->Key2 == key2 && FWhatIf->Key3 == key3) return;
  FWhatIf = std::make_unique<TWhatIfData>();
  FWhatIf->Key1 = key1;
  FWhatIf->Key2 = key2;
  FWhatIf->Key3 = key3;
  // The flags live outside the what-if data, so replacing the data does not clear them. Without
  // this, a result for the previous keys would count as current for the new ones.
  FWhatIfRecalculated = FWhatIfRecalculating = false;
}

void TFormulaRecord::SetWhatIfFormulaResult(const TCellValue& value, bool dates1904) {
  // Kept as given; Get_WhatIfFormulaValue converts it to a single value on each read. The stored
  // Result is untouched, so it reappears once the what-if data is dropped.
  if (FWhatIf) FWhatIf->Value = value;
  else SetFormulaResult(value, dates1904);
}

void TFormulaRecord::SetWhatIfFormulaResult(const TCellValue& value, bool dates1904, int32_t sheetIndex,
                                            TExcelFile* workbook) {
  if (FWhatIf) FWhatIf->Value = value;
  else SetFormulaResult(value, dates1904, sheetIndex, workbook);
}

TSingleFormulaValue TFormulaRecord::Get_WhatIfFormulaValue() const {
  return FWhatIf ? FWhatIf->Value.ToSingleFormulaValue() : Result;
}

bool TFormulaRecord::Get_IsRecalculated() const { return FWhatIf ? FWhatIfRecalculated : Get_Recalculated(); }

void TFormulaRecord::Set_IsRecalculated(bool value) {
  if (FWhatIf) FWhatIfRecalculated = value;
  else Set_Recalculated(value);
}

bool TFormulaRecord::Get_IsRecalculating() const { return FWhatIf ? FWhatIfRecalculating : Get_Recalculating(); }

void TFormulaRecord::Set_IsRecalculating(bool value) {
  if (FWhatIf) FWhatIfRecalculating = value;
  else Set_Recalculating(value);
}

TSingleFormulaValue TFormulaRecord::ArrayToNum(const TFormulaValue& value) {
  if (!value.IsArray()) return value.AsSingleValue();
  const TFormulaValueArray2 items = value.AsArray();
  // Covers a null array, one without rows and one whose first row is empty, each of which would
  // make the element access below invalid.
  if (!items || items->empty() || (*items)[0].empty()) return TSingleFormulaValue(TVevFormulaErrorValue::ErrNA);
  return (*items)[0][0];
}

TSingleFormulaValue TFormulaRecord::GetItem(const TFormulaValueArray2& array, int32_t rowOffset, int32_t colOffset) {
  const TSingleFormulaValue na(TVevFormulaErrorValue::ErrNA);
  // Negative offsets must go before the casts to size_t, which would turn them into huge indexes,
  // and an empty array before its first row is read.
  if (!array || rowOffset < 0 || colOffset < 0 || array->empty()) return na;
  // A 1 x 3 array read at offset (4, 2) uses row 0 and gives its third element; at (4, 3) it gives
  // #N/A. A 1 x 1 array answers every non-negative offset.
  if (array->size() == 1) rowOffset = 0;
  if ((*array)[0].size() == 1) colOffset = 0;
  if (static_cast<size_t>(rowOffset) >= array->size()) return na;
  const auto& row = (*array)[static_cast<size_t>(rowOffset)];
  // Checked against the selected row's own length, so rows of unequal length are not overrun.
  if (static_cast<size_t>(colOffset) >= row.size()) return na;
  return row[static_cast<size_t>(colOffset)];
}

namespace {

// A formula beyond a constant or one reference: the calculation engine's work.
TFormulaValue EvaluateByEngine(TExcelFile* workbook, const TParsedTokenList& tokens, int32_t sheet, int32_t row,
                               int32_t col, bool asReference) {
  const TWorkbookInfo info = TWorkbookInfo::Create(workbook, sheet, row, col, 1, 1, 0, 0, false);
  const std::unique_ptr<TCalcState> state = TCalcState::Create();
  return asReference ? tokens.EvaluateAllRef(info, *state, TCalcStack::Create())
                     : tokens.EvaluateAll(info, *state, TCalcStack::Create());
}

// The 1-based sheet a 3-D reference of this workbook points at; it must be one sheet.
int32_t SheetOf(TExcelFile* workbook, int32_t externSheet) {
  // EvaluateFormula lets a null workbook through when a reference is asked for, so a 3-D reference
  // can arrive here without one.
  if (!workbook) RaiseCalculationNotSupported();
  int32_t sheet1 = 0, sheet2 = 0;
  bool external = false;
  std::u16string book, name1, name2;
  // The workbook gives the sheets of the entry 0-based.
  workbook->GetSheetsFromExternSheet(externSheet, sheet1, sheet2, external, book, false, name1, name2);
  if (external || sheet1 != sheet2 || sheet1 < 0 || sheet1 >= workbook->Get_SheetCount())
    RaiseCalculationNotSupported();
  return sheet1 + 1;
}

TFormulaValue CachedValue(TExcelFile* workbook, int32_t sheet, int32_t row, int32_t col) {
  TCellValue value = workbook->GetCellValueAndRecalc(sheet, row + 1, col + 1, nullptr);
  // A formula cell contributes its result, not the formula itself.
  if (value.IsFormula()) value = TCellValue::FromFormulaValue(value.FormulaResult);
  return value.ToFormulaValue();
}

} // namespace

// First looks for a single operand among the tokens, then answers it directly if it is a constant,
// a cell or an area, and hands everything else to EvaluateByEngine. The sheet is 1-based but row
// and col are 0-based, hence the + 1 on each address built below.
TFormulaValue TFormulaRecord::EvaluateFormula(TExcelFile* workbook, const TParsedTokenList& tokens, int32_t sheet,
                                              int32_t row, int32_t col, bool asReference) {
  // The one token that matters: parentheses and white space around it change nothing.
  const TBaseParsedToken* only = nullptr;
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    const TBaseParsedToken* token = tokens.GetToken(i);
    const int32_t base = token->GetBaseId();
    if (base == 0x15 || base == 0x19) {
      // With arguments the token is more than spacing, so it cannot be skipped.
      if (base == 0x19 && token->ArgCount != 0) return EvaluateByEngine(workbook, tokens, sheet, row, col, asReference);
      continue;
    }
    // A second operand or an operator means real calculation: 1+2 leaves here at its second token.
    if (only) return EvaluateByEngine(workbook, tokens, sheet, row, col, asReference);
    only = token;
  }
  // No tokens, or nothing but parentheses and spacing.
  if (!only) return TFormulaValue::Empty();
  if (const auto* data = dynamic_cast<const TDataToken*>(only)) {
    // A constant has no address to return.
    if (asReference) return TFormulaValue(TVevFormulaErrorValue::ErrValue);
    return data->Value;
  }
  const int32_t base = only->GetBaseId();
  // Constants were answered above without a workbook; reading cell values needs one, while
  // building a reference does not.
  if ((!workbook && !asReference) || (base != 0x24 && base != 0x25 && base != 0x2C && base != 0x2D && base != 0x3A && base != 0x3B))
    return EvaluateByEngine(workbook, tokens, sheet, row, col, asReference);
  if (const auto* ref = dynamic_cast<const TRefToken*>(only)) {
    const int32_t refSheet = only->GetBaseId() == 0x3A ? SheetOf(workbook, only->Get_ExternSheet()) : sheet;
    const int32_t r = ref->GetRow1(row), c = ref->GetCol1(col);
    if (asReference) return TFormulaValue(TAddress::Create(workbook, refSheet, r + 1, c + 1));
    return CachedValue(workbook, refSheet, r, c);
  }
  const auto* area = dynamic_cast<const TAreaToken*>(only);
  if (!area) return EvaluateByEngine(workbook, tokens, sheet, row, col, asReference);
  const int32_t areaSheet = only->GetBaseId() == 0x3B ? SheetOf(workbook, only->Get_ExternSheet()) : sheet;
  const int32_t r1 = area->GetRow1(row), c1 = area->GetCol1(col), r2 = area->GetRow2(row), c2 = area->GetCol2(col);
  // Returned ahead of the size limit, which matters only when cells are read.
  if (asReference)
    return TFormulaValue(TAddress::Create(workbook, areaSheet, r1 + 1, c1 + 1), TAddress::Create(workbook, areaSheet, r2 + 1, c2 + 1),
                         true);
  // A value as large as a whole column is work for the calculation engine.
  if (static_cast<int64_t>(r2 - r1 + 1) * (c2 - c1 + 1) > 65536)
    return EvaluateByEngine(workbook, tokens, sheet, row, col, asReference);
  // For A2:B4, r1 = 1, r2 = 3, c1 = 0 and c2 = 1 give a 3 x 2 result, and B3 at (2, 1) lands in
  // item (1, 1).
  TFormulaValue values(r2 - r1 + 1, c2 - c1 + 1);
  for (int32_t r = r1; r <= r2; ++r)
    for (int32_t c = c1; c <= c2; ++c)
      values.SetItems(r - r1, c - c1, CachedValue(workbook, areaSheet, r, c).AsSingleValue());
  return values;
}

} // namespace sarvex
