#pragma once
// Protection settings passed between the workbook API and the file readers and writers: the
// option records of workbook, shared-workbook and sheet protection, protected ranges, and the
// per-file protection object with its password request event. Password texts held here are
// never logged or printed; only the file formats store them.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "sarvex/core/EventArgs.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/XlsCellRange.h"

namespace sarvex {

class TExcelFile;

struct TWorkbookProtectionOptions {
  bool Window = false;
  bool Structure = false;
  static TWorkbookProtectionOptions Create() { return {}; }
  bool operator==(const TWorkbookProtectionOptions&) const = default;
};

struct TSharedWorkbookProtectionOptions {
  bool SharingWithTrackChanges = false;
  static TSharedWorkbookProtectionOptions Create() { return {}; }
  bool operator==(const TSharedWorkbookProtectionOptions&) const = default;
};

struct TSheetProtectionOptions {
  bool Contents = false;
  bool Objects = false;
  bool Scenarios = false;
  bool CellFormatting = false;
  bool ColumnFormatting = false;
  bool RowFormatting = false;
  bool InsertColumns = false;
  bool InsertRows = false;
  bool InsertHyperlinks = false;
  bool DeleteColumns = false;
  bool DeleteRows = false;
  bool SelectLockedCells = false;
  bool SortCellRange = false;
  bool EditAutoFilters = false;
  bool EditPivotTables = false;
  bool SelectUnlockedCells = false;
  static TSheetProtectionOptions Create() { return {}; }
  bool operator==(const TSheetProtectionOptions&) const = default;
};

// A range of cells that may be edited on a protected sheet, with its own password.
class TProtectedRange {
public:
  static TProtectedRange Create() { return {}; }
  // A copy; the range list and the descriptor bytes are copies of their own.
  TProtectedRange Clone() const { return *this; }

  // The password as typed; emptied whenever a hash is set.
  const std::u16string& Password() const { return FPassword; }
  void Set_Password(std::u16string value) { FPassword = std::move(value); }

  const std::vector<TXlsCellRange>& Get_Ranges() const { return FRanges; }
  // Copies the ranges; raises "cannot be null" for no ranges ("aRanges") and for an empty
  // range at position i ("aRanges[i]").
  void Set_Ranges(std::span<const TXlsCellRange> aRanges);

  std::u16string Name;

  const std::u16string& Get_PasswordHash() const { return FPasswordHash; }
  void Set_PasswordHash(std::u16string value) {
    FPasswordHash = std::move(value);
    FPassword.clear();
  }

  // Carried and compared only.
  std::u16string ExtraText;
  std::u16string SecurityDescriptor;

  const std::vector<uint8_t>& Get_SecurityDescriptorXLS() const { return FSecurityDescriptorXLS; }
  // Stores a copy; no bytes clear the field.
  void Set_SecurityDescriptorXLS(std::span<const uint8_t> bytes) {
    FSecurityDescriptorXLS.assign(bytes.begin(), bytes.end());
  }

  // Absent and empty range lists are equal; otherwise the lists match position by position.
  static bool SameRanges(std::span<const TXlsCellRange> a, std::span<const TXlsCellRange> b);
  static bool Equals(const TProtectedRange& a, const TProtectedRange& b);
  bool operator==(const TProtectedRange& other) const { return Equals(*this, other); }

private:
  std::u16string FPassword;
  std::vector<TXlsCellRange> FRanges;
  std::u16string FPasswordHash;
  std::vector<uint8_t> FSecurityDescriptorXLS;
};

// What a password request handler receives: it sets Password for the workbook being opened.
class TOnPasswordEventArgs : public EventArgs {
public:
  explicit TOnPasswordEventArgs(TExcelFile* aXls) : FXls(aXls) {}
  std::u16string Password;
  TExcelFile* Xls() const { return FXls; }

private:
  TExcelFile* FXls; // not owned
};

using TOnPasswordEvent = std::function<void(TSarvexObject* sender, TOnPasswordEventArgs& e)>;

// How an XLS file is encrypted when it is saved with a password.
inline constexpr int32_t EncryptionTypeXor = 0;      // XOR obfuscation
inline constexpr int32_t EncryptionTypeStandard = 1; // RC4

// The AES key size of an XLSX save with a password.
enum TEncryptionAlgorithm : int32_t {
  EncryptionAlgorithmAes128 = 0,
  EncryptionAlgorithmAes192 = 1,
  EncryptionAlgorithmAes256 = 2,
};

// The protection settings of one file. The owner is not owned.
class TProtection : public TSarvexObject {
public:
  explicit TProtection(TExcelFile* owner) : FXls(owner) {}
  TExcelFile* Owner() const { return FXls; }
  void SetOwner(TExcelFile* owner) { FXls = owner; }

  const std::u16string& OpenPassword() const { return FOpenPassword; }
  void Set_OpenPassword(std::u16string value) { FOpenPassword = std::move(value); }

  // The method of an XLS save with a password: RC4 for new settings; opening an encrypted
  // file sets the method it was encrypted with, so that a save keeps it. A value other than
  // the two types makes an encrypted XLS save fail.
  int32_t EncryptionType() const { return FEncryptionType; }
  void Set_EncryptionType(int32_t value) { FEncryptionType = value; }
  // The key size of an XLSX save with a password: 128-bit keys for new settings. A value other
  // than the three makes an encrypted XLSX save fail.
  int32_t EncryptionAlgorithm() const { return FEncryptionAlgorithm; }
  void Set_EncryptionAlgorithm(int32_t value) { FEncryptionAlgorithm = value; }

  // The owning file's answers.
  bool Get_RecommendReadOnly() const;
  bool Get_HasWorkbookPassword() const;
  bool Get_HasSharedWorkbookPassword() const;

  TOnPasswordEvent OnPassword;
  bool AssignedOnPassword() const { return static_cast<bool>(OnPassword); }
  // Calls the handler when one is set; the readers then use the password it left in e.
  void DoOnPassword(TOnPasswordEventArgs& e) {
    if (OnPassword) OnPassword(this, e);
  }

private:
  int32_t FEncryptionType = EncryptionTypeStandard;
  int32_t FEncryptionAlgorithm = EncryptionAlgorithmAes128;
  std::u16string FOpenPassword;
  TExcelFile* FXls; // not owned
};

} // namespace sarvex
