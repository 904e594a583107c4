#pragma once
// The comment authors of one sheet, numbered 0, 1, 2 ... in the order they are first added.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sarvex {

class TNoteAuthorList {
public:
  // Names compare exactly; a name already present keeps its id.
  void AddAuthor(std::u16string_view name) {
    std::u16string key(name);
    if (FIds.count(key)) return;
    FIds.emplace(key, static_cast<int32_t>(FNames.size()));
    FNames.push_back(std::move(key));
  }
  // The name must have been added.
  int32_t GetId(std::u16string_view name) const { return FIds.at(std::u16string(name)); }
  const std::vector<std::u16string>& AuthorsById() const { return FNames; }
  int32_t Get_Count() const { return static_cast<int32_t>(FNames.size()); }

private:
  std::unordered_map<std::u16string, int32_t> FIds;
  std::vector<std::u16string> FNames;
};

} // namespace sarvex
