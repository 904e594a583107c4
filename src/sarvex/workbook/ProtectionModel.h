#pragma once
// Protection as the workbook model keeps it: the protection records of the workbook globals and
// of each sheet, and a sheet's list of protected ranges.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/Protection.h"
#include "sarvex/core/VevUtils.h"
#include "sarvex/records/XlsxPasswordHash.h"
#include "sarvex/records/ProtectionRecords.h"

namespace sarvex {

struct TSaveData;

class TWorkbookProtection : public TSarvexObject {
public:
  std::unique_ptr<TWindowProtectRecord> WindowProtect;
  std::unique_ptr<TProtectRecord> Protect;
  std::unique_ptr<TPasswordRecord> Password;
  std::unique_ptr<TProt4RevRecord> Prot4Rev;
  std::unique_ptr<TProt4RevPassRecord> Prot4RevPass;
  // The hashed passwords of an XLSX source, of the workbook and of its revisions.
  TXlsxPasswordHash WorkbookHash;
  TXlsxPasswordHash RevisionsHash;

  int64_t TotalSize() const;
  // Every record present, whatever its value.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const;

  TWorkbookProtectionOptions GetOptions() const;
  void SetOptions(const TWorkbookProtectionOptions& options);
  TSharedWorkbookProtectionOptions GetSharedOptions() const;
  void SetSharedOptions(const TSharedWorkbookProtectionOptions& options);
  // A non-zero password hash together with structure or window protection.
  bool HasWorkbookPassword() const;
  bool HasSharedWorkbookPassword() const;
  void SetWorkbookPassword(std::u16string_view password);
  void SetSharedWorkbookPassword(std::u16string_view password);
};

class TProtectedRangeList : public TSarvexObject {
public:
  TProtectedRangeList() = default;
  TProtectedRangeList(const TProtectedRangeList&) = delete;
  TProtectedRangeList& operator=(const TProtectedRangeList&) = delete;

  // Validates (messages 167, 170, 169), then keeps a copy; an XLSX source may give the range's
  // password as a hash of the package form.
  void Add(const TProtectedRange& range, const TXlsxPasswordHash& hash = {});
  void Delete(int32_t index);
  void Clear();
  int32_t Get_Count() const { return static_cast<int32_t>(FList.size()); }
  // A copy: changing it leaves the list alone.
  TProtectedRange Get_Item(int32_t index) const;
  std::unique_ptr<TProtectedRangeList> Clone() const;
  // The package-form password hash of the index-th range; empty for most.
  const TXlsxPasswordHash& Get_Hash(int32_t index) const;
  // Ranges whose password is such a hash, which a BIFF8 stream cannot hold.
  int32_t HashedCount() const;
  // Cells inserted, deleted or moved: every area follows as follow moves it (false: the area is
  // gone); a protected range left without areas is removed.
  void ArrangeRanges(const std::function<bool(TXlsCellRange&)>& follow);
  TProtectedRange Validate(const TProtectedRange& range, int32_t index) const;
  // A letter first, then letters, digits, "_", "." and spaces.
  static bool ValidateName(std::u16string_view name);

private:
  void CheckIndex(int32_t index) const;
  std::vector<TProtectedRange> FList;
  std::vector<TXlsxPasswordHash> FHashes;
  TCaseInsensitiveHashtableStrInt FNames;
};

class TSheetProtection : public TSarvexObject {
public:
  TSheetProtection() : ProtectedRanges(std::make_unique<TProtectedRangeList>()) {}

  std::unique_ptr<TProtectRecord> Protect;
  std::unique_ptr<TScenProtectRecord> ScenProtect;
  std::unique_ptr<TObjProtectRecord> ObjProtect;
  // Some writers protect the windows of each sheet as well; written back when set.
  std::unique_ptr<TWindowProtectRecord> WindowProtect;
  std::unique_ptr<TPasswordRecord> Password;
  std::unique_ptr<TSheetProtectRecord> SheetProtect;
  std::unique_ptr<TProtectedRangeList> ProtectedRanges;
  // The hashed password of an XLSX source.
  TXlsxPasswordHash Hash;

  // Copies of the source's records and ranges; an empty object without a source.
  static std::unique_ptr<TSheetProtection> Clone(const TSheetProtection* source);

  int64_t TotalSizeFirst() const;
  void SaveFirstPart(IDataStream& dataStream, TSaveData& saveData) const;
  int64_t TotalSizeDialogSheet() const;
  void SaveDialogSheetProtect(IDataStream& dataStream, TSaveData& saveData) const;
  int64_t TotalSizeSecond(const TSaveData& saveData) const;
  void SaveSecondPart(IDataStream& dataStream, TSaveData& saveData) const;

  TSheetProtectionOptions GetOptions() const;
  // Creates every missing record, then stores the options.
  void SetOptions(const TSheetProtectionOptions& options);
  void SetPassword(std::u16string_view password);
};

} // namespace sarvex
