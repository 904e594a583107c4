// Comments and legacy VML drawings of XLSX packages: the comments part and the VML parts written
// from the notes, controls and header pictures of the model, and read back into it; the values
// of the VML text format and hostile input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "sarvex/xlsx/XlsxBytes.h"
#include "LibreOffice.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "../xlsx/SheetPartPackage.h"
#include "runtime/Unicode.h"
#include "sarvex/api/WorkbookFixtures.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxVmlReader.h"
#include "sarvex/drawingml/XlsxVmlWriter.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/core/HeaderFooterPictures.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/drawing/Txo.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xlsx/OpenXmlWriter.h"
#include "sarvex/styles/ImageCodec.h"
#include "sarvex/xlsx/OpenXmlManager.h"
#include "sarvex/xlsx/PackageReader.h"
#include "sarvex/xlsx/PackageWriter.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_XlsxVmlTest {

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;
using Bytes = std::vector<uint8_t>;

namespace {

using sarvex::test::MainNs;
using sarvex::test::Part;
using sarvex::test::RelNs;
const std::string VmlHead = "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
                            "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">";

void Prepare(TXlsFile& xls) {
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.Drawings = &BuiltInDrawings();
}

using sarvex::test::Saved;

// Opens through the built-in package reader and writer, as Prepare sets them.
void OpenBytes(TXlsFile& xls, const Bytes& bytes) { sarvex::test::Open(xls, bytes); }

// The text of a part of a package; empty when it has none.
using sarvex::test::PartText;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A one-sheet package; the sheet names the VML part (when given, the shapes or, whole, the part)
// as rId2 and relates the comments part (when given).
std::string Utf8(const std::u16string& s) { return morvaine::runtime::Utf16ToUtf8(s); }

// A strict package uses the strict namespaces and relationship types, except for the VML
// relationship, which stays transitional there too.
// A dialog sheet's part is a dialogsheet without cells.
Bytes Package(const std::string& comments, const std::string& vml, bool wholePart = false, bool strict = false,
              bool dialog = false) {
  const TOpenXmlNamespaces& ns = TOpenXmlNamespaces::GetNamespaces(strict);
  const std::string mainNs = Utf8(ns.MainNamespace), relNs = Utf8(ns.RelationshipsNamespace);
  const std::u16string sheetPart = dialog ? u"/xl/dialogsheets/sheet1.xml" : u"/xl/worksheets/sheet1.xml";
  TMemoryStream s;
  {
    TPackageWriter p(s);
    Part(p, u"/xl/workbook.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
         "<workbook xmlns=\"" + mainNs + "\" xmlns:r=\"" + relNs +
             "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    p.CreateRelationship(u"", u"xl/workbook.xml", 0, ns.OfficeDocumentRelType, u"rId1");
    const std::string root = dialog ? "dialogsheet" : "worksheet";
    Part(p, sheetPart,
         dialog ? u"application/vnd.openxmlformats-officedocument.spreadsheetml.dialogsheet+xml"
                : u"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
         "<" + root + " xmlns=\"" + mainNs + "\" xmlns:r=\"" + relNs + "\">" + (dialog ? "" : "<sheetData/>") +
             (vml.empty() ? "" : "<legacyDrawing r:id=\"rId2\"/>") + "</" + root + ">");
    p.CreateRelationship(u"/xl/workbook.xml", dialog ? u"dialogsheets/sheet1.xml" : u"worksheets/sheet1.xml", 0,
                         dialog ? ns.DialogSheetRelType : ns.WorksheetRelType, u"rId1");
    if (!vml.empty()) {
      Part(p, u"/xl/drawings/vmlDrawing1.vml", u"application/vnd.openxmlformats-officedocument.vmlDrawing",
           wholePart ? vml : VmlHead + vml + "</xml>");
      p.CreateRelationship(sheetPart, u"../drawings/vmlDrawing1.vml", 0,
                           u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing", u"rId2");
    }
    if (!comments.empty()) {
      Part(p, u"/xl/comments1.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml",
           "<comments xmlns=\"" + mainNs + "\">" + comments + "</comments>");
      p.CreateRelationship(u"/xl/worksheets/sheet1.xml", u"../comments1.xml", 0, ns.CommentsRelType, u"rId3");
    }
    p.Close();
  }
  return {s.Memory().begin(), s.Memory().end()};
}

std::string NoteShape(int32_t row, int32_t col, const std::string& anchor, const std::string& style = "") {
  return "<v:shape id=\"_x0000_s1025\" type=\"#_x0000_t202\" style=\"position:absolute;" + style +
         "\" fillcolor=\"#ffffe1\"><x:ClientData ObjectType=\"Note\"><x:Anchor>" + anchor +
         "</x:Anchor><x:Row>" + std::to_string(row) + "</x:Row><x:Column>" + std::to_string(col) +
         "</x:Column></x:ClientData></v:shape>";
}

struct TTraceLog : ISarvexTraceListener {
  std::vector<std::u16string> Messages;
  void OnError(const TSarvexErrorInfo& e) override { Messages.push_back(e.Message()); }
};

} // namespace

TEST(XlsxVmlTest, CommentsPartAndNoteBoxesAreWrittenAndReadBack) {
  TXlsFile xls;
  Prepare(xls);
  xls.NewFile(1);
  xls.SetComment(2, 2, u"first & <one>", u"Ann", nullptr);
  xls.SetComment(5, 1, u"second", u"Ann", nullptr);
  // The package keeps authors whole (an XLS note keeps 54 characters) and empty.
  const std::u16string longAuthor(60, u'x');
  xls.SetComment(9, 3, u"long", longAuthor, nullptr);
  xls.SetComment(9, 4, u"nobody's", u"", nullptr);
  auto shown = xls.GetCommentProperties(5, 1);
  shown->Hidden = false;
  xls.SetCommentProperties(5, 1, *shown);
  const Bytes saved = Saved(xls, TFileFormats::Xlsx);

  const std::string comments = PartText(saved, u"/xl/comments1.xml");
  EXPECT_EQ(Count(comments, "<author>") + Count(comments, "<author />"), 3u) << comments;
  EXPECT_NE(comments.find("<author>Ann</author>"), std::string::npos) << comments;
  const size_t b2 = comments.find("ref=\"B2\" authorId=\"0\""), a5 = comments.find("ref=\"A5\" authorId=\"0\"");
  EXPECT_NE(b2, std::string::npos) << comments;
  EXPECT_NE(a5, std::string::npos) << comments;
  EXPECT_LT(b2, a5);
  const std::string vml = PartText(saved, u"/xl/drawings/vmlDrawing1.vml");
  EXPECT_EQ(Count(vml, "<v:shape "), 4u) << vml;
  EXPECT_EQ(Count(vml, "o:spt=\"202\""), 5u) << vml; // the shape type and the boxes
  EXPECT_NE(vml.find("<x:Row>1</x:Row><x:Column>1</x:Column>"), std::string::npos) << vml;
  EXPECT_NE(vml.find("<x:Row>4</x:Row><x:Column>0</x:Column>"), std::string::npos) << vml;
  EXPECT_EQ(Count(vml, "visibility:hidden"), 3u) << vml;
  EXPECT_NE(PartText(saved, u"/xl/worksheets/sheet1.xml").find("<legacyDrawing r:id="), std::string::npos);

  TXlsFile back;
  Prepare(back);
  OpenBytes(back, saved);
  EXPECT_EQ(back.GetComment(2, 2).Value(), u"first & <one>");
  EXPECT_EQ(back.GetComment(5, 1).Value(), u"second");
  const TNoteList& notes = *back.GetWorkbook().Sheets->Get_Item(0)->Notes;
  EXPECT_EQ(notes.Find(8, 2)->Author, longAuthor);
  EXPECT_EQ(notes.Find(8, 3)->Author, u"");
  for (const auto& [row, col] : {std::pair{2, 2}, std::pair{5, 1}}) {
    auto before = xls.GetCommentProperties(row, col), after = back.GetCommentProperties(row, col);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->Hidden, before->Hidden) << row;
    // Cells and kind exactly; offsets to the pixel, the unit of the VML anchor.
    const TClientAnchor &x = after->Anchor, &y = before->Anchor;
    EXPECT_EQ(x.AnchorType, y.AnchorType);
    EXPECT_EQ(std::vector({x.Row1, x.Col1, x.Row2, x.Col2}), std::vector({y.Row1, y.Col1, y.Row2, y.Col2}));
    EXPECT_NEAR(x.Get_Dx1(), y.Get_Dx1(), 16);
    EXPECT_NEAR(x.Get_Dx2(), y.Get_Dx2(), 16);
    EXPECT_NEAR(x.Get_Dy1(), y.Get_Dy1(), 13);
    EXPECT_NEAR(x.Get_Dy2(), y.Get_Dy2(), 13);
  }
  // Through XLS and back, the notes stay.
  TXlsFile viaXls;
  Prepare(viaXls);
  OpenBytes(viaXls, Saved(back, TFileFormats::Xls));
  EXPECT_EQ(viaXls.GetComment(2, 2).Value(), u"first & <one>");
  OpenBytes(back, Saved(viaXls, TFileFormats::Xlsx));
  EXPECT_EQ(back.GetComment(5, 1).Value(), u"second");
}

// A caption with markup characters and a line break is written as escaped text inside "font"
// elements with "br" for the break, and reads back unchanged.
TEST(XlsxVmlTest, ControlCaptionsAreEscapedAndReadBackUnchanged) {
  const std::u16string caption = u"Fish & <chips>\nto go";
  TXlsFile xls;
  Prepare(xls);
  xls.NewFile(1);
  const TClientAnchor anchor(TVevAnchorType::MoveAndResize, 2, 0, 2, 0, 4, 0, 4, 0);
  xls.AddCheckbox(&anchor, caption, TCheckboxState::Checked, nullptr, u"");
  TMemoryStream package;
  {
    TOpenXmlWriter writer(&package, true, TOpenXmlNamespaces::GetNamespaces(false));
    TXlsxVmlWriter vml(writer, xls, *xls.GetWorkbook().Globals);
    vml.WriteLegacyDrawingPart(false, *xls.GetWorkbook().Sheets->Get_Item(0), u"/xl/worksheets/sheet1.xml", 2, 1);
    writer.Close();
  }
  std::string part = PartText(Bytes(package.Memory().begin(), package.Memory().end()), u"/xl/drawings/vmlDrawing1.vml");
  EXPECT_NE(part.find(">Fish &amp; &lt;chips&gt;<br />to go</font>"), std::string::npos) << part;
  EXPECT_NE(part.find("<x:Checked>1</x:Checked>"), std::string::npos) << part;
  part.erase(0, part.find("<xml"));

  TXlsFile back;
  Prepare(back);
  OpenBytes(back, Package("", part, true));
  const auto* drawing = dynamic_cast<const TDrawing*>(back.GetWorkbook().Sheets->Get_Item(0)->Drawing.get());
  ASSERT_TRUE(drawing);
  ASSERT_EQ(drawing->ObjectCount(), 1);
  const TTXO* txo = drawing->GetObjectTextRecord(0, u"");
  ASSERT_TRUE(txo);
  EXPECT_EQ(txo->Text, caption);
  EXPECT_EQ(back.GetCheckboxState(1, u""), TCheckboxState::Checked);

  // The caption's font size (twentieths of a point) comes back as written.
  TMemoryStream again;
  {
    TOpenXmlWriter writer(&again, true, TOpenXmlNamespaces::GetNamespaces(false));
    TXlsxVmlWriter vml(writer, back, *back.GetWorkbook().Globals);
    vml.WriteLegacyDrawingPart(false, *back.GetWorkbook().Sheets->Get_Item(0), u"/xl/worksheets/sheet1.xml", 2, 1);
    writer.Close();
  }
  const std::string rewritten =
      PartText(Bytes(again.Memory().begin(), again.Memory().end()), u"/xl/drawings/vmlDrawing1.vml");
  const auto size = [](const std::string& xml) {
    const size_t at = xml.find(" size=\"");
    return at == std::string::npos ? std::string() : xml.substr(at, xml.find('"', at + 7) - at);
  };
  EXPECT_FALSE(size(part).empty()) << part;
  EXPECT_EQ(size(rewritten), size(part)) << rewritten;
}

// A legacy object of a kind the drawing has no form for is not dropped: every save names it.
TEST(XlsxVmlTest, LegacyObjectsOfUnknownKindsRefuseTheSave) {
  const std::string part =
      "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
      "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><v:shape id=\"_x0000_s1025\" "
      "style=\"position:absolute\"><x:ClientData ObjectType=\"Rect\"><x:Anchor>1, 0, 1, 0, 3, 0, 3, 0</x:Anchor>"
      "</x:ClientData></v:shape></xml>";
  TXlsFile back;
  Prepare(back);
  OpenBytes(back, Package("", part, true));
  for (const TFileFormats format : {TFileFormats::Xlsx, TFileFormats::Xls}) {
    std::string error;
    try {
      Saved(back, format);
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_NE(error.find("legacy drawing objects"), std::string::npos) << error;
  }
}

namespace {
// The kind and caption of each object of the active sheet, as "Dialog:Title".
std::vector<std::string> KindsAndCaptions(TXlsFile& xls) {
  std::vector<std::string> result;
  for (int32_t i = 1; i <= xls.Get_ObjectCount(); ++i) {
    const std::unique_ptr<TObjectProperties> props = xls.GetObjectProperties(i, true);
    const int32_t type = props->ShapeProperties ? props->ShapeProperties->ObjectType : props->ObjectType;
    const std::string kind = type == TObjType::Dialog ? "Dialog" : type == TObjType::Button ? "Button"
                                                                                              : std::to_string(type);
    result.push_back(kind + ":" + Utf8(props->GetRichText(&xls).Value()));
  }
  return result;
}
} // namespace

// A dialog sheet's frame and buttons live in its legacy drawing: both saves keep them, and an
// XLSX save writes them into the dialog sheet's VML part, from either source.
TEST(XlsxVmlTest, DialogSheetFramesAndButtonsAreReadAndWrittenInBothFormats) {
  const std::string vml =
      "<v:shape id=\"_x0000_s1025\" type=\"#_x0000_t201\" style=\"position:absolute\"><v:textbox><div>"
      "<font face=\"Geneva\" size=\"200\">Ask</font></div></v:textbox><x:ClientData ObjectType=\"Dialog\">"
      "<x:SizeWithCells/><x:Anchor>11, 0, 4, 0, 61, 0, 32, 0</x:Anchor></x:ClientData></v:shape>"
      "<v:shape id=\"_x0000_s1026\" type=\"#_x0000_t201\" style=\"position:absolute\"><v:textbox><div>"
      "<font face=\"Geneva\" size=\"200\">OK</font></div></v:textbox><x:ClientData ObjectType=\"Button\">"
      "<x:Anchor>50, 0, 8, 0, 60, 0, 11, 0</x:Anchor></x:ClientData></v:shape>";
  const std::vector<std::string> expected = {"Dialog:Ask", "Button:OK"};
  TXlsFile xls;
  Prepare(xls);
  OpenBytes(xls, Package("", vml, false, false, true));
  EXPECT_EQ(KindsAndCaptions(xls), expected);

  TXlsFile fromXls;
  Prepare(fromXls);
  OpenBytes(fromXls, Saved(xls, TFileFormats::Xls));
  EXPECT_EQ(KindsAndCaptions(fromXls), expected);
  for (TXlsFile* source : {&xls, &fromXls}) {
    const Bytes saved = Saved(*source, TFileFormats::Xlsx);
    const std::string part = PartText(saved, u"/xl/drawings/vmlDrawing1.vml");
    EXPECT_EQ(Count(part, "ObjectType=\"Dialog\""), 1u) << part;
    EXPECT_EQ(Count(part, "ObjectType=\"Button\""), 1u) << part;
    EXPECT_NE(PartText(saved, u"/xl/dialogsheets/sheet1.xml").find("<legacyDrawing"), std::string::npos);
    TXlsFile back;
    Prepare(back);
    OpenBytes(back, saved);
    EXPECT_EQ(KindsAndCaptions(back), expected);
  }

  // An XLS file's dialog sheet saves as XLSX with its frame and buttons.
  TXlsFile sample;
  Prepare(sample);
  sample.Charts = &BuiltInCharts();
  if (!sarvex::test::OpenSample(sample, "sheetjs-BlankSheetTypes.xls")) MORVAINE_SKIP_MISSING() << "no sample files";
  sample.Set_ActiveSheet(4);
  const std::vector<std::string> dialog = {"Dialog:Dialog Title", "Button:OK", "Button:Cancel"};
  ASSERT_EQ(KindsAndCaptions(sample), dialog);
  TXlsFile back;
  Prepare(back);
  back.Charts = &BuiltInCharts();
  OpenBytes(back, Saved(sample, TFileFormats::Xlsx));
  back.Set_ActiveSheet(4);
  EXPECT_EQ(KindsAndCaptions(back), dialog);
}

namespace {
// Each edit box of the first sheet as its text, what it accepts and its line and scroll-bar
// flags: "1.5 2 ML VS".
std::vector<std::string> EditBoxes(TXlsFile& xls) {
  std::vector<std::string> result;
  const auto* drawing = dynamic_cast<const TDrawing*>(xls.GetWorkbook().Sheets->Get_Item(0)->Drawing.get());
  if (!drawing) return result;
  for (int32_t i = 0; i < drawing->ObjectCount(); ++i) {
    const RUrObj* obj = drawing->FindObj(i, u"");
    if (!obj || obj->Get_ObjType() != TObjType::EditBox) continue;
    const TEditBoxProperties edit = obj->GetEditBoxProps();
    result.push_back(Utf8(xls.GetObjectProperties(i + 1, true)->GetRichText(&xls).Value()) + " " +
                     std::to_string(edit.Validation) + (edit.MultiLine ? " ML" : " -") + (edit.VScroll ? " VS" : " -"));
  }
  return result;
}

std::string EditShape(int32_t id, const std::string& text, const std::string& anchor, const std::string& data) {
  return "<v:shape id=\"_x0000_s" + std::to_string(id) + "\" type=\"#_x0000_t201\" style=\"position:absolute\">" +
         (text.empty() ? "" : "<v:textbox><div><font face=\"Geneva\" size=\"200\">" + text + "</font></div></v:textbox>") +
         "<x:ClientData ObjectType=\"Edit\"><x:Anchor>" + anchor + "</x:Anchor>" + data + "</x:ClientData></v:shape>";
}
} // namespace

// Edit boxes of a dialog sheet live in its legacy drawing: both saves keep them with their text,
// what they accept, their line and scroll-bar flags and the cell their text comes from, and an
// XLSX save writes them from either source. A kind of input the format does not know is text.
TEST(XlsxVmlTest, DialogSheetEditBoxesAreReadAndWrittenInBothFormats) {
  const std::string vml =
      "<v:shape id=\"_x0000_s1025\" type=\"#_x0000_t201\" style=\"position:absolute\"><v:textbox><div>"
      "<font face=\"Geneva\" size=\"200\">Ask</font></div></v:textbox><x:ClientData ObjectType=\"Dialog\">"
      "<x:Anchor>1, 0, 1, 0, 61, 0, 32, 0</x:Anchor></x:ClientData></v:shape>" +
      EditShape(1026, "abc", "4, 0, 4, 0, 20, 0, 6, 0", "") +
      EditShape(1027, "1.5", "4, 0, 8, 0, 20, 0, 16, 0", "<x:VTEdit>2</x:VTEdit><x:MultiLine/><x:VScroll/>") +
      EditShape(1028, "7", "4, 0, 18, 0, 20, 0, 20, 0",
                "<x:VTEdit>9</x:VTEdit><x:MultiLine>False</x:MultiLine><x:FmlaTxbx>$B$2</x:FmlaTxbx>");
  const std::vector<std::string> expected = {"abc 0 - -", "1.5 2 ML VS", "7 0 - -"};
  TXlsFile xls;
  Prepare(xls);
  OpenBytes(xls, Package("", vml, false, false, true));
  EXPECT_EQ(EditBoxes(xls), expected);

  TXlsFile fromXls;
  Prepare(fromXls);
  OpenBytes(fromXls, Saved(xls, TFileFormats::Xls));
  EXPECT_EQ(EditBoxes(fromXls), expected);
  for (TXlsFile* source : {&xls, &fromXls}) {
    const Bytes saved = Saved(*source, TFileFormats::Xlsx);
    const std::string part = PartText(saved, u"/xl/drawings/vmlDrawing1.vml");
    EXPECT_EQ(Count(part, "ObjectType=\"Edit\""), 3u) << part;
    EXPECT_EQ(Count(part, "<x:VTEdit>2</x:VTEdit><x:MultiLine /><x:VScroll />"), 1u) << part;
    EXPECT_EQ(Count(part, "<x:VTEdit>"), 1u) << part;
    EXPECT_EQ(Count(part, "<x:FmlaTxbx>$B$2</x:FmlaTxbx>"), 1u) << part;
    EXPECT_EQ(Count(part, "<x:AutoFill>"), 0u) << part;
    TXlsFile back;
    Prepare(back);
    OpenBytes(back, saved);
    EXPECT_EQ(EditBoxes(back), expected);
  }

  // A box linked to a list box keeps the link in XLS; the XLSX save leaves it out, and says so.
  auto* drawing = dynamic_cast<TDrawing*>(fromXls.GetWorkbook().Sheets->Get_Item(0)->Drawing.get());
  ASSERT_NE(drawing, nullptr);
  RUrObj* linked = nullptr;
  for (int32_t i = 0; i < drawing->ObjectCount() && !linked; ++i)
    if (RUrObj* obj = drawing->FindObj(i, u""); obj && obj->Get_ObjType() == TObjType::EditBox) linked = obj;
  ASSERT_NE(linked, nullptr);
  TEditBoxProperties edit = linked->GetEditBoxProps();
  edit.ListBoxId = 9;
  linked->SetEditBoxProps(edit);
  TXlsFile again;
  Prepare(again);
  OpenBytes(again, Saved(fromXls, TFileFormats::Xls));
  EXPECT_EQ(dynamic_cast<const TDrawing&>(*again.GetWorkbook().Sheets->Get_Item(0)->Drawing).FindObj(1, u"")
                ->GetEditBoxProps().ListBoxId,
            9);
  TTraceLog log;
  {
    TSarvexTrace::TListenerScope scope(log);
    Saved(fromXls, TFileFormats::Xlsx);
  }
  ASSERT_EQ(log.Messages.size(), 1u);
  EXPECT_NE(log.Messages[0].find(u"list-box link of edit box"), std::u16string::npos) << Utf8(log.Messages[0]);
}

// LibreOffice reads the edit boxes of both saves of a dialog sheet as controls of their kinds: a
// number box as a numeric field, a text box of several lines as a text area with its text.
TEST(XlsxVmlTest, LibreOfficeReadsTheEditBoxesOfBothSaves) {
  if (!morvaine::test::HaveLibreOffice() || morvaine::test::Shell("command -v unzip").Status != 0)
    MORVAINE_SKIP_MISSING() << "LibreOffice or unzip is not installed";
  const std::string vml = EditShape(1025, "12", "2, 0, 3, 0, 6, 0, 5, 0", "<x:VTEdit>2</x:VTEdit>") +
                          EditShape(1026, "some words", "2, 0, 7, 0, 6, 0, 9, 0", "<x:MultiLine/>");
  TXlsFile xls;
  Prepare(xls);
  OpenBytes(xls, Package("", vml, false, false, true));
  morvaine::test::TTempDir dir;
  const std::filesystem::path asXls = dir.Path / "edit-xls.xls", asXlsx = dir.Path / "edit-xlsx.xlsx";
  xls.Save(asXls.u16string(), TFileFormats::Xls, u',');
  xls.Save(asXlsx.u16string(), TFileFormats::Xlsx, u',');
  const std::filesystem::path out = dir.Path / "ods";
  morvaine::test::ConvertWithLibreOffice({asXls, asXlsx}, "ods", out, dir.Path / "profile");
  for (const std::filesystem::path& ods : {out / "edit-xls.ods", out / "edit-xlsx.ods"}) {
    const std::string content = morvaine::test::Shell("unzip -p " + ods.string() + " content.xml").Out;
    EXPECT_EQ(Count(content, "form:control-implementation=\"ooo:com.sun.star.form.component.NumericField\""), 1u)
        << ods << "\n" << content.substr(0, 400);
    EXPECT_EQ(Count(content, "<form:textarea "), 1u) << ods;
    EXPECT_NE(content.find("form:current-value=\"some words\""), std::string::npos) << ods;
  }
}

// A package names the workbook's own macros with "[0]!": the control opens with its macro.
TEST(XlsxVmlTest, MacrosOfThisWorkbookOpen) {
  const std::string part =
      "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
      "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><v:shape id=\"_x0000_s1025\" "
      "style=\"position:absolute\"><x:ClientData ObjectType=\"Button\"><x:Anchor>1, 0, 1, 0, 3, 0, 3, 0</x:Anchor>"
      "<x:FmlaMacro>[0]!Go</x:FmlaMacro></x:ClientData></v:shape></xml>";
  TXlsFile back;
  Prepare(back);
  OpenBytes(back, Package("", part, true));
  ASSERT_EQ(back.Get_ObjectCount(), 1);
  EXPECT_EQ(back.GetObjectMacro(1, u""), u"Go");
}

TEST(XlsxVmlTest, PartsAreNumberedBySheetAndBySave) {
  TXlsFile xls;
  Prepare(xls);
  xls.NewFile(3);
  for (const int32_t sheet : {1, 3}) {
    xls.Set_ActiveSheet(sheet);
    xls.SetComment(1, 1, u"note", u"Bo", nullptr);
  }
  const Bytes saved = Saved(xls, TFileFormats::Xlsx);
  EXPECT_FALSE(PartText(saved, u"/xl/comments1.xml").empty());
  EXPECT_TRUE(PartText(saved, u"/xl/comments2.xml").empty());
  EXPECT_FALSE(PartText(saved, u"/xl/comments3.xml").empty());
  EXPECT_FALSE(PartText(saved, u"/xl/drawings/vmlDrawing1.vml").empty());
  EXPECT_FALSE(PartText(saved, u"/xl/drawings/vmlDrawing2.vml").empty());
  EXPECT_TRUE(PartText(saved, u"/xl/drawings/vmlDrawing3.vml").empty());
}

// A strict package has no VML part: the comment names its box by shape id for the drawing part.
TEST(XlsxVmlTest, StrictPackagesNameTheBoxByShapeId) {
  TXlsFile xls;
  Prepare(xls);
  xls.NewFile(1);
  xls.Set_StrictOpenXml(true);
  xls.SetComment(1, 1, u"strict", u"Ann", nullptr);
  const Bytes saved = Saved(xls, TFileFormats::Xlsx);
  EXPECT_NE(PartText(saved, u"/xl/comments1.xml").find("shapeId=\"1025\""), std::string::npos);
  EXPECT_TRUE(PartText(saved, u"/xl/drawings/vmlDrawing1.vml").empty());
  EXPECT_EQ(PartText(saved, u"/xl/worksheets/sheet1.xml").find("legacyDrawing"), std::string::npos);
  TXlsFile back;
  Prepare(back);
  OpenBytes(back, saved);
  EXPECT_EQ(back.GetComment(1, 1).Value(), u"strict");
}

// The box a strict package draws in its drawing part comes back as the comment's box, not as a
// shape of its own.
TEST(XlsxVmlTest, StrictPackagesReadTheBoxOfTheCommentByShapeId) {
  TXlsFile xls;
  Prepare(xls);
  xls.NewFile(1);
  xls.Set_StrictOpenXml(true);
  xls.SetComment(2, 2, u"strict", u"Ann", nullptr);
  auto shown = xls.GetCommentProperties(2, 2);
  shown->Hidden = false;
  xls.SetCommentProperties(2, 2, *shown);
  const int32_t objects = xls.Get_ObjectCount();
  const Bytes saved = Saved(xls, TFileFormats::Xlsx);
  TXlsFile back;
  Prepare(back);
  OpenBytes(back, saved);
  EXPECT_EQ(back.GetComment(2, 2).Value(), u"strict");
  EXPECT_EQ(back.Get_ObjectCount(), objects);
  auto box = back.GetCommentProperties(2, 2);
  ASSERT_TRUE(box);
  EXPECT_FALSE(box->Hidden);
  EXPECT_EQ(box->Anchor.Row1, shown->Anchor.Row1);
  EXPECT_EQ(box->Anchor.Col1, shown->Anchor.Col1);
  EXPECT_EQ(box->Anchor.Row2, shown->Anchor.Row2);
  EXPECT_EQ(box->Anchor.Col2, shown->Anchor.Col2);
}

TEST(XlsxVmlTest, HeaderPictureSizeIsWrittenInPointsAndReadBack) {
  TDecodedImage image{96, 48, std::vector<uint8_t>(96 * 48 * 4, 0x80)};
  const Bytes png = BuiltInImageCodec().EncodePng(image);
  TXlsFile xls;
  Prepare(xls);
  xls.NewFile(1);
  THeaderOrFooterImageProperties props;
  props.Anchor = THeaderOrFooterAnchor::Create(96, 48);
  xls.SetHeaderOrFooterImage(THeaderAndFooterKind::Default, THeaderAndFooterPos::HeaderCenter, png, &props);
  // With a hyperlink and a comment beside it, each element names its own part.
  THyperLink link;
  link.Text = u"https://example.com/";
  xls.AddHyperLink(TXlsCellRange(1, 1, 1, 1), link);
  xls.SetComment(3, 3, u"beside", u"Ann", nullptr);
  const Bytes saved = Saved(xls, TFileFormats::Xlsx);
  {
    TReadOnlyMemoryStream in(saved);
    TPackageReader package(in);
    const std::string sheetXml = PartText(saved, u"/xl/worksheets/sheet1.xml");
    const auto target = [&](const std::string& element) {
      const size_t at = sheetXml.find("<" + element + " r:id=\"");
      if (at == std::string::npos) return std::string("(none)");
      const size_t from = at + element.size() + 8;
      const std::string id = sheetXml.substr(from, sheetXml.find('"', from) - from);
      for (const TRelationship& rel : package.GetRelationshipsByType(
               u"/xl/worksheets/sheet1.xml", u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing"))
        if (Utf8(rel.Id) == id) return Utf8(rel.Target);
      return std::string("(no relationship)");
    };
    EXPECT_EQ(target("legacyDrawing"), "../drawings/vmlDrawing1.vml");
    EXPECT_EQ(target("legacyDrawingHF"), "../drawings/vmlDrawing2.vml");
    EXPECT_EQ(package.GetRelationshipsByType(u"/xl/worksheets/sheet1.xml",
                                             TOpenXmlNamespaces::GetNamespaces(false).CommentsRelType).size(), 1u);
  }
  const std::string vml = PartText(saved, u"/xl/drawings/vmlDrawing2.vml");
  EXPECT_NE(vml.find("id=\"CH\""), std::string::npos) << vml;
  EXPECT_NE(vml.find("width:72pt;height:36pt"), std::string::npos) << vml;
  EXPECT_NE(PartText(saved, u"/xl/worksheets/sheet1.xml").find("<legacyDrawingHF r:id="), std::string::npos);

  TXlsFile back;
  Prepare(back);
  OpenBytes(back, saved);
  TMemoryStream picture;
  TXlsImgType type = TXlsImgType::Unknown;
  back.GetHeaderOrFooterImage(THeaderAndFooterKind::Default, THeaderAndFooterPos::HeaderCenter, type, picture);
  EXPECT_EQ(type, TXlsImgType::Png);
  EXPECT_EQ(Bytes(picture.Memory().begin(), picture.Memory().end()), png);
  auto read = back.GetHeaderOrFooterImageProperties(THeaderAndFooterKind::Default, THeaderAndFooterPos::HeaderCenter);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Anchor.Width, 96);
  EXPECT_EQ(read->Anchor.Height, 48);
}

// Two sheets whose header pictures are one picture of the workbook (set through the API, or one
// image part of the package that both legacy drawings name, as python3-xlsxwriter writes it): the
// picture reads back on both sheets, save after save.
TEST(XlsxVmlTest, SheetsSharingAHeaderPictureSaveAndReadIt) {
  TDecodedImage image{4, 3, std::vector<uint8_t>(4 * 3 * 4, 0x40)};
  const Bytes png = BuiltInImageCodec().EncodePng(image);
  TXlsFile xls;
  Prepare(xls);
  xls.NewFile(2);
  for (const int32_t sheet : {1, 2}) {
    xls.Set_ActiveSheet(sheet);
    xls.SetHeaderOrFooterImage(THeaderAndFooterKind::Default, THeaderAndFooterPos::HeaderLeft, png, nullptr);
  }
  std::ifstream in(morvaine::test::TestDataDir() + "/xlsx/shared-header-picture.xlsx", std::ios::binary);
  const Bytes fixture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(fixture.empty());
  // The picture of both sheets of the package, the same on both.
  const auto pictures = [](const Bytes& package) {
    TXlsFile back;
    Prepare(back);
    OpenBytes(back, package);
    std::vector<Bytes> found;
    for (const int32_t sheet : {1, 2}) {
      back.Set_ActiveSheet(sheet);
      TMemoryStream picture;
      TXlsImgType type = TXlsImgType::Unknown;
      back.GetHeaderOrFooterImage(THeaderAndFooterKind::Default, THeaderAndFooterPos::HeaderLeft, type, picture);
      EXPECT_EQ(type, TXlsImgType::Png) << sheet;
      found.emplace_back(picture.Memory().begin(), picture.Memory().end());
    }
    EXPECT_EQ(found[0], found[1]);
    return std::make_pair(found[0], Saved(back, TFileFormats::Xlsx));
  };
  for (const int source : {0, 1, 2}) {
    SCOPED_TRACE(source == 0 ? "through the API" : source == 1 ? "from XLS" : "one image part");
    const auto [first, saved] =
        pictures(source == 0 ? Saved(xls, TFileFormats::Xlsx) : source == 1 ? Saved(xls, TFileFormats::Xls) : fixture);
    EXPECT_FALSE(first.empty());
    if (source < 2) EXPECT_EQ(first, png);
    EXPECT_EQ(pictures(saved).first, first);
  }
}

// A sheet after the first with header pictures holds two (one image twice, as in a first-page and a
// default header, or two images): each gets a picture part of its own name, saved from the model and
// from an XLS file, and both read back.
TEST(XlsxVmlTest, LaterSheetWithTwoHeaderPicturesSaves) {
  const Bytes red = BuiltInImageCodec().EncodePng(TDecodedImage{4, 3, std::vector<uint8_t>(4 * 3 * 4, 0x40)});
  const Bytes blue = BuiltInImageCodec().EncodePng(TDecodedImage{2, 5, std::vector<uint8_t>(2 * 5 * 4, 0x90)});
  struct TPicture {
    int32_t Sheet;
    THeaderAndFooterPos Pos;
    const Bytes* Png;
  };
  for (const bool sameImage : {true, false}) {
    SCOPED_TRACE(sameImage ? "one image" : "two images");
    const std::vector<TPicture> pictures = {{1, THeaderAndFooterPos::HeaderLeft, &red},
                                            {2, THeaderAndFooterPos::HeaderLeft, &red},
                                            {2, THeaderAndFooterPos::FooterRight, sameImage ? &red : &blue}};
    TXlsFile xls;
    Prepare(xls);
    xls.NewFile(2);
    for (const TPicture& p : pictures) {
      xls.Set_ActiveSheet(p.Sheet);
      xls.SetHeaderOrFooterImage(THeaderAndFooterKind::Default, p.Pos, *p.Png, nullptr);
    }
    for (const bool throughXls : {false, true}) {
      SCOPED_TRACE(throughXls ? "from XLS" : "from the model");
      TXlsFile source;
      Prepare(source);
      OpenBytes(source, Saved(xls, throughXls ? TFileFormats::Xls : TFileFormats::Xlsx));
      TXlsFile back;
      Prepare(back);
      OpenBytes(back, Saved(source, TFileFormats::Xlsx));
      for (const TPicture& p : pictures) {
        back.Set_ActiveSheet(p.Sheet);
        TMemoryStream picture;
        TXlsImgType type = TXlsImgType::Unknown;
        back.GetHeaderOrFooterImage(THeaderAndFooterKind::Default, p.Pos, type, picture);
        EXPECT_EQ(Bytes(picture.Memory().begin(), picture.Memory().end()), *p.Png) << p.Sheet;
      }
    }
  }
}

// The whole legacy drawing of a sheet with a shown and a hidden note and controls of several
// kinds, byte for byte as the part was written element by element: the boxes are composed as
// markup in one piece, and this keeps them the same.
TEST(XlsxVmlTest, NoteBoxesAndControlsKeepTheirBytes) {
  TXlsFile xls;
  Prepare(xls);
  xls.NewFile(1);
  xls.SetComment(2, 2, u"shown", u"Ann", nullptr);
  xls.SetComment(7, 1, u"hidden", u"Bo", nullptr);
  auto shown = xls.GetCommentProperties(2, 2);
  shown->Hidden = false;
  xls.SetCommentProperties(2, 2, *shown);
  const TClientAnchor box(TVevAnchorType::MoveAndResize, 2, 0, 5, 0, 4, 0, 7, 0);
  const TCellAddress linked(10, 2);
  // Markup characters, a line break, an underscore sequence and a letter beyond ASCII.
  xls.AddCheckbox(&box, u"Fish & <chips>\nto go _x0041_ \u00e9", TCheckboxState::Checked, &linked, u"");
  const TClientAnchor list(TVevAnchorType::NoMoveNoResize, 9, 10, 5, 20, 12, 30, 7, 40);
  const TXls3DRange items = TXls3DRange::Create(1, 1, 1, 1, 3, 1);
  xls.AddListBox(&list, u"", &linked, &items, 2);
  const Bytes saved = Saved(xls, TFileFormats::Xlsx);
  std::string vml = PartText(saved, u"/xl/drawings/vmlDrawing1.vml");
  vml.erase(0, vml.find("<v:shape "));
  const std::string expected =
      R"(<v:shape id="_x0000_s1027" type="#_x0000_t202" fillcolor="infoBackground [80]" style="position:absolute" coordsize="21600,21600" path="m,l,21600r21600,l21600,xe" o:spt="202" o:insetmode="auto"><v:stroke joinstyle="miter" /><v:shadow on="t" color="black" obscured="t" /><v:path gradientshapeok="t" o:connecttype="none" /><v:textbox style="mso-direction-alt:auto"><div style="text-align:left" /></v:textbox>)"
      R"(<x:ClientData ObjectType="Note"><x:MoveWithCells /><x:SizeWithCells /><x:Anchor>2, 14, 0, 8, 3, 64, 4, 15</x:Anchor><x:AutoFill>False</x:AutoFill><x:TextVAlign>Center</x:TextVAlign><x:Row>1</x:Row><x:Column>1</x:Column></x:ClientData></v:shape>)"
      R"(<v:shape id="_x0000_s1026" type="#_x0000_t202" fillcolor="infoBackground [80]" style="position:absolute;visibility:hidden" coordsize="21600,21600" path="m,l,21600r21600,l21600,xe" o:spt="202" o:insetmode="auto"><v:stroke joinstyle="miter" /><v:shadow on="t" color="black" obscured="t" /><v:path gradientshapeok="t" o:connecttype="none" /><v:textbox style="mso-direction-alt:auto"><div style="text-align:left" /></v:textbox>)"
      R"(<x:ClientData ObjectType="Note"><x:MoveWithCells /><x:SizeWithCells /><x:Anchor>1, 14, 5, 8, 2, 64, 9, 15</x:Anchor><x:AutoFill>False</x:AutoFill><x:TextVAlign>Center</x:TextVAlign><x:Row>6</x:Row><x:Column>0</x:Column></x:ClientData></v:shape>)"
      R"(<v:shape id="_x0000_s1028" type="#_x0000_t201" filled="f" style="position:absolute" o:spt="201" o:insetmode="auto"><v:stroke joinstyle="miter" /><v:path o:extrusionok="f" o:connecttype="rect" /><v:textbox style="mso-direction-alt:auto"><div style="text-align:left"><font face="Tahoma" size="160" color="auto">Fish &amp; &lt;chips&gt;<br />to go _x0041_ )" "\xC3\xA9" R"(</font></div></v:textbox>)"
      R"(<x:ClientData ObjectType="Checkbox"><x:Anchor>4, 0, 1, 0, 6, 0, 3, 0</x:Anchor><x:AutoFill>False</x:AutoFill><x:AutoLine>False</x:AutoLine><x:Checked>1</x:Checked><x:FmlaLink>B10</x:FmlaLink><x:NoThreeD /><x:TextVAlign>Center</x:TextVAlign></x:ClientData></v:shape>)"
      R"(<v:shape id="_x0000_s1029" type="#_x0000_t201" fillcolor="white" style="position:absolute" o:spt="201" o:insetmode="auto"><v:stroke joinstyle="miter" /><v:path o:extrusionok="f" o:connecttype="rect" /><v:textbox style="mso-direction-alt:auto" />)"
      R"(<x:ClientData ObjectType="List"><x:MoveWithCells /><x:SizeWithCells /><x:Anchor>4, 2, 8, 1, 6, 3, 11, 2</x:Anchor><x:AutoFill>False</x:AutoFill><x:AutoLine>False</x:AutoLine><x:FmlaLink>B10</x:FmlaLink><x:Val>0</x:Val><x:Min>0</x:Min><x:Max>0</x:Max><x:Inc>1</x:Inc><x:Page>1</x:Page><x:Dx>16</x:Dx><x:FmlaRange>$A$1:$A$3</x:FmlaRange><x:Sel>2</x:Sel><x:NoThreeD2 /></x:ClientData></v:shape></xml>)";
  EXPECT_EQ(vml, expected);
}

// The option table of the active sheet's note at row, col (1-based) as it is written.
Bytes NoteOptions(TXlsFile& xls, int32_t row, int32_t col) {
  const TSheet& sheet = *xls.GetWorkbook().Sheets->Get_Item(xls.Get_ActiveSheet() - 1);
  const auto& drawing = dynamic_cast<const TDrawing&>(*sheet.Drawing);
  const TNoteRecord* note = sheet.Notes ? sheet.Notes->Find(row - 1, col - 1) : nullptr;
  const TEscherOPTRecord* opt = note ? note->GetOpt(drawing) : nullptr;
  return opt ? opt->GetBiff8Data() : Bytes{};
}

TEST(XlsxVmlTest, CommentBoxesReadFromXlsxAreKeptWhenSetToTheirOwnProperties) {
  const std::filesystem::path sample =
      std::filesystem::path(morvaine::test::CorpusDir()) / "xlsx" / "poi-right-to-left.xlsx";
  if (!std::filesystem::exists(sample)) MORVAINE_SKIP_MISSING() << "no sample files";
  TXlsFile xls;
  Prepare(xls);
  xls.Open(sample.u16string());
  int32_t checked = 0;
  for (int32_t row = 1; row <= xls.CommentRowCount(); ++row)
    for (int32_t k = 1; k <= xls.CommentCountRow(row); ++k) {
      const int32_t col = xls.GetCommentRowCol(row, k);
      const Bytes before = NoteOptions(xls, row, col);
      ASSERT_FALSE(before.empty());
      const auto properties = xls.GetCommentProperties(row, col);
      xls.SetCommentProperties(row, col, *properties);
      EXPECT_EQ(NoteOptions(xls, row, col), before) << "row " << row << " col " << col;
      EXPECT_EQ(xls.GetCommentProperties(row, col)->Anchor, properties->Anchor);
      ++checked;
    }
  EXPECT_GT(checked, 0);
}

namespace {

// The comment of B3 has the hidden box of row 2, column 1; the one of C1 has none and keeps its
// text in the standard box of its cell.
void ExpectBoxedAndUnboxed(TXlsFile& xls) {
  EXPECT_EQ(xls.GetComment(3, 2).Value(), u"boxed");
  EXPECT_EQ(xls.GetComment(1, 3).Value(), u"no box");
  auto boxed = xls.GetCommentProperties(3, 2);
  ASSERT_TRUE(boxed);
  EXPECT_TRUE(boxed->Hidden);
  EXPECT_EQ(boxed->Anchor.Col1, 4);
  EXPECT_EQ(boxed->Anchor.Row1, 2);
  auto standard = xls.GetCommentProperties(1, 3);
  ASSERT_TRUE(standard);
  EXPECT_FALSE(standard->Anchor.IsNull());
}

} // namespace

TEST(XlsxVmlTest, CommentsMeetTheirBoxesByCell) {
  const std::string authors = "<authors><author>Ann</author></authors>";
  // The box of row 2, column 1 belongs to the comment of B3; C1 has no box and gets the standard
  // one of its cell, its text kept.
  TXlsFile xls;
  Prepare(xls);
  OpenBytes(xls, Package(authors + "<commentList><comment ref=\"B3\" authorId=\"0\"><text><t>boxed</t></text></comment>"
                                   "<comment ref=\"C1\" authorId=\"0\"><text><t>no box</t></text></comment></commentList>",
                         NoteShape(2, 1, "3, 15, 1, 10, 5, 15, 5, 4", "visibility:hidden")));
  ExpectBoxedAndUnboxed(xls);
  EXPECT_EQ(xls.GetCommentProperties(3, 2)->Anchor.Row2, 6);
}

// A strict package ties each comment to its VML box by shape id as well as by cell: the comment
// keeps its box, and one whose box is missing still keeps its text.
TEST(XlsxVmlTest, StrictCommentsTiedToShapesByIdAreRead) {
  const std::string authors = "<authors><author>Ann</author></authors>";
  TXlsFile xls;
  Prepare(xls);
  OpenBytes(xls, Package(authors + "<commentList><comment ref=\"B3\" authorId=\"0\" shapeId=\"1025\"><text><t>boxed</t></text></comment>"
                                   "<comment ref=\"C1\" authorId=\"0\" shapeId=\"1030\"><text><t>no box</t></text></comment></commentList>",
                         NoteShape(2, 1, "3, 15, 1, 10, 5, 15, 5, 4", "visibility:hidden"), false, true));
  ExpectBoxedAndUnboxed(xls);
}

TEST(XlsxVmlTest, HostileValuesAreTracedNotFatal) {
  TTraceLog log;
  TSarvexTrace::TListenerScope scope(log);
  const std::string comments =
      "<authors><author>Ann</author></authors><commentList>"
      "<comment ref=\"A1\" authorId=\"7\"><text><t>stranger</t></text></comment>"
      "<comment ref=\"B1\"><text><t>no author id</t></text></comment>"
      "<comment ref=\"not a cell\" authorId=\"0\"><text><t>lost</t></text></comment></commentList>";
  // Boxes whose anchors are seven numbers or not numbers are left out; their comments get the
  // standard box.
  TXlsFile xls;
  Prepare(xls);
  OpenBytes(xls, Package(comments, NoteShape(0, 0, "1, 15, 0, 10, 3, 15, 4") + NoteShape(0, 0, "a, b, c, d, e, f, g, h")));
  EXPECT_EQ(xls.GetComment(1, 1).Value(), u"stranger");
  // An author id out of the list gives no author; a missing one (Gnumeric) the first author.
  const TNoteList& notes = *xls.GetWorkbook().Sheets->Get_Item(0)->Notes;
  EXPECT_EQ(notes.Find(0, 0)->Author, u"");
  EXPECT_EQ(notes.Find(0, 1)->Author, u"Ann");
  EXPECT_GE(log.Messages.size(), 5u);
  // A list selecting item 2,000,000,000 selects nothing beyond the list's five items.
  TXlsFile list;
  Prepare(list);
  OpenBytes(list, Package("", "<v:shape id=\"_x0000_s1030\"><x:ClientData ObjectType=\"List\"><x:Anchor>1, 0, 1, 0, "
                              "3, 0, 6, 0</x:Anchor><x:FmlaRange>$A$1:$A$5</x:FmlaRange><x:SelType>Multi</x:SelType>"
                              "<x:MultiSel>1,2000000000,3</x:MultiSel></x:ClientData></v:shape>"));
  const auto* drawing = dynamic_cast<const TDrawing*>(list.GetWorkbook().Sheets->Get_Item(0)->Drawing.get());
  ASSERT_TRUE(drawing);
  const RUrObj* obj = drawing->FindObj(0, u"");
  ASSERT_TRUE(obj);
  const std::vector<bool> selected = obj->GetObjectMultiSelection();
  EXPECT_LE(selected.size(), 5u);
  EXPECT_EQ(std::vector<bool>(selected.begin(), selected.begin() + std::min<size_t>(3, selected.size())),
            (std::vector<bool>{true, false, true}));
  // A list over a defined name (no plain range to count) keeps its selection; the file opens.
  TXlsFile named;
  Prepare(named);
  OpenBytes(named, Package("", "<v:shape id=\"_x0000_s1030\"><x:ClientData ObjectType=\"List\"><x:Anchor>1, 0, 1, 0, "
                               "3, 0, 6, 0</x:Anchor><x:FmlaRange>Items</x:FmlaRange><x:SelType>Multi</x:SelType>"
                               "<x:MultiSel>1,3</x:MultiSel></x:ClientData></v:shape>"));
  const auto* namedDrawing = dynamic_cast<const TDrawing*>(named.GetWorkbook().Sheets->Get_Item(0)->Drawing.get());
  ASSERT_TRUE(namedDrawing);
  const RUrObj* namedObj = namedDrawing->FindObj(0, u"");
  ASSERT_TRUE(namedObj);
  EXPECT_EQ(namedObj->GetObjectMultiSelection(), (std::vector<bool>{true, false, true}));
}

TEST(XlsxVmlTest, ValuesOfTheVmlText) {
  using R = TXlsxVmlReader;
  EXPECT_TRUE(R::GetLegacyBoolean(u"t"));
  EXPECT_TRUE(R::GetLegacyBoolean(u"True"));
  EXPECT_FALSE(R::GetLegacyBoolean(u"f"));
  EXPECT_FALSE(R::GetLegacyBoolean(u"yes"));
  EXPECT_TRUE(R::GetLegacyBoolean(u"", true));

  int32_t a[8];
  EXPECT_TRUE(R::ParseAnchor(u"1, 15, 0, 10, , 15, 4, 4", a));
  EXPECT_EQ(a[4], 0);
  EXPECT_EQ(a[7], 4);
  EXPECT_FALSE(R::ParseAnchor(u"1, 15, 0, 10, 3, 15, 4", a));
  EXPECT_FALSE(R::ParseAnchor(u"1, 15, 0, 10, 3, 15, 4, 4, 4", a));
  EXPECT_FALSE(R::ParseAnchor(u"1, x, 0, 10, 3, 15, 4, 4", a));
  // Numbers are read straight from the text: a sign each, decimal digits, 64 bits at most.
  EXPECT_TRUE(R::ParseAnchor(u" +1,-15, 0, 10, 3, 15, 4, 4", a));
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[1], -15);
  EXPECT_FALSE(R::ParseAnchor(u"1-2, 15, 0, 10, 3, 15, 4, 4", a));
  EXPECT_FALSE(R::ParseAnchor(u"99999999999999999999, 15, 0, 10, 3, 15, 4, 4", a));
  EXPECT_FALSE(R::ParseAnchor(u"\uFF11, 15, 0, 10, 3, 15, 4, 4", a));
  EXPECT_FALSE(R::ParseAnchor(u"-, 15, 0, 10, 3, 15, 4, 4", a));

  EXPECT_EQ(R::GetMultiSel(u"1,3", 100), (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(R::GetMultiSel(u"", 100).empty());
  EXPECT_TRUE(R::GetMultiSel(u"0,-2,x", 100).empty());

  const struct {
    std::u16string_view Text;
    int64_t Pixels;
  } measures[] = {{u"72pt", 96}, {u"1in", 96}, {u"2.54cm", 96}, {u"30px", 30}, {u"1pc", 16}, {u"12", 0}, {u"xpt", 0}};
  for (const auto& m : measures) EXPECT_EQ(R::GetLegacyMeasure(m.Text), m.Pixels) << Utf8(std::u16string(m.Text));

  EXPECT_EQ(R::ReadLegacyPercentFF(u"98304f", 0), 98304);
  EXPECT_EQ(R::ReadLegacyPercentFF(u"1.5", 0), 98304);
  EXPECT_EQ(R::ReadLegacyPercentFF(u"", 65536), 65536);
  EXPECT_EQ(R::ReadLegacyPercentFF(u"xf", 7), 7);
  EXPECT_EQ(R::ReadLegacyPercentFF(u"1e30", 0), INT32_MAX);

  TXlsFile xls;
  xls.NewFile(1);
  TMemoryStream none;
  TOpenXmlReader reader(none);
  R vml(reader, &xls);
  TDrawingColor c;
  ASSERT_TRUE(vml.ReadLegacyColor(u"infoBackground [80]", c));
  EXPECT_EQ(c.ColorType(), TDrawingColorType::System);
  EXPECT_EQ(c.System(), TSystemColor::infoBk);
  ASSERT_TRUE(vml.ReadLegacyColor(u"#ffffe1 [80]", c));
  EXPECT_EQ(c.RGB() & 0xFFFFFF, 0xFFFFE1u);
  EXPECT_FALSE(vml.ReadLegacyColor(u"[80]", c));
  EXPECT_FALSE(vml.ReadLegacyColor(u"", c));
}

// Independent readers see the comments of our packages: openpyxl its authors and texts,
// LibreOffice one annotation each, and xlrd the same notes after the package is saved as XLS.
TEST(XlsxVmlTest, IndependentReadersSeeTheComments) {
  if (morvaine::test::Shell("/usr/bin/python3 -c 'import openpyxl, xlrd'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-openpyxl or python3-xlrd is not installed";
  TXlsFile xls;
  Prepare(xls);
  xls.NewFile(3);
  xls.SetComment(2, 2, u"Fish & chips\nto go", u"Ann", nullptr);
  xls.Set_ActiveSheet(3);
  xls.SetComment(7, 4, u"<third>", u"Bo", nullptr);
  morvaine::test::TTempDir dir;
  const std::filesystem::path xlsx = dir.Path / "comments.xlsx", viaXls = dir.Path / "comments.xls";
  xls.Save(xlsx.u16string(), TFileFormats::Xlsx, u',');
  TXlsFile back;
  Prepare(back);
  back.Open(xlsx.u16string());
  back.Save(viaXls.u16string(), TFileFormats::Xls, u',');

  const std::string expected = "Sheet1 B2 'Ann' 'Fish & chips\\nto go'\nSheet3 D7 'Bo' '<third>'\n";
  std::ofstream(dir.Path / "read_comments.py")
      << "import openpyxl, sys\n"
         "for ws in openpyxl.load_workbook(sys.argv[1]).worksheets:\n"
         "    for row in ws.iter_rows():\n"
         "        for c in row:\n"
         "            if c.comment: print(ws.title, c.coordinate, repr(c.comment.author), repr(c.comment.text))\n";
  std::ofstream(dir.Path / "read_notes.py")
      << "import xlrd, sys\n"
         "for s in xlrd.open_workbook(sys.argv[1], formatting_info=True).sheets():\n"
         "    for (r, c), n in sorted(s.cell_note_map.items()):\n"
         "        print(s.name, xlrd.cellname(r, c), repr(n.author), repr(n.text))\n";
  const auto run = [&](const std::string& script, const std::filesystem::path& file) {
    return morvaine::test::Shell("/usr/bin/python3 " + (dir.Path / script).string() + " " + file.string(),
                                 morvaine::test::TStderr::Merge).Out;
  };
  EXPECT_EQ(run("read_comments.py", xlsx), expected);
  EXPECT_EQ(run("read_notes.py", viaXls), expected);

  if (!morvaine::test::HaveLibreOffice() || morvaine::test::Shell("command -v unzip").Status != 0)
    MORVAINE_SKIP_MISSING() << "LibreOffice or unzip is not installed";
  const std::filesystem::path out = dir.Path / "ods";
  morvaine::test::ConvertWithLibreOffice({xlsx}, "ods", out, dir.Path / "profile");
  const std::string content = morvaine::test::Shell("unzip -p " + (out / "comments.ods").string() + " content.xml").Out;
  EXPECT_EQ(Count(content, "<office:annotation"), 2u) << content.substr(0, 300);
  EXPECT_NE(content.find("Fish &amp; chips"), std::string::npos);
  EXPECT_NE(content.find("&lt;third&gt;"), std::string::npos);
}

} // namespace file_XlsxVmlTest
