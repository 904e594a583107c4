// The JSON writers of the dump tools: numbers through the direct path give std::to_chars' text,
// strings are escaped as before, and lines handed out in blocks arrive whole and in order.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <limits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "tools/CellValueJson.h"
#include "tools/JsonLine.h"
#include "tools/RKNumberJson.h"
#include "sarvex/records/CellRecord.h"

using morvaine::test::JsonNumber;
using morvaine::test::JsonString;

namespace {

std::string ToChars(double v) {
  if (v == 0) v = 0;
  char buf[64];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

} // namespace

TEST(XlsDumpJsonTest, NumbersReadAsToCharsWrites) {
  // Where fixed and scientific notation meet, the limits of the direct path, and numbers it
  // leaves to the general conversion.
  const double edges[] = {1, 9, 10, 100, 45000, 1e7, 1e8, 12345678, 120000000, 1e14, 999999999999999, 1e15,
                          123456789012345, 0.5, 0.28, 0.05, 0.001, 0.0001, 0.00012, 1e-5, 1e-8, 1.5e-8, 1e-9,
                          2600.37, 0.1 + 0.2, 1.0 / 3, 5e-324, 1.7976931348623157e308, 4503599627370497.0, 1e22,
                          0.0, -0.0, std::nextafter(0.28, 1.0), std::nextafter(1e15, 0.0)};
  for (const double v : edges) {
    EXPECT_EQ(JsonNumber(v), ToChars(v)) << v;
    EXPECT_EQ(JsonNumber(-v), ToChars(-v)) << -v;
  }
  // Whole numbers, amounts of one to eight decimals and numbers near powers of ten.
  for (int64_t i = -30000; i <= 30000; ++i)
    for (const double scale : {1.0, 10.0, 100.0, 1000.0, 7.0, 1e5, 1e8}) {
      const double v = static_cast<double>(i * 37) / scale;
      ASSERT_EQ(JsonNumber(v), ToChars(v)) << v;
    }
  for (int e = -12; e <= 16; ++e)
    for (int m = 1; m < 200; ++m) {
      const double v = m * std::pow(10.0, e);
      for (const double w : {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)}) ASSERT_EQ(JsonNumber(w), ToChars(w)) << w;
    }
  std::mt19937_64 random(33);
  for (int i = 0; i < 200000; ++i) {
    const uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) ASSERT_EQ(JsonNumber(v), ToChars(v)) << v;
    const double rounded = std::round(static_cast<double>(bits % 2000000000000000) / 1000) / 100;
    ASSERT_EQ(JsonNumber(rounded), ToChars(rounded)) << rounded;
  }
}

TEST(XlsDumpJsonTest, RKNumbersWrittenFromTheirIntegerReadAsTheGeneralPath) {
  // An RK value's text from its integer must equal the text of the double it stands for, in both
  // RK forms (an integer, or the top of a double) and with and without the division by 100:
  // around zero, at the limits of the direct path (whole numbers below 100000, hundredths below
  // 10^7), at the largest RK integers, and for RKs whose number is no whole number or hundredth.
  const auto check = [](int32_t rk) {
    char buf[morvaine::test::MaxJsonNumberBytes];
    ASSERT_EQ(std::string(buf, morvaine::test::WriteRKNumber(buf, rk)), ToChars(sarvex::TRKRecord::GetValue(rk))) << rk;
  };
  const auto checkInteger = [&](int32_t n) {
    const int32_t rk = static_cast<int32_t>(static_cast<uint32_t>(n) << 2) | 2;
    check(rk);
    check(rk | 1);
  };
  const auto checkDouble = [&](double base) {
    const auto rk = static_cast<int32_t>(static_cast<uint32_t>(std::bit_cast<uint64_t>(base) >> 32) & 0xFFFFFFFCu);
    check(rk);
    check(rk | 1);
  };
  for (int32_t n = -200000; n <= 200000; ++n) {
    checkInteger(n);
    checkDouble(n);
    checkDouble(n + 0.5);
  }
  for (const int32_t edge : {1000000, 9999900, 10000000, 10000001, 12000000, 99999999, 100000000, 536870911}) {
    for (int32_t n = edge - 200; n <= edge + 200 && n <= 536870911; ++n) {
      checkInteger(n);
      checkInteger(-n);
      checkDouble(n);
      checkDouble(-n);
    }
  }
  checkInteger(-536870912);
  for (const double base : {-0.0, 1e5, 1e7, 1e15, 1e300, 0.25, -1.5e-300, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()})
    checkDouble(base);
  std::mt19937 random(33);
  for (int i = 0; i < 200000; ++i) check(static_cast<int32_t>(random()));
  char buf[morvaine::test::MaxNumberTypeAndValueBytes];
  EXPECT_EQ(std::string(buf, morvaine::test::WriteRKTypeAndValue(buf, (1025 << 2) | 3)),
            "\"type\":\"number\",\"value\":10.25");
}

TEST(XlsDumpJsonTest, StringsEscapeAsciiAndConvertTheRest) {
  const struct {
    std::u16string Text;
    std::string Json;
  } cases[] = {
      {u"", "\"\""},
      {u"Payee 1/1", "\"Payee 1/1\""},
      {u"say \"hi\" \\ now", "\"say \\\"hi\\\" \\\\ now\""},
      {u"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
      {std::u16string(u"\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {std::u16string(1, u'\0'), "\"\\u0000\""},
      {u"caf\u00e9 \u20ac5", "\"caf\xc3\xa9 \xe2\x82\xac" "5\""},
      {u"\U0001F600!", "\"\xf0\x9f\x98\x80!\""},
      // Lone surrogates, next to ASCII and at the end, become U+FFFD.
      {std::u16string(u"x\xd800y\xdc00", 4), "\"x\xef\xbf\xbdy\xef\xbf\xbd\""},
      {std::u16string(u"\xd83d\"", 2), "\"\xef\xbf\xbd\\\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonString(c.Text), c.Json);
    std::string appended = "{";
    morvaine::test::AppendJsonString(appended, c.Text);
    EXPECT_EQ(appended, "{" + c.Json);
  }
  EXPECT_EQ(morvaine::test::TypeAndValue(sarvex::TCellValue(u"\"")), "\"type\":\"text\",\"value\":\"\\\"\"");
  EXPECT_EQ(morvaine::test::TypeAndValue(sarvex::TCellValue(-2.5)), "\"type\":\"number\",\"value\":-2.5");
  EXPECT_EQ(morvaine::test::TypeAndValue(sarvex::TCellValue(true)), "\"type\":\"boolean\",\"value\":true");
  EXPECT_EQ(morvaine::test::TypeAndValue(sarvex::TCellValue(sarvex::TVevFormulaErrorValue::ErrNA)),
            "\"type\":\"error\",\"value\":\"#N/A\"");
  EXPECT_EQ(morvaine::test::TypeAndValue(sarvex::TCellValue()), "\"type\":\"blank\",\"value\":null");
}

TEST(XlsDumpJsonTest, LinesGoOutWholeAndInOrder) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::string expected;
  {
    morvaine::test::TLineOutput lines(file);
    for (int i = 0; i < 20000; ++i) {
      // Short lines, and now and then one longer than a block.
      const std::string line =
          i % 5000 == 4999 ? std::string(morvaine::test::TLineOutput::BlockSize + 10, 'x') + "\n" : std::to_string(i) + "\n";
      expected += line;
      if (i % 2 == 0) {
        lines.Append(line);
      } else {
        std::string gathered = line;
        lines.Take(gathered);
        EXPECT_TRUE(gathered.empty());
      }
    }
    lines.Flush();
  }
  std::string written(expected.size() + 1, '\0');
  std::rewind(file);
  written.resize(std::fread(written.data(), 1, written.size(), file));
  std::fclose(file);
  EXPECT_EQ(written, expected);
}
