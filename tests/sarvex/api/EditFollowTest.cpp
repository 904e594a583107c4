// What follows cells that are inserted, deleted, moved and cleared through the workbook object:
// frozen splits with the first cell shown past them, the metadata indexes of XLSX cells, records
// kept as read, web-publishing ranges; clearing a sheet with its drawings, and replacing and
// clearing pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "LeftOutEntries.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/KeptPartsPackage.h"
#include "sarvex/api/WorkbookFixtures.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/records/CustomView.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/records/Window.h"
#include "sarvex/styles/ImageCodec.h"
#include "sarvex/styles/ImageUtils.h"
#include "sarvex/workbook/CellMetadataRefs.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/workbook/XlsxKeptSheetParts.h"
#include "sarvex/xlsx/PackageReader.h"
#include "sarvex/xlsx/ZipFileList.h"
#include "sarvex/xlsx/ZippyReader.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::test::Shell;
using morvaine::test::TRun;
using Bytes = std::vector<uint8_t>;

namespace {

TSheet& ActiveSheet(TXlsFile& xls) {
  return *sarvex::test::ModelOf(xls).Sheets->Get_Item(xls.Get_ActiveSheet() - 1);
}

void InsertRows(TXlsFile& x, int32_t row, int32_t count) {
  x.InsertAndCopyRange(TXlsCellRange(row, 1, row + count - 1, 1), row, 1, 1, TVevInsertMode::InsertWholeRows, 2);
}
void InsertCols(TXlsFile& x, int32_t col, int32_t count) {
  x.InsertAndCopyRange(TXlsCellRange(1, col, 1, col + count - 1), 1, col, 1, TVevInsertMode::InsertWholeColumns, 2);
}
void DeleteRows(TXlsFile& x, int32_t row, int32_t count) {
  x.DeleteRange(TXlsCellRange(row, 1, row + count - 1, 1), TVevInsertMode::InsertWholeRows);
}
void DeleteCols(TXlsFile& x, int32_t col, int32_t count) {
  x.DeleteRange(TXlsCellRange(1, col, 1, col + count - 1), TVevInsertMode::InsertWholeColumns);
}

Bytes Png(uint8_t shade) {
  TDecodedImage image{2, 2, {}};
  for (int i = 0; i < 4; ++i) image.Rgba.insert(image.Rgba.end(), {shade, static_cast<uint8_t>(i * 40), 0x40, 0xFF});
  return BuiltInImageCodec().EncodePng(image);
}

void WithDrawings(TXlsFile& xls) {
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.Drawings = &BuiltInDrawings();
}

void AddPicture(TXlsFile& xls, const Bytes& png, int32_t row) {
  const TClientAnchor anchor(TVevAnchorType::MoveAndResize, row, 0, 2, 0, row + 2, 0, 4, 0);
  xls.AddImage(png, TImageProperties(anchor, u"p.png"));
}

Bytes Picture(TXlsFile& xls, int32_t index, TXlsImgType& type) { return xls.GetImage(index, u"", type); }

// The workbook saved in the format and opened again.
std::unique_ptr<TXlsFile> Reopened(TXlsFile& xls, TFileFormats format) {
  TMemoryStream stream;
  xls.Save(stream, format);
  stream.SetPosition(0);
  auto again = std::make_unique<TXlsFile>();
  WithDrawings(*again);
  again->Open(stream);
  return again;
}

} // namespace

// Frozen rows and columns move as whole rows and columns are inserted or deleted before the
// split, and the first cell shown past it moves along; edits past the split, cells shifted
// within rows, and a split window (a screen position) leave them where they are.
TEST(EditFollowTest, FrozenSplitFollowsWholeRowAndColumnEdits) {
  struct TCase {
    const char* Name;
    std::function<void(TXlsFile&)> Edit;
    int32_t Rows, Cols;       // frozen rows and columns after the edit
    int32_t TopRow, LeftCol; // 0-based first cell shown past the split after the edit
  };
  // Rows 1-2 and column A frozen; the lower right pane shows row 10 and column B on.
  const TCase cases[] = {
      {"2 rows inserted above", [](TXlsFile& x) { InsertRows(x, 1, 2); }, 4, 1, 11, 1},
      {"rows inserted at the split", [](TXlsFile& x) { InsertRows(x, 3, 4); }, 2, 1, 9, 1},
      {"row deleted above", [](TXlsFile& x) { DeleteRows(x, 2, 1); }, 1, 1, 8, 1},
      {"rows deleted across the split", [](TXlsFile& x) { DeleteRows(x, 2, 5); }, 1, 1, 8, 1},
      {"column inserted before", [](TXlsFile& x) { InsertCols(x, 1, 1); }, 2, 2, 9, 2},
      {"column deleted", [](TXlsFile& x) { DeleteCols(x, 1, 1); }, 2, 0, 9, 0},
      {"columns inserted past the split", [](TXlsFile& x) { InsertCols(x, 2, 3); }, 2, 1, 9, 1},
      {"cells shifted down", [](TXlsFile& x) {
         x.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 3), 1, 1, 1, TVevInsertMode::InsertShiftDown, 2);
       }, 2, 1, 9, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsFile xls;
    xls.NewFile(1, TExcelFileFormat::v2010);
    xls.FreezePanes(TCellAddress(3, 2));
    ActiveSheet(xls).Window->Pane->FirstVisibleRow = 9;
    c.Edit(xls);
    const TCellAddress frozen = xls.GetFrozenPanes();
    EXPECT_EQ(frozen.Row() - 1, c.Rows);
    EXPECT_EQ(frozen.Col() - 1, c.Cols);
    const TPaneRecord& pane = *ActiveSheet(xls).Window->Pane;
    EXPECT_EQ(pane.FirstVisibleRow, c.TopRow);
    EXPECT_EQ(pane.FirstVisibleCol, c.LeftCol);
  }
  // Nothing frozen is left when every frozen row and column goes.
  TXlsFile xls;
  xls.NewFile(1, TExcelFileFormat::v2010);
  xls.FreezePanes(TCellAddress(2, 1));
  DeleteRows(xls, 1, 1);
  EXPECT_EQ(xls.GetFrozenPanes(), TCellAddress(1, 1));
  EXPECT_FALSE(ActiveSheet(xls).Window->Pane);
  // A split window stays where it is on the screen.
  xls.SplitWindow(2400, 900);
  InsertRows(xls, 1, 3);
  DeleteCols(xls, 1, 2);
  EXPECT_EQ(xls.GetSplitWindow(), TCellAddress(900, 2400));
}

// The metadata indexes of cells (dynamic arrays, pictures in cells) go with their cells through
// insertions, deletions, moves and clears; cells deleted, cleared or overwritten lose theirs.
TEST(EditFollowTest, CellMetadataFollowsItsCells) {
  struct TCase {
    const char* Name;
    std::function<void(TXlsFile&)> Edit;
    std::vector<std::pair<int32_t, int32_t>> Cells; // 0-based cells with indexes after the edit
  };
  // Indexes on B2 and D4 before each edit.
  const TCase cases[] = {
      {"rows inserted", [](TXlsFile& x) { InsertRows(x, 1, 2); }, {{3, 1}, {5, 3}}},
      {"row 2 deleted", [](TXlsFile& x) { DeleteRows(x, 2, 1); }, {{2, 3}}},
      {"column inserted between", [](TXlsFile& x) { InsertCols(x, 3, 1); }, {{1, 1}, {3, 4}}},
      {"columns deleted", [](TXlsFile& x) { DeleteCols(x, 1, 1); }, {{1, 0}, {3, 2}}},
      {"cells shifted right in row 2", [](TXlsFile& x) {
         x.InsertAndCopyRange(TXlsCellRange(2, 1, 2, 1), 2, 1, 1, TVevInsertMode::InsertShiftRight, 2);
       }, {{1, 2}, {3, 3}}},
      {"B2 moved over D4", [](TXlsFile& x) {
         x.MoveRange(TXlsCellRange(2, 2, 2, 2), 4, 4, TVevInsertMode::RepeatDown, false);
       }, {{3, 3}}},
      {"D4 cleared", [](TXlsFile& x) { x.DeleteRange(TXlsCellRange(4, 4, 4, 4), TVevInsertMode::RepeatDown); },
       {{1, 1}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsFile xls;
    xls.NewFile(1, TExcelFileFormat::v2010);
    xls.SetCellValue(2, 2, TCellValue(1.0));
    xls.SetCellValue(4, 4, TCellValue(2.0));
    TSheet& sheet = ActiveSheet(xls);
    sheet.CellMetadata = std::make_unique<TCellMetadataRefs>();
    sheet.CellMetadata->Add(1, 1, 1, 0);
    sheet.CellMetadata->Add(3, 3, 0, 2);
    c.Edit(xls);
    const TCellMetadataRefs& refs = *ActiveSheet(xls).CellMetadata;
    EXPECT_EQ(refs.Count(), static_cast<int32_t>(c.Cells.size()));
    for (const auto& [row, col] : c.Cells) EXPECT_TRUE(refs.Find(row, col)) << row << "," << col;
  }
}

// The further XML an XLSX file gives inside cells goes with them as their metadata indexes do:
// through insertions, deletions, moves, clears and copies on the sheet; an XLSX save writes it
// in the cells' new places.
TEST(EditFollowTest, CellExtensionsFollowTheirCells) {
  struct TCase {
    const char* Name;
    std::function<void(TXlsFile&)> Edit;
    std::vector<std::string> Cells; // "row,column:whose" (0-based) after the edit
  };
  // XML in B2 and D4 before each edit.
  const TCase cases[] = {
      {"rows inserted", [](TXlsFile& x) { InsertRows(x, 1, 2); }, {"3,1:B2", "5,3:D4"}},
      {"row 2 deleted", [](TXlsFile& x) { DeleteRows(x, 2, 1); }, {"2,3:D4"}},
      {"column inserted between", [](TXlsFile& x) { InsertCols(x, 3, 1); }, {"1,1:B2", "3,4:D4"}},
      {"cells shifted right in row 2", [](TXlsFile& x) {
         x.InsertAndCopyRange(TXlsCellRange(2, 1, 2, 1), 2, 1, 1, TVevInsertMode::InsertShiftRight, 2);
       }, {"1,2:B2", "3,3:D4"}},
      {"B2 moved over D4", [](TXlsFile& x) {
         x.MoveRange(TXlsCellRange(2, 2, 2, 2), 4, 4, TVevInsertMode::RepeatDown, false);
       }, {"3,3:B2"}},
      {"D4 cleared", [](TXlsFile& x) { x.DeleteRange(TXlsCellRange(4, 4, 4, 4), TVevInsertMode::RepeatDown); },
       {"1,1:B2"}},
      {"row 2 copied at row 5", [](TXlsFile& x) {
         x.InsertAndCopyRange(TXlsCellRange(2, 1, 2, 1), 5, 1, 1, TVevInsertMode::InsertWholeRows, 0);
       }, {"1,1:B2", "3,3:D4", "4,1:B2"}},
  };
  const std::u16string b2 = u"<extLst><ext uri=\"{B2}\"/></extLst>", d4 = u"<extLst><ext uri=\"{D4}\"/></extLst>";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsFile xls;
    WithDrawings(xls);
    xls.NewFile(1, TExcelFileFormat::v2010);
    xls.SetCellValue(2, 2, TCellValue(1.0));
    xls.SetCellValue(4, 4, TCellValue(2.0));
    TSheet& sheet = ActiveSheet(xls);
    sheet.XlsxParts = std::make_unique<TXlsxKeptSheetParts>();
    sheet.XlsxParts->CellXml.Add(1, 1, b2);
    sheet.XlsxParts->CellXml.Add(3, 3, d4);
    c.Edit(xls);
    const std::unique_ptr<TXlsFile> again = Reopened(xls, TFileFormats::Xlsx);
    ASSERT_TRUE(ActiveSheet(*again).XlsxParts);
    const TKeptCellXml& kept = ActiveSheet(*again).XlsxParts->CellXml;
    std::vector<std::string> cells;
    for (int32_t r = 0; r < 8; ++r)
      for (int32_t col = 0; col < 8; ++col)
        if (const std::u16string_view xml = kept.Find(r, col); !xml.empty())
          cells.push_back(std::to_string(r) + "," + std::to_string(col) +
                          (xml.find(u"{B2}") != std::u16string_view::npos ? ":B2" : ":D4"));
    EXPECT_EQ(kept.Count(), static_cast<int32_t>(cells.size()));
    EXPECT_EQ(cells, c.Cells);
  }
}

// Copies of cells carry their metadata indexes, referring to the same entries, within the
// workbook: copies inserted or repeated on the sheet, onto another sheet, of a single cell and of
// the whole sheet; a copy of formats alone does not. Cells with indexes do not go into another
// workbook, whose metadata has no such entries; cells without them do.
TEST(EditFollowTest, CellMetadataGoesWithCopiesOfItsCells) {
  using TCells = std::vector<std::pair<int32_t, int32_t>>;
  struct TCase {
    const char* Name;
    std::function<void(TXlsFile&)> Edit;
    TCells First, Second; // 0-based cells with indexes on sheets 1 and 2 after the edit
  };
  // Indexes on B2 (cell metadata 1) and D4 (value metadata 2) of sheet 1 before each edit.
  const TCase cases[] = {
      {"row 2 copied twice at row 5", [](TXlsFile& x) {
         x.InsertAndCopyRange(TXlsCellRange(2, 1, 2, 1), 5, 1, 2, TVevInsertMode::InsertWholeRows, 0);
       }, {{1, 1}, {3, 3}, {4, 1}, {5, 1}}, {}},
      {"B2 repeated down over itself", [](TXlsFile& x) {
         x.InsertAndCopyRange(TXlsCellRange(2, 2, 2, 2), 2, 2, 3, TVevInsertMode::RepeatDown, 0);
       }, {{1, 1}, {2, 1}, {3, 1}, {3, 3}}, {}},
      {"B2 copied right as formats", [](TXlsFile& x) {
         x.InsertAndCopyRange(TXlsCellRange(2, 2, 2, 2), 2, 3, 1, TVevInsertMode::InsertShiftRight, 5);
       }, {{1, 1}, {3, 3}}, {}},
      {"B2:D4 copied to sheet 2", [](TXlsFile& x) {
         x.Set_ActiveSheet(2);
         x.InsertAndCopyRange(TXlsCellRange(2, 2, 4, 4), 1, 1, 1, TVevInsertMode::RepeatDown, 0, &x, 1, false);
       }, {{1, 1}, {3, 3}}, {{0, 0}, {2, 2}}},
      {"D4 copied alone to sheet 2", [](TXlsFile& x) { x.CopyCell(x, 1, 2, 4, 4, 5, 5); },
       {{1, 1}, {3, 3}}, {{4, 4}}},
      {"sheet 1 copied", [](TXlsFile& x) { x.InsertAndCopySheets(1, 2, 1); },
       {{1, 1}, {3, 3}}, {{1, 1}, {3, 3}}},
  };
  const auto withIndexes = [](TXlsFile& xls) {
    xls.NewFile(2, TExcelFileFormat::v2010);
    xls.SetCellValue(2, 2, TCellValue(1.0));
    xls.SetCellValue(4, 4, TCellValue(2.0));
    TSheet& sheet = ActiveSheet(xls);
    sheet.CellMetadata = std::make_unique<TCellMetadataRefs>();
    sheet.CellMetadata->Add(1, 1, 1, 0);
    sheet.CellMetadata->Add(3, 3, 0, 2);
  };
  const auto cellsOf = [](TXlsFile& xls, int32_t sheet) {
    TCells cells;
    if (const TCellMetadataRefs* refs = sarvex::test::ModelOf(xls).Sheets->Get_Item(sheet - 1)->CellMetadata.get())
      for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c)
          if (const TCellMetadataRef* ref = refs->Find(r, c)) {
            cells.emplace_back(r, c);
            EXPECT_EQ(ref->CellMeta + ref->ValueMeta, c == 3 || c == 2 || c == 4 ? 2u : 1u) << r << "," << c;
          }
    return cells;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsFile xls;
    withIndexes(xls);
    c.Edit(xls);
    EXPECT_EQ(cellsOf(xls, 1), c.First);
    EXPECT_EQ(cellsOf(xls, 2), c.Second);
  }

  TXlsFile source, other;
  withIndexes(source);
  other.NewFile(1, TExcelFileFormat::v2010);
  const auto copyInto = [&](const TXlsCellRange& range) {
    other.InsertAndCopyRange(range, 1, 1, 1, TVevInsertMode::RepeatDown, 0, &source, 1, false);
  };
  try {
    copyInto(TXlsCellRange(1, 1, 4, 4));
    ADD_FAILURE() << "copied into another workbook";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("cell metadata"), std::string::npos) << e.what();
  }
  EXPECT_THROW(other.InsertAndCopySheets(std::vector<int32_t>{1}, 1, &source), std::exception);
  EXPECT_EQ(other.Get_SheetCount(), 1);
  copyInto(TXlsCellRange(2, 3, 3, 3));
  EXPECT_EQ(cellsOf(other, 1), TCells{});
}

// Records of unknown meaning hold no cell position: rows are inserted on their sheet and they
// stay as read.
TEST(EditFollowTest, UnrecognisedRecordsStayAsReadAndDoNotBlockEdits) {
  TXlsFile xls;
  xls.NewFile(1, TExcelFileFormat::v2010);
  xls.SetCellValue(1, 1, TCellValue(5.0));
  sarvex::test::AddRecord(*ActiveSheet(xls).UnknownRecords, 0x0123, 6);
  InsertRows(xls, 1, 3);
  InsertCols(xls, 1, 2);
  DeleteCols(xls, 2, 1);
  int32_t xf = -1;
  EXPECT_EQ(xls.GetCellValue(4, 2, xf).Value, 5.0);
  const TMiscRecordList& kept = *ActiveSheet(xls).UnknownRecords;
  ASSERT_EQ(kept.Get_Count(), 1);
  EXPECT_EQ(kept.Get_Item(0)->Get_GetId(), 0x0123);
}

// The areas of a FEAT record (here errors to ignore over B2:C3 and E5) move with their cells; an
// area whose cells are deleted goes, and the record goes with its last area.
TEST(EditFollowTest, SheetFeatureAreasFollowTheirCells) {
  struct TCase {
    const char* Name;
    std::function<void(TXlsFile&)> Edit;
    std::vector<std::string> Areas; // 0-based rows and columns, empty when the record went
  };
  const TCase cases[] = {
      {"rows inserted", [](TXlsFile& x) { InsertRows(x, 1, 2); }, {"3-4,1-2", "6-6,4-4"}},
      {"rows 2 and 3 deleted", [](TXlsFile& x) { DeleteRows(x, 2, 2); }, {"2-2,4-4"}},
      {"column C deleted", [](TXlsFile& x) { DeleteCols(x, 3, 1); }, {"1-2,1-1", "4-4,3-3"}},
      {"columns B to E deleted", [](TXlsFile& x) { DeleteCols(x, 2, 4); }, {}},
      {"B2:C3 moved to H10", [](TXlsFile& x) {
         x.MoveRange(TXlsCellRange(2, 2, 3, 3), 10, 8, TVevInsertMode::RepeatDown, false);
       }, {"9-10,7-8", "4-4,4-4"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsFile xls;
    xls.NewFile(1, TExcelFileFormat::v2010);
    std::vector<uint8_t> body(27, 0);
    body[0] = 0x68, body[1] = 0x08, body[12] = 3, body[19] = 2;
    for (const uint16_t word : {1, 2, 1, 2, 4, 4, 4, 4}) body.insert(body.end(), {uint8_t(word), 0});
    body.insert(body.end(), {0, 0, 0, 0});
    ActiveSheet(xls).Features->Add(std::make_unique<TxBaseRecord>(0x0868, body));
    c.Edit(xls);
    const TMiscRecordList& features = *ActiveSheet(xls).Features;
    std::vector<std::string> areas;
    if (features.Get_Count() > 0) {
      const std::vector<uint8_t>& data = static_cast<TxBaseRecord*>(features.Get_Item(0))->Data;
      for (int32_t k = 0, at = 27; k < data[19]; ++k, at += 8)
        areas.push_back(std::to_string(data[at]) + "-" + std::to_string(data[at + 2]) + "," +
                        std::to_string(data[at + 4]) + "-" + std::to_string(data[at + 6]));
      EXPECT_EQ(data.size(), 27 + 8 * areas.size() + 4);
    }
    EXPECT_EQ(areas, c.Areas);
  }
}

namespace {
// A SCENARIO body as LibreOffice writes it: two changing cells B2 and B3 with the values "20"
// and "30", named "Best", by "Calc", with the comment "good case".
Bytes ScenarioBody() {
  Bytes body = {2, 0, 0, 0, 4, 9, 4, 0, 'B', 'e', 's', 't', 4, 0, 0, 'C', 'a', 'l', 'c', 9, 0, 0};
  for (const char c : std::string("good case")) body.push_back(static_cast<uint8_t>(c));
  body.insert(body.end(), {1, 0, 1, 0, 2, 0, 1, 0, 2, 0, 0, '2', '0', 2, 0, 0, '3', '0', 0, 0, 0, 0});
  return body;
}

// The changing cells of the scenario as "row,col=value", 0-based.
std::vector<std::string> ChangingCells(const Bytes& body) {
  std::vector<std::string> cells;
  const size_t at = 31, values = at + 4 * size_t(body[0]);
  for (size_t i = 0, v = values; i < body[0]; ++i, v += 3 + body[v])
    cells.push_back(std::to_string(body[at + 4 * i]) + "," + std::to_string(body[at + 4 * i + 2]) + "=" +
                    std::string(body.begin() + std::ptrdiff_t(v + 3), body.begin() + std::ptrdiff_t(v + 3 + body[v])));
  return cells;
}
} // namespace

// The changing cells of a scenario move with their cells; a deleted one leaves the scenario with
// its value, and a scenario without changing cells goes. The manager's result cell (D6) moves
// too and its count of scenarios follows. An XLS save keeps what the edit made.
TEST(EditFollowTest, ScenarioCellsFollowTheirCells) {
  struct TCase {
    const char* Name;
    std::function<void(TXlsFile&)> Edit;
    std::vector<std::string> Cells; // empty when the scenario went
    int32_t ResultRow, ResultCol;
  };
  const TCase cases[] = {
      {"rows inserted", [](TXlsFile& x) { InsertRows(x, 1, 2); }, {"3,1=20", "4,1=30"}, 7, 3},
      {"row 2 deleted", [](TXlsFile& x) { DeleteRows(x, 2, 1); }, {"1,1=30"}, 4, 3},
      {"rows 2 and 3 deleted", [](TXlsFile& x) { DeleteRows(x, 2, 2); }, {}, 3, 3},
      {"column A deleted", [](TXlsFile& x) { DeleteCols(x, 1, 1); }, {"1,0=20", "2,0=30"}, 5, 2},
      {"cells shifted down in column B", [](TXlsFile& x) {
         x.InsertAndCopyRange(TXlsCellRange(1, 2, 1, 2), 1, 2, 1, TVevInsertMode::InsertShiftDown, 2);
       }, {"2,1=20", "3,1=30"}, 5, 3},
      {"B2:B3 moved to E10", [](TXlsFile& x) {
         x.MoveRange(TXlsCellRange(2, 2, 3, 2), 10, 5, TVevInsertMode::RepeatDown, false);
       }, {"9,4=20", "10,4=30"}, 5, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsFile xls;
    xls.NewFile(1, TExcelFileFormat::v2010);
    TScenarios& scenarios = *ActiveSheet(xls).Scenarios;
    scenarios.ScenMan = std::make_unique<TxBaseRecord>(0x00AE, Bytes{1, 0, 0, 0, 0, 0, 1, 0, 5, 0, 5, 0, 3, 0, 3, 0});
    scenarios.ScenarioRecords.Add(std::make_unique<TxBaseRecord>(0x00AF, ScenarioBody()));
    c.Edit(xls);
    const std::unique_ptr<TXlsFile> again = Reopened(xls, TFileFormats::Xls);
    const TScenarios& kept = *ActiveSheet(*again).Scenarios;
    ASSERT_EQ(kept.ScenarioRecords.Get_Count(), c.Cells.empty() ? 0 : 1);
    if (!c.Cells.empty())
      EXPECT_EQ(ChangingCells(static_cast<const TxBaseRecord*>(kept.ScenarioRecords.Get_Item(0))->Data), c.Cells);
    const Bytes& manager = static_cast<const TxBaseRecord&>(*kept.ScenMan).Data;
    ASSERT_EQ(manager.size(), 16u);
    EXPECT_EQ(manager[0], c.Cells.empty() ? 0 : 1);
    EXPECT_EQ(Bytes(manager.begin() + 8, manager.end()),
              (Bytes{uint8_t(c.ResultRow), 0, uint8_t(c.ResultRow), 0, uint8_t(c.ResultCol), 0, uint8_t(c.ResultCol), 0}));
  }
}

namespace {

// The body of a custom view's USERSVIEWBEGIN record with the bytes given set: the words of its
// first cell, split and panes.
Bytes CustomViewBody(std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
  Bytes body(64, 0);
  body[0] = 0x5A, body[20] = 100;
  for (const auto& [at, value] : bytes) body[at] = value;
  return body;
}

} // namespace

// A custom view's first shown cell, the first cells past its split and its page breaks move with
// whole rows and columns inserted or deleted before them; an XLS save keeps them so.
TEST(EditFollowTest, CustomViewsFollowWholeRowAndColumnEdits) {
  struct TCase {
    const char* Name;
    std::function<void(TXlsFile&)> Edit;
    std::vector<int32_t> Shown; // first row, last row, first column, last column, pane column, pane row
    int32_t Break;              // the row of the view's page break
  };
  const TCase cases[] = {
      {"2 rows inserted above", [](TXlsFile& x) { InsertRows(x, 1, 2); }, {7, 22, 2, 8, 4, 12}, 14},
      {"rows inserted between", [](TXlsFile& x) { InsertRows(x, 8, 3); }, {5, 20, 2, 8, 4, 13}, 15},
      {"rows 3 to 7 deleted", [](TXlsFile& x) { DeleteRows(x, 3, 5); }, {2, 17, 2, 8, 4, 5}, 7},
      {"column A deleted", [](TXlsFile& x) { DeleteCols(x, 1, 1); }, {5, 20, 1, 7, 3, 10}, 12},
      {"columns inserted past the view's", [](TXlsFile& x) { InsertCols(x, 10, 2); }, {5, 20, 2, 8, 4, 10}, 12},
      {"cells shifted down", [](TXlsFile& x) {
         x.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 3), 1, 1, 1, TVevInsertMode::InsertShiftDown, 2);
       }, {5, 20, 2, 8, 4, 10}, 12},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsFile xls;
    xls.NewFile(1, TExcelFileFormat::v2010);
    Bytes body = CustomViewBody({{36, 5}, {38, 20}, {40, 2}, {42, 8}, {60, 4}, {62, 10}});
    TCustomView& view = *ActiveSheet(xls).CustomViews->Add(std::make_unique<TUserSViewBeginRecord>(0x01AA, body));
    view.HPageBreaks.AddBreak(12, true);
    c.Edit(xls);
    const std::unique_ptr<TXlsFile> again = Reopened(xls, TFileFormats::Xls);
    const auto& views = ActiveSheet(*again).CustomViews->Views;
    ASSERT_EQ(views.size(), 1u);
    const TUserSViewBeginRecord& record = *views[0]->ViewRecord;
    std::vector<int32_t> shown;
    for (const int32_t at : {36, 38, 40, 42, 60, 62}) shown.push_back(record.GetWord(at));
    EXPECT_EQ(shown, c.Shown);
    ASSERT_EQ(views[0]->HPageBreaks.RealCount(), 1);
    EXPECT_EQ(views[0]->HPageBreaks.Item(0).Id(), c.Break);
  }
}

// A view with frozen panes keeps its frozen rows and columns, counted from the first cell it
// shows, as the sheet's own pane does: lines inserted or deleted before the split move it, and
// the first cell shown past it stays past it. A view left with nothing frozen is no longer frozen.
TEST(EditFollowTest, FrozenPanesOfCustomViewsFollowWholeRowAndColumnEdits) {
  struct TCase {
    const char* Name;
    std::function<void(TXlsFile&)> Edit;
    // first row, first column, frozen columns, frozen rows, pane column, pane row, flags as bits
    // frozen (4), columns split (2), rows split (1)
    std::vector<int32_t> View;
  };
  // Shows B3 first; rows 3-5 and column B frozen, the lower right pane from C6.
  const TCase cases[] = {
      {"2 rows inserted above", [](TXlsFile& x) { InsertRows(x, 1, 2); }, {4, 1, 1, 3, 2, 7, 7}},
      {"rows inserted among the frozen", [](TXlsFile& x) { InsertRows(x, 4, 2); }, {2, 1, 1, 5, 2, 7, 7}},
      {"rows inserted at the split", [](TXlsFile& x) { InsertRows(x, 6, 2); }, {2, 1, 1, 3, 2, 7, 7}},
      {"rows inserted past the split", [](TXlsFile& x) { InsertRows(x, 9, 2); }, {2, 1, 1, 3, 2, 5, 7}},
      {"rows 3-4 deleted", [](TXlsFile& x) { DeleteRows(x, 3, 2); }, {2, 1, 1, 1, 2, 3, 7}},
      {"rows 1-6 deleted", [](TXlsFile& x) { DeleteRows(x, 1, 6); }, {0, 1, 1, 0, 2, 0, 6}},
      {"column A deleted", [](TXlsFile& x) { DeleteCols(x, 1, 1); }, {2, 0, 1, 3, 1, 5, 7}},
      {"column B deleted", [](TXlsFile& x) { DeleteCols(x, 2, 1); }, {2, 1, 0, 3, 1, 5, 5}},
      {"everything frozen deleted", [](TXlsFile& x) { DeleteRows(x, 3, 3), DeleteCols(x, 2, 1); },
       {2, 1, 0, 0, 1, 2, 0}},
  };
  constexpr uint32_t Frozen = 1u << 15, SplitCols = 1u << 17, SplitRows = 1u << 18;
  const auto number = [](Bytes& body, size_t at, double value) { std::memcpy(body.data() + at, &value, 8); };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsFile xls;
    xls.NewFile(1, TExcelFileFormat::v2010);
    Bytes body = CustomViewBody({{36, 2}, {38, 30}, {40, 1}, {42, 9}, {60, 2}, {62, 5}});
    const uint32_t flags = Frozen | SplitCols | SplitRows | 0x04;
    std::memcpy(body.data() + 32, &flags, 4);
    number(body, 44, 1);
    number(body, 52, 3);
    ActiveSheet(xls).CustomViews->Add(std::make_unique<TUserSViewBeginRecord>(0x01AA, body));
    c.Edit(xls);
    const std::unique_ptr<TXlsFile> again = Reopened(xls, TFileFormats::Xls);
    const auto& views = ActiveSheet(*again).CustomViews->Views;
    ASSERT_EQ(views.size(), 1u);
    const Bytes& data = views[0]->ViewRecord->Data;
    const auto word = [&](size_t at) { return int32_t(data[at] | data[at + 1] << 8); };
    const auto count = [&](size_t at) {
      double value = 0;
      std::memcpy(&value, data.data() + at, 8);
      return int32_t(value);
    };
    uint32_t saved = 0;
    std::memcpy(&saved, data.data() + 32, 4);
    EXPECT_EQ(saved & 0x04, 0x04u); // other flags stay
    const int32_t bits = ((saved & Frozen) ? 4 : 0) | ((saved & SplitCols) ? 2 : 0) | ((saved & SplitRows) ? 1 : 0);
    EXPECT_EQ((std::vector<int32_t>{word(36), word(40), count(44), count(52), word(60), word(62), bits}), c.View);
  }
}

namespace {
// The records of an XLS table over B2:C5 (first row B2:C2): FEAT11 with the area in its header
// and in its list of areas, LIST12, and the AUTOFILTER12 of its column C.
void AddXlsTable(TMiscRecordList& records) {
  const auto area = [](Bytes& body, size_t at, int top, int bottom, int left, int right) {
    for (const int v : {top, bottom, left, right}) body[at] = uint8_t(v), at += 2;
  };
  Bytes feat(27 + 8 + 16, 0);
  feat[0] = 0x72, feat[1] = 0x08, feat[2] = 1, feat[12] = 5, feat[19] = 1;
  area(feat, 4, 1, 4, 1, 2);
  area(feat, 27, 1, 4, 1, 2);
  records.Add(std::make_unique<TxBaseRecord>(0x0872, feat));
  Bytes list(16, 0);
  list[0] = 0x77, list[1] = 0x08, list[12] = 1;
  area(list, 2, 1, 4, 1, 2);
  records.Add(std::make_unique<TxBaseRecord>(0x0877, list));
  Bytes filter(60, 0);
  filter[0] = 0x7E, filter[1] = 0x08, filter[2] = 1, filter[12] = 1, filter[40] = 1;
  area(filter, 4, 1, 4, 2, 2);
  records.Add(std::make_unique<TxBaseRecord>(0x087E, filter));
}

// The areas of the table's records as "top-bottom,left-right", 0-based.
std::vector<std::string> XlsTableAreas(const TMiscRecordList& records) {
  std::vector<std::string> areas;
  const auto text = [](const Bytes& d, size_t at) {
    return std::to_string(d[at]) + "-" + std::to_string(d[at + 2]) + "," + std::to_string(d[at + 4]) + "-" +
           std::to_string(d[at + 6]);
  };
  for (int32_t i = 0; i < records.Get_Count(); ++i) {
    const Bytes& d = static_cast<const TxBaseRecord*>(records.Get_Item(i))->Data;
    if (records.Get_Item(i)->Get_GetId() == 0x0872) areas.insert(areas.end(), {text(d, 4), text(d, 27)});
    else areas.push_back(text(d, records.Get_Item(i)->Get_GetId() == 0x0877 ? 2 : 4));
  }
  return areas;
}
} // namespace

// The records of an XLS table follow rows inserted or deleted through it and the table moving
// whole; an XLS save keeps them so. Edits the table cannot take are refused naming it, with the
// records as they were: its first row or all of it deleted, a column inserted into it, cells of
// only some of its columns shifted, part of it moved.
TEST(EditFollowTest, XlsTableAreasFollowOrRefuseTheEdit) {
  struct TCase {
    const char* Name;
    std::function<void(TXlsFile&)> Edit;
    std::vector<std::string> Areas; // FEAT11 header and list, LIST12, AUTOFILTER12; empty: refused
  };
  const TCase cases[] = {
      {"rows inserted above", [](TXlsFile& x) { InsertRows(x, 1, 2); }, {"3-6,1-2", "3-6,1-2", "3-6,1-2", "3-6,2-2"}},
      {"rows inserted inside", [](TXlsFile& x) { InsertRows(x, 4, 2); }, {"1-6,1-2", "1-6,1-2", "1-6,1-2", "1-6,2-2"}},
      {"a data row deleted", [](TXlsFile& x) { DeleteRows(x, 4, 1); }, {"1-3,1-2", "1-3,1-2", "1-3,1-2", "1-3,2-2"}},
      {"column A deleted", [](TXlsFile& x) { DeleteCols(x, 1, 1); }, {"1-4,0-1", "1-4,0-1", "1-4,0-1", "1-4,1-1"}},
      {"columns inserted after it", [](TXlsFile& x) { InsertCols(x, 4, 2); },
       {"1-4,1-2", "1-4,1-2", "1-4,1-2", "1-4,2-2"}},
      {"moved whole to E10", [](TXlsFile& x) {
         x.MoveRange(TXlsCellRange(1, 1, 6, 4), 10, 5, TVevInsertMode::RepeatDown, false);
       }, {"10-13,5-6", "10-13,5-6", "10-13,5-6", "10-13,6-6"}},
      {"first row deleted", [](TXlsFile& x) { DeleteRows(x, 2, 1); }, {}},
      {"all rows deleted", [](TXlsFile& x) { DeleteRows(x, 1, 8); }, {}},
      {"column inserted inside", [](TXlsFile& x) { InsertCols(x, 3, 1); }, {}},
      {"cells of column B shifted down", [](TXlsFile& x) {
         x.InsertAndCopyRange(TXlsCellRange(3, 2, 3, 2), 3, 2, 1, TVevInsertMode::InsertShiftDown, 2);
       }, {}},
      {"part moved", [](TXlsFile& x) {
         x.MoveRange(TXlsCellRange(2, 2, 3, 3), 10, 5, TVevInsertMode::RepeatDown, false);
       }, {}},
  };
  const std::vector<std::string> before = {"1-4,1-2", "1-4,1-2", "1-4,1-2", "1-4,2-2"};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsFile xls;
    xls.NewFile(1, TExcelFileFormat::v2010);
    xls.SetCellValue(2, 2, TCellValue(std::u16string(u"Head")));
    AddXlsTable(*ActiveSheet(xls).Features11);
    if (c.Areas.empty()) {
      try {
        c.Edit(xls);
        ADD_FAILURE() << "not refused";
      } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("tables on sheet"), std::string::npos) << e.what();
      }
      EXPECT_EQ(XlsTableAreas(*ActiveSheet(xls).Features11), before);
      int32_t xf = -1;
      EXPECT_EQ(xls.GetCellValue(2, 2, xf).Text.Value(), u"Head");
      continue;
    }
    c.Edit(xls);
    const std::unique_ptr<TXlsFile> again = Reopened(xls, TFileFormats::Xls);
    EXPECT_EQ(XlsTableAreas(*ActiveSheet(*again).Features11), c.Areas);
  }
}

namespace {
// The SORTDATA of the table over B2:C5: its data rows B3:C5 sorted on column C, descending, with
// `extra` bytes after the condition's area (some writers put four there) and a custom list.
Bytes TableSort(size_t extra, const std::string& list) {
  Bytes body(38, 0);
  body[0] = 0x95, body[1] = 0x08, body[12] = 1 << 3, body[30] = 1, body[34] = 1;
  const auto rfx = [](Bytes& b, size_t at, int top, int bottom, int left, int right) {
    for (const int v : {top, bottom, left, right}) b[at] = uint8_t(v), at += 4;
  };
  rfx(body, 14, 2, 4, 1, 2);
  Bytes condition(18 + extra + 4, 0);
  condition[0] = 1;
  rfx(condition, 2, 2, 4, 2, 2);
  condition[18 + extra] = uint8_t(list.size());
  body.insert(body.end(), condition.begin(), condition.end());
  if (!list.empty()) body.push_back(0), body.insert(body.end(), list.begin(), list.end());
  return body;
}

// The sorted area and the key's, "top-bottom,left-right" (0-based).
std::vector<std::string> SortAreas(const TMiscRecordList& records) {
  for (int32_t i = 0; i < records.Get_Count(); ++i) {
    if (records.Get_Item(i)->Get_GetId() != 0x0895) continue;
    const Bytes& d = static_cast<const TxBaseRecord*>(records.Get_Item(i))->Data;
    const auto text = [&](size_t at) {
      return std::to_string(d[at]) + "-" + std::to_string(d[at + 4]) + "," + std::to_string(d[at + 8]) + "-" +
             std::to_string(d[at + 12]);
    };
    return {text(14), text(40)};
  }
  return {};
}
} // namespace

// A table's sort settings follow with it: the area sorted and the key column's area, for sorts
// that read to their end in either form; sort settings that cannot be read refuse only edits
// that would move them.
TEST(EditFollowTest, XlsTableSortFollowsItsTable) {
  struct TCase {
    const char* Name;
    std::function<void(TXlsFile&)> Edit;
    std::vector<std::string> Areas; // sorted area, key area
  };
  const TCase cases[] = {
      {"rows inserted above", [](TXlsFile& x) { InsertRows(x, 1, 2); }, {"4-6,1-2", "4-6,2-2"}},
      {"rows inserted inside", [](TXlsFile& x) { InsertRows(x, 4, 2); }, {"2-6,1-2", "2-6,2-2"}},
      {"a data row deleted", [](TXlsFile& x) { DeleteRows(x, 4, 1); }, {"2-3,1-2", "2-3,2-2"}},
      {"column A deleted", [](TXlsFile& x) { DeleteCols(x, 1, 1); }, {"2-4,0-1", "2-4,1-1"}},
      {"moved whole to E10", [](TXlsFile& x) {
         x.MoveRange(TXlsCellRange(1, 1, 6, 4), 10, 5, TVevInsertMode::RepeatDown, false);
       }, {"11-13,5-6", "11-13,6-6"}},
      {"rows inserted below", [](TXlsFile& x) { InsertRows(x, 9, 2); }, {"2-4,1-2", "2-4,2-2"}},
  };
  for (const auto& [extra, list] : {std::pair<size_t, std::string>{0, ""}, {4, ""}, {0, "Low"}}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(extra) + " more bytes, list " + list);
      TXlsFile xls;
      xls.NewFile(1, TExcelFileFormat::v2010);
      AddXlsTable(*ActiveSheet(xls).Features11);
      ActiveSheet(xls).Features11->Add(std::make_unique<TxBaseRecord>(0x0895, TableSort(extra, list)));
      c.Edit(xls);
      const std::unique_ptr<TXlsFile> again = Reopened(xls, TFileFormats::Xls);
      EXPECT_EQ(SortAreas(*ActiveSheet(*again).Features11), c.Areas);
    }
  }
  // Cut short: an edit below the table leaves it as read; one that would move it is refused.
  TXlsFile xls;
  xls.NewFile(1, TExcelFileFormat::v2010);
  AddXlsTable(*ActiveSheet(xls).Features11);
  Bytes cut = TableSort(0, "");
  cut.resize(cut.size() - 3);
  ActiveSheet(xls).Features11->Add(std::make_unique<TxBaseRecord>(0x0895, cut));
  InsertRows(xls, 9, 2);
  try {
    InsertRows(xls, 1, 1);
    ADD_FAILURE() << "not refused";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("tables on sheet"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("sort settings"), std::string::npos) << e.what();
  }
  EXPECT_EQ(SortAreas(*ActiveSheet(xls).Features11), (std::vector<std::string>{"2-4,1-2", "2-4,2-2"}));
}

namespace {
// A pivot table on B5:D8 with one page field (its region B3:D8), its view record followed by one
// field record; the source range F10:G15 of its cache on the same sheet; and the data
// consolidation of the sheet from H2:H5.
void AddPivotTable(TXlsFile& xls) {
  TSheet& sheet = ActiveSheet(xls);
  Bytes view(44, 0);
  for (const auto& [at, value] : {std::pair{0, 4}, {2, 7}, {4, 1}, {6, 3}, {8, 5}, {10, 6}, {12, 2}, {22, 2}, {28, 1}})
    view[size_t(at)] = uint8_t(value);
  sheet.PivotViews->PivotRecords.Add(std::make_unique<TxBaseRecord>(0x00B0, view));
  sheet.PivotViews->PivotRecords.Add(std::make_unique<TxBaseRecord>(0x00B1, Bytes(10, 0)));
  Bytes source{9, 0, 14, 0, 5, 6, 7, 0, 0, 2};
  for (const char16_t c : xls.GetSheetName(1)) source.push_back(uint8_t(c));
  sarvex::test::ModelOf(xls).Globals->PivotCacheRecords->Add(std::make_unique<TxBaseRecord>(0x0051, source));
  sheet.Connections->DCon = std::make_unique<TxBaseRecord>(0x0050, Bytes(8, 0));
  sheet.Connections->DConRecords.Add(std::make_unique<TxBaseRecord>(0x0051, Bytes{1, 0, 4, 0, 7, 7, 0, 0}));
}

// The view's area, first header row, first data row and column; the cache's source, the
// consolidation's source (0-based): empty when gone.
std::vector<std::vector<int32_t>> PivotPlaces(TXlsFile& xls) {
  std::vector<std::vector<int32_t>> places;
  const TMiscRecordList& views = ActiveSheet(xls).PivotViews->PivotRecords;
  const auto word = [](const Bytes& d, size_t at) { return int32_t(d[at] | d[at + 1] << 8); };
  std::vector<int32_t> view;
  for (int32_t i = 0; i < views.Get_Count(); ++i)
    if (views.Get_Item(i)->Get_GetId() == 0x00B0)
      for (const size_t at : {0, 2, 4, 6, 8, 10, 12})
        view.push_back(word(static_cast<const TxBaseRecord*>(views.Get_Item(i))->Data, at));
  view.push_back(views.Get_Count());
  places.push_back(view);
  const auto source = [&](const TMiscRecordList& records) {
    for (int32_t i = 0; i < records.Get_Count(); ++i)
      if (records.Get_Item(i)->Get_GetId() == 0x0051) {
        const Bytes& d = static_cast<const TxBaseRecord*>(records.Get_Item(i))->Data;
        return std::vector<int32_t>{word(d, 0), word(d, 2), d[4], d[5]};
      }
    return std::vector<int32_t>{};
  };
  places.push_back(source(*sarvex::test::ModelOf(xls).Globals->PivotCacheRecords));
  places.push_back(source(ActiveSheet(xls).Connections->DConRecords));
  return places;
}
} // namespace

// A pivot table moves whole with its cells or stays, and goes when all its cells are deleted;
// edits that change only some of its cells, or move cells onto it, are refused naming it, as
// the application refuses them. The source ranges of pivot caches and of data consolidation on
// the sheet grow and shrink with their cells; an edit deleting all of one is refused.
TEST(EditFollowTest, PivotTablesAndSourceRangesFollowTheirCells) {
  using TPlaces = std::vector<std::vector<int32_t>>;
  struct TCase {
    const char* Name;
    std::function<void(TXlsFile&)> Edit;
    TPlaces Places;      // as PivotPlaces gives them; empty: refused
    const char* Refused; // the member named
  };
  const TPlaces before{{4, 7, 1, 3, 5, 6, 2, 2}, {9, 14, 5, 6}, {1, 4, 7, 7}};
  const TCase cases[] = {
      {"rows inserted above", [](TXlsFile& x) { InsertRows(x, 1, 2); },
       {{6, 9, 1, 3, 7, 8, 2, 2}, {11, 16, 5, 6}, {3, 6, 7, 7}}, nullptr},
      {"column A deleted", [](TXlsFile& x) { DeleteCols(x, 1, 1); },
       {{4, 7, 0, 2, 5, 6, 1, 2}, {9, 14, 4, 5}, {1, 4, 6, 6}}, nullptr},
      {"rows inserted through the cache's source", [](TXlsFile& x) { InsertRows(x, 12, 2); },
       {{4, 7, 1, 3, 5, 6, 2, 2}, {9, 16, 5, 6}, {1, 4, 7, 7}}, nullptr},
      {"the pivot table's rows deleted", [](TXlsFile& x) { DeleteRows(x, 3, 6); },
       {{0}, {3, 8, 5, 6}, {1, 1, 7, 7}}, nullptr},
      {"moved whole to K20", [](TXlsFile& x) {
         x.MoveRange(TXlsCellRange(3, 2, 8, 4), 20, 11, TVevInsertMode::RepeatDown, false);
       }, {{21, 24, 10, 12, 22, 23, 11, 2}, {9, 14, 5, 6}, {1, 4, 7, 7}}, nullptr},
      {"rows inserted through it", [](TXlsFile& x) { InsertRows(x, 6, 1); }, {}, "pivot tables"},
      {"cells of column B shifted down", [](TXlsFile& x) {
         x.InsertAndCopyRange(TXlsCellRange(1, 2, 1, 2), 1, 2, 1, TVevInsertMode::InsertShiftDown, 2);
       }, {}, "pivot tables"},
      {"part moved", [](TXlsFile& x) {
         x.MoveRange(TXlsCellRange(3, 2, 4, 3), 20, 11, TVevInsertMode::RepeatDown, false);
       }, {}, "pivot tables"},
      {"a cell moved onto it", [](TXlsFile& x) {
         x.MoveRange(TXlsCellRange(1, 1, 1, 1), 6, 3, TVevInsertMode::RepeatDown, false);
       }, {}, "pivot tables"},
      {"the consolidation's source deleted", [](TXlsFile& x) { DeleteCols(x, 8, 1); }, {}, "data consolidation"},
      {"the cache's source deleted", [](TXlsFile& x) { DeleteCols(x, 6, 2); }, {}, "pivot caches"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsFile xls;
    xls.NewFile(1, TExcelFileFormat::v2010);
    AddPivotTable(xls);
    if (c.Refused) {
      try {
        c.Edit(xls);
        ADD_FAILURE() << "not refused";
      } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find(c.Refused), std::string::npos) << e.what();
      }
      EXPECT_EQ(PivotPlaces(xls), before);
      continue;
    }
    c.Edit(xls);
    EXPECT_EQ(PivotPlaces(xls), c.Places);
  }
}

// The row and column label ranges of a sheet (A2:A5 and B1:C1) follow inserted and deleted rows
// and columns; an area deleted whole goes, and the record with its last area.
TEST(EditFollowTest, LabelRangesFollowTheirCells) {
  struct TCase {
    const char* Name;
    std::function<void(TXlsFile&)> Edit;
    Bytes Body; // empty when the record went
  };
  const TCase cases[] = {
      {"row inserted above", [](TXlsFile& x) { InsertRows(x, 1, 1); }, {1, 0, 2, 0, 5, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 2, 0}},
      {"column B deleted", [](TXlsFile& x) { DeleteCols(x, 2, 1); }, {1, 0, 1, 0, 4, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0}},
      {"column A deleted", [](TXlsFile& x) { DeleteCols(x, 1, 1); }, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
      {"columns A to C deleted", [](TXlsFile& x) { DeleteCols(x, 1, 3); }, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsFile xls;
    xls.NewFile(1, TExcelFileFormat::v2010);
    ActiveSheet(xls).LRng = std::make_unique<TxBaseRecord>(
        0x015F, Bytes{1, 0, 1, 0, 4, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 2, 0});
    c.Edit(xls);
    const auto* kept = static_cast<const TxBaseRecord*>(ActiveSheet(xls).LRng.get());
    EXPECT_EQ(kept ? kept->Data : Bytes{}, c.Body);
  }
}

// Clearing a sheet takes its pictures and comments with its cells; a picture it shared with
// another sheet stays there, in both formats.
TEST(EditFollowTest, ClearSheetRemovesItsDrawings) {
  for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
    TXlsFile xls;
    WithDrawings(xls);
    xls.NewFile(2, TExcelFileFormat::v2010);
    const Bytes png = Png(0x80);
    AddPicture(xls, png, 1);
    xls.SetComment(1, 1, TRichString(u"note"), u"me", nullptr, true);
    xls.SetCellValue(1, 1, TCellValue(3.0));
    xls.Set_ActiveSheet(2);
    AddPicture(xls, png, 3);
    xls.Set_ActiveSheet(1);
    xls.ClearSheet();
    EXPECT_EQ(xls.Get_ImageCount(), 0);
    EXPECT_EQ(xls.CommentCountRow(1), 0);
    const std::unique_ptr<TXlsFile> saved = Reopened(xls, format);
    saved->Set_ActiveSheet(1);
    EXPECT_EQ(saved->Get_ImageCount(), 0);
    int32_t xf = -1;
    EXPECT_EQ(saved->GetCellValue(1, 1, xf).Kind, TCellContentKind::Empty);
    saved->Set_ActiveSheet(2);
    ASSERT_EQ(saved->Get_ImageCount(), 1);
    TXlsImgType type = TXlsImgType::Unknown;
    EXPECT_EQ(Picture(*saved, 1, type), png);
  }
}

// A picture's bytes are replaced or cleared to a blank bitmap; other pictures that had the same
// bytes keep them, and both formats keep the result.
TEST(EditFollowTest, SetImageAndClearImageReplaceSheetPictures) {
  for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
    TXlsFile xls;
    WithDrawings(xls);
    xls.NewFile(1, TExcelFileFormat::v2010);
    const Bytes first = Png(0x10), second = Png(0x90), third = Png(0xF0);
    AddPicture(xls, first, 1);
    AddPicture(xls, first, 5);
    AddPicture(xls, first, 9);
    xls.SetImage(1, u"", second);
    xls.SetImage(3, u"", third);
    xls.ClearImage(2);
    const std::unique_ptr<TXlsFile> saved = Reopened(xls, format);
    ASSERT_EQ(saved->Get_ImageCount(), 3);
    TXlsImgType type = TXlsImgType::Unknown;
    EXPECT_EQ(Picture(*saved, 1, type), second);
    EXPECT_EQ(type, TXlsImgType::Png);
    const Bytes blank = Picture(*saved, 2, type);
    EXPECT_EQ(type, TXlsImgType::Bmp);
    EXPECT_EQ(TImageUtils::GetImageType(blank), TXlsImgType::Bmp);
    EXPECT_EQ(Picture(*saved, 3, type), third);
  }
  // A type the sheet cannot store is refused and the picture stays.
  TXlsFile xls;
  WithDrawings(xls);
  xls.NewFile(1, TExcelFileFormat::v2010);
  AddPicture(xls, Png(0x10), 1);
  const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
  EXPECT_ANY_THROW(xls.SetImage(1, u"", gif));
  TXlsImgType type = TXlsImgType::Unknown;
  EXPECT_EQ(Picture(xls, 1, type), Png(0x10));
}

// A list box saved as XLS stores how many lines its height shows (a line per 193 twips), from
// the rows its anchor covers as they are when the file is saved.
TEST(ListBoxLinesTest, SavedListBoxShowsTheLinesItsHeightHolds) {
  TXlsFile xls;
  WithDrawings(xls);
  xls.NewFile(1, TExcelFileFormat::v2010);
  const TClientAnchor anchor(TVevAnchorType::MoveAndResize, 2, 0, 2, 0, 7, 0, 4, 0);
  xls.AddListBox(&anchor, u"List", nullptr, nullptr, 0);
  for (int32_t row = 2; row <= 6; ++row) xls.SetRowHeight(row, 386);
  const std::unique_ptr<TXlsFile> saved = Reopened(xls, TFileFormats::Xls);
  const std::unique_ptr<TSpinProperties> spin = saved->GetObjectSpinProperties(1, u"");
  ASSERT_TRUE(spin);
  EXPECT_EQ(spin->Page, 10);
}

// A sheet with an embedded object and an ActiveX control is copied within its workbook and into
// another one: each copy has the object and the control with parts of its own.
TEST(EditFollowTest, SheetCopiesCarryKeptObjectsWithPartsOfTheirOwn) {
  const auto open = [](TXlsFile& xls) {
    WithDrawings(xls);
    const std::vector<uint8_t> bytes = sarvex::test::KeptPartsPackage();
    morvaine::runtime::TReadOnlyMemoryStream stream(bytes);
    xls.Open(stream);
    // Slicers and timelines are the workbook's: a copy cannot carry them.
    TXlsxKeptSheetParts& parts = *ActiveSheet(xls).XlsxParts;
    parts.Slicers.clear();
    parts.TableSlicers.clear();
    parts.Timelines = TTimelineList();
    ASSERT_EQ(parts.OleObjectCount(), 1);
    ASSERT_EQ(parts.ActiveXControlCount(), 1);
  };
  // The parts of embedded objects and ActiveX controls in the saved package.
  const auto parts = [](TXlsFile& xls) {
    TMemoryStream saved;
    xls.Save(saved, TFileFormats::Xlsx);
    const std::vector<uint8_t> bytes(saved.Memory().begin(), saved.Memory().end());
    morvaine::runtime::TReadOnlyMemoryStream stream(bytes);
    TPackageReader package(stream);
    size_t count = 0;
    const TZipFileList& files = package.Zip().Files();
    for (int32_t i = 0; i < files.Count(); ++i)
      if (files[i].Name.starts_with(u"xl/embeddings/") || files[i].Name.starts_with(u"xl/activeX/")) ++count;
    return count;
  };
  TXlsFile within;
  open(within);
  const size_t original = parts(within);
  ASSERT_GE(original, 2u);
  within.InsertAndCopySheets(1, 2, 2);
  for (int32_t sheet = 2; sheet <= 3; ++sheet) {
    within.Set_ActiveSheet(sheet);
    EXPECT_EQ(ActiveSheet(within).XlsxParts->OleObjectCount(), 1);
    EXPECT_EQ(ActiveSheet(within).XlsxParts->ActiveXControlCount(), 1);
  }
  EXPECT_EQ(parts(within), 3 * original);

  TXlsFile source;
  open(source);
  // Tables go into another workbook only with cells copied within their own sheet.
  ActiveSheet(source).ClearXlsxTables();
  TXlsFile other;
  WithDrawings(other);
  other.NewFile(1, TExcelFileFormat::v2010);
  const int32_t first[] = {1};
  // A query table fills its cells through a connection of its own workbook: the copy is refused
  // naming it, and no sheet is added.
  ASSERT_GT(ActiveSheet(source).XlsxParts->QueryTables.Get_Count(), 0);
  try {
    other.InsertAndCopySheets(first, 1, &source);
    ADD_FAILURE() << "copied without its query tables";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("query tables"), std::string::npos) << e.what();
  }
  EXPECT_EQ(other.Get_SheetCount(), 1);
  ActiveSheet(source).XlsxParts->QueryTables = TXlsxQueryTableList();
  other.InsertAndCopySheets(first, 1, &source);
  other.Set_ActiveSheet(1);
  ASSERT_TRUE(ActiveSheet(other).XlsxParts);
  EXPECT_EQ(ActiveSheet(other).XlsxParts->OleObjectCount(), 1);
  EXPECT_EQ(parts(other), original);
}

// The anchors an embedded object keeps as read (its anchor element, moving but not sizing with
// cells, and its legacy picture's, moving and sizing) follow whole rows and columns.
TEST(EditFollowTest, KeptObjectAnchorsFollowWholeRowAndColumnEdits) {
  TXlsFile xls;
  WithDrawings(xls);
  const std::vector<uint8_t> bytes = sarvex::test::KeptPartsPackage();
  morvaine::runtime::TReadOnlyMemoryStream stream(bytes);
  xls.Open(stream);
  TXlsxKeptSheetParts& parts = *ActiveSheet(xls).XlsxParts;
  ASSERT_FALSE(parts.Controls.empty());
  TControlDefinition& object = *parts.Controls.begin()->second;
  if (!object.Properties) object.Properties = std::make_unique<TControlProperties>();
  const auto corner = [](int col, int row) {
    return "<xdr:col>" + std::to_string(col) + "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" +
           std::to_string(row) + "</xdr:row><xdr:rowOff>0</xdr:rowOff>";
  };
  const auto anchor = [&](int col1, int row1, int col2, int row2) {
    return morvaine::runtime::Utf8ToUtf16("<anchor moveWithCells=\"1\"><from>" + corner(col1, row1) + "</from><to>" +
                                          corner(col2, row2) + "</to></anchor>");
  };
  object.Properties->AnchorXml = anchor(1, 4, 3, 6);
  object.LegacyPicture = std::make_unique<TKeptLegacyPicture>();
  object.LegacyPicture->Anchor = u"1, 0, 4, 0, 3, 0, 6, 0";
  InsertRows(xls, 3, 2);
  EXPECT_EQ(object.Properties->AnchorXml, anchor(1, 6, 3, 8));
  EXPECT_EQ(object.LegacyPicture->Anchor, u"1, 0, 6, 0, 3, 0, 8, 0");
  DeleteRows(xls, 6, 2);
  InsertCols(xls, 1, 1);
  EXPECT_EQ(object.Properties->AnchorXml, anchor(2, 5, 4, 7));
  EXPECT_EQ(object.LegacyPicture->Anchor, u"2, 0, 5, 0, 4, 0, 6, 0");
}

namespace {
// A web-publishing item: the future-record header, its kind (3 a range of cells, 4 a chart),
// flags, then the div id, the source, the file published to and the title, each a 16-bit count,
// a flags byte (1 for 16-bit characters) and the characters.
Bytes WebPubBody(int kind, const std::string& source, bool wide = false) {
  Bytes body{0x01, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(kind), 0, 1, 0};
  for (const std::string& text :
       {std::string("div7"), source, std::string("C:\\web\\page.htm"), std::string("Sales")}) {
    const bool w = wide && text == source;
    body.insert(body.end(), {uint8_t(text.size()), 0, uint8_t(w ? 1 : 0)});
    for (const char c : text) {
      body.push_back(uint8_t(c));
      if (w) body.push_back(0);
    }
  }
  return body;
}

std::vector<Bytes> WebPubBodies(const TMiscRecordList& records) {
  std::vector<Bytes> bodies;
  for (int32_t i = 0; i < records.Get_Count(); ++i)
    bodies.push_back(static_cast<const TxBaseRecord*>(records.Get_Item(i))->Data);
  return bodies;
}

// Items publishing $B$2:$D$5 and c3 (16-bit text), and a chart, which has no cells to follow.
void AddWebPubItems(TXlsFile& xls) {
  TMiscRecordList& items = *ActiveSheet(xls).WebPublish;
  items.Add(std::make_unique<TxBaseRecord>(0x0801, WebPubBody(3, "$B$2:$D$5")));
  items.Add(std::make_unique<TxBaseRecord>(0x0801, WebPubBody(3, "c3", true)));
  items.Add(std::make_unique<TxBaseRecord>(0x0801, WebPubBody(4, "Chart 1")));
}
} // namespace

// The range a web-publishing item publishes moves with its cells, grows and shrinks with rows
// and columns inserted and deleted through it, and the rest of its record stays as it was; an
// item whose cells are all deleted goes with them. The XLS save keeps them so, and xlrd opens it.
TEST(EditFollowTest, WebPublishingRangesFollowTheirCells) {
  struct TCase {
    const char* Name;
    std::function<void(TXlsFile&)> Edit;
    std::vector<std::string> Sources; // the range items left, in order
  };
  const TCase cases[] = {
      {"rows inserted above", [](TXlsFile& x) { InsertRows(x, 1, 2); }, {"$B$4:$D$7", "C5"}},
      {"rows inserted inside", [](TXlsFile& x) { InsertRows(x, 4, 8); }, {"$B$2:$D$13", "c3"}},
      {"row 3 deleted", [](TXlsFile& x) { DeleteRows(x, 3, 1); }, {"$B$2:$D$4"}},
      {"rows 2 to 5 deleted", [](TXlsFile& x) { DeleteRows(x, 2, 4); }, {}},
      {"column A deleted", [](TXlsFile& x) { DeleteCols(x, 1, 1); }, {"$A$2:$C$5", "B3"}},
      {"B2:D5 moved to F10", [](TXlsFile& x) {
         x.MoveRange(TXlsCellRange(2, 2, 5, 4), 10, 6, TVevInsertMode::RepeatDown, false);
       }, {"$F$10:$H$13", "G11"}},
      {"rows inserted below", [](TXlsFile& x) { InsertRows(x, 9, 2); }, {"$B$2:$D$5", "c3"}},
  };
  morvaine::test::TTempDir dir;
  std::string paths;
  int files = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsFile xls;
    xls.NewFile(1, TExcelFileFormat::v2010);
    xls.SetCellValue(3, 3, TCellValue(7.0));
    AddWebPubItems(xls);
    c.Edit(xls);
    std::vector<Bytes> expected;
    for (const std::string& source : c.Sources)
      expected.push_back(WebPubBody(3, source, source == "c3" || source.find(':') == std::string::npos));
    expected.push_back(WebPubBody(4, "Chart 1"));
    const std::unique_ptr<TXlsFile> again = Reopened(xls, TFileFormats::Xls);
    EXPECT_EQ(WebPubBodies(*ActiveSheet(*again).WebPublish), expected);

    TMemoryStream out;
    xls.Save(out, TFileFormats::Xls);
    const auto path = dir.Write(std::to_string(++files) + ".xls",
                                std::string(out.Memory().begin(), out.Memory().end()));
    paths += " '" + path.string() + "'";
  }
  if (Shell("/usr/bin/python3 -c 'import xlrd'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-xlrd is not installed";
  const TRun run = Shell("/usr/bin/python3 -c 'import sys, xlrd\n"
                         "for p in sys.argv[1:]: print(xlrd.open_workbook(p).sheet_by_index(0).nrows)'" + paths);
  EXPECT_EQ(run.Status, 0) << run.Out;
  EXPECT_EQ(run.Out, "5\n3\n0\n0\n3\n11\n3\n");
}

// A range item whose record cannot be read so refuses edits that could move it, naming it; items
// that publish no cells never do. The XLSX save leaves the items out, one entry each.
TEST(EditFollowTest, WebPublishingItemsThatCannotBeReadRefuseEdits) {
  Bytes cut = WebPubBody(3, "B2:C4");
  cut.pop_back();
  Bytes trailing = WebPubBody(3, "B2:C4");
  trailing.push_back(0);
  const std::pair<const char*, Bytes> unread[] = {
      {"cut short", cut},
      {"bytes past the title", trailing},
      {"a name, not cells", WebPubBody(3, "Sales")},
      {"cells of another sheet", WebPubBody(3, "Sheet2!B2:C4")},
      {"past the last row", WebPubBody(3, "A1:A99999999")},
  };
  for (const auto& [name, body] : unread) {
    SCOPED_TRACE(name);
    TXlsFile xls;
    xls.NewFile(1, TExcelFileFormat::v2010);
    ActiveSheet(xls).WebPublish->Add(std::make_unique<TxBaseRecord>(0x0801, body));
    ActiveSheet(xls).WebPublish->Add(std::make_unique<TxBaseRecord>(0x0801, WebPubBody(4, "Chart 1")));
    try {
      InsertRows(xls, 1, 1);
      ADD_FAILURE() << "not refused";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("web publishing items that cannot be read"), std::string::npos) << e.what();
    }
    EXPECT_EQ(static_cast<const TxBaseRecord*>(ActiveSheet(xls).WebPublish->Get_Item(0))->Data, body);
  }

  TXlsFile xls;
  WithDrawings(xls);
  xls.NewFile(1, TExcelFileFormat::v2010);
  AddWebPubItems(xls);
  InsertRows(xls, 1, 1);
  sarvex::test::TLeftOutEntries trace;
  TMemoryStream out;
  {
    TSarvexTrace::TListenerScope scope(trace);
    xls.Save(out, TFileFormats::Xlsx);
  }
  const std::string entry = "web publishing items on sheet \"Sheet1\" (Sarvex does not write it to XLSX yet)";
  EXPECT_EQ(std::count(trace.Lines.begin(), trace.Lines.end(), entry), 3) << ::testing::PrintToString(trace.Lines);
}
