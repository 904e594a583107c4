#pragma once
// What only an XLSX shape holds (its hyperlink tool tip and its DrawingML definition), kept in
// the shape container as an OfficeArt record 0xF122 laid out like an option table, so that it
// travels through XLS files unchanged.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sarvex/drawing/EscherRecord.h"

namespace sarvex {

class TEscherXlsxShapeRecord : public TEscherDataRecord {
public:
  static constexpr int32_t RecordType = 0xF122;
  static constexpr int32_t HyperlinkHint = 0x038D;
  static constexpr int32_t XlsxShapeDefinition = 0x03A9;

  using TEscherDataRecord::TEscherDataRecord;
  static std::unique_ptr<TEscherXlsxShapeRecord> FromHyperlinkHint(const std::u16string& hint,
                                                                   TEscherDwgGroupCache* dwgGroupCache,
                                                                   TEscherDwgCache* dwgCache,
                                                                   TEscherContainerRecord* parent);
  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;

  // The tool tip; empty without one. An entry past the data raises "Error loading Escher record".
  std::u16string HLinkHint() const;
  // The DrawingML definition as stored; empty without one.
  std::vector<uint8_t> ShapeDefinition() const;
  // An empty hint removes it.
  void SetHint(const std::u16string& hint);
  // Sets, replaces or (empty value) removes a complex property.
  void SetProp(int32_t id, std::span<const uint8_t> value, int32_t paddingBytes);

private:
  TEscherXlsxShapeRecord(const TEscherXlsxShapeRecord&) = default;
  // Each entry's id word, value and the offset of its complex data.
  struct TEntry {
    int32_t Word;
    int64_t Value;
    int64_t ComplexOffset;
  };
  std::vector<TEntry> Entries() const;
};

} // namespace sarvex
