#include <gtest/gtest.h>

#include <vector>

#include "runtime/Stream.h"

using namespace morvaine::runtime;

TEST(StreamTest, MemoryStreamSeeksGrowsAndTruncates) {
  TMemoryStream s;
  EXPECT_EQ(s.Seek(3, TSeekOrigin::Beginning), 3);
  const uint8_t ab[] = {'a', 'b'};
  EXPECT_EQ(s.Write(ab, 2), 2); // the gap before position 3 is zero-filled
  EXPECT_EQ(std::vector<uint8_t>(s.Memory().begin(), s.Memory().end()), (std::vector<uint8_t>{0, 0, 0, 'a', 'b'}));
  EXPECT_EQ(s.Seek(-1, TSeekOrigin::End), 4);
  uint8_t buffer[4] = {};
  EXPECT_EQ(s.Read(buffer, 4), 1);
  EXPECT_EQ(buffer[0], 'b');
  EXPECT_EQ(s.Read(buffer, 4), 0);
  EXPECT_THROW(s.Seek(-6, TSeekOrigin::End), EStreamError);
  EXPECT_THROW(s.Seek(INT64_MAX, TSeekOrigin::Current), EStreamError);
  EXPECT_EQ(s.Position(), 5);
  s.SetSize(2);
  EXPECT_EQ(s.Position(), 2);
  EXPECT_THROW(s.SetSize(-1), EStreamError);

  const uint8_t data[] = {1, 2, 3};
  TReadOnlyMemoryStream r(data);
  EXPECT_EQ(r.Seek(0, TSeekOrigin::End), 3);
  EXPECT_EQ(r.Read(buffer, 1), 0);
  EXPECT_EQ(r.Write(data, 1), 0);
  EXPECT_THROW(r.Seek(-1, TSeekOrigin::Beginning), EStreamError);
}
