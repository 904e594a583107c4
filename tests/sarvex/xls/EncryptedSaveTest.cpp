// Encrypted and protected workbooks saved as XLS through TXlsFile: the stream starts with BOF
// and FILEPASS in the clear, the file opens again with its password only, and the method that
// opened a file is the one its save uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "EncryptedSave.h"
#include "MissingRequirement.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "sarvex/core/ExcelGradient.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/styles/HyperLink.h"

using namespace sarvex;
using namespace sarvex::test;
namespace fs = std::filesystem;

namespace {

const std::string PasswordMessage = "Invalid password to open or create a file.";
const std::string MethodMessage = "This encryption method is not currently supported by Sarvex.";

TBytes EncryptedSaveReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Checks the frame of an enciphered workbook stream and returns the encryption type its FILEPASS
// names (-1 without FILEPASS): BOF first, FILEPASS next (after WRITEPROT only), both in the clear;
// each BOUNDSHEET's stream position in the clear and pointing at a plain worksheet BOF;
// INTERFACEHDR in the clear.
int32_t CheckFrame(const TBytes& file) {
  const TBytes stream = WorkbookStream(file);
  const std::vector<TStoredRecord> records = StoredRecords(stream);
  EXPECT_GE(records.size(), 3u);
  if (records.size() < 3) return -1;
  EXPECT_EQ(records[0].Id, 0x0809);
  EXPECT_EQ(Word(records[0].Body, 0), 0x0600);
  EXPECT_EQ(Word(records[0].Body, 2), 0x0005);
  size_t next = records[1].Id == 0x0086 ? 2 : 1;
  int32_t type = -1;
  for (size_t i = 0; i < records.size() && records[i].Id != 0x000A; ++i) {
    const TStoredRecord& r = records[i];
    if (r.Id == 0x002F) {
      EXPECT_EQ(i, next) << "FILEPASS after another record";
      type = Word(r.Body, 0);
      EXPECT_EQ(r.Body.size(), type == 0 ? 6u : 54u);
      if (type == 1) EXPECT_EQ(Word(r.Body, 2), 1) << "RC4 major version";
    }
    if (r.Id == 0x00E1) EXPECT_EQ(r.Body, (TBytes{0xB0, 0x04}));
    if (r.Id == 0x0085) {
      const uint32_t at = DWord(r.Body, 0);
      if (at + 8u > stream.size()) {
        ADD_FAILURE() << "BOUNDSHEET position past the stream";
        continue;
      }
      EXPECT_EQ(Word(stream, at), 0x0809);
      EXPECT_EQ(Word(stream, at + 4), 0x0600);
      EXPECT_EQ(Word(stream, at + 6), 0x0010) << "worksheet BOF";
    }
  }
  return type;
}

} // namespace

// The encrypted sample workbooks: the XOR-obfuscated one opens with its password, saves with
// XOR again and opens again with that password only; RC4 through the CryptoAPI is refused as
// an unsupported method.
TEST(EncryptedSaveTest, EncryptedSampleWorkbooksSaveWithTheirPasswordAndMethod) {
  struct TCase {
    const char* File;
    const char16_t* Password;
    int32_t Type; // -1: refused as an unsupported method
  };
  const TCase cases[] = {
      {"sheetjs-password_2002_40_xor.xls", u"password", EncryptionTypeXor},
      {"edr-Test_git_issue_242_std_rc4_pwd_password.xls", u"password", -1},
      {"msoffcrypto-rc4cryptoapi_password.xls", u"Password1234_", -1},
  };
  const fs::path dir = fs::path(morvaine::test::CorpusDir()) / "xls";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    if (!fs::exists(dir / c.File)) MORVAINE_SKIP_MISSING() << "no sample workbooks";
    const TBytes original = EncryptedSaveReadFile(dir / c.File);
    if (c.Type < 0) {
      const TOpenResult refused = TryOpen(original, c.Password);
      EXPECT_EQ(refused.Code, static_cast<int32_t>(XlsErr::ErrEncryptionNotSupported));
      EXPECT_EQ(refused.Message, MethodMessage);
      continue;
    }
    TXlsFile xls;
    OpenXls(xls, original, c.Password);
    EXPECT_EQ(xls.Protection().EncryptionType(), c.Type);
    const std::vector<std::string> cells = Cells(xls);
    ASSERT_FALSE(cells.empty());
    const TBytes saved = SaveXls(xls);
    EXPECT_EQ(CheckFrame(saved), c.Type);

    TXlsFile back;
    OpenXls(back, saved, c.Password);
    EXPECT_EQ(Cells(back), cells);
    EXPECT_EQ(back.Protection().EncryptionType(), c.Type);
    for (const std::u16string other : {u"", u"Password"}) {
      const TOpenResult refused = TryOpen(saved, other);
      EXPECT_EQ(refused.Code, static_cast<int32_t>(XlsErr::ErrInvalidPassword));
      EXPECT_EQ(refused.Message, PasswordMessage);
    }
  }
}

// A new workbook with an open password saves enciphered with the method its protection names,
// RC4 unless set otherwise, and reads back with that password only. A gradient fill makes the
// cell format write a long run of zero bytes through the enciphering stream.
TEST(EncryptedSaveTest, NewWorkbookWithOpenPasswordSavesEncrypted) {
  for (const int32_t type : {-1, EncryptionTypeXor, EncryptionTypeStandard}) {
    SCOPED_TRACE(type);
    TXlsFile xls;
    xls.NewFile(3);
    EXPECT_EQ(xls.Protection().EncryptionType(), EncryptionTypeStandard);
    // Enough cells for several 1024-byte blocks of the RC4 key stream, and distinct strings enough
    // for the string table to go on in CONTINUE records.
    for (int32_t row = 1; row <= 300; ++row) {
      xls.SetCellValue(row, 1, TCellValue(row * 1.5), -1);
      xls.SetCellValue(row, 2,
                       TCellValue(u"Payee " + std::u16string(1, static_cast<char16_t>(u'A' + row % 26)) + u" account " +
                                  std::u16string(static_cast<size_t>(row % 40), u'x')),
                       -1);
    }
    TVevFormat format = xls.GetFormat(xls.GetCellFormat(1, 1));
    TExcelLinearGradient gradient;
    gradient.RotationAngle = 90;
    gradient.CreateStops(2);
    gradient.Stops()[1].Set_Position(1);
    format.FillPattern.Set_Gradient(&gradient);
    xls.SetCellFormat(1, 1, xls.AddFormat(format));
    xls.Protection().Set_OpenPassword(u"Tr0ub4dor&3");
    if (type >= 0) xls.Protection().Set_EncryptionType(type);
    const std::vector<std::string> cells = Cells(xls);
    const TBytes saved = SaveXls(xls);
    const int32_t expected = type < 0 ? EncryptionTypeStandard : type;
    EXPECT_EQ(CheckFrame(saved), expected);

    TXlsFile back;
    OpenXls(back, saved, u"Tr0ub4dor&3");
    EXPECT_EQ(Cells(back), cells);
    EXPECT_EQ(back.Get_SheetCount(), 3);
    EXPECT_EQ(back.Protection().EncryptionType(), expected);
    EXPECT_NE(back.GetFormat(back.GetCellFormat(1, 1)).FillPattern.Get_Gradient(), nullptr);
    EXPECT_EQ(TryOpen(saved, u"").Code, static_cast<int32_t>(XlsErr::ErrInvalidPassword));
    EXPECT_EQ(TryOpen(saved, u"tr0ub4dor&3").Code, static_cast<int32_t>(XlsErr::ErrInvalidPassword));
    // Saved again, the reopened workbook keeps password and method.
    const TBytes again = SaveXls(back);
    EXPECT_EQ(CheckFrame(again), expected);
    TXlsFile third;
    OpenXls(third, again, u"Tr0ub4dor&3");
    EXPECT_EQ(Cells(third), cells);
  }
}

// A workbook whose structure is protected with a password but that has no open password saves
// enciphered with the default password: it opens without a password and keeps its protection.
// Without a protection password nothing is enciphered.
TEST(EncryptedSaveTest, WorkbookPasswordAloneSavesWithTheDefaultPassword) {
  const TBytes original = StructureProtectedWorkbook(u"lock");
  TXlsFile xls;
  OpenXls(xls, original, u"");
  ASSERT_TRUE(xls.Get_HasWorkbookPassword());
  const std::vector<std::string> cells = Cells(xls);
  ASSERT_EQ(cells.size(), 3u);
  const TBytes saved = SaveXls(xls);
  EXPECT_EQ(CheckFrame(saved), EncryptionTypeStandard);

  TXlsFile back;
  OpenXls(back, saved, u"");
  EXPECT_EQ(Cells(back), cells);
  EXPECT_TRUE(back.Get_HasWorkbookPassword());
  EXPECT_TRUE(back.Protection().OpenPassword().empty());
  EXPECT_EQ(CheckFrame(SaveXls(back)), EncryptionTypeStandard);
  // A wrong open password is not the default one.
  EXPECT_EQ(TryOpen(saved, u"lock").Code, static_cast<int32_t>(XlsErr::ErrInvalidPassword));

  TXlsFile plain;
  plain.NewFile(1);
  plain.SetCellValue(1, 1, TCellValue(7.0), -1);
  EXPECT_EQ(CheckFrame(SaveXls(plain)), -1);
}

// Hyperlinks whose file path, network path or address runs past a few bytes save enciphered in
// either method and open again as they were (a workbook protected with a password, as openpyxl
// writes one, saves enciphered too).
TEST(EncryptedSaveTest, LongHyperlinkTargetsSaveEnciphered) {
  const THyperLink links[] = {
      THyperLink::Create(THyperLinkType::LocalFile, u"../statements/March 2024 of every account.xlsx", u"", u"", u""),
      THyperLink::Create(THyperLinkType::LocalFile, u"C:\\temp\\\u03b1\u03b2 statements of the year.xls", u"", u"",
                         u"Sheet1!A1"),
      THyperLink::Create(THyperLinkType::UNC, u"\\\\server\\share\\statements\\of the whole year.xls", u"", u"", u""),
      THyperLink::Create(THyperLinkType::URL, u"https://example.com/statements/2024/every-account?id=1234567", u"", u"",
                         u"", u"a hint long enough to need more than one piece"),
  };
  for (const int32_t type : {EncryptionTypeXor, EncryptionTypeStandard}) {
    SCOPED_TRACE(type);
    TXlsFile xls;
    xls.NewFile(1);
    for (int32_t i = 0; i < 4; ++i) xls.AddHyperLink(TXlsCellRange(i + 1, 1, i + 1, 1), links[i]);
    xls.Protection().Set_OpenPassword(u"morvaine");
    xls.Protection().Set_EncryptionType(type);
    const TBytes saved = SaveXls(xls);
    EXPECT_EQ(CheckFrame(saved), type);
    TXlsFile back;
    OpenXls(back, saved, u"morvaine");
    ASSERT_EQ(back.Get_HyperLinkCount(), 4);
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(back.GetHyperLink(i + 1)->Text, links[i].Text);
      EXPECT_EQ(back.GetHyperLink(i + 1)->TextMark, links[i].TextMark);
      EXPECT_EQ(back.GetHyperLink(i + 1)->Hint, links[i].Hint);
    }
  }
}

// A save that cannot encipher fails before anything is written.
TEST(EncryptedSaveTest, SaveThatCannotEncipherWritesNothing) {
  morvaine::test::TTempDir temp;
  struct TCase {
    std::u16string Password;
    int32_t Type;
    XlsErr Error;
  };
  const TCase cases[] = {
      {u"secret", 2, XlsErr::ErrEncryptionNotSupported},
      {u"secret", -1, XlsErr::ErrEncryptionNotSupported},
      {u"0123456789abcdef", EncryptionTypeStandard, XlsErr::ErrPasswordTooLong},
      {u"0123456789abcdef", EncryptionTypeXor, XlsErr::ErrPasswordTooLong},
  };
  for (const TCase& c : cases) {
    TXlsFile xls;
    xls.NewFile(1);
    xls.Protection().Set_OpenPassword(c.Password);
    xls.Protection().Set_EncryptionType(c.Type);
    const fs::path target = temp.Path / "out.xls";
    try {
      xls.Save(target.u16string());
      ADD_FAILURE() << "saved with type " << c.Type;
    } catch (const ESarvexXlsAdapterException& e) {
      EXPECT_EQ(e.ErrorCode(), c.Error);
    }
    EXPECT_FALSE(fs::exists(target));
    morvaine::runtime::TMemoryStream stream;
    EXPECT_THROW(xls.Save(stream, TFileFormats::Xls), ESarvexXlsAdapterException);
    EXPECT_EQ(stream.Size(), 0);
  }
}
