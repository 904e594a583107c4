#pragma once
// A minimal URI value for package part names and relationship targets.
#include <cstdint>
#include <string>
#include <string_view>

namespace sarvex {

class TUri {
public:
  TUri() = default;
  static TUri Create(std::u16string_view text, int32_t kind) { return TUri(std::u16string(text), kind); }
  // Empty text, kind 0.
  static TUri Empty() { return TUri(); }

  const std::u16string& Text() const { return FText; }
  int32_t Kind() const { return FKind; }
  operator std::u16string() const { return FText; }
  bool operator==(const TUri&) const = default;

  // Replaces every "%XY" by the byte XY; runs of escaped bytes are read as UTF-8 ("%C3%A9" gives
  // one U+00E9). Bytes that form no UTF-8 character keep their escape. A "%" without two
  // hexadecimal digits after it raises EConvertError.
  static std::u16string UnescapeDataString(std::u16string_view text);
  // The path that leads from base's folder to target ("../media/image1.png"); kind 2 (relative).
  static TUri MakeRelativeUri(const TUri& base, const TUri& target);

private:
  TUri(std::u16string text, int32_t kind) : FText(std::move(text)), FKind(kind) {}
  std::u16string FText;
  int32_t FKind = 0;
};

} // namespace sarvex
