// Checks DrawingML geometry on its own, one JSON object per line:
//   shape-geometry --presets
//     {"kind":"preset","name":n,"type":t|null} per preset (by name; type is the shape type)
//   shape-geometry --preset NAME W H [adj=V ...]
//   shape-geometry --xml FILE W H        (FILE holds one a:custGeom)
//     {"kind":"guide","name":n,"value":v} per adjust value, then per guide, in order, then
//     {"kind":"path","index":i,"cmd":c,"args":[...]} per command of path i; coordinates and radii
//     in EMU on a W x H rectangle, angles in 60000ths of a degree
//   shape-geometry --font NAME SIZE
//     {"kind":"font","name":n,"size":s,"digit-width":px}, the width of "0" a sheet with that
//     default font uses
#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "JsonLine.h"
#include "../sarvex/drawing/FakeSizes.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawing/ShapePresets.h"
#include "sarvex/drawing/XlsxShapeReader.h"
#include "sarvex/workbook/ExcelMetrics.h"
#include "sarvex/xlsx/OpenXmlReader.h"

using namespace sarvex;
using morvaine::runtime::Utf16ToUtf8;
using morvaine::runtime::Utf8ToUtf16;
using morvaine::test::JsonNumber;
using morvaine::test::JsonString;

namespace {

// Returns the exit code for a bad command line, so a caller can report and leave with "return
// Usage()".
int Usage() {
  std::fprintf(stderr, "usage: shape-geometry --presets\n"
                       "       shape-geometry --preset NAME W H [adj=V ...]\n"
                       "       shape-geometry --xml FILE W H\n"
                       "       shape-geometry --font NAME SIZE\n");
  return 2;
}

// True when the whole text is one number. "12abc" sets value to 12 but fails, as 2 of its 5
// characters were used; empty or out-of-range text makes std::stod throw, which also gives false.
// Use value only after true.
bool ParseNumber(const char* text, double& value) {
  try {
    size_t used = 0;
    value = std::stod(text, &used);
    return used == std::string(text).size();
  } catch (const std::exception&) {
    return false;
  }
}

// A sheet whose only interesting size is its default font, which it keeps measured.
class TFontSizes : public sarvex::test::TFakeSizes {
public:
  explicit TFontSizes(TVevFont font) : FFont(std::move(font)) {}
  TCachedFontWidth GetCachedFont0() const override { return FCache; }
  void SetCachedFont0(const TCachedFontWidth& value) override { FCache = value; }
  TVevFont GetDefaultFont() const override { return FFont; }

private:
  TVevFont FFont;
  // Starts default-made and changes only through SetCachedFont0, so a width measured for one font
  // is not seen by another TFontSizes.
  TCachedFontWidth FCache;
};

void PrintGuides(const TShapeGuideList& list, TEvalId& pass) {
  for (int32_t i = 0; i < list.Get_Count(); ++i) {
    const IShapeGuidePtr& g = list.Get_Item(i);
    if (!g) continue;
    std::printf("{\"kind\":\"guide\",\"name\":%s,\"value\":%s}\n", JsonString(g->Name()).c_str(),
                JsonNumber(g->Value(0, pass)).c_str());
  }
}

// Prints the commands path by path; index is the path's place in the list, so a path without
// actions leaves a gap in the printed numbers.
void PrintPaths(const TShapeGeom& geom, TEvalId& pass, double w, double h) {
  for (int32_t index = 0; index < geom.PathList().Get_Count(); ++index) {
    const TShapePath& path = geom.PathList().Get_Item(index);
    // Scales from the path's own coordinate space to the rectangle: with w = 200 and a path Width
    // of 100, 50 becomes 100. A Width of 0 means the path has no space of its own, so the value
    // stands as it is; the test also avoids dividing by zero. A missing guide counts as 0.
    auto x = [&](const IShapeGuidePtr& g) {
      const double v = g ? g->Value(0, pass) : 0;
      return path.Width != 0 ? w * v / path.Width : v;
    };
    auto y = [&](const IShapeGuidePtr& g) {
      const double v = g ? g->Value(0, pass) : 0;
      return path.Height != 0 ? h * v / path.Height : v;
    };
    // For angles, which must not be stretched with the rectangle.
    auto raw = [&](const IShapeGuidePtr& g) { return g ? g->Value(0, pass) : 0; };
    for (const auto& action : path.Actions) {
      // Close keeps this name and leaves args empty, so it prints "args":[].
      const char* cmd = "close";
      std::vector<double> args;
      switch (action->Kind) {
      case TShapeActionKind::Close: break;
      case TShapeActionKind::MoveTo:
      case TShapeActionKind::LineTo: {
        cmd = action->Kind == TShapeActionKind::MoveTo ? "moveTo" : "lnTo";
        // The cast is unchecked and relies on Kind naming the action's real class, as do the casts
        // in the cases below.
        const TShapePoint& p = static_cast<const TShapeActionPointTo&>(*action).Pt;
        args = {x(p.X), y(p.Y)};
        break;
      }
      case TShapeActionKind::ArcTo: {
        cmd = "arcTo";
        const auto& a = static_cast<const TShapeActionArcTo&>(*action);
        // The two radii scale separately, the horizontal one by width and the vertical one by
        // height.
        args = {x(a.WR), y(a.HR), raw(a.StAng), raw(a.SwAng)};
        break;
      }
      case TShapeActionKind::CubicBezierTo:
      case TShapeActionKind::QuadBezierTo:
        cmd = action->Kind == TShapeActionKind::CubicBezierTo ? "cubicBezTo" : "quadBezTo";
        // Points are flattened to x, y pairs in order, so three points give six numbers.
        for (const TShapePoint& p : static_cast<const TShapeActionBezierTo&>(*action).Pts) {
          args.push_back(x(p.X));
          args.push_back(y(p.Y));
        }
        break;
      }
      std::string list;
      for (double v : args) list += (list.empty() ? "" : ",") + JsonNumber(v);
      std::printf("{\"kind\":\"path\",\"index\":%d,\"cmd\":\"%s\",\"args\":[%s]}\n", index, cmd, list.c_str());
    }
  }
}

void PrintGeometry(const TShapeGeom& geom, double w, double h) {
  // One evaluation pass, tied to the W x H rectangle, serves guides and paths alike, so the
  // printed guide values and the path coordinates belong to the same size.
  TEvalId pass(TDrawingRelativeRect::Create(0, 0, w, h));
  PrintGuides(geom.AvList(), pass);
  PrintGuides(geom.GdList(), pass);
  PrintPaths(geom, pass, w, h);
}

int Presets() {
  std::vector<std::u16string> names;
  for (const auto& entry : TShapePresets::ShapeList()) names.push_back(entry.first);
  // Sorting makes the output independent of the order in which the preset list is walked.
  std::sort(names.begin(), names.end());
  for (const std::u16string& name : names) {
    const auto type = TDrawingPresetGeom::StringToShapeType(name);
    std::printf("{\"kind\":\"preset\",\"name\":%s,\"type\":%s}\n", JsonString(name).c_str(),
                type ? std::to_string(static_cast<int32_t>(*type)).c_str() : "null");
  }
  return 0;
}

// Expects main to have checked argc >= 5 and parsed W and H. An unknown preset returns 1, a
// malformed adjustment 2.
int Preset(int argc, char** argv, double w, double h) {
  const std::u16string name = Utf8ToUtf16(argv[2]);
  const auto& list = TShapePresets::ShapeList();
  const auto found = list.find(name);
  if (found == list.end()) {
    std::fprintf(stderr, "shape-geometry: no preset named %s\n", argv[2]);
    return 1;
  }
  TShapeGuideList substitutions;
  for (int i = 5; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    double value;
    // "adj=25000" splits at the first '=' into the name adj and the value 25000; "=5" and "adj="
    // are refused. The npos test must come first: npos + 1 wraps to 0, and a bare "25000" would
    // then parse as a value.
    if (eq == std::string::npos || eq == 0 || !ParseNumber(arg.c_str() + eq + 1, value)) return Usage();
    substitutions.Add(std::make_shared<TShapeGuide>(Utf8ToUtf16(arg.substr(0, eq)), std::make_unique<TShapeVal>(value)));
  }
  // The substitutions go into a clone, and that clone is what gets printed.
  PrintGeometry(*found->second->Clone(substitutions), w, h);
  return 0;
}

int Xml(const char* file, double w, double h) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "shape-geometry: cannot read %s\n", file);
    return 1;
  }
  // Declared before the stream and the reader, so the bytes outlive both.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  morvaine::runtime::TReadOnlyMemoryStream stream(bytes);
  const std::unique_ptr<TOpenXmlReader> reader = TOpenXmlReader::CreateFromSimpleStream(stream);
  // Moves the reader onto the root element, where ReadShapeDef starts.
  if (!reader->NextTag() || reader->AtEndElement()) {
    std::fprintf(stderr, "shape-geometry: %s holds no element\n", file);
    return 1;
  }
  IShapeGeomPtr geom;
  TXlsxShapeReader(*reader).ReadShapeDef(u"", geom);
  PrintGeometry(*geom, w, h);
  return 0;
}

int Font(const char* name, const char* sizeText) {
  double size;
  // ParseNumber has to run first, since size holds nothing until it succeeds.
  if (!ParseNumber(sizeText, size) || size <= 0 || size > 409) return Usage();
  TVevFont font;
  font.Name = Utf8ToUtf16(name);
  // Size20 holds twentieths, rounded to the nearest: 10.5 gives 210, and 10.53 gives 210.6, stored
  // as 211. The printed size stays as typed.
  font.Size20 = static_cast<int32_t>(size * 20 + 0.5);
  TFontSizes sizes(font);
  std::printf("{\"kind\":\"font\",\"name\":%s,\"size\":%s,\"digit-width\":%s}\n", JsonString(font.Name).c_str(),
              JsonNumber(size).c_str(), JsonNumber(TExcelMetrics::GetFont0Width(sizes)).c_str());
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  // Lines printed before an exception stay on standard output, so a caller must check for exit
  // code 1 before relying on them.
  try {
    if (mode == "--presets" && argc == 2) return Presets();
    if (mode == "--font" && argc == 4) return Font(argv[2], argv[3]);
    double w, h;
    // Only --preset takes further arguments, its adjustments; the other modes need an exact count.
    if ((mode == "--preset" && argc >= 5) || (mode == "--xml" && argc == 5)) {
      if (!ParseNumber(argv[3], w) || !ParseNumber(argv[4], h)) return Usage();
      return mode == "--preset" ? Preset(argc, argv, w, h) : Xml(argv[2], w, h);
    }
  } catch (const ESarvexException& e) {
    std::fprintf(stderr, "shape-geometry: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "shape-geometry: %s\n", e.what());
    return 1;
  }
  // Reached by an unknown mode or a known one with the wrong number of arguments.
  return Usage();
}
