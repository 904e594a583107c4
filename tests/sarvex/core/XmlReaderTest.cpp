// The XML reader: encodings, tags and attributes, decoding, element text, raw and outer XML,
// and refusal of hostile input.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XmlReader.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

namespace {

struct TDoc {
  explicit TDoc(const std::string& bytes) : Stream(std::vector<uint8_t>(bytes.begin(), bytes.end())), Xml(Stream) {}
  TMemoryStream Stream;
  TXmlReader Xml;
};

std::u16string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ESarvexException& e) {
    return e.Message();
  }
  return u"(no error)";
}

} // namespace

TEST(XmlReaderTest, DetectsEncodings) {
  const std::string utf16le("\xFF\xFE<\0a\0/\0>\0", 10);
  const std::string bareUtf16le("<\0a\0/\0>\0", 8);
  const std::string utf16be("\xFE\xFF\0<\0a\0/\0>", 10);
  const std::string bareUtf16be("\0<\0a\0/\0>", 8);
  for (const std::string& bytes : {std::string("\xEF\xBB\xBF<a/>"), utf16le, bareUtf16le, utf16be, bareUtf16be,
                                   std::string(" <a/>"), std::string("<?xml version=\"1.0\"?>\n<a/>")}) {
    TDoc d(bytes);
    ASSERT_TRUE(d.Xml.Read());
    EXPECT_EQ(d.Xml.LocalName(), u"a");
    EXPECT_TRUE(d.Xml.IsEmptyElement());
    EXPECT_FALSE(d.Xml.Read());
  }
  EXPECT_EQ(ErrorOf([] { TDoc d("<"); }), u"Invalid XML file.");
  TDoc empty("");
  EXPECT_FALSE(empty.Xml.Read());
}

TEST(XmlReaderTest, AttributesAreDecodedAndNamespacesResolved) {
  TDoc d("<w:ws xmlns:w=\"urn:w\" xmlns:r='urn:r' a=\"1&amp;2\" b=\"_x000D_\" c=\"x\ty\nz\" r:id = \"rId1\""
         " d=\"&#x41;&#66;&lt;\"><w:c/></w:ws>");
  ASSERT_TRUE(d.Xml.Read());
  EXPECT_EQ(d.Xml.FullName(), u"w:ws");
  EXPECT_EQ(d.Xml.Prefix(), u"w");
  EXPECT_EQ(d.Xml.GetNamespace(), u"urn:w");
  EXPECT_EQ(d.Xml.AttributeCount(), 5);
  EXPECT_EQ(d.Xml.GetAttribute(u"a"), u"1&2");
  EXPECT_EQ(d.Xml.GetAttribute(u"b"), u"\r");
  EXPECT_EQ(d.Xml.GetAttribute(u"c"), u"x\ty\nz");
  EXPECT_EQ(d.Xml.GetAttribute(u"d"), u"AB<");
  EXPECT_EQ(d.Xml.GetAttribute(u"id", u"urn:r"), u"rId1");
  EXPECT_EQ(d.Xml.GetAttribute(u"id", u"urn:w"), u"");
  EXPECT_EQ(d.Xml.GetAttribute(u"missing"), u"");
  EXPECT_EQ(ErrorOf([&] { d.Xml.LookupNamespace(u"zz"); }), u"Namespace not found.");
  ASSERT_TRUE(d.Xml.Read());
  EXPECT_EQ(d.Xml.GetNamespace(), u"urn:w");
  ASSERT_TRUE(d.Xml.Read());
  EXPECT_TRUE(d.Xml.IsEndElement());
  EXPECT_EQ(d.Xml.GetNamespace(), u"urn:w"); // still visible on the end tag
}

TEST(XmlReaderTest, TwelfthAttributeIsFoundOnlyWithoutPrefix) {
  std::string tag = "<e xmlns:r=\"urn:r\"";
  for (int i = 1; i <= 10; ++i) tag += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  TDoc d(tag + " r:id=\"slot\" r:x=\"over\" y=\"plain\"/>");
  ASSERT_TRUE(d.Xml.Read());
  EXPECT_EQ(d.Xml.AttributeCount(), 13);
  EXPECT_EQ(d.Xml.GetAttribute(u"id"), u"slot");
  EXPECT_EQ(d.Xml.GetAttribute(u"x"), u"");
  EXPECT_EQ(d.Xml.GetAttribute(u"x", u"urn:r"), u"over");
  EXPECT_EQ(d.Xml.GetAttribute(u"y"), u"plain");
  EXPECT_EQ(d.Xml.GetAttributes().back().Value, u"plain");
}

TEST(XmlReaderTest, ElementText) {
  TDoc d("<r><t>a&#x41;&#66;\r\nx\ry<!--c--><![CDATA[<&>]]>_x0041_</t><n>a<b/>c</n><e/><i> 42 </i><z/></r>");
  ASSERT_TRUE(d.Xml.Read());
  ASSERT_TRUE(d.Xml.Read());
  EXPECT_EQ(d.Xml.ReadElementContentAsString(), u"aAB\nx\ny<&>A");
  EXPECT_EQ(d.Xml.LocalName(), u"n");
  std::u16string text;
  EXPECT_FALSE(d.Xml.TryReadElementContentAsString(text));
  EXPECT_EQ(text, u"");
  ASSERT_TRUE(d.Xml.Read());
  EXPECT_EQ(d.Xml.LocalName(), u"b");
  d.Xml.Skip(); // to </n>
  d.Xml.Skip(); // to <e/>
  EXPECT_EQ(d.Xml.LocalName(), u"e");
  EXPECT_EQ(d.Xml.ReadElementContentAsString(), u"");
  EXPECT_EQ(d.Xml.ReadElementContentAsInt(), 42);
  EXPECT_EQ(d.Xml.LocalName(), u"z");

  TDoc child("<n>a<b/>c</n>");
  child.Xml.Read();
  EXPECT_EQ(ErrorOf([&] { child.Xml.ReadElementContentAsString(); }), u"Invalid XML file.");
  TDoc capital("<n>&#X41;</n>");
  capital.Xml.Read();
  EXPECT_THROW(capital.Xml.ReadElementContentAsString(), EConvertError);
}

TEST(XmlReaderTest, UnderscoreNotationRoundTrips) {
  for (const std::u16string text : {u"_x0041_", u"_x_x0041_", u"a\r\u0001_x00G1_", u"__x0041__"}) {
    TMemoryStream s;
    {
      TXmlWriter w(s);
      w.WriteStartElement(u"t");
      w.WriteString(text, false);
      w.WriteEndElement();
    }
    s.SetPosition(0);
    TXmlReader r(s);
    ASSERT_TRUE(r.Read());
    EXPECT_EQ(r.ReadElementContentAsString(), text);
  }
}

TEST(XmlReaderTest, SkipCountsNestedElementsOfTheSameName) {
  TDoc d("<r><x><x>a</x><x/></x><after/></r>");
  d.Xml.Read();
  d.Xml.Read();
  d.Xml.Skip();
  EXPECT_EQ(d.Xml.LocalName(), u"after");
}

TEST(XmlReaderTest, OuterXmlCarriesAncestorDeclarations) {
  TDoc d("<r xmlns:a=\"urn:a\" xmlns:b=\"urn:b\"><a:k q=\"1&amp;\"><b:in x=\"y\"/><a:k u=\"1\"/>t</a:k><next/></r>");
  d.Xml.Read();
  d.Xml.Read();
  EXPECT_EQ(d.Xml.ReadOuterXml(),
            u"<a:k xmlns:a=\"urn:a\" xmlns:b=\"urn:b\" q = \"1&amp;\"><b:in x=\"y\"/><a:k u=\"1\"/>t</a:k>");
  EXPECT_EQ(d.Xml.LocalName(), u"next");
  // The inherited default namespace is declared; the reserved "xml" prefix never is.
  TDoc m("<r xmlns=\"urn:m\"><ext><t xml:space=\"preserve\"> x</t></ext></r>");
  m.Xml.Read();
  m.Xml.Read();
  EXPECT_EQ(m.Xml.ReadOuterXml(), u"<ext xmlns=\"urn:m\"><t xml:space=\"preserve\"> x</t></ext>");
  std::u16string inner;
  TDoc e("<x a='1'><x/><x>i</x></x><y/>");
  e.Xml.Read();
  e.Xml.ReadUntilCloseTag(inner);
  EXPECT_EQ(inner, u"<x/><x>i</x>");
  EXPECT_TRUE(e.Xml.IsEndElement());
  e.Xml.Read();
  EXPECT_EQ(e.Xml.LocalName(), u"y");
}

TEST(XmlReaderTest, ReadUntilTagNeedsTheWholeName) {
  TDoc d("<r>abc<rowx/>def<x:row a=\"1\"/>ghi");
  d.Xml.Read();
  std::u16string text;
  d.Xml.ReadUntilTag(u"row", u"urn:x", text);
  EXPECT_EQ(text, u"abc<rowx/>def");
}

TEST(XmlReaderTest, HostileInputIsRefused) {
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;\">]>"
      "<lolz>&lol2;</lolz>";
  const std::string external = "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>";
  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += "<a>";
  struct TCase {
    std::string Xml;
    std::u16string Error;
  };
  const TCase cases[] = {
      {laughs, u"Invalid XML file."},
      {external, u"Invalid XML file."},
      {"<r>&x;</r>", u"Invalid XML file."},
      {"<r>&#00000000065;</r>", u"Invalid XML file."},
      {"<r a=\"&amp\"/>", u"Invalid XML file."},
      {deep, u"Invalid XML file."},
      {"<!-- a -- b --><r/>", u"Invalid XML file."},
      {"<r a=1/>", u"Invalid XML file."},
      {"<r a/>", u"Invalid XML file."},
      {"<r /x>", u"Invalid XML file."},
      {"<r a=\"x", u"Reached the end of the xml file."},
      {"<t>abc", u"Reached the end of the xml file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Xml.substr(0, 60));
    EXPECT_EQ(ErrorOf([&] {
                TDoc d(c.Xml);
                while (d.Xml.Read())
                  if (!d.Xml.IsEndElement() && d.Xml.LocalName() != u"a" && !d.Xml.IsEmptyElement())
                    d.Xml.ReadElementContentAsString();
              }),
              c.Error);
  }
}

TEST(SarvexStreamReaderTest, LinesAndByteOrderMarks) {
  const std::string bytes = "\xEF\xBB\xBF" "a\r\nb\rc\n\nd";
  TMemoryStream s(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  TSarvexStreamReader r(s, true, nullptr);
  std::vector<std::u16string> lines;
  while (auto line = r.ReadLine()) lines.push_back(*line);
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"a", u"b", u"c", u"", u"d"}));
  EXPECT_EQ(r.Peek(), -1);
  EXPECT_THROW(r.ReadToEnd(), ESarvexException);

  // Without detection a UTF-8 mark is text of the ANSI encoding.
  TEncoding ansi(1252);
  TMemoryStream t(std::vector<uint8_t>{0xEF, 0xBB, 0xBF, 'x'});
  TSarvexStreamReader a(t, false, &ansi);
  EXPECT_EQ(a.ReadLine(), std::u16string(u"\u00EF\u00BB\u00BFx"));
  // UTF-16 with its mark, detected.
  TMemoryStream u(std::vector<uint8_t>{0xFF, 0xFE, 'h', 0, 0xE9, 0});
  TSarvexStreamReader b(u, true, &ansi);
  EXPECT_EQ(b.Read(), u'h');
  EXPECT_EQ(b.Read(), u'\u00E9');
  EXPECT_EQ(b.Read(), -1);
}

TEST(XmlStreamReaderTest, ReadBufferKeepsItsItemsAcrossGrowthAndTakingFromTheFront) {
  TReadBuffer<char16_t> b;
  const auto text = [&b] { return std::u16string(b.data(), b.size()); };
  b.Append(u"abc", 3);
  // Growing past the room moves what is there; the new room is the caller's to fill.
  char16_t* room = b.Grow(100);
  std::fill(room, room + 100, u'x');
  b.Truncate(5);
  EXPECT_EQ(text(), u"abcxx");
  b.EraseFront(2);
  EXPECT_EQ(text(), u"cxx");
  b.InsertFront(u'z');
  EXPECT_EQ(text(), u"zcxx");
  b.EraseFront(4);
  EXPECT_TRUE(b.empty());
  b.InsertFront(u'q');
  EXPECT_EQ(text(), u"q");
}

TEST(XmlStreamReaderTest, NonAsciiAtEachPlaceOfAWidenedBlock) {
  // ASCII is widened many bytes at a time: a two-byte character at every offset within and
  // around such a block comes out in its place.
  for (size_t at = 0; at < 40; ++at) {
    const std::string text = std::string(at, 'a') + "\xC3\xA9" + std::string(40 - at, 'b');
    TDoc d("<t>" + text + "</t>");
    d.Xml.Read();
    const std::u16string expected = std::u16string(at, u'a') + u"\u00E9" + std::u16string(40 - at, u'b');
    EXPECT_EQ(d.Xml.ReadElementContentAsString(), expected) << "at " << at;
  }
}

TEST(XmlReaderTest, DecodedMarksAtEachPlaceOfAPlainRun) {
  // Plain runs are looked through many characters at a time: an entity, an escaped character
  // or a line end at every offset around such a block is decoded in its place.
  const struct {
    std::u16string_view Raw, Decoded;
  } marks[] = {{u"&amp;", u"&"}, {u"_x0041_", u"A"}, {u"\r\n", u"\n"}, {u"_y", u"_y"}};
  for (const auto& m : marks)
    for (size_t at = 0; at < 20; ++at) {
      std::u16string out;
      TXmlReader::DecodeText(std::u16string(at, u'a') + std::u16string(m.Raw) + std::u16string(20, u'b'), out, true);
      EXPECT_EQ(out, std::u16string(at, u'a') + std::u16string(m.Decoded) + std::u16string(20, u'b')) << "at " << at;
    }
}

TEST(XmlStreamReaderTest, MultiByteSequencesAcrossBlocks) {
  // A three-byte character straddling the 33536-byte block boundary.
  std::string bytes = "<a>" + std::string(TXmlStreamReader::ByteBufferSize - 4, 'x') + "\xE2\x82\xAC" + "</a>";
  TMemoryStream s(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  TXmlReader r(s);
  r.Read();
  const std::u16string text = r.ReadElementContentAsString();
  ASSERT_EQ(text.size(), static_cast<size_t>(TXmlStreamReader::ByteBufferSize - 3));
  EXPECT_EQ(text.back(), u'\u20AC');
}

TEST(XmlReaderTest, EachTagShowsOnlyItsOwnAttributesAndMixedTextDecodesWhole) {
  // Attribute buffers are kept from tag to tag: a shorter or absent value must not show what
  // an earlier tag left there. Text mixes ASCII runs with two-, three- and four-byte characters
  // and a stray continuation byte.
  TDoc d("<r a=\"a long first value\" b=\"second\" c=\"third\">"
         "<s a=\"x\"/>"
         "<t>caf\xC3\xA9 \xE2\x82\xAC" "1 \xF0\x9F\x98\x80!\x80z</t>"
         "<u n\xC3\xA9=\"\xC3\xA9t\xC3\xA9\"/></r>");
  ASSERT_TRUE(d.Xml.Read());
  EXPECT_EQ(d.Xml.AttributeCount(), 3);
  EXPECT_EQ(d.Xml.GetAttribute(u"a"), u"a long first value");
  ASSERT_TRUE(d.Xml.Read());
  EXPECT_EQ(d.Xml.AttributeCount(), 1);
  EXPECT_EQ(d.Xml.GetAttribute(u"a"), u"x");
  EXPECT_EQ(d.Xml.GetAttribute(u"b"), u"");
  ASSERT_EQ(d.Xml.GetAttributes().size(), 1u);
  ASSERT_TRUE(d.Xml.Read());
  EXPECT_EQ(d.Xml.AttributeCount(), 0);
  EXPECT_EQ(d.Xml.GetAttribute(u"a"), u"");
  EXPECT_EQ(d.Xml.ReadElementContentAsString(), u"caf\u00E9 \u20AC1 \U0001F600!\uFFFDz");
  EXPECT_EQ(d.Xml.LocalName(), u"u");
  EXPECT_EQ(d.Xml.GetAttribute(u"n\u00E9"), u"\u00E9t\u00E9");
}

TEST(XmlReaderTest, TagsAndTextReadTheSameAtEveryPlaceAroundABlockBoundary) {
  // A tag or an element's text the buffer holds whole is read in place, one cut by the end of a
  // block a character at a time: both give the same names, attributes, namespaces and text.
  for (int shift = -90; shift <= 10; ++shift) {
    const std::string pad(static_cast<size_t>(TXmlStreamReader::ByteBufferSize + shift), 'x');
    TDoc d("<r>" + pad + "<p:e xmlns:p=\"urn:p\" a=\"1&amp;2\" p:b='&gt;>' c = \"3\"/><f>4&amp;_x0035_\r\n6</f ></r>");
    ASSERT_TRUE(d.Xml.Read());
    ASSERT_TRUE(d.Xml.Read()) << "shift " << shift;
    EXPECT_EQ(d.Xml.FullName(), u"p:e");
    EXPECT_EQ(d.Xml.LocalName(), u"e");
    EXPECT_EQ(d.Xml.NamespaceUri(), u"urn:p");
    EXPECT_TRUE(d.Xml.IsEmptyElement());
    EXPECT_EQ(d.Xml.AttributeCount(), 3);
    EXPECT_EQ(d.Xml.GetAttribute(u"a"), u"1&2");
    EXPECT_EQ(d.Xml.GetAttribute(u"b", u"urn:p"), u">>");
    EXPECT_EQ(d.Xml.GetAttribute(u"c"), u"3");
    ASSERT_TRUE(d.Xml.Read());
    EXPECT_EQ(d.Xml.FullName(), u"f");
    EXPECT_FALSE(d.Xml.IsEmptyElement());
    EXPECT_EQ(d.Xml.ReadElementContentAsString(), u"4&5\n6") << "shift " << shift;
    EXPECT_TRUE(d.Xml.IsEndElement());
    EXPECT_EQ(d.Xml.LocalName(), u"r");
    EXPECT_FALSE(d.Xml.Read());
  }
}

// Markup read by its caller straight from the buffer: passing over it leaves the reader standing
// on its tag, reading on as if it had read the elements itself, their namespace scope left; what
// lies ahead is filled up to what is asked for, across blocks.
TEST(XmlReaderTest, MarkupPassedOverLeavesTheReaderAsReadingItWould) {
  const std::string pad(static_cast<size_t>(TXmlStreamReader::ByteBufferSize - 30), 'x');
  TDoc d("<r xmlns=\"urn:r\"><a xmlns=\"urn:a\"><b/></a><c><d>1</d></c><e/>" + pad + "</r>");
  ASSERT_TRUE(d.Xml.Read());
  EXPECT_EQ(d.Xml.DefaultNamespaceAhead(), u"urn:r");
  ASSERT_TRUE(d.Xml.Read());
  EXPECT_EQ(d.Xml.DefaultNamespaceAhead(), u"urn:a"); // inside "a"
  ASSERT_TRUE(d.Xml.Read());
  EXPECT_TRUE(d.Xml.IsEmptyElement());
  ASSERT_TRUE(d.Xml.Read());
  EXPECT_TRUE(d.Xml.IsEndElement());
  EXPECT_EQ(d.Xml.DefaultNamespaceAhead(), u"urn:r"); // beside "a"
  std::u16string_view ahead = d.Xml.Ahead(0);
  ASSERT_EQ(ahead.substr(0, 18), u"<c><d>1</d></c><e/");
  d.Xml.PassOver(15);
  // Asking for more than the buffer holds fills it up: the rest of the document.
  ahead = d.Xml.Ahead(TXmlStreamReader::ByteBufferSize);
  EXPECT_EQ(ahead.size(), 4 + pad.size() + 4);
  EXPECT_EQ(ahead.substr(ahead.size() - 4), u"</r>");
  ASSERT_TRUE(d.Xml.Read());
  EXPECT_EQ(d.Xml.LocalName(), u"e");
  EXPECT_EQ(d.Xml.NamespaceUri(), u"urn:r");
  ASSERT_TRUE(d.Xml.Read());
  EXPECT_TRUE(d.Xml.IsEndElement());
  EXPECT_EQ(d.Xml.LocalName(), u"r");
  EXPECT_FALSE(d.Xml.Read());
  EXPECT_EQ(d.Xml.Ahead(10), u"");
}
