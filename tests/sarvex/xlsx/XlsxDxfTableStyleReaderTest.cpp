// The loader's readers of differential formats and table styles: what they take from the
// styles vocabulary, a round trip through the styles writer, and malformed input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExceptionText.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/records/DXFRecord.h"
#include "sarvex/workbook/TableStyle.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"
#include "sarvex/xlsx/ZippyReader.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

namespace {

// A reader over the text, standing on its first element, and a loader over the reader.
struct TFixture {
  // The bytes are copied into Stream, so the text may go away afterwards. The order of the steps
  // matters: the reader is made from the stream, and the loader takes a reader that NextTag has
  // already moved to the root element.
  explicit TFixture(const std::string& xml) : Stream(std::vector<uint8_t>(xml.begin(), xml.end())) {
    Reader = TOpenXmlReader::CreateFromSimpleStream(Stream);
    Reader->NextTag();
    Loader = std::make_unique<TXlsxRecordLoader>(*Reader, nullptr, nullptr);
  }
  // Members are destroyed in reverse, so the loader goes first, then the reader, then the bytes
  // they read from. Keep this order when adding or moving members.
  TMemoryStream Stream;
  std::unique_ptr<TOpenXmlReader> Reader;
  std::unique_ptr<TXlsxRecordLoader> Loader;
};

void ReadDxfs(const std::string& xml, TDXFRecordList& list) {
  TFixture f(xml);
  f.Loader->ReadDxfs(list);
}

// The offset is added to each dxfId that is present: with 3, the ids 0 and 2 are read as 3 and 5.
// The default of 0 keeps them as written.
void ReadTableStyles(const std::string& xml, TXlsxTableStyleRecordList& list, int32_t offset = 0) {
  TFixture f(xml);
  f.Loader->ReadTableStyles(list, offset);
}

// Three formats at indexes 0 to 2: one with many parts, an empty one, and one whose pattern gives
// only a background colour. Tests and RichTableStyles refer to them by index.
const std::string RichDxfs =
    "<dxfs count=\"3\">"
    "<dxf><font><b/><i/><color theme=\"4\" tint=\"0.5\"/></font>"
    "<numFmt numFmtId=\"170\" formatCode=\"0.000\"/>"
    "<fill><patternFill patternType=\"lightGray\"><fgColor rgb=\"FFFF0000\"/><bgColor theme=\"9\"/></patternFill></fill>"
    "<alignment horizontal=\"center\" wrapText=\"1\"/>"
    "<border diagonalUp=\"1\"><left style=\"thin\"><color rgb=\"FF00FF00\"/></left>"
    "<bottom style=\"double\"><color theme=\"1\"/></bottom>"
    "<horizontal style=\"medium\"><color theme=\"5\"/></horizontal></border>"
    "<protection locked=\"0\"/></dxf>"
    "<dxf/>"
    "<dxf><fill><patternFill><bgColor theme=\"6\" tint=\"-0.25\"/></patternFill></fill></dxf>"
    "</dxfs>";

// The first style leaves out the table attribute and the second leaves out pivot, so the defaults
// of both are read too. Of the elements only firstRowStripe gives a size.
const std::string RichTableStyles =
    "<tableStyles count=\"2\" defaultTableStyle=\"Mine\" defaultPivotStyle=\"PivotMine\">"
    "<tableStyle name=\"Mine\" pivot=\"0\" count=\"3\">"
    "<tableStyleElement type=\"wholeTable\" dxfId=\"0\"/>"
    "<tableStyleElement type=\"firstRowStripe\" size=\"2\" dxfId=\"2\"/>"
    "<tableStyleElement type=\"totalRow\" dxfId=\"1\"/></tableStyle>"
    "<tableStyle name=\"PivotMine\" table=\"0\" count=\"1\">"
    "<tableStyleElement type=\"pageFieldValues\" dxfId=\"1\"/></tableStyle>"
    "</tableStyles>";

// Returns the first stretch with both markers included, or an empty string if either is missing:
// from "--[abc]--" the markers [ and ] give "[abc]". The search for the end begins at the start
// marker, so an earlier end marker is ignored.
std::string Between(const std::string& text, const std::string& start, const std::string& end) {
  const size_t a = text.find(start);
  const size_t b = text.find(end, a);
  if (a == std::string::npos || b == std::string::npos) return {};
  return text.substr(a, b + end.size() - a);
}

// Saves a workbook holding the formats and styles and returns its styles part.
std::string SavedStylesPart(const TDXFRecordList& dxfs, const TXlsxTableStyleRecordList& styles) {
  // Changes the workbook at the moment of saving: the two lists in its globals are replaced by
  // copies of the given ones, then the built-in writer does the actual work.
  struct THook : IXlsxWriterFactory {
    const TDXFRecordList* Dxfs;
    const TXlsxTableStyleRecordList* Styles;
    void SaveAsXlsx(TXlsFile& file, TWorkbook& workbook, TFileProps& properties, TStream& target, bool macros,
                    bool isTemplate) const override {
      TWorkbookGlobals& g = *workbook.Globals;
      g.DXFList = std::make_unique<TDXFRecordList>();
      // The copy comes back as a pointer to a base type, so its ownership is released, cast down
      // to TDXFRecord and taken up again. The source list keeps its own records, which the round
      // trip compares later.
      for (int32_t i = 0; i < Dxfs->Get_Count(); ++i)
        g.DXFList->Add(std::unique_ptr<TDXFRecord>(
            static_cast<TDXFRecord*>(Dxfs->Get_Item(i)->DoCopyTo(nullptr).release())));
      g.XlsxTableStyles = std::make_unique<TXlsxTableStyleRecordList>();
      g.XlsxTableStyles->DefaultTableStyle = Styles->DefaultTableStyle;
      g.XlsxTableStyles->DefaultPivotStyle = Styles->DefaultPivotStyle;
      // Passing the style's own name to WithNewName yields a separate record for the new list to
      // own, with the name unchanged.
      for (int32_t i = 0; i < Styles->Get_Count(); ++i)
        g.XlsxTableStyles->Add(Styles->Get_Item(i)->WithNewName(Styles->Get_Item(i)->Name));
      BuiltInXlsxWriter().SaveAsXlsx(file, workbook, properties, target, macros, isTemplate);
    }
  } hook;
  // The hook holds plain pointers, so both lists must outlive the Save call below.
  hook.Dxfs = &dxfs;
  hook.Styles = &styles;
  TXlsFile xls;
  xls.NewFile(1);
  xls.XlsxWriter = &hook;
  TMemoryStream bytes;
  xls.Save(bytes, TFileFormats::Xlsx);
  bytes.SetPosition(0);
  TZippyReader zip(false);
  zip.Open(&bytes, false);
  auto part = zip.GetFile(u"xl/styles.xml");
  std::string text;
  char buf[4096];
  // A read may return fewer bytes than asked for, so only the n received are appended; zero or
  // less ends the loop.
  for (int32_t n; (n = part->Read(buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  return text;
}

} // namespace

TEST(XlsxDxfReader, ReadsEachPartOfADifferentialFormat) {
  TDXFRecordList list;
  ReadDxfs(RichDxfs, list);
  ASSERT_EQ(list.Get_Count(), 3);
  const TDXFRecord& d = *list.Get_Item(0);
  ASSERT_TRUE(d.ApplyFont.HasValue());
  EXPECT_TRUE(HasStyles(d.Font.Style, TVevFontStyles::Bold));
  EXPECT_TRUE(HasStyles(d.Font.Style, TVevFontStyles::Italic));
  EXPECT_TRUE(d.ApplyFont.ApplyColor);
  EXPECT_EQ(d.Font.Color.ColorType(), TColorType::Theme);
  EXPECT_DOUBLE_EQ(d.Font.Color.Tint(), 0.5);
  ASSERT_NE(d.NumFormat, nullptr);
  EXPECT_EQ(d.NumFormat->FormatId, 170);
  EXPECT_EQ(d.NumFormat->Format, u"0.000");
  EXPECT_EQ(d.Fill.Pattern, TVevPatternStyle::LightGray);
  EXPECT_TRUE(d.ApplyFill.Pattern && d.ApplyFill.FgColor && d.ApplyFill.BgColor);
  EXPECT_EQ(d.CellAlignment.HAlignment, THVevAlignment::Center);
  EXPECT_TRUE(d.CellAlignment.WrapText);
  EXPECT_TRUE(d.ApplyCellAlignment.HAlignment && d.ApplyCellAlignment.WrapText);
  EXPECT_FALSE(d.ApplyCellAlignment.VAlignment || d.ApplyCellAlignment.Indent);
  EXPECT_EQ(d.Borders.Left.Style, TVevBorderStyle::Thin);
  EXPECT_EQ(d.Borders.Bottom.Style, TVevBorderStyle::Double);
  EXPECT_EQ(d.Borders.DiagonalStyle, TVevDiagonalBorder::DiagUp);
  EXPECT_TRUE(d.ApplyBorders.ApplyLeft && d.ApplyBorders.ApplyBottom && d.ApplyBorders.ApplyDiagonalStyle);
  EXPECT_FALSE(d.ApplyBorders.ApplyTop);
  ASSERT_NE(d.OutsideBorders, nullptr);
  EXPECT_TRUE(d.OutsideBorders->HasHorizontal);
  // The value is false while its apply flag is true: locked="0" is an explicit setting, unlike
  // hidden, which the text does not mention.
  EXPECT_FALSE(d.Protection.Locked);
  EXPECT_TRUE(d.ApplyLocked);
  EXPECT_FALSE(d.ApplyHidden);

  // The empty element still takes index 1; without it the later format would move and the dxfId 2
  // would miss it.
  const TDXFRecord& empty = *list.Get_Item(1);
  EXPECT_FALSE(empty.ApplyFont.HasValue());
  EXPECT_FALSE(empty.HasAnyFill());
  EXPECT_EQ(empty.NumFormat, nullptr);
  EXPECT_TRUE(empty.ApplyBorders.IsNull());

  // In a differential format a pattern without a type is solid.
  EXPECT_EQ(list.Get_Item(2)->Fill.Pattern, TVevPatternStyle::Solid);
}

// The extLst child lands in FutureStorage, and the unknown sibling of the format adds no record,
// so the count stays 1.
TEST(XlsxDxfReader, KeepsUnknownChildrenAndRejectsAFormatWithoutId) {
  TDXFRecordList list;
  ReadDxfs("<dxfs><dxf><font><b/></font><extLst><ext uri=\"u\"/></extLst></dxf><other/></dxfs>", list);
  ASSERT_EQ(list.Get_Count(), 1);
  ASSERT_NE(list.Get_Item(0)->FutureStorage, nullptr);

  TDXFRecordList bad;
  try {
    ReadDxfs("<dxfs><dxf><numFmt formatCode=\"0.0\"/></dxf></dxfs>", bad);
    ADD_FAILURE() << "no error";
  } catch (const ESarvexXlsAdapterException& e) {
    // The numFmt has a formatCode but no numFmtId. The code is compared as a number, so
    // renumbering the errors would fail this check.
    EXPECT_EQ(static_cast<int32_t>(e.ErrorCode()), 80);
  }
}

// Elements sit in slots by type, not in reading order: wholeTable is 0, totalRow 2, firstRowStripe
// 5 and pageFieldValues 27.
TEST(XlsxTableStyleReader, ReadsStylesElementsAndOffsets) {
  TXlsxTableStyleRecordList list;
  ReadTableStyles(RichTableStyles, list, 3);
  EXPECT_EQ(list.DefaultTableStyle, u"Mine");
  EXPECT_EQ(list.DefaultPivotStyle, u"PivotMine");
  ASSERT_EQ(list.Get_Count(), 2);
  const TXlsxTableStyleRecord& mine = *list.Get_Item(0);
  EXPECT_EQ(mine.Name, u"Mine");
  EXPECT_FALSE(mine.Pivot);
  EXPECT_TRUE(mine.Table);
  ASSERT_NE(mine.Element(0), nullptr);
  EXPECT_EQ(mine.Element(0)->DxfId, 3);
  ASSERT_NE(mine.Element(5), nullptr);
  EXPECT_EQ(mine.Element(5)->Size, 2);
  EXPECT_EQ(mine.Element(5)->DxfId, 5);
  // The totalRow element gives no size and gets 1.
  EXPECT_EQ(mine.Element(2)->Size, 1);
  const TXlsxTableStyleRecord& pivot = *list.Get_Item(1);
  EXPECT_TRUE(pivot.Pivot);
  EXPECT_FALSE(pivot.Table);
  ASSERT_NE(pivot.Element(27), nullptr);

  // An element without dxfId refers to no format whatever the offset (index -1, which the record
  // does not keep); unknown types and other children are passed over.
  TXlsxTableStyleRecordList other;
  ReadTableStyles("<tableStyles><tableStyle name=\"T\"><tableStyleElement type=\"headerRow\"><x/></tableStyleElement>"
                  "<tableStyleElement type=\"bogus\" dxfId=\"1\"/><extLst/></tableStyle><foo/></tableStyles>",
                  other, 2);
  ASSERT_EQ(other.Get_Count(), 1);
  const TXlsxTableStyleRecord& t = *other.Get_Item(0);
  EXPECT_TRUE(t.Pivot && t.Table);
  int32_t elements = 0;
  // Unfilled slots are null, so only the others are counted.
  for (const auto& e : t.Elements) elements += e ? 1 : 0;
  EXPECT_EQ(elements, 0);
  EXPECT_TRUE(other.DefaultTableStyle.empty());
}

TEST(XlsxDxfTableStyleReaders, RoundTripThroughTheStylesWriter) {
  TDXFRecordList dxfs;
  ReadDxfs(RichDxfs, dxfs);
  TXlsxTableStyleRecordList styles;
  ReadTableStyles(RichTableStyles, styles);

  const std::string part = SavedStylesPart(dxfs, styles);
  // The start marker has no closing bracket, so it also matches when the writer adds attributes
  // such as count.
  const std::string dxfsXml = Between(part, "<dxfs", "</dxfs>");
  const std::string stylesXml = Between(part, "<tableStyles", "</tableStyles>");
  ASSERT_FALSE(dxfsXml.empty()) << part;
  ASSERT_FALSE(stylesXml.empty()) << part;

  TDXFRecordList dxfsBack;
  ReadDxfs(dxfsXml, dxfsBack);
  ASSERT_EQ(dxfsBack.Get_Count(), dxfs.Get_Count());
  for (int32_t i = 0; i < dxfs.Get_Count(); ++i) EXPECT_TRUE(dxfs.Get_Item(i)->Equals(dxfsBack.Get_Item(i))) << i;

  TXlsxTableStyleRecordList stylesBack;
  ReadTableStyles(stylesXml, stylesBack);
  EXPECT_EQ(stylesBack.DefaultTableStyle, styles.DefaultTableStyle);
  EXPECT_EQ(stylesBack.DefaultPivotStyle, styles.DefaultPivotStyle);
  ASSERT_EQ(stylesBack.Get_Count(), styles.Get_Count());
  for (int32_t i = 0; i < styles.Get_Count(); ++i) {
    const TXlsxTableStyleRecord& a = *styles.Get_Item(i);
    const TXlsxTableStyleRecord& b = *stylesBack.Get_Item(i);
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.Pivot, b.Pivot);
    EXPECT_EQ(a.Table, b.Table);
    // Every slot is compared, so an element gained in the round trip is noticed as well as a lost
    // one. After the presence check, testing one side for null covers both.
    for (int32_t t = 0; t < TXlsxTableStyleRecord::ElementCount; ++t) {
      ASSERT_EQ(a.Element(t) != nullptr, b.Element(t) != nullptr) << t;
      if (!a.Element(t)) continue;
      EXPECT_EQ(a.Element(t)->Size, b.Element(t)->Size);
      EXPECT_EQ(a.Element(t)->DxfId, b.Element(t)->DxfId);
    }
  }
}

TEST(XlsxDxfTableStyleReaders, MalformedXmlIsAClearError) {
  // The texts stop inside the font, close a font that was never opened, and close fill while
  // patternFill is still open.
  for (const std::string& xml : {std::string("<dxfs><dxf><font><b/>"), std::string("<dxfs><dxf></font></dxfs>"),
                                std::string("<dxfs><dxf><fill><patternFill></fill></dxf></dxfs>")}) {
    TDXFRecordList list;
    const std::string error = test::WhatOf([&] { ReadDxfs(xml, list); });
    EXPECT_NE(error, "(no error)") << xml;
  }
  for (const std::string& xml : {std::string("<tableStyles><tableStyle name=\"A\">"),
                                std::string("<tableStyles><tableStyle name=\"A\"></tableStyles>")}) {
    TXlsxTableStyleRecordList list;
    EXPECT_NE(test::WhatOf([&] { ReadTableStyles(xml, list); }), "(no error)") << xml;
  }
}
