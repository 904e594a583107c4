#include "sarvex/xls/Ole2File.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "CfbBuilder.h"
#include "TestTempDir.h"
#include "runtime/FileStream.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/XlsMessages.h"

using namespace sarvex;
using sarvex::test::BuildCfb;
using sarvex::test::Pattern;
using sarvex::test::TCfbItem;
using sarvex::test::TCfbLayout;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;

namespace {

const std::u16string FileInvalid = u"Error reading Excel records. File invalid";

// The refusal of a damaged compound file: the part of it (none, a table, the directory or a
// stream) and what is wrong there.
std::u16string Bad(std::u16string_view part, std::u16string_view detail) {
  return FileInvalid + u". The compound file" + (part.empty() ? u"" : u", " + std::u16string(part)) + u": " +
         std::u16string(detail) + u".";
}

// The allocation table's entry for a sector that the loader marks as unusable.
std::u16string Poisoned(std::u16string_view sector) {
  return u"the allocation table's entry for sector " + std::u16string(sector) +
         u" leads to itself, to a sector already in a chain or past the file";
}

// The message of the file-format layer's exception that the action raises.
std::u16string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESarvexXlsAdapterException& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return u"(another exception)";
  }
  return u"(no error)";
}

std::vector<uint8_t> ReadAllOf(TOle2File& file, std::u16string_view name) {
  file.SelectStream(name);
  std::vector<uint8_t> data(static_cast<size_t>(file.Length()));
  file.Read(data);
  return data;
}

// Opens the file and reads every stream it lists.
void ReadEverything(morvaine::runtime::TStream& stream) {
  TOle2File file(stream);
  for (const std::u16string& path : file.ListStreams()) {
    file.SelectStream(path);
    std::vector<uint8_t> data(static_cast<size_t>(file.Length()));
    file.Read(data);
  }
}

void ReadEverything(const std::vector<uint8_t>& bytes) {
  TReadOnlyMemoryStream stream(bytes);
  ReadEverything(stream);
}

std::vector<TCfbItem> SampleItems() {
  return {{u"Workbook", 2, Pattern(5000, 1)},
          {u"\x05SummaryInformation", 2, Pattern(300, 2)},
          {u"Small", 2, Pattern(4095, 3)},
          {u"Exact", 2, Pattern(4096, 4)}};
}

} // namespace

TEST(Ole2FileTest, ReadsMiniAndRegularStreamsWithBothSectorSizes) {
  for (int shift : {9, 12}) {
    SCOPED_TRACE(shift);
    const std::vector<TCfbItem> items = SampleItems();
    const TCfbLayout cfb = BuildCfb(items, shift);
    TReadOnlyMemoryStream stream(cfb.Bytes);
    TOle2File file(stream);
    EXPECT_EQ(file.Header().FSectorSize(), 1 << shift);
    for (const TCfbItem& item : items) EXPECT_EQ(ReadAllOf(file, item.Name), item.Data);
    // Names compare ignoring case; a partial read continues where the last one stopped.
    file.SelectStream(u"WORKBOOK");
    std::vector<uint8_t> a(700), b(4300);
    file.Read(a);
    file.Read(b);
    a.insert(a.end(), b.begin(), b.end());
    EXPECT_EQ(a, items[0].Data);
  }
}

TEST(Ole2FileTest, SmallReadsServedFromTheHeldSectorStayInTheirStream) {
  const std::vector<TCfbItem> items = SampleItems();
  const TCfbLayout cfb = BuildCfb(items);
  TReadOnlyMemoryStream stream(cfb.Bytes);
  TOle2File file(stream);
  // Record-sized pieces cross sector ends and stop at the stream's end inside its last sector.
  file.SelectStream(u"Workbook");
  std::vector<uint8_t> read;
  for (int64_t left = file.Length(); left > 0;) {
    uint8_t piece[7];
    const int64_t n = std::min<int64_t>(left, 7);
    file.Read(piece, n);
    read.insert(read.end(), piece, piece + n);
    left -= n;
  }
  EXPECT_EQ(read, items[0].Data);
  uint8_t one = 0;
  EXPECT_EQ(ErrorOf([&] { file.Read(&one, 1); }), u"End of stream reached with 1 bytes left to read");
  // Another stream read at the same positions gets its own bytes, not the sector held before.
  file.SelectStream(u"Workbook");
  std::vector<uint8_t> head(10);
  file.Read(head);
  file.SelectStream(u"Exact");
  file.Read(head);
  EXPECT_EQ(head, std::vector<uint8_t>(items[3].Data.begin(), items[3].Data.begin() + 10));
}

// Whole sectors that follow one another in the file are read in one go, straight into the
// caller's memory; a chain that jumps, a read that starts or ends inside a sector, and a last
// sector the file cuts short (after the stream's bytes) read the same as sector by sector.
TEST(Ole2FileTest, RunsOfSectorsReadAsTheChainGoes) {
  std::vector<TCfbItem> items = SampleItems();
  items[0].Data = Pattern(9000, 7);
  items.pop_back(); // the Workbook stream ends the file
  TCfbLayout cfb = BuildCfb(items);
  // The stream's sectors s..s+17 are visited as s, s+1, s+5, s+3, s+4, s+2, s+6, ...: the
  // bytes of s+2 and s+5 trade places and the chain follows them.
  const int64_t s = cfb.StreamStart[0];
  const size_t ss = static_cast<size_t>(cfb.SectorSize);
  std::swap_ranges(cfb.Bytes.begin() + static_cast<ptrdiff_t>(cfb.SectorOffset(s + 2)),
                   cfb.Bytes.begin() + static_cast<ptrdiff_t>(cfb.SectorOffset(s + 2) + ss),
                   cfb.Bytes.begin() + static_cast<ptrdiff_t>(cfb.SectorOffset(s + 5)));
  cfb.PutU32(cfb.FatEntryOffset(s + 1), static_cast<uint32_t>(s + 5));
  cfb.PutU32(cfb.FatEntryOffset(s + 5), static_cast<uint32_t>(s + 3));
  cfb.PutU32(cfb.FatEntryOffset(s + 4), static_cast<uint32_t>(s + 2));
  cfb.PutU32(cfb.FatEntryOffset(s + 2), static_cast<uint32_t>(s + 6));
  // The Workbook stream is the last thing in the file: its last sector loses the bytes past the
  // stream's end.
  ASSERT_EQ(cfb.Bytes.size(), cfb.SectorOffset(s) + (9000 + ss - 1) / ss * ss);
  cfb.Bytes.resize(cfb.SectorOffset(s) + 9000);
  const morvaine::test::TTempDir dir;
  const auto path = dir.Write("runs.cfb", std::string(cfb.Bytes.begin(), cfb.Bytes.end()));
  for (const bool fromFile : {false, true}) {
    SCOPED_TRACE(fromFile);
    TReadOnlyMemoryStream memory(cfb.Bytes);
    morvaine::runtime::TFileReadStream file(path.string());
    TOle2File ole(fromFile ? static_cast<morvaine::runtime::TStream&>(file) : memory);
    EXPECT_EQ(ReadAllOf(ole, u"Workbook"), items[0].Data);
    for (const int64_t first : {0, 1, 511, 512, 1000, 2560}) {
      for (const int64_t count : {1, 511, 512, 513, 2048, 4000}) {
        if (first + count > 9000) continue;
        ole.SelectStream(u"Workbook");
        ole.SetPosition(first);
        std::vector<uint8_t> part(static_cast<size_t>(count));
        ole.Read(part);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), items[0].Data.begin() + first)) << first << " " << count;
      }
    }
  }
  // A sector of a run that the file lacks altogether makes the file invalid.
  cfb.Bytes.resize(cfb.SectorOffset(s + 8));
  EXPECT_EQ(ErrorOf([&] { ReadEverything(cfb.Bytes); }), Bad(u"stream \"Workbook\"", Poisoned(u"19")));
}

TEST(Ole2FileTest, EndOfStreamAndPositions) {
  const TCfbLayout cfb = BuildCfb(SampleItems());
  TReadOnlyMemoryStream stream(cfb.Bytes);
  TOle2File file(stream);
  file.SelectStream(u"Small");
  file.SetPosition(4095 - 4);
  EXPECT_TRUE(file.NextEof(4));
  file.SetPosition(4095 - 5);
  EXPECT_FALSE(file.NextEof(4));
  std::vector<uint8_t> buf(6);
  EXPECT_EQ(ErrorOf([&] { file.Read(buf); }), u"End of stream reached with 1 bytes left to read");
  EXPECT_EQ(file.Position(), 4090) << "a failed read does not move";
  file.Read(buf.data(), 5);
  EXPECT_EQ(ErrorOf([&] { file.SeekForward(10); }),
            Bad(u"stream \"Small\"", u"offset 10 lies before the read position 4095, and the stream is read forward only"));
  EXPECT_EQ(ErrorOf([&] { file.SetPosition(5000); }), u"Invalid OLE Stream operation on stream: \"\"");
}

TEST(Ole2FileTest, NamesAreLookedUpAmongTheRootsStreamsOnly) {
  // A storage "Workbook" next to a nested stream "Workbook": neither is the workbook stream.
  const std::vector<TCfbItem> items = {{u"Obj", 1, {}, 0}, {u"Workbook", 2, Pattern(100, 9), 1}, {u"Store", 1, {}, 0}};
  const TCfbLayout cfb = BuildCfb(items);
  TReadOnlyMemoryStream stream(cfb.Bytes);
  TOle2File file(stream);
  EXPECT_FALSE(file.SelectStream(u"Workbook", true));
  EXPECT_FALSE(file.SelectStream(u"Store", true));
  EXPECT_EQ(ErrorOf([&] { file.SelectStream(u"Workbook"); }), u"The file format is not xls 2 or up.");
  // The nested one is reached by its path.
  EXPECT_EQ(ReadAllOf(file, std::u16string(u"\0Root Entry\0Obj\0Workbook", 24)), items[1].Data);
  EXPECT_FALSE(file.SelectStream(std::u16string(u"\0Other\0Obj\0Workbook", 19), true));
  const std::vector<std::u16string> streams = file.ListStreams();
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0], std::u16string(u"\0Root Entry\0Obj\0Workbook", 24));
}

TEST(Ole2FileTest, PathLookupGivesTheEntryWithTheFlatList) {
  const std::vector<TCfbItem> items = {{u"Obj", 1, {}, 0}, {u"Inner", 2, Pattern(100, 9), 1}, {u"Top", 2, Pattern(10, 1), 0}};
  const TCfbLayout cfb = BuildCfb(items);
  TReadOnlyMemoryStream stream(cfb.Bytes);
  TOle2File file(stream);
  TDirEntryList dirs;
  TOneDirEntry* inner = file.FindDirWithPath(std::u16string(u"\0ROOT ENTRY\0obj\0inner", 21), dirs);
  ASSERT_NE(inner, nullptr);
  ASSERT_EQ(dirs.size(), 4u) << "one line per directory entry, unused ones included";
  EXPECT_EQ(inner, dirs[2].get());
  EXPECT_EQ(inner->Name, u"Inner");
  EXPECT_EQ(inner->ObjType, STGTY::Stream);
  ASSERT_NE(inner->Dir, nullptr);
  EXPECT_EQ(inner->Dir->CurrentSize(), 100);
  EXPECT_EQ(dirs[1]->Child, 2);
  // A path that misses still hands over the list.
  TDirEntryList other;
  EXPECT_EQ(file.FindDirWithPath(std::u16string(u"\0Root Entry\0Inner", 17), other), nullptr);
  EXPECT_EQ(other.size(), 4u);
}

TEST(Ole2FileTest, CompareArray) {
  const std::vector<uint8_t> abc = {1, 2, 3}, abd = {1, 2, 4}, ab = {1, 2}, none;
  EXPECT_TRUE(TOle2Header::CompareArray(abc, std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(TOle2Header::CompareArray(abc, abd));
  EXPECT_FALSE(TOle2Header::CompareArray(abc, ab));
  EXPECT_FALSE(TOle2Header::CompareArray(ab, abc));
  EXPECT_TRUE(TOle2Header::CompareArray(none, none));
}

TEST(Ole2FileTest, AllocationTablesAndDirectoryNames) {
  // The header's DIFAT lists one FAT sector and then 108 free slots, each standing for a whole
  // sector of free entries.
  const TCfbLayout cfb = BuildCfb(SampleItems());
  TReadOnlyMemoryStream stream(cfb.Bytes);
  const TOle2Header header(stream, false);
  const std::unique_ptr<TOle2FAT> fat = TOle2FAT::CreateNew(header, &stream);
  ASSERT_EQ(fat->Count(), 128 + 108 * 128);
  EXPECT_EQ(SectorFromStored((*fat)[0]), FATSECT);
  EXPECT_TRUE(std::all_of(fat->Entries().begin() + 128, fat->Entries().end(), [](uint32_t e) { return e == 0xFFFFFFFFu; }));

  // The detector poisons an entry pointing to itself (that sector), and the entry that points
  // past the table, to a taken sector or to the start of the directory.
  TOleCycleDetector detector(10, &header);
  EXPECT_EQ(detector.GetPoisoned(), nullptr);
  detector.Check(ENDOFCHAIN, 1);
  detector.Check(2, 2);   // entry 1 -> 2
  detector.Check(3, 4);   // entry 3 -> 3
  detector.Check(12, 5);  // entry 4 -> past the table
  detector.Check(2, 6);   // entry 5 -> 2 again
  detector.Check(header.sectDirStart(), 7);
  const std::unique_ptr<TPoisonedSet> poisoned = detector.GetPoisoned();
  ASSERT_NE(poisoned, nullptr);
  EXPECT_EQ(*poisoned, (TPoisonedSet{3, 4, 5, 6}));

  // A poisoned entry stops only the chains that go through it.
  TCfbLayout damaged = BuildCfb(SampleItems());
  const int64_t s = damaged.StreamStart[3];  // "Exact", 8 sectors
  damaged.PutU32(damaged.FatEntryOffset(s + 5), static_cast<uint32_t>(s + 5));
  TReadOnlyMemoryStream damagedStream(damaged.Bytes);
  TOle2File file(damagedStream);
  EXPECT_EQ(ReadAllOf(file, u"Workbook"), SampleItems()[0].Data);
  EXPECT_EQ(ErrorOf([&] { ReadAllOf(file, u"Exact"); }), Bad(u"stream \"Exact\"", Poisoned(u"28")));

  // Name lengths: below 2 or above 64 bytes give no name; 64 gives 31 characters.
  std::vector<uint8_t> entry(128, 0);
  for (int i = 0; i < 32; ++i) entry[2 * i] = static_cast<uint8_t>('A' + i % 26);
  for (const auto& [length, chars] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{2, 0}, std::pair{10, 4},
                                      std::pair{64, 31}, std::pair{66, 0}}) {
    entry[64] = static_cast<uint8_t>(length);
    EXPECT_EQ(TOle2Directory::GetName(entry, 0).size(), static_cast<size_t>(chars)) << length;
  }
}

TEST(Ole2FileTest, NotACompoundFile) {
  const std::vector<uint8_t> text(200, 'x');
  TReadOnlyMemoryStream stream(text);
  stream.SetPosition(3);
  TOle2File quiet(stream, true);
  EXPECT_TRUE(quiet.NotXls97());
  EXPECT_EQ(stream.Position(), 3);
  // Such an object answers questions without touching a directory it does not have.
  EXPECT_FALSE(quiet.SelectStream(u"Workbook", true));
  EXPECT_EQ(ErrorOf([&] { quiet.ListStreams(); }), u"The file format is not xls 2 or up.");
  TMemoryStream out;
  EXPECT_EQ(ErrorOf([&] { quiet.PrepareForWrite(out, u"Workbook", {}); }), u"Invalid OLE Stream operation on stream: \"\"");
  EXPECT_EQ(ErrorOf([&] { TOle2File loud(stream); }), u"The file format is not xls 2 or up.");
}

TEST(Ole2FileTest, DamagedFilesAreRefusedNamingWhatAndWhere) {
  const std::vector<TCfbItem> items = SampleItems();
  const TCfbLayout good = BuildCfb(items);
  struct TCase {
    const char* Name;
    std::function<void(TCfbLayout&)> Damage;
    std::u16string Expected;
  };
  const std::u16string workbook = u"stream \"Workbook\"";
  const std::vector<TCase> cases = {
      {"truncated in the directory", [](TCfbLayout& c) { c.Bytes.resize(c.SectorOffset(c.FirstDirSector)); },
       Bad(u"mini allocation table", u"sector 3 lies past the end of the file, which has 1 sector")},
      {"truncated inside the header", [](TCfbLayout& c) { c.Bytes.resize(60); }, u"The file format is not xls 2 or up."},
      {"truncated in the header's allocation table list", [](TCfbLayout& c) { c.Bytes.resize(300); },
       Bad(u"allocation table", u"the file ends inside the header's list of allocation table sectors")},
      {"truncated in the streams", [](TCfbLayout& c) { c.Bytes.resize(c.Bytes.size() - 3000); },
       Bad(u"stream \"Exact\"", Poisoned(u"25"))},
      {"FAT loop in a stream", [](TCfbLayout& c) {
         const int64_t s = c.StreamStart[0];
         c.PutU32(c.FatEntryOffset(s + 3), static_cast<uint32_t>(s + 1));
       }, Bad(workbook, Poisoned(u"16"))},
      {"FAT entry pointing to itself", [](TCfbLayout& c) {
         const int64_t s = c.StreamStart[0];
         c.PutU32(c.FatEntryOffset(s + 2), static_cast<uint32_t>(s + 2));
       }, Bad(workbook, Poisoned(u"15"))},
      {"directory chain looping to its start", [](TCfbLayout& c) {
         c.PutU32(c.FatEntryOffset(c.FirstDirSector + 1), static_cast<uint32_t>(c.FirstDirSector));
       }, Bad(u"directory", Poisoned(u"2"))},
      {"directory sibling loop", [](TCfbLayout& c) { c.PutU32(c.EntryOffset(2) + 72, 1); },
       Bad(u"directory", u"the tree reaches entry 1 twice")},
      {"directory child pointing to the root", [](TCfbLayout& c) { c.PutU32(c.SectorOffset(c.FirstDirSector) + 76, 0); },
       Bad(u"directory", u"the tree reaches entry 0 twice")},
      {"directory link past its entries", [](TCfbLayout& c) { c.PutU32(c.EntryOffset(1) + 68, 50); },
       Bad(u"directory", u"a link leads to entry 50, and the directory has 8 entries")},
      {"sector index past the end", [](TCfbLayout& c) { c.PutU32(c.EntryOffset(0) + 116, 90000); },
       Bad(workbook, u"its chain leads to sector 90000, past the allocation table's 13952 entries")},
      {"FAT entry past the end", [](TCfbLayout& c) {
         c.PutU32(c.FatEntryOffset(c.StreamStart[0] + 1), 0x7FFFFFF0u);
       }, Bad(workbook, Poisoned(u"14"))},
      {"2 GB declared stream size", [](TCfbLayout& c) { c.PutU32(c.EntryOffset(0) + 120, 0x80000000u); },
       Bad(workbook, u"its size of 2147483648 bytes is more than the file's 15872 bytes of sectors")},
      {"stream longer than its chain", [](TCfbLayout& c) { c.PutU32(c.EntryOffset(0) + 120, 6000); },
       Bad(workbook, u"its chain ends after 10 sectors, and its 6000 bytes need 12")},
      {"huge DIFAT count", [](TCfbLayout& c) { c.PutU32(72, 0xFFFFFFF0u); c.PutU32(68, 3); },
       Bad(u"allocation table", u"the header counts 4294967280 DIFAT sectors, and the file has 31 sectors")},
      {"DIFAT chain shorter than its count", [](TCfbLayout& c) { c.PutU32(72, 1); c.PutU32(68, 0xFFFFFFFEu); },
       Bad(u"allocation table", u"the DIFAT chain ends after 0 of the 1 sectors the header counts")},
      {"huge MiniFAT count", [](TCfbLayout& c) { c.PutU32(64, 0xFFFFFFF0u); },
       Bad(u"mini allocation table",
           u"the header counts 4294967280 mini allocation table sectors, and the file has 31 sectors")},
      {"MiniFAT chain looping", [](TCfbLayout& c) {
         c.PutU32(c.SectorOffset(c.MiniFatSector) + 4 * (c.StreamStart[1] + 2), static_cast<uint32_t>(c.StreamStart[1]));
       }, Bad(u"stream \"?SummaryInformation\"", u"its chain reaches mini sector 0 twice")},
      {"odd sector size", [](TCfbLayout& c) { c.Bytes[30] = 10; },
       Bad(u"", u"the header gives sectors of 2^10 bytes and mini sectors of 2^6; sectors of 2^9 or 2^12 bytes with "
                u"mini sectors of 2^6 are read")},
      {"mini stream cutoff other than 4096", [](TCfbLayout& c) { c.PutU32(56, 0); },
       Bad(u"", u"the header gives a mini stream cutoff of 0 bytes; the format has 4096")},
      {"small stream reaching past the mini stream's size", [](TCfbLayout& c) {
         // Still as large as the stream "Small", whose last mini sectors now lie past its end.
         c.PutU32(c.SectorOffset(c.FirstDirSector) + 120, 4200);
       }, Bad(u"stream \"Small\"", u"its chain leads to mini sector 66, past the mini stream's 66 sectors")},
      {"small stream larger than the mini stream", [](TCfbLayout& c) {
         c.PutU32(c.SectorOffset(c.FirstDirSector) + 120, 1000);
       }, Bad(u"stream \"Small\"", u"its size of 4095 bytes is more than the mini stream's 1000 bytes that hold it")},
  };
  const morvaine::test::TTempDir dir;
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TCfbLayout bad = good;
    test.Damage(bad);
    EXPECT_EQ(ErrorOf([&] { ReadEverything(bad.Bytes); }), test.Expected);
    // Read from a file, sector by sector as asked for, the damage is found alike.
    const auto path = dir.Write("bad.cfb", std::string(bad.Bytes.begin(), bad.Bytes.end()));
    EXPECT_EQ(ErrorOf([&] {
                morvaine::runtime::TFileReadStream stream(path.string());
                ReadEverything(stream);
              }),
              test.Expected);
  }
}

// A root entry that gives a larger mini stream than its chain holds (JExcelAPI's copies do, by
// tens of kilobytes): the sectors there are the mini stream, with one trace entry; the small
// streams in them read as written, and a copy of the file says the size it has.
TEST(Ole2FileTest, MiniStreamLargerThanItsChainIsTheSectorsThere) {
  struct TCollect : ISarvexTraceListener {
    void OnError(const TSarvexErrorInfo&) override { ++Count; }
    int Count = 0;
  };
  const std::vector<TCfbItem> items = SampleItems();
  for (const uint32_t claimed : {0x3080u, 0x80000000u}) {
    SCOPED_TRACE(claimed);
    TCfbLayout cfb = BuildCfb(items);
    const size_t rootSize = cfb.SectorOffset(cfb.FirstDirSector) + 120;
    const uint32_t chainBytes = cfb.Bytes[rootSize] | (cfb.Bytes[rootSize + 1] << 8) | (cfb.Bytes[rootSize + 2] << 16);
    cfb.PutU32(rootSize, claimed);
    TCollect trace;
    TMemoryStream copy;
    {
      TSarvexTrace::TListenerScope listening(trace);
      TReadOnlyMemoryStream stream(cfb.Bytes);
      TOle2File file(stream);
      for (const TCfbItem& item : items) EXPECT_EQ(ReadAllOf(file, item.Name), item.Data);
      file.PrepareForWrite(copy, u"Workbook", {});
      file.FinishStream();
    }
    EXPECT_EQ(trace.Count, 1);
    TReadOnlyMemoryStream again(copy.Memory());
    TOle2File file(again);
    EXPECT_EQ(file.FindRoot()->xulSize(), (chainBytes + 511) / 512 * 512);
    for (const TCfbItem& item : items)
      if (item.Name != u"Workbook") EXPECT_EQ(ReadAllOf(file, item.Name), item.Data);
  }
}

TEST(Ole2FileTest, OverWriteSplitsAcrossSectorAndMiniSectorBoundaries) {
  const std::vector<TCfbItem> items = SampleItems();
  const TCfbLayout cfb = BuildCfb(items);
  const std::vector<uint8_t> patch = {1, 2, 3, 4, 5, 6, 7, 8};
  struct TCase {
    std::u16string Stream;
    int64_t Position;
  };
  // 508: four bytes in each of two regular sectors; 60: across two mini sectors, which lie in
  // the same regular sector; 4090: the end of the mini stream's sector run.
  for (const TCase& test : {TCase{u"Workbook", 508}, TCase{u"Workbook", 1020}, TCase{u"\x05SummaryInformation", 60},
                            TCase{u"Small", 4090 - 3}}) {
    SCOPED_TRACE(test.Position);
    TMemoryStream stream(cfb.Bytes);
    {
      TOle2File file(stream);
      file.SelectStream(test.Stream);
      file.SetPosition(test.Position);
      file.OverWrite(patch);
      EXPECT_EQ(file.Position(), test.Position);
    }
    std::vector<uint8_t> after(stream.Memory().begin(), stream.Memory().end());
    // Exactly eight bytes of the file changed, and the stream reads back patched.
    size_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i) changed += after[i] != cfb.Bytes[i];
    EXPECT_LE(changed, 8u);
    TReadOnlyMemoryStream again(after);
    TOle2File file(again);
    std::vector<uint8_t> expected;
    for (const TCfbItem& item : items)
      if (item.Name == test.Stream) expected = item.Data;
    std::copy(patch.begin(), patch.end(), expected.begin() + test.Position);
    EXPECT_EQ(ReadAllOf(file, test.Stream), expected);
  }
}

TEST(Ole2FileTest, OverWritePastTheEndIsRefused) {
  const TCfbLayout cfb = BuildCfb(SampleItems());
  TMemoryStream stream(cfb.Bytes);
  TOle2File file(stream);
  file.SelectStream(u"Small");
  file.SetPosition(4090);
  EXPECT_EQ(ErrorOf([&] { file.OverWrite(std::vector<uint8_t>(8, 1)); }), u"End of stream reached with 3 bytes left to read");
  EXPECT_TRUE(std::equal(cfb.Bytes.begin(), cfb.Bytes.end(), stream.Memory().begin()));
}
