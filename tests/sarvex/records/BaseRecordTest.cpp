/*
 * Checks how a raw record and the continuation pieces hung behind it are saved, measured, cloned,
 * freed and read. Bodies are filled with counting bytes, so a byte that comes back shows which
 * piece and offset it was taken from. A record owns its next piece through Continue, and a reader
 * walks that chain by moving a record pointer and a position together. When the chain runs out,
 * the reader can ask a loader for another record, which the fake loader serves from a queue. The
 * last tests cover the BitOps helpers and the defaults of the loader base class.
 */
#include "sarvex/records/BaseRecord.h"

#include <gtest/gtest.h>

#include <functional>

#include "RecordingStream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/BaseRecordLoader.h"
#include "sarvex/records/BOFRecord.h"
#include "sarvex/workbook/Cell.h"
#include "sarvex/workbook/RCX.h"
#include "sarvex/records/SaveData.h"
#include "../core/ErrorOf.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

using sarvex::test::ErrorOf;

namespace {

// Values wrap at 256, so Bytes(8224, 0) repeats 0 to 255 over and over.
std::vector<uint8_t> Bytes(size_t n, uint8_t first) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
  return v;
}

// A record with two continuation pieces.
std::unique_ptr<TxBaseRecord> Chain(size_t a, size_t b, size_t c) {
  auto rec = std::make_unique<TxBaseRecord>(0x00FC, Bytes(a, 0));
  rec->AddContinue(std::make_unique<TContinueRecord>(0x003C, Bytes(b, 100)));
  // The third piece hangs on the second, not on the head, because a record that already has a
  // continuation refuses another.
  rec->Continue->AddContinue(std::make_unique<TContinueRecord>(0x003C, Bytes(c, 200)));
  return rec;
}

TSaveData NoSaveData() { return TSaveData(0, nullptr, nullptr, nullptr, 0); }

// Hands out the queued records front first and passes their ownership to the caller. An empty
// queue answers null, meaning there is nothing more to read.
class TFakeLoader : public TBaseRecordLoader {
public:
  std::vector<std::unique_ptr<TxBaseRecord>> Queue;
  int32_t Get_GridSize() const override { return 0; }
  void LoadUnsupportedRecord() override {}
  void ReadHeader() override {}
  std::unique_ptr<TxBaseRecord> LoadxBaseRecord() override {
    if (Queue.empty()) return nullptr;
    auto r = std::move(Queue.front());
    Queue.erase(Queue.begin());
    return r;
  }
  std::unique_ptr<TBOFRecord> LoadBOFRecord() override { return nullptr; }
  std::unique_ptr<TBaseRecord> LoadChartRecord(TRCX*) override { return nullptr; }
  std::unique_ptr<TBaseRecord> LoadDrawingRecord() override { return nullptr; }
  TEncryptionData* Encryption() override { return nullptr; }
  // What the sheet form of LoadRecord passed on.
  std::vector<std::pair<TRCX*, bool>> Loads;
  // Declaring this overload hides the one-argument form of the base, so the using line below has
  // to bring it back.
  void LoadRecord(TRCX* rcx, bool inGlobals) override { Loads.emplace_back(rcx, inGlobals); }
  using TBaseRecordLoader::LoadRecord;
};

} // namespace

TEST(BaseRecordTest, SavesEveryPieceAndMeasuresWhatItWrites) {
  TSaveData save = NoSaveData();
  {
    TRecordingStream out;
    TxBaseRecord empty(0x0001, {});
    empty.SaveToStream(out, save, 0);
    // An empty body still gets its four header bytes: id 1 and length 0, both low byte first.
    EXPECT_EQ(out.Bytes, (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(empty.TotalSize(), 4);
  }
  TRecordingStream out;
  const auto rec = Chain(8224, 100, 0);
  rec->SaveToStream(out, save, 0);
  // The 12 is three headers of 4 bytes; the empty last piece has one too.
  EXPECT_EQ(rec->TotalSize(), 8224 + 100 + 12);
  EXPECT_EQ(rec->TotalSizeNoHeaders(), 8224 + 100);
  EXPECT_EQ(static_cast<int32_t>(out.Bytes.size()), rec->TotalSize());
  // Headers of the three records, in order.
  EXPECT_EQ(out.Bytes[0] | (out.Bytes[1] << 8), 0x00FC);
  EXPECT_EQ(out.Bytes[2] | (out.Bytes[3] << 8), 8224);
  // The second header starts at 4 + 8224 = 8228, its data at 8232, and the third header at 8232 +
  // 100 = 8332.
  EXPECT_EQ(out.Bytes[8228] | (out.Bytes[8229] << 8), 0x003C);
  EXPECT_EQ(out.Bytes[8230] | (out.Bytes[8231] << 8), 100);
  EXPECT_EQ(out.Bytes[8232], 100);
  EXPECT_EQ(out.Bytes[8332] | (out.Bytes[8333] << 8), 0x003C);
  EXPECT_EQ(out.Bytes[8334] | (out.Bytes[8335] << 8), 0);
}

TEST(BaseRecordTest, LongChainsAreMeasuredCopiedAndFreed) {
  auto rec = std::make_unique<TxBaseRecord>(0x00EC, Bytes(4, 0));
  TxBaseRecord* tail = rec.get();
  // With this many pieces, one nested call per piece could exhaust the stack, so measuring,
  // cloning and freeing all have to cope with great depth. Appending at the tail keeps the setup
  // itself linear.
  for (int i = 0; i < 200000; ++i) {
    tail->AddContinue(std::make_unique<TContinueRecord>(0x003C, Bytes(1, 0)));
    tail = tail->Continue.get();
  }
  // The head takes 4 + 4 bytes and each piece 4 + 1.
  EXPECT_EQ(rec->TotalSize(), 8 + 200000 * 5);
  auto copy = TBaseRecord::Clone(rec.get(), nullptr);
  EXPECT_EQ(copy->TotalSize(), rec->TotalSize());
  rec.reset();
  copy.reset();
}

TEST(BaseRecordTest, ClonesShareNothing) {
  EXPECT_EQ(TBaseRecord::Clone(nullptr, nullptr), nullptr);
  const auto source = Chain(10, 5, 3);
  auto copy = TBaseRecord::Clone(source.get(), nullptr);
  auto* raw = dynamic_cast<TxBaseRecord*>(copy.get());
  ASSERT_NE(raw, nullptr);
  // One byte is changed in each of the three pieces, since a copy could be deep at the head and
  // still share what follows.
  raw->Data[0] = 99;
  raw->Continue->Data[0] = 99;
  raw->Continue->Continue->Data[0] = 99;
  EXPECT_EQ(source->Data[0], 0);
  EXPECT_EQ(source->Continue->Data[0], 100);
  EXPECT_EQ(source->Continue->Continue->Data[0], 200);
  EXPECT_EQ(raw->Continue->Id, 0x003C);
  // The copied head already has a continuation, so a second one is refused.
  EXPECT_EQ(ErrorOf([&] { raw->AddContinue(std::make_unique<TContinueRecord>(0x3C, Bytes(1, 0))); }),
            u"Sarvex: Internal Error.");
}

TEST(BaseRecordTest, AccessorsStayInsideTheBody) {
  TxBaseRecord rec(1, {0x34, 0x12, 0xFF, 0xFF, 0xFF, 0x80});
  EXPECT_EQ(rec.GetWord(0), 0x1234);
  EXPECT_EQ(rec.GetInt16(2), -1);
  // The bytes FF FF FF 80 have the top bit set; the result is still positive because it comes back
  // in a wider signed type.
  EXPECT_EQ(rec.GetCardinal(2), 0x80FFFFFFLL);
  // The body has six bytes. A word at 5 would need byte 6, and so would four bytes from 3 or three
  // bytes from 4.
  EXPECT_THROW(rec.GetWord(5), ERangeError);
  EXPECT_THROW(rec.GetCardinal(3), ERangeError);
  EXPECT_THROW(rec.SetWord(-1, 0), ERangeError);
  std::vector<uint8_t> part;
  EXPECT_THROW(rec.GetArray(4, 3, part), ERangeError);
  // Only the low 32 bits are stored, so 0x100000001 reads back as 1.
  rec.SetCardinal(2, 0x1'0000'0001LL);
  EXPECT_EQ(rec.GetCardinal(2), 1);
}

TEST(BaseRecordTest, ReadMemAcrossPieces) {
  auto rec = Chain(20, 15, 0);
  TxBaseRecord* at = rec.get();
  int32_t pos = 16;
  std::vector<uint8_t> dest(10);
  // Four bytes, 16 to 19, are left in the head, so the other six come from the second piece. Both
  // the record pointer and the position move along with the read.
  BitOps::ReadMem(at, pos, dest);
  EXPECT_EQ(dest, (std::vector<uint8_t>{16, 17, 18, 19, 100, 101, 102, 103, 104, 105}));
  EXPECT_EQ(at, rec->Continue.get());
  EXPECT_EQ(pos, 6);
  // Nothing to read at the very end of a piece leaves both where they are.
  pos = 15;
  std::vector<uint8_t> none;
  BitOps::ReadMem(at, pos, none, 0, 0, nullptr);
  EXPECT_EQ(at, rec->Continue.get());
  EXPECT_EQ(pos, 15);
  // The empty last piece gives nothing more.
  std::vector<uint8_t> one(1);
  EXPECT_EQ(ErrorOf([&] { BitOps::ReadMem(at, pos, one); }), u"Error reading record");
}

TEST(BaseRecordTest, ReadMemTakesFurtherPiecesFromTheLoader) {
  TFakeLoader loader;
  std::vector<uint8_t> picture(20, 0);
  picture[14] = 7;
  picture[15] = 8;
  // The queued record has the same id as the head, so it is taken as a continuation. Its data
  // counts from offset 14: the read takes 15 from the head, then 7 and 8 from offsets 14 and 15,
  // and stops at position 16.
  loader.Queue.push_back(std::make_unique<TxBaseRecord>(0x0866, picture));
  TxBaseRecord head(0x0866, Bytes(16, 0));
  TxBaseRecord* at = &head;
  int32_t pos = 15;
  uint8_t dest[3];
  BitOps::ReadMem(at, pos, dest, 0, 3, &loader);
  EXPECT_EQ(dest[0], 15);
  EXPECT_EQ(dest[1], 7);
  EXPECT_EQ(dest[2], 8);
  // The record fetched from the loader now belongs to the head as its continuation.
  EXPECT_EQ(at, head.Continue.get());
  EXPECT_EQ(pos, 16);
  // A record of another kind does not continue this one.
  loader.Queue.push_back(std::make_unique<TxBaseRecord>(0x0005, Bytes(4, 0)));
  TxBaseRecord other(0x0866, Bytes(2, 0));
  at = &other;
  // The position is already at the end of the body, so even one byte has to come from the loader.
  pos = 2;
  EXPECT_EQ(ErrorOf([&] { BitOps::ReadMem(at, pos, dest, 0, 1, &loader); }), u"Error reading record");
}

TEST(BaseRecordTest, IncWordAndComparisons) {
  std::vector<uint8_t> body = {0xFE, 0xFF};
  // The word goes from 65534 to 65535, which is still allowed. The next step would give 65536; the
  // message counts from one and so names 65537 and 65536. A refused step leaves the word as it
  // was.
  BitOps::IncWord(body, 0, 1, 65535, XlsErr{49});
  EXPECT_EQ(BitOps::GetWord(body, 0), 65535);
  EXPECT_EQ(ErrorOf([&] { BitOps::IncWord(body, 0, 1, 65535, XlsErr{49}); }),
            u"Too many rows (65537): The maximum number of rows supported by this file format is 65536.");
  EXPECT_EQ(BitOps::GetWord(body, 0), 65535);
  int32_t col = 3;
  // 3 - 4 is -1, which the message reports as 0 columns, again counting from one.
  EXPECT_EQ(ErrorOf([&] { BitOps::IncWord(col, -4, 255, XlsErr{50}); }),
            u"Too many columns (0): The maximum number of columns supported by this file format is 256.");
  EXPECT_EQ(col, 3);

  // Length decides before content: a is shorter than b and sorts first although its bytes are
  // larger. Bytes count only at equal length, as with a and c. A null pointer with length 0 acts
  // as an empty block.
  const uint8_t a[] = {9, 9}, b[] = {0, 0, 0}, c[] = {9, 8};
  struct TCase {
    const uint8_t* P1;
    int32_t L1;
    const uint8_t* P2;
    int32_t L2;
    int32_t Expected;
  };
  for (const TCase& t : {TCase{a, 2, b, 3, -1}, TCase{b, 3, a, 2, 1}, TCase{a, 2, c, 2, 1}, TCase{a, 2, a, 2, 0},
                         TCase{nullptr, 0, a, 2, -1}, TCase{nullptr, 0, a, 0, 0}, TCase{a, 2, nullptr, 0, 1}})
    EXPECT_EQ(BitOps::CompareMemOrdinal(t.P1, t.L1, t.P2, t.L2), t.Expected);
  EXPECT_TRUE(BitOps::CompareMem(nullptr, 0, nullptr, 0));
  EXPECT_TRUE(BitOps::CompareMem(std::span<const uint8_t>(c, 1), std::span<const uint8_t>(b, 3), 3) == false);
  // The sum is clamped to the range: 15 comes down to 12, and -5 comes up to 0.
  EXPECT_EQ(BitOps::GetIncMaxMin(5, 10, 12, 0), 12);
  EXPECT_EQ(BitOps::GetIncMaxMin(5, -10, 12, 0), 0);
  const bool flags[] = {true, false, true};
  // The first flag is the lowest bit, so true, false, true gives 1 + 4.
  EXPECT_EQ(BitOps::GetBool(flags), 5);
}

TEST(BaseRecordLoaderTest, SlotsALoaderNeedNotFillDoNothingOrRefuse) {
  TFakeLoader loader;
  EXPECT_TRUE(loader.HasMultipleSheets());
  TCoreWorkbookLoader workbookLoader;
  loader.SetWorkbookLoader(&workbookLoader);
  loader.SetWorkbookLoader(nullptr);
  // These calls return nothing to compare; the test passes if none of them throws.
  loader.PushCurrentSheet(nullptr);
  loader.PopCurrentSheet();
  loader.EndReadingConditionalFormats();
  // The sheet form of LoadRecord reads a record outside the globals.
  TRCX rcx;
  loader.LoadRecord(&rcx);
  ASSERT_EQ(loader.Loads.size(), 1u);
  EXPECT_EQ(loader.Loads[0], std::make_pair(&rcx, false));
  // Chart cells need a loader that reads charts.
  EXPECT_EQ(ErrorOf([&] { loader.LoadCellForChartRecord(&rcx); }), u"Sarvex: Internal Error");
}
