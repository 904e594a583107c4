// CFEX records in both forms and the extended differential format (DXFN12) with its extension
// properties.
#include "sarvex/condfmt/CFExRecord.h"

#include <gtest/gtest.h>

#include "RecordTestBytes.h"

#include <functional>
#include <vector>

#include "sarvex/condfmt/CondFmtRecord.h"
#include "sarvex/condfmt/ConditionalFormatRuleDXF.h"
#include "sarvex/core/ExcelColor.h"
#include "sarvex/core/ExcelGradient.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/records/DXFRecord.h"
#include "sarvex/records/ExcelRange.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/records/XFRecord.h"

using namespace sarvex;
using sarvex::test::D;
using sarvex::test::F;
using sarvex::test::W;
using sarvex::test::XlsErrorCodeOf;

namespace {

using K = TConditionalFormatKind;
using TRule = TConditionalFormatRuleDXF;

// Builds CFEX records and DXFN12 blocks as little-endian bytes and checks them against TCFExRecord
// in both directions. Write runs the writer twice, first for the size and then for the bytes, and
// checks the common header. The tests then inspect single offsets or hand the bytes to UpdateDXF,
// which changes a rule and its format in a TDXFRecordList. Prop, Indent and DxfnWithExt assemble
// extension blocks by hand, so that ReadDXFN12 can also meet sizes and counts that do not match
// the content.
void Put16(std::vector<uint8_t>& d, uint32_t v) {
  d.push_back(static_cast<uint8_t>(v));
  d.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& d, uint32_t v) {
  Put16(d, v & 0xFFFF);
  Put16(d, v >> 16);
}

// Returns the record for rule after checking what both forms share. Rows and columns are
// zero-based, so row 1 and column 2 are stored as they are, while last row 70000 does not fit 16
// bits and is stored as 0xFFFF. isCF12 selects the form, and icf has a place only in the longer
// one.
std::vector<uint8_t> Write(const TDXFRecordList* dxfs, const TRule& rule, bool isCF12, int32_t nID, int32_t icf) {
  const TExcelRange bounds(1, 2, 70000, 3); // C2:D70001, past the BIFF8 grid
  int32_t size = -1;
  std::vector<uint8_t> data;
  TCFExRecord::ToBiff8(nullptr, dxfs, rule, bounds, true, isCF12, nID, icf, size, data);
  // The size-only pass must report a size without touching the buffer, since the second pass
  // starts from the same vector.
  EXPECT_TRUE(data.empty());
  int32_t written = -1;
  TCFExRecord::ToBiff8(nullptr, dxfs, rule, bounds, false, isCF12, nID, icf, written, data);
  EXPECT_EQ(size, written);
  EXPECT_EQ(static_cast<size_t>(size), data.size()) << "the size reported is the size written";
  EXPECT_EQ(W(data, 0), 0x087Bu);
  EXPECT_EQ(W(data, 2), 1u);
  EXPECT_EQ(W(data, 4), 1u) << "bounds: first row";
  EXPECT_EQ(W(data, 6), 0xFFFFu) << "bounds: last row, clamped";
  EXPECT_EQ(W(data, 8), 2u);
  EXPECT_EQ(W(data, 10), 3u);
  // The ID follows the 12-byte future-record header and the 4-byte form flag at offset 12.
  EXPECT_EQ(W(data, 16), static_cast<uint32_t>(nID));
  return data;
}

// A DXFN12 that holds a DXFN without blocks and the given extension properties.
std::vector<uint8_t> DxfnWithExt(const std::vector<std::vector<uint8_t>>& props, uint32_t cexts) {
  // The block is 4 + 2 bytes of DXFN flags, an 8-byte extension header ending in the property
  // count, then the properties.
  std::vector<uint8_t> block;
  // Flags made for no format announce no font, border or pattern block, so the extension header
  // follows directly.
  Put32(block, TCFRecord::GetOptionFlags(nullptr, false));
  Put16(block, 0);
  Put16(block, 0);
  Put16(block, 0xFFFF);
  Put16(block, 0);
  // The count comes from the caller and not from props.size(), which lets a case announce more
  // properties than it holds.
  Put16(block, cexts);
  for (const auto& p : props) block.insert(block.end(), p.begin(), p.end());
  std::vector<uint8_t> data;
  // The length leaves out its own 4 bytes: without properties it is 6 + 8 = 14.
  Put32(data, static_cast<uint32_t>(block.size()));
  data.insert(data.end(), block.begin(), block.end());
  return data;
}

std::vector<uint8_t> Prop(uint32_t type, std::vector<uint8_t> body) {
  std::vector<uint8_t> p;
  Put16(p, type);
  // A property's size counts its own 4-byte header, so a 2-byte body gives 6.
  Put16(p, static_cast<uint32_t>(body.size() + 4));
  p.insert(p.end(), body.begin(), body.end());
  return p;
}

// The value is split low byte first: 300 becomes 0x2C, 0x01.
std::vector<uint8_t> Indent(uint32_t value) { return Prop(15, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}); }

} // namespace

TEST(CFExRecordTest, TheTwoFormsAndTheEmptyFormat) {
  TRule rule(K::CellIs, u"", -1, 7, true);
  rule.ConditionType = TConditionType::GreaterThan;
  std::vector<uint8_t> data = Write(nullptr, rule, false, 3, 2);
  // 18 common bytes, then icf 2, operator 1, template 1, priority 2, flags 1, format flag 1,
  // template length 1 and 16 template bytes make 43.
  ASSERT_EQ(data.size(), 43u);
  EXPECT_EQ(D(data, 12), 0u);
  EXPECT_EQ(W(data, 18), 2u) << "icf";
  EXPECT_EQ(data[20], 5) << "operator";
  EXPECT_EQ(data[21], 0) << "template cell value";
  EXPECT_EQ(W(data, 22), 7u);
  EXPECT_EQ(data[24], 3) << "active, stop if true";
  EXPECT_EQ(data[25], 0) << "no DXF";
  EXPECT_EQ(data[26], 16) << "the template length right after";

  data = Write(nullptr, rule, true, 4, 0);
  // The CF12 form ends after the ID, which is why CFPos has no index to give and returns -1.
  ASSERT_EQ(data.size(), 18u);
  EXPECT_EQ(data[12], 1);
  EXPECT_EQ(TCFExRecord(data).CFPos(), -1);
  EXPECT_TRUE(TCFExRecord(data).IsCF12());
  EXPECT_EQ(TCFExRecord(data).NID(), 4);

  // An empty format still takes 6 bytes: a zero length and 2 more zero bytes.
  EXPECT_EQ(TCFExRecord::CalcDFXNSize(nullptr, 0), 6);
  std::vector<uint8_t> empty{0xAA};
  // Writing starts at position 1 and returns the end position, 1 + 6 = 7; the byte already there
  // must survive.
  EXPECT_EQ(TCFExRecord::WriteDXFN(nullptr, nullptr, false, 1, empty, 6, false, false, false), 7);
  EXPECT_EQ(empty, (std::vector<uint8_t>{0xAA, 0, 0, 0, 0, 0, 0}));
}

// Exact colours reach the rule through the extension properties; which parts apply comes from
// the DXFN blocks.
TEST(CFExRecordTest, ExtendedFormatAndTemplateApplyToTheCFRule) {
  TDXFRecordList source;
  {
    auto dxf = std::make_unique<TDXFRecord>();
    TVevFillPattern fill = TVevFillPattern::Create();
    fill.Pattern = TVevPatternStyle::Solid;
    fill.FgColor = TExcelColor::FromTheme(TThemeColor::accent1, 0.4);
    dxf->SetFill(fill, TCondFmtApplyFill(true, true, false));
    dxf->EnsureFont();
    dxf->Font.Color = TExcelColor::FromArgb(0x12, 0x34, 0x56);
    dxf->Font.Scheme = TFontScheme::Minor;
    dxf->ApplyFont.ApplyColor = true;
    dxf->ApplyFont.ApplyScheme = true;
    source.Add(std::move(dxf));
  }
  TRule rule(K::DuplicateValues, u"", 0, 9, false);
  const std::vector<uint8_t> data = Write(&source, rule, false, 1, 0);
  EXPECT_EQ(data[21], 27) << "template duplicate values";
  EXPECT_EQ(data[25], 1);
  // With a format present its length takes offset 26, and the template length moves behind the
  // block.
  const uint32_t cbdxf = D(data, 26);
  EXPECT_EQ(data.size(), 43u + 4 + cbdxf);

  // The rule as its CF record gave it: a formula rule with a format of its own.
  TDXFRecordList loaded;
  loaded.Add(std::make_unique<TDXFRecord>());
  // Kind, priority and stop flag all differ from the written rule, so each check below proves that
  // UpdateDXF replaced the value. Format index 0 points at the blank format in loaded.
  TRule target(K::Expression, u"", 0, 0, true);
  TCFExRecord::UpdateDXF(TCFExRecord(data), target, loaded, nullptr);
  EXPECT_EQ(target.Kind, K::DuplicateValues);
  EXPECT_EQ(target.Priority, 9);
  EXPECT_FALSE(target.StopIfTrue);
  const TDXFRecord& dxf = *loaded.Get_Item(0);
  // The extension keeps the tint in 16 bits.
  EXPECT_EQ(dxf.Fill.FgColor, TExcelColor::FromTheme(TThemeColor::accent1, TXFRecord::TintWord(0.4) / 32767.0));
  EXPECT_EQ(dxf.ApplyFill, TCondFmtApplyFill(true, true, false));
  EXPECT_EQ(dxf.Font.Color, TExcelColor::FromArgb(0x12, 0x34, 0x56));
  EXPECT_EQ(dxf.Font.Scheme, TFontScheme::Minor);
  EXPECT_TRUE(dxf.ApplyFont.ApplyColor);

  // A CFEX names no format for a rule without one: the block is skipped whole.
  TRule noFormat(K::Expression, u"", -1, 0, true);
  TCFExRecord::UpdateDXF(TCFExRecord(data), noFormat, loaded, nullptr);
  EXPECT_EQ(noFormat.Priority, 9);
}

TEST(CFExRecordTest, ExtensionProperties) {
  // The tint word 0x3333 is 13107, and 13107 / 32767 is just over 0.4.
  const std::vector<uint8_t> theme = {3, 0, 0x33, 0x33, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; // accent 1, tint 0.4
  // Cexts is the announced property count, Indent and FgTheme are what must have reached the
  // format, and Traced says whether one recovery notice is expected.
  struct TCase {
    const char* Name;
    std::vector<std::vector<uint8_t>> Props;
    uint32_t Cexts;
    int32_t Indent;
    bool FgTheme;
    bool Traced;
  };
  const TCase cases[] = {
      {"indent", {Indent(20)}, 1, 20, false, false},
      {"indent out of range", {Indent(300)}, 1, 0, false, false},
      {"unknown property skipped", {Prop(40, {1, 2, 3}), Indent(20)}, 2, 20, false, false},
      {"fill colour", {Prop(4, theme)}, 1, 0, true, false},
      {"property under 4 bytes", {Indent(20), {15, 0, 2, 0}, Prop(4, theme)}, 3, 20, false, true},
      {"property past the block", {Indent(20), {4, 0, 40, 0, 3, 0}}, 2, 20, false, true},
      {"more properties announced", {Indent(20)}, 5, 20, false, true},
      {"header cut short", {}, 0, 0, false, true},
  };
  // Reading stops at the first broken property: what came before stays applied and what follows is
  // lost. In the case with a size of 2, the indent of 20 is kept but the valid fill colour behind
  // it is not.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> data = DxfnWithExt(c.Props, c.Cexts);
    if (c.Props.empty()) {
      // Keeps the length, the 6 DXFN bytes and half of the 8-byte extension header. The length is
      // then lowered to 6 + 4 = 10 to match, so the header is what is short and not the block.
      data.resize(4 + 6 + 4); // the extension header broken off
      data[0] = 10;
    }
    data.push_back(0xEE); // what follows the block
    TDXFRecord dxf;
    sarvex::test::TCollectTrace trace;
    int32_t pos = 0;
    {
      TSarvexTrace::TListenerScope scope(trace);
      TCFExRecord::ReadDXFN12(nullptr, data, pos, &dxf);
    }
    // The end follows from the block's length, not from how far the properties could be read; a
    // caller can go on after a damaged extension.
    EXPECT_EQ(pos, static_cast<int32_t>(data.size()) - 1) << "the block is left at its end";
    EXPECT_EQ(dxf.CellAlignment.Indent, c.Indent);
    // Compared as a bool against FgTheme, so cases without a usable colour property also prove
    // that no colour was set.
    EXPECT_EQ(dxf.Fill.FgColor == TExcelColor::FromTheme(TThemeColor::accent1, 13107 / 32767.0), c.FgTheme);
    EXPECT_EQ(trace.Kinds.size(), c.Traced ? 1u : 0u);
    if (c.Traced) EXPECT_EQ(trace.Kinds[0], SarvexError::RecoveryInvalidRecordProperty);
  }
}

TEST(CFExRecordTest, GradientAndBorderColoursRoundTrip) {
  auto dxf = std::make_unique<TDXFRecord>();
  TVevFillPattern fill = TVevFillPattern::Create();
  fill.Pattern = TVevPatternStyle::Solid;
  TExcelLinearGradient gradient;
  gradient.RotationAngle = 90;
  gradient.Set_Stops(std::make_shared<std::vector<TGradientStop>>(std::vector<TGradientStop>{
      TGradientStop::Create(TExcelColor::FromArgb(0xFF, 0, 0), 0),
      TGradientStop::Create(TExcelColor::FromTheme(TThemeColor::accent3), 1)}));
  fill.Set_Gradient(&gradient);
  dxf->SetFill(fill, TCondFmtApplyFill(true, false, false));
  dxf->EnsureAllBorders();
  dxf->ApplyBorders.ApplyTop = true;
  dxf->Borders.Top = TVevOneBorder::Create(TVevBorderStyle::Thin, TExcelColor::FromTheme(TThemeColor::accent2, -0.25));
  // Taken before the move, because dxf is null afterwards; the reference relies on source staying
  // alive.
  const TDXFRecord& written = *dxf;
  TDXFRecordList source;
  source.Add(std::move(dxf));

  const int32_t ext = TCFExRecord::SaveXFExt(nullptr, 0, written);
  EXPECT_GT(ext, 0);
  // The flags ask for pattern and border but no font, and must match those given to WriteDXFN. The
  // DXFN header is taken off because CalcDFXNSize expects the blocks alone, here 8 + 4.
  const int32_t blocks = TCFRecord::DxfnSize(&written, false, true, true, false) - TCFRecord::DxfnHeaderSize;
  const int32_t size = TCFExRecord::CalcDFXNSize(&written, blocks);
  // Length 4, DXFN header 6, border block 8, pattern block 4, then the extension.
  EXPECT_EQ(size, 4 + 6 + 8 + 4 + ext);
  std::vector<uint8_t> data;
  EXPECT_EQ(TCFExRecord::WriteDXFN(nullptr, &written, false, 0, data, size, true, true, false), size);
  ASSERT_EQ(data.size(), static_cast<size_t>(size));

  TDXFRecord read;
  int32_t pos = 0;
  TCFExRecord::ReadDXFN12(nullptr, data, pos, &read);
  EXPECT_EQ(pos, size);
  // The 4-byte pattern block has no room for stops, so they can only have come through the
  // extension.
  ASSERT_TRUE(read.Fill.Get_Gradient());
  EXPECT_EQ(read.Fill.Get_Gradient()->Stops().size(), 2u);
  EXPECT_EQ(read.Fill.Get_Gradient()->Stops()[1].Color, TExcelColor::FromTheme(TThemeColor::accent3));
  EXPECT_EQ(read.Borders.Top.Color, TExcelColor::FromTheme(TThemeColor::accent2, TXFRecord::TintWord(-0.25) / 32767.0));
  EXPECT_EQ(read.Borders.Top.Style, TVevBorderStyle::Thin);
}

TEST(CFExRecordTest, MalformedRecords) {
  TDXFRecordList dxfs;
  dxfs.Add(std::make_unique<TDXFRecord>());
  TRule rule(K::Expression, u"", 0, 0, true);
  const std::vector<uint8_t> good = Write(nullptr, rule, false, 1, 0);
  // The cuts leave nothing, stop after icf, stop just before the template length, and stop inside
  // the 16 template bytes.
  for (size_t n : {size_t{0}, size_t{20}, size_t{26}, size_t{30}}) {
    std::vector<uint8_t> data(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(XlsErrorCodeOf([&] { TCFExRecord::UpdateDXF(TCFExRecord(data), rule, dxfs, nullptr); }), 33) << n;
  }
  // A DXFN12 longer than the record.
  std::vector<uint8_t> data = good;
  // Sets the format flag and inserts a length of 255 where only 17 bytes follow.
  data[25] = 1;
  data.insert(data.begin() + 26, {0xFF, 0, 0, 0});
  EXPECT_EQ(XlsErrorCodeOf([&] { TCFExRecord::UpdateDXF(TCFExRecord(data), rule, dxfs, nullptr); }), 33);
  // A template naming a kind whose definition the rule lacks leaves the kind.
  data = good;
  data[21] = 2;
  // Unlike the cuts above, this is no invalid record: the read goes through and only the kind
  // stays as it was.
  EXPECT_EQ(XlsErrorCodeOf([&] { TCFExRecord::UpdateDXF(TCFExRecord(data), rule, dxfs, nullptr); }), -1);
  EXPECT_EQ(rule.Kind, K::Expression);
}
