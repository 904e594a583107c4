// Series records: building a series block, redefining it and reading it back for the chart API.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "MissingRequirement.h"
#include "TestPaths.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartAIRecord.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/chart/ChartRecords.h"
#include "sarvex/chart/ChartSeriesRecord.h"
#include "sarvex/chart/ChartShapeProps.h"
#include "sarvex/chart/ChartTextRecords.h"
#include "sarvex/core/ChartValuesAxes.h"
#include "sarvex/styles/Fills.h"
#include "sarvex/core/ChartValues.h"
#include "sarvex/core/ExcelChart.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/records/MemoryDataStream.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_ChartSeriesRecordTest {

using namespace sarvex;

namespace {

using TBytes = std::vector<uint8_t>;

// A one-sheet workbook, made anew in each test that needs cells, that the `=Data!` formulas refer
// to. A1:A3 hold 10, 20 and 30, and B1:B3 hold 1, 2 and 3. C1:C3 has text in C2 only, and row 5
// holds two formatted cells that serve as a series name.
struct TBook {
  TBook() {
    Xls.NewFile(1);
    Xls.Set_SheetName(u"Data");
    // Each lambda copies the default format, changes just the number format string and returns the
    // index AddFormat gives, so the cells differ from the default in how their value prints.
    const int32_t dateFormat = [&] {
      TVevFormat f = Xls.GetFormat(Xls.Get_DefaultFormatId());
      f.Format = u"yyyy-mm-dd";
      return Xls.AddFormat(f);
    }();
    const int32_t moneyFormat = [&] {
      TVevFormat f = Xls.GetFormat(Xls.Get_DefaultFormatId());
      f.Format = u"0.0";
      return Xls.AddFormat(f);
    }();
    for (int32_t r = 1; r <= 3; ++r) {
      Xls.SetCellValue(1, r, 1, TCellValue(static_cast<double>(r * 10)), -1);
      Xls.SetCellValue(1, r, 2, TCellValue(static_cast<double>(r)), -1);
    }
    // C1 and C3 stay empty on purpose: a single text cell in the range is enough to make the
    // categories text, while the count still covers all three cells.
    Xls.SetCellValue(1, 2, 3, TCellValue(std::u16string(u"two")), -1);
    Xls.SetCellValue(1, 5, 1, TCellValue(2.5), moneyFormat);
    Xls.SetCellValue(1, 5, 2, TCellValue(45000.0), dateFormat);
  }
  // The sheet list counts from 0 while the Xls calls count from 1, so item 0 is the sheet "Data".
  // The pointer is owned by the workbook and is valid only as long as this TBook lives.
  const IFormulaCellList* Cells() { return Xls.GetWorkbook().Sheets->Get_Item(0)->Cells.get(); }
  TXlsFile Xls;
};

std::shared_ptr<TChartSeries> Description(std::u16string name, std::u16string data, std::u16string categories,
                                          int32_t group = 0) {
  // The last two arguments are the series index 1 and the series number 2. The tests read both
  // back, so changing them here means changing those expectations too.
  return TChartSeries_Create(std::move(name), std::move(data), std::move(categories), TCellValue(), {}, {}, {}, {},
                             group, 1, 2);
}

// Saves a record with its children and lists the record ids in the order written. It also checks
// that TotalSize, which is computed separately from the save, agrees with the number of bytes
// produced.
std::vector<int32_t> SavedIds(const TBaseRecord& record) {
  TMemoryDataStream out;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  record.SaveToStream(out, saveData, 0);
  EXPECT_EQ(static_cast<size_t>(record.TotalSize()), out.Bytes.size());
  std::vector<int32_t> ids;
  // A record is a 2-byte id, a 2-byte body length, both low byte first, and then the body. A
  // length of 08 00 therefore moves p on by 12. The bound p + 4 keeps the header reads inside the
  // buffer.
  for (size_t p = 0; p + 4 <= out.Bytes.size(); p += 4 + (out.Bytes[p + 2] | (out.Bytes[p + 3] << 8)))
    ids.push_back(out.Bytes[p] | (out.Bytes[p + 1] << 8));
  return ids;
}

TEST(ChartSeriesRecord, BuildsTheSeriesBlockFromADescription) {
  TBook book;
  TChartRecordList top;
  struct TCase {
    const char* What;
    std::u16string Categories;
    int32_t Group;
    // Expected words 0 and 4 of the series body: the category type, 1 for numbers and 3 for text,
    // and the category count. Without categories the type is still 3, with a count of 0.
    int32_t XType, XCount;
    // Whether a 0x1045 record is expected. Group 2 writes one, whereas neither 0 nor 0xFFFF does.
    bool HasGroup;
  };
  const TCase cases[] = {
      {"numeric categories", u"=Data!$B$1:$B$3", 0, 1, 3, false},
      {"one text category", u"=Data!$C$1:$C$3", 0xFFFF, 3, 3, false},
      {"no categories", u"", 2, 3, 0, true},
  };
  for (const TCase& c : cases) {
    auto series = TChartSeriesRecord::CreateFromData(&book.Xls, *Description(u"Sales", u"=Data!$A$1:$A$3",
                                                                             c.Categories, c.Group),
                                                     1, top.GetCache());
    EXPECT_EQ(series->GetWord(0), c.XType) << c.What;
    // Words 2 and 6 are the type and count of the values. They are the same in each case because
    // the data is A1:A3 throughout: numeric, three cells.
    EXPECT_EQ(series->GetWord(2), 1) << c.What;
    EXPECT_EQ(series->GetWord(4), c.XCount) << c.What;
    EXPECT_EQ(series->GetWord(6), 3) << c.What;
    // The expected order is the series, its begin mark, the name link with its text, the links for
    // values and categories, and a data format with an empty block of its own. All three links are
    // there even when there are no categories.
    std::vector<int32_t> ids = {0x1003, 0x1033, 0x1051, 0x100D, 0x1051, 0x1051, 0x1006, 0x1033, 0x1034};
    if (c.HasGroup) ids.push_back(0x1045);
    // The closing 0x1034 ends the series block, so the optional group record has to be pushed
    // before it.
    ids.push_back(0x1034);
    EXPECT_EQ(SavedIds(*series), ids) << c.What;
    const TChartDataFormatRecord* format = series->SeriesFormat();
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->Get_SeriesIndex(), 1);
    EXPECT_EQ(format->Get_SeriesNumber(), 2);
  }
}

TEST(ChartSeriesRecord, ReadsBackDefinitionsValuesAndNames) {
  TBook book;
  TChartRecordList top;
  auto series = TChartSeriesRecord::CreateFromData(
      &book.Xls, *Description(u"=Data!$A$5:$B$5", u"=Data!$A$1:$A$3", u"=Data!$B$1:$B$3", 3), 1, top.GetCache());
  // In these tests the first flag is on where definitions are checked, the second where cell
  // values are checked, and the third where formats or legend entries are checked.
  const auto read = series->GetValuesAndDefinition(&book.Xls, book.Cells(), 1, true, true, true, 1.0, nullptr);
  EXPECT_EQ(read->Get_DataDefinition(), u"=Data!$A$1:$A$3");
  EXPECT_EQ(read->Get_CategoriesDefinition(), u"=Data!$B$1:$B$3");
  // Two name cells, each in its own format.
  EXPECT_EQ(read->Get_TitleValue().Text.Value(), u"2.5 2023-03-15");
  ASSERT_EQ(read->Get_DataValues().size(), 3u);
  // The third value is cell A3, which TBook filled with 3 * 10.
  EXPECT_EQ(read->Get_DataValues()[2].Value, 30.0);
  EXPECT_EQ(read->Get_CategoriesValues().size(), 3u);
  EXPECT_EQ(read->Get_DataFormats().size(), 3u);
  EXPECT_EQ(read->Get_ChartOptionsIndex(), 3);
  EXPECT_EQ(read->Get_SeriesIndex(), 1);
  EXPECT_EQ(read->Get_SeriesNumber(), 2);
  EXPECT_EQ(read->Get_Options().Get_Count(), 1);

  // Redefined: the literal name replaces the formula, links keep their places.
  series->SetDefinition(&book.Xls, *Description(u"Total", u"=Data!$B$1:$B$2", u""), 1, top.GetCache());
  const auto again = series->GetValuesAndDefinition(&book.Xls, book.Cells(), 1, true, true, false, 1.0, nullptr);
  EXPECT_EQ(again->Get_TitleDefinition(), u"Total");
  EXPECT_EQ(again->Get_TitleValue().Text.Value(), u"Total");
  EXPECT_EQ(again->Get_DataValues().size(), 2u);
  EXPECT_EQ(again->Get_CategoriesDefinition(), u"");
  // Description was called without a group this time, so its default 0 must replace the 3 given at
  // creation.
  EXPECT_EQ(again->Get_ChartOptionsIndex(), 0);
  // Readers size the series by its counts: two values now, no categories.
  EXPECT_EQ(series->GetWord(4), 0);
  EXPECT_EQ(series->GetWord(6), 2);

  // A bad formula is refused before anything changes: no link, and nothing new in the chart's cache.
  const int32_t links = top.GetCache()->AIRecords->Get_Count();
  // The range lacks its second corner. The new name "Other" is valid by itself, so finding "Total"
  // afterwards shows that the name was not applied ahead of the formula that failed.
  EXPECT_THROW(series->SetDefinition(&book.Xls, *Description(u"Other", u"=Data!$B$1:", u""), 1, top.GetCache()),
               ESarvexException);
  EXPECT_EQ(series->GetValuesAndDefinition(&book.Xls, book.Cells(), 1, true, false, false, 1.0, nullptr)
                ->Get_TitleDefinition(),
            u"Total");
  // Creation is tried with a valid name formula before the broken data formula. Had the name's
  // link been registered before the data was parsed, the cache count below would have grown by
  // one.
  EXPECT_THROW(TChartSeriesRecord::CreateFromData(&book.Xls, *Description(u"=Data!$A$1", u"=Data!$B$1:", u""), 1,
                                                  top.GetCache()),
               ESarvexException);
  EXPECT_EQ(top.GetCache()->AIRecords->Get_Count(), links);
}

// A series block as a file holds it: the name's text follows its link.
std::unique_ptr<TChartSeriesRecord> ReadSeries(TChartCache* cache, const std::u16string& name) {
  // Twelve zero bytes are a series body with no counts filled in, so what the tests read from this
  // series comes from its child records.
  auto series = std::make_unique<TChartSeriesRecord>(0x1003, TBytes(12, 0));
  // The child list has to exist before anything is added to it. It works with the caller's cache,
  // which belongs to `top`; the tests declare `top` first, so it is destroyed after the series.
  series->CreateChildren(std::make_unique<TChartRecordList>(cache));
  series->Children->Add(std::make_unique<TBeginRecord>());
  TFunctionCache* none = nullptr;
  // This link carries no formula, so the name can come only from the text record added next. The
  // two must stay adjacent and in this order.
  series->Children->Add(TChartAIRecord::CreateFromBiff8(nullptr, none, 0x1051, TBytes{0, 1, 0, 0, 0, 0, 0, 0}));
  series->Children->Add(TChartSeriesTextRecord::CreateFromData(name));
  series->Children->Add(std::make_unique<TEndRecord>());
  return series;
}

TEST(ChartSeriesRecord, ANameReadFromAFileIsItsFollowingText) {
  TBook book;
  TChartRecordList top;
  auto series = ReadSeries(top.GetCache(), u"Read");
  const auto read = series->GetValuesAndDefinition(&book.Xls, book.Cells(), 1, true, true, false, 1.0, nullptr);
  EXPECT_EQ(read->Get_TitleDefinition(), u"Read");
  EXPECT_EQ(read->Get_TitleValue().Text.Value(), u"Read");
  // A new name replaces the text that followed the link: one text is written, not two.
  series->SetDefinition(&book.Xls, *Description(u"New", u"", u""), 1, top.GetCache());
  // Counting ids in the saved bytes, rather than asking the object, catches a stale text record
  // that would still be written to the file.
  const std::vector<int32_t> ids = SavedIds(*series);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x100D), 1);
  EXPECT_EQ(series->GetValuesAndDefinition(&book.Xls, book.Cells(), 1, true, false, false, 1.0, nullptr)
                ->Get_TitleDefinition(),
            u"New");
}

// A 12-byte LINEFORMAT body. Byte 0 is the red part of the colour, which gives the 0x11 expected
// in the error-bar test. Byte 8 holds the flags, where bit 0 means automatic; the cast keeps only
// the low eight bits.
TBytes LineFormat(int32_t flags) {
  TBytes b(12, 0);
  b[0] = 0x11;
  b[8] = static_cast<uint8_t>(flags);
  b[10] = 8;
  return b;
}

// A DATAFORMAT of the whole series with the given format records as its block.
std::unique_ptr<TChartDataFormatRecord> Format(TChartCache* cache, std::vector<std::unique_ptr<TBaseRecord>> records) {
  // The first two bytes form the point number. FF FF stands for the whole series and is read back
  // as -1, the value that PointNumber and the options lookup use.
  TBytes body(8, 0);
  body[0] = body[1] = 0xFF;
  auto format = std::make_unique<TChartDataFormatRecord>(0x1006, body);
  format->CreateChildren(std::make_unique<TChartRecordList>(cache));
  format->Children->Add(std::make_unique<TBeginRecord>());
  // The records are moved into the block, which leaves the caller's vector holding null pointers.
  for (auto& r : records) format->Children->Add(std::move(r));
  format->Children->Add(std::make_unique<TEndRecord>());
  return format;
}

// Each format record in the block should fill its own part of the options, and parts with no
// record should stay null. No workbook is passed here.
TEST(ChartSeriesRecord, PointFormatsComeFromTheDataFormatBlock) {
  TChartRecordList top;
  std::vector<std::unique_ptr<TBaseRecord>> records;
  records.push_back(std::make_unique<TChartLineFormatRecord>(0x1007, LineFormat(1)));
  TBytes marker(20, 0);
  // Byte 8 is the marker type, where 2 is a diamond. Byte 10 holds flags: 0x30 is 0x10 plus 0x20,
  // no fill and no border, with the automatic bit 0 clear. Byte 16 starts the size, which is
  // returned as the plain number 100.
  marker[8] = 2;
  marker[10] = 0x30;
  marker[16] = 100;
  records.push_back(std::make_unique<TChartMarkerFormatRecord>(0x1009, marker));
  // The value 5 is 1 plus 4: smoothed lines and shadow. Bit 2, for 3-D bubbles, stays clear, as
  // checked below.
  records.push_back(std::make_unique<TChartSerFmtRecord>(0x105D, TBytes{5, 0}));
  auto format = Format(top.GetCache(), std::move(records));
  const auto options = TChartSeriesRecord::GetSeriesOptions(nullptr, format.get());
  EXPECT_EQ(options->PointNumber, -1);
  ASSERT_TRUE(options->LineOptions);
  EXPECT_TRUE(options->LineOptions->AutomaticColor);
  ASSERT_TRUE(options->MarkerOptions);
  EXPECT_TRUE(options->MarkerOptions->NoFill);
  EXPECT_TRUE(options->MarkerOptions->NoBorder);
  EXPECT_FALSE(options->MarkerOptions->AutomaticFill);
  EXPECT_EQ(options->MarkerOptions->MarkerType, TChartMarkerType::Diamond);
  EXPECT_EQ(options->MarkerOptions->MarkerSize, 100);
  ASSERT_TRUE(options->MiscOptions);
  EXPECT_TRUE(options->MiscOptions->SmoothedLines && options->MiscOptions->HasShadow);
  EXPECT_FALSE(options->MiscOptions->Bubbles3D);
  // The block has neither an area format nor a pie format, so both parts are null rather than
  // filled with defaults.
  EXPECT_FALSE(options->FillOptions || options->PieOptions);
  EXPECT_EQ(TChartSeriesRecord::GetSeriesOptions(nullptr, nullptr), nullptr);
}

// An error-bar series of parent 1: its custom values, its line and its SERAUXERRBAR.
std::unique_ptr<TChartSeriesRecord> ErrorBarSeries(TBook& book, TChartCache* cache, const std::u16string& values,
                                                   int32_t barKind, int32_t lineFlags) {
  auto series = std::make_unique<TChartSeriesRecord>(0x1003, TBytes(12, 0));
  series->CreateChildren(std::make_unique<TChartRecordList>(cache));
  TChartRecordList& block = *series->Children;
  block.Add(std::make_unique<TBeginRecord>());
  block.Add(TChartAIRecord::CreateFromData(&book.Xls, 1, values, true, 0, cache));
  std::vector<std::unique_ptr<TBaseRecord>> line;
  line.push_back(std::make_unique<TChartLineFormatRecord>(0x1007, LineFormat(lineFlags)));
  block.Add(Format(cache, std::move(line)));
  // The parent is stored counting from 1, so the bytes 1, 0 come back from ParentSeries as 0.
  block.Add(std::make_unique<TChartSerParentRecord>(0x104A, TBytes{1, 0}));
  TBytes bar(12, 0);
  // Byte 0 is the kind of bar: the tests use 3 for vertical plus and 4 for vertical minus. Byte 1
  // set to 4 means custom values, taken from the link added above, and byte 2 set to 1 gives the
  // T-shaped end.
  bar[0] = static_cast<uint8_t>(barKind);
  bar[1] = 4;
  bar[2] = 1;
  block.Add(std::make_unique<TChartSerAuxErrBarRecord>(0x105B, bar));
  block.Add(std::make_unique<TEndRecord>());
  return series;
}

// A file holds the plus and minus bars as separate series. Reading the parent must merge them into
// one error-bar object, with the definition and values of each side kept apart.
TEST(ChartSeriesRecord, ErrorBarSeriesJoinTheirParent) {
  TBook book;
  TChartRecordList top;
  auto parent = TChartSeriesRecord::CreateFromData(&book.Xls, *Description(u"", u"=Data!$A$1:$A$3", u""), 1,
                                                   top.GetCache());
  // The ranges differ in length, three cells against two, so a mix-up of the plus and minus sides
  // would show in the value counts.
  auto plus = ErrorBarSeries(book, top.GetCache(), u"=Data!$B$1:$B$3", 3, 0);
  auto minus = ErrorBarSeries(book, top.GetCache(), u"=Data!$A$1:$A$2", 4, 1);
  EXPECT_EQ(parent->ParentSeries(), -1);
  EXPECT_EQ(plus->ParentSeries(), 0);
  // AddRelated gets raw pointers while the unique_ptrs here keep ownership, so both error-bar
  // series must stay alive while the parent is read.
  parent->AddRelated(plus.get());
  parent->AddRelated(minus.get());

  const auto read = parent->GetValuesAndDefinition(&book.Xls, book.Cells(), 1, true, true, false, 1.0, nullptr);
  EXPECT_EQ(read->Get_HorizontalErrorBars(), nullptr);
  const TChartErrorBars* bars = read->Get_VerticalErrorBars();
  ASSERT_NE(bars, nullptr);
  // One plus and one minus series together give Both. There is no horizontal one, hence the null
  // pointer above.
  EXPECT_EQ(bars->BarType, TChartErrorBarBarType::Both);
  EXPECT_EQ(bars->ErrorType, TChartErrorBarErrorType::Custom);
  EXPECT_TRUE(bars->TShaped);
  EXPECT_EQ(bars->PlusDefinition, u"=Data!$B$1:$B$3");
  EXPECT_EQ(bars->MinusDefinition, u"=Data!$A$1:$A$2");
  EXPECT_EQ(bars->PlusValues.size(), 3u);
  EXPECT_EQ(bars->MinusValues.size(), 2u);
  // The line of the first error-bar series of the direction.
  ASSERT_TRUE(bars->LineOptions);
  EXPECT_EQ(bars->LineOptions->Color, TUIColor::FromArgb(0x11, 0, 0));

  // A clone shares the related series; a copy has none.
  auto clone = parent->MemberwiseClone();
  EXPECT_EQ(dynamic_cast<TChartSeriesRecord&>(*clone).Related.size(), 2u);
  TChartRecordList other;
  auto copy = parent->CopyTo(other.GetCache(), nullptr);
  EXPECT_TRUE(dynamic_cast<TChartSeriesRecord&>(*copy).Related.empty());
}

} // namespace

namespace {

TEST(ChartSeriesRecord, LegendEntriesAndThePlotArea) {
  TBook book;
  TChartRecordList top;
  auto series = ReadSeries(top.GetCache(), u"Named");
  // Inserting at count - 1 puts the legend record just before the end mark, so it stays inside the
  // series block.
  series->Children->Insert(series->Children->Get_Count() - 1,
                           std::make_unique<TChartLegendXnRecord>(0x1043, TBytes{2, 0, 1, 0}));
  const auto read = series->GetValuesAndDefinition(&book.Xls, book.Cells(), 1, false, false, true, 1.0, nullptr);
  const TLegendEntryOptions* entry = read->Get_LegendOptions().Find(2);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->Deleted);

  // The plot area is the FRAME right after PLOTAREA; anything else gives none.
  const auto chart = [&](std::vector<std::unique_ptr<TBaseRecord>> records) {
    // Builds a chart record around the given children exactly as passed, adding no begin or end
    // marks, which lets a case leave the end mark out.
    auto record = std::make_unique<TChartChartRecord>(0x1002, TBytes(16, 0));
    record->CreateChildren(std::make_unique<TChartRecordList>(top.GetCache()));
    for (auto& r : records) record->Children->Add(std::move(r));
    return record;
  };
  std::vector<std::unique_ptr<TBaseRecord>> framed;
  framed.push_back(std::make_unique<TBeginRecord>());
  framed.push_back(std::make_unique<TChartPlotAreaRecord>(0x1035, TBytes{}));
  framed.push_back(std::make_unique<TChartFrameRecord>(0x1032, TBytes{0, 0, 3, 0}));
  framed.push_back(std::make_unique<TEndRecord>());
  auto withFrame = chart(std::move(framed));
  EXPECT_NE(TChartSeriesRecord::GetPlotArea(&book.Xls, withFrame.get()), nullptr);
  // PLOTAREA is the very last child here, with no end mark after it. Looking at the following
  // record without a bounds check would run past the list.
  std::vector<std::unique_ptr<TBaseRecord>> last;
  last.push_back(std::make_unique<TBeginRecord>());
  last.push_back(std::make_unique<TChartPlotAreaRecord>(0x1035, TBytes{}));
  auto plotAreaLast = chart(std::move(last));
  EXPECT_EQ(TChartSeriesRecord::GetPlotArea(&book.Xls, plotAreaLast.get()), nullptr);
  // In this case a record does follow PLOTAREA, but it is the end mark and not a FRAME, so its
  // type has to be checked as well.
  std::vector<std::unique_ptr<TBaseRecord>> noFrame;
  noFrame.push_back(std::make_unique<TBeginRecord>());
  noFrame.push_back(std::make_unique<TChartPlotAreaRecord>(0x1035, TBytes{}));
  noFrame.push_back(std::make_unique<TEndRecord>());
  auto withoutFrame = chart(std::move(noFrame));
  EXPECT_EQ(TChartSeriesRecord::GetPlotArea(&book.Xls, withoutFrame.get()), nullptr);
  EXPECT_EQ(TChartSeriesRecord::GetPlotArea(&book.Xls, nullptr), nullptr);
}

} // namespace

namespace {

// Appends the low 16 bits, low byte first: 0x8186 becomes 86 81.
void Put16(TBytes& b, int32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(TBytes& b, int64_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A fill effect of picture type whose picture (a PNG blip) is held in the effect itself.
TBytes PictureFillEffect(const TBytes& png) {
  // The blip is an 8-byte record header and a body. The body length is 17 bytes of filler ahead of
  // the image plus the image itself: for the 40-byte picture used below that is 57, which makes
  // the blip 65 bytes in all.
  TBytes blip;
  Put16(blip, 0x6E00);
  Put16(blip, 0xF01E);
  Put32(blip, 17 + static_cast<int64_t>(png.size()));
  blip.insert(blip.end(), 17, 0xAB);
  blip.insert(blip.end(), png.begin(), png.end());
  TBytes opt;
  // The low four bits are the version 3 and the bits above them the number of options, 2, giving
  // 0x23.
  Put16(opt, 0x0003 | (2 << 4));
  Put16(opt, 0xF00B);
  // Two options of 6 bytes each make the 12, and the blip data counts too: 12 + 65 = 77 for the
  // picture used below.
  Put32(opt, 12 + static_cast<int64_t>(blip.size()));
  Put16(opt, 0x0180);
  Put32(opt, 3);
  // The 0x8000 bit says that the value is the length of data stored after the table. That is why
  // the blip is appended only once both option entries are written.
  Put16(opt, 0x0186 | 0x8000);
  Put32(opt, static_cast<int64_t>(blip.size()));
  opt.insert(opt.end(), blip.begin(), blip.end());
  return opt;
}

TEST(ChartSeriesRecord, AMarkerShowsThePictureOfItsFillEffect) {
  TBook book;
  TChartRecordList top;
  // Only the PNG signature is real and the rest is zero padding. That is enough because the
  // picture's bytes are compared and never drawn.
  TBytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  png.resize(40, 0);
  std::vector<std::unique_ptr<TBaseRecord>> records;
  records.push_back(std::make_unique<TChartGelFrameRecord>(0x1066, PictureFillEffect(png)));
  TBytes marker(20, 0);
  // The marker record itself asks for type 1 with the automatic flag set. The picture in the fill
  // effect must override both, giving type Picture and no automatic fill.
  marker[8] = 1;
  marker[10] = 1;
  records.push_back(std::make_unique<TChartMarkerFormatRecord>(0x1009, marker));
  auto format = Format(top.GetCache(), std::move(records));
  const auto options = TChartSeriesRecord::GetSeriesOptions(&book.Xls, format.get());
  ASSERT_TRUE(options->ExtraOptions);
  ASSERT_TRUE(options->MarkerOptions);
  EXPECT_EQ(options->MarkerOptions->MarkerType, TChartMarkerType::Picture);
  EXPECT_FALSE(options->MarkerOptions->AutomaticFill);
  const auto* fill = dynamic_cast<const TBlipFill*>(options->MarkerOptions->Fill.get());
  ASSERT_NE(fill, nullptr);
  ASSERT_NE(fill->Get_Blip(), nullptr);
  // The bytes must equal the image alone, with the blip header and the 17 bytes before the image
  // stripped.
  EXPECT_EQ(fill->Get_Blip()->Get_PictureData(), png);
}

} // namespace

namespace {

// The options of the whole first series of the first chart sheet, read with the chart readers.
IChartSeriesPtr FirstChartSheetSeries(TXlsFile& xls) {
  for (int32_t sheet = 1; sheet <= xls.Get_SheetCount(); ++sheet) {
    // The sheet type and the chart are read from the active sheet, so it has to be switched first.
    // The workbook is left on the sheet where the search stopped.
    xls.Set_ActiveSheet(sheet);
    if (xls.Get_SheetType() == TSheetType::Chart) return xls.GetChart(1, u"")->GetSeries(1, false, false, true);
  }
  // A workbook with no chart sheet gives null, which the caller asserts on before using the
  // series.
  return nullptr;
}

// A series format from a file of another writer: LINEFORMAT gives a narrow line of 9999FF and the
// SHAPEPROPSSTREAM after it (context: the series) a 1 pt solid line of tx2 at half luminance plus a
// half over a fill of accent1. The series takes the stream's line and colours, and keeps them
// through an XLS save.
TEST(ChartSeriesRecord, AShapePropertiesStreamGivesTheSeriesItsLineAndASaveKeepsIt) {
  const std::filesystem::path path = std::filesystem::path(morvaine::test::CorpusDir()) / "xls" / "phpss-chartsheet.xls";
  // The test needs a sample file from the corpus folder and is skipped when that file is not
  // there.
  if (!std::filesystem::exists(path)) MORVAINE_SKIP_MISSING() << path;
  TXlsFile xls;
  xls.Drawings = &BuiltInDrawings();
  xls.Charts = &BuiltInCharts();
  xls.Open(path.u16string());
  morvaine::runtime::TMemoryStream saved;
  xls.Save(saved, TFileFormats::Xls);
  // Saving leaves the stream positioned after the written data, so it is rewound before the second
  // workbook opens it.
  saved.SetPosition(0);
  TXlsFile back;
  back.Drawings = &BuiltInDrawings();
  back.Charts = &BuiltInCharts();
  back.Open(saved);
  // The same checks run on the workbook as first read and on its saved copy, so a failure under
  // the "saved" trace alone points at writing or rereading.
  for (TXlsFile* book : {&xls, &back}) {
    SCOPED_TRACE(book == &xls ? "read" : "saved");
    const IChartSeriesPtr series = FirstChartSheetSeries(*book);
    ASSERT_TRUE(series);
    // The key -1 is the whole series, as opposed to the number of a single point.
    const TChartSeriesOptions* options = series->Get_Options().Find(-1);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->HasShapePropsStream);
    ASSERT_TRUE(options->LineOptions && options->FillOptions);
    const TChartSeriesLineOptions& line = *options->LineOptions;
    // The luminance of 1F497D is about 0.306; halved and raised by 0.5 it is about 0.653, which
    // with the same hue and saturation gives 70A0DC.
    EXPECT_EQ(line.Color.ToArgb(), 0xFF70A0DCu); // tx2 of the file's theme, 1F497D, lightened
    EXPECT_EQ(line.Weight, 1.0);
    EXPECT_EQ(line.Style, TChartLineStyle::Solid);
    EXPECT_FALSE(line.AutomaticColor);
    EXPECT_FALSE(options->FillOptions->AutomaticColors);
  }
}

} // namespace

} // namespace file_ChartSeriesRecordTest
