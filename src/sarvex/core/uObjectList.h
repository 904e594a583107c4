#pragma once
// Lists of objects. An owning list frees the objects it holds when they are deleted, replaced
// through SetItemTyped or cleared, and when the list is destroyed; a non-owning list never
// frees. Ownership is a run-time property of the list, so items are held as plain pointers and
// the owning list is their single owner: give it objects with `new` or `unique_ptr::release()`.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/uList.h"

namespace sarvex {

template <class T = TSarvexObject>
class TuObjectList : public TuList<T*> {
  using Base = TuList<T*>;

public:
  // Owning, capacity 0.
  TuObjectList() = default;
  TuObjectList(int32_t capacity, bool ownsObjects) : Base(capacity), FDoesNotOwn(!ownsObjects) {}
  ~TuObjectList() override { FreeItems(); }

  bool OwnsObjects() const { return !FDoesNotOwn; }
  void SetOwnsObjects(bool value) { FDoesNotOwn = !value; }

  void Clear() override {
    FreeItems();
    Base::Clear();
  }

  // Frees the item first when owning, then removes it.
  void Delete(int32_t index) {
    T* item = this->GetItem(index);
    if (OwnsObjects()) {
      this->FItems[index] = nullptr;
      delete item;
    }
    ListHelper::Delete<T*>(*this, index);
  }

  void DeleteAndNotFree(int32_t index) { ListHelper::Delete<T*>(*this, index); }

  // Frees items index .. index + n - 1 when owning, then removes them. The range is checked
  // before anything is freed.
  void RemoveRange(int32_t index, int32_t n) {
    if (n == 0) return;
    ListHelper::CheckRange<T*>(*this, index, n);
    if (OwnsObjects())
      for (int32_t i = index; i < index + n; ++i) FreeObj(this->FItems[i]);
    ListHelper::DeleteRange<T*>(*this, index, n);
  }

  // First index holding this very object (identity), or -1.
  int32_t IndexOfPointer(const T* obj) const {
    for (int32_t i = 0; i < this->FCount; ++i)
      if (this->FItems[i] == obj) return i;
    return -1;
  }

  // Deletes (and frees when owning) the object when present.
  void RemovePointer(const T* obj) {
    const int32_t i = IndexOfPointer(obj);
    if (i >= 0) Delete(i);
  }

  void Insert(int32_t index, T* obj) { ListHelper::Insert<T*>(*this, index, obj); }

  // Replaces the item without freeing the old one.
  void SetButDontDestroy(int32_t index, T* obj) { this->SetItem(index, obj); }

  // Count and storage length become n: new slots are empty, items cut off are not freed.
  void SetCount(int32_t n) {
    if (n < 0) RaiseArgEx();
    const int32_t old = this->FCount;
    for (int32_t i = n; i < old; ++i) this->FItems[i] = nullptr;
    this->FCount = std::min(old, n);
    this->Reallocate(n);
    this->FCount = n;
  }

protected:
  void FreeItems() {
    if (!OwnsObjects()) return;
    for (int32_t i = 0; i < this->FCount; ++i) FreeObj(this->FItems[i]);
  }

  bool FDoesNotOwn = false;
};

template <class T>
class TuVList;

// Position starts before the first item; MoveNext advances while below the count.
template <class T>
class TuVListEnumerator {
public:
  explicit TuVListEnumerator(const TuVList<T>& list) : FList(list) {}
  bool MoveNext() {
    if (FPosition < FList.Count()) ++FPosition;
    return FPosition < FList.Count();
  }
  T* Current() const { return FList.GetItemTyped(FPosition); }

private:
  const TuVList<T>& FList;
  int32_t FPosition = -1;
};

// Typed object list with an optional comparer (null: the default order of T).
template <class T>
class TuVList : public TuObjectList<T> {
  using Base = TuObjectList<T>;

public:
  TuVList(int32_t capacity, bool ownsObjects) : Base(capacity, ownsObjects) {}
  // Owning, capacity 4.
  explicit TuVList(TComparerPtr<T*> comparer) : Base(4, true), FComparer(std::move(comparer)) {}

  T* GetItemTyped(int32_t index) const { return this->GetItem(index); }

  // Frees the replaced item when owning (unless it is the very object stored again).
  void SetItemTyped(int32_t index, T* item) {
    T*& slot = this->GetItem(index);
    if (this->OwnsObjects() && slot != item) {
      T* old = slot;
      slot = item;
      delete old;
      return;
    }
    slot = item;
  }

  void Sort() { ListHelper::Sort<T*>(*this, FComparer.get()); }
  void StableSort(const IComparer<T*>* comparer) { ListHelper::StableSort<T*>(*this, comparer); }
  int32_t BinarySearch(const T* item) const {
    T* key = const_cast<T*>(item);
    return ListHelper::BinarySearch<T*>(*this, key, FComparer.get());
  }

  // A copy of the Count() items; the storage is left as it is.
  std::vector<T*> ToArray() const { return ListHelper::ToArray<T*>(*this); }

  TuVListEnumerator<T> GetEnumerator() const { return TuVListEnumerator<T>(*this); }

  const TComparerPtr<T*>& Comparer() const { return FComparer; }

private:
  TComparerPtr<T*> FComparer;
};

// Owning typed list, capacity 4.
template <class T>
class TFVList : public TuVList<T> {
public:
  TFVList() : TuVList<T>(4, true) {}
};

// Non-owning typed list, capacity 4.
template <class T>
class TFOList : public TuVList<T> {
public:
  TFOList() : TuVList<T>(4, false) {}
};

// A non-owning typed list shared by reference (hold it through std::shared_ptr).
template <class T>
class TFOIList : public TRefCountObject {
public:
  int32_t Count() const { return FList.Count(); }
  T* GetItem(int32_t index) const { return FList.GetItemTyped(index); }
  void SetItem(int32_t index, T* item) { FList.SetItemTyped(index, item); }
  int32_t Add(T* item) { return FList.Add(item); }
  void Delete(int32_t index) { FList.Delete(index); }

private:
  TFOList<T> FList;
};

} // namespace sarvex
