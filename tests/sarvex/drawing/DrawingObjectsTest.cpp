// The drawing objects of sample workbooks through the workbook object: lookup by index, path,
// name and shape id, pictures, form-control values, deletion and drawing order, kept over a save.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "DrawingWorkbooks.h"
#include "MissingRequirement.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/CellValue.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/drawing/ObjRecord.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/styles/ImageUtils.h"

using namespace sarvex;
namespace fs = std::filesystem;

namespace {

using sarvex::test::Corpus;
using sarvex::test::Message;
using sarvex::test::Open;
using sarvex::test::Reopen;

// The first sheet (1-based) holding objects, 0 for none.
int32_t SheetWithObjects(TXlsFile& xls) {
  // The search also selects: the sheet found stays active, and the object and image calls that
  // follow in the tests address that sheet. When nothing is found the last sheet is left active
  // and the result is 0.
  for (int32_t s = 1; s <= xls.Get_SheetCount(); ++s) {
    xls.Set_ActiveSheet(s);
    if (xls.Get_ObjectCount() > 0) return s;
  }
  return 0;
}

// Names in drawing order. Object indexes start at 1 and the vector at 0, so object i is names[i -
// 1].
std::vector<std::u16string> Names(TXlsFile& xls) {
  std::vector<std::u16string> names;
  for (int32_t i = 1; i <= xls.Get_ObjectCount(); ++i) names.push_back(xls.GetObjectName(i));
  return names;
}

// Shape ids stay with their objects when the drawing order changes, while indexes do not, so the
// tests compare these lists to follow objects through moves, deletions and a save. ids[i - 1]
// belongs to object i.
std::vector<int64_t> ShapeIds(TXlsFile& xls) {
  std::vector<int64_t> ids;
  for (int32_t i = 1; i <= xls.Get_ObjectCount(); ++i) ids.push_back(xls.GetObjectShapeId(i));
  return ids;
}

// The name is written without its extension, as Corpus takes it. The macro leaves its statement
// open for the semicolon at the point of use, and an else placed after it would bind to its if.
#define REQUIRE_SAMPLE(name)                                                                                      \
  if (!fs::exists(Corpus(name))) MORVAINE_SKIP_MISSING() << "no sample files"

} // namespace

TEST(DrawingObjectsTest, PicturesComeBackAsStoredWithTheirTypeAndObject) {
  REQUIRE_SAMPLE("poi-SimpleWithImages");
  auto xls = Open(Corpus("poi-SimpleWithImages"));
  // Needed for its effect as much as for the check: it makes the sheet with the pictures active
  // before they are counted.
  ASSERT_GT(SheetWithObjects(*xls), 0);
  ASSERT_GT(xls->Get_ImageCount(), 0);
  std::vector<TXlsImgType> types;
  for (int32_t i = 1; i <= xls->Get_ImageCount(); ++i) {
    morvaine::runtime::TMemoryStream stream;
    TXlsImgType type = TXlsImgType::Unknown;
    // The last argument picks the numbering: false takes i as an image index, true, as further
    // down, takes an object index.
    xls->GetImage(i, u"", type, stream, false);
    const std::vector<uint8_t> bytes(stream.Memory().begin(), stream.Memory().end());
    ASSERT_FALSE(bytes.empty()) << i;
    // The bytes are a file of the type reported (metafiles come back as files of their own).
    if (type == TXlsImgType::Png || type == TXlsImgType::Jpeg) EXPECT_EQ(TImageUtils::GetImageType(bytes), type) << i;
    types.push_back(type);
    // The same picture through its object.
    const int32_t object = xls->ImageIndexToObjectIndex(i);
    ASSERT_GT(object, 0);
    // The two index conversions must undo each other, otherwise the comparisons below would be
    // made against another picture.
    EXPECT_EQ(xls->ObjectIndexToImageIndex(object), i);
    morvaine::runtime::TMemoryStream byObject;
    TXlsImgType objectType = TXlsImgType::Unknown;
    xls->GetImage(object, u"", objectType, byObject, true);
    EXPECT_EQ(objectType, type);
    EXPECT_EQ(byObject.Memory().size(), bytes.size());
    // A picture's name and anchor, 1-based, as both numberings give them.
    EXPECT_EQ(xls->GetImageName(i), xls->GetObjectName(object));
    const auto anchor = xls->GetObjectAnchor(object, u"");
    const auto properties = xls->GetImageProperties(i);
    EXPECT_GE(anchor->Row1, 1);
    EXPECT_EQ(properties->Anchor.Row1, anchor->Row1);
    EXPECT_EQ(properties->Anchor.Col2, anchor->Col2);
  }
  // The type check in the loop passes over other types, so without these two lines a sample with
  // neither PNG nor JPEG would pass unexamined.
  EXPECT_NE(std::find(types.begin(), types.end(), TXlsImgType::Png), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), TXlsImgType::Jpeg), types.end());
}

TEST(DrawingObjectsTest, NamesAnchorsAndOrderChangeAndSurviveASave) {
  REQUIRE_SAMPLE("poi-SimpleWithImages");
  morvaine::test::TTempDir temp;
  auto xls = Open(Corpus("poi-SimpleWithImages"));
  ASSERT_GT(SheetWithObjects(*xls), 0);
  const int32_t count = xls->Get_ObjectCount();
  // With only two objects, moving the first to the front and moving it one step forward would give
  // the same order, and the two operations could not be told apart.
  ASSERT_GE(count, 3);
  // Taken before any edit and then rearranged by hand in step with the calls, so it holds the
  // expected order throughout the test.
  std::vector<int64_t> ids = ShapeIds(*xls);

  xls->SetObjectName(2, u"", u"Moved"); // ids[1]
  EXPECT_EQ(xls->GetObjectName(2), u"Moved");
  // The search ignores case, and the path returned repeats the name as it was asked for, not as it
  // is stored. A name that is not found gives an empty path, not an error.
  EXPECT_EQ(xls->FindObjectPath(u"MOVED"), u"@MOVED");
  EXPECT_EQ(xls->FindObjectPath(u"nothing"), u"");
  // Starts non-empty so that the empty path checked below must have been written by the call.
  std::u16string path = u"x";
  EXPECT_EQ(xls->FindObjectByShapeId(ids[1], path), 2);
  EXPECT_EQ(path, u"");
  // By name the index is not checked.
  TClientAnchor anchor(TVevAnchorType::MoveAndResize, 10, 0, 3, 0, 14, 0, 5, 0);
  xls->SetObjectAnchor(0, u"@Moved", anchor);

  // Drawing order: the ends change nothing, a step swaps neighbours.
  xls->SendToBack(1);
  // Index 1 is the back and the highest index the front, so these calls ask for moves past the
  // ends. They must neither fail nor wrap round.
  xls->BringToFront(count);
  xls->SendBack(1);
  xls->SendForward(count);
  EXPECT_EQ(ShapeIds(*xls), ids);
  xls->BringToFront(1);
  // Moving the first object to the front shifts the others down by one: a, b, c becomes b, c, a.
  // The step forward that follows swaps the first two, giving c, b, a.
  std::rotate(ids.begin(), ids.begin() + 1, ids.end());
  EXPECT_EQ(ShapeIds(*xls), ids);
  xls->SendForward(1);
  std::swap(ids[0], ids[1]); // ids[1] is the renamed object again
  EXPECT_EQ(ShapeIds(*xls), ids);

  auto saved = Reopen(*xls, temp);
  EXPECT_EQ(ShapeIds(*saved), ids);
  EXPECT_EQ(Names(*saved), Names(*xls));
  std::u16string found;
  // Looked up by shape id so that the name is checked on the same object, wherever it stands after
  // the reload. A result of 0 has to stop the test, since index 0 is refused.
  const int32_t moved = saved->FindObjectByShapeId(ids[1], found);
  ASSERT_GT(moved, 0);
  EXPECT_EQ(saved->GetObjectName(moved), u"Moved");
  // Set through @Moved and read through @moved: paths by name ignore case too, and the anchor must
  // come back with the same 1-based cells.
  const auto back = saved->GetObjectAnchor(0, u"@moved");
  EXPECT_EQ(back->Row1, 10);
  EXPECT_EQ(back->Col1, 3);
  EXPECT_EQ(back->Row2, 14);
  EXPECT_EQ(back->Col2, 5);
}

TEST(DrawingObjectsTest, DeletedObjectsAndPicturesAreGoneAfterASave) {
  REQUIRE_SAMPLE("poi-SimpleWithImages");
  morvaine::test::TTempDir temp;
  auto xls = Open(Corpus("poi-SimpleWithImages"));
  ASSERT_GT(SheetWithObjects(*xls), 0);
  const int32_t objects = xls->Get_ObjectCount(), images = xls->Get_ImageCount();
  std::vector<int64_t> ids = ShapeIds(*xls);
  // Must be read before the deletion; afterwards image 1 is another picture or none.
  const int32_t deletedByImage = xls->ImageIndexToObjectIndex(1);
  xls->DeleteImage(1);
  ids.erase(ids.begin() + (deletedByImage - 1));
  xls->DeleteObject(1);
  // Index 1 now refers to the list as the first deletion left it, so the expected ids are erased
  // in the same order as the calls.
  ids.erase(ids.begin());
  EXPECT_EQ(xls->Get_ObjectCount(), objects - 2);
  EXPECT_EQ(ShapeIds(*xls), ids);
  auto saved = Reopen(*xls, temp);
  EXPECT_EQ(saved->Get_ObjectCount(), objects - 2);
  // An upper bound only, because the object deleted by index may or may not have been a picture:
  // one or two images are gone.
  EXPECT_LE(saved->Get_ImageCount(), images - 1);
  EXPECT_EQ(ShapeIds(*saved), ids);
}

TEST(DrawingObjectsTest, BadIndexesAndPathsAreRefusedNamingThem) {
  REQUIRE_SAMPLE("poi-SimpleWithImages");
  auto xls = Open(Corpus("poi-SimpleWithImages"));
  ASSERT_GT(SheetWithObjects(*xls), 0);
  const int32_t count = xls->Get_ObjectCount();
  // Indexes are refused just outside both ends, 0 and count + 1, and the message has to name the
  // argument at fault.
  EXPECT_NE(Message([&] { xls->GetObjectName(0); }).find("ObjectIndex"), std::string::npos);
  EXPECT_NE(Message([&] { xls->GetObjectName(count + 1); }).find("ObjectIndex"), std::string::npos);
  EXPECT_NE(Message([&] { xls->GetImageName(xls->Get_ImageCount() + 1); }).find("ImageIndex"), std::string::npos);
  for (const std::u16string path : {u"\\99\\1", u"@missing", u"|999999", u"\\1\\x"}) {
    // Index 0 would itself be refused without a path, so a message naming ObjectPath shows that
    // the path was used and the index passed over.
    const std::string message = Message([&] { xls->GetObjectAnchor(0, path); });
    EXPECT_NE(message.find("ObjectPath"), std::string::npos) << message;
    EXPECT_NE(Message([&] { xls->DeleteObject(0, path); }).find("ObjectPath"), std::string::npos);
  }
  // The refused deletions in the loop must not have removed anything.
  EXPECT_EQ(xls->Get_ObjectCount(), count);
  // A sheet without a drawing has no objects to address.
  xls->InsertAndCopySheets(0, 1, 1);
  // The inserted sheet takes position 1 and pushes the others up, so it has to be made active
  // before its empty drawing can be tested.
  xls->Set_ActiveSheet(1);
  EXPECT_EQ(xls->Get_ObjectCount(), 0);
  EXPECT_EQ(xls->Get_ImageCount(), 0);
  EXPECT_NE(Message([&] { xls->GetObjectName(1); }).find("ObjectIndex"), std::string::npos);
  EXPECT_NE(Message([&] { xls->GetObjectAnchor(0, u"@x"); }).find("ObjectPath"), std::string::npos);
}

TEST(DrawingObjectsTest, RenderingAsksForTheMissingEngine) {
  REQUIRE_SAMPLE("poi-SimpleWithImages");
  auto xls = Open(Corpus("poi-SimpleWithImages"));
  ASSERT_GT(SheetWithObjects(*xls), 0);
  morvaine::runtime::TMemoryStream out;
  double width = 0, height = 0;
  // Wrapping the calls as functions without arguments lets four different signatures share one
  // check. They capture the stream and the sizes by reference, so those are declared outside the
  // loop.
  for (const auto& render : std::vector<std::function<void()>>{
           [&] { xls->RenderObject(1, u"", 96, out); }, [&] { xls->RenderObjectAsSVG(1, u"", out); },
           [&] { xls->RenderCells(TXlsCellRange(1, 1, 3, 3), 96, false, out); },
           [&] { xls->CellRangeDimensions(TXlsCellRange(1, 1, 3, 3), false, width, height); }})
    EXPECT_NE(Message(render).find("render engine has not been initialized"), std::string::npos);
  TXlsFile closed;
  // No engine is set here either, yet the message is about the file: the open file is checked
  // before the engine.
  EXPECT_NE(Message([&] { closed.RenderObject(1, u"", 96, out); }).find("no open file"), std::string::npos);
}

TEST(DrawingObjectsTest, DoublesAreStoredAsSixteenDotSixteen) {
  // The value is multiplied by 65536 and the fraction dropped towards zero: 1.5 gives 98304, and
  // -1/131072 gives -0.5 and so 0, where rounding down would give -1. 40000 would need
  // 2,621,440,000, more than an int32 holds, so it stops at the limit. NaN gives the lowest value.
  const struct {
    double Value;
    int32_t Stored;
  } Cases[] = {{1.5, 98304}, {-1.5, -98304}, {0, 0}, {1.0 / 65536, 1}, {-1.0 / 131072, 0}, {0.99999, 65535},
               {40000, INT32_MAX}, {-40000, INT32_MIN}, {std::nan(""), INT32_MIN}};
  for (const auto& c : Cases) EXPECT_EQ(TXlsFile::To1616(c.Value), c.Stored) << c.Value;
  // The same bits read as two halves: the high word 0xFFFE is -2 and the low word 0x8000 is a
  // half, together -1.5.
  EXPECT_EQ(static_cast<uint32_t>(TXlsFile::To1616(-1.5)), 0xFFFE8000u);
}

TEST(DrawingObjectsTest, AddedPicturesAreSavedWithTheirBytesAndPlace) {
  REQUIRE_SAMPLE("poi-SimpleWithImages");
  morvaine::test::TTempDir temp;
  // A PNG and a JPEG taken out of a sample.
  auto source = Open(Corpus("poi-SimpleWithImages"));
  ASSERT_GT(SheetWithObjects(*source), 0);
  std::vector<std::vector<uint8_t>> pictures;
  // The outer loop fixes the order, PNG in pictures[0] and JPEG in pictures[1], which the rest of
  // the test relies on. Only the first picture of each type is taken.
  for (const TXlsImgType wanted : {TXlsImgType::Png, TXlsImgType::Jpeg})
    for (int32_t i = 1; i <= source->Get_ImageCount(); ++i) {
      morvaine::runtime::TMemoryStream stream;
      TXlsImgType type = TXlsImgType::Unknown;
      source->GetImage(i, u"", type, stream, false);
      if (type != wanted) continue;
      pictures.emplace_back(stream.Memory().begin(), stream.Memory().end());
      break;
    }
  ASSERT_EQ(pictures.size(), 2u);
  // Once in a new workbook, where the drawing has to be created, and once in the sample, where the
  // new pictures join existing objects.
  for (const bool onSample : {false, true}) {
    SCOPED_TRACE(onSample);
    std::unique_ptr<TXlsFile> xls;
    if (onSample) {
      xls = Open(Corpus("poi-SimpleWithImages"));
      // Called only to make the sheet with objects active; the result is not needed.
      SheetWithObjects(*xls);
    } else {
      xls = std::make_unique<TXlsFile>();
      xls->Drawings = &BuiltInDrawings();
      xls->NewFile(1);
    }
    const int32_t before = xls->Get_ObjectCount();
    const TClientAnchor first(TVevAnchorType::MoveAndResize, 2, 0, 2, 0, 7, 0, 4, 0);
    const TClientAnchor second(TVevAnchorType::MoveAndResize, 10, 0, 6, 0, 14, 0, 9, 0);
    xls->AddImage(pictures[0], TImageProperties(first, u"a.png", u"Added PNG"));
    xls->AddImage(pictures[1], TImageProperties(second, u"b.jpg", u"Added JPEG"));
    ASSERT_EQ(xls->Get_ObjectCount(), before + 2);
    // Brought to the back, the JPEG comes first.
    xls->SendToBack(before + 2);
    auto saved = Reopen(*xls, temp);
    ASSERT_EQ(saved->Get_ObjectCount(), before + 2);
    EXPECT_EQ(saved->GetObjectName(1), u"Added JPEG");
    // The pictures were added as before + 1 and before + 2. Sending the JPEG to index 1 pushes
    // everything else up by one, so the PNG ends at before + 2. In the new workbook, 1 and 2
    // simply change places.
    EXPECT_EQ(saved->GetObjectName(before + 2), u"Added PNG");
    for (const auto& [path, bytes, anchor] :
         {std::tuple(u"@Added PNG", pictures[0], first), std::tuple(u"@Added JPEG", pictures[1], second)}) {
      morvaine::runtime::TMemoryStream stream;
      TXlsImgType type = TXlsImgType::Unknown;
      saved->GetImage(0, path, type, stream, true);
      // Compared byte for byte, so a picture encoded anew on the way would fail even if it looked
      // the same.
      EXPECT_EQ(std::vector<uint8_t>(stream.Memory().begin(), stream.Memory().end()), bytes);
      const auto back = saved->GetObjectAnchor(0, path);
      EXPECT_EQ(back->Row1, anchor.Row1);
      EXPECT_EQ(back->Col2, anchor.Col2);
      EXPECT_EQ(saved->GetObjectProperties(0, path, false)->ObjectType, 8);
    }
  }
  // A file that is no picture is refused before anything changes.
  auto xls = Open(Corpus("poi-SimpleWithImages"));
  SheetWithObjects(*xls);
  const int32_t count = xls->Get_ObjectCount();
  const std::vector<uint8_t> text{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
  EXPECT_NE(Message([&] {
              xls->AddImage(text, TImageProperties(TClientAnchor(TVevAnchorType::MoveAndResize, 1, 0, 1, 0, 2, 0, 2, 0),
                                                   u""));
            }).find("pictures of this type"),
            std::string::npos);
  EXPECT_EQ(xls->Get_ObjectCount(), count);
}


TEST(DrawingObjectsTest, DescriptionsCarryOptionsOnlyWhenAskedAndTheTextAsDrawingText) {
  const struct {
    const char* File;
    int32_t Index;
    int32_t ObjectType;
    TShapeType ShapeType;
    bool Visible, Internal, ActiveX;
    std::vector<TShapeOption> Options; // some of the options the bag holds
    // Only the start of the text is compared, so an empty string here matches any text and leaves
    // that case's text unchecked.
    const char16_t* TextStart;
  } Cases[] = {
      {"poi-DrawingAndComments", 1, 25, TShapeType(202), false, true, false, {}, u"evgeniy:"},
      {"poi-DrawingAndComments", 4, 3, TShapeType(3), true, false, false,
       {TShapeOption::fillColor, TShapeOption::lineColor, TShapeOption::wzName}, u""},
      {"poi-DrawingAndComments", 5, 9, TShapeType(0), true, false, false,
       {TShapeOption::Rotation, TShapeOption::wzName, TShapeOption(325), TShapeOption(326)}, u""},
      {"poi-SimpleWithImages", 2, 8, TShapeType(75), true, false, false, {TShapeOption::pib}, u""},
      {"poi-WithCheckBoxes", 1, 8, TShapeType(201), true, false, true, {TShapeOption::pib, TShapeOption::wzName},
       u""},
  };
  for (const auto& c : Cases) {
    // A missing file skips only its own cases, so the others still run.
    if (!fs::exists(Corpus(c.File))) continue;
    SCOPED_TRACE(std::string(c.File) + " " + std::to_string(c.Index));
    auto xls = Open(Corpus(c.File));
    ASSERT_GT(SheetWithObjects(*xls), 0);
    for (const bool withOptions : {false, true}) {
      const auto props = xls->GetObjectProperties(c.Index, u"", withOptions);
      const TShapeProperties& shape = *props->ShapeProperties;
      EXPECT_EQ(shape.ObjectType, c.ObjectType);
      EXPECT_EQ(shape.ShapeType, c.ShapeType);
      EXPECT_EQ(shape.Visible, c.Visible);
      EXPECT_EQ(props->Hidden, !c.Visible);
      EXPECT_EQ(shape.IsInternal, c.Internal);
      EXPECT_EQ(shape.IsActiveX, c.ActiveX);
      EXPECT_EQ(shape.Text.Get_Value().substr(0, std::u16string_view(c.TextStart).size()), c.TextStart);
      // The absolute path is a backslash and the 1-based index, \4 for object 4. It is built here
      // from a single digit, so an Index in the table must stay below 10.
      EXPECT_EQ(shape.ObjectPathAbsolute, u"\\" + std::u16string(1, char16_t(u'0' + c.Index)));
      // The option bag only when asked for.
      EXPECT_EQ(shape.ShapeOptions->Get_Count() > 0, withOptions);
      const std::vector<TShapeOption> keys = shape.ShapeOptions->Get_Keys();
      for (const TShapeOption option : c.Options)
        EXPECT_EQ(std::find(keys.begin(), keys.end(), option) != keys.end(), withOptions)
            << static_cast<int32_t>(option);
    }
  }

  // A DrawingML text set on a shape comes back as set, with what the TXO cannot keep.
  REQUIRE_SAMPLE("poi-DrawingAndComments");
  auto xls = Open(Corpus("poi-DrawingAndComments"));
  ASSERT_GT(SheetWithObjects(*xls), 0);
  const TDrawingRichString text = TDrawingRichString::Create(u"Centred", TDrawingAlignment::Center);
  xls->SetObjectText(4, u"", text);
  const auto props = xls->GetObjectProperties(4, u"", true);
  // The text is reachable from the object and from its shape properties, and both must equal what
  // was set, alignment included.
  EXPECT_TRUE(props->Text == text);
  EXPECT_TRUE(props->ShapeProperties->Text == text);
}
