// The XLSX children of an auto-filter that the model does not read are kept and copied.
#include <gtest/gtest.h>

#include <vector>

#include "RecordingStream.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/records/SortAndFilter.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

// Kept fragments must follow the filter into a clone of the whole block as separate storage with
// the same order and text, yet leave no trace in the XLS output.
TEST(AutoFilterXml, SheetAutoFilterKeepsItsXmlInCopiesButNotInXls) {
  TSortAndFilter block;
  TAutoFilter& filter = *block.AutoFilter;
  // Adding null leaves the storage pointer empty, and cloning in that state must not create one.
  filter.AddFutureStorage(nullptr);
  EXPECT_EQ(filter.FutureStorage, nullptr);
  EXPECT_EQ(filter.Clone(nullptr)->FutureStorage, nullptr);

  filter.AddFutureStorage(std::make_unique<TFutureStorageRecord>(u"<filterColumn colId=\"1\"/>"));
  filter.AddFutureStorage(std::make_unique<TFutureStorageRecord>(u"<sortState ref=\"A1:B9\"/>"));
  const auto copy = block.Clone(nullptr);
  ASSERT_NE(copy->AutoFilter->FutureStorage, nullptr);
  EXPECT_NE(copy->AutoFilter->FutureStorage.get(), filter.FutureStorage.get());
  ASSERT_EQ(copy->AutoFilter->FutureStorage->Count(), 2);
  EXPECT_EQ(copy->AutoFilter->FutureStorage->Item(0).Xml(), u"<filterColumn colId=\"1\"/>");
  EXPECT_EQ(copy->AutoFilter->FutureStorage->Item(1).Xml(), u"<sortState ref=\"A1:B9\"/>");

  // The kept XML has no BIFF8 form: the XLS block stays empty.
  TRecordingStream out;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  block.SaveToStream(out, save, false);
  // Two fragments are held at this point, yet no bytes are written. TotalSize must agree with
  // that, since a size other than the bytes written would be wrong.
  EXPECT_TRUE(out.Bytes.empty());
  EXPECT_EQ(block.TotalSize(false), 0);
}

// The clone is made at another position, here with offsets 1 and 1. It must own its storage, and
// the kept text passes over unchanged.
TEST(AutoFilterXml, TableAutoFilterKeepsItsXmlWhenMoved) {
  TXlsxAutoFilter filter;
  filter.Range = TXlsCellRange(0, 0, 9, 2);
  EXPECT_EQ(filter.Clone(1, 1)->FutureStorage, nullptr);
  filter.AddFutureStorage(std::make_unique<TFutureStorageRecord>(u"<extLst/>"));
  const auto moved = filter.Clone(1, 1);
  ASSERT_NE(moved->FutureStorage, nullptr);
  EXPECT_NE(moved->FutureStorage.get(), filter.FutureStorage.get());
  ASSERT_EQ(moved->FutureStorage->Count(), 1);
  EXPECT_EQ(moved->FutureStorage->Item(0).Xml(), u"<extLst/>");
}
