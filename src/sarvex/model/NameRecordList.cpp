/*
 * Owns the defined names in list order and pairs them with a cache of plain pointers, sorted by
 * text and scope for binary search. Additions, replacements and removals are reported to the cache
 * so that both hold the same records. A record's Position can be relied on only while
 * PositionsValid is set: a change away from the end of the list clears it, and the next position
 * lookup renumbers the list. Scope sheets are 0-based with -1 for the whole workbook, while the
 * sheet numbers callers pass are 1-based with 0 for the workbook.
 */
#include "sarvex/model/NameRecordList.h"

#include <algorithm>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/StringFunctions.h"
#include "sarvex/core/VevStringComparer.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/model/WorkbookGlobals.h"

namespace sarvex {

namespace {

constexpr XlsErr ErrIndexOutOfRange{31};
constexpr XlsErr ErrInvalidRangeName{55};

const TVevOrdinalStringComparer& NoCase() { return *TVevIStringComparer::Ordinal(); }

// Order of the cache: text without regard to case, then scope sheet.
int32_t CompareKey(std::u16string_view aName, int32_t aScope, std::u16string_view bName, int32_t bScope,
                   bool ignoreSheet) {
  const int32_t byText = NoCase().CompareText(aName, bName);
  if (byText != 0 || ignoreSheet) return byText;
  return aScope < bScope ? -1 : aScope > bScope ? 1 : 0;
}

} // namespace

// ---- cache

int32_t TNameCache::FindNearest(std::u16string_view name, int32_t scopeSheet, bool ignoreSheet) const {
  int32_t lo = 0, hi = Count() - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const TNameRecord& r = *FList[static_cast<size_t>(mid)];
    const int32_t c = CompareKey(r.Get_Name(), r.Get_ScopeSheet(), name, scopeSheet, ignoreSheet);
    if (c == 0) return mid;
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  // A miss returns the complement of the insertion point, which is negative even for point 0 (~0
  // is -1); Add turns it back with ~i.
  return ~lo;
}

int32_t TNameCache::IndexOfInFList(std::u16string_view name, int32_t scopeSheet) const {
  const int32_t i = FindNearest(name, scopeSheet, false);
  return i < 0 ? -1 : i;
}

void TNameCache::EqualTextRange(std::u16string_view name, int32_t& first, int32_t& last) const {
  // The search ignores scope, so it may land anywhere inside a run of equal names; the loops below
  // widen the hit to both ends of the run.
  const int32_t i = FindNearest(name, 0, true);
  if (i < 0) {
    // The empty range 0 to -1 lets callers loop from first to last without a separate test.
    first = 0;
    last = -1;
    return;
  }
  first = last = i;
  while (first > 0 && NoCase().EqualsText(FList[static_cast<size_t>(first - 1)]->Get_Name(), name)) --first;
  while (last + 1 < Count() && NoCase().EqualsText(FList[static_cast<size_t>(last + 1)]->Get_Name(), name)) ++last;
}

// Finds this very record, not just an equal key. The search goes by the record's current name, so
// the name must still be the one it was sorted under.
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

int32_t TNameCache::GetNamePos(TNameRecordList& list, const TNameRecord* record) {
  // Renumbering waits until a position is asked for, so a series of edits in the middle of the
  // list costs one pass.
  if (!PositionsValid) list.UpdateIndexes();
  return record->Position;
}

int32_t TNameCache::IndexOf(TNameRecordList& list, std::u16string_view name, int32_t scopeSheet) {
  const TNameRecord* record = GetName(name, scopeSheet);
  return record ? GetNamePos(list, record) : -1;
}

void TNameCache::Add(TNameRecord* record) {
  // A record whose text and scope are already present is inserted beside its equal, not rejected.
  int32_t i = FindNearest(record->Get_Name(), record->Get_ScopeSheet(), false);
  if (i < 0) i = ~i;
  FList.insert(FList.begin() + i, record);
}

void TNameCache::Remove(const TNameRecord* record) {
  const int32_t i = IndexOfInFList(record);
  if (i >= 0) FList.erase(FList.begin() + i);
}

void TNameCache::OnAdd(TNameRecord* record, int32_t position, bool atEnd) {
  Add(record);
  // An append moves no other record, so setting this one position is enough and PositionsValid
  // stays as it was.
  if (atEnd) record->Position = position;
  else PositionsValid = false;
}

void TNameCache::OnDelete(const TNameRecord* record, bool atEnd) {
  Remove(record);
  // Removing the last record shifts no other, so the stored positions stay right.
  if (!atEnd) PositionsValid = false;
}

void TNameCache::AdaptSheetChanged(TNameRecord* record) {
  // The record still sits where its old scope sorted it: find it by identity over the whole list.
  const auto it = std::find(FList.begin(), FList.end(), record);
  if (it == FList.end()) return;
  FList.erase(it);
  // A name that has become global may clash with an existing global one. The renaming happens
  // while the record is out of the sorted list, and Add then sorts it by its new name and scope.
  if (record->Get_ScopeSheet() < 0) EnsureUniqueGlobalName(record);
  Add(record);
}

bool TNameCache::NameAlreadyExistsInGlobal(const TNameRecord* record, std::u16string_view text) const {
  const TNameRecord* found = GetName(text, -1);
  return found && found != record;
}

// Tries numbered prefixes until the text is free among the global names: if "Rate" is taken it
// becomes "ref?0_Rate", then "ref?1_Rate". The prefix goes before the original text each time, so
// prefixes do not pile up.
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

void TNameCache::Process(TNameRecordList& list, std::u16string_view name, const TNameAction& action) {
  int32_t first = 0, last = -1;
  EqualTextRange(name, first, last);
  if (first > last) return;
  if (!PositionsValid) list.UpdateIndexes();
  // The action may change the list; the positions are taken first.
  std::vector<int32_t> positions;
  for (int32_t i = first; i <= last; ++i) positions.push_back(FList[static_cast<size_t>(i)]->Position);
  // Positions come in cache order, by scope, not in list order. The action returns true to stop
  // early.
  for (int32_t p : positions)
    if (action(p)) return;
}

// ---- list

TNameRecordList::TNameRecordList(TWorkbookGlobals* globals) : FGlobals(globals) {}

TNameRecordList::~TNameRecordList() = default;

void TNameRecordList::Add(std::unique_ptr<TNameRecord> record) {
  if (!record) XlsMessages::ThrowException(XlsErr::ErrInternal);
  TNameRecord* added = record.get();
  FList.push_back(std::move(record));
  FCache.OnAdd(added, Get_Count() - 1, true);
}

void TNameRecordList::CheckPosition(int32_t position) const {
  if (position < 0 || position >= Get_Count())
    XlsMessages::ThrowException(ErrIndexOutOfRange, {position, u"Index", 0, Get_Count() - 1});
}

void TNameRecordList::Delete(int32_t index) {
  CheckPosition(index);
  // The cache must drop the record first: it looks it up by name, and the erase below destroys the
  // record.
  FCache.OnDelete(Get_Item(index), index == Get_Count() - 1);
  FList.erase(FList.begin() + index);
}

void TNameRecordList::Set_Item(int32_t index, std::unique_ptr<TNameRecord> record) {
  CheckPosition(index);
  if (!record) XlsMessages::ThrowException(XlsErr::ErrInternal);
  const bool atEnd = index == Get_Count() - 1;
  // The old record leaves the cache before the assignment below destroys it.
  FCache.OnDelete(Get_Item(index), atEnd);
  TNameRecord* added = record.get();
  FList[static_cast<size_t>(index)] = std::move(record);
  FCache.OnAdd(added, index, atEnd);
}

void TNameRecordList::Clear() {
  // Going from the end makes each removal a removal of the last record, hence the true.
  for (int32_t i = Get_Count() - 1; i >= 0; --i) FCache.OnDelete(Get_Item(i), true);
  FList.clear();
  FCache.PositionsValid = true;
}

void TNameRecordList::SaveToStream(IDataStream& dataStream, TSaveData& saveData) const {
  for (const auto& record : FList) record->SaveToStream(dataStream, saveData, 0);
}

void TNameRecordList::SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) const {
  for (const auto& record : FList) record->SaveToPxl(pxlStream, 0, saveData);
}

int64_t TNameRecordList::TotalSize() const {
  int64_t total = 0;
  for (const auto& record : FList) total += record->TotalSize();
  return total;
}

void TNameRecordList::UpdateIndexes() {
  for (int32_t i = 0; i < Get_Count(); ++i) FList[static_cast<size_t>(i)]->Position = i;
  FCache.PositionsValid = true;
}

int32_t TNameRecordList::GetNamedRangeIndex(std::u16string_view name, int32_t sheet, bool alsoGlobal) {
  // Sheet 1 looks up scope 0; sheet 0 becomes scope -1 and so finds a global name directly.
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

// Gives an empty name when there is no workbook or when asking for its file name fails, so callers
// need not handle that exception.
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

void TNameRecordList::BuiltInAdded(const TNameRecord& record) {
  if (record.Get_IsBuiltIn() && FGlobals) FGlobals->DeleteCountry();
}

// A name with the same text and scope is replaced at its own index, which is returned, so the
// other names keep their indexes. The validity test applies only when a new name is appended, and
// function or command names are exempt from it.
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
  if (!valid && !named.Get_Proc()) XlsMessages::ThrowException(ErrInvalidRangeName, {named.Name});
  auto record = TNameRecord::Create(named, xls, globals);
  // The reference stays good after the move, because only ownership passes to the list and the
  // record itself does not change address.
  const TNameRecord& added = *record;
  Add(std::move(record));
  BuiltInAdded(added);
  return Get_Count() - 1;
}

// Unlike AddName, this tests the name text before anything else and puts the new record at the
// given position whatever name stood there.
void TNameRecordList::ReplaceName(int32_t position, const TXlsNamedRange& range, TExcelFile* xls,
                                  TWorkbookGlobals* globals) {
  bool builtIn = false;
  if (!TXlsNamedRange::IsValidRangeName(range.Name, builtIn) && !range.Get_Proc())
    XlsMessages::ThrowException(ErrInvalidRangeName, {range.Name});
  CheckPosition(position);
  TXlsNamedRange named = range;
  if (builtIn) named.OptionFlags |= TNameRecord::OptionBuiltIn;
  // The new record is built before the list is touched, so a failure here leaves the old name in
  // place.
  auto record = TNameRecord::Create(named, xls, globals);
  const TNameRecord& added = *record;
  Set_Item(position, std::move(record));
  BuiltInAdded(added);
}

// On false the caller still owns the record and position is that of the existing name; on true the
// list has taken the record and position is the last index.
bool TNameRecordList::AddNameIfNotExists(std::unique_ptr<TNameRecord>& record, int32_t& position) {
  position = GetNamePos(record->Get_ScopeSheet(), record->Get_Name());
  if (position >= 0) return false;
  Add(std::move(record));
  position = Get_Count() - 1;
  return true;
}

// Returns the index of an add-in name with this text, ignoring case, or appends one. An ordinary
// name with the same text does not count as a match, and withError matters only for a new record.
int32_t TNameRecordList::AddAddin(std::u16string_view functionName, bool withError) {
  for (int32_t i = 0; i < Get_Count(); ++i) {
    const TNameRecord& name = *Get_Item(i);
    if (name.Get_IsAddin() && NoCase().EqualsText(name.Get_Name(), functionName)) return i;
  }
  Add(TNameRecord::CreateAddin(functionName, withError));
  return Get_Count() - 1;
}

void TNameRecordList::ClearName(int32_t position) {
  CheckPosition(position);
  // The record is replaced by a copy without its formula, not deleted, so the indexes of later
  // names do not shift.
  Set_Item(position, Get_Item(position)->CopyWithoutFormulaData());
}

// The comment carries only a name, not a scope, so it goes to the lowest position among equal
// names that have no comment yet. With "Total" at 3 and 7, a first comment goes to 3 and a second
// to 7. A comment without a match is dropped.
void TNameRecordList::AddComment(std::unique_ptr<TNameCmtRecord> record) {
  if (!record || Get_Count() == 0) return;
  int32_t best = -1;
  FCache.Process(*this, record->Name, [&](int32_t position) {
    if (Get_Item(position)->Get_Comment().empty() && (best < 0 || position < best)) best = position;
    // False keeps the search going, since a later match in cache order may have a lower position.
    return false;
  });
  if (best >= 0) Get_Item(best)->Set_Comment(record->Comment);
}

void TNameRecordList::Process(std::u16string_view name, const TNameCache::TNameAction& action) {
  FCache.Process(*this, name, action);
}

// Scope is part of the cache's sort key, so a record whose scope moved must be sorted in again, or
// binary search would miss it.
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

} // namespace sarvex
