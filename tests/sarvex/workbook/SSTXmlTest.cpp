// The shared string table filled from the strings of an XLSX shared-strings part.
#include <gtest/gtest.h>

#include <vector>

#include "../core/FakeWorkbook.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/workbook/SST.h"

using namespace sarvex;

TEST(SSTXml, StringsOfThePartBecomeTheFileIndex) {
  test::TFakeWorkbook wb;
  const TVevFont plain = wb.DefaultFont;
  TVevFont bold = plain;
  bold.Style = TVevFontStyles::Bold;
  wb.Fonts = {plain};
  const std::vector<TRTFRun> runs{{4, bold}};

  TSST sst;
  sst.LoadXml(&wb, u"plain", {});
  sst.LoadXml(&wb, u"big deal", runs);
  sst.LoadXml(nullptr, u"plain", {}); // the same text again: one entry, two file indexes
  sst.LoadXml(&wb, u"big deal", {});  // same text without runs: a string of its own
  sst.LoadXml(&wb, u"", {});
  ASSERT_EQ(sst.IndexData().size(), 5u);
  EXPECT_EQ(sst.Get_Count(), 4);
  EXPECT_EQ(sst.IndexData()[0], sst.IndexData()[2]);
  EXPECT_NE(sst.IndexData()[1], sst.IndexData()[3]);
  // Entries start unused; cells reading them add the references.
  EXPECT_EQ(sst.IndexData()[0]->RefCount, 0);
  EXPECT_EQ(sst.AttachToSST(0), sst.AttachToSST(2));
  EXPECT_EQ(sst.IndexData()[0]->RefCount, 2);

  // The run's font joined the workbook's fonts and reads back through it.
  TSSTEntry* rich = sst.AttachToSST(1);
  ASSERT_EQ(wb.Fonts.size(), 2u);
  const TCellValue value = rich->GetValue(&wb);
  EXPECT_EQ(value.Text.Value(), u"big deal");
  ASSERT_EQ(value.Text.Get_RTFRunCount(), 1);
  EXPECT_EQ(value.Text.RTFRun(0).FirstChar, 4);
  EXPECT_EQ(value.Text.RTFRun(0).Font, bold);
  EXPECT_EQ(sst.AttachToSST(4)->Text(), u"");

  // A cell naming a string past the part is refused; a string set later shares the loaded entry.
  EXPECT_THROW(sst.AttachToSST(5), ESarvexException);
  EXPECT_EQ(sst.AddString(u"plain", {}), sst.IndexData()[0]);
  sst.ClearIndexData();
  EXPECT_TRUE(sst.IndexData().empty());
  EXPECT_EQ(sst.Get_Count(), 4);
}

TEST(SSTXml, RunsWithoutAWorkbookAreRefusedAndExtensionDataIsKept) {
  TSST sst;
  const std::vector<TRTFRun> runs{{1, TVevFont::Null()}};
  EXPECT_THROW(sst.LoadXml(nullptr, u"ab", runs), ESarvexException);
  EXPECT_TRUE(sst.IndexData().empty());
  EXPECT_EQ(sst.Get_Count(), 0);

  EXPECT_EQ(sst.FutureStorage, nullptr);
  sst.AddFutureStorage(std::make_unique<TFutureStorageRecord>(u"<extLst/>"));
  ASSERT_NE(sst.FutureStorage, nullptr);
  EXPECT_EQ(sst.FutureStorage->Item(0).Xml(), u"<extLst/>");
}
