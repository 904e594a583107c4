/*
 * Gathers distinct colours in a hash map from colour to flag. Iteration strips the flags and
 * yields the colours alone, in the map's unspecified order. Adding a colour during such a loop may
 * invalidate its iterators.
 */
#pragma once
// The colours that the palette optimisation collects, each with a flag that, once true, stays.
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace sarvex {

class TUsedColorDictionary {
public:
  void AddColor(uint32_t color, bool flag) {
    // A true flag overwrites, a false one only inserts: adding 5 with true and then with false
    // leaves it true.
    if (flag)
      FColors.insert_or_assign(color, true);
    else
      FColors.try_emplace(color, false);
  }
  bool Contains(uint32_t color) const { return FColors.contains(color); }
  bool GetFlag(uint32_t color) const {
    auto found = FColors.find(color);
    return found != FColors.end() && found->second;
  }
  int32_t Count() const { return static_cast<int32_t>(FColors.size()); }
  // The colours collected.
  auto begin() const { return KeyIterator{FColors.begin()}; }
  auto end() const { return KeyIterator{FColors.end()}; }

private:
  using TMap = std::unordered_map<uint32_t, bool>;
  struct KeyIterator {
    TMap::const_iterator It;
    uint32_t operator*() const { return It->first; }
    KeyIterator& operator++() {
      ++It;
      return *this;
    }
    bool operator!=(const KeyIterator& other) const { return It != other.It; }
  };

  TMap FColors;
};

} // namespace sarvex
