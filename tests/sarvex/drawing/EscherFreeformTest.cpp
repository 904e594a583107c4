// Freeform shapes (DrawingML custom geometries) in XLS files: the paths as vertices and segment
// info, and a shape of an XLSX file saved as XLS that LibreOffice draws with its outline.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "../core/TraceMessages.h"
#include "CustomGeometry.h"
#include "DrawingWorkbooks.h"
#include "LibreOffice.h"
#include "MissingRequirement.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherFreeform.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/ShapeOptions.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/drawing/XlsxShapeReader.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/xlsx/OpenXmlReader.h"

using namespace sarvex;
namespace fs = std::filesystem;

namespace {

// The geometry texts below declare this namespace for their a: prefix themselves, as each is
// passed to a shape as a string of its own.
const std::string DrawingMl = "http://schemas.openxmlformats.org/drawingml/2006/main";

// Puts the guides ahead of the paths in one custom geometry, so that a path can name a guide in
// place of a number, as swAng="turns" does further down.
IShapeGeomPtr ReadPathList(const std::string& paths, const std::string& guides = "") {
  return sarvex::test::ReadCustomGeometry("<a:gdLst>" + guides + "</a:gdLst><a:pathLst>" + paths + "</a:pathLst>");
}

std::string Pt(int x, int y) { return "<a:pt x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/>"; }

// An IMSO array: its element size and its 16-bit words (of 16- or 32-bit elements).
struct TArray {
  // 2 for segment info; for vertices 8 means two 32-bit words a point and 0xFFF0 two 16-bit words.
  // It stays 0 when the bytes are too short for a header.
  int32_t ElementSize = 0;
  // Flat list of words, so a vertex takes two neighbouring items, x then y.
  std::vector<int64_t> Items;
};
// Reads the six-byte header (count, count again, element size, little-endian) and then the words
// after it. Three points with 16-bit coordinates take 6 + 3 * 2 * 2 = 18 bytes. Fewer than six
// bytes, as from an absent property, give an empty array, which then fails the caller's comparison
// instead of reading past the end.
TArray Decode(const std::vector<uint8_t>& bytes) {
  TArray a;
  if (bytes.size() < 6) return a;
  const auto u16 = [&](size_t at) { return static_cast<int32_t>(bytes[at] | bytes[at + 1] << 8); };
  const int32_t count = u16(0);
  a.ElementSize = u16(4);
  // The header carries the element count twice, and both words have to agree.
  EXPECT_EQ(u16(2), count);
  const size_t width = a.ElementSize == 8 ? 4 : 2;
  const size_t perItem = a.ElementSize == 2 ? 1 : 2;
  EXPECT_EQ(bytes.size(), 6 + count * perItem * width);
  // Only whole words are read, so an array whose length fails the check above still cannot be read
  // beyond its end.
  for (size_t at = 6; at + width <= bytes.size(); at += width) {
    uint32_t v = static_cast<uint32_t>(u16(at));
    if (width == 4) v |= static_cast<uint32_t>(u16(at + 2)) << 16;
    // Segment words stay unsigned, so 0x8000 compares as 32768 and not as -32768. Coordinates are
    // signed and are widened from their own width.
    a.Items.push_back(a.ElementSize == 2 ? int64_t{v} : width == 4 ? int64_t{static_cast<int32_t>(v)}
                                                                   : int64_t{static_cast<int16_t>(v)});
  }
  return a;
}

} // namespace

// Each case gives a path list and the size of its shape, and expects the coordinate extent, the
// points and the segment words. Consecutive steps of one kind share a word that counts them: two
// lines give 0x0002, two cubic curves 0x2002. Each path starts with 0x4000 and ends with 0x8000.
TEST(EscherFreeformTest, PathsBecomeVerticesAndSegments) {
  const struct {
    const char* Name;
    std::string Paths;
    // Size of the shape, which matters for a path without w and h. In "two extents" the shape is
    // 1000 by 2000, so the point 500,1000 is its middle and becomes 10800,10800 in the 21600
    // square.
    double Width, Height;
    // The expected coordinate extent: the path's own w and h when there is one extent, 21600 by
    // 21600 when the paths differ.
    int32_t Right, Bottom;
    std::vector<int64_t> Vertices; // x, y, x, y ...
    std::vector<int64_t> Segments;
  } Cases[] = {
      {"lines closed", "<a:path w=\"100\" h=\"50\"><a:moveTo>" + Pt(0, 0) + "</a:moveTo><a:lnTo>" + Pt(100, 0) +
                           "</a:lnTo><a:lnTo>" + Pt(100, 50) + "</a:lnTo><a:close/></a:path>",
       1000, 1000, 100, 50, {0, 0, 100, 0, 100, 50}, {0x4000, 0x0002, 0x6001, 0x8000}},
      {"curve without fill and line",
       "<a:path w=\"10\" h=\"10\" fill=\"none\" stroke=\"0\"><a:moveTo>" + Pt(0, 0) + "</a:moveTo><a:cubicBezTo>" +
           Pt(0, 10) + Pt(10, 10) + Pt(10, 0) + "</a:cubicBezTo><a:cubicBezTo>" + Pt(10, 5) + Pt(5, 5) + Pt(0, 0) +
           "</a:cubicBezTo></a:path>",
       1000, 1000, 10, 10, {0, 0, 0, 10, 10, 10, 10, 0, 10, 5, 5, 5, 0, 0}, {0xAA00, 0xAB00, 0x4000, 0x2002, 0x8000}},
      // The cubic curve of a quadratic one has its controls two thirds of the way to the control.
      {"quadratic curve", "<a:path w=\"30\" h=\"30\"><a:moveTo>" + Pt(0, 0) + "</a:moveTo><a:quadBezTo>" +
                              Pt(15, 30) + Pt(30, 0) + "</a:quadBezTo></a:path>",
       1000, 1000, 30, 30, {0, 0, 10, 20, 20, 20, 30, 0}, {0x4000, 0x2001, 0x8000}},
      // Half a circle from the right end clockwise (y grows downwards): two quarter curves
      // through the bottom, controls 0.5523 of the radius along the tangents.
      {"arc", "<a:path w=\"200\" h=\"200\"><a:moveTo>" + Pt(200, 100) +
                  "</a:moveTo><a:arcTo wR=\"100\" hR=\"100\" stAng=\"0\" swAng=\"10800000\"/></a:path>",
       1000, 1000, 200, 200, {200, 100, 200, 155, 155, 200, 100, 200, 45, 200, 0, 155, 0, 100},
       {0x4000, 0x2002, 0x8000}},
      // Paths of different extents share the standard square; one without extent is the shape's.
      {"two extents", "<a:path w=\"100\" h=\"100\"><a:moveTo>" + Pt(50, 50) + "</a:moveTo><a:lnTo>" + Pt(100, 100) +
                          "</a:lnTo></a:path><a:path><a:moveTo>" + Pt(0, 0) + "</a:moveTo><a:lnTo>" + Pt(500, 1000) +
                          "</a:lnTo></a:path>",
       1000, 2000, 21600, 21600, {10800, 10800, 21600, 21600, 0, 0, 10800, 10800},
       {0x4000, 0x0001, 0x8000, 0x4000, 0x0001, 0x8000}},
      {"wide coordinates", "<a:path w=\"3705225\" h=\"2879809\"><a:moveTo>" + Pt(3705225, 1) + "</a:moveTo><a:lnTo>" +
                               Pt(0, 2879809) + "</a:lnTo></a:path>",
       1000, 1000, 3705225, 2879809, {3705225, 1, 0, 2879809}, {0x4000, 0x0001, 0x8000}},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    TEscherFreeform freeform;
    ASSERT_TRUE(MakeEscherFreeform(*ReadPathList(c.Paths), c.Width, c.Height, freeform));
    EXPECT_EQ(freeform.Right, c.Right);
    EXPECT_EQ(freeform.Bottom, c.Bottom);
    const TArray vertices = Decode(freeform.Vertices), segments = Decode(freeform.Segments);
    // Coordinates above 32767 do not fit a signed 16-bit word, so 3705225 needs the 8-byte
    // elements while 21600 keeps the short ones.
    EXPECT_EQ(vertices.ElementSize, c.Right > 32767 ? 8 : 0xFFF0);
    EXPECT_EQ(segments.ElementSize, 2);
    EXPECT_EQ(segments.Items, c.Segments);
    // Stops here on a different count, because the loop below indexes both lists by the expected
    // size.
    ASSERT_EQ(vertices.Items.size(), c.Vertices.size());
    // Arc controls are not whole numbers: one unit either way.
    for (size_t i = 0; i < c.Vertices.size(); ++i)
      EXPECT_LE(std::abs(vertices.Items[i] - c.Vertices[i]), 1) << i << ": " << vertices.Items[i];
  }
}

// The element count is a 16-bit word, so 65535 points are the most an array can state. Both
// outlines here go beyond that, one by its many lines and one by a single arc.
TEST(EscherFreeformTest, MorePointsThanTheArraysHoldAreRefused) {
  std::string path = "<a:path w=\"10\" h=\"10\"><a:moveTo>" + Pt(0, 0) + "</a:moveTo>";
  // With the starting point this makes 65536 points, one too many.
  for (int i = 0; i < 65535; ++i) path += "<a:lnTo>" + Pt(i % 10, 1) + "</a:lnTo>";
  TEscherFreeform freeform;
  EXPECT_FALSE(MakeEscherFreeform(*ReadPathList(path + "</a:path>"), 1000, 1000, freeform));
  // A full turn swept a hundred thousand times asks for four curves a turn.
  const std::string arc = "<a:path w=\"10\" h=\"10\"><a:moveTo>" + Pt(0, 0) +
                          "</a:moveTo><a:arcTo wR=\"5\" hR=\"5\" stAng=\"0\" swAng=\"turns\"/></a:path>";
  // The guide multiplies its first two numbers and divides by the third. 21600000 is a full turn
  // in 60000ths of a degree, so the sweep is 100000 turns, which at four curves a turn and three
  // points a curve would need 1200000 points.
  EXPECT_FALSE(MakeEscherFreeform(*ReadPathList(arc, "<a:gd name=\"turns\" fmla=\"*/ 21600000 100000 1\"/>"), 1000,
                                  1000, freeform));
}

namespace {

// Option record of the first object on the first sheet; the empty path means the object itself and
// not a child. A drawing of another class makes the reference cast throw, which fails the test.
const TEscherOPTRecord* FreeformOpt(TXlsFile& xls) {
  return dynamic_cast<TDrawing&>(*xls.GetWorkbook().Sheets->Get_Item(0)->Drawing).FindOpt(0, u"");
}

} // namespace

// A freeform added through the API goes through XLSX (where the reader gives it its DrawingML
// geometry) into XLS: Sarvex reads the outline back, and LibreOffice draws it from the XLS.
TEST(EscherFreeformTest, XlsxFreeformSavedAsXlsKeepsItsOutline) {
  // Declared first and so destroyed last, after the workbooks that use files in it.
  morvaine::test::TTempDir temp;
  const fs::path xlsx = temp.Path / "freeform.xlsx", xls = temp.Path / "freeform.xls";
  {
    // This workbook lives only in this block, so what is checked later can come only from the
    // saved file.
    auto book = sarvex::test::NewBook();
    book->XlsxReader = &BuiltInXlsxReader();
    book->XlsxWriter = &BuiltInXlsxWriter();
    auto shape = TShapeProperties_Create();
    shape->ShapeName = u"Outline";
    shape->Anchor = TClientAnchor(TVevAnchorType::MoveAndResize, 2, 0, 2, 0, 8, 0, 6, 0);
    // The geometry is handed over as UTF-16 XML text. Its path is a triangle: two lines from 0,0
    // and a close, in an extent of 100 by 50.
    shape->ShapeGeometry = morvaine::runtime::Utf8ToUtf16(
        "<a:shapeGeom xmlns:a=\"" + DrawingMl + "\"><a:custGeom><a:pathLst><a:path w=\"100\" h=\"50\"><a:moveTo>" +
        Pt(0, 0) + "</a:moveTo><a:lnTo>" + Pt(100, 0) + "</a:lnTo><a:lnTo>" + Pt(50, 50) +
        "</a:lnTo><a:close/></a:path></a:pathLst></a:custGeom></a:shapeGeom>");
    book->AddAutoShape(*shape);
    book->Save(xlsx.u16string(), TFileFormats::Xlsx, u',');
  }
  auto fromXlsx = std::make_unique<TXlsFile>();
  fromXlsx->Drawings = &BuiltInDrawings();
  fromXlsx->XlsxReader = &BuiltInXlsxReader();
  fromXlsx->XlsxWriter = &BuiltInXlsxWriter();
  fromXlsx->Open(xlsx.u16string());
  // The conversion under test: the same workbook object that read the XLSX writes the XLS.
  fromXlsx->Save(xls.u16string(), TFileFormats::Xls, u',');
  const auto back = sarvex::test::Open(xls);
  const TEscherOPTRecord* opt = FreeformOpt(*back);
  ASSERT_NE(opt, nullptr);
  // The extent is the path's w and h. The default of 0 makes a missing property fail here.
  EXPECT_EQ(opt->GetInt(static_cast<int32_t>(TShapeOption::geoRight), 0), 100);
  EXPECT_EQ(opt->GetInt(static_cast<int32_t>(TShapeOption::geoBottom), 0), 50);
  // Closing the triangle adds no fourth point; it shows only as 0x6001 in the segments.
  EXPECT_EQ(Decode(opt->GetByteArrayProp(static_cast<int32_t>(TShapeOption::pVertices))).Items,
            (std::vector<int64_t>{0, 0, 100, 0, 50, 50}));
  EXPECT_EQ(Decode(opt->GetByteArrayProp(static_cast<int32_t>(TShapeOption::pSegmentInfo))).Items,
            (std::vector<int64_t>{0x4000, 0x0002, 0x6001, 0x8000}));

  // Comes after the checks that need only Sarvex, so those run on every machine.
  if (!morvaine::test::HaveLibreOffice()) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  const auto run = morvaine::test::ConvertWithLibreOffice({xls}, "fods", temp.Path / "lo", temp.Path / "profile");
  std::ifstream in(temp.Path / "lo" / "freeform.fods");
  const std::string ods((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that was not written also reads as empty text, so this catches a failed conversion and
  // prints the converter's output.
  ASSERT_FALSE(ods.empty()) << run.Out;
  std::smatch m;
  // [^] matches line breaks too, and the lazy repeat takes the first path after the shape's name.
  // The match refers into ods, which therefore has to stay alive until the last use of m.
  ASSERT_TRUE(std::regex_search(ods, m, std::regex("draw:name=\"Outline\"[^]*?draw:enhanced-path=\"([^\"]*)\"")))
      << ods.substr(0, 2000);
  // The same outline as in the segments: move, two lines under one L, close, end.
  EXPECT_EQ(m[1].str(), "M 0 0 L 100 0 50 50 Z N");
}

// An outline with more points than an XLS shape holds is left out of the save with one trace
// entry naming the shape; the shape itself is written.
TEST(EscherFreeformTest, OutlineTooLargeForXlsIsLeftOutWithAnEntry) {
  auto book = sarvex::test::NewBook();
  auto shape = TShapeProperties_Create();
  shape->ShapeName = u"Huge";
  shape->Anchor = TClientAnchor(TVevAnchorType::MoveAndResize, 2, 0, 2, 0, 8, 0, 6, 0);
  std::string path = "<a:path w=\"10\" h=\"10\"><a:moveTo>" + Pt(0, 0) + "</a:moveTo>";
  // 70000 lines and the starting point make 70001 points, above the 65535 that the count can
  // state.
  for (int i = 0; i < 70000; ++i) path += "<a:lnTo>" + Pt(i % 10, 1) + "</a:lnTo>";
  shape->ShapeGeometry = morvaine::runtime::Utf8ToUtf16("<a:shapeGeom xmlns:a=\"" + DrawingMl +
                                                        "\"><a:custGeom><a:pathLst>" + path +
                                                        "</a:path></a:pathLst></a:custGeom></a:shapeGeom>");
  book->AddAutoShape(*shape);
  sarvex::test::TTraceMessages trace;
  {
    // Listens during the save only, so entries from building the shape are not counted.
    TSarvexTrace::TListenerScope scope(trace);
    morvaine::runtime::TMemoryStream stream;
    book->Save(stream, TFileFormats::Xls, u',', nullptr);
  }
  ASSERT_EQ(trace.Messages.size(), 1u);
  EXPECT_NE(trace.Messages[0].find(u"freeform \"Huge\""), std::u16string::npos);
  EXPECT_NE(trace.Messages[0].find(u"Sheet1"), std::u16string::npos);
  // Asked of the workbook in memory after the save: the shape still has its option record, but no
  // vertices in it.
  EXPECT_FALSE(FreeformOpt(*book)->Has(static_cast<int32_t>(TShapeOption::pVertices)));
}
