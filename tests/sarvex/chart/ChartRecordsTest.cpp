/*
 * Checks how chart records are read from raw bytes, give out their fields, are saved again and are
 * copied between workbooks. A test passes a record id and a body to the factory, through Make or
 * MakeAs, then looks at the getters or at the bytes that Written returns. Copy tests add two sets
 * of workbook globals joined by a TSheetInfo, because font and format indexes have a meaning only
 * within their own workbook. The remaining tests cover refused input and the class the factory
 * picks for each id.
 */
#include "sarvex/chart/ChartRecords.h"

#include <gtest/gtest.h>

#include "ChartBlock.h"
#include "sarvex/chart/ChartAIRecord.h"
#include "sarvex/chart/ChartRecordFactory.h"
#include "sarvex/chart/ChartSeriesRecord.h"
#include "sarvex/chart/ChartShapeProps.h"
#include "sarvex/chart/ChartTextRecords.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/WorkbookGlobals.h"

using namespace sarvex;
using namespace sarvex::test;

namespace {

// The factory takes the continuation by reference, so an empty one is needed even when there is
// none. Globals may stay null for records that never look up fonts or formats; the FBI copies
// below need them.
std::unique_ptr<TBaseRecord> Make(int32_t id, std::vector<uint8_t> body, TWorkbookGlobals* globals = nullptr) {
  std::unique_ptr<TContinueRecord> none;
  return CreateChartRecord(id, std::move(body), none, globals);
}

// Builds a record and hands it over as its expected class. A wrong class is reported with its id
// and gives null, so tests that use the result at once depend on the factory choosing the right
// class.
template <class T>
std::unique_ptr<T> MakeAs(int32_t id, std::vector<uint8_t> body, TWorkbookGlobals* globals = nullptr) {
  std::unique_ptr<TBaseRecord> record = Make(id, std::move(body), globals);
  auto* typed = dynamic_cast<T*>(record.get());
  EXPECT_NE(typed, nullptr) << std::hex << id;
  if (!typed) return nullptr;
  // Both pointers refer to the same object at this point. Giving it up here, before the typed
  // pointer takes it, keeps it from being deleted twice.
  record.release();
  return std::unique_ptr<T>(typed);
}

// Returns the body alone, without the four header bytes, so offsets in the tests are offsets in
// the body. The size check before that covers the whole record.
std::vector<uint8_t> Written(const TBaseRecord& record) {
  TRecordingStream out;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  record.SaveToStream(out, save, 0);
  EXPECT_EQ(static_cast<size_t>(record.TotalSize()), out.Bytes.size());
  return std::vector<uint8_t>(out.Bytes.begin() + 4, out.Bytes.end());
}

// Fonts are appended in the order given, so the place of a name in the list is its position in the
// workbook. The copy tests count on this: "C" is position 2 and "F" position 5.
void AddFonts(TWorkbookGlobals& globals, std::initializer_list<const char16_t*> names) {
  for (const char16_t* name : names) {
    TVevFont font = TVevFont::Create();
    font.Name = name;
    globals.Fonts->Add(std::make_unique<TFontRecord>(font));
  }
}

} // namespace

TEST(ChartRecords, LineFormatAndChartFormatAreNormalisedWhenRead) {
  // LINEFORMAT: colour, style, weight, flags (bit 3 automatic colour), colour index.
  const struct {
    std::vector<uint8_t> Body;
    int Flags, ColorIndex;
  } lines[] = {
      {Words({0x00FF, 0, 0, 0, 0x0008, 8}), 0x0008, 77},   // automatic colour gets index 77
      {Words({0x00FF, 0, 0, 0, 0x0001, 77}), 0x0009, 77},  // index 77 gets the automatic flag
      {Words({0x00FF, 0, 0, 0, 0x0001, 8}), 0x0001, 8},    // neither: kept
  };
  for (const auto& l : lines) {
    auto record = MakeAs<TChartLineFormatRecord>(0x1007, l.Body);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Get_Flags(), l.Flags);
    EXPECT_EQ(record->Get_ColorIndex(), l.ColorIndex);
    const std::vector<uint8_t> saved = Written(*record);
    // The colour takes four bytes, style and weight two each, so the flags are at offset 8 and the
    // colour index at 10. This shows that the corrected values are also what is saved, not only
    // what the getters return.
    EXPECT_EQ(saved[8] | (saved[9] << 8), l.Flags);
    EXPECT_EQ(saved[10] | (saved[11] << 8), l.ColorIndex);
    // A copy keeps the normalised bytes.
    EXPECT_EQ(Written(*record->CopyTo(nullptr, nullptr)), saved);
  }

  // The filler 0xAB shows which bytes survive. The first 16 are cleared, the flags word keeps only
  // bit 0, which is set in 0xAB, so 1 is left, and the order 3 at offset 18 is kept.
  std::vector<uint8_t> format(20, 0xAB);
  format[18] = 3;
  format[19] = 0;
  auto chartFormat = MakeAs<TChartChartFormatRecord>(0x1014, format);
  std::vector<uint8_t> expected(20, 0);
  expected[16] = 1;
  expected[18] = 3;
  EXPECT_EQ(Written(*chartFormat), expected);
  EXPECT_TRUE(chartFormat->Get_ChangeColorsOnEachSeries());
  EXPECT_EQ(chartFormat->Get_ZOrder(), 3);
  // Short bodies are kept as they are.
  EXPECT_EQ(Written(*Make(0x1007, {1, 2, 3})), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(Written(*Make(0x1014, {1, 2, 3})), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(ChartRecords, GettersReadTheirFields) {
  auto growth = MakeAs<TChartPlotGrowthRecord>(0x1064, Words({0, 2, 0x8000, 1}));
  // The low word comes first: {0, 2} is 2 * 65536 = 131072, a scale of 2.0, and {0x8000, 1} is
  // 65536 + 32768 = 98304, a scale of 1.5.
  EXPECT_EQ(growth->Get_XScaling(), 131072);  // 16.16 fixed point, raw
  EXPECT_EQ(growth->Get_YScaling(), 98304);

  // The stored weight is a code, not a width: 0xFFFF is the thinnest line with 0.25, codes 0 to 2
  // give one more than themselves, and an unknown code such as 5 falls back to 1.
  for (const auto& [stored, points] : std::vector<std::pair<int, double>>{{0xFFFF, 0.25}, {0, 1}, {1, 2}, {2, 3}, {5, 1}})
    EXPECT_EQ(MakeAs<TChartLineFormatRecord>(0x1007, Words({0, 0, 0, stored, 0, 0}))->Get_Weight(), points) << stored;
  // Red, green and blue are the first three bytes in that order; the fourth, 0x44, has no effect
  // on the colour.
  auto line = MakeAs<TChartLineFormatRecord>(0x1007, {0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(line->Get_LineColor(), TUIColor::FromArgb(0x11, 0x22, 0x33));

  // Two colours of four bytes each come first, and the size is the word at offset 16. The 1 in the
  // word after it is there to show that it does not enter the size.
  auto marker = MakeAs<TChartMarkerFormatRecord>(0x1009, {1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 2, 0, 0x30, 0, 0, 0, 0, 0, 7, 0, 1, 0});
  EXPECT_EQ(marker->Get_ForeColor(), TUIColor::FromArgb(1, 2, 3));
  EXPECT_EQ(marker->Get_BackColor(), TUIColor::FromArgb(4, 5, 6));
  EXPECT_EQ(marker->Get_MarkerSize(), 7);

  // Minimum and maximum are doubles at offsets 0 and 8 with the highest byte last. Setting byte 7
  // to 0x40 gives 2.0, and 0xF0 0x3F in bytes 14 and 15 gives 1.0. The minimum is above the
  // maximum here, and the getters return both as stored.
  std::vector<uint8_t> range(42, 0);
  range[7] = 0x40;  // 2.0
  range[15] = 0x3F;
  range[14] = 0xF0;  // 1.0
  EXPECT_EQ(MakeAs<TChartValueRangeRecord>(0x101F, range)->Get_Min(), 2.0);
  EXPECT_EQ(MakeAs<TChartValueRangeRecord>(0x101F, range)->Get_Max(), 1.0);

  // After the index word come four 32-bit values, low word first: left 10, top 20, width 30 and
  // height 40.
  auto parent = MakeAs<TChartAxisParentRecord>(0x1041, Words({1, 10, 0, 20, 0, 30, 0, 40, 0}));
  EXPECT_EQ(parent->Get_Index(), 1);
  EXPECT_EQ(parent->Get_Rect().Width, 30);
  // The index is read as a signed word, so 0xFFFF is -1 and not 65535.
  EXPECT_EQ(MakeAs<TChartObjectLinkRecord>(0x1027, Words({4, 2, 0xFFFF}))->Get_DataPointIndex(), -1);
  EXPECT_FALSE(MakeAs<TChartShtPropsRecord>(0x1044, {0x12, 0, 1, 0})->Get_AutoScalePlotArea());
  EXPECT_TRUE(MakeAs<TChartChartLineRecord>(0x101C, Words({1}))->Get_HasHiLoLines());
  EXPECT_EQ(MakeAs<TChartSeriesTextRecord>(0x100D, {0, 0, 3, 0, 'a', 'b', 'c'})->Get_Text(), u"abc");
  // A string longer than its body reads what is there.
  EXPECT_EQ(MakeAs<TChartSeriesTextRecord>(0x100D, {0, 0, 9, 0, 'a'})->Get_Text(), u"a");
  // The euro sign does not fit in one byte, so this text needs wide characters and must survive
  // the round trip. "ab" does fit and is saved with a zero byte after its length and one byte per
  // character.
  EXPECT_EQ(TChartSeriesTextRecord::CreateFromData(u"\u20ACx")->Get_Text(), u"\u20ACx");
  EXPECT_EQ(Written(*TChartSeriesTextRecord::CreateFromData(u"ab")), (std::vector<uint8_t>{0, 0, 2, 0, 'a', 'b'}));
  // A field past a short body raises a range error, never reads beyond it.
  EXPECT_THROW(MakeAs<TChartAxisRecord>(0x101D, {1})->Get_AxisType(), ERangeError);
  EXPECT_NE(dynamic_cast<TChartFormatBaseRecord*>(Make(0x1019, Words({0, 0, 0})).get()), nullptr);
}

TEST(ChartRecords, FutureRecords) {
  // CRTLAYOUT12 is used whatever its checksum says.
  std::vector<uint8_t> layout(20, 0xEE);
  // 0x07 is 0111 in binary; without bit 0 the next four bits are 0011, which is 3. The rest of the
  // body stays 0xEE, so the checksum in it is arbitrary.
  layout[16] = 0x07;  // bits 1-4: 3
  layout[17] = 0;
  auto crtLayout = MakeAs<TCrtLayout12Record>(0x089D, layout);
  EXPECT_TRUE(crtLayout->CheckCRC());
  EXPECT_EQ(crtLayout->LegendType(), 3);

  // Builds a body of the given size with the marker kind at offset 24. The fixed bytes are set
  // only where the body is long enough to hold them, so other sizes can be tried with the same
  // helper.
  auto frt = [](size_t size, int kind) {
    std::vector<uint8_t> body(size, 0);
    if (size >= 26) {
      body[18] = 0x13;
      body[22] = 0x22;
      body[24] = static_cast<uint8_t>(kind);
    }
    return MakeAs<TCrtMlFrtRecord>(0x089E, body);
  };
  // The argument is the answer for a record that gives no marker type, and -5 cannot be mistaken
  // for a real one. The kinds do not map in order (0x24 gives 2, 0x25 gives 1), 0x2D has no type,
  // and a body one byte shorter or longer than 30 is not read at all.
  EXPECT_EQ(frt(30, 0x23)->CalcMarkerType(-5), 0);
  EXPECT_EQ(frt(30, 0x24)->CalcMarkerType(-5), 2);
  EXPECT_EQ(frt(30, 0x25)->CalcMarkerType(-5), 1);
  EXPECT_EQ(frt(30, 0x2C)->CalcMarkerType(-5), 9);
  EXPECT_EQ(frt(30, 0x2D)->CalcMarkerType(-5), -5);
  EXPECT_EQ(frt(29, 0x23)->CalcMarkerType(-5), -5);
  EXPECT_EQ(frt(31, 0x23)->CalcMarkerType(-5), -5);
  // CRTMLFRT is no chart record: it can own nothing.
  EXPECT_EQ(dynamic_cast<TChartBaseRecord*>(frt(30, 0).get()), nullptr);
  // Unknown ids: a kept chart record above 0x1000, a plain record otherwise; both write back.
  auto unknownChart = Make(0x1099, {9, 8});
  // typeid compares the exact class, where a dynamic_cast would also accept a derived one. The
  // limit itself, 0x1000, still gives a plain record.
  EXPECT_EQ(typeid(*unknownChart), typeid(TxChartBaseRecord));
  EXPECT_EQ(Written(*unknownChart), (std::vector<uint8_t>{9, 8}));
  EXPECT_EQ(typeid(*Make(0x0850, {1})), typeid(TxBaseRecord));
  EXPECT_EQ(typeid(*Make(0x1000, {1})), typeid(TxBaseRecord));
}

TEST(ChartRecords, CopiesReHomeFontsAndFormats) {
  TWorkbookGlobals source;
  TWorkbookGlobals dest;
  // The source has six fonts and the destination one, so an index copied without translation would
  // point past the destination's list.
  AddFonts(source, {u"A", u"B", u"C", u"D", u"E", u"F"});
  AddFonts(dest, {u"A"});
  const int32_t custom = source.Formats->AddFormat(u"0.000\"x\"");
  // The two infos differ only in the destination globals. When both sides are the same workbook,
  // indexes stay valid and most records keep them; the FBI record below is the exception.
  TSheetInfo toOther(0, 0, 0, &source, &dest, nullptr, nullptr, false);
  TSheetInfo toSame(0, 0, 0, &source, &source, nullptr, nullptr, false);

  // IFMT: the same format string in the destination; within one workbook the index stays.
  auto ifmt = MakeAs<TChartIFmtRecord>(0x104E, Words({custom}));
  auto copied = ifmt->CopyTo(nullptr, &toOther);
  EXPECT_EQ(dest.Formats->Format(static_cast<TChartIFmtRecord&>(*copied).Get_FormatIndex()), u"0.000\"x\"");
  EXPECT_EQ(static_cast<TChartIFmtRecord&>(*ifmt->CopyTo(nullptr, &toSame)).Get_FormatIndex(), custom);

  // FONTX: font "C" (index 2) is added to the destination; within one workbook it stays.
  auto fontx = MakeAs<TChartFontXRecord>(0x1026, Words({2}));
  const int32_t other = static_cast<TChartFontXRecord&>(*fontx->CopyTo(nullptr, &toOther)).Get_FontIndex();
  EXPECT_EQ(dest.Fonts->GetFont(other).Name, u"C");
  EXPECT_EQ(static_cast<TChartFontXRecord&>(*fontx->CopyTo(nullptr, &toSame)).Get_FontIndex(), 2);

  // ALRUNS: each run's font, the first characters unchanged.
  auto runs = MakeAs<TChartALRunsRecord>(0x1050, Words({2, 0, 1, 3, 6}));
  auto runsCopy = runs->CopyTo(nullptr, &toOther);
  EXPECT_EQ(runsCopy->GetWord(2), 0);
  EXPECT_EQ(dest.Fonts->GetFont(runsCopy->GetWord(4)).Name, u"B");
  EXPECT_EQ(runsCopy->GetWord(6), 3);
  EXPECT_EQ(dest.Fonts->GetFont(runsCopy->GetWord(8)).Name, u"F");  // index 6 is position 5

  // FBI: a new, not reusable font even within one workbook; index 4 is taken as position 0.
  for (const auto& [index, name] : std::vector<std::pair<int, std::u16string>>{{6, u"F"}, {4, u"A"}}) {
    auto fbi = MakeAs<TChartFBIRecord>(0x1060, Words({0, 0, 0, 0, index}), &source);
    // The count before the copy is the position the new font will get. With six fonts that is
    // position 6, which PositionToIndex turns into index 7.
    const int32_t before = source.Fonts->Get_Count();
    auto copy = fbi->CopyTo(nullptr, &toSame);
    auto& fbiCopy = static_cast<TChartFBIRecord&>(*copy);
    ASSERT_EQ(source.Fonts->Get_Count(), before + 1);
    EXPECT_EQ(fbiCopy.Get_FontId(), TFontRecordList::PositionToIndex(before));
    const TFontRecord* added = source.Fonts->Get_Item(before);
    EXPECT_EQ(added->Name, name);
    EXPECT_FALSE(added->Reusable);
    // Only the copy points to the new font; the record copied from keeps its index.
    EXPECT_EQ(fbi->Get_FontId(), index);
  }
  // Without sheet information the copy stays in the record's own workbook.
  auto fbi = MakeAs<TChartFBIRecord>(0x1060, Words({0, 0, 0, 0, 1}), &source);
  EXPECT_EQ(static_cast<TChartFBIRecord&>(*fbi->CopyTo(nullptr, nullptr)).Globals, &source);
}

TEST(ChartRecords, BrokenInvariantsRaiseTheInternalError) {
  // Made without globals and copied without sheet information, the record has no workbook in which
  // to find its font, so the copy is refused.
  auto fbi = MakeAs<TChartFBIRecord>(0x1060, Words({0, 0, 0, 0, 1}));
  EXPECT_EQ(XlsErrorOf([&] { fbi->CopyTo(nullptr, nullptr); }), XlsErr::ErrInternal);

  TWorkbookGlobals globals;
  std::vector<uint8_t> dest(6, 0);
  const std::vector<uint8_t> source(8, 0);
  // The two buffers differ in length, 6 and 8 bytes, which is the broken rule. In the next call
  // the first globals are null, and the same buffers then raise nothing.
  EXPECT_EQ(XlsErrorOf([&] { TChartBaseRecord::AdaptRTF(2, 4, &globals, dest, source, &globals); }), XlsErr::ErrInternal);
  EXPECT_EQ(XlsErrorOf([&] { TChartBaseRecord::AdaptRTF(2, 4, nullptr, dest, source, &globals); }), XlsErr{-1});

  TChartRecordList list;
  // A list cannot be copied into itself.
  EXPECT_EQ(XlsErrorOf([&] { list.CopyFrom(list, nullptr); }), XlsErr::ErrInternal);
  auto owner = std::make_unique<TxChartBaseRecord>(0x1041, std::vector<uint8_t>(18, 0));
  // The record now owns a list of children, and copying it through DoCopyTo without sheet
  // information is refused.
  owner->CreateChildren(list.CreateNewInstance(list.GetCache()));
  EXPECT_EQ(XlsErrorOf([&] { owner->DoCopyTo(nullptr); }), XlsErr::ErrInternal);

  // A run count larger than the body refuses the record's runs.
  auto runs = MakeAs<TChartALRunsRecord>(0x1050, Words({3, 0, 1}));
  EXPECT_EQ(XlsErrorOf([&] { runs->Get_RunCount(); }), XlsErr::ErrExcelInvalid);
}

TEST(ChartRecords, FactoryMakesEachRecordItsClass) {
  const std::pair<int32_t, const std::type_info*> classes[] = {
      {0x1002, &typeid(TChartChartRecord)},        {0x1033, &typeid(TBeginRecord)},
      {0x1034, &typeid(TEndRecord)},               {0x0852, &typeid(TStartBlockRecord)},
      {0x0853, &typeid(TEndBlockRecord)},          {0x089D, &typeid(TCrtLayout12Record)},
      {0x089E, &typeid(TCrtMlFrtRecord)},          {0x08A7, &typeid(TCrtLayout12ARecord)},
      {0x1003, &typeid(TChartSeriesRecord)},       {0x1006, &typeid(TChartDataFormatRecord)},
      {0x1007, &typeid(TChartLineFormatRecord)},   {0x1009, &typeid(TChartMarkerFormatRecord)},
      {0x100A, &typeid(TChartAreaFormatRecord)},   {0x100B, &typeid(TChartPieFormatRecord)},
      {0x100C, &typeid(TChartAttachedLabelRecord)}, {0x100D, &typeid(TChartSeriesTextRecord)},
      {0x1014, &typeid(TChartChartFormatRecord)},  {0x1015, &typeid(TChartLegendRecord)},
      {0x1017, &typeid(TChartBarRecord)},          {0x1018, &typeid(TChartLineRecord)},
      {0x1019, &typeid(TChartPieRecord)},          {0x101A, &typeid(TChartAreaRecord)},
      {0x101B, &typeid(TChartScatterRecord)},      {0x101C, &typeid(TChartChartLineRecord)},
      {0x101D, &typeid(TChartAxisRecord)},         {0x101E, &typeid(TChartTickRecord)},
      {0x101F, &typeid(TChartValueRangeRecord)},   {0x1020, &typeid(TChartCatSerRangeRecord)},
      {0x1021, &typeid(TChartAxisLineFormatRecord)}, {0x1024, &typeid(TChartDefaultTextRecord)},
      {0x1025, &typeid(TChartTextRecord)},         {0x1026, &typeid(TChartFontXRecord)},
      {0x1027, &typeid(TChartObjectLinkRecord)},   {0x1032, &typeid(TChartFrameRecord)},
      {0x1035, &typeid(TChartPlotAreaRecord)},     {0x103D, &typeid(TChartDropBarRecord)},
      {0x103E, &typeid(TChartRadarRecord)},        {0x103F, &typeid(TChartSurfaceRecord)},
      {0x1041, &typeid(TChartAxisParentRecord)},   {0x1043, &typeid(TChartLegendXnRecord)},
      {0x1044, &typeid(TChartShtPropsRecord)},     {0x104A, &typeid(TChartSerParentRecord)},
      {0x104E, &typeid(TChartIFmtRecord)},         {0x104F, &typeid(TChartPosRecord)},
      {0x1050, &typeid(TChartALRunsRecord)},       {0x1051, &typeid(TChartAIRecord)},
      {0x105B, &typeid(TChartSerAuxErrBarRecord)}, {0x105D, &typeid(TChartSerFmtRecord)},
      {0x1060, &typeid(TChartFBIRecord)},          {0x1062, &typeid(TChartAxcExtRecord)},
      {0x1064, &typeid(TChartPlotGrowthRecord)},   {0x1066, &typeid(TChartGelFrameRecord)},
      {0x086B, &typeid(TChartDataLabExtContentsRecord)}, {0x08A4, &typeid(TChartShapePropsStreamRecord)},
  };
  for (const auto& [id, type] : classes) {
    // A body of 48 zero bytes is long enough for each class in the table to be built, so only the
    // id decides which class comes out. The exact type is compared, as a base class would not do.
    std::unique_ptr<TBaseRecord> record = Make(id, std::vector<uint8_t>(48, 0));
    ASSERT_TRUE(record) << std::hex << id;
    EXPECT_EQ(typeid(*record), *type) << std::hex << id;
    EXPECT_EQ(record->Get_GetId(), id);
  }
  // A BRAI continued in another record is kept as read.
  std::unique_ptr<TContinueRecord> piece = std::make_unique<TContinueRecord>(0x003C, std::vector<uint8_t>{1});
  // The same id and an eight-byte body without a continuation would give a TChartAIRecord. Here
  // the continuation is kept with the record and counts in the size with its own header: 4 + 8 for
  // the link and 4 + 1 for the piece.
  auto continued = CreateChartRecord(0x1051, std::vector<uint8_t>(8, 0), piece, nullptr);
  EXPECT_EQ(typeid(*continued), typeid(TxChartBaseRecord));
  EXPECT_EQ(continued->TotalSize(), 4 + 8 + 4 + 1);
}
