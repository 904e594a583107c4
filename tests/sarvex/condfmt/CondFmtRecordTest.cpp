// The CONDFMT and CF records of XLS conditional formats, byte by byte: headers and their
// ranges, one rule with its differential-format block read and written back, the sizes the
// writer reports, and record bodies that end too early.
#include "sarvex/condfmt/CondFmtRecord.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/Unicode.h"
#include "sarvex/condfmt/ConditionalFormatDXF.h"
#include "sarvex/condfmt/ConditionalFormatRuleDXF.h"
#include "sarvex/core/ExcelGradient.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/FunctionCache.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/records/DXFRecord.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/workbook/RangeValuesList.h"

#include "RecordTestBytes.h"

using namespace sarvex;
using morvaine::runtime::Utf16ToUtf8;

namespace {

using K = TConditionalFormatKind;
using TRule = TConditionalFormatRuleDXF;

using test::TBytes;
using test::XlsErrorCodeOf;

// A font block as the writer makes it: bold and italic, 12 pt, palette colour 10, single underline;
// strike-out and super/subscript left out.
std::vector<uint8_t> FontBlock() {
  TBytes b;
  b.Zeros(64).U32(240).U32(0x02).U16(700).U16(0).U8(1).Zeros(3).U32(10).U32(0);
  b.U32(0x18 | 0x80).U32(1).U32(0).U32(0).U32(0).U32(0).U32(0).U16(1);
  return b.D;
}

// A solid fill in palette colours 10 (pattern) and 64 (automatic background).
std::vector<uint8_t> PatternBlock() { return TBytes().U16(1u << 10).U16(10 | (64u << 7)).D; }

// Flags for a font and a full fill, borders left out: 0x3FF, border and diagonal bits, the fixed
// font bits, ifmtNinch, and the presence bits.
constexpr uint32_t FontAndFillFlags = 0x3FFu | (0x3Fu << 10) | 0x80300000u | (1u << 19) | (1u << 26) | (1u << 29);

// ct 1 (cell value), cp 5 (greater), first formula "A1" as a relative reference, second none.
std::vector<uint8_t> CellIsRecord() {
  const std::vector<uint8_t> formula = {0x4C, 0x00, 0x00, 0x00, 0xC0}; // tRefN, offsets 0, both relative
  TBytes b;
  b.U8(1).U8(5).U16(static_cast<uint32_t>(formula.size())).U16(0);
  b.U32(FontAndFillFlags).U16(0x8000).Add(FontBlock()).Add(PatternBlock()).Add(formula);
  return b.D;
}

std::string Text(const TParsedTokenList* tokens, int32_t row = 0, int32_t col = 0) {
  return Utf16ToUtf8(TRule::GenericFormulaText(tokens, nullptr, row, col, false));
}

std::vector<uint8_t> Written(TRule& rule, const TDXFRecordList* dxfs, TFunctionCache& cache,
                             const TRangeValuesList* ranges = nullptr) {
  int32_t size = -1, sizeOnly = -1;
  std::vector<uint8_t> data, none;
  TCFRecord::ToBiff8(&cache, dxfs, rule, ranges, nullptr, nullptr, true, sizeOnly, none);
  EXPECT_TRUE(none.empty());
  TCFRecord::ToBiff8(&cache, dxfs, rule, ranges, nullptr, nullptr, false, size, data);
  EXPECT_EQ(sizeOnly, size);
  EXPECT_EQ(static_cast<size_t>(size), data.size());
  return data;
}

std::unique_ptr<TDXFRecord> ReadDxfn(const std::vector<uint8_t>& data, int32_t& pos) {
  return TCFRecord::CreateConditionalFormatDef(nullptr, data, pos);
}

} // namespace

TEST(CondFmtRecord, HeadersGiveIdAndRanges) {
  // nID 7 (fToughRecalc set), bound A1:D5, two ranges A1:B2 and C4:D5.
  TBytes body;
  body.U16(2).U16((7u << 1) | 1).U16(0).U16(4).U16(0).U16(3);
  body.U16(2).U16(0).U16(1).U16(0).U16(1).U16(3).U16(4).U16(2).U16(3);
  TCondFmtRecord plain(TCondFmtRecord::CondFmtId, body.D, 0);
  EXPECT_EQ(plain.NID(), 7);
  auto ranges = plain.GetRanges();
  ASSERT_EQ(ranges->Get_Count(), 2);
  EXPECT_EQ(ranges->Get_Item(1)->FirstRow, 3);
  EXPECT_EQ(ranges->Get_Item(1)->LastCol, 3);

  // The same structure behind the 12-byte future-record header; a copy keeps the offset.
  TBytes twelve;
  twelve.U16(TCondFmtRecord::CondFmt12Id).U16(1).U16(0).U16(4).U16(0).U16(3).Add(body.D);
  TCondFmtRecord header12(TCondFmtRecord::CondFmt12Id, twelve.D, TCondFmtRecord::FutureHeaderSize);
  auto copy = header12.MemberwiseClone();
  auto& copied = dynamic_cast<TCondFmtRecord&>(*copy);
  EXPECT_EQ(copied.HeaderOffset, 12);
  EXPECT_EQ(copied.NID(), 7);
  EXPECT_EQ(copied.GetRanges()->Get_Count(), 2);

  // A range count past the record, or a header cut short, is an invalid record.
  std::vector<uint8_t> cut(body.D.begin(), body.D.end() - 1);
  TCondFmtRecord shortRanges(TCondFmtRecord::CondFmtId, cut, 0);
  EXPECT_EQ(XlsErrorCodeOf([&] { shortRanges.GetRanges(); }), 33);
  TCondFmtRecord tiny(TCondFmtRecord::CondFmtId, {0x01, 0x00, 0x02}, 0);
  EXPECT_EQ(XlsErrorCodeOf([&] { tiny.NID(); }), 33);
  EXPECT_EQ(XlsErrorCodeOf([&] { tiny.GetRanges(); }), 33);
}

TEST(CondFmtRecord, CellIsRuleReadsAndWritesBackEqual) {
  TFunctionCache cache;
  TDXFRecordList dxfs;
  dxfs.Add(std::make_unique<TDXFRecord>()); // the new format goes after those there
  const std::vector<uint8_t> body = CellIsRecord();
  TCFRecord record(TCFRecord::RecordId, body);
  auto rule = TCFRecord::GetConditionalRule(record, dxfs, nullptr, nullptr, &cache);

  EXPECT_EQ(rule->Kind, K::CellIs);
  EXPECT_EQ(rule->ConditionType, TConditionType::GreaterThan);
  EXPECT_TRUE(rule->StopIfTrue);
  EXPECT_EQ(rule->Priority, 0);
  EXPECT_EQ(Text(rule->Formula1.get(), 1, 1), "=B2");
  EXPECT_FALSE(rule->Formula2);
  ASSERT_EQ(rule->DxfId, 1);
  const TDXFRecord& dxf = *dxfs.Get_Item(1);
  EXPECT_EQ(dxf.Font.Size20, 240);
  EXPECT_TRUE(HasStyles(dxf.Font.Style, TVevFontStyles::Bold | TVevFontStyles::Italic));
  EXPECT_TRUE(dxf.ApplyFont.HasStyleBoldAndItalic());
  EXPECT_FALSE(dxf.ApplyFont.HasStyleStrikeout());
  EXPECT_TRUE(dxf.ApplyFont.ApplyColor && dxf.ApplyFont.ApplySize && dxf.ApplyFont.ApplyUnderline);
  EXPECT_EQ(dxf.Font.Underline, TVevUnderline::Single);
  EXPECT_FALSE(dxf.ApplyFont.HasStyleSubSuperscript());
  EXPECT_EQ(dxf.Font.Color, TExcelColor::FromBiff8ColorIndex(10));
  EXPECT_EQ(dxf.Fill.Pattern, TVevPatternStyle::Solid);
  EXPECT_TRUE(dxf.ApplyFill.Pattern && dxf.ApplyFill.FgColor && dxf.ApplyFill.BgColor);
  EXPECT_TRUE(dxf.ApplyBorders.Get_IsEmpty());

  EXPECT_EQ(Written(*rule, &dxfs, cache), body);
}

TEST(CondFmtRecord, FormulaRulesAndTheirSizes) {
  TFunctionCache cache;
  TDXFRecordList dxfs;
  // ct 2 without formula: a formula rule without a formula; cp and the second formula are ignored.
  TBytes empty;
  empty.U8(2).U8(3).U16(0).U16(3).U32(TCFRecord::NoFormatFlags).U16(0x8000).U8(0x1E).U16(1);
  auto noFormula = TCFRecord::GetConditionalRule(TCFRecord(TCFRecord::RecordId, empty.D), dxfs, nullptr, nullptr,
                                                 &cache);
  EXPECT_EQ(noFormula->Kind, K::Expression);
  EXPECT_FALSE(noFormula->Formula1 || noFormula->Formula2);
  // Any other ct reads as a formula rule too.
  TBytes zero = empty;
  zero.D[0] = 0;
  EXPECT_EQ(TCFRecord::GetConditionalRule(TCFRecord(TCFRecord::RecordId, zero.D), dxfs, nullptr, nullptr, &cache)->Kind,
            K::Expression);

  // Without a valid format: the no-format flags, no blocks, 12 bytes plus the formulas.
  std::unique_ptr<TRangeValuesList> ranges = TConditionalFormatDXF::NewRangeList();
  ranges->AddForced(std::make_unique<TExcelRange>(0, 0, 9, 0));
  auto blanks = std::make_unique<TRule>(K::ContainsBlanks, u"", 99, 1, false);
  const std::vector<uint8_t> written = Written(*blanks, &dxfs, cache, ranges.get());
  ASSERT_GE(written.size(), 12u);
  EXPECT_EQ(written[0], 2);
  EXPECT_EQ(written[1], 0);
  EXPECT_EQ(TCFRecord::OptionFlags(written, 6), TCFRecord::NoFormatFlags);
  const int32_t cce1 = TCFRecord::Cce1(written);
  EXPECT_EQ(written.size(), 12u + static_cast<size_t>(cce1));
  EXPECT_EQ(TCFRecord::Cce2(written), 0);
  // Read back it is the standard formula, as a formula rule.
  auto back = TCFRecord::GetConditionalRule(TCFRecord(TCFRecord::RecordId, written), dxfs, nullptr, nullptr, &cache);
  EXPECT_EQ(back->Kind, K::Expression);
  EXPECT_EQ(Text(back->Formula1.get()), "=LEN(TRIM(A1))=0");

  // Graded rules have no condition: cce1 0. Sizes add 118, 8 and 4 per block.
  auto dxf = std::make_unique<TDXFRecord>();
  dxf->EnsureFont();
  dxf->ApplyFont.ApplySize = true;
  dxf->EnsureAllBorders();
  dxf->ApplyBorders.ApplyTop = true;
  dxf->SetFill(TVevFillPattern::Create(), TCondFmtApplyFill(true));
  dxfs.Add(std::move(dxf));
  auto bar = std::make_unique<TRule>(K::DataBar, u"", dxfs.Get_Count() - 1, 1, false);
  EXPECT_EQ(Written(*bar, &dxfs, cache).size(), 12u + 118 + 8 + 4);
  auto between = TRule::CreateCellIs(u"", dxfs.Get_Count() - 1, 1, false, nullptr, TConditionType::Between, u"=1",
                                     u"=$B$1+2", 0, 0, false);
  const std::vector<uint8_t> twoFormulas = Written(*between, &dxfs, cache);
  EXPECT_EQ(twoFormulas.size(),
            12u + 118 + 8 + 4 + static_cast<size_t>(TCFRecord::Cce1(twoFormulas) + TCFRecord::Cce2(twoFormulas)));
  auto again =
      TCFRecord::GetConditionalRule(TCFRecord(TCFRecord::RecordId, twoFormulas), dxfs, nullptr, nullptr, &cache);
  EXPECT_EQ(again->ConditionType, TConditionType::Between);
  EXPECT_EQ(Text(again->Formula1.get()), "=1");
  EXPECT_EQ(Text(again->Formula2.get()), "=$B$1+2");
}

TEST(CondFmtRecord, OptionFlagsFollowTheFormat) {
  EXPECT_EQ(TCFRecord::GetOptionFlags(nullptr, true), 0x803F3FFFu);
  TDXFRecord empty;
  // Nothing applied: all Ninch bits of borders and fill, ifmtNinch, no blocks.
  EXPECT_EQ(TCFRecord::GetOptionFlags(&empty, false), 0x803FFFFFu);
  TDXFRecord some;
  some.EnsureAllBorders();
  some.ApplyBorders.ApplyLeft = true;
  some.SetFill(TVevFillPattern::Create(), TCondFmtApplyFill(false, true, false));
  some.SetFormat(3, u"#,##0");
  const uint32_t flags = TCFRecord::GetOptionFlags(&some, true);
  EXPECT_EQ(flags & (1u << 10), 0u);              // left border included
  EXPECT_NE(flags & (1u << 11), 0u);              // right not
  EXPECT_EQ(flags & (0x7u << 16), 0x5u << 16);    // only the pattern colour included
  EXPECT_EQ(flags & (1u << 19), 0u);              // number format included...
  EXPECT_NE(flags & (1u << 25), 0u);              // ...and present
  EXPECT_EQ(flags & (0x3Fu << 25), 0x19u << 25);  // number, border and pattern blocks
  EXPECT_NE(TCFRecord::GetOptionFlags(&some, false) & (1u << 19), 0u);
}

TEST(CondFmtRecord, DxfnBlocksRoundTrip) {
  // Formats written and read again through a DXFN block, with each combination of blocks.
  const auto font = [](TDXFRecord& d) {
    d.EnsureFont();
    d.Font.Size20 = 300;
    d.Font.Style = TVevFontStyles::StrikeOut | TVevFontStyles::Subscript;
    d.Font.Underline = TVevUnderline::DoubleAccounting;
    d.Font.Color = TExcelColor::FromBiff8ColorIndex(12);
    d.ApplyFont.ApplySize = d.ApplyFont.ApplyUnderline = d.ApplyFont.ApplyColor = true;
    d.ApplyFont.StyleMask = TVevFontStyles::StrikeOut | TVevFontStyles::Subscript | TVevFontStyles::Superscript;
  };
  const auto border = [](TDXFRecord& d) {
    d.EnsureAllBorders();
    d.Borders.Right = TVevOneBorder::Create(TVevBorderStyle::Medium, TExcelColor::FromBiff8ColorIndex(20));
    d.Borders.Bottom = TVevOneBorder::Create(TVevBorderStyle::Dashed, TExcelColor::FromBiff8ColorIndex(9));
    d.ApplyBorders.ApplyRight = d.ApplyBorders.ApplyBottom = true;
  };
  const auto fill = [](TDXFRecord& d) {
    TVevFillPattern p = TVevFillPattern::Create();
    p.Pattern = TVevPatternStyle::LightGrid;
    p.FgColor = TExcelColor::FromBiff8ColorIndex(30);
    p.BgColor = TExcelColor::FromBiff8ColorIndex(31);
    d.SetFill(p, TCondFmtApplyFill(true));
  };
  const auto builtInFormat = [](TDXFRecord& d) { d.SetFormat(3, TFormatRecordList::XlsDxfBuiltInFormats(3, nullptr)); };
  TFormatRecordList formats;
  // A user format is read into the workbook's list: the id it has there comes back.
  const auto userFormat = [&](TDXFRecord& d) { d.SetFormat(formats.AddFormat(u"0.0\u20AC"), u"0.0\u20AC"); };
  using F = std::function<void(TDXFRecord&)>;
  struct TCase {
    const char* Name;
    std::vector<F> Parts;
    size_t Size;
  };
  const TCase cases[] = {
      {"nothing", {}, 6},
      {"font", {font}, 6 + 118},
      {"border", {border}, 6 + 8},
      {"fill", {fill}, 6 + 4},
      {"all three", {font, border, fill}, 6 + 118 + 8 + 4},
      {"built-in number format", {builtInFormat, fill}, 6 + 2 + 4},
      {"user number format", {userFormat}, 6 + 2 + 3 + 8},
  };
  for (const TCase& c : cases) {
    TDXFRecord dxf;
    for (const F& part : c.Parts) part(dxf);
    const bool f = TCFRecord::WantsFontBlock(&dxf), b = TCFRecord::WantsBorderBlock(&dxf),
               p = TCFRecord::WantsPatternBlock(&dxf);
    std::vector<uint8_t> data(2, 0xAA);
    const int32_t end = TCFRecord::SaveBiff8Format(nullptr, &dxf, true, 2, data, p, b, f);
    EXPECT_EQ(static_cast<size_t>(end), 2 + c.Size) << c.Name;
    EXPECT_EQ(TCFRecord::DxfnSize(&dxf, true, p, b, f), static_cast<int32_t>(c.Size)) << c.Name;
    ASSERT_EQ(data.size(), 2 + c.Size) << c.Name;
    EXPECT_EQ(data[7], 0x80) << c.Name; // fZeroInited
    int32_t pos = 2;
    TDXFRecord back;
    TCFRecord::ModifyDXF(&formats, data, pos, back);
    EXPECT_EQ(pos, end) << c.Name;
    EXPECT_TRUE(back.Equals(&dxf)) << c.Name;
  }
}

TEST(CondFmtRecord, DxfnReadingDetails) {
  const auto dxfn = [](uint32_t flags, uint32_t flags2, const std::vector<uint8_t>& blocks) {
    return TBytes().U32(flags).U16(flags2).Add(blocks).D;
  };
  const uint32_t allNinch = 0x803FFFFFu & ~(1u << 21);
  const auto font = [&](uint32_t bls, uint32_t tsNinch) {
    std::vector<uint8_t> block = FontBlock();
    block[72] = static_cast<uint8_t>(bls);
    block[73] = static_cast<uint8_t>(bls >> 8);
    block[88] = static_cast<uint8_t>(tsNinch);
    int32_t pos = 0;
    return ReadDxfn(dxfn(allNinch | (1u << 26), 0x8000, block), pos);
  };
  // Bold from a weight above 600; both bold and italic left out with tsNinch bit 1.
  EXPECT_FALSE(HasStyles(font(600, 0)->Font.Style, TVevFontStyles::Bold));
  EXPECT_TRUE(HasStyles(font(601, 0)->Font.Style, TVevFontStyles::Bold));
  auto unapplied = font(700, 0x02);
  EXPECT_FALSE(unapplied->ApplyFont.HasStyleBoldAndItalic());
  EXPECT_FALSE(HasStyles(unapplied->ApplyFont.StyleMask, TVevFontStyles::Bold));

  // Indentation: 255 takes cIndent, 0..250 itself, anything else 0 (still applied).
  const auto indent = [&](int32_t iIndent) {
    std::vector<uint8_t> block = TBytes().U8(0).U8(0).U8(0x07).U8(0).U32(static_cast<uint32_t>(iIndent)).D;
    int32_t pos = 0;
    return ReadDxfn(dxfn((allNinch & ~(1u << 5)) | (1u << 27), 0x8000, block), pos);
  };
  EXPECT_EQ(indent(255)->CellAlignment.Indent, 7);
  EXPECT_EQ(indent(12)->CellAlignment.Indent, 12);
  auto far = indent(251);
  EXPECT_EQ(far->CellAlignment.Indent, 0);
  EXPECT_TRUE(far->ApplyCellAlignment.Indent);
  EXPECT_FALSE(far->ApplyCellAlignment.HAlignment);

  // Alignment with reading order (valid only with fZeroInited), then protection.
  std::vector<uint8_t> alc = TBytes().U8(0x4A).U8(45).U8(0x90).U8(0).U32(255).D;
  std::vector<uint8_t> both = alc;
  both.push_back(0x02);
  both.push_back(0x00);
  const uint32_t alcFlags = (allNinch & ~0x10Fu & ~(1u << 31)) | (1u << 27) | (1u << 30);
  int32_t pos = 0;
  auto aligned = ReadDxfn(dxfn(alcFlags, 0x8000, both), pos);
  EXPECT_EQ(pos, 6 + 8 + 2);
  EXPECT_EQ(aligned->CellAlignment.HAlignment, THVevAlignment::Center);
  EXPECT_TRUE(aligned->CellAlignment.WrapText);
  EXPECT_EQ(aligned->CellAlignment.VAlignment, TVVevAlignment::Distributed);
  EXPECT_EQ(aligned->CellAlignment.Rotation, 45);
  EXPECT_EQ(aligned->CellAlignment.ReadingOrder, TVevReadingOrder::RightToLeft);
  EXPECT_TRUE(aligned->ApplyCellAlignment.ReadingOrder && !aligned->ApplyCellAlignment.ShrinkToFit);
  EXPECT_TRUE(aligned->ApplyLocked && !aligned->ApplyHidden);
  EXPECT_FALSE(aligned->Protection.Locked);
  pos = 0;
  EXPECT_FALSE(ReadDxfn(dxfn(alcFlags, 0, both), pos)->ApplyCellAlignment.ReadingOrder);

  // fls 0 is no fill, and no fill writes fls 0.
  pos = 0;
  auto noFill = ReadDxfn(dxfn((allNinch & ~(1u << 16)) | (1u << 29), 0x8000, TBytes().U16(0).U16(0).D), pos);
  EXPECT_EQ(noFill->Fill.Pattern, TVevPatternStyle::None);
  std::vector<uint8_t> out;
  TCFRecord::SaveBiff8Format(nullptr, noFill.get(), false, 0, out, true, false, false);
  EXPECT_EQ(out[6] | out[7], 0);
}

TEST(CondFmtRecord, GradientIsWrittenSolidInItsFirstColour) {
  TDXFRecord dxf;
  TVevFillPattern p = TVevFillPattern::Create();
  p.Pattern = TVevPatternStyle::Gradient;
  auto gradient = std::make_shared<TExcelLinearGradient>();
  gradient->Set_Stops(std::make_shared<std::vector<TGradientStop>>(
      std::vector<TGradientStop>{TGradientStop::Create(TExcelColor::FromBiff8ColorIndex(12), 0),
                                 TGradientStop::Create(TExcelColor::FromBiff8ColorIndex(13), 1)}));
  p.ShareGradient(gradient);
  dxf.SetFill(p, TCondFmtApplyFill(true));
  std::vector<uint8_t> out;
  TCFRecord::SaveBiff8Format(nullptr, &dxf, false, 0, out, true, false, false);
  int32_t pos = 0;
  auto back = ReadDxfn(out, pos);
  EXPECT_EQ(back->Fill.Pattern, TVevPatternStyle::Solid);
  EXPECT_EQ(back->Fill.FgColor, TExcelColor::FromBiff8ColorIndex(12));
  EXPECT_EQ(back->Fill.BgColor, TExcelColor::FromBiff8ColorIndex(TExcelColor::Automatic().GetBiff8ColorIndex(
                                    nullptr, TAutomaticColor::DefaultBackground)));
}

TEST(CondFmtRecord, RecordsEndingTooEarlyAreInvalid) {
  TFunctionCache cache;
  TDXFRecordList dxfs;
  const std::vector<uint8_t> good = CellIsRecord();
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Body;
  };
  std::vector<TCase> cases = {
      {"header only", {1, 5, 0, 0}},
      {"no DXFN flags", {1, 5, 0, 0, 0, 0, 0xFF}},
      {"formula past the end", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"font block announced, not there", TBytes().U8(2).U8(0).U16(0).U16(0).U32(FontAndFillFlags).U16(0).Zeros(50).D},
      {"pattern block cut", TBytes().U8(2).U8(0).U16(0).U16(0).U32(0x803FFFFFu | (1u << 29)).U16(0).U16(0).D},
      {"user format longer than its block",
       TBytes().U8(2).U8(0).U16(0).U16(0).U32((1u << 25)).U16(1).U16(6).U16(9).U8(0).U8('x').D},
      {"user format block shorter than its header", TBytes().U8(2).U8(0).U16(0).U16(0).U32(1u << 25).U16(1).U16(1).D},
  };
  for (const TCase& c : cases) {
    TCFRecord record(TCFRecord::RecordId, c.Body);
    EXPECT_EQ(XlsErrorCodeOf([&] { TCFRecord::GetConditionalRule(record, dxfs, nullptr, nullptr, &cache); }), 33) << c.Name;
  }
  // A failed record adds no format.
  EXPECT_EQ(dxfs.Get_Count(), 0);
}

TEST(CondFmtRecord, RecordOfAnotherProgramReadsAndWritesTheSameRule) {
  // A formula rule as Excel writes it: MOD(ROW($T1),2)=1 with a background colour; its DXFN
  // sets fNewBorder and keeps a colour under a Ninch bit.
  const std::vector<uint8_t> body = {0x02, 0x00, 0x13, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x3B, 0xA0, 0x02, 0x80,
                                     0x00, 0x00, 0x40, 0x12, 0x2C, 0x00, 0x00, 0x13, 0x80, 0x42, 0x01, 0x08,
                                     0x00, 0x1E, 0x02, 0x00, 0x41, 0x27, 0x00, 0x1E, 0x01, 0x00, 0x0B};
  TFunctionCache cache;
  TDXFRecordList dxfs;
  auto rule = TCFRecord::GetConditionalRule(TCFRecord(TCFRecord::RecordId, body), dxfs, nullptr, nullptr, &cache);
  EXPECT_EQ(rule->Kind, K::Expression);
  EXPECT_EQ(Text(rule->Formula1.get(), 4, 0), "=MOD(ROW($T5),2)=1");
  const TDXFRecord& dxf = *dxfs.Get_Item(rule->DxfId);
  EXPECT_TRUE(dxf.ApplyFill == TCondFmtApplyFill(false, false, true));
  EXPECT_EQ(dxf.Fill.BgColor, TExcelColor::FromBiff8ColorIndex(36));

  // Written back, only the bits this system does not keep differ.
  std::vector<uint8_t> expected = body;
  expected[10] = 0x00; // fNewBorder
  expected[14] = 0x00; // the pattern colour under icvFNinch
  EXPECT_EQ(Written(*rule, &dxfs, cache), expected);
}
