#pragma once
// Writes document-property streams of a compound file (OLE property sets). A set is built from
// sections whose values are kept as stored (type and value bytes), so that the properties of a
// source stream that the workbook does not hold are written back unchanged around the ones it
// sets. Texts are written as UTF-16 strings, which every reader decodes whatever the set's code
// page.
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sarvex {

using TOleFmtId = std::array<uint8_t, 16>;

// One section: its format id and its values by property id, each value as stored (its type
// followed by its bytes, padded to 4 bytes; the dictionary, id 0, has no type).
struct TOleSection {
  TOleFmtId FmtId{};
  std::map<uint32_t, std::vector<uint8_t>> Values;
};

class TOle2PropertyWriter {
public:
  static const TOleFmtId SummaryFmtId;
  static const TOleFmtId DocumentSummaryFmtId;
  static const TOleFmtId UserDefinedFmtId;
  // Code page of the sets written from scratch: UTF-16.
  static constexpr int16_t UnicodeCodePage = 1200;

  // The sections of a stored property set with their values as stored; false (and nothing) when
  // the bytes are not a property set whose layout can be followed.
  static bool ReadSections(std::span<const uint8_t> stream, std::vector<TOleSection>& sections);
  // The bytes of a property set holding the sections in this order.
  static std::vector<uint8_t> Write(const std::vector<TOleSection>& sections);

  // Stored values.
  static std::vector<uint8_t> Text(std::u16string_view text);  // VT_LPWSTR
  static std::vector<uint8_t> Int16(int16_t value);             // VT_I2
  static std::vector<uint8_t> Int32(int32_t value);             // VT_I4
  static std::vector<uint8_t> Int64(int64_t value);             // VT_I8
  static std::vector<uint8_t> Double(double value);             // VT_R8
  static std::vector<uint8_t> Boolean(bool value);              // VT_BOOL
  static std::vector<uint8_t> Blob(std::span<const uint8_t> bytes); // VT_BLOB
  // A FILETIME from a date-time (days since 30 December 1899, UTC).
  static std::vector<uint8_t> FileTime(double value);
  // The dictionary of a UTF-16 section: property id and name of each entry.
  static std::vector<uint8_t> Dictionary(const std::vector<std::pair<uint32_t, std::u16string>>& names);

  // A date-time from W3C/ISO 8601 text ("2024-05-06", "2024-05-06T07:08:09Z", with seconds'
  // fractions or a time-zone offset), in UTC; false when the text is no such date.
  static bool TryParseIsoDate(std::u16string_view text, double& value);
};

} // namespace sarvex
