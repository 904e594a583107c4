// libFuzzer harness of the older XLS readers: BIFF2-4 worksheets (bare record streams), BIFF5
// workbooks (a "Book" stream) and Pocket Excel streams open through the workbook object, and what
// opens is saved as XLS (and a Pocket Excel workbook as Pocket Excel too).
// Input that is neither a compound file nor a BIFF2-4 worksheet is taken as the bytes of a "Book"
// stream and wrapped into one, so that the fuzzer reaches the BIFF5 records directly.
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/xls/PxlRecordLoader.h"
#include "sarvex/xls/Xls2_4RecordLoader.h"
#include "tools/templates/CompoundFileBuilder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

using namespace sarvex;

namespace {

void OpenAndSave(std::span<const uint8_t> bytes, TFileFormats format = TFileFormats::Xls) {
  TXlsFile xls;
  xls.Drawings = &BuiltInDrawings(); // pictures of old sheets join the sheet drawing
  morvaine::runtime::TReadOnlyMemoryStream input(bytes);
  try {
    xls.Open(input, format, u'\t', 1, 1, {});
  } catch (const ESarvexException&) {
    return;
  } catch (const std::runtime_error&) {
    return; // bytes no XLS reader accepts: the plain runtime error of message 7
  }
  for (TFileFormats saved : {TFileFormats::Xls, TFileFormats::Pxl}) {
    if (saved == TFileFormats::Pxl && format != TFileFormats::Pxl) break;
    morvaine::runtime::TMemoryStream output;
    try {
      xls.Save(output, saved, u'\t', nullptr);
    } catch (const ESarvexException&) {
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  static constexpr uint8_t Signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (TPxlRecordLoader::CheckHeader(bytes)) {
    OpenAndSave(bytes, TFileFormats::Pxl);
  } else if ((size >= 8 && std::equal(Signature, Signature + 8, data)) || TXls2_4RecordLoader::CheckHeader(bytes) != 0) {
    OpenAndSave(bytes);
  } else {
    OpenAndSave(templates::TCompoundFileBuilder::Build({{u"Book", std::vector<uint8_t>(bytes.begin(), bytes.end())}}));
  }
  return 0;
}
