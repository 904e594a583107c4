// The geometry of a shape in its shape properties: a preset with its adjust values, or a custom
// geometry with guides, handles, connection sites, text rectangle and paths.
#include <algorithm>

#include "sarvex/drawingml/XlsxDrawingWriter.h"

namespace sarvex {

namespace {
// A missing guide becomes an empty string, so callers can pass optional guides without a test.
std::u16string Ref(const IShapeGuidePtr& guide) { return guide ? guide->NameOrValue() : std::u16string(); }

// Wraps a plain number as a guide without a name, because the points of a geometry hold guides and
// not numbers.
IShapeGuidePtr Literal(int64_t value) {
  return std::make_shared<TShapeGuide>(u"", std::make_unique<TShapeVal>(static_cast<double>(value)));
}

// The elements of an option holding an array (a count, the allocated count and the element size
// before the elements); false when the bytes do not hold what the header says.
bool ArrayElements(const std::vector<uint8_t>& bytes, int32_t& count, int32_t& size) {
  // The header takes six bytes: count in 0 and 1, allocated count in 2 and 3 (not read), element
  // size in 4 and 5, low byte first. This test also keeps the size() - 6 below from wrapping
  // round.
  if (bytes.size() < 6) return false;
  count = bytes[0] | (bytes[1] << 8);
  size = static_cast<int16_t>(bytes[4] | (bytes[5] << 8));
  // Read as a signed value 0xFFF0 is -16, and 16 / 4 gives 4 bytes for each point.
  if (size < 0) size = -size / 4; // 0xFFF0: points of two 16-bit values
  // The size is tested first so that the conversions to size_t never see a negative one. Surplus
  // bytes after the elements are accepted.
  return size > 0 && static_cast<size_t>(count) * static_cast<size_t>(size) <= bytes.size() - 6;
}

// Reads a little-endian value and keeps its sign: the bytes FE FF with width 2 give -2. Any width
// other than 2 reads four bytes, so the caller must have checked that they are there;
// ArrayElements does that for the vertices.
int64_t SignedAt(const std::vector<uint8_t>& bytes, size_t at, int32_t width) {
  if (width == 2) return static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8));
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
                              (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24));
}
} // namespace

// Rebuilds a custom geometry from the vertex and segment arrays of the legacy options. Segments
// are read in order and consume vertices as they go. Null is returned as soon as something cannot
// be carried over, such as a malformed array, too few vertices or an unsupported escape, so a
// partly built shape is never handed out.
IShapeGeomPtr TXlsxDrawingWriter::GetFreeformGeom(const TEscherOPTRecord& opt) {
  const std::vector<uint8_t> vertexBytes = opt.GetByteArrayProp(0x145);
  int32_t vertexCount = 0, vertexSize = 0;
  // Four bytes hold two 16-bit coordinates and eight hold two 32-bit ones; no other element size
  // is accepted.
  if (!ArrayElements(vertexBytes, vertexCount, vertexSize) || (vertexSize != 4 && vertexSize != 8)) return nullptr;
  // The path written later has no origin of its own, so the left and top edges are subtracted from
  // the points and from the size. With left 100, a vertex at x 150 ends up at 50, and a right edge
  // of 600 gives a width of 500.
  const int64_t left = opt.GetInt(0x140, 0), top = opt.GetInt(0x141, 0);
  std::vector<TShapePoint> points;
  for (int32_t i = 0; i < vertexCount; ++i) {
    const size_t at = 6 + static_cast<size_t>(i) * static_cast<size_t>(vertexSize);
    const int32_t half = vertexSize / 2;
    points.push_back({Literal(SignedAt(vertexBytes, at, half) - left), Literal(SignedAt(vertexBytes, at + half, half) - top)});
  }
  // Without segments the vertices make one open line.
  std::vector<uint16_t> segments;
  if (opt.Has(0x146)) {
    const std::vector<uint8_t> segmentBytes = opt.GetByteArrayProp(0x146);
    int32_t count = 0, size = 0;
    if (!ArrayElements(segmentBytes, count, size) || size != 2) return nullptr;
    for (int32_t i = 0; i < count; ++i) segments.push_back(static_cast<uint16_t>(segmentBytes[6 + 2 * i] | (segmentBytes[7 + 2 * i] << 8)));
  } else {
    // For four vertices this gives 0x4000, 3, 0x8000: move to the first, three lines, end. A
    // single vertex gives a line count of 0, which the loop below raises to 1; no point is left
    // for that line, and the result is null.
    segments = {0x4000, static_cast<uint16_t>(std::max(vertexCount - 1, 0)), 0x8000};
  }

  IShapeGeomPtr geom = TShapeGeom_Create(u"");
  auto path = std::make_unique<TShapePath>();
  path->Width = static_cast<int32_t>(opt.GetInt(0x142, 21600) - left);
  path->Height = static_cast<int32_t>(opt.GetInt(0x143, 21600) - top);
  path->Stroke = true;
  path->ExtrusionOk = true;
  size_t next = 0;
  // Takes the next n points or none: on false the position is unchanged. The output is replaced,
  // not appended to, so one buffer serves a whole run of curves.
  const auto take = [&](size_t n, std::vector<TShapePoint>& out) {
    if (next + n > points.size()) return false;
    out.assign(points.begin() + static_cast<std::ptrdiff_t>(next), points.begin() + static_cast<std::ptrdiff_t>(next + n));
    next += n;
    return true;
  };
  for (const uint16_t segment : segments) {
    // The top three bits are the kind and the low thirteen the repeat count. 0x2002 is kind 1 with
    // count 2: two cubic curves, using six points.
    const int32_t kind = segment >> 13;
    // A count of 0 is read as 1, so a bare line or curve segment still draws once.
    const int32_t count = std::max(segment & 0x1FFF, 1);
    std::vector<TShapePoint> taken;
    switch (kind) {
    case 0: // lines
      for (int32_t i = 0; i < count; ++i) {
        if (!take(1, taken)) return nullptr;
        path->Actions.push_back(std::make_unique<TShapeActionLineTo>(taken[0]));
      }
      break;
    case 1: // cubic curves
      for (int32_t i = 0; i < count; ++i) {
        if (!take(3, taken)) return nullptr;
        path->Actions.push_back(std::make_unique<TShapeActionCubicBezierTo>(taken));
      }
      break;
    case 2:
      if (!take(1, taken)) return nullptr;
      path->Actions.push_back(std::make_unique<TShapeActionMoveTo>(taken[0]));
      break;
    case 3: path->Actions.push_back(std::make_unique<TShapeActionClose>()); break;
    case 4: break; // the end of the path
    // The escape code is in bits 8 to 12: 0xAA00 gives 0x0A and turns the fill off, 0xAB00 gives
    // 0x0B and turns the outline off. Skipping an unknown escape could put the later segments out
    // of step with their vertices, so it gives up the whole geometry.
    case 5:
      // Escapes: only those that switch the fill or the outline off carry no vertices.
      if (((segment >> 8) & 0x1F) == 0x0A) path->Fill = TPathFillMode::None;
      else if (((segment >> 8) & 0x1F) == 0x0B) path->Stroke = false;
      else return nullptr;
      break;
    default: return nullptr;
    }
  }
  // Reached when the segments held nothing but path ends and fill or outline escapes.
  if (path->Actions.empty()) return nullptr;
  geom->PathList().Add(std::move(path));
  return geom;
}

// Writes a named geometry as a preset with its adjust values and returns; one without a name is
// written out in full. A null geometry becomes the "rect" preset, so there is always a geometry
// element.
void TXlsxDrawingWriter::WriteGeom(const IShapeGeomPtr& shapeGeom) {
  const IShapeGeomPtr geom = shapeGeom ? shapeGeom : TShapeGeom_Create(u"rect");
  // Lets the elements below, and those of WriteGuides and WritePt, be started without naming the
  // "a" prefix.
  TDefaultPrefixScope prefix(FDataStream, u"a");
  if (!geom->Get_Name().empty()) {
    FDataStream.WriteStartElement(u"prstGeom", false);
    FDataStream.WriteAtt(u"prst", geom->Get_Name());
    WriteGuides(u"avLst", geom->AvList());
    FDataStream.WriteEndElement();
    return;
  }
  FDataStream.WriteStartElement(u"custGeom", false);
  WriteGuides(u"avLst", geom->AvList());
  WriteGuides(u"gdLst", geom->GdList());

  FDataStream.WriteStartElement(u"ahLst", false);
  for (int32_t i = 0; i < geom->AhList().Get_Count(); ++i) {
    const TShapeAdjustHandle& handle = geom->AhList().Get_Item(i);
    if (const auto* xy = dynamic_cast<const TShapeAdjustHandleXY*>(&handle)) {
      FDataStream.WriteStartElement(u"ahXY", false);
      // The limits belong to the guide the handle changes, so without that guide they are left out
      // too. A handle may move along one axis only.
      if (xy->GdRefX) {
        FDataStream.WriteAtt(u"gdRefX", xy->GdRefX->Name(), true);
        FDataStream.WriteAtt(u"minX", Ref(xy->MinX), true);
        FDataStream.WriteAtt(u"maxX", Ref(xy->MaxX), true);
      }
      if (xy->GdRefY) {
        FDataStream.WriteAtt(u"gdRefY", xy->GdRefY->Name(), true);
        FDataStream.WriteAtt(u"minY", Ref(xy->MinY), true);
        FDataStream.WriteAtt(u"maxY", Ref(xy->MaxY), true);
      }
    } else if (const auto* polar = dynamic_cast<const TShapeAdjustHandlePolar*>(&handle)) {
      FDataStream.WriteStartElement(u"ahPolar", false);
      if (polar->GdRefR) {
        FDataStream.WriteAtt(u"gdRefR", polar->GdRefR->Name(), true);
        FDataStream.WriteAtt(u"minR", Ref(polar->MinR), true);
        FDataStream.WriteAtt(u"maxR", Ref(polar->MaxR), true);
      }
      if (polar->GdRefAng) {
        FDataStream.WriteAtt(u"gdRefAng", polar->GdRefAng->Name(), true);
        FDataStream.WriteAtt(u"minAng", Ref(polar->MinAng), true);
        FDataStream.WriteAtt(u"maxAng", Ref(polar->MaxAng), true);
      }
    } else {
      // No element has been opened for an unknown handle, so skipping here also skips the position
      // and the end element that follow.
      continue;
    }
    // Shared by both handle kinds. The position is a child element, so it has to come after all
    // the attributes.
    WritePt(u"pos", handle.Pos);
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();

  FDataStream.WriteStartElement(u"cxnLst", false);
  for (int32_t i = 0; i < geom->ConnList().Get_Count(); ++i) {
    const TShapeConnection& connection = geom->ConnList().Get_Item(i);
    FDataStream.WriteStartElement(u"cxn", false);
    FDataStream.WriteAtt(u"ang", Ref(connection.Ang), true);
    WritePt(u"pos", connection.Pos);
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();

  if (const TShapeTextRect* rect = geom->TextRect()) {
    FDataStream.WriteStartElement(u"rect", false);
    FDataStream.WriteAtt(u"l", Ref(rect->L), true);
    FDataStream.WriteAtt(u"t", Ref(rect->T), true);
    FDataStream.WriteAtt(u"r", Ref(rect->R), true);
    FDataStream.WriteAtt(u"b", Ref(rect->B), true);
    FDataStream.WriteEndElement();
  }

  // Indexed by the numeric value of TPathFillMode, so the order here must follow that enumeration.
  // A value outside the table leaves the attribute out.
  static constexpr std::u16string_view fills[] = {u"norm", u"none", u"lighten", u"lightenLess", u"darken",
                                                  u"darkenLess"};
  FDataStream.WriteStartElement(u"pathLst", false);
  for (int32_t i = 0; i < geom->PathList().Get_Count(); ++i) {
    const TShapePath& path = geom->PathList().Get_Item(i);
    FDataStream.WriteStartElement(u"path", false);
    FDataStream.WriteAtt(u"w", path.Width, 0);
    FDataStream.WriteAtt(u"h", path.Height, 0);
    const auto fill = static_cast<int32_t>(path.Fill);
    if (fill >= 0 && fill < 6) FDataStream.WriteAtt(u"fill", fills[fill]);
    FDataStream.WriteAtt(u"stroke", path.Stroke, true);
    FDataStream.WriteAtt(u"extrusionOk", path.ExtrusionOk, true);
    // The type of an action decides its element. Each branch leaves that element open for the
    // common end below the chain; an unknown action opens nothing and must skip that end.
    for (const auto& action : path.Actions) {
      if (dynamic_cast<const TShapeActionClose*>(action.get())) {
        FDataStream.WriteStartElement(u"close", false);
      } else if (const auto* move = dynamic_cast<const TShapeActionMoveTo*>(action.get())) {
        FDataStream.WriteStartElement(u"moveTo", false);
        WritePt(u"pt", move->Pt);
      } else if (const auto* line = dynamic_cast<const TShapeActionLineTo*>(action.get())) {
        FDataStream.WriteStartElement(u"lnTo", false);
        WritePt(u"pt", line->Pt);
      } else if (const auto* arc = dynamic_cast<const TShapeActionArcTo*>(action.get())) {
        FDataStream.WriteStartElement(u"arcTo", false);
        FDataStream.WriteAtt(u"wR", Ref(arc->WR), true);
        FDataStream.WriteAtt(u"hR", Ref(arc->HR), true);
        FDataStream.WriteAtt(u"stAng", Ref(arc->StAng), true);
        FDataStream.WriteAtt(u"swAng", Ref(arc->SwAng), true);
      } else if (const auto* bezier = dynamic_cast<const TShapeActionBezierTo*>(action.get())) {
        // Both curve kinds arrive through their common base; one that is not cubic is written as
        // quadratic, with its points in stored order.
        FDataStream.WriteStartElement(dynamic_cast<const TShapeActionCubicBezierTo*>(bezier) ? u"cubicBezTo"
                                                                                                : u"quadBezTo",
                                      false);
        for (const TShapePoint& point : bezier->Pts) WritePt(u"pt", point);
      } else {
        continue;
      }
      FDataStream.WriteEndElement();
    }
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
}

// The list element is written even when it has no guides.
void TXlsxDrawingWriter::WriteGuides(std::u16string_view elementName, const TShapeGuideList& list) {
  FDataStream.WriteStartElement(elementName, false);
  for (int32_t i = 0; i < list.Get_Count(); ++i) {
    const IShapeGuidePtr& guide = list.Get_Item(i);
    // Guides without a name, like those made by Literal, cannot be referred to, so they get no
    // entry.
    if (!guide || guide->Name().empty()) continue;
    FDataStream.WriteStartElement(u"gd", false);
    FDataStream.WriteAtt(u"name", guide->Name());
    FDataStream.WriteAtt(u"fmla", guide->Fmla() ? guide->Fmla()->XlsxString() : std::u16string());
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

// A coordinate is written as a guide name or as a number, whichever NameOrValue gives; freeform
// points come out as numbers.
void TXlsxDrawingWriter::WritePt(std::u16string_view elementName, const TShapePoint& point) {
  FDataStream.WriteStartElement(elementName, false);
  FDataStream.WriteAtt(u"x", Ref(point.X), true);
  FDataStream.WriteAtt(u"y", Ref(point.Y), true);
  FDataStream.WriteEndElement();
}

} // namespace sarvex
