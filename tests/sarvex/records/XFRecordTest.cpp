/*
 * Checks XF records from loading through the format lists to the written table. Most tests build a
 * TXFStore, fill its style and cell lists from BIFF bodies or from formats, then save and compare
 * bytes, positions and sizes. The lists count style and cell formats apart, while the written
 * table mixes them: Normal at 0, outline styles at 1 to 14, the first cell format at 15, then the
 * other styles and the other cell formats. Many expected numbers follow from that layout. The
 * later tests cover extension records, the colour palette and Pocket Excel.
 */
#include "sarvex/records/XFRecord.h"

#include <gtest/gtest.h>

#include "sarvex/records/PxlSaveData.h"
#include "sarvex/records/PxlStream.h"

#include "RecordingStream.h"
#include "../workbook/XFStore.h"
#include "../core/FakeWorkbook.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/records/XFCRCRecord.h"
#include "sarvex/records/XFExtRecord.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/workbook/WorkbookGlobals.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;
using sarvex::test::TXFStore;

namespace {

using TBody = std::vector<uint8_t>;

// Takes ints and keeps the low byte of each, so that calls can mix literals with computed values
// such as a format index without narrowing errors.
TBody Body(std::initializer_list<int> bytes) {
  TBody b;
  for (int v : bytes) b.push_back(static_cast<uint8_t>(v));
  return b;
}

// Style XF of a number-format style (font 1, the given format, only the number format its own).
TBody NumberStyle(int format) {
  // Bytes 4 and 5 hold 0xFFF5: the style bit 4 and parent 0xFFF. In byte 9 a style XF clears the
  // bit of a group it owns, so 0xF8 clears only the number format's bit, 0x04.
  return Body({0x01, 0x00, format, 0x00, 0xF5, 0xFF, 0x20, 0x00, 0x00, 0xF8, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0x20});
}

// The XF bodies of a workbook as the 2003 application writes it.
std::vector<TBody> V2003Table() {
  const TBody defaultOutline(TXFRecord::DefaultOutlineBody.begin(), TXFRecord::DefaultOutlineBody.end());
  std::vector<TBody> table;
  table.push_back(Body({0, 0, 0, 0, 0xF5, 0xFF, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0x20}));
  // Positions 1 to 14 are the outline styles. They differ only in the font: 1 for the first two, 2
  // for the next two, 0 for the rest.
  for (int i = 1; i <= 14; ++i) {
    TBody b = defaultOutline;
    b[0] = i <= 2 ? 1 : i <= 4 ? 2 : 0;
    table.push_back(b);
  }
  // Position 15 is the first cell XF: its bytes 4 and 5 hold 0x0001, without the style bit and
  // with parent 0. The five number styles then take 16 to 20, which makes 21 bodies.
  table.push_back(Body({0, 0, 0, 0, 0x01, 0x00, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0x20}));
  for (int format : {0x2B, 0x29, 0x2C, 0x2A, 0x09}) table.push_back(NumberStyle(format));
  return table;
}

// The bodies of the XF records in a written stream, in order, up to the first other record.
std::vector<TBody> XFBodies(const std::vector<uint8_t>& bytes, size_t& end) {
  std::vector<TBody> bodies;
  size_t pos = 0;
  // Ends at the first record with another id or when fewer than four bytes are left for a header.
  // The caller gets that offset in end and can tell whether anything follows the XF records.
  while (pos + 4 <= bytes.size() && bytes[pos] == 0xE0 && bytes[pos + 1] == 0) {
    const size_t size = bytes[pos + 2] | (bytes[pos + 3] << 8);
    bodies.emplace_back(bytes.begin() + static_cast<long>(pos) + 4, bytes.begin() + static_cast<long>(pos + 4 + size));
    pos += 4 + size;
  }
  end = pos;
  return bodies;
}

// A store's XF table as its save writes it: the stream, the style positions, the outline XFs
// added and the bodies of the XF records.
struct TSavedTable {
  TRecordingStream Stream;
  std::vector<int32_t> StyleMap;
  int32_t Outlines = 0;
  std::vector<TBody> Bodies;
  size_t End = 0;
};

// Parses the XF records right after the save, so Bodies and End always belong to the bytes in
// Stream. Use a fresh TSavedTable for each save, since the bytes of a second one would land behind
// the first.
void SaveTable(TXFStore& store, TSavedTable& saved) {
  store.StyleXF.SaveAllToStream(saved.Stream, store.Globals, store.CellXF, saved.StyleMap, saved.Outlines);
  saved.Bodies = XFBodies(saved.Stream.Bytes, saved.End);
}

// The map has to receive the records in file order, because a record's position in the file is
// what it is later looked up by. Each record lands in the style or the cell list according to its
// style bit.
void LoadTable(TXFStore& store, const std::vector<TBody>& table) {
  TBiff8XFMap map(store.StyleXF, store.CellXF);
  for (const TBody& body : table) map.Add(TXFRecord::LoadFromBiff8(body, store.Borders, store.Patterns, &map));
}

// Keeps the kinds of the reported errors in order, so a test can check both what was reported and
// how often. It hears nothing until a TListenerScope registers it.
class TCollect : public ISarvexTraceListener {
public:
  void OnError(const TSarvexErrorInfo& info) override { Kinds.push_back(info.ErrorKind()); }
  std::vector<SarvexError> Kinds;
};

} // namespace

TEST(XFRecordTest, DefaultOutlineAndItsChecksum) {
  TRecordingStream stream;
  uint32_t crc = 0;
  TXFRecord::SaveDefaultOutline(stream, crc);
  const TBody expected = Body({0xE0, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20, 0x00,
                               0x00, 0xF4, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x20});
  EXPECT_EQ(stream.Bytes, expected);
  // The same value as the checksum of the 20 body bytes alone: the four header bytes are written
  // but not summed.
  EXPECT_EQ(crc, 0x80B1252Eu);

  // Read back it is a style format with parent 0xFFF, fill none and automatic colours, and it
  // writes the same body.
  TXFStore store;
  auto record = TXFRecord::LoadFromBiff8(TXFRecord::DefaultOutlineBody, store.Borders, store.Patterns, nullptr);
  EXPECT_TRUE(record->IsStyle);
  // 0xFFF5 shifted right by four is 0xFFF, the parent that marks a style XF.
  EXPECT_EQ(record->Parent, TXFRecord::StyleParent);
  // Byte 9 is 0xF4, with the font bit 0x08 clear and the number format bit 0x04 set. In a style XF
  // the clear bit loads as true and the set one as false.
  EXPECT_TRUE(record->LinkedStyle.FontFromStyle);
  EXPECT_FALSE(record->LinkedStyle.NumberFormatFromStyle);
  EXPECT_EQ(record->VAlignment(), TVVevAlignment::Bottom);
  EXPECT_EQ(record->SaveToBiff8(nullptr, &store.Globals, {}),
            TBody(TXFRecord::DefaultOutlineBody.begin(), TXFRecord::DefaultOutlineBody.end()));
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  // A lone XF record can't be written through the general record interface; bodies come from
  // SaveToBiff8 and the table from the list. Its size is still known: 4 + 20 bytes.
  EXPECT_THROW(record->SaveToStream(stream, saveData, 0), ESarvexException);
  EXPECT_EQ(record->TotalSize(), 24);
}

TEST(XFRecordTest, V2003TableIsWrittenExactly) {
  TXFStore store;
  const std::vector<TBody> table = V2003Table();
  LoadTable(store, table);
  // Of the 21 bodies only position 15 is a cell format. The styles behind it therefore close up in
  // the list: file position 16 becomes style format 15.
  ASSERT_EQ(store.StyleXF.Get_Count(), 20);
  ASSERT_EQ(store.CellXF.Get_Count(), 1);
  store.Styles.SetStyle(u"Normal", 0);
  const char16_t* names[] = {u"Comma", u"Comma [0]", u"Currency", u"Currency [0]", u"Percent"};
  // List indexes, not file positions: Comma, at 16 in the file, is style format 15.
  for (int i = 0; i < 5; ++i) store.Styles.SetStyle(names[i], 15 + i);
  // Has to run before the save. The loaded formats 1 to 14 then count as the outline styles and
  // keep their positions, and the save adds no outline XFs of its own.
  store.Styles.AddBiff8Outlines();

  TRecordingStream stream;
  std::vector<int32_t> styleMap;
  int32_t outlines = -1;
  store.StyleXF.SaveAllToStream(stream, store.Globals, store.CellXF, styleMap, outlines);
  size_t end = 0;
  EXPECT_EQ(XFBodies(stream.Bytes, end), table);
  EXPECT_EQ(end, stream.Bytes.size());  // nothing needs an extension: no XFCRC, no XFEXT
  EXPECT_EQ(outlines, 0);
  // Style format 15 moves up by one, because position 15 belongs to the first cell format.
  EXPECT_EQ(styleMap[15], 16);
  EXPECT_EQ(store.StyleXF.SizeWithXFExt(store.Globals, store.CellXF), 21 * 24);

  // Cells of format 0 stand on XF 15; the first format added stands at 21.
  TVevFormat format = store.CellXF.Get_Item(0)->VevFormat(store.Styles, store.Fonts, store.Formats, store.Borders,
                                                          store.Patterns);
  format.Format = u"0.000";
  const int32_t added = store.CellXF.AddFormat(std::make_unique<TXFRecord>(format, false, store.Globals, true));
  EXPECT_EQ(added, 1);
  TRecordingStream again;
  store.StyleXF.SaveAllToStream(again, store.Globals, store.CellXF, styleMap, outlines);
  const std::vector<TBody> written = XFBodies(again.Bytes, end);
  // 20 style formats and two cell formats. Cell format 0 stays at 15, so the new one comes last,
  // at 21.
  ASSERT_EQ(written.size(), 22u);
  EXPECT_EQ(written[21][2] | (written[21][3] << 8), store.Formats.AddFormat(u"0.000"));
  EXPECT_EQ((written[21][4] | (written[21][5] << 8)) >> 4, 0);  // parent: Normal at position 0
}

// Follows the layout for a workbook that has only some of the styles: missing outline positions
// are filled with default XFs, and the style map and the outline count lead back from list indexes
// to written positions.
TEST(XFRecordTest, MinimalWorkbookFillsTheOutlinePositions) {
  TXFStore store;
  TXFRecordList::EnsureMinimumCellXFs(store.Globals);  // creates the Normal style on demand
  TXFRecordList::EnsureMinimumStyles(store.Globals);
  ASSERT_EQ(store.StyleXF.Get_Count(), 1);
  ASSERT_EQ(store.CellXF.Get_Count(), 1);
  TVevFormat bold = TVevFormat::CreateStandard2007();
  bold.Font.Style = TVevFontStyles::Bold;
  store.CellXF.AddFormat(std::make_unique<TXFRecord>(bold, false, store.Globals, true));
  // A row-level-2 outline style takes position 3; a user style goes to 16.
  TVevFormat style = TVevFormat::CreateStandard2007();
  style.IsStyle = true;
  // Becomes style format 1, and the user style below becomes style format 2; Normal is 0.
  store.Styles.SetStyle(u"RowLevel_2", store.Globals.AddStyleFormat(
                                           std::make_unique<TXFRecord>(style, false, store.Globals, false)));
  style.Rotation = 45;
  store.Styles.SetStyle(u"Mine", store.Globals.AddStyleFormat(
                                     std::make_unique<TXFRecord>(style, false, store.Globals, false)));

  TSavedTable saved;
  SaveTable(store, saved);
  const std::vector<TBody>& bodies = saved.Bodies;
  // Normal and 14 outline positions make 15, then come cell format 0, the user style at 16 and the
  // bold cell format at 17.
  ASSERT_EQ(bodies.size(), 18u);
  // One of the 14 outline positions is taken by the workbook's own RowLevel_2, so 13 are added.
  EXPECT_EQ(saved.Outlines, 13);
  EXPECT_EQ(saved.StyleMap, (std::vector<int32_t>{0, 3, 16}));
  // Cell records find the written positions through the save data.
  TWorkbookGlobals workbookGlobals;
  workbookGlobals.StyleFormatCount = store.StyleXF.Get_Count();
  TSaveData saveData(0, nullptr, nullptr, &workbookGlobals, 0);
  // Both the style format count and the number of added outlines are needed here: without either
  // one, cell format 1 would get a position too low. Cell format 0 is the exception and stays at
  // 15.
  saveData.XFOffsets[0] = saved.Outlines;
  EXPECT_EQ(saveData.GetBiff8FromCellXF(0), 15);
  EXPECT_EQ(saveData.GetBiff8FromCellXF(1), 17);
  EXPECT_EQ(bodies[16][7], 45);               // the user style
  EXPECT_EQ(bodies[17][4] & 4, 0);            // cell format 1 at 1 + 3 styles + 13 outlines
  // In a cell XF a set bit means the group is the cell's own, the reverse of a style XF. Bold
  // differs from the Normal style's font, so the font bit is set.
  EXPECT_EQ(bodies[17][9] & 0x08, 0x08);      // its own font
  EXPECT_EQ(store.StyleXF.SizeWithXFExt(store.Globals, store.CellXF), static_cast<int32_t>(saved.Stream.Bytes.size()));
}

TEST(XFRecordTest, CellFormatsWithoutStyleFormatsStartAtTheirPosition) {
  // A package may hold cell formats and no style format: position 0 gets the Normal style's XF, so
  // that the first cell format is at 15, where cells look for it, and each cell format is all its own.
  TXFStore store;
  TVevFormat plain = TVevFormat::CreateStandard2007();
  // Becomes cell format 0 without EnsureMinimumCellXFs, which would have created the Normal style
  // and with it a style format.
  store.CellXF.AddFormat(std::make_unique<TXFRecord>(plain, false, store.Globals, false));
  plain.Format = u"0";
  store.CellXF.AddFormat(std::make_unique<TXFRecord>(plain, false, store.Globals, false));
  ASSERT_EQ(store.StyleXF.Get_Count(), 0);

  TSavedTable saved;
  SaveTable(store, saved);
  const std::vector<TBody>& bodies = saved.Bodies;
  // Fifteen style XFs, none of which come from the style list, and the two cell formats.
  ASSERT_EQ(bodies.size(), 17u);
  EXPECT_EQ(bodies[0][4] & 4, 4);  // a style XF
  TWorkbookGlobals workbookGlobals;
  workbookGlobals.StyleFormatCount = store.StyleXF.Get_Count();
  TSaveData saveData(0, nullptr, nullptr, &workbookGlobals, 0);
  // With no style formats to count, the added XFs alone must carry cell format 1 to position 16: 1
  // + 0 + 15. The Normal XF put at position 0 is therefore part of this number.
  saveData.XFOffsets[0] = saved.Outlines;
  for (int32_t cell : {0, 1}) {
    const int32_t position = saveData.GetBiff8FromCellXF(cell);
    ASSERT_EQ(position, 15 + cell);
    EXPECT_EQ(bodies[static_cast<size_t>(position)][4] & 4, 0);        // a cell XF
    EXPECT_EQ(bodies[static_cast<size_t>(position)][2], cell) << cell;  // General, then "0" (built-in 1)
    // The upper six bits of byte 9 stand for the six attribute groups. All of them are set, so
    // each group is read from the cell XF itself.
    EXPECT_EQ(bodies[static_cast<size_t>(position)][9] & 0xFC, 0xFC) << cell; // no style to take a group from
  }
  EXPECT_EQ(store.StyleXF.SizeWithXFExt(store.Globals, store.CellXF), static_cast<int32_t>(saved.Stream.Bytes.size()));
}

// RowLevel_1 and ColLevel_1 have fixed places, 1 and 2, but here share one style format, which can
// stand at only one of them. The other place needs a second XF with the same body.
TEST(XFRecordTest, TwoOutlineStylesOnOneStyleFormatGetACopy) {
  TXFStore store;
  TXFRecordList::EnsureMinimumCellXFs(store.Globals);
  TVevFormat style = TVevFormat::CreateStandard2007();
  style.IsStyle = true;
  style.Indent = 3;
  const int32_t shared =
      store.Globals.AddStyleFormat(std::make_unique<TXFRecord>(style, false, store.Globals, false));
  store.Styles.SetStyle(u"RowLevel_1", shared);
  store.Styles.SetStyle(u"ColLevel_1", shared);

  TSavedTable saved;
  ASSERT_NO_THROW(SaveTable(store, saved));
  const std::vector<TBody>& bodies = saved.Bodies;
  ASSERT_EQ(bodies.size(), 16u);
  EXPECT_EQ(saved.Outlines, 13);  // 12 default outline XFs and the copy
  // Both places must show the style. The indent of 3, read from the low four bits of byte 8,
  // proves that they hold the shared format and not two default outline XFs.
  EXPECT_EQ(bodies[1], bodies[2]);
  EXPECT_EQ(bodies[1][8] & 15, 3);
  // The size is worked out without writing, so it has to count the extra copy as well; otherwise
  // it would fall 24 bytes short.
  EXPECT_EQ(static_cast<int32_t>(saved.Stream.Bytes.size()), store.StyleXF.SizeWithXFExt(store.Globals, store.CellXF));
}

// Each block changes one part of a common base format, so a failure points at the part that was
// lost. Every format goes into the list, is read back and is added again.
TEST(XFRecordTest, FormatsRoundTripWithoutDuplicates) {
  TXFStore store;
  TXFRecordList::EnsureMinimumCellXFs(store.Globals);
  std::vector<TVevFormat> formats;
  const TVevFormat base = TVevFormat::CreateStandard2007();
  {
    TVevFormat f = base.Clone();
    f.Font = TVevFont::Create(u"Courier New", 240, TExcelColor::FromIndex(3), TVevFontStyles::Italic,
                              TVevUnderline::Double, 0, 0, TFontScheme::None);
    formats.push_back(f);
  }
  {
    TVevFormat f = base.Clone();
    f.Borders = TVevBorders::Create();
    f.Borders.Left = TVevOneBorder::Create(TVevBorderStyle::Thin, TExcelColor::FromIndex(10));
    f.Borders.Diagonal = TVevOneBorder::Create(TVevBorderStyle::Dashed, TExcelColor::FromIndex(2));
    f.Borders.DiagonalStyle = TVevDiagonalBorder::Both;
    formats.push_back(f);
  }
  {
    TVevFormat f = base.Clone();
    f.FillPattern.Pattern = TVevPatternStyle::DarkGrid;
    f.FillPattern.FgColor = TExcelColor::FromIndex(5);
    f.FillPattern.BgColor = TExcelColor::FromIndex(6);
    formats.push_back(f);
  }
  {
    TVevFormat f = base.Clone();
    f.HAlignment = THVevAlignment::Right;
    f.VAlignment = TVVevAlignment::Center;
    f.WrapText = true;
    f.Rotation = 135;
    f.Indent = 4;
    f.ReadingOrder = TVevReadingOrder::RightToLeft;
    formats.push_back(f);
  }
  {
    TVevFormat f = base.Clone();
    f.Locked = false;
    f.Hidden = true;
    f.Format = u"#,##0.00 \"EUR\"";
    formats.push_back(f);
  }
  std::vector<int32_t> indexes;
  for (const TVevFormat& f : formats)
    indexes.push_back(store.CellXF.AddFormat(std::make_unique<TXFRecord>(f, false, store.Globals, true)));
  // Index 0 is already taken by the format that EnsureMinimumCellXFs made.
  EXPECT_EQ(indexes, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  for (size_t i = 0; i < formats.size(); ++i) {
    SCOPED_TRACE(i);
    const TVevFormat back = store.CellXF.Get_Item(indexes[i])
                                ->VevFormat(store.Styles, store.Fonts, store.Formats, store.Borders, store.Patterns);
    // Adding what came back finds the same format: nothing is added.
    EXPECT_EQ(store.CellXF.AddFormat(std::make_unique<TXFRecord>(back, false, store.Globals, true)), indexes[i]);
    EXPECT_EQ(back.Font, formats[i].Font);
    // The base format may have null borders, but what is read back has an empty set, so null is
    // compared as TVevBorders::Create().
    EXPECT_TRUE(back.Borders.Equals(formats[i].Borders.IsNull() ? TVevBorders::Create() : formats[i].Borders));
    EXPECT_TRUE(back.FillPattern.Equals(formats[i].FillPattern));
    EXPECT_EQ(back.Format, formats[i].Format);
    EXPECT_EQ(back.Rotation, formats[i].Rotation);
    EXPECT_EQ(back.Indent, formats[i].Indent);
    EXPECT_EQ(back.ReadingOrder, formats[i].ReadingOrder);
    EXPECT_EQ(back.Locked, formats[i].Locked);
    EXPECT_EQ(back.Hidden, formats[i].Hidden);
    EXPECT_EQ(back.Parent, u"Normal");
  }
  // One minimum format and the five added. The second round of AddFormat calls found its match
  // each time.
  EXPECT_EQ(store.CellXF.Get_Count(), 6);
}

// The lookup from a format's value to its position must keep up with edits and deletions, even
// while two positions hold equal formats.
TEST(XFRecordTest, CacheFollowsChangesAndDeletions) {
  TXFStore store;
  TXFRecordList::EnsureMinimumCellXFs(store.Globals);
  TVevFormat f = TVevFormat::CreateStandard2007();
  f.Indent = 1;
  store.CellXF.AddFormat(std::make_unique<TXFRecord>(f, false, store.Globals, true));
  f.Indent = 2;
  store.CellXF.AddFormat(std::make_unique<TXFRecord>(f, false, store.Globals, true));
  // Changing 2 in place to the value of 1 makes the lookup find 2.
  store.CellXF.InvalidateCache(2, [](TXFRecord& r) { r.Alignment.Indent = 1; });
  int32_t position = -1;
  EXPECT_TRUE(store.CellXF.FindFormat(*store.CellXF.Get_Item(1), position));
  EXPECT_EQ(position, 2);
  // Deleting 2 points the value back at 1; deleting 0 moves it to 0.
  store.CellXF.Delete(2);
  // Position 2 had taken over the shared value. Its deletion must hand the value back to position
  // 1, which still holds it, rather than drop it.
  EXPECT_TRUE(store.CellXF.FindFormat(*store.CellXF.Get_Item(1), position));
  EXPECT_EQ(position, 1);
  store.CellXF.Delete(0);
  // The format that was at 1 has moved down to 0, so the stored position has to move with it.
  EXPECT_TRUE(store.CellXF.FindFormat(*store.CellXF.Get_Item(0), position));
  EXPECT_EQ(position, 0);
}

TEST(XFRecordTest, StyleChangesReachTheirCellFormats) {
  TXFStore store;
  TXFRecordList::EnsureMinimumCellXFs(store.Globals);
  TVevFormat style = TVevFormat::CreateStandard2007();
  style.IsStyle = true;
  style.HAlignment = THVevAlignment::Center;
  const int32_t good = store.Globals.AddStyleFormat(std::make_unique<TXFRecord>(style, false, store.Globals, false));
  store.Styles.SetStyle(u"Good", good);
  TVevFormat cell = TVevFormat::CreateStandard2007();
  cell.Parent = u"Good";
  cell.LinkedStyle.AutoLinks = false;  // every group follows the style
  const int32_t onGood = store.CellXF.AddFormat(std::make_unique<TXFRecord>(cell, false, store.Globals, true));
  EXPECT_EQ(store.CellXF.Get_Item(onGood)->Parent, good);
  // With false, the style's values are copied into the cell formats whose parent is that style:
  // its centred alignment arrives in the cell format, which was made without one.
  store.CellXF.UpdateChangedStyleInCellXF(good, store.StyleXF.Get_Item(good), false);
  EXPECT_EQ(store.CellXF.Get_Item(onGood)->HAlignment(), THVevAlignment::Center);
  // With true, the cell formats on the style are cut loose from it and get parent 0, the Normal
  // style.
  store.CellXF.UpdateChangedStyleInCellXF(good, store.StyleXF.Get_Item(good), true);
  EXPECT_EQ(store.CellXF.Get_Item(onGood)->Parent, 0);
  EXPECT_EQ(store.CellXF.Get_Item(0)->Parent, 0);
}

// Small checks on single fields of a body, mostly at the limits of what a field can hold.
TEST(XFRecordTest, BodiesOfSingleFields) {
  TXFStore store;
  TXFRecordList::EnsureMinimumCellXFs(store.Globals);
  TVevFormat f = TVevFormat::CreateStandard2007();
  f.Indent = 20;
  f.Borders = TVevBorders::Create();
  f.Borders.Left = TVevOneBorder::Create(TVevBorderStyle::Thin, TExcelColor::FromBiff8ColorIndex(0));
  f.Borders.Right = TVevOneBorder::Create(TVevBorderStyle::None, TExcelColor::FromBiff8ColorIndex(0));
  TXFRecord record(f, false, store.Globals, true);
  const TBody body = record.SaveToBiff8(nullptr, &store.Globals, std::vector<int32_t>{0});
  // The body has four bits for the indent, so 15 is the most it can say. The real value goes into
  // an extension, which is why the record needs one below.
  EXPECT_EQ(body[8] & 15, 15);                    // indent 20 written as 15
  EXPECT_EQ(body[12] & 0x7F, 0x40);               // a drawn side of index 0 becomes 0x40
  // The right side's colour is seven bits across two bytes: the lowest is the top bit of byte 12,
  // the other six are the low bits of byte 13.
  EXPECT_EQ((body[12] >> 7 | body[13] << 1) & 0x7F, 0);  // a side without a line keeps 0
  EXPECT_NE(body[17] & 0x02, 0);                  // an extension follows
  EXPECT_TRUE(record.NeedsXFExt(store.Globals));
  // The version in the globals decides too: the same record, indent and all, needs no extension
  // once this is 1.
  store.Globals.XlsBiffVersion = 1;
  EXPECT_FALSE(record.NeedsXFExt(store.Globals));

  // BIFF5 orientation codes.
  for (auto [code, rotation] : {std::pair{1, 255}, {2, 90}, {3, 180}}) {
    // A BIFF5 body has 16 bytes, against 20 in BIFF8, and the orientation code is in byte 7.
    TBody b5(16, 0);
    b5[7] = static_cast<uint8_t>(code);
    EXPECT_EQ(TXFRecord::LoadFromBiff5(b5, store.Borders, store.Patterns, nullptr)->Rotation(), rotation);
  }
  TXFRecord wraps(f, false, store.Globals, true);
  // Rotation 255 is stacked text. It counts as wrapping even though the format never set WrapText
  // and the alignment asked about is left.
  wraps.Alignment.Rotation = 255;
  EXPECT_TRUE(wraps.Wraps(THVevAlignment::Left));
  // Font index 5 is list position 4; past the end is font 0.
  wraps.FontIndex = 5;
  EXPECT_EQ(wraps.GetActualFontIndex(store.Fonts), 4);
  wraps.FontIndex = 99;
  EXPECT_EQ(wraps.GetActualFontIndex(store.Fonts), 0);
  // Copies link every group again and compare equal apart from that.
  wraps.LinkedStyle.FontFromStyle = false;
  auto copy = wraps.DoCopyTo(nullptr);
  EXPECT_TRUE(static_cast<TXFRecord*>(copy.get())->LinkedStyle.FontFromStyle);
  wraps.FgColorCache.CachedIndex = 12;
  EXPECT_TRUE(wraps.Equals(wraps.MemberwiseClone().get()));
  // One byte less than a BIFF8 body must raise instead of being read past its end.
  EXPECT_THROW(TXFRecord::LoadFromBiff8(TBody(19, 0), store.Borders, store.Patterns, nullptr), ESarvexException);
}

TEST(XFRecordTest, KeptXmlIsOwnedCopiedAndCompared) {
  TXFStore store;
  TXFRecordList::EnsureMinimumCellXFs(store.Globals);
  const TVevFormat f = TVevFormat::CreateStandard2007();
  TXFRecord kept(f, false, store.Globals, true);
  const TXFRecord plain(f, false, store.Globals, true);
  // Adding null is allowed and creates no container, so the record still equals one that never had
  // any XML.
  kept.AddFutureStorage(nullptr);
  EXPECT_EQ(kept.FutureStorage, nullptr);
  EXPECT_TRUE(kept.Equals(&plain));

  kept.AddFutureStorage(std::make_unique<TFutureStorageRecord>(u"<extLst><ext uri=\"a\"/></extLst>"));
  kept.AddFutureStorage(std::make_unique<TFutureStorageRecord>(u"<b/>"));
  ASSERT_EQ(kept.FutureStorage->Count(), 2);
  // Checked both ways round, since either side may be the one with a null container.
  EXPECT_FALSE(kept.Equals(&plain));
  EXPECT_FALSE(plain.Equals(&kept));
  EXPECT_TRUE(kept.Equals(&kept));
  // Equal records still hash alike. Records that differ only in their kept XML share a hash and
  // are told apart by Equals.
  EXPECT_EQ(kept.GetHashCode(), plain.GetHashCode()); // the hash leaves the kept XML out

  // Both ways of copying must give the copy a container of its own, with the fragments in the same
  // order. A shared one would let a change to one record show up in the other.
  for (const auto& copy : {kept.DoCopyTo(nullptr), kept.MemberwiseClone()}) {
    const auto& c = static_cast<const TXFRecord&>(*copy);
    ASSERT_NE(c.FutureStorage, nullptr);
    EXPECT_NE(c.FutureStorage.get(), kept.FutureStorage.get());
    ASSERT_EQ(c.FutureStorage->Count(), 2);
    EXPECT_EQ(c.FutureStorage->Item(1).Xml(), u"<b/>");
    // Kept fragments compare by identity: a copy holds fragments of its own.
    EXPECT_FALSE(c.Equals(&kept));
  }
  EXPECT_EQ(static_cast<const TXFRecord&>(*plain.DoCopyTo(nullptr)).FutureStorage, nullptr);
}

TEST(XFRecordTest, MapOfAFileBeingRead) {
  TXFStore store;
  std::vector<TBody> table = V2003Table();
  // Shifts the whole table by one: cell formats now stand at 0 and 16, style formats at 1 to 15
  // and 17 to 21. File positions and list indexes differ nearly everywhere, so mixing them up
  // shows.
  table.insert(table.begin(), table[15]);  // position 0 a cell format
  TBiff8XFMap map(store.StyleXF, store.CellXF);
  for (const TBody& body : table) map.Add(TXFRecord::LoadFromBiff8(body, store.Borders, store.Patterns, &map));
  EXPECT_EQ(map.GetCellXF2007(0), 0);
  EXPECT_EQ(map.GetCellXF2007(16), 1);
  // A lookup of the wrong kind, or outside the table, answers 0 and doesn't raise, so a damaged
  // index leads to the first format.
  EXPECT_EQ(map.GetCellXF2007(1), 0);   // a style format
  EXPECT_EQ(map.GetCellXF2007(99), 0);  // outside
  // The two cell formats at 0 and 16 come before it, so 17 - 2 = 15.
  EXPECT_EQ(map.GetStyleXF2007(17), 15);
  EXPECT_EQ(map.GetStyleXF2007(16), 0);  // a cell format
  bool isStyle = false;
  // Looks in both lists and tells through isStyle which one the index belongs to: position 3 is
  // the third style format, index 2.
  EXPECT_EQ(map.GetXF2007(3, isStyle), 2);
  EXPECT_TRUE(isStyle);
}

TEST(XFRecordTest, ExtensionPropertiesAreWrittenAsTheRecordSays) {
  TXFStore store;
  TXFRecordList::EnsureMinimumCellXFs(store.Globals);
  TVevFormat f = TVevFormat::CreateStandard2007();
  // A font that needs no extension of its own, so the fill colour stays the only property.
  f.Font = TVevFont::Create();
  f.FillPattern.Pattern = TVevPatternStyle::Solid;
  f.FillPattern.FgColor = TExcelColor::FromArgb(0x11, 0x22, 0x33);
  TXFRecord record(f, false, store.Globals, true);
  int32_t count = 0;
  // 20 fixed bytes and one colour property of 20. The four bytes of the record header are not part
  // of it, though SaveXFExt writes them too.
  EXPECT_EQ(record.XFExtLen(store.Globals, count), 40);
  EXPECT_EQ(count, 1);
  TRecordingStream stream;
  record.SaveXFExt(21, stream, store.Globals);
  const TBody expected = Body({0x7D, 0x08, 40, 0, 0x7D, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 21, 0, 0, 0, 1, 0,
                               4, 0, 20, 0, 2, 0, 0, 0, 0x11, 0x22, 0x33, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(stream.Bytes, expected);

  // Tints, halves to the even neighbour.
  for (auto [tint, word] : {std::pair{0.5, 16384}, {1.0, 32767}, {1.5, 32767}, {-1.5, -32767}, {-0.25, -8192}})
    EXPECT_EQ(TXFRecord::TintWord(tint), word) << tint;

  // Indents: 255 writes 250, 16 writes 16, 15 writes none.
  for (auto [indent, written] : {std::pair{255, 250}, {16, 16}, {15, -1}}) {
    TRecordingStream s;
    // Writes a property only for an indent that the body's four bits can't hold, and never more
    // than 250. Up to 15 nothing is written, so the caller must not count a property for it.
    TXFRecord::WriteSpecialIdent(s, indent);
    if (written < 0) {
      EXPECT_TRUE(s.Bytes.empty());
    } else {
      EXPECT_EQ(s.Bytes, Body({15, 0, 6, 0, written, 0}));
    }
  }

  // A linear gradient with two stops: length 96, the angle then 32 zero bytes.
  TExcelLinearGradient linear;
  linear.RotationAngle = 90;
  linear.CreateStops(2);
  linear.Stops()[1].Set_Position(1);
  TRecordingStream g;
  TXFRecord::WriteGradient(g, linear);
  ASSERT_EQ(g.Bytes.size(), 96u);
  // The property size includes its own four bytes, so it equals the whole output.
  EXPECT_EQ(g.Bytes[2], 96);
  EXPECT_EQ(TBody(g.Bytes.begin() + 16, g.Bytes.begin() + 48), TBody(32, 0));

  // Automatic and indexed colours only: no extension.
  TVevFormat plainFormat = TVevFormat::CreateStandard2007();
  plainFormat.Font = TVevFont::Create();
  plainFormat.FillPattern.FgColor = TExcelColor::FromIndex(4);
  TXFRecord plain(plainFormat, false, store.Globals, true);
  // Palette indexes and automatic colours fit in the XF body itself. The length is then 0, and
  // SaveXFExt writes no empty record.
  EXPECT_EQ(plain.XFExtLen(store.Globals, count), 0);
  TRecordingStream none;
  plain.SaveXFExt(15, none, store.Globals);
  EXPECT_TRUE(none.Bytes.empty());
}

// Once one format needs an extension, the XF records are followed by the checksum record and then
// the extensions. The checks go through the bytes in that order.
TEST(XFRecordTest, TableWithExtensionsWritesChecksumAndExtensions) {
  TXFStore store;
  TXFRecordList::EnsureMinimumCellXFs(store.Globals);
  TVevFormat f = TVevFormat::CreateStandard2007();
  f.Font = TVevFont::Create();
  f.FillPattern.Pattern = TVevPatternStyle::Solid;
  f.FillPattern.FgColor = TExcelColor::FromTheme(TThemeColor::accent1, 0.5);
  store.Fonts.SetFont(0, TVevFont::Create());  // only cell format 1 needs an extension
  store.CellXF.AddFormat(std::make_unique<TXFRecord>(f, false, store.Globals, true));
  TSavedTable saved;
  SaveTable(store, saved);
  const TRecordingStream& stream = saved.Stream;
  const size_t end = saved.End;
  const std::vector<TBody>& bodies = saved.Bodies;
  EXPECT_EQ(static_cast<int32_t>(stream.Bytes.size()), store.StyleXF.SizeWithXFExt(store.Globals, store.CellXF));
  ASSERT_EQ(bodies.size(), 17u);
  uint32_t crc = 0;
  // Sums the bodies in written order and without headers, carrying one value through all 17, just
  // as the save has to.
  for (const TBody& b : bodies) TXFCRCRecord::UpdateCRC(b, crc);
  const TBody rest(stream.Bytes.begin() + static_cast<long>(end), stream.Bytes.end());
  // The checksum record takes 4 + 20 bytes and an extension with one colour property 4 + 40.
  ASSERT_GE(rest.size(), 24u + 44u);
  EXPECT_EQ(rest[0] | rest[1] << 8, TXFCRCRecord::RecordId);
  TXFCRCRecord read(TXFCRCRecord::RecordId, std::span(rest).subspan(4, 20));
  EXPECT_EQ(read.XFCount, 17);
  EXPECT_EQ(read.CRC, crc);
  // Offset 18 is the four header bytes plus 14, where the XF index is. It must be the written
  // position, 16, and not the list index, 1.
  EXPECT_EQ(rest[24 + 18], 16);                  // the extension names cell format 1's position
  // The property starts at 24 in its record; four bytes of type and size and two of colour kind
  // put the tint at 30.
  EXPECT_EQ(rest[24 + 30] | rest[24 + 31] << 8, 16384);  // tint 0.5
}

// Extensions of a loaded file apply in order to the formats they name. A property with an
// impossible size ends its own record only: what came before stays, the rest is dropped and the
// trace gets one report.
TEST(XFRecordTest, LoadedExtensionsApplyAndStopAtABadProperty) {
  TXFStore store;
  TBiff8XFMap map(store.StyleXF, store.CellXF);
  for (const TBody& body : V2003Table()) map.Add(TXFRecord::LoadFromBiff8(body, store.Borders, store.Patterns, &map));
  // Two cell formats on the same font: a text colour changes it for both.
  map.Add(TXFRecord::LoadFromBiff8(V2003Table()[15], store.Borders, store.Patterns, &map));
  const auto ext = [](std::initializer_list<int> props, int count) {
    // The XF index is 15, a file position, which the map turns into cell format 0.
    TBody b = Body({0x7D, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15, 0, 0, 0, count, 0});
    for (int v : props) b.push_back(static_cast<uint8_t>(v));
    return std::make_unique<TXFExtRecord>(b);
  };
  TXFExtRecordList list;
  list.Add(ext({12, 0, 8, 0, 1, 2, 3, 4,                                         // skipped
                13, 0, 20, 0, 2, 0, 0, 0, 0x11, 0x22, 0x33, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0,  // text colour
                15, 0, 6, 0, 200, 0},                                            // indent
               3));
  // Names the same format as the record above, so its indent of 7 replaces the 200. The third
  // property asks for 60 and must never be reached.
  list.Add(ext({15, 0, 6, 0, 7, 0, 15, 0, 2, 0, 9, 0, 15, 0, 60, 0, 1, 0}, 3));  // size 2: ends the walk
  TCollect trace;
  TSarvexTrace::TListenerScope scope(trace);
  TXFGlobals globals = store.Globals;
  map.AddExt(list, globals);
  const TXFRecord& cell = *store.CellXF.Get_Item(0);
  // The reference follows the record in the list, so it still shows the current indent after the
  // second AddExt below.
  EXPECT_EQ(cell.Indent(), 7);  // the second record's first property applied, the rest not
  // The colour is changed in the font list itself, which is why cell format 1, named by no
  // extension, shows it as well.
  EXPECT_EQ(store.Fonts.Get_Item(0)->Color, TExcelColor::FromArgb(0x11, 0x22, 0x33));
  EXPECT_EQ(store.Fonts.Get_Item(store.CellXF.Get_Item(1)->GetActualFontIndex(store.Fonts))->Color,
            TExcelColor::FromArgb(0x11, 0x22, 0x33));
  EXPECT_EQ(trace.Kinds, std::vector<SarvexError>{SarvexError::RecoveryInvalidRecordProperty});
  // A property running past the record is stopped the same way.
  TXFExtRecordList past;
  // Claims 40 bytes where six are left. Its indent of 3 must not be applied, and the trace gets a
  // second report.
  past.Add(ext({15, 0, 40, 0, 3, 0}, 1));
  map.AddExt(past, globals);
  EXPECT_EQ(trace.Kinds.size(), 2u);
  EXPECT_EQ(cell.Indent(), 7);
}

// A full colour read from an extension over a palette index writes that index back while the
// palette entry is unchanged, however far the full colour is from it; a changed entry gives the
// nearest one again.
TEST(XFRecordTest, ExtensionColourWritesTheFileIndexBack) {
  sarvex::test::TFakeWorkbook workbook;
  TXFStore store;
  store.Globals.Workbook = &workbook;
  TBiff8XFMap map(store.StyleXF, store.CellXF);
  // A style format at position 0 puts the cell format at 1, the position its extension names.
  map.Add(TXFRecord::LoadFromBiff8(V2003Table()[0], store.Borders, store.Patterns, &map));
  // A cell format with a solid fill of palette index 0x1F on background 0x41.
  map.Add(TXFRecord::LoadFromBiff8(Body({0, 0, 0, 0, 0x01, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x9F, 0x20}),
                                   store.Borders, store.Patterns, &map));
  TBody ext = Body({0x7D, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0,
                    4, 0, 20, 0, 2, 0, 0, 0, 0x11, 0x22, 0x33, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0});
  TXFExtRecordList list;
  list.Add(std::make_unique<TXFExtRecord>(ext));
  TXFGlobals globals = store.Globals;
  map.AddExt(list, globals);
  const TXFRecord& cell = *store.CellXF.Get_Item(0);
  const TExcelColor full = TExcelColor::FromArgb(0x11, 0x22, 0x33);
  ASSERT_EQ(store.Patterns.Get_Item(cell.PatternIndex).FgColor, full);
  // The low seven bits of byte 18 are the fill's foreground index. In the loaded body 0x9F and
  // 0x20 make 0x209F: 0x1F in the low seven bits and 0x41 above them.
  EXPECT_EQ(cell.SaveToBiff8(&workbook, &store.Globals, {})[18] & 0x7F, 0x1F);
  // Palette positions count from 1 and BIFF8 indexes from 8, so index 0x1F is position 24.
  // Changing that entry makes the remembered index out of date.
  workbook.SetPaletteEntry(0x1F - 7, TUIColor::FromArgb(0xFFFFFFFFu));
  const int32_t nearest = full.GetBiff8ColorIndex(&workbook, TAutomaticColor::DefaultBackground) & 0x7F;
  EXPECT_NE(nearest, 0x1F);
  EXPECT_EQ(cell.SaveToBiff8(&workbook, &store.Globals, {})[18] & 0x7F, nearest);
}

TEST(XFRecordTest, UnusedPaletteEntriesTakeTheColoursInUse) {
  struct TPaletteWorkbook : sarvex::test::TFakeWorkbook {
    // Writes through to the fake's palette, so that the changes OptimizeColorPalette makes can be
    // read back below.
    void SetColorPalette(int32_t index, TUIColor value) override { SetPaletteEntry(index, value); }
  } workbook;
  TXFStore store;
  store.Globals.Workbook = &workbook;
  TXFRecordList::EnsureMinimumCellXFs(store.Globals);
  // Font 0 has to be one without a palette or RGB colour, or it would add to the counts below.
  store.Fonts.SetFont(0, TVevFont::Create());
  TVevFormat f = TVevFormat::CreateStandard2007();
  f.Font = TVevFont::Create();
  f.FillPattern.Pattern = TVevPatternStyle::Solid;
  f.FillPattern.FgColor = TExcelColor::FromIndex(4);  // palette position 4 is in use
  f.Borders = TVevBorders::Create();
  f.Borders.Left = TVevOneBorder::Create(TVevBorderStyle::Thin, TExcelColor::FromArgb(0x12, 0x34, 0x56));
  f.Borders.Right = TVevOneBorder::Create(TVevBorderStyle::Thin, TExcelColor::FromArgb(0x01, 0x02, 0x03));
  store.CellXF.AddFormat(std::make_unique<TXFRecord>(f, false, store.Globals, true));
  const std::vector<bool> used = store.CellXF.GetUsedColors(56, store.Fonts, store.Borders, store.Patterns);
  EXPECT_TRUE(used[4]);
  // Only colours given by palette index mark a position as used. The two RGB border colours mark
  // none; they are the ones looking for a place.
  EXPECT_EQ(std::count(used.begin(), used.end(), true), 1);
  const TUIColor fifth = workbook.GetColorPalette(5), sixth = workbook.GetColorPalette(6);
  // The limit of 8 keeps the search to the first positions, so the outcome can be checked entry by
  // entry.
  store.CellXF.OptimizeColorPalette(8, store.Globals, workbook);
  // Positions 3 and 5 take the two RGB colours in ARGB order; 4 is in use, 6 and 7 stay.
  EXPECT_EQ(workbook.GetColorPalette(3).ToArgb(), 0xFF010203u);
  EXPECT_EQ(workbook.GetColorPalette(5).ToArgb(), 0xFF123456u);
  EXPECT_NE(workbook.GetColorPalette(5), fifth);
  // Positions count from 1 and the array from 0, so entry 3 is the default of position 4.
  EXPECT_EQ(workbook.GetColorPalette(4).ToArgb(), 0xFF000000u | DefaultColorPalette[3]);
  EXPECT_EQ(workbook.GetColorPalette(6), sixth);
}

TEST(XFRecordTest, HostileExtensionsEndInAFormatOrAClearError) {
  // A fixed seed makes each run try the same bytes, so a failure can be repeated.
  uint32_t seed = 777;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  TXFStore store;
  TXFRecordList::EnsureMinimumCellXFs(store.Globals);
  for (int i = 0; i < 2000; ++i) {
    TBody body = Body({0x7D, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, next() % 6, 0});
    const int size = next() % 96;
    // Every fourth byte is 4 to 15 and the others are below 32. That makes many properties look
    // plausible, so the walk gets into the readers of single properties instead of stopping at the
    // first type or size.
    for (int j = 0; j < size; ++j) body.push_back(j % 4 == 0 ? 4 + next() % 12 : next() % 32);
    const TXFExtRecord ext(body);
    try {
      // Works on cell format 0 in place, so the rounds pile up on one record. Raising
      // ESarvexException is a fair outcome; another exception would fail the test.
      store.CellXF.AddExt(ext, 0, store.Globals);
    } catch (const ESarvexException&) {
    }
  }
  // However the rounds ended, none of them added or removed a format.
  EXPECT_EQ(store.CellXF.Get_Count(), 1);
}

TEST(XFRecordTest, PocketExcelFormatsMergeIntoTheWorkbook) {
  TXFStore source(3), dest(8);
  TXFRecordList::EnsureMinimumCellXFs(dest.Globals);
  TVevFormat bordered = TVevFormat::CreateStandard2007();
  bordered.Borders = TVevBorders::Create();
  bordered.Borders.Left = TVevOneBorder::Create(TVevBorderStyle::Thin, TExcelColor::FromIndex(4));
  // Made with the source's globals, so its border index counts in the source's border list and
  // means nothing in the destination until it is translated.
  TXFRecord formatted(bordered, false, source.Globals, false);
  TXFRecordList pxl;
  for (int32_t font : {0, 1, 3}) {
    auto record = std::make_unique<TXFRecord>(formatted);
    record->FontIndex = font;
    pxl.Add(std::move(record));
  }
  auto broken = std::make_unique<TXFRecord>(formatted);
  // An index beyond the source's borders. It comes last, so the merge has three good records
  // behind it when it raises.
  broken->BorderIndex = 99;
  pxl.Add(std::move(broken));
  // Source fonts 1 to 3 became fonts 3, 5 and 6 (index 4 does not exist).
  const std::vector<int32_t> fonts{0, 3, 5, 6};
  EXPECT_THROW(dest.CellXF.MergeFromPxlXF(pxl, fonts, source.Globals, dest.Globals), ERangeError);
  // The minimum format and three merged ones. The merge works record by record and takes nothing
  // back on an error.
  ASSERT_EQ(dest.CellXF.Get_Count(), 4);  // the three before the broken one stay
  EXPECT_EQ(dest.CellXF.Get_Item(1)->FontIndex, 0);
  EXPECT_EQ(dest.CellXF.Get_Item(2)->FontIndex, 3);
  // The source font index picks an entry from the fonts vector: 0 gives 0, 1 gives 3 and 3 gives
  // 6.
  EXPECT_EQ(dest.CellXF.Get_Item(3)->FontIndex, 6);  // 3 + 2, past the missing index 4
  EXPECT_TRUE(dest.Borders.Get_Item(dest.CellXF.Get_Item(3)->BorderIndex).Equals(bordered.Borders));
  int32_t position = -1;
  // Merged formats must be in the lookup as well, or adding an equal format later would create a
  // duplicate.
  EXPECT_TRUE(dest.CellXF.FindFormat(*dest.CellXF.Get_Item(2), position));
  EXPECT_EQ(position, 2);
}

// Compares the written bytes of two formats, one with nearly every field set and one plain. A
// record here is the single id byte 0xE0 and 22 bytes of body, with no length between them.
TEST(XFRecordTest, PocketExcelXFTable) {
  TXFStore store;
  TXFRecordList::EnsureMinimumCellXFs(store.Globals);
  TVevFormat f = TVevFormat::CreateStandard2007();
  f.Format = u"0.00";  // Pocket Excel format 1
  f.HAlignment = THVevAlignment::Center;
  f.WrapText = true;
  f.VAlignment = TVVevAlignment::Bottom;
  f.Locked = true;
  f.Hidden = true;
  f.Borders = TVevBorders::Create();
  f.Borders.Top = TVevOneBorder::Create(TVevBorderStyle::Thin, TExcelColor::FromBiff8ColorIndex(10));
  f.Borders.Right = TVevOneBorder::Create(TVevBorderStyle::Thick, TExcelColor::Automatic());
  f.FillPattern = TVevFillPattern::Create();
  f.FillPattern.Pattern = TVevPatternStyle::Solid;
  f.FillPattern.FgColor = TExcelColor::FromBiff8ColorIndex(12);
  TXFRecord record(f, false, store.Globals, true);
  record.FontIndex = 5;  // written as 4: BIFF8 has no font 4
  TVevFormat plain = TVevFormat::CreateStandard2007();
  plain.Format = u"0.0%";  // a custom format: 233 + its place among the custom ones
  plain.VAlignment = TVVevAlignment::Distributed;
  plain.Locked = false;
  TXFRecord custom(plain, false, store.Globals, true);

  TMemoryStream out;
  TPxlStream pxl(out);
  TPxlSaveData saveData(nullptr, &store.Globals, nullptr);
  record.SaveToPxl(pxl, 0, saveData);
  custom.SaveToPxl(pxl, 0, saveData);
  // Colours are written as the BIFF8 index less 8: border index 10 becomes 2 and fill index 12
  // becomes 4. 0xFF stands for an automatic colour or a side without a line. In the first record
  // locked and hidden make 0x06, and centre 2, wrap 8 and bottom 0x30 make 0x3A.
  const TBody expected = {
      0xE0, 0x04, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x06, 0x00,  // font, format, fixed, protection
      0x3A, 0x09, 0xFF, 0x00, 0x04, 0x00,                                // alignment and sides, fill
      0x02, 0xFF, 0xFF, 0xFF, 0x00, 0x00,                                // top, left, bottom, right colours
      0xE0, static_cast<uint8_t>(custom.FontIndex), 0x00, 0xE9, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
      0x10, 0x00, 0xFF, 0x00, 0xFF, 0x00,  // vertical distributed keeps its low two bits
      0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
  EXPECT_EQ(TBody(out.Memory().begin(), out.Memory().end()), expected);
  // Pocket Excel has no outline positions to skip, so a cell format keeps its list index. An index
  // outside the list, on either side, becomes 0.
  EXPECT_EQ(saveData.GetBiff8FromCellXF(store.CellXF.Get_Count() - 1), store.CellXF.Get_Count() - 1);
  EXPECT_EQ(saveData.GetBiff8FromCellXF(store.CellXF.Get_Count()), 0);
  EXPECT_EQ(saveData.GetBiff8FromCellXF(-1), 0);
}
