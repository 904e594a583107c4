// Chart texts, data labels, legends and legend entries read into the chart API's values, from
// corpus charts and from small record fixtures; hostile bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ChartBlock.h"
#include "ChartRecordSamples.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartAIRecord.h"
#include "sarvex/chart/ChartRecords.h"
#include "sarvex/chart/ChartShapeProps.h"
#include "sarvex/chart/ChartTextRecords.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

using namespace sarvex;
using namespace sarvex::test;

namespace {

// Writes the low byte first and drops everything above 16 bits. It overwrites two bytes that must
// already exist, since operator[] neither grows the vector nor checks the position.
void PutWord(std::vector<uint8_t>& b, size_t pos, uint32_t v) {
  b[pos] = static_cast<uint8_t>(v);
  b[pos + 1] = static_cast<uint8_t>(v >> 8);
}
// Low word first, so 0x80000000 is stored as 00 00 00 80. Four bytes from pos must already exist.
void PutLong(std::vector<uint8_t>& b, size_t pos, uint32_t v) {
  PutWord(b, pos, v & 0xFFFF);
  PutWord(b, pos + 2, v >> 16);
}

// The test tables fill this aggregate by position, so the order of the fields matters: {3, 3} sets
// the two alignments and leaves the rest at the defaults. A new field belongs at the end, or the
// rows shift.
struct TTextFields {
  int HAlign = 2, VAlign = 2, Background = 1;
  uint32_t Color = 0;
  uint32_t X = 0, Y = 0, Width = 0, Height = 0;
  int Flags = 0, Flags2 = 0, Rotation = 0;
};

// Gives a full 32-byte TEXT body. The word at 26 has no field here and stays zero; the second
// flags word is at 28 and the rotation at 30.
std::vector<uint8_t> TextBody(const TTextFields& f) {
  std::vector<uint8_t> b(32, 0);
  b[0] = static_cast<uint8_t>(f.HAlign);
  b[1] = static_cast<uint8_t>(f.VAlign);
  PutWord(b, 2, f.Background);
  PutLong(b, 4, f.Color);
  PutLong(b, 8, f.X);
  PutLong(b, 12, f.Y);
  PutLong(b, 16, f.Width);
  PutLong(b, 20, f.Height);
  PutWord(b, 24, f.Flags);
  PutWord(b, 28, f.Flags2);
  PutWord(b, 30, f.Rotation);
  return b;
}

// Takes ints so that a table value such as c.Flags can stand among literals without a narrowing
// error; each value is then cut to its low byte.
std::vector<uint8_t> Bytes(std::initializer_list<int> bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// A record with its block: owner, BEGIN, children, END.
std::vector<TRawChartRecord> Block(int32_t id, std::vector<uint8_t> body, std::vector<TRawChartRecord> children) {
  // The result is a flat list, so a child may itself be a whole block with its own BEGIN and END,
  // as the text block inside a legend entry is.
  std::vector<TRawChartRecord> r{{id, std::move(body)}, {ChartIds::Begin, {}}};
  r.insert(r.end(), children.begin(), children.end());
  r.push_back({ChartIds::End, {}});
  return r;
}

// The two modes are words at 0 and 2, and the coordinates start at 4, 8, 12 and 16. Only the low
// word of each coordinate is written; its upper half stays zero.
std::vector<uint8_t> PosBody(int tl, int br, int x1, int y1, int x2, int y2) {
  std::vector<uint8_t> b(20, 0);
  PutWord(b, 0, tl);
  PutWord(b, 2, br);
  PutWord(b, 4, x1 & 0xFFFF);
  PutWord(b, 8, y1 & 0xFFFF);
  PutWord(b, 12, x2 & 0xFFFF);
  PutWord(b, 16, y2 & 0xFFFF);
  return b;
}

// Raises through at(0) when the list has no record of type T. The reference points into the list,
// so the tree must outlive it.
template <class T>
T& First(TChartRecordList& list) {
  return *RecordsOf<T>(list).at(0);
}

} // namespace

// Alignments are mapped, places and sizes are read in their widths and clamped to the chart,
// rotation and colour are taken as stored.
TEST(ChartTextRecord, TextOptionsFromTheBody) {
  struct Case {
    const char* Name;
    TTextFields Fields;
    THVevAlignment HAlign;
    TVVevAlignment VAlign;
    int64_t X, Y, Width, Height;
  };
  // In the negative row, 0xFFFFFFCE is -50 as a signed long, and both coordinates become 0. In the
  // last row, 5000 and 4001 are cut to 4000. The width 0xFFFF1000 and the height 0x8000 must also
  // end at 4000: a reading that took them as negative would give 0 instead.
  const Case cases[] = {
      {"plain", {2, 2, 1, 0xFF, 100, 200, 300, 400, 0, 0, 45}, THVevAlignment::Center, TVVevAlignment::Center, 100, 200, 300, 400},
      {"right bottom", {3, 3}, THVevAlignment::Right, TVVevAlignment::Bottom, 0, 0, 0, 0},
      {"justified", {4, 4}, THVevAlignment::Justify, TVVevAlignment::Justify, 0, 0, 0, 0},
      {"unknown alignments", {0, 1}, THVevAlignment::Left, TVVevAlignment::Top, 0, 0, 0, 0},
      {"negative place", {1, 1, 1, 0, 0x80000000u, 0xFFFFFFCEu}, THVevAlignment::Left, TVVevAlignment::Top, 0, 0, 0, 0},
      {"past the chart", {1, 1, 1, 0, 5000, 4001, 0xFFFF1000u, 0x8000}, THVevAlignment::Left, TVVevAlignment::Top, 4000, 4000, 4000, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The TEXT record stands alone, without a block, so whatever the options hold comes from the
    // body.
    auto tree = ChartTree({{ChartIds::Text, TextBody(c.Fields)}});
    const auto options = First<TChartTextRecord>(*tree).GetTextBaseOptions();
    EXPECT_EQ(c.HAlign, options->HAlign);
    EXPECT_EQ(c.VAlign, options->VAlign);
    EXPECT_EQ(c.X, options->X);
    EXPECT_EQ(c.Y, options->Y);
    EXPECT_EQ(c.Width, options->Width);
    EXPECT_EQ(c.Height, options->Height);
    EXPECT_EQ(static_cast<TBackgroundMode>(c.Fields.Background), options->BackgroundMode);
    EXPECT_EQ(c.Fields.Rotation, options->Rotation);
    ASSERT_NE(nullptr, options->TextFill);
    EXPECT_EQ(TChartBaseRecord::ColorFromLong(c.Fields.Color), options->TextFill->FgColor);
    EXPECT_EQ(TChartPatternStyle::Solid, options->TextFill->Pattern);
    // With a solid pattern the one stored colour goes to the foreground, and the background is
    // left empty.
    EXPECT_TRUE(options->TextFill->BgColor.IsEmpty());
    // The X and Y of the body do not make a Position; that needs a POS child, which this record
    // lacks.
    EXPECT_EQ(nullptr, options->Position);
  }
  // A short body is refused as an invalid file, never read past.
  auto tree = ChartTree({{ChartIds::Text, Bytes({2, 2, 1, 0})}});
  try {
    // The four bytes hold the alignments and the background but end where the colour would begin.
    // An exception of another type is not caught below and fails the test as well.
    First<TChartTextRecord>(*tree).GetTextBaseOptions();
    ADD_FAILURE() << "a short TEXT body was read";
  } catch (const ESarvexXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), XlsErr::ErrExcelInvalid);
  }
}

// Which parts a label shows, from the label flags and the placement in the second flags word.
TEST(ChartTextRecord, LabelOptionsFromFlags) {
  struct Case {
    int Flags;
    bool AutoColor, Key, Values, Category, Percent, Bubbles, Deleted;
    TLabelDataValue Mode;
  };
  // Each row sets a single bit, so an option that reacts to the wrong bit shows up. The category
  // name has two bits that turn it on, 0x0800 and 0x4000, and 0x0010 alone changes the text mode.
  const Case cases[] = {
      {0x0001, true, false, false, false, false, false, false, TLabelDataValue::CustomText},
      {0x0002, false, true, false, false, false, false, false, TLabelDataValue::CustomText},
      {0x0004, false, false, true, false, false, false, false, TLabelDataValue::CustomText},
      {0x0010, false, false, false, false, false, false, false, TLabelDataValue::AutoText},
      {0x0040, false, false, false, false, false, false, true, TLabelDataValue::CustomText},
      {0x0800, false, false, false, true, false, false, false, TLabelDataValue::CustomText},
      {0x1000, false, false, false, false, true, false, false, TLabelDataValue::CustomText},
      {0x2000, false, false, false, false, false, true, false, TLabelDataValue::CustomText},
      {0x4000, false, false, false, true, false, false, false, TLabelDataValue::CustomText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Flags);
    TTextFields fields;
    fields.Flags = c.Flags;
    // The lowest hex digit, 7, is the placement expected below. The digits above it are not zero,
    // so a reading that fails to mask them off gives another position.
    fields.Flags2 = 0x2B57;
    auto tree = ChartTree({{ChartIds::Text, TextBody(fields)}});
    TDataLabel label;
    // The label starts without options of its own making; the record fills them into the label
    // passed in.
    First<TChartTextRecord>(*tree).AddLabelOptions(label);
    const TDataLabelOptions& o = *label.Get_LabelOptions();
    EXPECT_EQ(c.AutoColor, o.AutoColor);
    EXPECT_EQ(c.Key, o.ShowLegendKey);
    EXPECT_EQ(c.Values, o.ShowValues);
    EXPECT_EQ(c.Category, o.ShowCategoryName);
    EXPECT_EQ(c.Percent, o.ShowPercent);
    EXPECT_EQ(c.Bubbles, o.ShowBubbleSizes);
    EXPECT_EQ(c.Deleted, o.Deleted);
    EXPECT_EQ(c.Mode, o.TextMode);
    // No bit tried here turns the series name on. In DataLabelFromChildren it comes from the
    // contents extension instead.
    EXPECT_FALSE(o.ShowSeriesName);
    EXPECT_EQ(static_cast<TDataLabelPosition>(7), o.Position);
  }
}

// The titles and the legend of a real chart: positions from POS children, fonts from FONTX, the
// legend's place, size and docking.
TEST(ChartTextRecord, CorpusTitlesAndLegend) {
  const auto charts = SampleCharts("poi-SimpleChart.xls");
  ASSERT_EQ(1u, charts.size());
  auto tree = ChartTree(charts[0]);
  // Font indexes are looked up in the workbook passed to the query, here a new one and not the
  // sample. The expected fonts must therefore come from the same xls.
  TXlsFile xls;
  xls.NewFile(1);
  const auto texts = RecordsOf<TChartTextRecord>(*tree);
  ASSERT_EQ(3u, texts.size());
  const auto title = texts[0]->GetTextOptions(&xls, 1.0);
  EXPECT_EQ(THVevAlignment::Center, title->HAlign);
  EXPECT_EQ(TVVevAlignment::Center, title->VAlign);
  EXPECT_EQ(TBackgroundMode::Transparent, title->BackgroundMode);
  EXPECT_EQ(0, title->X);
  EXPECT_EQ(0, title->Y);
  // The place of the title comes from its POS child, while X and Y of the body are both zero.
  ASSERT_NE(nullptr, title->Position);
  EXPECT_EQ(static_cast<TChartLabelPositionMode>(2), title->Position->TopLeftMode);
  EXPECT_EQ(1.0, title->Font.Scale);
  EXPECT_EQ(xls.GetFont(5), title->Font.Font);
  EXPECT_EQ(xls.GetFont(6), texts[1]->GetTextOptions(&xls, 1.0)->Font.Font);
  // A title belongs to no series, which is reported as -1.
  EXPECT_EQ(-1, texts[0]->SeriesIndex());

  const auto defaults = RecordsOf<TChartDefaultTextRecord>(*tree);
  ASSERT_EQ(2u, defaults.size());
  EXPECT_EQ(2, defaults[0]->Get_AppliesTo());
  EXPECT_EQ(3, defaults[1]->Get_AppliesTo());

  const auto legends = RecordsOf<TChartLegendRecord>(*tree);
  ASSERT_EQ(1u, legends.size());
  const TChartLegendRecord& legend = *legends[0];
  EXPECT_EQ(3376, legend.Get_xPos());
  EXPECT_EQ(1381, legend.Get_yPos());
  EXPECT_EQ(595, legend.Get_xSize());
  EXPECT_EQ(300, legend.Get_ySize());
  EXPECT_EQ(3, legend.Get_LegendType());
  EXPECT_FALSE(legend.Get_CanOverlap());
  ASSERT_NE(nullptr, legend.EnsurePos());
  // The size in points comes from the POS child and not from the body, so it can be zero while the
  // body gives 595 by 300.
  EXPECT_EQ(0.0, legend.Get_xSizeInPoints());
  // Without a layout child the docking of 3 checked above is the one in the legend's body.
  EXPECT_EQ(nullptr, legend.EnsureLayout12());
  // The legend's own text block.
  EXPECT_NE(nullptr, legend.FindRec<TChartTextRecord>()->GetTextOptions(&xls, 1.0)->Position);
}

// Every docking the corpus charts use; only a legend that is not docked may overlap the chart.
TEST(ChartLegendRecord, CorpusDockings) {
  const auto charts = SampleCharts("gnumeric-chart-tests-excel.xls");
  ASSERT_EQ(48u, charts.size());
  struct Case {
    size_t Chart;
    int32_t Type;
  };
  // Each pair names a chart by its index in the sample and a docking that at least one of its
  // legends must have.
  for (const Case c : {Case{35, 0}, Case{34, 1}, Case{36, 2}, Case{0, 3}, Case{15, 4}, Case{47, 7}}) {
    SCOPED_TRACE(c.Chart);
    auto tree = ChartTree(charts[c.Chart]);
    const auto legends = RecordsOf<TChartLegendRecord>(*tree);
    bool found = false;
    for (const TChartLegendRecord* legend : legends) {
      found = found || legend->Get_LegendType() == c.Type;
      // Checked for each legend of the chart, not just the one looked for: type 7 and permission
      // to overlap must go together when no extension says otherwise.
      EXPECT_EQ(legend->Get_LegendType() == 7, legend->Get_CanOverlap());
    }
    EXPECT_TRUE(found);
  }
}

// A layout record decides the docking (its checksum is not checked); an overlay extension
// decides the overlap; extensions of another kind or too short are passed over.
TEST(ChartLegendRecord, LayoutAndOverlayExtensions) {
  std::vector<uint8_t> legendBody(20, 0);
  // Byte 16 of the legend body is the docking. The layout rows must override this 3, and the
  // others must keep it.
  legendBody[16] = 3;
  // The filler makes the checksum meaningless, so the layout is accepted only if the checksum is
  // left unchecked.
  std::vector<uint8_t> layout(20, 0xEE);
  // The docking sits one bit up in its word, so 7 is stored as 14. A reading that forgets the
  // shift would report 14.
  PutWord(layout, 16, 7 << 1);
  // The kind is the word at 22 and the answer the byte at 24. The size must be at least 24,
  // because the kind is written without a check; at exactly 24 the body ends just before the
  // answer.
  const auto overlay = [](int kind, int answer, size_t size) {
    std::vector<uint8_t> b(size, 0);
    PutWord(b, 12, 10);
    PutWord(b, 18, 0x000F);
    b[20] = 2;
    PutWord(b, 22, kind);
    if (size > 24) b[24] = static_cast<uint8_t>(answer);
    return b;
  };
  struct Case {
    const char* Name;
    std::vector<TRawChartRecord> Children;
    int32_t Type;
    bool Overlap;
  };
  // The rows separate the two decisions. A layout alone gives 7 and with it the overlap; an
  // overlay alone allows the overlap but leaves the docking at 3; with both, the overlay's answer
  // of 0 beats the overlap that 7 would give.
  const Case cases[] = {
      {"body only", {}, 3, false},
      {"layout not docked", {{ChartIds::CrtLayout12, layout}}, 7, true},
      {"overlay says yes", {{ChartIds::CrtMlFrt, overlay(0x2F, 1, 26)}}, 3, true},
      {"overlay says no", {{ChartIds::CrtLayout12, layout}, {ChartIds::CrtMlFrt, overlay(0x2F, 0, 26)}}, 7, false},
      {"other extension", {{ChartIds::CrtMlFrt, overlay(0x30, 1, 26)}}, 3, false},
      {"extension too short", {{ChartIds::CrtMlFrt, overlay(0x2F, 1, 24)}}, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The POS child goes first in every row, so the sizes of 30 and 40 points, its second pair of
    // coordinates, must be found whatever extensions follow.
    std::vector<TRawChartRecord> children{{ChartIds::Pos, PosBody(5, 2, 100, 200, 30, 40)}};
    children.insert(children.end(), c.Children.begin(), c.Children.end());
    auto tree = ChartTree(Block(ChartIds::Legend, legendBody, children));
    const TChartLegendRecord& legend = First<TChartLegendRecord>(*tree);
    EXPECT_EQ(c.Type, legend.Get_LegendType());
    EXPECT_EQ(c.Overlap, legend.Get_CanOverlap());
    EXPECT_EQ(30.0, legend.Get_xSizeInPoints());
    EXPECT_EQ(40.0, legend.Get_ySizeInPoints());
  }
}

// A copied legend finds the position and layout of its own children.
TEST(ChartLegendRecord, CopyReadsItsOwnChildren) {
  std::vector<uint8_t> legendBody(20, 0);
  auto tree = ChartTree(Block(ChartIds::Legend, legendBody, {{ChartIds::Pos, PosBody(5, 2, 1, 2, 30, 40)}}));
  const TChartLegendRecord& legend = First<TChartLegendRecord>(*tree);
  // Declared before the copy, so it is destroyed after it; the copy is made with this list's
  // cache.
  TChartRecordList other;
  auto copy = legend.CopyTo(other.GetCache(), nullptr);
  // Frees the source legend and its children before the copy is asked for anything. A copy that
  // still pointed to the source's POS record would now read freed memory. The reference legend
  // must not be used after this.
  tree.reset();
  auto& copied = static_cast<TChartLegendRecord&>(*copy);
  ASSERT_NE(nullptr, copied.EnsurePos());
  EXPECT_EQ(30.0, copied.Get_xSizeInPoints());
}

// Deleted and formatted entries; a formatted entry without a text block has no text options.
TEST(ChartLegendXnRecord, LegendEntryOptions) {
  TTextFields fields;
  // Right differs from the default of centred, so the check below shows that the alignment came
  // from this text block.
  fields.HAlign = 3;
  const std::vector<TRawChartRecord> text = Block(ChartIds::Text, TextBody(fields), {{ChartIds::FontX, Bytes({6, 0})}});
  struct Case {
    const char* Name;
    int Flags;
    bool WithText;
    bool Deleted;
    bool HasText;
  };
  // Flag 1 deletes the entry and flag 2 formats it. A text block counts only with flag 2: with 1
  // or 0 the block is present and the text options are still null.
  const Case cases[] = {{"deleted", 1, true, true, false},
                        {"formatted", 2, true, false, true},
                        {"formatted without text", 2, false, false, false},
                        {"text but not formatted", 0, true, false, false}};
  TXlsFile xls;
  xls.NewFile(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The first word, 0xFFFF, is the entry's id and must be read as a signed -1, not as 65535. The
    // flags follow in the next word.
    auto tree = ChartTree(Block(ChartIds::LegendException, Bytes({0xFF, 0xFF, c.Flags, 0}),
                                c.WithText ? text : std::vector<TRawChartRecord>{}));
    const TChartLegendXnRecord& entry = First<TChartLegendXnRecord>(*tree);
    EXPECT_EQ(-1, entry.Get_SeriesId());
    const auto options = entry.GetLegendOptions(&xls, 1.0);
    EXPECT_EQ(c.Deleted, options->Deleted);
    // An ASSERT, because the lines below dereference the text options whenever the row expects
    // them.
    ASSERT_EQ(c.HasText, options->TextOptions != nullptr);
    if (c.HasText) {
      EXPECT_EQ(THVevAlignment::Right, options->TextOptions->HAlign);
      EXPECT_EQ(xls.GetFont(6), options->TextOptions->Font.Font);
    }
  }
}

// Contents flags only past 12 bytes, the separator only past 16; a separator whose count runs
// past the body is refused.
TEST(ChartDataLabExtContentsRecord, FlagsAndSeparator) {
  const auto record = [](std::vector<uint8_t> body) {
    return std::make_unique<TChartDataLabExtContentsRecord>(ChartIds::DataLabExtContents, std::move(body));
  };
  // All bits are set, but the body ends just before the flags at byte 12. The getters must answer
  // false instead of raising or taking an earlier byte for the flags.
  auto shortBody = record(std::vector<uint8_t>(12, 0xFF));
  EXPECT_FALSE(shortBody->Get_ShowSeriesName() || shortBody->Get_ShowCategories() || shortBody->Get_ShowValues() ||
               shortBody->Get_ShowPercents() || shortBody->Get_ShowBubbles());
  EXPECT_EQ(u"", shortBody->Get_Separator());

  std::vector<uint8_t> corpus(16, 0);
  // 0x16 is 2 + 4 + 16: categories, values and bubble sizes. The bits left out are 1 for the
  // series name and 8 for the percentages.
  corpus[12] = 0x16;
  auto noSeparator = record(corpus);
  EXPECT_FALSE(noSeparator->Get_ShowSeriesName());
  EXPECT_TRUE(noSeparator->Get_ShowCategories());
  EXPECT_TRUE(noSeparator->Get_ShowValues());
  EXPECT_FALSE(noSeparator->Get_ShowPercents());
  EXPECT_TRUE(noSeparator->Get_ShowBubbles());
  EXPECT_EQ(u"", noSeparator->Get_Separator());

  std::vector<uint8_t> withSeparator(14, 0);
  withSeparator[12] = 0x01;
  // The separator starts at byte 14: a count of 2 characters, then 1 for two bytes per character,
  // then the characters. Read as single bytes, it would come out as a semicolon and a zero.
  withSeparator.insert(withSeparator.end(), {2, 0, 1, ';', 0, ' ', 0});
  EXPECT_EQ(u"; ", record(withSeparator)->Get_Separator());
  EXPECT_TRUE(record(withSeparator)->Get_ShowSeriesName());

  std::vector<uint8_t> hostile(14, 0);
  // The count is 0x7FFF, or 32767 characters, while the body holds one.
  hostile.insert(hostile.end(), {0xFF, 0x7F, 1, ';', 0});
  EXPECT_THROW(record(hostile)->Get_Separator(), ERangeError);
}

// ---- data labels

namespace {

// A workbook whose A1 holds 42.5, for labels that link to a cell. The pointer from Cells belongs
// to the workbook, so the book must outlive its use. Sheets are counted from 1 in the API calls
// and from 0 in the sheet list.
struct TLabelBook {
  TLabelBook() {
    Xls.NewFile(1);
    Xls.SetCellValue(1, 1, 1, TCellValue(42.5), -1);
  }
  const ICellList* Cells() { return Xls.GetWorkbook().Sheets->Get_Item(0)->Cells.get(); }
  TXlsFile Xls;
};

// ALRUNS with runs at the given characters, fonts 0, 5, 6 ...
std::vector<uint8_t> RunsBody(std::initializer_list<int> firstChars) {
  // A count word, then four bytes for each run: its first character and its font, each a word.
  // Just the low byte of a character position is written, so positions must stay below 256.
  std::vector<uint8_t> b(2, 0);
  PutWord(b, 0, static_cast<uint32_t>(firstChars.size()));
  int font = 0;
  for (int c : firstChars) {
    b.insert(b.end(), {static_cast<uint8_t>(c), 0, static_cast<uint8_t>(font), 0});
    font = font == 0 ? 5 : font + 1;
  }
  return b;
}

} // namespace

// Children of a label in order: the later FONTX wins, the link gives series and point, the
// contents extension the parts and separator, and a literal linked text with runs becomes a rich
// string (runs past its end left out).
TEST(ChartTextRecord, DataLabelFromChildren) {
  TLabelBook book;
  TTextFields fields;
  // Asks for the values alone; the series name expected below can then come only from the contents
  // extension.
  fields.Flags = 0x0004;
  std::vector<uint8_t> contents(14, 0);
  // 0x05 is 1 + 4, the series name and the values. The separator after it has a count of 1 and a
  // zero for one byte per character, so '/' takes a single byte.
  contents[12] = 0x05;
  contents.insert(contents.end(), {1, 0, 0, '/'});
  // The order of the children is part of the test: font 6 follows font 5 and must win, and the
  // literal text follows the link it belongs to. The object link holds 4, then series 2, then
  // point 3. The runs start at characters 0, 2 and 9, but "Total" has just five characters.
  auto tree = ChartTree(Block(ChartIds::Text, TextBody(fields),
                              {{ChartIds::Pos, PosBody(2, 2, 0, 0, 0, 0)},
                               {ChartIds::FontX, Bytes({5, 0})},
                               {ChartIds::FontX, Bytes({6, 0})},
                               {ChartIds::ObjectLink, Bytes({4, 0, 2, 0, 3, 0})},
                               {ChartIds::DataLabExtContents, contents},
                               {TChartAIRecord::Id_BRAI, Bytes({0, 1, 0, 0, 0, 0, 0, 0})},
                               {ChartIds::SeriesText, Bytes({0, 0, 5, 0, 'T', 'o', 't', 'a', 'l'})},
                               {ChartIds::ALRuns, RunsBody({0, 2, 9})}}));
  const TChartTextRecord& text = First<TChartTextRecord>(*tree);
  EXPECT_EQ(2, text.SeriesIndex());
  // The two true arguments ask for the definition and the values; the next test passes false for
  // both and gets neither.
  const IDataLabelPtr label = text.GetDataLabel(&book.Xls, book.Cells(), 1, true, true, 1.0, TChartValueSource{});
  EXPECT_EQ(book.Xls.GetFont(6), label->Get_TextOptions()->Font.Font);
  EXPECT_NE(nullptr, label->Get_TextOptions()->Position);
  EXPECT_EQ(static_cast<TLinkOption>(4), label->Get_LinkedTo());
  EXPECT_EQ(2, label->Get_SeriesIndex());
  EXPECT_EQ(3, label->Get_DataPointIndex());
  const TDataLabelOptions& o = *label->Get_LabelOptions();
  EXPECT_TRUE(o.ShowSeriesName);
  EXPECT_TRUE(o.ShowValues);
  EXPECT_FALSE(o.ShowCategoryName);
  EXPECT_EQ(u"/", o.Separator);
  EXPECT_EQ(u"Total", label->Get_LabelDefinition());
  ASSERT_EQ(1u, label->Get_LabelValues().size());
  const TRichString value = label->Get_LabelValues()[0].AsString();
  EXPECT_EQ(u"Total", value.Value());
  // The runs at 0 and 2 stay and the one at 9 is dropped. The second run has font 5, the second in
  // the order RunsBody hands out.
  ASSERT_EQ(2, value.Get_RTFRunCount());
  EXPECT_EQ(2, value.RTFRun(1).FirstChar);
  EXPECT_EQ(book.Xls.GetFont(5), value.RTFRun(1).Font);
  // There is no FRAME child, so the label has no frame.
  EXPECT_EQ(nullptr, label->Get_Frame());
}

// A label linked to a numeric cell gives that value as a rich string with its runs, and the
// number format of the link when the link has its own; values and definitions only when asked.
TEST(ChartTextRecord, DataLabelLinkedToACell) {
  TLabelBook book;
  auto tree = ChartTree(Block(ChartIds::Text, TextBody({}),
                              {{ChartIds::Frame, Bytes({0, 0, 2, 0})},
                               {ChartIds::ALRuns, RunsBody({0, 2})}}));
  TChartTextRecord& text = First<TChartTextRecord>(*tree);
  // The link is built from formula text, which spares the test from encoding the reference by
  // hand. It carries its own number format, index 10, the built-in 0.00%.
  auto link = TChartAIRecord::CreateFromData(&book.Xls, TChartAIRecord::LinkName, u"=Sheet1!$A$1", false, 10,
                                             tree->GetCache());
  // The link must be among the children before the label is asked for, since the label is put
  // together from them at each call.
  text.Children->Insert(2, std::move(link));
  const IDataLabelPtr label = text.GetDataLabel(&book.Xls, book.Cells(), 1, true, true, 1.0, TChartValueSource{});
  EXPECT_EQ(u"=Sheet1!$A$1", label->Get_LabelDefinition());
  ASSERT_EQ(1u, label->Get_LabelValues().size());
  const TRichString value = label->Get_LabelValues()[0].AsString();
  // The text of the value does not use the link's format, which would show 4250.00%; the format is
  // reported separately. Both runs, at 0 and 2, lie within the four characters.
  EXPECT_EQ(u"42.5", value.Value());
  EXPECT_EQ(2, value.Get_RTFRunCount());
  EXPECT_EQ(u"0.00%", label->Get_NumberFormat());
  EXPECT_NE(nullptr, label->Get_Frame());

  // The same record asked again with both flags off: the link is still there, but neither its
  // formula nor its value is given.
  const IDataLabelPtr bare = text.GetDataLabel(&book.Xls, book.Cells(), 1, false, false, 1.0, TChartValueSource{});
  EXPECT_EQ(u"", bare->Get_LabelDefinition());
  EXPECT_TRUE(bare->Get_LabelValues().empty());
}

// A run count past the body is an invalid file, not a read past the record.
TEST(ChartTextRecord, HostileRunCountIsRefused) {
  TLabelBook book;
  std::vector<uint8_t> runs = RunsBody({0, 2});
  // Claims 16384 runs, which at four bytes each would take 65536 bytes; the body holds two runs in
  // 10 bytes.
  PutWord(runs, 0, 0x4000);
  // The literal text gives the runs a value to be applied to, so that they are read at all.
  auto tree = ChartTree(Block(ChartIds::Text, TextBody({}),
                              {{TChartAIRecord::Id_BRAI, Bytes({0, 1, 0, 0, 0, 0, 0, 0})},
                               {ChartIds::SeriesText, Bytes({0, 0, 1, 0, 'x'})},
                               {ChartIds::ALRuns, runs}}));
  EXPECT_EQ(XlsErr::ErrExcelInvalid, XlsErrorOf([&] {
              First<TChartTextRecord>(*tree).GetDataLabel(&book.Xls, book.Cells(), 1, true, true, 1.0,
                                                          TChartValueSource{});
            }));
}

// Every text, legend, label and shape-properties record of the corpus charts, cut short at every
// length: each query reads what is there or raises, never reads past the body.
TEST(ChartTextRecord, TruncatedCorpusBodiesRaiseOrRead) {
  TLabelBook book;
  const std::vector<int32_t> ids = {ChartIds::Text,       ChartIds::Legend,           ChartIds::LegendException,
                                    ChartIds::DefaultText, ChartIds::DataLabExtContents, ChartIds::ShapePropsStream,
                                    ChartIds::GelFrame};
  int32_t bodies = 0;
  for (const char* sample : {"gnumeric-chart-tests-excel.xls", "phpss-chartsheet.xls", "sheetjs-BlankSheetTypes.xls"}) {
    for (const auto& chart : SampleCharts(sample)) {
      for (const TRawChartRecord& r : chart) {
        if (std::find(ids.begin(), ids.end(), r.Id) == ids.end()) continue;
        // Counted so that the check at the end fails if the filter matched next to nothing and the
        // loops passed without testing.
        ++bodies;
        // Starts with an empty body and stops short of the full one. Bodies of up to 64 bytes are
        // cut at each length, longer ones at every seventh: 100 bytes give the cuts 0, 7 and so on
        // up to 98.
        for (size_t size = 0; size < r.Body.size(); size += r.Body.size() > 64 ? 7 : 1) {
          // A copy of just the cut bytes, not the whole body with a smaller size, so a read past
          // the cut leaves the buffer and a memory checker can report it.
          const std::vector<uint8_t> cut(r.Body.begin(), r.Body.begin() + static_cast<std::ptrdiff_t>(size));
          auto tree = ChartTree(Block(r.Id, cut, {{ChartIds::Pos, PosBody(2, 2, 0, 0, 0, 0)},
                                                  {ChartIds::ALRuns, RunsBody({0})}}));
          TBaseRecord* record = tree->Get_Item(0);
          // Results are not compared, and a standard exception is an accepted answer. What fails
          // the test is a crash, a memory checker's report or an exception of another kind.
          const auto query = [&](auto&& f) {
            try {
              f();
            } catch (const std::exception&) {
            }
          };
          if (auto* t = dynamic_cast<TChartTextRecord*>(record))
            query([&] { t->GetDataLabel(&book.Xls, book.Cells(), 1, true, true, 1.0, TChartValueSource{}); });
          // Adding the results makes one expression out of several getters. When one of them
          // raises, those not yet evaluated are skipped for this cut.
          if (auto* l = dynamic_cast<TChartLegendRecord*>(record))
            query([&] { (void)(l->Get_xPos() + l->Get_ySize() + l->Get_LegendType() + l->Get_CanOverlap()); });
          if (auto* x = dynamic_cast<TChartLegendXnRecord*>(record)) query([&] { x->GetLegendOptions(&book.Xls, 1.0); });
          if (auto* d = dynamic_cast<TChartDefaultTextRecord*>(record)) query([&] { d->Get_AppliesTo(); });
          if (auto* c = dynamic_cast<TChartDataLabExtContentsRecord*>(record))
            query([&] { (void)(c->Get_ShowBubbles() + c->Get_Separator().size()); });
          if (auto* s = dynamic_cast<TChartShapePropsStreamRecord*>(record)) {
            // A new line object for each cut, so nothing filled in by an earlier cut is carried
            // over.
            TChartLineOptions line;
            query([&] { s->FillLine(&line, &book.Xls); });
          }
          if (auto* g = dynamic_cast<TChartGelFrameRecord*>(record))
            query([&] { g->ShapeProperties(*tree, 1, nullptr); });
        }
      }
    }
  }
  EXPECT_GT(bodies, 300);
}
