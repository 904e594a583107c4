/*
 * Covers cell style records and the list that holds them. Single records are checked as bytes: a
 * STYLE record, followed by a STYLEEX record when the style needs more than the older record can
 * say. The list tests then work by name, with lookup, renaming, deletion and the outline styles
 * added for loaded files. The last two tests cover the mapping between file positions and style
 * formats, and the copying of kept XLSX content.
 */
#include "sarvex/records/StyleRecord.h"

#include <gtest/gtest.h>

#include <functional>

#include "RecordingStream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/styles/PatternList.h"
#include "../core/ErrorOf.h"
#include "WrittenRecord.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

using sarvex::test::ErrorOf;
using sarvex::test::Written;

namespace {

// Joins the parts in order, so an expected STYLE and STYLEEX pair can be laid out by its fields.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

} // namespace

TEST(StyleRecordTest, BuiltInAndUserStyleBodies) {
  // Comma: built-in id 3, no STYLEEX.
  EXPECT_EQ(Written(*TStyleRecord::CreateBuiltIn(3, 0x15, -1)),
            (std::vector<uint8_t>{0x93, 0x02, 0x04, 0x00, 0x15, 0x80, 0x03, 0xFF}));
  // RowLevel_2: level byte 1.
  EXPECT_EQ(Written(*TStyleRecord::CreateBuiltIn(1, 3, 1)),
            (std::vector<uint8_t>{0x93, 0x02, 0x04, 0x00, 0x03, 0x80, 0x01, 0x01}));
  // A user style: the name with a two-byte count.
  EXPECT_EQ(Written(*TStyleRecord::CreateUserDefined(u"Mine", 0x10, false)),
            (std::vector<uint8_t>{0x93, 0x02, 0x09, 0x00, 0x10, 0x00, 0x04, 0x00, 0x00, 'M', 'i', 'n', 'e'}));
  // Good: STYLE with a name, then STYLEEX with category 1 and built-in id 26.
  const std::vector<uint8_t> good = Written(*TStyleRecord::CreateBuiltIn(26, 0x16, -1));
  // Good is not written as a built-in in the STYLE part: its first word lacks bit 15, and the name
  // follows. The STYLEEX body is 30 bytes: 12 of repeated header, 4 for flags, category, id and
  // level, 2 for the count, 8 for the letters and 4 for an empty property block.
  const std::vector<uint8_t> expected = Concat({
      {0x93, 0x02, 0x09, 0x00, 0x16, 0x00, 0x04, 0x00, 0x00, 'G', 'o', 'o', 'd'},
      {0x92, 0x08, 30, 0x00, 0x92, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0x01, 0x01, 26, 0xFF, 0x04, 0x00, 'G', 0, 'o', 0, 'o', 0, 'd', 0, 0, 0, 0, 0},
  });
  EXPECT_EQ(good, expected);
}

TEST(StyleRecordTest, ReadsStyleAndStyleEx) {
  // Bit 15 of the first word marks a built-in style, and the rest is the format index, here 0. The
  // id byte 0 gives the name Normal, and a level byte of 0xFF is read as -1.
  const std::vector<uint8_t> builtIn = {0x00, 0x80, 0x00, 0xFF};
  TStyleRecord normal(builtIn, nullptr);
  EXPECT_EQ(normal.Name, u"Normal");
  EXPECT_EQ(normal.BuiltInId, 0);
  EXPECT_EQ(normal.Level, -1);
  EXPECT_EQ(normal.Category, 1);
  const std::vector<uint8_t> normalBytes = Written(normal);
  EXPECT_EQ(std::vector<uint8_t>(normalBytes.begin() + 4, normalBytes.end()), builtIn);

  // The flag byte 1 after the count says that characters take two bytes each, which the second
  // letter needs.
  const std::vector<uint8_t> user = {0x12, 0x00, 0x02, 0x00, 0x01, 0x41, 0x00, 0x3A, 0x04};
  TStyleRecord mine(user, nullptr);
  EXPECT_EQ(mine.Name, u"A\u043A");
  EXPECT_EQ(mine.XF, 0x12);
  EXPECT_EQ(mine.BuiltInId, -1);
  // The count promises nine characters and one is there. In the next case a built-in body lacks
  // its level byte. Both must throw instead of reading past the end.
  EXPECT_THROW(TStyleRecord(std::vector<uint8_t>{0x12, 0x00, 0x09, 0x00, 0x00, 'A'}, nullptr), ERangeError);
  EXPECT_THROW(TStyleRecord(std::vector<uint8_t>{0x12, 0x80, 0x01}, nullptr), ERangeError);

  // A STYLEEX with properties is kept and written back after the STYLE.
  std::vector<uint8_t> exBody = {0x92, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x06, 0x02, 0xFF, 0xFF,
                                 0x02, 0x00, 'A', 0, 0x3A, 0x04, 0x00, 0x00, 0x01, 0x00, 0x0D, 0x00, 0x0C, 0x00,
                                 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  // Flags 0x06 are bit 1 for hidden and bit 2 for custom. The two-letter name ends at offset 22,
  // and the remaining 16 of the 38 bytes are the properties.
  TStyleExRecord ex(TStyleRecord::StyleExId, exBody);
  EXPECT_EQ(ex.Get_Name(), u"A\u043A");
  EXPECT_TRUE(ex.Get_Hidden());
  EXPECT_TRUE(ex.Get_CustomBuitIn());
  EXPECT_EQ(ex.Get_XFProps().size(), 16u);
  // The STYLE record has no room for these fields, so the style takes hidden and category from the
  // extension.
  mine.AddStyleEx(ex);
  EXPECT_TRUE(mine.Hidden);
  EXPECT_EQ(mine.Category, 2);
  const std::vector<uint8_t> out = Written(mine);
  // The STYLEEX body is the last thing written, so it can be cut from the end without knowing the
  // length of the STYLE record before it.
  const std::vector<uint8_t> tail(out.end() - static_cast<ptrdiff_t>(exBody.size()), out.end());
  exBody[12] = 0x06; // not built-in, hidden, custom
  EXPECT_EQ(tail, exBody);

  // The record claims nine characters and holds none. Constructing it succeeds, and the error
  // comes when the name is asked for.
  TStyleExRecord shortEx(TStyleRecord::StyleExId, std::vector<uint8_t>{0x92, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                       0x00, 0x00, 0xFF, 0xFF, 0x09, 0x00});
  EXPECT_THROW(shortEx.Get_Name(), ERangeError);
}

TEST(StyleRecordTest, NamesAreValidatedAndXFChecked) {
  EXPECT_EQ(ErrorOf([] { TStyleRecord::CreateUserDefined(u"", 1, false); }), u"The name cannot be empty.");
  EXPECT_EQ(ErrorOf([] { TStyleRecord::CreateUserDefined(std::u16string(256, u'x'), 1, false); }),
            u"The name cannot have more than 255 characters.");
  // The same empty name passes when the second argument is false, and is returned as given.
  EXPECT_EQ(TStyleRecord::ValidateName(u"", false), u"");
  // A name that begins with the control character 1 counts as internal.
  EXPECT_TRUE(TStyleRecord::IsInternal(u"\x01"));
  EXPECT_FALSE(TStyleRecord::IsInternal(u"A"));
  // An index of 4001 is accepted when the style is created and refused only on saving, because the
  // limit belongs to the file format and not to the model.
  auto style = TStyleRecord::CreateUserDefined(u"Big", 4001, false);
  TRecordingStream stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(ErrorOf([&] { style->SaveToStream(stream, saveData, 0); }), u"There are too many cell formats in this file. ");
  // The built-in id decides the name: id 27 gives Bad, and the name passed in is ignored.
  EXPECT_EQ(TStyleRecord::CreateFromXlsx(u"whatever", 5, 27, -1, false, true)->Name, u"Bad");
  // A name read from a file too long for one STYLEEX record is refused, not written truncated.
  std::vector<uint8_t> longBody = {0x10, 0x00, 0x00, 0x11, 0x00};
  // 0x1100 is 4352 characters, the same number as in the count bytes 00 11. At two bytes each they
  // take 8704 bytes, more than the 8224 a record body can hold.
  longBody.resize(longBody.size() + 0x1100, 'n');
  TStyleRecord longName(longBody, nullptr);
  // Properties can only be stored in a STYLEEX record, so setting them forces the long name into
  // one.
  longName.XFProps = {0, 0, 0, 0};
  TRecordingStream longStream;
  EXPECT_EQ(ErrorOf([&] { longName.SaveToStream(longStream, saveData, 0); }), u"Invalid String. Probably too long.");
  // The stream must be empty: the length has to be checked before the STYLE part goes out, or a
  // failed save would leave half a style behind.
  EXPECT_TRUE(longStream.Bytes.empty());
}

// Names are compared without regard to case, and setting an existing name changes its format index
// instead of adding a second entry.
TEST(StyleRecordListTest, SetFindAndNames) {
  TStyleRecordList list;
  list.SetStyle(u"Normal", 0);
  list.SetStyle(u"Good", 20);
  list.SetStyle(u"Alpha", 21);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetStyleName(0), u"Alpha"); // kept in name order
  EXPECT_EQ(list.Find(u"GOOD")->BuiltInId, 26);
  EXPECT_EQ(list.Find(u"GOOD")->Category, 1);
  // Only the index changes, from 20 to 22, and the count stays at 3.
  list.SetStyle(u"good", 22);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetStyle(u"Good"), 22);
  // An unknown or empty name gives -1, and an unknown format index gives an empty name. A list
  // position out of range throws instead, as the last line shows.
  EXPECT_EQ(list.GetStyle(u""), -1);
  EXPECT_EQ(list.GetStyle(u"Nope"), -1);
  EXPECT_EQ(list.GetStyleNameFromXF(0), u"Normal");
  EXPECT_EQ(list.GetStyleNameFromXF(21), u"Alpha");
  EXPECT_EQ(list.GetStyleNameFromXF(99), u"");
  EXPECT_EQ(ErrorOf([&] { list.GetStyle(7); }), u"Style \"7\" doesn't exist.");
}

// A built-in name is refused on both sides of a rename, and a name that differs from an existing
// one only in case counts as taken.
TEST(StyleRecordListTest, RenameAndDeleteRules) {
  TStyleRecordList list;
  list.SetStyle(u"Normal", 0);
  list.SetStyle(u"Mine", 20);
  list.SetStyle(u"Other", 21);
  EXPECT_EQ(ErrorOf([&] { list.RenameStyle(u"Mine", u"Title"); }),
            u"Style \"Title\" is a built-in style and can't be renamed.");
  EXPECT_EQ(ErrorOf([&] { list.RenameStyle(u"Mine", u"other"); }), u"Named style \"other\" already exists.");
  EXPECT_EQ(ErrorOf([&] { list.RenameStyle(u"Gone", u"New"); }), u"Style \"Gone\" doesn't exist.");
  EXPECT_EQ(ErrorOf([&] { list.RenameStyle(u"Normal", u"Plain"); }),
            u"Style \"Normal\" is a built-in style and can't be renamed.");
  list.RenameStyle(u"Mine", u"Yours");
  EXPECT_FALSE(list.HasStyle(u"Mine"));
  EXPECT_EQ(list.GetStyle(u"yours"), 20);

  EXPECT_EQ(ErrorOf([&] { list.DeleteStyle(u"Normal", nullptr); }),
            u"Style \"Normal\" is a built-in style and can't be deleted.");
  EXPECT_EQ(ErrorOf([&] { list.DeleteStyle(u"Gone", nullptr); }), u"Style \"Gone\" doesn't exist.");
  // Cell formats on the deleted style move to the Normal style.
  TXFRecordList cellFormats;
  TBorderList borders;
  TPatternList patterns;
  // Two formats hang on style format 20, which belongs to the style about to be deleted, and one
  // on 3, which must not be touched.
  for (int32_t parent : {20, 3, 20}) {
    auto format = TXFRecord::LoadFromBiff8(std::vector<uint8_t>(20, 0), borders, patterns, nullptr);
    format->Parent = parent;
    cellFormats.Add(std::move(format));
  }
  // The spelling differs from the stored name on purpose, since deletion finds styles without
  // regard to case too. Parent 0 afterwards is the format of Normal.
  list.DeleteStyle(u"YOURS", &cellFormats);
  EXPECT_EQ(cellFormats.Get_Item(0)->Parent, 0);
  EXPECT_EQ(cellFormats.Get_Item(1)->Parent, 3);
  EXPECT_EQ(cellFormats.Get_Item(2)->Parent, 0);
  EXPECT_FALSE(list.HasStyle(u"Yours"));
  EXPECT_EQ(list.Count(), 2);
}

TEST(StyleRecordListTest, OutlineStylesOfALoadedFileAreNotWritten) {
  TStyleRecordList list;
  list.Add(std::make_unique<TStyleRecord>(std::vector<uint8_t>{0x00, 0x80, 0x00, 0xFF}, nullptr));
  list.Add(std::make_unique<TStyleRecord>(std::vector<uint8_t>{0x03, 0x80, 0x01, 0x01}, nullptr)); // RowLevel_2
  // Adds the missing outline styles: 7 row and 7 column levels with Normal make 15. RowLevel_n
  // takes format 2n - 1 and ColLevel_n takes 2n, so level 7 gives 13 and 14.
  list.AddBiff8Outlines();
  EXPECT_EQ(list.Count(), 15);
  EXPECT_EQ(list.GetStyle(u"RowLevel_1"), 1);
  EXPECT_EQ(list.GetStyle(u"RowLevel_7"), 13);
  EXPECT_EQ(list.GetStyle(u"ColLevel_1"), 2);
  EXPECT_EQ(list.GetStyle(u"ColLevel_7"), 14);
  // This style came from the file, so the call must not replace it with an implicit one, or it
  // would be lost on saving.
  EXPECT_FALSE(list.Find(u"RowLevel_2")->Implicit);
  list.SortOptional();
  TRecordingStream stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  list.SaveToStream(stream, saveData);
  // TotalSize has to skip implicit styles just as SaveToStream does.
  EXPECT_EQ(static_cast<int32_t>(stream.Bytes.size()), list.TotalSize());
  EXPECT_EQ(stream.Bytes.size(), 16u); // Normal and RowLevel_2 only
  // Setting an implicit outline style makes it a written one.
  list.SetStyle(u"ColLevel_3", 6);
  // A third built-in style of 8 bytes joins the 16 from before.
  EXPECT_EQ(list.TotalSize(), 24);
}

TEST(StyleRecordTest, XFIndexGoesThroughTheXFMaps) {
  // A file whose XF 2 is a cell format and XF 3 the second style format.
  TXFRecordList styleXF, cellXF;
  TBorderList borders;
  TPatternList patterns;
  TBiff8XFMap map(styleXF, cellXF);
  std::vector<uint8_t> style(20, 0), cell(20, 0);
  // These two bytes make the word 0xFFF4, whose bit 2 marks the XF as a style format. The all-zero
  // body is read as a cell format.
  style[4] = 0xF4;
  style[5] = 0xFF;
  // The order of adding gives the file positions 0 to 3. Style formats are counted apart from cell
  // formats, so position 3 becomes style format 1.
  for (const auto* body : {&style, &cell, &cell, &style})
    map.Add(TXFRecord::LoadFromBiff8(*body, borders, patterns, &map));
  const TStyleRecord read(std::vector<uint8_t>{0x03, 0x00, 0x02, 0x00, 0x00, u'A', u'b'}, &map, nullptr);
  EXPECT_EQ(read.Name, u"Ab");
  EXPECT_EQ(read.XF, 1);
  // The style points at position 2, a cell format, and falls back to style format 0.
  EXPECT_EQ(TStyleRecord(std::vector<uint8_t>{0x02, 0x80, 0x03, 0xFF}, &map, nullptr).XF, 0);  // a cell XF

  // Written at the position the XF table gave its style format.
  TRecordingStream stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  // Offsets is indexed by style format: format 1 sits at position 17 in the XF table being
  // written.
  saveData.Offsets = {0, 17};
  read.SaveToStream(stream, saveData, 0);
  ASSERT_GE(stream.Bytes.size(), 6u);
  EXPECT_EQ(stream.Bytes[4] | stream.Bytes[5] << 8, 17);
  EXPECT_EQ(static_cast<int32_t>(stream.Bytes.size()), read.TotalSize());
}

TEST(StyleRecordTest, KeptXlsxContentIsCopiedWithTheStyle) {
  auto style = TStyleRecord::CreateUserDefined(u"Mine", 3, false);
  // Adding null must not create an empty storage, and copying a style without one must work too.
  style->AddFutureStorage(nullptr);
  EXPECT_EQ(style->FutureStorage, nullptr);
  EXPECT_EQ(dynamic_cast<TStyleRecord&>(*style->MemberwiseClone()).FutureStorage, nullptr);

  // The second call appends to the storage created by the first, and the order is kept.
  style->AddFutureStorage(std::make_unique<TFutureStorageRecord>(u"<extLst/>"));
  style->AddFutureStorage(std::make_unique<TFutureStorageRecord>(u"<x/>"));
  const auto copy = style->DoCopyTo(nullptr);
  const auto& kept = dynamic_cast<TStyleRecord&>(*copy).FutureStorage;
  ASSERT_NE(kept, nullptr);
  // Comparing the pointers matters here, because equal contents would also pass if both styles
  // shared one storage.
  ASSERT_NE(kept.get(), style->FutureStorage.get()); // its own copy
  ASSERT_EQ(kept->Count(), 2);
  EXPECT_EQ(kept->Item(0).Xml(), u"<extLst/>");
  EXPECT_EQ(kept->Item(1).Xml(), u"<x/>");
  EXPECT_EQ(dynamic_cast<TStyleRecord&>(*copy).Get_Name(), u"Mine");
  EXPECT_EQ(dynamic_cast<TStyleRecord&>(*copy).XF, 3);
}
