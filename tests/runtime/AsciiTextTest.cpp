#include "runtime/AsciiText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace morvaine::runtime;

// Widening and narrowing go by blocks of sixteen and eight with the rest one by one: every length
// around those steps converts each byte (all 256 values, not only ASCII) and writes nothing past
// the end.
TEST(AsciiTextTest, Latin1WidensAndNarrowsAtEveryLength) {
  std::string bytes;
  for (int i = 0; i < 40; ++i) bytes.push_back(static_cast<char>((i * 37 + 0x7B) & 0xFF));
  bytes[3] = '\0';
  bytes[5] = static_cast<char>(0xFF);
  bytes[9] = static_cast<char>(0x80);
  for (size_t n = 0; n <= bytes.size(); ++n) {
    std::u16string wide(n + 4, u'\uFFFF');
    WidenAscii(bytes.data(), n, wide.data());
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(wide[i], static_cast<char16_t>(static_cast<unsigned char>(bytes[i]))) << n;
    EXPECT_EQ(wide.substr(n), std::u16string(4, u'\uFFFF')) << n;

    std::vector<uint8_t> narrow(n + 4, 0xAA);
    NarrowLatin1(wide.data(), n, narrow.data());
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(narrow[i], static_cast<unsigned char>(bytes[i])) << n;
    EXPECT_EQ(std::vector<uint8_t>(narrow.begin() + static_cast<ptrdiff_t>(n), narrow.end()),
              std::vector<uint8_t>(4, 0xAA))
        << n;
  }
}
