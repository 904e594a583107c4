/*
 * Converts between the bytes of an OLE property set and sections that map property ids to raw
 * values. ReadSections checks the layout and cuts each value out with its type still attached, and
 * Write lays such sections out again and recomputes every offset. The typed builders (Text, Int32,
 * FileTime and so on) return values in that same raw form, so new and copied values can sit side
 * by side in one section. TryParseIsoDate stands apart: it turns date text into the day number
 * that FileTime takes. No state is kept between calls.
 */
#include "sarvex/xls/Ole2PropertyWriter.h"

#include <algorithm>
#include <cstring>

#include "runtime/DateUtils.h"
#include "sarvex/core/VevDateTime.h"

namespace sarvex {

namespace {

constexpr uint32_t Ole2PropertyWriter_VT_I2 = 0x02, Ole2PropertyWriter_VT_I4 = 0x03, Ole2PropertyWriter_VT_R8 = 0x05, Ole2PropertyWriter_VT_BOOL = 0x0B, Ole2PropertyWriter_VT_I8 = 0x14, Ole2PropertyWriter_VT_LPWSTR = 0x1F,
                   Ole2PropertyWriter_VT_FILETIME = 0x40;
// Sections beyond this many are not followed: property sets have one or two.
constexpr uint32_t MaxSections = 16;

// Writes the low byte first by shifting, so the output is little-endian whatever the host's byte
// order.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void Put64(std::vector<uint8_t>& out, uint64_t value) {
  Put32(out, static_cast<uint32_t>(value));
  Put32(out, static_cast<uint32_t>(value >> 32));
}

// Pads to a multiple of 4 of the vector's own length, so the vector itself must end up at an
// aligned position in the stream.
void Pad4(std::vector<uint8_t>& out) {
  while (out.size() % 4) out.push_back(0);
}

// The caller must have checked that at + 3 is within the bytes. The top byte is widened to
// unsigned before the shift so that a value of 0x80 or more does not go into the sign bit of an
// int.
uint32_t Get32(std::span<const uint8_t> bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// A UTF-16 string with its terminator, the length counting characters.
void PutWide(std::vector<uint8_t>& out, std::u16string_view text) {
  // The count includes the terminator but not the padding: "ab" gives 3, then 6 bytes of text and
  // 2 of padding.
  Put32(out, static_cast<uint32_t>(text.size() + 1));
  for (const char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  Pad4(out);
}

std::vector<uint8_t> Typed(uint32_t type) {
  std::vector<uint8_t> r;
  Put32(r, type);
  return r;
}

std::vector<uint8_t> Typed64(uint32_t type, uint64_t bits) {
  std::vector<uint8_t> r = Typed(type);
  Put64(r, bits);
  return r;
}

// Reads the decimal digits at text[at..at+count); false when they are not all digits.
bool Digits(std::u16string_view text, size_t at, size_t count, int& value) {
  // Checking the length here lets callers pass positions past the end of the text and simply get
  // false.
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    value = value * 10 + (text[i] - u'0');
  }
  return true;
}

} // namespace

// The format ids are held in stored byte order, so they are copied to and from a stream without
// swapping.
const TOleFmtId TOle2PropertyWriter::SummaryFmtId = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                                     0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
const TOleFmtId TOle2PropertyWriter::DocumentSummaryFmtId = {0x02, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                                             0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};
// Differs from DocumentSummaryFmtId in the first byte only, so a comparison has to include that
// byte.
const TOleFmtId TOle2PropertyWriter::UserDefinedFmtId = {0x05, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                                         0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};

bool TOle2PropertyWriter::ReadSections(std::span<const uint8_t> stream, std::vector<TOleSection>& sections) {
  sections.clear();
  // The fixed header takes 28 bytes: byte-order mark, version, system, class id and, at 24, the
  // section count. Only version 0 is accepted.
  if (stream.size() < 28 || stream[0] != 0xFE || stream[1] != 0xFF || stream[2] != 0 || stream[3] != 0) return false;
  const uint32_t count = Get32(stream, 24);
  if (count < 1 || count > MaxSections || 28 + 20 * static_cast<size_t>(count) > stream.size()) return false;
  for (uint32_t s = 0; s < count; ++s) {
    TOleSection section;
    // A table entry is 20 bytes: the 16-byte format id, then the section's start counted from the
    // beginning of the stream.
    std::copy_n(stream.begin() + 28 + 20 * s, 16, section.FmtId.begin());
    const size_t start = Get32(stream, 28 + 20 * s + 16);
    if (start + 8 > stream.size()) return false;
    const size_t size = Get32(stream, start);
    const size_t properties = Get32(stream, start + 4);
    // The section must have room for its 8-byte head and one 8-byte id and offset pair per
    // property. The subtraction cannot wrap, because start + 8 was checked above.
    if (size < 8 + 8 * properties || size > stream.size() - start) return false;
    // Each value runs to the next value's start, the last to the end of the section.
    std::vector<std::pair<uint32_t, uint32_t>> offsets;  // offset, id
    for (size_t k = 0; k < properties; ++k) {
      const uint32_t id = Get32(stream, start + 8 + 8 * k);
      const uint32_t offset = Get32(stream, start + 12 + 8 * k);
      // Offsets count from the section's start, and a value may not overlap the pair table.
      if (offset < 8 + 8 * properties || offset >= size) return false;
      offsets.emplace_back(offset, id);
    }
    // Lengths are not stored, so they come from the order of the values in the stream, which need
    // not be the order of the pairs. Offsets 24 and 40 in a section of 52 bytes give values of 16
    // and 12 bytes.
    std::sort(offsets.begin(), offsets.end());
    for (size_t k = 0; k < offsets.size(); ++k) {
      // An id that occurs twice also fails the whole read, since the map could hold only one of
      // its values.
      const size_t from = offsets[k].first;
      const size_t to = k + 1 < offsets.size() ? offsets[k + 1].first : size;
      // Two properties sharing one value, or a value too short for its type, cannot be kept apart.
      if (to - from < 4 || section.Values.count(offsets[k].second)) return false;
      std::vector<uint8_t> value(stream.begin() + start + from, stream.begin() + start + to);
      Pad4(value);
      section.Values.emplace(offsets[k].second, std::move(value));
    }
    sections.push_back(std::move(section));
  }
  return true;
}

std::vector<uint8_t> TOle2PropertyWriter::Write(const std::vector<TOleSection>& sections) {
  std::vector<uint8_t> out = {0xFE, 0xFF, 0x00, 0x00};
  // The system that wrote the set (Win32, version 5.1, as most writers give) and no class id.
  Put32(out, 0x00020105);
  out.resize(24, 0);
  Put32(out, static_cast<uint32_t>(sections.size()));
  const size_t table = out.size();
  // The table is reserved first and filled in as each section begins, when its start is known: 48
  // for a single section, 68 for the first of two.
  out.resize(table + 20 * sections.size(), 0);
  for (size_t s = 0; s < sections.size(); ++s) {
    const TOleSection& section = sections[s];
    std::copy(section.FmtId.begin(), section.FmtId.end(), out.begin() + static_cast<std::ptrdiff_t>(table + 20 * s));
    const size_t start = out.size();
    for (int i = 0; i < 4; ++i) out[table + 20 * s + 16 + i] = static_cast<uint8_t>(start >> (8 * i));
    std::vector<uint8_t> body;
    std::vector<uint8_t> pairs;
    // The first value follows the pair table. Two values of 8 and 12 bytes get offsets 24 and 32,
    // and the section size is 44. Values go out in ascending id order, whatever their order in a
    // source stream.
    size_t offset = 8 + 8 * section.Values.size();
    for (const auto& [id, value] : section.Values) {
      Put32(pairs, id);
      Put32(pairs, static_cast<uint32_t>(offset));
      body.insert(body.end(), value.begin(), value.end());
      Pad4(body);
      offset = 8 + 8 * section.Values.size() + body.size();
    }
    Put32(out, static_cast<uint32_t>(8 + pairs.size() + body.size()));
    Put32(out, static_cast<uint32_t>(section.Values.size()));
    out.insert(out.end(), pairs.begin(), pairs.end());
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

std::vector<uint8_t> TOle2PropertyWriter::Text(std::u16string_view text) {
  std::vector<uint8_t> r = Typed(Ole2PropertyWriter_VT_LPWSTR);
  PutWide(r, text);
  return r;
}

std::vector<uint8_t> TOle2PropertyWriter::Int16(int16_t value) {
  std::vector<uint8_t> r = Typed(Ole2PropertyWriter_VT_I2);
  // Going through uint16_t keeps the upper two bytes zero as padding; a negative value would
  // otherwise be sign-extended into them.
  Put32(r, static_cast<uint16_t>(value));
  return r;
}

std::vector<uint8_t> TOle2PropertyWriter::Int32(int32_t value) {
  std::vector<uint8_t> r = Typed(Ole2PropertyWriter_VT_I4);
  Put32(r, static_cast<uint32_t>(value));
  return r;
}

std::vector<uint8_t> TOle2PropertyWriter::Int64(int64_t value) { return Typed64(Ole2PropertyWriter_VT_I8, static_cast<uint64_t>(value)); }

std::vector<uint8_t> TOle2PropertyWriter::Double(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  return Typed64(Ole2PropertyWriter_VT_R8, bits);
}

std::vector<uint8_t> TOle2PropertyWriter::Boolean(bool value) {
  std::vector<uint8_t> r = Typed(Ole2PropertyWriter_VT_BOOL);
  // True is stored as 16 bits all set, not as 1.
  Put32(r, value ? 0xFFFF : 0);
  return r;
}

std::vector<uint8_t> TOle2PropertyWriter::Blob(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> r = Typed(0x41);
  // The length is taken before padding, so a reader can tell the data from the filler: 5 bytes are
  // stored as length 5 and 3 zeros.
  Put32(r, static_cast<uint32_t>(bytes.size()));
  r.insert(r.end(), bytes.begin(), bytes.end());
  Pad4(r);
  return r;
}

std::vector<uint8_t> TOle2PropertyWriter::FileTime(double value) {
  return Typed64(Ole2PropertyWriter_VT_FILETIME, static_cast<uint64_t>(TVevDateTime::ToFileTimeUtc(value)));
}

std::vector<uint8_t> TOle2PropertyWriter::Dictionary(const std::vector<std::pair<uint32_t, std::u16string>>& names) {
  std::vector<uint8_t> r;
  // The entry count stands where other values have their type. An empty list still yields 4 bytes,
  // the least ReadSections accepts for a value.
  Put32(r, static_cast<uint32_t>(names.size()));
  for (const auto& [id, name] : names) {
    Put32(r, id);
    PutWide(r, name);
  }
  return r;
}

bool TOle2PropertyWriter::TryParseIsoDate(std::u16string_view text, double& value) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The length test comes before the separators are indexed, so text[4] and text[7] exist.
  if (!Digits(text, 0, 4, year) || text.size() < 10 || text[4] != u'-' || !Digits(text, 5, 2, month) ||
      text[7] != u'-' || !Digits(text, 8, 2, day))
    return false;
  size_t at = 10;
  if (at < text.size() && (text[at] == u'T' || text[at] == u't')) {
    // Once a T is present, hours and minutes are required; seconds stay optional.
    if (!Digits(text, at + 1, 2, hour) || at + 3 >= text.size() || text[at + 3] != u':' ||
        !Digits(text, at + 4, 2, minute))
      return false;
    at += 6;
    if (at < text.size() && text[at] == u':') {
      if (!Digits(text, at + 1, 2, second)) return false;
      at += 3;
      // Fractions of a second are skipped, not rounded, so 07:08:09.9 gives 07:08:09.
      if (at < text.size() && text[at] == u'.')
        for (++at; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        }
    }
  }
  double offset = 0;
  if (at < text.size()) {
    if (text[at] == u'Z' || text[at] == u'z') {
      ++at;
    } else if (text[at] == u'+' || text[at] == u'-') {
      int h = 0, m = 0;
      if (!Digits(text, at + 1, 2, h) || at + 3 >= text.size() || text[at + 3] != u':' || !Digits(text, at + 4, 2, m))
        return false;
      // The offset becomes a fraction of a day and is subtracted at the end: 01:00+02:00 is 23:00
      // UTC of the day before. Text without a zone is taken as UTC.
      offset = (text[at] == u'+' ? 1 : -1) * (h * 60 + m) / 1440.0;
      at += 6;
    }
  }
  double date = 0, time = 0;
  // Anything left after the parsed part makes the text invalid, and value is assigned only on
  // success.
  if (at != text.size() || !morvaine::runtime::TryEncodeDate(year, month, day, date) ||
      !morvaine::runtime::TryEncodeTime(hour, minute, second, 0, time))
    return false;
  value = date + time - offset;
  return true;
}

} // namespace sarvex
