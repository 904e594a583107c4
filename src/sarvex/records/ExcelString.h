#pragma once
// One BIFF8 string with everything stored around its characters: the width of its count, its
// option flags, its formatting runs and its phonetic block. A plain value.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sarvex/core/RichString.h"
#include "sarvex/records/BaseRecord.h"

namespace sarvex {

struct TExcelString {
  int32_t LengthSize = 0;
  uint8_t OptionFlags = 0;
  std::u16string Text;
  std::vector<uint8_t> RichText;
  int32_t RichTextSize = 0;
  std::vector<uint8_t> FarInfo;
  int32_t FarInfoSize = 0;
  int32_t Hash = 0;

  static TExcelString Empty() { return {}; }
  // Reads a string at pos of the record's body, following continuation pieces.
  static TExcelString Create(int32_t lengthSize, TxBaseRecord*& record, int32_t& pos, bool readData);
  // A string for writing; runs are the stored 4-byte entries (first character, font index).
  static TExcelString Create(int32_t lengthSize, std::u16string text, std::span<const uint8_t> runs, bool forceWide);
  // A string for writing from text and formatting runs, whose fonts become indexes of the
  // workbook's font table.
  static TExcelString Create(TExcelFile& workbook, int32_t lengthSize, std::u16string text,
                             std::span<const TRTFRun> runs, bool forceWide);

  int32_t Get_CharSize() const { return (OptionFlags & 0x01) ? 2 : 1; }
  bool Get_HasRichText() const { return (OptionFlags & 0x08) != 0; }
  bool Get_HasFarInfo() const { return (OptionFlags & 0x04) != 0; }
  bool IsNull() const { return Text.empty(); }
  bool HasValue() const { return !IsNull(); }

  int32_t TotalSize() const;
  void CopyToPtr(std::span<uint8_t> dest, int32_t pos, bool writeLength) const;
  void CopyToPtr(std::span<uint8_t> dest, int32_t pos) const { CopyToPtr(dest, pos, true); }
  bool Equals(const TExcelString& other) const;
  bool operator==(const TExcelString& other) const { return Equals(other); }
  int32_t GetHashCode() const { return Hash; }
  void Dispose();

  // Characters of a string that may run on into continuation pieces, each piece after the first
  // starting with its own option byte. Appends count characters to text; pieceOptions is the
  // option byte in force and storedOptions gains bit 0 when a piece holds 2-byte characters.
  static void ReadStr(TxBaseRecord*& record, int32_t& pos, std::u16string& text, uint8_t& pieceOptions,
                      uint8_t& storedOptions, int64_t count);
  // True when a character does not fit in one byte.
  static bool IsWide(std::u16string_view text);
  // Each character as one byte from dest[pos]; false at the first one above 0xFF.
  static bool CompressUnicode(std::u16string_view text, std::span<uint8_t> dest, int32_t pos);
};

} // namespace sarvex
