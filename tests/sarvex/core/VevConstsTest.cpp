#include "sarvex/core/VevConsts.h"

#include <gtest/gtest.h>

#include <thread>

namespace sarvex {
namespace {

TEST(TVevConsts, LimitsFollowTheSwitch) {
  EXPECT_EQ(TVevConsts::Get_OlderLimits(), 0);
  const auto current = [] {
    return std::array{TVevConsts::Get_Max_Columns(), TVevConsts::Get_MaxColCount(), TVevConsts::Get_Max_Rows(),
                      TVevConsts::Get_MaxRowCount(), TVevConsts::Get_Max_LettersInColumnName(),
                      TVevConsts::Get_Max_FormulaLen()};
  };
  EXPECT_EQ(current(), (std::array{16383, 16384, 1048575, 1048576, 3, 8192}));
  {
    TVevConsts::TLimitsScope older(1);
    EXPECT_EQ(current(), (std::array{255, 256, 65535, 65536, 2, 1024}));
    // The switch belongs to the thread that set it.
    std::thread([] { EXPECT_EQ(TVevConsts::Get_Max_Rows(), 1048575); }).join();
  }
  EXPECT_EQ(current(), (std::array{16383, 16384, 1048575, 1048576, 3, 8192}));
}

TEST(TVevConsts, FixedLimitsAndCompression) {
  EXPECT_EQ(TVevConsts::Get_Max_DvErrorTextLen(), 225);
  EXPECT_EQ(TVevConsts::Get_Max_DvInputTextLen(), 255);
  EXPECT_EQ(TVevConsts::Get_Max_DvErrorTitleLen(), 32);
  EXPECT_EQ(TVevConsts::Get_Max_CommentAuthor(), 54);
  EXPECT_EQ(TVevConsts::Get_Max_FormulaStringConstant(), 255);
  EXPECT_EQ(TVevConsts::Get_MaxRowHeight(), 8192);
  for (int32_t level : {0, 4, -1})
    EXPECT_EQ(TVevConsts::ConvertZLibCompressionLevel(static_cast<CompressionLevel>(level)),
              TZLibCompressionLevel::Default);
  EXPECT_EQ(TVevConsts::ConvertZLibCompressionLevel(CompressionLevel::NoCompression), TZLibCompressionLevel::None);
  EXPECT_EQ(TVevConsts::ConvertZLibCompressionLevel(CompressionLevel::Fastest), TZLibCompressionLevel::Fastest);
  EXPECT_EQ(TVevConsts::ConvertZLibCompressionLevel(CompressionLevel::Best), TZLibCompressionLevel::Best);
  EXPECT_EQ(TVevConsts::XlsxCompressionLevelZLib(), TZLibCompressionLevel::Default);
}

} // namespace
} // namespace sarvex
