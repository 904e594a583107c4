/*
 * Keeps the entries of a zip archive in archive order and finds them by name, and converts times
 * to and from MS-DOS fields. The list owns the entries and the map merely points into it, so both
 * are cleared together. Add and Find build their keys the same way, so case is ignored in both or
 * in neither.
 */
#include "sarvex/xlsx/ZipFileList.h"

#include "sarvex/core/SarvexException.h"

#include <algorithm>
#include <unicode/uchar.h>

namespace sarvex {

namespace rt = morvaine::runtime;

std::u16string TZipFileList::Key(std::u16string_view name) const {
  std::u16string key(name);
  if (FCaseInsensitive)
    for (auto& c : key) c = static_cast<char16_t>(u_toupper(c));
  return key;
}

TZipFileInfo& TZipFileList::Add(std::unique_ptr<TZipFileInfo> info) {
  TZipFileInfo& added = *info;
  FByName[Key(added.Name)] = &added;
  FList.push_back(std::move(info));
  return added;
}

TZipFileInfo* TZipFileList::Find(std::u16string_view name) const {
  const auto it = FByName.find(Key(name));
  return it == FByName.end() ? nullptr : it->second;
}

TZipFileInfo& TZipFileList::Last() const {
  if (FList.empty()) throw ESarvexException(u"Invalid Index.");
  return *FList.back();
}

void TZipFileList::Clear() {
  FByName.clear();
  FList.clear();
}

void SetFileDateTime(TDateTime value, uint16_t& dosDate, uint16_t& dosTime) {
  const auto d = rt::DecodeDate(value);
  if (d.Year < 1980 || d.Year > 2107) {
    dosDate = 0;
    dosTime = 0;
    return;
  }
  const auto t = rt::DecodeTime(value);
  dosDate = static_cast<uint16_t>(d.Day + 32 * d.Month + 512 * (d.Year - 1980));
  // Seconds are stored in steps of two: 13:45:31 gives 15 + 1440 + 26624 = 28079, which reads back
  // as 13:45:30.
  dosTime = static_cast<uint16_t>(t.Second / 2 + 32 * t.Minute + 2048 * t.Hour);
}

TDateTime ZipDateTime(uint16_t dosDate, uint16_t dosTime) {
  const int year = std::clamp(dosDate / 512 + 1980, 1980, 9999);
  const int month = std::clamp((dosDate / 32) % 16, 1, 12);
  // Day 0 becomes 1, but a day past the month's end is left for TryEncodeDate to refuse.
  const int day = dosDate % 32 == 0 ? 1 : dosDate % 32;
  const int hour = std::clamp(dosTime / 2048, 0, 23);
  const int minute = std::clamp((dosTime / 32) % 64, 0, 59);
  const int second = std::clamp(2 * (dosTime % 32), 0, 59);
  TDateTime date = 0, time = 0;
  if (!rt::TryEncodeDate(year, month, day, date)) return 0;
  rt::TryEncodeTime(hour, minute, second, 0, time);
  return date + time;
}

} // namespace sarvex
