// Shapes from descriptions: flips, the option bag, the settings of image and object properties,
// JPEG orientations turned into rotation and flips, groups, legacy merges, links and macros.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sarvex/api/XlsFile.h"
#include "DrawingSamples.h"
#include "DrawingWorkbooks.h"
#include "TestTempDir.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/DrawingLegacy.h"
#include "sarvex/drawing/OptionTemplates.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/drawing/EscherBlip.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/styles/Fills.h"
#include "sarvex/styles/ImageCodec.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_DrawingShapesTest {

using namespace sarvex;

namespace {

// The 16 bytes are 2 x 2 pixels at four bytes each, and the shade fills every byte. The result is
// a real encoded PNG, so code that inspects the picture format accepts it.
std::vector<uint8_t> Png(uint8_t shade) {
  TDecodedImage image{2, 2, std::vector<uint8_t>(16, shade)};
  return BuiltInImageCodec().EncodePng(image);
}

using test::TShapeFixture;

// Two descriptions are written one after the other into the same table and container, so the
// second half also shows what a repeated call keeps and what it replaces.
TEST(DrawingShapesTest, ShapePropsCopyFlipsNumbersAndPictures) {
  TShapeFixture f(1);
  const std::vector<uint8_t> png = Png(0x40);
  auto shape = TShapeProperties_Create();
  shape->FlipH = true;
  shape->ShapeOptions->SetLong(TShapeOption::fillColor, 0x0000FF, -1);
  shape->ShapeOptions->SetLong(TShapeOption::lineWidth, 25400, -1);
  shape->ShapeOptions->SetImage(TShapeOption::fillBlip, png);
  // Texts, and numbers standing for a picture of another sheet, are not taken over.
  shape->ShapeOptions->SetString(TShapeOption::wzName, u"Kept out");
  shape->ShapeOptions->Add(TShapeOption::pib, TShapeOptionValue::Create(true, 3));
  shape->ShapeOptions->SetLong(TShapeOption::lineFillBlip, 2, -1);

  TDrawing::SetShapeProps(shape.get(), *f.Opt, *f.Container);
  EXPECT_EQ(f.Flags() & (TSpFlags::FlipH | TSpFlags::FlipV), TSpFlags::FlipH);
  // The table is read back by option number: fillColor is 0x181, lineWidth 0x1CB and fillBlip
  // 0x186. The options that must stay out are wzName at 0x380, pib at 0x104 and lineFillBlip at
  // 0x1C5.
  EXPECT_EQ(f.Opt->GetUInt(0x181, 0), 0x0000FFu);
  EXPECT_EQ(f.Opt->GetInt(0x1CB, 0), 25400);
  ASSERT_NE(f.Opt->GetBlip(0x186), nullptr);
  // The fill picture is held in the store of the drawing group, and the option refers to it there.
  // A count of 1 also shows that the numbers given for pib and lineFillBlip brought in no picture.
  EXPECT_EQ(f.Group.Get_BStore()->Get_Count(), 1);
  EXPECT_FALSE(f.Opt->Has(0x380));
  EXPECT_FALSE(f.Opt->Has(0x104));
  EXPECT_FALSE(f.Opt->Has(0x1C5));

  // A picture the table holds is not overwritten by a later number for the same option.
  auto again = TShapeProperties_Create();
  again->FlipV = true;
  again->ShapeOptions->Add(TShapeOption::fillBlip, TShapeOptionValue::Create(int64_t{7}));
  TDrawing::SetShapeProps(again.get(), *f.Opt, *f.Container);
  // Flips are replaced, not or-ed: FlipH from the first call is gone because the second
  // description sets only FlipV.
  EXPECT_EQ(f.Flags() & (TSpFlags::FlipH | TSpFlags::FlipV), TSpFlags::FlipV);
  ASSERT_NE(f.Opt->GetBlip(0x186), nullptr);
  // The count of references is still 1, so the ignored number 7 neither released the stored
  // picture nor counted it a second time.
  EXPECT_EQ(f.Opt->GetBlip(0x186)->Get_References(), 1);

  // Without a description the flips stay as they were. This differs from a description with both
  // flips false, which states a value.
  TDrawing::SetShapeProps(nullptr, *f.Opt, *f.Container);
  EXPECT_EQ(f.Flags() & TSpFlags::FlipV, TSpFlags::FlipV);
  // Mirror sets both flips to the values given, so two false values clear the FlipV left by the
  // call before.
  TDrawing::Mirror(false, false, *f.Container);
  EXPECT_EQ(f.Flags() & (TSpFlags::FlipH | TSpFlags::FlipV), 0);
  // The other flags stay.
  EXPECT_EQ(f.Flags() & (TSpFlags::HaveSpt | TSpFlags::HaveAnchor), TSpFlags::HaveSpt | TSpFlags::HaveAnchor);
}

// A fill picture is stored as sheet pictures are: a GIF as PNG; one that does not decode is refused.
TEST(DrawingShapesTest, AGifFillPictureIsStoredAsPng) {
  const std::vector<uint8_t> gif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                    0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00,
                                    0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
  TShapeFixture f(1);
  auto shape = TShapeProperties_Create();
  shape->ShapeOptions->SetImage(TShapeOption::fillBlip, gif);
  TDrawing::SetShapeProps(shape.get(), *f.Opt, *f.Container);
  ASSERT_NE(f.Opt->GetBlip(0x186), nullptr);
  EXPECT_EQ(f.Opt->GetBlip(0x186)->ImageType(), TXlsImgType::Png);

  // A second fixture has its own drawing group, so its picture store starts empty and the count
  // below concerns the refused picture alone.
  TShapeFixture broken(1);
  // Only the first 20 of the 35 bytes are kept: the start still looks like a GIF, but the picture
  // data is cut off, so the failure comes from decoding.
  shape->ShapeOptions->SetImage(TShapeOption::fillBlip, std::vector<uint8_t>(gif.begin(), gif.begin() + 20));
  EXPECT_THROW(TDrawing::SetShapeProps(shape.get(), *broken.Opt, *broken.Container), ESarvexException);
  // The picture has to be converted before it is stored. If it were stored first, the exception
  // would leave an entry behind that no shape uses.
  EXPECT_EQ(broken.Group.Get_BStore()->Get_Count(), 0);
}

// The adjust value sits in option 0x147. Shape type 13 loses it at 10800 but keeps 5400, while
// shape type 1 keeps even 10800, so both the type and the value decide.
TEST(DrawingShapesTest, ArrowsDropOnlyTheDefaultAdjustValue) {
  const struct {
    int32_t ShapeType;
    int32_t Adjust;
    bool Kept;
  } Cases[] = {{13, 10800, false}, {13, 5400, true}, {1, 10800, true}};
  for (const auto& c : Cases) {
    // Joins both inputs into one number for the failure message: type 13 with 5400 shows as
    // 1305400.
    SCOPED_TRACE(c.ShapeType * 100000 + c.Adjust);
    TShapeFixture f(c.ShapeType);
    f.Opt->SetIntProperty(0x147, c.Adjust);
    TImageProperties properties;
    TDrawing::SetExtendedProps(nullptr, &properties, false, TSystemColor::infoBk, TSystemColor::None, *f.Opt);
    EXPECT_EQ(f.Opt->Has(0x147), c.Kept);
  }
}

TEST(DrawingShapesTest, ObjectPropertiesGoIntoTheTable) {
  TShapeFixture f(1);
  // These bits are there before the call and must survive it. Auto size adds 0x00020002, so
  // 0x00080008 becomes 0x000A000A; a plain overwrite would lose the first pair.
  f.Opt->SetUIntProperty(0xBF, 0x00080008);
  TObjectProperties properties;
  properties.ShapeName = u"Box 1";
  properties.AltText = u"A box";
  properties.AutoSize = true;
  properties.LockAspectRatio = true;
  properties.Hidden = true;
  properties.Set_ShapeFill(TShapeFill_Create(true, TSolidFill_Create(TDrawingColor::FromRgb(0x12, 0x34, 0x56))));
  properties.Set_ShapeBorder(nullptr);
  TXlsFile xls;
  xls.NewFile(1);
  TDrawing::SetExtendedProps(&xls, &properties, false, TSystemColor::infoBk, TSystemColor::None, *f.Opt);
  EXPECT_EQ(f.Opt->Get_ShapeName(), u"Box 1");
  EXPECT_EQ(f.Opt->GetString(0x381), u"A box");
  // Or-ed into what the table held.
  EXPECT_EQ(f.Opt->GetUInt(0xBF, 0), 0x000A000Au);
  // Masked, so that only the aspect ratio lock counts: the low half holds its value, and the same
  // bit in the high half says that the value is set.
  EXPECT_EQ(f.Opt->GetUInt(0x7F, 0) & 0x00800080u, 0x00800080u);
  EXPECT_FALSE(f.Opt->Get_Visible());
  // Colours are stored with red in the lowest byte, so red 0x12, green 0x34 and blue 0x56 read
  // back as 0x563412.
  EXPECT_EQ(f.Opt->GetUInt(0x181, 0), 0x563412u);
  EXPECT_TRUE(f.Opt->HasFill(true));
  // The table holds a copy of the fill, not the description's.
  EXPECT_NE(f.Opt->GetRawShapeFill(), properties.Get_ShapeFill());
  // Without the line flag the line is left alone.
  EXPECT_FALSE(f.Opt->Has(0x1FF));

  // Text rotations 1 to 3 give their text flows; others leave it alone.
  const struct {
    int32_t Rotation;
    int32_t Flow;
  } Flows[] = {{0, -1}, {1, 2}, {2, 3}, {3, 5}, {4, -1}};
  for (const auto& c : Flows) {
    TShapeFixture g(1);
    TObjectProperties text;
    text.Set_TextProperties(TObjectTextProperties(true, 0, 0, c.Rotation));
    TDrawing::SetExtendedProps(nullptr, &text, false, TSystemColor::infoBk, TSystemColor::None, *g.Opt);
    // The -1 is the fallback passed to GetInt, not a stored flow: for rotations 0 and 4 it shows
    // that option 0x88 was not written.
    EXPECT_EQ(g.Opt->GetInt(0x88, -1), c.Flow) << c.Rotation;
    // A visible shape gets no visibility flags.
    EXPECT_FALSE(g.Opt->Has(0x3BF));
  }
}

// Each orientation is checked twice: as the bare angle from GetJpegAngle, and as the rotation and
// flips that AddImage leaves in the records of a new picture.
TEST(DrawingShapesTest, JpegOrientationsTurnAndMirrorThePicture) {
  const struct {
    TJpegOrientation Orientation;
    int32_t Angle;
    bool FlipH, FlipV;
  } Cases[] = {{TJpegOrientation::Normal, 0, false, false},       {TJpegOrientation::FlipHorizontal, 0, true, false},
               {TJpegOrientation::Rotate180, 180, false, false},  {TJpegOrientation::FlipVertical, 0, false, true},
               {TJpegOrientation::Transpose, 270, false, true},   {TJpegOrientation::Rotate90, 90, false, false},
               {TJpegOrientation::Transverse, 90, false, true},   {TJpegOrientation::Rotate270, 270, false, false}};
  TXlsFile xls;
  // The drawing layer is attached before NewFile, as in the other fixtures of these tests, so the
  // new workbook has it from the start.
  xls.Drawings = &BuiltInDrawings();
  xls.NewFile(1);
  TSheet& sheet = *xls.GetWorkbook().Sheets->Get_Item(0);
  ISheetObjects& objects = *sheet.EnsureDrawing(false).Objects();
  // The cast to a reference throws if the sheet holds another kind of drawing, so the test stops
  // here rather than work on a null pointer.
  auto& drawing = dynamic_cast<TDrawing&>(*sheet.Drawing);
  for (const auto& c : Cases) {
    // EXIF counts orientations from 1 and the enumeration from 0, so Normal is passed as 1 and
    // Rotate270 as 8. The order of the enumerators therefore matters.
    const int32_t exif = static_cast<int32_t>(c.Orientation) + 1;
    SCOPED_TRACE(exif);
    EXPECT_EQ(TDrawing::GetJpegAngle(c.Orientation), c.Angle);
    TImageProperties properties(TClientAnchor(TVevAnchorType::MoveAndResize, 2, 0, 2, 0, 6, 0, 4, 0), u"");
    // The picture bytes are empty because only the placement is looked at; the orientation comes
    // in as a number and is not read from a JPEG.
    objects.AddImage({}, TXlsImgType::Bmp, properties, exif, xls);
    // The pictures pile up on one sheet, so each round looks at the object added last, counted
    // from 0.
    const int32_t last = objects.ObjectCount() - 1;
    const TEscherOPTRecord* opt = drawing.FindOpt(last, u"");
    ASSERT_NE(opt, nullptr);
    // The rotation is stored as a fixed point number with 16 fraction bits: 90 degrees is 90 *
    // 65536 = 5898240. The fallback 0 lets an unrotated picture have no such option at all.
    EXPECT_EQ(opt->GetInt(4, 0), c.Angle * 65536);
    const int64_t flags = static_cast<TEscherSpContainerRecord*>(drawing.FindShape(last, u""))->Sp->Get_Flags();
    EXPECT_EQ((flags & TSpFlags::FlipH) != 0, c.FlipH);
    EXPECT_EQ((flags & TSpFlags::FlipV) != 0, c.FlipV);
  }
}

} // namespace

namespace {

std::shared_ptr<TBlipFill> PictureFill(const std::vector<uint8_t>& png) {
  return TBlipFill_Create(0, true, TBlip_Create(TBlipCompression::NoCompression, png, u"a.png", u"image/png"),
                          Nullable<TDrawingRelativeRect>(), TBlipFillStretch::Create(TDrawingRelativeRect::Create()));
}

// A description of a shape of the type inside a group at a child position.
IObjectPropertiesPtr ChildShape(TShapeType type, std::u16string name, int64_t x) {
  auto child = std::make_shared<TObjectProperties>(TClientAnchor::Null(), std::move(name));
  child->ShapeProperties = TShapeProperties_Create();
  child->ShapeProperties->ObjectType = 2;
  child->ShapeProperties->ShapeType = type;
  // With a null cell anchor, the offset and extent place the child, in the units of the child area
  // of its group. In the group test below that area is 3000 wide: the box covers 0 to 1000 and the
  // picture 2000 to 3000.
  child->FallbackOffset = TDrawingPoint::Create(x, 0);
  child->FallbackExtent = TDrawingSize{1000, 500};
  return child;
}

// A new workbook of one sheet with an empty drawing. The workbook owns the drawing and the pointer
// only borrows it, so it must not be used once the workbook is gone.
struct TSheetFixture {
  TSheetFixture() {
    Xls.Drawings = &BuiltInDrawings();
    Xls.NewFile(1);
    TSheet& sheet = *Xls.GetWorkbook().Sheets->Get_Item(0);
    // Creates the drawing first: the next line dereferences it.
    sheet.EnsureDrawing(false);
    Drawing = &dynamic_cast<TDrawing&>(*sheet.Drawing);
  }
  TXlsFile Xls;
  TDrawing* Drawing = nullptr;
};

// Stands in for a form control without package parts. MixProps writes a fixed name, so a
// description that went through it can be recognised.
class TFakeControl : public IControlDefinition {
public:
  bool IsActiveX() const override { return false; }
  void MixProps(TObjectProperties& properties) const override { properties.ShapeName = u"From control"; }
  std::unique_ptr<TPartsAndRelationships> RelatedParts() const override { return nullptr; }
};

// Answers from fixed data: control 7 and the VML description of id 1025 exist, other ids give
// null. Requests are recorded even when nothing is found, so a test can check which ids were asked
// for.
class TFakeLegacy : public ILegacyContext {
public:
  // The pointer refers to a member of this object, so it is valid only as long as the fake itself.
  const IControlDefinition* ControlDefinition(int32_t id) const override { return id == 7 ? &Control : nullptr; }
  IObjectPropertiesPtr TakeVmlProperties(int32_t id) override {
    Taken.push_back(id);
    // The description is shared, not moved out: later calls get the same object, and a test can
    // change it between two calls.
    return id == 1025 ? Vml : nullptr;
  }
  TFakeControl Control;
  IObjectPropertiesPtr Vml;
  std::vector<int32_t> Taken;
};

// The group is checked in memory and again after a save, with a drawn shape and a picture as
// members, to show that the order, names and types of the members reach the file.
TEST(DrawingShapesTest, GroupDescriptionsBecomeOneObjectWithTheirMembers) {
  TSheetFixture f;
  auto group = std::make_shared<TObjectProperties>(TClientAnchor(TVevAnchorType::MoveAndResize, 1, 0, 1, 0, 6, 0, 5, 0),
                                                   u"Group 1");
  group->ShapeProperties = TShapeProperties_Create();
  group->ShapeProperties->ObjectType = 0;
  group->ChildOffset = TDrawingPoint::Create(0, 0);
  // The child area sets the scale for the members: its 3000 x 500 units are stretched over the
  // cells of the anchor of the group.
  group->ChildExtent = TDrawingSize{3000, 500};
  group->NestedObjects.push_back(ChildShape(TShapeType::Rectangle, u"Box", 0));
  auto picture = std::make_shared<TObjectProperties>(TClientAnchor::Null(), u"Pic");
  picture->BlipFill = PictureFill(Png(0x20));
  picture->FallbackOffset = TDrawingPoint::Create(2000, 0);
  picture->FallbackExtent = TDrawingSize{1000, 500};
  group->NestedObjects.push_back(picture);

  // A group without members adds nothing.
  std::unique_ptr<TObjectProperties> empty = group->Clone();
  // Clearing the clone leaves the member list of the original intact; that one is added further
  // down.
  empty->NestedObjects.clear();
  EXPECT_EQ(f.Drawing->AddObject(f.Xls, 1, nullptr, true, nullptr, *empty), 0);
  EXPECT_EQ(f.Drawing->ObjectCount(), 0);

  f.Drawing->AddObject(f.Xls, 1, nullptr, true, nullptr, *group);
  ASSERT_EQ(f.Drawing->ObjectCount(), 1);
  // The first round reads the live workbook, the second one that was saved and opened again. The
  // same checks on both find values that exist in memory but are not written to the records.
  for (const bool saved : {false, true}) {
    SCOPED_TRACE(saved);
    morvaine::test::TTempDir temp;
    TXlsFile reopened;
    TXlsFile* xls = &f.Xls;
    if (saved) {
      f.Xls.Save(temp.U16("group.xls"));
      reopened.Drawings = &BuiltInDrawings();
      reopened.Open(temp.U16("group.xls"));
      xls = &reopened;
    }
    ASSERT_EQ(xls->Get_ObjectCount(), 1);
    const auto props = xls->GetObjectProperties(1, u"", false);
    EXPECT_EQ(props->ObjectType, 0);
    EXPECT_EQ(props->ShapeName, u"Group 1");
    // Anchors go into the drawing counted from 0 and come out of the workbook counted from 1:
    // first row 1 reads back as 2, and last column 5 as 6.
    EXPECT_EQ(props->Anchor.Row1, 2);
    EXPECT_EQ(props->Anchor.Col2, 6);
    // The group's own shape, then its members in order.
    const TShapeProperties& shape = *props->ShapeProperties;
    // Children are counted from 1 and the first is the shape of the group itself, so two members
    // make three children and start at index 2.
    ASSERT_EQ(shape.Get_ChildrenCount(), 3);
    EXPECT_EQ(shape.Children(2)->ShapeType, TShapeType::Rectangle);
    EXPECT_EQ(shape.Children(2)->ShapeName, u"Box");
    EXPECT_EQ(shape.Children(3)->ObjectType, 8);
    EXPECT_EQ(xls->GetObjectName(1), u"Group 1");
    // A picture inside a group counts as an image of the sheet, though the group is the only
    // object on the top level.
    EXPECT_EQ(xls->Get_ImageCount(), 1);
    EXPECT_FALSE(xls->FindObjectPath(u"Pic").empty());
  }
}

TEST(DrawingShapesTest, DescriptionsLeadingNowhereAddNothingAndChartsAreRefused) {
  TSheetFixture f;
  // No shape properties, and a picture description without picture data.
  TObjectProperties nothing(TClientAnchor(TVevAnchorType::MoveAndResize, 1, 0, 1, 0, 2, 0, 2, 0), u"");
  EXPECT_EQ(f.Drawing->AddShape(f.Xls, 1, nothing, nullptr, true), nullptr);
  f.Drawing->AddImage(f.Xls, 1, nothing, nullptr, true);
  EXPECT_EQ(f.Drawing->ObjectCount(), 0);

  std::unique_ptr<TObjectProperties> chart = nothing.Clone();
  chart->ShapeProperties = TShapeProperties_Create();
  chart->Extension = std::make_unique<TXlsxObjectExtension>(TExtensionType::ChartSpace);
  // The text of the exception is checked as well, so that an unrelated error cannot pass for the
  // refusal of charts.
  try {
    f.Drawing->AddObject(f.Xls, 1, nullptr, true, nullptr, *chart);
    ADD_FAILURE() << "a chart was added";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("charts"), std::string::npos) << e.what();
  }
  // A macro that is no formula fails before anything changes.
  std::unique_ptr<TObjectProperties> shape = nothing.Clone();
  shape->ShapeProperties = TShapeProperties_Create();
  shape->ShapeProperties->ShapeType = TShapeType::Rectangle;
  // The plus sign lacks its right operand, so the text cannot be parsed as a formula.
  shape->Macro = u"1+";
  EXPECT_ANY_THROW(f.Drawing->AddObject(f.Xls, 1, nullptr, false, nullptr, *shape));
  EXPECT_EQ(f.Drawing->ObjectCount(), 0);
  // Stronger than the object count: a container created before the macro was parsed would show up
  // here even without an object in it.
  EXPECT_TRUE(f.Drawing->IsEmpty());
  // The same description without the macro is accepted, which proves that the macro alone caused
  // the failure above.
  shape->Macro = u"";
  EXPECT_GT(f.Drawing->AddObject(f.Xls, 1, nullptr, false, nullptr, *shape), 0);
  EXPECT_EQ(f.Drawing->ObjectCount(), 1);
}

TEST(DrawingShapesTest, LegacyIdsAndMergedDescriptions) {
  // A legacy name is a zero character, the letter s and digits only. 99999999999 is past the
  // largest 32-bit number, 2147483647, and gives -1 like the malformed names. The zero character
  // is built separately because a literal that starts with it would be read as an empty string.
  const struct {
    std::u16string Name;
    int32_t Id;
  } Ids[] = {{std::u16string(1, u'\0') + u"s1025", 1025}, {u"s1025", -1}, {std::u16string(1, u'\0') + u"s", -1},
             {std::u16string(1, u'\0') + u"s12a", -1}, {std::u16string(1, u'\0') + u"s99999999999", -1}, {u"", -1}};
  for (const auto& c : Ids) EXPECT_EQ(TDrawing::GetLegacyId(c.Name), c.Id);

  // A DrawingML shape without cell anchor gives its child placement to the VML description.
  TObjectProperties drawingML(TClientAnchor::Null(), u"Check 1");
  drawingML.ChildOffset = TDrawingPoint::Create(10, 20);
  drawingML.ChildExtent = TDrawingSize{30, 40};
  drawingML.Camera = true;
  TObjectProperties vml(TClientAnchor(TVevAnchorType::MoveAndResize, 2, 0, 2, 0, 3, 0, 3, 0), u"Old");
  // The merge changes its second argument: the VML description takes the placement, name and
  // camera setting of the DrawingML one.
  TDrawing::MixShapeWithLegacy(drawingML, vml);
  EXPECT_TRUE(vml.Anchor.IsNull());
  EXPECT_EQ(vml.GetChOffs(), TDrawingPoint::Create(10, 20));
  EXPECT_EQ(vml.GetChExt(), (TDrawingSize{30, 40}));
  EXPECT_EQ(vml.ShapeName, u"Check 1");
  EXPECT_TRUE(vml.Camera);
  // With a cell anchor the VML one becomes it, 1-based; an empty name keeps the VML one.
  drawingML.Anchor = TClientAnchor(TVevAnchorType::MoveAndResize, 4, 0, 4, 0, 5, 0, 5, 0);
  drawingML.ShapeName.clear();
  TDrawing::MixShapeWithLegacy(drawingML, vml);
  // Row 4 counted from 0 becomes row 5 counted from 1.
  EXPECT_EQ(vml.Anchor.Row1, 5);
  EXPECT_EQ(vml.ShapeName, u"Check 1");

  // A legacy name takes its VML description (marked loaded); a described kind this drawing does
  // not place adds nothing. A legacy id naming no control and no legacy name is a shape.
  TSheetFixture f;
  TFakeLegacy legacy;
  legacy.Vml = std::make_shared<TObjectProperties>(TClientAnchor(TVevAnchorType::MoveAndResize, 1, 0, 1, 0, 2, 0, 2, 0),
                                                   u"");
  legacy.Vml->ShapeProperties = TShapeProperties_Create();
  legacy.Vml->ShapeProperties->ObjectType = 6;
  TObjectProperties described(TClientAnchor(TVevAnchorType::MoveAndResize, 0, 0, 0, 0, 1, 0, 1, 0), u"");
  described.ShapeProperties = TShapeProperties_Create();
  described.ShapeProperties->ShapeType = TShapeType::Rectangle;
  described.LegacyShapeName = std::u16string(1, u'\0') + u"s1025";
  // The description itself is a plain rectangle that could be added, so the result 0 shows that
  // the VML description with type 6 was used in its place.
  EXPECT_EQ(f.Drawing->AddObject(f.Xls, 1, &legacy, true, nullptr, described), 0);
  EXPECT_EQ(legacy.Taken, std::vector<int32_t>{1025});
  EXPECT_EQ(f.Drawing->ObjectCount(), 0);
  // The picture of an OLE object, whose data the sheet keeps apart, cannot be placed yet: refused
  // by name rather than left out.
  legacy.Vml->ShapeProperties->ObjectType = 8;
  const std::string refused =
      sarvex::test::Message([&] { f.Drawing->AddObject(f.Xls, 1, &legacy, true, nullptr, described); });
  EXPECT_NE(refused.find("OLE objects"), std::string::npos) << refused;
  EXPECT_EQ(f.Drawing->ObjectCount(), 0);
  described.LegacyShapeName.clear();
  // The fake has a control only for id 7, so 8 finds none, and with the name cleared no VML
  // description is requested either.
  described.LegacyShapeId = 8;
  EXPECT_GT(f.Drawing->AddObject(f.Xls, 1, &legacy, true, nullptr, described), 0);
  EXPECT_EQ(f.Drawing->ObjectCount(), 1);
}

TEST(DrawingShapesTest, LegacyControlsAreAddedWithTheirLinks) {
  TSheetFixture f;
  TFakeLegacy legacy;
  // The VML description of a check box (1-based anchor) behind a DrawingML shape without one.
  legacy.Vml = std::make_shared<TObjectProperties>(TClientAnchor(TVevAnchorType::MoveAndResize, 2, 0, 2, 0, 3, 0, 4, 0),
                                                   u"Check 1");
  legacy.Vml->ShapeProperties = TShapeProperties_Create();
  legacy.Vml->ShapeProperties->ObjectType = 11;
  legacy.Vml->Text = TDrawingRichString(TRichString(u"Agree"));
  legacy.Vml->Checked = TCheckboxState::Checked;
  TObjectProperties described(TClientAnchor(TVevAnchorType::MoveAndResize, 1, 0, 1, 0, 2, 0, 3, 0), u"");
  described.LegacyShapeName = std::u16string(1, u'\0') + u"s1025";
  for (const std::u16string link : {u"A1", u""}) {
    // The fake hands out this same object on each call, so changing the link here is enough to
    // describe the second check box.
    legacy.Vml->LinkedCellFormula = link;
    f.Drawing->AddObject(f.Xls, 1, &legacy, true, nullptr, described);
    const int32_t index = f.Drawing->ObjectCount() - 1;
    // The drawing counts its objects from 0, whereas the workbook call after the loop counts them
    // from 1.
    EXPECT_EQ(f.Drawing->GetObjectType(index, u""), 11);
    EXPECT_EQ(f.Drawing->ObjectName(index), u"Check 1");
    EXPECT_EQ(f.Drawing->GetStoredCheckboxState(index, u""), TCheckboxState::Checked);
    if (link.empty())
      EXPECT_EQ(f.Drawing->GetObjectFormula(index, u"", TObjectFormulaKind::LinkedCell), nullptr);
    else
      EXPECT_EQ(f.Drawing->FindObj(index, u"")->GetObjectLink(f.Xls), TCellAddress(1, 1));
  }
  EXPECT_EQ(f.Drawing->ObjectCount(), 2);
  // Row 1 of the DrawingML anchor, counted from 0, and row 2 of the VML anchor, counted from 1,
  // are the same row, which the workbook reports as 2.
  EXPECT_EQ(f.Xls.GetObjectAnchor(1, u"")->Row1, 2);

}

TEST(DrawingShapesTest, LinksRangesAndMacrosComeFromFormulaTexts) {
  TSheetFixture f;
  // An empty text means no formula and gives a null list, whereas a broken one throws. Callers can
  // so tell an absent link from a wrong one.
  EXPECT_EQ(TDrawing::GetFmlaTokens(f.Xls, 1, u""), nullptr);
  EXPECT_ANY_THROW(TDrawing::GetFmlaTokens(f.Xls, 1, u"A1+"));
  // Passed by reference: creating a control takes the next id and moves this value on, so the list
  // box and the check box below get different ids.
  int32_t maxId = 0;
  std::unique_ptr<RUrObj> box = RUrObj::CreateEmptyListBox(maxId);
  TObjectProperties properties;
  properties.LinkedCellFormula = u"B3";
  properties.EnsureComboBoxProperties().FormulaRange = u"D1:D3";
  properties.Macro = u"Macro1";
  TDrawing::SetObjLink(f.Xls, 1, *box, properties);
  TDrawing::SetObjectRange(f.Xls, 1, *box, properties);
  // Addresses are row first, then column, both from 1: B3 is (3, 2), and D1:D3 runs from (1, 4) to
  // (3, 4).
  EXPECT_EQ(box->GetObjectLink(f.Xls), TCellAddress(3, 2));
  const TCellAddressRange range = box->GetObjectInputRange(f.Xls);
  EXPECT_EQ(range.Get_TopLeft(), TCellAddress(1, 4));
  EXPECT_EQ(range.Get_BottomRight(), TCellAddress(3, 4));
  // Empty texts leave the control unlinked.
  std::unique_ptr<RUrObj> check = RUrObj::CreateEmptyCheckbox(maxId);
  TDrawing::SetObjLink(f.Xls, 1, *check, TObjectProperties());
  EXPECT_EQ(check->GetLinkTokens(), nullptr);
}

// The group is put together by hand from containers, because the point is a check box that lies
// one level down and not directly in the drawing.
TEST(DrawingShapesTest, ControlsNeedALegacyDrawingPicturesDoNot) {
  TSheetFixture f;
  EXPECT_FALSE(f.Drawing->HasLegacy());
  TImageProperties picture(TClientAnchor(TVevAnchorType::MoveAndResize, 1, 0, 1, 0, 2, 0, 2, 0), u"");
  f.Drawing->AddImage({}, TXlsImgType::Bmp, picture, 1, f.Xls);
  EXPECT_FALSE(f.Drawing->HasLegacy());
  // A check box inside a group counts.
  auto group = f.Drawing->CreateSPGrContainer(nullptr);
  // The shape of the group itself comes before any member, as readers take the first shape in a
  // group container for the group.
  auto own = f.Drawing->CreateSPContainer(group.get());
  own->ContainedRecords->Add(std::make_unique<TEscherSpgrRecord>(f.Drawing->Get_DwgGroupCache(), f.Drawing->DwgCache.get(),
                                                                 own.get(), 0, 0, 10, 10));
  TEscherDwgGroupCache* cache = f.Drawing->Get_DwgGroupCache();
  auto ownOpt = TOptionTemplates::CreateFromDataGroup(cache, f.Drawing->DwgCache.get(), own.get());
  // The container and its options are moved in here, so both must be complete by now and neither
  // variable may be used afterwards.
  f.Drawing->AddNewObject(nullptr, group.get(), std::move(own), 0,
                          TClientAnchor(TVevAnchorType::MoveAndResize, 3, 0, 3, 0, 4, 0, 4, 0), std::move(ownOpt),
                          RUrObj::CreateEmptyGroup(f.Drawing->DwgCache->MaxObjId), {}, {}, true);
  auto member = f.Drawing->CreateSPContainer(group.get());
  auto opt = TOptionTemplates::CreateFromDataRadioOrCheckbox(cache, f.Drawing->DwgCache.get(), member.get());
  // The member names the group as its parent and has a null anchor, since its place is relative to
  // the group and not to cells.
  f.Drawing->AddNewObject(group.get(), group.get(), std::move(member), 201, TClientAnchor::Null(), std::move(opt),
                          RUrObj::CreateEmptyCheckbox(f.Drawing->DwgCache->MaxObjId), {}, {}, false);
  // The group joins the drawing only once it is filled. The move hands over ownership and leaves
  // the local pointer null.
  f.Drawing->DwgCache->Patriarch->ContainedRecords->Add(std::move(group));
  // The picture and the group make two; the check box counts as part of its group.
  EXPECT_EQ(f.Drawing->ObjectCount(), 2);
  EXPECT_TRUE(f.Drawing->HasLegacy());
}

} // namespace

} // namespace file_DrawingShapesTest
