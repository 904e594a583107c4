// The compound-file and property-set writers of the empty-workbook generator, read back by our
// reader and by an independent one (python3-olefile).
#include <gtest/gtest.h>

#include "MissingRequirement.h"

#include <cstdio>
#include <fstream>
#include <sys/wait.h>

#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/Ole2Properties.h"
#include "tools/templates/CompoundFileBuilder.h"
#include "tools/templates/PropertySetBuilder.h"

using namespace sarvex;
using namespace sarvex::templates;
using morvaine::runtime::TReadOnlyMemoryStream;
using morvaine::test::TTempDir;

namespace {

// Repeatable noise from a linear congruential generator, so a failure can be reproduced; the seed
// gives each stream its own content. The byte is taken from bits 16 to 23 because the low bits of
// such a generator repeat after short periods.
std::vector<uint8_t> TemplateFilesBytes(size_t size, uint8_t seed) {
  std::vector<uint8_t> v(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : v) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return v;
}

// Weighs each byte by its 1-based position, so that swapped bytes show: {1, 2} gives 5, {2, 1}
// gives 4. The sum of a 70000-byte stream can pass 32 bits and is cut to the low 32 at the end, so
// the listing script has to arrive at the same reduced value.
uint32_t Checksum(const std::vector<uint8_t>& data) {
  uint64_t sum = 0;
  for (size_t i = 0; i < data.size(); ++i) sum += uint64_t(data[i]) * (i + 1);
  return static_cast<uint32_t>(sum);
}

// Selection comes first because the length and the read both refer to the stream selected last.
std::vector<uint8_t> ReadStream(TOle2File& file, std::u16string_view name) {
  EXPECT_TRUE(file.SelectStream(name));
  std::vector<uint8_t> data(static_cast<size_t>(file.Length()));
  file.Read(data.data(), static_cast<int64_t>(data.size()));
  return data;
}

// Sizes around the mini-stream cut-off, an empty stream, and one that needs a second FAT sector.
std::vector<TStreamEntry> SampleStreams() {
  // 4096 bytes is the first size kept in ordinary sectors, 4095 the last in the mini stream; 64
  // fills one mini sector and 65 needs a second. 70000 bytes take 137 sectors of 512, more than
  // the 128 one FAT sector maps. Some literals are split after the control character because the D
  // or C that follows would be read as part of the hex escape.
  return {{u"Workbook", TemplateFilesBytes(4096, 1)},         {u"\x05SummaryInformation", TemplateFilesBytes(4095, 2)},
          {u"\x05" u"DocumentSummaryInformation", TemplateFilesBytes(200, 3)}, {u"\x01" u"CompObj", TemplateFilesBytes(65, 4)},
          {u"Empty", {}},                        {u"Big", TemplateFilesBytes(70000, 5)},
          {u"b", TemplateFilesBytes(1, 6)},                   {u"Ctls", TemplateFilesBytes(64, 7)}};
}

std::vector<TProperty> Summary() {
  return {{1, TPropValue::I2(1252)},
          {4, TPropValue::Lpstr("Morvaine")},
          {0x12, TPropValue::Lpstr("Microsoft Excel")},
          {0x0C, TPropValue::FileTime(132539328000000000)},
          {0x13, TPropValue::I4(0)}};
}

std::vector<TProperty> DocumentSummary() {
  // The code page in property 1 tells how the narrow strings are decoded: byte 0xE1 is U+00E1 in
  // 1252. The variant vector pairs a heading with the number of titles under it, here the one in
  // 0x0D.
  return {{1, TPropValue::I2(1252)},
          {0x0B, TPropValue::Bool(false)},
          {0x0C, TPropValue::Vector(TPropType::VectorVariant,
                                    {TPropValue::Lpstr("Hojas de c\xE1lculo"), TPropValue::I4(1)})},
          {0x0D, TPropValue::Vector(TPropType::VectorLpstr, {TPropValue::Lpstr("Sheet1")})}};
}

} // namespace

TEST(TemplateFiles, CompoundFileReadsBackStreamForStream) {
  const std::vector<TStreamEntry> streams = SampleStreams();
  const std::vector<uint8_t> file = TCompoundFileBuilder::Build(streams);
  EXPECT_EQ(file.size() % 512, 0u);
  TReadOnlyMemoryStream input(file);
  TOle2File ole(input, false);
  ASSERT_FALSE(ole.NotXls97());
  for (const TStreamEntry& s : streams) EXPECT_EQ(ReadStream(ole, s.Name), s.Data) << std::string(s.Name.begin(), s.Name.end());
  // The loop above looks up expected names only; the count catches an extra entry.
  EXPECT_EQ(ole.ListStreams().size(), streams.size());
}

TEST(TemplateFiles, PropertySetsReadBackThroughOurReader) {
  const std::vector<uint8_t> file = TCompoundFileBuilder::Build(
      {{u"Workbook", TemplateFilesBytes(4096, 1)},
       {u"\x05SummaryInformation", TPropertySetBuilder::Build(SummaryInformationId, Summary())},
       {u"\x05" u"DocumentSummaryInformation",
        TPropertySetBuilder::Build(DocumentSummaryInformationId, DocumentSummary())}});
  TReadOnlyMemoryStream input(file);
  TOle2File ole(input, false);
  ASSERT_TRUE(ole.SelectStream(u"\x05SummaryInformation"));
  TOle2Properties summary;
  summary.Load(ole, false);
  EXPECT_EQ(summary.CodePage(), 1252);
  EXPECT_EQ(summary.GetValueAsString(4), u"Morvaine");
  EXPECT_EQ(summary.GetValueAsString(0x12), u"Microsoft Excel");
  // Load reads the selected stream, so each property set is selected just before it is loaded.
  ASSERT_TRUE(ole.SelectStream(u"\x05" u"DocumentSummaryInformation"));
  TOle2Properties document;
  document.Load(ole, false);
  ASSERT_EQ(document.GetValue(0x0C).size(), 2u);
  EXPECT_EQ(document.GetValue(0x0C)[0].ToString(), u"Hojas de c\u00E1lculo");
  EXPECT_EQ(document.GetValue(0x0C)[1].ToString(), u"1");
  ASSERT_EQ(document.GetValue(0x0D).size(), 1u);
  EXPECT_EQ(document.GetValue(0x0D)[0].ToString(), u"Sheet1");
}

TEST(TemplateFiles, IndependentReaderSeesTheSameStreams) {
  if (std::system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0) MORVAINE_SKIP_MISSING() << "python3-olefile is not installed";
  std::vector<TStreamEntry> streams = SampleStreams();
  // Index 1 is the summary stream of SampleStreams; its noise gives way to a real property set,
  // whose values the last line of the listing shows.
  streams[1].Data = TPropertySetBuilder::Build(SummaryInformationId, Summary());
  const std::vector<uint8_t> bytes = TCompoundFileBuilder::Build(streams);
  TTempDir dir;
  const auto path = dir.Path / "t.xls";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the script opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::string out;
  FILE* pipe = ::popen(("/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/xls/scripts/template_listing.py '" +
                        path.string() + "'").c_str(), "r");
  ASSERT_TRUE(pipe);
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  // Closed only after reading to the end, since a script still writing could otherwise fail on the
  // broken pipe; the status also covers a script that stopped with an error.
  ASSERT_EQ(::pclose(pipe), 0) << out;

  std::vector<std::pair<std::string, std::string>> expected;
  for (const TStreamEntry& s : streams) {
    std::string name;
    for (char16_t c : s.Name) {
      char esc[8];
      if (c < 0x20) std::snprintf(esc, sizeof esc, "\\x%02x", unsigned(c));
      else esc[0] = char(c), esc[1] = 0;
      name += esc;
    }
    // olefile sorts by the raw names; collect and sort the same way.
    std::string raw(s.Name.begin(), s.Name.end());
    // The raw name is the sort key because the escaped one orders differently: 0x05 sorts before
    // 'B', but the backslash that replaces it sorts after 'W'.
    expected.emplace_back(raw, name + "\t" + std::to_string(s.Data.size()) + "\t" + std::to_string(Checksum(s.Data)));
  }
  std::sort(expected.begin(), expected.end());
  std::string want = "cutoff\t4096\n";
  for (const auto& e : expected) want += e.second + "\n";
  want += "summary\t1252\tMorvaine\tMicrosoft Excel\n";
  EXPECT_EQ(out, want);
}
