#pragma once
// Data validations in a worksheet part: the words XLSX uses for their settings, and the reading
// of the 2006 "dataValidations" element and of its x14 form in the sheet's extension list.
#include <cstdint>
#include <string>
#include <string_view>

namespace sarvex {

class TExcelFile;
class TOpenXmlReader;
class TSheet;

namespace XlsxDataValidation {

inline constexpr std::u16string_view ExtUri = u"{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}";

// The words of the type, operator, error style and input-method attributes, by model value;
// an empty word for a value XLSX has no word for.
std::u16string_view TypeWord(int32_t dataType);
std::u16string_view OperatorWord(int32_t conditionType);
std::u16string_view ErrorStyleWord(int32_t errorStyle);
std::u16string_view ImeModeWord(int32_t imeMode);

// The cursor stands on "dataValidations" (2006 form) or "x14:dataValidations" (x14); the
// validations are added to the sheet, and the cursor ends after the element. Sheet is 1-based.
void Read(TOpenXmlReader& r, TSheet& sheet, TExcelFile* workbook, int32_t sheetNumber, bool x14);

} // namespace XlsxDataValidation

} // namespace sarvex
