#pragma once
// A custom XML part of a workbook: its identifier, its XML and its schema list.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sarvex {

class TCustomXmlPart {
public:
  TCustomXmlPart() = default;
  static TCustomXmlPart Create(const std::array<uint8_t, 16>& id, std::u16string xml,
                               std::span<const std::u16string> schemas) {
    TCustomXmlPart r;
    r.Id = id;
    r.Xml = std::move(xml);
    r.Set_Schemas(schemas);
    return r;
  }

  std::array<uint8_t, 16> Id{};
  std::u16string Xml;

  // Read and written as copies; no schemas read and write as an empty list.
  std::vector<std::u16string> Get_Schemas() const { return FSchemas; }
  void Set_Schemas(std::span<const std::u16string> value) { FSchemas.assign(value.begin(), value.end()); }

private:
  std::vector<std::u16string> FSchemas;
};

} // namespace sarvex
