/*
 * Feeds hand-made record streams and sample workbooks to TXlsRecordLoader and checks what comes
 * back. Records packs ids and bodies into bytes, TLoaded wraps those in a compound file and opens
 * a loader on its "Workbook" stream, and the tests then pull records one by one. The loader works
 * one header ahead: ReadHeader must run once before the first load, and a load consumes the body
 * under RecordHeader and leaves the next record's header there. The position belongs to the shared
 * TOle2File, so a second loader that reads the same file has to go back to 0 and read the first
 * header again.
 */
#include "TestPaths.h"
#include "sarvex/xls/XlsRecordLoader.h"

#include <gtest/gtest.h>

#include "MissingRequirement.h"

#include <filesystem>
#include <fstream>

#include "CfbBuilder.h"
#include "runtime/Stream.h"
#include "sarvex/records/BOFRecord.h"
#include "sarvex/records/Biff8XFMap.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/core/Protection.h"
#include "sarvex/workbook/RCX.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/xls/EncryptionData.h"
#include "sarvex/xls/Ole2File.h"

using namespace sarvex;
using morvaine::runtime::TReadOnlyMemoryStream;

namespace {

// One record to be packed; its size field is taken from Body, so a test that needs a wrong size
// must cut or write the bytes itself.
struct TRec {
  uint16_t Id;
  std::vector<uint8_t> Body;
};

// Id and size are written as little-endian 16-bit words before the body, so {0x0042, {0xE4, 0x04}}
// becomes 42 00 02 00 E4 04. The size is cut to 16 bits, so a body must stay below 65536 bytes.
std::vector<uint8_t> Records(const std::vector<TRec>& recs) {
  std::vector<uint8_t> out;
  for (const TRec& r : recs) {
    const size_t n = r.Body.size();
    out.insert(out.end(), {uint8_t(r.Id), uint8_t(r.Id >> 8), uint8_t(n), uint8_t(n >> 8)});
    out.insert(out.end(), r.Body.begin(), r.Body.end());
  }
  return out;
}

// The version goes in bytes 0 and 1 and the substream type in bytes 2 and 3, low byte first; the
// other 12 bytes stay zero.
std::vector<uint8_t> Bof(uint16_t version, uint16_t type) {
  std::vector<uint8_t> b(16, 0);
  b[0] = uint8_t(version);
  b[1] = uint8_t(version >> 8);
  b[2] = uint8_t(type);
  b[3] = uint8_t(type >> 8);
  return b;
}

// A compound file whose "Workbook" stream holds the given bytes, opened with the loader on it
// and the first header read, as the workbook's loading loop does.
struct TLoaded {
  explicit TLoaded(std::vector<uint8_t> stream)
      : Cfb(test::BuildCfb({{u"Workbook", 2, std::move(stream)}}).Bytes), Input(Cfb), File(Input, false) {
    File.SelectStream(u"Workbook");
    Loader = std::make_unique<TXlsRecordLoader>(File, nullptr, nullptr, nullptr);
    Loader->ReadHeader();
  }
  // The order of these members matters: Input reads from Cfb and File from Input, and members are
  // built in the order declared and destroyed in reverse, so the loader goes first and the bytes
  // last.
  std::vector<uint8_t> Cfb;
  TReadOnlyMemoryStream Input;
  TOle2File File;
  std::unique_ptr<TXlsRecordLoader> Loader;
};

// ErrInternal stands for "nothing was thrown", so a test that expects another code also fails when
// the action succeeds. An exception of another type is not caught here and fails the test by
// itself.
XlsErr ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESarvexXlsAdapterException& e) {
    return e.ErrorCode();
  }
  return XlsErr::ErrInternal;
}

// Id and body size of the continuations in chain order; the record itself is left out, so a record
// without continuations gives an empty list.
std::vector<std::pair<int32_t, size_t>> ChainOf(const TxBaseRecord& rec) {
  std::vector<std::pair<int32_t, size_t>> out;
  for (const TxBaseRecord* c = rec.Continue.get(); c; c = c->Continue.get()) out.emplace_back(c->Id, c->Data.size());
  return out;
}

// The offset of 100 makes a mapped index easy to tell from a raw one: 15 becomes 115.
class TFixedMap : public IBiff8XFMap {
public:
  int32_t GetCellXF2007(int32_t biff8XF) const override { return biff8XF + 100; }
};

} // namespace

TEST(XlsRecordLoader, ContinuationRecordsAreChainedUnderTheirOwnIdsInStreamOrder) {
  TLoaded t(Records({{0x00FC, {1, 2, 3}},
                     {0x003C, {4}},
                     {0x087F, {5, 6}},
                     {0x089F, {}},
                     {0x0042, {0xE4, 0x04}},
                     {0x003C, {9}}}));
  std::unique_ptr<TxBaseRecord> sst = t.Loader->LoadxBaseRecord();
  EXPECT_EQ(sst->Id, 0x00FC);
  EXPECT_EQ(sst->Data, (std::vector<uint8_t>{1, 2, 3}));
  // The empty 0x089F record still takes its place in the chain, with size 0.
  EXPECT_EQ(ChainOf(*sst), (std::vector<std::pair<int32_t, size_t>>{{0x003C, 1}, {0x087F, 2}, {0x089F, 0}}));
  // Only CONTINUE-family ids are gathered; a record whose successor is not one has no chain.
  EXPECT_EQ(t.Loader->RecordHeader.Id, 0x0042);
  std::unique_ptr<TxBaseRecord> codepage = t.Loader->LoadxBaseRecord();
  EXPECT_EQ(ChainOf(*codepage).size(), 1u);
  // The CONTINUE record was read after the code page, yet the last id is that of the record that
  // owns the chain.
  EXPECT_EQ(t.Loader->Dispatcher().LastId(), 0x0042);
  // The end of the stream reads as an EOF header with an empty body.
  EXPECT_TRUE(t.Loader->Get_Eof());
  EXPECT_EQ(t.Loader->RecordHeader.Id, 0x000A);
  EXPECT_EQ(t.Loader->RecordHeader.Size, 0);
  // Loading at the end of the stream does not throw; it gives an EOF record, so a loop that waits
  // for id 0x000A ends even on a cut stream.
  std::unique_ptr<TxBaseRecord> eof = t.Loader->LoadxBaseRecord();
  EXPECT_EQ(eof->Id, 0x000A);
  EXPECT_TRUE(eof->Data.empty());
}

TEST(XlsRecordLoader, BytesAfterALastBodyAreTheNextHeaderOnlyWhenAllFourStand) {
  // The next header comes in the same read as a body when the stream holds it whole; fewer bytes
  // after the body read as the end of the stream, and the body is the same either way.
  for (size_t trailing = 0; trailing <= 5; ++trailing) {
    SCOPED_TRACE(trailing);
    std::vector<uint8_t> stream = Records({{0x0042, {0xE4, 0x04}}});
    // The added bytes are 5C 00 01 00 00, so four of them make a header of id 0x005C and size 1.
    // The body that header announces is absent, which does no harm until that record is loaded.
    for (size_t i = 0; i < trailing; ++i) stream.push_back(static_cast<uint8_t>(i == 0 ? 0x5C : i == 2 ? 1 : 0));
    TLoaded t(stream);
    std::unique_ptr<TxBaseRecord> codepage = t.Loader->LoadxBaseRecord();
    EXPECT_EQ(codepage->Data, (std::vector<uint8_t>{0xE4, 0x04}));
    if (trailing >= 4) {
      EXPECT_EQ(t.Loader->RecordHeader.Id, 0x005C);
      EXPECT_EQ(t.Loader->RecordHeader.Size, 1);
      // 4 bytes of header, 2 of body and 4 of the next header make 10; a fifth trailing byte stays
      // unread.
      EXPECT_EQ(t.File.Position(), 10);
    } else {
      EXPECT_EQ(t.Loader->RecordHeader.Id, 0x000A);
      EXPECT_EQ(t.Loader->RecordHeader.Size, 0);
    }
  }
}

TEST(XlsRecordLoader, RecordSizesAreCheckedBeforeTheBodyIsRead) {
  struct TCase {
    std::vector<uint8_t> Stream;
    XlsErr Expected;
  };
  std::vector<uint8_t> tooLong = Records({{0x0042, std::vector<uint8_t>(8234)}});
  std::vector<uint8_t> pastEnd = Records({{0x0042, {1, 2, 3, 4}}});
  // The header still announces 4 bytes, but the stream now holds 2 of them.
  pastEnd.resize(pastEnd.size() - 2);
  // A huge announced size in a tiny stream must not be read or allocated.
  std::vector<uint8_t> hugeSize = {0x42, 0x00, 0xFF, 0xFF, 1, 2};
  // The first record is valid and empty, so the error has to come from its continuation: the size
  // limit holds for chained records too.
  std::vector<uint8_t> continueTooLong = Records({{0x00FC, {}}, {0x003C, std::vector<uint8_t>(8234)}});
  // hugeSize announces 65535 bytes and is also longer than its stream. ErrExcelInvalid rather than
  // ErrEofReached shows that the size limit is checked before the end of the stream.
  for (const TCase& c : std::vector<TCase>{{tooLong, XlsErr::ErrExcelInvalid},
                                           {pastEnd, XlsErr::ErrEofReached},
                                           {hugeSize, XlsErr::ErrExcelInvalid},
                                           {continueTooLong, XlsErr::ErrExcelInvalid}}) {
    TLoaded t(c.Stream);
    EXPECT_EQ(ErrorOf([&] { t.Loader->LoadxBaseRecord(); }), c.Expected);
  }
  // 8233 bytes is the largest body accepted; the cases above use 8234, one more.
  TLoaded largest(Records({{0x0042, std::vector<uint8_t>(8233, 7)}, {0x000A, {}}}));
  EXPECT_EQ(largest.Loader->LoadxBaseRecord()->Data.size(), 8233u);
  EXPECT_EQ(largest.Loader->RecordHeader.Id, 0x000A);
}

TEST(XlsRecordLoader, TrailingZeroBytesReadAsARecordOfIdZero) {
  std::vector<uint8_t> stream = Records({{0x000A, {}}});
  stream.resize(stream.size() + 64, 0);
  TLoaded t(stream);
  t.Loader->LoadxBaseRecord();
  EXPECT_EQ(t.Loader->RecordHeader.Id, 0);
  // Zero padding is not the end of the stream for the loader, so a loop over a whole file must
  // also stop at id 0, as the corpus test below does.
  EXPECT_FALSE(t.Loader->Get_Eof());
}

TEST(XlsRecordLoader, BofRecordsAreCheckedForTheBiff8Version) {
  TLoaded t(Records({{0x0809, Bof(0x0600, 0x0010)}, {0x0042, {1, 2}}, {0x0809, Bof(0x0500, 0x0005)}}));
  std::unique_ptr<TBOFRecord> bof = t.Loader->LoadBOFRecord();
  ASSERT_TRUE(bof);
  EXPECT_EQ(bof->Get_BOFType(), 0x0010);
  // Another record is consumed and answers nothing.
  EXPECT_FALSE(t.Loader->LoadBOFRecord());
  EXPECT_EQ(t.Loader->Dispatcher().LastId(), 0x0042);
  // The version is tested when the BOF is loaded, not when its header is read: the previous call
  // had already moved on to this header without an error.
  EXPECT_EQ(ErrorOf([&] { t.Loader->LoadBOFRecord(); }), XlsErr::ErrFileIsNotSupported);
}

TEST(XlsRecordLoader, UnsupportedSheetKeepsEveryRecordAndNestedSubstreams) {
  TLoaded t(Records({{0x0809, Bof(0x0600, 0x0100)},
                     {0x00FC, {1}},
                     {0x003C, {2}},
                     {0x0809, Bof(0x0600, 0x0020)},
                     {0x1002, {3}},
                     {0x000A, {}},
                     {0x000A, {}},
                     {0x0042, {4, 5}}}));
  ASSERT_TRUE(t.Loader->LoadBOFRecord());
  std::vector<std::unique_ptr<TBaseRecord>> list;
  // The level counts open substreams. It starts at 1 because the sheet's own BOF is already read;
  // the nested BOF raises it to 2, and the two EOF records bring it to 1 and then 0.
  int32_t level = 1;
  while (level > 0) t.Loader->LoadUnsupportedRecord(list, level);
  std::vector<int32_t> ids;
  for (const auto& r : list) ids.push_back(r->Get_GetId());
  // The CONTINUE record is an entry of its own here, not chained to 0x00FC. The nested BOF and
  // both EOF records are kept, while the sheet's BOF, loaded before the loop, is not in the list.
  EXPECT_EQ(ids, (std::vector<int32_t>{0x00FC, 0x003C, 0x0809, 0x1002, 0x000A, 0x000A}));
  EXPECT_EQ(t.Loader->RecordHeader.Id, 0x0042);

  // A stream that ends inside the sheet is closed by synthetic EOF records.
  TLoaded cut(Records({{0x0809, Bof(0x0600, 0x0100)}, {0x0809, Bof(0x0600, 0x0020)}}));
  ASSERT_TRUE(cut.Loader->LoadBOFRecord());
  list.clear();
  level = 1;
  // The guard ends the loop after 10 records, so a level that failed to reach 0 would fail the
  // test instead of hanging it.
  for (int guard = 0; level > 0 && guard < 10; ++guard) cut.Loader->LoadUnsupportedRecord(list, level);
  EXPECT_EQ(level, 0);
  // The nested BOF and two EOF records, one for each open level.
  EXPECT_EQ(list.size(), 3u);

  // A nested BOF has its version checked as well, even though the records of such a sheet are kept
  // without being interpreted.
  TLoaded old(Records({{0x0809, Bof(0x0500, 0x0020)}}));
  level = 1;
  EXPECT_EQ(ErrorOf([&] { old.Loader->LoadUnsupportedRecord(list, level); }), XlsErr::ErrFileIsNotSupported);
}

TEST(XlsRecordLoader, CellPositionComesFromTheBodyThroughTheXFMap) {
  TLoaded t(Records({{0x0203, {7, 1, 3, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, {0x0201, {2, 0}}, {0x0201, {}}}));
  TRCX rcx;
  std::vector<uint8_t> body;
  std::unique_ptr<TContinueRecord> chain;
  t.Loader->ProcessHeader(&rcx, body, chain);
  // ProcessHeader sets just the row, from the first two bytes: 7 + 1 * 256 = 263, or 0x0107.
  // LoadRCX then takes column and XF from the same body.
  EXPECT_EQ(rcx.Row, 0x0107);
  t.Loader->LoadRCX(&rcx, body);
  EXPECT_EQ(rcx.Col, 3);
  EXPECT_EQ(rcx.XF, 15);
  TFixedMap map;
  // This loader needs no ReadHeader, because LoadRCX works on the body passed to it. The loader in
  // t has no map and left the XF at 15.
  TXlsRecordLoader mapped(t.File, &map, nullptr, nullptr);
  mapped.LoadRCX(&rcx, body);
  EXPECT_EQ(rcx.XF, 115);
  // Bodies too short for a position give row 0 and are refused as cells.
  for (int i = 0; i < 2; ++i) {
    // A value other than 0, so that the check below proves the row was written. The first body,
    // {2, 0}, holds a whole row word and still gives 0.
    rcx.Row = 9;
    t.Loader->ProcessHeader(&rcx, body, chain);
    EXPECT_EQ(rcx.Row, 0);
    EXPECT_EQ(ErrorOf([&] { t.Loader->LoadRCX(&rcx, body); }), XlsErr::ErrExcelInvalid);
  }
}

// Every BIFF8 workbook of the sample corpus reads through record by record: each sheet's BOF
// stands where its BOUNDSHEET record says, and there are as many sheet substreams as BOUNDSHEETs.
TEST(XlsRecordLoader, CorpusWorkbooksReadThroughToTheirSheets) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(morvaine::test::CorpusDir()) / "xls";
  if (!fs::exists(dir)) MORVAINE_SKIP_MISSING() << "no corpus";
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TReadOnlyMemoryStream input(bytes);
    std::unique_ptr<TOle2File> file;
    try {
      file = std::make_unique<TOle2File>(input, false);
    } catch (const ESarvexException&) {
      continue; // not a compound file
    }
    if (file->NotXls97() || !file->SelectStream(u"Workbook", true)) continue;
    SCOPED_TRACE(entry.path().filename().string());
    TXlsRecordLoader loader(*file, nullptr, nullptr, nullptr);
    loader.ReadHeader();
    std::vector<int64_t> sheetPositions, bofPositions;
    bool biff8 = true, encrypted = false;
    try {
      while (!loader.Get_Eof() && loader.RecordHeader.Id != 0) {
        // The header is already read, so the record itself starts 4 bytes before the position;
        // BOUNDSHEET gives the position of that start.
        const int64_t at = file->Position() - 4;
        std::unique_ptr<TBOFRecord> bof = loader.LoadBOFRecord();
        if (!bof) continue;
        if (bof->Get_BOFType() == TBOFRecord::Globals) {
          // Runs to the EOF of the globals. No encryption data was given to the loader, so a file
          // with a 0x002F record has undecoded bodies and is left out of the comparison below.
          for (std::unique_ptr<TxBaseRecord> r; (r = loader.LoadxBaseRecord())->Id != 0x000A;) {
            if (r->Id == 0x002F) encrypted = true;
            if (r->Id == 0x0085 && r->Data.size() >= 4) sheetPositions.push_back(r->GetCardinal(0));
          }
          continue;
        }
        bofPositions.push_back(at);
        std::vector<std::unique_ptr<TBaseRecord>> records;
        // Reads up to the EOF that matches this sheet's BOF, so the BOF of a chart nested in the
        // sheet is not counted as a sheet.
        for (int32_t level = 1; level > 0;) loader.LoadUnsupportedRecord(records, level);
      }
    } catch (const ESarvexXlsAdapterException& e) {
      // An unsupported version is the one error accepted from a sample; any other code fails the
      // test.
      EXPECT_EQ(e.ErrorCode(), XlsErr::ErrFileIsNotSupported);
      biff8 = false;
    }
    if (!biff8 || encrypted) continue;
    // Compares order as well as values: the substreams must follow one another as their BOUNDSHEET
    // records do.
    EXPECT_EQ(bofPositions, sheetPositions);
    ++checked;
  }
  // Skipped files do not fail, so this floor keeps the test from passing with hardly any workbook
  // compared.
  EXPECT_GE(checked, 40);
}

namespace {

// Adds the low byte of each byte's stream position, so that tests see which bytes were decoded
// and at which positions.
class TPositionEngine : public TEncryptionEngine {
public:
  bool CheckHash(std::u16string_view) override { return true; }
  std::vector<uint8_t> Decode(std::span<const uint8_t> data, int32_t start, int64_t position, int32_t count,
                              int32_t) override {
    // Bytes outside start to start + count come back as 0, not as a copy of the input, so clear
    // bytes expected in a result must have been kept by the loader.
    std::vector<uint8_t> out(data.size(), 0);
    for (int32_t i = 0; i < count; ++i) out[start + i] = static_cast<uint8_t>(data[start + i] + position + i);
    return out;
  }
  std::vector<uint8_t> Encode(std::span<const uint8_t> data, int32_t, int64_t, int32_t, int32_t) override {
    return {data.begin(), data.end()};
  }
  uint16_t Encode(uint16_t value, int32_t, int64_t) override { return value; }
  uint32_t Encode(uint32_t value, int32_t, int64_t) override { return value; }
  void EncodeInPlace(uint8_t*, int32_t, int64_t, int32_t) override {}
  std::vector<uint8_t> GetFilePassRecord() const override { return {}; }
  int32_t GetFilePassRecordLen() const override { return 0; }
};

} // namespace

TEST(XlsRecordLoader, EncryptedBodiesAreDecodedButBofInterfaceHeaderAndSheetPositions) {
  // Positions: BOF body at 4, INTERFACEHDR body at 24, BOUNDSHEET body at 30, CONTINUE body at 44,
  // CODEPAGE body at 49.
  TLoaded t(Records({{0x0809, Bof(0x0600, 0x0005)},
                     {0x00E1, {0xB0, 0x04}},
                     {0x0085, {1, 2, 3, 4, 0, 0, 1, 0, 'A', 0}},
                     {0x003C, {0}},
                     {0x0042, {0, 0}}}));
  TEncryptionData encryption;
  encryption.Engine = std::make_unique<TPositionEngine>();
  TXlsRecordLoader loader(t.File, nullptr, nullptr, &encryption);
  // The loader inside t has already read the first header, so the stream is rewound for this one.
  t.File.SetPosition(0);
  loader.ReadHeader();
  EXPECT_EQ(loader.LoadBOFRecord()->Data, Bof(0x0600, 0x0005));
  EXPECT_EQ(loader.LoadxBaseRecord()->Data, (std::vector<uint8_t>{0xB0, 0x04}));
  std::unique_ptr<TxBaseRecord> sheet = loader.LoadxBaseRecord();
  // The first four bytes, the sheet's position, stay as stored. The rest begin at position 34: 0 +
  // 34, 0 + 35, 1 + 36, 0 + 37, 'A' + 38 and 0 + 39.
  EXPECT_EQ(sheet->Data, (std::vector<uint8_t>{1, 2, 3, 4, 34, 35, 37, 37, 'A' + 38, 39}));
  ASSERT_TRUE(sheet->Continue);
  // A continuation is decoded at its own position, 44, and not as if it followed on from the body
  // before it.
  EXPECT_EQ(sheet->Continue->Data, (std::vector<uint8_t>{44}));
  EXPECT_EQ(loader.LoadxBaseRecord()->Data, (std::vector<uint8_t>{49, 50}));
}

// The password a handler gave for an encrypted file stays in the protection settings once the
// whole file is read, so saving it again encrypts it again; a failed read leaves them alone.
TEST(XlsRecordLoader, PasswordThatOpenedTheFileIsKeptForTheNextSave) {
  const std::filesystem::path file =
      std::filesystem::path(morvaine::test::CorpusDir()) / "xls" / "sheetjs-password_2002_40_xor.xls";
  if (!std::filesystem::exists(file)) MORVAINE_SKIP_MISSING() << "no corpus";
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const std::u16string given : {u"password", u"wrong"}) {
    TReadOnlyMemoryStream input(bytes);
    TOle2File ole(input, false);
    ASSERT_TRUE(ole.SelectStream(u"Workbook"));
    TProtection protection(nullptr);
    // The handler answers with the password of this round, the right one first and then a wrong
    // one.
    protection.OnPassword = [&](TSarvexObject*, TOnPasswordEventArgs& e) { e.Password = given; };
    TEncryptionData encryption(&protection);
    TWorkbookGlobals globals;
    globals.InitBiff8X();
    TXlsRecordLoader loader(ole, globals.XFMap.get(), globals.SST.get(), &encryption, &globals);
    loader.ReadHeader();
    ASSERT_TRUE(loader.LoadBOFRecord());
    try {
      while (!loader.Dispatcher().EOFRead()) loader.LoadRecord(nullptr, true);
      loader.FinishLoading();
    } catch (const ESarvexXlsAdapterException&) {
      // A failure is accepted for the wrong password alone; if the right one throws, this check
      // fails.
      EXPECT_EQ(given, u"wrong");
    }
    // After the wrong password the setting must still be empty, as it was before the read.
    EXPECT_EQ(protection.OpenPassword(), given == u"password" ? u"password" : u"");
  }
  // A file in the clear changes nothing.
  TLoaded plain(Records({{0x0809, Bof(0x0600, 0x0005)}, {0x000A, {}}}));
  TProtection protection(nullptr);
  protection.Set_OpenPassword(u"kept");
  TEncryptionData encryption(&protection);
  TXlsRecordLoader loader(plain.File, nullptr, nullptr, &encryption);
  plain.File.SetPosition(0);
  loader.ReadHeader();
  while (!loader.Get_Eof()) loader.LoadxBaseRecord();
  loader.FinishLoading();
  EXPECT_EQ(protection.OpenPassword(), u"kept");
}

TEST(XlsRecordLoader, ChartAndDrawingRecordsAreReturnedNotPlaced) {
  TLoaded t(Records({{0x1002, {7, 0, 1, 2}},
                     {0x003C, {3}},
                     {0x005D, {0x15, 0, 0x12, 0}},
                     {0x0203, {1, 0, 2, 0, 0x0F, 0}},
                     {0x01B6, {0x12, 2}},
                     {0x003C, {'h', 'i'}}}));
  // A chart record keeps its body and continuation; rcx gets its first word as the row.
  TRCX rcx;
  // The result is typed as the base record, so the cast below is needed to reach the raw body and
  // the chain.
  std::unique_ptr<TBaseRecord> chart = t.Loader->LoadChartRecord(&rcx);
  auto* raw = dynamic_cast<TxBaseRecord*>(chart.get());
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->Id, 0x1002);
  EXPECT_EQ(raw->Data, (std::vector<uint8_t>{7, 0, 1, 2}));
  EXPECT_EQ(ChainOf(*raw), (std::vector<std::pair<int32_t, size_t>>{{0x003C, 1}}));
  EXPECT_EQ(rcx.Row, 7);
  EXPECT_EQ(t.Loader->Dispatcher().LastId(), 0x1002);
  // OBJ and TXO come back with their continuations; any other record is consumed.
  std::unique_ptr<TBaseRecord> obj = t.Loader->LoadDrawingRecord();
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->Get_GetId(), 0x005D);
  // A cell record is read past and gives null. Null therefore does not mean the end of the stream,
  // and the next call goes on with the TXO record.
  EXPECT_EQ(t.Loader->LoadDrawingRecord(), nullptr);
  EXPECT_EQ(t.Loader->Dispatcher().LastId(), 0x0203);
  std::unique_ptr<TBaseRecord> txo = t.Loader->LoadDrawingRecord();
  ASSERT_NE(txo, nullptr);
  EXPECT_EQ(txo->Get_GetId(), 0x01B6);
  // The text "hi" stays in the CONTINUE record chained to the TXO and is not merged into its body.
  EXPECT_EQ(ChainOf(dynamic_cast<TxBaseRecord&>(*txo)).size(), 1u);
  EXPECT_TRUE(t.Loader->Get_Eof());
}
