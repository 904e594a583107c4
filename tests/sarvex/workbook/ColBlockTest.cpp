// Copying the column information of a block of columns from one workbook's sheet to another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/FakeWorkbook.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/workbook/WorkbookGlobals.h"

using namespace sarvex;

namespace {

// A workbook that answers column blocks from one column list and keeps a list of formats.
class TColumnsWorkbook : public test::TFakeWorkbook {
public:
  TColumnsWorkbook() { Formats.push_back(TVevFormat()); }

  std::vector<TColumnBlock> GetColumnBlocks(int32_t sheet, int32_t col1, int32_t col2) override {
    AskedSheet = sheet;
    return Columns.GetColumnBlocks(col1 - 1, col2 - 1);
  }
  int32_t Get_DefaultColWidth() override { return DefaultWidth; }
  TVevFormat GetFormat(int32_t xf) override { return Formats.at(static_cast<size_t>(xf)); }
  int32_t AddFormat(const TVevFormat& format) override {
    for (size_t i = 0; i < Formats.size(); ++i)
      if (Formats[i].Format == format.Format) return static_cast<int32_t>(i);
    Formats.push_back(format);
    return static_cast<int32_t>(Formats.size() - 1);
  }

  TWorkbookGlobals Globals;
  TColInfoList Columns{&Globals, true};
  std::vector<TVevFormat> Formats;
  int32_t DefaultWidth = 2340;
  int32_t AskedSheet = 0;
};

TVevFormat Numbers(std::u16string code) {
  TVevFormat f;
  f.Format = std::move(code);
  return f;
}

// The runs as "first-last:width/xf/options".
std::string Runs(const TColInfoList& list) {
  std::string r;
  for (int32_t i = 0; i < list.Get_Count(); ++i) {
    const TColInfo* c = list.ColumnAtPos(i);
    r += (r.empty() ? "" : " ") + std::to_string(c->FirstCol) + "-" + std::to_string(c->LastCol) + ":" +
         std::to_string(c->Width) + "/" + std::to_string(c->XF) + "/" + std::to_string(c->Options);
  }
  return r;
}

void AddRun(TColInfoList& list, int32_t first, int32_t last, int32_t width, int32_t xf, int32_t options) {
  list.AddCol(std::make_unique<TColInfo>(first, last, width, xf, options, true));
}

} // namespace

TEST(ColBlock, CopiesBetweenWorkbooksWithTheirFormats) {
  TColumnsWorkbook source;
  source.Formats.push_back(Numbers(u"0.00"));
  source.Formats.push_back(Numbers(u"0%"));
  AddRun(source.Columns, 2, 3, 3000, 1, 0x02);
  AddRun(source.Columns, 5, 5, 2340, 2, 0);
  AddRun(source.Columns, 8, 20, 4000, 1, 0x01);

  TColumnsWorkbook dest;
  dest.DefaultWidth = 2000;
  AddRun(dest.Columns, 0, 30, 1000, 0, 0);
  AddRun(dest.Columns, 35, 50, 1000, 0, 0);

  // Source columns 1..9 to 11..19: columns without information in the source lose theirs, the
  // last block is cut at the block's end, and widths other than a default are marked custom.
  dest.Columns.CopyColBlock(source, dest, 2, 1, 11, 9);
  EXPECT_EQ(source.AskedSheet, 2);
  EXPECT_EQ(Runs(dest.Columns),
            "0-10:1000/0/0 12-13:3000/1/2 15-15:2340/2/2 18-19:4000/1/3 20-30:1000/0/0 35-50:1000/0/0");
  ASSERT_EQ(dest.Formats.size(), 3u);
  EXPECT_EQ(dest.Formats[1].Format, u"0.00");
  EXPECT_EQ(dest.Formats[2].Format, u"0%");

  // Columns after the last block lose their information too.
  dest.Columns.CopyColBlock(source, dest, 1, 4, 40, 3);
  EXPECT_EQ(Runs(dest.Columns), "0-10:1000/0/0 12-13:3000/1/2 15-15:2340/2/2 18-19:4000/1/3 20-30:1000/0/0 "
                                "35-39:1000/0/0 41-41:2340/2/2 43-50:1000/0/0");

  // Nothing to copy changes nothing; a block past the last column is cut at it.
  const std::string before = Runs(dest.Columns);
  dest.Columns.CopyColBlock(source, dest, 1, 2, 5, 0);
  EXPECT_EQ(Runs(dest.Columns), before);
  const int32_t maxCol = TVevConsts::Get_Max_Columns();
  dest.Columns.CopyColBlock(source, dest, 1, 2, maxCol, 2);
  EXPECT_EQ(dest.Columns.ColumnAtPos(dest.Columns.Get_Count() - 1)->FirstCol, maxCol);
  EXPECT_EQ(dest.Columns.ColumnAtPos(dest.Columns.Get_Count() - 1)->LastCol, maxCol);
}

TEST(ColBlock, WithinOneWorkbookKeepsFormatIndexesAndDefaultWidths) {
  TColumnsWorkbook book;
  AddRun(book.Columns, 5, 5, 2340, 7, 0);
  AddRun(book.Columns, 6, 6, 3000, 8, 0);
  book.Columns.CopyColBlock(book, book, 1, 5, 0, 2);
  EXPECT_EQ(Runs(book.Columns), "0-0:2340/7/0 1-1:3000/8/2 5-5:2340/7/0 6-6:3000/8/0");
  EXPECT_EQ(book.Formats.size(), 1u);
}
