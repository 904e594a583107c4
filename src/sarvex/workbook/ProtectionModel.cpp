/*
 * Keeps the protection state of a workbook and of its sheets as optional records, and translates
 * between those records and option structures. Set methods create the records they need, get
 * methods give a missing record a default, and the save methods write what is there. Each size
 * method has to count exactly the records its save method writes, under the same conditions. A
 * sheet also owns a list of protected ranges, held in two parallel vectors and a table from name
 * to index that change together.
 */
#include "sarvex/workbook/ProtectionModel.h"

#include <algorithm>

#include "sarvex/core/StringFunctions.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/uList.h"
#include "sarvex/records/SaveData.h"

namespace sarvex {

namespace {

// A missing record counts as zero bytes, in step with SaveIf, which writes nothing for it.
template <class R>
int64_t SizeOf(const std::unique_ptr<R>& record) {
  return record ? record->TotalSize() : 0;
}

// The condition must be the one the matching size method uses, or the announced size and the bytes
// written drift apart.
template <class R>
void SaveIf(const std::unique_ptr<R>& record, bool condition, IDataStream& stream, TSaveData& saveData) {
  if (record && condition) record->SaveToStream(stream, saveData, 0);
}

template <class R>
std::unique_ptr<R> CloneRecord(const std::unique_ptr<R>& record) {
  if (!record) return nullptr;
  // DoCopyTo hands back the base type. The downcast relies on the copy having the same class as
  // its source, and release passes ownership on without a second owner.
  std::unique_ptr<TBaseRecord> copy = record->DoCopyTo(nullptr);
  return std::unique_ptr<R>(static_cast<R*>(copy.release()));
}

template <class R>
R& Ensure(std::unique_ptr<R>& record) {
  // An existing record is changed in place rather than replaced, so whatever else it holds is
  // kept. The reference lasts only as long as the record stays in its pointer.
  if (!record) record = std::make_unique<R>();
  return *record;
}

bool IsSet(const TBaseProtectRecord* record) { return record && record->Get_Protected(); }
bool HasHash(const TPasswordHashRecord* record) { return record && record->Get_HasValue(); }

} // namespace

// Workbook protection.

int64_t TWorkbookProtection::TotalSize() const {
  return SizeOf(WindowProtect) + SizeOf(Protect) + SizeOf(Password) + SizeOf(Prot4Rev) + SizeOf(Prot4RevPass);
}

void TWorkbookProtection::SaveToStream(IDataStream& dataStream, TSaveData& saveData) const {
  // The order of these calls is the order of the records in the stream; a record added here needs
  // its term in TotalSize too.
  SaveIf(WindowProtect, true, dataStream, saveData);
  SaveIf(Protect, true, dataStream, saveData);
  SaveIf(Password, true, dataStream, saveData);
  SaveIf(Prot4Rev, true, dataStream, saveData);
  SaveIf(Prot4RevPass, true, dataStream, saveData);
}

TWorkbookProtectionOptions TWorkbookProtection::GetOptions() const {
  TWorkbookProtectionOptions result;
  // A record that is missing and one that is present but not set both read as unprotected.
  result.Window = IsSet(WindowProtect.get());
  result.Structure = IsSet(Protect.get());
  return result;
}

void TWorkbookProtection::SetOptions(const TWorkbookProtectionOptions& options) {
  Ensure(WindowProtect).Set_Protected(options.Window);
  Ensure(Protect).Set_Protected(options.Structure);
}

TSharedWorkbookProtectionOptions TWorkbookProtection::GetSharedOptions() const {
  TSharedWorkbookProtectionOptions result;
  result.SharingWithTrackChanges = IsSet(Prot4Rev.get());
  return result;
}

void TWorkbookProtection::SetSharedOptions(const TSharedWorkbookProtectionOptions& options) {
  Ensure(Prot4Rev).Set_Protected(options.SharingWithTrackChanges);
}

bool TWorkbookProtection::HasWorkbookPassword() const {
  return HasHash(Password.get()) && (IsSet(Protect.get()) || IsSet(WindowProtect.get()));
}

bool TWorkbookProtection::HasSharedWorkbookPassword() const {
  return HasHash(Prot4RevPass.get()) && IsSet(Prot4Rev.get());
}

// A new password replaces the hashed one a package brought.
void TWorkbookProtection::SetWorkbookPassword(std::u16string_view password) {
  Ensure(Password).SetPassword(password);
  WorkbookHash = {};
}

void TWorkbookProtection::SetSharedWorkbookPassword(std::u16string_view password) {
  Ensure(Prot4RevPass).SetPassword(password);
  RevisionsHash = {};
}

// Protected ranges.

bool TProtectedRangeList::ValidateName(std::u16string_view name) {
  // The test for an empty name has to come first, since name[0] is read right after it. "Q1 Sales"
  // passes, "1Q" fails on its first character and "Q-1" on the hyphen.
  if (name.empty() || !Char_IsLetter(name[0])) return false;
  for (char16_t c : name)
    if (!Char_IsLetterOrDigit(c) && c != u'_' && c != u'.' && c != u' ') return false;
  return true;
}

TProtectedRange TProtectedRangeList::Validate(const TProtectedRange& range, int32_t index) const {
  if (range.Name.empty()) TVevMessages::ThrowException(VevErr::ParameterNull, {u"range.Name"});
  if (!ValidateName(range.Name)) TVevMessages::ThrowException(VevErr{170}, {range.Name});
  int32_t existing = -1;
  // A name found at the range's own index is no duplicate, so a range can be validated again under
  // its present name. Add passes -1, which matches no stored index, so there a name already in the
  // table is refused.
  if (FNames.TryGetValue(range.Name, existing) && existing != index)
    TVevMessages::ThrowException(VevErr{169}, {range.Name});
  return range.Clone();
}

void TProtectedRangeList::Add(const TProtectedRange& range, const TXlsxPasswordHash& hash) {
  // Validation throws before anything is stored, so a refused range leaves the list as it was. The
  // size taken before push_back is the index the new range is about to get.
  TProtectedRange valid = Validate(range, -1);
  FNames.Add(valid.Name, static_cast<int32_t>(FList.size()));
  FList.push_back(std::move(valid));
  FHashes.push_back(hash);
}

const TXlsxPasswordHash& TProtectedRangeList::Get_Hash(int32_t index) const {
  CheckIndex(index);
  return FHashes[static_cast<size_t>(index)];
}

int32_t TProtectedRangeList::HashedCount() const {
  return static_cast<int32_t>(
      std::count_if(FHashes.begin(), FHashes.end(), [](const TXlsxPasswordHash& h) { return !h.IsEmpty(); }));
}

void TProtectedRangeList::ArrangeRanges(const std::function<bool(TXlsCellRange&)>& follow) {
  // Every new position is known before the list changes.
  std::vector<std::vector<TXlsCellRange>> areas(FList.size());
  // The loop variable is a copy, so follow can move it without touching the stored range. Areas
  // for which follow returns false are not collected.
  for (size_t i = 0; i < FList.size(); ++i)
    for (TXlsCellRange a : FList[i].Get_Ranges())
      if (follow(a)) areas[i].push_back(a);
  // Going backwards keeps areas[i] paired with FList[i], because Delete shifts only the ranges
  // behind i. If range 1 of three is emptied, 2 is updated first, 1 is deleted, and 0 still has
  // its index; going forwards, old range 2 would already sit at 1.
  for (size_t i = FList.size(); i-- > 0;) {
    if (areas[i].empty()) {
      Delete(static_cast<int32_t>(i));
      continue;
    }
    FList[i].Set_Ranges(areas[i]);
  }
}

void TProtectedRangeList::CheckIndex(int32_t index) const {
  if (index < 0 || index >= Get_Count()) RaiseArgEx();
}

void TProtectedRangeList::Delete(int32_t index) {
  CheckIndex(index);
  // The name is the key into the table and lives in the element erased next, so it has to be
  // removed first.
  FNames.Remove(FList[index].Name);
  FList.erase(FList.begin() + index);
  FHashes.erase(FHashes.begin() + index);
  // Later ranges moved down by one.
  for (int32_t i = index; i < Get_Count(); ++i) FNames.SetItem(FList[i].Name, i);
}

void TProtectedRangeList::Clear() {
  FList.clear();
  FHashes.clear();
  FNames.Clear();
}

TProtectedRange TProtectedRangeList::Get_Item(int32_t index) const {
  CheckIndex(index);
  return FList[index].Clone();
}

std::unique_ptr<TProtectedRangeList> TProtectedRangeList::Clone() const {
  auto copy = std::make_unique<TProtectedRangeList>();
  // Copying through Add rebuilds the name table with the same indexes and validates each range
  // again; the hash is passed along to stay with its range.
  for (size_t i = 0; i < FList.size(); ++i) copy->Add(FList[i], FHashes[i]);
  return copy;
}

// Sheet protection.

std::unique_ptr<TSheetProtection> TSheetProtection::Clone(const TSheetProtection* source) {
  auto copy = std::make_unique<TSheetProtection>();
  // Even without a source the result has a range list, made by the constructor, so the size and
  // save methods can use it without a null check.
  if (!source) return copy;
  copy->Protect = CloneRecord(source->Protect);
  copy->ScenProtect = CloneRecord(source->ScenProtect);
  copy->ObjProtect = CloneRecord(source->ObjProtect);
  copy->WindowProtect = CloneRecord(source->WindowProtect);
  copy->Password = CloneRecord(source->Password);
  copy->SheetProtect = CloneRecord(source->SheetProtect);
  copy->ProtectedRanges = source->ProtectedRanges->Clone();
  copy->Hash = source->Hash;
  return copy;
}

// Protect and ObjProtect count only when set and Password only when it has a value, while
// ScenProtect and WindowProtect count whenever present. SaveFirstPart repeats these conditions.
int64_t TSheetProtection::TotalSizeFirst() const {
  int64_t size = 0;
  if (IsSet(Protect.get())) size += Protect->TotalSize();
  size += SizeOf(ScenProtect);
  size += SizeOf(WindowProtect); // kept as read, as other programs wrote it
  if (IsSet(ObjProtect.get())) size += ObjProtect->TotalSize();
  if (HasHash(Password.get())) size += Password->TotalSize();
  return size;
}

void TSheetProtection::SaveFirstPart(IDataStream& dataStream, TSaveData& saveData) const {
  SaveIf(Protect, IsSet(Protect.get()), dataStream, saveData);
  SaveIf(ScenProtect, true, dataStream, saveData);
  SaveIf(WindowProtect, true, dataStream, saveData);
  SaveIf(ObjProtect, IsSet(ObjProtect.get()), dataStream, saveData);
  SaveIf(Password, HasHash(Password.get()), dataStream, saveData);
}

// A dialog sheet gets just the contents protection and the password; scenario, object and window
// records are left out of both size and output.
int64_t TSheetProtection::TotalSizeDialogSheet() const {
  int64_t size = 0;
  if (IsSet(Protect.get())) size += Protect->TotalSize();
  if (HasHash(Password.get())) size += Password->TotalSize();
  return size;
}

void TSheetProtection::SaveDialogSheetProtect(IDataStream& dataStream, TSaveData& saveData) const {
  SaveIf(Protect, IsSet(Protect.get()), dataStream, saveData);
  SaveIf(Password, HasHash(Password.get()), dataStream, saveData);
}

int64_t TSheetProtection::TotalSizeSecond(const TSaveData&) const {
  int64_t size = SizeOf(SheetProtect);
  // The size is worked out from the same range copies that SaveSecondPart hands to SaveRecord, so
  // both must walk the whole list.
  for (int32_t i = 0; i < ProtectedRanges->Get_Count(); ++i)
    size += TSheetProtectUserRangesRecord::Biff8Size(ProtectedRanges->Get_Item(i));
  return size;
}

void TSheetProtection::SaveSecondPart(IDataStream& dataStream, TSaveData& saveData) const {
  SaveIf(SheetProtect, true, dataStream, saveData);
  for (int32_t i = 0; i < ProtectedRanges->Get_Count(); ++i)
    TSheetProtectUserRangesRecord::SaveRecord(dataStream, ProtectedRanges->Get_Item(i));
}

TSheetProtectionOptions TSheetProtection::GetOptions() const {
  TSheetProtectionOptions o;
  o.Contents = IsSet(Protect.get());
  // Unlike contents, objects and scenarios read as protected when their record is missing. These
  // values stand only if there is no SheetProtect record, which overrides them below.
  o.Objects = !ObjProtect || ObjProtect->Get_Protected();
  o.Scenarios = !ScenProtect || ScenProtect->Get_Protected();
  // The order is part of the mapping and has to match the array in SetOptions: entry k - 3 belongs
  // to flag k - 1. So k = 3 joins CellFormatting to flag 2, and k = 15 joins SelectUnlockedCells
  // to flag 14.
  bool* const extra[] = {&o.CellFormatting,  &o.ColumnFormatting, &o.RowFormatting,     &o.InsertColumns,
                         &o.InsertRows,      &o.InsertHyperlinks, &o.DeleteColumns,     &o.DeleteRows,
                         &o.SelectLockedCells, &o.SortCellRange,  &o.EditAutoFilters,   &o.EditPivotTables,
                         &o.SelectUnlockedCells};
  if (SheetProtect) {
    // Flags 0 and 1 hold the opposite of the option: a set flag means objects or scenarios are not
    // protected.
    o.Objects = !SheetProtect->GetProtect(0);
    o.Scenarios = !SheetProtect->GetProtect(1);
    for (int32_t k = 3; k <= 15; ++k) *extra[k - 3] = SheetProtect->GetProtect(k - 1);
  } else {
    // Without the record, selecting cells is allowed; the other extra options keep the defaults of
    // the structure.
    o.SelectLockedCells = true;
    o.SelectUnlockedCells = true;
  }
  return o;
}

void TSheetProtection::SetOptions(const TSheetProtectionOptions& o) {
  Ensure(Protect).Set_Protected(o.Contents);
  Ensure(ScenProtect).Set_Protected(o.Scenarios);
  Ensure(ObjProtect).Set_Protected(o.Objects);
  TSheetProtectRecord& header = Ensure(SheetProtect);
  const bool extra[] = {o.CellFormatting,    o.ColumnFormatting, o.RowFormatting,   o.InsertColumns, o.InsertRows,
                        o.InsertHyperlinks,  o.DeleteColumns,    o.DeleteRows,      o.SelectLockedCells,
                        o.SortCellRange,     o.EditAutoFilters,  o.EditPivotTables, o.SelectUnlockedCells};
  // Objects and scenarios are stored twice, in their own records and inverted here. Both must be
  // written, since GetOptions prefers these flags whenever the record exists.
  header.SetProtect(0, !o.Objects);
  header.SetProtect(1, !o.Scenarios);
  for (int32_t k = 3; k <= 15; ++k) header.SetProtect(k - 1, extra[k - 3]);
}

void TSheetProtection::SetPassword(std::u16string_view password) {
  Ensure(Password).SetPassword(password);
  // The hash kept from a package belongs to the former password and must not outlive it.
  Hash = {};
}

} // namespace sarvex
