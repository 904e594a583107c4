// The deflate stream of zip entries: block by block on helper threads, the same bytes with any
// number of helpers, and the CRC-32 beside it.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>
#include <zlib.h>

#include "runtime/Stream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/xlsx/Crc32.h"
#include "sarvex/xlsx/ZipStreams.h"
#include "RawDeflate.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

using sarvex::test::RawDeflate;

namespace {

constexpr int32_t Block = TXCompressStream::BlockSize;

std::string Xmlish(size_t size) {
  std::string s;
  for (int row = 1; s.size() < size; ++row)
    s += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\" t=\"s\"><v>" +
         std::to_string(row * 7 % 1000) + "</v></c></row>";
  s.resize(size);
  return s;
}

std::string Noise(size_t size) {
  std::mt19937 random(size);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(random());
  return s;
}

// The stream's bytes for data written in pieces of the given size (0: one write).
std::string Compress(const std::string& data, int helpers, size_t piece = 0, uint32_t* crc = nullptr) {
  TMemoryStream archive;
  {
    TXCompressStream z(archive, Z_DEFAULT_COMPRESSION, helpers);
    if (piece == 0) piece = std::max<size_t>(data.size(), 1);
    for (size_t at = 0; at < data.size(); at += piece)
      z.Write(data.data() + at, static_cast<int32_t>(std::min(piece, data.size() - at)));
    z.Finish();
    EXPECT_EQ(z.UncompressedCount(), static_cast<int64_t>(data.size()));
    if (crc) *crc = z.Crc32();
  }
  return std::string(archive.Memory().begin(), archive.Memory().end());
}

std::string Inflate(const std::string& compressed) {
  z_stream z{};
  inflateInit2(&z, -15);
  std::string out;
  char buffer[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(compressed.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  EXPECT_EQ(rc, Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the deflate data";
  inflateEnd(&z);
  return out;
}

uint32_t ZlibCrc(const std::string& data) {
  return static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

} // namespace

TEST(ZipStreamsTest, BlocksInflateToTheDataWithTheSameBytesForAnyNumberOfHelpers) {
  const size_t sizes[] = {0, 1, Block - 1, Block, Block + 1, 2 * Block, 3 * Block + 17};
  for (const bool noise : {false, true})
    for (const size_t size : sizes) {
      SCOPED_TRACE((noise ? "noise of " : "xml of ") + std::to_string(size));
      const std::string data = noise ? Noise(size) : Xmlish(size);
      uint32_t crc = 0;
      const std::string alone = Compress(data, 0, 0, &crc);
      EXPECT_EQ(Inflate(alone), data);
      EXPECT_EQ(crc, ZlibCrc(data));
      // An entry of one block is one plain deflate stream, as zlib writes it in one call.
      if (size <= static_cast<size_t>(Block)) EXPECT_EQ(alone, RawDeflate(data));
      for (const int helpers : {1, 3}) {
        uint32_t helpedCrc = 0;
        EXPECT_EQ(Compress(data, helpers, 0, &helpedCrc), alone) << helpers << " helpers";
        EXPECT_EQ(helpedCrc, crc);
      }
      // Pieces that straddle the blocks' edges change nothing.
      EXPECT_EQ(Compress(data, 2, 4099), alone);
    }
}

TEST(ZipStreamsTest, AStreamDroppedBeforeItsEndStopsItsHelpers) {
  const std::string data = Xmlish(5 * Block);
  TMemoryStream archive;
  {
    TXCompressStream z(archive, Z_DEFAULT_COMPRESSION, 3);
    z.Write(data.data(), static_cast<int32_t>(data.size()));
  }
  // What was written out is a start of the whole entry's deflate data.
  const std::string whole = Compress(data, 0);
  const std::string part(archive.Memory().begin(), archive.Memory().end());
  EXPECT_LT(part.size(), whole.size());
  EXPECT_EQ(whole.compare(0, part.size(), part), 0);
}

TEST(ZipStreamsTest, AnArchiveRefusingBytesFailsTheEntryWithoutHangingOrCrashing) {
  // Takes a few bytes, then refuses, as a full disk does.
  struct TFullStream : TMemoryStream {
    int32_t Write(const void* buffer, int32_t count) override {
      if (Size() + count > 100) throw std::runtime_error("disk full");
      return TMemoryStream::Write(buffer, count);
    }
  };
  const std::string data = Noise(4 * Block);
  for (const int helpers : {0, 3}) {
    SCOPED_TRACE(std::to_string(helpers) + " helpers");
    TFullStream archive;
    TXCompressStream z(archive, Z_DEFAULT_COMPRESSION, helpers);
    EXPECT_THROW(
        {
          z.Write(data.data(), static_cast<int32_t>(data.size()));
          z.Finish();
        },
        std::runtime_error);
    // The entry stays failed; the zip writer's closing asks for its end once more.
    EXPECT_THROW(z.Write(data.data(), 10), ESarvexException);
    try {
      z.Finish(); // returns at once when the failure came inside Finish
    } catch (const ESarvexException&) {
    }
  }
}

TEST(ZipStreamsTest, Crc32MatchesZlibForEveryLengthAndAlignment) {
  const std::string data = Noise(700);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  int wrong = 0;
  for (size_t offset = 0; offset < 16; ++offset)
    for (size_t length = 0; offset + length <= data.size(); ++length)
      for (const uint32_t start : {0u, 0xFFFFFFFFu, 0x1234ABCDu}) {
        const auto expected = static_cast<uint32_t>(crc32_z(start, bytes + offset, length));
        if (Crc32Update(start, bytes + offset, length) != expected && wrong++ < 5)
          ADD_FAILURE() << "offset " << offset << " length " << length << " start " << start;
      }
  EXPECT_EQ(wrong, 0);
}
