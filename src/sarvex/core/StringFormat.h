#pragma once
// Composite formatting: "{0}", "{1:X4}", ... replaced by arguments; "{{" is a literal brace.
// Every message of the library is formatted here.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace sarvex {

// One argument of StringFormat, tagged with its kind. The kind decides how a placeholder's
// format applies: 32-bit integers take FormatInt formats, floats take pictures, 64-bit integers
// and text ignore the format.
class TFormatArg {
public:
  enum class TKind : uint8_t { Int32, Int64, UInt64, Boolean, Char, Float, Text, Nothing };

  TFormatArg(bool value) : FKind(TKind::Boolean), FInt(value ? 1 : 0) {}
  TFormatArg(char value) : FKind(TKind::Char), FInt(static_cast<unsigned char>(value)) {}
  TFormatArg(char16_t value) : FKind(TKind::Char), FInt(value) {}
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t>)
  TFormatArg(T value) {
    // Small unsigned values fit a 32-bit integer and take its formats ("{0:X2}" of a byte).
    if constexpr ((std::is_signed_v<T> && sizeof(T) <= 4) || sizeof(T) < 4) {
      FKind = TKind::Int32;
      FInt = value;
    } else if constexpr (std::is_signed_v<T>) {
      FKind = TKind::Int64;
      FInt = value;
    } else {
      FKind = TKind::UInt64;
      FUInt = value;
    }
  }
  TFormatArg(double value) : FKind(TKind::Float), FFloat(value) {}
  TFormatArg(float value) : FKind(TKind::Float), FFloat(value) {}
  TFormatArg(long double value) : FKind(TKind::Float), FFloat(static_cast<double>(value)) {}
  TFormatArg(std::u16string value) : FKind(TKind::Text), FText(std::move(value)) {}
  TFormatArg(std::u16string_view value) : FKind(TKind::Text), FText(value) {}
  TFormatArg(const char16_t* value) : FKind(TKind::Text), FText(value ? value : u"") {}
  // 8-bit text is taken as UTF-8.
  TFormatArg(std::string_view value);
  TFormatArg(const std::string& value) : TFormatArg(std::string_view(value)) {}
  TFormatArg(const char* value) : TFormatArg(std::string_view(value ? value : "")) {}
  // Untyped pointers format as nothing.
  TFormatArg(const void*) : FKind(TKind::Nothing) {}
  TFormatArg(std::nullptr_t) : FKind(TKind::Nothing) {}

  TKind Kind() const noexcept { return FKind; }
  // The text of the argument for a placeholder with the given format.
  std::u16string ToText(std::u16string_view format, bool invariant) const;

private:
  TKind FKind = TKind::Nothing;
  int64_t FInt = 0;
  uint64_t FUInt = 0;
  double FFloat = 0;
  std::u16string FText;
};

using TFormatArgs = std::span<const TFormatArg>;

// Floats are formatted with the current format settings.
std::u16string StringFormat(std::u16string_view format, std::initializer_list<TFormatArg> args);
std::u16string StringFormat(std::u16string_view format, TFormatArgs args);
// Floats are formatted with the invariant format settings.
std::u16string StringFormatInvariant(std::u16string_view format, std::initializer_list<TFormatArg> args);
std::u16string StringFormatInvariant(std::u16string_view format, TFormatArgs args);
std::u16string InternalStringFormat(bool invariant, std::u16string_view format, TFormatArgs args);

} // namespace sarvex
