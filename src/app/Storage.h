#pragma once
// The program's persistent settings: key/value stores over ini files, every single value in the
// section "main". Two stores exist, the product's own and one shared by the maker's products;
// TStorages owns both and chooses their files.
#include "runtime/DateUtils.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvaine::runtime {
class TMemIniFile;
}

namespace morvaine {

class TStorage {
public:
  TStorage();
  ~TStorage(); // writes the file when a change has not reached it yet; a failure there is dropped
  TStorage(const TStorage&) = delete;
  TStorage& operator=(const TStorage&) = delete;

  // Releases the current ini (writing it first), opens path (an absent file gives an empty ini)
  // and writes it at once, which creates the file. Throws EFileError.
  void AssignFile(const std::u16string& path);
  // Writes the file.
  void Flush();
  // Releases the ini, writing the file first when a change has not reached it yet.
  void ReleaseIni();
  void Reload();

  std::u16string FileName() const { return FIniFileName; }
  // The folder of the file, with its trailing separator.
  std::u16string StorageFolder() const;

  bool ValueStored(std::u16string_view key) const;
  void DeleteValue(std::u16string_view key);

  // The value of key in "main", or def when absent, unreadable as the type, or no file assigned.
  std::u16string ReadString(std::u16string_view key, std::u16string_view def) const;
  int32_t ReadInteger(std::u16string_view key, int32_t def) const;
  bool ReadBoolean(std::u16string_view key, bool def) const;
  double ReadFloat(std::u16string_view key, double def) const;
  runtime::TDateTime ReadDate(std::u16string_view key, runtime::TDateTime def) const;

  // Between BeginUpdate and the matching EndUpdate, writes change the values in memory only; the
  // outermost EndUpdate writes the file once (throws EFileError like Flush).
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

  // Store the value in "main" and write the file (see BeginUpdate); nothing without a file.
  void WriteString(std::u16string_view key, std::u16string_view value);
  void WriteInteger(std::u16string_view key, int32_t value);
  void WriteBoolean(std::u16string_view key, bool value);
  void WriteFloat(std::u16string_view key, double value);
  void WriteDate(std::u16string_view key, runtime::TDateTime value);

  // A list is its count under key in "main" and its items under "0", "1", ... in "main_" + key.
  void ReadStringList(std::u16string_view key, std::vector<std::u16string>& list) const;
  void WriteStringList(std::u16string_view key, const std::vector<std::u16string>& list);

private:
  std::u16string FIniFileName;
  std::unique_ptr<runtime::TMemIniFile> FIni;
  int FUpdateCount = 0;
  // A value changed since the file was last written.
  bool FModified = false;

  // Writes the file unless an update is open.
  void Changed();
};

// The product store and the maker-wide store. Each is created on first use.
class TStorages {
public:
  TStorages();
  ~TStorages(); // the product store is written and released first, then the maker-wide one
  TStorages(const TStorages&) = delete;
  TStorages& operator=(const TStorages&) = delete;

  TStorage& Storage();
  TStorage& VantorelStorage();

  // Chooses the folders under applicationSupport (the user's settings folder) and assigns both
  // files: a "<product>.ini" or "vantorel.ini" lying directly in applicationSupport is used in
  // place, otherwise the file lives in its "Vantorel" sub-folder, created when missing (0700).
  // Throws EFileError when a folder or file cannot be created.
  void InitStorage(const std::u16string& productName, const std::u16string& applicationSupport);

private:
  std::unique_ptr<TStorage> FStorage;
  std::unique_ptr<TStorage> FVantorelStorage;
};

} // namespace morvaine
