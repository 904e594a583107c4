// The XF tables of the public sample workbooks, read into the style and cell format lists
// through the XF index map, against python3-xlrd's reading of the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/model/XFRecordList.h"
#include "sarvex/styles/PatternList.h"
#include "sarvex/xls/Ole2File.h"

namespace fs = std::filesystem;
using namespace sarvex;
using morvaine::runtime::TReadOnlyMemoryStream;

namespace {

struct TRun {
  int Status = -1;
  std::string Out;
};

TRun Shell(const std::string& command) {
  TRun run;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return run;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) run.Out.append(buf, n);
  const int status = ::pclose(pipe);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// The XF bodies of the workbook globals, up to their EOF; false for files that are not BIFF8.
bool ReadXFBodies(const fs::path& path, std::vector<std::vector<uint8_t>>& bodies) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TReadOnlyMemoryStream stream(bytes);
  TOle2File file(stream);
  if (!file.SelectStream(u"Workbook", true) && !file.SelectStream(u"Book", true)) return false;
  int64_t pos = 0;
  const int64_t length = file.Length();
  bool first = true;
  while (pos + 4 <= length) {
    uint8_t header[4];
    file.Read(header);
    const int32_t id = header[0] | (header[1] << 8);
    const int32_t size = header[2] | (header[3] << 8);
    pos += 4;
    if (pos + size > length) return false;
    std::vector<uint8_t> body(static_cast<size_t>(size));
    file.Read(body);
    pos += size;
    if (first) {
      if (id != 0x0809 || size < 2 || (body[0] | (body[1] << 8)) != 0x0600) return false;
      first = false;
      continue;
    }
    if (id == 0x000A) return true;
    if (id == TXFRecord::RecordId) bodies.push_back(std::move(body));
  }
  return true;
}

std::string Describe(int32_t position, const TXFRecord& r, const TBorderList& borders, const TPatternList& patterns) {
  const TVevBorders b = borders.Get_Item(r.BorderIndex);
  const TVevFillPattern f = patterns.Get_Item(r.PatternIndex);
  const auto index = [](const TExcelColor& c, TAutomaticColor kind) { return c.GetBiff8ColorIndex(nullptr, kind); };
  // Colours that show nowhere are not kept apart by the shared border and fill lists.
  const auto side = [&](const TVevOneBorder& s) {
    return s.Style == TVevBorderStyle::None ? -1 : index(s.Color, TAutomaticColor::DefaultForeground);
  };
  const int pattern = static_cast<int>(f.Pattern) - 1;
  std::ostringstream out;
  const int values[] = {position, r.FontIndex, r.FormatIndex, r.Locked(), r.Hidden(), r.IsStyle,
                        static_cast<int>(r.HAlignment()), static_cast<int>(r.VAlignment()), r.Rotation(),
                        r.WrapText(), r.Indent(), r.ShrinkToFit(), static_cast<int>(r.IReadOrder()),
                        static_cast<int>(b.Left.Style), static_cast<int>(b.Right.Style), static_cast<int>(b.Top.Style),
                        static_cast<int>(b.Bottom.Style), static_cast<int>(b.Diagonal.Style),
                        side(b.Left), side(b.Right), side(b.Top), side(b.Bottom), side(b.Diagonal),
                        (static_cast<int>(b.DiagonalStyle) & 1) != 0, (static_cast<int>(b.DiagonalStyle) & 2) != 0,
                        pattern,
                        pattern > 0 ? index(f.FgColor, TXFRecord::GetDefaultFgAutoColor(f.Pattern)) : -1,
                        pattern > 1 ? index(f.BgColor, TXFRecord::GetDefaultBgAutoColor(f.Pattern)) : -1};
  out << "XF";
  for (int v : values) out << '\t' << v;
  return out.str();
}

std::vector<fs::path> CorpusXls() {
  std::vector<fs::path> files;
  const fs::path dir = fs::path(MORVAINE_CORPUS_DIR) / "xls";
  if (!fs::exists(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".xls") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

} // namespace

TEST(CellFormatsInteropTest, XFTablesAgreeWithXlrd) {
  if (Shell("/usr/bin/python3 -c 'import xlrd'").Status != 0) GTEST_SKIP() << "python3-xlrd is not installed";
  const std::vector<fs::path> files = CorpusXls();
  if (files.empty()) GTEST_SKIP() << "no sample workbooks";
  int compared = 0;
  for (const fs::path& path : files) {
    const TRun theirs = Shell("/usr/bin/python3 " MORVAINE_SOURCE_DIR "/tests/sarvex/xls/scripts/cell_formats.py '" +
                              path.string() + "'");
    if (theirs.Status != 0 || theirs.Out.empty()) continue;
    SCOPED_TRACE(path.filename().string());
    std::vector<std::vector<uint8_t>> bodies;
    try {
      if (!ReadXFBodies(path, bodies)) continue;
    } catch (const ESarvexException&) {
      continue;
    }
    ++compared;
    TXFRecordList styleXF, cellXF;
    TBorderList borders;
    TPatternList patterns;
    TBiff8XFMap map(styleXF, cellXF);
    for (const auto& body : bodies) map.Add(TXFRecord::LoadFromBiff8(body, borders, patterns, &map));
    std::vector<std::string> ours;
    for (int32_t p = 0; p < static_cast<int32_t>(bodies.size()); ++p) {
      bool isStyle = false;
      const int32_t index = map.GetXF2007(p, isStyle);
      ours.push_back(Describe(p, *(isStyle ? styleXF : cellXF).Get_Item(index), borders, patterns));
    }
    const std::vector<std::string> expected = Lines(theirs.Out);
    EXPECT_EQ(ours.size(), expected.size());
    int reported = 0;
    for (size_t i = 0; i < std::min(ours.size(), expected.size()) && reported < 3; ++i)
      if (ours[i] != expected[i]) {
        ++reported;
        ADD_FAILURE() << "ours   " << ours[i] << "\nxlrd's " << expected[i];
      }
  }
  EXPECT_GT(compared, 20);
}
