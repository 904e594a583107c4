#include "import/AmountHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <string>

#include "runtime/StrUtils.h"
#include "runtime/Unicode.h"

using namespace morvaine;

namespace {

struct AmountCase {
  const char16_t* text;
  bool recognised;
  double value;
};

void expectAmounts(const AmountCase* begin, const AmountCase* end, const runtime::TFormatSettings& fs) {
  for (const AmountCase* c = begin; c != end; ++c) {
    double v = -1;
    EXPECT_EQ(TryConvertAmount(c->text, v, fs), c->recognised) << "text #" << (c - begin);
    EXPECT_DOUBLE_EQ(v, c->recognised ? c->value : 0) << "text #" << (c - begin);
    EXPECT_DOUBLE_EQ(ConvertAmount(c->text, fs), c->recognised ? c->value : 0) << "text #" << (c - begin);
  }
}

} // namespace

TEST(AmountHelper, SeparatorsSignsAndCurrencies) {
  static const AmountCase cases[] = {
      {u"$1,234.56", true, 1234.56},  {u"1.234,56", true, 1234.56},  {u"1 234,56", true, 1234.56},
      {u"1'234.56", true, 1234.56},   {u"1\u00A0234.56", true, 1234.56},
      {u"(45.00)", true, -45},        {u"(-45.00)", true, -45},      {u"45.00-", true, -45},
      {u"\u009645.00", true, -45},    {u"--5", true, 5},             {u"+7", true, 7},
      {u"EUR 10", true, 10},          {u"USD 10", true, 10},         {u"POS 10", true, 10},
      {u"\u20AC 10,50", true, 10.5},  {u"\u00A3 3", true, 3},        {u"\u00E2\u201A\u00AC5", true, 5},
      {u"12,5", true, 12.5},          {u"12,50", true, 12.5},        {u"1,2345", true, 1.2345},
      {u"1,234", true, 1234},         {u"1,234,567", true, 1234567}, {u"  -0.01  ", true, -0.01},
      {u"-1000000000000", true, -1000000000000.0},                   {u"999999999999.99", true, 999999999999.99},
      {u"1.234.56", false, 0},        {u"1E5", false, 0},            {u"1000000000000", false, 0},
      {u"", false, 0},                {u".", false, 0},              {u"ABC", false, 0},
      {u"-", false, 0},
      // A sign left before a removed currency word still trails the number; a point after a decimal
      // comma does not take the comma's place.
      {u"45.00- USD", true, -45},     {u"1,5.", true, 1.5},
  };
  expectAmounts(std::begin(cases), std::end(cases), runtime::TFormatSettings::Invariant());
}

// Debit and "CR" markers make the amount negative whether or not a blank stands before them (a card
// statement that marks only its refunds keeps purchase and refund apart); a lone "C" keeps it positive;
// a trailing currency code is neither.
TEST(AmountHelper, DebitCreditMarkersAndCurrencyCodes) {
  static const AmountCase cases[] = {
      {u"45.00 DR", true, -45}, {u"45.00DR", true, -45},  {u"45.00 DB", true, -45},  {u"45.00DB", true, -45},
      {u"45.00 D", true, -45},  {u"45.00D", true, -45},   {u"45.00 OD", true, -45},  {u"45.00 dr", true, -45},
      {u"45.00 CR", true, -45}, {u"45.00CR", true, -45},  {u"CR 45.00", true, -45},  {u"45.00C", true, 45},
      {u"45.00 cr", true, -45}, {u"$45.00 CR", true, -45},
      {u"45.00 C", true, 45},   {u"1,234.50 DR", true, -1234.5},
      {u"10.00 CAD", true, 10}, {u"5 AUD", true, 5},      {u"7 NZD", true, 7},       {u"10.00CAD", true, 10},
      {u"-10.00 CAD", true, -10}, {u"10 SCR", true, 10},  {u"12.30 HKD DR", true, -12.3},
      {u"CAD 12.30", true, 12.3}, {u"12.30 CAD DR", true, -12.3},
  };
  expectAmounts(std::begin(cases), std::end(cases), runtime::TFormatSettings::Invariant());
}

TEST(AmountHelper, LocalDecimalComma) {
  runtime::TFormatSettings comma;
  comma.DecimalSeparator = u',';
  comma.ThousandSeparator = u'.';
  static const AmountCase cases[] = {
      {u"1234.56", true, 1234.56}, {u"1.234,56", true, 1234.56}, {u"1,234.5", true, 1234.5},
      // A lone comma the text does not settle is the local decimal separator.
      {u"1,234", true, 1.234},
      {u"12,5", true, 12.5},       {u"45.00 DR", true, -45},     {u",", false, 0},
  };
  expectAmounts(std::begin(cases), std::end(cases), comma);
}

TEST(AmountHelper, LengthLimit) {
  const std::u16string ok = std::u16string(117, u' ') + u"1.5";
  EXPECT_EQ(ConvertAmount(ok), 1.5);
  const std::u16string tooLong = std::u16string(118, u' ') + u"1.5";
  double v = 3;
  EXPECT_FALSE(TryConvertAmount(tooLong, v));
  EXPECT_EQ(v, 0);
  EXPECT_EQ(ConvertAmount(std::u16string(100000, u'9')), 0);
}

TEST(AmountHelper, PrepareAmountFormat) {
  EXPECT_EQ(PrepareAmountFormat(2), u"0.00;-0.00");
  EXPECT_EQ(PrepareAmountFormat(0), u"0.;-0.");
  EXPECT_EQ(PrepareAmountFormat(4), u"0.0000;-0.0000");
  EXPECT_EQ(PrepareAmountFormat(200), u"0.0000000000000;-0.0000000000000");
}

// Plain numbers ("-1234.56") read the same under a local decimal point or comma.
TEST(AmountHelper, PlainNumbersUnderEitherLocalSeparator) {
  static const AmountCase cases[] = {
      {u"0", true, 0},           {u"-5", true, -5},         {u"007.50", true, 7.5},
      {u"1.234", true, 1.234},   {u"-1234.56", true, -1234.56}, {u"999999999999.99", true, 999999999999.99},
      {u"999999999999.991", false, 0}, {u"-999999999999.991", true, -999999999999.991},
      {u"5.", true, 5},          {u".5", true, 0.5},        {u"-.5", true, -0.5},
  };
  runtime::TFormatSettings comma;
  comma.DecimalSeparator = u',';
  comma.ThousandSeparator = u'.';
  expectAmounts(std::begin(cases), std::end(cases), runtime::TFormatSettings::Invariant());
  expectAmounts(std::begin(cases), std::end(cases), comma);
  double v = 1;
  ASSERT_TRUE(TryConvertAmount(u"-0.00", v));
  EXPECT_TRUE(std::signbit(v));
}

// Plain numbers of up to 15 digits are read without the general conversion; longer ones with it.
// Either way the value is the correctly rounded one.
TEST(AmountHelper, PlainNumbersReadExactly) {
  const char* const texts[] = {"0.1", "-0.3", "276.27", "123456789012.34", "-99999999999.999", "0.000000000000001",
                               "1.00000000000001", "0.1234567890123456", "12345678901.234567", "9007199254740993",
                               "0.30000000000000004", "-1.5e3", "100000000000.005"};
  for (const char* text : texts) {
    double v = 0;
    const bool read = TryConvertAmount(runtime::Utf8ToUtf16(text), v);
    const double want = std::strtod(text, nullptr);
    if (std::string_view(text).find('e') != std::string_view::npos || std::fabs(want) > 999999999999.99) {
      EXPECT_FALSE(read && v == want) << text;
      continue;
    }
    EXPECT_TRUE(read) << text;
    EXPECT_EQ(v, want) << text;
  }
  // Every amount of cents in a range, as statements write them.
  for (int cents = -100000; cents <= 100000; cents += 7) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%d.%02d", cents < 0 ? "-" : "", std::abs(cents) / 100, std::abs(cents) % 100);
    double v = 0;
    ASSERT_TRUE(TryConvertAmount(runtime::Utf8ToUtf16(text), v)) << text;
    ASSERT_EQ(v, std::strtod(text, nullptr)) << text;
  }
}
