// The abstract text reader's line and block reading, over a string reader.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/TextReader.h"
#include "runtime/TextWriter.h"

using morvaine::runtime::TStringReader;
using morvaine::runtime::TStringWriter;

TEST(TextReaderTest, LinesEndAtCrLfOrCrLfAndTheEndGivesNone) {
  TStringReader reader(u"one\r\ntwo\rthree\n\nlast");
  std::vector<std::u16string> lines;
  // Only the missing value ends the loop; the blank line after "three" is an empty string and goes
  // on.
  for (std::optional<std::u16string> line = reader.ReadLine(); line; line = reader.ReadLine()) lines.push_back(*line);
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"one", u"two", u"three", u"", u"last"}));
  EXPECT_EQ(reader.Read(), -1);
  EXPECT_EQ(reader.Peek(), -1);
}

TEST(TextReaderTest, BlocksStopAtTheEndAndTheRestReadsWhole) {
  TStringReader reader(u"abcdef");
  char16_t buffer[8] = {};
  // The arguments are the buffer, the index to start at and the count: the text lands at buffer +
  // 2, and the reader stands before "d".
  EXPECT_EQ(reader.Read(buffer, 2, 3), 3);
  EXPECT_EQ(std::u16string(buffer + 2, 3), u"abc");
  EXPECT_EQ(reader.ReadToEnd(), u"def");
  // ReadToEnd left nothing, so a block read gives 0 rather than an error.
  EXPECT_EQ(reader.ReadBlock(buffer, 0, 4), 0);

  TStringWriter writer;
  writer.Write(u"a");
  writer.WriteLine();
  writer.Write(u'b');
  EXPECT_EQ(writer.Text(), u"a\nb");
}
