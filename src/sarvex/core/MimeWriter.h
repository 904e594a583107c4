#pragma once
// Base64 text with MIME line breaks: CR LF after every 76 characters.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace sarvex {

// Writes the bytes as base64 (standard alphabet, "=" padding) to the writer, in pieces.
// A byte count that is a multiple of 57 ends with CR LF; an empty input writes nothing.
void TMimeWriter_WriteBase64(const std::function<void(std::u16string_view)>& writer, std::span<const uint8_t> bytes);
// The same text collected in a string.
std::u16string ToBase64String(std::span<const uint8_t> bytes);

} // namespace sarvex
