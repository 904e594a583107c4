// Reads the data validations of a worksheet part into the sheet's validation list.
#include <array>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/workbook/DataValidationList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/XlsxDataValidation.h"
#include "sarvex/xlsx/XlsxFormulaText.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"

namespace sarvex::XlsxDataValidation {

namespace {

// The position of a word is its model value, so "list" is 3. ValueOf and WordOf both rely on this,
// which means that reordering a table changes what is read as well as what is written.
constexpr std::array<std::u16string_view, 8> TypeWords{u"none",  u"whole", u"decimal",    u"list",
                                                       u"date",  u"time",  u"textLength", u"custom"};
constexpr std::array<std::u16string_view, 8> OperatorWords{
    u"between",  u"notBetween", u"equal",     u"notEqual", u"greaterThan", u"lessThan",
    u"greaterThanOrEqual", u"lessThanOrEqual"};
constexpr std::array<std::u16string_view, 3> ErrorStyleWords{u"stop", u"warning", u"information"};
constexpr std::array<std::u16string_view, 11> ImeModeWords{
    u"noControl", u"off", u"on", u"disabled", u"hiragana", u"fullKatakana", u"halfKatakana",
    u"fullAlpha", u"halfAlpha", u"fullHangul", u"halfHangul"};

// A value outside the table, negative ones included, gives an empty view.
template <size_t N>
std::u16string_view WordOf(const std::array<std::u16string_view, N>& words, int32_t value) {
  return value >= 0 && static_cast<size_t>(value) < N ? words[static_cast<size_t>(value)] : std::u16string_view();
}

// An unknown word gives the default, as a missing attribute does.
template <size_t N>
int32_t ValueOf(const std::array<std::u16string_view, N>& words, std::u16string_view word, int32_t defaultValue) {
  // The comparison is exact and respects case. In TypeWords "list" gives 3, while "List" gives the
  // default.
  for (size_t i = 0; i < N; ++i)
    if (words[i] == word) return static_cast<int32_t>(i);
  return defaultValue;
}

// Steps into an element and hands back its raw name, prefix included, for the caller's
// AtEndElement test. The name is taken before the cursor moves. An element such as
// <dataValidations/> has no end tag to wait for, so it is stepped over and the result is false.
bool Enter(TOpenXmlReader& r, std::u16string& raw) {
  raw = r.RecordRawName();
  if (r.IsSimpleTag()) {
    r.NextTag();
    return false;
  }
  r.NextTag();
  return true;
}

// The text of an element such as formula1 or x14:formula1 (whose text is in an xm:f child).
std::u16string ReadFormulaText(TOpenXmlReader& r, bool x14) {
  if (!x14) return r.ReadValueAsString();
  return TXlsxRecordLoader::ChildFormulaText(r);
}

// Reads one rule and adds it to the list only when its cells and formulas are valid. All
// attributes are read first, because Enter moves the cursor off the start tag.
void ReadOne(TOpenXmlReader& r, TDataValidationList& list, TExcelFile* workbook, int32_t sheetNumber, bool x14) {
  TDataValidationInfo info;
  info.ValidationType = ValueOf(TypeWords, r.GetAttribute(u"type"), 0);
  info.Condition = ValueOf(OperatorWords, r.GetAttribute(u"operator"), 0);
  info.ErrorIcon = ValueOf(ErrorStyleWords, r.GetAttribute(u"errorStyle"), 0);
  info.ImeMode = ValueOf(ImeModeWords, r.GetAttribute(u"imeMode"), 0);
  info.IgnoreEmptyCells = r.GetAttributeAsBool(u"allowBlank", false);
  // XLSX names the switch that hides the in-cell list.
  info.InCellDropDown = !r.GetAttributeAsBool(u"showDropDown", false);
  info.ShowInputBox = r.GetAttributeAsBool(u"showInputMessage", false);
  info.ShowErrorBox = r.GetAttributeAsBool(u"showErrorMessage", false);
  info.ErrorBoxCaption = r.GetAttribute(u"errorTitle");
  info.ErrorBoxText = r.GetAttribute(u"error");
  info.InputBoxCaption = r.GetAttribute(u"promptTitle");
  info.InputBoxText = r.GetAttribute(u"prompt");
  // The 2006 form has the cells in this attribute, the x14 form in a child element. If the child
  // is present, it replaces the attribute's value below.
  std::u16string sqref = r.GetAttribute(u"sqref");

  std::u16string raw;
  if (Enter(r, raw)) {
    // Each branch must move the cursor past its element, or the loop would not end. Unknown
    // children are skipped whole.
    while (!r.AtEndElement(raw)) {
      const std::u16string& name = r.RecordLocalName();
      if (name == u"formula1") info.FirstFormula = ReadFormulaText(r, x14);
      else if (name == u"formula2") info.SecondFormula = ReadFormulaText(r, x14);
      else if (name == u"sqref") sqref = r.ReadValueAsString();
      else r.FinishTagAndIgnoreChildren();
    }
  }
  std::vector<TXlsCellRange> ranges;
  try {
    // A parser failure is reported again as an error of the file that quotes the cells.
    ranges = TOpenXmlReader::ParseStringIntoSeriesOfRanges(false, sqref);
  } catch (const ESarvexException&) {
    r.FileInvalid(u"the data validation's cells " + TOpenXmlReader::Quoted(sqref) + u" are no list of ranges");
  }
  if (ranges.empty()) return; // a rule on no cell validates nothing
  // Rows and columns count from 0, so 1048575 and 16383 are the last ones of an XLSX sheet:
  // A1:XFD1048576 just passes. Reversed rectangles are refused too.
  for (const TXlsCellRange& a : ranges)
    if (a.IsNull() || a.Top < 0 || a.Left < 0 || a.Bottom < a.Top || a.Right < a.Left || a.Bottom > 1048575 ||
        a.Right > 16383)
      r.FileInvalid(u"the data validation's cells " + TOpenXmlReader::Quoted(sqref) + u" lie outside the sheet");
  // Relative references in the texts are relative to the first cell of the area.
  int32_t baseRow = ranges[0].Top, baseCol = ranges[0].Left;
  // Row and column are taken together from one rectangle, so the base is the corner of a listed
  // range and not the minimum of each coordinate. For "C5:C9 A8" it starts at row 4, column 2; A8
  // lies further left, so it becomes row 7, column 0.
  for (const TXlsCellRange& a : ranges)
    if (a.Left < baseCol || a.Top < baseRow) {
      baseRow = a.Top;
      baseCol = a.Left;
    }
  std::unique_ptr<TDataValidation> dv;
  // A rule whose formula does not read is left out with the workbook's recovery on.
  const auto leaveOut = [&] {
    // The cursor is already past the element at this point, so after a rule is left out, Read goes
    // on with the next one.
    LeaveOutInvalidFormula(workbook, u"the data validation of " + sqref + OfSheetText(workbook, sheetNumber));
  };
  try {
    // The formula texts are parsed here, against the base cell found above. The two exception
    // types are caught separately, and both lead to the rule being left out.
    dv = TDataValidation::CreateFromData(info, workbook, sheetNumber, true, false, baseRow, baseCol);
  } catch (const ESarvexException&) {
    leaveOut();
    return;
  } catch (const EConvertError&) {
    leaveOut();
    return;
  }
  // Kept as read: one rule per element, rectangles in file order.
  for (const TXlsCellRange& a : ranges) dv->AddRangeForced(a);
  // The list takes ownership, and only of a rule that has all its ranges.
  list.Add(std::move(dv));
}

} // namespace

std::u16string_view TypeWord(int32_t dataType) { return WordOf(TypeWords, dataType); }
std::u16string_view OperatorWord(int32_t conditionType) { return WordOf(OperatorWords, conditionType); }
std::u16string_view ErrorStyleWord(int32_t errorStyle) { return WordOf(ErrorStyleWords, errorStyle); }
std::u16string_view ImeModeWord(int32_t imeMode) { return WordOf(ImeModeWords, imeMode); }

// May run twice for a sheet, once per form. The list is created only if missing, so the second
// call appends to the rules of the first.
void Read(TOpenXmlReader& r, TSheet& sheet, TExcelFile* workbook, int32_t sheetNumber, bool x14) {
  if (!sheet.DataValidations) sheet.DataValidations = std::make_unique<TDataValidationList>();
  TDataValidationList& list = *sheet.DataValidations;
  if (!x14) {
    // Only a true value is passed on; a missing or false attribute leaves the list as it is.
    if (r.GetAttributeAsBool(u"disablePrompts", false)) list.Set_DisablePrompts(true);
    const auto window = [&](std::u16string_view name, void (TDataValidationList::*set)(int32_t)) {
      // Read as 64 bits and clamped before the cast, so 70000 becomes 65535 and -5 becomes 0. A
      // missing attribute or 0 leaves the list's own value.
      const int64_t v = r.GetAttributeAsLong(name, 0);
      if (v != 0) (list.*set)(static_cast<int32_t>(std::clamp<int64_t>(v, 0, 65535)));
    };
    window(u"xWindow", &TDataValidationList::Set_xWindow);
    window(u"yWindow", &TDataValidationList::Set_yWindow);
  }
  std::u16string raw;
  if (!Enter(r, raw)) return;
  while (!r.AtEndElement(raw)) {
    if (r.RecordLocalName() == u"dataValidation") ReadOne(r, list, workbook, sheetNumber, x14);
    else r.FinishTagAndIgnoreChildren();
  }
}

} // namespace sarvex::XlsxDataValidation
