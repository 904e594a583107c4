#pragma once
// Plain BIFF8 strings inside one record body: a character count of one or two bytes, an option
// byte whose bit 0 says the characters are 16-bit, then the characters. Reads are checked
// against the body.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sarvex {

// The longest record body a BIFF8 file can hold.
inline constexpr int32_t MaxRecordBodySize = 8223;
// Raises the invalid-string error when a body built around a text is longer than one record.
void CheckRecordBodySize(size_t bodySize);

// Reads the string at pos; pos moves past it. A count or characters past the end raise
// ERangeError.
std::u16string ReadBiff8Text(std::span<const uint8_t> data, int32_t& pos, int32_t lengthSize);
// Bytes the string takes: count, option byte and characters (8-bit when all fit).
int32_t Biff8TextSize(std::u16string_view text, int32_t lengthSize);
// Appends the string; a text too long for the count raises the invalid-string error.
void AppendBiff8Text(std::vector<uint8_t>& out, std::u16string_view text, int32_t lengthSize);

// How many of text's first units, at most maxUnits, the piece of a text that a record ends may
// take: one fewer when it would end between the two halves of a surrogate pair, so that the pair
// goes whole into the next CONTINUE record (readers that decode each record's characters on their
// own refuse a split pair).
size_t WholeCharacterPiece(std::u16string_view text, size_t maxUnits);

} // namespace sarvex
