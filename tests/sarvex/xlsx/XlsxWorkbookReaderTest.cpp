// Opening XLSX packages through the workbook object: the workbook part, defined names, styles,
// shared strings, protection, external links, encrypted packages and bad packages. The packages
// are built here, part by part, so that each test shows the markup it is about.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ExceptionText.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestTempDir.h"
#include "TestPaths.h"
#include "runtime/LargeBlock.h"
#include "runtime/Stream.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/FormulaConvertInternalToText.h"
#include "sarvex/formula/NameToken.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/workbook/BoundSheetList.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/workbook/NameRecord.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/records/PaletteRecord.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/workbook/References.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/workbook/SupBook.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/records/WorkbookSettingsRecords.h"
#include "sarvex/records/XFRecord.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/styles/PatternList.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/PackageWriter.h"
#include "sarvex/xlsx/ZippyReader.h"
#include "sarvex/xlsx/ZippyWriter.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;
using sarvex::test::WhatOf;

namespace {

// Prefix shared by the office relationship types. The tests append the last step themselves, as in
// Rel + u"styles", so the slash at the end has to stay.
const std::u16string Rel = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const std::u16string SheetType = u"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
const std::u16string BookType = u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
// Goes inside the start tag of a root element. It declares the main namespace as the default one
// and binds the prefix r, without which the r:id attributes in the test markup would not be
// well-formed. It ends without a space, so attributes added after it bring their own, as in "
// count=...".
const std::string Ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// One extra part of a package. Name is the full part name and has to begin with "/xl/" when
// RelType is set, because Build cuts those four characters off to get a target relative to the
// workbook part. With RelType empty the part is written but nothing points to it, unless a TRel
// does.
struct TPart {
  std::u16string Name, Type;
  std::string Xml;
  // Related from the workbook part with this type and id, when not empty.
  std::u16string RelType, RelId;
};

// A relationship written exactly as given, from any source part. Nothing checks that Target
// exists, so a test can point at a part that is not in the package. Mode is 0 for targets inside
// the package; the tests use 1 for the paths of external books, which lie outside it.
struct TRel {
  std::u16string Source, Target, Type, Id;
  int32_t Mode = 0;
};

// A package whose workbook part holds the children given; its sheets are rId1, rId2 ... each an
// empty worksheet part.
struct TPackage {
  // Put between the workbook tags as it stands, so the markup here may be as broken as a test
  // needs. The r:id values of its sheets have to match what Build hands out: sheet part n is
  // rId<n>.
  std::string WorkbookChildren;
  std::u16string WorkbookContentType = BookType;
  // How many worksheet parts are written, whatever WorkbookChildren lists. A test that lists three
  // sheets by rId1 to rId3 has to set 3 here, or the later ids name no relationship.
  int32_t SheetParts = 1;
  // What the first sheets hold in place of an empty sheetData.
  std::vector<std::string> SheetChildren;
  // Ids of these parts share one space with the sheets, since both are relationships of the
  // workbook part. The tests therefore use ids past the sheet numbers, such as rId20 or rId90.
  std::vector<TPart> Parts;
  std::vector<TRel> Rels;

  // Writes the package in a fixed order: workbook part, its relationship from the package root,
  // sheets, extra parts, extra relationships. The stream comes back positioned where writing
  // ended, so a caller has to set the position to 0 before reading it. Each call builds a new
  // stream, and one TPackage can be built several times.
  TMemoryStream Build() const {
    TMemoryStream s;
    TPackageWriter p(s);
    const auto write = [&p](std::u16string_view name, std::u16string_view type, const std::string& xml) {
      auto part = p.CreatePart(name, type);
      part->GetStream().Write(xml.data(), static_cast<int32_t>(xml.size()));
    };
    write(u"/xl/workbook.xml", WorkbookContentType, "<workbook " + Ns + ">" + WorkbookChildren + "</workbook>");
    // The empty source stands for the package itself. This rId1 does not clash with the rId1 of
    // the first sheet, because relationship ids need to be unique only within one source.
    p.CreateRelationship(u"", u"xl/workbook.xml", 0, Rel + u"officeDocument", u"rId1");
    for (int32_t i = 1; i <= SheetParts; ++i) {
      const std::u16string n = morvaine::runtime::Utf8ToUtf16(std::to_string(i));
      // The loop counts sheets from 1 and SheetChildren from 0. With SheetParts = 3 and one entry
      // in SheetChildren, sheet 1 gets that entry and sheets 2 and 3 get an empty sheetData.
      const std::string children = static_cast<size_t>(i) <= SheetChildren.size() ? SheetChildren[i - 1] : "<sheetData/>";
      write(u"/xl/worksheets/sheet" + n + u".xml", SheetType, "<worksheet " + Ns + ">" + children + "</worksheet>");
      p.CreateRelationship(u"/xl/workbook.xml", u"worksheets/sheet" + n + u".xml", 0, Rel + u"worksheet", u"rId" + n);
    }
    for (const TPart& part : Parts) {
      write(part.Name, part.Type, part.Xml);
      // "/xl/styles.xml" becomes "styles.xml", which is relative to the folder of
      // /xl/workbook.xml. The full name stays in CreatePart, where it is the name of the part and
      // not a target.
      if (!part.RelType.empty())
        p.CreateRelationship(u"/xl/workbook.xml", part.Name.substr(4), 0, part.RelType, part.RelId);
    }
    for (const TRel& r : Rels) p.CreateRelationship(r.Source, r.Target, r.Mode, r.Type, r.Id);
    // The writer works on s, so the package has to be finished here, before s is handed to the
    // caller. A zip's directory stands at its end, and without it the stream could not be opened
    // as a package.
    p.Close();
    return s;
  }
};

// Uses one number for the name, the sheetId and the relationship id: for 2 it lists Sheet1 with
// rId1 and Sheet2 with rId2. The count should not pass TPackage::SheetParts, since an id beyond it
// has no relationship. Tests that must tell sheetId from position write their own list instead.
std::string Sheets(int32_t count) {
  std::string xml = "<sheets>";
  for (int32_t i = 1; i <= count; ++i)
    xml += "<sheet name=\"Sheet" + std::to_string(i) + "\" sheetId=\"" + std::to_string(i) + "\" r:id=\"rId" +
           std::to_string(i) + "\"/>";
  return xml + "</sheets>";
}

// Gives the workbook the built-in XLSX reader and writer. The tests take every TXlsFile from here,
// also those that only open or save XLS, so that each one starts from the same settings.
std::unique_ptr<TXlsFile> NewFile() {
  auto xls = std::make_unique<TXlsFile>();
  xls->XlsxReader = &BuiltInXlsxReader();
  xls->XlsxWriter = &BuiltInXlsxWriter();
  return xls;
}

// For packages that should open: an exception goes straight through and fails the test. The stream
// is local and is gone when the workbook is returned, so whatever a test reads or saves later has
// to come from the workbook itself.
std::unique_ptr<TXlsFile> Open(const TPackage& package) {
  TMemoryStream s = package.Build();
  s.SetPosition(0);
  auto xls = NewFile();
  xls->Open(s);
  return xls;
}

// Gives the text of the exception met while opening, or "(no error)" when there was none. Build
// runs inside the same call, so a failure to build the package shows up as the text too and does
// not escape.
std::string OpenError(const TPackage& package, bool tolerant = false) {
  return WhatOf([&] {
    TMemoryStream s = package.Build();
    s.SetPosition(0);
    auto xls = NewFile();
    xls->IgnoreErrorActions = tolerant;
    xls->Open(s);
  });
}

// Takes the expected text from the library's own message table. The tests thus check which error
// was raised and with which arguments, and keep passing when the wording in the table changes.
std::string Message(XlsErr error, std::initializer_list<TFormatArg> args = {}) {
  return morvaine::runtime::Utf16ToUtf8(XlsMessages::GetString(error, args));
}

// Turns the stored tokens of a name back into text, so a test sees what the parser understood and
// not the source markup. The index counts from 0 in the order of the list, and the text has no
// leading "=", unlike the formula text from GetCellValue.
std::string NameFormula(const TWorkbook& workbook, int32_t index) {
  const TNameRecord& name = *workbook.Globals->Names->Get_Item(index);
  return morvaine::runtime::Utf16ToUtf8(TFormulaConvertInternalToText::AsString(
      name.Get_Formula(), 0, 0, nullptr, workbook.Globals.get(), 0, true, false, false, true, nullptr));
}

// The text of a part of a saved package.
std::string PartOf(TMemoryStream& saved, std::u16string_view name) {
  // Rewinding first lets one saved stream be searched for several parts in turn. The name is that
  // of the zip entry, without the leading slash that part names have: "xl/workbook.xml" and not
  // "/xl/workbook.xml".
  saved.SetPosition(0);
  TZippyReader zip(false);
  zip.Open(&saved, false);
  auto entry = zip.GetFile(name);
  std::string out;
  char buf[4096];
  // Read may give fewer bytes than asked for, so the loop goes on until it returns 0 and appends
  // just the n bytes received each time.
  for (int32_t n; (n = entry->Read(buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

// Wraps the children in a styleSheet root and relates the part from the workbook as rId90, far
// from the ids of the sheets. One package can take one such part, since a second would repeat both
// the name and the id.
TPart Styles(const std::string& children) {
  return {u"/xl/styles.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml",
          "<styleSheet " + Ns + ">" + children + "</styleSheet>", Rel + u"styles", u"rId90"};
}

} // namespace

// The sheetId values 4, 2 and 9 are neither in order nor equal to the positions, so a reader that
// mixed up id and position would fail here. The same holds for the window: activeTab and
// firstSheet differ from each other and from their defaults.
TEST(XlsxWorkbookPart, ReadsSheetsWindowsCalculationAndOptions) {
  TPackage package;
  package.SheetParts = 3;
  package.WorkbookChildren =
      "<fileVersion appName=\"xl\" codeName=\"{ABC}\"/>"
      "<workbookPr date1904=\"1\" codeName=\"ThisWorkbook\" showObjects=\"placeholders\" updateLinks=\"never\"/>"
      "<bookViews><workbookView activeTab=\"2\" firstSheet=\"1\" tabRatio=\"700\" visibility=\"veryHidden\" "
      "showSheetTabs=\"0\"/></bookViews>"
      "<sheets><sheet name=\"One\" sheetId=\"4\" r:id=\"rId1\"/><sheet name=\"Two\" sheetId=\"2\" state=\"hidden\" "
      "r:id=\"rId2\"/><sheet name=\"Three\" sheetId=\"9\" state=\"veryHidden\" r:id=\"rId3\"/></sheets>"
      "<calcPr calcId=\"191029\" calcMode=\"autoNoTable\" fullCalcOnLoad=\"1\" refMode=\"R1C1\" iterateCount=\"7\"/>";
  auto xls = Open(package);
  const TWorkbookGlobals& g = *xls->GetWorkbook().Globals;
  ASSERT_EQ(xls->Get_SheetCount(), 3);
  EXPECT_EQ(g.GetSheetName(0), u"One");
  EXPECT_EQ(g.GetSheetName(2), u"Three");
  EXPECT_EQ(g.GetSheetVisible(0), TXlsSheetVisible::Visible);
  EXPECT_EQ(g.GetSheetVisible(1), TXlsSheetVisible::Hidden);
  EXPECT_EQ(g.GetSheetVisible(2), TXlsSheetVisible::VeryHidden);
  EXPECT_EQ(g.BoundSheets->GetTabId(0), 4);
  // activeTab counts from 0 and Get_ActiveSheet from 1, so 2 in the file is 3 here.
  // Get_FirstSheetVisible below stays at the file's own 1.
  EXPECT_EQ(xls->Get_ActiveSheet(), 3);
  ASSERT_EQ(g.Windows.size(), 1u);
  // veryHidden is bit 2; the tabs hidden clear bit 5; the scroll bars stay on.
  EXPECT_EQ(g.Windows[0]->Get_Options(), 0x04 | 0x08 | 0x10);
  EXPECT_EQ(g.Windows[0]->Get_FirstSheetVisible(), 1);
  EXPECT_EQ(g.Windows[0]->Get_TabRatio(), 700);
  EXPECT_TRUE(g.Dates1904);
  EXPECT_EQ(g.Get_CodeName(), u"ThisWorkbook");
  EXPECT_EQ(g.FileVersion, u"{ABC}");
  // The words of the file become numbers in the model: showObjects "placeholders" is 1,
  // updateLinks "never" is 1 and, further down, calcMode "autoNoTable" is 2.
  EXPECT_EQ(g.HideObj, 1);
  EXPECT_EQ(g.Get_UpdateLinks(), 1);
  EXPECT_EQ(g.CalcOptions->CalcMode, 2);
  // The flag stands for A1 notation, so the file's refMode "R1C1" turns it off.
  EXPECT_FALSE(g.CalcOptions->RefMode);
  EXPECT_EQ(g.CalcOptions->CalcCount, 7);
  EXPECT_EQ(g.RecalcId->Get_RecalcId(), 191029);
  // concurrentCalc defaults to on, without a count: automatic.
  EXPECT_EQ(g.Get_MultithreadRecalc(), -1);
  EXPECT_TRUE(xls->Get_NeedsRecalc());
  EXPECT_FALSE(xls->Get_StrictOpenXml());
  EXPECT_EQ(xls->Get_FileFormatWhenOpened(), TFileFormats::Xlsx);
}

// A macro sheet is listed in an XLS save as a macro sheet, matching the BOF of its substream:
// readers go by the BOUNDSHEET to tell what follows (xlrd refuses a macro substream listed as a
// worksheet).
TEST(XlsxWorkbookPart, MacroSheetSavedToXlsIsListedAsMacroSheet) {
  // The macro sheet is listed first but is rId2, while the plain worksheet that Build writes is
  // rId1. List order and id order differ on purpose of the check: entry 0 has to be found as the
  // macro sheet through its relationship, not through its number.
  TPackage package;
  package.WorkbookChildren = "<sheets><sheet name=\"Macro1\" sheetId=\"2\" r:id=\"rId2\"/>"
                             "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>";
  package.Parts.push_back({u"/xl/macrosheets/sheet1.xml", u"application/vnd.ms-excel.macrosheet+xml",
                           "<xm:macrosheet xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\" " + Ns +
                               "><sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData></xm:macrosheet>",
                           u"http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet", u"rId2"});
  // The workbook goes to a real file because a separate Python process has to open it by path
  // further down. The directory object has to live until that process has finished.
  morvaine::test::TTempDir dir;
  const std::filesystem::path file = dir.Path / "macro.xls";
  Open(package)->Save(file.u16string());
  auto reopened = NewFile();
  reopened->Open(file.u16string());
  const TBoundSheetRecordList& listed = reopened->GetWorkbook().Globals->BoundSheets->BoundSheets;
  ASSERT_EQ(listed.Count(), 2);
  // The value 1 marks a macro sheet in the BOUNDSHEET record and 0 a worksheet. The flag is read
  // after a round trip, so it is what the XLS file holds and not what the XLSX reader left in
  // memory.
  EXPECT_EQ(listed[0]->Get_OptionFlags2(), 1);
  EXPECT_EQ(listed[1]->Get_OptionFlags2(), 0);
  EXPECT_EQ(reopened->GetWorkbook().SheetType(0), TSheetType::Macro);

  // Importing the module alone tells a machine without xlrd from a file that xlrd refuses. The
  // checks of the library's own reading stand above and have run by the time the rest is skipped.
  if (morvaine::test::Shell("/usr/bin/python3 -c 'import xlrd'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-xlrd missing";
  const auto read = morvaine::test::Shell(
      "/usr/bin/python3 -c 'import xlrd,sys; print(xlrd.open_workbook(sys.argv[1]).sheet_names())' '" + file.string() +
      "'");
  EXPECT_EQ(read.Status, 0) << read.Out;
  EXPECT_EQ(read.Out, "['Sheet1']\n"); // xlrd lists worksheets only
}

// The four packages differ in nothing but the content type of the workbook part. Macro support and
// being a template are independent: the first decides Xlsx or Xlsm, the second is a flag beside
// it, so a macro-enabled template is Xlsm with the flag set.
TEST(XlsxWorkbookPart, FormatAndTemplateComeFromTheContentType) {
  const struct {
    std::u16string Type;
    TFileFormats Format;
    bool Template;
  } cases[] = {
      {BookType, TFileFormats::Xlsx, false},
      {u"application/vnd.ms-excel.sheet.macroEnabled.main+xml", TFileFormats::Xlsm, false},
      {u"application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml", TFileFormats::Xlsx, true},
      {u"application/vnd.ms-excel.template.macroEnabled.main+xml", TFileFormats::Xlsm, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(morvaine::runtime::Utf16ToUtf8(c.Type));
    TPackage package;
    package.WorkbookChildren = Sheets(1);
    package.WorkbookContentType = c.Type;
    auto xls = Open(package);
    EXPECT_EQ(xls->Get_FileFormatWhenOpened(), c.Format);
    EXPECT_EQ(xls->Get_IsXltTemplate(), c.Template);
  }
}

// The names are listed so that one pass over them would not do: "Early" uses "Late", which comes
// two entries later, and the print area belongs to a sheet other than the first. The checks also
// rely on the model keeping the names in file order.
TEST(XlsxDefinedNames, ParseAfterEveryNameAndSheetIsKnown) {
  TPackage package;
  package.SheetParts = 3;
  package.WorkbookChildren =
      Sheets(3) +
      "<definedNames>"
      "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"1\">Sheet2!$A$1:$B$2</definedName>"
      "<definedName name=\"Early\">Late*2</definedName>"
      "<definedName name=\"Local\" localSheetId=\"2\" hidden=\"1\" comment=\"c\">$C$3</definedName>"
      "<definedName name=\"Late\">Sheet1!$C$3</definedName>"
      "</definedNames>";
  auto xls = Open(package);
  const TWorkbook& workbook = xls->GetWorkbook();
  const TNameRecordList& names = *workbook.Globals->Names;
  ASSERT_EQ(names.Get_Count(), 4);
  const TNameRecord& printArea = *names.Get_Item(0);
  EXPECT_TRUE(printArea.Get_IsBuiltIn());
  // Bit 0x20 of the options marks a built-in name. The prefix "_xlnm." of the file is what makes
  // it one, and the scope below is the file's localSheetId unchanged, counted from 0, so 1 is
  // Sheet2.
  EXPECT_EQ(printArea.Get_OptionFlags() & 0x20, 0x20);
  EXPECT_EQ(printArea.Get_ScopeSheet(), 1);
  EXPECT_EQ(NameFormula(workbook, 0), "Sheet2!$A$1:$B$2");
  // A name used before its definition.
  EXPECT_EQ(NameFormula(workbook, 1), "Late*2");
  // A reference without a sheet is on the name's own sheet, the third.
  EXPECT_EQ(NameFormula(workbook, 2), "Sheet3!$C$3");
  // Bit 0 is the hidden flag, set from hidden="1".
  EXPECT_EQ(names.Get_Item(2)->Get_OptionFlags() & 1, 1);
  EXPECT_EQ(names.Get_Item(2)->Get_Comment(), u"c");
}

TEST(XlsxDefinedNames, BookZeroIsThisWorkbookAndItsOwnNamesAreWrittenWithoutIt) {
  // The spreadsheet application puts "[0]!" before names of the workbook itself.
  TPackage package;
  package.WorkbookChildren = Sheets(1) + "<definedNames><definedName name=\"col1_\">Sheet1!$A$1:$A$2</definedName>"
                                         "<definedName name=\"Twice\">[0]!col1_*2</definedName></definedNames>";
  package.SheetChildren = {"<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f>SUM([0]!col1_)</f>"
                           "<v>3</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c></row></sheetData>"};
  auto xls = Open(package);
  // Index 1 is "Twice", the second name listed. Its text was "[0]!col1_*2", and the prefix has to
  // be gone when it is written out.
  EXPECT_EQ(NameFormula(xls->GetWorkbook(), 1), "col1_*2");
  int32_t xf = 0;
  // The arguments are sheet, row and column, each from 1, so this is B1 of the first sheet.
  EXPECT_EQ(xls->GetCellValue(1, 1, 2, xf).Text.Value(), u"=SUM(col1_)");
  // A name reached through the workbook's own entry of the reference table, as XLS files may
  // hold it, is written as the name alone too.
  TParsedTokenList viaBook({new TNameXToken(0x39, xls->AddSheetRef(0xFFFF), 1)});
  // The token refers to the name by a number that counts from 1, so its last argument 1 is col1_,
  // the name NameFormula would call 0. The sheet reference 0xFFFF gives an entry that stands for
  // no single sheet, as a name of the whole workbook needs.
  EXPECT_EQ(morvaine::runtime::Utf16ToUtf8(TFormulaConvertInternalToText::AsString(
                &viaBook, 0, 0, nullptr, xls->GetWorkbook().Globals.get(), 0, true, false, false, true, nullptr)),
            "col1_");
  TMemoryStream saved;
  xls->Save(saved, TFileFormats::Xlsx);
  // Both places where a formula is written are checked, the cell and the defined name, since they
  // lie in different parts of the package.
  EXPECT_NE(PartOf(saved, u"xl/worksheets/sheet1.xml").find("<f>SUM(col1_)</f>"), std::string::npos);
  EXPECT_NE(PartOf(saved, u"xl/workbook.xml").find(">col1_*2<"), std::string::npos);
}

// "SUM((" cannot be parsed. By default the name survives with #REF! as its formula and the names
// after it are read as usual; with ErrorOnInvalidName the same package is refused.
TEST(XlsxDefinedNames, AFormulaThatCannotBeReadIsRefUnlessStrict) {
  TPackage package;
  package.WorkbookChildren = Sheets(1) + "<definedNames><definedName name=\"Bad\">SUM((</definedName>"
                                         "<definedName name=\"Good\">Sheet1!$A$1</definedName></definedNames>";
  auto xls = Open(package);
  EXPECT_EQ(NameFormula(xls->GetWorkbook(), 0), "#REF!");
  EXPECT_EQ(NameFormula(xls->GetWorkbook(), 1), "Sheet1!$A$1");

  TMemoryStream s = package.Build();
  s.SetPosition(0);
  auto strict = NewFile();
  // The flag is added with |= so that the other error actions keep their defaults. It has to be
  // set before Open, which is why this part does not use the Open helper.
  strict->ErrorActions |= ErrorAction::ErrorOnInvalidName;
  // The parser's message names the name.
  const std::string error = WhatOf([&] { strict->Open(s); });
  const std::string tail = " (the name \"Bad\")";
  // Guards the line below: the sizes are unsigned, so with a shorter message the subtraction would
  // wrap to a huge position and substr would throw. It also demands some text of the parser before
  // the name.
  ASSERT_GT(error.size(), tail.size());
  EXPECT_EQ(error.substr(error.size() - tail.size()), tail) << error;
}

// Font index 4 is not used in the XLS record model, so indexes from 4 on move up by one: file font
// 3 stays 3 and file font 4 becomes 5. Five fonts are the fewest that show both sides of the gap.
TEST(XlsxStyles, IndexesFollowTheFileWithTheFontGapAtFour) {
  std::string fonts = "<fonts>";
  for (const char* name : {"F0", "F1", "F2", "F3", "F4"}) fonts += std::string("<font><name val=\"") + name + "\"/></font>";
  fonts += "</fonts>";
  TPackage package;
  package.WorkbookChildren = Sheets(1);
  package.Parts.push_back(Styles(
      "<numFmts><numFmt numFmtId=\"170\" formatCode=\"0.000\"/></numFmts>" + fonts +
      // Two equal fills are both kept, so that fillId 3 is the red one.
      "<fills><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
      "<fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFF0000\"/></patternFill></fill></fills>"
      "<borders><border/></borders>"
      "<cellStyleXfs><xf fontId=\"0\"/><xf fontId=\"0\" applyFont=\"0\"/></cellStyleXfs>"
      "<cellXfs><xf fontId=\"0\"/><xf numFmtId=\"170\" fontId=\"4\" fillId=\"3\" xfId=\"1\" applyFont=\"1\">"
      "<alignment wrapText=\"1\"/><protection locked=\"0\"/></xf><xf fontId=\"3\"/></cellXfs>"
      "<cellStyles><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
      "<colors><indexedColors>"
      "<rgbColor rgb=\"FF000001\"/><rgbColor rgb=\"FF000002\"/><rgbColor rgb=\"FF000003\"/><rgbColor rgb=\"FF000004\"/>"
      "<rgbColor rgb=\"FF000005\"/><rgbColor rgb=\"FF000006\"/><rgbColor rgb=\"FF000007\"/><rgbColor rgb=\"FF000008\"/>"
      "<rgbColor rgb=\"00123456\"/><rgbColor rgb=\"FF654321\"/></indexedColors>"
      "<mruColors><color rgb=\"FF00FF00\"/></mruColors></colors>"
      "<extLst><ext uri=\"{kept}\"/></extLst>"));
  auto xls = Open(package);
  const TWorkbookGlobals& g = *xls->GetWorkbook().Globals;
  const TXFRecord& cell = *g.CellXF->Get_Item(1);
  EXPECT_EQ(cell.FontIndex, 5) << "font 4 of the file is font 5 of the model";
  EXPECT_EQ(g.CellXF->Get_Item(2)->FontIndex, 3);
  TVevFormat format;
  g.GetCellFormat(1, format);
  EXPECT_EQ(format.Font.Name, u"F4");
  EXPECT_EQ(format.Format, u"0.000");
  // This is the fourth fill of the file. If the second "none" fill were merged into the first,
  // fillId 3 would point past the end of the list or at another fill.
  EXPECT_EQ(format.FillPattern.Pattern, TVevPatternStyle::Solid);
  EXPECT_TRUE(format.WrapText);
  EXPECT_FALSE(format.Locked);
  // The cell sets its font itself and takes the rest from its style; a style that says "0" does
  // not include the font.
  EXPECT_FALSE(cell.LinkedStyle.FontFromStyle);
  // The xf names fillId 3 but has no applyFill, and its fill still counts as taken from the style.
  // The flags follow the apply attributes here: applyFont="1" above is what cut the font loose.
  EXPECT_TRUE(cell.LinkedStyle.FillFromStyle);
  // Without applyFont a cell xf takes its font from the style, and a style xf includes the font.
  // Only the explicit "0" on style 1 turns that off, so a missing attribute and "0" must not be
  // read alike for styles.
  EXPECT_TRUE(g.CellXF->Get_Item(0)->LinkedStyle.FontFromStyle);
  EXPECT_FALSE(g.StyleXF->Get_Item(1)->LinkedStyle.FontFromStyle);
  EXPECT_TRUE(g.StyleXF->Get_Item(0)->LinkedStyle.FontFromStyle);
  // Entries 8 and 9 of the file are palette entries 0 and 1, with the alpha made opaque; the
  // rest keep the standard palette.
  EXPECT_EQ(g.GetRgbColorPalette(0), TUIColor::FromArgb(0xFF123456u));
  EXPECT_EQ(g.GetRgbColorPalette(1), TUIColor::FromArgb(0xFF654321u));
  // The file gives ten entries. The first eight are not part of the palette, which leaves two, so
  // palette entry 2 is the first that has to keep its standard colour.
  EXPECT_EQ(g.GetRgbColorPalette(2), TPaletteRecord::CreateStandard()->GetRgbColor(2));

  // What the model keeps without reading it is written back.
  TMemoryStream saved;
  xls->Save(saved, TFileFormats::Xlsx);
  const std::string styles = PartOf(saved, u"xl/styles.xml");
  EXPECT_NE(styles.find("<color rgb=\"FF00FF00\"/></mruColors>"), std::string::npos) << styles;
  EXPECT_NE(styles.find("{kept}"), std::string::npos) << styles;
}

// The first case has no numFmtId. The second has a format of 256 characters, one more than the 255
// that the spreadsheet format allows.
TEST(XlsxStyles, NumberFormatErrors) {
  const struct {
    std::string NumFmt;
    XlsErr Error;
  } cases[] = {
      {"<numFmt formatCode=\"0.0\"/>", XlsErr{80}},
      {"<numFmt numFmtId=\"170\" formatCode=\"" + std::string(256, '0') + "\"/>", XlsErr{79}},
  };
  for (const auto& c : cases) {
    TPackage package;
    package.WorkbookChildren = Sheets(1);
    package.Parts.push_back(Styles("<numFmts>" + c.NumFmt + "</numFmts>"));
    const std::string error = OpenError(package);
    // Just the first 20 characters are compared, which tells the two messages apart without
    // depending on the argument or on any text added behind it. The argument is passed in both
    // cases.
    EXPECT_EQ(error.substr(0, 20), Message(c.Error, {std::u16string(256, u'0')}).substr(0, 20));
  }
}

// A number past the range of what holds it is refused naming the part and the element it was met in.
TEST(XlsxStyles, AFontSizePastItsRangeIsRefusedNamingItsPlace) {
  // 1e300 is a valid double, so reading the number succeeds. It is the conversion to the narrower
  // type that holds a font size which fails, and that failure has to reach the caller with the
  // part and element added.
  TPackage package;
  package.WorkbookChildren = Sheets(1);
  package.Parts.push_back(Styles("<fonts count=\"1\"><font><sz val=\"1e300\"/></font></fonts>"));
  EXPECT_EQ(OpenError(package), Message(XlsErr::ErrExcelInvalid) + ". Part /xl/styles.xml, element <sz>: an index or "
                                    "a number in it is out of range (Range check error).");
}

TEST(XlsxTables, AReferenceThatNamesNoTableIsWrittenBackSoWhileInsideTheTable) {
  // A totals row as the spreadsheet application writes it: the formula names no table.
  TPackage package;
  package.WorkbookChildren = Sheets(1);
  package.SheetChildren = {
      "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c><c r=\"B1\" t=\"inlineStr\">"
      "<is><t>b</t></is></c></row><row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>2</v></c></row>"
      "<row r=\"3\"><c r=\"B3\"><f>SUBTOTAL(103,[b])</f><v>1</v></c></row></sheetData>"
      "<tableParts count=\"1\"><tablePart r:id=\"rId5\"/></tableParts>"};
  package.Parts.push_back({u"/xl/tables/table1.xml",
                           u"application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml",
                           "<table " + Ns + " id=\"1\" name=\"Table1\" displayName=\"Table1\" ref=\"A1:B3\" "
                           "totalsRowCount=\"1\"><autoFilter ref=\"A1:B2\"/><tableColumns count=\"2\">"
                           "<tableColumn id=\"1\" name=\"a\"/><tableColumn id=\"2\" name=\"b\" "
                           "totalsRowFunction=\"count\"/></tableColumns></table>"});
  package.Rels.push_back({u"/xl/worksheets/sheet1.xml", u"../tables/table1.xml", Rel + u"table", u"rId5"});
  // The table covers A1:B3 and row 3 is its totals row, so the formula in B3 lies inside the table
  // that "[b]" leaves unnamed. The table is reached from the sheet part by rId5, and its target
  // climbs out of the worksheets folder with "../".
  auto xls = Open(package);
  int32_t xf = 0;
  // The workbook API names the table.
  EXPECT_EQ(xls->GetCellValue(1, 3, 2, xf).Text.Value(), u"=SUBTOTAL(103,Table1[b])");
  TMemoryStream saved;
  xls->Save(saved, TFileFormats::Xlsx);
  EXPECT_NE(PartOf(saved, u"xl/worksheets/sheet1.xml").find("<f>SUBTOTAL(103,[b])</f>"), std::string::npos);
  // Outside the table the short form would name no table.
  xls->MoveRange(TXlsCellRange(3, 2, 3, 2), 6, 4, TVevInsertMode::RepeatDown, false);
  // The cell has moved from B3 to row 6, column 4, which is D6 and outside A1:B3. A second stream
  // is used so that the search below cannot find text of the first save.
  TMemoryStream moved;
  xls->Save(moved, TFileFormats::Xlsx);
  EXPECT_NE(PartOf(moved, u"xl/worksheets/sheet1.xml").find("<f>SUBTOTAL(103,Table1[b])</f>"), std::string::npos);
}

// The declared count 2147483648 is one more than a 32-bit signed integer can hold, and uniqueCount
// says 10 where three items follow. Neither may stop the reading or show in the result.
TEST(XlsxSharedStrings, TheItemsCountNotTheDeclaredCount) {
  TPackage package;
  package.WorkbookChildren = Sheets(1);
  package.Parts.push_back({u"/xl/sharedStrings.xml",
                           u"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml",
                           "<sst " + Ns + " count=\"2147483648\" uniqueCount=\"10\"><si><t>a</t></si>"
                           "<si><r><rPr><b/></rPr><t>b</t></r></si><si><t>c</t></si>"
                           "<phoneticPr fontId=\"1\"/></sst>",
                           Rel + u"sharedStrings", u"rId91"});
  auto xls = Open(package);
  const TSST& sst = *xls->GetWorkbook().Globals->SST;
  EXPECT_EQ(sst.Get_Count(), 3);
  // The phoneticPr element is no item, so it is kept aside as unread markup and is the one entry
  // counted below. The assertion stops the test before a null pointer would be used.
  ASSERT_NE(sst.FutureStorage, nullptr);
  EXPECT_EQ(sst.FutureStorage->Count(), 1);
}

// The declared number of distinct items only sizes the table's room: whatever it says (nothing,
// too few, too many, past any integer, not a number), the items read are the ones there, equal
// ones sharing an entry, and a count far past what the part can hold reserves no more than the
// part's bytes allow. After reading, a text added finds the equal one read.
TEST(XlsxSharedStrings, TheDeclaredCountOnlySizesTheRoom) {
  std::string items;
  std::vector<std::u16string> expected;
  // Each eleventh item repeats the one ten places before: item 10 is the text of item 0, item 21
  // that of item 11. The number repeated is a multiple of 11 and so never a repeat itself. That
  // makes 272 repeats and leaves 2728 expected texts.
  for (int i = 0; i < 3000; ++i) {
    const bool repeated = i % 11 == 10;
    const int n = repeated ? i - 10 : i;
    // Texts whose number divides by 7 begin with a Greek alpha, given as its two UTF-8 bytes in
    // the markup and as U+03B1 in the expected text. Both plain ASCII and wider texts thus go
    // through the table.
    const bool wide = n % 7 == 0;
    items += "<si><t>" + std::string(wide ? "\xce\xb1" : "") + "s" + std::to_string(n) + "</t></si>";
    if (!repeated) expected.push_back((wide ? u"\u03b1s" : u"s") + morvaine::runtime::Utf8ToUtf16(std::to_string(n)));
  }
  for (const char* declared : {"", " uniqueCount=\"0\"", " uniqueCount=\"3000\"", " uniqueCount=\"10\"",
                               " uniqueCount=\"2147483647\"", " uniqueCount=\"99999999999999999999\"",
                               " uniqueCount=\"-5\"", " uniqueCount=\"x\""}) {
    TPackage package;
    package.WorkbookChildren = Sheets(1);
    package.Parts.push_back({u"/xl/sharedStrings.xml",
                             u"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml",
                             "<sst " + Ns + declared + ">" + items + "</sst>", Rel + u"sharedStrings", u"rId91"});
    // Taken before opening, so that the difference below is what this workbook adds while it is
    // still alive. The bound is 1 MiB, which a table sized for 2147483647 items would pass by far.
    const size_t mappedBefore = morvaine::runtime::TLargeBlock::MappedBytes();
    auto xls = Open(package);
    EXPECT_LT(morvaine::runtime::TLargeBlock::MappedBytes() - mappedBefore, size_t{1} << 20) << declared;
    TSST& sst = *xls->GetWorkbook().Globals->SST;
    std::vector<std::u16string> texts;
    for (const TSSTEntry* entry : sst.EntriesInOrder()) texts.push_back(entry->Text());
    EXPECT_EQ(texts, expected) << declared;
    // Both texts are among those read: 7 divides by 7 and has the alpha, 2 does not. The count
    // must stay at 2728, which shows that the lookup also finds entries made while the file was
    // read, whatever room was reserved at first.
    xls->SetCellValue(1, 1, TCellValue(std::u16string(u"\u03b1s7")));
    xls->SetCellValue(1, 2, TCellValue(std::u16string(u"s2")));
    EXPECT_EQ(sst.Get_Count(), static_cast<int32_t>(expected.size())) << declared;
  }
}

// Items of text alone are read in place, the rest through the reader's elements: both give the
// same texts, decoded the same, and an "si" of another namespace is no item either way.
TEST(XlsxSharedStrings, PlainItemsReadAsTheGeneralReadingReadsThem) {
  const std::vector<std::string> items = {
      "<si><t>a</t></si>", "<si><t xml:space=\"preserve\"> b </t></si>", "<si>\n <t>c&amp;d&#x41;</t>\n</si>",
      "<si><t>e_x0041_f\r\ng\rh</t></si>", "<si><t></t></si>", "<si><t/></si>", "<si/>",
      "<si><t>a</t></si>", "<si><r><t>i</t></r><t>j</t></si>", "<si><t>k</t><rPh sb=\"0\" eb=\"1\"><t>x</t></rPh></si>",
      "<si><t><![CDATA[<l>]]></t></si>", "<si><t>m</t></si>"};
  // Reads the same items under a given root and returns their texts in table order. With general
  // set, an empty comment stands before each item, which must change nothing in the result; it is
  // there to lead the items to the other way of reading.
  const auto texts = [&](const std::string& root, bool general) {
    std::string xml = root;
    for (const std::string& item : items) xml += (general ? "<!---->" : "") + item;
    TPackage package;
    package.WorkbookChildren = Sheets(1);
    package.Parts.push_back({u"/xl/sharedStrings.xml",
                             u"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml",
                             xml + (root.rfind("<x:", 0) == 0 ? "</x:sst>" : "</sst>"), Rel + u"sharedStrings", u"rId91"});
    auto xls = Open(package);
    TSST& sst = *xls->GetWorkbook().Globals->SST;
    std::vector<std::u16string> out;
    for (const TSSTEntry* entry : sst.EntriesInOrder()) out.push_back(entry->Text());
    // The number of unread elements goes in as a last string, so that comparing two vectors also
    // compares what each reading set aside.
    out.push_back(u"kept " + morvaine::runtime::Utf8ToUtf16(std::to_string(sst.FutureStorage ? sst.FutureStorage->Count() : 0)));
    return out;
  };
  const std::string root = "<sst " + Ns + ">";
  const std::vector<std::u16string> plain = texts(root, false);
  // Twelve items give nine texts: "a" occurs twice, and the three empty forms share one entry. The
  // expected texts below also show that CR LF and a lone CR both become LF, that "_x0041_" is
  // decoded to A, that the runs "i" and "j" are joined, and that the phonetic "x" is left out.
  EXPECT_EQ(plain, texts(root, true));
  // Equal texts share one entry.
  EXPECT_EQ(plain, (std::vector<std::u16string>{u"a", u" b ", u"c&dA", u"eAf\ng\nh", u"", u"ij", u"k", u"<l>", u"m",
                                                u"kept 0"}));
  // The table's own elements in the main namespace by a prefix, "si" in another by default.
  const std::string other = "<x:sst xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns=\"urn:other\">";
  // The root is in the main namespace through its prefix, but the bare "si" falls under the
  // default "urn:other". All twelve are therefore unknown elements: no text is added and twelve
  // pieces are kept.
  const std::vector<std::u16string> none = texts(other, false);
  EXPECT_EQ(none, texts(other, true));
  EXPECT_EQ(none, std::vector<std::u16string>{u"kept 12"});
}

// A shared string longer than a cell's text is refused as it is read, with the library's message
// for a text too long, before the whole of it is held; one of the longest length reads, the
// references and escapes of a text read in pieces decoded as in one.
TEST(XlsxSharedStrings, ATextLongerThanACellHoldsIsRefused) {
  // Builds the package and opens nothing, since the same items are wanted both for Open and for
  // OpenError.
  const auto open = [](const std::string& items) {
    TPackage package;
    package.WorkbookChildren = Sheets(1);
    package.Parts.push_back({u"/xl/sharedStrings.xml",
                             u"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml",
                             "<sst " + Ns + ">" + items + "</sst>", Rel + u"sharedStrings", u"rId91"});
    return package;
  };
  std::string escaped;
  std::u16string decoded;
  // Each round is 23 characters of markup and 4 of text, so the whole is 188370 characters in the
  // file but 32760 decoded. It passes only if the limit is applied to the decoded text. Its length
  // also makes it likely to be read in pieces that cut a reference or an escape in two.
  for (int i = 0; i < 8190; ++i) {
    escaped += "&#x00041;&amp;_x0042_\r\n";
    decoded += u"A&B\n";
  }
  // 32766 letters and one "&amp;" decode to exactly 32767 characters, the longest text a cell
  // holds.
  auto xls = Open(open("<si><t>" + std::string(32766, 'a') + "&amp;</t></si><si><t>" + escaped + "</t></si>"));
  TSST& sst = *xls->GetWorkbook().Globals->SST;
  ASSERT_EQ(sst.Get_Count(), 2);
  const std::u16string first = sst.EntriesInOrder()[0]->Text();
  EXPECT_EQ(first.size(), 32767u);
  EXPECT_EQ(first.back(), u'&');
  // Compared with == inside EXPECT_TRUE, so that a failure does not print two texts of over 32000
  // characters.
  EXPECT_TRUE(sst.EntriesInOrder()[1]->Text() == decoded);

  // The message quotes the first 40 characters, then dots, and names the limit. The text of
  // 2000000 letters below gives the same message as the one that is too long by a single letter.
  const std::string tooLong = Message(XlsErr{60}, {std::u16string(40, u'a') + u"...", 32767});
  EXPECT_EQ(OpenError(open("<si><t>" + std::string(32768, 'a') + "</t></si>")), tooLong);
  // Neither run is too long alone, but together they are 40000 characters. The first run uses
  // 20000 of the 32767, so the message quotes the second run and names the 12767 left for it.
  EXPECT_EQ(OpenError(open("<si><r><t>" + std::string(20000, 'a') + "</t></r><r><rPr><b/></rPr><t>" +
                           std::string(20000, 'b') + "</t></r></si>")),
            Message(XlsErr{60}, {std::u16string(40, u'b') + u"...", 12767}));
  EXPECT_EQ(OpenError(open("<si><t>" + std::string(2000000, 'a') + "</t></si>")), tooLong);
}

// The workbook password comes here both as a legacy hash and as a SHA-512 hash, the revisions
// password as a SHA-1 hash alone. That difference decides what can go into an XLS file later in
// the test.
TEST(XlsxProtection, HashedPasswordsAreKeptWrittenAndLeftOutOfXls) {
  TPackage package;
  package.WorkbookChildren =
      "<workbookProtection workbookPassword=\"CC3D\" lockStructure=\"1\" lockWindows=\"1\" "
      "workbookAlgorithmName=\"SHA-512\" workbookHashValue=\"aGFzaA==\" workbookSaltValue=\"c2FsdA==\" "
      "workbookSpinCount=\"100000\" revisionsAlgorithmName=\"SHA-1\" revisionsHashValue=\"cmV2\"/>" +
      Sheets(1);
  auto xls = Open(package);
  const TWorkbookProtection& protection = *xls->GetWorkbook().Globals->WorkbookProtection;
  EXPECT_TRUE(protection.Protect->Get_Protected());
  EXPECT_TRUE(protection.WindowProtect->Get_Protected());
  EXPECT_EQ(protection.Password->GetHash(), 0xCC3D);
  EXPECT_EQ(protection.WorkbookHash, (TXlsxPasswordHash{u"SHA-512", u"aGFzaA==", u"c2FsdA==", 100000}));
  // The file gives neither salt nor spin count for the revisions password; they read as empty and
  // 0, not as an error.
  EXPECT_EQ(protection.RevisionsHash, (TXlsxPasswordHash{u"SHA-1", u"cmV2", u"", 0}));

  TMemoryStream saved;
  xls->Save(saved, TFileFormats::Xlsx);
  const std::string workbook = PartOf(saved, u"xl/workbook.xml");
  for (const char* att : {"workbookAlgorithmName=\"SHA-512\"", "workbookHashValue=\"aGFzaA==\"",
                          "workbookSaltValue=\"c2FsdA==\"", "workbookSpinCount=\"100000\"",
                          "revisionsHashValue=\"cmV2\""})
    EXPECT_NE(workbook.find(att), std::string::npos) << att << "\n" << workbook;

  // XLS holds the legacy hash alone: a hashed password with a legacy one beside it is written as
  // that; one without is left out with a trace entry, and the protection stays.
  struct TLeftOut : ISarvexTraceListener {
    std::vector<std::u16string> Items;
    // Picks out the reports of something left out of a save and ignores the rest, so unrelated
    // trace entries cannot upset the exact comparisons below.
    void OnError(const TSarvexErrorInfo& e) override {
      if (const auto* left = dynamic_cast<const TSaveMemberLeftOutError*>(&e)) Items.push_back(left->Member);
    }
  } trace;
  TMemoryStream xlsBytes;
  {
    // The listener is active just within this block. What is opened afterwards leaves no entries
    // in the list.
    TSarvexTrace::TListenerScope scope(trace);
    EXPECT_EQ(WhatOf([&] { xls->Save(xlsBytes, TFileFormats::Xls); }), "(no error)");
  }
  // The workbook password is not reported, because its legacy hash CC3D could be written in place
  // of the SHA-512 one.
  EXPECT_EQ(trace.Items, std::vector<std::u16string>{u"revisions password"});
  xlsBytes.SetPosition(0);
  auto back = NewFile();
  back->Open(xlsBytes);
  const TWorkbookProtection& kept = *back->GetWorkbook().Globals->WorkbookProtection;
  EXPECT_TRUE(kept.Protect->Get_Protected());
  EXPECT_TRUE(kept.WindowProtect->Get_Protected());
  EXPECT_EQ(kept.Password->GetHash(), 0xCC3D);

  package.WorkbookChildren = "<workbookProtection lockStructure=\"1\" workbookAlgorithmName=\"SHA-512\" "
                             "workbookHashValue=\"aGFzaA==\" workbookSaltValue=\"c2FsdA==\" "
                             "workbookSpinCount=\"100000\"/>" +
                             Sheets(1);
  xls = Open(package);
  // The listener is used a second time, so the entries of the first save have to go before the
  // next comparison.
  trace.Items.clear();
  TMemoryStream hashOnly;
  {
    TSarvexTrace::TListenerScope scope(trace);
    xls->Save(hashOnly, TFileFormats::Xls);
  }
  EXPECT_EQ(trace.Items, std::vector<std::u16string>{u"workbook password"});
  hashOnly.SetPosition(0);
  back = NewFile();
  back->Open(hashOnly);
  const TWorkbookProtection& flags = *back->GetWorkbook().Globals->WorkbookProtection;
  EXPECT_TRUE(flags.Protect->Get_Protected());
  // The lock itself survives without any password. Password is tested first because it may be
  // null; no object and an object without a value both count as no password.
  EXPECT_FALSE(flags.Password && flags.Password->Get_HasValue());
}

// A cached value that does not read as its type refuses the file, naming the link's part and the cell.
TEST(XlsxExternalLinks, ACachedValueThatDoesNotReadNamesItsCell) {
  const std::u16string linkType = u"application/vnd.openxmlformats-officedocument.spreadsheetml.externalLink+xml";
  const std::string invalid = Message(XlsErr::ErrExcelInvalid) + ". Part /xl/externalLinks/externalLink1.xml, ";
  // Two cases give the cell reference and two leave it out, and the message has to say "a cached
  // cell" when there is none to name. The bad dates are reported at the row element, the bad
  // number and boolean at the v element that holds the value.
  const struct {
    std::string Cell; // the cell element
    std::string Error;
  } cases[] = {
      {"<cell r=\"B3\" t=\"d\"><v>2024-13-01</v></cell>",
       invalid + "element <row>: the cached cell B3 of an external link holds the date \"2024-13-01\", which is no "
                 "ISO date."},
      {"<cell t=\"d\"><v>2024-13-01</v></cell>",
       invalid + "element <row>: a cached cell of an external link holds the date \"2024-13-01\", which is no ISO "
                 "date."},
      {"<cell r=\"C3\"><v>1..2</v></cell>",
       "\"1..2\" is not a valid floating point value. Part /xl/externalLinks/externalLink1.xml, element <v>, the "
       "value of the cached cell C3."},
      {"<cell t=\"b\"><v>yes</v></cell>",
       "Invalid cell value: \"yes\". Part /xl/externalLinks/externalLink1.xml, element <v>, the value of a cached "
       "cell."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Cell);
    TPackage package;
    package.WorkbookChildren =
        Sheets(1) + "<externalReferences><externalReference r:id=\"rId20\"/></externalReferences>";
    package.Parts.push_back(
        {u"/xl/externalLinks/externalLink1.xml", linkType,
         "<externalLink " + Ns + "><externalBook r:id=\"rId1\"><sheetNames><sheetName val=\"Data\"/></sheetNames>"
         "<sheetDataSet><sheetData sheetId=\"0\"><row r=\"3\">" + c.Cell + "</row>"
         "</sheetData></sheetDataSet></externalBook></externalLink>",
         Rel + u"externalLink", u"rId20"});
    package.Rels.push_back(
        {u"/xl/externalLinks/externalLink1.xml", u"Book1.xlsx", Rel + u"externalLinkPath", u"rId1", 1});
    // The relationship rId1 used by the external book belongs to the link part and not to the
    // workbook, which is why it is a TRel with its own source. The whole message is compared,
    // since the place it names is what is tested.
    EXPECT_EQ(OpenError(package), c.Error);
  }
}

TEST(XlsxExternalLinks, BooksNamesCachedValuesAndLinkNumbers) {
  const std::u16string linkType = u"application/vnd.openxmlformats-officedocument.spreadsheetml.externalLink+xml";
  TPackage package;
  package.WorkbookChildren =
      Sheets(1) +
      "<externalReferences><externalReference r:id=\"rId20\"/><externalReference r:id=\"rId21\"/>"
      "</externalReferences>"
      "<definedNames><definedName name=\"First\">[1]Data!$A$1</definedName>"
      "<definedName name=\"Second\">[2]Other!$B$2</definedName></definedNames>";
  package.Parts.push_back(
      {u"/xl/externalLinks/externalLink1.xml", linkType,
       "<externalLink " + Ns + "><externalBook r:id=\"rId1\"><sheetNames><sheetName val=\"Data\"/>"
       "<sheetName val=\"More\"/></sheetNames><definedNames><definedName name=\"N\" sheetId=\"1\"/>"
       "<definedName name=\"B\"/></definedNames><sheetDataSet><sheetData sheetId=\"1\"><row r=\"3\">"
       "<cell><v>1.5</v></cell><cell t=\"str\"><v>x</v></cell><cell r=\"E3\" t=\"b\"><v>1</v></cell>"
       "<cell t=\"e\"><v>#N/A</v></cell></row></sheetData></sheetDataSet></externalBook></externalLink>",
       Rel + u"externalLink", u"rId20"});
  package.Parts.push_back({u"/xl/externalLinks/externalLink2.xml", linkType,
                           "<externalLink " + Ns + "><externalBook r:id=\"rId1\"><sheetNames><sheetName val=\"Other\"/>"
                           "</sheetNames></externalBook></externalLink>",
                           Rel + u"externalLink", u"rId21"});
  package.Rels.push_back({u"/xl/externalLinks/externalLink1.xml", u"file:///C:/My%20Files/Book1.xlsx",
                          Rel + u"externalLinkPath", u"rId1", 1});
  package.Rels.push_back(
      {u"/xl/externalLinks/externalLink2.xml", u"Book2.xlsx", Rel + u"externalLinkPath", u"rId1", 1});
  auto xls = Open(package);
  const TWorkbook& workbook = xls->GetWorkbook();
  const TReferences& references = *workbook.Globals->References;
  // Two links and one entry for the workbook itself, which comes first. Link n of the file is
  // therefore entry n of the table.
  ASSERT_EQ(references.Get_SupBookCount(), 3);
  const TSupBookRecord& first = references.GetSupBookRecord(1);
  EXPECT_EQ(TSupBookRecord::DecodeFileName(first.BookName()).find(u"My Files"), 3u);
  EXPECT_EQ(references.GetSupBookRecord(2).BookName(), u"Book2.xlsx");
  EXPECT_EQ(first.SheetCount(), 2);
  ASSERT_EQ(first.ExternNames().Get_Count(), 2);
  // sheetId="1" counts from 0 and means the second sheet; the model counts from 1 and says 2. The
  // value 0 is thereby free for a name without a sheet, as the next line checks.
  EXPECT_EQ(first.ExternNames().Get_Item(0)->Get_SheetIndexInOtherFile(), 2);
  EXPECT_EQ(first.ExternNames().Get_Item(1)->Get_SheetIndexInOtherFile(), 0);
  // Cells without "r" follow the one before; all of row 3 (2 from 0) of the second sheet.
  const std::vector<TSupBookRecord::TCachedValue> values = first.CachedValues();
  ASSERT_EQ(values.size(), 4u);
  // The first two cells have no reference and take columns 0 and 1. E3 jumps to column 4, and the
  // cell after it goes on at 5, not at 2. The kinds are 0x01 for a number, 0x02 for text, 0x04 for
  // a boolean and 0x10 for an error.
  const struct {
    int32_t Col;
    uint8_t Kind;
  } expected[] = {{0, 0x01}, {1, 0x02}, {4, 0x04}, {5, 0x10}};
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(values[i].Sheet, 1);
    EXPECT_EQ(values[i].Row, 2);
    EXPECT_EQ(values[i].Col, expected[i].Col);
    EXPECT_EQ(values[i].Kind, expected[i].Kind);
  }
  EXPECT_EQ(values[0].Number, 1.5);
  EXPECT_EQ(values[1].Text, u"x");
  // An error value is kept as its code in Number, and 0x2A is the code of #N/A.
  EXPECT_EQ(values[3].Number, 0x2A);
  // "[n]" is the n-th link of the workbook part.
  EXPECT_EQ(NameFormula(workbook, 0), "[1]Data!$A$1");
  EXPECT_EQ(NameFormula(workbook, 1), "[2]Other!$B$2");
}

TEST(XlsxExternalLinks, AMissingLinkPartIsError86OrAPlaceholderThatKeepsTheNumbering) {
  TPackage package;
  package.WorkbookChildren =
      Sheets(1) + "<externalReferences><externalReference r:id=\"rId20\"/><externalReference r:id=\"rId21\"/>"
                  "</externalReferences><definedNames><definedName name=\"Second\">[2]Other!$B$2</definedName>"
                  "</definedNames>";
  package.Parts.push_back({u"/xl/externalLinks/externalLink2.xml",
                           u"application/vnd.openxmlformats-officedocument.spreadsheetml.externalLink+xml",
                           "<externalLink " + Ns + "><externalBook r:id=\"rId1\"><sheetNames><sheetName val=\"Other\"/>"
                           "</sheetNames></externalBook></externalLink>",
                           Rel + u"externalLink", u"rId21"});
  package.Rels.push_back(
      {u"/xl/externalLinks/externalLink2.xml", u"Book2.xlsx", Rel + u"externalLinkPath", u"rId1", 1});
  package.Rels.push_back({u"/xl/workbook.xml", u"externalLinks/externalLink1.xml", Rel + u"externalLink", u"rId20"});
  // The relationship rId20 exists, but the part it points to was never written. By default that
  // stops the opening with the name of the absent part.
  EXPECT_EQ(OpenError(package), Message(XlsErr::ErrMissingPart, {std::u16string(), u"/xl/externalLinks/externalLink1.xml"}));

  TMemoryStream s = package.Build();
  s.SetPosition(0);
  auto xls = NewFile();
  xls->IgnoreErrorActions = true;
  xls->Open(s);
  const TReferences& references = *xls->GetWorkbook().Globals->References;
  // The count is that of a package with both links present, so the absent one still takes entry 1.
  // Without it Book2.xlsx would move to entry 1, and "[2]" in the defined name would point past
  // the last link.
  ASSERT_EQ(references.Get_SupBookCount(), 3);
  EXPECT_EQ(references.GetSupBookRecord(2).BookName(), u"Book2.xlsx");
  EXPECT_EQ(NameFormula(xls->GetWorkbook(), 0), "[2]Other!$B$2");
}

TEST(XlsxPackage, BadPackagesAreRefusedWithTheirReason) {
  const std::string invalid = Message(XlsErr::ErrExcelInvalid);
  // Error is the whole message expected. It is empty for the nesting case, which the loop handles
  // apart.
  const struct {
    std::string Name;
    std::string WorkbookChildren;
    std::string Error;
  } cases[] = {
      {"no sheet", "<sheets/>", invalid + ". The workbook part: it lists no sheet."},
      {"sheetId not a number", "<sheets><sheet name=\"A\" sheetId=\"x\" r:id=\"rId1\"/></sheets>",
       invalid + ". Part /xl/workbook.xml, element <sheet>: the sheetId \"x\" of sheet \"A\" is no whole number of at "
                 "most 32 bits."},
      {"r:id naming no relationship", "<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId9\"/></sheets>",
       Message(XlsErr::ErrMissingPart, {std::u16string(), u"/xl/workbook.xml#rId9"})},
      {"nesting past 1000", "<extLst>" + std::string(2000, ' ') + "</extLst>" + Sheets(1), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TPackage package;
    package.WorkbookChildren = c.WorkbookChildren;
    // The markup in the table is replaced here by 1100 elements inside one another, past the depth
    // of 1000 in the case's name. Only the fact of a refusal is checked, so the loop goes on
    // before the exact comparison.
    if (c.Name == "nesting past 1000") {
      std::string deep;
      for (int i = 0; i < 1100; ++i) deep += "<a>";
      for (int i = 0; i < 1100; ++i) deep += "</a>";
      package.WorkbookChildren = "<extLst>" + deep + "</extLst>" + Sheets(1);
      EXPECT_NE(OpenError(package), "(no error)");
      continue;
    }
    EXPECT_EQ(OpenError(package), c.Error);
  }
  // Markup cut short names its part and what is wrong.
  TPackage cut;
  cut.WorkbookChildren = "<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/><bookViews></sheets>";
  // rfind with position 0 tests whether the message starts with this text. In the markup bookViews
  // is still open when the end tag of sheets comes; the wording that follows the part's name is
  // left open.
  EXPECT_EQ(OpenError(cut).rfind(invalid + ". Part /xl/workbook.xml", 0), 0u) << OpenError(cut);
  // A document type declaration (the start of every entity expansion attack) is refused.
  TPackage dtd;
  dtd.WorkbookChildren = Sheets(1);
  dtd.Parts.push_back({u"/xl/sharedStrings.xml",
                       u"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml",
                       "<!DOCTYPE sst [<!ENTITY a \"aaaa\">]><sst " + Ns + "><si><t>&a;</t></si></sst>",
                       Rel + u"sharedStrings", u"rId91"});
  EXPECT_NE(OpenError(dtd), "(no error)");
  // Bytes that are no package are not taken for one.
  TMemoryStream text;
  text.Write("plain,text\n", 11);
  text.SetPosition(0);
  auto xls = NewFile();
  // Compares the first 30 characters, so text added behind the message does not matter.
  EXPECT_EQ(WhatOf([&] { xls->Open(text); }).substr(0, 30), Message(XlsErr::ErrInvalidFileFormat).substr(0, 30));
}

// Only A is related from the workbook. B and C are reached through A, with A and B pointing at
// each other and C reached by two ways.
TEST(XlsxPackage, RelationshipCyclesAndSharedPartsAreReadOnce) {
  // Part A relates to B and to C; B relates back to A and to C.
  TPackage package;
  package.WorkbookChildren = Sheets(1);
  const std::u16string custom = u"urn:test/relationship";
  package.Parts.push_back({u"/xl/a.xml", u"application/xml", "<a/>", custom, u"rId30"});
  package.Parts.push_back({u"/xl/b.xml", u"application/xml", "<b/>", u"", u""});
  package.Parts.push_back({u"/xl/c.xml", u"application/xml", "<c/>", u"", u""});
  package.Rels.push_back({u"/xl/a.xml", u"b.xml", custom, u"rId1"});
  package.Rels.push_back({u"/xl/a.xml", u"c.xml", custom, u"rId2"});
  package.Rels.push_back({u"/xl/b.xml", u"a.xml", custom, u"rId1"});
  package.Rels.push_back({u"/xl/b.xml", u"c.xml", custom, u"rId2"});
  TMemoryStream s = package.Build();
  s.SetPosition(0);
  bool strict = false;
  TOpenXmlReader reader(s, true, nullptr, u"", 0, false, true, strict);
  // Follows just the relationships of the given type, starting at the workbook part, so the
  // worksheet related from the same part is not among the results.
  const auto parts = reader.GetAllPartsInclusive(u"/xl/workbook.xml", custom);
  ASSERT_EQ(parts.size(), 1u);
  const TPartsAndRelationships& a = *parts[0];
  ASSERT_EQ(a.Children->size(), 2u);
  const TPartsAndRelationships& b = *(*a.Children)[0];
  // The children stand in the order in which the relationships were added: B first, then C.
  const TPartsAndRelationships& c = *(*a.Children)[1];
  ASSERT_EQ(b.Children->size(), 2u);
  // B's way back to A and its C share what was read and stop there.
  EXPECT_EQ((*b.Children)[0]->Data, a.Data);
  // An empty list here is what ends the cycle. If A were expanded again under B, the walk would go
  // from A to B and back without end.
  EXPECT_TRUE((*b.Children)[0]->Children->empty());
  EXPECT_EQ((*b.Children)[1]->Data, c.Data);
  // The workbook opens.
  s.SetPosition(0);
  // The reader above has moved the stream, so it was rewound before the workbook opens the same
  // bytes.
  auto xls = NewFile();
  EXPECT_EQ(WhatOf([&] { xls->Open(s); }), "(no error)");
}

TEST(XlsxEncrypted, OpensWithThePasswordAndKeepsIt) {
  const std::filesystem::path dir = morvaine::test::CorpusDir() + "/xlsx";
  const std::filesystem::path agile = dir / "edr-agile_AES256_SHA512_CBC_pwd_password.xlsx";
  const std::filesystem::path standard = dir / "edr-standard_AES128_SHA1_ECB_pwd_password.xlsx";
  if (!std::filesystem::exists(agile) || !std::filesystem::exists(standard))
    MORVAINE_SKIP_MISSING() << "no encrypted sample packages";
  // The two samples cover the agile and the standard form of package encryption, and both go
  // through the same steps: wrong password, right password, then a save and a new opening in each
  // format.
  for (const auto& path : {agile, standard}) {
    SCOPED_TRACE(path.filename().string());
    auto wrong = NewFile();
    wrong->Protection().Set_OpenPassword(u"wrong");
    EXPECT_EQ(WhatOf([&] { wrong->Open(path.u16string()); }), Message(XlsErr::ErrInvalidPassword));

    auto xls = NewFile();
    // This time no password is set beforehand; it is given when the library asks for it. A
    // password that arrives this way has to be remembered as well, which the check of OpenPassword
    // shows and the saves below depend on.
    xls->Protection().OnPassword = [](TSarvexObject*, TOnPasswordEventArgs& e) { e.Password = u"password"; };
    xls->Open(path.u16string());
    EXPECT_GE(xls->Get_SheetCount(), 1);
    EXPECT_EQ(xls->Protection().OpenPassword(), u"password");
    // An XLSX save keeps the password: the package is encrypted again.
    TMemoryStream asXlsx;
    xls->Save(asXlsx, TFileFormats::Xlsx);
    asXlsx.SetPosition(0);
    auto reopened = NewFile();
    // Opening the saved copy without a password has to fail, which proves that it was encrypted.
    // The same object is then given the password and tries again, so a failed Open must leave it
    // usable; the stream needs rewinding in between.
    EXPECT_EQ(WhatOf([&] { reopened->Open(asXlsx); }), Message(XlsErr::ErrInvalidPassword));
    asXlsx.SetPosition(0);
    reopened->Protection().Set_OpenPassword(u"password");
    reopened->Open(asXlsx);
    EXPECT_EQ(reopened->Get_SheetCount(), xls->Get_SheetCount());
    // An XLS save encrypts with the password the package was opened with.
    TMemoryStream asXls;
    xls->Save(asXls, TFileFormats::Xls);
    asXls.SetPosition(0);
    auto back = NewFile();
    EXPECT_EQ(WhatOf([&] { back->Open(asXls); }), Message(XlsErr::ErrInvalidPassword));
    asXls.SetPosition(0);
    back->Protection().Set_OpenPassword(u"password");
    back->Open(asXls);
    EXPECT_EQ(back->Get_SheetCount(), xls->Get_SheetCount());
  }
}

TEST(XlsxPackage, EntriesTogetherInflateNoMoreThanOneGibibyte) {
  // Two entries of 600 MiB each: either alone is within bounds, the second one together is not.
  constexpr int32_t Chunk = 1 << 20;
  // 600 MiB of zeros deflate to very little, so the archive is small enough to keep in memory
  // while its entries are still large when read.
  TMemoryStream zip;
  {
    TZippyWriter writer;
    writer.CreateZip(&zip, false);
    const std::vector<uint8_t> zeros(Chunk, 0);
    for (const char16_t* name : {u"a.xml", u"b.xml"}) {
      TStream& entry = writer.Add(name, 8);
      for (int32_t i = 0; i < 600; ++i) entry.Write(zeros.data(), Chunk);
    }
    writer.Close();
  }
  zip.SetPosition(0);
  TZippyReader reader(false);
  reader.Open(&zip, false);
  std::vector<uint8_t> buffer(Chunk);
  // Reads an entry to its end and throws the bytes away, so the loop body is empty. The order of
  // the two calls matters: a.xml uses 600 of the 1024 MiB, and b.xml then passes the limit after
  // about 424 MiB of its own. Both have to use the same reader, since the total is kept for one
  // package.
  const auto drain = [&](std::u16string_view name) {
    auto entry = reader.GetFile(name);
    while (entry->Read(buffer.data(), Chunk) > 0) {
    }
  };
  EXPECT_EQ(WhatOf([&] { drain(u"a.xml"); }), "(no error)");
  EXPECT_EQ(WhatOf([&] { drain(u"b.xml"); }), Message(XlsErr::ErrExcelInvalid) +
                                                ". Zip entry b.xml: with the entries read before it, it inflates past "
                                                "the limit for one package.");
}

// A listed pivot cache whose definition part is not there has nothing to write: it is left out
// with a trace entry, and both saves go on.
TEST(XlsxWorkbookPart, PivotCachesWithoutTheirPartAreLeftOut) {
  struct TTrace : ISarvexTraceListener {
    std::vector<std::u16string> Messages;
    // Keeps every message, unlike a listener for one kind of error, so the count checked after
    // opening also shows that nothing else was reported.
    void OnError(const TSarvexErrorInfo& e) override { Messages.push_back(e.Message()); }
  } trace;
  // Set up before the package is opened, since the entry about the cache is expected from the
  // opening and not from the saves.
  TSarvexTrace::TListenerScope scope(trace);
  TPackage package;
  package.WorkbookChildren = Sheets(1) + "<pivotCaches><pivotCache cacheId=\"3\" r:id=\"rId9\"/></pivotCaches>";
  auto xls = Open(package);
  ASSERT_EQ(trace.Messages.size(), 1u);
  // The message names the cache by the cacheId of the file, 3. Its rId9 belongs to no relationship
  // of the package.
  EXPECT_NE(trace.Messages[0].find(u"pivot cache 3"), std::u16string::npos);
  for (const TFileFormats format : {TFileFormats::Xlsx, TFileFormats::Xls}) {
    TMemoryStream out;
    EXPECT_EQ(WhatOf([&] { xls->Save(out, format); }), "(no error)");
  }
}
