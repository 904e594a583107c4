#pragma once
// Roots of the library's object model and the small ownership helpers every part uses.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace sarvex {

// Base of most library objects; whoever creates one owns and frees it. Equality and hash code
// are identity unless a subclass overrides them.
class TSarvexObject {
public:
  TSarvexObject() = default;
  TSarvexObject(const TSarvexObject&) = default;
  TSarvexObject& operator=(const TSarvexObject&) = default;
  virtual ~TSarvexObject() = default;

  virtual bool Equals(const TSarvexObject* other) const { return this == other; }
  virtual int32_t GetHashCode() const;

  // a null: true exactly when b is null; otherwise a's own equality with b.
  static bool EqualsObj(const TSarvexObject* a, const TSarvexObject* b) {
    return a == nullptr ? b == nullptr : a->Equals(b);
  }
  // The same for references held through other interfaces of library objects.
  template <class A, class B>
    requires(std::is_polymorphic_v<A> && std::is_polymorphic_v<B>)
  static bool EqualsObj(const A* a, const B* b) {
    return EqualsObj(dynamic_cast<const TSarvexObject*>(a), dynamic_cast<const TSarvexObject*>(b));
  }
};

// Base of library objects whose lifetime follows their references: they are held through
// std::shared_ptr and freed with the last one.
class TRefCountObject : public TSarvexObject {};

// Checked cast: the object when it is a T or derives from T, otherwise (and for null) null.
template <class T>
struct TryCast {
  template <class U>
  static T* Convert(U* obj) {
    return dynamic_cast<T*>(obj);
  }
  template <class U>
  static const T* Convert(const U* obj) {
    return dynamic_cast<const T*>(obj);
  }
};

// Frees a's object, moves b's object into a and leaves b empty.
template <class T>
void SwapNil(std::unique_ptr<T>& a, std::unique_ptr<T>& b) {
  if (&a == &b) return;
  a = std::move(b);
}

// Takes the reference, clears the variable, then frees the object (null allowed).
template <class T>
void FreeObj(T*& obj) {
  T* taken = obj;
  obj = nullptr;
  delete taken;
}
template <class T>
void FreeObj(std::unique_ptr<T>& obj) {
  std::unique_ptr<T> taken = std::move(obj);
}

// Frees an object (null allowed).
template <class T>
void TrueFree(T* obj) {
  delete obj;
}

template <class T>
struct ArrUtilsObj {
  // Frees every element from the last down to the first, clearing each slot.
  static void DestroyItems(std::span<T*> items) {
    for (size_t i = items.size(); i-- > 0;) FreeObj(items[i]);
  }
};

// Thread-safe lazy creation: the first caller's object wins; a loser frees its own copy.
// The variable owns the object it ends up holding.
template <class T>
struct TLazy {
  static T* Init(std::atomic<T*>& variable, const std::function<T*()>& factory) {
    T* current = variable.load(std::memory_order_acquire);
    if (current) return current;
    T* created = factory();
    T* expected = nullptr;
    if (variable.compare_exchange_strong(expected, created, std::memory_order_acq_rel)) return created;
    delete created;
    return expected;
  }
};

} // namespace sarvex
