/*
 * Resolves a textual object path to a drawing container. The cache overload of Navigate first
 * settles the starting point: a name or id lookup ends the search at once, while an absolute path
 * replaces the object index given by the caller. What remains of the path is then walked one child
 * position at a time. Failures along the way go through one function that raises the error with
 * the path as the caller gave it.
 */
#include "sarvex/drawing/EscherNavigator.h"

#include "runtime/AsciiText.h"

#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherRecord.h"

namespace sarvex {

namespace {

// "Can't find the ObjectPath "{0}". "
constexpr XlsErr ErrObjectPathNotFound{56};

// Being noreturn, it lets callers use a pointer or index right after the check that leads here.
[[noreturn]] void NotFound(std::u16string_view fullPath) {
  XlsMessages::ThrowException(ErrObjectPathNotFound, {std::u16string(fullPath)});
}

// A whole number of at most nine digits, else -1.
int32_t Number(std::u16string_view text) {
  return static_cast<int32_t>(morvaine::runtime::DigitsValue(text, 9));
}

// For "1\0" this takes child 1 of the container, then child 0 of that child. An empty path gives
// back the container itself, and a closing backslash changes nothing. Each step must end on a
// container, so a path to a plain record raises the error.
TEscherContainerRecord* Walk(TEscherContainerRecord* container, std::u16string_view path, std::u16string_view fullPath) {
  while (!path.empty()) {
    const size_t slash = path.find(u'\\');
    const int32_t index = Number(path.substr(0, slash));
    if (!container || index < 0 || index >= container->ContainedRecords->Get_Count()) NotFound(fullPath);
    container = dynamic_cast<TEscherContainerRecord*>(container->ContainedRecords->Get_Item(index));
    if (!container) NotFound(fullPath);
    path = slash == std::u16string_view::npos ? std::u16string_view() : path.substr(slash + 1);
  }
  return container;
}

} // namespace

// "\3\1" gives objectIndex 2 and leaves "1" in path. The first character is dropped unread, so
// path must not be empty.
void TEscherNavigator::ReadAbsolutePath(int32_t& objectIndex, std::u16string& path) {
  const std::u16string rest = path.substr(1);
  const size_t slash = rest.find(u'\\');
  objectIndex = Number(std::u16string_view(rest).substr(0, slash)) - 1;
  path = slash == std::u16string::npos ? std::u16string() : rest.substr(slash + 1);
}

TEscherContainerRecord* TEscherNavigator::Navigate(TEscherContainerRecord* container, std::u16string_view path) {
  return Walk(container, path, path);
}

TEscherContainerRecord* TEscherNavigator::Navigate(TEscherDwgCache& dwgCache, int32_t objectIndex,
                                                   std::u16string_view path) {
  // Kept apart from rest, which ReadAbsolutePath shortens, so that the error can show the whole
  // path.
  const std::u16string fullPath(path);
  std::u16string rest(path);
  if (!rest.empty()) {
    if (rest[0] == u'\\') {
      ReadAbsolutePath(objectIndex, rest);
    } else if (rest[0] == u'@' || rest[0] == u'|') {
      TEscherOPTRecord* opt = nullptr;
      if (dwgCache.OptByName)
        opt = rest[0] == u'@' ? dwgCache.OptByName->FindObj(std::u16string_view(rest).substr(1))
                              : dwgCache.OptByName->FindObjByShapeId(std::u16string_view(rest).substr(1));
      if (!opt) NotFound(fullPath);
      return dynamic_cast<TEscherContainerRecord*>(opt->Get_Parent());
    }
  }
  // Checked only now because an absolute path may have changed objectIndex; the -2 of a missing
  // number is caught here too.
  if (!dwgCache.Anchor || objectIndex < 0 || objectIndex >= dwgCache.Anchor->VisibleCount()) NotFound(fullPath);
  auto* top = dynamic_cast<TEscherContainerRecord*>(dwgCache.Anchor->VisibleItem(objectIndex)->FindRoot());
  if (!top) return nullptr;
  return Walk(top, rest, fullPath);
}

} // namespace sarvex
