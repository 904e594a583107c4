// Shape option tables as lines, arrow shapes, anchors, preset geometry and named properties.
#include <gtest/gtest.h>

#include "FakeSizes.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/ShapeGeom.h"

using namespace sarvex;

namespace {

// A shape container of a type with an option table and an anchor on a sheet drawing. Rows are
// 20 pixels high and columns 56 wide.
struct TShape {
  // Both caches are declared before the container, which is built with their addresses. Members
  // are destroyed in reverse order, so the container goes while the caches still exist.
  TEscherDwgCache Cache;
  TEscherDwgGroupCache GroupCache;
  TEscherSpContainerRecord Container{TEscherRecordHeader(0x000F, 0xF004, 0), &GroupCache, &Cache, nullptr};
  // Borrowed from the container, which owns the record; it is valid as long as this shape.
  TEscherOPTRecord* Opt = nullptr;

  TShape(int32_t shapeType, const TClientAnchor& anchor) {
    // The header word keeps the shape type in its upper 12 bits and the version 2 in the lower 4,
    // so 0x0FFF is the largest type that fits.
    Container.ContainedRecords->Add(std::make_unique<TEscherSpRecord>((shapeType << 4) | 2, 1025, &GroupCache, &Cache,
                                                                      &Container, false, false, false, true, true));
    auto opt = std::make_unique<TEscherOPTRecord>(&GroupCache, &Cache, &Container);
    // The pointer is taken before the move, which leaves the local opt empty.
    Opt = opt.get();
    Container.ContainedRecords->Add(std::move(opt));
    Container.ContainedRecords->Add(
        TEscherImageAnchorRecord::CreateFromData(anchor, &GroupCache, &Cache, &Container, false));
  }
  // The destructor body runs before the members are destroyed, so the flag is set before the
  // container drops its records.
  ~TShape() { Cache.Destroying = true; }
};

// Two rows high (40 pixels) and four columns wide (224 pixels).
TClientAnchor Wide() { return TClientAnchor(TVevAnchorType::MoveAndResize, 0, 0, 0, 0, 2, 0, 4, 0); }

} // namespace

TEST(EscherOptionArrowTest, ArrowAdjustValuesFollowTheShapeSize) {
  test::TFakeSizes sizes;
  struct Case {
    int32_t ShapeType;
    int32_t AdjustValue;
    uint32_t First;
    uint32_t Second;
  };
  // x = 10800 / length * thickness: 10800 / 224 * 40 = 1928.6 for horizontal arrows; the
  // reverse ones write it as it is, the others 21600 minus it.
  const Case cases[] = {
      {13, 0, 21600 - 1929, 10800},     // right arrow
      {66, 0, 1929, 10800},             // left arrow
      {67, 0, 21600 - 10800, 10800},    // down arrow: the height is the length
      {13, 5401, 21600 - 1929, 8100},   // 10800 - 5401 / 2
  };
  // For the down arrow the length is 40 and the thickness 224, which would give 10800 / 40 * 224 =
  // 60480; the result is limited to 10800. In the last case 5401 / 2 is cut to 2700, hence 8100.
  for (const Case& c : cases) {
    TShape shape(c.ShapeType, Wide());
    // Zero in the table means that no adjust value is stored, so the default is what gets tested.
    if (c.AdjustValue) shape.Opt->SetIntProperty(327, c.AdjustValue);
    const auto extra = shape.Opt->GetArrowExtra(&sizes);
    ASSERT_EQ(extra.size(), 2u);
    // The map is keyed by option id, and which id holds which adjust value depends on the arrow.
    // Asking the table for the ids keeps the check independent of that.
    EXPECT_EQ(extra.at(shape.Opt->GetArrowAdj1()).Number, c.First) << c.ShapeType;
    EXPECT_EQ(extra.at(shape.Opt->GetArrowAdj2()).Number, c.Second) << c.ShapeType;
  }
  // The up-down arrow swaps its two adjust options.
  TShape upDown(70, Wide());
  EXPECT_EQ(upDown.Opt->GetArrowAdj1(), 328);
  upDown.Opt->SetIntProperty(328, 5400);
  // The XLS value 5400 is half of 10800 and comes out as 50000, half of the XLSX scale of 100000.
  EXPECT_EQ(upDown.Opt->ConvertAdjustFromBiff8(&sizes, 328, u"upDownArrow", 5400), 50000);
  EXPECT_TRUE(upDown.Opt->IsVertArrow());
  EXPECT_TRUE(upDown.Opt->IsReverseArrow());
  // Without sizes the shape has no extent: nothing to scale by.
  TShape right(13, Wide());
  EXPECT_EQ(right.Opt->GetArrowAdjust1FromBiff8(100, nullptr), 0);
}

TEST(EscherOptionArrowTest, AnXlsxArrowWritesTheAdjustValuesOfItsSize) {
  test::TFakeSizes sizes;
  TShape shape(13, Wide());
  shape.Opt->SetIntProperty(327, 0);
  shape.Opt->SetIntProperty(328, 10800);
  // Without a geometry the stored adjust values are written as they are, even though sizes are
  // passed.
  const std::vector<uint8_t> plain = shape.Opt->GetBiff8Data(&sizes);
  // An option takes 6 bytes, 2 for the id and 4 for the value. The value of 327 is therefore at
  // offset 2 and that of 328 at 6 + 2 = 8.
  EXPECT_EQ(BitOps::GetCardinal(plain, 2), 0u);
  // A geometry marks the shape as coming from XLSX. The writer then replaces both adjust values by
  // those for the shape's size; the record keeps its length because the two options already exist.
  shape.Opt->ShapeGeom = TShapeGeom_Create(u"rightArrow");
  const std::vector<uint8_t> sized = shape.Opt->GetBiff8Data(&sizes);
  ASSERT_EQ(sized.size(), plain.size());
  EXPECT_EQ(BitOps::GetCardinal(sized, 2), 21600u - 1929u);
  EXPECT_EQ(BitOps::GetCardinal(sized, 8), 10800u);
}

TEST(EscherOptionLineTest, LinesReadWithTheirDefaultsAndWriteBack) {
  TEscherOPTRecord opt(nullptr, nullptr, nullptr);
  // No line bit: the default decides, unless a line is always wanted.
  EXPECT_NE(opt.GetLine(nullptr, false, true, false, 0), nullptr);
  EXPECT_EQ(opt.GetLine(nullptr, false, false, false, 0), nullptr);
  const IShapeLinePtr always = opt.GetLine(nullptr, true, false, false, 0);
  ASSERT_NE(always, nullptr);
  // When a line is always wanted the caller gets an object even for a shape without one, and has
  // to ask it whether there is a line.
  EXPECT_FALSE(always->Get_HasLine());
  // A stored line with its codes; codes out of range read as defaults.
  opt.SetUIntProperty(0x1FF, 0x00680068); // line, inset pen allowed and inset
  opt.SetUIntProperty(0x1C0, 0x000000FF);
  // Widths are in EMU, 12700 to the point, so this is 1.5 points.
  opt.SetIntProperty(0x1CB, 19050);
  opt.SetIntProperty(0x1D0, 1);
  // The head has a stored style and length but no width, so the width reads as medium. The tail
  // has nothing stored and reads as no arrow.
  opt.SetIntProperty(0x1D3, 2);
  // No dash style has the code 99, so the line reads as solid.
  opt.SetIntProperty(0x1CE, 99);
  const IShapeLinePtr line = opt.GetLine(nullptr);
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->Get_HasLine());
  const ILineStylePtr& style = line->Get_LineStyle();
  EXPECT_EQ(style->Get_Width().GetValue(), 19050);
  EXPECT_EQ(style->Get_PenAlign().GetValue(), TPenAlignment::Inset);
  EXPECT_EQ(style->Get_Dashing().GetValue(), TLineDashing::Solid);
  EXPECT_EQ(style->Get_HeadArrow().GetValue(), TLineArrow::Create(TArrowStyle::Triangle, TArrowLen::Long, TArrowWidth::Medium));
  EXPECT_EQ(style->Get_TailArrow().GetValue(), TLineArrow::GetNone());
  EXPECT_EQ(static_cast<const TSolidFill&>(*style->Get_Fill()).Get_Color(), TDrawingColor::FromRgb(255, 0, 0));
  // As a shadow the line takes the shadow colour; a transparent shadow gives no line.
  opt.SetUIntProperty(0x201, 0x00FF0000);
  EXPECT_EQ(static_cast<const TSolidFill&>(*opt.GetLine(nullptr, false, true, true, 0)->Get_LineStyle()->Get_Fill())
                .Get_Color(),
            TDrawingColor::FromRgb(0, 0, 255));
  // The unknown index 0xAA without the grey bit resolves to transparent. The fill and line options
  // are untouched, so the shadow colour alone removes the line.
  opt.SetUIntProperty(0x201, 0x100000AA);
  EXPECT_EQ(opt.GetLine(nullptr, false, true, true, 0), nullptr);

  // Medium arrow heads are the defaults: nothing is stored, and they read back as medium.
  TEscherOPTRecord written(nullptr, nullptr, nullptr);
  const TLineArrow medium = TLineArrow::Create(TArrowStyle::Stealth, TArrowLen::Medium, TArrowWidth::Medium);
  written.SetLineStyle(nullptr, TShapeLine_Create(true, TLineStyle_Create(TSolidFill_Create(TDrawingColor::FromRgb(0, 255, 0)),
                                                                           Nullable<int32_t>(), Nullable<TPenAlignment>(),
                                                                           Nullable<TLineCap>(), Nullable<TCompoundLineType>(),
                                                                           Nullable<TLineDashing>(), Nullable<TLineJoin>(),
                                                                           medium, medium)),
                       TSystemColor::windowText);
  EXPECT_EQ(written.GetUInt(0x1C0, 0), 0x00FF00u);
  EXPECT_FALSE(written.Has(0x1FF)); // a line is the default
  // The table keeps the line object it was given. Dropping it makes GetLine build the line from
  // the stored options, which is what the test wants to see.
  written.RawShapeLine.reset();
  const IShapeLinePtr back = written.GetLine(nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Get_LineStyle()->Get_TailArrow().GetValue().Len, TArrowLen::Medium);
  written.SetLineStyle(nullptr, nullptr, TSystemColor::windowText);
  // A null line is stored explicitly: bit 19 says the line bit is set and bit 3 is clear. Removing
  // the option would bring back the default, which is a line.
  EXPECT_EQ(written.GetUInt(0x1FF, 0), 0x00080000u);
  EXPECT_EQ(written.GetLine(nullptr), nullptr);
}

TEST(EscherOptionPropertyTest, NamedPropertiesKeepTheirBitsAndDefaults) {
  TEscherOPTRecord opt(nullptr, nullptr, nullptr);
  // -1 stands for no transparent colour. Setting it removes the option, so it is never stored as a
  // colour.
  EXPECT_EQ(opt.Get_TransparentColor(), -1);
  opt.Set_TransparentColor(0x00FFFFFF);
  EXPECT_EQ(opt.Get_TransparentColor(), 16777215);
  opt.Set_TransparentColor(-1);
  EXPECT_FALSE(opt.Has(0x107));

  EXPECT_TRUE(opt.Get_Visible());
  opt.Set_Visible(false);
  EXPECT_FALSE(opt.Get_Visible());
  opt.Set_Visible(true);
  EXPECT_TRUE(opt.Get_Visible());
  // The stored bit means hidden, the opposite of the property. Showing the shape again clears bit
  // 1 but keeps its marker bit 17, so the option stays in the table.
  EXPECT_EQ(opt.GetUInt(959, 0), 0x00020000u);

  // For a picture the aspect ratio is locked when nothing is stored; an explicit false overrides
  // that.
  opt.IsPicture = true;
  EXPECT_TRUE(opt.Get_LockAspectRatio());
  opt.Set_LockAspectRatio(false);
  EXPECT_FALSE(opt.Get_LockAspectRatio());
  EXPECT_TRUE(opt.Get_PreferRelativeSize());
  opt.Set_PreferRelativeSize(false);
  // The property is true by default, so false has to be explicit: marker bit 20 is set and value
  // bit 4 is clear.
  EXPECT_EQ(opt.GetUInt(831, 0), 0x00100000u);

  opt.Set_Grayscale(true);
  opt.Set_BiLevel(true);
  EXPECT_TRUE(opt.Get_Grayscale());
  // Clearing one of the two flags must leave the other alone, which the last check confirms.
  opt.Set_Grayscale(false);
  EXPECT_FALSE(opt.Get_Grayscale());
  EXPECT_TRUE(opt.Get_BiLevel());

  opt.Set_FileName(u"logo.png");
  // Without a description the file name serves as the alternative text; once option 0x381 is set,
  // it takes precedence.
  EXPECT_EQ(opt.Get_AltText(), u"logo.png");
  opt.SetStringProperty(0x381, u"Company logo");
  EXPECT_EQ(opt.Get_AltText(), u"Company logo");

  opt.Set_CropArea(TCropArea::Create(1, 0, 3, 0));
  EXPECT_EQ(opt.Get_CropArea(), TCropArea::Create(1, 0, 3, 0));
  // Crop sides of zero are the default and are not stored. A null area removes the sides that
  // were.
  EXPECT_FALSE(opt.Has(0x101));
  opt.Set_CropArea(TCropArea::Null());
  EXPECT_FALSE(opt.Has(0x100));
  // The default contrast is 1.0 in 16.16. Setting that value stores nothing.
  EXPECT_EQ(opt.Get_Contrast(), 0x10000);
  opt.Set_Contrast(0x10000);
  EXPECT_FALSE(opt.Has(0x108));
  // This table belongs to no shape container, so there is no shape record or anchor to ask; the
  // type reads as 0xFFF and the row as 0.
  EXPECT_EQ(opt.Get_ShapeType(), 0xFFF);
  EXPECT_EQ(opt.Get_Row(), 0);
}

TEST(EscherOptionAnchorTest, ShapesFindTheirAnchorsAndChildrenTheirPlaceInTheGroup) {
  TShape shape(1, TClientAnchor(TVevAnchorType::MoveAndResize, 3, 0, 1, 0, 5, 0, 2, 0));
  std::vector<int64_t> bounds;
  TClientAnchor anchor;
  shape.Opt->GetAnchor(bounds, anchor);
  EXPECT_EQ(anchor.Row1, 3);
  EXPECT_EQ(anchor.Col2, 2);
  EXPECT_EQ(shape.Opt->Get_Row(), 3);
  EXPECT_EQ(shape.Opt->Get_ShapeType(), 1);

  TEscherDwgCache cache;
  TEscherSpContainerRecord child(TEscherRecordHeader(0x000F, 0xF004, 0), nullptr, &cache, nullptr);
  // The child starts at 250, 125 and is 250 high and 500 wide. In a group of 1000 by 500 it spans
  // 250 to 750 across and 125 to 375 down, which gives 0.25 and 0.75 in both directions.
  const auto childAnchor = TEscherChildAnchorRecord::CreateFromData(nullptr, &cache, &child, 250, 125, 250, 500);
  TEscherOPTRecord::CalcChildCoords({0, 0, 1000, 500}, childAnchor.get(), anchor);
  EXPECT_EQ(anchor.ChildAnchor, TChildAnchor::Create(0.25, 0.25, 0.75, 0.75));
  // A group without extent gives no child anchor.
  TEscherOPTRecord::CalcChildCoords({0, 0, 0, 500}, childAnchor.get(), anchor);
  // The same anchor still held the result of the call before, so the null value shows that the old
  // place was cleared.
  EXPECT_TRUE(anchor.ChildAnchor.IsNull());
  cache.Destroying = true;
}

TEST(EscherOptionGeomTest, PresetShapesGiveTheirGeometryWithAdjustValues) {
  test::TFakeSizes sizes;
  struct Case {
    int32_t ShapeType;
    int32_t AdjustValue; // 0: none stored
    std::u16string Name;
    std::vector<std::pair<std::u16string, double>> Guides;
  };
  const Case cases[] = {
      {1, 0, u"rect", {}},
      {2, 0, u"roundRect", {{u"adj", 16667}}},   // the preset's own 16667 through the XLS scale
      {2, 5400, u"roundRect", {{u"adj", 25000}}},
      {0x0FFF, 0, u"", {}},                        // no preset: no geometry
  };
  // The XLS scale runs to 21600 and the XLSX one to 100000, so a stored 5400 becomes 5400 / 21600
  // * 100000 = 25000.
  for (const Case& c : cases) {
    TShape shape(c.ShapeType, Wide());
    if (c.AdjustValue) shape.Opt->SetIntProperty(327, c.AdjustValue);
    const IShapeGeomPtr geom = shape.Opt->GetGeom(&sizes);
    // An empty name marks the case where a null geometry is the expected answer.
    if (c.Name.empty()) {
      EXPECT_EQ(geom, nullptr);
      continue;
    }
    ASSERT_NE(geom, nullptr) << c.ShapeType;
    EXPECT_EQ(geom->Get_Name(), c.Name);
    // The number of guides is asserted first, since the loop below looks them up by index.
    ASSERT_EQ(geom->AvList().Get_Count(), static_cast<int32_t>(c.Guides.size())) << c.ShapeType;
    for (size_t i = 0; i < c.Guides.size(); ++i) {
      const IShapeGuidePtr& guide = geom->AvList().Get_Item(static_cast<int32_t>(i));
      TEvalId evalId(TDrawingRelativeRect::Create());
      EXPECT_EQ(guide->Name(), c.Guides[i].first);
      EXPECT_DOUBLE_EQ(guide->Value(0, evalId), c.Guides[i].second) << c.ShapeType;
    }
  }
  // A geometry set from XLSX wins, and the final geometry is the preset with its adjust values.
  TShape shape(2, Wide());
  const IShapeGeomPtr own = TShapeGeom_Create(u"roundRect");
  own->AvList().Add(std::make_shared<TShapeGuide>(u"adj", std::make_unique<TShapeVal>(1000)));
  shape.Opt->SetShapeGeom(nullptr, own);
  // The very object that was set comes back, not one built from the shape type and the options.
  EXPECT_EQ(shape.Opt->GetGeom(&sizes), own);
  const IShapeGeomPtr final = shape.Opt->GetFinalShapeGeom();
  ASSERT_NE(final, nullptr);
  // The geometry that was set has just a name and one guide. The paths must therefore come from
  // the preset, while the guide keeps its 1000 over the preset's 16667.
  EXPECT_GT(final->PathList().Get_Count(), 0);
  TEvalId evalId(TDrawingRelativeRect::Create());
  EXPECT_DOUBLE_EQ(final->AvList().Find(u"adj")->Value(0, evalId), 1000);
}
