// The places a form control of an XLSX sheet is described in (its sheet element, its properties
// element, its control-properties part and its legacy shape), joined into one control of the
// sheet drawing; the loader of legacy shapes; web extensions' parts under copies.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "sarvex/api/XlsFile.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/DrawingLegacy.h"
#include "sarvex/drawing/ObjRecord.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/XlsxKeptSheetParts.h"
#include "sarvex/xlsx/OpenXmlManager.h"
#include "sarvex/xlsx/XlsxLegacyInfo.h"

using namespace sarvex;

namespace {

// The decoded VML id of shape n: U+0000, "s" and the number.
std::u16string VmlId(int32_t n) {
  std::u16string id(1, u'\0');
  id += u's';
  for (const char c : std::to_string(n)) id += static_cast<char16_t>(c);
  return id;
}

// A legacy shape as the VML reader gives it: an object type, an anchor (1-based) and its id.
IObjectPropertiesPtr VmlShape(int32_t type, int32_t id, int32_t row) {
  auto props = std::make_shared<TObjectProperties>(
      TClientAnchor(TVevAnchorType::MoveAndResize, row, 0, 2, 0, row + 1, 0, 4, 0), u"");
  props->ShapeProperties = TShapeProperties_Create();
  props->ShapeProperties->ObjectType = type;
  props->LegacyShapeName = VmlId(id);
  return props;
}

std::unique_ptr<TControlDefinition> FormControl(const TFormControlProperties& form, std::u16string name) {
  auto definition = std::make_unique<TControlDefinition>(true);
  definition->Name = std::move(name);
  definition->FormControlProperties = std::make_unique<TFormControlProperties>(form);
  definition->Properties = std::make_unique<TControlProperties>();
  return definition;
}

struct TSheetFixture {
  TSheetFixture() {
    Xls.Drawings = &BuiltInDrawings();
    Xls.NewFile(1);
    for (int32_t r = 5; r <= 8; ++r) Xls.SetCellValue(r, 7, TCellValue(std::u16string(u"item")));
    TSheet& sheet = *Xls.GetWorkbook().Sheets->Get_Item(0);
    Drawing = &dynamic_cast<TDrawing&>(sheet.EnsureDrawing(false));
  }
  TXlsFile Xls;
  TDrawing* Drawing = nullptr;
};

} // namespace

TEST(XlsxLegacyInfoTest, LoaderFindsShapesByTheirVmlNumberAndCountsWhatRemains) {
  TObjPropLoader loader;
  loader.Add(VmlShape(11, 1025, 1));
  auto named = VmlShape(11, 0, 2);
  named->LegacyShapeName = u"s1026";
  loader.Add(named);
  EXPECT_EQ(loader.Get_Count(), 2);
  IObjectPropertiesPtr found;
  EXPECT_TRUE(loader.TryGetValue(1025, found));
  EXPECT_FALSE(loader.TryGetValue(1026, found));
  EXPECT_EQ(found, nullptr);
  loader.MarkAlreadyLoaded(1025);
  loader.MarkAlreadyLoaded(1025);
  EXPECT_TRUE(loader.AlreadyLoaded(0));
  EXPECT_FALSE(loader.AlreadyLoaded(1));
  EXPECT_TRUE(loader.HasRemaining());
  EXPECT_THROW(loader.MarkAlreadyLoaded(1026), std::out_of_range);
}

// What the control-properties part and the properties element give the description of a shape.
TEST(XlsxLegacyInfoTest, ControlPartsMergeIntoTheShapeDescription) {
  struct TCase {
    const char* Name;
    int32_t ShapeType;  // the shape's object type before the merge
    TFormControlProperties Form;
    int32_t Type;
    TCheckboxState Checked;
    std::u16string Link;
  };
  TFormControlProperties check;
  check.ObjectType = 11;
  check.Checked = 1;
  check.FmlaLink = u"$B$6";
  TFormControlProperties mixed = check;
  mixed.Checked = 2;
  TFormControlProperties label;
  label.ObjectType = 14;
  label.FmlaLink = u"$C$1";  // read from fmlaTxbx
  TFormControlProperties unknown;
  const TCase cases[] = {
      {"checked box", -1, check, 11, TCheckboxState::Checked, u"$B$6"},
      {"mixed box", -1, mixed, 11, TCheckboxState::Indeterminate, u"$B$6"},
      {"label with a text link", -1, label, 14, TCheckboxState::Unchecked, u"$C$1"},
      {"type already set is kept", 12, check, 12, TCheckboxState::Checked, u"$B$6"},
      {"unknown kind becomes a picture", -1, unknown, 8, TCheckboxState::Unchecked, u""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectProperties props(TClientAnchor(TVevAnchorType::MoveAndResize, 1, 0, 1, 0, 2, 0, 2, 0), u"");
    props.ShapeProperties = TShapeProperties_Create();
    props.ShapeProperties->ObjectType = c.ShapeType;
    props.Macro = u"[0]!FromVml";
    const auto definition = FormControl(c.Form, u"Control 1");
    definition->Properties->Print = false;
    definition->MixProps(props);
    EXPECT_EQ(props.ShapeProperties->ObjectType, c.Type);
    EXPECT_EQ(props.Checked, c.Checked);
    EXPECT_EQ(props.LinkedCellFormula, c.Link);
    EXPECT_EQ(props.ShapeName, u"Control 1");
    EXPECT_FALSE(props.Print);
    // Texts the element leaves out keep what the shape said.
    EXPECT_EQ(props.Macro, u"[0]!FromVml");
  }
}

TEST(XlsxLegacyInfoTest, ListSelectionsStopAtTheListItems) {
  const struct {
    std::u16string Range;
    std::vector<int32_t> MultiSel;
    std::vector<bool> Selections;
  } cases[] = {
      {u"$G$5:$G$8", {1, 3}, {true, false, true}},
      {u"$G$5:$G$8", {2000000000, 2}, {false, true}},
      {u"Sheet1!$A$1:$B$2", {4, 5}, {false, false, false, true}},
      {u"", {2000000000}, {}},
  };
  for (const auto& c : cases) {
    TObjectProperties props;
    TFormControlProperties list;
    list.ObjectType = 18;
    list.FmlaRange = c.Range;
    list.SelType = 1;
    list.MultiSel = c.MultiSel;
    XlsxControlMix::Mix(list, props);
    ASSERT_TRUE(props.Get_ComboBoxProperties());
    EXPECT_EQ(props.Get_ComboBoxProperties()->Selections, c.Selections);
    EXPECT_EQ(props.Get_ComboBoxProperties()->SelectionType, 1);
  }
}

// A check box, a drop-down and a spinner described by their legacy shapes and their parts become
// controls of the drawing with their state, cell link, list and scroll values; a control no shape
// names is counted.
TEST(XlsxLegacyInfoTest, RemainingLegacyShapesBecomeControlsWithTheirParts) {
  TSheetFixture f;
  TLegacyInfo info;
  TFormControlProperties check;
  check.ObjectType = 11;
  check.Checked = 1;
  check.FmlaLink = u"$B$6";
  check.NoThreeD = true;
  info.Controls[1025] = FormControl(check, u"Check Box 8");
  TFormControlProperties drop;
  drop.ObjectType = 20;
  drop.FmlaLink = u"$G$4";
  drop.FmlaRange = u"$G$5:$G$8";
  drop.DropLines = 6;
  drop.Sel = 3;
  info.Controls[1026] = FormControl(drop, u"Drop Down 2");
  TFormControlProperties spin;
  spin.ObjectType = 16;
  spin.FmlaLink = u"$H$11";
  spin.Inc = 5;
  spin.Max = 3000;
  spin.Page = 10;
  spin.Val = 35;
  info.Controls[1027] = FormControl(spin, u"Spinner 3");
  info.Controls[1099] = FormControl(check, u"No shape");
  TLegacyContext context(info);
  context.Loader().Add(VmlShape(11, 1025, 2));
  context.Loader().Add(VmlShape(20, 1026, 4));
  context.Loader().Add(VmlShape(16, 1027, 6));
  context.AddRemainingLegacyObjects(*f.Drawing, f.Xls, 1);
  EXPECT_EQ(context.UntakenControlCount(), 1);

  TXlsFile& xls = f.Xls;
  ASSERT_EQ(xls.Get_ObjectCount(), 3);
  EXPECT_EQ(xls.GetObjectName(1), u"Check Box 8");
  // The stored states (the API reads the linked cells, which are empty here).
  const auto obj = [&](int32_t index) -> const RUrObj& { return *RUrObj::OfShape(f.Drawing->ObjectContainer(index)); };
  EXPECT_EQ(f.Drawing->GetStoredCheckboxState(0, u""), TCheckboxState::Checked);
  EXPECT_FALSE(obj(0).GetObject3D());
  EXPECT_EQ(xls.GetObjectLinkedCell(1, u"").Row(), 6);
  EXPECT_EQ(xls.GetObjectLinkedCell(1, u"").Col(), 2);
  EXPECT_EQ(xls.GetObjectName(2), u"Drop Down 2");
  const TXls3DRange items = xls.GetObjectInputRange(2, u"");
  EXPECT_EQ(items.Top, 5);
  EXPECT_EQ(items.Bottom, 8);
  EXPECT_EQ(obj(1).GetObjectSelection(), 3);
  const auto limits = xls.GetObjectSpinProperties(3, u"");
  ASSERT_TRUE(limits);
  EXPECT_EQ(limits->Max, 3000);
  EXPECT_EQ(limits->Incr, 5);
  EXPECT_EQ(limits->Page, 10);
  EXPECT_EQ(obj(2).GetObjectSpinValue(false, 0), 35);
  EXPECT_EQ(xls.GetObjectLinkedCell(3, u"").Row(), 11);
}

// A shape a drawing object took is not placed again.
TEST(XlsxLegacyInfoTest, ShapesTakenByDrawingObjectsAreNotAddedAgain) {
  TSheetFixture f;
  TLegacyInfo info;
  TFormControlProperties check;
  check.ObjectType = 11;
  info.Controls[1025] = FormControl(check, u"Check 1");
  TLegacyContext context(info);
  context.Loader().Add(VmlShape(11, 1025, 2));
  ASSERT_TRUE(context.ControlDefinition(1025));
  EXPECT_FALSE(context.ControlDefinition(1025)->IsActiveX());
  EXPECT_TRUE(context.TakeVmlProperties(1025));
  EXPECT_FALSE(context.Loader().HasRemaining());
  context.AddRemainingLegacyObjects(*f.Drawing, f.Xls, 1);
  EXPECT_EQ(f.Xls.Get_ObjectCount(), 0);
  EXPECT_EQ(context.UntakenControlCount(), 0);
}

TEST(XlsxLegacyInfoTest, WebExtensionCopiesShareOrCopyTheirParts) {
  auto parts = std::make_shared<TPartsAndRelationships>();
  parts->ContentType = u"application/vnd.ms-office.webextension+xml";
  const TXlsxWebExtension extension(parts);
  const auto shared = extension.MemberwiseClone();
  const auto own = extension.Clone();
  EXPECT_EQ(static_cast<const TXlsxWebExtension&>(*shared).Parts, parts);
  const auto& copy = static_cast<const TXlsxWebExtension&>(*own);
  ASSERT_TRUE(copy.Parts);
  EXPECT_NE(copy.Parts, parts);
  EXPECT_EQ(copy.Parts->ContentType, parts->ContentType);
  EXPECT_EQ(own->Kind, TExtensionType::WebExtension);
}
