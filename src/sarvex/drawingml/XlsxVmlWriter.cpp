/*
 * Writes a sheet's VML drawing part into an xlsx package: either note boxes, form controls and the
 * pictures of kept controls, or the header and footer pictures. WriteLegacyDrawingPart opens the
 * part, declares the prefixes on its root and then runs one of these two bodies. Notes and
 * controls are composed as UTF-8 by TVmlMarkup, gathered in FShapes and handed to FDataStream in
 * large pieces, while shape types and pictures go through FDataStream element by element. Both
 * ways write to one part, so FShapes has to be flushed before FDataStream writes a further
 * element, or the content comes out in the wrong order.
 */
#include "sarvex/drawingml/XlsxVmlWriter.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "runtime/Unicode.h"
#include "sarvex/core/DrawingColor.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/HtmlColors.h"
#include "sarvex/core/RichString.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/XmlWriter.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/drawing/ObjRecord.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/Txo.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/formula/FormulaConvertInternalToText.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/workbook/XlsxKeptSheetParts.h"
#include "sarvex/workbook/RowColSize.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/styles/Fills.h"
#include "sarvex/xlsx/OpenXmlWriter.h"
#include "sarvex/xlsx/XlsxBackground.h"

namespace sarvex {

namespace {

constexpr std::u16string_view XlsxVmlWriterVmlNs = u"urn:schemas-microsoft-com:vml";
constexpr std::u16string_view XlsxVmlWriterOfficeNs = u"urn:schemas-microsoft-com:office:office";
constexpr std::u16string_view XlsxVmlWriterExcelNs = u"urn:schemas-microsoft-com:office:excel";
constexpr std::u16string_view VmlContentType = u"application/vnd.openxmlformats-officedocument.vmlDrawing";
constexpr std::u16string_view VmlRelType =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing";
// Given to a shape that is written with a cell, whatever its own object record holds;
// ObjectTypeName turns it into "Note".
constexpr int32_t XlsxVmlWriterNoteType = 25;
// Composed shapes go to the part in pieces of this size, which the part's buffer passes on to
// the stream without a copy of its own.
constexpr size_t ShapesPerWrite = 65536;
// Numbers as the file format writes them, whatever the settings.
constexpr int32_t InvariantCulture = 0;

std::u16string Num(int64_t v) { return Convert::ToString(v); }

// A shape id as VML names it: U+0000, "s" and the number (written as _x0000_s...).
std::u16string NameId(int64_t id) { return std::u16string(1, u'\0') + u"s" + Num(id); }

// Gives null for a missing drawing, one of another type and an empty one, so callers test a single
// pointer. The drawing can be changed through the result even though the sheet is const.
TDrawing* SheetDrawing(const TSheet& sheet) {
  auto* drawing = dynamic_cast<TDrawing*>(sheet.Drawing.get());
  return drawing && !drawing->IsEmpty() ? drawing : nullptr;
}

// An empty name makes WriteLegacyObject leave out the whole x:ClientData element, so a new control
// type needs an entry here as well as in IsLegacyControl.
std::u16string_view ObjectTypeName(int32_t type) {
  switch (type) {
  case 7: return u"Button";
  case 8: return u"Pict";
  case 11: return u"Checkbox";
  case 12: return u"Radio";
  case TObjType::EditBox: return u"Edit";
  case 14: return u"Label";
  case 15: return u"Dialog";
  case 16: return u"Spin";
  case 17: return u"Scroll";
  case 18: return u"List";
  case 19: return u"GBox";
  case 20: return u"Drop";
  case XlsxVmlWriterNoteType: return u"Note";
  default: return {};
  }
}

// Form controls that live in the VML part; ActiveX and OLE objects belong to the kept parts. The
// frame and edit boxes of a dialog sheet are among them there.
bool IsLegacyControl(const RUrObj* obj, bool dialogSheet) {
  // A shape without an object record is not a control.
  if (!obj) return false;
  switch (obj->Get_ObjType()) {
  case 7: case 11: case 12: case 14: case 16: case 17: case 18: case 19: return true;
  case TObjType::Dialog: case TObjType::EditBox: return dialogSheet;
  case 20: return !obj->Get_IsSpecialDropdown();
  default: return false;
  }
}

bool IsDialogSheet(const TSheet& sheet) { return sheet.Get_SheetType() == TSheetType::Dialog; }

// Searches groups to any depth. The group test comes first because a group is a container too; a
// container that is not a group counts as one shape and its children are not searched. The verdict
// comes from IsLegacyControl, as in WriteLegacyGroup, so a type added there is both detected and
// written.
bool AnyLegacyControl(const TEscherRecord* record, bool dialogSheet) {
  const auto* container = dynamic_cast<const TEscherContainerRecord*>(record);
  if (!container) return false;
  if (dynamic_cast<const TEscherSpgrContainerRecord*>(container)) {
    for (int32_t i = 0; i < container->ContainedRecords->Get_Count(); ++i)
      if (AnyLegacyControl(container->ContainedRecords->Get_Item(i), dialogSheet)) return true;
    return false;
  }
  return IsLegacyControl(RUrObj::OfShape(container), dialogSheet);
}

// "#rrggbb", or a system colour by its VML name and BIFF8 index ("infoBackground [80]").
std::u16string ColorString(const TDrawingColor& color, TExcelFile& xls) {
  if (color.ColorType() == TDrawingColorType::System) {
    const std::u16string name = TDrawingColor::GetSystemColorName(color.System());
    // A system colour without a name falls through to the "#rrggbb" form below.
    if (!name.empty()) {
      const int32_t index = TDrawingColor::SysColorToBiff8(color.System());
      // An index of 0 or less is not written, and the name stands alone.
      return index > 0 ? name + u" [" + Num(index) + u"]" : name;
    }
  }
  return THtmlColors::GetColor(color.ToColor(&xls));
}

// Gives null for a missing fill and for one that is not solid, and callers then write no colour.
// The pointer reaches into the fill, so it holds good just as long as the fill does.
const TDrawingColor* SolidColor(const IFillStylePtr& fill) {
  const auto* solid = dynamic_cast<const TSolidFill*>(fill.get());
  return solid ? &solid->Get_Color() : nullptr;
}

// Text between the tags of a text box's markup: the characters XML reserves as entities, and
// none of the control characters XML cannot hold.
std::u16string HtmlText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char16_t c : text) {
    if (c == u'&') out += u"&amp;";
    else if (c == u'<') out += u"&lt;";
    else if (c == u'>') out += u"&gt;";
    else if (c >= 0x20 || c == u'\t') out.push_back(c);
  }
  return out;
}

// One shape of the part, composed as UTF-8; the shapes go to the part writer in large pieces. A
// sheet's notes make thousands of boxes, nearly all alike, and element by element through the
// part writer (its tag stack, namespace lookups and UTF-16 buffer) they were most of the save.
// Names carry the prefixes the part's root declares (v, o, x); text is escaped, and elements are
// closed, as the XML writer does it.
class TVmlMarkup {
public:
  TVmlMarkup() { FText.reserve(1024); }

  // A start tag, left open for attributes.
  void Start(std::string_view name) {
    // Finishes the parent's start tag, so a parent's attributes must be written before its first
    // child.
    CloseStartTag();
    FText += '<';
    FText += name;
    FNames.push_back(name);
    FStartTagOpen = true;
  }
  // Attributes; an empty value writes none, as with the part writer.
  void Att(std::string_view name, std::u16string_view value) {
    if (value.empty()) return;
    // Needs a start tag that is still open. FStartTagOpen is not tested here, and after a child or
    // text the attribute would land in the element's content.
    StartAtt(name);
    AppendEscaped(value);
    FText += '"';
  }
  // A value of plain ASCII that needs no escaping.
  void Att(std::string_view name, std::string_view value) {
    // A literal without the u prefix selects this overload; the value goes in byte for byte, so a
    // quote or "&" in it would break the markup.
    if (value.empty()) return;
    StartAtt(name);
    FText += value;
    FText += '"';
  }
  // An element holding only text; a text with leading, trailing or doubled white space keeps
  // it with xml:space.
  void Element(std::string_view name, std::u16string_view text) {
    Start(name);
    if (NeedsPreserve(text)) FText += " xml:space=\"preserve\"";
    // With no text the start tag stays open and End writes the short form, which is how a flag
    // such as x:Horiz becomes "<x:Horiz />".
    if (!text.empty()) {
      CloseStartTag();
      AppendEscaped(text);
    }
    End();
  }
  // Markup given as it is.
  void Raw(std::u16string_view markup) {
    // The caller does the escaping. Even empty markup closes the start tag, so the element then
    // gets a separate end tag.
    CloseStartTag();
    AppendUtf8(markup);
  }
  void End() {
    // Has to pair with a Start, since the name stack must not be empty here.
    const std::string_view name = FNames.back();
    FNames.pop_back();
    if (FStartTagOpen) {
      FText += " />";
    } else {
      FText += "</";
      FText += name;
      FText += '>';
    }
    // This is right for the parent too: its own start tag was closed when the child began, so the
    // parent will get a full end tag.
    FStartTagOpen = false;
  }
  void AppendTo(std::string& shapes) const { shapes += FText; }

private:
  void CloseStartTag() {
    if (FStartTagOpen) FText += '>';
    FStartTagOpen = false;
  }
  void StartAtt(std::string_view name) {
    FText += ' ';
    FText += name;
    FText += "=\"";
  }
  static bool NeedsPreserve(std::u16string_view text) {
    // A carriage return does not count as white space here. "a b" needs nothing, " a" and "a  b"
    // need the attribute, and the single spaces of an x:Anchor value such as "1, 15, 0, 2" do not.
    const auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; };
    if (text.empty()) return false;
    if (space(text.front()) || space(text.back())) return true;
    for (size_t i = 1; i < text.size(); ++i)
      if (space(text[i]) && space(text[i - 1])) return true;
    return false;
  }
  void AppendEscaped(std::u16string_view text) {
    // Printable ASCII with nothing to escape, the usual value, goes in as it is. An underscore
    // may start a sequence that needs escaping: such text takes the general way.
    const auto plain = [](char16_t c) {
      return c >= 0x20 && c < 0x7F && c != u'&' && c != u'<' && c != u'>' && c != u'"' && c != u'_';
    };
    if (std::all_of(text.begin(), text.end(), plain)) {
      // The test above leaves only units below 0x7F, for which UTF-16 and UTF-8 agree, so the cast
      // loses nothing.
      for (const char16_t c : text) FText += static_cast<char>(c);
      return;
    }
    // A scratch buffer kept between calls. It is cleared first because the XML writer's function
    // appends to it.
    FEscaped.clear();
    TXmlWriter::AppendEscaped(FEscaped, text);
    AppendUtf8(FEscaped);
  }
  void AppendUtf8(std::u16string_view text) {
    const size_t at = FText.size();
    // Grows the text to the largest size the conversion can need, converts in place, then trims it
    // to the bytes really written. With 10 bytes present and "é" to add, the final size is 12.
    FText.resize(at + morvaine::runtime::MaxUtf8Bytes(text.size()));
    FText.resize(at + morvaine::runtime::Utf16ToUtf8(text, FText.data() + at));
  }

  std::string FText;
  std::u16string FEscaped;
  // Names of the open elements, innermost last. These are views, so a name has to outlive its
  // element; the callers pass string literals.
  std::vector<std::string_view> FNames;
  // True from Start until the first text, markup, child or End. It decides between " />" and a
  // separate end tag.
  bool FStartTagOpen = false;
};

// A caption as escaped text in "font" elements, its line breaks as "br": raw markup would break
// the part on "&", "<" or a new line.
void WriteTextboxDiv(TVmlMarkup& m, const TRichString& text, int32_t hAlign, const TVevFont& defaultFont) {
  m.Start("div");
  // Codes other than 2 and 3, justified text among them, become left here; x:TextHAlign carries
  // the finer value.
  m.Att("style", hAlign == 2 ? "text-align:center" : hAlign == 3 ? "text-align:right" : "text-align:left");
  const std::u16string& value = text.Value();
  const std::span<const TRTFRun> runs = text.GetRuns();
  size_t start = 0;
  size_t run = 0;
  TVevFont font = defaultFont;
  // Splits the text at the run starts. "Hello" with one run at character 2 gives "He" in the
  // default font and "llo" in the run's font. When several runs start at or before the position,
  // the last of them wins. The next run then starts beyond the position, so the loop moves forward
  // each time. An empty text leaves the div without a font element.
  while (start < value.size()) {
    while (run < runs.size() && static_cast<size_t>(runs[run].FirstChar) <= start) font = runs[run++].Font;
    const size_t end = run < runs.size() ? std::min(value.size(), static_cast<size_t>(runs[run].FirstChar)) : value.size();
    m.Start("font");
    m.Att("face", font.Name);
    m.Att("size", Num(font.Size20));
    m.Att("color", "auto");
    std::u16string_view piece = std::u16string_view(value).substr(start, end - start);
    while (!piece.empty()) {
      // "a\r\nb" gives "a", a br element and "b". Without a line break the search gives npos, the
      // line is the whole rest and the loop stops. A break at the very end still writes its br.
      const size_t br = piece.find(u'\n');
      std::u16string_view line = piece.substr(0, br);
      if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
      if (!line.empty()) m.Raw(HtmlText(line));
      if (br == std::u16string_view::npos) break;
      m.Start("br");
      m.End();
      piece = piece.substr(br + 1);
    }
    m.End();
    start = end;
  }
  m.End();
}

} // namespace

bool TXlsxVmlWriter::HasLegacyObjects(const TSheet& sheet) {
  // Kept pictures are asked about first because they do not need a drawing. Notes are not counted:
  // a sheet with notes alone gives false, so a caller that wants the part for notes has to test
  // for them separately.
  if (HasKeptObjectPictures(sheet)) return true;
  const TDrawing* drawing = SheetDrawing(sheet);
  if (!drawing) return false;
  for (int32_t i = 0; i < drawing->ObjectCount(); ++i)
    if (AnyLegacyControl(drawing->ObjectContainer(i), IsDialogSheet(sheet))) return true;
  return false;
}

// Goes from the note to its client data record, up to the shape's container and down to the record
// holding the id. A missing link gives -1, which KeptShapeIds takes as no id.
int64_t TXlsxVmlWriter::NoteShapeId(const TSheet& sheet, const TNoteRecord& note) {
  const TDrawing* drawing = SheetDrawing(sheet);
  const TEscherClientDataRecord* client = drawing ? drawing->NoteShape(note) : nullptr;
  const auto* sp = client && client->Get_Parent() ? client->Get_Parent()->FindRec<TEscherSpRecord>() : nullptr;
  return sp ? sp->Get_ShapeId() : -1;
}

bool TXlsxVmlWriter::HasHeaderImages(const TSheet& sheet) {
  const auto* drawing = dynamic_cast<const TDrawing*>(sheet.HeaderImage.get());
  // A header drawing without pictures counts as none.
  return drawing && !drawing->IsEmpty() && drawing->ImageCount() > 0;
}

void TXlsxVmlWriter::WriteLegacyDrawingPart(bool headerFooter, TSheet& sheet, std::u16string_view sheetUri,
                                            int32_t relNumber, int32_t vmlNumber) {
  const std::u16string partName = u"/xl/drawings/vmlDrawing" + Num(vmlNumber) + u".vml";
  FDataStream.CreatePart(partName, VmlContentType);
  // Ties the sheet to the part just created, under the relationship number the caller chose.
  FDataStream.CreateRelationshipFromUri(sheetUri, VmlRelType, relNumber);
  FDataStream.WriteStartDocument(u"xml", u"", u"");
  // The shapes from TVmlMarkup arrive as raw text with the prefixes v, o and x already in their
  // names. Without these three declarations on the root, those names would be unbound and the part
  // would not be readable XML.
  FDataStream.WriteAtt(u"xmlns", u"v", u"", XlsxVmlWriterVmlNs);
  FDataStream.WriteAtt(u"xmlns", u"o", u"", XlsxVmlWriterOfficeNs);
  FDataStream.WriteAtt(u"xmlns", u"x", u"", XlsxVmlWriterExcelNs);
  {
    // Names written below without a prefix, such as "stroke" or "shape", go out under v. The
    // braces end the scope before the document is closed.
    TDefaultPrefixScope prefix(FDataStream, u"v");
    if (headerFooter) WriteLegacyDrawingHFObjects(sheet, partName);
    else {
      // Runs first and leaves FShapes empty, so the pictures that follow can write straight to the
      // stream.
      WriteLegacyDrawingObjects(sheet);
      WriteKeptObjectPictures(sheet, partName);
    }
  }
  FDataStream.WriteEndDocument();
}

// ---- notes and controls

void TXlsxVmlWriter::WriteLegacyDrawingObjects(TSheet& sheet) {
  TDrawing* drawing = SheetDrawing(sheet);
  // Kept pictures do not depend on this, as their method is called separately.
  if (!drawing) return;
  // The shape types the boxes below refer to: the text box of notes and the control box.
  for (const std::u16string_view spt : {u"202", u"201"}) {
    FDataStream.WriteStartElement(u"shapetype", u"v", false, XlsxVmlWriterVmlNs);
    // Written as _x0000_t202 and _x0000_t201, the names the type attribute in WriteLegacyObject
    // points at. The two places have to change together.
    FDataStream.WriteAtt(u"id", std::u16string(1, u'\0') + u"t" + std::u16string(spt));
    FDataStream.WriteAtt(u"coordsize", u"21600,21600");
    FDataStream.WriteAtt(u"o", u"spt", XlsxVmlWriterOfficeNs, spt);
    FDataStream.WriteAtt(u"path", u"m,l,21600r21600,l21600,xe");
    FDataStream.WriteStartElement(u"stroke", false);
    FDataStream.WriteAtt(u"joinstyle", u"miter");
    FDataStream.WriteEndElement();
    FDataStream.WriteStartElement(u"path", false);
    FDataStream.WriteAtt(u"gradientshapeok", u"t");
    FDataStream.WriteAtt(u"o", u"connecttype", XlsxVmlWriterOfficeNs, u"rect");
    FDataStream.WriteEndElement();
    FDataStream.WriteEndElement();
  }

  if (sheet.Notes)
    for (const TNoteList::TNoteAt& at : sheet.Notes->All()) {
      TEscherClientDataRecord* client = drawing->NoteShape(*at.Note);
      // The cell passed here is what makes WriteLegacyObject treat the shape as a note. A note
      // without a shape is skipped.
      if (client && client->Get_Parent()) WriteLegacyObject(sheet, *client->Get_Parent(), at.Row, at.Col);
    }
  // An object of the note type is refused by IsLegacyControl, so a note's shape met on this walk
  // is not written a second time.
  for (int32_t i = 0; i < drawing->ObjectCount(); ++i)
    if (TEscherContainerRecord* container = drawing->ObjectContainer(i)) WriteLegacyGroup(sheet, *drawing, *container);
  // Sends what is left below the size of a full piece, before other elements follow in the part.
  WriteShapes();
}

// Flattens groups: the controls inside are written as shapes of their own and no group element
// appears. Shapes that are not form controls are passed over.
void TXlsxVmlWriter::WriteLegacyGroup(TSheet& sheet, TDrawing& drawing, TEscherContainerRecord& container) {
  if (dynamic_cast<TEscherSpgrContainerRecord*>(&container)) {
    // The group's own shape comes first; its members follow.
    for (int32_t i = 1; i < container.ContainedRecords->Get_Count(); ++i)
      if (auto* child = dynamic_cast<TEscherContainerRecord*>(container.ContainedRecords->Get_Item(i)))
        WriteLegacyGroup(sheet, drawing, *child);
    return;
  }
  // The -1 in place of a cell marks a control.
  if (IsLegacyControl(RUrObj::OfShape(&container), IsDialogSheet(sheet))) WriteLegacyObject(sheet, container, -1, -1);
}

// Composes one shape: its attributes, then stroke, shadow, path and text box, and last the client
// data that makes it a note or a control. A row of 0 or more means a note. The records looked up
// here may be missing, so each one is tested before use; without options the shape counts as
// visible, and without an object record or cell it gets no client data.
void TXlsxVmlWriter::WriteLegacyObject(TSheet& sheet, TEscherContainerRecord& shape, int32_t row, int32_t col) {
  const bool isNote = row >= 0;
  const RUrObj* obj = RUrObj::OfShape(&shape);
  const int32_t type = isNote ? XlsxVmlWriterNoteType : obj ? obj->Get_ObjType() : -1;
  const auto* sp = shape.FindRec<TEscherSpRecord>();
  const TEscherOPTRecord* opt = shape.FindRec<TEscherOPTRecord>();
  const auto* anchorRecord = shape.FindRec<TEscherImageAnchorRecord>();
  const auto* box = shape.FindRec<TEscherClientTextBoxRecord>();
  const TTXO* txo = box ? box->Txo() : nullptr;

  TVmlMarkup m;
  m.Start("v:shape");
  const std::u16string name = opt ? opt->Get_ShapeName() : std::u16string();
  const int64_t shapeId = sp ? sp->Get_ShapeId() : 0;
  // A shape 1025 named "Button 1" gets the name as id and _x0000_s1025 as o:spid. Without a name,
  // _x0000_s1025 becomes the id and there is no o:spid. A shape with neither a name nor a positive
  // id gets no id at all.
  if (!name.empty()) m.Att("id", name);
  else if (shapeId > 0) m.Att("id", NameId(shapeId));
  if (!name.empty() && shapeId > 0) m.Att("o:spid", NameId(shapeId));
  // Already in its escaped form, so it takes the ASCII overload; the general escaping could take
  // the underscore sequence for text that has to be escaped again.
  m.Att("type", isNote ? "#_x0000_t202" : "#_x0000_t201");
  if (opt) m.Att("alt", opt->GetString(0x0381));
  const IShapeFillPtr fill = opt ? opt->GetFillColor(&FXls, true) : nullptr;
  // Three outcomes: an explicit lack of fill writes "f", a solid fill writes its colour, and
  // another kind of fill or a missing one writes neither, which leaves the format's default.
  if (fill && !fill->Get_HasFill()) m.Att("filled", "f");
  else if (const TDrawingColor* color = fill ? SolidColor(fill->Get_FillStyle()) : nullptr)
    m.Att("fillcolor", ColorString(*color, FXls));
  const IShapeLinePtr line = opt ? opt->GetLine(&FXls) : nullptr;
  // The same three outcomes as for the fill; a line without a style also writes nothing.
  if (line && !line->Get_HasLine()) m.Att("stroked", "f");
  else if (line && line->Get_LineStyle())
    if (const TDrawingColor* color = SolidColor(line->Get_LineStyle()->Get_Fill()))
      m.Att("strokecolor", ColorString(*color, FXls));
  const bool visible = opt ? opt->Get_Visible() : true;
  // The style holds no coordinates; the place and size come from x:Anchor below.
  m.Att("style", visible ? "position:absolute" : "position:absolute;visibility:hidden");
  // A control takes its outline from its shape type: readers take a box with a path of its own
  // for a drawn shape rather than a control.
  if (isNote) {
    m.Att("coordsize", "21600,21600");
    // A rectangle in a space of 21600 by 21600: from 0,0 down to 0,21600, right by 21600, up to
    // 21600,0 and closed.
    m.Att("path", "m,l,21600r21600,l21600,xe");
  }
  m.Att("o:spt", isNote ? "202" : "201");
  m.Att("o:insetmode", "auto");

  m.Start("v:stroke");
  m.Att("joinstyle", "miter");
  m.End();
  if (isNote) {
    m.Start("v:shadow");
    m.Att("on", "t");
    m.Att("color", "black");
    m.Att("obscured", "t");
    m.End();
  }
  m.Start("v:path");
  if (isNote) {
    m.Att("gradientshapeok", "t");
    m.Att("o:connecttype", "none");
  } else {
    m.Att("o:extrusionok", "f");
    m.Att("o:connecttype", "rect");
  }
  m.End();

  // The text box: a note's text lives in the comments part, a control's caption here.
  m.Start("v:textbox");
  std::string style = "mso-direction-alt:auto";
  if (opt && opt->GetBool(0x00BF, uint16_t{0x2}, false)) style += ";mso-fit-shape-to-text:t";
  const int32_t rotation = txo ? txo->Get_TextRotation() : 0;
  // A rotation of 0, used also when there is no text record, adds no layout-flow, and neither does
  // a code above 3, so the text stays horizontal.
  if (rotation == 1) style += ";layout-flow:vertical;mso-layout-flow-alt:bottom-to-top";
  else if (rotation == 2) style += ";layout-flow:vertical";
  else if (rotation == 3) style += ";layout-flow:vertical;mso-layout-flow-alt:top-to-bottom";
  m.Att("style", std::string_view(style));
  if (txo) {
    if (isNote) {
      m.Start("div");
      m.Att("style", "text-align:left");
      m.End();
    } else {
      WriteTextboxDiv(m, TDrawing::GetTxoText(*txo, FXls), txo->GetHAlignCode(), FXls.GetDefaultFont());
    }
  }
  m.End();

  const std::u16string_view typeName = ObjectTypeName(type);
  if (!typeName.empty()) {
    m.Start("x:ClientData");
    m.Att("ObjectType", typeName);
    if (anchorRecord) {
      const TClientAnchor anchor = anchorRecord->GetAnchor();
      // These two elements mark exceptions, so their presence means the opposite of what their
      // names suggest. An anchor that moves and resizes writes neither, one that does neither
      // writes both, and the case in between writes just x:SizeWithCells.
      if (anchor.AnchorType == TVevAnchorType::NoMoveNoResize) m.Element("x:MoveWithCells", u"");
      if (anchor.AnchorType != TVevAnchorType::MoveAndResize) m.Element("x:SizeWithCells", u"");
      RowColSize sizes(FXls.Get_ScreenScaling(), FXls.Get_HeightCorrection(), FXls.Get_WidthCorrection(), &sheet);
      // The incremented copy serves the pixel offsets alone; the columns and rows below are taken
      // from the anchor as it was.
      const TClientAnchor one = anchor.Inc();
      // A control's offsets follow the screen scaling and a note's do not. At a scaling of 125, an
      // offset of 10 becomes 12.5 and is rounded to 13 for a control, while a note keeps 10.
      const double factor = isNote ? 1.0 : FXls.Get_ScreenScaling() / 100.0;
      const auto px = [factor](int32_t v) { return Num(std::lround(v * factor)); };
      // Eight numbers: column, x offset, row and y offset of the top left corner, then the same
      // for the bottom right one.
      m.Element("x:Anchor", Num(anchor.Col1) + u", " + px(one.Dx1Pix(sizes)) + u", " + Num(anchor.Row1) + u", " +
                                px(one.Dy1Pix(sizes)) + u", " + Num(anchor.Col2) + u", " + px(one.Dx2Pix(sizes)) +
                                u", " + Num(anchor.Row2) + u", " + px(one.Dy2Pix(sizes)));
    }
    if (obj) {
      // From here on, mostly departures from the usual state are written: an unlocked object gets
      // "False" and a locked one gets nothing.
      if (!obj->Get_IsLocked()) m.Element("x:Locked", u"False");
      if (obj->Get_IsDefaultSize()) m.Element("x:DefaultSize", u"");
      if (!obj->Get_IsPrintable()) m.Element("x:PrintObject", u"False");
      if (obj->Get_IsDisabled()) m.Element("x:Disabled", u"");
      if (!obj->Get_IsAutoFill()) m.Element("x:AutoFill", u"False");
      if (!obj->Get_IsAutoLine()) m.Element("x:AutoLine", u"False");
      // Written for every state of a check box or radio button, the unchecked one included.
      if (type == 11 || type == 12) m.Element("x:Checked", Num(static_cast<int32_t>(obj->GetCheckbox())));
      if (!isNote) {
        const std::u16string link = obj->GetFmlaLinkXlsx(&FGlobals);
        if (!link.empty()) m.Element("x:FmlaLink", link);
        // The cell a label or edit box shows its text from.
        if ((type == TObjType::Label || type == TObjType::EditBox) && txo && txo->Get_IsLinkedText())
          m.Element("x:FmlaTxbx", TFormulaConvertInternalToText::AsString(txo->LinkedFormula->Tokens.get(), 0, 0,
                                                                          nullptr, &FGlobals, 0, true, false, false,
                                                                          true, nullptr));
      }
      if (type == TObjType::EditBox) {
        const TEditBoxProperties edit = obj->GetEditBoxProps();
        if (edit.Validation != 0) m.Element("x:VTEdit", Num(edit.Validation));
        if (edit.MultiLine) m.Element("x:MultiLine", u"");
        if (edit.VScroll) m.Element("x:VScroll", u"");
      }
      // Goes by the presence of the settings and not by the type, so another kind of object that
      // carries them writes them too.
      if (obj->HasSpinProps()) {
        const TSpinProperties spin = obj->GetSpinProps();
        m.Element("x:Val", Num(obj->GetObjectSpinValue(false, 0)));
        m.Element("x:Min", Num(spin.Min));
        m.Element("x:Max", Num(spin.Max));
        m.Element("x:Inc", Num(spin.Incr));
        m.Element("x:Page", Num(spin.Page));
        if (spin.Horizontal) m.Element("x:Horiz", u"");
        m.Element("x:Dx", Num(spin.Dx));
      }
      if (type == 18 || type == 20) {
        const std::u16string range = obj->GetFmlaRangeXlsx(&FGlobals);
        if (!range.empty()) m.Element("x:FmlaRange", range);
        // Written even when there is no range or selection.
        m.Element("x:Sel", Num(obj->GetObjectSelection()));
        const std::unique_ptr<TComboBoxProperties> combo = obj->GetComboProps();
        if (combo && combo->DropLines > 0) m.Element("x:DropLines", Num(combo->DropLines));
        const int32_t selType = obj->Get_SelectionType();
        // Type 0 writes nothing, 1 gives "Multi", 2 gives "Extend" and other values give "Single".
        if (selType != 0) m.Element("x:SelType", selType == 1 ? u"Multi" : selType == 2 ? u"Extend" : u"Single");
        std::u16string multi;
        const std::vector<bool> selected = obj->GetObjectMultiSelection();
        // Positions are counted from 1 in the file: items 0 and 2 selected out of three give
        // "1,3".
        for (size_t i = 0; i < selected.size(); ++i)
          if (selected[i]) multi += (multi.empty() ? u"" : u",") + Num(static_cast<int64_t>(i) + 1);
        if (!multi.empty()) m.Element("x:MultiSel", multi);
      }
      const std::u16string macro = obj->GetFmlaMacroXlsx(&FGlobals);
      if (!macro.empty()) m.Element("x:FmlaMacro", macro);
      // Lists and drop-downs have an element name of their own for the flat look.
      if (!isNote && !obj->GetObject3D()) m.Element(type == 18 || type == 20 ? "x:NoThreeD2" : "x:NoThreeD", u"");
      if (type == 12 && obj->GetRbFirstInGroup()) m.Element("x:FirstButton", u"");
    }
    if (txo) {
      static constexpr std::u16string_view hAlign[] = {u"", u"", u"Center", u"Right", u"", u"Justify", u"", u"Distributed"};
      static constexpr std::u16string_view vAlign[] = {u"", u"Center", u"Bottom", u"Justify", u"Distributed", u"", u"", u""};
      // The tables have eight entries and the mask keeps the index between 0 and 7. An empty entry
      // writes nothing, as for horizontal code 1 or vertical code 0, while horizontal code 2 gives
      // "Center" and vertical code 2 gives "Bottom".
      const std::u16string_view h = hAlign[txo->GetHAlignCode() & 7], v = vAlign[txo->GetVAlignCode() & 7];
      if (!h.empty()) m.Element("x:TextHAlign", h);
      if (!v.empty()) m.Element("x:TextVAlign", v);
      if (!txo->Get_LockText()) m.Element("x:LockText", u"False");
    }
    if (isNote) {
      // Ties the box to its cell. A control has no cell and skips this.
      m.Element("x:Row", Num(row));
      m.Element("x:Column", Num(col));
    }
    m.End();
  }
  m.End();
  m.AppendTo(FShapes);
  // Tested after a whole shape is added, so a piece can run past the limit but no shape is split
  // between two pieces.
  if (FShapes.size() >= ShapesPerWrite) WriteShapes();
}

void TXlsxVmlWriter::WriteShapes() {
  // Raw text bypasses the writer's tag stack, so what is gathered here has to be complete
  // elements.
  FDataStream.WriteRawUtf8(FShapes);
  FShapes.clear();
}

// ---- header and footer pictures

void TXlsxVmlWriter::WriteLegacyDrawingHFPreamble() {
  FDataStream.WriteStartElement(u"shapelayout", u"o", false, XlsxVmlWriterOfficeNs);
  FDataStream.WriteAtt(u"v", u"ext", XlsxVmlWriterVmlNs, u"edit");
  FDataStream.WriteStartElement(u"idmap", u"o", false, XlsxVmlWriterOfficeNs);
  FDataStream.WriteAtt(u"v", u"ext", XlsxVmlWriterVmlNs, u"edit");
  FDataStream.WriteAtt(u"data", u"1");
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
  // Comes before the pictures, which refer to this shape type by its id.
  WritePictureShapeType();
}

// The picture frame shared by header images and kept pictures; both point at it as "#" plus this
// id. A part holds one of the two kinds, so the id is defined once in it.
void TXlsxVmlWriter::WritePictureShapeType() {
  FDataStream.WriteStartElement(u"shapetype", u"v", false, XlsxVmlWriterVmlNs);
  FDataStream.WriteAtt(u"id", std::u16string(1, u'\0') + u"t75");
  FDataStream.WriteAtt(u"coordsize", u"21600,21600");
  FDataStream.WriteAtt(u"o", u"spt", XlsxVmlWriterOfficeNs, u"75");
  FDataStream.WriteAtt(u"o", u"preferrelative", XlsxVmlWriterOfficeNs, u"t");
  FDataStream.WriteAtt(u"path", u"m@4@5l@4@11@9@11@9@5xe");
  FDataStream.WriteAtt(u"filled", u"f");
  FDataStream.WriteAtt(u"stroked", u"f");
  FDataStream.WriteStartElement(u"stroke", false);
  FDataStream.WriteAtt(u"joinstyle", u"miter");
  FDataStream.WriteEndElement();
  // The position in this list is the number used after "@", here and in the path above, so adding
  // or moving an entry changes what the others refer to. "sum a b c" is a + b - c and "prod a b c"
  // is a * b / c. For a picture 100 pixels wide without a line, @3 is -0.5 and @4 is -108, while
  // @7 is -0.5, @8 is -108 and @9 is 21492: a frame moved by half a pixel.
  static constexpr std::u16string_view eqns[] = {
      u"if lineDrawn pixelLineWidth 0", u"sum @0 1 0",          u"sum 0 0 @1",
      u"prod @2 1 2",                   u"prod @3 21600 pixelWidth", u"prod @3 21600 pixelHeight",
      u"sum @0 0 1",                    u"prod @6 1 2",         u"prod @7 21600 pixelWidth",
      u"sum @8 21600 0",                u"prod @7 21600 pixelHeight", u"sum @10 21600 0"};
  FDataStream.WriteStartElement(u"formulas", false);
  for (const std::u16string_view eqn : eqns) {
    FDataStream.WriteStartElement(u"f", false);
    FDataStream.WriteAtt(u"eqn", eqn);
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
  FDataStream.WriteStartElement(u"path", false);
  FDataStream.WriteAtt(u"o", u"extrusionok", XlsxVmlWriterOfficeNs, u"f");
  FDataStream.WriteAtt(u"gradientshapeok", u"t");
  FDataStream.WriteAtt(u"o", u"connecttype", XlsxVmlWriterOfficeNs, u"rect");
  FDataStream.WriteEndElement();
  FDataStream.WriteStartElement(u"lock", u"o", false, XlsxVmlWriterOfficeNs);
  FDataStream.WriteAtt(u"v", u"ext", XlsxVmlWriterVmlNs, u"edit");
  // The default for shapes of this type; a header picture with an unlocked aspect ratio overrides
  // it with its own lock element.
  FDataStream.WriteAtt(u"aspectratio", u"t");
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
}

void TXlsxVmlWriter::WriteLegacyDrawingHFObjects(TSheet& sheet, std::u16string_view partName) {
  const auto* drawing = dynamic_cast<const TDrawing*>(sheet.HeaderImage.get());
  WriteLegacyDrawingHFPreamble();
  if (!drawing) return;
  // These count the pictures written, not the places looked at, so relationship ids and z-order
  // run from 1 without gaps.
  int32_t z = 0, relNumber = 0;
  for (int32_t kind = 0; kind < 3; ++kind)
    for (int32_t section = 0; section < 6; ++section) {
      std::vector<uint8_t> bytes;
      const TXlsImgType imageType = drawing->GetDrawingFromStream(kind, section, bytes);
      const std::u16string_view contentType = BackgroundContentType(imageType);
      // Skips a place without a picture and an image type that has no content type, before the
      // counters rise or a part is created.
      if (bytes.empty() || contentType.empty()) continue;
      const std::unique_ptr<THeaderOrFooterImageProperties> props =
          drawing->GetHeaderOrFooterImageProperties(kind, section);
      const TEscherOPTRecord* opt = drawing->FindHeaderOrFooterOpt(kind, section);
      // The picture's own part, related from this VML part.
      const std::u16string image = FDataStream.CreateUniqueUri(u"/xl/media/headerimage" + Num(++relNumber) +
                                                               std::u16string(BackgroundExtension(imageType)));
      // The name from CreateUniqueUri may differ from the one asked for, so the part and its
      // relationship both use this string.
      FDataStream.PushWritePart(image, contentType, std::move(bytes));
      const std::u16string relId = FDataStream.GetRId(relNumber);
      FDataStream.CreateRelationshipToUri(partName, TOpenXmlWriter::MakeRelativeUri(partName, image), 0,
                                          FDataStream.Namespaces().ImageRelType, relId);

      FDataStream.WriteStartElement(u"shape", false);
      // The id comes from the kind and section and tells which place the picture belongs to. The
      // shape's number goes to o:spid instead.
      FDataStream.WriteAtt(u"id", TDrawing::GetSectionString(kind, section));
      const auto* sp = opt && opt->Get_Parent() ? opt->Get_Parent()->FindRec<TEscherSpRecord>() : nullptr;
      if (sp) FDataStream.WriteAtt(u"o", u"spid", XlsxVmlWriterOfficeNs, NameId(sp->Get_ShapeId()));
      FDataStream.WriteAtt(u"type", u"#" + std::u16string(1, u'\0') + u"t75");
      // Pixels at 96 per inch, in points.
      const double width = props ? props->Anchor.Width * 72.0 / 96.0 : 0;
      // A height of 200 pixels gives 150pt. Without properties the size is 0.
      const double height = props ? props->Anchor.Height * 72.0 / 96.0 : 0;
      FDataStream.WriteAtt(u"style", u"position:absolute;margin-left:0;margin-top:0;width:" +
                                         Convert::ToString(InvariantCulture, width) + u"pt;height:" +
                                         Convert::ToString(InvariantCulture, height) + u"pt;z-index:" + Num(++z));
      if (props && !props->PreferRelativeSize) FDataStream.WriteAtt(u"o", u"preferrelative", XlsxVmlWriterOfficeNs, u"f");
      FDataStream.WriteStartElement(u"imagedata", false);
      FDataStream.WriteAtt(u"o", u"relid", XlsxVmlWriterOfficeNs, relId);
      if (props) {
        FDataStream.WriteAtt(u"o", u"title", XlsxVmlWriterOfficeNs, props->FileName);
        // Writes a value in units of 1/65536, marked by the "f": 16384 becomes "16384f", a
        // quarter. The default for gain is 65536, which is 1. A value equal to its default is left
        // out.
        const auto ff = [this](std::u16string_view name, int32_t value, int32_t defaultValue) {
          if (value != defaultValue) FDataStream.WriteAtt(name, Num(value) + u"f");
        };
        const TCropArea& crop = props->Get_CropArea();
        ff(u"croptop", crop.CropFromTop, 0);
        ff(u"cropbottom", crop.CropFromBottom, 0);
        ff(u"cropleft", crop.CropFromLeft, 0);
        ff(u"cropright", crop.CropFromRight, 0);
        ff(u"blacklevel", props->Brightness, 0);
        ff(u"gain", props->Contrast, 65536);
        ff(u"gamma", props->Gamma, 0);
        // A negative value means no transparent colour. Otherwise the colour is made opaque first:
        // 0x00FF00 becomes 0xFF00FF00.
        if (props->TransparentColor >= 0)
          FDataStream.WriteAtt(u"chromakey",
                               THtmlColors::GetColor(TUIColor::FromArgb(0xFF000000u | static_cast<uint32_t>(props->TransparentColor))));
        if (props->Grayscale) FDataStream.WriteAtt(u"grayscale", u"t");
        if (props->BiLevel) FDataStream.WriteAtt(u"bilevel", u"t");
      }
      FDataStream.WriteEndElement();
      FDataStream.WriteStartElement(u"lock", u"o", false, XlsxVmlWriterOfficeNs);
      FDataStream.WriteAtt(u"v", u"ext", XlsxVmlWriterVmlNs, u"edit");
      FDataStream.WriteAtt(u"rotation", u"t");
      if (props && !props->LockAspectRatio) FDataStream.WriteAtt(u"aspectratio", u"f");
      FDataStream.WriteEndElement();
      FDataStream.WriteEndElement();
    }
}

// ---- pictures of kept OLE objects and ActiveX controls

namespace {
std::u16string_view PictureExtension(std::u16string_view contentType) {
  static constexpr std::pair<std::u16string_view, std::u16string_view> extensions[] = {
      {u"image/x-emf", u".emf"}, {u"image/x-wmf", u".wmf"}, {u"image/png", u".png"},   {u"image/jpeg", u".jpeg"},
      {u"image/gif", u".gif"},   {u"image/bmp", u".bmp"},   {u"image/tiff", u".tiff"}};
  for (const auto& [type, extension] : extensions)
    if (type == contentType) return extension;
  // The comparison is exact, so a type not listed gets this extension. The part is still
  // registered under its own content type.
  return u".bin";
}

// "/xl/media/image7.emf" for "/xl/media/image6.emf".
std::u16string NextName(std::u16string_view name) {
  // Without a dot the search gives npos, which is cut to the length, and the number is then looked
  // for at the end of the name.
  const size_t dot = std::min(name.rfind(u'.'), name.size());
  // Walks back over at most nine digits, so the number cannot overflow. "image99.png" becomes
  // "image100.png", and "image.png", with no digits, counts as 0 and becomes "image1.png".
  size_t start = dot;
  while (start > 0 && name[start - 1] >= u'0' && name[start - 1] <= u'9' && dot - start < 9) --start;
  int64_t n = 0;
  for (size_t i = start; i < dot; ++i) n = n * 10 + (name[i] - u'0');
  return std::u16string(name.substr(0, start)) + Num(n + 1) + std::u16string(name.substr(dot));
}
} // namespace

namespace {
// Gathers the shape ids at every depth, those of the groups' own shapes included. A null record
// fails both casts and adds nothing.
void CollectShapeIds(const TEscherRecord* record, std::set<int64_t>& ids) {
  const auto* container = dynamic_cast<const TEscherContainerRecord*>(record);
  if (!container) {
    if (const auto* sp = dynamic_cast<const TEscherSpRecord*>(record)) ids.insert(sp->Get_ShapeId());
    return;
  }
  for (int32_t i = 0; i < container->ContainedRecords->Get_Count(); ++i)
    CollectShapeIds(container->ContainedRecords->Get_Item(i), ids);
}
} // namespace

// Maps the id of each kept control to the id it is written under, which differs only where a shape
// or note of the sheet already has it. With 1025 and 1026 taken and controls 1026 and 1030,
// counting goes on from 1030: 1026 becomes 1031 and 1030 stays.
std::map<int64_t, int64_t> TXlsxVmlWriter::KeptShapeIds(const TSheet& sheet) {
  std::map<int64_t, int64_t> result;
  if (!sheet.XlsxParts || sheet.XlsxParts->Controls.empty()) return result;
  std::set<int64_t> taken;
  if (const TDrawing* drawing = SheetDrawing(sheet)) {
    for (int32_t i = 0; i < drawing->ObjectCount(); ++i) CollectShapeIds(drawing->ObjectContainer(i), taken);
    if (sheet.Notes)
      for (const TNoteList::TNoteAt& at : sheet.Notes->All()) {
        const int64_t id = NoteShapeId(sheet, *at.Note);
        if (id >= 0) taken.insert(id);
      }
  }
  int64_t next = taken.empty() ? 0 : *taken.rbegin();
  // Starts above the controls' own ids as well, so a new id cannot collide with a control that
  // comes later in the loop.
  for (const auto& entry : sheet.XlsxParts->Controls) next = std::max(next, entry.first);
  for (const auto& entry : sheet.XlsxParts->Controls) {
    const int64_t id = taken.contains(entry.first) ? ++next : entry.first;
    taken.insert(id);
    result.emplace(entry.first, id);
  }
  return result;
}

bool TXlsxVmlWriter::HasKeptObjectPictures(const TSheet& sheet) {
  return sheet.XlsxParts && sheet.XlsxParts->HasLegacyPictures();
}

void TXlsxVmlWriter::WriteKeptObjectPictures(TSheet& sheet, std::u16string_view partName) {
  if (!HasKeptObjectPictures(sheet)) return;
  WritePictureShapeType();
  int32_t relNumber = 0;
  // Names given out in this call. If the first picture took image1.emf and CreateUniqueUri offers
  // it again, the insert fails, NextName turns it into image2.emf and the loop tries that.
  std::set<std::u16string> picked;
  const std::map<int64_t, int64_t> ids = KeptShapeIds(sheet);
  for (const auto& [shapeId, definition] : sheet.XlsxParts->Controls) {
    const TKeptLegacyPicture* picture = definition->LegacyPicture.get();
    if (!picture) continue;
    FDataStream.WriteStartElement(u"shape", false);
    // KeptShapeIds has an entry for each control, those without a picture included, so this lookup
    // finds one.
    FDataStream.WriteAtt(u"id", NameId(ids.at(shapeId)));
    FDataStream.WriteAtt(u"type", u"#" + std::u16string(1, u'\0') + u"t75");
    FDataStream.WriteAtt(u"style", picture->Hidden ? u"position:absolute;visibility:hidden" : u"position:absolute");
    // A picture without data still gets its shape and client data, just no image.
    if (picture->Data && !picture->Data->empty()) {
      // Pushed parts take their names only when written: names picked here are kept apart too.
      std::u16string image = u"/xl/media/image1" + std::u16string(PictureExtension(picture->ContentType));
      while (!picked.insert(image = FDataStream.CreateUniqueUri(image)).second) image = NextName(image);
      // The bytes stay with the kept picture, unlike those of the header images, which are moved
      // from a local buffer.
      FDataStream.PushWritePart(image, picture->ContentType, *picture->Data);
      const std::u16string relId = FDataStream.GetRId(++relNumber);
      FDataStream.CreateRelationshipToUri(partName, TOpenXmlWriter::MakeRelativeUri(partName, image), 0,
                                          FDataStream.Namespaces().ImageRelType, relId);
      FDataStream.WriteStartElement(u"imagedata", false);
      FDataStream.WriteAtt(u"o", u"relid", XlsxVmlWriterOfficeNs, relId);
      FDataStream.WriteAtt(u"o", u"title", XlsxVmlWriterOfficeNs, picture->Title);
      FDataStream.WriteEndElement();
    }
    {
      // Puts the child elements under x in place of the v set for the whole part. The scope ends
      // before the shape itself is closed.
      TDefaultPrefixScope x(FDataStream, u"x");
      FDataStream.WriteStartElement(u"ClientData", u"x", false, XlsxVmlWriterExcelNs);
      FDataStream.WriteAtt(u"ObjectType", u"Pict");
      if (picture->MoveWithCells) FDataStream.WriteElement(u"MoveWithCells", u"");
      if (picture->SizeWithCells) FDataStream.WriteElement(u"SizeWithCells", u"");
      // The anchor is text kept with the picture and goes out as it stands, with no scaling.
      FDataStream.WriteElement(u"Anchor", picture->Anchor);
      FDataStream.WriteElement(u"CF", u"Pict");
      FDataStream.WriteEndElement();
    }
    FDataStream.WriteEndElement();
  }
}

} // namespace sarvex
