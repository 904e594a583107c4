/*
 * Tests the FONT record and the list that hands out font indices. Hand-built record bodies are
 * parsed, checked field by field and saved through a recording stream, so that reading and writing
 * are tested against the same bytes. The list tests then cover how positions map to indices, how
 * an equal font is found again rather than added twice, and how that lookup holds up after edits.
 * They run in sequence on one list, so each expected index depends on the calls above it. The last
 * test covers the Pocket Excel form.
 */
#include "sarvex/records/FontRecord.h"

#include <gtest/gtest.h>

#include "RecordingStream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/PxlSaveData.h"
#include "sarvex/records/PxlStream.h"
#include "sarvex/records/SaveData.h"
#include "WrittenRecord.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

using sarvex::test::Written;

namespace {

// FONT body: height, options, colour, weight, escapement, underline, family, charset, reserved, name.
std::vector<uint8_t> Body(uint16_t options, uint16_t weight, uint8_t underline, std::u16string_view name = u"Arial",
                          uint8_t reserved = 0) {
  // Fourteen fixed bytes come first, then the name's count and a zero option byte that marks 8-bit
  // characters. The count is one byte and each character is cut to its low byte, so names passed
  // here must stay within 255 characters and U+00FF.
  std::vector<uint8_t> b = {0xC8, 0x00, static_cast<uint8_t>(options), static_cast<uint8_t>(options >> 8),
                            0x0A, 0x00, static_cast<uint8_t>(weight), static_cast<uint8_t>(weight >> 8),
                            0x00, 0x00, underline, 0x02, 0x00, reserved,
                            static_cast<uint8_t>(name.size()), 0x00};
  for (char16_t c : name) b.push_back(static_cast<uint8_t>(c));
  return b;
}

TVevFont Font(std::u16string name, int32_t size20 = 200) {
  TVevFont f = TVevFont::Create();
  f.Name = std::move(name);
  f.Size20 = size20;
  return f;
}

// Id and size go low byte first, so 0x0031 becomes 31 00. The size counts the body without these
// four bytes.
std::vector<uint8_t> Header(uint16_t id, uint16_t size) {
  return {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(size),
          static_cast<uint8_t>(size >> 8)};
}

} // namespace

TEST(FontRecordTest, BodyReadsAndWritesBackByteForByte) {
  // Options 0x03B: reserved bit 0, italic, strike-out, outline, shadow; reserved byte 0x5A.
  const std::vector<uint8_t> body = Body(0x003B, 700, 0x00, u"Arial", 0x5A);
  TFontRecord font(0x0031, body);
  EXPECT_EQ(font.Name, u"Arial");
  EXPECT_EQ(font.Height, 200);
  EXPECT_EQ(font.Color, TExcelColor::FromBiff8ColorIndex(10));
  // Bold has no bit in the options: it comes from the weight of 700.
  EXPECT_EQ(font.Style, TVevFontStyles::Bold | TVevFontStyles::Italic | TVevFontStyles::StrikeOut |
                            TVevFontStyles::Outline | TVevFontStyles::Shadow);
  EXPECT_TRUE(font.Reserved1);
  EXPECT_EQ(font.Family, 2);
  std::vector<uint8_t> expected = Header(0x0031, static_cast<uint16_t>(body.size()));
  expected.insert(expected.end(), body.begin(), body.end());
  EXPECT_EQ(Written(font), expected);
}

// The weight must survive a save even when it is neither 400 nor 700, and the underline byte
// decides the written bit 2 whatever the options held when read. With options 0x0004 and code 0x21
// the bit is therefore cleared.
TEST(FontRecordTest, WeightsAndUnderlineCodes) {
  struct Case {
    uint16_t options, weight;
    uint8_t underline;
    bool bold;
    TVevUnderline kind;
    uint16_t writtenOptions;
  };
  const Case cases[] = {
      {0x0000, 600, 0x00, false, TVevUnderline::None, 0x0000},            // semi-bold kept
      {0x0000, 900, 0x00, false, TVevUnderline::None, 0x0000},            // heavy kept
      {0x0000, 700, 0x01, true, TVevUnderline::Single, 0x0004},           // single sets bit 2
      {0x0004, 400, 0x21, false, TVevUnderline::SingleAccounting, 0x0000}, // bit 2 only for single
      {0x0000, 400, 0x22, false, TVevUnderline::DoubleAccounting, 0x0000},
      {0x0000, 400, 0x07, false, TVevUnderline::None, 0x0000},            // unknown code is none
  };
  for (const Case& c : cases) {
    TFontRecord font(0x0031, Body(c.options, c.weight, c.underline));
    EXPECT_EQ(HasStyles(font.Style, TVevFontStyles::Bold), c.bold) << c.weight;
    EXPECT_EQ(font.Underline, c.kind);
    const std::vector<uint8_t> out = Written(font);
    // The 4 skips the record header, so the second number is the offset in the body: 2 for
    // options, 6 for weight, 10 for underline.
    EXPECT_EQ(out[4 + 2] | (out[4 + 3] << 8), c.writtenOptions) << int(c.underline);
    EXPECT_EQ(out[4 + 6] | (out[4 + 7] << 8), c.weight) << c.weight;
    EXPECT_EQ(out[4 + 10], c.underline == 0x07 ? 0 : c.underline);
  }
}

// A weight that was read is kept only while it agrees with the bold flag. Setting Bold on 600
// gives 700, and clearing it on 700 gives 400.
TEST(FontRecordTest, ChangingBoldOverridesAKeptWeight) {
  TFontRecord font(0x0031, Body(0, 600, 0));
  font.Style = TVevFontStyles::Bold;
  EXPECT_EQ(font.Get_Weight(), 700);
  TFontRecord heavy(0x0031, Body(0, 700, 0));
  heavy.Style = TVevFontStyles::None;
  EXPECT_EQ(heavy.Get_Weight(), 400);
  // A semi-bold font is not the same font as a regular one with the same fields.
  TFontRecord regular(TFontRecord(0x0031, Body(0, 400, 0)).VevFont());
  // The regular record was rebuilt from a plain font value, which has no field for the weight, so
  // 600 against 400 is the difference SameFont has to see.
  EXPECT_FALSE(TFontRecord(0x0031, Body(0, 600, 0)).SameFont(regular));
}

TEST(FontRecordTest, EscapementAndWideNames) {
  // These four characters lie above U+00FF, which forces the 16-bit form of the name.
  TVevFont f = Font(u"\u65B0\u7D30\u660E\u9AD4");
  f.Style = TVevFontStyles::Superscript | TVevFontStyles::Subscript;
  TFontRecord font(f);
  const std::vector<uint8_t> out = Written(font);
  EXPECT_EQ(out[4 + 8], 2); // subscript wins
  EXPECT_EQ(out[4 + 14], 4);
  EXPECT_EQ(out[4 + 15], 1); // 16-bit characters
  // The reading constructor takes the body alone, so the header is stepped over. Superscript is
  // lost on the way because the escapement field holds a single code.
  TFontRecord back(0x0031, std::span<const uint8_t>(out).subspan(4));
  EXPECT_EQ(back.Name, f.Name);
  EXPECT_EQ(back.Style, TVevFontStyles::Subscript);
}

TEST(FontRecordTest, BadBodiesAndLongNamesRaise) {
  std::vector<uint8_t> body = Body(0, 400, 0, u"Arial");
  // The count still says five characters while four bytes remain. The ten-byte body below ends
  // inside the fixed part.
  body.resize(body.size() - 1);
  EXPECT_THROW(TFontRecord(0x0031, body), ERangeError);
  EXPECT_THROW(TFontRecord(0x0031, std::vector<uint8_t>(10)), ERangeError);
  // A 256-character name is accepted by the constructor and refused on saving, since its count has
  // to fit in one byte.
  TFontRecord longName(Font(std::u16string(256, u'x')));
  TRecordingStream stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  try {
    longName.SaveToStream(stream, saveData, 0);
    FAIL() << "no error";
  } catch (const ESarvexException& e) {
    EXPECT_EQ(e.Message(), u"Invalid String. Probably too long.");
  }
}

// Index 4 stands for no font of its own: positions 0 to 3 keep their number and later ones are one
// higher. Six fonts take indices 0, 1, 2, 3, 5 and 6, so the seventh gets 7. Index 4 and indices
// out of range answer with font 0, and an empty list answers with the default font.
TEST(FontRecordListTest, IndicesSkipFour) {
  TFontRecordList list;
  for (int i = 0; i < 6; ++i) list.Add(std::make_unique<TFontRecord>(Font(u"F" + std::u16string(1, char16_t(u'0' + i)))));
  EXPECT_EQ(list.AddFont(Font(u"Seventh")), 7);
  EXPECT_EQ(list.GetFont(4).Name, u"F0");
  EXPECT_EQ(list.GetFont(5).Name, u"F4");
  EXPECT_EQ(list.GetFont(6).Name, u"F5");
  EXPECT_EQ(list.GetFont(99).Name, u"F0");
  EXPECT_EQ(list.GetFont(-1).Name, u"F0");
  EXPECT_EQ(list.GetFont(3).Name, u"F3");
  EXPECT_EQ(TFontRecordList().GetFont(3), TVevFont::Create());
}

TEST(FontRecordListTest, AddFontFindsTheLowestEqualReusableFont) {
  TFontRecordList list;
  list.Add(std::make_unique<TFontRecord>(Font(u"A")));
  list.Add(std::make_unique<TFontRecord>(Font(u"B")));
  list.Add(std::make_unique<TFontRecord>(Font(u"C")));
  list.Add(std::make_unique<TFontRecord>(Font(u"D")));
  list.Add(std::make_unique<TFontRecord>(Font(u"B")));
  // "B" sits at positions 1 and 4, and the lower one must be returned.
  EXPECT_EQ(list.AddFont(Font(u"B")), 1);
  EXPECT_EQ(list.AddFont(Font(u"b")), 6); // case matters
  EXPECT_EQ(list.AddFont(Font(u"b")), 6);
  EXPECT_EQ(list.Get_Count(), 6);

  // The false marks the record as not reusable. It takes position 6, index 7, and a later request
  // for an equal font passes over it and adds another at index 8.
  auto fixed = std::make_unique<TFontRecord>(Font(u"Fixed"), false);
  EXPECT_EQ(list.AddNotReusableFont(std::move(fixed)), 7);
  EXPECT_EQ(list.AddFont(Font(u"Fixed")), 8);
}

TEST(FontRecordListTest, AFontValueMatchesOnlyAnEqualRecord) {
  // Each variant differs from the base in one field the comparison reads: it gets an index of
  // its own, and asking again gives the same index.
  const TVevFont base = Font(u"Calibri", 220);
  // Element 0 stays equal to the base, so the other eight are compared with it as well as with
  // each other.
  std::vector<TVevFont> variants(9, base);
  variants[1].Name = u"calibri";
  variants[2].Size20 = 240;
  variants[3].Color = TExcelColor::FromIndex(10);
  variants[4].Style = TVevFontStyles::Bold;
  variants[5].Underline = TVevUnderline::Single;
  variants[6].Family = 2;
  variants[7].CharSet = 1;
  variants[8].Scheme = TFontScheme::Minor;
  TFontRecordList list;
  for (size_t i = 0; i < variants.size(); ++i) {
    SCOPED_TRACE(i);
    const int32_t expected = TFontRecordList::PositionToIndex(static_cast<int32_t>(i));
    EXPECT_EQ(list.AddFont(variants[i]), expected);
    EXPECT_EQ(list.AddFont(variants[i]), expected);
  }
  // Asking again once the list is full shows that later additions did not displace earlier entries
  // in the lookup.
  for (size_t i = 0; i < variants.size(); ++i)
    EXPECT_EQ(list.AddFont(variants[i]), TFontRecordList::PositionToIndex(static_cast<int32_t>(i)));

  // A font read with a semi-bold weight is not the regular font of the same name, though it
  // has no bold flag; a read regular weight is.
  TFontRecordList read;
  read.Add(std::make_unique<TFontRecord>(TFontRecordIds::Font, Body(0, 600, 0, u"Arial")));
  read.Add(std::make_unique<TFontRecord>(TFontRecordIds::Font, Body(0, 400, 0, u"Arial")));
  // The value taken from the semi-bold record has lost its 600, so it matches the second record,
  // whose weight is the regular 400.
  TVevFont arial = read.GetFont(0);
  EXPECT_EQ(read.AddFont(arial), 1);
}

TEST(FontRecordListTest, ChangesKeepTheLookupRight) {
  TFontRecordList list;
  list.Add(std::make_unique<TFontRecord>(Font(u"A")));
  list.Add(std::make_unique<TFontRecord>(Font(u"B")));
  // This call makes the list use its lookup before the edits, so that a stale entry would show in
  // the results below.
  EXPECT_EQ(list.AddFont(Font(u"A")), 0);
  // Replacing font 0 must stop AddFont from answering with it.
  list.SetFont(0, Font(u"Z"));
  EXPECT_EQ(list.AddFont(Font(u"Z")), 0);
  // The old "A" was overwritten, so it is appended at position 2.
  EXPECT_EQ(list.AddFont(Font(u"A")), 2);
  // A colour change through the record drops the lookup.
  list.GetFontRecord(1)->SetColor(&list, TExcelColor::FromIndex(3));
  EXPECT_EQ(list.AddFont(Font(u"B")), 3);
  // Deleting a font moves the later ones down.
  list.Delete(0);
  // The list was Z, recoloured B, A, B. Without Z, "A" moves from index 2 to 1.
  EXPECT_EQ(list.AddFont(Font(u"A")), 1);
  // Index 4 and positions outside the list are ignored by SetFont.
  list.SetFont(4, Font(u"Q"));
  list.SetFont(40, Font(u"Q"));
  EXPECT_EQ(list.GetFont(0).Name, u"B");
}

TEST(FontRecordListTest, MergeMovesOwnership) {
  TFontRecordList list, pxl;
  list.Add(std::make_unique<TFontRecord>(Font(u"Old")));
  pxl.Add(std::make_unique<TFontRecord>(Font(u"New0")));
  pxl.Add(std::make_unique<TFontRecord>(Font(u"New1")));
  // The merge replaces the fonts already in the target, so "Old" is gone, and it leaves the source
  // empty.
  list.MergeFromPxlFont(pxl);
  EXPECT_EQ(pxl.Get_Count(), 0);
  ASSERT_EQ(list.Get_Count(), 2);
  EXPECT_EQ(list.GetFont(0).Name, u"New0");
  EXPECT_EQ(list.GetFont(1).Name, u"New1");
}

TEST(FontRecordListTest, ListSizeMatchesBytesWritten) {
  TFontRecordList list;
  list.AddFont(Font(u"Arial"));
  list.AddFont(Font(u"\u00C7ourier"));
  TRecordingStream stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  list.SaveToStream(stream, saveData);
  EXPECT_EQ(static_cast<int32_t>(stream.Bytes.size()), list.TotalSize());
  // Each record has 4 header bytes, 14 fixed bytes and 2 for count and option byte. The names take
  // 5 and 7 bytes, as U+00C7 still fits in 8 bits: 25 + 27 = 52.
  EXPECT_EQ(list.TotalSize(), 2 * (4 + 14 + 2 + 5) + 2);
}

TEST(FontRecordTest, PocketExcelFormKeepsTheFixedBodyWithAOneByteColour) {
  TFontRecordList fonts;
  fonts.Add(std::make_unique<TFontRecord>(0x0031, Body(0x003B, 700, 0x00, u"Ab", 0x5A)));  // colour index 10
  TFontRecord automatic(0x0031, Body(0, 400, 0x01, u""));
  automatic.Color = TExcelColor::Automatic();
  fonts.Add(std::make_unique<TFontRecord>(automatic));
  TMemoryStream out;
  TPxlStream pxl(out);
  TPxlSaveData saveData(nullptr, nullptr, nullptr);
  fonts.SaveToPxl(pxl, saveData);
  // The id takes one byte and no size follows. Colour index 10 is stored as 2 and automatic as
  // 0xFF, each followed by a zero. The name is a one-byte count with 16-bit characters and no
  // option byte, so an empty name is a single zero.
  const std::vector<uint8_t> expected = {
      0x31, 0xC8, 0x00, 0x3B, 0x00, 0x02, 0x00, 0xBC, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x5A,  // fixed part
      0x02, 0x41, 0x00, 0x62, 0x00,                                                              // "Ab"
      0x31, 0xC8, 0x00, 0x04, 0x00, 0xFF, 0x00, 0x90, 0x01, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00,  // automatic
      0x00};
  EXPECT_EQ(std::vector<uint8_t>(out.Memory().begin(), out.Memory().end()), expected);
}
