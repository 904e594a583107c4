// Fill, line and effects with theme references; shape, picture and object properties with their
// copies and comparisons; the standard comment box and anchors from pixels on real sheets
// through the workbook API.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "MissingRequirement.h"
#include "TestPaths.h"
#include "../core/ErrorOf.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeFont.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/drawing/WorkbookRowColSize.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/styles/Fills.h"
#include "sarvex/styles/Theme.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_ShapeValuesTest {

using namespace sarvex;
using namespace sarvex::test;
namespace fs = std::filesystem;

namespace {

// Drawings and the xlsx writer are plugged in before NewFile creates the content. Each test gets a
// workbook of its own, so a change such as merging cells stays inside that test.
std::unique_ptr<TXlsFile> NewWorkbook() {
  auto xls = std::make_unique<TXlsFile>();
  xls->Drawings = &BuiltInDrawings();
  xls->XlsxWriter = &BuiltInXlsxWriter();
  xls->NewFile(1);
  return xls;
}

const TDrawingColor Red = TDrawingColor::FromRgb(255, 0, 0);

} // namespace

TEST(ShapeValuesTest, FillIndexesAndThemeResolution) {
  struct Case {
    bool HasFill;
    int32_t Style;
    bool Background;
    int32_t Idx;
  };
  // Style counts from 0 and the index from 1, with 1000 added for background fills: style 2 as
  // background gives 1000 + 2 + 1 = 1003. Without a fill the style is ignored and just the 0 or
  // 1000 remains.
  for (const Case& c : {Case{false, 4, true, 1000}, Case{true, 2, true, 1003}, Case{true, 0, false, 1},
                        Case{false, 3, false, 0}}) {
    EXPECT_EQ(TShapeFill_Create(nullptr, c.HasFill, c.Style, Red, c.Background)->GetIdx(), c.Idx);
  }
  EXPECT_EQ(TShapeLine_Create(false, TLineStyle_Create(nullptr), Red, 4)->GetIdx(), 0);
  // Lines use the same shift by one, so style 1 gives 2 and 0 is left to mean no line.
  EXPECT_EQ(TShapeLine_Create(true, nullptr, Red, 1)->GetIdx(), 2);

  auto xls = NewWorkbook();
  // Explicit wins over the reference; no fill without a colour; past the theme's three styles
  // the built-in style of that position (no fill) stands in.
  const IFillStylePtr solid = TSolidFill_Create(Red);
  // The explicit style comes back as the same object, not as a copy.
  EXPECT_EQ(TShapeFill_Create(solid, true, 0, Red, false)->GetFill(*xls), solid);
  EXPECT_EQ(TShapeFill_Create(true, nullptr)->GetFill(*xls)->Get_FillStyleType(), TFillStyleType::NoFill);
  // The theme's first style is solid and takes its colour from the reference, so the Red passed
  // here shows up in the resolved fill.
  const IFillStylePtr first = TShapeFill_Create(nullptr, true, 0, Red, false)->GetFill(*xls);
  // ASSERT, not EXPECT: the cast on the next line is valid only for a solid fill, so the test must
  // stop here otherwise.
  ASSERT_EQ(first->Get_FillStyleType(), TFillStyleType::SolidFill);
  EXPECT_EQ(static_cast<const TSolidFill&>(*first).Get_Color(), Red);
  EXPECT_EQ(TShapeFill_Create(nullptr, true, 5, Red, false)->GetFill(*xls)->Get_FillStyleType(), TFillStyleType::NoFill);

  // Line attributes: explicit, then the theme's line, then the default.
  const IShapeLinePtr themed = TShapeLine_Create(true, TLineStyle_Create(nullptr), Red, 0);
  EXPECT_EQ(themed->GetWidth(*xls, 1), 9525);
  // Style 7 is past the end of the theme's lines and gives width 0.
  EXPECT_EQ(TShapeLine_Create(true, TLineStyle_Create(nullptr), Red, 7)->GetWidth(*xls, 1), 0);
  // The line's own 12700 wins over the 9525 that the theme holds for the same style 0.
  EXPECT_EQ(TShapeLine_Create(true, TLineStyle_Create(nullptr, 12700), Red, 0)->GetWidth(*xls, 1), 12700);
  EXPECT_EQ(themed->GetHeadArrow(*xls), TLineArrow::GetNone());
  EXPECT_EQ(themed->GetDashing(*xls, TLineDashing::Solid), TLineDashing::Solid);
  EXPECT_NE(themed->GetLineFill(*xls), nullptr);
  // A line can be present and still resolve to no fill, so callers of GetLineFill have to be ready
  // for null.
  EXPECT_EQ(TShapeLine_Create(true, nullptr)->GetLineFill(*xls), nullptr);

  const IShapeLinePtr black = TShapeLine_Create();
  EXPECT_TRUE(black->Get_HasLine());
  ASSERT_EQ(black->Get_LineStyle()->Get_Fill()->Get_FillStyleType(), TFillStyleType::SolidFill);
  const IShapeLinePtr copy = black->Clone();
  EXPECT_TRUE(copy->Equals(black.get()));
  // This swaps the whole style object on the copy. The source keeps its own, in which no width is
  // set.
  copy->Set_LineStyle(TLineStyle_Create(solid, 100));
  EXPECT_FALSE(copy->Equals(black.get()));
  EXPECT_EQ(black->Get_LineStyle()->Get_Width(), Nullable<int32_t>());
  EXPECT_TRUE(TShapeEffects_Create(2, Red)->Equals(TShapeEffects_Create(2, Red)->Clone().get()));
  // Both hold the same fill object; the differing flag alone makes them unequal.
  EXPECT_FALSE(TShapeFill_Create(true, solid)->Equals(TShapeFill_Create(false, solid).get()));
}

TEST(ShapeValuesTest, ShapePropertiesPathsNestingAndCopies) {
  const IShapePropertiesPtr shape = TShapeProperties_Create();
  EXPECT_EQ(shape->ObjectType, -1);
  EXPECT_TRUE(shape->Print && shape->Visible && shape->ShapeId == 0 && shape->zOrder == 0);
  EXPECT_EQ(shape->ShapeOptions->Get_Count(), 0);
  EXPECT_EQ(shape->ShapeGeom, nullptr);

  // The first segment is dropped, and only from a path that starts with a backslash: "\\1\\2\\3"
  // gives "2\\3". A single segment, a relative path and an empty one all give empty text.
  for (const auto& [path, expected] : {std::pair<std::u16string, std::u16string>{u"\\A\\B", u"B"},
                                       {u"\\A", u""}, {u"A\\B", u""}, {u"", u""}, {u"\\1\\2\\3", u"2\\3"}}) {
    shape->ObjectPathAbsolute = path;
    EXPECT_EQ(shape->Get_ObjectPath(), expected);
  }
  shape->ShapeId = 2049;
  // The id form is a bar followed by the shape id in decimal.
  EXPECT_EQ(shape->Get_ObjectPathShapeId(), u"|2049");

  // A group without an anchor takes its first child's options; one child keeps its own anchor.
  const IShapePropertiesPtr group = TShapeProperties_Create();
  const IShapePropertiesPtr child = TShapeProperties_Create();
  child->Anchor = TClientAnchor(TVevAnchorType::MoveAndResize, 1, 0, 1, 0, 2, 0, 2, 0);
  child->ShapeOptions->SetString(TShapeOption::wzDescription, u"child text");
  group->AddChild(child);
  // Children are numbered from 1, and AddChild keeps the object it is given, not a copy.
  EXPECT_EQ(group->Children(1), child);
  EXPECT_EQ(group->Get_ChildrenCount(), 1);
  EXPECT_EQ(group->Get_NestedOptions(), child->ShapeOptions);
  EXPECT_TRUE(group->Get_NestedAnchor().IsNull());
  // The second, blank child is what makes the group hand out its first child's anchor; with one
  // child the nested anchor was null.
  group->AddChild(TShapeProperties_Create());
  EXPECT_EQ(group->Get_NestedAnchor(), child->Anchor);
  EXPECT_EQ(group->GetAlternateText(), u"child text");
  shape->ShapeName = u"Box 1";
  // This shape has no description among its options, so the shape name serves as the alternate
  // text.
  EXPECT_EQ(shape->GetAlternateText(), u"Box 1");

  // A PICT blip is no texture; nothing shared between a copy and its source.
  auto xls = NewWorkbook();
  double w, h;
  const std::vector<uint8_t> pict{0x20, 0x54, 0x1A, 0xF0, 0, 0, 0, 0};
  shape->ShapeOptions->SetByteArray(TShapeOption::fillBlip, pict, false);
  // The refusal is a null stream, not an exception. w and h start out unset here and are not read
  // afterwards.
  EXPECT_EQ(shape->GetTextureImageStream(*xls, w, h), nullptr);
  // Geometry and font are filled in before cloning: left null, they would be the same in copy and
  // source, and the inequality checks below would fail.
  group->ShapeGeom = TShapeGeom_Create(u"rect");
  group->ShapeThemeFont = TShapeFont_Create(TFontScheme::Minor, Red);
  const IShapePropertiesPtr copy = group->Clone();
  EXPECT_NE(copy->ShapeOptions, group->ShapeOptions);
  EXPECT_NE(copy->ShapeGeom, group->ShapeGeom);
  EXPECT_NE(copy->ShapeThemeFont, group->ShapeThemeFont);
  EXPECT_NE(copy->Children(1), child);
  // Changes made deep in the copy, and a third child added to it, must not reach the source, which
  // keeps its text and its two children.
  copy->Children(1)->ShapeOptions->SetString(TShapeOption::wzDescription, u"changed");
  copy->AddChild(TShapeProperties_Create());
  EXPECT_EQ(group->GetAlternateText(), u"child text");
  EXPECT_EQ(group->Get_ChildrenCount(), 2);
}

TEST(ShapeValuesTest, PictureAndObjectProperties) {
  const TImageProperties fresh;
  EXPECT_TRUE(fresh.Print && fresh.Lock && fresh.LockAspectRatio);
  // 0x10000 is 1.0 as a 16.16 number.
  EXPECT_EQ(fresh.Contrast, 0x10000);
  EXPECT_EQ(fresh.TransparentColor, -1);

  TImageProperties a(TClientAnchor(TVevAnchorType::MoveAndResize, 1, 0, 1, 0, 3, 0, 3, 0), u"a.png", u"Picture 1");
  EXPECT_TRUE(a.DefaultsToLockedAspectRatio);
  // Null is replaced by a default crop area, so the getter still returns one that can be read.
  a.Set_CropArea(TCropArea::Null());
  EXPECT_EQ(a.Get_CropArea(), TCropArea::Create());
  a.Set_CropArea(TCropArea::Create(-1, 5, -1, -1));
  EXPECT_EQ(a.Get_CropArea().CropFromBottom, 5);
  std::unique_ptr<TImageProperties> b = a.Clone();
  // Equals passes over these three fields, so pictures that differ in them alone still compare as
  // equal; the alternative text does count.
  b->Disabled = true;
  b->AutoFill = true;
  b->Anchor.CellAnchorType = TCellAnchorType::OneCell;
  EXPECT_TRUE(a.Equals(b.get()));
  b->AltText = u"alt";
  EXPECT_FALSE(a.Equals(b.get()));
  // Inc and Dec each return a shifted copy and leave the object alone, whereas IncNoCopy below
  // moves it in place, from row 1 to row 2.
  EXPECT_TRUE(a.Inc()->Dec()->Equals(&a));
  a.IncNoCopy();
  EXPECT_EQ(a.Anchor.Row1, 2);
  THeaderOrFooterImageProperties h1, h2;
  EXPECT_TRUE(h1.Equals(&h2));
  // Both are picture properties, yet an object of the other class is never equal.
  EXPECT_FALSE(h1.Equals(&a));

  TExcelObjectList objects(true);
  // The first argument picks the list. A position equal to the number of lists opens a new one, as
  // 0 and 1 do here; 5 with two lists present is an error.
  objects.AddCopy(0, 10);
  objects.AddCopy(0, 11);
  objects.AddCopy(1, 12);
  EXPECT_EQ(objects.Copies(), (std::vector<std::vector<int64_t>>{{10, 11}, {12}}));
  EXPECT_EQ(ErrorOf([&] { objects.AddCopy(5, 1); }), u"Sarvex: Internal Error.");

  TBodyPr body1, body2;
  body1.Anchor = 1;
  body1.AnchorCtr = true;
  // Centring turns anchor 1 into 4. A value out of range, such as the 7 below, reads as 0.
  EXPECT_EQ(body1.Get_AnchorText(), 4);
  body2.Anchor = 7;
  EXPECT_EQ(body2.Get_AnchorText(), 0);
  // The bodies still differ in Anchor and AnchorCtr; equal Xml is enough for Equals.
  body1.Xml = body2.Xml = u"<a:bodyPr/>";
  EXPECT_TRUE(body1.Equals(&body2));
  EXPECT_TRUE(TSpinProperties::Create(0, 100, 1, 10, 16).HasValue());
  EXPECT_TRUE(TSpinProperties::Null().IsNull());
  // Created without arguments is still a value and differs from Null.
  EXPECT_FALSE(TSpinProperties::Create().IsNull());
  EXPECT_TRUE(TCellAddressRange::Null().IsNull());
  TCellAddressRange range;
  // Setting a single corner is enough to give the range a value. A null address is refused with an
  // error that names the property.
  range.Set_TopLeft(TCellAddress(1, 1));
  EXPECT_TRUE(range.HasValue());
  EXPECT_EQ(ErrorOf([&] { range.Set_BottomRight(TCellAddress()); }), u"The parameter \"BottomRight\" cannot be null.");

  // Objects: default text properties, combo data on demand, deep copies of nested objects and of
  // the extension (each copy owns its own).
  auto group = std::make_shared<TObjectProperties>();
  EXPECT_TRUE(group->Get_TextProperties().LockText);
  // The getter returns null until EnsureComboBoxProperties creates the data, so readers have to
  // check for it.
  EXPECT_EQ(group->Get_ComboBoxProperties(), nullptr);
  group->EnsureComboBoxProperties().Selections = {true, false};
  auto nested = std::make_shared<TObjectProperties>();
  nested->ShapeName = u"inner";
  group->NestedObjects.push_back(nested);
  group->Extension = std::make_unique<TXlsxObjectExtension>(TExtensionType::WebExtension);
  group->Set_ShapeFill(TShapeFill_Create(true, TSolidFill_Create(Red)));
  std::unique_ptr<TObjectProperties> copy = group->Clone();
  // Equality looks at content: the nested object and the extension are separate instances in the
  // copy, as the next checks show, and the two still match.
  EXPECT_TRUE(copy->Equals(group.get()));
  EXPECT_NE(copy->NestedObjects[0], nested);
  EXPECT_EQ(copy->NestedObjects[0]->ShapeName, u"inner");
  EXPECT_NE(copy->Extension.get(), group->Extension.get());
  EXPECT_TRUE(copy->Get_IsWebAddin());
  EXPECT_NE(copy->Get_ShapeFill(), group->Get_ShapeFill());
  EXPECT_EQ(copy->Get_ComboBoxProperties()->Selections, (std::vector<bool>{true, false}));
  copy->Hidden = true;
  EXPECT_FALSE(copy->Equals(group.get()));
}

TEST(ShapeValuesTest, StandardCommentBoxThroughTheWorkbook) {
  auto xls = NewWorkbook();
  TWorkbookRowColSize sizes(*xls);
  // The cell is C5, row 5 and column 3. The box starts one column to its right and one row above
  // it, 14 and 8 pixels into that cell.
  const std::unique_ptr<TCommentProperties> c5 = TCommentProperties_CreateStandard(5, 3, *xls);
  EXPECT_EQ(c5->Anchor.Col1, 4);
  EXPECT_EQ(c5->Anchor.Row1, 4);
  EXPECT_EQ(c5->Anchor.Dx1Pix(sizes), 14);
  EXPECT_EQ(c5->Anchor.Dy1Pix(sizes), 8);
  EXPECT_EQ(c5->Anchor.AnchorType, TVevAnchorType::NoMoveNoResize);
  double height, width;
  // Height comes before width in the output arguments. The tolerance of half a pixel is there
  // because anchors store fractions of a cell, not pixels.
  c5->Anchor.CalcImageCoords(sizes, height, width);
  EXPECT_NEAR(height, 75, 0.5);
  EXPECT_NEAR(width, 130, 0.5);
  EXPECT_EQ(c5->Get_ShapeFill()->Get_FillStyle()->Get_FillStyleType(), TFillStyleType::SolidFill);
  std::unique_ptr<TCommentProperties> copy = c5->Clone();
  EXPECT_TRUE(copy->Equals(c5.get()));

  // A merged C5:D6 puts the box right of the merged range.
  xls->MergeCells(5, 3, 6, 4);
  const std::unique_ptr<TCommentProperties> merged = TCommentProperties_CreateStandard(5, 3, *xls);
  EXPECT_EQ(merged->Anchor.Col1, 5);
  merged->Anchor.CalcImageCoords(sizes, height, width);
  EXPECT_NEAR(width, 130, 0.5);
  // Row 1 has no row above: the box starts at the top.
  EXPECT_EQ(TCommentProperties_CreateStandard(1, 1, *xls)->Anchor.Row1, 1);
}

TEST(ShapeValuesTest, AnchorsFromPixelsRoundTripOnCorpusSheets) {
  const fs::path dir = fs::path(morvaine::test::CorpusDir()) / "xls";
  if (!fs::exists(dir)) MORVAINE_SKIP_MISSING() << "the sample corpus is missing";
  int checked = 0;
  for (const char* name : {"poi-DrawingAndComments", "poi-SimpleWithImages", "edr-Test_OpenOffice"}) {
    auto xls = std::make_unique<TXlsFile>();
    xls->Drawings = &BuiltInDrawings();
    xls->XlsxWriter = &BuiltInXlsxWriter();
    // Drawings and writer are set before the file is opened, in the same order as in NewWorkbook.
    xls->Open((dir / (std::string(name) + ".xls")).u16string());
    TWorkbookRowColSize sizes(*xls);
    for (int32_t row : {1, 3, 20})
      for (int32_t col : {1, 2, 7})
        for (const auto& [h, w] : {std::pair{40, 100}, std::pair{75, 130}, std::pair{300, 500}}) {
          // Starts 5 pixels down in the row and 9 across in the column; the constructor uses the
          // sheet's row and column sizes to find the cell where h by w pixels end.
          const TClientAnchor a(TVevAnchorType::MoveAndResize, row, 5, col, 9, h, w, &sizes);
          double top, left, height, width;
          a.CalcImageCoords(sizes, top, left, height, width);
          // Offsets are kept in 1/255 of a row and 1/1024 of a column: within a pixel.
          EXPECT_NEAR(height, h, 1.0) << name << " " << row << " " << col;
          EXPECT_NEAR(width, w, 1.0) << name << " " << row << " " << col;
          // Starts again from cell A1 with the whole distance as offset, so the constructor has to
          // walk over rows and columns to reach the same cell. The distances are rounded because
          // it takes whole pixels.
          const TClientAnchor again(TVevAnchorType::MoveAndResize, 1, static_cast<int32_t>(std::lround(top)), 1,
                                    static_cast<int32_t>(std::lround(left)), h, w, &sizes);
          EXPECT_EQ(again.Row1, a.Row1);
          EXPECT_EQ(again.Col1, a.Col1);
          ++checked;
        }
  }
  // Three files, three rows, three columns and three sizes make 81; a loop that skipped cases
  // would otherwise pass unnoticed.
  EXPECT_EQ(checked, 81);
}

} // namespace file_ShapeValuesTest
