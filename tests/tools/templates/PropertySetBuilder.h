#pragma once
// A property-set stream writer of our own for the summary streams of the built-in empty
// workbooks: one section, properties in the order given, 8-bit strings in the set's code page.
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace sarvex::templates {

using TGuidBytes = std::array<uint8_t, 16>;

// The format ids of the summary and the document summary property sets, in stream byte order.
inline constexpr TGuidBytes SummaryInformationId = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                                    0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
inline constexpr TGuidBytes DocumentSummaryInformationId = {0x02, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                                            0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};

enum class TPropType : uint16_t {
  I2 = 0x0002, I4 = 0x0003, Bool = 0x000B, Variant = 0x000C, Lpstr = 0x001E, FileTime = 0x0040,
  VectorVariant = 0x100C, VectorLpstr = 0x101E,
};

// One value: an integer (I2, I4, Bool, FileTime), a string already in the set's code page (Lpstr),
// or the elements of a vector.
struct TPropValue {
  TPropType Type = TPropType::I4;
  int64_t Int = 0;
  std::string Text;
  std::vector<TPropValue> Items;

  static TPropValue I2(int v) { return {TPropType::I2, v, {}, {}}; }
  static TPropValue I4(int32_t v) { return {TPropType::I4, v, {}, {}}; }
  static TPropValue Bool(bool v) { return {TPropType::Bool, v ? 1 : 0, {}, {}}; }
  static TPropValue FileTime(int64_t v) { return {TPropType::FileTime, v, {}, {}}; }
  static TPropValue Lpstr(std::string v) { return {TPropType::Lpstr, 0, std::move(v), {}}; }
  static TPropValue Vector(TPropType type, std::vector<TPropValue> items) { return {type, 0, {}, std::move(items)}; }
};

struct TProperty {
  uint32_t Id;
  TPropValue Value;
};

class TPropertySetBuilder {
public:
  static std::vector<uint8_t> Build(const TGuidBytes& formatId, const std::vector<TProperty>& properties) {
    std::vector<uint8_t> out;
    Put16(out, 0xFFFE);              // byte order
    Put16(out, 0);                   // version
    Put32(out, 0x00020006);          // system: Win32, version 6.0
    out.resize(out.size() + 16, 0);  // class id: zero
    Put32(out, 1);                   // one section
    out.insert(out.end(), formatId.begin(), formatId.end());
    Put32(out, 48);                  // section offset

    std::vector<uint8_t> values;
    std::vector<uint32_t> offsets;
    const uint32_t tableSize = 8 + 8 * static_cast<uint32_t>(properties.size());
    for (const TProperty& p : properties) {
      offsets.push_back(tableSize + static_cast<uint32_t>(values.size()));
      Value(values, p.Value, false);
      while (values.size() % 4) values.push_back(0);
    }
    Put32(out, tableSize + static_cast<uint32_t>(values.size()));
    Put32(out, static_cast<uint32_t>(properties.size()));
    for (size_t i = 0; i < properties.size(); ++i) {
      Put32(out, properties[i].Id);
      Put32(out, offsets[i]);
    }
    out.insert(out.end(), values.begin(), values.end());
    return out;
  }

private:
  static void Put16(std::vector<uint8_t>& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); }
  static void Put32(std::vector<uint8_t>& v, uint32_t x) {
    v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)});
  }
  static void Pad(std::vector<uint8_t>& v) {
    while (v.size() % 4) v.push_back(0);
  }
  static void Lpstr(std::vector<uint8_t>& v, const std::string& text) {
    Put32(v, static_cast<uint32_t>(text.size() + 1));
    v.insert(v.end(), text.begin(), text.end());
    v.push_back(0);
  }
  // A typed value; inside a vector the element types of variants are written, strings unpadded.
  static void Value(std::vector<uint8_t>& v, const TPropValue& p, bool inVector) {
    Put16(v, static_cast<uint16_t>(p.Type));
    Put16(v, 0);
    switch (p.Type) {
    case TPropType::I2:
    case TPropType::Bool:
      Put16(v, static_cast<uint16_t>(p.Type == TPropType::Bool && p.Int ? 0xFFFF : p.Int));
      Put16(v, 0);
      break;
    case TPropType::I4: Put32(v, static_cast<uint32_t>(p.Int)); break;
    case TPropType::FileTime:
      Put32(v, static_cast<uint32_t>(p.Int));
      Put32(v, static_cast<uint32_t>(static_cast<uint64_t>(p.Int) >> 32));
      break;
    case TPropType::Lpstr: Lpstr(v, p.Text); break;
    case TPropType::VectorVariant:
      Put32(v, static_cast<uint32_t>(p.Items.size()));
      for (const TPropValue& item : p.Items) Value(v, item, true);
      break;
    case TPropType::VectorLpstr:
      Put32(v, static_cast<uint32_t>(p.Items.size()));
      for (const TPropValue& item : p.Items) Lpstr(v, item.Text);
      break;
    case TPropType::Variant: break;
    }
    if (!inVector) Pad(v);
  }
};

} // namespace sarvex::templates
