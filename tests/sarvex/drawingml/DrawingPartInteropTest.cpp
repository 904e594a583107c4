// XLS workbooks with pictures and shapes, and pictures and shapes added through the workbook
// object, saved as XLSX: the package is sound, python3-openpyxl finds our pictures at their cells
// and LibreOffice finds the same pictures and the named shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../drawing/DrawingSamples.h"
#include "LibreOffice.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/styles/ImageCodec.h"

using namespace sarvex;
using morvaine::test::Shell;
namespace fs = std::filesystem;

namespace {

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::unique_ptr<TXlsFile> NewXls() {
  auto xls = std::make_unique<TXlsFile>();
  xls->Drawings = &BuiltInDrawings();
  xls->XlsxWriter = &BuiltInXlsxWriter();
  return xls;
}

std::string Script(const std::string& mode, const fs::path& file) {
  return Shell("/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/drawingml/scripts/drawing_interop.py " +
               mode + " " + Quote(file))
      .Out;
}

// What the workbook object holds: "sheet TwoCellAnchor col,row col,row" for each picture (0-based
// cells) and the name of each shape, as the drawing part writes them.
struct TOurObjects {
  std::vector<std::string> Pictures; // raster pictures only
  int32_t AllPictures = 0;
  std::vector<std::string> Shapes;
};

// openpyxl keeps the pictures python3-pil opens: not metafiles.
bool IsRaster(TXlsFile& xls, int32_t objectIndex) {
  morvaine::runtime::TMemoryStream stream;
  TXlsImgType type = TXlsImgType::Unknown;
  xls.GetImage(objectIndex, u"", type, stream, true);
  return type != TXlsImgType::Emf && type != TXlsImgType::Wmf && type != TXlsImgType::Pict;
}

TOurObjects OurObjects(TXlsFile& xls) {
  TOurObjects ours;
  for (int32_t s = 1; s <= xls.Get_SheetCount(); ++s) {
    xls.Set_ActiveSheet(s);
    for (int32_t i = 1; i <= xls.Get_ObjectCount(); ++i) {
      const auto props = xls.GetObjectProperties(i, u"", false);
      const TClientAnchor& a = props->Anchor;
      if (props->ObjectType == 8) ++ours.AllPictures;
      if (props->ObjectType == 8 && IsRaster(xls, i)) {
        std::ostringstream line;
        line << s - 1 << " TwoCellAnchor " << a.Col1 - 1 << ',' << a.Row1 - 1 << ' ' << a.Col2 - 1 << ','
             << a.Row2 - 1;
        ours.Pictures.push_back(line.str());
      } else if (props->ObjectType == 2 || props->ObjectType == 3 || props->ObjectType == 9 ||
                 props->ObjectType == 30) {
        ours.Shapes.push_back(std::to_string(s - 1) + " shape " + morvaine::runtime::Utf16ToUtf8(props->ShapeName));
      }
    }
  }
  std::sort(ours.Pictures.begin(), ours.Pictures.end());
  std::sort(ours.Shapes.begin(), ours.Shapes.end());
  return ours;
}

// Saves xls as XLSX at out and checks the package and its pictures with python3-openpyxl; returns
// what the workbook object holds, for the checks of LibreOffice's conversions.
TOurObjects SaveAndCheck(TXlsFile& xls, const fs::path& out) {
  xls.Save(out.u16string());
  const TOurObjects ours = OurObjects(xls);
  EXPECT_EQ(Script("package", out), "");

  if (Shell("/usr/bin/python3 -c 'import openpyxl, PIL'").Status != 0) {
    GTEST_MESSAGE_("Missing test requirement", morvaine::test::MissingRequirementResult())
        << "python3-openpyxl or python3-pil missing";
  } else {
    std::vector<std::string> images = Lines(Script("images", out));
    std::sort(images.begin(), images.end());
    EXPECT_EQ(images, ours.Pictures);
  }
  return ours;
}

// LibreOffice converts the saved files (one run to ODS into work, one to XLSX into work/again) and
// finds in each the pictures and named shapes the workbook object holds; its own XLSX of ours
// anchors each picture and shape at the same first cell, under the same name (the far corner may
// move to the edge of the cell before).
void CheckInLibreOffice(const std::vector<std::pair<fs::path, TOurObjects>>& saved, const fs::path& work) {
  if (!morvaine::test::HaveLibreOffice()) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  std::vector<fs::path> files;
  for (const auto& s : saved) files.push_back(s.first);
  const fs::path profile = work / "profile";
  const morvaine::test::TRun toOds = morvaine::test::ConvertWithLibreOffice(files, "ods", work, profile);
  ASSERT_EQ(toOds.Status, 0) << toOds.Out;
  const fs::path again = work / "again";
  fs::create_directories(again);
  const morvaine::test::TRun toXlsx = morvaine::test::ConvertWithLibreOffice(files, "xlsx", again, profile);
  ASSERT_EQ(toXlsx.Status, 0) << toXlsx.Out;
  for (const auto& [out, ours] : saved) {
    SCOPED_TRACE(out.filename().string());
    const fs::path ods = work / (out.stem().string() + ".ods");
    const std::vector<std::string> found = Lines(Script("ods", ods));
    const auto count = [&](const std::string& kind) {
      return std::count_if(found.begin(), found.end(),
                           [&](const std::string& l) { return l.find(" " + kind) != std::string::npos; });
    };
    EXPECT_EQ(count("image"), ours.AllPictures);
    std::vector<std::string> shapes;
    for (const std::string& line : found)
      if (line.find(" shape ") != std::string::npos) shapes.push_back(line);
    std::sort(shapes.begin(), shapes.end());
    EXPECT_EQ(shapes, ours.Shapes);

    const auto firstCells = [](const fs::path& file) {
      std::vector<std::string> lines;
      for (const std::string& line :
           Lines(Shell("/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/drawing/shape_lines.py xlsx " +
                       Quote(file))
                     .Out)) {
        std::istringstream fields(line);
        std::string sheet, kind, col1, row1, col2, row2, name;
        fields >> sheet >> kind >> col1 >> row1 >> col2 >> row2;
        std::getline(fields, name);
        lines.push_back(sheet + " " + kind + " " + col1 + " " + row1 + name);
      }
      std::sort(lines.begin(), lines.end());
      return lines;
    };
    const std::vector<std::string> written = firstCells(out);
    EXPECT_EQ(written.size(), ours.AllPictures + ours.Shapes.size());
    EXPECT_EQ(firstCells(again / out.filename()), written);
  }
}

} // namespace

TEST(DrawingPartInteropTest, SampleDrawingsSaveAsXlsx) {
  morvaine::test::TTempDir temp;
  std::vector<std::pair<fs::path, TOurObjects>> saved;
  for (const char* name : test::DrawingSamples) {
    const fs::path file = fs::path(morvaine::test::CorpusDir()) / "xls" / (std::string(name) + ".xls");
    if (!fs::exists(file)) MORVAINE_SKIP_MISSING() << "no sample files";
    SCOPED_TRACE(name);
    auto xls = NewXls();
    xls->Open(file.u16string());
    try {
      const fs::path out = temp.Path / (std::string(name) + ".xlsx");
      saved.emplace_back(out, SaveAndCheck(*xls, out));
    } catch (const ESarvexException& e) {
      // Pictures and shapes never stop a save: only what the drawing part does not take yet.
      const std::string message = e.what();
      EXPECT_EQ(message.find("drawing objects"), std::string::npos) << message;
    }
  }
  EXPECT_GE(saved.size(), 2u);
  CheckInLibreOffice(saved, temp.Path);
}

TEST(DrawingPartInteropTest, AddedPicturesAndShapesSaveAsXlsx) {
  morvaine::test::TTempDir temp;
  auto xls = NewXls();
  xls->NewFile(2);
  const std::vector<uint8_t> png = BuiltInImageCodec().EncodePng(TDecodedImage{4, 4, std::vector<uint8_t>(64, 0x80)});
  // A picture moving and sizing with B2:D6, one that only moves over F3:H9 on the second sheet.
  xls->AddImage(png, TImageProperties(TClientAnchor(TVevAnchorType::MoveAndResize, 2, 0, 2, 0, 6, 0, 4, 0), u"a.png"));
  xls->Set_ActiveSheet(2);
  xls->AddImage(png, TImageProperties(TClientAnchor(TVevAnchorType::MoveNoResize, 3, 10, 6, 20, 9, 0, 8, 0), u"b.png"));
  auto shape = TShapeProperties_Create();
  shape->ShapeName = u"Blue box";
  shape->ShapeType = TShapeType::Rectangle;
  shape->FlipH = true;
  shape->Anchor = TClientAnchor(TVevAnchorType::MoveAndResize, 10, 0, 2, 0, 14, 0, 5, 0);
  shape->ShapeOptions->SetLong(TShapeOption::fillColor, 0xFF0000, -1);
  shape->ShapeOptions->SetLong(TShapeOption::Rotation, int64_t{-90} << 16, 0);
  xls->AddAutoShape(*shape);
  xls->SetObjectText(0, xls->FindObjectPath(u"Blue box"), std::u16string(u"Fish & <chips>\nto go"));
  const fs::path out = temp.Path / "added.xlsx";
  CheckInLibreOffice({{out, SaveAndCheck(*xls, out)}}, temp.Path);
  // The shape's text, one paragraph per line, as LibreOffice reads it.
  if (fs::exists(temp.Path / "added.ods")) EXPECT_EQ(Script("texts", temp.Path / "added.ods"), "Blue box: Fish & <chips>/to go\n");

  // The placement and the turn as the part holds them.
  const std::string sheet2 =
      Shell("/usr/bin/python3 -c 'import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read("
            "\"xl/drawings/drawing2.xml\").decode())' " +
            Quote(out))
          .Out;
  EXPECT_NE(sheet2.find("<xdr:twoCellAnchor editAs=\"oneCell\">"), std::string::npos) << sheet2;
  EXPECT_NE(sheet2.find("<a:xfrm rot=\"5400000\" flipH=\"1\">"), std::string::npos) << sheet2;
  EXPECT_NE(sheet2.find("name=\"Blue box\""), std::string::npos) << sheet2;
}
