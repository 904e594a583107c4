// The fonts, number formats and named styles of the public sample workbooks, read with the
// format-table records, against python3-xlrd's reading of the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/model/FontRecord.h"
#include "sarvex/model/FormatRecord.h"
#include "sarvex/model/StyleRecord.h"
#include "sarvex/xls/Ole2File.h"
#include "MissingRequirement.h"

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

std::string Hex(std::u16string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char16_t c : text)
    for (int b : {c & 0xFF, c >> 8}) {
      out += digits[b >> 4];
      out += digits[b & 15];
    }
  return out;
}

template <class... T>
std::string Tabbed(const std::string& first, const T&... rest) {
  std::ostringstream out;
  out << first;
  ((out << '\t' << rest), ...);
  return out.str();
}

struct TGlobals {
  bool Biff8 = false;
  TFontRecordList Fonts;
  std::vector<std::unique_ptr<TFormatRecord>> Formats;
  std::vector<std::unique_ptr<TStyleRecord>> Styles;
};

// The FONT, FORMAT and STYLE records of the workbook globals, up to their EOF.
void ReadGlobals(const fs::path& path, TGlobals& globals) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TReadOnlyMemoryStream stream(bytes);
  TOle2File file(stream);
  if (!file.SelectStream(u"Workbook", true) && !file.SelectStream(u"Book", true)) return;
  int64_t pos = 0;
  const int64_t length = file.Length();
  bool first = true;
  while (pos + 4 <= length) {
    uint8_t header[4];
    file.Read(header);
    const int32_t id = header[0] | (header[1] << 8);
    const int32_t size = header[2] | (header[3] << 8);
    pos += 4;
    if (pos + size > length) return;
    std::vector<uint8_t> body(static_cast<size_t>(size));
    file.Read(body);
    pos += size;
    if (first) {
      if (id != 0x0809 || size < 2 || (body[0] | (body[1] << 8)) != 0x0600) return;
      globals.Biff8 = true;
      first = false;
      continue;
    }
    switch (id) {
    case 0x000A: return;
    case 0x0031: globals.Fonts.Add(std::make_unique<TFontRecord>(id, body)); break;
    case 0x041E: globals.Formats.push_back(std::make_unique<TFormatRecord>(body)); break;
    case 0x0293: globals.Styles.push_back(std::make_unique<TStyleRecord>(body, nullptr)); break;
    default: break;
    }
  }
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

TEST(FormatTablesInteropTest, FontsFormatsAndStylesAgreeWithXlrd) {
  if (Shell("/usr/bin/python3 -c 'import xlrd'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-xlrd is not installed";
  const std::vector<fs::path> files = CorpusXls();
  if (files.empty()) MORVAINE_SKIP_MISSING() << "no sample workbooks";
  int compared = 0;
  for (const fs::path& path : files) {
    const TRun theirs =
        Shell("/usr/bin/python3 " MORVAINE_SOURCE_DIR "/tests/sarvex/xls/scripts/format_tables.py '" + path.string() + "'");
    // Files xlrd cannot read (encrypted, damaged) and files older than BIFF8 print nothing.
    if (theirs.Status != 0 || theirs.Out.empty()) continue;
    SCOPED_TRACE(path.filename().string());
    TGlobals globals;
    try {
      ReadGlobals(path, globals);
    } catch (const ESarvexException&) {
      // Workbook streams outside a compound file are not read here.
      continue;
    }
    if (!globals.Biff8) continue;
    ++compared;
    const std::vector<std::string> lines = Lines(theirs.Out);
    std::vector<std::string> theirFonts, theirStyles;
    std::set<std::string> theirFormats;
    for (const std::string& line : lines) {
      if (line.rfind("FONT\t", 0) == 0) theirFonts.push_back(line);
      if (line.rfind("STYLE\t", 0) == 0) theirStyles.push_back(line);
      if (line.rfind("FORMAT\t", 0) == 0) theirFormats.insert(line);
    }

    std::vector<std::string> ourFonts;
    for (int32_t p = 0; p < globals.Fonts.Get_Count(); ++p) {
      const TFontRecord& f = *globals.Fonts.Get_Item(p);
      const std::vector<uint8_t> out = f.SaveToBiff8(nullptr);
      const auto word = [&](int pos) { return out[pos] | (out[pos + 1] << 8); };
      const auto has = [&](TVevFontStyles s) { return HasStyles(f.Style, s) ? 1 : 0; };
      // xlrd's "bold" is bit 0 of the option flags, kept here as Reserved1.
      ourFonts.push_back(Tabbed("FONT", TFontRecordList::PositionToIndex(p), Hex(f.Name), word(0), word(6),
                                f.Reserved1 ? 1 : 0, has(TVevFontStyles::Italic), has(TVevFontStyles::StrikeOut),
                                has(TVevFontStyles::Outline), has(TVevFontStyles::Shadow), word(4), word(8),
                                int(out[10]), int(out[11]), int(out[12])));
    }
    EXPECT_EQ(ourFonts, theirFonts);

    for (const auto& format : globals.Formats)
      EXPECT_TRUE(theirFormats.contains(Tabbed("FORMAT", format->FormatId, Hex(format->Format))))
          << format->FormatId;

    std::vector<std::string> ourStyles;
    for (const auto& style : globals.Styles) ourStyles.push_back(Tabbed("STYLE", Hex(style->Name), style->XF));
    std::sort(ourStyles.begin(), ourStyles.end());
    ourStyles.erase(std::unique(ourStyles.begin(), ourStyles.end()), ourStyles.end());
    std::sort(theirStyles.begin(), theirStyles.end());
    EXPECT_EQ(ourStyles, theirStyles);
  }
  EXPECT_GT(compared, 20);
}
