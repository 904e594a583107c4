/*
 * Pins the mapping between spreadsheet serials and TVevDateTime day values, then the accepted
 * range, file times and ISO text. Day values count from 1899-12-30, so the 1900 system needs a
 * correction for its early serials and the 1904 system a shift of 1462 days. The throwing calls
 * and their Try and IsValidDate counterparts are held to the same limits.
 */
#include "sarvex/core/VevDateTime.h"

#include <gtest/gtest.h>

#include "sarvex/core/SarvexException.h"

namespace sarvex {
namespace {

TEST(TVevDateTime, Serials1900KeepTheLeapYearDay) {
  struct TCase {
    double Serial, Value;
  };
  // FromOADate(false, serial) gives the value.
  const TCase fromCases[] = {{0, 1}, {0.5, 1.5}, {1, 2}, {59, 60}, {60, 60}, {61, 61}, {45000.25, 45000.25}};
  // The serials here below 60 move up by one, so 59 and 60 both land on value 60.
  for (const TCase& c : fromCases) EXPECT_EQ(TVevDateTime::FromOADate(false, c.Serial), c.Value) << c.Serial;
  // ToOADate(false, value) gives the serial.
  const TCase toCases[] = {{0.5, 0.5}, {1, 1}, {1, 2}, {59, 60}, {61, 61}, {59.75, 60.75}};
  // The reverse is not exact at the seam: value 60 goes back to serial 59, and value 1 stays 1
  // although serial 0 produced it.
  for (const TCase& c : toCases) EXPECT_EQ(TVevDateTime::ToOADate(false, c.Value), c.Serial) << c.Value;
}

TEST(TVevDateTime, Serials1904) {
  EXPECT_EQ(TVevDateTime::ToOADate(true, 1462), 0);
  EXPECT_EQ(TVevDateTime::FromOADate(true, 0), 1462);
  EXPECT_EQ(TVevDateTime::FromOADate(true, 100.5), 1562.5);
  double v = 0;
  EXPECT_FALSE(TVevDateTime::TryToOADate(true, -657434.0, v)); // 1 January 100 is below the 1904 range
  EXPECT_TRUE(TVevDateTime::IsValidDate(false, -657434.0));
}

TEST(TVevDateTime, RangeLimits) {
  EXPECT_NO_THROW(TVevDateTime::FromOADate(false, 2958465));
  EXPECT_THROW(TVevDateTime::FromOADate(false, 2958466), ESarvexCoreException);
  EXPECT_TRUE(TVevDateTime::IsValidDate(false, 2958465));
  EXPECT_FALSE(TVevDateTime::IsValidDate(false, 2958466));
  EXPECT_THROW(TVevDateTime::FromOADate(false, -657436), ESarvexCoreException);
  EXPECT_FALSE(TVevDateTime::IsValidDate(false, 1e300));
  EXPECT_FALSE(TVevDateTime::IsValidDate(false, std::numeric_limits<double>::quiet_NaN()));
  // A non-zero start value shows that a failed Try call writes 0 to its output.
  double v = 7;
  EXPECT_FALSE(TVevDateTime::TryFromOADate(false, 3e6, v));
  EXPECT_EQ(v, 0);
  try {
    TVevDateTime::ToOADate(false, 3e6);
    FAIL();
  } catch (const ESarvexCoreException& e) {
    EXPECT_EQ(e.Message().substr(0, 40), u"Invalid value for parameter \"Date\": 3000");
  }
}

TEST(TVevDateTime, FileTimesAndIso8601) {
  const double origin = -109205.0; // 1601-01-01
  EXPECT_EQ(TVevDateTime::ToFileTimeUtc(origin), 0);
  // One tick is 100 ns, so 10000 ticks make one millisecond, 1/86400000 of a day.
  EXPECT_DOUBLE_EQ(TVevDateTime::FromFileTimeUtc(10000), origin + 1.0 / 86400000);
  EXPECT_EQ(TVevDateTime::ToFileTimeUtc(origin - 1), 864000000000LL); // distance, never negative
  EXPECT_EQ(TVevDateTime::ToFileTimeUtc(TVevDateTime::FromFileTimeUtc(131000000000000000LL)), 131000000000000000LL);
  EXPECT_THROW(TVevDateTime::ToFileTimeUtc(1e15), EIntOverflow);
  // 2024-03-01 is 45352.
  EXPECT_EQ(TVevDateTime::ToISO8601(45352 + (8 * 3600 + 5 * 60 + 9.7) / 86400), u"2024-03-01T08:05:09Z");
  // Fractions of a second are cut off; rounding 59.999 up would carry into the next day.
  EXPECT_EQ(TVevDateTime::ToISO8601(45352 + (23 * 3600 + 59 * 60 + 59.999) / 86400), u"2024-03-01T23:59:59Z");
  EXPECT_EQ(TVevDateTime::ToISO8601(2), u"1900-01-01T00:00:00Z");
}

} // namespace
} // namespace sarvex
