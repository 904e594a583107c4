/*
 * Checks how an XF extension record is split into its properties and written again. Test bodies
 * are a fixed 20-byte start plus raw property bytes; the constructor accepts them as they are, and
 * sizes and counts are tested only when the properties are walked.
 */
#include "sarvex/records/XFExtRecord.h"

#include <gtest/gtest.h>

#include "RecordingStream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/SaveData.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

namespace {

// Header, reserved, XF 0x15, reserved, count, then the given property bytes.
std::vector<uint8_t> Body(uint16_t count, std::vector<uint8_t> props) {
  // The XF index sits at offset 14 and the count at 18, so properties begin at 20. The count is
  // passed apart from the bytes so that a test can make the two disagree.
  std::vector<uint8_t> b = {0x7D, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x15, 0x00, 0, 0,
                            static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
  b.insert(b.end(), props.begin(), props.end());
  return b;
}

// Text colour property: type 13, size 12, an RGB full colour.
const std::vector<uint8_t> TextColor = {0x0D, 0x00, 0x0C, 0x00, 0x02, 0x00, 0x00, 0x00, 0x11, 0x22, 0x33, 0xFF};

} // namespace

TEST(XFExtRecordTest, ReadsPropertiesBySize) {
  std::vector<uint8_t> props = {0x0C, 0x00, 0x08, 0x00, 0xAA, 0xBB, 0xCC, 0xDD};
  props.insert(props.end(), TextColor.begin(), TextColor.end());
  // The same type twice: both are read, in order.
  props.insert(props.end(), {0x0F, 0x00, 0x06, 0x00, 0x10, 0x00, 0x0F, 0x00, 0x06, 0x00, 0x14, 0x00});
  TXFExtRecord record(Body(4, props));
  EXPECT_EQ(record.Get_XF(), 0x15);
  EXPECT_EQ(record.Get_Count(), 4);
  int32_t pos = TXFExtRecord::FirstPropPos;
  TXFExtProp prop;
  // Reading moves the position on by the property's whole size: 20 + 8 = 28, the start of the text
  // colour.
  record.GetProp(pos, prop);
  EXPECT_EQ(prop.ExtType, 12);
  EXPECT_EQ(pos, 28);
  const std::vector<TXFExtProp> all = record.GetProps();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[1].ExtType, static_cast<int32_t>(TXFExtType::TextColor));
  // The size counts the four bytes of type and size, but Data leaves them out: size 12 gives 8
  // bytes of data.
  EXPECT_EQ(all[1].Data, std::vector<uint8_t>(TextColor.begin() + 4, TextColor.end()));
  EXPECT_EQ(all[3].Data, (std::vector<uint8_t>{0x14, 0x00}));
  EXPECT_TRUE(TXFExtRecord(Body(0, {})).GetProps().empty());

  TRecordingStream stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  // The copy must write the same properties: 4 header bytes, 20 fixed ones and 8 + 12 + 6 + 6 = 32
  // of properties.
  record.DoCopyTo(nullptr)->SaveToStream(stream, saveData, 0);
  EXPECT_EQ(static_cast<int32_t>(stream.Bytes.size()), record.TotalSize());
  EXPECT_EQ(stream.Bytes.size(), 4 + 20 + props.size());
}

TEST(XFExtRecordTest, BadSizesAndCountsRaise) {
  const std::vector<std::vector<uint8_t>> bad = {
      Body(1, {0x0D, 0x00, 0x03, 0x00}),              // size below 4
      Body(1, {0x0D, 0x00, 0x10, 0x00, 0x00, 0x00}),  // size past the end
      Body(2, TextColor),                             // count past the end
      Body(1, {0x0D}),                                // header cut short
  };
  for (const auto& body : bad) {
    // Construction stays outside the expectation: a bad property must raise in GetProps, not here.
    TXFExtRecord record(body);
    EXPECT_THROW(record.GetProps(), ERangeError);
  }
  TXFExtProp prop;
  int32_t pos = 20;
  // Size 0 would never move the position on. The failed read must leave both the property and the
  // position as they were.
  TXFExtRecord record(Body(1, {0x0D, 0x00, 0x00, 0x00}));
  EXPECT_THROW(record.GetProp(pos, prop), ERangeError);
  EXPECT_EQ(prop.ExtType, 0);
  EXPECT_EQ(pos, 20);

  TXFExtRecordList list;
  list.Add(std::make_unique<TXFExtRecord>(Body(0, {})));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Get_Item(0)->Get_XF(), 0x15);
}
