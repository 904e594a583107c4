// The package writer's entries, relationship parts and content types, and the package reader.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/Unicode.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/xlsx/PackageReader.h"
#include "sarvex/xlsx/PackageWriter.h"
#include "sarvex/xlsx/ZippyReader.h"
#include "sarvex/xlsx/ZippyWriter.h"
#include "ExceptionText.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

using sarvex::test::WhatOf;

namespace {

// SamplePackage builds a regular package through TPackageWriter, which the tests then inspect
// either as raw zip entries or through TPackageReader. HandMade goes below the package writer and
// fills the zip directly, so that the reader can be given relationship and content-type parts of
// any shape. These constants serve both as input and as expected values.
const std::u16string WorkbookType = u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
const std::u16string DocumentRel = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
const std::u16string ImageRel = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
const std::u16string LinkRel = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

// Reads in blocks until Read returns zero or less, so a short block does not end the loop early
// and only positive counts reach the cast. An empty stream gives an empty string.
std::string ReadAllOf(TStream& s) {
  std::string out;
  char buf[1000];
  for (int32_t n; (n = s.Read(buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

// The stream takes a 32-bit length, so the bytes of one part must fit in that range; the test
// parts are a few characters long.
void WritePart(TPackageWriter& p, std::u16string_view name, std::u16string_view type, const std::string& bytes) {
  auto part = p.CreatePart(name, type);
  part->GetStream().Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// A package with a workbook, two pictures and relationships of each kind.
TMemoryStream SamplePackage() {
  TMemoryStream s;
  TPackageWriter p(s);
  WritePart(p, u"/xl/workbook.xml", WorkbookType, "<workbook/>");
  p.CreateRelationship(u"", u"xl/workbook.xml", 0, DocumentRel, u"rId1");
  // This picture gets no relationship, which lets the reader test check a part that has none of
  // its own.
  WritePart(p, u"/xl/media/image1.png", u"image/png", "png1");
  WritePart(p, u"/xl/media/image2.png", u"image/png", "png2");
  p.CreateRelationship(u"/xl/workbook.xml", u"media/image2.png", 0, ImageRel, u"rId2");
  // Mode 1 marks an external target, which is kept as an address and not resolved to a part. The
  // ampersand tests escaping, and the id rId10 beside rId2 reveals how the reader orders ids.
  p.CreateRelationship(u"/xl/workbook.xml", u"https://example.com/?a=1&b=2", 1, LinkRel, u"rId10");
  // Writes the relationship parts and the content types, which can only be complete once the parts
  // and relationships are known. The stream is returned with its position wherever writing left
  // it, so callers rewind it before reading.
  p.Close();
  return s;
}

// Rewinds and opens the zip afresh on each call, so entries can be asked for in any order. Names
// are zip names, without the leading slash of a part name.
std::string Entry(TMemoryStream& s, std::u16string_view name) {
  s.SetPosition(0);
  TZippyReader r(false);
  r.Open(&s, false);
  return ReadAllOf(*r.GetFile(name));
}

} // namespace

// Parts come in the order they were created, followed by the relationship parts, with the content
// types last.
TEST(PackageWriterTest, EntriesRelationshipsAndContentTypes) {
  TMemoryStream s = SamplePackage();
  s.SetPosition(0);
  TZippyReader r(false);
  r.Open(&s, false);
  std::vector<std::u16string> names;
  for (int32_t i = 0; i < r.Files().Count(); ++i) names.push_back(r.Files()[i].Name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"xl/workbook.xml", u"xl/media/image1.png", u"xl/media/image2.png",
                                                u"_rels/.rels", u"xl/_rels/workbook.xml.rels", u"[Content_Types].xml"}));
  // Method 8 is Deflate and 0 is stored: the XML entries are compressed, while the png is put in
  // as it is.
  EXPECT_EQ(r.Files()[0].Method, 8);
  EXPECT_EQ(r.Files()[1].Method, 0);
  EXPECT_EQ(r.Files()[5].Method, 8);

  // The three escaped bytes are the UTF-8 byte order mark. The last escape ends correctly because
  // the character after it is not a hex digit.
  const std::string bom = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>";
  EXPECT_EQ(Entry(s, u"_rels/.rels"),
            bom + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                  "relationships/officeDocument\" Target=\"xl/workbook.xml\" /></Relationships>");
  // TargetMode is written for the external link only; an internal target goes without it. The
  // ampersand in the address has to appear as an entity.
  EXPECT_EQ(Entry(s, u"xl/_rels/workbook.xml.rels"),
            bom + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                  "relationships/image\" Target=\"media/image2.png\" />"
                  "<Relationship Id=\"rId10\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                  "relationships/hyperlink\" Target=\"https://example.com/?a=1&amp;b=2\" TargetMode=\"External\" />"
                  "</Relationships>");
  // An extension gets one Default however many parts use it, so two pictures give a single png
  // entry. The workbook needs an Override because its type differs from the one that the xml
  // Default would give it.
  EXPECT_EQ(Entry(s, u"[Content_Types].xml"),
            bom + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                  "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\" />"
                  "<Default Extension=\"xml\" ContentType=\"application/xml\" />"
                  "<Default Extension=\"png\" ContentType=\"image/png\" />"
                  "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
                  "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\" /></Types>");
}

// Zip names have no leading slash and part names do, so the helpers convert between the two and
// accept names already in the right form. The relationships path puts _rels before the last
// segment. GetExtension ignores dots in folder names, keeps the letter case and returns the whole
// name when there is no dot.
TEST(PackageWriterTest, NameHelpers) {
  EXPECT_EQ(Uri2ZipFileName(u"/xl/workbook.xml"), u"xl/workbook.xml");
  EXPECT_EQ(Uri2ZipFileName(u"xl/workbook.xml"), u"xl/workbook.xml");
  EXPECT_EQ(MakeAbsolute(u"xl/a.xml"), u"/xl/a.xml");
  EXPECT_EQ(GetRelationsPath(u"/xl/workbook.xml"), u"xl/_rels/workbook.xml.rels");
  EXPECT_EQ(GetRelationsPath(u""), u"_rels/.rels");
  EXPECT_EQ(GetExtension(u"/a.b/c.XML"), u"XML");
  EXPECT_EQ(GetExtension(u"noext"), u"noext");
}

TEST(PackageReaderTest, PartsTypesAndRelationships) {
  TMemoryStream s = SamplePackage();
  s.SetPosition(0);
  TPackageReader p(s);
  EXPECT_EQ(p.GetRelationshipByType(DocumentRel), u"/xl/workbook.xml");
  // The image relationship exists, but it belongs to the workbook. This lookup covers only the
  // package's own relationships and answers with an empty string when it finds none.
  EXPECT_EQ(p.GetRelationshipByType(ImageRel), u"");
  // Part names are matched without regard to case, and content types also without regard to a
  // leading slash.
  EXPECT_TRUE(p.PartExists(u"/xl/media/IMAGE1.png"));
  EXPECT_FALSE(p.PartExists(u"/xl/none.xml"));
  EXPECT_EQ(p.GetContentType(u"/xl/media/image2.PNG"), u"image/png");
  EXPECT_EQ(p.GetContentType(u"xl/WORKBOOK.xml"), WorkbookType);
  // There is no such part in the package. The type comes from the xml Default alone, so an answer
  // here does not prove that a part exists.
  EXPECT_EQ(p.GetContentType(u"/docProps/core.xml"), u"application/xml");
  EXPECT_EQ(WhatOf([&] { p.GetContentType(u"/a.bin"); }),
            "File doesn't have a valid content-type. Part /a.bin: no Default or Override of /[Content_Types].xml gives "
            "its type.");

  auto wb = p.GetPart(u"/xl/workbook.xml");
  EXPECT_EQ(ReadAllOf(wb->GetStream()), "<workbook/>");
  EXPECT_EQ(wb->ContentType(), WorkbookType);
  const auto all = wb->GetAllRelations();
  ASSERT_EQ(all.size(), 2u);
  // Ids are ordered as text, where rId10 comes before rId2 because 1 sorts before 2. Callers must
  // not expect numeric order or the order of writing.
  EXPECT_EQ(all[0].Id, u"rId10");
  EXPECT_EQ(all[0].TargetMode, 1);
  EXPECT_EQ(all[0].Target, u"https://example.com/?a=1&b=2");
  EXPECT_EQ(wb->GetRelationship(u"rId2").TargetMode, 0);
  EXPECT_EQ(wb->GetRelationshipsByType(ImageRel).size(), 1u);
  // An unknown id throws, while a part without relationships gives an empty set. A missing part
  // throws as well, so use PartExists to ask first.
  EXPECT_THROW(wb->GetRelationship(u"rId3"), std::out_of_range);
  EXPECT_TRUE(p.GetRelations(u"/xl/media/image1.png").Items().empty());
  EXPECT_THROW(p.GetPart(u"/xl/none.xml"), std::out_of_range);
}

namespace {
// A package whose relationship and content-type parts are given as text.
TMemoryStream HandMade(const std::string& rels, const std::string& types) {
  // Unlike SamplePackage, this returns the stream already rewound.
  TMemoryStream s;
  TZippyWriter w;
  w.CreateZip(&s, false);
  const auto add = [&](std::u16string_view name, const std::string& bytes) {
    w.Add(name, -1).Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  };
  add(u"xl/workbook.xml", "<w/>");
  add(u"_rels/.rels", rels);
  // An empty text leaves the entry out altogether, which is how a package without content types is
  // made.
  if (!types.empty()) add(u"[Content_Types].xml", types);
  w.Close();
  s.SetPosition(0);
  return s;
}
} // namespace

// The input has three relationship elements, but the one without an Id is passed over, leaving
// two. It shares type t with rId1, so the lookup by type would also show if it had been kept. The
// Override matches the part despite its letter case and missing slash.
TEST(PackageReaderTest, ToleratesPrefixesCaseAndMissingIds) {
  TMemoryStream s = HandMade(
      "<p:Relationships xmlns:p=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<p:Relationship Target=\"ignored\" Type=\"t\"/>"
      "<p:Relationship Id=\"rId1\" Type=\"t\" Target=\"xl/workbook.xml\"></p:Relationship>"
      "<p:Relationship Id=\"rId2\" Type=\"u\" Target=\"x\"/></p:Relationships>",
      "<Types><Override PartName=\"XL/Workbook.XML\" ContentType=\"T\"/></Types>");
  TPackageReader p(s);
  const auto& rels = p.GetRelations(u"");
  ASSERT_EQ(rels.Items().size(), 2u);
  EXPECT_EQ(p.GetRelationshipByType(u"t"), u"/xl/workbook.xml");
  EXPECT_EQ(p.GetPart(u"/xl/workbook.xml")->ContentType(), u"T");
}

// In each case one of the two parts is bad and the other is valid, so the expected message can
// only come from the bad one. Names that differ only in case count as repeated, and the message
// quotes the second spelling.
TEST(PackageReaderTest, MalformedPartsAreRefused) {
  struct TCase {
    const char* What;
    std::string Rels, Types, Error;
  };
  const std::string okTypes = "<Types><Default Extension=\"xml\" ContentType=\"x\"/></Types>";
  const std::string okRels = "<Relationships/>";
  const TCase cases[] = {
      {"wrong relationships root", "<Other/>", okTypes, "Invalid file. Part /_rels/.rels: its root element is not <Relationships>."},
      {"wrong relationship child", "<Relationships><X/></Relationships>", okTypes,
       "Invalid file. Part /_rels/.rels: it holds an element <X> that is no <Relationship>."},
      {"repeated id", "<Relationships><Relationship Id=\"a\"/><Relationship Id=\"a\"/></Relationships>", okTypes,
       "Invalid file. Part /_rels/.rels: the relationship id \"a\" is given twice."},
      {"repeated extension", okRels,
       "<Types><Default Extension=\"xml\" ContentType=\"x\"/><Default Extension=\"XML\" ContentType=\"y\"/></Types>",
       "Invalid file. Part /[Content_Types].xml: the extension \"XML\" is given twice."},
      {"repeated part", okRels,
       "<Types><Override PartName=\"/a.xml\" ContentType=\"x\"/><Override PartName=\"/A.xml\" ContentType=\"y\"/>"
       "</Types>",
       "Invalid file. Part /[Content_Types].xml: the part \"/A.xml\" is given twice."},
      {"unfinished relationships", "<Relationships><Relationship Id=\"a\"/>", okTypes,
       "Invalid file. Part /_rels/.rels: the part ends inside an element."},
      {"wrong types root", okRels, "<Typo/>", "Invalid file. Part /[Content_Types].xml: its root element is not <Types>."},
      {"wrong types child", okRels, "<Types><Else/></Types>",
       "Invalid file. Part /[Content_Types].xml: it holds an element <Else> that is neither <Default> nor <Override>."},
      {"no content types", okRels, "",
       "Error reading Excel records. File invalid. The package: it has no part [Content_Types].xml to name the types "
       "of its parts."},
      {"document type", "<!DOCTYPE r [<!ENTITY e SYSTEM \"http://example.com/\">]><Relationships/>", okTypes,
       "Invalid XML file. Part /_rels/.rels."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TMemoryStream s = HandMade(c.Rels, c.Types);
    // Built outside WhatOf, so it must succeed even for these packages: the errors are expected
    // from the calls below, not from opening.
    TPackageReader p(s);
    // Between them the two calls need both the content types and the package relationships.
    // Whichever meets the bad part first throws and ends the body, and its text is compared.
    EXPECT_EQ(WhatOf([&] {
                p.GetPart(u"/xl/workbook.xml");
                p.GetRelations(u"");
              }),
              c.Error);
  }
  // The parentheses matter: they make a hundred bytes of x, whereas braces would make a list of
  // two. Here opening itself has to fail, so the reader is built inside WhatOf.
  TMemoryStream notZip(std::vector<uint8_t>(100, 'x'));
  EXPECT_EQ(WhatOf([&] { TPackageReader p(notZip); }), "Invalid zip file.");
}
