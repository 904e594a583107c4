// cfb-copy IN OUT: opens IN with the compound-file reader and writes OUT with the writer; every
// stream is carried over and the workbook stream ("Workbook", or "Book" in older files) is
// written again record by record through the record output interface. Exits with 1 and a
// one-line message when IN cannot be read or OUT cannot be written.
#include "runtime/Stream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/xls/Ole2File.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace sarvex;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cfb-copy IN OUT\n");
    return 2;
  }
  const std::string inPath = argv[1], outPath = argv[2];
  try {
    std::ifstream in(inPath, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open the file");
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});

    morvaine::runtime::TReadOnlyMemoryStream readStream(bytes);
    TOle2File reader(readStream);
    std::u16string name = u"Workbook";
    if (!reader.SelectStream(name, true)) {
      name = u"Book";
      if (!reader.SelectStream(name, true)) throw std::runtime_error("no workbook stream");
    }
    std::vector<uint8_t> workbook(static_cast<size_t>(reader.Length()));
    reader.Read(workbook);

    morvaine::runtime::TReadOnlyMemoryStream sourceStream(bytes);
    morvaine::runtime::TMemoryStream output;
    TOle2File writer(sourceStream);
    writer.PrepareForWrite(output, name, {});
    size_t pos = 0;
    while (pos + 4 <= workbook.size()) {
      const uint16_t id = workbook[pos] | (workbook[pos + 1] << 8);
      const uint16_t size = workbook[pos + 2] | (workbook[pos + 3] << 8);
      if (pos + 4 + size > workbook.size()) break;
      writer.WriteHeader(id, size);
      writer.Write(workbook, static_cast<int32_t>(pos + 4), size);
      pos += 4 + size;
    }
    writer.WriteRaw(workbook, static_cast<int32_t>(pos), static_cast<int32_t>(workbook.size() - pos));
    writer.FinishStream();

    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    const auto data = output.Memory();
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + outPath);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cfb-copy: %s: %s\n", inPath.c_str(), e.what());
    return 1;
  }
}
