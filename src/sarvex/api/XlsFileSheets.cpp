// Sheets through the workbook object: finding them, the active sheet's name, visibility and
// window settings, clearing sheets, the tab selection, manual page breaks and the levels that
// automatic page breaking keeps together.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "runtime/StrUtils.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/VevParam.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/BoundSheetRecord.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/records/PageBreakList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetGlobals.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/VevUnsupportedSheet.h"
#include "sarvex/workbook/XlsxKeptSheetParts.h"
#include "sarvex/records/Window.h"
#include "sarvex/records/Window2Record.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {
// Raised both by Set_SheetVisible, when the last visible sheet would be hidden, and by
// DeleteSheet, when no visible sheet would remain.
constexpr XlsErr ErrNoVisibleSheets{42};
constexpr XlsErr ErrCodeNameWithMacros{48};
// A bit of the sheet's option word; Get_SheetIsRightToLeft tests it and Set_SheetIsRightToLeft
// switches it.
constexpr int32_t RightToLeft = 0x40;

// A sheet kept as read is written back as read: a setting changed on it would be lost.
void RefuseKeptAsRead(const TSheet& sheet) {
  // Either condition is enough to refuse. Callers that get past this check may dereference
  // sheet.Window without testing it again.
  if (!sheet.Window || dynamic_cast<const TVevUnsupportedSheet*>(&sheet))
    XlsMessages::ThrowException(XlsErr::ErrNotImplementedRecord, {u"chart sheets"});
}

// Gives null both for a sheet without a window and for a window without this record, and never
// creates one. The getters below therefore bring their own defaults: grid lines and headings
// shown, formula text off, automatic grid colour, options 0.
TWindow2Record* Window2Of(const TSheet& sheet) { return sheet.Window ? sheet.Window->Window2.get() : nullptr; }

// The window record of a sheet whose settings are written, made when it has none.
TWindow2Record& WritableWindow2(TSheet& sheet) {
  // The refusal comes first because the next line dereferences sheet.Window.
  RefuseKeptAsRead(sheet);
  // The record may still be absent here, so it has to be made before the reference to it is
  // returned.
  sheet.Window->EnsureRequiredRecords(static_cast<int32_t>(sheet.Get_SheetType()));
  return *sheet.Window->Window2;
}

// The page-break lists of a sheet that has them; sheets without cells keep none.
TSheetGlobals& BreaksOf(TSheet& sheet) {
  RefuseKeptAsRead(sheet);
  // A chart sheet keeps no page breaks: its record order has no place for them.
  if (!sheet.SheetGlobals || sheet.Get_SheetType() == TSheetType::Chart)
    XlsMessages::ThrowException(XlsErr::ErrNotImplementedRecord, {u"chart sheets"});
  // The reference points into the sheet and is good only as long as that sheet object lives;
  // ClearSheet, for one, puts another object in its place.
  return *sheet.SheetGlobals;
}

// A break lies between row (column) n and n + 1, so 0 and one past the last are valid.
void CheckBreakRow(int32_t row) {
  if (row < 0 || row > TVevConsts::Get_Max_Rows() + 1) TVevMessages::ThrowException(VevErr::InvalidRow, {row});
}
void CheckBreakCol(int32_t col) {
  if (col < 0 || col > TVevConsts::Get_Max_Columns() + 1) TVevMessages::ThrowException(VevErr::InvalidColumn, {col});
}
// Zero is refused here, unlike for a break: these rows are real ones, and the callers subtract 1
// to get a zero-based index, so 0 would become -1.
void CheckKeepRow(int32_t row) {
  if (row < 1 || row > TVevConsts::Get_Max_Rows() + 1) TVevMessages::ThrowException(VevErr::InvalidRow, {row});
}
void CheckKeepCol(int32_t col) {
  if (col < 1 || col > TVevConsts::Get_Max_Columns() + 1) TVevMessages::ThrowException(VevErr::InvalidColumn, {col});
}

// A name no sheet of the workbook and none of taken has, ignoring case: the name itself, else
// "Name (2)", "Name (3)", ... as spreadsheet programs name copies, cut to fit 31 characters.
std::u16string FreeSheetName(const TWorkbook& workbook, const std::u16string& name,
                             const std::vector<std::u16string>& taken) {
  // Two sources have to be asked: the sheets already in the workbook, and the names set aside for
  // copies that are not inserted yet and that FindSheet cannot know.
  const auto isTaken = [&](const std::u16string& candidate) {
    int32_t index = -1;
    if (workbook.FindSheet(candidate, index)) return true;
    const std::u16string upper = morvaine::runtime::AnsiUpperCase(candidate);
    return std::ranges::any_of(taken, [&](const std::u16string& t) { return morvaine::runtime::AnsiUpperCase(t) == upper; });
  };
  // A free name is returned as it is; only the numbered candidates below are cut to length.
  if (!isTaken(name)) return name;
  // The loop has no upper limit but does end: the names in use are finite, and each n gives a
  // different candidate.
  for (int32_t n = 2;; ++n) {
    const std::string digits = std::to_string(n);
    const std::u16string suffix = u" (" + std::u16string(digits.begin(), digits.end()) + u")";
    // The suffix is kept whole and the name gives way. A name of 31 characters is cut to 27 for "
    // (2)", which takes 4, and to 26 for " (10)", which takes 5.
    std::u16string candidate = name.substr(0, std::min(name.size(), 31 - suffix.size())) + suffix;
    if (!isTaken(candidate)) return candidate;
  }
}

// Takes out the sheets a failed insertion added at index, so that it leaves none behind.
void DropAddedSheets(TWorkbook& workbook, int32_t index, int32_t countBefore) {
  // The growth since countBefore tells how many sheets got in. With 3 sheets before and 5 now, 2
  // are taken out from index on; this works because the callers insert their copies side by side
  // starting there.
  const int32_t added = workbook.Get_SheetCount() - countBefore;
  // The globals and the sheet list each keep their own count. Sheets are deleted only when the two
  // agree, so that an index means the same sheet in both.
  if (added > 0 && workbook.Globals->Get_SheetCount() == workbook.Get_SheetCount())
    workbook.DeleteSheets(index, added);
}

} // namespace

// Throws in every case and does not return. Both AutoPageBreaks overloads end here once their
// arguments have passed the checks.
void TXlsFile::RaiseNoRenderEngine() {
  throw ESarvexException(u"Sarvex render engine has not been initialized for the current platform. "
                         u"Add the Sarvex render unit to the program to render sheets or break pages automatically.");
}

// ---- finding sheets and the active sheet

std::u16string TXlsFile::Get_ActiveSheetByName() { return GetSheetName(FActiveSheet); }

void TXlsFile::Set_ActiveSheetByName(std::u16string_view name) { Set_ActiveSheet(GetSheetIndex(name, true)); }

// Counts only the state Visible, so every other state is treated as hidden. Set_SheetVisible
// relies on this count to protect the last visible sheet.
int32_t TXlsFile::Get_SheetCountVisible() {
  int32_t visible = 0;
  for (int32_t i = 1; i <= Get_SheetCount(); ++i)
    if (GetSheetVisible(i) == TXlsSheetVisible::Visible) ++visible;
  return visible;
}

// The globals count sheets from 0 and this class counts them from 1, hence the + 1 here and the -
// 1 in the setter.
int32_t TXlsFile::Get_FirstSheetVisible() { return Globals().GetFirstSheetVisible() + 1; }

void TXlsFile::Set_FirstSheetVisible(int32_t value) {
  TWorkbookGlobals& globals = Globals();
  CheckRange(value, 1, Get_SheetCount(), TVevParam::FirstSheetVisible);
  globals.SetFirstSheetVisible(value - 1);
}

std::u16string TXlsFile::Get_SheetName() {
  Globals();
  return GetSheetName(FActiveSheet);
}

void TXlsFile::Set_SheetName(std::u16string_view value) {
  TWorkbookGlobals& globals = Globals();
  CheckFileOpen();
  globals.SetSheetName(FActiveSheet - 1, value);
}

std::u16string TXlsFile::Get_SheetCodeName() { return Sheet(FActiveSheet).Get_CodeName(); }

// The macro test needs a workbook and is skipped when there is none. If either of the two macro
// checks says yes, the change is refused before the sheet is touched.
void TXlsFile::Set_SheetCodeName(std::u16string_view value) {
  // Macros find their sheets by code name.
  if (FWorkbook && (Globals().Get_HasMacro() || HasMacroXlsm())) XlsMessages::ThrowException(ErrCodeNameWithMacros);
  Sheet(FActiveSheet).Set_CodeName(std::u16string(value));
}

TGuid TXlsFile::Get_SheetID() { return Sheet(FActiveSheet).SheetGuid; }

// Searches the sheets in order and returns the number of the first match, counted from 1. That
// leaves 0 free to mean that no sheet has this ID.
int32_t TXlsFile::GetSheetIndexFromID(const TGuid& sheetId) {
  CheckFileOpen();
  for (int32_t i = 0; i < FWorkbook->Get_SheetCount(); ++i)
    if (SameGuid(FWorkbook->Sheets->Get_Item(i)->SheetGuid, sheetId)) return i + 1;
  return 0;
}

TXlsSheetVisible TXlsFile::Get_SheetVisible() { return GetSheetVisible(FActiveSheet); }

// The count matters only when a visible sheet is about to be hidden. With one visible sheet among
// three, hiding that one throws; with two visible it goes through. A sheet that is hidden already
// can change to another hidden state without the count being looked at.
void TXlsFile::Set_SheetVisible(TXlsSheetVisible value) {
  CheckFileOpen();
  TWorkbookGlobals& globals = Globals();
  const int32_t sheet = FActiveSheet - 1;
  // Spreadsheet programs always show one sheet at least.
  if (value != TXlsSheetVisible::Visible && globals.GetSheetVisible(sheet) == TXlsSheetVisible::Visible &&
      Get_SheetCountVisible() <= 1)
    XlsMessages::ThrowException(ErrNoVisibleSheets);
  globals.SetSheetVisible(sheet, value);
}

TXlsSheetVisible TXlsFile::GetSheetVisible(int32_t sheet) {
  CheckFileOpen();
  CheckSheet(sheet);
  return Globals().GetSheetVisible(sheet - 1);
}

TSheetType TXlsFile::GetSheetType(int32_t sheet) { return Sheet(sheet).Get_SheetType(); }

TSheetType TXlsFile::Get_SheetType() { return GetSheetType(FActiveSheet); }

// ---- the active sheet's window

int32_t TXlsFile::Get_SheetZoom() { return Sheet(FActiveSheet).Get_Zoom(); }

void TXlsFile::Set_SheetZoom(int32_t value) {
  TSheet& sheet = Sheet(FActiveSheet);
  RefuseKeptAsRead(sheet);
  sheet.Set_Zoom(value);
}

TExcelColor TXlsFile::Get_SheetTabColor() { return Sheet(FActiveSheet).GetSheetTabColor(); }

void TXlsFile::Set_SheetTabColor(const TExcelColor& value) {
  TSheet& sheet = Sheet(FActiveSheet);
  RefuseKeptAsRead(sheet);
  sheet.SetSheetTabColor(value);
}

TSheetView TXlsFile::Get_SheetView() {
  TSheetView view;
  Sheet(FActiveSheet).GetSheetView(view);
  return view;
}

void TXlsFile::Set_SheetView(const TSheetView& value) {
  TSheet& sheet = Sheet(FActiveSheet);
  // Called for its effect, the returned reference being dropped: it refuses a sheet kept as read
  // and makes sure the window record exists before the view is set.
  WritableWindow2(sheet);
  sheet.SetSheetView(value);
}

bool TXlsFile::Get_SheetIsRightToLeft() { return (Get_SheetOptions() & RightToLeft) != 0; }

void TXlsFile::Set_SheetIsRightToLeft(bool value) {
  const int32_t options = Get_SheetOptions();
  // The whole option word is written back with this one bit changed. From 0x06, true gives 0x46;
  // from 0x46, false gives 0x06.
  Set_SheetOptions(value ? options | RightToLeft : options & ~RightToLeft);
}

bool TXlsFile::Get_ShowGridLines() {
  const TWindow2Record* w = Window2Of(Sheet(FActiveSheet));
  // Without a window record the grid lines count as shown, so only a record can turn them off.
  return !w || w->Get_ShowGridLines();
}
void TXlsFile::Set_ShowGridLines(bool value) { WritableWindow2(Sheet(FActiveSheet)).Set_ShowGridLines(value); }

bool TXlsFile::Get_ShowGridHeadings() {
  const TWindow2Record* w = Window2Of(Sheet(FActiveSheet));
  return !w || w->Get_ShowGridHeadings();
}
void TXlsFile::Set_ShowGridHeadings(bool value) { WritableWindow2(Sheet(FActiveSheet)).Set_ShowGridHeadings(value); }

bool TXlsFile::Get_ShowFormulaText() {
  const TWindow2Record* w = Window2Of(Sheet(FActiveSheet));
  return w && w->Get_ShowFormulaText();
}
void TXlsFile::Set_ShowFormulaText(bool value) { WritableWindow2(Sheet(FActiveSheet)).Set_ShowFormulaText(value); }

TExcelColor TXlsFile::Get_GridLinesColor() {
  const TWindow2Record* w = Window2Of(Sheet(FActiveSheet));
  return w ? w->GetGridLinesColor() : TExcelColor::Automatic();
}
void TXlsFile::Set_GridLinesColor(const TExcelColor& value) {
  WritableWindow2(Sheet(FActiveSheet)).SetGridLinesColor(value);
}

int32_t TXlsFile::Get_SheetOptions() {
  const TWindow2Record* w = Window2Of(Sheet(FActiveSheet));
  return w ? w->Get_Options() : 0;
}
void TXlsFile::Set_SheetOptions(int32_t value) { WritableWindow2(Sheet(FActiveSheet)).Set_Options(value); }

// These options are held in the workbook globals, so unlike the sheet options above they do not
// depend on the active sheet.
int32_t TXlsFile::Get_SheetWindowOptions() { return Globals().Get_WindowOptions(); }
void TXlsFile::Set_SheetWindowOptions(int32_t value) { Globals().Set_WindowOptions(value); }

bool TXlsFile::GetSheetSelected(int32_t sheet) { return Sheet(sheet).Get_Selected(); }

void TXlsFile::SetSheetSelected(int32_t sheet, bool value) {
  TSheet& s = Sheet(sheet);
  // Only selecting needs a writable window record. Deselecting skips this step, so it does not
  // throw for a sheet kept as read and does not create a record.
  if (value) WritableWindow2(s);
  s.Set_Selected(value);
}

// ---- inserting copies

void TXlsFile::InsertAndCopySheets(int32_t copyFrom, int32_t insertBefore, int32_t sheetCount,
                                   TExcelFile* sourceWorkbook) {
  CheckFileOpen();
  auto* source = dynamic_cast<TXlsFile*>(sourceWorkbook);
  // An object over this very model copies within the workbook.
  if (sourceWorkbook == this || (source && source->FWorkbook == FWorkbook)) sourceWorkbook = source = nullptr;
  const int32_t count = Get_SheetCount();
  // Zero is allowed and asks for empty sheets. It skips the copy checks below and reaches
  // InsertSheets as -1, the same value the copy loop passes for an empty sheet.
  CheckRange(copyFrom, 0, sourceWorkbook ? sourceWorkbook->Get_SheetCount() : count, TVevParam::SheetFrom);
  // One past the last sheet is valid and appends: with 3 sheets, 4 puts the new ones at the end.
  CheckRange(insertBefore, 1, count + 1, TVevParam::SheetDest);
  CheckRange(sheetCount, 1, MaxSheetCount - count, TVevParam::SheetCount);
  if (source && copyFrom > 0) CheckSheetCopies(*source, copyFrom);
  if (!sourceWorkbook && copyFrom > 0) {
    // The drawings, the notes and the kept objects are copied with the sheet; slicers and
    // timelines are the workbook's, each once.
    const TSheet& from = Sheet(copyFrom);
    // Parts kept with the sheet that a copy could not carry are gathered here and handed to the
    // guard while the workbook is still unchanged.
    std::vector<TMemberUse> uses;
    if (from.XlsxParts) from.XlsxParts->AddNotCopied(uses, copyFrom - 1);
    TMemberGuard::RefuseAny(*FWorkbook, uses, u"a copy of the sheet cannot carry them");
  }
  // Set only after all the checks, so that a refused call leaves the workbook as it was.
  Set_NeedsRecalc(true);
  if (sourceWorkbook && copyFrom > 0) {
    // Each copy starts as an empty sheet that takes the source's settings and then its content,
    // formats mapped into this workbook; a workbook of another kind gives empty sheets. A failure
    // takes the sheets added so far out again.
    try {
      // Each round adds one sheet behind the previous copy. With insertBefore 2 and sheetCount 3,
      // the zero-based places are 1, 2 and 3, and the content goes to sheets 2, 3 and 4.
      for (int32_t i = 0; i < sheetCount; ++i) {
        FWorkbook->InsertSheets(-1, insertBefore - 1 + i, 1);
        if (source) CopySheetFrom(source, copyFrom, insertBefore + i);
      }
    } catch (...) {
      // Here count is still the number of sheets from before the first insertion, which is what
      // the helper needs to work out how many to remove.
      DropAddedSheets(*FWorkbook, insertBefore - 1, count);
      FWorkbook->Set_ActiveSheet(FActiveSheet - 1);
      throw;
    }
  } else {
    // All copies are made in one call, since source and target are the same workbook or the new
    // sheets are empty.
    FWorkbook->InsertSheets(copyFrom - 1, insertBefore - 1, sheetCount);
  }
  // The active sheet keeps its number, now perhaps another sheet; the model follows.
  FWorkbook->Set_ActiveSheet(FActiveSheet - 1);
}

void TXlsFile::InsertAndCopySheets(std::span<const int32_t> copyFrom, int32_t insertBefore, TExcelFile* sourceWorkbook) {
  CheckFileOpen();
  auto* source = dynamic_cast<TXlsFile*>(sourceWorkbook);
  if (!sourceWorkbook || sourceWorkbook == this || (source && source->FWorkbook == FWorkbook))
    TVevMessages::ThrowException(VevErr{59});
  // Comes after the test of the source, so an unusable source workbook throws even when the list
  // is empty.
  if (copyFrom.empty()) return;
  const int32_t count = Get_SheetCount();
  // Unlike in the other overload, 0 is refused here. The same sheet may be listed more than once,
  // and each mention gives a copy of its own.
  for (const int32_t s : copyFrom) CheckRange(s, 1, sourceWorkbook->Get_SheetCount(), TVevParam::SheetFrom);
  CheckRange(insertBefore, 1, count + 1, TVevParam::SheetDest);
  CheckRange(count + static_cast<int32_t>(copyFrom.size()), 1, TVevConsts::Get_Max_Columns() + 1, TVevParam::SheetCount);
  if (source)
    for (const int32_t s : copyFrom) CheckSheetCopies(*source, s);
  // Every name is decided before a sheet is added: a name this workbook or an earlier copy
  // already has gets a number.
  std::vector<std::u16string> names;
  // The list being filled is also passed in as the names taken. Copying "Data" twice into a
  // workbook that already has "Data" gives "Data (2)" and then "Data (3)".
  for (const int32_t s : copyFrom) names.push_back(FreeSheetName(*FWorkbook, sourceWorkbook->GetSheetName(s), names));
  Set_NeedsRecalc(true);
  // Remembered so that the failure path can put the number back before it tells the model which
  // sheet is active.
  const int32_t active = FActiveSheet;
  try {
    // The first pass only adds empty sheets and names them; content follows in a second pass. When
    // the first sheet is copied, all the others thus already exist under their final names.
    for (size_t i = 0; i < copyFrom.size(); ++i) {
      const auto at = insertBefore - 1 + static_cast<int32_t>(i);
      FWorkbook->InsertSheets(-1, at, 1);
      Globals().SetSheetName(at, names[i]);
    }
    if (source)
      for (size_t i = 0; i < copyFrom.size(); ++i) CopySheetFrom(source, copyFrom[i], insertBefore + static_cast<int32_t>(i));
  } catch (...) {
    // The number is restored first, then the added sheets are dropped, and only then is the model
    // told, because the active sheet's index must fit the sheets that remain.
    FActiveSheet = active;
    DropAddedSheets(*FWorkbook, insertBefore - 1, count);
    FWorkbook->Set_ActiveSheet(FActiveSheet - 1);
    throw;
  }
  FWorkbook->Set_ActiveSheet(FActiveSheet - 1);
}

// ---- clearing

void TXlsFile::ClearSheet() {
  CheckFileOpen();
  const int32_t index = FActiveSheet - 1;
  // Refused before anything changes: members of the workbook that would not follow the clearing.
  TMemberGuard::RefuseAny(*FWorkbook, TMemberGuard::NotFollowingSheetEdits(*FWorkbook, index),
                          u"clearing a sheet cannot remove them");
  Set_NeedsRecalc(true);
  TSheet& old = Sheet(FActiveSheet);
  // ClearValues returns a new sheet object, so the selection is read from the old one and set on
  // the new one by hand.
  const bool selected = old.Get_Selected();
  std::unique_ptr<TSheet> cleared = old.ClearValues();
  cleared->Set_Selected(selected);
  // The list takes ownership of the new sheet in place of the old one. The reference old must not
  // be used after this line.
  FWorkbook->Sheets->Set_Item(index, std::move(cleared));
}

// ---- deleting

void TXlsFile::DeleteSheet(int32_t sheetCount) {
  CheckFileOpen();
  const int32_t total = Get_SheetCount();
  // The number asked for is compared with the whole workbook, not with what lies behind the active
  // sheet. With 5 sheets and sheet 4 active, 5 is refused although only two sheets could go.
  if (sheetCount >= total) XlsMessages::ThrowException(ErrNoVisibleSheets);
  if (sheetCount <= 0) return;
  const int32_t first = FActiveSheet - 1;
  // Deletion starts at the active sheet and stops at the end of the workbook. With 5 sheets, sheet
  // 4 active and 4 asked for, first is 3 and count is min(4, 2) = 2.
  const int32_t count = std::min(sheetCount, total - first);
  // A workbook keeps one visible sheet at least.
  bool visibleLeft = false;
  // Looks only at sheets outside the deleted stretch and stops at the first visible one.
  for (int32_t i = 0; i < total && !visibleLeft; ++i)
    visibleLeft = (i < first || i >= first + count) && Globals().GetSheetVisible(i) == TXlsSheetVisible::Visible;
  if (!visibleLeft) XlsMessages::ThrowException(ErrNoVisibleSheets);
  Set_NeedsRecalc(true);
  FWorkbook->DeleteSheets(first, count);
  // The number is kept if it still exists, so the sheet that followed the deleted ones becomes
  // active. If the tail was deleted, the last sheet takes over: sheet 4 of 5 becomes sheet 3 when
  // two are removed.
  FActiveSheet = std::min(FActiveSheet, Get_SheetCount());
  FWorkbook->Set_ActiveSheet(FActiveSheet - 1);
}

// ---- page breaks

int32_t TXlsFile::Get_HPageBreakCount() {
  const TSheet& sheet = Sheet(FActiveSheet);
  // A sheet without globals has no break lists and counts as having no breaks; the other readers
  // below treat it the same way.
  return sheet.SheetGlobals ? sheet.SheetGlobals->HPageBreaks.RealCount() : 0;
}

int32_t TXlsFile::Get_VPageBreakCount() {
  const TSheet& sheet = Sheet(FActiveSheet);
  return sheet.SheetGlobals ? sheet.SheetGlobals->VPageBreaks.RealCount() : 0;
}

bool TXlsFile::HasHPageBreak(int32_t row) {
  const TSheet& sheet = Sheet(FActiveSheet);
  CheckBreakRow(row);
  return sheet.SheetGlobals && sheet.SheetGlobals->HPageBreaks.HasPageBreak(row);
}

bool TXlsFile::HasVPageBreak(int32_t col) {
  const TSheet& sheet = Sheet(FActiveSheet);
  CheckBreakCol(col);
  return sheet.SheetGlobals && sheet.SheetGlobals->VPageBreaks.HasPageBreak(col);
}

void TXlsFile::InsertHPageBreak(int32_t row, bool pinned) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckBreakRow(row);
  // Inserting throws for a sheet that cannot keep breaks, whereas deleting and clearing pass over
  // a sheet without break lists in silence.
  BreaksOf(sheet).HPageBreaks.AddBreak(row, pinned);
}

void TXlsFile::InsertVPageBreak(int32_t col, bool pinned) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckBreakCol(col);
  BreaksOf(sheet).VPageBreaks.AddBreak(col, pinned);
}

void TXlsFile::DeleteHPageBreak(int32_t row) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckBreakRow(row);
  if (sheet.SheetGlobals) sheet.SheetGlobals->HPageBreaks.DeleteBreak(row);
}

void TXlsFile::DeleteVPageBreak(int32_t col) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckBreakCol(col);
  if (sheet.SheetGlobals) sheet.SheetGlobals->VPageBreaks.DeleteBreak(col);
}

void TXlsFile::ClearPageBreaks() {
  TSheet& sheet = Sheet(FActiveSheet);
  if (!sheet.SheetGlobals) return;
  sheet.SheetGlobals->HPageBreaks.Clear();
  sheet.SheetGlobals->VPageBreaks.Clear();
}

// ---- keeping rows and columns together

void TXlsFile::KeepRowsTogether(int32_t row1, int32_t row2, int32_t level, bool replaceLowerLevels) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckKeepRow(row1);
  CheckKeepRow(row2);
  CheckRange(level, 0, INT32_MAX, TVevParam::Level);
  // The cell list takes the end past the last row.
  sheet.Cells->KeepRowsTogeher(row1 - 1, row2, level, replaceLowerLevels);
}

void TXlsFile::KeepColsTogether(int32_t col1, int32_t col2, int32_t level, bool replaceLowerLevels) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckKeepCol(col1);
  CheckKeepCol(col2);
  CheckRange(level, 0, INT32_MAX, TVevParam::Level);
  // A reversed range is ignored, but only after both ends and the level were checked, so an
  // invalid column still throws.
  if (col2 < col1) return;
  // Both ends are zero-based and the end is the last column itself: columns 3 to 5 are passed as 2
  // and 4, while rows 3 to 5 are passed as 2 and 5.
  sheet.Columns->KeepColsTogether(col1 - 1, col2 - 1, level, replaceLowerLevels);
}

int32_t TXlsFile::GetKeepRowsTogether(int32_t row) {
  const TSheet& sheet = Sheet(FActiveSheet);
  CheckKeepRow(row);
  return sheet.Cells->GetKeepRowsTogeher(row - 1);
}

int32_t TXlsFile::GetKeepColsTogether(int32_t col) {
  const TSheet& sheet = Sheet(FActiveSheet);
  CheckKeepCol(col);
  return sheet.Columns->GetKeepColsTogether(col - 1);
}

bool TXlsFile::HasKeepRowsTogether() { return Sheet(FActiveSheet).Cells->HasKeepRowsTogether(); }

bool TXlsFile::HasKeepColsTogether() { return Sheet(FActiveSheet).Columns->HasKeepColsTogether(); }

// ---- automatic page breaks

void TXlsFile::AutoPageBreaks(int32_t percentOfUsedSheet, double pageScale) {
  CheckFileOpen();
  CheckRange(percentOfUsedSheet, 0, 100, TVevParam::PercentOfUsedSheet);
  // Written as a negated range test so that NaN is refused as well: both of its comparisons are
  // false, which makes the condition true.
  if (!(pageScale >= 50 && pageScale <= 100))
    TVevMessages::ThrowException(VevErr::ParameterNotInRange,
                                 {std::u16string(VevParamName(TVevParam::PageScale)), pageScale, 50, 100});
  RaiseNoRenderEngine();
}

void TXlsFile::AutoPageBreaks(int32_t percentOfUsedSheet, const TXlsMargins&) {
  CheckFileOpen();
  CheckRange(percentOfUsedSheet, 0, 100, TVevParam::PercentOfUsedSheet);
  // Reached only with a valid percentage, so a bad argument is reported ahead of the render engine
  // error.
  RaiseNoRenderEngine();
}

} // namespace sarvex
