// xls-resave IN OUT: opens the XLS workbook IN and saves it as the XLS workbook OUT. The save's
// clock is fixed (2000-01-01 00:00 UTC), so the same input always gives the same bytes.
// Exits with 1 and a one-line message naming the file and the reason when it fails; OUT is
// written only after the whole workbook was saved.
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawing/Drawing.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace sarvex;

namespace {

// 2000-01-01 as a date-time serial of the 1900 system.
constexpr double FixedSaveTime = 36526.0;

std::string OneLine(std::string text) {
  for (char& ch : text)
    if (ch == '\n' || ch == '\r') ch = ' ';
  return text;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: xls-resave IN OUT\n");
    return 2;
  }
  const std::string inPath = argv[1], outPath = argv[2];
  std::vector<uint8_t> saved;
  try {
    std::ifstream in(inPath, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open the file");
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    morvaine::runtime::TMemoryStream input(std::move(bytes));
    TXlsFile xls;
    xls.Drawings = &BuiltInDrawings();
    xls.UtcNow = [] { return FixedSaveTime; };
    xls.Open(input, TFileFormats::Xls, u',', 1, 1, {});
    morvaine::runtime::TMemoryStream output;
    xls.Save(output, TFileFormats::Xls);
    saved.assign(output.Memory().begin(), output.Memory().end());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xls-resave: %s: %s\n", inPath.c_str(), OneLine(e.what()).c_str());
    return 1;
  }
  std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(saved.data()), static_cast<std::streamsize>(saved.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "xls-resave: %s: cannot write the file\n", outPath.c_str());
    return 1;
  }
  return 0;
}
