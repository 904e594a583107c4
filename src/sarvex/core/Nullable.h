#pragma once
// An optional value record: a default-constructed Nullable is null.
#include <stdexcept>
#include <utility>

namespace sarvex {

template <class T>
class Nullable {
public:
  Nullable() = default;
  // From T: a nullable holding the value.
  Nullable(T value) : FValue(std::move(value)), FHasValue(true) {}

  static Nullable Create(T value) { return Nullable(std::move(value)); }
  static Nullable GetNull() { return Nullable(); }

  bool GetHasValue() const { return FHasValue; }
  bool GetIsNull() const { return !FHasValue; }

  const T& GetValue() const {
    if (!FHasValue) throw std::logic_error("Invalid operation, Nullable type has no value");
    return FValue;
  }
  // To T: the value, raising for null.
  explicit operator T() const { return GetValue(); }

  // Two values are equal by T's equality; otherwise equal exactly when both are null.
  friend bool operator==(const Nullable& a, const Nullable& b) {
    if (a.FHasValue && b.FHasValue) return a.FValue == b.FValue;
    return a.FHasValue == b.FHasValue;
  }

  // The value, or the empty value of T for null.
  static T NotNull(const Nullable& n) { return n.FHasValue ? n.FValue : T{}; }

private:
  T FValue{};
  bool FHasValue = false;
};

} // namespace sarvex
