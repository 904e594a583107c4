#pragma once
// Pocket Excel streams built byte by byte, in version 1 (8-bit texts) or version 2 (UTF-16 texts).
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace sarvex::test {

class TPxlBytes {
public:
  explicit TPxlBytes(int version) : Version(version) {}

  TPxlBytes& Byte(uint8_t value) {
    Out.push_back(value);
    return *this;
  }
  TPxlBytes& Word(uint16_t value) {
    Out.push_back(static_cast<uint8_t>(value));
    Out.push_back(static_cast<uint8_t>(value >> 8));
    return *this;
  }
  TPxlBytes& Raw(std::initializer_list<uint8_t> bytes) {
    Out.insert(Out.end(), bytes);
    return *this;
  }
  TPxlBytes& Double(double value) {
    uint8_t bytes[8];
    std::memcpy(bytes, &value, 8);
    Out.insert(Out.end(), bytes, bytes + 8);
    return *this;
  }
  // The characters of a text: one byte each in version 1 (the euro sign as the ANSI byte 0x80),
  // UTF-16LE in version 2.
  TPxlBytes& Chars(std::u16string_view text) {
    for (char16_t c : text) {
      if (Version == 1) Byte(c == u'\u20AC' ? 0x80 : static_cast<uint8_t>(c));
      else Word(c);
    }
    return *this;
  }
  TPxlBytes& Bof(uint16_t type) { return Byte(0x09).Word(Version == 1 ? 9 : 0x010F).Word(type); }
  TPxlBytes& Eof() { return Byte(0x0A); }
  // Row, column byte and format of a cell record.
  TPxlBytes& Cell(uint8_t id, uint16_t row, uint8_t col, uint16_t xf) { return Byte(id).Word(row).Byte(col).Word(xf); }
  TPxlBytes& Label(uint16_t row, uint8_t col, uint16_t xf, std::u16string_view text) {
    return Cell(0x04, row, col, xf).Word(static_cast<uint16_t>(text.size())).Chars(text);
  }
  TPxlBytes& Number(uint16_t row, uint8_t col, uint16_t xf, double value) { return Cell(0x03, row, col, xf).Double(value); }
  // A formula with a number result and its older-form tokens.
  TPxlBytes& Formula(uint16_t row, uint8_t col, uint16_t xf, double result, std::vector<uint8_t> tokens) {
    Cell(0x06, row, col, xf).Double(result).Byte(0).Word(static_cast<uint16_t>(tokens.size()));
    Out.insert(Out.end(), tokens.begin(), tokens.end());
    return *this;
  }
  // A formula whose result is the text of the STRING record after it.
  TPxlBytes& TextFormula(uint16_t row, uint8_t col, uint16_t xf, std::u16string_view result,
                         std::vector<uint8_t> tokens) {
    Cell(0x06, row, col, xf).Raw({0, 0, 0, 0, 0, 0, 0xFF, 0xFF}).Byte(0).Word(static_cast<uint16_t>(tokens.size()));
    Out.insert(Out.end(), tokens.begin(), tokens.end());
    Byte(0x07);
    if (Version == 1) Byte(static_cast<uint8_t>(result.size())).Byte(0);
    else Word(static_cast<uint16_t>(result.size()));
    return Chars(result);
  }
  TPxlBytes& Font(uint16_t weight, uint8_t color, std::u16string_view name) {
    Byte(0x31).Word(200).Word(0).Byte(color).Byte(0).Word(weight).Word(0).Raw({0, 0, 0, 0});
    return Byte(static_cast<uint8_t>(name.size())).Chars(name);
  }
  TPxlBytes& Format(std::u16string_view text) { return Byte(0x1E).Byte(static_cast<uint8_t>(text.size())).Chars(text); }
  // A cell format: font, format number, alignment byte (horizontal, wrap, vertical 1 top .. 3
  // bottom, 0 justify), border sides (1 top, 2 left, 4 bottom, 8 right), fill colour (0xFF none)
  // and, in version 2, the top, left, bottom and right border colours.
  TPxlBytes& XF(uint16_t font, uint16_t format, uint8_t alignment, uint8_t sides, uint8_t fill,
                std::initializer_list<uint8_t> borderColors = {0xFF, 0xFF, 0xFF, 0xFF}) {
    Byte(0xE0).Word(font);
    if (Version == 1) Word(0);
    Word(format).Raw({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).Byte(alignment).Byte(sides);
    // The fill is byte 14 in both versions: version 2 has two bytes of its own before it.
    if (Version == 2) Word(0x00FF);
    Byte(fill).Byte(0);
    if (Version == 2) Raw(borderColors);
    else Raw({0xFF, 0xFF, 0xFF, 0xFF});
    return Word(0);
  }
  TPxlBytes& BoundSheet(std::u16string_view name) { return Byte(0x85).Byte(0).Byte(static_cast<uint8_t>(name.size())).Chars(name); }
  // A defined name on a 1-based sheet (0xFFFF: the workbook) with its older-form tokens.
  TPxlBytes& Name(std::u16string_view name, uint16_t sheet, std::vector<uint8_t> tokens) {
    Byte(0x18);
    if (Version == 1) {
      Byte(static_cast<uint8_t>(name.size())).Word(static_cast<uint16_t>(tokens.size())).Word(sheet);
    } else {
      Byte(0).Byte(0).Byte(static_cast<uint8_t>(name.size())).Word(static_cast<uint16_t>(tokens.size())).Word(sheet);
    }
    Chars(name);
    Out.insert(Out.end(), tokens.begin(), tokens.end());
    return *this;
  }

  int Version;
  std::vector<uint8_t> Out;
};

// A workbook of two sheets holding a cell of each kind, formats, fonts, formulas and names:
// sheet "First": A1 3.5 (format "0.000", bold red font, centred, yellow fill), B1 "€uro", C1 TRUE,
// D1 #DIV/0!, E1 blank ("#,##0.00", top and bottom borders), A2 =A1*2 (7), A3 =B1 ("€uro"), row 1
// 15 points high, column B 14 characters wide; sheet "Second": A1 42, B1 =First!A1 (3.5). Names:
// MyRange =Second!$A$1:$B$2 for the workbook, Here =First!$A$1 on the second sheet.
inline std::vector<uint8_t> PxlWorkbook(int version) {
  TPxlBytes p(version);
  p.Bof(0x0005).Byte(0x3D).Word(0).Word(0);
  p.Font(400, 0, u"Arial").Font(700, 2, u"Arial");
  p.Format(u"0.000");
  p.XF(0, 0, 0x30, 0, 0xFF).XF(1, 233, 0x32, 0, 5).XF(0, 3, 0x30, 0x05, 0xFF, {2, 0xFF, 2, 0xFF});
  p.BoundSheet(u"First").BoundSheet(u"Second");
  p.Name(u"MyRange", 0xFFFF, {0x3B, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 1});
  p.Name(u"Here", 2, {0x3A, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  p.Eof();

  p.Bof(0x0010);
  p.Byte(0x25).Word(0).Word(255);
  p.Byte(0x55).Raw({0, 0, 0, 10, 0, 0});
  if (version == 1) p.Byte(0x7D).Word(1).Word(100).Word(0); // 100 pixels
  else p.Byte(0x7D).Word(1).Word(1).Word(14 * 256).Word(0).Byte(0);
  p.Byte(0x08).Word(0).Word(version == 1 ? 20 : 300).Byte(0).Byte(0).Word(0);
  p.Number(0, 0, 1, 3.5).Label(0, 1, 0, u"\u20ACuro");
  p.Cell(0x05, 0, 2, 0).Byte(1).Byte(0);
  p.Cell(0x05, 0, 3, 0).Byte(7).Byte(1);
  p.Cell(0x01, 0, 4, 2);
  p.Formula(1, 0, 0, 7, {0x44, 0x00, 0xC0, 0x00, 0x1E, 0x02, 0x00, 0x05});
  p.TextFormula(2, 0, 0, u"\u20ACuro", {0x44, 0x00, 0xC0, 0x01});
  p.Byte(0x1D).Word(0).Byte(0).Word(0).Byte(0).Word(0).Byte(0);
  p.Byte(0x3E).Word(0).Byte(0);
  if (version == 2) p.Byte(0).Byte(0);
  p.Eof();

  p.Bof(0x0010);
  p.Number(0, 0, 0, 42);
  p.Formula(0, 1, 0, 3.5, {0x5A, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xC0, 0x00});
  p.Eof();
  return p.Out;
}

} // namespace sarvex::test
