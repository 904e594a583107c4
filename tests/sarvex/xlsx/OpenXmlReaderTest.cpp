// The part reader: markup-compatibility blocks, element names, depth-counting skips, attribute
// getters, packages (strict, not a package, missing parts) and target resolution.
#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "TestPaths.h"
#include "runtime/Stream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/PackageWriter.h"
#include "ExceptionText.h"
#include "MissingRequirement.h"
#include "sarvex/xls/CfbBuilder.h"
#include "../core/ErrorOf.h"
#include "../core/TraceMessages.h"
#include "ShellRun.h"
#include "TestTempDir.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/xlsx/OpenXmlManager.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

using sarvex::test::WhatOf;

namespace {

// Exercises TOpenXmlReader on small XML texts and on packages built in memory, then opens and
// saves whole workbooks through TXlsFile. A test moves the reader's cursor forward with NextTag
// and compares names, attribute values or the exact error text, so the order of the calls inside a
// test matters. Packages are made with TPackageWriter, which is closed before the stream is
// rewound and handed to a reader. Several of them name a part that was not written, which is how
// the handling of absent parts is tested. The last tests also run Python, to have openpyxl read
// the saves and to cut a sheet out of a package.
const std::string McNs = "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";
const std::string A14Ns = "xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\"";
const std::string X15Ns = "xmlns:x15=\"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main\"";
// A namespace that is declared but not accepted at the levels tried here. That differs from a
// prefix with no declaration, which is an error.
const std::string OtherNs = "xmlns:zz=\"urn:unknown\"";

TMemoryStream StreamOf(const std::string& xml) { return TMemoryStream(std::vector<uint8_t>(xml.begin(), xml.end())); }

// Narrows each UTF-16 unit to one char, which gives the right text for ASCII alone.
std::string Utf8(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// The local names of the root's children as the reader presents them, at the given level.
std::string Walk(const std::string& xml, TExcelFileFormat level) {
  TMemoryStream s = StreamOf(xml);
  TOpenXmlReader r(s);
  // Pushed before the first tag is read, so that the level is in force for each block in the text.
  r.PushAlternateContent(level);
  std::string seen;
  if (!r.NextTag()) return "(empty)";
  // The raw name is kept because AtEndElement compares the end tag with it to end the loop.
  const std::u16string root = r.RecordRawName();
  r.NextTag();
  while (!r.AtEndElement(root)) {
    seen += Utf8(r.RecordLocalName()) + " ";
    // Passes over the child with all its content, so that just the direct children of the root are
    // listed.
    r.FinishTagAndIgnoreChildren();
  }
  return seen;
}

// With an empty fallback the mc:Fallback element is left out altogether, so a choice that is not
// taken leaves nothing behind.
std::string Block(const std::string& prefixes, const std::string& choice, const std::string& fallback) {
  return "<mc:AlternateContent><mc:Choice Requires=\"" + prefixes + "\">" + choice + "</mc:Choice>" +
         (fallback.empty() ? "" : "<mc:Fallback>" + fallback + "</mc:Fallback>") + "</mc:AlternateContent>";
}

} // namespace

TEST(OpenXmlReaderTest, AlternateContentBlocks) {
  const std::string root = "<root " + McNs + " " + A14Ns + " " + X15Ns + " " + OtherNs + ">";
  struct Case {
    std::string Body;
    TExcelFileFormat Level;
    std::string Seen;
  };
  // The level decides which prefixes are accepted: a14 is refused at v2007, giving "old", and
  // accepted at v2013, giving "new". Each prefix in the list has to be accepted, so "a14 zz" falls
  // back because of zz. An empty list asks for nothing, so the choice is taken even at v2007, and
  // both of its children are seen.
  const Case cases[] = {
      {Block("a14", "<new/>", "<old/>") + "<next/>", TExcelFileFormat::v2007, "old next "},
      {Block("a14", "<new/>", "<old/>") + "<next/>", TExcelFileFormat::v2013, "new next "},
      {"<mc:AlternateContent/><next/>", TExcelFileFormat::v2013, "next "},
      {Block("zz", "<new/>", "") + "<next/>", TExcelFileFormat::v2016, "next "},
      // Several prefixes, all accepted: the choice is taken.
      {Block("a14 x15", "<new/>", "<old/>") + "<next/>", TExcelFileFormat::v2013, "new next "},
      {Block("a14 zz", "<new/>", "<old/>"), TExcelFileFormat::v2013, "old "},
      {Block("", "<new/><new2/>", "<old/>"), TExcelFileFormat::v2007, "new new2 "},
      // A block inside a taken choice closes only its own level.
      {Block("a14", Block("zz", "<x/>", "") + "<in/>", "<old/>") + "<next/>", TExcelFileFormat::v2013,
       "in next "},
      {"<a>" + Block("a14", "<new/>", "<old/>") + "</a><next/>", TExcelFileFormat::v2007, "a next "},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(root + c.Body + "</root>", c.Level), c.Seen) << c.Body;

  // The prefix "nope" is not declared anywhere, so there is no namespace to judge and the read
  // fails; the declared but unaccepted zz above just skips its choice.
  EXPECT_EQ(WhatOf([&] { Walk(root + Block("nope", "<x/>", "") + "</root>", TExcelFileFormat::v2013); }),
            "Namespace not found.");
}

TEST(OpenXmlReaderTest, NestedAlternateContentIsBounded) {
  // Each level is a block with nothing but a fallback, so the fallback is entered at each depth.
  // The closing text is the same for each level and can be repeated without regard to order.
  const auto nested = [](int levels) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
      open += "<mc:AlternateContent><mc:Fallback>";
      close += "</mc:Fallback></mc:AlternateContent>";
    }
    return "<root " + McNs + ">" + open + "<deep/>" + close + "</root>";
  };
  // Marks both sides of the limit: 101 nested blocks are read and 102 are refused. The wrappers
  // vanish from the walk, so the innermost element appears as a child of the root.
  EXPECT_EQ(Walk(nested(101), TExcelFileFormat::v2007), "deep ");
  EXPECT_EQ(WhatOf([&] { Walk(nested(102), TExcelFileFormat::v2007); }),
            "Error reading Excel records. File invalid. Element <mc:AlternateContent>: alternate-content blocks nest "
            "too deep.");
}

TEST(OpenXmlReaderTest, SkippingCountsDepth) {
  // A child with the parent's name, self-closing with attributes or not, does not end the skip.
  EXPECT_EQ(Walk("<root><x><x/><x a=\"1\"/><x b=\"/>\"><x/></x></x><y/></root>", TExcelFileFormat::v2007), "x y ");
  // FinishTag on an element whose children are not read passes over all of them.
  TMemoryStream s = StreamOf("<root><font><b/><font/></font><after/></root>");
  TOpenXmlReader r(s);
  r.NextTag();
  r.NextTag();
  // The cursor is on the outer font here. The inner font has the same name, so a skip that stopped
  // at the first matching name would not arrive at "after".
  r.FinishTag();
  EXPECT_EQ(r.RecordLocalName(), u"after");
  // An end tag that does not match the element being closed makes the file invalid.
  EXPECT_EQ(WhatOf([] {
              TMemoryStream t = StreamOf("<root><a></a></root>");
              TOpenXmlReader r2(t);
              r2.NextTag();
              r2.NextTag();
              // The third tag of this text is the end tag of a, so asking below for the end of b
              // is the mismatch.
              r2.NextTag();
              r2.AtEndElement(u"b");
            }),
            "Error reading Excel records. File invalid. Element <a>: an end tag does not match the element it closes.");
}

TEST(OpenXmlReaderTest, ElementNamesAndAttributes) {
  TMemoryStream s = StreamOf("<root xmlns:d=\"urn:d\"><d:pic p1=\"50%\" p2=\"50000\" ang=\"5400000\" h=\"FF00FF00\" "
                             "b=\"true\" bad=\"maybe\" ref=\"B2:C3\" refs=\" A1  B2:B3 \" c1=\"2.5cm\" c2=\"12pt\" c3=\"914400\"/>"
                             "<plain/></root>");
  TOpenXmlReader r(s);
  r.NextTag();
  r.NextTag();
  // RecordName puts the namespace URI before the local name, whatever prefix the file uses, while
  // RecordRawName keeps the prefix as written. An element without a namespace, such as "plain"
  // below, has just its bare name.
  EXPECT_EQ(r.RecordName(), u"urn:d:pic");
  EXPECT_EQ(r.RecordRawName(), u"d:pic");
  // Both spellings give one half: "50%" is a percentage, and a bare number counts thousandths of a
  // percent, so 50000 / 100000 = 0.5.
  EXPECT_DOUBLE_EQ(r.GetAttributeAsPercent(u"p1"), 0.5);
  EXPECT_DOUBLE_EQ(r.GetAttributeAsPercent(u"p2"), 0.5);
  EXPECT_DOUBLE_EQ(r.GetAttributeAsPercent(u"none"), 0);
  // Angles are stored in 60000ths of a degree: 5400000 / 60000 = 90.
  EXPECT_DOUBLE_EQ(r.GetAttributeAsAngle(u"ang", 0), 90);
  // The value has its top bit set in 32 bits; the wider result keeps it positive, so it cannot be
  // confused with the default of -1.
  EXPECT_EQ(r.GetAttributeAsHex(u"h", -1), 0xFF00FF00LL);
  EXPECT_EQ(r.GetAttributeAsHex(u"none", -1), -1);
  EXPECT_TRUE(r.GetAttributeAsBool(u"b", false));
  // Coordinates come back in EMU, with 360000 to the centimetre and 12700 to the point: 2.5 *
  // 360000 = 900000 and 12 * 12700 = 152400. A number without a unit is already in EMU.
  EXPECT_EQ(r.GetAttributeAsDrawingCoord(u"c1", {}).Emu, 900000);
  EXPECT_EQ(r.GetAttributeAsDrawingCoord(u"c2", {}).Emu, 152400);
  EXPECT_EQ(r.GetAttributeAsDrawingCoord(u"c3", {}).Emu, 914400);
  EXPECT_EQ(r.GetAttributeAsDrawingCoord(u"none", TDrawingCoordinate::Create(7)).Emu, 7);
  EXPECT_EQ(WhatOf([&] { r.GetAttributeAsBool(u"bad", false); }), "Invalid cell value: \"maybe\". Element <d:pic>, attribute bad.");
  const TXlsCellRange range = r.GetAttributeAsRange(u"ref", false);
  // With false as the second argument the range counts from 0, so B2:C3 covers rows 1 to 2 and
  // columns 1 to 2.
  EXPECT_EQ(range, TXlsCellRange(1, 1, 2, 2));
  // The leading, trailing and doubled spaces in the list do not produce empty ranges.
  EXPECT_EQ(r.GetAttributeAsSeriesOfRanges(u"refs", true).size(), 2u);
  r.NextTag();
  EXPECT_EQ(r.RecordName(), u"plain");
  EXPECT_EQ(r.RecordNameChar(), u'\0');
}

// How each typed getter reads an attribute's text: empty is absent (the default); a value that
// does not read refuses the file, or in a lenient scope (drawing, chart and style attributes)
// takes the default with one trace entry naming the attribute, its element and its value.
TEST(OpenXmlReaderTest, TypedAttributesReadOrTakeTheirDefault) {
  enum TKind { Bool, Int, Long, Double, Hex, Percent, Coord };
  // In rows with an Error, Read is the default that a lenient scope returns. The getters are
  // called with 7, or with true for Bool, so those rows hold 7 or 1.
  struct TCase {
    TKind Kind;
    const char* Text;
    double Read;      // the value read; for Bool 0 or 1
    const char* Error; // the refusal outside a lenient scope; null when the text reads
    bool Beyond = false; // read as the largest double, with a trace entry
  };
  // The rows sit close to the limits. -2147483648 is the lowest 32-bit value, and 2147483648 is
  // one more than the highest. Seventeen hexadecimal digits do not fit in 64 bits.
  // -1.79769313486232e+308 lies just past the largest double and is pulled back to it, while 1e999
  // is refused. For "2.xcm" the unit is taken off first, so the error quotes "2.x".
  const TCase cases[] = {
      {Bool, "", 1, nullptr},           {Bool, "0", 0, nullptr},
      {Bool, "on", 1, nullptr},         {Bool, "yes", 1, "Invalid cell value: \"yes\""},
      {Int, "", 7, nullptr},            {Int, " 42 ", 42, nullptr},
      {Int, "-2147483648", -2147483648.0, nullptr},
      {Int, "2147483648", 7, "\"2147483648\" is not a valid integer value"},
      {Int, "1.5", 7, "\"1.5\" is not a valid integer value"},
      {Long, "-9000000000", -9e9, nullptr}, {Long, "x", 7, "\"x\" is not a valid integer value"},
      {Double, "", 7, nullptr},         {Double, "1e3", 1000, nullptr},
      {Double, "-1.79769313486232e+308", -DBL_MAX, nullptr, true},
      {Double, "1e999", 7, "\"1e999\" is not a valid floating point value"},
      {Double, "1,5", 7, "\"1,5\" is not a valid floating point value"},
      {Hex, "", 7, nullptr},            {Hex, "ff00FF", 0xFF00FF, nullptr},
      {Hex, "yellow", 7, "'yellow' is not a valid hexadecimal value"},
      {Hex, "12345678901234567", 7, "'12345678901234567' is not a valid hexadecimal value"},
      {Percent, "", 7, nullptr},        {Percent, "25%", 0.25, nullptr},
      {Percent, "25000", 0.25, nullptr}, {Percent, "half", 7, "\"half\" is not a valid floating point value"},
      {Coord, "", 7, nullptr},          {Coord, "1in", 914400, nullptr},
      {Coord, "12700", 12700, nullptr}, {Coord, "wide", 7, "\"wide\" is not a valid integer value"},
      {Coord, "2.xcm", 7, "\"2.x\" is not a valid floating point value"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Kind) + " \"" + c.Text + "\"");
    TMemoryStream s = StreamOf(std::string("<root><a:el xmlns:a=\"urn:a\" v=\"") + c.Text + "\"/></root>");
    TOpenXmlReader r(s);
    r.NextTag();
    r.NextTag();
    // The getters leave the cursor where it is, so the same attribute can be read once strictly
    // and once leniently.
    const auto read = [&]() -> double {
      switch (c.Kind) {
      case Bool: return r.GetAttributeAsBool(u"v", true) ? 1 : 0;
      case Int: return r.GetAttributeAsInt(u"v", 7);
      case Long: return static_cast<double>(r.GetAttributeAsLong(u"v", 7));
      case Double: return r.GetAttributeAsDouble(u"v", 7);
      case Hex: return static_cast<double>(r.GetAttributeAsHex(u"v", 7));
      case Percent: return r.GetAttributeAsPercent(u"v", 7);
      case Coord: return static_cast<double>(r.GetAttributeAsDrawingCoord(u"v", TDrawingCoordinate::Create(7)).Emu);
      }
      // The seven kinds return inside the switch; this gives the lambda a value on the path after
      // it.
      return 0;
    };
    // A fresh list for each row, so that the counts below start from zero.
    sarvex::test::TTraceMessages trace;
    TSarvexTrace::TListenerScope listen(trace);
    if (c.Error) {
      // The conversion's text, then where the value was found.
      EXPECT_EQ(WhatOf([&] { read(); }), std::string(c.Error) + ". Element <a:el>, attribute v.");
      EXPECT_TRUE(trace.Messages.empty());
      // In force until the end of this block: the read that has just thrown now returns the
      // default and leaves one trace entry.
      TLenientValuesScope lenient(r);
      EXPECT_EQ(read(), c.Read);
      ASSERT_EQ(trace.Messages.size(), 1u);
      EXPECT_NE(trace.Messages[0].find(u"of the attribute v of <a:el>"), std::u16string::npos)
          << Utf8(trace.Messages[0]);
      // Position 0 makes this a test of how the message begins.
      EXPECT_EQ(trace.Messages[0].rfind(u"The value \"", 0), 0u) << Utf8(trace.Messages[0]);
    } else {
      EXPECT_EQ(read(), c.Read);
      EXPECT_EQ(trace.Messages.size(), c.Beyond ? 1u : 0u);
    }
  }
}

// An element's text that does not read as a number names the element it came from, which the
// cursor has left by then; the error keeps its class.
TEST(OpenXmlReaderTest, ElementTextThatIsNoNumberNamesItsElement) {
  TMemoryStream s = StreamOf("<root><n>4x</n><d>1.2.3</d><after/></root>");
  TOpenXmlReader r(s);
  r.NextTag();
  r.NextTag();
  // Caught by type because WhatOf takes any std::exception and would hide a change of class. An
  // error of another class escapes this handler and fails the test.
  try {
    r.ReadValueAsInt();
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(Utf8(e.Message()), "\"4x\" is not a valid integer value. Element <n>, its text.");
  }
  // There is no NextTag in between: the failed read of n has already moved the cursor on to d.
  EXPECT_EQ(WhatOf([&] { r.ReadValueAsDouble(); }), "\"1.2.3\" is not a valid floating point value. Element <d>, its text.");
}

TEST(OpenXmlReaderTest, ResolvePartUri) {
  const std::pair<std::u16string, std::u16string> cases[][1] = {
      {{u"/xl/workbook.xml", u"worksheets/sheet1.xml"}},
      {{u"/xl/worksheets/sheet1.xml", u"../drawings/drawing1.xml"}},
      {{u"", u"xl/workbook.xml"}},
      {{u"/xl/worksheets/sheet1.xml", u"/xl/media/a.png"}},
      {{u"/xl/a/b/c.xml", u"../../x.xml"}},
  };
  const std::u16string expected[] = {u"/xl/worksheets/sheet1.xml", u"/xl/drawings/drawing1.xml", u"/xl/workbook.xml",
                                     u"/xl/media/a.png", u"/xl/x.xml"};
  for (size_t i = 0; i < std::size(expected); ++i)
    EXPECT_EQ(TOpenXmlManager::ResolvePartUri(cases[i][0].first, cases[i][0].second), expected[i]);
}

namespace {

void Part(TPackageWriter& p, std::u16string_view name, std::u16string_view type, const std::string& bytes) {
  auto part = p.CreatePart(name, type);
  part->GetStream().Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// A package whose root relationship is of the given officeDocument type; its workbook names a
// picture that the package lacks.
TMemoryStream Package(bool strict, bool bothTypes) {
  const TOpenXmlNamespaces& ns = TOpenXmlNamespaces::GetNamespaces(strict);
  TMemoryStream s;
  TPackageWriter p(s);
  Part(p, u"/xl/workbook.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
       "<workbook xmlns=\"" + Utf8(ns.MainNamespace) + "\"><sheets/></workbook>");
  p.CreateRelationship(u"", u"xl/workbook.xml", 0, ns.OfficeDocumentRelType, u"rId1");
  // Together with strict this gives the package two root relationships of different kinds, each
  // leading to its own part.
  if (bothTypes) {
    Part(p, u"/xl/other.xml", u"application/xml", "<other/>");
    p.CreateRelationship(u"", u"xl/other.xml", 0, TOpenXmlNamespaces::GetNamespaces(false).OfficeDocumentRelType,
                         u"rId2");
  }
  // No part is created for this target, which makes it the missing picture.
  p.CreateRelationship(u"/xl/workbook.xml", u"media/image1.png", 0, ns.ImageRelType, u"rId5");
  p.Close();
  // The writer leaves the position at the end of what it wrote, so it is set back for the reader.
  s.SetPosition(0);
  return s;
}

} // namespace

TEST(OpenXmlReaderTest, StrictAndTransitionalPackages) {
  TMemoryStream s = Package(true, false);
  // Starts as false, so the true below can only have been set by the constructor. The second
  // reader then has to turn that true back into false.
  bool strict = false;
  TOpenXmlReader r(s, true, nullptr, u"s.xlsx", ErrorActionMissingPart, false, true, strict);
  EXPECT_TRUE(strict);
  EXPECT_EQ(r.Namespaces().StylesRelType, u"http://purl.oclc.org/ooxml/officeDocument/relationships/styles");
  bool m, t;
  r.SelectWorkbook(m, t);
  ASSERT_TRUE(r.NextTag());
  EXPECT_EQ(r.RecordName(), u"workbook");
  r.NextTag();
  EXPECT_EQ(r.RecordName(), u"sheets");
  // An optional part that is absent leaves no part selected.
  r.SelectSST();
  EXPECT_FALSE(r.NextTag());
  EXPECT_TRUE(r.Eof());

  // With both kinds of root relationship the transitional one wins.
  TMemoryStream both = Package(true, true);
  TOpenXmlReader r2(both, true, nullptr, u"b.xlsx", ErrorActionMissingPart, false, true, strict);
  EXPECT_FALSE(strict);
  // The transitional relationship wins although the strict one was written first.
  EXPECT_EQ(r2.WorkbookUri(), u"/xl/other.xml");
}

TEST(OpenXmlReaderTest, NotAPackageAndMissingParts) {
  TMemoryStream text = StreamOf("just text, no zip");
  bool strict = false;
  // Text that is no zip file does not make the constructor throw; the caller has to ask
  // NotAPackage.
  TOpenXmlReader plain(text, true, nullptr, u"t.txt", ErrorActionMissingPart, false, true, strict);
  EXPECT_TRUE(plain.NotAPackage());

  // An encrypted package needs a password source; any other compound file is no package.
  const std::vector<uint8_t> info(16, 1), package(16, 2);
  // The contents are filler: the two stream names are enough for the file to be taken as an
  // encrypted package, and without encryption data the open is refused.
  TMemoryStream ole(sarvex::test::BuildCfb({{u"EncryptionInfo", 2, info, 0}, {u"EncryptedPackage", 2, package, 0}}).Bytes);
  EXPECT_EQ(WhatOf([&] { TOpenXmlReader r(ole, true, nullptr, u"e.xlsx", 0, false, true, strict); }),
            "Invalid password to open or create a file.");
  TMemoryStream xls(sarvex::test::BuildCfb({{u"Workbook", 2, info, 0}}).Bytes);
  TOpenXmlReader notXlsx(xls, true, nullptr, u"w.xls", ErrorActionMissingPart, false, true, strict);
  EXPECT_TRUE(notXlsx.NotAPackage());
  // Begins with the compound-file signature but stops after ten bytes, so no header follows. The
  // result must be "not a package" and not an error.
  TMemoryStream signatureOnly(std::vector<uint8_t>{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0});
  TOpenXmlReader notOle(signatureOnly, true, nullptr, u"s.xls", ErrorActionMissingPart, false, true, strict);
  EXPECT_TRUE(notOle.NotAPackage());

  TMemoryStream s = Package(false, false);
  // Opening succeeds although the picture is absent; the gap shows when the data of the
  // relationship is requested.
  TOpenXmlReader r(s, true, nullptr, u"m.xlsx", ErrorActionMissingPart, false, true, strict);
  std::u16string type;
  EXPECT_EQ(WhatOf([&] { r.GetRelationshipData(0, 0, u"/xl/workbook.xml", u"media/image1.png", type); }),
            "The file \"m.xlsx\" doesn't contain the part \"/xl/media/image1.png\".");
  s.SetPosition(0);
  // Differs from the reader above in the sixth argument, now true: the absent part gives empty
  // data where the other reader throws.
  TOpenXmlReader tolerant(s, true, nullptr, u"m.xlsx", ErrorActionMissingPart, true, true, strict);
  EXPECT_TRUE(tolerant.GetRelationshipData(0, 0, u"/xl/workbook.xml", u"media/image1.png", type).empty());
  // The kept-part trees report the missing picture as an empty node.
  const auto parts = tolerant.GetAllParts(u"/xl/workbook.xml", {});
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_FALSE(parts[0]->Data);
  // The relationship itself is kept, so its id is still known although there is no data.
  EXPECT_EQ(parts[0]->Relationship.Id, u"rId5");
}

TEST(OpenXmlReaderTest, RelatedPartIsReadAndTheFormerOneResumed) {
  const TOpenXmlNamespaces& ns = TOpenXmlNamespaces::GetNamespaces(false);
  TMemoryStream s;
  {
    TPackageWriter p(s);
    Part(p, u"/xl/workbook.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
         "<workbook xmlns=\"" + Utf8(ns.MainNamespace) + "\"><a/><b/></workbook>");
    Part(p, u"/xl/drawings/d1.xml", u"application/xml", "<wsDr xmlns=\"urn:dr\"><pic/></wsDr>");
    p.CreateRelationship(u"", u"xl/workbook.xml", 0, ns.OfficeDocumentRelType, u"rId1");
    p.CreateRelationship(u"/xl/workbook.xml", u"drawings/d1.xml", 0, ns.DrawingRelType, u"rId3");
    p.Close();
  }
  s.SetPosition(0);
  bool strict = false, m, t;
  TOpenXmlReader r(s, true, nullptr, u"p.xlsx", ErrorActionMissingPart, false, true, strict);
  r.SelectWorkbook(m, t);
  r.NextTag();
  r.NextTag();
  EXPECT_EQ(r.RecordName(), u"a");
  // The result is resolved against the current part: the target drawings/d1.xml of
  // /xl/workbook.xml becomes /xl/drawings/d1.xml.
  EXPECT_EQ(r.GetUrisForCurrentPartRelationship(ns.DrawingRelType),
            (std::vector<std::u16string>{u"/xl/drawings/d1.xml"}));
  // The second argument is the main namespace for the pushed part, so its elements appear under
  // bare names, "wsDr" and not "urn:dr:wsDr".
  r.SelectFromCurrentPartAndPush(u"rId3", u"urn:dr");
  r.NextTag();
  EXPECT_EQ(r.RecordName(), u"wsDr");
  r.NextTag();
  EXPECT_EQ(r.RecordName(), u"pic");
  // Brings back the workbook with its cursor still on a, so the next tag is b.
  r.PopPart();
  EXPECT_EQ(r.RecordName(), u"a");
  r.NextTag();
  EXPECT_EQ(r.RecordName(), u"b");
  // A second push left on the stack is freed with the reader.
  r.SelectFromCurrentPartAndPush(u"rId3", u"urn:dr");
}

TEST(OpenXmlReaderTest, EncryptedPackagesReadWithTheirPassword) {
  const std::filesystem::path dir = std::filesystem::path(morvaine::test::CorpusDir()) / "xlsx";
  if (!std::filesystem::exists(dir)) MORVAINE_SKIP_MISSING() << "no sample workbooks";
  for (const char* name : {"edr-agile_AES256_SHA512_CBC_pwd_password.xlsx", "edr-standard_AES128_SHA1_ECB_pwd_password.xlsx"}) {
    std::ifstream in(dir / name, std::ios::binary);
    TMemoryStream file(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
    // Starts as true, as macros does below, so that a false result shows it was really set.
    bool strict = true;
    auto encryption = std::make_unique<TEncryptionData>();
    encryption->Password = u"password";
    TOpenXmlReader r(file, true, std::move(encryption), u"e.xlsx", ErrorActionMissingPart, false, true, strict);
    EXPECT_FALSE(r.NotAPackage()) << name;
    EXPECT_FALSE(strict);
    bool macros = true, isTemplate = true;
    r.SelectWorkbook(macros, isTemplate);
    ASSERT_TRUE(r.NextTag()) << name;
    EXPECT_EQ(r.RecordName(), u"workbook") << name;
    EXPECT_FALSE(macros);

    // The second reader uses the same stream and needs it back at the start.
    file.SetPosition(0);
    auto wrong = std::make_unique<TEncryptionData>();
    // Differs from the right password by the case of one letter, which must be enough for a
    // refusal.
    wrong->Password = u"Password";
    EXPECT_EQ(WhatOf([&] { TOpenXmlReader w(file, true, std::move(wrong), u"e.xlsx", 0, false, true, strict); }),
              "Invalid password to open or create a file.")
        << name;
  }
}

// Packages that name parts they do not hold: R openxlsx names a shared-string table it does not
// write when no cell holds text (tests/data/peer-files), and a sheet may name a drawing part the
// package lacks. Either is read as empty with one trace entry naming the file and the part, and
// the workbook saves in both formats; a part the workbook needs is refused, naming the file and
// the part.
namespace file_AbsentPartsTest {

using namespace sarvex;
using morvaine::test::Shell;
using morvaine::test::TTempDir;
namespace fs = std::filesystem;

namespace {

// Gathers missing-part errors and passes over other traces, so the counts in the tests speak of
// absent parts alone. The name and the message are copied because the error is just a reference
// for the length of the call.
struct TMissingParts : ISarvexTraceListener {
  std::vector<std::u16string> Parts, Messages;
  void OnError(const TSarvexErrorInfo& e) override {
    if (const auto* missing = dynamic_cast<const TXlsxMissingPartError*>(&e)) {
      Parts.push_back(missing->PartName);
      Messages.push_back(missing->Message());
    }
  }
};

// Gives the workbook its XLSX reader and writer, drawings and charts. Each workbook here goes
// through it before Open, including those that read a save back.
void Prepare(TXlsFile& xls) {
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.Drawings = &BuiltInDrawings();
  xls.Charts = &BuiltInCharts();
}

fs::path Fixture(const std::string& name) { return fs::path(morvaine::test::TestDataDir()) / "peer-files" / name; }

// Numbers come back as text as well, so a cell holding 1.5 is compared with "1.5".
std::string Text(TXlsFile& xls, int32_t row, int32_t col) {
  return morvaine::runtime::Utf16ToUtf8(xls.GetStringFromCell(row, col).Value());
}

// Inside this namespace, name lookup finds this function before the one of the same name further
// up.
void Part(TPackageWriter& p, std::u16string_view name, std::u16string_view type, const std::string& xml) {
  auto part = p.CreatePart(name, type);
  part->GetStream().Write(xml.data(), static_cast<int32_t>(xml.size()));
}

// A one-sheet package whose sheet, holding "Item" in A1 as an inline string, names the drawing
// part /xl/drawings/drawing1.xml, which the package lacks.
std::string PackageWithoutItsDrawing() {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const TOpenXmlNamespaces& ns = TOpenXmlNamespaces::GetNamespaces(false);
  morvaine::runtime::TMemoryStream s;
  {
    TPackageWriter p(s);
    Part(p, u"/xl/workbook.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
         "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
             "\"><sheets><sheet name=\"Values\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    p.CreateRelationship(u"", u"xl/workbook.xml", 0, ns.OfficeDocumentRelType, u"rId1");
    Part(p, u"/xl/worksheets/sheet1.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
         "<worksheet xmlns=\"" + main + "\" xmlns:r=\"" + rel +
             "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Item</t></is></c><c r=\"B1\"><v>3</v></c>"
             "</row><row r=\"2\"><c r=\"A2\"><v>2</v></c></row></sheetData><drawing r:id=\"rId2\"/></worksheet>");
    p.CreateRelationship(u"/xl/workbook.xml", u"worksheets/sheet1.xml", 0, ns.WorksheetRelType, u"rId1");
    // The sheet's drawing element refers to this id, but no part is created for the target.
    p.CreateRelationship(u"/xl/worksheets/sheet1.xml", u"../drawings/drawing1.xml", 0, ns.DrawingRelType, u"rId2");
    p.Close();
  }
  const auto bytes = s.Memory();
  return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(OpenXmlReaderTest, AnAbsentStringTableOrDrawingIsReadAsEmptyAndTheWorkbookSaves) {
  struct TCase {
    const char* File;
    std::u16string Part;
    // Cells as text: A1, B1 and A2 of the first sheet.
    std::vector<std::string> Cells;
  };
  const TCase cases[] = {
      {"openxlsx-no-strings.xlsx", u"/xl/sharedStrings.xml", {"1.5", "3", "2"}},
      {"no-drawing.xlsx", u"/xl/drawings/drawing1.xml", {"Item", "3", "2"}},
  };
  const TTempDir dir;
  dir.Write("no-drawing.xlsx", PackageWithoutItsDrawing());
  std::string saves;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    // A file written to the temporary folder comes first; the other case is not there and is taken
    // from the fixtures.
    const fs::path path = fs::exists(dir.Path / c.File) ? dir.Path / c.File : Fixture(c.File);
    TMissingParts trace;
    TXlsFile xls;
    Prepare(xls);
    {
      // Listens during Open alone, so that traces from the saves below do not enter the counts.
      TSarvexTrace::TListenerScope scope(trace);
      xls.Open(path.u16string());
    }
    // Comparing with a list of one also rules out a second entry for the same part.
    EXPECT_EQ(trace.Parts, std::vector<std::u16string>{c.Part});
    ASSERT_EQ(trace.Messages.size(), 1u);
    EXPECT_EQ(trace.Messages[0], u"The file \"" + path.u16string() + u"\" doesn't contain the part \"" + c.Part + u"\".");
    EXPECT_EQ((std::vector<std::string>{Text(xls, 1, 1), Text(xls, 1, 2), Text(xls, 2, 1)}), c.Cells);
    EXPECT_EQ(xls.Get_ObjectCount(), 0);
    for (const char* extension : {".xlsx", ".xls"}) {
      const fs::path saved = dir.Path / (fs::path(c.File).stem().string() + "-saved" + extension);
      // The extension is compared as a std::string because == on two char pointers would compare
      // addresses.
      xls.Save(saved.u16string(), extension == std::string(".xls") ? TFileFormats::Xls : TFileFormats::Xlsx, u',');
      TXlsFile again;
      Prepare(again);
      again.Open(saved.u16string());
      EXPECT_EQ(Text(again, 1, 1), c.Cells[0]) << extension;
      // Just the XLSX saves are collected for openpyxl, each quoted and preceded by a space so
      // that the list can be appended to the command line.
      if (extension == std::string(".xlsx")) saves += " '" + saved.string() + "'";
    }
  }
  // openpyxl reads the XLSX saves: the first cells as written.
  if (Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-openpyxl missing";
  const auto read = Shell("/usr/bin/python3 -c 'import sys, openpyxl\n"
                          "for f in sys.argv[1:]: print(openpyxl.load_workbook(f).active[\"A1\"].value)'" +
                          saves);
  ASSERT_EQ(read.Status, 0);
  // One line for each file in the order of the cases: A1 is 1.5 in the first and Item in the
  // second.
  EXPECT_EQ(read.Out, "1.5\nItem\n");
}

// A sheet is no part to do without: the message names the file opened and the part.
TEST(OpenXmlReaderTest, AMissingSheetIsRefusedNamingTheFile) {
  const TTempDir dir;
  const fs::path path = dir.Path / "no-sheet.xlsx";
  // Copies the fixture entry by entry and leaves out the sheet, so the workbook and its
  // relationships still name a part that is gone.
  const auto made = Shell("/usr/bin/python3 -c 'import sys, zipfile\n"
                          "src = zipfile.ZipFile(sys.argv[1]); out = zipfile.ZipFile(sys.argv[2], \"w\")\n"
                          "[out.writestr(i, src.read(i)) for i in src.infolist() if i.filename != \"xl/worksheets/sheet1.xml\"]\n"
                          "out.close()' '" +
                          Fixture("openxlsx-no-strings.xlsx").string() + "' '" + path.string() + "'");
  ASSERT_EQ(made.Status, 0);
  TXlsFile xls;
  Prepare(xls);
  // Unlike the string table and the drawing above, a missing sheet makes Open itself fail.
  EXPECT_EQ(sarvex::test::ErrorOf([&] { xls.Open(path.u16string()); }),
            u"The file \"" + path.u16string() + u"\" doesn't contain the part \"/xl/worksheets/sheet1.xml\".");
}

} // namespace file_AbsentPartsTest
