#pragma once
// Measuring, reading and compressing the BIFF8 strings that record bodies carry, reading them
// across CONTINUE records, and reading the byte strings of the older formats.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sarvex/records/BaseRecord.h"

namespace sarvex {

struct StrOps {
  // Total stored size of the string at pos (count field, option byte, run count, phonetic size,
  // characters, runs, phonetic block). With an external count, pos is the option byte's.
  static int64_t GetStrLen(bool twoByteCount, std::span<const uint8_t> data, int32_t pos, bool useExternalCount,
                           int64_t externalCount);
  // The characters of the string at pos and its total stored size.
  static std::u16string GetSimpleString(bool twoByteCount, std::span<const uint8_t> data, int32_t pos,
                                        bool useExternalCount, int64_t externalCount, int64_t& size);
  static void ReadStr(TxBaseRecord*& record, int32_t& pos, std::u16string& text, uint8_t& pieceOptions,
                      uint8_t& storedOptions, int64_t count);
  static bool CompressUnicode(std::u16string_view text, std::span<uint8_t> dest, int32_t pos);
  // Like CompressUnicode, writing "?" for characters above 0xFF; false when one was replaced.
  static bool CompressBestUnicode(std::u16string_view text, std::span<uint8_t> dest, int32_t pos);
  static bool IsWide(std::u16string_view text);
  // count compressed characters at pos, cut to the bytes that are there.
  static std::u16string UnCompressUnicode(std::span<const uint8_t> data, int32_t pos, int64_t count);
  // An old-format byte string (length field, then bytes in the code page); without a code page
  // the BIFF8 form is read instead.
  static std::u16string GetBiff5String(bool twoByteLength, std::span<const uint8_t> data, int32_t pos,
                                       const char* codePage);
  static std::u16string GetBiff5String(bool twoByteLength, std::span<const uint8_t> data, int32_t pos, int64_t length,
                                       const char* codePage);
  // A BIFF8 body: keep bytes copied, then the old string at pos as a BIFF8 string with a 2-byte count.
  static std::vector<uint8_t> GetBiff8StringFromBiff5(bool twoByteLength, std::span<const uint8_t> data, int32_t keep,
                                                      int32_t pos, const char* codePage);
  static std::vector<uint8_t> GetBiff8StringFromBiff5(bool twoByteLength, std::span<const uint8_t> data, int32_t pos,
                                                      const char* codePage) {
    return GetBiff8StringFromBiff5(twoByteLength, data, pos, pos, codePage);
  }
};

} // namespace sarvex
