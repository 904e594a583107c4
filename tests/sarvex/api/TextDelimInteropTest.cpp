// Delimited text against Python's csv module: what it writes reads into the same cells, and what
// we write it reads back as the same fields.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/TextDelim.h"
#include "sarvex/api/TextWorkbook.h"

namespace sarvex::test {
namespace {

using morvaine::runtime::TMemoryStream;
using morvaine::runtime::Utf16ToUtf8;
using morvaine::runtime::Utf8ToUtf16;
using morvaine::test::Shell;
using morvaine::test::TTempDir;
using Rows = std::vector<std::vector<std::u16string>>;

// Passes a fixed table of awkward fields between the library and a Python script, once in each
// direction, and compares the cells. Fields travel to and from the script as hex words, one table
// row per line, so that their spaces, quotes and line breaks cannot be mistaken for the layout of
// the exchange. Only the delimited text itself is in the format under test. The trailing space
// lets a command and its arguments be appended directly.
const std::string Script = "/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/api/scripts/csv_rows.py ";

// Each row has four fields, which the import types in the reading test rely on. The last column is
// filled throughout, so empty fields occur only before a later one in their row.
const Rows Sample = {
    {u"Date", u"Payee", u"Memo", u"Amount"},
    {u"06/01/2026", u"Smith, Jones & Co", u"say \"hi\"", u"-12.50"},
    {u"", u"two\nlines", u"cr\r\nlf", u"caf\u00e9 \u20ac"},
    {u"\"quoted\"", u"", u"", u"  padded  "},
};

std::string Hex(const std::u16string& s) {
  if (s.empty()) return "-";
  static const char* digits = "0123456789abcdef";
  std::string r;
  for (const unsigned char c : Utf16ToUtf8(s)) {
    r += digits[c >> 4];
    r += digits[c & 15];
  }
  return r;
}

// The reverse of Hex: "c3a9" is read as the pairs "c3" and "a9", then decoded from UTF-8. A last
// digit without a partner is ignored, and a pair that does not start with a hex digit makes stoi
// throw.
std::u16string Unhex(const std::string& h) {
  if (h == "-") return u"";
  std::string bytes;
  for (size_t i = 0; i + 1 < h.size(); i += 2) bytes += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return Utf8ToUtf16(bytes);
}

// The script gets a word because the command line is not quoted: the shell would take a bare
// semicolon as the end of the command and a tab as a gap.
std::string DelimName(char delimiter) { return delimiter == '\t' ? "tab" : delimiter == ',' ? "comma" : "semicolon"; }

bool HavePython() { return Shell("/usr/bin/python3 -c 'import csv'").Status == 0; }

TEST(TextDelimInterop, TextWrittenByPythonCsvReadsIntoTheSameCells) {
  if (!HavePython()) MORVAINE_SKIP_MISSING() << "python3 is not installed";
  for (const char delimiter : {',', ';', '\t'}) {
    SCOPED_TRACE(int(delimiter));
    TTempDir dir;
    std::string rows;
    for (const auto& row : Sample) {
      for (const auto& field : row) rows += Hex(field) + " ";
      rows += "\n";
    }
    dir.Write("rows.txt", rows);
    const std::string out = (dir.Path / "out.csv").string();
    ASSERT_EQ(Shell(Script + "write " + (dir.Path / "rows.txt").string() + " " + out + " " + DelimName(delimiter))
                  .Status,
              0);
    const std::string text = morvaine::test::ReadAll(out);
    TMemoryStream stream(std::vector<uint8_t>(text.begin(), text.end()));
    TSarvexStreamReader reader(stream, true, nullptr);
    TTextWorkbook book;
    // Text import keeps "-12.50" and the date as the strings they were written as; General would
    // turn what looks like a number into one.
    const std::vector<ColumnImportType> asText(4, ColumnImportType::Text);
    TextDelim::Read(reader, book, static_cast<char16_t>(delimiter), u'"', 1, 1, asText, {});
    for (size_t r = 0; r < Sample.size(); ++r)
      for (size_t c = 0; c < Sample[r].size(); ++c)
        EXPECT_EQ(book.Text(int32_t(r + 1), int32_t(c + 1)), Sample[r][c]) << r << "," << c;
    // The line break that ends the last row must not start a fifth one.
    EXPECT_EQ(book.GetRowCount(1), int32_t(Sample.size()));
  }
}

TEST(TextDelimInterop, PythonCsvReadsWhatWeWrite) {
  if (!HavePython()) MORVAINE_SKIP_MISSING() << "python3 is not installed";
  TTextWorkbook book;
  // Empty fields are not stored, so the writer has to produce them from the gaps between cells.
  for (size_t r = 0; r < Sample.size(); ++r)
    for (size_t c = 0; c < Sample[r].size(); ++c)
      if (!Sample[r][c].empty()) book.Put(int32_t(r + 1), int32_t(c + 1), TCellValue(Sample[r][c]));
  TTempDir dir;
  for (const char delimiter : {',', '\t'}) {
    SCOPED_TRACE(int(delimiter));
    TMemoryStream stream;
    {
      // The last argument asks for a byte order mark, which the script must drop for the first
      // field to equal "Date". The writer is flushed and destroyed before the stream's memory is
      // read.
      TXmlStreamWriter writer(stream, nullptr, 4096, true);
      TextDelim::Write(writer, book, static_cast<char16_t>(delimiter), true, TSarvexFormatSettings::Invariant());
      writer.Flush();
    }
    const auto m = stream.Memory();
    const auto path = dir.Write("ours.csv", std::string(m.begin(), m.end()));
    const auto run = Shell(Script + "read " + path.string() + " " + DelimName(delimiter));
    ASSERT_EQ(run.Status, 0);
    std::istringstream lines(run.Out);
    Rows theirs;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      theirs.emplace_back();
      // Extraction splits at white space, which hex words never contain; an empty field arrives as
      // "-" and so keeps its place.
      for (std::string f; fields >> f;) theirs.back().push_back(Unhex(f));
    }
    EXPECT_EQ(theirs, Sample);
  }
}

} // namespace
} // namespace sarvex::test
