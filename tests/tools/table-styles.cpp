// Writes the built-in table-style resource: table-styles FILE.
#include <cstdio>
#include <exception>
#include <fstream>

#include "templates/PresetTableStyles.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: table-styles FILE\n");
    return 2;
  }
  try {
    // Built before the output is opened, so an exception here leaves an existing file untouched.
    const std::vector<uint8_t> bytes = sarvex::templates::PresetTableStylesResource();
    // Binary mode keeps Windows from expanding 0x0A bytes to CR LF.
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also sets the fail state, so it is caught here too.
    if (!out) {
      std::fprintf(stderr, "%s: cannot write\n", argv[1]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "table-styles: %s\n", e.what());
    return 1;
  }
  return 0;
}
