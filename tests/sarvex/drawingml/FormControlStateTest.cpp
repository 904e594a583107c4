// Form controls of XLSX packages read from their three descriptions (the VML shape, the sheet's
// control element and the control-properties part): the mixed state of a check box, and the
// anchor of the control element, which places the control rather than its shape's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../xlsx/SheetPartPackage.h"
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/ObjRecord.h"
#include "sarvex/xlsx/PackageReader.h"
#include "sarvex/xlsx/PackageWriter.h"
#include "sarvex/xlsx/XlsxBytes.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_FormControlStateTest {

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;
using Bytes = std::vector<uint8_t>;

namespace {

using sarvex::test::MainNs;
using sarvex::test::Part;
using sarvex::test::RelNs;
const std::string X14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
const std::string XdrNs = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";

std::string Marker(const char* name, int col, int row) {
  return std::string("<") + name + "><xdr:col>" + std::to_string(col) + "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" +
         std::to_string(row) + "</xdr:row><xdr:rowOff>0</xdr:rowOff></" + name + ">";
}

// A check box whose VML shape lies at B2:D3 with the VML state vmlChecked, whose properties
// part says partChecked ("" for none) and whose control element's anchor (when given) lies at
// F8:H10, moving with its cells.
Bytes Package(const std::string& vmlChecked, const std::string& partChecked, bool controlAnchor) {
  const std::string anchor = controlAnchor ? "<anchor moveWithCells=\"1\">" + Marker("from", 5, 7) + Marker("to", 7, 9) +
                                                 "</anchor>"
                                           : "";
  TMemoryStream s;
  {
    TPackageWriter p(s);
    sarvex::test::OneSheetWorkbook(p, "<worksheet xmlns=\"" + MainNs + "\" xmlns:r=\"" + RelNs +
             "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" xmlns:x14=\"" + X14 +
             "\" xmlns:xdr=\"" + XdrNs +
             "\"><sheetData/><legacyDrawing r:id=\"rId2\"/><mc:AlternateContent><mc:Choice Requires=\"x14\"><controls>"
             "<mc:AlternateContent><mc:Choice Requires=\"x14\"><control shapeId=\"1025\" r:id=\"rId3\" name=\"Check 1\">"
             "<controlPr defaultSize=\"0\">" + anchor + "</controlPr></control></mc:Choice></mc:AlternateContent>"
             "</controls></mc:Choice></mc:AlternateContent></worksheet>");
    Part(p, u"/xl/drawings/vmlDrawing1.vml", u"application/vnd.openxmlformats-officedocument.vmlDrawing",
         "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
         "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><v:shape id=\"_x0000_s1025\" type=\"#_x0000_t201\" "
         "style=\"position:absolute\"><v:textbox><div>Box</div></v:textbox><x:ClientData ObjectType=\"Checkbox\">"
         "<x:Anchor>1, 0, 1, 0, 3, 0, 2, 0</x:Anchor>" +
             (vmlChecked.empty() ? "" : "<x:Checked>" + vmlChecked + "</x:Checked>") +
             "</x:ClientData></v:shape></xml>");
    p.CreateRelationship(u"/xl/worksheets/sheet1.xml", u"../drawings/vmlDrawing1.vml", 0, u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing", u"rId2");
    Part(p, u"/xl/ctrlProps/ctrlProp1.xml", u"application/vnd.ms-excel.controlproperties+xml",
         "<formControlPr xmlns=\"" + X14 + "\" objectType=\"CheckBox\"" +
             (partChecked.empty() ? "" : " checked=\"" + partChecked + "\"") + "/>");
    p.CreateRelationship(u"/xl/worksheets/sheet1.xml", u"../ctrlProps/ctrlProp1.xml", 0,
                         u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/ctrlProp", u"rId3");
    p.Close();
  }
  return {s.Memory().begin(), s.Memory().end()};
}

void Open(TXlsFile& xls, const Bytes& bytes) {
  xls.Drawings = &BuiltInDrawings();
  sarvex::test::Open(xls, bytes);
}

} // namespace

TEST(FormControlStateTest, MixedCheckBoxesStayMixedThroughEverySave) {
  const struct {
    const char* Vml;
    const char* PartState;
    TCheckboxState Read;
  } cases[] = {
      {"2", "", TCheckboxState::Indeterminate},
      {"", "Mixed", TCheckboxState::Indeterminate},
      {"0", "Mixed", TCheckboxState::Indeterminate}, // the properties part has the last word
      {"1", "", TCheckboxState::Checked},
      {"", "", TCheckboxState::Unchecked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Vml) + "/" + c.PartState);
    TXlsFile xls;
    Open(xls, Package(c.Vml, c.PartState, false));
    ASSERT_EQ(xls.Get_ObjectCount(), 1);
    EXPECT_EQ(xls.GetCheckboxState(1, u""), c.Read);
    for (const TFileFormats format : {TFileFormats::Xlsx, TFileFormats::Xls}) {
      TXlsFile back;
      Open(back, sarvex::test::Saved(xls, format));
      ASSERT_EQ(back.Get_ObjectCount(), 1);
      EXPECT_EQ(back.GetCheckboxState(1, u""), c.Read) << static_cast<int>(format);
    }
  }
}

TEST(FormControlStateTest, TheControlsOwnAnchorPlacesIt) {
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own);
    TXlsFile xls;
    Open(xls, Package("1", "Checked", own));
    ASSERT_EQ(xls.Get_ObjectCount(), 1);
    const std::unique_ptr<TClientAnchor> read = xls.GetObjectAnchor(1, u"");
    ASSERT_TRUE(read);
    // Rows and columns as the API gives them (1-based): F8:H10 from the control, B2:D3 from VML.
    EXPECT_EQ(read->Row1, own ? 8 : 2);
    EXPECT_EQ(read->Col1, own ? 6 : 2);
    EXPECT_EQ(read->Row2, own ? 10 : 3);
    EXPECT_EQ(read->Col2, own ? 8 : 4);
    if (own) EXPECT_EQ(read->AnchorType, TVevAnchorType::MoveNoResize);
    // What is written is where the control stands, in both descriptions.
    TXlsFile back;
    Open(back, sarvex::test::Saved(xls));
    const std::unique_ptr<TClientAnchor> again = back.GetObjectAnchor(1, u"");
    ASSERT_TRUE(again);
    EXPECT_EQ(std::vector<int32_t>({again->Row1, again->Col1, again->Row2, again->Col2}),
              std::vector<int32_t>({read->Row1, read->Col1, read->Row2, read->Col2}));
  }
}

} // namespace file_FormControlStateTest
