/*
 * Checks three small groups: page headers and footers with their flags, the value types for
 * printer settings and custom XML parts, and the names of the parameter enum. Most checks concern
 * what must stay unchanged after a call or after the caller edits its own data.
 */
#include "sarvex/core/HeaderAndFooter.h"

#include <gtest/gtest.h>

#include "sarvex/core/CustomXmlPart.h"
#include "sarvex/core/VevParam.h"

namespace sarvex {
namespace {

TEST(HeaderAndFooterTest, SetAllClearsTheFlagsAndKeepsTheOtherTexts) {
  auto hf = THeaderAndFooter::Create();
  hf.Set_EvenHeader(u"even");
  hf.Set_FirstFooter(u"first");
  hf.DiffEvenPages = true;
  hf.DiffFirstPage = true;
  hf.ScaleWithDoc = true;
  // One text for all pages makes sense only with both Diff flags off, so the call clears them. The
  // even and first page texts stay stored, and ScaleWithDoc is left alone.
  hf.SetAllHeaders(u"&CTitle");
  EXPECT_EQ(hf.Get_DefaultHeader(), u"&CTitle");
  EXPECT_FALSE(hf.DiffEvenPages);
  EXPECT_FALSE(hf.DiffFirstPage);
  EXPECT_TRUE(hf.ScaleWithDoc);
  EXPECT_EQ(hf.Get_EvenHeader(), u"even");

  hf.DiffFirstPage = true;
  hf.SetAllFooters(u"&P");
  EXPECT_EQ(hf.Get_DefaultFooter(), u"&P");
  EXPECT_FALSE(hf.DiffFirstPage);
  EXPECT_EQ(hf.Get_FirstFooter(), u"first");
}

TEST(HeaderAndFooterTest, PrinterSettingsAndXmlPartsKeepCopies) {
  EXPECT_FALSE(TPrinterDriverSettings::Create({}).HasValue());
  EXPECT_TRUE(TPrinterDriverSettings::Null().IsNull());
  std::vector<uint8_t> bytes{1, 2, 3};
  const auto s = TPrinterDriverSettings::Create(bytes);
  // Changes the caller's buffer after Create; the settings must still return 1, 2, 3.
  bytes[0] = 9;
  EXPECT_TRUE(s.HasValue());
  EXPECT_EQ(s.GetData(), (std::vector<uint8_t>{1, 2, 3}));

  std::vector<std::u16string> schemas{u"urn:a"};
  auto part = TCustomXmlPart::Create({}, u"<a/>", schemas);
  schemas[0] = u"changed";
  // Get_Schemas returns a copy, so adding to it must not reach the part.
  auto read = part.Get_Schemas();
  read.push_back(u"more");
  EXPECT_EQ(part.Get_Schemas(), (std::vector<std::u16string>{u"urn:a"}));
  part.Set_Schemas({});
  EXPECT_TRUE(part.Get_Schemas().empty());
}

TEST(VevParamTest, NamesInOrderAndEmptyOutside) {
  EXPECT_EQ(VevParamName(TVevParam::ActiveSheet), u"ActiveSheet");
  EXPECT_EQ(VevParamName(TVevParam::SheetCount), u"SheetCount");
  EXPECT_EQ(VevParamName(TVevParam::ConditionalFormatIndex), u"ConditionalFormatIndex");
  EXPECT_EQ(VevParamName(TVevParam::Position), u"Position");
  // Pins the last value, so that 27 and -1 below test just past both ends of the names, where the
  // result is empty.
  EXPECT_EQ(static_cast<int>(TVevParam::Position), 26);
  EXPECT_EQ(VevParamName(static_cast<TVevParam>(27)), u"");
  EXPECT_EQ(VevParamName(static_cast<TVevParam>(-1)), u"");
}

} // namespace
} // namespace sarvex
