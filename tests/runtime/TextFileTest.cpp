#include "runtime/DateUtils.h"
#include "runtime/FormatSettings.h"
#include "runtime/LargeBlock.h"
#include "runtime/StrUtils.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace morvaine::runtime;

TEST(TextFile, DecodesByByteOrderMarkUtf8OrFallback) {
  struct Case {
    std::string bytes;
    std::u16string text;
    TTextEncoding enc;
  };
  const Case cases[] = {
      {"abc", u"abc", TTextEncoding::Utf8},
      {"\xEF\xBB\xBF" "caf\xC3\xA9", u"caf\u00e9", TTextEncoding::Utf8Bom},
      {std::string("\xFF\xFE" "a\0\xE9\0", 6), u"a\u00e9", TTextEncoding::Utf16LE},
      {std::string("\xFE\xFF\0a\0\xE9", 6), u"a\u00e9", TTextEncoding::Utf16BE},
      // Not valid UTF-8: read in the fallback code page (0x80 is the euro sign in Windows-1252).
      {"caf\xE9 \x80", u"caf\u00e9 \u20ac", TTextEncoding::CodePage},
      // An overlong encoding is invalid UTF-8.
      {"\xC0\xAF", u"\u00c0\u00af", TTextEncoding::CodePage},
      // A UTF-8 mark over bytes that are not UTF-8: the mark goes, the rest takes the fallback read.
      {"\xEF\xBB\xBF" "caf\xE9", u"caf\u00e9", TTextEncoding::CodePage},
  };
  for (const auto& c : cases) {
    const TDecodedText d = DecodeText(c.bytes, AnsiCodePage);
    EXPECT_EQ(d.Text, c.text) << c.bytes;
    EXPECT_EQ(d.Encoding, c.enc) << c.bytes;
  }
}

TEST(TextFile, SplitsLinesLikeALineList) {
  EXPECT_EQ(SplitLines(u"a\r\nb\nc\rd"), (std::vector<std::u16string>{u"a", u"b", u"c", u"d"}));
  EXPECT_EQ(SplitLines(u"a\r\n"), (std::vector<std::u16string>{u"a"}));
  EXPECT_EQ(SplitLines(u"a\n\nb"), (std::vector<std::u16string>{u"a", u"", u"b"}));
  EXPECT_TRUE(SplitLines(u"").empty());
}

namespace {

// Lines by the rule, one unit at a time: a break is CR LF, LF or a lone CR; a final break ends no line.
std::vector<std::u16string> ReferenceLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  std::u16string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') {
      line += text[i];
      continue;
    }
    lines.push_back(line);
    line.clear();
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// File contents for the line loaders: every decoding road and every kind of line break.
std::vector<std::string> LineFileCases() {
  const std::string cases[] = {
      "",
      "a",
      "a\r\nb\nc\rd\r\n",
      "\r\r\n\n\r",
      std::string("nul\0inside\nx", 12),
      "ASCII only, longer than eight bytes\r\n<TAG>value\r\nlast",
      "caf\xC3\xA9\r\nline",       // UTF-8
      "caf\xE9\r\n\x80",           // the fallback code page
      "\xEF\xBB\xBF" "bom\nline\r", // byte-order mark
      std::string("\xFF\xFE" "a\0\r\0\n\0\xE9\0\r\0", 12), // UTF-16 LE
      std::string("\xFE\xFF\0a\0\n\0\r\0b", 10),             // UTF-16 BE
  };
  // Breaks of every kind at every distance from each other, so that they fall on all positions of the
  // blocks a fast scan may use.
  std::string mixed;
  for (int k = 1; k < 40; ++k) mixed += std::string(static_cast<size_t>(k), 'x') + (k % 3 == 0 ? "\r\n" : k % 3 == 1 ? "\r" : "\n");
  for (int k = 0; k < 40; ++k) mixed += std::string(static_cast<size_t>(k), 'y') + "\r\r\n\n";
  std::vector<std::string> all(std::begin(cases), std::end(cases));
  for (size_t cut = mixed.size() - 40; cut <= mixed.size(); ++cut) all.push_back(mixed.substr(0, cut));
  // ASCII files of every length over a few blocks: the text is widened where the bytes were read.
  const std::string ascii = "<OFX>\r\n<NAME>A & B\nline three\rfour, and a little more text to widen";
  for (size_t n = 1; n <= ascii.size(); ++n) all.push_back(ascii.substr(0, n));
  // Far more breaks than a byte can count, in runs longer than thousands of bytes: the lines are
  // counted before they are found.
  std::string many;
  for (int k = 0; k < 9000; ++k) many += k % 4 == 0 ? "a\r\n" : k % 4 == 1 ? "\n" : k % 4 == 2 ? "\r" : "\r\n";
  all.push_back(many + std::string(5000, '\n') + std::string(5000, '\r') + "end");
  // A long ASCII text but for one character, valid UTF-8 or not, anywhere from its first bytes to its
  // last: the file is decoded, not widened.
  std::string longText;
  while (longText.size() < 5000) longText += "<NAME>line of text\r\n";
  for (size_t at : {size_t(0), size_t(15), size_t(16), size_t(17), size_t(4079), size_t(4080), size_t(4097),
                    longText.size() - 17, longText.size() - 2}) {
    all.push_back(longText.substr(0, at) + "\xC3\xA9" + longText.substr(at));
    all.push_back(longText.substr(0, at) + "\xE9" + longText.substr(at));
  }
  // Texts decoded in pieces of 64 KB: a character of two, three or four bytes across the end of a piece,
  // with and without a UTF-8 mark, and invalid UTF-8 there (read in the ANSI code page).
  while (longText.size() < 140000) longText += "<NAME>line of text\r\n";
  for (size_t at : {size_t(65533), size_t(65534), size_t(65535), size_t(131071)})
    for (const char* character : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE2\x82"}) {
      const std::string text = longText.substr(0, at) + character + longText.substr(at);
      all.push_back(text);
      all.push_back("\xEF\xBB\xBF" + text);
    }
  return all;
}

std::filesystem::path LinesFilePath() {
  return std::filesystem::temp_directory_path() / ("morvaine-lines-" + std::to_string(::getpid()));
}

} // namespace

// Whatever way the file is read (the ASCII road or decoding), its lines are those of its decoded text,
// as views into the list's own text that stay valid when the list is moved.
TEST(TextFile, LineListHoldsTheLinesOfTheDecodedText) {
  const auto path = LinesFilePath();
  for (const std::string& bytes : LineFileCases()) {
    std::ofstream(path, std::ios::binary) << bytes;
    const TDecodedText decoded = DecodeText(bytes, AnsiCodePage);
    TLineList loaded = LoadLineListFromFile(path.string(), AnsiCodePage);
    TLineList moved(std::move(loaded));
    TLineList list;
    list = std::move(moved);
    EXPECT_EQ(list.Encoding, decoded.Encoding) << bytes;
    const std::vector<std::u16string> expected = ReferenceLines(decoded.Text);
    EXPECT_EQ(SplitLines(decoded.Text), expected) << bytes;
    ASSERT_EQ(list.Lines.size(), expected.size()) << bytes;
    EXPECT_EQ(std::vector<std::u16string>(list.Lines.begin(), list.Lines.end()), expected) << bytes;
    const char16_t* const begin = list.Text.data();
    for (size_t i = 0; i < list.Lines.size(); ++i) {
      EXPECT_EQ(list.Lines[i], expected[i]) << bytes << " line " << i;
      EXPECT_TRUE(list.Lines[i].data() >= begin && list.Lines[i].data() + list.Lines[i].size() <= begin + list.Text.size())
          << bytes << " line " << i;
    }
  }
  std::filesystem::remove(path);
}

// A code page of one or two bytes a character, decoded in pieces: a character across the end of a piece
// is decoded whole, as the whole text decoded at once gives it.
TEST(TextFile, LineListDecodesACodePageInPieces) {
  const auto path = LinesFilePath();
  std::string line;
  while (line.size() < 70000) line += "\x83\x65\x83\x4C\x83\x58\x83\x67 text\r\n"; // "テキスト text"
  // The first byte makes the text no UTF-8; with 14 more the pair at 65535 crosses the end of a piece.
  for (size_t pad : {13, 14}) {
    const std::string bytes = "\xFF" + std::string(pad, 'p') + line;
    std::ofstream(path, std::ios::binary) << bytes;
    const TDecodedText decoded = DecodeText(bytes, "shift_jis");
    const TLineList list = LoadLineListFromFile(path.string(), "shift_jis");
    EXPECT_EQ(list.Encoding, TTextEncoding::CodePage);
    EXPECT_EQ(std::u16string(list.Text.begin(), list.Text.end()), decoded.Text) << pad;
    EXPECT_EQ(std::vector<std::u16string>(list.Lines.begin(), list.Lines.end()), SplitLines(decoded.Text)) << pad;
  }
  std::filesystem::remove(path);
}

// The text of a file of a megabyte or more is mapped in large pages while its list lives, read the
// ASCII way or decoded (which sizes the text more than once), and its lines are those of the file.
TEST(TextFile, LargeFileTextIsMappedWhileItsListLives) {
  const auto path = LinesFilePath();
  std::string ascii;
  for (int i = 0; ascii.size() < (size_t{1} << 20); ++i) ascii += "<NAME>PAYEE " + std::to_string(i) + "\r\n";
  const std::string utf8 = "caf\xC3\xA9\n" + ascii;
  const size_t before = TLargeBlock::MappedBytes();
  for (const std::string& bytes : {ascii, utf8}) {
    std::ofstream(path, std::ios::binary) << bytes;
    {
      const TLineList list = LoadLineListFromFile(path.string(), AnsiCodePage);
      EXPECT_GT(TLargeBlock::MappedBytes(), before) << bytes.size();
      const TDecodedText decoded = DecodeText(bytes, AnsiCodePage);
      EXPECT_EQ(std::u16string_view(list.Text.data(), list.Text.size()), decoded.Text) << bytes.size();
      EXPECT_EQ(std::vector<std::u16string>(list.Lines.begin(), list.Lines.end()), SplitLines(decoded.Text))
          << bytes.size();
    }
    EXPECT_EQ(TLargeBlock::MappedBytes(), before) << bytes.size();
  }
  std::filesystem::remove(path);
}

TEST(TextFile, MissingFileNamesPathAndReason) {
  try {
    LoadLineListFromFile("/nonexistent/dir/x.ofx", AnsiCodePage);
    FAIL();
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/dir/x.ofx"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos);
  }
}

// Only regular files are read: a pipe (which would wait for a writer), a device such as a statement name
// linked to /dev/zero (which never ends) and a directory are refused at once, with a reason; so is a file
// over the size limit, before anything of it is read.
TEST(TextFile, RefusesAnythingButARegularFileOfBoundedSize) {
  const auto dir = std::filesystem::temp_directory_path() / ("morvaine-special-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string fifo = (dir / "pipe.qif").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto zero = dir / "zero.ofx";
  std::filesystem::create_symlink("/dev/zero", zero);
  const auto big = dir / "big.ofx";
  { std::ofstream(big, std::ios::binary) << "x"; }
  std::filesystem::resize_file(big, MaxTextFileSize + 1); // sparse: takes no room on disk
  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {fifo, "Not a regular file"},
      {zero.string(), "Not a regular file"},
      {dir.string(), "Is a directory"},
      {big.string(), "larger than 1 GB"},
  };
  for (const Case& c : cases) {
    for (int reader = 0; reader < 2; ++reader) {
      try {
        if (reader == 0) LoadLineListFromFile(c.path, AnsiCodePage);
        else ReadFileBytes(c.path);
        ADD_FAILURE() << c.path << " was read";
      } catch (const EFileError& e) {
        EXPECT_EQ(e.Path(), c.path);
        EXPECT_NE(e.Reason().find(c.reason), std::string::npos) << e.Reason();
      }
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(TextFile, AtomicWriteReplacesOnlyOnSuccess) {
  const auto dir = std::filesystem::temp_directory_path() / "morvaine-atomic-test";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "out.csv").string();
  WriteFileAtomically(path, "first");
  WriteFileAtomically(path, "second");
  EXPECT_EQ(ReadFileBytes(path), "second");
  EXPECT_THROW(WriteFileAtomically((dir / "missing" / "x.csv").string(), "x"), EFileError);
  const std::string longName = (dir / (std::string(250, 'n') + ".CSV")).string(); // 254 characters
  WriteFileAtomically(longName, "long");
  EXPECT_EQ(ReadFileBytes(longName), "long");
  std::filesystem::remove(longName);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1); // no temporary left
  std::filesystem::remove_all(dir);
}

TEST(Unicode, RoundTripsAndEncodesAnsi) {
  const std::u16string s = u"\u00e9\u20ac\U0001F600";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(s)), s);
  EXPECT_EQ(EncodeCodePage(u"\u00e9\u20ac\u4e00", AnsiCodePage), "\xE9\x80?");
  std::u16string out;
  EXPECT_FALSE(TryDecodeUtf8("\xED\xA0\x80", out)); // encoded surrogate
}

TEST(DateUtils, EncodesAndDecodesCalendarDates) {
  TDateTime d = 0;
  ASSERT_TRUE(TryEncodeDate(1899, 12, 30, d));
  EXPECT_EQ(d, 0.0);
  ASSERT_TRUE(TryEncodeDate(2024, 2, 29, d));
  EXPECT_EQ(d, 45351.0);
  EXPECT_EQ(DecodeDate(d).Day, 29);
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, d));
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, d));
  ASSERT_TRUE(TryEncodeDate(1, 1, 1, d));
  EXPECT_EQ(DecodeDate(d).Year, 1);
  EXPECT_EQ(DayOfWeek(45351.0), 5); // a Thursday
  EXPECT_EQ(DecodeDate(-1.5).Day, 29); // noon on 29 December 1899
  EXPECT_EQ(DecodeTime(-1.5).Hour, 12);
}

TEST(StrUtils, ClassicSemantics) {
  EXPECT_EQ(Trim(u" \t a b \r\n"), u"a b");
  EXPECT_EQ(UpperCase(u"ab\u00e9"), u"AB\u00e9");
  EXPECT_EQ(AnsiUpperCase(u"ab\u00e9"), u"AB\u00c9");
  EXPECT_TRUE(SameText(u"OfX", u"ofx"));
  EXPECT_EQ(StringReplace(u"aXbxc", u"x", u"-", true, true), u"a-b-c");
  int32_t v = 0;
  EXPECT_FALSE(TryStrToInt(u"2147483648", v));
  EXPECT_TRUE(TryStrToInt(u" -2147483648 ", v));
  EXPECT_EQ(v, INT32_MIN);
}

TEST(FormatSettings, ShortDatePatternKeepsDayMonthAndFourDigitYears) {
  EXPECT_EQ(TFormatSettings::FromLocale("en_US").ShortDateFormat, u"M/d/yyyy");
  EXPECT_EQ(TFormatSettings::FromLocale("de_DE").ShortDateFormat, u"dd.MM.yyyy");
  EXPECT_EQ(TFormatSettings::FromLocale("de_DE").DecimalSeparator, u',');
  const std::u16string ar = TFormatSettings::FromLocale("ar_SA").ShortDateFormat;
  EXPECT_EQ(ar.find(u'G'), std::u16string::npos) << std::string(ar.begin(), ar.end());
}
