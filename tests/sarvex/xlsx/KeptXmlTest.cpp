// Element-name dispatch and kept unknown XML.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/core/Hashing.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/OpenXmlWriter.h"
#include "sarvex/xlsx/XlsAdapterSwitch.h"
#include "sarvex/xlsx/XlsxFillReaderWriter.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

TEST(XlsAdapterSwitchTest, NamesAreMatchedExactly) {
  using XlsAdapterSwitch::Case;
  EXPECT_EQ(XlsAdapterSwitch::HashGetPattern(u"gray125"), Case(u"gray125"));
  EXPECT_EQ(XlsAdapterSwitch::HashReadFont(u"double"), XlsAdapterSwitch::HashGetBorderStyle(u"double"));
  EXPECT_EQ(XlsAdapterSwitch::HashGetPattern(u"Solid"), 0);
  EXPECT_EQ(XlsAdapterSwitch::HashGetPattern(u""), 0);
  EXPECT_EQ(XlsAdapterSwitch::HashLoadPattern(u"gray125"), 0); // known text, other function
  // A name qualified by a namespace is not its bare local name.
  EXPECT_EQ(XlsAdapterSwitch::HashReadAlternateContent(u"Choice"), 0);
  EXPECT_EQ(XlsAdapterSwitch::HashReadAlternateContent(XlsAdapterSwitch::McChoice), Case(XlsAdapterSwitch::McChoice));
  // "zzrtsflc" shares its hash with "darkGray" but is not that pattern.
  ASSERT_EQ(SwitchHash(u"zzrtsflc"), SwitchHash(u"darkGray"));
  EXPECT_EQ(XlsAdapterSwitch::HashGetPattern(u"zzrtsflc"), 0);
  EXPECT_EQ(TXlsxFillReaderWriter::GetPattern(u"zzrtsflc"), TVevPatternStyle::None);
  EXPECT_EQ(TXlsxFillReaderWriter::GetPattern(u"darkGray"), TVevPatternStyle::DarkGray);
}

namespace {

// Reads a part whose root has one known child "known" and keeps every other child; writes the
// root again with the known child first and the kept ones after it.
std::string ReadAndWrite(const std::string& xml) {
  TMemoryStream in(std::vector<uint8_t>(xml.begin(), xml.end()));
  TOpenXmlReader r(in);
  std::unique_ptr<TFutureStorage> kept;
  r.NextTag();
  const std::u16string root = r.RecordRawName();
  r.NextTag();
  while (!r.AtEndElement(root)) {
    if (r.RecordName() == u"known") {
      r.FinishTagAndIgnoreChildren();
      continue;
    }
    std::u16string outer;
    r.GetXml(outer);
    TFutureStorage::Add(kept, std::make_unique<TFutureStorageRecord>(outer));
  }
  TMemoryStream out;
  {
    TOpenXmlWriter w(nullptr, true, TOpenXmlNamespaces::GetNamespaces(false));
    w.CreatePart(out, false);
    w.WriteStartElement(u"root", false);
    w.WriteStartElement(u"known", false);
    w.WriteEndElement();
    w.WriteFutureStorage(kept.get());
    w.WriteEndElement();
    w.Flush();
  }
  return std::string(reinterpret_cast<const char*>(out.Memory().data()), out.Memory().size());
}

} // namespace

TEST(FutureStorageTest, KeptXmlSurvivesTwoSavesUnchanged) {
  const std::string original =
      "<root xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" xmlns:q=\"urn:q\">"
      "<q:first a=\"1 &amp; 2\" q:b=\"x\"><q:inner>text &lt; more</q:inner><q:inner/></q:first>"
      "<known/>"
      "<second><mc:AlternateContent><mc:Choice Requires=\"q\"><new/></mc:Choice>"
      "<mc:Fallback><old/></mc:Fallback></mc:AlternateContent></second>"
      "</root>";
  const std::string once = ReadAndWrite(original);
  const std::string twice = ReadAndWrite(once);
  EXPECT_EQ(once, twice);
  // Known content first, kept content after it in its original order, the choice replaced.
  EXPECT_LT(once.find("<known"), once.find("first"));
  EXPECT_LT(once.find("first"), once.find("second"));
  EXPECT_NE(once.find("<old"), std::string::npos);
  EXPECT_EQ(once.find("<new"), std::string::npos);
  EXPECT_NE(once.find("text &lt; more"), std::string::npos);
}
