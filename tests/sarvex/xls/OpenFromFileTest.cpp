// Opening a workbook by its file name reads the file through a stream as the reader goes; it must
// give what an open of the same bytes in memory gives, results and errors alike.
#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

#include "EncryptedSave.h"
#include "OpenBytes.h"
#include "TestTempDir.h"

using namespace sarvex;
using namespace sarvex::test;

namespace {

// The message the open by name fails with, or "opened".
std::string OpenByNameError(const morvaine::test::TTempDir& dir, const TBytes& file) {
  const auto path = dir.Write("book.xls", std::string(file.begin(), file.end()));
  TXlsFile xls;
  try {
    xls.Open(path.u16string());
  } catch (const std::exception& e) {
    return e.what();
  }
  return "opened";
}

// Over 20 sectors of workbook stream, so that cuts and broken links land inside its chain.
TBytes SampleWorkbook(TXlsFile& xls) {
  xls.NewFile(2);
  for (int32_t row = 1; row <= 400; ++row) {
    xls.SetCellValue(row, 1, TCellValue(row * 1.25), -1);
    xls.SetCellValue(row, 2, TCellValue(u"Payee " + std::u16string(1, static_cast<char16_t>(u'A' + row % 26))), -1);
  }
  return SaveXls(xls);
}

uint32_t OpenFromFileU32(const TBytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

} // namespace

TEST(OpenFromFileTest, ReadsWhatTheBytesHold) {
  TXlsFile xls;
  const TBytes saved = SampleWorkbook(xls);
  const morvaine::test::TTempDir dir;
  for (const std::u16string password : {u"", u"s3cret"}) {
    SCOPED_TRACE(morvaine::runtime::Utf16ToUtf8(password));
    xls.Protection().Set_OpenPassword(password);
    const TBytes file = SaveXls(xls);
    TXlsFile fromBytes, fromFile;
    // Both saves stamp the same time, so they compare byte for byte however long they take.
    fromBytes.UtcNow = fromFile.UtcNow = [] { return 46000.5; };
    OpenXls(fromBytes, file, password);
    const auto path = dir.Write("book.xls", std::string(file.begin(), file.end()));
    fromFile.Protection().Set_OpenPassword(password);
    fromFile.Open(path.u16string());
    EXPECT_EQ(Cells(fromFile), Cells(fromBytes));
    EXPECT_EQ(Cells(fromFile).size(), 800u);
    // The streams beside the workbook are kept for the save as they were (an enciphered save
    // differs each time by its salt).
    if (password.empty()) EXPECT_EQ(SaveXls(fromFile), SaveXls(fromBytes));
  }
}

// Cuts anywhere and FAT links past the file's end give the error the bytes give, never a crash or
// a read beyond the file.
TEST(OpenFromFileTest, DamagedFileFailsAsItsBytesDo) {
  TXlsFile xls;
  const TBytes good = SampleWorkbook(xls);
  ASSERT_GT(good.size(), 16384u);
  const morvaine::test::TTempDir dir;
  std::vector<std::pair<std::string, TBytes>> cases;
  // Every cut but the last, which takes only unused bytes of the last sector, is refused.
  for (const size_t cut : {size_t{0}, size_t{100}, size_t{512}, size_t{1024}, good.size() / 2, good.size() - 600,
                           good.size() - 1})
    cases.push_back({"cut at " + std::to_string(cut), TBytes(good.begin(), good.begin() + static_cast<long>(cut))});
  // The first FAT sector's entries: links of sectors in the middle of the file point past its end.
  const size_t fat = 512 + 512 * static_cast<size_t>(OpenFromFileU32(good, 76));
  for (const size_t entry : {size_t{5}, size_t{12}}) {
    TBytes bad = good;
    const uint32_t past = static_cast<uint32_t>(good.size() / 512 + 40);
    for (int i = 0; i < 4; ++i) bad[fat + 4 * entry + i] = static_cast<uint8_t>(past >> (8 * i));
    cases.push_back({"FAT entry " + std::to_string(entry) + " past the end", bad});
  }
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const std::string expected = OpenBytesError(bytes);
    EXPECT_EQ(expected == "opened", bytes.size() == good.size() - 1);
    EXPECT_EQ(OpenByNameError(dir, bytes), expected);
  }
}
