// Cell records, row records and the shared string table as written here, read back by an
// independent reader (python3-xlrd) from a plain BIFF8 workbook stream.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Unicode.h"
#include "sarvex/workbook/BaseRowColList.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/workbook/RowRecord.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/records/SaveData.h"
#include "../records/RecordingStream.h"
#include "MissingRequirement.h"
#include "RecordWriting.h"
#include "ShellRun.h"
#include "XlsInterop.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;
using sarvex::test::Bof;
using sarvex::test::Record;
using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::HexBytes;

namespace {

// Builds a plain BIFF8 workbook stream by hand and checks that xlrd reads back the same cells. The
// test puts numbers, booleans, errors, blanks and strings into TSheetRows and notes in a map what
// the listing should say for each. The globals are written first, then the sheet, because the
// BOUNDSHEET record holds the sheet's position and is patched once that is known. The bytes go to
// a temporary file, a Python script lists its cells, and the parsed listing is compared with the
// map.
class TSheetRows : public TBaseRowColList {
public:
  // Rows have to be TCellAndRowRecordList: the test downcasts them with static_cast to reach
  // RowRecord.
  TRowListPtr CreateRecord(int32_t capacity) const override {
    return std::make_unique<TCellAndRowRecordList>(nullptr, capacity);
  }
};

} // namespace

TEST(CellWriteInteropTest, XlrdReadsWrittenCellsRowsAndStrings) {
  if (Shell("/usr/bin/python3 -c 'import xlrd'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-xlrd is not installed";

  TSST sst;
  TSheetRows rows;
  std::map<std::pair<int, int>, std::string> expected; // (row, col) -> "type\tvalue" as the listing has it
  // The count is tested first, so Get_Item is asked only for indexes below it; a missing row is
  // added before use. The expected text is hex of its UTF-8 form, so no character in it can upset
  // the tab-separated listing.
  auto text = [&](int r, int c, const std::u16string& t) {
    auto* list = rows.Get_Count() > r ? rows.Get_Item(r) : nullptr;
    if (!list) {
      rows.AddRow(r, rows.CreateRecord(0));
      list = rows.Get_Item(r);
    }
    list->Add(TCell::Create(c, 0, sst.AddString(t, {})));
    expected[{r, c}] = "1\t" + HexBytes(morvaine::runtime::Utf16ToUtf8(t));
  };
  // An empty listed string records no expectation, so the final comparison fails if the listing
  // shows that cell at all.
  auto cell = [&](int r, int c, TBaseRowColRecord* rec, const std::string& listed) {
    auto* list = rows.Get_Count() > r ? rows.Get_Item(r) : nullptr;
    if (!list) {
      rows.AddRow(r, rows.CreateRecord(0));
      list = rows.Get_Item(r);
    }
    list->Add(TCell::Create(c, 0, rec));
    if (!listed.empty()) expected[{r, c}] = listed;
  };
  // Seventeen significant digits identify a double exactly, so the comparison allows no rounding
  // in the written record.
  auto number = [&](int r, int c, double v) {
    TBaseRowColRecord* rec = TRKRecord::IsRK(v) ? static_cast<TBaseRowColRecord*>(new TRKRecord(v)) : new TNumberRecord(v);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    cell(r, c, rec, std::string("2\t") + buf);
  };

  // A MULRK run, numbers that are not RK, booleans and errors, blanks.
  for (int c = 0; c < 5; ++c) number(0, c, c + 0.5);
  number(1, 0, 0.7 + 0.1);
  number(1, 1, 12345.67);
  // This is -2^29, the lowest value a 30-bit signed RK integer can hold.
  number(1, 2, -536870912);
  number(1, 3, 1e-300);
  cell(2, 0, new TBoolErrRecord(2, 0), "4\t1");
  cell(2, 1, new TBoolErrRecord(false), "4\t0");
  cell(2, 2, new TBoolErrRecord(TVevFormulaErrorValue::ErrDiv0), "5\t7");
  cell(2, 3, TBlankRecord::Shared(), "");
  cell(2, 4, TBlankRecord::Shared(), "");
  // Strings: shared, long enough to continue, wide characters across a record end.
  for (int r = 3; r < 300; ++r) text(r, r % 7, u"Payee " + std::u16string(1, static_cast<char16_t>(u'A' + r % 26)));
  text(300, 0, std::u16string(10000, u'a'));
  text(301, 0, std::u16string(4000, u'b') + std::u16string(3000, u'\u0416') + u"end");
  // This is the last row and the highest column, and its listing line ends in an empty value
  // field.
  text(302, 200, u"");
  static_cast<TCellAndRowRecordList*>(rows.Get_Item(5))->RowRecord = std::make_unique<TRowRecord>(600);

  TColInfoList columns(nullptr, true);
  columns.SetColWidth(0, 2, 4000);

  // Globals: BOF, 17 cell formats, one sheet, the SST; then the sheet.
  TRecordingStream s;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  Bof(s, 0x0005);
  // The first 15 formats are style formats: 0xFFF5 sets the style bit and the parent index 0xFFF.
  // The last two are cell formats with 0x0001, locked and with parent 0.
  for (int i = 0; i < 17; ++i) {
    std::vector<uint8_t> xf(20, 0);
    xf[4] = i < 15 ? 0xF5 : 0x01;
    xf[5] = i < 15 ? 0xFF : 0x00;
    Record(s, 0x00E0, xf);
  }
  const size_t boundsheet = s.Bytes.size();
  Record(s, 0x0085, {0, 0, 0, 0, 0, 0, 5, 0, 'C', 'e', 'l', 'l', 's'});
  sst.SaveToStream(s, save);
  Record(s, 0x000A, {});
  // This must run before the sheet's BOF is written, while the stream size is still that BOF's
  // position. The field lies 4 bytes into the record, just after its id and length.
  BitOps::SetCardinal(std::span<uint8_t>(s.Bytes.data() + boundsheet + 4, 4), 0, static_cast<int64_t>(s.Bytes.size()));
  Bof(s, 0x0010);
  columns.SaveToStream(s, save, nullptr);
  // The second field is one past the last row: 0x012F is 303, for row 302.
  Record(s, 0x0200, {0, 0, 0, 0, 0x2F, 0x01, 0, 0, 0, 0xC9, 0, 0, 0, 0});
  for (const auto& [r, list] : rows.Rows())
    if (auto* withRow = static_cast<TCellAndRowRecordList*>(list.get()); withRow->RowRecord)
      withRow->RowRecord->SaveToStream(s, save, r, 0, 8);
  const int64_t cellsStart = static_cast<int64_t>(s.Bytes.size());
  rows.SaveToStream(s, save, nullptr);
  // TotalSizeAll also counts row 5's ROW record, 4 header bytes plus 16 of data, which was written
  // before cellsStart.
  EXPECT_EQ(static_cast<int64_t>(s.Bytes.size()) - cellsStart, rows.TotalSizeAll() - 20);
  Record(s, 0x000A, {});

  morvaine::test::TTempDir temp;
  const std::filesystem::path file = temp.Path / "cells.xls";
  // The stream is a temporary, so the file is flushed and closed before the script opens it.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(s.Bytes.data()),
                                              static_cast<std::streamsize>(s.Bytes.size()));
  const TRun run =
      Shell("/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/xls/scripts/xlrd_cells.py '" + file.string() + "'");
  const std::string& listing = run.Out;
  ASSERT_EQ(run.Status, 0) << listing;

  std::map<std::pair<int, int>, std::string> read;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      f.push_back(line.substr(start, tab - start));
    f.push_back(line.substr(start));
    ASSERT_EQ(f.size(), 5u) << line;
    EXPECT_EQ(f[0], HexBytes("Cells"));
    std::string value = f[4];
    // Reprinting gives both sides one spelling: 0.7999999999999999 becomes 0.79999999999999993, as
    // the number lambda wrote it.
    if (f[3] == "2") {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.17g", std::strtod(value.c_str(), nullptr));
      value = buf;
    }
    read[{std::stoi(f[1]), std::stoi(f[2])}] = f[3] + "\t" + value;
  }
  EXPECT_EQ(read, expected);
}
