#pragma once
// The library's stack: storage and growth as the lists have them.
#include <cstdint>

#include "sarvex/core/uList.h"

namespace sarvex {

template <class T>
class TuStack : private TuList<T> {
  using Base = TuList<T>;

public:
  void Push(T item) { Base::Add(std::move(item)); }

  // Returns the top item and clears its slot.
  T Pop() {
    if (this->FCount <= 0) RaiseArgEx();
    --this->FCount;
    T item = std::move(this->FItems[this->FCount]);
    this->FItems[this->FCount] = T{};
    return item;
  }

  const T& Peek() const {
    if (this->FCount <= 0) RaiseArgEx();
    return this->FItems[this->FCount - 1];
  }

  using Base::Capacity;
  using Base::Clear;
  using Base::Count;
};

template <class T>
using TFStack = TuStack<T>;

} // namespace sarvex
