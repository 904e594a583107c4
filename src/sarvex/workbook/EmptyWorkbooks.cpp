/*
 * Looks up the embedded empty workbook of a file format, its bytes or its name, through one shared
 * slot number, so that both answers for a format belong together.
 */
#include "sarvex/workbook/EmptyWorkbooks.h"

#include <cstddef>

namespace sarvex {

// Made by the build from the files in EmptyFiles/, in the order of TExcelFileFormat.
namespace embedded {
extern const uint8_t EmbeddedFile0[], EmbeddedFile1[], EmbeddedFile2[], EmbeddedFile3[], EmbeddedFile4[];
extern const size_t EmbeddedFileSize0, EmbeddedFileSize1, EmbeddedFileSize2, EmbeddedFileSize3, EmbeddedFileSize4;
} // namespace embedded

namespace {
// Folds a value outside 1 to 4 into slot 0, which keeps the array index below in range: 4 gives 4,
// while 5 or -1 gives 0.
int32_t Slot(TExcelFileFormat fileFormat) {
  const auto value = static_cast<int32_t>(fileFormat);
  return value >= 1 && value <= 4 ? value : 0;
}
} // namespace

std::span<const uint8_t> GetEmptyWorkbookBytes(TExcelFileFormat fileFormat) {
  using namespace embedded;
  switch (Slot(fileFormat)) {
  case 1: return {EmbeddedFile1, EmbeddedFileSize1};
  case 2: return {EmbeddedFile2, EmbeddedFileSize2};
  case 3: return {EmbeddedFile3, EmbeddedFileSize3};
  case 4: return {EmbeddedFile4, EmbeddedFileSize4};
  default: return {EmbeddedFile0, EmbeddedFileSize0};
  }
}

std::u16string_view GetEmptyWorkbookName(TExcelFileFormat fileFormat) {
  // Ordered by slot, so an entry has to move together with its case in GetEmptyWorkbookBytes.
  static constexpr std::u16string_view Names[] = {u"EmptyWorkbook.xls", u"EmptyWorkbook2007.xls",
                                                  u"EmptyWorkbook2010.xls", u"EmptyWorkbook2013.xls",
                                                  u"EmptyWorkbook2016.xls"};
  return Names[Slot(fileFormat)];
}

} // namespace sarvex
