/*
 * Keeps settings as text in ini files and converts them to and from typed values. The single-value
 * writers all end in WriteString, which changes the ini in memory and calls Changed; that writes
 * the file at once, or leaves it to the outermost EndUpdate while an update is open. Typed reads
 * ask ValueStored first and fall back to the caller's default when the text does not parse. Until
 * AssignFile has opened an ini, writes do nothing. InitStorage picks the two files and assigns
 * them.
 */
#include "app/Storage.h"

#include "runtime/FileName.h"
#include "runtime/IniFile.h"
#include "runtime/StrUtils.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace morvaine {

using namespace runtime;

namespace {

constexpr std::u16string_view MainSection = u"main";

std::string Narrow(std::u16string_view s) { return Utf16ToUtf8(s); }

// Creates the folder and any missing parents; new folders are private to the user.
void ForceDirectories(const std::string& path) {
  if (path.empty()) return;
  // Each prefix that ends at a separator is made in turn: "/a/b" gives "/a", then "/a/b". Starting
  // at 1 skips the empty prefix before a leading "/".
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const std::string part = path.substr(0, pos);
    struct stat st {};
    if (::stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) throw EFileError(part, std::strerror(ENOTDIR));
      continue;
    }
    // EEXIST is accepted because another process may create the folder between the stat and the
    // mkdir.
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) throw EFileError(part, std::strerror(errno));
  }
}

std::u16string WithTrailingSeparator(std::u16string s) {
  if (s.empty() || s.back() != u'/') s.push_back(u'/');
  return s;
}

} // namespace

TStorage::TStorage() = default;

TStorage::~TStorage() {
  try {
    ReleaseIni();
  } catch (...) {
    // Nothing can be reported while the program ends; the last successful write stands.
  }
}

// If writing the old file throws, the new path is not taken and the store is left without an ini.
void TStorage::AssignFile(const std::u16string& path) {
  ReleaseIni();
  FIniFileName = path;
  FIni = std::make_unique<TMemIniFile>(Narrow(path));
  Flush();
}

void TStorage::Flush() {
  if (!FIni) return;
  FIni->UpdateFile();
  // Cleared only after UpdateFile returns, so a write that throws leaves the change marked for the
  // next attempt.
  FModified = false;
}

void TStorage::EndUpdate() {
  // After two BeginUpdate calls the first EndUpdate only lowers the count to 1; the second writes.
  // A surplus call is ignored, so the count never goes below 0.
  if (FUpdateCount > 0 && --FUpdateCount == 0) Flush();
}

void TStorage::Changed() {
  FModified = true;
  if (FUpdateCount == 0) Flush();
}

void TStorage::ReleaseIni() {
  if (!FIni) return;
  // The file already holds every value unless a write has not reached it yet.
  std::unique_ptr<TMemIniFile> ini = std::move(FIni);
  const bool modified = std::exchange(FModified, false);
  if (modified) ini->UpdateFile();
}

// A pending change is written before the file is opened again, so it survives the reload.
void TStorage::Reload() {
  ReleaseIni();
  if (!FIniFileName.empty()) FIni = std::make_unique<TMemIniFile>(Narrow(FIniFileName));
}

std::u16string TStorage::StorageFolder() const { return ExtractFilePath(FIniFileName); }

bool TStorage::ValueStored(std::u16string_view key) const { return FIni && FIni->ValueExists(MainSection, key); }

void TStorage::DeleteValue(std::u16string_view key) {
  if (!FIni) return;
  FIni->DeleteKey(MainSection, key);
  Changed();
}

std::u16string TStorage::ReadString(std::u16string_view key, std::u16string_view def) const {
  return FIni ? FIni->ReadString(MainSection, key, def) : std::u16string(def);
}

int32_t TStorage::ReadInteger(std::u16string_view key, int32_t def) const {
  if (!ValueStored(key)) return def;
  int32_t v = 0;
  return TryStrToInt(ReadString(key, u""), v) ? v : def;
}

bool TStorage::ReadBoolean(std::u16string_view key, bool def) const {
  if (!ValueStored(key)) return def;
  int32_t v = 0;
  // Any nonzero integer reads as true, not only the "1" that WriteBoolean stores.
  return TryStrToInt(ReadString(key, u""), v) ? v != 0 : def;
}

double TStorage::ReadFloat(std::u16string_view key, double def) const {
  if (!ValueStored(key)) return def;
  const std::string s = Narrow(Trim(ReadString(key, u"")));
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first character it cannot use, so "1.5x" is caught by the end check;
  // it also accepts "inf" and "nan", which isfinite turns away.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty() || !std::isfinite(v)) return def;
  return v;
}

TDateTime TStorage::ReadDate(std::u16string_view key, TDateTime def) const {
  if (!ValueStored(key)) return def;
  const std::string s = Narrow(Trim(ReadString(key, u"")));
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0, dateEnd = -1, timeEnd = -1;
  // %n is not counted in the result, so n is 3 for a date alone and 7 with a full time.
  // "2024-01-05 10:20" gives 5 and therefore def.
  const int n = std::sscanf(s.c_str(), "%4d-%2d-%2d%n %2d:%2d:%2d.%3d%n", &y, &mo, &d, &dateEnd, &h, &mi, &sec, &ms,
                            &timeEnd);
  // Nothing may follow the date or the time.
  const int used = n == 3 ? dateEnd : n == 7 ? timeEnd : -1;
  if (used < 0 || static_cast<size_t>(used) != s.size()) return def;
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(y, mo, d, date)) return def;
  if (n == 7 && !TryEncodeTime(h, mi, sec, ms, time)) return def;
  // Before day zero the fraction still counts the time forward from midnight while the day is
  // negative: day -2 at 06:00 is -2.25.
  return date < 0 ? date - time : date + time;
}

void TStorage::WriteString(std::u16string_view key, std::u16string_view value) {
  if (!FIni) return;
  FIni->WriteString(MainSection, key, value);
  Changed();
}

void TStorage::WriteInteger(std::u16string_view key, int32_t value) { WriteString(key, IntToStr(value)); }

void TStorage::WriteBoolean(std::u16string_view key, bool value) { WriteString(key, value ? u"1" : u"0"); }

void TStorage::WriteFloat(std::u16string_view key, double value) {
  char buf[64];
  // to_chars ignores the locale and gives the shortest text that from_chars reads back as the same
  // double.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  WriteString(key, Utf8ToUtf16(std::string_view(buf, ec == std::errc() ? end - buf : 0)));
}

void TStorage::WriteDate(std::u16string_view key, TDateTime value) {
  const TDateParts d = DecodeDate(value);
  const TTimeParts t = DecodeTime(value);
  char buf[64];
  // Midnight is stored as the date alone; both forms match what ReadDate accepts.
  if (t.Hour == 0 && t.Minute == 0 && t.Second == 0 && t.Millisecond == 0)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.Year, d.Month, d.Day);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.Year, d.Month, d.Day, t.Hour,
                  t.Minute, t.Second, t.Millisecond);
  WriteString(key, FromAscii(buf));
}

void TStorage::ReadStringList(std::u16string_view key, std::vector<std::u16string>& list) const {
  if (!FIni) return;
  list.clear();
  const std::u16string section = std::u16string(MainSection) + u"_" + std::u16string(key);
  // The count comes from a file: items past the last numbered key that is really there are
  // not made up, so a huge count cannot make a huge list.
  int32_t present = 0;
  for (const std::u16string& k : FIni->ReadSection(section)) {
    int32_t i = 0;
    // Ends as the highest numbered key plus one; the INT32_MAX test keeps that sum from
    // overflowing. With keys "0", "1" and "5" and a stored count of 1000, six items are read, the
    // absent ones as empty texts.
    if (TryStrToInt(k, i) && i >= present && i < INT32_MAX) present = i + 1;
  }
  const int32_t n = std::min(ReadInteger(key, 0), present);
  for (int32_t i = 0; i < n; ++i) list.push_back(FIni->ReadString(section, IntToStr(i), u""));
}

void TStorage::WriteStringList(std::u16string_view key, const std::vector<std::u16string>& list) {
  if (!FIni) return;
  const std::u16string section = std::u16string(MainSection) + u"_" + std::u16string(key);
  if (list.empty())
    FIni->DeleteKey(MainSection, key);
  else
    FIni->WriteString(MainSection, key, IntToStr(static_cast<int64_t>(list.size())));
  // Without this, items of a longer earlier list would stay behind the new ones.
  FIni->EraseSection(section);
  for (size_t i = 0; i < list.size(); ++i) FIni->WriteString(section, IntToStr(static_cast<int64_t>(i)), list[i]);
  Changed();
}

TStorages::TStorages() = default;

TStorages::~TStorages() {
  // Members are destroyed in reverse order of declaration, which would release the maker-wide
  // store first; the explicit resets turn that round.
  FStorage.reset();
  FVantorelStorage.reset();
}

TStorage& TStorages::Storage() {
  if (!FStorage) FStorage = std::make_unique<TStorage>();
  return *FStorage;
}

TStorage& TStorages::VantorelStorage() {
  if (!FVantorelStorage) FVantorelStorage = std::make_unique<TStorage>();
  return *FVantorelStorage;
}

void TStorages::InitStorage(const std::u16string& productName, const std::u16string& applicationSupport) {
  const std::u16string base = WithTrailingSeparator(applicationSupport);
  const std::u16string makerFolder = base + u"Vantorel/";
  const std::u16string productFile = productName + u".ini";
  const std::u16string makerFile = u"vantorel.ini";

  std::u16string productDir = base;
  // The two files are placed independently: with only "vantorel.ini" in the base folder, that one
  // stays there and the product file goes to the sub-folder.
  if (!FileExists(base + productFile)) {
    productDir = makerFolder;
    ForceDirectories(Narrow(productDir));
  }
  std::u16string makerDir = base;
  if (!FileExists(base + makerFile)) {
    makerDir = makerFolder;
    ForceDirectories(Narrow(makerDir));
  }
  Storage().AssignFile(productDir + productFile);
  VantorelStorage().AssignFile(makerDir + makerFile);
}

} // namespace morvaine
