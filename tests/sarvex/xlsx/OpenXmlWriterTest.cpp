// The part writer: deferred elements, typed attributes, part names and relationships, and
// parts walked back with the part reader.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/OpenXmlWriter.h"
#include "sarvex/xlsx/PackageWriter.h"
#include "ExceptionText.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

using sarvex::test::WhatOf;

namespace {

// Supplies the namespace set chosen by passing false, which each writer in these tests is built
// with. The package tests also take OfficeDocumentRelType from it, so the relationship they write
// is of the type the reader looks for when it finds the workbook. A package written with this set
// is read back as not strict.
const TOpenXmlNamespaces& Transitional() { return TOpenXmlNamespaces::GetNamespaces(false); }

// Takes the length from the buffer and not from a terminator, so a zero byte in the output would
// stay in the string and show up in a comparison.
std::string Text(const TMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Memory().data()), s.Memory().size());
}

// Runs the body on a writer over a memory stream without package and returns what it wrote.
std::string Fragment(const std::function<void(TOpenXmlWriter&)>& body) {
  // The stream is declared outside the writer's block because it has to outlive the writer, which
  // keeps writing to it until the block ends.
  TMemoryStream s;
  {
    TOpenXmlWriter w(nullptr, true, Transitional());
    w.CreatePart(s, false);
    body(w);
    // Pushes out what the writer still holds before the text is taken; without a package there is
    // no Close call to do it.
    w.Flush();
  }
  return Text(s);
}

} // namespace

// A start tag given without a second argument is held back until something is written inside it,
// and its end tag then drops the pair if nothing was. Passing false writes the element even when
// it stays empty, which is why root appears as an empty tag while fonts leaves no trace.
TEST(OpenXmlWriterTest, DeferredElementsAppearOnlyWithContent) {
  EXPECT_EQ(Fragment([](TOpenXmlWriter& w) {
              w.WriteStartElement(u"root", false);
              w.WriteStartElement(u"fonts");
              w.WriteEndElement();
              w.WriteEndElement();
            }),
            "<root />");
  // The innermost attribute writes every waiting start tag, outermost first.
  EXPECT_EQ(Fragment([](TOpenXmlWriter& w) {
              w.WriteStartElement(u"a");
              w.WriteStartElement(u"b");
              w.WriteStartElement(u"c");
              // Three start tags are waiting at this point. The attribute belongs to c, but a and
              // b have to come out first or c would have no parents.
              w.WriteAtt(u"x", u"1");
              w.WriteEndElement();
              // Opened after b is already in the output, yet still dropped: waiting is decided for
              // each element on its own, not once for the whole fragment.
              w.WriteStartElement(u"empty");
              w.WriteEndElement();
              w.WriteEndElement();
              w.WriteEndElement();
            }),
            "<a><b><c x=\"1\" /></b></a>");
}

// Each case performs one write inside an element e, so an expected text of just the empty tag
// means that the call chose to write nothing.
TEST(OpenXmlWriterTest, TypedAttributesAndElements) {
  struct Case {
    std::function<void(TOpenXmlWriter&)> Write;
    std::string Expected;
  };
  // A value equal to the default given after it is skipped, unless a further true forces it out.
  // Percentages are scaled by 100000 (0.5 gives 50000) and angles by 60000 per degree (90 gives
  // 5400000). With the alpha flag a zero top byte becomes FF, but 0x1FF00FF keeps its 01. The last
  // argument of the range call tells whether cells count from one: 2,1,2,1 gives A2 with true. The
  // optional element takes the default first and the value second, so true, false writes val 0.
  const Case cases[] = {
      {[](TOpenXmlWriter& w) { w.WriteAtt(u"s", u""); }, "<e />"},
      {[](TOpenXmlWriter& w) { w.WriteAtt(u"s", u"", false); }, "<e s=\"\" />"},
      {[](TOpenXmlWriter& w) { w.WriteAtt(u"b", true, true); }, "<e />"},
      {[](TOpenXmlWriter& w) { w.WriteAtt(u"b", false, true); }, "<e b=\"0\" />"},
      {[](TOpenXmlWriter& w) { w.WriteAtt(u"b", true, true, true); }, "<e b=\"1\" />"},
      {[](TOpenXmlWriter& w) { w.WriteAtt(u"n", int32_t(5), int32_t(5)); }, "<e />"},
      {[](TOpenXmlWriter& w) { w.WriteAtt(u"n", uint32_t(4000000000u)); }, "<e n=\"4000000000\" />"},
      {[](TOpenXmlWriter& w) { w.WriteAttHexColor(u"rgb", true, 0x00FF00); }, "<e rgb=\"FF00FF00\" />"},
      {[](TOpenXmlWriter& w) { w.WriteAttHexColor(u"rgb", true, 0x1FF00FF); }, "<e rgb=\"01FF00FF\" />"},
      {[](TOpenXmlWriter& w) { w.WriteAttHexColor(u"rgb", false, 0xAB); }, "<e rgb=\"0000AB\" />"},
      {[](TOpenXmlWriter& w) { w.WriteAttHex(u"h", 4, 0x1F); }, "<e h=\"001F\" />"},
      {[](TOpenXmlWriter& w) { w.WriteAttPercent(u"p", 0.5); }, "<e p=\"50000\" />"},
      {[](TOpenXmlWriter& w) { w.WriteAttAsAngle(u"rot", 90.0); }, "<e rot=\"5400000\" />"},
      {[](TOpenXmlWriter& w) { w.WriteAttAsRange(u"ref", TXlsCellRange(0, 0, 2, 2), false); }, "<e ref=\"A1:C3\" />"},
      {[](TOpenXmlWriter& w) { w.WriteAttAsRange(u"ref", TXlsCellRange(2, 1, 2, 1), true); }, "<e ref=\"A2\" />"},
      {[](TOpenXmlWriter& w) { w.WriteAttAsRange(u"ref", TXlsCellRange::Null(), false); }, "<e />"},
      {[](TOpenXmlWriter& w) { w.WriteElement(u"v", 3.0); }, "<e><v>3</v></e>"},
      {[](TOpenXmlWriter& w) { w.WriteElement(u"v", 0.5); }, "<e><v>0.5</v></e>"},
      {[](TOpenXmlWriter& w) { w.WriteElement(u"v", 2147483647.0); }, "<e><v>2147483647</v></e>"},
      {[](TOpenXmlWriter& w) { w.WriteOptionalElement(u"b", true, false); }, "<e><b val=\"0\" /></e>"},
      {[](TOpenXmlWriter& w) { w.WriteOptionalElement(u"b", false, true); }, "<e><b /></e>"},
      {[](TOpenXmlWriter& w) { w.WriteOptionalElement(u"b", false, false); }, "<e />"},
      {[](TOpenXmlWriter& w) { w.WriteVal(u"x", true, true); }, "<e />"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Fragment([&](TOpenXmlWriter& w) {
                // The false argument is needed here: a deferred e would vanish in the cases that
                // write nothing, and they would compare against an empty string.
                w.WriteStartElement(u"e", false);
                c.Write(w);
                w.WriteEndElement();
              }),
              c.Expected);
}

// WriteChoice turns 2 into a Choice that requires x14 and 1 into the Fallback. The namespaces are
// declared on the elements that need them, mc on AlternateContent and x14 on Choice, not on the
// root.
TEST(OpenXmlWriterTest, DefaultPrefixAndChoice) {
  const std::string xml = Fragment([](TOpenXmlWriter& w) {
    w.WriteStartElement(u"root", false);
    w.WriteStartAlternateContent();
    w.WriteChoice(2, false);
    {
      // The prefix applies to names written while this object lives. The braces end it before the
      // Fallback, so item becomes x14:item and plain stays without a prefix.
      TDefaultPrefixScope scope(w, u"x14");
      w.WriteStartElement(u"item", false);
      w.WriteEndElement();
    }
    // Closes the Choice. It has to be closed before the next WriteChoice, so that the Fallback
    // becomes its sibling and not its child.
    w.WriteEndElement();
    w.WriteChoice(1, false);
    w.WriteStartElement(u"plain", false);
    w.WriteEndElement();
    // The three remaining calls close the Fallback, AlternateContent and root, in that order.
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteEndElement();
  });
  EXPECT_EQ(xml, "<root><mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
                 "<mc:Choice xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\" "
                 "Requires=\"x14\"><x14:item /></mc:Choice><mc:Fallback><plain /></mc:Fallback>"
                 "</mc:AlternateContent></root>");
  EXPECT_NE(WhatOf([] { Fragment([](TOpenXmlWriter& w) { w.WriteChoice(3, false); }); }).find("Internal Error"),
            std::string::npos);
}

// Sheet names are counted separately for each base path, so asking for a chart sheet in between
// does not disturb the worksheet numbers.
TEST(OpenXmlWriterTest, PartNamesAreNumberedAndUnique) {
  TMemoryStream s;
  TOpenXmlWriter w(&s, false, Transitional());
  EXPECT_EQ(w.GetSheetFile(u"/xl/worksheets/sheet"), u"/xl/worksheets/sheet1.xml");
  EXPECT_EQ(w.GetSheetFile(u"/xl/chartsheets/sheet"), u"/xl/chartsheets/sheet1.xml");
  EXPECT_EQ(w.GetSheetFile(u"/xl/worksheets/sheet"), u"/xl/worksheets/sheet2.xml");
  EXPECT_EQ(w.GetSheetRelationship(3, true).PartUri, u"/xl/macrosheets/intlsheet1.xml");
  EXPECT_NE(WhatOf([&] { w.GetSheetRelationship(7, false); }).find("Internal Error"), std::string::npos);

  // These parts occupy the names that the calls below have to step around; their contents do not
  // matter.
  w.WritePart(u"/xl/media/image3.png", u"image/png", std::vector<uint8_t>{1});
  w.WritePart(u"/xl/media/image4.png", u"image/png", std::vector<uint8_t>{2});
  w.WritePart(u"/customXml/item.xml", u"application/xml", std::vector<uint8_t>{3});
  // The search continues from the number in the name: image3 and image4 are taken, so image5 is
  // returned. A taken name without a number gets 1 appended, and a free name comes back unchanged.
  EXPECT_EQ(w.CreateUniqueUri(u"/xl/media/image3.png"), u"/xl/media/image5.png");
  EXPECT_EQ(w.CreateUniqueUri(u"/customXml/item.xml"), u"/customXml/item1.xml");
  EXPECT_EQ(w.CreateUniqueUri(u"/xl/new.bin"), u"/xl/new.bin");
  // CreatePart does not rename. A caller that may meet a taken name has to go through
  // CreateUniqueUri first.
  EXPECT_NE(WhatOf([&] { w.CreatePart(u"/xl/media/image4.png", u"image/png"); }).find("Internal Error"),
            std::string::npos);
  // The id prefix is flId for this writer, built with false; the round trip below, whose writer is
  // built with true, reads back rId1.
  EXPECT_EQ(w.GetRId(2), u"flId2");
}

TEST(OpenXmlWriterTest, PartsWithRelationshipsReadBack) {
  TMemoryStream s;
  {
    TOpenXmlWriter w(&s, true, Transitional());
    w.CreatePart(u"/xl/workbook.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
    // No target is passed: the relationship leads to the part just created, so this call has to
    // follow its CreatePart. The empty source name stands for the package itself.
    w.CreateRelationshipFromUri(u"", Transitional().OfficeDocumentRelType, 1);
    w.WriteStartDocument(u"workbook", true);
    w.WriteStartElement(u"sheets");
    w.WriteStartElement(u"sheet");
    w.WriteAtt(u"name", u"A & B");
    // Refers to a relationship that does not exist yet. It is made further down with the same
    // number 1, once the sheet part has been created; the two numbers must agree or the sheet
    // could not be found from the workbook.
    w.WriteRelationship(u"id", 1);
    w.WriteEndElement();
    w.WriteEndElement();
    // A picture met while the part is open waits for it.
    w.PushWritePart(u"/xl/media/image1.png", u"image/png", {0x89, 0x50});
    w.WriteEndDocument();
    const TSheetRelationship sheet = w.GetSheetRelationship(0, false);
    w.CreatePart(sheet.PartUri, sheet.ContentType);
    // The source is named explicitly because the sheet is now the current part, while the
    // relationship has to belong to the workbook.
    w.CreateRelationshipFromUri(u"/xl/workbook.xml", sheet.RelType, 1);
    w.WriteStartDocument(sheet.RootElement, false);
    w.WriteEndDocument();
    // Finishes the package, so it must come before the stream is rewound and read.
    w.Close();
  }
  s.SetPosition(0);
  // Starts as true so that the check below can only pass if the reader's constructor sets it. The
  // macro and template flags use the same trick.
  bool strict = true;
  TOpenXmlReader r(s, true, nullptr, u"book.xlsx", ErrorActionMissingPart, false, true, strict);
  EXPECT_FALSE(strict);
  EXPECT_EQ(r.WorkbookUri(), u"/xl/workbook.xml");
  bool macro = true, tmpl = true;
  r.SelectWorkbook(macro, tmpl);
  EXPECT_FALSE(macro);
  EXPECT_FALSE(tmpl);
  ASSERT_TRUE(r.NextTag());
  EXPECT_EQ(r.RecordName(), u"workbook");
  ASSERT_TRUE(r.NextTag());
  EXPECT_EQ(r.RecordName(), u"sheets");
  ASSERT_TRUE(r.NextTag());
  EXPECT_EQ(r.RecordName(), u"sheet");
  EXPECT_EQ(r.GetAttribute(u"name"), u"A & B");
  // The id read from the sheet element is what SelectSheet follows to the worksheet part, which
  // then becomes the current part.
  const std::u16string id = r.GetRelationship(u"id");
  EXPECT_EQ(id, u"rId1");
  r.SelectSheet(id);
  ASSERT_TRUE(r.NextTag());
  EXPECT_EQ(r.RecordName(), u"worksheet");
  EXPECT_EQ(r.CurrentPart()->PartName(), u"/xl/worksheets/sheet1.xml");
  std::u16string target, type;
  // No relationship to the picture was written, so it is fetched by its part name, with the type
  // returned through the last argument. The extra parentheses keep the macro from splitting the
  // braced list at its comma.
  EXPECT_EQ(r.GetRelationshipData(0, 0, u"", u"/xl/media/image1.png", type), (std::vector<uint8_t>{0x89, 0x50}));
  EXPECT_EQ(type, u"image/png");
}

// Carries parts the library has no model for from one package to another: a chain of workbook,
// data1 and child is read as a tree, then written under a new workbook.
TEST(OpenXmlWriterTest, KeptPartTreesAreWrittenBack) {
  const TOpenXmlNamespaces& ns = Transitional();
  const std::u16string customType = u"http://example.com/custom";
  TMemoryStream first;
  {
    TPackageWriter p(first);
    auto wb = p.CreatePart(u"/xl/workbook.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
    wb->GetStream().Write("<workbook/>", 11);
    auto custom = p.CreatePart(u"/xl/custom/data1.bin", u"application/octet-stream");
    custom->GetStream().Write("ABC", 3);
    auto child = p.CreatePart(u"/xl/custom/child.bin", u"application/octet-stream");
    child->GetStream().Write("D", 1);
    // Targets are relative to the folder of their source part: custom/data1.bin is resolved
    // against /xl/ and child.bin against /xl/custom/.
    p.CreateRelationship(u"", u"xl/workbook.xml", 0, ns.OfficeDocumentRelType, u"rId1");
    p.CreateRelationship(u"/xl/workbook.xml", u"custom/data1.bin", 0, customType, u"rId7");
    p.CreateRelationship(u"/xl/custom/data1.bin", u"child.bin", 0, customType, u"rId1");
    p.Close();
  }
  first.SetPosition(0);
  bool strict = false;
  TOpenXmlReader r(first, true, nullptr, u"k.xlsx", ErrorActionMissingPart, false, true, strict);
  // Only parts linked directly from the workbook are at the top level. The child has the same
  // relationship type but hangs below data1, hence one tree with one child.
  const auto trees = r.GetAllPartsInclusive(u"/xl/workbook.xml", customType);
  ASSERT_EQ(trees.size(), 1u);
  ASSERT_EQ(trees[0]->Children->size(), 1u);

  TMemoryStream second;
  {
    TOpenXmlWriter w(&second, true, ns);
    w.CreatePart(u"/xl/workbook.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
    w.CreateRelationshipFromUri(u"", ns.OfficeDocumentRelType, 1);
    w.WriteStartDocument(u"workbook", false);
    w.WriteEndDocument();
    // The name is taken already, so the kept part gets the next free one.
    w.WritePart(u"/xl/custom/data1.bin", u"application/octet-stream", std::vector<uint8_t>{'x'});
    w.WriteAllParts(u"rId7", u"/xl/workbook.xml", *trees[0]);
    w.Close();
  }
  second.SetPosition(0);
  TOpenXmlReader back(second, true, nullptr, u"k2.xlsx", ErrorActionMissingPart, false, true, strict);
  const auto again = back.GetAllPartsInclusive(u"/xl/workbook.xml", customType);
  ASSERT_EQ(again.size(), 1u);
  // The id has to survive even though the part was renamed, since other content may refer to the
  // part by that id.
  EXPECT_EQ(again[0]->Relationship.Id, u"rId7");
  EXPECT_EQ(std::string(again[0]->Data->begin(), again[0]->Data->end()), "ABC");
  ASSERT_EQ(again[0]->Children->size(), 1u);
  EXPECT_EQ(std::string((*again[0]->Children)[0]->Data->begin(), (*again[0]->Children)[0]->Data->end()), "D");
  std::u16string type;
  // Confirms the rename: data1.bin is occupied by the other part, so the kept bytes are found
  // under data2.bin.
  EXPECT_EQ(back.GetRelationshipData(0, 0, u"", u"/xl/custom/data2.bin", type), (std::vector<uint8_t>{'A', 'B', 'C'}));
}
