/*
 * Checks the checksum kept over XF bodies and the record that carries it with the XF count. The
 * first test runs bytes through the table-driven update; the second writes a record, reads its
 * body back and pins down which operations a read record refuses.
 */
#include "sarvex/records/XFCRCRecord.h"

#include <gtest/gtest.h>

#include "RecordingStream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/SaveData.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

TEST(XFCRCRecordTest, ChecksumTableAndValues) {
  EXPECT_EQ(TXFCRCRecord::CrcTableEntry(0), 0u);
  EXPECT_EQ(TXFCRCRecord::CrcTableEntry(1), 0xAFu);
  EXPECT_EQ(TXFCRCRecord::CrcTableEntry(0x80), 0x5780u);
  EXPECT_EQ(TXFCRCRecord::CrcTableEntry(0xFF), 0x6565u);

  // The checksum is a running value: the caller starts it at 0, each call continues from it, and
  // an empty span leaves it alone.
  uint32_t crc = 0;
  const uint8_t abc[] = {'a', 'b', 'c'};
  TXFCRCRecord::UpdateCRC(abc, crc);
  EXPECT_EQ(crc, 0x3EB041D1u);
  TXFCRCRecord::UpdateCRC({}, crc);
  EXPECT_EQ(crc, 0x3EB041D1u);

  const uint8_t outlineXF[] = {0x00, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20, 0x00, 0x00, 0xF4,
                               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x20};
  crc = 0;
  TXFCRCRecord::UpdateCRC(outlineXF, crc);
  EXPECT_EQ(crc, 0x80B1252Eu);
}

TEST(XFCRCRecordTest, SavesAndReadsTheRecord) {
  TRecordingStream stream;
  TXFCRCRecord::Save(stream, 21, 0x80B1252Eu);
  // The body repeats the record id before twelve zero bytes, so its length is 2 + 12 + 2 + 4 = 20,
  // or 0x14.
  std::vector<uint8_t> expected = {0x7C, 0x08, 0x14, 0x00, 0x7C, 0x08};
  expected.resize(expected.size() + 12, 0);
  expected.insert(expected.end(), {0x15, 0x00, 0x2E, 0x25, 0xB1, 0x80});
  EXPECT_EQ(stream.Bytes, expected);
  TXFCRCRecord read(0x087C, std::span<const uint8_t>(stream.Bytes).subspan(4));
  EXPECT_EQ(read.XFCount, 21);
  EXPECT_EQ(read.CRC, 0x80B1252Eu);
  // Skipping five bytes leaves 19 of the 20 body bytes, which the constructor refuses.
  EXPECT_THROW(TXFCRCRecord(0x087C, std::span<const uint8_t>(stream.Bytes).subspan(5)), ERangeError);

  // Only a reader keeps this object: copying, writing and sizing it are internal errors.
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  EXPECT_THROW(read.TotalSize(), ESarvexException);
  EXPECT_THROW(read.DoCopyTo(nullptr), ESarvexException);
  EXPECT_THROW(read.SaveToStream(stream, saveData, 0), ESarvexException);
  auto clone = read.MemberwiseClone();
  EXPECT_EQ(static_cast<TXFCRCRecord*>(clone.get())->CRC, read.CRC);
}
