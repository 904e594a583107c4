// BIFF5 workbooks ("Book" streams) built record by record, opened through the workbook object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CfbBuilder.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestTempDir.h"
#include "WorkbookRecords.h"
#include "RecordStreamBytes.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/core/RichString.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/formula/XlsNamedRange.h"

using namespace sarvex;

namespace {

using test::Add;
using test::Bytes;
using test::Concat;
using test::Text8;

Bytes Cell(uint16_t row, uint16_t col, uint16_t xf) {
  return {static_cast<uint8_t>(row), static_cast<uint8_t>(row >> 8), static_cast<uint8_t>(col), 0,
          static_cast<uint8_t>(xf), static_cast<uint8_t>(xf >> 8)};
}

Bytes Number(uint16_t row, uint16_t col, double value) {
  Bytes body = Cell(row, col, 15);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
  body.insert(body.end(), p, p + 8);
  return body;
}

Bytes Label(uint16_t row, uint16_t col, uint16_t xf, const std::string& text) {
  return Concat({Cell(row, col, xf), {static_cast<uint8_t>(text.size()), 0}, Bytes(text.begin(), text.end())});
}

// A formula cell with a cached number and its tokens.
Bytes Formula(uint16_t row, uint16_t col, double value, const Bytes& tokens) {
  Bytes body = Number(row, col, value);
  const Bytes rest = {0, 0, 0, 0, 0, 0, static_cast<uint8_t>(tokens.size()), 0};
  body.insert(body.end(), rest.begin(), rest.end());
  body.insert(body.end(), tokens.begin(), tokens.end());
  return body;
}

const Bytes Bof5Globals = {0x00, 0x05, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00};
const Bytes Bof5Sheet = {0x00, 0x05, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00};

Bytes Font(uint8_t charSet) {
  return Concat({{0xC8, 0x00, 0x00, 0x00, 0xFF, 0x7F, 0x90, 0x01, 0x00, 0x00, 0x00, 0x00, charSet, 0x00}, Text8("Arial")});
}

// The globals of a one-sheet workbook (fonts 0 to 3 in the code page of the workbook, font 5 in
// charset 204; cell XF 15 in font 0, cell XF 16 in font 5; XFs 0 to 14 style formats, or only the
// first styleXFs of them), the records of the caller, then the sheet with the caller's records.
Bytes BookRecords(const Bytes& globals, const Bytes& sheet, int styleXFs = 15) {
  Bytes g;
  Add(g, 0x0809, Bof5Globals);
  g.insert(g.end(), globals.begin(), globals.end());
  for (int i = 0; i < 4; ++i) Add(g, 0x0031, Font(0));
  Add(g, 0x0031, Font(204));
  for (int i = 0; i < 15; ++i)
    Add(g, 0x00E0, {0, 0, 0, 0, static_cast<uint8_t>(i < styleXFs ? 0xF5 : 0x01), static_cast<uint8_t>(i < styleXFs ? 0xFF : 0x00),
                    0x20, 0, 0xC0, 0x20, 0, 0, 0, 0, 0, 0});
  Add(g, 0x00E0, {0, 0, 0, 0, 0x01, 0x00, 0x20, 0, 0xC0, 0x20, 0, 0, 0, 0, 0, 0});
  Add(g, 0x00E0, {5, 0, 0, 0, 0x01, 0x00, 0x20, 0, 0xC0, 0x20, 0, 0, 0, 0, 0, 0});
  const size_t boundSheetSize = 4 + 6 + 1 + 6, eofSize = 4;
  const uint32_t sheetAt = static_cast<uint32_t>(g.size() + boundSheetSize + eofSize);
  Add(g, 0x0085, Concat({{static_cast<uint8_t>(sheetAt), static_cast<uint8_t>(sheetAt >> 8), 0, 0, 0, 0}, Text8("Sheet1")}));
  Add(g, 0x000A, {});
  Add(g, 0x0809, Bof5Sheet);
  g.insert(g.end(), sheet.begin(), sheet.end());
  Add(g, 0x000A, {});
  return g;
}

Bytes BookOf(const Bytes& stream) { return sarvex::test::BuildCfb({{u"Book", 2, stream, 0}}).Bytes; }

Bytes Book(const Bytes& globals, const Bytes& sheet) { return BookOf(BookRecords(globals, sheet)); }

void Xls95RecordLoaderOpen(TXlsFile& xls, const Bytes& file) {
  xls.Drawings = &BuiltInDrawings();
  morvaine::runtime::TReadOnlyMemoryStream input(file);
  xls.Open(input);
}

std::string Xls95RecordLoaderOpenError(const Bytes& file) {
  TXlsFile xls;
  try {
    Xls95RecordLoaderOpen(xls, file);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "opened";
}

std::u16string Text(TXlsFile& xls, int32_t row, int32_t col) { return xls.GetCellValue(row, col).ToString(); }

void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v);
  Put16(b, v >> 16);
}

// An OBJ of the old layout: object type, then moving and sizing with its cells over C3:E7
// (0-based column 2, row 2 to column 4, row 6).
Bytes Obj(uint16_t type) {
  Bytes b(4, 0);
  Put16(b, type);
  Put16(b, 0);
  Put16(b, 0x06);
  for (uint16_t v : {2, 0, 2, 0, 4, 0, 6, 0}) Put16(b, v);
  return b;
}

// An IMDATA of a bitmap of 1 x 1 pixel (24 bits) whose header claims the given length.
Bytes Bitmap(uint32_t claimed, uint16_t format = 9, uint16_t environment = 1) {
  Bytes b;
  Put16(b, format);
  Put16(b, environment);
  Put32(b, claimed);
  for (uint32_t v : {40u, 1u, 1u}) Put32(b, v);
  Put16(b, 1);
  Put16(b, 24);
  for (uint32_t v : {0u, 4u, 0u, 0u, 0u, 0u}) Put32(b, v);
  b.insert(b.end(), {0x10, 0x20, 0x30, 0});
  return b;
}

struct TTraceCount : ISarvexTraceListener {
  int Count = 0;
  void OnError(const TSarvexErrorInfo&) override { ++Count; }
};

} // namespace

TEST(Xls95RecordLoader, TextsDecodeInTheCodePageOfTheWorkbookOrOfTheCellsFont) {
  const struct {
    int32_t CodePage; // 0: no CODEPAGE record
    char16_t Expected;
    int Traces = 0;
  } cases[] = {
      {0, u'\u0160'},      // Windows-1252 by default
      {32769, u'\u0160'},  // Windows ANSI as the BIFF value
      {32768, u'\u00E4'},  // Mac Roman as the BIFF value
      {1251, u'\u0409'},
      {10029, u'\u00E4'},  // Mac Central European
      {1200, u'\u0160', 1}, // UTF-16 cannot hold 8-bit texts (Gnumeric writes it): the default, with a trace entry
  };
  for (const auto& c : cases) {
    TTraceCount traces;
    TSarvexTrace::TListenerScope scope(traces);
    Bytes globals, sheet;
    if (c.CodePage) Add(globals, 0x0042, {static_cast<uint8_t>(c.CodePage), static_cast<uint8_t>(c.CodePage >> 8)});
    Add(sheet, 0x0204, Label(0, 0, 15, "\x8A"));
    Add(sheet, 0x0204, Label(1, 0, 16, "\x8A")); // charset 204: Windows-1251 whatever the workbook says
    TXlsFile xls;
    Xls95RecordLoaderOpen(xls, Book(globals, sheet));
    EXPECT_EQ(Text(xls, 1, 1), std::u16string(1, c.Expected)) << c.CodePage;
    EXPECT_EQ(Text(xls, 2, 1), u"\u0409") << c.CodePage;
    EXPECT_EQ(traces.Count, c.Traces) << c.CodePage;
  }
}

TEST(Xls95RecordLoader, FormulasNamesAndNotesReadAsTheirBiff8Forms) {
  Bytes globals, sheet;
  // Total = Sheet1!$A$1:$A$3, a 3-D area into this workbook, with a description after the formula.
  const Bytes area = {0x3B, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0};
  Add(globals, 0x0018, Concat({{0, 0, 0, 5, static_cast<uint8_t>(area.size()), 0, 0, 0, 0, 0, 0, 4, 0, 0},
                              Bytes{'T', 'o', 't', 'a', 'l'}, area, Bytes{'S', 'u', 'm', 's'}}));
  for (uint16_t r = 0; r < 5; ++r) Add(sheet, 0x0203, Number(r, 2, r + 1.0)); // C1:C5
  Add(sheet, 0x0203, Number(1, 3, 10));                                         // D2
  // D3:D5 share =D2+C3: row offsets -1 and 0, column offsets 0 and -1.
  const Bytes exp = {0x01, 0x02, 0x00, 0x03, 0x00};
  Add(sheet, 0x0006, Formula(2, 3, 13, exp));
  Add(sheet, 0x04BC, {2, 0, 4, 0, 3, 3, 0, 3, 9, 0, 0x4C, 0xFF, 0xFF, 0x00, 0x4C, 0x00, 0xC0, 0xFF, 0x03});
  Add(sheet, 0x0006, Formula(3, 3, 17, exp));
  Add(sheet, 0x0006, Formula(4, 3, 22, exp));
  Add(sheet, 0x0006, Formula(5, 3, 6, {0x17, 0x02, 'a', 'b', 0x41, 0x20, 0x00})); // LEN("ab")
  Add(sheet, 0x001C, Concat({{1, 0, 1, 0, 5, 0}, Bytes{'H', 'e', 'l', 'l', 'o'}}));
  TXlsFile xls;
  Xls95RecordLoaderOpen(xls, Book(globals, sheet));
  EXPECT_EQ(xls.GetCellValue(3, 4).AsFormula().Text, u"=D2+C3");
  EXPECT_EQ(xls.GetCellValue(5, 4).AsFormula().Text, u"=D4+C5");
  EXPECT_EQ(xls.GetCellValue(6, 4).AsFormula().Text, u"=LEN(\"ab\")");
  ASSERT_EQ(xls.Get_NamedRangeCount(), 1);
  const auto name = xls.GetNamedRange(1);
  EXPECT_EQ(name->Name, u"Total");
  EXPECT_EQ(name->RangeFormula, u"=Sheet1!$A$1:$A$3");
  EXPECT_EQ(name->Comment, u"");
  EXPECT_EQ(xls.GetComment(2, 2).ToString(), u"Hello");
}

TEST(Xls95RecordLoader, PageBreaksAreCountedFromTheRecordSize) {
  Bytes sheet;
  // A stored count of 5 with two breaks.
  Add(sheet, 0x001B, {5, 0, 3, 0, 9, 0});
  TXlsFile xls;
  Xls95RecordLoaderOpen(xls, Book({}, sheet));
  EXPECT_EQ(xls.Get_HPageBreakCount(), 2);
  EXPECT_TRUE(xls.HasHPageBreak(3));
  EXPECT_TRUE(xls.HasHPageBreak(9));
}

// Older writers repeat the workbook's COUNTRY record in every sheet: the saved file has one, in
// the globals, as python3-xlrd insists.
TEST(Xls95RecordLoader, TheCountryOfTheSheetsBecomesTheOneCountryOfTheWorkbook) {
  const Bytes country = {1, 0, 0x2C, 0};
  Bytes sheet;
  Add(sheet, 0x008C, country);
  Add(sheet, 0x0203, Number(0, 0, 2.5));
  TXlsFile xls;
  Xls95RecordLoaderOpen(xls, Book({}, sheet));
  morvaine::test::TTempDir dir;
  const std::filesystem::path saved = dir.Path / "saved.xls";
  xls.Save(saved.u16string());

  test::TWorkbookRecords records(saved, false);
  ASSERT_TRUE(records.Found());
  int32_t id = 0, section = -1;
  std::vector<uint8_t> body;
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> countries;
  while (records.Next(id, body)) {
    if (id == 0x0809) ++section;
    if (id == 0x008C) countries.emplace_back(section, body);
  }
  ASSERT_EQ(countries.size(), 1u);
  EXPECT_EQ(countries[0].first, 0);
  EXPECT_EQ(countries[0].second, country);

  using morvaine::test::Shell;
  if (Shell("/usr/bin/python3 -c 'import xlrd'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-xlrd missing";
  const auto read = Shell("/usr/bin/python3 -c \"import sys, xlrd; print(xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)"
                          ".cell_value(0, 0))\" '" + saved.string() + "'",
                          morvaine::test::TStderr::Merge);
  EXPECT_EQ(read.Status, 0) << read.Out;
  EXPECT_EQ(read.Out, "2.5\n");
}

// A writer that gives fewer than the 15 style formats a workbook starts with: the outline styles
// that point past them are not written to XLSX, whose style list python3-openpyxl reads.
TEST(Xls95RecordLoader, StylesOfAFileWithFewStyleFormatsPointAtFormatsOfTheXlsxSave) {
  Bytes sheet;
  Add(sheet, 0x0203, Number(0, 0, 2.5));
  TXlsFile xls;
  xls.XlsxWriter = &BuiltInXlsxWriter();
  Xls95RecordLoaderOpen(xls, BookOf(BookRecords({}, sheet, 1)));
  morvaine::test::TTempDir dir;
  const std::filesystem::path saved = dir.Path / "saved.xlsx";
  xls.Save(saved.u16string());

  using morvaine::test::Shell;
  if (Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-openpyxl missing";
  const auto read = Shell("/usr/bin/python3 -c \"import sys, openpyxl; wb = openpyxl.load_workbook(sys.argv[1]); "
                          "print(wb.active['A1'].value, len(wb._cell_styles) > 0)\" '" + saved.string() + "'",
                          morvaine::test::TStderr::Merge);
  EXPECT_EQ(read.Status, 0) << read.Out;
  EXPECT_EQ(read.Out, "2.5 True\n");
}

TEST(Xls95RecordLoader, DamagedRecordsRefuseTheFileWithTheirMessage) {
  const std::string invalid = "Error reading Excel records. File invalid";
  const struct {
    const char* Name;
    uint16_t Id;
    Bytes Body;
    std::string Message;
  } cases[] = {
      {"label longer than its record", 0x0204, Concat({Cell(0, 0, 15), {9, 0, 'a'}}), invalid},
      {"truncated label", 0x0204, {0, 0, 0}, invalid},
      {"CONTINUE alone", 0x003C, {1, 2, 3}, invalid},
      {"encrypted", 0x002F, {0, 0, 0, 0}, "This encryption method is not currently supported by Sarvex."},
      {"runs past the record", 0x00D6, Concat({Cell(0, 0, 15), {1, 0, 'a', 4, 0, 0}}), invalid},
      {"formula longer than its record", 0x0006, Formula(0, 0, 0, {0x1E, 1, 0}), invalid},
      {"unknown token", 0x0006, Formula(0, 0, 0, {0x18, 0}), "Error reading formula, Token Id: 0x18 is not supported"},
      {"shared formula cut", 0x04BC, {0, 0, 0, 0, 0, 0, 0, 1, 9, 0, 0x1E}, invalid},
  };
  for (const auto& c : cases) {
    Bytes sheet;
    if (c.Id == 0x0006 && c.Name[0] == 'f') {
      Bytes body = c.Body;
      body[20] = 40; // a token length past the end
      Add(sheet, c.Id, body);
    } else {
      Add(sheet, c.Id, c.Body);
    }
    // The message goes on to name the record and what ran out.
    const std::string error = Xls95RecordLoaderOpenError(Book({}, sheet));
    EXPECT_EQ(error.rfind(c.Message, 0), 0u) << c.Name << ": " << error;
  }
  // A NAME whose name runs past the record.
  Bytes globals;
  Add(globals, 0x0018, {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'a'});
  EXPECT_EQ(Xls95RecordLoaderOpenError(Book(globals, {})),
            invalid + ". NAME record at offset 0xC in the workbook globals: a length, count or value in it does not fit "
                      "the record.");
}

TEST(Xls95RecordLoader, APictureObjectWithItsImageDataJoinsTheSheetDrawing) {
  Bytes sheet;
  Add(sheet, 0x005D, Obj(8));
  Add(sheet, 0x007F, Bitmap(52));
  TXlsFile xls;
  Xls95RecordLoaderOpen(xls, Book({}, sheet));
  ASSERT_EQ(xls.Get_ImageCount(), 1);
  const auto anchor = xls.GetImageProperties(1)->Anchor;
  EXPECT_EQ(anchor.Row1, 3);
  EXPECT_EQ(anchor.Col1, 3);
  EXPECT_EQ(anchor.Row2, 7);
  EXPECT_EQ(anchor.Col2, 5);
  // It is a picture of the drawing as any other: it is saved and read back.
  morvaine::runtime::TMemoryStream saved;
  xls.Save(saved, TFileFormats::Xls, u'\t', nullptr);
  TXlsFile again;
  Xls95RecordLoaderOpen(again, Bytes(saved.Memory().begin(), saved.Memory().end()));
  EXPECT_EQ(again.Get_ImageCount(), 1);
}

TEST(Xls95RecordLoader, PicturesWithoutTheirObjectOrReadableDataAreLeftOutWithATrace) {
  Bytes number;
  Add(number, 0x0203, Number(0, 0, 1));
  const struct {
    const char* Name;
    Bytes Records;
    int32_t Images;
    int Traces;
  } cases[] = {
      // Only the picture data present are read, whatever the header claims.
      {"1 GB claimed", Concat({test::Record(0x005D, Obj(8)), test::Record(0x007F, Bitmap(0x40000000))}), 1, 0},
      {"object of another type", Concat({test::Record(0x005D, Obj(5)), test::Record(0x007F, Bitmap(52))}), 0, 1},
      {"a record in between", Concat({test::Record(0x005D, Obj(8)), number, test::Record(0x007F, Bitmap(52))}), 0, 1},
      {"no object", test::Record(0x007F, Bitmap(52)), 0, 1},
      {"not a bitmap or metafile", Concat({test::Record(0x005D, Obj(8)), test::Record(0x007F, Bitmap(52, 14))}), 0, 1},
  };
  for (const auto& c : cases) {
    TTraceCount traces;
    TSarvexTrace::TListenerScope scope(traces);
    TXlsFile xls;
    Xls95RecordLoaderOpen(xls, Book({}, c.Records));
    EXPECT_EQ(xls.Get_ImageCount(), c.Images) << c.Name;
    EXPECT_EQ(traces.Count, c.Traces) << c.Name;
  }
  // Without a drawing layer the picture cannot be kept: the file is refused, naming what.
  TXlsFile bare;
  const Bytes file = Book({}, Concat({test::Record(0x005D, Obj(8)), test::Record(0x007F, Bitmap(52))}));
  morvaine::runtime::TReadOnlyMemoryStream input(file);
  try {
    bare.Open(input);
    ADD_FAILURE() << "opened";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("drawing objects"), std::string::npos) << e.what();
  }
}

TEST(Xls95RecordLoader, CutStreamsAndCountsPastTheRecordEndAreRefused) {
  Bytes cutBody = BookRecords({}, test::Record(0x0203, Number(0, 0, 1)));
  cutBody.resize(cutBody.size() - 4 - 5); // no EOF, and the number's last 5 bytes
  Bytes cutHeader = BookRecords({}, {});
  cutHeader.resize(cutHeader.size() - 2);
  // An array formula whose token tArray has no constants after the tokens.
  const Bytes arrayCut = Concat({test::Record(0x0006, Formula(0, 0, 0, {0x01, 0, 0, 0, 0})),
                                 test::Record(0x0221, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0x60, 0, 0, 0, 0, 0, 0, 0})});
  // A name whose array constants claim 256 x 256 values and hold none.
  const Bytes nameCut = test::Record(
      0x0018, {0, 0, 0, 1, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'a', 0x60, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0x00});
  const std::string invalid = "Error reading Excel records. File invalid";
  const std::string badArray = "Error reading formula, Token Id: 0x20 is not supported";
  const struct {
    const char* Name;
    Bytes File;
    std::string Message;
  } cases[] = {
      {"a stream of one BOF", BookOf(test::Record(0x0809, Bof5Globals)), invalid},
      {"a record cut by the stream's end", BookOf(cutBody),
       "End of stream reached with 5 bytes left to read. NUMBER record at offset 0x1F9 on sheet \"Sheet1\": the "
       "stream ends inside the record."},
      {"a header cut by the stream's end", BookOf(cutHeader), "opened"},
      {"array constants past the record", Book({}, arrayCut), badArray},
      {"name constants past the record", Book(nameCut, {}), badArray},
  };
  for (const auto& c : cases) EXPECT_EQ(Xls95RecordLoaderOpenError(c.File), c.Message) << c.Name;
}
