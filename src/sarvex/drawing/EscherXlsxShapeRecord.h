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
#include "sarvex/drawing/ShapeGeom.h"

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

  // No geometry is encoded into a definition: nothing is set, and no record is made.
  void SetShapeGeom(const IShapeGeomPtr& geom) {}
  static std::unique_ptr<TEscherXlsxShapeRecord> FromShapeGeom(const IShapeGeomPtr& geom) { return nullptr; }

  // The tool tip; empty without one. An entry past the data raises "Error loading Escher record".
  std::u16string HLinkHint() const;
  // What the kept DrawingML definition says, computed on first use and again after a change.
  // Without a definition (or a workbook to read it in) the text does not turn with the shape and
  // title, alternative text and geometry are empty.
  std::u16string Title(TExcelFile* xls);
  std::u16string AltText(TExcelFile* xls);
  IShapeGeomPtr ShapeGeom(TExcelFile* xls);
  bool RotateTextWithShape(TExcelFile* xls);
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
  void CalcExtraShapeOptions(TExcelFile* xls);

  bool Computed = false;
  bool RotateText = false;
  std::u16string HLinkHintText;
  IShapeGeomPtr Geom;
  std::u16string TitleText;
  std::u16string AltTextValue;
};

} // namespace sarvex
