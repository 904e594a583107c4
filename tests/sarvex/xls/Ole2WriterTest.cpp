#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CfbBuilder.h"
#include "Ole2Contents.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/xls/EncryptionData.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/Ole2Tree.h"
#include "../core/ErrorOf.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_Ole2WriterTest {

using namespace sarvex;
using sarvex::test::BuildCfb;
using sarvex::test::Pattern;
using sarvex::test::TCfbItem;
using sarvex::test::TCfbLayout;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;

using sarvex::test::ErrorOf;

namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

size_t SectorAt(int64_t s) { return static_cast<size_t>((s + 1) * 512); }

// The FAT of a 512-byte-sector output as its header and DIFAT sectors list it.
std::vector<uint32_t> FatOf(const std::vector<uint8_t>& out) {
  std::vector<uint32_t> fatSectors;
  for (int i = 0; i < 109; ++i) fatSectors.push_back(U32(out, 76 + 4 * i));
  int64_t dif = static_cast<int32_t>(U32(out, 68));
  for (uint32_t d = 0; d < U32(out, 72); ++d) {
    for (int k = 0; k < 127; ++k) fatSectors.push_back(U32(out, SectorAt(dif) + 4 * k));
    dif = static_cast<int32_t>(U32(out, SectorAt(dif) + 508));
  }
  fatSectors.resize(U32(out, 44));
  std::vector<uint32_t> fat;
  for (uint32_t s : fatSectors)
    for (int k = 0; k < 128; ++k) fat.push_back(U32(out, SectorAt(s) + 4 * k));
  return fat;
}

int64_t ChainLength(const std::vector<uint32_t>& fat, int64_t start) {
  int64_t n = 0;
  for (int64_t s = start; s >= 0 && n <= static_cast<int64_t>(fat.size()); s = static_cast<int32_t>(fat[s])) ++n;
  return n;
}

// Copies the source, writing the workbook stream with the given bytes.
std::vector<uint8_t> Save(const std::vector<uint8_t>& source, const std::vector<uint8_t>& workbook,
                          const std::vector<std::u16string>& deleteNames = {}) {
  TReadOnlyMemoryStream in(source);
  TMemoryStream out;
  {
    TOle2File file(in);
    file.PrepareForWrite(out, u"Workbook", deleteNames);
    file.Write(workbook, static_cast<int32_t>(workbook.size()));
    file.FinishStream();
  }
  return {out.Memory().begin(), out.Memory().end()};
}

std::vector<uint8_t> ReadAllOf(const std::vector<uint8_t>& file, std::u16string_view name) {
  TReadOnlyMemoryStream in(file);
  TOle2File ole(in);
  ole.SelectStream(name);
  std::vector<uint8_t> data(static_cast<size_t>(ole.Length()));
  ole.Read(data);
  return data;
}

bool Contains(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

std::vector<TCfbItem> Source() {
  return {{u"Workbook", 2, Pattern(6000, 1)},
          {u"\x05SummaryInformation", 2, Pattern(300, 2)},
          {u"\x05DocumentSummaryInformation", 2, Pattern(200, 3)},
          {u"Big", 2, Pattern(9000, 4)}};
}

} // namespace

TEST(Ole2WriterTest, StreamSizesAndSectors) {
  const TCfbLayout source = BuildCfb(Source());
  struct TCase {
    size_t Written;
    int64_t Recorded;
    int64_t Sectors;
  };
  // A stream below the 4096-byte cutoff is filled up to it in whole four-byte empty records, so a
  // reader walking records to the stream's end meets no header cut short.
  for (const TCase& test : {TCase{0, 4096, 8}, TCase{4092, 4096, 8}, TCase{4094, 4098, 9}, TCase{4095, 4099, 9},
                            TCase{10, 4098, 9}, TCase{4096, 4096, 8}, TCase{4097, 4097, 9}}) {
    SCOPED_TRACE(test.Written);
    const std::vector<uint8_t> data = Pattern(test.Written, 77);
    const std::vector<uint8_t> out = Save(source.Bytes, data);
    std::vector<uint8_t> expected = data;
    expected.resize(static_cast<size_t>(test.Recorded), 0);
    EXPECT_EQ(ReadAllOf(out, u"Workbook"), expected);
    TReadOnlyMemoryStream in(out);
    TOle2File ole(in);
    const auto dir = ole.FindDir(u"Workbook");
    EXPECT_EQ(dir->xulSize(), test.Recorded);
    EXPECT_EQ(ChainLength(FatOf(out), dir->SectStart()), test.Sectors);
    EXPECT_EQ(out.size() % 512, 0u);
    // The other streams travel unchanged.
    for (const TCfbItem& item : Source())
      if (item.Name != u"Workbook") EXPECT_EQ(ReadAllOf(out, item.Name), item.Data);
  }
}

TEST(Ole2WriterTest, HeaderBytes) {
  const TCfbLayout source = BuildCfb(Source());
  const std::vector<uint8_t> out = Save(source.Bytes, Pattern(5000, 5));
  // Signature, CLSID, versions, byte order and geometry are the source's.
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 40, source.Bytes.begin()));
  EXPECT_EQ(U32(out, 40), 0u);
  EXPECT_EQ(U32(out, 44), 1u);                 // one FAT sector
  EXPECT_EQ(U32(out, 56), 4096u);              // cutoff
  EXPECT_EQ(U32(out, 64), U32(source.Bytes, 64)); // MiniFAT sector count kept
  EXPECT_EQ(U32(out, 68), 0xFFFFFFFEu);        // no DIFAT sectors
  EXPECT_EQ(U32(out, 72), 0u);
  EXPECT_EQ(U32(out, 80), 0xFFFFFFFFu);        // unused header DIFAT entries
  const std::vector<uint32_t> fat = FatOf(out);
  EXPECT_EQ(fat[U32(out, 76)], 0xFFFFFFFDu);   // the FAT sector marks itself
  EXPECT_EQ(fat[fat[U32(out, 48)]], 0xFFFFFFFEu); // two directory sectors
  // Sectors: the mini stream (2), Big (18), the directory (2), the MiniFAT, Workbook (10), the FAT.
  EXPECT_EQ(out.size(), 512u * (1 + 2 + 18 + 2 + 1 + 10 + 1));
}

TEST(Ole2WriterTest, ManyFatSectorsNeedADifatSector) {
  const TCfbLayout source = BuildCfb(Source());
  const std::vector<uint8_t> data = Pattern(13900 * 512, 6);
  const std::vector<uint8_t> out = Save(source.Bytes, data);
  ASSERT_EQ(U32(out, 44), 110u);
  ASSERT_EQ(U32(out, 72), 1u);
  const uint32_t dif = U32(out, 68);
  // The DIFAT sector lists the 110th FAT sector first and ends the chain.
  EXPECT_EQ(U32(out, SectorAt(dif)), U32(out, 76 + 4 * 108) + 1);
  EXPECT_EQ(U32(out, SectorAt(dif) + 4), 0xFFFFFFFFu);
  EXPECT_EQ(U32(out, SectorAt(dif) + 508), 0xFFFFFFFEu);
  const std::vector<uint32_t> fat = FatOf(out);
  EXPECT_EQ(fat[dif], 0xFFFFFFFCu);
  for (int i = 0; i < 109; ++i) EXPECT_EQ(fat[U32(out, 76 + 4 * i)], 0xFFFFFFFDu);
  EXPECT_EQ(fat[U32(out, SectorAt(dif))], 0xFFFFFFFDu);
  EXPECT_EQ(ReadAllOf(out, u"Workbook"), data);
}

TEST(Ole2WriterTest, FourKilobyteSectorsAreWritten) {
  const TCfbLayout source = BuildCfb(Source(), 12);
  const std::vector<uint8_t> data = Pattern(10000, 8);
  const std::vector<uint8_t> out = Save(source.Bytes, data);
  EXPECT_EQ(out.size() % 4096, 0u);
  EXPECT_EQ(ReadAllOf(out, u"Workbook"), data);
  EXPECT_EQ(ReadAllOf(out, u"Big"), Source()[3].Data);
  EXPECT_EQ(ReadAllOf(out, u"\x05SummaryInformation"), Source()[1].Data);
}

TEST(Ole2WriterTest, DroppedAndRewrittenStreamsLeaveNoOldBytes) {
  // The old workbook lies in the mini stream here, so that both kinds of leftover are tested.
  std::vector<TCfbItem> items = Source();
  items[0].Data = Pattern(1000, 90);
  const TCfbLayout source = BuildCfb(items);
  const std::vector<uint8_t> oldWorkbook(items[0].Data.begin() + 100, items[0].Data.begin() + 164);
  const std::vector<uint8_t> oldSummary(items[1].Data.begin() + 10, items[1].Data.begin() + 60);
  const std::vector<uint8_t> oldBig(items[3].Data.begin() + 5000, items[3].Data.begin() + 5100);
  ASSERT_TRUE(Contains(source.Bytes, oldWorkbook));
  const std::vector<uint8_t> out =
      Save(source.Bytes, Pattern(5000, 200), {u"\x05SummaryInformation", u"Big"});
  EXPECT_FALSE(Contains(out, oldWorkbook));
  EXPECT_FALSE(Contains(out, oldSummary));
  EXPECT_FALSE(Contains(out, oldBig));
  TReadOnlyMemoryStream in(out);
  TOle2File ole(in);
  EXPECT_FALSE(ole.SelectStream(u"\x05SummaryInformation", true));
  EXPECT_FALSE(ole.SelectStream(u"Big", true));
  EXPECT_EQ(ReadAllOf(out, u"\x05DocumentSummaryInformation"), items[2].Data);
}

TEST(Ole2WriterTest, DeletingAStorageKeepsItsSiblings) {
  const std::vector<TCfbItem> items = {{u"Workbook", 2, Pattern(5000, 1)},
                                       {u"_VBA_PROJECT_CUR", 1, {}},
                                       {u"Module", 2, Pattern(700, 2), 2},
                                       {u"Deep", 2, Pattern(5000, 3), 2},
                                       {u"After", 2, Pattern(100, 4)}};
  const TCfbLayout source = BuildCfb(items);
  const std::vector<uint8_t> out = Save(source.Bytes, Pattern(10, 1), {u"_VBA_PROJECT_CUR"});
  TReadOnlyMemoryStream in(out);
  TOle2File ole(in);
  std::vector<std::u16string> names;
  for (const TOle2Entry& e : ole.ListEntries()) names.push_back(e.Path.back());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Workbook", u"After"}));
  EXPECT_EQ(ReadAllOf(out, u"After"), items[4].Data);
  EXPECT_FALSE(Contains(out, std::vector<uint8_t>(items[3].Data.begin() + 600, items[3].Data.begin() + 700)));
}

TEST(Ole2WriterTest, ColoursAfterDeletion) {
  const std::vector<TCfbItem> items = {{u"Workbook", 2, Pattern(5000, 1)}, {u"A", 2, Pattern(10, 2)}, {u"B", 2, Pattern(10, 3)}};
  TCfbLayout source = BuildCfb(items);
  for (int i = 0; i < 3; ++i) source.Bytes[source.EntryOffset(i) + 67] = 0;  // all red
  auto colours = [](const std::vector<uint8_t>& out, const TCfbLayout& layout) {
    std::vector<int> c;
    for (int i = -1; i < 3; ++i) c.push_back(out[layout.EntryOffset(i) + 67]);
    return c;
  };
  // Deleting a red entry keeps the colours; the output's directory lies where the source's did.
  TCfbLayout redCase = source;
  const std::vector<uint8_t> keep = Save(redCase.Bytes, Pattern(10, 1), {u"A"});
  TReadOnlyMemoryStream in(keep);
  TOle2File ole(in);
  const uint32_t dirStart = U32(keep, 48);
  TCfbLayout outLayout = source;
  outLayout.FirstDirSector = dirStart;
  EXPECT_EQ(colours(keep, outLayout), (std::vector<int>{1, 0, 0, 0}));
  // Deleting a black one paints every entry black.
  TCfbLayout blackCase = source;
  blackCase.Bytes[blackCase.EntryOffset(1) + 67] = 1;
  const std::vector<uint8_t> black = Save(blackCase.Bytes, Pattern(10, 1), {u"A"});
  outLayout.FirstDirSector = U32(black, 48);
  EXPECT_EQ(colours(black, outLayout), (std::vector<int>{1, 1, 0, 1}));
}

TEST(Ole2WriterTest, RefusedOperations) {
  const std::vector<TCfbItem> items = {{u"Obj", 1, {}}, {u"Workbook", 2, Pattern(5000, 1), 1}, {u"Other", 2, Pattern(5000, 2)}};
  const TCfbLayout source = BuildCfb(items);
  const std::u16string invalidOle = u"Invalid OLE Stream operation on stream: \"\"";
  TReadOnlyMemoryStream in(source.Bytes);
  TMemoryStream out, out2;
  TOle2File file(in);
  // Only a stream among the root's children can be written.
  EXPECT_EQ(ErrorOf([&] { file.PrepareForWrite(out, u"Workbook", {}); }), invalidOle);
  EXPECT_EQ(ErrorOf([&] { file.PrepareForWrite(out, u"Obj", {}); }), invalidOle);
  file.SelectStream(u"Other");
  EXPECT_EQ(ErrorOf([&] { file.Write16(1); }), invalidOle);
  EXPECT_EQ(ErrorOf([&] { file.WriteHeader(1, 2); }), invalidOle);
  file.PrepareForWrite(out2, u"Other", {});
  EXPECT_EQ(ErrorOf([&] { file.PrepareForWrite(out2, u"Other", {}); }), invalidOle);
  EXPECT_EQ(ErrorOf([&] { file.SelectStream(u"Other"); }), u"Invalid OLE Stream operation on stream: \"Other\"");
  EXPECT_EQ(ErrorOf([&] { file.WriteRow(65536); }),
            u"Too many rows (65537): The maximum number of rows supported by this file format is 65536.");
  EXPECT_EQ(ErrorOf([&] { file.WriteColByte(256); }),
            u"Too many columns (257): The maximum number of columns supported by this file format is 256.");
  file.WriteHeader(0x0809, 6);
  file.Write32(int32_t{-2});
  file.WriteRow(65535);
  EXPECT_EQ(file.Position(), 10);
}

TEST(Ole2WriterTest, StorageCopyMakesTheStorageTheRoot) {
  const std::vector<TCfbItem> items = {{u"Workbook", 2, Pattern(5000, 1)},
                                       {u"_VBA_PROJECT_CUR", 1, {}},
                                       {u"PROJECT", 2, Pattern(300, 2), 2},
                                       {u"VBA", 1, {}, 2},
                                       {u"dir", 2, Pattern(4500, 3), 4},
                                       {u"Module1", 2, Pattern(70, 4), 4},
                                       {u"After", 2, Pattern(100, 5)}};
  const TCfbLayout source = BuildCfb(items);
  const std::u16string path(u"\0Root Entry\0_VBA_PROJECT_CUR", 28);
  for (int shift : {9, 12}) {
    SCOPED_TRACE(shift);
    const TCfbLayout src = shift == 9 ? source : BuildCfb(items, 12);
    TReadOnlyMemoryStream in(src.Bytes);
    TMemoryStream out;
    TOle2File file(in);
    file.GetStorages(path, out);
    const std::vector<uint8_t> copy(out.Memory().begin(), out.Memory().end());
    TReadOnlyMemoryStream again(copy);
    TOle2File ole(again);
    std::vector<std::u16string> names;
    for (const TOle2Entry& e : ole.ListEntries()) {
      std::u16string joined;
      for (const auto& n : e.Path) joined += (joined.empty() ? u"" : u"/") + n;
      names.push_back(joined);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"PROJECT", u"VBA", u"VBA/Module1", u"VBA/dir"}));
    EXPECT_EQ(ReadAllOf(copy, u"PROJECT"), items[2].Data);
    EXPECT_EQ(ReadAllOf(copy, std::u16string(u"\0Root Entry\0VBA\0dir", 19)), items[4].Data);
    EXPECT_EQ(ReadAllOf(copy, std::u16string(u"\0Root Entry\0VBA\0Module1", 23)), items[5].Data);
    EXPECT_FALSE(Contains(copy, std::vector<uint8_t>(items[0].Data.begin(), items[0].Data.begin() + 64)));
  }
  // Nothing is written for a path that is not there; a stream is no storage.
  TReadOnlyMemoryStream in(source.Bytes);
  TOle2File file(in);
  TMemoryStream none;
  file.GetStorages(std::u16string(u"\0Root Entry\0Missing", 19), none);
  EXPECT_EQ(none.Size(), 0);
  EXPECT_EQ(ErrorOf([&] { file.GetStorages(std::u16string(u"\0Root Entry\0After", 17), none); }),
            u"This method must be called only for a directory");
}

namespace {
// Refuses every write that touches one bad sector and takes all others.
class TBadSectorStream : public TMemoryStream {
public:
  explicit TBadSectorStream(int64_t bad) : FBad(bad) {}
  int32_t Write(const void* buffer, int32_t count) override {
    if (Position() < FBad + 512 && Position() + count > FBad) return 0;
    return TMemoryStream::Write(buffer, count);
  }

private:
  int64_t FBad;
};
} // namespace

TEST(Ole2WriterTest, AnOutputThatRefusesBytesIsAnError) {
  const std::vector<TCfbItem> items = {{u"Workbook", 2, Pattern(5000, 1)},
                                       {u"Macros", 1, {}},
                                       {u"Small", 2, Pattern(300, 2), 2},
                                       {u"Large", 2, Pattern(4500, 3), 2}};
  const TCfbLayout source = BuildCfb(items);
  const std::u16string path(u"\0Root Entry\0Macros", 18);
  auto storageCopy = [&](TMemoryStream& out) {
    TReadOnlyMemoryStream in(source.Bytes);
    TOle2File file(in);
    file.GetStorages(path, out);
  };
  auto save = [&](TMemoryStream& out) {
    TReadOnlyMemoryStream in(source.Bytes);
    TOle2File file(in);
    file.PrepareForWrite(out, u"Workbook", {});
    const std::vector<uint8_t> body = Pattern(5000, 4);
    file.Write(body, static_cast<int32_t>(body.size()));
    file.FinishStream();
  };
  for (const auto& [name, write] : {std::pair<const char*, std::function<void(TMemoryStream&)>>{"storage copy", storageCopy},
                                    std::pair<const char*, std::function<void(TMemoryStream&)>>{"save", save}}) {
    SCOPED_TRACE(name);
    TMemoryStream full;
    write(full);
    for (int64_t bad = 0; bad < full.Size(); bad += 512) {
      TBadSectorStream out(bad);
      EXPECT_NE(ErrorOf([&, &write = write] { write(out); }), u"(no error)") << bad;
    }
  }
}

TEST(Ole2WriterTest, AnUntypedRootStillCarriesTheMiniStream) {
  TCfbLayout source = BuildCfb(Source());
  source.Bytes[source.SectorOffset(source.FirstDirSector) + 66] = 0;
  const std::vector<uint8_t> out = Save(source.Bytes, Pattern(10, 1));
  EXPECT_EQ(ReadAllOf(out, u"\x05SummaryInformation"), Source()[1].Data);
}

TEST(Ole2WriterTest, OverlappingMiniChainsStayReadable) {
  // "B" starts inside the chain of "A" and ends before it: a copy keeps A's chain whole.
  std::vector<TCfbItem> items = {{u"Workbook", 2, Pattern(5000, 1)}, {u"A", 2, Pattern(300, 2)}, {u"B", 2, Pattern(100, 3)}};
  TCfbLayout source = BuildCfb(items);
  source.PutU32(source.EntryOffset(2) + 116, static_cast<uint32_t>(source.StreamStart[1] + 1));
  const std::vector<uint8_t> out = Save(source.Bytes, Pattern(10, 1));
  EXPECT_EQ(ReadAllOf(out, u"A"), items[1].Data);
  EXPECT_EQ(ReadAllOf(out, u"B"), std::vector<uint8_t>(items[1].Data.begin() + 64, items[1].Data.begin() + 164));
}

TEST(Ole2WriterTest, ChainsThatLoopAreNotCopiedRound) {
  // A chain whose last sector leads back to its first, under a size far past the file: the copy
  // would go round until the size is met (a 6 KB file made hundreds of megabytes).
  struct TCase {
    const char* What;
    bool RootLoops;
    std::vector<std::u16string> Dropped;
    const char16_t* Error; // empty: the copy is made
  };
  const std::vector<TCase> cases = {
      {"mini stream loops, small streams kept", true, {}, u"mini stream: its chain reaches sector"},
      {"mini stream loops, no small stream kept", true, {u"\x05SummaryInformation", u"\x05DocumentSummaryInformation"}, u""},
      {"large stream loops", false, {}, u"stream \"Big\": its chain reaches sector"},
  };
  for (const TCase& c : cases) {
    TCfbLayout source = BuildCfb(Source());
    const size_t entry = c.RootLoops ? source.SectorOffset(source.FirstDirSector) : source.EntryOffset(3);
    const uint32_t start = source.GetU32(entry + 116);
    uint32_t last = start;
    while (source.GetU32(source.FatEntryOffset(last)) != 0xFFFFFFFEu) last = source.GetU32(source.FatEntryOffset(last));
    source.PutU32(source.FatEntryOffset(last), start);
    source.PutU32(entry + 120, 0x20000000);
    std::vector<uint8_t> out;
    const std::u16string error = ErrorOf([&] { out = Save(source.Bytes, Pattern(10, 1), c.Dropped); });
    if (*c.Error) {
      EXPECT_NE(error.find(c.Error), std::u16string::npos) << c.What;
      continue;
    }
    ASSERT_EQ(error, u"(no error)") << c.What;
    EXPECT_LT(out.size(), 64u * 1024) << c.What;
    EXPECT_EQ(ReadAllOf(out, u"Big"), Source()[3].Data) << c.What;
    EXPECT_EQ(U32(out, SectorAt(U32(out, 48)) + 120), 0u) << c.What; // the emptied mini stream
  }
}

namespace {
// Adds the stream position to every byte, so that enciphered output is easy to recognise.
class TShiftEngine : public TEncryptionEngine {
public:
  std::vector<uint8_t> Encode(std::span<const uint8_t> data, int32_t offset, int64_t position, int32_t count,
                              int32_t) override {
    std::vector<uint8_t> out(data.size(), 0);
    for (int32_t i = 0; i < count; ++i) out[offset + i] = static_cast<uint8_t>(data[offset + i] + position + i);
    return out;
  }
  bool CheckHash(std::u16string_view) override { return true; }
  std::vector<uint8_t> Decode(std::span<const uint8_t> data, int32_t, int64_t, int32_t, int32_t) override {
    return std::vector<uint8_t>(data.size(), 0);
  }
  std::vector<uint8_t> GetFilePassRecord() const override { return {}; }
  int32_t GetFilePassRecordLen() const override { return 0; }
  uint16_t Encode(uint16_t value, int32_t, int64_t position) override {
    return static_cast<uint16_t>(static_cast<uint8_t>((value & 0xFF) + position) |
                                 (static_cast<uint8_t>((value >> 8) + position + 1) << 8));
  }
  uint32_t Encode(uint32_t value, int32_t, int64_t position) override {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
      out |= static_cast<uint32_t>(static_cast<uint8_t>((value >> (8 * i)) + position + i)) << (8 * i);
    return out;
  }
  void EncodeInPlace(uint8_t* data, int32_t count, int64_t position, int32_t) override {
    for (int32_t i = 0; i < count; ++i) data[i] = static_cast<uint8_t>(data[i] + position + i);
  }
};
} // namespace

TEST(Ole2WriterTest, BodiesGoThroughTheEncryptionEngineAndHeadersDoNot) {
  const TCfbLayout source = BuildCfb(Source());
  TReadOnlyMemoryStream in(source.Bytes);
  TMemoryStream out;
  {
    TOle2File file(in);
    file.PrepareForWrite(out, u"Workbook", {});
    file.Encryption()->Engine = std::make_unique<TShiftEngine>();
    file.WriteHeader(0x0809, 14);  // bytes 0..3, plain
    file.Write16(0);               // 4..5
    file.Write32(uint32_t{0});     // 6..9
    const std::vector<uint8_t> zeros(30, 0);
    file.Write(zeros, 2);             // 10..11
    file.WriteMem(zeros.data(), 2);   // 12..13
    file.WriteRaw(zeros, 2);          // 14..15, plain
    EXPECT_EQ(file.Encryption()->ActualRecordLen, 14);
    // A block longer than the engine's own is encrypted too, each piece at its stream position.
    EXPECT_EQ(ErrorOf([&] { file.WriteMem(zeros.data(), 22); }), u"(no error)");  // 16..37
    file.FinishStream();
  }
  const std::vector<uint8_t> data = ReadAllOf(std::vector<uint8_t>(out.Memory().begin(), out.Memory().end()), u"Workbook");
  ASSERT_GE(data.size(), 38u);
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 16),
            (std::vector<uint8_t>{0x09, 0x08, 14, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0, 0}));
  for (uint8_t i = 16; i < 38; ++i) EXPECT_EQ(data[i], i);
}

} // namespace file_Ole2WriterTest

// The in-memory tree writer: its own names.
namespace file_Ole2TreeTest {

using namespace sarvex;
using sarvex::test::BuildCfb;
using sarvex::test::Pattern;
using sarvex::test::TCfbItem;
using morvaine::runtime::TReadOnlyMemoryStream;
using Contents = std::map<std::u16string, std::vector<uint8_t>>;

namespace {

// Whether every sibling tree of the directory is a search tree in the compound-file order and
// keeps the red-black rules (a red entry has black children; every path has as many black ones).
bool ValidTrees(const std::vector<uint8_t>& bytes) {
  TReadOnlyMemoryStream stream(bytes);
  TOle2File file(stream);
  const TDirEntryList dirs = file.ListDirs(false);
  const auto less = [](const std::u16string& a, const std::u16string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b; // the test's names are upper case
  };
  bool ok = true;
  // Returns the black height; checks order within (lo, hi).
  std::function<int(int32_t, const std::u16string*, const std::u16string*, bool)> walk =
      [&](int32_t e, const std::u16string* lo, const std::u16string* hi, bool parentRed) -> int {
    if (e < 0) return 1;
    const TOneDirEntry& d = *dirs[static_cast<size_t>(e)];
    if ((lo && !less(*lo, d.Name)) || (hi && !less(d.Name, *hi))) ok = false;
    const bool red = d.Color == 0;
    if (red && parentRed) ok = false;
    const int l = walk(d.Left, lo, &d.Name, red), r = walk(d.Right, &d.Name, hi, red);
    if (l != r) ok = false;
    if (d.ObjType == STGTY::Storage || d.ObjType == STGTY::Root) walk(d.Child, nullptr, nullptr, false);
    return l + (red ? 0 : 1);
  };
  walk(0, nullptr, nullptr, false);
  return ok;
}

} // namespace

// The contents of another compound file become a storage: small and large streams, a nested
// storage and the kept streams of the file itself, byte for byte; a storage of the same name
// (in other case) is replaced.
TEST(Ole2Tree, PutsAnotherFilesContentsIntoAStorage) {
  const std::vector<uint8_t> workbook = BuildCfb({{u"Workbook", 2, {}},
                                                  {u"\x05SummaryInformation", 2, Pattern(300, 1)},
                                                  {u"BIG", 2, Pattern(5000, 2)},
                                                  {u"_vba_project_cur", 1, {}},
                                                  {u"OLD", 2, Pattern(10, 3), 4}})
                                             .Bytes;
  const std::vector<uint8_t> project = BuildCfb({{u"PROJECT", 2, Pattern(400, 4)},
                                                 {u"VBA", 1, {}},
                                                 {u"dir", 2, Pattern(4096, 5), 2},
                                                 {u"Module1", 2, Pattern(64, 6), 2},
                                                 {u"EMPTY", 2, {}, 2}})
                                            .Bytes;
  TOle2Tree tree = TOle2Tree::Load(workbook);
  tree.SetStorage(u"_VBA_PROJECT_CUR", TOle2Tree::Load(project));
  const std::vector<uint8_t> saved = tree.Save();

  const Contents expected = {
      {u"Workbook", {}},
      {u"\x05SummaryInformation", Pattern(300, 1)},
      {u"BIG", Pattern(5000, 2)},
      {u"_VBA_PROJECT_CUR/", {}},
      {u"_VBA_PROJECT_CUR/PROJECT", Pattern(400, 4)},
      {u"_VBA_PROJECT_CUR/VBA/", {}},
      {u"_VBA_PROJECT_CUR/VBA/dir", Pattern(4096, 5)},
      {u"_VBA_PROJECT_CUR/VBA/Module1", Pattern(64, 6)},
      {u"_VBA_PROJECT_CUR/VBA/EMPTY", {}},
  };
  EXPECT_EQ(sarvex::test::Ole2Contents(saved), expected);
  // The copying writer takes the result as its source
  TReadOnlyMemoryStream input(saved);
  morvaine::runtime::TMemoryStream output;
  {
    TOle2File file(input);
    file.PrepareForWrite(output, u"Workbook", {});
    file.FinishStream();
  }
  // (which pads the stream it writes)
  Contents copied = sarvex::test::Ole2Contents({output.Memory().begin(), output.Memory().end()});
  Contents others = expected;
  copied.erase(u"Workbook");
  others.erase(u"Workbook");
  EXPECT_EQ(copied, others);
}

// Sibling trees of any size are ordered search trees that keep the red-black rules, and a file
// of more FAT sectors than the header lists goes on in DIFAT sectors.
TEST(Ole2Tree, WritesValidTreesAndLargeFiles) {
  for (const size_t siblings : {1u, 2u, 3u, 7u, 8u, 20u}) {
    SCOPED_TRACE(siblings);
    std::vector<TCfbItem> items;
    for (size_t i = 0; i < siblings; ++i)
      items.push_back({std::u16string(1 + i % 3, static_cast<char16_t>(u'A' + i)), 2, Pattern(1 + i, static_cast<uint8_t>(i))});
    const std::vector<uint8_t> saved = TOle2Tree::Load(BuildCfb(items).Bytes).Save();
    EXPECT_TRUE(ValidTrees(saved));
    EXPECT_EQ(sarvex::test::Ole2Contents(saved).size(), siblings);
  }
  // 110 FAT sectors and more (7.2 MB of stream), written first by the copying writer.
  const std::vector<uint8_t> big = Pattern(110 * 128 * 512, 9);
  const std::vector<uint8_t> source = BuildCfb({{u"Workbook", 2, {}}, {u"Small", 2, Pattern(100, 2)}}).Bytes;
  TReadOnlyMemoryStream input(source);
  morvaine::runtime::TMemoryStream large;
  {
    TOle2File file(input);
    file.PrepareForWrite(large, u"Workbook", {});
    file.WriteRaw(big, static_cast<int32_t>(big.size()));
    file.FinishStream();
  }
  const std::vector<uint8_t> saved = TOle2Tree::Load({large.Memory().begin(), large.Memory().end()}).Save();
  auto read = sarvex::test::Ole2Contents(saved);
  EXPECT_EQ(read[u"Workbook"], big);
  EXPECT_EQ(read[u"Small"], Pattern(100, 2));
  EXPECT_GT(saved[72], 0) << "DIFAT sectors";
}

// What is no compound file, or a corrupt one, is refused with the reader's error.
TEST(Ole2Tree, RefusesWhatIsNoCompoundFile) {
  const std::vector<uint8_t> standIn = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'i', 'l', 'e'};
  EXPECT_THROW(TOle2Tree::Load(standIn), ESarvexException);
  auto layout = BuildCfb({{u"A", 2, Pattern(5000, 1)}});
  layout.PutU32(layout.FatEntryOffset(layout.StreamStart[0]), static_cast<uint32_t>(layout.StreamStart[0]));
  EXPECT_THROW(TOle2Tree::Load(layout.Bytes), ESarvexException);
  // Streams that all claim one chain: together far larger than the file.
  std::vector<TCfbItem> items = {{u"A", 2, Pattern(5000, 1)}};
  for (char16_t c = u'B'; c <= u'H'; ++c) items.push_back({std::u16string(1, c), 2, {}});
  auto shared = BuildCfb(items);
  for (int i = 1; i < static_cast<int>(items.size()); ++i) {
    shared.PutU32(shared.EntryOffset(i) + 116, static_cast<uint32_t>(shared.StreamStart[0]));
    shared.PutU32(shared.EntryOffset(i) + 120, 5000);
  }
  EXPECT_THROW(TOle2Tree::Load(shared.Bytes), ESarvexException);
}

} // namespace file_Ole2TreeTest
