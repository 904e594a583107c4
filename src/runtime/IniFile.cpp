/*
 * Keeps the sections and keys of a settings file in memory, in file order, and writes them back
 * only when asked. Loading decodes the bytes, splits them into lines and files each key under the
 * section header last seen. Lookups are linear scans that stop at the first match, so of repeated
 * keys the first one counts. Comments and lines that fit no form are not stored and so do not come
 * back when the file is written.
 */
#include "runtime/IniFile.h"

#include "runtime/StrUtils.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvaine::runtime {

namespace {

bool NeedsQuotes(std::u16string_view v) {
  if (v.empty()) return false;
  // Loading trims values and strips outer quotes, so a blank at either end or a leading quote
  // could be lost if written bare.
  if (v.front() <= u' ' || v.back() <= u' ' || v.front() == u'"') return true;
  for (char16_t c : v)
    if (c == u'\r' || c == u'\n') return true;
  return false;
}

// A line feed between a and b becomes the four characters a\nb within quotes, which keeps the
// value on one line.
std::u16string Quote(std::u16string_view v) {
  std::u16string out = u"\"";
  for (char16_t c : v) {
    switch (c) {
    case u'\\': out += u"\\\\"; break;
    case u'"': out += u"\\\""; break;
    case u'\n': out += u"\\n"; break;
    case u'\r': out += u"\\r"; break;
    default: out.push_back(c);
    }
  }
  out.push_back(u'"');
  return out;
}

// The inverse of Quote for a value between double quotes; any other text is taken as it stands.
std::u16string Unquote(std::u16string_view v) {
  // A lone double quote is too short to be a pair and stays text.
  if (v.size() < 2 || v.front() != u'"' || v.back() != u'"') return std::u16string(v);
  std::u16string out;
  const std::u16string_view body = v.substr(1, v.size() - 2);
  for (size_t i = 0; i < body.size(); ++i) {
    char16_t c = body[i];
    if (c == u'\\' && i + 1 < body.size()) {
      const char16_t n = body[++i];
      c = n == u'n' ? u'\n' : n == u'r' ? u'\r' : n;
    }
    out.push_back(c);
  }
  return out;
}

} // namespace

TMemIniFile::TMemIniFile(std::string path) : FFileName(std::move(path)) {
  struct stat st {};
  // A missing file gives an object without sections; any other failure goes on to the read.
  if (::stat(FFileName.c_str(), &st) != 0 && errno == ENOENT) return;
  const std::string bytes = ReadFileBytes(FFileName);
  Parse(DecodeText(bytes, AnsiCodePage).Text);
}

void TMemIniFile::Parse(std::u16string_view text) {
  TSection* current = nullptr;
  for (const std::u16string& raw : SplitLines(text)) {
    const std::u16string line = Trim(raw);
    if (line.empty() || line.front() == u';') continue;
    if (line.front() == u'[' && line.back() == u']') {
      const std::u16string name = Trim(std::u16string_view(line).substr(1, line.size() - 2));
      current = FindSection(name);
      if (!current) {
        FSections.push_back({name, {}});
        // Adding to FSections may move its elements, so the pointer is taken again; a header seen
        // before continues its earlier section.
        current = &FSections.back();
      }
      continue;
    }
    // Only the first = splits, so a value may contain more of them.
    const size_t eq = line.find(u'=');
    if (!current || eq == std::u16string::npos) continue;
    const std::u16string key = Trim(std::u16string_view(line).substr(0, eq));
    if (key.empty()) continue;
    current->Values.emplace_back(key, Unquote(Trim(std::u16string_view(line).substr(eq + 1))));
  }
}

// The pointer holds only until sections are added or erased.
const TMemIniFile::TSection* TMemIniFile::FindSection(std::u16string_view name) const {
  for (const TSection& s : FSections)
    if (SameText(s.Name, name)) return &s;
  return nullptr;
}

TMemIniFile::TSection* TMemIniFile::FindSection(std::u16string_view name) {
  for (TSection& s : FSections)
    if (SameText(s.Name, name)) return &s;
  return nullptr;
}

bool TMemIniFile::SectionExists(std::u16string_view section) const { return FindSection(section) != nullptr; }

bool TMemIniFile::ValueExists(std::u16string_view section, std::u16string_view key) const {
  if (const TSection* s = FindSection(section))
    for (const auto& kv : s->Values)
      if (SameText(kv.first, key)) return true;
  return false;
}

std::u16string TMemIniFile::ReadString(std::u16string_view section, std::u16string_view key,
                                       std::u16string_view def) const {
  if (const TSection* s = FindSection(section))
    for (const auto& kv : s->Values)
      if (SameText(kv.first, key)) return kv.second;
  return std::u16string(def);
}

void TMemIniFile::WriteString(std::u16string_view section, std::u16string_view key,
                              std::u16string_view value) {
  TSection* s = FindSection(section);
  if (!s) {
    FSections.push_back({std::u16string(section), {}});
    s = &FSections.back();
  }
  // Replaces the first match, the one ReadString returns, and otherwise appends, so existing keys
  // keep their order.
  for (auto& kv : s->Values)
    if (SameText(kv.first, key)) {
      kv.second = value;
      return;
    }
  s->Values.emplace_back(std::u16string(key), std::u16string(value));
}

std::vector<std::u16string> TMemIniFile::ReadSection(std::u16string_view section) const {
  std::vector<std::u16string> keys;
  if (const TSection* s = FindSection(section))
    for (const auto& kv : s->Values) keys.push_back(kv.first);
  return keys;
}

// Removes every repeat of the key; if one stayed, lookups would find it in place of the deleted
// one.
void TMemIniFile::DeleteKey(std::u16string_view section, std::u16string_view key) {
  if (TSection* s = FindSection(section))
    std::erase_if(s->Values, [&](const auto& kv) { return SameText(kv.first, key); });
}

void TMemIniFile::EraseSection(std::u16string_view section) {
  std::erase_if(FSections, [&](const TSection& s) { return SameText(s.Name, section); });
}

std::string TMemIniFile::ToText() const {
  std::u16string text;
  for (const TSection& s : FSections) {
    text += u"[" + s.Name + u"]\n";
    for (const auto& kv : s.Values)
      text += kv.first + u"=" + (NeedsQuotes(kv.second) ? Quote(kv.second) : kv.second) + u"\n";
    text += u"\n";
  }
  return Utf16ToUtf8(text);
}

void TMemIniFile::UpdateFile() const {
  // Settings are private to the user: a new file starts as 0600, and the atomic write keeps the
  // mode of the file it replaces.
  const int fd = ::open(FFileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // A negative fd is expected when the file exists, as O_EXCL refuses it; the descriptor serves
  // only to create the file.
  if (fd >= 0) ::close(fd);
  WriteFileAtomically(FFileName, ToText());
}

} // namespace morvaine::runtime
