#include "sarvex/core/UnsupportedFormula.h"

#include <gtest/gtest.h>

namespace sarvex {
namespace {

std::unique_ptr<TUnsupportedFormula> Entry(std::u16string file, int32_t row = 2) {
  return std::make_unique<TUnsupportedFormula>(1, TCellAddress(row, 3), u"CUBEVALUE", std::move(file));
}

TEST(UnsupportedFormulaTest, ListKeepsOneOfEqualEntries) {
  EXPECT_TRUE(Entry(u"a.xls")->Equals(Entry(u"a.xls").get()));
  EXPECT_EQ(Entry(u"a.xls")->GetHashCode(), Entry(u"a.xls")->GetHashCode());
  EXPECT_FALSE(Entry(u"a.xls")->Equals(Entry(u"A.xls").get()));
  EXPECT_FALSE(Entry(u"a.xls")->Equals(Entry(u"a.xls", 3).get()));
  const TSarvexObject plain;
  EXPECT_FALSE(Entry(u"a.xls")->Equals(&plain));

  TUnsupportedFormulaList list;
  list.Add(Entry(u"a.xls"));
  list.Add(Entry(u"a.xls"));
  list.Add(Entry(u"b.xls"));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0].FileName, u"a.xls");
  EXPECT_EQ(list[1].FileName, u"b.xls");
}

} // namespace
} // namespace sarvex
