// What an XLSX sheet says in several places about its form controls, OLE objects and legacy shapes,
// joined: the legacy-shape loader, the merge of a control's sheet element, properties element and
// control-properties part into an object description, and the legacy context a sheet's drawing
// objects are placed with.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "runtime/Unicode.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/DrawingLegacy.h"
#include "sarvex/drawing/ObjRecord.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/workbook/RowColSize.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/XlsxKeptSheetParts.h"
#include "sarvex/xlsx/OpenXmlManager.h"
#include "sarvex/xlsx/XlsxLegacyInfo.h"

namespace sarvex {

// ---- the legacy-shape loader

int32_t TObjPropLoader::ShapeNumber(std::u16string_view legacyShapeId) { return TDrawing::GetLegacyId(legacyShapeId); }

// Null entries are dropped, so list positions count only real descriptions. A shape without a
// usable number still goes into the list and is reached only by walking it. When two shapes have
// the same number, the map points at the later one, while both stay in the list and count as
// remaining.
void TObjPropLoader::Add(IObjectPropertiesPtr props) {
  if (!props) return;
  ++FRemaining;
  // Read before the push, which moves the pointer away and leaves props null.
  const int32_t number = ShapeNumber(props->LegacyShapeName);
  FList.push_back({std::move(props), false});
  if (number >= 0) FById[number] = FList.size() - 1;
}

// Throws std::out_of_range for an unknown number, so callers look it up with TryGetValue first.
// Marking twice is harmless: the count of remaining shapes drops only on the first call.
void TObjPropLoader::MarkAlreadyLoaded(int32_t number) {
  TEntry& entry = FList.at(FById.at(number));
  if (entry.Loaded) return;
  entry.Loaded = true;
  --FRemaining;
}

// Sets props on every path, to null on a miss. Entries already marked as loaded are still found.
bool TObjPropLoader::TryGetValue(int32_t number, IObjectPropertiesPtr& props) const {
  const auto found = FById.find(number);
  props = found == FById.end() ? nullptr : FList[found->second].Props;
  return props != nullptr;
}

// ---- merging a control into a description

namespace {

// The -1 set here means "no type yet". Both the control-properties merge and MixProps test for it
// before filling in a type, so a type read from the shape is kept.
TShapeProperties& ShapeOf(TObjectProperties& props) {
  if (!props.ShapeProperties) {
    props.ShapeProperties = TShapeProperties_Create();
    props.ShapeProperties->ObjectType = -1;
  }
  return *props.ShapeProperties;
}

// The number of cells of a plain range text ("$A$1:$A$4", with or without a sheet); 0 when the
// text is no such range.
int64_t CellCount(std::u16string_view range) {
  // The last "!" is taken, so one inside a quoted sheet name does no harm. "Sheet1!$A$1:$A$4"
  // becomes "$A$1:$A$4", which gives 4 rows by 1 column, 4 cells. Without a colon both corners are
  // the same cell and the count is 1.
  const size_t bang = range.rfind(u'!');
  if (bang != std::u16string_view::npos) range.remove_prefix(bang + 1);
  const size_t colon = range.find(u':');
  try {
    const TCellAddress first(range.substr(0, colon));
    const TCellAddress last(colon == std::u16string_view::npos ? range : range.substr(colon + 1));
    // Corners may come in either order. The sums are 64-bit because a whole sheet has more cells
    // than 32 bits can count.
    const int64_t rows = std::abs(static_cast<int64_t>(last.Row()) - first.Row()) + 1;
    const int64_t cols = std::abs(static_cast<int64_t>(last.Col()) - first.Col()) + 1;
    return rows * cols;
  } catch (...) {
    return 0;
  }
}

// A list holds at most the cells of a sheet's column.
constexpr int64_t MaxListItems = 1048576;

} // namespace

// The flags overwrite whatever the shape said, even when false. MixProps runs this overload before
// the form-control one, so a linked cell given there replaces the one set here.
void XlsxControlMix::Mix(const TControlProperties& p, TObjectProperties& props) {
  props.OleDde = p.Dde;
  props.Lock = p.Locked;
  props.DefaultSize = p.DefaultSize;
  props.Print = p.Print;
  props.Disabled = p.Disabled;
  props.AutoFill = p.AutoFill;
  props.AutoLine = p.AutoLine;
  props.AutoPic = p.AutoPict;
  // Texts the element leaves out keep what the shape gave.
  if (!p.Macro.empty()) props.Macro = p.Macro;
  if (!p.AltText.empty()) props.AltText = p.AltText;
  if (!p.LinkedCell.empty()) props.LinkedCellFormula = p.LinkedCell;
  // The range is stored only where the shape already has combo box properties; none are created
  // for it here, unlike in the form-control merge.
  if (!p.ListFillRange.empty() && props.Get_ComboBoxProperties())
    props.EnsureComboBoxProperties().FormulaRange = p.ListFillRange;
}

// Numbers tested with >= 0 use a negative value for "left out" and then keep what is there. The
// increment, minimum, maximum, selection type, text lock and 3-D flag are copied unconditionally.
void XlsxControlMix::Mix(const TFormControlProperties& p, TObjectProperties& props) {
  TShapeProperties& shape = ShapeOf(props);
  if (shape.ObjectType == -1) shape.ObjectType = p.ObjectType;
  if (props.SpinProperties.IsNull()) props.SpinProperties = TSpinProperties::Create();
  TComboBoxProperties& combo = props.EnsureComboBoxProperties();
  TSpinProperties& spin = props.SpinProperties;
  if (p.DropLines >= 0) combo.DropLines = p.DropLines;
  if (p.Checked >= 0) props.Checked = CheckboxState(p.Checked);
  if (!p.FmlaLink.empty()) props.LinkedCellFormula = p.FmlaLink;
  if (!p.FmlaRange.empty()) combo.FormulaRange = p.FmlaRange;
  if (p.Dx >= 0) spin.Dx = p.Dx;
  if (p.Horiz) spin.Horizontal = true;
  spin.Incr = p.Inc;
  // Changed on a copy and set back, so the other text properties keep their values.
  TObjectTextProperties text = props.Get_TextProperties();
  text.LockText = p.LockText;
  props.Set_TextProperties(text);
  spin.Min = p.Min;
  spin.Max = p.Max;
  // Turns 1-based item numbers into a flag per item. It has to follow the assignment of
  // FormulaRange, whose size sets the limit. With a list of 4 cells and the items 2, 4 and 9, the
  // limit is 4, 9 is dropped, and the result is false, true, false, true. Without any items the
  // earlier selections stay.
  if (!p.MultiSel.empty()) {
    // Items past the list's cells are passed over, so a huge number allocates nothing.
    const int64_t cells = CellCount(combo.FormulaRange);
    // A count of 0 means the range could not be read as cells, perhaps because it is a defined
    // name, so only the general maximum applies.
    const int64_t limit = cells > 0 ? std::min(cells, MaxListItems) : MaxListItems;
    int64_t last = 0;
    for (const int32_t n : p.MultiSel)
      if (n > 0 && n <= limit) last = std::max<int64_t>(last, n);
    std::vector<bool> selections(static_cast<size_t>(last), false);
    // Testing against last is enough: it is the largest accepted number, and a number over the
    // limit is also over last.
    for (const int32_t n : p.MultiSel)
      if (n > 0 && n <= last) selections[static_cast<size_t>(n - 1)] = true;
    combo.Selections = std::move(selections);
  }
  props.NoThreeD = p.NoThreeD;
  props.Is3D = !p.NoThreeD;
  if (p.Page >= 0) spin.Page = p.Page;
  if (p.Sel >= 0) combo.Sel = p.Sel;
  combo.SelectionType = p.SelType;
  if (p.Val >= 0) spin.Val = p.Val;
}

// The order sets the precedence: shape first, then the sheet element, then the control-properties
// part. The fallback type is applied after both merges, so that either source can give a type
// before it.
void TControlDefinition::MixProps(TObjectProperties& props) const {
  if (!Name.empty()) props.ShapeName = Name;
  if (Properties) XlsxControlMix::Mix(*Properties, props);
  if (FormControlProperties) XlsxControlMix::Mix(*FormControlProperties, props);
  TShapeProperties& shape = ShapeOf(props);
  if (shape.ObjectType == -1) shape.ObjectType = 8;
  // The OLE fields are written only for embedded or linked objects; for a control, props keeps
  // what it had.
  if (!IsControl) {
    props.OleTexts = {ProgId, Link, OleUpdate};
    props.OleAutoLoad = AutoLoad;
    props.OleIcon = DisplayAsIcon;
  }
}

// ---- the legacy context of a sheet

class TLegacyContext::TControl : public IControlDefinition {
public:
  explicit TControl(const TControlDefinition& definition) : FDefinition(definition) {}
  // Only form controls wait for their shapes; ActiveX controls are kept with their parts.
  bool IsActiveX() const override { return false; }
  // The anchor is only replaced, never added: a description without one stays without one, even
  // after SetControlAnchor.
  void MixProps(TObjectProperties& properties) const override {
    FDefinition.MixProps(properties);
    // The control's own anchor wins over its shape's.
    if (Anchor.HasValue() && properties.Anchor.HasValue()) properties.Anchor = Anchor;
  }
  std::unique_ptr<TPartsAndRelationships> RelatedParts() const override { return nullptr; }
  TClientAnchor Anchor = TClientAnchor::Null();

private:
  // Held by reference, so the legacy info that owns the definition has to outlive the context.
  const TControlDefinition& FDefinition;
};

// Ids without a definition are ignored. The call has to come before the control is mixed into a
// description, since MixProps reads the anchor at that moment.
void TLegacyContext::SetControlAnchor(int32_t legacyId, const TClientAnchor& anchor) {
  if (const auto found = FControls.find(legacyId); found != FControls.end()) found->second->Anchor = anchor;
}

TLegacyContext::TLegacyContext(TLegacyInfo& info) : FInfo(info) {
  for (const auto& [id, definition] : info.Controls)
    if (definition) FControls.emplace(id, std::make_unique<TControl>(*definition));
}

TLegacyContext::~TLegacyContext() = default;

// Asking is what marks a control as taken, whatever the caller does with the answer.
// UntakenControlCount relies on this, so don't call it just to test whether an id exists.
const IControlDefinition* TLegacyContext::ControlDefinition(int32_t legacyId) const {
  const auto found = FControls.find(legacyId);
  if (found == FControls.end()) return nullptr;
  FTaken.insert(legacyId);
  return found->second.get();
}

// Created on first use and stored in the legacy info, not in the context. The cast is unchecked:
// whatever else fills that field must put a TObjPropLoader there.
TObjPropLoader& TLegacyContext::Loader() {
  if (!FInfo.ObjPropLoader) FInfo.ObjPropLoader = std::make_unique<TObjPropLoader>();
  return static_cast<TObjPropLoader&>(*FInfo.ObjPropLoader);
}

// Marking the entry keeps AddRemainingLegacyObjects from adding the same shape a second time.
IObjectPropertiesPtr TLegacyContext::TakeVmlProperties(int32_t legacyId) {
  IObjectPropertiesPtr props;
  if (!Loader().TryGetValue(legacyId, props)) return nullptr;
  Loader().MarkAlreadyLoaded(legacyId);
  return props;
}

bool TLegacyContext::IsKeptObjectPicture(const TObjectProperties& vml, const IControlDefinition* control) {
  return !control && !vml.Camera && vml.ShapeProperties && vml.ShapeProperties->ObjectType == 8;
}

// Returns false, with nothing changed, when the sheet has no entry for the id, the entry already
// has a picture, or the shape has no anchor. The first picture for an entry therefore wins.
bool TLegacyContext::KeepObjectPicture(TSheet& sheet, int32_t shapeId, const TObjectProperties& vml,
                                       TExcelFile& workbook) {
  if (!sheet.XlsxParts || shapeId < 0) return false;
  const auto entry = sheet.XlsxParts->Controls.find(shapeId);
  if (entry == sheet.XlsxParts->Controls.end() || entry->second->LegacyPicture || vml.Anchor.IsNull()) return false;
  auto picture = std::make_unique<TKeptLegacyPicture>();
  // The anchor as the shape said it: 0-based cells, offsets in pixels at the file's scaling.
  const TClientAnchor& a = vml.Anchor;
  const int32_t scaling = workbook.Get_ScreenScaling();
  RowColSize sizes(scaling, workbook.Get_HeightCorrection(), workbook.Get_WidthCorrection(), &sheet);
  // Scales pixel offsets to the file's screen scaling: at 150 an offset of 10 is written as 15. A
  // scaling of zero or less counts as 100.
  const double factor = scaling > 0 ? scaling / 100.0 : 1.0;
  const auto px = [factor](int32_t v) { return Convert::ToString(static_cast<int64_t>(std::lround(v * factor))); };
  const auto n = [](int32_t v) { return Convert::ToString(static_cast<int64_t>(v) - 1); };
  // Eight numbers: column, x offset, row and y offset of the first corner, then the same for the
  // second. At 100% scaling, column 2 with offset 10 and row 5 with offset 0 start the text as "1,
  // 10, 4, 0".
  picture->Anchor = n(a.Col1) + u", " + px(a.Dx1Pix(sizes)) + u", " + n(a.Row1) + u", " + px(a.Dy1Pix(sizes)) +
                    u", " + n(a.Col2) + u", " + px(a.Dx2Pix(sizes)) + u", " + n(a.Row2) + u", " +
                    px(a.Dy2Pix(sizes));
  picture->MoveWithCells = a.AnchorType == TVevAnchorType::NoMoveNoResize;
  picture->SizeWithCells = a.AnchorType != TVevAnchorType::MoveAndResize;
  picture->Hidden = vml.Hidden;
  picture->Title = vml.FileName;
  // A shape without a picture fill is still kept, just without data and content type.
  if (const TBlip* blip = vml.BlipFill ? vml.BlipFill->Get_Blip().get() : nullptr) {
    picture->Data = std::make_shared<const std::vector<uint8_t>>(blip->Get_PictureData());
    picture->ContentType = blip->Get_ContentType();
  }
  entry->second->LegacyPicture = std::move(picture);
  return true;
}

// Meant to run once, after the drawing objects have taken their shapes, because the loop marks no
// entry as loaded. The result counts only pictures that found no place; controls dropped after an
// exception are traced but not counted.
int32_t TLegacyContext::AddRemainingLegacyObjects(TDrawing& drawing, TExcelFile& workbook, int32_t formulaSheet,
                                                  TSheet* sheet) {
  TObjPropLoader& loader = Loader();
  int32_t leftOut = 0;
  for (int32_t i = 0; loader.HasRemaining() && i < loader.Get_Count(); ++i) {
    if (loader.AlreadyLoaded(i) || !loader.GetFromList(i)) continue;
    const TObjectProperties& vml = *loader.GetFromList(i);
    const int32_t number = TObjPropLoader::ShapeNumber(vml.LegacyShapeName);
    const int32_t id = number >= 0 ? number : vml.LegacyShapeId;
    // The picture of an OLE object or ActiveX control, whose data the sheet keeps apart: it goes
    // with the entry.
    if (IsKeptObjectPicture(vml, id >= 0 ? ControlDefinition(id) : nullptr)) {
      if (!sheet || !KeepObjectPicture(*sheet, id, vml, workbook)) ++leftOut;
      continue;
    }
    // A shape without a drawing object still takes its control's properties part. A control
    // whose formulas do not read is left out with a trace entry; the rest of the sheet loads.
    try {
      if (const IControlDefinition* control = id >= 0 ? ControlDefinition(id) : nullptr) {
        // Mixing goes into a clone because the loader's description is shared and has to stay as
        // the shape gave it.
        std::unique_ptr<TObjectProperties> merged = vml.Clone();
        TDrawing::MixControl(*control, *merged);
        drawing.AddLegacyObject(workbook, nullptr, nullptr, *merged, formulaSheet);
      } else {
        drawing.AddLegacyObject(workbook, nullptr, nullptr, vml, formulaSheet);
      }
    } catch (const ESarvexException& e) {
      if (TSarvexTrace::Get_HasListeners())
        TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
            SarvexError::RecoveryInvalidRecordProperty,
            u"A form control of the legacy drawing was left out: " + morvaine::runtime::Utf8ToUtf16(e.what())));
    }
  }
  return leftOut;
}

// Meaningful only once the drawing objects and the remaining shapes have been handled, as each
// lookup until then can lower it.
int32_t TLegacyContext::UntakenControlCount() const {
  int32_t untaken = 0;
  for (const auto& entry : FControls)
    if (!FTaken.contains(entry.first)) ++untaken;
  return untaken;
}

// ---- web extensions

TXlsxWebExtension::TXlsxWebExtension(std::shared_ptr<TPartsAndRelationships> parts)
    : TXlsxObjectExtension(TExtensionType::WebExtension), Parts(std::move(parts)) {}

TXlsxWebExtension::~TXlsxWebExtension() = default;

// The copy shares the same parts object, so a change to the parts shows in both. Clone copies the
// parts as well.
std::unique_ptr<TXlsxObjectExtension> TXlsxWebExtension::MemberwiseClone() const {
  return std::make_unique<TXlsxWebExtension>(Parts);
}

std::unique_ptr<TXlsxObjectExtension> TXlsxWebExtension::Clone() const {
  return std::make_unique<TXlsxWebExtension>(Parts ? std::shared_ptr<TPartsAndRelationships>(Parts->Clone())
                                                   : nullptr);
}

} // namespace sarvex
