/*
 * Turns the colour attributes of an element into a model colour and back: on reading, the first of
 * auto, theme, rgb and indexed that holds a usable value decides the kind, and the tint goes with
 * it unless the colour is automatic.
 */
#include "sarvex/xlsx/XlsxColorReaderWriter.h"

namespace sarvex {

TExcelColor TXlsxColorReaderWriter::GetColor(TOpenXmlReader& reader, TAutomaticColor automaticKind) {
  TLenientValuesScope lenient(reader);
  const double tint = reader.GetAttributeAsDouble(u"tint", 0);
  if (reader.GetAttributeAsBool(u"auto", false)) return TExcelColor::FromAutomatic(automaticKind);
  const int32_t theme = reader.GetAttributeAsInt(u"theme", -1);
  if (theme >= 0 && theme <= 11) return TExcelColor::FromTheme(static_cast<TThemeColor>(theme), tint);
  // The 64-bit result keeps FFFFFFFF, read as 4294967295, apart from the -1 that stands for no
  // attribute.
  const int64_t rgb = reader.GetAttributeAsHex(u"rgb", -1);
  if (rgb != -1) return TExcelColor::FromArgb(rgb, tint);
  const int32_t indexed = reader.GetAttributeAsInt(u"indexed", -1);
  // Indexed 8 is palette entry 1.
  if (indexed >= 0) return TExcelColor::FromIndex(indexed - 7, tint);
  return TExcelColor::FromAutomatic(automaticKind);
}

void TXlsxColorReaderWriter::WriteColor(TOpenXmlWriter& writer, const TExcelColor& color) {
  if (color.Tint() != 0) writer.WriteAtt(u"tint", color.Tint());
  switch (color.ColorType()) {
  // The mask drops the top byte: 0xFF336699 goes on as 0x336699.
  case TColorType::RGB: writer.WriteAttHexColor(u"rgb", true, color.RGB() & 0xFFFFFF); break;
  case TColorType::Theme: writer.WriteAtt(u"theme", static_cast<int32_t>(color.Theme())); break;
  case TColorType::Indexed: writer.WriteAtt(u"indexed", color.Index() + 7); break;
  default: writer.WriteAtt(u"auto", u"1"); break;
  }
}

} // namespace sarvex
