#pragma once
// Chained hash dictionary over one entry array: no allocation per entry, freed slots reused
// last-freed-first, and iteration in slot order, which depends only on the order of insertions
// and removals (never on hash values). Entries and buckets always have the same count.
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "sarvex/core/Comparer.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/uList.h"

namespace sarvex {

// std::invalid_argument with "Duplicated key in uDictionary".
[[noreturn]] void ThrowRepeatedKey();
// std::out_of_range with "Key not found in uDictionary".
[[noreturn]] void ThrowKeyNotFound();

// Bucket count for a capacity: max(17, n * 1.5 + 1 rounded half to even).
int32_t DictionaryBucketCount(int32_t capacity);

class TuBaseDictionary {
public:
  int32_t Count() const { return FCount; }
  int32_t BucketCount() const { return static_cast<int32_t>(FBuckets.size()); }

protected:
  int32_t FCount = 0;            // live keys
  std::vector<int32_t> FBuckets; // first entry of each chain, -1 = empty
  int32_t FFreeList = -1;        // most recently freed slot
  int32_t FFreeCount = 0;
};

template <class K, class V>
class TuDictionary : public TuBaseDictionary {
  struct TEntry {
    int32_t HashCode = -1; // -1 marks a free slot
    int32_t Next = -1;
    K Key{};
    V Value{};
  };

public:
  // A null comparer means the default equality of K.
  TuDictionary() : TuDictionary(0, nullptr) {}
  explicit TuDictionary(TEqualityComparerPtr<K> comparer) : TuDictionary(0, std::move(comparer)) {}
  TuDictionary(int32_t capacity, TEqualityComparerPtr<K> comparer) : FComparer(std::move(comparer)) {
    if (capacity < 0) RaiseArgEx();
    SetCapacity(capacity);
  }
  TuDictionary(const TuDictionary&) = delete;
  TuDictionary& operator=(const TuDictionary&) = delete;
  virtual ~TuDictionary() = default;

  virtual bool OwnsObjects() const { return false; }
  virtual void FreeValue(V& value) {}

  // Fails with "Duplicated key in uDictionary" when the key is present.
  void Add(const K& key, V value) { AddOrSetValue(key, std::move(value), true); }
  // Adds or replaces.
  void SetItem(const K& key, V value) { AddOrSetValue(key, std::move(value), false); }

  // Fails with "Key not found in uDictionary" when the key is absent.
  const V& GetItem(const K& key) const {
    const int32_t i = FindEntry(key, HashOf(key));
    if (i < 0) ThrowKeyNotFound();
    return FEntries[i].Value;
  }

  bool TryGetValue(const K& key, V& value) const {
    const int32_t i = FindEntry(key, HashOf(key));
    if (i < 0) {
      value = V{};
      return false;
    }
    value = FEntries[i].Value;
    return true;
  }

  bool ContainsKey(const K& key) const { return FindEntry(key, HashOf(key)) >= 0; }

  // An absent key is ignored.
  void Remove(const K& key) {
    const int32_t hash = HashOf(key);
    int32_t prev = -1;
    const int32_t i = FindEntry(key, hash, &prev);
    if (i < 0) return;
    TEntry& e = FEntries[i];
    if (prev < 0)
      FBuckets[Bucket(hash)] = e.Next;
    else
      FEntries[prev].Next = e.Next;
    e.HashCode = -1;
    e.Next = FFreeList;
    FFreeList = i;
    e.Key = K{};
    if (OwnsObjects()) FreeValue(e.Value);
    e.Value = V{};
    ++FFreeCount;
    --FCount;
  }

  void Clear() {
    if (OwnsObjects())
      for (int32_t i = 0; i < FullCount(); ++i)
        if (FEntries[i].HashCode >= 0) FreeValue(FEntries[i].Value);
    FCount = 0;
    FFreeList = -1;
    FFreeCount = 0;
    FBuckets.clear();
    FEntries.clear();
    SetCapacity(0);
  }

  // Iteration: live slots in index order.
  template <class Projection>
  class TIterator {
  public:
    TIterator(const TuDictionary* dict, int32_t index) : FDict(dict), FIndex(index) { Skip(); }
    decltype(auto) operator*() const {
      if (FIndex < 0 || FIndex >= FDict->FullCount()) RaiseArgEx();
      return Projection()(FDict->FEntries[FIndex]);
    }
    TIterator& operator++() {
      ++FIndex;
      Skip();
      return *this;
    }
    bool operator==(const TIterator& other) const { return FIndex == other.FIndex; }

  private:
    void Skip() {
      while (FIndex < FDict->FullCount() && FDict->FEntries[FIndex].HashCode < 0) ++FIndex;
    }
    const TuDictionary* FDict;
    int32_t FIndex;
  };

  struct TPairRef {
    const K& Key;
    const V& Value;
  };
  struct PairOf {
    TPairRef operator()(const TEntry& e) const { return {e.Key, e.Value}; }
  };
  struct KeyOf {
    const K& operator()(const TEntry& e) const { return e.Key; }
  };
  struct ValueOf {
    const V& operator()(const TEntry& e) const { return e.Value; }
  };

  template <class Projection, class Item>
  class TEnumerable {
  public:
    explicit TEnumerable(const TuDictionary* dict) : FDict(dict) {}
    TIterator<Projection> begin() const { return {FDict, 0}; }
    TIterator<Projection> end() const { return {FDict, FDict->FullCount()}; }
    std::vector<Item> ToArray() const {
      std::vector<Item> r;
      r.reserve(static_cast<size_t>(FDict->Count()));
      for (auto it = begin(); it != end(); ++it) r.push_back(*it);
      return r;
    }

  private:
    const TuDictionary* FDict;
  };

  using TuDictKeyEnumerable = TEnumerable<KeyOf, K>;
  using TuDictValueEnumerable = TEnumerable<ValueOf, V>;
  using TuKVEnumerator = TIterator<PairOf>;

  TuDictKeyEnumerable Keys() const { return TuDictKeyEnumerable(this); }
  TuDictValueEnumerable Values() const { return TuDictValueEnumerable(this); }
  TuKVEnumerator begin() const { return {this, 0}; }
  TuKVEnumerator end() const { return {this, FullCount()}; }

protected:
  int32_t FullCount() const { return FCount + FFreeCount; }

  int32_t HashOf(const K& key) const {
    const int32_t h = FComparer ? FComparer->GetHashCode(key) : DefaultHashCode(key);
    return h & 0x7fffffff;
  }

  bool KeysEqual(const K& a, const K& b) const { return FComparer ? FComparer->Equals(a, b) : a == b; }

  size_t Bucket(int32_t hash) const { return static_cast<size_t>(hash) % FBuckets.size(); }

  int32_t FindEntry(const K& key, int32_t hash, int32_t* prev = nullptr) const {
    int32_t before = -1;
    for (int32_t i = FBuckets[Bucket(hash)]; i >= 0; i = FEntries[i].Next) {
      if (FEntries[i].HashCode == hash && KeysEqual(FEntries[i].Key, key)) {
        if (prev) *prev = before;
        return i;
      }
      before = i;
    }
    return -1;
  }

  void SetCapacity(int32_t n) {
    const int32_t buckets = DictionaryBucketCount(n);
    FBuckets.assign(static_cast<size_t>(buckets), -1);
    FEntries.resize(static_cast<size_t>(buckets));
  }

  void Grow() {
    SetCapacity(BucketCount());
    for (int32_t i = 0; i < FullCount(); ++i) {
      TEntry& e = FEntries[i];
      if (e.HashCode < 0) continue;
      const size_t b = Bucket(e.HashCode);
      e.Next = FBuckets[b];
      FBuckets[b] = i;
    }
  }

  void AddOrSetValue(const K& key, V value, bool raiseIfPresent) {
    const int32_t hash = HashOf(key);
    const int32_t found = FindEntry(key, hash);
    if (found >= 0) {
      if (raiseIfPresent) ThrowRepeatedKey();
      TEntry& e = FEntries[found];
      // Storing the very object again must not free it.
      bool same = false;
      if constexpr (std::is_pointer_v<V>) same = e.Value == value;
      if (OwnsObjects() && !same) FreeValue(e.Value);
      e.Key = key;
      e.Value = std::move(value);
      return;
    }
    int32_t slot;
    if (FFreeCount > 0) {
      slot = FFreeList;
      FFreeList = FEntries[slot].Next;
      --FFreeCount;
    } else {
      if (static_cast<size_t>(FCount) == FEntries.size()) Grow();
      slot = FCount;
    }
    const size_t b = Bucket(hash);
    TEntry& e = FEntries[slot];
    e.HashCode = hash;
    e.Next = FBuckets[b];
    e.Key = key;
    e.Value = std::move(value);
    FBuckets[b] = slot;
    ++FCount;
  }

  std::vector<TEntry> FEntries;
  TEqualityComparerPtr<K> FComparer;
};

template <class K, class V>
using TFDictionary = TuDictionary<K, V>;

// Owns its values: replacing, removing and clearing free them, and so does destruction.
template <class K, class T>
class TFVDictionary : public TFDictionary<K, T*> {
public:
  using TuDictionary<K, T*>::TuDictionary;
  ~TFVDictionary() override { this->Clear(); }

  bool OwnsObjects() const override { return true; }
  void FreeValue(T*& value) override { FreeObj(value); }
};

// A dictionary that also hands out its keys in sorted order.
template <class K, class V>
class TSortedList : public TFDictionary<K, V> {
public:
  using TuDictionary<K, V>::TuDictionary;

  // All keys, sorted with the default order of K.
  std::vector<K> SortedEntries() const {
    std::vector<K> keys = this->Keys().ToArray();
    std::sort(keys.begin(), keys.end(), [](const K& a, const K& b) { return DefaultCompare(a, b) < 0; });
    return keys;
  }
};

} // namespace sarvex
