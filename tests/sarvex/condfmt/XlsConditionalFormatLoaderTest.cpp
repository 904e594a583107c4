// Reading the conditional-format records of one XLS sheet: rules under their headers, CFEX
// records before or after their header, the CF12 a second-form CFEX announces, and differential
// formats shared in the workbook's table.
#include "sarvex/condfmt/XlsConditionalFormatLoader.h"

#include <gtest/gtest.h>

#include <vector>

#include "sarvex/condfmt/CF12Record.h"
#include "sarvex/condfmt/CFExRecord.h"
#include "sarvex/condfmt/CondFmtRecord.h"
#include "sarvex/condfmt/ConditionalFormatDXF.h"
#include "sarvex/condfmt/ConditionalFormatDXFList.h"
#include "sarvex/condfmt/ConditionalFormatRuleDXF.h"
#include "sarvex/records/DXFRecord.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/workbook/WorkbookGlobals.h"

#include "RecordTestBytes.h"

using namespace sarvex;

namespace {

using test::TBytes;

// CONDFMT over rows 0-7 of column 0.
TCondFmtRecord CondFmt(int32_t nID, int32_t ccf = 1) {
  TBytes b;
  b.U16(ccf).U16(nID << 1).U16(0).U16(7).U16(0).U16(0).U16(1).U16(0).U16(7).U16(0).U16(0);
  return TCondFmtRecord(TCondFmtRecord::CondFmtId, b.D, 0);
}

// A cell-is rule (greater than the integer value) whose format is a solid fill in palette colour
// fill, or no format with fill -1.
TCFRecord CF(int32_t value, int32_t fill = -1) {
  TBytes b;
  b.U8(1).U8(5).U16(3).U16(0);
  if (fill < 0) {
    b.U32(0x803F3FFF).U16(0x8000);
  } else {
    b.U32(0x3FFu | (0x3Fu << 10) | 0x80300000u | (1u << 19) | (1u << 18) | (1u << 29)).U16(0x8000);
    b.U16(1u << 10).U16(static_cast<uint32_t>(fill));
  }
  b.U8(0x1E).U16(static_cast<uint32_t>(value));  // tInt
  return TCFRecord(TCFRecord::RecordId, b.D);
}

// A first-form CFEX (no DXF, no template) or, with icf -1, a second-form one.
std::unique_ptr<TCFExRecord> CFEx(int32_t nID, int32_t icf, int32_t priority = 0, bool stopIfTrue = false) {
  TBytes b;
  b.U16(TCFExRecord::RecordId).U16(1).Zeros(8).U8(icf < 0 ? 1 : 0).Zeros(3).U16(nID);
  if (icf >= 0) b.U16(icf).U8(5).U8(0).U16(priority).U8(1 | (stopIfTrue ? 2 : 0)).U8(0).U8(16).Zeros(16);
  return std::make_unique<TCFExRecord>(b.D);
}

struct TLoaderFixture {
  TWorkbookGlobals Globals;
  TConditionalFormatDXFList List;
  TXlsConditionalFormatLoader Loader{List, Globals};

  void Start(int32_t nID, int32_t ccf = 1) {
    TCondFmtRecord header = CondFmt(nID, ccf);
    Loader.StartNewCondFmt(header);
  }
  void End() { Loader.EndAllCondFmt(*Globals.Formats, *Globals.DXFList); }
  const TConditionalFormatRuleDXF& Rule(int32_t format, int32_t rule) const {
    return *List.Get_Item(format)->Rules.at(static_cast<size_t>(rule));
  }
};

// A CF12 record of a formula rule, as the writer makes it.
TCF12Record FormulaCF12(TWorkbookGlobals& globals) {
  TConditionalFormatRuleDXF rule(TConditionalFormatKind::Expression, u"", -1, 7, false);
  auto ranges = TConditionalFormatDXF::NewRangeList();
  ranges->AddForced(std::make_unique<TExcelRange>(0, 7, 0, 0));
  int32_t size = 0;
  std::vector<uint8_t> data;
  TCF12Record::ToBiff8(globals.FunctionCache.get(), globals.DXFList.get(), rule, ranges.get(), nullptr, nullptr, false,
                       size, data);
  return TCF12Record(data);
}

} // namespace

TEST(XlsConditionalFormatLoader, CFExAfterItsRulesSetsPriorityAndStopIfTrueOfThatRule) {
  TLoaderFixture f;
  f.Start(1, 2);
  f.Loader.AddCF(CF(3), *f.Globals.Formats);
  f.Loader.AddCF(CF(4), *f.Globals.Formats);
  f.Loader.AddCFEx(CFEx(1, 1, 9, true), *f.Globals.Formats);
  // A position past the rules read and an unknown header are ignored.
  f.Loader.AddCFEx(CFEx(1, 2, 11), *f.Globals.Formats);
  f.Loader.AddCFEx(CFEx(8, 0, 12), *f.Globals.Formats);
  // A CF record of no bytes (LibreOffice's time-period rule) holds no rule but keeps its place
  // among the rules the CFEX records count.
  f.Start(2, 3);
  f.Loader.AddCF(CF(5), *f.Globals.Formats);
  f.Loader.AddEmptyCF();
  f.Loader.AddCF(CF(6), *f.Globals.Formats);
  f.Loader.AddCFEx(CFEx(2, 2, 13), *f.Globals.Formats);
  f.End();
  ASSERT_EQ(f.List.Get_Count(), 2);
  ASSERT_EQ(f.List.Get_Item(0)->Rules.size(), 2u);
  EXPECT_EQ(f.Rule(0, 0).Priority, 0);
  EXPECT_EQ(f.Rule(0, 1).Priority, 9);
  EXPECT_TRUE(f.Rule(0, 1).StopIfTrue);
  EXPECT_EQ(f.Rule(0, 1).Kind, TConditionalFormatKind::CellIs);
  EXPECT_EQ(f.List.Get_Item(0)->Ranges->Get_Count(), 1);
  ASSERT_EQ(f.List.Get_Item(1)->Rules.size(), 2u);
  EXPECT_EQ(f.Rule(1, 0).Priority, 0);
  EXPECT_EQ(f.Rule(1, 1).Priority, 13);
}

TEST(XlsConditionalFormatLoader, CFExBeforeItsHeaderIsAppliedAtTheEnd) {
  TLoaderFixture f;
  f.Loader.AddCFEx(CFEx(5, 0, 4, false), *f.Globals.Formats);
  // A CF after a CFEX but before any header has no format to join.
  f.Loader.AddCF(CF(1), *f.Globals.Formats);
  f.Start(5);
  f.Loader.AddCF(CF(2), *f.Globals.Formats);
  EXPECT_EQ(f.List.Get_Item(0)->Rules.size(), 0u);  // rules join their format at the end
  f.End();
  ASSERT_EQ(f.List.Get_Item(0)->Rules.size(), 1u);
  EXPECT_EQ(f.Rule(0, 0).Priority, 4);
  EXPECT_FALSE(f.Rule(0, 0).StopIfTrue);
}

TEST(XlsConditionalFormatLoader, CF12AfterASecondFormCFExJoinsTheNamedFormat) {
  TLoaderFixture f;
  const TCF12Record cf12 = FormulaCF12(f.Globals);
  f.Start(1);
  f.Loader.AddCF(CF(1), *f.Globals.Formats);
  f.Start(2);
  f.Loader.AddCF(CF(2), *f.Globals.Formats);
  f.Loader.AddCFEx(CFEx(1, -1), *f.Globals.Formats);
  f.Loader.AddCF12(cf12, *f.Globals.Formats);
  // Without a new announcement a CF12 joins the latest header.
  f.Loader.AddCF12(cf12, *f.Globals.Formats);
  f.End();
  ASSERT_EQ(f.List.Get_Item(0)->Rules.size(), 2u);
  EXPECT_EQ(f.Rule(0, 1).Kind, TConditionalFormatKind::Expression);
  EXPECT_EQ(f.Rule(0, 1).Priority, 7);
  ASSERT_EQ(f.List.Get_Item(1)->Rules.size(), 2u);
  EXPECT_EQ(f.Rule(1, 1).Kind, TConditionalFormatKind::Expression);
}

TEST(XlsConditionalFormatLoader, EqualFormatsOfRulesShareOneEntryOfTheWorkbookTable) {
  TLoaderFixture f;
  // An entry already in the table is found again, not added.
  auto existing = std::make_unique<TDXFRecord>();
  f.Globals.DXFList->Add(std::move(existing));
  f.Start(1, 2);
  f.Loader.AddCF(CF(1, 10), *f.Globals.Formats);
  f.Loader.AddCF(CF(2, 12), *f.Globals.Formats);
  f.Start(2);
  f.Loader.AddCF(CF(3, 10), *f.Globals.Formats);
  f.End();
  EXPECT_EQ(f.Globals.DXFList->Get_Count(), 3);
  EXPECT_EQ(f.Rule(0, 0).DxfId, 1);
  EXPECT_EQ(f.Rule(0, 1).DxfId, 2);
  EXPECT_EQ(f.Rule(1, 0).DxfId, 1);
  EXPECT_TRUE(f.Globals.DXFList->Get_Item(1)->ApplyFill.Pattern);
}
