// The geometry of a shape in its shape properties: a preset with its adjust values, or a custom
// geometry with guides, handles, connection sites, text rectangle and paths.
#include "sarvex/chart/XlsxDrawingWriter.h"

namespace sarvex {

namespace {
// Gives the text an attribute uses for a guide: its name or its value, as NameOrValue picks. A
// null guide gives an empty string, so callers can pass optional guides without testing them
// first.
std::u16string Ref(const IShapeGuidePtr& guide) { return guide ? guide->NameOrValue() : std::u16string(); }
} // namespace

// The name of the geometry decides the form: a named one becomes prstGeom, an unnamed one
// custGeom. The children of custGeom form a sequence in the schema (avLst, gdLst, ahLst, cxnLst,
// rect, pathLst), so the blocks below must keep their order.
void TXlsxDrawingWriter::WriteGeom(const IShapeGeomPtr& shapeGeom) {
  // A shape without geometry is written as the preset rectangle, so geom is never tested for null
  // further down.
  const IShapeGeomPtr geom = shapeGeom ? shapeGeom : TShapeGeom_Create(u"rect");
  TDefaultPrefixScope prefix(FDataStream, u"a");
  if (!geom->Get_Name().empty()) {
    FDataStream.WriteStartElement(u"prstGeom", false);
    FDataStream.WriteAtt(u"prst", geom->Get_Name());
    // The preset name already implies guides, handles and paths, so only the adjust values are
    // written and anything else held in geom is left out.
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
      // Each axis is optional, and its limits are written only along with the guide it moves. The
      // reference has to name a guide, hence Name(), while a limit may also be a plain value and
      // goes through Ref.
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
      // Nothing has been opened for a handle of another kind, so skipping here also skips the
      // shared end element below and keeps the nesting balanced.
      continue;
    }
    // The position is a child element, so it must follow all attributes of the handle.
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

  // The text rectangle is left out altogether when there is none, unlike the lists, which are
  // written even when empty.
  if (const TShapeTextRect* rect = geom->TextRect()) {
    FDataStream.WriteStartElement(u"rect", false);
    FDataStream.WriteAtt(u"l", Ref(rect->L), true);
    FDataStream.WriteAtt(u"t", Ref(rect->T), true);
    FDataStream.WriteAtt(u"r", Ref(rect->R), true);
    FDataStream.WriteAtt(u"b", Ref(rect->B), true);
    FDataStream.WriteEndElement();
  }

  // Indexed by the numeric value of path.Fill, so the order must match that enumeration: 0 gives
  // "norm", 3 gives "lightenLess".
  static constexpr std::u16string_view fills[] = {u"norm", u"none", u"lighten", u"lightenLess", u"darken",
                                                  u"darkenLess"};
  FDataStream.WriteStartElement(u"pathLst", false);
  for (int32_t i = 0; i < geom->PathList().Get_Count(); ++i) {
    const TShapePath& path = geom->PathList().Get_Item(i);
    FDataStream.WriteStartElement(u"path", false);
    FDataStream.WriteAtt(u"w", path.Width, 0);
    FDataStream.WriteAtt(u"h", path.Height, 0);
    const auto fill = static_cast<int32_t>(path.Fill);
    // A value outside 0 to 5 writes no fill attribute, which a reader takes as the schema default
    // "norm".
    if (fill >= 0 && fill < 6) FDataStream.WriteAtt(u"fill", fills[fill]);
    FDataStream.WriteAtt(u"stroke", path.Stroke, true);
    FDataStream.WriteAtt(u"extrusionOk", path.ExtrusionOk, true);
    // The order of the actions is the drawing order: each segment starts where the previous one
    // ended.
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
        // Any Bezier that is not cubic is written as quadratic. All its points are written in
        // order with no check of their count; the schema expects three for a cubic and two for a
        // quadratic.
        FDataStream.WriteStartElement(dynamic_cast<const TShapeActionCubicBezierTo*>(bezier) ? u"cubicBezTo"
                                                                                                : u"quadBezTo",
                                      false);
        for (const TShapePoint& point : bezier->Pts) WritePt(u"pt", point);
      } else {
        // As with the handles, no element is open yet, so the end element after the chain must be
        // skipped too.
        continue;
      }
      FDataStream.WriteEndElement();
    }
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
}

// Writes the list element even when no guide qualifies. List order is kept, which matters because
// a guide formula may refer to guides defined before it.
void TXlsxDrawingWriter::WriteGuides(std::u16string_view elementName, const TShapeGuideList& list) {
  FDataStream.WriteStartElement(elementName, false);
  for (int32_t i = 0; i < list.Get_Count(); ++i) {
    const IShapeGuidePtr& guide = list.Get_Item(i);
    // A guide without a name could not be referred to, so it is dropped along with null entries.
    if (!guide || guide->Name().empty()) continue;
    FDataStream.WriteStartElement(u"gd", false);
    FDataStream.WriteAtt(u"name", guide->Name());
    FDataStream.WriteAtt(u"fmla", guide->Fmla() ? guide->Fmla()->XlsxString() : std::u16string());
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

// Both coordinates go through Ref, so each can be a guide name or a value. The caller picks the
// element name: "pos" for handles and connection sites, "pt" inside paths.
void TXlsxDrawingWriter::WritePt(std::u16string_view elementName, const TShapePoint& point) {
  FDataStream.WriteStartElement(elementName, false);
  FDataStream.WriteAtt(u"x", Ref(point.X), true);
  FDataStream.WriteAtt(u"y", Ref(point.Y), true);
  FDataStream.WriteEndElement();
}

} // namespace sarvex
