#pragma once
// Comparer interfaces of the library's containers and the defaults used where none is given.
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "sarvex/core/Hashing.h"

namespace sarvex {

template <class T>
class IComparer {
public:
  virtual ~IComparer() = default;
  // Negative, zero or positive as a sorts before, with or after b.
  virtual int32_t Compare(const T& a, const T& b) const = 0;
};

template <class T>
class IEqualityComparer {
public:
  virtual ~IEqualityComparer() = default;
  virtual bool Equals(const T& a, const T& b) const = 0;
  virtual int32_t GetHashCode(const T& value) const = 0;
};

template <class T>
using TComparerPtr = std::shared_ptr<const IComparer<T>>;
template <class T>
using TEqualityComparerPtr = std::shared_ptr<const IEqualityComparer<T>>;

namespace detail {

template <class T>
concept HasCompareTo = requires(const T& a, const T& b) {
  { a.CompareTo(b) } -> std::convertible_to<int32_t>;
};

template <class T>
concept HasGetHashCode = requires(const T& a) {
  { a.GetHashCode() } -> std::convertible_to<int32_t>;
};

} // namespace detail

// nil and nil give 0; nil sorts after every object; otherwise a's own CompareTo(b).
template <class T>
class TComparableComparer : public IComparer<T*> {
public:
  int32_t Compare(T* const& a, T* const& b) const override { return CompareObjects(a, b); }
  static int32_t CompareObjects(const T* a, const T* b) {
    if (a == nullptr) return b == nullptr ? 0 : 1;
    if (b == nullptr) return -1;
    return a->CompareTo(*b);
  }
};

// The default order: CompareTo when the type (or the pointed-to class) has one, else operator<.
template <class T>
int32_t DefaultCompare(const T& a, const T& b) {
  if constexpr (std::is_pointer_v<T> && detail::HasCompareTo<std::remove_cv_t<std::remove_pointer_t<T>>>)
    return TComparableComparer<std::remove_cv_t<std::remove_pointer_t<T>>>::CompareObjects(a, b);
  else if constexpr (detail::HasCompareTo<T>)
    return a.CompareTo(b);
  else if constexpr (std::is_pointer_v<T>)
    return std::less<T>()(a, b) ? -1 : (std::less<T>()(b, a) ? 1 : 0);
  else
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The default hash: the value's own GetHashCode, the library hash for strings, else std::hash.
template <class T>
int32_t DefaultHashCode(const T& value) {
  if constexpr (detail::HasGetHashCode<T>)
    return value.GetHashCode();
  else if constexpr (std::is_convertible_v<const T&, std::u16string_view>)
    return HashCoder::Hash(std::u16string_view(value));
  else if constexpr (std::is_same_v<T, bool>)
    return value ? 1 : 0;
  else if constexpr (std::is_integral_v<T> && sizeof(T) <= 4)
    return static_cast<int32_t>(value);
  else {
    const size_t h = std::hash<T>()(value);
    return static_cast<int32_t>(static_cast<uint32_t>(h ^ (static_cast<uint64_t>(h) >> 32)));
  }
}

template <class T>
class TDefaultComparer : public IComparer<T> {
public:
  int32_t Compare(const T& a, const T& b) const override { return DefaultCompare(a, b); }
};

template <class T>
class TDefaultEqualityComparer : public IEqualityComparer<T> {
public:
  bool Equals(const T& a, const T& b) const override { return a == b; }
  int32_t GetHashCode(const T& value) const override { return DefaultHashCode(value); }
};

// Adapts a comparison function to the comparer interface.
template <class T>
class TDelegatedComparer : public IComparer<T> {
public:
  explicit TDelegatedComparer(std::function<int32_t(const T&, const T&)> compare) : FCompare(std::move(compare)) {}
  int32_t Compare(const T& a, const T& b) const override { return FCompare(a, b); }

private:
  std::function<int32_t(const T&, const T&)> FCompare;
};

template <class T>
TComparerPtr<T> MakeComparer(std::function<int32_t(const T&, const T&)> compare) {
  return std::make_shared<TDelegatedComparer<T>>(std::move(compare));
}

} // namespace sarvex
