#include "sarvex/records/FormatRecord.h"

#include <gtest/gtest.h>

#include "sarvex/records/PxlSaveData.h"
#include "sarvex/records/PxlStream.h"

#include "RecordingStream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexFormatSettings.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/records/SaveData.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

namespace {

std::u16string SaveError(const TFormatRecordList& list) {
  TRecordingStream stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  try {
    list.SaveToStream(stream, saveData);
  } catch (const ESarvexException& e) {
    return e.Message();
  }
  return u"(no error)";
}

} // namespace

TEST(FormatRecordTest, BodyReadsAndWritesBack) {
  // Id 164, "0.0%" in 8-bit characters; then a 16-bit code.
  const std::vector<uint8_t> narrow = {0xA4, 0x00, 0x04, 0x00, 0x00, '0', '.', '0', '%'};
  const std::vector<uint8_t> wide = {0xA5, 0x00, 0x02, 0x00, 0x01, 0xAC, 0x20, '0', 0x00};
  for (const auto& body : {narrow, wide}) {
    TFormatRecord record(body);
    TRecordingStream stream;
    TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
    record.SaveToStream(stream, saveData, 0);
    std::vector<uint8_t> expected = {0x1E, 0x04, static_cast<uint8_t>(body.size()), 0x00};
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(stream.Bytes, expected);
    EXPECT_EQ(record.TotalSize(), static_cast<int32_t>(expected.size()));
  }
  EXPECT_EQ(TFormatRecord(wide).Format, u"\u20AC0");
  EXPECT_THROW(TFormatRecord(std::vector<uint8_t>{0xA4, 0x00, 0x09, 0x00, 0x00, '0'}), ERangeError);
}

TEST(FormatRecordTest, LongTextsAndBadIds) {
  const std::u16string longText(256, u'0');
  try {
    TFormatRecord(longText, 164, false, u"styles.xml");
    FAIL();
  } catch (const ESarvexException& e) {
    EXPECT_EQ(e.Message(), u"The format string is longer than 255 characters: \"" + longText + u"\".");
  }
  struct TListener : ISarvexTraceListener {
    std::vector<std::u16string> Seen;
    void OnError(const TSarvexErrorInfo& info) override {
      const auto& format = dynamic_cast<const TRecoveryInvalidFormat&>(info);
      Seen.push_back(info.Message() + u"|" + format.FileName + u"|" + format.FormatText);
    }
  } listener;
  {
    TSarvexTrace::TListenerScope scope(listener);
    EXPECT_EQ(TFormatRecord(longText, 164, true, u"styles.xml").Format, longText);
  }
  EXPECT_EQ(listener.Seen, std::vector<std::u16string>{u"The file has an invalid format.|styles.xml|" + longText});
  try {
    TFormatRecord(u"0", -1, false, u"");
    FAIL();
  } catch (const ESarvexException& e) {
    EXPECT_EQ(e.Message(), u"There are too many custom numeric formats in this file.");
  }
}

TEST(FormatRecordListTest, AddFormatAssignsIds) {
  TFormatRecordList list;
  EXPECT_EQ(list.AddFormat(u"0.00"), 2);
  EXPECT_EQ(list.AddFormat(u""), 0);
  EXPECT_EQ(list.AddFormat(u"#,##0.000"), 164);
  EXPECT_EQ(list.AddFormat(u"#,##0.0000"), 165);
  EXPECT_EQ(list.AddFormat(u"#,##0.000"), 164);
  EXPECT_EQ(list.AddFormat(u"mm/dd/yyyy"), 14);

  TFormatRecordList loaded;
  loaded.SetBucket(std::make_unique<TFormatRecord>(u"x", 200, false, u""));
  EXPECT_EQ(loaded.AddFormat(u"y"), 201);
  TFormatRecordList low;
  low.SetBucket(std::make_unique<TFormatRecord>(u"x", 5, false, u""));
  EXPECT_EQ(low.Get_LowestId(), 5);
  EXPECT_EQ(low.AddFormat(u"y"), 164);
  EXPECT_EQ(low.Format(5), u"x");
}

TEST(FormatRecordListTest, FormatFallsBackToBuiltIns) {
  TFormatRecordList list;
  EXPECT_EQ(list.Format(14), u"mm/dd/yyyy");
  EXPECT_EQ(list.Format(22), u"mm/dd/yyyy h:mm");
  EXPECT_EQ(list.Format(7), u"");
  EXPECT_EQ(list.Format(60), u"");
  EXPECT_EQ(list.Format(13), u"# ??/??");
  EXPECT_EQ(list.Format(40), u"#,##0.00 _$;[Red]-#,##0.00 _$");
  EXPECT_EQ(list.DxfFormat(11), u"$#,##0.00_);\\($#,##0.00\\)");
  EXPECT_EQ(list.DxfFormat(12), u"$#,##0.00_);[Red]\\($#,##0.00\\)");
  EXPECT_EQ(list.DxfFormat(31), u"[h]:mm:ss");
  EXPECT_EQ(list.DxfFormat(32), u"");
}

TEST(FormatRecordListTest, RegionalCodesFollowOnlyTheGivenSettings) {
  struct Case {
    const char* locale;
    std::u16string date, dateTime;
  };
  const Case cases[] = {
      {"de_DE", u"dd\\.mm\\.yyyy", u"dd\\.mm\\.yyyy hh:mm"},
      {"en_US", u"m/d/yyyy", u"m/d/yyyy h:mm"},
      {"ja_JP", u"yyyy/mm/dd", u"yyyy/mm/dd h:mm"},
  };
  for (const Case& c : cases) {
    TFormatSettings format = FormatSettingsFromLocale(c.locale);
    TSarvexFormatSettings settings(format, c.locale);
    TFormatRecordList list(&settings);
    EXPECT_EQ(list.Format(14), c.date) << c.locale << " " << std::string(format.ShortDateFormat.begin(), format.ShortDateFormat.end());
    EXPECT_EQ(list.Format(22), c.dateTime) << c.locale << " " << std::string(format.LongTimeFormat.begin(), format.LongTimeFormat.end());
    EXPECT_EQ(list.DxfFormat(19), c.date);
    EXPECT_EQ(list.AddFormat(c.date), 14);
  }
}

TEST(FormatRecordListTest, SetBucketKeepsTheTextLookup) {
  TFormatRecordList list;
  list.SetBucket(std::make_unique<TFormatRecord>(u"0.0", 170, false, u""));
  list.SetBucket(std::make_unique<TFormatRecord>(u"0.0", 180, false, u""));
  EXPECT_EQ(list.AddFormat(u"0.0"), 180);
  // Replacing 170 leaves the mapping to 180 alone.
  list.SetBucket(std::make_unique<TFormatRecord>(u"0.00000", 170, false, u""));
  EXPECT_EQ(list.AddFormat(u"0.0"), 180);
  // Replacing 180 drops it.
  list.SetBucket(std::make_unique<TFormatRecord>(u"0.000000", 180, false, u""));
  EXPECT_EQ(list.AddFormat(u"0.0"), 181);
  EXPECT_EQ(list.Get_Count(), 182);
  EXPECT_EQ(list.Get_Item(175), nullptr);
}

TEST(FormatRecordListTest, SavesInIdOrderAndRefusesIdsAbove382) {
  TFormatRecordList list;
  list.SetBucket(std::make_unique<TFormatRecord>(u"b", 170, false, u""));
  list.SetBucket(std::make_unique<TFormatRecord>(u"a", 165, false, u""));
  TRecordingStream stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  list.SaveToStream(stream, saveData);
  EXPECT_EQ(static_cast<int32_t>(stream.Bytes.size()), list.Get_TotalSize());
  EXPECT_EQ(stream.Bytes[4], 165);
  list.SetBucket(std::make_unique<TFormatRecord>(u"c", 382, false, u""));
  EXPECT_EQ(SaveError(list), u"(no error)");
  // A format kept in recovery mode that no record can hold is refused.
  TFormatRecordList huge;
  huge.SetBucket(std::make_unique<TFormatRecord>(std::u16string(4200, u'\u20AC'), 200, true, u""));
  EXPECT_EQ(SaveError(huge), u"Invalid String. Probably too long.");
  list.SetBucket(std::make_unique<TFormatRecord>(u"d", 383, false, u""));
  EXPECT_EQ(SaveError(list), u"There are too many custom numeric formats in this file.");
}

TEST(FormatRecordListTest, PocketExcelIndices) {
  TFormatRecordList list;
  EXPECT_EQ(list.GetPxlIndex(u"d/m/yy"), 66);
  EXPECT_EQ(list.GetPxlIndex(u"m/d/yyyy h:mm AM/PM"), 157);
  list.SetBucket(std::make_unique<TFormatRecord>(u"a", 164, false, u""));
  list.SetBucket(std::make_unique<TFormatRecord>(u"b", 170, false, u""));
  EXPECT_EQ(list.GetPxlIndex(u"b"), 234);
  EXPECT_EQ(list.GetPxlIndex(u"zzz"), 0);
  EXPECT_EQ(list.FormatFromPxl(71), u"d \\d\\e mmmm \\d\\e yyyy");
  EXPECT_EQ(list.FormatFromPxl(45), u"");
  EXPECT_EQ(list.FormatFromPxl(170), u"b");
}

TEST(FormatRecordTest, PocketExcelFormatsAreWrittenInIdOrderWithoutIds) {
  TFormatRecordList list;
  list.SetBucket(std::make_unique<TFormatRecord>(u"0.0%", 171, false, u""));
  list.SetBucket(std::make_unique<TFormatRecord>(u"@", 170, false, u""));
  TMemoryStream out;
  TPxlStream pxl(out);
  TPxlSaveData saveData(nullptr, nullptr, nullptr);
  list.SaveToPxl(pxl, saveData);
  const std::vector<uint8_t> expected = {0x1E, 0x01, 0x40, 0x00,                                  // "@"
                                         0x1E, 0x04, 0x30, 0x00, 0x2E, 0x00, 0x30, 0x00, 0x25, 0x00};  // "0.0%"
  EXPECT_EQ(std::vector<uint8_t>(out.Memory().begin(), out.Memory().end()), expected);
  EXPECT_EQ(list.GetPxlIndex(u"0.0%"), 234);

  TFormatRecord tooHigh(u"0.000", 383, false, u"");
  TMemoryStream none;
  TPxlStream refused(none);
  EXPECT_THROW(tooHigh.SaveToPxl(refused, 0, saveData), ESarvexException);
  EXPECT_EQ(none.Size(), 0);
}
