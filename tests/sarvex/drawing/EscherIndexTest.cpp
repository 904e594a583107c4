// The indexes of a sheet drawing: objects found by index and path, by name and by shape id;
// client data by object id; the image numbers of the shapes that show pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "../core/ErrorOf.h"
#include "MissingRequirement.h"
#include "TestPaths.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherNavigator.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

using namespace sarvex;
using sarvex::test::ErrorOf;
namespace fs = std::filesystem;

namespace {

// Opens a fresh workbook for each test, so names set and rows deleted in one do not reach another.
// A missing sample gives null, on which the tests skip instead of failing.
std::unique_ptr<TXlsFile> OpenSample(const char* name) {
  const fs::path path = fs::path(morvaine::test::CorpusDir()) / "xls" / name;
  if (!fs::exists(path)) return nullptr;
  auto xls = std::make_unique<TXlsFile>();
  xls->Drawings = &BuiltInDrawings();
  xls->Open(path.u16string());
  return xls;
}

TDrawing& DrawingOf(TXlsFile& xls) { return dynamic_cast<TDrawing&>(*xls.GetWorkbook().Sheets->Get_Item(0)->Drawing); }

// Counts visible objects from 0 and climbs from the anchor to the outermost record of the object.
TEscherRecord* Top(TDrawing& drawing, int32_t index) { return drawing.DwgCache->Anchor->VisibleItem(index)->FindRoot(); }

TEscherOPTRecord* OptOf(TEscherRecord* top) {
  return dynamic_cast<TEscherContainerRecord&>(*top).FindRec<TEscherOPTRecord>();
}

// Widening char by char is enough, as the text holds only ASCII digits and perhaps a minus sign.
std::u16string Digits(int64_t value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

} // namespace

// An empty path takes the object at the index, counted from 0. The prefixed forms choose by
// themselves, whatever index is passed: a backslash gives a position counted from 1, | a shape id
// and @ a name.
TEST(EscherIndexTest, ObjectPathsNameContainersByIndexPositionNameAndShapeId) {
  std::unique_ptr<TXlsFile> xls = OpenSample("poi-SimpleWithImages.xls");
  if (!xls) MORVAINE_SKIP_MISSING() << "no sample files";
  TDrawing& drawing = DrawingOf(*xls);
  TEscherDwgCache& cache = *drawing.DwgCache;
  EXPECT_EQ(TEscherNavigator::Navigate(cache, 2, u""), Top(drawing, 2));
  // Position 3 is index 2, and the index 0 passed along has no effect.
  EXPECT_EQ(TEscherNavigator::Navigate(cache, 0, u"\\3"), Top(drawing, 2));
  const int64_t id = OptOf(Top(drawing, 1))->GetShapeId();
  ASSERT_GT(id, 0);
  EXPECT_EQ(TEscherNavigator::Navigate(cache, 3, u"|" + Digits(id)), Top(drawing, 1));
  OptOf(Top(drawing, 3))->Set_ShapeName(u"Chart 1");
  // The shape was named "Chart 1"; the lookup ignores case.
  EXPECT_EQ(TEscherNavigator::Navigate(cache, 0, u"@chart 1"), Top(drawing, 3));
  // Children of a shape container are records, not containers; bad numbers and names fail.
  for (const char16_t* path : {u"\\3\\1", u"\\x", u"\\9", u"0", u"@Nothing", u"|12x"})
    EXPECT_EQ(ErrorOf([&] { TEscherNavigator::Navigate(cache, 0, path); }),
              u"Can't find the ObjectPath \"" + std::u16string(path) + u"\". ");
}

TEST(EscherIndexTest, NamesAreFoundOnlyWhenOneShapeBearsThemWhateverTheirCase) {
  std::unique_ptr<TXlsFile> xls = OpenSample("poi-SimpleWithImages.xls");
  if (!xls) MORVAINE_SKIP_MISSING() << "no sample files";
  TDrawing& drawing = DrawingOf(*xls);
  TEscherOptByNameCache& names = *drawing.DwgCache->OptByName;
  OptOf(Top(drawing, 0))->Set_ShapeName(u"Box");
  OptOf(Top(drawing, 2))->Set_ShapeName(u"box");
  // Two shapes bear the name when case is ignored, so neither is chosen: the path is empty and the
  // record null.
  EXPECT_EQ(names.Find(u"BOX"), u"");
  EXPECT_EQ(names.FindObj(u"BOX"), nullptr);
  // The first shape goes with its rows; the other is found again.
  xls->DeleteRange(TXlsCellRange(1, 1, 11, 1), TVevInsertMode::InsertWholeRows);
  // The path is built from the name as asked for, not from the shape's own spelling, "box".
  EXPECT_EQ(names.Find(u"BOX"), u"@BOX");
  // One object went with the rows, so the shape that was at index 2 is now at index 1.
  EXPECT_EQ(names.FindObj(u"bOx"), OptOf(Top(drawing, 1)));
  // An id followed by other characters is refused as a whole, not read up to the x.
  EXPECT_EQ(names.FindObjByShapeId(u"12x"), nullptr);
  // The remaining pictures are numbered again from 1, in the order they joined.
  TEscherOPTCache& images = *drawing.DwgCache->Blip;
  // Numbers the pictures afresh after the deletion; the positions checked below rely on this call.
  images.FixOPTPositions();
  ASSERT_EQ(images.Count(), 3);
  // Items count from 0 but image positions from 1, so item 0 has position 1.
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(images.Item(i)->ImagePosition, i + 1);
  EXPECT_EQ(images.Item(0), OptOf(Top(drawing, 0)));
}

// Looks ids up before and after a deletion, so that the index is already in use when objects leave
// it.
TEST(EscherIndexTest, ClientDataIsFoundByObjectIdUntilItGoes) {
  std::unique_ptr<TXlsFile> xls = OpenSample("poi-SimpleWithImages.xls");
  if (!xls) MORVAINE_SKIP_MISSING() << "no sample files";
  TDrawing& drawing = DrawingOf(*xls);
  TEscherObjCache& objects = *drawing.DwgCache->Obj;
  // Enough objects that the first can go with its rows while the last stays and is a different
  // one.
  ASSERT_GE(objects.Get_Count(), 4);
  TEscherClientDataRecord* second = objects.Get_Item(1);
  const int32_t id = second->Get_ObjId();
  EXPECT_EQ(drawing.FindObjId(id), second);
  EXPECT_EQ(drawing.FindObjId(0x7FFF), nullptr);
  // Objects removed after a lookup leave the index; the others are still found.
  TEscherClientDataRecord* last = objects.Get_Item(objects.Get_Count() - 1);
  // The ids are taken now because the first record goes with the deletion and must not be touched
  // afterwards.
  const int32_t lastId = last->Get_ObjId(), firstId = objects.Get_Item(0)->Get_ObjId();
  EXPECT_NE(drawing.FindObjId(firstId), nullptr);
  xls->DeleteRange(TXlsCellRange(1, 1, 11, 1), TVevInsertMode::InsertWholeRows);
  EXPECT_EQ(drawing.FindObjId(firstId), nullptr);
  // Item 0 is now another object than the one whose id was saved above.
  EXPECT_EQ(drawing.FindObjId(objects.Get_Item(0)->Get_ObjId()), objects.Get_Item(0));
  EXPECT_EQ(drawing.FindObjId(lastId), last);
}
