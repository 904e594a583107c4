// Drawing parts of a sheet: the anchors with their markers, positions and extents, the object
// element of each anchor (shape, picture, connector, group, graphic frame) with its non-visual
// properties, and the hand-over of each object to the sheet's drawing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "runtime/StrUtils.h"
#include "sarvex/chart/ChartUserShapes.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/DrawingLegacy.h"
#include "sarvex/drawing/EscherRecord.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/drawingml/XlsxChartReader.h"
#include "sarvex/drawingml/XlsxChartSpace.h"
#include "sarvex/drawingml/XlsxDrawingLoader.h"
#include "sarvex/formula/StructRefToken.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/workbook/RowColSize.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"

namespace sarvex {

using morvaine::runtime::IntToStr;

namespace {

// The extension URIs whose content the reader understands.
constexpr std::u16string_view CompatExtUri = u"{63B3BB69-23CF-44E3-9099-C40C66FF867C}";
constexpr std::u16string_view CameraExtUri = u"{84589F7E-364E-4C9E-8A38-B11213B215E9}";

// ReadDownRevDrawing asks for the shape relationship first and for the picture one only when that
// yields no URI.
constexpr std::u16string_view ShapeXmlRelType = u"http://schemas.microsoft.com/office/2006/relationships/shapeXml";
constexpr std::u16string_view PictureXmlRelType = u"http://schemas.microsoft.com/office/2006/relationships/pictureXml";
// Both spellings serve twice: as the namespace of chart elements, and as the "uri" of a
// graphicData element that holds a chart.
constexpr std::u16string_view ChartNs = u"http://schemas.openxmlformats.org/drawingml/2006/chart";
constexpr std::u16string_view StrictChartNs = u"http://purl.oclc.org/ooxml/drawingml/chart";

// Leaves the part on every way out.
class TPartScope {
public:
  // Nothing is pushed here, so the scope has to be made right after the part was selected and
  // pushed. One push then meets one pop, also when reading throws halfway.
  explicit TPartScope(TOpenXmlReader& reader) : FReader(reader) {}
  ~TPartScope() { FReader.PopPart(); }
  TPartScope(const TPartScope&) = delete;
  TPartScope& operator=(const TPartScope&) = delete;

private:
  TOpenXmlReader& FReader;
};

// Counts one level of group nesting for as long as the group is read.
class TDepthScope {
public:
  TDepthScope(const TOpenXmlReader& reader, int32_t& depth) : FDepth(depth) {
    // The count is raised before the test, so a group at exactly MaxGroupDepth still passes and
    // the next level is refused.
    if (++FDepth > TXlsxDrawingLoader::MaxGroupDepth)
      reader.FileInvalid(u"groups of shapes nest more than " + IntToStr(TXlsxDrawingLoader::MaxGroupDepth) +
                         u" deep");
  }
  ~TDepthScope() { --FDepth; }
  TDepthScope(const TDepthScope&) = delete;
  TDepthScope& operator=(const TDepthScope&) = delete;

private:
  int32_t& FDepth;
};

// Counts one level of charts inside the user shapes of charts for as long as the chart is read.
class TChartDepthScope {
public:
  // ReadChart can reach itself again: a chart's user shapes are read through ReadChartDrawing,
  // ReadUserShapes and ReadChartAnchor, and a graphic frame among them may hold another chart. The
  // counter lives in the loader so that it spans that whole chain.
  TChartDepthScope(const TOpenXmlReader& reader, int32_t& depth) : FDepth(depth) {
    if (++FDepth > TXlsxDrawingLoader::MaxChartDepth)
      reader.FileInvalid(u"charts inside the shapes of charts nest more than " +
                         IntToStr(TXlsxDrawingLoader::MaxChartDepth) + u" deep");
  }
  ~TChartDepthScope() { --FDepth; }
  TChartDepthScope(const TChartDepthScope&) = delete;
  TChartDepthScope& operator=(const TChartDepthScope&) = delete;

private:
  int32_t& FDepth;
};

bool IsChartNamespace(const std::u16string& ns) { return ns == ChartNs || ns == StrictChartNs; }

// A marker's text as a drawing coordinate: an EMU count, or a length with its unit. The reader has
// left the element, whose name a refusal gives.
TDrawingCoordinate CoordinateFromText(const TOpenXmlReader& r, std::u16string_view element, std::u16string text) {
  // ReadMarker passes the element's text as written, so blanks and line breaks around the number
  // are taken off here. Text that is empty afterwards counts as an offset of 0.
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t' || text.back() == u'\r' || text.back() == u'\n'))
    text.pop_back();
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t' || text.front() == u'\r' || text.front() == u'\n'))
    text.erase(0, 1);
  if (text.empty()) return TDrawingCoordinate::Create(0);
  static constexpr std::pair<std::u16string_view, TDrawingUnit> Units[] = {
      {u"cm", TDrawingUnit::Cm}, {u"mm", TDrawingUnit::Mm}, {u"in", TDrawingUnit::Inches},
      {u"pt", TDrawingUnit::Points}, {u"pc", TDrawingUnit::Pc}, {u"pi", TDrawingUnit::Pi}};
  // At least one character has to stand before the unit. A bare "cm" therefore misses this branch
  // and goes to the integer conversion below.
  if (text.size() > 2)
    for (const auto& [unit, kind] : Units)
      if (std::u16string_view(text).substr(text.size() - 2) == unit) {
        // For "2.5cm" the last two characters select TDrawingUnit::Cm and the remaining "2.5"
        // becomes the value.
        const double value = Convert::ToDouble(text.substr(0, text.size() - 2), 0);
        if (!std::isfinite(value) || std::fabs(value) > 1e9)
          r.FileInvalid(u"the offset " + TOpenXmlReader::Quoted(text) + u" lies past a billion of its unit", element);
        return TDrawingCoordinate::Create(kind, value);
      }
  // Without a unit the text is a whole count of EMUs.
  return TDrawingCoordinate::Create(Convert::ToInt64(text));
}

// A 0-based cell index of a marker, checked against the sheet's size, made 1-based. The reader has
// left the element, whose name a refusal gives.
int32_t MarkerIndex(const TOpenXmlReader& r, std::u16string_view element, const std::u16string& text, int32_t count) {
  // With a count of 100 the texts "0" to "99" pass and become 1 to 100. The result is thus at
  // least 1, which lets ReadObjProps use 0 for a marker that was not read. The range is tested in
  // 64 bits, before the cast narrows it.
  const int64_t value = Convert::ToInt64(text);
  if (value < 0 || value >= count)
    r.FileInvalid(u"the marker's index " + IntToStr(value) + u" is outside 0 to " + IntToStr(count - 1), element);
  return static_cast<int32_t>(value) + 1;
}

// Pixels of a coordinate of the anchor element named, to the nearest integer with halves to even.
int32_t Pixels(const TOpenXmlReader& r, std::u16string_view anchor, const TDrawingCoordinate& c) {
  // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
  const double pixels = std::nearbyint(c.Get_Pixels());
  // The test is written as a negated range so that NaN, which fails both comparisons, is refused
  // too. Converting a double outside the range of int32_t is undefined, so this must come before
  // the cast.
  if (!(pixels >= -2147483648.0 && pixels <= 2147483647.0))
    r.FileInvalid(u"its position or size of " + IntToStr(c.Emu) + u" EMUs lies past the pixels a sheet can place",
                  anchor);
  return static_cast<int32_t>(pixels);
}

// A VML shape id as the compatibility and camera extensions give it ("_x0000_s1025"), with its
// escaped leading character decoded.
std::u16string LegacyShapeName(std::u16string spid) {
  // "_x0000_s1025" becomes a NUL character followed by "s1025", six characters in all. The
  // replacement is built from a count and a character because a plain literal would end at its
  // NUL. A name without the prefix comes back unchanged.
  constexpr std::u16string_view Escaped = u"_x0000_";
  if (spid.starts_with(Escaped)) spid.replace(0, Escaped.size(), std::u16string(1, u'\0'));
  return spid;
}

// The object, or a member of the group, whose data lives in the sheet's VML shapes: a control,
// an OLE object or a camera picture.
const TObjectProperties* LegacyShape(const TObjectProperties& props) {
  // The search goes depth first and the object itself comes before its members. The result points
  // into props and is valid only as long as props is; nullptr means that no object in the tree has
  // a legacy name.
  if (!props.LegacyShapeName.empty()) return &props;
  for (const IObjectPropertiesPtr& child : props.NestedObjects)
    if (child)
      if (const TObjectProperties* found = LegacyShape(*child)) return found;
  return nullptr;
}

void TraceLeftOut(std::u16string message) {
  if (TSarvexTrace::Get_HasListeners())
    TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(SarvexError::RecoveryDrawingObject, std::move(message)));
}

} // namespace

// Each object, group member and user shape starts from here. The element readers use
// ShapeProperties without testing it, so it must be set before any of them runs. The anchor starts
// as null and stays so until ReadObjProps places the object.
std::shared_ptr<TObjectProperties> TXlsxDrawingLoader::NewObjectProperties() {
  auto props = std::make_shared<TObjectProperties>(TClientAnchor::Null(), u"");
  props->ShapeProperties = TShapeProperties_Create();
  // Only "noChangeAspect" locks the aspect ratio of a DrawingML object.
  props->LockAspectRatio = false;
  return props;
}

// Tells a DrawingML element by its namespace, whatever the current default namespace is. Both
// namespace sets are compared, so it does not matter which of the two the file was written with.
bool TXlsxDrawingLoader::IsDrawingML(std::u16string_view localName) {
  if (FDataStream.RecordLocalName() != localName) return false;
  const std::u16string ns = FDataStream.RecordNamespace();
  return ns == TOpenXmlNamespaces::GetNamespaces(false).DrawingMLNamespace ||
         ns == TOpenXmlNamespaces::GetNamespaces(true).DrawingMLNamespace;
}

// ---- the part and its anchors

void TXlsxDrawingLoader::ReadDrawing(std::u16string_view relationshipId, TSheet& sheet, int32_t formulaSheet,
                                     ILegacyContext* legacy) {
  // The fields set below are the context for all the reading that follows, including charts and
  // their user shapes, which reach the sheet through FSheet and FFormulaSheet.
  if (!FXls) XlsMessages::ThrowException(XlsErr::ErrInternal);
  FSheet = &sheet;
  FFormulaSheet = formulaSheet;
  FLegacy = legacy;
  // A depth scope whose constructor throws never runs its destructor, so an earlier read that was
  // broken off could leave this count above zero.
  FGroupDepth = 0;
  FHeldWebExtension = nullptr;
  // A sheet may name a drawing part the package lacks (its writer dropped the pictures): the
  // sheet is read without drawing objects, with a trace entry naming the part.
  FDataStream.SelectFromCurrentPartAndPush(relationshipId, FDataStream.Namespaces().SpreadsheetDrawingNamespace,
                                           true);
  // Scopes end in reverse order: lenient reading stops first and then the part is left.
  TPartScope part(FDataStream);
  TLenientValuesScope lenient(FDataStream);
  if (!FDataStream.NextTag()) return;
  // Each branch has to move the reader past the element it stands on, or this loop would never
  // reach the end of the part.
  while (!FDataStream.Eof()) {
    if (FDataStream.RecordName() == u"wsDr") ReadWsDr();
    else FDataStream.FinishTag();
  }
}

// Fills props from the separate drawing part that the current part relates to. The result tells
// whether such a relationship exists, not whether an object was found: a part without any tag
// still gives true.
bool TXlsxDrawingLoader::ReadDownRevDrawing(TObjectProperties& props) {
  std::u16string uri = FDataStream.GetUriForRelationship(ShapeXmlRelType);
  if (uri.empty()) uri = FDataStream.GetUriForRelationship(PictureXmlRelType);
  if (uri.empty()) return false;
  FDataStream.SelectMasterPartFromUri(uri, FDataStream.Namespaces().SpreadsheetDrawingNamespace);
  TLenientValuesScope lenient(FDataStream);
  if (!FDataStream.NextTag()) return true;
  while (!FDataStream.Eof()) {
    if (FDataStream.RecordName() != u"anchor") {
      FDataStream.FinishTag();
      continue;
    }
    std::u16string raw;
    // When EnterChildren returns false there is nothing to read inside, and the loop goes on with
    // whatever the reader stands on now.
    if (!EnterChildren(raw)) continue;
    while (!FDataStream.AtEndElement(raw)) {
      const std::u16string name = FDataStream.RecordName();
      // The last argument keeps ReadObjProps from placing the object: its contents are read into
      // props, while props.Anchor stays what the caller had.
      if (name == u"twoCellAnchor") ReadObjProps(props, TCellAnchorType::TwoCell, false);
      else if (name == u"oneCellAnchor") ReadObjProps(props, TCellAnchorType::OneCell, false);
      else if (name == u"absoluteAnchor") ReadObjProps(props, TCellAnchorType::Absolute, false);
      else FDataStream.FinishTag();
    }
  }
  return true;
}

void TXlsxDrawingLoader::ReadWsDr() {
  // The raw name is kept because the end tag is matched against it once the reader has moved on.
  const std::u16string raw = FDataStream.RecordRawName();
  // A simple tag has no end tag to wait for. It is left before PushAlternateContent, whose
  // counterpart is the pop made when the loop meets the end tag.
  if (FDataStream.IsSimpleTag()) {
    FDataStream.NextTag();
    return;
  }
  FDataStream.PushAlternateContent(TExcelFileFormat::v2013);
  // Elements that are skipped are offered to the web extension being held, if there is one, so
  // that it can take what it needs from its fallback. This is why such an object is not added to
  // the drawing as soon as its anchor is read.
  const TSkippedElementScope fallback(FDataStream, [this](std::u16string_view local) {
    return FHeldWebExtension && ReadWebExtensionFallback(*FHeldWebExtension, local);
  });
  FDataStream.NextTag();
  while (!FDataStream.AtEndElementAndPopAlternateContent(raw)) {
    const std::u16string name = FDataStream.RecordName();
    if (name == u"twoCellAnchor") ReadCellAnchor(TCellAnchorType::TwoCell);
    else if (name == u"oneCellAnchor") ReadCellAnchor(TCellAnchorType::OneCell);
    else if (name == u"absoluteAnchor") ReadCellAnchor(TCellAnchorType::Absolute);
    else FDataStream.FinishTag();
  }
  // The last held object has no later anchor that would cause it to be added, so it is added here.
  AddHeldWebExtension();
}

void TXlsxDrawingLoader::ReadCellAnchor(TCellAnchorType kind) {
  const std::shared_ptr<TObjectProperties> props = NewObjectProperties();
  // An anchor without an object element holds nothing to add.
  if (ReadObjProps(*props, kind, true)) {
    // The object held from an earlier anchor goes in before this one, which keeps the objects in
    // the order of the file. It also frees the place that HoldWebExtension may now fill with this
    // object.
    AddHeldWebExtension();
    // Each object takes one of three ways: held until its fallback has been seen, turned into the
    // box of a comment, or added to the drawing.
    if (!HoldWebExtension(props) && !AddAsCommentBox(*props)) AddToDrawing(*props);
  }
  // Token pointers into a chart that is still attached to props must leave the pending list before
  // that chart goes.
  ForgetDroppedCharts(*props);
}

// Turns the object into a note when the legacy context has a comment for its shape id, the one
// ReadCNvPr stored. A false result means the object is no comment box, and the caller adds it as
// an ordinary object.
bool TXlsxDrawingLoader::AddAsCommentBox(const TObjectProperties& props) {
  if (!FLegacy || !props.ShapeProperties || !FXls) return false;
  const std::unique_ptr<TXlsxCommentInfo> comment = FLegacy->TakeComment(props.ShapeProperties->ShapeId);
  if (!comment) return false;
  TSheet& sheet = *FSheet;
  if (!sheet.Notes) sheet.Notes = std::make_unique<TNoteList>();
  // The box takes its place by 1-based cells, as the API gives it.
  TCommentProperties box(props);
  // ReadObjProps stored the anchor 0-based. Only the copy is shifted back, so props keeps its own
  // indices.
  if (!box.Anchor.IsNull()) box.Anchor = box.Anchor.Inc();
  // Unlike the box, the cell is passed 0-based: a comment on row 3, column 2 goes in as 2 and 1.
  // Without an anchor nullptr is passed instead of a box.
  sheet.Notes->AddNewComment(comment->Cell.Row() - 1, comment->Cell.Col() - 1, comment->Text, comment->Author,
                             sheet.EnsureDrawing(false), props.Anchor.IsNull() ? nullptr : &box, *FXls);
  return true;
}

// Reads one anchor element in two stages: first the markers, sizes and the object in whatever
// order they come, then, if place is set, the anchor worked out from them. The result tells
// whether an object element was found, even if no valid place came out for it.
bool TXlsxDrawingLoader::ReadObjProps(TObjectProperties& props, TCellAnchorType kind, bool place) {
  const std::u16string editAs = FDataStream.GetAttribute(u"editAs");
  // This choice survives only for two-cell anchors; the other kinds get a fixed placement below. A
  // missing or unknown editAs means that the object moves and resizes with the cells.
  TVevAnchorType placement = editAs == u"absolute"  ? TVevAnchorType::NoMoveNoResize
                             : editAs == u"oneCell" ? TVevAnchorType::MoveNoResize
                                                    : TVevAnchorType::MoveAndResize;
  // Rows and columns are 1-based once read, so 0 marks one that was not read.
  int32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
  TDrawingCoordinate dy1, dx1, dy2, dx2, x, y, cx, cy;
  bool taken = false;
  const std::u16string raw = FDataStream.RecordRawName();
  if (FDataStream.IsSimpleTag()) {
    FDataStream.NextTag();
    return false;
  }
  FDataStream.PushAlternateContent(TExcelFileFormat::v2013);
  const TSkippedElementScope fallback(
      FDataStream, [this, &props](std::u16string_view local) { return ReadWebExtensionFallback(props, local); });
  FDataStream.NextTag();
  while (!FDataStream.AtEndElementAndPopAlternateContent(raw)) {
    const std::u16string name = FDataStream.RecordName();
    // The tests on kind let a marker or size that does not belong to this kind of anchor fall
    // through to the last branches, where it is skipped like any unknown element.
    if (name == u"from" && kind != TCellAnchorType::Absolute) {
      ReadMarker(row1, col1, dy1, dx1);
    } else if (name == u"to" && kind == TCellAnchorType::TwoCell) {
      ReadMarker(row2, col2, dy2, dx2);
    } else if (name == u"pos" && kind == TCellAnchorType::Absolute) {
      x = FDataStream.GetAttributeAsDrawingCoord(u"x", TDrawingCoordinate::Create(0));
      y = FDataStream.GetAttributeAsDrawingCoord(u"y", TDrawingCoordinate::Create(0));
      FDataStream.FinishTag();
    } else if (name == u"ext" && kind != TCellAnchorType::TwoCell) {
      cx = FDataStream.GetAttributeAsDrawingCoord(u"cx", TDrawingCoordinate::Create(0));
      cy = FDataStream.GetAttributeAsDrawingCoord(u"cy", TDrawingCoordinate::Create(0));
      FDataStream.FinishTag();
    } else if (name == u"clientData") {
      props.Lock = FDataStream.GetAttributeAsBool(u"fLocksWithSheet", true);
      props.Print = FDataStream.GetAttributeAsBool(u"fPrintsWithSheet", true);
      FDataStream.FinishTag();
    } else if (taken || !ReadEG_ObjectChoices(props)) {
      FDataStream.FinishTag();
    } else {
      // From now on ReadEG_ObjectChoices is not called again for this anchor. A second object
      // would be read over the first, and even an unknown element would reset the macro and
      // published state just read.
      taken = true;
    }
  }
  // Without a sheet or a workbook there are no row and column sizes to measure with, so the anchor
  // is left alone.
  if (!place || !FSheet || !FXls) return taken;

  RowColSize sizes(FXls->Get_ScreenScaling(), FXls->Get_HeightCorrection(), FXls->Get_WidthCorrection(), FSheet);
  const auto px = [&](const TDrawingCoordinate& c) { return Pixels(FDataStream, raw, c); };
  if (kind == TCellAnchorType::Absolute) {
    // The first corner is where the position lies from the sheet's top-left corner.
    const TClientAnchor corner(TVevAnchorType::MoveAndResize, 1, 0, 1, 0, px(y), px(x), &sizes);
    // The helper anchor starts at the first cell without offset and is as high as y and as wide as
    // x, so its far corner is the place wanted. If columns were 64 pixels wide, an x of 100 pixels
    // would give column 2 and an offset of 36. The offsets are turned back into coordinates so
    // that the code below treats them like those of a marker.
    row1 = corner.Row2;
    dy1 = TDrawingCoordinate::FromPixels(corner.Dy2Pix(sizes));
    col1 = corner.Col2;
    dx1 = TDrawingCoordinate::FromPixels(corner.Dx2Pix(sizes));
  }
  const bool onChartSheet = FSheet->Get_SheetType() == TSheetType::Chart;
  TClientAnchor anchor = TClientAnchor::Null();
  if (kind != TCellAnchorType::TwoCell) {
    placement = kind == TCellAnchorType::Absolute ? TVevAnchorType::NoMoveNoResize : TVevAnchorType::MoveNoResize;
    // Both extents must be positive. Otherwise, except on a chart sheet, the anchor stays null and
    // AddToDrawing leaves the object out with a trace entry.
    if (cx.Emu > 0 && cy.Emu > 0)
      anchor = TClientAnchor(placement, row1, px(dy1), col1, px(dx1), px(cy), px(cx), &sizes);
    else if (onChartSheet)
      // The chart of a chart sheet fills the sheet whatever its extent, and some writers give it
      // none: it keeps its place and that extent (written back as read) rather than being lost.
      anchor = TClientAnchor(placement, row1, px(dy1), col1, px(dx1), std::max(0, px(cy)),
                             std::max(0, px(cx)), &sizes);
  } else if (row1 > 0 && row2 > 0) {
    // A row still at 0 means that its marker is missing or its row could not be converted, and
    // then no anchor is made.
    anchor = TClientAnchor(placement, row1, px(dy1), col1, px(dx1), row2, px(dy2), col2, px(dx2),
                           &sizes, false);
  }
  if (anchor.HasValue()) {
    // The anchor was built with 1-based cells but is stored 0-based: row 1 becomes row 0.
    // AddAsCommentBox undoes this for its box.
    anchor = anchor.Dec();
    anchor.CellAnchorType = kind;
    // The chart of a chart sheet is not placed by the sheet's cells.
    anchor.OnChartSheet = onChartSheet;
  }
  // A null anchor is stored as well, so an object without a valid place does not keep an older
  // one.
  props.Anchor = anchor;
  return taken;
}

// Only the values present in the marker are written; the others keep what the caller set, which is
// 0 for rows and columns.
void TXlsxDrawingLoader::ReadMarker(int32_t& row, int32_t& col, TDrawingCoordinate& rowOff,
                                    TDrawingCoordinate& colOff) {
  std::u16string raw;
  if (!EnterChildren(raw)) return;
  while (!FDataStream.AtEndElement(raw)) {
    const std::u16string local = FDataStream.RecordLocalName();
    if (local != u"col" && local != u"row" && local != u"colOff" && local != u"rowOff") {
      FDataStream.FinishTag();
      continue;
    }
    // The name is taken before ReadValueAsString leaves the element, so that a message can still
    // give it.
    const std::u16string element = FDataStream.RecordRawName();
    const std::u16string text = FDataStream.ReadValueAsString();
    try {
      // The limit is used as the highest 0-based index, so adding 1 makes it the count that
      // MarkerIndex expects.
      if (local == u"col") col = MarkerIndex(FDataStream, element, text, TVevConsts::Get_Max_Columns() + 1);
      else if (local == u"row") row = MarkerIndex(FDataStream, element, text, TVevConsts::Get_Max_Rows() + 1);
      else if (local == u"colOff") colOff = CoordinateFromText(FDataStream, element, text);
      else rowOff = CoordinateFromText(FDataStream, element, text);
    } catch (const EConvertError&) {
      // Text that is no number is reported and the value keeps its former content. For a row that
      // is 0, so a two-cell anchor then finds no place instead of a wrong one.
      FDataStream.ValueUnread(u"its text", element);
    }
  }
}

void TXlsxDrawingLoader::AddToDrawing(TObjectProperties& props) {
  TSheet& sheet = *FSheet;
  // A control, OLE object or camera picture keeps its data in the sheet's VML shapes: without
  // them it cannot be added, and every save refuses it.
  if (const TObjectProperties* legacy = FLegacy ? nullptr : LegacyShape(props)) {
    // The legacy object may sit deep inside a group, yet the group as a whole is left out. Its
    // kind decides which feature is noted.
    sheet.NoteUnreadFeature(legacy->Camera ? u"camera pictures" : u"form controls");
    return;
  }
  if (props.Anchor.IsNull()) {
    TraceLeftOut(u"The drawing object \"" + props.ShapeName +
                 u"\" has no place on its sheet (no size, or a marker is missing) and is left out.");
    return;
  }
  auto* drawing = dynamic_cast<TDrawing*>(&sheet.EnsureDrawing(false));
  if (!drawing) XlsMessages::ThrowException(XlsErr::ErrInternal);
  TDrawing::LeaveOutBrokenPictureFills(*FXls, props);
  try {
    // The link is set only after the object exists, because it is attached to the record found by
    // the new object id. Camera pictures are excluded since their LinkedCellFormula is the range
    // they show, not the cell behind a shape's text.
    const int32_t objId = drawing->AddObject(*FXls, FFormulaSheet, FLegacy, true, nullptr, props);
    // A shape whose text shows a cell.
    if (objId > 0 && !props.Camera && !props.LinkedCellFormula.empty() && props.LegacyShapeName.empty())
      if (TEscherClientDataRecord* client = drawing->FindObjId(objId); client && client->Parent)
        TDrawing::SetShapeLink(*client->Parent, TDrawing::GetFmlaTokens(*FXls, FFormulaSheet, props.LinkedCellFormula));
  } catch (const ESarvexXlsAdapterException& e) {
    // An object the drawing cannot hold yet: every save refuses it.
    if (e.ErrorCode() != XlsErr{26}) throw;
    sheet.NoteUnreadFeature(u"drawing objects");
  }
}

// ---- object elements

bool TXlsxDrawingLoader::ReadEG_ObjectChoices(TObjectProperties& props) {
  // These resets happen before the name is looked at, so they take effect even when the result is
  // false. Connectors and groups read neither attribute and keep these values, whereas the other
  // three kinds overwrite both.
  props.Published = true;
  props.Macro.clear();
  const std::u16string name = FDataStream.RecordName();
  if (name == u"sp") ReadSp(props);
  else if (name == u"grpSp") ReadGrpSp(props);
  else if (name == u"graphicFrame") ReadGraphicFrame(props);
  else if (name == u"cxnSp") ReadCxnSp(props);
  else if (name == u"pic") ReadPic(props);
  else return false;
  return true;
}

void TXlsxDrawingLoader::ReadSp(TObjectProperties& props) {
  props.Macro = FDataStream.GetAttribute(u"macro");
  // A missing attribute gives false here, in contrast to the true that ReadEG_ObjectChoices set.
  props.Published = FDataStream.GetAttributeAsBool(u"fPublished", false);
  // This is a copy, so the changed lock has to be written back with Set_TextProperties.
  TObjectTextProperties text = props.Get_TextProperties();
  text.LockText = FDataStream.GetAttributeAsBool(u"fLocksText", true);
  props.Set_TextProperties(text);
  props.LinkedCellFormula = FDataStream.GetAttribute(u"textlink");
  // The attributes are read before this call because it moves the reader off the start tag. The
  // callback returns true when it has consumed the element and false to have it skipped; the other
  // callbacks here follow the same rule.
  ReadChildren([&] {
    const std::u16string name = FDataStream.RecordName();
    if (name == u"nvSpPr") ReadNvPr(props);
    else if (name == u"spPr") ReadSpPr(props);
    else if (name == u"style") ReadStyle(props);
    else if (name == u"txBody") ReadTxBody(props);
    else return false;
    return true;
  });
}

void TXlsxDrawingLoader::ReadPic(TObjectProperties& props) {
  props.Macro = FDataStream.GetAttribute(u"macro");
  props.Published = FDataStream.GetAttributeAsBool(u"fPublished", false);
  ReadChildren([&] {
    const std::u16string name = FDataStream.RecordName();
    if (name == u"nvPicPr") ReadNvPr(props);
    else if (name == u"blipFill") props.BlipFill = ReadBlipFill();
    else if (name == u"spPr") ReadSpPr(props);
    else if (name == u"style") ReadStyle(props);
    else return false;
    return true;
  });
}

void TXlsxDrawingLoader::ReadCxnSp(TObjectProperties& props) {
  ReadChildren([&] {
    const std::u16string name = FDataStream.RecordName();
    if (name == u"nvCxnSpPr") ReadNvPr(props);
    else if (name == u"spPr") ReadSpPr(props);
    else if (name == u"style") ReadStyle(props);
    else return false;
    return true;
  });
}

void TXlsxDrawingLoader::ReadGrpSp(TObjectProperties& props) {
  // Groups nest through ReadEG_ObjectChoices, which calls this method again for a member that is
  // itself a group. The scope bounds that recursion, and with it the stack that a file can use up.
  const TDepthScope depth(FDataStream, FGroupDepth);
  props.ShapeProperties->ObjectType = 0;
  std::u16string raw;
  if (!EnterChildren(raw)) return;
  while (!FDataStream.AtEndElement(raw)) {
    const std::u16string name = FDataStream.RecordName();
    if (name == u"grpSpPr") {
      // The children of grpSpPr are DrawingML elements. With that namespace as the default,
      // RecordName gives a plain "xfrm" to compare with; the scope ends with this branch, before
      // the next member is read.
      const TDefaultNamespaceScope scope(FDataStream, FDataStream.Namespaces().DrawingMLNamespace);
      ReadChildren([&] {
        if (FDataStream.RecordName() != u"xfrm") return false;
        ReadXfrm(props);
        return true;
      });
    } else if (name == u"nvGrpSpPr") {
      ReadNvPr(props);
    } else {
      // Each candidate gets a fresh object, which is dropped if the element turns out to be none.
      // Members are appended in file order and keep a null anchor, since only ReadObjProps sets
      // one.
      std::shared_ptr<TObjectProperties> child = NewObjectProperties();
      if (ReadEG_ObjectChoices(*child)) props.NestedObjects.push_back(std::move(child));
      else FDataStream.FinishTag();
    }
  }
}

void TXlsxDrawingLoader::ReadGraphicFrame(TObjectProperties& props) {
  props.Macro = FDataStream.GetAttribute(u"macro");
  props.Published = FDataStream.GetAttributeAsBool(u"fPublished", false);
  ReadChildren([&] {
    const std::u16string name = FDataStream.RecordName();
    if (name == u"nvGraphicFramePr") {
      ReadNvPr(props);
    } else if (name == u"xfrm") {
      ReadXfrm(props);
    } else if (IsDrawingML(u"graphic")) {
      ReadChildren([&] {
        if (!IsDrawingML(u"graphicData")) return false;
        ReadGraphicData(props);
        return true;
      });
    } else {
      return false;
    }
    return true;
  });
}

void TXlsxDrawingLoader::ReadGraphicData(TObjectProperties& props) {
  const std::u16string uri = FDataStream.GetAttribute(u"uri");
  // If a frame has a second graphicData, the chart of the first is about to be replaced. Its
  // pending references have to go while the chart can still be found through props.
  ForgetDroppedCharts(props);
  if (ReadGraphicExtension(props, uri)) return;
  if (uri == ChartNs || uri == StrictChartNs) {
    // The result is null if the element holds no chart; the frame itself is kept.
    props.Extension = ReadChart();
    return;
  }
  props.Extension = nullptr;
  FDataStream.FinishTag();
}

// ---- charts and their user shapes

std::unique_ptr<TXlsxObjectExtension> TXlsxDrawingLoader::ReadChart() {
  std::unique_ptr<TXlsxChartSpace> result;
  ReadChildren([&] {
    if (FDataStream.RecordLocalName() != u"chart" || !IsChartNamespace(FDataStream.RecordNamespace())) return false;
    const TChartDepthScope depth(FDataStream, FChartDepth);
    const std::u16string id = FDataStream.GetRelationship(u"id");
    auto space = std::make_unique<TXlsxChartSpace>();
    std::vector<TPendingStructRef>* pending = FRecordLoader ? &FRecordLoader->PendingStructRefs() : nullptr;
    // References this chart adds are the ones from this position on. With 3 pending before and 5
    // after, entries 3 and 4 are its own.
    const size_t before = pending ? pending->size() : 0;
    try {
      TXlsxChartReader(FDataStream, FXls, FRecordLoader, this, FSheet, FFormulaSheet).ReadChart(id, *space);
    } catch (...) {
      // The references point into the chart that goes now.
      if (pending) pending->resize(before);
      throw;
    }
    if (pending && pending->size() > before) {
      // The tokens are remembered by address, not by position in the list, because ForgetChart
      // removes entries and so shifts those behind them.
      std::vector<TStructRefToken*> tokens;
      for (size_t i = before; i < pending->size(); ++i) tokens.push_back((*pending)[i].Token);
      FChartStructRefs.emplace_back(space.get(), std::move(tokens));
    }
    // With several chart elements the last one wins. The references of the earlier chart are
    // withdrawn before the assignment destroys it.
    if (result) ForgetChart(result.get());
    result = std::move(space);
    FDataStream.FinishTag();
    return true;
  });
  return result;
}

// Withdraws the pending structured references of a chart that will not be kept. A chart without
// any is not found and nothing happens, so a second call for the same chart does no harm.
void TXlsxDrawingLoader::ForgetChart(const TXlsxObjectExtension* chart) {
  if (!FRecordLoader) return;
  for (auto it = FChartStructRefs.begin(); it != FChartStructRefs.end(); ++it) {
    if (it->first != chart) continue;
    std::erase_if(FRecordLoader->PendingStructRefs(), [&](const TPendingStructRef& ref) {
      return std::find(it->second.begin(), it->second.end(), ref.Token) != it->second.end();
    });
    // Erasing invalidates the iterator, so the method returns at once instead of going on with the
    // loop.
    FChartStructRefs.erase(it);
    return;
  }
}

// Walks the object and all its nested members, since a chart may sit at any level of a group.
void TXlsxDrawingLoader::ForgetDroppedCharts(const TObjectProperties& props) {
  if (props.Extension && props.Extension->Kind == TExtensionType::ChartSpace) ForgetChart(props.Extension.get());
  for (const IObjectPropertiesPtr& child : props.NestedObjects)
    if (child) ForgetDroppedCharts(*child);
}

// Runs in the middle of another read and relies on the sheet set by it. The group depth is not
// reset, so groups around the chart and groups among its user shapes count towards the same limit.
void TXlsxDrawingLoader::ReadChartDrawing(std::u16string_view relationshipId, TChartShapePropsList& userShapes) {
  FDataStream.SelectFromCurrentPartAndPush(relationshipId, FDataStream.Namespaces().SpreadsheetDrawingNamespace);
  TPartScope part(FDataStream);
  TLenientValuesScope lenient(FDataStream);
  if (!FDataStream.NextTag()) return;
  while (!FDataStream.Eof()) {
    if (FDataStream.RecordLocalName() == u"userShapes" && IsChartNamespace(FDataStream.RecordNamespace()))
      ReadUserShapes(userShapes);
    else
      FDataStream.FinishTag();
  }
}

void TXlsxDrawingLoader::ReadUserShapes(TChartShapePropsList& userShapes) {
  const TDefaultNamespaceScope scope(FDataStream, FDataStream.Namespaces().ChartDrawingNamespace);
  // Without a sheet and a workbook there is no drawing to hold the shapes. The anchors are still
  // read and added to the list, but their objects are not.
  auto* drawing = FSheet && FXls ? dynamic_cast<TDrawing*>(&FSheet->EnsureDrawing(false)) : nullptr;
  ReadChildren([&] {
    const std::u16string name = FDataStream.RecordName();
    const bool absolute = name == u"absSizeAnchor";
    if (!absolute && name != u"relSizeAnchor") return false;
    auto shape = std::make_unique<TChartShapeProps>(drawing ? drawing->Get_DwgGroupCache() : nullptr,
                                                    drawing ? drawing->DwgCache.get() : nullptr);
    const std::shared_ptr<TObjectProperties> props = NewObjectProperties();
    // The shape goes into its own container, placed by the anchor inside the chart.
    if (ReadChartAnchor(*shape, *props, absolute) && drawing) {
      TDrawing::LeaveOutBrokenPictureFills(*FXls, *props);
      drawing->AddObject(*FXls, FFormulaSheet, nullptr, true, shape->Shape.get(), *props);
    }
    ForgetDroppedCharts(*props);
    // The anchor is added even if it had no object, so the list has one entry for each anchor in
    // the file.
    userShapes.Add(std::move(shape));
    return true;
  });
}

// Reads the place into shape and the object into props. The markers and the extent are taken for
// both kinds of anchor; IsAbsolute records which kind it was. As in ReadObjProps, only the first
// object counts.
bool TXlsxDrawingLoader::ReadChartAnchor(TChartShapeProps& shape, TObjectProperties& props, bool absolute) {
  shape.IsAbsolute = absolute;
  bool taken = false;
  ReadChildren([&] {
    const std::u16string name = FDataStream.RecordName();
    if (name == u"from") {
      ReadCTMarker(shape.FromX, shape.FromY);
    } else if (name == u"to") {
      ReadCTMarker(shape.ToX, shape.ToY);
    } else if (name == u"ext") {
      shape.ExtX = FDataStream.GetAttributeAsDouble(u"cx", 0);
      shape.ExtY = FDataStream.GetAttributeAsDouble(u"cy", 0);
      FDataStream.FinishTag();
    } else if (taken || !ReadEG_ObjectChoices(props)) {
      return false;
    } else {
      taken = true;
    }
    return true;
  });
  return taken;
}

void TXlsxDrawingLoader::ReadCTMarker(double& x, double& y) {
  // A coordinate missing from the marker thus counts as 0.
  x = 0;
  y = 0;
  ReadChildren([&] {
    // Only the first letter of the local name decides between the two values.
    const char16_t first = FDataStream.RecordLocalName().empty() ? u'\0' : FDataStream.RecordLocalName()[0];
    if (first != u'x' && first != u'y') return false;
    const std::u16string element = FDataStream.RecordRawName();
    const double value = FDataStream.ReadValueAsDouble();
    // NaN and infinity are refused here, before they can get into the position of the shape.
    if (!std::isfinite(value)) FDataStream.FileInvalid(u"its value is not a finite number", element);
    (first == u'x' ? x : y) = value;
    return true;
  });
}

// ---- non-visual properties

void TXlsxDrawingLoader::ReadNvPr(TObjectProperties& props) {
  // The wrappers of shapes, pictures, connectors, groups and graphic frames all come through here,
  // as they share cNvPr and differ only in the element that follows it.
  ReadChildren([&] {
    const std::u16string name = FDataStream.RecordName();
    if (name == u"cNvPr") {
      ReadCNvPr(props);
    } else if (name == u"cNvPicPr") {
      ReadCNvPicPr(props);
    } else if (name == u"cNvGraphicFramePr") {
      ReadChildren([&] {
        if (!IsDrawingML(u"graphicFrameLocks")) return false;
        ReadLocks(props);
        return true;
      });
    } else {
      return false;
    }
    return true;
  });
}

void TXlsxDrawingLoader::ReadCNvPr(TObjectProperties& props) {
  // The default of -1 makes a missing id fail the same range test as a negative one. The id
  // matters later, because AddAsCommentBox finds the comment of a box by it.
  const int64_t id = FDataStream.GetAttributeAsLong(u"id", -1);
  if (id < 0 || id > INT32_MAX)
    FDataStream.FileInvalid(u"the shape id " + IntToStr(id) + u" is outside 0 to " + IntToStr(INT32_MAX));
  props.ShapeProperties->ShapeId = id;
  props.ShapeName = FDataStream.GetAttribute(u"name");
  props.AltText = FDataStream.GetAttribute(u"descr");
  props.Hidden = FDataStream.GetAttributeAsBool(u"hidden", false);
  props.Title = FDataStream.GetAttribute(u"title");
  std::u16string raw;
  if (!EnterChildren(raw)) return;
  // The links and the extension list below belong to DrawingML, not to the namespace of the
  // element around them.
  const TDefaultNamespaceScope scope(FDataStream, FDataStream.Namespaces().DrawingMLNamespace);
  while (!FDataStream.AtEndElement(raw)) {
    const std::u16string name = FDataStream.RecordName();
    if (name == u"hlinkClick") {
      props.HLinkClick = ReadHlink();
    } else if (name == u"hlinkHover") {
      props.HLinkHover = ReadHlink();
    } else if (name == u"extLst") {
      ReadChildren([&] {
        if (FDataStream.RecordName() != u"ext") return false;
        ReadCNvPrExt(props);
        return true;
      });
    } else {
      FDataStream.FinishTag();
    }
  }
}

void TXlsxDrawingLoader::ReadCNvPrExt(TObjectProperties& props) {
  if (FDataStream.GetAttribute(u"uri") != CompatExtUri) {
    // Other extensions (creation ids and the like) describe nothing the drawing keeps.
    FDataStream.FinishTag();
    return;
  }
  std::u16string raw;
  if (!EnterChildren(raw)) return;
  while (!FDataStream.AtEndElement(raw)) {
    // The attribute has to be read before FinishTag moves on. A name found here marks the object
    // as legacy, and AddToDrawing then refuses it if the sheet has no VML shapes.
    if (FDataStream.RecordLocalName() == u"compatExt" && FDataStream.RecordNamespace() == OpenXmlNs::DrawingML2010)
      props.LegacyShapeName = LegacyShapeName(FDataStream.GetAttribute(u"spid"));
    FDataStream.FinishTag();
  }
}

void TXlsxDrawingLoader::ReadCNvPicPr(TObjectProperties& props) {
  props.PreferRelativeSize = FDataStream.GetAttributeAsBool(u"preferRelativeResize", true);
  std::u16string raw;
  if (!EnterChildren(raw)) return;
  while (!FDataStream.AtEndElement(raw)) {
    if (IsDrawingML(u"picLocks")) {
      ReadLocks(props);
      continue;
    }
    // Any other child is opened as if it were an extension list, without a look at its name; only
    // an "ext" with the camera URI is read inside it.
    std::u16string listRaw;
    if (!EnterChildren(listRaw)) continue;
    while (!FDataStream.AtEndElement(listRaw)) {
      if (FDataStream.RecordLocalName() != u"ext" || FDataStream.GetAttribute(u"uri") != CameraExtUri) {
        FDataStream.FinishTag();
        continue;
      }
      std::u16string extRaw;
      if (!EnterChildren(extRaw)) continue;
      while (!FDataStream.AtEndElement(extRaw)) {
        if (FDataStream.RecordLocalName() == u"cameraTool" && FDataStream.RecordNamespace() == OpenXmlNs::DrawingML2010) {
          // These three belong together: the flag tells what the object is, the formula which
          // cells it shows, and the shape name which VML shape holds its data.
          props.Camera = true;
          props.LinkedCellFormula = FDataStream.GetAttribute(u"cellRange");
          props.LegacyShapeName = LegacyShapeName(FDataStream.GetAttribute(u"spid"));
        }
        FDataStream.FinishTag();
      }
    }
  }
}

void TXlsxDrawingLoader::ReadLocks(TObjectProperties& props) {
  props.LockAspectRatio = FDataStream.GetAttributeAsBool(u"noChangeAspect", false);
  FDataStream.FinishTag();
}

TDrawingHyperlink TXlsxDrawingLoader::ReadHlink() {
  TDrawingHyperlink link;
  const std::u16string id = FDataStream.GetRelationship(u"id");
  // The target is kept as written; it is never fetched.
  if (!id.empty()) link.Url = FDataStream.GetExternalLink(id);
  else if (FXls && FXls->ErrorActionActive(ErrorAction::ErrorOnXlsxHyperlink)) XlsMessages::ThrowException(XlsErr{77});
  link.Action = FDataStream.GetAttribute(u"action");
  link.Tooltip = FDataStream.GetAttribute(u"tooltip");
  link.TargetFrame = FDataStream.GetAttribute(u"tgtFrame");
  link.HighlightClick = FDataStream.GetAttributeAsBool(u"highlightClick", false);
  link.History = FDataStream.GetAttributeAsBool(u"history", true);
  link.EndSound = FDataStream.GetAttributeAsBool(u"endSnd", false);
  // This comes last because the attributes can be read only while the reader is still on the
  // element.
  FDataStream.FinishTag();
  return link;
}

} // namespace sarvex
