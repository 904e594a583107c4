#include "sarvex/xls/RecordActions.h"

#include <gtest/gtest.h>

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
