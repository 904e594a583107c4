// Encrypted and protected workbooks saved through TXlsFile and read by independent software:
// python3-msoffcrypto-tool deciphers the RC4 files (it has no XOR obfuscation for XLS) and
// python3-xlrd reads the result; LibreOffice opens a structure-protected workbook we saved.
// Passwords reach the scripts through a file on standard input, never on a command line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "EncryptedSave.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Unicode.h"
#include "sarvex/xls/EncryptionData.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_EncryptedSaveInteropTest {

using namespace sarvex;
using namespace sarvex::test;
using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TTempDir;
namespace fs = std::filesystem;

namespace {

fs::path WriteBytes(const fs::path& path, const TBytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// What msoffcrypto and xlrd read from a file: sheet names and cell values. The password is
// handed over in a file readable by its owner only; an empty one reads the file as it is.
TRun Decrypted(const TTempDir& temp, const fs::path& file, std::u16string_view password) {
  const std::string script =
      "/usr/bin/python3 '" + morvaine::test::SourceDir() + "/tests/sarvex/xls/scripts/decrypted_cells.py' '" +
      file.string() + "'";
  if (password.empty()) return Shell(script);
  const fs::path secret = temp.Path / "password";
  {
    std::ofstream out(secret, std::ios::binary | std::ios::trunc);
    ::chmod(secret.c_str(), 0600);
    out << morvaine::runtime::Utf16ToUtf8(password) << '\n';
  }
  TRun run = Shell(script + " - < '" + secret.string() + "'");
  fs::remove(secret);
  return run;
}

bool HavePython(const char* modules) {
  return Shell(std::string("/usr/bin/python3 -c 'import ") + modules + "'").Status == 0;
}

} // namespace

// RC4 files we write decipher elsewhere: a new workbook with an open password, the same
// workbook opened with it and saved again (the method kept), and a structure-protected workbook
// saved with the default password. Each reads in xlrd as the plain workbook does.
TEST(EncryptedSaveInteropTest, Rc4SavesDecipherWithMsoffcrypto) {
  if (!HavePython("xlrd, msoffcrypto")) MORVAINE_SKIP_MISSING() << "python3-xlrd or python3-msoffcrypto-tool missing";
  TTempDir temp;
  TXlsFile xls;
  xls.NewFile(2);
  for (int32_t row = 1; row <= 200; ++row) {
    xls.SetCellValue(row, 1, TCellValue(row * 0.25), -1);
    xls.SetCellValue(row, 3, TCellValue(u"Memo " + std::u16string(1, static_cast<char16_t>(u'a' + row % 26))), -1);
  }
  const TRun plain = Decrypted(temp, WriteBytes(temp.Path / "plain.xls", SaveXls(xls)), u"");
  ASSERT_EQ(plain.Status, 0);
  ASSERT_NE(plain.Out.find("Memo"), std::string::npos);

  const std::u16string password = u"Tr0ub4dor&3";
  xls.Protection().Set_OpenPassword(password);
  const TBytes first = SaveXls(xls);
  TXlsFile reopened;
  OpenXls(reopened, first, password);
  const TBytes second = SaveXls(reopened);
  for (const auto& [name, bytes] : {std::pair{"first.xls", first}, std::pair{"second.xls", second}}) {
    SCOPED_TRACE(name);
    const fs::path file = WriteBytes(temp.Path / name, bytes);
    EXPECT_NE(Decrypted(temp, file, u"").Status, 0) << "read without deciphering";
    EXPECT_NE(Decrypted(temp, file, u"Tr0ub4dor&4").Status, 0) << "a wrong password deciphers";
    const TRun theirs = Decrypted(temp, file, password);
    EXPECT_EQ(theirs.Status, 0);
    EXPECT_EQ(theirs.Out, plain.Out);
  }

  // The structure-protected workbook, saved with the default password that readers try first.
  const TBytes protectedFile = StructureProtectedWorkbook(u"lock");
  const TRun original = Decrypted(temp, WriteBytes(temp.Path / "protected.xls", protectedFile), u"");
  ASSERT_EQ(original.Status, 0);
  TXlsFile opened;
  OpenXls(opened, protectedFile, u"");
  const fs::path saved = WriteBytes(temp.Path / "protected-saved.xls", SaveXls(opened));
  const TRun theirs = Decrypted(temp, saved, DefaultEncryptionPassword);
  EXPECT_EQ(theirs.Status, 0);
  EXPECT_EQ(theirs.Out, original.Out);
}

// A plain workbook whose structure is protected with a password, opened and saved by us, opens in
// LibreOffice with the same cells as the original (both converted to CSV in one run).
TEST(EncryptedSaveInteropTest, StructureProtectedWorkbookOpensInLibreOffice) {
  if (Shell("command -v soffice").Status != 0) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  TTempDir temp;
  const TBytes original = StructureProtectedWorkbook(u"lock");
  TXlsFile xls;
  OpenXls(xls, original, u"");
  const fs::path in = temp.Path / "in";
  fs::create_directories(in);
  WriteBytes(in / "original.xls", original);
  WriteBytes(in / "saved.xls", SaveXls(xls));
  const std::string profile = "-env:UserInstallation=file://" + (temp.Path / "profile").string();
  Shell("soffice " + profile + " --headless --convert-to csv --outdir '" + (temp.Path / "csv").string() + "' '" +
        (in / "original.xls").string() + "' '" + (in / "saved.xls").string() + "'");
  const std::string expected = morvaine::test::ReadAll(temp.Path / "csv" / "original.csv");
  ASSERT_NE(expected.find("Payee"), std::string::npos) << expected;
  EXPECT_EQ(morvaine::test::ReadAll(temp.Path / "csv" / "saved.csv"), expected);
}

} // namespace file_EncryptedSaveInteropTest
