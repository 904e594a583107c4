// The XML writer's bytes: declaration, tags, escaping, space preservation and namespaces.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XmlWriter.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

namespace {

// The bytes are copied unchanged and unconverted, so comparisons with string literals also see
// byte-order marks and the exact UTF-8 encoding.
std::string Bytes(const TMemoryStream& s) {
  const auto m = s.Memory();
  return std::string(m.begin(), m.end());
}

// What the writer produces, without the byte-order mark.
std::string Xml(const std::function<void(TXmlWriter&)>& body) {
  TMemoryStream s;
  {
    // The inner scope destroys the writer before the stream is read. Where a writer is still alive
    // when its bytes are checked, as at the end of the next test, Flush has to come first.
    TXmlWriter w(s, false);
    body(w);
  }
  return Bytes(s);
}

} // namespace

TEST(XmlWriterTest, DeclarationHasBomAndNoLineBreak) {
  TMemoryStream s;
  {
    TXmlWriter w(s);
    w.WriteStartDocument(true, u"utf-8");
    w.WriteStartElement(u"a");
    w.WriteEndElement();
    w.WriteEndDocument();
  }
  // EF BB BF is U+FEFF in UTF-8. The true given to WriteStartDocument comes out as
  // standalone="yes".
  EXPECT_EQ(Bytes(s), "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><a />");
  // A writer that starts in the middle of a stream writes no second mark.
  TXmlWriter w(s);
  // This writer is built with the same arguments as the first, so only the stream's position
  // differs. The tail "a />x" is five bytes long; a second mark would put its three bytes between
  // > and x and break the match.
  w.WriteRaw(u"x");
  w.Flush();
  EXPECT_EQ(Bytes(s).substr(Bytes(s).size() - 5), "a />x");
}

TEST(XmlWriterTest, EmptyElementsAndOpenElementsAtEnd) {
  EXPECT_EQ(Xml([](TXmlWriter& w) {
              w.WriteStartElement(u"a");
              // Writing an empty string leaves the start tag open, so the element still collapses
              // to the short form instead of <a></a>.
              w.WriteString(u"", true);
              w.WriteEndElement();
            }),
            "<a />");
  EXPECT_EQ(Xml([](TXmlWriter& w) { w.WriteElementString(u"", u"v", u"", u"1"); }), "<v>1</v>");
  TMemoryStream s;
  TXmlWriter w(s, false);
  w.WriteStartElement(u"a");
  try {
    // The element is still open here, which the writer reports as an internal error rather than
    // closing it silently.
    w.WriteEndDocument();
    FAIL();
  } catch (const ESarvexException& e) {
    EXPECT_EQ(e.Message(), u"Internal error in xml writer.");
  }
}

TEST(XmlWriterTest, EscapingOfTextAndAttributes) {
  struct TCase {
    std::u16string In;
    std::string Out;
  };
  // Carriage return and characters such as U+0001 become _xHHHH_, while tab and line feed stay.
  // Text that already looks like such an escape has its first underscore written as _x005F_, so a
  // reader does not decode it: _x0041_ becomes _x005F_x0041_. Lowercase hex digits count too, but
  // _x00G1_ is not hexadecimal and passes through. The double quote is escaped, the apostrophe is
  // not.
  const TCase cases[] = {
      {u"a\r\nb", "a_x000D_\nb"},
      {u"t\tt", "t\tt"},
      {u"\u0001", "_x0001_"},
      {u"\uFFFF", "_xFFFF_"},
      {u"_x0041_", "_x005F_x0041_"},
      {u"_x00G1_", "_x00G1_"},
      {u"_x004a_", "_x005F_x004a_"},
      {u"<&>\"'", "&lt;&amp;&gt;&quot;'"},
      {u"\u00E9\U0001F600", "\xC3\xA9\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Xml([&](TXmlWriter& w) {
                w.WriteStartElement(u"e");
                // With false, no xml:space attribute is added, so the expected start tag is a bare
                // <e> whatever white space the case holds.
                w.WriteString(c.In, false);
                w.WriteEndElement();
              }),
              "<e>" + c.Out + "</e>");
    // Attribute values must follow the same escaping table as element text.
    EXPECT_EQ(Xml([&](TXmlWriter& w) {
                w.WriteStartElement(u"e");
                w.WriteAttributeString(u"v", c.In);
                w.WriteEndElement();
              }),
              "<e v=\"" + c.Out + "\" />");
  }
}

TEST(XmlWriterTest, SpacePreservation) {
  const auto text = [](std::u16string t, bool allow) {
    return Xml([&](TXmlWriter& w) {
      w.WriteStartElement(u"t");
      w.WriteString(t, allow);
      w.WriteEndElement();
    });
  };
  // The attribute belongs in the start tag, so the text has to be examined before that tag is
  // closed. A double space, a leading space or a trailing line feed asks for it; a single inner
  // space does not.
  EXPECT_EQ(text(u"a  b", true), "<t xml:space=\"preserve\">a  b</t>");
  EXPECT_EQ(text(u" a", true), "<t xml:space=\"preserve\"> a</t>");
  EXPECT_EQ(text(u"a\n", true), "<t xml:space=\"preserve\">a\n</t>");
  EXPECT_EQ(text(u"a b", true), "<t>a b</t>");
  EXPECT_EQ(text(u"a  b", false), "<t>a  b</t>");
}

TEST(XmlWriterTest, NamespacesDeclaredOncePerScope) {
  const std::u16string n = u"urn:n", r = u"urn:r";
  EXPECT_EQ(Xml([&](TXmlWriter& w) {
              w.WriteStartElement(u"root");
              w.WriteStartElement(u"p", n);
              // The child c inherits the default namespace from p and repeats nothing. That
              // declaration ends with p, so the sibling q has to declare it again.
              w.WriteStartElement(u"c", n);
              w.WriteEndElement();
              w.WriteEndElement();
              w.WriteStartElement(u"q", n);
              w.WriteEndElement();
              w.WriteEndElement();
            }),
            "<root><p xmlns=\"urn:n\"><c /></p><q xmlns=\"urn:n\" /></root>");
  EXPECT_EQ(Xml([&](TXmlWriter& w) {
              w.WriteStartElement(u"ws", n);
              w.WriteAttributeString(u"xmlns", u"r", u"", r);
              w.WriteStartElement(u"s", n);
              // Only the namespace is given here; the prefix r is found in the declaration on the
              // enclosing ws. The element x below reuses the same prefix instead of declaring a
              // new default namespace.
              w.WriteAttributeString(u"id", r, u"rId1");
              w.WriteEndElement();
              w.WriteStartElement(u"x", r);
              w.WriteEndElement();
              w.WriteEndElement();
            }),
            "<ws xmlns=\"urn:n\" xmlns:r=\"urn:r\"><s r:id=\"rId1\" /><r:x /></ws>");
  // An undeclared attribute namespace is declared with the given prefix.
  EXPECT_EQ(Xml([&](TXmlWriter& w) {
              w.WriteStartElement(u"a");
              w.WriteAttributeString(u"x", u"k", u"urn:x", u"1");
              w.WriteEndElement();
            }),
            "<a xmlns:x=\"urn:x\" x:k=\"1\" />");
}

TEST(XmlStreamWriterTest, TextWriterValuesAndEncodings) {
  TMemoryStream s;
  {
    TXmlStreamWriter w(s, nullptr, 8192, true);
    // A true value is written as -1 and a false one as 0, so the expected text starts with -10,
    // followed directly by -12.
    w.Write(true);
    w.Write(false);
    w.Write(int32_t{-12});
    // This is the largest 64-bit unsigned value; formatting it as signed would give -1.
    w.Write(uint64_t{18446744073709551615u});
    w.WriteLine(u"a");
    // The refused value must leave no partial text: in the expected bytes the x run follows the
    // line feed directly.
    EXPECT_THROW(w.Write(1.5), ESarvexException);
    // A string longer than the character buffer.
    w.Write(std::u16string(10000, u'x'));
  }
  EXPECT_EQ(Bytes(s), "\xEF\xBB\xBF-10-1218446744073709551615a\n" + std::string(10000, 'x'));

  TEncoding ansi(1252);
  TMemoryStream a;
  {
    TXmlStreamWriter w(a, &ansi, 8192, true);
    w.Write(u"\u00E9\u20AC");
  }
  EXPECT_EQ(Bytes(a), "\xE9\x80"); // no mark for a single-byte code page

  TMemoryStream bad;
  TXmlStreamWriter w(bad, &ansi, 8192, true);
  // This character has no code in code page 1252. Write only buffers it and must not throw, as it
  // stands outside the try; the error comes when Flush encodes the buffer.
  w.Write(u"\u4E2D");
  try {
    w.Flush();
    FAIL();
  } catch (const ESarvexException& e) {
    EXPECT_EQ(e.Message(), u"The file contains a string that can't be encoded in the encoding.");
  }
}
