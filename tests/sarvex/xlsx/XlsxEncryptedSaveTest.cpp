// XLSX saves with an open password: the container, the description of the encryption, opening
// the result again, and independent readers (python3-msoffcrypto-tool deciphers, openpyxl reads
// the plain package, hmac and python3-cryptography check the package's HMAC).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ExceptionText.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/XlsxCryptoStreamWriter.h"
#include "tools/EncryptionDump.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;
using morvaine::runtime::TSeekOrigin;
using sarvex::test::WhatOf;
using Bytes = std::vector<uint8_t>;

namespace {

// Tests look for these values again after reopening: a text in A1, a number in B2, and the row
// number in column A from row 3 to 599. Changing them means changing the expectations.
std::unique_ptr<TXlsFile> NewBook() {
  auto xls = std::make_unique<TXlsFile>();
  xls->XlsxReader = &BuiltInXlsxReader();
  xls->XlsxWriter = &BuiltInXlsxWriter();
  xls->NewFile(1);
  xls->SetCellValue(1, 1, TCellValue(u"Opening balance"));
  xls->SetCellValue(2, 2, TCellValue(-12.25));
  // Enough cells for a package of several 4096-byte segments.
  for (int32_t row = 3; row < 600; ++row) xls->SetCellValue(row, 1, TCellValue(static_cast<double>(row)));
  return xls;
}

Bytes Saved(TXlsFile& xls) {
  TMemoryStream out;
  xls.Save(out, TFileFormats::Xlsx);
  return Bytes(out.Memory().begin(), out.Memory().end());
}

// A missing stream gives an empty vector, so check the size before indexing. Names may hold null
// characters, as the path to DataSpaceMap does; such a name needs its length given, 36 there,
// because a bare literal would be cut at its first null.
Bytes Stream(const Bytes& container, std::u16string_view name) {
  TReadOnlyMemoryStream s(container);
  TOle2File file(s);
  if (!file.SelectStream(name, true)) return {};
  Bytes bytes(static_cast<size_t>(file.Length()));
  file.Read(bytes);
  return bytes;
}

// Searches the text without parsing XML. The space after the element name keeps longer names from
// matching, and a hit beyond the end of the tag is refused as another element's. What is absent
// comes back as a readable text, so a failed comparison names it.
std::string Attribute(const std::string& xml, const std::string& element, const std::string& name) {
  const size_t at = xml.find("<" + element + " ");
  if (at == std::string::npos) return "(no " + element + ")";
  const size_t value = xml.find(" " + name + "=\"", at);
  if (value == std::string::npos || value > xml.find('>', at)) return "(no " + name + ")";
  // Skips the space, the name, the equals sign and the quote: 7 + 3 = 10 characters for keyBits.
  const size_t start = value + name.size() + 3;
  return xml.substr(start, xml.find('"', start) - start);
}

std::string Message(XlsErr error) { return morvaine::runtime::Utf16ToUtf8(XlsMessages::GetString(error)); }

} // namespace

TEST(XlsxEncryptedSave, WritesTheAgileContainerAndOpensAgain) {
  struct TCase {
    int32_t Algorithm;
    const char* KeyBits;
    // Base64 makes 24 characters of 16 bytes and 44 of 32. A 192-bit key has 24 bytes, padded to
    // two 16-byte blocks, hence the same length as a 256-bit one.
    size_t KeyValueBase64;  // 16 or 32 bytes
  };
  for (const TCase& c : {TCase{0, "128", 24}, TCase{1, "192", 44}, TCase{2, "256", 44}}) {
    SCOPED_TRACE(c.KeyBits);
    auto xls = NewBook();
    xls->Protection().Set_OpenPassword(u"Kontoauszug 7");
    // 128-bit keys are what new protection settings hold.
    if (c.Algorithm != 0) xls->Protection().Set_EncryptionAlgorithm(c.Algorithm);
    const Bytes saved = Saved(*xls);

    const Bytes info = Stream(saved, u"EncryptionInfo");
    ASSERT_EQ(info.size(), 4106u);
    EXPECT_EQ(Bytes(info.begin(), info.begin() + 8), (Bytes{4, 0, 4, 0, 0x40, 0, 0, 0}));
    EXPECT_EQ(Bytes(info.begin() + 8, info.begin() + 11), (Bytes{0xEF, 0xBB, 0xBF}));
    EXPECT_EQ(info.back(), 0x20);
    const std::string xml(info.begin(), info.end());
    for (const char* element : {"keyData", "p:encryptedKey"}) {
      EXPECT_EQ(Attribute(xml, element, "keyBits"), c.KeyBits) << element;
      EXPECT_EQ(Attribute(xml, element, "saltSize"), "16") << element;
      EXPECT_EQ(Attribute(xml, element, "hashSize"), "20") << element;
      EXPECT_EQ(Attribute(xml, element, "hashAlgorithm"), "SHA1") << element;
      EXPECT_EQ(Attribute(xml, element, "cipherChaining"), "ChainingModeCBC") << element;
    }
    EXPECT_EQ(Attribute(xml, "p:encryptedKey", "spinCount"), "100000");
    EXPECT_EQ(Attribute(xml, "p:encryptedKey", "encryptedKeyValue").size(), c.KeyValueBase64);
    // Two 32-byte values: the 20-byte HMAC key and value padded to whole blocks.
    EXPECT_EQ(Attribute(xml, "dataIntegrity", "encryptedHmacKey").size(), 44u);
    EXPECT_EQ(Attribute(xml, "dataIntegrity", "encryptedHmacValue").size(), 44u);
    // The data-space storage comes along.
    EXPECT_FALSE(Stream(saved, std::u16string(u"\0Root Entry\0\x06" u"DataSpaces\0DataSpaceMap", 36)).empty());

    // The size header holds the plain size; the last segment is padded to a whole block.
    const Bytes package = Stream(saved, u"EncryptedPackage");
    ASSERT_GE(package.size(), 8u + 4096u);
    // Low byte first. The top byte is made unsigned before its shift, since 0x80 or more moved up
    // 24 bits would not fit a signed int.
    const uint32_t plainSize = package[0] | (package[1] << 8) | (package[2] << 16) | (uint32_t(package[3]) << 24);
    EXPECT_EQ(Bytes(package.begin() + 4, package.begin() + 8), Bytes(4, 0));
    // Rounds up to whole 16-byte blocks: a plain size of 4100 gives 4115 / 16 = 257 blocks, or
    // 4112 bytes, while 4096 stays 4096.
    EXPECT_EQ(package.size() - 8, (plainSize + 15) / 16 * 16);

    TReadOnlyMemoryStream in(saved);
    auto wrong = std::make_unique<TXlsFile>();
    wrong->XlsxReader = &BuiltInXlsxReader();
    // Only the case of the first letter differs, so this also shows that passwords are
    // case-sensitive.
    wrong->Protection().Set_OpenPassword(u"kontoauszug 7");
    EXPECT_EQ(WhatOf([&] { wrong->Open(in); }), Message(XlsErr::ErrInvalidPassword));
    // The failed attempt used the same stream, so the second one has to begin at its start again.
    in.SetPosition(0);
    auto back = std::make_unique<TXlsFile>();
    back->XlsxReader = &BuiltInXlsxReader();
    back->Protection().Set_OpenPassword(u"Kontoauszug 7");
    back->Open(in);
    EXPECT_EQ(back->GetStringFromCell(1, 1).Value(), u"Opening balance");
    EXPECT_EQ(back->GetStringFromCell(599, 1).Value(), u"599");
  }
}

TEST(XlsxEncryptedSave, RefusesBeforeWritingAnything) {
  struct TCase {
    const char* Name;
    std::u16string Password;
    int32_t Algorithm;
    XlsErr Error;
  };
  const TCase cases[] = {
      {"unknown key size", u"secret", 3, XlsErr::ErrEncryptionNotSupported},
      {"negative key size", u"secret", -1, XlsErr::ErrEncryptionNotSupported},
      {"password no reader accepts", std::u16string(256, u'x'), 0, XlsErr::ErrPasswordTooLong},
  };
  for (const TCase& c : cases) {
    TMemoryStream target;
    TXlsxCryptoStreamWriter s(target, c.Password, c.Algorithm);
    // Writing stands outside WhatOf: the refusal is expected only from FinishEncryption, and the
    // target must still be empty after it.
    s.Write("PK", 2);
    EXPECT_EQ(WhatOf([&] { s.FinishEncryption(); }), Message(c.Error)) << c.Name;
    EXPECT_EQ(target.Size(), 0) << c.Name;
  }
  // Through the workbook: nothing reaches the target.
  auto xls = NewBook();
  xls->Protection().Set_OpenPassword(std::u16string(256, u'x'));
  TMemoryStream out;
  EXPECT_EQ(WhatOf([&] { xls->Save(out, TFileFormats::Xlsx); }), Message(XlsErr::ErrPasswordTooLong));
  EXPECT_EQ(out.Size(), 0);
  // A short password leaves the key size as the only reason to refuse. The stream is the one from
  // the failed save above, still empty.
  xls->Protection().Set_OpenPassword(u"secret");
  xls->Protection().Set_EncryptionAlgorithm(3);
  EXPECT_EQ(WhatOf([&] { xls->Save(out, TFileFormats::Xlsx); }), Message(XlsErr::ErrEncryptionNotSupported));
  EXPECT_EQ(out.Size(), 0);
}

// xls-dump's encryption line names the method and key size of every kind of encrypted input, and
// says nothing of a file in the clear.
TEST(XlsxEncryptedSave, DumpLineNamesMethodAndKeyBits) {
  const auto line = [](const char* type, int bits) {
    return std::string("{\"kind\":\"encryption\",\"type\":\"") + type + "\",\"keyBits\":" + std::to_string(bits) + "}\n";
  };
  const auto dump = [](const Bytes& file) {
    std::string out;
    morvaine::test::DumpEncryption(file, out);
    return out;
  };
  auto xls = NewBook();
  EXPECT_EQ(dump(Saved(*xls)), "");
  xls->Protection().Set_OpenPassword(u"Kontoauszug 7");
  xls->Protection().Set_EncryptionAlgorithm(EncryptionAlgorithmAes192);
  EXPECT_EQ(dump(Saved(*xls)), line("agile", 192));
  TMemoryStream xlsOut;
  // The 192-bit setting is still in place, yet the XLS save is expected to report 40-bit rc4: the
  // setting has no effect on this format.
  xls->Save(xlsOut, TFileFormats::Xls);
  EXPECT_EQ(dump(Bytes(xlsOut.Memory().begin(), xlsOut.Memory().end())), line("rc4", 40));

  // The checks above need no samples and have already run; a missing corpus skips only the cases
  // below.
  const std::filesystem::path corpus = morvaine::test::CorpusDir();
  if (!std::filesystem::exists(corpus / "xlsx")) MORVAINE_SKIP_MISSING() << "no sample workbooks";
  const struct {
    const char* File;
    std::string Line;
  } cases[] = {
      {"xlsx/edr-agile_AES256_SHA512_CBC_pwd_password.xlsx", line("agile", 256)},
      {"xlsx/edr-standard_AES128_SHA1_ECB_pwd_password.xlsx", line("standard", 128)},
      {"xls/msoffcrypto-rc4cryptoapi_password.xls", line("rc4cryptoapi", 128)},
      {"xls/sheetjs-password_2002_40_xor.xls", line("xor", 16)},
  };
  for (const auto& c : cases) {
    std::ifstream in(corpus / c.File, std::ios::binary);
    // With parentheses in place of the braces this would declare a function.
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(file.empty()) << c.File;
    EXPECT_EQ(dump(file), c.Line) << c.File;
  }
}

// Until encryption is finished the writer behaves as a plain stream over the caller's own bytes:
// position and size leave out the header, and the target receives nothing.
TEST(XlsxEncryptedSave, StreamHidesTheSizeHeader) {
  TMemoryStream target;
  TXlsxCryptoStreamWriter s(target, u"x");
  EXPECT_EQ(s.Position(), 0);
  s.Write("abcdef", 6);
  // From position 6, going back 100 is held at 0; two before the end of 6 bytes is 4, where "ef"
  // is read next.
  EXPECT_EQ(s.Seek(-100, TSeekOrigin::Current), 0);
  EXPECT_EQ(s.Seek(-2, TSeekOrigin::End), 4);
  char two[2] = {};
  EXPECT_EQ(s.Read(two, 2), 2);
  EXPECT_EQ(std::string(two, 2), "ef");
  EXPECT_EQ(s.Size(), 6);
  EXPECT_EQ(target.Size(), 0);
}

TEST(XlsxEncryptedSave, IndependentReadersDecipherAndCheckTheHmac) {
  // One probe imports all four modules, so lacking any of them skips the test.
  if (morvaine::test::Shell("/usr/bin/python3 -c 'import msoffcrypto, openpyxl, olefile, cryptography'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-msoffcrypto-tool, -openpyxl, -olefile or -cryptography missing";
  morvaine::test::TTempDir dir;
  std::string salts[2];
  for (int i = 0; i < 2; ++i) {
    auto xls = NewBook();
    xls->Protection().Set_OpenPassword(u"Kontoauszug 7");
    const std::filesystem::path file = dir.Path / ("saved" + std::to_string(i) + ".xlsx");
    const Bytes saved = Saved(*xls);
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // the script reads it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(saved.data()), static_cast<std::streamsize>(saved.size()));
    // The quotes keep the password, which contains a space, a single argument. Error output is
    // merged in so that a script failure shows in the assertion's message.
    const auto run = morvaine::test::Shell("/usr/bin/python3 " + morvaine::test::SourceDir() +
                                           "/tests/sarvex/xlsx/scripts/encrypted_package_check.py '" + file.string() +
                                           "' 'Kontoauszug 7'",
                                           morvaine::test::TStderr::Merge);
    ASSERT_EQ(run.Status, 0) << run.Out;
    EXPECT_NE(run.Out.find("cell Sheet1!A1 Opening balance\n"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("cell Sheet1!B2 -12.25\n"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("cell Sheet1!A599 599\n"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("hmac ok\n"), std::string::npos) << run.Out;
    // Keeps everything from the salt on. Without that text find gives npos and substr throws,
    // which fails the test.
    salts[i] = run.Out.substr(run.Out.find("salt "));
  }
  // Both books have the same content and password, so differing salts show that a save does not
  // reuse a fixed one.
  EXPECT_NE(salts[0], salts[1]);
}
