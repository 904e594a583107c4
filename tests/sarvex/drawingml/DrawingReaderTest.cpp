// Drawing parts of XLSX sheets read into the sheet drawing: anchors, object elements, shape
// properties, style references and text bodies; hostile parts.
#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MissingRequirement.h"
#include "../xlsx/ExceptionText.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Unicode.h"
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxDrawingLoader.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/EscherBlip.h"
#include "sarvex/drawing/EscherRecord.h"
#include "sarvex/drawing/EscherXlsxShapeRecord.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeFill.h"
#include "sarvex/drawing/ShapeOptions.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/styles/ImageCodec.h"
#include "sarvex/xlsx/PackageWriter.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_DrawingReaderTest {

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

namespace {

// Each of these is spliced into markup as it stands, so the text must match what the reader
// compares against character for character; a typo would look like an unknown element and not like
// a test error.
const std::string RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string XdrNs = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
const std::string DmlNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
// UTF-16, unlike the three above, because it goes to CreateRelationship as a relationship type and
// not into markup.
const std::u16string ImageRel = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// Adds one part holding the given bytes unchanged. The caller still has to close the writer, and
// the length must fit an int32_t.
void Part(TPackageWriter& p, std::u16string_view name, std::u16string_view type, const std::string& bytes) {
  auto part = p.CreatePart(name, type);
  part->GetStream().Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Encodes a picture of 2 by 2 pixels with four bytes each, hence the 16 bytes, all set to shade.
// Two shades give two different pictures, so image1 and image2 cannot be merged for having equal
// content.
std::string Png(uint8_t shade) {
  TDecodedImage image{2, 2, std::vector<uint8_t>(16, shade)};
  const std::vector<uint8_t> png = BuiltInImageCodec().EncodePng(image);
  return std::string(png.begin(), png.end());
}

// A one-sheet package whose sheet's drawing part holds the anchors; the drawing relates rIdImg
// and rIdImg2 to one picture and rIdOther to another. The sheet names its drawing drawings times.
TMemoryStream Package(const std::string& anchors, int drawings = 1) {
  std::string drawingElements;
  // The repeated elements carry the same id rId1, so drawings = 2 makes the sheet point twice at
  // one drawing part; there is never a second part.
  for (int i = 0; i < drawings; ++i) drawingElements += "<drawing r:id=\"rId1\"/>";
  const TOpenXmlNamespaces& ns = TOpenXmlNamespaces::GetNamespaces(false);
  TMemoryStream s;
  TPackageWriter p(s);
  Part(p, u"/xl/workbook.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" + RelNs +
           "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  // An empty source name stands for the package itself. Relationship ids are scoped to their
  // source, which is why rId1 can serve the workbook, the sheet and the drawing at once.
  p.CreateRelationship(u"", u"xl/workbook.xml", 0, ns.OfficeDocumentRelType, u"rId1");
  Part(p, u"/xl/worksheets/sheet1.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
       "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" + RelNs +
           "\"><sheetData/>" + drawingElements + "</worksheet>");
  // Targets are resolved against the folder of the source part: worksheets/sheet1.xml from
  // /xl/workbook.xml gives /xl/worksheets/sheet1.xml, and the sheet below needs ../ to reach the
  // drawings folder.
  p.CreateRelationship(u"/xl/workbook.xml", u"worksheets/sheet1.xml", 0, ns.WorksheetRelType, u"rId1");
  Part(p, u"/xl/drawings/drawing1.xml", u"application/vnd.openxmlformats-officedocument.drawing+xml",
       "<xdr:wsDr xmlns:xdr=\"" + XdrNs + "\" xmlns:a=\"" + DmlNs + "\" xmlns:r=\"" + RelNs +
           "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">" + anchors + "</xdr:wsDr>");
  p.CreateRelationship(u"/xl/worksheets/sheet1.xml", u"../drawings/drawing1.xml", 0, ns.DrawingRelType, u"rId1");
  Part(p, u"/xl/media/image1.png", u"image/png", Png(0x20));
  Part(p, u"/xl/media/image2.png", u"image/png", Png(0x80));
  p.CreateRelationship(u"/xl/drawings/drawing1.xml", u"../media/image1.png", 0, ImageRel, u"rIdImg");
  p.CreateRelationship(u"/xl/drawings/drawing1.xml", u"../media/image1.png", 0, ImageRel, u"rIdImg2");
  p.CreateRelationship(u"/xl/drawings/drawing1.xml", u"../media/image2.png", 0, ImageRel, u"rIdOther");
  // The package has to be finished before the rewind, as p still writes to s; the position then
  // goes back to 0 so that Open reads from the start.
  p.Close();
  s.SetPosition(0);
  return s;
}

// The whole read happens in the constructor, so a refused package throws from there and no object
// exists. Tests expecting a refusal therefore construct it inside a lambda, and tests watching the
// trace install their listener first.
struct TOpened {
  explicit TOpened(const std::string& anchors, bool tolerant = false, int drawings = 1) {
    Xls.XlsxReader = &BuiltInXlsxReader();
    Xls.Drawings = &BuiltInDrawings();
    // Set before Open, since it decides whether a fault found while reading is thrown or traced
    // and passed over.
    Xls.IgnoreErrorActions = tolerant;
    TMemoryStream s = Package(anchors, drawings);
    Xls.Open(s);
  }
  // Objects are counted from 1, so the first object of the sheet is Object(1).
  std::unique_ptr<TObjectProperties> Object(int32_t index) { return Xls.GetObjectProperties(index, u"", true); }
  TXlsFile Xls;
};

// The indexes are written as the file format has them, counted from 0: column 1, row 2 means cell
// B3. Nothing is range-checked, which lets a test write a row far past the sheet.
std::string Marker(const char* name, int col, int row) {
  return std::string("<xdr:") + name + "><xdr:col>" + std::to_string(col) + "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" +
         std::to_string(row) + "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:" + name + ">";
}

// Name and properties go in unescaped, so callers must pass text that is valid XML. The default
// properties contain the <a:prstGeom text that the group test searches for when it inserts a
// transform.
std::string Shape(int id, const std::string& name, const std::string& spPr = "<a:prstGeom prst=\"rect\"/>") {
  return "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"" + std::to_string(id) + "\" name=\"" + name +
         "\"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr>" + spPr + "</xdr:spPr></xdr:sp>";
}

// relId is looked up among the relationships of drawing1.xml: rIdImg, rIdImg2 and rIdOther
// resolve, and any other id leaves the picture without a part. The aspect lock written here is
// what LockAspectRatio is later checked against.
std::string Picture(int id, const std::string& relId) {
  return "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + std::to_string(id) +
         "\" name=\"Pic\"/><xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr>"
         "<xdr:blipFill><a:blip r:embed=\"" + relId + "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>"
         "<xdr:spPr><a:prstGeom prst=\"rect\"/></xdr:spPr></xdr:pic>";
}

// Attributes must start with a space, as they are joined directly to the element name. An empty
// object gives an anchor that has a place but nothing to put there. The cells run from B3 to D6.
std::string TwoCell(const std::string& object, const std::string& attributes = "") {
  return "<xdr:twoCellAnchor" + attributes + ">" + Marker("from", 1, 2) + Marker("to", 3, 5) + object +
         "<xdr:clientData/></xdr:twoCellAnchor>";
}

// Keeps the kinds in order of arrival with repeats, so a test can check for exactly one entry as
// well as for none. Declare it before its TListenerScope, so that the scope ends while the
// listener still exists.
struct TTraceCount : ISarvexTraceListener {
  void OnError(const TSarvexErrorInfo& info) override { Kinds.push_back(info.ErrorKind()); }
  std::vector<SarvexError> Kinds;
};

// Turns the outcome of f into one number: the adapter exception's own code, -2 for another
// std::exception, -1 when f returns normally. A failed comparison thus tells a wrong exception
// from a missing one.
int32_t ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ESarvexXlsAdapterException& e) {
    return static_cast<int32_t>(e.ErrorCode());
  } catch (const std::exception&) {
    return -2;
  }
  return -1;
}

// A loader on the first element of a fragment (DrawingML main as prefix "a").
struct TFragment {
  explicit TFragment(const std::string& xml)
      : Stream(Bytes("<w xmlns:a=\"" + DmlNs + "\">" + xml + "</w>")), Reader(Stream), Loader(Reader),
        Props(TXlsxDrawingLoader::NewObjectProperties()) {
    // The first call lands on the wrapper <w>, the second on its first child, which is where the
    // loader's Read methods expect to start.
    Reader.NextTag();
    Reader.NextTag();
  }
  // Static because the initialiser of Stream calls it before any member has been built.
  static std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
  // The order of these members matters: the reader is built on the stream and the loader on the
  // reader, and members are initialised in order of declaration and destroyed in reverse.
  TMemoryStream Stream;
  TOpenXmlReader Reader;
  TXlsxDrawingLoader Loader;
  // Shared, so that a test's helper can return the properties after the fragment with its stream
  // and reader has gone.
  std::shared_ptr<TObjectProperties> Props;
};

} // namespace

// File markers count from 0 and the resulting anchors from 1, so Marker("from", 1, 2) has to come
// back as Col1 2 and Row1 3. The absolute anchor at position 0, 0 lands in row 1, column 1.
TEST(DrawingReaderTest, AnchorsGivePlacementKindAndCells) {
  const std::string ext = "<xdr:ext cx=\"952500\" cy=\"952500\"/>";
  const struct {
    std::string Anchor;
    // When false, the loop stops after the object count, so the row, column, placement and kind of
    // that case are not compared.
    bool Added;
    int32_t Row1, Col1;
    TVevAnchorType Placement;
    TCellAnchorType Kind;
  } Cases[] = {
      {TwoCell(Shape(2, "A")), true, 3, 2, TVevAnchorType::MoveAndResize, TCellAnchorType::TwoCell},
      {TwoCell(Shape(2, "A"), " editAs=\"oneCell\""), true, 3, 2, TVevAnchorType::MoveNoResize, TCellAnchorType::TwoCell},
      {TwoCell(Shape(2, "A"), " editAs=\"absolute\""), true, 3, 2, TVevAnchorType::NoMoveNoResize, TCellAnchorType::TwoCell},
      // One-cell anchors move with their cell whatever editAs says; a "to" there is passed over.
      {"<xdr:oneCellAnchor editAs=\"absolute\">" + Marker("from", 0, 0) + Marker("to", 9, 9) + ext + Shape(2, "A") +
           "<xdr:clientData/></xdr:oneCellAnchor>",
       true, 1, 1, TVevAnchorType::MoveNoResize, TCellAnchorType::OneCell},
      {"<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/>" + ext + Shape(2, "A") + "<xdr:clientData/></xdr:absoluteAnchor>",
       true, 1, 1, TVevAnchorType::NoMoveNoResize, TCellAnchorType::Absolute},
      // No place: a missing "to", an empty extent; no object element.
      {"<xdr:twoCellAnchor>" + Marker("from", 1, 2) + Shape(2, "A") + "<xdr:clientData/></xdr:twoCellAnchor>", false,
       0, 0, {}, {}},
      {"<xdr:oneCellAnchor>" + Marker("from", 1, 2) + "<xdr:ext cx=\"0\" cy=\"952500\"/>" + Shape(2, "A") +
           "<xdr:clientData/></xdr:oneCellAnchor>",
       false, 0, 0, {}, {}},
      {TwoCell(""), false, 0, 0, {}, {}},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Anchor);
    TTraceCount trace;
    const TSarvexTrace::TListenerScope scope(trace);
    // Opened after the listener is in place, since the trace entries arise during construction.
    TOpened f(c.Anchor);
    ASSERT_EQ(f.Xls.Get_ObjectCount(), c.Added ? 1 : 0);
    if (!c.Added) continue;
    const auto props = f.Object(1);
    EXPECT_EQ(props->Anchor.Row1, c.Row1);
    EXPECT_EQ(props->Anchor.Col1, c.Col1);
    EXPECT_EQ(props->Anchor.AnchorType, c.Placement);
    EXPECT_EQ(props->Anchor.CellAnchorType, c.Kind);
    EXPECT_TRUE(trace.Kinds.empty());
  }
  // The object without a place is reported.
  TTraceCount trace;
  const TSarvexTrace::TListenerScope scope(trace);
  // Index 5 is the two-cell anchor without a "to". It refers to the table by position, so a case
  // inserted above it would shift it. The comparison with a one-element vector also demands that
  // nothing else is reported.
  TOpened f(Cases[5].Anchor);
  EXPECT_EQ(trace.Kinds, std::vector<SarvexError>{SarvexError::RecoveryDrawingObject});
}

TEST(DrawingReaderTest, PicturesShareTheStoreEntryOfTheirPart) {
  // Three pictures over two parts: rIdImg and rIdImg2 both lead to image1.png, rIdOther to
  // image2.png.
  TOpened f(TwoCell(Picture(2, "rIdImg")) + TwoCell(Picture(3, "rIdImg2")) + TwoCell(Picture(4, "rIdOther")));
  ASSERT_EQ(f.Xls.Get_ImageCount(), 3);
  const auto* drawing = dynamic_cast<const TDrawing*>(f.Xls.GetWorkbook().Sheets->Get_Item(0)->Drawing.get());
  ASSERT_NE(drawing, nullptr);
  // Two store entries for three pictures shows that sharing goes by the part and not by the
  // relationship id; keyed by id the count would be 3.
  EXPECT_EQ(drawing->Get_DwgGroupCache()->BStore->ContainedRecords->Get_Count(), 2);
  const auto props = f.Object(1);
  EXPECT_TRUE(props->LockAspectRatio);
  EXPECT_EQ(props->ShapeName, u"Pic");

  // A picture naming no part: the missing part is an error, or with errors turned off a trace
  // entry and no picture.
  EXPECT_EQ(ErrorOf([] { TOpened bad(TwoCell(Picture(2, "rIdNone"))); }), static_cast<int32_t>(XlsErr::ErrMissingPart));
  TTraceCount trace;
  const TSarvexTrace::TListenerScope scope(trace);
  // The same anchor that was refused above now opens, because the second argument turns errors
  // off. The listener must precede it to see the entry.
  TOpened tolerant(TwoCell(Picture(2, "rIdNone")), true);
  EXPECT_EQ(tolerant.Xls.Get_ImageCount(), 0);
  EXPECT_FALSE(trace.Kinds.empty());
}

TEST(DrawingReaderTest, GroupsKeepTheirMembersAndNestingIsBounded) {
  // The child offset and extent equal the group's own, so members are placed at scale 1 and their
  // coordinates need no conversion.
  const auto group = [](const std::string& members) {
    return "<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id=\"9\" name=\"G\"/><xdr:cNvGrpSpPr/></xdr:nvGrpSpPr>"
           "<xdr:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"3000\" cy=\"500\"/><a:chOff x=\"0\" y=\"0\"/>"
           "<a:chExt cx=\"3000\" cy=\"500\"/></a:xfrm></xdr:grpSpPr>" +
           members + "</xdr:grpSp>";
  };
  const auto member = [](const std::string& object) {
    // The transform of a member is read from its shape properties.
    const std::string xfrm = "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1000\" cy=\"500\"/></a:xfrm>";
    std::string with = object;
    // Replacing zero characters inserts the transform in front of the geometry, where the schema
    // wants it. The object must contain <a:prstGeom, otherwise find gives npos and replace throws.
    with.replace(with.find("<a:prstGeom"), 0, xfrm);
    return with;
  };
  // A shape, something that is no object, and a group holding a picture.
  TOpened f(TwoCell(group(member(Shape(2, "Box")) + "<xdr:extLst/>" + group(member(Picture(3, "rIdImg"))))));
  // A group counts as one object of the sheet however much it holds; the members are reached
  // through it. Type 0 below is that of the group itself.
  ASSERT_EQ(f.Xls.Get_ObjectCount(), 1);
  const auto props = f.Object(1);
  EXPECT_EQ(props->ObjectType, 0);
  // The picture sits in the inner group, so this count shows that the image search goes down
  // through nested groups and that the extLst between the members did not end the reading.
  EXPECT_EQ(f.Xls.Get_ImageCount(), 1);
  EXPECT_FALSE(f.Xls.FindObjectPath(u"Box").empty());

  std::string deep = member(Shape(2, "Deep"));
  // Wraps the shape in exactly MaxGroupDepth groups, the deepest nesting still accepted. The check
  // after it adds one group more and must be refused. The expected message spells out 64, so it
  // has to change together with the constant.
  for (int i = 0; i < TXlsxDrawingLoader::MaxGroupDepth; ++i) deep = group(deep);
  EXPECT_EQ(TOpened(TwoCell(deep)).Xls.Get_ObjectCount(), 1);
  EXPECT_EQ(sarvex::test::WhatOf([&] { TOpened bad(TwoCell(group(deep))); }),
            "Error reading Excel records. File invalid. Part /xl/drawings/drawing1.xml, element <xdr:grpSp>: groups "
            "of shapes nest more than 64 deep.");
}

TEST(DrawingReaderTest, HostileAnchorsFailCleanly) {
  // Many anchors in a small part: each read once.
  std::string many;
  // At 20 characters each these make about 2 MB of markup. The check below only asks that the real
  // anchor at the end is found, so a reader that went back over earlier anchors would show up in
  // the run time.
  for (int i = 0; i < 100000; ++i) many += "<xdr:oneCellAnchor/>";
  EXPECT_EQ(TOpened(many + TwoCell(Shape(2, "Last"))).Xls.Get_ObjectCount(), 1);
  // Each refusal names the part, the element and what is wrong with it.
  const std::string invalid = "Error reading Excel records. File invalid. Part /xl/drawings/drawing1.xml, element ";
  // Takes the column and its offset as text, unlike Marker, so that values which are no numbers or
  // carry a unit can be written.
  const auto from = [](const std::string& col, const std::string& colOff) {
    return "<xdr:twoCellAnchor><xdr:from><xdr:col>" + col + "</xdr:col><xdr:colOff>" + colOff +
           "</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>" + Marker("to", 3, 5) +
           Shape(2, "A") + "</xdr:twoCellAnchor>";
  };
  // The row limit 1048575 is the last of 1048576 rows counted from 0. An absent id is treated as
  // -1 and so shares the message of the negative one. 2e9cm is refused at the offset itself for
  // exceeding a billion units, while the plain 99999999999999999 gets past that and is refused
  // only when the anchor is placed, which is why its message names the anchor.
  const struct {
    const char* Name;
    std::string Anchor;
    std::string Error;
  } cases[] = {
      {"row past the sheet",
       "<xdr:twoCellAnchor>" + Marker("from", 1, 2000000000) + Marker("to", 3, 5) + Shape(2, "A") + "</xdr:twoCellAnchor>",
       invalid + "<xdr:row>: the marker's index 2000000000 is outside 0 to 1048575."},
      {"negative id", TwoCell(Shape(-1, "A")), invalid + "<xdr:cNvPr>: the shape id -1 is outside 0 to 2147483647."},
      {"missing id", TwoCell("<xdr:sp><xdr:nvSpPr><xdr:cNvPr name=\"A\"/></xdr:nvSpPr></xdr:sp>"),
       invalid + "<xdr:cNvPr>: the shape id -1 is outside 0 to 2147483647."},
      {"column no number", from("B", "0"),
       "\"B\" is not a valid integer value. Part /xl/drawings/drawing1.xml, element <xdr:col>, its text."},
      {"offset past a billion", from("1", "2e9cm"),
       invalid + "<xdr:colOff>: the offset \"2e9cm\" lies past a billion of its unit."},
      {"offset past the pixels", from("1", "99999999999999999"),
       invalid + "<xdr:twoCellAnchor>: its position or size of 99999999999999999 EMUs lies past the pixels a sheet "
                 "can place."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The complete text is compared, so rewording a message in the reader means changing the table
    // too.
    EXPECT_EQ(sarvex::test::WhatOf([&] { TOpened bad(c.Anchor); }), c.Error);
  }
  // A sheet naming its drawing part twice.
  EXPECT_EQ(ErrorOf([&] { TOpened bad(TwoCell(Shape(2, "A")), false, 2); }), static_cast<int32_t>(XlsErr::ErrExcelInvalid));
}

TEST(DrawingReaderTest, ChartPartsMustExistAndControlsWaitForTheirReaders) {
  // rId9 is not among the relationships Package gives the drawing, so the frame's chart cannot be
  // found.
  const std::string chart =
      "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"Chart 1\"/><xdr:cNvGraphicFramePr/>"
      "</xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm><a:graphic>"
      "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
      "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rId9\"/></a:graphicData></a:graphic>"
      "</xdr:graphicFrame>";
  // A form control's shape in a choice the reader takes; its data is in the VML part.
  const std::string control =
      "<mc:AlternateContent><mc:Choice xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\" "
      "Requires=\"a14\">" +
      TwoCell("<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"1025\" name=\"Button 1\"><a:extLst><a:ext "
              "uri=\"{63B3BB69-23CF-44E3-9099-C40C66FF867C}\"><a14:compatExt spid=\"_x0000_s1025\"/></a:ext>"
              "</a:extLst></xdr:cNvPr><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr/></xdr:sp>") +
      "</mc:Choice><mc:Fallback>" + TwoCell(Shape(3, "Fallback")) + "</mc:Fallback></mc:AlternateContent>";
  // A choice needing a namespace the reader does not know gives way to the fallback.
  const std::string unknown =
      "<mc:AlternateContent><mc:Choice xmlns:x=\"urn:unknown\" Requires=\"x\">" + TwoCell(Shape(4, "Choice")) +
      "</mc:Choice><mc:Fallback>" + TwoCell(Shape(5, "Used")) + "</mc:Fallback></mc:AlternateContent>";
  // A chart frame naming a part the package lacks.
  EXPECT_EQ(ErrorOf([&] { TOpened bad(TwoCell(chart)); }), static_cast<int32_t>(XlsErr::ErrMissingPart));
  TTraceCount trace;
  const TSarvexTrace::TListenerScope scope(trace);
  TOpened f(control + unknown);
  // One object out of four candidates: the control is dropped, its fallback is not used because
  // the choice was taken, and the unknown choice yields to its own fallback.
  ASSERT_EQ(f.Xls.Get_ObjectCount(), 1);
  // The control's data is in a legacy shape the package lacks: left out with a trace entry.
  EXPECT_EQ(std::count(trace.Kinds.begin(), trace.Kinds.end(), SarvexError::RecoveryDrawingObject), 1);
  // Each candidate has a different name, so this tells which branch was read and not merely that
  // one was.
  EXPECT_EQ(f.Object(1)->ShapeName, u"Used");
}

TEST(DrawingReaderTest, TransformsFlipAndTurn) {
  // Angles are in 60000ths of a degree, so 5400000 is 90. One flip reverses the sense of rotation
  // and gives -90; two flips cancel out and leave 90, though both flags stay set.
  const struct {
    std::string Attributes;
    double Rotation;
    bool FlipH, FlipV;
  } Cases[] = {{" rot=\"5400000\" flipH=\"1\"", -90, true, false},
               {" rot=\"5400000\" flipH=\"1\" flipV=\"1\"", 90, true, true},
               {" rot=\"5400000\"", 90, false, false},
               {"", 0, false, false}};
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Attributes);
    TFragment f("<a:xfrm" + c.Attributes + "><a:off x=\"10\" y=\"20\"/><a:ext cx=\"30\" cy=\"40\"/></a:xfrm>");
    f.Loader.ReadXfrm(*f.Props);
    const TShapeProperties& shape = *f.Props->ShapeProperties;
    EXPECT_DOUBLE_EQ(shape.ShapeOptions->As1616(TShapeOption::Rotation, 0), c.Rotation);
    // A rotation of 0 is not stored at all, so an unturned shape has a null option and not an
    // explicit zero.
    EXPECT_EQ(shape.ShapeOptions->Get_Item(TShapeOption::Rotation).IsNull(), c.Rotation == 0);
    EXPECT_EQ(shape.FlipH, c.FlipH);
    EXPECT_EQ(shape.FlipV, c.FlipV);
    // Offset and extent are kept as the numbers in the markup, with neither flip nor rotation
    // applied to them.
    EXPECT_EQ(f.Props->FallbackOffset, TDrawingPoint::Create(10, 20));
    EXPECT_EQ(f.Props->FallbackExtent, (TDrawingSize{30, 40}));
  }
}

TEST(DrawingReaderTest, ShapePropertiesAndStyleReferences) {
  const auto read = [](const std::string& spPr, const std::string& style) {
    TFragment f("<a:spPr>" + spPr + "</a:spPr><a:style>" + style + "</a:style>");
    // Properties first, then the style: the two elements follow each other in the fragment, and
    // ReadSpPr leaves the reader at the next one. The style reference also has to see a fill or
    // line already read in order to respect it.
    f.Loader.ReadSpPr(*f.Props);
    f.Loader.ReadStyle(*f.Props);
    return f.Props;
  };
  const std::string color = "<a:schemeClr val=\"accent1\"/>";
  {
    // An explicit "no fill" stays unfilled under a fill reference.
    const auto p = read("<a:noFill/>", "<a:fillRef idx=\"1\">" + color + "</a:fillRef>");
    // The fill object must exist although it is empty; that is how an explicit "no fill" is told
    // from a fill never mentioned, which the reference would supply.
    ASSERT_TRUE(p->Get_ShapeFill());
    EXPECT_FALSE(p->Get_ShapeFill()->Get_HasFill());
    EXPECT_EQ(p->Get_ShapeFill()->Get_ThemeStyle(), 0);
  }
  // Indexes count from 1 in the markup and from 0 here: 3 becomes style 2. From 1001 on they
  // select the theme's background fills, so 1001 becomes style 0 with the background flag. Index 0
  // also gives style 0 but means no fill, so only HasFill separates it from index 1.
  const struct {
    int Idx;
    int32_t ThemeStyle;
    bool Background;
  } Fills[] = {{1001, 0, true}, {3, 2, false}, {0, 0, false}};
  for (const auto& c : Fills) {
    const auto p = read("", "<a:fillRef idx=\"" + std::to_string(c.Idx) + "\">" + color + "</a:fillRef>");
    EXPECT_EQ(p->Get_ShapeFill()->Get_ThemeStyle(), c.ThemeStyle) << c.Idx;
    EXPECT_EQ(p->Get_ShapeFill()->Get_UseThemeBk(), c.Background) << c.Idx;
    EXPECT_EQ(p->Get_ShapeFill()->Get_HasFill(), c.Idx != 0) << c.Idx;
  }
  {
    // A line reference without a line; one after a line keeps the line's style.
    const auto none = read("", "<a:lnRef idx=\"0\">" + color + "</a:lnRef>");
    // As with fills, index 0 says there is no line; the border object is still created to record
    // that.
    EXPECT_FALSE(none->Get_ShapeBorder()->Get_HasLine());
    const auto p = read("<a:ln w=\"12700\"/>", "<a:lnRef idx=\"2\">" + color + "</a:lnRef><a:effectRef idx=\"2\">" +
                                                   color + "</a:effectRef><a:fontRef idx=\"minor\">" + color + "</a:fontRef>");
    EXPECT_TRUE(p->Get_ShapeBorder()->Get_HasLine());
    // The line index drops by one, from 2 to 1, while the line style read from <a:ln> is still
    // there.
    EXPECT_EQ(p->Get_ShapeBorder()->Get_ThemeStyle(), 1);
    ASSERT_TRUE(p->Get_ShapeBorder()->Get_LineStyle());
    // The effect index is kept as written, 2 staying 2, unlike the fill and line indexes.
    EXPECT_EQ(p->ShapeEffects->Get_ThemeStyle(), 2);
    EXPECT_EQ(p->ShapeProperties->ShapeThemeFont->Get_ThemeScheme(), TFontScheme::Minor);
  }
  {
    // Preset geometry with a plain adjust value; black-and-white mode; shadow-obscured flag.
    const auto p = read("<a:prstGeom prst=\"roundRect\"><a:avLst><a:gd name=\"adj\" fmla=\"val 16667\"/></a:avLst>"
                        "</a:prstGeom><a:extLst><a:ext uri=\"{53640926-AAD7-44D8-BBD7-CCE9431645EC}\"><a14:shadowObscured "
                        "xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\" val=\"1\"/></a:ext></a:extLst>",
                        "");
    EXPECT_EQ(p->ShapeProperties->ShapeType, TShapeType::RoundRectangle);
    ASSERT_TRUE(p->ShapeProperties->ShapeGeom);
    // Adjust values are rescaled from 100000ths to 21600ths: 16667 * 21600 / 100000 is 3600.07,
    // stored as 3600.
    EXPECT_EQ(p->ShapeProperties->ShapeOptions->AsLong(TShapeOption::adjustValue, 0), 3600);
    // Boolean options hold the value in the low half and a mark that it was set in the high half,
    // so true is 0x10001 and not 1.
    EXPECT_EQ(p->ShapeProperties->ShapeOptions->AsLong(TShapeOption::fshadowObscured, 0), 0x10001);
    // The markup gives no black-and-white mode, so the option must stay absent and not be filled
    // with a default.
    EXPECT_TRUE(p->ShapeProperties->ShapeOptions->Get_Item(TShapeOption::bWMode).IsNull());
  }
}

TEST(DrawingReaderTest, TextBodies) {
  const auto read = [](const std::string& body) {
    TFragment f("<a:txBody>" + body + "</a:txBody>");
    f.Loader.ReadTxBody(*f.Props);
    return f.Props;
  };
  {
    const auto p = read("<a:bodyPr anchor=\"ctr\" anchorCtr=\"1\"/><a:p><a:pPr algn=\"r\"><a:lnSpc/><a:buChar char=\"*\"/>"
                        "</a:pPr><a:r><a:rPr b=\"1\" u=\"bogus\" baseline=\"-25000\"/><a:t>One</a:t></a:r><a:br/>"
                        "<a:r><a:t>Two</a:t></a:r><a:fld type=\"slidenum\"><a:t>7</a:t></a:fld>"
                        "<a:fld type=\"datetime1\"><a:rPr i=\"1\"/><a:t>15/12/2026</a:t></a:fld>"
                        "<a:fld type=\"TxLink\"><a:t>Cell</a:t></a:fld></a:p><a:p/>");
    EXPECT_EQ(p->Get_TextProperties().VAlignment, 1);
    // The first paragraph's right alignment wins over anchorCtr="1"; the body without paragraphs
    // further down shows the value 2 that anchorCtr gives by itself.
    EXPECT_EQ(p->Get_TextProperties().HAlignment, 3);
    ASSERT_EQ(p->Text.Get_ParagraphCount(), 2);
    const TDrawingTextParagraph first = p->Text.Paragraph(0);
    // Fields keep the text they show, with its properties.
    ASSERT_EQ(first.Get_TextRunCount(), 6);
    EXPECT_EQ(first.TextRun(1).Text, u"\n");
    EXPECT_EQ(first.TextRun(3).Text, u"7");
    EXPECT_EQ(first.TextRun(4).Text, u"15/12/2026");
    EXPECT_TRUE(first.TextRun(4).TextProperties.Attributes.Italic);
    EXPECT_EQ(first.TextRun(5).Text, u"Cell");
    EXPECT_TRUE(first.TextRun(0).TextProperties.Attributes.Bold);
    // The value "bogus" is no underline style and falls back to none without spoiling the bold of
    // the same run.
    EXPECT_EQ(first.TextRun(0).TextProperties.Attributes.Underline, TDrawingUnderlineStyle::None);
    // Baseline is in 100000ths, so -25000 is -0.25, a subscript.
    EXPECT_DOUBLE_EQ(first.TextRun(0).TextProperties.Attributes.Baseline, -0.25);
    EXPECT_EQ(first.Get_ParagraphProperties().Algn, TDrawingAlignment::Right);
    // An empty paragraph is kept, as it is a blank line in the shown text.
    EXPECT_EQ(p->Text.Paragraph(1).Get_TextRunCount(), 0);
    EXPECT_TRUE(p->BodyPr->WrapText);
  }
  {
    const auto p = read("<a:bodyPr anchorCtr=\"1\" wrap=\"none\"><a:spAutoFit/></a:bodyPr>");
    EXPECT_EQ(p->Get_TextProperties().HAlignment, 2);
    // Without any paragraph the text is null and not an empty string, yet the body properties are
    // still read.
    EXPECT_TRUE(p->Text.IsNull());
    EXPECT_FALSE(p->BodyPr->WrapText);
    // Only spAutoFit, which fits the shape to its text, gives 1; normAutofit in the next check
    // gives 0.
    EXPECT_EQ(p->BodyPr->AutoFit, 1);
    EXPECT_EQ(read("<a:bodyPr><a:normAutofit/></a:bodyPr>")->BodyPr->AutoFit, 0);
  }
}

namespace {

// Walks the record tree depth first and collects matches in the order they are stored. A record is
// tested and then searched in turn if it is a container. The pointers belong to the drawing and
// are valid only while its workbook lives; the const_cast is there because the tree is reached
// through a const drawing.
void FindShapeRecords(const TEscherRecord& record, std::vector<TEscherXlsxShapeRecord*>& found) {
  if (auto* shape = dynamic_cast<const TEscherXlsxShapeRecord*>(&record))
    found.push_back(const_cast<TEscherXlsxShapeRecord*>(shape));
  if (const auto* container = dynamic_cast<const TEscherContainerRecord*>(&record))
    for (int32_t i = 0; i < container->ContainedRecords->Get_Count(); ++i)
      FindShapeRecords(*container->ContainedRecords->Get_Item(i), found);
}

} // namespace

TEST(DrawingReaderTest, KeptShapeDefinitionsOfXlsShapesAreRead) {
  const std::string path = morvaine::test::CorpusDir() + "/xls/poi-DrawingAndComments.xls";
  // The sample is optional, so its absence skips the test instead of failing it.
  if (!std::filesystem::exists(path)) MORVAINE_SKIP_MISSING() << "no sample files";
  TXlsFile xls;
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.Drawings = &BuiltInDrawings();
  xls.Open(morvaine::runtime::Utf8ToUtf16(path));
  const auto* drawing = dynamic_cast<const TDrawing*>(xls.GetWorkbook().Sheets->Get_Item(0)->Drawing.get());
  // Both are needed before the walk, which takes the container by reference.
  ASSERT_TRUE(drawing && drawing->DgContainer);
  std::vector<TEscherXlsxShapeRecord*> shapes;
  FindShapeRecords(*drawing->DgContainer, shapes);
  ASSERT_FALSE(shapes.empty());
  const IShapeGeomPtr geom = shapes.front()->ShapeGeom(&xls);
  ASSERT_TRUE(geom);
  // Depends on the sample: the first definition in record order is an ellipse.
  EXPECT_EQ(geom->Get_Name(), u"ellipse");

  // A package without shape or picture XML leaves the description alone.
  TMemoryStream empty;
  {
    // The inner block ends the writer before the memory of the stream is read.
    TPackageWriter p(empty);
    Part(p, u"/drs/other.xml", u"application/xml", "<x/>");
    p.Close();
  }
  TObjectProperties props(TClientAnchor::Null(), u"Kept");
  props.ShapeProperties = TShapeProperties_Create();
  // False reports that nothing was found, and the name checked next shows that the caller's
  // properties were not reset on the way.
  EXPECT_FALSE(BuiltInXlsxReader().ReadShapeXml(empty.Memory(), props));
  EXPECT_EQ(props.ShapeName, u"Kept");
}

} // namespace file_DrawingReaderTest
