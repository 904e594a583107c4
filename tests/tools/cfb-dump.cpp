// cfb-dump FILE: lists every storage and stream of a compound file, one JSON object per line
// sorted by path: {"path": "Storage/Stream", "type": "stream"|"storage", "size": N, "sha256": hex}
// (sha256 for streams only). Exits with 1 and a one-line message when the file cannot be read.
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/xls/Ole2File.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace sarvex;

namespace {

std::string JsonString(const std::u16string& text) {
  const std::string utf8 = morvaine::runtime::Utf16ToUtf8(text);
  std::string out = "\"";
  for (const char ch : utf8) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, pass the test for control
    // characters and be escaped wrongly.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else out += ch;
  }
  return out + "\"";
}

// Hashes the stream currently selected in file and moves its read position, so the caller selects
// the stream first. An empty stream skips the loop and gives the digest of no data.
std::string Sha256Of(TOle2File& file) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  std::vector<uint8_t> chunk(1 << 16);
  int64_t left = file.Length();
  while (left > 0) {
    // Limits each read to the 64 KiB buffer: 150,000 bytes are read as 65,536, 65,536 and 18,928.
    const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(chunk.size()));
    file.Read(chunk.data(), n);
    EVP_DigestUpdate(ctx, chunk.data(), static_cast<size_t>(n));
    left -= n;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, digest, &len);
  EVP_MD_CTX_free(ctx);
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) {
    char buf[3];
    // Two digits per byte keep leading zeros, so 0x0a gives "0a" and the 32 digest bytes give 64
    // characters.
    std::snprintf(buf, sizeof buf, "%02x", digest[i]);
    hex += buf;
  }
  return hex;
}

std::string Message(const std::exception& e) { return e.what(); }

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cfb-dump FILE\n");
    return 2;
  }
  const std::string path = argv[1];
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open the file");
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    morvaine::runtime::TReadOnlyMemoryStream stream(bytes);
    TOle2File file(stream);
    const std::u16string root = file.FindRoot()->Name();
    struct TLine {
      std::string Path;
      std::string Json;
    };
    // Lines are collected before printing, so an exception while reading leaves standard output
    // empty.
    std::vector<TLine> lines;
    for (const TOle2Entry& entry : file.ListEntries()) {
      // The selector puts a NUL before the root's name and before each path part, while joined
      // uses slashes for display. The NUL needs the count constructor, since a literal u"\0" would
      // convert to an empty string.
      std::u16string joined, selector = std::u16string(1, u'\0') + root;
      for (const std::u16string& name : entry.Path) {
        if (!joined.empty()) joined += u'/';
        joined += name;
        selector += std::u16string(1, u'\0') + name;
      }
      std::string json = "{\"path\": " + JsonString(joined);
      if (entry.Type == STGTY::Stream) {
        // Both Length and Sha256Of work on the selected stream, so this comes first.
        file.SelectStream(selector);
        json += ", \"type\": \"stream\", \"size\": " + std::to_string(file.Length()) + ", \"sha256\": \"" +
                Sha256Of(file) + "\"}";
      } else {
        json += ", \"type\": \"storage\", \"size\": 0}";
      }
      lines.push_back({morvaine::runtime::Utf16ToUtf8(joined), std::move(json)});
    }
    // Compares the unescaped UTF-8 bytes, so capitals sort before small letters; equal paths keep
    // their listing order.
    std::stable_sort(lines.begin(), lines.end(), [](const TLine& a, const TLine& b) { return a.Path < b.Path; });
    for (const TLine& line : lines) std::printf("%s\n", line.Json.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cfb-dump: %s: %s\n", path.c_str(), Message(e).c_str());
    return 1;
  }
}
