// Graphic frames of drawing parts that hold no chart: slicers and timelines, whose graphic data is
// kept as XML and written back unchanged, and web extensions, whose related package parts are
// kept whole.
#include <memory>
#include <string>

#include "sarvex/drawing/DrawingLegacy.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawingml/XlsxDrawingLoader.h"
#include "sarvex/xlsx/OpenXmlManager.h"

namespace sarvex {

namespace {
constexpr std::u16string_view Slicer2010Ns = u"http://schemas.microsoft.com/office/drawing/2010/slicer";
} // namespace

bool TXlsxDrawingLoader::ReadGraphicExtension(TObjectProperties& props, std::u16string_view uri) {
  TExtensionType kind;
  if (uri == Slicer2010Ns)
    // A slicer inside a choice of the 2012 slicer namespace is a table slicer.
    kind = FDataStream.AlternateContentNamespace() == OpenXmlNs::Slicer2012 ? TExtensionType::Slicer2012
                                                                            : TExtensionType::Slicer;
  else if (uri == OpenXmlNs::TimeSlicer2012)
    kind = TExtensionType::Timeline;
  else if (uri == OpenXmlNs::WebExtension2010)
    kind = TExtensionType::WebExtension;
  else
    return false;
  props.Extension = nullptr;

  if (kind == TExtensionType::WebExtension) {
    const std::u16string id = ReadWebExtensionRef();
    if (id.empty()) return true;
    std::shared_ptr<TPartsAndRelationships> parts = FDataStream.ReadAllParts(id);
    // A reference to a part the package lacks names nothing to keep.
    if (parts->Data || parts->Relationship.TargetMode == 1)
      props.Extension = std::make_unique<TXlsxWebExtension>(std::move(parts));
    return true;
  }
  // Each child with the namespaces it uses declared on it, so that the text stands on its own.
  std::u16string xml;
  ReadChildren([&] {
    std::u16string child;
    FDataStream.GetXml(child);
    xml += child;
    return true;
  });
  props.Extension = std::make_unique<TXlsxObjectExtension>(kind, std::move(xml));
  return true;
}

bool TXlsxDrawingLoader::ReadWebExtensionFallback(TObjectProperties& props, std::u16string_view localName) {
  if (localName != u"blipFill" || !props.Get_IsWebAddin()) return false;
  props.BlipFill = ReadBlipFill();
  return true;
}

bool TXlsxDrawingLoader::HoldWebExtension(const std::shared_ptr<TObjectProperties>& props) {
  if (!props->Get_IsWebAddin() || props->BlipFill || FDataStream.AlternateContentNamespace().empty()) return false;
  FHeldWebExtension = props;
  return true;
}

void TXlsxDrawingLoader::AddHeldWebExtension() {
  if (!FHeldWebExtension) return;
  const std::shared_ptr<TObjectProperties> held = std::move(FHeldWebExtension);
  FHeldWebExtension = nullptr;
  AddToDrawing(*held);
}

std::u16string TXlsxDrawingLoader::ReadWebExtensionRef() {
  std::u16string id;
  ReadChildren([&] {
    if (FDataStream.RecordLocalName() != u"webextensionref" ||
        FDataStream.RecordNamespace() != OpenXmlNs::WebExtension2010)
      return false;
    id = FDataStream.GetRelationship(u"id");
    FDataStream.FinishTag();
    return true;
  });
  return id;
}

} // namespace sarvex
