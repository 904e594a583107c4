// Filter criteria between the AUTOFILTER record and the XLSX filterColumn element: the forms both
// hold convert both ways, the others are named as not convertible.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Unicode.h"
#include "sarvex/records/SortAndFilter.h"

using namespace sarvex;

namespace {

// Reads two digits per byte. An odd last digit is dropped silently, and stoi throws on a pair that
// does not start with a hex digit.
std::vector<uint8_t> Hex(std::string_view hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

// Does a real UTF-16 conversion, since filter values may hold characters beyond ASCII, such as
// U+20A0 in one case below.
std::string Utf8(std::u16string_view text) { return morvaine::runtime::Utf16ToUtf8(text); }

} // namespace

// Records as Excel writes them (from a sample workbook), and the element each becomes.
TEST(AutoFilterCriteria, RecordsBecomeFilterColumns) {
  // The expected XML leaves out defaults: top 10 has no top attribute while bottom 10 has top="0",
  // and the "or" case has no and attribute while "between" has and="1".
  const struct {
    const char* Name;
    const char* Body;
    const char16_t* Xml; // null: not convertible
  } cases[] = {
      {"one value", "00000400060228d2db7f0101000100ff000000000000e03f0031",
       u"<filterColumn colId=\"0\"><filters><filter val=\"1\"/></filters></filterColumn>"},
      {"top 10", "000030050406000000000000004000ff000000000000e03f",
       u"<filterColumn colId=\"0\"><top10 val=\"10\"/></filterColumn>"},
      {"bottom 10", "000010050403000000000000004000ff000000000000e03f",
       u"<filterColumn colId=\"0\"><top10 top=\"0\" val=\"10\"/></filterColumn>"},
      {"not equal", "020020000405000000000000084000ff000000000000e03f",
       u"<filterColumn colId=\"2\"><customFilters and=\"1\"><customFilter operator=\"notEqual\" val=\"3\"/>"
       u"</customFilters></filterColumn>"},
      {"between", "000020000406000000000000004004030000000000001040",
       u"<filterColumn colId=\"0\"><customFilters and=\"1\"><customFilter operator=\"greaterThanOrEqual\" val=\"2\"/>"
       u"<customFilter operator=\"lessThanOrEqual\" val=\"4\"/></customFilters></filterColumn>"},
      {"or", "00002100040600000000000010400403000000000000f03f",
       u"<filterColumn colId=\"0\"><customFilters><customFilter operator=\"greaterThanOrEqual\" val=\"4\"/>"
       u"<customFilter operator=\"lessThanOrEqual\" val=\"1\"/></customFilters></filterColumn>"},
      {"RK value 1.5 and wide text", "01000000020197000000000000000605000000000201000001a0203e00",
       u"<filterColumn colId=\"1\"><customFilters and=\"1\"><customFilter operator=\"lessThan\" val=\"0.37\"/>"
       u"<customFilter operator=\"notEqual\" val=\"\u20a0&gt;\"/></customFilters></filterColumn>"},
      {"beside a newer record", "000001000002000000000000284000000000000000000000", nullptr},
      {"boolean value", "000000000802000100000000000000000000000000000000", nullptr},
      {"short body", "0000000006020000", nullptr},
      {"text past the body", "00000400060200000000050100000000000000000000000000414243", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TAutoFilterCriteria criteria;
    // Reading reports failure through its result, and criteria is looked at only after a success.
    const bool read = TAutoFilterCriteria::FromRecord(Hex(c.Body), criteria);
    ASSERT_EQ(read, c.Xml != nullptr);
    if (!read) continue;
    EXPECT_EQ(Utf8(criteria.ToXml()), Utf8(c.Xml));
    // Back into a record and out again: the same criteria.
    TAutoFilterCriteria again;
    // Compares the criteria and not the bytes, so ToBody is free to encode a value in another way
    // than the record it was read from.
    ASSERT_TRUE(TAutoFilterCriteria::FromRecord(criteria.ToBody(), again));
    EXPECT_EQ(again, criteria);
  }
}

// Elements of an XLSX file: those a record holds come back unchanged through one; the others are
// refused.
TEST(AutoFilterCriteria, FilterColumnsBecomeRecordsOrAreRefused) {
  // Two conditions are the limit: two listed values, or blank plus one value, convert, while three
  // values or three custom filters do not. Colour, dynamic and date group filters, a hidden
  // button, a top count of 501 and malformed XML are refused as well.
  const struct {
    const char16_t* Xml;
    bool Converts;
  } cases[] = {
      {u"<filterColumn colId=\"3\"><filters blank=\"1\"/></filterColumn>", true},
      {u"<filterColumn colId=\"0\"><filters><filter val=\"Rent &amp; fees\"/></filters></filterColumn>", true},
      {u"<filterColumn colId=\"0\"><customFilters><customFilter operator=\"notEqual\" val=\" \"/></customFilters>"
       u"</filterColumn>",
       true},
      {u"<filterColumn colId=\"1\"><customFilters><customFilter val=\"a*\"/></customFilters></filterColumn>", true},
      {u"<filterColumn colId=\"1\"><customFilters and=\"1\"><customFilter operator=\"greaterThan\" val=\"-2.5\"/>"
       u"<customFilter operator=\"lessThan\" val=\"1e+300\"/></customFilters></filterColumn>",
       true},
      {u"<filterColumn colId=\"2\"><top10 percent=\"1\" val=\"25\"/></filterColumn>", true},
      {u"<filterColumn colId=\"0\"><filters><filter val=\"a\"/><filter val=\"b\"/></filters></filterColumn>", true},
      {u"<filterColumn colId=\"0\"><filters blank=\"1\"><filter val=\"a\"/></filters></filterColumn>", true},
      {u"<filterColumn colId=\"0\"><filters><filter val=\"a\"/><filter val=\"b\"/><filter val=\"c\"/></filters>"
       u"</filterColumn>",
       false},
      {u"<filterColumn colId=\"0\"><filters><dateGroupItem year=\"2020\" dateTimeGrouping=\"year\"/></filters>"
       u"</filterColumn>",
       false},
      {u"<filterColumn colId=\"0\"><colorFilter dxfId=\"1\"/></filterColumn>", false},
      {u"<filterColumn colId=\"0\"><dynamicFilter type=\"aboveAverage\"/></filterColumn>", false},
      {u"<filterColumn colId=\"0\" hiddenButton=\"1\"><filters blank=\"1\"/></filterColumn>", false},
      {u"<filterColumn colId=\"0\"><top10 val=\"501\"/></filterColumn>", false},
      {u"<filterColumn colId=\"0\"/>", false},
      {u"<filterColumn colId=\"x\"><filters blank=\"1\"/></filterColumn>", false},
      {u"<filterColumn colId=\"0\"><customFilters><customFilter val=\"1\"/><customFilter val=\"2\"/>"
       u"<customFilter val=\"3\"/></customFilters></filterColumn>",
       false},
      {u"<sortState ref=\"A2:A9\"/>", false},
      {u"<filterColumn colId=\"0\"><filters>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.Xml));
    // A fresh object for each case, so nothing from an earlier element can carry over into the
    // result.
    TAutoFilterCriteria criteria;
    ASSERT_EQ(TAutoFilterCriteria::FromXml(c.Xml, criteria), c.Converts);
    if (!c.Converts) continue;
    TAutoFilterCriteria back;
    ASSERT_TRUE(TAutoFilterCriteria::FromRecord(criteria.ToBody(), back));
    // The text must match exactly after going through a record, so attribute order and omitted
    // defaults count. A single notEqual filter without an and attribute must come back without it,
    // although the record table above has one with and="1"; the way of joining is therefore kept
    // even for one condition.
    EXPECT_EQ(Utf8(back.ToXml()), Utf8(c.Xml));
  }
  // Text longer than a record holds stays XLSX-only.
  TAutoFilterCriteria criteria;
  // The value is well formed and simple, so its 256 characters are the sole reason for the
  // refusal.
  const std::u16string longText(256, u'x');
  EXPECT_FALSE(TAutoFilterCriteria::FromXml(
      u"<filterColumn colId=\"0\"><filters><filter val=\"" + longText + u"\"/></filters></filterColumn>", criteria));
}

// A colour filter can't become a record, yet its column must still be readable and changeable when
// columns move. Both work on the element's text.
TEST(AutoFilterCriteria, KeptElementsChangeColumn) {
  const std::u16string xml =
      u"<filterColumn xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" colId=\"12\">"
      u"<colorFilter dxfId=\"1\"/></filterColumn>";
  EXPECT_EQ(TAutoFilterCriteria::ColumnOfXml(xml), 12);
  // Returns a new text with colId 3 in place of 12 and leaves its input alone. The child element
  // must survive letter for letter.
  const std::u16string moved = TAutoFilterCriteria::WithColumn(xml, 3);
  EXPECT_EQ(TAutoFilterCriteria::ColumnOfXml(moved), 3);
  EXPECT_NE(moved.find(u"<colorFilter dxfId=\"1\"/>"), std::u16string::npos);
  // -1 means that the element has no column, which keeps it apart from the valid column 0.
  EXPECT_EQ(TAutoFilterCriteria::ColumnOfXml(u"<extLst/>"), -1);
}
