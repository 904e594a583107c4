// Cell records read from the public sample workbooks against an independent reader
// (python3-xlrd): every value record of every worksheet must give xlrd's value and type.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestPaths.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/workbook/Cell.h"
#include "sarvex/records/ExcelString.h"
#include "sarvex/workbook/MultipleValueRecord.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/xls/Ole2File.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "XlsInterop.h"

namespace fs = std::filesystem;
using namespace sarvex;

using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::HexBytes;

namespace {

// What a cell holds, in the terms of the xlrd listing: type 1 text, 2 number, 4 boolean, 5 error.
struct TFound {
  // Stays 0 for a kind FromCell doesn't know, which the comparison reports as an unexpected kind.
  int Type = 0;
  std::string Text; // UTF-8 hex
  double Number = 0;
};

using TCells = std::map<std::string, TFound>;

// Has the same form as the first three fields of a line of the xlrd listing, so the two maps can
// be matched by key.
std::string Key(const std::string& sheetHex, int row, int col) {
  return sheetHex + "\t" + std::to_string(row) + "\t" + std::to_string(col);
}

// Copies the value out of the record, with text as hex, so the result stays valid after the cell's
// record is freed. Booleans and error codes share the Number field.
TFound FromCell(const TCell& cell) {
  TFound f;
  const TCellValue v = cell.GetValue(nullptr);
  if (v.Kind == TCellContentKind::Number) {
    f.Type = 2;
    f.Number = v.Value;
  } else if (v.Kind == TCellContentKind::StringValue) {
    f.Type = 1;
    f.Text = HexBytes(morvaine::runtime::Utf16ToUtf8(v.Text.Value()));
  } else if (v.Kind == TCellContentKind::Boolean) {
    f.Type = 4;
    f.Number = v.Value;
  } else if (v.Kind == TCellContentKind::Error) {
    f.Type = 5;
    f.Number = v.Value;
  }
  return f;
}

// Walks the workbook stream: sheet names from BOUNDSHEET, the SST, and the value records of
// every worksheet substream. False when the stream is not a plain BIFF8 workbook.
bool ReadCells(const std::vector<uint8_t>& stream, TCells& cells) {
  // Sheet names by the stream offset of the sheet's BOF record, the one thing that ties a
  // BOUNDSHEET entry to its substream.
  std::map<uint32_t, std::string> sheetAt;
  std::unique_ptr<TSSTRecord> sstRecord;
  // The end of the shared string table's chain of CONTINUE records, or null when the last record
  // wasn't part of it. It doesn't own the piece.
  TxBaseRecord* lastPiece = nullptr;
  TSST sst;
  bool sstLoaded = false;
  int depth = 0;
  bool globalsDone = false, inWorksheet = false;
  std::string sheet;
  size_t pos = 0;
  while (pos + 4 <= stream.size()) {
    const uint16_t id = BitOps::GetWord(stream, static_cast<int32_t>(pos));
    const size_t len = BitOps::GetWord(stream, static_cast<int32_t>(pos + 2));
    // A record that runs past the end stops the walk. The cells found so far are kept and the
    // result is still true.
    if (pos + 4 + len > stream.size()) break;
    // Taken before pos moves on, because BOUNDSHEET offsets point at the start of the BOF header.
    const uint32_t at = static_cast<uint32_t>(pos);
    std::vector<uint8_t> body(stream.begin() + static_cast<ptrdiff_t>(pos + 4),
                              stream.begin() + static_cast<ptrdiff_t>(pos + 4 + len));
    pos += 4 + len;
    if (id == 0x3C && lastPiece) {
      auto piece = std::make_unique<TContinueRecord>(0x3C, body);
      // The raw pointer has to be taken before the move, which leaves piece null. The next
      // CONTINUE then hangs on this one, so the chain keeps the file's order.
      TxBaseRecord* next = piece.get();
      lastPiece->AddContinue(std::move(piece));
      lastPiece = next;
      continue;
    }
    // The string table can't be loaded when its own record is met, since its strings may go on in
    // the CONTINUE records after it. The first record of another kind shows that the chain is
    // complete, and loading here comes before any cell asks for a string.
    if (sstRecord && !sstLoaded) {
      sst.Load(*sstRecord);
      sstLoaded = true;
    }
    lastPiece = nullptr;
    switch (id) {
    case 0x0809:
      if (body.size() < 4) return false;
      if (!globalsDone && depth == 0 && BitOps::GetWord(body, 0) != 0x0600) return false;
      // A BOF at depth 0 after the globals opens a sheet; type 0x0010 is a worksheet, and other
      // sheets such as charts are walked without collecting cells. A BOF at a greater depth is a
      // nested substream and leaves the current sheet unchanged.
      if (globalsDone && depth == 0) {
        inWorksheet = BitOps::GetWord(body, 2) == 0x0010;
        sheet = sheetAt.count(at) ? sheetAt[at] : "";
      }
      ++depth;
      continue;
    case 0x000A:
      // The first return to depth 0 closes the globals and later ones close a sheet. An EOF inside
      // a nested substream just lowers the depth.
      if (--depth == 0) {
        globalsDone = true;
        inWorksheet = false;
      }
      continue;
    case 0x002F: // encrypted
      return false;
    case 0x0085: {
      if (body.size() < 8) return false;
      TxBaseRecord rec(id, body);
      TxBaseRecord* p = &rec;
      // The name follows the 4-byte offset and two bytes of flags.
      int32_t namePos = 6;
      const std::u16string name = TExcelString::Create(1, p, namePos, false).Text;
      sheetAt[static_cast<uint32_t>(BitOps::GetCardinal(body, 0))] = HexBytes(morvaine::runtime::Utf16ToUtf8(name));
      continue;
    }
    case 0x00FC:
      sstRecord = std::make_unique<TSSTRecord>(body);
      lastPiece = sstRecord.get();
      continue;
    default:
      break;
    }
    // Depth 1 is the worksheet itself, so the records of a chart embedded in it are not taken for
    // cells. Six bytes are the row, column and XF that the value records begin with.
    if (!inWorksheet || depth != 1 || body.size() < 6) continue;
    const int row = BitOps::GetWord(body, 0);
    const int col = BitOps::GetWord(body, 2);
    TCell cell;
    switch (id) {
    case 0x0203:
      // The cell takes over the record as a raw pointer; FreeRec after the switch deletes it once
      // FromCell has copied the value.
      cell = TCell::Create(col, 0, TNumberRecord::CreateFromBiff8(body).release());
      break;
    case 0x027E:
      cell = TCell::Create(col, 0, TRKRecord::CreateFromBiff8(body).release());
      break;
    case 0x0205:
      cell = TCell::Create(col, 0, TBoolErrRecord::CreateFromBiff8(body).release());
      break;
    case 0x0204:
      cell = TCell::Create(col, 0, new TLabelRecord(body));
      break;
    case 0x00D6:
      cell = TCell::Create(col, 0, new TRStringRecord(body));
      break;
    case 0x00FD:
      // The index into the string table is the 32-bit value at byte 6, so the body needs ten
      // bytes.
      if (body.size() < 10) return false;
      cell = TCell::Create(col, 0, sst.AttachToSST(static_cast<int32_t>(BitOps::GetCardinal(body, 6))));
      break;
    case 0x00BD: {
      // One record holds several neighbouring cells of a row, so the column is asked from each
      // extracted cell: a run that starts at column 2 with three values gives keys for columns 2,
      // 3 and 4.
      TMulRKRecord mul(body, nullptr);
      while (!mul.Eof()) {
        const TCell c = mul.ExtractOneRecord();
        cells[Key(sheet, row, c.Get_Col())] = FromCell(c);
      }
      continue;
    }
    default:
      continue;
    }
    cells[Key(sheet, row, col)] = FromCell(cell);
    cell.FreeRec();
  }
  return true;
}

} // namespace

TEST(CellRecordInteropTest, ValueRecordsOfSampleWorkbooksAgreeWithXlrd) {
  if (Shell("/usr/bin/python3 -c 'import xlrd'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-xlrd is not installed";
  const fs::path dir = fs::path(morvaine::test::CorpusDir()) / "xls";
  if (!fs::exists(dir)) MORVAINE_SKIP_MISSING() << "no sample files";
  int files = 0, compared = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".xls") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const TRun theirs = Shell("/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/xls/scripts/xlrd_cells.py '" +
                              entry.path().string() + "'");
    if (theirs.Status != 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    morvaine::runtime::TReadOnlyMemoryStream stream(bytes);
    std::vector<uint8_t> workbook;
    try {
      TOle2File file(stream);
      // BIFF8 names the stream Workbook and older files name it Book. What is found under either
      // name still has to pass the version check in ReadCells.
      if (!file.SelectStream(u"Workbook", true) && !file.SelectStream(u"Book", true)) continue;
      workbook.resize(static_cast<size_t>(file.Length()));
      file.Read(workbook);
    } catch (const std::exception&) {
      continue;
    }
    TCells ours;
    if (!ReadCells(workbook, ours)) continue;

    std::map<std::string, std::pair<int, std::string>> expected;
    std::istringstream lines(theirs.Out);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> f;
      // Split keeping a last empty field (an empty text).
      size_t start = 0;
      for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        f.push_back(line.substr(start, tab - start));
      f.push_back(line.substr(start));
      // Sheet, row, column, type and value; a line of any other shape is not a cell and is left
      // out.
      if (f.size() != 5) continue;
      expected[f[0] + "\t" + f[1] + "\t" + f[2]] = {std::stoi(f[3]), f[4]};
    }
    ++files;
    // Goes through our cells and looks them up in xlrd's listing, not the other way round. Cells
    // that only xlrd lists, such as formula results, are no failure, because ReadCells doesn't
    // collect them.
    for (const auto& [key, found] : ours) {
      const auto it = expected.find(key);
      ASSERT_TRUE(it != expected.end()) << "not listed by xlrd: " << key;
      const auto& [type, value] = it->second;
      ++compared;
      switch (found.Type) {
      case 1:
        EXPECT_EQ(type, 1) << key;
        EXPECT_EQ(value, found.Text) << key;
        break;
      case 2:
        // Type 3 is xlrd's date, a number whose cell has a date format. The record itself holds a
        // plain number, so both types are accepted.
        EXPECT_TRUE(type == 2 || type == 3) << key;
        // Compares the bits, so a difference in the last digit or between 0.0 and -0.0 fails. The
        // listing therefore has to print enough digits to give back the same double.
        EXPECT_EQ(std::bit_cast<uint64_t>(std::strtod(value.c_str(), nullptr)), std::bit_cast<uint64_t>(found.Number))
            << key << " " << value;
        break;
      case 4:
        EXPECT_EQ(type, 4) << key;
        EXPECT_EQ(std::stoi(value) != 0, found.Number != 0) << key;
        break;
      case 5:
        EXPECT_EQ(type, 5) << key;
        EXPECT_EQ(std::stoi(value), static_cast<int>(found.Number)) << key;
        break;
      default:
        ADD_FAILURE() << "unexpected kind at " << key;
      }
    }
  }
  std::printf("compared %d cells of %d workbooks with xlrd\n", compared, files);
  // Without these minimums a run that skipped its workbooks would pass.
  EXPECT_GT(files, 20);
  EXPECT_GT(compared, 1000);
}
