/*
 * Pins the bytes written by workbook-level and page setup records, and what their getters and
 * setters do to the stored body. A record reaches a test by its constructor, by a static
 * SaveRecord captured with Writer, or from raw body bytes through Loaded. Captured bytes start
 * with a four-byte header, which Body strips when offsets are counted from the body. The tests
 * share no state, but inside one test the setters run in sequence on one record, so moving a line
 * changes what later expectations see.
 */
#include <gtest/gtest.h>

#include <functional>

#include "RecordingStream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/BoundSheetRecord.h"
#include "sarvex/records/OtherRecords.h"
#include "sarvex/records/PageSetupRecords.h"
#include "sarvex/records/ProtectionRecords.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/records/WorkbookSettingsRecords.h"
#include "../core/ErrorOf.h"
#include "WrittenRecord.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_SettingsRecordsTest {

using namespace sarvex;
using sarvex::test::TRecordingStream;

using sarvex::test::Written;
using sarvex::test::XlsErrorOf;

namespace {

using Bytes = std::vector<uint8_t>;

// Gives the callback a fresh stream and returns what it left there, header included. An empty
// result therefore means that the writer chose to write no record at all.
Bytes Writer(const std::function<void(IDataStream&)>& write) {
  TRecordingStream stream;
  write(stream);
  return stream.Bytes;
}

// Builds R as if its body had just been read from a file, without the four header bytes. The empty
// continue pointer has to be a named variable, because a unique_ptr can't be copied into the
// constructor's argument.
template <class R>
R Loaded(Bytes body) {
  std::unique_ptr<TContinueRecord> none;
  return R(R::RecordId, std::move(body), none);
}

// Drops the record id and the body length, two bytes each. The record must hold at least those
// four bytes, or begin() + 4 would point past its end.
Bytes Body(const Bytes& record) { return Bytes(record.begin() + 4, record.end()); }

} // namespace

// Every record of the default empty workbook that these classes own, byte for byte, written
// either from a record built as the model builds it or by the model's value writers.
TEST(SettingsRecordsTest, EmptyWorkbookRecordsAreWrittenByteForByte) {
  // The four values come back in the expected WINDOW1 bytes in little-endian order: 480 is 0x01E0
  // and is written as E0 01, 19980 is 0x4E0C and is written as 0C 4E.
  TWindow1Record window;
  window.Set_xWin(480);
  window.Set_yWin(135);
  window.Set_dxWin(19980);
  window.Set_dyWin(12660);
  TSetupRecord setup;
  // The word at offset 10 is 0x0004, the flag that says the printer fields were never set. The
  // scale word at offset 2 holds 255 here, which the getter below must not report.
  setup.Data = {0x00, 0x00, 0xFF, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  const Bytes boundSheet = Written(TBoundSheetRecord(0, u"Sheet1", 0x0655));
  // Each expected value is a whole record: id, body length, body, the numbers low byte first.
  // BOUNDSHEET shows the sum: four bytes of position, two of options, a count, a character flag
  // and six letters make 14, or 0x0E. PRECISION is stored inverted, so false is written as 1.
  const struct {
    const char* name;
    Bytes actual;
    Bytes expected;
  } cases[] = {
      {"INTERFACEHDR", Written(Loaded<TInterfaceHdrRecord>({0xB0, 0x04})), {0xE1, 0x00, 0x02, 0x00, 0xB0, 0x04}},
      {"INTERFACEEND", Written(TInterfaceEndRecord(0x00E2, {})), {0xE2, 0x00, 0x00, 0x00}},
      {"CODEPAGE", Written(TCodePageRecord(0x0042, {0xB0, 0x04})), {0x42, 0x00, 0x02, 0x00, 0xB0, 0x04}},
      {"EXCEL9FILE", Written(TExcel9FileRecord(0x01C0, {})), {0xC0, 0x01, 0x00, 0x00}},
      {"WINDOWPROTECT", Written(TWindowProtectRecord()), {0x19, 0x00, 0x02, 0x00, 0x00, 0x00}},
      {"PROTECT", Written(TProtectRecord()), {0x12, 0x00, 0x02, 0x00, 0x00, 0x00}},
      {"PASSWORD", Written(TPasswordRecord()), {0x13, 0x00, 0x02, 0x00, 0x00, 0x00}},
      {"PROT4REV", Written(TProt4RevRecord()), {0xAF, 0x01, 0x02, 0x00, 0x00, 0x00}},
      {"PROT4REVPASS", Written(TProt4RevPassRecord()), {0xBC, 0x01, 0x02, 0x00, 0x00, 0x00}},
      {"WINDOW1",
       Written(window),
       {0x3D, 0x00, 0x12, 0x00, 0xE0, 0x01, 0x87, 0x00, 0x0C, 0x4E, 0x74, 0x31, 0x38, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
        0x00, 0x58, 0x02}},
      {"BACKUP", Writer([](IDataStream& s) { TBackupRecord::SaveRecord(s, false); }), {0x40, 0x00, 0x02, 0x00, 0x00, 0x00}},
      {"HIDEOBJ", Writer([](IDataStream& s) { THideObjRecord::SaveRecord(s, 0); }), {0x8D, 0x00, 0x02, 0x00, 0x00, 0x00}},
      {"DATE1904", Writer([](IDataStream& s) { T1904Record::SaveRecord(s, false); }), {0x22, 0x00, 0x02, 0x00, 0x00, 0x00}},
      {"PRECISION", Writer([](IDataStream& s) { TPrecisionRecord::SaveRecord(s, false); }),
       {0x0E, 0x00, 0x02, 0x00, 0x01, 0x00}},
      {"REFRESHALL", Writer([](IDataStream& s) { TRefreshAllRecord::SaveRecord(s, false); }),
       {0xB7, 0x01, 0x02, 0x00, 0x00, 0x00}},
      {"BOOKBOOL", Written(TBookBoolRecord()), {0xDA, 0x00, 0x02, 0x00, 0x00, 0x00}},
      {"USESELFS", Writer([](IDataStream& s) { TUsesELFsRecord::SaveRecord(s, false); }),
       {0x60, 0x01, 0x02, 0x00, 0x00, 0x00}},
      {"BOUNDSHEET",
       boundSheet,
       {0x85, 0x00, 0x0E, 0x00, 0x55, 0x06, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 'S', 'h', 'e', 'e', 't', '1'}},
      {"COUNTRY", Written(TCountryRecord(0x008C, {34, 0, 34, 0})), {0x8C, 0x00, 0x04, 0x00, 0x22, 0x00, 0x22, 0x00}},
      {"RECALCID", Written(TRecalcIdRecord(92512)), {0xC1, 0x01, 0x08, 0x00, 0xC1, 0x01, 0x00, 0x00, 0x60, 0x69, 0x01, 0x00}},
      {"CALCMODE", Writer([](IDataStream& s) { TCalcModeRecord::SaveRecord(s, 1); }), {0x0D, 0x00, 0x02, 0x00, 0x01, 0x00}},
      {"CALCCOUNT", Writer([](IDataStream& s) { TCalcCountRecord::SaveRecord(s, 100); }),
       {0x0C, 0x00, 0x02, 0x00, 0x64, 0x00}},
      {"REFMODE", Writer([](IDataStream& s) { TRefModeRecord::SaveRecord(s, true); }), {0x0F, 0x00, 0x02, 0x00, 0x01, 0x00}},
      {"ITERATION", Writer([](IDataStream& s) { TIterationRecord::SaveRecord(s, false); }),
       {0x11, 0x00, 0x02, 0x00, 0x00, 0x00}},
      {"DELTA", Writer([](IDataStream& s) { TDeltaRecord::SaveRecord(s, 0.001); }),
       {0x10, 0x00, 0x08, 0x00, 0xFC, 0xA9, 0xF1, 0xD2, 0x4D, 0x62, 0x50, 0x3F}},
      {"SAVERECALC", Writer([](IDataStream& s) { TSaveRecalcRecord::SaveRecord(s, true); }),
       {0x5F, 0x00, 0x02, 0x00, 0x01, 0x00}},
      {"GRIDSET", Writer([](IDataStream& s) { TGridSetRecord::SaveRecord(s, true); }), {0x82, 0x00, 0x02, 0x00, 0x01, 0x00}},
      {"HEADER", Writer([](IDataStream& s) { TPageHeaderFooterRecord::SaveRecord(s, 0x0014, u""); }),
       {0x14, 0x00, 0x00, 0x00}},
      {"FOOTER", Writer([](IDataStream& s) { TPageHeaderFooterRecord::SaveRecord(s, 0x0015, u""); }),
       {0x15, 0x00, 0x00, 0x00}},
      {"HCENTER", Writer([](IDataStream& s) { THCenterRecord::SaveRecord(s, false); }), {0x83, 0x00, 0x02, 0x00, 0x00, 0x00}},
      {"VCENTER", Writer([](IDataStream& s) { TVCenterRecord::SaveRecord(s, false); }), {0x84, 0x00, 0x02, 0x00, 0x00, 0x00}},
  };
  // The name goes into the failure message because the cases share one expectation, and the line
  // number alone would not tell which record differs.
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;

  // SETUP stays out of the table because its getters are checked as well: 34 body bytes and the
  // header make 38.
  const Bytes setupBytes = Written(setup);
  ASSERT_EQ(setupBytes.size(), 38u);
  EXPECT_EQ(Body(setupBytes), setup.Data);
  // The answer is 100 although the stored word is 255, because the getter looks at the
  // not-initialised flag before it trusts the field.
  EXPECT_EQ(setup.Get_Scale(), 100) << "printer fields are not initialised";
  EXPECT_TRUE(setup.Get_PrintOptionsNotInit());

  // The user name record has a fixed size: 4 header bytes and a body of 0x70, or 112, give 116
  // whatever the length of the name. The body starts with the count 8 and a zero flag byte, and
  // the room after the name is filled with spaces, hence 0x20 at the end.
  TWriteAccessRecord access;
  access.Set_UserName(u"Morvaine");
  const Bytes written = Written(access);
  ASSERT_EQ(written.size(), 116u);
  EXPECT_EQ(Bytes(written.begin(), written.begin() + 7), (Bytes{0x5C, 0x00, 0x70, 0x00, 0x08, 0x00, 0x00}));
  EXPECT_EQ(written.back(), 0x20);
}

// Writing corrects some fields on the way out. Body offsets used here are 4 for the width, 8 for
// the options and 14 for the number of selected sheets.
TEST(SettingsRecordsTest, WindowOneNormalisesWhatItWrites) {
  TWindow1Record window;
  window.Set_Options(0x0138);
  // A width of 0 is not kept: the getter and the written word both give 1.
  window.Set_dxWin(0);
  const Bytes body = Body(Written(window));
  EXPECT_EQ(window.Get_dxWin(), 1);
  EXPECT_EQ(body[4] | (body[5] << 8), 1);
  // Bit 8 of the options is masked out in the written copy, so 0x0138 goes out as 0x0038 while the
  // record itself keeps 0x0138.
  EXPECT_EQ(body[8] | (body[9] << 8), 0x0038);
  EXPECT_EQ(window.Get_Options(), 0x0138) << "the stored body is left alone";
  TRecordingStream hashing;
  // With window settings among the excluded records, SaveToStream must write nothing, not even a
  // header, so that two workbooks differing only in window position can give equal bytes.
  TSaveData hashData(0, nullptr, nullptr, nullptr, 0, false, TExcludedRecords::WindowSettings);
  window.SaveToStream(hashing, hashData, 0);
  EXPECT_TRUE(hashing.Bytes.empty());

  // These two values must be set before Set_ActiveSheet, since the point is that it resets them:
  // the first visible sheet goes from 2 to 0 and the selected count from 4 to 1.
  window.Set_FirstSheetVisible(2);
  window.Data[14] = 4;
  window.Set_ActiveSheet(3);
  EXPECT_EQ(window.Get_ActiveSheet(), 3);
  EXPECT_EQ(window.Get_FirstSheetVisible(), 0);
  EXPECT_EQ(window.Get_SelectedSheets(), 1);

  // A short body reads the documented defaults instead of failing.
  const auto shortWindow = Loaded<TWindow1Record>({0x01, 0x00});
  // The two-byte body ends before the height at offset 6, so the getter supplies 1, while the
  // missing tab ratio is read as 0.
  EXPECT_EQ(shortWindow.Get_dyWin(), 1);
  EXPECT_EQ(shortWindow.Get_TabRatio(), 0);
}

TEST(SettingsRecordsTest, FlagReadersAndBookBool) {
  // Only a stored 1 means false here. Both 0 and 2 read as true, so the reader compares with 1
  // instead of testing for zero.
  EXPECT_TRUE(TPrecisionRecord::Value(Bytes{0, 0}));
  EXPECT_FALSE(TPrecisionRecord::Value(Bytes{1, 0}));
  EXPECT_TRUE(TPrecisionRecord::Value(Bytes{2, 0}));
  EXPECT_EQ(Writer([](IDataStream& s) { TPrecisionRecord::SaveRecord(s, true); }), (Bytes{0x0E, 0, 2, 0, 0, 0}));
  // The general flag reader works the other way round: 2 is not true, and a body of one byte is
  // too short to hold the word and reads as false.
  EXPECT_FALSE(TBoolRecord::Value(Bytes{2, 0})) << "HCENTER 2 is not centred";
  EXPECT_FALSE(TBoolRecord::Value(Bytes{1}));
  // Three bytes can't hold a double, and the reader answers 0.0 instead of reading past the end.
  EXPECT_EQ(TDoubleRecord::Value(Bytes{1, 2, 3}), 0.0);

  // The link mode sits in bits 5 and 6. The word 0x0061 holds mode 3, and setting 2 leaves 0x0041,
  // which is 2 shifted left by 5 plus the untouched bit 0.
  auto flags = Loaded<TBookBoolRecord>({0x61, 0x00});
  flags.Set_UpdateLinks(2);
  EXPECT_EQ(flags.GetWord(0), 0x0041);
  // A setter value of 3 is ignored, so the word and the mode stay as the previous call left them.
  flags.Set_UpdateLinks(3);
  EXPECT_EQ(flags.GetWord(0), 0x0041);
  EXPECT_EQ(flags.Get_UpdateLinks(), 2);
  // Bit 0 is still set in 0x0041, and the getter answers false: the stored bit has the opposite
  // sense.
  EXPECT_FALSE(flags.Get_SaveExternalLinkValues());
  EXPECT_TRUE(Loaded<TBookBoolRecord>({0x00, 0x01}).GetFlag(TBookBoolRecord::HideBordersOfUnselectedLists));
}

TEST(SettingsRecordsTest, ThreadsRecalcIdAndFutureRecords) {
  TMTRSettingsRecord mtr;
  EXPECT_EQ(mtr.Get_NumberOfThreads(), -1);
  // Pairs of the value set and the value read back: 5000 is cut to 1024, while 0 and -1 pass
  // through unchanged.
  for (const auto& [set, get] : std::vector<std::pair<int32_t, int32_t>>{{4, 4}, {5000, 1024}, {0, 0}, {-1, -1}}) {
    mtr.Set_NumberOfThreads(set);
    EXPECT_EQ(mtr.Get_NumberOfThreads(), get) << set;
  }
  EXPECT_EQ(Written(mtr).size(), 28u);

  // The argument picks the build id. A value without an id, such as 1, throws instead of falling
  // back to a default.
  EXPECT_EQ(TRecalcIdRecord::GetBuildId(5), 145621);
  EXPECT_EQ(TRecalcIdRecord::GetBuildId(2), 171027);
  EXPECT_THROW(TRecalcIdRecord::GetBuildId(1), ESarvexException);
  // The id for 5 is 145621, or 0x000238D5, written low byte first after the repeated record id and
  // a zero word.
  EXPECT_EQ(Writer([](IDataStream& s) { TRecalcIdRecord::SaveToStream(s, 5); }),
            (Bytes{0xC1, 0x01, 0x08, 0x00, 0xC1, 0x01, 0x00, 0x00, 0xD5, 0x38, 0x02, 0x00}));
  // A body that stops before the id reads as 0. Setting the id grows the body to eight bytes and
  // fills the gap with zeros.
  auto shortId = Loaded<TRecalcIdRecord>({0xC1, 0x01});
  EXPECT_EQ(shortId.Get_RecalcId(), 0);
  shortId.Set_RecalcId(7);
  EXPECT_EQ(shortId.Data, (Bytes{0xC1, 0x01, 0, 0, 7, 0, 0, 0}));

  TBookExtRecord ext;
  EXPECT_EQ(ext.Data.size(), 22u);
  EXPECT_TRUE(ext.Get_ShowInkAnnotation());
  ext.Set_FilterPrivacy(true);
  EXPECT_EQ(ext.Data[16], 0x04);
  // A short BOOKEXT body behaves differently from the short RECALCID above: the setter has no
  // effect, the getter still answers false and the body keeps its 20 bytes.
  auto shortExt = Loaded<TBookExtRecord>(Bytes(20, 0));
  shortExt.Set_PublishedBookItems(true);
  EXPECT_FALSE(shortExt.Get_PublishedBookItems());
  EXPECT_EQ(shortExt.Data.size(), 20u);

  TCompat12Record compat;
  EXPECT_TRUE(compat.Get_CompatCheck());
  // The flag is stored inverted, so turning the check off puts a 1 in byte 12.
  compat.Set_CompatCheck(false);
  EXPECT_EQ(compat.Data[12], 1);
  EXPECT_TRUE(TCompressPicturesRecord().Get_Compression());
  EXPECT_FALSE(TForceFullCalculationRecord().Get_FullRecalc());
}

// Follows one record from its untouched state through the first printer setting to refused values.
// Get_PrintOptionsNotInit decides whether stored printer words count at all.
TEST(PageSetupRecordsTest, SetupDefaultsAndPrinterFields) {
  TSetupRecord setup;
  // The options word at offset 10 is 0x0104, with the not-initialised bit 2 set. The doubles at
  // offsets 16 and 24 are both 0.5, and the last word is one copy.
  EXPECT_EQ(Body(Written(setup)),
            (Bytes{0x00, 0x00, 0xFF, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x04, 0x01, 0x00, 0x01, 0x01, 0x01, 0x00,
                   0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F, 0x01, 0x00}));
  EXPECT_EQ(setup.Get_Scale(), 100);
  EXPECT_EQ(setup.Get_PaperSize(), 0);
  EXPECT_EQ(setup.Get_Copies(), 1);
  EXPECT_TRUE(setup.GetPageLandscape(true));

  // The first printer setting clears the not-initialised flag, which would expose the stale words
  // behind it. The setter therefore has to replace them too: scale goes from the stored 255 to
  // 100, and both resolutions read 600.
  setup.Set_PaperSize(9);
  EXPECT_FALSE(setup.Get_PrintOptionsNotInit());
  EXPECT_EQ(setup.Get_PaperSize(), 9);
  EXPECT_EQ(setup.Get_Scale(), 100);
  EXPECT_EQ(setup.Get_HPrintRes(), 600);
  EXPECT_EQ(setup.Get_VPrintRes(), 600);
  EXPECT_EQ(setup.Get_Copies(), 1);
  EXPECT_FALSE(setup.GetPageLandscape(true));

  // Kept to show that a refused value leaves the body exactly as it was. 70000 does not fit the
  // 16-bit field, so the check has to come before the write.
  const Bytes before = setup.Data;
  try {
    setup.Set_Scale(70000);
    FAIL();
  } catch (const ESarvexXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), XlsErr{31});
    EXPECT_EQ(e.Message(), u"The index \"70000\" of the property \"PrintScale\" is not in the range 0-65535");
  }
  EXPECT_EQ(setup.Data, before);

  // A start page sets bit 7 of the options along with the number. Clearing it with nullopt resets
  // only the flag, and the word at offset 4 still holds 5, so callers must ask the getter and not
  // the word.
  setup.Set_PageStart(5);
  EXPECT_TRUE(setup.GetPrintOptions(true) & 0x80);
  setup.Set_PageStart(std::nullopt);
  EXPECT_FALSE(setup.Get_PageStart().has_value());
  EXPECT_EQ(setup.GetWord(4), 5);
  // 40000 would fit an unsigned word, but the start page has a tighter limit than the scale and
  // refuses it with the same code.
  EXPECT_EQ(XlsErrorOf([&] { setup.Set_PageStart(40000); }), XlsErr{31});
}

TEST(PageSetupRecordsTest, MarginsHeadersAndPrinterData) {
  // A margin of -1 stands for no margin: no record is written and StandardSize gives 0, so size
  // and output stay in step.
  EXPECT_TRUE(Writer([](IDataStream& s) { TLeftMarginRecord::SaveRecord(s, -1); }).empty());
  EXPECT_EQ(TMarginRecord::StandardSize(-1), 0);
  // 60 is cut to 49: the last three bytes make the top of the double 0x404880, which is 32 times
  // 1.53125, or 49.0.
  EXPECT_EQ(Writer([](IDataStream& s) { TTopMarginRecord::SaveRecord(s, 60); }),
            (Bytes{0x28, 0x00, 0x08, 0x00, 0, 0, 0, 0, 0, 0x80, 0x48, 0x40}));

  // 255 characters is the longest text accepted. It must survive the round trip, and the size
  // computed beforehand must match the bytes written.
  const std::u16string max(255, u'h');
  const Bytes header = Writer([&](IDataStream& s) { TPageHeaderFooterRecord::SaveRecord(s, 0x0014, max); });
  EXPECT_EQ(static_cast<int32_t>(header.size()), TPageHeaderFooterRecord::StandardSize(max));
  EXPECT_EQ(TPageHeaderFooterRecord::Text(Body(header)), max);
  // Some writers give an empty text as its count alone; a count of characters that are not there
  // is no text.
  EXPECT_EQ(TPageHeaderFooterRecord::Text(Bytes{0, 0}), u"");
  EXPECT_EQ(XlsErrorOf([&] { TPageHeaderFooterRecord::Text(Bytes{3, 0}); }), XlsErr::ErrExcelInvalid);
  TRecordingStream stream;
  const std::u16string tooLong(256, u'h');
  // One character more is refused by the writer and by the size calculation with the same code.
  // The stream stays empty because the check runs before the header is written.
  EXPECT_EQ(XlsErrorOf([&] { TPageHeaderFooterRecord::SaveRecord(stream, 0x0014, tooLong); }), XlsErr{62});
  EXPECT_EQ(XlsErrorOf([&] { TPageHeaderFooterRecord::StandardSize(tooLong); }), XlsErr{62});
  EXPECT_TRUE(stream.Bytes.empty());

  // 20000 bytes don't fit one record body, so the data runs on in a chain of continue records:
  // 8224 + 8224 + 3552 = 20000. Each of the three pieces has its own header, which adds 12 bytes
  // to the output.
  const Bytes printer(20000, 0x5A);
  const auto pls = TPlsRecord::FromLongData(printer);
  EXPECT_EQ(pls->Data.size(), 8224u);
  ASSERT_TRUE(pls->Continue);
  EXPECT_EQ(pls->Continue->Data.size(), 8224u);
  ASSERT_TRUE(pls->Continue->Continue);
  EXPECT_EQ(pls->Continue->Continue->Data.size(), 3552u);
  EXPECT_EQ(Written(*pls).size(), 20000u + 12);
  // Empty input still gives a record, with an empty body, and not a null pointer.
  EXPECT_TRUE(TPlsRecord::FromLongData({})->Data.empty());
}

TEST(PageSetupRecordsTest, HeaderFooterExtensions) {
  THeaderAndFooter texts;
  // Scaling with the document does not call for the record by itself, so nothing is saved and the
  // size is 0.
  texts.ScaleWithDoc = true;
  EXPECT_FALSE(THeaderFooterExtRecord::NeedsToSave(texts));
  EXPECT_EQ(THeaderFooterExtRecord::StandardSize(texts), 0);

  // Margin alignment does call for the record.
  texts.AlignMargins = true;
  texts.Set_EvenHeader(u"even");  // not written while odd and even pages are alike
  const TViewId sheet{};
  Bytes record = Writer([&](IDataStream& s) { THeaderFooterExtRecord::SaveRecord(s, sheet, texts); });
  ASSERT_EQ(record.size(), 42u);
  EXPECT_EQ(static_cast<int32_t>(record.size()), THeaderFooterExtRecord::StandardSize(texts));
  // Body byte 28 holds the option bits: 0x0C is bits 2 and 3, for the two options set above. The
  // zero at byte 30 is the length of the even header, left out although the text is set.
  EXPECT_EQ(record[4 + 28], 0x0C);
  EXPECT_EQ(record[4 + 30], 0);

  // Now the even header is written. The first footer must still be dropped, and the size
  // calculation has to apply the same conditions as the writer.
  texts.DiffEvenPages = true;
  texts.Set_FirstFooter(u"first");  // different first page is still clear
  record = Writer([&](IDataStream& s) { THeaderFooterExtRecord::SaveRecord(s, sheet, texts); });
  EXPECT_EQ(static_cast<int32_t>(record.size()), THeaderFooterExtRecord::StandardSize(texts));
  const auto parsed = THeaderFooterExtRecord::Parse(Body(record));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->Texts.Get_EvenHeader(), u"even");
  EXPECT_TRUE(parsed->Texts.Get_FirstFooter().empty());
  EXPECT_TRUE(parsed->Texts.DiffEvenPages && parsed->Texts.AlignMargins && parsed->Texts.ScaleWithDoc);

  // A body too short for the fixed part gives an empty result, while one that ends inside its
  // texts throws. The caller has to be ready for both.
  EXPECT_FALSE(THeaderFooterExtRecord::Parse(Bytes(27, 0)));
  Bytes truncated = Body(record);
  truncated.resize(truncated.size() - 2);
  EXPECT_EQ(XlsErrorOf([&] { THeaderFooterExtRecord::Parse(truncated); }), XlsErr::ErrExcelInvalid);
}

} // namespace file_SettingsRecordsTest
