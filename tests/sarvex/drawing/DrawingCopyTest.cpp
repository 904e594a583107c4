// Drawings copied with their sheet, with ranges of cells inside a sheet and between sheets and
// workbooks (connector rules and object formulas following the copies), freed with a deleted
// sheet, and objects and comment boxes keeping their size while rows change height.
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
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherBlip.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/EscherSolver.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/workbook/RowColSize.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"

using namespace sarvex;
namespace fs = std::filesystem;

namespace {

using sarvex::test::Anchors;

using sarvex::test::Corpus;
using sarvex::test::Open;

std::unique_ptr<TXlsFile> Reopen(TXlsFile& xls, const morvaine::test::TTempDir& temp, const std::string& name) {
  const fs::path saved = temp.Path / name;
  xls.Save(saved.u16string());
  return Open(saved);
}

TSheet& SheetOf(TXlsFile& xls, int32_t sheet) { return *xls.GetWorkbook().Sheets->Get_Item(sheet); }
TDrawing& DrawingOf(TXlsFile& xls, int32_t sheet) { return dynamic_cast<TDrawing&>(*SheetOf(xls, sheet).Drawing); }
TDrawingGroup& GroupOf(TXlsFile& xls) { return dynamic_cast<TDrawingGroup&>(*xls.GetWorkbook().Globals->DrawingGroup); }

TEscherImageAnchorRecord& AnchorOf(TXlsFile& xls, int32_t sheet, int32_t object) {
  return dynamic_cast<TEscherImageAnchorRecord&>(*DrawingOf(xls, sheet).DwgCache->Anchor->Item(object));
}

// The references the workbook's blip store counts, entry by entry.
std::vector<int64_t> References(TXlsFile& xls) {
  std::vector<int64_t> refs;
  const TEscherBStoreRecord* store = GroupOf(xls).Get_BStore();
  for (int32_t i = 0; store && i < store->ContainedRecords->Get_Count(); ++i)
    refs.push_back(static_cast<const TEscherBSERecord*>(store->ContainedRecords->Get_Item(i))->Get_References());
  return refs;
}

std::vector<uint8_t> Image(TXlsFile& xls, int32_t imageIndex) {
  TXlsImgType type = TXlsImgType::Unknown;
  return xls.GetImage(imageIndex, u"", type);
}

// Every comment of the active sheet as "row,col=text" (1-based).
std::set<std::u16string> Comments(TXlsFile& xls) {
  std::set<std::u16string> out;
  for (int32_t row = 1; row <= xls.CommentRowCount(); ++row)
    for (int32_t i = 1; i <= xls.CommentCountRow(row); ++i) {
      const int32_t col = xls.GetCommentRowCol(row, i);
      const std::string cell = std::to_string(row) + "," + std::to_string(col) + "=";
      out.insert(std::u16string(cell.begin(), cell.end()) + xls.GetCommentRow(row, i).Value());
    }
  return out;
}

// Each note of the sheet names a comment shape of the sheet's own drawing, no two the same, and
// carries its id.
void ExpectNotesOwnTheirComments(TXlsFile& xls, int32_t sheet) {
  std::set<const TEscherClientDataRecord*> seen;
  TDrawing& drawing = DrawingOf(xls, sheet);
  for (const TNoteList::TNoteAt& note : SheetOf(xls, sheet).Notes->All()) {
    ASSERT_NE(note.Note->Dwg, nullptr);
    EXPECT_EQ(note.Note->Dwg->DwgCache, drawing.DwgCache.get());
    EXPECT_EQ(note.Note->ObjId, note.Note->Dwg->Get_ObjId());
    EXPECT_TRUE(seen.insert(note.Note->Dwg).second);
  }
}

// Two boxes in B2:C3 and F2:G3 (objects 0 and 1) joined by a connector in D2:E3 (object 2) on
// the active sheet, with the rule that ties them.
void AddConnectedBoxes(TXlsFile& xls) {
  for (int32_t col : {2, 6, 4}) {
    auto shape = TShapeProperties_Create();
    shape->ShapeType = col == 4 ? static_cast<TShapeType>(32) : TShapeType::Rectangle;
    shape->Anchor = TClientAnchor(TVevAnchorType::MoveAndResize, 2, 0, col, 0, 3, 0, col + 1, 0);
    xls.AddAutoShape(*shape);
  }
  TDrawing& drawing = DrawingOf(xls, xls.Get_ActiveSheet() - 1);
  TEscherSolverContainerRecord& solver = drawing.EnsureSolver();
  auto rule = std::make_unique<TEscherConnectorRuleRecord>(TEscherRecordHeader(0, 0xF012, 24),
                                                           drawing.Get_DwgGroupCache(), drawing.DwgCache.get(),
                                                           &solver, true);
  rule->Set_RuleId(solver.IncMaxRuleId());
  for (int32_t k = 0; k < 3; ++k) rule->SetSpIds(k, drawing.ObjectShapeId(k));
  solver.ContainedRecords->Add(std::move(rule));
  solver.FixPointers();
}

// The connector rules of the sheet as "rule id:A,B,C", each shape by its object index ("-" for
// none, "!" where the rule's shape and its stored id disagree).
std::vector<std::string> Rules(TXlsFile& xls, int32_t sheet) {
  TDrawing& drawing = DrawingOf(xls, sheet);
  std::map<int64_t, int32_t> objects;
  for (int32_t k = 0; k < drawing.ObjectCount(); ++k) objects[drawing.ObjectShapeId(k)] = k;
  std::vector<std::string> out;
  const auto* solver = dynamic_cast<const TEscherSolverContainerRecord*>(drawing.DwgCache->Solver);
  for (int32_t i = 0; solver && i < solver->ContainedRecords->Get_Count(); ++i) {
    const auto& rule = dynamic_cast<const TEscherConnectorRuleRecord&>(*solver->ContainedRecords->Get_Item(i));
    std::string line = std::to_string(rule.Get_RuleId()) + ":";
    for (int32_t k = 0; k < 3; ++k) {
      const int64_t id = rule.SpIds(k);
      const TEscherSpRecord* shape = rule.Shapes[static_cast<size_t>(k)];
      if (k > 0) line += ",";
      if (id == 0 && !shape)
        line += "-";
      else if (shape && shape->Get_ShapeId() == id && objects.count(id))
        line += std::to_string(objects[id]);
      else
        line += "!";
    }
    out.push_back(line);
  }
  return out;
}

} // namespace

TEST(DrawingCopyTest, ConnectorRulesFollowTheCopiesOfTheirShapes) {
  morvaine::test::TTempDir temp;
  TXlsFile xls;
  xls.Drawings = &BuiltInDrawings();
  xls.NewFile(2);
  AddConnectedBoxes(xls);
  ASSERT_EQ(Rules(xls, 0), std::vector<std::string>{"2:0,1,2"});
  // Rows 2 and 3 copied whole: the copied connector joins the copied boxes, under the next id.
  xls.InsertAndCopyRange(TXlsCellRange(2, 1, 3, 1), 10, 1, 1, TVevInsertMode::InsertWholeRows, 0);
  // The connector's cells alone: its copy's rule joins nothing.
  xls.InsertAndCopyRange(TXlsCellRange(2, 4, 3, 5), 20, 4, 1, TVevInsertMode::InsertShiftDown, 0);
  // A box's cells alone copy no rule.
  xls.InsertAndCopyRange(TXlsCellRange(2, 2, 3, 3), 30, 2, 1, TVevInsertMode::InsertShiftDown, 0);
  const std::vector<std::string> sheet1 = {"2:0,1,2", "4:3,4,5", "6:-,-,6"};
  EXPECT_EQ(Rules(xls, 0), sheet1);
  // Into another sheet, which gets a solver of its own; and the whole sheet copied.
  xls.Set_ActiveSheet(2);
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 3, 7), 5, 1, 1, TVevInsertMode::InsertShiftDown, 0, &xls, 1, false);
  EXPECT_EQ(Rules(xls, 1), std::vector<std::string>{"2:0,1,2"});
  xls.InsertAndCopySheets(1, 3, 1);
  EXPECT_EQ(Rules(xls, 2), sheet1);

  // Saved, the rules find their shapes again by id.
  std::unique_ptr<TXlsFile> back = Reopen(xls, temp, "connectors.xls");
  EXPECT_EQ(Rules(*back, 0), sheet1);
  EXPECT_EQ(Rules(*back, 1), std::vector<std::string>{"2:0,1,2"});
  EXPECT_EQ(Rules(*back, 2), sheet1);
}

TEST(DrawingCopyTest, ObjectFormulasOnACopiedSheetNameTheCopy) {
  morvaine::test::TTempDir temp;
  TXlsFile xls;
  xls.Drawings = &BuiltInDrawings();
  xls.NewFile(2);
  // A check box linked to a cell of its own sheet, a list box reading its own sheet and linked to
  // another one, and a cell formula to compare with.
  const TClientAnchor box(TVevAnchorType::MoveAndResize, 2, 0, 2, 0, 3, 0, 3, 0);
  const TCellAddress own(u"Sheet1", 1, 1, true, true), other(u"Sheet2", 1, 1, true, true);
  xls.AddCheckbox(&box, TRichString(u"on"), TCheckboxState::Checked, &own, u"Check");
  const TXls3DRange list = TXls3DRange::Create(1, 1, 1, 4, 3, 4);
  xls.AddListBox(&box, u"List", &other, &list, 0);
  xls.SetCellFromString(5, 1, u"=Sheet1!A1");
  // Copies before and after the source, which moves up a place with the first.
  xls.InsertAndCopySheets(1, 1, 1);
  xls.InsertAndCopySheets(2, 4, 1);
  // And into another workbook.
  TXlsFile target;
  target.Drawings = &BuiltInDrawings();
  target.NewFile(1);
  target.InsertAndCopySheets(std::vector<int32_t>{2}, 2, &xls);
  std::unique_ptr<TXlsFile> back = Reopen(xls, temp, "copies.xls");
  const struct {
    TXlsFile* Book;
    int32_t Sheet;
  } cases[] = {{&xls, 1}, {&xls, 2}, {&xls, 4}, {back.get(), 1}, {back.get(), 2}, {back.get(), 4}, {&target, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sheet);
    c.Book->Set_ActiveSheet(c.Sheet);
    // The sheet the cell formula names: the sheet itself.
    std::u16string name = c.Book->GetCellValue(5, 1).AsFormula().Text;
    name = name.substr(1, name.find(u'!') - 1);
    if (name.front() == u'\'') name = name.substr(1, name.size() - 2);
    EXPECT_EQ(name, c.Book->GetSheetName(c.Sheet));
    EXPECT_EQ(c.Book->GetObjectLinkedCell(1, u"").Sheet, name);
    EXPECT_EQ(c.Book->GetObjectInputRange(2, u"").Sheet1, c.Sheet);
    if (c.Book != &target) EXPECT_EQ(c.Book->GetObjectLinkedCell(2, u"").Sheet, u"Sheet2");
  }
}

TEST(DrawingCopyTest, ThreeCopiedBlocksCarryThePictureAsTheCopyModeAndPlacementSay) {
  const fs::path file = Corpus("poi-SimpleWithImages");
  if (!fs::exists(file)) MORVAINE_SKIP_MISSING() << "no sample files";
  struct TCase {
    const char* Name;
    int32_t Placement; // anchor flags: 0 moves and sizes, 2 moves, 3 fixed
    int32_t CopyMode;
    bool Copied;
  };
  const TCase cases[] = {
      {"everything, a picture that moves and sizes", 0, 0, true},
      {"everything, a picture that moves", 2, 0, true},
      {"formulas only", 0, 1, true},
      {"with fixed objects", 0, 4, true},
      {"nothing", 0, 2, false},
      {"formulas without objects", 0, 3, false},
      {"everything leaves a fixed picture", 3, 0, false},
      {"with fixed objects takes a fixed picture", 3, 4, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TXlsFile> xls = Open(file);
    // The third picture covers rows 21 to 32 (1-based) wholly, the fourth reaches row 33.
    ASSERT_EQ(Anchors(*xls, 0)[2], "20,1:31,3");
    TEscherImageAnchorRecord& picture = AnchorOf(*xls, 0, 2);
    picture.Flags = (picture.Flags & ~3) | c.Placement;
    const std::vector<int64_t> refs = References(*xls);
    const std::vector<uint8_t> image = Image(*xls, 3);
    std::vector<std::string> expected = Anchors(*xls, 0);
    xls->InsertAndCopyRange(TXlsCellRange(21, 1, 32, 1), 34, 1, 3, TVevInsertMode::InsertWholeRows, c.CopyMode);
    if (c.Copied) {
      // Three copies twelve rows apart, after the objects there were, each its own shape with
      // the same picture.
      for (const char* copy : {"33,1:44,3", "45,1:56,3", "57,1:68,3"}) expected.push_back(copy);
      for (int32_t k = 5; k <= 7; ++k) EXPECT_EQ(Image(*xls, k), image);
      std::set<int64_t> ids;
      for (int32_t k = 0; k < xls->Get_ObjectCount(); ++k) ids.insert(DrawingOf(*xls, 0).ObjectShapeId(k));
      EXPECT_EQ(ids.size(), 7u);
    }
    EXPECT_EQ(Anchors(*xls, 0), expected);
    int64_t added = 0;
    for (size_t i = 0; i < refs.size(); ++i) added += References(*xls)[i] - refs[i];
    EXPECT_EQ(added, c.Copied ? 3 : 0);
  }
}

TEST(DrawingCopyTest, NotesCopiedWithTheirCellsGetCommentsOfTheirOwn) {
  const fs::path file = Corpus("poi-DrawingAndComments");
  if (!fs::exists(file)) MORVAINE_SKIP_MISSING() << "no sample files";
  morvaine::test::TTempDir temp;
  std::unique_ptr<TXlsFile> xls = Open(file);
  const TRichString b4 = xls->GetComment(4, 2);
  ASSERT_FALSE(b4.Value().empty());
  const int32_t objects = xls->Get_ObjectCount();
  // Cells B4:C4 copied twice below, shifting the cells of those columns down.
  xls->InsertAndCopyRange(TXlsCellRange(4, 2, 4, 3), 10, 2, 2, TVevInsertMode::InsertShiftDown, 0);
  EXPECT_EQ(xls->GetComment(10, 2).Value(), b4.Value());
  EXPECT_EQ(xls->GetComment(11, 2).Value(), b4.Value());
  EXPECT_EQ(xls->Get_ObjectCount(), objects + 2);
  ExpectNotesOwnTheirComments(*xls, 0);
  // Making room copies no note.
  xls->InsertAndCopyRange(TXlsCellRange(4, 2, 4, 3), 20, 2, 1, TVevInsertMode::InsertShiftDown, 2);
  EXPECT_TRUE(xls->GetComment(20, 2).Value().empty());
  const std::set<std::u16string> comments = Comments(*xls);
  std::unique_ptr<TXlsFile> back = Reopen(*xls, temp, "copied.xls");
  EXPECT_EQ(Comments(*back), comments);
  ExpectNotesOwnTheirComments(*back, 0);
  // A copy whose note would land past the rows a NOTE record holds is refused unchanged.
  EXPECT_EQ(sarvex::test::ErrorOf([&] {
              back->InsertAndCopyRange(TXlsCellRange(4, 2, 4, 2), 65530, 2, 10, TVevInsertMode::InsertShiftDown, 0);
            }),
            u"Too many rows (65539): The maximum number of rows supported by this file format is 65536.");
  EXPECT_EQ(Comments(*back), comments);
}

TEST(DrawingCopyTest, ACopiedSheetHasItsOwnObjectsAndSharesThePictures) {
  const fs::path file = Corpus("poi-SimpleWithImages");
  if (!fs::exists(file)) MORVAINE_SKIP_MISSING() << "no sample files";
  morvaine::test::TTempDir temp;
  std::unique_ptr<TXlsFile> xls = Open(file);
  const std::vector<int64_t> refs = References(*xls);
  const int64_t drawings = GroupOf(*xls).DwgGroupCache->Dgg->Get_DwgSaved();
  const int32_t sheets = xls->Get_SheetCount();
  std::vector<std::vector<uint8_t>> images;
  for (int32_t i = 1; i <= xls->Get_ImageCount(); ++i) images.push_back(Image(*xls, i));

  xls->InsertAndCopySheets(1, 2, 1);
  EXPECT_EQ(Anchors(*xls, 1), Anchors(*xls, 0));
  EXPECT_EQ(GroupOf(*xls).DwgGroupCache->Dgg->Get_DwgSaved(), drawings + 1);
  for (size_t i = 0; i < refs.size(); ++i) EXPECT_EQ(References(*xls)[i], 2 * refs[i]);
  // The copy's shapes have ids of their own.
  std::set<int64_t> ids;
  for (int32_t sheet : {0, 1})
    for (int32_t k = 0; k < DrawingOf(*xls, sheet).ObjectCount(); ++k)
      ids.insert(DrawingOf(*xls, sheet).ObjectShapeId(k));
  EXPECT_EQ(ids.size(), 2 * Anchors(*xls, 0).size());

  // The original goes; its copy keeps the pictures, which lose the original's references.
  xls->Set_ActiveSheet(1);
  xls->DeleteSheet(1);
  EXPECT_EQ(References(*xls), refs);
  EXPECT_EQ(GroupOf(*xls).DwgGroupCache->Dgg->Get_DwgSaved(), drawings);
  std::unique_ptr<TXlsFile> back = Reopen(*xls, temp, "copy.xls");
  EXPECT_EQ(back->Get_SheetCount(), sheets);
  ASSERT_EQ(back->Get_ImageCount(), static_cast<int32_t>(images.size()));
  for (size_t i = 0; i < images.size(); ++i) EXPECT_EQ(Image(*back, static_cast<int32_t>(i) + 1), images[i]);
}

TEST(DrawingCopyTest, ACopiedSheetsNotesBindToTheCopiesOfTheirComments) {
  const fs::path file = Corpus("poi-DrawingAndComments");
  if (!fs::exists(file)) MORVAINE_SKIP_MISSING() << "no sample files";
  morvaine::test::TTempDir temp;
  std::unique_ptr<TXlsFile> xls = Open(file);
  const std::set<std::u16string> comments = Comments(*xls);
  ASSERT_EQ(comments.size(), 3u);
  xls->InsertAndCopySheets(1, 1, 2);
  for (int32_t sheet : {1, 2, 3}) {
    SCOPED_TRACE(sheet);
    xls->Set_ActiveSheet(sheet);
    EXPECT_EQ(Comments(*xls), comments);
    ExpectNotesOwnTheirComments(*xls, sheet - 1);
  }
  std::unique_ptr<TXlsFile> back = Reopen(*xls, temp, "copies.xls");
  for (int32_t sheet : {1, 2, 3}) {
    back->Set_ActiveSheet(sheet);
    EXPECT_EQ(Comments(*back), comments) << sheet;
  }
}

TEST(DrawingCopyTest, TwoNotesNamingOneShapeCopyWithoutSharingIt) {
  const fs::path file = Corpus("poi-DrawingAndComments");
  if (!fs::exists(file)) MORVAINE_SKIP_MISSING() << "no sample files";
  morvaine::test::TTempDir temp;
  // A file whose NOTE records of B4 and C6 both name the shape of B4.
  std::unique_ptr<TXlsFile> xls = Open(file);
  TNoteRecord* b4 = SheetOf(*xls, 0).Notes->Find(3, 1);
  TNoteRecord* c6 = SheetOf(*xls, 0).Notes->Find(5, 2);
  ASSERT_TRUE(b4 && c6);
  c6->ObjId = b4->ObjId;
  c6->Dwg = nullptr;
  std::unique_ptr<TXlsFile> twice = Reopen(*xls, temp, "twice.xls");
  const TRichString b4Text = twice->GetComment(4, 2);
  const int32_t objects = twice->Get_ObjectCount(), sheets = twice->Get_SheetCount();
  // Only the first note binds; the copies of both, in a sheet copy and in a range copy, leave
  // the copy of the shape to the first.
  twice->InsertAndCopySheets(1, 2, 1);
  twice->InsertAndCopyRange(TXlsCellRange(4, 2, 6, 3), 30, 2, 1, TVevInsertMode::InsertShiftDown, 0);
  for (int32_t sheet : {0, 1}) {
    SCOPED_TRACE(sheet);
    const TNoteList& notes = *SheetOf(*twice, sheet).Notes;
    EXPECT_EQ(DrawingOf(*twice, sheet).ObjectCount(), objects + (sheet == 0 ? 1 : 0));
    const TNoteRecord* unbound = notes.Find(5, 2);
    ASSERT_NE(unbound, nullptr);
    if (sheet == 1) {
      EXPECT_EQ(unbound->Dwg, nullptr);
      EXPECT_EQ(unbound->ObjId, 0);
    }
  }
  EXPECT_EQ(SheetOf(*twice, 0).Notes->Find(31, 2)->Dwg, nullptr);
  EXPECT_EQ(twice->GetComment(30, 2).Value(), b4Text.Value());
  // Deleting the source, the copies and the copied cells frees each shape once.
  twice->Set_ActiveSheet(1);
  twice->DeleteRange(TXlsCellRange(30, 2, 32, 3), TVevInsertMode::InsertShiftDown);
  twice->DeleteSheet(1);
  std::unique_ptr<TXlsFile> back = Reopen(*twice, temp, "back.xls");
  EXPECT_EQ(back->Get_SheetCount(), sheets);
  EXPECT_EQ(back->GetComment(4, 2).Value(), b4Text.Value());
  EXPECT_EQ(back->Get_ObjectCount(), objects);
}

TEST(DrawingCopyTest, ObjectsAndNotesCopyToAnotherWorkbook) {
  const fs::path pictures = Corpus("poi-SimpleWithImages"), notes = Corpus("poi-DrawingAndComments");
  if (!fs::exists(pictures)) MORVAINE_SKIP_MISSING() << "no sample files";
  morvaine::test::TTempDir temp;
  std::unique_ptr<TXlsFile> withPictures = Open(pictures), withNotes = Open(notes);
  TXlsFile target;
  target.Drawings = &BuiltInDrawings();
  target.NewFile(1);
  // Whole sheets: every object, the pictures in this workbook's own store.
  target.InsertAndCopySheets(std::vector<int32_t>{1}, 2, withPictures.get());
  target.InsertAndCopySheets(std::vector<int32_t>{1}, 3, withNotes.get());
  EXPECT_EQ(Anchors(target, 1), Anchors(*withPictures, 0));
  target.Set_ActiveSheet(3);
  EXPECT_EQ(Comments(target), Comments(*withNotes));
  // A range holding the second picture, into the first sheet: its copy moves by the offsets.
  target.Set_ActiveSheet(1);
  target.InsertAndCopyRange(TXlsCellRange(1, 5, 19, 10), 3, 1, 1, TVevInsertMode::InsertShiftDown, 0,
                            withPictures.get(), 1, false);
  EXPECT_EQ(Anchors(target, 0), std::vector<std::string>{"3,0:20,5"});
  std::unique_ptr<TXlsFile> back = Reopen(target, temp, "target.xls");
  back->Set_ActiveSheet(2);
  for (int32_t i = 1; i <= withPictures->Get_ImageCount(); ++i) EXPECT_EQ(Image(*back, i), Image(*withPictures, i));
  back->Set_ActiveSheet(1);
  EXPECT_EQ(Image(*back, 1), Image(*withPictures, 2));
  back->Set_ActiveSheet(3);
  EXPECT_EQ(Comments(*back), Comments(*withNotes));
  // A workbook without the drawing layer cannot take them, and is left as it was.
  TXlsFile plain;
  plain.NewFile(1);
  EXPECT_NE(sarvex::test::ErrorOf([&] { plain.InsertAndCopySheets(std::vector<int32_t>{1}, 2, withNotes.get()); })
                .find(u"drawing objects on sheet"),
            std::u16string::npos);
  EXPECT_EQ(plain.Get_SheetCount(), 1);
}

TEST(DrawingCopyTest, ObjectsKeepTheirSizeOrPlaceWhenRowsAndColumnsChangeSize) {
  const fs::path file = Corpus("poi-SimpleWithImages");
  if (!fs::exists(file)) MORVAINE_SKIP_MISSING() << "no sample files";
  std::unique_ptr<TXlsFile> xls = Open(file);
  TEscherImageAnchorRecord& moving = AnchorOf(*xls, 0, 1);  // rows 2 to 19, columns E to J
  TEscherImageAnchorRecord& fixed = AnchorOf(*xls, 0, 2);   // rows 21 to 32
  TEscherImageAnchorRecord& sizing = AnchorOf(*xls, 0, 3);  // rows 25 to 33
  moving.Flags = (moving.Flags & ~3) | 2;
  fixed.Flags = (fixed.Flags & ~3) | 3;
  sizing.Flags = sizing.Flags & ~3;
  const RowColSize sizes(100, 1, 1, &SheetOf(*xls, 0));
  // The object's place on the sheet in absolute units: left, top, right, bottom.
  const auto place = [&](TEscherImageAnchorRecord& a) {
    a.SaveObjectCoords(sizes);
    return std::vector<int64_t>{a.SavedCoords->X1, a.SavedCoords->Y1, a.SavedCoords->X2, a.SavedCoords->Y2};
  };
  const auto height = [&](TEscherImageAnchorRecord& a) { return place(a)[3] - place(a)[1]; };
  const auto width = [&](TEscherImageAnchorRecord& a) { return place(a)[2] - place(a)[0]; };
  const int64_t movingHeight = height(moving), movingWidth = width(moving);
  const std::vector<int64_t> fixedPlace = place(fixed);
  const std::string sizingCells = Anchors(*xls, 0)[3];
  // Within a rounding of the offsets.
  const double slack = 2000;
  xls->SetRowHeight(10, 1500);   // inside the moving picture, above the fixed one
  xls->SetColWidth(6, 6, 6000);  // inside the moving picture
  xls->SetRowHidden(5, true);
  xls->AutofitRow(12, 14, true, true, 1.0);
  EXPECT_NEAR(static_cast<double>(height(moving)), static_cast<double>(movingHeight), slack);
  EXPECT_NEAR(static_cast<double>(width(moving)), static_cast<double>(movingWidth), slack);
  for (size_t i = 0; i < fixedPlace.size(); ++i)
    EXPECT_NEAR(static_cast<double>(place(fixed)[i]), static_cast<double>(fixedPlace[i]), slack) << i;
  EXPECT_NE(Anchors(*xls, 0)[2], "20,1:31,3");
  // An object that sizes with its cells keeps them.
  EXPECT_EQ(Anchors(*xls, 0)[3], sizingCells);
}

TEST(DrawingCopyTest, CommentBoxesKeepTheirSizeAndTheirDistanceFromTheirCells) {
  TXlsFile xls;
  xls.Drawings = &BuiltInDrawings();
  xls.NewFile(1);
  xls.SetComment(5, 3, u"note", u"Ann", nullptr);
  const RowColSize sizes(100, 1, 1, &SheetOf(xls, 0));
  // The box in pixels: left and top from the corner of D5 (right of the comment's cell), width
  // and height.
  const auto place = [&] {
    double top = 0, left = 0, height = 0, width = 0, cellTop = 0, cellLeft = 0, h = 0, w = 0;
    const TClientAnchor box = xls.GetCommentProperties(5, 3)->Anchor;
    box.CalcImageCoords(sizes, top, left, height, width);
    TClientAnchor(TVevAnchorType::MoveAndResize, 5, 0, 4, 0, 5, 0, 4, 0).CalcImageCoords(sizes, cellTop, cellLeft, h, w);
    return std::vector<double>{left - cellLeft, top - cellTop, width, height};
  };
  const std::vector<double> before = place();
  const TClientAnchor cells = xls.GetCommentProperties(5, 3)->Anchor;
  ASSERT_GT(cells.Row2, cells.Row1 + 1);
  ASSERT_GT(cells.Col2, cells.Col1);
  // Rows and columns inside the box, the cell's own row and a column left of it change size.
  xls.SetRowHeight(cells.Row1 + 1, 1500);
  xls.SetColWidth(cells.Col1 + 1, cells.Col1 + 1, 6000);
  xls.SetRowHidden(cells.Row1 + 2, true);
  xls.SetRowHeight(5, 900);
  xls.SetColWidth(1, 1, 5000);
  const std::vector<double> after = place();
  for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(after[i], before[i], 1.5) << i;
  EXPECT_NE(xls.GetCommentProperties(5, 3)->Anchor, cells);
}
