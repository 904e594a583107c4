/*
 * Checks the exact bytes and reported sizes of BOF, EOF, CONTINUE, table style and other small
 * records, and how a section holds its BOF, EOF and extension XML. Records come from factories or
 * raw bodies, are written to a recording stream and compared with literal bytes or with their own
 * TotalSize. TSaveData is the state that alters the output: its fifth argument selects the stamp
 * of the BOF, and an exclusion set can suppress a record altogether. Size and output are compared
 * throughout because both must count the same headers, continuations and completed bodies.
 */
#include "sarvex/workbook/BaseSection.h"

#include <gtest/gtest.h>

#include <functional>

#include "../records/RecordingStream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/TableStyle.h"
#include "../core/ErrorOf.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

using sarvex::test::ErrorOf;

namespace {

// Each call writes to a fresh stream, so the result holds this one record, starting with its
// 4-byte header. The save settings come from the caller and decide which stamp appears or whether
// anything is written.
std::vector<uint8_t> Saved(const TBaseRecord& rec, TSaveData& save) {
  TRecordingStream out;
  rec.SaveToStream(out, save, 0);
  return out.Bytes;
}

// Empty overrides make the abstract section instantiable, so the size checks and the storage of
// BOF, EOF and extension XML exercised below are those of the base class.
class TTestSection : public TBaseSection {
public:
  void LoadFromStream(TBaseRecordLoader&, std::unique_ptr<TBOFRecord>) override {}
  void SaveToStream(IDataStream&, TSaveData&) override {}
  void SaveRangeToStream(IDataStream&, TSaveData&, int32_t, const TXlsCellRange*) override {}
};

} // namespace

TEST(BaseSectionTest, BofOfANewWorkbookAndItsStamp) {
  const std::vector<uint8_t> templ = {0x00, 0x06, 0x05, 0x00, 0xAA, 0x1F, 0xCD, 0x07,
                                      0xC9, 0x00, 0x01, 0x00, 0x06, 0x04, 0x00, 0x00};
  const auto bof = TBOFRecord::CreateEmptyWorkbook(0, 0);
  EXPECT_EQ(bof->Data, templ);
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  // The header is two little-endian words: record id 0x0809, then the body length 16.
  std::vector<uint8_t> expected = {0x09, 0x08, 16, 0};
  expected.insert(expected.end(), templ.begin(), templ.end());
  EXPECT_EQ(Saved(*bof, save), expected);
  TSaveData old(0, nullptr, nullptr, nullptr, 1);
  // These ten bytes go in at offset 8 of the record, past the 4-byte header and the version and
  // type words. They therefore cover body bytes 4 to 13, and the last two body bytes stay as in
  // the template.
  const std::vector<uint8_t> oldStamp = {0x1C, 0x20, 0xCD, 0x07, 0xC9, 0xC0, 0x00, 0x00, 0x06, 0x03};
  std::copy(oldStamp.begin(), oldStamp.end(), expected.begin() + 8);
  EXPECT_EQ(Saved(*bof, old), expected);
  // Whatever was read, the stamp written is the same.
  std::vector<uint8_t> read = templ;
  // Bytes 4 and 13 are the two ends of the stamp, so a save that let part of the loaded stamp
  // through would show at either end.
  read[4] = 0x11;
  read[13] = 0x09;
  const TBOFRecord loaded(0x0809, read);
  const std::vector<uint8_t> written = Saved(loaded, save);
  EXPECT_EQ(std::vector<uint8_t>(written.begin() + 4, written.end()), templ);
}

TEST(BaseSectionTest, BofVariants) {
  struct TCase {
    int32_t LastEdited, RupBuild;
    uint8_t Byte13, Byte10, Byte9;
  };
  // Build 14420 is the boundary when the first argument is 6: it gives byte 13 the value 8, while
  // 14419 still gives 7. The other two bytes change with the case too, so the stamp is switched as
  // a set.
  for (const TCase& t : {TCase{6, 14420, 8, 2, 0x00}, TCase{6, 14419, 7, 1, 0xC0}, TCase{5, 0, 6, 1, 0x00}}) {
    const auto bof = TBOFRecord::CreateEmptyWorkbook(t.LastEdited, t.RupBuild);
    EXPECT_EQ(bof->Data[13], t.Byte13);
    EXPECT_EQ(bof->Data[10], t.Byte10);
    EXPECT_EQ(bof->Data[9], t.Byte9);
  }
  EXPECT_EQ(TBOFRecord::CreateEmptyWorkbook(6, 14420)->GetWord(4), 14420);
  // The version that last saved, from byte 13.
  EXPECT_EQ(TBOFRecord::CreateEmptyWorkbook(0, 0)->BiffFileFormat(), TExcelFileFormat::v2007);
  EXPECT_EQ(TBOFRecord::CreateEmptyWorkbook(5, 0)->BiffFileFormat(), TExcelFileFormat::v2010);
  EXPECT_EQ(TBOFRecord::CreateEmptyWorkbook(6, 14419)->BiffFileFormat(), TExcelFileFormat::v2013);
  EXPECT_EQ(TBOFRecord::CreateEmptyWorkbook(6, 14420)->BiffFileFormat(), TExcelFileFormat::v2016);
  // Values outside the known ones: 0 and 3 both read as 2003, but 5 does not fall back to a
  // neighbour. Although it lies between 4 (2007) and 6 (2010), it gives 2016, just as 255 does.
  for (const auto& [byte13, format] : {std::pair{0, TExcelFileFormat::v2003}, std::pair{3, TExcelFileFormat::v2003},
                                       std::pair{5, TExcelFileFormat::v2016}, std::pair{255, TExcelFileFormat::v2016}}) {
    std::vector<uint8_t> body = TBOFRecord::CreateEmptyWorkbook(0, 0)->Data;
    body[13] = static_cast<uint8_t>(byte13);
    EXPECT_EQ(TBOFRecord(0x0809, body).BiffFileFormat(), format) << byte13;
  }
  // The argument is a sheet kind and not the type word of the BOF: 1 becomes a chart, 3 a macro
  // sheet, and 7 ends up as globals.
  EXPECT_EQ(TBOFRecord::CreateEmptyWorksheet(1)->Get_BOFType(), TBOFRecord::Chart);
  EXPECT_EQ(TBOFRecord::CreateEmptyWorksheet(3)->Get_BOFType(), TBOFRecord::MacroSheet);
  EXPECT_EQ(TBOFRecord::CreateEmptyWorksheet(7)->Get_BOFType(), TBOFRecord::Globals);
  EXPECT_EQ(TBOFRecord::CreateSheetFromBiff2_4()->Get_BOFType(), TBOFRecord::Worksheet);
  // Version word 0x0500 with type 0x0010, a worksheet. The conversion factory accepts this
  // version, whereas the plain constructor below raises on it.
  const std::vector<uint8_t> biff5Sheet = {0x00, 0x05, 0x10, 0x00};
  EXPECT_EQ(TBOFRecord::CreateFromBiff5(biff5Sheet)->Get_BOFType(), TBOFRecord::Worksheet);
  EXPECT_EQ(ErrorOf([] { TBOFRecord(0x0809, {0x00, 0x05, 0x05, 0x00}); }),
            u"File is saved on an old and unsupported Excel version.");
  // A short BIFF8 BOF is completed, so its size stays what it writes.
  const TBOFRecord shortBof(0x0809, {0x00, 0x06, 0x10, 0x00, 0, 0, 0, 0});
  // The 8 bytes given end inside the stamp, which reaches body byte 13. TotalSize must count the
  // completed body, or it would disagree with the bytes written.
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(static_cast<int32_t>(Saved(shortBof, save).size()), shortBof.TotalSize());
}

TEST(BaseSectionTest, ExcludedBofsAndSectionSizes) {
  TTestSection section;
  EXPECT_EQ(ErrorOf([&] { section.TotalSize(nullptr, false); }), u"A section of the workbook is not loaded");
  section.SetBOF(TBOFRecord::CreateEmptyWorksheet(0));
  // A BOF alone is not enough: the size needs both ends of the section, so this still raises until
  // the EOF is set.
  EXPECT_EQ(ErrorOf([&] { section.TotalRangeSize(0, nullptr, nullptr, false); }),
            u"A section of the workbook is not loaded");
  section.SetEOF(std::make_unique<TEOFRecord>());
  // 24 is 4 + 16 for the BOF plus 4 for the EOF, which has no body.
  EXPECT_EQ(section.TotalSize(nullptr, false), 24);
  TSaveData hashing(0, nullptr, nullptr, nullptr, 0, true, TExcludedRecords::BOF);
  EXPECT_TRUE(Saved(*section.BOF, hashing).empty());
  EXPECT_EQ(section.TotalSize(nullptr, true), 24);
}

TEST(BaseSectionTest, EveryRecordMeasuresWhatItWrites) {
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  // A chain of two continuations. With the 8224-byte body of the owner below, the whole is 8224 +
  // 8224 + 3 = 16451 bytes of data.
  std::unique_ptr<TContinueRecord> pieces = std::make_unique<TContinueRecord>(0x003C, std::vector<uint8_t>(8224, 1));
  pieces->AddContinue(std::make_unique<TContinueRecord>(0x003C, std::vector<uint8_t>(3, 2)));
  std::vector<std::unique_ptr<TBaseRecord>> records;
  records.push_back(std::make_unique<TxBaseRecord>(0x00FC, std::vector<uint8_t>(8224, 0), pieces));
  records.push_back(std::make_unique<TContinueRecord>(0x003C, std::vector<uint8_t>(5, 0)));
  records.push_back(TBOFRecord::CreateEmptyWorkbook(6, 20000));
  records.push_back(std::make_unique<TEOFRecord>());
  for (const auto& rec : records) {
    SCOPED_TRACE(rec->Get_GetId());
    EXPECT_EQ(static_cast<int32_t>(Saved(*rec, save).size()), rec->TotalSize());
    // The record with id 0x00FC carries three headers, its own and one for each continuation, so
    // 12 bytes separate the two sizes. The other records have one header and differ by 4.
    EXPECT_EQ(rec->TotalSizeNoHeaders() + 4 * (1 + (rec->Get_GetId() == 0x00FC ? 2 : 0)), rec->TotalSize());
    // The clone must keep the dynamic type as well as the bytes, since callers hold these records
    // through the base class.
    const auto copy = TBaseRecord::Clone(rec.get(), nullptr);
    EXPECT_EQ(Saved(*copy, save), Saved(*rec, save));
    EXPECT_EQ(typeid(*copy), typeid(*rec));
  }
  TRecordingStream out;
  TDSFRecord::SaveDSF(out);
  EXPECT_EQ(static_cast<int32_t>(out.Bytes.size()), TDSFRecord::StandardSize);
  EXPECT_EQ(out.Bytes, (std::vector<uint8_t>{0x61, 0x01, 2, 0, 0, 0}));
  TRecordingStream templ;
  TTemplateRecord::SaveNewRecord(templ);
  EXPECT_EQ(static_cast<int32_t>(templ.Bytes.size()), TTemplateRecord::GetSize(true));
  EXPECT_EQ(TTemplateRecord::GetSize(false), 0);
}

TEST(BaseSectionTest, TableStyleRecordsAreKeptAsRead) {
  TTableStyleRecordList list;
  list.Add(std::make_unique<TTableStylesRecord>(std::vector<uint8_t>{0x8E, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // A null entry must add neither bytes nor size: the total below is exactly two headers plus
  // bodies of 12 and 5 bytes.
  list.Add(nullptr);
  list.Add(std::make_unique<TTableStyleElementRecord>(std::vector<uint8_t>{0x90, 0x08, 1, 2, 3}));
  TTableStyleRecordList copy;
  copy.CopyFrom(list, nullptr);
  // Copying a list onto itself is refused. The save that follows also proves that the refused call
  // left the contents intact.
  EXPECT_THROW(copy.CopyFrom(copy, nullptr), ESarvexException);
  TRecordingStream stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  copy.SaveToStream(stream, saveData);
  EXPECT_EQ(static_cast<int64_t>(stream.Bytes.size()), list.Get_TotalSize());
  EXPECT_EQ(stream.Bytes.size(), 4u + 12u + 4u + 5u);
  EXPECT_EQ(stream.Bytes[0] | stream.Bytes[1] << 8, TTableStylesRecord::RecordId);
  // The second record starts at 16, right after the first one's 4 + 12 bytes, so the null entry
  // between them left no gap.
  EXPECT_EQ(stream.Bytes[16] | stream.Bytes[17] << 8, TTableStyleElementRecord::RecordId);
}

TEST(BaseSectionTest, ExtensionXmlIsKeptInOrderOnceAdded) {
  TTestSection section;
  // Adding null must not create the storage; the first real record does.
  section.AddFutureStorage(nullptr);
  EXPECT_EQ(section.FutureStorage, nullptr);
  section.AddFutureStorage(std::make_unique<TFutureStorageRecord>(u"<ext uri=\"1\"/>"));
  section.AddFutureStorage(std::make_unique<TFutureStorageRecord>(u"<ext uri=\"2\"/>"));
  ASSERT_NE(section.FutureStorage, nullptr);
  ASSERT_EQ(section.FutureStorage->Count(), 2);
  EXPECT_EQ(section.FutureStorage->Item(0).Xml(), u"<ext uri=\"1\"/>");
  EXPECT_EQ(section.FutureStorage->Item(1).Xml(), u"<ext uri=\"2\"/>");
}
