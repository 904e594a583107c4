// The XLSX writer: the parts of a saved workbook, their order and relationships, shared strings,
// cell values, the sheet's default elements, document properties and the workbook protection.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/workbook/Cell.h"
#include "sarvex/records/CellRecord.h"
#include "sarvex/records/ExcelString.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/records/XlsxCellOutput.h"
#include "sarvex/styles/HyperLink.h"
#include "sarvex/records/ProtectionRecords.h"
#include "sarvex/workbook/RowRecord.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/BoundSheetList.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/workbook/NameRecord.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/SheetGlobals.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/records/OtherRecords.h"
#include "sarvex/records/SheetSettingsRecords.h"
#include "sarvex/records/SortAndFilter.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xlsx/OpenXmlWriter.h"
#include "sarvex/xlsx/XlsxCellWriter.h"
#include "sarvex/xlsx/XlsxRecordWriter.h"
#include "sarvex/xlsx/ZippyReader.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_XlsxRecordWriterTest {

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

namespace {

// 2026-12-12 10:20:30 UTC as a date-time serial.
constexpr double FixedNow = 46368.0 + (10 * 3600 + 20 * 60 + 30) / 86400.0;

// The built-in writer, with a hook that may change the model first.
class THookedWriter : public IXlsxWriterFactory {
public:
  // Left empty, the model is written as it stands. A test that sets it usually captures locals by
  // reference, so they and the writer must live until Save returns.
  std::function<void(TWorkbook&)> Before;
  void SaveAsXlsx(TXlsFile& file, TWorkbook& workbook, TFileProps& properties, TStream& target, bool macros,
                  bool isTemplate) const override {
    // Runs before the built-in writer sees the workbook, so records placed here reach the package
    // as they are, without a pass through the cell and sheet calls of TXlsFile.
    if (Before) Before(workbook);
    BuiltInXlsxWriter().SaveAsXlsx(file, workbook, properties, target, macros, isTemplate);
  }
};

// A saved workbook held in memory. Save fills Bytes and lists the zip entries in Names in the
// order the package holds them; Part then reads single entries back for the text checks.
struct TPackage {
  TMemoryStream Bytes;
  std::vector<std::string> Names;

  // Opens the package anew for each call and returns the entry's unpacked bytes as they are, so
  // the tests compare UTF-8 text. Reading goes on in blocks of up to 4096 bytes until Read gives
  // zero or less.
  std::string Part(std::u16string_view name) {
    // Earlier reads share this stream and leave its position anywhere, so it is rewound before the
    // zip is opened.
    Bytes.SetPosition(0);
    TZippyReader r(false);
    r.Open(&Bytes, false);
    auto s = r.GetFile(name);
    std::string out;
    char buf[4096];
    for (int32_t n; (n = s->Read(buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
  }
};

// Saves with the given writer or a plain one, then lists the entries. Names is appended to and not
// cleared, so a package serves for one save.
void Save(TXlsFile& xls, TPackage& package, const THookedWriter* writer = nullptr) {
  // Static because xls keeps a pointer to the writer after this function returns; a writer passed
  // in must likewise outlive any later save of the same file.
  static const THookedWriter plain;
  xls.XlsxWriter = writer ? writer : &plain;
  // A fixed clock makes the dates in the document properties the same on every run.
  xls.UtcNow = [] { return FixedNow; };
  xls.Save(package.Bytes, TFileFormats::Xlsx);
  package.Bytes.SetPosition(0);
  TZippyReader r(false);
  r.Open(&package.Bytes, false);
  for (int32_t i = 0; i < r.Files().Count(); ++i)
    package.Names.push_back(morvaine::runtime::Utf16ToUtf8(r.Files()[i].Name));
}

// A plain substring search: the pieces must match to the byte, including the order of attributes
// and the space before "/>".
bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// One sheet: "Date" twice and "Amount" once, a blank formatted cell, a Boolean and two numbers.
void FillSample(TXlsFile& xls) {
  xls.NewFile(1);
  xls.SetCellValue(1, 1, TCellValue(u"Date"));
  xls.SetCellValue(1, 2, TCellValue(u"Amount"));
  xls.SetCellValue(2, 1, TCellValue(u"Date"));
  // Gives B2 a format and no value, which makes a cell record without content. It is written as an
  // empty c element, and format 0 adds no style attribute.
  xls.SetCellFormat(2, 2, 0);
  xls.SetCellValue(2, 3, TCellValue(true));
  xls.SetCellValue(2, 4, TCellValue(1234.0));
  // This sum is not the double nearest to 0.3; it needs 17 digits to read back unchanged, so a
  // writer that rounds to 15 would be caught.
  xls.SetCellValue(2, 5, TCellValue(0.1 + 0.2));
  // Whole but outside the 32-bit range, so it cannot be written by way of an int32, and it must
  // still come out without an exponent.
  xls.SetCellValue(2, 6, TCellValue(-3e10));
}

} // namespace

// Compares the whole list of entries, so an added, missing or moved part fails, and then checks
// that the relationship numbers pair with the right targets: sheet 1, shared strings 2, styles 3,
// theme 4.
TEST(XlsxRecordWriter, PartsComeInPackageOrderWithFixedRelationshipNumbers) {
  TXlsFile xls;
  FillSample(xls);
  TPackage p;
  Save(xls, p);
  const std::vector<std::string> expected{"xl/workbook.xml",       "xl/sharedStrings.xml",   "xl/theme/theme1.xml",
                                          "xl/styles.xml",         "xl/worksheets/sheet1.xml", "docProps/core.xml",
                                          "docProps/app.xml",      "_rels/.rels",            "xl/_rels/workbook.xml.rels",
                                          "[Content_Types].xml"};
  EXPECT_EQ(p.Names, expected);

  const std::string rels = p.Part(u"xl/_rels/workbook.xml.rels");
  EXPECT_TRUE(Has(rels, "Id=\"flId1\"") && Has(rels, "worksheets/sheet1.xml")) << rels;
  for (const char* piece : {"Target=\"worksheets/sheet1.xml\" Id=\"flId1\"", "Target=\"sharedStrings.xml\" Id=\"flId2\"",
                            "Target=\"styles.xml\" Id=\"flId3\"", "Target=\"theme/theme1.xml\" Id=\"flId4\""})
    if (!Has(rels, piece)) {
      // Attribute order is the writer's; check the pairing instead.
      const std::string target = std::string(piece).substr(0, std::string(piece).find(' '));
      // Takes the target apart from the Id at the first space, which works as no target here has a
      // space, then cuts out the element around it, from the last "<" before it to the next ">".
      // Looking for the Id inside that element alone keeps a neighbour's Id from passing the
      // check.
      const size_t at = rels.find(target);
      ASSERT_NE(at, std::string::npos) << piece << "\n" << rels;
      const size_t start = rels.rfind('<', at);
      const size_t end = rels.find('>', at);
      const std::string element = rels.substr(start, end - start);
      const std::string id = std::string(piece).substr(std::string(piece).find("Id="));
      EXPECT_TRUE(Has(element, id)) << element;
    }
  const std::string root = p.Part(u"_rels/.rels");
  EXPECT_TRUE(Has(root, "xl/workbook.xml") && Has(root, "docProps/core.xml") && Has(root, "docProps/app.xml")) << root;

  const std::string workbook = p.Part(u"xl/workbook.xml");
  // The r:id must be the number that the workbook's relationships give to sheet1.xml, as this is
  // how a reader gets from the sheet's name to its part.
  EXPECT_TRUE(Has(workbook, "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"flId1\" />")) << workbook;
  EXPECT_FALSE(Has(workbook, "calcId")) << workbook;
}

// A sheet whose name is empty (a file of another writer can name it so) is written with the
// empty name, as the attribute is required.
TEST(XlsxRecordWriter, EmptySheetNameIsWrittenAsTheRequiredAttribute) {
  TXlsFile xls;
  FillSample(xls);
  // Sets the name in the bound sheet list of the model itself, as loading a file would leave it.
  xls.GetWorkbook().Globals->BoundSheets->BoundSheets.SetSheetName(0, u"");
  TPackage p;
  Save(xls, p);
  const std::string workbook = p.Part(u"xl/workbook.xml");
  EXPECT_TRUE(Has(workbook, "<sheet name=\"\" sheetId=\"1\" r:id=\"flId1\" />")) << workbook;
}

// A name defined twice in one scope (JExcelAPI's copies give each print area twice) is written once,
// the first definition; a second definition that differs is reported as left out.
TEST(XlsxRecordWriter, NameDefinedTwiceInOneScopeIsWrittenOnce) {
  TXlsFile xls;
  FillSample(xls);
  // The second argument is the scope: 0 is the whole workbook and 1 the first sheet. The written
  // localSheetId counts from zero, so scope 1 becomes localSheetId="0" and scope 0 has no
  // attribute.
  xls.SetNamedRange(TXlsNamedRange::Create(u"Rate", 0, 0, u"=2"));
  xls.SetNamedRange(TXlsNamedRange::Create(u"Local", 1, 0, u"=Sheet1!$A$1"));
  TWorkbook& model = xls.GetWorkbook();
  TNameRecordList& names = *model.Globals->Names;
  // Added to the list as a file's records are, past the workbook API that replaces a name.
  names.Add(TNameRecord::Create(TXlsNamedRange::Create(u"RATE", 0, 0, u"=2"), &xls, model.Globals.get()));
  // Differs from the first Rate in its formula, so it is the one to be reported. RATE above
  // differs from it in case alone, which makes it the same name with the same definition, and it
  // is dropped without a report.
  names.Add(TNameRecord::Create(TXlsNamedRange::Create(u"Rate", 0, 0, u"=3"), &xls, model.Globals.get()));
  // The same name in another scope is a different name, so it is written too.
  names.Add(TNameRecord::Create(TXlsNamedRange::Create(u"Rate", 1, 0, u"=4"), &xls, model.Globals.get()));
  // Makes sure the list really holds the duplicates: five records go in and three names come out.
  ASSERT_EQ(names.Get_Count(), 5);
  // Collects the members reported as left out and ignores other kinds of trace message, so
  // unrelated reports do not disturb the comparison.
  struct TLeftOut : ISarvexTraceListener {
    std::vector<std::u16string> Members;
    void OnError(const TSarvexErrorInfo& e) override {
      if (const auto* left = dynamic_cast<const TSaveMemberLeftOutError*>(&e)) Members.push_back(left->Member);
    }
  } leftOut;
  TPackage p;
  {
    // Lives in its own block so that the listener covers the save and nothing after it.
    TSarvexTrace::TListenerScope scope(leftOut);
    Save(xls, p);
  }
  const std::string workbook = p.Part(u"xl/workbook.xml");
  // Formulas are written without their leading "=", and the names keep the order of their first
  // definitions in the list.
  EXPECT_TRUE(Has(workbook, "<definedNames><definedName name=\"Rate\">2</definedName>"
                            "<definedName name=\"Local\" localSheetId=\"0\">Sheet1!$A$1</definedName>"
                            "<definedName name=\"Rate\" localSheetId=\"0\">4</definedName></definedNames>"))
      << workbook;
  EXPECT_EQ(leftOut.Members, (std::vector<std::u16string>{u"name \"Rate\""}));
}

// The table's count is the number of cells that use a string and uniqueCount the number of
// different strings. Date, Amount, Date gives 3 and 2, with indexes in order of first use: Date is
// 0 and Amount 1, which are the values the cells then hold.
TEST(XlsxRecordWriter, SharedStringsCountEveryUseAndCellsWriteTheirValues) {
  TXlsFile xls;
  FillSample(xls);
  TPackage p;
  Save(xls, p);
  const std::string sst = p.Part(u"xl/sharedStrings.xml");
  EXPECT_TRUE(Has(sst, "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"3\" "
                       "uniqueCount=\"2\"><si><t>Date</t></si><si><t>Amount</t></si></sst>"))
      << sst;

  const std::string sheet = p.Part(u"xl/worksheets/sheet1.xml");
  // The dimension runs to F2 because the second row is the wider one. A Boolean is written as 1
  // with type b, and numbers have no type attribute.
  for (const char* piece :
       {"<dimension ref=\"A1:F2\" />", "<c r=\"A1\" t=\"s\"><v>0</v></c>", "<c r=\"B1\" t=\"s\"><v>1</v></c>",
        "<c r=\"A2\" t=\"s\"><v>0</v></c>", "<c r=\"B2\" />", "<c r=\"C2\" t=\"b\"><v>1</v></c>",
        "<c r=\"D2\"><v>1234</v></c>", "<c r=\"E2\"><v>0.30000000000000004</v></c>",
        "<c r=\"F2\"><v>-30000000000</v></c>", "<row r=\"1\">", "<row r=\"2\">"})
    EXPECT_TRUE(Has(sheet, piece)) << piece << "\n" << sheet;
}

// Checks both sides of a bare sheet: the elements it must have, with their exact default values,
// and those that must be left out while nothing has been set.
TEST(XlsxRecordWriter, NewSheetWritesOnlyItsDefaultElements) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.SetCellValue(1, 1, TCellValue(u"x"));
  TPackage p;
  Save(xls, p);
  const std::string sheet = p.Part(u"xl/worksheets/sheet1.xml");
  for (const char* piece : {"<sheetFormatPr defaultColWidth=\"11.42578125\" defaultRowHeight=\"12.75\" />",
                            "<pageSetup usePrinterDefaults=\"0\" />", "<sheetView tabSelected=\"1\" topLeftCell=\"A1\" "
                            "workbookViewId=\"0\"><selection activeCell=\"A1\" sqref=\"A1\" /></sheetView>"})
    EXPECT_TRUE(Has(sheet, piece)) << piece << "\n" << sheet;
  // The tags are left open so that they match with or without attributes. "<sheetPr" is also the
  // beginning of "<sheetProtection", so this one entry rules out both.
  for (const char* absent : {"<sheetPr", "<cols", "<printOptions", "<pageMargins", "<headerFooter", "<extLst"})
    EXPECT_FALSE(Has(sheet, absent)) << absent << "\n" << sheet;
  // A sheet without relationships gets no relationships part, rather than an empty one.
  EXPECT_TRUE(p.Names.end() == std::find(p.Names.begin(), p.Names.end(), "xl/worksheets/_rels/sheet1.xml.rels"));
}

// The relationship number of the shared strings is reserved even when there are none: flId2 goes
// unused and the styles remain flId3, so the numbers do not depend on the content of the cells.
TEST(XlsxRecordWriter, EmptyWorkbookHasNoSharedStringsAndKeepsStylesNumber) {
  TXlsFile xls;
  xls.NewFile(1);
  TPackage p;
  Save(xls, p);
  EXPECT_TRUE(std::find(p.Names.begin(), p.Names.end(), "xl/sharedStrings.xml") == p.Names.end());
  const std::string rels = p.Part(u"xl/_rels/workbook.xml.rels");
  EXPECT_FALSE(Has(rels, "flId2")) << rels;
  EXPECT_TRUE(Has(rels, "flId3")) << rels;
  const std::string sheet = p.Part(u"xl/worksheets/sheet1.xml");
  // With no cells the dimension is still written, as A1, and sheetData as an empty element.
  EXPECT_TRUE(Has(sheet, "<dimension ref=\"A1\" />") && Has(sheet, "<sheetData />")) << sheet;
  const std::string styles = p.Part(u"xl/styles.xml");
  EXPECT_TRUE(Has(styles, "<dxfs count=\"0\" />") && !Has(styles, "<colors")) << styles;
  // The two fills stand first in the list, none and then gray125, although no cell uses a fill;
  // cell formats refer to fills by their position.
  EXPECT_TRUE(Has(styles, "<fill><patternFill patternType=\"none\" /></fill><fill><patternFill "
                          "patternType=\"gray125\" /></fill>"))
      << styles;
}

// A workbook that was never saved takes the clock's time as both its creation and its modification
// date. Properties that have no value are left out altogether, not written as empty elements.
TEST(XlsxRecordWriter, DocumentPropertiesOfANewWorkbook) {
  TXlsFile xls;
  xls.NewFile(1);
  TPackage p;
  Save(xls, p);
  const std::string core = p.Part(u"docProps/core.xml");
  EXPECT_TRUE(Has(core, "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2026-12-12T10:20:30Z</dcterms:created>"
                        "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2026-12-12T10:20:30Z</dcterms:modified>"))
      << core;
  for (const char* absent : {"lastModifiedBy", "dc:creator", "dc:title"}) EXPECT_FALSE(Has(core, absent)) << core;
  const std::string app = p.Part(u"docProps/app.xml");
  for (const char* piece : {"<Application>Sarvex Studio</Application>", "<DocSecurity>0</DocSecurity>",
                            "<vt:lpstr>Worksheets</vt:lpstr>", "<vt:i4>1</vt:i4>", "<vt:lpstr>Sheet1</vt:lpstr>",
                            "<AppVersion>06.0017</AppVersion>"})
    EXPECT_TRUE(Has(app, piece)) << piece << "\n" << app;
  // Searches the whole text of the part, so these words must not occur in a value either.
  for (const char* absent : {"Manager", "Company", "Template"}) EXPECT_FALSE(Has(app, absent)) << app;
  EXPECT_TRUE(std::find(p.Names.begin(), p.Names.end(), "docProps/custom.xml") == p.Names.end());
}

TEST(XlsxRecordWriter, ValuesOfTheHelpers) {
  // Takes the first two pieces of the version and makes them two and four digits wide. Short ones
  // get leading zeros, so 6 and 17 become 06.0017; long ones keep their first digits, so 123 and
  // 123456 become 12.1234. Without a dot the result is 00.0000.
  EXPECT_EQ(TXlsxRecordWriter::GetAppVersion(u"6.17.3"), u"06.0017");
  EXPECT_EQ(TXlsxRecordWriter::GetAppVersion(u"123.123456"), u"12.1234");
  EXPECT_EQ(TXlsxRecordWriter::GetAppVersion(u"7"), u"00.0000");
  EXPECT_EQ(TXlsxRecordWriter::W3CDate(FixedNow), u"2026-12-12T10:20:30Z");
  // Serial 60 is 29 February 1900 in the 1900 date system, a day the calendar does not have, so it
  // is written as the 28th.
  EXPECT_EQ(TXlsxRecordWriter::W3CDate(60), u"1900-02-28T00:00:00Z");
  // Valid element numbers run from 0 to 27; the next one throws instead of giving an empty or
  // made-up type.
  EXPECT_EQ(TXlsxRecordWriter::GetStyleElementType(0), u"wholeTable");
  EXPECT_EQ(TXlsxRecordWriter::GetStyleElementType(27), u"pageFieldValues");
  EXPECT_THROW(TXlsxRecordWriter::GetStyleElementType(28), ESarvexException);
}

// Cells write their numbers through a shorter path than other elements; both give the same text,
// and numbers the short path cannot give are left to the general one.
TEST(XlsxRecordWriter, CellNumbersReadAsTheGeneralNumberText) {
  // Chosen around the places where the form of the text may change: the ends of the 32-bit range,
  // values near 0.001 and 1e14, sums that need 17 digits, and the smallest and largest positive
  // doubles.
  std::vector<double> values{0.28, -0.28, 45001, -2147483648.0, 2147483647.0, 2147483648.5, 0.0011, 0.001, 0.0009,
                             99999999999999.9, 1e14, 123456789.123456, 1234567890.1234567, 0.1 + 0.2, 1.0 / 3,
                             -30000000000.0, 5e-324, 1.7976931348623157e308, 12345678901234.5,
                             // Values a few decimals give, around the limits of the short decimal form.
                             11.42578125, 0.0015, -0.00105, 0.0010000000000000002, 99999999999999.5,
                             99999999999999.95, 9999999999999.995, 123456789012.345, 0.000999, 4503599627370495.5,
                             3000000000.0, -3000000000.25, 0.1, 0.7, 1e13 + 0.125, 0.123456789012345};
  // Whole numbers and hundredths at each change in their count of digits, of both signs.
  for (double power = 1; power <= 1e9; power *= 10)
    for (const double v : {power - 1, power, power + 1, (power - 1) / 100, (power + 1) / 100, power / 10 + 0.01})
      values.insert(values.end(), {v, -v});
  values.insert(values.end(), {2147483646.0, -2147483647.0, 2147483647.0 / 100, 2147483646.99});
  // The fixed seed gives the same numbers on every run, so a failure can be repeated.
  std::mt19937_64 random(33);
  for (int i = 0; i < 20000; ++i) {
    // Amounts with a few decimals, and doubles of any bit pattern in the positional range.
    values.push_back(static_cast<double>(static_cast<int64_t>(random() % 2000000000000) - 1000000000000) / 100.0);
    // Splits random bits into fraction and exponent and drops the exponent. The fraction, from 0.5
    // up to 1 in size, is scaled by a power of two from -10 to 45, which gives magnitudes from
    // about 0.0005 to 3.5e13. Infinities and NaN come through frexp unchanged and are filtered out
    // by isfinite.
    int exponent = 0;
    const double any = std::frexp(std::bit_cast<double>(random()), &exponent);
    if (std::isfinite(any)) values.push_back(std::ldexp(any, static_cast<int>(random() % 56) - 10));
    // Decimals of up to 15 digits with the point anywhere.
    const int places = static_cast<int>(random() % 16);
    const auto digits = static_cast<int64_t>(random() % 1000000000000000);
    // The shift of 0 to 49 bits varies the count of digits, which would otherwise nearly always be
    // 14 or 15, and the division then places the point.
    values.push_back(static_cast<double>(digits >> (random() % 50)) / std::pow(10.0, places));
  }
  constexpr int32_t Invariant = 0; // the culture the part writer formats numbers in
  int shortPath = 0;
  for (double v : values) {
    std::u16string text;
    // A refusal must leave the text untouched, because a caller then appends the general form to
    // the same buffer.
    if (!TXlsxCellOutput::AppendNumber(text, v)) {
      EXPECT_TRUE(text.empty());
      continue;
    }
    ++shortPath;
    // The expected text has two sources. Whole numbers strictly inside the 32-bit range go through
    // int32, so 45001 gives "45001" and -0 gives "0"; others use the round-trip form. The range is
    // tested before the cast, which is undefined for values that do not fit.
    const std::u16string general = v > -2147483648.0 && v < 2147483647.0 && v == std::trunc(v)
                                       ? Convert::ToString(static_cast<int32_t>(v))
                                       : Convert::ToStringRoundtrip(Invariant, v);
    ASSERT_EQ(text, general) << v;
  }
  // Without this the test would pass even if AppendNumber refused everything. The loop alone adds
  // at least 40000 values.
  EXPECT_GE(shortPath, 30000);
}

// Plain cells gather before they are written; the cells written element by element in between
// (booleans, errors, numbers only the general formatting gives) must keep their places, also in a
// row longer than one gathered run.
TEST(XlsxRecordWriter, RowOfMixedCellsKeepsItsOrder) {
  TXlsFile xls;
  xls.NewFile(1);
  constexpr int32_t Cols = 900;
  std::vector<std::string> expected;
  // Five kinds of cell take turns, so gathered cells and cells written one by one alternate along
  // the whole row. Column 1 is a Boolean, 2 a text, 3 a number with many digits, 4 an error and 5
  // a short decimal, 6.25.
  for (int32_t col = 1; col <= Cols; ++col) {
    switch (col % 5) {
    case 0: xls.SetCellValue(3, col, TCellValue(col * 1.25), -1); break;
    case 1: xls.SetCellValue(3, col, TCellValue(col % 2 == 0), -1); break;
    case 2: xls.SetCellValue(3, col, TCellValue(u"text " + morvaine::runtime::Utf8ToUtf16(std::to_string(col))), -1); break;
    // The sum picks up rounding error in many columns: column 3 gives 0.70000000000000007, a
    // number of the kind the short path may leave to the general one.
    case 3: xls.SetCellValue(3, col, TCellValue(0.1 + 0.2 * col), -1); break;
    default: xls.SetCellValue(3, col, TCellValue(TVevFormulaErrorValue::ErrNA), -1); break;
    }
    std::u16string ref;
    // AppendCellRef counts rows and columns from zero while SetCellValue counts from one, so row
    // 3, column 1 is passed as 2 and 0 and gives A3.
    TXlsxCellWriter::AppendCellRef(ref, 2, col - 1);
    expected.push_back(morvaine::runtime::Utf16ToUtf8(ref));
  }
  TPackage p;
  Save(xls, p);
  const std::string sheet = p.Part(u"xl/worksheets/sheet1.xml");
  std::vector<std::string> refs;
  // Collects the references in the order they stand in the text. The search string is six
  // characters long, so the reference begins at at + 6 and runs to the next quote.
  for (size_t at = sheet.find("<c r=\""); at != std::string::npos; at = sheet.find("<c r=\"", at + 1)) {
    const size_t first = at + 6;
    refs.push_back(sheet.substr(first, sheet.find('"', first) - first));
  }
  // Comparing the whole lists finds a lost or doubled cell as well as one that has moved.
  EXPECT_EQ(refs, expected);
  EXPECT_TRUE(Has(sheet, "<c r=\"A3\" t=\"b\"><v>0</v></c><c r=\"B3\" t=\"s\"><v>0</v></c><c r=\"C3\"><v>0.70000000000000007</v></c>"))
      << sheet.substr(0, 2000);
}

// Rows are composed as text when nothing was kept with them; the element writer, which writes
// them when elements take a prefix, must give the same bytes apart from the prefix.
TEST(XlsxRecordWriter, ComposedRowsAreTheElementWritersBytes) {
  // Builds nine rows with a cell and two without, gives their records different options, and
  // writes each row twice, once with no prefix and once with "x". The second output without its
  // prefixes must equal the first.
  TXlsFile xls;
  xls.NewFile(1);
  for (int32_t row = 1; row <= 9; ++row) xls.SetCellValue(row, 2, TCellValue(row * 1.5), -1);
  xls.SetRowHeight(20, 600); // a row without cells
  xls.SetRowHidden(21, true);
  TSheet& sheet = *xls.GetWorkbook().Sheets->Get_Item(0);
  TCellList& cells = *sheet.Cells;
  // Every option of the row record, alone and together.
  const int32_t options[] = {0x00, 0x80, 0x40, 0x20, 0x10, 0x03, 0x07, 0xF7};
  // The eight option values go to the first eight rows; the ninth is kept for the flags set after
  // the loop. Indexes into the cell list start at zero, so row 1 of the API is Cells(0).
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(options)); ++i) {
    TRowRecord& rec = *cells.Cells(i)->RowRecord;
    rec.SetOptions(options[i]);
    // The rows whose options include 0x80, here 0x80 and 0xF7, also get a format other than 0, so
    // a lost or wrong format number would be seen.
    if (options[i] & 0x80) rec.Set_XF(1);
    // Rows with an odd index get 316, 318, 320 and 322 twips, which is 15.8 to 16.1 points; the
    // others keep the height they had. Both cases thus meet different options.
    if (i % 2 == 1) rec.Set_Height(315 + i); // heights in twips: 15.75 pt and others
  }
  TRowRecord& last = *cells.Cells(8)->RowRecord;
  last.Phonetic = last.ThickTop = last.ThickBottom = true;
  for (int32_t row : {0, 1, 2, 3, 4, 5, 6, 7, 8, 19, 20}) {
    // Writes a single row inside sheetData to a stream of its own. The two calls share the same
    // model and differ in the prefix alone.
    const auto written = [&](std::u16string_view prefix) {
      TMemoryStream s;
      {
        TOpenXmlWriter w(nullptr, true, TOpenXmlNamespaces::GetNamespaces(false));
        w.CreatePart(s, false);
        // Must be set before the first element is started, so that sheetData and the row's
        // elements agree on the prefix.
        w.DefaultNamespacePrefix = prefix;
        w.WriteStartElement(u"sheetData", false);
        TXlsxCellOutput output(w, xls);
        TXlsxCellWriter::WriteRow(w, output, sheet, cells, row, false);
        // Plain cells are still waiting in output at this point; they have to reach the writer
        // before the end tag of sheetData does.
        output.FlushPlainCells();
        w.WriteEndElement();
        w.Flush();
      }
      return std::string(reinterpret_cast<const char*>(s.Memory().data()), s.Memory().size());
    };
    std::string general = written(u"x");
    // Removes the prefix from start and end tags alike, searching again from the beginning after
    // each removal. It relies on "x:" not occurring anywhere else in the output.
    for (size_t at; (at = general.find("x:")) != std::string::npos;) general.erase(at, 2);
    EXPECT_EQ(written(u""), general) << "row " << row;
  }
}

// Numbers stored compactly (RK, plain or in hundredths) are written by the composed cell path;
// the text must be the one the general number path gives for the value.
TEST(XlsxRecordWriter, CompactNumbersReadAsTheGeneralNumberText) {
  TXlsFile xls;
  xls.NewFile(1);
  std::vector<double> values{0, 1, -1, 0.01, -0.01, 0.1, -0.1, 0.28, 0.3, 12.3, 12.30, 45001, -45001, 100,
                             -100.5, 1234567.89, -5368709.11, 5368709.11, 536870911, -536870912, 0.05, 2.5,
                             // Hundredths at the ends of the range and with one or no decimal left.
                             -5368709.12, -5368709.1, 5368709.1, 5368709, -5368709, 0.9, -0.9, 99.9, 1.01};
  // Steps of 7 cents from -25.00 to 25.00 pass through many endings, including values with one
  // decimal such as -24.30.
  for (int32_t cents = -2500; cents <= 2500; cents += 7) values.push_back(cents / 100.0);
  // Whole parts at each change in their count of digits.
  for (double power = 1; power <= 1e6; power *= 10)
    values.insert(values.end(), {power - 0.01, power + 0.01, power - 0.1, -(power + 0.01), power * 10 - 1});
  // Fills 26 columns and then goes to the next row, so value 27 lands in row 2, column 2. The
  // sheet is written row by row, which puts the v elements in the order of the list.
  for (size_t i = 0; i < values.size(); ++i)
    xls.SetCellValue(static_cast<int32_t>(i / 26) + 1, static_cast<int32_t>(i % 26) + 1, TCellValue(values[i]), -1);
  TPackage p;
  Save(xls, p);
  const std::string sheet = p.Part(u"xl/worksheets/sheet1.xml");
  size_t at = 0;
  for (double v : values) {
    // Each search starts from where the last value was found, so equal numbers are matched to
    // their own cells and not to the first one.
    at = sheet.find("<v>", at);
    ASSERT_NE(at, std::string::npos) << v;
    at += 3;
    std::string general;
    // The short path must take all of these values; a refusal would leave nothing to compare with.
    ASSERT_TRUE(TXlsxCellOutput::AppendNumber(general, v)) << v;
    EXPECT_EQ(sheet.substr(at, sheet.find('<', at) - at), general) << v;
  }
}

// A file's RK values may take forms the library never makes when it sets a number: a whole
// number in hundredths, -0, a double's top bits divided by 100. Each is written as the general
// number path writes the value it stands for.
TEST(XlsxRecordWriter, CompactNumbersAsFilesHoldThemReadAsTheGeneralNumberText) {
  // Puts a whole number in the upper 30 bits, with bit 1 marking it as whole and bit 0 as
  // hundredths. 4500 in hundredths becomes 4500 * 4 + 3 = 18003 and stands for 45. The shift is
  // done unsigned so that negative numbers keep their bit pattern.
  const auto whole = [](int32_t n, bool hundredths) {
    return static_cast<int32_t>((static_cast<uint32_t>(n) << 2) | 2u | (hundredths ? 1u : 0u));
  };
  // Keeps the upper 32 bits of a double and clears the lowest two for the flags; bit 1 stays 0, as
  // this is not a whole number form. 45000 with the hundredths flag stands for 450.
  const auto top = [](double base, bool hundredths) {
    return static_cast<int32_t>((static_cast<uint32_t>(std::bit_cast<uint64_t>(base) >> 32) & 0xFFFFFFFCu) |
                                (hundredths ? 1u : 0u));
  };
  const std::vector<int32_t> rks{
      whole(4500, true),      whole(-4500, true),      whole(-100, true),      whole(0, true),
      whole(-50, true),       whole(-5, true),         whole(536870911, true), whole(-536870912, true),
      whole(536870900, true), whole(-536870900, true), whole(536870911, false), whole(-536870912, false),
      top(-0.0, false),       top(-0.0, true),         top(45000, true),       top(-45000, true),
      top(4500, true),        top(0.5, false),         top(0.5, true),         top(-1.5, true),
      top(1e9, false),        top(-1e9, true),         top(123.0, true),       top(-2.0, true)};
  TXlsFile xls;
  xls.NewFile(1);
  THookedWriter writer;
  // The raw values go in through the hook because SetCellValue takes a number and picks the form
  // itself. They are added in the order of rks, which the loop over the output relies on.
  writer.Before = [&](TWorkbook& workbook) {
    for (size_t i = 0; i < rks.size(); ++i)
      workbook.Sheets->Get_Item(0)->Cells->AddRecord(TCell::Create(static_cast<int32_t>(i), 0, rks[i]), 0);
  };
  TPackage p;
  Save(xls, p, &writer);
  const std::string sheet = p.Part(u"xl/worksheets/sheet1.xml");
  size_t at = 0;
  for (const int32_t rk : rks) {
    at = sheet.find("<v>", at);
    ASSERT_NE(at, std::string::npos) << rk;
    at += 3;
    std::string general;
    // The expected text starts from the decoded value, so it does not depend on which form held
    // the number.
    ASSERT_TRUE(TXlsxCellOutput::AppendNumber(general, TRKRecord::GetValue(rk))) << rk;
    EXPECT_EQ(sheet.substr(at, sheet.find('<', at) - at), general) << rk;
  }
}

// A hash below 0x1000 written without its leading zero names another password.
TEST(XlsxRecordWriter, WorkbookPasswordHashHasFourDigits) {
  TXlsFile xls;
  xls.NewFile(1);
  THookedWriter writer;
  writer.Before = [](TWorkbook& workbook) {
    auto& protection = workbook.Globals->WorkbookProtection;
    // A new workbook may have no protection block yet, so one is made when needed.
    if (!protection) protection = std::make_unique<TWorkbookProtection>();
    protection->Password = std::make_unique<TPasswordRecord>(static_cast<uint16_t>(0x0A5C));
    // The password alone does not lock anything in the output: lockStructure="1" comes from this
    // record.
    protection->Protect = std::make_unique<TProtectRecord>();
    protection->Protect->Set_Protected(true);
  };
  TPackage p;
  Save(xls, p, &writer);
  const std::string workbook = p.Part(u"xl/workbook.xml");
  EXPECT_TRUE(Has(workbook, "<workbookProtection workbookPassword=\"0A5C\" lockStructure=\"1\" />")) << workbook;
}

// A free name is kept as it is. Otherwise the number at its end is counted up until a name is
// free: Table1 passes the used Table2 and gives Table3. A name without a number starts at 2, so
// Sales passes Sales2 and gives Sales3. The number is counted as a whole, so Q9 becomes Q10.
TEST(XlsxRecordWriter, CollidingTableNameTakesTheNextFreeOne) {
  const std::set<std::u16string> used{u"Table1", u"Table2", u"Sales", u"Sales2", u"Q9"};
  const auto isUsed = [&](std::u16string_view name) { return used.count(std::u16string(name)) > 0; };
  EXPECT_EQ(TXlsxRecordWriter::UniqueTableName(u"Table3", isUsed), u"Table3");
  EXPECT_EQ(TXlsxRecordWriter::UniqueTableName(u"Table1", isUsed), u"Table3");
  EXPECT_EQ(TXlsxRecordWriter::UniqueTableName(u"Sales", isUsed), u"Sales3");
  EXPECT_EQ(TXlsxRecordWriter::UniqueTableName(u"Q9", isUsed), u"Q10");
}

// The first save has no writer set and must throw. The second has both a writer and an open
// password, and its result has to begin with the bytes of a compound file.
TEST(XlsxRecordWriter, WithoutWriterXlsxIsRefusedAndWithOpenPasswordEncrypted) {
  TXlsFile xls;
  xls.NewFile(1);
  TMemoryStream out;
  EXPECT_THROW(xls.Save(out, TFileFormats::Xlsx), ESarvexException);
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.Protection().Set_OpenPassword(u"secret");
  xls.Save(out, TFileFormats::Xlsx);
  // A compound file holding the encrypted package, not a zip in the clear.
  ASSERT_GE(out.Size(), 8);
  EXPECT_EQ(out.Memory()[0], 0xD0);
  EXPECT_EQ(out.Memory()[1], 0xCF);
}

namespace {
// Records what a cell record writes inside its "c" element.
class TRecordingOutput : public IXlsxCellOutput {
public:
  // One line of text for all calls, each adding a piece that starts with a space, so the expected
  // strings also fix the order of the calls.
  std::string Text;
  void WriteAtt(std::u16string_view name, std::u16string_view value) override {
    Text += " " + morvaine::runtime::Utf16ToUtf8(name) + "=" + morvaine::runtime::Utf16ToUtf8(value);
  }
  // std::to_string writes six decimals, which is why 12.5 is expected as 12.500000. The number
  // formatting of real files is not involved here.
  void WriteElement(std::u16string_view name, double value) override {
    Text += " <" + morvaine::runtime::Utf16ToUtf8(name) + ">" + std::to_string(value);
  }
  void WriteElement(std::u16string_view name, std::u16string_view text) override {
    Text += " <" + morvaine::runtime::Utf16ToUtf8(name) + ">" + morvaine::runtime::Utf16ToUtf8(text);
  }
  // Keeps the characters alone; formatting inside the string is not recorded.
  void WriteInlineString(const TExcelString& text) override { Text += " <is>" + morvaine::runtime::Utf16ToUtf8(text.Text); }
  void WriteStartElement(std::u16string_view name) override { Text += " <" + morvaine::runtime::Utf16ToUtf8(name); }
  void WriteEndElement() override { Text += " />"; }
  void WriteString(std::u16string_view text) override { Text += " " + morvaine::runtime::Utf16ToUtf8(text); }
};

// Runs a single cell's own save against the recorder, without a workbook or a package. A blank
// cell makes no calls, so its text is empty.
std::string XlsxOf(const TCell& cell) {
  TRecordingOutput out;
  cell.SaveToXlsx(out, 0, false, nullptr);
  return out.Text;
}
} // namespace

// Every value record writes its type and value; any non-zero Boolean byte is TRUE.
TEST(XlsxRecordWriter, CellRecordsWriteTheirTypeAndValue) {
  int32_t rk = 0;
  // EncodeRK reports whether the number fits the compact form; rk is used below only once that has
  // succeeded.
  ASSERT_TRUE(TRKRecord::EncodeRK(12.5, rk));
  std::vector<uint8_t> label{0, 0, 0, 0, 0, 0, 2, 0, 0, 'h', 'i'};
  struct Case {
    TCell cell;
    std::string expected;
  };
  const Case cases[] = {
      {TCell::CreateBlank(1, 0), ""},
      {TCell::Create(1, 0, rk), " <v>12.500000"},
      {TCell::Create(1, 0, new TNumberRecord(0.1)), " <v>0.100000"},
      {TCell::Create(1, 0, new TBoolErrRecord(uint8_t{2}, uint8_t{0})), " t=b <v>1"},
      {TCell::Create(1, 0, new TBoolErrRecord(false)), " t=b <v>0"},
      {TCell::Create(1, 0, new TBoolErrRecord(TVevFormulaErrorValue::ErrNA)), " t=e <v>#N/A"},
      {TCell::Create(1, 0, new TLabelRecord(label)), " t=inlineStr <is>hi"},
  };
  // The records were made with new and are released by hand after the comparison. EXPECT_EQ lets
  // the loop go on after a mismatch, so the remaining records are still freed.
  for (const Case& c : cases) {
    EXPECT_EQ(XlsxOf(c.cell), c.expected);
    c.cell.FreeRec();
  }
  // This label type cannot be written through the cell output, so it throws instead of leaving an
  // empty cell. The record is freed afterwards, as the exception does not release it.
  const TCell plain = TCell::Create(1, 0, new TxLabelRecord(u"x"));
  EXPECT_THROW(XlsxOf(plain), ESarvexException);
  plain.FreeRec();
}

TEST(XlsxRecordWriter, SheetProtectionAndManualPageBreaks) {
  TXlsFile xls;
  xls.NewFile(1);
  THookedWriter writer;
  writer.Before = [](TWorkbook& workbook) {
    TSheet& sheet = *workbook.Sheets->Get_Item(0);
    // An option set to true means the action is allowed, while the file's attributes mark what is
    // locked. CellFormatting therefore gives formatCells="0", and the unset right to select
    // unlocked cells gives selectUnlockedCells="1". Other actions that stay forbidden match the
    // format's defaults and are not written.
    TSheetProtectionOptions options;
    options.Contents = true;
    options.CellFormatting = true;
    options.SelectLockedCells = true; // allowed: no attribute; unlocked cells not allowed: "1"
    sheet.SetSheetProtectionOptions(options);
    // A value below 0x1000 again, so the sheet's hash must be padded to four digits just as the
    // workbook's is.
    sheet.Protection->Password = std::make_unique<TPasswordRecord>(static_cast<uint16_t>(0x00FF));
    // The first number becomes the break's id and the third its max; the start of 0 is not
    // written. The last argument is false and the break comes out as manual, counted in
    // manualBreakCount.
    sheet.SheetGlobals->HPageBreaks.AddBreak(10, 0, 255, false);
    sheet.SheetGlobals->VPageBreaks.AddBreak(3, 0, 65535, false);
  };
  TPackage p;
  Save(xls, p, &writer);
  const std::string sheet = p.Part(u"xl/worksheets/sheet1.xml");
  for (const char* piece :
       {"<sheetProtection password=\"00FF\" sheet=\"1\" formatCells=\"0\" selectUnlockedCells=\"1\" />",
        "<rowBreaks count=\"1\" manualBreakCount=\"1\"><brk man=\"1\" id=\"10\" max=\"255\" /></rowBreaks>",
        "<colBreaks count=\"1\" manualBreakCount=\"1\"><brk man=\"1\" id=\"3\" max=\"65535\" /></colBreaks>"})
    EXPECT_TRUE(Has(sheet, piece)) << piece << "\n" << sheet;
  // The order of the sheet's children: protection before the page setup, breaks after it.
  EXPECT_LT(sheet.find("<sheetProtection"), sheet.find("<pageSetup"));
  // Readers that check the schema expect the sheet's children in a fixed sequence, so the
  // positions matter as much as the content.
  EXPECT_LT(sheet.find("<pageSetup"), sheet.find("<rowBreaks"));
}

// Sets the properties in a different order from the one expected in the file, which shows that the
// order of the attributes is the writer's own.
TEST(XlsxRecordWriter, SheetPropertiesInTheirOrderWithTabColour) {
  TXlsFile xls;
  xls.NewFile(1);
  THookedWriter writer;
  writer.Before = [](TWorkbook& workbook) {
    TSheet& sheet = *workbook.Sheets->Get_Item(0);
    // Row and column count from zero: row 2, column 1 is written as B3.
    sheet.SheetGlobals->Sync = std::make_unique<TSyncRecord>(2, 1);
    // AltExprEval becomes transitionEvaluation and AltFormulaEntry becomes transitionEntry, which
    // is written first.
    sheet.SheetGlobals->WsBool.AltExprEval = true;
    sheet.SheetGlobals->WsBool.AltFormulaEntry = true;
    sheet.SheetExt = std::make_unique<TSheetExtRecord>(TExcelColor::FromArgb(0xFF112233));
    // The record holds the negative and the file the positive, so true here gives published="0".
    sheet.SheetExt->NotPublished = true;
    sheet.SortAndFilter->FilterMode = true;
  };
  TPackage p;
  Save(xls, p, &writer);
  const std::string sheet = p.Part(u"xl/worksheets/sheet1.xml");
  EXPECT_TRUE(Has(sheet, "<sheetPr syncRef=\"B3\" transitionEntry=\"1\" transitionEvaluation=\"1\" published=\"0\" "
                         "filterMode=\"1\"><tabColor rgb=\"FF112233\" /></sheetPr>"))
      << sheet;
}

// Each hyperlink takes the next relationship number, with a target or not; a target is an
// external relationship of the sheet part, a network path written as a file URL.
TEST(XlsxRecordWriter, HyperlinksNumberTheirExternalRelationshipsInListOrder) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.AddHyperLink(TXlsCellRange(1, 1, 1, 1), THyperLink::Create(THyperLinkType::URL, u"https://example.com/?a=1&b=2",
                                                                 u"Ex", u"", u"top", u"tip"));
  // This link points inside the workbook, so it has a location and no r:id, yet it uses up number
  // 2. The next link is therefore flId3, and flId2 is missing from the relationships.
  xls.AddHyperLink(TXlsCellRange(2, 2, 3, 3), THyperLink::Create(THyperLinkType::CurrentWorkbook, u"", u"", u"",
                                                                 u"Sheet1!A1"));
  xls.AddHyperLink(TXlsCellRange(4, 4, 4, 4), THyperLink::Create(THyperLinkType::UNC, u"\\\\srv\\share", u"", u"", u""));
  TPackage p;
  Save(xls, p);
  const std::string sheet = p.Part(u"xl/worksheets/sheet1.xml");
  EXPECT_TRUE(Has(sheet, "<sheetData /><hyperlinks><hyperlink ref=\"A1\" r:id=\"flId1\" location=\"top\" "
                         "tooltip=\"tip\" display=\"Ex\" /><hyperlink ref=\"B2:C3\" location=\"Sheet1!A1\" />"
                         "<hyperlink ref=\"D4\" r:id=\"flId3\" /></hyperlinks><pageSetup"))
      << sheet;
  const std::string rels = p.Part(u"xl/worksheets/_rels/sheet1.xml.rels");
  // The ampersand of the address must be escaped in the attribute, or the relationships part would
  // not be well-formed XML.
  EXPECT_TRUE(Has(rels, "Target=\"https://example.com/?a=1&amp;b=2\"")) << rels;
  EXPECT_TRUE(Has(rels, "Target=\"file:///\\\\srv\\share\"")) << rels;
  EXPECT_EQ(rels.find("flId2"), std::string::npos) << rels;
  // Three links but two external relationships, since the link within the workbook adds none.
  size_t external = 0;
  for (size_t at = rels.find("TargetMode=\"External\""); at != std::string::npos;
       at = rels.find("TargetMode=\"External\"", at + 1))
    ++external;
  EXPECT_EQ(external, 2u) << rels;
}

} // namespace file_XlsxRecordWriterTest
