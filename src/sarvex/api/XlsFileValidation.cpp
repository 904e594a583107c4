// Data validation rules of the active sheet through the workbook API, and the checking of cell
// values against them. Rules are checked from stored values: constants, explicit lists and plain
// references; anything that needs calculating raises the unsupported-calculation message.
#include <cmath>

#include "sarvex/api/XlsFile.h"
#include "sarvex/core/StringFunctions.h"
#include "sarvex/core/VevParam.h"
#include "sarvex/formula/FormulaConvertInternalToText.h"
#include "sarvex/workbook/DataValidationList.h"
#include "sarvex/workbook/FormulaRecord.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

namespace sarvex {

namespace {

// Stores, lists and evaluates the validation rules of a sheet. Rules live in a list that is
// created on first access, so even a query gives a sheet an empty list. Checking starts from a
// rule and a cell: CheckOneDataValidation reads the cell's value and picks a numeric, list or
// custom check by the rule's DataType, and those checks evaluate the rule's formulas at that cell.
// Ranges in the list are 0-based, while the API and the evaluation helpers take 1-based cells.
TDataValidationList& Validations(TSheet& sheet) {
  if (!sheet.DataValidations) sheet.DataValidations = std::make_unique<TDataValidationList>();
  return *sheet.DataValidations;
}

TXlsCellRange ZeroBased(const TXlsCellRange& range) { return range.Dec(); }

// The value a formula gives at the cell (1-based), as a cell value.
TCellValue Evaluate(TExcelFile& xls, const TParsedTokenList* formula, int32_t sheet, int32_t row, int32_t col) {
  // A missing formula and one without tokens both count as empty, which the callers then judge by
  // AllowBlank.
  if (!formula || formula->Count() == 0) return TCellValue::Empty();
  const TFormulaValue v = TFormulaRecord::EvaluateFormula(&xls, *formula, sheet, row - 1, col - 1, false);
  return TCellValue::FromFormulaValue(TFormulaRecord::ArrayToNum(v));
}

// Replaces a formula by its result, so that the type tests in the checks see a number, text or
// boolean.
TCellValue Resolved(TCellValue value) {
  if (value.IsFormula()) value = TCellValue::FromFormulaValue(value.FormulaResult);
  return value;
}

// Only 0 and 1 use f2. Both bounds are inclusive: with 1 and 10, the value 10 passes 0 and fails
// 1. An unknown operator rejects the value.
bool Compare(int32_t op, double value, double f1, double f2) {
  switch (op) {
  case 0: return f1 <= value && value <= f2;
  case 1: return value < f1 || value > f2;
  case 2: return value == f1;
  case 3: return value != f1;
  case 4: return value > f1;
  case 5: return value < f1;
  case 6: return value >= f1;
  case 7: return value <= f1;
  default: return false;
  }
}

bool NumericCheck(TExcelFile& xls, const TDataValidation& dv, int32_t sheet, int32_t row, int32_t col,
                  const TCellValue& cell, bool wholeNumber) {
  // Stays 0 for an empty cell when blanks are not allowed, so such a cell is compared as zero: it
  // fails "between 1 and 10" but passes "between 0 and 10".
  double value = 0;
  if (cell.IsEmpty()) {
    if (dv.AllowBlank) return true;
  } else if (cell.IsNumber() || cell.IsDateTime() || cell.IsBoolean()) {
    value = cell.AsNumber();
  } else {
    // Text is refused even when it looks like a number.
    return false;
  }
  // 2.5 has floor 2 and is refused; -3 equals its floor and goes on.
  if (wholeNumber && value != std::floor(value)) return false;
  const TCellValue f1 = Resolved(Evaluate(xls, dv.Formula1.get(), sheet, row, col));
  // With AllowBlank, an empty first bound lets any value that got this far through.
  if (f1.IsEmpty() && dv.AllowBlank) return true;
  if (!f1.IsNumber() && !f1.IsDateTime() && !f1.IsBoolean()) return false;
  double f2 = 0;
  // The other operators have one operand, so Formula2 is not evaluated for them.
  if (dv.ConditionType == 0 || dv.ConditionType == 1) {
    const TCellValue v2 = Resolved(Evaluate(xls, dv.Formula2.get(), sheet, row, col));
    if (!v2.IsNumber() && !v2.IsDateTime() && !v2.IsBoolean()) return false;
    f2 = v2.AsNumber();
  }
  return Compare(dv.ConditionType, value, f1.AsNumber(), f2);
}

// Equal as the formula "=" compares them: numbers by value, texts ignoring case.
bool SameValue(const TCellValue& a, const TCellValue& b) {
  // Booleans are left out here, so TRUE never equals 1; they match only another boolean.
  const bool numA = a.IsNumber() || a.IsDateTime(), numB = b.IsNumber() || b.IsDateTime();
  if (numA || numB) return numA && numB && a.AsNumber() == b.AsNumber();
  if (a.IsString() && b.IsString())
    return String_ToUpperInvariant(a.Text.ToString()) == String_ToUpperInvariant(b.Text.ToString());
  if (a.IsBoolean() && b.IsBoolean()) return a.Value == b.Value;
  return false;
}

// A formula giving a reference is compared cell by cell through SameValue; otherwise its text is
// split into items that must match exactly, case included.
bool ListCheck(TExcelFile& xls, const TDataValidation& dv, int32_t sheet, int32_t row, int32_t col,
               const TCellValue& cell) {
  if (cell.IsEmpty() && dv.AllowBlank) return true;
  if (!dv.Formula1 || dv.Formula1->Count() == 0) return false;
  // The last argument is true here and false in Evaluate, because this call needs the reference
  // itself and not the value behind it.
  const TFormulaValue ref = TFormulaRecord::EvaluateFormula(&xls, *dv.Formula1, sheet, row - 1, col - 1, true);
  if (ref.IsCellRange() || ref.IsCellAddress()) {
    const TAddressList& list = ref.IsCellRange() ? ref.AsCellRange() : ref.AsCellAddress();
    // A range list holds corner pairs and an address list single cells; with step 1, a and b are
    // the same entry. The loop bound skips an incomplete pair: with three entries and step 2, only
    // the first two are used.
    const size_t step = ref.IsCellRange() ? 2 : 1;
    for (size_t i = 0; i + step - 1 < list->size(); i += step) {
      const TAddress& a = (*list)[i];
      const TAddress& b = (*list)[i + step - 1];
      // The corners may come in either order, hence min and max.
      for (int32_t r = std::min(a.Row, b.Row); r <= std::max(a.Row, b.Row); ++r)
        for (int32_t c = std::min(a.Col, b.Col); c <= std::max(a.Col, b.Col); ++c)
          if (SameValue(Resolved(xls.GetCellValueAndRecalc(a.Sheet, r, c, nullptr)), cell)) return true;
    }
    return false;
  }
  const TCellValue items = Resolved(Evaluate(xls, dv.Formula1.get(), sheet, row, col));
  const std::u16string text = items.IsString() ? items.Text.ToString() : std::u16string();
  if (text.empty()) return false;
  const std::u16string value = cell.IsString() ? cell.Text.ToString() : cell.ToStringInvariant().ToString();
  size_t start = 0;
  // Items are separated by NUL. "Yes", NUL, "No" has size 6: the first item spans 0 to 3, the next
  // starts at 4 and ends at 6, then start becomes 7 and the loop stops. Using <= also tests the
  // empty item after a trailing separator.
  while (start <= text.size()) {
    size_t end = text.find(u'\0', start);
    if (end == std::u16string::npos) end = text.size();
    if (std::u16string_view(text).substr(start, end - start) == value) return true;
    start = end + 1;
  }
  return false;
}

// The cell argument serves only the blank test; the formula reads cells through the workbook, so
// the value under test must already be stored there.
bool CustomCheck(TExcelFile& xls, const TDataValidation& dv, int32_t sheet, int32_t row, int32_t col,
                 const TCellValue& cell) {
  if (cell.IsEmpty() && dv.AllowBlank) return true;
  const TCellValue result = Resolved(Evaluate(xls, dv.Formula1.get(), sheet, row, col));
  if (result.IsEmpty()) return dv.AllowBlank;
  if (result.IsBoolean() || result.IsNumber()) return result.AsNumber() != 0;
  return false;
}

} // namespace

bool TXlsFile::CheckOneDataValidation(const TDataValidation& dv, int32_t sheet, int32_t row, int32_t col) {
  const TCellValue cell = Resolved(GetCellValueAndRecalc(sheet, row, col, nullptr));
  switch (dv.DataType) {
  case 1: return NumericCheck(*this, dv, sheet, row, col, cell, true);
  case 2:
  case 4:
  case 5: return NumericCheck(*this, dv, sheet, row, col, cell, false);
  case 3: return ListCheck(*this, dv, sheet, row, col, cell);
  // Checks the length as a whole number. Blanks are settled first, because NumericCheck receives a
  // number and cannot see that the cell was empty. The length counts UTF-16 units, so a character
  // outside the basic plane counts as two.
  case 6: {
    if (cell.IsEmpty() && dv.AllowBlank) return true;
    const std::u16string text = cell.IsEmpty() ? std::u16string() : cell.ToStringInvariant().ToString();
    return NumericCheck(*this, dv, sheet, row, col, TCellValue(static_cast<double>(text.size())), true);
  }
  case 7: return CustomCheck(*this, dv, sheet, row, col, cell);
  default: return true;
  }
}

// Appends to invalid without clearing it, which lets callers gather several rules in one vector.
// Every cell of each range is visited, so large ranges cost accordingly.
void TXlsFile::CheckRule(const TDataValidation& dv, int32_t sheet, std::vector<TCellAddress>& invalid) {
  const std::u16string name = GetSheetName(sheet);
  for (const TXlsCellRange& r : dv.Ranges())
    for (int32_t row = r.Top; row <= r.Bottom; ++row)
      for (int32_t col = r.Left; col <= r.Right; ++col)
        if (!CheckOneDataValidation(dv, sheet, row + 1, col + 1))
          invalid.emplace_back(name, row + 1, col + 1, false, false);
}

void TXlsFile::ClearDataValidation() {
  CheckFileOpen();
  Validations(Sheet(FActiveSheet)).Clear();
}

void TXlsFile::ClearDataValidation(const TXlsCellRange& range) {
  CheckFileOpen();
  CheckRowAndCol(range.Top, range.Left);
  CheckRowAndCol(range.Bottom, range.Right);
  Validations(Sheet(FActiveSheet)).ClearRange(ZeroBased(range), true);
}

void TXlsFile::AddDataValidation(const TXlsCellRange& range, const TDataValidationInfo& info) {
  CheckFileOpen();
  CheckRowAndCol(range.Top, range.Left);
  CheckRowAndCol(range.Bottom, range.Right);
  Validations(Sheet(FActiveSheet)).AddRange(ZeroBased(range), info, this, FActiveSheet, true, false, false, -1, -1);
}

TDataValidationInfo TXlsFile::GetDataValidation(int32_t row, int32_t col) {
  CheckFileOpen();
  CheckRowAndCol(row, col);
  const TDataValidationList& list = Validations(Sheet(FActiveSheet));
  TXlsCellRange range;
  const int32_t index = list.Find(row - 1, col - 1, range);
  // A negative index means no rule covers the cell.
  if (index < 0) return TDataValidationInfo::Empty();
  return list.Get_Item(index)->GetDataValidationInfo(FWorkbook->Globals.get(), false);
}

int32_t TXlsFile::Get_DataValidationCount() {
  CheckFileOpen();
  return Validations(Sheet(FActiveSheet)).Get_Count();
}

TDataValidationInfo TXlsFile::GetDataValidationInfo(int32_t index) {
  CheckFileOpen();
  const TDataValidationList& list = Validations(Sheet(FActiveSheet));
  CheckRange(index, 1, list.Get_Count(), TVevParam::DataValidationIndex);
  return list.Get_Item(index - 1)->GetDataValidationInfo(FWorkbook->Globals.get(), false);
}

std::vector<TXlsCellRange> TXlsFile::GetDataValidationRanges(int32_t index) {
  CheckFileOpen();
  const TDataValidationList& list = Validations(Sheet(FActiveSheet));
  CheckRange(index, 1, list.Get_Count(), TVevParam::DataValidationIndex);
  std::vector<TXlsCellRange> result;
  // Back to the 1-based ranges the API uses.
  for (const TXlsCellRange& r : list.Get_Item(index - 1)->Ranges()) result.push_back(r.Inc());
  return result;
}

// Writes the candidate into the cell, checks it there and puts the former value back unless it is
// valid and to be kept. Gives -1 when valid, else the 1-based number of the broken rule: list
// index 2 is returned as 3. A cell without a rule accepts anything.
int32_t TXlsFile::CheckDataValidation(int32_t row, int32_t col, const TCellValue& value, bool keepValueIfValid) {
  CheckFileOpen();
  CheckRowAndCol(row, col);
  const TDataValidationList& list = Validations(Sheet(FActiveSheet));
  TXlsCellRange range;
  const int32_t index = list.Find(row - 1, col - 1, range);
  int32_t xf = -1;
  // Also fills xf, which the writes below pass back so that the cell keeps its format.
  const TCellValue former = GetCellValue(FActiveSheet, row, col, xf);
  SetCellValue(FActiveSheet, row, col, value, xf);
  bool valid = true;
  try {
    if (index >= 0) valid = CheckOneDataValidation(*list.Get_Item(index), FActiveSheet, row, col);
  } catch (...) {
    SetCellValue(FActiveSheet, row, col, former, xf);
    throw;
  }
  if (!valid || !keepValueIfValid) SetCellValue(FActiveSheet, row, col, former, xf);
  return valid ? -1 : index + 1;
}

std::vector<TCellAddress> TXlsFile::CheckDataValidation(int32_t index) {
  CheckFileOpen();
  const TDataValidationList& list = Validations(Sheet(FActiveSheet));
  CheckRange(index, 1, list.Get_Count(), TVevParam::DataValidationIndex);
  std::vector<TCellAddress> invalid;
  CheckRule(*list.Get_Item(index - 1), FActiveSheet, invalid);
  return invalid;
}

// Rules are checked one after another, so a cell that breaks two of them is listed twice.
std::vector<TCellAddress> TXlsFile::CheckDataValidationsInSheet(int32_t sheet) {
  CheckFileOpen();
  CheckSheet(sheet);
  const TDataValidationList& list = Validations(Sheet(sheet));
  std::vector<TCellAddress> invalid;
  for (int32_t i = 0; i < list.Get_Count(); ++i) CheckRule(*list.Get_Item(i), sheet, invalid);
  return invalid;
}

// Results follow sheet order, and the active sheet is not changed, since each sheet is passed by
// number.
std::vector<TCellAddress> TXlsFile::CheckDataValidationsInWorkbook() {
  CheckFileOpen();
  std::vector<TCellAddress> invalid;
  for (int32_t sheet = 1; sheet <= Get_SheetCount(); ++sheet) {
    const std::vector<TCellAddress> one = CheckDataValidationsInSheet(sheet);
    invalid.insert(invalid.end(), one.begin(), one.end());
  }
  return invalid;
}

} // namespace sarvex
