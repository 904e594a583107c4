// Drawing parts of an XLSX save: which objects are written, which sheets get a part, the part
// with its relationship, and the anchors with their client data.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "../core/ErrorOf.h"
#include "../drawing/DrawingSamples.h"
#include "../drawing/FakeSizes.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/Txo.h"
#include "sarvex/drawingml/XlsxDrawingWriter.h"
#include "sarvex/styles/ImageCodec.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/xlsx/OpenXmlReader.h"

using namespace sarvex;
using namespace sarvex::test;
using morvaine::runtime::TMemoryStream;

namespace {

// Builds a drawing object and the shape record that owns it, then lets the test adjust both. The
// callback runs last because it needs the object and the record to exist; without one, the object
// keeps the defaults of its type.
std::unique_ptr<TEscherOPTRecord> Object(int32_t type, const std::function<void(RUrObj&, TEscherOPTRecord&)>& set = {},
                                         const TClientAnchor& anchor = TClientAnchor()) {
  auto obj = std::make_unique<RUrObj>(type);
  // The pointer is taken before the move. Afterwards obj is empty and the record holds the object,
  // so this is the only handle left for the callback.
  RUrObj* o = obj.get();
  auto opt = std::make_unique<TEscherOPTRecord>(anchor, std::move(obj));
  if (set) set(*o, *opt);
  return opt;
}

// Runs body against a lone part and returns the bytes written. No document start or root element
// is added, so tests can compare a bare fragment, even one whose outer element is still open.
std::string PartWritten(const std::function<void(TXlsxDrawingWriter&)>& body, bool strict = false) {
  TMemoryStream s;
  TThemeRecord record;
  {
    // With no package stream the part goes straight into s, uncompressed. That makes the text
    // directly comparable, but there are no relationship entries to look at; PartAndRelationships
    // serves the tests that need those.
    TOpenXmlWriter w(nullptr, true, TOpenXmlNamespaces::GetNamespaces(strict));
    w.CreatePart(s, false);
    // Elements written without a prefix of their own get xdr for as long as this scope lives. It
    // is declared after the writer, so it is destroyed before it.
    TDefaultPrefixScope prefix(w, u"xdr");
    TXlsxDrawingWriter d(w, record, 1);
    body(d);
    // The writer may still hold text in its buffer, so it is flushed before the memory is read
    // below.
    w.Flush();
  }
  return std::string(reinterpret_cast<const char*>(s.Memory().data()), s.Memory().size());
}

} // namespace

// Runs one object at a time through DrawingMustBeSaved, then checks that SheetNeedsDrawing follows
// from those answers for a whole drawing.
TEST(DrawingPartTest, WhichObjectsAreWritten) {
  using S = TSheetType;
  const auto blip = [](RUrObj&, TEscherOPTRecord& o) { o.Blip = true; };
  // Rows for the same type differ in one condition each, so they show what tips the decision. A
  // combo box is written on a worksheet but not on a chart sheet or as a special dropdown; a
  // comment is written only in the strict row; a picture with ActiveX data needs its related parts
  // as well as the blip.
  const struct {
    int32_t Type;
    std::function<void(RUrObj&, TEscherOPTRecord&)> Set;
    S Sheet;
    bool Strict;
    bool Written;
  } cases[] = {
      {TObjType::Group, {}, S::Dialog, false, true},
      {TObjType::Picture, blip, S::Macro, false, true},
      {TObjType::Picture, {}, S::Worksheet, false, false}, // no stored picture
      {TObjType::Picture, [](RUrObj& u, TEscherOPTRecord& o) { o.Blip = true, u.ActiveXWithData = true; }, S::Worksheet,
       false, false},
      {TObjType::Picture,
       [](RUrObj& u, TEscherOPTRecord& o) { o.Blip = o.RelatedParts = true, u.ActiveXWithData = true, o.ShapeId = 0; },
       S::Worksheet, false, true},
      {TObjType::Chart, {}, S::Worksheet, false, false}, // known only as BIFF8 chart records
      {TObjType::Chart, [](RUrObj& u, TEscherOPTRecord&) { u.XlsxChart = true; }, S::Dialog, false, true},
      {TObjType::ComboBox, {}, S::Worksheet, false, true},
      {TObjType::ComboBox, {}, S::Chart, false, false},
      {TObjType::ComboBox, [](RUrObj& u, TEscherOPTRecord&) { u.SpecialDropdown = true; }, S::Worksheet, false, false},
      {TObjType::Comment, {}, S::Worksheet, false, false},
      {TObjType::Comment, {}, S::Worksheet, true, true},
      {TObjType::Rectangle, {}, S::Chart, false, true},
      {TObjType::CheckBox, {}, S::Worksheet, false, true},
      {TObjType::MsoDrawing, {}, S::Dialog, false, false},
      {10, {}, S::Worksheet, false, false},
      {15, {}, S::Worksheet, true, false},
      {26, {}, S::Worksheet, false, false},
  };
  for (const auto& c : cases) {
    const auto opt = Object(c.Type, c.Set);
    EXPECT_EQ(TXlsxDrawingWriter::DrawingMustBeSaved(c.Sheet, opt->GetObj(), opt.get(), c.Strict), c.Written)
        << c.Type << " " << static_cast<int>(c.Sheet);
  }
  // A missing object and record must give a plain false and no crash.
  EXPECT_FALSE(TXlsxDrawingWriter::DrawingMustBeSaved(S::Worksheet, nullptr, nullptr, false));

  // A sheet gets a part only for an object that is written.
  EXPECT_FALSE(TXlsxDrawingWriter::SheetNeedsDrawing(S::Worksheet, nullptr, true));
  TDrawing drawing;
  EXPECT_FALSE(TXlsxDrawingWriter::SheetNeedsDrawing(S::Worksheet, &drawing, false));
  // None of these three is written in a transitional package: the dropdown is special, the chart
  // has no XLSX form, and the comment is for strict packages. The comment alone is enough to turn
  // the strict answer below to true.
  drawing.AddObject(Object(TObjType::ComboBox, [](RUrObj& u, TEscherOPTRecord&) { u.SpecialDropdown = true; }));
  drawing.AddObject(Object(TObjType::Chart));
  drawing.AddObject(Object(TObjType::Comment));
  EXPECT_FALSE(TXlsxDrawingWriter::SheetNeedsDrawing(S::Worksheet, &drawing, false));
  EXPECT_TRUE(TXlsxDrawingWriter::SheetNeedsDrawing(S::Worksheet, &drawing, true));
  // The drawing accumulates, so the order of these checks matters. The oval is what turns the
  // transitional answer from false to true.
  drawing.AddObject(Object(TObjType::Oval));
  EXPECT_TRUE(TXlsxDrawingWriter::SheetNeedsDrawing(S::Worksheet, &drawing, false));
  // The same objects give a dialog sheet no part, although the table above shows that a group or
  // an XLSX chart counts as written there.
  EXPECT_FALSE(TXlsxDrawingWriter::SheetNeedsDrawing(S::Dialog, &drawing, false));
}

// Checks which kind of element ObjectChoice picks for an object. The last row ties in with the
// test above: a chart without its XLSX form is not written, so its choice is None.
TEST(DrawingPartTest, WhatStandsInsideEachAnchor) {
  using C = TXlsxDrawingWriter::TObjectChoice;
  const auto blip = [](RUrObj& u, TEscherOPTRecord& o) { o.Blip = true; };
  const struct {
    int32_t Type;
    std::function<void(RUrObj&, TEscherOPTRecord&)> Set;
    C Choice;
  } cases[] = {
      {TObjType::Group, {}, C::GroupShape},
      {TObjType::Picture, blip, C::Picture},
      // An OLE object has no entry in the package (the save leaves it out): its picture is written.
      {TObjType::Picture, [](RUrObj& u, TEscherOPTRecord& o) { o.Blip = true, u.OleObject = true; }, C::Picture},
      {TObjType::Picture,
       [](RUrObj& u, TEscherOPTRecord& o) { o.Blip = o.RelatedParts = true, u.ActiveXWithData = true, o.ShapeId = 0; },
       C::ControlShape},
      {TObjType::Picture, [](RUrObj& u, TEscherOPTRecord& o) { o.Blip = true, u.WebExtension = true; }, C::WebExtension},
      {TObjType::Button, {}, C::ControlShape},
      {TObjType::ComboBox, {}, C::ControlShape},
      {TObjType::EditBox, {}, C::OfficeDrawing},
      {TObjType::Text, {}, C::OfficeDrawing},
      {TObjType::Chart, [](RUrObj& u, TEscherOPTRecord&) { u.XlsxChart = true; }, C::GraphicFrame},
      {TObjType::Comment, {}, C::CommentShape},
      {TObjType::Chart, {}, C::None},
  };
  // The record made by Object is a temporary. It lives until the end of the whole expectation, so
  // dereferencing it inside the call is valid.
  for (const auto& c : cases)
    EXPECT_EQ(TXlsxDrawingWriter::ObjectChoice(TSheetType::Worksheet, *Object(c.Type, c.Set), true), c.Choice) << c.Type;
}

// Compares whole fragments for each anchor kind, using fake column and row sizes so that the EMU
// values can be worked out by hand.
TEST(DrawingPartTest, AnchorsAndClientData) {
  TFakeSizes sizes;
  // 0-based B2 + half a column and a fifth of a row to D5; made 1-based as the part writer does.
  const auto anchor = [](TVevAnchorType type, TCellAnchorType kind) {
    // The arguments run row, row offset, column, column offset for each corner. Column offsets
    // count in 1024ths and row offsets in 255ths of the cell: 512 is half a column and 51 a fifth
    // of a row.
    TClientAnchor a = TClientAnchor(type, 1, 51, 1, 512, 4, 0, 3, 0).Inc();
    a.CellAnchorType = kind;
    return a;
  };
  // The numbers are 0-based again, so the writer takes back the 1 that Inc added. With 9525 EMU to
  // a pixel, half of a 56 pixel column is 28 * 9525 = 266700, and a fifth of a 20 pixel row is 4 *
  // 9525 = 38100.
  const std::string from = "<xdr:from><xdr:col>1</xdr:col><xdr:colOff>266700</xdr:colOff><xdr:row>1</xdr:row>"
                           "<xdr:rowOff>38100</xdr:rowOff></xdr:from>";
  // The second corner has zero offsets, so it lies exactly at the top left of D5, column 3 and row
  // 4 counted from 0.
  const std::string to = "<xdr:to><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>4</xdr:row>"
                         "<xdr:rowOff>0</xdr:rowOff></xdr:to>";
  // WriteAnchorStart leaves the anchor element open for its content, which is why the expected
  // strings have no closing tag. Client data follows only if an anchor was really started.
  const auto start = [&](TVevAnchorType type, TCellAnchorType kind) {
    return PartWritten([&](TXlsxDrawingWriter& d) {
      if (d.WriteAnchorStart(anchor(type, kind), sizes)) d.WriteClientData(nullptr);
    });
  };
  // Two-cell anchors: "editAs" only for objects that do not size with their cells.
  EXPECT_EQ(start(TVevAnchorType::MoveAndResize, TCellAnchorType::TwoCell),
            "<xdr:twoCellAnchor>" + from + to + "<xdr:clientData />");
  EXPECT_EQ(start(TVevAnchorType::MoveNoResize, TCellAnchorType::TwoCell),
            "<xdr:twoCellAnchor editAs=\"oneCell\">" + from + to + "<xdr:clientData />");
  EXPECT_EQ(start(TVevAnchorType::NoMoveNoResize, TCellAnchorType::TwoCell),
            "<xdr:twoCellAnchor editAs=\"absolute\">" + from + to + "<xdr:clientData />");
  // 28 + 56 pixels wide and 16 + 20 + 20 high, 56 + 28 pixels from the left and 20 + 4 from the top.
  EXPECT_EQ(start(TVevAnchorType::MoveAndResize, TCellAnchorType::OneCell),
            "<xdr:oneCellAnchor>" + from + "<xdr:ext cx=\"800100\" cy=\"533400\" /><xdr:clientData />");
  // An absolute anchor names no cells, so the position is summed from the sheet's corner: 84 *
  // 9525 = 800100 across and 24 * 9525 = 228600 down. The size is 84 by 56 pixels, the same as for
  // the one-cell anchor.
  EXPECT_EQ(start(TVevAnchorType::MoveAndResize, TCellAnchorType::Absolute),
            "<xdr:absoluteAnchor><xdr:pos x=\"800100\" y=\"228600\" /><xdr:ext cx=\"800100\" cy=\"533400\" />"
            "<xdr:clientData />");
  // An anchor kind outside the enum makes WriteAnchorStart return false with nothing written, so
  // the part stays empty instead of holding stray client data.
  EXPECT_EQ(start(TVevAnchorType::MoveAndResize, static_cast<TCellAnchorType>(7)), "");
  // A first corner on the far edge of its cell (offsets 1024 and 255, as Gnumeric writes them) is
  // written as the start of the next cell; a second corner there stays in its cell.
  const std::string edge = PartWritten([&](TXlsxDrawingWriter& d) {
    // The first corner is row 12 and column 0, both at their full offset, which is the same point
    // as the start of row 13 and column 1. The second corner has full offsets too, in row 20 and
    // column 3.
    d.WriteAnchorStart(TClientAnchor(TVevAnchorType::MoveAndResize, 12, 255, 0, 1024, 20, 255, 3, 1024).Inc(), sizes);
  });
  EXPECT_NE(edge.find("<xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>13</xdr:row>"
                      "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>3</xdr:col>"),
            std::string::npos)
      << edge;
  // Had the second corner been moved on in the same way, it would have become column 4.
  EXPECT_EQ(edge.find("<xdr:col>4</xdr:col>"), std::string::npos) << edge;

  // Both flags are on by default, and an attribute is written only for a flag that is off. This
  // object turns both off; the plain one below keeps them and gets an empty element.
  RUrObj loose(TObjType::Oval);
  loose.Locked = false;
  loose.Printable = false;
  EXPECT_EQ(PartWritten([&](TXlsxDrawingWriter& d) { d.WriteClientData(&loose); }),
            "<xdr:clientData fLocksWithSheet=\"0\" fPrintsWithSheet=\"0\" />");
  RUrObj plain(TObjType::Oval);
  EXPECT_EQ(PartWritten([&](TXlsxDrawingWriter& d) { d.WriteClientData(&plain); }), "<xdr:clientData />");

  // Objects that are not written leave nothing, not even their alternate content.
  const auto dropdown = Object(TObjType::ComboBox, [](RUrObj& u, TEscherOPTRecord&) {
    // The second flag marks the object as a control, the sort that may need alternate content
    // around it. The special dropdown must be refused before any such wrapper is opened.
    u.SpecialDropdown = u.ActiveXOrFormControlOrCameraOrOle = true;
  });
  EXPECT_EQ(PartWritten([&](TXlsxDrawingWriter& d) {
              d.WriteOneActualDrawing(anchor(TVevAnchorType::MoveAndResize, TCellAnchorType::TwoCell),
                                      TSheetType::Worksheet, *dropdown, sizes);
            }),
            "");
}

namespace {

// A package whose one sheet refers to drawing1.xml, written for the given drawing.
std::vector<uint8_t> Package(const TDrawing& drawing) {
  // Builds the smallest workbook that can carry a drawing, with the workbook and sheet XML written
  // by hand. The relationship ids in that raw XML must therefore be kept in step with the numbers
  // passed to the calls.
  TMemoryStream s;
  {
    const TOpenXmlNamespaces& ns = TOpenXmlNamespaces::GetNamespaces(false);
    TOpenXmlWriter w(&s, true, ns);
    w.CreatePart(OpenXmlUri::Workbook, u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
    // Links the package root to the workbook part just created. The part has to be created first,
    // since the call names only the source of the relationship and not its target.
    w.CreateRelationshipFromUri(u"/", ns.OfficeDocumentRelType, 1);
    w.WriteStartDocument(u"workbook", true);
    w.WriteRaw(u"<sheets><sheet name=\"S1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>");
    w.WriteEndDocument();
    const std::u16string sheet = u"/xl/worksheets/sheet1.xml";
    w.CreatePart(sheet, u"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
    // The 1 becomes rId1, the id by which the raw workbook XML above refers to this sheet.
    w.CreateRelationshipFromUri(OpenXmlUri::Workbook, ns.WorksheetRelType, 1);
    w.WriteStartDocument(u"worksheet", true);
    // The rId2 here has to agree with the 2 passed to WriteDrawing below; otherwise the sheet
    // would point at a relationship that does not exist.
    w.WriteRaw(u"<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData><drawing r:id=\"rId2\"/>");
    w.WriteEndDocument();
    TThemeRecord theme;
    TXlsxDrawingWriter d(w, theme, 1);
    TFakeSizes sizes;
    d.InitImages();
    d.WriteDrawing(2, TSheetType::Worksheet, drawing, sizes, 1, sheet);
    d.WriteTheme(false);
    // Closing finishes the ZIP container. The bytes are copied only after the writer has gone out
    // of scope, so the copy is a complete package.
    w.Close();
  }
  return std::vector<uint8_t>(s.Memory().begin(), s.Memory().end());
}

} // namespace

// Checks the drawing part from three sides: through the library's own reader, by looking at the
// package bytes, and with independent programs where they are installed.
TEST(DrawingPartTest, PartRelatedFromItsSheetAndReadElsewhere) {
  // A drawing whose objects are all left out still makes a valid part.
  TDrawing drawing;
  drawing.AddObject(Object(TObjType::Chart));
  const std::vector<uint8_t> package = Package(drawing);
  {
    TMemoryStream s(package);
    bool strict = false, macro, tmpl;
    TOpenXmlReader r(s, true, nullptr, u"t.xlsx", 0, false, true, strict);
    r.SelectWorkbook(macro, tmpl);
    // Finds the part by following the drawing relationship from the sheet, not by its name, so a
    // wrong or absent relationship fails here even if the part itself is in the package.
    const std::vector<uint8_t> part =
        r.GetPart(u"/xl/worksheets/sheet1.xml", TOpenXmlNamespaces::GetNamespaces(false).DrawingRelType, 0, 0);
    const std::string text(part.begin(), part.end());
    EXPECT_NE(text.find("<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""),
              std::string::npos)
        << text;
    // With the capital A this one search covers twoCellAnchor, oneCellAnchor and absoluteAnchor.
    EXPECT_EQ(text.find("Anchor"), std::string::npos);
  }
  // ZIP keeps entry names uncompressed in its headers, so a search of the raw bytes is enough to
  // show that both parts exist.
  const std::string zip(package.begin(), package.end());
  EXPECT_NE(zip.find("xl/drawings/drawing1.xml"), std::string::npos);
  EXPECT_NE(zip.find("xl/worksheets/_rels/sheet1.xml.rels"), std::string::npos);

  // A chart frame, whose XML the drawing model does not keep yet, stops the save instead of
  // writing a broken anchor.
  drawing.AddObject(Object(TObjType::Chart, [](RUrObj& u, TEscherOPTRecord&) { u.XlsxChart = true; }));
  // The error has to come out of Package itself, since WriteDrawing runs inside it.
  EXPECT_EQ(XlsErrorOf([&] { Package(drawing); }), XlsErr::ErrInternal);

  // Independent readers open the package.
  namespace fs = std::filesystem;
  // The process id keeps test runs that go on at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("drawing-part-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // A new drawing is needed because the first one now holds the chart frame that stops the save.
  TDrawing empty;
  empty.AddObject(Object(TObjType::Chart));
  {
    const std::vector<uint8_t> bytes = Package(empty);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // another program opens the file.
    std::ofstream(dir / "d.xlsx", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
  }
  const std::string file = (dir / "d.xlsx").string();
  if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) {
    MORVAINE_SKIP_MISSING() << "python3-openpyxl missing";
  } else {
    // A failed load or a failed assertion ends Python with a nonzero status, so the status covers
    // both the opening of the file and the value of A1.
    EXPECT_EQ(std::system(("/usr/bin/python3 -c 'import openpyxl,sys; "
                           "assert openpyxl.load_workbook(sys.argv[1]).active[\"A1\"].value == 1' '" + file + "'")
                              .c_str()),
              0);
  }
  if (std::system("command -v soffice >/dev/null 2>&1") == 0) {
    // Without an output directory the converter writes to the current one, hence the cd, which
    // puts d.csv next to the input. A profile of its own keeps the run apart from a user's
    // settings or an instance already open, and the time limit stops a hanging conversion from
    // blocking the tests.
    const std::string command = "cd '" + dir.string() + "' && timeout 180 soffice -env:UserInstallation=file://" +
                                dir.string() + "/profile --headless --convert-to csv '" + file + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir / "d.csv");
    std::string line;
    std::getline(in, line);
    // A1 is the only cell, so the first CSV line is just its value.
    EXPECT_EQ(line, "1");
  } else {
    MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  }
  fs::remove_all(dir);
}

namespace {

// The XML of a drawing part written by body, and its relationships, as Python's zipfile reads them
// from the package.
std::pair<std::string, std::string> PartAndRelationships(const std::function<void(TXlsxDrawingWriter&)>& body,
                                                         bool strict = false) {
  // Unlike PartWritten, this needs a real package, because relationships are stored in a separate
  // entry beside the part. Reading goes through Python so that the result does not depend on the
  // library's own reader.
  TMemoryStream s;
  TThemeRecord record;
  {
    TOpenXmlWriter w(&s, true, TOpenXmlNamespaces::GetNamespaces(strict));
    w.CreatePart(u"/xl/drawings/drawing1.xml", u"application/vnd.openxmlformats-officedocument.drawing+xml");
    TDefaultPrefixScope prefix(w, u"xdr");
    TXlsxDrawingWriter d(w, record, 1);
    body(d);
    w.Close();
  }
  // The directory must outlive both calls of read below, which open the file from another process.
  morvaine::test::TTempDir temp;
  const std::filesystem::path file = temp.Path / "p.zip";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(s.Memory().data()), static_cast<std::streamsize>(s.Memory().size()));
  // An entry that is not in the package reads as an empty string, so a part without relationships
  // is no error. Decoding with utf-8-sig drops a byte order mark if there is one.
  const auto read = [&](const char* name) {
    return morvaine::test::Shell("/usr/bin/python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                                 "sys.stdout.write(z.read(sys.argv[2]).decode(\"utf-8-sig\") "
                                 "if sys.argv[2] in z.namelist() else \"\")' '" +
                                 file.string() + "' " + name)
        .Out;
  };
  return {read("xl/drawings/drawing1.xml"), read("xl/drawings/_rels/drawing1.xml.rels")};
}

} // namespace

// DrawingML counts angles in 60000ths of a degree: 30 degrees become 1800000. With one flip, -90
// is negated to 90 and written as 5400000. A rotation of 0 leaves the attribute out.
TEST(DrawingShapeTest, TransformRotationAgainstFlips) {
  // One flip mirrors the turn, so the part holds it negated; two flips cancel that out.
  const struct {
    double Rotation;
    int64_t Flags;
    const char* Attributes;
  } cases[] = {
      {-90, TSpFlags::FlipH, " rot=\"5400000\" flipH=\"1\""},
      {-90, TSpFlags::FlipV, " rot=\"5400000\" flipV=\"1\""},
      {30, TSpFlags::FlipH | TSpFlags::FlipV, " rot=\"1800000\" flipH=\"1\" flipV=\"1\""},
      {30, 0, " rot=\"1800000\""},
      {0, TSpFlags::FlipH, " flipH=\"1\""},
  };
  for (const auto& c : cases) {
    // Each case gets a new shape, so no flip or rotation carries over from the one before.
    TShapeFixture shape(1, c.Flags);
    shape.Opt->SetInt1616Property(4, 0, c.Rotation);
    EXPECT_EQ(PartWritten([&](TXlsxDrawingWriter& d) { d.WriteXfrm(*shape.Opt, {}); }),
              std::string("<xdr:xfrm") + c.Attributes +
                  "><a:off x=\"0\" y=\"0\" /><a:ext cx=\"0\" cy=\"0\" /></xdr:xfrm>")
        << c.Rotation << " " << c.Flags;
  }
  // A group's transform gives its own bounds as the children's coordinate space.
  TShapeFixture group(0);
  // The bounds are left, top, right and bottom, while the XML wants a size: 110 - 10 = 100 wide
  // and 70 - 20 = 50 high.
  EXPECT_EQ(PartWritten([&](TXlsxDrawingWriter& d) { d.WriteXfrm(*group.Opt, {10, 20, 110, 70}); }),
            "<xdr:xfrm><a:off x=\"10\" y=\"20\" /><a:ext cx=\"100\" cy=\"50\" /><a:chOff x=\"10\" y=\"20\" />"
            "<a:chExt cx=\"100\" cy=\"50\" /></xdr:xfrm>");
}

TEST(DrawingShapeTest, NonVisualPropertiesAndHyperlinks) {
  TShapeFixture shape(1);
  RUrObj rectangle(TObjType::Rectangle);
  // No stored name: the type name and the shape id.
  EXPECT_EQ(PartWritten([&](TXlsxDrawingWriter& d) { d.WriteCNvPr(*shape.Opt, rectangle); }),
            "<xdr:cNvPr id=\"1025\" name=\"Rectangle 1025\" />");

  // A form control with a link: hidden in a transitional package, its compatibility extension in
  // the one extension list after the hyperlink; a strict package has neither. The links take
  // relationship numbers above the three pictures of the picture stores.
  RUrObj button(TObjType::Button);
  shape.Opt->Set_ShapeName(u"Go");
  shape.Opt->SetHlinkClick(TDrawingHyperlink::Create(u"https://example.com/a?b&c", u"", u"tip", u"", false, true, false));
  const auto [part, rels] = PartAndRelationships([&](TXlsxDrawingWriter& d) {
    // The counter holds the last number taken, so the two links get rId4 and rId5.
    d.RelationshipCounter = 3;
    d.WriteCNvPr(*shape.Opt, button);
    // This target begins with # and stays inside the workbook, so its relationship below has no
    // external target mode, unlike the web address.
    d.WriteDrawingHLink(u"hlinkHover", TDrawingHyperlink::Create(u"#Sheet1!A1", u"", u"", u"", false, true, false));
  });
  // The order of the children matters, as the schema wants the extension list after the hyperlink.
  // The spid in the extension is built from the same shape id, 1025, as the id attribute.
  EXPECT_NE(part.find("<xdr:cNvPr id=\"1025\" name=\"Go\" hidden=\"1\"><a:hlinkClick "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:id=\"rId4\" "
                      "tooltip=\"tip\" /><a:extLst><a:ext uri=\"{63B3BB69-23CF-44E3-9099-C40C66FF867C}\"><a14:compatExt "
                      "xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\" spid=\"_x0000_s1025\" />"
                      "</a:ext></a:extLst></xdr:cNvPr><a:hlinkHover "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:id=\"rId5\" />"),
            std::string::npos)
      << part;
  EXPECT_NE(rels.find("Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                      "hyperlink\" Target=\"https://example.com/a?b&amp;c\" TargetMode=\"External\""),
            std::string::npos)
      << rels;
  EXPECT_NE(rels.find("Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                      "hyperlink\" Target=\"#Sheet1!A1\" />"),
            std::string::npos)
      << rels;
  // The same shape and button are written again with only the strict flag changed, so any
  // difference comes from the package kind.
  const std::string strict = PartAndRelationships([&](TXlsxDrawingWriter& d) { d.WriteCNvPr(*shape.Opt, button); },
                                                  true)
                                 .first;
  EXPECT_EQ(strict.find("hidden"), std::string::npos);
  EXPECT_EQ(strict.find("compatExt"), std::string::npos);
}

TEST(DrawingShapeTest, TextBodies) {
  TShapeFixture shape(202);
  // No kept text and no text object: no text body at all.
  EXPECT_EQ(PartWritten([&](TXlsxDrawingWriter& d) { d.WriteTxBody(nullptr, *shape.Opt, false, false); }), "");

  // A text object centred, with the default margins; its first paragraph takes the alignment.
  TTXO txo;
  // Plain text of a text object goes into a single run: the markup characters are escaped and the
  // line feed stays as it is. In the kept rich text further down, a run holding only a line feed
  // becomes a break element instead.
  txo.Text = u"A & <b>\nline two";
  // Horizontal code 2 comes out as algn="ctr" on the paragraph, and vertical code 3 as anchor="b"
  // on the body.
  txo.SetHAlignCode(2);
  txo.SetVAlignCode(3);
  shape.Opt->SetBoolProperty(191, 0x00080008, false, true);
  EXPECT_EQ(PartWritten([&](TXlsxDrawingWriter& d) { d.WriteTxBody(&txo, *shape.Opt, false, false); }),
            "<xdr:txBody><a:bodyPr anchor=\"b\" anchorCtr=\"0\" lIns=\"18288\" tIns=\"22860\" rIns=\"0\" bIns=\"0\" "
            "wrap=\"square\" /><a:p><a:pPr algn=\"ctr\" /><a:r><a:t>A &amp; &lt;b&gt;\nline two</a:t></a:r></a:p>"
            "</xdr:txBody>");

  // Kept DrawingML text: paragraphs, runs, line breaks and run properties that differ from empty.
  TDrawingTextProperties bold;
  // Sizes are in hundredths of a point, so 1100 is 11 points. The baseline is a fraction here and
  // is written in 100000ths: 0.3 gives 30000.
  bold.Attributes.Size = 1100;
  bold.Attributes.Bold = true;
  bold.Attributes.Baseline = 0.3;
  TDrawingParagraphProperties flush;
  // A margin of 0 is a set value and differs from no margin at all, so marL="0" has to appear in
  // the result.
  flush.MarL = 0;
  shape.Opt->SetTextExt(std::make_shared<TDrawingRichString>(std::vector<TDrawingTextParagraph>{
      TDrawingTextParagraph::Create({TDrawingTextRun::Create(u"x", bold), TDrawingTextRun::Create(u"\n", {}),
                                     TDrawingTextRun::Create(u"y", {})},
                                    flush, {})}));
  // There is no text object in this case to give the vertical alignment, so it comes from the
  // shape's own property, where 1 is written as anchor="ctr".
  shape.Opt->SetIntProperty(0x87, 1);
  shape.Opt->SetBoolProperty(191, ~uint32_t{0x00080008}, true, false);
  EXPECT_EQ(PartWritten([&](TXlsxDrawingWriter& d) { d.WriteTxBody(nullptr, *shape.Opt, false, false); }),
            "<xdr:txBody><a:bodyPr anchor=\"ctr\" anchorCtr=\"0\" wrap=\"square\" /><a:p><a:pPr marL=\"0\" />"
            "<a:r><a:rPr sz=\"1100\" b=\"1\" baseline=\"30000\" /><a:t>x</a:t></a:r><a:br /><a:r><a:t>y</a:t></a:r>"
            "</a:p></xdr:txBody>");
}

TEST(DrawingShapeTest, Geometry) {
  // No geometry: a rectangle preset; a preset keeps its adjust values as guides.
  EXPECT_EQ(PartWritten([&](TXlsxDrawingWriter& d) { d.WriteGeom(nullptr); }),
            "<a:prstGeom prst=\"rect\"><a:avLst /></a:prstGeom>");
  IShapeGeomPtr preset = TShapeGeom_Create(u"roundRect");
  // The guide holds a constant, which is written as the formula "val 18750" under the name adj.
  preset->AvList().Add(std::make_shared<TShapeGuide>(u"adj", std::make_unique<TShapeVal>(18750)));
  EXPECT_EQ(PartWritten([&](TXlsxDrawingWriter& d) { d.WriteGeom(preset); }),
            "<a:prstGeom prst=\"roundRect\"><a:avLst><a:gd name=\"adj\" fmla=\"val 18750\" /></a:avLst></a:prstGeom>");

  // A custom geometry writes its empty lists; a path's default fill is written, stroke only when off.
  IShapeGeomPtr custom = TShapeGeom_Create(u"");
  auto path = std::make_unique<TShapePath>();
  path->Width = 10;
  path->Height = 20;
  path->Stroke = false;
  // The expected path has no extrusionOk attribute, since true is what a reader assumes when it is
  // absent.
  path->ExtrusionOk = true;
  // A guide made only to hold a number. In a point it is written as the number itself, not as a
  // reference to a named guide.
  const auto literal = [](double v) { return std::make_shared<TShapeGuide>(u"", std::make_unique<TShapeVal>(v)); };
  path->Actions.push_back(std::make_unique<TShapeActionMoveTo>(TShapePoint{literal(0), literal(0)}));
  path->Actions.push_back(std::make_unique<TShapeActionLineTo>(TShapePoint{literal(10), literal(20)}));
  path->Actions.push_back(std::make_unique<TShapeActionClose>());
  // The list takes over the path, so all its fields and actions have to be set before this line.
  custom->PathList().Add(std::move(path));
  EXPECT_EQ(PartWritten([&](TXlsxDrawingWriter& d) { d.WriteGeom(custom); }),
            "<a:custGeom><a:avLst /><a:gdLst /><a:ahLst /><a:cxnLst /><a:pathLst><a:path w=\"10\" h=\"20\" "
            "fill=\"norm\" stroke=\"0\"><a:moveTo><a:pt x=\"0\" y=\"0\" /></a:moveTo><a:lnTo><a:pt x=\"10\" y=\"20\" />"
            "</a:lnTo><a:close /></a:path></a:pathLst></a:custGeom>");
}

TEST(DrawingShapeTest, FreeformGeometryFromVerticesAndSegments) {
  TShapeFixture shape(0);
  // Three points of two 16-bit values (element size 0xFFF0) in a 100 x 50 space.
  shape.Opt->SetByteArrayProperty(0x145, {3, 0, 3, 0, 0xF0, 0xFF, 0, 0, 0, 0, 100, 0, 0, 0, 100, 0, 50, 0});
  // Move, two lines, close, end.
  shape.Opt->SetByteArrayProperty(0x146, {5, 0, 5, 0, 2, 0, 0x00, 0x40, 0x02, 0x00, 0x01, 0x60, 0x00, 0x80, 0x00, 0xAA});
  // These two properties give the extent of the coordinate space and come out as the path's w and
  // h.
  shape.Opt->SetIntProperty(0x142, 100);
  shape.Opt->SetIntProperty(0x143, 50);
  // Both arrays start with a six-byte header of three little-endian words, the first being the
  // element count. The vertices after it read as (0,0), (100,0) and (100,50). The move takes the
  // first, and the segment 0x0002 takes one vertex for each of its two lines.
  EXPECT_EQ(PartWritten([&](TXlsxDrawingWriter& d) { d.WriteGeom(TXlsxDrawingWriter::GetFreeformGeom(*shape.Opt)); }),
            "<a:custGeom><a:avLst /><a:gdLst /><a:ahLst /><a:cxnLst /><a:pathLst><a:path w=\"100\" h=\"50\" "
            "fill=\"none\"><a:moveTo><a:pt x=\"0\" y=\"0\" /></a:moveTo><a:lnTo><a:pt x=\"100\" y=\"0\" /></a:lnTo>"
            "<a:lnTo><a:pt x=\"100\" y=\"50\" /></a:lnTo><a:close /></a:path></a:pathLst></a:custGeom>");
  // Segments asking for more vertices than there are, or an array shorter than its header says,
  // give no geometry (the save refuses such a shape).
  shape.Opt->SetByteArrayProperty(0x146, {1, 0, 1, 0, 2, 0, 0x04, 0x00});
  // The single segment 0x0004 asks for four line points, but the vertex array holds three.
  EXPECT_EQ(TXlsxDrawingWriter::GetFreeformGeom(*shape.Opt), nullptr);
  // The header announces nine vertices of two 16-bit values, 36 bytes in all, and only two bytes
  // follow it.
  shape.Opt->SetByteArrayProperty(0x145, {9, 0, 9, 0, 0xF0, 0xFF, 0, 0});
  EXPECT_EQ(TXlsxDrawingWriter::GetFreeformGeom(*shape.Opt), nullptr);
}

TEST(DrawingShapeTest, PictureFillOfAShapeTakesItsStoreNumber) {
  TShapeFixture shape(1);
  // The 16 bytes are four for each pixel of a 2 x 2 image. Adding the picture also enters it in
  // the group's store, which the count below confirms.
  shape.Opt->AddBlip(0x186, BuiltInImageCodec().EncodePng(TDecodedImage{2, 2, std::vector<uint8_t>(16, 0x40)}));
  shape.Opt->SetIntProperty(0x180, 2); // a texture
  // Numbers taken from the counter start above the picture stores (a workbook without drawing
  // groups has none).
  EXPECT_EQ(shape.Group.PictureCount(), 1);
  EXPECT_EQ(TWorkbook(nullptr).FullDrawingCount(), 0);
  // No counter is set here, so rId1 and image1.png both come from the picture's place in the
  // store, which is 1.
  const auto [part, rels] = PartAndRelationships([&](TXlsxDrawingWriter& d) { d.WriteSpPr(*shape.Opt); });
  EXPECT_NE(part.find("<a:blipFill rotWithShape=\"1\"><a:blip "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:embed=\"rId1\" />"),
            std::string::npos)
      << part;
  // The target is relative to the folder of the drawing part, xl/drawings, and so leads to
  // xl/media/image1.png.
  EXPECT_NE(rels.find("Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                      "Target=\"../media/image1.png\""),
            std::string::npos)
      << rels;
}
