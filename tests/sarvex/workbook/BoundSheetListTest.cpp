/*
 * Exercises the list that keeps sheet records, a name index and tab ids in step while sheets are
 * loaded, inserted and deleted. Refused calls are checked by error code, and the names are read
 * again afterwards to show that nothing moved. Tab ids are optional: when they cannot be kept
 * valid they are dropped instead of being written wrong.
 */
#include "sarvex/workbook/BoundSheetList.h"

#include <gtest/gtest.h>

#include <functional>

#include "../records/RecordingStream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/SaveData.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

namespace {

// Gives -1 when nothing is raised, so a missing error cannot pass for a code. Exceptions of other
// types pass through and fail the test.
int32_t BoundSheetListXlsErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESarvexXlsAdapterException& e) {
    return static_cast<int32_t>(e.ErrorCode());
  }
  return -1;
}

void AddSheets(TBoundSheetList& list, std::initializer_list<const char16_t*> names) {
  for (const char16_t* name : names) list.AddFromFile(std::make_unique<TBoundSheetRecord>(0, name, int64_t{0}));
}

// Besides collecting the names, looks each one up in the name index, so every comparison made
// through this helper also checks that index and position agree.
std::vector<std::u16string> Names(const TBoundSheetList& list) {
  std::vector<std::u16string> out;
  for (int32_t i = 0; i < list.Count(); ++i) {
    out.push_back(list.BoundSheets.GetSheetName(i));
    EXPECT_EQ(list.SheetNames.Get_Item(out.back()), i) << "name index out of step";
  }
  return out;
}

} // namespace

TEST(BoundSheetList, NewSheetsTakeTheFirstFreeNameAndKeepNamesInStep) {
  TBoundSheetList list;
  AddSheets(list, {u"Sheet1", u"sheet3"});
  // The new name is Sheet4 even though Sheet2 is free, and Sheet3 counts as taken by "sheet3"
  // because names are compared without case.
  list.InsertSheet(1, 0, u"Sheet");
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"Sheet1", u"Sheet4", u"sheet3"}));
  TBoundSheetList single;
  AddSheets(single, {u"Sheet1"});
  single.InsertSheet(0, 0, u"Sheet");
  EXPECT_EQ(Names(single), (std::vector<std::u16string>{u"Sheet2", u"Sheet1"}));

  list.DeleteSheet(0);
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"Sheet4", u"sheet3"}));
  // A refused request changes nothing.
  for (int32_t bad : {-1, 2}) EXPECT_EQ(BoundSheetListXlsErrorOf([&] { list.DeleteSheet(bad); }), 34);
  // A position equal to the count appends, so with two sheets left 3 is the first one refused.
  EXPECT_EQ(BoundSheetListXlsErrorOf([&] { list.InsertSheet(3, 0, u"Sheet"); }), 34);
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"Sheet4", u"sheet3"}));
  EXPECT_EQ(BoundSheetListXlsErrorOf([&] { list.AddFromFile(std::make_unique<TBoundSheetRecord>(0, u"SHEET3", int64_t{0})); }), 35);
}

TEST(BoundSheetList, TabIdsFollowTheSheetsOrAreDropped) {
  TBoundSheetList list;
  AddSheets(list, {u"A", u"B", u"C"});
  // The ids are 1, 2, 0 and 5; the single zero discards them all, and the maximum stays 0.
  const std::vector<uint8_t> withZero = {1, 0, 2, 0, 0, 0, 5, 0};
  list.AddTabIdFromFile(withZero);
  EXPECT_TRUE(list.TabIds.empty());
  EXPECT_EQ(list.MaxTabId, 0u);

  list.AddTabIdFromFile(std::vector<uint8_t>{7, 0, 9, 0});
  EXPECT_EQ(list.MaxTabId, 9u);
  EXPECT_EQ(list.TabIdsTotalSize(), 0); // two ids for three sheets
  // With fewer ids than sheets nothing would be written, and the id asked for is the position plus
  // one.
  EXPECT_EQ(list.GetTabId(2), 3);

  list.AddTabIdFromFile(std::vector<uint8_t>{3, 0, 1, 0, 2, 0});
  // The new sheet gets 4, one above the current maximum of 3. The 9 loaded earlier no longer
  // counts.
  list.InsertSheet(1, 0, u"Sheet");
  EXPECT_EQ(list.TabIds, (std::vector<uint32_t>{3, 4, 1, 2}));
  list.DeleteSheet(0);
  EXPECT_EQ(list.TabIds, (std::vector<uint32_t>{4, 1, 2}));
  TRecordingStream out;
  list.SaveTabIds(out);
  EXPECT_EQ(out.Bytes, (std::vector<uint8_t>{0x3D, 0x01, 6, 0, 4, 0, 1, 0, 2, 0}));
  EXPECT_EQ(list.TabIdsTotalSize(), 10);

  list.TabIds.clear();
  // The first id is 65534. Inserting a sheet cannot number it above that, so all ids are dropped
  // and the maximum is reset.
  list.AddTabIdFromFile(std::vector<uint8_t>{0xFE, 0xFF, 1, 0, 2, 0});
  list.InsertSheet(3, 0, u"Sheet");
  EXPECT_TRUE(list.TabIds.empty());
  EXPECT_EQ(list.MaxTabId, 0u);
}

TEST(BoundSheetList, WritesItsRecordsWholeOrOneByOne) {
  TBoundSheetList list;
  AddSheets(list, {u"One", u"Two"});
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  TRecordingStream all, one;
  list.SaveToStream(all, saveData);
  EXPECT_EQ(static_cast<int32_t>(all.Bytes.size()), list.TotalSize());
  list.SaveRangeToStream(one, saveData, 1);
  EXPECT_EQ(static_cast<int32_t>(one.Bytes.size()), list.TotalRangeSize(1));
  // Sheet 1 is the last of the two, so its record on its own must equal the tail of the full
  // output.
  EXPECT_EQ(std::vector<uint8_t>(all.Bytes.end() - one.Bytes.size(), all.Bytes.end()), one.Bytes);
  for (int32_t bad : {-1, 2}) {
    EXPECT_EQ(BoundSheetListXlsErrorOf([&] { list.TotalRangeSize(bad); }), 34);
    EXPECT_EQ(BoundSheetListXlsErrorOf([&] { list.SaveRangeToStream(one, saveData, bad); }), 34);
  }
}
