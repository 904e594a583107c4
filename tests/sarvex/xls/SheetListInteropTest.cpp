// The sheet list and workbook settings records of the public sample workbooks against
// python3-xlrd's reading of the same files, and the encrypted samples deciphered with the
// file-encryption engines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "TestPaths.h"
#include "runtime/Stream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/BoundSheetRecord.h"
#include "sarvex/records/OtherRecords.h"
#include "sarvex/records/ProtectionRecords.h"
#include "sarvex/records/WorkbookSettingsRecords.h"
#include "sarvex/xls/FilePassRecord.h"
#include "sarvex/xls/Ole2File.h"
#include "ShellRun.h"
#include "WorkbookRecords.h"
#include "XlsInterop.h"
#include "MissingRequirement.h"

namespace fs = std::filesystem;
using namespace sarvex;

using morvaine::test::Shell;
using morvaine::test::TRun;
using sarvex::test::TWorkbookRecords;
using morvaine::test::CorpusXls;
using morvaine::test::Lines;
using morvaine::test::HexUtf16Le;

namespace {

// One record as the tests use it: when the stream is enciphered, Body already holds the plain
// bytes.
struct TRecord {
  int32_t Id;
  std::vector<uint8_t> Body;
};

// The records of the globals substream, up to its EOF, deciphered once FILEPASS has been read.
struct TGlobals {
  // Set only once the first record proves to be a BOF of version 0x0600; while it is false,
  // Records is empty.
  bool Biff8 = false;
  std::vector<TRecord> Records;
  // Null for a workbook without FILEPASS, which is how the tests tell plain files from encrypted
  // ones.
  std::unique_ptr<TEncryptionEngine> Engine;
  // The outcome of checking the caller's password. Reading goes on even when it is false, so look
  // at it before relying on the deciphered bodies.
  bool PasswordOk = false;
};

// Walks the records from the start of the stream and fills globals as it goes. A first record that
// is not a BIFF8 BOF ends the walk quietly; an exception from a record or from the engine's
// creation passes to the caller, with whatever was gathered until then left in globals.
void ReadGlobals(const fs::path& path, TGlobals& globals, std::u16string_view password) {
  TWorkbookRecords records(path, false);
  int32_t id = 0;
  std::vector<uint8_t> body;
  while (records.Next(id, body)) {
    const auto size = static_cast<int32_t>(body.size());
    const int64_t pos = records.BodyPosition();
    if (globals.Records.empty()) {
      // The version is little-endian: body bytes 00 06 give 0x0600. The size test comes first so
      // that a body under two bytes is not indexed.
      if (id != 0x0809 || size < 2 || (body[0] | (body[1] << 8)) != 0x0600) return;
      // BOF, FILEPASS and 0x00E1 stay in plain form even in an encrypted stream; deciphering them
      // would garble them.
      globals.Biff8 = true;
    } else if (globals.Engine && id != 0x0809 && id != 0x002F && id != 0x00E1) {
      // The first four bytes of a sheet entry are stored unenciphered. For a 20-byte body, start
      // is 4, so 16 bytes are decoded from pos + 4; the min keeps a body shorter than four bytes
      // from giving a negative length.
      const int32_t start = id == 0x0085 ? std::min(4, size) : 0;
      std::vector<uint8_t> plain = globals.Engine->Decode(body, start, pos + start, size - start, size);
      // Puts the unenciphered front back over the start of the result, which is laid out as the
      // whole body; with start 0 nothing is copied.
      std::copy(body.begin(), body.begin() + start, plain.begin());
      body = std::move(plain);
    }
    if (id == 0x002F) {
      std::unique_ptr<TContinueRecord> none;
      TFilePassRecord filePass(id, body, none);
      // The engine is created after the decipher step above, so it takes effect from the next
      // record on.
      globals.Engine = filePass.CreateEncryptionEngine(password);
      globals.PasswordOk = globals.Engine->CheckHash(password);
    }
    // The body is moved away, so it must not be read after this line; the EOF test needs only the
    // id.
    globals.Records.push_back({id, std::move(body)});
    if (id == 0x000A) return;
  }
}

// Drops trailing spaces from UTF-16LE text in hex, where a space is 2000. It cuts whole four-digit
// units, so 41002000 becomes 4100 and no character is split.
std::string RStrip(std::string hex) {
  while (hex.size() >= 4 && hex.compare(hex.size() - 4, 4, "2000") == 0) hex.resize(hex.size() - 4);
  return hex;
}

} // namespace

// Builds from our records the same tagged lines the script prints for the file, then compares the
// two sets of lines.
TEST(SheetListInteropTest, SheetListAndSettingsAgreeWithXlrd) {
  if (Shell("/usr/bin/python3 -c 'import xlrd'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-xlrd is not installed";
  int compared = 0;
  for (const fs::path& path : CorpusXls()) {
    const TRun theirs =
        Shell("/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/xls/scripts/sheet_list.py '" + path.string() + "'");
    if (theirs.Status != 0 || theirs.Out.empty()) continue;
    SCOPED_TRACE(path.filename().string());
    TGlobals globals;
    try {
      ReadGlobals(path, globals, u"");
    } catch (const ESarvexException&) {
      continue;
    }
    // Older formats and encrypted files are left out, since the records were read with an empty
    // password.
    if (!globals.Biff8 || globals.Engine) continue;
    ++compared;
    std::vector<std::string> ours;
    bool sawCountry = false;
    std::string user;
    int32_t dateMode = 0;
    for (const TRecord& r : globals.Records) {
      std::unique_ptr<TContinueRecord> none;
      switch (r.Id) {
      case 0x0085: {
        const TBoundSheetRecord sheet(r.Id, r.Body, none);
        if (sheet.Get_OptionFlags2() == 0)
          ours.push_back("SHEET\t" + HexUtf16Le(sheet.Get_SheetName()) + "\t" + std::to_string(sheet.Get_OptionFlags1()));
        break;
      }
      // A missing record or a body under two bytes leaves the date mode at 0.
      case 0x0022: dateMode = r.Body.size() >= 2 ? r.Body[0] | (r.Body[1] << 8) : 0; break;
      case 0x008C: {
        const TCountryRecord country(r.Id, r.Body, none);
        ours.push_back("COUNTRY\t" + std::to_string(country.GetWord(0)) + "\t" + std::to_string(country.GetWord(2)));
        sawCountry = true;
        break;
      }
      case 0x005C:
        // A body without a proper string (some writers leave the count out) is a damaged record
        // here; such files are not compared on the user name.
        try {
          user = RStrip(HexUtf16Le(TWriteAccessRecord(r.Id, r.Body, none).Get_UserName()));
        } catch (const ESarvexXlsAdapterException&) {
          // A real name is hex digits only, so this mark cannot clash with one. It makes the
          // comparison below drop the script's USER lines too.
          user = "?";
        }
        break;
      default: break;
      }
    }
    ours.push_back("DATEMODE\t" + std::to_string(dateMode));
    // A workbook without the record is expected to be listed with both country codes as 0.
    if (!sawCountry) ours.push_back("COUNTRY\t0\t0");
    std::vector<std::string> theirLines = Lines(theirs.Out);
    if (user == "?")
      std::erase_if(theirLines, [](const std::string& line) { return line.rfind("USER\t", 0) == 0; });
    else
      ours.push_back("USER\t" + user);
    // Sorting both sides makes the order of the lines irrelevant, so the order of the sheets is
    // not checked here.
    std::sort(ours.begin(), ours.end());
    std::sort(theirLines.begin(), theirLines.end());
    EXPECT_EQ(ours, theirLines);
  }
  // At least 21 files must really have been compared, or a run of skipped files would pass.
  EXPECT_GT(compared, 20);
}

TEST(SheetListInteropTest, EncryptedSamplesOpen) {
  const fs::path dir = fs::path(morvaine::test::CorpusDir()) / "xls";
  if (!fs::exists(dir)) MORVAINE_SKIP_MISSING() << "no sample workbooks";

  // XOR obfuscation, password "password": the key and verifier match and the enciphered
  // records read back as the format's own.
  TGlobals xorFile;
  ReadGlobals(dir / "sheetjs-password_2002_40_xor.xls", xorFile, u"password");
  // The checks below dereference the engine, so stop here if no FILEPASS record was met.
  ASSERT_TRUE(xorFile.Engine);
  EXPECT_TRUE(xorFile.PasswordOk);
  EXPECT_FALSE(xorFile.Engine->CheckHash(u"Password"));
  EXPECT_FALSE(xorFile.Engine->CheckHash(u""));
  ASSERT_TRUE(xorFile.PasswordOk);
  int sheets = 0, codePages = 0;
  for (const TRecord& r : xorFile.Records) {
    std::unique_ptr<TContinueRecord> none;
    if (r.Id == 0x0042) {
      // Little-endian B0 04 is 0x04B0, which is 1200.
      EXPECT_EQ(r.Body, (std::vector<uint8_t>{0xB0, 0x04})) << "CODEPAGE 1200";
      ++codePages;
    }
    if (r.Id == 0x0085) {
      const std::u16string name = TBoundSheetRecord(r.Id, r.Body, none).Get_SheetName();
      EXPECT_FALSE(name.empty());
      // Wrongly deciphered text would be likely to hold control characters.
      for (char16_t c : name) EXPECT_GE(c, 0x20);
      ++sheets;
    }
    if (r.Id == 0x003D) EXPECT_EQ(TWindow1Record(r.Id, r.Body, none).Get_TabRatio(), 600);
  }
  EXPECT_EQ(codePages, 1);
  EXPECT_GT(sheets, 0);
  // ReadGlobals stores the EOF record before it returns, so finding it last shows that the walk
  // reached the end of the globals.
  EXPECT_EQ(xorFile.Records.back().Id, 0x000A);

  // RC4 through the CryptoAPI is refused before any password is checked.
  for (const auto& [file, password] : {std::pair{"msoffcrypto-rc4cryptoapi_password.xls", u"Password1234_"},
                                       std::pair{"edr-Test_git_issue_242_std_rc4_pwd_password.xls", u"password"}}) {
    TGlobals cryptoApi;
    try {
      // The exception is expected from creating the engine inside ReadGlobals; coming back
      // normally is the failure.
      ReadGlobals(dir / file, cryptoApi, password);
      ADD_FAILURE() << file << ": no error";
    } catch (const ESarvexXlsAdapterException& e) {
      EXPECT_EQ(e.ErrorCode(), XlsErr::ErrEncryptionNotSupported) << file;
    }
  }
}
