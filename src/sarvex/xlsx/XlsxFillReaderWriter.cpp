#include "sarvex/xlsx/XlsxFillReaderWriter.h"

#include <iterator>

#include "sarvex/core/ExcelGradient.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/xlsx/XlsAdapterSwitch.h"
#include "sarvex/xlsx/XlsxColorReaderWriter.h"

namespace sarvex {

namespace {
using XlsAdapterSwitch::Case;

// Pattern names by style value 1 to 19.
constexpr std::u16string_view PatternNames[] = {
    u"none",       u"solid",       u"mediumGray",      u"darkGray",      u"lightGray",
    u"darkHorizontal", u"darkVertical", u"darkDown",    u"darkUp",        u"darkGrid",
    u"darkTrellis", u"lightHorizontal", u"lightVertical", u"lightDown",   u"lightUp",
    u"lightGrid",  u"lightTrellis", u"gray125",         u"gray0625"};

constexpr std::u16string_view BorderNames[] = {
    u"none",   u"thin",         u"medium",        u"dashed",           u"dotted",
    u"thick",  u"double",       u"hair",          u"mediumDashed",     u"dashDot",
    u"mediumDashDot", u"dashDotDot", u"mediumDashDotDot", u"slantDashDot"};

// The automatic colour kinds a fill expects: solid and gradient fills swap foreground and
// background.
TAutomaticColor DefaultFgAutoColor(TVevPatternStyle p) {
  return p == TVevPatternStyle::Solid || p == TVevPatternStyle::Gradient ? TAutomaticColor::DefaultBackground
                                                                         : TAutomaticColor::DefaultForeground;
}
TAutomaticColor DefaultBgAutoColor(TVevPatternStyle p) {
  return p == TVevPatternStyle::Solid || p == TVevPatternStyle::Gradient ? TAutomaticColor::DefaultForeground
                                                                         : TAutomaticColor::DefaultBackground;
}

bool IsAutomatic0(const TExcelColor& c) { return c.Get_IsAutomatic() && c.AutomaticFillType() == TAutomaticColor::None; }

void WriteColorElement(TOpenXmlWriter& writer, std::u16string_view name, const TExcelColor& color) {
  writer.WriteStartElement(name, false);
  TXlsxColorReaderWriter::WriteColor(writer, color);
  writer.WriteEndElement();
}

TGradientStop ReadGradientStop(TOpenXmlReader& reader) {
  const double position = reader.GetAttributeAsDouble(u"position", 0);
  TExcelColor color;
  if (reader.IsSimpleTag()) {
    reader.NextTag();
  } else {
    const std::u16string raw = reader.RecordRawName();
    reader.NextTag();
    while (!reader.AtEndElement(raw)) {
      if (XlsAdapterSwitch::HashReadGradientStop(reader.RecordName()) == Case(u"color"))
        color = TXlsxColorReaderWriter::GetColor(reader);
      reader.FinishTagAndIgnoreChildren();
    }
  }
  return TGradientStop::Create(color, position);
}
} // namespace

// ---- fills ----

TVevPatternStyle TXlsxFillReaderWriter::GetPattern(std::u16string_view name) {
  const int32_t c = XlsAdapterSwitch::HashGetPattern(name);
  if (c == 0) return TVevPatternStyle::None;
  for (size_t i = 0; i < std::size(PatternNames); ++i)
    if (PatternNames[i] == name) return static_cast<TVevPatternStyle>(i + 1);
  return TVevPatternStyle::None;
}

std::u16string_view TXlsxFillReaderWriter::GetStyleString(TVevPatternStyle style) {
  const int32_t v = static_cast<int32_t>(style);
  return v >= 1 && v <= static_cast<int32_t>(std::size(PatternNames)) ? PatternNames[v - 1] : u"none";
}

void TXlsxFillReaderWriter::LoadFromXml(TOpenXmlReader& reader, bool dxf, TCondFmtApplyFill& flags,
                                        TVevFillPattern& fill) {
  TLenientValuesScope lenient(reader);
  flags = TCondFmtApplyFill();
  fill = TVevFillPattern::Create();
  if (reader.IsSimpleTag()) {
    reader.NextTag();
    return;
  }
  const std::u16string raw = reader.RecordRawName();
  reader.NextTag();
  while (!reader.AtEndElement(raw)) {
    switch (XlsAdapterSwitch::HashLoadFromXml(reader.RecordName())) {
    case Case(u"gradientFill"):
      LoadGradient(reader, fill);
      flags.Pattern = true;
      break;
    case Case(u"patternFill"):
      // In a differential format a pattern without a type is solid.
      if (dxf) fill.Pattern = TVevPatternStyle::Solid;
      LoadPattern(reader, fill, flags);
      break;
    default: reader.FinishTagAndIgnoreChildren(); break;
    }
  }
}

void TXlsxFillReaderWriter::LoadPattern(TOpenXmlReader& reader, TVevFillPattern& fill, TCondFmtApplyFill& flags) {
  flags = TCondFmtApplyFill();
  const std::u16string type = reader.GetAttribute(u"patternType");
  if (!type.empty()) {
    flags.Pattern = true;
    fill.Pattern = GetPattern(type);
  }
  if (reader.IsSimpleTag()) {
    reader.NextTag();
    return;
  }
  const std::u16string raw = reader.RecordRawName();
  reader.NextTag();
  while (!reader.AtEndElement(raw)) {
    switch (XlsAdapterSwitch::HashLoadPattern(reader.RecordName())) {
    case Case(u"fgColor"):
      flags.FgColor = true;
      fill.FgColor = TXlsxColorReaderWriter::GetColor(reader, DefaultFgAutoColor(fill.Pattern));
      break;
    case Case(u"bgColor"):
      flags.BgColor = true;
      fill.BgColor = TXlsxColorReaderWriter::GetColor(reader, DefaultBgAutoColor(fill.Pattern));
      break;
    default: break;
    }
    reader.FinishTagAndIgnoreChildren();
  }
}

void TXlsxFillReaderWriter::LoadGradient(TOpenXmlReader& reader, TVevFillPattern& fill) {
  const bool rectangular = XlsAdapterSwitch::HashLoadGradient(reader.GetAttribute(u"type")) == Case(u"path");
  const double degree = reader.GetAttributeAsDouble(u"degree", 0);
  const double top = reader.GetAttributeAsDouble(u"top", 0), left = reader.GetAttributeAsDouble(u"left", 0);
  const double bottom = reader.GetAttributeAsDouble(u"bottom", 0), right = reader.GetAttributeAsDouble(u"right", 0);
  std::vector<TGradientStop> stops;
  if (reader.IsSimpleTag()) {
    reader.NextTag();
  } else {
    const std::u16string raw = reader.RecordRawName();
    reader.NextTag();
    while (!reader.AtEndElement(raw)) {
      if (reader.RecordName() == u"stop")
        stops.push_back(ReadGradientStop(reader));
      else
        reader.FinishTagAndIgnoreChildren();
    }
  }
  const std::shared_ptr<IExcelGradient> gradient =
      rectangular ? TExcelRectangularGradient_Create(stops, top, left, bottom, right)
                  : TExcelLinearGradient_Create(stops, degree);
  fill.Set_Gradient(gradient.get());
}

void TXlsxFillReaderWriter::SaveToXml(TOpenXmlWriter& writer, const TVevFillPattern& fill, bool dxf,
                                      const TCondFmtApplyFill& flags) {
  if (fill.Pattern == TVevPatternStyle::Gradient)
    WriteGradient(writer, fill, dxf);
  else
    WritePattern(writer, fill, dxf, flags);
}

void TXlsxFillReaderWriter::WritePattern(TOpenXmlWriter& writer, const TVevFillPattern& fill, bool dxf,
                                         const TCondFmtApplyFill& flags) {
  writer.WriteStartElement(u"patternFill", false);
  if (flags.Pattern) writer.WriteAtt(u"patternType", GetStyleString(fill.Pattern));
  if (dxf ? flags.FgColor : !IsAutomatic0(fill.FgColor)) WriteColorElement(writer, u"fgColor", fill.FgColor);
  if (dxf ? flags.BgColor : !IsAutomatic0(fill.BgColor)) WriteColorElement(writer, u"bgColor", fill.BgColor);
  writer.WriteEndElement();
}

void TXlsxFillReaderWriter::WriteGradient(TOpenXmlWriter& writer, const TVevFillPattern& fill, bool dxf) {
  const IExcelGradient* gradient = fill.Get_Gradient();
  if (!gradient) return;
  writer.WriteStartElement(u"gradientFill", false);
  if (gradient->GradientType() == TGradientType::Rectangular) {
    const auto* r = dynamic_cast<const TExcelRectangularGradient*>(gradient);
    writer.WriteAtt(u"type", u"path");
    if (r) {
      writer.WriteAtt(u"top", r->Top());
      writer.WriteAtt(u"left", r->Left());
      writer.WriteAtt(u"bottom", r->Bottom());
      writer.WriteAtt(u"right", r->Right());
    }
  } else {
    const auto* l = dynamic_cast<const TExcelLinearGradient*>(gradient);
    if (!dxf) writer.WriteAtt(u"type", u"linear");
    writer.WriteAtt(u"degree", l ? l->RotationAngle : 0.0);
  }
  for (const TGradientStop& stop : gradient->Stops()) {
    writer.WriteStartElement(u"stop", false);
    writer.WriteAtt(u"position", stop.Position());
    WriteColorElement(writer, u"color", stop.Color);
    writer.WriteEndElement();
  }
  writer.WriteEndElement();
}

// ---- borders ----

TVevBorderStyle TXlsxBorderReaderWriter::GetBorderStyle(std::u16string_view name) {
  if (XlsAdapterSwitch::HashGetBorderStyle(name) == 0) return TVevBorderStyle::None;
  for (size_t i = 0; i < std::size(BorderNames); ++i)
    if (BorderNames[i] == name) return static_cast<TVevBorderStyle>(i);
  return TVevBorderStyle::None;
}

std::u16string_view TXlsxBorderReaderWriter::GetBorderString(TVevBorderStyle style) {
  const int32_t v = static_cast<int32_t>(style);
  return v >= 0 && v < static_cast<int32_t>(std::size(BorderNames)) ? BorderNames[v] : u"none";
}

void TXlsxBorderReaderWriter::LoadFromXml(TOpenXmlReader& reader, TVevApplyBorders& flags,
                                          TVevOutsideBorders* outside, TVevBorders& borders) {
  TLenientValuesScope lenient(reader);
  if (reader.RecordLocalName() != u"border" || reader.AtEndElement())
    throw ESarvexException(u"LoadFromXml should be called from the start of a border element");
  borders = TVevBorders::Create();
  const bool hasUp = !reader.GetAttribute(u"diagonalUp").empty();
  const bool hasDown = !reader.GetAttribute(u"diagonalDown").empty();
  if (reader.GetAttributeAsBool(u"diagonalUp", false)) borders.DiagonalStyle = TVevDiagonalBorder::DiagUp;
  if (reader.GetAttributeAsBool(u"diagonalDown", false))
    borders.DiagonalStyle =
        borders.DiagonalStyle == TVevDiagonalBorder::DiagUp ? TVevDiagonalBorder::Both : TVevDiagonalBorder::DiagDown;
  const bool setFlags = flags.HasValue();
  if (setFlags && (hasUp || hasDown)) flags.ApplyDiagonalStyle = true;
  if (reader.IsSimpleTag()) {
    reader.NextTag();
    return;
  }
  const std::u16string raw = reader.RecordRawName();
  reader.NextTag();
  while (!reader.AtEndElement(raw)) {
    TVevOneBorder* side = nullptr;
    bool* flag = nullptr;
    bool isOutside = false;
    switch (XlsAdapterSwitch::HashLoadFromXml(reader.RecordName())) {
    case Case(u"left"): side = &borders.Left, flag = &flags.ApplyLeft; break;
    case Case(u"right"): side = &borders.Right, flag = &flags.ApplyRight; break;
    case Case(u"top"): side = &borders.Top, flag = &flags.ApplyTop; break;
    case Case(u"bottom"): side = &borders.Bottom, flag = &flags.ApplyBottom; break;
    case Case(u"diagonal"): side = &borders.Diagonal, flag = &flags.ApplyDiagonal; break;
    case Case(u"horizontal"):
      if (outside) side = &outside->Horizontal, flag = &outside->HasHorizontal, isOutside = true;
      break;
    case Case(u"vertical"):
      if (outside) side = &outside->Vertical, flag = &outside->HasVertical, isOutside = true;
      break;
    default: break;
    }
    if (!side) {
      reader.FinishTagAndIgnoreChildren();
      continue;
    }
    // Inner borders always record their presence; the four sides and the diagonal only in flags
    // that have a value.
    if (setFlags || isOutside) *flag = true;
    LoadBorder(reader, *side);
  }
}

void TXlsxBorderReaderWriter::LoadBorder(TOpenXmlReader& reader, TVevOneBorder& side) {
  const std::u16string style = reader.GetAttribute(u"style");
  if (!style.empty()) side.Style = GetBorderStyle(style);
  if (reader.IsSimpleTag()) {
    reader.NextTag();
    return;
  }
  const std::u16string raw = reader.RecordRawName();
  reader.NextTag();
  while (!reader.AtEndElement(raw)) {
    if (reader.RecordName() == u"color") side.Color = TXlsxColorReaderWriter::GetColor(reader, TAutomaticColor::DefaultForeground);
    reader.FinishTagAndIgnoreChildren();
  }
}

void TXlsxBorderReaderWriter::SaveToXml(TOpenXmlWriter& writer, const TVevBorders& borders,
                                        const TVevApplyBorders& flags, const TVevOutsideBorders* outside, bool dxf) {
  const bool down = borders.DiagonalStyle == TVevDiagonalBorder::DiagDown ||
                    borders.DiagonalStyle == TVevDiagonalBorder::Both;
  const bool up = borders.DiagonalStyle == TVevDiagonalBorder::DiagUp ||
                  borders.DiagonalStyle == TVevDiagonalBorder::Both;
  if (down || flags.ApplyDiagonalStyle) writer.WriteAtt(u"diagonalDown", down);
  if (up || flags.ApplyDiagonalStyle) writer.WriteAtt(u"diagonalUp", up);
  WriteBorder(writer, u"left", borders.Left, dxf, flags.ApplyLeft);
  WriteBorder(writer, u"right", borders.Right, dxf, flags.ApplyRight);
  WriteBorder(writer, u"top", borders.Top, dxf, flags.ApplyTop);
  WriteBorder(writer, u"bottom", borders.Bottom, dxf, flags.ApplyBottom);
  WriteBorder(writer, u"diagonal", borders.Diagonal, dxf, flags.ApplyDiagonal);
  if (outside) {
    WriteBorder(writer, u"vertical", outside->Vertical, dxf, outside->HasVertical);
    WriteBorder(writer, u"horizontal", outside->Horizontal, dxf, outside->HasHorizontal);
  }
}

void TXlsxBorderReaderWriter::WriteBorder(TOpenXmlWriter& writer, std::u16string_view name, const TVevOneBorder& side,
                                          bool dxf, bool sideFlag) {
  writer.WriteStartElement(name, dxf && !sideFlag);
  if (side.Style != TVevBorderStyle::None) {
    writer.WriteAtt(u"style", GetBorderString(side.Style));
    WriteColorElement(writer, u"color", side.Color);
  }
  writer.WriteEndElement();
}

} // namespace sarvex
