// libFuzzer harness of the XLSX reader: opens a package through the workbook object and, when it
// opens, saves it as XLSX and as XLS. Input that is neither a zip archive nor a compound file is
// taken as the entries of a package in the clear, so that the fuzzer mutates XML instead of
// compressed bytes: entries are separated by a zero byte, each one its name, a line feed and its
// content.
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/xlsx/ZippyWriter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

using namespace sarvex;

namespace {

std::vector<uint8_t> WrapEntries(std::span<const uint8_t> bytes) {
  morvaine::runtime::TMemoryStream zip;
  {
    TZippyWriter writer;
    writer.CreateZip(&zip, false);
    size_t at = 0;
    while (at < bytes.size()) {
      const size_t end = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), uint8_t{0}) - bytes.begin();
      const size_t lineEnd =
          std::find(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(end),
                    uint8_t{'\n'}) -
          bytes.begin();
      std::u16string name;
      for (size_t i = at; i < lineEnd; ++i) name += static_cast<char16_t>(bytes[i]);
      if (!name.empty()) {
        TStream& entry = writer.Add(name, 0);
        if (lineEnd < end) entry.Write(bytes.data() + lineEnd + 1, static_cast<int32_t>(end - lineEnd - 1));
      }
      at = end + 1;
    }
    writer.Close();
  }
  const auto memory = zip.Memory();
  return std::vector<uint8_t>(memory.begin(), memory.end());
}

void OpenAndSave(std::span<const uint8_t> bytes) {
  TXlsFile xls;
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.Drawings = &BuiltInDrawings();
  xls.Charts = &BuiltInCharts();
  xls.Protection().Set_OpenPassword(u"password");
  morvaine::runtime::TReadOnlyMemoryStream input(bytes);
  try {
    static_cast<TExcelFile&>(xls).Open(input, TFileFormats::Xlsx, u'\t', 1, 1, {});
  } catch (const ESarvexException&) {
    return;
  } catch (const EConvertError&) {
    // A number or date the package writes as text that is none: the error names the text.
    return;
  }
  for (const TFileFormats format : {TFileFormats::Xlsx, TFileFormats::Xls}) {
    morvaine::runtime::TMemoryStream out;
    try {
      static_cast<TExcelFile&>(xls).Save(out, format);
    } catch (const ESarvexException&) {
      // A save may refuse what it cannot write; it must not crash.
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  static constexpr uint8_t Zip[] = {0x50, 0x4B, 0x03, 0x04};
  static constexpr uint8_t Compound[] = {0xD0, 0xCF, 0x11, 0xE0};
  if (size == 0) return 0;
  if ((size >= 4 && std::equal(Zip, Zip + 4, data)) || (size >= 4 && std::equal(Compound, Compound + 4, data)))
    OpenAndSave(bytes);
  else
    OpenAndSave(WrapEntries(bytes));
  return 0;
}
