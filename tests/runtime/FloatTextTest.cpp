/*
 * Checks which texts read as a double under a given decimal separator, and the value each accepted
 * one yields.
 */
#include "runtime/FloatText.h"

#include <gtest/gtest.h>

using morvaine::runtime::TryStrToFloat;

TEST(FloatText, ReadsPlainDecimalText) {
  const struct {
    const char16_t* text;
    char16_t sep;
    bool ok;
    double value;
  } cases[] = {
      {u"1234.56", u'.', true, 1234.56}, {u" -12.5 ", u'.', true, -12.5}, {u"+3", u'.', true, 3},
      {u".5", u'.', true, 0.5},          {u"5.", u'.', true, 5},          {u"1e3", u'.', true, 1000},
      {u"1,5", u',', true, 1.5},         {u"1.5", u',', false, 0},        {u"1,234.5", u'.', false, 0},
      {u"", u'.', false, 0},             {u".", u'.', false, 0},          {u"-", u'.', false, 0},
      {u"1e", u'.', false, 0},           {u"1e999", u'.', false, 0},      {u"12abc", u'.', false, 0},
  };
  for (const auto& c : cases) {
    double v = 0;
    EXPECT_EQ(TryStrToFloat(c.text, v, c.sep), c.ok);
    // The value is compared only on success, so the 0 listed for a rejected text, such as 1e999,
    // which is past a double's range, is just a filler.
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value);
    }
  }
}
