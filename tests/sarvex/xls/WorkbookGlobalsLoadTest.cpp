// Reading the workbook-globals substream record by record into the globals.
#include <gtest/gtest.h>

#include "MissingRequirement.h"

#include <filesystem>
#include <fstream>

#include "TestPaths.h"
#include "runtime/Stream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/BOFRecord.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/records/StyleRecord.h"
#include "sarvex/records/XFCRCRecord.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/workbook/BoundSheetList.h"
#include "sarvex/workbook/FileEncryption.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xls/EncryptionData.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/XlsRecordLoader.h"
#include "tools/templates/EmptyWorkbooks.h"

using namespace sarvex;
using morvaine::runtime::TReadOnlyMemoryStream;
using templates::TRecordWriter;

namespace {

struct TGlobalsRead {
  explicit TGlobalsRead(std::vector<uint8_t> stream)
      : Cfb(templates::TCompoundFileBuilder::Build({{u"Workbook", std::move(stream)}})), Input(Cfb), File(Input, false) {
    File.SelectStream(u"Workbook");
    Globals.InitBiff8X();
    Loader = std::make_unique<TXlsRecordLoader>(File, Globals.XFMap.get(), Globals.SST.get(), nullptr, &Globals);
    Loader->ReadHeader();
  }
  void Run() {
    ASSERT_TRUE(Loader->LoadBOFRecord());
    while (!Loader->Dispatcher().EOFRead()) Loader->LoadRecord(nullptr, true);
  }
  std::vector<uint8_t> Cfb;
  TReadOnlyMemoryStream Input;
  TOle2File File;
  TWorkbookGlobals Globals;
  std::unique_ptr<TXlsRecordLoader> Loader;
};

std::vector<uint8_t> GlobalsWith(const std::function<void(TRecordWriter&)>& records) {
  TRecordWriter w;
  w.Rec(0x0809, templates::Bof(0x0005, 0x1CFE, 0x07CD, 0x40C1, 6, 1));
  records(w);
  w.Rec(0x000A, {});
  return w.Bytes;
}

XlsErr WorkbookGlobalsLoadErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESarvexXlsAdapterException& e) {
    return e.ErrorCode();
  }
  return XlsErr::ErrInternal;
}

} // namespace

TEST(WorkbookGlobalsLoad, EmptyWorkbookGlobalsFillTheFormatStoreAndSheetDirectory) {
  TGlobalsRead t(templates::Workbook2003Stream());
  t.Run();
  const TWorkbookGlobals& g = t.Globals;
  EXPECT_EQ(g.Fonts->Get_Count(), 4);
  EXPECT_EQ(g.StyleXF->Get_Count(), 20);
  EXPECT_EQ(g.CellXF->Get_Count(), 1);
  EXPECT_EQ(t.Loader->XFCount, 21);
  EXPECT_EQ(g.Styles->Count(), 6);
  ASSERT_EQ(g.BoundSheets->Count(), 1);
  EXPECT_EQ(g.BoundSheets->BoundSheets.GetSheetName(0), u"Sheet1");
  EXPECT_EQ(g.BoundSheets->GetTabId(0), 1);
  EXPECT_EQ(g.SST->Get_Count(), 0);
  EXPECT_TRUE(g.PrecisionAsDisplayed == false);
  EXPECT_FALSE(g.InInterfaceBlock);
  // Every record found its member; DSF and EXTSST are dropped.
  EXPECT_EQ(g.UnknownRecords->Get_Count(), 0);
  std::vector<int32_t> block;
  for (const auto& r : g.FileEncryption->InterfaceBlock) block.push_back(r->Get_GetId());
  EXPECT_EQ(block, (std::vector<int32_t>{0x00E1, 0x00C1, 0x00E2}));
  EXPECT_EQ(g.FnGroupNames->Get_Count(), 1);
  EXPECT_EQ(g.Windows.size(), 1u);
  // The sheet's BOF follows.
  EXPECT_EQ(t.Loader->RecordHeader.Id, 0x0809);
}

TEST(WorkbookGlobalsLoad, ValueRecordsSetTheGlobals) {
  TGlobalsRead t(GlobalsWith([](TRecordWriter& w) {
    w.Rec(0x0060, {});
    w.Word(0x008D, 2);
    w.Word(0x0022, 1);
    w.Word(0x0040, 1);
    w.Word(0x01B7, 1);
    w.Word(0x000E, 0);
    w.Word(0x0160, 1);
  }));
  t.Run();
  const TWorkbookGlobals& g = t.Globals;
  EXPECT_TRUE(g.HasTemplate);
  EXPECT_EQ(g.HideObj, 2);
  EXPECT_TRUE(g.Dates1904);
  EXPECT_TRUE(g.Backup);
  EXPECT_TRUE(g.RefreshAll);
  EXPECT_TRUE(g.PrecisionAsDisplayed);
  EXPECT_TRUE(g.UsesElfs);
}

TEST(WorkbookGlobalsLoad, RecordsThatCannotStandOrCannotYetBeLoadedRefuseTheFile) {
  struct TCase {
    uint16_t Id;
    std::vector<uint8_t> Body;
    XlsErr Expected;
  };
  for (const TCase& c : std::vector<TCase>{{0x003C, {1}, XlsErr::ErrExcelInvalid},   // CONTINUE after the BOF
                                           {0x005D, {}, XlsErr::ErrNotImplementedRecord}, // OBJ
                                           {0x0006, std::vector<uint8_t>(22), XlsErr::ErrExcelInvalid}, // FORMULA
                                           {0x00EB, {}, XlsErr::ErrNotImplementedRecord}, // MSODRAWINGGROUP, no drawing layer
                                           {0x0293, {0, 0}, XlsErr::ErrExcelInvalid},  // STYLE without its name
                                           {0x002F, {0, 0}, XlsErr::ErrExcelInvalid}}) { // FILEPASS too short
    TGlobalsRead t(GlobalsWith([&](TRecordWriter& w) { w.Rec(c.Id, c.Body); }));
    EXPECT_EQ(WorkbookGlobalsLoadErrorOf([&] { t.Run(); }), c.Expected) << std::hex << c.Id;
  }
  // A sheet name twice, and a shared-string count far beyond the file's size.
  TGlobalsRead twice(GlobalsWith([](TRecordWriter& w) {
    for (int i = 0; i < 2; ++i) w.Rec(0x0085, TRecordWriter::Cat({0, 0, 0, 0, 0, 0}, TRecordWriter::Text(u"S", true)));
  }));
  EXPECT_EQ(WorkbookGlobalsLoadErrorOf([&] { twice.Run(); }), XlsErr{35});
  TGlobalsRead huge(GlobalsWith([](TRecordWriter& w) { w.Rec(0x00FC, {0, 0, 0, 0x80, 0, 0, 0, 0x80}); }));
  EXPECT_EQ(WorkbookGlobalsLoadErrorOf([&] { huge.Run(); }), XlsErr::ErrExcelInvalid);
}

// The globals of every sample workbook load, or the file is refused with the adapter's message.
TEST(WorkbookGlobalsLoad, CorpusGlobalsLoadOrAreRefusedCleanly) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(morvaine::test::CorpusDir()) / "xls";
  if (!fs::exists(dir)) MORVAINE_SKIP_MISSING() << "no corpus";
  int loaded = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    try {
      TReadOnlyMemoryStream input(bytes);
      TOle2File file(input, false);
      if (file.NotXls97() || !file.SelectStream(u"Workbook", true)) continue;
      TWorkbookGlobals globals;
      globals.InitBiff8X();
      TXlsRecordLoader loader(file, globals.XFMap.get(), globals.SST.get(), nullptr, &globals);
      loader.ReadHeader();
      if (!loader.LoadBOFRecord()) continue;
      while (!loader.Dispatcher().EOFRead()) loader.LoadRecord(nullptr, true);
      EXPECT_GT(globals.BoundSheets->Count(), 0);
      EXPECT_GT(globals.CellXF->Get_Count(), 0);
      ++loaded;
    } catch (const ESarvexException&) {
      // drawings, encryption and damaged containers are refused for now
    }
  }
  EXPECT_GE(loaded, 30);
}

TEST(WorkbookGlobalsLoad, EncryptedGlobalsLoadWithTheirPasswordOnly) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(morvaine::test::CorpusDir()) / "xls";
  if (!fs::exists(dir)) MORVAINE_SKIP_MISSING() << "no corpus";
  {
    const char* name = "sheetjs-password_2002_40_xor.xls";
    std::ifstream in(dir / name, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::u16string password : {u"password", u"wrong", u""}) {
      TReadOnlyMemoryStream input(bytes);
      TOle2File file(input, false);
      ASSERT_TRUE(file.SelectStream(u"Workbook"));
      TWorkbookGlobals globals;
      globals.InitBiff8X();
      TEncryptionData encryption;
      encryption.Password = password;
      TXlsRecordLoader loader(file, globals.XFMap.get(), globals.SST.get(), &encryption, &globals);
      loader.ReadHeader();
      ASSERT_TRUE(loader.LoadBOFRecord());
      const auto load = [&] {
        while (!loader.Dispatcher().EOFRead()) loader.LoadRecord(nullptr, true);
      };
      if (password == u"password") {
        load();
        EXPECT_GT(globals.BoundSheets->Count(), 0);
        EXPECT_GT(globals.Fonts->Get_Count(), 0);
        EXPECT_EQ(loader.RecordHeader.Id, 0x0809); // the first sheet's BOF is stored in the clear
      } else {
        EXPECT_EQ(WorkbookGlobalsLoadErrorOf(load), XlsErr::ErrInvalidPassword);
      }
    }
  }
  // RC4 through the CryptoAPI is not supported.
  std::ifstream in(dir / "edr-Test_git_issue_242_std_rc4_pwd_password.xls", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TReadOnlyMemoryStream input(bytes);
  TOle2File file(input, false);
  ASSERT_TRUE(file.SelectStream(u"Workbook"));
  TWorkbookGlobals globals;
  globals.InitBiff8X();
  TXlsRecordLoader loader(file, globals.XFMap.get(), globals.SST.get(), nullptr, &globals);
  loader.ReadHeader();
  ASSERT_TRUE(loader.LoadBOFRecord());
  EXPECT_EQ(WorkbookGlobalsLoadErrorOf([&] {
              while (!loader.Dispatcher().EOFRead()) loader.LoadRecord(nullptr, true);
            }),
            XlsErr::ErrEncryptionNotSupported);
}

TEST(WorkbookGlobalsLoad, MovingToASheetGoesForwardToItsBofOnly) {
  TGlobalsRead t(templates::Workbook2003Stream());
  t.Run();
  t.Loader->MoveToSheet(0, t.Globals);
  EXPECT_EQ(t.Loader->RecordHeader.Id, 0x0809);
  EXPECT_EQ(t.File.Position() - 4, t.Globals.BoundSheets->BoundSheets[0]->GetOffset());
  EXPECT_EQ(WorkbookGlobalsLoadErrorOf([&] { t.Loader->MoveToSheet(1, t.Globals); }), XlsErr::ErrExcelInvalid);
  ASSERT_TRUE(t.Loader->LoadBOFRecord());
  // Behind the current position.
  EXPECT_EQ(WorkbookGlobalsLoadErrorOf([&] { t.Loader->MoveToSheet(0, t.Globals); }), XlsErr::ErrExcelInvalid);

  // A sheet position past the end of the stream.
  TGlobalsRead past(GlobalsWith([](TRecordWriter& w) {
    w.Rec(0x0085, TRecordWriter::Cat({0x00, 0x10, 0, 0, 0, 0}, TRecordWriter::Text(u"S", true)));
  }));
  past.Run();
  EXPECT_EQ(WorkbookGlobalsLoadErrorOf([&] { past.Loader->MoveToSheet(0, past.Globals); }), XlsErr::ErrExcelInvalid);
}

// A workbook stream cut anywhere loads up to the cut or is refused with the adapter's message.
TEST(WorkbookGlobalsLoad, TruncatedStreamsEndCleanlyOrAreRefused) {
  std::vector<uint8_t> stream = templates::Workbook2003Stream();
  while (!stream.empty() && stream.back() == 0) stream.pop_back();
  int refused = 0, ended = 0;
  for (size_t cut = 1; cut < stream.size(); cut += 7) {
    try {
      TGlobalsRead t(std::vector<uint8_t>(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)));
      ASSERT_TRUE(t.Loader->LoadBOFRecord());
      while (!t.Loader->Dispatcher().EOFRead()) t.Loader->LoadRecord(nullptr, true);
      ++ended;
    } catch (const ESarvexXlsAdapterException&) {
      ++refused;
    }
  }
  // Cuts inside a record are refused; cuts between records end at the synthetic EOF.
  EXPECT_GT(refused, 0);
  EXPECT_GT(ended, 0);
}

// The loader sums every XF body into the checksum that the file's XFCRC record must match before
// its XFEXT records apply.
TEST(WorkbookGlobalsLoad, XFExtensionsApplyWhenTheChecksumOfTheXFsMatches) {
  const std::vector<uint8_t> xf0 = templates::Xf(0, 0, true, 0), xf1 = templates::Xf(0, 0, false, 0);
  uint32_t crc = 0;
  TXFCRCRecord::UpdateCRC(xf0, crc);
  TXFCRCRecord::UpdateCRC(xf1, crc);
  for (const uint32_t stated : {crc, crc ^ 1u}) {
    TGlobalsRead t(GlobalsWith([&](TRecordWriter& w) {
      w.Rec(0x00E0, xf0);
      w.Rec(0x00E0, xf1);
      std::vector<uint8_t> body(20, 0);
      body[0] = 0x7C;
      body[1] = 0x08;
      body[14] = 2;
      for (int i = 0; i < 4; ++i) body[16 + i] = static_cast<uint8_t>(stated >> (8 * i));
      w.Rec(0x087C, body);
      w.Rec(0x087D, std::vector<uint8_t>(20, 0));
    }));
    TWorkbookLoader workbookLoader;
    t.Loader->SetWorkbookLoader(&workbookLoader);
    t.Run();
    EXPECT_EQ(t.Loader->XFCount, 2);
    EXPECT_EQ(t.Loader->XFCRC, crc);
    EXPECT_EQ(workbookLoader.XFExt.Count(), 1);
    EXPECT_EQ(workbookLoader.XFExtApplies(t.Loader->XFCount, t.Loader->XFCRC), stated == crc);
  }
}

// The string table reads its CONTINUE pieces as its strings reach them; whether it loads or
// fails, the record read next is the one after its last piece. A declared count the bytes of all
// pieces cannot hold refuses the file before a bad string does, as when the pieces came first.
TEST(WorkbookGlobalsLoad, TheStringTableLeavesTheStreamAfterItsLastPiece) {
  const auto str = [](const std::string& text) {
    std::vector<uint8_t> b{static_cast<uint8_t>(text.size()), 0, 0};
    b.insert(b.end(), text.begin(), text.end());
    return b;
  };
  const auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> r;
    for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
  };
  // "alpha" | "beta", "gam" | option byte, "ma" | an empty piece.
  const std::vector<std::vector<uint8_t>> good{
      join({{3, 0, 0, 0, 3, 0, 0, 0}, str("alpha")}), join({str("beta"), {5, 0, 0, 'g', 'a', 'm'}}), {0, 'm', 'a'}, {}};
  // A phonetic block of 2 GB: read on to the last piece, then refused. Two-byte characters cut in
  // half by the end of their piece: refused with pieces left in the stream.
  const std::vector<uint8_t> hostile{1, 0, 0x04, 0xFF, 0xFF, 0xFF, 0x7F, 'b'}, cut{2, 0, 1, 'a', 0, 'b'};
  const std::vector<uint8_t> more{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const struct {
    const char* Name;
    std::vector<std::vector<uint8_t>> Pieces;
    XlsErr Error;  // ErrInternal: none
    std::vector<std::u16string> Strings;  // those kept unless the file is refused
  } cases[] = {
      {"good", good, XlsErr::ErrInternal, {u"alpha", u"beta", u"gamma"}},
      {"a phonetic block past the pieces", {join({{3, 0, 0, 0, 3, 0, 0, 0}, str("alpha"), hostile}), {1, 2, 3}, {4, 5}},
       XlsErr::ErrReadingRecord, {u"alpha"}},
      {"a character cut in half", {join({{3, 0, 0, 0, 3, 0, 0, 0}, str("alpha"), cut}), more, more, more},
       XlsErr::ErrReadingRecord, {u"alpha"}},
      {"more strings than the bytes hold",
       {join({{0xE8, 3, 0, 0, 0xE8, 3, 0, 0}, str("alpha")}), str("beta"), str("gamma")}, XlsErr::ErrExcelInvalid, {}},
      {"both", {join({{0xE8, 3, 0, 0, 0xE8, 3, 0, 0}, str("alpha"), cut}), more, more, more}, XlsErr::ErrExcelInvalid, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TGlobalsRead t(GlobalsWith([&](TRecordWriter& w) {
      w.Rec(0x00FC, c.Pieces[0]);
      for (size_t i = 1; i < c.Pieces.size(); ++i) w.Rec(0x003C, c.Pieces[i]);
      w.Rec(0x00FF, {8, 0});  // EXTSST
    }));
    ASSERT_TRUE(t.Loader->LoadBOFRecord());
    ASSERT_EQ(t.Loader->RecordHeader.Id, 0x00FC);
    EXPECT_EQ(WorkbookGlobalsLoadErrorOf([&] { t.Loader->LoadRecord(nullptr, true); }), c.Error);
    EXPECT_EQ(t.Loader->RecordHeader.Id, 0x00FF);
    std::vector<std::u16string> strings;
    for (const TSSTEntry* e : t.Globals.SST->IndexData()) strings.push_back(e->Text());
    if (c.Error != XlsErr::ErrExcelInvalid) EXPECT_EQ(strings, c.Strings);
    // The rest of the globals read on from there.
    t.Loader->LoadRecord(nullptr, true);
    EXPECT_EQ(t.Loader->RecordHeader.Id, 0x000A);
  }
}
