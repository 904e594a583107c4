/*
 * Checks how custom table styles are stored as records and read back. A style's name and elements
 * go into a TXlsxTableStyleRecordList, while the formatting goes into a separate TDXFRecordList
 * that elements refer to by index. Reading a style back therefore takes the same pair of lists
 * that SetTableStyle filled. Names are matched without regard to case throughout.
 */
#include "sarvex/workbook/TableStyle.h"

#include <gtest/gtest.h>

#include "sarvex/core/SarvexException.h"
#include "sarvex/records/DXFRecord.h"

using namespace sarvex;

namespace {

// The two sections carry different formats, so storing this style in an empty format list adds two
// entries. Each formatting value is set together with its apply flag, and the stripe size of 2
// lets a test see that element sizes survive too.
std::shared_ptr<TCustomTableStyle> SampleStyle(const std::u16string& name) {
  auto style = TCustomTableStyle_Create();
  style->Set_Name(name);
  style->Set_CanBeUsedAsTable(true);
  TTableFormat& header = *style->CreateSection(static_cast<int32_t>(TTableStyleType::HeaderRow))->Format;
  header.ApplyFont.ApplyBoldAndItalic = true;
  header.Font.Style = TVevFontStyles::Bold;
  header.ApplyFont.ApplyColor = true;
  header.Font.Color = TExcelColor::FromIndex(2);
  header.Fill.Pattern = TVevPatternStyle::Solid;
  header.Fill.FgColor = TExcelColor::FromIndex(5);
  header.ApplyFill = TTableApplyFill::Create(true, true, false);
  TCustomTableStyleSection& stripe = *style->CreateSection(static_cast<int32_t>(TTableStyleType::FirstRowStripe));
  stripe.StripeSize = 2;
  stripe.Format->ApplyBorders.ApplyHorizontal = true;
  stripe.Format->ApplyBorders.ApplyLeft = true;
  stripe.Format->Borders.Horizontal = TVevOneBorder::Create(TVevBorderStyle::Thin, TExcelColor::FromIndex(3));
  stripe.Format->Borders.Left = TVevOneBorder::Create(TVevBorderStyle::Thick, TExcelColor::FromIndex(4));
  return style;
}

} // namespace

// Of the four calls only the first counts: type 1 is already taken when index 7 arrives, -1 means
// there is no format to refer to, and type 28 is not counted either.
TEST(TableStyleTest, ElementsKeepTheFirstOfEachTypeAndSkipMissingFormats) {
  TXlsxTableStyleRecord style(u"Mine", false, true);
  style.AddElement(1, 0, 3);
  style.AddElement(1, 0, 7);
  style.AddElement(2, 0, -1);
  style.AddElement(28, 0, 1);
  EXPECT_EQ(style.Count, 1);
  EXPECT_EQ(style.Element(1)->DxfId, 3);
  EXPECT_EQ(style.Element(2), nullptr);
}

TEST(TableStyleTest, PublicStylesRoundTripAndShareEqualFormats) {
  TDXFRecordList dxfs;
  TXlsxTableStyleRecordList list;
  const auto style = SampleStyle(u"TableStyle1");
  list.SetTableStyle(*style, dxfs);
  const int32_t dxfCount = dxfs.Get_Count();
  EXPECT_EQ(dxfCount, 2);
  const auto back = list.GetTableStyle(u"TABLESTYLE1", dxfs);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->Equals(style.get()));
  EXPECT_EQ(back->Get_Item(TTableStyleType::FirstRowStripe)->StripeSize, 2);

  // A second style with the same element formats adds no differential formats, and setting the
  // first again replaces it in place.
  list.SetTableStyle(*SampleStyle(u"Other"), dxfs);
  // Differs from the first name only in case, so it takes over entry 0 with its new spelling and
  // the count stays at 2.
  list.SetTableStyle(*SampleStyle(u"tablestyle1"), dxfs);
  EXPECT_EQ(dxfs.Get_Count(), dxfCount);
  EXPECT_EQ(list.Get_Count(), 2);
  EXPECT_EQ(list.Get_Item(0)->Name, u"tablestyle1");
}

TEST(TableStyleTest, NamesAreCheckedBeforeAnythingChanges) {
  TDXFRecordList dxfs;
  TXlsxTableStyleRecordList list;
  list.SetTableStyle(*SampleStyle(u"TableStyle1"), dxfs);
  list.SetTableStyle(*SampleStyle(u"Second"), dxfs);
  // Gives an empty string when nothing is thrown, so a call that wrongly succeeds fails the
  // comparison with the expected text.
  const auto message = [](auto&& action) {
    try {
      action();
    } catch (const ESarvexException& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(message([&] { list.Rename(u"Second", u"TABLESTYLE1"); }),
            "The table style name \"TABLESTYLE1\" already not exist in the workbook.");
  EXPECT_EQ(message([&] { list.Rename(u"Missing", u"New"); }),
            "The table style name \"Missing\" does not exist in the workbook.");
  EXPECT_EQ(message([&] { list.Rename(u"Second", u""); }), "A table style name cannot be empty.");
  // One character past the limit of 255.
  EXPECT_EQ(message([&] { list.Rename(u"Second", std::u16string(256, u'x')); }),
            "The name cannot have more than 255 characters.");
  EXPECT_EQ(message([&] { list.Remove(u"Missing"); }),
            "The table style name \"Missing\" does not exist in the workbook.");
  // Finding the style under its old name here also shows that the refused renames left it in
  // place.
  list.Rename(u"second", u"Third");
  EXPECT_FALSE(list.ContainsName(u"Second"));
  ASSERT_TRUE(list.ContainsName(u"third"));
  // Both elements, header row and stripe, stay with the renamed record.
  EXPECT_EQ(list.TryGetValue(u"THIRD")->Count, 2);
  list.Remove(u"TableStyle1");
  EXPECT_EQ(list.Get_Count(), 1);
  EXPECT_FALSE(list.ContainsName(u"TableStyle1"));
}
