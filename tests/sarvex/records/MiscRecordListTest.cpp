/*
 * Saves small record holders into a recording stream and compares the exact bytes, each record
 * being a little-endian id, a length and a body. The size an object reports must agree with what
 * it wrote. Copies are checked by changing the source afterwards.
 */
#include "sarvex/records/MiscRecordList.h"

#include <gtest/gtest.h>

#include <vector>

#include "RecordingStream.h"
#include "sarvex/records/SaveData.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

namespace {

std::unique_ptr<TBaseRecord> Raw(int id, std::vector<uint8_t> body) { return std::make_unique<TxBaseRecord>(id, std::move(body)); }

TEST(MiscRecordListTest, CalcOptionsOfANewWorkbook) {
  TRecordingStream s;
  TCalcOptions().SaveToStream(s);
  // Five records with 2-byte values take 6 bytes each and the one holding the double 0.001 takes
  // 12, so TotalSize is 42.
  EXPECT_EQ(s.Bytes, (std::vector<uint8_t>{0x0D, 0, 2, 0, 1, 0, 0x0C, 0, 2, 0, 100, 0, 0x0F, 0, 2, 0, 1, 0,
                                           0x11, 0, 2, 0, 0, 0, 0x10, 0, 8, 0, 0xFC, 0xA9, 0xF1, 0xD2, 0x4D, 0x62,
                                           0x50, 0x3F, 0x5F, 0, 2, 0, 1, 0}));
  EXPECT_EQ(static_cast<int>(s.Bytes.size()), TCalcOptions::TotalSize);
}

TEST(MiscRecordListTest, HoldersWriteWhatTheyHold) {
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  TScenarios scenarios;
  scenarios.ScenarioRecords.Add(Raw(0x00AF, {1, 2}));
  // A null entry adds nothing to the output or to the size, which stays at 4 + 2.
  scenarios.ScenarioRecords.Add(nullptr);
  TRecordingStream s1;
  scenarios.SaveToStream(s1, save);
  EXPECT_EQ(s1.Bytes, (std::vector<uint8_t>{0xAF, 0, 2, 0, 1, 2}));
  EXPECT_EQ(scenarios.TotalSize(), 6);

  TDConn conn;
  conn.DConRecords.Add(Raw(0x0051, {7}));
  TRecordingStream s2;
  conn.SaveToStream(s2, save);
  // Until DCon is set the list entry is held back too, so s2 is still empty when it is reused
  // below.
  EXPECT_TRUE(s2.Bytes.empty());
  EXPECT_EQ(conn.TotalSize(), 0);
  conn.DCon = Raw(0x0050, {});
  conn.SaveToStream(s2, save);
  EXPECT_EQ(s2.Bytes, (std::vector<uint8_t>{0x50, 0, 0, 0, 0x51, 0, 1, 0, 7}));
  EXPECT_EQ(conn.TotalSize(), 9);
}

TEST(MiscRecordListTest, CopiesAreIndependent) {
  TQueryTableList queries;
  queries.QueryRecords.Add(Raw(0x01AD, {1}));
  auto copy = queries.Clone(nullptr);
  static_cast<TxBaseRecord*>(queries.QueryRecords.Get_Item(0))->Data[0] = 9;
  EXPECT_EQ(static_cast<TxBaseRecord*>(copy->QueryRecords.Get_Item(0))->Data[0], 1);
  auto dconn = TDConn().Clone(nullptr);
  EXPECT_EQ(dconn->DCon, nullptr);
  // Copying a list onto itself throws.
  EXPECT_THROW(queries.QueryRecords.CopyFrom(queries.QueryRecords, nullptr), ESarvexXlsAdapterException);
}

} // namespace
