// Our loader reads the embedded empty workbooks record for record: every substream from its BOF
// to its EOF, the BOUNDSHEET position, the last-saved version, and the zero bytes after the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "runtime/Stream.h"
#include "sarvex/records/BOFRecord.h"
#include "sarvex/workbook/EmptyWorkbooks.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/XlsRecordLoader.h"

using namespace sarvex;
using morvaine::runtime::TReadOnlyMemoryStream;

namespace {

// Opens the embedded empty workbooks as compound files and walks their Workbook stream with the
// record loader. TSubstreams does all the reading in its constructor and keeps the record ids of
// each substream, along with the positions and version bytes found on the way. The tests then
// compare those results with fixed lists, exact for the 2003 workbook and the sheets, and by count
// for the globals of the later versions.
std::vector<uint8_t> Embedded(TExcelFileFormat format) {
  const std::span<const uint8_t> bytes = GetEmptyWorkbookBytes(format);
  return {bytes.begin(), bytes.end()};
}

// The records of each substream (BOF to EOF) as our loader reads them, by id.
struct TSubstreams {
  // One list for each substream, in stream order and in step with LastSaved. The BOF and EOF
  // records themselves are not in it.
  std::vector<std::vector<int32_t>> Ids;
  std::vector<int> LastSaved;
  // Both are offsets in the Workbook stream and stay -1 until the record in question is met.
  int64_t BoundSheetPos = -1, SheetBofPos = -1;
  int64_t StreamLength = 0;
  bool StoppedAtZeroBytes = false;

  explicit TSubstreams(const std::vector<uint8_t>& bytes) {
    TReadOnlyMemoryStream input(bytes);
    TOle2File file(input, false);
    EXPECT_TRUE(file.SelectStream(u"Workbook"));
    StreamLength = file.Length();
    TXlsRecordLoader loader(file, nullptr, nullptr, nullptr);
    // Reads the first header, which the loop condition looks at. After that the loop relies on
    // each load leaving the following header in RecordHeader.
    loader.ReadHeader();
    while (!loader.Get_Eof() && loader.RecordHeader.Id != 0) {
      // The 4-byte header has already been read, so the record starts 4 bytes back. BOUNDSHEET
      // stores that same start position, which lets the tests compare the two.
      const int64_t at = file.Position() - 4;
      std::unique_ptr<TBOFRecord> bof = loader.LoadBOFRecord();
      if (!bof) break;
      LastSaved.push_back(bof->Data[13]);
      if (bof->Get_BOFType() == TBOFRecord::Worksheet) SheetBofPos = at;
      std::vector<int32_t> ids;
      // The EOF record, 0x000A, ends the inner loop and is consumed without being stored, so the
      // outer loop goes on with what follows it.
      for (std::unique_ptr<TxBaseRecord> r; (r = loader.LoadxBaseRecord())->Id != 0x000A;) {
        if (r->Id == 0x0085) BoundSheetPos = r->GetCardinal(0);
        ids.push_back(r->Id);
      }
      Ids.push_back(ids);
    }
    // False when the loop broke off because a nonzero record after a substream was no BOF.
    StoppedAtZeroBytes = loader.Get_Eof() || loader.RecordHeader.Id == 0;
  }

  // Uses at, so asking for a substream that was not read throws; the tests assert the number of
  // substreams first.
  size_t Count(size_t substream, int32_t id) const {
    return static_cast<size_t>(std::count(Ids.at(substream).begin(), Ids.at(substream).end(), id));
  }
};

} // namespace

TEST(EmptyWorkbooks, LoaderReadsThe2003RecordListsAndStopsAtTheZeroBytes) {
  const TSubstreams t(Embedded(TExcelFileFormat::v2003));
  EXPECT_EQ(t.StreamLength, 4096);
  EXPECT_TRUE(t.StoppedAtZeroBytes);
  EXPECT_EQ(t.LastSaved, (std::vector<int>{1, 1}));
  EXPECT_EQ(t.BoundSheetPos, t.SheetBofPos);
  const std::vector<int32_t> globals = {0x00E1, 0x00C1, 0x00E2, 0x005C, 0x0042, 0x0161, 0x01C0, 0x013D, 0x009C,
                                        0x0019, 0x0012, 0x0013, 0x01AF, 0x01BC, 0x003D, 0x0040, 0x008D, 0x0022,
                                        0x000E, 0x01B7, 0x00DA, 0x0031, 0x0031, 0x0031, 0x0031};
  ASSERT_EQ(t.Ids.size(), 2u);
  // Makes sure that 25 ids exist before the next line forms an iterator 25 places in.
  ASSERT_GE(t.Ids[0].size(), globals.size());
  EXPECT_EQ(std::vector<int32_t>(t.Ids[0].begin(), t.Ids[0].begin() + 25), globals);
  // 8 FORMAT, 21 XF, 6 STYLE, then USESELFS to EXTSST.
  EXPECT_EQ(t.Ids[0].size(), 25u + 8 + 21 + 6 + 6);
  EXPECT_EQ(t.Ids[1], (std::vector<int32_t>{0x020B, 0x000D, 0x000C, 0x000F, 0x0011, 0x0010, 0x005F, 0x002A, 0x002B,
                                            0x0082, 0x0080, 0x0225, 0x0081, 0x0014, 0x0015, 0x0083, 0x0084, 0x00A1,
                                            0x0055, 0x0200, 0x023E, 0x001D, 0x00EF}));
}

TEST(EmptyWorkbooks, LoaderReadsTheLaterRecordLists) {
  const std::map<TExcelFileFormat, int> lastSaved = {{TExcelFileFormat::v2007, 4},
                                                     {TExcelFileFormat::v2010, 6},
                                                     {TExcelFileFormat::v2013, 7},
                                                     {TExcelFileFormat::v2016, 8}};
  for (const auto& [format, byte13] : lastSaved) {
    SCOPED_TRACE(static_cast<int>(format));
    const TSubstreams t(Embedded(format));
    EXPECT_TRUE(t.StoppedAtZeroBytes);
    EXPECT_EQ(t.LastSaved, (std::vector<int>{byte13, byte13}));
    EXPECT_EQ(t.BoundSheetPos, t.SheetBofPos);
    ASSERT_EQ(t.Ids.size(), 2u);
    const std::pair<int32_t, size_t> counts[] = {
        {0x0031, 21}, {0x041E, 8}, {0x00E0, 62}, {0x087C, 1}, {0x0293, 47}, {0x0892, 47}, {0x088E, 1},
        {0x089A, 1},  {0x08A3, 1}, {0x008C, 1},  {0x0863, 1}, {0x0896, 1},  {0x089B, 1},  {0x088C, 1}};
    // The id is printed in hex, so a failure can be looked up in the table above directly.
    for (const auto& [id, count] : counts) EXPECT_EQ(t.Count(0, id), count) << std::hex << id;
    // One extension per XF: every XF's font is the themed Normal font.
    EXPECT_EQ(t.Count(0, 0x087D), 62u);
    std::vector<int32_t> sheet = {0x020B, 0x000D, 0x000C, 0x000F, 0x0011, 0x0010, 0x005F, 0x002A, 0x002B,
                                  0x0082, 0x0080, 0x0225, 0x0081, 0x0014, 0x0015, 0x0083, 0x0084, 0x0026,
                                  0x0027, 0x0028, 0x0029, 0x00A1, 0x089C, 0x0055, 0x0200, 0x023E, 0x088B,
                                  0x001D, 0x0867};
    // Index 21 is where 0x00A1 stands, so the extra record goes between 0x0029 and 0x00A1, and
    // only in the 2016 sheet.
    if (format == TExcelFileFormat::v2016) sheet.insert(sheet.begin() + 21, 0x004D);
    EXPECT_EQ(t.Ids[1], sheet);
  }
}
