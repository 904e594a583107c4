// CF12 records: every rule type written and read back byte by byte, thresholds and colours,
// the template kinds, and malformed records.
#include "sarvex/condfmt/CF12Record.h"

#include <gtest/gtest.h>

#include "RecordTestBytes.h"

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "MissingRequirement.h"
#include "TestPaths.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/core/ExcelColor.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/formula/DataToken.h"
#include "sarvex/formula/FunctionCache.h"
#include "sarvex/formula/IReferences.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/records/DXFRecord.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/workbook/RangeValuesList.h"
#include "sarvex/condfmt/CondFmtTemplates.h"
#include "sarvex/condfmt/ConditionalFormatDefDXF.h"
#include "sarvex/condfmt/CFExRecord.h"
#include "sarvex/condfmt/ConditionalFormatRuleDXF.h"
#include "sarvex/xls/Ole2File.h"

using namespace sarvex;
using sarvex::test::D;
using sarvex::test::F;
using sarvex::test::W;
using sarvex::test::XlsErrorCodeOf;
using morvaine::runtime::Utf16ToUtf8;

namespace {

using K = TConditionalFormatKind;
using TRule = TConditionalFormatRuleDXF;
using TValue = TConditionalFormatValueObjectDXF;

// Checks the CF12 record code from both sides: rules built in memory are written to bytes, chosen
// bytes are compared at computed offsets, and the bytes are read back into rules. TFixture ties
// these steps together with one function cache and one format list. Reading can append to that
// list, so its count and the DxfId of a rule depend on what the same fixture has read before. The
// last test runs the cycle over records taken from sample workbooks.
std::unique_ptr<TValue> Threshold(TCfvoType type, std::u16string_view text) {
  return std::make_unique<TValue>(nullptr, true, type, text, 0, 0, false);
}


struct TFixture {
  TFunctionCache Cache;
  TDXFRecordList Dxfs;
  TFormatRecordList Formats;
  TRangeValuesList Ranges{513, true, true, true, true};

  TFixture() { Ranges.AddForced(std::make_unique<TExcelRange>(0, 0, 9, 0)); } // A1:A10

  // Runs ToBiff8 twice, first only for the size and then for the bytes, and requires both runs to
  // report the same size and the buffer to have it. A writer branch that counts differently from
  // what it writes fails here, whichever test reaches it.
  std::vector<uint8_t> Write(TRule& rule) {
    int32_t size = -1;
    // Starts with one byte so that the check below proves the sizing run emptied the buffer.
    std::vector<uint8_t> sizeOnly{1};
    TCF12Record::ToBiff8(&Cache, &Dxfs, rule, &Ranges, nullptr, nullptr, true, size, sizeOnly);
    EXPECT_TRUE(sizeOnly.empty());
    std::vector<uint8_t> data;
    int32_t written = -1;
    TCF12Record::ToBiff8(&Cache, &Dxfs, rule, &Ranges, nullptr, nullptr, false, written, data);
    EXPECT_EQ(size, written);
    EXPECT_EQ(static_cast<size_t>(size), data.size()) << "the size reported is the size written";
    EXPECT_EQ(W(data, 0), 0x087Au);
    return data;
  }
  // Returns null for a record whose rule type is not known, and throws for one that is cut short.
  // A format that comes with the rule is appended to Dxfs and DxfId points at it; a colour scale
  // keeps -1.
  std::unique_ptr<TRule> Read(const std::vector<uint8_t>& data) {
    return TCF12Record::GetConditionalRule(data, Dxfs, &Formats, TCondFmtFormulaContext{nullptr, &Cache, &Local});
  }

  // Every sheet reference is to this workbook.
  struct TLocal : IReferences {
    bool IsLocalSheet(int32_t) const override { return true; }
  } Local;
};

// The position of the type-specific block of a record without formulas and format: 18 header
// bytes, an empty DXFN12 (6), the active formula's length (2), flags, priority, template,
// cbTemplateParm (6) and the 16 parameter bytes.
constexpr size_t RgbCTPos = 18 + 6 + 2 + 6 + 16;

// Stops run Min, Percentile 50, Max, so two values give Min and Percentile and no Max. The index
// is capped at 2, which repeats the last entry for larger counts. The two counts are separate, so
// a test can build scales with unpaired values and colours.
std::unique_ptr<TRule> ColorScale(int32_t values, int32_t colors) {
  auto def = std::make_unique<TConditionalFormatDefColorScaleDXF>();
  const TCfvoType types[] = {TCfvoType::Min, TCfvoType::Percentile, TCfvoType::Max};
  for (int32_t i = 0; i < values; ++i)
    def->ValuesAndColors->Values->Add(Threshold(types[std::min(i, 2)], i == 1 ? u"=50" : u""));
  const TExcelColor palette[] = {TExcelColor::FromArgb(0xF8, 0x69, 0x6B), TExcelColor::FromArgb(0xFF, 0xEB, 0x84),
                                 TExcelColor::FromTheme(TThemeColor::accent1, 0.25)};
  for (int32_t i = 0; i < colors; ++i) def->ValuesAndColors->Colors->Add(palette[std::min(i, 2)]);
  return TRule::CreateColorScale(u"", -1, 3, true, nullptr, u"", std::move(def), 0, 0, false);
}

} // namespace

TEST(CF12RecordTest, ColorScaleStopsAreSpreadEvenlyAndReadBack) {
  for (int32_t n : {2, 3}) {
    SCOPED_TRACE(n);
    TFixture f;
    auto rule = ColorScale(n, n);
    const std::vector<uint8_t> data = f.Write(*rule);
    EXPECT_EQ(data[12], 3); // ct colour scale
    EXPECT_EQ(D(data, 18), 0u) << "no format: an empty DXFN12";
    // Counting back from the block come 16 parameter bytes, their length byte at 31, the template
    // word at 29, the priority at 27 and the flags byte at 26.
    EXPECT_EQ(W(data, RgbCTPos - 16 - 3), 2u) << "template colour scale";
    EXPECT_EQ(data[RgbCTPos - 16 - 6] & 2, 0) << "range rules never stop";
    size_t p = RgbCTPos;
    EXPECT_EQ(data[p + 3], n);
    EXPECT_EQ(data[p + 4], n);
    EXPECT_EQ(data[p + 5], 3);
    p += 6;
    std::vector<double> domain;
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t cce = W(data, p + 1);
      // Steps over one threshold: a type byte, the formula length and the formula. Types 2 and 3,
      // minimum and maximum, carry no number; the others carry 8 more bytes when there is no
      // formula. So a minimum takes 3 bytes and a plain percentile 3 + 0 + 8 = 11. The position of
      // the stop follows as a double.
      p += 3 + cce + (data[p] == 2 || data[p] == 3 ? 0 : (cce == 0 ? 8 : 0));
      domain.push_back(F(data, p));
      p += 8;
    }
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_DOUBLE_EQ(F(data, p), domain[static_cast<size_t>(i)]) << "numGrange equals numDomain";
      // Each entry is 8 bytes of position and 16 of colour.
      p += 24;
    }
    // The walk must land exactly on the end, which also proves that the steps above took the right
    // lengths.
    EXPECT_EQ(p, data.size());
    EXPECT_DOUBLE_EQ(domain.front(), 0.0);
    EXPECT_DOUBLE_EQ(domain.back(), 1.0);
    // Stop i lies at i / (n - 1): 0 and 1 for two stops; 0, 0.5 and 1 for three.
    if (n == 3) EXPECT_DOUBLE_EQ(domain[1], 0.5);

    auto back = f.Read(data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Kind, K::ColorScale);
    EXPECT_EQ(back->DxfId, -1);
    EXPECT_EQ(back->Priority, 3);
    ASSERT_TRUE(back->ColorScaleDef);
    EXPECT_TRUE(back->ColorScaleDef->Equals(rule->ColorScaleDef.get()));
    const TConditionalFormatColorList& colors = *back->ColorScaleDef->ValuesAndColors->Colors;
    ASSERT_EQ(colors.Count(), n);
    EXPECT_EQ(colors.Items(0), TExcelColor::FromArgb(0xF8, 0x69, 0x6B));
    if (n == 3) EXPECT_EQ(colors.Items(2), TExcelColor::FromTheme(TThemeColor::accent1, 0.25));
  }
}

// A scale whose values and colours differ in number, or with one stop, is written with one stop
// per pair, and a single stop at 0 rather than 0 / 0.
TEST(CF12RecordTest, ColorScaleWithUnpairedOrSingleStopsIsWrittenSafely) {
  struct TCase {
    // Stops is the smaller of the two counts, since a stop needs both a value and a colour: 2
    // values and 3 colours leave 2.
    int32_t Values, Colors, Stops;
  };
  for (const TCase c : {TCase{2, 3, 2}, TCase{3, 2, 2}, TCase{1, 1, 1}, TCase{1, 3, 1}, TCase{0, 2, 0}}) {
    SCOPED_TRACE(std::to_string(c.Values) + " values, " + std::to_string(c.Colors) + " colours");
    TFixture f;
    auto rule = ColorScale(c.Values, c.Colors);
    sarvex::test::TCollectTrace trace;
    std::vector<uint8_t> data;
    {
      // Listens only while writing, so nothing reported by the reading further down is collected.
      TSarvexTrace::TListenerScope scope(trace);
      data = f.Write(*rule);
    }
    // Write runs ToBiff8 twice, yet exactly one report is expected; reporting in both the sizing
    // and the writing run would fail here.
    EXPECT_EQ(trace.Kinds, (c.Values == c.Colors ? std::vector<SarvexError>{}
                                                 : std::vector<SarvexError>{SarvexError::SaveMemberLeftOut}))
        << "nothing left out silently";
    EXPECT_EQ(data[RgbCTPos + 3], c.Stops);
    if (c.Stops == 1) EXPECT_EQ(F(data, RgbCTPos + 6 + 3 + 8), 0.0) << "numDomain of the single stop";
    auto back = f.Read(data);
    ASSERT_TRUE(back && back->ColorScaleDef);
    EXPECT_EQ(back->ColorScaleDef->ValuesAndColors->Values->Count(), c.Stops);
    EXPECT_EQ(back->ColorScaleDef->ValuesAndColors->Colors->Count(), c.Stops);
  }
}

TEST(CF12RecordTest, DataBarBlockAndTheSettingsReadingAdds) {
  TFixture f;
  auto def = std::make_unique<TConditionalFormatDefDataBarDXF>();
  // The record has no automatic minimum, so this is written as type 2 and comes back as Min.
  def->Values->Add(Threshold(TCfvoType::AutoMin, u""));
  def->Values->Add(Threshold(TCfvoType::Percent, u"=80"));
  def->MinLength = 10;
  def->MaxLength = 90;
  def->ShowValue = false;
  def->Direction = TDataBarDirection::RightToLeft;
  def->Colors->FillColor = TExcelColor::FromArgb(0x63, 0x8E, 0xC6);
  auto rule = TRule::CreateDataBar(u"", -1, 1, false, nullptr, u"", std::move(def), 0, 0, false);
  const std::vector<uint8_t> data = f.Write(*rule);
  EXPECT_EQ(data[12], 4);
  const size_t p = RgbCTPos;
  EXPECT_EQ(data[p + 3], 3) << "right to left, value hidden";
  EXPECT_EQ(data[p + 4], 10);
  EXPECT_EQ(data[p + 5], 90);
  EXPECT_EQ(D(data, p + 6), 2u) << "RGB colour";
  EXPECT_EQ(D(data, p + 10), 0xFFC68E63u) << "red, green, blue, alpha";
  // The colour takes 16 bytes from p + 6, so the first threshold is at p + 22. It is 3 bytes long,
  // which puts the second at p + 25 and its number at p + 28; 8 bytes later, at p + 36, the record
  // ends.
  EXPECT_EQ(data[p + 22], 2) << "automatic minimum is written as minimum";
  EXPECT_EQ(W(data, p + 23), 0u);
  EXPECT_EQ(data[p + 25], 4);
  EXPECT_EQ(W(data, p + 26), 0u);
  EXPECT_DOUBLE_EQ(F(data, p + 28), 80.0) << "a single number is written as the value";
  EXPECT_EQ(p + 36, data.size());

  auto back = f.Read(data);
  ASSERT_TRUE(back && back->DataBarDef);
  const TConditionalFormatDefDataBarDXF& bar = *back->DataBarDef;
  EXPECT_EQ(bar.Direction, TDataBarDirection::RightToLeft);
  EXPECT_FALSE(bar.ShowValue);
  EXPECT_EQ(bar.MinLength, 10);
  EXPECT_EQ(bar.MaxLength, 90);
  EXPECT_EQ(bar.Colors->FillColor, TExcelColor::FromArgb(0x63, 0x8E, 0xC6));
  // The settings from here to Border are not in the record; the reader fills them in.
  EXPECT_TRUE(bar.GradientFill);
  EXPECT_TRUE(bar.NegativeBarColorSameAsPositive);
  EXPECT_TRUE(bar.NegativeBarBorderColorSameAsPositive);
  EXPECT_EQ(bar.AxisPosition, TDataBarAxisPosition::None);
  EXPECT_FALSE(bar.Border);
  ASSERT_EQ(bar.Values->Count(), 2);
  EXPECT_EQ(bar.Values->Items(0).ValueType, TCfvoType::Min);
  EXPECT_FALSE(bar.Values->Items(0).FormulaTokens) << "a minimum has no formula and no number";
  EXPECT_EQ(bar.Values->Items(1).ValueType, TCfvoType::Percent);
  EXPECT_EQ(Utf16ToUtf8(bar.Values->Items(1).ValueText(nullptr, true)), "80");
}

TEST(CF12RecordTest, IconSetBlockWithEqualFlagsAndCustomIconsLeftOut) {
  TFixture f;
  auto def = std::make_unique<TConditionalFormatDefIconSetDXF>();
  def->IconSet = TCondFmtIconSet::Icons3Arrows;
  def->Reverse = true;
  def->ShowValue = false;
  def->Values->Add(Threshold(TCfvoType::Percent, u"=0"));
  def->Values->Add(Threshold(TCfvoType::Number, u"=$B$1"));
  def->Values->Add(Threshold(TCfvoType::Percentile, u"=67"));
  def->Values->Items(1).GreaterOrEqual = false;
  // Cloned before the custom icon is added and before def is moved away, so the two rules differ
  // only in that icon.
  auto plain = TRule::CreateIconSet(u"", -1, 2, false, nullptr, u"", def->Clone(nullptr), 0, 0, false);
  def->CustomIcons.push_back(TConditionalFormatCustomIconDef{});
  auto rule = TRule::CreateIconSet(u"", -1, 2, false, nullptr, u"", std::move(def), 0, 0, false);
  const std::vector<uint8_t> data = f.Write(*rule);
  EXPECT_EQ(data, f.Write(*plain)) << "custom icons have no place in the record";
  EXPECT_EQ(data[12], 6);
  size_t p = RgbCTPos;
  EXPECT_EQ(data[p + 3], 3);
  EXPECT_EQ(data[p + 4], 0) << "one less than the icon set";
  EXPECT_EQ(data[p + 5], 5) << "icons only, reversed";
  // Skips the 6 leading bytes and the first threshold, which as a plain number takes 11. Each
  // threshold is followed by its equal flag and 4 more bytes, so the next type byte is 5 bytes on;
  // 1 is the number type.
  p += 6 + 11;
  EXPECT_EQ(data[p], 1) << "fEqual";
  EXPECT_EQ(data[p + 1 + 4], 1) << "a formula threshold";

  auto back = f.Read(data);
  ASSERT_TRUE(back && back->IconSetDef);
  EXPECT_EQ(back->IconSetDef->IconSet, TCondFmtIconSet::Icons3Arrows);
  EXPECT_TRUE(back->IconSetDef->Reverse);
  EXPECT_FALSE(back->IconSetDef->ShowValue);
  // Compared with plain rather than rule, because the custom icon is lost in the record.
  EXPECT_TRUE(back->IconSetDef->Equals(plain->IconSetDef.get()));
  EXPECT_FALSE(back->IconSetDef->Values->Items(1).GreaterOrEqual);
  EXPECT_EQ(Utf16ToUtf8(back->IconSetDef->Values->Items(1).ValueText(nullptr, true)), "$B$1");

  // NoIcons has no icon set index of its own.
  rule->IconSetDef->IconSet = TCondFmtIconSet::NoIcons;
  EXPECT_EQ(f.Write(*rule)[RgbCTPos + 4], 0);
}

TEST(CF12RecordTest, ThresholdsWithoutFormulaCarryTheirValueBytes) {
  struct TCase {
    TCfvoType Type;
    std::u16string Text;
    // 3 is the type byte and the formula length; 11 adds the 8-byte number that stands in for a
    // missing formula.
    int32_t Bytes; // of the CFVO
    double Value;
  };
  const TCase cases[] = {
      {TCfvoType::Min, u"", 3, 0},        {TCfvoType::AutoMax, u"", 3, 0}, {TCfvoType::Number, u"", 11, 0},
      {TCfvoType::Percent, u"", 11, 0},   {TCfvoType::Percentile, u"", 11, 0},
      {TCfvoType::Formula, u"", 11, 0},   {TCfvoType::Number, u"=50", 11, 50},
      {TCfvoType::Number, u"=2.5", 11, 2.5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Text) + " type " + std::to_string(static_cast<int>(c.Type)));
    auto value = Threshold(c.Type, c.Text);
    int32_t pos = 0;
    // Without a buffer WriteCFVO only moves pos, which gives the size. The position is reset
    // before the real write and again before the read.
    TCF12Record::WriteCFVO(nullptr, *value, nullptr, pos);
    EXPECT_EQ(pos, c.Bytes);
    std::vector<uint8_t> data;
    pos = 0;
    TCF12Record::WriteCFVO(nullptr, *value, &data, pos);
    ASSERT_EQ(data.size(), static_cast<size_t>(c.Bytes));
    EXPECT_EQ(W(data, 1), 0u);
    if (c.Bytes == 11) EXPECT_DOUBLE_EQ(F(data, 3), c.Value);
    // A following byte shows the reader stops where the writer did.
    data.push_back(0xEE);
    TFunctionCache cache;
    pos = 0;
    auto back = TCF12Record::ReadCFVO(data, pos, TCondFmtFormulaContext{nullptr, &cache, nullptr});
    EXPECT_EQ(pos, c.Bytes);
    // The comparison flag is not among these bytes, so a threshold read alone starts as
    // greater-or-equal.
    EXPECT_TRUE(back->GreaterOrEqual);
    if (c.Bytes == 3)
      EXPECT_FALSE(back->FormulaTokens);
    else
      EXPECT_EQ(Utf16ToUtf8(back->ValueText(nullptr, true)), c.Value == 2.5 ? "2.5" : c.Value == 50 ? "50" : "0");
  }
}

// A threshold calling an add-in function (a name of the add-in book) refers to no other workbook,
// so it does not send its rule to the 2010 form; a name of another workbook does.
TEST(CF12RecordTest, AThresholdCallingAnAddInFunctionRefersToNoOtherWorkbook) {
  struct TBooks : IReferences {
    bool IsLocalSheet(int32_t xs) const override { return xs == 0; }
    bool IsAddinSheet(int32_t xs) const override { return xs == 1; }
  } books;
  TFunctionCache cache;
  for (const auto& [externSheet, otherWorkbook] : {std::pair{1, false}, std::pair{2, true}}) {
    SCOPED_TRACE(externSheet);
    // Formula type, 7 token bytes: tNameX with its extern sheet, name 1 and the reserved word.
    const std::vector<uint8_t> data = {7, 7, 0, 0x39, static_cast<uint8_t>(externSheet), 0, 1, 0, 0, 0};
    int32_t pos = 0;
    auto value = TCF12Record::ReadCFVO(data, pos, TCondFmtFormulaContext{nullptr, &cache, &books});
    // 3 + 7 = 10 bytes: a threshold with tokens has no 8-byte number after them.
    EXPECT_EQ(pos, static_cast<int32_t>(data.size()));
    ASSERT_TRUE(value->FormulaTokens);
    EXPECT_EQ(value->HasExternRefs, otherWorkbook);
  }
}

TEST(CF12RecordTest, ColoursOfEveryKind) {
  struct TCase {
    TExcelColor Color;
    uint32_t Type, Value;
  };
  const TCase cases[] = {
      {TExcelColor::Automatic(), 0, 0},
      {TExcelColor::FromArgb(0x12, 0x34, 0x56), 2, 0xFF563412u},
      {TExcelColor::FromTheme(TThemeColor::accent2, -0.5), 3, static_cast<uint32_t>(TThemeColor::accent2)},
      {TExcelColor::FromBiff8ColorIndex(10), 1, 10},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Type);
    std::vector<uint8_t> data;
    int32_t pos = 0;
    TCF12Record::WriteCFColor(c.Color, &data, pos);
    // 4 bytes of type, 4 of value and 8 of tint. For RGB the value is stored as red, green, blue
    // and alpha, so the bytes 12 34 56 FF read as 0xFF563412.
    ASSERT_EQ(pos, 16);
    EXPECT_EQ(D(data, 0), c.Type);
    EXPECT_EQ(D(data, 4), c.Value);
    EXPECT_DOUBLE_EQ(F(data, 8), c.Color.Tint());
  }
}

TEST(CF12RecordTest, TopNTravelsInFilterBlockAndTemplate) {
  TFixture f;
  auto rule = TRule::CreateTopN(u"", -1, 4, true, 15, true, true);
  const std::vector<uint8_t> data = f.Write(*rule);
  EXPECT_EQ(data[12], 5);
  EXPECT_EQ(W(data, 14), 0u) << "no formulas";
  EXPECT_EQ(W(data, 16), 0u);
  // The flags byte is at 26, the parameters start at 32 and the filter block at 48. Rank and the
  // bottom and percent bits are stored in both places, and the record is 54 bytes long.
  const size_t flags = 18 + 6 + 2;
  EXPECT_EQ(data[flags], 3) << "stop if true";
  EXPECT_EQ(W(data, flags + 1), 4u);
  EXPECT_EQ(W(data, flags + 3), 5u) << "template filter";
  EXPECT_EQ(data[flags + 5], 16);
  EXPECT_EQ(data[flags + 6], 2) << "parameters: bottom, percent";
  EXPECT_EQ(W(data, flags + 7), 15u);
  const size_t p = RgbCTPos;
  EXPECT_EQ(W(data, p), 4u);
  EXPECT_EQ(data[p + 3], 2);
  EXPECT_EQ(W(data, p + 4), 15u);
  EXPECT_EQ(p + 6, data.size());

  auto back = f.Read(data);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Kind, K::TopN);
  EXPECT_TRUE(back->IsBottom);
  EXPECT_TRUE(back->IsPercent);
  EXPECT_EQ(back->Rank, 15);
  EXPECT_TRUE(back->StopIfTrue);
  // The rule was written with -1; reading adds a format, the first in the list, and points the
  // rule at it.
  EXPECT_EQ(back->DxfId, 0) << "a filter rule gets its format";
  EXPECT_EQ(f.Dxfs.Get_Count(), 1);
}

TEST(CF12RecordTest, CellIsWithNumberFormatAndFont) {
  TFixture f;
  auto dxf = std::make_unique<TDXFRecord>();
  dxf->SetFormat(200, u"0.000\" kg\"");
  dxf->EnsureFont();
  dxf->Font.Style = TVevFontStyles::Bold;
  // The mask covers italic as well, though only bold is on, so the format states that italic is
  // off. Reading has to keep both bits of the mask.
  dxf->ApplyFont.StyleMask = TVevFontStyles::Bold | TVevFontStyles::Italic;
  f.Dxfs.Add(std::move(dxf));
  auto rule = TRule::CreateCellIs(u"", 0, 1, false, nullptr, TConditionType::Between, u"=1", u"=$B$2", 0, 0, false);
  const std::vector<uint8_t> data = f.Write(*rule);
  EXPECT_EQ(data[12], 1);
  EXPECT_EQ(data[13], 1) << "between";
  const uint32_t cbdxf = D(data, 18);
  EXPECT_GT(cbdxf, 6u + 118u) << "flags, number format and font";
  EXPECT_NE(D(data, 22) & (1u << 25), 0u) << "the number format block is there";
  // The length at 18 does not count its own 4 bytes, so the format runs from 22 for cbdxf bytes
  // and the first formula follows. Its 3 bytes are the token 0x1E and a 2-byte integer.
  const size_t rgce1 = 22 + cbdxf;
  EXPECT_EQ(W(data, 14), 3u);
  EXPECT_EQ(data[rgce1], 0x1E) << "integer 1";

  auto back = f.Read(data);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Kind, K::CellIs);
  EXPECT_EQ(back->ConditionType, TConditionType::Between);
  EXPECT_FALSE(back->StopIfTrue);
  EXPECT_EQ(Utf16ToUtf8(back->Formula1Text(nullptr, 0, 0, true)), "1");
  EXPECT_EQ(Utf16ToUtf8(back->Formula2Text(nullptr, 0, 0, true)), "$B$2");
  // Index 0 is the format the rule was written with; reading added its own behind it.
  ASSERT_EQ(back->DxfId, 1);
  const TDXFRecord& read = *f.Dxfs.Get_Item(1);
  ASSERT_TRUE(read.NumFormat);
  EXPECT_EQ(Utf16ToUtf8(read.NumFormat->Format), "0.000\" kg\"");
  EXPECT_TRUE(read.ApplyFont.HasStyleBoldAndItalic());
}

TEST(CF12RecordTest, TemplateKindsAndActiveFormula) {
  TFixture f;
  auto rule = TRule::CreateAboveAverage(u"", -1, 1, false, false, false, 0);
  std::vector<uint8_t> data = f.Write(*rule);
  EXPECT_EQ(data[12], 2);
  EXPECT_GT(W(data, 14), 0u) << "the average formula";
  auto back = f.Read(data);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Kind, K::AboveAverage);
  EXPECT_FALSE(back->IsBelowAverage);
  ASSERT_TRUE(back->Formula1);

  // An active formula takes the place of the first formula.
  const size_t active = 18 + 6 + W(data, 14) + W(data, 16);
  ASSERT_EQ(W(data, active), 0u);
  const std::vector<uint8_t> fmla = {0x1E, 0x07, 0x00}; // the integer 7
  data[active] = 3;
  // Goes in behind the 2-byte length, whose low byte was just set to 3, so length and tokens agree
  // and everything after them moves up.
  data.insert(data.begin() + static_cast<std::ptrdiff_t>(active) + 2, fmla.begin(), fmla.end());
  back = f.Read(data);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Kind, K::AboveAverage);
  EXPECT_EQ(Utf16ToUtf8(back->Formula1Text(nullptr, 0, 0, true)), "7");
}

// A record of a type this system does not know adds neither a rule nor a format; a record that
// announces more than it holds is refused, never read past its end.
TEST(CF12RecordTest, MalformedRecords) {
  TFixture f;
  auto bar = std::make_unique<TConditionalFormatDefDataBarDXF>();
  bar->Values->Add(Threshold(TCfvoType::Min, u""));
  bar->Values->Add(Threshold(TCfvoType::Max, u""));
  auto rule = TRule::CreateDataBar(u"", -1, 1, false, nullptr, u"", std::move(bar), 0, 0, false);
  const std::vector<uint8_t> good = f.Write(*rule);

  // The rule types written by the tests here are 1 to 6; these values lie outside them.
  for (uint8_t ct : {0, 7, 255}) {
    std::vector<uint8_t> data = good;
    data[12] = ct;
    EXPECT_FALSE(f.Read(data)) << int(ct);
  }
  EXPECT_EQ(f.Dxfs.Get_Count(), 0);

  // The last threshold's cce runs past the record.
  std::vector<uint8_t> data = good;
  // The last threshold is a maximum of 3 bytes, so this is the low byte of its formula length: 64
  // bytes announced with none left.
  data[data.size() - 2] = 0x40;
  EXPECT_EQ(XlsErrorCodeOf([&] { f.Read(data); }), 33);

  // 255 colour-scale points announced in a short record.
  data = f.Write(*ColorScale(2, 2));
  // Ends right after the first threshold's 3 bytes, so even the position of the first stop is
  // missing while the count says 255.
  data.resize(RgbCTPos + 6 + 3);
  data[RgbCTPos + 3] = 255;
  EXPECT_EQ(XlsErrorCodeOf([&] { f.Read(data); }), 33);

  // Every prefix of a record is refused or read, never read past; a refused one leaves no format.
  auto topN = TRule::CreateTopN(u"", -1, 1, false, 5, false, false);
  const std::vector<uint8_t> full = f.Write(*topN);
  int32_t read = 0;
  for (size_t n = 0; n < full.size(); ++n) {
    std::vector<uint8_t> prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    // -1 stands for no error. When Read throws, the addition does not happen, so the counter
    // covers only the prefixes that gave a rule.
    const int32_t error = XlsErrorCodeOf([&] { read += f.Read(prefix) ? 1 : 0; });
    EXPECT_TRUE(error == 33 || error == -1) << n;
  }
  // The full record is 54 bytes and the loop stops short of it. The 48-byte prefix, ending where
  // the filter block would begin, gives a rule; shorter and longer ones do not.
  EXPECT_EQ(read, 1) << "only the record that ends before its filter block";
  // The fixture is the one used above, so this also shows that the records refused before the loop
  // left no format.
  EXPECT_EQ(f.Dxfs.Get_Count(), read);
}

namespace {

// The bodies of the records with one of the ids in a sample's workbook stream, in stream order.
std::vector<std::pair<int32_t, std::vector<uint8_t>>> SampleRecords(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  morvaine::runtime::TReadOnlyMemoryStream input(bytes);
  TOle2File file(input);
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> records;
  if (!file.SelectStream(u"Workbook", true)) return records;
  std::vector<uint8_t> stream(static_cast<size_t>(file.Length()));
  file.Read(stream);
  // Each record is an id word, a size word and the body. A record whose size runs past the stream
  // ends the walk, and what was found so far is returned.
  for (size_t p = 0; p + 4 <= stream.size();) {
    const size_t size = W(stream, p + 2);
    const int32_t id = static_cast<int32_t>(W(stream, p));
    if (p + 4 + size > stream.size()) break;
    if (id == TCF12Record::RecordId || id == TCFExRecord::RecordId)
      records.emplace_back(id, std::vector<uint8_t>(stream.begin() + static_cast<std::ptrdiff_t>(p + 4),
                                                    stream.begin() + static_cast<std::ptrdiff_t>(p + 4 + size)));
    p += 4 + size;
  }
  return records;
}

} // namespace

// The CF12 records Excel wrote read into rules and come back with the same bytes from the rule
// type on, apart from the unused bytes in front of the type-specific block; the CFEX records'
// extended formats survive a write and a read.
TEST(CF12RecordTest, SampleRecordsWriteBack) {
  const std::filesystem::path corpus = std::filesystem::path(morvaine::test::CorpusDir()) / "xls";
  const std::filesystem::path sample = corpus / "poi-NewStyleConditionalFormattings.xls";
  if (!std::filesystem::exists(sample)) MORVAINE_SKIP_MISSING() << "the sample corpus is missing: " << corpus;
  int32_t cf12 = 0, cfex = 0;
  for (const char* name : {"poi-NewStyleConditionalFormattings.xls", "poi-WithConditionalFormatting.xls"}) {
    for (const auto& [id, body] : SampleRecords(corpus / name)) {
      SCOPED_TRACE(std::string(name) + " record " + std::to_string(cf12 + cfex));
      // A new fixture per record, so the format indexes 0 and 1 used below start from an empty
      // list.
      TFixture f;
      if (id == TCF12Record::RecordId) {
        ++cf12;
        auto rule = f.Read(body);
        ASSERT_TRUE(rule);
        const std::vector<uint8_t> written = f.Write(*rule);
        auto back = f.Read(written);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Priority, rule->Priority);
        if (rule->IconSetDef) {
          EXPECT_TRUE(back->IconSetDef->Equals(rule->IconSetDef.get()));
          // A threshold's 3-D reference to its own sheet, which a conditional format cannot
          // hold, was read as a plain reference.
          const TConditionalFormatValueListDXF& values = *rule->IconSetDef->Values;
          const std::string last = Utf16ToUtf8(values.Items(values.Count() - 1).ValueText(nullptr, true));
          // The reference was shortened on reading, so the bytes can no longer match the sample;
          // its text is checked instead and the byte comparison is skipped.
          if (values.Items(values.Count() - 1).ValueType == TCfvoType::Formula) {
            EXPECT_EQ(last, "$T$5");
            continue;
          }
        }
        ASSERT_EQ(written.size(), body.size());
        // Byte 12 is the rule type; the header before it is not compared.
        std::vector<uint8_t> expected(body.begin() + 12, body.end()), actual(written.begin() + 12, written.end());
        if (rule->IsRangeFormat()) { // the unused bytes of the block
          // Both vectors start at byte 12, so the block moves from 48 to 36. Its first two bytes
          // are cleared in the sample's copy.
          const size_t unused = RgbCTPos - 12;
          expected[unused] = expected[unused + 1] = 0;
        }
        EXPECT_EQ(actual, expected);
        continue;
      }
      // Counted before the IsCF12 test, so the total expected at the end includes any records that
      // are then passed over.
      ++cfex;
      const TCFExRecord record(body);
      if (record.IsCF12()) continue;
      // The rule as its CF record made it, then extended.
      f.Dxfs.Add(std::make_unique<TDXFRecord>());
      // Points at format 0, the blank one just added, which UpdateDXF fills from the record.
      TRule rule(K::Expression, u"", 0, 0, true);
      TCFExRecord::UpdateDXF(record, rule, f.Dxfs, &f.Formats);
      int32_t size = 0;
      std::vector<uint8_t> written;
      TCFExRecord::ToBiff8(nullptr, &f.Dxfs, rule, TExcelRange(0, 0, 0, 0), false, false, record.NID(),
                           record.CFPos(), size, written);
      // A second blank format for the rule read back, which points at index 1, so both results can
      // be compared within one list.
      f.Dxfs.Add(std::make_unique<TDXFRecord>());
      TRule back(K::Expression, u"", 1, 0, true);
      TCFExRecord::UpdateDXF(TCFExRecord(written), back, f.Dxfs, &f.Formats);
      EXPECT_EQ(back.Priority, rule.Priority);
      EXPECT_EQ(back.StopIfTrue, rule.StopIfTrue);
      EXPECT_EQ(back.Kind, rule.Kind);
      EXPECT_TRUE(f.Dxfs.Get_Item(1)->Equals(f.Dxfs.Get_Item(0)));
    }
  }
  // Fixed counts keep the test from passing when SampleRecords returns nothing or stops early.
  EXPECT_EQ(cf12, 16);
  EXPECT_EQ(cfex, 9);
}
