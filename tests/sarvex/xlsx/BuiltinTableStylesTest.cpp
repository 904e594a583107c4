// The built-in table styles: the committed resource, the dictionary read from it, and what the
// reader does with a resource that is not of the expected form.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ExceptionText.h"
#include "TestPaths.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/core/ExcelColor.h"
#include "sarvex/xlsx/BuiltinTableStyles.h"
#include "tools/templates/PresetTableStyles.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

namespace {

// Checks the built-in table styles from three sides: the committed file against the generator's
// bytes, the dictionary against the generator's list of names, and the refusal of XML that has
// another form. ReadXml sends hand-written XML through a memory stream into the overload of
// ReadTableStyles that takes a stream, while the other tests read the built-in resource itself.
// The tests share no state beyond the constant fragment below, so they can run in any order.
std::unique_ptr<TBuiltinTableStyleDictionary> ReadXml(const std::string& xml) {
  TMemoryStream s(std::vector<uint8_t>(xml.begin(), xml.end()));
  return BuiltinTableStyles::ReadTableStyles(s);
}

// One complete style without a root: the formats come first, then one record whose header row
// points at format 0, the only one there. Leaving the root out lets a test wrap the fragment in
// the right root, in a wrong one, or put it in twice.
const std::string OneStyle = "<A><dxfs count=\"1\"><dxf><font><b/></font></dxf></dxfs>"
                             "<tableStyles count=\"1\"><tableStyle name=\"A\" pivot=\"0\" count=\"1\">"
                             "<tableStyleElement type=\"headerRow\" dxfId=\"0\"/></tableStyle></tableStyles></A>";

} // namespace

TEST(BuiltinTableStyles, CommittedResourceIsWhatTheGeneratorMakes) {
  std::ifstream in(morvaine::test::SourceDir() + "/" + templates::PresetTableStylesPath, std::ios::binary);
  ASSERT_TRUE(in) << "missing resource";
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<uint8_t> committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(committed, templates::PresetTableStylesResource()) << "regenerate with build/tools/table-styles";
}

TEST(BuiltinTableStyles, PresetStreamInflatesToTheXmlText) {
  // Declared before xml and therefore destroyed after it, so the resource stream outlives the
  // stream made along with it.
  std::unique_ptr<TStream> resource;
  const std::unique_ptr<TStream> xml = BuiltinTableStyles::GetPresetStream(resource);
  ASSERT_NE(resource, nullptr);
  std::string text;
  char buf[1000];
  for (int32_t n; (n = xml->Read(buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(text, templates::PresetTableStylesXml());
  // Searching backwards from position 0 can match just at the start, so the result is 0 if the
  // text opens with the byte order mark and the XML declaration, and npos otherwise.
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF<?xml", 0), 0u);
}

TEST(BuiltinTableStyles, ReadsEveryStyleInResourceOrderWithOneRecordEach) {
  const auto styles = BuiltinTableStyles::ReadTableStyles();
  const std::vector<std::string> names = templates::PresetTableStyleNames();
  // Stops the test on a wrong count, because the loop below indexes this list by the dictionary's
  // position.
  ASSERT_EQ(names.size(), 144u);
  EXPECT_EQ(names.front(), "TableStyleMedium28");
  EXPECT_EQ(names.back(), "PivotStyleDark1");
  ASSERT_EQ(styles->Count(), 144);
  for (int32_t i = 0; i < styles->Count(); ++i) {
    const std::string name = morvaine::runtime::Utf16ToUtf8(styles->NameAt(i));
    SCOPED_TRACE(name);
    EXPECT_EQ(name, names[static_cast<size_t>(i)]);
    const TBuiltinTableStyle& style = styles->StyleAt(i);
    ASSERT_EQ(style.Styles.Get_Count(), 1);
    const TXlsxTableStyleRecord& record = *style.Styles.Get_Item(0);
    EXPECT_EQ(record.Name, styles->NameAt(i));
    // The prefix of the name tells the kind: PivotStyleDark1 must be a pivot style and not a table
    // style, TableStyleMedium28 the reverse.
    const bool pivot = name.starts_with("Pivot");
    EXPECT_EQ(record.Pivot, pivot);
    EXPECT_EQ(record.Table, !pivot);
    int32_t elements = 0;
    for (const auto& element : record.Elements) {
      // A null slot is an element the style does not define.
      if (!element) continue;
      ++elements;
      EXPECT_GE(element->DxfId, 0);
      EXPECT_LT(element->DxfId, style.Dxfs.Get_Count());
    }
    // A style with five filled slots must carry five formats, so a format left without an element
    // shows up here unless two elements share another one.
    EXPECT_EQ(elements, style.Dxfs.Get_Count());
  }
}

TEST(BuiltinTableStyles, LooksNamesUpIgnoringCase) {
  const TXlsxTableStyleRecord* style = nullptr;
  const TDXFRecordList* dxfs = nullptr;
  ASSERT_TRUE(BuiltinTableStyles::TryGetValue(u"tablestylemedium2", style, dxfs));
  ASSERT_NE(style, nullptr);
  ASSERT_NE(dxfs, nullptr);
  EXPECT_EQ(style->Name, u"TableStyleMedium2");
  // Medium 2 is the accent-1 style of the first medium family: a bold header on a solid fill of
  // theme colour 4 (accent 1).
  const TXlsxTableStyleElementRecord* header = style->Element(1);
  ASSERT_NE(header, nullptr);
  // DxfId is an index into the format list of this same style, so the two results of one lookup
  // belong together.
  const TDXFRecord& dxf = *dxfs->Get_Item(header->DxfId);
  EXPECT_TRUE(dxf.HasAnyFill());
  EXPECT_EQ(dxf.Fill.Pattern, TVevPatternStyle::Solid);
  EXPECT_EQ(dxf.Fill.FgColor.ColorType(), TColorType::Theme);
  EXPECT_EQ(static_cast<int32_t>(dxf.Fill.FgColor.Theme()), 4);
  EXPECT_TRUE(dxf.ApplyFont.HasValue());

  for (const std::u16string_view unknown : {u"TableStyleMedium29", u"", u"NoSuchStyle"}) {
    // On the first pass both pointers still hold the result for Medium 2, so finding them null
    // proves that a miss clears them.
    EXPECT_FALSE(BuiltinTableStyles::TryGetValue(unknown, style, dxfs));
    EXPECT_EQ(style, nullptr);
    EXPECT_EQ(dxfs, nullptr);
  }
}

TEST(BuiltinTableStyles, ResourceOfAnotherFormIsAnInternalError) {
  const std::string internal = "Sarvex: Internal Error.";
  const std::string dxfs = "<dxfs count=\"0\"/>";
  const std::string tableStyles = "<tableStyles><tableStyle name=\"B\"/></tableStyles>";
  const struct {
    const char* What;
    std::string Xml;
  } cases[] = {
      {"other root", "<styles>" + OneStyle + "</styles>"},
      {"empty stream", ""},
      {"ends inside the root", "<presetTableStyles>" + OneStyle},
      {"ends after dxfs", "<presetTableStyles><B>" + dxfs},
      {"no dxfs", "<presetTableStyles><B>" + tableStyles + "</B></presetTableStyles>"},
      {"empty style", "<presetTableStyles><B/></presetTableStyles>"},
      {"no tableStyles", "<presetTableStyles><B>" + dxfs + dxfs + "</B></presetTableStyles>"},
      {"two records",
       "<presetTableStyles><B>" + dxfs +
           "<tableStyles><tableStyle name=\"B\"/><tableStyle name=\"C\"/></tableStyles></B></presetTableStyles>"},
      {"no record", "<presetTableStyles><B>" + dxfs + "<tableStyles/></B></presetTableStyles>"},
      {"extra child", "<presetTableStyles><B>" + dxfs + tableStyles + dxfs + "</B></presetTableStyles>"},
      {"same name twice", "<presetTableStyles>" + OneStyle + OneStyle + "</presetTableStyles>"},
  };
  // A resource that is wrongly accepted fails here too: WhatOf then gives "(no error)", which does
  // not contain the internal error text.
  for (const auto& c : cases)
    EXPECT_NE(test::WhatOf([&] { ReadXml(c.Xml); }).find(internal), std::string::npos) << c.What;

  const auto styles = ReadXml("<presetTableStyles>" + OneStyle + "</presetTableStyles>");
  ASSERT_EQ(styles->Count(), 1);
  // The fragment used in the failing cases reads well under the right root, and its style "A" is
  // found as "a".
  EXPECT_NE(styles->Find(u"a"), nullptr);
  // A root without styles is a valid, empty dictionary, unlike the empty stream above, which is an
  // error.
  EXPECT_EQ(ReadXml("<presetTableStyles/>")->Count(), 0);
}
