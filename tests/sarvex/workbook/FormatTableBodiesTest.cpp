// Every cut-short body of the format-table records ends in a clean error, never a read past
// its end.
#include <gtest/gtest.h>

#include <functional>

#include "sarvex/core/SarvexException.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/records/StyleRecord.h"
#include "sarvex/records/XFCRCRecord.h"
#include "sarvex/records/XFExtRecord.h"
#include "sarvex/styles/Biff8GradientConverter.h"

using namespace sarvex;

TEST(FormatTableBodiesTest, TruncatedBodiesRaiseCleanly) {
  // The first 4 bytes stand before the gradient, and the same 4 is passed to FromBiff8 below, so
  // the two must change together.
  std::vector<uint8_t> gradient(4 + 48 + 22, 0);
  gradient[4 + 44] = 1;
  gradient[4 + 48] = 2;
  struct Case {
    const char* name;
    std::vector<uint8_t> body;
    // Each reader takes its bytes by value and must touch the whole body. Where a constructor is
    // followed by getter calls, a cut may be noticed in any of them, and the test does not tell
    // which.
    std::function<void(std::vector<uint8_t>)> read;
  };
  const Case cases[] = {
      {"FONT",
       {0xC8, 0, 0, 0, 8, 0, 0x90, 1, 0, 0, 0, 0, 0, 0, 2, 1, 'A', 0, 'b', 0},
       [](std::vector<uint8_t> b) { TFontRecord(0x31, b); }},
      {"FORMAT", {0xA4, 0, 2, 0, 1, '0', 0, '%', 0}, [](std::vector<uint8_t> b) { TFormatRecord record(b); }},
      {"STYLE user", {0x10, 0, 2, 0, 0, 'A', 'B'}, [](std::vector<uint8_t> b) { TStyleRecord(b, nullptr); }},
      {"STYLE built-in", {0x10, 0x80, 3, 0xFF}, [](std::vector<uint8_t> b) { TStyleRecord(b, nullptr); }},
      {"STYLEEX",
       {0x92, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0xFF, 0xFF, 1, 0, 'A', 0},
       [](std::vector<uint8_t> b) {
         TStyleExRecord ex(0x892, b);
         ex.Get_Name();
         ex.Get_XFProps();
         ex.Get_Category();
       }},
      {"XFCRC", std::vector<uint8_t>(20, 0), [](std::vector<uint8_t> b) { TXFCRCRecord(0x87C, b); }},
      {"XFEXT",
       {0x7D, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0x0F, 0, 6, 0, 3, 0},
       [](std::vector<uint8_t> b) {
         TXFExtRecord record(b);
         record.Get_XF();
         record.GetProps();
       }},
      {"gradient", gradient,
       [](std::vector<uint8_t> b) {
         std::shared_ptr<IExcelGradient> g;
         TBiff8GradientConverter::FromBiff8(b, 4, g);
       }},
  };
  for (const Case& c : cases) {
    // The full body has to read without error first, otherwise the errors below could come from a
    // bad sample and not from the cut.
    EXPECT_NO_THROW(c.read(c.body)) << c.name;
    // Runs from the empty body to one byte short, so the 4 bytes of the built-in STYLE are tried
    // at 0, 1, 2 and 3. A new sample must not end in bytes its reader can do without, or the last
    // cuts would not raise.
    for (size_t n = 0; n < c.body.size(); ++n) {
      std::vector<uint8_t> cut(c.body.begin(), c.body.begin() + static_cast<ptrdiff_t>(n));
      cut.shrink_to_fit();
      EXPECT_THROW(c.read(cut), ERangeError) << c.name << " cut to " << n;
    }
  }
}
