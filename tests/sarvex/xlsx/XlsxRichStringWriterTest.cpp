// Rich and plain text written as SpreadsheetML runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/core/FakeWorkbook.h"
#include "sarvex/core/RichString.h"
#include "sarvex/records/ExcelString.h"
#include "sarvex/xlsx/OpenXmlWriter.h"
#include "sarvex/xlsx/XlsxRichStringWriter.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

namespace {

const TVevFont Bold = TVevFont::Create(u"Arial", 200, TExcelColor::Automatic(), TVevFontStyles::Bold,
                                       TVevUnderline::None, 0, 0, TFontScheme::None);
const TVevFont Big = TVevFont::Create(u"Arial", 400, TExcelColor::Automatic(), TVevFontStyles::None,
                                      TVevUnderline::None, 0, 0, TFontScheme::None);

template <class F>
std::string Written(F body) {
  TMemoryStream s;
  {
    TOpenXmlWriter w(nullptr, true, TOpenXmlNamespaces::GetNamespaces(false));
    w.CreatePart(s, false);
    w.WriteStartElement(u"si", false);
    body(w);
    w.WriteEndElement();
    w.Flush();
  }
  return std::string(reinterpret_cast<const char*>(s.Memory().data()), s.Memory().size());
}

std::string RPr(const TVevFont& font) {
  TMemoryStream s;
  {
    TOpenXmlWriter w(nullptr, true, TOpenXmlNamespaces::GetNamespaces(false));
    w.CreatePart(s, false);
    TXlsxRichStringWriter::WriteRPr(w, font);
    w.Flush();
  }
  return std::string(reinterpret_cast<const char*>(s.Memory().data()), s.Memory().size());
}

} // namespace

TEST(XlsxRichStringWriterTest, RunsAndPlainText) {
  sarvex::test::TFakeWorkbook xls;
  // A run font carries every property, the face name as rFont.
  EXPECT_EQ(RPr(Bold), "<rPr><b /><sz val=\"10\" /><color auto=\"1\" /><rFont val=\"Arial\" /></rPr>");

  struct TCase {
    const char* Name;
    std::u16string Text;
    std::vector<TRTFRun> Runs;
    std::string Expected;
  };
  const TCase cases[] = {
      {"plain", u"Amount", {}, "<si><t>Amount</t></si>"},
      {"spaces kept", u" Date ", {}, "<si><t xml:space=\"preserve\"> Date </t></si>"},
      {"text before the first run", u"abcdef", {TRTFRun::Create(3, Bold)},
       "<si><r><t>abc</t></r><r>" + RPr(Bold) + "<t>def</t></r></si>"},
      {"empty stretch skipped", u"abcdef", {TRTFRun::Create(0, Big), TRTFRun::Create(2, Bold), TRTFRun::Create(2, Big)},
       "<si><r>" + RPr(Big) + "<t>ab</t></r><r>" + RPr(Big) + "<t>cdef</t></r></si>"},
      {"run past the text", u"ab", {TRTFRun::Create(0, Bold), TRTFRun::Create(9, Big)},
       "<si><r>" + RPr(Bold) + "<t>ab</t></r></si>"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Written([&](TOpenXmlWriter& w) { TXlsxRichStringWriter::WriteRichText(w, xls, c.Runs, c.Text); }),
              c.Expected)
        << c.Name;
  // A rich string goes through the same runs.
  const std::vector<TRTFRun> one{TRTFRun::Create(3, Bold)};
  EXPECT_EQ(Written([&](TOpenXmlWriter& w) { w.WriteRichText(xls, TRichString::Create(u"abcdef", one)); }),
            cases[2].Expected);

  // BIFF8 runs name fonts by index; a string without the rich flag is plain whatever it holds.
  xls.Fonts = {Big, Bold};
  const std::vector<uint8_t> runs{0, 0, 1, 0, 2, 0, 0, 0};
  const TExcelString biff8 = TExcelString::Create(2, u"abcd", runs, false);
  ASSERT_TRUE(biff8.Get_HasRichText());
  EXPECT_EQ(Written([&](TOpenXmlWriter& w) { w.WriteRichText(xls, biff8); }),
            "<si><r>" + RPr(Bold) + "<t>ab</t></r><r>" + RPr(Big) + "<t>cd</t></r></si>");
  EXPECT_EQ(Written([&](TOpenXmlWriter& w) { w.WriteRichText(xls, TExcelString::Create(2, u"abcd", {}, false)); }),
            "<si><t>abcd</t></si>");
}

// The shared-string writer composes plain items itself; whatever it composes must be what the
// general writer writes, and it must leave every text that needs escaping or xml:space alone.
TEST(XlsxRichStringWriterTest, ComposedPlainItemsAreTheGeneralWritersBytes) {
  sarvex::test::TFakeWorkbook xls;
  struct TCase {
    std::u16string Text;
    bool Composed;
  };
  const TCase cases[] = {
      {u"Payee 12/3", true},     {u"a b c", true},         {u"x", true},           {u"it's (1) [2] {3} ~!", true},
      {u"", false},              {u" lead", false},        {u"trail ", false},     {u"two  spaces", false},
      {u"a&b", false},           {u"a<b>c", false},        {u"say \"hi\"", false}, {u"_x0041_", false},
      {u"snake_case", false},    {u"tab\there", false},    {u"line\nbreak", false}, {u"caf\u00e9", false},
      {u"\u20ac 5", false},      {u"\x7f", false},
      // Units whose low byte alone would pass, spaces between others, a control character last.
      {u"\u0141x", false},        {u"a\u0120b", false},     {u"~ ! a", true},      {u"a \x01", false},
  };
  std::string item, items, expectedItems;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TCase& c = cases[i];
    const std::string general = Written([&](TOpenXmlWriter& w) { TXlsxRichStringWriter::WriteRichText(w, xls, {}, c.Text); });
    const bool composed = TXlsxRichStringWriter::ComposePlainItem(item, c.Text);
    EXPECT_EQ(composed, c.Composed) << "case " << i;
    if (composed) EXPECT_EQ(item, general) << "case " << i;
    // Added to a block of items, a text left to the general writer takes nothing with it.
    EXPECT_EQ(TXlsxRichStringWriter::AppendPlainItem(items, c.Text), c.Composed) << "case " << i;
    if (c.Composed) expectedItems += general;
    EXPECT_EQ(items, expectedItems) << "case " << i;
    // A text the string table holds one byte per character gives the same item.
    if (std::all_of(c.Text.begin(), c.Text.end(), [](char16_t u) { return u < 256; })) {
      const std::vector<uint8_t> narrow(c.Text.begin(), c.Text.end());
      std::string narrowItems = "<si><t>before</t></si>";
      const std::string before = narrowItems;
      EXPECT_EQ(TXlsxRichStringWriter::AppendPlainItem(narrowItems, std::span<const uint8_t>(narrow)), c.Composed)
          << "case " << i;
      EXPECT_EQ(narrowItems, c.Composed ? before + general : before) << "case " << i;
    }
  }
}
