// Document properties, custom XML items, custom data stores and the package and workbook parts
// no reader understands: read from a package, then written back by a save.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ExceptionText.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/core/XmlWriter.h"
#include "sarvex/workbook/CustomDataStorage.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xls/FileProps.h"
#include "sarvex/xlsx/PackageReader.h"
#include "sarvex/xlsx/PackageWriter.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"
#include "XlsxBytes.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using sarvex::test::WhatOf;

namespace {

// Passing false selects the namespace set that the packages in these tests are written with.
// Relationship types and the main namespace are taken from it, so the parts built here and the
// types looked up after a save agree.
const TOpenXmlNamespaces& XlsxPartsReaderNs() { return TOpenXmlNamespaces::GetNamespaces(false); }
std::string U8(std::u16string_view s) { return morvaine::runtime::Utf16ToUtf8(s); }

// The same URI is bound to the vt prefix in the XML built below and handed to the save of the
// custom properties, so what is read and what is written use one namespace.
constexpr const char* Vt = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
constexpr const char* XmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// A package built part by part; the workbook part is always there.
class TTestPackage {
public:
  TTestPackage() : FWriter(std::make_unique<TPackageWriter>(FBytes)) {
    // The workbook part goes in before anything a test adds, because the custom XML, data store
    // and workbook-level parts hang on relationships whose source is /xl/workbook.xml.
    Part(u"/xl/workbook.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
         "<workbook xmlns=\"" + U8(XlsxPartsReaderNs().MainNamespace) + "\"><sheets/></workbook>");
    // An empty source means the relationship belongs to the package itself and not to a part. This
    // takes the id rId1 at package level, so tests that add package relationships start from rId2.
    Rel(u"", u"xl/workbook.xml", XlsxPartsReaderNs().OfficeDocumentRelType, u"rId1");
  }
  // Writes one complete part. The size is taken from the string and not from a terminator, so
  // binary content goes through unchanged, and the part object is released on return, before the
  // next part is created.
  void Part(std::u16string_view name, std::u16string_view type, const std::string& bytes) {
    auto part = FWriter->CreatePart(name, type);
    part->GetStream().Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  // Neither the source nor the target has to exist as a part: the missing-part test depends on
  // being able to write a dangling relationship. Mode 0 is a target inside the package, and mode 1
  // an outside link such as a web address.
  void Rel(std::u16string_view source, std::u16string_view target, std::u16string_view type, std::u16string_view id,
           int32_t mode = 0) {
    FWriter->CreateRelationship(source, target, mode, type, id);
  }
  // Call this once, after the last part and relationship. Closing the writer has to come before
  // the rewind, since the package is complete only then, and the rewind lets a reader start at
  // byte 0. The stream returned is a member, so this object must outlive any reader using it.
  TMemoryStream& Finish() {
    FWriter->Close();
    FBytes.SetPosition(0);
    return FBytes;
  }

private:
  // Keep this declared before the writer. Members are built in declaration order and destroyed in
  // reverse, so the stream exists when the constructor hands it to the writer and is still there
  // when the writer goes away.
  TMemoryStream FBytes;
  std::unique_ptr<TPackageWriter> FWriter;
};

// Holds what one load produces. It can be passed to a second load, which the first test uses to
// check that old property values are replaced and not merged.
struct TLoaded {
  TFileProps Props;
  TWorkbookGlobals Globals;
};

// Runs the readers of document properties and kept parts, in the loading order.
void Load(TMemoryStream& package, TLoaded& into, bool tolerant = false) {
  bool strict = false;
  // The name p.xlsx is no file on disk; it only serves as the name quoted in error texts. With
  // tolerant false, a relationship to an absent custom XML item makes the load throw; with true
  // the load goes on.
  TOpenXmlReader reader(package, true, nullptr, u"p.xlsx", ErrorActionMissingPart, tolerant, true, strict);
  TXlsxRecordLoader loader(reader, nullptr, nullptr);
  loader.ReadCoreFileProperties(into.Props);
  loader.ReadExtendedFileProperties(into.Props);
  loader.ReadCustomFileProperties(into.Props);
  loader.ReadCustomXMLData(*into.Globals.CustomXMLData);
  loader.ReadCustomData(*into.Globals.CustomData);
  loader.ReadUserCustomization(into.Globals);
  loader.ReadWebAddinTaskPanes(into.Globals);
  // Unknown parts come last, after the readers that handle parts of their own. The round-trip test
  // counts on custom XML items, data stores and the calculation chain not turning up among the
  // unknown ones.
  loader.ReadUnknownParts(into.Globals);
}

// The root makes the custom-properties namespace the default and binds vt, so a caller's fragment
// can write plain property elements and vt: values without declaring anything.
std::string CustomProps(const std::string& properties) {
  return std::string(XmlDecl) +
         "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" xmlns:vt=\"" +
         Vt + "\">" + properties + "</Properties>";
}

// The part name and the id rId4 are fixed, so use this at most once per package and keep rId4 free
// among its package-level relationships.
void AddCustomProps(TTestPackage& p, const std::string& properties) {
  p.Part(u"/docProps/custom.xml", u"application/vnd.openxmlformats-officedocument.custom-properties+xml",
         CustomProps(properties));
  p.Rel(u"", u"docProps/custom.xml", XlsxPartsReaderNs().CustomPropertiesRelType, u"rId4");
}

} // namespace

TEST(XlsxPartsReaderTest, CoreAndExtendedProperties) {
  TTestPackage p;
  // The title appears twice to check that the later element wins, and its &amp; has to come back
  // as a plain ampersand. The unknown element in the middle must not stop the elements after it
  // from being read.
  p.Part(u"/docProps/core.xml", u"application/vnd.openxmlformats-package.core-properties+xml",
         std::string(XmlDecl) +
             "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
             "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
             "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
             "<dc:title>Old</dc:title><dc:title>Budget &amp; plan</dc:title><dc:creator>Ann</dc:creator>"
             "<cp:lastModifiedBy>Bo</cp:lastModifiedBy><cp:revision>7</cp:revision><cp:unknown>x</cp:unknown>"
             "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2020-01-02T03:04:05Z</dcterms:created>"
             "<dc:category>not core</dc:category><cp:category>Cat</cp:category></cp:coreProperties>");
  p.Rel(u"", u"docProps/core.xml", OpenXmlNs::CorePropertiesRelType, u"rId2");
  p.Part(u"/docProps/app.xml", u"application/vnd.openxmlformats-officedocument.extended-properties+xml",
         std::string(XmlDecl) +
             "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
             "xmlns:vt=\"" + Vt + "\"><Application>X</Application><DocSecurity>0</DocSecurity>"
             "<TitlesOfParts><vt:vector size=\"1\" baseType=\"lpstr\"><vt:lpstr>S</vt:lpstr></vt:vector></TitlesOfParts>"
             "<Company>Co</Company><Manager>Mgr</Manager></Properties>");
  p.Rel(u"", u"docProps/app.xml", XlsxPartsReaderNs().ExtendedPropertiesRelType, u"rId3");
  TLoaded loaded;
  Load(p.Finish(), loaded);
  const TCoreFileProps& core = *loaded.Props.Core;
  EXPECT_EQ(core.Title, u"Budget & plan"); // the later one
  EXPECT_EQ(core.Creator, u"Ann");
  EXPECT_EQ(core.LastModifiedBy, u"Bo");
  EXPECT_EQ(core.Revision, u"7");
  EXPECT_EQ(core.Created, u"2020-01-02T03:04:05Z");
  EXPECT_EQ(core.Category, u"Cat");
  // The application name is stored with the core properties although it comes from app.xml, so
  // this value depends on the extended reader having run after the core one.
  EXPECT_EQ(core.ApplicationName, u"X");
  EXPECT_FALSE(core.KeepCreationTime || core.KeepApplicationName || core.KeepLastModifiedBy);
  EXPECT_EQ(loaded.Props.Extended->Company, u"Co");
  EXPECT_EQ(loaded.Props.Extended->Manager, u"Mgr");
  // Template is not in app.xml at all; an element that is absent leaves an empty string.
  EXPECT_TRUE(loaded.Props.Extended->Template.empty());
  ASSERT_TRUE(loaded.Props.Custom);
  // This package has no custom.xml, yet the Custom object must exist, so callers can ask it for
  // properties without a null check.
  EXPECT_FALSE(loaded.Props.Custom->HasProps());

  // A package without property parts leaves empty members, replacing what was there.
  TTestPackage bare;
  Load(bare.Finish(), loaded);
  ASSERT_TRUE(loaded.Props.Core && loaded.Props.Extended && loaded.Props.Custom);
  EXPECT_TRUE(loaded.Props.Core->Title.empty());
  EXPECT_TRUE(loaded.Props.Extended->Company.empty());
}

TEST(XlsxPartsReaderTest, CustomPropertyValues) {
  TTestPackage p;
  // Each property covers one case: a plain string, a value in the other (purl.oclc.org) types
  // namespace, a string type with its own name, a missing pid, a vector, no value at all, a
  // foreign element, and two values in one property. The List pid of 2 comes after NoPid on
  // purpose, so that an id handed out too early would collide with it.
  AddCustomProps(
      p, "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"5\" name=\"Client\"><vt:lpwstr>abc</vt:lpwstr></property>"
         "<property pid=\"6\" name=\"Count\"><i4 xmlns=\"http://purl.oclc.org/ooxml/officeDocument/docPropsVTypes\">12</i4></property>"
         "<property pid=\"7\" name=\"Short\"><vt:lpstr>s&amp;t</vt:lpstr></property>"
         "<property name=\"NoPid\"><vt:bool>true</vt:bool></property>"
         "<property pid=\"2\" name=\"List\"><vt:vector size=\"2\" baseType=\"lpwstr\"><vt:lpwstr>a</vt:lpwstr>"
         "<vt:lpwstr>b</vt:lpwstr></vt:vector></property>"
         "<property pid=\"9\" name=\"Empty\"/>"
         "<property pid=\"10\" name=\"Other\"><x:v xmlns:x=\"urn:x\">1</x:v></property>"
         "<property pid=\"11\" name=\"Twice\"><vt:r8>1.5</vt:r8><vt:filetime>2020-01-01T00:00:00Z</vt:filetime></property>");
  TLoaded loaded;
  Load(p.Finish(), loaded);
  const TCustomFileProps& custom = *loaded.Props.Custom;
  // Kind is 0 for lpwstr, 2 for i4, 3 for bool, 4 for filetime and 5 for anything else here. For
  // kind 5 the element's local name is kept in Extra, and Xml tells whether the value is held as
  // markup or as plain text.
  struct Case {
    const char16_t* Name;
    int32_t Id;
    int32_t Kind;
    const char16_t* TypeName;
    bool Xml;
  };
  // NoPid expects 3: counting up from 2, the number 2 belongs to List and 3 is the first one free.
  // Short and List are both kind 5, but lpstr holds plain text while the vector must stay markup.
  // Twice has kind 4 because its filetime follows the r8 and replaces it.
  const Case cases[] = {
      {u"Client", 5, 0, u"", false}, {u"Count", 6, 2, u"", false},       {u"Short", 7, 5, u"lpstr", false},
      {u"NoPid", 3, 3, u"", false},  {u"List", 2, 5, u"vector", true},    {u"Other", 10, 5, u"v", true},
      {u"Twice", 11, 4, u"", false},
  };
  for (const Case& c : cases) {
    const TDocumentCustomProperty prop = custom.GetProperty(c.Name);
    EXPECT_EQ(prop.Name, c.Name);
    EXPECT_EQ(prop.PropertyId, c.Id) << U8(c.Name);
    EXPECT_EQ(prop.ValueKind, c.Kind) << U8(c.Name);
    EXPECT_EQ(prop.Extra, c.TypeName) << U8(c.Name);
    EXPECT_EQ(prop.ValueIsXml, c.Xml) << U8(c.Name);
    // Only Client spells out its fmtid in the XML; the others must get the user-defined one by
    // default.
    EXPECT_EQ(prop.FormatId, TCustomFileProps::UserDefinedFmtId);
  }
  EXPECT_EQ(custom.GetProperty(u"Client").Value, u"abc");
  EXPECT_EQ(custom.GetProperty(u"Short").Value, u"s&t");
  EXPECT_EQ(custom.GetProperty(u"Twice").Value, u"2020-01-01T00:00:00Z");
  // Asking for a name that is not there gives a property with an empty name and does not throw,
  // which is how the dropped Empty property is recognised.
  EXPECT_EQ(custom.GetProperty(u"Empty").Name, u"");
  // Eight properties were written and the one without a value is not stored, which leaves seven.
  EXPECT_EQ(custom.AllProperties().size(), 7u);

  // Saved again, the vector comes back as it was and every id is a valid one.
  TMemoryStream out;
  {
    TXmlWriter xml(out, false);
    xml.WriteStartElement(u"Properties");
    // Save writes vt: elements, so the prefix is bound here on the root around them, to the same
    // URI that is passed to Save.
    xml.WriteAttributeString(u"xmlns", u"vt", u"", morvaine::runtime::Utf8ToUtf16(Vt));
    custom.Save(xml, morvaine::runtime::Utf8ToUtf16(Vt));
    xml.WriteEndElement();
    // The flush must come before the memory is read below, otherwise text still held by the writer
    // could be missing from it.
    xml.Flush();
  }
  const std::string text(out.Memory().begin(), out.Memory().end());
  // The first search stops right after the vector's name and the next one resumes at its size
  // attribute, so whatever the writer puts between them, such as a namespace declaration, does not
  // matter.
  EXPECT_NE(text.find("<property name=\"List\" pid=\"2\" fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\"><vt:vector "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" size=\"2\" baseType=\"lpwstr\"><vt:lpwstr>a</vt:lpwstr><vt:lpwstr>b</vt:lpwstr></vt:vector>"
                      "</property>"),
            std::string::npos);
  // The id given to the property without a pid is saved with it, so it is the same number that was
  // reported after the read.
  EXPECT_NE(text.find("<property name=\"NoPid\" pid=\"3\""), std::string::npos);
}

TEST(XlsxPartsReaderTest, CustomXmlItemsAndDataStores) {
  TTestPackage p;
  const std::string wb = "/xl/workbook.xml";
  const std::string item1 = "<?xml version=\"1.0\" encoding=\"utf-16\"?>";
  p.Part(u"/customXml/item1.xml", u"application/xml", "<b:Sources xmlns:b=\"urn:b\"/>");
  // The first item gets two property parts and item3 gets none, which checks that a list of any
  // length is kept. Only this one carries an item id and a schema.
  p.Part(u"/customXml/itemProps1.xml", u"application/vnd.openxmlformats-officedocument.customXmlProperties+xml",
         std::string(XmlDecl) + "<ds:datastoreItem ds:itemID=\"{AAAAAAAA-1111-2222-3333-444444444444}\" "
                                "xmlns:ds=\"http://schemas.openxmlformats.org/officeDocument/2006/customXml\">"
                                "<ds:schemaRefs><ds:schemaRef ds:uri=\"urn:b\"/></ds:schemaRefs></ds:datastoreItem>");
  p.Part(u"/customXml/itemProps2.xml", u"application/vnd.openxmlformats-officedocument.customXmlProperties+xml",
         std::string(XmlDecl) + "<second/>");
  p.Part(u"/customXml/item3.xml", u"application/xml", "<c/>");
  // Targets are relative to the folder of the source part: from /xl/workbook.xml,
  // ../customXml/item1.xml leads to /customXml/item1.xml, the full name expected below.
  p.Rel(u"/xl/workbook.xml", u"../customXml/item1.xml", XlsxPartsReaderNs().CustomXmlRelType, u"rId7");
  p.Rel(u"/xl/workbook.xml", u"../customXml/item3.xml", XlsxPartsReaderNs().CustomXmlRelType, u"rId8");
  // A custom XML item is reached from the workbook and its property parts from the item. Data
  // stores run the other way round: the workbook points at the properties part, and that one
  // points at the binary items.
  p.Rel(u"/customXml/item1.xml", u"itemProps1.xml", XlsxPartsReaderNs().CustomXmlPropsRelType, u"rId1");
  p.Rel(u"/customXml/item1.xml", u"itemProps2.xml", XlsxPartsReaderNs().CustomXmlPropsRelType, u"rId2");
  const std::u16string customData = u"http://schemas.microsoft.com/office/2007/relationships/customData";
  p.Part(u"/customData/itemProps1.xml", u"application/vnd.ms-excel.customDataProperties+xml", "<props/>");
  // The length is given explicitly so that the string holds exactly these raw bytes, whatever
  // their values.
  p.Part(u"/customData/item1.bin", u"application/vnd.ms-excel.customData", std::string("\x01\x02", 2));
  p.Part(u"/customData/item2.bin", u"application/vnd.ms-excel.customData", std::string("\x03", 1));
  p.Rel(u"/xl/workbook.xml", u"../customData/itemProps1.xml",
        u"http://schemas.microsoft.com/office/2007/relationships/customDataProps", u"rId9");
  p.Rel(u"/customData/itemProps1.xml", u"item1.bin", customData, u"rId1");
  p.Rel(u"/customData/itemProps1.xml", u"item2.bin", customData, u"rId2");
  TLoaded loaded;
  Load(p.Finish(), loaded);

  const TCustomDataStorageList& items = *loaded.Globals.CustomXMLData;
  ASSERT_EQ(items.Get_Count(), 2);
  EXPECT_EQ(items.GetItems(0).PartName, u"/customXml/item1.xml");
  ASSERT_EQ(items.GetItems(0).Props.size(), 2u);
  // The XML of a property part is parsed and written out again, not kept as bytes: the declaration
  // is gone and the empty element has gained a space before its slash.
  EXPECT_EQ(items.GetItems(0).Props[1]->Xml, u"<second />");
  EXPECT_EQ(items.GetItems(0).Props[0]->PartName, u"/customXml/itemProps1.xml");
  const TCustomXmlPart part = items.GetItems(0).ToCustomXmlPart();
  // The id comes from the itemID attribute of the first property part. It is held as bytes, so the
  // letter case of the source is lost and the text form comes out in lower case.
  EXPECT_EQ(GuidToStringB(GuidFromBytes(part.Id)), u"{aaaaaaaa-1111-2222-3333-444444444444}");
  EXPECT_EQ(part.Get_Schemas(), std::vector<std::u16string>{u"urn:b"});
  EXPECT_TRUE(items.GetItems(1).Props.empty());

  const TCustomDataStorageList& stores = *loaded.Globals.CustomData;
  // There is a single store, for the one properties part; the two binary parts below it are its
  // Props, in relationship order, with their bytes and content type.
  ASSERT_EQ(stores.Get_Count(), 1);
  ASSERT_EQ(stores.GetItems(0).Props.size(), 2u);
  EXPECT_EQ(stores.GetItems(0).Props[0]->Data, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(stores.GetItems(0).Props[1]->ContentType, u"application/vnd.ms-excel.customData");
}

TEST(XlsxPartsReaderTest, MissingKeptPartsFollowTheMissingPartRule) {
  const auto package = [](TTestPackage& p) {
    // Neither of these two targets is ever created as a part, so both relationships dangle.
    p.Rel(u"/xl/workbook.xml", u"../customXml/item1.xml", XlsxPartsReaderNs().CustomXmlRelType, u"rId7");
    p.Rel(u"", u"unknown/gone.xml", u"urn:some-type", u"rId9");
  };
  TTestPackage strict;
  package(strict);
  TLoaded loaded;
  // The message names the custom XML item and not gone.xml, because custom XML is read before the
  // unknown parts and the first failure ends the load.
  EXPECT_EQ(WhatOf([&] { Load(strict.Finish(), loaded); }),
            "The file \"p.xlsx\" doesn't contain the part \"/customXml/item1.xml\".");
  TTestPackage tolerant;
  package(tolerant);
  TLoaded kept;
  Load(tolerant.Finish(), kept, true);
  // The two kinds of missing part end differently in tolerant mode: the custom XML item is dropped
  // from its list, while the unknown relationship still leaves an entry.
  EXPECT_EQ(kept.Globals.CustomXMLData->Get_Count(), 0);
  ASSERT_EQ(kept.Globals.UnknownParts.size(), 1u);
}

namespace {

// The built-in writer, moving what a read kept into the workbook first.
class TKeptPartsWriter : public IXlsxWriterFactory {
public:
  // Not owned. It must be set before the save and stay alive during it. SaveAsXlsx is const but
  // still changes what this points at: the swaps take the kept parts away, so one loaded set
  // serves one save.
  TLoaded* From = nullptr;
  void SaveAsXlsx(TXlsFile& file, TWorkbook& workbook, TFileProps& properties, TStream& target, bool macros,
                  bool isTemplate) const override {
    TWorkbookGlobals& g = *workbook.Globals;
    // Custom XML items are copied and appended instead of swapped, because the workbook may
    // already hold items added through the API, and a swap would take those out. Each property
    // part is copied as well, so the two lists share nothing.
    for (const auto& item : *From->Globals.CustomXMLData) {
      auto copy = std::make_unique<TCustomDataStorage>(item->PartName, item->Data);
      for (const auto& prop : item->Props) copy->Props.push_back(std::make_unique<TCustomDataStorageProp>(*prop));
      g.CustomXMLData->Add(std::move(copy));
    }
    std::swap(g.CustomData, From->Globals.CustomData);
    std::swap(g.UnknownParts, From->Globals.UnknownParts);
    std::swap(g.UnknownWorkbookParts, From->Globals.UnknownWorkbookParts);
    std::swap(g.WebAddinTaskPanes, From->Globals.WebAddinTaskPanes);
    // The built-in writer must run last, since it can only write the kept parts that are in the
    // globals by then.
    BuiltInXlsxWriter().SaveAsXlsx(file, workbook, properties, target, macros, isTemplate);
  }
};

using sarvex::test::PartText;

} // namespace

TEST(XlsxPartsReaderTest, KeptPartsAreWrittenBack) {
  TTestPackage p;
  // The items are numbered 1 and 3, with a gap, so the test can tell the largest number plus one
  // (4) from the first free number (2) or the count plus one (3).
  p.Part(u"/customXml/item1.xml", u"application/xml", "<a/>");
  // The declaration, the line break and the two-byte character are there to check that item data
  // comes back byte for byte.
  p.Part(u"/customXml/item3.xml", u"application/xml", "<?xml version=\"1.0\"?>\r\n<b>\xc3\xa9</b>");
  p.Part(u"/customXml/itemProps3.xml", u"application/vnd.openxmlformats-officedocument.customXmlProperties+xml",
         std::string(XmlDecl) + "<ds:datastoreItem ds:itemID=\"{AAAAAAAA-1111-2222-3333-444444444444}\" "
                                "xmlns:ds=\"http://schemas.openxmlformats.org/officeDocument/2006/customXml\"/>");
  p.Rel(u"/xl/workbook.xml", u"../customXml/item1.xml", XlsxPartsReaderNs().CustomXmlRelType, u"rId7");
  p.Rel(u"/xl/workbook.xml", u"../customXml/item3.xml", XlsxPartsReaderNs().CustomXmlRelType, u"rId8");
  p.Rel(u"/customXml/item3.xml", u"itemProps3.xml", XlsxPartsReaderNs().CustomXmlPropsRelType, u"rId1");
  const std::u16string customData = u"http://schemas.microsoft.com/office/2007/relationships/customData";
  p.Part(u"/customData/itemProps1.xml", u"application/vnd.ms-excel.customDataProperties+xml", "<props/>");
  p.Part(u"/customData/item1.bin", u"application/vnd.ms-excel.customData", "one");
  p.Part(u"/customData/item2.bin", u"application/vnd.ms-excel.customData", "two");
  p.Rel(u"/xl/workbook.xml", u"../customData/itemProps1.xml",
        u"http://schemas.microsoft.com/office/2007/relationships/customDataProps", u"rId9");
  p.Rel(u"/customData/itemProps1.xml", u"item1.bin", customData, u"rId1");
  p.Rel(u"/customData/itemProps1.xml", u"item2.bin", customData, u"rId2");
  // Cell metadata with rich values below it, the calculation chain, an unknown package part with
  // a child and an outside link, and a thumbnail.
  p.Part(u"/xl/metadata.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheetMetadata+xml", "<metadata/>");
  p.Rel(u"/xl/workbook.xml", u"metadata.xml",
        u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sheetMetadata", u"rId10");
  p.Part(u"/xl/richData/rdrichvalue.xml", u"application/vnd.ms-excel.rdrichvalue+xml", "<rvData/>");
  p.Rel(u"/xl/workbook.xml", u"richData/rdrichvalue.xml",
        u"http://schemas.microsoft.com/office/2017/06/relationships/rdRichValue", u"rId11");
  // The calculation chain is expected to be left out: it is not counted among the unknown workbook
  // parts after the load, and it is not in the saved package.
  p.Part(u"/xl/calcChain.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml", "<calcChain/>");
  p.Rel(u"/xl/workbook.xml", u"calcChain.xml",
        u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain", u"rId12");
  p.Part(u"/extra/root.xml", u"application/x-root", "<root/>");
  p.Part(u"/extra/child.bin", u"application/octet-stream", "child");
  p.Rel(u"", u"extra/root.xml", u"urn:root-type", u"rId5");
  p.Rel(u"/extra/root.xml", u"child.bin", u"urn:child-type", u"rId1");
  p.Rel(u"/extra/root.xml", u"https://example.com/", u"urn:link-type", u"rId2", 1);
  // A second unknown part shares the child and points back to the first one.
  p.Part(u"/extra/other.xml", u"application/x-other", "<other/>");
  p.Rel(u"", u"extra/other.xml", u"urn:other-type", u"rId7");
  p.Rel(u"/extra/other.xml", u"child.bin", u"urn:child-type", u"rId1");
  p.Rel(u"/extra/other.xml", u"root.xml", u"urn:back-type", u"rId2");
  p.Part(u"/docProps/thumbnail.jpeg", u"image/jpeg", "jpeg");
  p.Rel(u"", u"docProps/thumbnail.jpeg", XlsxPartsReaderNs().ThumbnailRelType, u"rId6");
  TLoaded loaded;
  Load(p.Finish(), loaded);
  // The two workbook parts are the metadata and the rich values. At package level the two are
  // root.xml and other.xml; child.bin is reached through them and is not counted by itself, nor is
  // the thumbnail.
  ASSERT_EQ(loaded.Globals.UnknownWorkbookParts.size(), 2u);
  ASSERT_EQ(loaded.Globals.UnknownParts.size(), 2u);

  TXlsFile xls;
  xls.NewFile(1);
  // One item made through the API comes after the kept ones, numbered past the largest kept number.
  TGuid id = NewGuid();
  // This happens before the save, while the kept items join the list only inside the writer. The
  // new item therefore stands first in the list although it gets the highest part number.
  xls.AddCustomXmlPart(TCustomXmlPart::Create(GuidToBytes(id), u"<new/>", std::vector<std::u16string>{u"urn:n"}));
  TKeptPartsWriter writer;
  writer.From = &loaded;
  xls.XlsxWriter = &writer;
  TMemoryStream saved;
  xls.Save(saved, TFileFormats::Xlsx);
  // The save leaves the position at the end of what it wrote, so rewind before opening the package
  // for checking.
  saved.SetPosition(0);
  TPackageReader out(saved);

  EXPECT_EQ(PartText(out, u"/customXml/item1.xml"), "<a/>");
  EXPECT_EQ(PartText(out, u"/customXml/item3.xml"), "<?xml version=\"1.0\"?>\r\n<b>\xc3\xa9</b>");
  // Numbers 1 and 3 belong to kept items, which keep their names, so the new item becomes item4
  // and its property part takes the same number.
  EXPECT_EQ(PartText(out, u"/customXml/item4.xml"), "<new/>");
  EXPECT_NE(PartText(out, u"/customXml/itemProps4.xml").find("ds:uri=\"urn:n\""), std::string::npos);
  // Unlike the item itself, the property part is written anew: it gains a byte order mark and a
  // fresh declaration, and the namespace declaration now stands before the itemID.
  EXPECT_EQ(PartText(out, u"/customXml/itemProps3.xml"),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><ds:datastoreItem "
            "xmlns:ds=\"http://schemas.openxmlformats.org/officeDocument/2006/customXml\" "
            "ds:itemID=\"{AAAAAAAA-1111-2222-3333-444444444444}\" />");
  std::vector<std::u16string> itemTargets;
  for (const auto& rel : out.GetRelationshipsByType(u"/xl/workbook.xml", XlsxPartsReaderNs().CustomXmlRelType))
    itemTargets.push_back(rel.Id + u" " + rel.Target);
  // One sheet, no external link: the items take numbers 7, 8 and 9 in list order (the new one was
  // there before the kept ones were put in), the data store 10.
  EXPECT_EQ(itemTargets, (std::vector<std::u16string>{u"flId7 ../customXml/item4.xml", u"flId8 ../customXml/item1.xml",
                                                      u"flId9 ../customXml/item3.xml"}));
  EXPECT_EQ(out.GetRelationshipsByType(u"/xl/workbook.xml",
                                       u"http://schemas.microsoft.com/office/2007/relationships/customDataProps")
                .front()
                .Id,
            u"flId10");
  // Ids are counted separately for each source part, so the children of the data store start again
  // at 1 even though the store itself has number 10 in the workbook.
  const auto data = out.GetRelationshipsByType(u"/customData/itemProps1.xml", customData);
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0].Id, u"flId1");
  EXPECT_EQ(data[1].Id, u"flId2");
  EXPECT_EQ(PartText(out, u"/customData/item2.bin"), "two");

  EXPECT_EQ(PartText(out, u"/xl/metadata.xml"), "<metadata/>");
  EXPECT_EQ(PartText(out, u"/xl/richData/rdrichvalue.xml"), "<rvData/>");
  EXPECT_EQ(out.GetContentType(u"/xl/richData/rdrichvalue.xml"), u"application/vnd.ms-excel.rdrichvalue+xml");
  EXPECT_FALSE(out.PartExists(u"/xl/calcChain.xml"));
  EXPECT_FALSE(out.PartExists(u"/docProps/thumbnail.jpeg"));
  EXPECT_EQ(PartText(out, u"/extra/child.bin"), "child");
  const auto links = out.GetRelationshipsByType(u"/extra/root.xml", u"urn:link-type");
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].TargetMode, 1);
  // An outside link must keep both its mode and its address; it is not a part, so nothing is
  // written for it besides the relationship.
  EXPECT_EQ(links[0].Target, u"https://example.com/");
  // Shared and cyclic parts are written once, each relationship pointing at the one copy.
  EXPECT_FALSE(out.PartExists(u"/extra/child2.bin") || out.PartExists(u"/extra/root2.xml"));
  // The targets are relative again, and both parts lie in /extra, so the bare file name is enough.
  EXPECT_EQ(out.GetRelationshipsByType(u"/extra/other.xml", u"urn:child-type").at(0).Target, u"child.bin");
  EXPECT_EQ(out.GetRelationshipsByType(u"/extra/other.xml", u"urn:back-type").at(0).Target, u"root.xml");
}

TEST(XlsxPartsReaderTest, CustomXmlPartsThroughTheApi) {
  TXlsFile xls;
  xls.NewFile(1);
  EXPECT_EQ(xls.Get_CustomXmlPartCount(), 0);
  const TGuid id = NewGuid();
  // The declaration says utf-16 and the text has a non-ASCII letter; the string has to come back
  // unchanged, declaration included.
  xls.AddCustomXmlPart(
      TCustomXmlPart::Create(GuidToBytes(id), u"<?xml version=\"1.0\" encoding=\"utf-16\"?><r>\u00e9</r>", {}));
  xls.AddCustomXmlPart(TCustomXmlPart::Create(GuidToBytes(NewGuid()), u"<s/>", {}));
  ASSERT_EQ(xls.Get_CustomXmlPartCount(), 2);
  // Indexes start at 1 here, unlike those of the internal lists, which start at 0.
  const TCustomXmlPart first = xls.GetCustomXmlPart(1);
  EXPECT_TRUE(SameGuid(GuidFromBytes(first.Id), id));
  EXPECT_EQ(first.Xml, u"<?xml version=\"1.0\" encoding=\"utf-16\"?><r>\u00e9</r>");
  EXPECT_EQ(WhatOf([&] { xls.GetCustomXmlPart(3); }),
            "Invalid value for parameter \"Index\": 3 is not on the range 1 - 2");
  xls.RemoveCustomXmlPart(1);
  // Removing an item moves the later ones down, so the former second part is now number 1, and the
  // valid range shrinks from 1 - 2 to 1 - 1.
  EXPECT_EQ(xls.GetCustomXmlPart(1).Xml, u"<s/>");
  EXPECT_EQ(WhatOf([&] { xls.RemoveCustomXmlPart(0); }),
            "Invalid value for parameter \"Index\": 0 is not on the range 1 - 1");
}
