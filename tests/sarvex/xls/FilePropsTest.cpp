// Document properties: filling the core and extended objects from the property sets, and the
// custom properties with their two lookups, removal and the XML they save.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/core/XmlWriter.h"
#include "sarvex/xls/FileProps.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

namespace {

// The map is captured by value, so the returned function stays usable after the caller's temporary
// is gone. An id that is not in the map gives an empty string, which stands for a missing
// property.
TOlePropertySource Source(const std::map<int32_t, std::u16string>& values) {
  return [values](int32_t id) {
    const auto it = values.find(id);
    return it == values.end() ? std::u16string() : it->second;
  };
}

// Save writes the property elements only, so the root element is supplied here. The inner block
// destroys the writer before the memory is read, and an exception from Save reaches the caller.
std::string SaveXml(const TCustomFileProps& props) {
  TMemoryStream s;
  {
    TXmlWriter w(s, false);
    w.WriteStartElement(u"Properties");
    props.Save(w, u"urn:vt");
    w.WriteEndElement();
  }
  const auto m = s.Memory();
  return std::string(m.begin(), m.end());
}

} // namespace

TEST(FilePropsTest, CoreAndExtendedTakeEachFieldFromItsProperty) {
  // Summary ids as they are; document-summary ids offset by 65535.
  const auto src = Source({{2, u"T"},         {3, u"Su"},        {4, u"Cr"},          {5, u"Kw"},
                           {6, u"De"},        {7, u"Tpl"},       {8, u"LA"},          {9, u"Rev"},
                           {12, u"2023-01-02T03:04:05Z"},        {13, u"2024-05-06T07:08:09Z"},
                           {18, u"App"},      {65537, u"Cat"},   {65562, u"Status"},  {65564, u"Ver"},
                           {65549, u"Mgr"},   {65550, u"Co"}});
  // The offset keeps the two sets apart: 65537 is 65535 + 2, the category, while plain 2 is the
  // title. Each value is different, so a field filled from the wrong id shows up.
  const auto core = TCoreFileProps::FromOle2(src);
  EXPECT_EQ(core->Title, u"T");
  EXPECT_EQ(core->Subject, u"Su");
  EXPECT_EQ(core->Creator, u"Cr");
  EXPECT_EQ(core->Keywords, u"Kw");
  EXPECT_EQ(core->Description, u"De");
  EXPECT_EQ(core->LastModifiedBy, u"LA");
  EXPECT_EQ(core->Revision, u"Rev");
  EXPECT_EQ(core->Created, u"2023-01-02T03:04:05Z");
  EXPECT_EQ(core->Modified, u"2024-05-06T07:08:09Z");
  EXPECT_EQ(core->ApplicationName, u"App");
  EXPECT_EQ(core->Category, u"Cat");
  EXPECT_EQ(core->ContentStatus, u"Status");
  EXPECT_EQ(core->Version, u"Ver");
  // The flags stay off although the source holds both times and the last author.
  EXPECT_FALSE(core->KeepCreationTime || core->KeepModificationTime || core->KeepLastModifiedBy);
  // The same source serves both objects. The template comes from a summary id, the manager and
  // company from offset ones.
  const auto ext = TExtendedFileProps::FromOle2(src);
  EXPECT_EQ(ext->Manager, u"Mgr");
  EXPECT_EQ(ext->Company, u"Co");
  EXPECT_EQ(ext->Template, u"Tpl");
}

TEST(FilePropsTest, MissingPropertySetsLeaveFieldsEmpty) {
  const auto core = TCoreFileProps::FromOle2(Source({{2, u"only title"}}));
  EXPECT_EQ(core->Title, u"only title");
  EXPECT_TRUE(core->Category.empty() && core->ContentStatus.empty() && core->Version.empty());
  EXPECT_TRUE(core->Created.empty() && core->Modified.empty());
  const auto ext = TExtendedFileProps::FromOle2(Source({}));
  EXPECT_TRUE(ext->Manager.empty() && ext->Company.empty() && ext->Template.empty());

  TFileProps props;
  props.Core = TCoreFileProps::FromOle2(Source({}));
  props.Custom = std::make_unique<TCustomFileProps>();
  // Extended was never set, so Clear is also tried with one member already null.
  props.Clear();
  EXPECT_FALSE(props.Core || props.Extended || props.Custom);
}

TEST(FilePropsTest, CustomPropertiesByNameIgnoreCaseAndByKeyExactly) {
  TCustomFileProps c;
  EXPECT_FALSE(c.HasProps());
  // A lookup that finds nothing returns the Empty value and does not throw.
  EXPECT_EQ(c.GetProperty(u"x"), TDocumentCustomProperty::Empty());

  c.SetProperty(u"Client", 0, 2, u"ACME");
  const TDocumentCustomProperty p = c.GetProperty(u"CLIENT");
  EXPECT_EQ(p.Name, u"Client");
  EXPECT_EQ(p.Value, u"ACME");
  // SetProperty takes no format id; the property gets the user-defined one.
  EXPECT_EQ(p.FormatId, TCustomFileProps::UserDefinedFmtId);

  // A name differing only in case replaces the first by name; both keys stay.
  c.SetProperty(u"client", 1, 3, u"2.5");
  // The old spelling now leads to the newer entry, with id 3. AllProperties lists the name once,
  // in the spelling set last.
  EXPECT_EQ(c.GetProperty(u"Client").PropertyId, 3);
  EXPECT_EQ(c.AllProperties(), std::vector<std::u16string>{u"client"});

  // Empty value for an absent name changes nothing; for a present one removes every case variant.
  c.SetProperty(u"absent", 0, 9, u"");
  EXPECT_EQ(c.AllProperties().size(), 1u);
  // The empty value alone asks for removal, so the id of 0 need not match the stored ones. The
  // name matches without regard to case.
  c.SetProperty(u"CLIENT", 0, 0, u"");
  EXPECT_FALSE(c.HasProps());
  EXPECT_EQ(c.GetProperty(u"client"), TDocumentCustomProperty::Empty());
  // The first name and id can be stored again after the removal.
  c.SetProperty(u"Client", 0, 2, u"again");
  EXPECT_EQ(c.GetProperty(u"client").Value, u"again");
}

TEST(FilePropsTest, SaveWritesSortedPropertyElementsWithTheirValueKind) {
  TCustomFileProps c;
  // Properties are added in the order 4, 2, 3, 6, 7 and must come out sorted by id. The fourth
  // argument selects the value element: 0 gives lpwstr, 3 bool, 4 filetime, and 5 takes the
  // element name from the fifth argument. An empty format id is written as the user-defined one,
  // while "{X}" is kept.
  c.Add(u"When", u"", 4, 4, u"", u"2020-01-01T00:00:00Z");
  c.Add(u"Text", u"", 2, 0, u"", u"a<b");
  c.Add(u"Flag", u"{X}", 3, 3, u"", u"true");
  c.Add(u"Odd", u"", 6, 5, u"decimal", u"1.5");
  // The short form of Add stores a link target and no value, so the property gets a linkTarget
  // attribute and an empty lpwstr element.
  c.Add(u"L", u"", 7, u"Range");
  EXPECT_EQ(SaveXml(c),
            "<Properties>"
            "<property name=\"Text\" pid=\"2\" fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\">"
            "<vt:lpwstr xmlns:vt=\"urn:vt\">a&lt;b</vt:lpwstr></property>"
            "<property name=\"Flag\" pid=\"3\" fmtid=\"{X}\"><vt:bool xmlns:vt=\"urn:vt\">true</vt:bool></property>"
            "<property name=\"When\" pid=\"4\" fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\">"
            "<vt:filetime xmlns:vt=\"urn:vt\">2020-01-01T00:00:00Z</vt:filetime></property>"
            "<property name=\"Odd\" pid=\"6\" fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\">"
            "<vt:decimal xmlns:vt=\"urn:vt\">1.5</vt:decimal></property>"
            "<property name=\"L\" pid=\"7\" fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" linkTarget=\"Range\">"
            "<vt:lpwstr xmlns:vt=\"urn:vt\" /></property>"
            "</Properties>");
}

TEST(FilePropsTest, SaveRefusesInvalidAndDuplicateIds) {
  TCustomFileProps low;
  low.Add(u"Bad", u"", 1, 0, u"", u"v");
  try {
    // Add takes the id 1 without complaint; it is refused when the properties are saved. The
    // lowest id saved in these tests is 2.
    SaveXml(low);
    FAIL();
  } catch (const ESarvexXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), XlsErr{93});
  }
  // Two names under one id and FMTID (an empty FMTID is the user-defined one).
  TCustomFileProps dup;
  dup.Add(u"A", u"", 5, 0, u"", u"1");
  // The empty format id of A and the explicit one of B name the same set, so both properties claim
  // id 5 in it.
  dup.Add(u"B", TCustomFileProps::UserDefinedFmtId, 5, 0, u"", u"2");
  try {
    SaveXml(dup);
    FAIL();
  } catch (const ESarvexXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), XlsErr{92});
  }
  // Adding B again replaces the earlier B by name. Id 5 is then used once in each of two sets,
  // which is allowed, since an id has to be unique only within its set.
  dup.Add(u"B", u"{other set}", 5, 0, u"", u"2");
  EXPECT_NO_THROW(SaveXml(dup));
}
