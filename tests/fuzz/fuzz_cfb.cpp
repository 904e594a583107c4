// libFuzzer harness of the compound-file container: opens the bytes, lists and reads every
// stream, reads the property sets and their texts, then copies the file through the writer
// (dropping the property sets when the first byte is odd) and reads the copy back.
#include "runtime/Stream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/Ole2Properties.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <stdexcept>
#include <vector>

using namespace sarvex;

namespace {

void ReadAll(std::span<const uint8_t> bytes) {
  morvaine::runtime::TReadOnlyMemoryStream stream(bytes);
  TOle2File file(stream, true);
  if (file.NotXls97()) return;
  std::vector<uint8_t> chunk(4096);
  for (const std::u16string& path : file.ListStreams()) {
    if (!file.SelectStream(path, true)) continue;
    for (int64_t left = file.Length(); left > 0;) {
      const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(chunk.size()));
      file.Read(chunk.data(), n);
      left -= n;
    }
  }
  for (const char16_t* name : {u"\x05SummaryInformation", u"\x05DocumentSummaryInformation"}) {
    if (!file.SelectStream(name, true)) continue;
    try {
      TOle2Properties props;
      props.Load(file, false);
      for (uint32_t id = 0; id < 32; ++id) props.GetValueAsString(id);
    } catch (const std::invalid_argument&) {
      // Duplicate ids and unknown code pages are reported with the standard classes.
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  try {
    ReadAll(bytes);
    morvaine::runtime::TReadOnlyMemoryStream source(bytes);
    morvaine::runtime::TMemoryStream output;
    {
      TOle2File file(source);
      std::vector<std::u16string> drop;
      if (size > 0 && (data[0] & 1)) drop = {u"\x05SummaryInformation", u"_VBA_PROJECT_CUR"};
      file.PrepareForWrite(output, u"Workbook", drop);
      const std::vector<uint8_t> body(size % 9000, 0x5A);
      file.WriteHeader(0x0809, static_cast<uint16_t>(body.size() & 0xFFFF));
      file.Write(body, static_cast<int32_t>(body.size()));
      file.FinishStream();
    }
    // What the writer produced must read back without any error.
    const std::vector<uint8_t> copy(output.Memory().begin(), output.Memory().end());
    try {
      ReadAll(copy);
    } catch (const std::exception&) {
      __builtin_trap();
    }
  } catch (const ESarvexException&) {
  } catch (const EReadError&) {
  }
  return 0;
}
