// Repeated copies of a range onto space that overlaps the range itself: every copy holds what the
// source held before the space was cleared, as a repeat onto free space does.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/condfmt/ConditionalFormat.h"
#include "sarvex/api/RepeatCopyBlocks.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_XlsFileRepeatOverSourceTest {

using namespace sarvex;
using namespace sarvex::test;
using morvaine::runtime::Utf16ToUtf8;

namespace {

TDataValidationInfo Rule(std::u16string formula) {
  TDataValidationInfo info;
  info.ValidationType = 1;
  info.Condition = 5;
  info.FirstFormula = std::move(formula);
  return info;
}

THyperLink Url(std::u16string text) {
  return THyperLink::Create(THyperLinkType::URL, std::move(text), u"", u"", u"", u"");
}

// What a sheet may hold in the 2x2 source A1:B2; B2 lies in the row a repeat down onto row 2 and
// in the column a repeat right onto column B clear before copying.
enum TMember : unsigned { Merged = 1, Links = 2, Validations = 4, CondFormats = 8, Notes = 16, Objects = 32 };

void Build(TXlsFile& xls, unsigned members) {
  Prepare(xls);
  xls.NewFile(1);
  for (int32_t r = 1; r <= 2; ++r)
    for (int32_t c = 1; c <= 2; ++c) xls.SetCellValue(r, c, TCellValue(double(r * 10 + c)), -1);
  if (members & Merged) xls.MergeCells(2, 1, 2, 2);
  if (members & Links) {
    xls.AddHyperLink(TXlsCellRange(1, 1, 1, 1), Url(u"http://a1"));
    xls.AddHyperLink(TXlsCellRange(2, 2, 2, 2), Url(u"http://b2"));
  }
  if (members & Validations) {
    xls.AddDataValidation(TXlsCellRange(1, 1, 1, 1), Rule(u"=1"));
    xls.AddDataValidation(TXlsCellRange(2, 2, 2, 2), Rule(u"=2"));
  }
  if (members & CondFormats) {
    const std::pair<TXlsCellRange, const char16_t*> formats[] = {{TXlsCellRange(1, 1, 1, 1), u"=9"},
                                                                  {TXlsCellRange(2, 2, 2, 2), u"=5"}};
    for (const auto& [cell, formula] : formats)
      xls.AddConditionalFormat(TConditionalFormat(
          {cell}, {TConditionalCellIsRule_Create(1, false, TConditionType::GreaterThan, formula, u"")}, false));
  }
  if (members & Notes) xls.SetComment(2, 2, u"note b2", u"Ann", nullptr);
  if (members & Objects) {
    const IShapePropertiesPtr shape = TShapeProperties_Create();
    shape->ShapeName = u"Box";
    shape->ShapeType = TShapeType::Rectangle;
    shape->Anchor = TClientAnchor(TVevAnchorType::MoveAndResize, 2, 10, 2, 10, 2, 200, 2, 500);
    xls.AddAutoShape(*shape);
  }
}

// Every object of the sheet as "name row col" (1-based top-left cell), sorted.
std::vector<std::string> ObjectCells(TXlsFile& xls) {
  std::vector<std::string> out;
  for (int32_t i = 1; i <= xls.Get_ObjectCount(); ++i) {
    const auto anchor = xls.GetObjectAnchor(i, u"");
    out.push_back(Utf16ToUtf8(xls.GetObjectName(i)) + " " + std::to_string(anchor->Row1) + " " +
                  std::to_string(anchor->Col1));
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct TRepeat {
  const char* Name;
  TVevInsertMode Mode;
  // Where the copies start when they overlap the source, and where they start on free space.
  int32_t Row, Col, FreeRow, FreeCol;
};

constexpr TRepeat Repeats[] = {
    {"down", TVevInsertMode::RepeatDown, 2, 1, 10, 1},
    {"right", TVevInsertMode::RepeatRight, 1, 2, 1, 10},
};

// The top-left cell of copy k of a repeat starting at (row, col).
std::pair<int32_t, int32_t> CopyAt(const TRepeat& repeat, int32_t row, int32_t col, int32_t k) {
  return repeat.Mode == TVevInsertMode::RepeatDown ? std::pair{row + 2 * k, col} : std::pair{row, col + 2 * k};
}

} // namespace

// Merged areas, hyperlinks and validations of the source are copied as they were before the
// space was cleared, in every copy, as on free space, and both file formats keep them.
TEST(XlsFileRepeatOverSource, EveryCopyHoldsWhatTheSourceHeld) {
  for (const unsigned members : {0u, unsigned(Merged), unsigned(Links), unsigned(Validations),
                                 unsigned(Merged | Links | Validations)})
    for (const TRepeat& repeat : Repeats) {
      SCOPED_TRACE(std::string(repeat.Name) + " members " + std::to_string(members));
      TXlsFile xls;
      Build(xls, members);
      const std::string source = Block(xls, 1, 1);
      xls.InsertAndCopyRange(TXlsCellRange(1, 1, 2, 2), repeat.FreeRow, repeat.FreeCol, 2, repeat.Mode);
      xls.InsertAndCopyRange(TXlsCellRange(1, 1, 2, 2), repeat.Row, repeat.Col, 2, repeat.Mode);
      for (int32_t k = 0; k < 2; ++k) {
        const auto [r, c] = CopyAt(repeat, repeat.FreeRow, repeat.FreeCol, k);
        EXPECT_EQ(Block(xls, r, c), source) << "free copy " << k;
      }
      for (int32_t k = 0; k < 2; ++k) {
        const auto [r, c] = CopyAt(repeat, repeat.Row, repeat.Col, k);
        EXPECT_EQ(Block(xls, r, c), source) << "copy " << k;
      }
      // The source's merged area that reached into the space went with its cells.
      if (members & Merged) EXPECT_EQ(xls.Get_CellMergedListCount(), 4);
      for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
        TXlsFile back;
        Reopen(xls, format, back);
        for (int32_t k = 0; k < 2; ++k) {
          const auto [r, c] = CopyAt(repeat, repeat.Row, repeat.Col, k);
          EXPECT_EQ(Block(back, r, c), source) << "saved copy " << k << " format " << static_cast<int>(format);
        }
      }
    }
}

// Notes, drawing objects and conditional formats of the source cannot be taken as they were
// yet: such a repeat is refused naming them, and the sheet is as it was. On free space, or with
// the member outside the source, the same repeat goes ahead.
TEST(XlsFileRepeatOverSource, MembersWithoutSnapshotAreRefusedBeforeAnythingChanges) {
  const struct {
    unsigned Members;
    const char* Named;
  } cases[] = {
      {Notes, "notes on sheet"},
      {Objects, "drawing objects on sheet"},
      {CondFormats, "conditional formats on sheet"},
      {Merged | Links | Validations | Notes | CondFormats, "notes on sheet"},
  };
  auto sheet = [](TXlsFile& xls) {
    std::string out;
    for (int32_t r = 1; r <= 5; r += 2)
      for (int32_t c = 1; c <= 5; c += 2) out += Block(xls, r, c);
    for (const std::string& object : ObjectCells(xls)) out += object + ";";
    return out;
  };
  for (const auto& test : cases)
    for (const TRepeat& repeat : Repeats) {
      SCOPED_TRACE(std::string(repeat.Name) + " members " + std::to_string(test.Members));
      TXlsFile xls;
      Build(xls, test.Members);
      const std::string before = sheet(xls);
      std::string message;
      try {
        xls.InsertAndCopyRange(TXlsCellRange(1, 1, 2, 2), repeat.Row, repeat.Col, 2, repeat.Mode);
      } catch (const ESarvexException& e) {
        message = e.what();
      }
      EXPECT_NE(message.find(test.Named), std::string::npos) << message;
      EXPECT_NE(message.find("repeated copies of cells onto their own source"), std::string::npos) << message;
      EXPECT_EQ(sheet(xls), before);
      xls.InsertAndCopyRange(TXlsCellRange(1, 1, 2, 2), repeat.FreeRow, repeat.FreeCol, 2, repeat.Mode);
      const auto [r, c] = CopyAt(repeat, repeat.FreeRow, repeat.FreeCol, 1);
      EXPECT_EQ(Block(xls, r, c), Block(xls, 1, 1));
    }
  // A note beside the source stays where it is.
  TXlsFile xls;
  Build(xls, 0);
  xls.SetComment(4, 4, u"aside", u"Ann", nullptr);
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 2, 2), 2, 1, 2, TVevInsertMode::RepeatDown);
  EXPECT_EQ(xls.GetComment(4, 4).Value(), u"aside");
  EXPECT_EQ(Block(xls, 4, 1), Block(xls, 2, 1));
}

// Whole columns repeated right onto themselves take the widths of the columns as they were, and
// whole rows repeated down the heights.
TEST(XlsFileRepeatOverSource, WholeColumnsAndRowsKeepTheirSizes) {
  TXlsFile xls;
  Build(xls, Merged);
  xls.SetColWidth(1, 1000);
  xls.SetColWidth(2, 3000);
  xls.SetRowHeight(1, 400);
  xls.SetRowHeight(2, 700);
  const int32_t lastRow = TVevConsts::Get_Max_Rows() + 1, lastCol = TVevConsts::Get_Max_Columns() + 1;
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, lastRow, 2), 1, 2, 2, TVevInsertMode::RepeatRight);
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 2, lastCol), 2, 1, 2, TVevInsertMode::RepeatDown);
  for (int32_t k = 0; k < 2; ++k) {
    EXPECT_EQ(xls.GetColWidth(2 + 2 * k), 1000) << k;
    EXPECT_EQ(xls.GetColWidth(3 + 2 * k), 3000) << k;
    EXPECT_EQ(xls.GetRowHeight(2 + 2 * k), 400) << k;
    EXPECT_EQ(xls.GetRowHeight(3 + 2 * k), 700) << k;
    EXPECT_EQ(xls.CellMergedBounds(3 + 2 * k, 2), TXlsCellRange(3 + 2 * k, 2, 3 + 2 * k, 3)) << k;
  }
}

} // namespace file_XlsFileRepeatOverSourceTest
