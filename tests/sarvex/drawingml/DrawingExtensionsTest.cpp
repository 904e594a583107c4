// Graphic frames of slicers, timelines and web extensions in XLSX drawings: kept on reading,
// written back with the shape or picture older readers show, the web-extension parts with their
// relationships; XLS saves write the stand-ins and report the frames left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../xlsx/SheetPartPackage.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/DrawingLegacy.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/styles/ImageCodec.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/xlsx/PackageReader.h"
#include "sarvex/xlsx/PackageWriter.h"
#include "sarvex/xlsx/XlsxBytes.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_DrawingExtensionsTest {

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;
using Bytes = std::vector<uint8_t>;

namespace {

using sarvex::test::MainNs;
using sarvex::test::Part;
using sarvex::test::RelNs;

const std::string XdrNs = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
const std::string DmlNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
const std::string SlicerNs = "http://schemas.microsoft.com/office/drawing/2010/slicer";
const std::string TimeSlicerNs = "http://schemas.microsoft.com/office/drawing/2012/timeslicer";
const std::string WebExtNs = "http://schemas.microsoft.com/office/webextensions/webextension/2010/11";
const std::u16string WebExtRel = u"http://schemas.microsoft.com/office/2011/relationships/webextension";
const std::u16string WebExtType = u"application/vnd.ms-office.webextension+xml";

std::string Anchor(int row, const std::string& object) {
  const auto marker = [](const char* name, int col, int r) {
    return std::string("<xdr:") + name + "><xdr:col>" + std::to_string(col) + "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" +
           std::to_string(r) + "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:" + name + ">";
  };
  return "<xdr:twoCellAnchor editAs=\"oneCell\">" + marker("from", 1, row) + marker("to", 4, row + 3) + object +
         "<xdr:clientData/></xdr:twoCellAnchor>";
}

std::string Frame(int id, const std::string& name, const std::string& uri, const std::string& data) {
  return "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"" + std::to_string(id) + "\" name=\"" +
         name + "\"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/>"
         "<a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm><a:graphic><a:graphicData uri=\"" + uri + "\">" + data +
         "</a:graphicData></a:graphic></xdr:graphicFrame>";
}

// The frame in a choice that needs prefix (declared as ns), with a shape or picture as fallback.
std::string Choice(const std::string& prefix, const std::string& ns, int row, const std::string& frame,
                   const std::string& fallback) {
  return "<mc:AlternateContent><mc:Choice xmlns:" + prefix + "=\"" + ns + "\" Requires=\"" + prefix + "\">" +
         Anchor(row, frame) + "</mc:Choice><mc:Fallback>" + Anchor(row, fallback) + "</mc:Fallback></mc:AlternateContent>";
}

// The same inside one anchor, as this library writes it.
std::string ChoiceInside(const std::string& prefix, const std::string& ns, int row, const std::string& frame,
                         const std::string& fallback) {
  return Anchor(row, "<mc:AlternateContent><mc:Choice xmlns:" + prefix + "=\"" + ns + "\" Requires=\"" + prefix + "\">" +
                         frame + "</mc:Choice><mc:Fallback>" + fallback + "</mc:Fallback></mc:AlternateContent>");
}

std::string Png() {
  TDecodedImage image{2, 2, std::vector<uint8_t>(16, 0x40)};
  const std::vector<uint8_t> png = BuiltInImageCodec().EncodePng(image);
  return std::string(png.begin(), png.end());
}

// A sheet whose drawing holds a slicer, a table slicer, a timeline and two web extensions (with
// the alternate content inside and around their anchors) whose part relates to a second one that
// relates back; their fallback picture is image1.png.
Bytes Package() {
  const std::string fallbackShape = "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"9\" name=\"Fallback\"/><xdr:cNvSpPr/>"
                                    "</xdr:nvSpPr><xdr:spPr><a:prstGeom prst=\"rect\"/></xdr:spPr></xdr:sp>";
  const std::string fallbackPicture =
      "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"10\" name=\"Add-in\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill>"
      "<a:blip r:embed=\"rIdImg\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr>"
      "<a:prstGeom prst=\"rect\"/></xdr:spPr></xdr:pic>";
  const std::string drawing =
      Choice("a14", "http://schemas.microsoft.com/office/drawing/2010/main", 1,
             Frame(2, "Region", SlicerNs, "<sle:slicer xmlns:sle=\"" + SlicerNs + "\" name=\"Region\"/>"), fallbackShape) +
      Choice("sle15", "http://schemas.microsoft.com/office/drawing/2012/slicer", 6,
             Frame(3, "Table", SlicerNs, "<sle:slicer xmlns:sle=\"" + SlicerNs + "\" name=\"Table\"/>"), fallbackShape) +
      Choice("tsle", TimeSlicerNs, 11,
             Frame(4, "Date", TimeSlicerNs, "<tsle:timeslicer xmlns:tsle=\"" + TimeSlicerNs + "\" name=\"Date\"/>"),
             fallbackShape) +
      ChoiceInside("we", WebExtNs, 16,
             Frame(5, "Add-in", WebExtNs, "<we:webextensionref xmlns:we=\"" + WebExtNs + "\" r:id=\"rIdWe\"/>"),
             fallbackPicture) +
      Choice("we", WebExtNs, 21,
             Frame(6, "Add-in 2", WebExtNs, "<we:webextensionref xmlns:we=\"" + WebExtNs + "\" r:id=\"rIdWe\"/>"),
             fallbackPicture);
  const TOpenXmlNamespaces& ns = TOpenXmlNamespaces::GetNamespaces(false);
  TMemoryStream s;
  {
    TPackageWriter p(s);
    sarvex::test::OneSheetWorkbook(p, "<worksheet xmlns=\"" + MainNs + "\" xmlns:r=\"" + RelNs + "\"><sheetData/><drawing r:id=\"rId1\"/></worksheet>");
    Part(p, u"/xl/drawings/drawing1.xml", u"application/vnd.openxmlformats-officedocument.drawing+xml",
         "<xdr:wsDr xmlns:xdr=\"" + XdrNs + "\" xmlns:a=\"" + DmlNs + "\" xmlns:r=\"" + RelNs +
             "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">" + drawing + "</xdr:wsDr>");
    p.CreateRelationship(u"/xl/worksheets/sheet1.xml", u"../drawings/drawing1.xml", 0, ns.DrawingRelType, u"rId1");
    Part(p, u"/xl/media/image1.png", u"image/png", Png());
    p.CreateRelationship(u"/xl/drawings/drawing1.xml", u"../media/image1.png", 0,
                         u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image", u"rIdImg");
    Part(p, u"/xl/webextensions/webextension1.xml", WebExtType,
         "<we:webextension xmlns:we=\"" + WebExtNs + "\" id=\"{A1}\"/>");
    p.CreateRelationship(u"/xl/drawings/drawing1.xml", u"../webextensions/webextension1.xml", 0, WebExtRel, u"rIdWe");
    Part(p, u"/xl/webextensions/webextension2.xml", WebExtType,
         "<we:webextension xmlns:we=\"" + WebExtNs + "\" id=\"{B2}\"/>");
    p.CreateRelationship(u"/xl/webextensions/webextension1.xml", u"webextension2.xml", 0, WebExtRel, u"rIdNext");
    p.CreateRelationship(u"/xl/webextensions/webextension2.xml", u"webextension1.xml", 0, WebExtRel, u"rIdBack");
    p.Close();
  }
  return {s.Memory().begin(), s.Memory().end()};
}

void Open(TXlsFile& xls, const Bytes& bytes) {
  xls.Drawings = &BuiltInDrawings();
  sarvex::test::Open(xls, bytes);
}

// The kinds of XLSX data the objects of the first sheet keep, in drawing order.
std::vector<TExtensionType> Kinds(TXlsFile& xls) {
  std::vector<TExtensionType> kinds;
  const TSheet& sheet = *sarvex::test::ModelOf(xls).Sheets->Get_Item(0);
  const auto* drawing = dynamic_cast<const TDrawing*>(sheet.Drawing.get());
  if (!drawing) return kinds;
  for (int32_t i = 0; i < drawing->ObjectCount(); ++i)
    if (const TEscherOPTRecord* opt = drawing->FindOpt(i, u""))
      kinds.push_back(opt->GetObj() && opt->GetObj()->Get_Extension() ? opt->GetObj()->Get_Extension()->Kind
                                                                       : TExtensionType::None);
  return kinds;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

} // namespace

TEST(DrawingExtensionsTest, FramesAreKeptAndWrittenBackWithTheirFallbacks) {
  TXlsFile xls;
  Open(xls, Package());
  const std::vector<TExtensionType> read{TExtensionType::Slicer, TExtensionType::Slicer2012, TExtensionType::Timeline,
                                         TExtensionType::WebExtension, TExtensionType::WebExtension};
  ASSERT_EQ(Kinds(xls), read);
  const std::unique_ptr<TObjectProperties> slicer = xls.GetObjectProperties(1, u"", true);
  EXPECT_EQ(slicer->ShapeName, u"Region");

  const Bytes saved = sarvex::test::Saved(xls);
  TReadOnlyMemoryStream in(saved);
  TPackageReader package(in);
  const std::string drawing = sarvex::test::PartText(package, u"/xl/drawings/drawing1.xml");
  // Each kind in the choice its readers need, the kept XML unchanged, a fallback for the rest.
  EXPECT_EQ(Count(drawing, "Requires=\"a14\""), 1u) << drawing;
  EXPECT_EQ(Count(drawing, "Requires=\"sle15\""), 1u) << drawing;
  EXPECT_EQ(Count(drawing, "Requires=\"tsle\""), 1u) << drawing;
  EXPECT_EQ(Count(drawing, "Requires=\"we\""), 2u) << drawing;
  EXPECT_EQ(Count(drawing, "<mc:Fallback>"), 5u) << drawing;
  EXPECT_NE(drawing.find("<sle:slicer xmlns:sle=\"" + SlicerNs + "\" name=\"Region\""), std::string::npos) << drawing;
  EXPECT_NE(drawing.find("name=\"Date\""), std::string::npos) << drawing;
  EXPECT_NE(drawing.find("This shape represents a slicer."), std::string::npos) << drawing;
  EXPECT_NE(drawing.find("<xdr:pic>"), std::string::npos) << drawing;

  // The web extension's reference names a relationship to its part, which keeps its own.
  const size_t at = drawing.find("<we:webextensionref");
  ASSERT_NE(at, std::string::npos) << drawing;
  const size_t idAt = drawing.find("r:id=\"", at) + 6;
  const std::string id = drawing.substr(idAt, drawing.find('"', idAt) - idAt);
  const std::vector<TRelationship> rels = package.GetRelationshipsByType(u"/xl/drawings/drawing1.xml", WebExtRel);
  ASSERT_EQ(rels.size(), 2u);
  const auto rel = std::find_if(rels.begin(), rels.end(),
                                [&](const TRelationship& r) { return morvaine::runtime::Utf16ToUtf8(r.Id) == id; });
  ASSERT_NE(rel, rels.end()) << id;
  const std::u16string first = TOpenXmlManager::ResolvePartUri(u"/xl/drawings/drawing1.xml", rel->Target);
  EXPECT_NE(sarvex::test::PartText(package, first).find("{A1}"), std::string::npos);
  const std::vector<TRelationship> next = package.GetRelationshipsByType(first, WebExtRel);
  ASSERT_EQ(next.size(), 1u);
  const std::u16string second = TOpenXmlManager::ResolvePartUri(first, next[0].Target);
  EXPECT_NE(sarvex::test::PartText(package, second).find("{B2}"), std::string::npos);
  // The cycle is written once: the second part relates back to the first.
  const std::vector<TRelationship> back = package.GetRelationshipsByType(second, WebExtRel);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(TOpenXmlManager::ResolvePartUri(second, back[0].Target), first);

  // The picture shown in each web extension's place is the fallback's, whichever side of the
  // anchor the alternate content stood: no blank picture stands in.
  EXPECT_EQ(sarvex::test::PartText(package, u"/xl/media/image1.png"), Png());
  EXPECT_FALSE(package.PartExists(u"/xl/media/image2.bmp"));

  // Read back, the objects keep their kinds, and a second save writes the same drawing.
  TXlsFile again;
  Open(again, saved);
  EXPECT_EQ(Kinds(again), read);
  const Bytes resaved = sarvex::test::Saved(again);
  TReadOnlyMemoryStream in2(resaved);
  TPackageReader package2(in2);
  EXPECT_EQ(sarvex::test::PartText(package2, u"/xl/drawings/drawing1.xml"), drawing);
}

// An XLS file has no form for the frames' XLSX data: the save writes the shape or picture each
// shows where it is not understood, and reports each frame left out, naming it.
TEST(DrawingExtensionsTest, XlsSavesWriteTheStandInsAndReportEachFrameLeftOut) {
  TXlsFile xls;
  Open(xls, Package());
  struct TLeftOut : ISarvexTraceListener {
    std::vector<std::u16string> Items;
    void OnError(const TSarvexErrorInfo& info) override {
      if (const auto* left = dynamic_cast<const TSaveMemberLeftOutError*>(&info)) Items.push_back(left->Description());
    }
  } trace;
  Bytes saved;
  {
    TSarvexTrace::TListenerScope scope(trace);
    saved = sarvex::test::Saved(xls, TFileFormats::Xls);
  }
  EXPECT_EQ(trace.Items,
            (std::vector<std::u16string>{
                u"slicer \"Region\" on sheet \"S\" (XLS has no form for slicers: its stand-in shape is written)",
                u"table slicer \"Table\" on sheet \"S\" (XLS has no form for table slicers: its stand-in shape is written)",
                u"timeline \"Date\" on sheet \"S\" (XLS has no form for timelines: its stand-in shape is written)",
                u"web extension \"Add-in\" on sheet \"S\" (XLS has no form for web extensions: its stand-in picture is "
                u"written)",
                u"web extension \"Add-in 2\" on sheet \"S\" (XLS has no form for web extensions: its stand-in picture "
                u"is written)"}));

  TXlsFile back;
  Open(back, saved);
  ASSERT_EQ(back.Get_ObjectCount(), 5);
  const char16_t* names[] = {u"Region", u"Table", u"Date", u"Add-in", u"Add-in 2"};
  for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(back.GetObjectName(i), names[i - 1]);
  EXPECT_EQ(back.GetObjectProperties(1, u"", true)->Text.ToString().rfind(u"This shape represents a slicer.", 0), 0u);
  EXPECT_EQ(back.GetObjectProperties(3, u"", true)->Text.ToString(),
            u"Timeline: Works in Excel or higher. Do not move or resize.");
  // Nothing of the frames' XLSX data comes back from the XLS file.
  EXPECT_EQ(Kinds(back), std::vector<TExtensionType>(5, TExtensionType::None));
}

} // namespace file_DrawingExtensionsTest
