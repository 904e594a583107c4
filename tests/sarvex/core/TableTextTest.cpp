// Texts of constant tables kept in the tables: they read back as the literals they were made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "sarvex/core/TableText.h"

using namespace sarvex;

namespace {

constexpr auto Texts = MakeTextList<[] { return std::array<std::u16string_view, 4>{u"", u"Rectangle", u"", u"Z"}; }>();

struct TRow {
  int32_t Id;
  TTableText<9> Name;
};
constexpr TRow Rows[] = {{1, u"Rectangle"}, {2, u""}, {3, TTableText<9>(std::u16string_view(u"Oval"))}};

} // namespace

TEST(TableTextTest, ListsReadBackEveryTextAndItsPosition) {
  static_assert(Texts.size() == 4 && Texts[1] == u"Rectangle" && Texts[3] == u"Z");
  std::vector<std::u16string> read;
  for (auto it = Texts.begin(); it != Texts.end(); ++it) {
    EXPECT_EQ(*it, Texts[it.Index()]);
    read.emplace_back(*it);
  }
  EXPECT_EQ(read, (std::vector<std::u16string>{u"", u"Rectangle", u"", u"Z"}));
  EXPECT_EQ(std::find(Texts.begin(), Texts.end(), u"Z").Index(), 3u);
}

TEST(TableTextTest, RowTextsCompareAndConvertAsViews) {
  static_assert(Rows[0].Name == u"Rectangle" && Rows[1].Name.empty() && Rows[2].Name.size() == 4);
  const std::u16string_view oval = Rows[2].Name;
  EXPECT_EQ(oval, u"Oval");
  EXPECT_TRUE(u"Oval" == Rows[2].Name);
  EXPECT_FALSE(Rows[0].Name == Rows[2].Name);
  EXPECT_TRUE(Rows[0].Name == Rows[0].Name);
  EXPECT_FALSE(Rows[0].Name == u"Rectangl");
  EXPECT_EQ(std::u16string(Rows[0].Name.begin(), Rows[0].Name.end()), u"Rectangle");
}
