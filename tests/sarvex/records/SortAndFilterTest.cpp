/*
 * Checks which sort and filter records a sheet block writes, in what order, and that clones are
 * independent. The Save helper compares the computed size with the bytes written on each call, so
 * a change to SaveToStream needs the same change in TotalSize.
 */
#include "sarvex/records/SortAndFilter.h"

#include <gtest/gtest.h>

#include <vector>

#include "RecordingStream.h"
#include "sarvex/records/SaveData.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

namespace {

std::unique_ptr<TBaseRecord> SortRecord(int id, std::vector<uint8_t> body) { return std::make_unique<TxBaseRecord>(id, std::move(body)); }

std::vector<uint8_t> Save(const TSortAndFilter& s, bool macro) {
  TRecordingStream out;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  s.SaveToStream(out, save, macro);
  EXPECT_EQ(static_cast<int64_t>(out.Bytes.size()), s.TotalSize(macro));
  return out.Bytes;
}

TEST(SortAndFilterTest, WhatTheBlockWrites) {
  TSortAndFilter s;
  EXPECT_TRUE(Save(s, false).empty());

  s.FilterMode = true;
  // A macro sheet writes no filter mode record, even with the flag set.
  EXPECT_TRUE(Save(s, true).empty());
  EXPECT_EQ(Save(s, false), (std::vector<uint8_t>{0x9B, 0, 0, 0}));

  s.FilterMode = false;
  // A count of 0 writes no 0x9D record, but the kept filter records still go out.
  s.AutoFilter->FilterCount = 0;
  s.AutoFilter->Records.Add(SortRecord(0x009E, {1}));
  EXPECT_EQ(Save(s, false), (std::vector<uint8_t>{0x9E, 0, 1, 0, 1}));
  s.AutoFilter->FilterCount = 2;
  // The order is fixed: sort, filter count, filter records, then sort data.
  s.Sort = SortRecord(0x0090, {});
  s.AutoFilter->SortDataList.Add(SortRecord(0x0895, {}));
  EXPECT_EQ(Save(s, false), (std::vector<uint8_t>{0x90, 0, 0, 0, 0x9D, 0, 2, 0, 2, 0, 0x9E, 0, 1, 0, 1, 0x95, 0x08, 0, 0}));

  auto copy = s.Clone(nullptr);
  // Changing the source after cloning shows that the copy owns its records.
  static_cast<TxBaseRecord*>(s.AutoFilter->Records.Get_Item(0))->Data[0] = 7;
  EXPECT_EQ(static_cast<TxBaseRecord*>(copy->AutoFilter->Records.Get_Item(0))->Data[0], 1);
  EXPECT_EQ(copy->AutoFilter->FilterCount, 2);
}

TEST(SortAndFilterTest, TableAutoFilterMovesWithItsTable) {
  TXlsxAutoFilter filter;
  filter.Range = TXlsCellRange(0, 0, 9, 2);
  // The offsets move both corners, while a null range stays null.
  EXPECT_EQ(filter.Clone(2, 3)->Range, TXlsCellRange(2, 3, 11, 5));
  EXPECT_TRUE(TXlsxAutoFilter().Clone(2, 3)->Range.IsNull());
}

} // namespace
