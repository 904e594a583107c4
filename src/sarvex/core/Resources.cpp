/*
 * Keeps a process-wide table from normalised names to byte spans behind one mutex, which
 * registration and lookup both take, and copies message texts under a second, separate lock.
 */
#include "sarvex/core/Resources.h"

#include <map>
#include <mutex>

#include "runtime/StrUtils.h"
#include "runtime/Unicode.h"

namespace sarvex {

namespace {

std::u16string ResourceKey(std::u16string_view name) {
  std::u16string key = morvaine::runtime::UpperCase(name);
  for (auto& c : key)
    if (c == u'.') c = u'_';
  return key;
}

struct TResourceTable {
  std::mutex Lock;
  std::map<std::u16string, std::span<const uint8_t>> Items;
};

// Built on first use, so registration can run from static initialisers in other source files,
// whatever their order.
TResourceTable& Table() {
  static TResourceTable table;
  return table;
}

std::mutex& ResStringLock() {
  static std::mutex lock;
  return lock;
}

} // namespace

void RegisterResource(std::u16string_view name, std::span<const uint8_t> data) {
  auto& t = Table();
  std::lock_guard guard(t.Lock);
  // Stores the span, not the bytes; registering the same key again replaces the earlier entry.
  t.Items[ResourceKey(name)] = data;
}

std::unique_ptr<morvaine::runtime::TStream> GetResourceStream(std::u16string_view name) {
  auto& t = Table();
  std::lock_guard guard(t.Lock);
  const auto it = t.Items.find(ResourceKey(name));
  if (it == t.Items.end())
    throw EResNotFound("Resource " + morvaine::runtime::Utf16ToUtf8(ResourceKey(name)) + " not found");
  return std::make_unique<morvaine::runtime::TReadOnlyMemoryStream>(it->second);
}

std::u16string LoadResStringTS(std::u16string_view resourceString) {
  std::lock_guard guard(ResStringLock());
  return std::u16string(resourceString);
}

} // namespace sarvex
