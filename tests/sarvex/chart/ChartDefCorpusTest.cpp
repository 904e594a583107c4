#include "sarvex/chart/ChartDef.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ChartBlock.h"
#include "MissingRequirement.h"
#include "TestPaths.h"
#include "sarvex/chart/ChartRecords.h"

using namespace sarvex;
using namespace sarvex::test;
namespace fs = std::filesystem;

namespace {

uint16_t WordAt(const std::vector<uint8_t>& data, size_t pos) {
  return static_cast<uint16_t>(data[pos] | (data[pos + 1] << 8));
}

std::vector<uint8_t> WorkbookStream(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  morvaine::runtime::TReadOnlyMemoryStream input(bytes);
  TOle2File ole(input, false);
  if (!ole.SelectStream(u"Workbook")) return {};
  std::vector<uint8_t> stream(static_cast<size_t>(ole.Length()));
  ole.Read(stream.data(), static_cast<int64_t>(stream.size()));
  return stream;
}

// Header offsets of the CHART record of every chart substream (chart sheets and embedded charts).
std::vector<size_t> ChartRecordOffsets(const std::vector<uint8_t>& stream) {
  std::vector<size_t> offsets;
  std::vector<bool> chartLevels;
  for (size_t pos = 0; pos + 4 <= stream.size();) {
    const uint16_t id = WordAt(stream, pos);
    const uint16_t size = WordAt(stream, pos + 2);
    if (pos + 4 + size > stream.size()) break;
    if (id == 0x0809) chartLevels.push_back(size >= 4 && WordAt(stream, pos + 6) == 0x0020);
    else if (id == 0x000A && !chartLevels.empty()) chartLevels.pop_back();
    else if (id == 0x1002 && !chartLevels.empty() && chartLevels.back()) offsets.push_back(pos);
    pos += 4 + size;
  }
  return offsets;
}

// The end of the chart block whose CHART record starts at offset (after its closing END), and the
// end of the record after it.
std::pair<size_t, size_t> BlockEnd(const std::vector<uint8_t>& stream, size_t offset) {
  int depth = 0;
  for (size_t pos = offset; pos + 4 <= stream.size();) {
    const uint16_t id = WordAt(stream, pos);
    pos += 4 + WordAt(stream, pos + 2);
    if (id == 0x1033) ++depth;
    if (id == 0x1034 && --depth == 0) return {pos, std::min(stream.size(), pos + 4 + WordAt(stream, pos + 2))};
  }
  return {stream.size(), stream.size()};
}

// The bytes of the records in [from, from + length) as a chart writes them after reading: LINEFORMAT
// with automatic colour and colour index 77 agreeing, CHARTFORMAT with its reserved bytes cleared.
std::vector<uint8_t> Normalised(const std::vector<uint8_t>& stream, size_t from, size_t length, int& changed) {
  std::vector<uint8_t> out(stream.begin() + static_cast<long>(from), stream.begin() + static_cast<long>(from + length));
  for (size_t pos = 0; pos + 4 <= out.size();) {
    const uint16_t id = WordAt(out, pos);
    const uint16_t size = WordAt(out, pos + 2);
    uint8_t* body = out.data() + pos + 4;
    const std::vector<uint8_t> before(body, body + std::min<size_t>(size, out.size() - pos - 4));
    if (id == 0x1007 && size >= 12) {
      if (body[8] & 0x08) body[10] = 77, body[11] = 0;
      else if (body[10] == 77 && body[11] == 0) body[8] |= 0x08;
    } else if (id == 0x1014 && size >= 18) {
      std::fill(body, body + 16, uint8_t{0});
      body[16] &= 1;
      body[17] = 0;
    }
    if (!std::equal(before.begin(), before.end(), body)) ++changed;
    pos += 4 + size;
  }
  return out;
}

} // namespace

// Every chart of the corpus files with charts reads and writes back byte for byte, apart from the
// two records normalised when read.
TEST(ChartDefCorpus, UnchangedChartsWriteBackTheirBlocks) {
  const char* files[] = {"edr-Test_git_issue_467_sst_empty_continue.xls", "gnumeric-chart-tests-excel.xls",
                         "phpss-chartsheet.xls", "poi-44010-TwoCharts.xls", "poi-SimpleChart.xls",
                         "sheetjs-BlankSheetTypes.xls", "xlrd-Formate.xls"};
  int charts = 0;
  int normalised = 0;
  for (const char* name : files) {
    const fs::path file = fs::path(morvaine::test::CorpusDir()) / "xls" / name;
    if (!fs::exists(file)) MORVAINE_SKIP_MISSING() << file;
    const std::vector<uint8_t> stream = WorkbookStream(file);
    const std::vector<size_t> offsets = ChartRecordOffsets(stream);
    EXPECT_FALSE(offsets.empty()) << name;
    for (size_t offset : offsets) {
      SCOPED_TRACE(std::string(name) + " chart at " + std::to_string(offset));
      TWorkbookGlobals globals;
      // The block and the record after it, then the end of the stream.
      const auto [blockEnd, nextEnd] = BlockEnd(stream, offset);
      std::vector<uint8_t> slice(stream.begin() + static_cast<long>(offset), stream.begin() + static_cast<long>(nextEnd));
      slice.insert(slice.end(), {0x0A, 0, 0, 0});
      TChartRead read(slice, &globals);
      try {
        read.Load();
      } catch (const ESarvexException& e) {
        ADD_FAILURE() << e.what();
        continue;
      }
      ++charts;
      ASSERT_NE(read.Chart->ChartRecord, nullptr);
      EXPECT_LE(read.Chart->ChartRecord->Depth(), 8);
      const std::vector<uint8_t> written = SavedBytes(*read.Chart);
      EXPECT_EQ(read.Chart->TotalSize(), static_cast<int64_t>(written.size()));
      EXPECT_EQ(offset + written.size(), blockEnd);
      ASSERT_LE(offset + written.size(), stream.size());
      EXPECT_EQ(written, Normalised(stream, offset, written.size(), normalised));
      // The block ended at its own END: the record after it is what the original has there.
      EXPECT_EQ(read.Loader->RecordHeader.Id, WordAt(stream, offset + written.size()));
    }
  }
  EXPECT_EQ(charts, 55);
  RecordProperty("charts", charts);
  RecordProperty("normalised", normalised);
}
