/*
 * Builds gradient byte blocks by hand and checks what TBiff8GradientConverter::FromBiff8 makes of
 * them. Gradient lays out a header and its stops through PutDouble, behind four zero bytes, so the
 * tests pass offset 4 and prove that the offset is honoured. Type 0 must give a linear gradient,
 * type 1 a rectangular one and type 2 a null pointer, while truncated or out-of-range data must
 * raise.
 */
#include "sarvex/styles/Biff8GradientConverter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sarvex/core/SarvexException.h"

using namespace sarvex;

namespace {

// Writes the value's bits lowest byte first, whatever the host byte order. The caller must already
// have sized data to at least pos + 8 bytes.
void PutDouble(std::vector<uint8_t>& data, size_t pos, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) data[pos + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Gradient data at offset 4 with the given type, the extents all 0.5 and RGB stops.
std::vector<uint8_t> Gradient(uint16_t type, std::vector<std::pair<double, uint32_t>> stops, int32_t countDelta = 0) {
  // Prefix, 48-byte header and 22 bytes per stop: two stops give 4 + 48 + 44 = 96 bytes.
  std::vector<uint8_t> data(4 + 48 + 22 * stops.size(), 0);
  data[4] = static_cast<uint8_t>(type);
  PutDouble(data, 4 + 4, 45.0);
  for (size_t p = 12; p <= 36; p += 8) PutDouble(data, 4 + p, 0.5);
  // Only one byte of the count is written, so the sum must stay within 255. One stop with a
  // countDelta of 200 claims 201 stops.
  data[4 + 44] = static_cast<uint8_t>(stops.size() + countDelta);
  for (size_t i = 0; i < stops.size(); ++i) {
    const size_t s = 4 + 48 + 22 * i;
    data[s] = 2; // RGB
    data[s + 2] = static_cast<uint8_t>(stops[i].second >> 16);
    data[s + 3] = static_cast<uint8_t>(stops[i].second >> 8);
    data[s + 4] = static_cast<uint8_t>(stops[i].second);
    PutDouble(data, s + 6, stops[i].first);
  }
  return data;
}

} // namespace

TEST(Biff8GradientConverterTest, ReadsLinearAndRectangularGradients) {
  std::shared_ptr<IExcelGradient> gradient;
  TBiff8GradientConverter::FromBiff8(Gradient(1, {{0, 0xFF0000}, {1, 0x0000FF}}), 4, gradient);
  ASSERT_TRUE(gradient);
  auto* rect = dynamic_cast<TExcelRectangularGradient*>(gradient.get());
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->Left(), 0.5);
  EXPECT_EQ(rect->Right(), 0.5);
  EXPECT_EQ(rect->Top(), 0.5);
  EXPECT_EQ(rect->Bottom(), 0.5);
  ASSERT_EQ(gradient->Stops().size(), 2u);
  EXPECT_EQ(gradient->Stops()[1].Position(), 1.0);
  EXPECT_EQ(gradient->Stops()[0].Color, TExcelColor::FromArgb(0xFF, 0, 0));

  TBiff8GradientConverter::FromBiff8(Gradient(0, {{0.25, 0x00FF00}}), 4, gradient);
  auto* linear = dynamic_cast<TExcelLinearGradient*>(gradient.get());
  ASSERT_NE(linear, nullptr);
  EXPECT_EQ(linear->RotationAngle, 45.0);
  EXPECT_EQ(gradient->Stops()[0].Position(), 0.25);

  // The pointer still holds the linear gradient from the previous call, so the converter has to
  // clear it.
  TBiff8GradientConverter::FromBiff8(Gradient(2, {{0, 0}}), 4, gradient);
  EXPECT_FALSE(gradient);
}

TEST(Biff8GradientConverterTest, BadDataRaises) {
  std::shared_ptr<IExcelGradient> gradient;
  // A stop count larger than the data holds.
  EXPECT_THROW(TBiff8GradientConverter::FromBiff8(Gradient(0, {{0, 0}}, 200), 4, gradient), ERangeError);
  EXPECT_THROW(TBiff8GradientConverter::FromBiff8(Gradient(0, {{1.5, 0}}), 4, gradient), ESarvexException);
  // Six bytes remain after offset 4, too few for the header.
  EXPECT_THROW(TBiff8GradientConverter::FromBiff8(std::vector<uint8_t>(10), 4, gradient), ERangeError);
}
