/*
 * Builds named-range records and translates built-in names between their one-character code and
 * the "_xlnm." text of XLSX. The Create overloads fill in defaults and end in the longest one,
 * which sets the fields. GetInternal and GetXlsxInternal are opposite directions of the same
 * translation, and both pass ordinary names through unchanged. IsValidRangeName accepts the code
 * form as well as ordinary names and tells which it saw.
 */
#include "sarvex/formula/XlsNamedRange.h"

#include <array>
#include <utility>

#include "sarvex/core/CellAddress.h"
#include "sarvex/core/CoreSwitch.h"
#include "sarvex/core/ExcelFile.h"

namespace sarvex {

namespace {

// The XLSX forms of the built-in names, by code.
constexpr std::array<std::u16string_view, 14> XlsxBuiltInNames = {
    u"_xlnm.Consolidate_Area", u"_xlnm.Auto_Open",     u"_xlnm.Auto_Close",      u"_xlnm.Extract",
    u"_xlnm.Database",         u"_xlnm.Criteria",      u"_xlnm.Print_Area",      u"_xlnm.Print_Titles",
    u"_xlnm.Recorder",         u"_xlnm.Data_Form",     u"_xlnm.Auto_Activate",   u"_xlnm.Auto_Deactivate",
    u"_xlnm.Sheet_Title",      u"_xlnm._FilterDatabase"};

// The code of each built-in name by its switch index, from CoreSwitch::Case_xlnm__FilterDatabase on.
constexpr std::array<int32_t, 14> BuiltInCodeOfCase = {13, 10, 2, 11, 1, 0, 5, 9, 4, 3, 6, 7, 8, 12};
// Inclusive: a name of 254 UTF-16 units is accepted and one of 255 is not.
constexpr size_t MaxNameLength = 254;
constexpr char16_t ArabicQuestionMark = 0x061F;

} // namespace

// Passes 0 as the name's sheet index; sheetIndex tells only where the range lies.
TXlsNamedRange TXlsNamedRange::Create(std::u16string name, int32_t sheetIndex, int32_t top, int32_t left,
                                      int32_t bottom, int32_t right, int32_t optionFlags,
                                      std::u16string rangeFormula) {
  return Create(std::move(name), 0, sheetIndex, top, left, bottom, right, optionFlags, std::move(rangeFormula));
}

TXlsNamedRange TXlsNamedRange::Create(std::u16string name, int32_t nameSheetIndex, int32_t sheetIndex, int32_t top,
                                      int32_t left, int32_t bottom, int32_t right, int32_t optionFlags,
                                      std::u16string rangeFormula) {
  return Create(std::move(name), nameSheetIndex, sheetIndex, top, left, bottom, right, optionFlags,
                std::move(rangeFormula), u"");
}

TXlsNamedRange TXlsNamedRange::Create(std::u16string name, int32_t nameSheetIndex, int32_t sheetIndex, int32_t top,
                                      int32_t left, int32_t bottom, int32_t right, int32_t optionFlags,
                                      std::u16string rangeFormula, std::u16string comment) {
  TXlsNamedRange r;
  r.Name = std::move(name);
  r.SheetIndex = sheetIndex;
  r.NameSheetIndex = nameSheetIndex;
  r.OptionFlags = optionFlags;
  r.Top = top;
  r.Left = left;
  r.Bottom = bottom;
  r.Right = right;
  r.RangeFormula = std::move(rangeFormula);
  r.Comment = std::move(comment);
  return r;
}

// For names defined by their formula: the range's sheet and its four coordinates are all set to 1
// as placeholders.
TXlsNamedRange TXlsNamedRange::Create(std::u16string name, int32_t nameSheetIndex, int32_t optionFlags,
                                      std::u16string rangeFormula) {
  return Create(std::move(name), nameSheetIndex, 1, 1, 1, 1, 1, optionFlags, std::move(rangeFormula));
}

// Lowers the coordinates on a copy, so a cell at row 3, column 1 becomes 2, 0. The two sheet
// indexes are not shifted, and a second call would lower the coordinates again.
TXlsNamedRange TXlsNamedRange::Dec() const {
  TXlsNamedRange r = *this;
  --r.Top;
  --r.Left;
  --r.Bottom;
  --r.Right;
  return r;
}

// The code itself becomes the single character, so code 6 gives U+0006 and not the digit "6".
std::u16string TXlsNamedRange::GetInternalName(int32_t code) {
  return std::u16string(1, static_cast<char16_t>(code));
}

std::u16string TXlsNamedRange::GetInternal(std::u16string_view text, bool& isInternal) {
  // Relies on the built-in cases being numbered consecutively in the order of BuiltInCodeOfCase.
  // The filter database name is case 0 and so gets code 13; text whose case falls outside the
  // table is not built-in.
  const int32_t index = CoreSwitch::HashGetInternal(text) - CoreSwitch::Case_xlnm__FilterDatabase;
  isInternal = index >= 0 && index < static_cast<int32_t>(BuiltInCodeOfCase.size());
  if (isInternal) return GetInternalName(BuiltInCodeOfCase[index]);
  return std::u16string(text);
}

std::u16string TXlsNamedRange::GetXlsxInternal(std::u16string_view name) {
  // Code 6 gives "_xlnm.Print_Area". An ordinary one-letter name such as "A" has the value 65,
  // beyond the 14 entries, and is returned as it is.
  if (name.size() == 1 && name[0] < XlsxBuiltInNames.size()) return std::u16string(XlsxBuiltInNames[name[0]]);
  return std::u16string(name);
}

bool TXlsNamedRange::IsValidRangeName(std::u16string_view name, bool& isInternal) {
  isInternal = false;
  if (name.empty() || name.size() > MaxNameLength) return false;
  // Must come before the character tests, because a built-in code is a control character below "A"
  // and would be refused there.
  if (name.size() == 1 && TInternalNameRangeRTTI(name[0])) {
    isInternal = true;
    return true;
  }
  for (char16_t c : name)
    if (IsNameInvalidChar(c)) return false;
  // Applies to the first character only. The bound refuses a leading digit, as "1" lies below "A",
  // but lets an underscore through, which lies above it.
  if (name[0] < u'A' || name[0] == ArabicQuestionMark) return false;
  return !TCellAddress::NameIsReserved(name);
}

} // namespace sarvex
