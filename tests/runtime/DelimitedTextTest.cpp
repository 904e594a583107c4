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

// A run of control characters next to a delimiter is one separator, not an extra empty item; a quoted
// item ends at its closing quote.
TEST(DelimitedText, ControlCharactersBesideDelimiters) {
  EXPECT_EQ(SplitDelimitedText(u"03/15\t/2020", u'/'), (Items{u"03", u"15", u"2020"}));
  EXPECT_EQ(SplitDelimitedText(u"03/\t15/2020", u'/'), (Items{u"03", u"15", u"2020"}));
  EXPECT_EQ(SplitDelimitedText(u"\t1/2\t", u'/'), (Items{u"1", u"2"}));
  EXPECT_EQ(SplitDelimitedText(u"1//2", u'/'), (Items{u"1", u"", u"2"}));
  EXPECT_EQ(SplitDelimitedText(u"\t", u'/'), Items{});
  EXPECT_EQ(SplitDelimitedText(u"\"a\"b,c", u','), (Items{u"a", u"b", u"c"}));
}
