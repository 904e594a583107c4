// An XLSX save writes every member of the model, or fails before its first byte naming what it
// cannot write yet, or leaves out what the package has no place for with one trace report per
// item; an XLS save does the same for what only an XLSX file holds.
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestTempDir.h"
#include "sarvex/xlsx/ExceptionText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/WorkbookFixtures.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/core/HeaderFooterPictures.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/styles/ImageCodec.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/records/SheetSettingsRecords.h"
#include "sarvex/records/SortAndFilter.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"

using namespace sarvex;
using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;
namespace fs = std::filesystem;

namespace {

using sarvex::test::AddRecord;
using sarvex::test::OpenSample;

std::string SaveGuardQuote(const fs::path& p) { return "'" + p.string() + "'"; }

std::string SaveGuardUtf8(const std::u16string& s) { return morvaine::runtime::Utf16ToUtf8(s); }

// The first sheet of the model, for members the workbook object cannot add yet.
TSheet& FirstSheet(TXlsFile& xls) { return *sarvex::test::ModelOf(xls).Sheets->Get_Item(0); }

// Collects the trace reports of left-out members by member name.
struct TLeftOut : ISarvexTraceListener {
  std::map<std::string, int> Count;
  int Others = 0;
  void OnError(const TSarvexErrorInfo& info) override {
    if (const auto* left = dynamic_cast<const TSaveMemberLeftOutError*>(&info)) ++Count[SaveGuardUtf8(left->Member)];
    else ++Others;
  }
};

struct TWorkbookCase {
  const char* Name;
  // Opens or builds the workbook; false when its sample file is missing.
  std::function<bool(TXlsFile&)> Build;
};

bool NewBook(TXlsFile& xls) {
  xls.NewFile(1, TExcelFileFormat::v2010);
  xls.SetCellValue(1, 1, TCellValue(u"kept"));
  return true;
}

} // namespace

// Each member the XLSX writer cannot write yet refuses the save before anything is written: a
// stream stays empty, a new file is not created and an existing one keeps its bytes. The message
// names the member and the sheet holding it.
TEST(SaveGuardTest, MembersNotWrittenYetRefuseTheSaveBeforeItsFirstByte) {
  struct TCase : TWorkbookCase {
    const char* Member;
    TFileFormats Format = TFileFormats::Xlsx;
  };
  const TCase cases[] = {
      {{"chart sheet", [](TXlsFile& x) { return OpenSample(x, "phpss-chartsheet.xls"); }},
       "sheets of a kind Sarvex does not read"},
      {{"header picture in a strict file",
        [](TXlsFile& x) {
          x.Drawings = &BuiltInDrawings();
          NewBook(x);
          x.Set_StrictOpenXml(true);
          const std::vector<uint8_t> png = BuiltInImageCodec().EncodePng({2, 2, std::vector<uint8_t>(16, 0xFF)});
          x.SetHeaderOrFooterImage(THeaderAndFooterKind::Default, THeaderAndFooterPos::HeaderLeft, png, nullptr);
          return true;
        }},
       "header and footer pictures in strict files on sheet \"Sheet1\""},
      {{"auto-filter criteria with a boolean value",
        [](TXlsFile& x) {
          NewBook(x);
          x.SetAutoFilter(1, 1, 2);
          std::vector<uint8_t> body(24, 0);
          body[4] = 8; // a boolean condition
          body[5] = 2;
          FirstSheet(x).SortAndFilter->AutoFilter->Records.Add(std::make_unique<TAutoFilterRecord>(0x009E, body));
          return true;
        }},
       "auto-filter criteria on sheet \"Sheet1\""},
      {{"auto-filter without its range",
        [](TXlsFile& x) {
          NewBook(x);
          FirstSheet(x).SortAndFilter->AutoFilter->FilterCount = 2;
          return true;
        }},
       "auto-filter without its range on sheet \"Sheet1\""},
  };
  morvaine::test::TTempDir dir;
  const fs::path existing = dir.Write("existing.xlsx", "previous bytes");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsFile xls;
    xls.XlsxWriter = &BuiltInXlsxWriter();
    xls.AllowOverwrite = true;
    if (!c.Build(xls)) MORVAINE_SKIP_MISSING() << "no sample files";

    morvaine::runtime::TMemoryStream stream;
    const std::string message = sarvex::test::WhatOf([&] { xls.Save(stream, c.Format); });
    EXPECT_NE(message.find(c.Member), std::string::npos) << message;
    EXPECT_NE(message.find("not written to XLSX yet"), std::string::npos) << message;
    EXPECT_EQ(stream.Size(), 0);

    const fs::path fresh = dir.Path / "fresh.xlsx";
    EXPECT_NE(sarvex::test::WhatOf([&] { xls.Save(fresh.u16string(), c.Format, u'\t', nullptr); }), "(no error)");
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_NE(sarvex::test::WhatOf([&] { xls.Save(existing.u16string(), c.Format, u'\t', nullptr); }), "(no error)");
    EXPECT_EQ(morvaine::test::ReadAll(existing), "previous bytes");
  }
}

// Members the package has no place for are left out, one report per item, and the rest of the
// workbook is written and reads in openpyxl; a new workbook reports nothing in either format.
TEST(SaveGuardTest, MembersWithoutAPlaceAreLeftOutOnceEachOnTheTrace) {
  if (Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-openpyxl missing";
  struct TCase : TWorkbookCase {
    std::map<std::string, int> Expected;
  };
  const TCase cases[] = {
      {{"new workbook", NewBook}, {}},
      // Its custom properties are written to the package.
      {{"custom document properties", [](TXlsFile& x) { return OpenSample(x, "sheetjs-custom_properties.xls"); }},
       {{"chart colour palette", 1}, {"unrecognised records", 2}}},
      {{"macros in XLSX", [](TXlsFile& x) { return OpenSample(x, "poi-SimpleMacro.xls"); }}, {{"macros", 1}}},
      {{"stray records", [](TXlsFile& x) { return OpenSample(x, "poi-BOOK_in_capitals.xls"); }},
       {{"unrecognised records", 4}}},
      {{"scenarios",
        [](TXlsFile& x) {
          NewBook(x);
          TSheet& sheet = FirstSheet(x);
          AddRecord(sheet.Scenarios->ScenarioRecords, 0x00AF, 8);
          AddRecord(sheet.Scenarios->ScenarioRecords, 0x00AF, 8);
          return true;
        }},
       {{"scenarios", 2}}},
      // An XLS file whose picture store no sheet drawing uses (the sheet's drawing and object
      // records turned into records the reader drops): the package has no place for it.
      {{"pictures no sheet shows",
        [](TXlsFile& x) {
          x.Drawings = &BuiltInDrawings();
          NewBook(x);
          const std::vector<uint8_t> png = BuiltInImageCodec().EncodePng({2, 2, std::vector<uint8_t>(16, 0x80)});
          x.AddImage(png, TImageProperties(TClientAnchor(TVevAnchorType::MoveAndResize, 2, 0, 2, 0, 4, 0, 4, 0), u""));
          morvaine::test::TTempDir dir;
          const fs::path file = dir.Path / "store.xls";
          x.Save(file.u16string(), TFileFormats::Xls, u'\t', nullptr);
          const fs::path py = dir.Write("strip.py",
                                        "import olefile, struct, sys\n"
                                        "o = olefile.OleFileIO(sys.argv[1], write_mode=True)\n"
                                        "d = bytearray(o.openstream('Workbook').read())\n"
                                        "i = 0\n"
                                        "while i + 4 <= len(d):\n"
                                        "    rid, ln = struct.unpack_from('<HH', d, i)\n"
                                        "    if rid in (0x00EC, 0x005D): struct.pack_into('<H', d, i, 0x00ED)\n"
                                        "    i += 4 + ln\n"
                                        "o.write_stream('Workbook', bytes(d))\n"
                                        "o.close()\n");
          const TRun strip = Shell("/usr/bin/python3 " + Quote(py) + " " + Quote(file), TStderr::Merge);
          EXPECT_EQ(strip.Status, 0) << strip.Out;
          x.Open(file.u16string());
          return true;
        }},
       {{"pictures no sheet shows", 1}}},
  };
  morvaine::test::TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsFile xls;
    xls.XlsxWriter = &BuiltInXlsxWriter();
    if (!c.Build(xls)) MORVAINE_SKIP_MISSING() << "no sample files";
    TLeftOut leftOut;
    const fs::path file = dir.Path / (std::string(c.Name) + ".xlsx");
    {
      TSarvexTrace::TListenerScope scope(leftOut);
      xls.Save(file.u16string());
    }
    EXPECT_EQ(leftOut.Count, c.Expected);
    EXPECT_EQ(leftOut.Others, 0);
    const TRun read = Shell("/usr/bin/python3 -c 'import openpyxl,sys; openpyxl.load_workbook(sys.argv[1])' " +
                                SaveGuardQuote(file),
                            TStderr::Merge);
    EXPECT_EQ(read.Status, 0) << read.Out;
  }

  // The other way round: a macro project that is no compound file cannot become the macro
  // storage of an XLS file.
  TXlsFile xls;
  NewBook(xls);
  TLeftOut plain, withMacros;
  morvaine::runtime::TMemoryStream out;
  {
    TSarvexTrace::TListenerScope scope(plain);
    xls.Save(out, TFileFormats::Xls);
  }
  EXPECT_TRUE(plain.Count.empty());
  const uint8_t project[] = {0xD0, 0xCF, 0x11, 0xE0};
  xls.SetMacrodata(project);
  {
    TSarvexTrace::TListenerScope scope(withMacros);
    xls.Save(out, TFileFormats::Xls);
  }
  EXPECT_EQ(withMacros.Count, (std::map<std::string, int>{{"macros", 1}}));
}

// The printer-driver settings of a sheet become its printer-settings part: the settings without
// their two reserved bytes, related to the sheet from its pageSetup element.
// A report says the package has no place for a member only when it has none: custom views, sort
// settings, scenarios and web publishing have XLSX elements this writer does not write yet, and
// pivot tables an XLSX form Sarvex does not convert to.
TEST(SaveGuardTest, ReportsSayWhetherThePackageHasAPlaceOrTheWriterIsMissing) {
  struct TReasons : ISarvexTraceListener {
    std::map<std::string, std::string> ByMember;
    void OnError(const TSarvexErrorInfo& info) override {
      if (const auto* left = dynamic_cast<const TSaveMemberLeftOutError*>(&info))
        ByMember[SaveGuardUtf8(left->Member)] = SaveGuardUtf8(left->Reason);
    }
  } reasons;
  TXlsFile xls;
  xls.XlsxWriter = &BuiltInXlsxWriter();
  NewBook(xls);
  TWorkbookGlobals& g = *sarvex::test::ModelOf(xls).Globals;
  if (!g.UserViews) g.UserViews = std::make_unique<TMiscRecordList>();
  AddRecord(*g.UserViews, 0x01A9, 64);
  if (!g.RoutingRecords) g.RoutingRecords = std::make_unique<TMiscRecordList>();
  AddRecord(*g.RoutingRecords, 0x00DE, 4);
  TSheet& sheet = FirstSheet(xls);
  sheet.SortAndFilter->Sort = std::make_unique<TxBaseRecord>(0x0090, std::vector<uint8_t>(10, 0));
  AddRecord(sheet.Scenarios->ScenarioRecords, 0x00AF, 8);
  if (!sheet.WebPublish) sheet.WebPublish = std::make_unique<TMiscRecordList>();
  AddRecord(*sheet.WebPublish, 0x0862, 8);
  morvaine::test::TTempDir dir;
  {
    TSarvexTrace::TListenerScope scope(reasons);
    xls.Save((dir.Path / "reasons.xlsx").u16string());
  }
  const std::string notYet = "Sarvex does not write it to XLSX yet";
  EXPECT_EQ(reasons.ByMember, (std::map<std::string, std::string>{{"custom workbook views", notYet},
                                                                  {"routing slip", "XLSX has no place for it"},
                                                                  {"sort settings", notYet},
                                                                  {"scenarios", notYet},
                                                                  {"web publishing items", notYet}}));
}

TEST(SaveGuardTest, PrinterSettingsAreWrittenAsTheSheetsPrinterSettingsPart) {
  if (Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-openpyxl missing";
  TXlsFile xls;
  xls.XlsxWriter = &BuiltInXlsxWriter();
  if (!OpenSample(xls, "sheetjs-outline.xls")) MORVAINE_SKIP_MISSING() << "no sample files";
  const std::vector<uint8_t> settings = FirstSheet(xls).Get_PrinterDriverSettings().GetData();
  ASSERT_GT(settings.size(), 2u);
  morvaine::test::TTempDir dir;
  const fs::path file = dir.Path / "outline.xlsx";
  xls.Save(file.u16string());

  const std::string script =
      "import openpyxl, sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "sys.stdout.write(z.read('xl/printerSettings/printerSettings1.bin').hex() + '\\n')\n"
      "rels = z.read('xl/worksheets/_rels/sheet1.xml.rels').decode()\n"
      "print('printerSettings1.bin' in rels, 'relationships/printerSettings\"' in rels)\n"
      "sheet = z.read('xl/worksheets/sheet1.xml').decode()\n"
      "print('<pageSetup' in sheet and 'r:id=' in sheet.split('<pageSetup')[1].split('/>')[0])\n"
      "openpyxl.load_workbook(sys.argv[1])\n";
  const fs::path py = dir.Write("check.py", script);
  const TRun read = Shell("/usr/bin/python3 " + SaveGuardQuote(py) + " " + SaveGuardQuote(file), TStderr::Merge);
  ASSERT_EQ(read.Status, 0) << read.Out;
  std::string hex;
  static constexpr char Digits[] = "0123456789abcdef";
  for (size_t i = 2; i < settings.size(); ++i) {
    hex += Digits[settings[i] >> 4];
    hex += Digits[settings[i] & 15];
  }
  EXPECT_EQ(read.Out, hex + "\nTrue True\nTrue\n");
}
