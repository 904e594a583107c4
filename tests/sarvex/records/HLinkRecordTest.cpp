// The HLINK and HLINKTOOLTIP records: the body of each kind of link as written and read back,
// bodies other writers produce, bodies that lie about their counts, the screen tip, and a link
// following inserted and deleted cells.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RecordingStream.h"
#include "runtime/Unicode.h"
#include "../core/ErrorOf.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/records/HLinkRecord.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/SheetInfo.h"

using namespace sarvex;
using namespace sarvex::test;
using HLinkBytes = std::vector<uint8_t>;

namespace {

// Everything the link writes (HLINK, then HLINKTOOLTIP), checked against its TotalSize.
HLinkBytes Written(const THLinkRecord& link) {
  TRecordingStream stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  link.SaveToStream(stream, saveData, 0);
  EXPECT_EQ(static_cast<int32_t>(stream.Bytes.size()), link.TotalSize());
  return stream.Bytes;
}

int Word(const HLinkBytes& b, size_t pos) { return b[pos] | (b[pos + 1] << 8); }
uint32_t Cardinal(const HLinkBytes& b, size_t pos) {
  return b[pos] | (b[pos + 1] << 8) | (b[pos + 2] << 16) | (static_cast<uint32_t>(b[pos + 3]) << 24);
}

// The HLINK body of written bytes.
HLinkBytes Body(const HLinkBytes& written) { return HLinkBytes(written.begin() + 4, written.begin() + 4 + Word(written, 2)); }

std::unique_ptr<THLinkRecord> Link(THyperLinkType type, std::u16string text, std::u16string mark = u"",
                                   std::u16string description = u"", std::u16string hint = u"") {
  return THLinkRecord::CreateNew(TXlsCellRange(4, 10, 5, 11),
                                 THyperLink::Create(type, std::move(text), std::move(description), u"", std::move(mark),
                                                    std::move(hint)));
}

void Put16(HLinkBytes& b, int v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(HLinkBytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutUtf16(HLinkBytes& b, std::u16string_view s) {
  for (char16_t c : s) Put16(b, c);
}

// The fixed head of an HLINK body: rectangle, class id, version and flags.
HLinkBytes Head(int flags) {
  HLinkBytes b;
  for (int i = 0; i < 4; ++i) Put16(b, 1);
  for (uint32_t v : {0x79EAC9D0u, 0x11CEBAF9u, 0xAA00828Cu, 0x0BA94B00u}) Put32(b, v);
  Put32(b, 2);
  Put32(b, static_cast<uint32_t>(flags));
  return b;
}
const HLinkBytes UrlMoniker = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11, 0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
const HLinkBytes FileMoniker = {0x03, 0x03, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};

TSheetInfo HLinkRecordContext(int32_t insSheet, int32_t formulaSheet) {
  return TSheetInfo(insSheet, formulaSheet, formulaSheet, nullptr, nullptr, nullptr, nullptr, false);
}

} // namespace

TEST(HLinkRecord, EachKindOfLinkWritesItsFlagsAndReadsBack) {
  const std::u16string cyrillic = u"C:\\\u0414\u0430\u0442\u0430\\book.xls";
  struct TCase {
    THyperLinkType Type;
    std::u16string Text, Mark, Description;
    int Flags, BodyLength;
  };
  const TCase cases[] = {
      // 32 + 16 (moniker id) + 4 + 42 + 2 (URL, a byte count of 44) + 4 + 18 + 2 (mark, 10 characters)
      {THyperLinkType::URL, u"http://www.sheetjs.co", u"Sheet1!A1", u"", 0x000B, 120},
      {THyperLinkType::CurrentWorkbook, u"", u"Sheet2!B2", u"Go", 0x001C, 32 + 10 + 24},
      {THyperLinkType::UNC, u"\\\\server\\share\\a.xls", u"", u"", 0x0103, 32 + 4 + 40 + 2},
      // Two "..\" prefixes become the up-level count; the rest is 10 single-byte characters.
      {THyperLinkType::LocalFile, u"..\\..\\abcdefghij", u"", u"", 0x0001, 32 + 16 + 10 + 35},
      // A rooted path with a letter past U+00FF carries its UTF-16 form too.
      {THyperLinkType::LocalFile, cyrillic, u"", u"", 0x0003,
       32 + 16 + static_cast<int>(cyrillic.size()) + 35 + 2 * static_cast<int>(cyrillic.size()) + 6},
      {THyperLinkType::LocalFile, u"", u"", u"", 0x0001, 32 + 16 + 35},
      // Monikers of an empty path keep their string: the reader expects one.
      {THyperLinkType::UNC, u"", u"", u"", 0x0103, 32 + 4 + 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Type));
    const auto link = Link(c.Type, c.Text, c.Mark, c.Description);
    EXPECT_EQ(link->Get_OptionFlags(), c.Flags);
    const HLinkBytes out = Written(*link);
    ASSERT_EQ(Word(out, 0), 0x01B8);
    const HLinkBytes body = Body(out);
    EXPECT_EQ(static_cast<int>(body.size()), c.BodyLength);
    EXPECT_EQ(link->CalcBiff8Len(), c.BodyLength);
    EXPECT_EQ(out.size(), body.size() + 4); // no tip
    EXPECT_EQ(Word(body, 0), 4);
    EXPECT_EQ(Word(body, 2), 5);
    EXPECT_EQ(Word(body, 4), 10);
    EXPECT_EQ(Word(body, 6), 11);
    EXPECT_EQ(Cardinal(body, 28), static_cast<uint32_t>(c.Flags));
    EXPECT_EQ(link->GetHLinkStream(), HLinkBytes(body.begin() + 8, body.end()));

    const auto read = THLinkRecord::CreateFromBiff8(0x01B8, body);
    EXPECT_EQ(read->GetProperties(), link->GetProperties());
    EXPECT_EQ(read->GetCellRange(), link->GetCellRange());
  }
  // The file moniker's fields: up-level count, single-byte length with its 0, no Unicode part.
  const HLinkBytes body = Body(Written(*Link(THyperLinkType::LocalFile, u"..\\..\\abcdefghij")));
  EXPECT_EQ(Word(body, 48), 2);
  EXPECT_EQ(Cardinal(body, 50), 11u);
  EXPECT_EQ(Cardinal(body, 65), 0xDEADFFFFu);
  EXPECT_EQ(Cardinal(body, 89), 0u);
}

// Readers take an HLINK's display name for the link's text and give the address without one: a
// link without a description of its own is written with the text its cell shows, byte for byte
// as LibreOffice writes "Example" in A1 linked to https://example.com/ (flags 0x17).
TEST(HLinkRecord, ALinkWithoutADescriptionWritesTheTextItsCellShows) {
  const auto hex = [](std::string_view h) {
    HLinkBytes b;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
      b.push_back(static_cast<uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
    return b;
  };
  const HLinkBytes libreOffice =
      hex("b80172000000000000000000d0c9ea79f9bace118c8200aa004ba90b02000000170000000800000045007800"
          "61006d0070006c0065000000e0c9ea79f9bace118c8200aa004ba90b2a000000680074007400700073003a00"
          "2f002f006500780061006d0070006c0065002e0063006f006d002f000000");
  const auto a1 = THLinkRecord::CreateNew(
      TXlsCellRange(0, 0, 0, 0), THyperLink::Create(THyperLinkType::URL, u"https://example.com/", u"", u"", u""));
  TRecordingStream stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  a1->SaveToStream(stream, saveData, 0, u"Example");
  EXPECT_EQ(stream.Bytes, libreOffice);
  EXPECT_EQ(a1->TotalSize(u"Example"), static_cast<int32_t>(libreOffice.size()));
  EXPECT_TRUE(a1->Description.empty()); // written, not kept

  struct TCase {
    std::u16string Own, Shown, Written;
  };
  const std::u16string tooLong(4100, u'x'); // with it the body would pass 8224 bytes
  const TCase cases[] = {
      {u"Mine", u"Example", u"Mine"},           // the link's own description stands
      {u"", u"", u""},                          // an empty cell: no display name, flags 0x03
      {u"", std::u16string(u"a\0b", 3), u"a"}, // readers end the name at a NUL
      {u"", tooLong, u""},                      // a name that does not fit is left out
      {u"Mine", tooLong, u"Mine"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(morvaine::runtime::Utf16ToUtf8(c.Own + u"/" + c.Shown.substr(0, 8)));
    const auto link = THLinkRecord::CreateNew(
        TXlsCellRange(0, 0, 0, 0), THyperLink::Create(THyperLinkType::URL, u"https://example.com/", c.Own, u"", u""));
    EXPECT_EQ(link->DisplayName(c.Shown), c.Written);
    TRecordingStream out;
    link->SaveToStream(out, saveData, 0, c.Shown);
    EXPECT_EQ(static_cast<int32_t>(out.Bytes.size()), link->TotalSize(c.Shown));
    const HLinkBytes body = Body(out.Bytes);
    EXPECT_EQ(Cardinal(body, 28), c.Written.empty() ? 0x03u : 0x17u);
    EXPECT_EQ(THLinkRecord::CreateFromBiff8(0x01B8, body)->Description, c.Written);
  }
}

TEST(HLinkRecord, ReadsWhatOtherWritersPutInTheBody) {
  // A URL whose byte count covers more after its NUL (a serial GUID, as some files carry).
  HLinkBytes url = Head(0x0003);
  url.insert(url.end(), UrlMoniker.begin(), UrlMoniker.end());
  Put32(url, 2 * 6 + 24);
  PutUtf16(url, u"http:");
  Put16(url, 0);
  url.insert(url.end(), 24, 0x41);
  EXPECT_EQ(THLinkRecord::CreateFromBiff8(0x01B8, url)->Text, u"http:");

  // A file moniker whose optional part has key 4 and a second single-byte path: the single-byte
  // path stands, and the text mark after the part is still found.
  HLinkBytes file = Head(0x0009);
  file.insert(file.end(), FileMoniker.begin(), FileMoniker.end());
  Put16(file, 0);
  const std::string path = "..\\..\\a\\Test.xlsx";
  Put32(file, static_cast<uint32_t>(path.size() + 1));
  file.insert(file.end(), path.begin(), path.end());
  file.push_back(0);
  Put32(file, 0xDEADFFFF);
  file.insert(file.end(), 20, 0);
  const std::string mac = ":..:..:a:Test.xlsx";
  Put32(file, static_cast<uint32_t>(mac.size() + 1 + 6));
  Put32(file, static_cast<uint32_t>(mac.size() + 1));
  Put16(file, 4);
  file.insert(file.end(), mac.begin(), mac.end());
  file.push_back(0);
  Put32(file, 3);
  PutUtf16(file, u"A1");
  Put16(file, 0);
  const auto read = THLinkRecord::CreateFromBiff8(0x01B8, file);
  EXPECT_EQ(read->LinkType, THyperLinkType::LocalFile);
  EXPECT_EQ(read->Text, u"..\\..\\a\\Test.xlsx");
  EXPECT_EQ(read->TextMark, u"A1");

  // A moniker of an unknown class is a link into the workbook with no target.
  HLinkBytes other = Head(0x0003);
  other.insert(other.end(), 16, 0x11);
  EXPECT_EQ(THLinkRecord::CreateFromBiff8(0x01B8, other)->LinkType, THyperLinkType::CurrentWorkbook);
}

TEST(HLinkRecord, CountsThatRunPastTheBodyAreRefused) {
  std::vector<HLinkBytes> bad;
  bad.push_back(HLinkBytes(31, 0)); // shorter than the fixed head
  HLinkBytes description = Head(0x0014);
  Put32(description, 0x40000000); // a description of a billion characters
  bad.push_back(description);
  HLinkBytes url = Head(0x0003);
  url.insert(url.end(), UrlMoniker.begin(), UrlMoniker.end());
  Put32(url, 100);
  PutUtf16(url, u"ab");
  bad.push_back(url);
  HLinkBytes moniker = Head(0x0003);
  moniker.insert(moniker.end(), UrlMoniker.begin(), UrlMoniker.begin() + 8); // the class id cut short
  bad.push_back(moniker);
  HLinkBytes file = Head(0x0001);
  file.insert(file.end(), FileMoniker.begin(), FileMoniker.end());
  Put16(file, 0);
  Put32(file, 0xFFFFFFF0); // single-byte path past the body
  bad.push_back(file);
  HLinkBytes mark = Head(0x0008);
  Put32(mark, 5);
  PutUtf16(mark, u"A1");
  bad.push_back(mark);
  for (size_t i = 0; i < bad.size(); ++i)
    EXPECT_EQ(XlsErrorOf([&] { THLinkRecord::CreateFromBiff8(0x01B8, bad[i]); }), XlsErr::ErrExcelInvalid) << i;
  EXPECT_EQ(XlsErrorOf([] { TScreenTipRecord::CreateFromBiff8(0x0800, HLinkBytes(11, 0)); }), XlsErr::ErrExcelInvalid);
}

TEST(HLinkRecord, TheScreenTipIsItsOwnRecordCutTo255Characters) {
  const std::u16string hint(300, u'h');
  auto link = Link(THyperLinkType::URL, u"http://a", u"", u"", hint);
  const HLinkBytes out = Written(*link);
  const size_t tip = 4 + static_cast<size_t>(Word(out, 2));
  ASSERT_EQ(out.size(), tip + 4 + 522);
  EXPECT_EQ(Word(out, tip), 0x0800);
  EXPECT_EQ(Word(out, tip + 2), 522);
  EXPECT_EQ(Word(out, tip + 4), 0x0800);
  EXPECT_EQ(Word(out, tip + 6), 4); // the link's rectangle
  EXPECT_EQ(Word(out, tip + 12), 11);
  const auto read = TScreenTipRecord::CreateFromBiff8(0x0800, HLinkBytes(out.begin() + tip + 4, out.end()));
  EXPECT_EQ(read->Text, std::u16string(255, u'h'));
  EXPECT_EQ(link->GetProperties().Hint, hint); // the model keeps the whole tip

  // A null link drops its tip even when a hint is given, and writes no tip record; its moniker
  // keeps an empty URL, so that it reads back.
  link->SetProperties(THyperLink::Create(THyperLinkType::URL, u"", u"", u"", u"", u"tip"));
  EXPECT_EQ(link->Hint, nullptr);
  const HLinkBytes empty = Written(*link);
  EXPECT_EQ(empty.size(), 4u + 32u + 16u + 6u);
  EXPECT_EQ(THLinkRecord::CreateFromBiff8(0x01B8, Body(empty))->GetProperties(), THyperLink::Null());
  link->SetProperties(THyperLink::Create(THyperLinkType::URL, u"http://b", u"", u"", u"", u"new"));
  ASSERT_NE(link->Hint, nullptr);
  EXPECT_EQ(link->Hint->Text, u"new");
  const auto copy = link->CloneLink();
  link->Hint->Text = u"changed";
  EXPECT_EQ(copy->Hint->Text, u"new");
}

TEST(HLinkRecord, WhatCannotBeWrittenIsRefusedBeforeAByte) {
  auto link = Link(THyperLinkType::URL, u"http://a");
  link->LinkType = static_cast<THyperLinkType>(7);
  EXPECT_EQ(XlsErrorOf([&] { link->TotalSize(); }), XlsErr{78});
  // A body past the BIFF8 record limit.
  link = Link(THyperLinkType::URL, u"http://" + std::u16string(5000, u'x'));
  TRecordingStream stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(XlsErrorOf([&] { link->SaveToStream(stream, saveData, 0); }), XlsErr{60});
  EXPECT_TRUE(stream.Bytes.empty());
}

TEST(HLinkRecord, FollowsInsertedAndDeletedCellsOfItsOwnSheet) {
  const int32_t maxCol = TVevConsts::Get_Max_Columns();
  const TSheetInfo self = HLinkRecordContext(0, 0);
  struct TCase {
    TXlsCellRange Range;
    int32_t Rows, Cols;
    struct {
      int32_t R1, R2;
    } Before, After;
  };
  const TCase cases[] = {
      {TXlsCellRange(4, 0, 4, maxCol), 3, 0, {9, 11}, {12, 14}},  // below the insertion: moves
      {TXlsCellRange(4, 0, 4, maxCol), 3, 0, {0, 3}, {0, 3}},     // above it: stays
      {TXlsCellRange(4, 0, 4, maxCol), 3, 0, {2, 6}, {2, 9}},     // across it: grows
      {TXlsCellRange(4, 0, 8, maxCol), -1, 0, {6, 19}, {4, 14}},  // first row stops at the deleted block
  };
  for (const TCase& c : cases) {
    THLinkRecord link;
    link.FirstRow = c.Before.R1;
    link.LastRow = c.Before.R2;
    link.ArrangeInsertRange(c.Range, c.Rows, c.Cols, self);
    EXPECT_EQ(link.FirstRow, c.After.R1);
    EXPECT_EQ(link.LastRow, c.After.R2);
  }
  // Columns outside the block, or another sheet's change, leave it alone.
  THLinkRecord link;
  link.FirstRow = link.LastRow = 9;
  link.FirstCol = 2;
  link.LastCol = 5;
  link.ArrangeInsertRange(TXlsCellRange(4, 3, 4, 9), 2, 0, self);
  link.ArrangeInsertRange(TXlsCellRange(4, 0, 4, maxCol), 2, 0, HLinkRecordContext(1, 0));
  EXPECT_EQ(link.FirstRow, 9);
  // Pushed past the last row: the row error, and nothing changes.
  link.FirstRow = link.LastRow = TVevConsts::Get_Max_Rows() - 1;
  EXPECT_EQ(XlsErrorOf([&] { link.ArrangeInsertRange(TXlsCellRange(0, 0, 0, maxCol), 2, 0, self); }), XlsErr{49});
  EXPECT_EQ(link.FirstRow, TVevConsts::Get_Max_Rows() - 1);
}

TEST(HLinkRecord, SortsByFirstRowThenFirstColumn) {
  THLinkRecord a, b, c;
  a.FirstRow = 0;
  b.FirstRow = 2;
  c.FirstRow = 2;
  c.FirstCol = 3;
  EXPECT_LT(a.CompareTo(b), 0);
  EXPECT_LT(b.CompareTo(c), 0);
  EXPECT_GT(c.CompareTo(a), 0);
  EXPECT_EQ(b.CompareTo(b), 0);
}
