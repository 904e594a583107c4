// Writes the built-in empty workbooks into a folder: xls-templates OUTDIR.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "templates/EmptyWorkbooks.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: xls-templates OUTDIR\n");
    return 2;
  }
  const std::filesystem::path dir(argv[1]);
  const std::vector<uint8_t> bytes = sarvex::templates::EmptyWorkbook2003();
  std::ofstream out(dir / "EmptyWorkbook.xls", std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "%s: cannot write\n", (dir / "EmptyWorkbook.xls").c_str());
    return 1;
  }
  return 0;
}
