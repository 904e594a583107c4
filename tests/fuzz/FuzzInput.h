#pragma once
// Turns a fuzz input into the lines a statement reader gets, through the very loader the product
// reads statement files with: the bytes become an in-memory regular file that the loader opens by
// path, so encoding detection and line splitting are the product's own.
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace morvaine::fuzz {

inline runtime::TLineList LoadAsStatementFile(const uint8_t* data, size_t size) {
  const int fd = ::memfd_create("fuzz-statement", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  runtime::TLineList lines;
  try {
    lines = runtime::LoadLineListFromFile("/proc/self/fd/" + std::to_string(fd), runtime::AnsiCodePage);
  } catch (const runtime::EFileError&) {
    std::abort(); // an in-memory regular file always reads
  }
  ::close(fd);
  return lines;
}

} // namespace morvaine::fuzz
