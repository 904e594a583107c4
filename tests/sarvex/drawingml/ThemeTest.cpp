// The theme part written and read back, in packages of their own and in the package of the THEME
// record, and the THEME record's BIFF8 form.
#include <gtest/gtest.h>

#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../records/RecordingStream.h"
#include "TestPaths.h"
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/drawingml/ThemePackage.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/styles/ThemeFont.h"
#include "sarvex/drawingml/XlsxDrawingLoader.h"
#include "sarvex/drawingml/XlsxDrawingWriter.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xlsx/PackageWriter.h"
#include "sarvex/xlsx/ZippyWriter.h"
#include "MissingRequirement.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_ThemeTest {

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
namespace fs = std::filesystem;

namespace {

// Widens byte by byte with no UTF-8 decoding, so the text has to be plain ASCII. The callers here
// pass numbers and the ASCII theme XML.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A package with a workbook of the given number of sheets; the theme part comes from the drawing
// writer, or is the given text when there is one.
std::vector<uint8_t> Workbook(const TThemeRecord* record, int32_t sheets, const std::string& rawTheme = {}) {
  // The stream outlives the inner block on purpose: the writer is closed and destroyed first, and
  // the bytes are copied out of the stream after that.
  TMemoryStream s;
  {
    const TOpenXmlNamespaces& ns = TOpenXmlNamespaces::GetNamespaces(false);
    TOpenXmlWriter w(&s, true, ns);
    w.CreatePart(OpenXmlUri::Workbook, u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
    w.CreateRelationshipFromUri(u"/", ns.OfficeDocumentRelType, 1);
    std::u16string sheetList;
    // The r:id of sheet i is "rId" plus i, and the loop below creates the relationship to that
    // sheet with the same number i. The two must stay in step, or the workbook names a sheet it
    // has no relationship for.
    for (int32_t i = 1; i <= sheets; ++i)
      sheetList += u"<sheet name=\"S" + U16(std::to_string(i)) + u"\" sheetId=\"" + U16(std::to_string(i)) +
                   u"\" r:id=\"rId" + U16(std::to_string(i)) + u"\"/>";
    w.WriteStartDocument(u"workbook", true);
    w.WriteRaw(u"<sheets>" + sheetList + u"</sheets>");
    w.WriteEndDocument();
    for (int32_t i = 1; i <= sheets; ++i) {
      w.CreatePart(u"/xl/worksheets/sheet" + U16(std::to_string(i)) + u".xml",
                   u"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
      w.CreateRelationshipFromUri(OpenXmlUri::Workbook, ns.WorksheetRelType, i);
      w.WriteStartDocument(u"worksheet", false);
      w.WriteRaw(u"<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>");
      w.WriteEndDocument();
    }
    // The record wins over the raw text when both are given. With neither, the package gets no
    // theme part at all, which PackageWithoutThemeLeavesThemeAlone relies on.
    if (record) {
      TXlsxDrawingWriter(w, *record, sheets).WriteTheme(false);
    } else if (!rawTheme.empty()) {
      w.CreatePart(OpenXmlUri::Theme, u"application/vnd.openxmlformats-officedocument.theme+xml");
      // The sheets take the numbers 1 to sheets, and the theme goes to sheets + 3, the number the
      // drawing writer uses as well: rId4 for one sheet, rId5 for two.
      w.CreateRelationshipFromUri(OpenXmlUri::Workbook, ns.ThemeRelType, sheets + 3);
      w.WriteDeclaration(true);
      w.WriteRaw(U16(rawTheme));
      w.Flush();
    }
    w.Close();
  }
  return std::vector<uint8_t>(s.Memory().begin(), s.Memory().end());
}

// The caller keeps the stream and declares it before the reader, so that the reader is destroyed
// first. The workbook is selected here because the theme is looked up from it; the two flags this
// call fills are not used.
std::unique_ptr<TOpenXmlReader> Open(TMemoryStream& s) {
  bool strict = false;
  auto r = std::make_unique<TOpenXmlReader>(s, true, nullptr, u"t.xlsx", 0, false, true, strict);
  bool macro, tmpl;
  r->SelectWorkbook(macro, tmpl);
  return r;
}

// Reads on top of what the record already holds. A package without a theme part leaves the record
// as it was, so a test that wants to see a read happen has to start from a value that differs.
void ReadInto(const std::vector<uint8_t>& package, TThemeRecord& record) {
  TMemoryStream s(package);
  auto r = Open(s);
  TXlsxDrawingLoader(*r).ReadTheme(record);
}

// The text of theme1.xml in a package.
std::string ThemeText(const std::vector<uint8_t>& package) {
  // The part is found by its relationship type from the workbook, not by its path or its
  // relationship id.
  TMemoryStream s(package);
  auto r = Open(s);
  std::vector<uint8_t> bytes = r->GetPartFromWorkbook(r->Namespaces().ThemeRelType, 0, 0);
  return std::string(bytes.begin(), bytes.end());
}

// The order of the arguments matters: a is the theme before it was written and b the one read
// back. Writing may add standard entries to the style lists, so b may hold more of them than a,
// and just the entries of a are compared one by one.
void ExpectSameTheme(const TThemeRecord& a, const TThemeRecord& b) {
  EXPECT_EQ(a.Theme->Get_Name(), b.Theme->Get_Name());
  const TThemeElements& x = *a.Theme->Get_Elements();
  const TThemeElements& y = *b.Theme->Get_Elements();
  EXPECT_EQ(x.Get_ColorScheme()->Get_Name(), y.Get_ColorScheme()->Get_Name());
  EXPECT_TRUE(x.Get_ColorScheme()->Get_Colors() == y.Get_ColorScheme()->Get_Colors());
  EXPECT_EQ(x.Get_FontScheme()->Get_Name(), y.Get_FontScheme()->Get_Name());
  // The character set is not written, so fonts compare by typefaces and scripts.
  for (bool major : {true, false}) {
    const TThemeFont* m = major ? x.Get_FontScheme()->Get_MajorFont() : x.Get_FontScheme()->Get_MinorFont();
    const TThemeFont* n = major ? y.Get_FontScheme()->Get_MajorFont() : y.Get_FontScheme()->Get_MinorFont();
    EXPECT_EQ(m->Latin.Typeface, n->Latin.Typeface);
    EXPECT_EQ(m->Latin.Panose, n->Latin.Panose);
    EXPECT_EQ(m->EastAsian.Typeface, n->EastAsian.Typeface);
    EXPECT_EQ(m->ComplexScript.Typeface, n->ComplexScript.Typeface);
    EXPECT_EQ(m->GetFontScripts(), n->GetFontScripts());
    // The script lists are compared first, then the typeface of each script of the first font, so
    // a script that is lost or mapped to another typeface both show up.
    for (const auto& script : m->GetFontScripts()) EXPECT_EQ(m->GetFont(script), n->GetFont(script));
  }
  const TThemeFormatScheme& f = *x.Get_FormatScheme();
  const TThemeFormatScheme& g = *y.Get_FormatScheme();
  EXPECT_EQ(f.Get_Name(), g.Get_Name());
  // Writing fills the style lists up to the three standard positions.
  ASSERT_EQ(std::max(3, f.Get_FillStyleList().Get_Count()), g.Get_FillStyleList().Get_Count());
  for (int32_t i = 0; i < f.Get_FillStyleList().Get_Count(); ++i)
    EXPECT_TRUE(TFillStyle::SameFill(f.Get_FillStyleList().Get_Item(i), g.Get_FillStyleList().Get_Item(i))) << i;
  // The lists are filled up to three but not cut down to it: the four background fills of
  // CustomTheme stay four, while its single line style becomes three. The assertion also stops the
  // test before the loop could index past the end of the second list.
  ASSERT_EQ(std::max(3, f.Get_BkFillStyleList().Get_Count()), g.Get_BkFillStyleList().Get_Count());
  for (int32_t i = 0; i < f.Get_BkFillStyleList().Get_Count(); ++i)
    EXPECT_TRUE(TFillStyle::SameFill(f.Get_BkFillStyleList().Get_Item(i), g.Get_BkFillStyleList().Get_Item(i)));
  ASSERT_EQ(std::max(3, f.Get_LineStyleList().Get_Count()), g.Get_LineStyleList().Get_Count());
  for (int32_t i = 0; i < f.Get_LineStyleList().Get_Count(); ++i)
    EXPECT_TRUE(f.Get_LineStyleList().Get_Item(i)->Equals(g.Get_LineStyleList().Get_Item(i).get())) << i;
  // Effect styles are held as raw XML and compared as text, so a difference in spacing or in a
  // namespace declaration counts as a difference here.
  EXPECT_EQ(f.Get_EffectStyleList().Xml, g.Get_EffectStyleList().Xml);
  // XML that the theme classes have no fields for is kept in one list per place of origin.
  // Comparing the lists one by one also catches a piece that survives but comes back under the
  // wrong parent.
  EXPECT_EQ(a.ThemeFuture, b.ThemeFuture);
  EXPECT_EQ(a.ElementsFuture, b.ElementsFuture);
  EXPECT_EQ(a.ColorFuture, b.ColorFuture);
  EXPECT_EQ(a.FontFuture, b.FontFuture);
  EXPECT_EQ(a.MajorFontFuture, b.MajorFontFuture);
  EXPECT_EQ(a.MinorFontFuture, b.MinorFontFuture);
}

// A custom theme with everything the reader keeps or drops.
const std::string CustomTheme =
    "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Custom\">"
    "<a:themeElements>"
    "<a:clrScheme name=\"Mine\">"
    "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1><a:lt1><a:srgbClr val=\"FFFFFE\"/></a:lt1>"
    "<a:dk2><a:srgbClr val=\"112233\"/></a:dk2><a:lt2><a:srgbClr val=\"EEECE1\"/></a:lt2>"
    "<a:accent1><a:srgbClr val=\"4F81BD\"/></a:accent1><a:accent2><a:srgbClr val=\"C0504D\"/></a:accent2>"
    "<a:accent3><a:srgbClr val=\"9BBB59\"/></a:accent3><a:accent4><a:srgbClr val=\"8064A2\"/></a:accent4>"
    "<a:accent5><a:srgbClr val=\"4BACC6\"/></a:accent5><a:accent6><a:srgbClr val=\"F79646\"/></a:accent6>"
    "<a:hlink><a:srgbClr val=\"0000FF\"/></a:hlink><a:folHlink><a:srgbClr val=\"800080\"/></a:folHlink>"
    "<a:extLst><a:ext uri=\"{C1}\"/></a:extLst>"
    "</a:clrScheme>"
    "<a:fontScheme name=\"Fonts\">"
    "<a:majorFont><a:latin typeface=\"Cambria\" panose=\"02040503050406030204\" charset=\"0\"/>"
    "<a:ea typeface=\"\"/><a:cs typeface=\"\"/><a:font script=\"Jpan\" typeface=\"MS Gothic\"/>"
    "<a:extLst><a:ext uri=\"{M1}\"/></a:extLst></a:majorFont>"
    "<a:minorFont/>"
    "</a:fontScheme>"
    "<a:fmtScheme name=\"Formats\">"
    "<a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:pattFill prst=\"pct50\"/></a:fillStyleLst>"
    "<a:lnStyleLst><a:ln w=\"9525\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>"
    "<a:other/></a:lnStyleLst>"
    "<a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst>"
    "<a:bgFillStyleLst><a:noFill/><a:noFill/><a:noFill/><a:noFill/></a:bgFillStyleLst>"
    "</a:fmtScheme>"
    "<a:extLst><a:ext uri=\"{E1}\"/></a:extLst>"
    "</a:themeElements>"
    "<a:objectDefaults/><a:extraClrSchemeLst/>"
    "</a:theme>";

// Records a failure when the piece is absent but lets the test go on, returning npos. That keeps
// the order checks honest: an absent right-hand piece would satisfy "less than npos", yet the
// expectation in here has already failed. Called on its own, it is a plain check that the piece is
// present.
size_t Find(const std::string& text, const std::string& piece) {
  const size_t p = text.find(piece);
  EXPECT_NE(p, std::string::npos) << piece;
  return p;
}

} // namespace

// Writes the built-in theme with one and with two sheets, since the relationship number of the
// theme depends on the sheet count: rId4 and then rId5.
TEST(ThemePartTest, StandardThemeWrittenWithRelationshipNumberAndReadBack) {
  for (int32_t sheets : {1, 2}) {
    TThemeRecord record;
    const std::vector<uint8_t> package = Workbook(&record, sheets);
    TMemoryStream s(package);
    auto r = Open(s);
    EXPECT_EQ(r->GetRelationshipType(u"rId" + U16(std::to_string(sheets + 3))), r->Namespaces().ThemeRelType);

    const std::string xml = ThemeText(package);
    EXPECT_NE(xml.find("<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Office "
                       "Theme\"><a:themeElements><a:clrScheme name=\"Office\"><a:dk1><a:sysClr val=\"windowText\""),
              std::string::npos)
        << xml;
    // Three fills, three lines, the built-in effects and three background fills.
    EXPECT_NE(xml.find(std::string(DefaultEffectStyleList().begin(), DefaultEffectStyleList().end())),
              std::string::npos);
    // These offsets bound the counting below. If one of the first three tags were absent, its npos
    // would break the chain of comparisons; the last one could be npos and still be greater than
    // the others, so it is tested separately.
    const size_t fills = xml.find("<a:fillStyleLst>"), lines = xml.find("<a:lnStyleLst>");
    const size_t effects = xml.find("<a:effectStyleLst>"), bg = xml.find("<a:bgFillStyleLst>");
    ASSERT_TRUE(fills < lines && lines < effects && effects < bg && bg != std::string::npos);
    // Counts the matches that start in [from, to). The loop ends on npos as well, because npos is
    // never less than a real offset, so the end passed in has to be one that was found.
    auto count = [&](const std::string& what, size_t from, size_t to) {
      int n = 0;
      for (size_t p = xml.find(what, from); p < to; p = xml.find(what, p + 1)) ++n;
      return n;
    };
    // The space after "ln" keeps the list's own tag, "<a:lnStyleLst>", out of the count.
    EXPECT_EQ(count("<a:ln ", lines, effects), 3);
    // The 16 is the length of "<a:fillStyleLst>", so the search starts behind that tag. A fill
    // with content matches "Fill" twice, in its opening and its closing tag: three such fills give
    // 6 / 2 = 3.
    EXPECT_EQ(count("Fill", fills + 16, lines) / 2 + count("Fill />", fills, lines), 3);

    TThemeRecord back;
    // A new record already holds the standard theme, so without this change the expectations below
    // would pass even if nothing were read.
    back.Theme->Get_Elements()->Get_ColorScheme()->Set_Name(u"changed");
    ReadInto(package, back);
    EXPECT_EQ(back.Theme->Get_Name(), u"Office Theme");
    EXPECT_EQ(back.Theme->Get_Elements()->Get_ColorScheme()->Get_Name(), u"Office");
    EXPECT_TRUE(back.Theme->Get_Elements()->Get_ColorScheme()->Get_IsStandard());
    EXPECT_TRUE(back.Theme->Get_Elements()->Get_FontScheme()->Get_IsStandard());
    EXPECT_EQ(back.Theme->Get_Elements()->Get_FormatScheme()->Get_FillStyleList().Get_Count(), 3);
    EXPECT_EQ(back.Theme->Get_Elements()->Get_FormatScheme()->Get_LineStyleList().Get_Count(), 3);
  }
}

// Follows one theme through read, write and read again. The first half checks what the reader
// keeps as it stands, the second what the writer adds, moves or leaves out.
TEST(ThemePartTest, CustomThemeKeepsWhatItDoesNotModel) {
  TThemeRecord record;
  ReadInto(Workbook(nullptr, 1, CustomTheme), record);
  const TThemeElements& e = *record.Theme->Get_Elements();
  EXPECT_EQ(record.Theme->Get_Name(), u"Custom");
  EXPECT_EQ(e.Get_ColorScheme()->Get_Item(TThemeColor::dk2), TDrawingColor::FromRgb(0x11, 0x22, 0x33));
  EXPECT_EQ(e.Get_FontScheme()->Get_MajorFont()->Latin.Typeface, u"Cambria");
  EXPECT_EQ(e.Get_FontScheme()->Get_MajorFont()->GetFont(u"Jpan"), u"MS Gothic");
  // An empty font element stands for the standard font.
  EXPECT_EQ(e.Get_FontScheme()->Get_MinorFont()->Latin.Typeface, u"Calibri");
  // Reading does not fill the lists up: two fills and four background fills come out as they stand
  // in the text. The unknown "other" element among the line styles is dropped, which leaves one
  // line.
  EXPECT_EQ(e.Get_FormatScheme()->Get_FillStyleList().Get_Count(), 2);
  EXPECT_EQ(e.Get_FormatScheme()->Get_LineStyleList().Get_Count(), 1);
  EXPECT_EQ(e.Get_FormatScheme()->Get_BkFillStyleList().Get_Count(), 4);
  // One extension list each comes from the color scheme, the theme elements and the major font.
  // The two kept pieces of the theme itself are the object defaults and the extra color schemes;
  // the empty minor font has nothing to keep.
  ASSERT_EQ(record.ColorFuture.size(), 1u);
  ASSERT_EQ(record.ElementsFuture.size(), 1u);
  ASSERT_EQ(record.ThemeFuture.size(), 2u);
  ASSERT_EQ(record.MajorFontFuture.size(), 1u);
  EXPECT_TRUE(record.MinorFontFuture.empty());

  const std::string xml = ThemeText(Workbook(&record, 1));
  // Kept pieces in their places, in the standard's order.
  EXPECT_LT(Find(xml, "<a:folHlink>"), Find(xml, "<a:ext uri=\"{C1}\""));
  EXPECT_LT(Find(xml, "<a:ext uri=\"{C1}\""), Find(xml, "</a:clrScheme>"));
  EXPECT_LT(Find(xml, "</a:fmtScheme>"), Find(xml, "<a:ext uri=\"{E1}\""));
  EXPECT_LT(Find(xml, "<a:ext uri=\"{E1}\""), Find(xml, "</a:themeElements>"));
  EXPECT_LT(Find(xml, "</a:themeElements>"), Find(xml, "<a:objectDefaults"));
  EXPECT_LT(Find(xml, "<a:objectDefaults"), Find(xml, "<a:extraClrSchemeLst"));
  EXPECT_LT(Find(xml, "<a:font script=\"Jpan\""), Find(xml, "<a:ext uri=\"{M1}\""));
  // Typeface always written, panose when set, charset never.
  Find(xml, "<a:majorFont><a:latin typeface=\"Cambria\" panose=\"02040503050406030204\" /><a:ea typeface=\"\" />"
            "<a:cs typeface=\"\" />");
  EXPECT_EQ(xml.find("charset"), std::string::npos);
  // Two fills of the file and the standard third one; the effect list as read.
  Find(xml, "<a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\" /></a:solidFill><a:pattFill prst=\"pct50\">");
  // The effect list is passed through as raw text, which is why its empty elements end in "/>"
  // where the writer's own end in " />". The namespace is declared on the list itself, so the kept
  // text can stand apart from the theme element that declared the prefix.
  Find(xml, "<a:effectStyleLst xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst>");
  Find(xml, "<a:bgFillStyleLst><a:noFill /><a:noFill /><a:noFill /><a:noFill /></a:bgFillStyleLst>");

  TThemeRecord again;
  ReadInto(Workbook(&record, 1), again);
  // The standard third fill was added on writing.
  EXPECT_EQ(again.Theme->Get_Elements()->Get_FormatScheme()->Get_FillStyleList().Get_Count(), 3);
  // The record still has its two fills, because writing adds the third to the output and not to
  // the record. With the arguments swapped the comparison would fail, expecting three fills and
  // finding two.
  ExpectSameTheme(record, again);
}

TEST(ThemePartTest, PackageWithoutThemeLeavesThemeAlone) {
  TThemeRecord record;
  // The name differs from the standard one, so a reader that reset the theme on finding no part
  // would be noticed.
  record.Theme->Set_Name(u"Untouched");
  ReadInto(Workbook(nullptr, 1), record);
  EXPECT_EQ(record.Theme->Get_Name(), u"Untouched");
}

// Checks the split of a long body over several records and the way back, at the lengths where the
// number of records changes.
TEST(ThemeRecordTest, BodiesSplitIntoContinuationsAndJoinedAgain) {
  struct TCase {
    size_t Length;
    int32_t Continues;
    std::vector<int> Sizes; // record body sizes written
  };
  // A record body holds at most 8223 bytes, and a continuation spends 12 of them on its own
  // header, leaving 8211 for data. So 8224 bytes give 8223 and 12 + 1 = 13; 8223 + 8211 = 16434
  // bytes fill two records exactly; one byte more needs a third record, again of 13.
  const TCase cases[] = {{16, 0, {16}},
                         {8223, 0, {8223}},
                         {8224, 1, {8223, 13}},
                         {8223 + 8211, 1, {8223, 8223}},
                         {8223 + 8211 + 1, 2, {8223, 8223, 13}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Length);
    TThemeRecord record;
    record.Data.resize(c.Length);
    // Neighboring bytes differ, so a byte lost or doubled where two records meet shows up in the
    // final comparison.
    for (size_t i = 0; i < c.Length; ++i) record.Data[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(record.CalcContinues(), c.Continues);
    test::TRecordingStream out;
    TSaveData save(0, nullptr, nullptr, nullptr, 8);
    record.SaveToStream(out, save, 0);
    // TotalSize counts the four header bytes of each record too. For 8224 data bytes that is (4 +
    // 8223) + (4 + 13) = 8244.
    EXPECT_EQ(static_cast<int32_t>(out.Bytes.size()), record.TotalSize());

    // Walk the records: sizes, ids and the continuation headers; then load them again.
    std::vector<uint8_t> body;
    std::vector<std::vector<uint8_t>> continues;
    std::vector<int> sizes;
    for (size_t p = 0; p < out.Bytes.size();) {
      // Each record starts with its id and its body length, two bytes each with the low byte
      // first. The length leaves out these four bytes, hence the "+ 4" in the steps below.
      const int id = out.Bytes[p] | out.Bytes[p + 1] << 8, len = out.Bytes[p + 2] | out.Bytes[p + 3] << 8;
      sizes.push_back(len);
      std::vector<uint8_t> piece(out.Bytes.begin() + p + 4, out.Bytes.begin() + p + 4 + len);
      if (p == 0) {
        EXPECT_EQ(id, 0x0896);
        body = piece;
      } else {
        EXPECT_EQ(id, 0x087F);
        // A continuation opens with its own id, low byte first, and ten zero bytes. These 12 bytes
        // stay in the piece, since the constructor used below expects them there and drops them
        // itself.
        EXPECT_EQ(std::vector<uint8_t>(piece.begin(), piece.begin() + 12),
                  (std::vector<uint8_t>{0x7F, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        continues.push_back(piece);
      }
      p += 4 + len;
    }
    EXPECT_EQ(sizes, c.Sizes);
    // 16 bytes: the version is read, no package is looked for.
    TThemeRecord back(body, continues, nullptr);
    // Equal data shows that the header of each continuation was taken off again when the bodies
    // were joined.
    EXPECT_EQ(back.Data, record.Data);
  }

  // A record without data writes nothing, not even a record header, and its size has to agree with
  // that.
  TThemeRecord empty;
  test::TRecordingStream none;
  TSaveData save(0, nullptr, nullptr, nullptr, 8);
  empty.SaveToStream(none, save, 0);
  EXPECT_TRUE(none.Bytes.empty());
  EXPECT_EQ(empty.TotalSize(), 0);
}

TEST(ThemeRecordTest, VersionShortContinuationAndForeignFont) {
  std::vector<uint8_t> body(16, 0);
  body[0] = 0x96;
  body[1] = 0x08;
  // The version is a 32-bit number at offset 12, low byte first: 0x42 + 0xE5 * 256 + 0x01 * 65536
  // = 66 + 58624 + 65536 = 124226.
  body[12] = 0x42;
  body[13] = 0xE5; // 124226
  body[14] = 0x01;
  TThemeRecord record(body, {}, nullptr);
  EXPECT_EQ(record.Theme->Get_ThemeVersion(), 124226);
  EXPECT_EQ(record.Data, body);

  // Eleven bytes cannot hold the 12-byte header of a continuation, so the constructor has to
  // refuse them.
  EXPECT_THROW(TThemeRecord(body, {std::vector<uint8_t>(11, 0)}, nullptr), ESarvexException);

  // Kept XML can be filed only under a font of the record's own scheme. A font from elsewhere
  // belongs to neither list and is refused, while the scheme's minor font leads to the minor list.
  TThemeFont stranger;
  EXPECT_THROW(record.AddMajorMinorFontFutureStorage(&stranger, u"<x/>"), ESarvexException);
  record.AddMajorMinorFontFutureStorage(record.Theme->Get_Elements()->Get_FontScheme()->Get_MinorFont(), u"<m/>");
  EXPECT_EQ(record.MinorFontFuture, TThemeKeptXml{u"<m/>"});
}

// Follows the stored bytes of the record through its life: none for the standard theme, built for
// a custom one, loaded again, cloned and dropped after a change.
TEST(ThemeRecordTest, DataBuiltOnlyForCustomThemesAndCopiesIndependent) {
  TThemePackageIO io;
  // The standard theme needs no package, so CalcData leaves the data empty and nothing would be
  // written for it.
  TThemeRecord standard;
  standard.InvalidateData();
  standard.CalcData(io, 1);
  EXPECT_TRUE(standard.Data.empty());

  auto custom = std::make_unique<TThemeRecord>();
  ReadInto(Workbook(nullptr, 1, CustomTheme), *custom);
  custom->CalcData(io, 1);
  // The first 16 bytes are the head of the record and the package follows them, so more than 16
  // means that a package was built.
  ASSERT_GT(custom->Data.size(), 16u);
  // The head repeats the record id, low byte first. The other 14 bytes are zero, the version at
  // offset 12 among them, so a theme built this way carries version 0.
  EXPECT_EQ(custom->Data[0], 0x96);
  EXPECT_EQ(custom->Data[1], 0x08);
  EXPECT_EQ(std::vector<uint8_t>(custom->Data.begin() + 2, custom->Data.begin() + 16), std::vector<uint8_t>(14, 0));

  // Loaded from the bytes, the package gives the same theme and the same kept XML.
  TThemeRecord loaded(custom->Data, {}, &io);
  ExpectSameTheme(*custom, loaded);

  std::unique_ptr<TBaseRecord> copy = custom->MemberwiseClone();
  // The name is copied because the original is destroyed before the comparison. The clone has to
  // own its theme and its kept XML, or the reads after the reset would not work.
  const std::u16string name = custom->Theme->Get_Name();
  custom.reset();
  const auto& c = static_cast<const TThemeRecord&>(*copy);
  EXPECT_EQ(c.Theme->Get_Name(), name);
  EXPECT_EQ(c.ColorFuture.size(), 1u);
  EXPECT_EQ(c.Theme->Get_Elements()->Get_ColorScheme()->Get_Name(), u"Mine");

  // A changed theme drops the bytes and the version until the next save.
  TThemeRecord changed(loaded.Data, {}, &io);
  changed.InvalidateData();
  EXPECT_TRUE(changed.Data.empty());
  EXPECT_EQ(changed.Theme->Get_ThemeVersion(), 0);
}

// Data that cannot be opened as a package has to end in the library's own exception type,
// whichever layer notices the problem first.
TEST(ThemeRecordTest, HostilePackageBytesFailCleanly) {
  TThemePackageIO io;
  std::vector<uint8_t> body(16, 0);
  // The bytes begin like a zip entry and stop a few bytes later, so the fault is met while the
  // archive is being opened, before any part is looked for.
  body.insert(body.end(), {'P', 'K', 3, 4, 1, 2, 3});
  EXPECT_THROW(TThemeRecord(body, {}, &io), ESarvexException);

  // A zip whose root relationships name a part, without the content-type list.
  TMemoryStream zip;
  {
    TZippyWriter w;
    w.CreateZip(&zip, false);
    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"theme/theme/themeManager.xml\"/></Relationships>";
    w.Add(u"_rels/.rels", 8).Write(rels.data(), static_cast<int32_t>(rels.size()));
    w.Add(u"theme/theme/themeManager.xml", 8).Write("<a/>", 4);
    // The chain of parts is complete: the root relationships lead to the theme manager, whose own
    // relationships lead by "../theme1.xml" from theme/theme/ to theme/theme1.xml. The
    // content-type list is then the one thing lacking, and the message below is checked for
    // exactly that.
    const std::string managerRels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme\" "
        "Target=\"../theme1.xml\"/></Relationships>";
    w.Add(u"theme/theme/_rels/themeManager.xml.rels", 8).Write(managerRels.data(), static_cast<int32_t>(managerRels.size()));
    w.Add(u"theme/theme1.xml", 8).Write("<a/>", 4);
    w.Close();
  }
  // The package has to start at offset 16, behind the head of the record.
  std::vector<uint8_t> noTypes(16, 0);
  noTypes.insert(noTypes.end(), zip.Memory().begin(), zip.Memory().end());
  try {
    // Written as try and catch because the message is compared too. The FAIL line is reached only
    // when the constructor accepts the bytes.
    TThemeRecord broken(noTypes, {}, &io);
    FAIL() << "no error";
  } catch (const ESarvexException& e) {
    EXPECT_EQ(std::u16string(e.Message()), u"Error reading Excel records. File invalid. The package: it has no part "
                                           u"[Content_Types].xml to name the types of its parts.");
  }
}

namespace {

// The THEME body and its continuation bodies in the workbook stream of an XLS file; empty when
// the file has none.
struct TThemeBytes {
  // The record body without its four header bytes, which is the form the TThemeRecord constructor
  // takes.
  std::vector<uint8_t> Body;
  // Bodies without the four record header bytes but still with the 12-byte header that each
  // continuation carries inside.
  std::vector<std::vector<uint8_t>> Continues;
  std::vector<uint8_t> Records; // as they stand in the file, headers included
};

// Walks the records of the workbook stream up to the first THEME record and gathers it with the
// continuations that follow it directly. The result stays empty if the stream or the record is not
// there; an exception for a file that is no compound file goes through to the caller.
TThemeBytes ThemeOf(const fs::path& file) {
  TThemeBytes result;
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TMemoryStream s(bytes);
  TOle2File ole(s);
  if (!ole.SelectStream(u"Workbook", true)) return result;
  std::vector<uint8_t> wb(static_cast<size_t>(ole.Length()));
  ole.Read(wb);
  size_t p = 0;
  // Reads four bytes without checking the bounds, so both loops below make sure that at + 4 lies
  // within the stream before calling it.
  auto header = [&](size_t at, int& id, int& len) {
    id = wb[at] | wb[at + 1] << 8;
    len = wb[at + 2] | wb[at + 3] << 8;
  };
  while (p + 4 <= wb.size()) {
    int id, len;
    header(p, id, len);
    // A length that runs past the end of the stream stops the walk, and the result stays empty
    // instead of holding part of a record.
    if (p + 4 + len > wb.size()) break;
    if (id == 0x0896) {
      const size_t start = p;
      result.Body.assign(wb.begin() + p + 4, wb.begin() + p + 4 + len);
      p += 4 + len;
      while (p + 4 <= wb.size()) {
        header(p, id, len);
        // Any other id ends the run. At that point p stands on the first record that does not
        // belong to the theme, or at the end of the stream, so it also marks the end of the bytes
        // copied into Records.
        if (id != 0x087F || p + 4 + len > wb.size()) break;
        result.Continues.emplace_back(wb.begin() + p + 4, wb.begin() + p + 4 + len);
        p += 4 + len;
      }
      result.Records.assign(wb.begin() + start, wb.begin() + p);
      break;
    }
    p += 4 + len;
  }
  return result;
}

} // namespace

// Runs the sample files through two checks: an unchanged record is written back byte for byte, and
// a package rebuilt from the theme gives the same theme again.
TEST(ThemeRecordTest, SampleFilesWithThemePackagesOpenAndSaveBackWithTheSameTheme) {
  const fs::path dir = fs::path(morvaine::test::CorpusDir()) / "xls";
  if (!fs::exists(dir)) MORVAINE_SKIP_MISSING() << "no sample files";
  TThemePackageIO io;
  int withPackage = 0, rebuiltCount = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".xls") continue;
    SCOPED_TRACE(entry.path().filename().string());
    TThemeBytes found;
    try {
      found = ThemeOf(entry.path());
    } catch (const ESarvexException&) {
      continue; // not a compound file, or a broken one: other tests cover those
    }
    // Encrypted files keep their record bodies encrypted: the loader decrypts before here.
    if (found.Body.empty() || entry.path().filename().string().find("password") != std::string::npos) continue;
    TThemeRecord record(found.Body, found.Continues, &io);
    // Unchanged, the record is written back byte for byte.
    test::TRecordingStream out;
    TSaveData save(0, nullptr, nullptr, nullptr, 8);
    record.SaveToStream(out, save, 0);
    EXPECT_EQ(out.Bytes, found.Records);
    // Sixteen bytes or fewer hold no package, so there is nothing to rebuild and compare.
    if (record.Data.size() <= 16) continue;
    ++withPackage;
    EXPECT_FALSE(record.Theme->Get_Name().empty());

    // Rebuilt from the theme, the package carries the same theme.
    TThemeRecord rebuilt(*static_cast<const TThemeRecord*>(record.MemberwiseClone().get()));
    // The work is done on a clone, so the original record keeps the theme that the rebuilt one is
    // compared with. Dropping the old bytes first makes sure that what is loaded below was newly
    // built.
    rebuilt.InvalidateData();
    rebuilt.CalcData(io, 1);
    // No bytes after CalcData is right only for a theme that counts as standard, as those are
    // saved without a package.
    if (rebuilt.Data.empty()) {
      EXPECT_TRUE(record.Theme->Get_IsStandard());
      continue;
    }
    TThemeRecord again(rebuilt.Data, {}, &io);
    ExpectSameTheme(record, again);
    ++rebuiltCount;
  }
  // Without these counts the test would pass on a directory where no THEME record was found, since
  // the loop skips the files it has no use for.
  EXPECT_GT(withPackage, 5);
  EXPECT_GT(rebuiltCount, 0);
}

// The later empty workbooks carry a THEME record: the 2007 and 2010 ones only the built-in
// theme's version, the 2013 and 2016 ones a package of the built-in theme with the 2013 heading
// font; the record is written back as it stands.
// A theme read from a package, or changed through the workbook object, has no THEME bytes of its
// own: an XLS save builds them, and the theme comes back from the file, in XLS and again in XLSX.
TEST(ThemeRecordTest, ThemesOfPackagesAndChangedThemesReachXlsSaves) {
  // Each workbook gets its readers, writers, drawings and charts before it opens or saves
  // anything, including the ones that resave creates.
  const auto prepare = [](TXlsFile& xls) {
    xls.XlsxWriter = &BuiltInXlsxWriter();
    xls.XlsxReader = &BuiltInXlsxReader();
    xls.Drawings = &BuiltInDrawings();
    xls.Charts = &BuiltInCharts();
  };
  // Saves into memory and opens the result in a new workbook. The stream ends with this function
  // while the workbook is returned, so whatever the tests look at afterwards must have been loaded
  // by Open.
  const auto resave = [&](TXlsFile& xls, TFileFormats format) {
    TMemoryStream saved;
    xls.Save(saved, format, u',', nullptr);
    saved.SetPosition(0);
    auto back = std::make_unique<TXlsFile>();
    prepare(*back);
    back->Open(saved);
    return back;
  };
  // Returns a reference into the workbook, valid only as long as the workbook lives. Where the
  // argument is a temporary from resave, it lasts to the end of the full expression, which is long
  // enough for the comparison but not for keeping the reference.
  const auto themeOf = [](TXlsFile& xls) -> const TThemeRecord& { return *xls.GetWorkbook().Globals->Theme; };

  // The expected theme is read straight from the package, without a workbook object, and serves as
  // the measure for both save paths.
  const std::vector<uint8_t> package = Workbook(nullptr, 1, CustomTheme);
  TThemeRecord expected;
  ReadInto(package, expected);
  TXlsFile fromPackage;
  prepare(fromPackage);
  TMemoryStream input(package);
  fromPackage.Open(input);
  const std::unique_ptr<TXlsFile> xls = resave(fromPackage, TFileFormats::Xls);
  {
    SCOPED_TRACE("package to XLS");
    ExpectSameTheme(expected, themeOf(*xls));
  }
  {
    SCOPED_TRACE("package to XLS to XLSX");
    ExpectSameTheme(expected, themeOf(*resave(*xls, TFileFormats::Xlsx)));
  }

  TXlsFile changed;
  prepare(changed);
  changed.NewFile(1);
  // The edit is made on a clone and handed back with SetThemeFont, so it is this call that has to
  // make the next save build new THEME bytes.
  std::unique_ptr<TThemeFont> font = dynamic_cast<TThemeFont*>(changed.GetThemeFont(TFontScheme::Major))->Clone();
  font->Latin.Typeface = u"Verdana";
  changed.SetThemeFont(TFontScheme::Major, *font);
  for (TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
    const std::unique_ptr<TXlsFile> back = resave(changed, format);
    EXPECT_EQ(dynamic_cast<TThemeFont*>(back->GetThemeFont(TFontScheme::Major))->Latin.Typeface, u"Verdana");
    // The second save starts from a loaded file. After XLS it shows that bytes read from a file
    // are written again; after XLSX, that a theme read from a package gets THEME bytes.
    const std::unique_ptr<TXlsFile> again = resave(*back, TFileFormats::Xls);
    EXPECT_EQ(dynamic_cast<TThemeFont*>(again->GetThemeFont(TFontScheme::Major))->Latin.Typeface, u"Verdana");
  }
}

TEST(ThemeRecordTest, EmptyWorkbooksCarryTheirTheme) {
  TThemePackageIO io;
  // The flag says whether the THEME record of the file carries a package or just the 16 bytes with
  // the version.
  const std::pair<const char*, bool> files[] = {{"EmptyWorkbook2007.xls", false}, {"EmptyWorkbook2010.xls", false},
                                                {"EmptyWorkbook2013.xls", true}, {"EmptyWorkbook2016.xls", true}};
  for (const auto& [name, package] : files) {
    SCOPED_TRACE(name);
    const TThemeBytes found = ThemeOf(fs::path(morvaine::test::SourceDir() + "/src/sarvex/workbook/EmptyFiles") / name);
    ASSERT_FALSE(found.Body.empty());
    TThemeRecord record(found.Body, found.Continues, &io);
    test::TRecordingStream out;
    TSaveData save(0, nullptr, nullptr, nullptr, 8);
    record.SaveToStream(out, save, 0);
    EXPECT_EQ(out.Bytes, found.Records);
    if (!package) {
      EXPECT_EQ(found.Body.size(), 16u);
      EXPECT_TRUE(found.Continues.empty());
      EXPECT_EQ(record.Theme->Get_ThemeVersion(), 124226);
      continue;
    }
    EXPECT_GT(found.Body.size(), 16u);
    TThemeRecord expected;
    // A new record holds the built-in theme, so changing its heading font is enough to describe
    // what these two files should contain.
    expected.Theme->Get_Elements()->Get_FontScheme()->Get_MajorFont()->Latin.Typeface = u"Calibri Light";
    // The built-in theme writes its effect styles from the default text; read back, the package
    // keeps that text with the namespace declared on it.
    std::u16string effects = record.Theme->Get_Elements()->Get_FormatScheme()->Get_EffectStyleList().Xml;
    const std::u16string declaration = u" xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";
    // The declaration is taken off a copy of the text, which then has to equal the default
    // exactly.
    if (const size_t at = effects.find(declaration); at != std::u16string::npos) effects.erase(at, declaration.size());
    EXPECT_EQ(effects, DefaultEffectStyleList());
    // The texts differ by that declaration, and ExpectSameTheme compares them as they stand. The
    // effects were checked just above, so the expected record takes over the text of the file and
    // the call below compares the rest.
    expected.Theme->Get_Elements()->Get_FormatScheme()->Get_EffectStyleList().Xml =
        record.Theme->Get_Elements()->Get_FormatScheme()->Get_EffectStyleList().Xml;
    ExpectSameTheme(expected, record);
    EXPECT_EQ(record.Theme->Get_Elements()->Get_FontScheme()->Get_MinorFont()->Latin.Typeface, u"Calibri");
  }
}

namespace {

struct TRun {
  // Stays -1 when the command could not be started, and is -1 too when it did not end by a normal
  // exit, so a comparison with 0 covers those cases.
  int Status = -1;
  std::string Out;
};

// Runs the command to its end and returns its exit code with its output. The added "2>&1" applies
// to the last command of a chain such as "cd ... && ...", so error text of the earlier ones is not
// collected.
TRun Shell(const std::string& command) {
  TRun run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) run.Out.append(buf, n);
  // The exit status becomes available only here, after the output has been read to its end.
  const int status = ::pclose(pipe);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The file is closed when the function returns, so its bytes are written out before a program
// started afterwards opens it.
void Save(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(ThemePartTest, WrittenThemesOpenElsewhereAndFollowTheStandard) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // files.
  const fs::path dir = fs::temp_directory_path() / ("theme-interop-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  TThemeRecord standard;
  Save(dir / "standard.xlsx", Workbook(&standard, 1));
  TThemeRecord custom;
  ReadInto(Workbook(nullptr, 1, CustomTheme), custom);
  // Two sheets here and one in the other file, so the programs below see the theme under both
  // relationship numbers, rId5 and rId4.
  Save(dir / "custom.xlsx", Workbook(&custom, 2));
  // Starts with a space and quotes each path, so that it can be put directly behind a command.
  const std::string files = " '" + (dir / "standard.xlsx").string() + "' '" + (dir / "custom.xlsx").string() + "'";

  if (Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0) {
    MORVAINE_SKIP_MISSING() << "python3-openpyxl missing";
  } else {
    // The script has to exit with 0 and also to print an "ok" line for each file, so a run that
    // passed over one of them would not count as a success.
    const TRun python = Shell("/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/drawingml/scripts/theme_check.py" + files);
    ASSERT_EQ(python.Status, 0) << python.Out;
    EXPECT_NE(python.Out.find("standard.xlsx ok\n"), std::string::npos) << python.Out;
    EXPECT_NE(python.Out.find("custom.xlsx ok\n"), std::string::npos) << python.Out;
  }
  // This half is optional: where the program is not installed, nothing is checked and nothing is
  // reported.
  if (Shell("command -v soffice").Status == 0) {
    // Changing the directory first makes the CSV files land beside the workbooks. The separate
    // profile keeps the run apart from the user's own installation, and the timeout ends it after
    // 180 seconds if the program hangs.
    const TRun office = Shell("cd '" + dir.string() + "' && timeout 180 soffice -env:UserInstallation=file://" +
                              dir.string() + "/profile --headless --convert-to csv" + files);
    EXPECT_EQ(office.Status, 0) << office.Out;
    for (const char* name : {"standard.csv", "custom.csv"}) {
      std::ifstream in(dir / name);
      std::string line;
      std::getline(in, line);
      // The "1" is the value of cell A1 that Workbook puts on each sheet, so the file was not just
      // converted but its data was read.
      EXPECT_EQ(line, "1") << name << "\n" << office.Out;
    }
  }
  // Not reached when the assertion on the Python status fails, in which case the directory stays
  // behind.
  fs::remove_all(dir);
}

TEST(DrawingMLPictureTest, EmbeddedLinkedAndEmptyPicturesWrittenBack) {
  // The four background fills cover an embedded picture with a transform, a linked one, one with
  // neither, and a second use of the first picture. Their order sets the relationship numbers
  // expected further down.
  const std::string theme =
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" name=\"P\"><a:themeElements>"
      "<a:fmtScheme name=\"F\"><a:bgFillStyleLst>"
      "<a:blipFill><a:blip r:embed=\"rId1\" cstate=\"print\"><a:alphaModFix amt=\"50000\"/></a:blip>"
      "<a:stretch><a:fillRect/></a:stretch></a:blipFill>"
      "<a:blipFill><a:blip r:link=\"rId2\"/></a:blipFill>"
      "<a:blipFill><a:blip/></a:blipFill>"
      "<a:blipFill><a:blip r:embed=\"rId1\"/></a:blipFill>"
      "</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>";
  TMemoryStream s;
  {
    const TOpenXmlNamespaces& ns = TOpenXmlNamespaces::GetNamespaces(false);
    TPackageWriter p(s);
    // The part writer is destroyed at the end of each call, so one part is finished before the
    // next is created.
    auto part = [&](std::u16string_view name, std::u16string_view type, const std::string& text) {
      auto w = p.CreatePart(name, type);
      w->GetStream().Write(text.data(), static_cast<int32_t>(text.size()));
    };
    part(OpenXmlUri::Workbook, u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
         "<workbook xmlns=\"" + std::string(ns.MainNamespace.begin(), ns.MainNamespace.end()) + "\"/>");
    p.CreateRelationship(u"", u"xl/workbook.xml", 0, ns.OfficeDocumentRelType, u"rId1");
    part(OpenXmlUri::Theme, u"application/vnd.openxmlformats-officedocument.theme+xml", theme);
    // The id does not follow the sheets + 3 rule of the writer; the theme has to be found by its
    // relationship type.
    p.CreateRelationship(OpenXmlUri::Workbook, u"theme/theme1.xml", 0, ns.ThemeRelType, u"rId9");
    part(u"/xl/media/image1.png", u"image/png", "PNGDATA");
    p.CreateRelationship(OpenXmlUri::Theme, u"../media/image1.png", 0, ns.ImageRelType, u"rId1");
    // The 1 marks a target outside the package, which is taken as it is and not resolved against
    // the folder of the theme part.
    p.CreateRelationship(OpenXmlUri::Theme, u"http://example.com/p.png", 1, ns.ImageRelType, u"rId2");
    p.Close();
  }
  TThemeRecord record;
  ReadInto(std::vector<uint8_t>(s.Memory().begin(), s.Memory().end()), record);
  const TFillStyleList& fills = record.Theme->Get_Elements()->Get_FormatScheme()->Get_BkFillStyleList();
  ASSERT_EQ(fills.Get_Count(), 4);
  // The cast is unchecked and relies on the fills all being picture fills, as they are in the
  // theme text above.
  auto blip = [&](int i) { return static_cast<const TBlipFill&>(*fills.Get_Item(i)).Get_Blip(); };
  EXPECT_EQ(blip(0)->Get_PictureData(), (std::vector<uint8_t>{'P', 'N', 'G', 'D', 'A', 'T', 'A'}));
  EXPECT_EQ(blip(0)->Get_ContentType(), u"image/png");
  EXPECT_EQ(blip(0)->Get_ImageFileName(), u"image1.png");
  EXPECT_EQ(blip(0)->Get_CompressionState(), TBlipCompression::Print);
  EXPECT_EQ(blip(0)->Get_Transforms().size(), 1u);
  // A position of -1 means that the picture belongs to no store, which decides how its media file
  // is numbered when it is written.
  EXPECT_EQ(blip(0)->Get_BStorePos(), -1);
  EXPECT_TRUE(blip(1)->Get_PictureData().empty());
  EXPECT_EQ(blip(1)->Get_Link(), u"http://example.com/p.png");
  EXPECT_TRUE(blip(2)->Get_PictureData().empty());
  EXPECT_TRUE(blip(2)->Get_Link().empty());

  const std::vector<uint8_t> written = Workbook(&record, 1);
  const std::string xml = ThemeText(written);
  // Pictures of no store get new media numbers each time they are written, equal bytes or not.
  Find(xml, "<a:blip cstate=\"print\" xmlns:r=");
  Find(xml, "r:embed=\"rId1\"><a:alphaModFix ");
  Find(xml, "amt=\"50000\" /></a:blip>");
  Find(xml, "r:link=\"rId2\" /></a:blipFill>");
  Find(xml, "<a:blipFill rotWithShape=\"1\"><a:blip /></a:blipFill>");
  // Relationships and media files share one running number. The first picture takes 1, the link
  // takes 2 without a media file, the empty blip takes none, and the second embedded picture takes
  // 3.
  Find(xml, "r:embed=\"rId3\" /></a:blipFill>");

  TMemoryStream ws(written);
  TPackageReader package(ws);
  EXPECT_TRUE(package.PartExists(u"/xl/media/image1.png"));
  EXPECT_TRUE(package.PartExists(u"/xl/media/image3.png"));
  // Number 2 went to the link, so no media file may bear it. The name without an extension is
  // checked as well, because that is what a picture of unknown type would be called.
  EXPECT_FALSE(package.PartExists(u"/xl/media/image2.png"));
  EXPECT_FALSE(package.PartExists(u"/xl/media/image2"));
  const TRelationship& link = package.GetRelationship(OpenXmlUri::Theme, u"rId2");
  EXPECT_EQ(link.Target, u"http://example.com/p.png");
  EXPECT_EQ(link.TargetMode, 1);

  // The pictures are compared by bytes and link, not by file name, since the last one has moved
  // from image1.png to image3.png.
  TThemeRecord back;
  ReadInto(written, back);
  const TFillStyleList& again = back.Theme->Get_Elements()->Get_FormatScheme()->Get_BkFillStyleList();
  ASSERT_EQ(again.Get_Count(), 4);
  for (int i = 0; i < 4; ++i) {
    const IBlipPtr b = static_cast<const TBlipFill&>(*again.Get_Item(i)).Get_Blip();
    EXPECT_EQ(b->Get_PictureData(), blip(i)->Get_PictureData()) << i;
    EXPECT_EQ(b->Get_Link(), blip(i)->Get_Link()) << i;
  }
}

TEST(DrawingMLPictureTest, MediaNamesAndNumbers) {
  EXPECT_EQ(TXlsxDrawingWriter::GetMediaFileName(u"image/png", 3), u"image3.png");
  EXPECT_EQ(TXlsxDrawingWriter::GetMediaFileName(u"image/x-emf", 1), u"image1.emf");
  // A content type without a known extension gives a name without one instead of an error.
  EXPECT_EQ(TXlsxDrawingWriter::GetMediaFileName(u"image/webp", 4), u"image4");
  // Just the file name of the given path is used, so "x/" is dropped. The "../" is resolved from
  // the folder of the part: /xl/drawings/ goes up to /xl/, and media/ is added to that.
  EXPECT_EQ(TXlsxDrawingWriter::GetMediaUri(u"/xl/drawings/drawing1.xml", u"x/image2.jpeg", u"../"),
            u"/xl/media/image2.jpeg");
  EXPECT_EQ(TXlsxDrawingWriter::GetMediaUri(u"/xl/theme/theme1.xml", u"image2.gif", u"../"), u"/xl/media/image2.gif");

  // Two pictures of the store with number 2 in one part share one relationship.
  TMemoryStream s;
  TThemeRecord record;
  {
    TOpenXmlWriter w(&s, true, TOpenXmlNamespaces::GetNamespaces(false));
    TXlsxDrawingWriter d(w, record, 1);
    w.CreatePart(u"/xl/drawings/drawing1.xml", u"application/vnd.openxmlformats-officedocument.drawing+xml");
    w.WriteStartDocument(u"wsDr", u"xdr", w.Namespaces().SpreadsheetDrawingNamespace);
    d.InitImages();
    // The last argument is the position in the store. Since it is 2, the picture is expected below
    // as rId2 and image2.png, though it is the first one written in this part.
    const IBlipPtr stored = TBlip_Create(TBlipCompression::NoCompression, {1, 2}, u"", u"image/png", {}, 2);
    for (int i = 0; i < 2; ++i) {
      // WriteBlip writes just the blip, so the fill element around it has to be opened and closed
      // here.
      w.WriteStartElement(u"blipFill", u"a", false, w.Namespaces().DrawingMLNamespace);
      d.WriteBlip(*stored);
      w.WriteEndElement();
    }
    w.WriteEndDocument();
    w.Close();
  }
  TPackageReader package(s);
  const auto& rels = package.GetRelations(u"/xl/drawings/drawing1.xml").Items();
  // A second relationship would mean that the writer had not recognized the stored picture when it
  // met it again in the same part.
  ASSERT_EQ(rels.size(), 1u);
  EXPECT_EQ(rels[0].Id, u"rId2");
  EXPECT_EQ(rels[0].Target, u"../media/image2.png");
  // The store writes its own pictures.
  EXPECT_FALSE(package.PartExists(u"/xl/media/image2.png"));
}

} // namespace file_ThemeTest
