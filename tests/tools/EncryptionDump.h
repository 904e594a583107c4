#pragma once
// The encryption line of xls-dump: for an encrypted input,
//   {"kind":"encryption","type":"agile"|"standard"|"rc4"|"rc4cryptoapi"|"xor","keyBits":N}
// read from the container as stored: for OOXML packages the "EncryptionInfo" stream (agile: the
// keyData keyBits; standard: the header's key size), for XLS the FILEPASS record at the start of
// the "Workbook" stream (RC4: 40, the key length the method uses; CryptoAPI RC4: the header's
// key size, 40 when it stores 0; XOR obfuscation: 16, its key length). Nothing for a file in the
// clear or one that is no compound file.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/xls/Ole2File.h"

namespace morvaine::test {

namespace encryption_dump {

inline uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | (at + static_cast<size_t>(i) < b.size() ? b[at + static_cast<size_t>(i)] : 0);
  return v;
}

inline std::vector<uint8_t> ReadStream(sarvex::TOle2File& file, std::u16string_view name, int64_t most) {
  if (!file.SelectStream(name, true)) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min<int64_t>(file.Length(), most)));
  file.Read(bytes);
  return bytes;
}

inline std::string Line(const char* type, uint32_t keyBits) {
  return std::string("{\"kind\":\"encryption\",\"type\":\"") + type + "\",\"keyBits\":" + std::to_string(keyBits) + "}\n";
}

} // namespace encryption_dump

// input is read from its start.
inline void DumpEncryption(morvaine::runtime::TStream& input, std::string& out) {
  using namespace encryption_dump;
  try {
    input.SetPosition(0);
    sarvex::TOle2File file(input, true);
    if (file.NotXls97()) return;
    // The description is small; a damaged size does not make the tool read more.
    const std::vector<uint8_t> info = ReadStream(file, u"EncryptionInfo", 1 << 20);
    if (info.size() >= 8) {
      const uint32_t major = Le(info, 0, 2), minor = Le(info, 2, 2);
      if (major == 4 && minor == 4) {
        const std::string xml(info.begin() + 8, info.end());
        const size_t keyData = xml.find("<keyData");
        const size_t at = xml.find("keyBits=\"", keyData == std::string::npos ? 0 : keyData);
        out += Line("agile", at == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(xml.substr(at + 9, 6))));
      } else if (minor == 2) {
        out += Line("standard", Le(info, 12 + 16, 4));
      }
      return;
    }
    const std::vector<uint8_t> book = ReadStream(file, u"Workbook", 1 << 16);
    // FILEPASS follows BOF; a few records in, or not at all.
    for (size_t at = 0, records = 0; at + 4 <= book.size() && records < 8; ++records) {
      const uint32_t id = Le(book, at, 2), size = Le(book, at + 2, 2);
      if (id == 0x2F) {
        const size_t body = at + 4;
        if (Le(book, body, 2) == 0) {
          out += Line("xor", 16);
        } else if (Le(book, body + 2, 2) == 1) {
          out += Line("rc4", 40);
        } else {
          // Version, flags, header size, then the header: flags, extra size, AlgID, hash AlgID, key size.
          const uint32_t keyBits = Le(book, body + 6 + 8 + 16, 4);
          out += Line("rc4cryptoapi", keyBits == 0 ? 40 : keyBits);
        }
        return;
      }
      at += 4 + size;
    }
  } catch (const std::exception&) {
    // Not a readable compound file: the rest of the dump says why, if anything.
  }
}

inline void DumpEncryption(const std::vector<uint8_t>& bytes, std::string& out) {
  morvaine::runtime::TReadOnlyMemoryStream input(bytes);
  DumpEncryption(input, out);
}

} // namespace morvaine::test
