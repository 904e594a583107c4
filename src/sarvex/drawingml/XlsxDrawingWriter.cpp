/*
 * Writes shapes, pictures, fills, lines, colours and the theme as DrawingML through one shared
 * TOpenXmlWriter. A sheet's drawing runs from WriteDrawing, which opens the part and walks the
 * top-level objects, through WriteOneActualDrawing for the anchor to WriteEG_ObjectChoices for the
 * object itself, and DrawingMustBeSaved decides at each stage whether an object takes part. Fill,
 * line and colour writers serve the theme and text runs as well. Some methods leave an element
 * open for their caller to close, and attributes must be written before children, so the order of
 * calls matters. RelationshipCounter and FRelatedMedia carry picture numbering from one call to
 * the next, while FSizes and FGlobals are set by WriteDrawing and cleared at its end.
 */
#include "sarvex/drawingml/XlsxDrawingWriter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "sarvex/drawingml/DrawingMLNames.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherBlip.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/styles/DrawingCoordinate.h"

namespace sarvex {

namespace N = DrawingMLNames;

namespace {
constexpr std::u16string_view ThemeContentType = u"application/vnd.openxmlformats-officedocument.theme+xml";
constexpr std::u16string_view DrawingContentType = u"application/vnd.openxmlformats-officedocument.drawing+xml";
constexpr std::u16string_view ThemeManagerContentType =
    u"application/vnd.openxmlformats-officedocument.themeManager+xml";

// In the default floating-point rounding mode a half goes to the even neighbour: 2.5 gives 2 and
// 3.5 gives 4. The percent and angle writers both round here, so they agree on ties.
int64_t RoundEven(double value) { return static_cast<int64_t>(std::nearbyint(value)); }

// Compares the name of the first element in a fragment without parsing it, ignoring the namespace
// prefix. Text that does not begin with '<', such as one with leading white space, never matches.
bool IsLocalName(std::u16string_view xml, std::u16string_view localName) {
  // "<custDash", "<a:custDash" followed by a space, '>' or '/'.
  if (xml.empty() || xml[0] != u'<') return false;
  // Starts past the '<'. For "<a:custDash>" the loop stops at index 11, the substring is
  // "a:custDash", and dropping everything up to the colon leaves "custDash". The whole name is
  // compared, so a longer name with the same beginning does not match.
  size_t end = 1;
  while (end < xml.size() && xml[end] != u' ' && xml[end] != u'>' && xml[end] != u'/' && xml[end] != u'\t' &&
         xml[end] != u'\r' && xml[end] != u'\n')
    ++end;
  std::u16string_view name = xml.substr(1, end - 1);
  if (const auto colon = name.find(u':'); colon != std::u16string_view::npos) name = name.substr(colon + 1);
  return name == localName;
}
} // namespace

// Fallback for WriteEffectStyleLst, holding the three effect styles a format scheme needs. It is
// raw text with the "a" prefix spelled out, so it can be written only where that prefix is bound,
// as WriteTheme does. Its units are those of WriteAttAngle and WriteAttPercent: dir 5400000 is 90
// degrees and alpha 38000 is 38 percent.
std::u16string_view DefaultEffectStyleList() {
  return u"<a:effectStyleLst>\r\n"
         u"\t<a:effectStyle>\r\n"
         u"\t\t<a:effectLst>\r\n"
         u"\t\t\t<a:outerShdw blurRad=\"40000\" dist=\"20000\" dir=\"5400000\" rotWithShape=\"0\">\r\n"
         u"\t\t\t\t<a:srgbClr val=\"000000\">\r\n"
         u"\t\t\t\t\t<a:alpha val=\"38000\"/>\r\n"
         u"\t\t\t\t</a:srgbClr>\r\n"
         u"\t\t\t</a:outerShdw>\r\n"
         u"\t\t</a:effectLst>\r\n"
         u"\t</a:effectStyle>\r\n"
         u"\t<a:effectStyle>\r\n"
         u"\t\t<a:effectLst>\r\n"
         u"\t\t\t<a:outerShdw blurRad=\"40000\" dist=\"23000\" dir=\"5400000\" rotWithShape=\"0\">\r\n"
         u"\t\t\t\t<a:srgbClr val=\"000000\">\r\n"
         u"\t\t\t\t\t<a:alpha val=\"35000\"/>\r\n"
         u"\t\t\t\t</a:srgbClr>\r\n"
         u"\t\t\t</a:outerShdw>\r\n"
         u"\t\t</a:effectLst>\r\n"
         u"\t</a:effectStyle>\r\n"
         u"\t<a:effectStyle>\r\n"
         u"\t\t<a:effectLst>\r\n"
         u"\t\t\t<a:outerShdw blurRad=\"40000\" dist=\"23000\" dir=\"5400000\" rotWithShape=\"0\">\r\n"
         u"\t\t\t\t<a:srgbClr val=\"000000\">\r\n"
         u"\t\t\t\t\t<a:alpha val=\"35000\"/>\r\n"
         u"\t\t\t\t</a:srgbClr>\r\n"
         u"\t\t\t</a:outerShdw>\r\n"
         u"\t\t</a:effectLst>\r\n"
         u"\t\t<a:scene3d>\r\n"
         u"\t\t\t<a:camera prst=\"orthographicFront\">\r\n"
         u"\t\t\t\t<a:rot lat=\"0\" lon=\"0\" rev=\"0\"/>\r\n"
         u"\t\t\t</a:camera>\r\n"
         u"\t\t\t<a:lightRig rig=\"threePt\" dir=\"t\">\r\n"
         u"\t\t\t\t<a:rot lat=\"0\" lon=\"0\" rev=\"1200000\"/>\r\n"
         u"\t\t\t</a:lightRig>\r\n"
         u"\t\t</a:scene3d>\r\n"
         u"\t\t<a:sp3d>\r\n"
         u"\t\t\t<a:bevelT w=\"63500\" h=\"25400\"/>\r\n"
         u"\t\t</a:sp3d>\r\n"
         u"\t</a:effectStyle>\r\n"
         u"</a:effectStyleLst>";
}

TXlsxDrawingWriter::TXlsxDrawingWriter(TOpenXmlWriter& dataStream, const TThemeRecord& themeRecord,
                                       int32_t sheetCount)
    : FDataStream(dataStream), FThemeRecord(themeRecord), FSheetCount(sheetCount) {}

// Takes a fraction, not a percentage: 0.38 is written as 38000 and 1 as 100000. Passing 38 would
// give 3800000. Nothing is clamped, so negative values and values above 1 go through.
void TXlsxDrawingWriter::WriteAttPercent(std::u16string_view name, double value) {
  FDataStream.WriteAtt(name, RoundEven(value * 100000));
}

// Takes degrees and writes sixty-thousandths of a degree: 90 becomes 5400000.
void TXlsxDrawingWriter::WriteAttAngle(std::u16string_view name, double value) {
  FDataStream.WriteAtt(name, RoundEven(value * 60000));
}

// ---- colours

std::u16string_view TXlsxDrawingWriter::GetThemeColor(TThemeColor index) {
  // None is the placeholder colour, which a style uses for the colour of the shape that refers to
  // it. It is answered before the table lookup.
  if (index == TThemeColor::None) return u"phClr";
  return N::Name(N::ThemeColors, static_cast<int32_t>(index), u"");
}

std::u16string_view TXlsxDrawingWriter::GetSysColor(TSystemColor value) {
  return N::Name(N::SystemColors, static_cast<int32_t>(value), u"");
}

std::u16string_view TXlsxDrawingWriter::GetPresetColor(TPresetColor value) {
  return N::Name(N::PresetColors, static_cast<int32_t>(value), u"");
}

// Writes a complete colour element. The writer for each colour type opens its element and leaves
// it open, so that the transforms can be added here as children before the one closing call. Those
// writers must therefore not be called by themselves.
void TXlsxDrawingWriter::WriteColorDef(const TDrawingColor& color) {
  switch (color.ColorType()) {
  case TDrawingColorType::HSL: WriteHslClr(color); break;
  case TDrawingColorType::Preset: WritePrstClr(color); break;
  case TDrawingColorType::RGB: WriteSrgbClr(color); break;
  case TDrawingColorType::scRGB: WriteScrgbClr(color); break;
  case TDrawingColorType::System: WriteSysClr(color); break;
  case TDrawingColorType::Theme: WriteSchemeClr(color); break;
  // Throws before a colour element is opened, though the caller's element around it is already in
  // the output by then.
  default: TVevMessages::ThrowException(VevErr::InternalError);
  }
  // Transforms are applied by readers one after another, so they are written in their stored
  // order; sorting them would change the resulting colour.
  for (const TColorTransform& t : color.GetColorTransform()) WriteColorTransform(t);
  FDataStream.WriteEndElement();
}

// Resolves the theme slot to its colour in the theme record and writes that colour inside an
// element of the given name. The result is the colour itself and not a reference to the slot.
void TXlsxDrawingWriter::WriteColorDef(TThemeColor index, std::u16string_view name) {
  FDataStream.WriteStartElement(name, false);
  WriteColorDef(FThemeRecord.Theme->Get_Elements()->Get_ColorScheme()->Get_Item(index));
  FDataStream.WriteEndElement();
}

void TXlsxDrawingWriter::WriteSrgbClr(const TDrawingColor& color) {
  FDataStream.WriteStartElement(u"srgbClr", false);
  // The mask drops the alpha byte, so 0xFF336699 is written as 336699. In DrawingML, transparency
  // is a colour transform and has no place in these six digits.
  FDataStream.WriteAttHex(u"val", 6, color.RGB() & 0xFFFFFFu);
}

void TXlsxDrawingWriter::WriteScrgbClr(const TDrawingColor& color) {
  FDataStream.WriteStartElement(u"scrgbClr", false);
  const TScRGBColor c = color.ScRGB();
  WriteAttPercent(u"r", c.R);
  WriteAttPercent(u"g", c.G);
  WriteAttPercent(u"b", c.B);
}

void TXlsxDrawingWriter::WriteHslClr(const TDrawingColor& color) {
  FDataStream.WriteStartElement(u"hslClr", false);
  const THSLColor c = color.HSL();
  // Hue is an angle in degrees, while saturation and lightness are fractions, hence the two
  // different writers.
  WriteAttAngle(u"hue", c.Hue);
  WriteAttPercent(u"sat", c.Saturation);
  WriteAttPercent(u"lum", c.Lightness);
}

void TXlsxDrawingWriter::WriteSysClr(const TDrawingColor& color) {
  FDataStream.WriteStartElement(u"sysClr", false);
  FDataStream.WriteAtt(u"val", GetSysColor(color.System()), true);
  // lastClr records the colour the system name stands for at the time of saving, so a reader that
  // cannot resolve the name still has a colour to show.
  FDataStream.WriteAttHex(u"lastClr", 6, TDrawingColor::GetSystemColor(color.System()).ToArgb() & 0xFFFFFFu);
}

void TXlsxDrawingWriter::WriteSchemeClr(const TDrawingColor& color) {
  FDataStream.WriteStartElement(u"schemeClr", false);
  FDataStream.WriteAtt(u"val", GetThemeColor(color.Theme()), true);
}

void TXlsxDrawingWriter::WritePrstClr(const TDrawingColor& color) {
  FDataStream.WriteStartElement(u"prstClr", false);
  FDataStream.WriteAtt(u"val", GetPresetColor(color.Preset()));
}

void TXlsxDrawingWriter::WriteColorTransform(const TColorTransform& transform) {
  // The kind indexes ColorTransforms directly, so its entries must follow the numeric order of the
  // transform enum. A kind outside the table throws instead of reading past its end.
  const auto kind = static_cast<int32_t>(transform.TransformType);
  if (kind < 0 || kind >= static_cast<int32_t>(N::ColorTransforms.size()))
    TVevMessages::ThrowException(VevErr::InternalError);
  const N::TTransformName& t = N::ColorTransforms[static_cast<size_t>(kind)];
  FDataStream.WriteStartElement(t.Name, false);
  // A transform whose table entry is neither a percentage nor an angle is written as an element
  // without val, and its stored value is not used.
  if (t.Value == N::TTransformValue::Percent) WriteAttPercent(u"val", transform.Value);
  else if (t.Value == N::TTransformValue::Angle) WriteAttAngle(u"val", transform.Value);
  FDataStream.WriteEndElement();
}

// ---- fills

void TXlsxDrawingWriter::WriteFill(const IFillStylePtr& fill, bool enabled) {
  // A missing fill and a disabled one differ: null writes nothing, which leaves the fill to be
  // inherited, while enabled == false writes noFill, which overrides what would be inherited.
  if (!fill) return;
  if (!enabled) {
    FDataStream.WriteStartElement(u"noFill", false);
    FDataStream.WriteEndElement();
    return;
  }
  switch (fill->Get_FillStyleType()) {
  case TFillStyleType::NoFill:
  case TFillStyleType::GroupFill:
    FDataStream.WriteStartElement(fill->Get_FillStyleType() == TFillStyleType::NoFill ? u"noFill" : u"grpFill", false);
    FDataStream.WriteEndElement();
    break;
  case TFillStyleType::SolidFill:
    FDataStream.WriteStartElement(u"solidFill", false);
    // The static casts here and below trust Get_FillStyleType to match the object's real class. A
    // new fill class must report its own type, or the cast reads the wrong object.
    WriteColorDef(static_cast<const TSolidFill&>(*fill).Get_Color());
    FDataStream.WriteEndElement();
    break;
  case TFillStyleType::GradientFill: WriteGradientFill(static_cast<const TGradientFill&>(*fill)); break;
  case TFillStyleType::BlipFill: WriteBlipFill(static_cast<const TBlipFill&>(*fill)); break;
  case TFillStyleType::PatternFill: WritePatternFill(static_cast<const TPatternFill&>(*fill)); break;
  default: TVevMessages::ThrowException(VevErr::InternalError);
  }
}

// Writes the stops, then the direction, then tileRect, which is the order the schema requires
// within gradFill.
void TXlsxDrawingWriter::WriteGradientFill(const TGradientFill& fill) {
  FDataStream.WriteStartElement(u"gradFill", false);
  if (fill.Get_Flip() != TFlipMode::NoFlip)
    FDataStream.WriteAtt(u"flip", N::Name(N::FlipModes, static_cast<int32_t>(fill.Get_Flip()), u"none"));
  FDataStream.WriteAtt(u"rotWithShape", fill.Get_RotateWithShape());
  WriteGsLst(fill.Get_GradientStops());
  // The definition's class selects lin or path. dynamic_cast of a null pointer gives null, so a
  // gradient without a definition writes neither and still gets its stops.
  if (const auto* lin = dynamic_cast<const TDrawingLinearGradient*>(fill.Get_GradientDef())) WriteLinGrad(*lin);
  else if (const auto* path = dynamic_cast<const TDrawingPathGradient*>(fill.Get_GradientDef())) WritePathGrad(*path);
  if (fill.Get_TileRect().GetHasValue()) WriteRelativeRect(u"tileRect", fill.Get_TileRect().GetValue());
  FDataStream.WriteEndElement();
}

void TXlsxDrawingWriter::WriteGsLst(const std::vector<TDrawingGradientStop>& stops) {
  // A gsLst without stops is not valid, so the element is left out entirely.
  if (stops.empty()) return;
  FDataStream.WriteStartElement(u"gsLst", false);
  for (const auto& stop : stops) {
    FDataStream.WriteStartElement(u"gs", false);
    // The position is a fraction of the gradient's length: a stop halfway along is 0.5 and is
    // written as 50000.
    WriteAttPercent(u"pos", stop.Get_Position());
    WriteColorDef(stop.Get_Color());
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

void TXlsxDrawingWriter::WriteLinGrad(const TDrawingLinearGradient& shade) {
  FDataStream.WriteStartElement(u"lin", false);
  // The angle is in degrees in the model, so 45 is written as 2700000.
  WriteAttAngle(u"ang", shade.Get_Angle());
  FDataStream.WriteAtt(u"scaled", shade.Get_Scaled());
  FDataStream.WriteEndElement();
}

void TXlsxDrawingWriter::WritePathGrad(const TDrawingPathGradient& shade) {
  FDataStream.WriteStartElement(u"path", false);
  FDataStream.WriteAtt(u"path", N::Name(N::PathShadeTypes, static_cast<int32_t>(shade.Get_Path()), u"shape"));
  // fillToRect is a child of path, whereas tileRect is a sibling written by WriteGradientFill.
  if (shade.Get_FillToRect().GetHasValue()) WriteRelativeRect(u"fillToRect", shade.Get_FillToRect().GetValue());
  FDataStream.WriteEndElement();
}

void TXlsxDrawingWriter::WritePatternFill(const TPatternFill& fill) {
  FDataStream.WriteStartElement(u"pattFill", false);
  FDataStream.WriteAtt(u"prst", N::Name(N::Patterns, static_cast<int32_t>(fill.Get_Pattern()), u"cross"));
  // The schema wants the foreground before the background, each wrapped in its own element because
  // the colour elements inside do not tell which is which.
  FDataStream.WriteStartElement(u"fgClr", false);
  WriteColorDef(fill.Get_FgColor());
  FDataStream.WriteEndElement();
  FDataStream.WriteStartElement(u"bgClr", false);
  WriteColorDef(fill.Get_BgColor());
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
}

// Writes the picture, the part of it to use, and then how it fills the shape, in the schema's
// order. A fill without a blip still gets the other children, and a fill mode that is neither tile
// nor stretch, or is null, writes none.
void TXlsxDrawingWriter::WriteBlipFill(const TBlipFill& fill) {
  FDataStream.WriteStartElement(u"blipFill", false);
  if (fill.Get_Dpi() != 0) FDataStream.WriteAtt(u"dpi", fill.Get_Dpi());
  FDataStream.WriteAtt(u"rotWithShape", fill.Get_RotateWithShape());
  if (fill.Get_Blip()) WriteBlip(*fill.Get_Blip());
  if (fill.Get_SourceRect().GetHasValue()) WriteRelativeRect(u"srcRect", fill.Get_SourceRect().GetValue());
  if (const auto* tile = dynamic_cast<const TBlipFillTile*>(fill.Get_FillMode())) WriteTile(*tile);
  else if (const auto* stretch = dynamic_cast<const TBlipFillStretch*>(fill.Get_FillMode())) WriteStretch(*stretch);
  FDataStream.WriteEndElement();
}

// Sides are fractions of the rectangle's size, so 0.25 is written as 25000. A zero side is left
// out because zero is its schema default; with all four at zero the element is still written,
// empty, and means the full rectangle.
void TXlsxDrawingWriter::WriteRelativeRect(std::u16string_view elementName, const TDrawingRelativeRect& rect) {
  FDataStream.WriteStartElement(elementName, false);
  if (rect.Left != 0) WriteAttPercent(u"l", rect.Left);
  if (rect.Top != 0) WriteAttPercent(u"t", rect.Top);
  if (rect.Right != 0) WriteAttPercent(u"r", rect.Right);
  if (rect.Bottom != 0) WriteAttPercent(u"b", rect.Bottom);
  FDataStream.WriteEndElement();
}

void TXlsxDrawingWriter::WriteTile(const TBlipFillTile& tile) {
  FDataStream.WriteStartElement(u"tile", false);
  // The offsets are lengths in EMU and go out as they are, while the scales below are fractions: a
  // tile at its natural size has 1 and is written as 100000.
  FDataStream.WriteAtt(u"tx", static_cast<int64_t>(tile.Get_Tx().Emu));
  FDataStream.WriteAtt(u"ty", static_cast<int64_t>(tile.Get_Ty().Emu));
  WriteAttPercent(u"sx", tile.Get_Sx());
  WriteAttPercent(u"sy", tile.Get_Sy());
  FDataStream.WriteAtt(u"flip", N::Name(N::FlipModes, static_cast<int32_t>(tile.Get_Flip()), u"none"));
  FDataStream.WriteAtt(u"algn", N::Name(N::RectAligns, static_cast<int32_t>(tile.Get_Align()), u"tl"));
  FDataStream.WriteEndElement();
}

void TXlsxDrawingWriter::WriteStretch(const TBlipFillStretch& stretch) {
  FDataStream.WriteStartElement(u"stretch", false);
  // fillRect is written even when all its sides are zero, so stretch is not left empty.
  WriteRelativeRect(u"fillRect", stretch.Get_FillRect());
  FDataStream.WriteEndElement();
}

// ---- drawing parts

std::u16string_view TXlsxDrawingWriter::GetContentType(int32_t imageType) {
  // The position of each entry is the integer value of the image type that WriteMediaGroup casts
  // and passes in, so entries may not be reordered. GetDefaultExt has an extension for each of
  // these eight types; a new type needs a line in both tables.
  static constexpr std::u16string_view types[] = {u"image/x-emf", u"image/x-wmf", u"image/jpeg", u"image/png",
                                                  u"image/bmp",   u"image/pict",  u"image/tiff", u"image/gif"};
  // An image type without an entry stops the save with an exception instead of producing a part
  // with no content type.
  if (imageType < 0 || imageType >= static_cast<int32_t>(std::size(types)))
    XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  return types[imageType];
}

// Takes columns and rows counted from 1 and writes them counted from 0, so column 1 becomes 0. The
// offsets are in EMU and measured from the left and top edges of that cell. The children must keep
// the order col, colOff, row, rowOff.
void TXlsxDrawingWriter::WriteMarker(std::u16string_view elementName, int32_t col, int32_t row, int64_t colOffset,
                                     int64_t rowOffset) {
  FDataStream.WriteStartElement(elementName, false);
  FDataStream.WriteElement(u"col", Convert::ToString(col - 1));
  FDataStream.WriteElement(u"colOff", TOpenXmlWriter::ConvertFromDrawingCoord(colOffset));
  FDataStream.WriteElement(u"row", Convert::ToString(row - 1));
  FDataStream.WriteElement(u"rowOff", TOpenXmlWriter::ConvertFromDrawingCoord(rowOffset));
  FDataStream.WriteEndElement();
}

// Turns the anchor's first corner into a marker, moving it to the next cell when it lies on the
// far edge of its own. Column and row are treated separately, so a corner may move in one
// direction alone.
void TXlsxDrawingWriter::WriteFromMarker(const TClientAnchor& anchor, const IRowColSize& sizes) {
  int32_t col = anchor.Col1, row = anchor.Row1;
  int64_t colOffset = TDrawingCoordinate::FromPixels(anchor.Dx1Pix(sizes)).Emu;
  int64_t rowOffset = TDrawingCoordinate::FromPixels(anchor.Dy1Pix(sizes)).Emu;
  // A first corner on its cell's far edge (Gnumeric writes such XLS anchors) is where the next
  // cell starts, and readers take the marker's cell as the one the object starts in.
  if (anchor.Get_Dx1() >= 1024 && col <= TVevConsts::Get_Max_Columns()) {
    // Column 3 with Dx1 at 1024 becomes column 4 with offset 0, which WriteMarker writes as col 3.
    // The offset must be cleared together with the step, or the object would move by a further
    // cell width.
    ++col;
    colOffset = 0;
  }
  if (anchor.Get_Dy1() >= 255 && row <= TVevConsts::Get_Max_Rows()) {
    ++row;
    rowOffset = 0;
  }
  WriteMarker(u"from", col, row, colOffset, rowOffset);
}

std::u16string TXlsxDrawingWriter::ChartDrawingName(int32_t chartId) {
  return u"/xl/drawings/chartdrawing" + Convert::ToString(chartId) + u".xml";
}

// ---- drawing parts

bool TXlsxDrawingWriter::IsUnfollowedFreeform(const TEscherOPTRecord* opt) {
  // Each of these conditions must hold: there are options, they are not in the 2007 form, option
  // 0x145 is present, and GetFreeformGeom yields no geometry. A null opt gives false, so a shape
  // without options is not turned away on this ground.
  return opt && !opt->Is2007() && opt->Has(0x145) && !GetFreeformGeom(*opt);
}

// The one rule for which objects are written. SheetNeedsDrawing, WriteOneActualDrawing and
// ObjectChoice all ask it, so a sheet is not given a drawing part for objects that are then
// skipped. A new object type needs a case here and one in ObjectChoice.
bool TXlsxDrawingWriter::DrawingMustBeSaved(TSheetType sheetType, const RUrObj* obj, const TEscherOPTRecord* opt,
                                            bool isStrict) {
  if (!obj) return false;
  const bool sheetOrChart = sheetType == TSheetType::Worksheet || sheetType == TSheetType::Chart;
  switch (obj->Get_ObjType()) {
  // A group is accepted on any sheet type and without looking at its members.
  case TObjType::Group: return true;
  case TObjType::Picture:
    if (!opt || !opt->HasBlip()) return false;
    // A picture needs image data first. One that holds ActiveX data must in addition meet the
    // conditions of WritesAsControl; any other picture is accepted at once.
    return !obj->Get_IsActiveXWithData() || WritesAsControl(*opt, *obj);
  case TObjType::Chart: return obj->IsXlsxChart();
  case TObjType::ComboBox: return sheetType == TSheetType::Worksheet && !obj->Get_IsSpecialDropdown();
  // Comments are part of the drawing only in the strict format; otherwise this rule leaves them
  // out.
  case TObjType::Comment: return isStrict;
  case TObjType::Line: case TObjType::Rectangle: case TObjType::Oval: case TObjType::Arc: case TObjType::Text:
  case TObjType::Button: case TObjType::Polygon: case TObjType::CheckBox: case TObjType::OptionButton:
  case TObjType::EditBox: case TObjType::Label: case TObjType::Spinner: case TObjType::ScrollBar:
  case TObjType::ListBox: case TObjType::GroupBox: case TObjType::MsoDrawing:
    // A shape drawn by vertices and segments the writer cannot follow is passed over (the save
    // leaves it out with a report) rather than written with another outline.
    return sheetOrChart && !IsUnfollowedFreeform(opt);
  default: return false;
  }
}

// An ActiveX object can be written as a control only when it has its data, its related parts and a
// shape id that is not negative. WriteOneActualDrawing and ObjectChoice both use this answer,
// which keeps the wrapper and the content in agreement.
bool TXlsxDrawingWriter::WritesAsControl(const TEscherOPTRecord& opt, const RUrObj& obj) {
  return obj.Get_IsActiveXWithData() && opt.GetRelatedParts() && opt.ShapeId >= 0;
}

// Visits the same two sets of objects as TopLevelObjects, in the same order, so a change to one
// must be made in the other. A null drawing needs no part.
bool TXlsxDrawingWriter::SheetNeedsDrawing(TSheetType sheetType, const TDrawing* drawing, bool isStrict) {
  if (!drawing) return false;
  // Object by object, in the order of TopLevelObjects: the first one written answers, and a sheet
  // of thousands of notes is not listed whole for it.
  const auto written = [&](const TEscherOPTRecord* opt) {
    return opt && DrawingMustBeSaved(sheetType, opt->GetObj(), opt, isStrict);
  };
  if (!drawing->IsEmpty())
    for (int32_t i = 0; i < drawing->ObjectCount(); ++i)
      if (written(drawing->FindOpt(i, u""))) return true;
  for (int32_t i = 0; i < drawing->Get_ObjectCount(); ++i)
    if (written(drawing->GetOPT(i))) return true;
  return false;
}

// Gathers the objects from both sets, leaving out null entries. The order of the result is the
// order in which they are written, and in a drawing part later objects lie on top of earlier ones.
// The pointers belong to the drawing and are valid only as long as it is not changed.
std::vector<const TEscherOPTRecord*> TXlsxDrawingWriter::TopLevelObjects(const TDrawing& drawing) {
  std::vector<const TEscherOPTRecord*> result;
  if (!drawing.IsEmpty())
    for (int32_t i = 0; i < drawing.ObjectCount(); ++i)
      if (const TEscherOPTRecord* opt = drawing.FindOpt(i, u"")) result.push_back(opt);
  for (int32_t i = 0; i < drawing.Get_ObjectCount(); ++i)
    if (const TEscherOPTRecord* opt = drawing.GetOPT(i)) result.push_back(opt);
  return result;
}

TClientAnchor TXlsxDrawingWriter::ObjectAnchor(const TEscherOPTRecord& opt) {
  // An anchor record in the object's container is preferred, and the options' own anchor is the
  // fallback. With no parent, or a parent that is not a container, the cast gives null and the
  // fallback is used.
  if (const auto* container = dynamic_cast<const TEscherContainerRecord*>(opt.Get_Parent()))
    if (const auto* record = container->FindRec<TEscherImageAnchorRecord>()) return record->GetAnchor();
  return opt.GetAnchor();
}

// Writes one complete drawing part with its relationship to the sheet. The three members are set
// before any object is written, so that methods further down can use them without having them
// passed along.
void TXlsxDrawingWriter::WriteDrawing(int32_t relationshipNumber, TSheetType sheetType, const TDrawing& drawing,
                                      const IRowColSize& sizes, int32_t drawingNumber,
                                      std::u16string_view sheetPartUri, const IFormulaGlobals* globals) {
  FSheetType = sheetType;
  FSizes = &sizes;
  FGlobals = globals;
  TDefaultPrefixScope prefix(FDataStream, u"xdr");
  StartDrawingPart(relationshipNumber, drawingNumber, sheetPartUri);
  // The anchor is handed on in its Inc() form, and WriteMarker takes one off again when it writes
  // columns and rows. Removing either step alone would shift each object by a cell.
  for (const TEscherOPTRecord* opt : TopLevelObjects(drawing))
    WriteOneActualDrawing(ObjectAnchor(*opt).Inc(), sheetType, *opt, sizes);
  FDataStream.WriteEndDocument();
  // FSizes points at the caller's argument, which may not outlive this call, so the pointer is
  // cleared once the document is closed.
  FSizes = nullptr;
  FGlobals = nullptr;
}

// Gives the sheet a valid drawing part with a root element and no objects. It reads neither sizes
// nor globals, so the members WriteDrawing sets are left alone.
void TXlsxDrawingWriter::WriteEmptyDrawing(int32_t relationshipNumber, int32_t drawingNumber,
                                           std::u16string_view sheetPartUri) {
  TDefaultPrefixScope prefix(FDataStream, u"xdr");
  StartDrawingPart(relationshipNumber, drawingNumber, sheetPartUri);
  FDataStream.WriteEndDocument();
}

// Opens the part, links it to the sheet and writes the root, leaving the document open: the caller
// adds the objects and must call WriteEndDocument.
void TXlsxDrawingWriter::StartDrawingPart(int32_t relationshipNumber, int32_t drawingNumber,
                                          std::u16string_view sheetPartUri) {
  const std::u16string partName = u"/xl/drawings/drawing" + Convert::ToString(drawingNumber) + u".xml";
  FDataStream.CreatePart(partName, DrawingContentType);
  FDataStream.CreateRelationshipFromUri(sheetPartUri, FDataStream.Namespaces().DrawingRelType, relationshipNumber);
  FDataStream.WriteStartDocument(u"wsDr", u"xdr", FDataStream.Namespaces().SpreadsheetDrawingNamespace);
  // Binds the "a" prefix on the root. It is an attribute, so it has to be written before the first
  // object; the DrawingML elements and raw fragments further down rely on it.
  FDataStream.WriteAtt(u"xmlns", u"a", u"", FDataStream.Namespaces().DrawingMLNamespace);
}

// Writes one object with its anchor, wrapped in alternate content where the object needs a newer
// reader. Objects that are not to be saved are dropped before anything is opened.
void TXlsxDrawingWriter::WriteOneActualDrawing(const TClientAnchor& anchor, TSheetType sheetType,
                                               const TEscherOPTRecord& opt, const IRowColSize& sizes) {
  const bool isStrict = FDataStream.Namespaces().Strict;
  const RUrObj* obj = opt.GetObj();
  if (!DrawingMustBeSaved(sheetType, obj, &opt, isStrict)) return;
  // Controls and cameras go in a 2010 choice; an embedded object written as its picture does not.
  const bool embedded = obj->Get_IsActiveXWithData() || obj->Get_IsOleObject();
  // A form control or camera qualifies by its kind alone. An ActiveX or OLE object does so only
  // when WritesAsControl holds, so one saved as a plain picture stays visible to each reader.
  const bool alternate =
      obj->Get_IsActiveXOrFormControlOrCameraOrOle() && (!embedded || WritesAsControl(opt, *obj));
  if (alternate) {
    FDataStream.WriteStartAlternateContent();
    FDataStream.WriteChoice(2, true);
  }
  // True means that the anchor element is open, so the object, the client data and the end element
  // belong inside this block. On false nothing was opened and nothing may be closed.
  if (WriteAnchorStart(anchor, sizes)) {
    WriteEG_ObjectChoices(sheetType, opt);
    // clientData is required by the schema and must come after the object, just before the anchor
    // ends.
    WriteClientData(obj);
    FDataStream.WriteEndElement();
  }
  if (alternate) {
    // The first end closes the choice. An empty fallback is then opened and closed, and the last
    // end closes the alternate content, so a reader that does not take the choice shows nothing
    // for this object.
    FDataStream.WriteEndElement();
    FDataStream.WriteChoice(0, true);
    FDataStream.WriteEndElement();
    FDataStream.WriteEndElement();
  }
}

// Opens the element for the anchor's type and writes its position, leaving it open for
// WriteOneActualDrawing. Pixels are converted to EMU on the way, at 9525 EMU a pixel for 96 pixels
// an inch.
bool TXlsxDrawingWriter::WriteAnchorStart(const TClientAnchor& anchor, const IRowColSize& sizes) {
  auto emu = [](double pixels) { return TDrawingCoordinate::FromPixels(pixels).Emu; };
  switch (anchor.CellAnchorType) {
  case TCellAnchorType::Absolute: {
    double top, left, height, width;
    // The results come back in the order top, left, height, width, while the attributes below want
    // x before y and width before height. Swapping a pair here would compile and mirror the
    // object's placement.
    anchor.CalcImageCoords(sizes, top, left, height, width);
    FDataStream.WriteStartElement(u"absoluteAnchor", false);
    FDataStream.WriteStartElement(u"pos", false);
    FDataStream.WriteAtt(u"x", emu(left));
    FDataStream.WriteAtt(u"y", emu(top));
    FDataStream.WriteEndElement();
    FDataStream.WriteStartElement(u"ext", false);
    FDataStream.WriteAtt(u"cx", emu(width));
    FDataStream.WriteAtt(u"cy", emu(height));
    FDataStream.WriteEndElement();
    return true;
  }
  // The object is tied to its first cell and has a fixed size, so it gets a from marker and an
  // extent but no second corner.
  case TCellAnchorType::OneCell: {
    double height, width;
    anchor.CalcImageCoords(sizes, height, width);
    FDataStream.WriteStartElement(u"oneCellAnchor", false);
    WriteFromMarker(anchor, sizes);
    FDataStream.WriteStartElement(u"ext", false);
    FDataStream.WriteAtt(u"cx", emu(width));
    FDataStream.WriteAtt(u"cy", emu(height));
    FDataStream.WriteEndElement();
    return true;
  }
  case TCellAnchorType::TwoCell:
    FDataStream.WriteStartElement(u"twoCellAnchor", false);
    // editAs is written for the two cases that do not resize with the cells. Leaving it out means
    // "twoCell", the schema's default, where the object moves and resizes.
    if (anchor.AnchorType == TVevAnchorType::MoveNoResize) FDataStream.WriteAtt(u"editAs", u"oneCell");
    else if (anchor.AnchorType == TVevAnchorType::NoMoveNoResize) FDataStream.WriteAtt(u"editAs", u"absolute");
    WriteFromMarker(anchor, sizes);
    // The second corner is written as it stands: the step to the next cell in WriteFromMarker
    // concerns only where an object starts.
    WriteMarker(u"to", anchor.Col2, anchor.Row2, emu(anchor.Dx2Pix(sizes)), emu(anchor.Dy2Pix(sizes)));
    return true;
  }
  // An anchor type without a case leaves the output untouched, and the caller then writes no
  // object either.
  return false;
}

// Both attributes default to true in the schema, so only false is written. A null obj gives the
// bare element, which reads as locked and printable.
void TXlsxDrawingWriter::WriteClientData(const RUrObj* obj) {
  FDataStream.WriteStartElement(u"clientData", false);
  if (obj && !obj->Get_IsLocked()) FDataStream.WriteAtt(u"fLocksWithSheet", false);
  if (obj && !obj->Get_IsPrintable()) FDataStream.WriteAtt(u"fPrintsWithSheet", false);
  FDataStream.WriteEndElement();
}

// Names the element group an object is written as, without writing anything. Asking
// DrawingMustBeSaved first also settles that obj is not null, since a null one is refused there,
// so the switch can dereference it.
TXlsxDrawingWriter::TObjectChoice TXlsxDrawingWriter::ObjectChoice(TSheetType sheetType, const TEscherOPTRecord& opt,
                                                                   bool isStrict) {
  const RUrObj* obj = opt.GetObj();
  if (!DrawingMustBeSaved(sheetType, obj, &opt, isStrict)) return TObjectChoice::None;
  switch (obj->Get_ObjType()) {
  case TObjType::Group: return TObjectChoice::GroupShape;
  case TObjType::Picture:
    // The control test precedes the web extension test, so an object that meets both is written as
    // a control.
    if (WritesAsControl(opt, *obj)) return TObjectChoice::ControlShape;
    return obj->Get_IsWebExtension() ? TObjectChoice::WebExtension : TObjectChoice::Picture;
  case TObjType::Button: case TObjType::CheckBox: case TObjType::OptionButton: case TObjType::Label:
  case TObjType::Spinner: case TObjType::ScrollBar: case TObjType::ListBox: case TObjType::GroupBox:
  case TObjType::ComboBox:
    return TObjectChoice::ControlShape;
  // EditBox belongs with the ordinary shapes here, although DrawingMustBeSaved lists it among the
  // form controls.
  case TObjType::Line: case TObjType::Rectangle: case TObjType::Oval: case TObjType::Arc: case TObjType::Text:
  case TObjType::Polygon: case TObjType::EditBox: case TObjType::MsoDrawing:
    return TObjectChoice::OfficeDrawing;
  case TObjType::Chart: return TObjectChoice::GraphicFrame;
  case TObjType::Comment: return TObjectChoice::CommentShape;
  default: return TObjectChoice::None;
  }
}

// Passes the object to the writer for its kind. None returns without output, which leaves the
// anchor around it with client data alone; WriteOneActualDrawing avoids that by checking before it
// opens the anchor.
void TXlsxDrawingWriter::WriteEG_ObjectChoices(TSheetType sheetType, const TEscherOPTRecord& opt) {
  const TObjectChoice choice = ObjectChoice(sheetType, opt, FDataStream.Namespaces().Strict);
  const RUrObj* obj = opt.GetObj();
  switch (choice) {
  case TObjectChoice::None: return;
  case TObjectChoice::GroupShape: WriteGroup(opt, *obj); return;
  case TObjectChoice::Picture: WritePic(opt, *obj); return;
  case TObjectChoice::ControlShape:
  // Controls and comments ask WriteShape for the fuller form with true; WriteOfficeDrawing uses
  // that value only inside a 2010 choice.
  case TObjectChoice::CommentShape: WriteShape(opt, *obj, true); return;
  case TObjectChoice::OfficeDrawing: WriteOfficeDrawing(opt, *obj); return;
  case TObjectChoice::GraphicFrame: WriteChartFrame(opt, *obj); return;
  case TObjectChoice::WebExtension: WriteWebExtension(opt, *obj); return;
  }
}

// Tries the special forms first and ends with a plain shape, so the order of the tests decides.
// Each branch returns after writing, because an anchor may hold only one object.
void TXlsxDrawingWriter::WriteOfficeDrawing(const TEscherOPTRecord& opt, const RUrObj& obj) {
  if (obj.Get_IsWebExtension()) {
    WriteWebExtension(opt, obj);
    return;
  }
  // A true result means that the object has already been written in full, so continuing would add
  // it a second time.
  if (WriteExtensionDrawing(opt, obj)) return;
  // A shape whose text keeps XML this model does not know goes in a 2010 choice that writes it
  // back, with a fallback without it.
  const auto& text = opt.GetRawTextExt();
  if (text && text->HasUnknownXml()) {
    FDataStream.WriteStartAlternateContent();
    FDataStream.WriteChoice(2, true);
    WriteShape(opt, obj, true);
    FDataStream.WriteEndElement();
    FDataStream.WriteChoice(0, true);
    // The fallback repeats the whole shape and not just its text, because a reader takes one
    // branch and ignores the other completely.
    WriteShape(opt, obj, false);
    FDataStream.WriteEndElement();
    FDataStream.WriteEndElement();
    return;
  }
  WriteShape(opt, obj, false);
}

// ---- pictures

std::u16string_view TXlsxDrawingWriter::GetDefaultExt(std::u16string_view contentType) {
  // Content types and the extensions used for media part names. The returned views refer to
  // literals, so they stay valid. A type that is not listed gives an empty extension, and the part
  // name then ends with its number.
  static constexpr std::pair<std::u16string_view, std::u16string_view> table[] = {
      {u"image/bmp", u".bmp"},  {u"image/gif", u".gif"},   {u"image/jpeg", u".jpeg"}, {u"image/pict", u".pic"},
      {u"image/png", u".png"},  {u"image/tiff", u".tiff"}, {u"image/x-emf", u".emf"}, {u"image/x-wmf", u".wmf"}};
  for (const auto& [type, ext] : table)
    if (type == contentType) return ext;
  return {};
}

// "image/png" with 3 gives "image3.png". WriteBlipData and WriteMediaGroup both build names here,
// so a picture stored by one can be found by the other.
std::u16string TXlsxDrawingWriter::GetMediaFileName(std::u16string_view contentType, int32_t number) {
  return u"image" + Convert::ToString(number) + std::u16string(GetDefaultExt(contentType));
}

// Keeps only the last segment of fileName and resolves it in the media folder next to the base
// part's folder. With a base of /xl/drawings/drawing1.xml, the prefix "../" and image3.png, the
// result is /xl/media/image3.png. Both slash directions count as separators.
std::u16string TXlsxDrawingWriter::GetMediaUri(std::u16string_view baseUri, std::u16string_view fileName,
                                               std::u16string_view prefix) {
  const size_t slash = fileName.find_last_of(u"/\\");
  const std::u16string_view name = slash == std::u16string_view::npos ? fileName : fileName.substr(slash + 1);
  return TOpenXmlManager::ResolvePartUri(baseUri, std::u16string(prefix) + u"media/" + std::u16string(name));
}

// A state without a name of its own gives an empty view, which stands for no stated compression.
std::u16string_view TXlsxDrawingWriter::GetCompressionState(TBlipCompression value) {
  switch (value) {
  case TBlipCompression::Email: return u"email";
  case TBlipCompression::Screen: return u"screen";
  case TBlipCompression::Print: return u"print";
  case TBlipCompression::HqPrint: return u"hqprint";
  default: return {};
  }
}

// Writes the blip element with its embedded data, its link or both. cstate, r:embed and r:link are
// attributes, so all three must precede the kept transforms, which are children.
void TXlsxDrawingWriter::WriteBlip(const TBlip& blip) {
  FDataStream.WriteStartElement(u"blip", false);
  FDataStream.WriteAtt(u"cstate", GetCompressionState(blip.Get_CompressionState()), true);
  // A picture without bytes of its own (a linked one, or one whose part was missing) gets no
  // media part: an empty part would be a broken picture.
  if (!blip.Get_PictureData().empty() || blip.Get_BStorePos() >= 0)
    WriteBlipData(blip.Get_ContentType(), blip.Get_BStorePos(), blip.Get_PictureData(), true, -1);
  if (!blip.Get_Link().empty()) {
    // The link draws its number from the same counter as new media, so the two cannot get the same
    // relationship id from it.
    const std::u16string id = FDataStream.GetRId(++RelationshipCounter);
    FDataStream.WriteAtt(u"r", u"link", FDataStream.Namespaces().RelationshipsNamespace, id);
    FDataStream.CreateRelationshipToUri(blip.Get_Link(), 1, FDataStream.Namespaces().ImageRelType, id);
  }
  for (const auto& xml : blip.Get_Transforms()) FDataStream.WriteRaw(xml);
  FDataStream.WriteEndElement();
}

// Adds a picture to the current part and returns its media number. A negative mediaNumber means
// new data: it takes the next number and its bytes are written as a part. Otherwise only the
// reference is made and data is not used. With the counter at 4, a new PNG becomes image5.png, and
// 5 is returned.
int32_t TXlsxDrawingWriter::WriteBlipData(std::u16string_view contentType, int32_t mediaNumber,
                                          std::span<const uint8_t> data, bool writeEmbed, int32_t relationshipNumber) {
  const bool isNew = mediaNumber < 0;
  if (isNew) mediaNumber = ++RelationshipCounter;
  // Unless the caller names a relationship number, the media number serves as both, so picture 5
  // gets relationship 5.
  if (relationshipNumber < 0) relationshipNumber = mediaNumber;
  const std::u16string fileName = GetMediaFileName(contentType, mediaNumber);
  const std::u16string id = FDataStream.GetRId(relationshipNumber);
  if (writeEmbed) FDataStream.WriteAtt(u"r", u"embed", FDataStream.Namespaces().RelationshipsNamespace, id);
  const std::u16string current = FDataStream.Get_CurrentUri();
  const std::u16string partName = GetMediaUri(current, fileName, u"../");
  // insert reports true only the first time a number is seen, so a picture used several times gets
  // one relationship, while each use still writes its own r:embed above. FRelatedMedia must be
  // cleared between parts that need their own relationships.
  if (FRelatedMedia.insert(mediaNumber).second)
    FDataStream.CreateRelationshipToUri(TOpenXmlWriter::MakeRelativeUri(current, partName), 0,
                                        FDataStream.Namespaces().ImageRelType, id);
  // The part that holds the blip is still open here, in the middle of an element, so the media
  // part is handed over with PushWritePart and not written with WritePart as in WriteMediaGroup.
  // It receives its own copy of the bytes.
  if (isNew) FDataStream.PushWritePart(partName, contentType, std::vector<uint8_t>(data.begin(), data.end()));
  return mediaNumber;
}

// Writes the pictures of a drawing group's store as media parts. Numbers follow an entry's
// position and not a running count, so skipped entries leave gaps: with offset 0, entries 0 and 2
// become image1 and image3. Closing the gaps would point existing references at other pictures.
void TXlsxDrawingWriter::WriteMediaGroup(const TDrawingGroup* group, int32_t offset) {
  const TEscherBStoreRecord* store = group ? group->Get_BStore() : nullptr;
  // A missing group or a group without a store ends the loop at once. The count is read only after
  // store has been tested.
  for (int32_t i = 0; store && i < store->ContainedRecords->Get_Count(); ++i) {
    const auto* entry = dynamic_cast<const TEscherBSERecord*>(store->ContainedRecords->Get_Item(i));
    // An entry that nothing refers to is left out, as is one that is not a picture record.
    if (!entry || entry->Get_References() <= 0) continue;
    std::vector<uint8_t> data;
    TXlsImgType type = TXlsImgType::Unknown;
    entry->SaveGraphicToStream(data, type);
    const std::u16string_view contentType = GetContentType(static_cast<int32_t>(type));
    // The base ends in a slash, so it resolves to the same media folder as the full part names
    // that WriteBlipData uses.
    const std::u16string name = GetMediaUri(u"/xl/drawings/", GetMediaFileName(contentType, offset + i + 1), u"../");
    FDataStream.WritePart(name, contentType, data);
  }
}

// ---- lines

void TXlsxDrawingWriter::WriteLn(const ILineStylePtr& line) {
  // A null line is inherited and writes nothing. The element below is held back until it has
  // content, so a line object with nothing set leaves no trace either.
  if (!line) return;
  FDataStream.WriteStartElement(u"ln", true);
  // Each property is written only when it has a value, because a written default would override
  // what the line inherits.
  if (line->Get_Width().GetHasValue()) FDataStream.WriteAtt(u"w", line->Get_Width().GetValue());
  if (line->Get_LineCap().GetHasValue())
    FDataStream.WriteAtt(u"cap", N::Name(N::LineCaps, static_cast<int32_t>(line->Get_LineCap().GetValue()), u"flat"));
  if (line->Get_CompoundLineType().GetHasValue())
    FDataStream.WriteAtt(u"cmpd", N::Name(N::CompoundLineTypes,
                                          static_cast<int32_t>(line->Get_CompoundLineType().GetValue()), u"sng"));
  if (line->Get_PenAlign().GetHasValue())
    FDataStream.WriteAtt(u"algn",
                         N::Name(N::PenAlignments, static_cast<int32_t>(line->Get_PenAlign().GetValue()), u"ctr"));
  // The children follow the schema: fill, dash, join, arrows, then extensions.
  WriteFill(line->Get_Fill(), true);
  const std::vector<std::u16string> extra = TLineStyle_FExtra(line);
  // A kept custom dash goes to the dash's place in the line; the rest follows the arrows.
  bool dashWritten = false;
  // A preset dash takes precedence. Only one dash is allowed in a line, so dashWritten keeps out a
  // kept custom dash once a preset has been written, and also a second custom one.
  if (line->Get_Dashing().GetHasValue()) {
    FDataStream.WriteStartElement(u"prstDash", false);
    FDataStream.WriteAtt(u"val",
                         N::Name(N::LineDashings, static_cast<int32_t>(line->Get_Dashing().GetValue()), u"solid"));
    FDataStream.WriteEndElement();
    dashWritten = true;
  }
  for (const auto& x : extra)
    if (IsLocalName(x, u"custDash") && !dashWritten) {
      FDataStream.WriteRaw(x);
      dashWritten = true;
    }
  if (line->Get_Join().GetHasValue()) {
    // The join has no value attribute: the name of the element, such as round, is the value.
    FDataStream.WriteStartElement(N::Name(N::LineJoins, static_cast<int32_t>(line->Get_Join().GetValue()), u"round"),
                                  false);
    FDataStream.WriteEndElement();
  }
  WriteArrow(u"headEnd", line->Get_HeadArrow());
  WriteArrow(u"tailEnd", line->Get_TailArrow());
  // Custom dashes are excluded here whether or not they were written above, so one that was passed
  // over does not turn up after the arrows, where it would be invalid.
  for (const auto& x : extra)
    if (!IsLocalName(x, u"custDash")) FDataStream.WriteRaw(x);
  FDataStream.WriteEndElement();
}

// An absent arrow and one of style None are treated alike, and neither writes an element. Width
// and length share one table of size names.
void TXlsxDrawingWriter::WriteArrow(std::u16string_view elementName, const Nullable<TLineArrow>& arrow) {
  if (!arrow.GetHasValue() || arrow.GetValue().Style == TArrowStyle::None) return;
  const TLineArrow a = arrow.GetValue();
  FDataStream.WriteStartElement(elementName, false);
  FDataStream.WriteAtt(u"type", N::Name(N::ArrowStyles, static_cast<int32_t>(a.Style), u"none"));
  FDataStream.WriteAtt(u"w", N::Name(N::ArrowSizes, static_cast<int32_t>(a.Width), u"med"));
  FDataStream.WriteAtt(u"len", N::Name(N::ArrowSizes, static_cast<int32_t>(a.Len), u"med"));
  FDataStream.WriteEndElement();
}

// ---- theme

void TXlsxDrawingWriter::WriteThemeManager() {
  // A package holding a theme alone has this part as its root document in place of a workbook. It
  // is an empty element; the theme is attached when WriteTheme is called with forThemeManager set.
  FDataStream.CreatePart(OpenXmlUri::ThemeManager, ThemeManagerContentType);
  FDataStream.CreateRelationshipFromUri(u"/", FDataStream.Namespaces().OfficeDocumentRelType, 1);
  FDataStream.WriteStartDocument(u"themeManager", u"", FDataStream.Namespaces().DrawingMLNamespace);
  FDataStream.WriteEndDocument();
}

// Writes the theme part and links it to the theme manager or to the workbook, depending on what
// kind of package is being saved.
void TXlsxDrawingWriter::WriteTheme(bool forThemeManager) {
  InitImages();
  FDataStream.CreatePart(OpenXmlUri::Theme, ThemeContentType);
  // Relationship ids must be unique within the source part, so the number is moved past the
  // sheets: with 5 sheets it is 8. Another workbook relationship must not be given the same
  // number.
  FDataStream.CreateRelationshipFromUri(forThemeManager ? OpenXmlUri::ThemeManager : OpenXmlUri::Workbook,
                                        FDataStream.Namespaces().ThemeRelType, FSheetCount + 3);
  // Besides the elements written here, this prefix is the one the raw default effect styles and
  // the kept XML of the theme depend on.
  TDefaultPrefixScope prefix(FDataStream, u"a");
  FDataStream.WriteStartDocument(u"theme", u"a", FDataStream.Namespaces().DrawingMLNamespace);
  WriteActualTheme();
  FDataStream.WriteEndDocument();
}

// Writes the theme's name and its three schemes in schema order: colours, fonts, formats. The
// theme, its elements and each scheme are dereferenced without a test, so all must exist before
// this is called.
void TXlsxDrawingWriter::WriteActualTheme() {
  const TTheme& theme = *FThemeRecord.Theme;
  FDataStream.WriteAtt(u"name", theme.Get_Name(), true);
  const TThemeElements& elements = *theme.Get_Elements();
  FDataStream.WriteStartElement(u"themeElements", false);
  WriteClrScheme(*elements.Get_ColorScheme());
  WriteFontScheme(*elements.Get_FontScheme());
  WriteFmtScheme(*elements.Get_FormatScheme());
  // Kept XML goes after the known children of the element it belongs to, here inside
  // themeElements, and ThemeFuture after that element has closed. Each WriteKept call must stay on
  // its side of the end element.
  WriteKept(FThemeRecord.ElementsFuture);
  FDataStream.WriteEndElement();
  WriteKept(FThemeRecord.ThemeFuture);
}

// Fragments are written verbatim in their stored order. Each must be a complete element, and its
// prefixes must be bound by the surrounding document.
void TXlsxDrawingWriter::WriteKept(const TThemeKeptXml& kept) {
  for (const auto& xml : kept) FDataStream.WriteRaw(xml);
}

void TXlsxDrawingWriter::WriteClrScheme(const TThemeColorScheme& scheme) {
  FDataStream.WriteStartElement(u"clrScheme", false);
  FDataStream.WriteAtt(u"name", scheme.Get_Name(), true);
  // The schema fixes this sequence of twelve slots. It is spelled out so that the output does not
  // depend on the numeric order of TThemeColor.
  static constexpr TThemeColor order[] = {TThemeColor::dk1,     TThemeColor::lt1,     TThemeColor::dk2,
                                          TThemeColor::lt2,     TThemeColor::accent1, TThemeColor::accent2,
                                          TThemeColor::accent3, TThemeColor::accent4, TThemeColor::accent5,
                                          TThemeColor::accent6, TThemeColor::hlink,   TThemeColor::folHlink};
  for (TThemeColor slot : order) {
    // The slot's name serves as the element name here, while WriteSchemeClr uses the same lookup
    // for an attribute value.
    FDataStream.WriteStartElement(GetThemeColor(slot), false);
    WriteColorDef(scheme.Get_Item(slot));
    FDataStream.WriteEndElement();
  }
  WriteKept(FThemeRecord.ColorFuture);
  FDataStream.WriteEndElement();
}

// The major font comes before the minor one, each with its own kept XML, and the scheme's kept XML
// follows both.
void TXlsxDrawingWriter::WriteFontScheme(const TThemeFontScheme& scheme) {
  FDataStream.WriteStartElement(u"fontScheme", false);
  FDataStream.WriteAtt(u"name", scheme.Get_Name(), true);
  WriteFontDef(u"majorFont", *scheme.Get_MajorFont(), FThemeRecord.MajorFontFuture);
  WriteFontDef(u"minorFont", *scheme.Get_MinorFont(), FThemeRecord.MinorFontFuture);
  WriteKept(FThemeRecord.FontFuture);
  FDataStream.WriteEndElement();
}

void TXlsxDrawingWriter::WriteFontDef(std::u16string_view elementName, const TThemeFont& font,
                                      const TThemeKeptXml& kept) {
  FDataStream.WriteStartElement(elementName, false);
  // latin, ea and cs are required in a theme font, so they are written even when the typeface is
  // empty. The fonts for single scripts must follow them.
  WriteThemeTextFont(u"latin", font.Latin);
  WriteThemeTextFont(u"ea", font.EastAsian);
  WriteThemeTextFont(u"cs", font.ComplexScript);
  for (const auto& script : font.GetFontScripts()) {
    FDataStream.WriteStartElement(u"font", false);
    FDataStream.WriteAtt(u"script", script, true);
    FDataStream.WriteAtt(u"typeface", font.GetFont(script), true);
    FDataStream.WriteEndElement();
  }
  WriteKept(kept);
  FDataStream.WriteEndElement();
}

// Shared by theme fonts and text runs. The caller decides whether the font is present at all; once
// called, the element is written.
void TXlsxDrawingWriter::WriteThemeTextFont(std::u16string_view elementName, const TThemeTextFont& font) {
  FDataStream.WriteStartElement(elementName, false);
  // The schema requires typeface even when it is empty, while panose is optional, hence the
  // different last arguments.
  FDataStream.WriteAtt(u"typeface", font.Typeface, false);
  FDataStream.WriteAtt(u"panose", font.Panose, true);
  // Zero is the schema's default for pitchFamily, so it is left out.
  if (static_cast<int32_t>(font.PitchFamily) != 0)
    FDataStream.WriteAtt(u"pitchFamily", static_cast<int32_t>(font.PitchFamily));
  FDataStream.WriteEndElement();
}

// The four lists must appear in this order, with the background fills last, apart from the
// ordinary fills.
void TXlsxDrawingWriter::WriteFmtScheme(const TThemeFormatScheme& scheme) {
  FDataStream.WriteStartElement(u"fmtScheme", false);
  FDataStream.WriteAtt(u"name", scheme.Get_Name(), true);
  WriteGenericFillStyle(u"fillStyleLst", scheme.Get_FillStyleList(), false);
  WriteLnStyleLst(scheme.Get_LineStyleList());
  WriteEffectStyleLst(scheme.Get_EffectStyleList());
  WriteGenericFillStyle(u"bgFillStyleLst", scheme.Get_BkFillStyleList(), true);
  FDataStream.WriteEndElement();
}

// Writes a fill list with at least three entries, the least the schema allows. A list of one is
// completed with the defaults for positions 1 and 2; a list of five is written whole.
void TXlsxDrawingWriter::WriteGenericFillStyle(std::u16string_view elementName, const TFillStyleList& list,
                                               bool background) {
  FDataStream.WriteStartElement(elementName, false);
  const int32_t n = std::max(3, list.Get_Count());
  for (int32_t i = 0; i < n; ++i) {
    IFillStylePtr fill = i < list.Get_Count() ? list.Get_Item(i) : nullptr;
    // A null entry inside the list is replaced too. WriteFill writes nothing for null, so the
    // later fills would move up by one, and shapes refer to these fills by position.
    if (!fill) fill = background ? TFillStyleList::GetDefaultBkFillStyle(i) : TFillStyleList::GetDefaultFillStyle(i);
    WriteFill(fill, true);
  }
  FDataStream.WriteEndElement();
}

// Completes the line styles to three in the same way, with one set of defaults, since lines have
// no background variant.
void TXlsxDrawingWriter::WriteLnStyleLst(const TLineStyleList& list) {
  FDataStream.WriteStartElement(u"lnStyleLst", false);
  const int32_t n = std::max(3, list.Get_Count());
  for (int32_t i = 0; i < n; ++i) {
    ILineStylePtr line = i < list.Get_Count() ? list.Get_Item(i) : nullptr;
    if (!line) line = TLineStyleList::GetDefaultLineStyle(i);
    WriteLn(line);
  }
  FDataStream.WriteEndElement();
}

void TXlsxDrawingWriter::WriteEffectStyleLst(const TEffectStyleList& list) {
  // The kept XML replaces the list as a whole and is not completed like the fills and lines. No
  // element is opened here, so the text must include effectStyleLst itself.
  FDataStream.WriteRaw(list.Xml.empty() ? DefaultEffectStyleList() : std::u16string_view(list.Xml));
}

} // namespace sarvex
