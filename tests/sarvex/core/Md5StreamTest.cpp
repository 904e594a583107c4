/*
 * Checks a stream that computes an MD5 digest of what is written to it. Each text is hashed in one
 * call and again in uneven pieces, and both results must match the known digest. Taking the digest
 * ends the message and resets the stream, while reading returns no bytes and seeking throws.
 */
#include "sarvex/core/Md5Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

using namespace sarvex;

namespace {

// Writes two lower case digits per byte, high half first, so that leading zeros are kept and the
// text can be compared with the expected digests.
std::string Hex(const TMd5Stream::TDigest& digest) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const uint8_t b : digest) {
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}

// The span refers to the text's own memory, so the text must outlive it.
std::span<const uint8_t> Md5StreamBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace

TEST(Md5StreamTest, DigestsTheBytesWrittenInAnyPiecesAndStartsOver) {
  // Test vectors of RFC 1321.
  struct TCase {
    std::string_view Text;
    std::string_view Digest;
  };
  static constexpr TCase Cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const TCase& c : Cases) {
    EXPECT_EQ(Hex(TMd5Stream::Compute(Md5StreamBytes(c.Text))), c.Digest) << c.Text;
    // Written a byte, then blocks of 63: pieces across the 64-byte blocks give the same digest.
    TMd5Stream stream;
    for (size_t pos = 0; pos < c.Text.size();) {
      // The 80 characters go in as 1, 63 and 16: the first two pieces together fill one block
      // exactly, the last leaves a partial one. The empty text skips the loop and writes nothing.
      const size_t n = std::min<size_t>(pos == 0 ? 1 : 63, c.Text.size() - pos);
      EXPECT_EQ(stream.Write(c.Text.data() + pos, static_cast<int32_t>(n)), static_cast<int32_t>(n));
      pos += n;
    }
    // The size has to be read before the digest, which sets it back to 0.
    EXPECT_EQ(stream.Size(), static_cast<int64_t>(c.Text.size()));
    EXPECT_EQ(Hex(stream.GetDigest()), c.Digest) << c.Text;
    // The stream starts over: nothing written is the empty message.
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(Hex(stream.GetDigest()), "d41d8cd98f00b204e9800998ecf8427e");
  }
  TMd5Stream stream;
  uint8_t buffer[4];
  EXPECT_EQ(stream.Read(buffer, 4), 0);
  EXPECT_THROW(stream.Seek(0, morvaine::runtime::TSeekOrigin::Beginning), morvaine::runtime::EStreamError);
}
