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

#include "TestPaths.h"
#include "runtime/Stream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/records/StyleRecord.h"
#include "sarvex/xls/Ole2File.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "WorkbookRecords.h"
#include "XlsInterop.h"

namespace fs = std::filesystem;
using namespace sarvex;

using morvaine::test::Shell;
using morvaine::test::TRun;
using sarvex::test::TWorkbookRecords;
using morvaine::test::CorpusXls;
using morvaine::test::Lines;
using morvaine::test::HexUtf16Le;

namespace {

// Joins the values with tabs into one line of the script's output, so that ("STYLE", "4100", 0)
// gives STYLE, 4100 and 0 in three columns. A uint8_t would be printed as a character, so callers
// convert bytes to int first.
template <class... T>
std::string Tabbed(const std::string& first, const T&... rest) {
  std::ostringstream out;
  out << first;
  ((out << '\t' << rest), ...);
  return out.str();
}

// What one file yields. Biff8 stays false, and the lists empty, when the stream does not begin
// with a BIFF8 BOF.
struct TGlobals {
  bool Biff8 = false;
  TFontRecordList Fonts;
  std::vector<std::unique_ptr<TFormatRecord>> Formats;
  std::vector<std::unique_ptr<TStyleRecord>> Styles;
};

// The FONT, FORMAT and STYLE records of the workbook globals, up to their EOF.
void ReadGlobals(const fs::path& path, TGlobals& globals) {
  TWorkbookRecords records(path, true);
  bool first = true;
  int32_t id = 0;
  std::vector<uint8_t> body;
  while (records.Next(id, body)) {
    if (first) {
      // The size is tested before the version word is read. Any other first record or version ends
      // the reading with Biff8 still false, and the caller then leaves the file out.
      if (id != 0x0809 || body.size() < 2 || (body[0] | (body[1] << 8)) != 0x0600) return;
      globals.Biff8 = true;
      first = false;
      continue;
    }
    switch (id) {
    // The globals come first in the stream, so stopping at their EOF keeps the records of the
    // sheets out.
    case 0x000A: return;
    // Fonts have to be added in file order, because a font's index is worked out from its position
    // in the list.
    case 0x0031: globals.Fonts.Add(std::make_unique<TFontRecord>(id, body)); break;
    case 0x041E: globals.Formats.push_back(std::make_unique<TFormatRecord>(body)); break;
    case 0x0293: globals.Styles.push_back(std::make_unique<TStyleRecord>(body, nullptr)); break;
    default: break;
    }
  }
}

} // namespace

TEST(FormatTablesInteropTest, FontsFormatsAndStylesAgreeWithXlrd) {
  if (Shell("/usr/bin/python3 -c 'import xlrd'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-xlrd is not installed";
  const std::vector<fs::path> files = CorpusXls();
  if (files.empty()) MORVAINE_SKIP_MISSING() << "no sample workbooks";
  // Counts the files that were really compared, since the loop can leave a file for several
  // reasons without failing.
  int compared = 0;
  for (const fs::path& path : files) {
    const TRun theirs =
        Shell("/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/xls/scripts/format_tables.py '" + path.string() + "'");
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
      // rfind with position 0 looks at the start of the line only, so this is a prefix test. Fonts
      // keep their order, formats go into a set to be looked up, and styles are sorted later.
      if (line.rfind("FONT\t", 0) == 0) theirFonts.push_back(line);
      if (line.rfind("STYLE\t", 0) == 0) theirStyles.push_back(line);
      if (line.rfind("FORMAT\t", 0) == 0) theirFormats.insert(line);
    }

    std::vector<std::string> ourFonts;
    // BIFF leaves font index 4 unused, so position and index part from the fifth font on: position
    // 4 is index 5. That is why the index is printed and not p.
    for (int32_t p = 0; p < globals.Fonts.Get_Count(); ++p) {
      const TFontRecord& f = *globals.Fonts.Get_Item(p);
      // The numbers are taken from the bytes the record would save, so this checks writing as well
      // as reading. The helper below reads a word from them, low byte first.
      const std::vector<uint8_t> out = f.SaveToBiff8(nullptr);
      const auto word = [&](int pos) { return out[pos] | (out[pos + 1] << 8); };
      const auto has = [&](TVevFontStyles s) { return HasStyles(f.Style, s) ? 1 : 0; };
      // xlrd's "bold" is bit 0 of the option flags, kept here as Reserved1.
      ourFonts.push_back(Tabbed("FONT", TFontRecordList::PositionToIndex(p), HexUtf16Le(f.Name), word(0), word(6),
                                f.Reserved1 ? 1 : 0, has(TVevFontStyles::Italic), has(TVevFontStyles::StrikeOut),
                                has(TVevFontStyles::Outline), has(TVevFontStyles::Shadow), word(4), word(8),
                                int(out[10]), int(out[11]), int(out[12])));
    }
    // Compared as whole lists, so a missing, extra or reordered font fails too.
    EXPECT_EQ(ourFonts, theirFonts);

    // This goes one way only: each FORMAT record must appear in xlrd's output, while formats
    // listed there without a record here are accepted.
    for (const auto& format : globals.Formats)
      EXPECT_TRUE(theirFormats.contains(Tabbed("FORMAT", format->FormatId, HexUtf16Le(format->Format))))
          << format->FormatId;

    std::vector<std::string> ourStyles;
    for (const auto& style : globals.Styles) ourStyles.push_back(Tabbed("STYLE", HexUtf16Le(style->Name), style->XF));
    // Order does not matter for styles, so both sides are sorted. On this side equal lines are
    // also merged, which needs the sorting first because unique drops only neighbours; one name
    // with two XF values still makes two lines.
    std::sort(ourStyles.begin(), ourStyles.end());
    ourStyles.erase(std::unique(ourStyles.begin(), ourStyles.end()), ourStyles.end());
    std::sort(theirStyles.begin(), theirStyles.end());
    EXPECT_EQ(ourStyles, theirStyles);
  }
  // Without this the test would pass even if every file had been left out.
  EXPECT_GT(compared, 20);
}
