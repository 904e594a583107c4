/*
 * Keeps a workbook's defined names in two views: FList owns the records in the order formulas
 * number them, and FCache holds plain pointers to them, sorted by text and then scope for binary
 * search. The list tells the cache of each record before destroying it. Changes away from the end
 * clear PositionsValid, and the next position lookup renumbers through UpdateIndexes. Scope is
 * part of the sort key, so a scope change must be followed by AdaptSheetChanged. Removing names
 * starts with a pass that finds which are still used and ends with one that renumbers the rest in
 * the formulas.
 */
#include "sarvex/workbook/NameRecordList.h"

#include <algorithm>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/StringFunctions.h"
#include "sarvex/core/VevStringComparer.h"
#include "sarvex/formula/NameToken.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/workbook/DeletedRanges.h"
#include "sarvex/workbook/References.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {

constexpr XlsErr ErrIndexOutOfRange{31};
constexpr XlsErr ErrInvalidRangeName{55};

const TVevOrdinalStringComparer& NoCase() { return *TVevIStringComparer::Ordinal(); }

// Order of the cache: text without regard to case, then scope sheet.
int32_t CompareKey(std::u16string_view aName, int32_t aScope, std::u16string_view bName, int32_t bScope,
                   bool ignoreSheet) {
  // The scope decides only between equal texts, so all names of one text lie side by side in the
  // cache, workbook scope (-1) first. EqualTextRange depends on that.
  const int32_t byText = NoCase().CompareText(aName, bName);
  if (byText != 0 || ignoreSheet) return byText;
  return aScope < bScope ? -1 : aScope > bScope ? 1 : 0;
}

} // namespace

// ---- cache

int32_t TNameCache::FindNearest(std::u16string_view name, int32_t scopeSheet, bool ignoreSheet) const {
  // Binary search that returns the index of a match or, without one, the complement of the
  // insertion point: a miss that belongs at index 2 gives ~2 = -3, and an empty cache gives ~0 =
  // -1. A miss is therefore negative even at index 0. With ignoreSheet the match may be any entry
  // of the equal texts, not the first.
  int32_t lo = 0, hi = Count() - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const TNameRecord& r = *FList[static_cast<size_t>(mid)];
    const int32_t c = CompareKey(r.Get_Name(), r.Get_ScopeSheet(), name, scopeSheet, ignoreSheet);
    if (c == 0) return mid;
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return ~lo;
}

// Folds the complemented insertion point of a miss into a plain -1.
int32_t TNameCache::IndexOfInFList(std::u16string_view name, int32_t scopeSheet) const {
  const int32_t i = FindNearest(name, scopeSheet, false);
  return i < 0 ? -1 : i;
}

// Finds some entry with the text, then widens to both sides until the text differs. A miss gives
// first 0 and last -1, so a loop from first to last does nothing.
void TNameCache::EqualTextRange(std::u16string_view name, int32_t& first, int32_t& last) const {
  const int32_t i = FindNearest(name, 0, true);
  if (i < 0) {
    first = 0;
    last = -1;
    return;
  }
  first = last = i;
  while (first > 0 && NoCase().EqualsText(FList[static_cast<size_t>(first - 1)]->Get_Name(), name)) --first;
  while (last + 1 < Count() && NoCase().EqualsText(FList[static_cast<size_t>(last + 1)]->Get_Name(), name)) ++last;
}

// Looks for the very record among the entries of its text, since two records may share text and
// scope. The search goes by the record's current name, so the record must still be sorted under
// that name when this is called.
int32_t TNameCache::IndexOfInFList(const TNameRecord* record) const {
  if (!record) return -1;
  int32_t first = 0, last = -1;
  EqualTextRange(record->Get_Name(), first, last);
  for (int32_t i = first; i <= last; ++i)
    if (FList[static_cast<size_t>(i)] == record) return i;
  return -1;
}

TNameRecord* TNameCache::GetName(std::u16string_view name, int32_t scopeSheet) const {
  const int32_t i = IndexOfInFList(name, scopeSheet);
  return i < 0 ? nullptr : FList[static_cast<size_t>(i)];
}

// Position is trustworthy only while PositionsValid is set, so the whole list is renumbered first
// if an earlier change left it stale. The record must not be null.
int32_t TNameCache::GetNamePos(TNameRecordList& list, const TNameRecord* record) {
  if (!PositionsValid) list.UpdateIndexes();
  return record->Position;
}

int32_t TNameCache::IndexOf(TNameRecordList& list, std::u16string_view name, int32_t scopeSheet) {
  const TNameRecord* record = GetName(name, scopeSheet);
  return record ? GetNamePos(list, record) : -1;
}

// An equal key does not stop the insertion: the new record goes in front of the match found, and
// both stay in the cache.
void TNameCache::Add(TNameRecord* record) {
  int32_t i = FindNearest(record->Get_Name(), record->Get_ScopeSheet(), false);
  if (i < 0) i = ~i;
  FList.insert(FList.begin() + i, record);
}

void TNameCache::Remove(const TNameRecord* record) {
  const int32_t i = IndexOfInFList(record);
  if (i >= 0) FList.erase(FList.begin() + i);
}

// An append moves no other record, so it sets its own Position and leaves the flag as it is. Any
// other change leaves the renumbering to the next lookup, which keeps a run of changes from
// renumbering the list each time.
void TNameCache::OnAdd(TNameRecord* record, int32_t position, bool atEnd) {
  Add(record);
  if (atEnd) record->Position = position;
  else PositionsValid = false;
}

// Removing the last record shifts nobody, so the positions stay as valid as they were. The record
// must still be alive, because Remove reads its name.
void TNameCache::OnDelete(const TNameRecord* record, bool atEnd) {
  Remove(record);
  if (!atEnd) PositionsValid = false;
}

void TNameCache::AdaptSheetChanged(TNameRecord* record) {
  // The record still sits where its old scope sorted it: find it by identity over the whole list.
  const auto it = std::find(FList.begin(), FList.end(), record);
  // A record that is not in the cache is left alone and is not added.
  if (it == FList.end()) return;
  FList.erase(it);
  // A name that has become a workbook name may meet another of the same text. The renaming has to
  // come between the erase and Add, because the text is part of the sort key.
  if (record->Get_ScopeSheet() < 0) EnsureUniqueGlobalName(record);
  Add(record);
}

// The record itself does not count as a clash, so a name may keep its own text.
bool TNameCache::NameAlreadyExistsInGlobal(const TNameRecord* record, std::u16string_view text) const {
  const TNameRecord* found = GetName(text, -1);
  return found && found != record;
}

// Puts a numbered prefix before the text until no other workbook name has it: "Total" becomes
// "ref?0_Total", or "ref?1_Total" if that is taken too. Each candidate starts from the original
// text, so prefixes do not pile up.
void TNameCache::EnsureUniqueGlobalName(TNameRecord* record) const {
  const std::u16string original = record->Get_Name();
  std::u16string candidate = original;
  bool changed = false;
  for (int32_t n = 0; NameAlreadyExistsInGlobal(record, candidate); ++n) {
    candidate = u"ref?" + IntToString(n) + u"_" + original;
    changed = true;
  }
  if (changed) record->Set_Name(candidate);
}

// Calls the action with the list position of each name of this text, in cache order (by scope, not
// by position), until it returns true.
void TNameCache::Process(TNameRecordList& list, std::u16string_view name, const TNameAction& action) {
  int32_t first = 0, last = -1;
  EqualTextRange(name, first, last);
  if (first > last) return;
  if (!PositionsValid) list.UpdateIndexes();
  // The action may change the list; the positions are taken first.
  std::vector<int32_t> positions;
  // These are numbers, not pointers, and are not refreshed between calls: an action that shifts
  // the list and returns false gets the old positions afterwards.
  for (int32_t i = first; i <= last; ++i) positions.push_back(FList[static_cast<size_t>(i)]->Position);
  for (int32_t p : positions)
    if (action(p)) return;
}

// ---- list

TNameRecordList::TNameRecordList(TWorkbookGlobals* globals) : FGlobals(globals) {}

TNameRecordList::~TNameRecordList() = default;

void TNameRecordList::Add(std::unique_ptr<TNameRecord> record) {
  // A null record would break the loops over FList, which dereference their entries unchecked.
  if (!record) XlsMessages::ThrowException(XlsErr::ErrInternal);
  TNameRecord* added = record.get();
  FList.push_back(std::move(record));
  FCache.OnAdd(added, Get_Count() - 1, true);
}

void TNameRecordList::CheckPosition(int32_t position) const {
  if (position < 0 || position >= Get_Count())
    XlsMessages::ThrowException(ErrIndexOutOfRange, {position, u"Index", 0, Get_Count() - 1});
}

// The cache is told first, while the record still exists: erasing it from FList destroys it, and
// the cache needs its name to find the entry.
void TNameRecordList::Delete(int32_t index) {
  CheckPosition(index);
  FCache.OnDelete(Get_Item(index), index == Get_Count() - 1);
  FList.erase(FList.begin() + index);
}

// Replaces the record and keeps its position, so name numbers in formulas still point to the same
// place. The old record leaves the cache before the assignment destroys it. Away from the end the
// new record's Position is not set here; the next renumbering does it.
void TNameRecordList::Set_Item(int32_t index, std::unique_ptr<TNameRecord> record) {
  CheckPosition(index);
  if (!record) XlsMessages::ThrowException(XlsErr::ErrInternal);
  const bool atEnd = index == Get_Count() - 1;
  FCache.OnDelete(Get_Item(index), atEnd);
  TNameRecord* added = record.get();
  FList[static_cast<size_t>(index)] = std::move(record);
  FCache.OnAdd(added, index, atEnd);
}

void TNameRecordList::Clear() {
  // Going from the last record down makes each removal one at the end. The records are destroyed
  // only after the cache has let go of them.
  for (int32_t i = Get_Count() - 1; i >= 0; --i) FCache.OnDelete(Get_Item(i), true);
  FList.clear();
  FCache.PositionsValid = true;
}

// Records go out in list order, not in the cache's sorted order, because formulas refer to names
// by their number in the list.
void TNameRecordList::SaveToStream(IDataStream& dataStream, TSaveData& saveData) const {
  for (const auto& record : FList) record->SaveToStream(dataStream, saveData, 0);
}

void TNameRecordList::SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) const {
  for (const auto& record : FList) record->SaveToPxl(pxlStream, 0, saveData);
}

// Appends the source's records in their order and leaves the source empty but usable. The source's
// cache is emptied before the records move, so it keeps no pointers to records this list now owns.
// Equal names are not merged.
void TNameRecordList::MergeFromPxlNames(TNameRecordList& source) {
  for (int32_t i = source.Get_Count() - 1; i >= 0; --i) source.FCache.OnDelete(source.Get_Item(i), true);
  std::vector<std::unique_ptr<TNameRecord>> moved = std::move(source.FList);
  source.FList.clear();
  source.FCache.PositionsValid = true;
  for (auto& record : moved) Add(std::move(record));
}

int64_t TNameRecordList::TotalSize() const {
  // Summed in 64 bits, as each record reports a 32-bit size.
  int64_t total = 0;
  for (const auto& record : FList) total += record->TotalSize();
  return total;
}

void TNameRecordList::UpdateIndexes() {
  for (int32_t i = 0; i < Get_Count(); ++i) FList[static_cast<size_t>(i)]->Position = i;
  FCache.PositionsValid = true;
}

// The sheet is 1-based here and scopes are 0-based: sheet 3 looks in scope 2, and sheet 0 in scope
// -1, the workbook. A sheet's own name wins over a workbook name of the same text.
int32_t TNameRecordList::GetNamedRangeIndex(std::u16string_view name, int32_t sheet, bool alsoGlobal) {
  const int32_t local = GetNamePos(sheet - 1, name);
  if (local >= 0 || !alsoGlobal) return local;
  return GetNamePos(-1, name);
}

std::u16string TNameRecordList::GetNameText(int32_t index) const {
  CheckPosition(index);
  return Get_Item(index)->Get_Name();
}

bool TNameRecordList::GetNameIsAddin(int32_t index) const {
  CheckPosition(index);
  return Get_Item(index)->Get_IsAddin();
}

bool TNameRecordList::Get_RecoverInvalidFormulas() const {
  return FGlobals && FGlobals->Workbook && FGlobals->Workbook->IgnoreErrorActions;
}

// The file name is wanted for reporting only, so a failure to get it gives an empty text and does
// not hide the error being reported.
std::u16string TNameRecordList::Get_RecoveryFileName() const {
  if (!FGlobals || !FGlobals->Workbook) return {};
  try {
    return FGlobals->Workbook->Get_ActiveFileName();
  } catch (const ESarvexException&) {
    return {};
  }
}

TNameRecord* TNameRecordList::GetName(int32_t scopeSheet, std::u16string_view name) const {
  return FCache.GetName(name, scopeSheet);
}

int32_t TNameRecordList::GetNamePos(int32_t scopeSheet, std::u16string_view name) {
  return FCache.IndexOf(*this, name, scopeSheet);
}

bool TNameRecordList::NameAlreadyExistsInLocal(int32_t scopeSheet, std::u16string_view name) const {
  return GetName(scopeSheet, name) != nullptr;
}

// A built-in name affects what the COUNTRY record may say, so that record is dropped. A list
// without globals has none to drop.
void TNameRecordList::BuiltInAdded(const TNameRecord& record) {
  if (record.Get_IsBuiltIn() && FGlobals) FGlobals->DeleteCountry();
}

// Adds the name, or replaces the one with the same text and scope in place, and returns its
// 0-based position. The range is copied because the built-in option is set here from the text,
// whatever the caller passed.
int32_t TNameRecordList::AddName(const TXlsNamedRange& range, TExcelFile* xls, TWorkbookGlobals* globals) {
  bool builtIn = false;
  const bool valid = TXlsNamedRange::IsValidRangeName(range.Name, builtIn);
  TXlsNamedRange named = range;
  if (builtIn) named.OptionFlags |= TNameRecord::OptionBuiltIn;
  const int32_t existing = GetNamePos(named.NameSheetIndex - 1, named.Name);
  if (existing >= 0) {
    Set_Item(existing, TNameRecord::Create(named, xls, globals));
    return existing;
  }
  // Reached only for a new name; a procedure name may have a text that is not a valid range name.
  if (!valid && !named.Get_Proc()) XlsMessages::ThrowException(ErrInvalidRangeName, {named.Name});
  auto record = TNameRecord::Create(named, xls, globals);
  const TNameRecord& added = *record;
  Add(std::move(record));
  BuiltInAdded(added);
  return Get_Count() - 1;
}

// Both checks and the making of the new record come before Set_Item, so an exception from them
// leaves the old name in place. The reference stays good after the move, since only the ownership
// of the record changes hands.
void TNameRecordList::ReplaceName(int32_t position, const TXlsNamedRange& range, TExcelFile* xls,
                                  TWorkbookGlobals* globals) {
  bool builtIn = false;
  if (!TXlsNamedRange::IsValidRangeName(range.Name, builtIn) && !range.Get_Proc())
    XlsMessages::ThrowException(ErrInvalidRangeName, {range.Name});
  CheckPosition(position);
  TXlsNamedRange named = range;
  if (builtIn) named.OptionFlags |= TNameRecord::OptionBuiltIn;
  auto record = TNameRecord::Create(named, xls, globals);
  const TNameRecord& added = *record;
  Set_Item(position, std::move(record));
  BuiltInAdded(added);
}

// When the name exists, position tells where and the caller keeps the record. Otherwise the list
// takes it, and the caller's pointer is null afterwards.
bool TNameRecordList::AddNameIfNotExists(std::unique_ptr<TNameRecord>& record, int32_t& position) {
  position = GetNamePos(record->Get_ScopeSheet(), record->Get_Name());
  if (position >= 0) return false;
  Add(std::move(record));
  position = Get_Count() - 1;
  return true;
}

int32_t TNameRecordList::AddAddin(std::u16string_view functionName, bool withError) {
  // A walk over the list, not a cache lookup: an ordinary name with the function's text must not
  // be taken for the add-in, and the scope does not matter.
  for (int32_t i = 0; i < Get_Count(); ++i) {
    const TNameRecord& name = *Get_Item(i);
    if (name.Get_IsAddin() && NoCase().EqualsText(name.Get_Name(), functionName)) return i;
  }
  std::unique_ptr<TNameRecord> name = TNameRecord::CreateAddin(functionName, withError);
  name->MadeForFormula = true;
  Add(std::move(name));
  return Get_Count() - 1;
}

// Swaps in a copy without a formula at the same position, so formulas that refer to the name keep
// their number. As a placeholder it can later be removed by CleanUnusedNames.
void TNameRecordList::ClearName(int32_t position) {
  CheckPosition(position);
  std::unique_ptr<TNameRecord> cleared = Get_Item(position)->CopyWithoutFormulaData();
  cleared->Placeholder = true;
  Set_Item(position, std::move(cleared));
}

void TNameRecordList::AddComment(std::unique_ptr<TNameCmtRecord> record) {
  if (!record || Get_Count() == 0) return;
  int32_t best = -1;
  // Several sheets may have a name of the same text, and the comment carries no scope. It goes to
  // the first in list order that has no comment yet: with "Total" at 2 and 5, the first comment
  // goes to 2 and the next to 5. The action returns false throughout, because the cache's order by
  // scope need not reach the lowest position first.
  FCache.Process(*this, record->Name, [&](int32_t position) {
    if (Get_Item(position)->Get_Comment().empty() && (best < 0 || position < best)) best = position;
    return false;
  });
  if (best >= 0) Get_Item(best)->Set_Comment(record->Comment);
}

void TNameRecordList::Process(std::u16string_view name, const TNameCache::TNameAction& action) {
  FCache.Process(*this, name, action);
}

// Moves the scope and re-sorts the record in the cache, but only if the scope really changed. The
// error path does the same before passing the exception on.
void TNameRecordList::ArrangeInsertSheets(TNameRecord& record, int32_t firstSheet, int32_t count) {
  const int32_t before = record.Get_ScopeSheet();
  try {
    record.ArrangeInsertSheets(firstSheet, count);
  } catch (...) {
    // The scope keeps its moved value; the cache must still find it.
    if (record.Get_ScopeSheet() != before) FCache.AdaptSheetChanged(&record);
    throw;
  }
  if (record.Get_ScopeSheet() != before) FCache.AdaptSheetChanged(&record);
}

void TNameRecordList::ParseFormulas(TFunctionCache* cache) {
  // A formula that does not read refuses the file, naming the name it belongs to.
  const auto refuse = [](const TNameRecord& record, std::u16string what) {
    // The message gets the name's text in its XLSX form, so the reader of the error can tell which
    // name is at fault.
    throw EXlsReadError(XlsErr::ErrExcelInvalid, XlsMessages::GetString(XlsErr::ErrExcelInvalid), std::move(what),
                        u"Name \"" + TXlsNamedRange::GetXlsxInternal(record.Get_Name()) + u"\"");
  };
  for (const auto& record : FList) {
    try {
      record->ParseFormula(this, cache);
    } catch (const ERangeError&) {
      refuse(*record, u"its formula runs past its record");
    } catch (const EXlsReadError& e) {
      // An error that already says where it happened is passed on unchanged; wrapping it would
      // lose the more exact place.
      if (e.Located()) throw;
      refuse(*record, e.Detail().empty() ? u"its formula does not read" : e.Detail());
    } catch (const ETokenException&) {
      throw;
    } catch (const ESarvexXlsAdapterException& e) {
      // Only the invalid-file error is given the name's location; other errors keep their own
      // code.
      if (e.ErrorCode() != XlsErr::ErrExcelInvalid) throw;
      refuse(*record, u"its formula does not read");
    }
  }
  // Name numbers in formulas are 1-based: with 3 names, 1 to 3 are accepted, while 0 or 4 refuses
  // the file. The check runs in a loop of its own, after the first has read the formulas into
  // tokens.
  const int32_t count = Get_Count();
  for (const auto& record : FList) {
    const TParsedTokenList* formula = record->Get_Formula();
    for (int32_t t = 0; formula && t < formula->Count(); ++t) {
      const auto* name = dynamic_cast<const TNameToken*>(formula->GetToken(t));
      if (name && formula->GetToken(t)->GetBaseId() == 0x23 && (name->NameIndex < 1 || name->NameIndex > count))
        refuse(*record, u"its formula refers to name number " + IntToString(name->NameIndex) +
                            u", and the workbook has " + IntToString(count) + u" names");
    }
  }
}

// Stops at the first formula whose references have a fault and reports it with the name it belongs
// to. Names without tokens are skipped.
void TNameRecordList::CheckExternReferences(const TReferences& references) const {
  for (const auto& record : FList) {
    const TParsedTokenList* formula = record->Get_Formula();
    if (!formula) continue;
    if (std::u16string fault = references.FormulaReferenceFault(*formula); !fault.empty())
      throw EXlsReadError(XlsErr::ErrExcelInvalid, XlsMessages::GetString(XlsErr::ErrExcelInvalid),
                          u"its formula " + fault,
                          u"Name \"" + TXlsNamedRange::GetXlsxInternal(record->Get_Name()) + u"\"");
  }
}

// A name still in use cannot go, as formulas would lose what they refer to, so it is only cleared.
// An unused one is removed, and the formulas are then renumbered for the names behind it. The
// sheet range (-1, 0) stands for no sheets being deleted.
void TNameRecordList::DeleteName(int32_t position, TWorkbook& workbook) {
  CheckPosition(position);
  TDeletedRanges deleted(Get_Count(), workbook.Globals->References.get(), this);
  workbook.FindUnreferencedRanges(-1, 0, deleted);
  if (deleted.Referenced(position)) {
    ClearName(position);
    return;
  }
  Delete(position);
  deleted.AddNameForDelete(position);
  workbook.UpdateDeletedRanges(-1, 0, deleted);
}

void TNameRecordList::CleanUnusedNames(TWorkbook& workbook) {
  TDeletedRanges deleted(Get_Count(), workbook.Globals->References.get(), this);
  workbook.FindUnreferencedRanges(-1, 0, deleted);
  bool removed = false;
  // Goes from the end so that a deletion shifts only names already visited. The index i then still
  // matches the numbering that the marking pass recorded, which is what Referenced expects.
  for (int32_t i = Get_Count() - 1; i >= 0; --i) {
    // A placeholder or an add-in function's name goes with its last use; a name read from a file
    // without a formula (a valid name of its own) stays.
    const TNameRecord& name = *Get_Item(i);
    if (deleted.Referenced(i) || name.Get_HasFormulaData() || !(name.Placeholder || name.Get_IsAddin())) continue;
    Delete(i);
    deleted.AddNameForDelete(i);
    removed = true;
  }
  // One renumbering pass covers all removals, and nothing is rewritten when none took place.
  if (removed) workbook.UpdateDeletedRanges(-1, 0, deleted);
}

void TNameRecordList::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                         TSheetInfo& sheetInfo) {
  for (const auto& record : FList) record->ArrangeInsertRange(range, rowCount, colCount, sheetInfo);
}

void TNameRecordList::ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol,
                                       TSheetInfo& sheetInfo) {
  for (const auto& record : FList) record->ArrangeMoveRange(range, newRow, newCol, sheetInfo);
}

// Decides whether a name goes along with a copied sheet. The sheet's own names do; names of other
// sheets and add-in functions do not. A workbook name does if it denotes a cell or area on the
// source sheet and the destination sheet has no name of that text, which gives the copy its own
// version.
bool TNameRecordList::NameMustBeCopiedToSheet(int32_t sourceSheet, const TSheetInfo& sheetInfo,
                                              const TNameRecord& name) const {
  if (name.Get_IsAddin()) return false;
  if (name.Get_ScopeSheet() == sourceSheet) return true;
  if (name.Get_ScopeSheet() >= 0 || !sheetInfo.SourceGlobals) return false;
  return name.RefersToSheet(*sheetInfo.SourceGlobals) == sheetInfo.SourceFormulaSheet &&
         !NameAlreadyExistsInLocal(sheetInfo.DestFormulaSheet, name.Get_Name());
}

TNameRecordList::TScopes TNameRecordList::SaveScopes() const {
  TScopes saved;
  saved.Count = Get_Count();
  for (int32_t i = 0; i < saved.Count; ++i) saved.ScopeSheets.push_back(Get_Item(i)->Get_ScopeSheet());
  return saved;
}

// Undoes additions and scope changes since SaveScopes. Names beyond the saved count are dropped
// from the end, and the others get their scopes back by position, so the saved names must still be
// in the same places.
void TNameRecordList::RestoreScopes(const TScopes& saved) {
  for (int32_t i = Get_Count() - 1; i >= saved.Count; --i) Delete(i);
  for (int32_t i = 0; i < saved.Count && i < Get_Count(); ++i) {
    TNameRecord& name = *Get_Item(i);
    if (name.Get_ScopeSheet() == saved.ScopeSheets[static_cast<size_t>(i)]) continue;
    name.Set_ScopeSheet(saved.ScopeSheets[static_cast<size_t>(i)]);
    FCache.AdaptSheetChanged(&name);
  }
}

void TNameRecordList::InsertSheets(int32_t sourceSheet, int32_t insertPosition, int32_t count, TSheetInfo& sheetInfo,
                                   bool copyFilterName) {
  // The scopes move before the copies are added, or the copies would be shifted too. When sheets
  // are copied within this workbook, sourceSheet is therefore compared with scopes already moved.
  for (int32_t i = Get_Count() - 1; i >= 0; --i) ArrangeInsertSheets(*Get_Item(i), insertPosition, count);
  if (sourceSheet >= 0) CopySheetNames(sourceSheet, insertPosition, count, sheetInfo, copyFilterName);
}

void TNameRecordList::CopySheetNames(int32_t sourceSheet, int32_t insertPosition, int32_t count,
                                     TSheetInfo& sheetInfo, bool copyFilterName) {
  TNameRecordList* source = sheetInfo.Get_SourceNames();
  if (!source) return;
  const std::u16string filterName = TXlsNamedRange::GetInternalName(
      static_cast<int32_t>(InternalNameRange::FilterDatabase));
  // The source list is this one when sheets are copied within the workbook: only the names it
  // held before the copies count.
  const int32_t sourceCount = source->Get_Count();
  for (int32_t j = 0; j < sourceCount; ++j) {
    // The reference survives the Add calls below even if this is the same list: a growing vector
    // moves the owning pointers, not the records.
    const TNameRecord& name = *source->Get_Item(j);
    if (!NameMustBeCopiedToSheet(sourceSheet, sheetInfo, name)) continue;
    // The filter's built-in name belongs to an autofilter on the sheet, so the caller decides
    // whether it comes along.
    if (!copyFilterName && name.Get_IsBuiltIn() && name.Get_Name() == filterName) continue;
    // Makes one copy for each inserted sheet: with insertPosition 2 and count 3 the copies get
    // scopes 2, 3 and 4. The context is set first because both DoCopyTo and ArrangeCopySheet work
    // from it.
    for (int32_t k = 0; k < count; ++k) {
      sheetInfo.InsSheet = insertPosition + k;
      sheetInfo.DestFormulaSheet = insertPosition + k;
      std::unique_ptr<TNameRecord> copy(static_cast<TNameRecord*>(name.DoCopyTo(&sheetInfo).release()));
      copy->ArrangeCopySheet(sheetInfo);
      // A copy whose text the new sheet already has is dropped and destroyed here. The built-in
      // flag is read before the move, which empties the pointer.
      if (!NameAlreadyExistsInLocal(copy->Get_ScopeSheet(), copy->Get_Name())) {
        const bool builtIn = copy->Get_IsBuiltIn();
        Add(std::move(copy));
        // A built-in name changes what the workbook's COUNTRY record may say; the copy lives in
        // this workbook, so only its COUNTRY goes (the source workbook stays as it was).
        if (builtIn && FGlobals) FGlobals->DeleteCountry();
      }
    }
  }
}

// Names of the deleted sheets go if no formula uses them. Those still in use become workbook
// names, perhaps with a new text from EnsureUniqueGlobalName. The marking pass has to run first,
// while names and sheets still have their old numbers.
void TNameRecordList::DeleteSheets(int32_t firstSheet, int32_t count, TWorkbook& workbook) {
  TDeletedRanges deleted(Get_Count(), workbook.Globals->References.get(), this);
  workbook.FindUnreferencedRanges(firstSheet, count, deleted);
  bool removed = false;
  for (int32_t i = Get_Count() - 1; i >= 0; --i) {
    TNameRecord& name = *Get_Item(i);
    const int32_t scope = name.Get_ScopeSheet();
    if (scope >= firstSheet && scope < firstSheet + count) {
      if (!deleted.Referenced(i)) {
        Delete(i);
        deleted.AddNameForDelete(i);
        removed = true;
        continue;
      }
      name.Set_ScopeSheet(-1);
      FCache.AdaptSheetChanged(&name);
      continue;
    }
    // Names of the deleted sheets have been dealt with above, so this moves only scopes behind
    // them: with firstSheet 2 and count 2, scope 5 becomes 3 and scope 1 stays.
    ArrangeInsertSheets(name, firstSheet, -count);
  }
  if (removed) workbook.UpdateDeletedRanges(firstSheet, count, deleted);
}

void TNameRecordList::UpdateDeletedRanges(int32_t firstSheet, int32_t count, TDeletedRanges& deletedRanges) {
  for (const auto& record : FList) {
    const int32_t scope = record->Get_ScopeSheet();
    // A count of 0, as DeleteName and CleanUnusedNames pass to the workbook, describes no sheets,
    // so no name is skipped then.
    if (count > 0 && scope >= firstSheet && scope < firstSheet + count) continue;
    record->UpdateDeletedRanges(deletedRanges);
  }
}

} // namespace sarvex
