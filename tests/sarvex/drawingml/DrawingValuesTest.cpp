// Values of drawing markup that do not read as their type: colour names where hex values belong
// (Excel::Writer::XLSX's shapes, tests/data/peer-files/make-xlsx-value-fixtures.sh) and other
// attributes whose text does not parse take their defaults with a trace entry; the workbook opens.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "TestPaths.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/core/DrawingColor.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeFill.h"
#include "sarvex/drawing/ShapeOptions.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/drawingml/XlsxDrawingLoader.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/styles/Fills.h"
#include "sarvex/styles/LineStyle.h"
#include "sarvex/xlsx/PackageReader.h"
#include "../core/TraceMessages.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
namespace fs = std::filesystem;

namespace {

const std::string DmlNs = "http://schemas.openxmlformats.org/drawingml/2006/main";

void Prepare(TXlsFile& xls) {
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.Drawings = &BuiltInDrawings();
  xls.Charts = &BuiltInCharts();
}

// 0xRRGGBB of a solid fill, -1 for any other fill, -2 for none.
int64_t SolidRgb(const IFillStylePtr& fill) {
  if (!fill) return -2;
  const auto* solid = dynamic_cast<const TSolidFill*>(fill.get());
  if (!solid) return -1;
  return solid->Get_Color().ToColor(nullptr).ToArgb() & 0xFFFFFF;
}

// The fill and line colours of a shape, in hex.
std::string ShapeColours(TXlsFile& xls, int32_t index) {
  const auto props = xls.GetObjectProperties(index, u"", true);
  if (!props || !props->ShapeProperties || !props->ShapeProperties->ShapeOptions) return "(no shape options)";
  const auto& options = *props->ShapeProperties->ShapeOptions;
  char text[64];
  std::snprintf(text, sizeof text, "fill %llx line %llx",
                static_cast<unsigned long long>(options.AsLong(TShapeOption::fillColor, -1)),
                static_cast<unsigned long long>(options.AsLong(TShapeOption::lineColor, -1)));
  return text;
}

std::string Utf8(const std::u16string& s) { return morvaine::runtime::Utf16ToUtf8(s); }

std::string PartOf(const std::vector<uint8_t>& bytes, std::u16string_view name) {
  morvaine::runtime::TReadOnlyMemoryStream in(bytes);
  TPackageReader package(in);
  if (!package.PartExists(name)) return {};
  auto part = package.GetPart(name);
  std::string out;
  char buf[4096];
  for (int32_t n; (n = part->GetStream().Read(buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

} // namespace

// <a:srgbClr val="yellow"/>: a colour name is read as its colour, one no colour has takes the
// default; one trace entry each. The saves write hex values.
TEST(DrawingValuesTest, ColourNamesInPlaceOfHexValues) {
  TXlsFile xls;
  Prepare(xls);
  sarvex::test::TTraceMessages trace;
  {
    TSarvexTrace::TListenerScope scope(trace);
    xls.Open((fs::path(morvaine::test::TestDataDir()) / "peer-files" / "excel-writer-xlsx-colour-names.xlsx").u16string());
  }
  ASSERT_EQ(xls.Get_ObjectCount(), 2);
  // Shape colours are kept as 0xBBGGRR.
  EXPECT_EQ(ShapeColours(xls, 1), "fill ffff line 8b");

  std::string lines;
  for (const std::u16string& m : trace.Messages) lines += Utf8(m) + "\n";
  ASSERT_EQ(trace.Messages.size(), 3u) << lines;
  EXPECT_NE(lines.find("The colour name \"yellow\" stands in for a hexadecimal colour in /xl/drawings/drawing1.xml; "
                       "it is read as its colour."),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("The colour name \"DarkRed\""), std::string::npos) << lines;
  EXPECT_NE(lines.find("The value \"sunshine\" of the attribute val of <a:srgbClr> in /xl/drawings/drawing1.xml is "
                       "no colour; its default is taken."),
            std::string::npos)
      << lines;

  TMemoryStream out;
  xls.Save(out, TFileFormats::Xlsx);
  const std::string drawing = PartOf({out.Memory().begin(), out.Memory().end()}, u"/xl/drawings/drawing1.xml");
  EXPECT_NE(drawing.find("<a:srgbClr val=\"FFFF00\" />"), std::string::npos) << drawing;
  EXPECT_NE(drawing.find("<a:srgbClr val=\"8B0000\" />"), std::string::npos) << drawing;
  EXPECT_EQ(drawing.find("yellow"), std::string::npos) << drawing;
  EXPECT_EQ(drawing.find("sunshine"), std::string::npos) << drawing;

  TMemoryStream xlsOut;
  xls.Save(xlsOut, TFileFormats::Xls);
  TXlsFile back;
  Prepare(back);
  xlsOut.SetPosition(0);
  back.Open(xlsOut);
  ASSERT_EQ(back.Get_ObjectCount(), 2);
  EXPECT_EQ(ShapeColours(back, 1), "fill ffff line 8b");
}

// Drawing attributes whose values do not parse are reported and take their defaults, where
// outside drawings, charts and styles they refuse the file.
TEST(DrawingValuesTest, UnreadableDrawingAttributesTakeTheirDefaults) {
  const std::string xml = "<w xmlns:a=\"" + DmlNs +
                          "\"><a:spPr><a:xfrm rot=\"quarter\"><a:off x=\"1cm\" y=\"far\"/><a:ext cx=\"9525\" "
                          "cy=\"9525\"/></a:xfrm><a:solidFill><a:srgbClr val=\"00FF00\"><a:alpha val=\"half\"/>"
                          "</a:srgbClr></a:solidFill><a:ln w=\"thick\"><a:solidFill><a:scrgbClr r=\"x\" g=\"50%\" "
                          "b=\"0\"/></a:solidFill></a:ln></a:spPr></w>";
  TMemoryStream s(std::vector<uint8_t>(xml.begin(), xml.end()));
  TOpenXmlReader reader(s);
  reader.NextTag();
  reader.NextTag();
  TXlsxDrawingLoader loader(reader);
  auto props = TXlsxDrawingLoader::NewObjectProperties();
  sarvex::test::TTraceMessages trace;
  {
    TSarvexTrace::TListenerScope scope(trace);
    TLenientValuesScope lenient(reader);
    loader.ReadSpPr(*props);
  }
  std::string lines;
  for (const std::u16string& m : trace.Messages) lines += Utf8(m) + "\n";
  for (const char* value : {"\"quarter\"", "\"far\"", "\"half\"", "\"thick\"", "\"x\""})
    EXPECT_NE(lines.find(std::string("The value ") + value), std::string::npos) << value << "\n" << lines;
  EXPECT_EQ(trace.Messages.size(), 5u) << lines;
  EXPECT_EQ(SolidRgb(props->Get_ShapeFill()->Get_FillStyle()), 0x00FF00);
}
