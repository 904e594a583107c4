#pragma once
// Formula text of a package that does not read as a formula.
#include <string>

namespace sarvex {

class TExcelFile;

// Called from the handler of the parser's error. With the workbook's recovery of invalid
// formulas on (its error actions ignored), writes the trace entry of an invalid formula and
// answers true: the caller leaves the formula out. Otherwise raises the error again, of the same
// class, its message followed by where the formula stands ("cell B2 of sheet \"Data\"").
bool LeaveOutInvalidFormula(TExcelFile* workbook, const std::u16string& where);

// "cell B2 of sheet \"Data\"" for the 0-based cell of the 1-based sheet.
std::u16string FormulaCellPlace(TExcelFile* workbook, int32_t sheet, int32_t row, int32_t col);
// " of sheet \"Data\"" for the 1-based sheet; empty when the workbook cannot name it.
std::u16string OfSheetText(TExcelFile* workbook, int32_t sheet);

} // namespace sarvex
