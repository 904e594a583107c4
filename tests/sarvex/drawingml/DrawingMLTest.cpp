// DrawingML colours, fills and lines read from fragments and written back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawingml/XlsxDrawingLoader.h"
#include "sarvex/drawingml/XlsxDrawingWriter.h"
#include "../core/TraceMessages.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

namespace {

// A loader standing on the first child of a wrapper element around the fragment.
struct TFragment {
  // Members are built in the order they are declared, not the order listed here: the stream must
  // come first, then the reader over it, then the loader over the reader. Reordering the fields
  // would hand the reader a stream that does not exist yet. Bytes is static because it runs before
  // any member is ready.
  explicit TFragment(const std::string& xml) : Stream(Bytes("<w>" + xml + "</w>")), Reader(Stream), Loader(Reader) {
    // The first call lands on the wrapper w, the second on the fragment's first element, which is
    // where the loader's methods expect to start.
    Reader.NextTag();
    Reader.NextTag();
  }
  static std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
  TMemoryStream Stream;
  TOpenXmlReader Reader;
  TXlsxDrawingLoader Loader;
};

// Runs body against a drawing writer over a memory stream and returns the text it produced. No XML
// declaration or root element is added, so expectations are bare elements, and a body that writes
// nothing gives an empty string.
std::string Written(const std::function<void(TXlsxDrawingWriter&)>& body) {
  TMemoryStream s;
  TThemeRecord record;
  {
    TOpenXmlWriter w(nullptr, true, TOpenXmlNamespaces::GetNamespaces(false));
    w.CreatePart(s, false);
    TXlsxDrawingWriter d(w, record, 1);
    body(d);
    // Pushes what the writer still holds into the stream. The enclosing block then ends both
    // writers before the bytes are read, while the stream and the theme record, declared outside
    // it, outlive them.
    w.Flush();
  }
  return std::string(reinterpret_cast<const char*>(s.Memory().data()), s.Memory().size());
}

// Takes the colour with its fill element around it, because the loader looks for the colour inside
// the element it stands on. The temporary fragment lives until the end of the return expression,
// and the colour is returned by value.
TDrawingColor ColorOf(const std::string& fill) { return TFragment(fill).Loader.GetDrawingColor(); }

// WriteColorDef emits the colour element alone, so expected strings lack the solidFill that the
// input has.
std::string ColorRoundTrip(const std::string& fill) {
  const TDrawingColor c = ColorOf(fill);
  return Written([&](TXlsxDrawingWriter& d) { d.WriteColorDef(c); });
}

// Both checks are non-fatal, so after a failed read the caller still gets the pointer, possibly
// null. An exception from the loader passes through, which the test of the self-closing stop list
// relies on.
IFillStylePtr FillOf(const std::string& xml) {
  TFragment f(xml);
  IFillStylePtr fill;
  EXPECT_TRUE(f.Loader.ReadEG_Fill(fill));
  // The reader stands after the element: on the wrapper's end.
  EXPECT_TRUE(f.Reader.AtEndElement(u"w"));
  return fill;
}

// The second argument of WriteFill says whether the fill is enabled; with false the result would
// be noFill for any input here.
std::string FillRoundTrip(const std::string& xml) {
  const IFillStylePtr fill = FillOf(xml);
  return Written([&](TXlsxDrawingWriter& d) { d.WriteFill(fill, true); });
}

std::string LineRoundTrip(const std::string& xml) {
  TFragment f(xml);
  const ILineStylePtr line = f.Loader.ReadLineStyle();
  // Standing on the wrapper's end shows that the whole line was consumed, including children the
  // loader keeps as raw XML. A child left half read would stop the reader earlier.
  EXPECT_TRUE(f.Reader.AtEndElement(u"w"));
  return Written([&](TXlsxDrawingWriter& d) { d.WriteLn(line); });
}

} // namespace

// Output is normalized, so input and expectation differ on purpose: hex digits become upper case,
// aliases collapse to one name (bg1 to lt1, tx2 to dk2, darkGrey to dkGray), and percentages
// become thousandths of a percent, so 25% is written as 25000.
TEST(DrawingMLColorTest, ReadAndWrittenBack) {
  const std::pair<std::string, std::string> cases[] = {
      {"<solidFill><srgbClr val=\"4f81bd\"/></solidFill>", "<srgbClr val=\"4F81BD\" />"},
      // An alpha byte in the value is dropped.
      {"<solidFill><srgbClr val=\"FF4F81BD\"/></solidFill>", "<srgbClr val=\"4F81BD\" />"},
      {"<solidFill><srgbClr val=\"FF0000\"/></solidFill>", "<srgbClr val=\"FF0000\" />"},
      {"<solidFill><schemeClr val=\"bg1\"/></solidFill>", "<schemeClr val=\"lt1\" />"},
      {"<solidFill><schemeClr val=\"tx2\"/></solidFill>", "<schemeClr val=\"dk2\" />"},
      {"<solidFill><schemeClr val=\"nonsense\"/></solidFill>", "<schemeClr val=\"phClr\" />"},
      {"<solidFill><prstClr val=\"darkGrey\"/></solidFill>", "<prstClr val=\"dkGray\" />"},
      {"<solidFill><prstClr val=\"mediumSeaGreen\"/></solidFill>", "<prstClr val=\"medSeaGreen\" />"},
      {"<solidFill><schemeClr val=\"accent1\"><lumMod val=\"75000\"/><lumOff val=\"25%\"/></schemeClr></solidFill>",
       "<schemeClr val=\"accent1\"><lumMod val=\"75000\" /><lumOff val=\"25000\" /></schemeClr>"},
      {"<solidFill><hslClr hue=\"14400000\" sat=\"100000\" lum=\"50000\"/></solidFill>",
       "<hslClr hue=\"14400000\" sat=\"100000\" lum=\"50000\" />"},
      {"<solidFill><scrgbClr r=\"50000\" g=\"0\" b=\"100000\"><inv/><hueOff val=\"-60000\"/></scrgbClr></solidFill>",
       "<scrgbClr r=\"50000\" g=\"0\" b=\"100000\"><inv /><hueOff val=\"-60000\" /></scrgbClr>"},
      // No colour: opaque white.
      {"<solidFill/>", "<srgbClr val=\"FFFFFF\" />"},
      {"<solidFill><srgbClr/></solidFill>", "<srgbClr val=\"FFFFFF\" />"},
      // An unknown child of a colour is dropped, the colour kept.
      {"<solidFill><srgbClr val=\"00FF00\"><extLst><ext uri=\"x\"/></extLst><alpha val=\"50%\"/></srgbClr></solidFill>",
       "<srgbClr val=\"00FF00\"><alpha val=\"50000\" /></srgbClr>"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ColorRoundTrip(in), out) << in;

  // Angles are stored in 60000ths of a degree and fractions in 100000ths: 14400000 / 60000 = 240
  // degrees, 100000 / 100000 = 1.0 and 50000 / 100000 = 0.5.
  const TDrawingColor hsl = ColorOf("<solidFill><hslClr hue=\"14400000\" sat=\"100000\" lum=\"50000\"/></solidFill>");
  EXPECT_DOUBLE_EQ(hsl.HSL().Hue, 240);
  EXPECT_DOUBLE_EQ(hsl.HSL().Saturation, 1.0);
  EXPECT_DOUBLE_EQ(hsl.HSL().Lightness, 0.5);
  const std::vector<TColorTransform> t =
      ColorOf("<solidFill><schemeClr val=\"accent1\"><lumMod val=\"75000\"/><lumOff val=\"25%\"/></schemeClr></solidFill>")
          .GetColorTransform();
  // Fatal on purpose: the lines below index t[0] and t[1], which would be out of range with fewer
  // transforms.
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].TransformType, TColorTransformType::lumMod);
  EXPECT_DOUBLE_EQ(t[0].Value, 0.75);
  // Both spellings of a percentage end on the same scale: 75000 reads as 0.75 and 25% as 0.25.
  EXPECT_DOUBLE_EQ(t[1].Value, 0.25);
}

TEST(DrawingMLColorTest, SystemColourCarriesCurrentValueAndBadNamesTakeTheDefault) {
  // The file's lastClr of 123456 is a marker value: the expected text takes its colour from
  // GetSystemColor instead, so the test shows that the value read from the file is not what gets
  // written.
  const TDrawingColor window = ColorOf("<solidFill><sysClr val=\"window\" lastClr=\"123456\"/></solidFill>");
  EXPECT_EQ(window.System(), TSystemColor::window);
  char expected[64];
  // The mask removes the alpha byte, since %06X sets a minimum width only: an opaque 0xFF0000FF
  // would print eight digits without it, and prints 0000FF with it.
  std::snprintf(expected, sizeof expected, "<sysClr val=\"window\" lastClr=\"%06X\" />",
                TDrawingColor::GetSystemColor(TSystemColor::window).ToArgb() & 0xFFFFFFu);
  EXPECT_EQ(Written([&](TXlsxDrawingWriter& d) { d.WriteColorDef(window); }), expected);

  // A colour that does not read is the default colour, with a trace entry.
  for (const char* bad : {"<prstClr val=\"notAColour\"/>", "<sysClr/>", "<sysClr val=\"desk\"/>", "<srgbClr val=\"zz0000\"/>"}) {
    // A new listener for each input makes the count below belong to that input alone. The scope is
    // declared after the trace and so is destroyed before it, which keeps the listener alive for
    // as long as it is registered.
    sarvex::test::TTraceMessages trace;
    TSarvexTrace::TListenerScope scope(trace);
    // The inputs cover an unknown preset name, a missing system name, an unknown system name and
    // digits that are not hexadecimal. An unknown scheme name is not among them because it becomes
    // phClr, as the table in the previous test shows.
    EXPECT_EQ(ColorOf(std::string("<solidFill>") + bad + "</solidFill>"), TDrawingColor()) << bad;
    EXPECT_EQ(trace.Messages.size(), 1u) << bad;
  }
}

// The table also fixes the defaults: a pattern without prst is a cross in black on white,
// rotWithShape is written as 1 when absent, flip="none" on a gradient is left out, and a tile gets
// its missing offsets, scales and flip filled in. A stretch without a fillRect leaves nothing to
// write.
TEST(DrawingMLFillTest, ReadAndWrittenBack) {
  const std::pair<std::string, std::string> cases[] = {
      {"<noFill/>", "<noFill />"},
      {"<grpFill/>", "<grpFill />"},
      {"<pattFill/>",
       "<pattFill prst=\"cross\"><fgClr><srgbClr val=\"000000\" /></fgClr><bgClr><srgbClr val=\"FFFFFF\" /></bgClr>"
       "</pattFill>"},
      {"<pattFill prst=\"dkUpDiag\"><bgClr><schemeClr val=\"bg1\"/></bgClr></pattFill>",
       "<pattFill prst=\"dkUpDiag\"><fgClr><srgbClr val=\"000000\" /></fgClr><bgClr><schemeClr val=\"lt1\" /></bgClr>"
       "</pattFill>"},
      {"<gradFill flip=\"none\"><gsLst><gs pos=\"0\"><srgbClr val=\"FF0000\"/></gs><gs pos=\"100000\">"
       "<srgbClr val=\"0000FF\"/></gs></gsLst><lin ang=\"5400000\" scaled=\"1\"/></gradFill>",
       "<gradFill rotWithShape=\"1\"><gsLst><gs pos=\"0\"><srgbClr val=\"FF0000\" /></gs><gs pos=\"100000\">"
       "<srgbClr val=\"0000FF\" /></gs></gsLst><lin ang=\"5400000\" scaled=\"1\" /></gradFill>"},
      {"<gradFill flip=\"xy\" rotWithShape=\"0\"><path path=\"circle\"><fillToRect l=\"50000\" t=\"50%\"/></path>"
           "<tileRect/></gradFill>",
       "<gradFill flip=\"xy\" rotWithShape=\"0\"><path path=\"circle\"><fillToRect l=\"50000\" t=\"50000\" /></path>"
       "<tileRect /></gradFill>"},
      {"<gradFill><gsLst></gsLst></gradFill>", "<gradFill rotWithShape=\"1\" />"},
      {"<blipFill dpi=\"96\"><blip/><srcRect r=\"10000\"/><tile algn=\"ctr\"/></blipFill>",
       "<blipFill dpi=\"96\" rotWithShape=\"1\"><blip /><srcRect r=\"10000\" /><tile tx=\"0\" ty=\"0\" sx=\"100000\" "
       "sy=\"100000\" flip=\"none\" algn=\"ctr\" /></blipFill>"},
      {"<blipFill><stretch><fillRect/></stretch></blipFill>",
       "<blipFill rotWithShape=\"1\"><stretch><fillRect /></stretch></blipFill>"},
      {"<blipFill><stretch/></blipFill>", "<blipFill rotWithShape=\"1\" />"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(FillRoundTrip(in), out) << in;

  // A disabled fill is written as no fill whatever it is; an absent fill writes nothing.
  const IFillStylePtr solid = FillOf("<solidFill><srgbClr val=\"FF0000\"/></solidFill>");
  EXPECT_EQ(Written([&](TXlsxDrawingWriter& d) { d.WriteFill(solid, false); }), "<noFill />");
  EXPECT_EQ(Written([&](TXlsxDrawingWriter& d) { d.WriteFill(nullptr, true); }), "");

  TFragment other("<ln/>");
  IFillStylePtr none;
  // An element that is not a fill gives false and leaves the reader where it was, so a caller can
  // still offer the same element to another read method.
  EXPECT_FALSE(other.Loader.ReadEG_Fill(none));
  EXPECT_EQ(other.Reader.RecordName(), u"ln");
}

// The spelling matters here: the fill table above accepts an empty list written with separate
// start and end tags, while the self-closing form throws. Do not merge the two inputs.
TEST(DrawingMLFillTest, SelfClosingStopListIsInvalid) {
  try {
    FillOf("<gradFill><gsLst/></gradFill>");
    // Reached only when nothing was thrown.
    FAIL() << "no error";
  } catch (const ESarvexException& e) {
    EXPECT_EQ(std::u16string(e.Message()),
              u"Error reading Excel records. File invalid. Element <gsLst>: the gradient's list of stops is empty.");
  }
}

// Attributes left out of the input stay out, but an arrow's missing w and len are written as med.
// The miter limit and a head arrow of type none are dropped. An unknown cap is ignored, which
// leaves an empty line that writes nothing, while an unknown dash becomes solid. Kept children are
// copied as they were read, hence no space before their closing slash.
TEST(DrawingMLLineTest, ReadAndWrittenBackInSchemaOrder) {
  const std::pair<std::string, std::string> cases[] = {
      {"<ln cmpd=\"dbl\"><solidFill><srgbClr val=\"FF0000\"/></solidFill><prstDash val=\"sysDot\"/>"
       "<miter lim=\"800000\"/><tailEnd type=\"triangle\"/></ln>",
       "<ln cmpd=\"dbl\"><solidFill><srgbClr val=\"FF0000\" /></solidFill><prstDash val=\"sysDot\" /><miter />"
       "<tailEnd type=\"triangle\" w=\"med\" len=\"med\" /></ln>"},
      {"<ln w=\"9525\" cap=\"flat\" algn=\"in\"><noFill/><round/><headEnd type=\"none\"/>"
       "<tailEnd type=\"oval\" w=\"sm\" len=\"lg\"/></ln>",
       "<ln w=\"9525\" cap=\"flat\" algn=\"in\"><noFill /><round /><tailEnd type=\"oval\" w=\"sm\" len=\"lg\" /></ln>"},
      // A kept custom dash takes the dash's place; other kept children follow the arrows.
      {"<ln w=\"12700\"><extLst><ext uri=\"u\"/></extLst><custDash><ds d=\"1\" sp=\"2\"/></custDash>"
       "<bevel/><tailEnd type=\"arrow\"/></ln>",
       "<ln w=\"12700\"><custDash><ds d=\"1\" sp=\"2\"/></custDash><bevel /><tailEnd type=\"arrow\" w=\"med\" "
       "len=\"med\" /><extLst><ext uri=\"u\"/></extLst></ln>"},
      {"<ln/>", ""},
      {"<ln cap=\"odd\"/>", ""},
      {"<ln><prstDash val=\"odd\"/></ln>", "<ln><prstDash val=\"solid\" /></ln>"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(LineRoundTrip(in), out) << in;
}

TEST(DrawingPartWriterTest, ContentTypesMarkersAndPartNames) {
  const char16_t* types[] = {u"image/x-emf", u"image/x-wmf", u"image/jpeg", u"image/png",
                             u"image/bmp",   u"image/pict",  u"image/tiff", u"image/gif"};
  // The position in the list is the image type number passed in, so the order of the names is part
  // of what is tested.
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(TXlsxDrawingWriter::GetContentType(i), types[i]);
  // The values just outside the valid range of 0 to 7, one on each side.
  for (int32_t bad : {-1, 8}) {
    try {
      TXlsxDrawingWriter::GetContentType(bad);
      // Non-fatal, unlike FAIL, so the loop goes on to the second value.
      ADD_FAILURE() << bad;
    } catch (const ESarvexException& e) {
      EXPECT_EQ(std::u16string(e.Message()), u"Error reading Excel records. File invalid");
    }
  }
  // Markers are zero-based: A1 is column 0, row 0.
  EXPECT_EQ(Written([](TXlsxDrawingWriter& d) { d.WriteMarker(u"from", 1, 1, 0, 0); }),
            "<from><col>0</col><colOff>0</colOff><row>0</row><rowOff>0</rowOff></from>");
  // The row offset is larger than 32 bits can hold (4294967295 at most), so it shows that offsets
  // pass through unshortened. Column 3 and row 10 become 2 and 9.
  EXPECT_EQ(Written([](TXlsxDrawingWriter& d) { d.WriteMarker(u"to", 3, 10, 9525, 5000000000); }),
            "<to><col>2</col><colOff>9525</colOff><row>9</row><rowOff>5000000000</rowOff></to>");
  EXPECT_EQ(TXlsxDrawingWriter::ChartDrawingName(4), u"/xl/drawings/chartdrawing4.xml");
}

// A font reference names its collection by keyword; any other keyword reads, and writes, as none.
TEST(DrawingMLFontRefTest, SchemeKeywordsReadAndWrittenBack) {
  const struct {
    std::string Idx;
    TFontScheme Scheme;
    std::string Written;
  } cases[] = {{"major", TFontScheme::Major, "major"},
               {"minor", TFontScheme::Minor, "minor"},
               {"none", TFontScheme::None, "none"},
               {"bogus", TFontScheme::None, "none"}};
  for (const auto& c : cases) {
    // The colour inside the reference goes through the same alias mapping as in fills, so tx2
    // comes back as dk2 in each case.
    TFragment f("<fontRef idx=\"" + c.Idx + "\"><schemeClr val=\"tx2\"/></fontRef>");
    const IShapeFontPtr font = f.Loader.ReadFontRef();
    EXPECT_TRUE(f.Reader.AtEndElement(u"w")) << c.Idx;
    // Fatal because the lines below dereference the pointer.
    ASSERT_TRUE(font) << c.Idx;
    EXPECT_EQ(font->Get_ThemeScheme(), c.Scheme) << c.Idx;
    EXPECT_EQ(Written([&](TXlsxDrawingWriter& d) { d.WriteFontRef(*font); }),
              "<fontRef idx=\"" + c.Written + "\"><schemeClr val=\"dk2\" /></fontRef>")
        << c.Idx;
  }
}
