#pragma once
// The entries of a zip archive: one record per entry, kept in archive order and found by name.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/DateUtils.h"

namespace sarvex {

using morvaine::runtime::TDateTime;

struct TZipFileInfo {
  std::u16string Name; // "/" separates folders
  int32_t Method = 0;  // 0 stored, 8 deflated
  int64_t LocalHeaderOffset = 0;
  TDateTime DateTime = 0;
  uint32_t Crc32 = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
};

class TZipFileList {
public:
  explicit TZipFileList(bool caseInsensitive) : FCaseInsensitive(caseInsensitive) {}

  // Appends the entry; a later entry of the same name is the one found by name.
  TZipFileInfo& Add(std::unique_ptr<TZipFileInfo> info);
  // Null when absent.
  TZipFileInfo* Find(std::u16string_view name) const;
  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  TZipFileInfo& operator[](int32_t index) const { return *FList.at(static_cast<size_t>(index)); }
  // "Invalid Index." on an empty list.
  TZipFileInfo& Last() const;
  void Clear();

private:
  std::u16string Key(std::u16string_view name) const;

  bool FCaseInsensitive;
  std::vector<std::unique_ptr<TZipFileInfo>> FList;
  std::unordered_map<std::u16string, TZipFileInfo*> FByName;
};

// MS-DOS date and time fields. Years outside 1980 to 2107 give 0 and 0.
void SetFileDateTime(TDateTime value, uint16_t& dosDate, uint16_t& dosTime);
// Fields kept in range; a day the month lacks (31 April) gives 0, as if no date were stored.
TDateTime ZipDateTime(uint16_t dosDate, uint16_t dosTime);

} // namespace sarvex
