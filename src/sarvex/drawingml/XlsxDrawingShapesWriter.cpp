// The element inside an anchor of a drawing part: shapes, pictures and groups with their
// non-visual properties, hyperlinks, shape properties, transform and style references.
#include <algorithm>

#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/Txo.h"
#include "sarvex/drawingml/XlsxDrawingWriter.h"
#include "sarvex/formula/FormulaConvertInternalToText.h"
#include "sarvex/styles/ShapeType.h"

namespace sarvex {

namespace {
// Writes the shapes, pictures and groups of a drawing part from their Escher option records and
// OBJ data. WriteShape, WritePic and WriteGroup each open their element, write the non-visual
// properties through WriteCNvPr, and go on to transform, geometry, fill and line in the order the
// schema asks for. The option record supplies the look and its parent container the flips, anchors
// and group membership. All methods write to one stream, so start and end elements must pair up,
// and a default prefix scope must end before elements of the outer namespace follow. Hyperlinks
// also draw on the writer's running relationship counter.
constexpr std::u16string_view XlsxDrawingShapesWriterCompatExtUri = u"{63B3BB69-23CF-44E3-9099-C40C66FF867C}";
constexpr std::u16string_view ShadowObscuredUri = u"{53640926-AAD7-44D8-BBD7-CCE9431645EC}";
constexpr std::u16string_view CameraToolUri = u"{84589F7E-364E-4C9E-8A38-B11213B215E9}";
// The shape type for which WriteSpPr asks for fill and line without the shape defaults.
constexpr int32_t PictureFrame = 75;

// Null when the record has no parent or one of another kind; callers test for that.
const TEscherSpContainerRecord* ShapeContainer(const TEscherOPTRecord& opt) {
  return dynamic_cast<const TEscherSpContainerRecord*>(opt.Get_Parent());
}

// A picture fill made from the options names its picture by its 0-based place in the store; the
// media parts number the store's pictures from 1.
IFillStylePtr StoreNumbered(const IFillStylePtr& fill) {
  const auto* picture = dynamic_cast<const TBlipFill*>(fill.get());
  const IBlipPtr blip = picture ? picture->Get_Blip() : nullptr;
  // Fills that are not pictures, and pictures with no place in the store, go back unchanged.
  if (!blip || blip->Get_BStorePos() < 0) return fill;
  // A new fill is built so that the one in the options keeps its 0-based place. Place 0 becomes 1
  // here; everything else is carried over.
  return TBlipFill_Create(picture->Get_Dpi(), picture->Get_RotateWithShape(),
                          TBlip_Create(blip->Get_CompressionState(), blip->Get_PictureData(), blip->Get_ImageFileName(),
                                       blip->Get_ContentType(), blip->Get_Transforms(), blip->Get_BStorePos() + 1,
                                       blip->Get_Link()),
                          picture->Get_SourceRect(), picture->Get_FillMode() ? picture->Get_FillMode()->Copy() : nullptr);
}

// The id as the legacy shape name reads it: U+0000, "s" and the id, the first character written
// as the XML writer escapes a control character.
std::u16string EscapedLegacyName(int64_t shapeId) { return u"_x0000_s" + Convert::ToString(shapeId); }

std::u16string LinkedCellText(const TTXO* txo, const IFormulaGlobals* globals) {
  // The empty result also tells WriteShape that the text is not linked to a cell.
  if (!txo || !txo->Get_IsLinkedText()) return {};
  return TFormulaConvertInternalToText::AsString(txo->LinkedFormula->Tokens.get(), 0, 0, nullptr, globals, 0, true,
                                                 false, false, true, nullptr);
}
} // namespace

IShapeGeomPtr TXlsxDrawingWriter::ShapeGeometry(const TEscherOPTRecord& opt) const {
  // Options that do not come from the 2007 format may describe a freeform in their own properties.
  // If none can be made from them, the general geometry below is used.
  if (!opt.Is2007() && opt.Has(0x145))
    if (IShapeGeomPtr freeform = GetFreeformGeom(opt)) return freeform;
  return opt.GetGeom(FSizes);
}

int64_t TXlsxDrawingWriter::ShapeIdOf(const TEscherOPTRecord& opt) {
  // A negative id means the record has none, and the stored ShapeId stands in. Names, "id" and
  // "spid" all go through here, so they agree for one shape.
  const int64_t id = opt.GetShapeId();
  return id >= 0 ? id : opt.ShapeId;
}

std::u16string TXlsxDrawingWriter::DefaultObjectName(const TEscherOPTRecord& opt, const RUrObj& obj) {
  std::u16string_view type;
  // A picture that stands for a control or embedded object is called "Object", not by its picture
  // type. With id 1025 the name becomes "Object 1025".
  if (obj.Get_ObjType() == TObjType::Picture && obj.Get_IsActiveXOrFormControlOrOle()) type = u"Object";
  else if (obj.Get_ObjType() == TObjType::MsoDrawing) type = TShapeTypeRTTI(static_cast<TShapeType>(opt.Get_ShapeType()));
  else type = TObjectTypeRTTI(static_cast<TObjectType>(obj.Get_ObjType()));
  return std::u16string(type) + u" " + Convert::ToString(ShapeIdOf(opt));
}

void TXlsxDrawingWriter::WriteShape(const TEscherOPTRecord& opt, const RUrObj& obj, bool controlOrComment) {
  const TTXO* txo = opt.GetTXO();
  // Worked out once, because it serves both as the attribute and as the sign of linked text for
  // WriteTxBody.
  const std::u16string link = LinkedCellText(txo, FGlobals);
  FDataStream.WriteStartElement(u"sp", false);
  FDataStream.WriteAtt(u"macro", obj.GetFmlaMacroXlsx(FGlobals), true);
  FDataStream.WriteAtt(u"fPublished", obj.Get_IsPublished(), false);
  FDataStream.WriteAtt(u"textlink", link, true);
  // The children must come in the order non-visual properties, shape properties, style, text body.
  FDataStream.WriteStartElement(u"nvSpPr", false);
  WriteCNvPr(opt, obj);
  FDataStream.WriteStartElement(u"cNvSpPr", false);
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
  WriteSpPr(opt);
  WriteStyle(opt);
  // The third argument is true for text taken from a cell and for comments.
  WriteTxBody(txo, opt, !link.empty() || obj.Get_ObjType() == TObjType::Comment, controlOrComment);
  FDataStream.WriteEndElement();
}

void TXlsxDrawingWriter::WriteCNvPr(const TEscherOPTRecord& opt, const RUrObj& obj) {
  const bool strict = FDataStream.Namespaces().Strict;
  // An embedded object written as its picture is shown as a picture.
  const bool control = obj.Get_IsFormControl() || WritesAsControl(opt, obj);
  FDataStream.WriteStartElement(u"cNvPr", false);
  FDataStream.WriteAtt(u"id", ShapeIdOf(opt));
  std::u16string name = opt.Get_ShapeName();
  // An unnamed shape gets a name made from its type and id.
  if (name.empty()) name = DefaultObjectName(opt, obj);
  FDataStream.WriteAtt(u"name", name);
  FDataStream.WriteAtt(u"descr", opt.GetString(0x381), true);
  // Outside strict files a control is marked hidden even when it is visible; the extension below
  // then ties it to its legacy shape.
  FDataStream.WriteAtt(u"hidden", !opt.Get_Visible() || (control && !strict), false);
  FDataStream.WriteAtt(u"title", opt.Title, true);
  WriteDrawingHLink(u"hlinkClick", opt.GetRawHLinkClick());
  WriteDrawingHLink(u"hlinkHover", opt.GetRawHLinkHover());
  // One extension list after the hyperlinks, as the schema has it.
  if (control && !strict) {
    FDataStream.WriteStartElement(u"extLst", u"a", false);
    FDataStream.WriteStartElement(u"ext", u"a", false);
    FDataStream.WriteAtt(u"uri", XlsxDrawingShapesWriterCompatExtUri);
    FDataStream.WriteStartElement(u"compatExt", u"a14", false, OpenXmlNs::DrawingML2010);
    // The name already holds its escape, so it is written raw: id 1025 gives "_x0000_s1025".
    FDataStream.WriteAttRaw(u"", u"", u"spid", EscapedLegacyName(ShapeIdOf(opt)));
    FDataStream.WriteEndElement();
    FDataStream.WriteEndElement();
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

void TXlsxDrawingWriter::WriteDrawingHLink(std::u16string_view elementName, const TDrawingHyperlink& link) {
  // Also guards the look at the first character of the address below.
  if (link.Url.empty()) return;
  FDataStream.WriteStartElement(elementName, u"a", false);
  // The counter is raised first, so each link gets a number of its own. The relationship and the
  // "r:id" attribute must carry this same id.
  const std::u16string id = FDataStream.GetRId(++RelationshipCounter);
  // An address starting with "#" is a place inside the workbook and gets target mode 0; any other
  // address is external, mode 1.
  FDataStream.CreateRelationshipToUri(link.Url, link.Url[0] == u'#' ? 0 : 1, FDataStream.Namespaces().HyperlinkRelType,
                                      id);
  FDataStream.WriteAtt(u"r", u"id", FDataStream.Namespaces().RelationshipsNamespace, id);
  FDataStream.WriteAtt(u"action", link.Action, true);
  FDataStream.WriteAtt(u"tgtFrame", link.TargetFrame, true);
  FDataStream.WriteAtt(u"tooltip", link.Tooltip, true);
  FDataStream.WriteAtt(u"history", link.History, true);
  FDataStream.WriteAtt(u"highlightClick", link.HighlightClick, false);
  FDataStream.WriteAtt(u"endSnd", link.EndSound, false);
  FDataStream.WriteEndElement();
}

void TXlsxDrawingWriter::WriteSpPr(const TEscherOPTRecord& opt) {
  // Holds the modes from code 2 on, so the index is the code less 2: 2 gives "gray" and 10 gives
  // "hidden". Codes 0 and 1 write no attribute. The numbers agree with the table ReadSpPr uses.
  static constexpr std::u16string_view bwModes[] = {u"gray",     u"ltGray",     u"invGray", u"grayWhite", u"blackGray",
                                                    u"blackWhite", u"black", u"white",   u"hidden"};
  FDataStream.WriteStartElement(u"spPr", false);
  const int32_t bw = opt.Get_BwMode();
  if (bw >= 2 && bw <= 10) FDataStream.WriteAtt(u"bwMode", bwModes[bw - 2]);
  // Set after "spPr" is opened, so that element keeps the drawing's own prefix and its children
  // get "a".
  TDefaultPrefixScope prefix(FDataStream, u"a");
  // Empty child bounds mean no child rectangle: this is not a group.
  WriteXfrm(opt, {});
  WriteGeom(ShapeGeometry(opt));
  const bool shapeDefaults = opt.Get_ShapeType() != PictureFrame;
  // Three cases: not filled writes the stored style or an explicit "noFill"; filled with a style
  // writes that style; filled without one writes nothing, which leaves the fill to the theme
  // reference in the style element.
  if (const IShapeFillPtr fill = opt.GetFillColor(Xls, shapeDefaults)) {
    if (!fill->Get_HasFill()) WriteFill(fill->Get_FillStyle() ? fill->Get_FillStyle() : TNoFill_Create(), false);
    else if (fill->Get_FillStyle()) WriteFill(StoreNumbered(fill->Get_FillStyle()), true);
  }
  if (const IShapeLinePtr line = opt.GetLine(Xls, false, shapeDefaults, false, 0)) {
    // The missing line has to be stated, since leaving out "ln" would let the theme's line show.
    if (!line->Get_HasLine()) {
      FDataStream.WriteStartElement(u"ln", false);
      FDataStream.WriteStartElement(u"noFill", false);
      FDataStream.WriteEndElement();
      FDataStream.WriteEndElement();
    } else if (line->Get_LineStyle()) {
      WriteLn(line->Get_LineStyle());
    }
  }
  // The effects were kept as XML and go out as they are, between the line and the extension list.
  if (!opt.GetRawEffectProps().Xml.empty()) FDataStream.WriteRaw(opt.GetRawEffectProps().Xml);
  // Bit 0 is the flag that ReadSpPrExt sets; it is written only when true. The extension list has
  // to be the last child.
  if (opt.GetBool(0x23F, uint16_t{0x1}, false)) {
    FDataStream.WriteStartElement(u"extLst", false);
    FDataStream.WriteStartElement(u"ext", false);
    FDataStream.WriteAtt(u"uri", ShadowObscuredUri);
    FDataStream.WriteStartElement(u"shadowObscured", u"a14", false, OpenXmlNs::DrawingML2010);
    FDataStream.WriteAtt(u"val", true);
    FDataStream.WriteEndElement();
    FDataStream.WriteEndElement();
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

// The child bounds are either empty or left, top, right, bottom of a group's inner coordinate
// space.
void TXlsxDrawingWriter::WriteXfrm(const TEscherOPTRecord& opt, const std::vector<int64_t>& childBounds) {
  const TEscherSpContainerRecord* container = ShapeContainer(opt);
  // Without a container or its shape record there are no flips.
  const int64_t flags = container && container->Sp ? container->Sp->Get_Flags() : 0;
  const bool flipH = (flags & TSpFlags::FlipH) != 0;
  const bool flipV = (flags & TSpFlags::FlipV) != 0;
  FDataStream.WriteStartElement(u"xfrm", false);
  double rotation = opt.Get_Rotation();
  // Undoes the negation made when the transform was read: a stored -90 with one flip is written as
  // 90. With both flips or neither the angle is unchanged.
  if (flipH != flipV) rotation = -rotation;
  FDataStream.WriteAttAsAngle(u"rot", rotation, 0);
  FDataStream.WriteAtt(u"flipH", flipH, false);
  FDataStream.WriteAtt(u"flipV", flipV, false);
  TDefaultPrefixScope prefix(FDataStream, u"a");
  std::vector<int64_t> bounds{0, 0, 0, 0};
  // The shape's own child anchor comes first. A group without one uses its child bounds for the
  // outer rectangle too, so its members keep their scale. Otherwise everything is zero.
  if (container && container->ChildAnchor) bounds = container->ChildAnchor->Get_Bounds64();
  else if (childBounds.size() == 4) bounds = childBounds;
  const auto rect = [this](std::u16string_view offName, std::u16string_view extName, const std::vector<int64_t>& b) {
    FDataStream.WriteStartElement(offName, false);
    FDataStream.WriteAtt(u"x", b[0]);
    FDataStream.WriteAtt(u"y", b[1]);
    FDataStream.WriteEndElement();
    FDataStream.WriteStartElement(extName, false);
    // The bounds are edges, the file wants a size: {100, 200, 400, 250} gives x 100, y 200, cx
    // 300, cy 50.
    FDataStream.WriteAtt(u"cx", b[2] - b[0]);
    FDataStream.WriteAtt(u"cy", b[3] - b[1]);
    FDataStream.WriteEndElement();
  };
  rect(u"off", u"ext", bounds);
  // Groups alone pass four values and get "chOff" and "chExt".
  if (childBounds.size() == 4) rect(u"chOff", u"chExt", childBounds);
  FDataStream.WriteEndElement();
}

void TXlsxDrawingWriter::WriteStyle(const TEscherOPTRecord& opt) {
  const IShapeLinePtr& line = opt.GetRawShapeLine();
  const IShapeFillPtr& fill = opt.GetRawShapeFill();
  const IShapeEffectsPtr& effects = opt.GetRawShapeEffects();
  const IShapeFontPtr& font = opt.GetRawShapeFont();
  // The schema requires all four references inside a style, so if one is lacking the whole element
  // is left out.
  if (!line || !fill || !effects || !font) return;
  FDataStream.WriteStartElement(u"style", false);
  TDefaultPrefixScope prefix(FDataStream, u"a");
  const auto reference = [this](std::u16string_view name, std::u16string_view idx,
                                const Nullable<TDrawingColor>& color) {
    FDataStream.WriteStartElement(name, false);
    FDataStream.WriteAtt(u"idx", idx);
    // The colour is optional; without it the reference has just its index.
    if (color.GetHasValue()) WriteColorDef(color.GetValue());
    FDataStream.WriteEndElement();
  };
  reference(u"lnRef", Convert::ToString(line->GetIdx()), line->Get_ThemeColor());
  reference(u"fillRef", Convert::ToString(fill->GetIdx()), fill->Get_ThemeColor());
  // The effect index is written as stored, matching ReadStyle, which passes it on without
  // converting it to a position.
  reference(u"effectRef", Convert::ToString(effects->Get_ThemeStyle()),
            Nullable<TDrawingColor>(effects->Get_ThemeColor()));
  WriteFontRef(*font);
  FDataStream.WriteEndElement();
}

void TXlsxDrawingWriter::WriteFontRef(const IShapeFont& font) {
  const TFontScheme scheme = font.Get_ThemeScheme();
  FDataStream.WriteStartElement(u"fontRef", false);
  // A font reference names its scheme by word; any scheme other than minor and major becomes
  // "none".
  FDataStream.WriteAtt(u"idx", scheme == TFontScheme::Minor ? u"minor" : scheme == TFontScheme::Major ? u"major" : u"none");
  WriteColorDef(font.Get_ThemeColor());
  FDataStream.WriteEndElement();
}

void TXlsxDrawingWriter::WriteNonVisualPicture(const TEscherOPTRecord& opt, const RUrObj& obj) {
  FDataStream.WriteStartElement(u"nvPicPr", false);
  WriteCNvPr(opt, obj);
  FDataStream.WriteStartElement(u"cNvPicPr", false);
  FDataStream.WriteAtt(u"preferRelativeResize", opt.Get_PreferRelativeSize(), true);
  // The locks come before the extension list, and are left out when the aspect ratio is free.
  if (opt.Get_LockAspectRatio()) {
    FDataStream.WriteStartElement(u"picLocks", u"a", false);
    FDataStream.WriteAtt(u"noChangeAspect", true);
    FDataStream.WriteEndElement();
  }
  // A camera picture shows a cell range: the extension stores that range and the id of the legacy
  // shape it belongs to.
  if (obj.Get_IsCamera()) {
    FDataStream.WriteStartElement(u"extLst", u"a", false);
    FDataStream.WriteStartElement(u"ext", u"a", false);
    FDataStream.WriteAtt(u"uri", CameraToolUri);
    FDataStream.WriteStartElement(u"cameraTool", u"a14", false, OpenXmlNs::DrawingML2010);
    FDataStream.WriteAtt(u"cellRange", obj.GetFmlaLinkXlsx(FGlobals), true);
    FDataStream.WriteAttRaw(u"", u"", u"spid", EscapedLegacyName(ShapeIdOf(opt)));
    FDataStream.WriteEndElement();
    FDataStream.WriteEndElement();
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
}

void TXlsxDrawingWriter::WritePic(const TEscherOPTRecord& opt, const RUrObj& obj) {
  FDataStream.WriteStartElement(u"pic", false);
  FDataStream.WriteAtt(u"macro", obj.GetFmlaMacroXlsx(FGlobals), true);
  FDataStream.WriteAtt(u"fPublished", obj.Get_IsPublished(), false);
  WriteNonVisualPicture(opt, obj);
  // A picture fill is written for exactly one picture id. With none or several the position is -1
  // and "blipFill" is skipped, while the shape properties still follow.
  const int32_t position = opt.BlipIds.size() == 1 ? opt.BStorePos() : -1;
  if (position >= 0) {
    FDataStream.WriteStartElement(u"blipFill", false);
    // Ends with this block, so the "spPr" element that follows gets the drawing's own prefix
    // again.
    TDefaultPrefixScope prefix(FDataStream, u"a");
    const std::u16string_view contentType = GetContentType(static_cast<int32_t>(opt.ImageType()));
    // The store position counts from 0 and the media parts from 1, as in StoreNumbered.
    WriteBlip(*TBlip_Create(TBlipCompression::NoCompression, {}, opt.Get_FileName(), std::u16string(contentType), {},
                            position + 1));
    const TCropArea crop = opt.Get_CropArea();
    TDrawingRelativeRect source = TDrawingRelativeRect::Create();
    // Crops are 16.16 fixed point and become fractions of the picture: 16384 / 65536 = 0.25, a
    // quarter cut off that side.
    source.Left = crop.CropFromLeft / 65536.0;
    source.Top = crop.CropFromTop / 65536.0;
    source.Right = crop.CropFromRight / 65536.0;
    source.Bottom = crop.CropFromBottom / 65536.0;
    WriteRelativeRect(u"srcRect", source);
    WriteStretch(*TBlipFillStretch::Create(TDrawingRelativeRect::Create()));
    FDataStream.WriteEndElement();
  }
  WriteSpPr(opt);
  FDataStream.WriteEndElement();
}

void TXlsxDrawingWriter::WriteGroup(const TEscherOPTRecord& opt, const RUrObj& obj) {
  // The option record belongs to the group's own shape; the members are found one level up, in the
  // container holding that shape.
  const TEscherSpContainerRecord* own = ShapeContainer(opt);
  const auto* group = own ? dynamic_cast<const TEscherSpgrContainerRecord*>(own->Get_Parent()) : nullptr;
  // The members follow the group's own shape, which comes first; a shape that only says it is a
  // group (its OBJ record does) is written as an empty group.
  if (group && (group->ContainedRecords->Get_Count() == 0 || group->ContainedRecords->Get_Item(0) != own)) group = nullptr;
  // Its bounds are the coordinate space of the members; without the record, four zeros are used.
  const auto* spgr = own ? own->FindRec<TEscherSpgrRecord>() : nullptr;
  FDataStream.WriteStartElement(u"grpSp", false);
  FDataStream.WriteStartElement(u"nvGrpSpPr", false);
  WriteCNvPr(opt, obj);
  FDataStream.WriteStartElement(u"cNvGrpSpPr", false);
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
  FDataStream.WriteStartElement(u"grpSpPr", false);
  {
    // The braces end the prefix before the members are written, as their elements belong to the
    // drawing's namespace and not to "a".
    TDefaultPrefixScope prefix(FDataStream, u"a");
    WriteXfrm(opt, spgr ? spgr->Get_Bounds64() : std::vector<int64_t>{0, 0, 0, 0});
  }
  FDataStream.WriteEndElement();
  const bool strict = FDataStream.Namespaces().Strict;
  // Starts at 1 because record 0 is the group's own shape, already written above. A null group
  // skips the loop and leaves an empty group.
  for (int32_t i = 1; group && i < group->ContainedRecords->Get_Count(); ++i) {
    const TEscherRecord* child = group->ContainedRecords->Get_Item(i);
    const auto* childContainer = dynamic_cast<const TEscherContainerRecord*>(child);
    // A nested group is represented by the first shape container inside it, which carries the
    // nested group's own options.
    if (const auto* nested = dynamic_cast<const TEscherSpgrContainerRecord*>(child))
      childContainer = nested->FindRec<TEscherSpContainerRecord>();
    const TEscherOPTRecord* childOpt = childContainer ? childContainer->FindRec<TEscherOPTRecord>() : nullptr;
    // Records that are not shape containers, or have no options, are passed over.
    if (!childOpt) continue;
    const RUrObj* childObj = childOpt->GetObj();
    if (!DrawingMustBeSaved(FSheetType, childObj, childOpt, strict)) continue;
    // Controls, embedded objects and camera pictures are wrapped in alternate content, so that a
    // reader without the needed namespace can skip them.
    const bool alternate = childObj->Get_IsActiveXOrFormControlOrCameraOrOle();
    if (alternate) {
      FDataStream.WriteStartAlternateContent();
      FDataStream.WriteChoice(2, true);
    }
    WriteEG_ObjectChoices(FSheetType, *childOpt);
    if (alternate) {
      // Closes the choice, then opens and closes an empty fallback, then closes the alternate
      // content. The three end elements match the three starts, so a change to one side needs the
      // same on the other.
      FDataStream.WriteEndElement();
      FDataStream.WriteChoice(0, true);
      FDataStream.WriteEndElement();
      FDataStream.WriteEndElement();
    }
  }
  FDataStream.WriteEndElement();
}

} // namespace sarvex
