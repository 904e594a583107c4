// The property-set writer's pieces that the XLS save tests do not reach through the API: the
// dates it reads from the W3C texts of the file properties, and sets it cannot take apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sarvex/xls/Ole2PropertyWriter.h"

using namespace sarvex;

TEST(Ole2PropertyWriter, IsoDatesReadAsUtcDateTimes) {
  // 2030-05-06 is day 47609.
  const struct {
    std::u16string Text;
    bool Ok;
    double Value;
  } cases[] = {
      {u"2030-05-06", true, 47609},
      {u"2030-05-06T12:00:00Z", true, 47609.5},
      {u"2030-05-06T12:00Z", true, 47609.5},
      {u"2030-05-06T12:00:00.25Z", true, 47609.5},
      {u"2030-05-06T14:00:00+02:00", true, 47609.5},
      {u"2030-05-06T06:00:00-06:00", true, 47609.5},
      {u"2030-02-30T00:00:00Z", false, 0},
      {u"2030-05-06T25:00:00Z", false, 0},
      {u"2030-05-06T12:00:00Zjunk", false, 0},
      {u"May 6, 2030", false, 0},
      {u"", false, 0},
  };
  for (const auto& c : cases) {
    double value = -1;
    EXPECT_EQ(TOle2PropertyWriter::TryParseIsoDate(c.Text, value), c.Ok) << std::string(c.Text.begin(), c.Text.end());
    if (c.Ok) EXPECT_NEAR(value, c.Value, 1e-9);
  }
}

TEST(Ole2PropertyWriter, WrittenSetsReadBackAndBrokenOnesAreRefused) {
  TOleSection section{TOle2PropertyWriter::SummaryFmtId, {}};
  section.Values[1] = TOle2PropertyWriter::Int16(TOle2PropertyWriter::UnicodeCodePage);
  section.Values[2] = TOle2PropertyWriter::Text(u"even");  // 4 characters and the terminator: padded
  section.Values[12] = TOle2PropertyWriter::FileTime(47609.5);
  const std::vector<uint8_t> bytes = TOle2PropertyWriter::Write({section});
  std::vector<TOleSection> read;
  ASSERT_TRUE(TOle2PropertyWriter::ReadSections(bytes, read));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].FmtId, section.FmtId);
  EXPECT_EQ(read[0].Values, section.Values);
  for (const size_t cut : {size_t{0}, size_t{27}, size_t{60}, bytes.size() - 4}) {
    const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(TOle2PropertyWriter::ReadSections(part, read)) << cut;
  }
}
