#pragma once
// A document-property stream of a compound file (an OLE property set): its first section read
// into a property list with 8-bit strings converted by the set's code page, and the creation and
// last-saved dates of a summary information patched in place.
#include <cstdint>
#include <map>
#include <span>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/xls/Ole2File.h"

namespace sarvex {

// A code page and, created at the first text that needs it, its converter.
class LazyEncoding : public TSarvexObject {
public:
  explicit LazyEncoding(int32_t codePage) : FCodePage(codePage) {}
  std::u16string GetString(std::span<const uint8_t> bytes, int32_t index, int32_t count);
  // True, with the bytes widened one to one, when every byte is at most 0x7F.
  static bool TryGetASCII(std::span<const uint8_t> bytes, int32_t index, int32_t count, std::u16string& text);
  bool EncodingCreated() const { return !FName.empty(); }

private:
  int32_t FCodePage;
  std::string FName;
};

// The bytes of a string as read and whether they are UTF-16.
struct TUnconvertedString {
  std::vector<uint8_t> Bytes;
  bool IsUnicode = false;
  static TUnconvertedString Create(std::vector<uint8_t> bytes, bool isUnicode) { return {std::move(bytes), isUnicode}; }
  // The text without its trailing zeros: UTF-16LE, or 8-bit through the encoding.
  std::u16string ConvertToString(LazyEncoding& encoding) const;
};

// One dictionary entry as read: a property id and its name.
struct TUnconvertedOlePropertyName {
  uint32_t Id = 0;
  TUnconvertedString Name;
  static TUnconvertedOlePropertyName Create(uint32_t id, TUnconvertedString name) { return {id, std::move(name)}; }
};

struct TOleProperty {
  enum class TKind : uint8_t { Empty = 0, String = 1, Integer = 2, Double = 3, DateTime = 4, Boolean = 5, Blob = 6 };
  TKind Kind = TKind::Empty;
  std::u16string StringValue;
  // The blob, or the raw bytes of a string not yet converted.
  std::vector<uint8_t> Bytes;
  int64_t IntValue = 0;
  // Numbers, and date-times as days since 30 December 1899.
  double NumberValue = 0;
  bool BoolValue = false;
  bool NotConverted = false;
  bool IsUtf16 = false;
  bool IsName = false;
  uint32_t NameId = 0;

  static TOleProperty Empty() { return {}; }
  static TOleProperty FromSingle(float value);
  static TOleProperty FromDouble(double value);
  // A date-time value (days since 30 December 1899).
  static TOleProperty FromDateTime(double value);
  static TOleProperty FromInt64(int64_t value);
  // A string not yet converted.
  static TOleProperty FromUnconverted(TUnconvertedString value);
  static TOleProperty FromString(std::u16string value);
  // A blob.
  static TOleProperty FromBytes(std::vector<uint8_t> value);
  static TOleProperty FromBoolean(bool value);
  // A dictionary name not yet converted.
  static TOleProperty FromUnconvertedName(TUnconvertedOlePropertyName value);
  std::u16string ToString() const;
};

// Property id -> its values: one for a scalar, one per element of a vector.
using TPropertyList = std::map<uint32_t, std::vector<TOleProperty>>;

class TOle2Properties : public TSarvexObject {
public:
  // The file must have the property-set stream selected and positioned at 0.
  void Load(TOle2File& file, bool skipIds12And13);
  // Reads the section of that format id (the user-defined properties of a document summary, say)
  // instead of the first; false, with nothing read, when the set has no such section.
  bool LoadSection(TOle2File& file, const uint8_t fmtId[16]);
  // The values stored for the id (empty when absent).
  const std::vector<TOleProperty>& GetValue(uint32_t id) const;
  // The ids stored, in ascending order.
  std::vector<uint32_t> Ids() const;
  // The texts of the values joined with ";".
  std::u16string GetValueAsString(uint32_t id) const;
  int32_t CodePage() const { return FCodePage; }
  // Patches properties 12 (creation) and 13 (last saved) of the first section in place; each
  // only when its flag is set and it is stored as a FILETIME.
  static void SetFileTimes(TOle2File& file, bool changeCreation, double creation, double lastSaved,
                           bool changeLastSaved);

private:
  bool LoadSection(TOle2File& file, bool skipIds12And13, const uint8_t* fmtId);
  TPropertyList FList;
  int32_t FCodePage = 1252;
};

} // namespace sarvex
