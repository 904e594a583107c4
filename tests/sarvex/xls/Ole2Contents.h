#pragma once
// The storages and streams of a compound file as the library's reader sees them: each stream by
// its path below the root ("A/B/name") with its bytes, each storage by its path and a "/".
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/xls/Ole2File.h"

namespace sarvex::test {

inline std::map<std::u16string, std::vector<uint8_t>> Ole2Contents(const std::vector<uint8_t>& bytes) {
  morvaine::runtime::TReadOnlyMemoryStream stream(bytes);
  TOle2File file(stream);
  std::map<std::u16string, std::vector<uint8_t>> out;
  for (const TOle2Entry& entry : file.ListEntries()) {
    std::u16string path;
    for (const std::u16string& part : entry.Path) path += (path.empty() ? u"" : u"/") + part;
    if (entry.Type == STGTY::Storage) {
      out[path + u"/"] = {};
      continue;
    }
    file.SelectStreamAt(entry.Index);
    std::vector<uint8_t> data(static_cast<size_t>(file.Length()));
    file.Read(data);
    out[path] = std::move(data);
  }
  return out;
}

} // namespace sarvex::test
