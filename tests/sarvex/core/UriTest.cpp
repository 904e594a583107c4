#include "sarvex/core/Uri.h"

#include "sarvex/core/SarvexException.h"

#include <gtest/gtest.h>

using namespace sarvex;

TEST(Uri, ValueAndEmpty) {
  const TUri u = TUri::Create(u"/xl/workbook.xml", 2);
  EXPECT_EQ(static_cast<std::u16string>(u), u"/xl/workbook.xml");
  EXPECT_EQ(u.Kind(), 2);
  EXPECT_EQ(TUri::Empty().Text(), u"");
  EXPECT_EQ(TUri::Empty().Kind(), 0);
}

TEST(Uri, UnescapeDataString) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"plain/name.xml", u"plain/name.xml"},
      {u"a%20b", u"a b"},
      {u"%C3%A9", u"\u00E9"},             // escaped UTF-8 is read as UTF-8
      {u"x%c3%a9y%E2%82%AC", u"x\u00E9y\u20AC"},
      {u"%F0%9F%98%80", u"\U0001F600"},
      {u"%E9t%E9", u"%E9t%E9"},           // bytes that are no UTF-8 keep their escape
      {u"%C3%20", u"%C3 "},               // a lead byte cut short
      {u"%25%32%30", u"%20"},             // decoded once only
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(TUri::UnescapeDataString(in), out);
  for (const char16_t* bad : {u"%zz", u"abc%", u"abc%4", u"%4g"})
    EXPECT_THROW(TUri::UnescapeDataString(bad), EConvertError);
}

TEST(Uri, MakeRelativeUri) {
  const std::tuple<const char16_t*, const char16_t*, const char16_t*> cases[] = {
      {u"/xl/worksheets/sheet1.xml", u"/xl/media/image1.png", u"../media/image1.png"},
      {u"/xl/workbook.xml", u"/xl/styles.xml", u"styles.xml"},
      {u"/xl/worksheets/sheet1.xml", u"/xl/worksheets/_rels/sheet1.xml.rels", u"_rels/sheet1.xml.rels"},
      {u"/xl/worksheets/sheet1.xml", u"/xl/workbook.xml", u"../workbook.xml"},
      {u"/xl/drawings/drawing1.xml", u"/docProps/app.xml", u"../../docProps/app.xml"},
      {u"a/b.xml", u"c/d.xml", u"../c/d.xml"},
      {u"", u"/xl/a.xml", u"xl/a.xml"},
  };
  for (const auto& [base, target, expected] : cases) {
    const TUri r = TUri::MakeRelativeUri(TUri::Create(base, 0), TUri::Create(target, 0));
    EXPECT_EQ(r.Text(), expected) << "base " << testing::PrintToString(std::u16string(base));
  }
}
