#include "sarvex/workbook/SST.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../core/FakeWorkbook.h"
#include "../records/RecordingStream.h"
#include "sarvex/core/Hashing.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/SaveData.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

namespace {

struct TRecord {
  int id;
  std::vector<uint8_t> body;
};

std::vector<TRecord> Split(const std::vector<uint8_t>& b) {
  std::vector<TRecord> r;
  for (size_t p = 0; p + 4 <= b.size();) {
    const int id = b[p] | (b[p + 1] << 8);
    const size_t len = b[p + 2] | (b[p + 3] << 8);
    r.push_back({id, std::vector<uint8_t>(b.begin() + static_cast<ptrdiff_t>(p + 4),
                                          b.begin() + static_cast<ptrdiff_t>(p + 4 + len))});
    p += 4 + len;
  }
  return r;
}

// Saves the table and checks that the computed size is the number of bytes written.
std::vector<uint8_t> Save(TSST& sst, bool sorted = false) {
  TRecordingStream s;
  TSaveData save(0, nullptr, nullptr, nullptr, 0, sorted, 0);
  const int64_t size = sst.TotalSize(sorted);
  sst.SaveToStream(s, save);
  EXPECT_EQ(static_cast<int64_t>(s.Bytes.size()), size);
  return s.Bytes;
}

// The SST record of written bytes with its CONTINUE pieces attached, as a reader builds it.
std::unique_ptr<TSSTRecord> Reread(const std::vector<uint8_t>& bytes) {
  const std::vector<TRecord> records = Split(bytes);
  auto sst = std::make_unique<TSSTRecord>(records.at(0).body);
  TxBaseRecord* last = sst.get();
  for (size_t i = 1; i < records.size() && records[i].id == 0x3C; ++i) {
    auto piece = std::make_unique<TContinueRecord>(0x3C, records[i].body);
    TxBaseRecord* next = piece.get();
    last->AddContinue(std::move(piece));
    last = next;
  }
  return sst;
}

std::vector<uint8_t> SstBytes(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// An SST record of one-byte strings (repeats kept, as a file may have them) in pieces of at most
// pieceSize bytes: a string whose characters cross a piece goes on after an option byte, as a
// writer splits it.
std::unique_ptr<TSSTRecord> RawSst(const std::vector<std::string>& strings, size_t pieceSize) {
  std::vector<std::vector<uint8_t>> pieces(1, std::vector<uint8_t>(8, 0));
  const auto room = [&] { return pieceSize - pieces.back().size(); };
  for (const std::string& text : strings) {
    if (room() < 4) pieces.emplace_back();
    pieces.back().insert(pieces.back().end(), {static_cast<uint8_t>(text.size()), static_cast<uint8_t>(text.size() >> 8), 0});
    for (size_t done = 0; done < text.size();) {
      if (room() == 0) pieces.push_back({0});
      const size_t n = std::min(room(), text.size() - done);
      pieces.back().insert(pieces.back().end(), text.begin() + static_cast<ptrdiff_t>(done),
                           text.begin() + static_cast<ptrdiff_t>(done + n));
      done += n;
    }
  }
  auto sst = std::make_unique<TSSTRecord>(pieces[0]);
  TxBaseRecord* last = sst.get();
  for (size_t i = 1; i < pieces.size(); ++i) {
    auto piece = std::make_unique<TContinueRecord>(0x3C, pieces[i]);
    TxBaseRecord* next = piece.get();
    last->AddContinue(std::move(piece));
    last = next;
  }
  return sst;
}

// Latin-1 bytes as UTF-16.
std::u16string Wide(const std::string& latin1) {
  std::u16string r;
  for (const char c : latin1) r.push_back(static_cast<unsigned char>(c));
  return r;
}

// The file index gives each file string its text, equal texts one entry and different ones
// different entries.
void ExpectFileIndex(const TSST& sst, const std::vector<std::string>& strings) {
  const std::vector<TSSTEntry*> index = sst.IndexData();
  ASSERT_EQ(index.size(), strings.size());
  std::map<std::string, const TSSTEntry*> entryOf;
  for (size_t i = 0; i < strings.size(); ++i) {
    ASSERT_EQ(index[i]->Text(), Wide(strings[i])) << i;
    const auto [it, added] = entryOf.emplace(strings[i], index[i]);
    ASSERT_EQ(it->second, index[i]) << i;
  }
  std::set<const TSSTEntry*> distinct(index.begin(), index.end());
  EXPECT_EQ(distinct.size(), entryOf.size());
  EXPECT_EQ(static_cast<size_t>(sst.Get_Count()), entryOf.size());
}

std::vector<std::u16string> Texts(TSST& loaded) {
  std::vector<std::u16string> r;
  for (const TSSTEntry* e : loaded.IndexData()) r.push_back(std::u16string(e->Text()));
  return r;
}

} // namespace

TEST(SSTTest, EmptyTableAndBucketCounts) {
  TSST sst;
  EXPECT_EQ(Save(sst), (std::vector<uint8_t>{0xFC, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 2, 0, 8, 0}));
  struct Case {
    int32_t count, perBucket, buckets;
  };
  for (const Case c : {Case{0, 8, 0}, Case{1000, 8, 125}, Case{2000, 16, 125}, Case{9, 8, 2}}) {
    EXPECT_EQ(TSST::StringsPerBucket(c.count), c.perBucket);
    EXPECT_EQ(TSST::BucketCount(c.count), c.buckets);
  }
}

TEST(SSTTest, SharedStringsCountReferencesAndUnusedOnesAreDropped) {
  TSST sst;
  TSSTEntry* first = nullptr;
  for (int i = 0; i < 1000; ++i) first = sst.AddString(u"same", {});
  TSSTEntry* gone = sst.AddString(u"gone", {});
  TSSTEntry* kept = sst.AddString(u"kept", {});
  EXPECT_EQ(sst.Get_Count(), 3);
  EXPECT_EQ(first->RefCount, 1000);
  gone->ReleaseRecVirt();
  sst.FixRefs();
  EXPECT_EQ(sst.Get_Count(), 2);
  const std::vector<uint8_t> bytes = Save(sst);
  EXPECT_EQ(BitOps::GetCardinal(bytes, 4), 1001);
  EXPECT_EQ(BitOps::GetCardinal(bytes, 8), 2);
  EXPECT_EQ(kept->PosInTable, 1);
  // A LABELSST cell writes its string's position.
  TRecordingStream s;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  kept->SaveToStream(s, save, 0);
  EXPECT_EQ(s.Bytes, (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_THROW(sst.AttachToSST(0), ESarvexException); // nothing loaded
}

TEST(SSTTest, LongTextsSplitAcrossContinueWithTheirOwnWidthFlag) {
  TSST sst;
  const std::u16string ascii(10000, u'a');
  sst.AddString(ascii, {});
  std::vector<uint8_t> bytes = Save(sst);
  std::vector<TRecord> records = Split(bytes);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].id, 0xFC);
  EXPECT_EQ(records[0].body.size(), 8223u);
  EXPECT_EQ(records[0].body[10], 0); // 8-bit characters
  EXPECT_EQ(records[1].id, 0x3C);
  EXPECT_EQ(records[1].body[0], 0); // the continuation's own flag
  EXPECT_EQ(records[1].body.size(), 1u + 10000 - (8223 - 11));
  EXPECT_EQ(records[2].id, 0xFF);

  // A mixed text crossing the record end: the ASCII piece before the end is 8-bit, the rest
  // that holds wide characters is 16-bit, each piece with its own flag.
  TSST mixed;
  mixed.AddString(std::u16string(8170, u'x'), {});
  std::u16string text(100, u'b');
  text += std::u16string(50, u'\u0416');
  mixed.AddString(text, {});
  bytes = Save(mixed);
  records = Split(bytes);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].body[8 + 3 + 8170 + 2], 0x00); // first piece 8-bit
  EXPECT_EQ(records[0].body.size(), 8223u);
  EXPECT_EQ(records[1].body[0], 0x01); // the rest 16-bit
  EXPECT_EQ(records[1].body.size(), 1u + 2 * (150 - (8223 - 8184)));
  TSST loaded;
  loaded.Load(*Reread(bytes));
  EXPECT_EQ(Texts(loaded), (std::vector<std::u16string>{std::u16string(8170, u'x'), text}));
}

TEST(SSTTest, RichAndPhoneticStringsRoundTrip) {
  TSST sst;
  const std::vector<uint8_t> runs = {0, 0, 1, 0, 3, 0, 2, 0};
  sst.AddString(u"bold", runs);
  // Many rich strings push runs across record ends; sizes must still match the bytes.
  for (int i = 0; i < 1500; ++i) sst.AddString(u"rich " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                                   std::u16string(static_cast<size_t>(i % 7), u'z'), runs);
  const std::vector<uint8_t> bytes = Save(sst);
  TSST loaded;
  loaded.Load(*Reread(bytes));
  ASSERT_EQ(loaded.IndexData().size(), static_cast<size_t>(sst.Get_Count()));
  EXPECT_EQ(loaded.IndexData()[0]->Text(), u"bold");
  EXPECT_EQ(SstBytes(loaded.IndexData()[0]->RichText()), runs);

  // A phonetic block written by hand and read back.
  std::vector<uint8_t> body = {1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0x04, 6, 0, 0, 0, 'h', 'i', 1, 2, 3, 4, 5, 6};
  TSSTRecord record(body);
  TSST phonetic;
  phonetic.Load(record);
  TSSTEntry* entry = phonetic.AttachToSST(0);
  EXPECT_EQ(SstBytes(entry->FarInfo()), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  const std::vector<uint8_t> again = Save(phonetic);
  EXPECT_EQ(std::vector<uint8_t>(again.begin() + 4, again.begin() + 4 + static_cast<ptrdiff_t>(body.size())), body);
}

TEST(SSTTest, SortedSaveIsIndependentOfInsertionOrder) {
  TSST a, b;
  for (const char16_t* t : {u"pear", u"Apple", u"apple", u"\u00E9t\u00E9"}) a.AddString(t, {});
  for (const char16_t* t : {u"\u00E9t\u00E9", u"apple", u"pear", u"Apple"}) b.AddString(t, {});
  EXPECT_EQ(Save(a, true), Save(b, true));
  EXPECT_NE(Save(a, false), Save(b, false));
}

TEST(SSTTest, LoadingMergesDuplicatesAndNeverTrustsCounts) {
  // Declares 4 billion strings but holds two equal ones.
  TSSTRecord record({2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 'q', 1, 0, 0, 'q'});
  TSST sst;
  sst.Load(record);
  EXPECT_EQ(sst.Get_Count(), 1);
  ASSERT_EQ(sst.IndexData().size(), 2u);
  EXPECT_EQ(sst.IndexData()[0], sst.IndexData()[1]);
  EXPECT_EQ(sst.AttachToSST(1)->RefCount, 1);
  EXPECT_THROW(sst.AttachToSST(2), ESarvexException);
  EXPECT_THROW(sst.AttachToSST(-1), ESarvexException);

  // A phonetic block claiming 2 GB after a good string: an error, the good string stays.
  TSSTRecord hostile({2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 'a', 1, 0, 0x04, 0xFF, 0xFF, 0xFF, 0x7F, 'b', 9});
  TSST partial;
  EXPECT_THROW(partial.Load(hostile), ESarvexException);
  EXPECT_EQ(partial.Get_Count(), 1);

  // A text longer than a cell may hold cannot be saved.
  TSST tooLong;
  tooLong.AddString(std::u16string(32768, u'x'), {});
  TRecordingStream s;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  EXPECT_THROW(tooLong.SaveToStream(s, save), ESarvexException);
}

// A loaded table keeps no index while only read; strings added afterwards still find the loaded
// ones, and a new string is added once.
TEST(SSTTest, StringsAddedAfterLoadingFindTheLoadedOnes) {
  std::vector<uint8_t> body{3, 0, 0, 0, 3, 0, 0, 0};
  for (const char* text : {"ab", "cd", "ab"}) {
    body.insert(body.end(), {2, 0, 0});
    body.insert(body.end(), text, text + 2);
  }
  TSSTRecord record(body);
  TSST sst;
  sst.Load(record);
  ASSERT_EQ(sst.Get_Count(), 2);
  TSSTEntry* const loadedAb = sst.IndexData()[0];
  TSSTEntry* const loadedCd = sst.IndexData()[1];
  EXPECT_EQ(sst.AddString(u"cd", {}), loadedCd);
  EXPECT_EQ(sst.AddString(u"ab", {}), loadedAb);
  TSSTEntry* const added = sst.AddString(u"ef", {});
  EXPECT_EQ(sst.AddString(u"ef", {}), added);
  EXPECT_EQ(sst.Get_Count(), 3);
  EXPECT_EQ(loadedAb->RefCount, 1);
  EXPECT_EQ(added->RefCount, 2);
}

// One-byte strings lying whole in their piece are kept as the file has them; strings split across
// pieces are decoded. Both ways hash alike, so equal strings share one entry whichever way each
// came in, and strings added later find them.
TEST(SSTTest, StringsReadInPlaceAndDecodedShareEntries) {
  // "ab" split, "ab" whole, "caf\xe9" whole, "cd" whole | "cd" split | "ab" flagged two-byte.
  TSSTRecord record({6, 0, 0, 0, 6, 0, 0, 0, 2, 0, 0, 'a'});
  auto second = std::make_unique<TContinueRecord>(
      0x3C, std::vector<uint8_t>{0, 'b', 2, 0, 0, 'a', 'b', 4, 0, 0, 'c', 'a', 'f', 0xE9, 2, 0, 0, 'c', 'd', 2, 0, 0, 'c'});
  auto third = std::make_unique<TContinueRecord>(0x3C, std::vector<uint8_t>{0, 'd', 2, 0, 1, 'a', 0, 'b', 0});
  TContinueRecord* const secondPiece = second.get();
  record.AddContinue(std::move(second));
  secondPiece->AddContinue(std::move(third));
  TSST sst;
  sst.Load(record);
  EXPECT_EQ(Texts(sst), (std::vector<std::u16string>{u"ab", u"ab", u"caf\u00e9", u"cd", u"cd", u"ab"}));
  ASSERT_EQ(sst.Get_Count(), 4);
  EXPECT_EQ(sst.IndexData()[0], sst.IndexData()[1]);
  EXPECT_EQ(sst.IndexData()[3], sst.IndexData()[4]);
  // Flagged two-byte, the same characters are another string of the file.
  EXPECT_NE(sst.IndexData()[5], sst.IndexData()[0]);
  EXPECT_EQ(sst.IndexData()[5]->Get_CharSize(), 2);
  for (const TSSTEntry* e : sst.IndexData()) EXPECT_EQ(e->GetHashCode(), SarvexHash(e->Text()));
  EXPECT_EQ(sst.AddString(u"caf\u00e9", {}), sst.IndexData()[2]);
  EXPECT_EQ(sst.AddString(u"cd", {}), sst.IndexData()[3]);
  EXPECT_EQ(sst.Get_Count(), 4);
}

// Plain strings are looked up a batch of sixteen at a time (those lying whole in their piece taken
// where they lie, a run per piece), strings split across pieces one by one between batches, and
// the file index is a part of the entry list until a string repeats. Repeats within a batch,
// across a batch boundary, of a split string, of the very first string and only after thousands
// of distinct strings all find their first entry, whatever the pieces split.
TEST(SSTTest, RepeatsAreFoundAcrossBatchesPiecesAndLateInTheFile) {
  const auto distinct = [](size_t first, size_t count) {
    std::vector<std::string> r;
    for (size_t i = first; i < first + count; ++i) r.push_back("Payee " + std::to_string(i) + "/7");
    return r;
  };
  const auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> r;
    for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
  };
  std::vector<std::string> acrossBatches = distinct(0, 40);
  acrossBatches[16] = acrossBatches[15];  // first of the next batch repeats the last of this one
  acrossBatches[17] = acrossBatches[16];
  acrossBatches[5] = acrossBatches[3];    // within one batch
  acrossBatches[33] = acrossBatches[0];
  const std::vector<std::string> lateRepeat = join({distinct(0, 5000), {"Payee 0/7"}, distinct(5000, 100), {"Payee 4999/7"}});
  const std::vector<std::string> firstRepeated = join({{"Payee 0/7", "Payee 0/7"}, distinct(1, 30)});
  const std::vector<std::string> withEmpty = join({distinct(0, 20), {"", "caf\xE9", ""}, distinct(20, 20), {"caf\xE9"}});
  struct Case {
    const char* name;
    const std::vector<std::string>* strings;
  };
  const std::vector<std::string> allDistinct = distinct(0, 3000);
  for (const Case c : {Case{"all distinct", &allDistinct}, Case{"across batches", &acrossBatches},
                       Case{"late repeat", &lateRepeat}, Case{"first repeated", &firstRepeated},
                       Case{"empty and Latin-1", &withEmpty}})
    for (const size_t pieceSize : {size_t{8224}, size_t{37}, size_t{13}}) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(pieceSize));
      TSST sst;
      sst.Load(*RawSst(*c.strings, pieceSize));
      ExpectFileIndex(sst, *c.strings);
      // Cells take their strings through the index; strings set later find the loaded entries.
      const size_t last = c.strings->size() - 1;
      EXPECT_EQ(sst.AttachToSST(static_cast<int32_t>(last)), sst.IndexData()[last]);
      EXPECT_THROW(sst.AttachToSST(static_cast<int32_t>(last + 1)), ESarvexException);
      const std::string& text = (*c.strings)[last];
      EXPECT_EQ(sst.AddString(Wide(text), {}), sst.IndexData()[last]);
      EXPECT_EQ(static_cast<size_t>(sst.Get_Count()), std::set<std::string>(c.strings->begin(), c.strings->end()).size());
    }
}

// A string the bytes cannot hold, whatever the declared count says, is an error; the strings read
// before it (a whole batch looked up and one still pending) stay in the table and the file index.
TEST(SSTTest, AStringPastTheBytesKeepsTheStringsBeforeIt) {
  std::vector<uint8_t> good = {0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
  std::vector<std::u16string> texts;
  for (int i = 0; i < 20; ++i) {
    const std::string text = "s" + std::to_string(i);
    good.insert(good.end(), {static_cast<uint8_t>(text.size()), 0, 0});
    good.insert(good.end(), text.begin(), text.end());
    texts.push_back(Wide(text));
  }
  const struct {
    const char* Name;
    std::vector<uint8_t> Tail, Continue;
  } cases[] = {
      {"count past the last piece", {5, 0, 0, 'a', 'b'}, {}},
      {"count past a CONTINUE too short", {5, 0, 0, 'a', 'b'}, {0, 'c'}},
      {"only a count", {1, 0}, {}},
      {"half a count", {1}, {}},
      {"two-byte characters cut in half", {2, 0, 1, 'a', 0, 'b'}, {}},
      {"runs past the last piece", {1, 0, 0x08, 0xFF, 0xFF, 'a'}, {}},
      {"a phonetic block past the last piece", {1, 0, 0x04, 0xFF, 0xFF, 0, 0, 'a'}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> body = good;
    body.insert(body.end(), c.Tail.begin(), c.Tail.end());
    TSSTRecord record(body);
    if (!c.Continue.empty()) record.AddContinue(std::make_unique<TContinueRecord>(0x3C, c.Continue));
    TSST sst;
    EXPECT_THROW(sst.Load(record), ESarvexException);
    EXPECT_EQ(Texts(sst), texts);
    EXPECT_EQ(sst.Get_Count(), 20);
  }
}

// The file index stays a part of the entry list only while it really is one: a string added between
// the file's strings, a file whose first string is already in the table, and dropping unused
// entries each leave every file index pointing at its string.
TEST(SSTTest, TheFileIndexFollowsEntriesAddedBetweenAndDropped) {
  test::TFakeWorkbook wb;
  TSST between;
  between.LoadXml(&wb, u"a", {});
  between.AddString(u"set", {});
  between.LoadXml(&wb, u"b", {});
  between.LoadXml(&wb, u"set", {});
  EXPECT_EQ(Texts(between), (std::vector<std::u16string>{u"a", u"b", u"set"}));
  EXPECT_EQ(between.AttachToSST(2)->RefCount, 2);

  // A file string repeating an earlier one right after a string set between them.
  TSST repeatAfterSet;
  repeatAfterSet.LoadXml(&wb, u"a", {});
  repeatAfterSet.AddString(u"set", {});
  repeatAfterSet.LoadXml(&wb, u"a", {});
  EXPECT_EQ(Texts(repeatAfterSet), (std::vector<std::u16string>{u"a", u"a"}));

  TSST existing;
  TSSTEntry* const set = existing.AddString(u"x", {});
  existing.LoadXml(&wb, u"x", {});
  existing.LoadXml(&wb, u"y", {});
  EXPECT_EQ(Texts(existing), (std::vector<std::u16string>{u"x", u"y"}));
  EXPECT_EQ(existing.AttachToSST(0), set);

  TSST dropped;
  dropped.Load(*RawSst({"keep 1", "drop 1", "keep 2", "drop 2", "keep 3"}, 8224));
  TSSTEntry* const kept[] = {dropped.AttachToSST(0), dropped.AttachToSST(2), dropped.AttachToSST(4)};
  dropped.FixRefs();
  EXPECT_EQ(dropped.Get_Count(), 3);
  EXPECT_EQ(dropped.IndexData()[0], kept[0]);
  EXPECT_EQ(dropped.IndexData()[2], kept[1]);
  EXPECT_EQ(dropped.IndexData()[4], kept[2]);
  // A new string takes a dropped place without moving a kept entry.
  dropped.AddString(u"new", {});
  EXPECT_EQ(dropped.IndexData()[4]->Text(), u"keep 3");
  dropped.ClearIndexData();
  EXPECT_TRUE(dropped.IndexData().empty());
  EXPECT_THROW(dropped.AttachToSST(0), ESarvexException);
}

TEST(SSTTest, RichTextThroughTheWorkbookFonts) {
  test::TFakeWorkbook wb;
  const TVevFont plain = wb.DefaultFont;
  TVevFont bold = plain;
  bold.Style = TVevFontStyles::Bold;
  wb.Fonts = {plain};
  const TRichString rich(u"big deal", std::vector<TRTFRun>{{4, bold}});
  TSST sst;
  TSSTEntry* entry = sst.AddString(rich, wb);
  EXPECT_EQ(sst.AddString(rich, wb), entry);
  EXPECT_EQ(entry->RefCount, 2);
  const TCellValue value = entry->GetValue(&wb);
  ASSERT_EQ(value.Text.Get_RTFRunCount(), 1);
  EXPECT_EQ(value.Text.RTFRun(0).FirstChar, 4);
  EXPECT_EQ(value.Text.RTFRun(0).Font, bold);
  EXPECT_EQ(entry->GetValue(nullptr).Text.Get_RTFRunCount(), 0);

  // Copied from another workbook: rich text keeps its runs, anything else becomes its text.
  EXPECT_EQ(sst.CreateEntryFromOtherString(wb, TCellValue(rich)), entry);
  EXPECT_EQ(sst.CreateEntryFromOtherString(wb, TCellValue(u"big deal"))->Get_HasRichText(), false);
  EXPECT_EQ(sst.CreateEntryFromOtherString(wb, TCellValue(2.5))->Text(), u"2.5");
  int32_t kind = 0, err = 0;
  EXPECT_EQ(entry->GetNumericValue(kind, err), 1.0);
  EXPECT_EQ(kind, 3);
}

TEST(SSTTest, ExtSstPointsAtEachBucketsFirstString) {
  TSST sst;
  std::vector<std::u16string> texts;
  for (int i = 0; i < 2000; ++i) texts.push_back(u"string number " + std::u16string(static_cast<size_t>(i % 50), u'x') +
                                                 std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                                 std::u16string(1, static_cast<char16_t>(u'A' + i / 26 % 26)) +
                                                 std::u16string(1, static_cast<char16_t>(u'A' + i / 676)));
  for (const auto& t : texts) sst.AddString(t, {});
  ASSERT_EQ(sst.Get_Count(), 2000);
  TRecordingStream s;
  s.Bytes.assign(100, 0xEE); // records written before the table
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  sst.SaveToStream(s, save);
  // Find the EXTSST record and each record start.
  std::vector<size_t> starts;
  size_t ext = 0;
  for (size_t p = 100; p + 4 <= s.Bytes.size();) {
    starts.push_back(p);
    if (BitOps::GetWord(s.Bytes, static_cast<int32_t>(p)) == 0xFF) ext = p;
    p += 4 + BitOps::GetWord(s.Bytes, static_cast<int32_t>(p + 2));
  }
  ASSERT_NE(ext, 0u);
  EXPECT_GT(starts.size(), 3u);
  EXPECT_EQ(BitOps::GetWord(s.Bytes, static_cast<int32_t>(ext + 2)), 2 + 8 * 125);
  EXPECT_EQ(BitOps::GetWord(s.Bytes, static_cast<int32_t>(ext + 4)), 16);
  for (int k = 0; k < 125; ++k) {
    const size_t entry = ext + 6 + 8 * static_cast<size_t>(k);
    const size_t at = static_cast<size_t>(BitOps::GetCardinal(s.Bytes, static_cast<int32_t>(entry)));
    const size_t offset = BitOps::GetWord(s.Bytes, static_cast<int32_t>(entry + 4));
    const std::u16string& text = texts[static_cast<size_t>(k) * 16];
    // The count of the bucket's first string, inside the record that begins offset bytes before.
    ASSERT_LT(at + 3, s.Bytes.size());
    EXPECT_EQ(BitOps::GetWord(s.Bytes, static_cast<int32_t>(at)), text.size()) << k;
    EXPECT_EQ(s.Bytes[at + 3], static_cast<uint8_t>(text[0])) << k;
    EXPECT_NE(std::find(starts.begin(), starts.end(), at - offset), starts.end()) << k;
  }
}

TEST(SSTTest, LongPhoneticBlockContinuesInWholeWords) {
  // One string "p" with a 9,001-byte phonetic block, as one oversized body.
  std::vector<uint8_t> body = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0x04, 0x29, 0x23, 0, 0, 'p'};
  for (int i = 0; i < 9001; ++i) body.push_back(static_cast<uint8_t>(i * 7));
  TSSTRecord record(body);
  TSST sst;
  sst.Load(record);
  sst.AttachToSST(0);
  const std::vector<uint8_t> bytes = Save(sst);
  const std::vector<TRecord> records = Split(bytes);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].body.size() % 4, (8 + 8) % 4); // the block's piece is whole words
  EXPECT_EQ((records[0].body.size() - 16) % 4, 0u);
  TSST loaded;
  loaded.Load(*Reread(bytes));
  ASSERT_EQ(loaded.IndexData().size(), 1u);
  EXPECT_EQ(SstBytes(loaded.IndexData()[0]->FarInfo()), std::vector<uint8_t>(body.begin() + 16, body.end()));
}

// Many distinct strings through several growths of the index: each is found again as the same
// entry, strings that differ only in width or runs stay apart, and after unused strings are
// dropped the rest are still found while a dropped text comes back as a new entry.
TEST(SSTTest, TheIndexFindsEveryStringThroughGrowthAndDrops) {
  TSST sst;
  std::vector<TSSTEntry*> entries;
  for (int i = 0; i < 5000; ++i) entries.push_back(sst.AddString(u"Payee " + std::u16string(1, u'a' + i % 26) +
                                                                     std::u16string(i / 26 + 1, u'x'), {}));
  EXPECT_EQ(sst.Get_Count(), 5000);
  for (int i = 0; i < 5000; i += 7)
    EXPECT_EQ(sst.AddString(entries[static_cast<size_t>(i)]->Text(), {}), entries[static_cast<size_t>(i)]);
  const uint8_t run[4] = {1, 0, 5, 0};
  TSSTEntry* rich = sst.AddString(u"Payee ax", run);
  EXPECT_NE(rich, entries[0]);
  EXPECT_EQ(sst.AddString(u"Payee ax", run), rich);
  TSSTEntry* wide = sst.AddString(u"\u0100", {});
  EXPECT_EQ(wide->Get_CharSize(), 2);
  EXPECT_EQ(sst.AddString(u"\u0100", {}), wide);
  EXPECT_EQ(sst.Get_Count(), 5002);

  for (size_t i = 0; i < entries.size(); i += 2)
    while (entries[i]->RefCount > 0) entries[i]->ReleaseRecVirt();
  const std::u16string droppedText(entries[0]->Text());
  sst.FixRefs();
  EXPECT_EQ(sst.Get_Count(), 2500 + 2);
  for (size_t i = 1; i < entries.size(); i += 2) EXPECT_EQ(sst.AddString(entries[i]->Text(), {}), entries[i]);
  EXPECT_EQ(sst.AddString(droppedText, {})->RefCount, 1);
  EXPECT_EQ(sst.Get_Count(), 2503);
}

// A save frees the index (FixRefs, or ReleaseIndex on its own); strings added afterwards still
// find the entries made before, rich and wide ones included, and new texts get one entry each.
TEST(SSTTest, StringsAddedAfterTheIndexIsFreedAreStillShared) {
  TSST sst;
  const uint8_t run[4] = {1, 0, 5, 0};
  std::vector<TSSTEntry*> entries;
  for (int i = 0; i < 300; ++i) entries.push_back(sst.AddString(u"Row " + std::u16string(static_cast<size_t>(i % 40 + 1), u'a') +
                                                                    std::u16string(static_cast<size_t>(i / 40 + 1), u'b'), {}));
  TSSTEntry* rich = sst.AddString(u"Row ab", run);
  TSSTEntry* wide = sst.AddString(u"\u0100 wide", {});
  ASSERT_EQ(sst.Get_Count(), 302);
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0) sst.ReleaseIndex();
    else sst.FixRefs();  // nothing unused: only the index goes
    for (size_t i = 0; i < entries.size(); i += 3) EXPECT_EQ(sst.AddString(entries[i]->Text(), {}), entries[i]);
    EXPECT_EQ(sst.AddString(u"Row ab", run), rich);
    EXPECT_EQ(sst.AddString(u"\u0100 wide", {}), wide);
    EXPECT_EQ(sst.Get_Count(), 302 + pass);
    TSSTEntry* fresh = sst.AddString(u"new after release " + std::u16string(1, static_cast<char16_t>(u'0' + pass)), {});
    EXPECT_EQ(fresh->RefCount, 1);
    EXPECT_EQ(sst.AddString(fresh->Text(), {}), fresh);
    EXPECT_EQ(sst.Get_Count(), 303 + pass);
  }
}

TEST(SSTTest, NewStringsTakeDroppedPlacesAndKeptEntriesStay) {
  TSST sst;
  std::vector<TSSTEntry*> entries;
  for (int i = 0; i < 40; ++i) entries.push_back(sst.AddString(u"s" + std::u16string(static_cast<size_t>(i + 1), u'x'), {}));
  for (size_t i = 1; i < entries.size(); i += 2) entries[i]->ReleaseRecVirt();
  sst.FixRefs();
  std::vector<TSSTEntry*> added;
  for (int i = 0; i < 30; ++i) added.push_back(sst.AddString(u"n" + std::u16string(static_cast<size_t>(i + 1), u'y'), {}));
  EXPECT_EQ(sst.Get_Count(), 50);
  uint32_t refs = 0;
  const std::vector<TSSTEntry*> order = sst.PrepareToSave(false, refs);
  ASSERT_EQ(order.size(), 50u);
  EXPECT_EQ(refs, 50u);
  // Kept strings first, unchanged and in their order, then the new ones in theirs.
  for (size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(order[i], entries[2 * i]);
    EXPECT_EQ(order[i]->Text(), u"s" + std::u16string(2 * i + 1, u'x'));
  }
  for (size_t i = 0; i < 30; ++i) {
    EXPECT_EQ(order[20 + i], added[i]);
    EXPECT_EQ(added[i]->Text(), u"n" + std::u16string(i + 1, u'y'));
    EXPECT_EQ(added[i]->RefCount, 1);
    EXPECT_EQ(sst.AddString(added[i]->Text(), {}), added[i]);
  }
}

// Dropping most strings hands their characters back: the strings kept move to fresh text blocks
// and still read, are found and save as before; a copy of an entry holds its own characters and
// outlives the table.
TEST(SSTTest, KeptStringsSurviveTheTextBlocksBeingRebuilt) {
  std::unique_ptr<TBaseRecord> copy;
  {
    TSST sst;
    std::vector<TSSTEntry*> entries;
    for (int i = 0; i < 3000; ++i)
      entries.push_back(sst.AddString(u"text " + std::u16string(static_cast<size_t>(i % 40 + 1), u'a' + i % 26) +
                                          std::u16string(1, static_cast<char16_t>(u'A' + i / 26 % 26)) +
                                          std::u16string(1, static_cast<char16_t>(u'A' + i / 676)),
                                      {}));
    std::vector<std::u16string> kept;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i % 10 == 0) kept.emplace_back(entries[i]->Text());
      else entries[i]->ReleaseRecVirt();
    }
    copy = entries[0]->MemberwiseClone();
    sst.FixRefs();
    ASSERT_EQ(sst.Get_Count(), 300);
    for (size_t k = 0; k < kept.size(); ++k) {
      EXPECT_EQ(entries[k * 10]->Text(), kept[k]);
      EXPECT_EQ(sst.AddString(kept[k], {}), entries[k * 10]);
    }
    TSST loaded;
    loaded.Load(*Reread(Save(sst)));
    EXPECT_EQ(Texts(loaded), kept);
  }
  const auto* entry = dynamic_cast<const TSSTEntry*>(copy.get());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Text(), u"text aAA");
}

// A file of tens of thousands of strings is loaded into room made for all of them at once (more
// than a megabyte each of entries, characters and index): every string reads back and is found
// again, strings added afterwards outgrow that room into large blocks of their own, and dropping
// most strings moves the kept ones out of it, after which they still read, are found and save.
TEST(SSTTest, ALargeFileTableReadsGrowsAndDropsLikeASmallOne) {
  std::vector<std::string> strings;
  for (int i = 0; i < 70'000; ++i) strings.push_back("Payee number " + std::to_string(i) + "/7");
  strings[50'000] = strings[3];  // a repeat far into the file
  const std::unique_ptr<TSSTRecord> record = RawSst(strings, 8224);
  for (int i = 0; i < 4; ++i) record->Data[4 + i] = static_cast<uint8_t>(strings.size() >> (8 * i));  // the count
  TSST sst;
  sst.Load(*record);
  ExpectFileIndex(sst, strings);
  ASSERT_EQ(sst.Get_Count(), 69'999);

  std::vector<TSSTEntry*> added;
  for (int i = 0; i < 100'000; ++i) added.push_back(sst.AddString(u"added " + Wide(std::to_string(i)), {}));
  TSSTEntry* const wide = sst.AddString(u"\u0100 wide", {});
  EXPECT_EQ(sst.Get_Count(), 69'999 + 100'001);
  for (size_t i = 0; i < strings.size(); i += 997) EXPECT_EQ(sst.AddString(Wide(strings[i]), {}), sst.IndexData()[i]);
  for (size_t i = 0; i < added.size(); i += 997) EXPECT_EQ(sst.AddString(added[i]->Text(), {}), added[i]);

  // A cell keeps each hundredth file string; the others and every added one but the wide one
  // are let go.
  std::vector<std::u16string> kept;
  std::vector<TSSTEntry*> keptEntries;
  // The index is a copy: taken once, not once per string.
  const std::vector<TSSTEntry*> index = sst.IndexData();
  for (size_t i = 0; i < strings.size(); ++i) {
    if (i == 50'000) continue;  // the repeat: the same entry as string 3
    TSSTEntry* e = index[i];
    while (e->RefCount > 0) e->ReleaseRecVirt();
    if (i % 100 == 0) {
      kept.push_back(Wide(strings[i]));
      keptEntries.push_back(sst.AttachToSST(static_cast<int32_t>(i)));
    }
  }
  for (TSSTEntry* e : added)
    while (e->RefCount > 0) e->ReleaseRecVirt();
  sst.FixRefs();
  ASSERT_EQ(sst.Get_Count(), static_cast<int32_t>(kept.size()) + 1);
  for (size_t k = 0; k < kept.size(); ++k) {
    EXPECT_EQ(keptEntries[k]->Text(), kept[k]);
    EXPECT_EQ(sst.AddString(kept[k], {}), keptEntries[k]);
  }
  EXPECT_EQ(sst.AddString(u"\u0100 wide", {}), wide);
  TSST reloaded;
  reloaded.Load(*Reread(Save(sst)));
  kept.push_back(u"\u0100 wide");
  EXPECT_EQ(Texts(reloaded), kept);
}

// A table of many strings added one by one takes its further blocks from the workbook's room: it
// finds, drops and saves its strings as a table without a room does, and its entries in the
// room's pieces are known as its entries.
// A small binary file's strings (a new workbook's template) leave the table growing as one that
// loaded none: strings then added one by one map no more room.
TEST(SSTTest, ASmallLoadedFileLeavesTheTableGrowingAsAnEmptyOne) {
  const auto mappedAfterAdding = [](bool loadFirst) {
    const size_t before = morvaine::runtime::TLargeBlock::MappedBytes();
    TSST sst;
    if (loadFirst) sst.Load(*RawSst({"a", "b"}, 8224));
    for (int i = 0; i < 100'000; ++i) sst.AddString(u"Payee " + Wide(std::to_string(i)), {});
    return morvaine::runtime::TLargeBlock::MappedBytes() - before;
  };
  EXPECT_EQ(mappedAfterAdding(true), mappedAfterAdding(false));
}

TEST(SSTTest, ALargeTableAddedOneByOneWorksFromTheRoomAsFromTheHeap) {
  TBulkRoom room;
  TSST withRoom, plain;
  withRoom.UseRoom(&room);
  const std::vector<uint8_t> runs = {1, 0, 5, 0};
  std::vector<TSSTEntry*> entries[2];
  for (int i = 0; i < 120'000; ++i) {
    std::u16string text = u"Payee " + Wide(std::to_string(i));
    if (i % 1000 == 7) text += u"Ж";  // some wide strings
    const std::span<const uint8_t> rich = i % 1000 == 9 ? std::span<const uint8_t>(runs) : std::span<const uint8_t>();
    entries[0].push_back(withRoom.AddString(text, rich));
    entries[1].push_back(plain.AddString(text, rich));
  }
  EXPECT_GT(room.MappedBytes(), 0u);
  const TSSTEntryAreas areas(withRoom);
  for (size_t i = 0; i < entries[0].size(); i += 101) {
    EXPECT_TRUE(areas.Holds(entries[0][i])) << i;
    EXPECT_EQ(withRoom.AddString(entries[1][i]->Text(), entries[1][i]->RichText()), entries[0][i]) << i;
    EXPECT_EQ(plain.AddString(entries[1][i]->Text(), entries[1][i]->RichText()), entries[1][i]) << i;
  }
  EXPECT_EQ(Save(withRoom), Save(plain));
  // Dropping all but every tenth string moves the kept texts out of the room.
  for (int t = 0; t < 2; ++t) {
    TSST& sst = t == 0 ? withRoom : plain;
    for (size_t i = 0; i < entries[t].size(); ++i)
      while (entries[t][i]->RefCount > (i % 10 == 0 ? 1 : 0)) entries[t][i]->ReleaseRecVirt();
    sst.FixRefs();
  }
  for (size_t i = 0; i < entries[0].size(); i += 970) {
    EXPECT_EQ(entries[0][i]->Text(), entries[1][i]->Text());
    EXPECT_EQ(withRoom.AddString(entries[0][i]->Text(), entries[0][i]->RichText()), entries[0][i]) << i;
    plain.AddString(entries[1][i]->Text(), entries[1][i]->RichText());
  }
  EXPECT_EQ(Save(withRoom), Save(plain));

  // A file's strings, loaded, keep to the heap.
  TBulkRoom fileRoom;
  TSST loaded;
  loaded.UseRoom(&fileRoom);
  for (int i = 0; i < 120'000; ++i) loaded.LoadXml(nullptr, u"Payee " + Wide(std::to_string(i)), {});
  EXPECT_EQ(fileRoom.MappedBytes(), 0u);
  EXPECT_EQ(loaded.Get_Count(), 120'000);
}

// Texts whose characters all fit in one byte are kept that way, the rest as UTF-16; either way
// an entry reads back, hashes, is found again and sorts by its UTF-16 units.
TEST(SSTTest, NarrowAndWideTextsReadHashAndSortAlike) {
  TSST sst;
  const std::vector<std::u16string> texts = {u"", u"a", u"caf\u00E9", u"\u00FF\u00FF", u"\u0100", u"a\u0416b",
                                             u"Payee 10000/26", std::u16string(5000, u'\u00E9') + u"\u20AC"};
  std::vector<TSSTEntry*> entries;
  std::u16string buffer = u"left over";
  for (const std::u16string& text : texts) {
    TSSTEntry* entry = sst.AddString(text, {});
    entries.push_back(entry);
    EXPECT_EQ(entry->Text(), text);
    EXPECT_EQ(entry->TextLength(), text.size());
    EXPECT_EQ(entry->GetHashCode(), SarvexHash(text));
    entry->GetText(buffer);
    EXPECT_EQ(buffer, text);
    EXPECT_EQ(entry->GetValue(nullptr).Text.Value(), text);
  }
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(sst.AddString(texts[i], {}), entries[i]);
  // Narrow and wide entries of the same flags compare by UTF-16 units.
  TSSTEntry* const euro = sst.AddString(u"\u20AC", {});
  TSSTEntry* const wideFirst = sst.AddString(u"\u0100z", {});
  EXPECT_LT(wideFirst->CompareTo(euro), 0);
  EXPECT_GT(euro->CompareTo(wideFirst), 0);
  EXPECT_LT(entries[1]->CompareTo(entries[2]), 0);  // "a" before "café"
  EXPECT_EQ(entries[2]->CompareTo(entries[2]), 0);
  // A copy holds its own characters, runs included.
  const uint8_t run[4] = {1, 0, 5, 0};
  TSSTEntry* rich = sst.AddString(u"d\u00E9j\u00E0", run);
  std::unique_ptr<TBaseRecord> copy = rich->MemberwiseClone();
  const auto& copied = dynamic_cast<const TSSTEntry&>(*copy);
  EXPECT_EQ(copied.Text(), u"d\u00E9j\u00E0");
  EXPECT_EQ(SstBytes(copied.RichText()), SstBytes(run));
  EXPECT_TRUE(copied.Equals(rich));
  // Saved and loaded again, every text is the same.
  TSST loaded;
  loaded.Load(*Reread(Save(sst)));
  std::vector<std::u16string> expected = texts;
  expected.insert(expected.end(), {u"\u20AC", u"\u0100z", u"d\u00E9j\u00E0"});
  EXPECT_EQ(Texts(loaded), expected);
}

// A string a file stores as two-byte characters that all fit in one byte keeps its flag (it is
// another string than the one-byte one) and is written back in one byte per character, as before.
TEST(SSTTest, WideFlaggedLatinTextsKeepTheirFlag) {
  TSSTRecord record({1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0x01, 'h', 0, 'i', 0});
  TSST sst;
  sst.Load(record);
  TSSTEntry* entry = sst.AttachToSST(0);
  EXPECT_EQ(entry->Text(), u"hi");
  EXPECT_EQ(entry->Get_CharSize(), 2);
  EXPECT_NE(sst.AddString(u"hi", {}), entry);
  sst.FixRefs();
  const std::vector<uint8_t> bytes = Save(sst);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 12, bytes.begin() + 17), (std::vector<uint8_t>{2, 0, 0, 'h', 'i'}));
}

namespace {

// A string of a table as stored: characters one or two bytes each, runs and phonetic block.
struct TStored {
  std::u16string Text;
  bool Wide = false;
  std::vector<uint8_t> Runs, Far;
};

// The pieces of an SST record holding strings, each piece pieceSize bytes at most (the first
// after the record's 8 count bytes): headers, runs and phonetic blocks split at any byte,
// characters between characters, a piece that goes on with characters starting with its option
// byte, as a writer splits them. tail: bytes after the strings, split at any byte too.
std::vector<std::vector<uint8_t>> SstPieces(const std::vector<TStored>& strings, size_t pieceSize,
                                            const std::vector<uint8_t>& tail = {}) {
  const auto n = static_cast<uint8_t>(strings.size());
  std::vector<std::vector<uint8_t>> pieces{{n, 0, 0, 0, n, 0, 0, 0}};
  size_t limit = 8 + pieceSize;
  const auto room = [&] { return limit - pieces.back().size(); };
  const auto newPiece = [&] {
    pieces.emplace_back();
    limit = pieceSize;
  };
  const auto raw = [&](const std::vector<uint8_t>& bytes) {
    for (const uint8_t b : bytes) {
      if (room() == 0) newPiece();
      pieces.back().push_back(b);
    }
  };
  for (const TStored& s : strings) {
    const size_t length = s.Text.size(), runs = s.Runs.size() / 4, far = s.Far.size();
    std::vector<uint8_t> head{static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                              static_cast<uint8_t>((s.Wide ? 0x01 : 0) | (runs ? 0x08 : 0) | (far ? 0x04 : 0))};
    if (runs) head.insert(head.end(), {static_cast<uint8_t>(runs), static_cast<uint8_t>(runs >> 8)});
    if (far) head.insert(head.end(), {static_cast<uint8_t>(far), static_cast<uint8_t>(far >> 8), 0, 0});
    raw(head);
    const size_t width = s.Wide ? 2 : 1;
    for (const char16_t c : s.Text) {
      if (room() < width) {
        newPiece();
        pieces.back().push_back(s.Wide ? 1 : 0);
      }
      pieces.back().push_back(static_cast<uint8_t>(c));
      if (s.Wide) pieces.back().push_back(static_cast<uint8_t>(c >> 8));
    }
    raw(s.Runs);
    raw(s.Far);
  }
  raw(tail);
  return pieces;
}

// The record with every piece attached, as a complete chain.
std::unique_ptr<TSSTRecord> WholeSst(const std::vector<std::vector<uint8_t>>& pieces) {
  auto sst = std::make_unique<TSSTRecord>(pieces[0]);
  TxBaseRecord* last = sst.get();
  for (size_t i = 1; i < pieces.size(); ++i) {
    last->AddContinue(std::make_unique<TContinueRecord>(0x3C, pieces[i]));
    last = last->Continue.get();
  }
  return sst;
}

// Gives the pieces after the first one at a time, as a loader reads them from the stream, and
// counts how many of them are alive at once.
class TPieceSource : public IContinueSource {
public:
  explicit TPieceSource(const std::vector<std::vector<uint8_t>>& pieces) : FPieces(pieces.begin() + 1, pieces.end()) {}
  std::unique_ptr<TContinueRecord> NextContinue() override {
    if (FNext == FPieces.size()) return nullptr;
    MostAlive = std::max(MostAlive, ++FAlive);
    return std::make_unique<TCounted>(FPieces[FNext++], FAlive);
  }
  int64_t BytesLeftBound() override {
    int64_t bytes = 0;
    for (size_t i = FNext; i < FPieces.size(); ++i) bytes += 4 + static_cast<int64_t>(FPieces[i].size());
    return bytes;
  }
  bool AllGiven() const { return FNext == FPieces.size(); }
  int MostAlive = 0;

private:
  struct TCounted : TContinueRecord {
    TCounted(std::vector<uint8_t> body, int& alive) : TContinueRecord(0x3C, std::move(body)), Alive(alive) {}
    ~TCounted() override { --Alive; }
    int& Alive;
  };
  std::vector<std::vector<uint8_t>> FPieces;
  size_t FNext = 0;
  int FAlive = 0;
};

// Everything the table keeps of each string of the file, in file order.
std::vector<std::string> Loaded(const TSST& sst) {
  std::vector<std::string> r;
  for (const TSSTEntry* e : sst.IndexData()) {
    std::string s = std::to_string(e->OptionFlags()) + ":";
    for (const char16_t c : e->Text()) s += std::to_string(c) + ",";
    for (const uint8_t b : e->RichText()) s += " r" + std::to_string(b);
    for (const uint8_t b : e->FarInfo()) s += " f" + std::to_string(b);
    r.push_back(s);
  }
  return r;
}

} // namespace

// A table read from pieces given one at a time keeps exactly what it keeps read from the whole
// chain, wherever the pieces split its strings (every byte of plain, two-byte, rich, phonetic and
// empty strings falls on a piece boundary at some size), holding only the pieces the string being
// read needs; after a bad string both keep the strings before it.
TEST(SSTTest, PiecesTakenOneAtATimeReadAsTheWholeChain) {
  const std::vector<uint8_t> runs{0, 0, 1, 0, 3, 0, 2, 0};
  const std::vector<TStored> kinds{
      {u"plain text"},
      {u""},
      {u"caf\u00e9"},
      {u"Z\u00fcrich \u20ac", true},
      {u"bold", false, runs},
      {u"kana", false, {}, {1, 2, 3, 4, 5, 6}},
      {u"\u4e2d\u6587 rich", true, runs, {9, 8, 7, 6}},
      {u"wide only Latin", true},
      {std::u16string(40, u'x')},
  };
  std::vector<TStored> strings;
  for (int round = 0; round < 6; ++round)
    for (TStored s : kinds) {
      // Half the rounds repeat the first's strings, half differ from them.
      if (round % 2 && !s.Text.empty()) s.Text += static_cast<char16_t>(u'0' + round);
      strings.push_back(s);
    }
  const struct {
    const char* Name;
    std::vector<uint8_t> Tail;
  } ends[] = {
      {"good", {}},
      {"a phonetic block of 2 GB", {1, 0, 0x04, 0xFF, 0xFF, 0xFF, 0x7F, 'b', 9}},
      {"characters past the last piece", {60, 0, 0, 'a', 'b'}},
      {"runs past the last piece", {1, 0, 0x08, 0xFF, 0xFF, 'a'}},
  };
  for (const auto& end : ends)
    for (size_t pieceSize = 3; pieceSize <= 48; ++pieceSize) {
      SCOPED_TRACE(std::string(end.Name) + ", pieces of " + std::to_string(pieceSize));
      const std::vector<std::vector<uint8_t>> pieces = SstPieces(strings, pieceSize, end.Tail);
      TSST whole, taken;
      bool wholeFailed = false, takenFailed = false;
      try {
        whole.Load(*WholeSst(pieces));
      } catch (const ESarvexException&) {
        wholeFailed = true;
      }
      TPieceSource source(pieces);
      TSSTRecord record(pieces[0], &source);
      try {
        taken.Load(record);
      } catch (const ESarvexException&) {
        takenFailed = true;
      }
      EXPECT_EQ(takenFailed, wholeFailed);
      EXPECT_EQ(wholeFailed, !end.Tail.empty());
      EXPECT_EQ(Loaded(taken), Loaded(whole));
      ASSERT_EQ(whole.IndexData().size(), strings.size());
      EXPECT_EQ(taken.Get_Count(), whole.Get_Count());
      // The longest string (runs and phonetic block included) spans some 100 bytes, twice that
      // bounded from its header; the table spans hundreds of pieces at the small sizes.
      if (end.Tail.empty()) EXPECT_LE(source.MostAlive, static_cast<int>(3 + 200 / (pieceSize - 1)));
      // The pieces left behind by a good table count in the bytes once taken.
      record.TakeRest();
      EXPECT_TRUE(source.AllGiven());
      int64_t bytes = -8;
      for (const std::vector<uint8_t>& p : pieces) bytes += static_cast<int64_t>(p.size());
      EXPECT_EQ(record.StringBytes(), bytes);
    }
  for (const TStored& s : strings) EXPECT_LE(2 * s.Text.size() + s.Runs.size() + s.Far.size(), 100u);
  EXPECT_GT(SstPieces(strings, 3).size(), 400u);
}

// A binary file's strings, loaded, are listed nowhere but in their block: the table holds no list
// of 90,000 pointers (0.72 MB) beside their entries and characters until a save needs one, and
// its mapped room is that of the entries and characters (rounded up by at most an eighth).
TEST(SSTTest, ALoadedTableKeepsNoListOfItsEntries) {
  constexpr uint32_t Count = 90'000;
  std::vector<std::string> strings;
  size_t recordBytes = 8;
  for (uint32_t i = 0; i < Count; ++i) {
    strings.push_back("Payee " + std::to_string(i / 26) + "/" + std::to_string(i % 26));
    recordBytes += 3 + strings.back().size();
  }
  // The heap in use, large blocks of their own included; the record read is let go before it is
  // measured again, so what remains is the table's.
  const auto heapBytes = [] {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
  };
  const int64_t heapBefore = heapBytes();
  const size_t mappedBefore = morvaine::runtime::TLargeBlock::MappedBytes();
  std::unique_ptr<TSSTRecord> record = RawSst(strings, 8224);
  for (int b = 0; b < 4; ++b) record->Data[4 + b] = static_cast<uint8_t>(Count >> (8 * b));
  TSST sst;
  sst.Load(*record);
  sst.ReleaseIndex();
  record.reset();
  ASSERT_EQ(sst.Get_Count(), static_cast<int32_t>(Count));
  const size_t needed = Count * sizeof(TSSTEntry) + recordBytes;
  EXPECT_LE(morvaine::runtime::TLargeBlock::MappedBytes() - mappedBefore, needed + needed / 8);
  EXPECT_LT(heapBytes() - heapBefore, 64 << 10);
  // Saved (each string shown by a cell), the strings keep the file's order, and a string added
  // after the load follows them.
  for (uint32_t i = 0; i < Count; ++i) sst.AttachToSST(static_cast<int32_t>(i));
  EXPECT_EQ(sst.AddString(u"Payee 7/7", {}), sst.IndexData()[7 * 26 + 7]);
  const TSSTEntry* added = sst.AddString(u"added", {});
  TSST reloaded;
  reloaded.Load(*Reread(Save(sst)));
  const std::vector<std::u16string> texts = Texts(reloaded);
  ASSERT_EQ(texts.size(), Count + 1);
  for (uint32_t i = 0; i < Count; i += 997) EXPECT_EQ(texts[i], Wide(strings[i])) << i;
  EXPECT_EQ(texts.back(), added->Text());
}

namespace {

// A written table read the way readers that decode each record's characters on their own read
// it: each string's text, the UTF-16 units of each of its pieces, and whether a 16-bit piece
// started or ended inside a surrogate pair. Also checks the EXTSST index against where the
// strings were found.
struct TPiecewise {
  std::vector<std::u16string> Texts;
  std::vector<std::vector<size_t>> Pieces;
  bool SplitPair = false;
};

bool WholePairs(std::u16string_view piece) {
  for (size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] >= 0xDC00 && piece[i] <= 0xDFFF) return false;
    if (piece[i] >= 0xD800 && piece[i] <= 0xDBFF && (i + 1 == piece.size() || piece[++i] < 0xDC00 || piece[i] > 0xDFFF))
      return false;
  }
  return true;
}

TPiecewise ReadPiecewise(const std::vector<uint8_t>& bytes) {
  const auto word = [&](size_t at) { return static_cast<size_t>(bytes.at(at) | (bytes.at(at + 1) << 8)); };
  std::vector<size_t> bodies; // where each SST or CONTINUE body starts
  size_t p = 0;
  for (; p + 4 <= bytes.size() && (p == 0 || word(p) == 0x3C); p += 4 + word(p + 2)) bodies.push_back(p + 4);
  const size_t extSst = p;
  EXPECT_EQ(word(extSst), 0xFFu);
  size_t rec = 0, pos = 8 + 4;
  const auto end = [&] { return bodies.at(rec) + word(bodies.at(rec) - 2); };
  const auto next = [&] { pos = bodies.at(++rec); };
  TPiecewise r;
  std::vector<size_t> at;
  const size_t count = word(4 + 4) | (word(4 + 6) << 16);
  for (size_t i = 0; i < count; ++i) {
    if (pos == end()) next(); // a string's header is never split
    at.push_back(pos);
    const size_t n = word(pos);
    const uint8_t flags = bytes.at(pos + 2);
    pos += 3;
    size_t skip = 0;
    if (flags & 0x08) {
      skip += 4 * word(pos);
      pos += 2;
    }
    if (flags & 0x04) {
      skip += word(pos) | (word(pos + 2) << 16);
      pos += 4;
    }
    bool wide = flags & 1;
    std::u16string text;
    r.Pieces.emplace_back();
    while (text.size() < n) {
      if (pos == end()) {
        next();
        wide = bytes.at(pos++) & 1;
      }
      const size_t take = std::min((end() - pos) / (wide ? 2 : 1), n - text.size());
      std::u16string piece;
      for (size_t c = 0; c < take; ++c)
        piece.push_back(wide ? static_cast<char16_t>(word(pos + 2 * c)) : bytes.at(pos + c));
      if (wide && !WholePairs(piece)) r.SplitPair = true;
      pos += take * (wide ? 2 : 1);
      text += piece;
      r.Pieces.back().push_back(take);
    }
    for (size_t left = skip; left > 0;) {
      if (pos == end()) next();
      const size_t take = std::min(left, end() - pos);
      pos += take;
      left -= take;
    }
    r.Texts.push_back(std::move(text));
  }
  // Each bucket points at its first string and at the record that holds it.
  const size_t perBucket = word(extSst + 4);
  for (size_t k = 0; k * perBucket < count && perBucket > 0; ++k) {
    const size_t entry = extSst + 6 + 8 * k;
    const size_t stringAt = word(entry) | (word(entry + 2) << 16);
    EXPECT_EQ(stringAt, at[k * perBucket]) << k;
    EXPECT_NE(std::find(bodies.begin(), bodies.end(), stringAt - word(entry + 4) + 4), bodies.end()) << k;
  }
  return r;
}

} // namespace

// A string whose surrogate pair would straddle the end of a record is cut before the pair, so
// the pair goes whole into the next CONTINUE record: at an even or odd room, after a narrow
// character, after an 8-bit first piece, and at the end of a CONTINUE record.
TEST(SSTTest, SurrogatePairsStayWholeInOneRecord) {
  const std::u16string smile = u"\U0001F600", pizza = u"\U0001F355";
  const auto repeat = [](std::u16string_view s, size_t n) {
    std::u16string r;
    for (size_t i = 0; i < n; ++i) r += s;
    return r;
  };
  struct Case {
    const char* Name;
    size_t Filler; // ASCII characters of a string before: the text's characters start with 8209 - Filler bytes of room
    std::u16string Text;
    std::vector<size_t> Pieces; // UTF-16 units in each record
  };
  const Case cases[] = {
      {"pair across an even room", 8167, repeat(smile, 30), {20, 40}},
      {"pair across an odd room", 8166, repeat(smile, 30), {20, 40}},
      {"pair ending at the room's end", 8169, repeat(smile, 30), {20, 40}},
      {"pair after a narrow character across the end", 8169, u"a" + repeat(smile, 30), {19, 42}},
      {"pair after a narrow character inside", 8167, u"a" + repeat(smile, 30), {21, 40}},
      {"8-bit first piece, pair across the continuation's end", 8167, std::u16string(100, u'a') + repeat(pizza, 3000),
       {42, 4110, 1948}},
      {"pairs across two continuations", 8169, repeat(smile, 5000), {20, 4110, 4110, 1760}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TSST sst;
    sst.AddString(std::u16string(c.Filler, u'x'), {});
    sst.AddString(c.Text, {});
    const std::vector<uint8_t> bytes = Save(sst);
    const TPiecewise read = ReadPiecewise(bytes);
    EXPECT_FALSE(read.SplitPair);
    ASSERT_EQ(read.Texts.size(), 2u);
    EXPECT_EQ(read.Texts[1], c.Text);
    EXPECT_EQ(read.Pieces[1], c.Pieces);
    TSST loaded;
    loaded.Load(*Reread(bytes));
    EXPECT_EQ(Texts(loaded), (std::vector<std::u16string>{std::u16string(c.Filler, u'x'), c.Text}));
  }
  // A table that another writer split between the halves of a pair loads the pair whole.
  TSSTRecord record({1, 0, 0, 0, 1, 0, 0, 0, 3, 0, 1, 'a', 0, 0x3D, 0xD8});
  record.AddContinue(std::make_unique<TContinueRecord>(0x3C, std::vector<uint8_t>{1, 0x00, 0xDE}));
  TSST split;
  split.Load(record);
  EXPECT_EQ(Texts(split), (std::vector<std::u16string>{u"a" + smile}));
}

// Tables of 600 payees such as "Café 12 😀🍕", one for each number of emoji from 0 to 15: every
// record's characters decode on their own, the sizes match the bytes and the EXTSST index finds
// each bucket's first string.
TEST(SSTTest, EmojiPayeesOfEveryLengthDecodeRecordByRecord) {
  for (size_t emoji = 0; emoji < 16; ++emoji) {
    SCOPED_TRACE(emoji);
    TSST sst;
    std::vector<std::u16string> added;
    for (int i = 0; i < 600; ++i) {
      std::u16string payee = u"Caf\u00E9 " + Wide(std::to_string(i)) + (emoji > 0 ? u" " : u"");
      for (size_t k = 0; k < emoji; ++k) payee += k % 2 == 0 ? u"\U0001F600" : u"\U0001F355";
      added.push_back(payee);
      sst.AddString(payee, {});
    }
    const TPiecewise read = ReadPiecewise(Save(sst));
    EXPECT_FALSE(read.SplitPair);
    EXPECT_EQ(read.Texts, added);
  }
}
