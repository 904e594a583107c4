// Custom XML items: the encoding of their data, their properties XML, and the part numbers kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sarvex/core/SarvexException.h"
#include "sarvex/workbook/CustomDataStorage.h"

using namespace sarvex;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Writes each code unit low byte first, so U+00E9 becomes E9 00 and an ASCII letter is followed by
// a zero byte. The mark FF FE, when asked for, goes in front of the text.
std::vector<uint8_t> Utf16Le(std::u16string_view s, bool bom) {
  std::vector<uint8_t> b;
  if (bom) b = {0xFF, 0xFE};
  for (char16_t c : s) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
  return b;
}

} // namespace

TEST(CustomDataStorageTest, DataIsDecodedByMarkPatternAndDeclaration) {
  struct Case {
    const char* Name;
    std::vector<uint8_t> Data;
    std::u16string Expected;
  };
  const std::u16string decl16 = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u00e9</a>";
  // The body is built in three pieces because the single byte E9 is é in ISO-8859-1 but, followed
  // by "<", is not valid UTF-8. Reading it as UTF-8 could therefore not give the expected text,
  // which proves that the declaration was used.
  std::vector<uint8_t> latin = Bytes("<?xml version='1.0' encoding='ISO-8859-1'?><a>");
  latin.push_back(0xE9);
  const std::string tail = "</a>";
  latin.insert(latin.end(), tail.begin(), tail.end());
  const Case cases[] = {
      // UTF-16 without mark: the zero bytes show it, the declaration agrees.
      {"utf16 pattern", Utf16Le(decl16, false), decl16},
      // A mark decides; the declaration then starts with the mark and is not consulted.
      {"utf16 mark", Utf16Le(u"<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>", true),
       u"\ufeff<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>"},
      {"single quotes", latin, u"<?xml version='1.0' encoding='ISO-8859-1'?><a>\u00e9</a>"},
      {"short", Bytes("<a/>"), u"<a/>"},
      {"plain utf-8", Bytes("<a>\xc3\xa9</a>"), u"<a>\u00e9</a>"},
  };
  for (const Case& c : cases) {
    TCustomDataStorage item(u"/customXml/item1.xml", c.Data);
    // The case name is streamed so that a failure tells which input broke, as all cases share this
    // one assertion.
    EXPECT_EQ(item.XMLAsString(), c.Expected) << c.Name;
  }
}

TEST(CustomDataStorageTest, TextIsStoredInItsDeclaredEncoding) {
  // An encoding nobody knows is stored as UTF-8, and the declaration says so.
  EXPECT_EQ(TCustomDataStorage::XMLStringToByteArray(u"<?xml version=\"1.0\" encoding=\"no-such\"?><a/>"),
            Bytes("<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>"));
  // The declared encoding is known here, so é is stored as the one byte E9. The next check has the
  // same declaration after a space, and there é takes the two bytes C3 A9.
  EXPECT_EQ(TCustomDataStorage::XMLStringToByteArray(u"<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>\u00e9</a>"),
            Bytes("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>\xe9</a>"));
  // Anything before "<?xml" means no declaration: UTF-8.
  EXPECT_EQ(TCustomDataStorage::XMLStringToByteArray(u" <?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>\u00e9</a>"),
            Bytes(" <?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>\xc3\xa9</a>"));
}

TEST(CustomDataStorageTest, ItemMadeInMemoryGivesBackItsIdAndSchemas) {
  // The fields are chosen so that a wrong byte order shows in the text. D1, D2 and D3 are printed
  // as numbers, the first two bytes of D4 form the group "abcd" and the other six form
  // "ef0123456789".
  TGuid id;
  id.D1 = 0xABCDEF01;
  id.D2 = 0x2345;
  id.D3 = 0x6789;
  id.D4 = {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89};
  const std::vector<std::u16string> schemas = {u"urn:one", u"urn:two"};
  TCustomDataStorage item(id, u"<data>x</data>", schemas, CustomXmlNs::Transitional);
  ASSERT_EQ(item.Props.size(), 1u);
  // The whole string is compared, so lower-case hex digits, the attribute order and the space
  // before "/>" are all part of what is checked.
  EXPECT_EQ(item.Props[0]->Xml,
            u"<ds:datastoreItem xmlns:ds=\"http://schemas.openxmlformats.org/officeDocument/2006/customXml\" "
            u"ds:itemID=\"{abcdef01-2345-6789-abcd-ef0123456789}\"><ds:schemaRefs><ds:schemaRef ds:uri=\"urn:one\" />"
            u"<ds:schemaRef ds:uri=\"urn:two\" /></ds:schemaRefs></ds:datastoreItem>");
  const TCustomXmlPart part = item.ToCustomXmlPart();
  // The part holds its id as bytes, so it is turned back into a GUID before the comparison.
  EXPECT_TRUE(SameGuid(GuidFromBytes(part.Id), id));
  EXPECT_EQ(part.Xml, u"<data>x</data>");
  EXPECT_EQ(part.Get_Schemas(), schemas);

  // With no schemas the schemaRefs element is still written, only empty, and it reads back as an
  // empty list.
  TCustomDataStorage none(id, u"<d/>", {}, CustomXmlNs::Strict);
  EXPECT_NE(none.Props[0]->Xml.find(u"<ds:schemaRefs />"), std::u16string::npos);
  EXPECT_TRUE(none.ToCustomXmlPart().Get_Schemas().empty());
}

TEST(CustomDataStorageTest, PropertiesOfEitherNamespaceOrNone) {
  // Builds an item the way a loaded one looks, with a part name and one properties part, and
  // returns the id as text. The schemas go to the caller's vector, which the calls below share, so
  // ParseProps must drop what an earlier call left there.
  const auto parse = [](std::u16string xml, std::vector<std::u16string>& schemas) {
    TCustomDataStorage item(u"/customXml/item1.xml", {});
    item.Props.push_back(std::make_unique<TCustomDataStorageProp>(u"/customXml/itemProps1.xml", std::move(xml)));
    TGuid id;
    item.ParseProps(id, schemas);
    return GuidToStringB(id);
  };
  std::vector<std::u16string> schemas;
  // The id attribute stands before the xmlns declaration that gives its prefix a meaning, so the
  // prefix has to be resolved over the whole element. Of the two references only "urn:s" is kept,
  // since the one with an empty uri is left out.
  EXPECT_EQ(parse(u"<ds:datastoreItem ds:itemID=\"{11111111-2222-3333-4444-555555555555}\" "
                  u"xmlns:ds=\"http://purl.oclc.org/ooxml/officeDocument/customXml\"><ds:schemaRefs>"
                  u"<ds:schemaRef ds:uri=\"urn:s\"/><ds:schemaRef ds:uri=\"\"/></ds:schemaRefs></ds:datastoreItem>",
                  schemas),
            u"{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(schemas, std::vector<std::u16string>{u"urn:s"});
  // Another root: a random id, no schemas.
  const std::u16string a = parse(u"<other><ds:schemaRefs xmlns:ds=\"urn:x\"/></other>", schemas);
  // The vector still held "urn:s" from the call before, so this also shows that it was emptied.
  EXPECT_TRUE(schemas.empty());
  // Two ids made for foreign roots must differ, so a fixed or zero id would fail here.
  EXPECT_NE(a, parse(u"<other/>", schemas));
  // With the right root, an id that is not a GUID raises an error and is not replaced by a random
  // one.
  EXPECT_THROW(parse(u"<ds:datastoreItem ds:itemID=\"nope\" xmlns:ds=\"http://schemas.openxmlformats.org/"
                     u"officeDocument/2006/customXml\"/>",
                     schemas),
               EConvertError);
}

TEST(CustomDataStorageTest, HighestKeptPartNumber) {
  TCustomDataStorageList list;
  EXPECT_EQ(list.Get_MaxPartId(), 0);
  list.Add(std::make_unique<TCustomDataStorage>(u"", std::vector<uint8_t>{}));
  EXPECT_EQ(list.Get_MaxPartId(), 0);
  auto& kept = list.Add(std::make_unique<TCustomDataStorage>(u"/customXml/Item2.xml", std::vector<uint8_t>{}));
  // The properties part counts as well as the item: the names carry 2 and 5, so the highest is 5.
  // An empty name and "data.xml" have no number and add nothing.
  kept.Props.push_back(std::make_unique<TCustomDataStorageProp>(u"/customXml/itemProps5.xml", u"<x/>"));
  list.Add(std::make_unique<TCustomDataStorage>(u"/customXml/data.xml", std::vector<uint8_t>{}));
  EXPECT_EQ(list.Get_MaxPartId(), 5);
  // Index 1 is the item with both numbers. The maximum falls back to 0, so it depends on the items
  // still in the list, not on a highest value remembered from before.
  list.RemoveAt(1);
  EXPECT_EQ(list.Get_MaxPartId(), 0);
  EXPECT_EQ(list.Get_Count(), 2);
}
