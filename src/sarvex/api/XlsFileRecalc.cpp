// Recalculation without a calculation engine, the hooks an engine calls back, what-if tables,
// user-defined functions, the macro project, web add-in panes and the workbook's table styles.
#include <mutex>
#include <new>

#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevParam.h"
#include "sarvex/core/Workspace.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/BaseParsedToken.h"
#include "sarvex/formula/CalcState.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/records/DXFRecord.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/FormulaCache.h"
#include "sarvex/workbook/FormulaRecord.h"
#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/workbook/NameRecord.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/TableStyle.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xls/MemOle2.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/Ole2Tree.h"

namespace sarvex {

using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;

namespace {

// The storage of an XLS container that holds the workbook's macro project.
constexpr std::u16string_view MacroStorage = u"_VBA_PROJECT_CUR";

// Functions registered for every workbook of the process, guarded by their own lock.
struct TSharedFunctions {
  // Every access to List in this file takes this lock first, because workbooks on different
  // threads share the one list.
  std::mutex Lock;
  TCustomFormulaList List;
};

// The static is built on the first call, and the language makes other threads wait until it is
// complete, so no start-up order between source files matters.
TSharedFunctions& SharedFunctions() {
  static TSharedFunctions shared;
  return shared;
}

// Runs the step with the flag set, and clears the flag afterwards, also when the step fails.
template <class F>
void WhileSet(bool& flag, const F& step) {
  flag = true;
  try {
    step();
  } catch (...) {
    // Both ways out clear the flag. Left set after a failure, it would make the file look as if a
    // recalculation were still running.
    flag = false;
    throw;
  }
  flag = false;
}

// A function registered under the name in this workbook's list, else in the process-wide one.
template <class F>
TUserDefinedFunctionContainer* FindFunction(const TCustomFormulaList* own, const F& lookup) {
  // A hit in the workbook's own list hides a process-wide function of the same name, and the
  // shared lock is then never taken. A workbook without a list of its own goes straight to the
  // shared one.
  if (own)
    if (TUserDefinedFunctionContainer* found = lookup(*own)) return found;
  TSharedFunctions& shared = SharedFunctions();
  std::lock_guard lock(shared.Lock);
  return lookup(shared.List);
}

// A formula together with the sheet it stands on. The pointer is borrowed from the sheet's formula
// cache, so it may be used only while that formula is still in its cell.
struct TFormulaCell {
  int32_t Sheet; // 1-based
  TFormulaRecord* Formula;
};

// Gathers the formulas sheet by sheet, following the chain that each sheet's cache links through
// Next. The loop counts sheets from 0 but stores i + 1, the form Sheet() expects. Callers get a
// snapshot, so they can replace formulas later without walking a chain that changes under them.
std::vector<TFormulaCell> FormulaCells(TWorkbook& workbook) {
  std::vector<TFormulaCell> cells;
  for (int32_t i = 0; i < workbook.Get_SheetCount(); ++i) {
    const TSheet& sheet = *workbook.Sheets->Get_Item(i);
    if (!sheet.Cells) continue;
    for (TFormulaRecord* f = sheet.Cells->FormulaCache().First(); f; f = f->Next) cells.push_back({i + 1, f});
  }
  return cells;
}

// Whether a token of the formula points into another workbook (a reference or a name).
bool RefersToOtherWorkbook(TExcelFile& xls, const TParsedTokenList& tokens, bool namesOnly) {
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    const TBaseParsedToken* token = tokens.GetToken(i);
    if (namesOnly && token->GetBaseId() != 0x39) continue;
    const int32_t externSheet = token->Get_ExternSheet();
    // A negative index marks a token that names no sheet through the extern sheet table, such as a
    // plain operator or constant, so there is nothing to resolve.
    if (externSheet < 0) continue;
    int32_t sheet1 = 0, sheet2 = 0;
    bool external = false;
    std::u16string book, name1, name2;
    // The lookup fills several outputs, but only external decides here. One such token is enough,
    // so the walk stops at the first.
    xls.GetSheetsFromExternSheet(externSheet, sheet1, sheet2, external, book, false, name1, name2);
    if (external) return true;
  }
  return false;
}

} // namespace

// ---- Recalculation ----------------------------------------------------------------------------------

void TXlsFile::Recalc(bool forced) {
  CheckFileOpen();
  // Held for the whole pass, so two threads cannot recalculate the same workbook together and mix
  // their FCalcStates and caches.
  std::lock_guard lock(FWorkbook->RecalcLock);
  if (TWorkspace* workspace = Workspace()) {
    workspace->Recalc(forced);
    return;
  }
  // States left over from an earlier pass are dropped first; otherwise PopCalcState could remove
  // an entry that belongs to no running calculation.
  FCalcStates.clear();
  WhileSet(FRecalculating, [&] { InternalRecalc(forced, nullptr); });
  // NeedsRecalc stays: nothing was calculated, so a save still asks the reader to calculate.
}

// Works as a forced Recalc that also collects the unsupported formulas in a list the caller then
// owns. With a workspace, the workspace makes the list and no local state is touched.
std::unique_ptr<TUnsupportedFormulaList> TXlsFile::RecalcAndVerify() {
  CheckFileOpen();
  if (TWorkspace* workspace = Workspace()) return workspace->RecalcAndVerify();
  auto list = std::make_unique<TUnsupportedFormulaList>();
  std::lock_guard lock(FWorkbook->RecalcLock);
  FCalcStates.clear();
  WhileSet(FRecalculating, [&] { InternalRecalc(true, list.get()); });
  return list;
}

// One pass over the workbook, run by Recalc and RecalcAndVerify while they hold the lock and the
// recalculating flag. The list may be null, which means nobody asked for the unsupported formulas.
void TXlsFile::InternalRecalc(bool forced, TUnsupportedFormulaList* unsupported) {
  CheckFileOpen();
  const int32_t mode = static_cast<int32_t>(FRecalcMode);
  // Modes 1 and 3 run on each request, mode 0 only while FNeedsRecalc is set, and another mode
  // only when forced. With mode 0, nothing pending and forced false, the method returns before it
  // touches flags or caches.
  const bool pending = mode == 1 || mode == 3 || (mode == 0 && FNeedsRecalc);
  if (!forced && !pending) return;
  CleanFlags();
  // Each pass has a fresh lookup cache and a started aggregate cache, both ended also on failure.
  FLookupCache = std::make_unique<TLookupCache>();
  FAggregateCache->Start();
  try {
    FWorkbook->Recalc(*this, unsupported);
  } catch (...) {
    FAggregateCache->Stop();
    FLookupCache.reset();
    throw;
  }
  FAggregateCache->Stop();
  FLookupCache.reset();
}

// Builds an array of single values from the range, reading each cell through
// GetCellValueAndRecalc. The corners may come in either order: rows 5 to 2 and columns 4 to 2 are
// read as rows 2 to 5 and columns 2 to 4, giving an array of 4 by 3.
TFormulaValue TXlsFile::RecalcRange(int32_t sheet, const TXlsCellRange& range, bool) {
  CheckFileOpen();
  CheckSheet(sheet);
  CheckRowAndCol(range.Top, range.Left);
  CheckRowAndCol(range.Bottom, range.Right);
  const int32_t top = std::min(range.Top, range.Bottom), bottom = std::max(range.Top, range.Bottom);
  const int32_t left = std::min(range.Left, range.Right), right = std::max(range.Left, range.Right);
  // As large as a whole column: work for a calculation engine, not for cached values.
  if (static_cast<int64_t>(bottom - top + 1) * (right - left + 1) > 65536) RaiseCalculationNotSupported();
  // The array counts from 0 while the sheet counts from 1, so the cell at top and left lands at 0,
  // 0. The size limit above is tested first, in 64 bits, so neither an overflowing product nor a
  // huge array gets this far: 256 by 256 cells just pass, 256 by 257 do not.
  TFormulaValue values(bottom - top + 1, right - left + 1);
  for (int32_t r = top; r <= bottom; ++r)
    for (int32_t c = left; c <= right; ++c) {
      TCellValue value = GetCellValueAndRecalc(sheet, r, c, nullptr);
      // A formula cell arrives as the formula with its result. Only the result belongs in the
      // array.
      if (value.IsFormula()) value = TCellValue::FromFormulaValue(value.FormulaResult);
      values.SetItems(r - top, c - left, value.ToFormulaValue().AsSingleValue());
    }
  return values;
}

void TXlsFile::ConvertFormulasToValues(bool onlyExternal) {
  CheckFileOpen();
  // Without a workspace this leaves FNeedsRecalc as it was, so a workbook with pending changes is
  // refused by the test below instead of having stale results frozen into it.
  Recalc(false);
  // Everything is checked before the first formula goes: the results must be current, and
  // array formulas and what-if tables are replaced as a whole by no one yet.
  if (FNeedsRecalc) RaiseCalculationNotSupported();
  std::vector<TFormulaCell> cells;
  for (const TFormulaCell& cell : FormulaCells(*FWorkbook)) {
    const TParsedTokenList* tokens = cell.Formula->GetData();
    // With onlyExternal, a formula without tokens cannot be shown to refer to another workbook, so
    // it stays a formula.
    if (onlyExternal && (!tokens || !RefersToOtherWorkbook(*this, *tokens, false))) continue;
    if (cell.Formula->Get_Result().IsEmpty()) RaiseCalculationNotSupported();
    if (cell.Formula->Get_IsArrayFormula() || cell.Formula->Get_IsTableFormula())
      XlsMessages::ThrowException(XlsErr::ErrNotImplementedRecord, {u"array formulas and what-if tables"});
    cells.push_back(cell);
  }
  // A second loop, so that a refusal in the first one leaves the workbook exactly as it was.
  for (const TFormulaCell& cell : cells) {
    TCellList& list = *Sheet(cell.Sheet).Cells;
    // Read before SetValue replaces the formula this pointer leads to. Both are already in the
    // cell list's own counting, so nothing is subtracted.
    const int32_t row = cell.Formula->Row, col = cell.Formula->Col;
    TCellValue value;
    int32_t xf = -1;
    // The cell's format index is fetched along with the value and written back below, so the cell
    // keeps its look when the formula goes.
    list.GetValue(row, col, -1, value, xf);
    list.SetValue(row, col, TCellValue::FromFormulaValue(value.FormulaResult), xf);
  }
}

void TXlsFile::ConvertExternalNamesToRefErrors() {
  CheckFileOpen();
  Recalc(false);
  // Each defined name that refers to another workbook goes, from the last: formulas that use it
  // then read #REF!, and a name still in use keeps its place without a formula.
  TNameRecordList& names = *Globals().Names;
  bool changed = false;
  // Going backwards keeps the indexes still to be visited valid: if entry 4 of 0 to 5 is taken
  // out, only the old entry 5 moves, and that one was already examined.
  for (int32_t i = names.Get_Count() - 1; i >= 0; --i) {
    const TParsedTokenList* tokens = names.Get_Item(i)->Get_Formula();
    if (!tokens || !RefersToOtherWorkbook(*this, *tokens, false)) continue;
    names.DeleteName(i, *FWorkbook);
    changed = true;
  }
  // Marked only when a name really went, so a workbook without external names is not left waiting
  // for a recalculation.
  if (changed) Set_NeedsRecalc(true);
}

void TXlsFile::PopCalcState() {
  if (!FCalcStates.empty()) FCalcStates.pop_back();
}

void TXlsFile::SetUnsupportedFormulaCellAddress(const TCellAddress& cell) {
  if (FUnsupportedFormulas) FUnsupportedFormulas->CellAddress = cell;
}

void TXlsFile::SetWhatIfTable(const TXlsCellRange& range, const TCellAddress& rowInputCell,
                              const TCellAddress& colInputCell) {
  CheckFileOpen();
  CheckRowAndCol(range.Top, range.Left);
  CheckRowAndCol(range.Bottom, range.Right);
  // A null input cell is allowed and skips the check, as a table that varies one input has no
  // second cell.
  for (const TCellAddress* input : {&rowInputCell, &colInputCell})
    if (!input->IsNull()) CheckRowAndCol(input->Row(), input->Col());
  // The corners are put in order and moved to 0-based counting. Top 5, left 2, bottom 2, right 4
  // becomes 1, 1, 4, 3. The input cells are passed on as given.
  const TXlsCellRange cells(std::min(range.Top, range.Bottom) - 1, std::min(range.Left, range.Right) - 1,
                            std::max(range.Top, range.Bottom) - 1, std::max(range.Left, range.Right) - 1);
  Sheet(FActiveSheet).Cells->AddWhatIfTable(cells, rowInputCell, colInputCell, -1);
  Set_NeedsRecalc(true);
}

// ---- User-defined functions -------------------------------------------------------------------------

void TXlsFile::AddUserDefinedFunction(int32_t scope, TUserDefinedFunctionLocation location,
                                      std::unique_ptr<TUserDefinedFunction> function) {
  // A null function is ignored. Otherwise the container takes ownership: scope 0 puts it in the
  // process-wide list under the lock, scope 1 in this workbook's list, which is created on first
  // use.
  if (!function) return;
  auto container = std::make_unique<TUserDefinedFunctionContainer>(location, std::move(function));
  if (scope == 0) {
    TSharedFunctions& shared = SharedFunctions();
    std::lock_guard lock(shared.Lock);
    shared.List.Add(std::move(container));
  } else if (scope == 1) {
    if (!FUserFunctions) FUserFunctions = std::make_unique<TCustomFormulaList>();
    FUserFunctions->Add(std::move(container));
  }
}

void TXlsFile::RemoveUserDefinedFunction(int32_t scope, std::u16string_view name) {
  if (scope == 0) {
    TSharedFunctions& shared = SharedFunctions();
    std::lock_guard lock(shared.Lock);
    shared.List.Remove(std::u16string(name));
  } else if (scope == 1 && FUserFunctions) {
    // Reached only when the workbook has a list; without one there is nothing to remove.
    FUserFunctions->Remove(std::u16string(name));
  }
}

void TXlsFile::ClearUserDefinedFunctions(int32_t scope) {
  if (scope == 0) {
    TSharedFunctions& shared = SharedFunctions();
    std::lock_guard lock(shared.Lock);
    shared.List.Clear();
  } else if (scope == 1 && FUserFunctions) {
    FUserFunctions->Clear();
  }
}

TUserDefinedFunctionContainer* TXlsFile::GetUserDefinedFunction(std::u16string_view name) {
  const std::u16string key(name);
  return FindFunction(FUserFunctions.get(), [&](const TCustomFormulaList& list) { return list.GetValue(key); });
}

TUserDefinedFunctionContainer* TXlsFile::GetUserDefinedFunctionFromDisplayName(std::u16string_view displayName) {
  const std::u16string key(displayName);
  return FindFunction(FUserFunctions.get(),
                      [&](const TCustomFormulaList& list) { return list.GetValueFromDisplayName(key); });
}

bool TXlsFile::IsDefinedFunction(std::u16string_view name, TUserDefinedFunctionContainer*& info) {
  // The name is tried in both lists before any display name is. A process-wide function with this
  // name therefore wins over one in the workbook that merely displays it.
  info = GetUserDefinedFunction(name);
  if (!info) info = GetUserDefinedFunctionFromDisplayName(name);
  return info != nullptr;
}

void TXlsFile::EvaluateUserDefinedFunction(std::u16string_view name, TUdfEventArgs& arguments,
                                           std::span<const TFormulaValue> parameters, TFormulaValue& result) {
  TUserDefinedFunctionContainer* function = nullptr;
  if (!IsDefinedFunction(name, function)) {
    // An unknown function is a result, not a failure: the formula shows #NAME? and the calculation
    // goes on.
    result = TFormulaValue(TVevFormulaErrorValue::ErrName);
    return;
  }
  // The shared lock was released when the lookup returned, so a function that registers or looks
  // up others while it runs does not block on it.
  result = function->Function().Evaluate(arguments, parameters);
}

// ---- Macros and add-in panes --------------------------------------------------------------------------

bool TXlsFile::HasMacros() {
  CheckFileOpen();
  // The flag in the globals and the separate test for an XLSM project cover the two places a macro
  // project can come from.
  return Globals().Get_HasMacro() || HasMacroXlsm();
}

std::vector<uint8_t> TXlsFile::GetMacroData() {
  // A project already held as its own compound file is returned as it is. With neither kind of
  // data this returns the empty MacroData. The storage is extracted only when there are streams
  // but no project.
  if (!MacroData.empty() || OtherStreams.empty()) return MacroData;
  // The macro storage of an XLS source, as a compound file of its own.
  TReadOnlyMemoryStream input(OtherStreams);
  TMemoryStream output;
  {
    // The inner block destroys the file object before output is read, so whatever it does on
    // closing is finished by then.
    TOle2File file(input, true);
    if (file.NotXls97()) return {};
    // Each part of the path is preceded by a null character, giving null, root name, null,
    // _VBA_PROJECT_CUR. The strings are built with a length of 1 because a literal holding just a
    // null would be appended as empty text.
    const std::u16string path = std::u16string(1, u'\0') + file.FindRoot()->Name() + std::u16string(1, u'\0') + std::u16string(MacroStorage);
    const std::unique_ptr<TOle2Directory> storage = file.FindDirWithPath(path);
    if (!storage || storage->ObjType() != STGTY::Storage) return {};
    file.GetStorages(path, output);
  }
  return {output.Memory().begin(), output.Memory().end()};
}

std::vector<uint8_t> TXlsFile::WithXlsmMacros(const std::vector<uint8_t>& streams, bool& written) {
  written = false;
  if (MacroData.empty()) return streams;
  TOle2Tree project;
  try {
    project = TOle2Tree::Load(MacroData);
  } catch (const std::bad_alloc&) {
    // Running out of memory says nothing about the project, so it is passed on and not reported as
    // an unreadable macro file.
    throw;
  } catch (const std::exception&) {
    TMemberGuard::ReportLeftOut(*FWorkbook, {{u"macros", -1, 1, u"the macro project of the source is no compound file Sarvex can read"}},
                                u"XLS");
    // The save goes on without macros. The caller sees this from written, which is still false,
    // and gets its streams back unchanged.
    return streams;
  }
  // Outside the try on purpose: streams that cannot be loaded are a failure of the save itself,
  // not of the macros.
  TOle2Tree tree = TOle2Tree::Load(streams);
  tree.SetStorage(MacroStorage, project);
  written = true;
  return tree.Save();
}

void TXlsFile::RemoveMacros() {
  CheckFileOpen();
  // The streams are rebuilt first: a kept file that cannot be read leaves the macros in place.
  std::vector<uint8_t> streams = OtherStreams;
  if (!streams.empty()) {
    TReadOnlyMemoryStream input(OtherStreams);
    TMemoryStream output;
    {
      TOle2File file(input);
      file.PrepareForWrite(output, u"Workbook", {std::u16string(MacroStorage), u"_VBA_PROJECT"});
      file.FinishStream();
    }
    streams.assign(output.Memory().begin(), output.Memory().end());
  }
  // From here on nothing reads or parses, so the flag, the project and the streams change together
  // or, after an earlier failure, not at all.
  Globals().Set_HasMacro(false);
  MacroData.clear();
  OtherStreams = std::move(streams);
}

bool TXlsFile::HasWebAddinTaskPanes() {
  CheckFileOpen();
  return !Globals().WebAddinTaskPanes.empty();
}

void TXlsFile::RemoveWebAddinTaskPanes() {
  CheckFileOpen();
  Globals().DestroyWebAddinTaskPanes();
}

// ---- Table styles of the workbook ----------------------------------------------------------------------

std::shared_ptr<TCustomTableStyle> TXlsFile::GetCustomTableStyle(int32_t index) {
  CheckFileOpen();
  TWorkbookGlobals& g = Globals();
  // Callers count styles from 1 and the list counts from 0. With no styles the range is 1 to 0, so
  // each index is refused.
  CheckRange(index, 1, g.XlsxTableStyles->Get_Count(), TVevParam::Index);
  return g.XlsxTableStyles->GetTableStyle(index - 1, *g.DXFList);
}

std::shared_ptr<TCustomTableStyle> TXlsFile::GetCustomTableStyle(std::u16string_view name) {
  CheckFileOpen();
  TWorkbookGlobals& g = Globals();
  return g.XlsxTableStyles->GetTableStyle(name, *g.DXFList);
}

bool TXlsFile::HasCustomTableStyle(std::u16string_view name) {
  CheckFileOpen();
  return Globals().XlsxTableStyles->ContainsName(name);
}

void TXlsFile::SetCustomTableStyle(std::u16string_view name, std::shared_ptr<TCustomTableStyle> style) {
  CheckFileOpen();
  if (!style) return;
  TWorkbookGlobals& g = Globals();
  // Stored under the name given; the caller's object keeps its own.
  std::shared_ptr<TCustomTableStyle> named = style->Clone();
  // The new name goes on the clone, because the style is shared with the caller and renaming it
  // directly would be seen there.
  named->Set_Name(std::u16string(name));
  g.XlsxTableStyles->SetTableStyle(*named, *g.DXFList);
}

void TXlsFile::RenameCustomTableStyle(std::u16string_view oldName, std::u16string_view newName) {
  CheckFileOpen();
  Globals().XlsxTableStyles->Rename(oldName, newName);
}

void TXlsFile::DeleteCustomTableStyle(int32_t index) {
  CheckFileOpen();
  TWorkbookGlobals& g = Globals();
  CheckRange(index, 1, g.XlsxTableStyles->Get_Count(), TVevParam::Index);
  g.XlsxTableStyles->RemoveAt(index - 1);
}

void TXlsFile::DeleteCustomTableStyle(std::u16string_view name) {
  CheckFileOpen();
  Globals().XlsxTableStyles->Remove(name);
}

void TXlsFile::DeleteAllCustomTableStylesInWorkbook() {
  CheckFileOpen();
  Globals().XlsxTableStyles->Clear();
}

} // namespace sarvex
