// The drawing objects and form controls of the active sheet: the API checks the file, the indexes
// and the paths (1-based), the sheet drawing does the rest (0-based), and the values of controls
// with a linked cell are read from and written to that cell.
#include "sarvex/api/XlsFile.h"

#include <cmath>

#include "runtime/StrUtils.h"
#include "sarvex/core/CellValue.h"
#include "sarvex/core/Formula.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevParam.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/FormulaConvertInternalToText.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetObjects.h"

namespace sarvex {

namespace {

// "Can't find the ObjectPath "{0}". "
constexpr XlsErr ErrObjectPathNotFound{56};

// Check boxes: OBJ type 11.
constexpr int32_t ObjCheckBox = 11;

// The check-box states (the type is completed by the drawing layer).
constexpr auto Unchecked = static_cast<TCheckboxState>(0);
constexpr auto Checked = static_cast<TCheckboxState>(1);
// In a linked cell this state is represented by the #N/A error, in both directions.
constexpr auto Mixed = static_cast<TCheckboxState>(2);

} // namespace

// The result is null when the sheet has no drawing, so callers test it or go through
// CheckedObjects. The pointer belongs to the sheet's drawing and must not be freed.
ISheetObjects* TXlsFile::ActiveObjects() const {
  TSheet& sheet = Sheet(FActiveSheet);
  return sheet.Drawing ? sheet.Drawing->Objects() : nullptr;
}

ISheetObjects& TXlsFile::CheckedObjects(int32_t objectIndex, std::u16string_view objectPath) const {
  ISheetObjects* objects = ActiveObjects();
  // A sheet without a drawing counts as having no objects, which lets the normal range check
  // reject the index.
  const int32_t count = objects ? objects->ObjectCount() : 0;
  CheckRangeObjPath(objectPath, objectIndex, 1, count, TVevParam::ObjectIndex);
  // Guards the dereference below for the case where the path check returns although the sheet has
  // no drawing.
  if (!objects) XlsMessages::ThrowException(ErrObjectPathNotFound, {std::u16string(objectPath)});
  return *objects;
}

ISheetObjects& TXlsFile::CheckedImages(int32_t imageIndex) const {
  ISheetObjects* objects = ActiveObjects();
  CheckRange(imageIndex, 1, objects ? objects->ImageCount() : 0, TVevParam::ImageIndex);
  // No null test is needed: without a drawing the count is 0, and no index lies between 1 and 0,
  // so the check above has already thrown.
  return *objects;
}

int32_t TXlsFile::Get_ObjectCount() {
  const ISheetObjects* objects = ActiveObjects();
  return objects ? objects->ObjectCount() : 0;
}

std::u16string TXlsFile::GetObjectName(int32_t objectIndex) {
  return CheckedObjects(objectIndex, u"").ObjectName(objectIndex - 1);
}

int64_t TXlsFile::GetObjectShapeId(int32_t objectIndex) {
  return CheckedObjects(objectIndex, u"").ObjectShapeId(objectIndex - 1);
}

void TXlsFile::SetObjectName(int32_t objectIndex, std::u16string_view objectPath, std::u16string_view name) {
  CheckedObjects(objectIndex, objectPath).SetObjectName(objectIndex - 1, objectPath, name);
}

std::u16string TXlsFile::FindObjectPath(std::u16string_view objectName) {
  ISheetObjects* objects = ActiveObjects();
  return objects ? objects->FindObjectPath(objectName) : std::u16string();
}

// The drawing answers with a 0-based index and fills objectPath for a shape inside a group. A
// miss, or a sheet without a drawing, gives -1, and the path is cleared beforehand so that an old
// one can't remain.
int32_t TXlsFile::FindObjectByShapeId(int64_t shapeId, std::u16string& objectPath) {
  objectPath.clear();
  ISheetObjects* objects = ActiveObjects();
  const int32_t index = objects ? objects->FindObjectByShapeId(shapeId, objectPath) : -1;
  return index < 0 ? -1 : index + 1;
}

void TXlsFile::SetObjectAnchor(int32_t objectIndex, std::u16string_view objectPath, const TClientAnchor& anchor) {
  CheckedObjects(objectIndex, objectPath).SetObjectAnchor(objectIndex - 1, objectPath, anchor);
}

void TXlsFile::SetObjectProperty(int32_t objectIndex, std::u16string_view objectPath, int32_t optionIndex,
                                 int32_t value) {
  CheckedObjects(objectIndex, objectPath).SetObjectProperty(objectIndex - 1, objectPath, optionIndex, value);
}

void TXlsFile::SetObjectProperty(int32_t objectIndex, std::u16string_view objectPath, int32_t optionIndex,
                                 bool value) {
  CheckedObjects(objectIndex, objectPath).SetObjectProperty(objectIndex - 1, objectPath, optionIndex, value);
}

// Builds a 16.16 fixed-point number: the whole part in the upper 16 bits, the fraction in the
// lower ones. 1.5 gives 98304 and -0.5 gives -32768.
int32_t TXlsFile::To1616(double value) {
  // value x 65,536 truncated toward zero, as a signed 32-bit number; out of range saturates.
  const double scaled = std::trunc(value * 65536.0);
  // Written as a negated test so that NaN, which fails every comparison, also ends here. Casting
  // NaN or an out-of-range double to an integer is undefined in C++.
  if (!(scaled >= -2147483648.0)) return INT32_MIN;
  // 32768.0 scales to 2147483648, one more than fits, and so becomes INT32_MAX.
  if (scaled > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(scaled);
}

void TXlsFile::SetObjectProperty(int32_t objectIndex, std::u16string_view objectPath, int32_t optionIndex,
                                 double value) {
  // The fraction is stored through the drawing's integer setter, so the double itself never
  // reaches the drawing.
  CheckedObjects(objectIndex, objectPath).SetObjectProperty(objectIndex - 1, objectPath, optionIndex, To1616(value));
}

void TXlsFile::SetObjectProperty(int32_t objectIndex, std::u16string_view objectPath, int32_t optionIndex,
                                 std::u16string_view value) {
  CheckedObjects(objectIndex, objectPath).SetObjectProperty(objectIndex - 1, objectPath, optionIndex, value);
}

void TXlsFile::DeleteObject(int32_t objectIndex, std::u16string_view objectPath) {
  // The sheet's notes go along as a plain pointer; the sheet keeps their ownership.
  CheckedObjects(objectIndex, objectPath).DeleteObject(objectIndex - 1, objectPath, Sheet(FActiveSheet).Notes.get());
}

void TXlsFile::GetObjectsInRange(const TXlsCellRange& range, std::vector<int32_t>& objectIndexes) {
  // Cleared before the drawing test, so a sheet without objects gives an empty list and not the
  // caller's old contents.
  objectIndexes.clear();
  const ISheetObjects* objects = ActiveObjects();
  if (!objects) return;
  // Cells B2:D5 arrive as 2, 2, 5, 4 and are searched as 1, 1, 4, 3. The indexes found are moved
  // back to 1-based below.
  const TXlsCellRange zeroBased(range.Top - 1, range.Left - 1, range.Bottom - 1, range.Right - 1);
  for (const int32_t index : objects->GetObjectsInRange(zeroBased)) objectIndexes.push_back(index + 1);
}

void TXlsFile::SendToBack(int32_t objectIndex) { CheckedObjects(objectIndex, u"").SendToBack(objectIndex - 1); }

void TXlsFile::BringToFront(int32_t objectIndex) { CheckedObjects(objectIndex, u"").BringToFront(objectIndex - 1); }

void TXlsFile::SendForward(int32_t objectIndex) { CheckedObjects(objectIndex, u"").SendForward(objectIndex - 1); }

void TXlsFile::SendBack(int32_t objectIndex) { CheckedObjects(objectIndex, u"").SendBack(objectIndex - 1); }

// ---- form controls

std::u16string TXlsFile::ObjectFormulaText(int32_t objectIndex, std::u16string_view objectPath,
                                           TObjectFormulaKind kind) {
  const TParsedTokenList* tokens =
      CheckedObjects(objectIndex, objectPath).GetObjectFormula(objectIndex - 1, objectPath, kind);
  // Having no formula is a normal state, reported as empty text. The callers below read that as no
  // linked cell, macro or input range.
  if (!tokens || tokens->Count() == 0) return {};
  // The text without the leading "=" of a cell formula.
  std::u16string text = TFormulaConvertInternalToText::AsString(tokens, 0, 0, Sheet(FActiveSheet).Cells.get(), nullptr);
  if (!text.empty() && text.front() == u'=') text.erase(0, 1);
  return text;
}

TCellAddress TXlsFile::GetObjectLinkedCell(int32_t objectIndex, std::u16string_view objectPath) {
  const std::u16string text = ObjectFormulaText(objectIndex, objectPath, TObjectFormulaKind::LinkedCell);
  TCellAddress cell;
  // A formula that is not a plain cell reference counts as no link. A new address is returned,
  // because the failed attempt may have left parts in cell.
  if (text.empty() || !cell.TrySetCellRef(text)) return TCellAddress();
  return cell;
}

std::u16string TXlsFile::GetObjectMacro(int32_t objectIndex, std::u16string_view objectPath) {
  return ObjectFormulaText(objectIndex, objectPath, TObjectFormulaKind::Macro);
}

TXls3DRange TXlsFile::GetObjectInputRange(int32_t objectIndex, std::u16string_view objectPath) {
  const std::u16string text = ObjectFormulaText(objectIndex, objectPath, TObjectFormulaKind::InputRange);
  std::u16string_view cells = text;
  // A reference without a sheet prefix belongs to the sheet that holds the control.
  int32_t sheet = FActiveSheet;
  // For 'My Data'!$A$1:$A$5 the split gives 'My Data' and $A$1:$A$5. The enclosing quotes are then
  // removed, as the sheet lookup needs the bare name.
  if (const size_t bang = cells.rfind(u'!'); bang != std::u16string_view::npos) {
    std::u16string_view name = cells.substr(0, bang);
    if (name.size() >= 2 && name.front() == u'\'' && name.back() == u'\'') name = name.substr(1, name.size() - 2);
    // An unknown sheet gives a value below 1 instead of an exception, and the test further down
    // turns that into a null range.
    sheet = GetSheetIndex(std::u16string(name), false);
    cells = cells.substr(bang + 1);
  }
  // Without a colon, substr(0, npos) is the whole text and the second parse uses the same text, so
  // $C$3 becomes a range of one cell.
  const size_t colon = cells.find(u':');
  TCellAddress first, last;
  if (sheet < 1 || !first.TrySetCellRef(cells.substr(0, colon)) ||
      !last.TrySetCellRef(colon == std::u16string_view::npos ? cells : cells.substr(colon + 1)))
    return TXls3DRange::Null();
  return TXls3DRange::Create(sheet, sheet, first.Row(), first.Col(), last.Row(), last.Col());
}

// False means no usable link: no cell, or a sheet name that does not exist. In that case value is
// not written.
bool TXlsFile::LinkedCellValue(int32_t objectIndex, std::u16string_view objectPath, TCellValue& value) {
  const TCellAddress cell = GetObjectLinkedCell(objectIndex, objectPath);
  if (cell.IsNull()) return false;
  int32_t sheet = FActiveSheet;
  if (!cell.Sheet.empty()) {
    sheet = GetSheetIndex(cell.Sheet, false);
    if (sheet < 1) return false;
  }
  int32_t xf = -1;
  value = GetCellValue(sheet, cell.Row(), cell.Col(), xf);
  // A formula cell is replaced by its last result, so that GetCheckboxState only has to deal with
  // plain values.
  if (value.IsFormula()) value = TCellValue::FromFormulaValue(value.AsFormula().Result);
  return true;
}

TCheckboxState TXlsFile::GetCheckboxState(int32_t objectIndex, std::u16string_view objectPath) {
  ISheetObjects& objects = CheckedObjects(objectIndex, objectPath);
  // Read first as the fallback, since the linked cell overrides it whenever its value can be
  // understood as a state.
  const TCheckboxState stored = objects.GetStoredCheckboxState(objectIndex - 1, objectPath);
  TCellValue value;
  if (!LinkedCellValue(objectIndex, objectPath, value)) return stored;
  // An empty linked cell means unchecked, even if the control itself is stored as checked.
  if (value.IsEmpty()) return Unchecked;
  if (value.IsError())
    return value.AsError() == TVevFormulaErrorValue::ErrNA ? Mixed : stored;
  if (value.IsBoolean()) return value.AsBoolean() ? Checked : Unchecked;
  // Any number but zero counts as checked, so -1 and 0.5 do too.
  if (value.IsNumber() || value.IsDateTime())
    return value.AsNumber() != 0 ? Checked : Unchecked;
  if (value.IsString()) {
    // Upper-casing makes "true" and "True" match. Other text says nothing about the state, and the
    // stored one is used.
    const std::u16string text = morvaine::runtime::UpperCase(value.AsString().Value());
    if (text == u"TRUE") return Checked;
    if (text == u"FALSE") return Unchecked;
  }
  return stored;
}

void TXlsFile::SetCheckboxState(int32_t objectIndex, std::u16string_view objectPath, TCheckboxState value) {
  ISheetObjects& objects = CheckedObjects(objectIndex, objectPath);
  // Objects that are not check boxes are left alone without an error, while a bad index or path
  // has already thrown above.
  if (objects.GetObjectType(objectIndex - 1, objectPath) != ObjCheckBox) return;
  // The control's own state is written before the link is looked at, so it is kept even when there
  // is no linked cell or its sheet is unknown.
  objects.SetStoredCheckboxState(objectIndex - 1, objectPath, value);
  const TCellAddress cell = GetObjectLinkedCell(objectIndex, objectPath);
  if (cell.IsNull()) return;
  int32_t sheet = FActiveSheet;
  if (!cell.Sheet.empty()) sheet = GetSheetIndex(cell.Sheet, false);
  if (sheet < 1) return;
  // The three values mirror GetCheckboxState, so the state written here reads back unchanged:
  // false, true, and #N/A for mixed.
  TCellValue written;
  if (value == Unchecked)
    written = TCellValue(false);
  else if (value == Checked)
    written = TCellValue(true);
  else
    written = TCellValue(TVevFormulaErrorValue::ErrNA);
  SetCellValue(sheet, cell.Row(), cell.Col(), written, -1);
}

// ---- rendering: no render engine is registered in this system

void TXlsFile::RenderObject(int32_t, std::u16string_view, double, TStream&) {
  // Checked first so that a call without an open file reports that, and not the absent engine.
  CheckFileOpen();
  RaiseNoRenderEngine();
}

void TXlsFile::RenderObjectAsSVG(int32_t, std::u16string_view, TStream&) {
  CheckFileOpen();
  RaiseNoRenderEngine();
}

void TXlsFile::RenderObjectAsSVG(int32_t, std::u16string_view, TStream&, const TEncoding*) {
  CheckFileOpen();
  RaiseNoRenderEngine();
}

void TXlsFile::RenderCells(const TXlsCellRange& range, double, bool, TStream&) {
  CheckFileOpen();
  // Bad corners are reported before the engine error, so callers get the same argument checks as
  // elsewhere.
  CheckRowAndCol(range.Top, range.Left);
  CheckRowAndCol(range.Bottom, range.Right);
  RaiseNoRenderEngine();
}

void TXlsFile::CellRangeDimensions(const TXlsCellRange&, bool, double&, double&) { RaiseNoRenderEngine(); }

} // namespace sarvex
