// Drawing objects following range edits of their sheet: anchors by their placement, objects
// under deleted or overwritten cells removed, comments and their notes moving with their cells,
// and object formulas following the cells they name.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../core/ErrorOf.h"
#include "MissingRequirement.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "DrawingWorkbooks.h"
#include "FakeSizes.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/ObjRecord.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/formula/FormulaConvertInternalToText.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/workbook/RowColSize.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_DrawingRangesTest {

using namespace sarvex;
namespace fs = std::filesystem;

namespace {

using sarvex::test::Anchors;

struct TCorners {
  int32_t Row1, Dy1, Col1, Dx1, Row2, Dy2, Col2, Dx2;
  bool operator==(const TCorners&) const = default;
};

std::unique_ptr<TEscherImageAnchorRecord> Anchor(TVevAnchorType type, const TCorners& c) {
  return TEscherImageAnchorRecord::CreateFromData(
      TClientAnchor(type, c.Row1, c.Dy1, c.Col1, c.Dx1, c.Row2, c.Dy2, c.Col2, c.Dx2), nullptr, nullptr, nullptr, false);
}

TCorners CornersOf(const TEscherImageAnchorRecord& a) {
  return {a.Row1, a.Dy1, a.Col1, a.Dx1, a.Row2, a.Dy2, a.Col2, a.Dx2};
}

fs::path Corpus(const std::string& name) { return fs::path(morvaine::test::CorpusDir()) / "xls" / (name + ".xls"); }

std::unique_ptr<TXlsFile> Open(const fs::path& path) {
  auto xls = std::make_unique<TXlsFile>();
  xls->Drawings = &BuiltInDrawings();
  xls->Open(path.u16string());
  return xls;
}

TDrawing& DrawingOf(TXlsFile& xls, int32_t sheet) {
  return dynamic_cast<TDrawing&>(*xls.GetWorkbook().Sheets->Get_Item(sheet)->Drawing);
}

} // namespace

TEST(DrawingRangesTest, AnchorsFollowInsertedAndDeletedCellsByTheirPlacement) {
  using T = TVevAnchorType;
  const TCorners box{10, 40, 2, 100, 14, 50, 4, 200};
  struct TCase {
    const char* Name;
    T Type;
    TXlsCellRange Range;
    int32_t RowCount, ColCount;
    TCorners Expected;
  };
  const TXlsCellRange rows3(2, 0, 4, TVevConsts::Get_Max_Columns());
  const TCase cases[] = {
      {"two blocks of three rows above", T::MoveAndResize, rows3, 2, 0, {16, 40, 2, 100, 20, 50, 4, 200}},
      {"rows inside the object stretch it", T::MoveAndResize, TXlsCellRange(12, 0, 12, 16383), 1, 0,
       {10, 40, 2, 100, 15, 50, 4, 200}},
      {"rows inside keep a moving object's size", T::MoveNoResize, TXlsCellRange(12, 0, 12, 16383), 1, 0, box},
      {"rows above move a moving object", T::MoveNoResize, rows3, 1, 0, {13, 40, 2, 100, 17, 50, 4, 200}},
      {"a fixed object stays", T::NoMoveNoResize, rows3, 2, 0, box},
      {"deleting its first row but not its last", T::MoveAndResize, TXlsCellRange(8, 0, 11, 16383), -1, 0,
       {8, 0, 2, 100, 10, 50, 4, 200}},
      {"rows below change nothing", T::MoveAndResize, TXlsCellRange(20, 0, 22, 16383), 3, 0, box},
      {"cells shifted right in its rows", T::MoveAndResize, TXlsCellRange(10, 0, 20, 1), 0, 1,
       {10, 40, 4, 100, 14, 50, 6, 200}},
      {"cells shifted right in other rows", T::MoveAndResize, TXlsCellRange(0, 0, 5, 1), 0, 1, box},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto anchor = Anchor(c.Type, box);
    anchor->ArrangeInsertRange(c.Range, c.RowCount, c.ColCount, nullptr, false);
    EXPECT_EQ(CornersOf(*anchor), c.Expected);
  }
  // Only objects that go with their cells are deleted with them.
  EXPECT_TRUE(Anchor(T::MoveAndResize, box)->AllowDelete(10, 14, 0, 10));
  EXPECT_FALSE(Anchor(T::MoveAndResize, box)->AllowDelete(11, 14, 0, 10));
  EXPECT_FALSE(Anchor(T::NoMoveNoResize, box)->AllowDelete(0, 100, 0, 100));
  bool inside = false;
  EXPECT_FALSE(Anchor(T::NoMoveNoResize, box)->AllowCopy(false, 0, 100, 0, 100, inside));
  EXPECT_TRUE(inside);
  EXPECT_TRUE(Anchor(T::NoMoveNoResize, box)->AllowCopy(true, 0, 100, 0, 100, inside));
}

TEST(DrawingRangesTest, ObjectsThatDoNotResizeOrMoveKeepTheirSizeOrPlaceOnTheSheet) {
  using T = TVevAnchorType;
  const TCorners box{10, 40, 2, 100, 14, 50, 4, 200};
  const int32_t maxRow = TVevConsts::Get_Max_Rows(), maxCol = TVevConsts::Get_Max_Columns();
  struct TCase {
    const char* Name;
    T Type;
    TXlsCellRange Range;
    int32_t RowCount, ColCount;
    // After the edit, 1-based rows or columns of another size than the default.
    std::map<int32_t, int32_t> Rows, Cols;
    TCorners Expected;
  };
  const TCase cases[] = {
      // A taller row inside it: the object ends a row earlier, as high as before.
      {"a taller row inserted inside a moving object", T::MoveNoResize, TXlsCellRange(12, 0, 12, maxCol), 1, 0,
       {{13, 600}}, {}, {10, 40, 2, 100, 13, 50, 4, 200}},
      {"a wider column inserted inside a moving object", T::MoveNoResize, TXlsCellRange(0, 3, maxRow, 3), 0, 1, {},
       {{4, 4096}}, {10, 40, 2, 100, 14, 50, 3, 612}},
      // Three rows of double height above a fixed object: it goes up to where it stood.
      {"taller rows inserted above a fixed object", T::NoMoveNoResize, TXlsCellRange(2, 0, 4, maxCol), 1, 0,
       {{3, 600}, {4, 600}, {5, 600}}, {}, {7, 40, 2, 100, 11, 50, 4, 200}},
      // Whole rows above carry their sizes: the moving object moves and nothing else.
      {"rows above a moving object", T::MoveNoResize, TXlsCellRange(2, 0, 4, maxCol), 1, 0,
       {{3, 600}, {4, 600}, {5, 600}}, {}, {13, 40, 2, 100, 17, 50, 4, 200}},
      {"an object that resizes is left as its cells make it", T::MoveAndResize, TXlsCellRange(12, 0, 12, maxCol), 1, 0,
       {{13, 600}}, {}, {10, 40, 2, 100, 15, 50, 4, 200}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto anchor = Anchor(c.Type, box);
    test::TFakeSizes sizes;
    anchor->SaveObjectCoords(sizes);
    for (const auto& [row, height] : c.Rows) sizes.RowHeights[row] = height;
    for (const auto& [col, width] : c.Cols) sizes.ColWidths[col] = width;
    anchor->ArrangeInsertRange(c.Range, c.RowCount, c.ColCount, nullptr, false);
    anchor->RestoreAfterInsert(c.Range, c.RowCount, sizes);
    EXPECT_EQ(CornersOf(*anchor), c.Expected);
  }
}

TEST(DrawingRangesTest, AMovingPictureKeepsItsHeightWhenRowsAreInsertedOrDeletedInsideIt) {
  const fs::path file = Corpus("poi-SimpleWithImages");
  if (!fs::exists(file)) MORVAINE_SKIP_MISSING() << "no sample files";
  std::unique_ptr<TXlsFile> xls = Open(file);
  // The second picture spans rows 1 to 18; a tall row 17 is pushed further down by the insertion.
  auto* picture = dynamic_cast<TEscherImageAnchorRecord*>(DrawingOf(*xls, 0).DwgCache->Anchor->Item(1));
  ASSERT_NE(picture, nullptr);
  picture->Flags = (picture->Flags & ~3) | 2;
  TSheet& sheet = *xls->GetWorkbook().Sheets->Get_Item(0);
  sheet.SetRowHeight(17, 2000);
  const RowColSize sizes(100, 1, 1, &sheet);
  const auto height = [&] {
    picture->SaveObjectCoords(sizes);
    return picture->SavedCoords->Y2 - picture->SavedCoords->Y1;
  };
  const int64_t before = height();
  const int32_t row1 = picture->Row1, row2 = picture->Row2;
  // Within a rounding of the last offset.
  const int64_t slack = 2000;
  xls->InsertAndCopyRange(TXlsCellRange(6, 1, 7, 1), 6, 1, 1, TVevInsertMode::InsertWholeRows, 2);
  EXPECT_EQ(picture->Row1, row1);
  EXPECT_NE(picture->Row2, row2);
  EXPECT_NEAR(static_cast<double>(height()), static_cast<double>(before), slack);
  xls->DeleteRange(TXlsCellRange(6, 1, 7, 1), TVevInsertMode::InsertWholeRows);
  EXPECT_EQ(picture->Row2, row2);
  EXPECT_NEAR(static_cast<double>(height()), static_cast<double>(before), slack);
}

TEST(DrawingRangesTest, PicturesMoveWithTheirCellsAndGoWithCellsDeletedOrOverwritten) {
  const fs::path file = Corpus("poi-SimpleWithImages");
  if (!fs::exists(file)) MORVAINE_SKIP_MISSING() << "no sample files";
  std::unique_ptr<TXlsFile> xls = Open(file);
  const std::vector<std::string> start = {"0,0:10,3", "1,4:18,9", "20,1:31,3", "24,5:32,8"};
  ASSERT_EQ(Anchors(*xls, 0), start);
  // A range holding the first picture moves it; the third picture lies under the destination.
  xls->MoveRange(TXlsCellRange(1, 1, 12, 4), 21, 1, 0);
  EXPECT_EQ(Anchors(*xls, 0), (std::vector<std::string>{"20,0:30,3", "1,4:18,9", "24,5:32,8"}));
  // Deleting rows that hold the second picture wholly removes it; the others move up.
  xls->DeleteRange(TXlsCellRange(1, 1, 19, 1), TVevInsertMode::InsertWholeRows);
  EXPECT_EQ(Anchors(*xls, 0), (std::vector<std::string>{"1,0:11,3", "5,5:13,8"}));
  // The pictures left save and read back where they are.
  morvaine::test::TTempDir temp;
  const fs::path saved = temp.Path / "saved.xls";
  xls->Save(saved.u16string());
  EXPECT_EQ(Anchors(*Open(saved), 0), (std::vector<std::string>{"1,0:11,3", "5,5:13,8"}));
}

TEST(DrawingRangesTest, NotesAndCommentBoxesFollowTheirCellsAndGoWithThem) {
  const fs::path file = Corpus("poi-DrawingAndComments");
  if (!fs::exists(file)) MORVAINE_SKIP_MISSING() << "no sample files";
  std::unique_ptr<TXlsFile> xls = Open(file);
  TSheet& sheet = *xls->GetWorkbook().Sheets->Get_Item(0);
  // Object id to the cell of its note, and the comment objects left.
  const auto notes = [&] {
    std::map<int32_t, std::pair<int32_t, int32_t>> out;
    for (const TNoteList::TNoteAt& note : sheet.Notes->All()) out[note.Note->ObjId] = {note.Row, note.Col};
    return out;
  };
  const auto comments = [&] {
    std::set<int32_t> ids;
    for (TEscherClientDataRecord* rec : DrawingOf(*xls, 0).DwgCache->Obj->Items())
      if (auto* obj = dynamic_cast<RUrObj*>(rec->ClientData.get()); obj && obj->Get_ObjType() == TObjType::Comment)
        ids.insert(obj->GetId());
    return ids;
  };
  auto expected = notes();
  ASSERT_EQ(expected.size(), 3u);
  int32_t b4 = 0, c6 = 0, f7 = 0;
  for (const auto& [id, cell] : expected) {
    if (cell == std::pair(3, 1)) b4 = id;
    if (cell == std::pair(5, 2)) c6 = id;
    if (cell == std::pair(6, 5)) f7 = id;
  }
  ASSERT_TRUE(b4 && c6 && f7);
  const size_t objects = Anchors(*xls, 0).size();
  // Cells shifted down in column B only: the note of B4 moves, the others stay.
  xls->InsertAndCopyRange(TXlsCellRange(2, 2, 2, 2), 2, 2, 3, TVevInsertMode::InsertShiftDown, 2);
  expected[b4] = {6, 1};
  EXPECT_EQ(notes(), expected);
  // Deleting the commented cell takes its note and its comment object with it.
  xls->DeleteRange(TXlsCellRange(7, 2, 7, 2), TVevInsertMode::InsertShiftDown);
  expected.erase(b4);
  EXPECT_EQ(notes(), expected);
  EXPECT_EQ(comments(), (std::set<int32_t>{c6, f7}));
  // A NOTE record cannot hold a row past 65,536: such a move is refused before anything moves.
  EXPECT_EQ(sarvex::test::ErrorOf([&] { xls->MoveRange(TXlsCellRange(6, 3, 6, 3), 70000, 3, 0); }),
            u"Too many rows (70000): The maximum number of rows supported by this file format is 65536.");
  EXPECT_EQ(notes(), expected);
  // Moving C6 onto F7 carries its note; F7's note and comment are overwritten.
  xls->MoveRange(TXlsCellRange(6, 3, 6, 3), 7, 6, 0);
  EXPECT_EQ(notes(), (std::map<int32_t, std::pair<int32_t, int32_t>>{{c6, {6, 5}}}));
  EXPECT_EQ(comments(), std::set<int32_t>{c6});
  EXPECT_EQ(Anchors(*xls, 0).size(), objects - 2);
}

TEST(DrawingRangesTest, ObjectFormulasFollowInsertedAndMovedCells) {
  const fs::path file = Corpus("poi-SimpleWithImages");
  if (!fs::exists(file)) MORVAINE_SKIP_MISSING() << "no sample files";
  std::unique_ptr<TXlsFile> xls = Open(file);
  TWorkbookGlobals* globals = xls->GetWorkbook().Globals.get();
  // The first picture gets a formula naming B2 (taken from a list box's cell link).
  const std::vector<uint8_t> body = {0x15, 0, 0x12, 0, 0x12, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0x14, 0, 0x0C, 0, 0x05, 0, 0, 0, 0, 0, 0x24, 1, 0, 1, 0xC0, 0,
                                     0, 0, 0, 0};
  TObjRecord linked(body, globals, nullptr);
  TObjRecord* picture = RUrObj::OfShape(DrawingOf(*xls, 0).DwgCache->Anchor->Item(0)->Get_Parent())->Obj();
  picture->SetObjectFormula(TObjFt::Macro, linked.recf(TObjFt::CblsFmla)->ReleaseTokens());
  const auto text = [&] {
    const std::u16string t =
        TFormulaConvertInternalToText::AsString(picture->recf(TObjFt::Macro)->Get_Tokens(), 0, 0, nullptr, nullptr);
    return std::string(t.begin(), t.end());
  };
  ASSERT_EQ(text(), "=B2");
  xls->InsertAndCopyRange(TXlsCellRange(1, 1, 3, 1), 1, 1, 1, TVevInsertMode::InsertWholeRows, 2);
  EXPECT_EQ(text(), "=B5");
  xls->MoveRange(TXlsCellRange(5, 2, 5, 2), 40, 7, 0);
  EXPECT_EQ(text(), "=G40");
  xls->DeleteRange(TXlsCellRange(40, 1, 40, 1), TVevInsertMode::InsertWholeRows);
  EXPECT_EQ(text(), "=#REF!");
}

} // namespace file_DrawingRangesTest
