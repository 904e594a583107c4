// Colours, fonts, string items, fills and borders of SpreadsheetML, read and written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/xlsx/XlsxColorReaderWriter.h"
#include "sarvex/xlsx/XlsxFillReaderWriter.h"
#include "sarvex/xlsx/XlsxFontReaderWriter.h"
#include "sarvex/xlsx/xSSTRecord.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_XlsxStyleReadersTest {

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

namespace {

// A reader standing on the first child of a wrapper element around the fragment.
struct TFragmentReader {
  // The wrapper is what makes the start position uniform: the first NextTag lands on w and the
  // second on the fragment's first element, which is where the readers under test expect to be
  // called.
  explicit TFragmentReader(const std::string& xml)
      : Stream(Bytes("<w>" + xml + "</w>")), Reader(Stream) {
    Reader.NextTag();
    Reader.NextTag();
  }
  static std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
  // Stream has to stay declared before Reader, because members are built in declaration order and
  // Reader is constructed on Stream.
  TMemoryStream Stream;
  TOpenXmlReader Reader;
};

// Runs body while the start tag of e is still open, so attributes it writes land on e itself and
// elements become its children. The tests compare the whole result as text, so attribute order and
// spacing count too.
std::string Written(const std::function<void(TOpenXmlWriter&)>& body) {
  TMemoryStream s;
  {
    // The inner scope destroys the writer before the stream's bytes are copied out below.
    TOpenXmlWriter w(nullptr, true, TOpenXmlNamespaces::GetNamespaces(false));
    w.CreatePart(s, false);
    w.WriteStartElement(u"e", false);
    body(w);
    w.WriteEndElement();
    w.Flush();
  }
  return std::string(reinterpret_cast<const char*>(s.Memory().data()), s.Memory().size());
}

TExcelColor ColorOf(const std::string& element) {
  TFragmentReader f(element);
  return TXlsxColorReaderWriter::GetColor(f.Reader);
}

// The font starts from Create(), so whatever the XML leaves out keeps that default. The caller's
// apply is passed straight through and carries the marks back.
TVevFont FontOf(const std::string& xml, TVevApplyFont& apply) {
  TFragmentReader f(xml);
  TVevFont font = TVevFont::Create();
  TXlsxFontReaderWriter::ReadFont(f.Reader, font, apply);
  return font;
}

} // namespace

TEST(XlsxColorTest, ReadAndWrite) {
  const TExcelColor theme = ColorOf("<color theme=\"4\" tint=\"-0.25\"/>");
  EXPECT_EQ(theme, TExcelColor::FromTheme(TThemeColor::accent1, -0.25));
  EXPECT_EQ(ColorOf("<color rgb=\"FF1F497D\"/>"), TExcelColor::FromArgb(0xFF1F497D));
  // Indexed colours are shifted by 7 between file and model: 10 becomes 3 here, 64 becomes 57 on
  // the next line, and writing index 3 further down gives 10 again.
  EXPECT_EQ(ColorOf("<color indexed=\"10\"/>"), TExcelColor::FromIndex(3));
  EXPECT_EQ(ColorOf("<color indexed=\"64\"/>"), TExcelColor::FromIndex(57));
  // The auto attribute wins even when an rgb value stands beside it.
  EXPECT_TRUE(ColorOf("<color auto=\"1\" rgb=\"FF000000\"/>").Get_IsAutomatic());
  // A theme index outside 0..11 falls through to the other attributes, then to automatic.
  EXPECT_EQ(ColorOf("<color theme=\"12\" rgb=\"FF00FF00\"/>"), TExcelColor::FromArgb(0xFF00FF00));
  EXPECT_TRUE(ColorOf("<color theme=\"12\"/>").Get_IsAutomatic());

  // The alpha byte is not kept on writing: 0x80 goes in and FF comes out, with the other three
  // bytes unchanged.
  EXPECT_EQ(Written([](TOpenXmlWriter& w) { TXlsxColorReaderWriter::WriteColor(w, TExcelColor::FromArgb(0x80123456)); }),
            "<e rgb=\"FF123456\" />");
  EXPECT_EQ(Written([](TOpenXmlWriter& w) {
              TXlsxColorReaderWriter::WriteColor(w, TExcelColor::FromTheme(TThemeColor::dk2, 0.5));
            }),
            "<e tint=\"0.5\" theme=\"3\" />");
  EXPECT_EQ(Written([](TOpenXmlWriter& w) { TXlsxColorReaderWriter::WriteColor(w, TExcelColor::FromIndex(3)); }),
            "<e indexed=\"10\" />");
  EXPECT_EQ(Written([](TOpenXmlWriter& w) { TXlsxColorReaderWriter::WriteColor(w, TExcelColor::Automatic()); }),
            "<e auto=\"1\" />");
}

TEST(XlsxFontTest, ReadWithMarksAndWriteBack) {
  TVevApplyFont marks = TVevApplyFont::Create();
  // The values probe the fallbacks: an underline text that is not recognised still reads as
  // Single, and the b nested in the unknown element must be skipped with its parent, or it would
  // turn bold back on and fail the first check.
  TVevFont font = FontOf("<font><b val=\"0\"/><i/><sz val=\"11\"/><u val=\"weird\"/><vertAlign val=\"superscript\"/>"
                         "<color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/>"
                         "<unknown><b/></unknown></font>",
                         marks);
  EXPECT_FALSE(HasStyles(font.Style, TVevFontStyles::Bold));
  EXPECT_TRUE(HasStyles(font.Style, TVevFontStyles::Italic | TVevFontStyles::Superscript));
  // Size20 counts twentieths of a point, so 11 * 20 = 220.
  EXPECT_EQ(font.Size20, 220);
  EXPECT_EQ(font.Underline, TVevUnderline::Single);
  EXPECT_EQ(font.Name, u"Calibri");
  EXPECT_EQ(font.Family, 2);
  EXPECT_EQ(font.Scheme, TFontScheme::Minor);
  // The mask records that bold was mentioned, not that it is on. This is how an explicit "not
  // bold" differs from silence, and why the write below produces b with val 0.
  EXPECT_TRUE(HasStyles(marks.StyleMask, TVevFontStyles::Bold));
  EXPECT_TRUE(marks.ApplySize && marks.ApplyName && marks.ApplyUnderline && marks.ApplyColor);
  EXPECT_FALSE(marks.ApplyCharSet);

  // The elements come out in the writer's own order, not the order read: sz was third in the input
  // and now follows vertAlign. A single underline is written without a val.
  const std::string xml = Written([&](TOpenXmlWriter& w) { TXlsxFontReaderWriter::WriteFont(w, font, true, marks); });
  EXPECT_EQ(xml, "<e><b val=\"0\" /><i /><u /><vertAlign val=\"superscript\" /><sz val=\"11\" />"
                 "<color theme=\"1\" /><name val=\"Calibri\" /><family val=\"2\" /><scheme val=\"minor\" /></e>");

  // Reading must also work when the caller passes null marks; the font is filled in all the same,
  // and an empty font element equals Create().
  TVevApplyFont none = TVevApplyFont::Null();
  EXPECT_EQ(FontOf("<font><u/></font>", none).Underline, TVevUnderline::Single);
  EXPECT_EQ(FontOf("<font/>", none), TVevFont::Create());
}

TEST(XlsxStringItemTest, RichTextRuns) {
  // Three items stand side by side, and each load must consume its whole si so that the next call
  // begins on the following one. The phonetic text x must not leak into the string.
  TFragmentReader f("<si><r><t>ab</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">cd </t></r>"
                    "<rPh sb=\"0\" eb=\"1\"><t>x</t></rPh><phoneticPr fontId=\"1\"/></si><si/><si><t>plain</t></si>");
  const auto rich = TxSSTRecord::LoadFromXml(f.Reader);
  EXPECT_EQ(rich->Text, u"abcd ");
  // Only the second r has an rPr, so only it yields a run. It starts at 2, the length of "ab"; the
  // text before it has no run entry.
  ASSERT_EQ(rich->Runs.size(), 1u);
  EXPECT_EQ(rich->Runs[0].FirstChar, 2);
  TVevFont bold = TVevFont::Create();
  bold.Style = TVevFontStyles::Bold;
  EXPECT_EQ(rich->Runs[0].Font, bold);
  EXPECT_EQ(TxSSTRecord::LoadFromXml(f.Reader)->Text, u"");
  TRichString plain;
  TxSSTRecord::LoadRichStringFromXml(f.Reader, plain);
  EXPECT_EQ(plain.Value(), u"plain");
  EXPECT_EQ(plain.Get_RTFRunCount(), 0);
}

TEST(XlsxStringItemTest, IndexPastTheTableIsInvalid) {
  EXPECT_NO_THROW(CheckSharedStringIndex(2, 3));
  // With 3 entries the valid indexes are 0 to 2, so 3 is the first bad one. The value 1 << 40
  // catches narrowing: cut to 32 bits it would be 0 and pass.
  for (int64_t bad : {int64_t(3), int64_t(-1), int64_t(1) << 40}) {
    try {
      CheckSharedStringIndex(bad, 3);
      ADD_FAILURE() << bad;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "Error reading Excel records. File invalid");
    }
  }
}

namespace {

struct TFillRead {
  TVevFillPattern Fill;
  TCondFmtApplyFill Flags;
};

// The dxf switch selects the rules for differential formats, where a fill may state only some of
// its parts and Flags tells which ones were given.
TFillRead FillOf(const std::string& xml, bool dxf) {
  TFragmentReader f(xml);
  TFillRead r;
  TXlsxFillReaderWriter::LoadFromXml(f.Reader, dxf, r.Flags, r.Fill);
  return r;
}

} // namespace

TEST(XlsxFillTest, PatternsReadAndWritten) {
  const TFillRead gray = FillOf("<fill><patternFill patternType=\"gray125\"/></fill>", false);
  EXPECT_EQ(gray.Fill.Pattern, TVevPatternStyle::Gray125);
  EXPECT_TRUE(gray.Flags.Pattern);
  EXPECT_TRUE(gray.Fill.FgColor.Get_IsAutomatic());
  EXPECT_EQ(Written([&](TOpenXmlWriter& w) {
              TXlsxFillReaderWriter::SaveToXml(w, gray.Fill, false, TCondFmtApplyFill(true));
            }),
            "<e><patternFill patternType=\"gray125\" /></e>");

  // Pattern names are matched with their case, so "Solid" is not "solid" and the fill falls back
  // to None.
  EXPECT_EQ(FillOf("<fill><patternFill patternType=\"Solid\"/></fill>", false).Fill.Pattern, TVevPatternStyle::None);

  // In a differential format a patternFill without a patternType reads as Solid, while the flags
  // record only the background colour. Writing with those same flags therefore leaves patternType
  // out again.
  const TFillRead dxf = FillOf("<fill><patternFill><bgColor rgb=\"FFFF0000\"/></patternFill></fill>", true);
  EXPECT_EQ(dxf.Fill.Pattern, TVevPatternStyle::Solid);
  EXPECT_EQ(dxf.Flags, TCondFmtApplyFill(false, false, true));
  EXPECT_EQ(Written([&](TOpenXmlWriter& w) { TXlsxFillReaderWriter::SaveToXml(w, dxf.Fill, true, dxf.Flags); }),
            "<e><patternFill><bgColor rgb=\"FFFF0000\" /></patternFill></e>");
}

TEST(XlsxFillTest, Gradients) {
  const TFillRead path = FillOf("<fill><gradientFill type=\"path\" top=\"0.5\" left=\"0.5\" bottom=\"0.5\" "
                                "right=\"0.5\"><stop position=\"0\"><color theme=\"0\"/></stop>"
                                "<stop position=\"1\"><color rgb=\"FF0000FF\"/></stop></gradientFill></fill>",
                                false);
  EXPECT_EQ(path.Fill.Pattern, TVevPatternStyle::Gradient);
  // The type attribute picks the class: path gives a rectangular gradient, and leaving it out, as
  // in the second fill, gives a linear one. The cast yields null for the wrong class, so the
  // assertion has to come before any use of rect.
  const auto* rect = dynamic_cast<const TExcelRectangularGradient*>(path.Fill.Get_Gradient());
  ASSERT_NE(rect, nullptr);
  EXPECT_DOUBLE_EQ(rect->Top(), 0.5);
  EXPECT_DOUBLE_EQ(rect->Right(), 0.5);
  ASSERT_EQ(rect->Stops().size(), 2u);
  EXPECT_EQ(rect->Stops()[1].Color, TExcelColor::FromArgb(0xFF0000FF));

  // A stop without a color element takes the automatic colour, which is then written out
  // explicitly as auto.
  const TFillRead linear = FillOf("<fill><gradientFill degree=\"90\"><stop position=\"0.5\"/></gradientFill></fill>",
                                  false);
  const auto* lin = dynamic_cast<const TExcelLinearGradient*>(linear.Fill.Get_Gradient());
  ASSERT_NE(lin, nullptr);
  EXPECT_DOUBLE_EQ(lin->RotationAngle, 90);
  // The last argument decides whether type="linear" is spelled out: false writes it, true omits
  // it.
  EXPECT_EQ(Written([&](TOpenXmlWriter& w) { TXlsxFillReaderWriter::WriteGradient(w, linear.Fill, false); }),
            "<e><gradientFill type=\"linear\" degree=\"90\"><stop position=\"0.5\"><color auto=\"1\" /></stop>"
            "</gradientFill></e>");
  EXPECT_EQ(Written([&](TOpenXmlWriter& w) { TXlsxFillReaderWriter::WriteGradient(w, linear.Fill, true); }),
            "<e><gradientFill degree=\"90\"><stop position=\"0.5\"><color auto=\"1\" /></stop></gradientFill></e>");
}

TEST(XlsxBorderTest, DiagonalsSidesAndFlags) {
  {
    // An unknown style text reads as None, and the horizontal side has nowhere to go because no
    // outside borders are passed; it is absent from the output below.
    TFragmentReader f("<border diagonalUp=\"1\" diagonalDown=\"1\"><left style=\"thin\"><color indexed=\"64\"/></left>"
                      "<right/><diagonal style=\"weird\"/><horizontal style=\"thick\"/></border>");
    TVevApplyBorders flags = TVevApplyBorders::Null();
    TVevBorders b;
    TXlsxBorderReaderWriter::LoadFromXml(f.Reader, flags, nullptr, b);
    EXPECT_EQ(b.DiagonalStyle, TVevDiagonalBorder::Both);
    EXPECT_EQ(b.Left.Style, TVevBorderStyle::Thin);
    EXPECT_EQ(b.Diagonal.Style, TVevBorderStyle::None);
    EXPECT_TRUE(flags.Get_IsEmpty()); // a cell border never changes flags
    // With the last argument false, the sides without a style are still written, as empty
    // elements. The colour read as indexed 64 comes out as auto.
    EXPECT_EQ(Written([&](TOpenXmlWriter& w) {
                TXlsxBorderReaderWriter::SaveToXml(w, b, TVevApplyBorders::Create(), nullptr, false);
              }),
              "<e diagonalDown=\"1\" diagonalUp=\"1\"><left style=\"thin\"><color auto=\"1\" /></left><right />"
              "<top /><bottom /><diagonal /></e>");
  }
  {
    // The differential case: passing outside borders makes the reader set flags and keep the
    // vertical side. Only the left flag may end up set, as no other cell side is named.
    TFragmentReader f("<border><left style=\"dashed\"/><vertical style=\"hair\"/></border>");
    TVevApplyBorders flags = TVevApplyBorders::Create();
    TVevOutsideBorders outside;
    TVevBorders b;
    TXlsxBorderReaderWriter::LoadFromXml(f.Reader, flags, &outside, b);
    EXPECT_TRUE(flags.ApplyLeft);
    EXPECT_FALSE(flags.ApplyRight || flags.ApplyTop || flags.ApplyBottom || flags.ApplyDiagonal ||
                 flags.ApplyDiagonalStyle);
    EXPECT_TRUE(outside.HasVertical);
    EXPECT_FALSE(outside.HasHorizontal);
    EXPECT_EQ(outside.Vertical.Style, TVevBorderStyle::Hair);
    // With the last argument true, only flagged sides are written, so right, top, bottom and
    // diagonal vanish instead of appearing empty.
    EXPECT_EQ(Written([&](TOpenXmlWriter& w) { TXlsxBorderReaderWriter::SaveToXml(w, b, flags, &outside, true); }),
              "<e><left style=\"dashed\"><color auto=\"1\" /></left><vertical style=\"hair\"><color auto=\"1\" />"
              "</vertical></e>");
  }
  // The reader checks the element it stands on and throws for anything but a border.
  TFragmentReader wrong("<fill/>");
  TVevApplyBorders flags;
  TVevBorders b;
  EXPECT_THROW(TXlsxBorderReaderWriter::LoadFromXml(wrong.Reader, flags, nullptr, b), std::exception);
}

} // namespace file_XlsxStyleReadersTest
