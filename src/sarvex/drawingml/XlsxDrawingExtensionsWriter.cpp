// Graphic frames of slicers, timelines and web extensions in drawing parts, each in alternate
// content with the shape or picture that readers without the extension show; and the package
// parts of the web extensions, written after all drawings.
#include "sarvex/drawingml/XlsxDrawingWriter.h"

#include "sarvex/drawing/DrawingLegacy.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/xlsx/OpenXmlManager.h"

namespace sarvex {

namespace {
constexpr std::u16string_view Slicer2010Ns = u"http://schemas.microsoft.com/office/drawing/2010/slicer";

// The "uri" of the graphic data of an extension kind.
std::u16string_view GraphicDataUri(TExtensionType kind) {
  // Both slicer kinds share one URI here; what tells them apart is the choice that
  // WriteExtensionDrawing opens. Kinds not listed give an empty URI.
  switch (kind) {
  case TExtensionType::Slicer:
  case TExtensionType::Slicer2012: return Slicer2010Ns;
  case TExtensionType::Timeline: return OpenXmlNs::TimeSlicer2012;
  case TExtensionType::WebExtension: return OpenXmlNs::WebExtension2010;
  default: return {};
  }
}
} // namespace

// Returns false before writing anything when the object is not a slicer or timeline, web
// extensions included, so the caller can still write it another way. On true the whole alternate
// content has been written, fallback shape included.
bool TXlsxDrawingWriter::WriteExtensionDrawing(const TEscherOPTRecord& opt, const RUrObj& obj) {
  const TXlsxObjectExtension* extension = obj.Get_Extension();
  const TExtensionType kind = extension ? extension->Kind : TExtensionType::None;
  if (kind != TExtensionType::Slicer && kind != TExtensionType::Slicer2012 && kind != TExtensionType::Timeline)
    return false;
  FDataStream.WriteStartAlternateContent();
  // The choice states what a reader must understand to use the frame, so it has to match the
  // extension kind.
  if (kind == TExtensionType::Slicer) FDataStream.WriteChoice(2, true);
  else if (kind == TExtensionType::Slicer2012) FDataStream.WriteChoice(u"sle15", OpenXmlNs::Slicer2012);
  else FDataStream.WriteChoice(u"tsle", OpenXmlNs::TimeSlicer2012);
  WriteExtensionFrame(opt, obj);
  // Closes the choice before the fallback is opened; the two are siblings. The two ends after
  // WriteShape close the fallback and then the alternate content.
  FDataStream.WriteEndElement();
  FDataStream.WriteChoice(0, true);
  WriteShape(opt, obj, false);
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
  return true;
}

// Nested like WriteExtensionDrawing, but the fallback is a picture and the kind is not checked
// here, so the caller must pass a web extension object.
void TXlsxDrawingWriter::WriteWebExtension(const TEscherOPTRecord& opt, const RUrObj& obj) {
  FDataStream.WriteStartAlternateContent();
  FDataStream.WriteChoice(u"we", OpenXmlNs::WebExtension2010);
  WriteExtensionFrame(opt, obj);
  FDataStream.WriteEndElement();
  FDataStream.WriteChoice(0, true);
  WritePic(opt, obj);
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
}

// Opens the frame and stops inside graphicData, with graphicFrame, graphic and graphicData still
// open. The caller writes the content and then three end elements, as WriteChartFrame and
// WriteExtensionFrame do.
void TXlsxDrawingWriter::WriteGraphicFrameStart(const TEscherOPTRecord& opt, const RUrObj& obj, std::u16string_view uri) {
  FDataStream.WriteStartElement(u"graphicFrame", false);
  FDataStream.WriteAtt(u"macro", obj.GetFmlaMacroXlsx(FGlobals), true);
  FDataStream.WriteAtt(u"fPublished", obj.Get_IsPublished(), false);
  FDataStream.WriteStartElement(u"nvGraphicFramePr", false);
  WriteCNvPr(opt, obj);
  FDataStream.WriteStartElement(u"cNvGraphicFramePr", false);
  if (opt.Get_LockAspectRatio()) {
    FDataStream.WriteStartElement(u"graphicFrameLocks", u"a", false);
    FDataStream.WriteAtt(u"noChangeAspect", true);
    FDataStream.WriteEndElement();
  }
  // Closes cNvGraphicFramePr, then nvGraphicFramePr. The graphicFrameLocks child exists only when
  // the aspect ratio is locked.
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
  WriteXfrm(opt, {});
  FDataStream.WriteStartElement(u"graphic", u"a", false);
  FDataStream.WriteStartElement(u"graphicData", u"a", false);
  FDataStream.WriteAtt(u"uri", uri);
}

// Fills the frame in one of two ways: the kept XML is copied out as it stands, or, for a web
// extension, a reference is written and its parts are queued. An extension that fits neither
// leaves graphicData without a child.
void TXlsxDrawingWriter::WriteExtensionFrame(const TEscherOPTRecord& opt, const RUrObj& obj) {
  const TXlsxObjectExtension* extension = obj.Get_Extension();
  WriteGraphicFrameStart(opt, obj, GraphicDataUri(extension ? extension->Kind : TExtensionType::None));
  if (obj.IsExtension()) FDataStream.WriteRaw(extension->Xml);
  else if (const auto* web = dynamic_cast<const TXlsxWebExtension*>(extension)) WriteWebExtensionRef(*web);
  // Ends the three elements left open by WriteGraphicFrameStart.
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
}

// Writes the reference into the drawing at once but only queues the parts it points to, since the
// writer is still in the middle of the drawing part.
void TXlsxDrawingWriter::WriteWebExtensionRef(const TXlsxWebExtension& extension) {
  FDataStream.WriteStartElement(u"webextensionref", u"we", false, OpenXmlNs::WebExtension2010);
  const std::u16string id = FDataStream.GetRId(++RelationshipCounter);
  FDataStream.WriteAtt(u"r", u"id", FDataStream.Namespaces().RelationshipsNamespace, id);
  FDataStream.WriteEndElement();
  // The id and the URI of the current part are stored together because the id has meaning only
  // within that part, and the writer will have moved on when the queue is written.
  PendingWebExtensions.push_back({id, FDataStream.Get_CurrentUri(), extension.Parts});
}

// Hands the stored id to WriteAllParts, so that the parts are written under the id the drawing
// already refers to. The counter also moves on for an entry without parts.
void TXlsxDrawingWriter::WritePendingWebExtensions() {
  for (const TXlsxWebExtAndUri& pending : PendingWebExtensions) {
    if (pending.Parts) FDataStream.WriteAllParts(pending.RId, pending.Uri, *pending.Parts);
    ++RelationshipCounter;
  }
}

} // namespace sarvex
