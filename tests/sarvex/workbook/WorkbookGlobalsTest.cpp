// The workbook globals' own rules: the records written with defaults, the recalculation id by
// version, the properties that create and remove their records, and the format lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "../core/FakeWorkbook.h"
#include "../records/RecordingStream.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/OtherRecords.h"
#include "sarvex/records/ProtectionRecords.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/records/StyleRecord.h"
#include "sarvex/records/WorkbookSettingsRecords.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/styles/BorderList.h"
#include "sarvex/workbook/BoundSheetList.h"
#include "sarvex/workbook/BulkRoom.h"
#include "sarvex/workbook/FileEncryption.h"
#include "sarvex/workbook/WorkbookGlobals.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

namespace {

// A fake owner that reports whichever recalculation version the test hands it, so one test can run
// the same globals under several versions. The number is cast to the enum unchecked.
class TRecalcWorkbook : public sarvex::test::TFakeWorkbook {
public:
  explicit TRecalcWorkbook(int32_t version) : FVersion(version) {}
  TRecalcVersion Get_RecalcVersion() override { return static_cast<TRecalcVersion>(FVersion); }
  bool HasMacroXlsm() override { return false; }

private:
  int32_t FVersion;
};

// Globals with their required records and one sheet.
std::unique_ptr<TWorkbookGlobals> Minimal(TExcelFile* owner = nullptr) {
  auto g = std::make_unique<TWorkbookGlobals>(owner);
  // The required records go in before the sheet, so the globals can be saved as they stand. The
  // owner may be null; only the recalculation test passes one.
  g->EnsureRequiredRecords(true);
  g->BoundSheets->InsertSheet(0, 0, u"Sheet");
  return g;
}

// The ids of the records written, in order.
std::vector<uint16_t> Written(TWorkbookGlobals& g, int64_t& size, int32_t sheetIndex = -1) {
  // Saves the globals to memory and walks the bytes as records: two bytes of id, two of data
  // length, both low byte first, then the data. A negative sheetIndex saves the whole workbook,
  // any other only that sheet's share. The size returned includes the headers.
  TRecordingStream out;
  TSaveData saveData(0, nullptr, g.Borders.get(), &g, 0);
  if (sheetIndex < 0) g.SaveToStream(out, saveData);
  else g.SaveRangeToStream(out, saveData, sheetIndex, nullptr);
  size = static_cast<int64_t>(out.Bytes.size());
  std::vector<uint16_t> ids;
  for (size_t pos = 0; pos + 4 <= out.Bytes.size();) {
    ids.push_back(static_cast<uint16_t>(out.Bytes[pos] | (out.Bytes[pos + 1] << 8)));
    // The length excludes the four header bytes, so both are added. The bytes 42 00 02 00 B0 04
    // give id 0x0042 and length 2, and the next record starts 6 bytes on.
    pos += 4 + static_cast<size_t>(out.Bytes[pos + 2] | (out.Bytes[pos + 3] << 8));
  }
  return ids;
}

int Count(const std::vector<uint16_t>& ids, uint16_t id) { return static_cast<int>(std::count(ids.begin(), ids.end(), id)); }

} // namespace

TEST(WorkbookGlobalsRules, MissingCountryIsWrittenAsTheDefaultAndCounted) {
  auto g = Minimal();
  int64_t size = 0;
  const std::vector<uint16_t> ids = Written(*g, size);
  EXPECT_EQ(Count(ids, 0x008C), 1);
  // A default written in place of a missing record must also be in the computed size, or the two
  // numbers part. The check after it shows that saving does not put the default into the model.
  EXPECT_EQ(size, g->TotalSize(nullptr, false));
  EXPECT_FALSE(g->Country);
}

TEST(WorkbookGlobalsRules, EverySaveNamesUtf16AfterWriteAccessAndKeepsTheCodePageRead) {
  // None read (a workbook from XLSX), the ANSI page some writers give BIFF8 files, and UTF-16.
  for (const int32_t read : {-1, 1252, 1200}) {
    auto g = Minimal();
    // Puts a WRITEACCESS record (0x005C) into the stream, which the order check below expects
    // right before the code page.
    g->FileEncryption->WriteAccess = std::make_unique<TWriteAccessRecord>();
    // With -1 no record is set. Otherwise the page is stored low byte first: 1252 is 0x04E4 and
    // becomes E4 04, 1200 is 0x04B0 and becomes B0 04.
    if (read >= 0)
      g->CodePage = std::make_unique<TCodePageRecord>(
          TCodePageRecord::RecordId, std::vector<uint8_t>{static_cast<uint8_t>(read), static_cast<uint8_t>(read >> 8)});
    TRecordingStream out;
    TSaveData saveData(0, nullptr, g->Borders.get(), g.get(), 0);
    g->SaveToStream(out, saveData);
    EXPECT_EQ(static_cast<int64_t>(out.Bytes.size()), g->TotalSize(nullptr, false)) << read;
    // Each record's id and where its header starts: CODEPAGE follows WRITEACCESS and precedes DSF.
    std::vector<std::pair<uint16_t, size_t>> records;
    for (size_t pos = 0; pos + 4 <= out.Bytes.size(); pos += 4 + (out.Bytes[pos + 2] | (out.Bytes[pos + 3] << 8)))
      records.emplace_back(static_cast<uint16_t>(out.Bytes[pos] | (out.Bytes[pos + 1] << 8)), pos);
    const auto at = std::find_if(records.begin(), records.end(), [](const auto& r) { return r.first == 0x0042; });
    ASSERT_NE(at, records.end()) << read;
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const auto& r) { return r.first == 0x0042; }), 1);
    // Both neighbours must exist before they are read: there is nothing before begin(), and the
    // element after the last is end().
    ASSERT_TRUE(at != records.begin() && at + 1 != records.end());
    EXPECT_EQ(std::prev(at)->first, 0x005C) << read;
    EXPECT_EQ(std::next(at)->first, 0x0161) << read;
    // Six bytes are the whole record: the header 42 00 02 00 and the data B0 04, which is 1200.
    // They are the same for all three starting pages.
    const std::vector<uint8_t> record(out.Bytes.begin() + static_cast<std::ptrdiff_t>(at->second),
                                      out.Bytes.begin() + static_cast<std::ptrdiff_t>(at->second) + 6);
    EXPECT_EQ(record, (std::vector<uint8_t>{0x42, 0x00, 0x02, 0x00, 0xB0, 0x04})) << read;
    // The model keeps what it read.
    if (read >= 0) EXPECT_EQ(g->CodePage->Data[0] | (g->CodePage->Data[1] << 8), read);
    else EXPECT_FALSE(g->CodePage);
  }
}

TEST(WorkbookGlobalsRules, RecalcIdFollowsTheRecalculationVersion) {
  struct TCase {
    int32_t Version;
    bool Read;
    int Written;
  };
  // Version 0 drops even a record that was read, version 1 writes one only if it was read, and
  // version 2 writes one although none was read.
  for (const TCase& c : {TCase{0, true, 0}, TCase{1, false, 0}, TCase{1, true, 1}, TCase{2, false, 1}}) {
    TRecalcWorkbook owner(c.Version);
    auto g = Minimal(&owner);
    if (c.Read) g->RecalcId = std::make_unique<TRecalcIdRecord>(TRecalcIdRecord::RecordId, std::vector<uint8_t>(8, 1));
    int64_t size = 0;
    const std::vector<uint16_t> ids = Written(*g, size);
    EXPECT_EQ(Count(ids, 0x01C1), c.Written) << c.Version << c.Read;
    EXPECT_EQ(size, g->TotalSize(nullptr, false)) << c.Version << c.Read;
    // A written record takes 12 bytes, 4 of header and 8 of data; one that is not written must
    // count as 0.
    EXPECT_EQ(g->GetRecalcIdSize(), c.Written ? 12 : 0);
  }
}

TEST(WorkbookGlobalsRules, OneSheetSavesItsOwnDirectoryEntryAndADefaultWindowOnly) {
  auto g = Minimal();
  g->BoundSheets->InsertSheet(1, 0, u"Sheet");
  // Two 16-bit tab ids, 1 and 2, low byte first, one for each sheet.
  g->BoundSheets->AddTabIdFromFile(std::vector<uint8_t>{1, 0, 2, 0});
  // A second window beside the one the required records bring, so that a whole save and a
  // one-sheet save differ in their window count.
  g->Windows.push_back(std::make_unique<TWindow1Record>());
  int64_t whole = 0, one = 0;
  const std::vector<uint16_t> all = Written(*g, whole);
  const std::vector<uint16_t> single = Written(*g, one, 1);
  // The whole save has both sheet entries (0x0085), the tab ids (0x013D) and both windows
  // (0x003D). The save of sheet 1 has one entry, no tab ids and one window.
  EXPECT_EQ(Count(all, 0x0085), 2);
  EXPECT_EQ(Count(all, 0x013D), 1);
  EXPECT_EQ(Count(all, 0x003D), 2);
  EXPECT_EQ(Count(single, 0x0085), 1);
  EXPECT_EQ(Count(single, 0x013D), 0);
  EXPECT_EQ(Count(single, 0x003D), 1);
  EXPECT_EQ(whole, g->TotalSize(nullptr, false));
  // The one-sheet save has its own size calculation, which must leave out the same records as the
  // save does.
  EXPECT_EQ(one, g->TotalRangeSize(1, nullptr, nullptr, false));
}

TEST(WorkbookGlobalsRules, SettingPropertiesCreatesAndRemovesTheirRecords) {
  TWorkbookGlobals g;
  // Here -1 stands for "no record", while 0 is a real setting that has to be stored. Setting -1
  // again therefore removes the record.
  EXPECT_EQ(g.Get_MultithreadRecalc(), -1);
  g.Set_MultithreadRecalc(0);
  ASSERT_TRUE(g.MtrSettings);
  EXPECT_EQ(g.Get_MultithreadRecalc(), 0);
  g.Set_MultithreadRecalc(-1);
  EXPECT_FALSE(g.MtrSettings);

  // The default is true and needs no record: only false creates one, and going back to true
  // removes it.
  EXPECT_TRUE(g.Get_CheckCompatibility());
  g.Set_CheckCompatibility(false);
  ASSERT_TRUE(g.Compat12);
  EXPECT_FALSE(g.Get_CheckCompatibility());
  g.Set_CheckCompatibility(true);
  EXPECT_FALSE(g.Compat12);

  EXPECT_FALSE(g.Get_ForceFullRecalc());
  g.Set_ForceFullRecalc(true);
  EXPECT_TRUE(g.Get_ForceFullRecalc());
  g.Set_ForceFullRecalc(false);
  EXPECT_FALSE(g.ForceFullCalculation);

  EXPECT_TRUE(g.Get_SaveExternalLinkValues());
  g.Set_SaveExternalLinkValues(false);
  EXPECT_FALSE(g.Get_SaveExternalLinkValues());

  g.Set_CodeName(u"ThisWorkbook");
  EXPECT_EQ(g.Get_CodeName(), u"ThisWorkbook");
  // An empty name removes the record instead of storing an empty string.
  g.Set_CodeName(u"");
  EXPECT_FALSE(g.CodeName);

  g.Set_HasMacro(true);
  // Added by hand so that clearing the macro flag has two records to remove, this one and the
  // project record.
  g.ObNoMacros = std::make_unique<TObNoMacrosRecord>(0x01BD, std::vector<uint8_t>{});
  g.Set_HasMacro(false);
  EXPECT_FALSE(g.ObProj);
  EXPECT_FALSE(g.ObNoMacros);
}

TEST(WorkbookGlobalsRules, PaletteAndWindowOptions) {
  TWorkbookGlobals g;
  g.EnsureRequiredRecords(true);
  // Palette indexes run from 0 to 55. For 56 and -1 the caller's fallback colour comes back
  // unchanged.
  EXPECT_EQ(g.GetLongColorPalette(56, 0x123456), 0x123456u);
  EXPECT_EQ(g.GetLongColorPalette(-1, 0x123456), 0x123456u);
  const uint32_t standard = g.GetLongColorPalette(0, 0);
  EXPECT_FALSE(g.PaletteContainsColor(TUIColor::FromArgb(0x10, 0x20, 0x30)));
  g.SetColorPalette(5, TUIColor::FromArgb(0x10, 0x20, 0x30));
  ASSERT_TRUE(g.Palette);
  EXPECT_EQ(g.GetLongColorPalette(0, 0), standard); // the others come from the standard palette
  // The long form holds red in its lowest byte, so red 0x10, green 0x20, blue 0x30 reads 0x302010,
  // while the ARGB form below reads 0x102030. The mask drops the top byte in both.
  EXPECT_EQ(g.GetLongColorPalette(5, 0) & 0xFFFFFF, 0x302010u);
  EXPECT_EQ(g.GetRgbColorPalette(5).ToArgb() & 0xFFFFFF, 0x102030u);
  EXPECT_TRUE(g.PaletteContainsColor(TUIColor::FromArgb(0x10, 0x20, 0x30)));

  // The bits of 0xC4 (0x80, 0x40 and 0x04) are outside what Set_WindowOptions changes. Setting
  // 0xFF fills in the other bits, 0x3B, and setting 0 clears just those, leaving 0xC4.
  // Get_WindowOptions hides the kept bits and returns 0.
  g.Windows[0]->Set_Options(0xC4);
  g.Set_WindowOptions(0xFF);
  EXPECT_EQ(g.Windows[0]->Get_Options(), 0xFF);
  g.Set_WindowOptions(0);
  EXPECT_EQ(g.Windows[0]->Get_Options(), 0xC4);
  EXPECT_EQ(g.Get_WindowOptions(), 0);
}

TEST(WorkbookGlobalsRules, FormatsOfAnIndexThatDoesNotExistRaiseARangeError) {
  TWorkbookGlobals g;
  g.EnsureRequiredRecords(true);
  TVevFormat format;
  EXPECT_NO_THROW(g.GetCellFormat(0, format));
  EXPECT_NO_THROW(g.GetStyleFormat(0, format));
  // The count is one past the last valid index, so -1 and the count test both edges of the range.
  for (int32_t index : {-1, g.CellXF->Get_Count()}) EXPECT_THROW(g.GetCellFormat(index, format), ERangeError) << index;
  for (int32_t index : {-1, g.StyleXF->Get_Count()}) EXPECT_THROW(g.GetStyleFormat(index, format), ERangeError) << index;
}

TEST(WorkbookGlobalsRules, AddStyleFormatReplacesANamedStyleInPlaceOrAppends) {
  TWorkbookGlobals g;
  g.EnsureRequiredRecords(true);
  const int32_t styles = g.StyleXF->Get_Count();
  TVevFormat format;
  g.GetStyleFormat(0, format);
  format.Font.Size20 = 400;
  // The name leads to style 0, whose format is replaced: the old index comes back and the count
  // stays. An unknown name is appended, so its index equals the count before the call.
  EXPECT_EQ(g.AddStyleFormat(format, u"Normal"), 0);
  EXPECT_EQ(g.StyleXF->Get_Count(), styles);
  TVevFormat normal;
  g.GetStyleFormat(0, normal);
  EXPECT_EQ(normal.Font.Size20, 400);
  EXPECT_EQ(g.AddStyleFormat(format, u"No such style"), styles);
  EXPECT_EQ(g.StyleXF->Get_Count(), styles + 1);
}

TEST(WorkbookGlobalsRules, DeletingSheetsChecksTheWholeRequestFirst) {
  auto g = Minimal();
  g->BoundSheets->InsertSheet(1, 0, u"Sheet");
  // With two sheets, {2, 1} starts past the end, {1, 2} starts on a valid sheet but runs one too
  // far, and {-1, 1} starts before the first. The count of 2 after each shows that {1, 2} did not
  // delete sheet 1 before it failed.
  for (const auto& [index, count] : std::vector<std::pair<int32_t, int32_t>>{{2, 1}, {1, 2}, {-1, 1}}) {
    EXPECT_THROW(g->DeleteSheets(index, count), ESarvexXlsAdapterException) << index << "," << count;
    EXPECT_EQ(g->Get_SheetCount(), 2);
  }
  g->DeleteSheets(0, 2);
  EXPECT_EQ(g->Get_SheetCount(), 0);
}

TEST(WorkbookGlobalsRules, CellFormatsShareEqualBordersAfterMakeXFUnique) {
  TWorkbookGlobals g;
  g.EnsureRequiredRecords(true);
  TVevBorders thin = TVevBorders::Create();
  thin.SetAllBorders(TVevBorderStyle::Thin, TExcelColor());
  const int32_t first = g.Borders->AddForced(thin);
  const int32_t second = g.Borders->AddForced(thin); // an equal copy, as a file may hold
  // Entry 0 is changed through InvalidateCache, with the edit passed as a callback, and not by
  // writing to the record directly.
  g.CellXF->InvalidateCache(0, [&](TXFRecord& xf) { xf.BorderIndex = first; });
  g.MakeXFUnique();
  // Of two equal borders the later index is the one kept, so the format moves from first to
  // second. The lookup below must then find the format at position 0 under its new border index.
  EXPECT_EQ(g.CellXF->Get_Item(0)->BorderIndex, second);
  int32_t position = -1;
  EXPECT_TRUE(g.CellXF->FindFormat(*g.CellXF->Get_Item(0), position));
  EXPECT_EQ(position, 0);
}

// The first megabyte asked for comes from the heap; then pieces, aligned, from 2 MB blocks that
// are mapped as they fill; blocks beyond a piece's largest size are never pieces.
TEST(BulkRoomTest, PiecesComeAfterTheFirstMegabyteFromLargeBlocks) {
  // The counter covers the whole process, so the test compares against its value at the start and
  // not against zero.
  const size_t mappedBefore = morvaine::runtime::TLargeBlock::MappedBytes();
  {
    TBulkRoom room;
    size_t asked = 0;
    // Null tells the caller to use the heap. The call that crosses the mark still gets null;
    // pieces start with the one after it.
    while (asked < TBulkRoom::PiecesFrom) {
      ASSERT_EQ(room.Take(40'000), nullptr);
      asked += 40'000;
    }
    EXPECT_EQ(room.MappedBytes(), 0u);
    EXPECT_EQ(room.Take(TBulkRoom::PieceMax + 1), nullptr);
    EXPECT_EQ(room.Take(0), nullptr);

    std::byte* const first = room.Take(100);
    ASSERT_NE(first, nullptr);
    // The first piece lies at the very start of its block, hence the page alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % morvaine::runtime::TLargeBlock::LargePage, 0u);
    EXPECT_EQ(room.MappedBytes(), morvaine::runtime::TLargeBlock::LargePage);
    EXPECT_EQ(morvaine::runtime::TLargeBlock::MappedBytes(), mappedBefore + morvaine::runtime::TLargeBlock::LargePage);
    // Pieces follow each other at new's alignment and are written whole.
    std::byte* const second = room.Take(1);
    // 100 bytes are rounded up to 112, the next multiple of 16.
    EXPECT_EQ(second, first + 112);
    std::memset(first, 0xAB, 100);
    std::memset(second, 0xCD, 1);
    EXPECT_EQ(first[99], std::byte{0xAB});
    // A piece that does not fit in what is left of a block starts the next one.
    size_t taken = 113;
    // The count starts at 113: 112 for the first piece and 1 for the second. The loop takes
    // largest pieces while one more still fits by that count, and all of them must come from the
    // first block.
    while (taken + TBulkRoom::PieceMax <= morvaine::runtime::TLargeBlock::LargePage) {
      ASSERT_NE(room.Take(TBulkRoom::PieceMax), nullptr);
      taken += TBulkRoom::PieceMax;
    }
    EXPECT_EQ(room.MappedBytes(), morvaine::runtime::TLargeBlock::LargePage);
    std::byte* const next = room.Take(TBulkRoom::PieceMax);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(next) % morvaine::runtime::TLargeBlock::LargePage, 0u);
    EXPECT_EQ(room.MappedBytes(), 2 * morvaine::runtime::TLargeBlock::LargePage);
  }
  // Leaving the scope destroyed the room, which must have unmapped both blocks.
  EXPECT_EQ(morvaine::runtime::TLargeBlock::MappedBytes(), mappedBefore);
}

// Pieces given back stay unused; the room refuses more once they outweigh the pieces in use by a
// megabyte, and gives again when the pieces in use outweigh them.
TEST(BulkRoomTest, GivenBackPiecesStopTheRoomFromGrowingWithoutEnd) {
  TBulkRoom room;
  ASSERT_EQ(room.Take(TBulkRoom::PiecesFrom), nullptr);  // more than a piece: from the heap, not counted
  // The oversized request above did not move the room towards its mark, so the full amount is
  // asked for again in small requests, all served from the heap.
  for (size_t asked = 0; asked < TBulkRoom::PiecesFrom; asked += 1024) ASSERT_EQ(room.Take(1024), nullptr);
  constexpr size_t Piece = 4096, Pieces = 1024;  // 4 MB in use
  for (size_t i = 0; i < Pieces; ++i) ASSERT_NE(room.Take(Piece), nullptr);
  // GiveBack takes only a number of bytes, no pointer. With 2 MB returned and 2 MB in use neither
  // side outweighs the other, so the next piece is still given.
  room.GiveBack(Pieces / 2 * Piece);  // 2 MB given back, 2 MB in use
  EXPECT_NE(room.Take(Piece), nullptr);
  // The extra Piece is the one taken just above. Now a little over 4 MB is given back against
  // nothing in use, far past the megabyte allowed, so small and largest pieces are both refused.
  room.GiveBack(Pieces / 2 * Piece + Piece);  // none in use
  EXPECT_EQ(room.Take(Piece), nullptr);
  EXPECT_EQ(room.Take(TBulkRoom::PieceMax), nullptr);
}
