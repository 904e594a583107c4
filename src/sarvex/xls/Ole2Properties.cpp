/*
 * Reads property sets from the selected stream of a TOle2File into lists of typed values keyed by
 * property id, and patches the two dates with ids 12 and 13 in place. ReadSectionTable finds the
 * section and sorts its properties by offset, because the values are then reached by seeking
 * forward only. TReader turns the bytes into TOleProperty values but leaves strings as raw bytes.
 * LoadSection decodes those in a second pass, once the code page is known, through one
 * LazyEncoding shared by the whole set. The file's read position is shared state: the readers hold
 * no position of their own.
 */
#include "sarvex/xls/Ole2Properties.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "runtime/Unicode.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/VevDateTime.h"
#include "sarvex/core/XlsMessages.h"

namespace sarvex {

namespace {

constexpr uint32_t VT_I2 = 0x02, VT_I4 = 0x03, VT_R4 = 0x04, VT_R8 = 0x05, VT_CY = 0x06, VT_DATE = 0x07,
                   VT_BSTR = 0x08, VT_BOOL = 0x0B, VT_VARIANT = 0x0C, VT_UI2 = 0x12, VT_I8 = 0x14, VT_LPSTR = 0x1E,
                   VT_LPWSTR = 0x1F, VT_FILETIME = 0x40, VT_BLOB = 0x41, VT_VECTOR = 0x1000;
constexpr int32_t UnicodeCodePage = 1200;

[[noreturn]] void CannotRead() { XlsMessages::ThrowException(XlsErr{65}); }

// Reads little-endian values at the file's current position, checking with Need that the bytes are
// there. The code page given here only decides how strings are laid out (width and padding);
// decoding them is left to LoadSection.
class TReader {
public:
  TReader(TOle2File& file, int32_t codePage) : FFile(file), FCodePage(codePage) {}

  int64_t Left() { return FFile.Length() - FFile.Position(); }
  void Need(int64_t count) {
    if (count < 0 || count > Left()) XlsMessages::ThrowException(XlsErr::ErrEofReached, {count - Left()});
  }
  std::vector<uint8_t> Bytes(int64_t count) {
    // Checked before the allocation, so a false length in the file cannot ask for more memory than
    // the stream has bytes left.
    Need(count);
    std::vector<uint8_t> b(static_cast<size_t>(count));
    FFile.Read(b);
    return b;
  }
  uint32_t U32() {
    uint8_t b[4];
    Need(4);
    FFile.Read(b, 4);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  }
  uint64_t U64() {
    // The low half is read in a statement of its own, because C++ does not fix the order in which
    // the two operands of | are evaluated.
    const uint64_t lo = U32();
    return lo | (static_cast<uint64_t>(U32()) << 32);
  }
  uint16_t U16() {
    uint8_t b[2];
    Need(2);
    FFile.Read(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  void Skip(int64_t count) {
    Need(count);
    FFile.Read(nullptr, count);
  }
  // Strings inside vectors of a UTF-16 set are padded to 4 bytes.
  void Align(int64_t start, bool inVector) {
    if (inVector && FCodePage == UnicodeCodePage) {
      // start lies before the length field, so that field counts too: 4 length bytes and 6 bytes
      // of text make 10, and 2 are skipped.
      const int64_t used = FFile.Position() - start;
      if (used % 4) Skip(4 - used % 4);
    }
  }

  // The values of one property of the given type: none, one, or one per vector element.
  std::vector<TOleProperty> Value(uint32_t type, int depth) {
    std::vector<TOleProperty> result;
    if (type & VT_VECTOR) {
      const uint32_t count = U32();
      // A count whose elements cannot fit in the bytes left is a lie; it is refused before
      // anything is allocated for it.
      if (static_cast<int64_t>(count) * std::max<int64_t>(MinimumSize(type & ~VT_VECTOR), 1) > Left()) CannotRead();
      result.reserve(count);
      for (uint32_t i = 0; i < count; ++i) {
        std::vector<TOleProperty> element = Single(type & ~VT_VECTOR, depth, true);
        // An element of an unread type gives no value, and a variant holding a vector can give
        // several; both become Empty, so the position in the result still matches the element's
        // index.
        result.push_back(element.size() == 1 ? std::move(element[0]) : TOleProperty::Empty());
      }
      return result;
    }
    return Single(type, depth, false);
  }

  // The fewest bytes a value of the type takes.
  static int64_t MinimumSize(uint32_t type) {
    switch (type & 0xFF) {
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_R4:
    case VT_BSTR:
    case VT_LPSTR:
    case VT_LPWSTR:
    case VT_BLOB:
    case VT_VARIANT: return 4;
    case VT_I8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_FILETIME: return 8;
    // Single reads nothing for these types. Value counts them as one byte each, so even their
    // count cannot exceed the bytes left.
    default: return 0;
    }
  }

  std::vector<TOleProperty> Single(uint32_t type, int depth, bool inVector) {
    TOleProperty p;
    const int64_t start = FFile.Position();
    switch (type & 0xFF) {
    // The signed cast matters: FF FF is -1 here but 65535 as VT_UI2 below.
    case VT_I2: p = TOleProperty::FromInt64(static_cast<int16_t>(U16())); break;
    case VT_UI2: p = TOleProperty::FromInt64(U16()); break;
    case VT_I4: p = TOleProperty::FromInt64(static_cast<int32_t>(U32())); break;
    case VT_I8: p = TOleProperty::FromInt64(static_cast<int64_t>(U64())); break;
    case VT_R4: {
      const uint32_t bits = U32();
      float f;
      std::memcpy(&f, &bits, 4);
      p = TOleProperty::FromSingle(f);
      break;
    }
    case VT_R8: p = TOleProperty::FromDouble(Double()); break;
    // Currency is stored as a whole number of ten-thousandths: 12345 becomes 1.2345.
    case VT_CY: p = TOleProperty::FromDouble(static_cast<double>(static_cast<int64_t>(U64())) / 10000.0); break;
    case VT_DATE: {
      // Only the day is kept, so 45000.75 becomes 45000. A value that is not finite or lies
      // outside the limits becomes the integer 0, not a date.
      const double d = Double();
      if (std::isfinite(d) && d > TVevDateTime::LowerLimit && d < TVevDateTime::UpperLimit)
        p = TOleProperty::FromDateTime(std::trunc(d));
      else
        p = TOleProperty::FromInt64(0);
      break;
    }
    case VT_BSTR:
    case VT_LPSTR: {
      // The length is in bytes and includes the terminator: for 6, five bytes are kept and one is
      // skipped.
      const uint32_t length = U32();
      std::vector<uint8_t> bytes;
      if (length > 1) {
        bytes = Bytes(length - 1);
        Skip(1);
      }
      p = TOleProperty::FromUnconverted(TUnconvertedString::Create(std::move(bytes), FCodePage == UnicodeCodePage));
      Align(start, inVector);
      break;
    }
    case VT_LPWSTR: {
      // The length is in characters and includes the terminator: for 5, eight bytes are kept and
      // two skipped. It is widened to 64 bits first, as doubling a large 32-bit length would wrap
      // round and pass the check in Need.
      const uint32_t length = U32();
      std::vector<uint8_t> bytes;
      if (length > 1) {
        bytes = Bytes((static_cast<int64_t>(length) - 1) * 2);
        Skip(2);
      }
      p = TOleProperty::FromUnconverted(TUnconvertedString::Create(std::move(bytes), true));
      // Unlike Align, this pads whatever the code page is. A length of 5 uses 4 + 10 = 14 bytes,
      // so 2 are skipped.
      if (inVector) {
        const int64_t used = FFile.Position() - start;
        if (used % 4) Skip(4 - used % 4);
      }
      break;
    }
    case VT_BOOL: p = TOleProperty::FromBoolean(U16() != 0); break;
    case VT_VARIANT:
      // A variant holding a variant nests without end only in a hostile file.
      if (depth > 4) CannotRead();
      // Goes back through Value, not Single, since the inner type may itself be a vector. Starting
      // from depth 0, five variants inside one another are read and the sixth is refused.
      return Value(U32(), depth + 1);
    case VT_FILETIME: p = TOleProperty::FromDateTime(TVevDateTime::FromFileTimeUtc(static_cast<int64_t>(U64()))); break;
    case VT_BLOB: {
      const uint32_t size = U32();
      p = TOleProperty::FromBytes(Bytes(size));
      break;
    }
    // Nothing is consumed for an unread type. At the top level that does no harm, as LoadSection
    // seeks to each property's own offset.
    default: return {};
    }
    return {std::move(p)};
  }

  double Double() {
    const uint64_t bits = U64();
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }

  // Reads property 0, which has no type field: a count, then pairs of property id and name. The
  // result has one name property per entry, in file order.
  std::vector<TOleProperty> Dictionary() {
    const uint32_t count = U32();
    // An entry takes at least 8 bytes, its id and its length, which bounds the count before the
    // loop starts.
    if (count > Left() / 8) CannotRead();
    std::vector<TOleProperty> names;
    const int64_t start = FFile.Position();
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t id = U32();
      const uint32_t length = U32();
      std::vector<uint8_t> bytes;
      const bool wide = FCodePage == UnicodeCodePage;
      if (wide) {
        // Names of a UTF-16 set count characters and are padded to 4 bytes.
        if (length > 1) {
          bytes = Bytes((static_cast<int64_t>(length) - 1) * 2);
          Skip(2);
        } else if (length == 1) {
          Skip(2);
        }
        // Measured from the first entry, not the current one; this works because each entry ends
        // on a multiple of 4. A first name of length 3 uses 8 + 6 = 14 bytes, so 2 are skipped.
        const int64_t used = FFile.Position() - start;
        if (used % 4) Skip(4 - used % 4);
      } else if (length > 1) {
        bytes = Bytes(length - 1);
        Skip(1);
      } else if (length == 1) {
        Skip(1);
      }
      names.push_back(TOleProperty::FromUnconvertedName(
          TUnconvertedOlePropertyName::Create(id, TUnconvertedString::Create(std::move(bytes), wide))));
    }
    return names;
  }

private:
  TOle2File& FFile;
  int32_t FCodePage;
};

struct TPair {
  uint32_t Id;
  uint32_t Offset;
};

// Reads the header and the property table of the first section, or with fmtId of the first
// section of that format id; returns the section start, or -1 when no section has the format id.
int64_t ReadSectionTable(TOle2File& file, std::vector<TPair>& pairs, const uint8_t* fmtId = nullptr) {
  TReader reader(file, 0);
  // 48 bytes are the 28-byte header plus one section entry of 20: a 16-byte format id and a 4-byte
  // offset.
  if (file.Length() < 48) CannotRead();
  uint8_t header[28];
  file.Read(header, 28);
  const uint32_t sections = header[24] | (header[25] << 8) | (header[26] << 16) | (static_cast<uint32_t>(header[27]) << 24);
  if (header[0] != 0xFE || header[1] != 0xFF || header[2] != 0 || header[3] != 0 || sections < 1) CannotRead();
  uint32_t offset = 0;
  if (!fmtId) {
    // Without a format id the first section is taken whatever its id is.
    reader.Skip(16);
    offset = reader.U32();
  } else {
    // The table is searched only as far as the stream holds it.
    bool found = false;
    for (uint32_t s = 0; s < sections && !found && reader.Left() >= 20; ++s) {
      uint8_t id[16];
      file.Read(id, 16);
      offset = reader.U32();
      found = std::equal(id, id + 16, fmtId);
    }
    if (!found) return -1;
    // Sections may come in any order: the one wanted is reached from the start.
    if (offset < 28 || offset > file.Length()) CannotRead();
    file.SetPosition(0);
  }
  file.SeekForward(offset);
  // Property offsets count from here, not from the start of the stream.
  const int64_t sectionStart = file.Position();
  reader.U32();  // section size
  // Only the low 16 bits of the count are used, so at most 65535 pairs are read.
  const uint32_t count = reader.U32() & 0xFFFF;
  if (static_cast<int64_t>(count) * 8 > reader.Left()) CannotRead();
  pairs.resize(count);
  for (TPair& p : pairs) {
    p.Id = reader.U32();
    p.Offset = reader.U32();
  }
  // The table may list properties in any order, while callers use SeekForward from one to the
  // next. Equal offsets keep their table order.
  std::stable_sort(pairs.begin(), pairs.end(), [](const TPair& a, const TPair& b) { return a.Offset < b.Offset; });
  return sectionStart;
}

// The result points either to a literal or into buffer, so it is valid only while buffer lives
// unchanged. Number 1252, for example, is tried first as windows-1252, then with the other
// prefixes; when no name is known this raises.
const char* CodePageName(int32_t codePage, std::string& buffer) {
  switch (codePage) {
  case 367: return "US-ASCII";
  case 10000: return "macintosh";
  case 65001: return "UTF-8";
  default: break;
  }
  for (const char* prefix : {"windows-", "cp", "ibm-"}) {
    buffer = prefix + std::to_string(codePage);
    if (morvaine::runtime::IsKnownCodePage(buffer.c_str())) return buffer.c_str();
  }
  throw std::invalid_argument("No mapping for the code page " + std::to_string(codePage));
}

} // namespace

std::u16string TUnconvertedString::ConvertToString(LazyEncoding& encoding) const {
  if (IsUnicode) {
    // An odd last byte is dropped. A VT_LPSTR of 10 bytes in a UTF-16 set arrives as 9, because
    // Single skips only one byte of the terminator; 9 / 2 gives its 4 characters.
    std::u16string text(Bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(Bytes[2 * i] | (Bytes[2 * i + 1] << 8));
    while (!text.empty() && text.back() == 0) text.pop_back();
    return text;
  }
  size_t count = Bytes.size();
  while (count > 0 && Bytes[count - 1] == 0) --count;
  return encoding.GetString(Bytes, 0, static_cast<int32_t>(count));
}

TOleProperty TOleProperty::FromSingle(float value) { return FromDouble(value); }

TOleProperty TOleProperty::FromDouble(double value) {
  TOleProperty p;
  p.Kind = TKind::Double;
  p.NumberValue = value;
  return p;
}

TOleProperty TOleProperty::FromDateTime(double value) {
  TOleProperty p;
  p.Kind = TKind::DateTime;
  p.NumberValue = value;
  return p;
}

TOleProperty TOleProperty::FromInt64(int64_t value) {
  TOleProperty p;
  p.Kind = TKind::Integer;
  p.IntValue = value;
  return p;
}

// Keeps the raw bytes. Until LoadSection has decoded them and cleared NotConverted, ToString gives
// an empty text.
TOleProperty TOleProperty::FromUnconverted(TUnconvertedString value) {
  TOleProperty p;
  p.Kind = TKind::String;
  p.NotConverted = true;
  p.IsUtf16 = value.IsUnicode;
  p.Bytes = std::move(value.Bytes);
  return p;
}

TOleProperty TOleProperty::FromString(std::u16string value) {
  TOleProperty p;
  p.Kind = TKind::String;
  p.StringValue = std::move(value);
  return p;
}

TOleProperty TOleProperty::FromBytes(std::vector<uint8_t> value) {
  TOleProperty p;
  p.Kind = TKind::Blob;
  p.Bytes = std::move(value);
  return p;
}

TOleProperty TOleProperty::FromBoolean(bool value) {
  TOleProperty p;
  p.Kind = TKind::Boolean;
  p.BoolValue = value;
  return p;
}

TOleProperty TOleProperty::FromUnconvertedName(TUnconvertedOlePropertyName value) {
  TOleProperty p = FromUnconverted(std::move(value.Name));
  p.IsName = true;
  p.NameId = value.Id;
  return p;
}

bool LazyEncoding::TryGetASCII(std::span<const uint8_t> bytes, int32_t index, int32_t count, std::u16string& text) {
  const auto part = bytes.subspan(static_cast<size_t>(index), static_cast<size_t>(count));
  if (std::any_of(part.begin(), part.end(), [](uint8_t b) { return b > 0x7F; })) return false;
  text.assign(part.begin(), part.end());
  return true;
}

// While no encoding has been created, pure ASCII is widened directly and the code page is not
// looked up. An unsupported code page therefore raises only when a string holds a byte above 0x7F.
std::u16string LazyEncoding::GetString(std::span<const uint8_t> bytes, int32_t index, int32_t count) {
  if (count == 0) return {};
  std::u16string text;
  if (!EncodingCreated() && TryGetASCII(bytes, index, count, text)) return text;
  if (!EncodingCreated()) {
    std::string buffer;
    FName = CodePageName(FCodePage, buffer);
  }
  return morvaine::runtime::DecodeCodePage(
      std::string_view(reinterpret_cast<const char*>(bytes.data()) + index, static_cast<size_t>(count)), FName.c_str());
}

// Blobs and empty values give an empty text.
std::u16string TOleProperty::ToString() const {
  switch (Kind) {
  case TKind::String: return NotConverted ? std::u16string() : StringValue;
  case TKind::Integer: return Convert::ToString(IntValue);
  case TKind::Double: return Convert::ToString(0, NumberValue);
  case TKind::DateTime: return TVevDateTime::ToISO8601(NumberValue);
  case TKind::Boolean: return VevBoolToStr(BoolValue);
  default: return {};
  }
}

void TOle2Properties::Load(TOle2File& file, bool skipIds12And13) { LoadSection(file, skipIds12And13, nullptr); }

bool TOle2Properties::LoadSection(TOle2File& file, const uint8_t fmtId[16]) {
  return LoadSection(file, false, fmtId);
}

bool TOle2Properties::LoadSection(TOle2File& file, bool skipIds12And13, const uint8_t* fmtId) {
  FList.clear();
  // The fallback for decoding when the set has no usable property 1.
  FCodePage = 1252;
  std::vector<TPair> pairs;
  const int64_t sectionStart = ReadSectionTable(file, pairs, fmtId);
  if (sectionStart < 0) return false;
  const int64_t afterTable = file.Position();

  // The code page decides how strings are laid out, so it is read before the other values.
  int32_t codePage = 0;
  for (const TPair& p : pairs) {
    // Property 1 needs 6 bytes, 4 for the type and 2 for the value; one that does not fit is
    // passed over here. The first that fits ends the search, whatever its type.
    if (p.Id != 1 || sectionStart + p.Offset + 6 > file.Length()) continue;
    file.SetPosition(sectionStart + p.Offset);
    TReader reader(file, 0);
    const uint32_t type = reader.U32();
    if (type == VT_I2 || type == VT_UI2) codePage = reader.U16();
    break;
  }
  // The look ahead may have moved past the first values, so the position returns to the end of the
  // table, from where the loop can seek forward.
  file.SetPosition(afterTable);

  // A codePage still 0 means single-byte strings without padding; the 1252 default plays no part
  // in the layout.
  TReader reader(file, codePage);
  for (const TPair& p : pairs) {
    file.SeekForward(sectionStart + p.Offset);
    // Skipped properties get no entry in FList, so GetValue treats them as absent.
    if (skipIds12And13 && (p.Id == 12 || p.Id == 13)) continue;
    std::vector<TOleProperty> values;
    if (p.Id == 0) values = reader.Dictionary();
    else {
      uint32_t type = reader.U32();
      // Code pages above 32767 would turn negative as a signed value: 65001 would read as -535.
      if (p.Id == 1 && type == VT_I2) type = VT_UI2;
      values = reader.Value(type, 0);
    }
    // A repeated id is refused; the first value is not silently replaced.
    if (!FList.emplace(p.Id, std::move(values)).second) throw std::invalid_argument("Duplicated key in uDictionary");
  }

  const auto cp = FList.find(1);
  if (cp != FList.end() && cp->second.size() == 1 && cp->second[0].Kind == TOleProperty::TKind::Integer)
    FCodePage = static_cast<int32_t>(cp->second[0].IntValue);
  LazyEncoding encoding(FCodePage);
  // Decoding waits until all values are read, because strings may lie before property 1 in the
  // section. Dictionary names are decoded here too.
  for (auto& [id, values] : FList) {
    for (TOleProperty& v : values) {
      if (v.Kind != TOleProperty::TKind::String || !v.NotConverted) continue;
      // A set whose code page is UTF-16 stores every string as UTF-16.
      v.IsUtf16 = v.IsUtf16 || FCodePage == UnicodeCodePage;
      v.StringValue = TUnconvertedString::Create(std::move(v.Bytes), v.IsUtf16).ConvertToString(encoding);
      v.NotConverted = false;
      v.Bytes.clear();
    }
  }
  return true;
}

const std::vector<TOleProperty>& TOle2Properties::GetValue(uint32_t id) const {
  // Static, so the returned reference stays valid for a missing id. A reference into FList lasts
  // only until the next load clears the list.
  static const std::vector<TOleProperty> none;
  const auto it = FList.find(id);
  return it == FList.end() ? none : it->second;
}

// Joins the values of a vector with semicolons, so "a" and "b" give "a;b". Semicolons inside a
// value are not escaped, and a missing id gives an empty text.
std::u16string TOle2Properties::GetValueAsString(uint32_t id) const {
  std::u16string result;
  const std::vector<TOleProperty>& values = GetValue(id);
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) result += u';';
    result += values[i].ToString();
  }
  return result;
}

std::vector<uint32_t> TOle2Properties::Ids() const {
  std::vector<uint32_t> r;
  r.reserve(FList.size());
  for (const auto& entry : FList) r.push_back(entry.first);
  return r;
}

// Changes dates only where the first section already has them as VT_FILETIME; nothing is added, so
// the stream keeps its size.
void TOle2Properties::SetFileTimes(TOle2File& file, bool changeCreation, double creation, double lastSaved,
                                   bool changeLastSaved) {
  std::vector<TPair> pairs;
  const int64_t sectionStart = ReadSectionTable(file, pairs);
  // 0 marks a property that is absent: offset 0 is the section's own size field, so no value can
  // start there.
  uint32_t offset12 = 0, offset13 = 0;
  for (const TPair& p : pairs) {
    if (p.Id == 12) offset12 = p.Offset;
    if (p.Id == 13) offset13 = p.Offset;
  }
  struct TPatch {
    bool Change;
    uint32_t Offset;
    int64_t Ticks;
  };
  // Both dates are converted before anything is written, so a date out of range changes nothing.
  TPatch patches[2] = {{changeCreation, offset12, changeCreation ? TVevDateTime::ToFileTimeUtc(creation) : 0},
                       {changeLastSaved, offset13, changeLastSaved ? TVevDateTime::ToFileTimeUtc(lastSaved) : 0}};
  // The patch at the lower offset must come first, as SeekForward is used to reach both.
  if (offset13 < offset12) std::swap(patches[0], patches[1]);
  TReader reader(file, 0);
  for (const TPatch& patch : patches) {
    if (!patch.Change || patch.Offset == 0) continue;
    file.SeekForward(sectionStart + patch.Offset);
    // Reading the type also moves the position onto the value, where OverWrite then replaces the 8
    // bytes. A property of another type is left as it is.
    if (reader.U32() != VT_FILETIME) continue;
    // Makes sure the whole value lies in the stream before any byte of it is replaced.
    reader.Need(8);
    const auto ticks = static_cast<uint64_t>(patch.Ticks);
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(ticks >> (8 * i));
    file.OverWrite(bytes);
  }
}

} // namespace sarvex
