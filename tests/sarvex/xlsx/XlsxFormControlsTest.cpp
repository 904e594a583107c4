// Form controls of XLSX sheets: the controls element with each control's control-properties part,
// read into the sheet's legacy info, and written from the form controls of a sheet drawing; what
// the API adds comes back from our package as it went in.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ExceptionText.h"
#include "SheetPartPackage.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/WorkbookFixtures.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/DrawingLegacy.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/drawing/ObjRecord.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawingml/XlsxDrawingWriter.h"
#include "sarvex/drawingml/XlsxFormControls.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/records/ThemeRecord.h"
#include "sarvex/styles/ImageCodec.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/workbook/XlsxKeptSheetParts.h"
#include "sarvex/xls/FileProps.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/OpenXmlWriter.h"
#include "sarvex/xlsx/PackageReader.h"
#include "sarvex/xlsx/PackageWriter.h"
#include "sarvex/xlsx/XlsxLegacyInfo.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"
#include "sarvex/xlsx/XlsxRecordWriter.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;
using morvaine::runtime::Utf16ToUtf8;

namespace {

using sarvex::test::MainNs;
using sarvex::test::Part;
using sarvex::test::PartText;
using sarvex::test::RelNs;
// The hand-built sheets bind this namespace to the x14 prefix, and it is also the default
// namespace of every formControlPr, both in the parts built here and in the text expected from the
// writer.
const std::string X14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
const std::string Mc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
const std::u16string CtrlPropType = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/ctrlProp";
const std::u16string CtrlPropContent = u"application/vnd.ms-excel.controlproperties+xml";

// The packages assembled by hand and the parts written by our writer both take their relationship
// types and namespaces from this one set, so a reader meets the same names in either.
const TOpenXmlNamespaces& Ns() { return TOpenXmlNamespaces::GetNamespaces(false); }

// Keeps copies of the form controls each sheet part gathered.
class TCapture : public IXlsxDrawingReader {
public:
  // The loader hands over the legacy info it gathered for a sheet. Taking the definitions here
  // lets a test look at them after the loader and its workbook are gone.
  void ReadSheetObjects(TXlsxRecordLoader&, TSheet&, int32_t, TLegacyInfo& legacy) override {
    // The definitions are moved, not duplicated, so the legacy info keeps the ids with null
    // pointers behind them. An id already captured from an earlier sheet would be replaced.
    for (auto& [id, definition] : legacy.Controls) Controls[id] = std::move(definition);
  }
  std::map<int32_t, std::unique_ptr<TControlDefinition>> Controls;
};

// Reads the sheet of the workbook relationship id from the package into a new workbook.
void ReadSheet(const std::vector<uint8_t>& bytes, std::u16string_view sheetRelId, TCapture& capture) {
  // The workbook lives only for this call; what a test can still see afterwards is what the
  // capture took out of it.
  TXlsFile xls;
  xls.NewFile(1, TExcelFileFormat::v2016);
  TWorkbook& model = sarvex::test::ModelOf(xls);
  TReadOnlyMemoryStream in(bytes);
  bool strict = false;
  TOpenXmlReader reader(in, true, nullptr, u"t.xlsx", 0, false, true, strict);
  // The loader gets the new workbook's own string table, and the package's shared strings are not
  // loaded into it, so sheets read this way should hold no shared-string cells.
  TXlsxRecordLoader loader(reader, &xls, model.Globals->SST.get());
  // Must be set before ReadSheet, because the controls reach the capture only through this reader.
  loader.DrawingReader = &capture;
  // NewFile(1) has already made one sheet. It is removed first so that the sheet read from the
  // package does not land beside it.
  model.Sheets->DeleteSheets(0, 1);
  loader.ReadSheet(std::u16string(sheetRelId), *model.Sheets, *model.Globals);
}

// Control is pasted unchanged into the sheet XML, so it has to be well formed, may use the r:
// prefix bound there, and must itself give the r:id that matches its place in the list.
struct TCtrl {
  std::string Control;  // the control element
  std::string Part;     // attributes of its formControlPr; empty for no part
};

// A one-sheet package whose sheet lists the controls (each with rId<n+2> to ctrlProp<n+1>).
std::vector<uint8_t> ControlsPackage(const std::vector<TCtrl>& controls) {
  // The package is built in memory. The inner block ends the package writer's life before the
  // bytes are copied out of the stream.
  TMemoryStream s;
  {
    TPackageWriter p(s);
    const auto part = [&](std::u16string_view name, std::u16string_view type, const std::string& bytes) {
      Part(p, name, type, bytes);
    };
    part(u"/xl/workbook.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
         "<workbook xmlns=\"" + MainNs + "\" xmlns:r=\"" + RelNs +
             "\"><sheets><sheet name=\"S1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    p.CreateRelationship(u"", u"xl/workbook.xml", 0, Ns().OfficeDocumentRelType, u"rId1");
    std::string list;
    // Each control gets an AlternateContent of its own inside the one that wraps the whole list,
    // so the reader has to step through two levels of Choice to reach a control element.
    for (const TCtrl& c : controls)
      list += "<mc:AlternateContent><mc:Choice Requires=\"x14\">" + c.Control + "</mc:Choice></mc:AlternateContent>";
    part(u"/xl/worksheets/sheet1.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
         "<worksheet xmlns=\"" + MainNs + "\" xmlns:r=\"" + RelNs + "\" xmlns:mc=\"" + Mc + "\" xmlns:x14=\"" + X14 +
             "\"><sheetData/><mc:AlternateContent><mc:Choice Requires=\"x14\"><controls>" + list +
             "</controls></mc:Choice></mc:AlternateContent></worksheet>");
    p.CreateRelationship(u"/xl/workbook.xml", u"worksheets/sheet1.xml", 0, Ns().WorksheetRelType, u"rId1");
    // Part numbers start at 1 and relationship ids at 2: the first control (i = 0) has
    // ctrlProp1.xml under rId2, the ninth (i = 8) has ctrlProp9.xml under rId10.
    for (size_t i = 0; i < controls.size(); ++i) {
      const std::u16string n = morvaine::runtime::Utf8ToUtf16(std::to_string(i + 1));
      const std::u16string name = u"/xl/ctrlProps/ctrlProp" + n + u".xml";
      // With an empty Part only the part is left out. The relationship below is still created,
      // which gives a control whose r:id resolves to a target that does not exist.
      if (!controls[i].Part.empty())
        part(name, CtrlPropContent, "<formControlPr xmlns=\"" + X14 + "\" " + controls[i].Part + "/>");
      p.CreateRelationship(u"/xl/worksheets/sheet1.xml", u"../ctrlProps/ctrlProp" + n + u".xml", 0, CtrlPropType,
                           u"rId" + morvaine::runtime::Utf8ToUtf16(std::to_string(i + 2)));
    }
    p.Close();
  }
  return {s.Memory().begin(), s.Memory().end()};
}

// The parts of the save a test needs of the drawing layer: the form controls.
class TControlParts : public IXlsxDrawingParts {
public:
  // Only a reference is kept, so the globals must outlive the record writer that owns this object.
  // In WriteParts they belong to the caller's workbook, which does.
  explicit TControlParts(const TWorkbookGlobals& globals) : FGlobals(globals) {}
  void WriteTheme() override {}
  // The one member that does real work: it collects the form controls from the sheet's drawing.
  // The others write nothing or answer that there is nothing, so no drawing, note or media part is
  // asked for.
  std::vector<TXlsxFormControl> FormControls(TSheet& sheet) override { return XlsxFormControls::Get(sheet, FGlobals); }
  void WriteMedia() override {}
  void WriteWebExtensions() override {}
  bool HasLegacyObjects(TSheet&) override { return false; }
  bool HasHeaderImages(TSheet&) override { return false; }
  void WriteLegacyDrawingPart(bool, TSheet&, std::u16string_view, int32_t, int32_t) override {}
  int64_t NoteShapeId(TSheet&, const TNoteRecord&) override { return -1; }
  bool SheetNeedsDrawing(const TSheet&) override { return false; }
  void WriteSheetDrawing(TSheet&, int32_t, int32_t, std::u16string_view) override {}

private:
  const TWorkbookGlobals& FGlobals;
};

// The package parts of the workbook with its sheets and their related parts. The save itself
// refuses drawing objects until their drawing part is written, so the parts are written here one
// by one.
std::vector<uint8_t> WriteParts(TXlsFile& xls) {
  TWorkbook& model = sarvex::test::ModelOf(xls);
  TMemoryStream out;
  TFileProps props;
  {
    // The nested blocks fix the order of the ends: the record writer is destroyed first, then the
    // package is closed, then the writer goes, and only after that are the bytes copied from the
    // stream.
    TOpenXmlWriter writer(&out, false, Ns());
    {
      TXlsxRecordWriter records(writer, xls, model, props, std::make_unique<TControlParts>(*model.Globals));
      // The model is prepared and the string table's references are fixed before the first part is
      // written, since WriteSST and WriteSheets both build on that state.
      model.PrepareToSave();
      model.Globals->SST->FixRefs();
      records.WriteWorkbook(false, false);
      records.WriteSST();
      records.WriteStyles();
      records.WriteSheets();
    }
    writer.Close();
  }
  return {out.Memory().begin(), out.Memory().end()};
}

// An anchor one row high and two columns wide with no offsets inside the cells. Rows and columns
// count from 1 here and from 0 in the file: At(2, 2) is written as xdr:row 1 and xdr:col 1.
TClientAnchor At(int32_t row, int32_t col) {
  return TClientAnchor(TVevAnchorType::MoveAndResize, row, 0, col, 0, row + 1, 0, col + 2, 0);
}

} // namespace

TEST(XlsxFormControls, ControlPropertiesPartsAreReadIntoTheSheetsControls) {
  TCapture capture;
  ReadSheet(ControlsPackage({
                {"<control shapeId=\"1025\" r:id=\"rId2\" name=\"Check Box 1\"><controlPr defaultSize=\"0\" "
                 "macro=\"[0]!Go\"/></control>",
                 "objectType=\"CheckBox\" checked=\"Checked\" fmlaLink=\"$B$6\" lockText=\"1\" noThreeD=\"1\""},
                {"<control shapeId=\"1026\" r:id=\"rId3\" name=\"Label 2\"/>", "objectType=\"Label\" fmlaTxbx=\"$C$1\""},
                {"<control shapeId=\"1027\" r:id=\"rId4\"/>",
                 "objectType=\"List\" fmlaRange=\"$G$5:$G$8\" seltype=\"multi\" multiSel=\"1, 3,x,2000000000\" "
                 "sel=\"2\""},
                {"<control shapeId=\"1028\" r:id=\"rId5\"/>",
                 "objectType=\"Spin\" dx=\"15\" inc=\"5\" max=\"3000\" page=\"10\" val=\"35\" horiz=\"1\""},
                {"<control shapeId=\"1029\" r:id=\"rId6\"/>", "objectType=\"Drop\" checked=\"Mixed\" dropLines=\"3\""},
                // No part, an unknown kind, no shape id, a shape id given twice (the second wins).
                {"<control shapeId=\"1030\" r:id=\"rId7\" name=\"Missing\"/>", ""},
                {"<control shapeId=\"1031\" r:id=\"rId8\"/>", "objectType=\"Dialog\""},
                {"<control r:id=\"rId9\" name=\"No id\"/>", "objectType=\"Button\""},
                {"<control shapeId=\"1025\" r:id=\"rId10\" name=\"Check Box 1b\"/>", "objectType=\"CheckBox\""},
            }),
            u"rId1", capture);
  // Nine entries give seven controls: the one without a shape id is dropped and the two with 1025
  // share a place, which leaves 1025 to 1031.
  ASSERT_EQ(capture.Controls.size(), 7u);
  const TControlDefinition& check = *capture.Controls.at(1025);
  EXPECT_EQ(check.Name, u"Check Box 1b");
  // The later entry replaces the earlier one whole. Its part has no checked attribute, so the
  // state is -1 for "not given" and not the 1 that the first entry's part would have left.
  EXPECT_EQ(check.FormControlProperties->Checked, -1);

  // The fully filled check box was replaced in the read above, so it is read again alone to look
  // at its attributes.
  TCapture first;
  ReadSheet(ControlsPackage({{"<control shapeId=\"1025\" r:id=\"rId2\" name=\"Check Box 1\"><controlPr "
                              "defaultSize=\"0\" macro=\"[0]!Go\"/></control>",
                              "objectType=\"CheckBox\" checked=\"Checked\" fmlaLink=\"$B$6\" lockText=\"1\" "
                              "noThreeD=\"1\""}}),
            u"rId1", first);
  const TControlDefinition& box = *first.Controls.at(1025);
  ASSERT_TRUE(box.FormControlProperties && box.Properties);
  EXPECT_EQ(box.FormControlProperties->ObjectType, 11);
  EXPECT_EQ(box.FormControlProperties->Checked, 1);
  EXPECT_EQ(box.FormControlProperties->FmlaLink, u"$B$6");
  EXPECT_TRUE(box.FormControlProperties->LockText && box.FormControlProperties->NoThreeD);
  EXPECT_FALSE(box.Properties->DefaultSize);
  EXPECT_EQ(box.Properties->Macro, u"[0]!Go");
  // The control element gives no cf attribute, so this is the default the reader fills in.
  EXPECT_EQ(box.Properties->Cf, u"pict");

  const TFormControlProperties& label = *capture.Controls.at(1026)->FormControlProperties;
  EXPECT_EQ(label.ObjectType, 14);
  // A label's fmlaTxbx ends up in the same field as the fmlaLink of other controls.
  EXPECT_EQ(label.FmlaLink, u"$C$1");
  const TFormControlProperties& list = *capture.Controls.at(1027)->FormControlProperties;
  EXPECT_EQ(list.ObjectType, 18);
  EXPECT_EQ(list.SelType, 1);
  // The list is read leniently: the blank before 3 is ignored, the x is skipped without ending the
  // list, and 2000000000 still fits into 32 bits.
  EXPECT_EQ(list.MultiSel, (std::vector<int32_t>{1, 3, 2000000000}));
  EXPECT_EQ(list.Sel, 2);
  const TFormControlProperties& spin = *capture.Controls.at(1028)->FormControlProperties;
  EXPECT_EQ(spin.ObjectType, 16);
  EXPECT_EQ(spin.Dx, 15);
  EXPECT_EQ(spin.Inc, 5);
  EXPECT_EQ(spin.Max, 3000);
  // The part has no min attribute, and the value falls back to 0. An absent page, in contrast,
  // reads as -1, as the drop-down below shows.
  EXPECT_EQ(spin.Min, 0);
  EXPECT_EQ(spin.Page, 10);
  EXPECT_EQ(spin.Val, 35);
  EXPECT_TRUE(spin.Horiz);
  const TFormControlProperties& drop = *capture.Controls.at(1029)->FormControlProperties;
  // The three check states read as numbers: absent is -1, Checked is 1 and Mixed is 2. The
  // attribute is read for a drop-down too, not just for check boxes.
  EXPECT_EQ(drop.Checked, 2);
  EXPECT_EQ(drop.DropLines, 3);
  EXPECT_EQ(drop.Page, -1);
  const TControlDefinition& missing = *capture.Controls.at(1030);
  // A control whose part is missing is kept with a properties object in its default state, so code
  // that walks the controls finds a pointer here. The kind stays -1, the same as for the unknown
  // kind "Dialog" below.
  ASSERT_TRUE(missing.FormControlProperties);
  EXPECT_EQ(missing.FormControlProperties->ObjectType, -1);
  EXPECT_EQ(capture.Controls.at(1031)->FormControlProperties->ObjectType, -1);
}

// Without shapes to show them, form controls are named by every save rather than dropped.
TEST(XlsxFormControls, ControlsWithoutShapesAreNamedOnSave) {
  TXlsFile xls;
  // The reader and the writer are plugged in by hand; without them Open and Save would have no
  // XLSX support to call on.
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
  const std::vector<uint8_t> bytes =
      ControlsPackage({{"<control shapeId=\"1025\" r:id=\"rId2\"/>", "objectType=\"CheckBox\""}});
  TReadOnlyMemoryStream in(bytes);
  xls.Open(in);
  TMemoryStream out;
  // Opening succeeds and the save is what must fail. The text of its exception is checked, so that
  // the user learns which content could not be written.
  const std::string error = sarvex::test::WhatOf([&] { xls.Save(out, TFileFormats::Xlsx); });
  EXPECT_NE(error.find("form controls"), std::string::npos) << error;
}

// Every kind of control added through the API is written with its control element, properties,
// anchor and control-properties part, and reads back with the same kind, state, links and values.
TEST(XlsxFormControls, ApiControlsAreWrittenAndReadBack) {
  TXlsFile xls;
  // The drawing layer has to be in place before the first control is added.
  xls.Drawings = &BuiltInDrawings();
  xls.NewFile(1, TExcelFileFormat::v2016);
  // Numbers: the sheet is read back without the package's shared strings.
  for (int32_t r = 1; r <= 3; ++r) xls.SetCellValue(r, 5, TCellValue(static_cast<double>(r)));
  const TCellAddress a1(u"A1"), a3(u"A3"), a4(u"A4"), a5(u"A5"), a6(u"A6");
  // Sheet 1, rows 1 to 3 of column 5, which are the cells filled above. It comes back as
  // $E$1:$E$3.
  const TXls3DRange items = TXls3DRange::Create(1, 1, 1, 5, 3, 5);
  // The anchors start two rows apart and are one row high, so no two controls overlap.
  const TClientAnchor check = At(2, 2), radio = At(4, 2), group = At(6, 2), label = At(8, 2), combo = At(10, 2),
                      list = At(12, 2), button = At(14, 2), spin = At(16, 2), scroll = At(18, 2);
  // The order of the Add calls matters to the checks below: the nine controls get shape ids 1025
  // to 1033 and the parts ctrlProp1 to ctrlProp9 in this order.
  xls.AddCheckbox(&check, TRichString(u"Check"), TCheckboxState::Checked, &a1, u"Check 1");
  xls.AddRadioButton(&radio, TRichString(u"Radio"), u"Option 1");
  xls.AddGroupBox(&group, TRichString(u"Group"), u"Group 1");
  xls.AddLabel(&label, TRichString(u"Label"), u"Label 1");
  xls.AddComboBox(&combo, u"Combo 1", &a3, &items, 2);
  const int32_t listIndex = xls.AddListBox(&list, u"List 1", &a4, &items, 0);
  // The list box is added with selection 0 and changed afterwards, so the 3 read back shows that a
  // later change reaches the file as well.
  xls.SetObjectSelection(listIndex, u"", 3);
  xls.AddButton(&button, TRichString(u"Press"), u"Button 1", u"");
  const TSpinProperties spinLimits = TSpinProperties::Create(0, 10, 1, 2, 16);
  // The first four numbers are minimum, maximum, step and page step: 5, 50, 5 and 10, as read back
  // at the end. The closing true makes the scroll bar horizontal. The value 20 set below lies
  // inside these limits.
  const TSpinProperties scrollLimits = TSpinProperties::Create(5, 50, 5, 10, 16, true);
  const int32_t spinIndex = xls.AddSpinner(&spin, &spinLimits, &a5, u"Spin 1");
  xls.SetObjectSpinValue(spinIndex, u"", 4);
  const int32_t scrollIndex = xls.AddScrollBar(&scroll, &scrollLimits, &a6, u"Scroll 1");
  xls.SetObjectSpinValue(scrollIndex, u"", 20);

  const std::vector<uint8_t> bytes = WriteParts(xls);
  TReadOnlyMemoryStream in(bytes);
  TPackageReader package(in);
  const std::string sheetXml = PartText(package, u"/xl/worksheets/sheet1.xml");
  // Form controls alone: the list asks for the 2010 format, and each entry names its part.
  EXPECT_NE(sheetXml.find("Requires=\"x14\"><controls><mc:AlternateContent"), std::string::npos) << sheetXml;
  // The check box was added first, so it carries the first shape id.
  EXPECT_NE(sheetXml.find("<control name=\"Check 1\" shapeId=\"1025\" r:id=\""), std::string::npos) << sheetXml;
  EXPECT_NE(sheetXml.find("<anchor moveWithCells=\"1\" sizeWithCells=\"1\" xmlns:xdr=\"http://schemas.openxmlformats.org/"
                          "drawingml/2006/spreadsheetDrawing\"><from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff>"
                          "<xdr:row>1</xdr:row>"),
            std::string::npos)
      << sheetXml;
  // A reader that does not know x14 is offered no replacement for the controls.
  EXPECT_EQ(sheetXml.find("mc:Fallback"), std::string::npos) << sheetXml;
  const std::string checkPart = PartText(package, u"/xl/ctrlProps/ctrlProp1.xml");
  // The link is written as the relative A1 that was passed in. lockText and noThreeD were not
  // asked for in the AddCheckbox call; they are part of what is written for a check box.
  EXPECT_NE(checkPart.find("<formControlPr xmlns=\"" + X14 +
                           "\" objectType=\"CheckBox\" checked=\"Checked\" fmlaLink=\"A1\" lockText=\"1\" noThreeD=\"1\" />"),
            std::string::npos)
      << checkPart;
  EXPECT_EQ(package.GetPart(u"/xl/ctrlProps/ctrlProp9.xml")->ContentType(), CtrlPropContent);
  // Each control's r:id names its part.
  int32_t parts = 0;
  for (const auto& rel : package.GetRelations(u"/xl/worksheets/sheet1.xml").Items()) {
    // The sheet may have relationships of other kinds; they must not advance the count that the
    // part names and shape ids are compared with.
    if (rel.RelType != CtrlPropType) continue;
    ++parts;
    const std::string id = Utf16ToUtf8(rel.Id);
    const size_t at = sheetXml.find("r:id=\"" + id + "\"");
    ASSERT_NE(at, std::string::npos) << id;
    // From the r:id the search goes back to the start of the control element that holds it, so
    // that the shape id is looked up in that element.
    const size_t control = sheetXml.rfind("<control ", at);
    const std::string name = "ctrlProp" + std::to_string(parts) + ".xml";
    EXPECT_NE(Utf16ToUtf8(rel.Target).find(name), std::string::npos) << Utf16ToUtf8(rel.Target);
    // Both searches start at the element. They meet at one position only if the first shapeId
    // after it has the expected number; a match in a later control would lie further on. The third
    // relationship, for example, must lead to ctrlProp3.xml and shape id 1027.
    EXPECT_EQ(sheetXml.find("shapeId=\"" + std::to_string(1024 + parts) + "\"", control), sheetXml.find("shapeId", control));
  }
  EXPECT_EQ(parts, 9);

  // The workbook part names the sheet under the first workbook relationship.
  TCapture capture;
  ReadSheet(bytes, u"flId1", capture);
  ASSERT_EQ(capture.Controls.size(), 9u);
  // Looks up by shape id; at() throws for an id that was not read, which fails the test instead of
  // adding an empty entry.
  const auto form = [&](int32_t id) -> const TFormControlProperties& {
    return *capture.Controls.at(id)->FormControlProperties;
  };
  // The expected kinds in the order of the Add calls: check box, radio button, group box, label,
  // combo box, list box, button, spinner, scroll bar.
  const int32_t types[] = {11, 12, 19, 14, 20, 18, 7, 16, 17};
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(form(1025 + i).ObjectType, types[i]) << i;
  EXPECT_EQ(capture.Controls.at(1025)->Name, u"Check 1");
  EXPECT_EQ(form(1025).Checked, 1);
  EXPECT_EQ(form(1025).FmlaLink, u"A1");
  EXPECT_EQ(form(1029).FmlaLink, u"A3");
  EXPECT_EQ(form(1029).FmlaRange, u"$E$1:$E$3");
  EXPECT_EQ(form(1029).Sel, 2);
  EXPECT_EQ(form(1030).Sel, 3);
  EXPECT_EQ(form(1032).Max, 10);
  EXPECT_EQ(form(1032).Val, 4);
  EXPECT_EQ(form(1032).FmlaLink, u"A5");
  EXPECT_EQ(form(1033).Min, 5);
  EXPECT_EQ(form(1033).Inc, 5);
  EXPECT_EQ(form(1033).Page, 10);
  EXPECT_EQ(form(1033).Val, 20);
  EXPECT_TRUE(form(1033).Horiz);
}

TEST(XlsxFormControls, UnknownObjectTypesAreRefusedWhenWritten) {
  // 18 is the number that a part with objectType List was read as, so the name and the number
  // agree in both directions. A number without a name has to throw, not yield an empty attribute.
  EXPECT_EQ(TXlsxRecordWriter::GetFormControlObjectType(18), u"List");
  EXPECT_ANY_THROW(TXlsxRecordWriter::GetFormControlObjectType(13));
}

// Web-extension parts that relate to each other in a circle are each read once, and the tree of
// a web extension ends where a part comes back.
TEST(XlsxFormControls, WebExtensionPartsInACircleAreReadOnce) {
  const std::u16string webExtType = u"http://schemas.microsoft.com/office/2011/relationships/webextension";
  TMemoryStream s;
  {
    TPackageWriter p(s);
    const auto part = [&](std::u16string_view name, const std::string& bytes) {
      Part(p, name, u"application/vnd.ms-office.webextension+xml", bytes);
    };
    part(u"/xl/workbook.xml", "<workbook xmlns=\"" + MainNs + "\"/>");
    part(u"/xl/webextensions/webextension1.xml", "<we:webextension xmlns:we=\"urn:we\" id=\"1\"/>");
    part(u"/xl/webextensions/webextension2.xml", "<we:webextension xmlns:we=\"urn:we\" id=\"2\"/>");
    p.CreateRelationship(u"", u"xl/workbook.xml", 0, Ns().OfficeDocumentRelType, u"rId1");
    // The three relationships run from the workbook to part 1, from part 1 to part 2 and from part
    // 2 back to part 1. A reader that simply followed them would never end.
    p.CreateRelationship(u"/xl/workbook.xml", u"webextensions/webextension1.xml", 0, webExtType, u"rId1");
    p.CreateRelationship(u"/xl/webextensions/webextension1.xml", u"webextension2.xml", 0, webExtType, u"rId1");
    p.CreateRelationship(u"/xl/webextensions/webextension2.xml", u"webextension1.xml", 0, webExtType, u"rId1");
    p.Close();
  }
  // Writing left the position behind the package, and the reader starts from the same stream.
  s.SetPosition(0);
  bool strict = false, macros = false, isTemplate = false;
  TOpenXmlReader reader(s, true, nullptr, u"w.xlsx", 0, false, true, strict);
  // Has to come before ReadAllParts: rId1 exists in several parts of this package, and it leads to
  // webextension1.xml only when looked up from the workbook.
  reader.SelectWorkbook(macros, isTemplate);
  const std::shared_ptr<TPartsAndRelationships> parts(reader.ReadAllParts(u"rId1"));
  ASSERT_TRUE(parts->Data);
  ASSERT_EQ(parts->Children->size(), 1u);
  const TPartsAndRelationships& second = *(*parts->Children)[0];
  ASSERT_TRUE(second.Children);
  ASSERT_EQ(second.Children->size(), 1u);
  // Back at the first part: its bytes, shared, and no further tree.
  const TPartsAndRelationships& again = *(*second.Children)[0];
  EXPECT_EQ(again.Data, parts->Data);
  EXPECT_TRUE(!again.Children || again.Children->empty());
  // An extension's copy owns a copy of the whole tree.
  const TXlsxWebExtension extension(parts);
  const auto copy = extension.Clone();
  // Clone returns the base type, hence the cast. The copy must have its own way to part 2 and not
  // just the data of part 1.
  EXPECT_EQ(static_cast<const TXlsxWebExtension&>(*copy).Parts->Children->size(), 1u);
}

// The media parts: each picture of the blip store that an object uses, by its store position (a
// picture no object uses any more has left the store).
TEST(XlsxFormControls, MediaPartsForThePicturesObjectsUse) {
  TXlsFile xls;
  xls.Drawings = &BuiltInDrawings();
  xls.NewFile(1, TExcelFileFormat::v2016);
  // Two by two pixels at four bytes each make the 16 bytes. Different shades give different files,
  // so the store cannot treat the two pictures as one.
  const auto png = [](uint8_t shade) {
    return BuiltInImageCodec().EncodePng(TDecodedImage{2, 2, std::vector<uint8_t>(16, shade)});
  };
  const TImageProperties first(At(1, 1), u""), second(At(5, 1), u"");
  xls.AddImage(png(0x10), first);
  xls.AddImage(png(0x80), second);
  // Removes the object with the 0x10 picture, its only user. The 0x80 picture is then the only one
  // in the store and moves up to the first position.
  xls.DeleteImage(1);
  TWorkbook& model = sarvex::test::ModelOf(xls);
  TMemoryStream out;
  {
    TOpenXmlWriter writer(&out, false, Ns());
    const TThemeRecord theme;
    TXlsxDrawingWriter drawings(writer, theme, 1);
    // The globals hold the group by a more general type, so it is cast to the concrete one that
    // the drawing writer takes.
    drawings.WriteMediaGroup(dynamic_cast<const TDrawingGroup*>(model.Globals->DrawingGroup.get()), 0);
    writer.Close();
  }
  TReadOnlyMemoryStream in(out.Memory());
  TPackageReader package(in);
  ASSERT_TRUE(package.PartExists(u"/xl/media/image1.png"));
  // One picture is left, so numbering ends at 1; the second image must not keep its former number.
  EXPECT_FALSE(package.PartExists(u"/xl/media/image2.png"));
  EXPECT_EQ(package.GetPart(u"/xl/media/image1.png")->ContentType(), u"image/png");
  const std::vector<uint8_t> kept = png(0x80);
  // Comparing with a fresh encoding of the 0x80 shade proves that the surviving picture was
  // written, and not the deleted one under the same name.
  EXPECT_EQ(PartText(package, u"/xl/media/image1.png"), std::string(kept.begin(), kept.end()));
}
