// Form controls of the active sheet through the API: adding them, and their states, selections,
// scroll values and limits, linked cells, input ranges and macros. A control with a linked cell
// reads its value from that cell and writes it there after storing it with the control.
#include <cmath>

#include "runtime/StrUtils.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/core/CellValue.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexFormatSettings.h"
#include "sarvex/core/VevDateTime.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/VevParam.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/SheetObjects.h"

namespace sarvex {

namespace {

// Values of a linked cell beyond this read as nothing selected.
constexpr double MaxLinkedValue = 2147483647.0;

// #N/A is told apart because it reads as nothing selected, while the other errors fall back to the
// value stored with the control.
bool IsNA(const TCellValue& value) {
  return value.IsError() && value.AsError() == TVevFormulaErrorValue::ErrNA;
}

} // namespace

// Turns a cell value into the number a control works with: TRUE gives 1, a date its serial number
// in the workbook's date system, and text such as "3" is parsed with the current format settings.
// False means there is no usable number, as for empty cells and errors, which the callers sort out
// beforehand.
bool TXlsFile::LinkedCellNumber(const TCellValue& value, bool dates1904, double& number) {
  number = 0;
  if (value.IsNumber()) {
    number = value.AsNumber();
    return true;
  }
  if (value.IsDateTime()) return TVevDateTime::TryToOADate(dates1904, value.AsDateTime(), number);
  if (value.IsBoolean()) {
    number = value.AsBoolean() ? 1 : 0;
    return true;
  }
  if (value.IsString())
    return Convert::TryStrToFloatEx(value.AsString().Value(), number, TSarvexFormatSettings::Current());
  return false;
}

// Does nothing for a control without a link, so the setters can call it in every case.
void TXlsFile::WriteLinkedCell(int32_t objectIndex, std::u16string_view objectPath, const TCellValue& value) {
  const TCellAddress cell = GetObjectLinkedCell(objectIndex, objectPath);
  if (cell.IsNull()) return;
  // A link without a sheet name means the active sheet. The lookup is told not to raise an error,
  // and a name that is not found drops the write, while the value stays stored with the control.
  const int32_t sheet = cell.Sheet.empty() ? FActiveSheet : GetSheetIndex(cell.Sheet, false);
  if (sheet < 1) return;
  SetCellValue(sheet, cell.Row(), cell.Col(), value, -1);
}

// Chooses between the linked cell and the stored value. No link, an error other than #N/A, or text
// that is no number gives the stored value; an empty cell or #N/A gives 0. Otherwise the number is
// cut to a whole one: 2.7 gives 2, while 0.5 and -1 give 0.
int32_t TXlsFile::LinkedOrStored(int32_t objectIndex, std::u16string_view objectPath, int32_t stored) {
  TCellValue value;
  if (!LinkedCellValue(objectIndex, objectPath, value)) return stored;
  if (value.IsEmpty() || IsNA(value)) return 0;
  if (value.IsError()) return stored;
  double number = 0;
  if (!LinkedCellNumber(value, Get_OptionsDates1904(), number)) return stored;
  // The bounds are tested before the cast, because converting a double that does not fit in an
  // int32_t is undefined. NaN fails both comparisons and gives 0.
  return number > 0 && number < MaxLinkedValue ? static_cast<int32_t>(std::trunc(number)) : 0;
}

// ---- links, input ranges, macros

void TXlsFile::SetObjectLinkedCell(int32_t objectIndex, std::u16string_view objectPath, const TCellAddress& linkedCell) {
  ISheetObjects& objects = CheckedObjects(objectIndex, objectPath);
  // The address is checked before the control is touched, so a link to an unknown sheet leaves the
  // old link in place.
  CheckSheetOf(&linkedCell, nullptr);
  objects.SetObjectLink(objectIndex - 1, objectPath, linkedCell, *this);
}

void TXlsFile::SetObjectInputRange(int32_t objectIndex, std::u16string_view objectPath, const TXls3DRange& inputRange) {
  ISheetObjects& objects = CheckedObjects(objectIndex, objectPath);
  CheckSheetOf(nullptr, &inputRange);
  objects.SetObjectInputRange(objectIndex - 1, objectPath, inputRange, *this);
}

// The parser expects formula text, so an equals sign is put in front: Module1.Start is parsed as
// =Module1.Start. An empty macro gives null, which stands for no macro.
std::unique_ptr<TParsedTokenList> TXlsFile::ParseMacro(std::u16string_view macro) {
  if (macro.empty()) return nullptr;
  TFormulaConvertTextToInternal parser(this, FActiveSheet, false, u"=" + std::u16string(macro), true);
  // Macro mode must be switched on before Parse, since it is set on the parser that does the
  // reading.
  parser.SetEnteringMacros();
  parser.Parse();
  return parser.GetTokens();
}

void TXlsFile::SetObjectMacro(int32_t objectIndex, std::u16string_view objectPath, std::u16string_view macro) {
  ISheetObjects& objects = CheckedObjects(objectIndex, objectPath);
  // Parsing comes before the change, so text that cannot be parsed leaves the control's current
  // macro alone.
  std::unique_ptr<TParsedTokenList> tokens = ParseMacro(macro);
  objects.SetObjectFormula(objectIndex - 1, objectPath, TObjectFormulaKind::Macro, std::move(tokens));
}

// Either pointer may be null, and an address or range without a value passes unchecked, so callers
// can hand over optional arguments as they got them.
void TXlsFile::CheckSheetOf(const TCellAddress* cell, const TXls3DRange* range) {
  // The index is not used; the lookup is made only for the error it raises on an unknown sheet
  // name.
  if (cell && cell->HasValue() && !cell->Sheet.empty()) GetSheetIndex(cell->Sheet, true);
  if (range && range->HasValue) {
    CheckRange(range->Sheet1, 1, Get_SheetCount(), TVevParam::ActiveSheet);
    CheckRowAndCol(range->Top, range->Left);
    CheckRowAndCol(range->Bottom, range->Right);
  }
}

void TXlsFile::FixRadioButtonsAfterLoad() {
  // Goes through every sheet, not just the active one, with zero-based indexes.
  for (int32_t i = 0; i < FWorkbook->Get_SheetCount(); ++i)
    FWorkbook->Sheets->Get_Item(i)->FixRadioButtons(*this, i);
}

// ---- states

bool TXlsFile::GetRadioButtonState(int32_t objectIndex, std::u16string_view objectPath) {
  // The linked cell holds the position of the selected button, so this one is on when the
  // truncated number equals its own position. For a button at position 2, a cell with 2.9 reads as
  // selected and one with 3 as not. An empty cell or #N/A means not selected, whatever is stored.
  ISheetObjects& objects = CheckedObjects(objectIndex, objectPath);
  const bool stored = objects.GetStoredRadioButton(objectIndex - 1, objectPath);
  TCellValue value;
  if (!LinkedCellValue(objectIndex, objectPath, value)) return stored;
  if (value.IsEmpty() || IsNA(value)) return false;
  if (value.IsError()) return stored;
  double number = 0;
  if (!LinkedCellNumber(value, Get_OptionsDates1904(), number)) return stored;
  // Numbers outside this range match no button, and stopping here also keeps the cast below within
  // int32_t.
  if (number <= 0 || number >= MaxLinkedValue) return false;
  return static_cast<int32_t>(std::trunc(number)) == objects.GetRadioButtonPosition(objectIndex - 1, objectPath);
}

void TXlsFile::SetRadioButtonState(int32_t objectIndex, std::u16string_view objectPath, bool selected) {
  ISheetObjects& objects = CheckedObjects(objectIndex, objectPath);
  int32_t position = 0;
  // The call fills in the button's position, and when it returns false the linked cell is left as
  // it was.
  if (!objects.SetStoredRadioButton(objectIndex - 1, objectPath, selected, position)) return;
  // Deselecting empties the cell, which GetRadioButtonState reads as not selected; selecting
  // writes the position it compares with.
  WriteLinkedCell(objectIndex, objectPath, selected ? TCellValue(position) : TCellValue::Empty());
}

int32_t TXlsFile::GetObjectSelection(int32_t objectIndex, std::u16string_view objectPath) {
  ISheetObjects& objects = CheckedObjects(objectIndex, objectPath);
  // The stored selection is read first and passed along as the fallback for a missing or unusable
  // linked value.
  return LinkedOrStored(objectIndex, objectPath, objects.GetStoredSelection(objectIndex - 1, objectPath));
}

void TXlsFile::SetObjectSelection(int32_t objectIndex, std::u16string_view objectPath, int32_t selectedItem) {
  CheckedObjects(objectIndex, objectPath).SetStoredSelection(objectIndex - 1, objectPath, selectedItem);
  // The getter prefers the linked cell to the stored item, so without this write the old selection
  // would still be reported.
  WriteLinkedCell(objectIndex, objectPath, TCellValue(selectedItem));
}

int32_t TXlsFile::GetObjectSpinValue(int32_t objectIndex, std::u16string_view objectPath) {
  ISheetObjects& objects = CheckedObjects(objectIndex, objectPath);
  return LinkedOrStored(objectIndex, objectPath, objects.GetStoredSpinValue(objectIndex - 1, objectPath));
}

void TXlsFile::SetObjectSpinValue(int32_t objectIndex, std::u16string_view objectPath, int32_t value) {
  CheckedObjects(objectIndex, objectPath).SetStoredSpinValue(objectIndex - 1, objectPath, value);
  // As with selections, the cell has to follow the stored value, because GetObjectSpinValue looks
  // at the cell first.
  WriteLinkedCell(objectIndex, objectPath, TCellValue(value));
}

void TXlsFile::SetObjectSpinProperties(int32_t objectIndex, std::u16string_view objectPath,
                                       const TSpinProperties& spinProperties) {
  // Only the control changes here; the linked cell is not written.
  CheckedObjects(objectIndex, objectPath).SetSpinProperties(objectIndex - 1, objectPath, spinProperties);
}

// ---- adding controls

int32_t TXlsFile::AddControl(TFormControlKind kind, const TClientAnchor* anchor, const TRichString& text,
                             std::u16string_view name, int32_t option) {
  // Shared by all the Add methods. The anchor is checked before EnsureDrawing, so a null one does
  // not leave a new drawing on the sheet.
  TSheet& sheet = Sheet(FActiveSheet);
  if (!anchor) TVevMessages::ThrowException(VevErr::ParameterNull, {u"anchor"});
  ISheetObjects* objects = sheet.EnsureDrawing(false).Objects();
  if (!objects) ThrowUnsupportedMember(u"form controls");
  // The objects count from zero and the API from one; the setters called with this result take the
  // one off again.
  return objects->AddFormControl(kind, *anchor, text, name, option, *this) + 1;
}

int32_t TXlsFile::AddCheckbox(const TClientAnchor* anchor, const TRichString& text, TCheckboxState value,
                              const TCellAddress* linkedCell, std::u16string_view name) {
  CheckFileOpen();
  // The link is checked before the control is made, so a bad sheet name does not leave a
  // half-finished checkbox behind.
  CheckSheetOf(linkedCell, nullptr);
  const int32_t index = AddControl(TFormControlKind::CheckBox, anchor, text, name, static_cast<int32_t>(value));
  if (linkedCell && linkedCell->HasValue()) SetObjectLinkedCell(index, u"", *linkedCell);
  // The state is set after the link so that it is stored with the link already in place.
  SetCheckboxState(index, u"", value);
  return index;
}

// There is no parameter for a linked cell, so a link is added afterwards with SetObjectLinkedCell.
int32_t TXlsFile::AddRadioButton(const TClientAnchor* anchor, const TRichString& text, std::u16string_view name) {
  return AddControl(TFormControlKind::RadioButton, anchor, text, name, 0);
}

int32_t TXlsFile::AddGroupBox(const TClientAnchor* anchor, const TRichString& text, std::u16string_view name) {
  return AddControl(TFormControlKind::GroupBox, anchor, text, name, 0);
}

int32_t TXlsFile::AddLabel(const TClientAnchor* anchor, const TRichString& text, std::u16string_view name) {
  return AddControl(TFormControlKind::Label, anchor, text, name, 0);
}

// Common part of combo boxes and list boxes. Both optional addresses are checked before the
// control is made, so a bad one adds nothing to the sheet.
int32_t TXlsFile::AddListControl(TFormControlKind kind, const TClientAnchor* anchor, std::u16string_view name,
                                 const TCellAddress* linkedCell, const TXls3DRange* inputRange,
                                 int32_t selectedItem) {
  CheckFileOpen();
  CheckSheetOf(linkedCell, inputRange);
  const int32_t index = AddControl(kind, anchor, {}, name, 0);
  if (inputRange && inputRange->HasValue) SetObjectInputRange(index, u"", *inputRange);
  if (linkedCell && linkedCell->HasValue()) SetObjectLinkedCell(index, u"", *linkedCell);
  // The selection must come after the link, because it is also written to the linked cell. If that
  // cell held 4 and selectedItem is 2, the cell ends up with 2.
  SetObjectSelection(index, u"", selectedItem);
  return index;
}

int32_t TXlsFile::AddComboBox(const TClientAnchor* anchor, std::u16string_view name, const TCellAddress* linkedCell,
                              const TXls3DRange* inputRange, int32_t selectedItem) {
  return AddListControl(TFormControlKind::ComboBox, anchor, name, linkedCell, inputRange, selectedItem);
}

int32_t TXlsFile::AddListBox(const TClientAnchor* anchor, std::u16string_view name, const TCellAddress* linkedCell,
                             const TXls3DRange* inputRange, int32_t selectedItem) {
  return AddListControl(TFormControlKind::ListBox, anchor, name, linkedCell, inputRange, selectedItem);
}

int32_t TXlsFile::AddButton(const TClientAnchor* anchor, const TRichString& text, std::u16string_view name,
                            std::u16string_view macro) {
  CheckFileOpen();
  // A macro that is no formula is refused before the button is made.
  std::unique_ptr<TParsedTokenList> tokens = ParseMacro(macro);
  const int32_t index = AddControl(TFormControlKind::Button, anchor, text, name, 0);
  // An empty macro gave no tokens, and the button then stays without one. The drawing is sure to
  // exist here, since AddControl has just put the button in it.
  if (tokens) ActiveObjects()->SetObjectFormula(index - 1, u"", TObjectFormulaKind::Macro, std::move(tokens));
  return index;
}

// Common part of spinners and scroll bars. Unlike the list controls, no starting value is set, so
// the linked cell keeps its content and GetObjectSpinValue reads the value from there.
int32_t TXlsFile::AddSpinControl(TFormControlKind kind, const TClientAnchor* anchor,
                                 const TSpinProperties* spinProperties, const TCellAddress* linkedCell,
                                 std::u16string_view name) {
  CheckFileOpen();
  CheckSheetOf(linkedCell, nullptr);
  const int32_t index = AddControl(kind, anchor, {}, name, 0);
  // Without properties the new control keeps the limits it was made with.
  if (spinProperties) SetObjectSpinProperties(index, u"", *spinProperties);
  if (linkedCell && linkedCell->HasValue()) SetObjectLinkedCell(index, u"", *linkedCell);
  return index;
}

int32_t TXlsFile::AddSpinner(const TClientAnchor* anchor, const TSpinProperties* spinProperties,
                             const TCellAddress* linkedCell, std::u16string_view name) {
  return AddSpinControl(TFormControlKind::Spinner, anchor, spinProperties, linkedCell, name);
}

int32_t TXlsFile::AddScrollBar(const TClientAnchor* anchor, const TSpinProperties* spinProperties,
                               const TCellAddress* linkedCell, std::u16string_view name) {
  return AddSpinControl(TFormControlKind::ScrollBar, anchor, spinProperties, linkedCell, name);
}

} // namespace sarvex
