// The XLSX-only shape record keeps what it does not read when one of its properties changes.
#include <gtest/gtest.h>

#include <vector>

#include "sarvex/drawing/EscherXlsxShapeRecord.h"

using namespace sarvex;

TEST(XlsxShapeRecordTest, BytesAfterThePropertiesSurviveAChangedHint) {
  // One hint "a" and two bytes no entry accounts for.
  const std::vector<uint8_t> data = {0x8D, 0xC3, 4, 0, 0, 0, 0x61, 0, 0, 0, 0xAB, 0xCD};
  TEscherXlsxShapeRecord record(TEscherRecordHeader(3 | (1 << 4), TEscherXlsxShapeRecord::RecordType, data.size()),
                                nullptr, nullptr, nullptr);
  record.AppendData(data);
  record.SetHint(u"bc");
  EXPECT_EQ(record.HLinkHint(), u"bc");
  EXPECT_EQ(record.Data,
            (std::vector<uint8_t>{0x8D, 0xC3, 6, 0, 0, 0, 0x62, 0, 0x63, 0, 0, 0, 0xAB, 0xCD}));
  record.SetHint(u"");
  EXPECT_EQ(record.Instance(), 0);
  EXPECT_EQ(record.Data, (std::vector<uint8_t>{0xAB, 0xCD}));
}
