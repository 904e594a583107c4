// The hyperlinks of the active sheet through the workbook object: reading and changing them,
// their widening to merged areas, their following inserted, deleted, moved and copied cells,
// and both formats written and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "../core/ErrorOf.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/styles/HyperLink.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_XlsFileHyperlinksTest {

using namespace sarvex;
using namespace sarvex::test;

namespace {

THyperLink Url(std::u16string text, std::u16string hint = u"") {
  return THyperLink::Create(THyperLinkType::URL, std::move(text), u"", u"", u"", std::move(hint));
}

// Each link as "range text", 1-based, in list order.
// Saves xls in the format and opens the saved bytes in read.
void ReadBack(TXlsFile& xls, TFileFormats format, TXlsFile& read) {
  morvaine::runtime::TMemoryStream stream;
  xls.Save(stream, format);
  stream.SetPosition(0);
  read.XlsxReader = &BuiltInXlsxReader();
  read.Open(stream);
}

std::vector<std::string> Links(TXlsFile& xls) {
  std::vector<std::string> out;
  for (int32_t i = 1; i <= xls.Get_HyperLinkCount(); ++i) {
    const TXlsCellRange r = xls.GetHyperLinkCellRange(i);
    out.push_back(std::to_string(r.Top) + "," + std::to_string(r.Left) + ":" + std::to_string(r.Bottom) + "," +
                  std::to_string(r.Right) + " " + morvaine::runtime::Utf16ToUtf8(xls.GetHyperLink(i)->Text));
  }
  return out;
}

using L = std::vector<std::string>;

} // namespace

TEST(XlsFileHyperlinks, AreReadChangedAndDeletedByIndex) {
  TXlsFile xls;
  xls.NewFile(1);
  EXPECT_EQ(xls.Get_HyperLinkCount(), 0);
  xls.AddHyperLink(TXlsCellRange(3, 2, 1, 1), Url(u"http://a", u"tip")); // corners reversed
  xls.AddHyperLink(TXlsCellRange(5, 5, 5, 5), Url(u"http://b"));
  EXPECT_EQ(Links(xls), (L{"1,1:3,2 http://a", "5,5:5,5 http://b"}));
  EXPECT_EQ(xls.GetHyperLink(1)->Hint, u"tip");

  xls.SetHyperLink(2, THyperLink::Create(THyperLinkType::CurrentWorkbook, u"", u"Go", u"", u"Sheet1!A1"));
  EXPECT_EQ(xls.GetHyperLink(2)->TextMark, u"Sheet1!A1");
  xls.SetHyperLinkCellRange(2, TXlsCellRange(7, 1, 8, 2));
  EXPECT_EQ(xls.GetHyperLinkCellRange(2), TXlsCellRange(7, 1, 8, 2));

  std::vector<std::string> met;
  xls.LoopHyperLinks(TXlsCellRange(1, 1, 6, 6), [&](const TXlsCellRange& r, const THyperLink& link) {
    met.push_back(std::to_string(r.Top) + morvaine::runtime::Utf16ToUtf8(link.Text));
  });
  EXPECT_EQ(met, (L{"1http://a"})); // the link on rows 7-8 does not lie inside

  for (const int32_t bad : {0, 3}) {
    const std::u16string message = ErrorOf([&] { xls.GetHyperLink(bad); });
    EXPECT_NE(message.find(u"HyperLinkIndex"), std::u16string::npos);
    EXPECT_NE(ErrorOf([&] { xls.DeleteHyperLink(bad); }), u"(no error)");
  }
  EXPECT_NE(ErrorOf([&] { xls.AddHyperLink(TXlsCellRange(0, 1, 1, 1), Url(u"x")); }), u"(no error)");
  xls.DeleteHyperLink(1);
  EXPECT_EQ(Links(xls), (L{"7,1:8,2 "}));
}

TEST(XlsFileHyperlinks, CoverWholeMergedAreas) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.MergeCells(2, 2, 3, 4);
  xls.MergeCells(6, 1, 7, 2);
  xls.AddHyperLink(TXlsCellRange(3, 3, 3, 3), Url(u"http://a"));
  EXPECT_EQ(xls.GetHyperLinkCellRange(1), TXlsCellRange(2, 2, 3, 4));
  // The two corners widen to the merged areas that hold them.
  xls.SetHyperLinkCellRange(1, TXlsCellRange(6, 2, 3, 2));
  EXPECT_EQ(xls.GetHyperLinkCellRange(1), TXlsCellRange(2, 1, 7, 4));
}

TEST(XlsFileHyperlinks, FollowInsertedDeletedMovedAndCopiedCells) {
  TXlsFile xls;
  xls.NewFile(2);
  xls.SetCellValue(1, 1, TCellValue(1.0));
  xls.AddHyperLink(TXlsCellRange(2, 1, 2, 1), Url(u"http://a"));
  xls.AddHyperLink(TXlsCellRange(5, 1, 6, 2), Url(u"http://b"));

  xls.InsertAndCopyRange(TXlsCellRange(3, 1, 3, 1), 3, 1, 2, TVevInsertMode::InsertWholeRows, 2);
  EXPECT_EQ(Links(xls), (L{"2,1:2,1 http://a", "7,1:8,2 http://b"}));
  xls.DeleteRange(TXlsCellRange(1, 1, 1, 1), TVevInsertMode::InsertWholeRows);
  EXPECT_EQ(Links(xls), (L{"1,1:1,1 http://a", "6,1:7,2 http://b"}));
  // Copies of row 1 inserted below it carry its link.
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 3), 2, 1, 2, TVevInsertMode::InsertWholeRows, 0);
  EXPECT_EQ(Links(xls), (L{"1,1:1,1 http://a", "8,1:9,2 http://b", "2,1:2,1 http://a", "3,1:3,1 http://a"}));
  xls.MoveRange(TXlsCellRange(8, 1, 9, 2), 20, 4, TVevInsertMode::RepeatDown, false);
  EXPECT_EQ(Links(xls)[1], "20,4:21,5 http://b");
  // Cleared cells take the links lying inside them.
  xls.DeleteRange(TXlsCellRange(2, 1, 3, 1), TVevInsertMode::RepeatDown);
  EXPECT_EQ(Links(xls), (L{"1,1:1,1 http://a", "20,4:21,5 http://b"}));

  // Copied to another sheet and into another workbook.
  xls.Set_ActiveSheet(2);
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 5), 10, 1, 1, TVevInsertMode::InsertWholeRows, 0, &xls, 1, false);
  EXPECT_EQ(Links(xls), (L{"10,1:10,1 http://a"}));
  TXlsFile other;
  other.NewFile(1);
  other.InsertAndCopySheets(2, 1, 1, &xls);
  EXPECT_EQ(Links(other), (L{"10,1:10,1 http://a"}));

  // Rows pushed past the last row are refused, and nothing moves.
  xls.AddHyperLink(TXlsCellRange(TVevConsts::Get_Max_Rows() + 1, 1, TVevConsts::Get_Max_Rows() + 1, 1), Url(u"z"));
  EXPECT_NE(ErrorOf([&] { xls.InsertAndCopyRange(TXlsCellRange(2, 1, 2, 1), 2, 1, 1, TVevInsertMode::InsertWholeRows, 2); }),
            u"(no error)");
  EXPECT_EQ(xls.GetHyperLinkCellRange(1), TXlsCellRange(10, 1, 10, 1));
}

TEST(XlsFileHyperlinks, SurviveBothFormats) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.XlsxReader = &BuiltInXlsxReader();
  const THyperLink links[] = {
      THyperLink::Create(THyperLinkType::URL, u"https://example.com/a b", u"Shown", u"", u"part", u"tip"),
      THyperLink::Create(THyperLinkType::LocalFile, u"..\\docs\\b.xlsx", u"", u"", u""),
      THyperLink::Create(THyperLinkType::UNC, u"\\\\server\\share\\c.xls", u"", u"", u""),
      THyperLink::Create(THyperLinkType::CurrentWorkbook, u"", u"", u"", u"Sheet1!C3"),
  };
  for (int32_t i = 0; i < 4; ++i) xls.AddHyperLink(TXlsCellRange(i + 1, 1, i + 1, 2), links[i]);
  for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
    SCOPED_TRACE(static_cast<int>(format));
    TXlsFile read;
    ReadBack(xls, format, read);
    ASSERT_EQ(read.Get_HyperLinkCount(), 4);
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(*read.GetHyperLink(i + 1), links[i]) << i;
      EXPECT_EQ(read.GetHyperLinkCellRange(i + 1), TXlsCellRange(i + 1, 1, i + 1, 2));
    }
  }
}

// An XLS save gives each link without a description of its own the text its first cell shows as
// its display name (readers give the address as the cell's text without one); the workbook itself
// keeps no description, and an XLSX save writes none.
TEST(XlsFileHyperlinks, AnXlsSaveNamesLinksWithTheTextTheirCellShows) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.XlsxReader = &BuiltInXlsxReader();
  TVevFormat twoPlaces = xls.GetFormat(0);
  twoPlaces.Format = u"0.00";
  xls.SetCellValue(1, 1, TCellValue(u"Example"), -1);
  xls.SetCellValue(2, 2, TCellValue(12.5), xls.AddFormat(twoPlaces));
  xls.SetCellValue(4, 4, TCellValue(u"Own"), -1);
  xls.SetCellValue(5, 5, TCellValue(u"first"), -1);
  xls.AddHyperLink(TXlsCellRange(1, 1, 1, 1), Url(u"https://example.com/"));
  xls.AddHyperLink(TXlsCellRange(2, 2, 2, 2), Url(u"https://example.com/n"));
  xls.AddHyperLink(TXlsCellRange(3, 3, 3, 3), Url(u"https://example.com/empty"));
  xls.AddHyperLink(TXlsCellRange(4, 4, 4, 4),
                   THyperLink::Create(THyperLinkType::URL, u"https://example.com/own", u"Mine", u"", u""));
  xls.AddHyperLink(TXlsCellRange(5, 5, 6, 6), Url(u"https://example.com/range"));
  const std::u16string written[] = {u"Example", u"12.50", u"", u"Mine", u"first"};
  for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
    SCOPED_TRACE(static_cast<int>(format));
    TXlsFile read;
    ReadBack(xls, format, read);
    ASSERT_EQ(read.Get_HyperLinkCount(), 5);
    for (int32_t i = 1; i <= 5; ++i) {
      EXPECT_EQ(read.GetHyperLink(i)->Description, format == TFileFormats::Xls || i == 4 ? written[i - 1] : u"") << i;
      EXPECT_EQ(read.GetHyperLink(i)->Text, xls.GetHyperLink(i)->Text) << i;
    }
  }
  EXPECT_EQ(xls.GetHyperLink(1)->Description, u"");
}

// What a format cannot hold: a link too long for one XLS record refuses the XLS save before its
// first byte; a link past the XLS grid is left out of the XLS save, and a target frame, which XLSX
// has no place for, is left out of the XLSX save, each reported.
TEST(XlsFileHyperlinks, WhatAFormatCannotHoldIsRefusedOrReported) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.AddHyperLink(TXlsCellRange(1, 1, 1, 1), Url(u"http://example.com/" + std::u16string(5000, u'x')));
  morvaine::runtime::TMemoryStream xlsOut;
  const std::u16string message = ErrorOf([&] { xls.Save(xlsOut, TFileFormats::Xls); });
  EXPECT_NE(message.find(u"longer than the maximum"), std::u16string::npos) << morvaine::runtime::Utf16ToUtf8(message);
  EXPECT_EQ(xlsOut.Size(), 0);

  struct TCollect : ISarvexTraceListener {
    std::vector<std::u16string> Members;
    void OnError(const TSarvexErrorInfo& e) override {
      if (const auto* left = dynamic_cast<const TSaveMemberLeftOutError*>(&e)) Members.push_back(left->Member);
    }
  } listener;
  TSarvexTrace::TListenerScope scope(listener);
  xls.SetHyperLink(1, Url(u"http://a"));
  xls.SetHyperLinkCellRange(1, TXlsCellRange(70000, 1, 70000, 1));
  xls.Save(xlsOut, TFileFormats::Xls);
  EXPECT_EQ(listener.Members, std::vector<std::u16string>{u"hyperlink \"A70000\""});
  listener.Members.clear();
  xls.SetHyperLink(1, THyperLink::Create(THyperLinkType::URL, u"http://a", u"", u"frame", u""));
  morvaine::runtime::TMemoryStream xlsxOut;
  xls.Save(xlsxOut, TFileFormats::Xlsx);
  EXPECT_EQ(listener.Members, std::vector<std::u16string>{u"hyperlink target frames"});
}

} // namespace file_XlsFileHyperlinksTest
