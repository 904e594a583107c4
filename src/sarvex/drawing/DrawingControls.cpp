// Form controls of a sheet drawing: adding them, their check states, selections, scroll values
// and limits, the cells and ranges they link to and their macros; the drop-down buttons of an
// auto-filter; the radio groups after a load.
#include <algorithm>

#include "sarvex/core/CellAddress.h"
#include "sarvex/core/DrawingColor.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/DrawingRadio.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/drawing/ObjRecord.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/OptionTemplates.h"
#include "sarvex/drawing/Txo.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/formula/ParsedTokenList.h"

namespace sarvex {

namespace {

// "Error loading Escher record"
constexpr XlsErr ErrEscherLoad{20};
// The shape type of controls and drop-down buttons.
constexpr int32_t HostControl = 201;

bool IsAnyOf(int32_t type, std::initializer_list<int32_t> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// Which controls take a linked cell, an input range and scroll limits.
bool CanHandleObjLink(const RUrObj& obj) {
  // An ActiveX object passes whatever its object type is; the others must be one of the listed
  // types.
  return obj.Get_IsActiveX() ||
         IsAnyOf(obj.Get_ObjType(), {TObjType::CheckBox, TObjType::OptionButton, TObjType::Spinner,
                                     TObjType::ScrollBar, TObjType::ListBox, TObjType::ComboBox});
}

// Narrower than the link check: check boxes, option buttons, spinners and scroll bars can have a
// linked cell but no input range.
bool CanHandleFmlaRange(const RUrObj& obj) {
  return obj.Get_IsActiveX() || IsAnyOf(obj.Get_ObjType(), {TObjType::ListBox, TObjType::ComboBox});
}

// Unlike the two checks above, being ActiveX is not enough here; the object type alone decides.
bool CanHandleSpinner(const RUrObj& obj) {
  return IsAnyOf(obj.Get_ObjType(), {TObjType::Spinner, TObjType::ScrollBar, TObjType::ListBox, TObjType::ComboBox});
}

// Spinners and scroll bars look raised; every other control is flat.
bool GetDefault3D(int32_t objType) { return objType == TObjType::Spinner || objType == TObjType::ScrollBar; }

// The client-data record that holds the OBJ data of a shape container.
TEscherClientDataRecord* ObjRecordOf(const TEscherContainerRecord* shape) {
  // The null test sits in the loop condition, so a null shape falls through to the null result and
  // callers may pass a failed lookup straight in.
  for (int32_t i = 0; shape && i < shape->ContainedRecords->Get_Count(); ++i) {
    auto* client = dynamic_cast<TEscherClientDataRecord*>(shape->ContainedRecords->Get_Item(i));
    // A client-data record that holds something other than OBJ data is passed over and the search
    // goes on.
    if (client && dynamic_cast<RUrObj*>(client->ClientData.get())) return client;
  }
  return nullptr;
}

// Check boxes, radio buttons and group boxes show a caption without fonts of its own in 8-point
// Tahoma.
std::vector<TTXORun> CaptionRuns(const TRichString& text, int32_t objType, TExcelFile& workbook) {
  // Adds the fonts of the caption to the workbook as it goes, since a run keeps a font index
  // rather than the font itself.
  std::vector<TTXORun> runs;
  // Runs that start outside the text are dropped: in a caption of 5 characters a run at 5 has
  // nothing to format.
  for (const TRTFRun& run : text.GetRuns())
    if (run.FirstChar >= 0 && run.FirstChar < text.Get_Length())
      runs.push_back(TTXORun{run.FirstChar, workbook.AddFont(run.Font), 0});
  // The default font also covers a caption whose first run starts late. With a first run at 3,
  // characters 0 to 2 get a Tahoma run at 0 and the caller's run follows, so the list still starts
  // at 0 and stays in order.
  if (IsAnyOf(objType, {TObjType::CheckBox, TObjType::OptionButton, TObjType::GroupBox}) &&
      (runs.empty() || runs.front().FirstChar != 0)) {
    TVevFont font;
    font.Name = u"Tahoma";
    // The size is in twentieths of a point: 160 / 20 = 8 points.
    font.Size20 = 160;
    runs.insert(runs.begin(), TTXORun{0, workbook.AddFont(font), 0});
  }
  return runs;
}

// A control's caption into the text box of its shape; an empty caption leaves no text box.
void WriteCaption(TEscherSpContainerRecord& shape, const TRichString& text, const TObjectTextProperties& textProps,
                  int32_t objType, TExcelFile& workbook) {
  auto* box = shape.FindRec<TEscherClientTextBoxRecord>();
  // Emptying a caption removes a text box that is already there, rather than leaving one with no
  // text.
  if (text.Get_Length() == 0) {
    if (box) shape.ContainedRecords->Remove(box);
    return;
  }
  if (!box) {
    auto made = std::make_unique<TEscherClientTextBoxRecord>(TEscherRecordHeader(0x0000, 0xF00D, 0),
                                                             shape.DwgGroupCache, shape.DwgCache, &shape);
    // The shape's record list takes ownership in the next line, so the raw pointer is picked up
    // first and used from here on.
    box = made.get();
    shape.ContainedRecords->Add(std::move(made));
  }
  // The value is set before Txo() is dereferenced below without a test: a text box made just above
  // has been given no text object of its own here, so this call must leave one behind.
  box->SetValue(text.Value());
  TTXO& txo = *box->Txo();
  // Replaces the runs as a whole, after the text is in place, because their positions refer to
  // that text.
  txo.Runs = CaptionRuns(text, objType, workbook);
  box->Set_LockText(textProps.LockText);
  box->Set_HAlign(textProps.HAlignment);
  box->Set_VAlign(textProps.VAlignment);
  box->Set_TextRotation(textProps.TextRotation);
}

} // namespace

// ---- adding controls

int32_t TDrawing::AddFormsObject(const TClientAnchor& anchor, const TRichString& caption,
                                 TEscherClientDataRecord*& clientData, std::u16string_view name, int32_t vAlign,
                                 std::unique_ptr<RUrObj> obj, std::unique_ptr<TEscherOPTRecord> opt,
                                 std::unique_ptr<TEscherSpContainerRecord> container,
                                 const TImageProperties* properties, TExcelFile& workbook, bool captionSet,
                                 TEscherContainerRecord* parentGroup) {
  // The shared end of adding a control: it puts the three finished parts into the drawing and then
  // applies the properties through pointers to them. properties may be null or plain image
  // properties; in both cases objectProps is null and defaults for the kind of control are used.
  const auto* objectProps = dynamic_cast<const TObjectProperties*>(properties);
  // These three pointers are taken before the unique_ptrs are moved away; from the call below on,
  // the drawing owns what they point to.
  RUrObj* data = obj.get();
  TEscherOPTRecord* table = opt.get();
  TEscherSpContainerRecord* shape = container.get();
  clientData = AddNewObject(parentGroup, parentGroup, std::move(container), HostControl, anchor, std::move(opt),
                            std::move(obj), objectProps ? objectProps->GetChOffs() : TDrawingPoint{},
                            objectProps ? objectProps->GetChExt() : TDrawingSize{}, false);
  if (properties) SetShapeProps(properties->ShapeProperties.get(), *table, *shape);
  // Without object properties the look follows the type, so a spinner comes out raised and a check
  // box flat.
  data->SetObject3D(objectProps ? objectProps->Is3D : GetDefault3D(data->Get_ObjType()));
  // The vertical alignment given by the caller matters just here, when there are no object
  // properties to bring their own text settings.
  const TObjectTextProperties fallback(true, 1, vAlign, 0);
  const TObjectTextProperties& textProps = objectProps ? objectProps->Get_TextProperties() : fallback;
  // Kinds without a caption skip this step altogether, so their shape is not searched for a text
  // box.
  if (captionSet) WriteCaption(*shape, caption, textProps, data->Get_ObjType(), workbook);
  if (objectProps) {
    data->SetComboProps(objectProps->Get_ComboBoxProperties());
    data->SetSpinProps(objectProps->SpinProperties);
  }
  // An empty name leaves the table's name untouched instead of clearing it.
  if (!name.empty()) table->Set_ShapeName(std::u16string(name));
  SetExtendedProps(&workbook, properties, true, TSystemColor::window, TSystemColor::None, *table);
  // The zero-based index of the last anchor in the drawing: when the list has grown to three
  // anchors the result is 2. It holds until anchors are added or removed.
  return DwgCache->Anchor->Count() - 1;
}

namespace {

// What sets one kind of control apart from another, as data for AddControl. A new kind needs a row
// of this type and a thin method that passes it on.
struct TControlMakers {
  TOptionTemplates::TMaker Options;
  // The int32_t reference is the drawing's highest object id, passed by reference so that the
  // maker can move it on as it numbers the new object.
  std::unique_ptr<RUrObj> (*Obj)(int32_t&, const TBaseImageProperties*);
  // When false, AddControl passes an empty caption and also tells AddFormsObject to leave the text
  // box alone.
  bool Caption;
  // Fallback vertical alignment for the caption, overridden by the text settings of object
  // properties.
  int32_t VAlign;
};

constexpr TControlMakers CheckboxMakers{&TOptionTemplates::CreateFromDataRadioOrCheckbox, &RUrObj::CreateEmptyCheckbox,
                                        true, 1};
constexpr TControlMakers RadioMakers{&TOptionTemplates::CreateFromDataRadioOrCheckbox,
                                     &RUrObj::CreateEmptyRadioButton, true, 1};
constexpr TControlMakers GroupBoxMakers{&TOptionTemplates::CreateFromDataGroupBox, &RUrObj::CreateEmptyGroupBox, true,
                                        0};
constexpr TControlMakers LabelMakers{&TOptionTemplates::CreateFromDataLabel, &RUrObj::CreateEmptyLabel, true, 1};
// An edit box shares the option table of a label; its OBJ data and its alignment of 0 instead of 1
// set it apart.
constexpr TControlMakers EditMakers{&TOptionTemplates::CreateFromDataLabel, &RUrObj::CreateEmptyEditBox, true, 0};
constexpr TControlMakers ComboMakers{&TOptionTemplates::CreateFromDataComboBox, &RUrObj::CreateEmptyComboBox, false,
                                     1};
constexpr TControlMakers ListMakers{&TOptionTemplates::CreateFromDataListBox, &RUrObj::CreateEmptyListBox, false, 1};
// Spinners and scroll bars share one option template and differ in the OBJ data.
constexpr TControlMakers SpinnerMakers{&TOptionTemplates::CreateFromDataSpinScroll, &RUrObj::CreateEmptySpinner,
                                       false, 1};
constexpr TControlMakers ScrollMakers{&TOptionTemplates::CreateFromDataSpinScroll, &RUrObj::CreateEmptyScrollBar,
                                      false, 1};

} // namespace

// Builds a control of the kind over the anchor; step runs on its OBJ data before it is added.
template <class TStep>
static int32_t AddControl(TDrawing& drawing, const TControlMakers& makers, const TClientAnchor& anchor,
                          const TRichString& caption, TEscherClientDataRecord*& clientData, std::u16string_view name,
                          const TImageProperties* properties, TExcelFile& workbook,
                          TEscherContainerRecord* parentGroup, TStep&& step) {
  // The place is checked before anything is created, so a refused anchor leaves the drawing
  // without a half-made control.
  drawing.CheckPlaced(parentGroup, anchor);
  std::unique_ptr<TEscherSpContainerRecord> container = drawing.CreateSPContainer(parentGroup);
  TEscherDwgGroupCache* group = drawing.Get_DwgGroupCache();
  // Read once the container exists, because giving a drawing its basic tree resets the cache and
  // an earlier pointer might no longer be the right one.
  TEscherDwgCache* cache = drawing.DwgCache.get();
  std::unique_ptr<TEscherOPTRecord> opt = makers.Options(group, cache, container.get());
  std::unique_ptr<RUrObj> obj = makers.Obj(cache->MaxObjId, properties);
  // The step sees an object that is not in the drawing yet, so it can set the object's own data
  // but cannot reach its shape or its radio group. Combo and spin properties are applied later, in
  // AddFormsObject.
  step(*obj);
  return drawing.AddFormsObject(anchor, makers.Caption ? caption : TRichString(), clientData, name, makers.VAlign,
                                std::move(obj), std::move(opt), std::move(container), properties, workbook,
                                makers.Caption, parentGroup);
}

namespace {
void NoStep(RUrObj&) {}
// Check boxes and option buttons start unchecked; another state is set once the OBJ exists.
auto StateStep(TCheckboxState state) {
  return [state](RUrObj& obj) {
    if (state != TCheckboxState::Unchecked) obj.SetCheckbox(state);
  };
}
} // namespace

int32_t TDrawing::AddCheckbox(const TClientAnchor& anchor, const TRichString& text,
                              TEscherClientDataRecord*& clientData, std::u16string_view name,
                              const TImageProperties* properties, TExcelFile& workbook, TCheckboxState state,
                              TEscherContainerRecord* parentGroup) {
  return AddControl(*this, CheckboxMakers, anchor, text, clientData, name, properties, workbook, parentGroup,
                    StateStep(state));
}

// The state goes into this button's own data and the other buttons are not touched. Use
// SetRadioButton after the adding when checking one has to uncheck the rest of its group.
int32_t TDrawing::AddRadioButton(const TClientAnchor& anchor, const TRichString& text,
                                 TEscherClientDataRecord*& clientData, std::u16string_view name,
                                 const TImageProperties* properties, TExcelFile& workbook, TCheckboxState state,
                                 TEscherContainerRecord* parentGroup) {
  return AddControl(*this, RadioMakers, anchor, text, clientData, name, properties, workbook, parentGroup,
                    StateStep(state));
}

int32_t TDrawing::AddGroupBox(const TClientAnchor& anchor, const TRichString& text,
                              TEscherClientDataRecord*& clientData, std::u16string_view name,
                              const TImageProperties* properties, TExcelFile& workbook,
                              TEscherContainerRecord* parentGroup) {
  return AddControl(*this, GroupBoxMakers, anchor, text, clientData, name, properties, workbook, parentGroup, NoStep);
}

int32_t TDrawing::AddLabel(const TClientAnchor& anchor, const TRichString& text, TEscherClientDataRecord*& clientData,
                           std::u16string_view name, const TImageProperties* properties, TExcelFile& workbook,
                           TEscherContainerRecord* parentGroup) {
  return AddControl(*this, LabelMakers, anchor, text, clientData, name, properties, workbook, parentGroup, NoStep);
}

// The lambda holds properties by reference, which is sound because the step runs before AddControl
// returns. The empty name means that no separate name is written to the option table.
int32_t TDrawing::AddEditBox(const TClientAnchor& anchor, const TRichString& text,
                             TEscherClientDataRecord*& clientData, const TObjectProperties& properties,
                             TExcelFile& workbook, TEscherContainerRecord* parentGroup) {
  return AddControl(*this, EditMakers, anchor, text, clientData, u"", &properties, workbook, parentGroup,
                    [&properties](RUrObj& obj) { obj.SetEditBoxProps(properties.EditBox); });
}

int32_t TDrawing::AddComboBox(const TClientAnchor& anchor, TEscherClientDataRecord*& clientData,
                              std::u16string_view name, const TImageProperties* properties, TExcelFile& workbook,
                              TEscherContainerRecord* parentGroup) {
  return AddControl(*this, ComboMakers, anchor, {}, clientData, name, properties, workbook, parentGroup, NoStep);
}

// The selection type is written to the OBJ data before the list box joins the drawing; combo
// properties, if there are any, follow in AddFormsObject.
int32_t TDrawing::AddListBox(const TClientAnchor& anchor, TEscherClientDataRecord*& clientData,
                             std::u16string_view name, const TImageProperties* properties, TExcelFile& workbook,
                             int32_t selectionType, TEscherContainerRecord* parentGroup) {
  return AddControl(*this, ListMakers, anchor, {}, clientData, name, properties, workbook, parentGroup,
                    [selectionType](RUrObj& obj) { obj.Set_SelectionType(selectionType); });
}

// Limits and current value are not parameters: they come from the SpinProperties of object
// properties, and with other or null properties the spinner keeps what its maker gave it.
int32_t TDrawing::AddSpinner(const TClientAnchor& anchor, TEscherClientDataRecord*& clientData,
                             std::u16string_view name, const TImageProperties* properties, TExcelFile& workbook,
                             TEscherContainerRecord* parentGroup) {
  return AddControl(*this, SpinnerMakers, anchor, {}, clientData, name, properties, workbook, parentGroup, NoStep);
}

int32_t TDrawing::AddScrollBar(const TClientAnchor& anchor, TEscherClientDataRecord*& clientData,
                               std::u16string_view name, const TImageProperties* properties,
                               TExcelFile& workbook, TEscherContainerRecord* parentGroup) {
  return AddControl(*this, ScrollMakers, anchor, {}, clientData, name, properties, workbook, parentGroup, NoStep);
}

namespace {
using TEmptyObjMaker = std::unique_ptr<RUrObj> (*)(int32_t&, const TBaseImageProperties*);
} // namespace

// A button or a dialog frame: the button's face and line, the caption with its own fonts.
static int32_t AddCaptionedBox(TDrawing& drawing, TEmptyObjMaker makeObj, const TClientAnchor& anchor,
                               TExcelFile& workbook, TEscherClientDataRecord*& clientData,
                               const TObjectProperties& properties, TEscherContainerRecord* parentGroup) {
  // Follows the same order as AddControl, but takes its caption from the properties and applies no
  // 3-D look, combo or spin settings, which is why it does not go through AddFormsObject.
  drawing.CheckPlaced(parentGroup, anchor);
  const TRichString caption = properties.GetRichText(&workbook);
  std::unique_ptr<TEscherSpContainerRecord> container = drawing.CreateSPContainer(parentGroup);
  TEscherDwgCache* cache = drawing.DwgCache.get();
  std::unique_ptr<TEscherOPTRecord> opt =
      TOptionTemplates::CreateFromDataButton(drawing.Get_DwgGroupCache(), cache, container.get());
  std::unique_ptr<RUrObj> obj = makeObj(cache->MaxObjId, &properties);
  // Read now, since obj is empty after the move into AddNewObject and the caption code still needs
  // the type.
  const int32_t objType = obj->Get_ObjType();
  TEscherOPTRecord& table = *opt;
  TEscherSpContainerRecord& shape = *container;
  clientData = drawing.AddNewObject(parentGroup, parentGroup, std::move(container), HostControl, anchor,
                                    std::move(opt), std::move(obj), properties.GetChOffs(), properties.GetChExt(),
                                    false);
  drawing.SetShapeProps(properties.ShapeProperties.get(), table, shape);
  // A new shape with an empty caption needs no text box, so there is nothing to write or to
  // remove.
  if (caption.Get_Length() > 0) WriteCaption(shape, caption, properties.Get_TextProperties(), objType, workbook);
  drawing.SetExtendedProps(&workbook, &properties, true, TSystemColor::window, TSystemColor::None, table);
  return cache->Anchor->Count() - 1;
}

int32_t TDrawing::AddButton(const TClientAnchor& anchor, TExcelFile& workbook, TEscherClientDataRecord*& clientData,
                            const TObjectProperties& properties, TEscherContainerRecord* parentGroup) {
  return AddCaptionedBox(*this, &RUrObj::CreateEmptyButton, anchor, workbook, clientData, properties, parentGroup);
}

int32_t TDrawing::AddDialogFrame(const TClientAnchor& anchor, TExcelFile& workbook,
                                 TEscherClientDataRecord*& clientData, const TObjectProperties& properties,
                                 TEscherContainerRecord* parentGroup) {
  return AddCaptionedBox(*this, &RUrObj::CreateEmptyDialog, anchor, workbook, clientData, properties, parentGroup);
}

int32_t TDrawing::AddFormControl(TFormControlKind kind, const TClientAnchor& anchor, const TRichString& text,
                                 std::u16string_view name, int32_t option, TExcelFile& workbook) {
  // The caller's anchor counts rows and columns from 1 and the methods below from 0, so the shift
  // is done once here for all kinds.
  const TClientAnchor at = anchor.Dec();
  // The adding methods demand somewhere to put the client record; it is not passed on, and the
  // caller gets the anchor index alone.
  TEscherClientDataRecord* client = nullptr;
  switch (kind) {
  case TFormControlKind::CheckBox:
    // For a check box option is its starting state, while for a list box further down it is the
    // selection type. The remaining kinds do not read it.
    return AddCheckbox(at, text, client, name, nullptr, workbook, static_cast<TCheckboxState>(option));
  case TFormControlKind::RadioButton:
    return AddRadioButton(at, text, client, name, nullptr, workbook, TCheckboxState::Unchecked);
  case TFormControlKind::GroupBox: return AddGroupBox(at, text, client, name, nullptr, workbook);
  case TFormControlKind::Label: return AddLabel(at, text, client, name, nullptr, workbook);
  case TFormControlKind::ComboBox: return AddComboBox(at, client, name, nullptr, workbook);
  case TFormControlKind::ListBox: return AddListBox(at, client, name, nullptr, workbook, option);
  case TFormControlKind::Spinner: return AddSpinner(at, client, name, nullptr, workbook);
  case TFormControlKind::ScrollBar: return AddScrollBar(at, client, name, nullptr, workbook);
  case TFormControlKind::Button: {
    // The button keeps the face and line of its template; its caption keeps its fonts.
    std::unique_ptr<TEscherSpContainerRecord> container = CreateSPContainer(nullptr);
    std::unique_ptr<TEscherOPTRecord> opt =
        TOptionTemplates::CreateFromDataButton(Get_DwgGroupCache(), DwgCache.get(), container.get());
    // Has to happen before the table is moved into the drawing below.
    if (!name.empty()) opt->Set_ShapeName(std::u16string(name));
    TEscherSpContainerRecord& shape = *container;
    AddNewObject(nullptr, nullptr, std::move(container), HostControl, at, std::move(opt),
                 RUrObj::CreateEmptyButton(DwgCache->MaxObjId), {}, {}, false);
    // The caption is written with default text properties, and an empty text leaves the button
    // without a text box.
    WriteCaption(shape, text, TObjectTextProperties(), TObjType::Button, workbook);
    return DwgCache->Anchor->Count() - 1;
  }
  }
  // Reached just for a kind value that no case names, since each case returns.
  XlsMessages::ThrowException(XlsErr::ErrInternal);
}

// ---- auto-filter buttons

void TDrawing::AddAutoFilter(int32_t row, const std::vector<std::pair<int32_t, int32_t>>& columns) {
  // Each pair is the first and last column of one button, so a pair with two different columns
  // gives a single button over both.
  for (const auto& [first, last] : columns) AddAutoFilter(row, first, last);
}

void TDrawing::AddAutoFilter(int32_t row, int32_t col1, int32_t col2) {
  std::unique_ptr<TEscherSpContainerRecord> container = CreateSPContainer(nullptr);
  // The box ends at the start of the next row and column, so it covers whole cells: row 4 with
  // columns 2 to 3 runs from row 4, column 2 to row 5, column 4, with all offsets zero.
  const TClientAnchor anchor(TVevAnchorType(1), row, 0, col1, 0, row + 1, 0, col2 + 1, 0);
  std::unique_ptr<TEscherOPTRecord> opt =
      TOptionTemplates::CreateFromDataAutoFilter(Get_DwgGroupCache(), DwgCache.get(), container.get());
  AddNewObject(std::move(container), HostControl, std::move(opt), anchor,
               RUrObj::CreateEmptyAutoFilter(DwgCache->MaxObjId));
}

void TDrawing::RemoveAutoFilter() {
  if (!DwgCache->Obj) return;
  // Goes backwards, so that removing an entry does not shift those still to be looked at.
  for (int32_t i = DwgCache->Obj->Get_Count(); i-- > 0;) {
    // Removing one object may shorten the list by more than one entry, so the index is tested
    // again before it is used.
    if (i >= DwgCache->Obj->Get_Count()) continue;
    TEscherClientDataRecord* client = DwgCache->Obj->Get_Item(i);
    const auto* obj = dynamic_cast<const RUrObj*>(client->ClientData.get());
    if (!obj || !obj->Obj() || !obj->Obj()->IsAutoFilter()) continue;
    // RemoveObject works from an anchor, which is looked for in the outermost container of the
    // button rather than in the client record found here.
    TEscherRecord* root = client->FindRoot();
    auto* anchor = root && root->IsContainer()
                       ? static_cast<TEscherContainerRecord*>(root)->FindRec<TEscherBaseClientAnchorRecord>()
                       : nullptr;
    // A button without an anchor is treated as a damaged drawing and stops the removal; buttons
    // handled earlier in the loop are already gone by then.
    if (!anchor) XlsMessages::ThrowException(ErrEscherLoad);
    RemoveObject(anchor, nullptr);
  }
}

bool TDrawing::HoldsOnlyAutoFilterButtons() const {
  // A drawing without objects answers false, so true means that there is at least one button and
  // nothing else.
  if (!DgContainer || !DwgCache->Anchor || DwgCache->Anchor->Count() == 0) return false;
  for (int32_t i = 0; i < DwgCache->Anchor->Count(); ++i) {
    const RUrObj* obj = RUrObj::OfShape(DwgCache->Anchor->Item(i)->FindRoot());
    // One anchored shape without OBJ data, such as a plain drawn shape, is enough to make the
    // answer false.
    if (!obj || !obj->Obj() || !obj->Obj()->IsAutoFilter()) return false;
  }
  return true;
}

// ---- states

TCheckboxState TDrawing::GetCheckbox(int32_t objectIndex, std::u16string_view path) const {
  const RUrObj* obj = FindObj(objectIndex, path);
  // Indeterminate is also the answer for a missing object or one that is not a check box, so a
  // caller cannot tell these cases from a real third state.
  return obj && obj->Get_ObjType() == TObjType::CheckBox ? obj->GetCheckbox() : TCheckboxState::Indeterminate;
}

void TDrawing::SetCheckbox(int32_t objectIndex, std::u16string_view path, TCheckboxState state) {
  RUrObj* obj = FindObj(objectIndex, path);
  // A wrong index or another kind of object is ignored without an error.
  if (obj && obj->Get_ObjType() == TObjType::CheckBox) obj->SetCheckbox(state);
}

bool TDrawing::GetRadioButton(int32_t objectIndex, std::u16string_view path) const {
  const RUrObj* obj = FindObj(objectIndex, path);
  // Just a fully checked button counts; an indeterminate one gives false, as does an object of
  // another type.
  return obj && obj->Get_ObjType() == TObjType::OptionButton && obj->GetCheckbox() == TCheckboxState::Checked;
}

// The place of the button within its group, counted from 1: the third button of a group gives 3.
// Zero means that there is no such shape, no group or no OBJ data.
int32_t TDrawing::GetRbPosition(int32_t objectIndex, std::u16string_view path) {
  TEscherContainerRecord* shape = FindShape(objectIndex, path);
  const auto* buttons = shape && DwgCache->RadioButtons ? DwgCache->RadioButtons->Find(shape) : nullptr;
  const TEscherClientDataRecord* own = ObjRecordOf(shape);
  for (size_t i = 0; buttons && own && i < buttons->size(); ++i)
    if ((*buttons)[i] == own) return static_cast<int32_t>(i) + 1;
  return 0;
}

bool TDrawing::SetRadioButton(int32_t objectIndex, std::u16string_view path, bool checked, int32_t& position) {
  // Cleared first, so that each early return leaves 0. It also stays 0 when a button is unchecked,
  // although the result is then true.
  position = 0;
  TEscherContainerRecord* shape = FindShape(objectIndex, path);
  RUrObj* obj = RUrObj::OfShape(shape);
  if (!obj || obj->Get_ObjType() != TObjType::OptionButton) return false;
  // The button must have its CblsData part; without it nothing is changed and the caller learns so
  // from the false result.
  if (!obj->Obj() || !obj->Obj()->recx(TObjFt::CblsData)) return false;
  obj->SetCheckbox(checked ? TCheckboxState::Checked : TCheckboxState::Unchecked);
  // Unchecking ends here and does not pick another button, so a group can be left with none
  // checked.
  if (!checked || !DwgCache->RadioButtons) return true;
  // Checking a button unchecks the others of its group.
  const auto* buttons = DwgCache->RadioButtons->Find(shape);
  // Group members are compared by their client-data record, so the shape's own record is needed to
  // tell this button from the others.
  const TEscherClientDataRecord* own = ObjRecordOf(shape);
  for (size_t i = 0; buttons && i < buttons->size(); ++i) {
    // One pass does both jobs: this button gives its one-based position and each other one with
    // OBJ data is unchecked. Checking the second of three gives position 2 and clears the first
    // and third.
    if ((*buttons)[i] == own)
      position = static_cast<int32_t>(i) + 1;
    else if (auto* other = dynamic_cast<RUrObj*>((*buttons)[i]->ClientData.get()))
      other->SetCheckbox(TCheckboxState::Unchecked);
  }
  return true;
}

int32_t TDrawing::GetStoredSelection(int32_t objectIndex, std::u16string_view path) {
  const RUrObj* obj = FindObj(objectIndex, path);
  // Zero stands in for a missing object, so it does not prove that the object exists.
  return obj ? obj->GetObjectSelection() : 0;
}

void TDrawing::SetStoredSelection(int32_t objectIndex, std::u16string_view path, int32_t value) {
  if (RUrObj* obj = FindObj(objectIndex, path)) obj->SetObjectSelection(value);
}

int32_t TDrawing::GetStoredSpinValue(int32_t objectIndex, std::u16string_view path) {
  const RUrObj* obj = FindObj(objectIndex, path);
  return obj ? obj->GetObjectSpinValue(false, -1) : 0;
}

void TDrawing::SetStoredSpinValue(int32_t objectIndex, std::u16string_view path, int32_t value) {
  if (RUrObj* obj = FindObj(objectIndex, path)) obj->SetObjectSpinValue(value);
}

// Null covers both a missing object and one that has no spin data, so the caller has one case to
// test. Otherwise the result is a copy, and changing it leaves the control as it is until
// SetSpinProperties is called.
std::unique_ptr<TSpinProperties> TDrawing::GetSpinProperties(int32_t objectIndex, std::u16string_view path) {
  const RUrObj* obj = FindObj(objectIndex, path);
  const TSpinProperties props = obj ? obj->GetSpinProps() : TSpinProperties::Null();
  return props.IsNull() ? nullptr : std::make_unique<TSpinProperties>(props);
}

void TDrawing::SetSpinProperties(int32_t objectIndex, std::u16string_view path, const TSpinProperties& properties) {
  RUrObj* obj = FindObj(objectIndex, path);
  // An object that is not a spinner, scroll bar, list box or combo box is skipped silently.
  if (obj && CanHandleSpinner(*obj)) obj->SetSpinProps(properties);
}

// ---- links, input ranges and macros

const TParsedTokenList* TDrawing::GetObjectFormula(int32_t objectIndex, std::u16string_view path,
                                                   TObjectFormulaKind kind) {
  // The returned list is not the caller's to free. Null means that there is no object, no formula
  // of that kind or an unknown kind.
  TEscherContainerRecord* shape = FindShape(objectIndex, path);
  const RUrObj* obj = RUrObj::OfShape(shape);
  if (!obj) return nullptr;
  switch (kind) {
  case TObjectFormulaKind::LinkedCell: {
    // A radio button reads the link of its group, held by the group's first button.
    if (obj->Get_ObjType() == TObjType::OptionButton && DwgCache->RadioButtons)
      if (const auto* buttons = DwgCache->RadioButtons->Find(shape); buttons && !buttons->empty())
        if (const auto* first = dynamic_cast<const RUrObj*>(buttons->front()->ClientData.get()))
          return first->GetLinkTokens();
    // Also the way out for an option button whose group cannot be found: it then answers with its
    // own link.
    return obj->GetLinkTokens();
  }
  case TObjectFormulaKind::InputRange: return obj->GetInputRangeTokens();
  case TObjectFormulaKind::Macro: return obj->GetMacroTokens();
  }
  return nullptr;
}

// Takes over the tokens and clears the formula when they are null. An object that cannot have the
// given kind of formula is left unchanged and the tokens are dropped.
void TDrawing::SetObjectFormula(int32_t objectIndex, std::u16string_view path, TObjectFormulaKind kind,
                                std::unique_ptr<TParsedTokenList> tokens) {
  TEscherContainerRecord* shape = FindShape(objectIndex, path);
  RUrObj* obj = RUrObj::OfShape(shape);
  if (!obj || !obj->Obj()) return;
  // An empty list is turned into null, so that the code below has a single form of "no formula" to
  // deal with.
  if (tokens && tokens->Count() == 0) tokens.reset();
  switch (kind) {
  case TObjectFormulaKind::LinkedCell:
    if (!CanHandleObjLink(*obj)) return;
    // A link belongs to the whole radio group, and GetObjectFormula reads it from the first
    // button, so the change goes through the group and not to this button alone.
    if (obj->Get_ObjType() == TObjType::OptionButton && DwgCache->RadioButtons) {
      DwgCache->RadioButtons->ChangeFmla(ObjRecordOf(shape), false, std::move(tokens));
      return;
    }
    // The object itself says which of its parts holds the link, because that differs between kinds
    // of control.
    obj->SetObjFormula(obj->GetFmlaLinkId(), std::move(tokens));
    return;
  case TObjectFormulaKind::InputRange:
    if (!CanHandleFmlaRange(*obj)) return;
    // The range goes into the picture formula when the object has one and into the list data
    // otherwise.
    obj->SetObjFormula(obj->Get_HasPictFormula() ? TObjFt::PictFmla : TObjFt::LbsData, std::move(tokens), true);
    return;
  // No check of the control type here, unlike the other two kinds: an object with OBJ data can
  // carry a macro.
  case TObjectFormulaKind::Macro: obj->SetObjFormulaMacro(std::move(tokens)); return;
  }
}

void TDrawing::SetObjectLink(int32_t objectIndex, std::u16string_view path, const TCellAddress& cell,
                             TExcelFile& workbook) {
  // A null cell passes null tokens and so removes the link.
  SetObjectFormula(objectIndex, path, TObjectFormulaKind::LinkedCell,
                   cell.IsNull() ? nullptr : RUrObj::GetTokensFromAddress(workbook, cell));
}

void TDrawing::SetObjectInputRange(int32_t objectIndex, std::u16string_view path, const TXls3DRange& range,
                                   TExcelFile& workbook) {
  // Stays null when the range has no value, which makes SetObjectFormula clear the input range.
  std::unique_ptr<TParsedTokenList> tokens;
  if (range.HasValue) {
    const std::u16string sheet =
        range.Sheet1 > 0 && range.Sheet1 != workbook.Get_ActiveSheet() ? workbook.GetSheetName(range.Sheet1) : u"";
    // Both corners get the same sheet name, taken from Sheet1, so the input range lies on one
    // sheet.
    tokens = RUrObj::GetTokensFromRange(
        workbook, TCellAddressRange(TCellAddress(sheet, range.Top, range.Left, true, true),
                                    TCellAddress(sheet, range.Bottom, range.Right, true, true)));
  }
  SetObjectFormula(objectIndex, path, TObjectFormulaKind::InputRange, std::move(tokens));
}

// ---- radio groups after a load

void TDrawing::FixRadioButtons(TExcelFile& workbook, int32_t sheetIndex) {
  // A drawing without a radio button list has no links to repair, so the call does nothing for it.
  if (DwgCache->RadioButtons) DwgCache->RadioButtons->FixLinks(workbook, sheetIndex);
}

} // namespace sarvex
