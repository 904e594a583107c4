#pragma once
// The XML writer as cell records see it when they write the content of an XLSX "c" element:
// the type attribute and the value. The package layer above the model implements it over its
// part writer, so the records need not know the writer.
#include <string_view>

namespace sarvex {

struct TExcelString;

class IXlsxCellOutput {
public:
  virtual ~IXlsxCellOutput() = default;
  // An attribute of the open element.
  virtual void WriteAtt(std::u16string_view name, std::u16string_view value) = 0;
  // An element holding the number: integral values as integers, the others in round-trip form.
  virtual void WriteElement(std::u16string_view name, double value) = 0;
  // An element holding the text as it is, blanks included, with no xml:space attribute.
  virtual void WriteElement(std::u16string_view name, std::u16string_view text) = 0;
  // An "is" element holding the text, with its formatting runs when it has them.
  virtual void WriteInlineString(const TExcelString& text) = 0;

  // Formula cells: the "f" element with attributes and text content.
  virtual void WriteStartElement(std::u16string_view name) = 0;
  virtual void WriteEndElement() = 0;
  virtual void WriteString(std::u16string_view text) = 0;
};

} // namespace sarvex
