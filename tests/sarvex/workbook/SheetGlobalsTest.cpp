/*
 * Checks the settings block of a worksheet by saving it to a recording stream and comparing bytes.
 * One case looks for a freshly filled block inside the template workbook, then changes a few
 * settings and compares a clone with its source. The other shows that a block without its required
 * records throws on saving. Both cases need TSaveData but no globals or sheet.
 */
#include "sarvex/workbook/SheetGlobals.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "../records/RecordingStream.h"
#include "sarvex/records/SaveData.h"
#include "tools/templates/EmptyWorkbooks.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_SheetGlobalsTest {

using namespace sarvex;
using sarvex::test::TRecordingStream;

namespace {

std::vector<uint8_t> Written(TSheetGlobals& globals) {
  TRecordingStream stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  globals.SaveToStream(nullptr, nullptr, stream, saveData, nullptr);
  // Holds the measured size to the bytes really produced, so a record counted but not written, or
  // the reverse, fails in whichever test calls this.
  EXPECT_EQ(static_cast<int64_t>(stream.Bytes.size()), globals.TotalSize(nullptr));
  return stream.Bytes;
}

} // namespace

TEST(SheetGlobals, NewSettingsWriteTheEmptyWorkbooksSheetBlock) {
  TSheetGlobals globals;
  globals.EnsureRequiredRecords();
  const std::vector<uint8_t> bytes = Written(globals);
  // The same records, byte for byte, stand in the empty workbook's sheet from PRINTHEADERS on.
  const std::vector<uint8_t> stream = templates::Workbook2003Stream();
  // Id 0x002A, length 2 and a zero body, all little-endian words.
  const std::vector<uint8_t> printHeaders = {0x2A, 0x00, 0x02, 0x00, 0x00, 0x00};
  const auto at = std::search(stream.begin(), stream.end(), printHeaders.begin(), printHeaders.end());
  ASSERT_NE(at, stream.end());
  EXPECT_EQ(std::vector<uint8_t>(at, at + static_cast<std::ptrdiff_t>(bytes.size())), bytes);

  globals.PrintGridLines = true;
  globals.WsBool.FitToPage = true;
  globals.HPageBreaks.AddBreak(5, false);
  std::unique_ptr<TSheetGlobals> copy = globals.Clone(nullptr);
  EXPECT_EQ(Written(*copy), Written(globals));
  // Without this the clone check would also pass if the three changes never reached the stream.
  EXPECT_NE(Written(*copy), bytes);
}

TEST(SheetGlobals, MissingRequiredRecordsAreNotWrittenAndTheIntlRecordIsFixed) {
  TSheetGlobals globals;
  TRecordingStream stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  EXPECT_THROW(globals.SaveToStream(nullptr, nullptr, stream, saveData, nullptr), ESarvexXlsAdapterException);
  TRecordingStream intl;
  TInternationalRecord::SaveRecord(intl);
  EXPECT_EQ(intl.Bytes, (std::vector<uint8_t>{0x61, 0x00, 0x02, 0x00, 0x00, 0x00}));
}

} // namespace file_SheetGlobalsTest
