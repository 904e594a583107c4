#pragma once
// Finds the shape or group container an object index and an object path name: "\3\1" (object 3,
// counted from 1, then child positions counted from 0), "1\0" (child positions below the object
// of the index), "@Name" (the shape of that name) or "|1025" (the shape of that id).
#include <cstdint>
#include <string>
#include <string_view>

namespace sarvex {

class TEscherContainerRecord;
class TEscherDwgCache;

struct TEscherNavigator {
  // objectIndex counts from 0 among the drawing's objects. A path that names nothing raises
  // "Can't find the ObjectPath "{0}". "; a top-level object without a container gives null.
  static TEscherContainerRecord* Navigate(TEscherDwgCache& dwgCache, int32_t objectIndex, std::u16string_view path);
  // The walk of path's child positions from container.
  static TEscherContainerRecord* Navigate(TEscherContainerRecord* container, std::u16string_view path);
  // Takes the object number (made 0-based; -2 for no number) off an absolute path.
  static void ReadAbsolutePath(int32_t& objectIndex, std::u16string& path);
};

} // namespace sarvex
