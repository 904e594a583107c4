// The image index and the name and shape-id index of a drawing's option tables.
#include "sarvex/core/StringFunctions.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherRecordCache.h"

namespace sarvex {

// Numbers the tables from 1 in list order, so the third one gets ImagePosition 3. Changed has to
// be set whenever the list changes, or the old numbers stay.
void TEscherOPTCache::FixOPTPositions() {
  if (!Changed) return;
  for (size_t i = 0; i < FList.size(); ++i) FList[i]->ImagePosition = static_cast<int64_t>(i) + 1;
  Changed = false;
}

// Names are filed and looked up in upper case, so "Box 1" and "BOX 1" share one chain.
std::u16string TEscherOptByNameCache::Key(std::u16string_view name) { return String_ToUpperInvariant(name); }

void TEscherOptByNameCache::AddShapeName(TEscherOPTRecord* opt) {
  const std::u16string name = opt->Get_ShapeName();
  if (name.empty()) return;
  auto node = std::make_unique<TLinkedOpts>();
  node->Opt = opt;
  std::unique_ptr<TLinkedOpts>& chain = ByName[Key(name)];
  if (chain) {
    // The first table stays first; the others follow, newest first.
    node->Next = std::move(chain->Next);
    chain->Next = std::move(node);
  } else {
    chain = std::move(node);
  }
}

// A table can be filed before its shape record is there; its id is then negative and it waits in
// NotLoaded until FillNotLoaded finds one.
void TEscherOptByNameCache::AddShapeId(TEscherOPTRecord* opt) {
  const int64_t id = opt->GetShapeId();
  if (id >= 0)
    ById[id] = opt;
  else
    NotLoaded.push_back(opt);
}

// Files the waiting tables that have an id by now. A strict call raises for one still without;
// otherwise it goes on waiting.
void TEscherOptByNameCache::FillNotLoaded(bool strict) {
  std::vector<TEscherOPTRecord*> waiting;
  for (TEscherOPTRecord* opt : NotLoaded) {
    const int64_t id = opt->GetShapeId();
    if (id >= 0)
      ById[id] = opt;
    else if (strict)
      XlsMessages::ThrowException(XlsErr::ErrInternal);
    else
      waiting.push_back(opt);
  }
  NotLoaded = std::move(waiting);
}

void TEscherOptByNameCache::Remove(const TEscherOPTRecord* opt) {
  if (!opt) return;
  // A table being freed leaves every list, so that nothing points at it afterwards.
  std::erase(NotLoaded, opt);
  FillNotLoaded(false);
  // Searched by pointer rather than by id, which takes the table out under whatever id it was
  // filed.
  std::erase_if(ById, [opt](const auto& entry) { return entry.second == opt; });
  const std::u16string name = opt->Get_ShapeName();
  if (name.empty()) return;
  const auto chain = ByName.find(Key(name));
  if (chain == ByName.end()) return;
  // A head with followers hands its place to the next table; a head alone takes the key along, so
  // no empty chain is left for FindObj to read.
  if (chain->second->Opt == opt) {
    std::unique_ptr<TLinkedOpts> next = std::move(chain->second->Next);
    if (next)
      chain->second = std::move(next);
    else
      ByName.erase(chain);
    return;
  }
  for (TLinkedOpts* node = chain->second.get(); node->Next; node = node->Next.get())
    if (node->Next->Opt == opt) {
      node->Next = std::move(node->Next->Next);
      return;
    }
}

void TEscherOptByNameCache::RemoveShapeId(int64_t id) {
  FillNotLoaded(false);
  ById.erase(id);
}

// A name shared by several tables is ambiguous and gives null: only a chain of one node counts as
// found.
TEscherOPTRecord* TEscherOptByNameCache::FindObj(std::u16string_view name) {
  if (name.empty()) return nullptr;
  const auto chain = ByName.find(Key(name));
  return chain == ByName.end() || chain->second->Next ? nullptr : chain->second->Opt;
}

std::u16string TEscherOptByNameCache::Find(std::u16string_view name) {
  return FindObj(name) ? u"@" + std::u16string(name) : std::u16string();
}

TEscherOPTRecord* TEscherOptByNameCache::FindObjByShapeId(int64_t id) {
  FillNotLoaded(true);
  const auto found = ById.find(id);
  return found == ById.end() ? nullptr : found->second;
}

// Takes an optional minus and decimal digits: "-12" looks for -12, while "-", "1a" and text of
// more than 18 characters give null.
TEscherOPTRecord* TEscherOptByNameCache::FindObjByShapeId(std::u16string_view id) {
  if (id.empty() || id.size() > 18) return nullptr; // fits 64 bits
  int64_t value = 0;
  size_t i = id[0] == u'-' ? 1 : 0;
  if (i == id.size()) return nullptr;
  for (; i < id.size(); ++i) {
    if (id[i] < u'0' || id[i] > u'9') return nullptr;
    value = value * 10 + (id[i] - u'0');
  }
  return FindObjByShapeId(id[0] == u'-' ? -value : value);
}

} // namespace sarvex
