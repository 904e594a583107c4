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
#include "../drawing/FakeSizes.h"
#include "MissingRequirement.h"
#include "runtime/Stream.h"
#include "sarvex/chart/XlsxDrawingWriter.h"
#include "sarvex/xlsx/OpenXmlReader.h"

using namespace sarvex;
using namespace sarvex::test;
using morvaine::runtime::TMemoryStream;

namespace {

// The raw pointer is taken before the object moves into its record. Moving a unique_ptr leaves the
// heap object where it is, so the pointer stays valid while the returned record lives.
std::unique_ptr<TEscherOPTRecord> Object(int32_t type, const std::function<void(RUrObj&, TEscherOPTRecord&)>& set = {},
                                         const TClientAnchor& anchor = TClientAnchor()) {
  auto obj = std::make_unique<RUrObj>(type);
  RUrObj* o = obj.get();
  auto opt = std::make_unique<TEscherOPTRecord>(anchor, std::move(obj));
  // The setter runs last, when both object and record exist, so one lambda can change either. An
  // empty std::function would throw if called, hence the test.
  if (set) set(*o, *opt);
  return opt;
}

// Returns the exact bytes the body writes, with no document start around them, so tests can
// compare whole fragments and expect an empty string when nothing is written. The xdr prefix scope
// is open while the body runs, which gives the elements their prefix.
std::string Written(const std::function<void(TXlsxDrawingWriter&)>& body) {
  TMemoryStream s;
  TThemeRecord record;
  {
    TOpenXmlWriter w(nullptr, true, TOpenXmlNamespaces::GetNamespaces(false));
    w.CreatePart(s, false);
    TDefaultPrefixScope prefix(w, u"xdr");
    TXlsxDrawingWriter d(w, record, 1);
    body(d);
    // The stream is declared outside this block and read after it, so the writer is flushed and
    // destroyed before its bytes are copied.
    w.Flush();
  }
  return std::string(reinterpret_cast<const char*>(s.Memory().data()), s.Memory().size());
}

} // namespace

// Each row builds one object and asks whether it is saved on that kind of sheet. Some rows differ
// in a single input to pin one rule: a comment is refused normally but written in strict mode,
// while type 15 is refused even in strict mode. A picture with ActiveX data is refused with its
// blip alone, and accepted once it also has related parts and a zero shape id.
TEST(DrawingPartTest, WhichObjectsAreWritten) {
  using S = TSheetType;
  const auto blip = [](RUrObj&, TEscherOPTRecord& o) { o.Blip = true; };
  const struct {
    int32_t Type;
    std::function<void(RUrObj&, TEscherOPTRecord&)> Set;
    S Sheet;
    bool Strict;
    // The expected answer. Inside this struct the name hides the helper function Written.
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
    // The record owns the object, so it is kept in a variable while both pointers are passed on.
    const auto opt = Object(c.Type, c.Set);
    EXPECT_EQ(TXlsxDrawingWriter::DrawingMustBeSaved(c.Sheet, opt->GetObj(), opt.get(), c.Strict), c.Written)
        << c.Type << " " << static_cast<int>(c.Sheet);
  }
  // With neither object nor record the answer is false, not a failure.
  EXPECT_FALSE(TXlsxDrawingWriter::DrawingMustBeSaved(S::Worksheet, nullptr, nullptr, false));

  // A sheet gets a part only for an object that is written.
  EXPECT_FALSE(TXlsxDrawingWriter::SheetNeedsDrawing(S::Worksheet, nullptr, true));
  TDrawing drawing;
  // An existing drawing without objects counts the same as no drawing.
  EXPECT_FALSE(TXlsxDrawingWriter::SheetNeedsDrawing(S::Worksheet, &drawing, false));
  // This and the next two objects are each refused on a normal worksheet, for different reasons: a
  // special dropdown, a chart without XLSX content and a comment.
  drawing.AddObject(Object(TObjType::ComboBox, [](RUrObj& u, TEscherOPTRecord&) { u.SpecialDropdown = true; }));
  drawing.AddObject(Object(TObjType::Chart));
  drawing.AddObject(Object(TObjType::Comment));
  EXPECT_FALSE(TXlsxDrawingWriter::SheetNeedsDrawing(S::Worksheet, &drawing, false));
  // Strict mode changes the answer through the comment, as the table above has it written there.
  EXPECT_TRUE(TXlsxDrawingWriter::SheetNeedsDrawing(S::Worksheet, &drawing, true));
  drawing.AddObject(Object(TObjType::Oval));
  // The oval comes fourth, so the search has to go past three refused objects, and one accepted
  // object is enough.
  EXPECT_TRUE(TXlsxDrawingWriter::SheetNeedsDrawing(S::Worksheet, &drawing, false));
  // The same four objects give no part on a dialog sheet, so the sheet type has to be passed on to
  // the check of each object.
  EXPECT_FALSE(TXlsxDrawingWriter::SheetNeedsDrawing(S::Dialog, &drawing, false));
}

// Checks which kind of element an object gets inside its anchor. Flags can outweigh the type: a
// picture with a blip is a Picture, but OleObject turns it into a ControlShape and WebExtension
// into a WebExtension. A chart without XLSX content gives None, in line with its refusal in the
// test above.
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
      {TObjType::Picture, [](RUrObj& u, TEscherOPTRecord& o) { o.Blip = true, u.OleObject = true; }, C::ControlShape},
      {TObjType::Picture, [](RUrObj& u, TEscherOPTRecord& o) { o.Blip = true, u.WebExtension = true; }, C::WebExtension},
      {TObjType::Button, {}, C::ControlShape},
      {TObjType::ComboBox, {}, C::ControlShape},
      {TObjType::EditBox, {}, C::OfficeDrawing},
      {TObjType::Text, {}, C::OfficeDrawing},
      {TObjType::Chart, [](RUrObj& u, TEscherOPTRecord&) { u.XlsxChart = true; }, C::GraphicFrame},
      {TObjType::Comment, {}, C::CommentShape},
      {TObjType::Chart, {}, C::None},
  };
  // The temporary record lives until the end of the full expression, so the reference passed here
  // is valid during the call.
  for (const auto& c : cases)
    EXPECT_EQ(TXlsxDrawingWriter::ObjectChoice(TSheetType::Worksheet, *Object(c.Type, c.Set), true), c.Choice) << c.Type;
}

TEST(DrawingPartTest, AnchorsAndClientData) {
  TFakeSizes sizes;
  // 0-based B2 + half a column and a fifth of a row to D5; made 1-based as the part writer does.
  const auto anchor = [](TVevAnchorType type, TCellAnchorType kind) {
    // The arguments run row, row offset, column, column offset for each corner. Offsets are
    // fractions of a cell: 512 of 1024 is half of a 56 pixel column, 28 pixels, and 51 of 256 is
    // about 4 pixels of a 20 pixel row. Inc makes the indexes 1-based, and the writer has to take
    // that back, as the expected XML starts at column 1 and row 1 again.
    TClientAnchor a = TClientAnchor(type, 1, 51, 1, 512, 4, 0, 3, 0).Inc();
    a.CellAnchorType = kind;
    return a;
  };
  // Offsets are in EMU at 9525 to the pixel: 28 pixels give 266700 and 4 pixels give 38100.
  const std::string from = "<xdr:from><xdr:col>1</xdr:col><xdr:colOff>266700</xdr:colOff><xdr:row>1</xdr:row>"
                           "<xdr:rowOff>38100</xdr:rowOff></xdr:from>";
  const std::string to = "<xdr:to><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>4</xdr:row>"
                         "<xdr:rowOff>0</xdr:rowOff></xdr:to>";
  const auto start = [&](TVevAnchorType type, TCellAnchorType kind) {
    return Written([&](TXlsxDrawingWriter& d) {
      // Client data follows only when the start was written, so a refused anchor gives an empty
      // string. The anchor is left open, which is why the expected texts have no closing tag.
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
  // Position and size replace both cell markers. In EMU, 84 pixels are 800100, 56 are 533400 and
  // 24 are 228600.
  EXPECT_EQ(start(TVevAnchorType::MoveAndResize, TCellAnchorType::Absolute),
            "<xdr:absoluteAnchor><xdr:pos x=\"800100\" y=\"228600\" /><xdr:ext cx=\"800100\" cy=\"533400\" />"
            "<xdr:clientData />");
  // No start element exists for this value, so the call must return false; a true result would let
  // the client data through.
  EXPECT_EQ(start(TVevAnchorType::MoveAndResize, static_cast<TCellAnchorType>(7)), "");

  RUrObj loose(TObjType::Oval);
  // Both attributes default to true in the format, so they appear only when the object turns them
  // off.
  loose.Locked = false;
  loose.Printable = false;
  EXPECT_EQ(Written([&](TXlsxDrawingWriter& d) { d.WriteClientData(&loose); }),
            "<xdr:clientData fLocksWithSheet=\"0\" fPrintsWithSheet=\"0\" />");
  RUrObj plain(TObjType::Oval);
  // A default object gives the same bare element as the null object used for the anchors above.
  EXPECT_EQ(Written([&](TXlsxDrawingWriter& d) { d.WriteClientData(&plain); }), "<xdr:clientData />");

  // Objects that are not written leave nothing, not even their alternate content.
  const auto dropdown = Object(TObjType::ComboBox, [](RUrObj& u, TEscherOPTRecord&) {
    // The second flag asks for alternate content, so the test shows that the refusal is decided
    // before any wrapper is opened.
    u.SpecialDropdown = u.ActiveXOrFormControlOrCameraOrOle = true;
  });
  EXPECT_EQ(Written([&](TXlsxDrawingWriter& d) {
              d.WriteOneActualDrawing(anchor(TVevAnchorType::MoveAndResize, TCellAnchorType::TwoCell),
                                      TSheetType::Worksheet, *dropdown, sizes);
            }),
            "");
}

namespace {

// A package whose one sheet refers to drawing1.xml, written for the given drawing.
std::vector<uint8_t> Package(const TDrawing& drawing) {
  TMemoryStream s;
  {
    const TOpenXmlNamespaces& ns = TOpenXmlNamespaces::GetNamespaces(false);
    TOpenXmlWriter w(&s, true, ns);
    w.CreatePart(OpenXmlUri::Workbook, u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
    w.CreateRelationshipFromUri(u"/", ns.OfficeDocumentRelType, 1);
    w.WriteStartDocument(u"workbook", true);
    // The rId1 here has to match the id 1 given to the worksheet relationship below.
    w.WriteRaw(u"<sheets><sheet name=\"S1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>");
    w.WriteEndDocument();
    // One name serves both to create the sheet part and to hang the drawing relationship on it.
    const std::u16string sheet = u"/xl/worksheets/sheet1.xml";
    w.CreatePart(sheet, u"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
    w.CreateRelationshipFromUri(OpenXmlUri::Workbook, ns.WorksheetRelType, 1);
    w.WriteStartDocument(u"worksheet", true);
    // The rId2 has to match the 2 passed first to WriteDrawing, or the sheet would point at a
    // relationship that does not exist.
    w.WriteRaw(u"<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData><drawing r:id=\"rId2\"/>");
    w.WriteEndDocument();
    TThemeRecord theme;
    TXlsxDrawingWriter d(w, theme, 1);
    TFakeSizes sizes;
    d.InitImages();
    d.WriteDrawing(2, TSheetType::Worksheet, drawing, sizes, 1, sheet);
    d.WriteTheme(false);
    // A zip archive ends with its directory, so the writer is closed before the bytes are copied
    // out.
    w.Close();
  }
  return std::vector<uint8_t>(s.Memory().begin(), s.Memory().end());
}

} // namespace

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
    // The part is looked up from the sheet by relationship type, not by its own name, so finding
    // it proves the link as well as the content.
    const std::vector<uint8_t> part =
        r.GetPart(u"/xl/worksheets/sheet1.xml", TOpenXmlNamespaces::GetNamespaces(false).DrawingRelType, 0, 0);
    const std::string text(part.begin(), part.end());
    EXPECT_NE(text.find("<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""),
              std::string::npos)
        << text;
    // One search covers twoCellAnchor, oneCellAnchor and absoluteAnchor.
    EXPECT_EQ(text.find("Anchor"), std::string::npos);
  }
  const std::string zip(package.begin(), package.end());
  // Zip entry names are stored uncompressed, so they can be found in the raw bytes.
  EXPECT_NE(zip.find("xl/drawings/drawing1.xml"), std::string::npos);
  EXPECT_NE(zip.find("xl/worksheets/_rels/sheet1.xml.rels"), std::string::npos);

  // A chart frame, whose XML the drawing model does not keep yet, stops the save instead of
  // writing a broken anchor.
  drawing.AddObject(Object(TObjType::Chart, [](RUrObj& u, TEscherOPTRecord&) { u.XlsxChart = true; }));
  // The refused chart from above is still in the drawing; the added one is accepted for saving,
  // and so reaches the frame writer that fails.
  EXPECT_EQ(XlsErrorOf([&] { Package(drawing); }), XlsErr::ErrInternal);

  // Independent readers open the package.
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("drawing-part-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // A new drawing is needed because the first one now stops the save.
  TDrawing empty;
  empty.AddObject(Object(TObjType::Chart));
  {
    const std::vector<uint8_t> bytes = Package(empty);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // another program opens it.
    std::ofstream(dir / "d.xlsx", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
  }
  const std::string file = (dir / "d.xlsx").string();
  if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) {
    MORVAINE_SKIP_MISSING() << "python3-openpyxl missing";
  } else {
    // Python exits with a non-zero status if loading fails or A1 is not 1, the value written in
    // Package.
    EXPECT_EQ(std::system(("/usr/bin/python3 -c 'import openpyxl,sys; "
                           "assert openpyxl.load_workbook(sys.argv[1]).active[\"A1\"].value == 1' '" + file + "'")
                              .c_str()),
              0);
  }
  if (std::system("command -v soffice >/dev/null 2>&1") == 0) {
    // The conversion writes d.csv to the current directory, hence the cd. A profile inside the
    // test directory keeps the run apart from the user's own, and the timeout turns a hang into a
    // failed status.
    const std::string command = "cd '" + dir.string() + "' && timeout 180 soffice -env:UserInstallation=file://" +
                                dir.string() + "/profile --headless --convert-to csv '" + file + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir / "d.csv");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "1");
  } else {
    MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  }
  fs::remove_all(dir);
}
