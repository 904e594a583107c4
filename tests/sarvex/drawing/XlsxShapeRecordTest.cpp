// The XLSX-only shape record keeps what it does not read when one of its properties changes, and
// the drawing's index of shapes by id.
#include <gtest/gtest.h>

#include <vector>

#include "sarvex/core/SarvexException.h"
#include "sarvex/drawing/EscherShapes.h"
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

TEST(XlsxShapeRecordTest, ValuesOfTheDefinitionAreComputedAgainAfterAChange) {
  auto record = TEscherXlsxShapeRecord::FromHyperlinkHint(u"tip", nullptr, nullptr, nullptr);
  // Without a definition the text keeps its place and nothing else is known.
  EXPECT_FALSE(record->RotateTextWithShape(nullptr));
  EXPECT_EQ(record->Title(nullptr), u"");
  EXPECT_EQ(record->ShapeGeom(nullptr), nullptr);
  EXPECT_EQ(TEscherXlsxShapeRecord::FromShapeGeom(nullptr), nullptr);
  record->SetHint(u"other");
  EXPECT_EQ(record->HLinkHint(), u"other");
  // An entry that runs past the data is refused when the values are computed.
  TEscherXlsxShapeRecord broken(TEscherRecordHeader(3 | (2 << 4), TEscherXlsxShapeRecord::RecordType, 6), nullptr,
                                nullptr, nullptr);
  broken.AppendData(std::vector<uint8_t>{0x8D, 0xC3, 2, 0, 0, 0});
  EXPECT_THROW(broken.Title(nullptr), ESarvexException);
}

TEST(XlsxShapeRecordTest, TheShapeCacheSortsBeforeItSearches) {
  std::vector<std::unique_ptr<TEscherSpRecord>> shapes;
  TEscherShapeCache cache;
  for (int64_t id : {1030, 1025, 1027}) {
    shapes.push_back(std::make_unique<TEscherSpRecord>(0x0CA2, id, nullptr, nullptr, nullptr, false, false, false,
                                                       true, true));
    cache.Add(shapes.back().get());
  }
  int32_t index = -1;
  EXPECT_TRUE(cache.Find(1027, index));
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(cache.Sorted);
  EXPECT_EQ(cache.Items[0]->Get_ShapeId(), 1025);
  // A missing id answers where it would go.
  EXPECT_FALSE(cache.Find(1026, index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(cache.Find(2000, index));
  EXPECT_EQ(index, 3);
  // A shape added later is found once the cache sorts again.
  shapes.push_back(std::make_unique<TEscherSpRecord>(0x0CA2, 1026, nullptr, nullptr, nullptr, false, false, false,
                                                     true, true));
  cache.Add(shapes.back().get());
  EXPECT_TRUE(cache.Find(1026, index));
  EXPECT_EQ(index, 1);
}
