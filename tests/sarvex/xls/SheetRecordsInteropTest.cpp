// A sheet whose calculation options, settings block, cell table and window are written by the
// model, read back by an independent reader (python3-xlrd) from a plain BIFF8 workbook stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestPaths.h"
#include "TestTempDir.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/SheetGlobals.h"
#include "sarvex/records/Window.h"
#include "../records/RecordingStream.h"
#include "RecordWriting.h"
#include "ShellRun.h"
#include "MissingRequirement.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;
using sarvex::test::Bof;
using sarvex::test::Record;
using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace {

// The globals: BOF, one font, 16 cell formats, one sheet; then the sheet's own records.
std::vector<uint8_t> Workbook(TCellList& cells, TSheetGlobals& settings, const TWindow& window) {
  TRecordingStream s;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  Bof(s, 0x0005);
  // The body starts with the height, 200 twentieths of a point (10 points); 0x90, 1 is the weight
  // 400, and the name follows its length 5 and a zero flags byte.
  for (int i = 0; i < 4; ++i) Record(s, 0x0031, {200, 0, 0, 0, 0xFF, 0x7F, 0x90, 1, 0, 0, 0, 0, 0, 0, 5, 0, 'A', 'r', 'i', 'a', 'l'});
  for (int i = 0; i < 16; ++i) {
    std::vector<uint8_t> xf(20, 0);
    // Bytes 4 and 5 hold the type and parent: 0xFFF5 marks the first 15 as style formats without a
    // parent, 0x0001 makes the last one, index 15, a locked cell format based on style 0.
    xf[4] = i < 15 ? 0xF5 : 0x01;
    xf[5] = i < 15 ? 0xFF : 0x00;
    Record(s, 0x00E0, xf);
  }
  // Start of the sheet's entry, kept because its first four body bytes, the position of the
  // sheet's BOF, are not known yet.
  const size_t boundsheet = s.Bytes.size();
  Record(s, 0x0085, {0, 0, 0, 0, 0, 0, 5, 0, 'S', 'h', 'e', 'e', 't'});
  Record(s, 0x000A, {});
  // Skips the 4-byte record header and fills in the position. This has to run after the globals'
  // EOF and before the sheet's BOF, when the stream's size is exactly where that BOF will start.
  BitOps::SetCardinal(std::span<uint8_t>(s.Bytes.data() + boundsheet + 4, 4), 0, static_cast<int64_t>(s.Bytes.size()));
  Bof(s, 0x0010);
  TCalcOptions().SaveToStream(s);
  TPrintHeadersRecord::SaveRecord(s, settings.PrintHeaders);
  TPrintGridLinesRecord::SaveRecord(s, settings.PrintGridLines);
  settings.Guts->SaveToStream(s, save, 0);
  settings.DefaultRowHeight->SaveToStream(s, save, 0);
  TWsBoolRecord::SaveWsBool(s, settings.WsBool);
  settings.HPageBreaks.SaveToStream(s, save, nullptr);
  settings.VPageBreaks.SaveToStream(s, save, nullptr);
  cells.SaveToStream(s, save, nullptr);
  window.SaveToStream(s, save, false);
  Record(s, 0x000A, {});
  return s.Bytes;
}

TEST(SheetRecordsInteropTest, XlrdReadsTheCellTableAndTheWindow) {
  if (Shell("/usr/bin/python3 -c 'import xlrd'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-xlrd is not installed";

  TWorkbookGlobals globals;
  TSheetGlobals settings;
  settings.EnsureRequiredRecords();
  settings.DefaultRowHeight->Set_Height(300);
  TCellList cells(&globals, nullptr, &settings);
  std::set<std::string> expected;
  // 70 rows: three blocks of rows, numbers as RK runs and as NUMBER records, texts, booleans.
  for (int r = 0; r < 70; ++r) {
    for (int c = 1; c < 4; ++c) {
      // Row 7 gives 71.25, 72.25 and 2.333...: the first two fit an RK as hundredths (7125, 7225),
      // while a third that is not whole needs a full double.
      const double v = c == 3 ? r / 3.0 : r * 10 + c + 0.25;
      cells.SetValue(r, c, TCellValue(v), -1);
      char buf[64];
      // The 2 is xlrd's type for numbers; 17 significant digits are enough to tell any two doubles
      // apart.
      std::snprintf(buf, sizeof buf, "cell %d %d 2 %.17g", r, c, v);
      expected.insert(buf);
    }
  }
  // The last row and column with a value, which is why 81 rows and 6 columns are expected below.
  // xlrd reports booleans as type 4.
  cells.SetValue(80, 5, TCellValue(true), -1);
  expected.insert("cell 80 5 4 1");
  cells.SetRowHeight(90, 600);
  cells.Cells(4)->RowRecord->SetRowOutlineLevel(2);
  // Runs after the outline level is set, and before Workbook writes the Guts record it is given.
  cells.CalcRowGuts(*settings.Guts);
  // Added out of order; the listing is expected to show 10 20 40.
  for (int r : {10, 40, 20}) settings.HPageBreaks.AddBreak(r, false);
  settings.VPageBreaks.AddBreak(2, false);

  TWindow window;
  window.EnsureRequiredRecords(0);
  window.Window2->Set_ShowGridLines(false);
  window.Window2->Set_IsFrozen(true);
  window.Window2->Set_SheetZoomNormalView(150);
  window.Scl = std::make_unique<TSCLRecord>(150);
  // One frozen row and no column split, listed as "split 0 1". Pane 2 is the lower left one, so
  // the selection below is made for the same pane.
  window.Pane = std::make_unique<TPaneRecord>();
  window.Pane->RowSplit = 1;
  window.Pane->FirstVisibleRow = 1;
  window.Pane->ActivePane = 2;
  window.Selection->Select(2, {TXlsCellRange(3, 1, 5, 2)}, -1, -1, 0);

  const auto bytes = Workbook(cells, settings, window);
  morvaine::test::TTempDir temp;
  const std::filesystem::path file = temp.Path / "sheet.xls";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // script opens it.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  const std::string script = "/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/xls/scripts/xlrd_sheet_view.py '" +
                             file.string() + "'";
  // With stderr merged, a Python error shows up in the assertion's message, and a stray warning
  // would end up among the other lines and fail their comparison.
  const TRun run = Shell(script + " formats", TStderr::Merge);
  const std::string& listing = run.Out;
  ASSERT_EQ(run.Status, 0) << listing;

  std::set<std::string> read;
  std::istringstream lines(listing);
  std::vector<std::string> other;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("cell ", 0) == 0) {
      // Numbers as %.17g for an exact comparison.
      std::istringstream f(line);
      std::string tag;
      int r, c, type;
      std::string value;
      f >> tag >> r >> c >> type >> value;
      char buf[96];
      if (type == 2)
        std::snprintf(buf, sizeof buf, "cell %d %d 2 %.17g", r, c, std::strtod(value.c_str(), nullptr));
      else
        std::snprintf(buf, sizeof buf, "cell %d %d %d %s", r, c, type, value.c_str());
      read.insert(buf);
    } else {
      // Kept in a vector, so the order of these lines counts, unlike that of the cells.
      other.push_back(line);
    }
  }
  EXPECT_EQ(read, expected);
  // xlrd counts the rows that hold cells; row 90 carries only its height.
  EXPECT_EQ(other, (std::vector<std::string>{"nrows 81", "ncols 6", "gridlines 0", "frozen 1", "zoom 150", "split 0 1",
                                             "rowheight 300", "hbreaks 10 20 40", "vbreaks 2"}));
}

} // namespace
