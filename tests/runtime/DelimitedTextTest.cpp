#include "runtime/DelimitedText.h"

#include <gtest/gtest.h>

using morvaine::runtime::SplitDelimitedText;
using Items = std::vector<std::u16string>;

TEST(DelimitedText, Split) {
  EXPECT_EQ(SplitDelimitedText(u"", u','), Items{});
  EXPECT_EQ(SplitDelimitedText(u"a,b,,c", u','), (Items{u"a", u"b", u"", u"c"}));
  EXPECT_EQ(SplitDelimitedText(u"a/b/", u'/'), (Items{u"a", u"b", u""}));
  EXPECT_EQ(SplitDelimitedText(u"\"x,y\",\"say \"\"hi\"\"\"", u','), (Items{u"x,y", u"say \"hi\""}));
  EXPECT_EQ(SplitDelimitedText(u"1\t2/3", u'/'), (Items{u"1", u"2", u"3"}));
  EXPECT_EQ(SplitDelimitedText(u"\"open", u','), (Items{u"open"}));
}
