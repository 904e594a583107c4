// Auto shapes added through the workbook object to a new workbook and to a sample: saved as XLS,
// read back, and seen by independent readers (python3-olefile for the OBJ types, LibreOffice
// converting to XLSX for pictures and shapes with their names and cells).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Unicode.h"
#include "DrawingWorkbooks.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/drawing/Txo.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

using namespace sarvex;
using morvaine::test::Shell;
namespace fs = std::filesystem;

namespace {

using sarvex::test::Corpus;
using sarvex::test::Message;
using sarvex::test::Open;

const char* const Sample = "poi-SimpleWithImages";

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

struct TShapeCase {
  std::u16string Name;
  TShapeType Type;
  bool FlipH, FlipV;
  int32_t Rotation;  // degrees
  int64_t FillColor; // -1 for the template's
  int64_t LineWidth; // -1 for the template's
  TClientAnchor Anchor;
};

const TShapeCase Shapes[] = {
    {u"Red box", TShapeType::Rectangle, false, false, 0, 0x0000FF, 25400,
     TClientAnchor(TVevAnchorType::MoveAndResize, 3, 20, 2, 100, 6, 40, 4, 200)},
    {u"Flipped oval", TShapeType::Ellipse, true, false, 0, 0x00FF00, -1,
     TClientAnchor(TVevAnchorType::MoveAndResize, 8, 20, 2, 100, 11, 40, 5, 200)},
    {u"Turned arrow", static_cast<TShapeType>(13), false, true, 30, -1, 12700,
     TClientAnchor(TVevAnchorType::MoveAndResize, 13, 20, 6, 100, 15, 40, 9, 200)},
};

std::shared_ptr<TShapeProperties> Describe(const TShapeCase& c) {
  auto shape = TShapeProperties_Create();
  shape->ShapeName = c.Name;
  shape->ShapeType = c.Type;
  shape->FlipH = c.FlipH;
  shape->FlipV = c.FlipV;
  shape->Anchor = c.Anchor;
  if (c.Rotation) shape->ShapeOptions->SetLong(TShapeOption::Rotation, int64_t{c.Rotation} << 16, 0);
  if (c.FillColor >= 0) shape->ShapeOptions->SetLong(TShapeOption::fillColor, c.FillColor, -1);
  if (c.LineWidth >= 0) {
    shape->ShapeOptions->SetLong(TShapeOption::lineColor, 0xFF0000, -1);
    shape->ShapeOptions->SetLong(TShapeOption::lineWidth, c.LineWidth, -1);
  }
  return shape;
}

TDrawing& DrawingOf(TXlsFile& xls) {
  return dynamic_cast<TDrawing&>(*xls.GetWorkbook().Sheets->Get_Item(xls.Get_ActiveSheet() - 1)->Drawing);
}

// "sheet kind col1 row1 col2 row2 name" (0-based cells) of the pictures and shapes of the active
// sheet as the workbook object gives them, names only where the object has one. An object that
// ends at the edge of a cell may be read as ending at the far edge of the cell before, so each
// line comes with the forms it may take.
std::vector<std::vector<std::string>> OurLines(TXlsFile& xls, int32_t sheet) {
  std::vector<std::vector<std::string>> lines;
  for (int32_t i = 1; i <= xls.Get_ObjectCount(); ++i) {
    const auto props = xls.GetObjectProperties(i, u"", false);
    // Rectangles, ovals, polygons and office-art shapes are shapes in DrawingML; controls shown
    // as pictures are no pictures there.
    const int32_t type = props->ObjectType;
    const TShapeProperties& shape = *props->ShapeProperties;
    const bool control = shape.IsActiveX || shape.IsOleObject;
    const char* kind = type == 8 && !control                                     ? "pic"
                       : type == 2 || type == 3 || type == 9 || type == 30 ? "sp"
                                                                                 : nullptr;
    if (!kind) continue;
    const TClientAnchor& a = props->Anchor;
    std::vector<std::string> forms;
    for (const int32_t col2 : {a.Col2, a.Get_Dx2() == 0 ? a.Col2 - 1 : a.Col2})
      for (const int32_t row2 : {a.Row2, a.Get_Dy2() == 0 ? a.Row2 - 1 : a.Row2}) {
        std::ostringstream line;
        line << sheet << ' ' << kind << ' ' << a.Col1 - 1 << ' ' << a.Row1 - 1 << ' ' << col2 - 1 << ' ' << row2 - 1
             << ' ' << morvaine::runtime::Utf16ToUtf8(props->ShapeName);
        forms.push_back(line.str());
      }
    lines.push_back(forms);
  }
  return lines;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// LibreOffice names objects that have no name of their own; only the cells count for those.
bool SameLine(const std::vector<std::string>& ours, const std::string& theirs) {
  for (const std::string& form : ours)
    if (form == theirs || (form.back() == ' ' && theirs.rfind(form, 0) == 0)) return true;
  return false;
}

TEST(ShapesEndToEndTest, AddedShapesAreSavedAndReadBackWithTheirOptions) {
  const bool haveSample = fs::exists(Corpus(Sample));
  morvaine::test::TTempDir temp;
  for (const bool onSample : {false, true}) {
    if (onSample && !haveSample) MORVAINE_SKIP_MISSING() << "no sample files";
    SCOPED_TRACE(onSample);
    std::unique_ptr<TXlsFile> xls;
    if (onSample) {
      xls = Open(Corpus(Sample));
    } else {
      xls = std::make_unique<TXlsFile>();
      xls->Drawings = &BuiltInDrawings();
      xls->NewFile(1);
    }
    const int32_t before = xls->Get_ObjectCount();
    for (const TShapeCase& c : Shapes) xls->AddAutoShape(*Describe(c));
    ASSERT_EQ(xls->Get_ObjectCount(), before + 3);
    const fs::path saved = temp.Path / (onSample ? "sample.xls" : "new.xls");
    xls->Save(saved.u16string());
    auto back = Open(saved);
    ASSERT_EQ(back->Get_ObjectCount(), before + 3);
    TDrawing& drawing = DrawingOf(*back);
    for (const TShapeCase& c : Shapes) {
      SCOPED_TRACE(morvaine::runtime::Utf16ToUtf8(c.Name));
      const std::u16string path = back->FindObjectPath(c.Name);
      ASSERT_FALSE(path.empty());
      const auto props = back->GetObjectProperties(0, path, false);
      EXPECT_EQ(props->ShapeProperties->ShapeType, c.Type);
      EXPECT_EQ(props->ShapeProperties->FlipH, c.FlipH);
      EXPECT_EQ(props->ShapeProperties->FlipV, c.FlipV);
      const TClientAnchor& a = props->Anchor;
      EXPECT_EQ(std::vector<int32_t>({a.Row1, a.Col1, a.Row2, a.Col2, a.Get_Dx1(), a.Get_Dy2()}),
                std::vector<int32_t>({c.Anchor.Row1, c.Anchor.Col1, c.Anchor.Row2, c.Anchor.Col2, c.Anchor.Get_Dx1(),
                                      c.Anchor.Get_Dy2()}));
      const TEscherOPTRecord* opt = drawing.FindOpt(0, path);
      ASSERT_NE(opt, nullptr);
      EXPECT_EQ(opt->GetInt(4, 0), c.Rotation << 16);
      if (c.FillColor >= 0) EXPECT_EQ(opt->GetUInt(0x181, 0), static_cast<uint32_t>(c.FillColor));
      if (c.LineWidth >= 0) EXPECT_EQ(opt->GetInt(0x1CB, 0), c.LineWidth);
      EXPECT_TRUE(opt->HasFill(false));
    }
  }
}

TEST(ShapesEndToEndTest, BadShapeDescriptionsAreRefusedBeforeAnythingChanges) {
  TXlsFile xls;
  xls.Drawings = &BuiltInDrawings();
  xls.NewFile(1);
  auto shape = Describe(Shapes[0]);
  const struct {
    std::u16string Geometry;
    const char* Message;
  } Cases[] = {{u"<a:custGeom xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"/>",
                "must begin with \"shapeGeom\" and it starts with \"custGeom\""},
               {u"<a:shapeGeom xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:ln/></a:shapeGeom>",
                "must be \"prstGeom\" or \"custGeom\" and it is \"ln\""}};
  for (const auto& c : Cases) {
    shape->ShapeGeometry = c.Geometry;
    EXPECT_NE(Message([&] { xls.AddAutoShape(*shape); }).find(c.Message), std::string::npos) << c.Message;
  }
  shape->ShapeGeometry.clear();
  shape->Anchor = TClientAnchor::Null();
  EXPECT_NE(Message([&] { xls.AddAutoShape(*shape); }).find("Anchor"), std::string::npos);
  EXPECT_EQ(xls.Get_ObjectCount(), 0);

  // A preset given as geometry XML becomes the shape's geometry, with its adjust values.
  shape = Describe(Shapes[0]);
  shape->ShapeType = TShapeType::RoundRectangle;
  shape->ShapeGeometry = u"<a:shapeGeom xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
                         u"<a:prstGeom prst=\"roundRect\"><a:avLst><a:gd name=\"adj\" fmla=\"val 30000\"/></a:avLst>"
                         u"</a:prstGeom></a:shapeGeom>";
  xls.AddAutoShape(*shape);
  ASSERT_EQ(xls.Get_ObjectCount(), 1);
  const TEscherOPTRecord* opt = DrawingOf(xls).FindOpt(0, u"");
  ASSERT_NE(opt, nullptr);
  ASSERT_NE(opt->GetFinalShapeGeom(), nullptr);
  EXPECT_EQ(opt->GetFinalShapeGeom()->Get_Name(), u"roundRect");
  ASSERT_EQ(opt->GetFinalShapeGeom()->AvList().Get_Count(), 1);
  EXPECT_EQ(opt->GetFinalShapeGeom()->AvList().Get_Item(0)->Name(), u"adj");

  // A shape's text goes into its text box, and the option table keeps it as given.
  shape = Describe(Shapes[1]);
  shape->Text = TDrawingRichString(TRichString(u"words"));
  xls.AddAutoShape(*shape);
  const TTXO* txo = DrawingOf(xls).GetObjectTextRecord(1, u"");
  ASSERT_NE(txo, nullptr);
  EXPECT_EQ(txo->Text, u"words");
  EXPECT_NE(DrawingOf(xls).FindOpt(1, u"")->GetRawTextExt(), nullptr);
}

// The samples with drawings and no charts; the first also gets the shapes added.
const char* const DrawingSamples[] = {Sample, "edr-Test_OpenOffice", "phpss-DataValidation", "poi-DrawingAndComments",
                                      "poi-DrawingContinue", "poi-WithCheckBoxes", "sheetjs-AutoFilter",
                                      "sheetjs-comments_stress_test"};

// "sheet type" of every object with an OBJ record, group members after their group, per sheet in
// drawing order, as the workbook object gives them.
std::string ObjectTypes(TXlsFile& xls) {
  std::string out;
  for (int32_t s = 1; s <= xls.Get_SheetCount(); ++s) {
    xls.Set_ActiveSheet(s);
    std::function<void(const TShapeProperties&)> walk = [&](const TShapeProperties& shape) {
      if (shape.ObjectType >= 0) out += std::to_string(s - 1) + " " + std::to_string(shape.ObjectType) + "\n";
      for (int32_t i = 1; i <= shape.Get_ChildrenCount(); ++i) walk(*shape.Children(i));
    };
    for (int32_t i = 1; i <= xls.Get_ObjectCount(); ++i) walk(*xls.GetObjectProperties(i, u"", false)->ShapeProperties);
  }
  return out;
}

TEST(ShapesEndToEndTest, IndependentReadersSeeTheSameObjectsAsTheWorkbook) {
  if (!fs::exists(Corpus(Sample))) MORVAINE_SKIP_MISSING() << "no sample files";
  if (Shell("/usr/bin/python3 -c 'import olefile'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-olefile missing";
  if (Shell("command -v soffice").Status != 0) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  morvaine::test::TTempDir temp;
  const std::string script = "/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/drawing/shape_lines.py ";
  std::string originals, saves;
  for (const char* name : DrawingSamples) {
    auto xls = Open(Corpus(name));
    if (std::string(name) == Sample)
      for (const TShapeCase& c : Shapes) xls->AddAutoShape(*Describe(c));
    const fs::path saved = temp.Path / "saved" / (std::string(name) + ".xls");
    fs::create_directories(saved.parent_path());
    xls->Save(saved.u16string());
    originals += " " + Quote(Corpus(name));
    saves += " " + Quote(saved);
  }
  // One process per side converts every file; originals and saves share names.
  const std::string profile = "-env:UserInstallation=file://" + (temp.Path / "profile").string();
  for (const auto& [files, folder] : {std::pair(originals, "orig"), std::pair(saves, "save")})
    Shell("timeout 300 soffice " + profile + " --headless --convert-to xlsx --outdir " + Quote(temp.Path / folder) +
          files);

  for (const char* name : DrawingSamples) {
    SCOPED_TRACE(name);
    const fs::path saved = temp.Path / "saved" / (std::string(name) + ".xls");
    auto back = Open(saved);
    // The OBJ types olefile walks, per sheet in order, are the workbook's object types.
    const std::string types = ObjectTypes(*back);
    EXPECT_EQ(Shell(script + "cmo " + Quote(saved)).Out, types);
    EXPECT_EQ(Shell(script + "cmo " + Quote(Corpus(name))).Out, ObjectTypes(*Open(Corpus(name))));

    // LibreOffice converting original and save to XLSX: the pictures and shapes with their
    // names and cells are the workbook's; those of the original are kept.
    const fs::path origXlsx = temp.Path / "orig" / (std::string(name) + ".xlsx");
    const fs::path saveXlsx = temp.Path / "save" / (std::string(name) + ".xlsx");
    ASSERT_TRUE(fs::exists(origXlsx) && fs::exists(saveXlsx));
    const std::vector<std::string> original = SplitLines(Shell(script + "xlsx " + Quote(origXlsx)).Out);
    const std::vector<std::string> theirs = SplitLines(Shell(script + "xlsx " + Quote(saveXlsx)).Out);
    std::vector<std::vector<std::string>> expected;
    for (int32_t s = 1; s <= back->Get_SheetCount(); ++s) {
      back->Set_ActiveSheet(s);
      const std::vector<std::vector<std::string>> lines = OurLines(*back, s - 1);
      expected.insert(expected.end(), lines.begin(), lines.end());
    }
    ASSERT_EQ(theirs.size(), expected.size()) << Shell(script + "xlsx " + Quote(saveXlsx)).Out;
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_TRUE(SameLine(expected[i], theirs[i])) << expected[i][0] << " | " << theirs[i];
    const size_t added = std::string(name) == Sample ? 3 : 0;
    ASSERT_EQ(theirs.size(), original.size() + added);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), theirs.begin()));
    if (added) EXPECT_NE(types.find("0 30\n"), std::string::npos);
  }
}

} // namespace
