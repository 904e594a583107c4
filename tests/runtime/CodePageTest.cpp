#include "runtime/CodePage.h"
#include "runtime/Unicode.h"

#include <gtest/gtest.h>

#include <string>

using namespace morvaine::runtime;

namespace {

// The same code page under its converter's own name, which takes the general road.
constexpr const char* kConverterName = "ibm-5348_P100-1997";

} // namespace

// The ANSI code page's own tables give what the converter gives, for every UTF-16 unit and every byte.
TEST(CodePage, AnsiTablesAgreeWithTheConverter) {
  ASSERT_TRUE(IsKnownCodePage(kConverterName));
  for (unsigned c = 0; c <= 0xFFFF; ++c) {
    const std::u16string text(1, static_cast<char16_t>(c));
    ASSERT_EQ(EncodeCodePage(text, AnsiCodePage), EncodeCodePage(text, kConverterName)) << std::hex << c;
  }
  for (int b = 0; b < 256; ++b) {
    const std::string bytes(1, static_cast<char>(b));
    ASSERT_EQ(DecodeCodePage(bytes, AnsiCodePage), DecodeCodePage(bytes, kConverterName)) << b;
  }
  // Surrogates: a pair is one character, a lone one anywhere is one as well.
  const std::u16string texts[] = {
      u"a\U0001F600b", std::u16string(u"a\xD800" u"b"), std::u16string(u"a\xDC00" u"b"),
      std::u16string(u"\xD800"), std::u16string(u"\xDC00\xD800"), std::u16string(u"\xD800\xD800\xDC00"),
      u"caf\u00E9 \u20AC5 \u2014 \u4E00",
      // Around the edges of the characters the converter drops.
      u"x\U0001BC9Fx\U0001BCA0x\U0001BCA3x\U0001BCA4x\U0001D172x\U0001D173x\U0001D17Ax\U0001D17Bx",
      u"x\U000DFFFFx\U000E0000x\U000E0FFFx\U000E1000x\U0010FFFFx",
  };
  for (const std::u16string& text : texts) EXPECT_EQ(EncodeCodePage(text, AnsiCodePage), EncodeCodePage(text, kConverterName));
  // Long ASCII runs with other characters at every position of a block.
  for (const char16_t* other : {u"\u20AC", u"\u00E9", u"\u4E00", u"\u200B", u"\U0001F600", u"\u00FF"}) {
    for (size_t at = 0; at < 20; ++at) {
      std::u16string text(40, u'a');
      text.insert(at, other);
      EXPECT_EQ(EncodeCodePage(text, AnsiCodePage), EncodeCodePage(text, kConverterName)) << at;
    }
  }
}

// Whether the code page holds a text: the ANSI tables answer as the converter's round trip does, for
// every UTF-16 unit; French accents, the euro sign and typographic quotes are held, Japanese, invisible
// joiners and emoji are not.
TEST(CodePage, HoldsExactlyWhatEncodesWithoutLoss) {
  for (unsigned c = 0; c <= 0xFFFF; ++c) {
    const std::u16string text(1, static_cast<char16_t>(c));
    ASSERT_EQ(CodePageHolds(text, AnsiCodePage), CodePageHolds(text, kConverterName)) << std::hex << c;
  }
  const struct {
    std::u16string Text;
    bool Held;
  } cases[] = {
      {u"", true},
      {u"Soci\u00E9t\u00E9 G\u00E9n\u00E9rale, \u00AB cr\u00E9dit \u00BB \u0153uvre \u20AC 12,50 \u201Cok\u201D", true},
      {u"\u30DE\u30A4\u30AF\u30ED\u30BD\u30D5\u30C8\u682A\u5F0F\u4F1A\u793E", false},
      {u"plain ASCII then \u4E00", false},
      {u"zero\u200Bwidth", false},
      {u"smile \U0001F600", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodePageHolds(c.Text, AnsiCodePage), c.Held) << std::string(c.Text.begin(), c.Text.end());
    EXPECT_EQ(CodePageHolds(c.Text, kConverterName), c.Held);
  }
}
