// Repeated copies of a range onto free space above or left of it, beside or apart from it: the
// source does not move, so every copy carries what the source holds (conditional formats, merged
// areas, hyperlinks, validations, notes and objects) as copies below or right of it do, and the
// source keeps its own.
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
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/condfmt/ConditionalFormat.h"
#include "sarvex/api/RepeatCopyBlocks.h"

using namespace sarvex;
using namespace sarvex::test;
using morvaine::runtime::TMemoryStream;

namespace {

// The source J10:K11.
constexpr int32_t Top = 10, Left = 10;

TConditionalFormat Greater(const TXlsCellRange& range, const char16_t* formula) {
  return TConditionalFormat(
      {range}, {TConditionalCellIsRule_Create(1, false, TConditionType::GreaterThan, formula, u"")}, false);
}

// Values, a format over the whole source and one over its last cell, a merged last row, a link,
// a validation, a note and a box lying in the source.
void Build(TXlsFile& xls) {
  Prepare(xls);
  xls.NewFile(1);
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 2; ++c) xls.SetCellValue(Top + r, Left + c, TCellValue(double(r * 10 + c + 1)), -1);
  xls.AddConditionalFormat(Greater(TXlsCellRange(Top, Left, Top + 1, Left + 1), u"=9"));
  xls.AddConditionalFormat(Greater(TXlsCellRange(Top + 1, Left + 1, Top + 1, Left + 1), u"=5"));
  xls.MergeCells(Top + 1, Left, Top + 1, Left + 1);
  xls.AddHyperLink(TXlsCellRange(Top, Left, Top, Left),
                   THyperLink::Create(THyperLinkType::URL, u"http://j10", u"", u"", u"", u""));
  TDataValidationInfo rule;
  rule.ValidationType = 1;
  rule.Condition = 5;
  rule.FirstFormula = u"=3";
  xls.AddDataValidation(TXlsCellRange(Top, Left + 1, Top, Left + 1), rule);
  xls.SetComment(Top, Left + 1, u"note k10", u"Ann", nullptr);
  const IShapePropertiesPtr shape = TShapeProperties_Create();
  shape->ShapeName = u"Box";
  shape->ShapeType = TShapeType::Rectangle;
  shape->Anchor = TClientAnchor(TVevAnchorType::MoveAndResize, Top, 10, Left, 10, Top, 200, Left, 500);
  xls.AddAutoShape(*shape);
}

// The top-left cells of the objects of the sheet, sorted.
std::vector<std::pair<int32_t, int32_t>> ObjectCells(TXlsFile& xls) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (int32_t i = 1; i <= xls.Get_ObjectCount(); ++i) {
    const auto anchor = xls.GetObjectAnchor(i, u"");
    out.emplace_back(anchor->Row1, anchor->Col1);
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct TRepeatCase {
  const char* Name;
  TVevInsertMode Mode;
  int32_t Row, Col;
};

constexpr TRepeatCase Cases[] = {
    {"down onto rows above", TVevInsertMode::RepeatDown, 1, Left},
    {"down onto the rows just above", TVevInsertMode::RepeatDown, Top - 4, Left},
    {"right onto columns left", TVevInsertMode::RepeatRight, Top, 1},
    {"right onto the columns just left", TVevInsertMode::RepeatRight, Top, Left - 4},
    {"down onto rows below", TVevInsertMode::RepeatDown, Top + 5, Left},
    {"down onto the rows just below", TVevInsertMode::RepeatDown, Top + 2, Left},
    {"right onto columns right", TVevInsertMode::RepeatRight, Top, Left + 5},
};

constexpr int32_t Copies = 2;

// The top-left cell of copy k.
std::pair<int32_t, int32_t> CopyAt(const TRepeatCase& test, int32_t k) {
  return test.Mode == TVevInsertMode::RepeatDown ? std::pair{test.Row + 2 * k, test.Col}
                                                 : std::pair{test.Row, test.Col + 2 * k};
}

void Repeat(TXlsFile& xls, const TRepeatCase& test) {
  xls.InsertAndCopyRange(TXlsCellRange(Top, Left, Top + 1, Left + 1), test.Row, test.Col, Copies, test.Mode);
}

// Every copy holds the source as it was, the source keeps it, and no cell outside them took a
// format.
void ExpectCopies(TXlsFile& xls, const TRepeatCase& test, const std::string& source) {
  EXPECT_EQ(Block(xls, Top, Left), source) << "source";
  std::vector<std::pair<int32_t, int32_t>> blocks{{Top, Left}};
  for (int32_t k = 0; k < Copies; ++k) {
    blocks.push_back(CopyAt(test, k));
    EXPECT_EQ(Block(xls, blocks.back().first, blocks.back().second), source) << "copy " << k;
  }
  for (int32_t r = 1; r <= 20; ++r)
    for (int32_t c = 1; c <= 20; ++c) {
      const bool inBlock = std::any_of(blocks.begin(), blocks.end(), [&](const auto& b) {
        return r >= b.first && r < b.first + 2 && c >= b.second && c < b.second + 2;
      });
      if (!inBlock) EXPECT_EQ(FormatsAt(xls, r, c), "") << "row " << r << " col " << c;
    }
}

} // namespace

TEST(XlsFileRepeatAboveSource, EveryCopyCarriesWhatTheSourceHolds) {
  for (const TRepeatCase& test : Cases) {
    SCOPED_TRACE(test.Name);
    TXlsFile xls;
    Build(xls);
    const std::string source = Block(xls, Top, Left);
    Repeat(xls, test);
    ExpectCopies(xls, test, source);
    // Each block has its box and the box of its note, which sits a row above and a column right
    // of the note unless the first row is in the way.
    std::vector<std::pair<int32_t, int32_t>> objects;
    for (int32_t k = -1; k < Copies; ++k) {
      const auto [r, c] = k < 0 ? std::pair{Top, Left} : CopyAt(test, k);
      objects.emplace_back(r, c);
      objects.emplace_back(std::max(r - 1, 1), c + 2);
    }
    std::sort(objects.begin(), objects.end());
    EXPECT_EQ(ObjectCells(xls), objects);
  }
}

TEST(XlsFileRepeatAboveSource, BothFileFormatsKeepTheCopies) {
  const TRepeatCase& test = Cases[0];
  for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
    SCOPED_TRACE(static_cast<int>(format));
    TXlsFile xls;
    Build(xls);
    const std::string source = Block(xls, Top, Left);
    Repeat(xls, test);
    TXlsFile back;
    Reopen(xls, format, back);
    ExpectCopies(back, test, source);
  }
}

// The box of a note copied onto the first row, which would stand above the sheet, moves onto it
// with its size, whether the copy is inserted or repeated; the workbook saves.
TEST(XlsFileRepeatAboveSource, ANoteBoxCopiedAboveTheSheetStaysOnIt) {
  for (const TVevInsertMode mode : {TVevInsertMode::InsertShiftDown, TVevInsertMode::RepeatDown}) {
    SCOPED_TRACE(static_cast<int>(mode));
    TXlsFile xls;
    Prepare(xls);
    xls.NewFile(1);
    xls.SetComment(Top, Left, u"note", u"Ann", nullptr);
    const auto box = xls.GetObjectAnchor(1, u"");
    xls.InsertAndCopyRange(TXlsCellRange(Top, Left, Top, Left), 1, Left, 1, mode);
    EXPECT_EQ(xls.GetComment(1, Left).Value(), u"note");
    int32_t found = 0;
    for (int32_t i = 1; i <= xls.Get_ObjectCount(); ++i) {
      const auto anchor = xls.GetObjectAnchor(i, u"");
      if (anchor->Row1 != 1) continue;
      ++found;
      EXPECT_EQ(anchor->Row2 - anchor->Row1, box->Row2 - box->Row1);
      EXPECT_EQ(anchor->Col1, box->Col1);
    }
    EXPECT_EQ(found, 1);
    for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
      TMemoryStream out;
      EXPECT_NO_THROW(xls.Save(out, format)) << static_cast<int>(format);
    }
  }
}

// A format reaching from the source into the space the copies take: the copies carry it where
// their source cells have it, and it spreads no further.
TEST(XlsFileRepeatAboveSource, AFormatReachingIntoTheSpaceIsCopiedToo) {
  for (const TVevInsertMode mode : {TVevInsertMode::RepeatDown, TVevInsertMode::RepeatRight}) {
    const bool down = mode == TVevInsertMode::RepeatDown;
    SCOPED_TRACE(down ? "down" : "right");
    TXlsFile xls;
    Build(xls);
    xls.AddConditionalFormat(
        Greater(down ? TXlsCellRange(Top, Left, Top + 4, Left) : TXlsCellRange(Top, Left, Top, Left + 4), u"=7"));
    const std::string source = Block(xls, Top, Left);
    xls.InsertAndCopyRange(TXlsCellRange(Top, Left, Top + 1, Left + 1), down ? Top + 2 : Top, down ? Left : Left + 2,
                           Copies, mode);
    for (int32_t k = 0; k < Copies; ++k)
      EXPECT_EQ(down ? Block(xls, Top + 2 + 2 * k, Left) : Block(xls, Top, Left + 2 + 2 * k), source) << "copy " << k;
    EXPECT_EQ(down ? FormatsAt(xls, Top + 6, Left) : FormatsAt(xls, Top, Left + 6), "");
  }
}
