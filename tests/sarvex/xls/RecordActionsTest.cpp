#include "sarvex/xls/RecordActions.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "sarvex/records/ColInfoRecord.h"
#include "sarvex/records/SheetSettingsRecords.h"
#include "sarvex/records/Window2Record.h"

using namespace sarvex;

TEST(RecordActions, EachIdHasOneAction) {
  using A = TRecordAction;
  struct TCase {
    int32_t Id;
    A Expected;
  };
  for (const TCase& c : std::initializer_list<TCase>{
           // records not gathered behind another, and records the model cannot load yet
           {0x003C, A::Invalid}, {0x005D, A::Unsupported}, {0x01B6, A::Unsupported},
           // drawing records, read by the drawing layer
           {0x00EB, A::Record}, {0x00EC, A::Record}, {0x0866, A::Record},
           // formula cells and the records that follow them
           {0x0006, A::Record}, {0x0406, A::Record}, {0x04BC, A::Record}, {0x0021, A::Record}, {0x0221, A::Record},
           {0x0207, A::Record}, {0x0236, A::Record},
           // kept as read until their own classes exist
           {0x0018, A::KeptRaw}, {0x01AE, A::KeptRaw}, {0x0017, A::KeptRaw}, {0x0023, A::KeptRaw},
           {0x0223, A::KeptRaw}, {0x0059, A::KeptRaw}, {0x005A, A::KeptRaw}, {0x00E5, A::KeptRaw},
           {0x01B8, A::KeptRaw}, {0x01B2, A::KeptRaw}, {0x01BE, A::KeptRaw}, {0x001C, A::KeptRaw},
           // rebuilt on save
           {0x020B, A::Dropped}, {0x00FF, A::Dropped}, {0x0161, A::Dropped}, {0x00EF, A::Dropped},
           {0x00D7, A::Dropped}, {0x1068, A::Dropped},
           {0x0201, A::SharedBlank}, {0x00FD, A::SharedString}, {0x00BD, A::MulCell}, {0x00BE, A::MulCell},
           {0x0203, A::Cell}, {0x0204, A::Cell}, {0x0205, A::Cell}, {0x027E, A::Cell}, {0x00D6, A::Cell},
           {0x0014, A::Value}, {0x0022, A::Value}, {0x089C, A::Value}, {0x1001, A::Value}, {0x000C, A::Value},
           {0x002F, A::FilePass},
           {0x000A, A::Record}, {0x0031, A::Record}, {0x00E0, A::Record}, {0x0868, A::Record},
           {0x043C, A::Record}, {0x105C, A::Record},
           // conditional formats, read by the sheet's conditional-format loader
           {0x01B0, A::Record}, {0x01B1, A::Record}, {0x0879, A::Record}, {0x087A, A::Record}, {0x087B, A::Record},
           // anything else is kept raw, whatever its range
           {0x00C1, A::Unknown}, {0x0900, A::Unknown}, {0x2000, A::Unknown}, {0x0000, A::Unknown},
           {0xFFFF, A::Unknown}, {-1, A::Unknown}, {0x10000, A::Unknown}}) {
    EXPECT_EQ(RecordActionOf(c.Id), c.Expected) << std::hex << c.Id;
  }
  for (int32_t id : {0x0006, 0x0201, 0x0203, 0x0204, 0x0205, 0x027E, 0x00D6, 0x00FD}) EXPECT_TRUE(HasCellPosition(id));
  for (int32_t id : {0x00BD, 0x00BE, 0x0208, 0x001C, 0x0406}) EXPECT_FALSE(HasCellPosition(id));
}

// Records some writers give without the reserved bytes at their end are read at their full length
// with those bytes as 0; a body short of a meaningful byte is left for the record to refuse.
TEST(RecordActions, PadsOnlyWhatIsReservedAtTheEnd) {
  using Body = std::vector<uint8_t>;
  // COLINFO B:C of width 0x0C00, XF 15, options 2; DIMENSIONS rows 0..9, columns 0..4; WINDOW2
  // with a normal-view zoom of 150 %; PLV with a page-layout zoom of 75 %.
  const Body colInfo{1, 0, 2, 0, 0x00, 0x0C, 15, 0, 2, 0, 0, 0};
  const Body dimensions{0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 5, 0, 0, 0};
  const Body window2{0xB6, 0x06, 0, 0, 0, 0, 64, 0, 0, 0, 0, 0, 150, 0, 0, 0, 0, 0};
  const Body plv{0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 75, 0, 1, 0};
  struct TCase {
    int32_t Id;
    const Body& Full;
    size_t Size;
    bool Padded;
    std::function<int32_t(const Body&)> Value;
    int32_t Expected;
  };
  const auto width = [](const Body& b) { return TColInfoRecord(b, nullptr).Width(); };
  const auto lastCol = [](const Body& b) { return TDimensionsRecord(0x0200, b).LastCol(); };
  const auto zoom = [](const Body& b) { return TWindow2Record(0x023E, b).Get_SheetZoomNormalView(); };
  const auto layoutZoom = [](const Body& b) { return TPlvRecord(0x088B, b).Get_ZoomPageLayout(); };
  for (const TCase& c : std::initializer_list<TCase>{
           {0x007D, colInfo, 10, true, width, 0x0C00},
           {0x007D, colInfo, 11, true, width, 0x0C00},
           {0x007D, colInfo, 12, false, width, 0x0C00},
           {0x007D, colInfo, 9, false, nullptr, 0},
           {0x0200, dimensions, 12, true, lastCol, 5},
           {0x0200, dimensions, 13, true, lastCol, 5},
           {0x0200, dimensions, 11, false, nullptr, 0},
           {0x023E, window2, 14, true, zoom, 150},
           {0x023E, window2, 16, true, zoom, 150},
           {0x023E, window2, 12, false, nullptr, 0},
           {0x023E, window2, 10, false, zoom, 0}, // the chart-sheet form, of no zoom
           {0x088B, plv, 15, true, layoutZoom, 75},
           {0x088B, plv, 14, false, nullptr, 0},
       }) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.Id << std::dec << " of " << c.Size << " bytes");
    Body body(c.Full.begin(), c.Full.begin() + static_cast<std::ptrdiff_t>(c.Size));
    const TReservedTail* tail = PadReservedTail(c.Id, body);
    EXPECT_EQ(tail != nullptr, c.Padded);
    EXPECT_EQ(body.size(), c.Padded ? c.Full.size() : c.Size);
    if (tail) EXPECT_EQ(tail->Id, c.Id);
    if (c.Value) EXPECT_EQ(c.Value(body), c.Expected);
  }
  Body window(18, 0);
  EXPECT_EQ(PadReservedTail(0x023E, window), nullptr);
  window.resize(15);
  ASSERT_NE(PadReservedTail(0x023E, window), nullptr);
  EXPECT_EQ(TWindow2Record(0x023E, window).Length, 18); // saved at its full length
  Body other(3, 0);
  EXPECT_EQ(PadReservedTail(0x0225, other), nullptr);
  EXPECT_EQ(other.size(), 3u);
}

TEST(RecordActions, OlderIdsNameTheirBiff8Records) {
  for (const auto& [id, biff8] : std::initializer_list<std::pair<int32_t, int32_t>>{
           {0x0406, 0x0006}, {0x0021, 0x0221}, {0x0223, 0x0023}}) {
    const TOlderRecordId* older = OlderRecordIdOf(id);
    ASSERT_NE(older, nullptr) << id;
    EXPECT_EQ(older->Biff8Id, biff8);
  }
  // Older ids the application does not read in a BIFF8 stream stay unknown records.
  for (const int32_t id : {0x0006, 0x0206, 0x0209, 0x0409, 0x0218, 0x0231, 0x0243})
    EXPECT_EQ(OlderRecordIdOf(id), nullptr) << id;
}
