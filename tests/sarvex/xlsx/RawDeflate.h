#pragma once
// Raw deflate (no zlib header) of a whole text in one call, with the zip writer's settings: the
// bytes zlib gives when it sees all of the data at once.
#include <string>
#include <zlib.h>

#include "sarvex/xlsx/ZipStreams.h"

namespace sarvex::test {

inline std::string RawDeflate(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -TXCompressStream::WindowBits, TXCompressStream::MemLevel,
               Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

} // namespace sarvex::test
