/*
 * Pulls DrawingML from a forward-only tag stream and turns it into colours, pictures, fills, line
 * styles and the workbook's theme. The state shared by the methods is the stream position: a
 * method starts on a start tag and must take its attributes before moving into the children.
 * Element readers finish just past their element, so the loop around them can test at once for the
 * parent's end tag. The readers of single colour models only look at attributes and leave the move
 * to ReadColorTransform. ReadTheme descends from the part to its colour, font and format schemes,
 * which reuse the same colour, fill and line readers.
 */
#include "sarvex/drawingml/XlsxDrawingLoader.h"

#include "sarvex/core/HtmlColors.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawingml/DrawingMLNames.h"

namespace sarvex {

namespace N = DrawingMLNames;

// Records the raw name before moving, because the caller's loop passes it to AtEndElement to
// recognise its own end tag. On false the reader has already stepped past the element, so the
// caller must neither loop nor call FinishTag.
bool TXlsxDrawingLoader::EnterChildren(std::u16string& rawName) {
  if (FDataStream.IsSimpleTag()) {
    FDataStream.NextTag();
    return false;
  }
  rawName = FDataStream.RecordRawName();
  FDataStream.NextTag();
  return true;
}

// Takes the current element whole and leaves the reader after it. Loops that keep unknown elements
// depend on that move, as they make no FinishTag call of their own.
std::u16string TXlsxDrawingLoader::GetXml() {
  std::u16string xml;
  FDataStream.GetXml(xml);
  return xml;
}

// ---- colours

namespace {

// Hexadecimal digits (blanks around), up to 16 as 64-bit values; the low 24 bits are the colour.
bool ParseHexColor(std::u16string_view text, uint32_t& rgb) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  // Sixteen digits of four bits fill the 64-bit value exactly, so the shifts below lose nothing.
  // Text that held only blanks is empty by now and is refused too.
  if (text.empty() || text.size() > 16) return false;
  uint64_t value = 0;
  for (const char16_t c : text) {
    const int d = c >= u'0' && c <= u'9'   ? c - u'0'
                  : c >= u'a' && c <= u'f' ? c - u'a' + 10
                  : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                           : -1;
    if (d < 0) return false;
    // Each digit moves the earlier ones up by four bits: "1F" gives 1, then 1 * 16 + 15 = 31.
    value = value << 4 | static_cast<uint64_t>(d);
  }
  // With eight digits the leading two drop out: "80FF0000" leaves FF0000. The output is written
  // only here, so a refused text leaves it as it was.
  rgb = static_cast<uint32_t>(value & 0xFFFFFF);
  return true;
}

} // namespace

// Called on the element that wraps a colour, such as "solidFill" or "fgClr", not on the colour
// itself. An empty wrapper gives the default colour, and of several known colour children the last
// one replaces those before it.
TDrawingColor TXlsxDrawingLoader::GetDrawingColor() {
  TDrawingColor result;
  std::u16string raw;
  if (!EnterChildren(raw)) return result;
  while (!FDataStream.AtEndElement(raw)) {
    const std::u16string name = FDataStream.RecordName();
    if (name == u"srgbClr") result = ReadSrgbClr();
    else if (name == u"scrgbClr") result = ReadScrgbClr();
    else if (name == u"hslClr") result = ReadHslClr();
    else if (name == u"sysClr") result = ReadSysClr();
    else if (name == u"schemeClr") result = ReadSchemeClr();
    else if (name == u"prstClr") result = ReadPrstClr();
    // The complete list goes to AddTransform: the transforms the colour already has, followed by
    // those of this element in file order.
    std::vector<TColorTransform> transforms = result.GetColorTransform();
    // This call is what moves the reader past the colour element, since the readers above only
    // look at attributes. It has to run for an unknown name as well, or the loop would stand
    // still.
    const std::vector<TColorTransform> more = ReadColorTransform();
    transforms.insert(transforms.end(), more.begin(), more.end());
    result = result.AddTransform(transforms);
  }
  return result;
}

// Leaves the reader on the tag, so that GetDrawingColor can still read the transforms inside it. A
// missing value gives the default colour silently, while one that cannot be read is reported
// first.
TDrawingColor TXlsxDrawingLoader::ReadSrgbClr() {
  const std::u16string text = FDataStream.GetAttribute(u"val");
  if (text.empty()) return TDrawingColor();
  uint32_t value = 0;
  // Excel::Writer::XLSX writes the colour names its callers give ("yellow") in place of hex values.
  if (THtmlColors::FindColorName(text, value)) {
    // The message is put together only when somebody listens, which spares the string work for
    // files with many named colours.
    if (TSarvexTrace::Get_HasListeners())
      TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
          SarvexError::RecoveryInvalidRecordProperty,
          u"The colour name \"" + text + u"\" stands in for a hexadecimal colour in " +
              (FDataStream.CurrentPart() ? FDataStream.CurrentPart()->PartName() : std::u16string(u"a drawing")) +
              u"; it is read as its colour."));
  } else if (!ParseHexColor(text, value)) {
    FDataStream.ReportUnreadValue(u"val", text, u"colour");
    return TDrawingColor();
  }
  // Each cast keeps the low byte of the shifted value: FF8000 gives FF, then 80 out of FF80, then
  // 00.
  return TDrawingColor::FromRgb(static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                                static_cast<uint8_t>(value));
}

TDrawingColor TXlsxDrawingLoader::ReadScrgbClr() {
  return TDrawingColor::FromScRgb(TScRGBColor::Create(FDataStream.GetAttributeAsPercent(u"r"),
                                                      FDataStream.GetAttributeAsPercent(u"g"),
                                                      FDataStream.GetAttributeAsPercent(u"b")));
}

// The hue is read as an angle and falls back to 0, while saturation and luminance are percentages.
TDrawingColor TXlsxDrawingLoader::ReadHslClr() {
  return TDrawingColor::FromHSL(THSLColor::Create(FDataStream.GetAttributeAsAngle(u"hue", 0),
                                                  FDataStream.GetAttributeAsPercent(u"sat"),
                                                  FDataStream.GetAttributeAsPercent(u"lum")));
}

// A system or preset colour name that names none takes the default colour, as a hex value that
// does not read.
TDrawingColor TXlsxDrawingLoader::ReadSysClr() {
  // ReadSystemColor does not move the reader, so the attribute can be read a second time below for
  // the report.
  const TSystemColor color = ReadSystemColor();
  if (color != TSystemColor::None) return TDrawingColor::FromSystem(color);
  FDataStream.ReportUnreadValue(u"val", FDataStream.GetAttribute(u"val"), u"system colour");
  return TDrawingColor();
}
TDrawingColor TXlsxDrawingLoader::ReadSchemeClr() { return TDrawingColor::FromTheme(ReadThemeColor()); }
TDrawingColor TXlsxDrawingLoader::ReadPrstClr() {
  const TPresetColor color = ReadPresetColor();
  if (color != TPresetColor::None) return TDrawingColor::FromPreset(color);
  FDataStream.ReportUnreadValue(u"val", FDataStream.GetAttribute(u"val"), u"preset colour");
  return TDrawingColor();
}

TSystemColor TXlsxDrawingLoader::ReadSystemColor() {
  const int32_t i = N::Find(N::SystemColors, FDataStream.GetAttribute(u"val"));
  // The position of the name in the table is the enum value, so N::SystemColors and TSystemColor
  // must keep the same order. A name that is not found becomes value 0.
  return static_cast<TSystemColor>(i < 0 ? 0 : i);
}

TThemeColor TXlsxDrawingLoader::ReadThemeColor() { return GetThemeColor(FDataStream.GetAttribute(u"val")); }

TPresetColor TXlsxDrawingLoader::ReadPresetColor() {
  return N::PresetColorFromName(FDataStream.GetAttribute(u"val"));
}

TThemeColor TXlsxDrawingLoader::GetThemeColor(std::u16string_view name) { return N::ThemeColorFromName(name); }

// Called on the colour element, whose children are the transforms. Their order is kept in the
// result, and the reader ends after the colour element even when it has no children.
std::vector<TColorTransform> TXlsxDrawingLoader::ReadColorTransform() {
  std::vector<TColorTransform> result;
  std::u16string raw;
  if (!EnterChildren(raw)) return result;
  while (!FDataStream.AtEndElement(raw)) {
    const std::u16string name = FDataStream.RecordName();
    // The table index doubles as the TColorTransformType, so a new transform must take the same
    // position in the table and in the enum.
    for (size_t i = 0; i < N::ColorTransforms.size(); ++i) {
      if (N::ColorTransforms[i].Name != name) continue;
      // Stays 0 for a transform whose table entry asks for neither a percentage nor an angle.
      double value = 0;
      if (N::ColorTransforms[i].Value == N::TTransformValue::Percent) value = FDataStream.GetAttributeAsPercent(u"val");
      else if (N::ColorTransforms[i].Value == N::TTransformValue::Angle) value = FDataStream.GetAttributeAsAngle(u"val", 0);
      result.push_back(TColorTransform::Create(static_cast<TColorTransformType>(i), value));
      break;
    }
    // Runs for known and unknown transforms alike. It comes after the search because the value is
    // an attribute of the tag it leaves.
    FDataStream.FinishTag();
  }
  return result;
}

// The slot element serves as the wrapper that GetDrawingColor expects. The index must lie within
// the scheme's colours, which at() checks.
void TXlsxDrawingLoader::ReadThemedColor(TThemeColorScheme& scheme, TThemeColor index) {
  scheme.Get_Colors().at(static_cast<size_t>(index)) = GetDrawingColor();
}

// ---- pictures

TBlipCompression TXlsxDrawingLoader::GetBlipCompression(std::u16string_view text) {
  if (text == u"email") return TBlipCompression::Email;
  if (text == u"screen") return TBlipCompression::Screen;
  if (text == u"print") return TBlipCompression::Print;
  if (text == u"hqprint") return TBlipCompression::HqPrint;
  // Reached for a missing state as well as for an unknown one.
  return TBlipCompression::NoCompression;
}

// The compression state and both relationships hang on the "blip" tag itself, so they are resolved
// before EnterChildren leaves it.
IBlipPtr TXlsxDrawingLoader::ReadBlip() {
  const TBlipCompression compression = GetBlipCompression(FDataStream.GetAttribute(u"cstate"));
  std::u16string target, contentType;
  std::vector<uint8_t> data = FDataStream.GetRelationshipData(u"embed", 0, 0, target, contentType);
  std::u16string fileName = target;
  // Keeps the last segment of the target: "../media/image1.png" becomes "image1.png". A target
  // without a slash is kept whole.
  if (const size_t slash = fileName.find_last_of(u'/'); slash != std::u16string::npos) fileName.erase(0, slash + 1);
  // A linked picture keeps the target of its link, so that saving keeps the link.
  std::u16string link;
  const std::u16string linkId = FDataStream.GetRelationship(u"link");
  if (!linkId.empty() && FDataStream.CurrentPart()) link = FDataStream.GetExternalLink(linkId);
  // The children, such as recolouring effects, are not interpreted but carried as XML in file
  // order.
  std::vector<std::u16string> transforms;
  std::u16string raw;
  if (EnterChildren(raw)) {
    while (!FDataStream.AtEndElement(raw)) transforms.push_back(GetXml());
  }
  return TBlip_Create(compression, std::move(data), std::move(fileName), std::move(contentType),
                      std::move(transforms), -1, std::move(link));
}

// ---- fills

bool TXlsxDrawingLoader::ReadEG_Fill(IFillStylePtr& fill) {
  // On true the fill is set and the reader is past the element. On false neither has changed, so
  // the caller can try other names but must move past the element itself.
  const std::u16string name = FDataStream.RecordName();
  if (name == u"noFill") {
    fill = TNoFill_Create();
    FDataStream.FinishTag();
  } else if (name == u"grpFill") {
    fill = TGroupFill_Create();
    FDataStream.FinishTag();
  } else if (name == u"solidFill") {
    fill = ReadSolidFill();
  } else if (name == u"gradFill") {
    fill = ReadGradFill();
  } else if (name == u"pattFill") {
    fill = ReadPattFill();
  } else if (name == u"blipFill") {
    // ReadBlipFill delivers its result through a list and adds one fill on each call, even for an
    // empty element, so item 0 of this fresh list exists.
    TFillStyleList list;
    ReadBlipFill(list);
    fill = list.Get_Item(0);
  } else {
    return false;
  }
  return true;
}

IFillStylePtr TXlsxDrawingLoader::ReadSolidFill() { return TSolidFill_Create(GetDrawingColor()); }

// The "lin" and "path" children both set the shade, so the later one wins, and with neither a null
// shade is passed on. The flip mode, rotation and children may be absent: rotation then counts as
// true and an unknown flip as value 0.
IFillStylePtr TXlsxDrawingLoader::ReadGradFill() {
  const int32_t flip = N::Find(N::FlipModes, FDataStream.GetAttribute(u"flip"));
  const bool rotate = FDataStream.GetAttributeAsBool(u"rotWithShape", true);
  std::vector<TDrawingGradientStop> stops;
  std::unique_ptr<TDrawingGradientDef> shade;
  Nullable<TDrawingRelativeRect> tileRect;
  std::u16string raw;
  if (EnterChildren(raw)) {
    while (!FDataStream.AtEndElement(raw)) {
      const std::u16string name = FDataStream.RecordName();
      if (name == u"gsLst") {
        stops = ReadGradientStops();
      } else if (name == u"lin") {
        shade = TDrawingLinearGradient::Create(FDataStream.GetAttributeAsAngle(u"ang", 0),
                                               FDataStream.GetAttributeAsBool(u"scaled", false));
        FDataStream.FinishTag();
      } else if (name == u"path") {
        const int32_t path = N::Find(N::PathShadeTypes, FDataStream.GetAttribute(u"path"));
        Nullable<TDrawingRelativeRect> fillTo;
        // The nested loop needs a name of its own, as raw must still hold the gradient's name for
        // the outer end test.
        std::u16string pathRaw;
        if (EnterChildren(pathRaw)) {
          while (!FDataStream.AtEndElement(pathRaw)) {
            if (FDataStream.RecordName() == u"fillToRect") fillTo = ReadDrawingRelativeRect();
            else FDataStream.FinishTag();
          }
        }
        // An unknown or missing path type becomes value 0, and the rectangle stays null when there
        // was no "fillToRect" child.
        shade = TDrawingPathGradient::Create(fillTo, static_cast<TPathShadeType>(path < 0 ? 0 : path));
      } else if (name == u"tileRect") {
        tileRect = ReadDrawingRelativeRect();
      } else {
        FDataStream.FinishTag();
      }
    }
  }
  return TGradientFill_Create(tileRect, rotate, static_cast<TFlipMode>(flip < 0 ? 0 : flip), std::move(stops),
                              std::move(shade));
}

std::vector<TDrawingGradientStop> TXlsxDrawingLoader::ReadGradientStops() {
  if (FDataStream.IsSimpleTag()) FDataStream.FileInvalid(u"the gradient's list of stops is empty");
  std::vector<TDrawingGradientStop> stops;
  std::u16string raw;
  // The result is not checked because a simple tag was turned away above. This relies on
  // FileInvalid not returning: raw would otherwise be empty and the loop would have no end tag to
  // find.
  EnterChildren(raw);
  while (!FDataStream.AtEndElement(raw)) {
    if (FDataStream.RecordName() == u"gs") {
      // The position must be read in a statement of its own. GetDrawingColor moves the reader off
      // the "gs" tag, and C++ does not fix the order in which the arguments of one call are
      // evaluated.
      const double pos = FDataStream.GetAttributeAsPercent(u"pos");
      stops.push_back(TDrawingGradientStop::Create(GetDrawingColor(), pos));
    } else {
      FDataStream.FinishTag();
    }
  }
  return stops;
}

// Reads the four edges from attributes and then finishes the element, so callers must not call
// FinishTag after it.
TDrawingRelativeRect TXlsxDrawingLoader::ReadDrawingRelativeRect() {
  const TDrawingRelativeRect rect =
      TDrawingRelativeRect::Create(FDataStream.GetAttributeAsPercent(u"l"), FDataStream.GetAttributeAsPercent(u"t"),
                                   FDataStream.GetAttributeAsPercent(u"r"), FDataStream.GetAttributeAsPercent(u"b"));
  FDataStream.FinishTag();
  return rect;
}

IFillStylePtr TXlsxDrawingLoader::ReadPattFill() {
  const int32_t prst = N::Find(N::Patterns, FDataStream.GetAttribute(u"prst"));
  // A pattern without its own colours is black on white. Each child present replaces one of the
  // two, and a pattern name not in the table becomes cross.
  TDrawingColor fg = TDrawingColor::FromRgb(0, 0, 0);
  TDrawingColor bg = TDrawingColor::FromRgb(255, 255, 255);
  std::u16string raw;
  if (EnterChildren(raw)) {
    while (!FDataStream.AtEndElement(raw)) {
      const std::u16string name = FDataStream.RecordName();
      if (name == u"fgClr") fg = GetDrawingColor();
      else if (name == u"bgClr") bg = GetDrawingColor();
      else FDataStream.FinishTag();
    }
  }
  return TPatternFill_Create(fg, bg, prst < 0 ? TDrawingPattern::cross : static_cast<TDrawingPattern>(prst));
}

// Adds exactly one fill whatever the element holds: without children it has a null picture, no
// source rectangle and no mode. ReadEG_Fill depends on this when it takes item 0.
void TXlsxDrawingLoader::ReadBlipFill(TFillStyleList& list) {
  const int32_t dpi = FDataStream.GetAttributeAsInt(u"dpi", 0);
  const bool rotate = FDataStream.GetAttributeAsBool(u"rotWithShape", true);
  Nullable<TDrawingRelativeRect> sourceRect;
  std::unique_ptr<TBlipFillMode> mode;
  IBlipPtr blip;
  std::u16string raw;
  if (EnterChildren(raw)) {
    while (!FDataStream.AtEndElement(raw)) {
      const std::u16string name = FDataStream.RecordName();
      if (name == u"blip") {
        blip = ReadBlip();
      } else if (name == u"srcRect") {
        sourceRect = ReadDrawingRelativeRect();
      } else if (name == u"tile") {
        auto coord = [this](std::u16string_view a) {
          return FDataStream.GetAttributeAsDrawingCoord(a, TDrawingCoordinate::Create(0));
        };
        // A missing scale means 1.0, the picture at its full size, whereas a missing offset means
        // 0.
        auto scale = [this](std::u16string_view a) {
          return FDataStream.GetAttributeAsPercent(a, 1.0);
        };
        const int32_t flip = N::Find(N::FlipModes, FDataStream.GetAttribute(u"flip"));
        const int32_t algn = N::Find(N::RectAligns, FDataStream.GetAttribute(u"algn"));
        mode = TBlipFillTile::Create(static_cast<TDrawingRectAlign>(algn < 0 ? 0 : algn),
                                     static_cast<TFlipMode>(flip < 0 ? 0 : flip), coord(u"tx"), coord(u"ty"),
                                     scale(u"sx"), scale(u"sy"));
        FDataStream.FinishTag();
      } else if (name == u"stretch") {
        // Drops the mode of an earlier "tile", so a "stretch" without a "fillRect" ends with no
        // mode at all.
        mode.reset();
        std::u16string stretchRaw;
        if (EnterChildren(stretchRaw)) {
          while (!FDataStream.AtEndElement(stretchRaw)) {
            if (FDataStream.RecordName() == u"fillRect") mode = TBlipFillStretch::Create(ReadDrawingRelativeRect());
            else FDataStream.FinishTag();
          }
        }
      } else {
        FDataStream.FinishTag();
      }
    }
  }
  list.Add(TBlipFill_Create(dpi, rotate, blip, sourceRect, std::move(mode)));
}

// ---- lines

TLineArrow TXlsxDrawingLoader::GetLineEnd() {
  // The tag carries all that is needed, so the reader stays on it until FinishTag below. An
  // unknown arrow type becomes value 0.
  const int32_t type = N::Find(N::ArrowStyles, FDataStream.GetAttribute(u"type"));
  auto size = [this](std::u16string_view a) {
    const std::u16string v = FDataStream.GetAttribute(a);
    // Small is 0, large is 2, and anything else, a missing attribute included, is the middle size
    // 1. The casts below need TArrowLen and TArrowWidth to be ordered that way.
    return v == u"sm" ? 0 : v == u"lg" ? 2 : 1;
  };
  const TLineArrow arrow = TLineArrow::Create(static_cast<TArrowStyle>(type < 0 ? 0 : type),
                                              static_cast<TArrowLen>(size(u"len")),
                                              static_cast<TArrowWidth>(size(u"w")));
  FDataStream.FinishTag();
  return arrow;
}

// Properties that the element does not give stay null instead of taking a default, so that a line
// style can tell "not set" from a set value.
ILineStylePtr TXlsxDrawingLoader::ReadLineStyle() {
  Nullable<int32_t> width;
  // The presence test keeps a written width of 0 apart from a missing width, which stays null.
  if (FDataStream.HasAttribute(u"w")) width = FDataStream.GetAttributeAsInt(u"w", 0);
  // A template because each name table has its own length. A negative result covers both a missing
  // and an unknown name, and the property then stays null.
  auto opt = [this]<size_t M>(std::u16string_view a, const std::array<std::u16string_view, M>& table) {
    return N::Find(table, FDataStream.GetAttribute(a));
  };
  Nullable<TPenAlignment> algn;
  if (const int32_t i = opt(u"algn", N::PenAlignments); i >= 0) algn = static_cast<TPenAlignment>(i);
  Nullable<TLineCap> cap;
  if (const int32_t i = opt(u"cap", N::LineCaps); i >= 0) cap = static_cast<TLineCap>(i);
  Nullable<TCompoundLineType> cmpd;
  if (const int32_t i = opt(u"cmpd", N::CompoundLineTypes); i >= 0) cmpd = static_cast<TCompoundLineType>(i);
  IFillStylePtr fill;
  Nullable<TLineDashing> dashing;
  Nullable<TLineJoin> join;
  Nullable<TLineArrow> head, tail;
  std::vector<std::u16string> extra;
  std::u16string raw;
  if (EnterChildren(raw)) {
    while (!FDataStream.AtEndElement(raw)) {
      // A fill that was read has already moved the reader, so the end test must run again before
      // the next name is looked at.
      if (ReadEG_Fill(fill)) continue;
      const std::u16string name = FDataStream.RecordName();
      if (name == u"prstDash") {
        const int32_t i = N::Find(N::LineDashings, FDataStream.GetAttribute(u"val"));
        // Unlike the attributes above, an unknown dash name is not left null: the element's
        // presence sets the dashing to value 0.
        dashing = static_cast<TLineDashing>(i < 0 ? 0 : i);
        FDataStream.FinishTag();
      } else if (const int32_t j = N::Find(N::LineJoins, name); j >= 0) {
        // The kind of join is given by the name of the element, not by an attribute.
        join = static_cast<TLineJoin>(j);
        FDataStream.FinishTag();
      } else if (name == u"headEnd") {
        head = GetLineEnd();
      } else if (name == u"tailEnd") {
        tail = GetLineEnd();
      } else {
        // Other children are kept as XML in file order and handed to the line style.
        extra.push_back(GetXml());
      }
    }
  }
  return TLineStyle_Create(fill, width, algn, cap, cmpd, dashing, join, head, tail, std::move(extra));
}

// ---- theme

void TXlsxDrawingLoader::ReadTheme(TThemeRecord& themeRecord) {
  // Without a theme part the record is left exactly as the caller passed it.
  if (!FDataStream.HasTheme()) return;
  FDataStream.SelectTheme();
  // Must stay a named local: it lasts until the function returns and so covers everything read
  // from the theme part.
  TLenientValuesScope lenient(FDataStream);
  if (!FDataStream.NextTag()) return;
  while (!FDataStream.Eof()) {
    if (FDataStream.RecordName() == u"theme") ReadActualTheme(themeRecord);
    else FDataStream.FinishTag();
  }
}

// Fills the theme that the record already owns, which must not be null. Children other than
// "themeElements" go into the record as XML.
void TXlsxDrawingLoader::ReadActualTheme(TThemeRecord& record) {
  // The built-in version would mark whatever is read here as the standard theme.
  record.Theme->Set_ThemeVersion(0);
  record.Theme->Set_Name(FDataStream.GetAttribute(u"name"));
  std::u16string raw;
  if (!EnterChildren(raw)) return;
  while (!FDataStream.AtEndElement(raw)) {
    if (FDataStream.RecordName() == u"themeElements") ReadThemeElements(record);
    else record.AddFutureStorage(GetXml());
  }
}

// The schemes are changed in place, so one that the file leaves out keeps what it held before.
// Unknown children are kept as XML at this level, apart from those of the theme itself.
void TXlsxDrawingLoader::ReadThemeElements(TThemeRecord& record) {
  const TThemeElements& elements = *record.Theme->Get_Elements();
  std::u16string raw;
  if (!EnterChildren(raw)) return;
  while (!FDataStream.AtEndElement(raw)) {
    const std::u16string name = FDataStream.RecordName();
    if (name == u"clrScheme") ReadClrScheme(record, *elements.Get_ColorScheme());
    else if (name == u"fontScheme") ReadFontScheme(record, *elements.Get_FontScheme());
    else if (name == u"fmtScheme") ReadFmtScheme(*elements.Get_FormatScheme());
    else record.AddElementsFutureStorage(GetXml());
  }
}

void TXlsxDrawingLoader::ReadClrScheme(TThemeRecord& record, TThemeColorScheme& scheme) {
  scheme.Set_Name(FDataStream.GetAttribute(u"name"));
  std::u16string raw;
  if (!EnterChildren(raw)) return;
  while (!FDataStream.AtEndElement(raw)) {
    const std::u16string name = FDataStream.RecordName();
    // Only the slot names themselves: "bg1" and the like are colour references, not slots.
    const int32_t slot = N::Find(N::ThemeColors, name);
    // The table position serves as the enum value and then as the index into the scheme's colours,
    // so all three must agree. Slots that the file does not name keep their colour.
    if (slot >= 0) ReadThemedColor(scheme, static_cast<TThemeColor>(slot));
    else record.AddColorFutureStorage(GetXml());
  }
}

void TXlsxDrawingLoader::ReadFontScheme(TThemeRecord& record, TThemeFontScheme& scheme) {
  scheme.Set_Name(FDataStream.GetAttribute(u"name"));
  std::u16string raw;
  if (!EnterChildren(raw)) return;
  while (!FDataStream.AtEndElement(raw)) {
    const std::u16string name = FDataStream.RecordName();
    // Both kinds share one reader, and the flag picks which font of the scheme is replaced.
    if (name == u"majorFont" || name == u"minorFont") ReadThemedFont(record, scheme, name == u"majorFont");
    else record.AddFontFutureStorage(GetXml());
  }
}

void TXlsxDrawingLoader::ReadThemedFont(TThemeRecord& record, TThemeFontScheme& scheme,
                                                               bool major) {
  if (FDataStream.IsSimpleTag()) {
    // An empty font element stands for the standard font of its kind.
    if (major) scheme.Set_MajorFont(nullptr);
    else scheme.Set_MinorFont(nullptr);
    FDataStream.NextTag();
    return;
  }
  // The new font is installed first, so that its kept XML finds its owner.
  if (major) scheme.Set_MajorFont(std::make_unique<TThemeFont>());
  else scheme.Set_MinorFont(std::make_unique<TThemeFont>());
  // Refers to the font the scheme now owns, so that font must not be replaced while the children
  // are read. Its address is also what ties the kept XML to it below.
  TThemeFont& font = major ? *scheme.Get_MajorFont() : *scheme.Get_MinorFont();
  std::u16string raw;
  // No check is needed, since the simple tag returned above.
  EnterChildren(raw);
  while (!FDataStream.AtEndElement(raw)) {
    const std::u16string name = FDataStream.RecordName();
    if (name == u"latin") font.Latin = ReadThemeTextFont();
    else if (name == u"ea") font.EastAsian = ReadThemeTextFont();
    else if (name == u"cs") font.ComplexScript = ReadThemeTextFont();
    else if (name == u"font") {
      // One typeface for one script. Only attributes are read here, hence the FinishTag that the
      // text font branches do not need.
      font.AddFont(FDataStream.GetAttribute(u"script"), FDataStream.GetAttribute(u"typeface"));
      FDataStream.FinishTag();
    } else {
      record.AddMajorMinorFontFutureStorage(&font, GetXml());
    }
  }
}

// Ends after the element, so ReadThemedFont adds no FinishTag. A missing pitch family reads as 0
// and a missing character set as 1.
TThemeTextFont TXlsxDrawingLoader::ReadThemeTextFont() {
  TThemeTextFont font = TThemeTextFont::Create(
      FDataStream.GetAttribute(u"typeface"), FDataStream.GetAttribute(u"panose"),
      static_cast<TPitchFamily>(FDataStream.GetAttributeAsInt(u"pitchFamily", 0)),
      static_cast<TFontCharSet>(FDataStream.GetAttributeAsInt(u"charset", 1)));
  FDataStream.FinishTag();
  return font;
}

// The effect styles are kept as one piece of XML instead of being parsed. Unknown children are
// passed over here, while the colour and font schemes keep theirs.
void TXlsxDrawingLoader::ReadFmtScheme(TThemeFormatScheme& scheme) {
  scheme.Set_Name(FDataStream.GetAttribute(u"name"));
  std::u16string raw;
  if (!EnterChildren(raw)) return;
  while (!FDataStream.AtEndElement(raw)) {
    const std::u16string name = FDataStream.RecordName();
    if (name == u"fillStyleLst") ReadFillStyleLst(scheme.Get_FillStyleList());
    else if (name == u"bgFillStyleLst") ReadFillStyleLst(scheme.Get_BkFillStyleList());
    else if (name == u"lnStyleLst") ReadLnStyleLst(scheme.Get_LineStyleList());
    else if (name == u"effectStyleLst") scheme.Get_EffectStyleList().Xml = GetXml();
    else FDataStream.FinishTag();
  }
}

// Serves the normal and the background fills. File order has to be kept, because a shape's style
// refers to a theme fill by its position in the list.
void TXlsxDrawingLoader::ReadFillStyleLst(TFillStyleList& list) {
  std::u16string raw;
  if (!EnterChildren(raw)) return;
  while (!FDataStream.AtEndElement(raw)) {
    // A new pointer for each pass, so that no fill carries over from the child before.
    IFillStylePtr fill;
    if (ReadEG_Fill(fill)) list.Add(fill);
    else FDataStream.FinishTag();
  }
}

// As with the fills, the position in the list is what a shape's style refers to, so lines are
// added in file order.
void TXlsxDrawingLoader::ReadLnStyleLst(TLineStyleList& list) {
  std::u16string raw;
  if (!EnterChildren(raw)) return;
  while (!FDataStream.AtEndElement(raw)) {
    if (FDataStream.RecordName() == u"ln") list.Add(ReadLineStyle());
    else FDataStream.FinishTag();
  }
}

} // namespace sarvex
