// Writes the built-in empty workbooks into a folder: xls-templates OUTDIR.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "templates/EmptyWorkbooks.h"

// Takes the bytes of each empty workbook from the template module and writes them unchanged into
// OUTDIR, stopping with status 1 at the first failure, while files already written stay there.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: xls-templates OUTDIR\n");
    return 2;
  }
  const std::filesystem::path dir(argv[1]);
  try {
    for (const sarvex::TExcelFileFormat format : sarvex::templates::AllTemplateFormats) {
      const std::filesystem::path path = dir / sarvex::templates::TemplateFileName(format);
      const std::vector<uint8_t> bytes = sarvex::templates::EmptyWorkbook(format);
      // Binary mode keeps newline bytes untranslated. OUTDIR must already exist, because opening a
      // stream creates no folders.
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!out) {
        std::fprintf(stderr, "%s: cannot write\n", path.c_str());
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xls-templates: %s\n", e.what());
    return 1;
  }
  return 0;
}
