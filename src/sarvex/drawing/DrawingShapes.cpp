// Shapes from descriptions: the flips and option bag of the shape properties, the settings of
// image and object properties that the option table holds, and the new shape containers with
// their records, as the workbook API and the XLSX reader add shapes.
#include <span>
#include <string>

#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/DrawingColor.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/OptionTemplates.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/drawing/XlsxShapeReader.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"
#include "sarvex/workbook/ChartLayer.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeOptions.h"
#include "sarvex/drawing/ShapeProperties.h"

namespace sarvex {

namespace {

// SetExtendedProps takes this option out of an arrow's table when it holds exactly
// DefaultArrowAdjust; a different number stays.
constexpr int32_t AdjustValue = 0x147;
constexpr int32_t DefaultArrowAdjust = 10800;
constexpr int32_t TextFlow = 0x88;
// This word and the two boolean words below pack several flags into one option: the low 16 bits
// hold the values, and the high 16 bits say which of them are given.
constexpr int32_t TextBooleans = 0xBF;
constexpr int32_t ProtectionBooleans = 0x7F;
constexpr int32_t Description = 0x381;
constexpr int32_t VisibilityBooleans = 0x3BF;

} // namespace

// Copies the flips and the option bag of a description into a shape. Callers run it after
// AddNewObject, because Mirror does nothing while the container has no shape record.
void TDrawing::SetShapeProps(const TShapeProperties* shapeProperties, TEscherOPTRecord& opt,
                             TEscherSpContainerRecord& container) {
  if (!shapeProperties) return;
  // The flips come before the test of the bag, so a description without options still turns the
  // shape.
  Mirror(shapeProperties->FlipH, shapeProperties->FlipV, container);
  if (!shapeProperties->ShapeOptions) return;
  const TShapeOptionList& bag = *shapeProperties->ShapeOptions;
  for (const TShapeOption key : bag.Get_Keys()) {
    const int32_t id = static_cast<int32_t>(key);
    const TShapeOptionValue value = bag.Get_Item(key);
    // A picture reference the table already holds is given up only through the picture
    // operations; a bare number on a picture option would point at a blip it holds no reference to.
    const TEscherSubRecordValue* current = opt.Get(id);
    if (current && current->Get_IsBSE()) continue;
    if (value.Get_IsNumber()) {
      // A number counts as a picture reference when the value says so or when the type of its key
      // is Image; either one is enough to skip it.
      if (value.IsBlip || TShapeOptionList::ShapeOptionType(key) == TShapeOptionType::Image) continue;
      opt.SetLongProperty(id, value.Number);
    } else if (value.Get_IsImageByteArray()) {
      const std::span<const uint8_t> bytes = value.Get_AsByteArray();
      // An empty array adds no picture and leaves the option as the table has it.
      if (!bytes.empty()) opt.AddBlip(id, bytes);
    }
  }
}

// Sets or clears both flip bits and leaves the other shape flags as they were. With flipH true and
// flipV false, FlipH is switched on and FlipV off, whatever they were before.
void TDrawing::Mirror(bool flipH, bool flipV, TEscherSpContainerRecord& container) {
  if (!container.Sp) return;
  int64_t flags = container.Sp->Get_Flags();
  flags = flipH ? flags | TSpFlags::FlipH : flags & ~TSpFlags::FlipH;
  flags = flipV ? flags | TSpFlags::FlipV : flags & ~TSpFlags::FlipV;
  container.Sp->Set_Flags(flags);
}

// Writes the settings held outside the bag. Name, alternative text and title apply to plain image
// properties too; the rest needs TObjectProperties. AddShape and AddChart call it after
// SetShapeProps, so where both write the same option, the value from here stands.
void TDrawing::SetExtendedProps(TExcelFile* workbook, const TImageProperties* properties, bool withLine,
                                TSystemColor fillDefault, TSystemColor lineDefault, TEscherOPTRecord& opt) {
  if (!properties) return;
  // The batch lives until the function returns, so it also spans the early return for properties
  // that are no object properties.
  const TEscherOPTRecord::TBatch batch(opt);
  opt.Set_ShapeName(properties->ShapeName);
  // The name is set even when empty, but an empty alternative text or title leaves what the table
  // holds.
  if (!properties->AltText.empty()) opt.SetStringProperty(Description, properties->AltText);
  if (!properties->Title.empty()) opt.SetTitle(properties->Title);
  if (opt.IsArrow() && opt.Has(AdjustValue) && opt.GetInt(AdjustValue, 0) == DefaultArrowAdjust)
    opt.RemoveProperty(AdjustValue);

  const auto* object = dynamic_cast<const TObjectProperties*>(properties);
  if (!object) return;
  const TShapeProperties* shape = object->ShapeProperties.get();
  // The mask 0x00020002 names bit 1 in both halves of the word: the flag itself and the mark that
  // it is given. When AutoSize is false nothing is written, so a flag from the template or the bag
  // stands.
  if (object->AutoSize) opt.SetBoolProperty(TextBooleans, 0x00020002, false, true);
  // The same pattern with bit 7. AddAutoShapeInto sets LockAspectRatio to false so that this line
  // leaves the bag's word alone.
  if (object->LockAspectRatio) opt.SetBoolProperty(ProtectionBooleans, 0x00800080, false, true);
  // Rotations 1, 2 and 3 become text flow 2, 3 and 5. Other values, 0 included, write nothing, so
  // a flow already in the table remains.
  switch (object->Get_TextProperties().TextRotation) {
  case 1: opt.SetIntProperty(TextFlow, 2); break;
  case 2: opt.SetIntProperty(TextFlow, 3); break;
  case 3: opt.SetIntProperty(TextFlow, 5); break;
  default: break;
  }

  // Fill and line are set only with a workbook, which both setters take as an argument; without
  // one the table keeps its own.
  if (workbook) {
    // Without a filled flag in the bag the table's own (the template's) stands.
    const bool filled = shape && shape->ShapeOptions
                            ? shape->ShapeOptions->AsBool(TShapeOption::fFilled, opt.HasFill(false))
                            : false;
    // A description without a bag passes false here. The fill goes in as a clone, so the
    // description keeps its own object.
    opt.SetFillColor(workbook, object->Get_ShapeFill() ? object->Get_ShapeFill()->Clone() : nullptr, filled,
                     fillDefault);
    // AddShape and AddChart pass withLine as true only if the description has a border; otherwise
    // the line that the template or the bag gave stays.
    if (withLine)
      opt.SetLineStyle(workbook, object->Get_ShapeBorder() ? object->Get_ShapeBorder()->Clone() : nullptr,
                       lineDefault);
  }

  // From here to the list style, values are handed over even when the description has none, so a
  // null or empty one reaches the table as such.
  opt.SetEffectProps(object->EffectProperties);
  opt.SetShapeEffects(object->ShapeEffects ? object->ShapeEffects->Clone() : nullptr);
  opt.SetHlinkClick(object->HLinkClick);
  opt.SetHlinkHover(object->HLinkHover);
  opt.SetBodyPr(object->BodyPr ? std::shared_ptr<TBodyPr>(object->BodyPr->Clone()) : nullptr);
  opt.SetLstStyle(object->LstStyleXml);
  // A visible shape without the flag word keeps the table as it is.
  if (object->Hidden || opt.Has(VisibilityBooleans)) opt.Set_Visible(!object->Hidden);

  // This block stands outside the workbook test, so SetShapeGeom can receive a null workbook.
  if (shape) {
    opt.SetShapeGeom(workbook, shape->ShapeGeom ? shape->ShapeGeom->Clone() : nullptr);
    opt.SetShapeFont(shape->ShapeThemeFont ? shape->ShapeThemeFont->Clone() : nullptr);
  }
}


// ---- New objects from descriptions

std::unique_ptr<TEscherSpContainerRecord> TDrawing::CreateSPContainer(TEscherContainerRecord* parentGroup) {
  // Must come first: the next statement reads DwgCache and its Patriarch, which this call makes
  // ready. The new container knows its parent but is not yet in the parent's list; AddNewObject
  // puts it there.
  PrepareNewObject();
  return std::make_unique<TEscherSpContainerRecord>(TEscherRecordHeader(0x000F, 0xF004, 0), Get_DwgGroupCache(),
                                                    DwgCache.get(), parentGroup ? parentGroup : DwgCache->Patriarch);
}

// Works like CreateSPContainer, but makes a group container (0xF003 instead of 0xF004). Without a
// parent it too belongs to the patriarch, the top group of the drawing.
std::unique_ptr<TEscherSpgrContainerRecord> TDrawing::CreateSPGrContainer(TEscherContainerRecord* parentGroup) {
  PrepareNewObject();
  return std::make_unique<TEscherSpgrContainerRecord>(TEscherRecordHeader(0x000F, 0xF003, 0), Get_DwgGroupCache(),
                                                      DwgCache.get(),
                                                      parentGroup ? parentGroup : DwgCache->Patriarch);
}

// A shape directly on the sheet needs a cell anchor, while a shape in a group may come without
// one, as it is placed by offset and extent. AddShape and AddChart call this before
// CreateSPContainer, so a refused description leaves the drawing as it was.
void TDrawing::CheckPlaced(const TEscherContainerRecord* parentGroup, const TClientAnchor& anchor) const {
  // DwgCache is tested because this can run before PrepareNewObject has built it. Naming the
  // patriarch as the parent counts as being on the sheet, not in a group.
  const bool inGroup = parentGroup && DwgCache && parentGroup != DwgCache->Patriarch;
  if (!inGroup && anchor.IsNull()) TVevMessages::ThrowException(VevErr::ParameterNull, {u"anchor"});
}

// Brings the drawing into a state where a shape can be added, or throws. The two refusals stand
// before the first change.
void TDrawing::PrepareNewObject() {
  if (!DrawingGroup) XlsMessages::ThrowException(XlsErr::ErrInternal);
  if (Get_HeaderImage()) ThrowUnsupportedMember(u"shapes in headers and footers");
  DrawingGroup->EnsureDwgGroup();
  // The order of the test matters: DwgCache is read only if DgContainer exists, so a drawing that
  // has the container must have the cache as well.
  if (!DgContainer || !DwgCache->Anchor) CreateBasicDrawingInfo();
  CheckPatriarch();
}

// Builds the shape's records in order: shape record, options, anchor, then client data if there is
// an object, and at last hands the container to its parent. The returned pointer belongs to that
// container and is null when no object was given.
TEscherClientDataRecord* TDrawing::AddNewObject(TEscherContainerRecord* parentGroup,
                                                TEscherContainerRecord* containerParent,
                                                std::unique_ptr<TEscherSpContainerRecord> container, int32_t shapeType,
                                                const TClientAnchor& anchor, std::unique_ptr<TEscherOPTRecord> opt,
                                                std::unique_ptr<RUrObj> obj, TDrawingPoint position, TDrawingSize size,
                                                bool isGroup) {
  // Plain pointers are taken up front because the container is moved away at the end, while the
  // records built in between still need its address.
  TEscherDwgGroupCache* group = Get_DwgGroupCache();
  TEscherDwgCache* cache = DwgCache.get();
  TEscherSpContainerRecord* shape = container.get();
  // Shapes inside a group are placed in the group's coordinates, never by cells.
  const bool child = parentGroup && parentGroup != DwgCache->Patriarch;
  // The record header packs the shape type above a 4-bit version of 2: type 202 (0xCA) gives
  // 0xCA2. The shape id comes from the drawing's counter, so the record takes a new one.
  shape->ContainedRecords->Add(std::make_unique<TEscherSpRecord>((shapeType << 4) | 2, DwgCache->Dg->IncMaxShapeId(),
                                                                 group, cache, shape, isGroup, child, false,
                                                                 shapeType != 0, true));
  // Taken before the move, as the name index further down needs the option table after the shape
  // owns it.
  TEscherOPTRecord* table = opt.get();
  shape->ContainedRecords->Add(std::move(opt));
  // A shape on the sheet with an anchor is placed by cells. Otherwise position and size are used,
  // and there the height goes in before the width: an extent 30 wide and 20 high is passed as 20,
  // 30.
  if (!child && !anchor.IsNull())
    shape->ContainedRecords->Add(TEscherImageAnchorRecord::CreateFromData(anchor, group, cache, shape, false));
  else
    shape->ContainedRecords->Add(
        TEscherChildAnchorRecord::CreateFromData(group, cache, shape, position.X, position.Y, size.Height, size.Width));
  TEscherClientDataRecord* result = nullptr;
  if (obj) {
    auto client = std::make_unique<TEscherClientDataRecord>(TEscherRecordHeader(0x0000, 0xF011, 0), group, cache, shape);
    // The pointer is read before the record moves into the shape; it remains valid because the
    // shape then owns the same record.
    result = client.get();
    client->AssignClientData(std::move(obj), false);
    shape->ContainedRecords->Add(std::move(client));
  }
  // The name index may be absent. It gets the table only after the shape record with the new id is
  // in the container.
  if (DwgCache->OptByName) DwgCache->OptByName->AddShapeId(table);
  (containerParent ? containerParent : DwgCache->Patriarch)->ContainedRecords->Add(std::move(container));
  return result;
}

// Parses the macro name of a description into formula tokens, or returns null if there is none. In
// a package "[0]!Run" becomes "Run" and then "=Run"; through the API both "Run" and "=Run" are
// parsed as "=Run".
std::unique_ptr<TParsedTokenList> TDrawing::GetMacroTokens(TExcelFile& workbook, int32_t formulaSheet,
                                                           const TImageProperties* properties, bool xlsx) {
  if (!properties || properties->Macro.empty()) return nullptr;
  std::u16string text = properties->Macro;
  // A package names this workbook's own macros with the prefix "[0]!".
  if (xlsx && text.starts_with(u"[0]!")) text.erase(0, 4);
  // A package text of just "[0]!" is empty by now. Leaving here keeps a lone "=" from the parser
  // and makes front() below valid.
  if (text.empty()) return nullptr;
  if (xlsx || text.front() != u'=') text.insert(text.begin(), u'=');
  TFormulaConvertTextToInternal parser(&workbook, formulaSheet, false, std::move(text), true);
  // The parser's modes must be set before Parse, and the tokens are taken after it.
  if (xlsx) parser.SetReadingXlsx(nullptr);
  parser.SetEnteringMacros();
  parser.Parse();
  return parser.GetTokens();
}

// Puts a macro on an object that already exists. Without a macro in the description the object
// keeps the one it has.
void TDrawing::AssignMacro(TExcelFile& workbook, int32_t formulaSheet, const TImageProperties* properties, RUrObj& obj,
                           bool xlsx) {
  if (std::unique_ptr<TParsedTokenList> tokens = GetMacroTokens(workbook, formulaSheet, properties, xlsx))
    obj.SetObjFormulaMacro(std::move(tokens));
}

// Adds a shape with its object, options and text, and returns its client data, or null if the
// description has no shape properties. The checks and the macro parse come before
// CreateSPContainer, the first step that prepares the drawing.
TEscherClientDataRecord* TDrawing::AddShape(TExcelFile& workbook, int32_t formulaSheet,
                                            const TObjectProperties& description,
                                            TEscherContainerRecord* parentGroup, bool xlsx) {
  // The call may return a changed copy of the description or null. The copy is held here for the
  // whole function, because properties and shape refer into it.
  const std::unique_ptr<TObjectProperties> look = WithExtensionLook(description);
  const TObjectProperties& properties = look ? *look : description;
  const TShapeProperties* shape = properties.ShapeProperties.get();
  if (!shape) return nullptr;
  CheckPlaced(parentGroup, properties.Anchor);
  // A macro that is no formula fails before anything changes.
  std::unique_ptr<TParsedTokenList> macro = GetMacroTokens(workbook, formulaSheet, &properties, xlsx);
  // Goes before the object is made, since PrepareNewObject inside it makes sure of the DwgCache
  // whose MaxObjId the next line reads.
  std::unique_ptr<TEscherSpContainerRecord> container = CreateSPContainer(parentGroup);
  std::unique_ptr<RUrObj> obj = RUrObj::CreateEmptyShape(DwgCache->MaxObjId, &properties, true);
  if (macro) obj->SetObjFormulaMacro(std::move(macro));
  ProcessWebExtension(properties, *obj);
  std::unique_ptr<TEscherOPTRecord> opt =
      TOptionTemplates::CreateFromDataShape(Get_DwgGroupCache(), DwgCache.get(), container.get());
  // These references outlive the moves below: the records change owner but not their address.
  TEscherOPTRecord& table = *opt;
  TEscherSpContainerRecord& added = *container;
  // The parent is passed twice: once to decide between cell and group coordinates, once as the
  // container that receives the shape.
  TEscherClientDataRecord* result =
      AddNewObject(parentGroup, parentGroup, std::move(container), static_cast<int32_t>(shape->ShapeType),
                   properties.Anchor, std::move(opt), std::move(obj), properties.FallbackOffset,
                   properties.FallbackExtent, false);
  // The order counts. The bag goes in first, then the text, which finds its container through the
  // table's parent, and last the single settings, whose fill test reads the flag the bag may have
  // left.
  SetShapeProps(shape, table, added);
  if (!properties.Text.IsNull()) SetObjectTextExt(table, &properties.Get_TextProperties(), properties.Text, workbook);
  SetExtendedProps(&workbook, &properties, properties.Get_ShapeBorder() != nullptr, TSystemColor::infoBk,
                   TSystemColor::None, table);
  return result;
}

// Follows the path of AddShape, but the object holds a chart sheet and there is no text step.
// Charts need a TXlsFile workbook whose globals carry a chart factory; without it the call throws
// before the drawing changes.
TEscherClientDataRecord* TDrawing::AddChart(TExcelFile& workbook, int32_t formulaSheet,
                                            const TObjectProperties& properties, TEscherContainerRecord* parentGroup,
                                            bool xlsx) {
  const TShapeProperties* shape = properties.ShapeProperties.get();
  if (!shape) return nullptr;
  const auto* file = dynamic_cast<const TXlsFile*>(&workbook);
  TWorkbookGlobals* globals = file ? file->GetWorkbook().Globals.get() : nullptr;
  const IChartFactory* factory = globals ? globals->ChartFactory : nullptr;
  if (!factory) ThrowUnsupportedMember(u"charts");
  CheckPlaced(parentGroup, properties.Anchor);
  std::unique_ptr<TParsedTokenList> macro = GetMacroTokens(workbook, formulaSheet, &properties, xlsx);
  std::unique_ptr<TEscherSpContainerRecord> container = CreateSPContainer(parentGroup);
  // The chart part moves from the description into the chart: it is read once, and formulas
  // waiting for the workbook's tables point into it.
  std::unique_ptr<TSheet> chart = factory->CreateXlsxChart(globals, properties.Extension.release());
  // The object takes over the chart sheet. The description has given up its Extension by now, so a
  // second call with the same description would pass null to the factory.
  std::unique_ptr<RUrObj> obj = RUrObj::CreateEmptyChart(DwgCache->MaxObjId, std::move(chart), &properties, true);
  if (macro) obj->SetObjFormulaMacro(std::move(macro));
  std::unique_ptr<TEscherOPTRecord> opt =
      TOptionTemplates::CreateFromDataChart(Get_DwgGroupCache(), DwgCache.get(), container.get());
  TEscherOPTRecord& table = *opt;
  TEscherSpContainerRecord& added = *container;
  TEscherClientDataRecord* result =
      AddNewObject(parentGroup, parentGroup, std::move(container), static_cast<int32_t>(shape->ShapeType),
                   properties.Anchor, std::move(opt), std::move(obj), properties.FallbackOffset,
                   properties.FallbackExtent, false);
  SetShapeProps(shape, table, added);
  SetExtendedProps(&workbook, &properties, properties.Get_ShapeBorder() != nullptr, TSystemColor::infoBk,
                   TSystemColor::None, table);
  return result;
}

namespace {

// The geometry of shape XML: a "shapeGeom" element whose first child is a "prstGeom" (the preset
// it names, with its adjust values) or a "custGeom".
IShapeGeomPtr ReadShapeGeometry(const std::u16string& xml) {
  // The stream reads the bytes of this string in place, so the string must live as long as the
  // reader.
  const std::string utf8 = morvaine::runtime::Utf16ToUtf8(xml);
  morvaine::runtime::TReadOnlyMemoryStream stream(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size()));
  const std::unique_ptr<TOpenXmlReader> reader = TOpenXmlReader::CreateFromSimpleStream(stream);
  // Empty XML yields an empty root name and ends in the same error as a wrong root element.
  const std::u16string root = reader->NextTag() ? reader->RecordLocalName() : std::u16string();
  if (root != u"shapeGeom") TVevMessages::ThrowException(VevErr{195}, {root});
  // A shapeGeom without a child, written either as one simple tag or as an opening and a closing
  // tag, gives an empty name and so the error below.
  const std::u16string first =
      !reader->IsSimpleTag() && reader->NextTag() && !reader->AtEndElement() ? reader->RecordLocalName()
                                                                              : std::u16string();
  IShapeGeomPtr geom;
  if (first == u"prstGeom")
    TXlsxShapeReader(*reader).ReadShapeDef(reader->GetAttribute(u"prst"), geom);
  else if (first == u"custGeom")
    TXlsxShapeReader(*reader).ReadShapeDef(u"", geom);
  else
    TVevMessages::ThrowException(VevErr{196}, {first});
  return geom;
}

} // namespace

// Adds to the drawing's top level and resolves formulas against the active sheet; the new object's
// client data is not handed on.
void TDrawing::AddAutoShape(const TShapeProperties& shape, TExcelFile& workbook) {
  AddAutoShapeInto(shape, workbook, workbook.Get_ActiveSheet(), nullptr);
}

// Turns shape properties from the API into an object description and passes it to AddShape.
// Options and anchor are required even when a parent group is given.
TEscherClientDataRecord* TDrawing::AddAutoShapeInto(const TShapeProperties& shape, TExcelFile& workbook,
                                                    int32_t formulaSheet, TEscherContainerRecord* parent) {
  if (!shape.ShapeOptions) TVevMessages::ThrowException(VevErr::ParameterNull, {u"shapeProperties.ShapeOptions"});
  if (shape.Anchor.IsNull()) TVevMessages::ThrowException(VevErr::ParameterNull, {u"shapeProperties.Anchor"});
  // Works on a clone, because the geometry read from XML is stored in it and the caller's
  // description is const. A geometry object that is already there wins over the XML text.
  IShapePropertiesPtr copy = shape.Clone();
  if (!copy->ShapeGeom && !copy->ShapeGeometry.empty()) copy->ShapeGeom = ReadShapeGeometry(copy->ShapeGeometry);
  TObjectProperties properties(shape.Anchor.Dec(), shape.ShapeName);
  properties.ShapeProperties = copy;
  // The link lives in the option bag, but SetExtendedProps takes it from the object properties, so
  // it is carried over; a bag without one gives the null link.
  properties.HLinkClick = shape.ShapeOptions->AsHyperLink(TShapeOption::pihlShape, TDrawingHyperlink::Null());
  properties.Set_TextProperties(TObjectTextProperties(true, 0, 0, shape.TextRotation));
  properties.Text = shape.Text;
  properties.Hidden = !shape.Visible;
  properties.Print = shape.Print;
  // The bag says whether the aspect is locked.
  properties.LockAspectRatio = false;
  return AddShape(workbook, formulaSheet, properties, parent, false);
}

} // namespace sarvex
