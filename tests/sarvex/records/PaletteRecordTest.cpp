/*
 * Covers the 56-colour palette record: its saved form, the filling of short bodies, edits, copies
 * and index errors. Colours are stored with red in the low byte, so the raw and RGB getters show
 * the same entry in different byte orders. An edit has to keep the entry table, the set of colours
 * in use and the version number in step. The last test covers a second colour record that is
 * written back unchanged.
 */
#include "sarvex/records/PaletteRecord.h"

#include <gtest/gtest.h>

#include "RecordingStream.h"
#include "sarvex/core/ExcelColor.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/SaveData.h"
#include "../core/ErrorOf.h"
#include "WrittenRecord.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

using sarvex::test::ErrorOf;
using sarvex::test::Written;

TEST(PaletteRecordTest, StandardPaletteBody) {
  auto palette = TPaletteRecord::CreateStandard();
  const std::vector<uint8_t> bytes = Written(*palette);
  // A 4-byte header, then a 2-byte count and 56 entries of 4 bytes: 2 + 224 = 226, the 0xE2 in the
  // header.
  ASSERT_EQ(bytes.size(), 4u + 226u);
  const std::vector<uint8_t> head = {0x92, 0x00, 0xE2, 0x00, 0x38, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
  // Entry 55 (index 63) is 333333.
  EXPECT_EQ(palette->GetColor(55), 0x333333u);
  EXPECT_EQ(palette->GetColor(2), 0x0000FFu); // red in the low byte
  EXPECT_EQ(palette->GetRgbColor(2), TUIColor::FromArgb(255, 0, 0));
  EXPECT_TRUE(palette->IsStandard());
}

TEST(PaletteRecordTest, ShortPaletteIsCompletedFromTheDefault) {
  // The body holds 16 entries, so 15 is the last one read and 16 is the first taken from the
  // default palette. Saving then writes all 56.
  std::vector<uint8_t> body = {16, 0};
  for (int i = 0; i < 16; ++i) body.insert(body.end(), {static_cast<uint8_t>(i), 1, 2, 0});
  TPaletteRecord palette(0x0092, body);
  EXPECT_EQ(palette.GetRgbColor(15), TUIColor::FromArgb(15, 1, 2));
  EXPECT_EQ(palette.GetRgbColor(16), TUIColor::FromArgb(0x99, 0x99, 0xFF));
  const std::vector<uint8_t> bytes = Written(palette);
  ASSERT_EQ(bytes.size(), 4u + 226u);
  EXPECT_EQ(bytes[4], 56);
  // A body too short for its count of 56 is completed the same way.
  TPaletteRecord cut(0x0092, {56, 0, 1, 2, 3, 0});
  EXPECT_EQ(cut.GetRgbColor(0), TUIColor::FromArgb(1, 2, 3));
  EXPECT_EQ(cut.GetRgbColor(1), TUIColor::FromArgb(255, 255, 255));
  // With no body at all, every entry comes from the default.
  TPaletteRecord empty(0x0092, {});
  EXPECT_TRUE(empty.IsStandard());
}

TEST(PaletteRecordTest, SetColorAndTheColourSet) {
  auto palette = TPaletteRecord::CreateStandard();
  const int32_t version = palette->Get_Version();
  const TUIColor navy = TUIColor::FromArgb(0, 0, 0x80);
  // Entries 10 and 24 both hold navy; replacing one keeps the other's colour in the set.
  palette->SetColor(10, TUIColor::FromArgb(1, 2, 3));
  EXPECT_TRUE(palette->ContainsColor(navy));
  palette->SetColor(24, TUIColor::FromArgb(1, 2, 3));
  EXPECT_FALSE(palette->ContainsColor(navy));
  EXPECT_TRUE(palette->ContainsColor(TUIColor::FromArgb(1, 2, 3)));
  // Each SetColor call raises the version by one.
  EXPECT_EQ(palette->Get_Version(), version + 2);
  EXPECT_FALSE(palette->IsStandard());
  EXPECT_EQ(palette->GetColor(10), 0x030201u);

  // A copy owns its own tables.
  auto copy = palette->MemberwiseClone();
  auto* other = static_cast<TPaletteRecord*>(copy.get());
  other->SetColor(10, navy);
  EXPECT_EQ(palette->GetColor(10), 0x030201u);
  // The copy starts from the source's version, already 2 higher, and its own edit adds one more.
  EXPECT_EQ(other->Get_Version(), version + 3);
  // Palettes made by CreateStandard are separate objects, so the edits above never reach the
  // shared standard one.
  EXPECT_TRUE(TPaletteRecord::Standard().IsStandard());
}

TEST(PaletteRecordTest, IndexErrors) {
  auto palette = TPaletteRecord::CreateStandard();
  // The getters name the property and the range 0-55, while SetColor words the same limit as too
  // many entries.
  EXPECT_EQ(ErrorOf([&] { palette->GetColor(56); }),
            u"The index \"56\" of the property \"Palette Color Index\" is not in the range 0-55");
  EXPECT_EQ(ErrorOf([&] { palette->GetLabColor(-1); }),
            u"The index \"-1\" of the property \"Palette Color Index\" is not in the range 0-55");
  EXPECT_EQ(ErrorOf([&] { palette->SetColor(56, TUIColor::FromArgb(0, 0, 0)); }),
            u"Too many entries for this kind of record (56 out of a maximum of 55)");
}

TEST(PaletteRecordTest, ClrtClientIsKeptAsRead) {
  TClrtClientRecord record(0x105C, {3, 0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0});
  // Writes a copy instead of the record itself, so both copying and saving must keep the body: a
  // count of 3 and three 4-byte entries, 14 bytes in all.
  const std::vector<uint8_t> bytes = Written(*record.DoCopyTo(nullptr));
  const std::vector<uint8_t> expected = {0x5C, 0x10, 14, 0, 3, 0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
  EXPECT_EQ(bytes, expected);
}
