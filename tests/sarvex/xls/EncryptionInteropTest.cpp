// Sample workbooks enciphered by the compound-file writer with the file-encryption engines and
// deciphered by python3-msoffcrypto-tool: xlrd then reads the same sheets and cells as in the
// plain file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestPaths.h"
#include "runtime/Stream.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/StandardEncryption.h"
#include "sarvex/xls/XorEncryption.h"
#include "ShellRun.h"
#include "MissingRequirement.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_EncryptionInteropTest {

namespace fs = std::filesystem;
using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;

using morvaine::test::Shell;
using morvaine::test::TRun;

namespace {

// A path that cannot be opened gives an empty vector, because the iterators of an unopened stream
// meet at once.
std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Rewrites the workbook stream with FILEPASS after the first BOF and every body enciphered
// by the stream, except those that stay plain.
std::vector<uint8_t> Encrypt(const std::vector<uint8_t>& source, std::unique_ptr<TEncryptionEngine> engine) {
  std::vector<uint8_t> stream;
  {
    // The whole workbook stream is copied out first, so the loop below can walk its records in
    // memory while a second TOle2File writes the new file.
    TReadOnlyMemoryStream in(source);
    TOle2File file(in);
    file.SelectStream(u"Workbook", true);
    stream.resize(static_cast<size_t>(file.Length()));
    file.Read(stream);
  }
  // The engine returns FILEPASS with its four header bytes included, so its size is the distance
  // by which everything after the first BOF moves. Both values are taken here because the engine
  // is moved into the writer below.
  const std::vector<uint8_t> filePass = engine->GetFilePassRecord();
  const uint32_t shift = static_cast<uint32_t>(filePass.size());
  TReadOnlyMemoryStream in(source);
  TMemoryStream out;
  {
    TOle2File file(in);
    file.PrepareForWrite(out, u"Workbook", {});
    file.Encryption()->Engine = std::move(engine);
    size_t pos = 0;
    bool first = true;
    // A record is a two-byte id, a two-byte body size and the body, low byte first. Fewer than
    // four bytes left cannot hold a header and end the loop.
    while (pos + 4 <= stream.size()) {
      const uint16_t id = static_cast<uint16_t>(stream[pos] | (stream[pos + 1] << 8));
      const uint16_t size = static_cast<uint16_t>(stream[pos + 2] | (stream[pos + 3] << 8));
      std::vector<uint8_t> body(stream.begin() + pos + 4, stream.begin() + pos + 4 + size);
      pos += 4 + size;
      file.WriteHeader(id, size);
      // The bodies of BOF and INTERFACEHDR stay readable: WriteRaw puts the bytes down as they
      // are, while Write passes them through the engine.
      if (id == 0x0809 || id == 0x00E1) {
        file.WriteRaw(body, size);
      } else if (id == 0x0085) {
        // A BOUNDSHEET body starts with the stream position of its sheet's BOF. With the 58-byte
        // RC4 FILEPASS a sheet at 1000 moves to 1058. These four bytes are written raw, and the
        // rest of the body is enciphered from offset 4 on.
        uint32_t offset = body[0] | (body[1] << 8) | (body[2] << 16) | (static_cast<uint32_t>(body[3]) << 24);
        offset += shift;
        for (int i = 0; i < 4; ++i) body[i] = static_cast<uint8_t>(offset >> (8 * i));
        file.WriteRaw(body, 4);
        file.Write(body, 4, size - 4);
      } else {
        file.Write(body, size);
      }
      // FILEPASS directly follows the workbook's BOF. The flag keeps it from being repeated after
      // the BOF of a sheet, and no WriteHeader call is needed because the record brings its own
      // header.
      if (first) {
        file.WriteRaw(filePass, static_cast<int32_t>(filePass.size()));
        first = false;
      }
    }
    file.FinishStream();
  }
  return {out.Memory().begin(), out.Memory().end()};
}

} // namespace

TEST(EncryptionInteropTest, Rc4FilesDecipherElsewhere) {
  if (Shell("/usr/bin/python3 -c 'import xlrd, msoffcrypto'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-xlrd or python3-msoffcrypto-tool is not installed";
  const fs::path dir = fs::path(morvaine::test::CorpusDir()) / "xls";
  if (!fs::exists(dir)) MORVAINE_SKIP_MISSING() << "no sample workbooks";
  const std::string script = "/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/xls/scripts/decrypted_cells.py ";
  const fs::path temp = fs::temp_directory_path() / ("sarvex-rc4-" + std::to_string(::getpid()) + ".xls");
  for (const char* name : {"sheetjs-merge_cells.xls", "xlrd-Formate.xls"}) {
    SCOPED_TRACE(name);
    const TRun plain = Shell(script + "'" + (dir / name).string() + "'");
    ASSERT_EQ(plain.Status, 0);
    // Two empty outputs would compare equal below, so the plain file must yield some cells first.
    ASSERT_FALSE(plain.Out.empty());
    for (const std::u16string password : {u"Tr0ub4dor&3", u""}) {
      // An empty password is the default password that other programs try first.
      const std::u16string used = password.empty() ? std::u16string(DefaultEncryptionPassword) : password;
      const std::vector<uint8_t> encrypted = Encrypt(ReadFile(dir / name), std::make_unique<TStandardEncryption>(used));
      // The temporary ofstream is destroyed at the end of this statement, which closes the file
      // before the script opens it.
      std::ofstream(temp, std::ios::binary).write(reinterpret_cast<const char*>(encrypted.data()),
                                                  static_cast<std::streamsize>(encrypted.size()));
      // Copying unit by unit holds for ASCII passwords only, which both of these are. The quotes
      // in the command keep the shell from acting on the ampersand.
      const std::string narrow(used.begin(), used.end());
      const TRun theirs = Shell(script + "'" + temp.string() + "' '" + narrow + "'");
      EXPECT_EQ(theirs.Status, 0);
      EXPECT_EQ(theirs.Out, plain.Out);
      // A wrong password has to fail, otherwise the matching output above would not show that the
      // password was used.
      EXPECT_NE(Shell(script + "'" + temp.string() + "' 'wrong'").Status, 0);
    }
  }
  fs::remove(temp);
}

} // namespace file_EncryptionInteropTest
