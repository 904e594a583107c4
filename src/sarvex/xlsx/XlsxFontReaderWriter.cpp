#include "sarvex/xlsx/XlsxFontReaderWriter.h"

#include "sarvex/core/SarvexConvert.h"
#include "sarvex/xlsx/XlsAdapterSwitch.h"
#include "sarvex/xlsx/XlsxColorReaderWriter.h"

namespace sarvex {

namespace {
using XlsAdapterSwitch::Case;

void SetStyle(TVevFont& font, TVevFontStyles flag, bool on) {
  if (on)
    font.Style |= flag;
  else
    font.Style &= ~flag;
}

uint8_t ByteValue(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
} // namespace

TFontScheme TXlsxFontReaderWriter::GetFontScheme(std::u16string_view text) {
  switch (XlsAdapterSwitch::HashGetFontScheme(text)) {
  case Case(u"minor"): return TFontScheme::Minor;
  case Case(u"major"): return TFontScheme::Major;
  default: return TFontScheme::None;
  }
}

void TXlsxFontReaderWriter::ReadFont(TOpenXmlReader& reader, TVevFont& font, TVevApplyFont& apply) {
  TLenientValuesScope lenient(reader);
  const bool active = apply.HasValue();
  if (reader.IsSimpleTag()) {
    reader.NextTag();
    return;
  }
  const std::u16string raw = reader.RecordRawName();
  reader.NextTag();
  while (!reader.AtEndElement(raw)) {
    TVevFontStyles flag = TVevFontStyles::None;
    switch (XlsAdapterSwitch::HashReadFont(reader.RecordLocalName())) {
    case Case(u"b"): flag = TVevFontStyles::Bold; break;
    case Case(u"i"): flag = TVevFontStyles::Italic; break;
    case Case(u"strike"): flag = TVevFontStyles::StrikeOut; break;
    case Case(u"outline"): flag = TVevFontStyles::Outline; break;
    case Case(u"shadow"): flag = TVevFontStyles::Shadow; break;
    case Case(u"condense"): flag = TVevFontStyles::Condense; break;
    case Case(u"extend"): flag = TVevFontStyles::Extend; break;
    case Case(u"sz"):
      font.Size20 = Convert::ToInt32(reader.GetAttributeAsDouble(u"val", 10) * 20);
      if (active) apply.ApplySize = true;
      break;
    case Case(u"name"):
    case Case(u"rFont"):
      font.Name = reader.GetAttribute(u"val");
      if (active) apply.ApplyName = true;
      break;
    case Case(u"color"):
      font.Color = TXlsxColorReaderWriter::GetColor(reader);
      if (active) apply.ApplyColor = true;
      break;
    case Case(u"family"):
      font.Family = ByteValue(reader.GetAttributeAsInt(u"val", 0));
      if (active) apply.ApplyFamily = true;
      break;
    case Case(u"charset"):
      font.CharSet = ByteValue(reader.GetAttributeAsInt(u"val", 0));
      if (active) apply.ApplyCharSet = true;
      break;
    case Case(u"scheme"):
      font.Scheme = GetFontScheme(reader.GetAttribute(u"val"));
      if (active) apply.ApplyScheme = true;
      break;
    case Case(u"u"): {
      const std::u16string v = reader.GetAttribute(u"val");
      switch (XlsAdapterSwitch::HashReadFont(v)) {
      case Case(u"none"): font.Underline = TVevUnderline::None; break;
      case Case(u"double"): font.Underline = TVevUnderline::Double; break;
      case Case(u"singleAccounting"): font.Underline = TVevUnderline::SingleAccounting; break;
      case Case(u"doubleAccounting"): font.Underline = TVevUnderline::DoubleAccounting; break;
      default: font.Underline = TVevUnderline::Single; break;
      }
      if (active) apply.ApplyUnderline = true;
      break;
    }
    case Case(u"vertAlign"): {
      const std::u16string v = reader.GetAttribute(u"val");
      switch (XlsAdapterSwitch::HashReadFont(v)) {
      case Case(u"superscript"): font.Style |= TVevFontStyles::Superscript; break;
      case Case(u"subscript"): font.Style |= TVevFontStyles::Subscript; break;
      default: font.Style &= ~(TVevFontStyles::Superscript | TVevFontStyles::Subscript); break;
      }
      if (active) apply.StyleMask |= TVevFontStyles::Superscript | TVevFontStyles::Subscript;
      break;
    }
    default: break;
    }
    if (flag != TVevFontStyles::None) {
      SetStyle(font, flag, reader.GetAttributeAsBool(u"val", true));
      if (active) apply.StyleMask |= flag;
    }
    reader.FinishTag();
  }
}

void TXlsxFontReaderWriter::WriteFont(TOpenXmlWriter& writer, const TVevFont& font, bool useNameElement,
                                      const TVevApplyFont& apply) {
  const bool active = apply.HasValue();
  const auto flagElement = [&](std::u16string_view name, TVevFontStyles flag) {
    writer.WriteOptionalElement(name, active && HasStyles(apply.StyleMask, flag), HasStyles(font.Style, flag));
  };
  flagElement(u"b", TVevFontStyles::Bold);
  flagElement(u"i", TVevFontStyles::Italic);
  flagElement(u"strike", TVevFontStyles::StrikeOut);
  flagElement(u"condense", TVevFontStyles::Condense);
  flagElement(u"extend", TVevFontStyles::Extend);
  flagElement(u"outline", TVevFontStyles::Outline);
  flagElement(u"shadow", TVevFontStyles::Shadow);
  WriteFontUnderline(writer, font, apply);
  WriteFontVertAlign(writer, font, apply);
  WriteFontSize(writer, font, apply);
  WriteFontColor(writer, font, apply);
  WriteFontName(writer, font, useNameElement, apply);
  WriteFontFamily(writer, font, apply);
  WriteFontCharSet(writer, font, apply);
  WriteFontScheme(writer, font, apply);
}

void TXlsxFontReaderWriter::WriteFontUnderline(TOpenXmlWriter& writer, const TVevFont& font,
                                               const TVevApplyFont& apply) {
  const bool active = apply.HasValue();
  if (active && !apply.ApplyUnderline) return;
  switch (font.Underline) {
  case TVevUnderline::Single:
    writer.WriteStartElement(u"u", false);
    writer.WriteEndElement();
    break;
  case TVevUnderline::Double: writer.WriteStartElement(u"u"); writer.WriteAtt(u"val", u"double"); writer.WriteEndElement(); break;
  case TVevUnderline::SingleAccounting:
    writer.WriteStartElement(u"u");
    writer.WriteAtt(u"val", u"singleAccounting");
    writer.WriteEndElement();
    break;
  case TVevUnderline::DoubleAccounting:
    writer.WriteStartElement(u"u");
    writer.WriteAtt(u"val", u"doubleAccounting");
    writer.WriteEndElement();
    break;
  default:
    if (!active) break;
    writer.WriteStartElement(u"u");
    writer.WriteAtt(u"val", u"none");
    writer.WriteEndElement();
    break;
  }
}

void TXlsxFontReaderWriter::WriteFontVertAlign(TOpenXmlWriter& writer, const TVevFont& font,
                                               const TVevApplyFont& apply) {
  std::u16string_view value;
  if (HasStyles(font.Style, TVevFontStyles::Subscript))
    value = u"subscript";
  else if (HasStyles(font.Style, TVevFontStyles::Superscript))
    value = u"superscript";
  else if (apply.HasValue() &&
           (apply.StyleMask & (TVevFontStyles::Subscript | TVevFontStyles::Superscript)) != TVevFontStyles::None)
    value = u"baseline";
  if (value.empty()) return;
  writer.WriteStartElement(u"vertAlign");
  writer.WriteAtt(u"val", value);
  writer.WriteEndElement();
}

void TXlsxFontReaderWriter::WriteFontSize(TOpenXmlWriter& writer, const TVevFont& font, const TVevApplyFont& apply) {
  if (apply.HasValue() && !apply.ApplySize) return;
  writer.WriteStartElement(u"sz");
  writer.WriteAtt(u"val", font.Size20 / 20.0);
  writer.WriteEndElement();
}

void TXlsxFontReaderWriter::WriteFontColor(TOpenXmlWriter& writer, const TVevFont& font, const TVevApplyFont& apply) {
  if (apply.HasValue() && !apply.ApplyColor) return;
  writer.WriteStartElement(u"color");
  TXlsxColorReaderWriter::WriteColor(writer, font.Color);
  writer.WriteEndElement();
}

void TXlsxFontReaderWriter::WriteFontName(TOpenXmlWriter& writer, const TVevFont& font, bool useNameElement,
                                          const TVevApplyFont& apply) {
  if (apply.HasValue() && !apply.ApplyName) return;
  writer.WriteStartElement(useNameElement ? u"name" : u"rFont");
  writer.WriteAtt(u"val", std::u16string_view(font.Name));
  writer.WriteEndElement();
}

void TXlsxFontReaderWriter::WriteFontFamily(TOpenXmlWriter& writer, const TVevFont& font, const TVevApplyFont& apply) {
  if ((apply.HasValue() && !apply.ApplyFamily) || font.Family == 0) return;
  writer.WriteStartElement(u"family");
  writer.WriteAtt(u"val", static_cast<int32_t>(font.Family));
  writer.WriteEndElement();
}

void TXlsxFontReaderWriter::WriteFontCharSet(TOpenXmlWriter& writer, const TVevFont& font,
                                             const TVevApplyFont& apply) {
  if ((apply.HasValue() && !apply.ApplyCharSet) || font.CharSet == 0) return;
  writer.WriteStartElement(u"charset");
  writer.WriteAtt(u"val", static_cast<int32_t>(font.CharSet));
  writer.WriteEndElement();
}

void TXlsxFontReaderWriter::WriteFontScheme(TOpenXmlWriter& writer, const TVevFont& font,
                                            const TVevApplyFont& apply) {
  const bool active = apply.HasValue();
  if (active && !apply.ApplyScheme) return;
  std::u16string_view value = font.Scheme == TFontScheme::Minor   ? u"minor"
                              : font.Scheme == TFontScheme::Major ? u"major"
                              : active                            ? u"none"
                                                                  : u"";
  if (value.empty()) return;
  writer.WriteStartElement(u"scheme");
  writer.WriteAtt(u"val", value);
  writer.WriteEndElement();
}

} // namespace sarvex
